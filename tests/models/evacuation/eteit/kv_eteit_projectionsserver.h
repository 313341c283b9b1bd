#pragma once
// The typical people projections catalogue against the stand-in server, as the client
// role: the demo's standard set and a colleague's row loaded, a user of the test's own
// acting on the program's connection, the catalogue's cache in a folder of the test's.

#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

#include "core/kv_application.h"
#include "db/kv_connection.h"
#include "models/evacuation/eteit/kv_eteitprojections.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "support/kv_test_env.h"

namespace eteit_projectionsserver {

inline QString NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

inline const QString StandardID = QStringLiteral("669525fb-69fa-4c98-a1b6-4f8f9ada6608");
inline const QString ColleagueRowID = QStringLiteral("669525fb-69fa-4c98-a1b6-4f8f9ada6620");

class ProjectionsServerTest : public kvtest::DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    ASSERT_TRUE(FDir.isValid());
    // the demo's standard set and the colleague's row (both scripts leave rows alone)
    for (const char* name : {"52_mobility_groups.sql", "88_eteit_projections.sql"}) {
      QFile file(kvtest::SourceDir() + QStringLiteral("/server/demo/") + QLatin1String(name));
      ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
      Sql(QString::fromUtf8(file.readAll()));
    }
    FUser = NewId();
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("typical projections tests"));
    FConnection->SetSessionUser(FUser);
    StartApplication(true);
  }
  void TearDown() override {
    if (KvApplicationIfExists())
      FreeKvApplication();
    FConnection.reset();
    if (FConn && !FUser.isEmpty())
      Sql(QStringLiteral("DELETE FROM sh_computing_ete_it.tbl_typical_people_projections_c WHERE id_user_owner = '%1'")
              .arg(FUser));
    DbTest::TearDown();
  }

  std::string Sql(const QString& text) { return Scalar(text.toStdString()); }
  QString SqlText(const QString& text) { return QString::fromStdString(Sql(text)); }
  QString CacheFile() const { return FDir.filePath(QStringLiteral("TypicalPP.kvc")); }

  // A new application (the previous one freed with its table), online on the test's
  // connection or offline without any.
  void StartApplication(bool online) {
    if (KvApplicationIfExists())
      FreeKvApplication();
    TkvApplication* app = KvApplication();
    app->SetUserId(FUser);
    app->SetConnectionService(online ? FConnection.get() : nullptr);
    app->SetConnected(online);
    GetTypicalPeopleProjections(false)->SetCacheFileName(CacheFile());
  }
  // A row of the user's own, written by SQL.
  QString InsertOwnRow(const QString& name) {
    const QString id = NewId();
    Sql(QStringLiteral("INSERT INTO sh_computing_ete_it.tbl_typical_people_projections_c "
                       "(id, name, id_mobility_group, a, c, people_projection, id_user_owner) "
                       "VALUES ('%1', '%2', 2, 0.5, 0.3, 0.2, '%3')")
            .arg(id, name, FUser));
    return id;
  }
  QTemporaryDir FDir;
  QString FUser;
  std::unique_ptr<TkvConnection> FConnection;
};

}  // namespace eteit_projectionsserver
