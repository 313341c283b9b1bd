// The industrial-risk model's surfaces, literature and measures catalogues against the
// stand-in server, as the client role: loads with their session prelude, writes that come
// back with the server's id, rows of others refused, the surfaces' select made before the
// login, and the texts a calculation's literature and measures save.

#include "models/industrial/kv_indliterature.h"
#include "models/industrial/kv_indmeasures.h"
#include "models/industrial/kv_indstatements.h"
#include "models/industrial/kv_indunderlayers.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/kv_application.h"
#include "core/kv_exception.h"
#include "core/kv_guid.h"
#include "db/kv_connection.h"
#include "db/kv_query.h"
#include "support/kv_client_session.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "support/kv_statement_log.h"

namespace indcatalogues_server_test {

QString NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

const QString Ia = QStringLiteral("sh_computing_industrial_accident.");

class IndCataloguesServerTest : public kvtest::DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("industrial catalogue tests"));
    FUser = NewId();
    FOther = NewId();
    FTag = FUser.left(8);
    KvApplication()->SetUserId(FUser);
    FConnection->SetSessionUser(FUser);
  }
  void TearDown() override {
    for (const std::string& definition : FRestore) Scalar(definition);
    if (FConn && !FTag.isEmpty()) {
      Sql("DELETE FROM " + Ia + "tbl_underlayer_c WHERE name LIKE '%" + FTag + "%'");
      Sql("DELETE FROM " + Ia + "tbl_literature_c WHERE reference LIKE '%" + FTag + "%'");
      Sql("DELETE FROM " + Ia + "tbl_activity_c WHERE label LIKE '%" + FTag + "%'");
    }
    if (KvApplicationIfExists()) FreeKvApplication();
    FConnection.reset();
    DbTest::TearDown();
  }

  QString Sql(const QString& text) { return QString::fromStdString(Scalar(text.toStdString())); }
  QString Tagged(const QString& text) const { return text + QLatin1Char(' ') + FTag; }

  template <class T>
  std::unique_ptr<T> NewTable() {
    auto table = TkvTable::Create<T>();
    table->SetConnection(FConnection.get());
    return table;
  }

  // One row of each catalogue for the user, one for another user, one for nobody.
  void InsertRows() {
    FOwn = NewId();
    FOthers = NewId();
    FNobodys = NewId();
    const QString owners[] = {FUser, FOther, QString()};
    const QString ids[] = {FOwn, FOthers, FNobodys};
    const char* names[] = {"Б", "В", "А"};
    for (int i : {2, 0, 1}) {  // the own measure hangs under nobody's
      const QString owner = owners[i].isEmpty() ? QStringLiteral("NULL") : "'" + owners[i] + "'";
      const QString name = Tagged(QString::fromUtf8(names[i]));
      Sql(QStringLiteral("INSERT INTO %1tbl_underlayer_c (id, name, heat_conductivity_coeff, specific_heat, density, "
                         "id_user_owner) VALUES ('%2', '%3', %4, 840, 2200, %5)")
              .arg(Ia, ids[i], name)
              .arg(1.25 + i)
              .arg(owner));
      Sql(QStringLiteral("INSERT INTO %1tbl_literature_c (id, reference, required, id_user_owner) "
                         "VALUES ('%2', '%3', %4, %5)")
              .arg(Ia, ids[i], name, i == 0 ? QStringLiteral("true") : QStringLiteral("false"), owner));
      Sql(QStringLiteral("INSERT INTO %1tbl_activity_c (id, id_parent, label, required, id_user_owner) "
                         "VALUES ('%2', %3, '%4', %5, %6)")
              .arg(Ia, ids[i], i == 0 ? "'" + FNobodys + "'" : QStringLiteral("NULL"), name,
                   i == 0 ? QStringLiteral("true") : QStringLiteral("false"), owner));
    }
  }

  // The first value of a statement of the client role acting for the user, or the error.
  std::string AsClient(const QString& sql) {
    kvtest::TClientSession session(FParams);
    EXPECT_TRUE(session.Ok());
    session.ActAs(FUser.toStdString(), true);
    return session.Exec(sql.toStdString());
  }

  std::unique_ptr<TkvConnection> FConnection;
  QString FUser, FOther, FTag, FOwn, FOthers, FNobodys;
  std::vector<std::string> FRestore;  // definitions of server functions a test replaced
};

