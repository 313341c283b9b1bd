// The integral model on a calculation of 5,000 rooms and 10,000 openings: relinking
// (attached openings and room groups) and the whole input validation (unique room names
// included). The models' own forms of both are quadratic.

#include <benchmark/benchmark.h>

#include <random>

#include "models/integral/u_rudoded_int_model.h"
#include "models/legacy/u_j_combustible_substances.h"

namespace bench_models_integral {

// Builds one synthetic building and times two operations on it. The rooms are added first, because
// each opening takes its room numbers and level from them; the openings follow, and the links are
// made once at the end. Each benchmark fills its own calculation outside the timed loop, so the
// loop repeats one call on the same object.
constexpr int Rooms = 5000;
constexpr int Openings = 10000;

void fill(Raraduru_int_model_calc& calc) {
  std::mt19937 rng(51);
  calc.add_placements(Rooms);
  for (int i = 0; i < Rooms; ++i) {
    auto& r = calc.placements[i];
    r.id = QStringLiteral("room-%1").arg(i);
    // Room 4990 gets 4990 % 4990 = 0, the name of room 0, so rooms 4990 to 4999 repeat the names
    // of rooms 0 to 9.
    r.name = QStringLiteral("Помещение %1").arg(i % 4990);  // a few duplicates
    r.width = 4;
    r.length = 5;
    r.height = 3;
    r.floor_level = 3.0 * (i % 10);
    r.free_volume_percent = 80;
    r.work_zone_level = 1.7;
    r.start_illumination = 33.9445;
  }
  calc.add_embrasures(Openings);
  std::uniform_int_distribution<int> room(0, Rooms - 1);
  for (int e = 0; e < Openings; ++e) {
    auto& o = calc.embrasures[e];
    o.name = QStringLiteral("Проём %1").arg(e);
    const int a = room(rng);
    o.placement1_number = calc.placements[a].number;
    // Openings 0, 7, 14 and so on get -1 instead of a second room number; the others draw one
    // independently, so both sides can be the same room.
    o.placement2_number = e % 7 == 0 ? -1 : calc.placements[room(rng)].number;
    o.width = 1;
    o.height = 2;
    o.level = calc.placements[a].floor_level;
    o.consumption_coeff = 0.64;
  }
  calc.params.fire_placement_number = 0;
  calc.params.count_step = 0.00001;
  calc.params.max_calc_time_second = 1800;
  calc.update_links();
}

void BM_UpdateLinks(benchmark::State& state) {
  Raraduru_int_model_calc calc;
  fill(calc);
  for (auto _ : state) {
    calc.update_links();
    benchmark::DoNotOptimize(calc.last_group);
  }
  // Adding 1 turns the last group's index, counted from 0, into a number of groups.
  state.counters["groups"] = calc.last_group + 1;
}
BENCHMARK(BM_UpdateLinks)->Unit(benchmark::kMillisecond);

void BM_Validate(benchmark::State& state) {
  Raraduru_int_model_calc calc;
  fill(calc);
  for (auto _ : state) {
    calc.validate();
    benchmark::DoNotOptimize(calc.error_count());
  }
  state.counters["messages"] = calc.error_count();
}
BENCHMARK(BM_Validate)->Unit(benchmark::kMillisecond);

}  // namespace bench_models_integral
