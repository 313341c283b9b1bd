// The industrial-risk substance catalogues against the stand-in server, as the client
// role: the load with its session prelude, the insert and update calls with their
// argument lists, names unique up to the case of Latin letters, the class range on
// load, the reload after a write, and the application-wide getters.

#include "models/industrial/kv_indcombustibles.h"

#include <QPointer>
#include <QUuid>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "core/kv_application.h"
#include "db/kv_connection.h"
#include "db/kv_dbfields.h"
#include "support/kv_client_session.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "support/kv_statement_log.h"

namespace indcombustibles_server_test {

QString NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

const QString Schema = QStringLiteral("sh_computing_industrial_accident");

// The tests write to the real catalogue tables. Each one acts as a freshly made user and puts part
// of that user's id into the names it writes, which keeps its rows apart from others and lets
// TearDown find them again.
class IndCombustiblesServerTest : public kvtest::DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("industrial catalogue tests"));
    FUser = NewId();
    // The first eight characters of the UUID are hexadecimal digits. They end the names written
    // here, and the Latin letters among them fold in name comparison like any others.
    FTag = FUser.left(8);
    // The user is set on the application and on the connection alike. The call also makes the
    // application if there is none, so it exists before the test body starts.
    KvApplication()->SetUserId(FUser);
    FConnection->SetSessionUser(FUser);
  }
  void TearDown() override {
    // The application is freed while FConnection still exists, as objects it owns may be using
    // that connection.
    if (KvApplicationIfExists())
      FreeKvApplication();
    SetKvApplicationServiceFactory(nullptr);
    // The check for an empty tag matters: without a tag the pattern would shrink to '%%', which
    // matches any name, and the DELETE would empty the catalogues. With the tag 1a2b3c4d it reads
    // '%1a2b3c4d%'.
    if (FConn && !FTag.isEmpty())
      for (const char* table : {"tbl_cs_gas_c", "tbl_cs_liquid_c", "tbl_cs_liquefied_gas_c"})
        Sql(QStringLiteral("DELETE FROM %1.%2 WHERE name LIKE '%%3%'").arg(Schema, QLatin1String(table), FTag));
    FConnection.reset();
    DbTest::TearDown();
  }

  std::string Sql(const QString& text) { return Scalar(text.toStdString()); }
  QString SqlText(const QString& text) { return QString::fromStdString(Sql(text)); }

  template <class T>
  std::unique_ptr<T> Open() {
    // The table borrows the fixture's connection, so the returned pointer must be gone before
    // TearDown. An error in Open leaves this function as an exception and the table is lost with
    // it.
    auto table = TkvTable::Create<T>();
    table->SetConnection(FConnection.get());
    table->Open(false);
    return table;
  }
  // A gas of the user's own, written by the fixture.
  QString InsertGas(const QString& name, const QString& owner) {
    // The row goes straight into the table, past the write functions, which is how a test gets
    // rows that belong to nobody or to another user. An empty owner is stored as NULL and makes a
    // reference row. The returned id is the one to look the row up by.
    const QString id = NewId();
    Sql(QStringLiteral("INSERT INTO %1.tbl_cs_gas_c (id, name, density, molar_mass, id_user_owner) "
                       "VALUES ('%2', '%3', 0.7, 16, %4)")
            .arg(Schema, id, name, owner.isEmpty() ? QStringLiteral("NULL") : QLatin1Char('\'') + owner + QLatin1Char('\'')));
    return id;
  }
  // Posts the edit the way an editor confirms it.
  static void Confirm(TkvTable* table, TkvDBItem* item) {
    // The handler takes the place of the edit dialog and answers at once, so EditItem goes on to
    // write. The write reloads the catalogue and replaces its row objects, so a caller must look
    // its entry up again afterwards and not use the pointer it passed in.
    table->OnEditItem = [](TkvDBItem*, int& result, bool&) { result = 2; };
    ASSERT_TRUE(table->EditItem(item));
    table->OnEditItem = nullptr;
  }
  // An exact comparison, case included, unlike the catalogue's own check for taken names. Null
  // when no entry matches.
  static T_kv_Combustible* Named(T_kv_CombustibleCatalog* table, const QString& name) {
    for (int i = 0; i < table->GetCount(); ++i)
      if (table->GetEntry(i)->GetName() == name)
        return table->GetEntry(i);
    return nullptr;
  }

  std::unique_ptr<TkvConnection> FConnection;
  QString FUser, FTag;
};

