// Per-thread libpq handles: connect strings, error-code texts, idle closing, threads,
// cancel, settings changes and connections lost inside a transaction.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <barrier>
#include <chrono>
#include <memory>
#include <thread>
#include <unistd.h>

#include "db/kv_clusterlist.h"
#include "db/kv_connection.h"
#include "db/kv_query.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "support/kv_test_errors.h"

namespace {

using kvtest::ErrorOf;

// Values libpq reads back from a connect string.
std::map<std::string, std::string> ParseConnInfo(const QString& text) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(text.toUtf8().constData(), &error);
  std::map<std::string, std::string> values;
  // A null result means libpq could not parse the text. Its message is allocated by libpq, may
  // itself be null when memory ran out, and is freed with PQfreemem. The key "<error>" cannot
  // clash with a real keyword.
  if (!options) {
    values["<error>"] = error ? error : "?";
    PQfreemem(error);
    return values;
  }
  // The option array ends at a null keyword. Options absent from the string have a null value and
  // stay out of the map, while one given as empty is kept as "", so a test can tell the two apart.
  for (PQconninfoOption* o = options; o->keyword; ++o)
    if (o->val) values[o->keyword] = o->val;
  PQconninfoFree(options);
  return values;
}

TEST(ConnectString, ItemsInOrderWithTheDefaultPort) {
  TkvConnection c;
  c.SetHost(QStringLiteral("10.0.0.5"));
  c.SetDataBase(QStringLiteral("rudoded"));
  c.SetUserName(QStringLiteral("u1"));
  c.SetPassword(QStringLiteral("secret"));
  EXPECT_EQ(c.GetConnectString(), QStringLiteral("hostaddr=10.0.0.5 dbname=rudoded user=u1 password=secret port=5432"));
  EXPECT_EQ(c.ApplicationName(), QStringLiteral("Vuveduv Aduzod"));
}

TEST(ConnectString, ValuesWithBlanksQuotesBackslashesAndEmptyParseBack) {
  struct Case {
    QString Password;
  } cases[] = {{QStringLiteral("two words")}, {QStringLiteral("it's")}, {QStringLiteral("back\\slash")},
               {QStringLiteral(" 'a\\' b= ")}, {QString()}, {QStringLiteral("пароль с пробелом")}};
  for (const Case& tc : cases) {
    TkvConnection c;
    c.SetHost(QStringLiteral("127.0.0.1"));
    c.SetDataBase(QStringLiteral("my db"));
    c.SetUserName(QStringLiteral("o'neil"));
    c.SetPassword(tc.Password);
    const auto values = ParseConnInfo(c.GetConnectString());
    // Stops here on a parse error, since at() below would throw on the missing keys and hide the
    // offending string.
    ASSERT_EQ(values.count("<error>"), 0u) << c.GetConnectString().toStdString();
    EXPECT_EQ(values.at("password"), tc.Password.toStdString()) << c.GetConnectString().toStdString();
    EXPECT_EQ(values.at("dbname"), "my db");
    EXPECT_EQ(values.at("user"), "o'neil");
    EXPECT_EQ(values.at("hostaddr"), "127.0.0.1");
    // An empty value must not swallow the next item.
    EXPECT_EQ(values.at("port"), "5432");
  }
}

TEST(ConnectString, ClusterKeyReplacesHostDatabaseAndPortAndNamesAreLookedUp) {
  TkvConnection c;
  c.SetHost(QStringLiteral("10.0.0.5"));
  c.SetDataBase(QStringLiteral("main"));
  c.SetPort(6000);
  TkvDBCluster full{QStringLiteral("other"), QStringLiteral("10.0.0.9"), 7000, 3};
  // Empty texts and port -1 mean "not given": each such item falls back to the connection's own
  // setting, as the second round of checks shows.
  TkvDBCluster empty{QString(), QString(), -1, 4};
  auto v = ParseConnInfo(c.BuildConnectString(&full));
  EXPECT_EQ(v["hostaddr"], "10.0.0.9");
  EXPECT_EQ(v["dbname"], "other");
  EXPECT_EQ(v["port"], "7000");
  v = ParseConnInfo(c.BuildConnectString(&empty));
  EXPECT_EQ(v["hostaddr"], "10.0.0.5");
  EXPECT_EQ(v["dbname"], "main");
  EXPECT_EQ(v["port"], "6000");
  c.SetHost(QStringLiteral("db.example.org"));
  // A numeric address goes under hostaddr, which libpq does not resolve; a name must go under host
  // or the lookup would not happen.
  EXPECT_TRUE(c.GetConnectString().startsWith(QStringLiteral("host=db.example.org ")));
}

