// The logged-in user on every handle of a connection: a statement without the user
// prelude (a calculation loaded on its own thread) reads as that user through the
// stand-in's owner filters, and after a logout as nobody.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QUuid>

#include <memory>
#include <string>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "db/kv_connection.h"
#include "db/kv_query.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"

namespace {

class SessionUserServerTest : public kvtest::DbTest {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-sessionuser-%1").arg(getpid()));
    FUser = NewId();
    FFile = NewId();
    // a calculation of the user, shared with another one: his list of shares shows it
    Scalar("INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type) VALUES ('" + FFile + "', '" +
           FUser + "', 'Расчёт', 3)");
    Scalar("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user) VALUES ('" + FFile + "', '" + NewId() +
           "')");
  }
  void TearDown() override {
    FConnection.reset();
    if (FConn && !FUser.empty()) Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '" + FUser + "'");
    kvtest::DbTest::TearDown();
  }
  static std::string NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

  // What a calculation's own load sees: its prelude names the calculation, not the user.
  int SharesSeen() {
    TkvQuery query(nullptr, FConnection.get());
    EXPECT_TRUE(query.ExecSQL(QString::fromStdString(
        "SET var.id_calc = '" + FFile + "'; SELECT id_file FROM sh_computing.vw_shared_files_user_list_c "
        "WHERE id_file = '" + FFile + "'")));
    int rows = 0;
    for (; !query.Eof(); query.Next()) ++rows;
    return rows;
  }
  int SharesSeenOnWorker() {
    int rows = -1;
    std::thread([&] { rows = SharesSeen(); }).join();
    return rows;
  }

  std::unique_ptr<TkvConnection> FConnection;
  std::string FUser, FFile;
};

// Worker threads open their handles after the login or before it; the main thread's
// handle was open before the login. Each acts for whoever is logged in at its statement.
TEST_F(SessionUserServerTest, EveryHandleActsForTheLoggedInUser) {
  EXPECT_EQ(SharesSeen(), 0);  // opens the main thread's handle: nobody logged in
  FConnection->SetSessionUser(QString::fromStdString(FUser));
  EXPECT_EQ(SharesSeenOnWorker(), 1);
  EXPECT_EQ(SharesSeen(), 1);  // the handle open before the login learns of it

  // a worker whose handle stays open over the logout
  std::thread worker;
  std::mutex lock;
  std::condition_variable wake;
  int step = 0;
  int before = -1, after = -1;
  worker = std::thread([&] {
    before = SharesSeen();
    std::unique_lock<std::mutex> guard(lock);
    step = 1;
    wake.notify_all();
    wake.wait(guard, [&] { return step == 2; });
    guard.unlock();
    after = SharesSeen();
  });
  {
    std::unique_lock<std::mutex> guard(lock);
    wake.wait(guard, [&] { return step == 1; });
    FConnection->SetSessionUser(QString());
    step = 2;
    wake.notify_all();
  }
  worker.join();
  EXPECT_EQ(before, 1);
  EXPECT_EQ(after, 0);
  EXPECT_EQ(SharesSeen(), 0);
  EXPECT_EQ(SharesSeenOnWorker(), 0);
}

// The start-up statement carries the id and the login's key beside its text, never in it
// (deliberate mend: they were literals, and every program sharing the database role could
// read the key in the server's activity view); the server reads them back exactly.
TEST_F(SessionUserServerTest, IdAndKeyTravelBesideTheText) {
  const struct {
    QString Id, Key;
  } cases[] = {
      {QStringLiteral("5f0c1d2e-0000-4000-8000-000000000001"), QStringLiteral("ab12")},
      {QString(), QString()},
      {QStringLiteral("x'; DROP TABLE t; --"), QStringLiteral("k'; --\\ ключ")},
  };
  PGconn* raw = ClientSession(std::string());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Key.toStdString());
    const QString sql = TkvConnection::SessionUserSQL();
    EXPECT_EQ(sql, QStringLiteral("SELECT set_config('var.oper_id_user', convert_from($1, 'UTF8') COLLATE \"default\", "
                                  "false), set_config('var.oper_session_key', convert_from($2, 'UTF8') COLLATE "
                                  "\"default\", false);"));
    EXPECT_EQ(TkvConnection::SessionUserParams(c.Id, c.Key), (QList<QByteArray>{c.Id.toUtf8(), c.Key.toUtf8()}));
    ASSERT_TRUE(TkvConnection::ExecSessionUser(raw, c.Id, c.Key)) << PQerrorMessage(raw);
    PGresult* res = PQexec(raw, "SELECT current_setting('var.oper_id_user'), current_setting('var.oper_session_key')");
    ASSERT_EQ(PQresultStatus(res), PGRES_TUPLES_OK);
    EXPECT_EQ(QString::fromUtf8(PQgetvalue(res, 0, 0)), c.Id);
    EXPECT_EQ(QString::fromUtf8(PQgetvalue(res, 0, 1)), c.Key);
    PQclear(res);
  }
  PQfinish(raw);
}

}  // namespace