// The load sends its prelude in the same text; the new gas goes out with the defaults
// of a new entry and no id, and comes back by the reload with the server's id; its
// update appends that id after every argument.
TEST_F(IndCombustiblesServerTest, InsertedGasComesBackWithItsServerIdAndItsUpdateSendsTheIdLast) {
  // Declared outside the block so that the table outlives the log, which is there for the load
  // alone.
  auto table = std::unique_ptr<T_kv_CombustibleCatalogGas>();
  {
    kvtest::StatementLog log;
    table = Open<T_kv_CombustibleCatalogGas>();
    // One statement in the log means that the two SET commands and the SELECT went out as a single
    // text.
    ASSERT_EQ(log.Sql.size(), 1) << log.Sql.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(log.Sql[0], QStringLiteral("SET var.oper_id_user = '%1'; SET var.oper_key_ff = 'FF_REFERENCE'; "
                                         "SELECT * FROM %2.vw_cs_gas_c ORDER BY name;")
                              .arg(FUser, Schema));
  }
  const QString name = QStringLiteral("Gas ") + FTag;
  const QString ip = KvCurrentClientIP();
  {
    kvtest::StatementLog log;
    // The catalogue hands out its own kind of entry as a general item, so the cast holds for a gas
    // catalogue.
    auto* gas = static_cast<T_kv_CombustibleGas*>(table->AddItem(false, nullptr));
    ASSERT_NE(gas, nullptr);
    gas->SetName(name);
    gas->SetCombustibleClass(2);
    Confirm(table.get(), gas);
    ASSERT_FALSE(log.Sql.isEmpty());
    // The arguments are positional. After the name come NULL for description and long name, then
    // molar mass 1, density 1, z value 0.1, expansion 1, fireball radiation 350, heat 1, adiabat
    // 3, ignition 1, jet radiation 200, class 2 and the empty fireball time. Only the first
    // statement is compared, since the reload follows it.
    EXPECT_EQ(log.Sql[0], QStringLiteral("SELECT %1.fnw_cs_gas_i('%2','%3','%4',NULL,NULL,1,1,0.1,1,350,1,3,1,200,2,NULL) AS id;")
                              .arg(Schema, FUser, ip, name));
  }
  // Read from the table itself, so the id compared below does not come from the client's own
  // reading.
  const QString stored = SqlText(QStringLiteral("SELECT id FROM %1.tbl_cs_gas_c WHERE name = '%2'").arg(Schema, name));
  ASSERT_FALSE(stored.isEmpty());
  // The entry is fetched by name because the pointer from before the insert belongs to a row the
  // reload has replaced.
  auto* gas = static_cast<T_kv_CombustibleGas*>(Named(table.get(), name));
  ASSERT_NE(gas, nullptr);
  EXPECT_EQ(gas->GetID(), stored);
  EXPECT_FALSE(gas->HasState(TkvDBItem::isNew));
  EXPECT_FALSE(gas->HasState(TkvDBItem::isReadOnly));
  EXPECT_EQ(gas->GetCombustibleClass(), 2);
  // This default was sent with the insert and has now come back from the server; the fireball time
  // went out as NULL and comes back null.
  EXPECT_EQ(gas->AdiabatValue, kvDouble(3.0));
  EXPECT_TRUE(gas->FireballGenerationTime.IsNull());

  {
    kvtest::StatementLog log;
    gas->HeatOfCombustion = 50e6;  // J/kg as stored
    gas->FireballGenerationTime = 4.5;
    Confirm(table.get(), gas);
    ASSERT_FALSE(log.Sql.isEmpty());
    // Compared with the insert, heat has become 5e+07, the last argument 4.5, and the id stands
    // after it. The other arguments are sent again unchanged, so an update carries the whole row.
    EXPECT_EQ(log.Sql[0],
              QStringLiteral("SELECT %1.fnw_cs_gas_u('%2','%3','%4',NULL,NULL,1,1,0.1,1,350,5e+07,3,1,200,2,4.5,'%5') AS id;")
                  .arg(Schema, FUser, ip, name, stored));
  }
  // In SQL a NULL on either side of || makes the whole text NULL, so this one comparison also
  // proves that both values were stored.
  EXPECT_EQ(SqlText(QStringLiteral("SELECT heat_of_combustion || '|' || fireball_generation_time FROM %1.tbl_cs_gas_c "
                                   "WHERE id = '%2'").arg(Schema, stored)),
            QStringLiteral("50000000|4.5"));
}

