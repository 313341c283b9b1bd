/*
 * Checks the XML writer by comparing the exact bytes it sends to a device, and the exact message
 * of each call it refuses, with expected values. Most tests pass through Written, which sets up a
 * writer, runs the calls under test and ends the document before returning the bytes. Tests about
 * the writer's lifetime, refusals or name handling drive a writer by hand and catch its errors
 * with ErrorOf, which gives "<no error>" when nothing is thrown. Larger tests compare against a
 * second source: Qt's encoders, the reader, the name predicates or another entry point of the same
 * writer. Settings have to be made before BeginDocument, since an active writer refuses them.
 */
#include <gtest/gtest.h>

#include "support/kv_test_errors.h"

#include <QBuffer>
#include <QByteArray>
#include <QStringEncoder>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "core/kv_xmldocument.h"
#include "core/kv_xmlname.h"
#include "core/kv_xmlwriter.h"
#include "platform/sysutils.h"

namespace xml_writer_test {

using kvtest::ErrorOf;

// Bytes written by `body` between BeginDocument and EndDocument.
QByteArray Written(const std::function<void(TkvXMLWriter&)>& body,
                   const std::function<void(TkvXMLWriter&)>& setup = nullptr) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  TkvXMLWriter writer;
  // Off before setup runs, so expected strings need no byte order mark, while a setup that wants
  // one can still turn it on.
  writer.SetWritePreamble(false);
  // Has to come before BeginDocument: the setters raise "Документ активен" once the document has
  // begun.
  if (setup) setup(writer);
  writer.BeginDocument(&buffer);
  body(writer);
  // Closes whatever elements the body left open and pushes out what the writer still buffers, so
  // bytes is complete only after this call.
  writer.EndDocument();
  return bytes;
}

// Takes at most `capacity` bytes in all.
class FullDevice : public QIODevice {
public:
  explicit FullDevice(qint64 capacity) : FCapacity(capacity) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }

protected:
  // QIODevice declares this pure virtual, so it must exist; the device is opened for writing only,
  // and -1 reports that nothing can be read.
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char*, qint64 maxSize) override {
    // A full device answers with a short count and not with -1. With a capacity of 10, a write of
    // 50 bytes returns 10 and the next one returns 0, so the writer has to compare the count with
    // what it asked for.
    const qint64 n = std::min(maxSize, FCapacity);
    FCapacity -= n;
    return n;
  }

private:
  qint64 FCapacity;
};

TEST(XmlWriter, FormattedExample) {
  const QByteArray out = Written(
      [](TkvXMLWriter& w) {
        w.StartElement("Root");
        w.StartElement("Item");
        w.WriteText("a<b");
        w.EndElement();
        w.StartElement("Empty");
        w.EndElement();
        w.EndElement();
      },
      [](TkvXMLWriter& w) { w.SetFormatting(true); });
  // Formatting puts CRLF and two blanks per level before a child. An element holding text keeps
  // its end tag on the same line, an element without content is written short, and no line break
  // follows the last end tag.
  EXPECT_EQ(out, QByteArray("<Root>\r\n  <Item>a&lt;b</Item>\r\n  <Empty/>\r\n</Root>"));
}

TEST(XmlWriter, EscapesTextAndAttributeValues) {
  const QByteArray out = Written([](TkvXMLWriter& w) {
    w.StartElement("a");
    // The double quote is escaped here because it would end the value; the apostrophe and the CR
    // and LF go out as they are. In the text below both kinds of quote stay unescaped.
    w.WriteAttribute("v", "x&y<z>\"q\"'s'\r\n");
    w.WriteText("1 & 2 < 3 > \"4\" '5'");
    w.EndElement();
  });
  EXPECT_EQ(out, QByteArray("<a v=\"x&amp;y&lt;z&gt;&quot;q&quot;'s'\r\n\">1 &amp; 2 &lt; 3 &gt; \"4\" '5'</a>"));
}

TEST(XmlWriter, ShortEmptyElementsOff) {
  const QByteArray out = Written(
      [](TkvXMLWriter& w) {
        w.StartElement("a");
        w.WriteAttribute("k", "1");
        w.EndElement();
      },
      [](TkvXMLWriter& w) { w.SetShortEmptyElements(false); });
  // The attribute shows that the start tag is closed with a plain ">" after its attributes when
  // the short form is off.
  EXPECT_EQ(out, QByteArray("<a k=\"1\"></a>"));
}

TEST(XmlWriter, EndDocumentClosesOpenElements) {
  const QByteArray out = Written([](TkvXMLWriter& w) {
    w.StartElement("a");
    w.StartElement("b");
    w.WriteText("t");
  });
  // Neither element was ended by the body; EndDocument writes the end tags from the innermost
  // outwards, b before a.
  EXPECT_EQ(out, QByteArray("<a><b>t</b></a>"));
}

TEST(XmlWriter, DestroyingAnActiveWriterEndsTheDocument) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    TkvXMLWriter w;
    w.SetWritePreamble(false);
    w.BeginDocument(&buffer);
    w.StartElement("a");
    w.StartElement("b");
  }
  // a start tag still open is closed first, so the innermost element is not written short
  EXPECT_EQ(bytes, QByteArray("<a><b></b></a>"));
}

