// An industrial-risk calculation on the stand-in, the size of a large site: 200 buildings
// and 2,000 pipelines of 20 vertices each (the site of models_industrial_plan), five
// situations per pipeline (10,000) and 50 buildings' damage probabilities per situation
// (500,000 rows). Measured against plain libpq on the same loopback:
//  - the plan's read steps, against plain libpq running the reader's own statements and
//    touching every value (goal: at most 1.5 times);
//  - applying what was read, the buildings' inclusion rows included (goal: under 1.5 s);
//  - the calculation's save in one transaction, against sending the texts it sends,
//    prebuilt (goal: at most 1.5 times).
// Needs the test server's KV_TEST_PG* variables.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/kv_application.h"
#include "db/kv_connection.h"
#include "db/kv_query.h"
#include "kv_bench_industrial.h"
#include "kv_bench_pg.h"
#include "models/industrial/kv_indcalculation.h"
#include "models/industrial/kv_indinclusions.h"
#include "models/industrial/kv_indkinds.h"
#include "models/industrial/kv_indmap.h"
#include "models/industrial/kv_indmapio.h"
#include "models/industrial/kv_indsituations.h"
#include "platform/sysutils.h"

namespace bench_models_industrial_server {

using namespace kvbench;

constexpr int SituationsPerPipe = 5;
constexpr int RowsPerSituation = 50;

void AddPipe(T_kv_IndastrialMap* plan, int building, int index) {
  T_kv_Pipeline* p = MakeIndPipe(building, index, plan);
  p->PrimarySubstance()->IdCsType = kvCsGas;
  for (int s = 0; s < SituationsPerPipe; ++s) {
    auto* situation = static_cast<T_kv_Situation*>(p->Situations()->AddItem(false));
    situation->SetType(T_kv_Situation::TypeKey(s % T_kv_Situation::TypeCount));
    situation->Frequency = 1e-5 * (s + 1);
  }
  p->SetParent(plan);
}

// Plain is the client role acting for the user, as the program's session.
struct TServer : TPgSession {
  std::unique_ptr<TkvConnection> Connection;
  std::unique_ptr<T_kv_IndastrialRiskCalculation> Source;
  QStringList SaveTexts;  // what the calculation's save sent, in order
  QStringList ReadTexts;  // what the plan's read sent, in order
  bool Ready = false;

  bool Connect() {
    if (!OpenSession()) return false;
    EnsureIndustrialApp("bench_models_industrial_server");
    KvApplication()->SetUserId(User);
    Connection = NewConnection<TkvConnection>(QStringLiteral("kvbench-industrial-server"));
    KvApplication()->SetConnectionService(Connection.get());
    return true;
  }

  std::unique_ptr<T_kv_IndastrialRiskCalculation> NewCalc() {
    auto calc = std::make_unique<T_kv_IndastrialRiskCalculation>();
    calc->SetConnection(Connection.get());
    calc->SetID(Calc);
    return calc;
  }

  // The calculation's own save on this thread, its texts kept when asked for.
  bool Save(T_kv_IndastrialRiskCalculation* calc, QStringList* texts) {
    calc->PrepareSave();
    TkvConnection::TkvQueryLog previous;
    if (texts) {
      texts->clear();
      previous = TkvConnection::SetThreadLogQuery([texts](TkvCustomQuery*, const QString& sql) { *texts << sql; });
    }
    bool done = true;
    TkvQuery query(nullptr, Connection.get());
    try {
      calc->SaveData(&query);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "save: %s\n", e.what());
      query.Rollback();
      done = false;
    }
    if (texts) TkvConnection::SetThreadLogQuery(previous);
    calc->SetIsNew(false);
    return done;
  }

  // The server's probabilities: for each situation, the rows of 50 buildings.
  bool FillProbabilities() {
    return kvbench::ExecSql(
        Owner, QStringLiteral("INSERT INTO sh_computing_industrial_accident.tbl_damage_probability_s (id_calc, "
                              "id_object, id_situation, prob_flash, prob_heat_wave, prob_fireball) "
                              "WITH b AS MATERIALIZED (SELECT o.id FROM sh_computing_industrial_accident.tbl_objects_s o "
                              "WHERE o.id_calc = '%2' AND o.object_type = 'Building' ORDER BY o.id LIMIT %1) "
                              "SELECT s.id_calc, b.id, s.id, random(), random(), NULL FROM "
                              "sh_computing_industrial_accident.tbl_situations_s s CROSS JOIN b WHERE s.id_calc = '%2' "
                              "ORDER BY s.ord, b.id")
                   .arg(RowsPerSituation)
                   .arg(Calc));
  }

  bool Open() {
    if (!Connect()) return false;
    Source = NewCalc();
    Source->SetName(QStringLiteral("bench"));
    Source->SetIsNew(true);
    T_kv_IndastrialMap* plan = Source->Map();
    plan->BeginUpdate();
    for (int b = 0; b < kIndBuildings; ++b) {
      MakeIndBuilding(b, plan)->SetParent(plan);
      for (int j = 0; j < kIndPipesPerBuilding; ++j) AddPipe(plan, b, j);
    }
    plan->EndUpdate();
    if (!Save(Source.get(), nullptr) || !FillProbabilities()) return false;
    Ready = true;
    return true;
  }

  ~TServer() {
    Source.reset();
    if (KvApplicationIfExists()) KvApplication()->SetConnectionService(nullptr);
    Connection.reset();
  }
};

TServer& Server() { return kvbench::OpenedOnce<TServer>(); }

struct TPlanFree {
  void operator()(T_kv_IndastrialMap* plan) const { TkvGraphicObject::Free(plan); }
};
using TPlan = std::unique_ptr<T_kv_IndastrialMap, TPlanFree>;

