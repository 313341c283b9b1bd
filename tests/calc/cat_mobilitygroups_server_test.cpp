// The mobility-group catalogue against the stand-in server. Each test works on its own
// copy of the stand-in's objects (the schema file with the schema renamed), so tests
// that write run side by side; the client's statements are turned to that copy.

#include "calc/kv_cat_mobilitygroups.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

#include "core/kv_application.h"
#include "db/kv_connection.h"
#include "support/kv_client_session.h"
#include "kv_test_mobilitygroups.h"
#include "support/kv_db_connection.h"
#include "support/kv_test_env.h"
#include "support/kv_statement_log.h"
#include "support/kv_test_errors.h"

namespace cat_mobilitygroups_server_test {

using kvtest::ErrorOf;
using kvtest::GroupIds;
using kvtest::StatementLog;

const QString StandInSchema = QStringLiteral("sh_computing_evac_time");

class MobilityGroupsServerTest : public kvtest::DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    ASSERT_TRUE(FDir.isValid());
    FSchema = QString::fromStdString(OwnSchema("kvmobgroups"));
    QFile file(kvtest::SourceDir() + QStringLiteral("/server/schema/52_mobility_groups.sql"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    QString sql = QString::fromUtf8(file.readAll());
    sql.replace(StandInSchema + QLatin1Char('.'), FSchema + QLatin1Char('.'));
    Sql(sql);
    // only the administrator edits the catalogue: the program's connection acts for one
    Admin = NewUser({QStringLiteral("FF_ADMIN")});
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("mobility groups tests"));
    FConnection->SetSessionUser(Admin);
    StartApplication(true);
  }
  void TearDown() override {
    if (KvApplicationIfExists())
      FreeKvApplication();
    FConnection.reset();
    if (FConn && !FUsers.isEmpty())
      Sql(QStringLiteral("DELETE FROM sh_admin.tbl_af_user_ff_access WHERE id_user IN ('%1')")
              .arg(FUsers.join(QStringLiteral("', '"))));
    DbTest::TearDown();
  }
  // A user of the test's own holding these keys.
  QString NewUser(const QStringList& keys) {
    const QString user = QUuid::createUuid().toString(QUuid::WithoutBraces);
    FUsers << user;
    for (const QString& key : keys)
      Sql(QStringLiteral("INSERT INTO sh_admin.tbl_af_user_ff_access (id_user, name) VALUES ('%1', '%2')").arg(user, key));
    return user;
  }

  std::string Sql(const QString& text) { return Scalar(text.toStdString()); }
  // The test's copy of a stand-in object.
  QString Own(const char* name) const { return FSchema + QLatin1Char('.') + QLatin1String(name); }
  QString ServerGroups() {
    return QString::fromStdString(Sql(QStringLiteral("SELECT coalesce(string_agg(id || '=' || short_name, ',' ORDER BY id), '') "
                                                     "FROM %1").arg(Own("tbl_sys_mobility_group"))));
  }
  QString CacheFile() const { return FDir.filePath(QStringLiteral("MobGroups.kvc")); }

  // A new application (the previous one freed with its table), online on the test's
  // connection or offline without any.
  void StartApplication(bool online) {
    if (KvApplicationIfExists())
      FreeKvApplication();
    TkvApplication* app = KvApplication();
    app->SetConnectionService(online ? FConnection.get() : nullptr);
    app->SetConnected(online);
  }
  // The application's table turned to the test's copy and cache file, loaded when asked.
  TkvMobilityGroupTable* Groups(bool load) {
    TkvMobilityGroupTable* table = GetMobilityGroups(false);
    table->SetTableName(Retarget(table->TableName()));
    TTableSQL* sql = table->GetSQL();
    sql->SetSelect(Retarget(sql->Select()));
    sql->SetInsert(Retarget(sql->Insert()));
    sql->SetUpdate(Retarget(sql->Update()));
    sql->SetDelete(Retarget(sql->Delete()));
    table->SetCacheFileName(CacheFile());
    return GetMobilityGroups(load);
  }
  QString Retarget(QString text) const {
    return text.replace(StandInSchema + QLatin1Char('.'), FSchema + QLatin1Char('.'));
  }
  // Edits a stored group the way the catalogue's editor does (edit, post, reload).
  void EditGroup(TkvMobilityGroupTable* table, int id, const std::function<void(TkvMobilityGroup*)>& change) {
    table->OnEditItem = [&](TkvDBItem* item, int& result, bool& post) {
      change(static_cast<TkvMobilityGroup*>(item));
      result = 2;
      post = true;
    };
    TkvMobilityGroup* group = table->FindByID(id);
    ASSERT_NE(group, nullptr) << id;
    table->EditItem(group);
    table->OnEditItem = nullptr;
  }