TEST(ErrorTexts, FirstRegisteredCodeContainedCaseSensitivelyReplacesTheMessage) {
  TkvConnection c;
  // An empty code is contained in any message, so if it were stored first it would replace them
  // all. The "plain" case below would then give "ignored".
  c.AddErrorText(QString(), QStringLiteral("ignored"));
  c.AddErrorText(QStringLiteral("USER_NOT_EXISTS"), QStringLiteral("Пользователь не зарегистрирован"));
  c.AddErrorText(QStringLiteral("INCORRECT_CALC"), QStringLiteral("Ошибка расчёта"));
  // Registration compares codes without regard to case, so this counts as a duplicate of
  // USER_NOT_EXISTS and is dropped. Had it been stored, the message user_not_exists below would
  // come back as the second text instead of unchanged.
  c.AddErrorText(QStringLiteral("user_not_exists"), QStringLiteral("second text ignored"));
  // CALC also stands inside INCORRECT_CALC but was registered later, so that message keeps the
  // longer code's text; "a CALC b" matches this one alone.
  c.AddErrorText(QStringLiteral("CALC"), QStringLiteral("Короткий код"));
  struct Case {
    QString Message, Expected;
  } cases[] = {
      {QStringLiteral("ERROR: x USER_NOT_EXISTS y"), QStringLiteral("Пользователь не зарегистрирован")},
      // both codes inside: the one registered first wins, wherever it stands
      {QStringLiteral("INCORRECT_CALC and USER_NOT_EXISTS"), QStringLiteral("Пользователь не зарегистрирован")},
      {QStringLiteral("INCORRECT_CALC"), QStringLiteral("Ошибка расчёта")},
      {QStringLiteral("a CALC b"), QStringLiteral("Короткий код")},
      {QStringLiteral("user_not_exists"), QStringLiteral("user_not_exists")},  // case-sensitive
      {QStringLiteral("plain"), QStringLiteral("plain")},
      {QString(), QString()},
  };
  for (const Case& tc : cases) EXPECT_EQ(c.MapErrorText(tc.Message), tc.Expected) << tc.Message.toStdString();
}

TEST(ClusterList, FindsByIdAndStoresCopies) {
  TkvClusterList list;
  TkvDBCluster source{QStringLiteral("db"), QStringLiteral("10.1.1.1"), 5433, 7};
  TkvDBCluster* stored = list.Add(source);
  // Changing the source after Add shows that the list keeps its own copy. The returned pointer
  // leads to that stored copy, the same one Find gives.
  source.Name = QStringLiteral("changed");
  EXPECT_EQ(list.Find(7, true), stored);
  EXPECT_EQ(stored->Name, QStringLiteral("db"));
  EXPECT_EQ(list.Find(8, false), nullptr);
  // The second argument decides what a missing id does: true raises, false returns null.
  EXPECT_EQ(ErrorOf([&] { list.Find(8, true); }), QStringLiteral("Не удалось найти описание кластера с id=8"));
}

// ---------------------------------------------------------------------------------------

