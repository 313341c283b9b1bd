// Drawings into PDF and PDF pages back into drawing objects.
// Scene: 50,000 polylines, 50,000 polygons and 10,000 Cyrillic labels drawn through the PDF
// file scene onto one page in direct mode and saved, against cairo's PDF surface drawing
// the same (goal: at most 1.0 x cairo's time; cairo's rows carry "scene_ratio", the
// second without cairo's labels).
// Page: a page of 200,000 segments enumerated and built into drawing objects, against
// poppler-qt6 rendering it at 72 dpi (goal: at most 2 x; the render's row carries
// "collect_ratio").

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <poppler-qt6.h>

#include <chrono>
#include <memory>
#include <vector>

#include "docs/kv_pdffilescene.h"
#include "docs/kv_pdfpagecollector.h"
#include "docs/kv_pdfrenderer.h"
#include "docs/pdf/kv_pdfcanvas.h"
#include "docs/pdf/kv_pdfdocument.h"
#include "docs/pdf/kv_pdffontlist.h"
#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/objects/kv_lines.h"
#include "graphics/objects/kv_textobjects.h"
#include "ui/kv_pdfsettingsbase.h"

#include "kv_bench_app.h"

namespace bench_pdf_scene {

// Corner has 200 x 140 = 28,000 cells, so the shapes wrap round once: shape 28,000 lies exactly
// over shape 0, and 22,000 cells hold two of each kind.
constexpr int kShapes = 50000;  // of each kind
constexpr int kLabels = 10000;
constexpr int kSegments = 200000;

// The offscreen application and the font manager labels are measured with.
void App() {
  // The static's initialiser runs once per process. Every benchmark calls App before starting its
  // clock, so this set-up stays out of the times.
  static const bool ready = [] {
    kvbench::OffscreenApp();
    InstallAppFontManager(new TkvFontManager());
    return true;
  }();
  (void)ready;
}

// Made at the first call and removed with its files when statics are destroyed at exit. Iterations
// overwrite the same file in it.
QTemporaryDir& Dir() {
  static QTemporaryDir dir;
  return dir;
}

// Wall seconds per iteration, left by BM_Scene for BM_Cairo. The ratio depends on BM_Scene being
// registered first; when a filter leaves it out, this stays 0 and so does "scene_ratio".
double gSceneSeconds = 0;
// The same hand-over from BM_CollectPage to BM_PopplerRender72.
double gCollectSeconds = 0;

// A monotonic clock with an arbitrary zero: only differences between two calls mean anything.
double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A 1000 x 700 unit plan: shape i sits in cell (i % 200, i / 200 % 140).
void Corner(int i, double& x, double& y) {
  // The division comes before the second remainder. For i = 30,123 the column is 123 and the row
  // 150 % 140 = 10, which gives (615, 50).
  x = (i % 200) * 5.0;
  y = (i / 200 % 140) * 5.0;
}

QString Label(int i) { return QStringLiteral("Пом. %1").arg(i); }

// The tree is built at the first call and kept until the process ends, so all iterations draw the
// same objects. BM_Scene's untimed first drawing pays for building it.
TkvGraphicObject* Drawing() {
  static TkvGraphicObject* root = [] {
    auto* made = KvNewGraphic<TkvGraphicObject>();
    for (int i = 0; i < kShapes; ++i) {
      double x, y;
      Corner(i, x, y);
      auto* line = KvNewGraphic<TkvPolyLine>(made);
      line->SetParent(made);
      // An open line of three segments, inside a 5 x 5 cell. BM_Cairo repeats these coordinates by
      // hand; a change here must be made there too, or the two no longer draw the same.
      for (const TPoint3& p : {TPoint3(x, y, 0), TPoint3(x + 4, y, 0), TPoint3(x + 4, y + 4, 0), TPoint3(x, y + 3, 0)})
        line->GetPoints()->AddPoint(p);
      line->SetColor(0x202020);
      auto* polygon = KvNewGraphic<TkvPolygon2D>(made);
      polygon->SetParent(made);
      TkvArray<TPoint2F> points;
      for (TPoint2F p : {TPoint2F{float(x + 1), float(y + 1)}, TPoint2F{float(x + 3), float(y + 1)},
                         TPoint2F{float(x + 3), float(y + 2)}, TPoint2F{float(x + 1), float(y + 2)}})
        points.Add(p);
      polygon->SetPoints(points);
      // Read with red in the low byte, this is the (1, 0.75, 0) that BM_Cairo sets for its fills:
      // 0xC0 / 255 is about 0.75.
      polygon->SetColor(0x00C0FF);
    }
    for (int i = 0; i < kLabels; ++i) {
      double x, y;
      Corner(i, x, y);
      auto* text = KvNewGraphic<TkvText>(made);
      text->SetParent(made);
      // The offset and the height of 0.8 are those of BM_Cairo's labels. With 10,000 labels only
      // the first 50 rows of cells are used, so no two labels share a cell.
      text->NeedPosition()->SetXYZ(x + 0.5, y + 3.2, 0);
      text->SetFontHeight(0.8f);
      text->SetText(Label(i));
    }
    return made;
  }();
  return root;
}

// Each call has its own document and scene; of the drawing data only the tree from Drawing is
// carried over. Fonts, page content and saving are therefore paid for in every iteration.
void DrawThroughScene(const QString& file) {
  TkvPDFDocument document;
  document.Fonts()->SetFontManager(AppFontManager());
  TPDFPage* page = document.AddPage();
  page->Canvas()->SetDirectMode();
  TkvPDFFileScene scene;
  // The lookup's result is dereferenced unchecked, so the name must be one it knows. BM_Cairo's
  // page size is the same format written out in points and has to follow a change here.
  scene.GetExportSettings()->PaperFormat = *KvFindPaperFormat("A0");
  scene.DrawToPage(page, Drawing());
  Drawing()->Draw(&scene);
  document.SaveToFile(file);
}

void BM_Scene(benchmark::State& state) {
  App();
  const QString file = Dir().filePath(QStringLiteral("scene.pdf"));
  DrawThroughScene(file);  // polygons are triangulated at their first drawing
  const double start = Now();
  for (auto _ : state) DrawThroughScene(file);
  // The total is divided by the iterations, with at least 1 as divisor so that it can never be
  // zero.
  gSceneSeconds = (Now() - start) / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["bytes"] = double(QFile(file).size());
}
BENCHMARK(BM_Scene)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Cairo(benchmark::State& state) {
  App();
  const QByteArray file = Dir().filePath(QStringLiteral("cairo.pdf")).toLocal8Bit();
  const bool withLabels = state.range(0) != 0;
  // A0 in points, the plan fitted as the scene fits it
  const double pageW = 2383.94, pageH = 3370.39, s = (pageW - 2 * 14.17) / 1000.0;
  const double start = Now();
  for (auto _ : state) {
    cairo_surface_t* surface = cairo_pdf_surface_create(file.constData(), pageW, pageH);
    cairo_t* cr = cairo_create(surface);
    // Puts the origin at the lower left margin; the negative y scale after it turns the axis
    // upwards, so plan coordinates can be used unchanged. With s = 2355.6 / 1000, about 2.356, the
    // 700 unit height takes some 1,649 points and fits easily.
    cairo_translate(cr, 14.17, pageH - 14.17);
    cairo_scale(cr, s, -s);
    cairo_set_line_width(cr, 0);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    for (int i = 0; i < kShapes; ++i) {
      double x, y;
      Corner(i, x, y);
      // Set anew for each shape because the polygon below changes the source colour.
      cairo_set_source_rgb(cr, 0.125, 0.125, 0.125);
      cairo_move_to(cr, x, y);
      cairo_line_to(cr, x + 4, y);
      cairo_line_to(cr, x + 4, y + 4);
      cairo_line_to(cr, x, y + 3);
      cairo_stroke(cr);
      cairo_set_source_rgb(cr, 1, 0.75, 0);
      cairo_move_to(cr, x + 1, y + 1);
      cairo_line_to(cr, x + 3, y + 1);
      cairo_line_to(cr, x + 3, y + 2);
      cairo_line_to(cr, x + 1, y + 2);
      // Filling closes the open path by itself, so four points are enough for the rectangle.
      cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (int i = 0; i < (withLabels ? kLabels : 0); ++i) {
      double x, y;
      Corner(i, x, y);
      // Saving and restoring keeps each label's shift and scale from piling up on the next one.
      cairo_save(cr);
      cairo_translate(cr, x + 0.5, y + 3.2);
      // The second negative y scale undoes the page's flip, without which the text would stand
      // upside down. A font size of 1 then comes out 0.8 plan units high.
      cairo_scale(cr, 0.8, -0.8);
      cairo_set_font_size(cr, 1);
      cairo_move_to(cr, 0, 0);
      cairo_show_text(cr, Label(i).toUtf8().constData());
      cairo_restore(cr);
    }
    cairo_destroy(cr);
    // Finishing the surface completes the PDF, so it belongs inside the timed loop, just as
    // SaveToFile does in the scene's.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
  }
  const double seconds = (Now() - start) / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  // Below 1 the scene is the faster one: 0.9 s against 1.2 s gives 0.75.
  if (seconds > 0) state.counters["scene_ratio"] = gSceneSeconds / seconds;
}
// Arg 0: without the labels, cairo's shapes alone against the whole scene (labels too).
BENCHMARK(BM_Cairo)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

// Built once and shared, so the collector and poppler read identical bytes. Both benchmarks fetch
// them before starting their clocks.
QByteArray SegmentsPage() {
  static const QByteArray bytes = [] {
    TkvPDFDocument document;
    TPDFPage* page = document.AddPage();
    page->SetPaperFormat(PDFPaperFormats[PDFPaperA4]);
    TPDFCanvas* canvas = page->Canvas();
    canvas->SetDirectMode();
    std::vector<TPDFPoint> points;
    points.reserve(2 * kSegments);
    for (int i = 0; i < kSegments; ++i) {
      // 200,000 segments fill 400 rows of 500, so the row remainder never wraps. Segment 1,234 is
      // in column 234 of row 2 and starts at about (277.4, 22.2); the farthest end, near (569.7,
      // 459.5), is still on the A4 page.
      const float x = float(i % 500) * 1.1f + 20, y = float(i / 500 % 700) * 1.1f + 20;
      points.push_back({x, y});
      points.push_back({x + 0.8f, y + 0.6f});
    }
    // The count is of points, two for each segment: 400,000 in a single call.
    canvas->DrawLines(points.data(), int(points.size()));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    document.SaveToStream(&buffer);
    return out;
  }();
  return bytes;
}

void BM_CollectPage(benchmark::State& state) {
  App();
  const QByteArray pdf = SegmentsPage();
  const double start = Now();
  int objects = 0;
  for (auto _ : state) {
    kvpdf::THandle doc = kvpdf::OpenFromMemory(pdf.constData(), pdf.size());
    float w = 0, h = 0;
    kvpdf::GetPageSize(doc, 0, &w, &h);
    // The objects are built under a root of their own, apart from the collector, so they can still
    // be counted after the collector is gone.
    TkvGraphicObject* content = KvNewGraphic<TkvGraphicObject>();
    {
      TkvPDFPageCollector root(w, h);
      // The collector travels as the context pointer to its static callback. BuildObjects has to
      // wait until the enumeration has filled it.
      kvpdf::EnumPageNodes(doc, 0, &root, &TkvPDFPageCollector::NodeCallback);
      root.BuildObjects(content);
    }
    objects = content->GetChildCount();
    // Freed within the iteration: the teardown counts in the time, and memory does not grow from
    // one iteration to the next.
    TkvGraphicObject::Free(content);
    kvpdf::Free(doc);
  }
  gCollectSeconds = (Now() - start) / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  // Counts direct children only, so it can be lower than the number of segments if objects are
  // grouped.
  state.counters["top_objects"] = objects;
}
BENCHMARK(BM_CollectPage)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PopplerRender72(benchmark::State& state) {
  App();
  const QByteArray pdf = SegmentsPage();
  const double start = Now();
  for (auto _ : state) {
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::loadFromData(pdf);
    std::unique_ptr<Poppler::Page> page = doc->page(0);
    // 72 dpi makes one pixel per point, an image of about 595 x 842 for this page.
    const QImage image = page->renderToImage(72, 72);
    benchmark::DoNotOptimize(image.constBits());
  }
  const double seconds = (Now() - start) / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  if (seconds > 0) state.counters["collect_ratio"] = gCollectSeconds / seconds;
}
BENCHMARK(BM_PopplerRender72)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace bench_pdf_scene
