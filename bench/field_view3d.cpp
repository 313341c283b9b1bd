// A frame of the field model's 3D view under Xvfb (xcb, Mesa) into a 1280 x 960 pbuffer: the
// free volume of a generated building of 200 rooms on five floors (doors, windows, stairs,
// removed volumes, sections, ventilation, obstacles, detectors and the fire plane), built by
// the modeller and painted by the OpenGL scene through the 3D view's camera and axes. Against
// it, the same triangles and face outlines recorded from one paint of the free volume and
// drawn from one vertex array each (glDrawArrays), with the same scene, view, GL states and
// target: the goal is at most three times that. Each frame ends with glFinish; the
// "picture" counters (grey sum of every third pixel) show both drew the same (but for the
// detectors' and the fire point's solids, which the arrays leave out), the closed doors'
// blink held at one phase. Mesa copies client vertex arrays into a fresh buffer on
// every draw, so both paints run with fixed mmap and trim thresholds, as in
// bench_field_video_player (KV_BENCH_DEFAULT_MALLOC=1 leaves glibc's own).

#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/engine/kv_primitives.h"
#include "graphics/objects/opengl/kv_oglpbuffer.h"
#include "graphics/objects/opengl/kv_oglscene.h"
#include "models/field/calc/kv_polfreevolume.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/ui/kv_polsceneview3d.h"
#include "platform/sysutils.h"
#include "support/kv_test_polbuilding.h"

#include <QImage>

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include "kv_bench_glframe.h"

#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

namespace bench_field_view3d {

const bool KFixedMmapThreshold = [] {
  if (qEnvironmentVariableIsSet("KV_BENCH_DEFAULT_MALLOC")) return false;
  return mallopt(M_MMAP_THRESHOLD, 256 << 20) == 1 && mallopt(M_TRIM_THRESHOLD, 512 << 20) == 1;
}();

constexpr int KWidth = 1280;
constexpr int KHeight = 960;

struct TVertex {
  float X, Y, Z;
  quint8 Color[4];
};

// An OpenGL scene that also keeps what is painted as triangles and line segments with their
// colours; other primitives are counted.
class TCaptureScene : public TkvOGLScene {
public:
  std::vector<TVertex> Triangles, Segments;
  int Others = 0;

  // A scene without a window paints at once when its view changes: only the next paint counts.
  void Forget() {
    Triangles.clear();
    Segments.clear();
    Others = 0;
  }

  void BeginPrimitive(qint32 kind) override {
    FKind = kind;
    FRun.clear();
    TkvOGLScene::BeginPrimitive(kind);
  }
  void Vertex3D(double x, double y, double z) override {
    Keep(x, y, z);
    TkvOGLScene::Vertex3D(x, y, z);
  }
  void Vertex3DV(const TPoint3* point) override {
    Keep(point->X, point->Y, point->Z);
    TkvOGLScene::Vertex3DV(point);
  }
  void EndPrimitive() override {
    TkvOGLScene::EndPrimitive();
    const size_t n = FRun.size();
    switch (FKind) {
      case kvpTriangles:
        Triangles.insert(Triangles.end(), FRun.begin(), FRun.begin() + long(n - n % 3));
        break;
      case kvpLines:
        Segments.insert(Segments.end(), FRun.begin(), FRun.begin() + long(n - n % 2));
        break;
      case kvpLineLoop:
      case kvpLineStrip:
        for (size_t i = 0; i + 1 < n; ++i) Segments.insert(Segments.end(), {FRun[i], FRun[i + 1]});
        if (FKind == kvpLineLoop && n > 2) Segments.insert(Segments.end(), {FRun[n - 1], FRun[0]});
        break;
      default:
        ++Others;
    }
    FRun.clear();
  }

private:
  void Keep(double x, double y, double z) {
    TVertex v{float(x), float(y), float(z), {}};
    std::copy(GetCurrentColor(), GetCurrentColor() + 4, v.Color);
    FRun.push_back(v);
  }

  qint32 FKind = kvpPoints;
  std::vector<TVertex> FRun;
};

// The recorded triangles and outlines in the free volume's GL states: no depth test, filled,
// blended; then back as it leaves them.
class TArrays : public TkvGraphicObject {
public:
  TArrays(std::vector<TVertex> triangles, std::vector<TVertex> segments, const TkvBounds& bounds)
      : FTriangles(std::move(triangles)), FSegments(std::move(segments)), FBounds(bounds) {}

protected:
  void DoDraw(TkvScene* scene) override {
    scene->SetDepthTest(false);
    scene->SetPolygonFill(true);
    scene->SetBlending(true);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    Draw(GL_TRIANGLES, FTriangles);
    Draw(GL_LINES, FSegments);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    scene->SetBlending(false);
    scene->SetDepthTest(true);
  }
  bool CalcPointsBounds(TkvBounds& bounds) override {
    bounds = FBounds;
    return true;
  }

private:
  static void Draw(GLenum mode, const std::vector<TVertex>& vertices) {
    if (vertices.empty()) return;
    glVertexPointer(3, GL_FLOAT, sizeof(TVertex), &vertices[0].X);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(TVertex), vertices[0].Color);
    glDrawArrays(mode, 0, GLsizei(vertices.size()));
  }

  std::vector<TVertex> FTriangles, FSegments;
  TkvBounds FBounds;
};

