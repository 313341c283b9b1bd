// The rescue model at the size of a large building: 2,000 start plots with 10 non-mobile
// people and 10 staff each, 10,000 paths in chains of five (one chain a plot) and 40,000
// result rows. Attaching the results to paths and people and sorting the people must be
// linear: ten times the rows in at most twelve times the time (scales 1 and 10; 2 and 5
// show the curve, and reading the rows alone is measured beside it). A save
// must take at most twice the time of its own statement texts sent by plain libpq (on the
// test server of ./test.sh or scripts/server.sh; skipped without one).

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>
#include <QUuid>

#include <libpq-fe.h>
#include <unistd.h>

#include <map>
#include <memory>

#include "core/kv_xmldocument.h"
#include "db/kv_connection.h"
#include "db/kv_query.h"
#include "db/kv_xmldataset.h"
#include "graphics/engine/kv_geometry.h"
#include "graphics/engine/kv_points.h"
#include "models/evacuation/rescue/kv_etsitems.h"
#include "models/evacuation/rescue/kv_etsmodel.h"
#include "models/evacuation/rescue/kv_etspeople.h"

#include "kv_bench_pg.h"

namespace bench_models_rescue {

constexpr int PlotsPerScale = 200;
constexpr int PeoplePerPlot = 10;
constexpr int StaffPerPlot = 10;
constexpr int ChainLength = 5;

void EnsureApp() {
  static int argc = 1;
  static char name[] = "bench_models_rescue";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

// 200 × scale plots, each with its people, staff and chain of five 10 m paths.
std::unique_ptr<TkvEtsModel> MakeModel(int scale) {
  auto model = std::make_unique<TkvEtsModel>();
  for (int p = 0; p < PlotsPerScale * scale; ++p) {
    auto* plot = static_cast<TkvEtsPlot*>(model->Plots()->AddItem());
    const double x = (p % 100) * 20.0, y = (p / 100) * 20.0;
    TkvPoints* outline = plot->GetPoints();
    outline->SetCount(4);
    outline->GetItem(1)->SetPoint(TPoint3(x + 4, y, 0));
    outline->GetItem(2)->SetPoint(TPoint3(x + 4, y + 3, 0));
    outline->GetItem(3)->SetPoint(TPoint3(x, y + 3, 0));
    outline->GetItem(0)->SetPoint(TPoint3(x, y, 0));
    for (int i = 0; i < PeoplePerPlot; ++i) plot->GetPeoples()->AddItem();
    for (int i = 0; i < StaffPerPlot; ++i) plot->GetStaff()->AddItem();
    TkvEtsPath* previous = nullptr;
    for (int k = 0; k < ChainLength; ++k) {
      auto* path = static_cast<TkvEtsPath*>(model->Paths()->AddItem());
      TkvPoints* ends = path->GetPoints();
      ends->SetCount(2);
      ends->GetItem(0)->SetPoint(TPoint3(x + 1, y + 1 + 10 * k, 0));
      ends->GetItem(1)->SetPoint(TPoint3(x + 1, y + 11 + 10 * k, 0));
      if (previous)
        previous->SetNextPath(path);
      else
        plot->SetPath(path);
      previous = path;
    }
  }
  return model;
}

// One result row a person, on the last path of the plot's chain, in reverse order of the
// people so that nothing arrives in table order; the people's ids in capitals (the match
// ignores case).
QByteArray ResultsXML(TkvEtsModel& model) {
  QByteArray xml = "<RudodedTable>";
  for (int p = model.Plots()->GetCount() - 1; p >= 0; --p) {
    TkvEtsPlot* plot = model.Plots()->GetPlot(p);
    TkvEtsPath* last = plot->GetPath();
    while (last->GetNextPath()) last = last->GetNextPath();
    for (TkvTable* table : {static_cast<TkvTable*>(plot->GetPeoples()), static_cast<TkvTable*>(plot->GetStaff())})
      for (int i = table->GetCount() - 1; i >= 0; --i)
        xml += "<Item><id_people>" + table->GetItem(i)->GetID().toUpper().toUtf8() +
               "</id_people><id_plot_salvations>" + plot->GetID().toUtf8() +
               "</id_plot_salvations><id_track_salvation>" + last->GetID().toUtf8() + "</id_track_salvation><t>" +
               QByteArray::number(1 + (p * 37 + i * 11) % 500 / 7.0) + "</t><t_pr>0.5</t_pr></Item>";
  }
  return xml + "</RudodedTable>";
}

struct TSized {
  std::unique_ptr<TkvEtsModel> Model;
  QByteArray Results;
};

TSized& Sized(int scale) {
  static std::map<int, TSized> made;
  TSized& sized = made[scale];
  if (!sized.Model) {
    sized.Model = MakeModel(scale);
    sized.Results = ResultsXML(*sized.Model);
  }
  return sized;
}

// range(0): scale (1: 4,000 rows; 10: 40,000 rows).
void BM_AttachResults(benchmark::State& state) {
  EnsureApp();
  TSized& sized = Sized(int(state.range(0)));
  TkvEtsPeopleResultTable* results = sized.Model->Results();
  std::unique_ptr<TkvXMLDataSet> rows;
  for (auto _ : state) {
    state.PauseTiming();
    rows.reset();  // freeing the last run's rows and results is not attaching
    auto document = std::make_unique<TkvXMLDocument>();
    QBuffer buffer(&sized.Results);
    buffer.open(QIODevice::ReadOnly);
    if (!document->LoadFromStream(&buffer)) state.SkipWithError("results XML");
    rows = std::make_unique<TkvXMLDataSet>();
    rows->OpenRead(document.release(), nullptr, TkvDataSet::dmTable);
    results->Clear();
    state.ResumeTiming();
    results->Load(rows.get());
  }
  state.counters["rows"] = results->ResultCount();
  state.counters["people"] = double(results->People().size());
  if (results->ResultCount() != int(results->People().size())) state.SkipWithError("results not attached");
}
BENCHMARK(BM_AttachResults)->Arg(1)->Arg(2)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same rows only read, for reference: what the attach adds is the difference.
void BM_ReadResultRows(benchmark::State& state) {
  EnsureApp();
  TSized& sized = Sized(int(state.range(0)));
  int rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto document = std::make_unique<TkvXMLDocument>();
    QBuffer buffer(&sized.Results);
    buffer.open(QIODevice::ReadOnly);
    if (!document->LoadFromStream(&buffer)) state.SkipWithError("results XML");
    TkvXMLDataSet set;
    set.OpenRead(document.release(), nullptr, TkvDataSet::dmTable);
    state.ResumeTiming();
    rows = 0;
    for (; !set.Eof(); set.Next(), ++rows)
      for (const char* name : {"id_people", "id_plot_salvations", "id_track_salvation", "t", "t_pr"})
        benchmark::DoNotOptimize(set.GetString(QString::fromLatin1(name)));
  }
  state.counters["rows"] = rows;
}
BENCHMARK(BM_ReadResultRows)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(5);

// The test server as one user who owns one calculation; the model's connection and a plain
// one, both acting for him from the client address.
struct TServer {
  PGconn* Plain = nullptr;
  PGconn* Owner = nullptr;
  std::unique_ptr<TkvConnection> Connection;
  QString User, Calc;
  bool Ready = false;

