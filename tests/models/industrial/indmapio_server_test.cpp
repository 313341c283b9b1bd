// The site plan written to the stand-in server and read back as the client role: every
// kind with its substances, parameters, situations, fire risk, inclusions, pictures and
// legend comes back equal; damage probabilities land in their situations in row order;
// a read that fails at any step, or an apply that fails, raises and never passes for a
// loaded plan; tables of a plan read on a worker end up on the main thread.

#include "models/industrial/kv_indmapio.h"

#include <QBuffer>
#include <QImage>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <exception>
#include <map>
#include <memory>
#include <thread>

#include "core/kv_application.h"
#include "core/kv_mainthread.h"
#include "db/kv_connection.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "graphics/engine/kv_gclassfactory.h"
#include "kv_indkinds_testutil.h"
#include "kv_indsave_testutil.h"
#include "models/industrial/kv_inddprob.h"
#include "models/industrial/kv_indequipment.h"
#include "models/industrial/kv_indfirerisk.h"
#include "models/industrial/kv_indinclusions.h"
#include "models/industrial/kv_indkinds.h"
#include "models/industrial/kv_indlegend.h"
#include "models/industrial/kv_indmap.h"
#include "models/industrial/kv_indobject.h"
#include "models/industrial/kv_indsituations.h"
#include "models/industrial/kv_indsubstance.h"
#include "platform/sysutils.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "support/kv_statement_log.h"

namespace indmapio_server_test {

QString NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
QString Q(const QString& text) { return QLatin1Char('\'') + QString(text).replace('\'', "''") + QLatin1Char('\''); }

using kvindsavetest::Dump;
using kvindsavetest::TFailingPoint;

class IndMapIOServer : public kvtest::DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    kvindplantest::EnsureFontManager();
    KvRegisterIndastrialObjects();
    User = NewId();
    Calc = NewId();
    Folder = NewId();
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-indmapio"));
    FConnection->SetSessionUser(User, QString::fromStdString(kvtest::RecordSessionKey(User.toStdString())));
    KvApplication()->SetUserId(User);
    FPreviousConnection = KvApplication()->Connection();
    KvApplication()->SetConnectionService(FConnection.get());
    Owner("INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type) VALUES ('" + Folder + "', '" +
          User + "', 'Площадка " + Folder.left(8) + "', 0)");
    QStringList args;
    const std::map<int, QString> given{{1, Q(User)},  {2, Q(Calc)},  {3, Q("План")}, {4, Q("")},
                                       {5, Q(Folder)}, {8, "20"},     {9, "1.29"},    {10, "70"},
                                       {13, "2"},      {14, "0.5"},   {21, "false"},  {42, "90"}};
    for (int i = 1; i <= 42; ++i) args << (given.count(i) ? given.at(i) : QStringLiteral("NULL"));
    TkvQuery q(nullptr, FConnection.get());
    ASSERT_TRUE(q.ExecSQL(QStringLiteral("SELECT sh_computing_industrial_accident.fnw_calcs_iu(%1) AS id;").arg(args.join(','))));
  }
  void TearDown() override {
    FPlans.clear();
    if (KvApplicationIfExists()) {
      KvApplication()->SetConnectionService(FPreviousConnection);
      KvApplication()->SetUserId(QString());
    }
    FConnection.reset();
    if (FConn && !User.isEmpty()) Owner("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '" + User + "'");
    DbTest::TearDown();
  }

  std::string Owner(const QString& sql) { return Scalar(sql.toStdString()); }

  T_kv_IndastrialMap* NewPlan() {
    FPlans.emplace_back(KvNewGraphic<T_kv_IndastrialMap>());
    FPlans.back()->SetCalcID(Calc);
    return FPlans.back().get();
  }

  T_kv_IndastrialMap* FullPlan() {
    T_kv_IndastrialMap* plan = NewPlan();
    kvindsavetest::FillEveryKind(plan);
    return plan;
  }

  void Save(T_kv_IndastrialMap* plan) {
    TkvQuery query(nullptr, FConnection.get());
    ASSERT_TRUE(query.StartTransaction());
    plan->SaveMap(&query);
    ASSERT_TRUE(query.Commit());
    plan->MarkObjectsSaved();
  }
  void Load(T_kv_IndastrialMap* plan, bool routeErrors = false) {
    TkvQuery query(nullptr, FConnection.get());
    if (routeErrors) query.OnError = [this](QObject*, const QString& text) { Routed << text; };
    plan->LoadMap(&query);
  }

  struct TPlanFree {
    void operator()(T_kv_IndastrialMap* plan) const { TkvGraphicObject::Free(plan); }
  };

  QString User, Calc, Folder;
  std::unique_ptr<TkvConnection> FConnection;
  TkvConnection* FPreviousConnection = nullptr;
  std::vector<std::unique_ptr<T_kv_IndastrialMap, TPlanFree>> FPlans;
  QStringList Routed;
};