TPlan NewPlan(const QString& calc) {
  TPlan plan(KvNewGraphic<T_kv_IndastrialMap>());
  plan->SetCalcID(calc);
  return plan;
}

int Probabilities(T_kv_IndastrialMap* plan) {
  int rows = 0;
  for (T_kv_IndastrialObject* object : plan->Objects())
    for (int i = 0; object->Situations() && i < object->Situations()->GetCount(); ++i)
      rows += object->Situations()->GetSituation(i)->DamageProbabilities.Length();
  return rows;
}

// The reader's read steps; applying and freeing what was read is not timed.
void BM_ReadPlan(benchmark::State& state) {
  TServer& s = Server();
  if (!s.Ready) return state.SkipWithError("no test server (KV_TEST_PG*)");
  int objects = 0, rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TPlan plan = NewPlan(s.Calc);
    auto reader = std::make_unique<TIndastrialMapReader>(plan.get());
    TkvQuery query(nullptr, s.Connection.get());
    const bool logged = s.ReadTexts.isEmpty();
    TkvConnection::TkvQueryLog previous;
    if (logged)
      previous = TkvConnection::SetThreadLogQuery([&s](TkvCustomQuery*, const QString& sql) { s.ReadTexts << sql; });
    state.ResumeTiming();
    reader->Read(&query);
    state.PauseTiming();
    if (logged) TkvConnection::SetThreadLogQuery(previous);
    reader->Apply();
    objects = plan->GetObjectCount();
    rows = Probabilities(plan.get());
    reader.reset();
    plan.reset();
    state.ResumeTiming();
  }
  if (objects != kIndBuildings * (1 + kIndPipesPerBuilding) ||
      rows != kIndBuildings * kIndPipesPerBuilding * SituationsPerPipe * RowsPerSituation)
    return state.SkipWithError("read incomplete");
  state.counters["objects"] = objects;
  state.counters["probabilities"] = rows;
}

// Plain libpq running the reader's statements, every value of every row touched and the
// COPY's data taken in full.
void BM_ReadPlainLibpq(benchmark::State& state) {
  TServer& s = Server();
  if (!s.Ready || s.ReadTexts.isEmpty()) return state.SkipWithError("run BM_ReadPlan first");
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const QString& text : s.ReadTexts) {
      PGresult* r = PQexec(s.Plain, text.toUtf8().constData());
      if (PQresultStatus(r) == PGRES_COPY_OUT) {
        PQclear(r);
        char* buffer = nullptr;
        int n;
        while ((n = PQgetCopyData(s.Plain, &buffer, 0)) > 0) {
          bytes += size_t(n);
          PQfreemem(buffer);
        }
        while ((r = PQgetResult(s.Plain))) PQclear(r);
        continue;
      }
      for (int row = 0; row < PQntuples(r); ++row)
        for (int f = 0; f < PQnfields(r); ++f) bytes += size_t(PQgetlength(r, row, f)) + (PQgetvalue(r, row, f)[0] != 0);
      PQclear(r);
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = double(bytes);
}

// What was read put in place on the plan, the buildings' inclusions worked out; reading
// and freeing are not timed.
void BM_ApplyPlan(benchmark::State& state) {
  TServer& s = Server();
  if (!s.Ready) return state.SkipWithError("no test server (KV_TEST_PG*)");
  int inclusions = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TPlan plan = NewPlan(s.Calc);
    auto reader = std::make_unique<TIndastrialMapReader>(plan.get());
    {
      TkvQuery query(nullptr, s.Connection.get());
      reader->Read(&query);
    }
    state.ResumeTiming();
    reader->Apply();
    state.PauseTiming();
    inclusions = 0;
    for (T_kv_IndastrialObject* object : plan->Objects())
      if (auto* building = dynamic_cast<T_kv_Building*>(object)) inclusions += building->Inclusions()->GetCount();
    reader.reset();
    plan.reset();
    state.ResumeTiming();
  }
  state.counters["inclusion_rows"] = inclusions;
}

// The calculation's save of its stored plan: the clear, then every text in one transaction.
void BM_SaveCalculation(benchmark::State& state) {
  TServer& s = Server();
  if (!s.Ready) return state.SkipWithError("no test server (KV_TEST_PG*)");
  for (auto _ : state) {
    if (!s.Save(s.Source.get(), s.SaveTexts.isEmpty() ? &s.SaveTexts : nullptr))
      return state.SkipWithError("save failed");
  }
  state.counters["statements"] = s.SaveTexts.size();
}

// The texts the save sent, prebuilt, sent as they were on plain libpq.
void BM_SendSavedTexts(benchmark::State& state) {
  TServer& s = Server();
  if (!s.Ready || s.SaveTexts.isEmpty()) return state.SkipWithError("run BM_SaveCalculation first");
  std::vector<QByteArray> texts;
  for (const QString& text : s.SaveTexts) texts.push_back(text.toUtf8());
  for (auto _ : state) {
    for (const QByteArray& text : texts) {
      PGresult* r = PQexec(s.Plain, text.constData());
      if (PQresultStatus(r) == PGRES_FATAL_ERROR) {
        std::fprintf(stderr, "%s\n", PQresultErrorMessage(r));
        PQclear(r);
        kvbench::ExecSql(s.Plain, QStringLiteral("ROLLBACK"));
        return state.SkipWithError("a saved text failed");
      }
      PQclear(r);
    }
  }
}

BENCHMARK(BM_ReadPlan)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ReadPlainLibpq)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ApplyPlan)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
// one save each: the server's distance table of every pair of objects (4.84 million rows)
// takes most of either
BENCHMARK(BM_SaveCalculation)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SendSavedTexts)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace bench_models_industrial_server

BENCHMARK_MAIN();