TEST(XmlWriter, NamespacedElements) {
  const QByteArray out = Written([](TkvXMLWriter& w) {
    w.StartElementNS("Root", "p", "urn:x&y");
    w.StartElement("Child");  // inherits the prefix
    w.EndElement();
    // An empty prefix drops the inherited one: the URI is not written, and Inner, started without
    // a namespace of its own, inherits "no prefix" from Plain just as Child inherited "p" from
    // Root.
    w.StartElementNS("Plain", "", "ignored");
    w.StartElement("Inner");
    w.EndElement();
    w.EndElement();
    w.EndElement();
  });
  // The namespace is declared once, on the element that introduces it, and its URI is escaped like
  // any attribute value, so "x&y" becomes "x&amp;y".
  EXPECT_EQ(out, QByteArray("<p:Root xmlns:p=\"urn:x&amp;y\"><p:Child/><Plain><Inner/></Plain></p:Root>"));
}

TEST(XmlWriter, PreambleAndEncodings) {
  auto doc = [](TkvXMLWriter& w) {
    w.StartElement("a");
    // The characters separate the encodings: Ж is d0 96 in UTF-8, 16 04 in UTF-16LE, 04 16 in
    // UTF-16BE and c6 in CP1251, while 中 does not exist in CP1251 and comes out as 3f, the "?".
    w.WriteText(QString::fromUtf8("Жук€中"));
    w.EndElement();
  };
  // Expected bytes are in hex, with blanks only for reading. None gives the same bytes as UTF-16LE
  // but without a mark even when the preamble is on, and ANSI has no mark either.
  struct Case {
    TkvXMLEncoding Encoding;
    bool Preamble;
    const char* Hex;
  } cases[] = {
      {TkvXMLEncoding::UTF8, true, "efbbbf 3c613e d096d183d0ba e282ac e4b8ad 3c2f613e"},
      {TkvXMLEncoding::UTF8, false, "3c613e d096d183d0ba e282ac e4b8ad 3c2f613e"},
      {TkvXMLEncoding::UTF16LE, true, "fffe 3c006100 3e00 1604 4304 3a04 ac20 2d4e 3c002f0061003e00"},
      {TkvXMLEncoding::UTF16BE, true, "feff 003c0061 003e 0416 0443 043a 20ac 4e2d 003c002f0061003e"},
      {TkvXMLEncoding::None, true, "3c006100 3e00 1604 4304 3a04 ac20 2d4e 3c002f0061003e00"},
      // CP1251; a character the code page lacks becomes "?"
      {TkvXMLEncoding::ANSI, true, "3c613e c6f3ea 88 3f 3c2f613e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Hex);
    // Written turns the preamble off first; this setup runs later and so decides for each case.
    const QByteArray out = Written(doc, [&](TkvXMLWriter& w) {
      w.SetEncoding(c.Encoding);
      w.SetWritePreamble(c.Preamble);
    });
    EXPECT_EQ(out, QByteArray::fromHex(QByteArray(c.Hex).replace(' ', "")));
  }
}

// Texts around the 4096-unit buffer arrive whole and in order, also when a surrogate pair
// is cut by the buffer boundary.
TEST(XmlWriter, LongTextsArriveComplete) {
  for (int length : {4095, 4096, 4097, 10000}) {
    SCOPED_TRACE(length);
    QString text;
    // Neighbouring characters differ, with a period of 32 letters, so a piece lost, repeated or
    // moved at the buffer boundary changes the result unless the shift is a multiple of 32.
    for (int i = 0; text.size() < length; ++i) text += QChar(u'А' + i % 32);
    text.truncate(length);
    // With "<a>" taking units 0 to 2, text index 4092 lands on unit 4095, the last of the buffer,
    // and its low half on unit 4096, so the pair is cut. Index 4093 starts the pair just past the
    // boundary, and -1 puts in no pair.
    for (int pairAt : {-1, 4096 - 4, 4096 - 3}) {  // after "<a>" the text starts at unit 3
      QString t = text;
      if (pairAt >= 0 && pairAt + 1 < t.size()) {
        t[pairAt] = QChar(0xD83D);
        t[pairAt + 1] = QChar(0xDE00);
      }
      const QByteArray out = Written([&](TkvXMLWriter& w) {
        w.StartElement("a");
        w.WriteText(t);
        w.EndElement();
      });
      EXPECT_EQ(out, "<a>" + t.toUtf8() + "</a>");
    }
  }
}

TEST(XmlWriter, WriteXMLCopiesBytesUnchanged) {
  QByteArray fragment("<x a=\"&\">raw</x>");
  QBuffer source(&fragment);
  source.open(QIODevice::ReadOnly);
  // Skips the "<" of the fragment, so the expected output starts with "x a=". The "&" and ">"
  // inside show that copied XML is not escaped again, and the start tag of a is closed before the
  // copy.
  source.seek(1);  // from the current position
  const QByteArray out = Written([&](TkvXMLWriter& w) {
    w.StartElement("a");
    w.WriteXML(&source);
    w.EndElement();
  });
  EXPECT_EQ(out, QByteArray("<a>x a=\"&\">raw</x></a>"));
}

TEST(XmlWriter, Refusals) {
  QByteArray sink;
  QBuffer buffer(&sink);
  buffer.open(QIODevice::WriteOnly);
  QByteArray some("<x/>");
  QBuffer xml(&some);
  xml.open(QIODevice::ReadOnly);
  // Run holds the calls made on a writer whose document has just begun, with the refused call
  // last. An earlier call that failed would show up as a different message.
  struct Case {
    const char* Name;
    std::function<void(TkvXMLWriter&)> Run;
    QString Message;
  } cases[] = {
      {"text after child", [](TkvXMLWriter& w) { w.StartElement("a"); w.StartElement("b"); w.EndElement(); w.WriteText("t"); },
       "Элемент содержит дочерние узлы"},
      {"child after text", [](TkvXMLWriter& w) { w.StartElement("a"); w.WriteText("t"); w.StartElement("b"); },
       "Элемент содержит данные"},
      {"attribute after text", [](TkvXMLWriter& w) { w.StartElement("a"); w.WriteText("t"); w.WriteAttribute("k", "v"); },
       "Нельзя добавить атрибут"},
      {"attribute after child", [](TkvXMLWriter& w) { w.StartElement("a"); w.StartElement("b"); w.EndElement(); w.WriteAttribute("k", "v"); },
       "Нельзя добавить атрибут"},
      {"attribute at top", [](TkvXMLWriter& w) { w.WriteAttribute("k", "v"); }, "Нельзя добавить атрибут"},
      {"second top-level", [](TkvXMLWriter& w) { w.StartElement("a"); w.EndElement(); w.StartElement("b"); },
       "Документ может содержать только один элемент верхнего уровня"},
      {"text at top", [](TkvXMLWriter& w) { w.WriteText("t"); }, "Нельзя добавить данные"},
      {"empty element name", [](TkvXMLWriter& w) { w.StartElement(""); }, "Не указано имя узла"},
      {"empty attribute name", [](TkvXMLWriter& w) { w.StartElement("a"); w.WriteAttribute("", "v"); }, "Не указано имя атрибута"},
      // mended: names the reader would not take back are refused
      {"element name with \"?\"", [](TkvXMLWriter& w) { w.StartElement("?xml"); }, "Недопустимое имя узла \"?xml\""},
      {"element name from a digit", [](TkvXMLWriter& w) { w.StartElement("a"); w.StartElement("1a"); },
       "Недопустимое имя узла \"1a\""},
      {"element name with a blank", [](TkvXMLWriter& w) { w.StartElement("a b"); }, "Недопустимое имя узла \"a b\""},
      {"after the last \":\"", [](TkvXMLWriter& w) { w.StartElement("p:-a"); }, "Недопустимое имя узла \"p:-a\""},
      {"namespace prefix", [](TkvXMLWriter& w) { w.StartElementNS("a", "-p", "urn:x"); }, "Недопустимое имя узла \"-p\""},
      {"attribute name from \"-\"", [](TkvXMLWriter& w) { w.StartElement("a"); w.WriteAttribute("-k", "v"); },
       "Недопустимое имя атрибута \"-k\""},
      {"attribute name with \"=\"", [](TkvXMLWriter& w) { w.StartElement("a"); w.WriteAttribute("k=v", "v"); },
       "Недопустимое имя атрибута \"k=v\""},
      {"end without element", [](TkvXMLWriter& w) { w.EndElement(); }, "Отсутствуют открытые узлы"},
      {"xml at top", [&](TkvXMLWriter& w) { w.WriteXML(&xml); }, "Нельзя добавить XML в текущую позицию"},
      {"xml after text", [&](TkvXMLWriter& w) { w.StartElement("a"); w.WriteText("t"); w.WriteXML(&xml); }, "Элемент содержит данные"},
      {"begin twice", [&](TkvXMLWriter& w) { w.BeginDocument(&buffer); }, "Документ активен"},
      {"setting while active", [](TkvXMLWriter& w) { w.SetFormatting(true); }, "Документ активен"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // One source serves two cases, so its position is put back in case a previous one has read
    // from it.
    xml.seek(0);
    // A new writer for each case keeps the state left by one refusal out of the next. What its
    // destructor adds to the shared sink does not matter, since only the messages are compared.
    TkvXMLWriter w;
    w.BeginDocument(&buffer);
    EXPECT_EQ(ErrorOf([&] { c.Run(w); }), c.Message);
  }
  // This writer has no document, so content calls are refused for that reason before their place
  // in the tree matters. BeginDocument without a device is refused with a message of its own.
  TkvXMLWriter idle;
  EXPECT_EQ(ErrorOf([&] { idle.StartElement("a"); }), "Документ не активен");
  EXPECT_EQ(ErrorOf([&] { idle.WriteText("a"); }), "Документ не активен");
  EXPECT_EQ(ErrorOf([&] { idle.BeginDocument(nullptr); }), "Не установлен поток данных");
}

TEST(XmlWriter, ShortWriteRaises) {
  // Declared before the writer, so it is destroyed after it and is still there when the writer's
  // destructor runs.
  FullDevice device(10);
  TkvXMLWriter w;
  w.BeginDocument(&device);
  w.StartElement("a");
  // Stays outside ErrorOf: the 100 characters fit in the writer's buffer, so nothing fails yet.
  // The short write comes to light when EndDocument sends the buffer to the device, which takes
  // only 10 bytes.
  w.WriteText(QString(100, QChar('x')));
  EXPECT_EQ(ErrorOf([&] { w.EndDocument(); }), "Ошибка записи XML");
}

TEST(XmlWriter, InheritFromContinuesAnotherWritersOutput) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  TkvXMLWriter outer;
  outer.SetWritePreamble(false);
  outer.SetFormatting(true);
  outer.BeginDocument(&buffer);
  // Left open on purpose: the fragment below takes over its prefix and its depth, so the
  // inheritance has to happen while this element is the current one.
  outer.StartElementNS("Table", "t", "urn:t");
  outer.Flush();

  QByteArray inner;
  QBuffer innerBuffer(&inner);
  innerBuffer.open(QIODevice::WriteOnly);
  TkvXMLWriter fragment;
  // Takes formatting, the prefix "t" and the depth from a writer that is itself active; only the
  // receiving writer has to be idle. It also drops the limit of one top-level element and the
  // preamble, as the next two checks show.
  fragment.InheritFrom(&outer);
  EXPECT_FALSE(fragment.SingleTopLevel());
  EXPECT_FALSE(fragment.WritePreamble());
  fragment.BeginDocument(&innerBuffer);
  for (const char* name : {"Item", "Item"}) {  // a second top-level element is allowed now
    fragment.StartElement(name);
    fragment.WriteText("v");
    fragment.EndElement();
  }
  fragment.EndDocument();
  // Each Item is indented by one level, as a child of Table would be, and carries the prefix
  // without declaring it again. There is no line break before the first or after the last, so the
  // caller has to supply those around the fragment.
  EXPECT_EQ(inner, QByteArray("  <t:Item>v</t:Item>\r\n  <t:Item>v</t:Item>"));

  TkvXMLWriter self;
  self.SetFormatting(true);
  // A real inheritance would have cleared SingleTopLevel, as it did for the fragment above; its
  // staying true shows that nothing was taken over.
  self.InheritFrom(&self);  // nothing
  EXPECT_TRUE(self.SingleTopLevel());
  // With outer ended, the refusal that follows can only come from the receiving writer being
  // active.
  outer.EndDocument();
  EXPECT_EQ(ErrorOf([&] {
              TkvXMLWriter busy;
              busy.BeginDocument(&buffer);
              busy.InheritFrom(&outer);
            }),
            "Документ активен");
}

// What an encoding makes of a whole document's UTF-16 text, by Qt's encoders (the
// writer's own encoding of lone surrogates must agree with them).
QByteArray Encoded(TkvXMLEncoding encoding, const QString& text) {
  // A new encoder for each call carries no state over from earlier text. These encoders write no
  // byte order mark by default, which matches Written with its preamble off.
  switch (encoding) {
    case TkvXMLEncoding::UTF8: return QStringEncoder(QStringConverter::Utf8).encode(text);
    case TkvXMLEncoding::UTF16BE: return QStringEncoder(QStringConverter::Utf16BE).encode(text);
    case TkvXMLEncoding::ANSI: {
      QByteArray out(text.size(), '\0');
      // KvAnsiEncode returns the end of what it wrote; its distance from the start gives the real
      // length, for which one byte per UTF-16 unit was set aside.
      out.resize(KvAnsiEncode(text, out.data()) - out.data());
      return out;
    }
    // Serves UTF16LE and None, which differ only in the preamble.
    default: return QStringEncoder(QStringConverter::Utf16LE).encode(text);
  }
}

constexpr TkvXMLEncoding kEncodings[] = {TkvXMLEncoding::UTF8, TkvXMLEncoding::UTF16LE, TkvXMLEncoding::UTF16BE,
                                         TkvXMLEncoding::ANSI, TkvXMLEncoding::None};

// Length counts UTF-16 units, so the cut may fall inside a surrogate pair: repeating a two-unit
// emoji to 4095 units ends with a lone high surrogate. A length of 0 gives an empty text; for any
// greater length the piece must not be empty, or the loop would not end.
QString Repeated(const QString& piece, int length) {
  QString text;
  while (text.size() < length) text += piece;
  text.truncate(length);
  return text;
}

// A document with every kind of content, written in one encoding; indentation 0 none, 1
// blanks, 2 not ASCII.
QByteArray MixedDocument(TkvXMLEncoding encoding, int indentation, const QString& text) {
  return Written(
      [&](TkvXMLWriter& w) {
        w.StartElementNS("Root", "p", QString::fromUtf8("urn:ж&") + text.left(50));
        w.StartElement("Item");
        w.WriteAttribute("v", text);
        w.WriteAttribute(QString::fromUtf8("имя"), "\"" + text.right(30) + "\"");
        w.WriteText(text);
        w.WriteText(text.left(7));  // a cut surrogate pair must join again
        w.EndElement();
        w.StartElement(QString::fromUtf8("Пусто"));
        w.EndElement();
        w.StartElement("Item");
        w.StartElement("Deep");
        // Starting at unit 7 splits a text made of surrogate pairs, since units 6 and 7 form one
        // pair; the text then begins with a lone low surrogate right after the start tag.
        w.WriteText(text.mid(7));
        w.EndElement();
        w.EndElement();
        w.EndElement();
      },
      [&](TkvXMLWriter& w) {
        w.SetEncoding(encoding);
        w.SetFormatting(indentation > 0);
        // The second unit contains "·", which takes two bytes in UTF-8, so indentation cannot be
        // treated as ASCII there.
        w.SetIndentUnit(indentation == 2 ? QString::fromUtf8("\t·") : "  ");
        w.SetInitialIndent(indentation > 0 ? " " : "");
      });
}

// Every encoding writes what Qt's encoder makes of the same document in UTF-16, also for
// lone surrogates and surrogate pairs cut by the writer's buffer, with and without indentation.
TEST(XmlWriter, EncodingsAgreeWithQtEncoders) {
  const QString pair = QString::fromUtf8("😀");
  // The mix covers plain ASCII, Cyrillic, lone and reversed surrogates, and long runs. The two
  // runs of pairs have their pairs at even and at odd offsets, so one of them meets any given
  // boundary in mid-pair. The last text has 33000 "&", which grow to five units each, making
  // 198000 units in all.
  const QString texts[] = {
      "plain & <simple> \"text\"",
      QString::fromUtf8("Складское помещение № 5, высота < 3 м & \"ещё\" €中"),
      QString(QChar(0xD83D)) + "x" + QChar(0xDE00) + QChar(0xDE00) + QChar(0xD83D) + "&" + QChar(0xD83D),
      QString(QChar(0xDBFF)) + QChar(0xDBFF) + QChar(0xDFFF) + "<" + QChar(0xDC00),
      Repeated(pair, 4095),
      "a" + Repeated(pair, 4096),
      Repeated(QString::fromUtf8("Жук ") + pair + "&", 10000),
      "b" + Repeated(pair + QString::fromUtf8("ё"), 70001),
      Repeated("x&", 66000),
  };
  // Nine texts, three indentations and five encodings make 135 comparisons. They prove that the
  // encodings agree with each other, not that the markup itself is right; the tests with literal
  // output do that.
  for (const QString& text : texts) {
    for (int indentation : {0, 1, 2}) {
      const QByteArray units = MixedDocument(TkvXMLEncoding::None, indentation, text);
      // The bytes written with None are UTF-16LE without a mark, so they can be read directly as
      // QChar on a little-endian machine, two bytes to a unit.
      const QString document(reinterpret_cast<const QChar*>(units.constData()), units.size() / 2);
      for (TkvXMLEncoding encoding : kEncodings) {
        SCOPED_TRACE(testing::Message() << "encoding " << int(encoding) << ", indentation " << indentation << ", "
                                        << text.size() << " units: " << text.left(20).toStdString());
        ASSERT_EQ(MixedDocument(encoding, indentation, text), Encoded(encoding, document));
      }
    }
  }
}

// A lone surrogate comes out as Qt's UTF-8 encoder makes it: U+FFFD, whether markup, text or
// another piece of text follows it.
TEST(XmlWriter, LoneSurrogatesAsQtEncodesThem) {
  const QChar high(0xD800), low(0xDC00);
  // The pair high, low shows the difference between text and attributes. Two WriteText calls join
  // into U+10000, whereas two attribute values have markup between them and give U+FFFD each.
  // High, high, low, low as text gives U+FFFD, U+10000, U+FFFD.
  const struct {
    QString First, Second;
  } cases[] = {
      {QString(high), ""},       {QString(low), ""},        {QString(high), QString(low)},
      {QString(high), "x"},      {QString(high), QString(high)}, {QString(low), QString(high)},
      {"a" + QString(low), "&"}, {QString(high) + high, QString(low) + low},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.First + "|" + c.Second).toUtf8().toHex().toStdString());
    const QByteArray text = Written([&](TkvXMLWriter& w) {
      w.StartElement("a");
      w.WriteText(c.First);
      w.WriteText(c.Second);
      w.EndElement();
    });
    // The cases contain no special character but "&", so this is enough to build the expected
    // text.
    auto escaped = [](QString t) { return t.replace("&", "&amp;"); };
    EXPECT_EQ(text, QStringEncoder(QStringConverter::Utf8).encode("<a>" + escaped(c.First) + escaped(c.Second) + "</a>"));
    const QByteArray attribute = Written([&](TkvXMLWriter& w) {
      w.StartElement("a");
      w.WriteAttribute("k", c.First);
      w.WriteAttribute("l", c.Second);
      w.EndElement();
    });
    EXPECT_EQ(attribute, QStringEncoder(QStringConverter::Utf8)
                             .encode("<a k=\"" + escaped(c.First) + "\" l=\"" + escaped(c.Second) + "\"/>"));
  }
}

