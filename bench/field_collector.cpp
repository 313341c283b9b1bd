// The field model's duplicate-vertex search at the size of a large building: 1,000,000
// lookups of which 30 % repeat a point collected before (moved by less than 5e-7), in a
// 100 x 60 x 30 m drawing whose points lie on eleven floor levels (goal: under 1 s), and
// 100,000 for the growth: a lookup reads one or two hash buckets whatever the drawing holds,
// so ten times the points should cost about ten times as much, plus the cache misses of a
// larger table. The vertex table's own adds of the new points are the floor beneath.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "models/field/drawing/kv_polcollector.h"

namespace bench_field_collector {

// New points and repeats of points that came before, in random order.
std::vector<TPoint3> Lookups(int count) {
  std::mt19937 random(20261214);
  std::uniform_real_distribution<double> x(0, 100);
  std::uniform_real_distribution<double> y(0, 60);
  std::uniform_int_distribution<int> level(0, 10);
  std::uniform_real_distribution<double> jitter(-2.4e-7, 2.4e-7);
  std::vector<bool> repeat(size_t(count), false);
  std::fill(repeat.begin() + count * 7 / 10, repeat.end(), true);
  std::shuffle(repeat.begin() + 1, repeat.end(), random);
  std::vector<TPoint3> points;
  points.reserve(size_t(count));
  std::vector<TPoint3> fresh;
  for (bool again : repeat) {
    if (again) {
      const TPoint3& p = fresh[std::uniform_int_distribution<size_t>(0, fresh.size() - 1)(random)];
      points.emplace_back(p.X + jitter(random), p.Y + jitter(random), p.Z + jitter(random));
    } else {
      fresh.emplace_back(x(random), y(random), 3.0 * level(random));
      points.push_back(fresh.back());
    }
  }
  return points;
}

TkvBounds Bounds(const std::vector<TPoint3>& points) {
  TkvBounds bounds;
  bounds.Min = bounds.Max = points.front();
  for (const TPoint3& p : points) {
    bounds.Min.MinWith(p);
    bounds.Max.MaxWith(p);
  }
  bounds.Empty = false;
  return bounds;
}

void BM_CollectorLookups(benchmark::State& state) {
  const int count = int(state.range(0));
  const std::vector<TPoint3> points = Lookups(count);
  const TkvBounds bounds = Bounds(points);
  TkvPolVertexTable vertices;
  vertices.Reserve(count);
  TkvPolDataCollector collector;
  collector.SetVertexTable(&vertices);
  for (auto _ : state) {
    collector.InitSearchVolume(bounds);
    for (const TPoint3& p : points) benchmark::DoNotOptimize(collector.FindOrAddVertexLocked(p));
    state.PauseTiming();
    state.counters["vertices"] = vertices.Count();
    collector.ClearSearchVolume();
    vertices.Clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CollectorLookups)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The floor under the lookups: the vertex table making the same new vertices unsearched.
void BM_TableAddsOnly(benchmark::State& state) {
  const int count = int(state.range(0));
  const std::vector<TPoint3> points = Lookups(count);
  TkvPolVertexTable vertices;
  vertices.Reserve(count);
  for (auto _ : state) {
    for (int i = 0; i < count * 7 / 10; ++i) benchmark::DoNotOptimize(vertices.AddVertex(points[size_t(i)], false));
    state.PauseTiming();
    vertices.Clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TableAddsOnly)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace bench_field_collector
