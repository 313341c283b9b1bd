// A large drawing drawn by the OpenGL scene under Xvfb (xcb, Mesa) into a 1600 x 1200
// pbuffer: 100,000 objects in ten layers, half of them filled closed polylines, half lines,
// all in view. Against it, the same triangles and segments drawn from one client-side
// vertex array each, with the same scene, GL and target: the goal is at most three times
// that. Also the frame after one object changed and a hit test at the cursor. Each frame
// ends with glFinish.

#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_pens.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/kv_graphicsstartup.h"
#include "graphics/objects/kv_lines.h"
#include "graphics/objects/opengl/kv_oglpbuffer.h"
#include "graphics/objects/opengl/kv_oglscene.h"

#include <QGuiApplication>
#include <QOpenGLContext>

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include "kv_bench_gl.h"

#include <memory>
#include <vector>

namespace bench_graphics_lines {

constexpr int KWidth = 1600;
constexpr int KHeight = 1200;
constexpr int KColumns = 400;
constexpr int KObjects = 100000;
constexpr int KLayers = 10;
constexpr quint32 KFill = 0x80C0FF;
constexpr quint32 KOutline = 0x202020;
// Cell i of a 400-column grid of unit cells: a filled square for even i, a diagonal for odd.
TPoint3 Cell(int i) { return TPoint3(i % KColumns, i / KColumns, 0); }

TkvGraphicObject* Drawing() {
  auto* root = KvNewGraphic<TkvGraphicObject>();
  root->SetSelectMode(3);
  const int perLayer = KObjects / KLayers;
  for (int l = 0; l < KLayers; ++l) {
    auto* layer = KvNewGraphic<TkvGraphicObject>(root);
    root->InsertChild(layer);
    layer->SetSelectMode(3);
    for (int k = 0; k < perLayer; ++k) {
      const int i = l * perLayer + k;
      const TPoint3 c = Cell(i);
      if (i % 2 == 0) {
        auto* square = KvNewGraphic<TkvPolyLineEx>(layer);
        layer->InsertChild(square);
        for (const TPoint3& d : {TPoint3(0.1, 0.1, 0), TPoint3(0.7, 0.1, 0), TPoint3(0.7, 0.7, 0), TPoint3(0.1, 0.7, 0)})
          square->GetPoints()->AddPoint(c + d);
        square->SetOption(goClosed, true);
        square->SetColor(KOutline);
        square->NeedBrush()->SetColor(KFill);
      } else {
        auto* line = KvNewGraphic<TkvLine>(layer);
        layer->InsertChild(line);
        line->SetColor(KOutline);
        line->GetPoint(0)->SetPoint(c + TPoint3(0.1, 0.1, 0));
        line->GetPoint(1)->SetPoint(c + TPoint3(0.9, 0.9, 0));
      }
    }
  }
  root->GetBounds();
  return root;
}

// The same triangles and segments as the drawing, from one vertex array each.
class TArrays : public TkvGraphicObject {
public:
  TArrays() {
    for (int i = 0; i < KObjects; ++i) {
      const TPoint3 c = Cell(i);
      const auto add = [](std::vector<float>& to, std::initializer_list<double> xy) {
        for (double v : xy) to.push_back(float(v));
      };
      if (i % 2 == 0) {
        const double x0 = c.X + 0.1, y0 = c.Y + 0.1, x1 = c.X + 0.7, y1 = c.Y + 0.7;
        add(FTriangles, {x0, y0, x1, y0, x1, y1, x0, y0, x1, y1, x0, y1});
        add(FSegments, {x0, y0, x1, y0, x1, y0, x1, y1, x1, y1, x0, y1, x0, y1, x0, y0});
      } else {
        add(FSegments, {c.X + 0.1, c.Y + 0.1, c.X + 0.9, c.Y + 0.9});
      }
    }
  }

protected:
  void DoDraw(TkvScene* scene) override {
    scene->SetBrushColorOpaque(KFill);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, FTriangles.data());
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(FTriangles.size() / 2));
    scene->SetPenColorOpaque(KOutline);
    scene->SetLineWidth(1);
    scene->SetLineStipple(0xFFFF, 1);
    glVertexPointer(2, GL_FLOAT, 0, FSegments.data());
    glDrawArrays(GL_LINES, 0, GLsizei(FSegments.size() / 2));
    glDisableClientState(GL_VERTEX_ARRAY);
  }
  bool CalcPointsBounds(TkvBounds& bounds) override {
    bounds.Add(TPoint3(0, 0, 0));
    bounds.Add(TPoint3(KColumns, double(KObjects) / KColumns, 0));
    return true;
  }