// NUL, which the reader refuses wherever it meets it, is refused in texts and values with
// the element named, whatever the entry point, encoding and place in the text (in a block,
// in the tail, across the pieces of a long text); a refused text or value of a call that the
// buffer still holds leaves nothing behind.
TEST(XmlWriter, NulIsRefused) {
  const char16_t forbidden[] = {0x0};
  // Positions count UTF-16 units before the NUL. With the filler "Жx" the byte offset in UTF-8
  // differs: 16 units are 24 bytes, so the two entry points meet the NUL at different places of
  // the same text.
  const int positions[] = {0, 1, 7, 8, 15, 16, 17, 31, 100, 10913, 10914, 10915, 10916, 10917, 70000};
  enum Entry { Text, TextUtf8, Attribute, AttributeUtf8, Namespace };
  for (const char16_t c : forbidden) {
    // Four hex digits padded with zeros, as the messages give it: U+0000 for NUL.
    const QString code = QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
    for (const int at : positions) {
      for (const QString& filler : {QStringLiteral("x"), QStringLiteral("Жx")}) {
        const QString text = Repeated(filler, at) + QChar(c) + QStringLiteral("yz");
        for (const TkvXMLEncoding encoding : kEncodings) {
          for (const bool asciiIndent : {true, false}) {  // UTF-8 markup copied whole, or encoded
            for (const Entry entry : {Text, TextUtf8, Attribute, AttributeUtf8, Namespace}) {
              SCOPED_TRACE(testing::Message() << code.toStdString() << " at " << at << " after "
                                              << filler.toStdString() << ", encoding " << int(encoding)
                                              << ", ASCII indentation " << asciiIndent << ", entry " << int(entry));
              auto setup = [&](TkvXMLWriter& w) {
                w.SetEncoding(encoding);
                w.SetFormatting(true);
                w.SetIndentUnit(asciiIndent ? QStringLiteral("  ") : QStringLiteral("\t·"));
              };
              QString error;
              // Runs twice with the same calls, once with the refused call and once without; the
              // second run supplies the reference output. The writes after the refusal also show
              // that the element still accepts an attribute or a text.
              auto body = [&](TkvXMLWriter& w, bool refused) {
                w.StartElement("r");
                w.StartElement("a");
                if (refused) {
                  error = ErrorOf([&] {
                    const QByteArray utf8 = text.toUtf8();
                    switch (entry) {
                      case Text: w.WriteText(text); break;
                      case TextUtf8: w.WriteTextUtf8(utf8.constData(), utf8.size()); break;
                      case Attribute: w.WriteAttribute("k", text); break;
                      case AttributeUtf8: w.WriteAttributeUtf8("k", utf8.constData(), utf8.size()); break;
                      case Namespace: w.StartElementNS("b", "p", text); break;
                    }
                  });
                }
                if (entry == Attribute || entry == AttributeUtf8) w.WriteAttribute("l", "v");
                else if (entry != Namespace) w.WriteText("ok");
              };
              const QByteArray out = Written([&](TkvXMLWriter& w) { body(w, true); }, setup);
              // The element named is the innermost one, "a" and not "r". For a namespace it is
              // "b", the element being started, and the URI counts as the value of its xmlns
              // attribute.
              const QString expected =
                  entry == Namespace ? "Недопустимый в XML символ " + code + " в значении атрибута \"xmlns:p\" элемента \"b\""
                  : entry == Attribute || entry == AttributeUtf8
                      ? "Недопустимый в XML символ " + code + " в значении атрибута \"k\" элемента \"a\""
                      : "Недопустимый в XML символ " + code + " в тексте элемента \"a\"";
              ASSERT_EQ(error, expected);
              // A long text may have gone to the device in part before its NUL was met, so only
              // the message is checked there. Namespace is left out as well, because its refused
              // call starts an element and is not followed by another write.
              if (at <= 100 && entry != Namespace) {
                ASSERT_EQ(out, Written([&](TkvXMLWriter& w) { body(w, false); }, setup));
              }
            }
          }
        }
      }
    }
  }
}

