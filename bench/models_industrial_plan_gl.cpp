// The site plan of an industrial-risk calculation drawn by the OpenGL scene under Xvfb
// (xcb, Mesa) into a 1600 x 1200 pbuffer: 10,000 objects (2,000 buildings, 4,000 pipelines,
// 2,000 containers, 1,000 valves, 1,000 risk points) with every safe-radius zone shown,
// every equipment object giving two radii. Against it, the same outlines as plain
// polylines with the same scene, GL and target: the goal is at most three times that. The
// legend of that plan rebuilt (goal: 5 ms at most), and the plan written as a one-page PDF
// against the plain polylines (goal: at most twice). Each frame ends with glFinish. And the
// plan built, its objects put on it one by one, against the same put into a plain layer.

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

#include "docs/kv_pdffilescene.h"
#include "docs/pdf/kv_pdfdocument.h"
#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_pens.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/kv_lines.h"
#include "graphics/objects/opengl/kv_oglfont.h"
#include "graphics/objects/opengl/kv_oglpbuffer.h"
#include "graphics/objects/opengl/kv_oglscene.h"
#include "models/industrial/kv_indequipment.h"
#include "models/industrial/kv_indkinds.h"
#include "models/industrial/kv_indlegend.h"
#include "models/industrial/kv_indmap.h"
#include "models/industrial/kv_indsituations.h"

#include "kv_bench_glframe.h"