// The rows of this test among a loaded catalogue, in the catalogue's order.
QStringList TaggedIds(TkvTable* table, const QString& tag) {
  QStringList ids;
  for (int i = 0; i < table->GetCount(); ++i)
    if (table->GetItem(i)->GetName().contains(tag)) ids << table->GetItem(i)->GetID();
  return ids;
}

TEST_F(IndCataloguesServerTest, CataloguesLoadWithTheirPreludeInOrderAndOthersRowsReadOnly) {
  InsertRows();
  const struct {
    const char* what;
    std::function<std::unique_ptr<TkvTable>()> make;
    QString select;
    QString stored;
  } catalogues[] = {
      {"surfaces", [this] { return std::unique_ptr<TkvTable>(NewTable<T_kv_UnderlayersTable>()); }, iasql::UnderlayerS,
       QStringLiteral("tbl_underlayer_c")},
      {"literature", [this] { return std::unique_ptr<TkvTable>(NewTable<T_kv_LiteratureTable>()); }, iasql::LiteratureS,
       QStringLiteral("tbl_literature_c")},
      {"measures", [this] { return std::unique_ptr<TkvTable>(NewTable<T_kv_ActivitysTable>()); }, iasql::ActivityS,
       QStringLiteral("tbl_activity_c")},
  };
  for (const auto& c : catalogues) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<TkvTable> table = c.make();
    kvtest::StatementLog log;
    table->Open(false);
    ASSERT_TRUE(table->IsActive());
    EXPECT_EQ(log.Sql, QStringList({iasql::FillID(c.select, FUser)}));
    // by name: А (nobody's), Б (own), В (another user's)
    EXPECT_EQ(TaggedIds(table.get(), FTag), QStringList({FNobodys, FOwn, FOthers}));
    EXPECT_FALSE(table->FindByID(FOwn)->HasState(TkvDBItem::isReadOnly));
    EXPECT_TRUE(table->FindByID(FOthers)->HasState(TkvDBItem::isReadOnly));
    EXPECT_TRUE(table->FindByID(FNobodys)->HasState(TkvDBItem::isReadOnly));
    // the view's name is the table's: its stamp moves with every write
    const QString before = table->GetModifiedDate(nullptr, true);
    EXPECT_FALSE(before.isEmpty());
    Sql(QStringLiteral("UPDATE %1%2 SET oper_date = localtimestamp WHERE id = '%3'").arg(Ia, c.stored, FOwn));
    EXPECT_NE(table->GetModifiedDate(nullptr, true), before);
  }

  auto surfaces = NewTable<T_kv_UnderlayersTable>();
  surfaces->Open(false);
  auto* surface = static_cast<T_kv_Underlayer*>(surfaces->FindByID(FOthers));
  EXPECT_EQ(surface->Name, Tagged(QStringLiteral("В")));
  EXPECT_EQ(surface->HeatConductivityCoeff, kvDouble(2.25));
  EXPECT_EQ(surface->SpecificHeat, kvDouble(840.0));
  EXPECT_EQ(surface->Density, kvDouble(2200.0));
  auto literature = NewTable<T_kv_LiteratureTable>();
  literature->Open(false);
  EXPECT_TRUE(static_cast<T_kv_Literature*>(literature->FindByID(FOwn))->Required.Value());
  EXPECT_FALSE(static_cast<T_kv_Literature*>(literature->FindByID(FOthers))->Required.Value());
  auto measures = NewTable<T_kv_ActivitysTable>();
  measures->Open(false);
  auto* own = static_cast<T_kv_Activity*>(measures->FindByID(FOwn));
  EXPECT_EQ(own->IDParent, FNobodys);
  EXPECT_EQ(own->GetReference(), measures->FindByID(FNobodys));
  EXPECT_EQ(measures->FindByID(FNobodys)->GetReference(), nullptr);
  EXPECT_TRUE(own->Required.Value());

  // without the feature key the views show nothing
  EXPECT_EQ(AsClient("SELECT count(*) FROM " + Ia + "vw_underlayer_c WHERE name LIKE '%" + FTag + "%'"), "0");
}

