// The industrial-risk calculation saved and loaded as the program runs it: Save and Load
// on the calculation's thread, the main thread serving its hand-offs. A new calculation
// stores and reads back every row, a stored one clears first, a started one reads its
// results, and each failure (a read step, the apply, the clear) leaves the server's rows
// as they were. The main thread settles what the writers set before the save's thread
// starts, so that the thread only reads the plan.

#include "models/industrial/kv_indcalculation.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <QStringList>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "calc/kv_calcthread.h"
#include "calc/kv_reportorders.h"
#include "core/kv_application.h"
#include "core/kv_mainthread.h"
#include "db/kv_connection.h"
#include "db/kv_query.h"
#include "kv_indsave_testutil.h"
#include "models/industrial/kv_indclassifier.h"
#include "models/industrial/kv_indcombustibles.h"
#include "models/industrial/kv_inddprob.h"
#include "models/industrial/kv_indliterature.h"
#include "models/industrial/kv_indmeasures.h"
#include "models/industrial/kv_indobjdistances.h"
#include "models/industrial/kv_indpositions.h"
#include "models/industrial/kv_indstatements.h"
#include "platform/sysutils.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"

namespace indcalculation_loop_server_test {

QString NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
QString Text(const kvDouble& v) { return v.IsNull() ? QStringLiteral("null") : QString::number(v.Value(), 'g', 17); }
QString Text(const kvBool& v) { return v.IsNull() ? QStringLiteral("null") : QString::number(v.Value()); }
QString Text(const kvInt& v) { return v.IsNull() ? QStringLiteral("null") : QString::number(v.Value()); }

// The id as it stands, without making a lazy one.
QString StoredID(TkvDBItem* item) {
  const bool autoID = item->HasState(TkvDBItem::isAutoID);
  item->SetState(TkvDBItem::isAutoID, false);
  const QString id = item->GetID();
  item->SetState(TkvDBItem::isAutoID, autoID);
  return id;
}

const char* const ModelTables[] = {
    "tbl_calcs_s", "tbl_objects_s", "tbl_object_points_s", "tbl_combustible_instance_s", "tbl_calc_cs_s",
    "tbl_equipment_s", "tbl_situations_s", "tbl_calc_imgs_s", "tbl_fire_risk_s", "tbl_positions_s",
    "tbl_position_objects_s", "tbl_calc_literature_s", "tbl_calc_activites_s", "tbl_acceptable_probability_s",
    "tbl_including_objects_s", "tbl_object_distances_s", "tbl_damage_probability_s"};

// Keeps the statements of its saves, which the program writes to its log file.
class TLoggedCalc : public T_kv_IndastrialRiskCalculation {
public:
  using T_kv_IndastrialRiskCalculation::T_kv_IndastrialRiskCalculation;
  QStringList SaveLog;
  void WriteSaveLogFooter(QStringList& log) override { SaveLog = log; }
};

// Every field a writer of the save could set, read without making a lazy id.
QStringList SettledFields(T_kv_IndastrialRiskCalculation* calc) {
  QStringList out;
  const auto id = [](bool has, const QString& text) { return has ? text : QStringLiteral("-"); };
  for (T_kv_IndastrialObject* object : calc->Map()->Objects()) {
    out << object->GetTypeKey() + " " + id(object->HasID(), object->HasID() ? object->GetID() : QString()) + " " +
               Text(object->TwoPhaseMass);
    for (T_kv_CombustibleInstance* s : {object->PrimarySubstance(), object->SecondarySubstance()})
      if (s)
        out << QStringList{" s", StoredID(s), s->IdObject, s->LinkID(), Text(s->SaturatedVapourPressure),
                           Text(s->CalculateSpecificBurnoutSpeed), Text(s->SpecificBurnoutSpeed)}
                   .join(' ');
    for (T_kv_EquipmentParams* p : {object->PrimaryParams(), object->SecondaryParams()})
      if (p) out << QStringList{" p", StoredID(p), p->IdObject, Text(p->BankingDrainageDiameter)}.join(' ');
    for (int i = 0; i < object->GetPointCount(); ++i) {
      auto* point = static_cast<T_kv_DataBasePoint*>(object->GetPoints()->GetItem(i));
      out << QStringList{" v", id(point->HasID(), point->HasID() ? point->GetID() : QString()), point->IdObject,
                         point->IdParent}
                 .join(' ');
    }
    if (T_kv_SituationsTable* table = object->Situations())
      for (int i = 0; i < table->GetCount(); ++i)
        out << " sit " + StoredID(table->GetSituation(i)) + " " + table->GetSituation(i)->ObjectID;
    if (auto* building = dynamic_cast<T_kv_Building*>(object)) {
      T_kv_FireRisk* risk = building->FireRisk();
      out << QStringList{" fr", StoredID(risk), risk->IdObject, Text(risk->PersonCount)}.join(' ');
    }
  }
  TkvLayer* background = calc->Map()->GetBackgroundLayer();
  for (int i = 0; background && i < background->GetChildCount(); ++i)
    if (auto* picture = dynamic_cast<T_kv_MapImage*>(background->GetChild(i)))
      out << "picture " + picture->ID + " " + picture->CalcID;
  for (int i = 0; i < calc->Positions()->GetCount(); ++i) {
    T_kv_Position* position = calc->Positions()->GetItem(i);
    out << "position " + StoredID(position);
    for (int j = 0; j < position->Objects()->GetCount(); ++j)
      out << " entry " + StoredID(position->Objects()->GetItem(j)) + " " + position->Objects()->GetItem(j)->PositionID;
  }
  out << "acceptable " + StoredID(calc->AcceptableProbability()) + " " + calc->AcceptableProbability()->IDCalc;
  for (int i = 0; i < calc->Literature()->GetCount(); ++i) out << "literature " + StoredID(calc->Literature()->GetItem(i));
  for (int i = 0; i < calc->Activitys()->Count(); ++i) out << "measure " + StoredID(calc->Activitys()->GetItem(i));
  return out;
}

// Everything the calculation writes, as its texts: parameters, acceptable probabilities,
// plan, positions, literature and measures.
QStringList Rows(T_kv_IndastrialRiskCalculation* calc) {
  QStringList out{calc->GetParametersStatement(), calc->AcceptableProbability()->SaveText()};
  out << kvindsavetest::Dump(calc->Map());
  calc->Positions()->CalcID = calc->ID();
  out << calc->Positions()->SaveText();
  for (int i = 0; i < calc->Literature()->GetCount(); ++i)
    out << calc->Literature()->GetItem(i)->GetID() + " " + calc->Literature()->GetItem(i)->IDLiterature;
  for (int i = 0; i < calc->Activitys()->Count(); ++i)
    out << calc->Activitys()->GetItem(i)->GetID() + " " + calc->Activitys()->GetItem(i)->IDActivity;
  return out;
}

// The first line where the two differ, empty when equal.
std::string Difference(const QStringList& got, const QStringList& expected) {
  const QStringList a = got.join('\n').split('\n'), b = expected.join('\n').split('\n');
  for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i)
    if (i >= a.size() || i >= b.size() || a[i] != b[i])
      return QStringLiteral("line %1:\n got %2\n expected %3")
          .arg(i)
          .arg(i < a.size() ? a[i] : QStringLiteral("<none>"), i < b.size() ? b[i] : QStringLiteral("<none>"))
          .toStdString();
  return std::string();
}

