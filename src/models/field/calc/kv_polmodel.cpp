/*
 * Loads, saves, starts and rebuilds a field-model calculation, holding its parameters, drawing, 3D
 * free volume, report and results together. Loading reads the parameters first, because the
 * outline scale and the old-format check depend on them, then the shared geometry lists, then the
 * objects that link to that geometry. Saving runs as one transaction: session settings, clearing
 * of the stored drawing, parameters, drawing, version record, commit. SQL comes from templates
 * whose $...$ marks are filled in just before execution. The geometry lists are loaded under the
 * map's 3D data lock, while the fire plane and old plot outlines are shaped through the main
 * thread.
 */
#include "models/field/calc/kv_polmodel.h"

#include <QDateTime>

#include "calc/kv_calcsnapshot.h"
#include "calc/kv_cat_combustiblesubstances.h"
#include "core/kv_application.h"
#include "core/kv_mainthread.h"
#include "db/kv_connection.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "db/kv_useraccess.h"
#include "graphics/engine/kv_gclassfactory.h"
#include "models/field/calc/kv_pol3dgrid.h"
#include "models/field/calc/kv_polfreevolume.h"
#include "models/field/calc/kv_polmodelparams.h"
#include "models/field/calc/kv_polmodelresult.h"
#include "models/field/calc/kv_polreport.h"
#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_polfloors.h"
#include "models/field/drawing/kv_polkinds.h"
#include "models/field/drawing/kv_politems.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polrooms.h"
#include "models/field/drawing/kv_polsensors.h"
#include "models/field/drawing/kv_polsolid.h"
#include "models/field/primitives/kv_polconsts.h"
#include "models/field/primitives/kv_polprims.h"
#include "platform/sysutils.h"

const QString kvPolFieldSchemaName = QStringLiteral("sh_computing_field");

