// A user who signs up and activates his account can start work (a mend: the account had
// its root folder but no file type, so the insert menu offered nothing to create): after
// his login his file types let him create the folder and every calculation kind the
// program registers, the same types the demo users hold, and he creates a folder and a
// calculation of each kind in it through the functions the program saves with.

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QUuid>

#include <string>

#include "support/kv_client_session.h"
#include "support/kv_db_fixture.h"
#include "support/kv_test_env.h"

namespace signup_kinds_server_test {

// The folder and the kinds the program registers at start-up (src/app/main.cpp: the older
// models and the expert system), with the function that writes a new calculation of each.
struct TKind {
  const char* Type;
  int Code;
  const char* Save;  // the row's write; empty: the expert system's edit transaction
  const char* Schema;
};
const TKind kKinds[] = {
    {"TF_CALC_NET_IM", 1, "sh_computing_integral.fnw_calcs_iu", nullptr},
    {"TF_CALC_OFP_ZONE", 2, "sh_computing_zone.fnw_calcs_iu", nullptr},
    {"TF_CRIT_TIME_6M", 4, "sh_computing_crit_time_6m.fnw_calcs_iu", nullptr},
    {"TF_CALC_NET", 5, "sh_computing_evac_time.fnw_calc_iu", nullptr},
    {"TF_CALC_NET_MS", 6, "sh_computing_evac_time_multistream.fnw_calc_iu", nullptr},
    {"TF_CALC_ES_FSR", 9, "", "sh_computing_es_fsr"},
    {"TF_CALC_ES_FSD", 10, "", "sh_computing_es_fsd"},
    {"TF_CALC_ES_FSAP", 11, "", "sh_computing_es_fsap"},
    {"TF_CALC_ES_CALC", 14, "", "sh_computing_es_calc"},
};

const char* const kTypesRow =
    " AS t (id uuid, n text, f bigint, nf text, s text, c text, ti text, r text, tt text, h text, i text, "
    "write boolean, so bigint)";

class SignUpKindsTest : public kvtest::DbTest {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FTag = QUuid::createUuid().toString(QUuid::Id128).left(12).toStdString();
  }
  void TearDown() override {
    if (FConn && !FTag.empty()) {
      const std::string users = "(SELECT id FROM sh_admin.tbl_users WHERE login LIKE '%" + FTag + "%')";
      Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id_user IN " + users);
      Scalar("DELETE FROM sh_computing.tbl_sys_file_type_access WHERE id_user IN " + users);
      Scalar("DELETE FROM sh_admin.tbl_users WHERE login LIKE '%" + FTag + "%'");
    }
    kvtest::DbTest::TearDown();
  }
  // The file types the user may write, by name.
  std::string Writable(const std::string& user) {
    return Scalar("SELECT string_agg(n, ',' ORDER BY n) FROM sh_computing.fn_sys_file_types_s('" + user +
                  "', NULL, NULL)" + kTypesRow + " WHERE write");
  }
  // The call of a write with the user, the client address, the id, the folder and the name in
  // the arguments of those names and NULL in every other.
  std::string Call(const std::string& function, const std::string& user, const std::string& id,
                   const std::string& folder, const std::string& name) {
    return "SELECT " + function + "(" +
           Scalar("SELECT string_agg(CASE a.n WHEN 'p_oper_id_user' THEN quote_literal('" + user +
                  "') WHEN 'p_oper_ip' THEN '''127.0.0.1''' WHEN 'p_id' THEN quote_literal('" + id +
                  "') WHEN 'p_id_parent' THEN quote_literal('" + folder + "') WHEN 'p_name' THEN quote_literal('" +
                  name + "') ELSE 'NULL' END, ',' ORDER BY a.i) FROM pg_proc p, unnest(p.proargnames) WITH "
                  "ORDINALITY AS a (n, i) WHERE p.oid = '" + function + "'::regproc") +
           ")";
  }

  std::string FTag;
};

