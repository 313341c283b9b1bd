// The individual-flow model's stand-in server as the program meets it, at the level of the
// texts it sends, as the client role: a whole save (binary COPY of the program's own plot
// and link rows, text COPY of its people) read back through every load statement and its
// version, rows of the save's stored form written through the row functions, another
// user who reads and writes nothing, the clear of a whole save, starts with their results
// and the held start moved on by the computing server, exports both ways, copies without
// results, deletion, and the demo rows of the developers' viewer and of the model.

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <QScopeGuard>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "db/kv_connection.h"
#include "db/kv_dbfields.h"
#include "db/kv_dbwriters.h"
#include "db/kv_query.h"
#include "models/evacuation/eteit/kv_eteit_linkcalc.h"
#include "models/evacuation/eteit/kv_eteitpeople.h"
#include "models/kv_test_demo.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"

namespace eteit_standin_server_test {

std::string NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

const std::string Ip = "127.0.0.1";
const std::string Schema = "sh_computing_ete_it.";

// An answer of the server: its error ("" when the text ran), column names and rows.
struct Answer {
  std::string Error;
  std::vector<std::string> Names;
  std::vector<std::vector<std::string>> Rows;

  // The value of the column in the row ("NULL" for null); fails the test when absent.
  std::string At(size_t row, const std::string& column) const {
    const auto it = std::find(Names.begin(), Names.end(), column);
    if (row >= Rows.size() || it == Names.end()) {
      ADD_FAILURE() << "no " << column << " in row " << row;
      return {};
    }
    return Rows[row][size_t(it - Names.begin())];
  }
  std::vector<std::string> Column(const std::string& column) const {
    std::vector<std::string> out;
    for (size_t r = 0; r < Rows.size(); ++r) out.push_back(At(r, column));
    return out;
  }
};

class EteItStandIn : public kvtest::DbTest {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FUser = NewId();
    FOther = NewId();
    FClient = ClientSession(FUser);
    FOtherClient = ClientSession(FOther);
  }
  void TearDown() override {
    if (FConn && !FUser.empty())
      Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id_user IN ('" + FUser + "', '" + FOther + "')");
    for (PGconn* c : {FClient, FOtherClient})
      if (c) PQfinish(c);
    FClient = FOtherClient = nullptr;
    kvtest::DbTest::TearDown();
  }

  static Answer Run(PGconn* conn, const std::string& sql) {
    Answer out;
    PGresult* res = PQexec(conn, sql.c_str());
    const ExecStatusType st = PQresultStatus(res);
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
      out.Error = PQresultErrorMessage(res);
      if (out.Error.empty()) out.Error = "?";
    } else {
      for (int c = 0; c < PQnfields(res); ++c) out.Names.push_back(PQfname(res, c));
      for (int r = 0; r < PQntuples(res); ++r) {
        out.Rows.emplace_back();
        for (int c = 0; c < PQnfields(res); ++c)
          out.Rows.back().push_back(PQgetisnull(res, r, c) ? "NULL" : PQgetvalue(res, r, c));
      }
    }
    PQclear(res);
    return out;
  }
  // The text must run.
  static Answer Ok(PGconn* conn, const std::string& sql) {
    Answer a = Run(conn, sql);
    EXPECT_EQ(a.Error, "") << sql;
    return a;
  }

  // The session prelude of the program's load and save.
  static std::string Prelude(const std::string& user, const std::string& calc) {
    return "SET var.oper_id_user='" + user + "';SET var.oper_ip='" + Ip + "';SET var.id_calc='" + calc + "';";
  }
  // A new calculation written as the program's save writes its row; its id.
  std::string NewCalc(PGconn* conn, const std::string& user, const std::string& maxTime = "60") {
    const std::string calc = NewId();
    Ok(conn, Prelude(user, calc) + "SELECT sh_computing_ete_it.fn_kv_calcs_iu('" + user + "','" + Ip + "','" + calc +
                 "','Эвакуация','Описание',NULL,'',1,0.125,'<model><mark/></model>','',0.0001," + maxTime +
                 ",'669525fb-69fa-4c98-a1b6-4f8f9ada6608',0.5,0.32,0);SELECT sh_computing_ete_it.fn_kv_calc_before_iu('" +
                 calc + "');");
    return calc;
  }
  // Rows in the stored form of the program's save (the session's calculation).
  static std::string PlotSQL(const std::string& id, const std::string& number, int people, double width,
                             double length, int iid, const std::string& type = "PTP_HORIZONTAL") {
    return "SELECT sh_computing_ete_it.fn_kv_plots_iu('" + id + "','" + type + "','" + number + "'," +
           std::to_string(people) + "," + std::to_string(width) + "," + std::to_string(length) +
           ",NULL,NULL,NULL,NULL,NULL,NULL," + std::to_string(iid) +
           "::bigint,0,0,0,1,0,0,1,1,0,0,1,0,1::smallint,false,NULL,NULL,1::smallint,NULL,NULL);";
  }
  static std::string LinkSQL(const std::string& from, const std::string& to) {
    return "SELECT sh_computing_ete_it.fn_kv_plots_links_iu('" + NewId() + "','" + from + "','" + to +
           "',NULL,true,true,true,true,true,true,true,true,true,true,NULL,NULL,NULL,false,NULL,NULL,NULL,NULL);";
  }
  static std::string PersonSQL(const std::string& plot, double x, const std::string& group,
                               const std::string& projection, int iid) {
    return "SELECT sh_computing_ete_it.fn_kv_people_iu('" + NewId() + "','" + plot + "'," + std::to_string(x) +
           ",'Человек',NULL,NULL,NULL," + group + "," + projection + "," + std::to_string(iid) + ",0,false);";
  }

  // A stored chain of plots 0 → 1 → … → exit, `people` on the first; their ids.
  std::vector<std::string> Chain(PGconn* conn, const std::string& user, const std::string& calc, int people,
                                 double exitWidth) {
    std::vector<std::string> ids{NewId(), NewId(), NewId()};
    std::string sql = Prelude(user, calc) + PlotSQL(ids[0], "1", people, 6, 12, 0) +
                      PlotSQL(ids[1], "2", 0, 2, 30, 1) + PlotSQL(ids[2], "Выход", 0, exitWidth, 0, 2, "PTP_EMBRASURE") +
                      LinkSQL(ids[0], ids[1]) + LinkSQL(ids[1], ids[2]) + "SELECT sh_computing_ete_it.fn_kv_od_u('" +
                      calc + "');SELECT sh_computing_ete_it.fn_kv_calc_after_iu('" + calc + "');";
    Ok(conn, sql);
    return ids;
  }
  // A floor with a picture (drawn on it too) and a marker, and a person of limited mobility
  // with his rescue plot and track.
  void AddDrawing(const std::string& calc) {
    const std::string floor = NewId(), rescuePlot = NewId(), track = NewId();
    Ok(FClient, Prelude(FUser, calc) + "SELECT sh_computing_ete_it.fn_kv_floors_iu('" + floor +
                    "','Этаж 1',0,1,false,NULL,NULL,NULL,NULL);"
                    "SELECT sh_computing_ete_it.fn_kv_calc_floors_markers_iu('" + NewId() + "','" + floor +
                    "',1,'Выход',1,1,0,1,1,0,0,0);SELECT sh_computing_ete_it.fn_kv_floors_imgs_iu('" + NewId() + "','" +
                    calc + "','" + floor + "',0,0,0,10,10,0,0,0,'Подложка',false,'{''" + floor +
                    "''}','\\x89504e47'::bytea,'png');SELECT sh_computing_ete_it.fn_kv_track_salvations_iu('" + track +
                    "',1,30,30,20,NULL,NULL,0,0,0,0,0,30,0,0,'М1');"
                    "SELECT sh_computing_ete_it.fn_kv_plot_salvations_iu('" + rescuePlot + "',1,'" + track +
                    "',0.5,0.5,NULL,1,0,0,0,1,0,0,1,1,0,0,1,0,'З1');"
                    "SELECT sh_computing_ete_it.fn_kv_no_mobile_peoples_iu('" + NewId() + "','М 1','" + rescuePlot +
                    "',1,true);");
  }
  std::string Start(PGconn* conn, const std::string& user, const std::string& calc) {
    Answer a = Run(conn, "SELECT sh_computing_ete_it.fn_calcs_start_u('" + user + "','" + Ip + "','" + calc + "');");
    return a.Error.empty() ? a.Rows.at(0).at(0) : a.Error;
  }
  // The rows of the calculation's tables (through the owner), by table.
  std::map<std::string, int> Counts(const std::string& calc) {
    std::map<std::string, int> out;
    for (const char* t : {"tbl_plots_c", "tbl_plots_links_c", "tbl_people_c", "tbl_sys_people", "tbl_sys_people_results",
                          "tbl_sys_died_crowd", "tbl_kv_floors_c", "tbl_calc_floors_imgs_c",
                          "tbl_calc_imgs_floors_links_c", "tbl_calc_floors_markers_c", "tbl_kv_plot_salvations",
                          "tbl_kv_no_mobile_peoples", "tbl_kv_sys_salvation_people_results"})
      out[t] = std::stoi(Scalar("SELECT count(*) FROM sh_computing_ete_it." + std::string(t) + " WHERE id_calc = '" +
                                calc + "'"));
    out["tbl_calcs_c"] = std::stoi(Scalar("SELECT count(*) FROM sh_computing_ete_it.tbl_calcs_c WHERE id = '" + calc + "'"));
    out["versions"] = std::stoi(
        Scalar("SELECT count(*) FROM sh_computing_ete_it_tst.tbl_calcs_tids WHERE id_calc = '" + calc + "'"));
    return out;
  }

  std::string FUser, FOther;
  PGconn* FClient = nullptr;
  PGconn* FOtherClient = nullptr;
};