// Written once and read into a fresh plan, the plan is the same in every row it writes;
// the reads go out as their texts stand.
TEST_F(IndMapIOServer, PlanOfEveryKindComesBackEqual) {
  T_kv_IndastrialMap* written = FullPlan();
  ASSERT_NO_FATAL_FAILURE(Save(written));
  const QStringList expected = Dump(written);
  ASSERT_GT(expected.size(), 30);

  T_kv_IndastrialMap* read = NewPlan();
  kvtest::StatementLog log;
  ASSERT_NO_THROW(Load(read));
  EXPECT_EQ(read->GetObjectCount(), 7);
  const QStringList got = Dump(read);
  EXPECT_EQ(got.join('\n').toStdString(), expected.join('\n').toStdString());

  ASSERT_GE(log.Sql.size(), 11);
  EXPECT_EQ(log.Sql[0], QStringLiteral("SET var.id_calc='%1';\r\nSELECT * FROM "
                                       "sh_computing_industrial_accident.vw_objects_c;\r\n").arg(Calc));
  EXPECT_TRUE(log.Sql.contains(QStringLiteral(
      "SET var.id_calc='%1'; COPY (SELECT id_object,id_situation,prob_pressure_wave_on_cascade,prob_vertical_jet,"
      "prob_horizontal_jet,prob_cascade_pressure,prob_cascade_heat,prob_flash,prob_flame,prob_splinters,"
      "prob_fireball,prob_pressure,prob_heat_wave FROM sh_computing_industrial_accident.vw_kv_sys_damage_probability) "
      "TO STDOUT BINARY").arg(Calc)))
      << log.Sql.join('\n').toStdString();
  EXPECT_EQ(log.Sql.last(), QStringLiteral("SELECT legend FROM sh_computing_industrial_accident.tbl_calcs_c WHERE "
                                           "id='%1' AND oper_type!=3;").arg(Calc));

  // a loaded plan writes no inclusion row until one changes
  T_kv_Building* building = nullptr;
  for (T_kv_IndastrialObject* object : read->Objects())
    if (!building) building = dynamic_cast<T_kv_Building*>(object);
  ASSERT_NE(building, nullptr);
  TkvQuery probe(nullptr, FConnection.get());
  building->Inclusions()->AppendSaveStatements(&probe);
  EXPECT_TRUE(probe.SQL().isEmpty()) << probe.SQL().join('\n').toStdString();
}

// Rows of two situations interleaved, a NULL, a row of an unknown situation and one of an
// object not on the plan: each situation gets its own rows in row order.
TEST_F(IndMapIOServer, DamageProbabilitiesLandInTheirSituationsInRowOrder) {
  T_kv_IndastrialMap* written = FullPlan();
  ASSERT_NO_FATAL_FAILURE(Save(written));
  T_kv_Reservoir* reservoir = nullptr;
  T_kv_Building* building = nullptr;
  T_kv_RiskPoint* point = nullptr;
  for (T_kv_IndastrialObject* object : written->Objects()) {
    if (!reservoir) reservoir = dynamic_cast<T_kv_Reservoir*>(object);
    if (!building) building = dynamic_cast<T_kv_Building*>(object);
    if (!point) point = dynamic_cast<T_kv_RiskPoint*>(object);
  }
  ASSERT_TRUE(reservoir && building && point);
  const QString s1 = reservoir->Situations()->GetSituation(0)->GetID();
  const QString s2 = reservoir->Situations()->GetSituation(1)->GetID();
  struct TRow {
    QString Object, Situation, Flash;
  };
  const TRow rows[] = {{building->GetID(), s1, "0.25"}, {point->GetID(), s2, "0.5"},   {point->GetID(), s1, "NULL"},
                       {NewId(), s1, "0.75"},             {building->GetID(), NewId(), "0.1"}, {building->GetID(), s2, "0.125"}};
  for (const TRow& r : rows)
    Owner(QStringLiteral("INSERT INTO sh_computing_industrial_accident.tbl_damage_probability_s (id_calc, id_object, "
                         "id_situation, prob_flash, prob_heat_wave) VALUES ('%1', '%2', '%3', %4, 2)")
              .arg(Calc, r.Object, r.Situation, r.Flash));

  T_kv_IndastrialMap* read = NewPlan();
  ASSERT_NO_THROW(Load(read));
  T_kv_Reservoir* loaded = nullptr;
  for (T_kv_IndastrialObject* object : read->Objects())
    if (!loaded) loaded = dynamic_cast<T_kv_Reservoir*>(object);
  ASSERT_NE(loaded, nullptr);
  struct TExpected {
    QString Object;
    float Flash;
  };
  const std::vector<std::vector<TExpected>> expected{
      {{building->GetID(), 0.25f}, {point->GetID(), TkvDamageProbability::NullValue}},
      {{point->GetID(), 0.5f}, {building->GetID(), 0.125f}}};
  for (int s = 0; s < 2; ++s) {
    const TkvDProbCollection& got = loaded->Situations()->GetSituation(s)->DamageProbabilities;
    ASSERT_EQ(got.Length(), int(expected[size_t(s)].size())) << s;
    for (int i = 0; i < got.Length(); ++i) {
      ASSERT_NE(got[i].Object, nullptr);
      EXPECT_EQ(got[i].Object->GetID(), expected[size_t(s)][size_t(i)].Object) << s << "/" << i;
      EXPECT_EQ(got[i].ProbFlash, expected[size_t(s)][size_t(i)].Flash) << s << "/" << i;
      EXPECT_EQ(got[i].ProbHeatWave, 2.0f);
      EXPECT_EQ(got[i].ProbFlame, TkvDamageProbability::NullValue);
      EXPECT_EQ(got[i].Object->GetPlan(), read);
    }
  }
}

