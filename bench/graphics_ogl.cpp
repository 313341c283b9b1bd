// Off-screen pictures and textures under Xvfb (xcb, Mesa): DrawTo of a plan of 2,000
// lines into a 4000 x 3000 picture (pbuffer made, drawn, read back, released), the
// pbuffer alone (made, cleared, released), the read back alone (MB/s of 24-bit pixels),
// and uploading a 4096 x 4096 texture (the decoding
// into the buffer left out of the time). Each GL step ends with glFinish.

#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/kv_graphicsstartup.h"
#include "graphics/objects/kv_lines.h"
#include "graphics/objects/opengl/kv_oglpbuffer.h"
#include "graphics/objects/opengl/kv_oglscene.h"
#include "graphics/objects/opengl/kv_ogltexture.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include "kv_bench_gl.h"

#include <memory>

namespace bench_graphics_ogl {

// The sizes fix both the buffers and the throughput figures: 4000 x 3000 pixels at 3 bytes make
// 36,000,000 bytes per picture.
constexpr int KWidth = 4000;
constexpr int KHeight = 3000;
constexpr int KTexture = 4096;

// A plan-like drawing: a grid of walls, 1000 each way.
TkvGraphicObject* Plan() {
  auto* root = KvNewGraphic<TkvGraphicObject>();
  // Each round adds one horizontal line at y = i and one vertical line at x = i, for i from 0 to
  // 999, so 1000 rounds give the 2,000 lines.
  for (int i = 0; i < 1000; ++i) {
    auto* h = KvNewGraphic<TkvLine>(root);
    h->SetParent(root);
    h->GetPoint(0)->SetPoint(TPoint3(0, i, 0));
    h->GetPoint(1)->SetPoint(TPoint3(1000, i, 0));
    auto* v = KvNewGraphic<TkvLine>(root);
    v->SetParent(root);
    v->GetPoint(0)->SetPoint(TPoint3(i, 0, 0));
    v->GetPoint(1)->SetPoint(TPoint3(i, 1000, 0));
  }
  // The caller must release the root with TkvGraphicObject::Free.
  return root;
}

void BM_DrawTo4000x3000(benchmark::State& state) {
  if (!kvbench::SharedGLApp()) return state.SkipWithError("no shared OpenGL context (run under xvfb-run, xcb)");
  TkvOGLScene scene;
  scene.SetViewportSize(800, 600);
  TkvGraphicObject* plan = Plan();
  scene.SetModelObject(plan);
  QImage picture;
  for (auto _ : state) {
    // A new image each round keeps its allocation in the timing. A row takes 4000 x 3 = 12,000
    // bytes, a multiple of 4, so it has no padding.
    picture = QImage(KWidth, KHeight, QImage::Format_RGB888);
    scene.DrawTo(picture);
    benchmark::DoNotOptimize(picture.constBits());
  }
  // A failed image allocation also ends up here, as a null QImage has size 0 x 0.
  if (picture.size() != QSize(KWidth, KHeight)) state.SkipWithError("wrong size");
  state.SetBytesProcessed(state.iterations() * qint64(KWidth) * KHeight * 3);
  // The scene outlives the plan, so it has to let go of the pointer before the plan is freed.
  scene.SetModelObject(nullptr);
  TkvGraphicObject::Free(plan);
}
// Wall-clock time also counts rendering done on other threads, which the CPU time of this thread
// would miss.
BENCHMARK(BM_DrawTo4000x3000)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The pbuffer's share of DrawTo (4000 x 3000) against a tiny one: context, surface and
// framebuffer made, cleared and released.
void BM_PBuffer(benchmark::State& state) {
  if (!kvbench::SharedGLApp()) return state.SkipWithError("no shared OpenGL context (run under xvfb-run, xcb)");
  for (auto _ : state) {
    // Declared inside the loop so that its destructor, and with it the release, is timed in each
    // round.
    TkvPBuffer buffer;
    // The flags stand between width and height: range(0) is the width, range(1) the height.
    buffer.Create(nullptr, state.range(0), TkvPBuffer::pboAlphaStencil | TkvPBuffer::pboDepth, state.range(1));
    if (!buffer.MakeCurrent()) return state.SkipWithError("no pbuffer");
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glFinish();
  }
}
// 16 x 16 is only 256 pixels against 12,000,000, so its row shows the cost that hardly depends on
// size.
BENCHMARK(BM_PBuffer)->Args({KWidth, KHeight})->Args({16, 16})->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_ReadBack4000x3000(benchmark::State& state) {
  if (!kvbench::SharedGLApp()) return state.SkipWithError("no shared OpenGL context (run under xvfb-run, xcb)");
  TkvPBuffer buffer;
  buffer.Create(nullptr, KWidth, TkvPBuffer::pboAlphaStencil | TkvPBuffer::pboDepth, KHeight);
  if (!buffer.MakeCurrent()) return state.SkipWithError("no pbuffer");
  glClearColor(0.2f, 0.4f, 0.6f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // Completes the clear before the loop, or the first read back would also pay for it.
  glFinish();
  for (auto _ : state) {
    const QImage picture = KvReadFramebuffer(KWidth, KHeight);
    benchmark::DoNotOptimize(picture.constBits());
  }
  state.SetBytesProcessed(state.iterations() * qint64(KWidth) * KHeight * 3);
  buffer.GetContext()->doneCurrent();
}
BENCHMARK(BM_ReadBack4000x3000)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_UploadTexture4096(benchmark::State& state) {
  if (!kvbench::SharedGLApp()) return state.SkipWithError("no shared OpenGL context (run under xvfb-run, xcb)");
  QImage image(KTexture, KTexture, QImage::Format_RGB32);
  for (int y = 0; y < KTexture; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    // The pattern repeats every 256 pixels each way: x = 300, y = 5 gives red 44, green 5, blue
    // 41.
    for (int x = 0; x < KTexture; ++x) line[x] = qRgb(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF);
  }
  QByteArray bmp;
  {
    QBuffer out(&bmp);
    out.open(QIODevice::WriteOnly);
    image.save(&out, "BMP");
  }
  const TkvGLTextureLimits limits{true, KTexture};
  KvSetGLTextureLimits(&limits);
  QOffscreenSurface surface;
  surface.setFormat(KvSceneSurfaceFormat(true));
  surface.create();
  QOpenGLContext context;
  context.setFormat(KvSceneSurfaceFormat(true));
  // The share context takes effect only if it is set before create().
  context.setShareContext(QOpenGLContext::globalShareContext());
  if (!context.create() || !context.makeCurrent(&surface)) return state.SkipWithError("no context");
  TkvOGLTexture texture;
  for (auto _ : state) {
    state.PauseTiming();
    QBuffer in(&bmp);
    in.open(QIODevice::ReadOnly);
    texture.LoadFromStream(&in, false);
    state.ResumeTiming();
    // The first GetHandle after a load does the upload, so it has to come after ResumeTiming.
    if (texture.GetHandle() == 0) return state.SkipWithError("no upload");
    glFinish();
    state.PauseTiming();
    // Dropping the texture makes the next round upload afresh; the context must still be current
    // here.
    texture.Release();
    state.ResumeTiming();
  }
  // Counts 3 bytes per pixel, 50,331,648 per upload, although the RGB32 source image holds 4.
  state.SetBytesProcessed(state.iterations() * qint64(KTexture) * KTexture * 3);
  context.doneCurrent();
}
BENCHMARK(BM_UploadTexture4096)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace bench_graphics_ogl
