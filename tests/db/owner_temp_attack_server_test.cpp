// Whoever holds the shipped client password may make objects in his session's temporary
// schema before he calls a function that runs as the schema's owner. Scratch tables of the
// owner's computations live there too: a table of the same name with a trigger of his,
// made first, must never run as the owner, and the owner has no role-making power nor the
// client role to lend such code.

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <QUuid>

#include <string>
#include <vector>

#include "support/kv_client_session.h"
#include "support/kv_db_fixture.h"

namespace owner_temp_attack_server_test {

std::string NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

const char* const kMark = "kv-planted:";

// An owner function that keeps scratch rows in a temporary table, and a calculation it
// runs on.
struct Case {
  const char* Table;  // the scratch table's name
  int FileType;       // the calculation's kind
  const char* Call;   // {u} the acting user, {id} the calculation, {home} his folder
};

class OwnerTempAttackServerTest : public kvtest::DbTest {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FUser = NewId();
    FFolder = NewId();
    Scalar("INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type) VALUES ('" + FFolder + "', '" +
           FUser + "', 'Папка', 0)");
  }
  void TearDown() override {
    if (FConn && !FUser.empty()) Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '" + FUser + "'");
    kvtest::DbTest::TearDown();
  }

  // A calculation of the user's, with a room of people on a way to the exit.
  std::string NewCalc(int fileType) {
    const std::string id = NewId();
    Scalar("INSERT INTO sh_computing.tbl_kv_files (id, id_parent, id_user, name, i_id_file_type, time_change_calc) "
           "VALUES ('" + id + "', '" + FFolder + "', '" + FUser + "', 'Расчёт', " + std::to_string(fileType) +
           ", localtimestamp)");
    const std::string exit = NewId(), room = NewId();
    if (fileType == 8) {
      Scalar("INSERT INTO sh_computing_ete_it.tbl_calcs_c (id) VALUES ('" + id + "')");
      Scalar("INSERT INTO sh_computing_ete_it.tbl_plots_c (id_calc, id, number, people_count, width, length) "
             "VALUES ('" + id + "', '" + exit + "', 'Выход', 0, 1, 1), ('" + id + "', '" + room + "', '1', 5, 2, 10)");
      Scalar("INSERT INTO sh_computing_ete_it.tbl_plots_links_c (id_calc, id, id_plot_from, id_plot_to) VALUES ('" +
             id + "', '" + NewId() + "', '" + room + "', '" + exit + "')");
    } else {
      const std::string s = fileType == 6 ? "sh_computing_evac_time_multistream" : "sh_computing_evac_time";
      Scalar("INSERT INTO " + s + ".tbl_calcs_s (id, people_projection) VALUES ('" + id + "', 0.1)");
      Scalar("INSERT INTO " + s + ".tbl_plots_s (id_calc, id, id_parent, type_plot, number, people_count, width, "
             "length) VALUES ('" + id + "', '" + exit + "', NULL, 'PTP_HORIZONTAL', '1', 0, 2, 3), ('" + id + "', '" +
             room + "', '" + exit + "', 'PTP_HORIZONTAL', '2', 10, 1, 5)");
    }
    return id;
  }

  std::string Call(const Case& c, const std::string& calc) const {
    std::string sql = c.Call;
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{u}", "'" + FUser + "'"},
                                     {"{id}", "'" + calc + "'"}, {"{home}", "'" + FFolder + "'"}})
      for (size_t at = sql.find(key); at != std::string::npos; at = sql.find(key, at + value.size()))
        sql.replace(at, key.size(), value);
    return "SELECT " + sql;
  }

  // The client's table of the scratch table's name, whose every write and truncation
  // reports who runs it.
  static void Plant(kvtest::TClientSession& session, const std::string& table) {
    ASSERT_EQ(session.Exec("CREATE FUNCTION pg_temp.kv_planted() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                           "RAISE NOTICE '" + std::string(kMark) + "%', current_user; RETURN NULL; END $$"),
              "");
    ASSERT_EQ(session.Exec("CREATE TEMPORARY TABLE " + table + " (a int)"), "");
    ASSERT_EQ(session.Exec("CREATE TRIGGER kv_planted_w BEFORE INSERT OR UPDATE OR DELETE ON pg_temp." + table +
                           " FOR EACH STATEMENT EXECUTE FUNCTION pg_temp.kv_planted()"),
              "");
    ASSERT_EQ(session.Exec("CREATE TRIGGER kv_planted_t BEFORE TRUNCATE ON pg_temp." + table +
                           " FOR EACH STATEMENT EXECUTE FUNCTION pg_temp.kv_planted()"),
              "");
  }

  static std::vector<std::string> Marks(const kvtest::TClientSession& session) {
    std::vector<std::string> marks;
    for (const std::string& n : session.Notices)
      if (n.find(kMark) != std::string::npos) marks.push_back(n);
    return marks;
  }

  std::string FUser, FFolder;
};