namespace kv_polmodel_impl {

// A plain SET lasts for the database session, not for one statement, so these values stay on the
// handle until they are set again or a rollback undoes them.
const QString sqlPolSessionPrelude =
    QStringLiteral("SET var.id_calc = '$CALC_ID$';SET var.oper_id_user = '$USER_ID$';SET var.oper_ip = '$CLIENT_IP$';");
const QString sqlPolCalcIdPrelude = QStringLiteral("SET var.id_calc = '$CALC_ID$';");
const QString sqlPolTIDPrelude = QStringLiteral("SET var.tid='$TID$';");
const QString sqlPolClearDrawing = QStringLiteral("SELECT $SCHEME_NAME$.fn_kv_calc_clear_d();");
const QString sqlPolCreateTID = QStringLiteral("SELECT $SCHEME_NAME$.fn_kv_create_tid('$CALC_ID$');");
// The view takes no argument here: the calculation is chosen by the var.id_calc setting sent ahead
// of it in the same text, so the two parts must stay together.
const QString sqlPolVersions = QStringLiteral("SET var.id_calc='$CALC_ID$';SELECT * FROM $SCHEME_NAME$.vw_kv_calcs_tids;");
const QString sqlPolStart = QStringLiteral("SELECT $SCHEME_NAME$.fn_calcs_start_u($VALUES$);");
const QString sqlPolStatus =
    QStringLiteral("SET var.id_calc='$CALC_ID$';SELECT id_last_status FROM $SCHEME_NAME$.vw_kv_calcs;");
// The schema is written out, so this template goes to ExecValues without passing through
// FillSchemeName.
const QString sqlPolExportToFds = QStringLiteral("SELECT sh_computing_fds.fn_calc_export_from_field($VALUES$) as id;");
// the client address is put in as it stands otherwise: the quotes go with the variable
const QString sqlvQuotedClientIP = QLatin1Char('\'') + sqlvClientIP + QLatin1Char('\'');
const QString sFdsFileType = QStringLiteral("TF_CALC_FDS");
const QString sDefaultName = QStringLiteral("Расчёт от %1");
const QString sDefaultNameFormat = QStringLiteral("dd.MM.yyyy HH:mm:ss");

// Text for a failure that is not a std::exception and so carries no message of its own; see the
// end of SaveData.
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
const QString sSaveParams = QStringLiteral("Сохранение параметров");
const QString sLoadEnd = QStringLiteral("Завершаем загрузку");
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

// The address mark is looked up together with its quotes, unlike the two ids. If the quotes around
// $CLIENT_IP$ in the template change, sqlvQuotedClientIP must change with them, or the mark is
// left unfilled.
QString KvPolSessionPrelude(const QString& calcId) {
  using namespace kv_polmodel_impl;
  TkvApplication* app = KvApplication();
  QString text = ReplaceSQLID(sqlPolSessionPrelude, sqlvCalcID, calcId);
  text = ReplaceSQLID(text, sqlvUserID, app->UserId());
  return ReplaceSQLVariable(text, sqlvQuotedClientIP, app->ClientIP(), true);
}

QString KvPolCalcIdPrelude(const QString& calcId) {
  return ReplaceSQLID(kv_polmodel_impl::sqlPolCalcIdPrelude, sqlvCalcID, calcId);
}

// An empty tid is a meaningful value: it puts the handle back to the current state after a version
// was read through it.
QString KvPolTIDPrelude(const QString& tid) { return ReplaceSQLID(kv_polmodel_impl::sqlPolTIDPrelude, sqlvTID, tid); }

// The parts are zero-padded, so a moment of 7:05 and 9 seconds ends the name with 07:05:09.
QString KvPolDefaultCalcName(const QDateTime& moment) {
  using namespace kv_polmodel_impl;
  // digits only: no month names of the system locale
  return sDefaultName.arg(moment.toString(sDefaultNameFormat));
}

// The order matters: the parameters exist before the map, which is given this model as its link
// and asks it for them, and the free volume is built on the finished map.
TkvPolModel::TkvPolModel(QObject* owner, const QString& schemaName)
    : TkvCalculation(owner), FSchemaName(schemaName) {
  FParams.reset(CreateParams());
  FMap = KvNewGraphic<TkvPolMap>(static_cast<IkvPolModelLink*>(this), FSchemaName);
  FFreeVolume = KvNewGraphic<TkvPolFreeVolume>(FMap);
  FFreeVolume->GetGrid()->SetModel(this);
  FReport = std::make_unique<TkvPolReport>();
  FReport->SetModel(this);
  SetReloadAfterSave(true);
  CreateSnapshotTable();
}

// Teardown goes against the dependencies: results, free volume, map, report and the parameters
// last. The raw pointers are nulled after each Free so that nothing run later in this body can
// follow a dangling one.
TkvPolModel::~TkvPolModel() {
  BeforeDestruction();
  FResults.reset();
  // it draws from the drawing: gone first
  TkvGraphicObject::Free(FFreeVolume);
  FFreeVolume = nullptr;
  // the drawing asks the model for its parameters until it is gone
  TkvGraphicObject::Free(FMap);
  FMap = nullptr;
  FReport.reset();
  FParams.reset();
}

void TkvPolModel::GetFileType(TkvCalcTypeInfo& info) {
  info.Code = 3;
  info.Key = QStringLiteral("TF_CALC_FIELD");
  info.Name = QStringLiteral("Vizedav-ОП (полевая модель)");
  info.Extension = QStringLiteral(".krrtef");
}

// Fills in the schema alone; calculation ids and $VALUES$ stay in the text for ReplaceSQLID and
// ExecValues.
QString TkvPolModel::FillSchemeName(const QString& sql) const {
  return ReplaceSQLVariable(sql, sqlvSchemeName, FSchemaName);
}

kvDouble TkvPolModel::GetFlameHeight() const { return FParams->flame_height; }

// Goes through the parameters' own setter, while version and drawing scale are assigned to their
// fields directly.
void TkvPolModel::SetFlameHeight(const kvDouble& value) { FParams->SetFlameHeight(value); }

kvInt TkvPolModel::GetVersion() const { return FParams->version; }

void TkvPolModel::SetVersion(const kvInt& value) { FParams->version = value; }

kvDouble TkvPolModel::GetDrawingScale() const { return FParams->drawing_scale; }

void TkvPolModel::SetDrawingScale(const kvDouble& value) { FParams->drawing_scale = value; }

// The outline scale is the inverse of the drawing scale: 0.02 gives 50. A null or zero drawing
// scale gives 1, which keeps outlines at their stored size and avoids dividing by zero.
double TkvPolModel::GetOutlineScale() const {
  const kvDouble& scale = FParams->drawing_scale;
  return scale.IsNull() || scale.Value() == 0 ? 1.0 : 1.0 / scale.Value();
}

// A null version counts the same as 0. PrepareData sets the version to 1, and from then on the
// calculation is no longer treated as old.
bool TkvPolModel::IsOldFormat() const {
  const kvInt& version = FParams->version;
  return version.IsNull() || version.Value() == 0;
}

// Returns a new object that the caller must own; the callers here hand it straight to FParams.
TkvPolModelParams* TkvPolModel::CreateParams() { return new TkvPolModelParams(this); }

// The new object is made before the old one is deleted, so an exception while making it leaves the
// old parameters in place. References taken into the previous object are dangling afterwards.
void TkvPolModel::RenewParams() { FParams.reset(CreateParams()); }

TkvCombustibleInstance* TkvPolModel::CreateCombustible() { return new TkvCombustibleInstance(); }

// Without an application or an access object the answer is no, so this can be asked before either
// exists. DoCopyOnServer asks it again before it runs the export.
bool TkvPolModel::CanExportToFds() {
  TkvApplication* app = KvApplicationIfExists();
  TkvUserAccess* access = app ? app->UserAccess() : nullptr;
  return access && access->FileTypePermitted(TkvUserAccess::ftCalcFds);
}

// Created on first use, so FResults is null until a load finds a status that has results. The
// model keeps ownership, and ClearData destroys the object, so callers should not hold the pointer
// across a new load.
TkvPolModelResult* TkvPolModel::NeedResults() {
  if (!FResults) FResults = std::make_unique<TkvPolModelResult>(GetSchemeName());
  return FResults.get();
}

const QMetaObject* TkvPolModel::GetReportClass() { return KvReportClass<TkvPolReport>(); }

// A report of another class gets the base fields only. The section title is overwritten on each
// call, while a file name already chosen is kept.
void TkvPolModel::FillReportRequest(TkvReport* report) {
  TkvCalculation::FillReportRequest(report);
  auto* options = dynamic_cast<TkvPolReport*>(report);
  if (!options) return;
  options->SectionTitle = Name();
  // the order editor has no name of its own, and the server refuses an order without one
  if (options->FileName.isEmpty()) options->FileName = Name();
  // No time limit is passed on as null rather than 0, since 0 would read as an end at the very
  // first second.
  const kvInt64& maxTime = FParams->max_calc_time_second;
  if (maxTime.IsNull())
    options->EndSecond.SetNull();
  else
    options->EndSecond = static_cast<int>(maxTime.Value());
}

// Has to run before the table's Load, because both settings steer how the rows are read.
void TkvPolModel::PrepareTableLoad(TkvPolMapTable* table) const {
  table->SetOutlineScale(GetOutlineScale());
  table->SetReadLevels(IsOldForm());
}

// One list drives connecting, loading and saving, so a table added here takes part in all three,
// in this order. Rooms come first and are therefore present when the fire plane looks up its room.
// The texts are pointers to namespace constants and outlive the returned vector.
std::vector<TkvPolModel::TObjectStep> TkvPolModel::ObjectTables() const {
  using namespace kv_polmodel_impl;
  return {{FMap->GetRooms(), &sLoadRooms, &sSaveRooms},
          {FMap->GetOpenings(), &sLoadOpenings, &sSaveOpenings},
          {FMap->GetRemovedVolumes(), &sLoadRemovedVolumes, &sSaveRemovedVolumes},
          {FMap->GetPlots(), &sLoadPlots, &sSavePlots},
          {FMap->GetVentilation(), &sLoadVentilation, &sSaveVentilation},
          {FMap->GetWalls(), &sLoadWalls, &sSaveWalls}};
}

// Each link list keeps a connection of its own, so setting it on the table is not enough. This
// runs again at the start of each drawing load and save, because the query may work on another
// connection than the one bound before. Link lists that do not exist yet are skipped; whoever
// creates them later must connect them.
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
  SetName(QString());
  SetDescription(QString());
  FIdStage = 1;
  FIdStageVideo = 1;
  // here rather than with the other defaults of a new calculation: those come after a
  // seeding file is read, and would overwrite what the file holds
  FParams->ApplyDefaults();
  {
    // The lock covers the drawing's clearing only and is released before the free volume is
    // cleared.
    const auto lock = Lock3DData();
    FMap->Clear();
  }
  FFreeVolume->Clear();
  FResults.reset();
  if (TkvCalcDataSnapShotTable* versions = Snapshots()) versions->Clear();
  // a row without report options gets the defaults, not the last calculation's
  FReport->ClearFormat();
}