// A scene of the size above through the 3D view's camera, black behind, fitted to bounds.
template <class TScene>
struct TFrame {
  explicit TFrame(TkvGraphicObject* model, const TkvBounds& bounds) {
    Ready = Target.Create(nullptr, KWidth, TkvPBuffer::pboAlphaStencil | TkvPBuffer::pboDepth, KHeight);
    Scene.SetGLTarget(&Target);
    Scene.SetViewportSize(KWidth, KHeight);
    Scene.SetBackgroundColor(0);
    View = new TkvPolSceneView3D(&Scene);  // owned by the scene
    Scene.SetView(View);
    Scene.SetModelObject(model);
    View->SetModelBounds(bounds);
  }
  ~TFrame() {
    Scene.SetModelObject(nullptr);
    Scene.SetGLTarget(nullptr);
  }
  TFrame(const TFrame&) = delete;
  TFrame& operator=(const TFrame&) = delete;
  void Draw() {
    Target.MakeCurrent();
    Scene.Paint();
    glFinish();
  }
  double Picture() {
    Target.MakeCurrent();
    const QImage picture = KvReadFramebuffer(KWidth, KHeight);
    double sum = 0;
    for (int y = 0; y < KHeight; y += 3)
      for (int x = 0; x < KWidth; x += 3) sum += qGray(picture.pixel(x, y));
    return sum;
  }

  TkvPBuffer Target;
  TScene Scene;
  TkvPolSceneView3D* View = nullptr;
  bool Ready = false;
};

// The blink of the closed doors' membranes stands at one phase.
class THeldFreeVolume : public TkvPolFreeVolume {
public:
  using TkvPolFreeVolume::TkvPolFreeVolume;

protected:
  qint64 GetTickMs() const override { return 500; }
};

struct TFree {
  void operator()(TkvGraphicObject* object) const { TkvGraphicObject::Free(object); }
};

// The building's free volume, built once, and the arrays recorded from one paint of it.
struct TBuilding {
  std::unique_ptr<TkvPolMap, TFree> Map;
  std::unique_ptr<THeldFreeVolume, TFree> Volume;
  std::unique_ptr<TArrays, TFree> Arrays;
  TkvBounds Bounds;
  kvtest::TPolBuildingCounts Counts;
  std::string Error;
  int Triangles = 0, Segments = 0, Others = 0;

  TBuilding() {
    if (!kvbench::SharedGLAppWithFonts()) {
      Error = "no shared OpenGL context (run under xvfb-run, xcb)";
      return;
    }
    KvgRegisterEngineClasses();
    Map.reset(KvNewGraphic<TkvPolMap>(nullptr, QStringLiteral("sh_bench")));
    kvtest::TPolBuildingPlan plan;
    plan.Floors = 5;
    plan.Columns = 8;
    plan.Rows = 5;
    Counts = kvtest::TPolBuilding(Map.get()).Build(plan);
    kvtest::TPolBuilding::Prepare(Map.get());
    Volume.reset(KvNewGraphic<THeldFreeVolume>(Map.get()));
    Volume->SetQuiet(true);
    try {
      Volume->BuildModel();
    } catch (const std::exception& e) {
      Error = "build failed: " + ExceptionMessage(e).toStdString();
      return;
    }
    Bounds = Volume->GetBounds();
    TFrame<TCaptureScene> capture(Volume.get(), Bounds);
    if (!capture.Ready) {
      Error = "no pbuffer";
      return;
    }
    capture.Scene.Forget();
    capture.Draw();
    Triangles = int(capture.Scene.Triangles.size() / 3);
    Segments = int(capture.Scene.Segments.size() / 2);
    Others = capture.Scene.Others;
    Arrays.reset(KvNewGraphic<TArrays>(std::move(capture.Scene.Triangles), std::move(capture.Scene.Segments), Bounds));
  }
  ~TBuilding() {
    Arrays.reset();
    Volume.reset();
    Map.reset();
  }
};

TBuilding& Building() {
  static TBuilding building;
  return building;
}

void RunFrames(benchmark::State& state, bool arrays) {
  TBuilding& b = Building();
  if (!b.Error.empty()) return state.SkipWithError(b.Error.c_str());
  if (b.Triangles == 0) return state.SkipWithError("the free volume drew no triangles");
  TkvGraphicObject* model = arrays ? static_cast<TkvGraphicObject*>(b.Arrays.get()) : b.Volume.get();
  TFrame<TkvOGLScene> frame(model, b.Bounds);
  if (!frame.Ready) return state.SkipWithError("no pbuffer");
  frame.Draw();
  for (auto _ : state) frame.Draw();
  state.counters["picture"] = frame.Picture();
  state.counters["rooms"] = b.Counts.Rooms;
  state.counters["triangles"] = b.Triangles;
  state.counters["segments"] = b.Segments;
  state.counters["other_primitives"] = b.Others;
  state.counters["fixed_malloc"] = KFixedMmapThreshold ? 1 : 0;
}

void BM_FrameOfFreeVolume(benchmark::State& state) { RunFrames(state, false); }
BENCHMARK(BM_FrameOfFreeVolume)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void BM_FrameOfVertexArrays(benchmark::State& state) { RunFrames(state, true); }
BENCHMARK(BM_FrameOfVertexArrays)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace bench_field_view3d
