// The field-model calculation against the stand-in, as the client role: the parameters row
// and the report options written in the save's transaction and read back, the versions, the
// owner's filter, a failing save, the start and the export's refusals.

#include <gtest/gtest.h>

#include <QDateTime>

#include <memory>
#include <string>
#include <vector>

#include "calc/kv_calcsnapshot.h"
#include "calc/kv_calcthread.h"
#include "calc/kv_reportorders.h"
#include "calc/kv_cat_combustiblesubstances.h"
#include "core/kv_mainthread.h"
#include "db/kv_clusterlist.h"
#include "db/kv_dbfieldtext.h"
#include "db/kv_useraccess.h"
#include "graphics/engine/kv_gclassfactory.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/calc/kv_polmodelparams.h"
#include "models/field/calc/kv_polmodelresult.h"
#include "models/field/calc/kv_polreport.h"
#include "models/field/drawing/kv_polfireplane.h"
#include "models/field/drawing/kv_polfloors.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polrooms.h"
#include "platform/sysutils.h"
#include "kv_polcalc_server_testutil.h"
#include "support/kv_statement_log.h"

namespace polcalc_server_test {

using kvpoltest::NewId;
using kvpoltest::Rect;

// Every number of the row with a value of its own, in the unit it is held in.
struct TNumber {
  const char* Column;
  kvDouble TkvPolModelParams::*Field;
  double Value;
};
const TNumber kNumbers[] = {
    {"mass_combust_subst_m2", &TkvPolModelParams::mass_combust_subst_m2, 150.5},
    {"begin_pressure_internal", &TkvPolModelParams::begin_pressure_internal, 101000.25},
    {"begin_pressure_external", &TkvPolModelParams::begin_pressure_external, 100999.5},
    {"min_oxygen_concentration", &TkvPolModelParams::min_oxygen_concentration, 2e-06},
    {"critical_o2", &TkvPolModelParams::critical_o2, 0.227},
    {"critical_co2", &TkvPolModelParams::critical_co2, 0.12},
    {"critical_hcl", &TkvPolModelParams::critical_hcl, 2.4e-05},
    {"critical_co", &TkvPolModelParams::critical_co, 0.00117},
    {"critical_q", &TkvPolModelParams::critical_q, 1.5},
    {"reflection_coeff", &TkvPolModelParams::reflection_coeff, 0.31},
    {"visibility_threshold", &TkvPolModelParams::visibility_threshold, 0.32},
    {"max_smoke_visibility_distance", &TkvPolModelParams::max_smoke_visibility_distance, 21},
    {"flame_height", &TkvPolModelParams::flame_height, 0.75},
    {"extraction_ventilation_time", &TkvPolModelParams::extraction_ventilation_time, 1.1},
    {"forced_ventilation_time", &TkvPolModelParams::forced_ventilation_time, 1.2},
    {"natural_ventilation_time", &TkvPolModelParams::natural_ventilation_time, 1.3},
    {"extraction_vent_delay", &TkvPolModelParams::extraction_vent_delay, 2.1},
    {"forced_vent_delay", &TkvPolModelParams::forced_vent_delay, 2.2},
    {"natural_vent_delay", &TkvPolModelParams::natural_vent_delay, 2.3},
    {"ef", &TkvPolModelParams::ef, 41},
};

// The parameters a user sees, one line each.
QStringList Describe(TkvPolModel* model) {
  TkvPolModelParams* p = model->GetParams();
  QStringList lines;
  lines << "name " + model->Name() << "description " + model->Description()
        << "after " + model->GetAfterCalcModeText();
  for (const TNumber& n : kNumbers) lines << QString(n.Column) + " " + (p->*n.Field).ToTextDef("null");
  lines << "t " + p->begin_temperature_internal.ToText() + " " + p->begin_temperature_external.ToText() + " " +
               p->critical_temperature.ToText();
  lines << "max " + p->max_calc_time_second.ToText() << "extinguisher " + QString::number(p->fire_extinguishing_device.Value());
  TkvCombustibleInstance* load = p->GetCombustible();
  lines << "load from " + load->SourceID + " " + load->GetName() + " halved " +
               QString::number(load->LinearSpeedHalved.Value());
  for (const kvDouble* v : {&load->Q, &load->LinSpeed, &load->PsiUd, &load->Dm, &load->LO2, &load->LCo, &load->LCo2,
                            &load->LHcl, &load->TSt})
    lines << "load value " + v->ToTextDef("null");
  lines << "report " + model->GetReport()->GetRequestXML();
  return lines;
}

class PolCalcServer : public kvpoltest::PolCalcServer {
protected:
  // Deleting the file entry takes the row, its versions and the drawing along.
  PolCalcServer() : kvpoltest::PolCalcServer(std::vector<const char*>{}) {}

