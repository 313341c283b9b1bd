// The printed evacuation scheme of a network calculation: the metafile of 5,000 segments
// (layout, boxes, links, texts measured with the scheme's face), and the layout alone of a
// 5,000-segment tree and a 100,000-segment chain.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "models/common/paint/kv_schemefont.h"
#include "models/network/kv_netschemelayout.h"
#include "models/network/paint/kv_netschemepaint.h"
#include "models/network/u_rudoded_net_model.h"

namespace bench_models_network_scheme {

using TPlot = _RARADURU_NET_MODEL_PLOT_;

// n segments in a few exit trees: each joins a random earlier one (a bushy tree), every
// tenth behind an opening, every third with people, now and then a crowd.
void make_tree(Raraduru_net_model_calc& c, int32_t n, bool chain) {
  std::mt19937 rng(66);
  std::vector<std::unique_ptr<TPlot>> list;
  for (int32_t i = 0; i < n; ++i) {
    auto s = std::make_unique<TPlot>();
    s->id = QString::number(i);
    if (chain && i > 0)
      s->id_parent = QString::number(i - 1);
    else if (!chain && i >= 4)
      s->id_parent = QString::number(static_cast<int32_t>(rng() % static_cast<uint32_t>(i)));
    s->number = QString::number(i + 1);
    s->type_index = !chain && i % 10 == 9 ? kv_net_opening_type : 0;
    s->people_count = i % 3 == 0 ? 10 : 0;
    s->crowd = i % 17 == 0;
    list.push_back(std::move(s));
  }
  c.set_segments(std::move(list));
  c.build_tree();
  c.name = QStringLiteral("Склад готовой продукции");
}

TkvSchemeFont& font() {
  static TkvSchemeFont f(QStringLiteral("Liberation Sans"));
  return f;
}

void BM_SchemeEmf5000(benchmark::State& state) {
  Raraduru_net_model_calc c;
  make_tree(c, 5000, false);
  benchmark::DoNotOptimize(kv_net_scheme_emf(c, font()).size());  // the face opened
  size_t bytes = 0;
  for (auto _ : state) {
    const QByteArray emf = kv_net_scheme_emf(c, font());
    bytes = static_cast<size_t>(emf.size());
    benchmark::DoNotOptimize(emf.constData());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["rows"] = c.scheme_last_row + 1;
}
BENCHMARK(BM_SchemeEmf5000)->Unit(benchmark::kMillisecond);

void BM_SchemeLayout(benchmark::State& state) {
  Raraduru_net_model_calc c;
  make_tree(c, static_cast<int32_t>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(kv_net_scheme_layout(c, 40).extents.height);
  state.SetLabel(state.range(1) ? "chain" : "tree");
}
BENCHMARK(BM_SchemeLayout)->Args({5000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);

}  // namespace bench_models_network_scheme