// Existing content wins: the name is made up only if it is empty, and a floor is added only if
// there is none, so what a seeding file brought stays. The report request is filled last because
// it copies the name settled here.
void TkvPolModel::SetDefaults() {
  // the parameter editor offers the catalogue's loads; a new calculation opens without it
  try {
    GetCombustibleSubstances(true);
  } catch (...) {
  }
  if (Name().isEmpty()) SetName(KvPolDefaultCalcName(QDateTime::currentDateTime()));
  if (FMap->GetFloors()->GetCount() == 0)
    FMap->GetFloors()->AddItem();
  // Marks the 3D model as out of date, so the first save goes through the full build.
  FMap->Invalidate3D(true);
  FMap->OpenSettings(ID(), true);
  FillReportRequest(FReport.get());
}

void TkvPolModel::EndLoad(bool success) {
  if (!success) return;
  AfterLoad();
  // An old calculation that never received a status is marked for rebuilding, so its next save
  // builds the 3D model anew. One that has a status is not marked here.
  if (Status().IsNull() && IsOldFormat()) FMap->Invalidate3D(true);
}

void TkvPolModel::AfterLoad() {
  // An opened drawing has at least one floor, even if none was stored.
  if (FMap->GetFloors()->GetCount() == 0) FMap->GetFloors()->AddItem();
  // the defaults stay for an empty text, and for one that does not read: the calculation
  // still opens
  if (!FParams->report_format.isEmpty()) {
    try {
      FReport->SetRequestXML(FParams->report_format);
    } catch (...) {
      FReport->ClearFormat();
    }
  }
  FMap->AssignKindLayers();
  // Drawing settings are looked up by path for a local calculation and by id otherwise. A local
  // one without a path yet also falls back to its id.
  FMap->OpenSettings(IsLocal() && !Path().isEmpty() ? Path() : ID(), false);
}

