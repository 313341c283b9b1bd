// The integral editor's hazard-dynamics page: the table and room list of 50 rooms × 3,600 s
// (180,000 rows), and the charts of the 15 rooms checked at first.

#include <benchmark/benchmark.h>

#include "bench/kv_bench_app.h"
#include "models/integral/gui/u_fr_int_model.h"
#include "models/integral/u_rudoded_int_model.h"
#include "models/legacy/u_j_functions.h"

namespace {

// distinct: every value differs from room to room (no text can be shared between rows)
void fill(Raraduru_int_model_calc& calc, int rooms, int seconds, bool distinct = false) {
  calc.add_placements(rooms);
  for (int i = 0; i < rooms; ++i) {
    _RARADURU_INT_MODEL_PLACEMENT_& p = calc.placements[i];
    p.name = QStringLiteral("Помещение %1").arg(i);
    p.data_changing = true;
    p.data.add(seconds);
    for (int t = 0; t < seconds; ++t) {
      _RARADURU_INT_MODEL_DATA_& d = p.data[t];
      d.fire_time_second = t;
      d.temperature = 20 + t * 0.0137 * (i + 1);
      // With distinct set, room 1 gets k = 1.0371 and room 49 gets 2.8179; otherwise the gas and
      // dm series are equal in all rooms, and only the temperature differs.
      const double k = distinct ? 1 + i * 0.0371 : 1;
      d.dm = t * 0.000123 * k;
      d.o2 = 0.23 - t * 1e-6 * k;
      d.co = t * 3.3e-9 * k;
      d.co2 = t * 7.7e-9 * k;
      d.hcl = t * 1.1e-10 * k;
      // True at t = 0, 97, 194 up to 3589 for 3,600 s: 38 rows in a room carry a text, the rest an
      // empty one.
      d.data_flag = t % 97 == 0;
      d.data_text = d.data_flag ? QStringLiteral("03") : QString();
    }
  }
  calc.params.id_last_status = 3;
  calc.params.fire_time_second = seconds - 1;
  // Room 0 ends at about 69.3 and stays below this limit, while room 1 passes it at t = 1825.
  calc.params.critical_temperature = 70;
  calc.params.critical_o2 = 0.226;
  calc.params.critical_co2 = 0.11;
  calc.params.critical_co = 0.00116;
  calc.params.critical_hcl = 2.3e-5;
}

// the application before the frame
struct TApp {
  TApp() { kvbench::OffscreenApp(); }
};

// The base constructor runs before the members are built, so the application exists by the time
// frame is constructed.
struct TFrame : TApp {
  explicit TFrame(bool distinct = false) {
    set_decimal_separator(QChar('.'));
    fill(*frame.calc, 50, 3600, distinct);
    // Comes after fill, since the room list needs the placements to be there.
    frame.fill_rooms();
    frame.data_loaded = true;
  }
  Tfr_int_model_ frame;
};

void BM_IntDynamicsTable(benchmark::State& state) {
  TFrame f;
  for (auto _ : state) {
    // Cleared before each call so that the table is filled again every time; charts_dirty stays
    // false to keep the charts out of the measurement.
    f.frame.data_table_filled = false;
    f.frame.charts_dirty = false;
    f.frame.sg_data_select();
  }
  state.counters["rows"] = 50 * 3600;
}
BENCHMARK(BM_IntDynamicsTable)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_IntDynamicsTableDistinct(benchmark::State& state) {
  TFrame f(true);
  for (auto _ : state) {
    f.frame.data_table_filled = false;
    f.frame.charts_dirty = false;
    f.frame.sg_data_select();
  }
  state.counters["rows"] = 50 * 3600;
}
BENCHMARK(BM_IntDynamicsTableDistinct)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_IntDynamicsCharts(benchmark::State& state) {
  TFrame f;
  f.frame.data_table_filled = false;
  // Fills the table once, untimed; the loop then marks only the charts as dirty.
  f.frame.sg_data_select();
  for (auto _ : state) {
    f.frame.charts_dirty = true;
    f.frame.sg_data_select();
  }
}
BENCHMARK(BM_IntDynamicsCharts)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
