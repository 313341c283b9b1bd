// 10,000 Cyrillic labels drawn with outline-font display lists into an 800 x 600
// framebuffer (Xvfb, xcb, Mesa): cold, with font data of its own each time so the lists
// of the labels' ranges are built first; warm, with the lists there. Each iteration ends
// with glFinish, so the rasterising is counted too. Fonts pinned to Liberation Sans.

#include "graphics/engine/kv_fontdata.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/kv_graphicsstartup.h"
#include "graphics/objects/opengl/kv_oglfont.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>

#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace bench_graphics_oglfonts {

constexpr int KLabels = 10000;
constexpr int KWidth = 800;
constexpr int KHeight = 600;

// The tests' fonts.conf: under KV_TEST_SOURCE_DIR, else in the checkout above the program.
bool PinFonts() {
  static const bool pinned = [] {
    const QString tail = QStringLiteral("tests/graphics/engine/fonts/fonts.conf");
    QString conf;
    const QString given = qEnvironmentVariable("KV_TEST_SOURCE_DIR");
    if (!given.isEmpty()) conf = QDir(given).filePath(tail);
    for (QDir dir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(); conf.isEmpty() && dir.cdUp();)
      if (QFileInfo::exists(dir.filePath(tail))) conf = dir.filePath(tail);
    if (!QFileInfo::exists(conf)) return false;
    qputenv("FONTCONFIG_FILE", conf.toLocal8Bit());
    return FcInitReinitialize() == FcTrue;
  }();
  return pinned;
}

// The application object with shared contexts (xcb unless told otherwise), a context of
// the shared group and its framebuffer; made once.
struct TGL {
  TGL() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    KvEnableSharedGLContexts();
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    App = std::make_unique<QGuiApplication>(argc, argv);
    if (!QOpenGLContext::globalShareContext()) return;
    const QSurfaceFormat format = KvSceneSurfaceFormat(false);
    Surface = std::make_unique<QOffscreenSurface>();
    Surface->setFormat(format);
    Surface->create();
    Context = std::make_unique<QOpenGLContext>();
    Context->setFormat(format);
    Context->setShareContext(QOpenGLContext::globalShareContext());
    if (!Context->create() || !Context->makeCurrent(Surface.get())) return;
    Fbo = std::make_unique<QOpenGLFramebufferObject>(KWidth, KHeight, QOpenGLFramebufferObject::CombinedDepthStencil);
    Ready = Fbo->isValid();
  }
  // surfaces and contexts need the application object first
  std::unique_ptr<QGuiApplication> App;
  std::unique_ptr<QOffscreenSurface> Surface;
  std::unique_ptr<QOpenGLContext> Context;
  std::unique_ptr<QOpenGLFramebufferObject> Fbo;
  bool Ready = false;
};

TGL& GL() {
  static TGL* gl = new TGL;  // lives to the end: contexts go before the application
  return *gl;
}

// Room and door labels of a floor plan, in a grid over the frame.
const std::vector<QString>& Labels() {
  static const std::vector<QString> labels = [] {
    const QString kinds[] = {QStringLiteral("Помещение %1"), QStringLiteral("Дверь Д-%1"),
                             QStringLiteral("Лестница №%1"), QStringLiteral("Коридор %1, этаж 2"),
                             QStringLiteral("Эвакуационный выход %1")};
    std::vector<QString> made;
    made.reserve(KLabels);
    for (int i = 0; i < KLabels; ++i) made.push_back(kinds[i % 5].arg(i + 1));
    return made;
  }();
  return labels;
}

std::unique_ptr<TkvOGLVectorFontData> NewFontData() {
  auto data = std::make_unique<TkvOGLVectorFontData>(nullptr);
  data->FaceName = QStringLiteral("Liberation Sans");
  data->GetCMap();  // the face and its ranges: not what is measured
  return data;
}

void DrawLabels(TkvGLLTextRender& render, TkvFontData* data) {
  glViewport(0, 0, KWidth, KHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, KWidth, 0, KHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor3ub(0, 0, 0);
  const std::vector<QString>& labels = Labels();
  for (int i = 0; i < KLabels; ++i) {
    glPushMatrix();
    glTranslated(4 + (i % 8) * 100, 4 + (i / 8 % 60) * 10, 0);
    glScaled(9, 9, 1);
    render.Draw(data, labels[size_t(i)]);
    glPopMatrix();
  }
  glFinish();
}

bool Prepare(benchmark::State& state) {
  if (!PinFonts()) {
    state.SkipWithError("tests/graphics/engine/fonts/fonts.conf not found");
    return false;
  }
  if (!GL().Ready) {
    state.SkipWithError("no OpenGL framebuffer (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
    return false;
  }
  GL().Context->makeCurrent(GL().Surface.get());
  GL().Fbo->bind();
  return true;
}

void BM_LabelsCold(benchmark::State& state) {
  if (!Prepare(state)) return;
  TkvGLLTextRender render;
  for (auto _ : state) {
    state.PauseTiming();
    auto data = NewFontData();
    state.ResumeTiming();
    DrawLabels(render, data.get());
    state.PauseTiming();
    data.reset();  // its lists go with it
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * KLabels);
}
BENCHMARK(BM_LabelsCold)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// What cold adds: the lists of the ranges the labels use, built and nothing drawn.
void BM_LabelListsBuild(benchmark::State& state) {
  if (!Prepare(state)) return;
  int lists = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto data = NewFontData();
    std::vector<TkvOGLCharRange*> ranges;
    for (const QString& label : Labels())
      for (QChar ch : label) {
        auto* range = dynamic_cast<TkvOGLCharRange*>(data->GetCMap()->FindRange(ch.unicode()));
        if (range && std::find(ranges.begin(), ranges.end(), range) == ranges.end()) ranges.push_back(range);
      }
    state.ResumeTiming();
    lists = 0;
    for (TkvOGLCharRange* range : ranges) {
      range->GetListBase();
      lists += range->Count;
    }
    glFinish();
    state.PauseTiming();
    data.reset();
    state.ResumeTiming();
  }
  state.counters["lists"] = lists;
}
BENCHMARK(BM_LabelListsBuild)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_LabelsWarm(benchmark::State& state) {
  if (!Prepare(state)) return;
  TkvGLLTextRender render;
  auto data = NewFontData();
  DrawLabels(render, data.get());
  for (auto _ : state) DrawLabels(render, data.get());
  state.SetItemsProcessed(state.iterations() * KLabels);
}
BENCHMARK(BM_LabelsWarm)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace bench_graphics_oglfonts