  void TearDown() override {
    EXPECT_TRUE(WaitServing([] { return TCalcThread::RunningCount() == 0; }, 20000));
    SetCalcErrorPresenter(nullptr);
    kvpoltest::PolCalcServer::TearDown();
  }

  // A new calculation of the fixture's id with the defaults and one room.
  std::unique_ptr<TkvPolModel> NewCalc(TkvConnection* connection = nullptr) {
    auto model = NewModel(connection);
    model->GetParams()->ApplyDefaults();
    model->SetName("Расчёт с параметрами");
    TkvPolMap* map = model->GetMap();
    map->GetFloors()->AddItem();
    auto* hall = static_cast<TkvPolRoom*>(Add(map, "PolRoom", Rect(0, 0, 6, 5, 0)));
    hall->SetHeight(3);
    hall->SetName("Зал");
    return model;
  }
  // Every value away from its default, the fire plane in the hall.
  static void FillParams(TkvPolModel* model) {
    TkvPolModelParams* p = model->GetParams();
    model->SetDescription("Описание 'в кавычках'");
    model->SetAfterCalcModeText("FULL");
    for (const TNumber& n : kNumbers) p->*n.Field = n.Value;
    p->begin_temperature_internal = 21.5;
    p->begin_temperature_external = -12.25;
    p->critical_temperature = 71;
    p->max_calc_time_second = 1200;
    p->fire_extinguishing_device = true;
    TkvCombustibleInstance* load = p->GetCombustible();
    // the catalogue entry, as the load editor leaves it
    load->SourceID = QString::fromStdString(NewId());
    load->SetName("Древесина");
    load->LinearSpeedHalved = true;
    double v = 10;
    for (kvDouble* value : {&load->Q, &load->LinSpeed, &load->PsiUd, &load->Dm, &load->LO2, &load->LCo,
                            &load->LCo2, &load->LHcl, &load->TSt})
      *value = (v += 1.5);
    TkvPolReport* report = model->GetReport();
    report->SectionTitle = "Раздел";
    report->TablePlotsMode = TkvPolReport::pmSome;
    report->TablePlotIds = "p1;;p2";
    report->ShowO2Chart = false;
    report->EndSecond = 1200;
    TkvPolMap* map = model->GetMap();
    TkvCreateDesc desc;
    desc.ClassKey = "PolFirePlane";
    map->CreateObject(desc);
    TkvPolFirePlane* plane = map->GetFirePlane();
    plane->FirePoint = TPoint3(2.5, 2.5, 0.75);
    plane->SetOutline(Rect(2, 2, 3, 3, 0.75), 1);
    plane->SetRoom(static_cast<TkvPolDBGItem*>(map->GetRooms()->GetItem(0)), p->flame_height);
  }
  // A load as the base runs it, on this thread: the data cleared, the model's load, the end.
  static void Load(TkvPolModel* model) {
    model->ClearData();
    TkvQuery query(nullptr, model->Connection());
    model->LoadData(&query);
    model->EndLoad(true);
  }
  std::unique_ptr<TkvPolModel> Reload(TkvConnection* connection = nullptr) {
    auto model = std::make_unique<TkvPolModel>();
    model->SetConnection(connection ? connection : FConnection.get());
    model->SetID(QString::fromStdString(FCalc));
    Load(model.get());
    return model;
  }
  std::string Row(const std::string& columns) {
    return Scalar("SELECT concat_ws('|', " + columns + ") FROM sh_computing_field.tbl_calcs_c WHERE id = '" + FCalc +
                  "'");
  }
};

// Every field comes back; q and ef are W/m² on the server and kW/m² in the model; the fire
// plane's ids; a reloaded model is of the current format; saved again it stores the same.
TEST_F(PolCalcServer, ParametersAndReportOptionsRoundTrip) {
  auto written = NewCalc();
  FillParams(written.get());
  Save(written.get());
  ASSERT_FALSE(written->GetFireVertexID().isEmpty());
  const QString room = written->GetMap()->GetRooms()->GetItem(0)->GetID();
  EXPECT_EQ(Row("critical_q, ef, version, id_fire_rooms"), "1500|41000|1|" + room.toStdString());
  const QStringList expected = Describe(written.get());

  auto read = Reload();
  EXPECT_EQ(Describe(read.get()).join("\n").toStdString(), expected.join("\n").toStdString());
  TkvPolModelParams* p = read->GetParams();
  EXPECT_EQ(p->id_fire_vertex, written->GetFireVertexID());
  EXPECT_EQ(p->id_fire_rooms, room);
  ASSERT_NE(read->GetMap()->GetFirePlane(), nullptr);
  EXPECT_EQ(read->GetMap()->GetFirePlane()->GetRoom(), read->GetMap()->GetRooms()->GetItem(0));
  EXPECT_FALSE(read->IsOldFormat());
  EXPECT_EQ(p->version.Value(), 1);
  EXPECT_EQ(read->ID().toStdString(), FCalc);
  EXPECT_TRUE(read->Status().IsNull() || read->StatusValue() == 0);
  EXPECT_EQ(read->GetReport()->TablePlotIds, "p1;p2");

  // written twice: still 1500 on the server, 1.5 held
  read->SetIsNew(false);
  Save(read.get());
  EXPECT_EQ(Row("critical_q, ef"), "1500|41000");
  EXPECT_DOUBLE_EQ(p->critical_q.Value(), 1.5);
  EXPECT_EQ(Describe(Reload().get()), expected);
}

// A row without critical_q and ef reads 1.4 and 40; broken report options leave the defaults;
// drawing_scale 0, null and 2 give the factors 1, 1 and 0.5.
TEST_F(PolCalcServer, MissingHeatFluxesAndTheDrawingFactor) {
  Save(NewCalc().get());
  Scalar("UPDATE sh_computing_field.tbl_calcs_c SET critical_q = NULL, ef = NULL WHERE id = '" + FCalc + "'");
  auto read = Reload();
  EXPECT_DOUBLE_EQ(read->GetParams()->critical_q.Value(), 1.4);
  EXPECT_DOUBLE_EQ(read->GetParams()->ef.Value(), 40);
  // report options that do not read leave the defaults; the calculation opens (mend)
  Scalar("UPDATE sh_computing_field.tbl_calcs_c SET report_format = '<model><tableStep>7</tableStep><broken' "
         "WHERE id = '" + FCalc + "'");
  std::unique_ptr<TkvPolModel> broken;
  ASSERT_NO_THROW(broken = Reload());
  EXPECT_EQ(broken->GetReport()->TableStep.Value(), 1);
  EXPECT_EQ(broken->GetReport()->FileFormat, "DOCX");
  struct Case {
    const char* Scale;
    double Factor;
  };
  for (const Case c : {Case{"0", 1.0}, Case{"NULL", 1.0}, Case{"2", 0.5}}) {
    SCOPED_TRACE(c.Scale);
    Scalar(std::string("UPDATE sh_computing_field.tbl_calcs_c SET drawing_scale = ") + c.Scale + " WHERE id = '" +
           FCalc + "'");
    auto model = Reload();
    EXPECT_DOUBLE_EQ(model->GetParams()->DrawingFactor(), c.Factor);
    EXPECT_DOUBLE_EQ(model->GetOutlineScale(), c.Factor);
  }
}

// The save's statements in their order: the clear only for a saved calculation, the row
// before the drawing, the version after it, all inside BEGIN ... COMMIT.
TEST_F(PolCalcServer, SaveOrderAndTheClearOfASavedCalculation) {
  auto model = NewCalc();
  for (const bool isNew : {true, false}) {
    SCOPED_TRACE(isNew);
    model->SetIsNew(isNew);
    kvtest::StatementLog log;
    Save(model.get());
    const QString all = log.Sql.join("\n");
    EXPECT_EQ(all.contains("fn_kv_calc_clear_d"), !isNew);
    const std::vector<int> at = kvpoltest::FirstPositions(
        log.Sql, {"BEGIN;", "fn_kv_calcs_iu", "fn_kv_layer_group_iu", "fn_kv_rooms_iu", "fn_kv_create_tid", "COMMIT;"});
    for (size_t i = 0; i < at.size(); ++i) ASSERT_GE(at[i], 0) << i << "\n" << all.toStdString();
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << all.toStdString();
    EXPECT_TRUE(log.Sql[at[0]].contains("SET var.oper_id_user = '" + QString::fromStdString(FOwner) + "'"));
  }
  EXPECT_EQ(Count("tbl_kv_rooms"), "1");
}

// The base's save on its own thread with the last statement failing: the server keeps the
// state before, the error is the failure's text, the calculation stays in its edit mode.
TEST_F(PolCalcServer, AFailureInTheLastStatementLeavesTheServerAsItWas) {
  {
    auto first = NewCalc();
    Save(first.get());
  }
  const std::string before = Row("name, version, critical_q") + "/" + Count("tbl_kv_rooms") + "/" +
                             Scalar("SELECT count(*) FROM sh_computing_field.tbl_calcs_c WHERE id = '" + FCalc + "'");
  std::unique_ptr<TkvConnection> fresh = NewConnection();
  auto model = Reload(fresh.get());
  model->SetName("Не сохранится");
  model->GetParams()->critical_q = 9;
  model->GetMap()->Invalidate3D(true);
  model->SetState(csReady);
  model->SetEditMode(true);
  QStringList shown;
  SetCalcErrorPresenter([&](const QString& caption, const QString& text) { shown << caption + ": " + text; });
  // the version, the last statement before COMMIT, fails on the save's thread
  fresh->OnLogQuery = [](TkvCustomQuery*, const QString& sql) {
    if (sql.contains("fn_kv_create_tid")) throw Exception("отказ сервера при сохранении версии");
  };
  model->Save(true);
  ASSERT_TRUE(WaitServing([&] { return TCalcThread::RunningCount() == 0 && model->State() != csSaving; }, 20000));
  fresh->OnLogQuery = nullptr;
  EXPECT_FALSE(model->SaveResult().Done);
  EXPECT_EQ(model->SaveResult().Error, "отказ сервера при сохранении версии");
  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown[0].contains("отказ сервера при сохранении версии")) << shown[0].toStdString();
  EXPECT_TRUE(model->Editing());
  EXPECT_EQ(Row("name, version, critical_q") + "/" + Count("tbl_kv_rooms") + "/" +
                Scalar("SELECT count(*) FROM sh_computing_field.tbl_calcs_c WHERE id = '" + FCalc + "'"),
            before);
}

