// The results of a finished field-model calculation against the stand-in: the hazard
// dynamics with their statistics, order, shown sections and rounding, the critical values
// and the events, each part read once; rows put in by the schema's owner for sections of a
// drawing made through the data API.

#include <gtest/gtest.h>

#include <QStringList>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "calc/kv_calcstatus.h"
#include "db/kv_query.h"
#include "models/field/calc/kv_polmodelparams.h"
#include "models/field/calc/kv_polmodelresult.h"
#include "models/field/calc/kv_polresultcritical.h"
#include "models/field/calc/kv_polresultevents.h"
#include "models/field/calc/kv_polresultofp.h"
#include "models/field/drawing/kv_polrooms.h"
#include "models/field/drawing/kv_polsensors.h"
#include "support/kv_statement_log.h"
#include "../calc/kv_polcalc_server_testutil.h"

namespace polresults_server_test {

using kvpoltest::Rect;

std::string Num(double v) { return QString::number(v, 'g', 17).toStdString(); }
std::string NumOrNull(const kvDouble& v) { return v.IsNull() ? "NULL" : Num(v.Value()); }

// One hazard row as the server gives it: kelvin, q in W/m².
struct TRow {
  std::string Plot;
  long long Time;
  kvDouble Temperature, O2, CO2, HCL, DM, CO, Q;
};

class PolResultsServer : public kvpoltest::PolCalcServer {
protected:
  PolResultsServer() : PolCalcServer({"tbl_kv_calc_data_s", "tbl_sys_calc_data_res_s", "tbl_sys_calc_events_s"}) {}

  void SetUp() override {
    PolCalcServer::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    GetCalcEventTypes()->SetConnection(FConnection.get());
    Model = NewModel();
    Model->GetParams()->ApplyDefaults();
    Model->GetMap()->GetFloors()->AddItem();
    Results = Model->NeedResults();
    Results->SetConnection(FConnection.get());
    Results->SetModel(Model.get());
    Results->SetMap(Model->GetMap());
  }
  void TearDown() override {
    Model.reset();
    if (KvApplicationIfExists()) GetCalcEventTypes()->SetConnection(nullptr);
    if (FConn && !FCalc.empty())
      Scalar("DELETE FROM sh_computing_fds.tbl_kv_calc_data_s WHERE id_calc = '" + FCalc + "'");
    PolCalcServer::TearDown();
  }

  // A measurement section of the drawing; its id as the server writes it.
  std::string Section(const QString& name, double x = 0) {
    auto* plot = static_cast<TkvPolPlot*>(Add(Model->GetMap(), "PolPlot", Rect(x, 0, x + 1, 1, 1)));
    plot->SetName(name);
    return plot->GetID().toStdString();
  }
  TkvPolPlot* DrawingSection(const std::string& id) const {
    return static_cast<TkvPolPlot*>(Model->GetMap()->GetPlots()->FindByID(QString::fromStdString(id)));
  }
  void Insert(const std::vector<TRow>& rows, const char* schema = "sh_computing_field", bool withQ = true) {
    std::string sql = std::string("INSERT INTO ") + schema +
                      ".tbl_kv_calc_data_s (id_calc, fire_time_second, id_plot, temperature, o2, co2, hcl, dm, co" +
                      (withQ ? ", q" : "") + ") VALUES ";
    for (size_t i = 0; i < rows.size(); ++i) {
      const TRow& r = rows[i];
      sql += (i ? ", ('" : "('") + FCalc + "', " + std::to_string(r.Time) + ", '" + r.Plot + "', " +
             NumOrNull(r.Temperature) + ", " + NumOrNull(r.O2) + ", " + NumOrNull(r.CO2) + ", " + NumOrNull(r.HCL) +
             ", " + NumOrNull(r.DM) + ", " + NumOrNull(r.CO) + (withQ ? ", " + NumOrNull(r.Q) : "") + ")";
    }
    Scalar(sql);
  }
  // A row far from every critical value: 20 °C, O2 of fresh air, no gases, no smoke.
  static TRow Calm(const std::string& plot, long long time) {
    return {plot, time, 293.15, 0.273, 0, 0, 0, 0, 0};
  }

