// The hazard dynamics of a large finished field-model calculation read from the stand-in:
// 200 measurement sections × 1,800 s (360,000 rows) loaded with each section's statistics,
// the sections' order and the rounding, against reading the same rows with a bare query of
// the same statement (goal: within 2×). Needs the test server's KV_TEST_PG* variables.

#include <benchmark/benchmark.h>

#include <QStringList>

#include <memory>

#include "db/kv_query.h"
#include "graphics/objects/kv_dbgraphicintf.h"
#include "kv_bench_field.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/calc/kv_polmodelparams.h"
#include "models/field/calc/kv_polmodelresult.h"
#include "models/field/calc/kv_polresultofp.h"
#include "models/field/drawing/kv_polfloors.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polsensors.h"

namespace bench_field_results {

constexpr int Sections = 200;
constexpr int Seconds = 1800;

struct TServer : kvbench::TkvBenchFieldServer {
  QString Calc;
  std::unique_ptr<TkvPolModel> Model;
  bool Ready = false;

  bool Open() {
    Tables = {"tbl_kv_calc_data_s"};
    if (!Connect("bench_field_results", "kvbench-field-results")) return false;
    try {
      Calc = NewCalc();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "calculation: %s\n", e.what());
      return false;
    }
    Model = NewModel<TkvPolModel>(Calc);
    Model->GetParams()->ApplyDefaults();
    TkvPolMap* map = Model->GetMap();
    map->GetFloors()->AddItem();
    QStringList ids;
    for (int i = 0; i < Sections; ++i) {
      TkvCreateDesc desc;
      desc.ClassKey = QStringLiteral("PolPlot");
      IkvDBGraphic* bound = KvDBGraphicOf(map->CreateObject(desc));
      auto* plot = static_cast<TkvPolPlot*>(bound->GetDBItem());
      plot->SetOutline({{i * 2.0, 0, 1}, {i * 2.0 + 1, 0, 1}, {i * 2.0 + 1, 1, 1}, {i * 2.0, 1, 1}}, 1);
      plot->SetName(QStringLiteral("Участок %1").arg(i + 1));
      ids << QLatin1Char('\'') + plot->GetID() + QLatin1Char('\'');
    }
    // every section warms and loses O2 at its own pace; a few reach the critical values
    const QString fill = QStringLiteral(
        "INSERT INTO sh_computing_field.tbl_kv_calc_data_s (id_calc, fire_time_second, id_plot, temperature, o2, "
        "co2, hcl, dm, co, q) "
        "SELECT '%1', t, s.id, 293.15 + t * (s.n + 1) / 5000.0, 0.273 - t * (s.n + 1) / 4.0e6, "
        "t * 1.0e-6, t * 1.0e-11, t * 1.0e-4, t * 1.0e-9, t * (s.n + 1) / 500.0 "
        "FROM unnest(ARRAY[%2]::uuid[]) WITH ORDINALITY AS s (id, n) CROSS JOIN generate_series(0, %3) t "
        "ORDER BY s.n, t");
    if (!kvbench::ExecSql(Owner, fill.arg(Calc, ids.join(QLatin1Char(','))).arg(Seconds - 1))) return false;
    TkvPolModelResult* results = Model->NeedResults();
    results->SetConnection(Connection.get());
    results->SetModel(Model.get());
    results->SetMap(map);
    Ready = true;
    return Ready;
  }
};

TServer& Server() { return kvbench::OpenedOnce<TServer>(); }

// The dynamics part's load: rows, statistics, the sort, the shown sections, the rounding.
void BM_LoadWithStatistics(benchmark::State& state) {
  TServer& s = Server();
  if (!s.Ready) return state.SkipWithError("no test server (KV_TEST_PG*)");
  TkvPolOfpTable* ofp = s.Model->GetResults()->GetOfpTable();
  int rows = 0, plots = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ofp->Clear();
    state.ResumeTiming();
    ofp->Load();
    rows = ofp->GetRows().GetCount();
    plots = ofp->GetPlots()->GetCount();
  }
  if (rows != Sections * Seconds || plots != Sections) return state.SkipWithError("load incomplete");
  state.counters["rows"] = rows;
}
BENCHMARK(BM_LoadWithStatistics)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The same statement on the same connection, every column of every row read by name.
void BM_BareQuery(benchmark::State& state) {
  TServer& s = Server();
  if (!s.Ready) return state.SkipWithError("no test server (KV_TEST_PG*)");
  int rows = 0;
  double sum = 0;
  for (auto _ : state) {
    TkvQuery query(nullptr, s.Connection.get());
    query.SQL() << KvPolCalcIdPrelude(s.Calc) << QStringLiteral("SELECT * FROM sh_computing_field.vw_kv_calc_data;");
    query.Open();
    rows = 0;
    while (!query.Eof()) {
      const QString id = query.GetString(QStringLiteral("id_plot"));
      sum += double(query.GetInt64(QStringLiteral("fire_time_second")).Value()) + double(id.size());
      for (const char* column : {"temperature", "o2", "co2", "hcl", "dm", "co", "q"})
        sum += query.GetDouble(QString::fromLatin1(column)).Value();
      ++rows;
      query.Next();
    }
  }
  benchmark::DoNotOptimize(sum);
  if (rows != Sections * Seconds) return state.SkipWithError("read incomplete");
  state.counters["rows"] = rows;
}
BENCHMARK(BM_BareQuery)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace bench_field_results