  bool Open() {
    Plain = kvbench::ConnectTestServer();
    Owner = kvbench::ConnectTestServer(qEnvironmentVariable("KV_TEST_PGOWNER"),
                                       qEnvironmentVariable("KV_TEST_PGOWNERPASSWORD"));
    if (!Plain || !Owner) return false;
    User = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Calc = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString bind = kvbench::BindUserSql(User);
    const QRegularExpressionMatch key = QRegularExpression(QStringLiteral("oper_session_key', '([^']+)'")).match(bind);
    if (bind.isEmpty() || !key.hasMatch()) return false;
    if (!kvbench::ExecSql(Plain, bind + QStringLiteral(" SELECT set_config('var.oper_ip', '127.0.0.1', false);")))
      return false;
    if (!kvbench::ExecSql(Plain, QStringLiteral("SELECT sh_computing.fn_kv_calc_file_save('%1', '127.0.0.1', '%2', "
                                                "NULL, 'bench', 8);")
                                     .arg(User, Calc)))
      return false;
    EnsureApp();
    Connection = std::make_unique<TkvConnection>();
    kvbench::SetTestServer(*Connection);
    Connection->SetApplicationName(QStringLiteral("kvbench-rescue-%1").arg(getpid()));
    Connection->SetSessionUser(User, key.captured(1));
    Ready = true;
    return true;
  }
  // The host's part of a save: the session's address and the removal of the old rows.
  bool Prepare(PGconn* conn) const {
    return kvbench::ExecSql(conn, QStringLiteral("SELECT set_config('var.oper_ip', '127.0.0.1', false); "
                                                 "SELECT sh_computing_ete_it.fn_kv_calc_before_iu('%1');")
                                      .arg(Calc));
  }
  ~TServer() {
    if (Owner) {
      kvbench::ExecSql(Owner, QStringLiteral("DELETE FROM sh_computing.tbl_kv_files WHERE id = '%1'").arg(Calc));
      kvbench::ExecSql(Owner, QStringLiteral("DELETE FROM sh_admin.tbl_kv_sessions WHERE id_user = '%1'").arg(User));
      PQfinish(Owner);
    }
    Connection.reset();
    if (Plain) PQfinish(Plain);
  }
};

TServer& Server() {
  static TServer server;
  static const bool opened = server.Open();
  (void)opened;
  return server;
}

// range(0): scale. The texts of the last save go to the plain replay.
std::map<int, QStringList>& SavedTexts() {
  static std::map<int, QStringList> texts;
  return texts;
}

void BM_SaveToBase(benchmark::State& state) {
  TServer& server = Server();
  if (!server.Ready) {
    state.SkipWithError("no test server (KV_TEST_PG*)");
    return;
  }
  TSized& sized = Sized(int(state.range(0)));
  TkvEtsModel& model = *sized.Model;
  model.SetSchemeName(QStringLiteral("sh_computing_ete_it"));
  model.SetCalcID(server.Calc);
  model.SetConnection(server.Connection.get());
  QStringList texts;
  for (auto _ : state) {
    state.PauseTiming();
    // the model's handle acts for the user once it ran a statement
    TkvQuery prepare(nullptr, server.Connection.get());
    prepare.ExecSQL(QStringLiteral("SELECT set_config('var.oper_ip', '127.0.0.1', false);"));
    if (!server.Prepare(server.Plain)) state.SkipWithError("fn_kv_calc_before_iu");
    texts.clear();
    const TkvConnection::TkvQueryLog previous =
        TkvConnection::SetThreadLogQuery([&texts](TkvCustomQuery*, const QString& sql) { texts << sql; });
    state.ResumeTiming();
    model.SaveToBase();
    state.PauseTiming();
    TkvConnection::SetThreadLogQuery(previous);
    state.ResumeTiming();
  }
  SavedTexts()[int(state.range(0))] = texts;
  state.counters["statements"] = texts.size();
}
BENCHMARK(BM_SaveToBase)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SavePlainLibpq(benchmark::State& state) {
  TServer& server = Server();
  const QStringList& texts = SavedTexts()[int(state.range(0))];
  if (!server.Ready || texts.isEmpty()) {
    state.SkipWithError("no test server (KV_TEST_PG*) or no save measured");
    return;
  }
  std::vector<QByteArray> utf8;
  for (const QString& text : texts) utf8.push_back(text.toUtf8());
  for (auto _ : state) {
    state.PauseTiming();
    if (!server.Prepare(server.Plain)) state.SkipWithError("fn_kv_calc_before_iu");
    state.ResumeTiming();
    for (const QByteArray& text : utf8) {
      PGresult* r = PQexec(server.Plain, text.constData());
      const ExecStatusType status = PQresultStatus(r);
      PQclear(r);
      if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) state.SkipWithError("statement failed");
    }
  }
  state.counters["statements"] = double(utf8.size());
}
BENCHMARK(BM_SavePlainLibpq)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace bench_models_rescue