// Brings the calculation to the current form: version 1 turns IsOldFormat off, and the rebuild
// mark makes the next Build3DBeforeSave run the whole build instead of just collecting images and
// labels.
void TkvPolModel::PrepareData() {
  TkvCalculation::PrepareData();
  FParams->version = 1;
  FMap->ClearObjectIDs();
  FMap->Invalidate3D(true);
  FMap->RelinkObjects(true);
}

void TkvPolModel::ConnectionChanged() {
  TkvCalculation::ConnectionChanged();
  BindConnection(Connection());
  // Results exist only after a suitable load; when there are none, NeedResults creates them later
  // and LoadData connects them.
  if (FResults) FResults->SetConnection(Connection());
}

void TkvPolModel::LoadData(TkvQuery* query) {
  using namespace kv_polmodel_impl;
  SetProgressText(sLoadParams);
  // A version is asked for once. The setting outlives the statement on the handle, so the
  // current state asks with an empty one.
  const QString prelude = KvPolCalcIdPrelude(ID()) + KvPolTIDPrelude(TID());
  SetTID(QString());
  query->ExecSQL(prelude);
  FParams->LoadFromServer(query);
  // Needs the loaded parameters: the drawing scale, the version and the fire vertex id decide how
  // the drawing is read.
  LoadDrawing(query);
  const int status = StatusValue();
  // Results are attached for these two statuses only. They are cleared first, since the object may
  // be left over from an earlier load.
  if (status == 3 || status == 5) {
    TkvPolModelResult* results = NeedResults();
    results->Clear();
    results->SetConnection(Connection());
    results->SetModel(this);
    results->SetMap(FMap);
  }
  SetProgressText(sLoadEnd);
  if (TkvCalcDataSnapShotTable* versions = Snapshots()) {
    // Cleared even if nothing is loaded afterwards, so a cluster calculation does not show the
    // versions of the one opened before it.
    versions->Clear();
    if (!Cluster()) {
      versions->SetConnection(query->Connection());
      versions->GetSQL()->SetSelect(ReplaceSQLID(FillSchemeName(sqlPolVersions), sqlvCalcID, ID()));
      versions->Load();
    }
  }
  SetProgressText(QString());
}

