// Opening an integral-model calculation of 200 rooms with 3,600 s of time series: from its
// local cache files alone (no connection), against reading the same files' bytes raw, and
// against loading it from the stand-in server (when KV_TEST_PG* name one: scripts/server.sh
// env), where every part is read and its cache files written.

#include <benchmark/benchmark.h>

#include "kv_bench_pg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <cstring>
#include <memory>

#include "calc/kv_calcstatus.h"
#include "models/common/kv_modelloader.h"
#include "models/integral/u_rudoded_int_model.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/legacy/u_j_pg_db.h"

namespace bench_models_load {

constexpr int Rooms = 200;
constexpr int Seconds = 3600;

const QString CalcId = QStringLiteral("5d1c8f0e-3a7b-4c2d-9e6f-1a2b3c4d5e6f");

void fill_inputs(Raraduru_int_model_calc& calc, Raraduru_combustible_substances& catalogue) {
  catalogue.items.resize(1);
  catalogue.items[0].id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  catalogue.items[0].number = 0;
  catalogue.item_count = 1;
  calc.combustible_substances = &catalogue;
  calc.params.name = QStringLiteral("Открытие");
  calc.params.max_calc_time_second = Seconds - 1;
  calc.params.begin_temperature = 20;
  calc.params.lin_speed = 0.01;
  calc.params.combustible_substance_number = 0;
  calc.report_format_default(calc.params.report_options);
  calc.add_placements(Rooms);
  for (int i = 0; i < Rooms; ++i) {
    auto& r = calc.placements[i];
    r.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    r.name = QStringLiteral("Помещение %1").arg(i);
    r.width = 4;
    r.length = 5;
    r.height = 3;
    r.free_volume_percent = 80;
  }
  // a few doors: most rooms stay out of the fire's reach, so the series run to the time limit
  calc.add_embrasures(10);
  for (int e = 0; e < 10; ++e) {
    auto& o = calc.embrasures[e];
    o.name = QStringLiteral("Д%1").arg(e);
    o.placement1_number = calc.placements[e].number;
    o.placement2_number = calc.placements[e + 1].number;
    o.width = 1;
    o.height = 2;
    o.level = 0;
    o.consumption_coeff = 0.64;
  }
  calc.params.fire_placement_number = 0;
  calc.update_links();
}

// The results and series as a finished load holds them.
void fill_results(Raraduru_int_model_calc& calc) {
  calc.params.id = CalcId;
  calc.params.id_last_status = 5;
  calc.load_data_series = true;
  calc.data_res.add(Rooms);
  calc.events.add(Rooms);
  for (int i = 0; i < Rooms; ++i) {
    auto& h = calc.data_res[i];
    h.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    h.id_placement = calc.placements[i].id;
    h.dff_name = QStringLiteral("OFP_T");
    h.fire_time_sec = 100 + i;
    h.danger_factor_value = 70;
    auto& v = calc.events[i];
    v.id = h.id;
    v.id_placement = h.id_placement;
    v.id_type_event = 4;
    v.firetime_second = h.fire_time_sec;
    auto& room = calc.placements[i];
    room.data.add(Seconds);
    for (int s = 0; s < Seconds; ++s) {
      auto& step = room.data[s];
      step.fire_time_second = s;
      step.temperature = 20 + s * 0.1;
      step.o2 = 0.23 - s * 1e-5;
      step.co2 = s * 1e-5;
      step.hcl = 0;
      step.dm = s * 1e-4;
      step.co = s * 1e-6;
    }
    room.data_changing = true;
  }
  calc.derive_data_res();
  calc.reports.add(1);
  calc.reports[0].id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  calc.reports[0].status = QStringLiteral("READY");
  const TFileChanges stamps{"calc-1", "res-1", "res-1", "rep-1", ""};
  calc.loaded_changes = stamps;
  calc.server_changes = stamps;
}

// Event names without the program's connection: the unknown-event text.
void event_types_offline() {
  static const bool opened = [] {
    GetCalcEventTypes()->Open(true);
    return true;
  }();
  (void)opened;
}

// The four cache files of the calculation, written once.
struct CacheFiles {
  QTemporaryDir dir;
  qint64 bytes = 0;
  QStringList names;

