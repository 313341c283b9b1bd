// The FDS calculation against the stand-in, as the client role: its row written in the FDS
// form and read back, the exports from the field model and back keeping parameters and
// drawing, the copies it refuses, and the start that stops at 7 with the solver's input,
// which the stand-in solver then computes.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QUuid>

#include <chrono>
#include <functional>
#include <unistd.h>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "calc/kv_calcthread.h"
#include "calc/kv_cat_combustiblesubstances.h"
#include "core/kv_application.h"
#include "core/kv_mainthread.h"
#include "db/kv_dbfield.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "db/kv_useraccess.h"
#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/objects/kv_dbgraphicintf.h"
#include "models/field/calc/kv_polmodelparams.h"
#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_polfireplane.h"
#include "models/field/drawing/kv_polfloors.h"
#include "models/field/drawing/kv_politems.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polsensors.h"
#include "models/field/drawing/kv_polrooms.h"
#include "models/field/fds/kv_fdscombustible.h"
#include "models/field/fds/kv_fdsmodel.h"
#include "models/field/fds/kv_fdsmodelparams.h"
#include "models/field/fds/kv_fdsprograms.h"
#include "platform/sysutils.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "support/kv_statement_log.h"
#include "support/kv_test_env.h"
#include "../drawing/kv_politems_testutil.h"
#include "../../kv_test_demo.h"