// Names are unique up to the case of the Latin letters a to z only: PROPANE refuses
// Propane, Метан does not refuse МЕТАН, and the server takes the second Cyrillic name.
TEST_F(IndCombustiblesServerTest, NamesFoldOnlyTheLatinLetters) {
  InsertGas(QStringLiteral("PROPANE ") + FTag, FUser);
  InsertGas(QStringLiteral("Метан ") + FTag, FUser);
  auto table = Open<T_kv_CombustibleCatalogGas>();
  T_kv_Combustible* propane = Named(table.get(), QStringLiteral("PROPANE ") + FTag);
  ASSERT_NE(propane, nullptr);

  // The tag in upper case tests the folding beyond the first word. The two last names differ from
  // the stored one in Cyrillic letters alone and are accepted.
  const struct {
    QString name;
    bool refused;
  } cases[] = {
      {QStringLiteral("Propane ") + FTag, true},
      {QStringLiteral("propane ") + FTag.toUpper(), true},
      {QStringLiteral("Метан ") + FTag, true},
      {QStringLiteral("метан ") + FTag, false},
      {QStringLiteral("МЕТАН ") + FTag, false},
  };
  // One new entry goes through all the cases, so a name accepted in one is what it carries into
  // the next.
  auto* fresh = static_cast<T_kv_Combustible*>(table->AddItem(false, nullptr));
  ASSERT_NE(fresh, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    // A refused name must leave the old one in place, so it is noted before the attempt.
    const QString before = fresh->GetName();
    if (c.refused) {
      try {
        fresh->SetName(c.name);
        ADD_FAILURE() << "taken";
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Справочник уже содержит горючую нагрузку с названием '%1'.").arg(c.name));
      }
      EXPECT_EQ(fresh->GetName(), before);
    } else {
      EXPECT_NO_THROW(fresh->SetName(c.name));
      EXPECT_EQ(fresh->GetName(), c.name);
    }
  }
  // its own name again is no change; in other Latin case it finds itself
  EXPECT_NO_THROW(propane->SetName(QStringLiteral("PROPANE ") + FTag));
  // The entry's own name in another case is refused as well, because the check finds the entry
  // itself under the folded name.
  EXPECT_THROW(propane->SetName(QStringLiteral("Propane ") + FTag), Exception);

  // The last case of the loop leaves this name on the entry, and the count below relies on it.
  // Reordering the cases would break it.
  ASSERT_EQ(fresh->GetName(), QStringLiteral("МЕТАН ") + FTag);
  Confirm(table.get(), fresh);
  // One of the two rows was written by the fixture and the other by Confirm, so 2 means that the
  // server accepted the second name.
  EXPECT_EQ(SqlText(QStringLiteral("SELECT count(*) FROM %1.tbl_cs_gas_c WHERE name IN ('Метан %2', 'МЕТАН %2')")
                        .arg(Schema, FTag)),
            QStringLiteral("2"));
  EXPECT_NE(Named(table.get(), QStringLiteral("МЕТАН ") + FTag), nullptr);
}

// A stored class outside 0 to 3 fails the load with the class message and leaves the
// table closed and empty; a null class reads 0.
TEST_F(IndCombustiblesServerTest, ALiquidOfClassFiveFailsTheLoad) {
  // No id is given, so the server supplies it. The class is an unquoted literal, which lets the
  // same text write NULL and 5.
  const QString liquid = QStringLiteral("INSERT INTO %1.tbl_cs_liquid_c (name, density, combustible_class, id_user_owner) "
                                        "VALUES ('%2', 730, %3, '%4')");
  Sql(liquid.arg(Schema, QStringLiteral("Без класса ") + FTag, QStringLiteral("NULL"), FUser));
  {
    auto table = Open<T_kv_CombustibleCatalogLiquid>();
    T_kv_Combustible* entry = Named(table.get(), QStringLiteral("Без класса ") + FTag);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetCombustibleClass(), 0);
    // The text counts from one while the value counts from zero, so 0 reads "Класс 1".
    EXPECT_EQ(CombustibleClassText(entry), QStringLiteral("Класс 1"));
  }
  Sql(liquid.arg(Schema, QStringLiteral("Класс пять ") + FTag, QStringLiteral("5"), FUser));
  // Made by hand and not through the Open helper, because the table has to survive the exception
  // to be looked at afterwards.
  auto table = TkvTable::Create<T_kv_CombustibleCatalogLiquid>();
  table->SetConnection(FConnection.get());
  try {
    table->Open(false);
    ADD_FAILURE() << "loaded";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Класс горючего вешества должен находиться в диапазоне от 0 до 3-х."));
  }
  EXPECT_FALSE(table->IsActive());
  // The row without a class from the first half is still stored and would load by itself, yet no
  // part of a failed load is kept.
  EXPECT_EQ(table->GetCount(), 0);
}

