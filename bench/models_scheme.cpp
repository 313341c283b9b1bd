// The scheme of the integral and zone models: the force simulation of one level of 300
// rooms through 10,000 iterations (the 4-wide loop against the scalar one), the legend of
// 1,000 rooms measured with the scheme's face, and the groups of 10,000 links by union-find
// against the models' repeated passes over the links.

#include <benchmark/benchmark.h>

#include <random>

#include "models/common/kv_modellinks.h"
#include "models/common/kv_scheme.h"
#include "models/common/paint/kv_schemefont.h"

namespace bench_models_scheme {

// Rooms on `levels` floors, each joined to the next of its floor and, now and then, to a
// random room of the floor or (when asked) to the street.
struct TCalc {
  std::vector<TkvSchemeRoom> rooms;
  std::vector<TkvSchemeOpening> openings;
  std::vector<std::vector<int32_t>> attached;

  TCalc(int n, int levels, bool street) {
    std::mt19937 rng(52);
    const int per = n / levels;
    for (int i = 0; i < n; ++i) {
      const int a = i, level = i / per;
      if (i % per + 1 < per) openings.push_back({a, a + 1, 0, i % 3 == 0});
      if (i % 5 == 0) openings.push_back({a, level * per + static_cast<int>(rng() % per), 1, false});
      if (street && i % 11 == 0) openings.push_back({a, -1, 0, true});
    }
    std::vector<TkvOpeningRooms> sides;
    for (const TkvSchemeOpening& o : openings) sides.push_back({o.room1, o.room2});
    attached = kv_link_rooms(n, sides).attached;
    for (int i = 0; i < n; ++i) rooms.push_back({3.0 * (i / per), &attached[static_cast<size_t>(i)]});
  }
  void layout(TkvSchemeData& s, const TkvSchemeSimulation& sim) const {
    std::vector<int32_t> links;
    kv_scheme_layout(s, rooms, openings, links, sim);
  }
};

void BM_Simulate300(benchmark::State& state) {
  const bool vector = state.range(0) != 0;
  const TCalc calc(300, 1, false);
  TkvSchemeData s;
  kv_scheme_srand(52);
  calc.layout(s, {1, 1, 100.0f, vector});
  const std::vector<float> start = s.state;
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(start.begin(), start.end(), s.state.begin());
    state.ResumeTiming();
    const int32_t iterations = kv_scheme_simulate(s, 0, {10000, 10000, 100.0f, vector});
    benchmark::DoNotOptimize(iterations);
  }
  state.counters["boxes"] = s.level[0].n_box;
  state.SetLabel(vector ? "4-wide" : "scalar");
}
BENCHMARK(BM_Simulate300)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Legend1000(benchmark::State& state) {
  const TCalc calc(1000, 10, true);
  std::vector<TkvSchemeLegendRoom> rooms;
  for (int i = 0; i < 1000; ++i) rooms.push_back({QStringLiteral("Помещение %1").arg(i), i == 0, i});
  TkvSchemeFont& font = TkvSchemeFont::shared();
  font.text_width(QStringLiteral("0"), 8, false);  // the faces are opened once per program
  font.text_width(QStringLiteral("0"), 8, true);
  for (auto _ : state) {
    state.PauseTiming();
    TkvSchemeData s;
    calc.layout(s, {1, 1, 100.0f, true});
    state.ResumeTiming();
    kv_scheme_legend(s, rooms, font);
    benchmark::DoNotOptimize(s.scheme_height);
  }
}
BENCHMARK(BM_Legend1000)->Unit(benchmark::kMillisecond);

// 10,000 boxes joined by 10,000 links in chains of about ten.
std::vector<TkvOpeningRooms> chains() {
  std::vector<TkvOpeningRooms> links;
  std::mt19937 rng(52);
  for (int i = 0; i < 10000; ++i)
    links.push_back({static_cast<int32_t>(i), static_cast<int32_t>(i % 10 == 9 ? rng() % 10000 : i + 1)});
  return links;
}

void BM_GroupsUnionFind(benchmark::State& state) {
  const std::vector<TkvOpeningRooms> links = chains();
  for (auto _ : state) benchmark::DoNotOptimize(kv_group_rooms(10000, links));
}
BENCHMARK(BM_GroupsUnionFind)->Unit(benchmark::kMillisecond);

// The models' own rule: n_link passes over all links, each end taking the larger group.
void BM_GroupsPasses(benchmark::State& state) {
  const std::vector<TkvOpeningRooms> links = chains();
  for (auto _ : state) {
    std::vector<int32_t> cluster(10000);
    for (int32_t i = 0; i < 10000; ++i) cluster[i] = i;
    for (size_t pass = 0; pass < links.size(); ++pass)
      for (const TkvOpeningRooms& l : links) {
        int32_t& a = cluster[l.room1];
        int32_t& b = cluster[l.room2];
        if (a < b)
          a = b;
        else
          b = a;
      }
    benchmark::DoNotOptimize(cluster.data());
  }
}
BENCHMARK(BM_GroupsPasses)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace bench_models_scheme
