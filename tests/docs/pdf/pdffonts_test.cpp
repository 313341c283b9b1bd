/*
 * Drives the PDF font classes end to end: fonts are looked up in a document's font list, text is
 * written on pages, the document is saved, and the result is checked. Saved files are read back
 * with command-line tools (pdffonts, pdftotext, pdftoppm and a qpdf check), while dictionaries,
 * ToUnicode programs and width arrays are read from the font objects in memory. The order matters
 * throughout: the font list needs its font manager before the first lookup, and text has to be
 * encoded before the save that builds the subset, its tag and the character map. Font files are
 * also parsed by hand, so that descriptor values have a second source to be compared with. Results
 * depend on the installed fonts, and two tests skip themselves when no suitable face or glyph
 * exists.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fontconfig/fontconfig.h>

#include <map>
#include <set>

#include "docs/pdf/kv_pdfcanvas.h"
#include "docs/pdf/kv_pdfdocument.h"
#include "docs/pdf/kv_pdffont.h"
#include "docs/pdf/kv_pdffontface.h"
#include "docs/pdf/kv_pdffontlist.h"
#include "docs/pdf/kv_pdfprimitives.h"
#include "graphics/engine/kv_fontdata.h"
#include "platform/sysutils.h"
#include "support/kv_test_env.h"
#include "pdf_test_tools.h"

// The fonts are those of the tests' own fontconfig file (tests/support/kv_fonts.conf):
// Liberation Sans and DejaVu Sans, and Droid Sans Fallback for Chinese characters.
namespace kv_pdffonts_test {

// Both lines are searched for verbatim in extracted text. The second one adds Cyrillic letters and
// the № sign, which lie outside Latin-1 and so need a correct ToUnicode map to come back.
const QString kLatin = QStringLiteral("Fire compartment 12");
const QString kCyrillic = QStringLiteral("Пожарный отсек №3");

// Rewinds first, because a stream that was just written stands at its end and would read as empty.
// A null device gives an empty array, so the caller's comparison fails instead of the test
// crashing.
QByteArray ReadAll(QIODevice* data) {
  if (!data) return QByteArray();
  data->seek(0);
  return data->readAll();
}

// A program of poppler-utils on a saved file; its standard output.
QByteArray RunTool(const QString& name, const QStringList& arguments) {
  // A failing tool is recorded as a non-fatal failure with its error output. The output is still
  // returned, so the caller goes on and its own checks report as well.
  const pdf_test_tools::TToolRun run = pdf_test_tools::RunTool(name, arguments);
  EXPECT_EQ(run.ExitCode, 0) << name.toStdString() << ": " << run.Errors.constData();
  return run.Output;
}

// One line of the pdffonts table, with the columns as printed; the yes/no columns stay text.
struct TPdfFontsRow {
  QByteArray Name, Type, Encoding, Emb, Sub, Uni;
};

// Turns the table into rows by splitting on blanks, after the two heading lines. A "CID TrueType"
// line has nine words: name, two for the type, encoding, three yes/no columns, then object number
// and generation. Shorter lines are skipped, including the empty one at the end and a plain
// one-word "TrueType" font with its eight words, so callers check the number of rows too.
std::vector<TPdfFontsRow> ListFonts(const QString& file) {
  std::vector<TPdfFontsRow> rows;
  const QList<QByteArray> lines = RunTool(QStringLiteral("pdffonts"), {file}).split('\n');
  for (qsizetype i = 2; i < lines.size(); ++i) {
    const QList<QByteArray> f = lines[i].simplified().split(' ');
    if (f.size() < 9) continue;
    // "CID TrueType" is two words
    rows.push_back({f[0], f[1] + ' ' + f[2], f[3], f[4], f[5], f[6]});
  }
  return rows;
}

// Gives each test its own temporary directory, font manager and document, so that font numbering
// starts at /F1 and written files cannot clash between tests.
class PdfFonts : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    Document = std::make_unique<TkvPDFDocument>();
    // Must come before any call of Font(), which looks fonts up through this list.
    Document->Fonts()->SetFontManager(&Manager);
  }
  // The font list was given the address of Manager, so the document goes first. The member order
  // below gives the same sequence on destruction.
  void TearDown() override { Document.reset(); }

  // Finds the font by family and style through the document's list. Equal descriptions give the
  // same object back, and tests use the pointer only while the document lives, without deleting
  // it.
  TPDFFont* Font(const QString& family, TkvFontStyles style = 0) {
    TkvLogFont logFont;
    logFont.FaceName = family;
    logFont.Style = style;
    return Document->Fonts()->FindOrCreate(&logFont);
  }

  // One page; each text a line of its own in its font.
  void AddPage(const std::vector<std::pair<TPDFFont*, QString>>& lines) {
    // Baselines start at 780 points and go down 20 a line: 780, 760, 740, 720. The tests that look
    // for ink compute their pixel rows from these numbers, so a change here has to be made there
    // too. An empty list gives a page without text.
    TPDFPage* page = Document->AddPage();
    TPDFCanvas* canvas = page->Canvas();
    canvas->SetDirectMode();
    int y = 780;
    for (const auto& [font, text] : lines) {
      page->AddResourceObject("/Font", font);
      canvas->WriteCommand("BT");
      canvas->WriteCommand(font->Name() + " 12 Tf");
      canvas->WriteCommand("40 " + QByteArray::number(y) + " Td");
      // The size repeats the 12 of the Tf command above, so that a switch to a fallback font and
      // back within the text keeps the size. The call also records the characters the font has to
      // embed, which is why it precedes the save.
      if (!text.isEmpty()) canvas->WriteCommand(font->ShowText(text, 12, canvas));
      canvas->WriteCommand("ET");
      y -= 20;
    }
  }

  // The page rendered at 72 dpi in grey, cut to the rectangle (from the top left), by a
  // reader without any font of its own (an empty fontconfig configuration): only the
  // embedded faces draw.
  QImage RenderAlone(const QString& file, int x, int y, int width, int height) {
    // At 72 dpi one pixel is one point, so the rectangle is given in points, but with y counted
    // down from the top, while PDF counts up from the bottom.
    QFile empty(Dir.filePath(QStringLiteral("empty-fonts.conf")));
    if (!empty.open(QIODevice::WriteOnly)) return QImage();
    empty.write("<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
    empty.close();
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    EXPECT_FALSE(program.isEmpty()) << "pdftoppm not found";
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FONTCONFIG_FILE"), empty.fileName());
    // With only the file variable set, this one could still lead fontconfig to another
    // configuration directory, and with it to installed fonts.
    env.remove(QStringLiteral("FONTCONFIG_PATH"));
    process.setProcessEnvironment(env);
    process.start(program, {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-gray"), QStringLiteral("-x"),
                            QString::number(x), QStringLiteral("-y"), QString::number(y), QStringLiteral("-W"),
                            QString::number(width), QStringLiteral("-H"), QString::number(height),
                            QStringLiteral("-png"), file, Dir.filePath(QStringLiteral("page"))});
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    // The tool adds the page number to the given prefix, which makes "page-1.png" for these short
    // documents. If nothing was drawn the image is null, and callers assert on that before reading
    // pixels.
    return QImage(Dir.filePath(QStringLiteral("page-1.png"))).convertToFormat(QImage::Format_Grayscale8);
  }

  // Besides writing the file, the save brings the font's subset, names and character map up to
  // date. Tests that look at those objects therefore call it first.
  QString Save(const QString& name = QStringLiteral("fonts.pdf")) {
    const QString file = Dir.filePath(name);
    Document->SaveToFile(file);
    return file;
  }

  // UTF-8 is asked for explicitly, since the expected strings hold Cyrillic, Chinese and private
  // use characters; "-" sends the text to standard output.
  QString PdfToText(const QString& file) {
    return QString::fromUtf8(RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                                                                     file, QStringLiteral("-")}));
  }

  void ExpectQpdfCheck(const QString& file) { pdf_test_tools::ExpectQpdfCheck(file); }

  // A face program written to a file of the test's own.
  std::unique_ptr<TPDFFontFace> OpenWritten(const QString& name, const QByteArray& program) {
    // The file is closed before the face is opened, so that buffered bytes have reached it. A
    // failed or short write gives null, which callers assert on. Index 0 is the only face, as the
    // programs written here are single fonts.
    QFile out(Dir.filePath(name));
    if (!out.open(QIODevice::WriteOnly) || out.write(program) != program.size()) return nullptr;
    out.close();
    return TPDFFontFace::Open(out.fileName().toUtf8(), 0);
  }

  QTemporaryDir Dir;
  TkvFontManager Manager;
  std::unique_ptr<TkvPDFDocument> Document;
};

// "n beginbfchar" blocks of a ToUnicode program: glyph id to characters (UTF-16 hex).
struct TCMapBlocks {
  // Sizes holds the counts the block headers announce, Entries the pairs really found. They are
  // kept apart so that a test can compare the two.
  std::vector<int> Sizes;
  std::vector<std::pair<QByteArray, QByteArray>> Entries;
};

// Reads the program line by line and trims each, which also removes the carriage return. For
// example "2 beginbfchar" adds 2 to Sizes, and "<0024> <0041>" inside the block adds the pair
// 0024, 0041. Lines of another shape inside a block are ignored and show up as a difference
// between the announced and the found count.
TCMapBlocks ParseCMap(const QByteArray& program) {
  TCMapBlocks blocks;
  static const QRegularExpression kEntry(QStringLiteral("^<([0-9A-F]{4})> <([0-9A-F]+)>$"));
  bool inBlock = false;
  for (const QByteArray& line : program.split('\n')) {
    const QByteArray text = line.trimmed();
    if (text.endsWith(" beginbfchar")) {
      blocks.Sizes.push_back(text.split(' ')[0].toInt());
      inBlock = true;
    } else if (text == "endbfchar") {
      inBlock = false;
    }
    // A code space range such as "<0000> <FFFF>" has the same shape as an entry, so a match counts
    // only between the begin and end lines.
    const auto match = kEntry.match(QString::fromLatin1(text));
    if (inBlock && match.hasMatch())
      blocks.Entries.emplace_back(match.captured(1).toLatin1(), match.captured(2).toLatin1());
  }
  return blocks;
}

// The tables of a TrueType file (or one face of a collection), read by hand: the check of
// what FreeType gave the writer.
class TSfntTables {
public:
  // Builds the table directory. A collection starts with a 12-byte header followed by one 4-byte
  // offset per face, so face 2 has its offset at byte 20. A face has a 12-byte header with the
  // table count at byte 4, then 16-byte records holding the tag at 0 and the table's offset at 8.
  TSfntTables(const QByteArray& data, int index) : FData(data) {
    qsizetype start = 0;
    if (data.startsWith("ttcf")) start = U32(12 + 4 * index);
    for (int i = 0, tables = U16(start + 4); i < tables; ++i) {
      const qsizetype record = start + 12 + 16 * i;
      // Table offsets count from the start of the file, also within a collection, so start is not
      // added.
      FOffsets[data.mid(record, 4)] = U32(record + 8);
    }
  }
  // Font files are big-endian: bytes 04 B0 give 1200. The casts to uint8_t keep a byte above 7F
  // from being sign-extended into the high bits. A position outside the data, including -1, reads
  // as 0.
  uint16_t U16(qsizetype at) const {
    return at < 0 || at + 2 > FData.size() ? 0 : uint16_t((uint8_t(FData[at]) << 8) | uint8_t(FData[at + 1]));
  }
  int16_t S16(qsizetype at) const { return int16_t(U16(at)); }
  uint32_t U32(qsizetype at) const { return (uint32_t(U16(at)) << 16) | U16(at + 2); }
  // Where a field of a table is; -1 without the table.
  qsizetype At(const QByteArray& tag, qsizetype field) const {
    const auto it = FOffsets.find(tag);
    return it == FOffsets.end() ? -1 : it->second + field;
  }
  // A Windows symbol character map and no Unicode one.
  bool SymbolOnly() const {
    // The map count is at byte 2 of cmap, and 8-byte records of platform, encoding and offset
    // follow from byte 4. One Unicode map (platform 0, or platform 3 with encoding 1 or 10)
    // settles the answer at once, whatever symbol map stands beside it. Maps of other platforms
    // decide nothing.
    const qsizetype cmap = At("cmap", 0);
    bool symbol = false;
    for (int i = 0, maps = U16(cmap + 2); i < maps; ++i) {
      const uint16_t platform = U16(cmap + 4 + 8 * i), encoding = U16(cmap + 6 + 8 * i);
      if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10))) return false;
      symbol = symbol || (platform == 3 && encoding == 0);
    }
    return symbol;
  }

private:
  QByteArray FData;
  std::map<QByteArray, qsizetype> FOffsets;
};

// --- the file as viewers read it

TEST_F(PdfFonts, LatinAndCyrillicInRegularAndBoldAreEmbeddedSubsetsThatGiveTheTextBack) {
  TPDFFont* regular = Font(QStringLiteral("Liberation Sans"));
  TPDFFont* bold = Font(QStringLiteral("Liberation Sans"), fsBold);
  AddPage({{regular, kLatin}, {regular, kCyrillic}, {bold, kLatin}, {bold, kCyrillic}});
  const QString file = Save();

  const std::vector<TPdfFontsRow> rows = ListFonts(file);
  ASSERT_EQ(rows.size(), 2u);
  static const QRegularExpression kSubsetName(QStringLiteral("^[A-Z]{6}\\+LiberationSans(-Bold)?$"));
  std::set<QByteArray> faces;
  for (const TPdfFontsRow& row : rows) {
    EXPECT_TRUE(kSubsetName.match(QString::fromLatin1(row.Name)).hasMatch()) << row.Name.constData();
    // Drops the six letters and the plus sign, so "ABCDEF+LiberationSans" becomes
    // "LiberationSans". The set then shows that one row is the regular face and the other the bold
    // one.
    faces.insert(row.Name.mid(7));
    EXPECT_EQ(row.Type, "CID TrueType");
    EXPECT_EQ(row.Encoding, "Identity-H");
    EXPECT_EQ(row.Emb + row.Sub + row.Uni, "yesyesyes") << row.Name.constData();
  }
  EXPECT_EQ(faces, (std::set<QByteArray>{"LiberationSans", "LiberationSans-Bold"}));
  // the same glyphs of two faces are two subsets: each has a tag of its own
  EXPECT_NE(rows[0].Name.left(6), rows[1].Name.left(6));

  const QString text = PdfToText(file);
  // Two hits are one from the regular line and one from the bold line, so losing the map of either
  // font is noticed.
  EXPECT_EQ(text.count(kLatin), 2) << text.toStdString();
  EXPECT_EQ(text.count(kCyrillic), 2) << text.toStdString();
  ExpectQpdfCheck(file);
}

// Without any font on the reader's side (an empty fontconfig configuration) the text is
// drawn from the embedded subsets alone, and looks as it did when the reference was made
// (KV_UPDATE_REFERENCES=1 rewrites tests/reference/pdf_embedded_text.png).
TEST_F(PdfFonts, TheTextIsDrawnFromTheEmbeddedSubsetsAlone) {
  TPDFFont* regular = Font(QStringLiteral("Liberation Sans"));
  TPDFFont* bold = Font(QStringLiteral("Liberation Sans"), fsBold);
  AddPage({{regular, kLatin}, {regular, kCyrillic}, {bold, kLatin}, {bold, kCyrillic}});
  const QString file = Save();

  // the top of the page, where the four lines are
  const QImage page = RenderAlone(file, 30, 0, 240, 140);
  ASSERT_FALSE(page.isNull());

  // every line shows ink: no text vanished
  for (int line = 0; line < 4; ++line) {
    // For the first line this is 842 - 780 - 12 = 50: the baseline lies 62 points below the top of
    // an 842-point page, and the text is 12 points high. Rows 50 to 63 are counted, then 70 to 83,
    // and the fourth line ends at row 123, inside the 140 rows rendered. The crop starts at row 0,
    // so image rows are page rows.
    const int top = 842 - 780 - 12 + line * 20;  // the baselines go down 20 points a line
    int ink = 0;
    for (int y = top; y < top + 14 && y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x) ink += qGray(page.pixel(x, y)) < 128;
    EXPECT_GT(ink, 100) << "line " << line << " is empty";
  }

  const QString reference = kvtest::SourceDir() + QStringLiteral("/tests/reference/pdf_embedded_text.png");
  // After rewriting, the comparison still runs against the file just saved, which also shows that
  // it can be read back.
  if (qEnvironmentVariable("KV_UPDATE_REFERENCES") == QLatin1String("1")) {
    ASSERT_TRUE(page.save(reference));
  }
  const QImage expected = QImage(reference).convertToFormat(QImage::Format_Grayscale8);
  ASSERT_FALSE(expected.isNull()) << "no reference " << reference.toStdString();
  // A fatal check, because the loop below reads both images at the same coordinates.
  ASSERT_EQ(page.size(), expected.size());
  // Small differences in edge smoothing are tolerated twice: a pixel counts only when it is off by
  // more than 48 grey levels, and one per cent of the pixels may do so, which is 336 of 240 x 140.
  int differing = 0;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) differing += std::abs(qGray(page.pixel(x, y)) - qGray(expected.pixel(x, y))) > 48;
  EXPECT_LE(differing, page.width() * page.height() / 100) << differing << " pixels differ from the reference";
}

TEST_F(PdfFonts, TheSubsetKeepsGlyphIdsAndIsSmallerThanTheFace) {
  TPDFFont* font = Font(QStringLiteral("Liberation Sans"));
  AddPage({{font, kCyrillic}});
  Save();
  ASSERT_TRUE(font->FontFileObject());
  const QByteArray program = ReadAll(font->FontFileObject()->Data());
  // The length of the font program before any stream filter, as PDF defines this key for TrueType
  // programs.
  EXPECT_EQ(font->FontFileObject()->Dictionary().GetText("/Length1"), QByteArray::number(program.size()));
  EXPECT_EQ(font->DescriptorObject()->Dictionary().GetText("/FontFile2"),
            font->FontFileObject()->GetReference().ToString());
  QFile face(QString::fromUtf8(font->Face()->File()));
  // The subset has to be under a quarter of the face file, which a copy of the whole face could
  // not pass.
  EXPECT_LT(program.size() * 4, face.size());

  std::unique_ptr<TPDFFontFace> subset = OpenWritten(QStringLiteral("subset.ttf"), program);
  ASSERT_TRUE(subset);
  EXPECT_TRUE(subset->HasTrueTypeOutlines());
  // The three characters occur in the text drawn above, so their glyphs must be in the subset.
  // Glyph numbers have to stay the same because the page's codes are used directly as glyph
  // numbers (/CIDToGIDMap is /Identity); renumbering would draw other letters.
  for (char16_t ch : {u'П', u'№', u'3'}) {
    const uint16_t glyph = font->Face()->GlyphOf(ch);
    // Glyph 0 is the missing glyph, and comparing two zeros would prove nothing.
    ASSERT_NE(glyph, 0);
    EXPECT_EQ(subset->GlyphOf(ch), glyph) << int(ch);
    EXPECT_EQ(subset->AdvanceOf(glyph), font->Face()->AdvanceOf(glyph));
  }
}

// --- dictionaries

TEST_F(PdfFonts, FontsAreFoundByDescriptionAndTakeThreeObjects) {
  TPDFFont* first = Font(QStringLiteral("Liberation Sans"));
  // The family is matched without regard to case, and a repeated request adds no font: the count
  // below stays at 2.
  EXPECT_EQ(Font(QStringLiteral("liberation sans")), first);
  TPDFFont* bold = Font(QStringLiteral("Liberation Sans"), fsBold);
  EXPECT_NE(bold, first);
  EXPECT_EQ(first->Name(), "/F1");
  EXPECT_EQ(bold->Name(), "/F2");
  EXPECT_EQ(Document->Fonts()->Count(), 2);
  // The font, its descendant and its descriptor are numbered in a row, for example n, n + 1 and n
  // + 2.
  EXPECT_EQ(first->DescendantObject()->Number(), first->Number() + 1);
  EXPECT_EQ(first->DescriptorObject()->Number(), first->Number() + 2);

  const PDFDictionary& cid = first->DescendantObject()->Dictionary();
  EXPECT_EQ(cid.GetText("/Subtype"), "/CIDFontType2");
  EXPECT_EQ(cid.GetText("/CIDToGIDMap"), "/Identity");
  EXPECT_EQ(cid.GetText("/CIDSystemInfo"), "<</Supplement 0 /Ordering (Identity) /Registry (Adobe)>>");
  EXPECT_EQ(first->Dictionary().GetText("/Encoding"), "/Identity-H");
  EXPECT_EQ(first->DescriptorObject()->Dictionary().GetText("/FontWeight"), "400");
  EXPECT_EQ(bold->DescriptorObject()->Dictionary().GetText("/FontWeight"), "700");

  // This list has a font manager but belongs to no document, so there is nowhere to put the font's
  // objects.
  TPDFFontList unbound;
  unbound.SetFontManager(&Manager);
  TkvLogFont logFont;
  logFont.FaceName = QStringLiteral("Liberation Sans");
  EXPECT_THROW(
      {
        try {
          unbound.FindOrCreate(&logFont);
        } catch (const Exception& e) {
          // The inner handler checks the message, then rethrows so that the surrounding macro
          // still sees the exception and its type.
          EXPECT_EQ(ExceptionMessage(e), QStringLiteral("Список шрифтов не связан с объектами PDF документа"));
          throw;
        }
      },
      Exception);
}

// Each descriptor against its face's own tables: ascent and descent (OS/2 typo metrics)
// and the default width (OS/2 average width) at the 1000-unit em, the italic angle from
// post, the flags from the character maps, post and OS/2.
TEST_F(PdfFonts, EachDescriptorFollowsItsFacesTables) {
  std::vector<TPDFFont*> fonts = {Font(QStringLiteral("Liberation Sans")),
                                  Font(QStringLiteral("Liberation Sans"), fsBold),
                                  Font(QStringLiteral("Liberation Sans"), fsItalic), Font(QStringLiteral("Courier New")),
                                  Font(QStringLiteral("DejaVu Sans"), fsBold | fsItalic)};
  // The Chinese character is not in Liberation Sans, so drawing it creates the fallback font that
  // joins the list below as the sixth face.
  AddPage({{fonts[0], QStringLiteral("A漢")}});
  Save();
  ASSERT_EQ(fonts[0]->Fallbacks().size(), 1u);
  fonts.push_back(fonts[0]->Fallbacks()[0]);
  std::vector<QByteArray> flags;
  for (TPDFFont* font : fonts) {
    ASSERT_TRUE(font && font->Face());
    SCOPED_TRACE(font->Face()->File().toStdString());
    QFile file(QString::fromUtf8(font->Face()->File()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The index matters when the face lies in a collection file, where each face has a table
    // directory of its own.
    const TSfntTables tables(file.readAll(), font->Face()->Index());
    const double em = tables.U16(tables.At("head", 18));
    // em is a divisor below; a missing head table would make it 0.
    ASSERT_GT(em, 0);
    ASSERT_GE(tables.At("OS/2", 0), 0);
    // Brings font units to thousandths of the em and rounds to a whole number, as text, because
    // dictionary values are compared as text. With 2048 units to the em, 1024 becomes 500.
    const auto scaled = [em](double units) { return QByteArray::number(qint64(std::lround(units * 1000 / em))); };
    const PDFDictionary& descriptor = font->DescriptorObject()->Dictionary();
    // Offsets 68 and 70 of OS/2 are the typographic ascender and descender. They are read as
    // signed numbers, since the descender lies below the baseline.
    EXPECT_EQ(descriptor.GetText("/Ascent"), scaled(tables.S16(tables.At("OS/2", 68))));
    EXPECT_EQ(descriptor.GetText("/Descent"), scaled(tables.S16(tables.At("OS/2", 70))));
    EXPECT_LT(descriptor.GetText("/Descent").toInt(), 0);
    EXPECT_EQ(font->DescendantObject()->Dictionary().GetText("/DW"), scaled(tables.S16(tables.At("OS/2", 2))));
    // The angle is a signed 16.16 fixed-point number. The cast to int32_t has to come before the
    // division: FFF40000 is -786432, and divided by 65536 gives -12, whereas unsigned it would be
    // a large positive number.
    const double angle = int32_t(tables.U32(tables.At("post", 4))) / 65536.0;
    EXPECT_EQ(descriptor.GetText("/ItalicAngle"), QByteArray::number(qint64(std::lround(angle))));
    // PDF wants exactly one of the flags symbolic (4) and nonsymbolic (32), so this picks a value
    // and the lines below add bits to it.
    int expected = tables.SymbolOnly() ? 4 : 32;
    if (tables.U32(tables.At("post", 12)) != 0) expected |= 1;  // fixed pitch
    // A face counts as italic by its slant or by the lowest bit of the OS/2 selection flags;
    // either one is enough.
    if (angle != 0 || (tables.U16(tables.At("OS/2", 62)) & 1)) expected |= 64;  // italic
    EXPECT_EQ(descriptor.GetText("/Flags"), QByteArray::number(expected));
    flags.push_back(descriptor.GetText("/Flags"));
  }
  // regular, bold, italic, mono, bold oblique, the Chinese face
  EXPECT_EQ(flags, (std::vector<QByteArray>{"32", "32", "96", "33", "96", "32"}));
}

TEST_F(PdfFonts, ASecondSaveWritesTheSameBytes) {
  TPDFFont* font = Font(QStringLiteral("Liberation Sans"));
  AddPage({{font, kLatin}, {font, kCyrillic}});
  QBuffer first, second;
  first.open(QIODevice::ReadWrite);
  second.open(QIODevice::ReadWrite);
  Document->SaveToStream(&first);
  Document->SaveToStream(&second);
  EXPECT_EQ(first.data(), second.data());
  // One font with fewer than a hundred different characters needs one block. The comparison above
  // would fail if the second save appended to the map or subset of the first instead of building
  // them again.
  EXPECT_EQ(first.data().count("beginbfchar"), 1);
}

TEST_F(PdfFonts, AFontNeverUsedStillMakesAValidFile) {
  TPDFFont* font = Font(QStringLiteral("Liberation Sans"));
  // The font is in the document's list, but no page text refers to it, so its set of used
  // characters is empty at the save.
  AddPage({});
  const QString file = Save();
  // An unused font gets an empty width array, and its map has no block at all rather than one
  // announcing zero entries.
  EXPECT_EQ(font->DescendantObject()->Dictionary().GetText("/W"), "[]");
  const QByteArray cmap = ReadAll(font->ToUnicodeObject()->Data());
  EXPECT_FALSE(cmap.contains("beginbfchar"));
  EXPECT_TRUE(cmap.endsWith("end\r\nend\r\n"));
  ExpectQpdfCheck(file);
}

TEST_F(PdfFonts, TheEmbeddedFaceNamesTheFontAndGivesItsMetrics) {
  // "Courier New" is asked for, but the face found is Liberation Mono. The three dictionaries must
  // carry the name of the face really embedded, tag included.
  TPDFFont* courier = Font(QStringLiteral("Courier New"));
  TPDFFont* italic = Font(QStringLiteral("Liberation Sans"), fsItalic);
  AddPage({{courier, kLatin}, {italic, kCyrillic}});
  Save();
  static const QRegularExpression kMono(QStringLiteral("^/[A-Z]{6}\\+LiberationMono$"));
  const QByteArray name = courier->Dictionary().GetText("/BaseFont");
  EXPECT_TRUE(kMono.match(QString::fromLatin1(name)).hasMatch()) << name.constData();
  EXPECT_EQ(courier->DescendantObject()->Dictionary().GetText("/BaseFont"), name);
  EXPECT_EQ(courier->DescriptorObject()->Dictionary().GetText("/FontName"), name);
  // degrees, as PDF reads them, not the platform's tenths
  const int angle = italic->DescriptorObject()->Dictionary().GetText("/ItalicAngle").toInt();
  // A slant of 12 degrees is -12 here; written in tenths it would be -120 and fall outside the
  // range.
  EXPECT_LE(angle, -5);
  EXPECT_GE(angle, -20);
  EXPECT_EQ(courier->DescriptorObject()->Dictionary().GetText("/ItalicAngle"), "0");
  // every glyph of the mono face is as wide as the next
  PDFArray widths;
  courier->BuildWidths(widths);
  // The array alternates glyph id and a one-element width array, so half of its elements are
  // widths, and each must be 600.
  EXPECT_EQ(widths.ToString().count("[600]"), widths.Count() / 2);
}

// A face name is escaped as a PDF name, not written byte for byte.
TEST(PdfFontNames, FaceNamesAreEscapedAsPdfNames) {
  // Blanks are dropped, while delimiters, "#" and bytes outside ASCII become "#" and two hex
  // digits: "(" is #28, and "Ш" is two UTF-8 bytes, #D0#A8. A name of blanks alone gives an empty
  // result, without even the slash.
  const std::pair<QString, QByteArray> cases[] = {
      {QStringLiteral("Times New Roman"), "/TimesNewRoman"},
      {QStringLiteral("Courier New"), "/CourierNew"},
      {QStringLiteral("A(b)<c>#d"), "/A#28b#29#3Cc#3E#23d"},
      {QStringLiteral("/Lead[1]%"), "/#2FLead#5B1#5D#25"},
      {QStringLiteral("Шр"), "/#D0#A8#D1#80"},
      {QStringLiteral(" \t"), ""},
  };
  for (const auto& [face, name] : cases) EXPECT_EQ(PDFFaceBaseName(face), name) << face.toStdString();
}

// --- ToUnicode and widths: blocks of 100, each glyph once, whole characters

TEST_F(PdfFonts, ToUnicodeIsWrittenInBlocksOfAtMostAHundredWithEachGlyphOnce) {
  TPDFFont* font = Font(QStringLiteral("DejaVu Sans"));
  QString text;
  // The text has 94 ASCII, 64 Cyrillic and 24 Greek characters, 182 in all, which is enough to
  // need a second block. U+03A2 is left out because it is unassigned.
  for (char16_t ch = 0x21; ch < 0x7F; ++ch) text += QChar(ch);
  for (char16_t ch = 0x410; ch < 0x450; ++ch) text += QChar(ch);
  for (char16_t ch = 0x391; ch < 0x3AA; ++ch)
    if (ch != 0x3A2) text += QChar(ch);
  std::vector<std::pair<TPDFFont*, QString>> lines;
  // Lines of 40 characters keep the text on the page; 182 characters make four full lines and one
  // of 22.
  for (qsizetype at = 0; at < text.size(); at += 40) lines.emplace_back(font, text.mid(at, 40));
  AddPage(lines);
  const QString file = Save();

  const TCMapBlocks blocks = ParseCMap(ReadAll(font->ToUnicodeObject()->Data()));
  int total = 0;
  for (int size : blocks.Sizes) {
    EXPECT_LE(size, 100);
    EXPECT_GT(size, 0);
    total += size;
  }
  // The counts announced in the block headers must add up to the entries really listed.
  EXPECT_EQ(total, static_cast<int>(blocks.Entries.size()));
  EXPECT_GE(blocks.Sizes.size(), 2u);
  std::set<QByteArray> glyphs;
  for (const auto& entry : blocks.Entries) EXPECT_TRUE(glyphs.insert(entry.first).second) << entry.first.constData();
  // Holds only when each of the characters has a glyph number of its own in this face, look-alikes
  // such as Latin A and Cyrillic А included.
  EXPECT_EQ(static_cast<qsizetype>(glyphs.size()), text.size());
  // The breaks between the lines come back as white space, and the source text has none, so
  // removing it restores the original string.
  EXPECT_EQ(PdfToText(file).remove(QRegularExpression(QStringLiteral("\\s"))), text);
  ExpectQpdfCheck(file);
}

// A glyph two characters share is listed once; characters no face has (private use) each
// get an id of their own, counted down from FFFF.
TEST_F(PdfFonts, SharedGlyphsAreListedOnceAndMissingCharactersEachGetAnIdOfTheirOwn) {
  // two characters a face draws with one glyph
  TPDFFont* font = nullptr;
  // Zero means "not found yet"; the search starts at U+0020, so no real hit can be zero.
  char16_t low = 0, high = 0;
  const std::pair<QString, TkvFontStyles> faces[] = {{QStringLiteral("Liberation Serif"), fsItalic},
                                                      {QStringLiteral("Droid Sans Fallback"), 0}};
  for (const auto& [family, style] : faces) {
    font = Font(family, style);
    ASSERT_TRUE(font && font->Face());
    std::map<uint16_t, char16_t> seen;
    // Characters are tried in rising order and the first one seen with each glyph is remembered.
    // The first repeat therefore gives low and high with low < high, and setting high ends the
    // loop. Surrogates are skipped, as they are not characters by themselves.
    for (char32_t ch = 0x20; ch < 0x10000 && !high; ++ch) {
      if (QChar::isSurrogate(ch)) continue;
      const uint16_t glyph = font->Face()->GlyphOf(ch);
      if (!glyph) continue;
      const auto [it, added] = seen.emplace(glyph, char16_t(ch));
      if (!added) low = it->second, high = char16_t(ch);
    }
    // Leaves font on the face that has the shared glyph; otherwise the next face is tried.
    if (high) break;
  }
  ASSERT_NE(high, 0) << "no shared glyph in the faces";
  const uint16_t shared = font->Face()->GlyphOf(low);

  // drawn high first: the map still names the lower character
  const QString text = QString(QChar(high)) + QChar(low) + QChar(0xE001) + QChar(0xE000) + QChar(0xE001);
  const QByteArray hex = font->EncodeText(text);
  const QByteArray sharedHex = QByteArray::number(shared, 16).toUpper().rightJustified(4, '0');
  // Ids for missing characters are given out in order of first use: U+E001 gets FFFF, U+E000 gets
  // FFFE, and the second U+E001 reuses FFFF.
  EXPECT_EQ(hex, '<' + sharedHex + sharedHex + "FFFFFFFEFFFF>");
  // Four characters are recorded, low, high, U+E000 and U+E001, though they lead to only three
  // different glyph ids.
  EXPECT_EQ(font->UnicodeMap().Count(), 4);

  const TCMapBlocks blocks = ParseCMap(font->UnicodeMap().BuildText());
  // Entries are sorted by glyph id, not by character or by use, so FFFE comes before FFFF.
  const std::vector<std::pair<QByteArray, QByteArray>> expected = {
      {sharedHex, QByteArray::number(low, 16).toUpper().rightJustified(4, '0')}, {"FFFE", "E000"}, {"FFFF", "E001"}};
  EXPECT_EQ(blocks.Entries, expected);
  EXPECT_EQ(blocks.Sizes, std::vector<int>{3});

  // the missing ones as wide as the face's missing glyph, as the engine measured them
  PDFArray widths;
  font->BuildWidths(widths);
  const QByteArray missing = " [" + QByteArray::number(font->Face()->AdvanceOf(0)) + "]";
  // The expected array in plain numbers: each id is followed by its width in brackets, and the ids
  // FFFE and FFFF appear as 65534 and 65535.
  EXPECT_EQ(widths.ToString(), "[" + QByteArray::number(shared) + " [" +
                                   QByteArray::number(font->Face()->AdvanceOf(shared)) + "] 65534" + missing +
                                   " 65535" + missing + "]");
}

TEST_F(PdfFonts, ASurrogatePairIsOneCharacter) {
  TPDFFont* font = Font(QStringLiteral("DejaVu Sans"));
  const char32_t smile = 0x1F600;
  const uint16_t glyph = font->Face()->GlyphOf(smile);
  // Whether the installed face has this character depends on the system, so its absence is no
  // failure.
  if (!glyph) GTEST_SKIP() << "the face has no U+1F600";
  const QString text = QStringLiteral("a") + QString::fromUcs4(&smile, 1) + QStringLiteral("b");
  AddPage({{font, text}});
  const QString file = Save();

  ASSERT_EQ(font->UnicodeMap().Count(), 3);
  // The entries are ordered by character code, so the character beyond FFFF comes after "a" and
  // "b", at index 2.
  EXPECT_EQ(font->UnicodeMap().Items(2).Code, smile);
  const QByteArray glyphHex = QByteArray::number(glyph, 16).toUpper().rightJustified(4, '0');
  // Two angle brackets and four hex digits for each of three characters make 14. Treating the
  // surrogate halves as separate characters would give 18.
  EXPECT_EQ(font->EncodeText(text).size(), 2 + 3 * 4);
  const TCMapBlocks blocks = ParseCMap(ReadAll(font->ToUnicodeObject()->Data()));
  // The map writes the character as its UTF-16 pair: U+1F600 is D83D followed by DE00.
  EXPECT_NE(std::find(blocks.Entries.begin(), blocks.Entries.end(), std::make_pair(glyphHex, QByteArray("D83DDE00"))),
            blocks.Entries.end());
  EXPECT_EQ(PdfToText(file).trimmed(), text);
}

// --- characters the face lacks

// Chinese characters Liberation Sans lacks are drawn from a face that has them, as a font
// of its own, and copy out as themselves.
TEST_F(PdfFonts, CharactersTheFaceLacksAreDrawnFromAFaceThatHasThem) {
  const QString cjk = QStringLiteral("漢字");
  const QString mixed = QStringLiteral("Отсек ") + cjk + QStringLiteral(" №3");
  TPDFFont* regular = Font(QStringLiteral("Liberation Sans"));
  TPDFFont* bold = Font(QStringLiteral("Liberation Sans"), fsBold);
  // The precondition of the test: if the face had the character, no fallback would be needed.
  ASSERT_EQ(regular->Face()->GlyphOf(U'漢'), 0);
  AddPage({{regular, mixed}, {bold, mixed}, {regular, cjk + QStringLiteral("字")}});
  const QString file = Save();

  // Both Chinese characters, used on two lines, share one fallback font.
  ASSERT_EQ(regular->Fallbacks().size(), 1u);
  TPDFFont* fallback = regular->Fallbacks()[0];
  EXPECT_EQ(fallback->Name(), "/F1.1");
  ASSERT_TRUE(fallback->Face());
  EXPECT_NE(fallback->Face()->GlyphOf(U'漢'), 0);
  EXPECT_NE(fallback->Face()->GlyphOf(U'字'), 0);
  ASSERT_EQ(bold->Fallbacks().size(), 1u);
  // the Chinese characters went to the fallback font alone
  int index = 0;
  EXPECT_FALSE(regular->UnicodeMap().Find(U'漢', index));
  EXPECT_TRUE(fallback->UnicodeMap().Find(U'漢', index));

  const QString text = PdfToText(file);
  // A hit needs the whole mixed line in its order, so the change of font in the middle must
  // neither lose nor move characters.
  EXPECT_EQ(text.count(mixed), 2) << text.toStdString();
  EXPECT_TRUE(text.contains(cjk + QStringLiteral("字"))) << text.toStdString();
  const std::vector<TPdfFontsRow> rows = ListFonts(file);
  // Regular and bold each bring a fallback font of their own, which gives two main fonts and two
  // fallbacks.
  ASSERT_EQ(rows.size(), 4u);
  int fallbacks = 0;
  for (const TPdfFontsRow& row : rows) {
    EXPECT_EQ(row.Emb + row.Sub + row.Uni, "yesyesyes") << row.Name.constData();
    fallbacks += row.Name.endsWith('+' + fallback->Face()->PostScriptName());
  }
  EXPECT_EQ(fallbacks, 2);
  ExpectQpdfCheck(file);

  // the Chinese line shows ink drawn from the embedded subset
  const QImage line = RenderAlone(file, 30, 842 - 740 - 14, 120, 20);
  // The third line has its baseline at 740, which is 102 rows from the top. The crop starts 14
  // rows above it and takes rows 88 to 107.
  ASSERT_FALSE(line.isNull());
  int ink = 0;
  for (int y = 0; y < line.height(); ++y)
    for (int x = 0; x < line.width(); ++x) ink += qGray(line.pixel(x, y)) < 128;
  EXPECT_GT(ink, 60);
}

// A text node switches to the fallback font and back at its size, drawn at once or at the
// save, and names the fallback font in the page's resources.
TEST_F(PdfFonts, TextNodesSwitchToTheFallbackFontAndBack) {
  const QString line = QStringLiteral("План 漢字 этажа");
  TPDFFont* font = Font(QStringLiteral("Liberation Sans"));
  // Sets up both nodes in the same way, so that a difference between the two pages can only come
  // from how they are written.
  const auto textOf = [&](TPDFText* text) {
    text->SetFont(font);
    text->SetSize(14);
    text->Translate(40, 700);
    text->AddItem(line);
  };
  TPDFPage* direct = Document->AddPage();
  direct->Canvas()->UseFont(font);
  direct->Canvas()->SetDirectMode();
  // Written to the page at once, so a local object is enough.
  TPDFText drawn;
  textOf(&drawn);
  direct->Canvas()->WriteDirect(&drawn);
  TPDFPage* recorded = Document->AddPage();
  recorded->Canvas()->UseFont(font);
  // Added to the canvas as a child and written at the save, so it has to outlive this block; it is
  // not deleted here, and it is written once more further down.
  auto* kept = new TPDFText;
  textOf(kept);
  recorded->Canvas()->AddChild(kept);
  const QString file = Save();

  ASSERT_EQ(font->Fallbacks().size(), 1u);
  TPDFFont* fallback = font->Fallbacks()[0];
  // A viewer resolves the name in a Tf operator through the page's resources. Without this entry
  // the Chinese run would have no font.
  for (TPDFPage* page : {direct, recorded})
    EXPECT_EQ(page->Resources().SubDictionary("/Font").GetText(fallback->Name()),
              fallback->GetReference().ToString());
  // pdftotext ends each page with a form feed, and skipping empty parts drops the piece after the
  // last one.
  const QStringList pages = PdfToText(file).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
  ASSERT_EQ(pages.size(), 2);
  for (const QString& page : pages) EXPECT_EQ(page.trimmed(), line);
  ExpectQpdfCheck(file);

  // the size and the font in force again after the Chinese run
  QBuffer content;
  content.open(QIODevice::ReadWrite);
  // Writes the node again into a buffer, so that its operators can be read apart from the rest of
  // the page.
  kept->Write(&content);
  const QByteArray lines = content.data();
  const qsizetype switched = lines.indexOf(fallback->Name() + " 14 Tf");
  ASSERT_GE(switched, 0) << lines.constData();
  // The search starts at the switch to the fallback font, so it finds the switch back and not the
  // first selection of the main font.
  EXPECT_GT(lines.indexOf(font->Name() + " 14 Tf", switched), switched) << lines.constData();
}

// Characters no face has (private use, unassigned) each get an id of their own above the
// face's glyphs, and still copy out as themselves.
TEST_F(PdfFonts, CharactersNoFaceHasCopyOutAsThemselves) {
  const char32_t plane16 = 0x10FFFD;
  // Four of the seven characters have no glyph: U+E000, U+10FFFD, U+E001 and the unassigned
  // U+0378. The letters between them check that real and made-up ids can alternate.
  const QString text = QStringLiteral("a") + QChar(0xE000) + QStringLiteral("b") + QString::fromUcs4(&plane16, 1) +
                       QChar(0xE001) + QStringLiteral("c") + QChar(0x0378);
  TPDFFont* font = Font(QStringLiteral("DejaVu Sans"));
  // The text is drawn twice to show that a missing character keeps its id: four different ids are
  // expected below, not eight.
  AddPage({{font, text}, {font, text}});
  const QString file = Save();

  EXPECT_TRUE(font->Fallbacks().empty());
  std::set<uint16_t> ids;
  for (int i = 0; i < font->UnicodeMap().Count(); ++i) {
    const TPDFUnicodeEntry& entry = font->UnicodeMap().Items(i);
    if (!entry.Missing) continue;
    // An id below the glyph count would name a real glyph of the face, and a viewer would draw
    // that one.
    EXPECT_GE(entry.Glyph, font->Face()->GlyphCount());
    ids.insert(entry.Glyph);
  }
  EXPECT_EQ(ids.size(), 4u);
  // Only the first two pieces are compared, because the form feed at the end of the page leaves a
  // further one.
  EXPECT_EQ(PdfToText(file).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(0, 2), QStringList({text, text}));
  ExpectQpdfCheck(file);
}

// --- subset names

TEST_F(PdfFonts, TheSubsetTagFollowsTheGlyphSet) {
  TPDFFont* abc = Font(QStringLiteral("Liberation Sans"));
  AddPage({{abc, QStringLiteral("abc")}});
  Save();
  const QByteArray name = abc->Dictionary().GetText("/BaseFont");
  EXPECT_EQ(abc->DescendantObject()->Dictionary().GetText("/BaseFont"), name);
  EXPECT_EQ(abc->DescriptorObject()->Dictionary().GetText("/FontName"), name);

  // Gives the tagged name for a text in a fresh document. EncodeText alone records the glyphs, so
  // no page is needed, and the name is read after the save, when the tag is set. The manager is
  // declared before the document so that it is destroyed after it.
  const auto nameOf = [](const QString& text) {
    TkvFontManager manager;
    TkvPDFDocument document;
    document.Fonts()->SetFontManager(&manager);
    TkvLogFont logFont;
    logFont.FaceName = QStringLiteral("Liberation Sans");
    TPDFFont* font = document.Fonts()->FindOrCreate(&logFont);
    font->EncodeText(text);
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    document.SaveToStream(&out);
    return font->Dictionary().GetText("/BaseFont");
  };
  // Order and repetition do not change the set of glyphs, so the tag is the same; another letter
  // changes it.
  EXPECT_EQ(nameOf(QStringLiteral("cba")), name);
  EXPECT_EQ(nameOf(QStringLiteral("abcabc")), name);
  EXPECT_NE(nameOf(QStringLiteral("abd")), name);

  // more text changes the tag at the next save
  abc->EncodeText(QStringLiteral("d"));
  Save(QStringLiteral("again.pdf"));
  // The renewed name equals that of a document that had all four letters from the start, so the
  // tag does not depend on how many saves came before.
  EXPECT_EQ(abc->Dictionary().GetText("/BaseFont"), nameOf(QStringLiteral("abcd")));
  EXPECT_NE(abc->Dictionary().GetText("/BaseFont"), name);
}

TEST(PdfSubsetTag, SixCapitalsDependingOnTheGlyphsOnly) {
  const QByteArray tag = PDFSubsetTag({3, 36, 68});
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z]{6}$")).match(QString::fromLatin1(tag)).hasMatch());
  EXPECT_EQ(PDFSubsetTag({3, 36, 68}), tag);
  EXPECT_EQ(PDFSubsetTag({3, 36, 68}, "LiberationSans"), PDFSubsetTag({3, 36, 68}, "LiberationSans"));
  // The face name enters the tag too, which keeps the regular and the bold subset of the same
  // glyphs apart.
  EXPECT_NE(PDFSubsetTag({3, 36, 68}, "LiberationSans"), PDFSubsetTag({3, 36, 68}, "LiberationSans-Bold"));
  std::set<QByteArray> tags{tag};
  // The sets include the empty one and near neighbours of the first: a prefix, another last glyph,
  // the first glyph left out. insert reports false on a tag already present, so any two equal tags
  // fail.
  for (const std::vector<uint16_t>& glyphs : std::vector<std::vector<uint16_t>>{{}, {3}, {3, 36}, {3, 36, 69}, {36, 68}})
    EXPECT_TRUE(tags.insert(PDFSubsetTag(glyphs)).second);
}

// --- faces that cannot be embedded

// A copy of a TrueType face with its OS/2 fsType set.
QByteArray WithEmbeddingType(const QByteArray& face, uint16_t fsType) {
  // The fsType field is at byte 8 of OS/2. A face without that table gives an empty array. Only
  // the two bytes of the field change in the copy, high byte first, and the checksums in the file
  // stay as they were.
  const qsizetype at = TSfntTables(face, 0).At("OS/2", 8);
  if (at < 0) return QByteArray();
  QByteArray copy = face;
  copy[at] = char(fsType >> 8);
  copy[at + 1] = char(fsType & 0xFF);
  return copy;
}

// The licence as OpenType reads fsType: the least restrictive usage bit wins, "no
// subsetting" gives the whole face, "bitmap only" keeps the outlines out. Each value is
// also written into a copy of a face, whose program follows it.
TEST_F(PdfFonts, TheLicenceFollowsTheOpenTypeBits) {
  // Some pairs show which bit wins: 0006 has both restricted (2) and preview (4), and the milder
  // one allows a subset; 0102 is restricted, so "no subsetting" (0100) adds nothing; 0208 is
  // editable, but "bitmap only" (0200) still keeps the outlines out.
  const std::pair<uint16_t, TPDFEmbedding> cases[] = {
      {0x0000, pdfEmbedSubset}, {0x0002, pdfEmbedNone},  {0x0004, pdfEmbedSubset}, {0x0008, pdfEmbedSubset},
      {0x0006, pdfEmbedSubset}, {0x000A, pdfEmbedSubset}, {0x0003, pdfEmbedNone},  {0x0100, pdfEmbedWhole},
      {0x0108, pdfEmbedWhole},  {0x0102, pdfEmbedNone},  {0x0200, pdfEmbedNone},  {0x0208, pdfEmbedNone},
      {0x0300, pdfEmbedNone},   {0x0202, pdfEmbedNone}};
  TPDFFont* font = Font(QStringLiteral("Liberation Sans"));
  QFile original(QString::fromUtf8(font->Face()->File()));
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  const QByteArray bytes = original.readAll();
  const std::vector<char32_t> characters = {U'A', U'Ж'};
  // Glyph 0, the missing glyph, is passed along with those of the two letters.
  const std::vector<uint16_t> glyphs = {0, font->Face()->GlyphOf(U'A'), font->Face()->GlyphOf(U'Ж')};
  for (const auto& [fsType, embedding] : cases) {
    SCOPED_TRACE(fsType);
    EXPECT_EQ(PDFEmbeddingOf(fsType), embedding);
    const QByteArray patched = WithEmbeddingType(bytes, fsType);
    // Each value gets a file of its own, named by the decimal number: 0100 hex becomes
    // face-256.ttf.
    std::unique_ptr<TPDFFontFace> face = OpenWritten(QStringLiteral("face-%1.ttf").arg(fsType), patched);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->Embedding(), embedding);
    EXPECT_EQ(face->CanEmbed(), embedding != pdfEmbedNone);
    const QByteArray program = face->Program(glyphs, characters);
    switch (embedding) {
      case pdfEmbedNone:
        EXPECT_TRUE(program.isEmpty());
        break;
      case pdfEmbedWhole:
        // Whole means byte for byte the file that was opened, patched field included.
        EXPECT_EQ(program, patched);
        break;
      case pdfEmbedSubset:
        EXPECT_FALSE(program.isEmpty());
        EXPECT_LT(program.size() * 4, patched.size());
        break;
    }
  }
}

TEST_F(PdfFonts, ARestrictedFaceIsNotEmbeddedAndATrueTypeFaceIsFoundInstead) {
  TPDFFont* font = Font(QStringLiteral("Liberation Sans"));
  QFile original(QString::fromUtf8(font->Face()->File()));
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  // The value 2 alone is the restricted licence. The outlines stay TrueType, so the refusal below
  // comes from the licence and not from the format.
  const QByteArray restricted = WithEmbeddingType(original.readAll(), 0x0002);
  ASSERT_FALSE(restricted.isEmpty());
  std::unique_ptr<TPDFFontFace> face = OpenWritten(QStringLiteral("restricted.ttf"), restricted);
  ASSERT_TRUE(face);
  EXPECT_TRUE(face->HasTrueTypeOutlines());
  EXPECT_EQ(face->EmbeddingType(), 0x0002);
  EXPECT_FALSE(face->CanEmbed());

  // The search goes by family name, and its result must be a face that may be embedded.
  std::unique_ptr<TPDFFontFace> other = TPDFFontFace::FindTrueType(QStringLiteral("Liberation Sans"), false, false);
  ASSERT_TRUE(other);
  EXPECT_TRUE(other->CanEmbed());
}

// A family fontconfig has only with CFF (or Type 1) outlines.
QString CffOnlyFamily() {
  // Lists the families with CFF faces, then asks for TrueType faces under each name and takes the
  // first family that has none. An empty string means there is no such family, and the caller then
  // skips its test.
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("CFF"));
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  QString found;
  for (int i = 0; set && i < set->nfont && found.isEmpty(); ++i) {
    FcChar8* family = nullptr;
    if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch) continue;
    FcPattern* trueType = FcPatternCreate();
    FcPatternAddString(trueType, FC_FAMILY, family);
    FcPatternAddString(trueType, FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("TrueType"));
    FcFontSet* same = FcFontList(nullptr, trueType, objects);
    // The name belongs to a pattern inside set, so it is copied into a QString before that set is
    // destroyed. A null list is not read as "no TrueType face".
    if (same && same->nfont == 0) found = QString::fromUtf8(reinterpret_cast<const char*>(family));
    if (same) FcFontSetDestroy(same);
    FcPatternDestroy(trueType);
  }
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return found;
}

TEST_F(PdfFonts, ACffFaceGivesWayToATrueTypeFace) {
  const QString family = CffOnlyFamily();
  if (family.isEmpty()) GTEST_SKIP() << "no CFF face installed";
  TPDFFont* font = Font(family);
  ASSERT_TRUE(font);
  // Opens the file the font manager chose for this family, apart from the face the PDF font
  // settled on, so that the two can be compared.
  std::unique_ptr<TPDFFontFace> own =
      TPDFFontFace::Open(font->FontData()->GetFontFile().toUtf8(), font->FontData()->GetFaceIndex());
  ASSERT_TRUE(own) << family.toStdString();
  EXPECT_FALSE(own->HasTrueTypeOutlines());
  ASSERT_TRUE(font->Face());
  EXPECT_TRUE(font->Face()->CanEmbed());
  EXPECT_NE(font->Face()->File(), own->File());

  AddPage({{font, kLatin}, {font, kCyrillic}});
  const QString file = Save();
  const std::vector<TPdfFontsRow> rows = ListFonts(file);
  // The one replacement face covers both the Latin and the Cyrillic line, so no fallback font
  // appears in the file.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Type, "CID TrueType");
  EXPECT_EQ(rows[0].Emb + rows[0].Sub + rows[0].Uni, "yesyesyes");
  EXPECT_TRUE(rows[0].Name.endsWith('+' + font->Face()->PostScriptName())) << rows[0].Name.constData();
  const QString text = PdfToText(file);
  EXPECT_TRUE(text.contains(kLatin)) << text.toStdString();
  EXPECT_TRUE(text.contains(kCyrillic)) << text.toStdString();
  ExpectQpdfCheck(file);
}

// --- the canvas font

TEST_F(PdfFonts, TheCanvasFontFindsThePdfFontOfItsSettings) {
  // A canvas font cannot exist without a canvas: the constructor itself refuses null.
  EXPECT_THROW(TPDFCanvasFont(nullptr), Exception);
  TPDFPage* page = Document->AddPage();
  TPDFCanvasFont font(page->Canvas());
  font.SetName(QStringLiteral("Liberation Sans"));
  TPDFFont* regular = font.GetPDFFont();
  ASSERT_TRUE(regular);
  EXPECT_EQ(regular->Name(), "/F1");
  // Asking again with unchanged settings adds no font, and going back to the plain style further
  // down finds the first one again.
  EXPECT_EQ(font.GetPDFFont(), regular);
  font.SetStyle(fsBold);
  TPDFFont* bold = font.GetPDFFont();
  ASSERT_TRUE(bold);
  EXPECT_EQ(bold->Name(), "/F2");
  font.SetStyle(0);
  EXPECT_EQ(font.GetPDFFont(), regular);
  // Asking for a font also enters it in the page's resources, once for each font however often it
  // was asked for.
  EXPECT_EQ(page->Resources().GetText("/Font"), "<</F1 " + regular->GetReference().ToString() + " /F2 " +
                                                    bold->GetReference().ToString() + ">>");

  // a canvas outside a document realises through the application's manager
  try {
    AppFontManager();
  } catch (const Exception&) {
    // A manager is installed only when asking for one throws, so one already set up in this
    // process is kept.
    InstallAppFontManager(new TkvFontManager());
  }
  TPDFCanvas alone;
  TPDFCanvasFont unbound(&alone);
  try {
    unbound.GetPDFFont();
    // Reached only when the call above did not throw. The message is compared in the handler, so
    // that another exception of the same type does not pass for the expected one.
    ADD_FAILURE() << "no font list";
  } catch (const Exception& e) {
    EXPECT_EQ(ExceptionMessage(e), QStringLiteral("PDF канва не связана со списком PDF шрифтов"));
  }
}

}  // namespace kv_pdffonts_test
