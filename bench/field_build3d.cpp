// The field model's 3D build of a generated building: 200 rooms on five floors with doors
// between neighbours, windows, stairs, removed volumes, sections, ventilation, obstacles and
// the fire plane, on one worker, on six and on eight (goals: at most 10 s on eight, at least
// five times faster than on one). And a large plan, 10,000 rooms in a grid with the 19,800
// doors between them, once on eight workers: its time grows with the actions, not with
// their square.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>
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

struct TBuild {
  std::unique_ptr<TkvPolMap, TFreeMap> Map;
  TkvPolTriangleLinkTable FreeVolume;
  TkvPolModeller Modeller;
  kvtest::TPolBuildingCounts Counts;

  TBuild(const kvtest::TPolBuildingPlan& plan, int threads)
      : Map(KvNewGraphic<TkvPolMap>(nullptr, QStringLiteral("sh_bench"))) {
    Counts = kvtest::TPolBuilding(Map.get()).Build(plan);
    kvtest::TPolBuilding::Prepare(Map.get());
    FreeVolume.TriangleTable = Map->GetTriangleTable();
    Modeller.SetMap(Map.get());
    Modeller.SetFreeVolumeLinks(&FreeVolume);
    Modeller.SetThreadCount(threads);
  }
  ~TBuild() { Map->GetCollector()->ClearSearchVolume(); }
};

// CPU time of all the process's threads: the workers' time spent in the heap shows here.
double ProcessCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Each iteration builds a fresh drawing of the plan (untimed) and times its 3D build. The
// small plan is built once before (untimed, as the frame benches draw once): the first build
// of a process also pays for the memory it takes from the system for the first time.
void BuildModel(benchmark::State& state, const kvtest::TPolBuildingPlan& plan, bool warmUp) {
  kvbench::EnsureFieldApp("bench_field_build3d");
  const int threads = int(state.range(0));
  if (warmUp) {
    TBuild first(plan, threads);
    if (first.Modeller.BuildModel() != TkvMultiThreadActions::ResultDone) {
      state.SkipWithError(first.Modeller.BuildErrorText().toStdString().c_str());
      return;
    }
  }
  kvtest::TPolBuildingCounts counts;
  int triangles = 0, faces = 0, actions = 0;
  double cpuMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto build = std::make_unique<TBuild>(plan, threads);
    state.ResumeTiming();
    const double cpuBefore = ProcessCpuMs();
    const int result = build->Modeller.BuildModel();
    cpuMs += ProcessCpuMs() - cpuBefore;
    state.PauseTiming();
    if (result != TkvMultiThreadActions::ResultDone) {
      state.SkipWithError(build->Modeller.BuildErrorText().toStdString().c_str());
      break;
    }
    counts = build->Counts;
    triangles = build->Map->GetTriangleTable()->Count();
    faces = build->Map->GetFaceTable()->Count();
    actions = int(build->Modeller.FilledCaptions().size());
    build.reset();
    state.ResumeTiming();
  }
  state.counters["cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
  state.counters["workers"] = threads;
  state.counters["cores"] = std::thread::hardware_concurrency();
  state.counters["rooms"] = counts.Rooms;
  state.counters["openings"] = counts.Openings;
  state.counters["actions"] = actions;
  state.counters["triangles"] = triangles;
  state.counters["faces"] = faces;
}

void BM_BuildModel(benchmark::State& state) { BuildModel(state, Plan(), true); }
BENCHMARK(BM_BuildModel)->Arg(1)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_BuildLargeModel(benchmark::State& state) { BuildModel(state, LargePlan(), false); }
BENCHMARK(BM_BuildLargeModel)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace bench_field_build3d