// A version asked for loads once; the next load, on the same handle, is the current state.
// A hostile version id goes in as one value and changes nothing.
TEST_F(PolCalcServer, AVersionLoadsOnceAndHostileIdsStayValues) {
  // the version list names them by the name of their moment; their rows differ
  auto model = NewCalc();
  model->SetName("Первая");
  model->SetDescription("первое описание");
  Save(model.get());
  model->SetIsNew(false);
  model->SetName("Вторая");
  model->SetDescription("второе описание");
  model->GetParams()->critical_q = 2;
  Save(model.get());

  auto read = Reload();
  TkvCalcDataSnapShotTable* versions = read->Snapshots();
  ASSERT_NE(versions, nullptr);
  ASSERT_EQ(versions->GetCount(), 2);
  QString firstTid;
  for (int i = 0; i < versions->GetCount(); ++i)
    if (versions->GetItem(i)->GetName() == "Первая") firstTid = versions->GetItem(i)->GetID();
  ASSERT_FALSE(firstTid.isEmpty());

  {
    // the versions are the main database's: a calculation of another one lists none
    TkvDBCluster other;
    read->SetCluster(&other);
    Load(read.get());
    EXPECT_EQ(versions->GetCount(), 0);
    read->SetCluster(nullptr);
  }
  read->SetTID(firstTid);
  {
    kvtest::StatementLog log;
    Load(read.get());
    EXPECT_EQ(log.Sql.join("\n").count(firstTid), 1) << log.Sql.join("\n").toStdString();
  }
  EXPECT_EQ(read->Name(), "Первая");
  EXPECT_EQ(read->Description(), "первое описание");
  EXPECT_DOUBLE_EQ(read->GetParams()->critical_q.Value(), 1.4);
  EXPECT_TRUE(read->TID().isEmpty());
  Load(read.get());
  EXPECT_EQ(read->Description(), "второе описание");
  EXPECT_DOUBLE_EQ(read->GetParams()->critical_q.Value(), 2);
  {
    // a version read on the handle, then saved there: the save writes the current state
    read->SetTID(firstTid);
    Load(read.get());
    read->SetIsNew(false);
    Save(read.get());
    Load(read.get());
    EXPECT_EQ(read->Description(), "первое описание");
    EXPECT_EQ(read->Snapshots()->GetCount(), 3);
    model->SetDescription("второе описание");
    Save(model.get());
    Load(read.get());
  }

  const std::string rows = Count("tbl_kv_rooms") + "/" + Row("name");
  const QString hostile = "x'; DELETE FROM sh_computing_field.tbl_kv_rooms; --";
  read->SetTID(hostile);
  kvtest::StatementLog log;
  try {
    Load(read.get());
  } catch (const std::exception&) {
    // a tid that is no version may find no row; it must not run as text
  }
  ASSERT_FALSE(log.Sql.isEmpty());
  EXPECT_TRUE(log.Sql[0].contains(QuoteSQLString(hostile))) << log.Sql[0].toStdString();
  EXPECT_EQ(Count("tbl_kv_rooms") + "/" + Row("name"), rows);
  read->SetTID(QString());
  Load(read.get());
  EXPECT_EQ(read->Description(), "второе описание");
}

