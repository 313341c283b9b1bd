// Texts and ids through the older units' literal writers against the stand-in server:
// each comes back as it was and runs no statement of its own whether the session reads
// plain literals with backslash escapes or not; the database object refuses a session
// that does, and PGOPTIONS cannot make one.

#include <gtest/gtest.h>

#include <QUuid>

#include <memory>

#include <unistd.h>

#include "models/legacy/kv_test_pg_db.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_pg_db.h"
#include "support/kv_db_fixture.h"

namespace legacy_literals_server_test {

// %1 is the table a text that escaped its literal would create.
const char* const kHostile[] = {
    "\\'; CREATE TABLE %1(); --",
    "'; CREATE TABLE %1(); --",
    "\\\\'); CREATE TABLE %1(); /*",
    "x'::text; CREATE TABLE %1(); SELECT '",
    "$$; CREATE TABLE %1(); $$",
    "C:\\",
    "\\",
    "a\\'b",
    "O'Brien",
    "\\x41\\n\\t\\'",
    "-- /* */ ;",
    "",
};

// Statements under test run through FDb in sessions that read literals one way or the other. What
// they left behind is checked through Scalar, outside those sessions, so the setting being tried
// does not colour the check.
class LegacyLiteralsTest : public kvtest::LegacyDbTest {
protected:
  // The base may skip or fail before it makes FDb, hence the second look at IsSkipped and
  // HasFatalFailure. ActAsCatalogueEditor has to run before the first connect, because it sets the
  // start-up statements that connect sends.
  void SetUp() override {
    kvtest::LegacyDbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FDb->set_show_errors(true);
    ActAsCatalogueEditor();
    FMarker = QString::fromStdString(OwnSchema("leg_lit")) + QStringLiteral(".injected");
    FPrefix = QStringLiteral("leg_lit_%1_").arg(getpid());
  }
  // GoogleTest calls TearDown even after a skipped SetUp, when there may be no connection to
  // delete through.
  void TearDown() override {
    if (FConn)
      Scalar(("DELETE FROM sh_computing.tbl_combustible_substance_c WHERE name LIKE '" + FPrefix + "%'").toStdString());
    kvtest::LegacyDbTest::TearDown();
  }

  // Puts the marker table in place of %1, so "'; CREATE TABLE %1(); --" would create the very
  // table Injected looks for. Texts without %1 pass through unchanged.
  QStringList Texts() const {
    QStringList texts;
    for (const char* t : kHostile) texts << QString::fromUtf8(t).arg(FMarker);
    return texts;
  }
  // to_regclass answers NULL for a table that does not exist instead of raising an error, so "t"
  // means that some text did run its CREATE TABLE.
  bool Injected() { return Scalar(("SELECT to_regclass('" + FMarker + "') IS NOT NULL").toStdString()) == "t"; }

  // A session of the object, with plain literals read as asked.
  PGconn* Session(bool conforming) {
    // The caller owns the handle and gives it back with disconnect.
    PGconn* handle = FDb->connect();
    EXPECT_EQ(PQstatus(handle), CONNECTION_OK) << Tj_pg_db::error_message(handle).toStdString();
    // The setting is turned off only after connect, since connect refuses a session whose start-up
    // statements turn it off.
    if (!conforming)
      PQclear(FDb->execute_query_from_Connect(handle, QStringLiteral("SET standard_conforming_strings = off")));
    // The server reports each change of this setting to libpq, so the check needs no further query
    // and proves that the SET took effect.
    EXPECT_EQ(QString::fromUtf8(PQparameterStatus(handle, "standard_conforming_strings")),
              conforming ? QStringLiteral("on") : QStringLiteral("off"));
    return handle;
  }
  // The one value of a one-row answer; "<failed: …>" otherwise.
  static QString One(Tj_pg_db* db, PGconn* handle, const QString& sql) {
    PGresult* result = db->execute_query_from_Connect(handle, sql);
    QString value;
    // The column is looked up by the name the server gave it, so a statement may call its value
    // anything. A failure comes back as text, which puts the server's reason into the message of a
    // failed comparison.
    if (PQresultStatus(result) != PGRES_TUPLES_OK || PQntuples(result) != 1)
      value = QStringLiteral("<failed: ") + QString::fromUtf8(PQresultErrorMessage(result)) + QLatin1Char('>');
    else
      value = Tj_pg_db::get_value(result, QString::fromUtf8(PQfname(result, 0)), 0);
    PQclear(result);
    return value;
  }

