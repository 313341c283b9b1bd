/*
 * Checks the CP1251 conversion in both directions, with Qt's own converter as the reference where
 * there is one, and the byte order mark for each encoding.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringDecoder>

#include "core/kv_xmlencoding.h"

namespace xml_encoding_test {

// The CP1251 table agrees with the system's converter wherever Qt offers one.
TEST(XmlEncoding, AnsiTableMatchesTheSystemConverter) {
  QStringDecoder decoder("windows-1251");
  if (!decoder.isValid()) GTEST_SKIP() << "Qt has no windows-1251 converter here";
  QByteArray all;
  for (int i = 0; i < 256; ++i) all.append(char(i));
  const QString expected = decoder.decode(all);
  const QString ours = KvAnsiDecode(all.constData(), all.size());
  ASSERT_EQ(ours.size(), 256);
  EXPECT_EQ(ours, expected);
  // The encoder writes through a raw pointer, one byte per UTF-16 unit here, so the buffer gets
  // its full size beforehand.
  QByteArray back(256, '\0');
  KvAnsiEncode(ours, back.data());
  EXPECT_EQ(back, all);
}

TEST(XmlEncoding, AnsiEncodeReplacesMissingCharacters) {
  const QString text = QString::fromUtf8("Ёж №5 – «ок» 中") + QChar(0xD83D) + QChar(0xDE00);
  QByteArray out(text.size(), '\0');
  char* end = KvAnsiEncode(text, out.data());
  out.truncate(end - out.constData());
  // The three trailing 3f bytes are question marks: one for the Chinese character and one for each
  // half of the surrogate pair, which is not treated as a single character.
  EXPECT_EQ(out, QByteArray::fromHex("a8e620b935209620abeeeabb203f3f3f"));
}

TEST(XmlEncoding, Preambles) {
  EXPECT_EQ(KvXMLPreamble(TkvXMLEncoding::UTF8), QByteArray::fromHex("efbbbf"));
  EXPECT_EQ(KvXMLPreamble(TkvXMLEncoding::UTF16LE), QByteArray::fromHex("fffe"));
  EXPECT_EQ(KvXMLPreamble(TkvXMLEncoding::UTF16BE), QByteArray::fromHex("feff"));
  EXPECT_EQ(KvXMLPreamble(TkvXMLEncoding::ANSI), QByteArray());
  EXPECT_EQ(KvXMLPreamble(TkvXMLEncoding::None), QByteArray());
}

}  // namespace xml_encoding_test