template <class T>
T* FirstOf(T_kv_IndastrialMap* plan) {
  for (T_kv_IndastrialObject* object : plan->Objects())
    if (auto* found = dynamic_cast<T*>(object)) return found;
  return nullptr;
}

using kvindsavetest::TFailingPoint;

class IndCalculationLoop : public kvtest::DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    kvindplantest::EnsureFontManager();
    KvRegisterIndastrialObjects();
    User = NewId();
    Folder = NewId();
    FConnection = NewConnection(User);
    KvApplication()->SetUserId(User);
    FPreviousConnection = KvApplication()->Connection();
    KvApplication()->SetConnectionService(FConnection.get());
    Owner("INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type) VALUES ('" + Folder + "', '" +
          User + "', 'Площадка " + Folder.left(8) + "', 0)");
    Owner("INSERT INTO sh_computing_industrial_accident.tbl_literature_c (reference, required, id_user_owner) VALUES "
          "('ГОСТ Р 12.3.047', true, '" + User + "')");
    Owner("INSERT INTO sh_computing_industrial_accident.tbl_activity_c (label, required, id_user_owner) VALUES "
          "('Обвалование', false, '" + User + "')");
    // the application's catalogues read again, for this user
    RebindCatalogues(FConnection.get());
    SetCalcErrorPresenter([this](const QString& caption, const QString& text) { Errors << caption + "|" + text; });
  }
  void TearDown() override {
    EXPECT_TRUE(WaitServing([] { return TCalcThread::RunningCount() == 0; }, 20000));
    SetCalcErrorPresenter(nullptr);
    if (KvApplicationIfExists()) {
      KvApplication()->SetConnectionService(FPreviousConnection);
      KvApplication()->SetUserId(QString());
      RebindCatalogues(FPreviousConnection);
    }
    FConnection.reset();
    if (FConn && !User.isEmpty()) {
      for (const QString& user : {User, Stranger})
        if (!user.isEmpty()) Owner("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '" + user + "'");
      for (const char* table : {"tbl_literature_c", "tbl_activity_c"})
        Owner(QStringLiteral("DELETE FROM sh_computing_industrial_accident.%1 WHERE id_user_owner = '%2'").arg(table, User));
    }
    DbTest::TearDown();
  }

  static void RebindCatalogues(TkvConnection* connection) {
    for (TkvTable* table : std::initializer_list<TkvTable*>{
             GetCombustibleCatalogGas(), GetCombustibleCatalogLiquid(), GetCombustibleCatalogLiquefied(),
             GetLiteratureTable(), GetActivitysTable(), GetEquipmentClassefierTable()}) {
      table->Close();
      table->SetConnection(connection);
    }
  }
  std::string Owner(const QString& sql) { return Scalar(sql.toStdString()); }
  std::string Count(const char* table, const QString& calc) {
    return Owner(QStringLiteral("SELECT count(*) FROM sh_computing_industrial_accident.%1 WHERE %2 = '%3'")
                     .arg(table, std::string(table) == "tbl_calcs_s" ? "id" : "id_calc", calc));
  }
  std::unique_ptr<TkvConnection> NewConnection(const QString& user) {
    auto connection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-indloop-%1").arg(getpid()));
    connection->SetSessionUser(user, QString::fromStdString(kvtest::RecordSessionKey(user.toStdString())));
    return connection;
  }

  // A calculation not stored yet, ready to be saved.
  std::unique_ptr<TLoggedCalc> NewCalc(const QString& id) {
    auto calc = std::make_unique<TLoggedCalc>();
    calc->SetConnection(FConnection.get());
    calc->SetID(id);
    calc->LoadCatalogues();
    calc->SetDefaults();
    calc->SetParentID(Folder);
    calc->SetIsNew(true);
    calc->SetState(csReady);
    return calc;
  }
  // The stored one, to be loaded.
  std::unique_ptr<TLoggedCalc> StoredCalc(const QString& id, TkvConnection* connection = nullptr) {
    auto calc = std::make_unique<TLoggedCalc>();
    calc->SetConnection(connection ? connection : FConnection.get());
    calc->SetID(id);
    return calc;
  }

  // Every kind, and the values the writers settle left unset; a position on the
  // reservoir, the required literature and a measure.
  void Fill(T_kv_IndastrialRiskCalculation* calc) {
    calc->SetName(QStringLiteral("Склад ГСМ"));
    calc->Address = QStringLiteral("ул. Заводская, 1");
    calc->AverageWindSpeed = 3.5;
    calc->AcceptableProbability()->Fireball = 0.02;
    T_kv_IndastrialMap* plan = calc->Map();
    kvindsavetest::FillEveryKind(plan);
    auto* reservoir = FirstOf<T_kv_Reservoir>(plan);
    T_kv_CombustibleInstance* liquid = reservoir->PrimarySubstance();
    liquid->CalculateVapourPressure = true;
    liquid->AntoineConstantA = 6.0;
    liquid->AntoineConstantB = 1000.0;
    liquid->AntoineConstantCa = 230.0;
    liquid->SaturatedVapourPressure = 1.0;  // stale: the design temperature gives another
    liquid->SpecificBurnoutSpeed.SetNull();
    liquid->HeatOfCombustion = 43000.0;
    liquid->VaporizationHeat = 300.0;
    auto* pipeline = FirstOf<T_kv_Pipeline>(plan);
    pipeline->PrimarySubstance()->SpecificBurnoutSpeed = 0.05;  // a gas keeps none
    pipeline->PrimarySubstance()->CalculateSpecificBurnoutSpeed = true;
    FirstOf<T_kv_Container>(plan)->TwoPhaseMass.SetNull();
    reservoir->PrimaryParams()->BankingDrainageDiameter.SetNull();
    FirstOf<T_kv_Building>(plan)->FireRisk()->PersonCount.SetNull();
    auto* position = static_cast<T_kv_Position*>(calc->Positions()->AddItem(false, nullptr));
    position->Name = QStringLiteral("Оператор");
    position->ShiftHours = 8.0;
    auto* entry = static_cast<T_kv_PositionObject*>(position->Objects()->AddItem(false, nullptr));
    entry->SetObject(reservoir);
    entry->MinutesPerShift = 480.0;
    ASSERT_GT(calc->Literature()->GetCount(), 0);
    ASSERT_GT(GetActivitysTable()->GetCount(), 0);
    calc->Activitys()->AddActivity(GetActivitysTable()->GetItem(0));
  }

  bool Idle() { return WaitServing([] { return TCalcThread::RunningCount() == 0; }, 30000); }
  bool SaveLoop(T_kv_IndastrialRiskCalculation* calc) {
    calc->Save(true);
    return Idle() && calc->SaveResult().Done;
  }
  bool LoadLoop(T_kv_IndastrialRiskCalculation* calc) {
    calc->Load(true);
    return Idle() && calc->LoadResult().Done;
  }
  // The stored calculation's rows, as a fresh load on the loop gives them.
  QStringList Reloaded(const QString& id) {
    auto calc = StoredCalc(id);
    EXPECT_TRUE(LoadLoop(calc.get())) << calc->LoadResult().Error.toStdString();
    return Rows(calc.get());
  }
  std::string Status(const QString& id) {
    return Owner("SELECT coalesce(id_last_status::text, '') FROM sh_computing_industrial_accident.tbl_calcs_s "
                 "WHERE id = '" + id + "'");
  }

  QString User, Folder, Stranger;
  std::unique_ptr<TkvConnection> FConnection;
  TkvConnection* FPreviousConnection = nullptr;
  QStringList Errors;
};

