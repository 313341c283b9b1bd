#include "models/field/calc/kv_polmodel.h"

#include "core/kv_application.h"
#include "core/kv_mainthread.h"
#include "db/kv_connection.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "graphics/engine/kv_gclassfactory.h"
#include "models/field/calc/kv_pol3dgrid.h"
#include "models/field/calc/kv_polfreevolume.h"
#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_polfloors.h"
#include "models/field/drawing/kv_polkinds.h"
#include "models/field/drawing/kv_politems.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polrooms.h"
#include "models/field/drawing/kv_polsolid.h"
#include "platform/sysutils.h"

const QString kvPolFieldSchemaName = QStringLiteral("sh_computing_field");

namespace kv_polmodel_impl {

const QString sqlPolSessionPrelude =
    QStringLiteral("SET var.id_calc = '$CALC_ID$';SET var.oper_id_user = '$USER_ID$';SET var.oper_ip = '$CLIENT_IP$';");
const QString sqlPolCalcIdPrelude = QStringLiteral("SET var.id_calc = '$CALC_ID$';");
const QString sqlPolTIDPrelude = QStringLiteral("SET var.tid='$TID$';");
const QString sqlPolClearDrawing = QStringLiteral("SELECT $SCHEME_NAME$.fn_kv_calc_clear_d();");

const QString sUnknownError = QStringLiteral("Неизвестная ошибка");
const QString sLoadParams = QStringLiteral("Загрузка параметров");
const QString sLoadFloors = QStringLiteral("Загружаем этажи");
const QString sLoadGraphics = QStringLiteral("Загружаем графические данные");
const QString sLoadVertices = QStringLiteral("Вершины");
const QString sLoadTriangles = QStringLiteral("Треугольники");
const QString sLoadFaces = QStringLiteral("Грани");
const QString sLoadFreeVolume = QStringLiteral("3D модель");
const QString sLoadRooms = QStringLiteral("Загружаем помещения");
const QString sLoadOpenings = QStringLiteral("Загружаем проёмы");
const QString sLoadRemovedVolumes = QStringLiteral("Загружаем удалённые объёмы");
const QString sLoadVentilation = QStringLiteral("Загружаем вентиляции");
const QString sLoadWalls = QStringLiteral("Загружаем стены");
const QString sLoadLabels = QStringLiteral("Загружаем надписи");
const QString sSaveInit = QStringLiteral("Инициализация сохранения");
const QString sSaveFloors = QStringLiteral("Сохраняем этажи");
const QString sSaveGraphics = QStringLiteral("Сохраняем графические данные");
const QString sSaveRooms = QStringLiteral("Сохраняем помещения");
const QString sSaveOpenings = QStringLiteral("Сохраняем проёмы");
const QString sSaveRemovedVolumes = QStringLiteral("Сохраняем удалённые объёмы");
const QString sSaveVentilation = QStringLiteral("Сохраняем вентиляции");
const QString sSaveWalls = QStringLiteral("Сохраняем стены");
const QString sSaveLabels = QStringLiteral("Сохраняем надписи");
const QString sSaveEnd = QStringLiteral("Завершаем сохранение");
const QString sLoadPlots = QStringLiteral("Загружаем участки");
const QString sSavePlots = QStringLiteral("Сохраняем участки");
const QString sLoadFirePlane = QStringLiteral("Загружаем плоскость пожара");
const QString sSaveFirePlane = QStringLiteral("Сохраняем плоскость пожара");
const QString sLoadSensors = QStringLiteral("Загружаем датчики");
const QString sSaveSensors = QStringLiteral("Сохраняем датчики");
const QString sLoadImages = QStringLiteral("Загружаем изображения");
const QString sSaveImages = QStringLiteral("Сохраняем изображения");
const QString sBuild3D = QStringLiteral("Строим 3D модель");

}  // namespace kv_polmodel_impl

