#include <gtest/gtest.h>

#include "support/kv_test_errors.h"

#include <QBuffer>
#include <QByteArray>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "core/kv_xmldatabuf.h"
#include "core/kv_xmlreader.h"
#include "core/kv_xmlsourcestring.h"
#include "core/kv_xmltoken.h"
#include "platform/sysutils.h"

namespace xml_reader_test {

// Logs every event as a short line: "<name", "@k=v", "#text", ">name".
class RecordingReader : public TkvCustomXMLReader {
public:
  ~RecordingReader() override { Close(); }
  QStringList Events;
  int Resets = 0;

protected:
  void DoStartElement(TkvXMLReaderNode* node) override {
    Events << "<" + (node->Prefix.isEmpty() ? QString() : node->Prefix + "|") + node->LocalName +
                  (node->Depth > 0 ? QString::number(node->Depth) : QString());
  }
  void DoEndElement(TkvXMLReaderNode* node) override { Events << ">" + node->LocalName; }
  void DoAttribute(TkvXMLReaderNode*, const TData& data) override { Events << "@" + data.AttrName + "=" + data.AttrValue; }
  void DoText(TkvXMLReaderNode*, const QString& text) override { Events << "#" + text; }
  void DoReset() override { ++Resets; }
};

using kvtest::ErrorOf;

// Events of a string read, or the error message.
QString Read(const QString& text) {
  RecordingReader reader;
  try {
    const bool complete = reader.LoadFromString(text);
    return (complete ? QString() : QStringLiteral("[stopped] ")) + reader.Events.join(' ');
  } catch (const Exception& e) {
    return "!" + e.Message();
  }
}

QString ReadBytes(const QByteArray& bytes, TkvXMLEncoding* encoding = nullptr,
                  TkvXMLEncoding defaultEncoding = TkvXMLEncoding::UTF8) {
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  RecordingReader reader;
  reader.SetDefaultEncoding(defaultEncoding);
  const bool complete = reader.LoadFromStream(&buffer);
  if (encoding) *encoding = reader.Encoding();
  return (complete ? QString() : QStringLiteral("[stopped] ")) + reader.Events.join(' ');
}

TEST(XmlReader, EventsOfAWellFormedDocument) {
  EXPECT_EQ(Read("<?XML version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
                 "<p:Root a=\"1\" b = 'x' c=plain>\r\n"
                 "  <Item k=\"line\r\nbreak\">a &amp; b</Item>\r\n"
                 "  <Empty/>\r\n"
                 "  <Blank>  \t </Blank>\r\n"
                 "  <Spaced> x </Spaced>\r\n"
                 "</p:Root>\r\n"),
            "<p|Root @a=1 @b='x' @c=plain <Item1 @k=line\r\nbreak #a & b >Item <Empty1 >Empty <Blank1 >Blank "
            "<Spaced1 # x  >Spaced >Root");
}

TEST(XmlReader, TokenBuffersGrowInSteps) {
  TkvXMLToken token;
  const QString text(1100, QChar('a'));
  const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
  std::vector<qsizetype> capacities;
  for (qsizetype length : {1, 512, 513, 1025, 1100}) {
    token.Append(units, units + (length - token.Length()));
    capacities.push_back(token.Capacity());
  }
  EXPECT_EQ(capacities, (std::vector<qsizetype>{512, 512, 1024, 1536, 1536}));
  EXPECT_EQ(token.TakeText(), text);
  EXPECT_TRUE(token.IsEmpty());

  TkvXMLDataBuf data;
  const char16_t blanks[] = u" \t\r\n";
  data.Append(blanks, blanks + 4);
  EXPECT_TRUE(data.IsEmpty());
  const char16_t nbsp[] = u"\u00A0";
  data.Append(nbsp, nbsp + 1);
  EXPECT_FALSE(data.IsEmpty());
  data.Clear();
  const char16_t split[] = u"a &l";
  const char16_t rest[] = u"t; b";
  data.Append(split, split + 4);  // an entity may arrive in two pieces
  data.Append(rest, rest + 4);
  EXPECT_EQ(data.TakeText(), "a < b");
  EXPECT_TRUE(data.IsEmpty());
}

TEST(XmlReader, LenientForms) {
  struct Case {
    const char* Input;
    const char* Events;
  } cases[] = {
      {"<a><b></c></a>", "<a <b1 >b >a"},                          // any end tag closes the current element
      {"<a>x</a  >", "<a #x >a"},                                  // blanks before ">"
      {"<a k=v/>", "<a @k=v >a"},                                  // unquoted value, then "/>"
      {"<a k=\"\"/>", "<a @k= >a"},                                // empty value
      {"<a:b:c/>", "<a:b|c >c"},                                   // the last ":" splits off the prefix
      {"<x:/>", "<x: >x:"},                                        // nothing after ":": no prefix
      {"<a>&AMP;&Lt;&gT;</a>", "<a #&<> >a"},                      // text entities in any case
      {"<a/><b/>", "<a >a <b >b"},                                 // several top-level elements
      {"<?xml version=\"1.0\"?><a/>", "<a >a"},                    //
      {"<a/>\r\n\t ", "<a >a"},                                    // blanks after the root
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.Input), c.Events) << c.Input;
}

