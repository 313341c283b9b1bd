#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "core/kv_xmlattr.h"
#include "core/kv_xmldocument.h"
#include "core/kv_xmlnode.h"
#include "core/kv_xmlpool.h"
#include "core/kv_xmlreader.h"
#include "core/kv_xmlstream.h"
#include "platform/sysutils.h"
#include "support/kv_test_errors.h"

namespace xml_stream_test {

using kvtest::ErrorOf;

// Logs every event; the error message ends the log.
class LogReader : public TkvCustomXMLReader {
public:
  ~LogReader() override { Close(); }
  QStringList Events;

protected:
  void DoStartElement(TkvXMLReaderNode* node) override {
    Events << "<" + node->Prefix + "|" + node->LocalName + QString::number(node->Depth);
  }
  void DoEndElement(TkvXMLReaderNode* node) override { Events << ">" + node->LocalName; }
  void DoAttribute(TkvXMLReaderNode*, const TData& data) override { Events << "@" + data.AttrName + "=" + data.AttrValue; }
  void DoText(TkvXMLReaderNode*, const QString& text) override { Events << "#" + text; }
};

// A pipe that hands out at most `step` bytes per read and keeps the largest read it was
// asked for.
class PipeDevice : public QIODevice {
public:
  PipeDevice(const QByteArray& data, qint64 step) : FData(data), FStep(step) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  bool isSequential() const override { return true; }
  qint64 LargestAsk = 0;

protected:
  qint64 readData(char* out, qint64 maxSize) override {
    LargestAsk = std::max(LargestAsk, maxSize);
    const qint64 n = std::min<qint64>({maxSize, FStep, FData.size() - FPos});
    std::memcpy(out, FData.constData() + FPos, size_t(n));
    FPos += n;
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

private:
  QByteArray FData;
  qint64 FStep;
  qint64 FPos = 0;
};

// A pipe of `head`, `count` bytes `fill` and `tail`, made as it is read, so that a run of
// gigabytes costs nothing to hold; it counts what was taken.
class RunDevice : public QIODevice {
public:
  RunDevice(const QByteArray& head, char fill, qint64 count, const QByteArray& tail)
      : FHead(head), FFill(fill), FCount(count), FTail(tail) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  bool isSequential() const override { return true; }
  qint64 Taken() const { return FPos; }

protected:
  qint64 readData(char* out, qint64 maxSize) override {
    const qint64 total = FHead.size() + FCount + FTail.size();
    const qint64 n = std::min(maxSize, total - FPos);
    for (qint64 i = 0; i < n;) {
      const qint64 at = FPos + i;
      qint64 part;
      if (at < FHead.size()) {
        part = std::min(n - i, FHead.size() - at);
        std::memcpy(out + i, FHead.constData() + at, size_t(part));
      } else if (at < FHead.size() + FCount) {
        part = std::min(n - i, FHead.size() + FCount - at);
        std::memset(out + i, FFill, size_t(part));
      } else {
        part = n - i;
        std::memcpy(out + i, FTail.constData() + (at - FHead.size() - FCount), size_t(part));
      }
      i += part;
    }
    FPos += n;
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

private:
  QByteArray FHead;
  char FFill;
  qint64 FCount;
  QByteArray FTail;
  qint64 FPos = 0;
};

QString Log(QIODevice* device) {
  LogReader reader;
  try {
    const bool complete = reader.LoadFromStream(device);
    return (complete ? QString() : QStringLiteral("[stopped] ")) + reader.Events.join(' ');
  } catch (const Exception& e) {
    return reader.Events.join(' ') + " !" + e.Message();
  }
}

QString LogWhole(const QByteArray& bytes) {
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  return Log(&buffer);
}

// Documents read from a pipe in pieces of any size give the very events and errors of the
// same bytes read whole: tags, names, values, texts and entities split anywhere.
TEST(XmlStream, PiecesOfAnySizeReadAsTheWhole) {
  const QByteArray cyrillic = QString::fromUtf8("Помещение № 5 <склад>").toUtf8();
  const QByteArray documents[] = {
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<p:Root a=\"1\" b = 'x' c=plain>\r\n  <Item k=\"line\r\nbreak\">a "
      "&amp; b &LT; c</Item>\r\n  <Empty/>\r\n  <Blank>  \t </Blank>\r\n</p:Root>\r\n",
      "\xEF\xBB\xBF<a v=\"" + cyrillic + "&quot;\">" + cyrillic.toHex() + "<b>" + cyrillic + "</b>tail</a>",
      "<a><b>x</b></a  >   <c/>",
      // errors: a bad entity, a bad name, text outside, a cut-off document, a missing "="
      "<a>x &nbsp; y</a>",
      "<a><1b/></a>",
      "<a/>text",
      "<root><item>" + QByteArray(3000, 'x') + "</item><item>open",
      "<a b></a>",
      "<a>ok &amp</a>",
      "<a>" + QByteArray(300, ' ') + "</b>   ",
      // blanks that outrun the window, then text, then blanks again
      "<a>" + QByteArray(300, '\r') + "s\t" + QByteArray(200, ' ') + "</a>",
      "<a>" + QByteArray(5000, ' ') + "</a>",
      // such a text outside any element: the message shows it and what follows
      "<a></a>" + QByteArray(300, '\r') + "M" + QByteArray(40, 'x') + "<b>" + QByteArray(2000, 'y'),
  };
  for (const QByteArray& doc : documents) {
    const QString whole = LogWhole(doc);
    for (qint64 step : {1, 2, 3, 5, 64, 4096}) {
      PipeDevice pipe(doc, step);
      EXPECT_EQ(Log(&pipe), whole) << doc.left(40).constData() << " in pieces of " << step;
    }
  }
}

// A document larger than the reader's window that breaks off still shows where its open
// element began, as a document read whole does.
TEST(XmlStream, CutOffDocumentShowsTheOpenElementsStart) {
  QByteArray doc = "<root name=\"начало\">";
  for (int i = 0; i < 20000; ++i) doc += "<item n=\"" + QByteArray::number(i) + "\">текст</item>\r\n";
  const QString whole = LogWhole(doc);
  EXPECT_TRUE(whole.contains(QString::fromUtf8("Строка: <root name=\"начало\"><item n=\"0\">")));
  PipeDevice pipe(doc, 1000);
  EXPECT_EQ(Log(&pipe), whole);
}

// UTF-16 arrives in pieces that split characters and surrogate pairs.
TEST(XmlStream, Utf16InOddPieces) {
  const QString text = QString::fromUtf8("<a k=\"ключ\">текст 😀 и ещё</a>");
  QByteArray le("\xFF\xFE", 2), be("\xFE\xFF", 2);
  for (QChar c : text) {
    le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
  }
  const QString expected = QString::fromUtf8("<|a0 @k=ключ #текст 😀 и ещё >a");
  for (qint64 step : {1, 3, 7}) {
    PipeDevice a(le, step), b(be, step);
    EXPECT_EQ(Log(&a), expected);
    EXPECT_EQ(Log(&b), expected);
  }
}

// The tree keeps what it read; nodes and attributes outlive the document they came from,
// also when freed on another thread.
TEST(XmlStream, NodesOutliveTheirDocument) {
  std::unique_ptr<TkvXMLNode> kept;
  {
    TkvXMLDocument doc;
    ASSERT_TRUE(doc.LoadFromString(QString::fromUtf8("<a><b k=\"значение\">текст</b><c/></a>")));
    kept.reset(doc.Root()->GetChild(0));
    doc.Root()->DetachChild(kept.get());
  }
  EXPECT_EQ(kept->Text(), QString::fromUtf8("текст"));
  EXPECT_EQ(kept->GetAttributeValue("k"), QString::fromUtf8("значение"));

  TkvXMLNode* built = nullptr;
  std::thread([&] {
    TkvXMLDocument doc;
    doc.LoadFromString("<r><x>1</x><y>2</y></r>");
    built = doc.Root()->GetChild(1);
    doc.Root()->DetachChild(built);
  }).join();
  EXPECT_EQ(built->Text(), "2");
  std::thread([&] { delete built; }).join();
}

// Texts given through the interface come back exactly, lone surrogates too; what a document
// read as broken UTF-8 is kept as QString::fromUtf8 makes of it.
TEST(XmlStream, TextsComeBackAsGiven) {
  TkvXMLNode node;
  const QString odd = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
  node.SetText(odd);
  EXPECT_EQ(node.Text(), odd);
  node.SetAttributeValue("v", odd);
  EXPECT_EQ(node.GetAttributeValue("v"), odd);

  const QByteArray broken = "<a v=\"x\xC3(\">\xE2\x82 y\xF0\x9F\x98</a>";
  TkvXMLDocument doc;
  ASSERT_TRUE(doc.LoadFromString(QString::fromUtf8(broken)));
  const QString expected = QString::fromUtf8("\xE2\x82 y\xF0\x9F\x98");
  EXPECT_EQ(doc.Root()->Text(), expected);
  QByteArray copy = broken;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  TkvXMLDocument fromBytes;
  ASSERT_TRUE(fromBytes.LoadFromStream(&buffer));
  EXPECT_EQ(fromBytes.Root()->Text(), expected);
  EXPECT_EQ(fromBytes.Root()->GetAttributeValue("v"), QString::fromUtf8("x\xC3("));
  // saved, the broken bytes become the replacement character, as the text holds it
  QByteArray saved;
  QBuffer out(&saved);
  out.open(QIODevice::WriteOnly);
  fromBytes.SaveToStream(&out);
  EXPECT_EQ(QString::fromUtf8(saved), QString::fromUtf8("<a v=\"x\xC3(\">") + expected + "</a>");
  EXPECT_TRUE(KvIsValidUtf8(saved.constData(), saved.size()));
}

// Texts and values reach DoText and DoAttribute as QString::fromUtf8 makes them: long runs
// of ASCII and of two-byte letters (decoded many at a time), other characters between them,
// and broken sequences anywhere.
TEST(XmlStream, TextsDecodeAsQtDecodes) {
  const QByteArray texts[] = {
      QString::fromUtf8("ПожарнаянагрузкаПожарнаянагрузка на отметке +12.000 — №5 😀 конец").toUtf8(),
      "plain ascii text that is longer than sixteen bytes, twice over and more",
      QString::fromUtf8("ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ").toUtf8() + "\xD0",
      "\xC0\x80\xC1\xBF" + QString::fromUtf8("ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ").toUtf8() + "\xED\xA0\x80 tail",
      QString::fromUtf8("ЁёЁёЁёЁёЁёЁёЁёЁё").toUtf8() + "\xD0\x41" + QByteArray(20, 'a'),
  };
  for (const QByteArray& text : texts) {
    const QByteArray doc = "<a v=\"" + text + "\">" + text + "</a>";
    const QString expected = QString::fromUtf8(text);
    EXPECT_EQ(LogWhole(doc), "<|a0 @v=" + expected + " #" + expected + " >a") << text.toHex().constData();
  }
}

// A byte-order mark inside a document is a character like any other (QString::fromUtf8
// would drop it at the start of a piece): in names, values and texts, read or kept.
TEST(XmlStream, ByteOrderMarksInsideTheDocumentStay) {
  const QString bom(QChar(0xFEFF));
  const QByteArray doc = "<a:\xEF\xBB\xBF v=\"\xEF\xBB\xBFx\">\xEF\xBB\xBFtext</a:\xEF\xBB\xBF>";
  EXPECT_EQ(LogWhole(doc), "<a|" + bom + "0 @v=" + bom + "x #" + bom + "text >" + bom);
  TkvXMLDocument tree;
  QByteArray copy = doc;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  ASSERT_TRUE(tree.LoadFromStream(&buffer));
  EXPECT_EQ(tree.Root()->Name(), bom);
  EXPECT_EQ(tree.Root()->Text(), bom + "text");
  EXPECT_EQ(tree.Root()->GetAttributeValue("v"), bom + "x");
}

TEST(XmlStream, Utf8Validity) {
  struct Case {
    QByteArray Bytes;
    bool Valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain ascii text of some length", true},
      {QString::fromUtf8("Кириллица и 😀").toUtf8(), true},
      {"\xC0\x80", false},          // overlong
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"abc\xD0", false},           // cut short
      {"\x80", false},
      {"\xEF\xBF\xBD", true},
  };
  for (const Case& c : cases) EXPECT_EQ(KvIsValidUtf8(c.Bytes.constData(), c.Bytes.size()), c.Valid) << c.Bytes.toHex().constData();
}

// Pool blocks go back when their objects are freed, whichever thread frees them, so
// loading again and again does not grow the memory held.
TEST(XmlStream, PoolBlocksAreReturned) {
  auto churn = [] {
    std::vector<void*> objects;
    for (int i = 0; i < 200000; ++i) objects.push_back(KvXMLPool::Allocate(40));
    std::thread([&] {
      for (void* p : objects) KvXMLPool::Free(p, 40);
    }).join();
  };
  churn();
  const size_t held = KvXMLPool::BlockBytes();
  for (int i = 0; i < 5; ++i) churn();
  // blocks kept would be 8 MB a round; a few blocks' slack for what earlier tests of the
  // process still hold in partly used blocks
  EXPECT_LE(KvXMLPool::BlockBytes(), held + 4 * 64 * 1024);
}

// What the cache does not keep goes back to the system, and the same memory serves the
// next round with whatever was written there before.
TEST(XmlStream, BlocksBeyondTheCacheAreHandedBackAndServeAgain) {
  constexpr size_t kSize = 2048;
  constexpr int kCount = 150000;  // 300 MB: more than the cache keeps
  const size_t before = KvXMLPool::BlockBytes();
  std::vector<void*> objects(kCount);
  size_t peak = 0;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < kCount; ++i) {
      objects[i] = KvXMLPool::Allocate(kSize);
      std::memset(objects[i], round + 1, kSize);
      static_cast<int*>(objects[i])[0] = i;
    }
    for (int i = 0; i < kCount; ++i) {
      const auto* bytes = static_cast<const unsigned char*>(objects[i]);
      ASSERT_EQ(static_cast<const int*>(objects[i])[0], i);
      ASSERT_EQ(bytes[kSize - 1], round + 1);
    }
    if (round == 0) peak = KvXMLPool::BlockBytes();
    else EXPECT_LE(KvXMLPool::BlockBytes(), peak + 4 * 64 * 1024);
    for (void* p : objects) KvXMLPool::Free(p, kSize);
    // the cache keeps 256 MB; the rest was handed back
    EXPECT_LE(KvXMLPool::BlockBytes(), before + (256 + 8) * 1024 * 1024);
  }
}

