// The industrial-risk editor on large inputs (offscreen):
//  - the distance matrix of a site plan of 500 objects (outlines of 20 vertices), every
//    pair measured on the client (goal: at most 1 s);
//  - DataLoaded of the large calculation of the server's benchmark: 200 buildings and
//    2,000 pipelines of 20 vertices with five situations each, and 100 job positions of
//    five entries, every editor filled and every object and position validated (goal: at
//    most 300 ms).

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "calc/kv_calculation.h"
#include "core/kv_application.h"
#include "core/kv_errorlist.h"
#include "graphics/engine/kv_points.h"
#include "kv_bench_industrial.h"
#include "models/industrial/gui/kv_fr_indobjectsdistance.h"
#include "models/industrial/gui/kv_fr_indriskmodeledit.h"
#include "models/industrial/kv_indcalculation.h"
#include "models/industrial/kv_indkinds.h"
#include "models/industrial/kv_indmap.h"
#include "models/industrial/kv_indpositions.h"
#include "models/industrial/kv_indsituations.h"
#include "platform/sysutils.h"
#include "ui/kv_stringgrid.h"

namespace bench_models_industrial_editor {

// The widgets need a QApplication.
void Prepare() { kvbench::EnsureIndustrialApp<QApplication>("bench"); }

T_kv_Building* MakeBuilding(int index) {
  T_kv_Building* b = kvbench::MakeIndBuilding(index);
  b->SetName(QStringLiteral("Здание %1").arg(index + 1));
  return b;
}

T_kv_Pipeline* MakePipe(int building, int index, int situations) {
  T_kv_Pipeline* p = kvbench::MakeIndPipe(building, index);
  p->SetName(QStringLiteral("Трубопровод %1-%2").arg(building + 1).arg(index + 1));
  if (T_kv_SituationsTable* table = p->Situations())
    for (int s = 0; s < situations; ++s) table->AddItem(false, nullptr);
  return p;
}

void Place(T_kv_IndastrialMap* plan, const std::vector<T_kv_IndastrialObject*>& objects) {
  plan->BeginUpdate();
  for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
    (*it)->SetOwner(plan);
    (*it)->SetParent(plan);
  }
  plan->NotifyObjects(nullptr, kvIndPlanLoaded);
  plan->EndUpdate();
}

// 500 objects: 50 buildings with nine pipelines each.
void BM_DistanceMatrix500(benchmark::State& state) {
  Prepare();
  T_kv_IndastrialMap* plan = KvNewGraphic<T_kv_IndastrialMap>();
  std::vector<T_kv_IndastrialObject*> objects;
  for (int b = 0; b < 50; ++b) {
    objects.push_back(MakeBuilding(b));
    for (int j = 0; j < 9; ++j) objects.push_back(MakePipe(b, j, 0));
  }
  Place(plan, objects);
  auto frame = std::make_unique<TFr_kv_ObjectsDistance>();
  frame->resize(1200, 800);
  for (auto _ : state) frame->ShowMap(plan);
  state.counters["objects"] = plan->GetObjectCount();
  state.counters["cells"] = double(frame->Grid->RowCount()) * frame->Grid->ColCount();
  frame.reset();
  TkvGraphicObject::Free(plan);
}
BENCHMARK(BM_DistanceMatrix500)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The server benchmark's calculation, built in memory, bound to the editor once; then its
// DataLoaded as a finished load calls it.
void BM_DataLoadedLarge(benchmark::State& state) {
  Prepare();
  auto calc = std::make_unique<T_kv_IndastrialRiskCalculation>();
  calc->SetName(QStringLiteral("Нефтебаза"));
  calc->AverageWindSpeed = 3.0;
  std::vector<T_kv_IndastrialObject*> objects;
  for (int b = 0; b < kvbench::kIndBuildings; ++b) {
    objects.push_back(MakeBuilding(b));
    for (int j = 0; j < kvbench::kIndPipesPerBuilding; ++j) objects.push_back(MakePipe(b, j, 5));
  }
  Place(calc->Map(), objects);
  T_kv_PositionsTable* positions = calc->Positions();
  positions->Open(true);
  for (int i = 0; i < 100; ++i) {
    auto* position = static_cast<T_kv_Position*>(positions->AddItem(false, nullptr));
    position->Name = QStringLiteral("Должность %1").arg(i + 1);
    position->ShiftHours = 8.0;
    position->ShiftsPerYear = 250.0;
    for (int k = 0; k < 5; ++k)
      position->Objects()->FindOrAddByObject(objects[size_t(i * 20 + k)])->MinutesPerShift = 96.0;
  }
  calc->SetState(csReady);
  auto frame = std::make_unique<TFr_kv_IndastrialRiskModelEdit>();
  frame->SetCalculation(calc.get());
  for (auto _ : state) frame->DataLoaded();
  state.counters["objects"] = calc->Map()->GetObjectCount();
  state.counters["entries"] = calc->Errors()->Count();
  frame.reset();
  calc.reset();
}
BENCHMARK(BM_DataLoadedLarge)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace bench_models_industrial_editor

BENCHMARK_MAIN();