// Everything from BEGIN to COMMIT goes through one query, so the stored drawing is either replaced
// as a whole or left as it was. The clear step in the first batch is undone too when a later step
// fails.
void TkvPolModel::SaveData(TkvQuery* query) {
  using namespace kv_polmodel_impl;
  query->SQL().clear();
  SetProgressText(sSaveInit);
  // a version read on this handle before must not take the writes
  QString text = QStringLiteral("BEGIN;") + KvPolSessionPrelude(ID()) + KvPolTIDPrelude(QString());
  // A new calculation has nothing stored to clear.
  if (!IsNew()) text += FillSchemeName(sqlPolClearDrawing);
  try {
    query->ExecSQL(text);
    SetProgressText(sSaveParams);
    FParams->SaveToServer(query);
    SaveDrawing(query);
    SetProgressText(sSaveEnd);
    LogSave();
    // The version is created before the commit, so it stands or falls with the data it describes.
    // Calculations without a snapshot table get none.
    if (Snapshots()) query->ExecSQL(ReplaceSQLID(FillSchemeName(sqlPolCreateTID), sqlvCalcID, ID()));
    query->ExecSQL(QStringLiteral("COMMIT;"));
  } catch (...) {
    try {
      // Rolls back only if the handle is really inside a transaction; the failure may have come
      // before BEGIN took effect or with the connection gone. Errors of the rollback itself are
      // swallowed so that the first error reaches the caller.
      TPGHandle* handle = query->Connection() ? query->Connection()->FindHandle(0, nullptr) : nullptr;
      if (handle && handle->InTransaction) query->Rollback();
    } catch (...) {
    }
    try {
      // With the inner handler finished, the current exception is again the one that broke the
      // save. A std::exception passes on unchanged; anything else is replaced by an Exception with
      // a readable text.
      throw;
    } catch (const std::exception&) {
      throw;
    } catch (...) {
      throw Exception(sUnknownError);
    }
  }
  SetProgressText(QString());
}

void TkvPolModel::PrepareSave() {
  Build3DBeforeSave();
  FParams->SettleSaveValues();
}

void TkvPolModel::StartOnServer(TkvQuery* query) {
  using namespace kv_polmodel_impl;
  TkvApplication* app = KvApplication();
  TkvDBFields* fields = query->Fields();
  // The query's fields supply the arguments for $VALUES$, so leftovers of an earlier call have to
  // go first.
  fields->Clear();
  fields->SetText(sqlFieldOperIDUser, app->UserId());
  fields->SetText(sqlFieldOperIP, app->ClientIP());
  fields->SetText(sqlFieldIDCalc, ID());
  fields->SetText(sqlFieldNewStatus, CALC_START);
  query->ExecValues(FillSchemeName(sqlPolStart));
  // the server answers with the status it put the calculation into
  if (query->Active() && !query->Eof()) {
    // PostgreSQL names the column of a bare function call after the function, so this name must
    // follow the one in sqlPolStart. Without a row, or with a null, the status stays as it was.
    const kvInt status = query->GetInt(QStringLiteral("fn_calcs_start_u"));
    if (!status.IsNull()) SetStatus(status);
  }
}