// Mended: a name ran on to the next blank, "/" or ">", so an unfinished name followed by
// gigabytes of zeros (a damaged file) was read whole before it was refused; a text or a
// value of any length was held whole.
TEST(XmlStream, NamesAndTokensAreRefusedBeforeTheyAreHeldWhole) {
  constexpr qint64 kRun = qint64(64) << 20;
  constexpr qsizetype kLimit = qsizetype(1) << 20;
  const QString parse = QStringLiteral("Ошибка разбора XML");
  const QString badName = parse + QStringLiteral(": недопустимое имя \"");
  const QString longName = parse + QStringLiteral(": имя длиннее 65536 байт Строка: ");
  const QString longToken = parse + QStringLiteral(": фрагмент длиннее 1048576 байт Строка: ");
  struct Case {
    const char* Head;
    char Fill;
    qsizetype Limit;  // 0: the reader's own
    QString Error;    // how the message begins
  } const cases[] = {
      {"<RudodedFile><FileTy", '\0', 0, badName + "FileTy"},
      {"<a b", '\0', 0, badName + "b"},
      {"<a><", '\0', 0, badName},
      {"<a><", 'b', 0, longName + "bbbb"},
      {"<a b", 'c', 0, longName + "bccc"},
      {"<a></", 'b', 0, longName + "bbbb"},  // end tags take any name, but not without end
      {"<a><b\xD0\x96", '\xB6', 0, longName + QString::fromUtf8("b\xD0\x96")},  // not ASCII: the cap still
      {"<a>", 'x', kLimit, longToken + "xxxx"},
      {"<a k=\"", 'x', kLimit, longToken + "<a k=\"xxx"},
      {"<a k=", 'x', kLimit, longToken + "<a k=xxx"},
      {"<?xml version=\"", 'x', kLimit, longToken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Head);
    RunDevice device(c.Head, c.Fill, kRun, "\"/></a>");
    LogReader reader;
    if (c.Limit) reader.SetTokenLimit(c.Limit);
    const QString error = ErrorOf([&] { reader.LoadFromStream(&device); });
    EXPECT_TRUE(error.startsWith(c.Error)) << error.left(80).toStdString();
    EXPECT_LT(device.Taken(), 8 << 20) << "read no further than the name or the token";
  }
}

