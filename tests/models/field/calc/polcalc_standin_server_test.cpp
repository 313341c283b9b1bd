// The field-model calculation row on the stand-in, driven by the statements the program
// sends, as the client role: every value of a save read back under its column, the start
// held at 7 and released to 3, saved versions read through var.tid, other users' sessions
// reading and writing nothing, what the client role may touch, and the entry's deletion.

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <string>
#include <vector>

#include "support/kv_client_session.h"
#include "support/kv_db_fixture.h"

namespace polcalc_standin_server_test {

std::string NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

// One argument of fn_kv_calcs_iu in its place, and what its column reads back.
struct TArg {
  const char* Column;
  std::string Literal;
  std::string Read;
};

// Distinct values for every argument, so that two swapped ones show.
std::vector<TArg> Args(const std::string& folder, const std::string& name) {
  std::vector<TArg> args = {
      {"name", "'" + name + "'", name},
      {"description", "'Склад, два этажа'", "Склад, два этажа"},
      {"id_parent", "'" + folder + "'", folder},
      {"id_fire_rooms", "'00000000-0000-4000-8000-0000000000a1'", "00000000-0000-4000-8000-0000000000a1"},
      {"id_fire_vertex", "'00000000-0000-4000-8000-0000000000a2'", "00000000-0000-4000-8000-0000000000a2"},
      {"id_combustible_substance", "'00000000-0000-4000-8000-0000000000a3'", "00000000-0000-4000-8000-0000000000a3"},
  };
  double next = 7.5;
  auto number = [&](const char* column) {
    const std::string text = QString::number(next, 'g', 6).toStdString();
    args.push_back({column, text, text});
    next += 1;
  };
  for (const char* c : {"mass_combust_subst_m2", "begin_temperature_internal", "begin_pressure_internal",
                        "begin_temperature_external", "begin_pressure_external", "min_oxygen_concentration"})
    number(c);
  args.push_back({"is_linear_speed_crop2_10min", "TRUE", "t"});
  args.push_back({"after_calc_mode", "'CALC_AFTER_X'", "CALC_AFTER_X"});
  args.push_back({"report_format", "'<model className=\"x\"/>'", "<model className=\"x\"/>"});
  args.push_back({"max_calc_time_second", "1234::bigint", "1234"});
  for (const char* c : {"critical_temperature", "critical_o2", "critical_co2", "critical_hcl", "critical_co",
                        "reflection_coeff", "visibility_threshold", "max_smoke_visibility_distance"})
    number(c);
  args.push_back({"name_combustible_substance", "'Мебель'", "Мебель"});
  for (const char* c : {"q", "lin_speed", "psi_ud", "dm", "l_o2", "l_co", "l_co2", "l_hcl", "t_st", "flame_height",
                        "extraction_vent_delay", "forced_vent_delay", "natural_vent_delay", "forced_ventilation_time",
                        "extraction_ventilation_time", "natural_ventilation_time", "free_volume"})
    number(c);
  args.push_back({"fire_extinguishing_device", "TRUE", "t"});
  args.push_back({"error_3d", "FALSE", "f"});
  args.push_back({"critical_q", "1400", "1400"});
  args.push_back({"ef", "40000", "40000"});
  args.push_back({"graphic_data", "'\\x0102ff'::bytea", "\\x0102ff"});
  return args;
}

std::string CallText(const std::vector<TArg>& args) {
  std::string text = "SELECT sh_computing_field.fn_kv_calcs_iu(";
  for (size_t i = 0; i < args.size(); ++i) text += (i ? ", " : "") + args[i].Literal;
  return text + ");";
}

class PolCalcStandIn : public kvtest::DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    User = NewId();
    Other = NewId();
    Folder = NewId();
    Calc = NewId();
    Scalar("INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type) VALUES ('" + Folder + "', '" +
           User + "', 'Склад', 0)");
    Session = NewSession(User);
    ASSERT_TRUE(Session->Ok());
  }
  void TearDown() override {
    Session.reset();
    if (FConn && !User.empty()) {
      Scalar("DELETE FROM sh_computing.tbl_stub_calc_hold WHERE id_calc = '" + Calc + "'");
      Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id_user IN ('" + User + "', '" + Other + "')");
    }
    DbTest::TearDown();
  }

  std::unique_ptr<kvtest::TClientSession> NewSession(const std::string& user) {
    auto session = std::make_unique<kvtest::TClientSession>(FParams);
    session->ActAs(user, true);
    return session;
  }
  // The save's prelude on the session, as the program sends it.
  static std::string Prelude(kvtest::TClientSession& s, const std::string& calc, const std::string& user) {
    return s.Exec("SET var.id_calc = '" + calc + "';SET var.oper_id_user = '" + user +
                  "';SET var.oper_ip = '127.0.0.1';SET var.tid = '';");
  }
  // A saved calculation of the user (the program's save: prelude, row, version).
  std::string Save(const std::string& name = "Склад А") {
    EXPECT_EQ(Prelude(*Session, Calc, User), "");
    const std::string id = Session->Exec(CallText(Args(Folder, name)));
    EXPECT_EQ(id, Calc);
    return id;
  }
  // The named column of the session's row of vw_kv_calcs; "<none>" without a row.
  static std::string Column(kvtest::TClientSession& s, const std::string& column, const std::string& view = "vw_kv_calcs") {
    PGresult* res = PQexec(s.Conn(), ("SELECT " + column + " FROM sh_computing_field." + view).c_str());
    std::string out = "<none>";
    if (PQresultStatus(res) != PGRES_TUPLES_OK) out = std::string("!") + PQresultErrorMessage(res);
    else if (PQntuples(res) > 0) out = PQgetisnull(res, 0, 0) ? "NULL" : PQgetvalue(res, 0, 0);
    PQclear(res);
    return out;
  }
  std::string Stored(const std::string& what) { return Scalar("SELECT " + what + " WHERE id = '" + Calc + "'"); }
  std::string FileField(const std::string& field) {
    return Scalar("SELECT coalesce(" + field + "::text, 'NULL') FROM sh_computing.tbl_kv_files WHERE id = '" + Calc + "'");
  }
  // A vertex of the calculation's current drawing, written as the save's upload does.
  void Vertex(double x, double y, double z) {
    Scalar("SELECT set_config('var.id_calc', '" + Calc + "', false), set_config('var.oper_id_user', '" + User +
           "', false), set_config('var.oper_ip', '127.0.0.1', false), set_config('var.tid', '', false)");
    Scalar("INSERT INTO sh_computing_field.tbl_vertex_c (id, x, y, z, i_id) VALUES (gen_random_uuid(), " +
           std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(z) + ", 0)");
  }
  std::string Start(kvtest::TClientSession& s, const std::string& user, const std::string& status = "CALC_START") {
    return s.Exec("SELECT sh_computing_field.fn_calcs_start_u('" + user + "', '127.0.0.1', '" + Calc + "', '" + status +
                  "');");
  }

  std::string User, Other, Folder, Calc;
  std::unique_ptr<kvtest::TClientSession> Session;
};