// The main thread settles every lazy id and every value the writers set: the save's
// thread then only reads the plan, and sends exactly the texts the main thread sees.
TEST_F(IndCalculationLoop, PrepareSaveLeavesTheSaveThreadNothingToSet) {
  const QString id = NewId();
  auto calc = NewCalc(id);
  ASSERT_NO_FATAL_FAILURE(Fill(calc.get()));
  calc->PrepareSave();
  const QStringList settled = SettledFields(calc.get());
  // written on the main thread now: settled, so this changes nothing either
  QStringList texts;
  TkvQuery probe(nullptr, FConnection.get());
  for (T_kv_IndastrialObject* object : calc->Map()->Objects()) {
    object->AppendSaveStatements(&probe);
    texts << probe.SQL();
  }
  ASSERT_EQ(SettledFields(calc.get()), settled);

  ASSERT_TRUE(SaveLoop(calc.get())) << calc->SaveResult().Error.toStdString();
  EXPECT_EQ(Difference(SettledFields(calc.get()), settled), "");
  const QString sent = calc->SaveLog.join('\n');
  for (const QString& text : texts) EXPECT_TRUE(sent.contains(text)) << text.toStdString();
  // the design temperature's vapour pressure, not the stale one
  const T_kv_CombustibleInstance* liquid = FirstOf<T_kv_Reservoir>(calc->Map())->PrimarySubstance();
  EXPECT_NEAR(liquid->SaturatedVapourPressure.Value(), std::pow(10.0, 6.0 - 1000.0 / 250.0), 1e-6);
}