QString KvPolSessionPrelude(const QString& calcId) {
  using namespace kv_polmodel_impl;
  TkvApplication* app = KvApplication();
  QString text = ReplaceSQLID(sqlPolSessionPrelude, sqlvCalcID, calcId);
  text = ReplaceSQLID(text, sqlvUserID, app->UserId());
  return ReplaceSQLID(text, sqlvClientIP, app->ClientIP());
}

QString KvPolCalcIdPrelude(const QString& calcId) {
  return ReplaceSQLID(kv_polmodel_impl::sqlPolCalcIdPrelude, sqlvCalcID, calcId);
}

TkvPolModel::TkvPolModel(QObject* owner, const QString& schemaName)
    : TkvCalculation(owner), FSchemaName(schemaName) {
  FMap = KvNewGraphic<TkvPolMap>(static_cast<IkvPolModelLink*>(this), FSchemaName);
  FFreeVolume = KvNewGraphic<TkvPolFreeVolume>(FMap);
  FFreeVolume->GetGrid()->SetModel(this);
  SetReloadAfterSave(true);
}

TkvPolModel::~TkvPolModel() {
  BeforeDestruction();
  // it draws from the drawing: gone first
  TkvGraphicObject::Free(FFreeVolume);
  FFreeVolume = nullptr;
  // the drawing asks the model for its parameters until it is gone
  TkvGraphicObject::Free(FMap);
  FMap = nullptr;
}

void TkvPolModel::GetFileType(TkvCalcTypeInfo& info) {
  info.Code = 3;
  info.Key = QStringLiteral("TF_CALC_FIELD");
  info.Name = QStringLiteral("Vizedav-ОП (полевая модель)");
  info.Extension = QStringLiteral(".krrtef");
}

QString TkvPolModel::FillSchemeName(const QString& sql) const {
  return ReplaceSQLVariable(sql, sqlvSchemeName, FSchemaName);
}

void TkvPolModel::SetFlameHeight(const kvDouble& value) {
  if (value == FFlameHeight)
    return;
  FFlameHeight = value;
  if (OnFlameHeightChanged)
    OnFlameHeightChanged(this);
}

double TkvPolModel::GetOutlineScale() const {
  const double scale = FDrawingScale.IsNull() ? 0.0 : FDrawingScale.Value();
  return scale == 0 ? 1.0 : 1.0 / scale;
}

bool TkvPolModel::IsOldForm() const { return FVersion.IsNull() || FVersion.Value() == 0; }

void TkvPolModel::PrepareTableLoad(TkvPolMapTable* table) const {
  table->SetOutlineScale(GetOutlineScale());
  table->SetReadLevels(IsOldForm());
}

std::vector<TkvPolModel::TObjectStep> TkvPolModel::ObjectTables() const {
  using namespace kv_polmodel_impl;
  return {{FMap->GetRooms(), &sLoadRooms, &sSaveRooms},
          {FMap->GetOpenings(), &sLoadOpenings, &sSaveOpenings},
          {FMap->GetRemovedVolumes(), &sLoadRemovedVolumes, &sSaveRemovedVolumes},
          {FMap->GetPlots(), &sLoadPlots, &sSavePlots},
          {FMap->GetVentilation(), &sLoadVentilation, &sSaveVentilation},
          {FMap->GetWalls(), &sLoadWalls, &sSaveWalls}};
}

void TkvPolModel::BindConnection(TkvConnection* connection) {
  FMap->GetFloors()->SetConnection(connection);
  FMap->GetVertexTable()->Connection = connection;
  FMap->GetTriangleTable()->Connection = connection;
  FMap->GetFaceTable()->Connection = connection;
  FFreeVolume->SetConnection(connection);
  for (const TObjectStep& step : ObjectTables()) {
    TkvPolMapTable* table = step.Table;
    table->SetConnection(connection);
    for (TkvPolDBList* links : std::initializer_list<TkvPolDBList*>{table->GetVertexLinks(), table->GetTriangleLinks(),
                                                                    table->GetFaceLinks()})
      if (links) links->Connection = connection;
  }
  // detectors and the fire plane have no step of the list
  FMap->GetSensors()->SetConnection(connection);
  FMap->GetImages()->SetConnection(connection);
  if (TkvPolFirePlane* plane = FMap->GetFirePlane()) {
    plane->GetVertexLinks()->Connection = connection;
    plane->GetTriangleLinks()->Connection = connection;
  }
}

