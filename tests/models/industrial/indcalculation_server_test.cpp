// The industrial-risk calculation's own load and save against the stand-in, run on this
// thread as the calculation's threads run them: a new calculation stored without the
// clear and read back, the later save clearing first, the start and status, and saves
// whose steps fail leaving the server's rows as they were.

#include "models/industrial/kv_indcalculation.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QUuid>

#include <memory>
#include <string>

#include "core/kv_application.h"
#include "db/kv_query.h"
#include "models/industrial/kv_indobjdistances.h"
#include "models/industrial/kv_indpositions.h"
#include "platform/sysutils.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "support/kv_statement_log.h"

namespace indcalculation_server_test {

QString NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Both marks are searched for as plain substrings of the logged statements, and the opening
// parenthesis is part of them, so a longer function name that merely starts the same way does not
// match.
const QString ClearMark = QStringLiteral("fnw_calc_clear_d(");
const QString ParametersMark = QStringLiteral("fnw_calcs_iu(");

// Every test works under a fresh random owner. The calculations go through FConnection, as the
// application's own would, while the checks and the clean-up go through the base fixture's Scalar.
class IndCalculationServer : public kvtest::DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    // A skipped or failed base set-up leaves nothing to build on. FOwner then stays empty, which
    // is how TearDown knows that there is nothing to delete.
    if (IsSkipped() || HasFatalFailure()) return;
    FOwner = NewId();
    FConnection = NewConnection(FOwner);
    // The application's user and the connection's session user are two separate settings and have
    // to name the same person. The test with a stranger switches both.
    KvApplication()->SetUserId(FOwner);
  }
  void TearDown() override {
    FConnection.reset();
    if (KvApplicationIfExists()) KvApplication()->SetUserId(QString());
    // FStranger is empty unless a test made a second user. The delete needs the base's connection,
    // so DbTest::TearDown has to come last.
    if (FConn && !FOwner.isEmpty())
      for (const QString& user : {FOwner, FStranger})
        if (!user.isEmpty()) Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '" + user.toStdString() + "'");
    DbTest::TearDown();
  }

  // The key recorded on the server for this user is the one the connection presents. The process
  // id in the name tells parallel runs apart.
  std::unique_ptr<TkvConnection> NewConnection(const QString& user) {
    auto connection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-indcalc-%1").arg(getpid()));
    connection->SetSessionUser(user, QString::fromStdString(kvtest::RecordSessionKey(user.toStdString())));
    return connection;
  }
  std::unique_ptr<T_kv_IndastrialRiskCalculation> NewCalculation(const QString& id) {
    auto calc = std::make_unique<T_kv_IndastrialRiskCalculation>();
    // The calculation gets a bare pointer, so the connection must outlive it.
    calc->SetConnection(FConnection.get());
    calc->SetID(id);
    calc->SetDefaults();
    return calc;
  }
  // The save as the base runs it, on this thread; a query that reports errors by its
  // result instead of raising when swallow is set.
  static void Save(T_kv_IndastrialRiskCalculation* calc, bool swallow = false) {
    calc->PrepareSave();
    TkvQuery query(nullptr, calc->Connection());
    if (swallow) query.OnError = [](QObject*, const QString&) {};
    try {
      calc->SaveData(&query);
    } catch (...) {
      // Steps that already went through are undone before the exception goes on, so a failed save
      // leaves no partial rows.
      query.Rollback();
      throw;
    }
    // Reached only after a successful save; a calculation whose save failed keeps its new flag.
    calc->SetIsNew(false);
  }
  static void Load(T_kv_IndastrialRiskCalculation* calc) {
    calc->ClearData();
    calc->BeginLoad();
    TkvQuery query(nullptr, calc->Connection());
    calc->LoadData(&query);
  }
  std::string Stored(const QString& sql) { return Scalar(sql.toStdString()); }
  // The aggregate returns a row even when none matches, so a missing calculation reads as "-"
  // instead of an empty result.
  std::string Name(const QString& calc) {
    return Stored("SELECT coalesce(max(name), '-') FROM sh_computing.tbl_kv_files WHERE id = '" + calc + "'");
  }

  QString FOwner, FStranger;
  std::unique_ptr<TkvConnection> FConnection;
};