// Attribute values decode the five predefined entities and keep any other "&" as it
// stands, so files with a raw "&" in attribute values (as older versions wrote them) load.
TEST(XmlReader, AttributeValuesDecodePredefinedEntitiesOnly) {
  EXPECT_EQ(Read("<a v=\"x &amp; &lt;&gt;&quot;&apos; & y &unknown; &amp &AMP; &#34;\"/>"),
            "<a @v=x & <>\"' & y &unknown; &amp &AMP; &#34; >a");
  EXPECT_EQ(Read("<a v=\"R&D\" w=a&amp;b/>"), "<a @v=R&D @w=a&b >a");
}

TEST(XmlReader, BadEntitiesInText) {
  struct Case {
    const char* Input;
    const char* Message;
  } cases[] = {
      {"<a>&quot;</a>", "Ошибочный закодированный символ &quot;"},
      {"<a>&#34;</a>", "Ошибочный закодированный символ &#34;"},
      {"<a>x & y</a>", "Ошибочный закодированный символ &"},           // a blank inside
      {"<a>&amp</a>", "Ошибочный закодированный символ &amp"},         // still open at "<"
      {"<a>&abcdefghij;</a>", "Ошибочный закодированный символ &abcdefghi"},  // longer than 10
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.Input), QString("!") + c.Message) << c.Input;
  // the longest entity that is still only unknown, not too long
  EXPECT_EQ(Read("<a>&abcdefgh;</a>"), "!Ошибочный закодированный символ &abcdefgh;");
}