  QTemporaryDir FDir;
  QString FSchema;
  QString Admin;
  QStringList FUsers;
  std::unique_ptr<TkvConnection> FConnection;
};

// The client's own statements, as they stand, reach the stand-in's objects.
TEST_F(MobilityGroupsServerTest, StandInAnswersTheClientsSelect) {
  TkvMobilityGroupTable* table = GetMobilityGroups(false);
  EXPECT_EQ(table->TableName(), QStringLiteral("sh_computing_evac_time.tbl_sys_mobility_group"));
  table->SetCacheFileName(CacheFile());
  StatementLog log;
  GetMobilityGroups(true);
  EXPECT_TRUE(table->IsActive());
  EXPECT_EQ(QString::number(table->GetCount()),
            QString::fromStdString(Sql(QStringLiteral("SELECT count(*) FROM sh_computing_evac_time.vw_sys_mobility_group"))));
  EXPECT_EQ(log.Sql.filter(QStringLiteral("SELECT * FROM sh_computing_evac_time.vw_sys_mobility_group;")).size(), 1)
      << log.Sql.join('\n').toStdString();
}

// Catalogue order is the sort key, then the number; server nulls stay null.
TEST_F(MobilityGroupsServerTest, LoadKeepsCatalogueOrderAndTheIdRange) {
  Sql(QStringLiteral("INSERT INTO %1 (id, short_name, description, f_def, sort, ramp_down, ladder_up) VALUES "
                     "(9, 'М9', NULL, NULL, 1, false, NULL), (2, 'М2', 'Пожилые', 0.2, 5, true, true), "
                     "(1, 'М1', '', 0.1, 5, true, true)")
          .arg(Own("tbl_sys_mobility_group")));
  TkvMobilityGroupTable* table = Groups(true);
  ASSERT_EQ(GroupIds(table), (QList<int>{9, 1, 2}));
  EXPECT_EQ(table->GetItem(0)->GetID(), QStringLiteral("9"));
  EXPECT_EQ(table->MinID(), 1);
  EXPECT_EQ(table->MaxID(), 9);
  EXPECT_EQ(table->DefaultGroup(), table->FindByID(1));
  TkvMobilityGroup* nine = table->GetItem(0);
  EXPECT_EQ(nine->GetDisplayName(), QStringLiteral("М9"));
  EXPECT_TRUE(nine->FDef.IsNull());
  EXPECT_TRUE(nine->PassStairsUp.IsNull());
  EXPECT_FALSE(TkvMobilityGroup::CanUsePlotType(3, nine));  // unknown: cannot pass
  EXPECT_FALSE(TkvMobilityGroup::CanUsePlotType(5, nine));
  EXPECT_TRUE(TkvMobilityGroup::CanUsePlotType(4, nine));   // the column's default
  EXPECT_EQ(table->FindByID(2)->GetDisplayName(), QStringLiteral("М2 - Пожилые"));
  EXPECT_DOUBLE_EQ(table->FindByID(2)->FDef.Value(), 0.2);
}

// A group outside 1..32 on the server fails the whole load with the group's message.
TEST_F(MobilityGroupsServerTest, GroupOutsideTheRangeFailsTheLoad) {
  Sql(QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT ck_sys_mobility_group_id; "
                     "INSERT INTO %1 (id, short_name, sort) VALUES (1, 'М1', 1), (40, 'М40', 2)")
          .arg(Own("tbl_sys_mobility_group")));
  TkvMobilityGroupTable* table = nullptr;
  EXPECT_EQ(ErrorOf([&] { table = Groups(true); }),
            QStringLiteral("Ошибочный идентификатор группы мобильности 40 (Допустимые значения от 1 до 32)."));
  table = GetMobilityGroups(false);
  EXPECT_FALSE(table->IsActive());
  EXPECT_EQ(table->GetCount(), 0);
  EXPECT_EQ(table->MinID(), -1);
  EXPECT_EQ(table->FirstGroup(), nullptr);
  EXPECT_FALSE(QFile::exists(CacheFile()));
}