namespace bench_models_industrial_plan_gl {

constexpr int KWidth = 1600;
constexpr int KHeight = 1200;
constexpr int KColumns = 100;
constexpr int KObjects = 10000;
constexpr double KCell = 20.0;

bool Ready() {
  static const bool ready = [] {
    if (!kvbench::SharedGLAppWithFonts<QApplication>()) return false;
    KvRegisterIndastrialObjects();
    return true;
  }();
  return ready;
}

// The cell of object i: its lower-left corner.
TPoint3 Cell(int i) { return TPoint3((i % KColumns) * KCell, (i / KColumns) * KCell, 0); }

// The vertices of object i: a 10 m square for a building, a 12 m run for a pipeline, the
// cell's centre for the circle kinds.
std::vector<TPoint3> Vertices(int i) {
  const TPoint3 c = Cell(i);
  const int kind = i % 10;
  if (kind < 2) return {c, c + TPoint3(10, 0, 0), c + TPoint3(10, 10, 0), c + TPoint3(0, 10, 0)};
  if (kind < 6) return {c + TPoint3(2, 5, 0), c + TPoint3(14, 5, 0)};
  return {c + TPoint3(10, 10, 0)};
}

void GiveRadii(T_kv_IndastrialObject* object) {
  auto* situation = static_cast<T_kv_Situation*>(object->Situations()->AddItem());
  situation->SafeRadiusMaximum = 8.0;
  situation->SafeRadiusFlame = 4.0;
}

// The site's objects owned by owner, not yet put anywhere.
std::vector<T_kv_IndastrialObject*> MakeObjects(TkvGraphicObject* owner) {
  std::vector<T_kv_IndastrialObject*> objects;
  objects.reserve(KObjects);
  for (int i = 0; i < KObjects; ++i) {
    const int kind = i % 10;
    T_kv_IndastrialObject* object = nullptr;
    if (kind < 2)
      object = KvNewGraphic<T_kv_Building>(owner);
    else if (kind < 6)
      object = KvNewGraphic<T_kv_Pipeline>(owner);
    else if (kind < 8)
      object = KvNewGraphic<T_kv_Container>(owner);
    else if (kind == 8)
      object = KvNewGraphic<T_kv_Valves>(owner);
    else
      object = KvNewGraphic<T_kv_RiskPoint>(owner);
    for (const TPoint3& p : Vertices(i)) object->GetPoints()->AddPoint(p);
    if (auto* pipeline = dynamic_cast<T_kv_Pipeline*>(object)) pipeline->PrimaryParams()->Diameter = 0.5;
    if (object->Situations()) GiveRadii(object);
    objects.push_back(object);
  }
  return objects;
}

T_kv_IndastrialMap* NewPlan() {
  auto* plan = KvNewGraphic<T_kv_IndastrialMap>();
  plan->GetSafeRadiusSettings()->SetDisplayedRadius(T_kv_SafeRadiusSettings::kAll);
  return plan;
}

struct TSite {
  T_kv_IndastrialMap* Plan = NewPlan();
  TSite() {
    for (T_kv_IndastrialObject* object : MakeObjects(Plan)) object->SetParent(Plan);
  }
  ~TSite() { TkvGraphicObject::Free(Plan); }
};

// The same outlines as plain polylines.
struct TPlain {
  TkvGraphicObject* Root = KvNewGraphic<TkvGraphicObject>();
  TPlain() {
    for (int i = 0; i < KObjects; ++i) {
      auto* line = KvNewGraphic<TkvPolyLine>(Root);
      line->SetParent(Root);
      const std::vector<TPoint3> vertices = Vertices(i);
      line->SetOption(goClosed, vertices.size() > 2);
      line->NeedPen()->SetColor(0x000000);
      for (const TPoint3& p : vertices) line->GetPoints()->AddPoint(p);
    }
  }
  ~TPlain() { TkvGraphicObject::Free(Root); }
};

struct TFrame : kvbench::TGLFrame {
  explicit TFrame(TkvGraphicObject* model) : TGLFrame(KWidth, KHeight) {
    // as the map view has it
    Scene.SetCulling(true);
    Scene.SetMinTextHeight(5);
    Show(model, TPoint3(0, 0, 0), TPoint3(KColumns * KCell, (KObjects / KColumns) * KCell, 0));
  }
};

template <class TModel>
void Frame(benchmark::State& state, TkvGraphicObject* TModel::*root, const std::function<void(TModel&)>& prepare = {}) {
  if (!Ready()) return state.SkipWithError("no shared OpenGL context (run under xvfb-run, xcb)");
  TModel model;
  if (prepare) prepare(model);
  TFrame frame(model.*root);
  if (!frame.Ready) return state.SkipWithError("no pbuffer");
  frame.Draw();  // zones, bands and labels made
  const qint64 draws = frame.Scene.GetBatchDraws();
  const qint64 vertices = frame.Scene.GetBatchVertices();
  for (auto _ : state) frame.Draw();
  state.counters["drawn"] = frame.Scene.GetObjectsDrawn();
  // GL draws of the gathered primitives a frame
  state.counters["draws"] = benchmark::Counter(double(frame.Scene.GetBatchDraws() - draws), benchmark::Counter::kAvgIterations);
  // the gathered vertices a frame: what the ratio against the plain outlines compares
  state.counters["vertices"] =
      benchmark::Counter(double(frame.Scene.GetBatchVertices() - vertices), benchmark::Counter::kAvgIterations);
}

struct TSiteRoot : TSite {
  TkvGraphicObject* Root = Plan;
};

// state.range(0): the displayed radius (255 all zones, 0 none).
void BM_SitePlanWithAllZones(benchmark::State& state) {
  Frame<TSiteRoot>(state, &TSiteRoot::Root,
                   [&](TSiteRoot& site) { site.Plan->GetSafeRadiusSettings()->SetDisplayedRadius(int(state.range(0))); });
}
BENCHMARK(BM_SitePlanWithAllZones)->Arg(255)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void BM_PlainPolylines(benchmark::State& state) { Frame<TPlain>(state, &TPlain::Root); }
BENCHMARK(BM_PlainPolylines)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// The plan built: the 10,000 objects, made beforehand, put on it one after another as
// the editor's paste or a file's read puts them; against it the same objects put into a
// plain layer.
void Insert(benchmark::State& state, const std::function<TkvGraphicObject*()>& newRoot) {
  if (!Ready()) return state.SkipWithError("no shared OpenGL context (run under xvfb-run, xcb)");
  for (auto _ : state) {
    state.PauseTiming();
    TkvGraphicObject* root = newRoot();
    const std::vector<T_kv_IndastrialObject*> objects = MakeObjects(root);
    state.ResumeTiming();
    for (T_kv_IndastrialObject* object : objects) object->SetParent(root);
    state.PauseTiming();
    TkvGraphicObject::Free(root);
    state.ResumeTiming();
  }
  state.counters["objects"] = KObjects;
}

void BM_SitePlanInsert(benchmark::State& state) { Insert(state, [] { return NewPlan(); }); }
BENCHMARK(BM_SitePlanInsert)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainLayerInsert(benchmark::State& state) { Insert(state, [] { return KvNewGraphic<TkvLayer>(); }); }
BENCHMARK(BM_PlainLayerInsert)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LegendRebuild(benchmark::State& state) {
  if (!Ready()) return state.SkipWithError("no shared OpenGL context (run under xvfb-run, xcb)");
  TSite site;
  auto* legend = dynamic_cast<T_kv_Legend*>(site.Plan->GetLegend());
  if (!legend) return state.SkipWithError("no legend");
  legend->SetMode(state.range(0));
  for (auto _ : state) legend->Build();
  state.counters["rows"] = legend->Rows().Count();
}
BENCHMARK(BM_LegendRebuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The frame's export: one page fitted to the object, drawn and written.
void ExportPdf(TkvGraphicObject* object, const QString& fileName) {
  TkvPDFDocument document;
  TPDFPage* page = document.AddPage();
  TkvPDFFileScene scene;
  scene.DrawToPage(page, object);
  object->Draw(&scene);
  document.SaveToFile(fileName);
}

template <class TModel>
void Export(benchmark::State& state, TkvGraphicObject* TModel::*root) {
  if (!Ready()) return state.SkipWithError("no shared OpenGL context (run under xvfb-run, xcb)");
  QTemporaryDir folder;
  TModel model;
  const QString file = folder.filePath(QStringLiteral("plan.pdf"));
  // bands and zones made, as the plan on screen has them before it is exported
  ExportPdf(model.*root, file);
  for (auto _ : state) ExportPdf(model.*root, file);
  state.counters["bytes"] = double(QFileInfo(file).size());
  // KV_BENCH_KEEP_PDF=<folder>: the written file kept there to be looked at
  const QString keep = qEnvironmentVariable("KV_BENCH_KEEP_PDF");
  if (!keep.isEmpty()) {
    const QString kept = QDir(keep).filePath(QStringLiteral("plan-%1.pdf").arg(QFileInfo(file).size()));
    QFile::remove(kept);
    QFile::copy(file, kept);
  }
}

void BM_SitePlanPdf(benchmark::State& state) { Export<TSiteRoot>(state, &TSiteRoot::Root); }
BENCHMARK(BM_SitePlanPdf)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void BM_PlainPolylinesPdf(benchmark::State& state) { Export<TPlain>(state, &TPlain::Root); }
BENCHMARK(BM_PlainPolylinesPdf)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace bench_models_industrial_plan_gl
