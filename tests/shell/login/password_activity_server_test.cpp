// Every program shares one database role: another session of it, opened by anyone holding
// the program, reads the activity view. A password change (and its code) sent by the
// program used to stand there in the open, as the last statement of its idle handle.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QUuid>

#include <exception>
#include <memory>
#include <string>

#include "db/kv_connection.h"
#include "shell/login/kv_registrutils.h"
#include "support/kv_client_session.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"

namespace {

class PasswordActivityServerTest : public kvtest::DbTest {};

TEST_F(PasswordActivityServerTest, NoPasswordOrCodeInTheActivityView) {
  const std::string tag = QUuid::createUuid().toString(QUuid::Id128).left(10).toStdString();
  const QString appName = QStringLiteral("kvtest-pwview-%1").arg(getpid());
  auto program = kvtest::MakeTestConnection(FParams, appName);
  const std::string password = "пароль-" + tag, code = "код-" + tag;
  try {
    ExecUserStatement(program.get(), BuildPasswordChangeSQL(QString::fromStdString("nobody_" + tag),
                                                            QString::fromStdString(code),
                                                            QString::fromStdString(password)));
  } catch (const std::exception&) {
    // the server's answer does not matter: the statement reached it
  }
  kvtest::TClientSession attacker(FParams);
  ASSERT_TRUE(attacker.Ok());
  // the program's handle is still open, idle after the change
  EXPECT_EQ(attacker.Exec("SELECT count(*) FROM pg_stat_activity WHERE application_name = '" + appName.toStdString() +
                          "'"),
            "1");
  EXPECT_EQ(attacker.Exec("SELECT count(*) FROM pg_stat_activity WHERE pid <> pg_backend_pid() AND (strpos(query, '" +
                          password + "') > 0 OR strpos(query, '" + code + "') > 0)"),
            "0");
  program->Disconnect();
}

}  // namespace