// False means that the server returned no row, and status is then left untouched. A row with a
// null status is a success and gives 0.
bool TkvPolModel::QueryStatus(TkvQuery* query, int& status) {
  using namespace kv_polmodel_impl;
  query->ExecSQL(ReplaceSQLID(FillSchemeName(sqlPolStatus), sqlvCalcID, ID()));
  if (!query->Active() || query->Eof()) return false;
  const kvInt value = query->GetInt(QStringLiteral("id_last_status"));
  status = value.IsNull() ? 0 : value.Value();
  return true;
}

// False means that this copy is not handled here: the export is not permitted or the target is
// another file type. On success the server's answer stays on the query in a column named id.
bool TkvPolModel::DoCopyOnServer(TkvQuery* query, const QString& targetFileTypeKey, const QString& newName) {
  using namespace kv_polmodel_impl;
  (void)newName;  // the base put it into the fields
  if (!CanExportToFds()) return false;
  if (targetFileTypeKey.compare(sFdsFileType, Qt::CaseInsensitive) != 0) return false;
  query->ExecValues(sqlPolExportToFds);
  return true;
}

// With no rebuild pending the 3D model is kept, but image links and labels are still gathered so
// that the save has their current state. The result is true in both cases, and PrepareSave does
// not look at it.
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
  // The rebuild flag is tested on the main thread, right before the work, so a call with nothing
  // pending does nothing. The quiet setting belongs to the free volume and is put back on both the
  // normal and the failing path.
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

// Reads the rows, then their link lists, then turns the links into geometry: an outline for each
// row, and triangles and faces for its solid. The shared vertex, triangle and face lists must be
// loaded already, because the links only refer to them.
void TkvPolModel::LoadObjectTable(TkvPolMapTable* table) {
  PrepareTableLoad(table);
  table->Load();
  // Without rows there is nothing for links to belong to, so the link lists are not read.
  if (table->GetCount() == 0) return;
  TkvPolVertexLinkTable* outline = table->NeedVertexLinks();
  // removed volumes have outlines only
  TkvPolTriangleLinkTable* triangles = table->GetTriangleLinks();
  TkvPolFaceLinkTable* faces = table->GetFaceLinks();
  const std::initializer_list<TkvPolDBList*> lists{outline, triangles, faces};
  // Repeated here because NeedVertexLinks may have just created a list that BindConnection could
  // not see.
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
    // Emptied first, so that loading into an existing row does not add its triangles twice;
    // GeometryChanged follows once the new ones are in.
    solid->ClearGeometry();
    triangleTable->CollectLinkedTriangles(row->GetID(), triangles, solid->Triangles);
    solid->GeometryChanged();
  }
  // The callback tells the face links which vector receives an object's faces: that of the row's
  // solid, or null for an object of another class.
  if (faces) faces->DistributeFaces(table, [](TkvDBItem* object) -> std::vector<TkvPolFace*>* {
    auto* row = dynamic_cast<TkvPolDBGItem*>(object);
    return row ? &row->GetSolid()->Faces : nullptr;
  });
}

