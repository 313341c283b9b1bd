// The typical people projections catalogue against the stand-in server, as the client
// role: the catalogue read under the reference key with the user's own rows writable,
// the standard set and another user's rows read-only, the cache written by the online
// open and read by the offline one, saving and deleting through the row functions, a
// save the server answers without an id, and the reload of the standard set.

#include "models/evacuation/eteit/kv_eteitprojections.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

#include "db/kv_connection.h"
#include "db/kv_query.h"
#include "models/evacuation/eteit/kv_eteit_projectionsserver.h"
#include "support/kv_db_connection.h"
#include "support/kv_statement_log.h"

namespace eteitprojections_server_test {

using eteit_projectionsserver::ColleagueRowID;
using eteit_projectionsserver::NewId;
using eteit_projectionsserver::StandardID;

class EteItProjectionsServerTest : public eteit_projectionsserver::ProjectionsServerTest {
protected:
  // Adds a row the way the catalogue's frame does (add, edit, post).
  T_kv_TypicalPeopleProjection* AddRow(T_kv_TypicalPeopleProjectionsTable* table, const QString& name) {
    table->OnEditItem = [&](TkvDBItem* item, int& result, bool& post) {
      auto* row = static_cast<T_kv_TypicalPeopleProjection*>(item);
      row->name = name;
      row->id_mobility_group = 3;
      row->a = 0.6;
      row->c = 0.4;
      row->people_projection = 0.3;
      result = 2;
      post = true;
    };
    TkvDBItem* item = table->AddItem(true, nullptr);
    table->OnEditItem = nullptr;
    return static_cast<T_kv_TypicalPeopleProjection*>(item);
  }
};

// The client's statements reach the stand-in; the user rides on the handle, never in the
// text, and still decides which rows are his.
TEST_F(EteItProjectionsServerTest, OpensOnlineWithOwnRowsWritable) {
  const QString own = InsertOwnRow(QStringLiteral("Свой ") + FUser.left(8));
  kvtest::StatementLog log;
  T_kv_TypicalPeopleProjectionsTable* table = GetTypicalPeopleProjections(true);
  ASSERT_TRUE(table->IsActive());
  EXPECT_EQ(QString::number(table->GetCount()),
            SqlText(QStringLiteral("SELECT count(*) FROM sh_computing_ete_it.tbl_typical_people_projections_c")));
  const QStringList selects = log.Sql.filter(QStringLiteral("vw_typical_people_projections_c"));
  ASSERT_EQ(selects.size(), 1) << log.Sql.join('\n').toStdString();
  EXPECT_TRUE(selects[0].contains(QStringLiteral("var.oper_key_ff = 'FF_REFERENCE'"))) << selects[0].toStdString();
  for (const QString& sql : log.Sql)
    EXPECT_FALSE(sql.contains(QStringLiteral("oper_id_user"))) << sql.toStdString();

  struct Expect {
    QString Id;
    bool ReadOnly;
    QString Group;
  };
  for (const Expect& expect : {Expect{own, false, QStringLiteral("М2")}, Expect{StandardID, true, QStringLiteral("М1")},
                               Expect{ColleagueRowID, true, QStringLiteral("М1")}}) {
    const T_kv_TypicalPeopleProjection* row = table->FindProjection(expect.Id);
    ASSERT_NE(row, nullptr) << expect.Id.toStdString();
    EXPECT_EQ(row->IsReadOnly(), expect.ReadOnly) << expect.Id.toStdString();
    EXPECT_EQ(row->name_mobility_group, expect.Group) << expect.Id.toStdString();
  }
  // the online open left the cache for the offline one
  EXPECT_TRUE(QFile::exists(CacheFile()));
  StartApplication(false);
  T_kv_TypicalPeopleProjectionsTable* offline = GetTypicalPeopleProjections(true);
  ASSERT_TRUE(offline->IsActive());
  const T_kv_TypicalPeopleProjection* cached = offline->FindProjection(own);
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(cached->name_mobility_group, QStringLiteral("М2"));
  EXPECT_DOUBLE_EQ(cached->people_projection.Value(), 0.2);
}

// Add, change and delete through the row functions; another user's row stays.
TEST_F(EteItProjectionsServerTest, WritesAndDeletesOwnRows) {
  T_kv_TypicalPeopleProjectionsTable* table = GetTypicalPeopleProjections(true);
  const QString name = QStringLiteral("Добавлен ") + FUser.left(8);
  kvtest::StatementLog log;
  T_kv_TypicalPeopleProjection* row = AddRow(table, name);
  ASSERT_NE(row, nullptr);
  const QString id = SqlText(
      QStringLiteral("SELECT id FROM sh_computing_ete_it.tbl_typical_people_projections_c WHERE name = '%1'").arg(name));
  ASSERT_FALSE(id.isEmpty());
  EXPECT_EQ(SqlText(QStringLiteral("SELECT id_user_owner || ' ' || id_mobility_group || ' ' || people_projection "
                                   "FROM sh_computing_ete_it.tbl_typical_people_projections_c WHERE id = '%1'")
                        .arg(id)),
            FUser + QStringLiteral(" 3 0.3"));
  const QStringList writes = log.Sql.filter(QStringLiteral("fn_kv_typical_people_projections_iu"));
  ASSERT_EQ(writes.size(), 1) << log.Sql.join('\n').toStdString();
  EXPECT_TRUE(writes[0].contains(QStringLiteral("_iu('") + FUser)) << writes[0].toStdString();
  EXPECT_FALSE(writes[0].contains(QStringLiteral("SET var.oper_id_user"))) << writes[0].toStdString();

  // after the reload the row is the server's, and the user's own
  T_kv_TypicalPeopleProjection* stored = table->FindProjection(id);
  ASSERT_NE(stored, nullptr);
  EXPECT_FALSE(stored->IsReadOnly());
  table->DeleteItem(stored, false);
  EXPECT_EQ(SqlText(QStringLiteral("SELECT count(*) FROM sh_computing_ete_it.tbl_typical_people_projections_c "
                                   "WHERE id = '%1'")
                        .arg(id)),
            QStringLiteral("0"));

  // the colleague's row is refused
  T_kv_TypicalPeopleProjection* foreign = table->FindProjection(ColleagueRowID);
  ASSERT_NE(foreign, nullptr);
  EXPECT_ANY_THROW(table->DeleteItem(foreign, false));
  EXPECT_EQ(SqlText(QStringLiteral("SELECT count(*) FROM sh_computing_ete_it.tbl_typical_people_projections_c "
                                   "WHERE id = '%1'")
                        .arg(ColleagueRowID)),
            QStringLiteral("1"));
}

// A save the server answers without an id (or without the column) raises the
// catalogue's text and stores nothing in the row.
TEST_F(EteItProjectionsServerTest, SaveWithoutReturnedIdRaises) {
  T_kv_TypicalPeopleProjectionsTable* table = GetTypicalPeopleProjections(true);
  for (const QString& answer : {QStringLiteral("SELECT NULL::uuid AS id FROM (SELECT $VALUES$) v;"),
                                QStringLiteral("SELECT ''::text AS id FROM (SELECT $VALUES$) v;"),
                                QStringLiteral("SELECT 1 AS other FROM (SELECT $VALUES$) v;")}) {
    table->GetSQL()->SetInsert(answer);
    table->GetSQL()->SetUpdate(answer);
    auto* row = static_cast<T_kv_TypicalPeopleProjection*>(table->AddItem());
    row->name = QStringLiteral("Без ответа");
    row->SetState(TkvDBItem::isNew, true);
    const QString before = row->GetID();
    try {
      table->WriteItem(row);
      ADD_FAILURE() << answer.toStdString();
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), T_kv_TypicalPeopleProjectionsTable::SaveError) << answer.toStdString();
    }
    EXPECT_EQ(row->GetID(), before);
    EXPECT_TRUE(row->HasState(TkvDBItem::isNew));
  }
}