// A new calculation goes out without the clear and comes back equal in every row; saved
// again, it clears first.
TEST_F(IndCalculationLoop, NewSavesWithoutClearReloadsEqualAndTheNextSaveClearsFirst) {
  const QString id = NewId();
  auto calc = NewCalc(id);
  ASSERT_NO_FATAL_FAILURE(Fill(calc.get()));
  ASSERT_TRUE(SaveLoop(calc.get())) << calc->SaveResult().Error.toStdString();
  EXPECT_FALSE(calc->SaveLog.join('\n').contains(QStringLiteral("fnw_calc_clear_d(")));
  const QStringList written = Rows(calc.get());

  auto again = StoredCalc(id);
  ASSERT_TRUE(LoadLoop(again.get())) << again->LoadResult().Error.toStdString();
  EXPECT_EQ(again->State(), csReady);
  EXPECT_EQ(Difference(Rows(again.get()), written), "");
  EXPECT_EQ(again->Literature()->GetCount(), calc->Literature()->GetCount());
  EXPECT_EQ(again->Activitys()->Count(), 1);
  EXPECT_EQ(again->Positions()->GetItem(0)->Objects()->GetCount(), 1);

  again->SetName(QStringLiteral("Склад ГСМ-2"));
  ASSERT_TRUE(SaveLoop(again.get())) << again->SaveResult().Error.toStdString();
  const QString sent = again->SaveLog.join('\n');
  ASSERT_TRUE(sent.contains(QStringLiteral("fnw_calc_clear_d(")));
  EXPECT_LT(sent.indexOf(QStringLiteral("fnw_calc_clear_d(")), sent.indexOf(QStringLiteral("fnw_calcs_iu(")));
  EXPECT_EQ(Difference(Reloaded(id), Rows(again.get())), "");
  EXPECT_EQ(Count("tbl_objects_s", id), "7");
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

// Started, the calculation reads back its risks, radii and the probabilities of each
// situation in the view's row order; held, it shows queued until the test step moves it.
TEST_F(IndCalculationLoop, StartedItReloadsWithItsResultsAndHeldItShowsTheTestStep) {
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held" : "computed at once");
    const QString id = NewId();
    auto calc = NewCalc(id);
    ASSERT_NO_FATAL_FAILURE(Fill(calc.get()));
    ASSERT_TRUE(SaveLoop(calc.get())) << calc->SaveResult().Error.toStdString();
    if (held) Owner("INSERT INTO sh_computing.tbl_stub_calc_hold (id_calc) VALUES ('" + id + "')");
    {
      TkvQuery query(nullptr, FConnection.get());
      calc->StartOnServer(&query);
    }
    auto started = StoredCalc(id);
    ASSERT_TRUE(LoadLoop(started.get())) << started->LoadResult().Error.toStdString();
    if (held) {
      EXPECT_EQ(started->Status().Value(), 1);
      Owner("SELECT sh_computing.fn_kv_calc_set_status('" + id + "', 7)");
      int status = -1;
      TkvQuery query(nullptr, FConnection.get());
      ASSERT_TRUE(started->QueryStatus(&query, status));
      EXPECT_EQ(status, 7);
      Owner("DELETE FROM sh_computing.tbl_stub_calc_hold WHERE id_calc = '" + id + "'");
      continue;
    }
    EXPECT_EQ(started->Status().Value(), 3);
    EXPECT_FALSE(started->IndividualRisk.IsNull());
    EXPECT_FALSE(started->SocialRisk.IsNull());
    auto* reservoir = FirstOf<T_kv_Reservoir>(started->Map());
    ASSERT_NE(reservoir, nullptr);
    EXPECT_FALSE(reservoir->Situations()->GetSituation(0)->SafeRadiusHeatWave.IsNull());
    // the rows as the view gives them, each situation's in that order
    TkvQuery rows(nullptr, FConnection.get());
    ASSERT_TRUE(rows.ExecSQL(QStringLiteral("SET var.id_calc='%1'; SELECT id_object, id_situation FROM "
                                            "sh_computing_industrial_accident.vw_kv_sys_damage_probability;")
                                 .arg(id)));
    std::map<QString, QStringList> expected;
    for (; !rows.Eof(); rows.Next())
      expected[rows.GetString(QStringLiteral("id_situation"))] << rows.GetString(QStringLiteral("id_object"));
    ASSERT_FALSE(expected.empty());
    const size_t withRows = expected.size();
    int situations = 0;
    for (T_kv_IndastrialObject* object : started->Map()->Objects()) {
      if (!object->Situations()) continue;
      for (int i = 0; i < object->Situations()->GetCount(); ++i) {
        T_kv_Situation* situation = object->Situations()->GetSituation(i);
        QStringList got;
        for (int r = 0; r < situation->DamageProbabilities.Length(); ++r)
          got << situation->DamageProbabilities[r].Object->GetID();
        EXPECT_EQ(got, expected[situation->GetID()]) << situation->GetID().toStdString();
        situations += got.isEmpty() ? 0 : 1;
      }
    }
    EXPECT_EQ(situations, int(withRows));
    // the report orders of a started calculation, read on the load's thread, belong to it
    EXPECT_EQ(started->GetReports()->parent(), started.get());
    EXPECT_EQ(started->GetReports()->thread(), QThread::currentThread());
  }
}