void TkvPolModel::ClearData() {
  {
    const auto lock = Lock3DData();
    FMap->Clear();
  }
  FFreeVolume->Clear();
}

void TkvPolModel::SetDefaults() {
  if (FMap->GetFloors()->GetCount() == 0)
    FMap->GetFloors()->AddItem();
  FMap->Invalidate3D(true);
  FMap->OpenSettings(ID(), true);
}

void TkvPolModel::LoadData(TkvQuery* query) {
  using namespace kv_polmodel_impl;
  SetProgressText(sLoadParams);
  QString prelude = KvPolCalcIdPrelude(ID());
  if (!TID().isEmpty()) {
    prelude += ReplaceSQLID(sqlPolTIDPrelude, sqlvTID, TID());
    SetTID(QString());
  }
  query->ExecSQL(prelude);
  LoadDrawing(query);
  SetProgressText(QString());
}

void TkvPolModel::SaveData(TkvQuery* query) {
  using namespace kv_polmodel_impl;
  query->SQL().clear();
  SetProgressText(sSaveInit);
  QString text = QStringLiteral("BEGIN;") + KvPolSessionPrelude(ID());
  if (!IsNew()) text += FillSchemeName(sqlPolClearDrawing);
  try {
    query->ExecSQL(text);
    SaveDrawing(query);
    SetProgressText(sSaveEnd);
    query->ExecSQL(QStringLiteral("COMMIT;"));
  } catch (...) {
    try {
      TPGHandle* handle = query->Connection() ? query->Connection()->FindHandle(0, nullptr) : nullptr;
      if (handle && handle->InTransaction) query->Rollback();
    } catch (...) {
    }
    try {
      throw;
    } catch (const std::exception&) {
      throw;
    } catch (...) {
      throw Exception(sUnknownError);
    }
  }
  SetProgressText(QString());
}

void TkvPolModel::PrepareSave() { Build3DBeforeSave(); }

bool TkvPolModel::Build3DBeforeSave() {
  if (FMap->GetRebuild3D()) {
    SetProgressText(kv_polmodel_impl::sBuild3D);
    Build3D(false);
  } else {
    FMap->CollectImageLinks();
    FMap->CollectLabels();
  }
  return true;
}

void TkvPolModel::Build3D(bool quiet) {
  RunInMainThread([this, quiet] {
    if (!FMap->GetRebuild3D()) return;
    const bool saved = FFreeVolume->GetQuiet();
    FFreeVolume->SetQuiet(quiet);
    try {
      FFreeVolume->Rebuild();
    } catch (...) {
      FFreeVolume->SetQuiet(saved);
      throw;
    }
    FFreeVolume->SetQuiet(saved);
  });
}

void TkvPolModel::LoadObjectTable(TkvPolMapTable* table) {
  PrepareTableLoad(table);
  table->Load();
  if (table->GetCount() == 0) return;
  TkvPolVertexLinkTable* outline = table->NeedVertexLinks();
  // removed volumes have outlines only
  TkvPolTriangleLinkTable* triangles = table->GetTriangleLinks();
  TkvPolFaceLinkTable* faces = table->GetFaceLinks();
  const std::initializer_list<TkvPolDBList*> lists{outline, triangles, faces};
  for (TkvPolDBList* links : lists)
    if (links) links->Connection = table->GetConnection();
  {
    const auto lock = Lock3DData();
    for (TkvPolDBList* links : lists)
      if (links) links->Load();
  }
  // Outlines are graphics: made on the drawing's thread, outside the lock.
  table->SetOutlineScale(GetOutlineScale());
  table->BuildOutlines();
  TkvPolTriangleTable* triangleTable = FMap->GetTriangleTable();
  for (int i = 0; i < table->GetCount(); ++i) {
    auto* row = dynamic_cast<TkvPolDBGItem*>(table->GetItem(i));
    if (!row) continue;
    TkvPolOwnedSolidObject* solid = row->GetSolid();
    solid->ClearGeometry();
    triangleTable->CollectLinkedTriangles(row->GetID(), triangles, solid->Triangles);
    solid->GeometryChanged();
  }
  if (faces) faces->DistributeFaces(table, [](TkvDBItem* object) -> std::vector<TkvPolFace*>* {
    auto* row = dynamic_cast<TkvPolDBGItem*>(object);
    return row ? &row->GetSolid()->Faces : nullptr;
  });
}