TEST_F(SignUpKindsTest, ActivatedUserCreatesAFolderAndACalculationOfEveryKind) {
  const std::string login = "engineer_" + FTag;
  kvtest::TClientSession client(FParams);
  ASSERT_TRUE(client.Ok());
  const std::string id = client.Exec("SELECT sh_admin.fn_kv_user_i_tc2('127.0.0.1', '" + login + "', 'secret7', '" +
                                     login + "@example.org', '', '')");
  ASSERT_EQ(id.rfind('!', 0), std::string::npos) << id;
  EXPECT_EQ(Writable(id), "");
  // the rights come with the activation only: the client role cannot hand them out
  EXPECT_EQ(client.Exec("SELECT sh_computing.fn_kv_file_types_grant_starter('" + id + "')").substr(0, 6), "!42501");
  const std::string code = Scalar("SELECT code FROM sh_admin.tbl_kv_mail_outbox WHERE id_user = '" + id + "'");
  ASSERT_EQ(client.Exec("SELECT sh_admin.fn_kv_user_activate('" + login + "', '" + code + "')"), id);
  // activating again with the used code grants nothing twice
  client.Exec("SELECT sh_admin.fn_kv_user_activate('" + login + "', '" + code + "')");
  EXPECT_EQ(Scalar("SELECT count(*) - count(DISTINCT name_file_type) FROM sh_computing.tbl_sys_file_type_access "
                   "WHERE id_user = '" + id + "'"),
            "0");

  // his login binds this session, which then reads his file types as the program does
  kvtest::TClientSession session(FParams);
  ASSERT_EQ(session.Exec("SELECT ret_id FROM sh_admin.fnw_login('" + login + "', 'secret7', '127.0.0.1')"), id);
  const std::string types = session.Exec("SELECT string_agg(n, ',' ORDER BY n) FROM sh_computing.fn_sys_file_types_s('" +
                                         id + "', NULL, NULL)" + kTypesRow + " WHERE write");
  ASSERT_EQ(types.rfind('!', 0), std::string::npos) << types;
  const QStringList writable = QString::fromStdString(types).split(QLatin1Char(','));
  EXPECT_TRUE(writable.contains(QStringLiteral("TF_FOLDER"))) << types;
  for (const TKind& kind : kKinds) EXPECT_TRUE(writable.contains(QLatin1String(kind.Type))) << kind.Type << ": " << types;

  const std::string root = Scalar("SELECT id FROM sh_computing.tbl_kv_files WHERE id_user = '" + id +
                                  "' AND id_parent IS NULL AND i_id_file_type = 0");
  ASSERT_FALSE(root.empty());
  const std::string folder =
      session.Exec("SELECT sh_computing.fn_folders_i('" + id + "', '127.0.0.1', '" + root + "', 'Объект 1')");
  ASSERT_EQ(folder.rfind('!', 0), std::string::npos) << folder;
  std::string codes;
  for (const TKind& kind : kKinds) {
    SCOPED_TRACE(kind.Type);
    codes += (codes.empty() ? "" : ",") + std::to_string(kind.Code);
    if (*kind.Save) {
      const std::string calc = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
      const std::string answer = session.Exec(Call(kind.Save, id, calc, folder, std::string("Расчёт ") + kind.Type));
      EXPECT_EQ(answer.rfind('!', 0), std::string::npos) << answer;
    } else {
      const std::string schema = kind.Schema;
      const std::string begun = session.Exec("SELECT out_tid || ',' || out_id FROM " + schema + ".fn_calcs_begin('" +
                                             id + "', '127.0.0.1', NULL, '" + folder + "')");
      ASSERT_EQ(begun.rfind('!', 0), std::string::npos) << begun;
      const std::string tid = begun.substr(0, begun.find(','));
      const std::string calc = begun.substr(begun.find(',') + 1);
      for (const std::string& sql :
           {"SELECT " + schema + ".fn_calcs_u('" + id + "', '127.0.0.1', '" + calc + "', 'Расчёт " + kind.Type +
                "', 'NOTIFY', '', '" + folder + "', '', '" + tid + "')",
            "SELECT " + schema + ".fn_calcs_commit('" + id + "', '127.0.0.1', '" + tid + "')"}) {
        const std::string answer = session.Exec(sql);
        EXPECT_EQ(answer, "t") << sql;
      }
    }
  }
  EXPECT_EQ(Scalar("SELECT string_agg(i_id_file_type::text, ',' ORDER BY i_id_file_type) FROM sh_computing.tbl_kv_files "
                   "WHERE id_user = '" + id + "' AND id_parent = '" + folder + "'"),
            codes);
}

// The demo users of ./run.sh (their data loaded inside a transaction that is rolled back)
// hold exactly the file types a new account gets.
TEST_F(SignUpKindsTest, DemoUsersHoldTheTypesOfANewAccount) {
  const std::string login = "engineer_" + FTag;
  const std::string id = Scalar("SELECT sh_admin.fn_kv_user_i_tc2('127.0.0.1', '" + login + "', 'secret7', '" + login +
                                "@example.org', '', '')");
  const std::string code = Scalar("SELECT code FROM sh_admin.tbl_kv_mail_outbox WHERE id_user = '" + id + "'");
  ASSERT_EQ(Scalar("SELECT sh_admin.fn_kv_user_activate('" + login + "', '" + code + "')"), id);
  const std::string fresh = Writable(id);
  ASSERT_FALSE(fresh.empty());

  Scalar("BEGIN");
  // the catalogue's names are unique: wait while another test holds the demo data
  Scalar("SELECT pg_advisory_xact_lock(hashtextextended('kvtest demo data', 0))");
  const QDir demo(kvtest::SourceDir() + QStringLiteral("/server/demo"));
  for (const QString& name : demo.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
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
    EXPECT_EQ(Writable(user), fresh);
  }
  Scalar("ROLLBACK");
}

}  // namespace signup_kinds_server_test
