// Saving an integral-model calculation of 2,000 rooms and 4,000 openings: the save text
// built (every room and opening one call), and the whole save against the stand-in server
// when KV_TEST_PG* name one (scripts/server.sh env).

#include <benchmark/benchmark.h>

#include <QUuid>

#include <chrono>
#include <random>

#include "models/integral/u_rudoded_int_model.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/legacy/u_j_pg_db.h"

#include "kv_bench_pg.h"

namespace bench_models_save {

constexpr int Rooms = 2000;
constexpr int Openings = 4000;

void fill(Raraduru_int_model_calc& calc, Raraduru_combustible_substances& catalogue) {
  catalogue.items.resize(1);
  catalogue.items[0].id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  catalogue.items[0].number = 0;
  catalogue.item_count = 1;
  calc.combustible_substances = &catalogue;
  std::mt19937 rng(53);
  calc.params.name = QStringLiteral("Сохранение");
  calc.params.max_calc_time_second = 1800;
  calc.params.begin_temperature = 20;
  calc.params.lin_speed = 0.01;
  calc.report_format_default(calc.params.report_options);
  calc.add_placements(Rooms);
  for (int i = 0; i < Rooms; ++i) {
    auto& r = calc.placements[i];
    r.name = QStringLiteral("Помещение '%1'").arg(i);
    r.width = 4.25;
    r.length = 5.5;
    r.height = 3;
    r.floor_level = 3.0 * (i % 10);
    r.free_volume_percent = 80;
    r.work_zone_level = 1.7;
    r.start_illumination = 33.9445;
    r.ofp_t = 70;
    r.h_ofp_t = 2.9;
  }
  calc.add_embrasures(Openings);
  std::uniform_int_distribution<int> room(0, Rooms - 1);
  for (int e = 0; e < Openings; ++e) {
    auto& o = calc.embrasures[e];
    o.name = QStringLiteral("Проём %1").arg(e);
    const int a = room(rng);
    o.placement1_number = calc.placements[a].number;
    o.placement2_number = e % 7 == 0 ? -1 : calc.placements[room(rng)].number;
    o.width = 1;
    o.height = 2.1;
    o.level = calc.placements[a].floor_level;
    o.consumption_coeff = 0.64;
    o.opening_temperature = e % 3 == 0 ? 350 : -1e300;
  }
  calc.params.fire_placement_number = 0;
  calc.params.combustible_substance_number = 0;
  calc.update_links();
}

void BM_SaveText(benchmark::State& state) {
  Raraduru_int_model_calc calc;
  Raraduru_combustible_substances catalogue;
  fill(calc, catalogue);
  qsizetype size = 0;
  for (auto _ : state) {
    const QString sql = calc.save_sql();
    size = sql.size();
    benchmark::DoNotOptimize(size);
  }
  state.counters["chars"] = static_cast<double>(size);
}
BENCHMARK(BM_SaveText)->Unit(benchmark::kMillisecond);

void PointAt(Tj_pg_db& db, const QString& port) {
  db.set_host(qEnvironmentVariable("KV_TEST_PGHOST"));
  db.set_port(port);
  db.set_dbname(qEnvironmentVariable("KV_TEST_PGDATABASE"));
  db.set_user(qEnvironmentVariable("KV_TEST_PGUSER"));
  db.set_password(qEnvironmentVariable("KV_TEST_PGPASSWORD"));
  db.set_retry(false);
}

// The whole save against the stand-in. With KV_BENCH_BEFORE_PGPORT naming a second
// stand-in on the same host whose schema predates the bound-user check (same database,
// roles and passwords), each pass saves once there and once here: the check's cost,
// before and after in one run.
void BM_SaveToServer(benchmark::State& state) {
  if (qEnvironmentVariable("KV_TEST_PGHOST").isEmpty()) {
    state.SkipWithError("no stand-in server: export the settings of scripts/server.sh env");
    return;
  }
  id_user = QUuid::createUuid().toString(QUuid::WithoutBraces);
  ip = QStringLiteral("127.0.0.1");
  Tj_pg_db db;
  PointAt(db, qEnvironmentVariable("KV_TEST_PGPORT"));
  // the server saves only for the user a login bound to the session
  db.set_startup_sql(kvbench::BindUserSql(id_user));
  const QString beforePort = qEnvironmentVariable("KV_BENCH_BEFORE_PGPORT");
  Tj_pg_db before;
  PointAt(before, beforePort);
  before.set_startup_sql(QStringLiteral("SET var.oper_id_user = '%1';").arg(id_user));
  Raraduru_int_model_calc calc;
  Raraduru_combustible_substances catalogue;
  fill(calc, catalogue);
  double afterSeconds = 0, beforeSeconds = 0;
  using clock = std::chrono::steady_clock;
  const auto timedSave = [&](Tj_pg_db* target, double& seconds) {
    calc.db = target;
    const auto begin = clock::now();
    const bool ok = calc.save();
    seconds += std::chrono::duration<double>(clock::now() - begin).count();
    return ok;
  };
  for (auto _ : state) {
    if ((!beforePort.isEmpty() && !timedSave(&before, beforeSeconds)) || !timedSave(&db, afterSeconds)) {
      state.SkipWithError("the save failed");
      break;
    }
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["after_ms"] = 1000 * afterSeconds / n;
  if (!beforePort.isEmpty() && beforeSeconds > 0) {
    state.counters["before_ms"] = 1000 * beforeSeconds / n;
    state.counters["check_added_pct"] = 100.0 * (afterSeconds - beforeSeconds) / beforeSeconds;
  }
}
BENCHMARK(BM_SaveToServer)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace bench_models_save
