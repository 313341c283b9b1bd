// The result video player on 200,000 cells under Xvfb (xcb, Mesa): recalculating a second
// (decoding it from its block's key frame, levels, half vectors and the line vertices;
// the last second of a block of ten is the worst case), and a paint of its lines against
// a paint of the same vertices by one raw glDrawArrays. Each paint ends with glFinish.
// Mesa copies client vertex arrays into a fresh buffer on every draw; whether glibc maps
// and unmaps (or trims) it each time (page faults, about 4x the paint) depends on the
// allocations made before, so both paints run with fixed mmap and trim thresholds
// (KV_BENCH_DEFAULT_MALLOC=1 leaves glibc's own).

#include "graphics/engine/kv_graphicobject.h"
#include "graphics/objects/opengl/kv_oglpbuffer.h"
#include "graphics/objects/opengl/kv_oglscene.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/calc/kv_polmodelparams.h"
#include "models/field/video/kv_polvideofile.h"
#include "models/field/video/kv_polvideoplayer.h"
#include "models/field/video/kv_polvidfilewriter.h"
#include "models/field/video/kv_polvidstream.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include "kv_bench_gl.h"

#include <malloc.h>

#include <cmath>
#include <memory>
#include <vector>

namespace bench_field_video_player {

const bool KFixedMmapThreshold = [] {
  if (qEnvironmentVariableIsSet("KV_BENCH_DEFAULT_MALLOC")) return false;
  return mallopt(M_MMAP_THRESHOLD, 256 << 20) == 1 && mallopt(M_TRIM_THRESHOLD, 512 << 20) == 1;
}();

constexpr int KSide = 100;
constexpr int KLevels = 20;
constexpr int KCells = KSide * KSide * KLevels;  // 200,000
constexpr int KSeconds = 20;
constexpr int KWidth = 800;
constexpr int KHeight = 600;

// A video of KCells cells, five temperature and four velocity ranges; every cell changes
// its temperature and direction every second.
QString WriteVideo(const QString& name) {
  QFile file(name);
  file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  TkvPolVidStreamAdapter adapter(&file);
  TkvPolVidFileWriter w(&adapter);
  w.BeginWrite();
  std::vector<TkvPolCell> cells;
  cells.reserve(KCells);
  for (int z = 0; z < KLevels; ++z)
    for (int y = 0; y < KSide; ++y)
      for (int x = 0; x < KSide; ++x) cells.push_back({x + 0.5f, y + 0.5f, z + 0.5f});
  w.WriteTable(kvpolvid::tidCells, cells.data(), int64_t(cells.size() * sizeof(TkvPolCell)), KCells);
  const TkvPolRange temperatures[5] = {{290, 300}, {300, 310}, {310, 350}, {350, 400}, {400, 500}};
  w.WriteTable(kvpolvid::tidTemperature, temperatures, sizeof(temperatures), 5);
  const TkvPolRange velocities[4] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}};
  w.WriteTable(kvpolvid::tidVelocity, velocities, sizeof(velocities), 4);
  w.BeginFrames(KCells);
  for (int s = 0; s < KSeconds; ++s)
    for (int c = 0; c < KCells; ++c) {
      TkvPolCellData d{};
      d.cell_id = c;
      d.temperature = uint8_t(1 + (c + s) % 4);
      d.velocity = uint8_t((c / 7 + s) % 4);
      d.u = int8_t((c * 13 + s * 7) % 255 - 127);
      d.v = int8_t((c * 29 + s * 3) % 255 - 127);
      d.w = int8_t((c * 5 + s) % 255 - 127);
      w.AddCell(s, &d);
    }
  w.EndFrames();
  w.EndWrite();
  return name;
}

struct TVideo {
  QTemporaryDir Dir;
  TkvPolVideoFile File;
  TkvPolModel Model;
  TkvPolOFPHandlerTemperature Handler;
  TkvPolVideoPlayer* Player = nullptr;
  TVideo() {
    File.SetFileName(WriteVideo(Dir.filePath(QStringLiteral("video.pmv"))));
    File.OpenFile();
    Model.GetParams()->begin_temperature_internal.SetValue(36.85);
    Model.GetParams()->critical_temperature.SetValue(126.85);
    Player = KvNewGraphic<TkvPolVideoPlayer>(&File);
    Player->SetCellSize(1, 1, 1);
    Player->SetModel(&Model);
    Player->SetOFPHandler(&Handler);
    Player->Play();
    Player->GetTimer()->stop();
  }
  ~TVideo() { TkvGraphicObject::Free(Player); }
};

TVideo& Video() {
  static TVideo video;
  return video;
}

