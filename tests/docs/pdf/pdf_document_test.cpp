/*
 * Builds small PDF documents, saves them and compares the result with literal bytes, with the
 * offsets in its cross-reference table and, in many tests, with qpdf's verdict. Save() turns a
 * document into bytes, ExpectQpdfCheckPasses() puts such bytes into a temporary file for qpdf, and
 * AddDrawnPage() supplies a page whose content is known, kContent. The expected object numbers
 * rest on creation order: the catalog takes 1, the page tree 2, and a page from AddPage takes two
 * in a row, one for itself and one for its content. Changing the order in which a test creates
 * things therefore changes the numbers it must expect.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

#include "docs/pdf/kv_pdfcanvas.h"
#include "docs/pdf/kv_pdfdocument.h"
#include "docs/pdf/kv_pdffontlist.h"
#include "docs/pdf/kv_pdfwriter.h"
#include "platform/sysutils.h"
#include "pdf_test_tools.h"

namespace {

QByteArray Save(TkvPDFDocument& document) {
  QBuffer out;
  out.open(QIODevice::ReadWrite);
  document.SaveToStream(&out);
  return out.data();
}

// The file a set of lines makes, each ended with CR LF.
struct TExpectedFile {
  QByteArray Bytes;
  void Line(const QByteArray& line) { Bytes += line + "\r\n"; }
  // The position where the next line will start, so it has to be read just before the "n 0 obj"
  // line whose place it records.
  qint64 Offset() const { return Bytes.size(); }
};

// The ASSERT lines return from this helper alone: the calling test records the failure and runs
// on.
void ExpectQpdfCheckPasses(const QByteArray& bytes) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString name = dir.filePath(QStringLiteral("check.pdf"));
  QFile file(name);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  // Closed before the check so that the bytes have left QFile's buffer and are there for another
  // reader of the file.
  file.close();
  pdf_test_tools::ExpectQpdfCheck(name);
}

// 41 bytes, counting the CR LF after each operator. The recorded-page test expects the same bytes
// from drawing calls, so a change here must match what those calls write.
const QByteArray kContent = "0 0 0 RG\r\n0.5669 w\r\n10 20 m\r\n30 40 l\r\nS\r\n";

TPDFPage* AddDrawnPage(TkvPDFDocument& document) {
  TPDFPage* page = document.AddPage();
  page->Canvas()->SetDirectMode();
  // Splitting at LF leaves a CR on each piece and an empty piece at the end. The empty one is
  // skipped and the CR is cut off, because WriteCommand ends the line itself: "S\r" goes in as
  // "S".
  for (const QByteArray& line : kContent.split('\n'))
    if (!line.isEmpty()) page->Canvas()->WriteCommand(line.chopped(1));
  return page;
}

// Takes at most Room bytes in all, then refuses.
class TShortOutput : public QBuffer {
public:
  qint64 Room = 0;

protected:
  qint64 writeData(const char* data, qint64 size) override {
    // A block that does not fit is refused whole and Room stays as it was: with Room 10, a write
    // of 12 fails, yet a later write of 8 would still go through.
    if (size > Room) return -1;
    Room -= size;
    return QBuffer::writeData(data, size);
  }
};

}  // namespace

TEST(PdfPaperTest, FormatsInPoints) {
  struct Case {
    int index;
    const char* name;
    const char* box;
  };
  // Millimetres times 72 / 25.4: A4 is 210 mm wide, so 595.2756 points. The last digit for A0
  // shows single precision: 1189 mm is 3370.39370 points, but the nearest 32-bit float is
  // 3370.39380.
  const Case cases[] = {
      {4, "A4", "[0 0 595.2756 841.8897]"},
      {3, "A3", "[0 0 841.8897 1190.5511]"},
      {0, "A0", "[0 0 2383.937 3370.3938]"},
  };
  TkvPDFDocument document;
  TPDFPage* page = document.AddPage();
  // One page goes through all the formats, so each /MediaBox has to replace the one before it.
  for (const Case& c : cases) {
    EXPECT_STREQ(PDFPaperFormats[c.index].Name, c.name);
    page->SetPaperFormat(PDFPaperFormats[c.index]);
    EXPECT_EQ(page->Dictionary().GetText("/MediaBox"), QByteArray(c.box)) << c.name;
  }
  // A size with a zero side takes /MediaBox out of the dictionary, while the page still remembers
  // the width it was given.
  page->SetSize(100, 0);
  EXPECT_EQ(page->Dictionary().Find("/MediaBox"), nullptr);
  page->SetSize(100, 0);
  EXPECT_EQ(page->Width(), 100);
  page->SetSize(10, 20);
  const QByteArray before = page->Dictionary().ToString();
  // Setting the size the page already has must leave the dictionary text unchanged, with no second
  // or moved entry.
  page->SetSize(10, 20);
  EXPECT_EQ(page->Dictionary().ToString(), before);
}

TEST(PdfDocumentTest, OnePageDocumentByteForByte) {
  TkvPDFDocument document;
  AddDrawnPage(document);
  const QByteArray written = Save(document);

  TExpectedFile e;
  e.Line("%PDF-1.5");
  e.Line("\x25\xE2\xE3\xCF\xD3");
  const qint64 o1 = e.Offset();
  e.Line("1 0 obj");
  e.Line("<</Type /Catalog /PageLayout /SinglePage /Pages 2 0 R>>");
  e.Line("endobj");
  const qint64 o2 = e.Offset();
  e.Line("2 0 obj");
  e.Line("<</Type /Pages /Count 1 /Kids [3 0 R]>>");
  e.Line("endobj");
  const qint64 o3 = e.Offset();
  e.Line("3 0 obj");
  // The whole file is compared, so the order of the keys counts as much as their values.
  e.Line("<</Type /Page /MediaBox [0 0 595.2756 841.8897] /Resources <</ProcSet [/PDF/Text/ImageC]>> "
         "/Parent 2 0 R /Contents 4 0 R>>");
  e.Line("endobj");
  const qint64 o4 = e.Offset();
  e.Line("4 0 obj");
  e.Line("<</Length " + QByteArray::number(kContent.size()) + ">>");
  e.Line("stream");
  // Added raw, since kContent brings its own last CR LF. Those two bytes are part of the 41 in
  // /Length, and "endstream" follows with no further line end.
  e.Bytes += kContent;
  e.Line("endstream");
  e.Line("endobj");
  const qint64 xref = e.Offset();
  e.Line("xref");
  // Five entries: the free entry 0 and objects 1 to 4. /Size in the trailer gives the same count.
  e.Line("0 5");
  e.Line("0000000000 65535 f");
  // Offsets are padded to ten digits, 17 becoming 0000000017; with " 00000 n" and CR LF that makes
  // the 20 bytes an entry must have.
  for (qint64 offset : {o1, o2, o3, o4}) e.Line(QByteArray::number(offset).rightJustified(10, '0') + " 00000 n");
  e.Line("trailer");
  e.Line("<<");
  e.Line("  /Size 5");
  e.Line("  /Root 1 0 R");
  e.Line(">>");
  e.Line("startxref");
  e.Line(QByteArray::number(xref));
  e.Line("%%EOF");
  EXPECT_EQ(written, e.Bytes);
  EXPECT_EQ(written.mid(static_cast<int>(xref), 6), "xref\r\n");
  ExpectQpdfCheckPasses(written);
}

TEST(PdfDocumentTest, EmptyDocumentHasNoKidsAndOnlyCatalogAndTree) {
  TkvPDFDocument document;
  EXPECT_EQ(document.Catalog()->Number(), 1);
  EXPECT_EQ(document.PageTree()->Number(), 2);
  const QByteArray written = Save(document);
  EXPECT_TRUE(written.contains("2 0 obj\r\n<</Type /Pages /Count 0 /Kids []>>\r\nendobj\r\n"));
  // The catalog starts right after the header, whose two lines take 10 and 7 bytes, hence 17.
  EXPECT_TRUE(written.contains("xref\r\n0 3\r\n0000000000 65535 f\r\n0000000017 00000 n\r\n"));
  EXPECT_TRUE(written.contains("  /Size 3\r\n"));
  EXPECT_FALSE(written.contains("/PageMode"));
  ExpectQpdfCheckPasses(written);
}

TEST(PdfDocumentTest, XrefLinesAreTwentyBytesAndPointAtTheirObjects) {
  TkvPDFDocument document;
  AddDrawnPage(document);
  AddDrawnPage(document);
  (new TPDFObject(document.Objects()))->SetType("/OCG");
  const QByteArray written = Save(document);
  // The match starts at the CR LF before the word, so 2 is added to step over it; "startxref"
  // cannot match, having "start" in front. With no match the result is -1 + 2 = 1, which the next
  // line rejects.
  const int xref = written.lastIndexOf("\r\nxref\r\n") + 2;
  ASSERT_GT(xref, 2);
  const QList<QByteArray> head = written.mid(xref).split('\n');
  // Objects 1 and 2, two for each of the two pages and the /OCG object make 7; entry 0 makes 8.
  EXPECT_EQ(head[1], "0 8\r");
  for (int number = 0; number < 8; ++number) {
    // Item 0 is "xref" and item 1 the count, so entry n is item n + 2. The LF that split() removed
    // is put back, or the length would come out as 19.
    const QByteArray line = head[2 + number] + '\n';
    ASSERT_EQ(line.size(), 20) << number;
    if (number == 0) continue;
    const int offset = line.left(10).toInt();
    EXPECT_TRUE(written.mid(offset).startsWith(QByteArray::number(number) + " 0 obj\r\n")) << number;
  }
  EXPECT_TRUE(written.contains("7 0 obj\r\n<</Type /OCG>>\r\nendobj\r\n"));
  EXPECT_TRUE(written.contains("/Kids [3 0 R 5 0 R]"));
  ExpectQpdfCheckPasses(written);
}

// Deliberate mend: a number left free (an object made and freed) keeps the table
// indexed by number instead of shifting every later entry.
TEST(PdfDocumentTest, FreedObjectLeavesAFreeEntry_Mend) {
  TkvPDFDocument document;
  delete new TPDFObject(document.Objects());  // number 3 made and freed
  AddDrawnPage(document);                      // 4 and 5
  const QByteArray written = Save(document);
  // The count is the highest number plus one, 5 + 1, although just four objects are left: 1, 2, 4
  // and 5.
  EXPECT_TRUE(written.contains("0 6\r\n0000000000 65535 f\r\n"));
  EXPECT_TRUE(written.contains("0000000000 00000 f\r\n"));
  EXPECT_TRUE(written.contains("/Size 6"));
  ExpectQpdfCheckPasses(written);
}

// Deliberate mend: the offsets count from the header, not from the stream's start.
TEST(PdfDocumentTest, SaveToStreamAtAnOffsetCountsFromTheHeader_Mend) {
  TkvPDFDocument document;
  AddDrawnPage(document);
  const QByteArray alone = Save(document);
  QBuffer out;
  out.open(QIODevice::ReadWrite);
  out.write("some leading bytes\r\n");
  document.SaveToStream(&out);
  // The leading text is 20 bytes long. What follows it must equal the plain save, so no offset in
  // the table may have grown by 20.
  EXPECT_EQ(out.data().mid(20), alone);
  EXPECT_TRUE(alone.contains("\r\n0000000000 65535 f\r\n"));
}

// Deliberate mend: saving twice writes the same file.
TEST(PdfDocumentTest, SecondSaveWritesTheSameBytes_Mend) {
  TkvPDFDocument document;
  TPDFPage* page = AddDrawnPage(document);
  page->Canvas()->AddLayer(QStringLiteral("Images"), true);
  const QByteArray first = Save(document);
  EXPECT_EQ(Save(document), first);
  // drawing more after a save goes after what was drawn
  page->Canvas()->WriteCommand("Q");
  const QByteArray third = Save(document);
  // the layer opened on the canvas is closed ("EMC") when the first save writes it
  EXPECT_TRUE(third.contains(kContent + "/OC /oc1 BDC\r\nEMC\r\nQ\r\nendstream"));
}

// A recorded page is measured at the save and written straight into the file: every save
// measures each page again, so a page drawn on after a save, its neighbour and a page
// freed in between all come out with their own length.
TEST(PdfDocumentTest, RecordedPagesAreMeasuredAtEverySave) {
  const TPDFPoint line[2] = {{10, 20}, {30, 40}};
  // Ties the content to its length: a match needs both the right bytes and a /Length counted from
  // them.
  const auto stream = [](const QByteArray& content) {
    return "<</Length " + QByteArray::number(content.size()) + ">>\r\nstream\r\n" + content + "endstream";
  };
  TkvPDFDocument document;
  TPDFPage* first = document.AddPage();
  TPDFPage* second = document.AddPage();
  // No SetDirectMode here, unlike AddDrawnPage: these pages record their drawing.
  first->Canvas()->SetLineWidth(0.5669f);
  first->Canvas()->StrokePoints(line, 2, false, false);
  // The low byte of a colour is red, so 0xFF comes out as "1 0 0 RG".
  second->Canvas()->SetColor(0xFF);
  second->Canvas()->StrokePoints(line, 2, true, false);
  const QByteArray secondContent = "1 0 0 RG\r\n0 w\r\n10 20 m\r\n30 40 l\r\nS\r\n";
  const QByteArray saved = Save(document);
  EXPECT_TRUE(saved.contains(stream(kContent))) << saved.constData();
  EXPECT_TRUE(saved.contains(stream(secondContent))) << saved.constData();
  ExpectQpdfCheckPasses(saved);
  EXPECT_EQ(Save(document), saved);

  first->Canvas()->StrokePoints(line, 2, false, false);
  const QByteArray longer = Save(document);
  // The second stroke writes its colour and width lines again, so the content is exactly kContent
  // twice, 82 bytes.
  EXPECT_TRUE(longer.contains(stream(kContent + kContent))) << longer.constData();
  EXPECT_TRUE(longer.contains(stream(secondContent))) << longer.constData();
  ExpectQpdfCheckPasses(longer);

  delete second;
  const QByteArray alone = Save(document);
  EXPECT_TRUE(alone.contains(stream(kContent + kContent))) << alone.constData();
  // Searches for the bare content without its length, so that leftovers of the freed page would be
  // found under any /Length.
  EXPECT_FALSE(alone.contains(secondContent)) << alone.constData();
  ExpectQpdfCheckPasses(alone);
}

TEST(PdfDocumentTest, LayersBecomeOptionalContentGroups) {
  TkvPDFDocument document;
  TPDFPage* page = AddDrawnPage(document);
  page->Canvas()->AddLayer(QStringLiteral("Images"), true);
  // A layer without a name is called after its place in the list, here "Layer 2".
  page->Canvas()->AddLayer(QString(), true);
  const QByteArray written = Save(document);
  EXPECT_TRUE(written.contains("1 0 obj\r\n<</Type /Catalog /PageLayout /SinglePage /Pages 2 0 R /PageMode /UseOC "
                               "/OCProperties <</OCGs [5 0 R 6 0 R] /D <</Order [5 0 R 6 0 R] /OFF []>>>>>>\r\n"));
  EXPECT_TRUE(written.contains("5 0 obj\r\n<</Type /OCG /Name (Images)>>\r\nendobj"));
  EXPECT_TRUE(written.contains("6 0 obj\r\n<</Type /OCG /Name (Layer 2)>>\r\nendobj"));
  EXPECT_TRUE(written.contains("/Resources <</ProcSet [/PDF/Text/ImageC] /Properties <</oc1 5 0 R /oc2 6 0 R>>>>"));
  ExpectQpdfCheckPasses(written);
}

// Deliberate mend: layer names are text strings, escaped, in UTF-16BE when not ASCII.
TEST(PdfDocumentTest, LayerNamesAreEscapedTextStrings_Mend) {
  TkvPDFDocument document;
  TPDFPage* page = AddDrawnPage(document);
  page->Canvas()->AddLayer(QStringLiteral("Plan (a)"), true);
  page->Canvas()->AddLayer(QStringLiteral("Этаж"), true);
  const QByteArray written = Save(document);
  EXPECT_TRUE(written.contains("/Name (Plan \\(a\\))>>"));
  // The byte order mark FE FF comes first, then two bytes a letter: the first letter, U+042D, is
  // 04 2D.
  EXPECT_TRUE(written.contains(QByteArray("/Name (\xFE\xFF\x04\x2D\x04\x42\x04\x30\x04\x36)>>")));
  ExpectQpdfCheckPasses(written);
}

TEST(PdfDocumentTest, ResourceObjectsAndPageWithoutDocument) {
  TkvPDFDocument document;
  TPDFPage* page = document.AddPage();
  TPDFObject* font = new TPDFObject(document.Objects());
  font->SetName("/F1");
  page->AddResourceObject("/Font", font);
  // A null object adds nothing: the dictionary checked next holds /F1 alone, under the name set on
  // the font object.
  page->AddResourceObject("/Font", nullptr);
  EXPECT_EQ(page->Dictionary().GetText("/Resources"), "<</ProcSet [/PDF/Text/ImageC] /Font <</F1 5 0 R>>>>");
  EXPECT_EQ(document.PageCount(), 1);
  EXPECT_EQ(document.Pages(0), page);
  EXPECT_EQ(page->Canvas()->GetFontList(), document.Fonts());
  EXPECT_EQ(page->Canvas()->GetObjects(), document.Objects());

  // Declared after the document, so it is destroyed before it.
  TPDFPage loose(nullptr);
  EXPECT_EQ(loose.Number(), 0);
  try {
    loose.WriteContent();
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Страница не связана с PDF документом"));
  }
  // a page moved into a document is numbered and listed there
  loose.SetDocument(&document);
  // Pages from AddPage hold 3 and 4 and the font 5, so the page that joins now gets 6.
  EXPECT_EQ(loose.Number(), 6);
  EXPECT_EQ(document.PageCount(), 2);
  loose.SetDocument(nullptr);
  EXPECT_EQ(document.PageCount(), 1);
  EXPECT_EQ(loose.Canvas()->GetObjects(), nullptr);
}

TEST(PdfDocumentTest, ResetStartsOverAndFreedPagesLeaveTheList) {
  TkvPDFDocument document;
  TPDFPage* page = document.AddPage();
  document.AddPage();
  delete page;
  EXPECT_EQ(document.PageCount(), 1);
  document.Reset();
  EXPECT_EQ(document.PageCount(), 0);
  // The catalog and the page tree are there again after the reset, and numbering restarts with
  // them: the next page is 3, as in a new document.
  EXPECT_EQ(document.Objects()->Count(), 2);
  EXPECT_EQ(document.AddPage()->Number(), 3);
}

TEST(PdfDocumentFileTest, SaveToFileReplacesTheFileAndPassesQpdf) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString name = dir.filePath(QStringLiteral("plan.pdf"));
  {
    QFile old(name);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Longer than the new file, so that writing over it without cutting it would leave a tail of
    // x's for the comparison to catch.
    old.write("an older and longer file than the new one will be, and more: " + QByteArray(4000, 'x'));
  }
  TkvPDFDocument document;
  AddDrawnPage(document);
  document.SaveToFile(name);
  QFile file(name);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), Save(document));
  pdf_test_tools::ExpectQpdfCheck(name);
  // The finished file has to be alone in the directory, with no working file left beside it.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("plan.pdf")});
}

TEST(PdfDocumentFileTest, FileThatCannotBeCreatedRaises) {
  QTemporaryDir dir;
  TkvPDFDocument document;
  // The directory "missing" is not created, so the file cannot be opened for writing.
  const QString name = dir.filePath(QStringLiteral("missing/plan.pdf"));
  try {
    document.SaveToFile(name);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains(name)) << e.Message().toStdString();
  }
  EXPECT_FALSE(QFile::exists(name));
}

// Deliberate mend: a failed save (here a full disk: the file size limit) raises the
// write error and leaves the existing file as it was, with no temporary file beside it.
TEST(PdfDocumentFileTest, FailedSaveKeepsTheOldFile_Mend) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString name = dir.filePath(QStringLiteral("plan.pdf"));
  const QByteArray old = "the old file";
  {
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(old);
  }
  TkvPDFDocument document;
  AddDrawnPage(document);
  Save(document);  // content made before the limit

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the write
  // fail with an error that the save can report.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Lowers the soft limit alone; the hard limit stays, which is what allows the process to raise
  // it again. The cross-reference entries take 100 bytes by themselves, so the whole file cannot
  // fit in 200.
  small.rlim_cur = 200;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  QString message;
  try {
    document.SaveToFile(name);
  } catch (const Exception& e) {
    message = e.Message();
  }
  // The limit holds for the whole process, so it is put back before anything is checked. If the
  // save raised nothing, message is still empty and the comparison below fails.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(message, QStringLiteral("Ошибка записи данных PDF документа."));
  QFile file(name);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), old);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("plan.pdf")});
}

// A drawing page's lines reach the disk once before the output: the content object
// writes from the canvas's own file, and a page left for the next one gives its buffer
// back. A save that stops halfway through reading that file displaces nothing drawn later.
TEST(PdfDocumentTest, DirectPagesShareTheirFileAndGiveTheirBufferBack) {
  TkvPDFDocument document;
  TPDFPage* first = AddDrawnPage(document);
  // two copy blocks and more, so a failed save stops reading inside the file
  const QByteArray wide(600000, '%');
  for (int i = 0; i < 4; ++i) first->Canvas()->WriteCommand(wide);
  EXPECT_TRUE(first->Canvas()->DirectStream()->HasBuffer());
  TPDFPage* second = AddDrawnPage(document);
  EXPECT_FALSE(first->Canvas()->DirectStream()->HasBuffer());

  TShortOutput output;
  output.open(QIODevice::WriteOnly);
  // Less than the first page's content, which is 41 + 4 * 600002 = 2400049 bytes, so the save has
  // to fail while that content is being written.
  output.Room = 1500000;
  EXPECT_THROW(document.SaveToStream(&output), Exception);
  for (TPDFPage* page : {first, second})
    EXPECT_EQ(page->ContentObject()->Data(), page->Canvas()->DirectStream()->Destination());
  // The failed save left off partway through the file this canvas writes to. The new line must
  // still land at the end, after the four wide ones, and not where the reading stopped.
  first->Canvas()->WriteCommand("Q");
  const QByteArray saved = Save(document);
  const QByteArray firstContent = kContent + (wide + "\r\n").repeated(4) + "Q\r\n";
  EXPECT_TRUE(saved.contains("<</Length " + QByteArray::number(firstContent.size()) + ">>\r\nstream\r\n" +
                             firstContent + "endstream"));
  EXPECT_TRUE(saved.contains("stream\r\n" + kContent + "endstream"));
  ExpectQpdfCheckPasses(saved);
}
