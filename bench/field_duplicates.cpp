// The duplicate-triangle test of the administrator panel over the free volume of a large
// building: 200,000 triangle links of which one in a thousand repeats an earlier triangle
// (its id in capitals), grouped in one pass (goal: under 1 s). Against it the comparison of
// every pair, on lists small enough to finish (2,500 and 5,000); its counter
// "extrapolated_200k_s" is its time grown by the square of the length to 200,000 links.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>

#include "models/field/calc/kv_poldiagnostics.h"
#include "models/field/primitives/kv_pollinks.h"
#include "models/field/primitives/kv_polprims.h"

namespace bench_field_duplicates {

constexpr int FullCount = 200000;

// Triangles on three shared vertices and the free volume's links to them (no object ids).
struct TFreeVolume {
  TkvPolVertexTable Vertices;
  TkvPolTriangleTable Triangles;
  TkvPolTriangleLinkTable Links;

  explicit TFreeVolume(int count) {
    TkvPolDBVertex* a = Vertices.AddVertex(TPoint3(0, 0, 0), false);
    TkvPolDBVertex* b = Vertices.AddVertex(TPoint3(1, 0, 0), false);
    TkvPolDBVertex* c = Vertices.AddVertex(TPoint3(0, 1, 0), false);
    Triangles.VertexTable = &Vertices;
    Triangles.Reserve(count);
    Links.HasObjectColumn = false;
    Links.TriangleTable = &Triangles;
    Links.Reserve(count);
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> type(1, 12);
    for (int i = 0; i < count; ++i) {
      if (i > 0 && i % 1000 == 0) {
        // a repeat of a triangle linked before
        TkvPolDBTriangle* earlier = Triangles[std::uniform_int_distribution<int>(0, Triangles.Count() - 1)(random)];
        Links.AddLink(nullptr, earlier->GetIDText().toUpper(), -1, earlier->IID);
        continue;
      }
      TkvPolDBTriangle* triangle = Triangles.AddTriangle(a, b, c, type(random));
      Links.AddLink(nullptr, triangle->GetIDText(), -1, triangle->IID);
    }
  }
};

// The rule as first written: every pair compared, a line for entry i of each equal pair.
QStringList PairwiseLines(TkvPolTriangleLinkTable* links) {
  QStringList lines;
  const auto& items = links->Items();
  for (size_t i = 0; i < items.size(); ++i)
    for (size_t j = i + 1; j < items.size(); ++j)
      if (items[i]->ObjectID.compare(items[j]->ObjectID, Qt::CaseInsensitive) == 0 &&
          items[i]->PrimitiveID.compare(items[j]->PrimitiveID, Qt::CaseInsensitive) == 0)
        lines << QStringLiteral("Obj ID:%1   TrID:%2   Type:%3")
                     .arg(items[i]->ObjectID, items[i]->PrimitiveID)
                     .arg(static_cast<TkvPolTriangleLink*>(items[i])->GetTriangle()->Type());
  return lines;
}

void BM_GroupedDuplicates(benchmark::State& state) {
  const int count = int(state.range(0));
  TFreeVolume volume(count);
  // the same lines as the pairwise rule, where that finishes
  if (count <= 5000 && KvDuplicateTriangleLines(&volume.Links) != PairwiseLines(&volume.Links)) {
    state.SkipWithError("the grouping's lines differ from the pairwise comparison's");
    return;
  }
  int lines = 0;
  for (auto _ : state) {
    const QStringList report = KvDuplicateTriangleReport(&volume.Links);
    lines = report.isEmpty() ? 0 : int(report.size()) - 1;
    benchmark::DoNotOptimize(lines);
  }
  state.counters["lines"] = lines;
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_GroupedDuplicates)->Arg(5000)->Arg(FullCount)->Unit(benchmark::kMillisecond);

void BM_PairwiseDuplicates(benchmark::State& state) {
  const int count = int(state.range(0));
  TFreeVolume volume(count);
  double seconds = 0;
  int lines = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const QStringList found = PairwiseLines(&volume.Links);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    lines = int(found.size());
    benchmark::DoNotOptimize(lines);
  }
  const double growth = double(FullCount) / count;
  state.counters["lines"] = lines;
  state.counters["extrapolated_200k_s"] =
      benchmark::Counter(seconds * growth * growth, benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PairwiseDuplicates)->Arg(2500)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace bench_field_duplicates