// The surfaces table is made once for the application, maybe before anybody logged in:
// each load must name the user of that load.
TEST_F(IndCataloguesServerTest, SurfacesMadeBeforeTheLoginReadAsTheLoggedInUser) {
  InsertRows();
  KvApplication()->SetUserId(QString());
  auto table = NewTable<T_kv_UnderlayersTable>();
  KvApplication()->SetUserId(FUser);
  kvtest::StatementLog log;
  table->Open(false);
  ASSERT_EQ(log.Sql.size(), 1);
  EXPECT_TRUE(log.Sql[0].startsWith("SET var.oper_id_user='" + FUser + "';")) << log.Sql[0].toStdString();
  ASSERT_NE(table->FindByID(FOwn), nullptr);
  EXPECT_FALSE(table->FindByID(FOwn)->HasState(TkvDBItem::isReadOnly));

  // another login, the same table
  const QString next = NewId();
  FConnection->SetSessionUser(next);
  KvApplication()->SetUserId(next);
  table->Refresh();
  EXPECT_TRUE(log.Sql.last().startsWith("SET var.oper_id_user='" + next + "';")) << log.Sql.last().toStdString();
  EXPECT_TRUE(table->FindByID(FOwn)->HasState(TkvDBItem::isReadOnly));
}

// Each catalogue: an entry added comes back with the server's id and reloads the table,
// its change sends the id where the function takes it, its delete removes it; another
// user's entry is refused by the server and stays as it was.
TEST_F(IndCataloguesServerTest, EntriesAreAddedEditedAndDeletedAndOthersRowsRefused) {
  InsertRows();
  const struct {
    const char* what;
    std::function<std::unique_ptr<TkvTable>()> make;
    std::function<void(TkvDBItem*, const QString&)> set;
    QString storedTable;
    QString nameColumn;
    int idPosition;  // 1-based place of the id among the update's values
    QString insertStart, updateStart, deleteSQL;
  } catalogues[] = {
      {"surfaces", [this] { return std::unique_ptr<TkvTable>(NewTable<T_kv_UnderlayersTable>()); },
       [](TkvDBItem* item, const QString& name) {
         auto* s = static_cast<T_kv_Underlayer*>(item);
         s->Name = name;
         s->HeatConductivityCoeff = 0.5;
         s->SpecificHeat = 800.0;
         s->Density = 1600.0;
       },
       QStringLiteral("tbl_underlayer_c"), QStringLiteral("name"), 7, "SELECT * FROM " + Ia + "fnw_underlayer_i(",
       "SELECT * FROM " + Ia + "fnw_underlayer_u(", iasql::UnderlayerD},
      {"literature", [this] { return std::unique_ptr<TkvTable>(NewTable<T_kv_LiteratureTable>()); },
       [](TkvDBItem* item, const QString& name) {
         auto* l = static_cast<T_kv_Literature*>(item);
         l->Reference = name;
         l->Required = true;
       },
       QStringLiteral("tbl_literature_c"), QStringLiteral("reference"), 3, "SELECT " + Ia + "fn_literature_i(",
       "SELECT " + Ia + "fn_literature_u(", iasql::LiteratureD},
      {"measures", [this] { return std::unique_ptr<TkvTable>(NewTable<T_kv_ActivitysTable>()); },
       [this](TkvDBItem* item, const QString& name) {
         auto* a = static_cast<T_kv_Activity*>(item);
         a->Label = name;
         a->IDParent = FNobodys;
       },
       QStringLiteral("tbl_activity_c"), QStringLiteral("label"), 3, "SELECT " + Ia + "fn_activity_i(",
       "SELECT " + Ia + "fn_rl_activity_u(", iasql::ActivityD},
  };
  for (const auto& c : catalogues) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<TkvTable> table = c.make();
    table->Open(false);
    const QString name = Tagged(QStringLiteral("Новая"));
    kvtest::StatementLog log;

    // add: no id sent, the server's id taken
    TkvDBItem* added = table->AddItem();
    c.set(added, name);
    added->Post();
    const QString id = added->GetID();
    ASSERT_EQ(log.Sql.size(), 1);
    EXPECT_TRUE(log.Sql[0].startsWith(c.insertStart)) << log.Sql[0].toStdString();
    EXPECT_FALSE(log.Sql[0].contains(id));
    EXPECT_EQ(Sql(QStringLiteral("SELECT id_user_owner || '|' || %1 FROM %2%3 WHERE id = '%4'")
                      .arg(c.nameColumn, Ia, c.storedTable, id)),
              FUser + "|" + name);

    // change through the table's editor: the id in its place, then a reload
    table->Refresh();
    TkvDBItem* stored = table->FindByID(id);
    ASSERT_NE(stored, nullptr);
    EXPECT_FALSE(stored->HasState(TkvDBItem::isReadOnly));
    log.Sql.clear();
    table->OnEditItem = [&](TkvDBItem* item, int& result, bool&) {
      c.set(item, Tagged(QStringLiteral("Правка")));
      result = 2;
    };
    ASSERT_TRUE(table->EditItem(stored));
    ASSERT_GE(log.Sql.size(), 2);
    EXPECT_TRUE(log.Sql[0].startsWith(c.updateStart)) << log.Sql[0].toStdString();
    const QStringList values = log.Sql[0].mid(c.updateStart.size()).section(QLatin1Char(')'), 0, 0).split(',');
    ASSERT_GE(values.size(), c.idPosition);
    EXPECT_EQ(values[c.idPosition - 1], "'" + id + "'");
    EXPECT_TRUE(log.Sql[1].startsWith(QStringLiteral("SET var.oper_id_user="))) << "reloaded";
    ASSERT_NE(table->FindByID(id), nullptr);
    EXPECT_EQ(table->FindByID(id)->GetName(), Tagged(QStringLiteral("Правка")));

    // another user's entry and nobody's: the server refuses, nothing changes
    for (const QString& foreign : {FOthers, FNobodys}) {
      TkvDBItem* row = table->FindByID(foreign);
      ASSERT_NE(row, nullptr);
      EXPECT_TRUE(row->HasState(TkvDBItem::isReadOnly));
      const QString was = row->GetName();
      c.set(row, Tagged(QStringLiteral("Чужая")));
      try {
        row->Post();
        ADD_FAILURE() << "the server took a change of " << foreign.toStdString();
      } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("CATALOGUE_CHANGE_DENIED"))) << e.Message().toStdString();
      }
      const std::string answer =
          AsClient(iasql::FillDelete(c.deleteSQL, FUser, QStringLiteral("127.0.0.1"), foreign));
      EXPECT_NE(answer.find("CATALOGUE_CHANGE_DENIED"), std::string::npos) << answer;
      const QString now =
          Sql(QStringLiteral("SELECT %1 FROM %2%3 WHERE id = '%4'").arg(c.nameColumn, Ia, c.storedTable, foreign));
      EXPECT_EQ(now, was);
    }

    // delete: the id sent, the row gone, the table reloaded
    table->Refresh();
    log.Sql.clear();
    ASSERT_TRUE(table->DeleteItem(table->FindByID(id), false));
    ASSERT_GE(log.Sql.size(), 1);
    EXPECT_EQ(log.Sql[0], iasql::FillDelete(c.deleteSQL, FUser, KvCurrentClientIP(), id));
    EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM %1%2 WHERE id = '%3'").arg(Ia, c.storedTable, id)), "0");
    EXPECT_EQ(table->FindByID(id), nullptr);
  }
}