// An order added to the calculation's report table is a field-model report filled in by the
// calculation: the section title is its name, the end second its maximum fire time.
TEST_F(PolCalcServer, AnOrderOfTheReportTableIsFilledByTheModel) {
  Save(NewCalc().get());
  auto stored = Reload();
  TkvPolModel& model = *stored;
  model.SetName("Пожар в цехе");
  model.GetParams()->ApplyDefaults();
  model.GetParams()->max_calc_time_second = 600;
  model.GetReports()->Open(false);
  auto* order = dynamic_cast<TkvPolReport*>(model.GetReports()->AddItem());
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(order->GetModel(), &model);
  EXPECT_EQ(order->SectionTitle, "Пожар в цехе");
  // named after the calculation: the order editor asks no name and the server wants one
  EXPECT_EQ(order->FileName, "Пожар в цехе");
  EXPECT_EQ(order->EndSecond.Value(), 600);
  EXPECT_TRUE(order->GetRequestXML().contains("<sectionTitle>Пожар в цехе</sectionTitle>"));
}

// Data taken from a file become a new calculation: version 1, every row without id and
// new, the 3D model to build again.
TEST_F(PolCalcServer, PreparedDataIsANewCalculation) {
  TkvPolModel model;
  TkvPolMap* map = model.GetMap();
  map->GetFloors()->AddItem();
  TkvCreateDesc desc;
  desc.ClassKey = "PolRoom";
  map->CreateObject(desc);
  ASSERT_EQ(map->GetRooms()->GetCount(), 1);
  TkvDBItem* room = map->GetRooms()->GetItem(0);
  room->SetID("11111111-1111-4111-8111-111111111111");
  room->SetState(TkvDBItem::isNew, false);
  map->GetFloors()->GetItem(0)->SetID("22222222-2222-4222-8222-222222222222");
  model.SetVersion(0);
  EXPECT_TRUE(model.IsOldFormat());
  model.PrepareData();
  EXPECT_EQ(model.GetParams()->version.Value(), 1);
  EXPECT_FALSE(model.IsOldFormat());
  EXPECT_NE(room->GetID(), "11111111-1111-4111-8111-111111111111");
  EXPECT_TRUE(room->HasState(TkvDBItem::isNew));
  EXPECT_NE(map->GetFloors()->GetItem(0)->GetID(), "22222222-2222-4222-8222-222222222222");
  EXPECT_TRUE(map->GetRebuild3D());
}

