// The field model's plan drawn by the OpenGL scene under Xvfb (xcb, Mesa) into a 1600 x 1200
// pbuffer: ten floors of 2,000 objects each (rooms and measurement sections, every one with
// its name label and size labels, the sections hatched), the middle floor current and in
// view. Against it, the same fills, outlines, hatch segments and texts drawn from vertex
// arrays and the scene's text call, with the same scene, GL and target: the goal is at most
// three times that. And a settings change (message 100) applied to the 20,000 objects of all
// floors: the goal is under 200 ms. Each frame ends with glFinish.

#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/engine/kv_pens.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/kv_dbgraphicintf.h"
#include "graphics/objects/kv_hatching.h"
#include "graphics/objects/opengl/kv_oglfont.h"
#include "graphics/objects/opengl/kv_oglpbuffer.h"
#include "graphics/objects/opengl/kv_oglscene.h"
#include "models/field/drawing/kv_polfloors.h"
#include "models/field/drawing/kv_polgraphic2d.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/graphic/kv_polmapsettings.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include "kv_bench_glframe.h"

#include <memory>
#include <vector>

namespace bench_field_plan_graphics {

constexpr int KWidth = 1600;
constexpr int KHeight = 1200;
constexpr int KFloors = 10;
constexpr int KPerFloor = 2000;
constexpr int KColumns = 50;
constexpr int KCurrentFloor = 5;
constexpr double KCell = 2.0;

bool Ready() {
  static const bool ready = [] {
    if (!kvbench::SharedGLAppWithFonts()) return false;
    KvgRegisterEngineClasses();
    return true;
  }();
  return ready;
}

std::vector<TPoint3> Cell(int i, double z) {
  const double x = (i % KColumns) * KCell, y = (i / KColumns) * KCell;
  return {{x + 0.2, y + 0.2, z}, {x + 1.8, y + 0.2, z}, {x + 1.8, y + 1.8, z}, {x + 0.2, y + 1.8, z}};
}

struct TFreeMap {
  void operator()(TkvPolMap* map) const { TkvGraphicObject::Free(map); }
};
using TPlan = std::unique_ptr<TkvPolMap, TFreeMap>;

// Rooms and measurement sections in turn, on every floor; the middle floor current.
TPlan Plan(TkvPolMapSettings& settings) {
  TPlan map(KvNewGraphic<TkvPolMap>(nullptr, QStringLiteral("bench")));
  std::vector<TkvPolLayer*> floors;
  for (int f = 0; f < KFloors; ++f) {
    auto* floor = static_cast<TkvPolLayer*>(map->GetFloors()->AddItem());
    floor->SetLevel(3.0 * f);
    floors.push_back(floor);
  }
  for (int f = 0; f < KFloors; ++f)
    for (int i = 0; i < KPerFloor; ++i) {
      TkvCreateDesc desc;
      desc.ClassKey = i % 2 ? QStringLiteral("PolPlot") : QStringLiteral("PolRoom");
      auto* row = dynamic_cast<TkvPolDBGItem*>(KvDBGraphicOf(map->CreateObject(desc))->GetDBItem());
      row->SetOutline(Cell(i, 3.0 * f), 1);
      if (auto* room = dynamic_cast<TkvPolVolume*>(row)) room->SetHeight(2.5);
    }
  map->GetFloors()->SetCurrent(floors[KCurrentFloor]);
  TkvGraphicMessage message;
  message.Msg = KVG_MSG_SETTINGS_CHANGED;
  message.Data = static_cast<TkvMapSettings*>(&settings);
  map->BroadcastMessage(message);
  return map;
}

// The primitives the current floor's objects drew, from arrays and one text call each.
class TArrays : public TkvGraphicObject {
public:
  explicit TArrays(TkvPolMap* map) {
    for (TkvPolMapTable* table : map->GetObjectTables())
      for (int r = 0; r < table->GetCount(); ++r) {
        auto* graphic = dynamic_cast<TkvPolCustomPolyLine*>(static_cast<TkvPolDBGItem*>(table->GetItem(r))->GetGraphic());
        if (!graphic || !map->IsOnCurrentFloor(graphic, true)) continue;
        Take(graphic);
      }
  }

protected:
  void DoDraw(TkvScene* scene) override {
    scene->SetBlending(true);
    scene->SetBrushColorAlpha(33023, 100);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, FTriangles.data());
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(FTriangles.size() / 2));
    scene->SetBlending(false);
    scene->SetPenColorOpaque(0xFF0000);
    scene->SetLineWidth(1);
    scene->SetLineStipple(0xFFFF, 1);
    glVertexPointer(2, GL_FLOAT, 0, FSegments.data());
    glDrawArrays(GL_LINES, 0, GLsizei(FSegments.size() / 2));
    glDisableClientState(GL_VERTEX_ARRAY);
    // the labels, then the sizes: one font change each
    TkvFont* font = scene->GetFont();
    for (const TText& text : FTexts) {
      if (font->GetHeight() != text.Height) font->SetHeight(text.Height);
      if (font->GetColor() != qint32(text.Color)) font->SetColor(qint32(text.Color));
      scene->DrawTextAt(&text.At, text.Text);
    }
  }
  bool CalcPointsBounds(TkvBounds& bounds) override {
    bounds = FBounds;
    return !FBounds.Empty;
  }

