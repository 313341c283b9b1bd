// The developer's pool-fire check on a calculation of 2,000 reservoirs, each with one
// complete-destruction situation: the rows read from the stand-in as the user's session
// and computed with both searches (goal: under 1 s), and the formulas alone over the same
// rows (goal: at most a tenth of it). Needs the test server's KV_TEST_PG* variables.

#include <benchmark/benchmark.h>

#include <memory>

#include "core/kv_application.h"
#include "db/kv_connection.h"
#include "kv_bench_industrial.h"
#include "kv_bench_pg.h"
#include "models/industrial/gui/kv_fr_indmodeltest.h"
#include "models/industrial/kv_indmodeltest.h"

namespace bench_models_industrial_modeltest {

using namespace kvbench;

constexpr int Situations = 2000;

struct TServer : TPgSession {
  std::unique_ptr<TkvConnection> Connection;
  bool Ready = false;

  bool Open() {
    if (!OpenSession()) return false;
    EnsureIndustrialApp("bench_models_industrial_modeltest");
    KvApplication()->SetUserId(User);
    Connection = NewConnection<TkvConnection>(QStringLiteral("kvbench-industrial-modeltest"));
    Connection->Open();
    const QString s = QStringLiteral("sh_computing_industrial_accident.");
    // a site of reservoirs: half gasoline by the table, half oil products in a banking
    Ready =
        ExecSql(Owner, QStringLiteral("INSERT INTO sh_computing.tbl_kv_files (id, id_parent, id_user, name, i_id_file_type) "
                                      "VALUES ('%1', NULL, '%2', 'bench', 7);")
                           .arg(Calc, User)) &&
        ExecSql(Owner, QStringLiteral("INSERT INTO %1tbl_calcs_s (id, temperature, air_density, average_wind_speed) "
                                      "VALUES ('%2', 20, 1.29, 3);"
                                      "INSERT INTO %1tbl_acceptable_probability_s (id_calc, id, id_object, "
                                      "prob_heat_wave) VALUES ('%2', gen_random_uuid(), NULL, 0.01);")
                           .arg(s, Calc)) &&
        ExecSql(Owner,
                QStringLiteral(
                    "CREATE TEMP TABLE b AS SELECT g, gen_random_uuid() AS o, gen_random_uuid() AS cs, "
                    "gen_random_uuid() AS eq FROM generate_series(1, %3) g;"
                    "INSERT INTO %1tbl_objects_s (id_calc, id, name, code, object_type, id_primary_combustible, "
                    "id_primary_equipment) SELECT '%2', o, 'Резервуар ' || g, 'Р' || g, 'Reservoir', cs, eq FROM b;"
                    "INSERT INTO %1tbl_combustible_instance_s (id_calc, id, id_object, id_cs_type, molar_mass, "
                    "density, normal_boiling_point, heat_of_combustion, specific_heat, vaporization_heat, "
                    "calculate_specific_burnout_speed, calculate_heat_radiation_density, is_oil_product, liquid_type) "
                    "SELECT '%2', cs, o, 2, 95, 750, 373.15, 4.37e7, 2000, 3e5, true, g % 2 = 0, g % 2 = 0, "
                    "CASE WHEN g % 2 = 1 THEN 'Gasoline' END FROM b;"
                    "INSERT INTO %1tbl_equipment_s (id_calc, id, id_object, mass, has_banking, banking_height, "
                    "banking_area, banking_neighbors_area, banking_spill_coeff, spill_coeff, max_spill_area) "
                    "SELECT '%2', eq, o, 1000 * (1 + g % 50), g % 2 = 0, 1, 400, 20, 150, 20, NULL FROM b;"
                    "INSERT INTO %1tbl_situations_s (id_calc, id, id_object, code, type) "
                    "SELECT '%2', gen_random_uuid(), o, 'Р' || g || '-1', 'CompleteDestruction' FROM b;"
                    "DROP TABLE b;"
                    // a server's statistics know its tables; freshly filled ones would plan as empty
                    "ANALYZE %1tbl_objects_s, %1tbl_combustible_instance_s, %1tbl_equipment_s, %1tbl_situations_s;")
                    .arg(s, Calc)
                    .arg(Situations));
    return Ready;
  }
};

TServer& Server() { return OpenedOnce<TServer>(); }

// What the frame does for one calculation: read its rows, compute each.
void BM_ModelTestReadAndCompute(benchmark::State& state) {
  TServer& server = Server();
  if (!server.Ready) return state.SkipWithError("no test server");
  for (auto _ : state) {
    _T_KV_IA_CALC_ calc;
    if (!ia_load_calc(server.Connection.get(), server.Calc, calc) || calc.rows.size() != size_t(Situations))
      return state.SkipWithError("rows not read");
    for (_T_KV_IA_CALC_BASE_LVG_& row : calc.rows) ia_calc_row(calc, row);
    benchmark::DoNotOptimize(calc.rows.back().R_safe);
  }
  state.counters["rows"] = Situations;
}
BENCHMARK(BM_ModelTestReadAndCompute)->Unit(benchmark::kMillisecond)->UseRealTime();

// The formulas alone over the rows read once.
void BM_ModelTestFormulasOnly(benchmark::State& state) {
  TServer& server = Server();
  if (!server.Ready) return state.SkipWithError("no test server");
  _T_KV_IA_CALC_ read;
  if (!ia_load_calc(server.Connection.get(), server.Calc, read)) return state.SkipWithError("rows not read");
  for (auto _ : state) {
    _T_KV_IA_CALC_ calc = read;
    for (_T_KV_IA_CALC_BASE_LVG_& row : calc.rows) ia_calc_row(calc, row);
    benchmark::DoNotOptimize(calc.rows.back().R_safe);
  }
  state.counters["rows"] = Situations;
}
BENCHMARK(BM_ModelTestFormulasOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace bench_models_industrial_modeltest