void TkvPolModel::LoadDrawing(TkvQuery* query) {
  using namespace kv_polmodel_impl;
  // Keeps the map and the free volume in loading state for the scope. The destructor ends both in
  // reverse order even if a Load throws, and copying is forbidden because a copy would end the
  // loading twice.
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
    // These lists come before the object tables, since LoadObjectTable picks each row's triangles
    // out of the shared triangle table.
    const std::pair<const QString*, TkvPolDBList*> lists[] = {
        {&sLoadVertices, FMap->GetVertexTable()}, {&sLoadTriangles, FMap->GetTriangleTable()}, {&sLoadFaces, faces}};
    for (const auto& [text, list] : lists) {
      SetProgress(sLoadGraphics, *text);
      // the face outlines of an old calculation may need their places mended
      faces->RepairOrdinals = list == faces && IsOldForm();
      // Taken anew for each list and released in between, so other threads wanting the 3D data
      // wait for one list, not for the whole load.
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
      // Done as soon as the plots' own solids are filled, and for old calculations only.
      if (step.Table == FMap->GetPlots() && IsOldFormat()) RebuildOldPlotOutlines();
    }
    // an underlay's points are vertices: after the vertex list
    SetProgressText(sLoadImages);
    FMap->GetImages()->Load();
    // An empty fire vertex id means that the calculation has no fire plane. This step stays after
    // the object tables because the plane is bound to a room found by id.
    if (!FParams->id_fire_vertex.isEmpty()) {
      SetProgressText(sLoadFirePlane);
      LoadFirePlane(query->Connection());
    }
    SetProgressText(sLoadSensors);
    PrepareTableLoad(FMap->GetSensors());
    FMap->GetSensors()->Load();
    SetProgressText(sLoadLabels);
    FMap->LoadLabels(query);
  }
  // Stands outside the scope above on purpose: both load locks have ended by now, so the repaint
  // requested here shows the loaded drawing.
  RunInMainThread([this] {
    if (FMap->GetFloors()->GetCount() == 0)
      FMap->GetFloors()->AddItem();
    FMap->AssignKindLayers();
    FMap->OpenSettings(ID(), false);
    // paints during the load drew nothing
    FFreeVolume->Invalidate();
  });
}

// Rows go first, so that the links stored after them refer to objects already written.
void TkvPolModel::SaveObjectTable(TkvPolMapTable* table) {
  table->WriteItems(true, false);
  for (TkvPolDBList* links : std::initializer_list<TkvPolDBList*>{table->GetVertexLinks(), table->GetTriangleLinks(),
                                                                  table->GetFaceLinks()})
    if (links) links->Save();
}

// Follows the order of loading: floors, shared geometry, then the objects and their links. It is
// meant to run inside SaveData's transaction, after the clear step.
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
    // Skipping an empty table loses no deletion, because SaveData has already cleared the stored
    // drawing of an existing calculation.
    if (step.Table->GetCount() == 0) continue;
    SetProgressText(*step.SaveText);
    SaveObjectTable(step.Table);
  }
  // Only the plane's links are written here; the ids of its vertex and room are kept in the
  // parameters.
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

QString TkvPolModel::GetFireVertexID() { return FParams->GetFireVertexId(); }

QString TkvPolModel::GetFireRoomID() { return FParams->GetFireRoomId(); }

// Both ids are replaced together so that the vertex and the room describe the same fire. If an
// empty vertex id is stored, the next load makes no fire plane.
void TkvPolModel::SetFireIDs(const QString& vertexID, const QString& roomID) {
  FParams->id_fire_vertex = vertexID;
  FParams->id_fire_rooms = roomID;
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
  if (IsOldFormat()) {
    // The old form stored no links of the plane: its triangles are those of the fire type.
    std::vector<TkvPolDBTriangle*> triangles;
    {
      const auto lock = Lock3DData();
      FMap->GetTriangleTable()->CollectByType(pttFirePlane, &triangles);
    }
    RunInMainThread([&] { RebuildOldFirePlane(plane, triangles); });
    return;
  }
  TkvPolVertexLinkTable* outline = plane->GetVertexLinks();
  TkvPolTriangleLinkTable* triangles = plane->GetTriangleLinks();
  // BindConnection ran at the start of the load, before this plane was created, so its lists are
  // connected here.
  outline->Connection = connection;
  triangles->Connection = connection;
  {
    const auto lock = Lock3DData();
    outline->Load();
    triangles->Load();
  }
  RunInMainThread([&] { ShapeLoadedFirePlane(plane); });
}