// Every write and every delete reads the catalogue anew: no row object of before stays.
TEST_F(IndCombustiblesServerTest, AReloadAfterAWriteReplacesEveryRowObject) {
  // The mark lives in the object in memory and is not written to the server. A row that still has
  // it after a write must therefore be an object from before.
  constexpr int stale = 12;  // a state bit free for descendants: marks the rows of before
  InsertGas(QStringLiteral("Первый ") + FTag, FUser);
  const QString second = InsertGas(QStringLiteral("Второй ") + FTag, FUser);
  auto table = Open<T_kv_CombustibleCatalogGas>();
  const auto markAll = [&] {
    for (int i = 0; i < table->GetCount(); ++i)
      table->GetItem(i)->SetState(stale, true);
  };
  const auto anyStale = [&] {
    for (int i = 0; i < table->GetCount(); ++i)
      if (table->GetItem(i)->HasState(stale))
        return true;
    return false;
  };
  // The changes run in this order on one table, each after a fresh marking, so the second is
  // judged against the objects the first reload made.
  const struct {
    const char* what;
    std::function<void()> change;
  } changes[] = {
      {"an update",
       [&] {
         // Looked up inside the function because an entry fetched earlier would not outlive a
         // reload.
         T_kv_Combustible* entry = Named(table.get(), QStringLiteral("Первый ") + FTag);
         ASSERT_NE(entry, nullptr);
         entry->Description = QStringLiteral("правка");
         Confirm(table.get(), entry);
       }},
      {"a delete", [&] { ASSERT_TRUE(table->DeleteItem(table->FindByID(second), false)); }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    markAll();
    // Without rows there would be nothing marked and anyStale would be false for no good reason.
    ASSERT_GE(table->GetCount(), 1);
    c.change();
    // The first row is still there after the delete, so the answer also covers a row that the
    // change itself did not touch.
    EXPECT_FALSE(anyStale());
  }
  EXPECT_EQ(table->FindByID(second), nullptr);
  T_kv_Combustible* edited = Named(table.get(), QStringLiteral("Первый ") + FTag);
  ASSERT_NE(edited, nullptr);
  EXPECT_EQ(edited->Description, QStringLiteral("правка"));
}

// Another user's rows and the reference rows come read-only; the server refuses their
// change whatever the client sends.
TEST_F(IndCombustiblesServerTest, RowsOfOthersAreReadOnlyAndTheServerRefusesThem) {
  // An empty owner gives a reference row, a new UUID a row of a user who is not signed in here,
  // and FUser a row of the test's own.
  const QString reference = InsertGas(QStringLiteral("Справочный ") + FTag, QString());
  const QString others = InsertGas(QStringLiteral("Чужой ") + FTag, NewId());
  const QString own = InsertGas(QStringLiteral("Свой ") + FTag, FUser);
  auto table = Open<T_kv_CombustibleCatalogGas>();
  const struct {
    QString id;
    bool readOnly;
  } cases[] = {{reference, true}, {others, true}, {own, false}};
  for (const auto& c : cases) {
    TkvDBItem* row = table->FindByID(c.id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->HasState(TkvDBItem::isReadOnly), c.readOnly) << c.id.toStdString();
    // The user's own row is done at this point; the attempt below is for the two read-only ones.
    if (!c.readOnly)
      continue;
    // Setting the field and calling Post directly goes round EditItem, so it is the server that
    // has to answer and not a check in the editor.
    static_cast<T_kv_Combustible*>(row)->Description = QStringLiteral("взлом");
    try {
      row->Post();
      ADD_FAILURE() << "the server took it";
    } catch (const Exception& e) {
      // The server's code is looked for within the message, as the text around it may vary.
      EXPECT_TRUE(e.Message().contains(QLatin1String("COMBUSTIBLE_CHANGE_DENIED"))) << e.Message().toStdString();
    }
  }
  // Asked of the table itself: an error followed by a stored change would still be caught.
  EXPECT_EQ(SqlText(QStringLiteral("SELECT count(*) FROM %1.tbl_cs_gas_c WHERE description = 'взлом'").arg(Schema)),
            QStringLiteral("0"));
}

// Without their function a write or a delete sends nothing.
TEST_F(IndCombustiblesServerTest, MissingFunctionsRaiseBeforeAnythingIsSent) {
  const QString own = InsertGas(QStringLiteral("Свой ") + FTag, FUser);
  auto table = Open<T_kv_CombustibleCatalogGas>();
  TkvDBItem* row = table->FindByID(own);
  ASSERT_NE(row, nullptr);
  const struct {
    // A pointer to member lets one loop empty a different function name of the same catalogue in
    // each case.
    QString T_kv_CombustibleCatalog::*slot;
    bool remove;
    const char* message;
  } cases[] = {
      {&T_kv_CombustibleCatalog::InsertSQL, false, "Не установлена функция вставки элемента"},
      {&T_kv_CombustibleCatalog::UpdateSQL, false, "Не установлена функция обновления элемента"},
      {&T_kv_CombustibleCatalog::DeleteSQL, true, "Не установлена функция удаления элемента"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // Kept so that the later cases run with a single slot empty and get the message meant for
    // them.
    const QString kept = table.get()->*c.slot;
    table.get()->*c.slot = QString();
    kvtest::StatementLog log;
    try {
      // The row is a stored one, yet an empty InsertSQL stops its Post too. Post therefore needs
      // both write functions, whichever of them it is going to call.
      if (c.remove)
        table->DeleteItem(row, false);
      else
        row->Post();
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QString::fromUtf8(c.message));
    }
    EXPECT_TRUE(log.Sql.isEmpty()) << log.Sql.join(QLatin1Char('\n')).toStdString();
    table.get()->*c.slot = kept;
    // The same object must still be in the table: a delete that fails may neither drop the row nor
    // reload, and the next case uses this pointer again.
    ASSERT_EQ(table->FindByID(own), row);
  }
  EXPECT_EQ(SqlText(QStringLiteral("SELECT count(*) FROM %1.tbl_cs_gas_c WHERE id = '%2'").arg(Schema, own)),
            QStringLiteral("1"));
}

// The client role reads the catalogues only through their views.
TEST_F(IndCombustiblesServerTest, TheClientRoleCannotReadTheTablesThemselves) {
  // A separate session of the client role. The fixture's own Sql calls do reach the tables
  // directly, so they could not show the refusal.
  kvtest::TClientSession session(FParams);
  ASSERT_TRUE(session.Ok());
  for (const char* table : {"tbl_cs_gas_c", "tbl_cs_liquid_c", "tbl_cs_liquefied_gas_c", "tbl_sys_model_situations"}) {
    const std::string answer = session.Exec("SELECT count(*) FROM " + Schema.toStdString() + "." + table);
    // Exec answers an error with "!" and the SQLSTATE; 42501 is PostgreSQL's code for insufficient
    // privilege. rfind from position 0 returns 0 exactly when the answer begins with that text.
    EXPECT_EQ(answer.rfind("!42501", 0), 0u) << table << ": " << answer;
  }
  // A plain number in place of an error text shows that the role may read the view. The test
  // inserts no rows of its own.
  EXPECT_EQ(session.Exec("SELECT count(*) FROM " + Schema.toStdString() + ".vw_cs_gas_c"), "0");
}

// The application's main connection, as the program makes it.
class TConnectionFactory : public TkvAppServiceFactory {
public:
  explicit TConnectionFactory(const kvtest::DbParams& params) : FParams(params) {}
  // The pointer is released to Adopt, which makes the application its owner, and the adopted
  // connection is then set as the service. The factory keeps only the parameters, so it can serve
  // one application after another.
  void CreateConnection(TkvApplication& app) override {
    app.SetConnectionService(
        app.Adopt(kvtest::MakeTestConnection(FParams, QStringLiteral("industrial catalogue tests")).release()));
  }

private:
  kvtest::DbParams FParams;
};

// The getters make each catalogue once on the main connection; an application freed
// frees them, and the next one gets catalogues of its own.
TEST_F(IndCombustiblesServerTest, GettersMakeOneCatalogueEachAndANewOneAfterTheApplicationFreedTheirs) {
  TConnectionFactory factory(FParams);
  // SetUp has already made an application without this factory. It is freed first so that the next
  // call of KvApplication makes one that gets its connection from here.
  FreeKvApplication();
  SetKvApplicationServiceFactory(&factory);
  const struct {
    const char* what;
    std::function<T_kv_CombustibleCatalog*()> get;
    QString view;
    QString caption;
  } getters[] = {
      {"gas", [] { return GetCombustibleCatalogGas(); }, T_kv_CombustibleCatalogGas::ViewName,
       QStringLiteral("Горючая нагрузка Газ")},
      {"liquid", [] { return GetCombustibleCatalogLiquid(); }, T_kv_CombustibleCatalogLiquid::ViewName,
       QStringLiteral("Горючая нагрузка Жидкость")},
      {"liquefied", [] { return GetCombustibleCatalogLiquefied(); }, T_kv_CombustibleCatalogLiquefied::ViewName,
       QStringLiteral("Горючая нагрузка Сжиженный газ")},
  };
  for (const auto& g : getters) {
    SCOPED_TRACE(g.what);
    // The application of the round before is gone and its user id with it, so the id is set anew
    // each time. The call also makes the new application.
    KvApplication()->SetUserId(FUser);
    T_kv_CombustibleCatalog* first = g.get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(g.get(), first);
    EXPECT_EQ(first->Connection(), KvApplication()->Connection());
    EXPECT_EQ(first->TableName(), g.view);
    EXPECT_EQ(first->Caption(), g.caption);
    // Getting a catalogue does not load it.
    EXPECT_FALSE(first->IsActive());
    // The weak pointer turns null when the catalogue is destroyed, which proves that the
    // application owned it.
    QPointer<T_kv_CombustibleCatalog> watch(first);
    FreeKvApplication();
    EXPECT_TRUE(watch.isNull());
    // used at once: a getter still holding the freed one fails here under ASan
    T_kv_CombustibleCatalog* next = g.get();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->Connection(), KvApplication()->Connection());
    // Opening it shows that the new catalogue has a working connection and not just a pointer
    // equal to the application's.
    next->Open(false);
    EXPECT_TRUE(next->IsActive());
  }
}

}  // namespace indcombustibles_server_test