// Vertices arrive in any order: each object's chain is followed from the vertex without
// parent; a vertex whose parent is missing ends the chain, with all after it.
TEST_F(IndMapIOServer, VertexChainsAreFollowedWhateverTheRowOrder) {
  T_kv_IndastrialMap* written = NewPlan();
  auto* pipeline = KvNewGraphic<T_kv_Pipeline>(written);
  pipeline->GetPoints()->AddPoint(TPoint3{0, 0, 0});
  pipeline->PrimarySubstance()->IdCsType = kvCsGas;
  pipeline->SetParent(written);
  ASSERT_NO_FATAL_FAILURE(Save(written));
  const QString object = pipeline->GetID();
  Owner("DELETE FROM sh_computing_industrial_accident.tbl_object_points_s WHERE id_calc = '" + Calc + "'");
  const QString a = NewId(), b = NewId(), c = NewId(), d = NewId(), e = NewId();
  struct TRow {
    QString Id, Parent;
    double X;
  };
  // rows in the stored order: C, E, A, D (parent not stored), B
  const TRow rows[] = {{c, b, 3}, {e, d, 5}, {a, QString(), 1}, {d, NewId(), 4}, {b, a, 2}};
  for (const TRow& r : rows)
    Owner(QStringLiteral("INSERT INTO sh_computing_industrial_accident.tbl_object_points_s (id_calc, id, id_object, "
                         "id_parent, x, y, z) VALUES ('%1', '%2', '%3', %4, %5, 0, 0)")
              .arg(Calc, r.Id, object, r.Parent.isEmpty() ? QStringLiteral("NULL") : Q(r.Parent))
              .arg(r.X));

  T_kv_IndastrialMap* read = NewPlan();
  ASSERT_NO_THROW(Load(read));
  ASSERT_EQ(read->GetObjectCount(), 1);
  T_kv_IndastrialObject* loaded = read->GetObject(0);
  QStringList chain;
  for (int i = 0; i < loaded->GetPointCount(); ++i) {
    auto* point = static_cast<T_kv_DataBasePoint*>(loaded->GetPoints()->GetItem(i));
    chain << point->GetID() + QLatin1Char('@') + QString::number(point->GetX());
  }
  EXPECT_EQ(chain, (QStringList{a + "@1", b + "@2", c + "@3"}));
}

