// The older units' database object against the stand-in server: texts and numbers come
// back unchanged, only a row set is an answer, a statement that reached the server is
// never repeated, failed connections are retried a bounded number of times, the
// connection text survives any password, and a worker's error box reaches the main
// thread.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <thread>

#include <unistd.h>

#include "models/legacy/kv_test_pg_db.h"
#include "core/kv_mainthread.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_pg_db.h"
#include "support/kv_db_fixture.h"

namespace pg_db_server_test {

class PgDbServerTest : public kvtest::DbTest {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FPrevious = set_legacy_error_box([this](const QString& text) {
      FBoxes << text;
      FBoxOnMainThread.push_back(IsMainThread());
    });
    FDb = std::make_unique<Tj_pg_db>();
    kvtest::PointAtTestServer(FDb.get(), FParams);
    FDb->set_show_errors(true);
    set_decimal_separator(QLatin1Char(','));
  }
  void TearDown() override {
    set_legacy_error_box(FPrevious);
    set_decimal_separator(QLatin1Char('.'));
    FDb.reset();
    kvtest::DbTest::TearDown();
  }

  // The first value of a one-row answer through the object; "<none>" when it gave none.
  QString One(const QString& sql) {
    PGresult* result = FDb->execute_query(sql);
    if (!result) return QStringLiteral("<none>");
    const QString value = PQntuples(result) ? Tj_pg_db::get_value(result, QStringLiteral("v"), 0)
                                            : QStringLiteral("<no row>");
    PQclear(result);
    return value;
  }

  // A port nothing listens on.
  static QString ClosedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QString::number(port);
  }

  std::unique_ptr<Tj_pg_db> FDb;
  QStringList FBoxes;
  std::vector<bool> FBoxOnMainThread;
  TLegacyErrorBox FPrevious;
  std::mt19937 FRandom{19};
};

TEST_F(PgDbServerTest, QuotedTextsComeBackUnchanged) {
  static const char16_t pool[] = {u'\'', u'\\', u'\n', u'\r', u'"', u';', u'a', u' ', u'я', u'Ё', u'%', u'$'};
  std::uniform_int_distribution<int> len(1, 30), pick(0, int(std::size(pool)) - 1);
  QStringList texts{QStringLiteral("C:\\"), QStringLiteral("\\'"), QStringLiteral("'\\")};
  for (int round = 0; round < 300; ++round) {
    QString text;
    for (int k = len(FRandom); k > 0; --k) text.append(QChar(pool[pick(FRandom)]));
    texts << text;
  }
  // one statement, one row per text
  QStringList rows;
  for (int k = 0; k < texts.size(); ++k)
    rows << QStringLiteral("(%1,").arg(k) + sql_text(texts[k]) + QStringLiteral("::text)");
  PGresult* result = FDb->execute_query(QStringLiteral("SELECT v FROM (VALUES ") + rows.join(QLatin1Char(',')) +
                                        QStringLiteral(") AS t(k, v) ORDER BY k"));
  ASSERT_NE(result, nullptr) << FBoxes.join(QLatin1Char('\n')).toStdString();
  ASSERT_EQ(PQntuples(result), texts.size());
  for (int k = 0; k < texts.size(); ++k)
    EXPECT_EQ(Tj_pg_db::get_value(result, QStringLiteral("v"), k), texts[k]) << rows[k].toStdString();
  PQclear(result);
}

