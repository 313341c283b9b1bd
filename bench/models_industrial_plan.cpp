// A site plan of 200 buildings and 2,000 pipelines, every outline of 20 vertices; half
// of the pipelines lie in a building (five per building), half in the corridors between
// them. Measured: applying a loaded plan (objects placed, then the "loaded" notice) with
// the buildings' inclusion rows it leaves, the rows after one pipeline moved out of or
// into its building, and validating every object.


#include <benchmark/benchmark.h>

#include <vector>

#include "core/kv_errorlist.h"
#include "kv_bench_industrial.h"
#include "graphics/engine/kv_points.h"
#include "models/industrial/kv_indcalculation.h"
#include "models/industrial/kv_indinclusions.h"
#include "models/industrial/kv_indkinds.h"
#include "models/industrial/kv_indmap.h"
#include "platform/sysutils.h"

namespace {

using namespace kvbench;

constexpr int kBuildings = kIndBuildings;
constexpr int kPipesPerBuilding = kIndPipesPerBuilding;

void Prepare() { EnsureIndustrialApp("bench"); }
T_kv_Building* MakeBuilding(int index) { return MakeIndBuilding(index); }
T_kv_Pipeline* MakePipe(int building, int index) { return MakeIndPipe(building, index); }

std::vector<T_kv_IndastrialObject*> MakeObjects() {
  std::vector<T_kv_IndastrialObject*> objects;
  for (int b = 0; b < kBuildings; ++b) {
    objects.push_back(MakeBuilding(b));
    for (int j = 0; j < kPipesPerBuilding; ++j) objects.push_back(MakePipe(b, j));
  }
  return objects;
}

// The last step of a load: the plan cleared, the objects placed from the last read to
// the first, then the "loaded" notice.
void Apply(T_kv_IndastrialMap* plan, const std::vector<T_kv_IndastrialObject*>& objects) {
  plan->BeginUpdate();
  plan->Clear();
  for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
    (*it)->SetOwner(plan);
    (*it)->SetParent(plan);
  }
  plan->NotifyObjects(nullptr, kvIndPlanLoaded);
  plan->EndUpdate();
}

int InclusionRows(const T_kv_IndastrialMap* plan) {
  int rows = 0;
  for (T_kv_IndastrialObject* object : plan->Objects())
    if (auto* building = dynamic_cast<T_kv_Building*>(object)) rows += building->Inclusions()->GetCount();
  return rows;
}

struct TSite {
  T_kv_IndastrialRiskCalculation Calc;
  T_kv_IndastrialMap* Plan;
  TSite() {
    Prepare();
    Plan = KvNewGraphic<T_kv_IndastrialMap>();
    Plan->SetCalculation(&Calc);
    Apply(Plan, MakeObjects());
  }
  ~TSite() { TkvGraphicObject::Free(Plan); }
};

void BM_InclusionsAfterLoad(benchmark::State& state) {
  TSite site;
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<T_kv_IndastrialObject*> objects = MakeObjects();
    state.ResumeTiming();
    Apply(site.Plan, objects);
  }
  state.counters["rows"] = InclusionRows(site.Plan);  // 1,000
}
BENCHMARK(BM_InclusionsAfterLoad)->Unit(benchmark::kMillisecond)->MinTime(3);

// The "loaded" notice alone: every building measures every object.
void BM_InclusionsRebuildAll(benchmark::State& state) {
  TSite site;
  for (auto _ : state) site.Plan->NotifyObjects(nullptr, kvIndPlanLoaded);
  state.counters["rows"] = InclusionRows(site.Plan);
}
BENCHMARK(BM_InclusionsRebuildAll)->Unit(benchmark::kMillisecond);

// The first pipeline of the first building into the corridor below it and back.
void BM_InclusionsAfterPipelineMoved(benchmark::State& state) {
  TSite site;
  T_kv_IndastrialObject* pipe = site.Plan->GetObject(site.Plan->GetObjectCount() - 2);
  T_kv_Building* home = dynamic_cast<T_kv_Building*>(site.Plan->GetObject(site.Plan->GetObjectCount() - 1));
  bool out = false;
  int wrong = 0;
  for (auto _ : state) {
    pipe->Move(TPoint3(0, out ? -45 : 45, 0), false);
    out = !out;
    if ((home->Inclusions()->FindItem(pipe) == nullptr) != out) ++wrong;
  }
  if (out) pipe->Move(TPoint3(0, -45, 0), false);
  state.counters["wrong"] = wrong;  // 0
  state.counters["rows"] = InclusionRows(site.Plan);
}
BENCHMARK(BM_InclusionsAfterPipelineMoved)->Unit(benchmark::kMillisecond);

void BM_ValidateAll(benchmark::State& state) {
  TSite site;
  int entries = 0;
  for (auto _ : state) {
    TkvErrorList errors;
    site.Plan->ValidateObjects(&errors);
    entries = errors.Count();
  }
  state.counters["entries"] = entries;
}
BENCHMARK(BM_ValidateAll)->Unit(benchmark::kMillisecond);

}  // namespace