// Each of the 47 values lands under its own column of the view; a new row is version 1 in
// the folder given, under the name given; a second save changes the row in place.
TEST_F(PolCalcStandIn, EveryWrittenValueReadsBackUnderItsColumn) {
  Save();
  for (const TArg& arg : Args(Folder, "Склад А")) EXPECT_EQ(Column(*Session, arg.Column), arg.Read) << arg.Column;
  const std::vector<std::pair<const char*, const char*>> server = {
      {"id_last_status", "NULL"}, {"version", "1"},          {"dx", "1"},
      {"debug", "f"},             {"calc_time_second", "NULL"}, {"drawing_scale", "NULL"},
      {"id_stage", "NULL"},       {"count_restart_video", "NULL"}};
  for (const auto& [column, value] : server) EXPECT_EQ(Column(*Session, column), value) << column;
  EXPECT_EQ(Column(*Session, "id"), Calc);
  EXPECT_EQ(Column(*Session, "count(*)"), "1");
  EXPECT_EQ(FileField("i_id_file_type"), "3");
  EXPECT_EQ(FileField("name"), "Склад А");

  // an old-format row saved again is current; the entry is renamed, not moved
  Scalar("UPDATE sh_computing_field.tbl_calcs_c SET version = 0 WHERE id = '" + Calc + "'");
  const std::string folder2 = NewId();
  Scalar("INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type) VALUES ('" + folder2 + "', '" +
         User + "', 'Другая', 0)");
  std::vector<TArg> again = Args(folder2, "Склад Б");
  again[1] = {"description", "NULL", "NULL"};
  EXPECT_EQ(Session->Exec(CallText(again)), Calc);
  EXPECT_EQ(Column(*Session, "name"), "Склад Б");
  EXPECT_EQ(Column(*Session, "description"), "NULL");
  EXPECT_EQ(Column(*Session, "version"), "1");
  EXPECT_EQ(Column(*Session, "id_parent"), Folder);
  EXPECT_EQ(Stored("name FROM sh_computing_field.tbl_calcs_c"), "Склад Б");
}

