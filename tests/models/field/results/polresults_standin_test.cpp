// The stand-in's result views as the client role sees them: only a calculation the
// session's user may read answers, the private tables stay closed; the stand-in
// computation publishes the grid at 7 and the results at 3; the demo's finished
// calculation "Склад" reads with its events.

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>
#include <optional>
#include <string>

#include "calc/kv_calcstatus.h"
#include "db/kv_query.h"
#include "models/field/calc/kv_polmodelresult.h"
#include "models/field/calc/kv_polresultcritical.h"
#include "models/field/calc/kv_polresultevents.h"
#include "models/field/calc/kv_polresultofp.h"
#include "models/field/drawing/kv_polrooms.h"
#include "models/field/drawing/kv_polsensors.h"
#include "support/kv_client_session.h"
#include "../../kv_test_demo.h"
#include "../calc/kv_polcalc_server_testutil.h"

namespace polresults_standin_test {

using kvpoltest::NewId;
using kvpoltest::Rect;

// The last two carry the tbl_ prefix although the client may read them like the views; CountIn
// keys on that prefix to add an id_calc filter of its own.
const char* const kViews[] = {"vw_kv_calc_data", "vw_kv_sys_calc_data_res", "vw_kv_sys_calc_events",
                              "vw_kv_sys_grid_c", "tbl_sys_grid_rectangle_c", "tbl_sys_grid_line_segment_c"};
const char* const kPrivate[] = {"tbl_kv_calc_data_s", "tbl_sys_calc_data_res_s", "tbl_sys_calc_events_s",
                                "tbl_sys_grid_s", "tbl_sys_grid_rectangle_s", "tbl_sys_grid_line_segment_s"};

// Two routes meet here: Scalar writes and checks rows through the fixture's own connection, while
// a TClientSession reads the same rows as a given user would. Both work on FCalc, the calculation
// belonging to FOwner, so a test compares what exists with what that user is shown.
class PolResultsStandIn : public kvpoltest::PolCalcServer {
protected:
  PolResultsStandIn() : PolCalcServer(std::vector<const char*>{}) {}

  void SetUp() override {
    PolCalcServer::SetUp();
    // A skip or a fatal failure in the base SetUp returns from that function alone, so it has to
    // be checked here before the connection is used.
    if (IsSkipped() || HasFatalFailure()) return;
    GetCalcEventTypes()->SetConnection(FConnection.get());
  }
  void TearDown() override {
    // The event types are not a member of the fixture and were given a raw pointer to its
    // connection, so the pointer is taken back before the base class tears down.
    if (KvApplicationIfExists()) GetCalcEventTypes()->SetConnection(nullptr);
    // Clears the hold even when a test stopped between placing and releasing it. The conditions
    // cover a SetUp that ended before there was a connection or a calculation.
    if (FConn && !FCalc.empty()) Scalar("DELETE FROM sh_computing.tbl_stub_calc_hold WHERE id_calc = '" + FCalc + "'");
    PolCalcServer::TearDown();
  }

