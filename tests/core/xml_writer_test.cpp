#include <gtest/gtest.h>

#include "support/kv_test_errors.h"

#include <QBuffer>
#include <QByteArray>

#include <algorithm>
#include <functional>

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
  writer.SetWritePreamble(false);
  if (setup) setup(writer);
  writer.BeginDocument(&buffer);
  body(writer);
  writer.EndDocument();
  return bytes;
}

// Takes at most `capacity` bytes in all.
class FullDevice : public QIODevice {
public:
  explicit FullDevice(qint64 capacity) : FCapacity(capacity) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }

protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char*, qint64 maxSize) override {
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
  EXPECT_EQ(out, QByteArray("<Root>\r\n  <Item>a&lt;b</Item>\r\n  <Empty/>\r\n</Root>"));
}

TEST(XmlWriter, EscapesTextAndAttributeValues) {
  const QByteArray out = Written([](TkvXMLWriter& w) {
    w.StartElement("a");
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
  EXPECT_EQ(out, QByteArray("<a k=\"1\"></a>"));
}

TEST(XmlWriter, EndDocumentClosesOpenElements) {
  const QByteArray out = Written([](TkvXMLWriter& w) {
    w.StartElement("a");
    w.StartElement("b");
    w.WriteText("t");
  });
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
    w.StartElementNS("Plain", "", "ignored");
    w.StartElement("Inner");
    w.EndElement();
    w.EndElement();
    w.EndElement();
  });
  EXPECT_EQ(out, QByteArray("<p:Root xmlns:p=\"urn:x&amp;y\"><p:Child/><Plain><Inner/></Plain></p:Root>"));
}

TEST(XmlWriter, PreambleAndEncodings) {
  auto doc = [](TkvXMLWriter& w) {
    w.StartElement("a");
    w.WriteText(QString::fromUtf8("Жук€中"));
    w.EndElement();
  };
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
    for (int i = 0; text.size() < length; ++i) text += QChar(u'А' + i % 32);
    text.truncate(length);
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
    xml.seek(0);
    TkvXMLWriter w;
    w.BeginDocument(&buffer);
    EXPECT_EQ(ErrorOf([&] { c.Run(w); }), c.Message);
  }
  TkvXMLWriter idle;
  EXPECT_EQ(ErrorOf([&] { idle.StartElement("a"); }), "Документ не активен");
  EXPECT_EQ(ErrorOf([&] { idle.WriteText("a"); }), "Документ не активен");
  EXPECT_EQ(ErrorOf([&] { idle.BeginDocument(nullptr); }), "Не установлен поток данных");
}

TEST(XmlWriter, ShortWriteRaises) {
  FullDevice device(10);
  TkvXMLWriter w;
  w.BeginDocument(&device);
  w.StartElement("a");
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
  outer.StartElementNS("Table", "t", "urn:t");
  outer.Flush();

  QByteArray inner;
  QBuffer innerBuffer(&inner);
  innerBuffer.open(QIODevice::WriteOnly);
  TkvXMLWriter fragment;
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
  EXPECT_EQ(inner, QByteArray("  <t:Item>v</t:Item>\r\n  <t:Item>v</t:Item>"));

  TkvXMLWriter self;
  self.SetFormatting(true);
  self.InheritFrom(&self);  // nothing
  EXPECT_TRUE(self.SingleTopLevel());
  outer.EndDocument();
  EXPECT_EQ(ErrorOf([&] {
              TkvXMLWriter busy;
              busy.BeginDocument(&buffer);
              busy.InheritFrom(&outer);
            }),
            "Документ активен");
}

}  // namespace xml_writer_test
