// The individual-flow calculation on the stand-in (KV_TEST_PG*, scripts/server.sh env).
// A full save of 10,000 plots, 12,000 links and 100,000 persons (clear, calculation row,
// COPY of every row, stamps and version), against psql's \copy of the same rows from the
// files the program's first save left (goal: "ratio" at most 1.5). Its load with the
// results of a run, a million result rows, against plain libpq fetching every statement
// of the load (goal: "ratio" at most 2). Both are timed in turns in one run, so a busy
// machine weighs on each side alike; psql and libpq act as the same client user.

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <memory>

#include "core/kv_application.h"
#include "db/kv_connection.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/engine/kv_points.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"

#include "kv_bench_coreapp.h"
#include "kv_bench_pg.h"

namespace bench_models_eteit_server {

constexpr int PlotCount = 10000;
constexpr int ChainLinks = PlotCount - 1;
constexpr int LinkCount = 12000;
constexpr int PeopleOnPlot = 10;
constexpr int ResultsPerPerson = 10;

struct TTable {
  const char* Name;
  QString Columns;  // as the program's COPY sends them
};

struct TServer : kvbench::TPgSession {
  std::unique_ptr<TkvConnection> Connection;
  std::unique_ptr<TkvEteItModel> Model;
  QTemporaryDir Dir;
  TTable Tables[3] = {{"sh_computing_ete_it.tbl_plots_c", {}},
                      {"sh_computing_ete_it.tbl_plots_links_c", {}},
                      {"sh_computing_ete_it.tbl_people_c", {}}};
  bool Ready = false;
  bool ResultsReady = false;
  // the last load's calculation, freed outside the timing
  std::unique_ptr<TkvEteItModel> Loaded;

  bool Open() {
    kvbench::CoreApp();
    KvgRegisterEngineClasses();
    if (!Dir.isValid()) return false;
    if (!OpenSession(UseCalcSql())) return false;
    KvApplication()->SetUserId(User);
    Connection = NewConnection<TkvConnection>(QStringLiteral("kvbench-eteit-server"));
    Model = std::make_unique<TkvEteItModel>();
    Model->SetID(Calc);
    Model->SetName(QStringLiteral("bench"));
    Model->SetConnection(Connection.get());
    Model->SetDefaults();
    Model->PrepareData();
    Fill();
    try {
      Save();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "first save: %s\n", e.what());
      return false;
    }
    Model->SetIsNew(false);
    Columns();
    for (const TTable& table : Tables)
      if (!Psql({QStringLiteral("\\copy (SELECT %1 FROM %2 WHERE id_calc = '%3') to '%4' with (format binary)")
                     .arg(table.Columns, QLatin1String(table.Name), Calc, File(table))},
                true))
        return false;
    Ready = Stored() == Expected();
    return Ready;
  }