namespace fdsmodel_server_test {

std::string NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

QString Num(double v) { return QString::number(v, 'g', 17); }
QString PointsText(TkvGraphicObject* graphic) {
  QStringList points;
  if (graphic && graphic->HasPoints())
    for (int i = 0; i < graphic->GetPoints()->GetCount(); ++i) {
      const TPoint3 p = (*graphic->GetPoints())[i]->GetPoint();
      points << Num(p.X) + "," + Num(p.Y) + "," + Num(p.Z);
    }
  return points.join(";");
}

// The columns FDS has no use for.
bool FieldOnly(const QString& name) {
  return name == u"is_linear_speed_crop2_10min" || name == u"t_st" || name == u"critical_q" || name == u"ef";
}
// The report options differ by kind (the FDS model's have no heat-flux chart).
bool KindOwn(const QString& name) { return name == u"report_format"; }

// The parameters as the field model's file form writes them (name aside), one line each;
// withFieldOnly: also the values the FDS row does not carry and the report options.
QStringList Params(TkvPolModel* model, bool withFieldOnly) {
  TkvDBFields fields;
  model->GetParams()->TkvPolModelParams::WriteFields(&fields, false);
  QStringList lines;
  for (int i = 0; i < fields.Count(); ++i) {
    const QString name = fields[i]->Name();
    if (name == u"name" || (!withFieldOnly && (FieldOnly(name) || KindOwn(name)))) continue;
    lines << name + "=" + (fields[i]->IsNull() ? QStringLiteral("<NULL>") : fields[i]->AsString());
  }
  return lines;
}

// What the drawing holds, one line a fact.
QStringList Drawing(TkvPolModel* model) {
  TkvPolMap* map = model->GetMap();
  QStringList lines;
  lines << "floors " + QString::number(map->GetFloors()->GetCount());
  for (TkvPolMapTable* table : std::vector<TkvPolMapTable*>{map->GetRooms(), map->GetPlots()})
    for (int i = 0; i < table->GetCount(); ++i) {
      auto* row = static_cast<TkvPolDBGItem*>(table->GetItem(i));
      lines << row->GetID() + " " + row->GetName() + " " + PointsText(row->GetGraphic());
    }
  if (TkvPolFirePlane* plane = map->GetFirePlane())
    lines << "plane " + PointsText(plane->GetGraphic()) + " in " + (plane->GetRoom() ? plane->GetRoom()->GetName() : "");
  return lines;
}

bool WaitFor(const std::function<bool()>& done, int ms = 30000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class FdsServer : public kvtest::DbTest {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    kvpoltest::EnsureFontManager();
    KvgRegisterEngineClasses();
    FOwner = NewId();
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-fds-%1").arg(getpid()));
    FConnection->SetSessionUser(QString::fromStdString(FOwner), QString::fromStdString(kvtest::RecordSessionKey(FOwner)));
    KvApplication()->SetUserId(QString::fromStdString(FOwner));
    FBeforeAccess = KvApplication()->UserAccess();
    FAccess.FileTypes[TkvUserAccess::ftCalcFds] = true;
    KvApplication()->SetUserAccessService(&FAccess);
  }
  void TearDown() override {
    EXPECT_TRUE(WaitServing([] { return TCalcThread::RunningCount() == 0; }, 20000));
    if (KvApplicationIfExists()) {
      KvApplication()->SetUserAccessService(FBeforeAccess);
      KvApplication()->SetUserId(QString());
    }
    FConnection.reset();
    if (FConn && !FOwner.empty()) Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '" + FOwner + "'");
    kvtest::DbTest::TearDown();
  }

  static TkvPolDBGItem* Add(TkvPolMap* map, const char* key, const std::vector<TPoint3>& outline) {
    TkvCreateDesc desc;
    desc.ClassKey = QString::fromLatin1(key);
    IkvDBGraphic* bound = KvDBGraphicOf(map->CreateObject(desc));
    auto* row = bound ? dynamic_cast<TkvPolDBGItem*>(bound->GetDBItem()) : nullptr;
    EXPECT_NE(row, nullptr) << key;
    if (row) row->SetOutline(outline, 1);
    return row;
  }
  // A new calculation of the model's kind: every value away from its default, a hall with a
  // measurement section and the fire plane.
  template <class Model>
  std::unique_ptr<Model> NewCalc(const char* name) {
    auto model = std::make_unique<Model>();
    model->SetConnection(FConnection.get());
    model->SetID(QString::fromStdString(NewId()));
    model->SetVersion(1);
    model->SetDrawingScale(1.0);
    TkvPolModelParams* p = model->GetParams();
    p->ApplyDefaults();
    model->SetName(QString::fromUtf8(name));
    model->SetDescription("Описание 'в кавычках'");
    p->critical_o2 = 0.227;
    p->critical_q = 1.5;
    p->ef = 41;
    p->max_calc_time_second = 5;
    p->begin_temperature_internal = 21.5;
    p->fire_extinguishing_device = true;
    TkvCombustibleInstance* load = p->GetCombustible();
    load->SetID(QString::fromStdString(NewId()));
    load->SetName("Древесина");
    load->LinearSpeedHalved = true;
    double v = 10;
    for (kvDouble* value : {&load->Q, &load->LinSpeed, &load->PsiUd, &load->Dm, &load->LO2, &load->LCo, &load->LCo2,
                            &load->LHcl, &load->TSt})
      *value = (v += 1.5);
    TkvPolMap* map = model->GetMap();
    map->GetFloors()->AddItem();
    auto* hall = static_cast<TkvPolRoom*>(Add(map, "PolRoom", kvpoltest::Rect(0, 0, 6, 5)));
    hall->SetHeight(3);
    hall->SetName("Зал");
    auto* plot = static_cast<TkvPolPlot*>(Add(map, "PolPlot", kvpoltest::Rect(1, 1, 3, 3, 1.5)));
    plot->SetRoom(hall);
    plot->SetName("Участок 1");
    TkvCreateDesc desc;
    desc.ClassKey = "PolFirePlane";
    map->CreateObject(desc);
    TkvPolFirePlane* plane = map->GetFirePlane();
    plane->FirePoint = TPoint3(4.5, 2.5, 0.5);
    plane->SetOutline(kvpoltest::Rect(4, 2, 5, 3, 0.5), 1);
    plane->SetRoom(hall, p->flame_height);
    return model;
  }
  static void Save(TkvPolModel* model) {
    model->PrepareSave();
    TkvQuery query(nullptr, model->Connection());
    model->SaveData(&query);
  }
  template <class Model>
  std::unique_ptr<Model> Load(const QString& id) {
    auto model = std::make_unique<Model>();
    model->SetConnection(FConnection.get());
    model->SetID(id);
    model->ClearData();
    TkvQuery query(nullptr, model->Connection());
    model->LoadData(&query);
    model->EndLoad(true);
    return model;
  }
  std::string Row(const QString& id, const std::string& columns) {
    return Scalar("SELECT concat_ws('|', " + columns + ") FROM sh_computing_fds.tbl_calcs_c WHERE id = '" +
                  id.toStdString() + "'");
  }
  QString IdNamed(const char* name) {
    return QString::fromStdString(Scalar("SELECT id FROM sh_computing.tbl_kv_files WHERE id_user = '" + FOwner +
                                         "' AND name = '" + name + "'"));
  }
  static void SetMaterial(TkvFdsModel* model) {
    TkvFdsCombustible* load = model->GetFdsParams()->GetFdsCombustible();
    load->SetBaseMaterialID("00000000-0000-4000-8000-0000000000b1");
    load->Mf = 28.5;
    load->A = 0.75;
    load->MaterialName = "Древесина 'сосна'";
  }

  std::string FOwner;
  std::unique_ptr<TkvConnection> FConnection;
  TkvUserAccess FAccess;
  TkvUserAccess* FBeforeAccess = nullptr;
};

// The FDS row: the material and every shared value come back; the values FDS has no use for
// are never written (null on the server), whatever the model holds.
TEST_F(FdsServer, RowRoundTripInTheFdsForm) {
  auto written = NewCalc<TkvFdsModel>("Склад FDS");
  SetMaterial(written.get());
  Save(written.get());
  const QString id = written->ID();
  EXPECT_EQ(Scalar("SELECT i_id_file_type FROM sh_computing.tbl_kv_files WHERE id = '" + id.toStdString() + "'"), "15");
  EXPECT_EQ(Row(id, "critical_q IS NULL, ef IS NULL, t_st IS NULL, is_linear_speed_crop2_10min IS NULL"),
            "t|t|t|t");
  EXPECT_EQ(Row(id, "id_base_mat_cs, mf, a, name_base_mat_cs, data_archive_flag"),
            "00000000-0000-4000-8000-0000000000b1|28.5|0.75|Древесина 'сосна'|f");

  auto read = Load<TkvFdsModel>(id);
  EXPECT_EQ(Params(read.get(), false), Params(written.get(), false));
  EXPECT_EQ(read->Name(), "Склад FDS");
  TkvFdsCombustible* load = read->GetFdsParams()->GetFdsCombustible();
  EXPECT_EQ(load->GetBaseMaterialID(), "00000000-0000-4000-8000-0000000000b1");
  EXPECT_EQ(load->Mf.Value(), 28.5);
  EXPECT_EQ(load->A.Value(), 0.75);
  EXPECT_EQ(load->MaterialName, "Древесина 'сосна'");
  EXPECT_EQ(Drawing(read.get()), Drawing(written.get()));
  EXPECT_TRUE(read->FdsFileIn().isEmpty());
  EXPECT_TRUE(read->DataName().isEmpty());
  EXPECT_FALSE(read->DataArchiveFlag());
  // not read: what the model held stays (the defaults of its cleared data), though the row
  // has a value now
  Scalar("UPDATE sh_computing_fds.tbl_calcs_c SET critical_q = 9000, ef = 9000 WHERE id = '" + id.toStdString() + "'");
  auto again = Load<TkvFdsModel>(id);
  EXPECT_EQ(again->GetParams()->critical_q.ToText(), "1.4");
  EXPECT_EQ(again->GetParams()->ef.ToText(), "40");
}

// A field calculation exported to FDS and the copy exported back: parameters and drawing
// as they were (the FDS copy keeps even the values it does not use), each export by its own
// schema's function, "TF_CALC_FIELD" in any case.
TEST_F(FdsServer, ExportToFdsAndBackKeepsParametersAndDrawing) {
  auto field = NewCalc<TkvPolModel>("Склад");
  Save(field.get());
  auto source = Load<TkvPolModel>(field->ID());
  const QStringList params = Params(source.get(), true);
  const QStringList drawing = Drawing(source.get());
  ASSERT_EQ(drawing.size(), 4) << drawing.join("\n").toStdString();

  ASSERT_TRUE(source->CopyOnServer("TF_CALC_FDS", "Склад (FDS)"));
  const QString fdsId = IdNamed("Склад (FDS)");
  ASSERT_FALSE(fdsId.isEmpty());
  EXPECT_EQ(Scalar("SELECT i_id_file_type FROM sh_computing.tbl_kv_files WHERE id = '" + fdsId.toStdString() + "'"),
            "15");
  auto fds = Load<TkvFdsModel>(fdsId);
  EXPECT_EQ(Params(fds.get(), false), Params(source.get(), false));
  EXPECT_EQ(Drawing(fds.get()), drawing);
  EXPECT_TRUE(fds->Status().IsNull() || fds->StatusValue() == 0);

  {
    kvtest::StatementLog log;
    ASSERT_TRUE(fds->CopyOnServer("tf_calc_field", "Склад (Экспорт из FDS)"));
    ASSERT_EQ(log.Sql.size(), 1);
    EXPECT_TRUE(log.Sql[0].startsWith("SELECT sh_computing_field.fn_calc_export_from_fds('" +
                                      QString::fromStdString(FOwner) + "',"))
        << log.Sql[0].toStdString();
  }
  const QString backId = IdNamed("Склад (Экспорт из FDS)");
  ASSERT_FALSE(backId.isEmpty());
  auto back = Load<TkvPolModel>(backId);
  EXPECT_EQ(Params(back.get(), true).join("\n").toStdString(), params.join("\n").toStdString());
  EXPECT_EQ(Drawing(back.get()), drawing);
  EXPECT_EQ(back->Name(), "Склад (Экспорт из FDS)");
}

// What the FDS model does not copy: another kind sends nothing; "TF_CALC_FDS" goes to the
// export from the field model (whatever the user's right), which refuses an FDS source.
TEST_F(FdsServer, CopyRefusals) {
  auto written = NewCalc<TkvFdsModel>("Склад FDS");
  Save(written.get());
  auto fds = Load<TkvFdsModel>(written->ID());
  FAccess.FileTypes[TkvUserAccess::ftCalcFds] = false;
  for (const char* type : {"TF_CALC_ES_CALC", "", "TF_CALC_FIELDX"}) {
    SCOPED_TRACE(type);
    kvtest::StatementLog log;
    EXPECT_FALSE(fds->CopyOnServer(type, "Копия"));
    EXPECT_TRUE(log.Sql.isEmpty()) << log.Sql.join("\n").toStdString();
  }
  {
    kvtest::StatementLog log;
    EXPECT_THROW(fds->CopyOnServer("TF_CALC_FDS", "Копия"), std::exception);
    ASSERT_FALSE(log.Sql.isEmpty());
    EXPECT_TRUE(log.Sql[0].startsWith("SELECT sh_computing_fds.fn_calc_export_from_field(")) << log.Sql[0].toStdString();
  }
  EXPECT_EQ(Scalar("SELECT count(*) FROM sh_computing.tbl_kv_files WHERE id_user = '" + FOwner + "'"), "1");
}

// The start stops at 7, stage 3, with the solver's input for the calculation's sections and
// the import's table; the loaded model writes it and the stand-in solver computes it in
// the calculation's folder.
TEST_F(FdsServer, StartStopsAtSevenWithTheSolversInput) {
  auto written = NewCalc<TkvFdsModel>("Склад FDS");
  Save(written.get());
  const QString id = written->ID();
  const QString plot = written->GetMap()->GetPlots()->GetItem(0)->GetID();
  {
    TkvQuery query(nullptr, FConnection.get());
    written->StartOnServer(&query);
  }
  auto model = Load<TkvFdsModel>(id);
  EXPECT_EQ(model->StatusValue(), 7);
  EXPECT_EQ(model->GetIdStage().Value(), 3);
  EXPECT_EQ(model->DataName(), "sh_computing_fds.tbl_fds_calc_data");
  const QString input = model->FdsFileIn();
  EXPECT_TRUE(input.startsWith("&HEAD CHID='" + id + "'")) << input.toStdString();
  EXPECT_TRUE(input.contains("&TIME T_END=5 /")) << input.toStdString();
  for (const char* hazard : {"T", "O2", "CO2", "CO", "HCL", "DM"})
    EXPECT_TRUE(input.contains(QStringLiteral("ID='DEVC_PLOT(%1)_%2_1'").arg(plot, hazard))) << hazard;

  const QByteArray oldPath = qgetenv("PATH");
  qputenv("PATH", (kvtest::SourceDir() + "/tests/models/field/fds/standin").toLocal8Bit());
  const QString csv = KvFdsCsvPath(id);
  QFile::remove(csv);
  QFile::remove(KvFdsSmvPath(id));
  const bool started = KvRunFdsSolver(model.get());
  qputenv("PATH", oldPath);
  ASSERT_TRUE(started);
  ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(KvFdsSmvPath(id)); }));
  QFile file(csv);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = file.readAll().split('\n');
  ASSERT_GE(lines.size(), 13);
  EXPECT_EQ(lines[1].count("DEVC_PLOT(" + plot.toUtf8() + ")"), 6);
  // 0 to 5 s each 0.5 s
  EXPECT_TRUE(lines[12].startsWith("5.000000E+00,")) << lines[12].toStdString();
  QDir(KvFdsFolder(id, false)).removeRecursively();
}