// The user's own drawing on the free-graphics layer travels in the row and comes back; a
// stream that does not read leaves the layer as it is and the load goes on.
TEST_F(PolCalcServer, FreeGraphicsComeBack) {
  auto written = NewCalc();
  TkvPolMap* map = written->GetMap();
  TkvCreateDesc desc;
  desc.ClassKey = "layer";
  ASSERT_NE(map->CreateObject(desc), nullptr);
  ASSERT_EQ(map->GetUserLayer()->GetChildCount(), 1);
  Save(written.get());
  EXPECT_EQ(Row("graphic_data IS NOT NULL, free_volume"), "t|90");
  EXPECT_EQ(Reload()->GetMap()->GetUserLayer()->GetChildCount(), 1);
  Scalar("UPDATE sh_computing_field.tbl_calcs_c SET graphic_data = '\\x0102ff' WHERE id = '" + FCalc + "'");
  auto broken = Reload();
  EXPECT_EQ(broken->GetMap()->GetUserLayer()->GetChildCount(), 0);
  EXPECT_EQ(broken->GetMap()->GetRooms()->GetCount(), 1);
}

// The base's save on its own thread, on a handle opened there, while the main thread keeps
// changing the free-graphics layer, the fire plane's point and the report options: the save
// writes what they were when it began and reads none of them (ThreadSanitizer runs this).
TEST_F(PolCalcServer, TheSaveThreadReadsOnlySettledValues) {
  std::unique_ptr<TkvConnection> fresh = NewConnection();
  auto model = NewCalc(fresh.get());
  FillParams(model.get());
  TkvPolMap* map = model->GetMap();
  ASSERT_TRUE(map->GetThreadCheck());
  TkvCreateDesc desc;
  desc.ClassKey = "layer";
  map->CreateObject(desc);
  // the reload after the save would clear the drawing under the changes below
  model->SetReloadAfterSave(false);
  model->SetState(csReady);
  model->Save(true);
  const QString vertex = model->GetParams()->id_fire_vertex;
  ASSERT_FALSE(vertex.isEmpty());
  int turn = 0;
  ASSERT_TRUE(WaitServing(
      [&] {
        if (TCalcThread::RunningCount() > 0) {
          ++turn;
          map->CreateObject(desc);
          if (TkvPolFirePlane* plane = map->GetFirePlane()) plane->FirePointVertexID = QString::number(turn);
          model->GetReport()->SectionTitle = QString::number(turn);
        }
        return TCalcThread::RunningCount() == 0 && model->State() == csReady;
      },
      20000));
  EXPECT_TRUE(model->SaveResult().Done) << model->SaveResult().Error.toStdString();
  EXPECT_EQ(Row("id_fire_vertex, graphic_data IS NOT NULL, report_format LIKE '%<sectionTitle>Раздел<%'"),
            vertex.toStdString() + "|t|t");
}