// A start puts the calculation to 7 at stage 3; held it stays there and the next open sees
// it (the inputs stamp moved); released by the owner it finishes at 3 with its times, the
// drawing's grid steps and the results stamp. Starts that must not happen change nothing.
TEST_F(PolCalcStandIn, AHeldStartStaysRunningAndFinishesWhenReleased) {
  Save("Склад А");
  Vertex(0, 0, 0);
  Vertex(20, 8, 6);
  Scalar("UPDATE sh_computing.tbl_kv_files SET time_change_calc = '2020-01-01' WHERE id = '" + Calc + "'");
  Scalar("INSERT INTO sh_computing.tbl_stub_calc_hold (id_calc) VALUES ('" + Calc + "')");

  auto stranger = NewSession(Other);
  EXPECT_NE(Start(*stranger, Other).find("CALC_CHANGE_DENIED"), std::string::npos);
  EXPECT_NE(Start(*Session, Other).find("SESSION_USER_DENIED"), std::string::npos);
  EXPECT_NE(Start(*Session, User, "CALC_STOP").find("CALC_STATUS_INVALID"), std::string::npos);
  EXPECT_EQ(FileField("id_last_status"), "NULL");

  EXPECT_EQ(Start(*Session, User), "7");
  EXPECT_EQ(Column(*Session, "id_last_status"), "7");
  EXPECT_EQ(Column(*Session, "id_stage"), "3");
  EXPECT_EQ(Column(*Session, "calc_time_second"), "NULL");
  EXPECT_EQ(FileField("(time_change_calc > '2020-01-01')"), "true");
  EXPECT_EQ(FileField("time_change_res"), "NULL");
  // queued: neither a second start nor a save
  EXPECT_NE(Start(*Session, User).find("CALC_ALREADY_STARTED"), std::string::npos);
  EXPECT_NE(Session->Exec(CallText(Args(Folder, "Склад А"))).find("CALC_CHANGE_DENIED"), std::string::npos);
  // the finishing step is the server's: not the client's, and not while held
  EXPECT_NE(Session->Exec("SELECT sh_computing_field.fn_stub_finish('" + Calc + "')").find("42501"), std::string::npos);
  {
    PGresult* res = PQexec(FConn, ("SELECT sh_computing_field.fn_stub_finish('" + Calc + "')").c_str());
    EXPECT_NE(std::string(PQresultErrorMessage(res)).find("CALC_HELD"), std::string::npos);
    PQclear(res);
  }
  EXPECT_EQ(Column(*Session, "id_last_status"), "7");

  Scalar("UPDATE sh_computing.tbl_kv_files SET time_change_calc = '2020-01-01' WHERE id = '" + Calc + "'");
  Scalar("DELETE FROM sh_computing.tbl_stub_calc_hold WHERE id_calc = '" + Calc + "'");
  EXPECT_EQ(Scalar("SELECT sh_computing_field.fn_stub_finish('" + Calc + "')"), "3");
  EXPECT_EQ(Column(*Session, "id_last_status"), "3");
  EXPECT_EQ(Column(*Session, "fire_time_second"), "1234");
  EXPECT_EQ(Column(*Session, "calc_time_second >= 1"), "t");
  // a 40th of the extent, 0.1 m at least
  EXPECT_EQ(Column(*Session, "dx"), "0.5");
  EXPECT_EQ(Column(*Session, "dy"), "0.2");
  EXPECT_EQ(Column(*Session, "dz"), "0.15");
  EXPECT_EQ(FileField("(time_change_res IS NOT NULL)"), "true");
  EXPECT_EQ(FileField("(time_change_calc > '2020-01-01')"), "true");
}