// XML allows no NUL byte anywhere: a damaged file with a gigabyte of zeroes is refused where
// they begin, not held up to the token cap; a short one is refused as well.
TEST(XmlStream, NulBytesAreRefusedAtOnce) {
  const QString nul = QStringLiteral("Ошибка разбора XML: недопустимый символ с кодом 0");
  const char* const heads[] = {"<a>", "<a>text ", "<a>\n  ", "<a k=\"", "<a k=\"v", "<a k=", "<a></a",
                               "<?xml version=\"", "<a><b/>x"};
  for (const char* head : heads) {
    SCOPED_TRACE(head);
    RunDevice device(head, '\0', qint64(64) << 20, "\"/></a>");
    LogReader reader;
    const QString error = ErrorOf([&] { reader.LoadFromStream(&device); });
    EXPECT_TRUE(error.startsWith(nul)) << error.left(80).toStdString();
    EXPECT_LT(device.Taken(), 4 << 20) << "refused where the zeroes begin";
    LogReader small;
    const QString text = QString::fromUtf8(head) + QChar(0) + QStringLiteral("\"/></a></a>");
    EXPECT_TRUE(ErrorOf([&] { small.LoadFromString(text); }).startsWith(nul));
  }
}

// The token cap holds a token up to its size whatever the pieces; a source that comes at
// once is held whole anyway, so it is not capped.
TEST(XmlStream, TokensUpToTheCapRead) {
  constexpr qsizetype kLimit = qsizetype(1) << 20;
  for (const qint64 step : {qint64(1000), qint64(1) << 20, qint64(3) << 20}) {
    SCOPED_TRACE(step);
    // the tag with its value is a token as long as the text
    const QByteArray value(kLimit - 8, 'v'), text(kLimit, 'x');
    PipeDevice pipe("<a k=\"" + value + "\">" + text + "</a>", step);
    LogReader reader;
    reader.SetTokenLimit(kLimit);
    EXPECT_EQ(ErrorOf([&] { reader.LoadFromStream(&pipe); }), "<no error>");
    ASSERT_EQ(reader.Events.size(), 4);
    EXPECT_EQ(reader.Events[1].size(), kLimit - 8 + 3);
    EXPECT_EQ(reader.Events[2].size(), kLimit + 1);
  }
  LogReader reader;
  reader.SetTokenLimit(100);
  EXPECT_TRUE(reader.LoadFromString("<a>" + QString(1000, QChar(u'x')) + "</a>"));
  EXPECT_EQ(reader.TokenLimit(), 100);
  EXPECT_EQ(TkvCustomXMLReader().TokenLimit(), TkvCustomXMLReader::MaxTokenBytes);
}