// A new measure goes to its editor at once: stored (and the catalogue reloaded) only when
// the edit is confirmed.
TEST_F(IndCataloguesServerTest, MeasureAddedIsEditedAtOnceAndStoredOnlyWhenConfirmed) {
  auto table = NewTable<T_kv_ActivitysTable>();
  table->Open(false);
  const int count = table->GetCount();
  const QString label = Tagged(QStringLiteral("Мероприятие"));
  int edits = 0;
  int result = 0;
  table->OnEditItem = [&](TkvDBItem* item, int& outcome, bool&) {
    ++edits;
    static_cast<T_kv_Activity*>(item)->Label = label;
    outcome = result;
  };
  kvtest::StatementLog log;
  EXPECT_EQ(table->AddItem(true), nullptr);
  EXPECT_EQ(edits, 1);
  EXPECT_TRUE(log.Sql.isEmpty()) << log.Sql.join('\n').toStdString();
  EXPECT_EQ(table->GetCount(), count);

  result = 2;
  table->AddItem(true);
  EXPECT_EQ(edits, 2);
  ASSERT_EQ(log.Sql.size(), 2);
  EXPECT_TRUE(log.Sql[0].startsWith("SELECT " + Ia + "fn_activity_i(")) << log.Sql[0].toStdString();
  EXPECT_EQ(log.Sql[1], iasql::FillID(iasql::ActivityS, FUser));
  EXPECT_EQ(table->GetCount(), count + 1);
  const QString stored = Sql("SELECT id FROM " + Ia + "tbl_activity_c WHERE label = '" + label + "'");
  ASSERT_TRUE(IsGUIDText(stored));
  ASSERT_NE(table->FindByID(stored), nullptr);
  EXPECT_EQ(table->FindByID(stored)->GetName(), label);
}