TEST_F(PgDbServerTest, FloatLiteralsComeBackToFifteenDigits) {
  std::uniform_real_distribution<double> mantissa(-10, 10);
  std::uniform_int_distribution<int> exponent(-300, 299);
  std::vector<double> values{1e300, -1e300, 0.1, 2.5, 20};
  for (int round = 0; round < 500; ++round) values.push_back(mantissa(FRandom) * std::pow(10.0, exponent(FRandom)));
  QStringList rows;
  for (size_t k = 0; k < values.size(); ++k)
    rows << QStringLiteral("(%1,").arg(k) + float_to_sql(values[k]) + QStringLiteral("::float8)");
  PGresult* result = FDb->execute_query(QStringLiteral("SELECT v FROM (VALUES ") + rows.join(QLatin1Char(',')) +
                                        QStringLiteral(") AS t(k, v) ORDER BY k"));
  ASSERT_NE(result, nullptr) << FBoxes.join(QLatin1Char('\n')).toStdString();
  ASSERT_EQ(PQntuples(result), int(values.size()));
  EXPECT_TRUE(Tj_pg_db::is_null(result, QStringLiteral("v"), 1));  // the marker went as NULL
  for (size_t k = 0; k < values.size(); ++k) {
    if (k == 1) continue;
    const QString back = Tj_pg_db::get_value(result, QStringLiteral("v"), int(k));
    EXPECT_EQ(float_to_str(str_to_float(back)), float_to_str(values[k])) << rows[k].toStdString();
  }
  PQclear(result);
}

TEST_F(PgDbServerTest, ZeroRowsIsAnAnswerAndAStatementWithoutRowsIsNone) {
  PGresult* empty = FDb->execute_query(QStringLiteral("SELECT 1 AS v WHERE false"));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(PQntuples(empty), 0);
  PQclear(empty);
  // the last statement of a text decides
  EXPECT_EQ(One(QStringLiteral("SET var.leg_x = '5';SELECT current_setting('var.leg_x') AS v")), QStringLiteral("5"));
  EXPECT_TRUE(FBoxes.isEmpty());
  EXPECT_EQ(FDb->execute_query(QStringLiteral("SELECT * FROM no_such_table_here")), nullptr);
  ASSERT_EQ(FBoxes.size(), 1);
  // the user reads a Russian sentence first, the server's words below it
  EXPECT_TRUE(FBoxes[0].startsWith(QStringLiteral("execute_query:\nОшибка в запросе к серверу.\nERROR:  relation")))
      << FBoxes[0].toStdString();
  EXPECT_TRUE(FBoxes[0].endsWith(QStringLiteral("\na_query=SELECT * FROM no_such_table_here."))) << FBoxes[0].toStdString();
}

// Deliberate mend: with retry on, an INSERT (no row set) used to be sent again every
// pause for ever; a statement that reached the server now runs once.
TEST_F(PgDbServerTest, MendInsertWithRetryOnRunsOnce) {
  const std::string schema = OwnSchema("leg_pgdb");
  Scalar("CREATE TABLE " + schema + ".t (n integer)");
  FDb->set_retry(true);
  FDb->set_retry_pause(50);
  FDb->set_show_errors(false);
  QElapsedTimer clock;
  clock.start();
  const QString insert = QStringLiteral("INSERT INTO %1.t VALUES (1)").arg(QString::fromStdString(schema));
  EXPECT_EQ(FDb->execute_query(insert), nullptr);
  EXPECT_LT(clock.elapsed(), 5000);
  EXPECT_EQ(Scalar("SELECT count(*) FROM " + schema + ".t"), "1");
  // a statement the server refused is not repeated either
  EXPECT_EQ(FDb->execute_query(insert + QStringLiteral("; SELECT 1/0")), nullptr);
  EXPECT_EQ(Scalar("SELECT count(*) FROM " + schema + ".t"), "1");  // the text ran as one transaction
}

// Deliberate mend: a failed connection is retried, but a bounded number of times.
TEST_F(PgDbServerTest, MendFailedConnectionsAreRetriedBoundedTimes) {
  FDb->set_port(ClosedPort());
  FDb->set_retry(true);
  FDb->set_retry_pause(20);
  FDb->set_retry_limit(2);
  EXPECT_EQ(FDb->execute_query(QStringLiteral("SELECT 1 AS v")), nullptr);
  EXPECT_EQ(FBoxes.size(), 3);  // the first attempt and two repeats
  FBoxes.clear();
  FDb->set_retry(false);
  EXPECT_EQ(FDb->execute_query(QStringLiteral("SELECT 1 AS v")), nullptr);
  EXPECT_EQ(FBoxes.size(), 1);
  EXPECT_TRUE(FBoxes[0].startsWith(QStringLiteral("execute_query:\n")));
  FBoxes.clear();
  FDb->set_show_errors(false);
  EXPECT_EQ(FDb->execute_query(QStringLiteral("SELECT 1 AS v")), nullptr);
  EXPECT_TRUE(FBoxes.isEmpty());
}