// Mended: every read of a pipe set up (and zeroed) a megabyte, however little the pipe had,
// which made small documents from pipes and archive entries slow. A pipe is asked for a
// little first and for more while it fills the reads, up to a piece.
TEST(XmlStream, PipesAreAskedForMoreOnlyWhileTheyFillTheReads) {
  QByteArray big = "<a>";
  while (big.size() < (3 << 20)) big += "<b k=\"v\">text</b>";
  big += "</a>";
  const struct {
    QByteArray Document;
    qint64 Cap;
    qint64 LargestAsk;
  } cases[] = {{"<a><b>x</b></a>", 100, 64 * 1024},
               {big, 100, 64 * 1024},
               {big, qint64(1) << 30, TkvXMLStream::ChunkBytes}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Document.size());
    SCOPED_TRACE(c.Cap);
    PipeDevice pipe(c.Document, c.Cap);
    TkvXMLDocument doc;
    ASSERT_TRUE(doc.LoadFromStream(&pipe));
    EXPECT_EQ(doc.Root()->GetChildCount(), c.Document.count("<b"));
    EXPECT_EQ(pipe.LargestAsk, c.LargestAsk);
  }
}

// Mended: blanks that run on past the window are folded while they may be padding, but a
// text after them was then held whole with them, however long. A device may also set the
// cap for one read, and learns when a token was refused for it.
TEST(XmlStream, BlanksBeforeATextCountTowardsTheTokenCap) {
  constexpr qsizetype kLimit = qsizetype(1) << 20;
  const QString longToken = QStringLiteral("Ошибка разбора XML: фрагмент длиннее 1048576 байт");
  {
    RunDevice device("<a>", ' ', qint64(64) << 20, "x</a>");
    LogReader reader;
    reader.SetTokenLimit(kLimit);
    EXPECT_TRUE(ErrorOf([&] { reader.LoadFromStream(&device); }).startsWith(longToken));
  }
  {
    RunDevice device("<a>", ' ', qint64(64) << 20, "x</a>");
    device.setProperty(TkvCustomXMLReader::TokenLimitProperty, qint64(kLimit));
    LogReader reader;
    EXPECT_TRUE(ErrorOf([&] { reader.LoadFromStream(&device); }).startsWith(longToken));
    EXPECT_TRUE(device.property(TkvCustomXMLReader::TokenRefusedProperty).toBool());
    EXPECT_EQ(reader.TokenLimit(), TkvCustomXMLReader::MaxTokenBytes);
  }
  // padding alone is no text, and other errors are no refusal of a token
  for (const QByteArray& tail : {QByteArray("</a>"), QByteArray("</a>x")}) {
    SCOPED_TRACE(tail.constData());
    RunDevice device("<a>", ' ', qint64(64) << 20, tail);
    device.setProperty(TkvCustomXMLReader::TokenLimitProperty, qint64(kLimit));
    LogReader reader;
    const QString error = ErrorOf([&] { reader.LoadFromStream(&device); });
    EXPECT_EQ(error == "<no error>", tail == "</a>") << error.left(80).toStdString();
    EXPECT_FALSE(device.property(TkvCustomXMLReader::TokenRefusedProperty).toBool());
  }
}

