/*
 * Checks the page canvas from single commands up to rendered pages. In direct mode each drawing is
 * written at once and the drawing calls return no path; in recorded mode nodes hang in a tree that
 * Write walks at save. The fixtures PdfCanvasDirect and PdfCanvasRecorded set up these modes, and
 * Content returns the bytes written so far for comparison with exact lines. Graphic states,
 * pictures and fonts register with the canvas, page or document, so object counts, names and
 * numbers are checked too. The last tests save files, run qpdf on one of them, render with
 * pdftoppm and probe pixels.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "docs/pdf/kv_pdfcanvas.h"
#include "docs/pdf/kv_pdfdocument.h"
#include "docs/pdf/kv_pdffont.h"
#include "docs/pdf/kv_pdffontlist.h"
#include "docs/pdf/kv_pdfimage.h"
#include "graphics/engine/kv_fonts.h"
#include "platform/sysutils.h"
#include "pdf_test_tools.h"

// One namespace for the whole file: the unity build joins the test files.
namespace pdfcanvas_test {

using pdf_test_tools::ExpectQpdfCheck;
using pdf_test_tools::RunTool;

// Returns a marker text when nothing is thrown, so a comparison with the expected message fails
// and shows why. An exception not derived from std::exception passes through.
QString MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return ExceptionMessage(e);
  }
  return QStringLiteral("<no exception>");
}

// Splitting at the line feed leaves an empty last piece when the content ends with one; it is
// dropped so that it does not count as a line. Each line must end with a carriage return, which is
// then cut off.
QList<QByteArray> Lines(const QByteArray& content) {
  QList<QByteArray> lines = content.split('\n');
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
  for (QByteArray& line : lines) {
    EXPECT_TRUE(line.endsWith('\r')) << line.constData();
    line.chop(1);
  }
  return lines;
}

// Puts the same line end after every line, the last included, so expected and written content
// compare byte for byte.
QByteArray Joined(std::initializer_list<const char*> lines) {
  QByteArray result;
  for (const char* line : lines) result += QByteArray(line) + "\r\n";
  return result;
}

QByteArray JpegOf(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // JPEG is lossy even at this quality, so tests that look at decoded pixels allow a margin.
  EXPECT_TRUE(image.save(&buffer, "JPEG", 95));
  return bytes;
}

QImage Solid(int width, int height, QColor colour, QImage::Format format = QImage::Format_RGB32) {
  QImage image(width, height, format);
  image.fill(colour);
  return image;
}

// A CMYK JPEG as Adobe writes them (inks inverted), of one colour.
QByteArray CmykJpeg(int width, int height, const uint8_t ink[4]) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  // The error handler has to be set before the compressor is created, since creation itself may
  // report through it. The standard handler ends the process on an error.
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // With a null buffer the library allocates the memory itself and the caller frees it.
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 4;
  info.in_color_space = JCS_CMYK;
  // The defaults depend on the input colour space, so that is set first. For CMYK they also switch
  // on the Adobe marker, which the reader reports as Adobe.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  // One row is enough, because every scanline of a one-colour picture is the same. Each ink is
  // stored as 255 minus its amount.
  std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
  for (int x = 0; x < width; ++x)
    for (int c = 0; c < 4; ++c) row[static_cast<size_t>(x * 4 + c)] = static_cast<uint8_t>(255 - ink[c]);
  while (info.next_scanline < info.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  // Finishing flushes the last bytes, so the pointer and the size are read only after it.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  QByteArray result(reinterpret_cast<const char*>(out), static_cast<qsizetype>(size));
  // Destroying the compressor does not free the output buffer, and the result already holds its
  // own copy.
  std::free(out);
  return result;
}

// A document with one page whose canvas draws at once, as the editors use it.
class PdfCanvasDirect : public ::testing::Test {
protected:
  void SetUp() override {
    Page = Document.AddPage();
    Canvas = Page->Canvas();
    Canvas->SetDirectMode();
  }

  // What the canvas has written so far (open containers are closed by this).
  QByteArray Content() {
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    Canvas->Write(&out);
    return out.data();
  }

  // Gives the bytes of the whole file, for checks of object numbers and dictionaries that Content
  // does not show.
  QByteArray Save() {
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    Document.SaveToStream(&out);
    return out.data();
  }

  TkvPDFDocument Document;
  // Both pointers are set in SetUp and come from Document, so the fixture does not delete them.
  TPDFPage* Page = nullptr;
  TPDFCanvas* Canvas = nullptr;
};

// The same in recorded mode: nodes written at save.
class PdfCanvasRecorded : public PdfCanvasDirect {
protected:
  // Does not call the base SetUp, which would switch the canvas to direct mode.
  void SetUp() override {
    Page = Document.AddPage();
    Canvas = Page->Canvas();
  }
};

// Corners in order from the lower left, counter-clockwise with y going up. Tests take the first
// two, three or four of them by passing a count.
const TPDFPoint kSquare[4] = {{10, 20}, {30, 20}, {30, 40}, {10, 40}};

// ---------------------------------------------------------------- matrices and states

TEST(PdfMatrixTest, TransformationsInOrder) {
  struct Case {
    const char* name;
    std::function<void(TPDFMatrix&)> apply;
    const char* expected;
    // The flag is kept apart from the numbers: scaling by one prints the same matrix as no call at
    // all, yet clears it.
    bool identity;
  };
  // A later turn or scale acts after the earlier ones but leaves the translation alone. After
  // Scale(2, 3) the turn by 90 takes (2, 0) to (0, 2) and (0, 3) to (-3, 0), which gives "0 2 -3
  // 0", while 10 and 20 stay. A scale of zero is taken as no scale, not as a collapse.
  const Case cases[] = {
      {"none", [](TPDFMatrix&) {}, "1 0 0 1 0 0 cm", true},
      {"rotate 90", [](TPDFMatrix& m) { m.Rotate(90); }, "0 1 -1 0 0 0 cm", false},
      {"translate then rotate", [](TPDFMatrix& m) { m.Translate(10, 20); m.Rotate(90); }, "0 1 -1 0 10 20 cm", false},
      {"translate, scale, rotate keeps the translation",
       [](TPDFMatrix& m) { m.Translate(10, 20); m.Scale(2, 3); m.Rotate(90); }, "0 2 -3 0 10 20 cm", false},
      {"translations add untransformed", [](TPDFMatrix& m) { m.Scale(2, 2); m.Translate(5, -7.5f); },
       "2 0 0 2 5 -7.5 cm", false},
      {"neutral calls keep the flag", [](TPDFMatrix& m) { m.Rotate(0); m.Scale(0, 0); m.Translate(0, 0); },
       "1 0 0 1 0 0 cm", true},
      {"scale by one clears the flag", [](TPDFMatrix& m) { m.Scale(1, 1); }, "1 0 0 1 0 0 cm", false},
      {"rotate 30", [](TPDFMatrix& m) { m.Rotate(30); }, "0.866 0.5 -0.5 0.866 0 0 cm", false},
      {"not finite written as 0", [](TPDFMatrix& m) { m.Translate(std::numeric_limits<float>::infinity(), 1); },
       "1 0 0 1 0 1 cm", false},
  };
  for (const Case& c : cases) {
    TPDFMatrix m;
    c.apply(m);
    EXPECT_EQ(m.ToString("cm"), QByteArray(c.expected) + "\r\n") << c.name;
    EXPECT_EQ(m.identity, c.identity) << c.name;
  }
}

TEST(PdfGraphicStateTest, AlphaClampsAndStatesCompare) {
  // Alpha is held to 0..1, and a value that is not a number becomes 0. Setting it also sets the
  // normal blend mode, which a state left at its defaults does not have.
  const struct {
    float given;
    float stored;
  } alphas[] = {{1.5f, 1}, {-1, 0}, {0.25f, 0.25f}, {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const auto& c : alphas) {
    TPDFGraphicState state;
    state.SetAlpha(c.given);
    EXPECT_EQ(state.Alpha, c.stored) << c.given;
    EXPECT_EQ(state.BlendMode, pdfBlendNormal);
  }
  // The same alpha for lines and for fills makes two different states, because the dictionary key
  // differs: CA for strokes, ca for fills.
  TPDFGraphicState stroke, fill;
  stroke.SetAlpha(0.5f);
  stroke.Stroking = true;
  fill.SetAlpha(0.5f);
  EXPECT_FALSE(stroke.Equals(fill));
  fill.Stroking = true;
  EXPECT_TRUE(stroke.Equals(fill));
}

// Deliberate mend: the blend mode is written /Normal; PDF names are case-sensitive.
TEST(PdfGraphicStateTest, StateObjectDictionaries_Mend) {
  TPDFObjects objects;
  TPDFGraphicState state;
  state.SetAlpha(128 / 255.0f);
  state.Stroking = true;
  EXPECT_EQ((new TPDFGraphicStateObject(&objects, state))->Dictionary().ToString(),
            "<</Type /ExtGState /BM /Normal /CA 0.502>>");
  state.Stroking = false;
  EXPECT_EQ((new TPDFGraphicStateObject(&objects, state))->Dictionary().ToString(),
            "<</Type /ExtGState /BM /Normal /ca 0.502>>");
  // A state whose alpha was never set has no blend mode, so its dictionary has no BM entry.
  TPDFGraphicState unblended;
  EXPECT_EQ((new TPDFGraphicStateObject(&objects, unblended))->Dictionary().ToString(),
            "<</Type /ExtGState /ca 1>>");
  unblended.BlendMode = 2;
  EXPECT_EQ(MessageOf([&] { new TPDFGraphicStateObject(&objects, unblended); }),
            QStringLiteral("Режим смешивания не обрабатывается"));
  // The three states that were built are in the list; the refused one did not stay there.
  EXPECT_EQ(objects.Count(), 3);
}

// ---------------------------------------------------------------- the graphic tree

// Counts its frees, to see that a container frees its children once.
struct TCountedNode : TPDFGraphicCommand {
  // Giving the parent to the constructor links the node to it, so nodes are made with new and the
  // container frees them.
  explicit TCountedNode(TPDFGraphic* parent, int* freed, const QByteArray& text = "x")
      : TPDFGraphicCommand(parent, text), Freed(freed) {}
  ~TCountedNode() override { ++*Freed; }
  // The counter belongs to the test and must outlive the node, since the destructor writes to it.
  int* Freed;
};

QByteArray WrittenBy(TPDFGraphic& node) {
  QBuffer out;
  out.open(QIODevice::ReadWrite);
  node.Write(&out);
  return out.data();
}

TEST(PdfGraphicTreeTest, OwnershipAndMoves) {
  // Declared before the containers, so it is destroyed after them and still valid when they free
  // their nodes.
  int freed = 0;
  auto first = std::make_unique<TPDFChildContainer>();
  auto second = std::make_unique<TPDFChildContainer>();
  auto* a = new TCountedNode(first.get(), &freed, "a");
  auto* b = new TCountedNode(first.get(), &freed, "b");
  // A command can hold children too; this one has to travel with its parent and be freed with it.
  new TCountedNode(a, &freed, "a1");
  EXPECT_EQ(first->ChildCount(), 2);

  // SetParent takes the node out of its old container, so no node is owned twice.
  b->SetParent(second.get());
  EXPECT_EQ(first->ChildCount(), 1);
  EXPECT_EQ(second->Children(0), b);
  // AddChild on a node that has a parent is a move as well, and brings the child along.
  second->AddChild(a);
  EXPECT_EQ(first->ChildCount(), 0);
  EXPECT_EQ(a->Parent(), second.get());
  // Order follows arrival in the new container: b moved first, so it comes before a, which was
  // created earlier. A node writes itself before its children.
  EXPECT_EQ(WrittenBy(*second), Joined({"b", "a", "a1"}));

  delete b;  // a child freed leaves its container
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(second->ChildCount(), 1);
  second.reset();  // a container frees its children and theirs
  // b was counted when it was deleted by hand; the container adds a and its child, and must not
  // free b again.
  EXPECT_EQ(freed, 3);
  EXPECT_EQ(MessageOf([&] { first->Children(0); }), QStringLiteral("Индекс 0 Выходит за предулы массива."));
}

TEST(PdfGraphicTreeTest, CommandsAndContainersWrite) {
  TPDFChildContainer root;
  auto* empty = new TPDFGraphicCommand(&root, "");
  new TPDFGraphicCommand(empty, "0 0 1 rg");
  auto* transform = new TPDFTransformCommand(&root);
  // Rounded to four decimals on writing: 56.69291 reads 56.6929 and -28.34646 reads -28.3465.
  transform->Matrix().Translate(56.69291f, -28.34646f);
  PDFLineDash dash(0x00FF, 1);
  new TPDFLineDashCommand(&root, dash);
  // an empty command writes its children only
  EXPECT_EQ(WrittenBy(root), Joined({"0 0 1 rg", "1 0 0 1 56.6929 -28.3465 cm", "[8 8] 0 d "}));

  // Each container brackets its contents: the layer with BDC and EMC, the region with q and Q. The
  // region's outline is closed and made the clip before its children are written, so the path
  // inside is drawn clipped.
  auto layer = std::make_unique<TPDFLayer>(QStringLiteral("L"), "/oc1");
  auto* clip = new TPDFClipRegion(layer.get());
  MoveTo(&clip->Commands(), 10, 20);
  LineTo(&clip->Commands(), 30, 20);
  // A path without settings of its own still writes its colour and width, black and 0, so it does
  // not take them from what was drawn before.
  auto* path = new TPDFStrokePath(clip);
  MoveTo(&path->Commands(), 1, 2);
  LineTo(&path->Commands(), 3, 4);
  EXPECT_EQ(WrittenBy(*layer), Joined({"/OC /oc1 BDC", "q", "10 20 m", "30 20 l", "h W n", "0 0 0 RG", "0 w",
                                       "1 2 m", "3 4 l", "S", "Q", "EMC"}));
  // a number that is not finite is written as 0
  TPDFPathCommandList odd;
  // One point with a count of two is written twice, and a count of zero writes the operator alone
  // whatever point is given.
  AddCommand(&odd, pdfPathLine, 2, {std::numeric_limits<float>::quiet_NaN(), 5});
  AddCommand(&odd, pdfPathClose, 0, {1, 1});
  QBuffer written;
  written.open(QIODevice::WriteOnly);
  WriteCommands(&odd, &written);
  EXPECT_EQ(written.data(), Joined({"0 5 0 5 l", "h"}));
  TPDFChildContainer other;
  EXPECT_EQ(MessageOf([&] { layer->SetParent(&other); }), QStringLiteral("Нельзя изменить владельца слоя"));
  // The command made by MoveTo has a single point, so index 1 is already outside.
  EXPECT_EQ(MessageOf([&] { clip->Commands().Commands(0)->SetPoint(1, TPDFPoint()); }),
            QStringLiteral("Индекс 1 выходит за пределы массива точек."));
}

// A path far longer than one write block, and commands of several points among those of
// one: every command is written once, in order, whole.
TEST(PdfGraphicTreeTest, ALongPathIsWrittenWholeAndInOrder) {
  // The expected text is built beside the path from integers and a fixed ".25", without the float
  // formatting under test. Quarters are exact in a float at this size, so the two texts can be
  // equal.
  TPDFStrokePath path;
  QByteArray expected = "0 0 0 RG\r\n0 w\r\n";
  for (int i = 0; i < 20000; ++i) {
    if (i % 5000 == 0) {
      // Three copies of one point under a single operator, placed among commands of one point,
      // vary the length of a command.
      AddCommand(&path.Commands(), pdfPathMove, 3, {float(i), 0.5f});
      expected += QByteArray::number(i) + " 0.5 " + QByteArray::number(i) + " 0.5 " + QByteArray::number(i) +
                  " 0.5 m\r\n";
    }
    LineTo(&path.Commands(), float(i), float(i) + 0.25f);
    expected += QByteArray::number(i) + ' ' + QByteArray::number(i) + ".25 l\r\n";
  }
  AddCommand(&path.Commands(), pdfPathClose, 0, {});
  expected += "h\r\nS\r\n";
  // 20000 lines, a move at each of 0, 5000, 10000 and 15000, and the closing command.
  ASSERT_EQ(path.Commands().Count(), 20005);
  // Command 0 is the first move, so the first line is command 1; its point must not be shifted by
  // the three points before it.
  EXPECT_EQ(path.Commands().Commands(1)->Points(0).y, 0.25f);
  const QByteArray written = WrittenBy(path);
  // Makes sure the path is long enough for the comparison to mean something: the text must pass
  // 262144 bytes.
  EXPECT_GT(written.size(), 65536 * 4);
  EXPECT_EQ(written, expected);
  EXPECT_THROW(path.Commands().Commands(20005), PDFExceptionInvalidIndex);
}

// Deliberate mend: a dash no viewer can draw is written solid.
TEST(PdfGraphicTreeTest, DashLines_Mend) {
  const auto dash = [](std::initializer_list<float> values) {
    PDFLineDash d;
    for (float v : values) d.Values().Add(std::make_unique<PDFFloat>(v));
    return d;
  };
  // A zero beside a positive length is kept. A list is replaced by the solid line when all its
  // lengths are zero, when they would be zero in four decimals, as 0.00001 is, or when one is
  // negative or not finite.
  const struct {
    PDFLineDash dash;
    const char* line;
  } cases[] = {
      {PDFLineDash(), "[] 0 d "},
      {PDFLineDash(0x00FF, 1), "[8 8] 0 d "},
      {PDFLineDash(0x0F0F, 0.5f), "[2 2 2 2] 0 d "},
      {dash({3, 0}), "[3 0] 0 d "},
      {dash({0, 0}), "[] 0 d "},
      {dash({0.00001f, 0}), "[] 0 d "},
      {dash({2, -1}), "[] 0 d "},
      {dash({2, std::numeric_limits<float>::infinity()}), "[] 0 d "},
  };
  for (const auto& c : cases) EXPECT_EQ(PDFDashLine(c.dash), QByteArray(c.line) + "\r\n") << c.line;
}

// ---------------------------------------------------------------- direct canvas

TEST_F(PdfCanvasDirect, LayersAreKeyedAndBracketTheirDrawing) {
  // The second argument decides whether the layer is also opened as the current container. The
  // layers added with false get a key and a name but leave no lines in the content.
  TPDFLayer* images = Canvas->AddLayer(QStringLiteral("Images"), true);
  Canvas->SetLineWidth(0.5669f);
  Canvas->DrawLines(kSquare, 2);
  // The first call closes the layer; the second finds nothing open and says so instead of raising.
  EXPECT_TRUE(Canvas->PopContainer());
  EXPECT_FALSE(Canvas->PopContainer());
  TPDFLayer* second = Canvas->AddLayer(QString(), false);
  EXPECT_EQ(images->Key(), "/oc1");
  EXPECT_EQ(second->Key(), "/oc2");
  EXPECT_EQ(second->Name(), QStringLiteral("Layer 2"));
  // keys never repeat, whatever case a key was given
  second->SetKey("/OC3");
  TPDFLayer* third = Canvas->AddLayer(QString(), false);
  // The next number would be 3, but that key is taken in capital letters, so it is skipped; the
  // default name uses the same number as the key.
  EXPECT_EQ(third->Key(), "/oc4");
  EXPECT_EQ(third->Name(), QStringLiteral("Layer 4"));
  // Lookup ignores case, in line with the way keys are kept apart.
  EXPECT_EQ(Canvas->FindLayer("/OC1"), images);
  EXPECT_EQ(Canvas->FindLayer("/oc9"), nullptr);
  EXPECT_EQ(Content(), Joined({"/OC /oc1 BDC", "0 0 0 RG", "0.5669 w", "10 20 m", "30 20 l", "S", "EMC"}));
}

TEST_F(PdfCanvasDirect, OpenContainersAreClosedAtSave) {
  Canvas->AddLayer(QStringLiteral("Outer"), true);
  Canvas->BeginClip(kSquare, 4);
  Canvas->AddLayer(QStringLiteral("Inner"), true);
  // Has to be read before Content, because writing closes what is open.
  EXPECT_EQ(Canvas->ContainerDepth(), 3);
  // Closing goes from the inside out: the inner layer's EMC, the region's Q, then the outer EMC.
  EXPECT_EQ(Content(), Joined({"/OC /oc1 BDC", "q", "10 20 m", "30 20 l", "30 40 l", "10 40 l", "h W n",
                               "/OC /oc2 BDC", "EMC", "Q", "EMC"}));
  EXPECT_EQ(Canvas->ContainerDepth(), 0);
  // Closing a layer does not remove it; the document's list still needs both.
  EXPECT_EQ(Canvas->LayerCount(), 2);
}

TEST_F(PdfCanvasDirect, EndClipClosesTheNearestRegion) {
  Canvas->EndClip();  // none open: nothing
  // Without points no region is opened and null is returned, so the later EndClip calls find only
  // the region of two points.
  EXPECT_EQ(Canvas->BeginClip(kSquare, 0), nullptr);
  EXPECT_EQ(Canvas->BeginClip(nullptr, 3), nullptr);
  Canvas->BeginClip(kSquare, 2);
  Canvas->AddLayer(QStringLiteral("In the clip"), true);
  // The operators must nest, so the layer inside cannot stay open while the region's Q is written.
  Canvas->EndClip();  // closes the layer, then the region
  Canvas->EndClip();
  // Anything written now must come after the closing Q, which shows that both containers were
  // left.
  Canvas->WriteCommand("after");
  EXPECT_EQ(Content(), Joined({"q", "10 20 m", "30 20 l", "h W n", "/OC /oc1 BDC", "EMC", "Q", "after"}));
  // the layer outlives the region it was opened in
  EXPECT_EQ(Canvas->Layers(0)->Name(), QStringLiteral("In the clip"));
}

TEST_F(PdfCanvasDirect, DashesTransformsAndLines) {
  Canvas->SetLineDash(PDFLineDash(0x00FF, 1));
  Canvas->SetLineDash(PDFLineDash(0x00FF, 1));  // the same dash: one line
  Canvas->SetLineDash(PDFLineDash());
  // A neutral transformation asked of the canvas is still written as a line; only a repeated dash
  // is skipped.
  Canvas->Translate(0, 0);
  Canvas->Rotate(90);
  Canvas->Scale(2, 0.5f);
  Canvas->SaveState();
  Canvas->RestoreState();
  const TPDFPoint five[5] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
  // The points are taken in pairs, so five give two lines and one is left over. In direct mode the
  // path is already written, so there is none to return.
  EXPECT_EQ(Canvas->DrawLines(five, 5), nullptr);  // the fifth point is dropped
  EXPECT_EQ(Canvas->DrawLines(five, 1), nullptr);  // nothing for one point
  // The lowest byte of a colour is red, so 0x0000FF is written as "1 0 0".
  Canvas->SetColor(0x0000FF);
  Canvas->DrawPolyline(five, 3, true);
  EXPECT_EQ(Content(), Joined({"[8 8] 0 d ", "[] 0 d ", "1 0 0 1 0 0 cm", "0 1 -1 0 0 0 cm", "2 0 0 0.5 0 0 cm", "q",
                               "Q", "0 0 0 RG", "0 w", "0 0 m", "1 1 l", "2 2 m", "3 3 l", "S", "1 0 0 RG", "0 w",
                               "0 0 m", "1 1 l", "2 2 l", "h", "S"}));
}

TEST_F(PdfCanvasDirect, TransparencyStatesAreReused) {
  // Drawn while alpha is still 1, so this line must come without a state.
  Canvas->DrawLines(kSquare, 2);
  Canvas->SetAlpha(0.5f);
  Canvas->DrawLines(kSquare, 2);
  // The second line with the same alpha has to reuse the first one's state and name.
  Canvas->DrawLines(kSquare, 2);
  // A path on the stack can be written directly; it gets its state from the canvas while it is
  // being written.
  TPDFFillPath fill;
  fill.SetAlpha(0.5f);
  fill.SetColor(0x808080);
  MoveTo(&fill.Commands(), 0, 0);
  LineTo(&fill.Commands(), 5, 0);
  Canvas->WriteDirect(&fill);
  // Two states for three transparent drawings: the strokes share one, and the fill needs its own
  // despite the equal alpha.
  EXPECT_EQ(Canvas->GraphicStateCount(), 2);
  const QList<QByteArray> lines = Lines(Content());
  EXPECT_EQ(lines.count("/GS1 gs"), 2);
  EXPECT_EQ(lines.count("/GS2 gs"), 1);
  // The last eight lines are the fill. The state is set between q and Q so that it ends with the
  // path.
  EXPECT_EQ(lines.mid(lines.size() - 8),
            QList<QByteArray>({"q", "/GS2 gs", "0.502 0.502 0.502 rg", "0 w", "0 0 m", "5 0 l", "f", "Q"}));
  // with alpha 1 there is no state at all
  EXPECT_EQ(lines.mid(0, 2), QList<QByteArray>({"0 0 0 RG", "0 w"}));
  const QByteArray file = Save();
  // The page's resources must list the names used in the content, and the numbers must lead to the
  // objects checked below.
  EXPECT_TRUE(file.contains("/ExtGState <</GS1 5 0 R /GS2 6 0 R>>"));
  EXPECT_TRUE(file.contains("5 0 obj\r\n<</Type /ExtGState /BM /Normal /CA 0.5>>"));
  EXPECT_TRUE(file.contains("6 0 obj\r\n<</Type /ExtGState /BM /Normal /ca 0.5>>"));
}

TEST_F(PdfCanvasDirect, CanvasThatNeverDrewLeavesAnEmptyStream) {
  // The layer is not opened, and there is no region to end, so neither call writes a byte.
  Canvas->AddLayer(QStringLiteral("Unused"), false);
  Canvas->EndClip();
  EXPECT_TRUE(Save().contains("4 0 obj\r\n<</Length 0>>\r\nstream\r\nendstream\r\nendobj"));
}

TEST_F(PdfCanvasDirect, Failures) {
  // This node lives on the stack, so the refusal must come before the canvas takes it over.
  TPDFGraphic node;
  EXPECT_EQ(MessageOf([&] { Canvas->AddChild(&node); }),
            QStringLiteral("Нельзя создать объект во время прямой записи данных"));
  EXPECT_EQ(MessageOf([&] { new TPDFStrokePath(Canvas); }),
            QStringLiteral("Нельзя создать объект во время прямой записи данных"));
  // A canvas made without a page is in recorded mode and has neither a resource dictionary nor an
  // object list; the next three calls each need one of these.
  TPDFCanvas loose;
  EXPECT_EQ(MessageOf([&] { loose.WriteDirect(nullptr); }),
            QStringLiteral("Запись объектов доступна только в режиме прямой записи"));
  EXPECT_EQ(MessageOf([&] { loose.AddResource("/Font", "/F1", PDFInt(1)); }),
            QStringLiteral("Для объекта TPDFCanvas не установлен словарь ресурсов."));
  TPDFGraphicState state;
  state.SetAlpha(0.5f);
  EXPECT_EQ(MessageOf([&] { loose.GetGraphicStateName(state); }),
            QStringLiteral("Канва не связана со списком объектов документа"));
  // a path that cannot register its transparency is refused, not drawn opaque
  TPDFStrokePath alone;
  alone.SetAlpha(0.5f);
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  EXPECT_EQ(MessageOf([&] { alone.Write(&out); }),
            QStringLiteral("Полупрозрачный объект не связан с канвой PDF страницы"));
  // the canvas is the node's only while it writes, also when writing fails
  Canvas->WriteDirect(&alone);
  EXPECT_EQ(alone.AssignedCanvas(), nullptr);
  // Here the write fails halfway, and the loan must be taken back even so.
  TPDFText text;
  text.AddItem(QStringLiteral("no font"));
  EXPECT_EQ(MessageOf([&] { Canvas->WriteDirect(&text); }), QStringLiteral("Для текста не установлен шрифт."));
  EXPECT_EQ(text.AssignedCanvas(), nullptr);
}

// ---------------------------------------------------------------- recorded canvas

TEST_F(PdfCanvasRecorded, TreeIsWrittenAtSave) {
  // The layer stays open while the region is opened in it, which gives the nesting layer, region,
  // path checked below.
  TPDFLayer* layer = Canvas->AddLayer(QStringLiteral("Plan"), true);
  TPDFClipRegion* clip = Canvas->BeginClip(kSquare, 3);
  // Writes no line by itself; the width is taken into the path drawn next, as its "2 w".
  Canvas->SetLineWidth(2);
  Canvas->SetLineDash(PDFLineDash(0x00FF, 0.5f));
  TPDFStrokePath* path = Canvas->DrawPolyline(kSquare, 2, false);
  ASSERT_NE(path, nullptr);
  // In recorded mode DrawPolyline returns the path, and it hangs in the innermost open container.
  EXPECT_EQ(path->Parent(), clip);
  EXPECT_EQ(clip->Parent(), layer);
  Canvas->EndClip();
  // The region is closed but the layer is not, so this matrix comes between Q and EMC.
  Canvas->Translate(5, 5);
  // Leaves all open containers at once, so the fill becomes a neighbour of the layer and follows
  // its EMC.
  Canvas->SetContainer(nullptr);
  auto* fill = new TPDFFillPath(Canvas);
  fill->SetAlpha(0.5f);
  fill->SetColor(0x808080);
  fill->Scale(2, 2);
  MoveTo(&fill->Commands(), 0, 0);
  LineTo(&fill->Commands(), 1, 0);
  // The dash has runs of eight bits at 0.5, so "[4 4]". The fill's matrix comes first inside its
  // q, then the state, the colour and the width.
  EXPECT_EQ(Content(), Joined({"/OC /oc1 BDC", "q", "10 20 m", "30 20 l", "30 40 l", "h W n", "[4 4] 0 d ",
                               "0 0 0 RG", "2 w", "10 20 m", "30 20 l", "S", "Q", "1 0 0 1 5 5 cm", "EMC",
                               // one q before the matrix, one Q at the end
                               "q", "2 0 0 2 0 0 cm", "/GS1 gs", "0.502 0.502 0.502 rg", "0 w", "0 0 m", "1 0 l",
                               "f", "Q"}));
  // Writing reads the tree without using it up, so it can be repeated.
  EXPECT_EQ(Content(), Content());
  // states made while the first save wrote the tree are found again by the second
  const QByteArray saved = Save();
  EXPECT_EQ(Save(), saved);
  EXPECT_EQ(Canvas->GraphicStateCount(), 1);
  // Direct mode cannot keep nodes, so the layers, the children and the content are all gone after
  // the switch.
  Canvas->SetDirectMode();  // discards the record
  EXPECT_EQ(Canvas->ChildCount(), 0);
  EXPECT_EQ(Canvas->LayerCount(), 0);
  EXPECT_EQ(Content(), QByteArray());
}

// Paths nothing changes after they are drawn keep only their lines: they must still come
// in the drawing's order around other nodes, inside the container open when drawn, and a
// transparent one gets its state from the canvas it is saved with.
TEST_F(PdfCanvasRecorded, FinishedPathsKeepTheDrawingOrder) {
  // The third argument draws separate pairs and the fourth closes the line: with pairs the four
  // corners give two moves and two lines, and the closed three end with "h".
  Canvas->StrokePoints(kSquare, 2, false, false);
  Canvas->SaveState();  // a node between two runs of lines
  // The colour holds for the drawings after it, also inside the layer and after it, but the
  // finished fill below brings its own.
  Canvas->SetColor(0x0000FF);
  Canvas->StrokePoints(kSquare, 4, true, false);
  Canvas->AddLayer(QStringLiteral("Plan"), true);
  Canvas->StrokePoints(kSquare, 3, false, true);
  auto fill = std::make_unique<TPDFFillPath>();
  fill->SetAlpha(0.5f);
  MoveTo(&fill->Commands(), 1, 2);
  // Ownership passes to the canvas, so the path can no longer be changed after this call.
  Canvas->AddFinishedPath(std::move(fill));
  Canvas->PopContainer();
  // Starts at the third corner, (30, 40), so this run cannot be confused with the first.
  Canvas->StrokePoints(kSquare + 2, 2, false, false);
  const QByteArray expected =
      Joined({"0 0 0 RG", "0 w", "10 20 m", "30 20 l", "S", "q", "1 0 0 RG", "0 w", "10 20 m", "30 20 l", "30 40 m",
              "10 40 l", "S", "/OC /oc1 BDC", "1 0 0 RG", "0 w", "10 20 m", "30 20 l", "30 40 l", "h", "S", "q",
              "/GS1 gs", "0 0 0 rg", "0 w", "1 2 m", "f", "Q", "EMC", "1 0 0 RG", "0 w", "30 40 m", "10 40 l", "S"});
  EXPECT_EQ(Content(), expected);
  // The second writing must find the state made by the first and not register another.
  EXPECT_EQ(Content(), expected);

  // the same drawing in a second document: its state is its own, not the first's
  TkvPDFDocument other;
  TPDFCanvas* canvas = other.AddPage()->Canvas();
  auto again = std::make_unique<TPDFFillPath>();
  // A different alpha from the first document's, yet the name is GS1 again, because the numbering
  // starts afresh in each document.
  again->SetAlpha(0.25f);
  canvas->AddFinishedPath(std::move(again));
  QBuffer out;
  out.open(QIODevice::ReadWrite);
  canvas->Write(&out);
  // A path without commands still writes its settings and its painting operator.
  EXPECT_EQ(out.data(), Joined({"q", "/GS1 gs", "0 0 0 rg", "0 w", "f", "Q"}));
  EXPECT_EQ(canvas->GraphicStateCount(), 1);
  EXPECT_EQ(Canvas->GraphicStateCount(), 1);
}

// ---------------------------------------------------------------- texts

TEST(PdfTextTest, StateAndRuns) {
  TPDFObjects objects;
  auto* font = new TPDFObject(&objects);
  font->SetName("/F1");
  TPDFText text;
  // An empty run still needs a font, so a text with only this run is refused.
  TPDFTextItem* empty = text.AddItem(QString());
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  // neither the run nor the text has a font
  EXPECT_EQ(MessageOf([&] { text.Write(&out); }), QStringLiteral("Для текста не установлен шрифт."));
  EXPECT_EQ(MessageOf([&] { TPDFTextItem orphan(nullptr); }), QStringLiteral("Объект должен быть связан с текстом"));
  EXPECT_EQ(MessageOf([&] { text.WriteState(&out, true, nullptr); }), QStringLiteral("Для текста не установлен шрифт."));
  // A run starts with no colour of its own, while the text itself starts with black.
  EXPECT_EQ(empty->Color(), PDFNoColor);
  EXPECT_EQ(text.Color(), 0);
}

class PdfTextFonts : public PdfCanvasDirect {
protected:
  void SetUp() override {
    // The manager is handed over before the page is made, so it is in place when a test asks for
    // its first font.
    Document.Fonts()->SetFontManager(&Manager);
    PdfCanvasDirect::SetUp();
  }
  TPDFFont* Font(const QString& family) {
    TkvLogFont logFont;
    logFont.FaceName = family;
    TPDFFont* font = Document.Fonts()->FindOrCreate(&logFont);
    Canvas->UseFont(font);
    return font;
  }
  TkvFontManager Manager;
};

TEST_F(PdfTextFonts, TextLines) {
  TPDFFont* font = Font(QStringLiteral("DejaVu Sans"));
  // The font comes from the test machine; without it the rest of the test would have nothing to
  // write with.
  ASSERT_NE(font, nullptr);
  TPDFText text;
  text.SetFont(font);
  text.SetSize(10);
  text.Translate(100.5f, 200);
  text.AddItem(QStringLiteral("AB"));
  // An empty run writes its position but no "Tj".
  TPDFTextItem* second = text.AddItem(QString());
  second->SetPosition({0, -12});
  TPDFText bare;  // no font of its own and no size: no "Tf", no position
  bare.SetColor(PDFNoColor);
  // The font set on the run alone is enough to pass the font check.
  bare.AddItem(QString())->SetFont(font);
  Canvas->WriteDirect(&text);
  Canvas->WriteDirect(&bare);
  const QList<QByteArray> lines = Lines(Content());
  // Eight lines come from the first text and two from the bare one, which leaves only BT and ET.
  ASSERT_EQ(lines.size(), 10);
  EXPECT_EQ(lines.mid(0, 5), QList<QByteArray>({"BT", font->Name() + " 10 Tf", "0 0 0 rg", "0 0 0 RG",
                                                 "1 0 0 1 100.5 200 Tm"}));
  EXPECT_TRUE(lines[5].startsWith('<') && lines[5].endsWith("> Tj")) << lines[5].constData();
  // The angle brackets, four hex digits for each of the two glyphs, and " Tj" make 13 bytes.
  EXPECT_EQ(lines[5].size(), 1 + 8 + 1 + 3);  // two glyph groups
  EXPECT_EQ(lines.mid(6), QList<QByteArray>({"0 -12 Td", "ET", "BT", "ET"}));
}

// ---------------------------------------------------------------- JPEG pictures

TEST(PdfJpegTest, HeaderReaderRefusesBadData) {
  const QByteArray good = JpegOf(Solid(64, 48, Qt::red));
  const TPDFJpegInfo info = PDFReadJpegInfo(good);
  EXPECT_EQ(info.Width, 64);
  EXPECT_EQ(info.Height, 48);
  EXPECT_EQ(info.Components, 3);
  EXPECT_EQ(PDFReadJpegInfo(JpegOf(Solid(5, 7, Qt::gray, QImage::Format_Grayscale8))).Components, 1);

  // Start of the baseline frame header. After the two marker bytes come two bytes of length, one
  // of precision, two of height, two of width and the number of components, so the offsets from
  // here are 4 for precision, 7 and 8 for width, and 9 for components.
  const qsizetype frame = good.indexOf("\xFF\xC0");
  ASSERT_GT(frame, 0);
  QByteArray zeroWidth = good;
  zeroWidth[frame + 7] = 0;
  zeroWidth[frame + 8] = 0;
  QByteArray twelveBits = good;
  twelveBits[frame + 4] = 12;
  QByteArray shortLength = good;
  // Bytes 4 and 5 are the length of the first segment after the start marker. A length counts its
  // own two bytes, so 1 is impossible, and a reader that trusted it would step backwards.
  shortLength[4] = 0;
  shortLength[5] = 1;
  const QString truncated = QStringLiteral("Изображение JPEG обрезано.");
  const QString malformed = QStringLiteral("Ошибка в заголовке изображения JPEG.");
  // Each row breaks the header at one place and names the message expected there. Byte strings
  // with zeros inside are given with their length, or they would end early and test another case.
  const struct {
    const char* name;
    QByteArray bytes;
    QString message;
  } cases[] = {
      {"empty", QByteArray(), QStringLiteral("Данные не являются изображением JPEG.")},
      {"PNG", QByteArray("\x89PNG\r\n\x1a\n", 8), QStringLiteral("Данные не являются изображением JPEG.")},
      {"SOI only", QByteArray("\xFF\xD8", 2), truncated},
      {"cut in a segment", good.left(10), truncated},
      {"cut in the frame header", good.left(frame + 6), truncated},
      {"garbage between segments", QByteArray("\xFF\xD8\x00\x00", 4), malformed},
      {"length below 2", shortLength, malformed},
      {"scan before frame", QByteArray("\xFF\xD8\xFF\xDA\x00\x02", 6),
       QStringLiteral("В изображении JPEG нет заголовка кадра.")},
      {"end before frame", QByteArray("\xFF\xD8\xFF\xD9", 4), QStringLiteral("В изображении JPEG нет заголовка кадра.")},
      {"no size", zeroWidth, QStringLiteral("В изображении JPEG не указаны размеры.")},
      {"12 bits", twelveBits, QStringLiteral("Изображения JPEG с точностью 12 бит не поддерживаются.")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MessageOf([&] { PDFReadJpegInfo(c.bytes); }), c.message) << c.name;
}

TEST(PdfJpegTest, PicturesByComponents) {
  TkvPDFDocument document;
  TPDFPage* page = document.AddPage();
  const QByteArray colour = JpegOf(Solid(64, 48, Qt::blue));
  const QByteArray grey = JpegOf(Solid(16, 8, Qt::gray, QImage::Format_Grayscale8));
  TPDFPicture* rgb = page->AddPicture(colour);
  TPDFPicture* gray = page->AddPicture(grey);
  // The number in the name is the picture's object number, as the resources below show with "/Img5
  // 5 0 R".
  EXPECT_EQ(rgb->Name(), "/Img5");
  EXPECT_EQ(gray->Name(), "/Img6");
  EXPECT_EQ(rgb->Width(), 64);
  EXPECT_EQ(rgb->Height(), 48);
  EXPECT_EQ(rgb->Dictionary().ToString(), "<</Type /XObject /Subtype /Image /Length " +
                                               QByteArray::number(colour.size()) +
                                               " /Filter /DCTDecode /Width 64 /Height 48 /ColorSpace /DeviceRGB "
                                               "/BitsPerComponent 8>>");
  // The colour space follows the number of components in the JPEG header: one is grey, three are
  // RGB.
  EXPECT_EQ(gray->Dictionary().GetText("/ColorSpace"), "/DeviceGray");
  // the JPEG bytes go in unchanged
  rgb->Data()->seek(0);
  EXPECT_EQ(rgb->Data()->readAll(), colour);
  EXPECT_EQ(page->Resources().GetText("/XObject"), "<</Img5 5 0 R /Img6 6 0 R>>");

  // a picture that cannot be embedded leaves nothing behind
  const int count = document.Objects()->Count();
  EXPECT_EQ(MessageOf([&] { page->AddPicture(QByteArray("not a picture")); }),
            QStringLiteral("Данные не являются изображением JPEG."));
  QByteArray twoComponents = colour;
  // Only the component count is changed, so the header still reads well and the refusal comes from
  // choosing the pixel format.
  twoComponents[twoComponents.indexOf("\xFF\xC0") + 9] = 2;
  EXPECT_EQ(MessageOf([&] { page->AddPicture(twoComponents); }),
            QStringLiteral("Формат пикселей '2' не обрабатывается"));
  EXPECT_EQ(document.Objects()->Count(), count);
  // No bytes at all means no picture and gives null, while bytes that are not a JPEG raise.
  EXPECT_EQ(page->AddPicture(QByteArray()), nullptr);
  TPDFPage loose(nullptr);
  EXPECT_EQ(MessageOf([&] { loose.AddPicture(colour); }),
            QStringLiteral("Страница не связана с PDF документом"));
}

TEST(PdfJpegTest, CmykBecomesRgb) {
  const uint8_t red[4] = {0, 255, 255, 0};  // no cyan, full magenta and yellow
  const QByteArray cmyk = CmykJpeg(24, 16, red);
  EXPECT_EQ(PDFReadJpegInfo(cmyk).Components, 4);
  // Says that the inks are stored inverted; without that the converted colour would be the
  // opposite one.
  EXPECT_TRUE(PDFReadJpegInfo(cmyk).Adobe);
  TPDFObjects objects;
  auto* picture = new TPDFPicture(&objects);
  // The conversion happens here: the stored data is a new JPEG of three components, not the bytes
  // passed in.
  picture->Assign(cmyk);
  EXPECT_EQ(picture->Dictionary().GetText("/ColorSpace"), "/DeviceRGB");
  picture->Data()->seek(0);
  const QByteArray converted = picture->Data()->readAll();
  EXPECT_EQ(PDFReadJpegInfo(converted).Components, 3);
  const QImage decoded = QImage::fromData(converted, "JPEG");
  ASSERT_FALSE(decoded.isNull());
  // A pixel in the middle of the 24 by 16 picture. The limits leave room for two lossy
  // compressions, the source's and the converted one's.
  const QColor pixel = decoded.pixelColor(12, 8);
  EXPECT_GT(pixel.red(), 230);
  EXPECT_LT(pixel.green(), 25);
  EXPECT_LT(pixel.blue(), 25);
  // a CMYK header without its tables fails with the library's message, not a crash
  EXPECT_TRUE(MessageOf([&] { PDFJpegCmykToRgb(cmyk.left(200)); })
                  .startsWith(QStringLiteral("Ошибка преобразования изображения JPEG")));
}

// ---------------------------------------------------------------- whole documents

TEST(PdfCanvasDocumentTest, PagesPassQpdfAndRender) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TkvFontManager manager;
  TkvPDFDocument document;
  document.Fonts()->SetFontManager(&manager);

  TPDFPage* first = document.AddPage();
  TPDFCanvas* canvas = first->Canvas();
  canvas->SetDirectMode();
  // A name with Cyrillic letters and brackets takes the document through UTF-16 text and the
  // escaping of delimiters.
  canvas->AddLayer(QStringLiteral("Заливка (1)"), true);
  // Each rectangle is a path on the stack, written before the lambda returns, so it lands in
  // whichever container is open at the call.
  const auto fillRect = [&](float x, float y, float w, float h, int32_t colour, float alpha) {
    TPDFFillPath path;
    path.SetColor(colour);
    path.SetAlpha(alpha);
    MoveTo(&path.Commands(), x, y);
    LineTo(&path.Commands(), x + w, y);
    LineTo(&path.Commands(), x + w, y + h);
    LineTo(&path.Commands(), x, y + h);
    canvas->WriteDirect(&path);
  };
  fillRect(100, 100, 100, 100, 0x0000FF, 1);  // red
  // Half of red over white keeps red at 255 and leaves green and blue near 128, the colour probed
  // below.
  fillRect(300, 100, 100, 100, 0x0000FF, 0.5f);  // half red over white
  canvas->PopContainer();
  const TPDFPoint clip[4] = {{100, 400}, {150, 400}, {150, 450}, {100, 450}};
  canvas->BeginClip(clip, 4);
  // Covers 50..250 by 350..550, far more than the region of 50 by 50, so green outside the region
  // would show that clipping failed.
  fillRect(50, 350, 200, 200, 0x00FF00, 1);  // green, only inside the clip
  canvas->EndClip();
  canvas->AddLayer(QStringLiteral("Images"), true);
  TPDFPicture* blue = first->AddPicture(JpegOf(Solid(32, 32, Qt::blue)));
  canvas->DrawImage(blue, 300, 400, 100, 100, 0);
  const uint8_t red[4] = {0, 255, 255, 0};
  // The last argument turns the picture by 30 degrees; it also goes through the CMYK conversion.
  canvas->DrawImage(first->AddPicture(CmykJpeg(8, 8, red)), 450, 400, 50, 50, 30);
  canvas->DrawImage(first->AddPicture(JpegOf(Solid(8, 8, QColor(128, 128, 128), QImage::Format_Grayscale8))), 450, 600, 50,
                    50, 0);
  // Leaves the "Images" layer, so the lines and the text do not belong to it.
  canvas->SetContainer(nullptr);
  canvas->SetLineDash(PDFLineDash(0x00FF, 2));
  canvas->SetLineWidth(1.5f);
  canvas->SetAlpha(0.75f);
  const TPDFPoint lines[4] = {{50, 700}, {550, 700}, {50, 720}, {550, 720}};
  canvas->DrawLines(lines, 4);
  TPDFText text;
  // Takes the font that the canvas itself uses, so the test does not depend on a font family by
  // name.
  text.SetFont(canvas->GetPDFFont());
  text.SetSize(12);
  text.Translate(50, 750);
  text.AddItem(QStringLiteral("План этажа"));
  canvas->WriteDirect(&text);

  // a recorded second page
  TPDFPage* second = document.AddPage();
  TPDFCanvas* recorded = second->Canvas();
  recorded->AddLayer(QString(), true);
  recorded->Rotate(10);
  recorded->SetAlpha(0.3f);
  recorded->DrawPolyline(kSquare, 4, true);
  recorded->DrawImage(second->AddPicture(JpegOf(Solid(4, 4, Qt::yellow))), 10, 10, 40, 40, 0);

  const QString file = dir.filePath(QStringLiteral("canvas.pdf"));
  document.SaveToFile(file);
  // The structure is checked first, so a damaged file is reported as such and not only as wrong
  // pixels.
  ExpectQpdfCheck(file);

  // At 72 dots per inch one pixel is one PDF unit, so page coordinates can be used as pixel
  // positions without scaling. Only the first page is rendered.
  const pdf_test_tools::TToolRun run =
      RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"),
                                           QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                           QStringLiteral("-png"), file, dir.filePath(QStringLiteral("page"))});
  ASSERT_EQ(run.ExitCode, 0) << (run.Output + run.Errors).constData();
  // The tool adds the page number to the given prefix, which makes "page-1.png".
  const QImage page(dir.filePath(QStringLiteral("page-1.png")));
  ASSERT_FALSE(page.isNull());
  const int height = page.height();
  const auto at = [&](int x, int y) { return page.pixelColor(x, height - y); };  // PDF y goes up
  // The margin absorbs JPEG loss and rounding in the renderer, and is far smaller than the
  // difference between the colours tested.
  const auto near = [](QColor c, int r, int g, int b) {
    return std::abs(c.red() - r) <= 12 && std::abs(c.green() - g) <= 12 && std::abs(c.blue() - b) <= 12;
  };
  EXPECT_TRUE(near(at(150, 150), 255, 0, 0)) << at(150, 150).name().toStdString();
  EXPECT_TRUE(near(at(350, 150), 255, 128, 128)) << at(350, 150).name().toStdString();
  // Lies between the two rectangles, so neither may spread beyond its own sides.
  EXPECT_TRUE(near(at(250, 150), 255, 255, 255)) << at(250, 150).name().toStdString();
  EXPECT_TRUE(near(at(125, 425), 0, 255, 0)) << at(125, 425).name().toStdString();
  // Inside the green rectangle but outside the region.
  EXPECT_TRUE(near(at(75, 375), 255, 255, 255)) << "the clip keeps green out";
  EXPECT_TRUE(near(at(350, 450), 0, 0, 255)) << at(350, 450).name().toStdString();
  // The point is (20, 20) from the picture's origin. Turned back by 30 degrees it is about (27,
  // 7), well inside the 50 by 50 picture.
  EXPECT_TRUE(near(at(470, 420), 255, 0, 0)) << "the CMYK picture, turned: " << at(470, 420).name().toStdString();
  EXPECT_TRUE(near(at(475, 625), 128, 128, 128)) << at(475, 625).name().toStdString();
}

// A picture turned off the axes lands where the turn about its origin puts it: each
// quarter of a picture whose quarters differ is probed at its own centre, so a turn the
// wrong way or a flip shows.
TEST(PdfCanvasDocumentTest, ATurnedPictureKeepsEachQuarterInPlace) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TkvPDFDocument document;
  TPDFPage* page = document.AddPage();
  const QColor quarters[2][2] = {{Qt::red, Qt::green}, {Qt::blue, Qt::black}};  // the top row first
  QImage image(64, 64, QImage::Format_RGB32);
  // Each quarter is 32 pixels wide and high, and row 0 is the top, as in any QImage.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) image.setPixelColor(x, y, quarters[y / 32][x / 32]);
  // Width and height differ, so swapping the sides would move the quarters and be noticed.
  const float left = 300, bottom = 300, width = 200, height = 100, angle = 30;
  page->Canvas()->DrawImage(page->AddPicture(JpegOf(image)), left, bottom, width, height, angle);
  const QString file = dir.filePath(QStringLiteral("turned.pdf"));
  document.SaveToFile(file);

  const pdf_test_tools::TToolRun run = RunTool(
      QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"), file,
                                   dir.filePath(QStringLiteral("page"))});
  ASSERT_EQ(run.ExitCode, 0) << (run.Output + run.Errors).constData();
  // The document has a single page, so the file has this name without choosing a page.
  const QImage rendered(dir.filePath(QStringLiteral("page-1.png")));
  ASSERT_FALSE(rendered.isNull());
  const double turn = angle * M_PI / 180;
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < 2; ++column) {
      // the picture's unit square has its top row at the top (v = 1)
      const double u = (column + 0.5) / 2 * width, v = (1 - (row + 0.5) / 2) * height;
      // Turns the point about the lower left corner. For the top left quarter u is 50 and v is 75,
      // so x is 300 + 43.3 - 37.5 = 305.8 and y is 300 + 25 + 65 = 390, where red is expected.
      const double x = left + u * std::cos(turn) - v * std::sin(turn);
      const double y = bottom + u * std::sin(turn) + v * std::cos(turn);
      // Image rows count downwards, so y is taken from the height.
      const QColor seen = rendered.pixelColor(int(std::lround(x)), rendered.height() - int(std::lround(y)));
      const QColor& wanted = quarters[row][column];
      // The margin is wider than in the test above but still far below the distance between any
      // two of the four colours.
      EXPECT_TRUE(std::abs(seen.red() - wanted.red()) <= 24 && std::abs(seen.green() - wanted.green()) <= 24 &&
                  std::abs(seen.blue() - wanted.blue()) <= 24)
          << "quarter " << row << "," << column << " at " << x << "," << y << ": " << seen.name().toStdString();
    }
}

}  // namespace pdfcanvas_test