// Without a hold the start runs through to 3 at once; an empty drawing gets 0.5 m steps.
TEST_F(PolCalcStandIn, AStartWithoutHoldFinishesAtOnce) {
  Save();
  EXPECT_EQ(Start(*Session, User), "3");
  EXPECT_EQ(Column(*Session, "id_last_status"), "3");
  EXPECT_EQ(Column(*Session, "dx || ' ' || dy || ' ' || dz"), "0.5 0.5 0.5");
  EXPECT_EQ(Column(*Session, "id_stage"), "3");
}

// The computing server's status step moves the inputs stamp of the field and FDS kinds,
// so a client reopening the calculation sees the new status.
TEST_F(PolCalcStandIn, TheStatusStepMovesTheInputsStampOfBothKinds) {
  for (int type : {3, 15}) {
    SCOPED_TRACE(type);
    const std::string id = NewId();
    Scalar("INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type, time_change_calc) VALUES ('" +
           id + "', '" + User + "', 'x', " + std::to_string(type) + ", '2020-01-01')");
    for (int status : {7, 3}) {
      Scalar("UPDATE sh_computing.tbl_kv_files SET time_change_calc = '2020-01-01' WHERE id = '" + id + "'");
      Scalar("SELECT sh_computing.fn_kv_calc_set_status('" + id + "', " + std::to_string(status) + ")");
      EXPECT_EQ(Scalar("SELECT time_change_calc > '2020-01-01' FROM sh_computing.tbl_kv_files WHERE id = '" + id + "'"),
                "t")
          << status;
    }
  }
}

// fn_kv_create_tid keeps the saved state: the row and the drawing as they were. A session
// that sets var.tid reads that version (without a status) until it clears it; a tid of
// no version reads nothing, row and drawing alike; a save on such a session is refused
// and changes nothing.
TEST_F(PolCalcStandIn, AVersionKeepsTheSavedStateAndIsOnlyRead) {
  Save("Первая");
  EXPECT_EQ(Session->Exec("SELECT sh_computing_field.fn_kv_layer_group_iu('00000000-0000-4000-8000-0000000000f1', 0, "
                          "'Этаж 1', NULL, 3, 0, 2, 0)"),
            "00000000-0000-4000-8000-0000000000f1");
  Vertex(1, 1, 0);  // an upload table: its row check stamps the version's tid on the copy
  const std::string tid = Session->Exec("SELECT sh_computing_field.fn_kv_create_tid('" + Calc + "')");
  ASSERT_EQ(tid.size(), 36u) << tid;
  // the next save: another name and description, a second floor
  std::vector<TArg> next = Args(Folder, "Вторая");
  next[1] = {"description", "'после'", "после"};
  EXPECT_EQ(Session->Exec(CallText(next)), Calc);
  Session->Exec("SELECT sh_computing_field.fn_kv_layer_group_iu('00000000-0000-4000-8000-0000000000f2', 3, 'Этаж 2', "
                "NULL, 3, 0, 2, 0)");
  Vertex(2, 2, 3);
  const std::string later = Session->Exec("SELECT sh_computing_field.fn_kv_create_tid('" + Calc + "')");
  Scalar("UPDATE sh_computing.tbl_kv_files SET id_last_status = 3 WHERE id = '" + Calc + "'");

  EXPECT_EQ(Column(*Session, "count(*)", "vw_kv_calcs_tids"), "2");
  EXPECT_EQ(Column(*Session, "tid", "vw_kv_calcs_tids"), later);  // newest first
  EXPECT_EQ(Column(*Session, "description LIKE 'Сохранение __.__.____ __:__:__'", "vw_kv_calcs_tids"), "t");

  const struct {
    std::string Tid;
    const char* Description;
    const char* Status;
    const char* Floors;
  } cases[] = {
      {tid, "Склад, два этажа", "NULL", "1"},
      {later, "после", "NULL", "2"},
      {"", "после", "3", "2"},
      {NewId(), "<none>", "<none>", "0"},
      {"not a uuid", "после", "3", "2"},  // no id: none set, as the drawing reads it
  };
  // floors and vertices alike
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Tid);
    Session->Exec("SET var.tid = '" + c.Tid + "';");
    EXPECT_EQ(Column(*Session, "description"), c.Description);
    EXPECT_EQ(Column(*Session, "id_last_status"), c.Status);
    EXPECT_EQ(Column(*Session, "count(*)", "vw_kv_layer_group"), c.Floors);
    EXPECT_EQ(Column(*Session, "count(*)", "vw_kv_vertex"), c.Floors);
  }
  Session->Exec("SET var.tid = '" + tid + "';");
  EXPECT_EQ(Column(*Session, "name"), "Первая");
  EXPECT_EQ(Column(*Session, "max_calc_time_second"), "1234");
  EXPECT_EQ(Column(*Session, "graphic_data"), "\\x0102ff");
  EXPECT_EQ(Column(*Session, "critical_o2 || ' ' || free_volume"), "14.5 37.5");

  // a save while reading a version would write into it
  Scalar("UPDATE sh_computing.tbl_kv_files SET id_last_status = NULL WHERE id = '" + Calc + "'");
  EXPECT_NE(Session->Exec(CallText(Args(Folder, "Третья"))).find("CALC_VERSION_READ_ONLY"), std::string::npos);
  EXPECT_EQ(FileField("name"), "Вторая");
  // a version of another calculation is no version of this one
  Session->Exec("SET var.tid = '" + tid + "';SET var.id_calc = '" + Folder + "';");
  EXPECT_EQ(Column(*Session, "count(*)"), "0");
}

