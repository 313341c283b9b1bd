// The zone model's relinking and validation on 5,000 rooms and 10,000 openings (goal: each
// at most 50 ms). Before timing, the results are compared with the literal algorithms:
// group propagation in embrasure_count passes and the all-pairs unique-name test.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "models/zone/u_rudoded_zon_model.h"

namespace {

// Fills one zone calculation with rooms and openings, relinks and validates it, checks both
// results by slow direct methods, then times relinking and validation separately on that same
// object. It is built on first use and shared by both benchmarks, so filling and checking stay
// outside the timed loops, and a mismatch ends the process before either loop starts.
constexpr int32_t kRooms = 5000;
constexpr int32_t kOpenings = 10000;

// Rooms on floors of 3 m, some names repeated, openings between random rooms or outside.
void fill(Raraduru_zon_model_calc& calc) {
  std::mt19937 rng(5000);
  calc.param.fire_placement_number = 0;
  calc.param.begin_temperature = 20;
  calc.param.count_step = 1e-5;
  calc.param.max_calc_time_second = 1800;
  calc.add_placements(kRooms);
  for (int32_t i = 0; i < kRooms; ++i) {
    auto& r = calc.placements[i];
    // Rooms 4900 to 4999 take the names of rooms 0 to 99, so 200 rooms share a name with another.
    r.name = QStringLiteral("Помещение %1").arg(i % 4900);  // 100 names twice
    r.width = 4;
    r.length = 5;
    r.height = 3;
    r.floor_level = 3.0 * (i % 10);
    r.free_volume_percent = 80;
    r.work_zone_level = 1.7;
    r.start_illumination = 33.9;
    if (i % 7 == 0) {
      r.h_ofp_t2 = r.floor_level + 2.5;
      r.ofp_t2 = 70;
    }
  }
  std::uniform_int_distribution<int32_t> room(0, kRooms - 1);
  calc.add_embrasures(kOpenings);
  for (int32_t e = 0; e < kOpenings; ++e) {
    auto& o = calc.embrasures[e];
    o.name = QStringLiteral("Проём %1").arg(e);
    o.placement1_number = calc.placements[room(rng)].number;
    o.placement2_number = e % 5 == 0 ? -1 : calc.placements[room(rng)].number;
    o.width = 1 + (e % 9);
    o.height = 2;
    o.level = 3.0 * (e % 10);
    o.consumption_coeff = 0.64;
  }
}

// The literal algorithms' answers for what relink and the unique-name rule compute.
bool matches_literal(const Raraduru_zon_model_calc& calc) {
  const int32_t n = calc.placement_count();
  std::vector<int32_t> a(kOpenings), b(kOpenings), group(static_cast<size_t>(n));
  for (int32_t e = 0; e < calc.embrasure_count(); ++e) {
    a[e] = calc.index_of_placement_number(calc.embrasures[e].placement1_number);
    b[e] = calc.index_of_placement_number(calc.embrasures[e].placement2_number);
    // The indexes stored by relinking must equal a fresh lookup by room number.
    if (a[e] != calc.embrasures[e].placement1 || b[e] != calc.embrasures[e].placement2) return false;
  }
  // Each room starts with its own index as label, and the larger label spreads across every
  // opening. With openings 2-5 and 5-3, rooms 2, 3 and 5 all end with 5.
  for (int32_t i = 0; i < n; ++i) group[i] = i;
  // A label crosses at least one more opening per pass, so as many passes as openings are enough
  // for the longest chain.
  for (int32_t pass = 0; pass < calc.embrasure_count(); ++pass) {
    bool changed = false;
    for (int32_t e = 0; e < calc.embrasure_count(); ++e) {
      // An opening to the outside joins no rooms.
      if (a[e] < 0 || b[e] < 0) continue;
      int32_t& g1 = group[a[e]];
      int32_t& g2 = group[b[e]];
      if (g2 > g1) { g1 = g2; changed = true; }
      else if (g2 != g1) { g2 = g1; changed = true; }
    }
    if (!changed) break;  // later passes change nothing
  }
  std::vector<int32_t> seen;
  // Groups are numbered from 1 in the order their first room appears: labels 5, 7, 5 must give
  // group numbers 1, 2, 1 and an extra group count of 1.
  for (int32_t i = 0; i < n; ++i) {
    size_t k = 0;
    while (k < seen.size() && seen[k] != group[i]) ++k;
    if (k == seen.size()) seen.push_back(group[i]);
    if (calc.placements[i].group_number != static_cast<int32_t>(k) + 1) return false;
  }
  if (calc.extra_group_count != static_cast<int32_t>(seen.size()) - 1) return false;
  // the unique-name messages, all pairs
  const QString tail = QStringLiteral("'. Наименование помещение должно быть уникальным.");
  int32_t literal = 0, reported = 0;
  for (int32_t i = 0; i < n; ++i)
    if (calc.index_of_placement_name(calc.placements[i].name, i) >= 0) ++literal;
  for (const auto& error : calc.errors) {
    if (!error.text.endsWith(tail)) continue;
    // The room name is what lies between the first 31 characters and the tail.
    const int32_t k = calc.index_of_placement_name(
        error.text.mid(31, error.text.size() - 31 - tail.size()), -1);
    // A message must name an existing room whose name a different room also has.
    if (k < 0 || calc.index_of_placement_name(calc.placements[k].name, k) < 0) return false;
    ++reported;
  }
  // The fixed 200 also rejects the case where both counts agree but are wrong, such as both being
  // zero.
  return literal == reported && literal == 200;
}

Raraduru_zon_model_calc& shared_calc() {
  static Raraduru_zon_model_calc* calc = [] {
    auto* c = new Raraduru_zon_model_calc;
    c->calc_flags = [] { return TkvModelCalcFlags{}; };
    fill(*c);
    // The check needs both calls: links and group numbers come from relinking, messages from
    // validation.
    c->relink();
    c->validate();
    if (!matches_literal(*c)) {
      std::fprintf(stderr, "zone relink or validation differs from the literal algorithm\n");
      std::exit(1);
    }
    return c;
  }();
  return *calc;
}

void BM_ZonRelink5000Rooms10000Openings(benchmark::State& state) {
  Raraduru_zon_model_calc& calc = shared_calc();
  for (auto _ : state) {
    calc.relink();
    benchmark::DoNotOptimize(calc.extra_group_count);
  }
  // The field holds one less than the number of groups, hence the added 1.
  state.counters["groups"] = calc.extra_group_count + 1;
}
BENCHMARK(BM_ZonRelink5000Rooms10000Openings)->Unit(benchmark::kMillisecond);

void BM_ZonValidate5000Rooms10000Openings(benchmark::State& state) {
  Raraduru_zon_model_calc& calc = shared_calc();
  for (auto _ : state) {
    calc.validate();
    benchmark::DoNotOptimize(calc.error_count());
  }
  state.counters["messages"] = calc.error_count();
}
BENCHMARK(BM_ZonValidate5000Rooms10000Openings)->Unit(benchmark::kMillisecond);

}  // namespace