// The program's own rows: plots, links and people by binary COPY (the widths their setters
// write), in one transaction with the row statements around them.
TEST_F(EteItStandIn, AWholeSaveOfTheProgramsRowsReadsBackThroughEveryLoadStatementAndItsVersion) {
  const std::string calc = NewId();
  auto connection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-eteit-standin-%1").arg(getpid()));
  connection->SetSessionUser(QString::fromStdString(FUser), QString::fromStdString(kvtest::RecordSessionKey(FUser)));
  eteit_linkcalc::LinkCalc model;
  model.SetID(QString::fromStdString(calc));
  T_kv_EteItPlot* room = model.AddRect(QStringLiteral("5-Д"), 0, 0, 10, 4, 1);
  T_kv_EteItPlot* exit = model.AddRect(QStringLiteral("Выход"), 10, 0, 12, 4, 1);
  model.Link(room, exit);
  room->IndexNo = 0;
  exit->IndexNo = 3000000;
  exit->people_count = 3;
  room->set_peoples_manually = true;
  for (int i = 0; i < 2; ++i) {
    auto* person = static_cast<T_kv_People*>(room->GetPeople()->AddItem());
    person->SetX(2.0 + 5 * i);
    person->id_mobility_group = 1 + i;
  }
  model.SetConnection(connection.get());
  for (TkvTable* table : {static_cast<TkvTable*>(model.Plots), static_cast<TkvTable*>(model.Links)})
    table->SetConnection(connection.get());
  model.Plots->SetTableName(QString::fromStdString(Schema + "tbl_plots_c"));
  model.Links->SetTableName(QString::fromStdString(Schema + "tbl_plots_links_c"));

  TkvQuery q(nullptr, connection.get());
  ASSERT_TRUE(q.ExecSQL(QString::fromStdString(
      "BEGIN;" + Prelude(FUser, calc) + "SELECT sh_computing_ete_it.fn_kv_calcs_iu('" + FUser + "','" + Ip + "','" +
      calc + "','Эвакуация','',NULL,'{}',2,0.2,'<model><mark>&amp;</mark></model>','',0.5,30,NULL,0.5,0.32,0.25);"
      "SELECT sh_computing_ete_it.fn_kv_calc_before_iu('" + calc + "');")));
  EXPECT_EQ(model.Plots->UploadByCopy(false, true, nullptr), 2);
  EXPECT_EQ(model.Links->UploadByCopy(false, true, nullptr), 1);
  TBinCopyWriter people(QString::fromStdString(Schema + "tbl_people_c"), connection.get());
  for (int i = 0; i < room->GetPeople()->GetCount(); ++i) people.Process(room->GetPeople()->GetPeople(i));
  EXPECT_EQ(people.Flush(), 2);
  ASSERT_TRUE(q.ExecSQL(QString::fromStdString(
      "SELECT sh_computing_ete_it.fn_kv_od_u('" + calc + "');SELECT sh_computing_ete_it.fn_kv_calc_after_iu('" + calc +
      "');SELECT sh_computing_ete_it_tst.fn_create_tid('" + calc + "');COMMIT;")));

  // an incremental save's stored form of each row kind: the program's values as they are
  room->SetName(QStringLiteral("5-Е"));
  for (TkvDBItem* item : std::vector<TkvDBItem*>{room, model.Links->GetItem(0), room->GetPeople()->GetPeople(1)}) {
    item->SetState(TkvDBItem::isNew, false);
    TkvDBFields fields;
    item->WriteFields(&fields);
    const char* fn = item == room ? "fn_kv_plots_iu" : item == model.Links->GetItem(0) ? "fn_kv_plots_links_iu"
                                                                                          : "fn_kv_people_iu";
    EXPECT_EQ(Run(FClient, Prelude(FUser, calc) + "SELECT sh_computing_ete_it." + fn + "(" +
                               fields.GetValuesText().toStdString() + ");")
                  .Error,
              "")
        << fn;
  }

  const std::string pre = Prelude(FUser, calc);
  const Answer row = Ok(FClient, pre + "SELECT * FROM sh_computing_ete_it.vw_kv_calcs_c;");
  ASSERT_EQ(row.Rows.size(), 1u);
  EXPECT_EQ(row.At(0, "name"), "Эвакуация");
  EXPECT_EQ(row.At(0, "report_format"), "<model><mark>&amp;</mark></model>");
  EXPECT_EQ(row.At(0, "count_step"), "0.5");
  EXPECT_EQ(row.At(0, "max_calc_time"), "30");
  EXPECT_EQ(row.At(0, "id_typical_pp"), "NULL");
  EXPECT_EQ(row.At(0, "model_version_data"), "1");
  EXPECT_EQ(row.At(0, "id_last_status"), "NULL");
  EXPECT_EQ(row.At(0, "id_user_owner"), FUser);

  const Answer plots = Ok(FClient, pre + "SET var.id_calc='" + calc +
                                       "'; SELECT * FROM sh_computing_ete_it.vw_kv_plots_c ORDER BY i_id;");
  EXPECT_EQ(plots.Column("number"), (std::vector<std::string>{"5-Е", "Выход"}));
  EXPECT_EQ(plots.Column("i_id"), (std::vector<std::string>{"0", "3000000"}));
  EXPECT_EQ(plots.Column("people_count"), (std::vector<std::string>{"2", "3"}));
  EXPECT_EQ(plots.Column("v2_x"), (std::vector<std::string>{"10", "12"}));
  const Answer links = Ok(FClient, "SET var.id_calc='" + calc + "'; SELECT * FROM sh_computing_ete_it.vw_kv_plots_links_c;");
  ASSERT_EQ(links.Rows.size(), 1u);
  EXPECT_EQ(links.At(0, "id_plot_from"), room->GetID().toStdString());
  EXPECT_EQ(links.At(0, "id_plot_to"), exit->GetID().toStdString());
  const Answer persons = Ok(FClient, "SET var.id_calc='" + calc +
                                         "'; SELECT * FROM sh_computing_ete_it.vw_kv_people_c ORDER BY id_plot, x ASC;");
  EXPECT_EQ(persons.Column("x"), (std::vector<std::string>{"2", "7"}));
  EXPECT_EQ(persons.Column("id_mobility_group"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(persons.Column("i_id_sys_people"), (std::vector<std::string>{"NULL", "NULL"}));

  // the rest of the load: no results yet, the drawing's tables empty, the stamps set
  for (const std::string& read : std::vector<std::string>{
           "SET var.id_calc='" + calc + "'; SELECT * FROM sh_computing_ete_it.vw_kv_sys_people;",
        "SELECT res_transit_time, res_lag_time, res_exit_time, i_id_people, i_id_plot FROM "
        "sh_computing_ete_it.fn_kv_people_result_s('" + calc + "');",
        "SET var.id_calc='" + calc + "'; SELECT * FROM sh_computing_ete_it.vw_kv_sys_died_crowd;",
        "SET var.id_calc='" + calc + "'; SELECT * FROM sh_computing_ete_it.vw_kv_floors_c;",
        "SELECT * FROM sh_computing_ete_it.vw_calc_floors_imgs_c;",
        "SELECT * FROM sh_computing_ete_it.vw_calc_floors_markers_c;"})
    EXPECT_TRUE(Ok(FClient, read).Rows.empty()) << read;
  const Answer stamps =
      Ok(FClient, "SELECT plots_od,links_od,people_od FROM sh_computing_ete_it.vw_kv_calc_state WHERE id='" + calc + "';");
  ASSERT_EQ(stamps.Rows.size(), 1u);
  EXPECT_NE(stamps.At(0, "plots_od"), "NULL");
  EXPECT_EQ(Ok(FClient, "SELECT id_last_status FROM sh_computing_ete_it.vw_kv_calc_state WHERE id = '" + calc + "';").Rows,
            (std::vector<std::vector<std::string>>{{"NULL"}}));

  // the version is the save before the renaming; a session without it reads the current data
  const Answer versions =
      Ok(FClient, "SET var.id_calc='" + calc + "';SELECT * FROM sh_computing_ete_it_tst.vw_calcs_tids;");
  ASSERT_EQ(versions.Rows.size(), 1u);
  const std::string tid = versions.At(0, "tid");
  const std::string asVersion = pre + "SET var.tid='" + tid + "';";
  EXPECT_EQ(Ok(FClient, asVersion + "SELECT * FROM sh_computing_ete_it.vw_kv_plots_c ORDER BY i_id;").Column("number"),
            (std::vector<std::string>{"5-Д", "Выход"}));
  EXPECT_EQ(Ok(FClient, asVersion + "SELECT * FROM sh_computing_ete_it.vw_kv_calcs_c;").Column("name"),
            (std::vector<std::string>{"Эвакуация"}));
  EXPECT_EQ(Ok(FClient, asVersion + "SELECT * FROM sh_computing_ete_it.vw_kv_plots_links_c;").Rows.size(), 1u);
  EXPECT_EQ(Ok(FClient, asVersion + "SELECT * FROM sh_computing_ete_it.vw_kv_people_c;").Rows.size(), 2u);
  EXPECT_EQ(Ok(FClient, pre + "SET var.tid='';SELECT number FROM sh_computing_ete_it.vw_kv_plots_c ORDER BY i_id;")
                .Column("number"),
            (std::vector<std::string>{"5-Е", "Выход"}));

  // what goes later stays in the version: a deleted person, then a whole save's clear
  Ok(FClient, pre + "SELECT sh_computing_ete_it.fn_kv_people_d('" + room->GetPeople()->GetPeople(0)->GetID().toStdString() +
                  "');");
  EXPECT_EQ(Ok(FClient, pre + "SET var.tid='';SELECT * FROM sh_computing_ete_it.vw_kv_people_c;").Rows.size(), 1u);
  Ok(FClient, pre + "SELECT sh_computing_ete_it.fn_kv_calc_clear_d('" + FUser + "','" + Ip + "','" + calc + "');");
  EXPECT_TRUE(Ok(FClient, pre + "SET var.tid='';SELECT * FROM sh_computing_ete_it.vw_kv_plots_c;").Rows.empty());
  EXPECT_EQ(Ok(FClient, asVersion + "SELECT * FROM sh_computing_ete_it.vw_kv_plots_c ORDER BY i_id;").Column("number"),
            (std::vector<std::string>{"5-Д", "Выход"}));
  EXPECT_EQ(Ok(FClient, asVersion + "SELECT x FROM sh_computing_ete_it.vw_kv_people_c ORDER BY id_plot, x ASC;")
                .Column("x"),
            (std::vector<std::string>{"2", "7"}));
  EXPECT_EQ(Ok(FClient, asVersion + "SELECT * FROM sh_computing_ete_it.vw_kv_plots_links_c;").Rows.size(), 1u);
}

// Without a share another user gets no row of any read and every write is refused; a
// read-only share shows the rows and still refuses the writes.
TEST_F(EteItStandIn, AnotherUserReadsNothingAndWritesNothingAShareLetsHimReadOnly) {
  const std::string calc = NewCalc(FClient, FUser);
  const std::vector<std::string> ids = Chain(FClient, FUser, calc, 900, 1.2);
  Ok(FClient, Prelude(FUser, calc) + PersonSQL(ids[1], 1.0, "1", "NULL", 0));
  ASSERT_EQ(Run(FOtherClient, "SET var.id_calc='" + calc + "'; SELECT * FROM sh_computing_ete_it.vw_kv_plots_c;").Error, "");

  const std::string as = Prelude(FOther, calc);
  struct Write {
    std::string Sql, Code;
  };
  const std::vector<Write> writes = {
      {as + PlotSQL(NewId(), "9", 1, 1, 1, 9), "CALC_CHANGE_DENIED"},
      {as + PlotSQL(ids[0], "9", 1, 1, 1, 9), "CALC_CHANGE_DENIED"},
      {as + LinkSQL(ids[1], ids[0]), "CALC_CHANGE_DENIED"},
      {as + PersonSQL(ids[1], 1.0, "1", "NULL", 0), "CALC_CHANGE_DENIED"},
      {as + "SELECT sh_computing_ete_it.fn_kv_plots_d('" + ids[0] + "');", "CALC_CHANGE_DENIED"},
      {as + "INSERT INTO sh_computing_ete_it.tbl_plots_c (id_calc, id, number) VALUES ('" + calc + "', '" + NewId() +
           "', 'x');",
       "CALC_CHANGE_DENIED"},
      {as + "INSERT INTO sh_computing_ete_it.tbl_people_c (id_calc, id, id_plot) VALUES ('" + calc + "', '" + NewId() +
           "', '" + ids[0] + "');",
       "CALC_CHANGE_DENIED"},
      {as + "SELECT sh_computing_ete_it.fn_kv_calc_clear_d('" + FOther + "','" + Ip + "','" + calc + "');",
       "CALC_CHANGE_DENIED"},
      {as + "SELECT sh_computing_ete_it.fn_kv_od_u('" + calc + "');", "CALC_CHANGE_DENIED"},
      {as + "SELECT sh_computing_ete_it.fn_kv_calc_after_iu('" + calc + "');", "CALC_CHANGE_DENIED"},
      {as + "SELECT sh_computing_ete_it_tst.fn_create_tid('" + calc + "');", "CALC_CHANGE_DENIED"},
      {as + "SELECT sh_computing_ete_it.fn_kv_calcs_iu('" + FOther + "','" + Ip + "','" + calc +
           "','Чужой','',NULL,'',1,0.125,'','',0.0001,60,NULL,0.5,0.32,0);",
       "CALC_CHANGE_DENIED"},
      {as + "SELECT sh_computing_ete_it.fn_calcs_start_u('" + FOther + "','" + Ip + "','" + calc + "');",
       "CALC_CHANGE_DENIED"},
  };
  for (size_t i = 0; i < writes.size(); ++i) {
    SCOPED_TRACE(i);
    const Answer a = Run(FOtherClient, writes[i].Sql);
    EXPECT_NE(a.Error.find(writes[i].Code), std::string::npos) << a.Error;
  }
  // nor may the owner's own COPY name another calculation than the session's
  const Answer foreign = Run(FClient, Prelude(FUser, calc) +
                                          "INSERT INTO sh_computing_ete_it.tbl_plots_c (id_calc, id, number) VALUES ('" +
                                          NewCalc(FOtherClient, FOther) + "', '" + NewId() + "', 'x');");
  EXPECT_NE(foreign.Error.find("CALC_CHANGE_DENIED"), std::string::npos) << foreign.Error;
  // results and a version, for the reads
  Ok(FClient, Prelude(FUser, calc) + "SELECT sh_computing_ete_it_tst.fn_create_tid('" + calc + "');");
  ASSERT_EQ(Start(FClient, FUser, calc), "3");
  const std::vector<std::string> reads = {
      "SELECT * FROM sh_computing_ete_it.vw_kv_calcs_c;", "SELECT * FROM sh_computing_ete_it.vw_kv_plots_c;",
      "SELECT * FROM sh_computing_ete_it.vw_kv_plots_links_c;", "SELECT * FROM sh_computing_ete_it.vw_kv_people_c;",
      "SELECT * FROM sh_computing_ete_it.vw_kv_sys_people;", "SELECT * FROM sh_computing_ete_it.vw_kv_sys_died_crowd;",
      "SELECT * FROM sh_computing_ete_it.fn_kv_people_result_s('" + calc + "');",
      "SELECT * FROM sh_computing_ete_it_tst.vw_calcs_tids;"};
  for (const std::string& read : reads) {
    EXPECT_TRUE(Ok(FOtherClient, as + read).Rows.empty()) << read;
    EXPECT_FALSE(Ok(FClient, Prelude(FUser, calc) + read).Rows.empty()) << read;
  }

  Scalar("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user, write) VALUES ('" + calc + "', '" + FOther +
         "', false)");
  for (const std::string& read : reads) EXPECT_FALSE(Ok(FOtherClient, as + read).Rows.empty()) << read;
  for (size_t i = 0; i < writes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(Run(FOtherClient, writes[i].Sql).Error, "");
  }
}

// A whole save starts from an empty calculation: its rows, pictures, markers and results
// go, the floors (saved by their own statements) and the calculation row stay.
TEST_F(EteItStandIn, TheClearOfAWholeSaveKeepsFloorsAndTheCalculationRowOnly) {
  const std::string calc = NewCalc(FClient, FUser);
  const std::vector<std::string> ids = Chain(FClient, FUser, calc, 5, 1.2);
  Ok(FClient, Prelude(FUser, calc) + PersonSQL(ids[1], 2.0, "1", "NULL", 0));
  AddDrawing(calc);
  ASSERT_EQ(Start(FClient, FUser, calc), "3");
  Scalar("SELECT sh_computing.fn_kv_calc_set_status('" + calc + "', 0)");  // the server took it back
  std::map<std::string, int> counts = Counts(calc);
  for (const char* t : {"tbl_plots_c", "tbl_people_c", "tbl_sys_people", "tbl_sys_people_results",
                        "tbl_calc_floors_imgs_c", "tbl_calc_imgs_floors_links_c", "tbl_calc_floors_markers_c"})
    ASSERT_GT(counts[t], 0) << t;
  // the run's times on the calculation row go with its results
  const std::string times = "SELECT coalesce(evac_time_second::text, '-') || '/' || coalesce(calc_time_second::text, "
                            "'-') FROM sh_computing_ete_it.tbl_calcs_c WHERE id = '" + calc + "'";
  ASSERT_EQ(Scalar(times).find('-'), std::string::npos) << Scalar(times);

  const std::string clear = "SELECT sh_computing_ete_it.fn_kv_calc_clear_d('" + FUser + "','" + Ip + "','";
  Ok(FClient, Prelude(FUser, calc) + clear + calc + "');");
  EXPECT_EQ(Scalar(times), "-/-");
  counts = Counts(calc);
  EXPECT_EQ(counts["tbl_calcs_c"], 1);
  EXPECT_EQ(counts["tbl_kv_floors_c"], 1);
  for (const auto& [table, n] : counts) {
    if (table != "tbl_calcs_c" && table != "tbl_kv_floors_c" && table != "tbl_kv_plot_salvations" &&
        table != "tbl_kv_no_mobile_peoples" && table != "versions") {
      EXPECT_EQ(n, 0) << table;
    }
  }
  // a calculation the server does not have yet: nothing to clear
  const std::string fresh = NewId();
  EXPECT_EQ(Ok(FClient, Prelude(FUser, fresh) + clear + fresh + "');").Rows.at(0).at(0), fresh);
}

// The end of a save drops the links with either end and the persons without their plot
// among the calculation's plots, and keeps every other row.
TEST_F(EteItStandIn, TheEndOfASaveDropsLinksAndPersonsLeftWithoutTheirPlot) {
  const std::string calc = NewCalc(FClient, FUser);
  const std::vector<std::string> ids = Chain(FClient, FUser, calc, 5, 1.2);
  const std::string gone = NewId(), alsoGone = NewId();
  const struct {
    std::string From, To;
    bool Kept;
  } links[] = {
      {ids[0], ids[2], true}, {gone, ids[1], false}, {ids[1], gone, false}, {gone, alsoGone, false},
  };
  std::string sql = Prelude(FUser, calc);
  for (const auto& l : links) sql += LinkSQL(l.From, l.To);
  sql += PersonSQL(ids[0], 1.0, "1", "NULL", 0) + PersonSQL(gone, 2.0, "1", "NULL", 1) +
         PersonSQL(ids[2], 3.0, "1", "NULL", 2);
  Ok(FClient, sql + "SELECT sh_computing_ete_it.fn_kv_calc_after_iu('" + calc + "');");
  // the chain's two links and the kept one; the persons on stored plots
  std::string kept = "'" + ids[0] + ">" + ids[1] + "','" + ids[1] + ">" + ids[2] + "'";
  for (const auto& l : links)
    if (l.Kept) kept += ",'" + l.From + ">" + l.To + "'";
  EXPECT_EQ(Scalar("SELECT count(*) FILTER (WHERE id_plot_from || '>' || id_plot_to IN (" + kept + ")) || '/' || "
                   "count(*) FROM sh_computing_ete_it.tbl_plots_links_c WHERE id_calc = '" + calc + "'"),
            "3/3");
  EXPECT_EQ(Scalar("SELECT string_agg(x::text, ',' ORDER BY x) FROM sh_computing_ete_it.tbl_people_c WHERE id_calc = '" +
                   calc + "'"),
            "1,3");
}

// Persons walk from their plots along the first links to the exit; the exit's passing
// capacity holds a crowd up, and max_calc_time decides between 3 and 5.
TEST_F(EteItStandIn, AStartComputesPersonsResultsAndCrowdsAtOnce) {
  struct Case {
    int People;
    double ExitWidth;
    std::string MaxTime, Status;
    bool Crowd;
  };
  for (const Case& c : {Case{4, 1.2, "60", "3", false}, Case{900, 1.2, "60", "3", true},
                        Case{900, 1.2, "5", "5", true}, Case{40, 2.0, "60", "3", false}}) {
    SCOPED_TRACE(c.People);
    SCOPED_TRACE(c.MaxTime);
    const std::string calc = NewCalc(FClient, FUser, c.MaxTime);
    const std::vector<std::string> ids = Chain(FClient, FUser, calc, c.People, c.ExitWidth);
    // a person of his own on the middle plot
    Ok(FClient, Prelude(FUser, calc) + PersonSQL(ids[1], 10.0, "1", "NULL", 0));
    ASSERT_EQ(Start(FClient, FUser, calc), c.Status);
    EXPECT_EQ(Ok(FClient, "SELECT id_last_status FROM sh_computing_ete_it.vw_kv_calc_state WHERE id = '" + calc + "';")
                  .Rows.at(0).at(0),
              c.Status);

    const std::string at = "SET var.id_calc='" + calc + "'; ";
    const Answer persons = Ok(FClient, at + "SELECT * FROM sh_computing_ete_it.vw_kv_sys_people;");
    ASSERT_EQ(persons.Rows.size(), size_t(c.People + 1));
    for (size_t i = 0; i < persons.Rows.size(); ++i) {
      EXPECT_EQ(persons.At(i, "i_id"), std::to_string(i));
      EXPECT_EQ(persons.At(i, "i_id_plot_end"), "2");
      EXPECT_EQ(persons.At(i, "id_plot_end"), ids[2]);
      // spread persons sit where an export would place them, not at a binary fraction
      const std::string x = persons.At(i, "x");
      const size_t dot = x.find('.');
      EXPECT_TRUE(dot == std::string::npos || x.size() - dot - 1 <= 4) << x;
    }
    // the person of his own is a server person under his id, which his row names
    const Answer own = Ok(FClient, at + "SELECT id, i_id_sys_people FROM sh_computing_ete_it.vw_kv_people_c;");
    ASSERT_EQ(own.Rows.size(), 1u);
    const size_t n = std::stoul(own.At(0, "i_id_sys_people"));
    EXPECT_EQ(persons.At(n, "id"), own.At(0, "id"));
    EXPECT_EQ(persons.At(n, "id_plot_begin"), ids[1]);

    const Answer results = Ok(FClient, "SELECT res_transit_time, res_lag_time, res_exit_time, i_id_people, i_id_plot "
                                       "FROM sh_computing_ete_it.fn_kv_people_result_s('" + calc + "');");
    // three plots for the walkers from the first one, two for the person on the second
    ASSERT_EQ(results.Rows.size(), size_t(3 * c.People + 2));
    double last = 0;
    for (size_t r = 0; r < results.Rows.size(); ++r) {
      const double exitTime = std::stod(results.At(r, "res_exit_time"));
      if (r > 0 && results.At(r, "i_id_people") == results.At(r - 1, "i_id_people")) {
        EXPECT_GE(exitTime, std::stod(results.At(r - 1, "res_exit_time")));
      }
      last = std::max(last, exitTime);
    }
    const Answer crowd = Ok(FClient, at + "SELECT * FROM sh_computing_ete_it.vw_kv_sys_died_crowd;");
    EXPECT_EQ(!crowd.Rows.empty(), c.Crowd);
    for (size_t r = 0; r < crowd.Rows.size(); ++r) EXPECT_EQ(crowd.At(r, "i_id_plot"), "2");
    const Answer plots = Ok(FClient, at + "SELECT number, t_z FROM sh_computing_ete_it.vw_kv_plots_c ORDER BY i_id;");
    EXPECT_EQ(std::stod(plots.At(2, "t_z")) >= 6, c.Crowd);
    const Answer row = Ok(FClient, Prelude(FUser, calc) + "SELECT * FROM sh_computing_ete_it.vw_kv_calcs_c;");
    EXPECT_EQ(row.At(0, "evac_time_second"), std::to_string(int(std::ceil(last * 60))));
    EXPECT_EQ(row.At(0, "id_last_status"), c.Status);
  }
}

// A held start stays queued with its results stored; the computing server then moves it
// through 7, 3 and 5, and only the result statuses move the results stamp.
TEST_F(EteItStandIn, AHeldStartIsMovedOnByTheServerAndTheResultsStampFollows) {
  const std::string calc = NewCalc(FClient, FUser);
  Chain(FClient, FUser, calc, 3, 1.2);
  Scalar("INSERT INTO sh_computing.tbl_stub_calc_hold (id_calc) VALUES ('" + calc + "')");
  ASSERT_EQ(Start(FClient, FUser, calc), "1");
  EXPECT_EQ(Counts(calc)["tbl_sys_people"], 3);
  const std::string status = "SELECT id_last_status FROM sh_computing_ete_it.vw_kv_calc_state WHERE id = '" + calc + "';";
  const std::string stamp =
      "SELECT coalesce(time_change_res::text, '') FROM sh_computing.tbl_kv_files WHERE id = '" + calc + "'";
  EXPECT_EQ(Ok(FClient, status).Rows.at(0).at(0), "1");
  std::string before = Scalar(stamp);
  EXPECT_EQ(before, "");
  struct Step {
    std::string Status;
    bool Moves;
  };
  for (const Step& s : {Step{"7", false}, Step{"3", true}, Step{"5", true}}) {
    SCOPED_TRACE(s.Status);
    Scalar("SELECT sh_computing.fn_kv_calc_set_status('" + calc + "', " + s.Status + ")");
    EXPECT_EQ(Ok(FClient, status).Rows.at(0).at(0), s.Status);
    EXPECT_EQ(Ok(FClient, Prelude(FUser, calc) + "SELECT id_last_status FROM sh_computing_ete_it.vw_kv_calcs_c;")
                  .Rows.at(0).at(0),
              s.Status);
    const std::string now = Scalar(stamp);
    EXPECT_EQ(now != before, s.Moves) << before << " / " << now;
    before = now;
  }
  // a queued calculation takes no second start
  EXPECT_NE(Start(FClient, FUser, calc).find("CALC_ALREADY_STARTED"), std::string::npos);
}

// Persons of one plot that differ in their (own or inherited) group or projection make the
// export refuse; persons differing between plots do not. Done, each plot is a segment
// whose parent is the plot its first link leads to; back from the network model, the
// segments are plots of one floor with their links and people.
TEST_F(EteItStandIn, AnExportIsRefusedForMixedPeopleThenDoneAndComesBackAsPlots) {
  struct Mix {
    std::vector<std::pair<std::string, std::string>> First, Second;  // (group, projection) per person
    bool Refused;
  };
  const std::vector<Mix> mixes = {
      {{{"1", "NULL"}, {"1", "NULL"}, {"2", "NULL"}}, {}, true},
      {{{"NULL", "NULL"}, {"NULL", "0.3"}}, {}, true},
      {{{"1", "NULL"}, {"NULL", "NULL"}}, {}, false},  // the calculation's group is 1
      {{{"1", "NULL"}, {"1", "NULL"}}, {{"2", "NULL"}}, false},
  };
  for (const char* target : {"sh_computing_evac_time", "sh_computing_evac_time_multistream"}) {
    for (size_t m = 0; m < mixes.size(); ++m) {
      SCOPED_TRACE(std::string(target) + " " + std::to_string(m));
      const std::string calc = NewCalc(FClient, FUser);
      const std::vector<std::string> ids = Chain(FClient, FUser, calc, 0, 1.2);
      std::string sql = Prelude(FUser, calc);
      for (const auto& [group, projection] : mixes[m].First) sql += PersonSQL(ids[0], 1, group, projection, 0);
      for (const auto& [group, projection] : mixes[m].Second) sql += PersonSQL(ids[1], 1, group, projection, 0);
      Ok(FClient, sql);
      const Answer a = Run(FClient, "SELECT " + std::string(target) + ".fn_calc_export_from_ete_it('" + FUser + "','" +
                                        Ip + "','" + calc + "',NULL,'Эвакуация ( экспорт из ЭВ ИПМ)') as id;");
      if (mixes[m].Refused) {
        EXPECT_NE(a.Error.find("INCORRECT_PEOPLE_PARAM"), std::string::npos) << a.Error;
        continue;
      }
      ASSERT_EQ(a.Error, "");
      const std::string net = a.At(0, "id");
      const Answer segments = Ok(FClient, "SELECT id, id_parent, number, people_count FROM " + std::string(target) +
                                              ".tbl_plots_c WHERE id_calc = '" + net + "' ORDER BY number;");
      EXPECT_EQ(segments.Column("number"), (std::vector<std::string>{"1", "2", "Выход"}));
      EXPECT_EQ(segments.Column("id"), ids);
      EXPECT_EQ(segments.Column("id_parent"), (std::vector<std::string>{ids[1], ids[2], "NULL"}));
      EXPECT_EQ(segments.At(0, "people_count"), std::to_string(mixes[m].First.size()));

      // and back: one floor, the segments as plots in a row, their links and people
      const Answer back = Ok(FClient, "SELECT sh_computing_ete_it.fn_calc_export_from_" +
                                          std::string(target == std::string("sh_computing_evac_time") ? "et" : "etms") +
                                          "('" + FUser + "','" + Ip + "','" + net + "',NULL,'Обратно') as id;");
      const std::string again = back.At(0, "id");
      const std::string at = Prelude(FUser, again);
      EXPECT_EQ(Ok(FClient, at + "SELECT model_version_data FROM sh_computing_ete_it.vw_kv_calcs_c;").Rows.size(), 1u);
      const Answer floors = Ok(FClient, at + "SELECT * FROM sh_computing_ete_it.vw_kv_floors_c;");
      ASSERT_EQ(floors.Rows.size(), 1u);
      const Answer plots = Ok(FClient, at + "SELECT * FROM sh_computing_ete_it.vw_kv_plots_c ORDER BY i_id;");
      EXPECT_EQ(plots.Column("number"), (std::vector<std::string>{"1", "2", "Выход"}));
      EXPECT_EQ(plots.Column("id_floor"), std::vector<std::string>(3, floors.At(0, "id")));
      EXPECT_EQ(plots.Column("v1_x"), (std::vector<std::string>{"0", "13", "44"}));
      const Answer links = Ok(FClient, at + "SELECT id_plot_from, id_plot_to FROM sh_computing_ete_it.vw_kv_plots_links_c;");
      EXPECT_EQ(links.Column("id_plot_to"), (std::vector<std::string>{ids[1], ids[2]}));
      EXPECT_EQ(Ok(FClient, at + "SELECT * FROM sh_computing_ete_it.vw_kv_people_c;").Rows.size(),
                mixes[m].First.size() + mixes[m].Second.size());
    }
  }
}

// A copy opens with the source's inputs, drawing and rescue model, without its status and
// results.
TEST_F(EteItStandIn, ACopyTakesTheInputsWithoutStatusOrResults) {
  const std::string calc = NewCalc(FClient, FUser);
  const std::vector<std::string> ids = Chain(FClient, FUser, calc, 900, 1.2);
  Ok(FClient, Prelude(FUser, calc) + PersonSQL(ids[1], 2.0, "1", "NULL", 0));
  AddDrawing(calc);
  ASSERT_EQ(Start(FClient, FUser, calc), "3");
  const std::string folder = NewId();
  Scalar("INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type) VALUES ('" + folder + "', '" +
         FUser + "', 'Папка', 0)");
  const Answer a = Ok(FClient, "SELECT sh_computing.fnw_files_copy('" + FUser + "','" + Ip + "','" + calc + "',8,'" +
                                   folder + "','Копия');");
  const std::string copy = a.Rows.at(0).at(0);
  std::map<std::string, int> from = Counts(calc), to = Counts(copy);
  for (const char* t : {"tbl_calcs_c", "tbl_plots_c", "tbl_plots_links_c", "tbl_people_c", "tbl_kv_floors_c",
                        "tbl_calc_floors_imgs_c", "tbl_calc_imgs_floors_links_c", "tbl_calc_floors_markers_c",
                        "tbl_kv_plot_salvations", "tbl_kv_no_mobile_peoples"}) {
    EXPECT_GT(from[t], 0) << t;
    EXPECT_EQ(to[t], from[t]) << t;
  }
  for (const char* t : {"tbl_sys_people", "tbl_sys_people_results", "tbl_sys_died_crowd",
                        "tbl_kv_sys_salvation_people_results"})
    EXPECT_EQ(to[t], 0) << t;
  const std::string at = Prelude(FUser, copy);
  const Answer row = Ok(FClient, at + "SELECT * FROM sh_computing_ete_it.vw_kv_calcs_c;");
  EXPECT_EQ(row.At(0, "name"), "Копия");
  EXPECT_EQ(row.At(0, "id_last_status"), "NULL");
  EXPECT_EQ(row.At(0, "evac_time_second"), "NULL");
  EXPECT_EQ(row.At(0, "report_format"), "<model><mark/></model>");
  EXPECT_EQ(Ok(FClient, at + "SELECT t_z FROM sh_computing_ete_it.vw_kv_plots_c;").Column("t_z"),
            std::vector<std::string>(3, "NULL"));
  EXPECT_EQ(Ok(FClient, at + "SELECT i_id_sys_people FROM sh_computing_ete_it.vw_kv_people_c;").Column("i_id_sys_people"),
            std::vector<std::string>{"NULL"});
  EXPECT_EQ(Ok(FClient, at + "SELECT draw_floors FROM sh_computing_ete_it.vw_calc_floors_imgs_c;").Rows.size(), 1u);
  // the copy saves and starts as a calculation of its own
  EXPECT_EQ(Start(FClient, FUser, copy), "3");
}

// The file entry takes every row of the model with it, versions and results included.
TEST_F(EteItStandIn, DeletingTheCalculationLeavesNoRowOfTheModel) {
  const std::string calc = NewCalc(FClient, FUser);
  const std::vector<std::string> ids = Chain(FClient, FUser, calc, 900, 1.2);
  Ok(FClient, Prelude(FUser, calc) + PersonSQL(ids[1], 2.0, "1", "NULL", 0) +
                  "SELECT sh_computing_ete_it_tst.fn_create_tid('" + calc + "');");
  // a row the version shows is replaced: the version keeps it
  Ok(FClient, Prelude(FUser, calc) + PlotSQL(ids[2], "Выход 2", 0, 1.2, 0, 2, "PTP_EMBRASURE"));
  ASSERT_EQ(Scalar("SELECT count(*) FROM sh_computing_ete_it_tst.tbl_plots_h WHERE id_calc = '" + calc + "'"), "1");
  AddDrawing(calc);
  ASSERT_EQ(Start(FClient, FUser, calc), "3");
  Scalar("SELECT sh_computing.fn_kv_calc_set_status('" + calc + "', 0)");
  Ok(FClient, "SELECT sh_computing.fn_files_d('" + FUser + "','" + Ip + "','FF_FILES','" + calc + "');");
  for (const auto& [table, n] : Counts(calc)) EXPECT_EQ(n, 0) << table;
  for (const char* t : {"tbl_plots_h", "tbl_plots_links_h", "tbl_people_h"})
    EXPECT_EQ(Scalar("SELECT count(*) FROM sh_computing_ete_it_tst." + std::string(t) + " WHERE id_calc = '" + calc + "'"),
              "0")
        << t;
  EXPECT_EQ(Scalar("SELECT count(*) FROM sh_computing_ete_it_tst.tbl_calcs_c WHERE id = '" + calc + "'"), "0");
}

// The demo scripts, as ./run.sh loads them: the viewer's calculation keeps its plots where
// its viewer reads them; the demo user's atrium has every kind of row, the shared cinema
// its results.
TEST_F(EteItStandIn, TheDemoRowsReadAsTheViewerAndTheModelReadThem) {
  Scalar("SET client_min_messages = warning");  // the scripts' own notices
  kvtest::TDemoData demo(FConn, QString::fromStdString(FUser));
  // The viewer's default calculation under an id of the test's own: other tests load the
  // same script or make that calculation beside this one, and its row would be whoever's
  // came first (and gone with his clean-up).
  const QString viewerDefault = QStringLiteral("09f48195-836a-45c2-91c3-7165e63378bb");
  demo.MapFixed(viewerDefault);
  ASSERT_TRUE(demo.Load({QStringLiteral("40_computing_files.sql"), QStringLiteral("69_dev_viewers.sql"),
                         QStringLiteral("86_eteit_model.sql")}));
  ASSERT_NE(demo.Id(viewerDefault), viewerDefault) << "no calculation under the viewer's default id";
  const std::string viewerId = demo.Id(viewerDefault).toStdString();
  // its people have a table of their own, which the file entry does not take along
  const auto dropPeople = qScopeGuard([&] {
    Scalar("DROP TABLE IF EXISTS sh_computing_ete_it_part.\"tbl_sys_people_data_" + viewerId + "\"");
  });
  const std::string viewer = "'" + viewerId + "'";
  // the viewer's own statements, word for word but for the id, in the session of the
  // administrator whose calculation it is; another user's session reads none of it
  const std::string plotsSql = "SELECT autocad_data,number,i_id FROM sh_computing_ete_it.vw_kv_plot_outlines WHERE "
                               "id_calc=" + viewer + " AND oper_type!=3 ORDER BY i_id ASC;";
  const std::string calcSql =
      "SELECT acad_data,evac_time_second FROM sh_computing_ete_it.vw_kv_calc_state WHERE id=" + viewer + ";";
  PGconn* admin = ClientSession(demo.Id(QStringLiteral("de000000-0000-4000-8000-000000000003")).toStdString());
  const Answer plots = Ok(admin, plotsSql);
  EXPECT_EQ(plots.Column("number"), (std::vector<std::string>{"3663", "3664", "3665", "3700"}));
  EXPECT_EQ(plots.Column("i_id"), (std::vector<std::string>{"1", "2", "3", "4"}));
  const Answer calc = Ok(admin, calcSql);
  EXPECT_EQ(calc.Rows, (std::vector<std::vector<std::string>>{{"{\"Units\":1,\"Scale\":1000,\"Layer\":\"0\"}", "60"}}));
  PQfinish(admin);
  EXPECT_TRUE(Ok(FClient, plotsSql).Rows.empty());
  EXPECT_TRUE(Ok(FClient, calcSql).Rows.empty());

  const std::string atrium = demo.Id(QStringLiteral("df000000-0000-4000-8000-000000000004")).toStdString();
  const std::string cinema = demo.Id(QStringLiteral("df000000-0000-4000-8000-000000000007")).toStdString();
  struct Read {
    std::string Calc, Sql;
    size_t Rows;
  };
  for (const Read& r : std::vector<Read>{
           {atrium, "SELECT * FROM sh_computing_ete_it.vw_kv_floors_c;", 2},
           {atrium, "SELECT * FROM sh_computing_ete_it.vw_kv_plots_c;", 7},
           {atrium, "SELECT * FROM sh_computing_ete_it.vw_kv_plots_links_c;", 6},
           {atrium, "SELECT * FROM sh_computing_ete_it.vw_kv_people_c;", 4},
           {atrium, "SELECT * FROM sh_computing_ete_it.vw_calc_floors_markers_c;", 1},
           {atrium, "SELECT * FROM sh_computing_ete_it.vw_calc_floors_imgs_c;", 1},
           {atrium, "SELECT * FROM sh_computing_ete_it.vw_kv_no_mobile_peoples;", 1},
           {atrium, "SELECT * FROM sh_computing_ete_it.vw_kv_sys_people;", 0},
           {cinema, "SELECT * FROM sh_computing_ete_it.vw_kv_sys_people;", 1000},
           {cinema, "SELECT * FROM sh_computing_ete_it.fn_kv_people_result_s('" + cinema + "');", 3000},
       }) {
    EXPECT_EQ(Ok(FClient, Prelude(FUser, r.Calc) + r.Sql).Rows.size(), r.Rows) << r.Sql;
  }
  EXPECT_EQ(Ok(FClient, Prelude(FUser, atrium) + "SELECT id_last_status FROM sh_computing_ete_it.vw_kv_calcs_c;").Rows,
            (std::vector<std::vector<std::string>>{{"NULL"}}));
  EXPECT_EQ(Ok(FClient, Prelude(FUser, cinema) + "SELECT id_last_status FROM sh_computing_ete_it.vw_kv_calcs_c;").Rows,
            (std::vector<std::vector<std::string>>{{"3"}}));
  EXPECT_FALSE(Ok(FClient, Prelude(FUser, cinema) + "SELECT * FROM sh_computing_ete_it.vw_kv_sys_died_crowd;").Rows.empty());
  // shared for reading only
  EXPECT_NE(Run(FClient, Prelude(FUser, cinema) + "SELECT sh_computing_ete_it.fn_kv_od_u('" + cinema + "');").Error, "");
}

}  // namespace eteit_standin_server_test