// A version and an export keep the drawing's order of writing, though a later save moved
// the first floor's row to the table's end.
TEST_F(PolCalcStandIn, CopiesKeepTheOrderOfWriting) {
  Save();
  auto floor = [&](char n, const std::string& name) {
    return Session->Exec(std::string("SELECT sh_computing_field.fn_kv_layer_group_iu('00000000-0000-4000-8000-0000000000f") +
                         n + "', 0, '" + name + "', NULL, 3, 0, 2, 0)");
  };
  // ids against the order of writing, so neither an index's order nor the heap's passes for it
  for (char n : {'3', '1', '2'}) floor(n, std::string("Этаж ") + n);
  floor('3', "Этаж 3, снова");
  const std::string order = "string_agg(name, '; ')";
  const std::string written = "Этаж 3, снова; Этаж 1; Этаж 2";
  ASSERT_EQ(Column(*Session, order, "vw_kv_layer_group"), written);
  const std::string tid = Session->Exec("SELECT sh_computing_field.fn_kv_create_tid('" + Calc + "')");
  Session->Exec("SET var.tid = '" + tid + "';");
  EXPECT_EQ(Column(*Session, order, "vw_kv_layer_group"), written);
  Session->Exec("SET var.tid = '';");
  const std::string fds = Session->Exec("SELECT sh_computing_fds.fn_calc_export_from_field('" + User + "', '127.0.0.1', '" +
                                        Calc + "', '" + Folder + "', 'Склад (FDS)')");
  ASSERT_EQ(fds.size(), 36u) << fds;
  Session->Exec("SET var.id_calc = '" + fds + "';");
  EXPECT_EQ(Session->Exec("SELECT " + order + " FROM sh_computing_fds.vw_kv_layer_group"), written);
}

// The newest 20 versions stay; an older one goes with its copy of the drawing.
TEST_F(PolCalcStandIn, TheNewestTwentyVersionsStay) {
  Save();
  Vertex(0, 0, 0);
  std::vector<std::string> tids;
  for (int i = 0; i < 22; ++i) tids.push_back(Session->Exec("SELECT sh_computing_field.fn_kv_create_tid('" + Calc + "')"));
  EXPECT_EQ(Column(*Session, "count(*)", "vw_kv_calcs_tids"), "20");
  EXPECT_EQ(Column(*Session, "count(*) FILTER (WHERE tid IN ('" + tids[0] + "', '" + tids[1] + "'))", "vw_kv_calcs_tids"),
            "0");
  EXPECT_EQ(Scalar("SELECT count(*) FROM sh_computing_field.tbl_vertex_c WHERE id_calc = '" + Calc + "'"), "21");
}