// Another user's calculation is not found; shared with him, it loads; the load on the
// calculation's own thread, on a handle opened there, finds the user too.
TEST_F(PolCalcServer, OwnerAndSharersOnly) {
  Save(NewCalc().get());
  const std::string other = NewId();
  auto connection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-polcalc-other"));
  connection->SetSessionUser(QString::fromStdString(other), QString::fromStdString(kvtest::RecordSessionKey(other)));
  auto stranger = std::make_unique<TkvPolModel>();
  stranger->SetConnection(connection.get());
  stranger->SetID(QString::fromStdString(FCalc));
  stranger->ClearData();
  TkvQuery query(nullptr, connection.get());
  try {
    stranger->LoadData(&query);
    ADD_FAILURE() << "another user's calculation loaded";
  } catch (const std::exception& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), "Расчёт не найден.");
  }
  Scalar("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user, write) VALUES ('" + FCalc + "', '" + other +
         "', false)");
  auto shared = Reload(connection.get());
  EXPECT_EQ(shared->Name(), "Расчёт с параметрами");
  EXPECT_EQ(shared->GetMap()->GetRooms()->GetCount(), 1);

  std::unique_ptr<TkvConnection> fresh = NewConnection();
  auto threaded = std::make_unique<TkvPolModel>();
  threaded->SetConnection(fresh.get());
  threaded->SetID(QString::fromStdString(FCalc));
  threaded->Load(true);
  ASSERT_TRUE(WaitServing([&] { return threaded->State() == csReady || !threaded->LoadResult().Error.isEmpty(); },
                          20000));
  EXPECT_TRUE(threaded->LoadResult().Error.isEmpty()) << threaded->LoadResult().Error.toStdString();
  EXPECT_EQ(threaded->Name(), "Расчёт с параметрами");
  Scalar("DELETE FROM sh_computing.tbl_kv_files_shared WHERE id_file = '" + FCalc + "'");
}

