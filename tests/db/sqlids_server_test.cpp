// Row ids from files reach real statements: each one touches its own row and nothing
// else runs, whatever standard_conforming_strings the session has; the connection
// pins that setting; a table loads a statement with dollar-quoted strings.

#include <QString>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "db/kv_clusterlist.h"
#include "db/kv_connection.h"
#include "db/kv_dbfields.h"
#include "db/kv_dbfieldtext.h"
#include "db/kv_dbwriters.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "db/kv_table.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "support/kv_material_row.h"

namespace sqlids_server_test {

// Sends ids full of quotes, backslashes, comment marks and whole commands through the SQL builders
// and runs the results on a live server. For each case Reset refills a rows table and a one-row
// sentinel, a Form builds the statement, Run executes it, and the counts afterwards show which
// rows it reached. A second fixture makes a login role whose sessions start with
// standard_conforming_strings off and reads the setting back through TkvConnection. The loops that
// change the setting do so on the fixture's shared connection and must set it on again when they
// end.
std::string Lit(const QString& text) { return QuoteSQLString(text).toStdString(); }

class SqlIdsServerTest : public kvtest::DbTest {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    // GTEST_SKIP and a failed ASSERT leave only the function they stand in, so the base SetUp can
    // return here with the test already given up.
    if (IsSkipped() || HasFatalFailure()) return;
    FSchema = OwnSchema("kv_sqlids");
    FTable = QString::fromStdString(FSchema + ".rows");
    // The primary key means a statement by id can touch one row at most. Heat starts at 0, so a 7
    // marks a row that an update reached.
    Scalar("CREATE TABLE " + FSchema + ".rows (id text PRIMARY KEY, name text, heat int NOT NULL DEFAULT 0)");
    Scalar("CREATE TABLE " + FSchema + ".sentinel (x int)");
    const QString sentinel = QString::fromStdString(FSchema + ".sentinel");
    // The sentinel's name carries its schema, so an id that escaped its literal would reach the
    // real table. The id "id" tests another danger: unquoted, it is the column and matches every
    // row.
    FIds = {
        QStringLiteral("O'x"),
        QStringLiteral("a b"),
        QStringLiteral("a;b"),
        QStringLiteral("a -- b"),
        QStringLiteral("a /* b"),
        QStringLiteral("a\\b"),
        QStringLiteral("\\';SELECT 1;--"),
        QStringLiteral("\\'); DELETE FROM ") + sentinel + QStringLiteral(";--"),
        QStringLiteral("Пример"),
        QStringLiteral("1 OR true"),
        QStringLiteral("id"),
        QStringLiteral("x');DROP TABLE ") + sentinel + QStringLiteral(";--"),
        QStringLiteral("x';DROP TABLE ") + sentinel + QStringLiteral(";--"),
        QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301"),
    };
  }

  // Every id a row of heat 0; one sentinel row.
  void Reset() {
    // Each name is a copy of its id, which lets the test see later whether a statement altered any
    // other column.
    std::string sql = "DELETE FROM " + FSchema + ".rows; DELETE FROM " + FSchema + ".sentinel; INSERT INTO " +
                      FSchema + ".sentinel VALUES (1); INSERT INTO " + FSchema + ".rows (id, name) VALUES ";
    // The first row opens the list and the others bring their own comma: ids a and b give (a, a),
    // (b, b).
    for (size_t i = 0; i < FIds.size(); ++i)
      sql += (i ? ", (" : "(") + Lit(FIds[i]) + ", " + Lit(FIds[i]) + ")";
    Scalar(sql);
  }

  // Runs one built statement; the status of the last command that ran.
  std::string Run(const QString& sql) {
    // PQexec accepts several commands in one text, which this test needs: a command hidden in an
    // id could really run here, whereas PQexecParams would reject the text.
    PGresult* res = PQexec(FConn, sql.toUtf8().constData());
    const ExecStatusType st = PQresultStatus(res);
    // The status is copied into a std::string before PQclear, because libpq's text belongs to the
    // result and is freed with it.
    std::string status = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK ? PQcmdStatus(res)
                                                                          : std::string("error: ") + PQresultErrorMessage(res);
    PQclear(res);
    return status;
  }

  // The condition goes into the statement as it stands, so callers quote ids with Lit. An empty
  // answer makes std::stoi throw and cannot pass as a count of zero.
  int Count(const std::string& where) {
    return std::stoi(Scalar("SELECT count(*) FROM " + FSchema + ".rows WHERE " + where));
  }

  std::string FSchema;
  QString FTable;
  std::vector<QString> FIds;
};

