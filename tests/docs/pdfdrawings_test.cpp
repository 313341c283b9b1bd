// Drawings as the draughtsman gets them on paper: a filled circle is one fill without
// seams, an image within its frame, rasterised by pdftoppm; an object that cannot be
// drawn costs only itself; a turned label turns the right way.

#include "docs/kv_pdffilescene.h"
#include "docs/pdf/kv_pdfcanvas.h"
#include "docs/pdf/kv_pdfdocument.h"
#include "docs/pdf/kv_pdffontlist.h"
#include "core/kv_log.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_pens.h"
#include "graphics/objects/kv_arrow.h"
#include "graphics/objects/kv_lines.h"
#include "graphics/objects/kv_pictures.h"
#include "graphics/objects/opengl/kv_bitmappicture.h"
#include "ui/kv_pdfsettingsbase.h"

#include "graphics/objects/opengl/kv_oglfonts_testutil.h"
#include "pdf/pdf_test_tools.h"
#include "pdf_scene_testutil.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace kv_pdfdrawings_test {

int CountOperator(const QByteArray& content, const QByteArray& op) {
  int count = 0;
  for (const QByteArray& line : content.split('\n')) {
    const QByteArray l = line.trimmed();
    if (l == op || l.endsWith(" " + op)) ++count;
  }
  return count;
}

// Pages of 400 x 400 points without margins over a drawing of -100..100 both ways: one
// drawing unit is two points, a point a pixel at 72 dpi.
class PdfDrawings : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    Document = std::make_unique<TkvPDFDocument>();
    Page = Document->AddPage();
    Scene = std::make_unique<TkvPDFFileScene>();
    const float mm = 25.4f / 72;
    Scene->GetExportSettings()->PaperFormat = {QByteArray(), 400 * mm, 400 * mm};
    TkvPdfMargins& margins = Scene->GetExportSettings()->Margins;
    margins.SetLeft(0);
    margins.SetRight(0);
    margins.SetTop(0);
    margins.SetBottom(0);
    Root = KvNewGraphic<TkvGraphicObject>();
    auto* frame = Add<TkvPolyLine>();
    for (const TPoint3& p : {TPoint3(-100, -100, 0), TPoint3(100, -100, 0), TPoint3(100, 100, 0), TPoint3(-100, 100, 0)})
      frame->GetPoints()->AddPoint(p);
    frame->SetColor(0xFFFFFF);
    frame->SetOption(goClosed, true);
  }
  void TearDown() override {
    TkvGraphicObject::Free(Root);
    Scene.reset();
    Document.reset();
  }
  template <class T>
  T* Add() {
    T* o = KvNewGraphic<T>(Root);
    o->SetParent(Root);
    return o;
  }
  // Draws the drawing onto the page (direct or recorded) and saves it.
  QString Export(bool direct, const QString& name = QStringLiteral("drawing.pdf")) {
    if (direct) Page->Canvas()->SetDirectMode();
    Scene->DrawToPage(Page, Root);
    Root->Draw(Scene.get());
    const QString file = Dir.filePath(name);
    Document->SaveToFile(file);
    return file;
  }
  QByteArray Content() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Page->Canvas()->Write(&buffer);
    return bytes;
  }
  QImage Raster(const QString& file) {
    const pdf_test_tools::TToolRun run = pdf_test_tools::RunTool(
        QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                                     QStringLiteral("-singlefile"), file, Dir.filePath(QStringLiteral("page"))});
    EXPECT_EQ(run.ExitCode, 0) << run.Errors.constData();
    return QImage(Dir.filePath(QStringLiteral("page.png"))).convertToFormat(QImage::Format_RGB32);
  }

  QTemporaryDir Dir;
  std::unique_ptr<TkvPDFDocument> Document;
  TPDFPage* Page = nullptr;
  std::unique_ptr<TkvPDFFileScene> Scene;
  TkvGraphicObject* Root = nullptr;
};

