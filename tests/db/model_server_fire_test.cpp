// The stand-in server of the integral and zone fire models as the program meets it: the
// save text in one exchange, the error finder, the start with its stand-in computation,
// the hold, the exports into each other, copies and deletions in the file tree, and the
// report orders. Everything runs as the client role; fixtures go through the owner.

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <QUuid>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/kv_db_fixture.h"

namespace model_server_fire_test {

std::string NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

// A literal as the program writes one: quotes doubled, backslashes kept
// (standard_conforming_strings is on).
std::string Lit(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

struct Kind {
  const char* Schema;
  int FileType;
  const char* Key;
  const char* Other;        // the schema the export makes
  const char* Export;       // function of Other that copies from this kind
  const char* Suffix;
  bool Zone;
};

const Kind Integral{"sh_computing_integral", 1, "TF_CALC_NET_IM", "sh_computing_zone", "fn_calc_import_from_intmodel_i",
                    " (экспорт из интегральной модели)", false};
const Kind Zone{"sh_computing_zone", 2, "TF_CALC_OFP_ZONE", "sh_computing_integral",
                "fn_calc_export_zone_to_intmodel_i", " (экспорт из зонной модели)", true};

void PrintTo(const Kind& kind, std::ostream* os) { *os << kind.Schema; }

struct Room {
  std::string Id, Name, Height;
};
struct Opening {
  std::string Id, Room1, Room2;  // Room2 empty: the street
};

// What a save sends: rooms, openings, the fire room and the load.
struct Inputs {
  std::vector<Room> Rooms;
  std::vector<Opening> Openings;
  std::string Fire, Load = "c0000000-0000-4000-8000-000000000001";
};

class ModelServerTest : public kvtest::DbTest, public ::testing::WithParamInterface<Kind> {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FClient = PQconnectdb(FParams.ConnInfo().c_str());
    ASSERT_EQ(PQstatus(FClient), CONNECTION_OK) << PQerrorMessage(FClient);
    FUser = NewId();
    FFolder = NewId();
    Scalar("INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type) VALUES ('" + FFolder + "', '" +
           FUser + "', 'Папка', 0)");
    BindSession(FClient, FUser);
    FIn.Rooms = {{NewId(), "Зал", "3"}, {NewId(), "Коридор", "3"}, {NewId(), "Лестница", "12"}};
    FIn.Openings = {{NewId(), FIn.Rooms[0].Id, FIn.Rooms[1].Id}, {NewId(), FIn.Rooms[1].Id, FIn.Rooms[2].Id},
                 {NewId(), FIn.Rooms[2].Id, ""}};
    FIn.Fire = FIn.Rooms[0].Id;
  }
  void TearDown() override {
    if (FConn && !FUser.empty()) {
      Scalar("DELETE FROM sh_web.tbl_reports WHERE id IN (SELECT r.id::text FROM sh_systems.tbl_files_report_options_s r "
             "JOIN sh_computing.tbl_kv_files f ON f.id = r.id_file WHERE f.id_user = '" + FUser + "')");
      Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '" + FUser + "'");
    }
    if (FClient) PQfinish(FClient);
    FClient = nullptr;
    kvtest::DbTest::TearDown();
  }

  // The text as the client role: its error message ("" when it ran) and first value.
  std::pair<std::string, std::string> Client(const std::string& sql) {
    PGresult* res = PQexec(FClient, sql.c_str());
    std::pair<std::string, std::string> out;
    const ExecStatusType st = PQresultStatus(res);
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
      out.first = PQresultErrorMessage(res);
      if (out.first.empty()) out.first = "?";
    } else if (st == PGRES_TUPLES_OK && PQntuples(res) > 0 && PQnfields(res) > 0 && !PQgetisnull(res, 0, 0)) {
      out.second = PQgetvalue(res, 0, 0);
    }
    PQclear(res);
    // as the program's save does after a refused text
    if (PQtransactionStatus(FClient) == PQTRANS_INERROR) PQclear(PQexec(FClient, "ROLLBACK"));
    return out;
  }
  std::string ClientValue(const std::string& sql) {
    const auto r = Client(sql);
    EXPECT_EQ(r.first, "") << sql;
    return r.second;
  }