private:
  struct TText {
    TPoint3 At;
    QString Text;
    float Height;
    quint32 Color;
  };
  void Segment(const TPoint3& a, const TPoint3& b) {
    for (double v : {a.X, a.Y, b.X, b.Y}) FSegments.push_back(float(v));
  }
  void Take(TkvPolCustomPolyLine* graphic) {
    FBounds.Union(graphic->GetBounds());
    if (const TkvArray<TPoint3>* fill = graphic->GetFill(); fill && !dynamic_cast<TkvPolHatchedPolyLine*>(graphic))
      for (const TPoint3& p : *fill) {
        FTriangles.push_back(float(p.X));
        FTriangles.push_back(float(p.Y));
      }
    const int n = graphic->GetPointCount();
    for (int i = 0; i < n; ++i) Segment(graphic->GetPoint(i)->GetPoint(), graphic->GetPoint((i + 1) % n)->GetPoint());
    if (auto* hatched = dynamic_cast<TkvPolHatchedPolyLine*>(graphic)) {
      const std::vector<TPoint2>& s = hatched->GetHatching()->GetSegments();
      for (size_t i = 0; i + 1 < s.size(); i += 2) Segment(TPoint3(s[i].X, s[i].Y, 0), TPoint3(s[i + 1].X, s[i + 1].Y, 0));
    }
    if (TkvPolText* label = graphic->GetLabel())
      FTexts.insert(FTexts.begin(), {label->GetPosition()->GetPoint(), label->GetText(), label->GetFontHeight(), 0});
    if (TkvSizeText* sizes = graphic->GetSizeText())
      for (int i = 0; i < sizes->GetItemCount(); ++i)
        FTexts.push_back({sizes->GetItem(i).LabelPosition, sizes->GetItem(i).Text, sizes->GetFontHeight(), 0xC0C0C0});
  }

  std::vector<float> FTriangles;
  std::vector<float> FSegments;
  std::vector<TText> FTexts;
  TkvBounds FBounds;
};

// A scene on a 1600 x 1200 pbuffer showing the current floor.
struct TFrame : kvbench::TGLFrame {
  explicit TFrame(TkvGraphicObject* model) : TGLFrame(KWidth, KHeight) { Show(model); }
  void Show(TkvGraphicObject* model) {
    TGLFrame::Show(model, TPoint3(0, 0, 0), TPoint3(KColumns * KCell, KPerFloor / KColumns * KCell, 0));
  }
};

void RunFrames(benchmark::State& state, bool plain) {
  if (!Ready()) return state.SkipWithError("no shared OpenGL context (run under xvfb-run, xcb)");
  TkvPolMapSettings settings(nullptr);
  TPlan plan = Plan(settings);
  TFrame frame(plan.get());
  if (!frame.Ready) return state.SkipWithError("no pbuffer");
  frame.Draw();  // fills, hatching and labels built
  std::unique_ptr<TArrays, void (*)(TkvGraphicObject*)> arrays(nullptr, &TkvGraphicObject::Free);
  if (plain) {
    arrays.reset(new TArrays(plan.get()));
    arrays->AfterConstruction();
    frame.Show(arrays.get());
    frame.Draw();
  }
  for (auto _ : state) frame.Draw();
  state.counters["objects/s"] = benchmark::Counter(double(KPerFloor), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["drawn"] = frame.Scene.GetObjectsDrawn();
}

void BM_FloorOfPlanObjects(benchmark::State& state) { RunFrames(state, false); }
BENCHMARK(BM_FloorOfPlanObjects)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void BM_FloorOfPlainPrimitives(benchmark::State& state) { RunFrames(state, true); }
BENCHMARK(BM_FloorOfPlainPrimitives)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// The scale changed (sizes recalculated) and sent to every object of the ten floors.
void BM_SettingsToAllObjects(benchmark::State& state) {
  if (!Ready()) return state.SkipWithError("no shared OpenGL context (run under xvfb-run, xcb)");
  TkvPolMapSettings settings(nullptr);
  TPlan plan = Plan(settings);
  TkvGraphicMessage message;
  message.Msg = KVG_MSG_SETTINGS_CHANGED;
  message.Data = static_cast<TkvMapSettings*>(&settings);
  double scale = 1.0;
  for (auto _ : state) {
    scale = scale == 1.0 ? 1.5 : 1.0;
    settings.SetScale(scale);
    plan->BroadcastMessage(message);
  }
  state.counters["objects"] = double(KFloors * KPerFloor);
}
BENCHMARK(BM_SettingsToAllObjects)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace bench_field_plan_graphics