class ConnectionTest : public kvtest::DbTest {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    static int counter = 0;
    // Process id and counter make the name unique to one test, so Backends() does not count
    // sessions of an earlier test that are still leaving the server.
    FAppName = QStringLiteral("kvtest-conn-%1-%2").arg(getpid()).arg(++counter);
    Scalar("SET client_min_messages = warning");
    FConnection = MakeConnection();
  }
  void TearDown() override {
    // The connection goes first, closing its handles. The timer interval is static and outlives
    // the fixture, so it is put back, or the 50 ms some tests set would reach later tests.
    FConnection.reset();
    TkvConnection::SetIdleTimerInterval(TkvConnection::IdleTimerInterval);
    kvtest::DbTest::TearDown();
  }

  std::unique_ptr<TkvConnection> MakeConnection() {
    auto c = kvtest::MakeTestConnection(FParams, FAppName);
    return c;
  }

  // Counts sessions as the server sees them, over the fixture's own connection, whereas
  // ConnectionsCount() tells what the client side holds. The two can differ briefly after a close.
  int Backends() {
    return std::stoi(Scalar("SELECT count(*) FROM pg_stat_activity WHERE application_name = '" +
                            FAppName.toStdString() + "'"));
  }

  // Serves the event loop (the reaper lives there) until the condition holds.
  bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000) {
    QElapsedTimer t;
    t.start();
    // The condition is tried before the clock, so one that already holds succeeds at once. Tests
    // also use the false result: EXPECT_FALSE around a 400 ms wait states that nothing was closed
    // in that time while the reaper had its chances to run.
    while (!condition()) {
      if (t.elapsed() > timeoutMs) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(10);
    }
    return true;
  }

  // The pid identifies the server session, so two different answers from one thread prove that a
  // reconnect took place.
  QString BackendPid(TkvQuery& q) {
    q.ExecSQL(QStringLiteral("SELECT pg_backend_pid() AS pid"));
    return q.GetString(QStringLiteral("pid"));
  }

  QString FAppName;
  std::unique_ptr<TkvConnection> FConnection;
};

TEST_F(ConnectionTest, OpenGivesTheThreadOneHandleAndReportsConnectedEachTime) {
  int connected = 0;
  FConnection->OnConnected = [&](QObject* sender) {
    EXPECT_EQ(sender, FConnection.get());
    ++connected;
  };
  EXPECT_FALSE(FConnection->Connected());
  ASSERT_TRUE(FConnection->Open());
  EXPECT_TRUE(FConnection->Connected());
  EXPECT_NE(FConnection->GetPGConn(), nullptr);
  PGconn* first = FConnection->GetPGConn();
  ASSERT_TRUE(FConnection->Open());  // found: no new connection, reported again
  EXPECT_EQ(FConnection->GetPGConn(), first);
  // Two opens, two reports, though the second found the existing handle.
  EXPECT_EQ(connected, 2);
  EXPECT_EQ(FConnection->ConnectionsCount(), 1);
  EXPECT_EQ(Backends(), 1);
  FConnection->SetConnected(false);
  EXPECT_FALSE(FConnection->Connected());
  EXPECT_TRUE(WaitFor([&] { return Backends() == 0; }));  // backends leave a moment after
}

TEST_F(ConnectionTest, FailedConnectReportsOrReturnsFalseWhenSilent) {
  FConnection->SetPassword(QStringLiteral("wrong password 'x'"));
  // The first argument asks for silence: failure comes back as false, with no exception and no
  // call of OnError. The second is the handle's lifetime in milliseconds, the third makes it
  // shared and the last names the cluster.
  EXPECT_FALSE(FConnection->Connect(true, 10000, false, nullptr));
  const QString message = ErrorOf([&] { FConnection->Open(); });
  EXPECT_TRUE(message.startsWith(QStringLiteral("Не удалось подключиться к серверу. "))) << message.toStdString();
  EXPECT_TRUE(message.contains(QStringLiteral("password authentication failed"))) << message.toStdString();
  QString reported;
  // With a handler set, the text goes to it and Open returns false; without one, as just above,
  // Open raises the same text.
  FConnection->OnError = [&](QObject*, const QString& text) { reported = text; };
  EXPECT_FALSE(FConnection->Open());
  EXPECT_TRUE(reported.startsWith(QStringLiteral("Не удалось подключиться к серверу. ")));
  EXPECT_EQ(FConnection->ConnectionsCount(), 0);
  // A query reports the missing handle after the connection's own report.
  TkvQuery q(nullptr, FConnection.get());
  reported.clear();
  EXPECT_EQ(ErrorOf([&] { q.ExecSQL(QStringLiteral("SELECT 1")); }),
            QStringLiteral("Отсутствует подключение к базе данных."));
  EXPECT_TRUE(reported.startsWith(QStringLiteral("Не удалось подключиться к серверу. ")));
  FConnection->OnError = nullptr;
  // With no handler the connection's own exception ends the call first, so the caller sees the
  // cause instead of the query's general text.
  EXPECT_TRUE(ErrorOf([&] { q.ExecSQL(QStringLiteral("SELECT 1")); })
                  .startsWith(QStringLiteral("Не удалось подключиться к серверу. ")));
}

