/*
 * Checks the conversion between GUID text and TGUID in both directions. Parsing takes the plain
 * form or the same text in braces, in either letter case, and raises an exception for the
 * malformed texts tried here. Formatting gives the plain form in lower case. IsGUIDText is the
 * stricter check, since it refuses braces that the parser accepts.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/kv_guid.h"
#include "platform/sysutils.h"

namespace guid_test {

// All sixteen bytes differ, so a swapped or lost byte shows up in a comparison.
const QString kPlain = QStringLiteral("A1B2C3D4-E5F6-0718-293A-4B5C6D7E8F90");

// Returns a marker instead of failing when nothing is raised, so a wrongly accepted text shows up
// as a mismatch with the expected message.
QString ErrorOf(const QString& text) {
  try {
    TextToGUID(text);
  } catch (const Exception& e) {
    return e.Message();
  }
  return QStringLiteral("<no error>");
}

}  // namespace guid_test

TEST(GuidTest, BracedAndPlainGiveSameGuidWithLittleEndianFields) {
  const TGUID g = TextToGUID(guid_test::kPlain);
  EXPECT_EQ(TextToGUID(QLatin1Char('{') + guid_test::kPlain + QLatin1Char('}')), g);
  EXPECT_EQ(g.Data1, 0xA1B2C3D4u);
  EXPECT_EQ(g.Data2, 0xE5F6u);
  EXPECT_EQ(g.Data3, 0x0718u);
  unsigned char raw[16];
  // The first three fields are numbers stored low byte first: A1B2C3D4 lies in memory as D4 C3 B2
  // A1. The last eight bytes keep the order of the text.
  std::memcpy(raw, &g, 16);
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(raw), 16),
            QByteArray::fromHex("d4c3b2a1f6e51807293a4b5c6d7e8f90"));
  EXPECT_EQ(GUIDToText(g), QStringLiteral("a1b2c3d4-e5f6-0718-293a-4b5c6d7e8f90"));
  EXPECT_EQ(GUIDToText(&g), GUIDToText(g));
}

TEST(GuidTest, EmptyAndNull) {
  // Empty text converts to the null GUID without an exception, although IsGUIDText refuses it
  // below, so the two do not agree on this input.
  EXPECT_TRUE(TextToGUID(QString()).IsNull());
  EXPECT_TRUE(TextToGUIDDef(QString()).IsNull());
  EXPECT_EQ(NullGUID(), TGUID());
  EXPECT_EQ(GUIDToText(NullGUID()), QStringLiteral("00000000-0000-0000-0000-000000000000"));
  // A null pointer gives an empty string, while a null GUID gives the text of zeros.
  EXPECT_EQ(GUIDToText(static_cast<const TGUID*>(nullptr)), QString());
  EXPECT_FALSE(IsGUIDText(QString()));
}

TEST(GuidTest, RoundTripKeepsEveryByte) {
  TGUID g;
  g.Data1 = 0x0102A0FF;
  // Small values check the zero padding: 0x00FE must come out as 00fe, not fe.
  g.Data2 = 0x00FE;
  g.Data3 = 0xF00D;
  const unsigned char d4[8] = {0x00, 0xFF, 0x10, 0x01, 0xAB, 0xCD, 0xEF, 0x7F};
  std::memcpy(g.Data4, d4, 8);
  const QString text = GUIDToText(g);
  EXPECT_EQ(text, QStringLiteral("0102a0ff-00fe-f00d-00ff-1001abcdef7f"));
  EXPECT_TRUE(IsGUIDText(text));
  EXPECT_EQ(TextToGUID(text), g);
  EXPECT_EQ(TextToGUIDDef(text.toUpper()), g);
}

TEST(GuidTest, MalformedTextsRaiseWithWholeText) {
  const QString p = guid_test::kPlain;
  // Several of these have an accepted length, 36 or 38 characters, so a length check alone would
  // let them through.
  const QString cases[] = {
      p + QLatin1Char('0'),                                 // 37 characters
      QLatin1Char('{') + p.left(35),                        // 36 with a brace
      QLatin1Char('{') + p,                                 // no closing brace
      p + QLatin1Char('}'),                                 // 37, closing only
      QLatin1Char('{') + p.left(35) + QStringLiteral("}}"), // 38 characters, brace inside the body
      QLatin1Char('(') + p + QLatin1Char(')'),              // other brackets
      QString(p).replace(8, 1, QLatin1Char('0')),           // hyphen missing
      QStringLiteral("A1B2C3D-4E5F6-0718-293A-4B5C6D7E8F90"),  // hyphen moved
      QStringLiteral("A1B2C3D4-E5F6-0718-293A-4B5C6D7E8F9 "),  // blank
      p.left(35),
      QStringLiteral("-"),
  };
  for (const QString& text : cases) {
    EXPECT_EQ(guid_test::ErrorOf(text), QStringLiteral("Строка '%1' не является GUID").arg(text)) << text.toStdString();
    EXPECT_FALSE(IsGUIDText(text)) << text.toStdString();
  }
}

TEST(GuidTest, NonHexDigitAnywhereIsRejected) {
  const QString p = guid_test::kPlain;
  for (int i = 0; i < p.size(); ++i) {
    if (p[i] == u'-') continue;
    // G is the first letter past the hex digits, a hyphen is valid only in its own places, and a
    // zero character must not end the text early.
    for (QChar bad : {QChar(u'g'), QChar(u'G'), QChar(u'-'), QChar(u' '), QChar(u'Ф'), QChar(0)}) {
      QString text = p;
      text[i] = bad;
      EXPECT_FALSE(IsGUIDText(text)) << i;
      EXPECT_THROW(TextToGUID(text), Exception) << i;
      EXPECT_THROW(TextToGUID(QLatin1Char('{') + text + QLatin1Char('}')), Exception) << i;
    }
  }
}

TEST(GuidTest, IsGuidTextAcceptsOnlyPlainForm) {
  EXPECT_TRUE(IsGUIDText(guid_test::kPlain));
  EXPECT_TRUE(IsGUIDText(guid_test::kPlain.toLower()));
  EXPECT_TRUE(IsGUIDText(QStringLiteral("a1B2c3D4-e5F6-0718-293a-4B5c6D7e8F90")));
  EXPECT_FALSE(IsGUIDText(QLatin1Char('{') + guid_test::kPlain + QLatin1Char('}')));
}