// The update finds the server's row by the number it was loaded with, so a new number
// moves that row; a number another group has is refused by the server, and the row is
// still found by its stored number afterwards.
TEST_F(MobilityGroupsServerTest, ChangedIdMovesTheRowAndAClashReportsTheServer) {
  Sql(QStringLiteral("INSERT INTO %1 (id, short_name, sort) VALUES (3, 'М3', 3), (4, 'М4', 4)")
          .arg(Own("tbl_sys_mobility_group")));
  TkvMobilityGroupTable* table = Groups(true);
  ASSERT_EQ(GroupIds(table), (QList<int>{3, 4}));

  {
    StatementLog log;
    EditGroup(table, 3, [](TkvMobilityGroup* group) { group->SetGroupID(5); });
    const QStringList updates = log.Sql.filter(QStringLiteral("UPDATE "));
    ASSERT_EQ(updates.size(), 1) << log.Sql.join('\n').toStdString();
    EXPECT_TRUE(updates[0].contains(QStringLiteral("SET id=5,short_name=")));
    EXPECT_TRUE(updates[0].endsWith(QStringLiteral("WHERE id=3;")));
  }
  EXPECT_EQ(ServerGroups(), QStringLiteral("4=М4,5=М3"));
  // reloaded after the write
  EXPECT_EQ(GroupIds(table), (QList<int>{5, 4}));
  EXPECT_EQ(table->FindByID(5)->GetID(), QStringLiteral("5"));
  EXPECT_EQ(table->MaxID(), 5);

  const QString clash = ErrorOf([&] { EditGroup(table, 5, [](TkvMobilityGroup* group) { group->SetGroupID(4); }); });
  EXPECT_TRUE(clash.contains(QStringLiteral("duplicate key value violates unique constraint"))) << clash.toStdString();
  EXPECT_TRUE(clash.contains(QStringLiteral("(id)=(4)"))) << clash.toStdString();
  EXPECT_EQ(ServerGroups(), QStringLiteral("4=М4,5=М3"));

  // the refused row (now showing 4) is still the server's 5
  TkvMobilityGroup* refused = static_cast<TkvMobilityGroup*>(table->FindByID(QStringLiteral("5")));
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->GroupID, 4);
  table->OnEditItem = [](TkvDBItem* item, int& result, bool& post) {
    static_cast<TkvMobilityGroup*>(item)->SetGroupID(6);
    result = 2;
    post = true;
  };
  table->EditItem(refused);
  table->OnEditItem = nullptr;
  EXPECT_EQ(ServerGroups(), QStringLiteral("4=М4,6=М3"));
}

// A group added through the editor is found again after the reload, and a delete
// removes it on the server.
TEST_F(MobilityGroupsServerTest, AddedGroupIsFoundAfterTheReloadAndDeleted) {
  Sql(QStringLiteral("INSERT INTO %1 (id, short_name, sort) VALUES (1, 'М1', 1)").arg(Own("tbl_sys_mobility_group")));
  TkvMobilityGroupTable* table = Groups(true);
  table->SetOptions(table->Options() | (1u << TkvTable::toEditAfterAdd));
  table->OnEditItem = [](TkvDBItem* item, int& result, bool& post) {
    auto* group = static_cast<TkvMobilityGroup*>(item);
    group->SetGroupID(7);
    group->ShortName = QStringLiteral("М7");
    group->Description = QStringLiteral("Дети");
    group->Sort = 7;
    result = 2;
    post = true;
  };
  auto* added = static_cast<TkvMobilityGroup*>(table->AddItem(true));
  table->OnEditItem = nullptr;
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->GroupID, 7);
  EXPECT_FALSE(added->HasState(TkvDBItem::isNew));
  EXPECT_EQ(table->Current(), added);
  EXPECT_EQ(ServerGroups(), QStringLiteral("1=М1,7=М7"));
  // every new group passes everywhere until the server says otherwise
  EXPECT_EQ(QString::fromStdString(Sql(QStringLiteral("SELECT horisontal AND embrasure AND ladder_down AND ladder_up "
                                                      "AND ramp_down AND ramp_up FROM %1 WHERE id = 7")
                                           .arg(Own("tbl_sys_mobility_group")))),
            QStringLiteral("t"));
  EXPECT_EQ(table->MaxID(), 7);

  table->DeleteItem(added, false);
  EXPECT_EQ(ServerGroups(), QStringLiteral("1=М1"));
  EXPECT_EQ(GroupIds(table), QList<int>{1});
  EXPECT_EQ(table->MaxID(), 1);
}