// Only the owner and the users it is shared with read the row and its versions; another
// user, or a session that only claims the owner, reads nothing and writes nothing.
TEST_F(PolCalcStandIn, OnlyTheOwnerAndSharersReadTheRow) {
  Save();
  Session->Exec("SELECT sh_computing_field.fn_kv_create_tid('" + Calc + "')");
  auto other = NewSession(Other);
  auto claimed = std::make_unique<kvtest::TClientSession>(FParams);
  claimed->ActAs(User, false);
  for (kvtest::TClientSession* s : {other.get(), claimed.get()}) {
    s->Exec("SET var.id_calc = '" + Calc + "';");
    EXPECT_EQ(Column(*s, "count(*)"), "0");
    EXPECT_EQ(Column(*s, "count(*)", "vw_kv_calcs_tids"), "0");
  }
  Prelude(*other, Calc, Other);
  EXPECT_NE(other->Exec(CallText(Args(Folder, "Чужой"))).find("CALC_CHANGE_DENIED"), std::string::npos);
  EXPECT_NE(other->Exec("SELECT sh_computing_field.fn_kv_create_tid('" + Calc + "')").find("CALC_CHANGE_DENIED"),
            std::string::npos);
  EXPECT_EQ(FileField("name"), "Склад А");

  Scalar("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user, write) VALUES ('" + Calc + "', '" + Other +
         "', false)");
  EXPECT_EQ(Column(*other, "name"), "Склад А");
  EXPECT_EQ(Column(*other, "count(*)", "vw_kv_calcs_tids"), "1");
  EXPECT_EQ(Column(*claimed, "count(*)"), "0");
}

// The client role gets the views and functions the program calls, nothing of the table
// (the developers' viewer reads its columns through a checked view: a deliberate change,
// the table once gave every calculation's name to anyone), nothing of the versions' table
// or the stand-in's finishing step.
TEST_F(PolCalcStandIn, TheClientRoleHasViewsAndFunctionsNotTables) {
  const std::string role = FParams.User.toStdString();
  struct TRight {
    std::string Check;
    const char* Expected;
  };
  std::vector<TRight> rights;
  for (const char* schema : {"sh_computing_field", "sh_computing_fds"}) {
    const std::string s = schema;
    for (const char* view : {"vw_kv_calcs", "vw_kv_calcs_tids"})
      rights.push_back({"has_table_privilege('" + role + "', '" + s + "." + view + "', 'SELECT')", "t"});
    for (const char* fn : {"fn_kv_calcs_iu", "fn_kv_create_tid", "fn_calcs_start_u"})
      rights.push_back({"(SELECT bool_and(has_function_privilege('" + role + "', p.oid, 'EXECUTE')) FROM pg_proc p "
                        "WHERE p.pronamespace = '" + s + "'::regnamespace AND p.proname = '" + fn + "')",
                        "t"});
    rights.push_back({"has_function_privilege('" + role + "', '" + s + ".fn_stub_finish(uuid)', 'EXECUTE')", "f"});
    for (const char* right : {"SELECT", "INSERT", "UPDATE", "DELETE"}) {
      rights.push_back({"has_table_privilege('" + role + "', '" + s + ".tbl_calcs_tids', '" + right + "')", "f"});
      rights.push_back({"has_table_privilege('" + role + "', '" + s + ".tbl_calcs_c', '" + right + "')", "f"});
    }
  }
  for (const char* column : {"id", "name", "dx", "dy", "dz", "debug", "description", "report_format", "graphic_data",
                             "id_fire_vertex"})
    rights.push_back({"has_column_privilege('" + role + "', 'sh_computing_field.tbl_calcs_c', '" + column + "', 'SELECT')",
                      "f"});
  rights.push_back({"has_table_privilege('" + role + "', 'sh_computing_field.vw_kv_viewer_calcs', 'SELECT')", "t"});
  for (const TRight& r : rights) EXPECT_EQ(Scalar("SELECT " + r.Check), r.Expected) << r.Check;

  // and as the client itself: the viewer's columns read through the view, the table refused
  Save();
  EXPECT_EQ(Session->Exec("SELECT name FROM sh_computing_field.vw_kv_viewer_calcs WHERE id = '" + Calc + "'"),
            "Склад А");
  for (const char* column : {"name", "description"})
    EXPECT_NE(Session->Exec(std::string("SELECT ") + column + " FROM sh_computing_field.tbl_calcs_c").find("42501"),
              std::string::npos)
        << column;
}