  QString FMarker, FPrefix;
};

TEST_F(LegacyLiteralsTest, TextsComeBackExactUnderEitherSetting) {
  for (const bool conforming : {true, false}) {
    SCOPED_TRACE(conforming ? "standard_conforming_strings on" : "standard_conforming_strings off");
    PGconn* handle = Session(conforming);
    for (const QString& text : Texts()) {
      EXPECT_EQ(One(FDb.get(), handle, QStringLiteral("SELECT ") + sql_text(text) + QStringLiteral("::text AS v")), text);
      EXPECT_EQ(One(FDb.get(), handle, QStringLiteral("SELECT ") + sql_id(text) + QStringLiteral("::text AS v")), text);
      EXPECT_EQ(One(FDb.get(), handle, QStringLiteral("SELECT E'") + quote_sql(text) + QStringLiteral("'::text AS v")),
                text);
    }
    FDb->disconnect(handle);
    EXPECT_FALSE(Injected());
  }
}

// The catalogue's writers: a hostile name and description are stored as typed, a hostile
// id, user or address fails its own statement and nothing else runs.
TEST_F(LegacyLiteralsTest, CatalogueWritersKeepHostileValuesInsideTheirLiterals) {
  for (const bool conforming : {true, false}) {
    SCOPED_TRACE(conforming ? "standard_conforming_strings on" : "standard_conforming_strings off");
    PGconn* handle = Session(conforming);
    int k = 0;
    for (const QString& text : Texts()) {
      _RARADURU_COMBUSTIBLE_SUBSTANCE_ r;
      // The setting and a counter keep the names apart: in process 4711 with the setting on, the
      // ninth text gives leg_lit_4711_1_8O'Brien. The prefix is also what TearDown deletes by.
      r.name = FPrefix + QString::number(conforming) + QLatin1Char('_') + QString::number(k++) + text;
      r.q = 13.8;
      r.description = text;
      const QString id = One(FDb.get(), handle, Raraduru_combustible_substances::insert_sql(r));
      // The checks below find the row by this id, so the test cannot go on without one.
      ASSERT_FALSE(id.startsWith(QStringLiteral("<failed"))) << text.toStdString() << id.toStdString();
      // the table is the schema owner's to read
      const std::string row = " FROM sh_computing.tbl_combustible_substance_c WHERE id = " + sql_id(id).toStdString();
      EXPECT_EQ(QString::fromStdString(Scalar("SELECT name" + row)), r.name);
      EXPECT_EQ(QString::fromStdString(Scalar("SELECT description" + row)), text);

      // From here on the values are meant to break their statements, so the results are dropped
      // unread; what counts is the state of the stored row and the marker table.
      r.id = text;
      PQclear(FDb->execute_query_from_Connect(handle, Raraduru_combustible_substances::update_sql(r)));
      PQclear(FDb->execute_query_from_Connect(handle, Raraduru_combustible_substances::remove_sql(text)));
      // The writers take the user and the address from globals. Each is hostile for one statement
      // only and then put back, so that the next text's first insert is made with good values.
      const QString savedUser = id_user, savedIp = ip;
      id_user = text;
      PQclear(FDb->execute_query_from_Connect(handle, Raraduru_combustible_substances::load_sql()));
      id_user = savedUser;
      ip = text;
      PQclear(FDb->execute_query_from_Connect(handle, Raraduru_combustible_substances::insert_sql(r)));
      ip = savedIp;
      // The row is still there, so the delete with the hostile id did not widen to reach it.
      EXPECT_EQ(Scalar("SELECT count(*)" + row), "1");
    }
    FDb->disconnect(handle);
    EXPECT_FALSE(Injected());
  }
}

TEST_F(LegacyLiteralsTest, SessionsReadingBackslashEscapesAreRefused) {
  // The second case puts the setting behind another statement and spells it differently, so
  // comparing the start-up text with the first case would not be enough to catch it.
  struct Case {
    const char* startup;
    bool refused;
  } cases[] = {
      {"SET standard_conforming_strings = off", true},
      {"SET var.leg_lit = 'x'; SET SESSION standard_conforming_strings TO off", true},
      {"SET standard_conforming_strings = on", false},
      {"", false},
  };
  // Retry is on so that a repeat would show: treated like a failed connection, a refusal would
  // give three boxes, the first attempt and two repeats.
  FDb->set_retry(true);
  FDb->set_retry_pause(10);
  FDb->set_retry_limit(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.startup);
    FBoxes.clear();
    // This replaces the start-up text that SetUp gave for the user; SELECT 1 needs none of his
    // rights.
    FDb->set_startup_sql(QString::fromUtf8(c.startup));
    PGconn* handle = FDb->connect();
    EXPECT_EQ(PQstatus(handle), c.refused ? CONNECTION_BAD : CONNECTION_OK);
    EXPECT_EQ(Tj_pg_db::error_message(handle).contains(QStringLiteral("standard_conforming_strings = off")), c.refused)
        << Tj_pg_db::error_message(handle).toStdString();
    // A refused handle must be given back too. The refusal is told only through the handle's error
    // text, so no box has appeared yet.
    FDb->disconnect(handle);
    EXPECT_TRUE(FBoxes.isEmpty());

    // execute_query opens a connection of its own, so the same start-up text is judged a second
    // time.
    PGresult* result = FDb->execute_query(QStringLiteral("SELECT 1 AS v"));
    EXPECT_EQ(result != nullptr, !c.refused);
    // PQclear accepts null, so the refused cases need no branch.
    PQclear(result);
    // one box, the statement never sent again
    ASSERT_EQ(FBoxes.size(), c.refused ? 1 : 0);
    if (c.refused) {
      EXPECT_TRUE(FBoxes[0].contains(QStringLiteral("Работа с сервером невозможна"))) << FBoxes[0].toStdString();
    }
  }
}