// The update preparation reads the standard set only, rewrites the cache, and leaves
// the select and the options as they were, also when the server fails.
TEST_F(EteItProjectionsServerTest, ReloadDefaultsReadsTheStandardSet) {
  InsertOwnRow(QStringLiteral("Свой ") + FUser.left(8));
  T_kv_TypicalPeopleProjectionsTable* table = GetTypicalPeopleProjections(true);
  const QString select = table->GetSQL()->Select();
  const uint32_t options = table->Options();
  table->ReloadDefaults();
  EXPECT_EQ(QString::number(table->GetCount()),
            SqlText(QStringLiteral("SELECT count(*) FROM sh_computing_ete_it.vw_typical_people_projections_sd")));
  EXPECT_NE(table->FindProjection(StandardID), nullptr);
  EXPECT_EQ(table->FindProjection(ColleagueRowID), nullptr);
  EXPECT_EQ(table->GetSQL()->Select(), select);
  EXPECT_EQ(table->Options(), options);
  QFile cache(CacheFile());
  ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(cache.readAll());
  EXPECT_TRUE(text.contains(StandardID));
  EXPECT_FALSE(text.contains(ColleagueRowID));

  kvtest::DbParams dead = FParams;
  dead.Port = QStringLiteral("1");
  std::unique_ptr<TkvConnection> nowhere = kvtest::MakeTestConnection(dead, QStringLiteral("no server"));
  table->SetConnection(nowhere.get());
  EXPECT_ANY_THROW(table->ReloadDefaults());
  table->SetConnection(FConnection.get());
  EXPECT_EQ(table->GetSQL()->Select(), select);
  EXPECT_EQ(table->Options(), options);
}

}  // namespace eteitprojections_server_test