void TkvPolModel::RebuildOldPlotOutlines() {
  TkvPolPlotTable* plots = FMap->GetPlots();
  // a section outline stored after all: the current form's, kept as it is
  if (const TkvPolVertexLinkTable* outlines = plots->GetVertexLinks(); outlines && outlines->Count() > 0) return;
  RunInMainThread([plots] { plots->BuildOutlinesFrom3D(); });
}

// Follows the outline links to their vertices and makes the outline from the points. If no vertex
// is found, no outline is set, and PlaceLoadedFirePlane removes a plane left without points.
void TkvPolModel::ShapeLoadedFirePlane(TkvPolFirePlane* plane) {
  TkvPolVertexLinkTable* outline = plane->GetVertexLinks();
  std::vector<TkvPolDBVertex*> found;
  // no object column: every link is the plane's
  const QHash<QString, std::vector<TkvPolDBLink*>> groups = outline->GroupObjectLinks();
  if (auto group = groups.find(QString()); group != groups.end())
    FMap->GetVertexTable()->CollectLinkedVertices(outline, *group, found);
  if (!found.empty()) {
    std::vector<TPoint3> points;
    points.reserve(found.size());
    for (TkvPolDBVertex* vertex : found) points.push_back(vertex->GetPoint());
    plane->SetOutline(points, GetOutlineScale());
  }
  PlaceLoadedFirePlane(plane, GetOutlineScale());
}

// Besides shaping the plane, each triangle is linked to it, so the next save stores the links that
// the old form lacked. A null flame height leaves the plane at the level of the triangles.
void TkvPolModel::RebuildOldFirePlane(TkvPolFirePlane* plane, const std::vector<TkvPolDBTriangle*>& triangles) {
  TkvPolTriangleLinkTable* links = plane->GetTriangleLinks();
  std::vector<TkvTriangle*> shape;
  shape.reserve(triangles.size());
  for (TkvPolDBTriangle* triangle : triangles) {
    links->AddTriangleLink(plane, triangle);
    shape.push_back(triangle);
  }
  // the triangles lie on the room's floor; the plane burns flame_height above it
  const kvDouble& height = FParams->flame_height;
  plane->SetOutlineFromTriangles(shape, height.IsNull() ? 0.0 : height.Value());
  // the 3D model's own coordinates: no drawing scale
  PlaceLoadedFirePlane(plane, 1.0);
}

// Deletes a plane that has no points, so the caller's pointer may be dangling on return; both
// callers make this their last step.
void TkvPolModel::PlaceLoadedFirePlane(TkvPolFirePlane* plane, double scale) {
  TkvGraphicObject* graphic = plane->GetGraphic();
  if (!graphic || !graphic->HasPoints() || graphic->GetPoints()->GetCount() == 0) {
    delete plane;
    return;
  }
  TPoint3 at;
  if (TkvPolDBVertex* vertex = FMap->FindVertexByID(FParams->id_fire_vertex)) at = vertex->GetPoint();
  // X and Y come from the fire vertex and are scaled, while Z is the plane's own level. A vertex
  // at 3, 4 with scale 50 puts the fire point at 150, 200.
  plane->FirePoint = TPoint3(at.X * scale, at.Y * scale, plane->GetLevel());
  plane->FirePointVertexID = FParams->id_fire_vertex;
  // the stored binding holds as it was made: no check, and no move under the load lock
  if (!FParams->id_fire_rooms.isEmpty())
    if (auto* room = dynamic_cast<TkvPolDBGItem*>(FMap->GetRooms()->FindByID(FParams->id_fire_rooms)))
      plane->GetRoomLink()->Link(room, false);
}

// Returns the lock already held. Keep it in a named variable: a discarded result unlocks at once.
// The std::mutex is not recursive, so a thread that holds this lock must not ask for it again.
std::unique_lock<std::mutex> TkvPolModel::Lock3DData() { return std::unique_lock<std::mutex>(FMap->Get3DDataLock()); }