TEST_F(ConnectionTest, PasswordWithBlanksAndQuotesConnects) {
  const std::string role = "kvtest_pw_" + std::to_string(getpid());
  const QString password = QStringLiteral("pa ss 'quoted' back\\slash");
  AdminScalar("CREATE ROLE " + role + " LOGIN PASSWORD E'pa ss \\'quoted\\' back\\\\slash'");
  ASSERT_FALSE(HasFailure());
  FConnection->SetUserName(QString::fromStdString(role));
  FConnection->SetPassword(password);
  EXPECT_EQ(ErrorOf([&] { FConnection->Open(); }), QStringLiteral("<no error>"));
  EXPECT_TRUE(FConnection->Connected());
  FConnection->CloseAll();
  AdminScalar("DROP ROLE " + role);
}

TEST_F(ConnectionTest, SettingChangeClosesIdleHandlesAndDefersHandlesInUse) {
  ASSERT_TRUE(FConnection->Open());
  FConnection->SetHost(FParams.Host);  // same value: kept
  EXPECT_EQ(FConnection->ConnectionsCount(), 1);
  FConnection->SetPassword(FParams.Password + QStringLiteral("x"));
  // An idle handle was opened with the old password and is closed at once, without waiting for the
  // next use.
  EXPECT_EQ(FConnection->ConnectionsCount(), 0);
  EXPECT_TRUE(WaitFor([&] { return Backends() == 0; }));  // backends leave a moment after
  FConnection->SetPassword(FParams.Password);

  {
    TkvHandleGuard held(FConnection.get());
    ASSERT_TRUE(held);
    // Setting the name there and back leaves the settings as they were, yet the handle is still
    // closed on release: the first change marks it, and the second does not take the mark away.
    FConnection->SetDataBase(FParams.Database + QStringLiteral("_other"));
    FConnection->SetDataBase(FParams.Database);
    // Still usable while held.
    PGresult* r = PQexec(held.Conn(), "SELECT 1");
    EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK);
    PQclear(r);
    EXPECT_EQ(FConnection->ConnectionsCount(), 1);
  }
  EXPECT_EQ(FConnection->ConnectionsCount(), 0);  // closed on release
  EXPECT_TRUE(WaitFor([&] { return Backends() == 0; }));  // backends leave a moment after
}

TEST_F(ConnectionTest, SettingChangeInsideATransactionWaitsForItsEnd) {
  // the client role makes nothing in public: the table goes into a schema of the test's own
  const QString table = QString::fromStdString(OwnSchema("kvtest_conn")) + QStringLiteral(".tx");
  Scalar("CREATE TABLE " + table.toStdString() + " (n int)");
  TkvQuery q(nullptr, FConnection.get());
  ASSERT_TRUE(q.StartTransaction());
  ASSERT_TRUE(q.ExecSQL(QStringLiteral("INSERT INTO %1 VALUES (1)").arg(table)));
  FConnection->SetPort(FConnection->Port() + 1);
  FConnection->SetPort(static_cast<uint16_t>(FParams.Port.toInt()));
  // Closing now would roll the insert back on the server, so the marked handle stays until the
  // transaction ends.
  EXPECT_EQ(FConnection->ConnectionsCount(), 1);
  EXPECT_TRUE(q.Commit());
  // Commit closes the marked handle after the server has committed; the row counted next shows
  // that order.
  EXPECT_EQ(FConnection->ConnectionsCount(), 0);
  EXPECT_EQ(Scalar("SELECT count(*) FROM " + table.toStdString()), "1");
  Scalar("DROP TABLE " + table.toStdString());
}