TEST_F(IndCalculationServer, NewSavesWithoutClearReloadsEqualAndTheNextSaveClearsFirst) {
  const QString id = NewId();
  auto calc = NewCalculation(id);
  calc->SetName(QStringLiteral("Склад ГСМ"));
  calc->Address = QStringLiteral("ул. Заводская, 1");
  calc->AverageWindSpeed = 3.5;
  calc->UseCascades = true;
  calc->EncumberClass = 2;
  calc->AcceptableProbability()->Fireball = 0.02;
  auto* position = static_cast<T_kv_Position*>(calc->Positions()->AddItem(false, nullptr));
  position->Name = QStringLiteral("Оператор");
  position->ShiftHours = 8.0;
  {
    // The log lives only in this block, so the load below adds nothing to what is checked.
    kvtest::StatementLog log;
    ASSERT_NO_THROW(Save(calc.get()));
    EXPECT_FALSE(log.Sql.join("\n").contains(ClearMark));
  }
  EXPECT_EQ(calc->ID(), id);

  // A second object is loaded, so the values compared below can only come from the server and not
  // from memory.
  auto again = NewCalculation(id);
  ASSERT_NO_THROW(Load(again.get()));
  EXPECT_EQ(again->Name(), QStringLiteral("Склад ГСМ"));
  EXPECT_EQ(again->Address, calc->Address);
  EXPECT_EQ(again->AverageWindSpeed, kvDouble(3.5));
  EXPECT_TRUE(again->UseCascades.Value());
  EXPECT_EQ(again->EncumberClass, kvInt(2));
  EXPECT_EQ(again->AcceptableProbability()->Fireball, kvDouble(0.02));
  // Equal ids show that the load takes the stored row's id instead of making up a new one.
  EXPECT_EQ(again->AcceptableProbability()->GetID(), calc->AcceptableProbability()->GetID());
  ASSERT_EQ(again->Positions()->GetCount(), 1);
  EXPECT_EQ(again->Positions()->GetItem(0)->Name, QStringLiteral("Оператор"));
  EXPECT_EQ(again->Positions()->GetItem(0)->GetID(), position->GetID());

  // Marks the loaded copy as already stored, which is what makes the next save send the clear.
  again->SetIsNew(false);
  again->SetName(QStringLiteral("Склад ГСМ-2"));
  kvtest::StatementLog log;
  ASSERT_NO_THROW(Save(again.get()));
  const QString sent = log.Sql.join("\n");
  // This has to hold before the positions are compared: a missing clear would give index -1, which
  // is less than any real position and would pass.
  ASSERT_TRUE(sent.contains(ClearMark));
  EXPECT_LT(sent.indexOf(ClearMark), sent.indexOf(ParametersMark));
  EXPECT_EQ(Name(id), "Склад ГСМ-2");
  // The clear removes the stored position and the save writes it again, so exactly one row may
  // remain, neither zero nor two.
  EXPECT_EQ(Stored("SELECT count(*) FROM sh_computing_industrial_accident.tbl_positions_s WHERE id_calc = '" + id + "'"),
            "1");
}

TEST_F(IndCalculationServer, StartedItReadsItsStatusAndRisksBack) {
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held" : "computed at once");
    const QString id = NewId();
    auto calc = NewCalculation(id);
    calc->SetName(QStringLiteral("Площадка"));
    ASSERT_NO_THROW(Save(calc.get()));
    if (held) Stored("INSERT INTO sh_computing.tbl_stub_calc_hold (id_calc) VALUES ('" + id + "')");
    // A value the server is not expected to give, so the 0 below must come from the query.
    int status = -1;
    TkvQuery query(nullptr, FConnection.get());
    ASSERT_TRUE(calc->QueryStatus(&query, status));
    EXPECT_EQ(status, 0);
    calc->StartOnServer(&query);
    ASSERT_TRUE(calc->QueryStatus(&query, status));
    if (held) {
      EXPECT_EQ(status, 1);
      Stored("SELECT sh_computing.fn_kv_calc_set_status('" + id + "', 7)");
      ASSERT_TRUE(calc->QueryStatus(&query, status));
      EXPECT_EQ(status, 7);
      // TearDown deletes from tbl_kv_files only, so the hold row is removed here.
      Stored("DELETE FROM sh_computing.tbl_stub_calc_hold WHERE id_calc = '" + id + "'");
      continue;
    }
    EXPECT_EQ(status, 3);
    auto again = NewCalculation(id);
    ASSERT_NO_THROW(Load(again.get()));
    EXPECT_EQ(again->Status().Value(), 3);
    // A new calculation has a null individual risk, so a value here was written by the server's
    // computation.
    EXPECT_FALSE(again->IndividualRisk.IsNull());
  }
}

// A step that fails by its result must not be committed: the rows stay as stored.
TEST_F(IndCalculationServer, AStepFailingByItsResultLeavesTheServersDataIntact) {
  const QString id = NewId();
  auto calc = NewCalculation(id);
  calc->SetName(QStringLiteral("Первый"));
  ASSERT_NO_THROW(Save(calc.get()));

  struct TCase {
    const char* Name;
    bool StoredBefore;  // the clear runs, and fails, for a stored calculation
  };
  // For a stored calculation the clear is sent first and fails, so the parameters never go out.
  // For a new one there is no clear; the parameters go out, no id comes back, and the save stops
  // there.
  for (const TCase& c : {TCase{"clear refused", true}, TCase{"no id returned", false}}) {
    SCOPED_TRACE(c.Name);
    // another user may neither clear nor write the calculation
    FStranger = NewId();
    // Declared before the calculation that points to it, so it is destroyed after it.
    auto stranger = NewConnection(FStranger);
    KvApplication()->SetUserId(FStranger);
    auto foreign = std::make_unique<T_kv_IndastrialRiskCalculation>();
    foreign->SetConnection(stranger.get());
    foreign->SetID(id);
    foreign->SetIsNew(!c.StoredBefore);
    foreign->SetName(QStringLiteral("Чужой"));
    kvtest::StatementLog log;
    // With errors swallowed the query does not raise, so the exception must come from the save
    // noticing the failed result itself.
    EXPECT_THROW(Save(foreign.get(), true), Exception);
    EXPECT_EQ(foreign->ID(), id);
    // nothing after the failed step, and no COMMIT
    const QString sent = log.Sql.join("\n");
    EXPECT_EQ(sent.contains(ParametersMark), !c.StoredBefore);
    EXPECT_FALSE(sent.contains(QStringLiteral("fnw_acceptable_probability_iu(")));
    EXPECT_FALSE(sent.contains(QStringLiteral("COMMIT"), Qt::CaseInsensitive));
    KvApplication()->SetUserId(FOwner);
    EXPECT_EQ(Name(id), "Первый");
    EXPECT_EQ(Stored("SELECT count(*) FROM sh_computing_industrial_accident.tbl_acceptable_probability_s "
                     "WHERE id_calc = '" + id + "'"),
              "1");
  }
}

}  // namespace indcalculation_server_test