// A read step failing on the server, an apply failing on the main thread and a clear the
// server refuses: each fails its load or save, and the stored rows stay as they were.
TEST_F(IndCalculationLoop, EachFailureLeavesTheServersDataIntact) {
  const QString id = NewId();
  {
    auto calc = NewCalc(id);
    ASSERT_NO_FATAL_FAILURE(Fill(calc.get()));
    ASSERT_TRUE(SaveLoop(calc.get())) << calc->SaveResult().Error.toStdString();
  }
  const QStringList stored = Reloaded(id);
  ASSERT_GT(stored.size(), 30);

  enum TFault { fReadStep, fApply, fClear };
  for (const TFault fault : {fReadStep, fApply, fClear}) {
    SCOPED_TRACE(int(fault));
    Errors.clear();
    if (fault == fClear) {
      // another user may not clear the calculation
      Stranger = NewId();
      auto stranger = NewConnection(Stranger);
      KvApplication()->SetUserId(Stranger);
      auto foreign = NewCalc(id);
      foreign->SetConnection(stranger.get());
      foreign->SetIsNew(false);
      foreign->SetName(QStringLiteral("Чужой"));
      EXPECT_FALSE(SaveLoop(foreign.get()));
      EXPECT_FALSE(foreign->SaveLog.join('\n').contains(QStringLiteral("fnw_calcs_iu(")));
      KvApplication()->SetUserId(User);
    } else {
      auto calc = StoredCalc(id);
      bool fired = false;
      if (fault == fReadStep)
        // the load's transaction broken just before the situations are read
        FConnection->OnLogQuery = [&](TkvCustomQuery*, const QString& sql) {
          if (fired || !sql.contains(QStringLiteral("vw_situations_c"))) return;
          fired = true;
          TkvHandleGuard guard(FConnection.get());
          PQclear(PQexec(guard.Conn(), "BEGIN; SELECT 1/0;"));
        };
      else
        KvIndRegisterObjectKind(QStringLiteral("MeasuringPoint"), [] { return KvNewGraphic<TFailingPoint>(); });
      EXPECT_FALSE(LoadLoop(calc.get()));
      FConnection->OnLogQuery = nullptr;
      KvIndRegisterObjectKind(QStringLiteral("MeasuringPoint"), [] { return KvNewGraphic<T_kv_RiskPoint>(); });
      EXPECT_EQ(fired, fault == fReadStep);
      EXPECT_NE(calc->State(), csReady);
      EXPECT_EQ(Errors.size(), 1);
      // a plan that failed to load is never saved over the stored one
      calc->Save(true);
      EXPECT_TRUE(Idle());
      EXPECT_FALSE(calc->SaveResult().Done);
    }
    EXPECT_EQ(Difference(Reloaded(id), stored), "");
  }
}