// A circle draws slice by slice; written as separate fills every slice edge showed as a
// light radial seam. One fill and one rim, in either canvas mode, and pdftoppm finds the
// disc's colour everywhere inside it.
TEST_F(PdfDrawings, AFilledCircleIsOneFillWithoutSeams) {
  for (const bool direct : {true, false}) {
    SCOPED_TRACE(direct ? "direct" : "recorded");
    if (!direct) {
      Document = std::make_unique<TkvPDFDocument>();
      Page = Document->AddPage();
    }
    auto* circle = Add<TkvCircle>();
    circle->SetRadius(80);
    circle->GetBrush()->SetColor(0x0000FF);
    circle->GetPen()->SetColor(0x000000);
    const QString file = Export(direct, direct ? QStringLiteral("direct.pdf") : QStringLiteral("recorded.pdf"));
    pdf_test_tools::ExpectQpdfCheck(file);
    const QByteArray content = Content();
    EXPECT_EQ(CountOperator(content, "f"), 1) << content.left(2000).constData();
    // the white frame and the circle's rim
    EXPECT_EQ(CountOperator(content, "S"), 2) << content.left(2000).constData();
    const QImage paper = Raster(file);
    ASSERT_EQ(paper.size(), QSize(400, 400));
    int off = 0, inside = 0;
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 400; ++x) {
        if (std::hypot(x + 0.5 - 200, y + 0.5 - 200) > 150) continue;
        ++inside;
        const QRgb c = paper.pixel(x, y);
        if (qRed(c) < 250 || qGreen(c) > 5 || qBlue(c) > 5) ++off;
      }
    EXPECT_GT(inside, 60000);
    EXPECT_EQ(off, 0) << "pixels inside the disc not of its colour";
    TkvGraphicObject::Free(circle);
  }
}

// The frame of an image goes around its picture as on screen (written before it, the
// picture covered it); a non-square picture fills its own width and height.
TEST_F(PdfDrawings, AnImageShowsItsFrameAroundItsPicture) {
  struct TCreatorBack {
    ~TCreatorBack() { KvRegisterBitmapPicture(); }
  } back;
  KvSetPictureCreator(KV_PICTURE_RASTER, [] { return KvNewGraphic<kvpdfscenetest::TJpegPicture>(); });
  auto* image = Add<TkvImage>();
  image->SetWidth(120);
  image->SetHeight(60);
  image->GetPosition()->SetPoint(TPoint3(-60, -30, 0));
  QImage red(64, 32, QImage::Format_RGB32);
  red.fill(qRgb(255, 0, 0));
  image->SetBitmap(red);
  ASSERT_TRUE(image->GetPicture() && image->GetPicture()->GetLoaded());
  const QString file = Export(true);
  pdf_test_tools::ExpectQpdfCheck(file);
  const QImage paper = Raster(file);
  ASSERT_EQ(paper.size(), QSize(400, 400));
  auto near = [](QRgb c, QRgb expected) {
    return std::abs(qRed(c) - qRed(expected)) < 40 && std::abs(qGreen(c) - qGreen(expected)) < 40 &&
           std::abs(qBlue(c) - qBlue(expected)) < 40;
  };
  // the picture over x 80..320, y 140..260 in pixels, nothing below or beside it
  for (const auto& [x, y] : {std::pair{200, 200}, std::pair{100, 150}, std::pair{300, 250}})
    EXPECT_TRUE(near(paper.pixel(x, y), qRgb(255, 0, 0))) << x << ", " << y;
  for (const auto& [x, y] : {std::pair{150, 300}, std::pair{150, 350}, std::pair{200, 120}, std::pair{340, 200}})
    EXPECT_TRUE(near(paper.pixel(x, y), qRgb(255, 255, 255))) << x << ", " << y;
  // a dark pixel on each edge of the frame, along all of it
  auto dark = [&](int x, int y) {
    const QRgb c = paper.pixel(x, y);
    return qRed(c) < 100 && qGreen(c) < 100 && qBlue(c) < 100;
  };
  int missing = 0;
  for (int y = 145; y <= 255; ++y) {
    if (!(dark(79, y) || dark(80, y))) ++missing;
    if (!(dark(319, y) || dark(320, y))) ++missing;
  }
  for (int x = 85; x <= 315; ++x) {
    if (!(dark(x, 139) || dark(x, 140))) ++missing;
    if (!(dark(x, 259) || dark(x, 260))) ++missing;
  }
  EXPECT_EQ(missing, 0) << "frame pixels not drawn";
}