TEST_F(ConnectionTest, ReaperClosesIdleHandlesButNotHeldPermanentOrInTransaction) {
  TkvConnection::SetIdleTimerInterval(50);
  // A lifetime of 150 ms against a 50 ms timer: the handle expires after about three ticks, well
  // inside the default wait of five seconds.
  ASSERT_TRUE(FConnection->Connect(false, 150, false, nullptr));
  ASSERT_TRUE(WaitFor([&] { return FConnection->ConnectionsCount() == 0; }));
  EXPECT_TRUE(WaitFor([&] { return Backends() == 0; }));  // backends leave a moment after

  // Held: never closed, however long.
  {
    TkvHandleGuard held(FConnection.get());
    ASSERT_TRUE(held);
    // The lifetime is shortened on the handle itself, so it runs out several times during the 400
    // ms wait and just the guard keeps it open. Thread id 0 stands for the calling thread.
    FConnection->FindHandle(0, nullptr)->Lifetime = 100;
    EXPECT_FALSE(WaitFor([&] { return FConnection->ConnectionsCount() == 0; }, 400));
  }
  ASSERT_TRUE(WaitFor([&] { return FConnection->ConnectionsCount() == 0; }));

  // Inside a transaction: kept until it ends.
  TkvQuery q(nullptr, FConnection.get());
  ASSERT_TRUE(FConnection->Connect(false, 100, false, nullptr));
  ASSERT_TRUE(q.StartTransaction());
  // The test holds no guard here; the open transaction alone keeps the handle through four
  // lifetimes.
  EXPECT_FALSE(WaitFor([&] { return FConnection->ConnectionsCount() == 0; }, 400));
  ASSERT_TRUE(q.Rollback());
  ASSERT_TRUE(WaitFor([&] { return FConnection->ConnectionsCount() == 0; }));

  // Lifetime 0, also when asked of a handle that had one.
  ASSERT_TRUE(FConnection->Connect(false, 100, false, nullptr));
  // The handle found here had 100 ms to live and must become permanent. If it kept the old
  // lifetime, it would be gone within the 400 ms wait.
  ASSERT_TRUE(FConnection->Connect(true, 0, true, nullptr));
  EXPECT_FALSE(WaitFor([&] { return FConnection->ConnectionsCount() == 0; }, 400));
  EXPECT_EQ(FConnection->CloseIdleHandles(), 0);
  // Permanent means out of the reaper's reach: an explicit disconnect still closes the handle.
  FConnection->Disconnect();
  EXPECT_EQ(FConnection->ConnectionsCount(), 0);
}

TEST_F(ConnectionTest, ACopyHoldsItsHandleAgainstTheReaperAndSettingChanges) {
  const std::string table = OwnSchema("kvtest_conn") + ".copy";
  Scalar("CREATE TABLE " + table + " (n int, t text)");
  TkvConnection::SetIdleTimerInterval(50);
  {
    TkvHandleGuard held(FConnection.get());
    ASSERT_TRUE(held);
    FConnection->FindHandle(0, nullptr)->Lifetime = 50;
    TkvQuery q(nullptr, FConnection.get());
    ASSERT_TRUE(q.ExecSQL(QStringLiteral("COPY %1 FROM STDIN").arg(QString::fromStdString(table))));
    // The session now waits for rows, and closing the handle at this point would abort the load.
    // Both threats follow: the password change marks the handle, and the 300 ms wait is six times
    // its lifetime.
    EXPECT_EQ(q.Status(), PGRES_COPY_IN);
    FConnection->SetPassword(FParams.Password + QStringLiteral("changed"));
    FConnection->SetPassword(FParams.Password);
    EXPECT_FALSE(WaitFor([&] { return FConnection->ConnectionsCount() == 0; }, 300));
    // COPY's text format: a tab between columns, a newline after each row. The length passed on is
    // in UTF-8 bytes, not letters.
    const QByteArray rows = QStringLiteral("1\tодин\n2\tдва\n").toUtf8();
    ASSERT_EQ(PQputCopyData(held.Conn(), rows.constData(), static_cast<int>(rows.size())), 1);
    ASSERT_EQ(PQputCopyEnd(held.Conn(), nullptr), 1);
    // libpq leaves the COPY state once PQgetResult has returned null, so the results are read to
    // the end after the first one is checked.
    PGresult* r = PQgetResult(held.Conn());
    EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQresultErrorMessage(r);
    PQclear(r);
    while ((r = PQgetResult(held.Conn()))) PQclear(r);
  }
  EXPECT_EQ(FConnection->ConnectionsCount(), 0);  // marked by the change, closed at release
  EXPECT_EQ(Scalar("SELECT string_agg(t, ',' ORDER BY n) FROM " + table), "один,два");
  Scalar("DROP TABLE " + table);
}