  std::string Fn(const char* name) const { return std::string(GetParam().Schema) + "." + name; }
  std::string Head() const { return Lit(FUser) + ",'127.0.0.1'"; }

  // The save text of the Parts: BEGIN, the clear for a saved calculation, the calculation,
  // its rooms and openings, the groups, the error finder, COMMIT.
  std::string SaveText(const std::string& id, const std::string& name, bool clear) const {
    const Kind& k = GetParam();
    std::string s = "BEGIN;";
    if (clear) s += "SELECT " + Fn("fnw_calc_clear_d") + "(" + Head() + "," + Lit(id) + ");";
    s += "SELECT " + Fn("fnw_calcs_iu") + "(" + Head() + "," + Lit(id) + "," + Lit(FFolder) + "," + Lit(name) +
         ",''," + Lit(FIn.Fire) + ",FALSE," + Lit(FIn.Load) + ",''," +
         Lit("<model><sectionTitle>" + name + "</sectionTitle></model>") +
         ",NULL,NULL,NULL,10,NULL,20,1.01,NULL,NULL,0.12,FALSE,1,600,101325,20,NULL,NULL,70,0.226,0.11,2.3e-05,"
         "0.00116,0.3,20,20," +
         std::string(k.Zone ? "2.5,0.6," : "") + "1.4,NULL,NULL,13.8,-1.0,0.015,50,1.15,0.0022,0.57,0.0049);";
    for (const Room& r : FIn.Rooms)
      s += "SELECT " + Fn("fnw_placement_iu") + "(" + Head() + "," + Lit(r.Id) + "," + Lit(id) + "," + Lit(r.Name) +
           ",48,NULL," + r.Height + ",NULL,20,1.7,NULL,NULL,0,50,20,NULL,NULL,80,NULL,NULL,NULL,NULL,FALSE,FALSE);";
    for (const Opening& o : FIn.Openings)
      s += "SELECT " + Fn("fnw_embrasure_iu") + "(" + Head() + "," + Lit(o.Id) + "," + Lit(id) + "," + Lit(o.Room1) +
           "," + (o.Room2.empty() ? std::string("NULL") : Lit(o.Room2)) +
           ",NULL,2,1,0,0.64,NULL,NULL,0,0,0,0,'Дверь');";
    s += "SELECT " + Fn("fnw_placement_subgroup_iu") + "(" + Head() + "," + Lit(id) + ");SELECT " +
         Fn("fn_calcs_find_error") + "(" + Lit(id) + ");COMMIT;";
    return s;
  }
  std::string Saved(const std::string& name = "Расчёт") {
    const std::string id = NewId();
    EXPECT_EQ(Client(SaveText(id, name, false)).first, "");
    return id;
  }
  std::string Start(const std::string& id) {
    return ClientValue("SELECT " + Fn("fn_calcs_start_u") + "(" + Head() + "," + Lit(id) + ",NULL);");
  }
  // Rows of a model table or read function for one calculation.
  std::string Count(const std::string& from) { return Scalar("SELECT count(*) FROM " + from); }
  std::string ModelRows(const char* schema, const std::string& id) {
    return Scalar(std::string("SELECT (SELECT count(*) FROM ") + schema + ".tbl_calcs_c WHERE id = '" + id +
                  "') || '/' || (SELECT count(*) FROM " + schema + ".tbl_placements_c WHERE id_calc = '" + id +
                  "') || '/' || (SELECT count(*) FROM " + schema + ".tbl_embrasures_c WHERE id_calc = '" + id +
                  "') || '/' || (SELECT count(*) FROM " + schema + ".tbl_calc_data_res WHERE id_calc = '" + id +
                  "') || '/' || (SELECT count(*) FROM " + schema + ".tbl_calc_events WHERE id_calc = '" + id +
                  "') || '/' || (SELECT count(*) FROM " + schema + ".tbl_calc_data WHERE id_calc = '" + id + "')");
  }
  PGconn* FClient = nullptr;
  std::string FUser, FFolder;
  Inputs FIn;
};