void BM_RecalculateSecond(benchmark::State& state) {
  if (!kvbench::SharedGLApp()) return state.SkipWithError("no shared OpenGL context (run under xvfb-run, xcb)");
  TVideo& v = Video();
  if (!v.File.IsOpened()) return state.SkipWithError("no video");
  int i = 0;
  for (auto _ : state) {
    // seconds 9 and 19 close their blocks: ten frames decoded each
    v.Player->SetSecond(i++ % 2 ? 9 : 19);
    v.Player->Recalculate();
    benchmark::DoNotOptimize(v.Player->GetFrameCells().data());
  }
  if (v.Player->NothingToDraw()) state.SkipWithError("nothing recalculated");
  state.SetItemsProcessed(state.iterations() * KCells);
}
BENCHMARK(BM_RecalculateSecond)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same vertices as the player's lines, drawn by one glDrawArrays.
class TRawLines : public TkvGraphicObject {
public:
  explicit TRawLines(TkvPolVideoPlayer* player) {
    const std::vector<TkvColorF>& colors = player->GetColors();
    FVertices.reserve(player->GetFrameCells().size() * 14);
    for (const TkvPolFrameCell& cell : player->GetFrameCells()) {
      if (!cell.visible) continue;
      const TkvColorF& c = colors[size_t(cell.level)];
      const float tail[7] = {cell.centre->x - cell.half[0], cell.centre->y - cell.half[1],
                             cell.centre->z - cell.half[2], c.r, c.g, c.b, 0};
      const float head[7] = {cell.centre->x + cell.half[0], cell.centre->y + cell.half[1],
                             cell.centre->z + cell.half[2], c.r, c.g, c.b, cell.alpha};
      FVertices.insert(FVertices.end(), tail, tail + 7);
      FVertices.insert(FVertices.end(), head, head + 7);
    }
  }

protected:
  // the player's bounds: culled or drawn alike
  bool CalcPointsBounds(TkvBounds& bounds) override {
    bounds.Add(TPoint3(0, 0, 0));
    bounds.Add(TPoint3(KSide, KSide, KLevels));
    return true;
  }
  void DoDraw(TkvScene*) override {
    glLineWidth(2.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, 7 * sizeof(float), FVertices.data());
    glColorPointer(4, GL_FLOAT, 7 * sizeof(float), FVertices.data() + 3);
    glDrawArrays(GL_LINES, 0, GLsizei(FVertices.size() / 7));
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_BLEND);
  }

private:
  std::vector<float> FVertices;
};

// One paint of the scene holding object into a pbuffer of 800 x 600, finished.
void Paint(benchmark::State& state, TkvGraphicObject* object) {
  TkvPBuffer target;
  if (!target.Create(nullptr, KWidth, TkvPBuffer::pboAlphaStencil | TkvPBuffer::pboDepth, KHeight))
    return state.SkipWithError("no pbuffer");
  TkvOGLScene scene;
  scene.SetGLTarget(&target);
  scene.SetViewportSize(KWidth, KHeight);
  scene.SetExtents2D(KSide, KSide);
  scene.SetModelObject(object);
  for (auto _ : state) {
    scene.Redraw(true);
    target.MakeCurrent();
    glFinish();
  }
  // what was drawn: the two benchmarks must show the same picture
  const QImage picture = KvReadFramebuffer(KWidth, KHeight);
  qint64 sum = 0;
  for (int y = 0; y < KHeight; y += 3)
    for (int x = 0; x < KWidth; x += 3) sum += qGray(picture.pixel(x, y));
  state.counters["picture"] = double(sum);
  scene.SetModelObject(nullptr);
  scene.SetGLTarget(nullptr);
}

void BM_PaintPlayerLines(benchmark::State& state) {
  if (!kvbench::SharedGLApp()) return state.SkipWithError("no shared OpenGL context (run under xvfb-run, xcb)");
  TVideo& v = Video();
  v.Player->SetSecond(9);
  v.Player->Recalculate();
  Paint(state, v.Player);
}
BENCHMARK(BM_PaintPlayerLines)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_PaintRawDrawArrays(benchmark::State& state) {
  if (!kvbench::SharedGLApp()) return state.SkipWithError("no shared OpenGL context (run under xvfb-run, xcb)");
  TVideo& v = Video();
  v.Player->SetSecond(9);
  v.Player->Recalculate();
  auto* raw = KvNewGraphic<TRawLines>(v.Player);
  Paint(state, raw);
  TkvGraphicObject::Free(raw);
}
BENCHMARK(BM_PaintRawDrawArrays)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace bench_field_video_player