// A copy through the working directory loads with its source's plan and without results;
// the deleted source leaves no model row; another user's session reads none of them.
TEST_F(IndCalculationLoop, CopyLoadsTheSourcesPlanDeleteLeavesNoRowStrangerReadsNone) {
  const QString id = NewId();
  auto calc = NewCalc(id);
  ASSERT_NO_FATAL_FAILURE(Fill(calc.get()));
  ASSERT_TRUE(SaveLoop(calc.get())) << calc->SaveResult().Error.toStdString();
  {
    TkvQuery query(nullptr, FConnection.get());
    calc->StartOnServer(&query);
  }
  TkvQuery query(nullptr, FConnection.get());
  ASSERT_TRUE(query.ExecSQL(QStringLiteral("SELECT sh_computing.fnw_files_copy('%1', '127.0.0.1', '%2', 7, '%3', "
                                           "'Копия') AS id;").arg(User, id, Folder)));
  const QString copy = query.GetString(QStringLiteral("id"));
  ASSERT_EQ(copy.size(), 36);

  auto copied = StoredCalc(copy);
  ASSERT_TRUE(LoadLoop(copied.get())) << copied->LoadResult().Error.toStdString();
  // the situations' rows carry the server's results, which the copy leaves out
  const auto inputs = [](T_kv_IndastrialMap* plan) {
    QStringList rows = kvindsavetest::Dump(plan);
    rows.removeIf([](const QString& row) { return row.contains(QStringLiteral("fnw_situations_iu(")); });
    for (T_kv_IndastrialObject* object : plan->Objects())
      for (int i = 0; object->Situations() && i < object->Situations()->GetCount(); ++i)
        rows << object->Situations()->GetSituation(i)->GetID() + " " + object->Situations()->GetSituation(i)->Type();
    return rows;
  };
  EXPECT_EQ(Difference(inputs(copied->Map()).join('\n').replace(copy, id).split('\n'), inputs(calc->Map())), "");
  EXPECT_TRUE(copied->IndividualRisk.IsNull());
  EXPECT_TRUE(copied->Status().IsNull() || copied->Status().Value() == 0);
  for (T_kv_IndastrialObject* object : copied->Map()->Objects())
    if (object->Situations())
      for (int i = 0; i < object->Situations()->GetCount(); ++i) {
        EXPECT_EQ(object->Situations()->GetSituation(i)->DamageProbabilities.Length(), 0);
        EXPECT_TRUE(object->Situations()->GetSituation(i)->SafeRadiusHeatWave.IsNull());
      }

  Stranger = NewId();
  auto stranger = NewConnection(Stranger);
  KvApplication()->SetUserId(Stranger);
  auto foreign = StoredCalc(id, stranger.get());
  EXPECT_FALSE(LoadLoop(foreign.get()));
  EXPECT_EQ(foreign->Map()->GetObjectCount(), 0);
  TkvQuery peek(nullptr, stranger.get());
  for (const QString& view : {QStringLiteral("vw_objects_c"), QStringLiteral("vw_situations_c"),
                              QStringLiteral("vw_kv_sys_damage_probability"), QStringLiteral("vw_positions_c")}) {
    ASSERT_TRUE(peek.ExecSQL(
        QStringLiteral("SET var.id_calc='%1'; SELECT count(*) AS n FROM sh_computing_industrial_accident.%2;").arg(id, view)));
    EXPECT_EQ(peek.GetString(QStringLiteral("n")), QStringLiteral("0")) << view.toStdString();
  }
  KvApplication()->SetUserId(User);

  // the copy was never started: its owner may delete it
  EXPECT_EQ(Count("tbl_objects_s", copy), "7");
  ASSERT_TRUE(query.ExecSQL(QStringLiteral("SELECT sh_computing.fn_files_d('%1', '127.0.0.1', 'FF_FILES', '%2');")
                                .arg(User, copy)));
  for (const char* table : ModelTables) EXPECT_EQ(Count(table, copy), "0") << table;
  EXPECT_EQ(Count("tbl_objects_s", id), "7");
}

}  // namespace indcalculation_loop_server_test