  // Plots in a row on one floor, each with its persons placed by hand; a chain of links
  // and every fourth plot also linked on to the plot after next.
  void Fill() {
    TkvEteItLayer* floor = Model->Map->GetEteItFloor(0);
    std::vector<T_kv_EteItPlot*> plots;
    Model->Plots->BeginUpdate();
    Model->Links->BeginUpdate();
    for (int i = 0; i < PlotCount; ++i) {
      auto* plot = static_cast<T_kv_EteItPlot*>(Model->Plots->AddItem(false));
      plot->SetName(QString::number(i + 1));
      plot->SetLayer(floor);
      plot->GetPoints()->SetRect2D(i * 5, 0, i * 5 + 4, 10);
      plot->set_peoples_manually = true;
      T_kv_PeopleTable* people = plot->GetPeople();
      people->BeginUpdate();
      for (int k = 0; k < PeopleOnPlot; ++k)
        static_cast<T_kv_People*>(people->AddItem(false))->x = kvDouble(0.5 + k);
      people->EndUpdate();
      plots.push_back(plot);
    }
    for (int i = 0; i < ChainLinks; ++i) plots[size_t(i)]->LinkTo(plots[size_t(i) + 1], false, 0);
    for (int i = 0, n = ChainLinks; n < LinkCount; i += 4, ++n)
      plots[size_t(i)]->LinkTo(plots[size_t(i) + 2], false, 0);
    Model->Links->EndUpdate();
    Model->Plots->EndUpdate();
  }
  // The columns of a new row as the save writes them.
  void Columns() {
    TkvDBFields fields;
    Model->Plots->GetItem(0)->SetState(TkvDBItem::isNew, true);
    Model->Plots->GetItem(0)->WriteFields(&fields);
    Tables[0].Columns = fields.GetNamesText();
    Model->Plots->GetItem(0)->SetState(TkvDBItem::isNew, false);
    fields.Clear();
    Model->Links->GetItem(0)->SetState(TkvDBItem::isNew, true);
    Model->Links->GetItem(0)->WriteFields(&fields);
    Tables[1].Columns = fields.GetNamesText();
    Model->Links->GetItem(0)->SetState(TkvDBItem::isNew, false);
    fields.Clear();
    TkvDBItem* person = Model->Plots->GetEteItPlot(0)->GetPeople()->GetItem(0);
    person->SetState(TkvDBItem::isNew, true);
    person->WriteFields(&fields);
    Tables[2].Columns = fields.GetNamesText();
    person->SetState(TkvDBItem::isNew, false);
  }
  QString File(const TTable& table) const { return Dir.filePath(QString::fromLatin1(table.Name) + ".bin"); }
  void Save() {
    Model->FullSaveNeeded = true;
    Model->PrepareSave();
    TkvQuery query(nullptr, Connection.get());
    Model->SaveData(&query);
  }
  QString Expected() const { return QStringLiteral("%1/%2/%3").arg(PlotCount).arg(LinkCount).arg(PlotCount * PeopleOnPlot); }
  QString Stored() {
    QStringList counts;
    for (const TTable& table : Tables) counts << Scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE id_calc = '%2'")
                                                            .arg(QLatin1String(table.Name), Calc));
    return counts.join(u'/');
  }
  QString Scalar(const QString& sql) {
    PGresult* r = PQexec(Owner, sql.toUtf8().constData());
    const QString value = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 ? QString::fromUtf8(PQgetvalue(r, 0, 0)) : QString();
    PQclear(r);
    return value;
  }
  bool Clear() {
    bool ok = true;
    for (const TTable& table : Tables)
      ok = kvbench::ExecSql(Owner, QStringLiteral("DELETE FROM %1 WHERE id_calc = '%2';").arg(QLatin1String(table.Name), Calc)) && ok;
    return ok;
  }
  // A run's results as the stand-in stores them: every person a server person of the same
  // id, each with ten result rows on plots along the row, and the status of a finished run.
  bool AddResults() {
    if (ResultsReady) return true;
    const QString id = Calc;
    ResultsReady =
        kvbench::ExecSql(Owner, QStringLiteral(
            "INSERT INTO sh_computing_ete_it.tbl_sys_people (id_calc, id, i_id, name, x, id_plot_begin, id_plot_end, "
            "i_id_plot_begin, i_id_plot_end) SELECT id_calc, id, row_number() OVER (ORDER BY i_id_plot, x) - 1, name, x, "
            "id_plot, id_plot, i_id_plot, i_id_plot FROM sh_computing_ete_it.tbl_people_c WHERE id_calc = '%1';").arg(id)) &&
        // fresh statistics, or the join below is planned for empty tables
        kvbench::ExecSql(Owner, QStringLiteral("ANALYZE sh_computing_ete_it.tbl_sys_people, sh_computing_ete_it.tbl_plots_c;")) &&
        kvbench::ExecSql(Owner, QStringLiteral(
            "INSERT INTO sh_computing_ete_it.tbl_sys_people_results (id_calc, id_people, id_plots, i_id_people, i_id_plot, "
            "res_transit_time, res_lag_time, res_exit_time) SELECT s.id_calc, s.id, pl.id, s.i_id, pl.i_id, 0.1 * k, "
            "0.01 * k, s.i_id * 0.001 + k FROM sh_computing_ete_it.tbl_sys_people s CROSS JOIN generate_series(0, %2) k "
            "JOIN sh_computing_ete_it.tbl_plots_c pl ON pl.id_calc = s.id_calc AND pl.i_id = (s.i_id_plot_begin + k) % %3 "
            "WHERE s.id_calc = '%1' ORDER BY s.i_id, k;").arg(id).arg(ResultsPerPerson - 1).arg(PlotCount)) &&
        kvbench::ExecSql(Owner, QStringLiteral("UPDATE sh_computing.tbl_kv_files SET id_last_status = 3 WHERE id = '%1';").arg(id));
    return ResultsReady;
  }
  // The load as the framework runs it into Loaded; the number of result rows read.
  int Load() {
    auto model = std::make_unique<TkvEteItModel>();
    model->SetID(Calc);
    model->SetConnection(Connection.get());
    model->BeginLoad();
    TkvQuery query(nullptr, Connection.get());
    model->LoadData(&query);
    model->EndLoad(true);
    int rows = 0;
    for (T_kv_People* person : model->People)
      if (T_kv_PeopleResultTable* results = person->FindResults()) rows += results->GetCount();
    Loaded = std::move(model);
    return rows;
  }
  // The load's statements through plain libpq, every value of every row touched.
  int PlainLoad() {
    const QString id = Calc;
    const QString calc = QStringLiteral("SET var.id_calc='%1';").arg(id);
    const QStringList statements = {
        calc + QStringLiteral("SELECT * FROM sh_computing_ete_it.vw_kv_calcs_c;"),
        calc + QStringLiteral("SELECT * FROM sh_computing_ete_it.vw_kv_floors_c;"),
        calc + QStringLiteral("SELECT * FROM sh_computing_ete_it.vw_kv_plots_c ORDER BY i_id;"),
        calc + QStringLiteral("SELECT * FROM sh_computing_ete_it.vw_kv_plots_links_c;"),
        calc + QStringLiteral("SELECT * FROM sh_computing_ete_it.vw_kv_sys_people;"),
        calc + QStringLiteral("SELECT * FROM sh_computing_ete_it.vw_kv_people_c ORDER BY id_plot, x ASC;"),
        QStringLiteral("SELECT res_transit_time, res_lag_time, res_exit_time, i_id_people, i_id_plot FROM "
                       "sh_computing_ete_it.fn_kv_people_result_s('%1');").arg(id),
        calc + QStringLiteral("SELECT * FROM sh_computing_ete_it.vw_kv_sys_died_crowd;"),
        QStringLiteral("SELECT * FROM sh_computing_ete_it.vw_calc_floors_imgs_c;"),
        QStringLiteral("SELECT * FROM sh_computing_ete_it.vw_calc_floors_markers_c;"),
    };
    int results = 0;
    size_t touched = 0;
    for (const QString& sql : statements) {
      PGresult* r = PQexec(Plain, sql.toUtf8().constData());
      if (PQresultStatus(r) != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "%s\n", PQresultErrorMessage(r));
        PQclear(r);
        return -1;
      }
      const int rows = PQntuples(r), columns = PQnfields(r);
      for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) touched += size_t(PQgetlength(r, row, column));
      if (sql.contains(QStringLiteral("fn_kv_people_result_s"))) results = rows;
      PQclear(r);
    }
    benchmark::DoNotOptimize(touched);
    return results;
  }

  ~TServer() {
    Loaded.reset();
    Model.reset();
    Connection.reset();
  }
};