// Every other character is written as Qt encodes it, the other C0 controls, U+FFFE and
// U+FFFF among them: the reader takes them back, and files already saved may hold them.
TEST(XmlWriter, CharactersButNulPass) {
  // The blank after \x1F ends the escape; with the "a" directly behind it, the letter would be
  // read as one more hex digit. The text has no character that needs escaping, so the expected
  // output is its plain UTF-8.
  const QString text = QString::fromUtf8("\t\n\r\x7F\x01\x08\x0B\x0C\x1F a") + QChar(0xFFFE) + QChar(0xFFFF) + QChar(0xF000) + QChar(0xFEFF) + QChar(0xFFEE) +
                       QChar(0xFFFC) + QChar(0xFFFD) + QChar(0xFFFD) + QStringLiteral(" ") + QChar(0xFFFD);
  for (const QString& t : {text, Repeated(text, 40), Repeated(text, 70000)}) {
    const QByteArray utf8 = t.toUtf8();
    const QByteArray out = Written([&](TkvXMLWriter& w) {
      w.StartElement("a");
      w.WriteAttribute("k", t);
      w.WriteAttributeUtf8("l", utf8.constData(), utf8.size());
      w.WriteText(t);
      w.WriteTextUtf8(utf8.constData(), utf8.size());
      w.EndElement();
    });
    ASSERT_EQ(out, "<a k=\"" + utf8 + "\" l=\"" + utf8 + "\">" + utf8 + utf8 + "</a>");
    // and what was written reads back
    QByteArray in = out;
    QBuffer source(&in);
    source.open(QIODevice::ReadOnly);
    TkvXMLDocument doc;
    ASSERT_TRUE(doc.LoadFromStream(&source));
    // The value has to come back unit for unit, tab, LF and CR included, so the reader must not
    // turn them into blanks.
    EXPECT_EQ(doc.Root()->GetAttributeValue("k"), t);
    // Text returns the two writes, one from each entry point, as one joined text.
    EXPECT_EQ(doc.Root()->Text(), t + t);
  }
}

