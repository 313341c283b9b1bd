#pragma once
// The administrator's pages against the stand-in server: an administrator, two active
// users and an inactive one of the test's own, made by the schema owner and dropped
// afterwards with everything written for them. The program's connection acts for the
// administrator unless a test switches it.

#include <QString>
#include <QUuid>

#include <memory>
#include <string>

#include <unistd.h>

#include "core/kv_application.h"
#include "db/kv_connection.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"

namespace kvtest {

class AdminServerTest : public DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FTag = QString::number(::getpid()) + QLatin1Char('_') + QUuid::createUuid().toString(QUuid::Id128).left(6);
    Admin = MakeUser("adm_" + FTag, true);
    Scalar("INSERT INTO sh_admin.tbl_af_user_ff_access (id_user, name) VALUES ('" + Admin.toStdString() +
           "', 'FF_ADMIN')");
    UserA = MakeUser("usr_a_" + FTag, true);
    UserB = MakeUser("usr_b_" + FTag, true);
    Idle = MakeUser("usr_idle_" + FTag, false);
    FConnection = MakeTestConnection(FParams, QStringLiteral("admin test"));
    FConnection->SetVariable(QStringLiteral("$CLIENT_IP$"), QStringLiteral("127.0.0.1"));
    ActAs(Admin);
  }

  void TearDown() override {
    if (FConn && !Admin.isEmpty()) {
      const std::string ids = "'" + Admin.toStdString() + "','" + UserA.toStdString() + "','" +
                              UserB.toStdString() + "','" + Idle.toStdString() + "'";
      Scalar("DELETE FROM sh_systems.tbl_kv_email_log WHERE id_user_from IN (" + ids + ") OR id_user_to IN (" + ids +
             ")");
      Scalar("DELETE FROM sh_systems.tbl_kv_email_template WHERE name LIKE '%" + FTag.toStdString() + "%'");
      Scalar("DELETE FROM sh_admin.tbl_af_user_ff_access WHERE id_user = '" + Admin.toStdString() + "'");
      Scalar("DELETE FROM sh_admin.tbl_users WHERE id IN (" + ids + ") OR login LIKE '%" + FTag.toStdString() + "%'");
    }
    FConnection.reset();
    DbTest::TearDown();
  }

  // The program acts for this user from now on: his id in the statements and a session
  // bound to him, as after his login.
  void ActAs(const QString& id) {
    KvApplication()->SetUserId(id);
    FConnection->SetVariable(QStringLiteral("$USER_ID$"), id);
    FConnection->SetSessionUser(id);
  }

  QString MakeUser(const QString& login, bool active) {
    return QString::fromStdString(Scalar(
        "INSERT INTO sh_admin.tbl_users (login, email, is_active, password) VALUES ('" + login.toStdString() + "', '" +
        login.toStdString() + "@example.org', " + (active ? "true" : "false") +
        ", crypt('secret', gen_salt('bf', 4))) RETURNING id"));
  }

  // A number the schema owner reads.
  int Count(const std::string& sql) { return std::stoi(Scalar(sql)); }

  QString FTag;
  QString Admin, UserA, UserB, Idle;
  std::unique_ptr<TkvConnection> FConnection;
};

}  // namespace kvtest