void TkvPolModel::LoadDrawing(TkvQuery* query) {
  using namespace kv_polmodel_impl;
  struct TLoadLock {
    TkvPolMap* Map;
    TkvPolFreeVolume* FreeVolume;
    TLoadLock(TkvPolMap* map, TkvPolFreeVolume* freeVolume) : Map(map), FreeVolume(freeVolume) {
      FreeVolume->BeginLoad();
      Map->BeginLoadLock();
    }
    ~TLoadLock() {
      Map->EndLoadLock();
      FreeVolume->EndLoad();
    }
    TLoadLock(const TLoadLock&) = delete;
    TLoadLock& operator=(const TLoadLock&) = delete;
  };
  BindConnection(query->Connection());
  {
    const TLoadLock lock(FMap, FFreeVolume);
    SetProgressText(sLoadFloors);
    PrepareTableLoad(FMap->GetFloors());
    FMap->GetFloors()->Load();
    TkvPolFaceTable* faces = FMap->GetFaceTable();
    const std::pair<const QString*, TkvPolDBList*> lists[] = {
        {&sLoadVertices, FMap->GetVertexTable()}, {&sLoadTriangles, FMap->GetTriangleTable()}, {&sLoadFaces, faces}};
    for (const auto& [text, list] : lists) {
      SetProgress(sLoadGraphics, *text);
      // the face outlines of an old calculation may need their places mended
      faces->RepairOrdinals = list == faces && IsOldForm();
      const auto dataLock = Lock3DData();
      try {
        list->Load();
      } catch (...) {
        faces->RepairOrdinals = false;
        throw;
      }
      faces->RepairOrdinals = false;
    }
    SetProgress(sLoadGraphics, sLoadFreeVolume);
    FFreeVolume->Reset();
    for (const TObjectStep& step : ObjectTables()) {
      SetProgressText(*step.LoadText);
      LoadObjectTable(step.Table);
    }
    // an underlay's points are vertices: after the vertex list
    SetProgressText(sLoadImages);
    FMap->GetImages()->Load();
    if (!FFireVertexID.isEmpty()) {
      SetProgressText(sLoadFirePlane);
      LoadFirePlane(query->Connection());
    }
    SetProgressText(sLoadSensors);
    PrepareTableLoad(FMap->GetSensors());
    FMap->GetSensors()->Load();
    SetProgressText(sLoadLabels);
    FMap->LoadLabels(query);
  }
  RunInMainThread([this] {
    if (FMap->GetFloors()->GetCount() == 0)
      FMap->GetFloors()->AddItem();
    FMap->AssignKindLayers();
    FMap->OpenSettings(ID(), false);
    // paints during the load drew nothing
    FFreeVolume->Invalidate();
  });
}

void TkvPolModel::SaveObjectTable(TkvPolMapTable* table) {
  table->WriteItems(true, false);
  for (TkvPolDBList* links : std::initializer_list<TkvPolDBList*>{table->GetVertexLinks(), table->GetTriangleLinks(),
                                                                  table->GetFaceLinks()})
    if (links) links->Save();
}