// A new calculation saves without a clear under one id everywhere; a second save clears,
// keeps the ids and renames the file entry; names come back unchanged.
TEST_P(ModelServerTest, SaveTwiceKeepsIdsAndNames) {
  const std::string name = "Склад 'A' \\ <b> ² м";
  const std::string id = Saved(name);
  EXPECT_EQ(ModelRows(GetParam().Schema, id), "1/3/3/0/0/0");
  EXPECT_EQ(ClientValue("SELECT name FROM " + Fn("fnw_calcs_s") + "('" + id + "')"), name);
  // the groups are the server's own: the rooms' read does not give them
  EXPECT_EQ(Scalar("SELECT string_agg(name || ':' || subgroup, ',' ORDER BY ord) FROM " + Fn("tbl_placements_c") +
                   " WHERE id_calc = '" + id + "'"),
            "Зал:1,Коридор:1,Лестница:1");
  EXPECT_EQ(ClientValue("SELECT count(*) FROM " + Fn("fnw_embrasures_s") + " ('" + id + "') WHERE id_placement2 IS NULL"),
            "1");

  FIn.Rooms[1].Name = "Коридор 2";
  ASSERT_EQ(Client(SaveText(id, "Склад Б", true)).first, "");
  EXPECT_EQ(ModelRows(GetParam().Schema, id), "1/3/3/0/0/0");
  EXPECT_EQ(ClientValue("SELECT string_agg(id::text || name, ',') FROM " + Fn("fnw_placements_s") + " ('" + id + "')"),
            FIn.Rooms[0].Id + "Зал," + FIn.Rooms[1].Id + "Коридор 2," + FIn.Rooms[2].Id + "Лестница");
  EXPECT_EQ(Scalar("SELECT name FROM sh_computing.tbl_kv_files WHERE id = '" + id + "'"), "Склад Б");
  // the zone model's own columns
  if (GetParam().Zone) {
    EXPECT_EQ(ClientValue("SELECT flame_height || '/' || absorption_part FROM " + Fn("fnw_calcs_s") + "('" + id + "')"),
              "2.5/0.6");
  }
}