// Deliberate mend: the values of the connection text are quoted and sent as UTF-8, so a
// password with a blank, a quote, a backslash or a Cyrillic letter logs in.
TEST_F(PgDbServerTest, MendAnyPasswordLogsIn) {
  const QString role = QStringLiteral("leg_pw_%1").arg(getpid());
  const QString password = QStringLiteral("па роль'\\x");
  QString literal = password;
  literal.replace(QLatin1Char('\''), QStringLiteral("''"));
  // the database lets in only the roles it names
  const QString database = QLatin1Char('"') + FParams.Database + QLatin1Char('"');
  // the database's owner grants the way in, the administrative login makes the role
  const auto drop = [&] {
    Scalar(("DO $$ BEGIN IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '" + role + "') THEN REVOKE CONNECT ON "
            "DATABASE " + database + " FROM " + role + "; END IF; END $$")
               .toStdString());
    AdminScalar(("SET client_min_messages = warning; DROP ROLE IF EXISTS " + role).toStdString());
  };
  drop();
  AdminScalar(("CREATE ROLE " + role + " LOGIN PASSWORD '" + literal + "'").toStdString());
  Scalar(("GRANT CONNECT ON DATABASE " + database + " TO " + role).toStdString());
  FDb->set_user(role);
  FDb->set_password(password);
  PGconn* handle = FDb->connect();
  EXPECT_EQ(PQstatus(handle), CONNECTION_OK) << Tj_pg_db::error_message(handle).toStdString();
  FDb->disconnect(handle);
  EXPECT_EQ(One(QStringLiteral("SELECT current_user::text || ' ' || current_setting('client_encoding') AS v")),
            role + QStringLiteral(" UTF8"));
  drop();
}

TEST_F(PgDbServerTest, ConnectionTextTakesTheMainConnectionsHostChoice) {
  struct Case {
    const char* host;
    const char* key;
  };
  for (const Case c : {Case{"127.0.0.1", "hostaddr"}, Case{"::1", "hostaddr"}, Case{"db.example.org", "host"}}) {
    FDb->set_host(QString::fromLatin1(c.host));
    const QByteArray text = FDb->connect_text().toUtf8();
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(text.constData(), &error);
    ASSERT_NE(options, nullptr) << error;
    QString host, hostaddr, encoding, application, timeout;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
      const QString value = o->val ? QString::fromUtf8(o->val) : QString();
      if (qstrcmp(o->keyword, "host") == 0) host = value;
      if (qstrcmp(o->keyword, "hostaddr") == 0) hostaddr = value;
      if (qstrcmp(o->keyword, "client_encoding") == 0) encoding = value;
      if (qstrcmp(o->keyword, "application_name") == 0) application = value;
      if (qstrcmp(o->keyword, "connect_timeout") == 0) timeout = value;
    }
    PQconninfoFree(options);
    EXPECT_EQ(qstrcmp(c.key, "host") == 0 ? host : hostaddr, QString::fromLatin1(c.host));
    EXPECT_TRUE((qstrcmp(c.key, "host") == 0 ? hostaddr : host).isEmpty());
    EXPECT_EQ(encoding, QStringLiteral("UTF8"));
    EXPECT_EQ(application, QStringLiteral("Vuveduv Aduzod"));
    EXPECT_EQ(timeout, QStringLiteral("20"));
  }
}

TEST_F(PgDbServerTest, TargetAndStartUpStatements) {
  FDb->set_startup_sql(QStringLiteral("SET var.leg_start = 'on'"));
  EXPECT_EQ(One(QStringLiteral("SELECT current_setting('var.leg_start', true) AS v")), QStringLiteral("on"));
  // another database of the same server: no start-up statements there
  if (!FParams.ClusterDatabase.isEmpty()) {
    PGconn* handle = FDb->connect(Tj_pg_db_target{QString(), FParams.ClusterDatabase, QString()});
    ASSERT_EQ(PQstatus(handle), CONNECTION_OK) << Tj_pg_db::error_message(handle).toStdString();
    PGresult* result = FDb->execute_query_from_Connect(
        handle, QStringLiteral("SELECT current_database()::text AS v, current_setting('var.leg_start', true) AS s"));
    EXPECT_EQ(Tj_pg_db::get_value(result, QStringLiteral("v"), 0), FParams.ClusterDatabase);
    EXPECT_TRUE(Tj_pg_db::is_null(result, QStringLiteral("s"), 0));
    PQclear(result);
    EXPECT_TRUE(FDb->disconnect(handle));
  }
}

