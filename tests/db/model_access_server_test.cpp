// Who may read, change and copy a calculation of each model kind on the stand-in server:
// the owner; a user it is shared with reads it, and copies or exports it only with the
// right to copy; nobody else reads a row, changes a value or takes a copy, whatever user
// id he names. Each user's client session is bound as after his login; fixtures go
// through the owner.

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <QUuid>

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/kv_db_fixture.h"

namespace model_access_server_test {

std::string NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

// Statements name their values by placeholders: {u} the acting user, {id} the
// calculation, {folder} a folder of the acting user, {home} the calculation's folder (the
// owner's), {new} a fresh id, {owner} the owner.
std::string Fill(std::string sql, const std::map<std::string, std::string>& values) {
  for (const auto& [name, value] : values) {
    const std::string key = "{" + name + "}";
    for (size_t at = sql.find(key); at != std::string::npos; at = sql.find(key, at + value.size()))
      sql.replace(at, key.size(), value);
  }
  return sql;
}

struct Kind {
  const char* Name;
  int FileType;
  std::vector<std::string> Fixture;  // the owner's inputs, after the file entry
  std::vector<std::string> Reads;    // each gives a row count
  std::string FindError;
  std::string Start;
  std::vector<std::string> Writes;   // the kind's own; the file entry's are added below
  std::vector<std::string> Exports;  // into other kinds; the copies in the tree are added below
  std::string Inputs;                // the owner's view of what a write would change
};
void PrintTo(const Kind& kind, std::ostream* os) { *os << kind.Name; }

const char* const kLoad = "'c0000000-0000-4000-8000-000000000001'";

Kind FireModel(const char* name, const std::string& s, int type, const std::string& exportInto) {
  const std::string head = "({u}, '127.0.0.1', ";
  return Kind{
      name,
      type,
      {"INSERT INTO " + s + ".tbl_calcs_c (id, id_fire_placement, id_combustible_substance, begin_temperature, "
       "critical_temperature) VALUES ({id}, 'a1000000-0000-4000-8000-000000000001', " + kLoad + ", 20, 70)",
       "INSERT INTO " + s + ".tbl_placements_c (id_calc, id, name, height) VALUES "
       "({id}, 'a1000000-0000-4000-8000-000000000001', 'Зал', 3), ({id}, 'a1000000-0000-4000-8000-000000000002', "
       "'Коридор', 3)",
       "INSERT INTO " + s + ".tbl_embrasures_c (id_calc, id, name, id_placement1, id_placement2, height) VALUES "
       "({id}, 'a2000000-0000-4000-8000-000000000001', 'Дверь', 'a1000000-0000-4000-8000-000000000001', "
       "'a1000000-0000-4000-8000-000000000002', 2), ({id}, 'a2000000-0000-4000-8000-000000000002', 'Выход', "
       "'a1000000-0000-4000-8000-000000000002', NULL, 2)"},
      {"SELECT count(*) FROM " + s + ".fnw_calcs_s({id})", "SELECT count(*) FROM " + s + ".fnw_placements_s ({id})",
       "SELECT count(*) FROM " + s + ".fnw_embrasures_s ({id})",
       "SELECT count(*) FROM " + s + ".fnw_sys_calc_data_res_s({id})",
       "SELECT count(*) FROM " + s + ".fnw_sys_calc_events_s ({id})",
       "SELECT count(*) FROM " + s + ".fnw_sys_calc_data_s({id})"},
      "SELECT " + s + ".fn_calcs_find_error({id})",
      "SELECT " + s + ".fn_calcs_start_u" + head + "{id}, NULL)",
      {"SELECT " + s + ".fnw_calc_clear_d" + head + "{id})",
       "SELECT " + s + ".fnw_placement_iu" + head + "{new}, {id}, 'Чужое', 48, NULL, 3, NULL, 20, 1.7, NULL, NULL, "
       "0, 50, 20, NULL, NULL, 80, NULL, NULL, NULL, NULL, FALSE, FALSE)",
       "SELECT " + s + ".fnw_embrasure_iu" + head + "{new}, {id}, 'a1000000-0000-4000-8000-000000000001', NULL, "
       "NULL, 2, 1, 0, 0.64, NULL, NULL, 0, 0, 0, 0, 'Чужая дверь')",
       "SELECT " + s + ".fnw_placement_subgroup_iu" + head + "{id})",
       "SELECT " + s + ".fn_calcs_start_u" + head + "{id}, NULL)"},
      {"SELECT " + exportInto + head + "{id}, {home}, 'Экспорт')"},
      "(SELECT count(*) || ':' || string_agg(name || ':' || coalesce(subgroup::text, '-'), ',' ORDER BY ord) "
      "FROM " + s + ".tbl_placements_c WHERE id_calc = f.id) || '/' || (SELECT count(*) FROM " + s +
          ".tbl_embrasures_c WHERE id_calc = f.id) || '/' || (SELECT count(*) FROM " + s +
          ".tbl_calc_data WHERE id_calc = f.id)"};
}

Kind RoomModel() {
  const std::string s = "sh_computing_crit_time_6m";
  return Kind{
      "Room",
      4,
      {"INSERT INTO " + s + ".tbl_calcs_s (id, is_rectangular, width, length, height, free_volume) VALUES "
       "({id}, true, 4, 5, 3, 48)",
       "INSERT INTO " + s + ".tbl_calc_cs_s (id_calc, id_combustible_substance, name, q, lin_speed, psi_ud, dm, l_o2, "
       "l_co, l_co2, l_hcl) VALUES ({id}, " + kLoad + ", 'Дерево', 13800000, 0.0108, 0.0145, 270, 1.03, 0.0022, "
       "0.203, 0.014)"},
      {"SELECT count(*) FROM " + s + ".tbl_calcs_c WHERE id = {id}",
       "SELECT count(*) FROM " + s + ".tbl_calc_cs_c WHERE id_calc = {id}",
       "SELECT set_config('var.id_calc', {id}, false); SELECT count(*) FROM " + s + ".vw_kv_calcs_c"},
      "SELECT " + s + ".fn_find_error({id})",
      "SELECT " + s + ".fn_calcs_start_u({u}, '127.0.0.1', {id})",
      {"SELECT " + s + ".fnw_calc_clear_d({u}, '127.0.0.1', {id})",
       "SELECT " + s + ".fnw_calc_cs_iu({id}, {new}, {u}, '127.0.0.1', 'Чужое', 1, 1, 1, 1, 1, 1, 1, 1)",
       "SELECT " + s + ".fn_calcs_start_u({u}, '127.0.0.1', {id})"},
      {},
      "(SELECT count(*) || ':' || string_agg(name || ':' || coalesce(time_temperature::text, '-'), ',') FROM " + s +
          ".tbl_calc_cs_s WHERE id_calc = f.id)"};
}

Kind NetworkModel(const char* name, const std::string& s, int type, std::vector<std::string> exports) {
  const bool ms = type == 6;
  const std::string head = "({u}, '127.0.0.1', ";
  for (std::string& e : exports) e = "SELECT " + e + head + "{id}, {home}, 'Экспорт')";
  const std::string start = ms ? ", time_start" : "";
  const std::string plot = "INSERT INTO " + s + ".tbl_plots_s (id_calc, id, id_parent, type_plot, number, people_count, "
                           "width, length" + start + ") VALUES ";
  std::vector<std::string> reads = {"SELECT count(*) FROM " + s + ".tbl_calcs_c WHERE id = {id}",
                                    "SELECT count(*) FROM " + s + ".tbl_plots_c WHERE id_calc = {id}"};
  if (ms) {
    reads.push_back("SELECT count(*) FROM " + s + ".fnw_sys_result_stream_s({id}) AS t (id_plot uuid, "
                    "time_coming double precision, time_transit double precision, time_lag double precision, "
                    "flux_density double precision, intensity double precision, speed double precision, "
                    "people_count integer, people_projection double precision, time_exit double precision, name text, "
                    "int_id_stream integer)");
    reads.push_back("SELECT count(*) FROM " + s + ".fnw_sys_result_stream_composition_s({id}) AS t "
                    "(int_id_stream integer, int_id_stream_child integer)");
  } else {
    reads.push_back("SELECT count(*) FROM " + s + ".tbl_sys_result WHERE id_calc = {id}");
  }
  return Kind{
      name,
      type,
      {"INSERT INTO " + s + ".tbl_calcs_s (id, people_projection) VALUES ({id}, 0.1)",
       // two rooms whose streams meet in the corridor to the exit
       plot + "({id}, 'a3000000-0000-4000-8000-000000000001', NULL, 'PTP_HORIZONTAL', '1', 0, 2, 3" +
           (ms ? ", 0" : "") + ")",
       plot + "({id}, 'a3000000-0000-4000-8000-000000000002', 'a3000000-0000-4000-8000-000000000001', "
              "'PTP_HORIZONTAL', '2', 10, 1, 5" + (ms ? ", 0" : "") + "), ({id}, "
              "'a3000000-0000-4000-8000-000000000003', 'a3000000-0000-4000-8000-000000000001', 'PTP_HORIZONTAL', '3', "
              "20, 1, 5" + (ms ? ", 1" : "") + ")"},
      reads,
      "SELECT " + s + ".fn_find_error({id})",
      "SELECT " + s + ".fn_calc_evac_time" + head + "{id})",
      {"SELECT " + s + ".fnw_calc_clear_d" + head + "{id})",
       "SELECT " + s + ".fnw_calc_iu" + head + "{id}, 'Чужое', '', '', 1, 0.1, '', '')",
       "SELECT " + s + ".fnw_plots_iu" + head + "{id}, {new}, 'PTP_HORIZONTAL', '9', 5, 0.1, 1, 1, ''" +
           (ms ? ", 0" : "") + ")",
       "SELECT " + s + ".fn_calc_evac_time" + head + "{id})"},
      exports,
      "(SELECT count(*) || ':' || string_agg(number || ':' || coalesce(" +
          std::string(ms ? "id_res_stream" : "res_transit_time::text") + ", '-'), ',' ORDER BY ord) FROM " + s +
          ".tbl_plots_s WHERE id_calc = f.id) || '/' || (SELECT coalesce(description, '-') FROM " + s +
          ".tbl_calcs_s WHERE id = f.id)"};
}

// The client's answer to a statement: its error ("" when it ran) and the first value of
// the last result.
struct Answer {
  std::string Error, Value;
};

class ModelAccessTest : public kvtest::DbTest, public ::testing::WithParamInterface<Kind> {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (std::string* user : {&FOwner, &FSharee, &FStranger}) {
      *user = NewId();
      FFolders[*user] = NewId();
      Scalar("INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type) VALUES ('" + FFolders[*user] +
             "', '" + *user + "', 'Папка', 0)");
    }
    for (const std::string& user : {FOwner, FSharee, FStranger, std::string()}) FConns[user] = ClientSession(user);
    FId = NewId();
    Scalar("INSERT INTO sh_computing.tbl_kv_files (id, id_parent, id_user, name, i_id_file_type, time_change_calc) "
           "VALUES ('" + FId + "', '" + FFolders[FOwner] + "', '" + FOwner + "', 'Расчёт', " +
           std::to_string(GetParam().FileType) + ", localtimestamp)");
    for (const std::string& sql : GetParam().Fixture) Scalar(Fill(sql, {{"id", "'" + FId + "'"}}));
  }
  void TearDown() override {
    if (FConn)
      for (const std::string& user : {FOwner, FSharee, FStranger})
        if (!user.empty()) Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '" + user + "'");
    for (auto& [user, conn] : FConns)
      if (conn) PQfinish(conn);
    FConns.clear();
    kvtest::DbTest::TearDown();
  }