// Two pages of which the second cannot be read: a text that ends where the first ends shows
// whether the writer reads past a text's end into the next page.
class GuardedPages {
public:
  // The page size comes from the system because mprotect works on whole pages; a fixed number
  // could put the guard at an address that is not a page start.
  GuardedPages() : FPage(size_t(sysconf(_SC_PAGESIZE))) {
    void* p = mmap(nullptr, 2 * FPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    FBase = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
    // From here on any access to the second page kills the process, so reading too far ends the
    // test run instead of passing unnoticed.
    if (FBase) mprotect(FBase + FPage, FPage, PROT_NONE);
  }
  ~GuardedPages() {
    if (FBase) munmap(FBase, 2 * FPage);
  }
  // To be checked before AtEnd, which calculates from FBase and needs the mapping to exist.
  bool Ok() const { return FBase != nullptr; }
  // The bytes copied to end at the guard page.
  const char* AtEnd(const void* data, size_t size) {
    // With a page of 4096 bytes, 80 bytes go to offset 4016 and end exactly at the guard. Size may
    // be at most one page. Each call overwrites the end of the same page, so an earlier pointer
    // then shows the newer data.
    char* at = FBase + FPage - size;
    std::memcpy(at, data, size);
    return at;
  }

private:
  size_t FPage;
  char* FBase = nullptr;
};

// Texts and values of every short length, with a special at each place or none, come out
// escaped; the shortest texts go through the vector code whole, and one that ends at an
// unreadable page is read no further.
TEST(XmlWriter, ShortTextsEndingAtAPage) {
  // Two mappings, because the UTF-16 and the UTF-8 form of a text are in use at the same time and
  // each has to end at a guard page.
  GuardedPages units16, units8;
  ASSERT_TRUE(units16.Ok() && units8.Ok());
  auto escaped = [](QString t, bool value) {
    // "&" has to be replaced first; afterwards it would also hit the "&" of the new entities and
    // turn "&lt;" into "&amp;lt;".
    t.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;");
    if (value) t.replace("\"", "&quot;");
    return t.toUtf8();
  };
  for (const QString& filler : {QStringLiteral("abcd"), QStringLiteral("Жук1"), QStringLiteral("a€b中")}) {
    for (int length = 1; length <= 40; ++length) {
      // The place also picks the character: places 0, 1, 2 and 3 get &, <, > and the double quote,
      // then the order repeats. -1 leaves the filler as it is.
      for (int special = -1; special < length; ++special) {
        QString text = Repeated(filler, length);
        if (special >= 0) text[special] = QLatin1Char("&<>\""[special % 4]);
        SCOPED_TRACE(text.toStdString());
        const QByteArray utf8 = text.toUtf8();
        const QByteArray out = Written([&](TkvXMLWriter& w) {
          w.StartElement("a");
          // fromRawData does not copy, so the writer reads the guarded page itself. An ordinary
          // QString would have its own memory and hide a read past the end.
          const QString units = QString::fromRawData(
              reinterpret_cast<const QChar*>(units16.AtEnd(text.utf16(), size_t(text.size()) * 2)), text.size());
          const char* bytes = units8.AtEnd(utf8.constData(), size_t(utf8.size()));
          w.WriteAttribute("k", units);
          w.WriteAttributeUtf8("l", bytes, utf8.size());
          w.WriteText(units);
          w.WriteTextUtf8(bytes, utf8.size());
          w.EndElement();
        });
        ASSERT_EQ(out, "<a k=\"" + escaped(text, true) + "\" l=\"" + escaped(text, true) + "\">" + escaped(text, false) +
                           escaped(text, false) + "</a>");
      }
    }
  }
}

// The UTF-8 entry points write what the QString ones write, in every encoding.
TEST(XmlWriter, Utf8EntryPointsMatchTextEntryPoints) {
  // Both routes start from the same UTF-8, and QString::fromUtf8 replaces malformed bytes, so the
  // samples have to be well formed. The long one is 3500 whole copies of a 20-unit piece, so no
  // emoji is cut at its end.
  const QByteArray texts[] = {
      "ascii only",
      "",
      "Пожарная нагрузка: древесина & бумага, высота < 3 м, \"кавычки\" > 'апострофы'",
      "&amp; <&> \"\"",
      "\xF0\x9F\x98\x80 4-byte \xF0\x9F\x98\x80\xF0\x9F\x98\x80 and \xE4\xB8\xAD\xE2\x82\xAC",
      Repeated(QString::fromUtf8("Коридор & < > \" 😀 x"), 70000).toUtf8(),
      QByteArray(5000, '&'),
  };
  for (TkvXMLEncoding encoding : kEncodings) {
    for (const QByteArray& text : texts) {
      SCOPED_TRACE(testing::Message() << "encoding " << int(encoding) << ": " << text.left(30).toStdString());
      auto setup = [&](TkvXMLWriter& w) { w.SetEncoding(encoding); };
      const QByteArray viaUtf8 = Written(
          [&](TkvXMLWriter& w) {
            w.StartElement("a");
            w.WriteAttributeUtf8("k", text.constData(), text.size());
            w.WriteTextUtf8(text.constData(), text.size());
            // A second write to the same element checks that the UTF-8 route, too, continues a
            // text already begun.
            w.WriteTextUtf8(text.constData(), text.size());
            w.EndElement();
          },
          setup);
      const QByteArray viaQString = Written(
          [&](TkvXMLWriter& w) {
            w.StartElement("a");
            w.WriteAttribute("k", QString::fromUtf8(text));
            w.WriteText(QString::fromUtf8(text));
            w.WriteText(QString::fromUtf8(text));
            w.EndElement();
          },
          setup);
      ASSERT_EQ(viaUtf8, viaQString);
    }
  }
  // the same refusals as the QString entry points
  QByteArray sink;
  QBuffer buffer(&sink);
  buffer.open(QIODevice::WriteOnly);
  TkvXMLWriter w;
  // The writer has no document yet; the checks that follow take it through the top level and then
  // into an open element, each state having its own refusal.
  EXPECT_EQ(ErrorOf([&] { w.WriteTextUtf8("t", 1); }), "Документ не активен");
  w.BeginDocument(&buffer);
  EXPECT_EQ(ErrorOf([&] { w.WriteTextUtf8("t", 1); }), "Нельзя добавить данные");
  EXPECT_EQ(ErrorOf([&] { w.WriteAttributeUtf8("k", "v", 1); }), "Нельзя добавить атрибут");
  w.StartElement("a");
  EXPECT_EQ(ErrorOf([&] { w.WriteAttributeUtf8("", "v", 1); }), "Не указано имя атрибута");
  EXPECT_EQ(ErrorOf([&] { w.WriteAttributeUtf8("1k", "v", 1); }), "Недопустимое имя атрибута \"1k\"");
  // A null pointer is accepted as long as the length is 0, so callers may pass an empty text
  // without a buffer.
  EXPECT_NO_THROW(w.WriteTextUtf8(nullptr, 0));
}

// Names are refused exactly as the Name rule refuses them, also when a name repeats at a level.
TEST(XmlWriter, NamesCheckedByTheNameRule) {
  std::vector<QString> names;
  // Every one- and two-character ASCII name without NUL: 127 + 127 * 127 = 16256 names, to which
  // the hand-picked ones below are added.
  for (char16_t a = 1; a < 128; ++a) {
    names.push_back(QString(QChar(a)));
    for (char16_t b = 1; b < 128; ++b) names.push_back(QString(QChar(a)) + QChar(b));
  }
  for (const char* name : {"a:b", "a:", ":a", "p:-a", "p:1", "a:b:c", "Имя", "·a", "a·", "_-.9", "a b"})
    names.push_back(QString::fromUtf8(name));
  names.push_back(QString(QChar(0xD83D)) + QChar(0xDE00));
  names.push_back(QString("a") + QChar(0xD83D));
  QByteArray sink;
  QBuffer buffer(&sink);
  buffer.open(QIODevice::WriteOnly);
  for (const QString& name : names) {
    SCOPED_TRACE(name.toUtf8().toHex().toStdString());
    TkvXMLWriter w;
    w.BeginDocument(&buffer);
    w.StartElement("r");
    // The second pass gives an equal name at the same level, where a remembered result could be
    // used; the verdict must not change. If StartElement refuses, EndElement is skipped and "r" is
    // still the current element for the next pass.
    for (int twice = 0; twice < 2; ++twice) {
      const QString copy(name.constData(), name.size());  // equal, not shared
      const QString element = ErrorOf([&] {
        w.StartElement(copy);
        w.EndElement();
      });
      // Elements are judged by KvIsXMLElementName and attributes below by KvIsXMLName, because the
      // two rules differ: "p:1" is accepted as an attribute name but not as an element name.
      EXPECT_EQ(element == "<no error>", KvIsXMLElementName(name)) << element.toStdString();
    }
    const QString attribute = ErrorOf([&] {
      // When the attribute is refused, "e" stays open; the writer is destroyed at the end of this
      // round and closes it.
      w.StartElement("e");
      w.WriteAttribute(name, "v");
      w.EndElement();
    });
    EXPECT_EQ(attribute == "<no error>", KvIsXMLName(name)) << attribute.toStdString();
  }
}

// Names found valid are remembered: a name of the same length, the same text given again
// after a refusal, or a name that is valid for an attribute only, is still judged on its own.
TEST(XmlWriter, NamesJudgedEachWhateverCameBefore) {
  const struct {
    QString Valid, Invalid;
  } pairs[] = {{"ab", "a b"}, {"x1", "1x"}, {"id", "i<"}, {QStringLiteral("Имя"), QStringLiteral("1Им")}};
  const QString attributeOnly = "p:1";  // what follows the prefix is no name
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  TkvXMLWriter w;
  w.SetWritePreamble(false);
  w.BeginDocument(&buffer);
  w.StartElement("r");
  QString expected = "<r>";
  // Makes a copy with its own memory, so a name can be recognised only by its content and not by
  // sharing data with an earlier one.
  auto unshared = [](const QString& text) { return QString(text.constData(), text.size()); };
  // In the first round the names are new, in the later ones they have been met before, both as
  // accepted and as refused.
  for (int round = 0; round < 3; ++round) {
    for (const auto& [valid, invalid] : pairs) {
      SCOPED_TRACE(invalid.toStdString());
      w.StartElement(valid);
      w.WriteAttribute(valid, "v");
      // Accepted as an attribute name just before the same text is tried as an element name, where
      // it has to be refused. Attributes come before any child, since after one they would be
      // refused for their place and the name checks would prove nothing.
      w.WriteAttribute(attributeOnly, "v");
      for (const QString& name : {invalid, unshared(invalid)})
        EXPECT_NE(ErrorOf([&] { w.WriteAttribute(name, "v"); }), "<no error>");
      w.WriteAttribute(unshared(valid), "w");
      for (const QString& name : {invalid, unshared(invalid), attributeOnly})
        EXPECT_NE(ErrorOf([&] { w.StartElement(name); }), "<no error>");
      w.StartElement(unshared(valid));
      w.EndElement();
      w.EndElement();
      // Refused calls must add nothing to the output. For "ab" a round gives <ab ab="v" p:1="v"
      // ab="w"><ab/></ab>, the inner element coming from the copied valid name that is tried after
      // the refusals.
      expected += "<" + valid + " " + valid + "=\"v\" p:1=\"v\" " + valid + "=\"w\"><" + valid + "/></" + valid + ">";
    }
  }
  w.EndElement();
  w.EndDocument();
  EXPECT_EQ(QString::fromUtf8(out), expected + "</r>");
}

}  // namespace xml_writer_test