  // The calculation's rows in a view, for a session naming the calculation.
  static std::string CountIn(kvtest::TClientSession& s, const std::string& calc, const char* view) {
    // Both statements go in one Exec and the count comes back as text. The setting outlasts the
    // call, so later queries on the same session still name this calculation. rfind with position
    // 0 can match at index 0 alone, which makes it a prefix test.
    return s.Exec("SET var.id_calc = '" + calc + "'; SELECT count(*) FROM sh_computing_field." + view +
                  (std::string(view).rfind("tbl_", 0) == 0 ? " WHERE id_calc = '" + calc + "'" : std::string()));
  }
  // The model as the calculation's load leaves it.
  std::unique_ptr<TkvPolModel> Reload(const std::string& id) {
    // A new object takes nothing from the model a test built in memory: whatever it shows
    // afterwards has come through LoadData. The connection and the id are set first, as the load
    // depends on them.
    auto model = std::make_unique<TkvPolModel>();
    model->SetConnection(FConnection.get());
    model->SetID(QString::fromStdString(id));
    model->ClearData();
    TkvQuery query(nullptr, FConnection.get());
    model->LoadData(&query);
    model->EndLoad(true);
    return model;
  }
  static QStringList EventTexts(TkvPolEvents* events) {
    QStringList texts;
    for (int i = 0; i < events->GetRows().GetCount(); ++i) texts << events->GetRows().GetItem(i)->Text;
    return texts;
  }
};

// Rows of each view answer the owner's session only; another user's session, one that
// names no calculation, and every session's reach into the private tables get nothing.
TEST_F(PolResultsStandIn, ViewsAnswerTheOwnerOnlyTablesStayClosed) {
  const std::string plot = NewId();
  // One row goes into each private table, so every relation in kViews must count exactly 1 for the
  // owner.
  Scalar("INSERT INTO sh_computing_field.tbl_kv_calc_data_s (id_calc, fire_time_second, id_plot, temperature) "
         "VALUES ('" + FCalc + "', 0, '" + plot + "', 293.15)");
  Scalar("INSERT INTO sh_computing_field.tbl_sys_calc_data_res_s (id_calc, id_plot, dff_name, fire_time_sec) "
         "VALUES ('" + FCalc + "', '" + plot + "', 'OFP_T', 10)");
  Scalar("INSERT INTO sh_computing_field.tbl_sys_calc_events_s (id_calc, id_type_event, firetime_second) VALUES ('" +
         FCalc + "', 1, 0)");
  Scalar("INSERT INTO sh_computing_field.tbl_sys_grid_s (id_calc, t_in, t_out) VALUES ('" + FCalc + "', 0, 10)");
  Scalar("INSERT INTO sh_computing_field.tbl_sys_grid_rectangle_s (id_calc, t_in, t_out, tp) VALUES ('" + FCalc +
         "', 0, 10, 1)");
  Scalar("INSERT INTO sh_computing_field.tbl_sys_grid_line_segment_s (id_calc, t_in, t_out) VALUES ('" + FCalc +
         "', 0, 10)");

  kvtest::TClientSession owner(FParams);
  owner.ActAs(FOwner, true);
  // This session names the same calculation as the owner's, so its zero comes from who the user is
  // and not from the setting.
  kvtest::TClientSession other(FParams);
  other.ActAs(NewId(), true);
  for (const char* view : kViews) {
    SCOPED_TRACE(view);
    EXPECT_EQ(CountIn(owner, FCalc, view), "1");
    EXPECT_EQ(CountIn(other, FCalc, view), "0");
  }
  // An empty setting has to read as no calculation: the answer is a count of 0, not an error.
  EXPECT_EQ(owner.Exec("SET var.id_calc = ''; SELECT count(*) FROM sh_computing_field.vw_kv_calc_data"), "0");
  for (const char* table : kPrivate) {
    SCOPED_TRACE(table);
    // A failed statement comes back as "!" and the SQLSTATE; 42501 is PostgreSQL's insufficient
    // privilege. Cutting to six characters leaves the message text out of the comparison.
    EXPECT_EQ(owner.Exec(std::string("SELECT count(*) FROM sh_computing_field.") + table).substr(0, 6), "!42501");
    EXPECT_EQ(owner.Exec(std::string("SELECT count(*) FROM sh_computing_fds.") + table).substr(0, 6), "!42501");
  }
  // the views are read-only for the client
  EXPECT_EQ(owner.Exec("DELETE FROM sh_computing_field.vw_kv_calc_data").substr(0, 6), "!42501");
  // the FDS view has no heat flux
  EXPECT_EQ(owner.Exec("SELECT count(*) FROM information_schema.columns WHERE table_schema = 'sh_computing_fds' AND "
                       "table_name = 'vw_kv_calc_data' AND column_name = 'q'"),
            "0");
  // the rows go with the calculation's file entry
  Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id = '" + FCalc + "'");
  // Counted in the tables themselves, since a view could also answer 0 merely because the
  // calculation is no longer there to be permitted.
  for (const char* table : kPrivate) {
    SCOPED_TRACE(table);
    EXPECT_EQ(Scalar(std::string("SELECT count(*) FROM sh_computing_field.") + table + " WHERE id_calc = '" + FCalc +
                     "'"),
              "0");
  }
}

// A started calculation held at 7 shows its grid in 10-s ranges and no results; released
// to 3 its first section reaches O2 at 120 s before the temperature at 150 s, and the
// detector's event names it.
TEST_F(PolResultsStandIn, TheComputationPublishesGridAt7AndResultsAt3) {
  auto model = NewModel();
  model->GetParams()->ApplyDefaults();
  TkvPolMap* map = model->GetMap();
  map->GetFloors()->AddItem();
  auto* room = static_cast<TkvPolRoom*>(Add(map, "PolRoom", Rect(0, 0, 6, 5)));
  room->SetHeight(3);
  room->SetName(QStringLiteral("Зал"));
  for (int i = 0; i < 3; ++i) {
    // The sections stand side by side inside the 6 by 5 room: i = 2 spans x from 3 to 3.5 and is
    // named with 3.
    auto* plot = static_cast<TkvPolPlot*>(Add(map, "PolPlot", Rect(1 + i, 1, 1.5 + i, 2, 1.5)));
    plot->SetName(QStringLiteral("Участок %1").arg(i + 1));
    plot->SetRoom(room);
  }
  static_cast<TkvPolDBGItem*>(Add(map, "PolSensor", {{2, 2, 2.8}}))->SetName(QStringLiteral("Дымовой"));
  Save(model.get());
  // The hold must be in place before the start, otherwise the calculation would not be kept at 7
  // for the checks below.
  Scalar("INSERT INTO sh_computing.tbl_stub_calc_hold (id_calc) VALUES ('" + FCalc + "')");
  {
    TkvQuery query(nullptr, FConnection.get());
    model->StartOnServer(&query);
  }
  kvtest::TClientSession owner(FParams);
  owner.ActAs(FOwner, true);
  // 300 s in steps of 10 s make 30 ranges.
  EXPECT_EQ(CountIn(owner, FCalc, "vw_kv_sys_grid_c"), "30");
  EXPECT_EQ(owner.Exec("SET var.id_calc = '" + FCalc + "'; SELECT min(t_in)::text || '-' || max(t_out)::text FROM "
                       "sh_computing_field.vw_kv_sys_grid_c"),
            "0-300");
  // Time 5 falls inside the range 0-10 alone, so the 3 rectangles match the three sections.
  EXPECT_EQ(owner.Exec("SELECT count(*) FROM sh_computing_field.tbl_sys_grid_rectangle_c WHERE id_calc = '" + FCalc +
                       "' AND t_in < 5 AND t_out > 5"),
            "3");
  EXPECT_EQ(CountIn(owner, FCalc, "vw_kv_calc_data"), "0");
  {
    auto held = Reload(FCalc);
    EXPECT_EQ(held->StatusValue(), 7);
    EXPECT_EQ(held->GetResults(), nullptr);
  }

  // The hold goes first, then the finish is called explicitly; the model is reloaded after that
  // because the earlier one was read at status 7.
  Scalar("DELETE FROM sh_computing.tbl_stub_calc_hold WHERE id_calc = '" + FCalc + "'");
  Scalar("SELECT sh_computing_field.fn_stub_finish('" + FCalc + "')");
  auto done = Reload(FCalc);
  ASSERT_EQ(done->StatusValue(), 3);
  ASSERT_NE(done->GetResults(), nullptr);
  TkvPolOfpTable* ofp = done->GetResults()->GetOfpTable();
  ofp->Load();
  ASSERT_EQ(ofp->GetPlots()->GetCount(), 3);
  // Both ends count: 0, 10, ..., 300 s are 31 moments, one more than the 30 grid ranges.
  EXPECT_EQ(ofp->GetRows().GetCount(), 3 * 31);
  // Sections that reached a critical value sort ahead of the others, so index 0 is the reached
  // one. Its critical time is the earliest among its factors: 120 from O2, not 150 from the
  // temperature.
  TkvPolOfpPlot* first = ofp->GetPlots()->GetPlot(0);
  EXPECT_EQ(first->GetName(), QStringLiteral("Участок 1"));
  EXPECT_TRUE(first->CriticalReached);
  EXPECT_EQ(first->CriticalTime, 120);
  EXPECT_TRUE(first->Shown);
  for (int i = 1; i < 3; ++i) {
    EXPECT_FALSE(ofp->GetPlots()->GetPlot(i)->CriticalReached) << i;
    EXPECT_FALSE(ofp->GetPlots()->GetPlot(i)->Shown) << i;
  }
  // the temperature rises and O2 falls, q in kW/m²
  const TkvPolOfp* start = first->Rows.GetItem(0);
  const TkvPolOfp* end = first->Rows.GetItem(first->Rows.GetCount() - 1);
  // Stored temperatures are in kelvin and shown in °C: 293.15 becomes 20.
  EXPECT_DOUBLE_EQ(start->Temperature.Value(), 20);
  EXPECT_GT(end->Temperature.Value(), 70);
  EXPECT_LT(end->O2.Value(), start->O2.Value());
  EXPECT_GT(end->Q.Value(), 1);

  TkvPolCalcResultData* critical = done->GetResults()->GetCalcResultData();
  critical->Load();
  // One row per factor that reached its critical value, the earlier first; the decisive one is O2,
  // which set the section's time.
  ASSERT_EQ(critical->GetRows().GetCount(), 2);
  EXPECT_EQ(critical->GetRows().GetItem(0)->Caption, QStringLiteral("Парциальная плотность O2"));
  EXPECT_TRUE(critical->GetRows().GetItem(0)->Decisive);
  EXPECT_FALSE(critical->GetRows().GetItem(1)->Decisive);

  TkvPolEvents* events = done->GetResults()->GetEvents();
  events->Load();
  const QStringList texts = EventTexts(events);
  // A text joins the event type's name, the kind of object and its quoted name. The search is by
  // content, so other events and their order do not matter here.
  EXPECT_TRUE(texts.contains(QStringLiteral("Датчик пожарной сигнализации сработал - Датчик 'Дымовой'")))
      << texts.join("\n").toStdString();
  // This 7 is an event type, unrelated to the status 7 above. Its name comes from the types that
  // SetUp connected.
  EXPECT_TRUE(texts.contains(GetCalcEventTypes()->GetName(7) + QStringLiteral(" - Участок 'Участок 1'")))
      << texts.join("\n").toStdString();
}

// The demo's finished "Склад": two sections, the first reached, and the events of a door,
// the detector and a ventilation.
TEST_F(PolResultsStandIn, DemoWarehouseHasResultsAndEvents) {
  // Keeps the server's notices out of the output while the scripts run.
  Scalar("SET client_min_messages = warning");
  kvtest::TDemoData demo(FConn, QString::fromStdString(FOwner));
  ASSERT_TRUE(demo.Load({QStringLiteral("40_computing_files.sql"), QStringLiteral("89_field_calc.sql"),
                         QStringLiteral("90_field_results.sql")}));
  // The id written in the script is passed through demo.Id, and the calculation is loaded under
  // the id that returns.
  auto model = Reload(demo.Id(QStringLiteral("df000000-0000-4000-8000-000000000008")).toStdString());
  ASSERT_EQ(model->StatusValue(), 3);
  ASSERT_NE(model->GetResults(), nullptr);
  TkvPolOfpTable* ofp = model->GetResults()->GetOfpTable();
  ofp->Load();
  ASSERT_EQ(ofp->GetPlots()->GetCount(), 2);
  EXPECT_TRUE(ofp->GetPlots()->GetPlot(0)->CriticalReached);
  EXPECT_EQ(ofp->GetPlots()->GetPlot(0)->CriticalTime, 120);
  TkvPolEvents* events = model->GetResults()->GetEvents();
  events->Load();
  const QStringList texts = EventTexts(events);
  // A fatal check, because the indexing below needs the entries to exist.
  ASSERT_EQ(texts.size(), 5) << texts.join("\n").toStdString();
  EXPECT_EQ(texts[0], "Возгорание пожарной нагрузки в помещении очага пожара - Помещение 'Помещение 1'");
  EXPECT_EQ(texts[1], "Проём открылся при достижении заданной температуры - Проём 'Проём 1'");
  EXPECT_EQ(texts[2], "Датчик пожарной сигнализации сработал - Датчик 'Датчик 1'");
  EXPECT_EQ(texts[3], "Система вентиляции включена - Вентиляция 'Вентиляция 1'");
  // EventTexts keeps the row order, so row 1 is the door of texts[1]; the temperature that opened
  // it is held in Data, apart from the text.
  EXPECT_EQ(events->GetRows().GetItem(1)->Time, 30);
  EXPECT_EQ(events->GetRows().GetItem(1)->Data, QStringLiteral("T = 60 °C"));
}

}  // namespace polresults_standin_test