// The demo's FDS calculation: the draft field calculation's drawing exported and started,
// waiting at 7 with its input.
TEST_F(FdsServer, DemoCalculationWaitsWithItsInput) {
  Scalar("SET client_min_messages = warning");
  kvtest::TDemoData demo(FConn, QString::fromStdString(FOwner));
  ASSERT_TRUE(demo.Load({"40_computing_files.sql", "89_field_calc.sql", "92_fds_demo.sql"}));
  // loaded twice, still one
  ASSERT_TRUE(demo.Load({"92_fds_demo.sql"}));
  const std::vector<kvtest::TDemoCalc> calcs = demo.Calculations("15");
  ASSERT_EQ(calcs.size(), 1u);
  EXPECT_EQ(calcs[0].Name, "Склад (FDS)");
  // the right was held only for the export: the demo users keep a new account's types
  EXPECT_EQ(Scalar("SELECT count(*) FROM sh_computing.tbl_sys_file_type_access WHERE id_user = '" + FOwner +
                   "' AND name_file_type = 'TF_CALC_FDS'"),
            "0");
  auto model = Load<TkvFdsModel>(calcs[0].Id);
  EXPECT_EQ(model->StatusValue(), 7);
  EXPECT_EQ(model->GetIdStage().Value(), 3);
  EXPECT_EQ(model->DataName(), "sh_computing_fds.tbl_fds_calc_data");
  EXPECT_TRUE(model->FdsFileIn().startsWith("&HEAD CHID='" + calcs[0].Id + "'"));
  TkvPolMap* map = model->GetMap();
  EXPECT_EQ(map->GetFloors()->GetCount(), 2);
  EXPECT_EQ(map->GetRooms()->GetCount(), 12);
  ASSERT_GT(map->GetPlots()->GetCount(), 0);
  for (int i = 0; i < map->GetPlots()->GetCount(); ++i)
    EXPECT_TRUE(model->FdsFileIn().contains("DEVC_PLOT(" + map->GetPlots()->GetItem(i)->GetID() + ")_DM_1"));
  EXPECT_NE(map->GetFirePlane(), nullptr);
}

}  // namespace fdsmodel_server_test