// Mended: comments, CDATA sections and processing instructions were read as tags and
// refused ("недопустимое имя "!--""). They are read as XML 1.0 says, in the prolog, between
// elements and inside texts, which they split into no pieces: from a text, from a buffer and
// from a pipe in pieces of any size alike.
TEST(XmlStream, CommentsCdataAndProcessingInstructionsReadAsXmlSays) {
  const QString parse = QStringLiteral("!Ошибка разбора XML");
  struct Case {
    const char* Input;
    QString Result;  // the events; or, after "!", how the error begins
  } const cases[] = {
      {"<a><!-- c --><b>x</b><!-- d --></a>", "<|a0 <|b1 #x >b >a"},
      {"<a>x<!-- c -->y</a>", "<|a0 #xy >a"},
      {"<a><b/>x<!-- c -->y<?p q?>z</a>", "<|a0 <|b1 >b #xyz >a"},
      {"<a> x <!--c--> y </a>", "<|a0 # x  y  >a"},
      {"<a> <!-- c --> <?p?> </a>", "<|a0 >a"},
      {"<a><!-- <b> & </a> - --></a>", "<|a0 >a"},
      {"<a>x<!---->y<![CDATA[]]>z</a>", "<|a0 #xyz >a"},
      {"<a><![CDATA[<b> & ]]]></a>", "<|a0 #<b> & ] >a"},
      {"<a>x &amp; <![CDATA[&amp; <!-- -->]]> y&lt;</a>", "<|a0 #x & &amp; <!-- --> y< >a"},
      {"<a k=\"1\"><![CDATA[ ]]></a>", "<|a0 @k=1 >a"},
      {"<a><?target some ? data > x?>t</a>", "<|a0 #t >a"},
      {"<?xml version=\"1.0\"?>\n<!-- c -->\n<?xml-stylesheet href=\"x\"?>\n<a/>\n<!-- end -->\n<?p?>\n",
       "<|a0 >a"},
      {"<!--c--><?p?><a>т<![CDATA[е]]>кст</a>", "<|a0 #текст >a"},
      {"<a><!-- a -- b --></a>", parse},
      {"<a><!-- c ---></a>", parse},
      {"<a><!-- open</a>", parse},
      {"<a><![CDATA[open</a>", parse},
      {"<a><?p open</a>", parse},
      {"<![CDATA[x]]><a/>", parse},
      {"<a/><![CDATA[x]]>", parse},
      {"<!-- c -->x<a/>", parse},
      {"<a><? p?></a>", parse + ": недопустимое имя \"\""},
      {"<a><?1x?></a>", parse + ": недопустимое имя \"1x\""},
      {"<a>x<!--c-->y", parse},
      {"<a>&am<!-- -->p;</a>", "!Ошибочный закодированный символ &am"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Input);
    const QByteArray bytes = QByteArray(c.Input);
    LogReader text;
    QString fromText;
    try {
      const bool complete = text.LoadFromString(QString::fromUtf8(bytes));
      fromText = (complete ? QString() : QStringLiteral("[stopped] ")) + text.Events.join(' ');
    } catch (const Exception& e) {
      fromText = "!" + e.Message();
    }
    if (c.Result.startsWith('!')) {
      EXPECT_TRUE(fromText.startsWith(c.Result)) << fromText.toStdString();
      // the events before the error differ by nothing but where the error stops them
      EXPECT_EQ(LogWhole(bytes).section(" !", -1), fromText.mid(1));
    } else {
      EXPECT_EQ(fromText, c.Result);
      EXPECT_EQ(LogWhole(bytes), c.Result);
    }
    for (const qint64 step : {1, 2, 3, 5, 8, 64}) {
      SCOPED_TRACE(step);
      PipeDevice pipe(bytes, step);
      const QString piped = Log(&pipe);
      EXPECT_EQ(c.Result.startsWith('!') ? piped.section(" !", -1) : piped,
                c.Result.startsWith('!') ? fromText.mid(1) : c.Result);
    }
  }
  // the tree keeps the text whole, also after child elements
  const QByteArray document = "<?xml version=\"1.0\"?><!-- c --><RudodedFile><?p?><FileInfo><FileType>TF<![CDATA[_]]>X"
                              "<!-- c --></FileType></FileInfo><Params><x/>a<!-- c -->b</Params></RudodedFile><!-- end -->";
  for (const qint64 step : {qint64(0), qint64(1), qint64(7)}) {
    SCOPED_TRACE(step);
    TkvXMLDocument doc;
    if (step == 0) {
      ASSERT_TRUE(doc.LoadFromString(QString::fromUtf8(document)));
    } else {
      PipeDevice pipe(document, step);
      ASSERT_TRUE(doc.LoadFromStream(&pipe));
    }
    EXPECT_EQ(doc.Root()->FindChild("FileInfo", true)->GetChildText("FileType"), "TF_X");
    TkvXMLNode* params = doc.Root()->FindChild("Params", true);
    ASSERT_EQ(params->GetChildCount(), 2);
    EXPECT_EQ(params->GetChild(1)->Text(), "ab");
  }
}

}  // namespace xml_stream_test