namespace indcombustibles_lists_test {

// The argument names of a field set in order.
QStringList NamesOf(const TkvDBFields& fields) {
  QStringList names;
  for (int i = 0; i < fields.Count(); ++i)
    names << fields[i]->Name();
  return names;
}

// The value as it would stand in the statement: a text comes with its quotes and a null as NULL.
QString ValueOf(const TkvDBFields& fields, const QString& name) { return fields.FieldByName(name)->GetSQLValue(); }

// Each kind writes its declared list in the function's order whatever order its values
// were set in, the gas its fireball time after the list, a stored entry its id last;
// null numbers go out NULL, a null flag FALSE, stored units as they are.
TEST(IndCombustibleLists, EachKindWritesItsListInTheFunctionsOrder) {
  // The server call passes values by position and without names. Two columns swapped here would
  // put a value into the wrong parameter, and with two numbers nothing need fail, so the whole
  // order is compared.
  const QStringList gas = {
      "oper_id_user", "oper_ip", "name", "description", "long_name", "molar_mass", "density", "coeff_z_value",
      "expansion_degree", "fireball_radiation_density", "heat_of_combustion", "adiabat_value",
      "ignition_concentration", "jet_radiation_density", "combustible_class", "fireball_generation_time"};
  // The order is not that of the gas: long_name comes before description, and the fireball time
  // stands seventh instead of last.
  const QStringList liquid = {
      "oper_id_user", "oper_ip", "name", "long_name", "description", "molar_mass", "fireball_generation_time",
      "fireball_radiation_density", "heat_of_combustion", "jet_radiation_density", "flash_temperature",
      "id_liquid_type", "saturated_vapour_pressure", "combustible_class", "antoine_constant_ca", "antoine_constant_b",
      "antoine_constant_a", "density", "specific_burnout_speed", "evaporation_rate", "normal_boiling_point",
      "specific_heat", "expansion_degree", "coeff_z_value", "ignition_concentration", "is_oil_product",
      "vaporization_heat"};
  // Beyond the liquid's columns this list has critical_pressure, critical_temperature and
  // vapour_density, and vaporization_heat has moved from the end to a place after the densities.
  const QStringList liquefied = {
      "oper_id_user", "oper_ip", "name", "long_name", "description", "molar_mass", "fireball_generation_time",
      "fireball_radiation_density", "heat_of_combustion", "jet_radiation_density", "flash_temperature",
      "id_liquid_type", "saturated_vapour_pressure", "combustible_class", "antoine_constant_ca", "antoine_constant_b",
      "antoine_constant_a", "critical_pressure", "critical_temperature", "density", "vapour_density",
      "vaporization_heat", "specific_burnout_speed", "evaporation_rate", "normal_boiling_point", "specific_heat",
      "expansion_degree", "coeff_z_value", "ignition_concentration", "is_oil_product"};

  // These entries are made directly and not by a catalogue, so AfterConstruction is called by
  // hand.
  T_kv_CombustibleGas methane;
  methane.AfterConstruction();
  methane.HeatOfCombustion = 50e6;
  methane.SetName(QStringLiteral("Метан"));
  T_kv_CombustibleLiquid petrol;
  petrol.AfterConstruction();
  // The fields are set out of list order on purpose: is_oil_product comes next to last in the
  // liquid's list and is set first here.
  petrol.IsOilProduct = true;
  petrol.VaporizationHeat = 300000.0;
  petrol.IdLiquidType = 3;
  petrol.SetCombustibleClass(3);
  petrol.FlashTemperature = 236.15;
  T_kv_CombustibleLiquefied lpg;
  lpg.AfterConstruction();
  lpg.CriticalPressure = 4.25e6;
  // LiquidDensity is written to the column density; the vapour has a column of its own.
  lpg.LiquidDensity = 530.0;
  lpg.CriticalTemperature = 369.8;

  // Numbers take the shorter of the two notations: 300000 becomes 3e+05, while 4250000 stays as it
  // is because 4.25e+06 would be longer. Columns not set above show the defaults of a new entry,
  // such as the liquid's density of 60.1.
  const struct {
    const char* what;
    TkvDBItem* entry;
    QStringList names;
    std::vector<std::pair<QString, QString>> values;  // column, literal
  } cases[] = {
      {"gas", &methane, gas,
       {{"heat_of_combustion", "5e+07"}, {"fireball_generation_time", "NULL"}, {"expansion_degree", "1"},
        {"adiabat_value", "3"}, {"coeff_z_value", "0.1"}, {"jet_radiation_density", "200"},
        {"fireball_radiation_density", "350"}, {"combustible_class", "0"}, {"description", "NULL"}}},
      {"liquid", &petrol, liquid,
       {{"is_oil_product", "TRUE"}, {"vaporization_heat", "3e+05"}, {"id_liquid_type", "3"},
        {"combustible_class", "3"}, {"flash_temperature", "236.15"}, {"density", "60.1"},
        {"saturated_vapour_pressure", "NULL"}, {"ignition_concentration", "NULL"}}},
      {"liquefied gas", &lpg, liquefied,
       {{"is_oil_product", "FALSE"}, {"critical_pressure", "4250000"}, {"density", "530"},
        {"critical_temperature", "369.8"}, {"id_liquid_type", "NULL"}, {"combustible_class", "0"},
        {"molar_mass", "NULL"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The same entry is written twice, first as new and then as stored, so the two lists can
    // differ in nothing but the id.
    for (const bool stored : {false, true}) {
      SCOPED_TRACE(stored ? "stored" : "new");
      c.entry->SetState(TkvDBItem::isNew, !stored);
      c.entry->SetID(stored ? QStringLiteral("5b4f2e8c-1d3a-4c6b-9e7f-0a1b2c3d4e5f") : QString());
      TkvDBFields fields;
      // A field left over from an earlier use must be gone after WriteFields; otherwise it would
      // turn up in NamesOf.
      fields.SetText(QStringLiteral("stale"), QStringLiteral("x"));  // a set is declared anew
      c.entry->WriteFields(&fields);
      QStringList expected = c.names;
      // An insert leaves the id out altogether instead of sending an empty one.
      if (stored)
        expected << QStringLiteral("id");
      EXPECT_EQ(NamesOf(fields), expected);
      for (const auto& [column, literal] : c.values) {
        EXPECT_EQ(ValueOf(fields, column), literal) << column.toStdString();
      }
      if (stored) {
        EXPECT_EQ(ValueOf(fields, QStringLiteral("id")), QStringLiteral("'5b4f2e8c-1d3a-4c6b-9e7f-0a1b2c3d4e5f'"));
      }
      // Builds the full argument text, which shows that no declared column was left in a state
      // that cannot be written.
      EXPECT_NO_THROW(fields.GetValuesText());
    }
  }
}

// The fixed texts of the unit and the class range.
TEST(IndCombustibleLists, ClassesLiquidTypesAndCopies) {
  T_kv_CombustibleGas gas;
  gas.AfterConstruction();
  // The order matters. After 3 is accepted, 4 and -1 are refused and the text stays "Класс 4", so
  // a refused value leaves the old one. The entry ends with class 3, which the copy below is
  // checked for.
  const struct {
    int value;
    bool taken;
    const char* text;
  } classes[] = {{2, true, "Класс 3"}, {0, true, "Класс 1"}, {3, true, "Класс 4"}, {4, false, "Класс 4"},
                 {-1, false, "Класс 4"}};
  for (const auto& c : classes) {
    SCOPED_TRACE(c.value);
    if (c.taken)
      EXPECT_NO_THROW(gas.SetCombustibleClass(c.value));
    else
      EXPECT_THROW(gas.SetCombustibleClass(c.value), Exception);
    EXPECT_EQ(CombustibleClassText(&gas), QString::fromUtf8(c.text));
  }
  EXPECT_EQ(LiquidTypeFromKey(QStringLiteral("gasoline")), kvInt(3));
  // Keys are found whatever the case of their letters, while a key that is empty or unknown gives
  // null and not an error.
  EXPECT_EQ(LiquidTypeFromKey(QStringLiteral("DIESEL")), kvInt(4));
  EXPECT_TRUE(LiquidTypeFromKey(QString()).IsNull());
  // The Russian name of a type is not a key.
  EXPECT_TRUE(LiquidTypeFromKey(QStringLiteral("Бензин")).IsNull());
  EXPECT_EQ(LiquidTypeKey(kvInt(2)), QStringLiteral("HydrocarbonGas"));
  // In the other direction an unknown number and a null both give an empty key.
  EXPECT_TRUE(LiquidTypeKey(kvInt(5)).isEmpty());
  EXPECT_TRUE(LiquidTypeKey(kvInt()).isEmpty());

  // outside a catalogue any name is taken
  gas.SetName(QStringLiteral("PROPANE"));
  // The catalogue is what compares names, and this entry has none, so there is nothing to clash
  // with.
  EXPECT_NO_THROW(gas.SetName(QStringLiteral("Propane")));

  // a copy takes every value but the id and the name; another kind is refused
  T_kv_CombustibleGas copy;
  copy.AfterConstruction();
  // The copy gets an id and a name of its own first, so that an assignment that overwrote them
  // would be noticed.
  copy.SetID(QStringLiteral("own"));
  copy.SetName(QStringLiteral("Копия"));
  gas.AdiabatValue = 1.31;
  gas.Description = QStringLiteral("Описание");
  gas.FireballGenerationTime = 7.0;
  copy.AssignItem(&gas);
  EXPECT_EQ(copy.GetID(), QStringLiteral("own"));
  EXPECT_EQ(copy.GetName(), QStringLiteral("Копия"));
  // The 3 is the class that the loop above left on the source.
  EXPECT_EQ(copy.GetCombustibleClass(), 3);
  EXPECT_EQ(copy.AdiabatValue, kvDouble(1.31));
  EXPECT_EQ(copy.Description, QStringLiteral("Описание"));
  EXPECT_EQ(copy.FireballGenerationTime, kvDouble(7.0));
  T_kv_CombustibleLiquid liquid;
  liquid.AfterConstruction();
  // A liquid and a gas share a base, but the kind is checked at run time, so the mismatch ends in
  // an exception.
  EXPECT_THROW(liquid.AssignItem(&gas), Exception);
}

// The ranges the editors enforce: bounds with their inclusive flags and the required
// mark of each value that has one; values without a range carry none.
TEST(IndCombustibleLists, ValuesCarryTheirRangesAndRequiredMarks) {
  // AfterConstruction is not called here, so ranges, required marks and the starting values below
  // have to be in place after the constructor alone.
  T_kv_CombustibleGas gas;
  T_kv_CombustibleLiquid liquid;
  T_kv_CombustibleLiquefied lpg;
  // NaN marks a bound that does not exist. Zero could not do so, since it is a real lower bound of
  // the molar mass and the ignition concentration.
  constexpr double none = std::numeric_limits<double>::quiet_NaN();
  // The pointers lead into the three entries above, which must outlive the table. A range of
  // 1e-300 to 1e300 with both ends included amounts to "greater than zero", while a molar mass has
  // a lower bound alone.
  const struct {
    const char* what;
    const kvDouble* value;
    bool required;
    double lower;
    bool lowerInclusive;
    double upper;
    bool upperInclusive;
  } cases[] = {
      {"gas density", &gas.Density, true, 1e-10, false, 10, false},
      {"gas molar mass", &gas.MolarMass, true, 0, false, none, false},
      {"gas ignition", &gas.IgnitionConcentration, true, 0, true, 100, true},
      {"liquid density", &liquid.Density, true, 60, false, 13500, false},
      {"liquid flash", &liquid.FlashTemperature, true, 2.7, false, 5100, false},
      {"liquid boiling", &liquid.NormalBoilingPoint, true, 2.7, false, 5100, false},
      {"liquid molar mass", &liquid.MolarMass, true, 0, false, none, false},
      {"lpg liquid density", &lpg.LiquidDensity, true, 60, false, 13500, false},
      {"lpg critical temperature", &lpg.CriticalTemperature, true, 2.7, false, 5100, false},
      {"lpg vapour density", &lpg.VapourDensity, false, 1e-10, true, 10, true},
      {"lpg vaporization heat", &lpg.VaporizationHeat, false, 1e-300, true, 1e300, true},
      {"lpg fireball radiation", &lpg.FireballRadiationDensity, false, 1e-300, true, 1e300, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The required mark is independent of the range: the last four rows have limits but may stay
    // empty.
    EXPECT_EQ(c.value->RangeCheck(), c.required);
    const TDoubleLimits* limits = c.value->Limits();
    ASSERT_NE(limits, nullptr);
    EXPECT_EQ(limits->HasLower(), !std::isnan(c.lower));
    EXPECT_EQ(limits->HasUpper(), !std::isnan(c.upper));
    // A bound is read only where it exists; its absence has been compared just above.
    if (limits->HasLower()) {
      EXPECT_EQ(limits->Lower(), c.lower);
      EXPECT_EQ(limits->LowerInclusive, c.lowerInclusive);
    }
    if (limits->HasUpper()) {
      EXPECT_EQ(limits->Upper(), c.upper);
      EXPECT_EQ(limits->UpperInclusive, c.upperInclusive);
    }
  }
  // No range at all is a null pointer, not a pair of open bounds, so a caller must test the
  // pointer first.
  EXPECT_EQ(gas.HeatOfCombustion.Limits(), nullptr);
  EXPECT_EQ(liquid.SpecificHeat.Limits(), nullptr);
  EXPECT_TRUE(liquid.FireballGenerationTime.IsNull());
  // The starting value 2.8 lies just above the excluded bound 2.7, so a new liquid passes its own
  // range.
  EXPECT_EQ(liquid.FlashTemperature, kvDouble(2.8));
  EXPECT_EQ(lpg.GetCombustibleClass(), 0);
  // Required and yet null at the start: the liquefied gas has no default density, so the user has
  // to enter one, unlike the liquid with its 60.1.
  EXPECT_TRUE(lpg.LiquidDensity.IsNull());
}

}  // namespace indcombustibles_lists_test