// The error finder's refusal rolls the whole text back and names its code.
TEST_P(ModelServerTest, FindErrorRefusesWithACode) {
  const std::string id = Saved();
  const struct {
    const char* What;
    std::function<void(Inputs&)> Spoil;
    std::vector<std::string> Expected;
  } cases[] = {
      {"room without height", [](Inputs& in) { in.Rooms[2].Height = "NULL"; },
       {"CALC_PLACEMENT_HEIGHT", "Лестница"}},
      {"no fire room", [](Inputs& in) { in.Fire.clear(); }, {"CALC_FIRE_PLACEMENT"}},
      {"fire room and load missing", [](Inputs& in) { in.Fire.clear(); in.Load.clear(); },
       {"CALC_FIRE_PLACEMENT"}},
      {"no load", [](Inputs& in) { in.Load.clear(); }, {"CALC_COMBUSTIBLE_SUBSTANCE"}},
      {"opening into a room of no calculation", [](Inputs& in) { in.Openings[1].Room2 = NewId(); },
       {"CALC_EMBRASURE_PLACEMENT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const Inputs good = FIn;
    c.Spoil(FIn);
    const auto refused = Client(SaveText(id, "Другое имя", true));
    for (const std::string& part : c.Expected) EXPECT_NE(refused.first.find(part), std::string::npos) << refused.first;
    EXPECT_EQ(ModelRows(GetParam().Schema, id), "1/3/3/0/0/0");
    EXPECT_EQ(Scalar("SELECT name FROM sh_computing.tbl_kv_files WHERE id = '" + id + "'"), "Расчёт");
    // a new calculation refused so leaves nothing at all
    const std::string fresh = NewId();
    EXPECT_NE(Client(SaveText(fresh, "Новый", false)).first, "");
    EXPECT_EQ(Scalar("SELECT count(*) FROM sh_computing.tbl_kv_files WHERE id = '" + fresh + "'"), "0");
    FIn = good;
  }
}

// A start computes at once: status 3, rising series that reach the far rooms later,
// critical times, events and moved stamps.
TEST_P(ModelServerTest, StartLeavesResultsAndMovesStamps) {
  const std::string id = Saved();
  const std::string before = Scalar("SELECT time_change_calc FROM sh_computing.tbl_kv_files WHERE id = '" + id + "'");
  const std::string stamps = "SELECT coalesce(id_last_status::text, '-') || ' ' || (time_change_calc > '" + before +
                             "') || ' ' || (time_change_res IS NOT NULL) FROM sh_computing.tbl_kv_files WHERE id = '" +
                             id + "'";
  EXPECT_EQ(Scalar(stamps), "- false false");
  EXPECT_EQ(Start(id), "3");
  EXPECT_EQ(Scalar(stamps), "3 true true");
  EXPECT_EQ(ClientValue("SELECT id_last_status FROM " + Fn("fnw_calcs_s") + "('" + id + "')"), "3");

  // the fire room first, the room two openings away last
  const std::string firstCritical = "SELECT string_agg(m::text, ',' ORDER BY n) FROM (SELECT p.n, min(r.fire_time_sec) AS m "
                                    "FROM " + Fn("fnw_sys_calc_data_res_s") + "('" + id + "') r JOIN unnest(ARRAY['" +
                                    FIn.Rooms[0].Id + "','" + FIn.Rooms[1].Id + "','" + FIn.Rooms[2].Id +
                                    "']::uuid[]) WITH ORDINALITY AS p (id, n) ON p.id = r.id_placement GROUP BY p.n) s";
  const std::string times = ClientValue(firstCritical);
  ASSERT_EQ(std::count(times.begin(), times.end(), ','), 2) << times;
  const int t0 = std::stoi(times), t1 = std::stoi(times.substr(times.find(',') + 1)),
            t2 = std::stoi(times.substr(times.rfind(',') + 1));
  EXPECT_LT(t0, t1);
  EXPECT_LT(t1, t2);
  // every series starts at second 0 and rises (O2 falls, the smoke layer sinks)
  const std::string extra = GetParam().Zone ? " AND b.zd < a.zd" : "";
  EXPECT_EQ(ClientValue("SELECT count(*) FROM " + Fn("fnw_sys_calc_data_s") + "('" + id + "') a JOIN " +
                        Fn("fnw_sys_calc_data_s") + "('" + id + "') b ON b.id_placement = a.id_placement "
                        "AND a.fire_time_second = 0 AND b.fire_time_second = 150 WHERE b.temperature > a.temperature "
                        "AND b.o2 < a.o2 AND b.co2 > a.co2 AND b.dm > a.dm" + extra),
            "3");
  EXPECT_EQ(ClientValue("SELECT string_agg(DISTINCT id_type_event::text, ',') FROM " + Fn("fnw_sys_calc_events_s") +
                        " ('" + id + "')"),
            "1,4");
  // a started calculation is no longer saved
  EXPECT_NE(Client(SaveText(id, "Расчёт", true)).first.find("CALC_CHANGE_DENIED"), std::string::npos);
}

// With the hold a start stays queued; the computing server's steps then move the status
// and, for these kinds, the inputs stamp too.
TEST_P(ModelServerTest, HoldKeepsAStartQueued) {
  const std::string id = Saved();
  Scalar("INSERT INTO sh_computing.tbl_stub_calc_hold (id_calc) VALUES ('" + id + "')");
  EXPECT_EQ(Start(id), "1");
  EXPECT_EQ(ClientValue("SELECT id_last_status FROM " + Fn("fnw_calcs_s") + "('" + id + "')"), "1");
  for (const char* status : {"7", "3"}) {
    SCOPED_TRACE(status);
    const std::string before = Scalar("SELECT time_change_calc FROM sh_computing.tbl_kv_files WHERE id = '" + id + "'");
    Scalar("SELECT sh_computing.fn_kv_calc_set_status('" + id + "', " + status + ")");
    EXPECT_EQ(ClientValue("SELECT id_last_status FROM " + Fn("fnw_calcs_s") + "('" + id + "')"), status);
    EXPECT_EQ(Scalar("SELECT time_change_calc > '" + before + "' FROM sh_computing.tbl_kv_files WHERE id = '" + id + "'"),
              "t");
  }
  EXPECT_NE(ClientValue("SELECT count(*) FROM " + Fn("fnw_sys_calc_data_res_s") + "('" + id + "')"), "0");
}

// Each export makes a calculation of the other kind in the folder, with the inputs and
// without status or results; a copy in the tree keeps the kind's inputs; deleting leaves
// no model row behind.
TEST_P(ModelServerTest, ExportCopyAndDelete) {
  const Kind& k = GetParam();
  const std::string id = Saved("Склад");
  EXPECT_EQ(Start(id), "3");
  const std::string exported = ClientValue(std::string("SELECT ") + k.Other + "." + k.Export + "(" + Head() + "," +
                                           Lit(id) + "," + Lit(FFolder) + "," + Lit(std::string("Склад") + k.Suffix) +
                                           ")AS id");
  ASSERT_FALSE(exported.empty());
  EXPECT_EQ(Scalar("SELECT name || '|' || i_id_file_type || '|' || id_parent || '|' || coalesce(id_last_status, 0) "
                   "FROM sh_computing.tbl_kv_files WHERE id = '" + exported + "'"),
            std::string("Склад") + k.Suffix + "|" + std::to_string(k.FileType == 1 ? 2 : 1) + "|" + FFolder + "|0");
  EXPECT_EQ(ModelRows(k.Other, exported), "1/3/3/0/0/0");
  // the other model's export back to this one
  const Kind& other = k.Zone ? Integral : Zone;
  const std::string back = ClientValue(std::string("SELECT ") + other.Other + "." + other.Export + "(" + Head() + "," +
                                       Lit(exported) + ",''," + Lit("Назад") + ")AS id");
  EXPECT_EQ(ModelRows(k.Schema, back), "1/3/3/0/0/0");
  // a source of the wrong kind is refused
  EXPECT_NE(Client(std::string("SELECT ") + k.Other + "." + k.Export + "(" + Head() + "," + Lit(exported) + "," +
                   Lit(FFolder) + ",'x')AS id").first.find("CALC_NOT_FOUND"),
            std::string::npos);

  const std::string copy = ClientValue("SELECT sh_computing.fnw_files_copy(" + Head() + "," + Lit(id) + "," +
                                       std::to_string(k.FileType) + "," + Lit(FFolder) + ",'Копия')");
  ASSERT_FALSE(copy.empty());
  EXPECT_EQ(ModelRows(k.Schema, copy), "1/3/3/0/0/0");
  EXPECT_EQ(ClientValue("SELECT string_agg(name, ',') FROM " + Fn("fnw_placements_s") + " ('" + copy + "')"),
            "Зал,Коридор,Лестница");
  EXPECT_EQ(ClientValue("SELECT coalesce(id_last_status, 0) FROM " + Fn("fnw_calcs_s") + "('" + copy + "')"), "0");

  EXPECT_EQ(ClientValue("SELECT sh_computing.fn_files_d(" + Head() + ",'FF_FILES'," + Lit(copy) + ")"), copy);
  EXPECT_EQ(ModelRows(k.Schema, copy), "0/0/0/0/0/0");
  // a started calculation goes with its results when the server removes it
  Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id = '" + id + "'");
  EXPECT_EQ(ModelRows(k.Schema, id), "0/0/0/0/0/0");
}

// Orders: listed for the owner and for a user the file is shared with, refused at the
// fourth, deleted orders no longer listed.
TEST_P(ModelServerTest, ReportOrdersListedRefusedAtTheFourthDeleted) {
  const Kind& k = GetParam();
  const std::string id = Saved();
  EXPECT_EQ(Start(id), "3");
  const std::string order = "SELECT sh_systems.fn_files_report_options_i(" + Head() + "," + Lit(id) + ",'" + k.Key +
                            "','<model><fileFormat>DOCX</fileFormat></model>','START'," + Lit(FFolder) +
                            ",'Отчёт ''1''',true);";
  std::vector<std::string> orders;
  for (int i = 0; i < 3; ++i) orders.push_back(ClientValue(order));
  EXPECT_NE(Client(order).first.find("TOO_MANY_REPORTS"), std::string::npos);
  const std::string list = "SELECT count(*) || ':' || coalesce(string_agg(status || '/' || filename || '/' || send_email, "
                           "','), '') "
                           "FROM sh_systems.fnw_files_report_options_s('" + id + "');";
  EXPECT_EQ(ClientValue(list), "3:READY/Отчёт '1'/true,READY/Отчёт '1'/true,READY/Отчёт '1'/true");
  EXPECT_EQ(ClientValue("SELECT sh_systems.fn_files_report_options_d(" + Head() + "," + Lit(orders[1]) + ");"),
            orders[1]);
  EXPECT_EQ(ClientValue("SELECT string_agg(id::text, ',') FROM sh_systems.fnw_files_report_options_s('" + id + "');"),
            orders[0] + "," + orders[2]);
  // the zone model reads the table itself
  EXPECT_EQ(ClientValue("SELECT count(*) FROM sh_systems.tbl_files_report_options_c WHERE id_file='" + id +
                        "' AND oper_type!=3;"),
            "2");
  // another user sees nothing until the file is shared with him
  const std::string stranger = NewId();
  BindSession(FClient, stranger);
  EXPECT_EQ(ClientValue(list), "0:");
  Scalar("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user) VALUES ('" + id + "', '" + stranger + "')");
  EXPECT_EQ(ClientValue("SELECT count(*) FROM sh_systems.fnw_files_report_options_s('" + id + "');"), "2");
}

INSTANTIATE_TEST_SUITE_P(Models, ModelServerTest, ::testing::Values(Integral, Zone),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           return std::string(info.param.Zone ? "Zone" : "Integral");
                         });

// Only the fire-model kinds (and the other kinds whose status is part of their inputs,
// the field and FDS models among them) move the inputs stamp with the status.
class ModelServerStatusStamp : public kvtest::DbTest {};

TEST_F(ModelServerStatusStamp, OnlyKindsWithStatusInTheirInputs) {
  const std::string user = NewId();
  for (const auto& [type, moves] : std::vector<std::pair<int, const char*>>{
           {1, "t"}, {2, "t"}, {4, "t"}, {5, "t"}, {6, "t"}, {3, "t"}, {15, "t"}, {8, "f"}, {9, "f"}}) {
    SCOPED_TRACE(type);
    const std::string id = NewId();
    Scalar("INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type, time_change_calc) VALUES ('" + id +
           "', '" + user + "', 'x', " + std::to_string(type) + ", '2020-01-01')");
    Scalar("SELECT sh_computing.fn_kv_calc_set_status('" + id + "', 7)");
    EXPECT_EQ(Scalar("SELECT time_change_calc > '2020-01-01' FROM sh_computing.tbl_kv_files WHERE id = '" + id + "'"),
              moves);
  }
  Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '" + user + "'");
}

}  // namespace model_server_fire_test