// A start sends the four quoted values; held, the calculation stays at 7 and a load shows 7
// (no second start); released, it reaches 3 with its times and stamps, and a load binds
// the results without reading them.
TEST_F(PolCalcServer, StartHeldAndReleased) {
  Save(NewCalc().get());
  Scalar("INSERT INTO sh_computing.tbl_stub_calc_hold (id_calc) VALUES ('" + FCalc + "')");
  auto model = Reload();
  ASSERT_EQ(model->StatusValue(), 0);
  const std::string stampBefore =
      Scalar("SELECT coalesce(time_change_calc::text, '') FROM sh_computing.tbl_kv_files WHERE id = '" + FCalc + "'");
  {
    kvtest::StatementLog log;
    TkvQuery query(nullptr, model->Connection());
    model->StartOnServer(&query);
    ASSERT_EQ(log.Sql.size(), 1);
    EXPECT_EQ(log.Sql[0], "SELECT sh_computing_field.fn_calcs_start_u('" + QString::fromStdString(FOwner) + "'," +
                              QuoteSQLString(KvApplication()->ClientIP()) + ",'" + QString::fromStdString(FCalc) +
                              "','CALC_START');");
  }
  // the answer is the status the start left, watched from then on
  EXPECT_EQ(model->StatusValue(), 7);
  EXPECT_NE(Scalar("SELECT coalesce(time_change_calc::text, '') FROM sh_computing.tbl_kv_files WHERE id = '" + FCalc +
                   "'"),
            stampBefore);
  auto held = Reload();
  EXPECT_EQ(held->StatusValue(), 7);
  EXPECT_EQ(held->GetIdStage().Value(), 3);
  EXPECT_EQ(held->GetResults(), nullptr);
  {
    // a running calculation is not started again
    held->SetState(csReady);
    kvtest::StatementLog log;
    held->StartCalculation();
    EXPECT_FALSE(log.Sql.join("\n").contains("fn_calcs_start_u"));
  }

  Scalar("DELETE FROM sh_computing.tbl_stub_calc_hold WHERE id_calc = '" + FCalc + "'");
  Scalar("SELECT sh_computing_field.fn_stub_finish('" + FCalc + "')");
  {
    TkvQuery query(nullptr, model->Connection());
    int status = -1;
    ASSERT_TRUE(model->QueryStatus(&query, status));
    EXPECT_EQ(status, 3);
  }
  auto done = Reload();
  EXPECT_EQ(done->StatusValue(), 3);
  EXPECT_FALSE(done->GetParams()->calc_time_second.IsNull());
  EXPECT_EQ(done->GetParams()->fire_time_second.Value(), 300);
  ASSERT_NE(done->GetResults(), nullptr);
  EXPECT_EQ(done->GetResults()->GetModel(), done.get());
  EXPECT_EQ(done->GetResults()->GetMap(), done->GetMap());
  EXPECT_EQ(done->GetResults()->GetConnection(), FConnection.get());
  EXPECT_EQ(done->GetResults()->GetSchemaName(), "sh_computing_field");
  EXPECT_EQ(done->GetResults()->LoadedParts(), 0);
  EXPECT_NE(Scalar("SELECT coalesce(time_change_res::text, '') FROM sh_computing.tbl_kv_files WHERE id = '" + FCalc +
                   "'"),
            "");
  // cleared with the data
  done->ClearData();
  EXPECT_EQ(done->GetResults(), nullptr);
}

