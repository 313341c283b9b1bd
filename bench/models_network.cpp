// A network-model calculation of 10,000 segments (depth 200) with 2,000 routes: the tree
// linked with its roles and results, the route order, the save text and the validation.
// BM_QuadraticReference links the same data the way the older client did (a linear id
// search per link), so one run shows both.

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <chrono>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

#include "calc/kv_cat_mobilitygroups.h"
#include "models/legacy/u_j_functions.h"
#include "models/network/u_rudoded_net_model.h"

namespace bench_models_network {

constexpr int Segments = 10000;
constexpr int Depth = 200;
constexpr int Routes = 2000;

using TPlot = _RARADURU_NET_MODEL_PLOT_;

struct TData {
  std::vector<TPlot> plots;  // in the server's order (not parents first)
  TkvRecordArray<_RARADURU_NET_MODEL_DATA_RES_> res;
  TkvRecordArray<_RARADURU_net_model_RESULT_> routes;
};

const TData& data() {
  static const TData d = [] {
    TData out;
    std::mt19937 rng(58);
    std::vector<QString> ids(Segments);
    std::vector<int> parent(Segments, -1), depth(Segments, 1);
    for (int i = 0; i < Segments; ++i) {
      ids[i] = QUuid::createUuid().toString(QUuid::WithoutBraces);
      if (i == 0 || i % 500 == 0) continue;  // 20 exits
      if (i < Depth) parent[i] = i - 1;      // one spine as deep as allowed
      else {
        int p = static_cast<int>(rng() % static_cast<unsigned>(i));
        while (depth[p] >= Depth) p = parent[p];
        parent[i] = p;
      }
      depth[i] = depth[parent[i]] + 1;
    }
    std::vector<int> order(Segments);
    for (int i = 0; i < Segments; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<bool> leaf(Segments, true);
    for (int i = 0; i < Segments; ++i)
      if (parent[i] >= 0) leaf[parent[i]] = false;
    for (int k : order) {
      TPlot p;
      p.id = ids[k];
      p.id_parent = parent[k] >= 0 ? ids[parent[k]] : QString();
      p.number = QString::number(k + 1);
      p.type_index = k % 7 == 0 ? 1 : 0;
      p.people_count = leaf[k] ? 10 : 0;
      p.width = 1.5;
      p.length = p.type_index == 1 ? 0.0 : 6.0;
      out.plots.push_back(p);
      auto& r = out.res[out.res.add(1)];
      r.id = ids[k];
      r.res_transit_time = 0.5 + (k % 13) * 0.5;
      r.res_lag_time = (k % 3) * 0.7;
      r.res_exit_time = k * 0.01;
      r.res_id_plot_start = ids[(k * 7919) % Segments];
    }
    std::vector<int> leaves;
    for (int i = 0; i < Segments; ++i)
      if (leaf[i]) leaves.push_back(i);
    for (int k = 0; k < Routes; ++k) {
      const int start = leaves[rng() % leaves.size()];
      int end = start;
      while (parent[end] >= 0) end = parent[end];
      auto& route = out.routes[out.routes.add(1)];
      route.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
      route.full_evac_time = (rng() % 600) / 10.0;
      route.path_begin = ids[start];
      route.path_end = ids[end];
      route.lag_time = 0.0;
    }
    return out;
  }();
  return d;
}

void fill(Raraduru_net_model_calc& c) {
  std::vector<std::unique_ptr<TPlot>> list;
  for (const TPlot& p : data().plots) list.push_back(std::make_unique<TPlot>(p));
  c.set_segments(std::move(list));
  c.rebuild_ordinary_list();
}

void BM_BuildTreeRolesAndResults(benchmark::State& state) {
  Raraduru_net_model_calc c;
  fill(c);
  for (auto _ : state) {
    if (!c.build_tree()) state.SkipWithError("tree");
    c.link_results(data().res, data().routes);
    benchmark::DoNotOptimize(c.routes.count());
  }
}
BENCHMARK(BM_BuildTreeRolesAndResults)->Unit(benchmark::kMillisecond);

// The older client's linking: a linear id search for every parent, result and route end.
void BM_QuadraticReference(benchmark::State& state) {
  Raraduru_net_model_calc c;
  fill(c);
  for (auto _ : state) {
    const int32_t n = c.count();
    for (int32_t i = 0; i < n; ++i) {
      c.segment(i)->parent = nullptr;
      c.segment(i)->children.clear();
    }
    for (int32_t i = 0; i < n; ++i) {
      TPlot* s = c.segment(i);
      if (s->id_parent.isEmpty()) continue;
      const int32_t p = c.index_of_segment_id(s->id_parent);
      if (p < 0) state.SkipWithError("tree");
      s->parent = c.segment(p);
    }
    for (int32_t i = 0; i < n; ++i)
      if (TPlot* p = c.segment(i)->parent) p->children.push_back(c.segment(i));
    c.assign_roles();
    auto res = data().res;
    for (auto& r : res) {
      r.segment_index = c.index_of_segment_id(r.id);
      r.start_index = c.index_of_segment_id(r.res_id_plot_start);
    }
    auto routes = data().routes;
    for (auto& r : routes) {
      r.start_index = c.index_of_segment_id(r.path_begin);
      r.end_index = c.index_of_segment_id(r.path_end);
    }
    benchmark::DoNotOptimize(res.count() + routes.count());
  }
}
BENCHMARK(BM_QuadraticReference)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_OrderRoutes(benchmark::State& state) {
  Raraduru_net_model_calc c;
  fill(c);
  c.build_tree();
  for (auto _ : state) {
    c.link_results(data().res, data().routes);
    c.order_routes();
    benchmark::DoNotOptimize(c.routes[0].exit_max);
  }
}
BENCHMARK(BM_OrderRoutes)->Unit(benchmark::kMillisecond);

TkvNetMobility groups() {
  TkvNetMobility m;
  m.min_id = 1;
  m.max_id = 3;
  auto g = std::make_shared<TkvMobilityGroup>();
  g->GroupID = 1;
  g->ShortName = QStringLiteral("М1");
  m.groups.push_back(g);
  return m;
}

void BM_SaveText(benchmark::State& state) {
  Raraduru_net_model_calc c;
  fill(c);
  c.build_tree();
  c.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  c.name = QStringLiteral("Корпус 'А'");
  c.people_projection = 0.125;
  c.mobility_source = groups;
  for (auto _ : state) benchmark::DoNotOptimize(c.save_sql().size());
}
BENCHMARK(BM_SaveText)->Unit(benchmark::kMillisecond);

void BM_Validate(benchmark::State& state) {
  Raraduru_net_model_calc c;
  fill(c);
  c.build_tree();
  c.people_projection = 0.125;
  c.mobility = groups();
  c.id_mobility_group = 1;
  for (auto _ : state) benchmark::DoNotOptimize(c.validate());
}
BENCHMARK(BM_Validate)->Unit(benchmark::kMillisecond);

// The cache: the calculation above with its results and routes written to its CPE file, then
// read back into a new object (tree, roles, options, validation, result order) against the
// same bytes read by the toolkit's string reader alone (texts kept, numbers skipped). The
// load is meant to cost at most twice the string reader.
struct TCacheFile {
  QTemporaryDir dir;
  QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  QString name;
  TCacheFile() {
    Raraduru_net_model_calc c;
    fill(c);
    c.build_tree();
    c.link_results(data().res, data().routes);
    c.order_routes();
    c.sort_segment_results();  // as the load does before it writes
    c.id = id;
    c.name = QStringLiteral("Корпус 'А'");
    c.people_projection = 0.125;
    c.cache_folder = dir.path();
    c.loaded_stamps.Calc = QStringLiteral("2026-12-13 10:00:00.000001+00");
    c.cache_write();
    name = c.cache_file_name(TkvCachePart::Cpe);
  }
};

const TCacheFile& cache_file() {
  static const TCacheFile f;
  return f;
}

// One load from the files into a new object; false when the file did not read.
bool cache_read_once(const TCacheFile& f) {
  Raraduru_net_model_calc c;
  c.cache_folder = f.dir.path();
  c.id = f.id;
  c.server_stamps.Calc = QStringLiteral("2026-12-13 10:00:00.000001+00");
  c.cache_read_stamps();
  if (!c.cache_read_cpe()) return false;
  c.sort_segment_results();
  benchmark::DoNotOptimize(c.count());
  return true;
}

// The same file's bytes through the toolkit's string reader alone; false when the layout
// did not come out at the end of the bytes.
bool string_read_once(const TCacheFile& f) {
  QFile file(f.name);
  if (!file.open(QIODevice::ReadOnly)) return false;
  QBuffer in;
  in.setData(file.readAll());
  in.open(QIODevice::ReadOnly);
  std::vector<QString> texts;
  auto skip = [&in](int n) { in.seek(in.pos() + n); };
  auto count = [&in] {
    int32_t n = 0;
    in.read(reinterpret_cast<char*>(&n), 4);
    return n;
  };
  for (int i = 0; i < 7; ++i) texts.push_back(read_string(&in));
  skip(4 + 8 + 1 + 4);
  for (int32_t n = count(), i = 0; i < n; ++i) {
    for (int k = 0; k < 4; ++k) texts.push_back(read_string(&in));
    skip(4 + 3 * 8 + 1);
    skip(count() * 24 + 2 * 4 + 4 * 8);
  }
  for (int32_t n = count(), i = 0; i < n; ++i) {
    texts.push_back(read_string(&in));
    skip(5 * 8 + 4 + 2 * 8);
    texts.push_back(read_string(&in));
    skip(2 * 4);
  }
  for (int32_t n = count(), i = 0; i < n; ++i) {
    texts.push_back(read_string(&in));
    skip(8);
    texts.push_back(read_string(&in));
    texts.push_back(read_string(&in));
    skip(2 * 8 + 2 * 4);
  }
  benchmark::DoNotOptimize(texts.size());
  return in.pos() == in.size();
}

void BM_CacheReadCpe(benchmark::State& state) {
  const TCacheFile& f = cache_file();
  for (auto _ : state)
    if (!cache_read_once(f)) state.SkipWithError("cache");
}
BENCHMARK(BM_CacheReadCpe)->Unit(benchmark::kMillisecond);

void BM_CacheBytesByStringReader(benchmark::State& state) {
  const TCacheFile& f = cache_file();
  for (auto _ : state)
    if (!string_read_once(f)) state.SkipWithError("layout");
}
BENCHMARK(BM_CacheBytesByStringReader)->Unit(benchmark::kMillisecond);

// Both reads by turns, each timed on its own: on a machine whose load comes and goes the
// two see the same load, where the two benchmarks above run seconds apart. Counters: the
// load's time over the string reader's, by the wall clock and by this thread's CPU time.
double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void BM_CacheReadOverStringReader(benchmark::State& state) {
  const TCacheFile& f = cache_file();
  double wall[2] = {0, 0};
  double cpu[2] = {0, 0};
  for (auto _ : state) {
    for (int k = 0; k < 2; ++k) {
      const auto w0 = std::chrono::steady_clock::now();
      const double c0 = thread_cpu_ms();
      if (!(k == 0 ? cache_read_once(f) : string_read_once(f))) state.SkipWithError("read");
      cpu[k] += thread_cpu_ms() - c0;
      wall[k] += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count();
    }
  }
  if (wall[1] > 0 && cpu[1] > 0) {
    state.counters["wall_ratio"] = wall[0] / wall[1];
    state.counters["cpu_ratio"] = cpu[0] / cpu[1];
  }
}
BENCHMARK(BM_CacheReadOverStringReader)->Unit(benchmark::kMillisecond);

}  // namespace bench_models_network