TEST(XmlReader, ParseErrorsCarryThePlaceOfTheError) {
  const QString parse = "!Ошибка разбора XML";
  struct Case {
    const char* Input;
    QString Result;
  } cases[] = {
      {"", "[stopped] "},                             // nothing to read
      {" \r\n\t ", parse},                            // blanks only
      {"x<a/>", parse + " Строка: x<a/>"},            // no tag at the start
      {"<a b></a>", parse + " Строка: ></a>"},        // "=" missing
      {"<a =\"1\"/>", parse + " Строка: =\"1\"/>"},   // empty attribute name
      {"<a b=\"1/>", parse + " Строка: b=\"1/>"},     // unclosed quote
      {"<a/ >", parse + " Строка: / >"},              // "/" not followed by ">"
      {"</a>", parse + " Строка: </a>"},              // end tag without open element
      {"<a/>text", parse + " Строка: text"},          // text outside any element
      {"<?xml version=\"1.0\"? ><a/>", parse + " Строка: ? ><a/>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.Input), c.Result) << c.Input;
  // the piece is cut to 60 characters
  const QString tail(300, QChar('z'));
  EXPECT_EQ(Read("<a b" + tail), parse + " Строка: " + ("b" + tail).left(60));
}

// A damaged file may hold anything where it breaks: the message shows a short excerpt of
// printable characters, whatever the bytes.
TEST(XmlReader, TheExcerptOfAParseErrorIsShortAndPrintable) {
  const auto message = [](const QByteArray& bytes) {
    try {
      ReadBytes(bytes);
    } catch (const Exception& e) {
      return e.Message();
    }
    return QStringLiteral("[no error]");
  };
  const QString parse = "Ошибка разбора XML Строка: ";
  struct Case {
    const char* Name;
    QByteArray Input;
    QString Message;
  } cases[] = {
      {"control codes", QByteArray("<a/>x\x01y\x7f\x1b[2J"), parse + "x?y??[2J"},
      {"line breaks and tabs", QByteArray("<a/>x\r\n\ty"), parse + "x   y"},
      {"bytes that are no UTF-8", QByteArray("<a/>x\xff\xc3y"), parse + "x??y"},
      {"a format code", QByteArray("<a/>x\xe2\x80\xaey"), parse + "x?y"},  // right-to-left override
      {"letters and signs stay", QByteArray("<a/>Зал №1 — ёж"), parse + QString::fromUtf8("Зал №1 — ёж")},
      {"a long rest", QByteArray("<a/>") + QByteArray(5000, 'z'), parse + QString(60, u'z')},
      {"a name with a control code", QByteArray("<a\x7f/>"),
       QString::fromUtf8("Ошибка разбора XML: недопустимое имя \"a?\" Строка: a?/>")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(message(c.Input), c.Message);
  }
  // binary junk after the root or inside an element, whichever error it meets first
  std::mt19937 random(157);
  for (const char* head : {"<a/>", "<a>", "<a b=\"", "<"}) {
    for (int round = 0; round < 20; ++round) {
      QByteArray junk(head);
      for (int i = 0; i < 4096; ++i) junk.append(char(random() % 255 + 1));
      const QString error = message(junk);
      SCOPED_TRACE(error.toStdString());
      EXPECT_LE(error.size(), parse.size() + 120);  // a bad name is shown too, in 30 characters
      EXPECT_TRUE(std::all_of(error.begin(), error.end(),
                              [](QChar c) { return c.isPrint() && c != QChar::ReplacementCharacter; }));
    }
  }
}

// Names follow the XML Name rule (mended: the reader took any run of characters, so a
// name like "?xml" was written back as a declaration and the file no longer read).
TEST(XmlReader, ElementAndAttributeNamesFollowTheXmlNameRule) {
  struct Case {
    const char* Input;
    const char* Result;  // the events, or the error after "!"
  } cases[] = {
      {"<Помещение Площадь=\"1\"/>", "<Помещение @Площадь=1 >Помещение"},  // Cyrillic letters
      {"<_a b-c.d1=\"1\" e\xc2\xb7\xcc\x81=\"2\"/>", "<_a @b-c.d1=1 @e\xc2\xb7\xcc\x81=2 >_a"},
      {"<:a :b=\"1\"/>", "<a @:b=1 >a"},  // ":" may start a name
      {"<\xf0\x90\x80\x80/>", "<\xf0\x90\x80\x80 >\xf0\x90\x80\x80"},  // beyond the 16-bit range
      {"<1a/>", "!Ошибка разбора XML: недопустимое имя \"1a\" Строка: 1a/>"},
      {"<-a/>", "!Ошибка разбора XML: недопустимое имя \"-a\" Строка: -a/>"},
      {"<.a/>", "!Ошибка разбора XML: недопустимое имя \".a\" Строка: .a/>"},
      {"<:?xml 1=/>", "!Ошибка разбора XML: недопустимое имя \":?xml\" Строка: :?xml 1=/>"},
      {"<a?xml/>", "!Ошибка разбора XML: недопустимое имя \"a?xml\" Строка: a?xml/>"},
      {"<a><b\xc2\xa0z/></a>", "!Ошибка разбора XML: недопустимое имя \"b\xc2\xa0z\" Строка: b\xc2\xa0z/></a>"},
      // the prefix is dropped, so what is left must be a name of its own
      {"<p:-a/>", "!Ошибка разбора XML: недопустимое имя \"p:-a\" Строка: p:-a/>"},
      {"<a 1=\"x\"/>", "!Ошибка разбора XML: недопустимое имя \"1\" Строка: 1=\"x\"/>"},
      {"<a b=\"1\" -c=\"x\"/>", "!Ошибка разбора XML: недопустимое имя \"-c\" Строка: -c=\"x\"/>"},
      {"<a b?=\"x\"/>", "!Ошибка разбора XML: недопустимое имя \"b?\" Строка: b?=\"x\"/>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(QString::fromUtf8(c.Input)), QString::fromUtf8(c.Result)) << c.Input;
  // an unpaired surrogate is no character
  EXPECT_EQ(Read(QString::fromUtf16(u"<a\xD800/>")).left(38), "!Ошибка разбора XML: недопустимое имя ");
}

// The declaration is understood only at the very start; anywhere else "<?xml" is no
// element either (found by fuzzing: such an element was written back as a declaration).
TEST(XmlReader, DeclarationOnlyAtTheStart) {
  EXPECT_EQ(Read("<?xml version=\"1.0\"?><a/>"), "<a >a");
  EXPECT_EQ(Read("\n<?xml R=/>"), "!Ошибка разбора XML: недопустимое имя \"?xml\" Строка: ?xml R=/>");
  EXPECT_EQ(Read("<a><?xml version=\"1.0\"?></a>"),
            "!Ошибка разбора XML: недопустимое имя \"?xml\" Строка: ?xml version=\"1.0\"?></a>");
  EXPECT_EQ(Read("<?xml?><a/>"), "!Ошибка разбора XML: недопустимое имя \"?xml?\" Строка: ?xml?><a/>");
}

// A document cut off before its root closes used to read as a success.
TEST(XmlReader, CutOffDocumentIsAnError) {
  const QString parse = "!Ошибка разбора XML";
  EXPECT_EQ(Read("<a><b>x</b>"), parse + " Строка: <a><b>x</b>");
  EXPECT_EQ(Read("<a><b>x</b><c>"), parse + " Строка: <c>");
  EXPECT_EQ(Read("<a>text"), parse + " Строка: text");
  EXPECT_EQ(Read("<a x=\"1\""), parse + " Строка: <a x=\"1\"");
  EXPECT_EQ(Read("<a/><b>"), parse + " Строка: <b>");  // also a later top-level element
}

// A tag with an empty name or a broken end tag stops the reading without a message.
TEST(XmlReader, SilentStops) {
  EXPECT_EQ(Read("<a></a><>"), "[stopped] <a >a");
  EXPECT_EQ(Read("<a>< b/></a>"), "[stopped] <a");
  EXPECT_EQ(Read("<a></a x>"), "[stopped] <a");
  EXPECT_EQ(Read("<a><"), "[stopped] <a");
}

TEST(XmlReader, EncodingsFromTheByteOrderMark) {
  const QString text = QString::fromUtf8("Пожарная нагрузка №1 — ёж");
  const QByteArray body = "<a>" + text.toUtf8() + "</a>";
  const QString expected = "<a #" + text + " >a";
  auto utf16 = [&](bool bigEndian) {
    const QString s = "<a>" + text + "</a>";
    QByteArray out(bigEndian ? "\xFE\xFF" : "\xFF\xFE");
    for (QChar ch : s) {
      const char hi = char(ch.unicode() >> 8), lo = char(ch.unicode() & 0xFF);
      out += bigEndian ? QByteArray() + hi + lo : QByteArray() + lo + hi;
    }
    return out;
  };
  QByteArray cp1251 = "<a>";
  cp1251 += QByteArray::fromHex("cff0e8e2e5f2");  // "Привет"
  cp1251 += "</a>";
  struct Case {
    QByteArray Bytes;
    TkvXMLEncoding Default;
    TkvXMLEncoding Found;
    QString Events;
  } cases[] = {
      {"\xEF\xBB\xBF" + body, TkvXMLEncoding::UTF8, TkvXMLEncoding::UTF8, expected},
      {body, TkvXMLEncoding::UTF8, TkvXMLEncoding::UTF8, expected},
      {utf16(false), TkvXMLEncoding::UTF8, TkvXMLEncoding::UTF16LE, expected},
      {utf16(true), TkvXMLEncoding::UTF8, TkvXMLEncoding::UTF16BE, expected},
      {cp1251, TkvXMLEncoding::ANSI, TkvXMLEncoding::ANSI, QString::fromUtf8("<a #Привет >a")},
      // the mark wins over the default
      {"\xEF\xBB\xBF" + body, TkvXMLEncoding::ANSI, TkvXMLEncoding::UTF8, expected},
  };
  for (const Case& c : cases) {
    TkvXMLEncoding found = TkvXMLEncoding::None;
    EXPECT_EQ(ReadBytes(c.Bytes, &found, c.Default), c.Events);
    EXPECT_EQ(found, c.Found);
  }
  // the encoding named in the declaration is ignored
  QByteArray declared = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>" + body;
  EXPECT_EQ(ReadBytes(declared), expected);
}

// A device that claims more bytes than any document may have.
class HugeDevice : public QIODevice {
public:
  HugeDevice() { open(QIODevice::ReadOnly); }
  qint64 size() const override { return qint64(3) << 30; }
  int Reads = 0;

protected:
  qint64 readData(char*, qint64) override {
    ++Reads;
    return 0;
  }
  qint64 writeData(const char*, qint64) override { return -1; }
};

// A pipe-like device that hands out a few bytes per read.
class TrickleDevice : public QIODevice {
public:
  explicit TrickleDevice(const QByteArray& data) : FData(data) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override { return FData.size() - FPos + QIODevice::bytesAvailable(); }

protected:
  qint64 readData(char* out, qint64 maxSize) override {
    const qint64 n = std::min<qint64>({maxSize, 5, FData.size() - FPos});
    memcpy(out, FData.constData() + FPos, size_t(n));
    FPos += n;
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

private:
  QByteArray FData;
  qint64 FPos = 0;
};

TEST(XmlReader, StreamsAreReadFromTheirPositionToTheEnd) {
  QByteArray bytes("garbage<a>x</a>");
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  buffer.seek(7);
  RecordingReader reader;
  ASSERT_TRUE(reader.LoadFromStream(&buffer));
  EXPECT_EQ(reader.Events.join(' '), "<a #x >a");
  EXPECT_EQ(buffer.pos(), bytes.size());
  reader.Close();

  const QByteArray piped = "\xEF\xBB\xBF<a k=\"v\">" + QString::fromUtf8("текст").toUtf8() + "</a>";
  TrickleDevice pipe(piped);
  reader.Events.clear();
  ASSERT_TRUE(reader.LoadFromStream(&pipe));
  EXPECT_EQ(reader.Events.join(' '), QString::fromUtf8("<a @k=v #текст >a"));
}

// The length a stream claims is checked before anything is allocated for it.
TEST(XmlReader, OversizedStreamIsRefusedBeforeReading) {
  HugeDevice device;
  RecordingReader reader;
  EXPECT_EQ(ErrorOf([&] { reader.LoadFromStream(&device); }), "Документ XML слишком велик (3072 МБ)");
  EXPECT_EQ(device.Reads, 0);
  EXPECT_FALSE(reader.Active());
}

TEST(XmlReader, Lifecycle) {
  RecordingReader reader;
  EXPECT_FALSE(reader.LoadFromStream(nullptr));
  EXPECT_EQ(ErrorOf([&] { reader.Open(nullptr, false); }), "Не указан источник XML");
  QByteArray none;
  QBuffer empty(&none);
  empty.open(QIODevice::ReadOnly);
  EXPECT_FALSE(reader.LoadFromStream(&empty));
  EXPECT_FALSE(reader.Active());

  ASSERT_TRUE(reader.LoadFromString("<a/>"));
  EXPECT_TRUE(reader.Active());
  EXPECT_EQ(ErrorOf([&] { reader.LoadFromString("<b/>"); }), "Документ активен");
  reader.Close();
  EXPECT_FALSE(reader.Active());
  EXPECT_EQ(reader.Resets, 1);

  // a failed read leaves the reader closed and ready for the next one
  EXPECT_EQ(ErrorOf([&] { reader.LoadFromString("<a b></a>"); }).left(18), "Ошибка разбора XML");
  EXPECT_FALSE(reader.Active());
  EXPECT_TRUE(reader.ErrorRaised());
  EXPECT_EQ(reader.LastErrorText(), "></a>");
  EXPECT_EQ(reader.Resets, 2);
  EXPECT_TRUE(reader.LoadFromString("<c/>"));
  EXPECT_TRUE(reader.Eof());
  EXPECT_FALSE(reader.ErrorRaised());
}

// An error raised by a descendant reaches the caller as a plain exception, reader closed.
TEST(XmlReader, DescendantErrorsAreRaisedAsPlainExceptions) {
  class Refusing : public TkvCustomXMLReader {
  protected:
    void DoText(TkvXMLReaderNode*, const QString&) override { throw EConvertError("плохой текст"); }
  } reader;
  try {
    reader.LoadFromString("<a>x</a>");
    FAIL();
  } catch (const EConvertError&) {
    FAIL() << "raised as the descendant's class";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "плохой текст");
  }
  EXPECT_FALSE(reader.Active());
}

// Nesting is read without recursion; beyond MaxDepth the reader refuses with a message.
TEST(XmlReader, DeepNesting) {
  auto nested = [](int depth) { return QString("<a>").repeated(depth) + QString("</a>").repeated(depth); };
  RecordingReader reader;
  EXPECT_TRUE(reader.LoadFromString(nested(TkvCustomXMLReader::MaxDepth)));
  EXPECT_EQ(reader.Events.size(), 2 * TkvCustomXMLReader::MaxDepth);
  reader.Close();
  EXPECT_EQ(ErrorOf([&] { reader.LoadFromString(nested(TkvCustomXMLReader::MaxDepth + 1)); }),
            "Ошибка разбора XML: вложенность элементов больше 4096");
  EXPECT_EQ(ErrorOf([&] { reader.LoadFromString(QString("<a>").repeated(100000)); }),
            "Ошибка разбора XML: вложенность элементов больше 4096");
}

}  // namespace xml_reader_test