  CacheFiles() {
    event_types_offline();
    Raraduru_int_model_calc calc;
    Raraduru_combustible_substances catalogue;
    fill_inputs(calc, catalogue);
    fill_results(calc);
    calc.cache_folder = dir.path();
    calc.cache_write();
    for (TkvCachePart part : {TkvCachePart::Cpe, TkvCachePart::Res, TkvCachePart::Data, TkvCachePart::Report}) {
      names << calc.cache_file_name(part);
      bytes += QFileInfo(names.last()).size();
    }
  }
};

CacheFiles& cache_files() {
  static CacheFiles files;
  return files;
}

void BM_OpenFromCache(benchmark::State& state) {
  CacheFiles& files = cache_files();
  Raraduru_combustible_substances catalogue;
  const TFileChanges stamps{"calc-1", "res-1", "res-1", "rep-1", ""};
  for (auto _ : state) {
    Raraduru_int_model_calc calc;
    calc.combustible_substances = &catalogue;
    calc.cache_folder = files.dir.path();
    TkvLegacyLoadLink no_server(nullptr);  // any connection would fail the load
    if (!calc.load(CalcId, true, stamps, no_server) || calc.placements[Rooms - 1].data_count() != Seconds) {
      state.SkipWithError("not opened from the cache");
      return;
    }
    benchmark::DoNotOptimize(calc.placements[0].data[0].temperature);
  }
  state.counters["MB"] = static_cast<double>(files.bytes) / 1e6;
  state.SetBytesProcessed(state.iterations() * files.bytes);
}
BENCHMARK(BM_OpenFromCache)->Unit(benchmark::kMillisecond);

// The same bytes read into memory and summed, nothing parsed.
void BM_ReadRawBytes(benchmark::State& state) {
  CacheFiles& files = cache_files();
  for (auto _ : state) {
    uint64_t sum = 0;
    for (const QString& name : files.names) {
      QFile file(name);
      if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("a cache file is missing");
        return;
      }
      const QByteArray bytes = file.readAll();
      const char* p = bytes.constData();
      for (qsizetype i = 0; i + 8 <= bytes.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        sum += word;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * files.bytes);
}
BENCHMARK(BM_ReadRawBytes)->Unit(benchmark::kMillisecond);

// The calculation saved and computed on the stand-in (200 rooms, series of 3,600 s; it stays
// in the stand-in's database, which the tests' server is made afresh for).
struct ServerCalc {
  Tj_pg_db db;
  Raraduru_combustible_substances catalogue;
  QString id;
  TFileChanges stamps;
  QString error;

  ServerCalc() {
    db.set_host(qEnvironmentVariable("KV_TEST_PGHOST"));
    db.set_port(qEnvironmentVariable("KV_TEST_PGPORT"));
    db.set_dbname(qEnvironmentVariable("KV_TEST_PGDATABASE"));
    db.set_user(qEnvironmentVariable("KV_TEST_PGUSER"));
    db.set_password(qEnvironmentVariable("KV_TEST_PGPASSWORD"));
    db.set_retry(false);
    id_user = QUuid::createUuid().toString(QUuid::WithoutBraces);
    ip = QStringLiteral("127.0.0.1");
    db.set_startup_sql(kvbench::BindUserSql(id_user));
    Raraduru_int_model_calc calc;
    fill_inputs(calc, catalogue);
    calc.db = &db;
    if (!calc.save() || !calc.start_calc()) {
      error = QStringLiteral("the save or the start failed");
      return;
    }
    id = calc.params.id;
    // any stamps do: every load starts with an empty cache folder
    stamps = {QStringLiteral("calc-s"), QStringLiteral("res-s"), QStringLiteral("res-s"), QStringLiteral("rep-s"),
              QString()};
  }
};

void BM_LoadFromServer(benchmark::State& state) {
  if (qEnvironmentVariable("KV_TEST_PGHOST").isEmpty()) {
    state.SkipWithError("no stand-in server: export the settings of scripts/server.sh env");
    return;
  }
  event_types_offline();
  static ServerCalc server;
  if (!server.error.isEmpty()) {
    state.SkipWithError(server.error.toUtf8().constData());
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto cache = std::make_unique<QTemporaryDir>();  // nothing cached: every part from the server
    state.ResumeTiming();
    Raraduru_int_model_calc calc;
    calc.db = &server.db;
    calc.combustible_substances = &server.catalogue;
    calc.cache_folder = cache->path();
    if (!calc.load(server.id, true, server.stamps) || calc.placements[Rooms - 1].data_count() != Seconds) {
      state.SkipWithError("the load failed");
      return;
    }
    state.PauseTiming();
    cache.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadFromServer)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace bench_models_load