// An object whose drawing raises, as a damaged one does.
class TFailingObject : public TkvGraphicObject {
public:
  using TkvGraphicObject::TkvGraphicObject;
  QString ClassName() const override { return QStringLiteral("TFailingObject"); }

protected:
  void DoDraw(TkvScene* scene) override {
    scene->SetPenColorOpaque(0x00FFFF);
    scene->DrawLine(TPoint3(-50, 0, 0), TPoint3(50, 0, 0));
    throw Exception(QStringLiteral("координата не число"));
  }
};

// The log records of the failing object's error, taken out of the log.
std::vector<QString> TakeLogged() {
  std::vector<QString> messages;
  for (TkvLogRecord& record : KvLog()->CollectFiles({}, 100000)) {
    if (!record.LoadFile() || !record.Message.contains(QStringLiteral("координата не число"))) continue;
    messages.push_back(record.Message);
    record.DeleteFile();
  }
  return messages;
}

// An object that cannot be drawn is left out and the objects after it still reach the
// sheet; its error goes to the log once, however often the drawing is drawn.
TEST_F(PdfDrawings, AnObjectThatFailsIsLeftOutAndTheRestWritten) {
  auto addLine = [&](TkvGraphicObject* parent, double y, quint32 color) {
    auto* line = KvNewGraphic<TkvPolyLine>(parent);
    line->SetParent(parent);
    line->GetPoints()->AddPoint(TPoint3(-90, y, 0));
    line->GetPoints()->AddPoint(TPoint3(90, y, 0));
    line->SetColor(color);
  };
  TakeLogged();  // what an earlier run left
  addLine(Root, -50, 0x0000FF);
  auto* group = Add<TkvGraphicObject>();
  auto* failing = KvNewGraphic<TFailingObject>(group);
  failing->SetParent(group);
  addLine(group, 20, 0x00FF00);
  addLine(Root, 50, 0xFF0000);
  Page->Canvas()->SetDirectMode();
  Scene->DrawToPage(Page, Root);
  ASSERT_NO_THROW(Root->Draw(Scene.get()));
  ASSERT_NO_THROW(Root->Draw(Scene.get()));
  const QString file = Dir.filePath(QStringLiteral("drawing.pdf"));
  Document->SaveToFile(file);
  pdf_test_tools::ExpectQpdfCheck(file);
  const QByteArray content = Content();
  // the lines before, beside and after it
  for (const char* colour : {"1 0 0 RG", "0 1 0 RG", "0 0 1 RG"}) EXPECT_TRUE(content.contains(colour)) << colour;
  const std::vector<QString> logged = TakeLogged();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_TRUE(logged[0].contains(QStringLiteral("TFailingObject"))) << logged[0].toStdString();
}

// A label turned by a quarter turn reads upward from its place, as on screen.
TEST_F(PdfDrawings, ARotatedLabelTurnsCounterclockwise) {
  kvtest::EnsureOGLFontManager();
  Document->Fonts()->SetFontManager(AppFontManager());
  Scene->DrawToPage(Page, Root);
  TkvFont* font = Scene->GetFont();
  font->SetName(QStringLiteral("Liberation Sans"));
  font->SetHeight(10);
  font->SetColor(0x000000);
  const TPoint3 at(0, 0, 0), rotation(0, 0, 90);
  Scene->DrawTextAt(&at, &rotation, QStringLiteral("ЭТАЖ ЭТАЖ"));
  const QString file = Dir.filePath(QStringLiteral("label.pdf"));
  Document->SaveToFile(file);
  pdf_test_tools::ExpectQpdfCheck(file);
  const QImage paper = Raster(file);
  ASSERT_EQ(paper.size(), QSize(400, 400));
  auto darkIn = [&](int x1, int y1, int x2, int y2) {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) n += qGray(paper.pixel(x, y)) < 128;
    return n;
  };
  // the anchor is the page's centre (200, 200); above it to the left, nothing below
  EXPECT_GT(darkIn(170, 40, 205, 195), 300);
  EXPECT_EQ(darkIn(195, 205, 230, 360), 0);
  EXPECT_EQ(darkIn(205, 40, 240, 195), 0);
}

}  // namespace kv_pdfdrawings_test