namespace fdsmodel_server_test {

// One namelist record of a solver input: its group and its parameters as written.
struct TFdsRecord {
  QString Group;
  QMap<QString, QString> Params;
  QString Id() const {
    const QString quoted = Params.value("ID");
    return quoted.size() < 2 ? quoted : quoted.mid(1, quoted.size() - 2);
  }
  std::vector<double> Numbers(const QString& name) const {
    std::vector<double> values;
    for (const QString& part : Params.value(name).split(',')) values.push_back(part.toDouble());
    return values;
  }
};

// The records of the input: "&GROUP NAME=value, NAME='text', NAME=1,2,3 /"; a value runs to
// the next NAME= outside quotes.
std::vector<TFdsRecord> ReadFds(const QString& text) {
  std::vector<TFdsRecord> records;
  static const QRegularExpression record(QStringLiteral("&(\\w+)\\s*(.*?)/\\s*$"),
                                         QRegularExpression::MultilineOption);
  static const QRegularExpression param(QStringLiteral("(\\w+)=('[^']*'|[^=]*?)(?=,\\s*\\w+=|\\s*$)"));
  for (auto it = record.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    TFdsRecord r;
    r.Group = m.captured(1);
    for (auto p = param.globalMatch(m.captured(2).trimmed()); p.hasNext();) {
      const QRegularExpressionMatch q = p.next();
      r.Params.insert(q.captured(1), q.captured(2).trimmed());
    }
    records.push_back(r);
  }
  return records;
}

const TFdsRecord* FindRecord(const std::vector<TFdsRecord>& records, const QString& group, const QString& id) {
  for (const TFdsRecord& r : records)
    if (r.Group == group && r.Id() == id) return &r;
  return nullptr;
}

std::string Box(const std::vector<double>& xb) {
  QStringList parts;
  for (double v : xb) parts << Num(v);
  return parts.join(',').toStdString();
}

// The solver's input describes the building it was made from: two rooms with a door
// between them, the fire plane in the first, a measurement section. Every room is closed by
// walls on its outline, a floor and a ceiling; the door is a hole through the wall they
// share; the fire is a vent of the fire surface on the plane, its HRRPUA from the load; the
// meshes cover the building at one cell size; the load gives the reaction. (Mend: the input
// held no geometry and no reaction.)
TEST_F(FdsServer, InputDescribesTheBuilding) {
  auto model = NewCalc<TkvFdsModel>("Два помещения");
  TkvPolMap* map = model->GetMap();
  auto* hall = static_cast<TkvPolRoom*>(map->GetRooms()->GetItem(0));
  hall->SetOutline(kvpoltest::Rect(0, 0, 4, 4), 1);
  auto* store = static_cast<TkvPolRoom*>(Add(map, "PolRoom", kvpoltest::Rect(4, 0, 8, 4)));
  store->SetHeight(3);
  auto* door = static_cast<TkvPolEmbrasure*>(Add(map, "PolEmbrasure", kvpoltest::Rect(3.9, 1.5, 4.1, 2.5)));
  door->SetHeight(2);
  door->SetFirstRoom(hall);
  door->SetSecondRoom(store);
  TkvPolFirePlane* plane = map->GetFirePlane();
  plane->FirePoint = TPoint3(1.5, 1.5, 0.5);
  plane->SetOutline(kvpoltest::Rect(1, 1, 2, 2, 0.5), 1);
  plane->SetRoom(hall, model->GetParams()->flame_height);
  TkvCombustibleInstance* load = model->GetParams()->GetCombustible();
  load->Q = 13.8;
  load->PsiUd = 0.0145;
  load->LCo = 0.0022;
  Save(model.get());
  const QString id = model->ID();
  {
    TkvQuery query(nullptr, FConnection.get());
    model->StartOnServer(&query);
  }
  auto started = Load<TkvFdsModel>(id);
  const QString text = started->FdsFileIn();
  const std::vector<TFdsRecord> records = ReadFds(text);
  ASSERT_FALSE(records.empty()) << text.toStdString();
  EXPECT_EQ(records.front().Group, "HEAD");
  EXPECT_EQ(records.back().Group, "TAIL");
  const QString hallId = hall->GetID(), storeId = store->GetID(), doorId = door->GetID();

  // each room: a wall on each edge of its outline, floor and ceiling
  struct RoomCase {
    QString Id;
    double X1, X2;
  };
  for (const RoomCase& room : {RoomCase{hallId, 0, 4}, RoomCase{storeId, 4, 8}}) {
    SCOPED_TRACE(room.Id.toStdString());
    std::set<std::string> walls;
    for (int i = 1; i <= 4; ++i) {
      const TFdsRecord* wall = FindRecord(records, "OBST", QStringLiteral("ROOM(%1)_WALL_%2").arg(room.Id).arg(i));
      ASSERT_NE(wall, nullptr) << i << "\n" << text.toStdString();
      walls.insert(Box(wall->Numbers("XB")));
    }
    const std::string x1 = Num(room.X1).toStdString(), x2 = Num(room.X2).toStdString();
    EXPECT_EQ(walls, (std::set<std::string>{x1 + "," + x2 + ",0,0,0,3", x2 + "," + x2 + ",0,4,0,3",
                                            x1 + "," + x2 + ",4,4,0,3", x1 + "," + x1 + ",0,4,0,3"}));
    const TFdsRecord* floor = FindRecord(records, "OBST", QStringLiteral("ROOM(%1)_FLOOR").arg(room.Id));
    const TFdsRecord* ceiling = FindRecord(records, "OBST", QStringLiteral("ROOM(%1)_CEILING").arg(room.Id));
    ASSERT_TRUE(floor && ceiling);
    EXPECT_EQ(Box(floor->Numbers("XB")), x1 + "," + x2 + ",0,4,0,0");
    EXPECT_EQ(Box(ceiling->Numbers("XB")), x1 + "," + x2 + ",0,4,3,3");
  }

  // the door: through the shared wall at x = 4, as wide and as high as drawn
  const TFdsRecord* hole = FindRecord(records, "HOLE", QStringLiteral("HOLE(%1)").arg(doorId));
  ASSERT_NE(hole, nullptr) << text.toStdString();
  const std::vector<double> xb = hole->Numbers("XB");
  ASSERT_EQ(xb.size(), 6u);
  EXPECT_LT(xb[0], 4);
  EXPECT_GT(xb[1], 4);
  EXPECT_EQ(Box({xb[2], xb[3], xb[4], xb[5]}), "1.5,2.5,0,2");

  // the fire: the plane's rectangle on a burner from the floor, 13.8 MJ/kg × 0.0145 kg/(m²·s)
  const TFdsRecord* fire = FindRecord(records, "VENT", "FIRE");
  ASSERT_NE(fire, nullptr) << text.toStdString();
  EXPECT_EQ(fire->Params.value("SURF_ID"), "'FIRE'");
  EXPECT_EQ(Box(fire->Numbers("XB")), "1,2,1,2,0.5,0.5");
  const TFdsRecord* burner = FindRecord(records, "OBST", "FIRE_BURNER");
  ASSERT_NE(burner, nullptr);
  EXPECT_EQ(Box(burner->Numbers("XB")), "1,2,1,2,0,0.5");
  const TFdsRecord* surface = FindRecord(records, "SURF", "FIRE");
  ASSERT_NE(surface, nullptr);
  EXPECT_NEAR(surface->Params.value("HRRPUA").toDouble(), 200.1, 1e-6);
  // the load's reaction
  int reactions = 0;
  for (const TFdsRecord& r : records)
    if (r.Group == "REAC") {
      ++reactions;
      EXPECT_NEAR(r.Params.value("CO_YIELD").toDouble(), 0.0022, 1e-9);
      EXPECT_NEAR(r.Params.value("HEAT_OF_COMBUSTION").toDouble(), 13800, 1e-6);
    }
  EXPECT_EQ(reactions, 1);

  // the meshes: one cell size, side by side, the building and a cell around it inside
  double cell = 0, x0 = 1e9, x1 = -1e9;
  int meshes = 0;
  for (const TFdsRecord& r : records) {
    if (r.Group != "MESH") continue;
    ++meshes;
    const std::vector<double> box = r.Numbers("XB"), ijk = r.Numbers("IJK");
    ASSERT_EQ(box.size(), 6u);
    ASSERT_EQ(ijk.size(), 3u);
    for (int a = 0; a < 3; ++a) {
      const double size = (box[size_t(2 * a + 1)] - box[size_t(2 * a)]) / ijk[size_t(a)];
      if (cell == 0) cell = size;
      EXPECT_NEAR(size, cell, 1e-6) << a;
    }
    EXPECT_LE(box[2], -cell + 1e-6);
    EXPECT_GE(box[3], 4 + cell - 1e-6);
    EXPECT_LE(box[4], -cell + 1e-6);
    EXPECT_GE(box[5], 3 + cell - 1e-6);
    x0 = std::min(x0, box[0]);
    x1 = std::max(x1, box[1]);
  }
  EXPECT_GE(meshes, 1);
  EXPECT_GT(cell, 0);
  EXPECT_LE(x0, -cell + 1e-6);
  EXPECT_GE(x1, 8 + cell - 1e-6);

  // the section's devices stay as the import reads them, at the section's own height above
  // the floor (its outline lies there already), so inside the room
  auto* section = static_cast<TkvPolPlot*>(map->GetPlots()->GetItem(0));
  const QString plot = section->GetID();
  for (const char* hazard : {"T", "O2", "CO2", "CO", "HCL", "DM"}) {
    const TFdsRecord* device = FindRecord(records, "DEVC", QStringLiteral("DEVC_PLOT(%1)_%2_1").arg(plot, hazard));
    ASSERT_NE(device, nullptr) << hazard;
    const std::vector<double> xyz = device->Numbers("XYZ");
    ASSERT_EQ(xyz.size(), 3u) << hazard;
    EXPECT_NEAR(xyz[2], section->GetLevelAboveRoom().Value(), 1e-3) << hazard;
    EXPECT_LT(xyz[2], 3) << hazard;
  }
  // every species a device reads is the reaction's or declared
  EXPECT_NE(FindRecord(records, "SPEC", "HYDROGEN CHLORIDE"), nullptr);
}

}  // namespace fdsmodel_server_test