  // The statement on the user's session, acting as {u} (the session's user unless named);
  // a failed transaction is rolled back as the program does.
  Answer As(const std::string& user, const std::string& sql, const std::string& actingFor = "-") {
    const std::string acting = actingFor == "-" ? user : actingFor;
    const std::string text = Fill(sql, {{"u", acting.empty() ? "NULL" : "'" + acting + "'"},
                                        {"id", "'" + FId + "'"},
                                        {"folder", "'" + FFolders[user.empty() ? FStranger : user] + "'"},
                                        {"home", "'" + FFolders[FOwner] + "'"},
                                        {"new", "'" + NewId() + "'"},
                                        {"type", std::to_string(GetParam().FileType)}});
    PGconn* conn = FConns.at(user);
    Answer out;
    PGresult* res = PQexec(conn, text.c_str());
    const ExecStatusType st = PQresultStatus(res);
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
      out.Error = PQresultErrorMessage(res);
      if (out.Error.empty()) out.Error = "?";
    } else if (st == PGRES_TUPLES_OK && PQntuples(res) > 0 && PQnfields(res) > 0 && !PQgetisnull(res, 0, 0)) {
      out.Value = PQgetvalue(res, 0, 0);
    }
    PQclear(res);
    if (PQtransactionStatus(conn) == PQTRANS_INERROR || PQtransactionStatus(conn) == PQTRANS_INTRANS)
      PQclear(PQexec(conn, "ROLLBACK"));
    return out;
  }

  std::vector<std::string> Counts(const std::string& user, const std::string& id = std::string()) {
    std::vector<std::string> counts;
    for (const std::string& read : GetParam().Reads) {
      const Answer a = As(user, id.empty() ? read : Fill(read, {{"id", "'" + id + "'"}}));
      EXPECT_EQ(a.Error, "") << read;
      counts.push_back(a.Value);
    }
    return counts;
  }

  // The file entry, the edit session and the kind's inputs, as the owner's server sees them.
  std::string State() {
    return Scalar("SELECT f.name || '/' || f.version || '/' || coalesce(f.id_last_status, 0) || '/' || "
                  "(SELECT count(*) FROM sh_computing.tbl_kv_calc_edit_sessions e WHERE e.id_calc = f.id) || '/' || " +
                  GetParam().Inputs + " FROM sh_computing.tbl_kv_files f WHERE f.id = '" + FId + "'");
  }
  std::string Calculations(const std::string& user) {
    return Scalar("SELECT count(*) FROM sh_computing.tbl_kv_files WHERE i_id_file_type <> 0 AND id_user = '" + user +
                  "'");
  }
  void Share(const std::string& user, bool canCopy) {
    Scalar("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user, can_copy) VALUES ('" + FId + "', '" + user +
           "', " + (canCopy ? "true" : "false") + ") ON CONFLICT (id_file, id_user) DO UPDATE SET can_copy = " +
           (canCopy ? "true" : "false"));
  }

  // Every write a client may send for the calculation.
  std::vector<std::string> Writes() const {
    std::vector<std::string> w = GetParam().Writes;
    w.push_back("SELECT sh_computing.fn_kv_calc_file_save({u}, '127.0.0.1', {id}, NULL, 'Чужое', {type})");
    w.push_back("SELECT sh_computing.fn_kv_calc_start({u}, '127.0.0.1', {id})");
    w.push_back("SELECT sh_computing.fn_kv_calc_edit_begin({u}, '127.0.0.1', {id})");
    return w;
  }
  // Every way to a copy of one's own: first the copy in the tree, then the exports.
  std::vector<std::string> Copies() const {
    std::vector<std::string> c = {
        "SELECT sh_computing.fnw_files_copy({u}, '127.0.0.1', {id}, {type}, {folder}, 'Копия')",
        "SELECT sh_computing.fn_kv_calc_file_copy({u}, '127.0.0.1', {id}, NULL, 'Копия', NULL)"};
    c.insert(c.end(), GetParam().Exports.begin(), GetParam().Exports.end());
    return c;
  }

  std::string FOwner, FSharee, FStranger, FId;
  std::map<std::string, std::string> FFolders;
  std::map<std::string, PGconn*> FConns;  // by user; "" acts for nobody
};