TEST_F(ConnectionTest, SharedHandleServesEveryKeyUnsharedOnlyItsOwn) {
  // The cluster repeats the fixture's own server, so connecting works, but its handle is filed
  // under the cluster and is not found under the null key.
  TkvDBCluster cluster{FParams.Database, FParams.Host, FParams.Port.toInt(), 1};
  ASSERT_TRUE(FConnection->Connect(false, 10000, false, &cluster));
  EXPECT_NE(FConnection->FindHandle(0, &cluster), nullptr);
  EXPECT_EQ(FConnection->FindHandle(0, nullptr), nullptr);
  EXPECT_FALSE(FConnection->Connected());
  ASSERT_TRUE(FConnection->Connect(false, 0, true, nullptr));
  // The unshared handle could not serve the shared request, so a second one was opened.
  EXPECT_EQ(FConnection->ConnectionsCount(), 2);
  TPGHandle* shared = FConnection->FindHandle(0, nullptr);
  ASSERT_NE(shared, nullptr);
  EXPECT_TRUE(shared->Shared);
  EXPECT_EQ(FConnection->FindHandle(0, &cluster), shared);  // the shared one, though added later
  FConnection->CloseAll();
  EXPECT_EQ(FConnection->ConnectionsCount(), 0);  // own thread: permanent handles close too
}

TEST_F(ConnectionTest, ThreadsGetTheirOwnHandlesAndFreeThemWhenTheyEnd) {
  constexpr int kThreads = 6;
  // Six workers and the main thread meet twice. Between the meetings the workers are alive and
  // idle, which is when their handles and backends can be counted; after the second they end.
  std::barrier sync(kThreads + 1);
  std::atomic<int> failures{0};
  std::vector<QString> pids(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      try {
        TkvQuery q(nullptr, FConnection.get());
        for (int n = 0; n < 20; ++n) {
          q.ExecSQL(QStringLiteral("SELECT %1 + %2 AS s").arg(i).arg(n));
          // Each sum depends on the thread and the round, so an answer that reached the wrong
          // thread would most likely show as a wrong number.
          if (q.GetInt(QStringLiteral("s")).Value() != i + n) ++failures;
        }
        pids[static_cast<size_t>(i)] = BackendPid(q);
      } catch (...) {
        ++failures;
      }
      sync.arrive_and_wait();  // all connected
      sync.arrive_and_wait();  // counted
    });
  sync.arrive_and_wait();
  EXPECT_EQ(FConnection->ConnectionsCount(), kThreads);
  EXPECT_EQ(Backends(), kThreads);
  sync.arrive_and_wait();
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  // std::unique compares neighbours, so equal pids must first be brought together.
  std::sort(pids.begin(), pids.end());
  EXPECT_EQ(std::unique(pids.begin(), pids.end()), pids.end()) << "two threads shared a backend";
  // The handles were freed as their threads ended; nobody closed them by hand.
  EXPECT_EQ(FConnection->ConnectionsCount(), 0);
  EXPECT_TRUE(WaitFor([&] { return Backends() == 0; }));
}

TEST_F(ConnectionTest, CancelStopsALongStatementOfAnotherThread) {
  std::atomic<TkvThreadId> worker{0};
  QString error;
  QElapsedTimer elapsed;
  elapsed.start();
  std::thread t([&] {
    // Stored before the statement starts, so once the server shows the sleep, the id is known to
    // the main thread.
    worker = KvCurrentThreadId();
    TkvQuery q(nullptr, FConnection.get());
    error = ErrorOf([&] { q.ExecSQL(QStringLiteral("SELECT pg_sleep(30)")); });
  });
  ASSERT_TRUE(WaitFor([&] {
    // the activity view shows no statement of the client role: what it waits for
    return AdminScalar("SELECT count(*) FROM pg_stat_activity WHERE application_name = '" + FAppName.toStdString() +
                       "' AND wait_event = 'PgSleep'") == "1";
  }));
  FConnection->CancelQuery(worker);
  t.join();
  // The clock started before the thread, so the wait for the sleep to begin counts too. Less than
  // 15 of the 30 seconds means the statement was cut short.
  EXPECT_LT(elapsed.elapsed(), 15000);
  EXPECT_TRUE(error.contains(QStringLiteral("canceling statement due to user request"))) << error.toStdString();
  FConnection->CancelQuery(worker);  // thread gone: nothing to cancel, no crash
}