  TkvPolOfpTable* Ofp() const { return Results->GetOfpTable(); }
  QStringList PlotNames() const {
    QStringList names;
    for (int i = 0; i < Ofp()->GetPlots()->GetCount(); ++i) names << Ofp()->GetPlots()->GetPlot(i)->GetName();
    return names;
  }
  QStringList ShownNames() const {
    QStringList names;
    for (int i = 0; i < Ofp()->GetPlots()->GetCount(); ++i)
      if (Ofp()->GetPlots()->GetPlot(i)->Shown) names << Ofp()->GetPlots()->GetPlot(i)->GetName();
    return names;
  }

  std::unique_ptr<TkvPolModel> Model;
  TkvPolModelResult* Results = nullptr;
};

// O2 falls to its critical value at 120 s, the temperature reaches its own at 150 s: the
// section is reached at 120 and comes before the one that is only on its way; the rows
// arrive out of time order (the initial row is the earliest, not the first read), kelvin
// become degrees and are rounded after the statistics.
TEST_F(PolResultsServer, OxygenAt120BeforeTemperatureAt150) {
  const std::string hall = Section(QStringLiteral("Зал"));
  const std::string stair = Section(QStringLiteral("Лестница"), 5);
  std::vector<TRow> rows;
  for (long long t : {30LL, 0LL, 60LL, 90LL, 120LL, 150LL, 180LL}) {
    // 0.273 at 0, 0.2258 at 120; 20 °C at 0, 70.0 °C at 150
    rows.push_back({hall, t, 293.15 + t / 3.0, 0.273 - t * 0.000393333, 0, 0, 0, 0, 0});
  }
  for (long long t : {0LL, 60LL, 120LL, 180LL}) rows.push_back({stair, t, 293.15 + t / 60.0, 0.273, 0, 0, 0, 0, 0});
  rows.push_back({stair, 240, 573.15, 0.273, 0, 0, 0, 0, 0});
  Insert(rows);

  ASSERT_TRUE(Ofp()->IsEmpty());
  Ofp()->Load();
  EXPECT_EQ(Ofp()->GetState(), TkvPolResultPart::rsLoaded);
  ASSERT_EQ(PlotNames(), (QStringList{"Зал", "Лестница"}));
  TkvPolOfpPlot* first = Ofp()->GetPlots()->GetPlot(0);
  EXPECT_TRUE(first->CriticalReached);
  EXPECT_EQ(first->CriticalTime, 120);
  EXPECT_EQ(first->Rows.GetCount(), 7);
  EXPECT_EQ(first->Initial.Time.Value(), 0);
  EXPECT_DOUBLE_EQ(first->Initial.O2.Value(), 0.273);
  EXPECT_EQ(first->Initial.Plot, first);
  EXPECT_DOUBLE_EQ(first->Critical.Temperature.Value(), 70);
  EXPECT_EQ(first->Critical.Temperature.Unit(), kvTemperature::unitCelsius);
  EXPECT_TRUE(first->Critical.DM.IsNull());  // the section's own nu_dop: none here
  EXPECT_EQ(first->Critical.Plot, nullptr);
  // the stair's 300 °C at 240 s: reached, later
  TkvPolOfpPlot* second = Ofp()->GetPlots()->GetPlot(1);
  EXPECT_TRUE(second->CriticalReached);
  EXPECT_EQ(second->CriticalTime, 240);
  EXPECT_EQ(ShownNames(), (QStringList{"Зал", "Лестница"}));

  ASSERT_EQ(Ofp()->GetRows().GetCount(), 12);
  const TkvPolOfp* hot = Ofp()->GetRows().GetItem(11);
  EXPECT_EQ(hot->Plot, second);
  EXPECT_EQ(hot->Time.Value(), 240);
  // 573.15 K: 299.99999999999994 before the rounding
  EXPECT_EQ(hot->Temperature.Value(), 300.0);
  // 0.273 - 30 × 0.000393333 = 0.26119999..., four decimals
  EXPECT_DOUBLE_EQ(Ofp()->GetRows().GetItem(0)->O2.Value(), 0.2612);
}

// A critical value equal to the initial one gives that factor no share (the value is at
// its critical value from the start, so the section is reached at once); the other
// factors still count.
TEST_F(PolResultsServer, CriticalEqualToInitialGivesNoShare) {
  Model->GetParams()->critical_co2 = 0.05;
  const std::string a = Section(QStringLiteral("А"));
  const std::string b = Section(QStringLiteral("Б"), 5);
  // both: CO2 at its critical value throughout; b also 20 °C warmer (of 50 to go: 40 %)
  Insert({{a, 0, 293.15, 0.273, 0.05, 0, 0, 0, 0},
          {a, 10, 293.15, 0.273, 0.05, 0, 0, 0, 0},
          {b, 0, 293.15, 0.273, 0.05, 0, 0, 0, 0},
          {b, 10, 313.15, 0.273, 0.05, 0, 0, 0, 0}});
  Ofp()->Load();
  // both reached at 0: the names decide
  ASSERT_EQ(PlotNames(), (QStringList{"А", "Б"}));
  TkvPolOfpPlot* pa = Ofp()->GetPlots()->GetPlot(0);
  TkvPolOfpPlot* pb = Ofp()->GetPlots()->GetPlot(1);
  for (TkvPolOfpPlot* plot : {pa, pb}) {
    EXPECT_TRUE(plot->CriticalReached);
    EXPECT_EQ(plot->CriticalTime, 0);
  }
  EXPECT_EQ(pa->MaxShare, 0);
  EXPECT_FALSE(pa->HasShare);
  EXPECT_NEAR(pb->MaxShare, 40, 1e-9);
  EXPECT_TRUE(pb->HasShare);
}

// No section reaches a critical value: the first 16 with a share in sort order (the
// larger share first) are shown; with no share anywhere only the first (by name) is.
TEST_F(PolResultsServer, SixteenOfTwentyWithSharesShownOnlyTheFirstWithNone) {
  std::vector<std::string> ids;
  std::vector<TRow> rows;
  for (int i = 0; i < 20; ++i) {
    ids.push_back(Section(QStringLiteral("Участок %1").arg(i + 1, 2, 10, QLatin1Char('0')), i * 2));
    rows.push_back(Calm(ids.back(), 0));
    // i + 1 tenths of a degree of the 50 to go: 0.2 % to 4 %
    rows.push_back({ids.back(), 10, 293.15 + 0.1 * (i + 1), 0.273, 0, 0, 0, 0, 0});
  }
  Insert(rows);
  Ofp()->Load();
  QStringList expected;
  for (int i = 20; i > 4; --i) expected << QStringLiteral("Участок %1").arg(i, 2, 10, QLatin1Char('0'));
  EXPECT_EQ(ShownNames(), expected);
  EXPECT_EQ(PlotNames().mid(0, 16), expected);

  Results->Clear();
  Scalar("DELETE FROM sh_computing_field.tbl_kv_calc_data_s WHERE id_calc = '" + FCalc + "'");
  rows.clear();
  // names compared case-sensitively in Russian order: "в" before "В", both before "г"
  const std::string lower = Section(QStringLiteral("в"), 100);
  const std::string upper = Section(QStringLiteral("В"), 110);
  const std::string next = Section(QStringLiteral("г"), 120);
  for (const std::string& id : {next, upper, lower}) rows.push_back(Calm(id, 0));
  Insert(rows);
  Ofp()->Load();
  EXPECT_EQ(PlotNames(), (QStringList{"в", "В", "г"}));
  EXPECT_EQ(ShownNames(), QStringList{"в"});
}

// The FDS schema's view has no q: Q stays null and never decides; the field's q goes from
// W/m² to kW/m² and reaches its critical value.
TEST_F(PolResultsServer, HeatFluxOnlyWhereTheViewHasIt) {
  const std::string a = Section(QStringLiteral("А"));
  const std::vector<TRow> rows = {{a, 0, 293.15, 0.273, 0, 0, 0, 0, 0}, {a, 10, 293.15, 0.273, 0, 0, 0, 0, 1400}};
  Insert(rows);
  Ofp()->Load();
  ASSERT_EQ(Ofp()->GetRows().GetCount(), 2);
  EXPECT_DOUBLE_EQ(Ofp()->GetRows().GetItem(1)->Q.Value(), 1.4);
  EXPECT_TRUE(Ofp()->GetPlots()->GetPlot(0)->CriticalReached);

  TkvPolModelResult fds(QStringLiteral("sh_computing_fds"));
  fds.SetConnection(FConnection.get());
  fds.SetModel(Model.get());
  fds.SetMap(Model->GetMap());
  Insert(rows, "sh_computing_fds", false);
  fds.GetOfpTable()->Load();
  ASSERT_EQ(fds.GetOfpTable()->GetRows().GetCount(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(fds.GetOfpTable()->GetRows().GetItem(i)->Q.IsNull()) << i;
  TkvPolOfpPlot* plot = fds.GetOfpTable()->GetPlots()->GetPlot(0);
  EXPECT_FALSE(plot->CriticalReached);
  EXPECT_FALSE(plot->HasShare);
  EXPECT_EQ(plot->MaxShare, 0);
}

// The statistics see the values as read; the rows are rounded afterwards: CO2 just under
// its critical value is not reached although it reads as the critical value once rounded.
TEST_F(PolResultsServer, RoundedOnlyAfterTheStatistics) {
  const std::string a = Section(QStringLiteral("А"));
  Insert({Calm(a, 0), {a, 10, 293.15, 0.273, 0.109999999, 0, 0, 0, 0}});
  Ofp()->Load();
  EXPECT_FALSE(Ofp()->GetPlots()->GetPlot(0)->CriticalReached);
  EXPECT_DOUBLE_EQ(Ofp()->GetRows().GetItem(1)->CO2.Value(), 0.11);
}

// Rows of a section the drawing lacks are left out; null values stay null (no zero).
TEST_F(PolResultsServer, UnknownSectionSkippedNullsKept) {
  const std::string a = Section(QStringLiteral("А"));
  const std::string gone = kvpoltest::NewId();
  Insert({{gone, 0, 293.15, 0.273, 0, 0, 0, 0, 0},
          {a, 0, 293.15, kvDouble(), 0, 0, 0, 0, 0},
          {gone, 10, 400, 0.1, 0, 0, 0, 0, 0},
          {a, 10, kvDouble(), 0.27, 0, 0, 0, 0, 0}});
  Ofp()->Load();
  EXPECT_EQ(PlotNames(), QStringList{"А"});
  ASSERT_EQ(Ofp()->GetRows().GetCount(), 2);
  EXPECT_TRUE(Ofp()->GetRows().GetItem(0)->O2.IsNull());
  EXPECT_TRUE(Ofp()->GetRows().GetItem(1)->Temperature.IsNull());
  // deliberate: a null initial O2 is not taken as 0, so O2 gives no share
  EXPECT_FALSE(Ofp()->GetPlots()->GetPlot(0)->HasShare);
}

// A view without rows leaves the part loaded and empty, and it is not read again.
TEST_F(PolResultsServer, EmptyViewsLoadOnceAndStayEmpty) {
  Section(QStringLiteral("А"));
  std::vector<TkvPolResultPart*> parts = {Results->GetOfpTable(), Results->GetCalcResultData(),
                                          Results->GetEvents()};
  for (TkvPolResultPart* part : parts) {
    SCOPED_TRACE(part->ClassName().toStdString());
    part->Load();
    EXPECT_EQ(part->GetState(), TkvPolResultPart::rsLoaded);
    EXPECT_FALSE(part->IsEmpty());
    kvtest::StatementLog log;
    part->Load();
    EXPECT_TRUE(log.Sql.isEmpty());
  }
  EXPECT_EQ(Results->LoadedParts(), 3);
  EXPECT_EQ(Ofp()->GetPlots()->GetCount(), 0);
  EXPECT_EQ(Results->GetCalcResultData()->GetRows().GetCount(), 0);
  EXPECT_EQ(Results->GetEvents()->GetRows().GetCount(), 0);
  Results->Clear();
  EXPECT_EQ(Results->LoadedParts(), 0);
}

// Critical values: captions by key in any case, the evacuation time only for a time above
// 0, the section's smallest time written into the drawing and the decisive hazard marked;
// a section not in the drawing has no name.
TEST_F(PolResultsServer, CriticalValuesMarkTheDecisiveHazard) {
  const std::string a = Section(QStringLiteral("А"));
  const std::string b = Section(QStringLiteral("Б"), 5);
  const std::string gone = kvpoltest::NewId();
  Scalar("INSERT INTO sh_computing_field.tbl_sys_calc_data_res_s (id_calc, id_plot, dff_name, fire_time_sec, "
         "danger_factor_value) VALUES ('" + FCalc + "', '" + a + "', 'OFP_T', 150, 71.5), ('" + FCalc + "', '" + a +
         "', 'ofp_o2', 120, 0.2258), ('" + FCalc + "', '" + b + "', 'OFP_DM', 0, 2.38), ('" + FCalc + "', '" + gone +
         "', 'OFP_X', 50, 1)");
  TkvPolCalcResultData* data = Results->GetCalcResultData();
  data->Load();
  ASSERT_EQ(data->GetRows().GetCount(), 4);
  struct TExpect {
    const char* PlotName;
    const char* Caption;
    double Time;
    kvDouble Evacuation;
    bool Decisive;
  };
  const TExpect expected[] = {
      {"А", "Температура", 150, 120.0, false},
      {"А", "Парциальная плотность O2", 120, 96.0, true},
      {"Б", "Оптическая плотность дыма", 0, kvDouble(), true},
      {"", "", 50, 40.0, false},
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const TkvPolCriticalOfp* row = data->GetRows().GetItem(i);
    EXPECT_EQ(row->PlotName, QString::fromUtf8(expected[i].PlotName));
    EXPECT_EQ(row->Caption, QString::fromUtf8(expected[i].Caption));
    EXPECT_DOUBLE_EQ(row->Time.Value(), expected[i].Time);
    EXPECT_EQ(row->EvacuationTime.IsNull(), expected[i].Evacuation.IsNull());
    if (!expected[i].Evacuation.IsNull()) {
      EXPECT_DOUBLE_EQ(row->EvacuationTime.Value(), expected[i].Evacuation.Value());
    }
    EXPECT_EQ(row->Decisive, expected[i].Decisive);
  }
  EXPECT_EQ(data->GetRows().GetItem(3)->Plot, nullptr);
  EXPECT_EQ(data->GetRows().GetItem(0)->Plot, DrawingSection(a));
  EXPECT_EQ(DrawingSection(a)->GetCriticalTime(), kvDouble(120));
  EXPECT_EQ(DrawingSection(b)->GetCriticalTime(), kvDouble(0));
}

// Events: the first id given decides the object (opening before section before room ...);
// an event without object, or whose object is not in the drawing, is "Не определено"; an
// unknown type gives the catalogue's own text; times are cut to whole seconds.
TEST_F(PolResultsServer, EventsNameTheirObjects) {
  TkvPolMap* map = Model->GetMap();
  auto* room = static_cast<TkvPolDBGItem*>(Add(map, "PolRoom", Rect(0, 0, 6, 5)));
  room->SetName(QStringLiteral("Зал"));
  auto* sensor = static_cast<TkvPolDBGItem*>(Add(map, "PolSensor", {{2, 2, 2.5}}));
  sensor->SetName(QStringLiteral("Датчик 1"));
  const std::string roomId = room->GetID().toStdString();
  const std::string sensorId = sensor->GetID().toStdString();
  const std::string plot = Section(QStringLiteral("Проход"));
  Scalar("INSERT INTO sh_computing_field.tbl_sys_calc_events_s (id_calc, id_embrasure, id_room, id_type_event, "
         "firetime_second, event_data, id_plot, id_ventilation, id_sensor) VALUES "
         "('" + FCalc + "', NULL, '" + roomId + "', 1, 0, NULL, NULL, NULL, NULL), "
         "('" + FCalc + "', NULL, '" + roomId + "', 5, 10.9, 'дым', '" + plot + "', NULL, '" + sensorId + "'), "
         "('" + FCalc + "', NULL, NULL, 5, 20.2, NULL, NULL, NULL, '" + sensorId + "'), "
         "('" + FCalc + "', NULL, NULL, 2, 30, NULL, NULL, NULL, NULL), "
         "('" + FCalc + "', '" + kvpoltest::NewId() + "', '" + roomId + "', 987654, 40.99, NULL, NULL, NULL, NULL), "
         "('" + FCalc + "', NULL, NULL, 1, 1e12, NULL, NULL, NULL, NULL)");
  TkvPolEvents* events = Results->GetEvents();
  events->Load();
  const QString unknown = GetCalcEventTypes()->GetName(987654);
  ASSERT_FALSE(unknown.isEmpty());
  ASSERT_EQ(events->GetRows().GetCount(), 6);
  // a time beyond whole seconds of an int is held at the largest (deliberate: not wrapped)
  EXPECT_EQ(events->GetRows().GetItem(5)->Time, std::numeric_limits<int>::max());
  const QStringList texts = {
      "Возгорание пожарной нагрузки в помещении очага пожара - Помещение 'Зал'",
      "Датчик пожарной сигнализации сработал - Участок 'Проход'",
      "Датчик пожарной сигнализации сработал - Датчик 'Датчик 1'",
      "Проём открылся при достижении заданной температуры - Не определено ''",
      unknown + " - Не определено ''",
  };
  const int times[] = {0, 10, 20, 30, 40};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(events->GetRows().GetItem(i)->Text, texts[i]);
    EXPECT_EQ(events->GetRows().GetItem(i)->Time, times[i]);
  }
  EXPECT_EQ(events->GetRows().GetItem(1)->Data, QStringLiteral("дым"));
}

// A load that fails stays failed, and is not tried again, until the model reloads the
// calculation (which clears the results); then it reads.
TEST_F(PolResultsServer, FailedLoadStaysFailedUntilTheModelReloads) {
  // a room around the section: the save builds the 3D model
  auto* room = static_cast<TkvPolRoom*>(Add(Model->GetMap(), "PolRoom", Rect(-1, -1, 3, 3)));
  room->SetHeight(3);
  const std::string a = Section(QStringLiteral("А"));
  DrawingSection(a)->SetRoom(room);
  Insert({Calm(a, 0)});
  // a handle nobody answers: port 1
  auto dead = std::make_unique<TkvConnection>();
  dead->SetHost(QStringLiteral("127.0.0.1"));
  dead->SetPort(1);
  dead->SetDataBase(QStringLiteral("none"));
  dead->SetUserName(QStringLiteral("none"));
  Results->SetConnection(dead.get());
  EXPECT_ANY_THROW(Ofp()->Load());
  EXPECT_EQ(Ofp()->GetState(), TkvPolResultPart::rsFailed);
  EXPECT_FALSE(Ofp()->IsEmpty());
  EXPECT_EQ(Ofp()->GetRows().GetCount(), 0);

  // the connection back (the model's ConnectionChanged): still failed, nothing read
  Results->SetConnection(FConnection.get());
  {
    kvtest::StatementLog log;
    EXPECT_NO_THROW(Ofp()->Load());
    EXPECT_TRUE(log.Sql.isEmpty());
  }
  EXPECT_EQ(Ofp()->GetState(), TkvPolResultPart::rsFailed);

  // the model reloads as the calculation's load does (ClearData, then LoadData): the
  // stored calculation, finished (status 3), binds its results anew
  Save(Model.get());
  Scalar("SELECT sh_computing.fn_kv_calc_set_status('" + FCalc + "', 3)");
  Model->ClearData();
  EXPECT_EQ(Model->GetResults(), nullptr);
  TkvQuery query(nullptr, FConnection.get());
  Model->LoadData(&query);
  Results = Model->GetResults();
  ASSERT_NE(Results, nullptr);
  EXPECT_TRUE(Ofp()->IsEmpty());
  Ofp()->Load();
  EXPECT_EQ(Ofp()->GetState(), TkvPolResultPart::rsLoaded);
  EXPECT_EQ(Ofp()->GetRows().GetCount(), 1);
  EXPECT_EQ(PlotNames(), QStringList{"А"});
}

// Without a connection, a model or a drawing a part says which is missing and fails.
TEST_F(PolResultsServer, MissingBindingsAreNamed) {
  struct TCase {
    bool Connection, Model, Map;
    const char* Message;
  };
  const TCase cases[] = {
      {false, true, true, "Для таблицы 'TkvPolEvents' не установлен объект подключения."},
      {true, false, true, "TkvPolEvents - Не установлен расчёт."},
      {true, true, false, "TkvPolEvents - Не указан чертёж."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Message);
    TkvPolModelResult results(Model->GetSchemeName());
    results.SetConnection(c.Connection ? FConnection.get() : nullptr);
    results.SetModel(c.Model ? Model.get() : nullptr);
    results.SetMap(c.Map ? Model->GetMap() : nullptr);
    try {
      results.GetEvents()->Load();
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QString::fromUtf8(c.Message));
    }
    EXPECT_EQ(results.GetEvents()->GetState(), TkvPolResultPart::rsFailed);
  }
}

}  // namespace polresults_server_test
