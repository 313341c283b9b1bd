// A drawing exported through the PDF file scene and rasterised by pdftoppm matches the
// same drawing rendered off-screen by the OpenGL scene (pixels under Xvfb).

#include "docs/kv_pdffilescene.h"
#include "docs/pdf/kv_pdfcanvas.h"
#include "docs/pdf/kv_pdfdocument.h"
#include "graphics/objects/kv_lines.h"
#include "ui/kv_pdfsettingsbase.h"

#include "docs/pdf/pdf_test_tools.h"
#include "kv_shapesdraw_testutil.h"

#include <QImage>
#include <QTemporaryDir>

#include <tuple>

namespace kv_pdfscenedraw_test {

using kvshapesdraw::ShapesDraw;

// Fills, an outline and a line over the whole view; the page is the view's 400 x 200
// points without margins, so one point of paper is one pixel of the view at 72 dpi.
TEST_F(ShapesDraw, PdfPageRasterMatchesTheOffscreenRender) {
  auto addOutline = [&](std::initializer_list<TPoint3> points, quint32 color, bool closed) {
    auto* line = Add<TkvPolyLine>();
    for (const TPoint3& p : points) line->GetPoints()->AddPoint(p);
    line->SetColor(color);
    line->SetOption(goClosed, closed);
    return line;
  };
  auto addFill = [&](std::initializer_list<TPoint2F> points, quint32 color) {
    auto* polygon = Add<TkvPolygon2D>();
    TkvArray<TPoint2F> array;
    for (TPoint2F p : points) array.Add(p);
    polygon->SetPoints(array);
    polygon->SetColor(color);
  };
  // the frame of the view in the background colour gives the fit
  addOutline({TPoint3(-10, -5, 0), TPoint3(10, -5, 0), TPoint3(10, 5, 0), TPoint3(-10, 5, 0)}, 0xFFFFFF, true);
  addFill({{-8, -4}, {-2, -4}, {-2, 3}, {-8, 3}}, 0x0000FF);
  addFill({{0, -3}, {8, -3}, {4, 4}}, 0xFF8000);
  addFill({{3, -4.5f}, {9, -4.5f}, {9, -3.5f}, {6, -2}, {3, -3.5f}}, 0x00A000);
  addOutline({TPoint3(-9, 4, 0), TPoint3(9, 4, 0)}, 0x000000, false);
  const QImage screen = Picture().convertToFormat(QImage::Format_RGB32);

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TkvPDFDocument document;
  TPDFPage* page = document.AddPage();
  page->Canvas()->SetDirectMode();
  TkvPDFFileScene scene;
  const float mm = 25.4f / 72;
  scene.GetExportSettings()->PaperFormat = {QByteArray(), 400 * mm, 200 * mm};
  TkvPdfMargins& margins = scene.GetExportSettings()->Margins;
  margins.SetLeft(0);
  margins.SetRight(0);
  margins.SetTop(0);
  margins.SetBottom(0);
  scene.DrawToPage(page, Root);
  Root->Draw(&scene);
  const QString file = dir.filePath(QStringLiteral("drawing.pdf"));
  document.SaveToFile(file);
  pdf_test_tools::ExpectQpdfCheck(file);
  const pdf_test_tools::TToolRun run = pdf_test_tools::RunTool(
      QStringLiteral("pdftoppm"),
      {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"), QStringLiteral("-singlefile"), file,
       dir.filePath(QStringLiteral("page"))});
  ASSERT_EQ(run.ExitCode, 0) << run.Errors.constData();
  const QImage paper = QImage(dir.filePath(QStringLiteral("page.png"))).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(paper.size(), screen.size());
  int differing = 0;
  for (int y = 0; y < screen.height(); ++y)
    for (int x = 0; x < screen.width(); ++x)
      if (!Near(screen.pixel(x, y), paper.pixel(x, y), 60)) ++differing;
  // edges may differ by a pixel (antialiasing), the areas must not
  EXPECT_LT(differing, screen.width() * screen.height() / 50) << differing << " pixels differ";
  // inside each fill both show its colour
  for (const auto& [x, y, colour] : {std::tuple{-5.0, 0.0, qRgb(255, 0, 0)}, std::tuple{4.0, 0.0, qRgb(0, 128, 255)},
                                     std::tuple{6.0, -3.5, qRgb(0, 160, 0)}}) {
    EXPECT_TRUE(Near(screen.pixel(Column(x), Row(y)), colour, 30));
    EXPECT_TRUE(Near(paper.pixel(Column(x), Row(y)), colour, 30));
  }
}

}  // namespace kv_pdfscenedraw_test
