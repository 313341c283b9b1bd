// The stand-in server as a user meets it: the client role reaches only what the program
// calls (never a password), the demo users may create folders, and an account that is
// activated starts with a folder of its own.

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <QDir>
#include <QFile>
#include <QUuid>

#include <memory>
#include <string>
#include <utility>

#include "support/kv_db_fixture.h"
#include "support/kv_test_env.h"

namespace {

class StandInServerTest : public kvtest::DbTest {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FClient = PQconnectdb(FParams.ConnInfo().c_str());
    ASSERT_EQ(PQstatus(FClient), CONNECTION_OK) << PQerrorMessage(FClient);
    FTag = QUuid::createUuid().toString(QUuid::Id128).left(12).toStdString();
  }
  void TearDown() override {
    if (FConn && !FTag.empty()) {
      Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id_user IN (SELECT id FROM sh_admin.tbl_users WHERE login "
             "LIKE '%" + FTag + "%')");
      Scalar("DELETE FROM sh_admin.tbl_users WHERE login LIKE '%" + FTag + "%'");
    }
    if (FClient) PQfinish(FClient);
    FClient = nullptr;
    kvtest::DbTest::TearDown();
  }

  // The statement as the client role: its SQLSTATE ("" when it ran) and first value.
  std::pair<std::string, std::string> AsClient(const std::string& sql) {
    PGresult* res = PQexec(FClient, sql.c_str());
    std::pair<std::string, std::string> out;
    const ExecStatusType st = PQresultStatus(res);
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
      const char* state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
      out.first = state ? state : "?";
    } else if (st == PGRES_TUPLES_OK && PQntuples(res) > 0 && PQnfields(res) > 0 && !PQgetisnull(res, 0, 0)) {
      out.second = PQgetvalue(res, 0, 0);
    }
    PQclear(res);
    return out;
  }

  PGconn* FClient = nullptr;
  std::string FTag;
};

constexpr const char* InsufficientPrivilege = "42501";