private:
  std::vector<float> FTriangles;
  std::vector<float> FSegments;
};

// A scene on a 1600 x 1200 pbuffer showing the whole grid.
struct TFrame {
  explicit TFrame(TkvGraphicObject* model) : Model(model) {
    Ready = Target.Create(nullptr, KWidth, TkvPBuffer::pboAlphaStencil | TkvPBuffer::pboDepth, KHeight);
    Scene.SetGLTarget(&Target);
    Scene.SetViewportSize(KWidth, KHeight);
    Scene.SetBackgroundColor(0xFFFFFF);
    Scene.SetModelObject(model);
    Scene.ZoomToRect(TPoint3(0, 0, 0), TPoint3(KColumns, double(KObjects) / KColumns, 0));
  }
  ~TFrame() {
    Scene.SetModelObject(nullptr);
    Scene.SetGLTarget(nullptr);
    TkvGraphicObject::Free(Model);
  }
  void Draw() {
    Target.MakeCurrent();
    Scene.Paint();
    glFinish();
  }
  TkvGraphicObject* Model;
  TkvPBuffer Target;
  TkvOGLScene Scene;
  bool Ready = false;
};

void RunFrames(benchmark::State& state, TkvGraphicObject* model) {
  if (!kvbench::SharedGLApp()) return state.SkipWithError("no shared OpenGL context (run under xvfb-run, xcb)");
  TFrame frame(model);
  if (!frame.Ready) return state.SkipWithError("no pbuffer");
  frame.Draw();  // fills built
  for (auto _ : state) frame.Draw();
  state.counters["objects/s"] = benchmark::Counter(double(KObjects), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_FrameOfObjects(benchmark::State& state) { RunFrames(state, kvbench::SharedGLApp() ? Drawing() : nullptr); }
BENCHMARK(BM_FrameOfObjects)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void BM_FrameOfVertexArrays(benchmark::State& state) { RunFrames(state, kvbench::SharedGLApp() ? KvNewGraphic<TArrays>() : nullptr); }
BENCHMARK(BM_FrameOfVertexArrays)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// One polyline moved a little, and the frame that follows: a scene without a window paints
// at once on the change (its fill is built again at that draw).
void BM_FrameAfterOneChange(benchmark::State& state) {
  if (!kvbench::SharedGLApp()) return state.SkipWithError("no shared OpenGL context (run under xvfb-run, xcb)");
  TFrame frame(Drawing());
  if (!frame.Ready) return state.SkipWithError("no pbuffer");
  frame.Draw();
  TkvGraphicObject* square = frame.Model->GetChild(KLayers / 2)->GetChild(0);
  double shift = 0.05;
  for (auto _ : state) {
    frame.Target.MakeCurrent();
    square->Move(TPoint3(shift, 0, 0), false);
    glFinish();
    shift = -shift;
  }
}
BENCHMARK(BM_FrameAfterOneChange)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// The object under a 5 x 5 pixel cursor in the middle of the view, by the OpenGL scene's
// pixel test.
void BM_HitTest(benchmark::State& state) {
  if (!kvbench::SharedGLApp()) return state.SkipWithError("no shared OpenGL context (run under xvfb-run, xcb)");
  TFrame frame(Drawing());
  if (!frame.Ready) return state.SkipWithError("no pbuffer");
  frame.Draw();
  // the middle of cell (200, 125), an even cell: a filled square
  QPoint at;
  const TPoint3 centre(200.4, 125.4, 0);
  frame.Scene.SceneToScreen(&centre, at);
  TkvGraphicObject* found = nullptr;
  for (auto _ : state) {
    found = frame.Scene.PickObject(at.x() - 2, at.y() - 2, 5, 5, frame.Model);
    benchmark::DoNotOptimize(found);
  }
  if (!found) state.SkipWithError("nothing picked");
}
BENCHMARK(BM_HitTest)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace bench_graphics_lines