// Computed, the calculation reads for its owner and for the user it is shared with; a
// stranger, a session without a user and a third user beside a share meant for someone
// else read no row, and the error finder does not find it for them.
TEST_P(ModelAccessTest, OnlyTheOwnerAndTheShareeRead) {
  ASSERT_EQ(As(FOwner, GetParam().Start).Error, "");
  const std::vector<std::string> owner = Counts(FOwner);
  for (const std::string& n : owner) EXPECT_NE(n, "0");
  const std::vector<std::string> none(owner.size(), "0");
  EXPECT_EQ(As(FOwner, GetParam().FindError).Value, "0");

  const auto nothing = [&](const char* who) {
    SCOPED_TRACE(who);
    EXPECT_EQ(Counts(FStranger), none);
    EXPECT_EQ(Counts(std::string()), none);
    for (const std::string& user : {FStranger, std::string()})
      EXPECT_NE(As(user, GetParam().FindError).Error.find("CALC_NOT_FOUND"), std::string::npos);
  };
  nothing("not shared");
  Share(FSharee, false);
  EXPECT_EQ(Counts(FSharee), owner);
  EXPECT_EQ(As(FSharee, GetParam().FindError).Value, "0");
  nothing("shared with another user");
}

// No write of another user's calculation goes through: not as oneself without the right
// to write (a stranger, a user it is shared with to read and copy), not naming the owner,
// not without a user; nothing changes. The owner's writes run.
TEST_P(ModelAccessTest, OnlyTheOwnerWrites) {
  Share(FSharee, true);
  const std::string before = State();
  ASSERT_NE(before, "");
  for (const std::string& write : Writes()) {
    SCOPED_TRACE(write);
    for (const std::string& user : {FStranger, FSharee}) {
      EXPECT_NE(As(user, write).Error.find("CALC_CHANGE_DENIED"), std::string::npos) << user;
      EXPECT_NE(As(user, write, FOwner).Error.find("SESSION_USER_DENIED"), std::string::npos) << user;
    }
    EXPECT_NE(As(std::string(), write, FOwner).Error.find("SESSION_USER_DENIED"), std::string::npos);
    EXPECT_EQ(State(), before);
    EXPECT_EQ(As(FOwner, "BEGIN; " + write + "; ROLLBACK").Error, "");
  }
  EXPECT_EQ(State(), before);
}

