// The point-in-polygon hit test on a 10,000-vertex outline: one ray against every
// edge, the cost of hit-testing a large hatching or polyline by its area. The
// self-intersection check of a 2,000-vertex outline that does not cross itself, so
// every segment is weighed against its neighbours with no early way out.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "graphics/engine/kv_geometryutils.h"
#include "graphics/engine/kv_points.h"

namespace bench_graphics_geometry {

// A star-shaped outline with a wavy rim, so that rays cross it at many slopes.
std::vector<TPoint3> WavyOutline(int n) {
  std::vector<TPoint3> points;
  points.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    const double a = 2 * 3.141592653589793 * i / n;
    const double r = 1000 + 150 * std::sin(37 * a);
    points.emplace_back(r * std::cos(a), r * std::sin(a), 0);
  }
  return points;
}

void BM_PointInPolygon2(benchmark::State& state) {
  const std::vector<TPoint3> outline = WavyOutline(int(state.range(0)));
  const TPoint2 probes[] = {{0, 0}, {900, 100}, {-1140, 30}, {5000, 5000}};
  KvgSeedRandom(1);
  size_t i = 0, inside = 0;
  for (auto _ : state) {
    inside += PointInPolygon2(probes[i++ % 4], outline.data(), qsizetype(outline.size()));
    benchmark::DoNotOptimize(inside);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PointInPolygon2)->Arg(10000);

void BM_SelfIntersects(benchmark::State& state) {
  TkvPoints points;
  for (const TPoint3& p : WavyOutline(int(state.range(0)))) points.AddPoint(p);
  size_t crossing = 0;
  for (auto _ : state) {
    crossing += points.SelfIntersects(true);
    benchmark::DoNotOptimize(crossing);
  }
  if (crossing) state.SkipWithError("the outline crosses itself");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SelfIntersects)->Arg(2000);

}  // namespace bench_graphics_geometry