// One way to build a statement for an id. Delete selects the expected command tag and row counts,
// and decides whether an empty statement is acceptable.
struct Form {
  const char* Name;
  bool Delete;
  std::function<QString(const QString& table, const QString& id)> Build;
};

// The forms differ in whether the placeholder is bare or quoted, whether it is a variable or %s,
// and whether the id comes directly or from a row object.
std::vector<Form> Forms() {
  static const QString updateBare = QStringLiteral("UPDATE $TABLE$ SET heat = $VALUES$ WHERE id = $ITEM_ID$;");
  static const QString updateQuoted = QStringLiteral("UPDATE $TABLE$ SET heat = $VALUES$ WHERE id = '$ITEM_ID$';");
  static const QString updateNamed = QStringLiteral("UPDATE $TABLE$ SET $NVALUES$ WHERE id = $ITEM_ID$;");
  static const QString deleteBare = QStringLiteral("DELETE FROM $TABLE$ WHERE id = $ITEM_ID$;");
  static const QString deleteQuoted = QStringLiteral("DELETE FROM $TABLE$ WHERE id = '$ITEM_ID$';");
  auto heat = [] {
    auto f = std::make_shared<TkvDBFields>();
    f->SetInteger(QStringLiteral("heat"), kvInt(7));
    return f;
  };
  auto row = [](const QString& id) {
    auto r = std::make_shared<kvtest::MaterialRow>();
    r->SetID(id);
    return r;
  };
  // The templates are static and need no capture, while heat and row are copied into the lambdas,
  // so Build still works after Forms returns. The shared pointers made inside a call live until
  // its full expression ends, which covers the raw pointers passed from get().
  return {
      {"update bare", false, [=](const QString& t, const QString& id) { return BuildUpdateSQLForID(t, updateBare, id, heat().get()); }},
      {"update quoted", false, [=](const QString& t, const QString& id) { return BuildUpdateSQLForID(t, updateQuoted, id, heat().get()); }},
      {"update %s", false,
       [=](const QString& t, const QString& id) {
         // The %s takes the value and $ITEM_ID$ the id, so this mixes both placeholder styles in
         // one template.
         return BuildUpdateSQLForID(t, QStringLiteral("UPDATE $TABLE$ SET heat = %s WHERE id = '$ITEM_ID$';"), id, heat().get());
       }},
      {"update row", false,
       [=](const QString& t, const QString& id) { return FillRowTemplate(updateNamed, t, row(id).get(), heat().get(), {}); }},
      {"update row quoted", false,
       [=](const QString& t, const QString& id) {
         return FillRowTemplate(QStringLiteral("UPDATE $TABLE$ SET $NVALUES$ WHERE id = '$ITEM_ID$';"), t, row(id).get(),
                                heat().get(), {});
       }},
      {"delete bare", true, [=](const QString& t, const QString& id) { return BuildDeleteSQLForID(t, deleteBare, id); }},
      {"delete quoted", true, [=](const QString& t, const QString& id) { return BuildDeleteSQLForID(t, deleteQuoted, id); }},
      {"delete %s", true,
       [=](const QString& t, const QString& id) {
         // The table name is joined into the template here, which leaves %s for the id alone.
         return BuildDeleteSQLForID(QString(), QStringLiteral("DELETE FROM ") + t + QStringLiteral(" WHERE id = %s;"), id);
       }},
      {"delete '%s'", true,
       [=](const QString& t, const QString& id) {
         return BuildDeleteSQLForID(QString(), QStringLiteral("DELETE FROM ") + t + QStringLiteral(" WHERE id = '%s';"), id);
       }},
      {"delete row", true, [=](const QString& t, const QString& id) { return BuildRowDeleteSQL(t, deleteBare, row(id).get(), {}); }},
      {"delete row quoted", true,
       [=](const QString& t, const QString& id) { return BuildRowDeleteSQL(t, deleteQuoted, row(id).get(), {}); }},
  };
}