// The client's PGOPTIONS go first in the connect options, so the program's pin wins.
TEST_F(LegacyLiteralsTest, PgOptionsCannotTurnThePinOff) {
  const QByteArray saved = qgetenv("PGOPTIONS");
  // qgetenv gives an empty value both for an unset variable and for an empty one; this flag tells
  // them apart when the variable is put back.
  const bool had = qEnvironmentVariableIsSet("PGOPTIONS");
  // libpq reads PGOPTIONS while connecting, so it has to be set before the statements below open
  // their connections.
  qputenv("PGOPTIONS", "-c standard_conforming_strings=off");
  QStringList rows;
  const QStringList texts = Texts();
  // Each row carries its index, and ORDER BY k makes result row k answer for texts[k].
  for (int k = 0; k < texts.size(); ++k)
    rows << QStringLiteral("(%1,").arg(k) + sql_text(texts[k]) + QStringLiteral("::text)");
  PGresult* setting = FDb->execute_query(QStringLiteral("SELECT current_setting('standard_conforming_strings') AS v"));
  PGresult* result = FDb->execute_query(QStringLiteral("SELECT v FROM (VALUES ") + rows.join(QLatin1Char(',')) +
                                        QStringLiteral(") AS t(k, v) ORDER BY k"));
  // The environment is put back before the first ASSERT, which leaves the function on failure and
  // would pass the changed variable on to later tests.
  if (had)
    qputenv("PGOPTIONS", saved);
  else
    qunsetenv("PGOPTIONS");
  ASSERT_NE(setting, nullptr) << FBoxes.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(Tj_pg_db::get_value(setting, QStringLiteral("v"), 0), QStringLiteral("on"));
  PQclear(setting);
  ASSERT_NE(result, nullptr) << FBoxes.join(QLatin1Char('\n')).toStdString();
  ASSERT_EQ(PQntuples(result), texts.size());
  for (int k = 0; k < texts.size(); ++k) EXPECT_EQ(Tj_pg_db::get_value(result, QStringLiteral("v"), k), texts[k]);
  PQclear(result);
  EXPECT_FALSE(Injected());
}

}  // namespace legacy_literals_server_test