// A copy or an export of a calculation shared without the right to copy is refused, as
// is one by a third user or one naming the owner; with the right the user gets his own
// copies, the one in the tree with the inputs. The owner copies and exports his own.
TEST_P(ModelAccessTest, CopiesOnlyWithTheRightToCopy) {
  Share(FSharee, false);
  for (const std::string& copy : Copies()) {
    SCOPED_TRACE(copy);
    EXPECT_NE(As(FSharee, copy).Error.find("CALC_COPY_DENIED"), std::string::npos);
    EXPECT_NE(As(FStranger, copy).Error, "");
    EXPECT_NE(As(FSharee, copy, FOwner).Error.find("SESSION_USER_DENIED"), std::string::npos);
  }
  EXPECT_EQ(Calculations(FSharee), "0");
  EXPECT_EQ(Calculations(FStranger), "0");
  EXPECT_EQ(Calculations(FOwner), "1");

  Share(FSharee, true);
  std::vector<std::string> made;
  for (const std::string& copy : Copies()) {
    SCOPED_TRACE(copy);
    const Answer a = As(FSharee, copy);
    EXPECT_EQ(a.Error, "");
    made.push_back(a.Value);
    EXPECT_NE(As(FStranger, copy).Error, "");
  }
  EXPECT_EQ(Calculations(FSharee), std::to_string(made.size()));
  EXPECT_EQ(Calculations(FStranger), "0");
  ASSERT_FALSE(made.empty());
  const std::vector<std::string> copied = Counts(FSharee, made[0]);
  const std::vector<std::string> source = Counts(FOwner);
  ASSERT_FALSE(copied.empty());
  EXPECT_EQ(copied[0], "1");
  EXPECT_EQ(copied[1], source[1]);

  for (const std::string& copy : Copies()) EXPECT_EQ(As(FOwner, copy).Error, "") << copy;
  EXPECT_EQ(Calculations(FOwner), std::to_string(1 + made.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Models, ModelAccessTest,
    ::testing::Values(
        FireModel("Integral", "sh_computing_integral", 1, "sh_computing_zone.fn_calc_import_from_intmodel_i"),
        FireModel("Zone", "sh_computing_zone", 2, "sh_computing_integral.fn_calc_export_zone_to_intmodel_i"),
        RoomModel(),
        NetworkModel("Network", "sh_computing_evac_time", 5,
                     {"sh_computing_evac_time_multistream.fn_calc_export_to_multistream",
                      "sh_computing_ete_it.fn_calc_export_from_et", "sh_computing_ete_is.fn_calc_export_from_et"}),
        NetworkModel("MultiStream", "sh_computing_evac_time_multistream", 6,
                     {"sh_computing_evac_time.fn_calc_export_from_multistream",
                      "sh_computing_ete_it.fn_calc_export_from_etms"})),
    [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.Name); });

}  // namespace model_access_server_test
