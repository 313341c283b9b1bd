// Boolean preparation of two closed meshes of n triangles each (boxes with gridded faces,
// the second shifted so that they overlap in a corner): SplitBy both ways, then
// ClassifyAgainst both ways on the split meshes, the steps the field model's build runs
// per pair of solids. Goal: n = 2,000 under 1 s on one core; the rows show how time grows
// with n. Then GLU's tessellator on 10,000 concave outlines of 50 points.

#include <benchmark/benchmark.h>

#include "graphics/objects/solids/kv_object3d.h"
#include "graphics/objects/tess/kv_tesselator.h"
#include "kv_solid_testutil.h"

#include <cmath>
#include <memory>

namespace bench_graphics_solids {

// 4 (g g + 2 g g + 2 g g) = 20 g^2 triangles for a g x g x 2g grid: n = 500, 2000, 8000.
int GridFor(int triangles) { return int(std::lround(std::sqrt(triangles / 20.0))); }

struct TkvPair {
  std::unique_ptr<TkvObject3D> A, B;
  explicit TkvPair(int triangles) : A(new TkvObject3D), B(new TkvObject3D) {
    const int g = GridFor(triangles);
    kvsolidtest::AddBox(*A, {0, 0, 0}, {1, 1, 2}, g, g, 2 * g);
    kvsolidtest::AddBox(*B, {0.531, 0.467, 1.029}, {1.531, 1.467, 3.029}, g, g, 2 * g);
  }
};

void BM_SplitBy(benchmark::State& state) {
  const int n = int(state.range(0));
  int pieces = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TkvPair pair(n);
    state.ResumeTiming();
    pair.A->SplitBy(pair.B.get());
    pair.B->SplitBy(pair.A.get());
    pieces = pair.A->Triangles().Count() + pair.B->Triangles().Count();
  }
  state.counters["triangles"] = double(TkvPair(n).A->Triangles().Count());
  state.counters["after_split"] = pieces;
}
BENCHMARK(BM_SplitBy)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

void BM_ClassifyAgainst(benchmark::State& state) {
  const int n = int(state.range(0));
  TkvPair pair(n);
  pair.A->SplitBy(pair.B.get());
  pair.B->SplitBy(pair.A.get());
  for (auto _ : state) {
    for (TkvObject3D* o : {pair.A.get(), pair.B.get()}) {
      o->Vertices().ResetStatuses();
      o->Triangles().ResetStatuses();
    }
    pair.A->ClassifyAgainst(pair.B.get());
    pair.B->ClassifyAgainst(pair.A.get());
    benchmark::DoNotOptimize(pair.A->Triangles()[0]->Status);
  }
  state.counters["triangles"] = pair.A->Triangles().Count() + pair.B->Triangles().Count();
}
BENCHMARK(BM_ClassifyAgainst)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

// Both steps as the build runs them, from fresh meshes.
void BM_SplitAndClassify(benchmark::State& state) {
  const int n = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    TkvPair pair(n);
    state.ResumeTiming();
    pair.A->SplitBy(pair.B.get());
    pair.B->SplitBy(pair.A.get());
    pair.A->ClassifyAgainst(pair.B.get());
    pair.B->ClassifyAgainst(pair.A.get());
  }
}
BENCHMARK(BM_SplitAndClassify)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

// 10,000 concave outlines of 50 points (wavy stars), one wrapper cleared between them.
void BM_Tessellate10000Outlines(benchmark::State& state) {
  constexpr int kOutlines = 10000, kPoints = 50;
  std::vector<TkvArray<TPoint3>> outlines(kOutlines);
  for (int k = 0; k < kOutlines; ++k) {
    for (int i = 0; i < kPoints; ++i) {
      const double a = 2 * M_PI * i / kPoints;
      const double r = 10 + 3 * std::sin(7 * a + k);
      outlines[size_t(k)].Add({k * 30 + r * std::cos(a), r * std::sin(a), 0});
    }
  }
  TkvTesselator t;
  long triangles = 0;
  for (auto _ : state) {
    for (const TkvArray<TPoint3>& outline : outlines) {
      t.Clear();
      t.TessellateArray(outline);
      triangles += t.GetVertexCount() / 3;
    }
  }
  state.counters["triangles_per_outline"] = double(triangles) / double(state.iterations()) / kOutlines;
}
BENCHMARK(BM_Tessellate10000Outlines)->Unit(benchmark::kMillisecond);

}  // namespace bench_graphics_solids