// An export to the FDS model makes the user's new FDS calculation with the parameters
// (no results) and the current drawing; nobody else's calculation is exported.
TEST_F(PolCalcStandIn, AnExportCopiesRowAndDrawingIntoAnFdsCalculation) {
  Save();
  Session->Exec("SELECT sh_computing_field.fn_kv_layer_group_iu('00000000-0000-4000-8000-0000000000f1', 0, 'Этаж 1', "
                "NULL, 3, 0, 2, 0)");
  Vertex(0, 0, 0);
  Vertex(4, 4, 3);
  Session->Exec("SELECT sh_computing_field.fn_kv_create_tid('" + Calc + "')");
  EXPECT_EQ(Start(*Session, User), "3");
  const std::string exportText = "SELECT sh_computing_fds.fn_calc_export_from_field('%U', '127.0.0.1', '%C', '" +
                                 Folder + "', 'Склад (FDS)') as id;";
  auto text = [&](const std::string& user, const std::string& calc) {
    return QString::fromStdString(exportText)
        .replace("%U", QString::fromStdString(user))
        .replace("%C", QString::fromStdString(calc))
        .toStdString();
  };
  auto other = NewSession(Other);
  EXPECT_NE(other->Exec(text(Other, Calc)).find("CALC_NOT_FOUND"), std::string::npos);
  EXPECT_NE(Session->Exec(text(User, NewId())).find("CALC_NOT_FOUND"), std::string::npos);
  EXPECT_EQ(Scalar("SELECT count(*) FROM sh_computing.tbl_kv_files WHERE i_id_file_type = 15 AND id_user IN ('" + User +
                   "', '" + Other + "')"),
            "0");

  const std::string fds = Session->Exec(text(User, Calc));
  ASSERT_EQ(fds.size(), 36u) << fds;
  EXPECT_EQ(Scalar("SELECT i_id_file_type || ' ' || id_parent || ' ' || coalesce(id_last_status::text, 'NULL') FROM "
                   "sh_computing.tbl_kv_files WHERE id = '" + fds + "'"),
            "15 " + Folder + " NULL");
  Session->Exec("SET var.id_calc = '" + fds + "';");
  EXPECT_EQ(Session->Exec("SELECT name || ' ' || critical_o2 || ' ' || max_calc_time_second || ' ' || "
                          "coalesce(calc_time_second::text, 'NULL') || ' ' || dx || ' ' || graphic_data "
                          "FROM sh_computing_fds.vw_kv_calcs"),
            "Склад (FDS) 14.5 1234 NULL 1 \\x0102ff");
  EXPECT_EQ(Session->Exec("SELECT count(*) FROM sh_computing_fds.vw_kv_layer_group"), "1");
  EXPECT_EQ(Session->Exec("SELECT count(*) FROM sh_computing_fds.vw_kv_vertex"), "2");
  EXPECT_EQ(Session->Exec("SELECT count(*) FROM sh_computing_fds.vw_kv_calcs_tids"), "0");
  // the source stays as it was
  Session->Exec("SET var.id_calc = '" + Calc + "';");
  EXPECT_EQ(Column(*Session, "id_last_status"), "3");
  EXPECT_EQ(Column(*Session, "count(*)", "vw_kv_vertex"), "2");
}

// Deleting the calculation's entry takes its row, its versions and its drawing (current
// and kept) along.
TEST_F(PolCalcStandIn, DeletingTheEntryTakesRowVersionsAndDrawing) {
  Save();
  Session->Exec("SELECT sh_computing_field.fn_kv_layer_group_iu('00000000-0000-4000-8000-0000000000f1', 0, 'Этаж 1', "
                "NULL, 3, 0, 2, 0)");
  Vertex(1, 2, 3);
  Session->Exec("SELECT sh_computing_field.fn_kv_create_tid('" + Calc + "')");
  const std::string counts = "(SELECT count(*) FROM sh_computing_field.tbl_calcs_c WHERE id = '" + Calc +
                             "') || ' ' || (SELECT count(*) FROM sh_computing_field.tbl_calcs_tids WHERE id_calc = '" +
                             Calc + "') || ' ' || (SELECT count(*) FROM sh_computing_field.tbl_kv_layer_group WHERE "
                             "id_calc = '" + Calc + "') || ' ' || (SELECT count(*) FROM sh_computing_field.tbl_vertex_c "
                             "WHERE id_calc = '" + Calc + "')";
  EXPECT_EQ(Scalar("SELECT " + counts), "1 1 2 2");
  Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id = '" + Calc + "'");
  EXPECT_EQ(Scalar("SELECT " + counts), "0 0 0 0");
}

}  // namespace polcalc_standin_server_test