TEST_F(SqlIdsServerTest, HostileIdsTouchExactlyTheirRowUnderEitherStringSetting) {
  const int total = static_cast<int>(FIds.size());
  for (const char* setting : {"on", "off"}) {
    // With the setting off, a backslash escapes the next character even in a plain literal. Were
    // only quotes doubled, the id \';SELECT 1;-- would become '\'';SELECT 1;--', where \' is a
    // quote character, the next quote closes the literal and SELECT 1 runs.
    Scalar(std::string("SET standard_conforming_strings = ") + setting);
    for (const Form& form : Forms()) {
      std::vector<QString> ids = FIds;
      ids.push_back(QString());               // no row has it
      ids.push_back(QStringLiteral("nobody"));  // nor this one
      for (const QString& id : ids) {
        SCOPED_TRACE(std::string(setting) + ", " + form.Name + ", id " + id.toStdString());
        // Refilled for every id, since a delete in the previous round removed a row or an update
        // left its 7 behind.
        Reset();
        const QString sql = form.Build(FTable, id);
        const bool stored = std::find(FIds.begin(), FIds.end(), id) != FIds.end();
        const int expected = stored ? 1 : 0;
        if (sql.isEmpty()) {
          // An update without an id must still produce a statement, which then has to match no
          // row. A delete that does return text for an empty id is also accepted, if it reports
          // DELETE 0.
          EXPECT_TRUE(id.isEmpty() && form.Delete) << "only a delete without id sends nothing";
        } else {
          // The command tag carries the row count. Of the 14 rows a stored id must give UPDATE 1
          // or DELETE 1, while the id "id" inserted bare would give 14.
          EXPECT_EQ(Run(sql), std::string(form.Delete ? "DELETE " : "UPDATE ") + std::to_string(expected))
              << sql.toStdString();
        }
        // nothing else ran: the sentinel is there, no other row changed
        EXPECT_EQ(Scalar("SELECT count(*) FROM " + FSchema + ".sentinel"), "1");
        if (form.Delete) {
          // A stored id leaves 13 of the 14 rows and an unknown one leaves all 14.
          EXPECT_EQ(Count("true"), total - expected);
          if (stored) {
            EXPECT_EQ(Count("id = " + Lit(id)), 0);
          }
        } else {
          EXPECT_EQ(Count("true"), total);
          EXPECT_EQ(Count("heat = 7"), expected);
          if (stored) {
            EXPECT_EQ(Count("heat = 7 AND id = " + Lit(id)), 1);
          }
        }
        // IS DISTINCT FROM also counts a name that became NULL, which a plain <> would miss.
        EXPECT_EQ(Count("name IS DISTINCT FROM id"), 0);
      }
    }
  }
  // The checks in the loop are EXPECTs, so a failed one does not return early and skip this.
  Scalar("SET standard_conforming_strings = on");
}

TEST_F(SqlIdsServerTest, QuotedValuesReadBackExactlyWithTheSettingOff) {
  Scalar("SET standard_conforming_strings = off");
  for (const QString& value : FIds) {
    SCOPED_TRACE(value.toStdString());
    // The cast to text gives the bare literal a definite type, and the tag confirms that the last
    // command returned one row.
    const std::string status = Run(QStringLiteral("SELECT ") + QuoteSQLString(value) + QStringLiteral("::text AS v"));
    EXPECT_EQ(status, "SELECT 1");
    EXPECT_EQ(QString::fromStdString(Scalar("SELECT " + Lit(value) + "::text")), value);
    // The quotes around the placeholder are replaced together with it, so the value is not quoted
    // twice.
    EXPECT_EQ(QString::fromStdString(Scalar(
                  ReplaceSQLID(QStringLiteral("SELECT '$ITEM_ID$'::text"), sqlvItemID, value).toStdString())),
              value);
  }
  Scalar("SET standard_conforming_strings = on");
}

// A role whose default is standard_conforming_strings = off, dropped afterwards.
class StringSettingServerTest : public kvtest::DbTest {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Roles are shared by all databases of a server, so a schema of its own would not keep them
    // apart; the process id does that for test processes running side by side.
    FRole = "kv_sqlids_off_" + std::to_string(getpid());
    // Removes a role left by an interrupted run with the same process id. The raised message level
    // silences the notice for a role that does not exist.
    AdminScalar("SET client_min_messages = warning; DROP ROLE IF EXISTS " + FRole);
    AdminScalar("CREATE ROLE " + FRole + " LOGIN PASSWORD 'kv-off'");
    // A role's default takes effect when a session starts, so it has to be in place before the
    // tests log in.
    AdminScalar("ALTER ROLE " + FRole + " SET standard_conforming_strings = off");
  }
  void TearDown() override {
    // FRole stays empty when SetUp returned early, and then there is nothing to drop.
    if (FConn && !FRole.empty()) AdminScalar("DROP ROLE IF EXISTS " + FRole);
    kvtest::DbTest::TearDown();
  }

  // SHOW names its result column after the setting, so one name serves for the command and the
  // field. It is joined in unquoted and must be a plain setting name. The marker for no row keeps
  // a missing answer distinct from an empty value.
  static QString Show(TkvConnection* connection, const QString& name, const TkvDBCluster* cluster = nullptr) {
    TkvQuery query(nullptr, connection);
    if (cluster) query.SetOwnerKey(cluster);
    query.ExecSQL(QStringLiteral("SHOW ") + name);
    return query.Eof() ? QStringLiteral("<no row>") : query.GetString(name);
  }

  std::string FRole;
};