// What the central server keeps to itself stays closed to the shared client role, while
// what the program calls still works (functions read the private tables as the owner).
TEST_F(StandInServerTest, ClientRoleReadsNoPasswordsButCallsWhatTheProgramCalls) {
  const struct {
    const char* What;
    std::string Sql;
    const char* State;
  } cases[] = {
      {"password column", "SELECT password FROM sh_admin.tbl_users LIMIT 1", InsufficientPrivilege},
      {"whole users table", "SELECT * FROM sh_admin.tbl_users LIMIT 1", InsufficientPrivilege},
      {"mailed codes", "SELECT code FROM sh_admin.tbl_kv_mail_outbox LIMIT 1", InsufficientPrivilege},
      {"writing the files table", "DELETE FROM sh_computing.tbl_kv_files WHERE false", InsufficientPrivilege},
      {"the computing server's step", "SELECT sh_computing.fn_kv_calc_set_status(NULL, 0)", InsufficientPrivilege},
      {"the report server's step", "SELECT sh_systems.fn_stub_report_build(NULL)", InsufficientPrivilege},
      {"granting himself the folder",
       "INSERT INTO sh_computing.tbl_sys_file_type_access (name_file_type) VALUES ('TF_FOLDER')", InsufficientPrivilege},
      {"login function", "SELECT ret_id FROM sh_admin.fnw_login('" + FTag + "', 'x', '127.0.0.1')", ""},
      // for nobody: the login's user alone reads his file types
      {"file types", "SELECT count(*) FROM sh_computing.fn_sys_file_types_s(NULL, 'FF_FILES', NULL) AS t (id uuid, "
                     "n text, f bigint, nf text, s text, c text, ti text, r text, tt text, h text, i text, w boolean, "
                     "so bigint)", "P0001"},
      {"own tree", "SELECT count(*) FROM sh_computing.vw_kv_files_c", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(AsClient(c.Sql).first, c.State);
  }
}

// Sign-up and activation as the program does them give the new account its root folder,
// once; until then the account has none.
TEST_F(StandInServerTest, ActivatedAccountHasARootFolder) {
  const std::string login = "new_" + FTag;
  const std::string id =
      AsClient("SELECT sh_admin.fn_kv_user_i_tc2('127.0.0.1', '" + login + "', 'pw', '" + login +
               "@example.org', '', '')").second;
  ASSERT_FALSE(id.empty());
  const std::string folders =
      "SELECT count(*) || ':' || coalesce(string_agg(name, ','), '') FROM sh_computing.tbl_kv_files "
      "WHERE id_user = '" + id + "' AND id_parent IS NULL AND i_id_file_type = 0";
  EXPECT_EQ(Scalar(folders), "0:");
  const std::string code = Scalar("SELECT code FROM sh_admin.tbl_kv_mail_outbox WHERE id_user = '" + id + "'");
  EXPECT_EQ(AsClient("SELECT sh_admin.fn_kv_user_activate('" + login + "', '" + code + "')").second, id);
  EXPECT_EQ(Scalar(folders), "1:Мои расчёты");
  // the code is used up: activating again changes nothing
  EXPECT_EQ(AsClient("SELECT sh_admin.fn_kv_user_activate('" + login + "', '" + code + "')"),
            std::make_pair(std::string(), std::string()));
  EXPECT_EQ(Scalar(folders), "1:Мои расчёты");
  // and the user sees it in his tree
  EXPECT_EQ(AsClient(kvtest::BindSessionSQL(id) + "; SET var.oper_key_ff = 'FF_FILES'; "
                     "SELECT name FROM sh_computing.vw_kv_files_c")
                .second,
            "Мои расчёты");
}

// The demo data of ./run.sh, loaded into this server inside a transaction that is rolled
// back: each demo user may create a folder, so the insert menu offers "Папка".
TEST_F(StandInServerTest, DemoUsersMayCreateFolders) {
  Scalar("BEGIN");
  // the catalogue's names are unique: wait while another test holds the demo data
  Scalar("SELECT pg_advisory_xact_lock(hashtextextended('kvtest demo data', 0))");
  const QDir demo(kvtest::SourceDir() + QStringLiteral("/server/demo"));
  const QStringList files = demo.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
  ASSERT_FALSE(files.isEmpty());
  for (const QString& name : files) {
    QFile file(demo.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    PGresult* res = PQexec(FConn, file.readAll().constData());
    const ExecStatusType st = PQresultStatus(res);
    EXPECT_TRUE(st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK) << name.toStdString() << ": " << PQresultErrorMessage(res);
    PQclear(res);
  }
  for (const char* user : {"de000000-0000-4000-8000-000000000001", "de000000-0000-4000-8000-000000000002",
                           "de000000-0000-4000-8000-000000000003"}) {
    SCOPED_TRACE(user);
    EXPECT_EQ(Scalar(std::string("SELECT write FROM sh_computing.fn_sys_file_types_s('") + user +
                     "', 'FF_FILES', 'TF_FOLDER') AS t (id uuid, n text, f bigint, nf text, s text, c text, ti text, "
                     "r text, tt text, h text, i text, write boolean, so bigint)"),
              "t");
  }
  // demo calculations are named after their kinds (1 integral fire model, 8 evacuation), but
  // for the computed field-model warehouse, named after its folder
  EXPECT_EQ(Scalar("SELECT count(*) FROM sh_computing.tbl_kv_files WHERE id::text LIKE 'df000000-%' AND "
                   "((i_id_file_type = 8 AND name NOT LIKE 'Эвакуация%') OR (i_id_file_type IN (1, 3) AND name NOT "
                   "LIKE 'Пожар%' AND id <> 'df000000-0000-4000-8000-000000000008'))"),
            "0");
  Scalar("ROLLBACK");
}

}  // namespace