void TkvPolModel::SaveDrawing(TkvQuery* query) {
  using namespace kv_polmodel_impl;
  BindConnection(query->Connection());
  SetProgressText(sSaveFloors);
  FMap->GetFloors()->WriteItems(true, false);
  SetProgressText(sSaveGraphics);
  FMap->GetVertexTable()->Save();
  FMap->GetTriangleTable()->Save();
  FMap->GetFaceTable()->Save();
  FFreeVolume->GetLinks()->Save();
  for (const TObjectStep& step : ObjectTables()) {
    if (step.Table->GetCount() == 0) continue;
    SetProgressText(*step.SaveText);
    SaveObjectTable(step.Table);
  }
  if (TkvPolFirePlane* plane = FMap->GetFirePlane()) {
    SetProgressText(sSaveFirePlane);
    plane->GetVertexLinks()->Save();
    plane->GetTriangleLinks()->Save();
  }
  if (FMap->GetSensors()->GetCount() > 0) {
    SetProgressText(sSaveSensors);
    FMap->GetSensors()->WriteItems(true, false);
  }
  if (FMap->GetImages()->GetCount() > 0) {
    SetProgressText(sSaveImages);
    // the clear step removed the stored rows: each goes in anew, with its bytes
    FMap->GetImages()->MarkAllNew();
    FMap->GetImages()->WriteItems(true, false);
  }
  if (!FMap->GetLabels().Alive().empty()) {
    SetProgressText(sSaveLabels);
    FMap->SaveLabels(query);
  }
}

QString TkvPolModel::GetFireVertexID() {
  TkvPolFirePlane* plane = FMap->GetFirePlane();
  FFireVertexID = plane ? plane->FirePointVertexID : QString();
  return FFireVertexID;
}

QString TkvPolModel::GetFireRoomID() {
  TkvPolFirePlane* plane = FMap->GetFirePlane();
  TkvPolDBGItem* room = plane ? plane->GetRoom() : nullptr;
  FFireRoomID = room ? room->GetID() : QString();
  return FFireRoomID;
}

void TkvPolModel::SetFireIDs(const QString& vertexID, const QString& roomID) {
  FFireVertexID = vertexID;
  FFireRoomID = roomID;
}

void TkvPolModel::LoadFirePlane(TkvConnection* connection) {
  TkvPolFirePlane* plane = nullptr;
  // The plane is a graphic of the drawing: made and shaped on the drawing's thread.
  RunInMainThread([&] {
    TkvCreateDesc desc;
    desc.ClassKey = QStringLiteral("PolFirePlane");
    FMap->CreateObject(desc);
    plane = FMap->GetFirePlane();
  });
  if (!plane) return;
  TkvPolVertexLinkTable* outline = plane->GetVertexLinks();
  TkvPolTriangleLinkTable* triangles = plane->GetTriangleLinks();
  outline->Connection = connection;
  triangles->Connection = connection;
  {
    const auto lock = Lock3DData();
    outline->Load();
    triangles->Load();
  }
  RunInMainThread([&] {
    std::vector<TkvPolDBVertex*> found;
    // no object column: every link is the plane's
    const QHash<QString, std::vector<TkvPolDBLink*>> groups = outline->GroupObjectLinks();
    if (auto group = groups.find(QString()); group != groups.end())
      FMap->GetVertexTable()->CollectLinkedVertices(outline, *group, found);
    if (found.empty()) {
      delete plane;
      return;
    }
    std::vector<TPoint3> points;
    points.reserve(found.size());
    for (TkvPolDBVertex* vertex : found) points.push_back(vertex->GetPoint());
    const double scale = GetOutlineScale();
    plane->SetOutline(points, scale);
    TPoint3 at;
    if (TkvPolDBVertex* vertex = FMap->FindVertexByID(FFireVertexID)) at = vertex->GetPoint();
    plane->FirePoint = TPoint3(at.X * scale, at.Y * scale, plane->GetLevel());
    plane->FirePointVertexID = FFireVertexID;
    // the stored binding holds as it was made: no check, and no move under the load lock
    if (!FFireRoomID.isEmpty())
      if (auto* room = dynamic_cast<TkvPolDBGItem*>(FMap->GetRooms()->FindByID(FFireRoomID)))
        plane->GetRoomLink()->Link(room, false);
  });
}

std::unique_lock<std::mutex> TkvPolModel::Lock3DData() { return std::unique_lock<std::mutex>(FMap->Get3DDataLock()); }