// Anyone reads the catalogue; only a session bound to the administrator writes it, by
// the same statements the editor sends.
TEST_F(MobilityGroupsServerTest, OnlyTheAdministratorsSessionWritesTheCatalogue) {
  Sql(QStringLiteral("INSERT INTO %1 (id, short_name, sort) VALUES (1, 'М1', 1)").arg(Own("tbl_sys_mobility_group")));
  const QString engineer = NewUser({QStringLiteral("FF_EXPERT_SYSTEM_KNOWLEDGE_BASE")});
  const struct {
    const char* what;
    const char* sql;
    const char* after;  // the groups once it went through
  } writes[] = {
      {"add", "INSERT INTO %1 (id, short_name, sort) VALUES (2, 'М2', 2)", "1=М1,2=М2"},
      {"change", "UPDATE %1 SET short_name = 'М1*' WHERE id = 1", "1=М1*"},
      {"delete", "DELETE FROM %1 WHERE id = 1", ""},
  };
  enum TSession { Unbound, NotTheAdministrator, TheAdministrator };
  for (const auto& write : writes)
    for (TSession session : {Unbound, NotTheAdministrator, TheAdministrator}) {
      SCOPED_TRACE(std::string(write.what) + ", session " + std::to_string(session));
      Sql(QStringLiteral("DELETE FROM %1; INSERT INTO %1 (id, short_name, sort) VALUES (1, 'М1', 1)")
              .arg(Own("tbl_sys_mobility_group")));
      kvtest::TClientSession client(FParams);
      ASSERT_TRUE(client.Ok());
      // unbound: claims the administrator without his login
      client.ActAs((session == NotTheAdministrator ? engineer : Admin).toStdString(), session != Unbound);
      EXPECT_EQ(client.Exec(QStringLiteral("SELECT string_agg(short_name, ',') FROM %1").arg(Own("vw_sys_mobility_group"))
                                .toStdString()),
                "М1");
      const std::string answer =
          client.Exec(QString::fromUtf8(write.sql).arg(Own("tbl_sys_mobility_group")).toStdString());
      if (session == TheAdministrator) {
        EXPECT_EQ(answer, "");
        EXPECT_EQ(ServerGroups(), QString::fromUtf8(write.after));
      } else {
        EXPECT_NE(answer.find("ADMIN_ACCESS_DENIED"), std::string::npos) << answer;
        EXPECT_EQ(ServerGroups(), QStringLiteral("1=М1"));
      }
    }
}

// Online the cache file is written and trusted while the server's stamp holds; offline
// it is what the catalogue shows.
TEST_F(MobilityGroupsServerTest, CacheWrittenOnlineIsReadOfflineAndTrustedWhileTheStampHolds) {
  Sql(QStringLiteral("INSERT INTO %1 (id, short_name, f_def, sort) VALUES (1, 'М1', 0.1, 1), (2, 'М2', 0.2, 2)")
          .arg(Own("tbl_sys_mobility_group")));
  const QString select = FSchema + QStringLiteral(".vw_sys_mobility_group");
  {
    StatementLog log;
    EXPECT_EQ(GroupIds(Groups(true)), (QList<int>{1, 2}));
    EXPECT_EQ(log.Sql.filter(select).size(), 1);
  }
  ASSERT_TRUE(QFile::exists(CacheFile()));

  StartApplication(true);
  {
    StatementLog log;
    EXPECT_EQ(GroupIds(Groups(true)), (QList<int>{1, 2}));
    EXPECT_EQ(log.Sql.filter(select).size(), 0) << "the unchanged catalogue is read from the cache";
  }

  Sql(QStringLiteral("INSERT INTO %1 (id, short_name, sort) VALUES (3, 'М3', 3)").arg(Own("tbl_sys_mobility_group")));
  StartApplication(true);
  {
    StatementLog log;
    EXPECT_EQ(GroupIds(Groups(true)), (QList<int>{1, 2, 3}));
    EXPECT_EQ(log.Sql.filter(select).size(), 1);
  }

  StartApplication(false);
  TkvMobilityGroupTable* offline = Groups(true);
  EXPECT_EQ(GroupIds(offline), (QList<int>{1, 2, 3}));
  EXPECT_DOUBLE_EQ(offline->FindByID(2)->FDef.Value(), 0.2);
  EXPECT_EQ(offline->MaxID(), 3);
  EXPECT_EQ(offline->Connection(), nullptr);
}

}  // namespace cat_mobilitygroups_server_test