// A set-up the server refuses gives the connection back ended, with the server's reason
// as its error text and no box of its own; execute_query shows that reason once and
// sends nothing again, as for any statement the server had.
TEST_F(PgDbServerTest, FailedStartUpStatementsGiveTheConnectionWithTheirReason) {
  FDb->set_startup_sql(QStringLiteral("SET var.leg_start = 'on';SELECT * FROM no_such_start_table"));
  PGconn* handle = FDb->connect();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(PQstatus(handle), CONNECTION_BAD);  // no session runs without its set-up
  EXPECT_TRUE(Tj_pg_db::error_message(handle).contains(QStringLiteral("no_such_start_table")))
      << Tj_pg_db::error_message(handle).toStdString();
  EXPECT_TRUE(FBoxes.isEmpty()) << FBoxes.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(FDb->disconnect(handle));

  FDb->set_retry(true);
  FDb->set_retry_pause(20);
  FDb->set_retry_limit(2);
  EXPECT_EQ(FDb->execute_query(QStringLiteral("SELECT 1 AS v")), nullptr);
  ASSERT_EQ(FBoxes.size(), 1) << FBoxes.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(FBoxes[0].startsWith(QStringLiteral("execute_query:\n")));
  EXPECT_TRUE(FBoxes[0].contains(QStringLiteral("no_such_start_table"))) << FBoxes[0].toStdString();

  // a good set-up again: the same object connects as before
  FDb->set_startup_sql(QStringLiteral("SET var.leg_start = 'on'"));
  EXPECT_EQ(One(QStringLiteral("SELECT current_setting('var.leg_start', true) AS v")), QStringLiteral("on"));
}

// The host and port of one connection instead of the object's: the object's own point
// nowhere (nothing listens on 127.0.0.2 or on the closed port), the override reaches the
// server; and an override that points nowhere fails although the object's would work.
TEST_F(PgDbServerTest, HostAndPortOverridesTakeThePlaceOfTheSettings) {
  const QString nowhereHost = QStringLiteral("127.0.0.2");
  const QString nowherePort = ClosedPort();
  struct Case {
    QString objectHost, objectPort;
    Tj_pg_db_target target;
    bool connects;
  };
  const Case cases[] = {
      {nowhereHost, FParams.Port, {FParams.Host, QString(), QString()}, true},
      {FParams.Host, nowherePort, {QString(), QString(), FParams.Port}, true},
      {nowhereHost, nowherePort, {FParams.Host, QString(), FParams.Port}, true},
      {FParams.Host, FParams.Port, {nowhereHost, QString(), QString()}, false},
      {FParams.Host, FParams.Port, {QString(), QString(), nowherePort}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.objectHost + QLatin1Char(':') + c.objectPort + QStringLiteral(" -> ") + c.target.host +
                  QLatin1Char(':') + c.target.port)
                     .toStdString());
    FDb->set_host(c.objectHost);
    FDb->set_port(c.objectPort);
    PGconn* plain = FDb->connect();
    EXPECT_EQ(PQstatus(plain) == CONNECTION_OK, c.objectHost == FParams.Host && c.objectPort == FParams.Port);
    FDb->disconnect(plain);
    PGconn* handle = FDb->connect(c.target);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(PQstatus(handle) == CONNECTION_OK, c.connects) << Tj_pg_db::error_message(handle).toStdString();
    if (c.connects) {
      EXPECT_EQ(QString::fromUtf8(PQhostaddr(handle)), FParams.Host);
      EXPECT_EQ(QString::fromUtf8(PQport(handle)), FParams.Port);
      EXPECT_EQ(QString::fromUtf8(PQdb(handle)), FParams.Database);  // an empty field keeps the setting
    } else {
      EXPECT_FALSE(Tj_pg_db::error_message(handle).isEmpty());
    }
    EXPECT_TRUE(FDb->disconnect(handle));
  }
}