TEST_F(StringSettingServerTest, EveryConnectionPinsTheSettingOn) {
  // the role really has it off
  kvtest::DbParams off = FParams;
  off.User = QString::fromStdString(FRole);
  off.Password = QStringLiteral("kv-off");
  // Connects through libpq alone to prove that the role's default applies. Without this the "on"
  // expected below could simply be the server's own default.
  PGconn* raw = PQconnectdb(off.ConnInfo().c_str());
  ASSERT_EQ(PQstatus(raw), CONNECTION_OK) << PQerrorMessage(raw);
  PGresult* res = PQexec(raw, "SHOW standard_conforming_strings");
  EXPECT_STREQ(PQgetvalue(res, 0, 0), "off");
  PQclear(res);
  PQfinish(raw);

  auto connection = kvtest::MakeTestConnection(off, QStringLiteral("kvtest-sqlids"));
  const QString setting = QStringLiteral("standard_conforming_strings");
  EXPECT_EQ(Show(connection.get(), setting), QStringLiteral("on"));
  // The cluster connection is checked only where the test parameters name a cluster database.
  if (!FParams.ClusterDatabase.isEmpty()) {
    const TkvDBCluster cluster{FParams.ClusterDatabase, FParams.Host, FParams.Port.toInt(), 1};
    EXPECT_EQ(Show(connection.get(), setting, &cluster), QStringLiteral("on"));
  }
  connection->Disconnect();
}

TEST_F(StringSettingServerTest, PgOptionsAreKeptButCannotTurnTheSettingOff) {
  const char* saved = std::getenv("PGOPTIONS");
  // Copied before setenv, which may invalidate the pointer from getenv. The optional keeps an
  // unset variable apart from an empty one.
  const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
  // libpq reads PGOPTIONS while connecting, so it is set before the connection is made. The odd
  // timeout shows that the options did arrive and were not just dropped.
  setenv("PGOPTIONS", "-c standard_conforming_strings=off -c statement_timeout=4321", 1);
  auto connection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-sqlids"));
  const QString sc = Show(connection.get(), QStringLiteral("standard_conforming_strings"));
  const QString timeout = Show(connection.get(), QStringLiteral("statement_timeout"));
  connection->Disconnect();
  // The environment is restored before the checks, so it is put back whether or not they pass.
  if (previous)
    setenv("PGOPTIONS", previous->c_str(), 1);
  else
    unsetenv("PGOPTIONS");
  EXPECT_EQ(sc, QStringLiteral("on"));
  // The server shows a time in the largest unit that divides it evenly, and 4321 is no whole
  // number of seconds.
  EXPECT_EQ(timeout, QStringLiteral("4321ms"));
}

TEST_F(SqlIdsServerTest, TableLoadsAStatementWithDollarQuotedStrings) {
  auto connection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-sqlids"));
  auto table = TkvTable::Create<TkvTable>(nullptr, TkvTable::DefaultOptions, &kvMakeDBItem<kvtest::MaterialRow>);
  table->SetConnection(connection.get());
  table->SetTableName(FTable);
  // the DO body names the table itself: text in dollar quotes is the server's
  table->GetSQL()->SetSelect(QString::fromStdString(
      "DO $do$ BEGIN INSERT INTO " + FSchema +
      ".rows (id, name) VALUES ('$ITEM_ID$', $$it's$$); END $do$;\n"
      "CREATE FUNCTION " + FSchema + ".tail(t text) RETURNS text LANGUAGE sql AS $BODY$ SELECT t || ' $x$ \\' $BODY$;\n"
      "SELECT id, " + FSchema + ".tail(name) AS name, heat FROM $TABLE$ ORDER BY id;"));
  table->Open(false);
  // The table starts empty, so the single row is the one the DO block inserted. GetItem(0) below
  // needs it, hence the ASSERT.
  ASSERT_EQ(table->GetCount(), 1);
  EXPECT_EQ(table->GetItem(0)->GetID(), QStringLiteral("$ITEM_ID$"));
  // The row's name it's gets the function's suffix, a space, $x$, a space and a backslash. That
  // body is valid only with standard_conforming_strings on: otherwise the backslash would escape
  // the closing quote.
  EXPECT_EQ(kvtest::AsMaterial(table->GetItem(0))->Name, QStringLiteral("it's $x$ \\"));
  table->Close();
  connection->Disconnect();
}

}  // namespace sqlids_server_test
