// The zone editor's hazard-dynamics page: the table and room list of 50 rooms × 3,600 s
// (180,000 rows), and the charts of the 15 rooms checked at first.

#include <benchmark/benchmark.h>

#include "bench/kv_bench_app.h"
#include "models/legacy/u_j_functions.h"
#include "models/zone/gui/u_fr_zon_model.h"
#include "models/zone/u_rudoded_zon_model.h"

namespace {

// varying: every hazard's rounded value changes every second (no text can be reused)
void fill(Raraduru_zon_model_calc& calc, int rooms, int seconds, bool varying) {
  calc.placements.add(rooms);
  for (int i = 0; i < rooms; ++i) {
    _RARADURU_ZON_MODEL_PLACEMENT_& p = calc.placements[i];
    p.id = QStringLiteral("id%1").arg(i);
    p.name = QStringLiteral("Помещение %1").arg(i);
    // One record per second, so a record's index equals its time.
    p.data.resize(static_cast<size_t>(seconds));
    for (int t = 0; t < seconds; ++t) {
      _RARADURU_ZON_MODEL_DATA_& d = p.data[static_cast<size_t>(t)];
      d.fire_time_second = t;
      // The slope grows with the room index, so rooms differ: at second 3599 room 0 reaches about
      // 69.3 and room 1 about 118.6, on either side of the critical 70 set below.
      d.temperature = 20 + t * 0.0137 * (i + 1);
      d.dm = t * 0.000123;
      d.o2 = 0.23 - t * 1e-6;
      d.co = t * 3.3e-9;
      d.co2 = t * 7.7e-9;
      d.hcl = t * 1.1e-10;
      d.zd = 3 - t * 0.0007;
      if (varying) {
        d.temperature = 20 + t * 0.1 * (i + 1);
        d.dm = t * 0.001;
        d.o2 = 0.23 - t * 0.0001 * 0.5;
        d.co = t * 1e-8;
        d.co2 = t * 2e-8;
        d.hcl = t * 3e-8;
        d.zd = 3 - t * 0.01;
      }
      // Marks seconds 0, 97, 194 and so on, regardless of the thresholds set below.
      d.is_critical = t % 97 == 0;
      d.critical_kinds = d.is_critical ? QStringLiteral("0,3") : QString();
    }
  }
  // The last filled second, 3599 for 3,600 records.
  calc.param.fire_time_second = seconds - 1;
  calc.param.critical_temperature = 70;
  calc.param.critical_o2 = 0.226;
  calc.param.critical_co2 = 0.11;
  calc.param.critical_co = 0.00116;
  calc.param.critical_hcl = 2.3e-5;
}

// the application before the frame
struct TApp {
  TApp() { kvbench::OffscreenApp(); }
};

// The base class is constructed before the members, so the application exists by the time the
// frame member is created.
struct TFrame : TApp {
  explicit TFrame(bool varying = false) {
    set_decimal_separator(QChar('.'));
    fill(*frame.calc, 50, 3600, varying);
    // The records are written straight into the calculation, so the loaded flags are set by hand.
    frame.placements_loaded = true;
    frame.data_loaded = true;
  }
  Tfr_zon_model_ frame;
};

// range(0): 1 when every value changes every second
void BM_ZonDynamicsTable(benchmark::State& state) {
  TFrame f(state.range(0) != 0);
  for (auto _ : state) {
    // Reset before every pass, since a table still marked as built would not be measured as a full
    // build; the chart flag is cleared to keep chart work out of this figure.
    f.frame.data_table_built = false;
    f.frame.charts_dirty = false;
    f.frame.sg_data_select();
  }
  state.counters["rows"] = 50 * 3600;
}
BENCHMARK(BM_ZonDynamicsTable)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ZonDynamicsCharts(benchmark::State& state) {
  TFrame f;
  // One untimed selection builds the table first, so the loop, which raises only the chart flag,
  // measures the charts.
  f.frame.data_table_built = false;
  f.frame.sg_data_select();
  for (auto _ : state) {
    f.frame.charts_dirty = true;
    f.frame.sg_data_select();
  }
}
BENCHMARK(BM_ZonDynamicsCharts)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