TEST_F(PgDbServerTest, FieldAccessors) {
  PGresult* result = FDb->execute_query(QStringLiteral(
      "SELECT NULL::text AS n, ''::text AS e, 'Текст'::text AS \"имя\", 't' AS b1, 'true' AS b2, 'T' AS b3, "
      "'1' AS b4, 'f' AS b5, NULL::bool AS b6, true AS b7"));
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(Tj_pg_db::get_value(result, QStringLiteral("n"), 0), QString());
  EXPECT_EQ(Tj_pg_db::get_value(result, QStringLiteral("missing"), 0), QString());
  EXPECT_EQ(Tj_pg_db::get_value(result, QStringLiteral("e"), 5), QString());  // a row past the end
  EXPECT_TRUE(Tj_pg_db::is_null(result, QStringLiteral("n"), 0));
  EXPECT_FALSE(Tj_pg_db::is_null(result, QStringLiteral("e"), 0));
  EXPECT_TRUE(Tj_pg_db::is_null(result, QStringLiteral("missing"), 0));
  EXPECT_EQ(Tj_pg_db::get_value(result, QStringLiteral("имя"), 0), QStringLiteral("Текст"));
  EXPECT_EQ(Tj_pg_db::get_field_name(result, 2), QStringLiteral("имя"));
  EXPECT_EQ(Tj_pg_db::get_field_name(result, 99), QString());
  const bool expected[] = {true, false, false, false, false, false, true};
  for (int k = 0; k < 7; ++k)
    EXPECT_EQ(Tj_pg_db::get_bool(result, QStringLiteral("b%1").arg(k + 1), 0), expected[k]) << k + 1;
  EXPECT_FALSE(Tj_pg_db::get_bool(result, QStringLiteral("missing"), 0));
  PQclear(result);
  EXPECT_EQ(Tj_pg_db::error_message(nullptr), QString());
  EXPECT_FALSE(FDb->disconnect(nullptr));
  EXPECT_EQ(Tj_pg_db::get_value(nullptr, QStringLiteral("v"), 0), QString());
}

// A load on a worker (the wait form's thread): its statements run there, its error box
// is shown by the main thread.
TEST_F(PgDbServerTest, WorkerThreadRunsStatementsAndHandsItsBoxToTheMainThread) {
  QString answer;
  std::thread worker([&] {
    answer = One(QStringLiteral("SELECT 'из потока'::text AS v"));
    FDb->execute_query(QStringLiteral("SELECT * FROM no_such_table_here"));
  });
  JoinServing(worker);
  EXPECT_EQ(answer, QStringLiteral("из потока"));
  ASSERT_EQ(FBoxes.size(), 1);
  EXPECT_TRUE(FBoxOnMainThread[0]);
}

TEST(PgDbSettingsTest, DefaultsAndDataSet) {
  Tj_pg_db db;
  EXPECT_EQ(db.dbname(), QStringLiteral("developer"));
  EXPECT_EQ(db.user(), QStringLiteral("postgres"));
  EXPECT_EQ(db.port(), QStringLiteral("5432"));
  EXPECT_TRUE(db.retry());
  EXPECT_EQ(db.retry_pause(), 5000);
  EXPECT_FALSE(db.show_errors());
  EXPECT_TRUE(db.startup_sql().isEmpty());
  Tj_ds_pg ds;
  EXPECT_EQ(ds.record_count, 0);
  ds.field_count = 1;
  ds.field_names = {QStringLiteral("a")};
  ds.field_captions = {QStringLiteral("А")};
  ds.records = {{QVariant(1)}};
  ds.record_count = 1;
  ds.clear();
  EXPECT_EQ(ds.record_count, 0);
  EXPECT_EQ(ds.field_count, 0);
  EXPECT_TRUE(ds.records.empty() && ds.field_names.empty() && ds.field_captions.empty());
}

}  // namespace pg_db_server_test