// A server function that hands back no id fails the save with the catalogue's message,
// and the entry stays a new one.
TEST_F(IndCataloguesServerTest, AnInsertThatReturnsNoIdFailsTheSave) {
  const QString text = Tagged(QStringLiteral("Пустая"));
  const struct {
    const char* what;
    std::string signature;
    std::string parameter;  // the text the fixture knows this test's entry by
    std::function<std::unique_ptr<TkvTable>()> make;
    std::function<void(TkvDBItem*)> set;
    QString message;
  } catalogues[] = {
      {"surfaces",
       "fnw_underlayer_i(uuid,inet,text,double precision,double precision,double precision)", "p_name",
       [this] { return std::unique_ptr<TkvTable>(NewTable<T_kv_UnderlayersTable>()); },
       [&](TkvDBItem* item) {
         auto* s = static_cast<T_kv_Underlayer*>(item);
         s->Name = text;
         s->HeatConductivityCoeff = 1.0;
         s->SpecificHeat = 1.0;
         s->Density = 1.0;
       },
       iasUnderlayerSaveFailed},
      {"literature", "fn_literature_i(uuid,inet,text,boolean)", "p_reference",
       [this] { return std::unique_ptr<TkvTable>(NewTable<T_kv_LiteratureTable>()); },
       [&](TkvDBItem* item) { static_cast<T_kv_Literature*>(item)->Reference = text; }, iasLiteratureSaveFailed},
      {"measures", "fn_activity_i(uuid,inet,uuid,text,boolean)", "p_label",
       [this] { return std::unique_ptr<TkvTable>(NewTable<T_kv_ActivitysTable>()); },
       [&](TkvDBItem* item) { static_cast<T_kv_Activity*>(item)->Label = text; }, iasActivitySaveFailed},
  };
  for (const auto& c : catalogues) {
    SCOPED_TRACE(c.what);
    const std::string original =
        Scalar("SELECT pg_get_functiondef('sh_computing_industrial_accident." + c.signature + "'::regprocedure)");
    ASSERT_NE(original.find("\nBEGIN\n"), std::string::npos);
    FRestore.push_back(original);
    // only this test's entry gets no id: other tests may insert meanwhile
    std::string fixture = original;
    fixture.replace(fixture.find("\nBEGIN\n"), 7,
                    "\nBEGIN\n  IF " + c.parameter + " = '" + text.toStdString() + "' THEN RETURN NULL; END IF;\n");
    Scalar(fixture);

    std::unique_ptr<TkvTable> table = c.make();
    table->Open(false);
    TkvDBItem* entry = table->AddItem();
    c.set(entry);
    try {
      entry->Post();
      ADD_FAILURE() << "saved without an id";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_TRUE(entry->HasState(TkvDBItem::isNew));
  }
}

// The client role reads only the views and runs only the granted functions.
TEST_F(IndCataloguesServerTest, TheClientRoleReachesNoTableOfTheSchema) {
  const QString denied[] = {
      "SELECT count(*) FROM " + Ia + "tbl_underlayer_c",
      "SELECT count(*) FROM " + Ia + "tbl_literature_c",
      "SELECT count(*) FROM " + Ia + "tbl_activity_c",
      "INSERT INTO " + Ia + "tbl_literature_c (reference) VALUES ('x')",
      "SELECT " + Ia + "fn_kv_catalogue_write_check('" + Ia + "tbl_literature_c', '" + FUser +
          "', '127.0.0.1', NULL, false, 'x', true)",
  };
  for (const QString& sql : denied) {
    SCOPED_TRACE(sql.toStdString());
    EXPECT_EQ(AsClient(sql).rfind("!42501", 0), 0u);
  }
  const QString granted[] = {
      iasql::FillID(iasql::UnderlayerS, FUser),
      iasql::FillID(iasql::LiteratureS, FUser),
      iasql::FillID(iasql::ActivityS, FUser),
  };
  for (const QString& sql : granted) {
    SCOPED_TRACE(sql.toStdString());
    EXPECT_NE(AsClient(sql).rfind('!', 0), 0u);
  }
}

// A calculation's literature and measures go out as one text with a line per row, in
// the row order, with the ids of the rows (a row added since the load gets its id now);
// nothing at all is sent for an empty list.
TEST_F(IndCataloguesServerTest, CalculationListsSaveOneTextByteForByteAndNothingWhenEmpty) {
  InsertRows();
  const QString calc = NewId();
  auto literature = NewTable<T_kv_LiteratureTable>();
  literature->Open(false);
  auto list = TkvTable::Create<T_kv_CalcLiteratureTable>();
  list->SetCatalogue(literature.get());
  list->SetConnection(FConnection.get());
  {
    // a calculation's read names it; an id that is no GUID sends nothing
    TkvQuery query(nullptr, FConnection.get());
    kvtest::StatementLog log;
    try {
      list->LoadForCalculation(&query, calc);
    } catch (const Exception&) {
      // the calculation's own views belong to its server part
    }
    EXPECT_EQ(log.Sql, QStringList({iasql::FillID(iasql::CalcLiteratureS, calc)}));
    log.Sql.clear();
    EXPECT_THROW(list->LoadForCalculation(&query, QStringLiteral("1' OR '1'='1")), Exception);
    EXPECT_TRUE(log.Sql.isEmpty());
  }
  // the stored rows: one for the own entry, one for an entry since deleted
  const QString storedRow = NewId();
  list->GetSQL()->SetSelect(QStringLiteral("SELECT * FROM (VALUES ('%1'::uuid, '%2'::uuid), ('%3'::uuid, '%4'::uuid)) "
                                           "AS t(id, id_literature);")
                                .arg(storedRow, FOwn, NewId(), NewId()));
  list->Load();
  ASSERT_EQ(list->GetCount(), 1);
  EXPECT_EQ(list->GetItem(0)->GetID(), storedRow);
  list->AddFromCatalogue(static_cast<T_kv_Literature*>(literature->FindByID(FNobodys)));

  auto measures = NewTable<T_kv_ActivitysTable>();
  measures->Open(false);
  T_kv_CalculationActivitys choice;
  choice.SetCatalogue(measures.get());
  const QString storedChoice = NewId();
  TkvQuery rows(nullptr, FConnection.get());
  rows.ExecSQL(QStringLiteral("SELECT * FROM (VALUES ('%1'::uuid, '%2'::uuid), ('%3'::uuid, '%4'::uuid), "
                              "('%5'::uuid, NULL::uuid)) AS t(id, id_activity);")
                   .arg(storedChoice, FOthers, NewId(), NewId(), NewId()));
  choice.LoadFromDataSet(&rows);
  ASSERT_EQ(choice.Count(), 1);
  EXPECT_EQ(choice.GetItem(0)->GetID(), storedChoice);
  choice.AddActivity(static_cast<T_kv_Activity*>(measures->FindByID(FOwn)));

  const struct {
    const char* what;
    std::function<void(TkvQuery*)> save;
    std::function<QString()> expected;
  } saves[] = {
      {"literature", [&](TkvQuery* q) { list->SaveToServer(q, calc); },
       [&] {
         return "SELECT " + Ia + "fnw_calc_literature_iu('" + FUser + "','" + storedRow + "','" + calc + "','" +
                FOwn + "');\r\nSELECT " + Ia + "fnw_calc_literature_iu('" + FUser + "','" +
                list->GetItem(1)->GetID() + "','" + calc + "','" + FNobodys + "');\r\n";
       }},
      {"measures", [&](TkvQuery* q) { choice.SaveToDB(q, calc); },
       [&] {
         return "SELECT " + Ia + "fnw_calc_activites_iu('" + FUser + "','" + storedChoice + "','" + calc + "','" +
                FOthers + "');\r\nSELECT " + Ia + "fnw_calc_activites_iu('" + FUser + "','" +
                choice.GetItem(1)->GetID() + "','" + calc + "','" + FOwn + "');\r\n";
       }},
  };
  for (const auto& s : saves) {
    SCOPED_TRACE(s.what);
    TkvQuery query(nullptr, FConnection.get());
    kvtest::StatementLog log;
    try {
      s.save(&query);
    } catch (const Exception&) {
      // the calculation's own functions belong to its server part
    }
    ASSERT_EQ(log.Sql.size(), 1);
    EXPECT_EQ(log.Sql[0], s.expected());
  }
  EXPECT_TRUE(IsGUIDText(list->GetItem(1)->GetID()));
  EXPECT_TRUE(IsGUIDText(choice.GetItem(1)->GetID()));

  // emptied: nothing sent, the query's text empty
  list->SyncWithList({});
  choice.SetSelection({});
  TkvQuery query(nullptr, FConnection.get());
  query.SQL() << QStringLiteral("SELECT 1;");
  kvtest::StatementLog log;
  list->SaveToServer(&query, calc);
  EXPECT_TRUE(query.SQL().isEmpty());
  query.SQL() << QStringLiteral("SELECT 1;");
  choice.SaveToDB(&query, calc);
  EXPECT_TRUE(query.SQL().isEmpty());
  EXPECT_TRUE(log.Sql.isEmpty()) << log.Sql.join('\n').toStdString();
}

}  // namespace indcatalogues_server_test