const Case kCases[] = {
    {"kv_stub_net_segments", 5, "sh_computing_evac_time.fn_calc_evac_time({u}, '127.0.0.1', {id})"},
    {"kv_stub_ms_segments", 6, "sh_computing_evac_time_multistream.fn_calc_evac_time({u}, '127.0.0.1', {id})"},
    {"kv_stub_ete_plots", 8, "sh_computing_ete_it.fn_calcs_start_u({u}, '127.0.0.1', {id})"},
    {"kv_stub_ete_persons", 8, "sh_computing_ete_it.fn_calcs_start_u({u}, '127.0.0.1', {id})"},
    {"kv_stub_ete_steps", 8, "sh_computing_ete_it.fn_calcs_start_u({u}, '127.0.0.1', {id})"},
    {"kv_stub_ete_segments", 5,
     "sh_computing_ete_it.fn_calc_export_from_et({u}, '127.0.0.1', {id}, {home}::text, 'Экспорт')"},
    {"kv_stub_ete_segments", 6,
     "sh_computing_ete_it.fn_calc_export_from_etms({u}, '127.0.0.1', {id}, {home}::text, 'Экспорт')"},
};

// The function runs on a clean session of the user's; with the table planted first it is
// refused, in the user's session as in one acting for nobody, and the planted trigger
// never runs.
TEST_F(OwnerTempAttackServerTest, APlantedScratchTableNeverRunsAsTheOwner) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.Table) + ": " + c.Call);
    {
      kvtest::TClientSession clean(FParams);
      ASSERT_TRUE(clean.Ok());
      clean.ActAs(FUser, true);
      const std::string ran = clean.Exec(Call(c, NewCalc(c.FileType)));
      EXPECT_FALSE(ran.empty() || ran[0] == '!') << ran;
    }
    for (const bool bound : {true, false}) {
      SCOPED_TRACE(bound ? "bound to the user" : "acting for nobody");
      kvtest::TClientSession session(FParams);
      ASSERT_TRUE(session.Ok());
      if (bound) session.ActAs(FUser, true);
      Plant(session, c.Table);
      if (HasFatalFailure()) return;
      const std::string answer = session.Exec(Call(c, NewCalc(c.FileType)));
      EXPECT_EQ(answer.substr(0, 1), "!");
      if (bound) EXPECT_NE(answer.find("TEMP_NAME_TAKEN"), std::string::npos) << answer;
      EXPECT_EQ(Marks(session), std::vector<std::string>());
      // the planted trigger does run for its maker, as himself
      const size_t before = Marks(session).size();
      EXPECT_EQ(session.Exec("TRUNCATE pg_temp." + std::string(c.Table)), "");
      const std::vector<std::string> marks = Marks(session);
      ASSERT_EQ(marks.size(), before + 1);
      EXPECT_NE(marks.back().find(kMark + FParams.User.toStdString()), std::string::npos) << marks.back();
    }
  }
}

// The owner lends nothing to code that runs as him: he makes no role and is not the
// client role.
TEST_F(OwnerTempAttackServerTest, TheOwnerMakesNoRoleAndIsNotTheClientRole) {
  kvtest::TClientSession session(FParams);
  ASSERT_TRUE(session.Ok());
  const std::string owner = FParams.AsOwner().User.toStdString();
  ASSERT_NE(owner, FParams.User.toStdString());
  EXPECT_EQ(session.Exec("SELECT rolcreaterole::text FROM pg_roles WHERE rolname = '" + owner + "'"), "false");
  EXPECT_EQ(session.Exec("SELECT pg_has_role('" + owner + "', current_user, 'MEMBER')::text"), "false");
}

// Every function that runs as the owner searches the caller's temporary schema last, for
// tables and types too.
TEST_F(OwnerTempAttackServerTest, OwnerFunctionsSearchTheTemporarySchemaLast) {
  kvtest::TClientSession session(FParams);
  ASSERT_TRUE(session.Ok());
  const std::string owned =
      "FROM pg_proc WHERE prosecdef AND proowner = '" + FParams.AsOwner().User.toStdString() + "'::regrole";
  EXPECT_NE(session.Exec("SELECT count(*) " + owned), "0");
  EXPECT_EQ(session.Exec("SELECT string_agg(oid::regprocedure::text, ', ') " + owned +
                         " AND NOT coalesce('search_path=pg_catalog, public, pg_temp' = ANY (proconfig), false)"),
            "");
}

}  // namespace owner_temp_attack_server_test
