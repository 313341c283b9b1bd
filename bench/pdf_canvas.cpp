// The PDF page canvas in direct mode, as the drawing editors use it: 200 pages of a
// 40 × 50 table (each cell its outline and a Cyrillic text) against cairo's PDF surface and
// QPdfWriter drawing the same (goal: at most 0.6 × cairo's time, busy machine or quiet; the
// counter "bytes" is the file size, "cpu_ms" the process's CPU time per iteration, and
// cairo's row has the canvas's ratios to it from the same run: "canvas_ratio" of the time,
// "canvas_cpu_ratio" of the CPU time), and one page of 1,000,000 segments (goal: peak memory
// growth below 16 MB). The peak is only meaningful in a process of its own (memory freed by
// the pages before is reused unseen, the counter "alone" is 0 then):
//   bench_pdf_canvas --benchmark_filter=MillionSegments

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <malloc.h>
#include <string>
#include <vector>

#include "docs/pdf/kv_pdfcanvas.h"
#include "docs/pdf/kv_pdfdocument.h"
#include "docs/pdf/kv_pdffont.h"
#include "docs/pdf/kv_pdffontlist.h"
#include "graphics/engine/kv_fonts.h"

namespace bench_pdf_canvas {

constexpr int kPages = 200;
constexpr int kColumns = 40;
constexpr int kRows = 50;
constexpr double kPageWidth = 595.2756;
constexpr double kPageHeight = 841.8897;
constexpr double kMargin = 20;
constexpr double kCellWidth = (kPageWidth - 2 * kMargin) / kColumns;
constexpr double kCellHeight = (kPageHeight - 2 * kMargin) / kRows;
constexpr double kTextSize = 6;

QGuiApplication& App() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QGuiApplication(argc, argv);
  }();
  return *app;
}

QTemporaryDir& Dir() {
  static QTemporaryDir dir;
  return dir;
}

// Set by every benchmark but the segments: their memory is freed, not returned.
bool gOthersRan = false;

// What the canvas took per iteration, for cairo's row.
double gCanvasSeconds = 0;
double gCanvasCpuSeconds = 0;

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double WallSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Wall and process CPU time of the iterations, per iteration.
class TRunClock {
public:
  TRunClock() : FWall(WallSeconds()), FCpu(ProcessCpuSeconds()) {}
  void Report(benchmark::State& state, double& wall, double& cpu) const {
    const double iterations = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    wall = (WallSeconds() - FWall) / iterations;
    cpu = (ProcessCpuSeconds() - FCpu) / iterations;
    state.counters["cpu_ms"] = cpu * 1000;
  }

private:
  double FWall;
  double FCpu;
};

QString CellText(int row, int column) { return QStringLiteral("Яч%1-%2").arg(row).arg(column); }

// Cell corners in PDF space (y up).
void Cell(int row, int column, double& x, double& y) {
  x = kMargin + column * kCellWidth;
  y = kPageHeight - kMargin - (row + 1) * kCellHeight;
}