// The export to FDS refuses without the right and for another file type, sending nothing;
// permitted, it sends one statement and the copy is there.
TEST_F(PolCalcServer, ExportToFdsOnlyWithTheRightAndItsType) {
  Save(NewCalc().get());
  auto model = Reload();
  TkvApplication* app = KvApplication();
  TkvUserAccess* before = app->UserAccess();
  TkvUserAccess access;
  app->SetUserAccessService(&access);
  struct Case {
    const char* Name;
    bool Right;
    const char* Type;
  };
  for (const Case c : {Case{"no right", false, "TF_CALC_FDS"}, Case{"another type", true, "TF_CALC_FIELD"},
                       Case{"no type", true, ""}}) {
    SCOPED_TRACE(c.Name);
    access.FileTypes[TkvUserAccess::ftCalcFds] = c.Right;
    EXPECT_EQ(model->CanExportToFds(), c.Right);
    kvtest::StatementLog log;
    EXPECT_FALSE(model->CopyOnServer(c.Type, "Копия"));
    EXPECT_TRUE(log.Sql.isEmpty()) << log.Sql.join("\n").toStdString();
  }
  // with the right, the type in any case: one statement of the base's five values
  access.FileTypes[TkvUserAccess::ftCalcFds] = true;
  {
    kvtest::StatementLog log;
    EXPECT_TRUE(model->CopyOnServer("tf_calc_fds", "Копия FDS"));
    ASSERT_EQ(log.Sql.size(), 1);
    EXPECT_TRUE(log.Sql[0].startsWith("SELECT sh_computing_fds.fn_calc_export_from_field('" +
                                      QString::fromStdString(FOwner) + "',"))
        << log.Sql[0].toStdString();
  }
  EXPECT_EQ(Scalar("SELECT i_id_file_type FROM sh_computing.tbl_kv_files WHERE id_user = '" + FOwner +
                   "' AND name = 'Копия FDS'"),
            "15");
  app->SetUserAccessService(before);
}

}  // namespace polcalc_server_test
