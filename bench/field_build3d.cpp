// The field model's 3D build of a generated building: 200 rooms on five floors with doors
// between neighbours, windows, stairs, removed volumes, sections, ventilation, obstacles and
// the fire plane, on one worker, on six and on eight (goals: at most 10 s on eight, at least
// five times faster than on one). And a large plan, 10,000 rooms in a grid with the 19,800
// doors between them, once on eight workers: its time grows with the actions, not with
// their square.

#include <benchmark/benchmark.h>

#include <thread>

#include "kv_bench_field.h"
#include "models/field/calc/kv_polmodeller.h"
#include "models/field/primitives/kv_pollinks.h"
#include "support/kv_test_polbuilding.h"

namespace bench_field_build3d {

struct TFreeMap {
  void operator()(TkvPolMap* map) const { TkvGraphicObject::Free(map); }
};

kvtest::TPolBuildingPlan Plan() {
  kvtest::TPolBuildingPlan plan;
  plan.Floors = 5;
  plan.Columns = 8;
  plan.Rows = 5;
  return plan;
}

kvtest::TPolBuildingPlan LargePlan() {
  kvtest::TPolBuildingPlan plan;
  plan.Floors = 1;
  plan.Columns = 100;
  plan.Rows = 100;
  plan.Features = false;
  return plan;
}

// Each iteration builds a fresh drawing of the plan (untimed) and times its 3D build.
void BuildModel(benchmark::State& state, const kvtest::TPolBuildingPlan& plan) {
  kvbench::EnsureFieldApp("bench_field_build3d");
  const int threads = int(state.range(0));
  kvtest::TPolBuildingCounts counts;
  int triangles = 0, faces = 0, actions = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<TkvPolMap, TFreeMap> map(KvNewGraphic<TkvPolMap>(nullptr, QStringLiteral("sh_bench")));
    counts = kvtest::TPolBuilding(map.get()).Build(plan);
    kvtest::TPolBuilding::Prepare(map.get());
    TkvPolTriangleLinkTable freeVolume;
    freeVolume.TriangleTable = map->GetTriangleTable();
    TkvPolModeller modeller;
    modeller.SetMap(map.get());
    modeller.SetFreeVolumeLinks(&freeVolume);
    modeller.SetThreadCount(threads);
    state.ResumeTiming();
    const int result = modeller.BuildModel();
    state.PauseTiming();
    if (result != TkvMultiThreadActions::ResultDone) {
      state.SkipWithError(modeller.BuildErrorText().toStdString().c_str());
      break;
    }
    triangles = map->GetTriangleTable()->Count();
    faces = map->GetFaceTable()->Count();
    actions = int(modeller.FilledCaptions().size());
    map->GetCollector()->ClearSearchVolume();
    map.reset();
    state.ResumeTiming();
  }
  state.counters["workers"] = threads;
  state.counters["cores"] = std::thread::hardware_concurrency();
  state.counters["rooms"] = counts.Rooms;
  state.counters["openings"] = counts.Openings;
  state.counters["actions"] = actions;
  state.counters["triangles"] = triangles;
  state.counters["faces"] = faces;
}

void BM_BuildModel(benchmark::State& state) { BuildModel(state, Plan()); }
BENCHMARK(BM_BuildModel)->Arg(1)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_BuildLargeModel(benchmark::State& state) { BuildModel(state, LargePlan()); }
BENCHMARK(BM_BuildLargeModel)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace bench_field_build3d