void BM_DirectCanvas(benchmark::State& state) {
  gOthersRan = true;
  const QString file = Dir().filePath(QStringLiteral("canvas.pdf"));
  TkvFontManager manager;
  const TRunClock clock;
  for (auto _ : state) {
    TkvPDFDocument document;
    document.Fonts()->SetFontManager(&manager);
    TkvLogFont logFont;
    logFont.FaceName = QStringLiteral("DejaVu Sans");
    TPDFFont* font = document.Fonts()->FindOrCreate(&logFont);
    for (int page = 0; page < kPages; ++page) {
      TPDFCanvas* canvas = document.AddPage()->Canvas();
      canvas->SetDirectMode();
      canvas->UseFont(font);
      canvas->SetLineWidth(0.5f);
      for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column) {
          double x, y;
          Cell(row, column, x, y);
          const float l = float(x), b = float(y), r = float(x + kCellWidth), t = float(y + kCellHeight);
          const TPDFPoint outline[8] = {{l, b}, {r, b}, {r, b}, {r, t}, {r, t}, {l, t}, {l, t}, {l, b}};
          canvas->DrawLines(outline, 8);
          TPDFText text;
          text.SetFont(font);
          text.SetSize(float(kTextSize));
          text.Translate(l + 1, b + 4);
          text.AddItem(CellText(row, column));
          canvas->WriteDirect(&text);
        }
    }
    document.SaveToFile(file);
  }
  clock.Report(state, gCanvasSeconds, gCanvasCpuSeconds);
  state.counters["bytes"] = double(QFile(file).size());
}
BENCHMARK(BM_DirectCanvas)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Cairo(benchmark::State& state) {
  gOthersRan = true;
  const QByteArray file = Dir().filePath(QStringLiteral("cairo.pdf")).toLocal8Bit();
  const TRunClock clock;
  for (auto _ : state) {
    cairo_surface_t* surface = cairo_pdf_surface_create(file.constData(), kPageWidth, kPageHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, kTextSize);
    cairo_set_line_width(cr, 0.5);
    for (int page = 0; page < kPages; ++page) {
      for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column) {
          double x, y;
          Cell(row, column, x, y);
          // cairo's y goes down
          const double l = x, r = x + kCellWidth, b = kPageHeight - y, t = kPageHeight - y - kCellHeight;
          cairo_move_to(cr, l, b);
          cairo_line_to(cr, r, b);
          cairo_move_to(cr, r, b);
          cairo_line_to(cr, r, t);
          cairo_move_to(cr, r, t);
          cairo_line_to(cr, l, t);
          cairo_move_to(cr, l, t);
          cairo_line_to(cr, l, b);
          cairo_stroke(cr);
          cairo_move_to(cr, l + 1, b - 4);
          cairo_show_text(cr, CellText(row, column).toUtf8().constData());
        }
      cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
  }
  double seconds = 0, cpuSeconds = 0;
  clock.Report(state, seconds, cpuSeconds);
  if (gCanvasSeconds > 0 && seconds > 0 && cpuSeconds > 0) {
    state.counters["canvas_ratio"] = gCanvasSeconds / seconds;
    state.counters["canvas_cpu_ratio"] = gCanvasCpuSeconds / cpuSeconds;
  }
  state.counters["bytes"] = double(QFile(QString::fromLocal8Bit(file)).size());
}
BENCHMARK(BM_Cairo)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_QPdfWriter(benchmark::State& state) {
  gOthersRan = true;
  App();
  const QString file = Dir().filePath(QStringLiteral("qt.pdf"));
  const TRunClock clock;
  for (auto _ : state) {
    QPdfWriter writer(file);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), int(kTextSize)));
    painter.setPen(QPen(Qt::black, 0.5));
    for (int page = 0; page < kPages; ++page) {
      if (page > 0) writer.newPage();
      for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column) {
          double x, y;
          Cell(row, column, x, y);
          const double l = x, r = x + kCellWidth, b = kPageHeight - y, t = kPageHeight - y - kCellHeight;
          const QLineF outline[4] = {{l, b, r, b}, {r, b, r, t}, {r, t, l, t}, {l, t, l, b}};
          painter.drawLines(outline, 4);
          painter.drawText(QPointF(l + 1, b - 4), CellText(row, column));
        }
    }
    painter.end();
  }
  double seconds = 0, cpuSeconds = 0;
  clock.Report(state, seconds, cpuSeconds);
  state.counters["bytes"] = double(QFile(file).size());
}
BENCHMARK(BM_QPdfWriter)->Unit(benchmark::kMillisecond)->Iterations(3);

// kB of a line of /proc/self/status.
long StatusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(status, line))
    if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
  return 0;
}

void BM_MillionSegments(benchmark::State& state) {
  const QString file = Dir().filePath(QStringLiteral("segments.pdf"));
  constexpr int kSegments = 1000000;
  constexpr int kBatch = 1000;
  std::vector<TPDFPoint> points(2 * kBatch);
  double growthMb = 0;
  double heapMb = 0;
  for (auto _ : state) {
    // the peak is counted from here on
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = StatusKb("VmRSS");
    {
      TkvPDFDocument document;
      TPDFCanvas* canvas = document.AddPage()->Canvas();
      canvas->SetDirectMode();
      for (int done = 0; done < kSegments; done += kBatch) {
        for (int i = 0; i < kBatch; ++i) {
          const float s = float((done + i) % 997) * 0.5f;
          points[size_t(2 * i)] = {s, 100.25f + float(i % 500)};
          points[size_t(2 * i + 1)] = {s + 40.5f, 700.75f - float(i % 300)};
        }
        canvas->DrawLines(points.data(), int(points.size()));
      }
      document.SaveToFile(file);
    }
    growthMb = double(StatusKb("VmHWM") - before) / 1024.0;
    heapMb = double(mallinfo2().uordblks) / 1048576.0;
  }
  state.counters["peak_growth_MB"] = growthMb;
  state.counters["alone"] = gOthersRan ? 0 : 1;
  state.counters["heap_after_MB"] = heapMb;
  state.counters["bytes"] = double(QFile(file).size());
}
BENCHMARK(BM_MillionSegments)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace bench_pdf_canvas