// A statement of any step failing on the server, whether the query raises or routes the
// error elsewhere, fails the load: the plan loaded before stays whole.
TEST_F(IndMapIOServer, FailingReadStepRaisesAndLeavesThePlan) {
  ASSERT_NO_FATAL_FAILURE(Save(FullPlan()));
  T_kv_IndastrialMap* plan = NewPlan();
  ASSERT_NO_THROW(Load(plan));
  const QStringList before = Dump(plan);
  const char* const steps[] = {"vw_objects_c",        "vw_object_points_c", "vw_combustible_instance_c",
                               "vw_calc_cs_c",        "vw_equipment_c",     "vw_situations_c",
                               "vw_kv_sys_damage_probability", "vw_calc_imgs_c", "vw_kv_binary_c",
                               "vw_fire_risk_c",      "vw_including_objects_c", "SELECT legend"};
  for (const bool routeErrors : {false, true}) {
    for (const char* step : steps) {
      SCOPED_TRACE(std::string(step) + (routeErrors ? " routed" : " raised"));
      bool fired = false;
      // the session's transaction is broken just before the step's statement goes out
      FConnection->OnLogQuery = [&](TkvCustomQuery*, const QString& sql) {
        if (fired || !sql.contains(QString::fromLatin1(step))) return;
        fired = true;
        TkvHandleGuard guard(FConnection.get());
        PQclear(PQexec(guard.Conn(), "BEGIN; SELECT 1/0;"));
      };
      Routed.clear();
      EXPECT_ANY_THROW(Load(plan, routeErrors));
      FConnection->OnLogQuery = nullptr;
      {
        TkvHandleGuard guard(FConnection.get());
        PQclear(PQexec(guard.Conn(), "ROLLBACK;"));
      }
      EXPECT_TRUE(fired);
      EXPECT_EQ(plan->GetObjectCount(), 7);
      EXPECT_EQ(Dump(plan).join('\n').toStdString(), before.join('\n').toStdString());
    }
  }
}

// A stored legend whose value is not of its type: the value takes its default and the plan
// loads (mended: the conversion error undid the whole load and the plan stayed empty).
TEST_F(IndMapIOServer, ALegendValueNotOfItsTypeTakesItsDefaultAndThePlanLoads) {
  ASSERT_NO_FATAL_FAILURE(Save(FullPlan()));
  EXPECT_EQ(Owner("UPDATE sh_computing_industrial_accident.tbl_calcs_s SET legend = 'Mode=1' || chr(13) || chr(10) || "
                  "'X=Ù=' || chr(13) || chr(10) || 'Y=4' WHERE id = '" + Calc + "' RETURNING length(legend)"),
            "17");
  T_kv_IndastrialMap* read = NewPlan();
  ASSERT_NO_THROW(Load(read));
  EXPECT_EQ(read->GetObjectCount(), 7);
  auto* legend = dynamic_cast<T_kv_Legend*>(read->GetLegend());
  ASSERT_NE(legend, nullptr);
  EXPECT_EQ(legend->GetMode(), 1);
  EXPECT_EQ(legend->GetPosition()->GetX(), 0);
  EXPECT_EQ(legend->GetPosition()->GetY(), 4);
}

// An error while the read plan is put in place fails the load and leaves no half plan.
TEST_F(IndMapIOServer, FailingApplyRaises) {
  ASSERT_NO_FATAL_FAILURE(Save(FullPlan()));
  T_kv_IndastrialMap* plan = NewPlan();
  KvIndRegisterObjectKind(QStringLiteral("MeasuringPoint"), [] { return KvNewGraphic<TFailingPoint>(); });
  EXPECT_THROW(Load(plan), std::exception);
  KvIndRegisterObjectKind(QStringLiteral("MeasuringPoint"), [] { return KvNewGraphic<T_kv_RiskPoint>(); });
  EXPECT_EQ(plan->GetObjectCount(), 0);
}

// Read on a worker as the calculation reads it: the situation and inclusion tables of the
// plan's objects all belong to the main thread.
TEST_F(IndMapIOServer, TablesOfAPlanReadOnAWorkerLiveOnTheMainThread) {
  ASSERT_NO_FATAL_FAILURE(Save(FullPlan()));
  T_kv_IndastrialMap* plan = NewPlan();
  std::exception_ptr error;
  std::thread worker([&] {
    try {
      Load(plan);
    } catch (...) {
      error = std::current_exception();
    }
  });
  JoinServing(worker);
  ASSERT_FALSE(error) << ExceptionMessage(error).toStdString();
  ASSERT_EQ(plan->GetObjectCount(), 7);
  QThread* main = QThread::currentThread();
  int tables = 0;
  for (T_kv_IndastrialObject* object : plan->Objects()) {
    if (object->Situations()) {
      EXPECT_EQ(object->Situations()->thread(), main) << object->GetTypeKey().toStdString();
      ++tables;
    }
    if (auto* building = dynamic_cast<T_kv_Building*>(object)) {
      EXPECT_EQ(building->Inclusions()->thread(), main);
      ++tables;
    }
  }
  EXPECT_GE(tables, 4);
}

}  // namespace indmapio_server_test