TEST_F(ConnectionTest, LostConnectionInsideATransactionMakesCommitRaise) {
  const std::string table = OwnSchema("kvtest_conn") + ".lost";
  Scalar("CREATE TABLE " + table + " (n int)");
  TkvQuery q(nullptr, FConnection.get());
  ASSERT_TRUE(q.StartTransaction());
  ASSERT_TRUE(q.ExecSQL(QStringLiteral("INSERT INTO %1 VALUES (1)").arg(QString::fromStdString(table))));
  const QString pid = BackendPid(q);
  AdminScalar("SELECT pg_terminate_backend(" + pid.toStdString() + ")");
  // Terminating sends a signal and returns, so the test waits until the backend is really gone
  // before it commits.
  ASSERT_TRUE(WaitFor([&] { return Scalar("SELECT count(*) FROM pg_stat_activity WHERE pid = " + pid.toStdString()) == "0"; }));

  // The text depends on how the broken socket shows itself, so any error will do. The retry
  // matters more: on a new session the server accepts a COMMIT outside a transaction with a mere
  // warning, and the lost insert would pass for saved unless the loss is remembered.
  EXPECT_NE(ErrorOf([&] { q.Commit(); }), QStringLiteral("<no error>"));
  // Retrying reconnects underneath, but the transaction is gone: still an error.
  EXPECT_EQ(ErrorOf([&] { q.Commit(); }), dbsTransactionLost);
  EXPECT_EQ(Scalar("SELECT count(*) FROM " + table), "0");
  // The thread's connection works again.
  EXPECT_NE(BackendPid(q), pid);
  // Once reported, the loss no longer stands in the way: a new transaction on the new session runs
  // to a normal commit.
  EXPECT_TRUE(q.StartTransaction());
  EXPECT_TRUE(q.ExecSQL(QStringLiteral("INSERT INTO %1 VALUES (2)").arg(QString::fromStdString(table))));
  EXPECT_TRUE(q.Commit());
  EXPECT_EQ(Scalar("SELECT count(*) FROM " + table), "1");
  Scalar("DROP TABLE " + table);
}

TEST_F(ConnectionTest, LostConnectionOutsideATransactionReconnectsQuietly) {
  TkvQuery q(nullptr, FConnection.get());
  const QString pid = BackendPid(q);
  AdminScalar("SELECT pg_terminate_backend(" + pid.toStdString() + ")");
  ASSERT_TRUE(WaitFor([&] { return Scalar("SELECT count(*) FROM pg_stat_activity WHERE pid = " + pid.toStdString()) == "0"; }));
  // The first statement meets the closed socket; afterwards the handle is reconnected.
  ErrorOf([&] { BackendPid(q); });
  QString next;
  EXPECT_EQ(ErrorOf([&] { next = BackendPid(q); }), QStringLiteral("<no error>"));
  EXPECT_FALSE(next.isEmpty());
  EXPECT_NE(next, pid);
  // The contrast with the previous test: the session was lost here too, but no transaction was
  // open, so Commit has no loss to report.
  EXPECT_TRUE(q.Commit());  // nothing lost: an ordinary (empty) COMMIT
}

TEST_F(ConnectionTest, DestroyingTheConnectionClosesEveryHandle) {
  ASSERT_TRUE(FConnection->Open());
  // The worker's handle is permanent, yet it goes when its thread ends. The join makes that
  // certain before the count below, which then finds just the handle from Open.
  std::thread([&] { FConnection->Connect(false, 0, true, nullptr); }).join();  // freed at thread end
  EXPECT_EQ(FConnection->ConnectionsCount(), 1);
  ASSERT_TRUE(FConnection->Connect(false, 0, true, nullptr));
  // Destruction must close even the permanent handle asked for just above, so the server is left
  // with no session of this name.
  FConnection.reset();
  EXPECT_TRUE(WaitFor([&] { return Backends() == 0; }));
}

}  // namespace