TServer& Server() { return kvbench::OpenedOnce<TServer>(); }

// Each iteration: the program's full save, then psql's \copy of the same three tables, the
// rows emptied before psql (untimed); "ratio" is the program's time over psql's.
void BM_FullSaveOverPsql(benchmark::State& state) {
  TServer& s = Server();
  if (!s.Ready) return state.SkipWithError("no test server (KV_TEST_PG*) or setup failed");
  QStringList copies;
  for (const TTable& table : s.Tables)
    copies << QStringLiteral("\\copy %1 (%2) from '%3' with (format binary)")
                  .arg(QLatin1String(table.Name), table.Columns, s.File(table));
  double program = 0, psql = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    try {
      s.Save();
    } catch (const std::exception& e) {
      return state.SkipWithError(e.what());
    }
    program += double(timer.nsecsElapsed());
    state.PauseTiming();
    if (s.Stored() != s.Expected() || !s.Clear()) return state.SkipWithError("the save left other rows");
    timer.restart();
    const bool copied = s.Psql(copies);
    psql += double(timer.nsecsElapsed());
    if (!copied || s.Stored() != s.Expected()) return state.SkipWithError("psql failed");
    state.ResumeTiming();
  }
  const double n = double(state.iterations()) * 1e6;
  state.counters["save_ms"] = program / n;
  state.counters["psql_ms"] = psql / n;
  state.counters["ratio"] = psql > 0 ? program / psql : 0;
}
BENCHMARK(BM_FullSaveOverPsql)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Each iteration: the program's load of the calculation with a million result rows, then
// the same statements fetched by plain libpq; "ratio" is the program's time over libpq's.
void BM_LoadWithResultsOverLibpq(benchmark::State& state) {
  TServer& s = Server();
  if (!s.Ready || !s.AddResults()) return state.SkipWithError("no test server (KV_TEST_PG*) or setup failed");
  const int expected = PlotCount * PeopleOnPlot * ResultsPerPerson;
  double program = 0, plain = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    int read = 0;
    try {
      read = s.Load();
    } catch (const std::exception& e) {
      return state.SkipWithError(e.what());
    }
    program += double(timer.nsecsElapsed());
    state.PauseTiming();
    s.Loaded.reset();
    if (read != expected) return state.SkipWithError("the load missed result rows");
    timer.restart();
    const int fetched = s.PlainLoad();
    plain += double(timer.nsecsElapsed());
    if (fetched != expected) return state.SkipWithError("libpq fetched other rows");
    state.ResumeTiming();
  }
  const double n = double(state.iterations()) * 1e6;
  state.counters["load_ms"] = program / n;
  state.counters["libpq_ms"] = plain / n;
  state.counters["ratio"] = plain > 0 ? program / plain : 0;
}
BENCHMARK(BM_LoadWithResultsOverLibpq)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace bench_models_eteit_server
