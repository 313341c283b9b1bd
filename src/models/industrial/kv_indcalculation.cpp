/*
 * Holds one industrial-risk calculation: its parameters, site plan, positions, literature and
 * measures, and moves them between memory and the server. Parameters travel through column tables
 * that pair a member with a column name, shared by reading and writing. A load reads the parameter
 * row first and then the lists, binding literature and measures to their catalogues on the main
 * thread. A save expects PrepareSave to have run and then writes everything in one transaction,
 * parameters first, because the server's answer decides the id that the remaining steps use.
 */
#include "models/industrial/kv_indcalculation.h"
#include "models/industrial/kv_indcolumns.h"

#include <utility>
#include <vector>

#include "core/kv_application.h"
#include "core/kv_errorlist.h"
#include "core/kv_filetypetitles.h"
#include "core/kv_mainthread.h"
#include "core/kv_sharedtexts.h"
#include "calc/kv_reportorders.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "db/kv_sqltemplate.h"
#include "db/kv_query.h"
#include "models/industrial/kv_indclassifier.h"
#include "models/industrial/kv_indcombustibles.h"
#include "models/industrial/kv_indinclusions.h"
#include "models/industrial/kv_indkinds.h"
#include "models/industrial/kv_indliterature.h"
#include "models/industrial/kv_indmap.h"
#include "models/industrial/kv_indmeasures.h"
#include "models/industrial/kv_indobjdistances.h"
#include "models/industrial/kv_indpositions.h"
#include "models/industrial/kv_indstatements.h"
#include "platform/sysutils.h"

namespace kv_indcalculation_impl {

using TCalc = T_kv_IndastrialRiskCalculation;

// ReadFields and WriteFields both walk this table. A new number therefore needs a row here and one
// of the same name in ParameterArgs, at the position the server function expects.
constexpr TkvIndColumn<TCalc, kvDouble> DoubleColumns[] = {
    {&TCalc::WindDirection, u"wind_direction"},
    {&TCalc::AirDensity, u"air_density"},
    {&TCalc::HumanMass, u"human_mass"},
    {&TCalc::DamageProbability, u"damage_probability"},
    {&TCalc::AdiabatValue, u"adiabat_value"},
    {&TCalc::CalmProbability, u"calm_probability"},
    {&TCalc::ContainmentTime, u"containment_time"},
    {&TCalc::EvacuationPathMultiplier, u"evacuation_path_multiplier"},
    {&TCalc::FireballProbability, u"fireball_probability"},
    {&TCalc::HorizontalJetProbability, u"horizontal_jet_probability"},
    {&TCalc::PreEvacuationTime, u"pre_evacuation_time"},
    {&TCalc::SocialRisk, u"social_risk"},
    {&TCalc::ResidentialIndividualRisk, u"residential_individual_risk"},
    {&TCalc::IndividualRisk, u"individual_risk"},
    {&TCalc::AirHeatConductivity, u"air_heat_conductivity"},
    {&TCalc::AirKinematicViscosity, u"air_kinematic_viscosity"},
    {&TCalc::AverageWindSpeed, u"average_wind_speed"},
    {&TCalc::PressureWaveShare, u"pressure_wave_share"},
    {&TCalc::Width, u"width"},
    {&TCalc::Height, u"height"},
};

// Kept apart from the plain numbers because the member type differs and ReadFields has to fill it
// through Assign.
constexpr TkvIndColumn<TCalc, kvTemperatureC> TemperatureColumns[] = {
    {&TCalc::Temperature, u"temperature"},
    {&TCalc::MaxTemperature, u"max_temperature"},
};

constexpr TkvIndColumn<TCalc, kvBool> BoolColumns[] = {
    {&TCalc::UseCascades, u"use_cascades"},
    {&TCalc::HasLiquefiedGas, u"has_liquefied_gas"},
    {&TCalc::CalculateAirKinematicViscosity, u"calculate_air_kinematic_viscosity"},
    {&TCalc::CalculateAirHeatConductivity, u"calculate_air_heat_conductivity"},
    {&TCalc::ShockwaveForTankLiquid, u"shockwave_for_tank_liquid"},
    {&TCalc::ShockwaveForTankGas, u"shockwave_for_tank_gas"},
    {&TCalc::ShockwaveForPipelineLiquid, u"shockwave_for_pipeline_liquid"},
    {&TCalc::ShockwaveForPipelineGas, u"shockwave_for_pipeline_gas"},
    {&TCalc::ResidentialAreaAffected, u"residential_area_affected"},
};

// InitParameters walks this table as well, so a text added here is also emptied when the
// calculation is cleared.
constexpr TkvIndColumn<TCalc, QString> TextColumns[] = {
    {&TCalc::Data, u"data"},
    {&TCalc::Address, u"address"},
    {&TCalc::Customer, u"customer"},
    {&TCalc::Executor, u"executor"},
    {&TCalc::GenitiveName, u"genitive_object_name"},
};

// Columns handled one by one, mostly because they go through setters. The owner, the log and the
// last status are read from the server but are not among the arguments sent back.
const QString ColumnOperIDUser = QStringLiteral("oper_id_user");
const QString ColumnID = QStringLiteral("id");
const QString ColumnIDParent = QStringLiteral("id_parent");
const QString ColumnName = QStringLiteral("name");
const QString ColumnDescription = QStringLiteral("description");
const QString ColumnIDUserOwner = QStringLiteral("id_user_owner");
const QString ColumnLog = QStringLiteral("log");
const QString ColumnEncumberClass = QStringLiteral("encumber_class");
const QString ColumnIDLastStatus = QStringLiteral("id_last_status");

// fnw_calcs_iu takes its values by position: this order is the server's.
constexpr TkvFieldDef ParameterArgs[] = {
    {u"oper_id_user", kvftUUID, false},
    {u"id", kvftUUID, false},
    {u"name", kvftText, false},
    {u"data", kvftText, false},
    {u"id_parent", kvftUUID, false},
    {u"width", kvftDouble, false},
    {u"height", kvftDouble, false},
    {u"temperature", kvftDouble, false},
    {u"air_density", kvftDouble, false},
    {u"human_mass", kvftDouble, false},
    {u"damage_probability", kvftDouble, false},
    {u"adiabat_value", kvftDouble, false},
    {u"encumber_class", kvftInteger, false},
    {u"calm_probability", kvftDouble, false},
    {u"containment_time", kvftDouble, false},
    {u"evacuation_path_multiplier", kvftDouble, false},
    {u"fireball_probability", kvftDouble, false},
    {u"horizontal_jet_probability", kvftDouble, false},
    {u"max_temperature", kvftDouble, false},
    {u"pre_evacuation_time", kvftDouble, false},
    {u"use_cascades", kvftBoolean, false},
    {u"social_risk", kvftDouble, false},
    {u"residential_individual_risk", kvftDouble, false},
    {u"individual_risk", kvftDouble, false},
    {u"residential_area_affected", kvftBoolean, false},
    {u"address", kvftText, false},
    {u"customer", kvftText, false},
    {u"description", kvftText, false},
    {u"executor", kvftText, false},
    {u"shockwave_for_pipeline_gas", kvftBoolean, false},
    {u"shockwave_for_pipeline_liquid", kvftBoolean, false},
    {u"shockwave_for_tank_gas", kvftBoolean, false},
    {u"shockwave_for_tank_liquid", kvftBoolean, false},
    {u"air_heat_conductivity", kvftDouble, false},
    {u"air_kinematic_viscosity", kvftDouble, false},
    {u"average_wind_speed", kvftDouble, false},
    {u"calculate_air_heat_conductivity", kvftBoolean, false},
    {u"calculate_air_kinematic_viscosity", kvftBoolean, false},
    {u"pressure_wave_share", kvftDouble, false},
    {u"genitive_object_name", kvftText, false},
    {u"has_liquefied_gas", kvftBoolean, false},
    {u"wind_direction", kvftDouble, false},
    {nullptr, kvftNone, false},
};

// Both bounds inclusive, no message of its own.
void SetRange(kvDouble& value, double lower, double upper, bool required) {
  value.GetLimits(required)->SetRange(lower, true, upper, true);
}

// Sets the lower bound alone and lets the bound itself pass, so a time of 0 is accepted.
void SetAtLeast(kvDouble& value, double lower, bool required) {
  TDoubleLimits* limits = value.GetLimits(required);
  limits->SetLower(lower);
  limits->LowerInclusive = true;
}

// The lowest and highest design air temperatures, °C.
constexpr double MinAirTemperature = -90.15;
// The two limits correspond to 183 and 333 K.
constexpr double MaxAirTemperature = 59.85;

// A catalogue-bound list's stored row: its own id and the catalogue entry it stands for.
struct TBoundRow {
  // Plain strings, so the rows can be collected on the loading thread and matched with the
  // catalogue later on the main one.
  QString ID;
  QString Entry;
};

// The rows of the query's result, read off the main thread without the catalogue.
std::vector<TBoundRow> ReadBoundRows(TkvQuery* query, const QString& entryColumn) {
  std::vector<TBoundRow> rows;
  // A query without a result gives an empty list, which the load treats like a calculation that
  // has no such rows.
  if (!query->Active()) return rows;
  for (; !query->Eof(); query->Next()) rows.push_back({query->GetString(sqlFieldID), query->GetString(entryColumn)});
  return rows;
}

// A step that reports failure without raising still fails the save.
void Check(bool done, const QString& what) {
  // Turning a false result into an exception is what keeps SaveData from reaching its commit after
  // a failed step.
  if (!done) throw Exception(what);
}

const QString StartU = QStringLiteral("SELECT sh_computing_industrial_accident.fn_calcs_start_u('%1','%2','%3', 'CALC_START');");
const QString StatusS =
    QStringLiteral("SELECT id_last_status FROM sh_computing_industrial_accident.tbl_calcs_c WHERE id = '%1';");
const QString ColumnLastStatus = QStringLiteral("id_last_status");
const QString ParametersFailed = QStringLiteral("Сервер не вернул идентификатор расчёта.");
const QString StepFailed = QStringLiteral("Ошибка сохранения расчёта: ");

}  // namespace kv_indcalculation_impl

namespace kvicalc = kv_indcalculation_impl;

// Takes °C and gives m²/s. At 20 °C: 0.04 + 1.702 + 13.388 = 15.13, so the result is 1.513e-5.
double CalcAirKinematicViscosity(double t) { return (0.0001 * t * t + 0.0851 * t + 13.388) * 1e-6; }

// Takes °C and gives W/(m·K). At 0 °C just the constant 0.0238 remains; at 20 °C the sum is about
// 0.02514.
double CalcAirHeatConductivity(double t) {
  const double t2 = t * t;
  const double t3 = t2 * t;
  return -2e-12 * t3 * t2 + 1e-10 * t2 * t2 + 6e-9 * t3 - 3e-7 * t2 + 7e-5 * t + 0.0238;
}

T_kv_IndastrialRiskCalculation::T_kv_IndastrialRiskCalculation(QObject* owner)
    : TkvCalculation(owner), FActivitys(std::make_unique<T_kv_CalculationActivitys>()) {
  FLiterature = new T_kv_CalcLiteratureTable(this);
  FLiterature->AfterConstruction();
  // The map has to exist before the positions and distances, which are both handed a pointer to
  // it. It is not released with them: the destructor frees it by hand.
  FMap = KvNewGraphic<T_kv_IndastrialMap>();
  FMap->SetCalculation(this);
  FPositions = new T_kv_PositionsTable(this);
  FPositions->AfterConstruction();
  FPositions->SetMap(FMap);
  FDistances = new T_kv_ObjectsDistanceTable(this);
  FDistances->AfterConstruction();
  FDistances->SetMap(FMap);
  FAcceptable = std::make_unique<T_kv_AcceptableProbability>();
  InitParameters();
}

T_kv_IndastrialRiskCalculation::~T_kv_IndastrialRiskCalculation() {
  // unbinds the editor while the lists are still here
  BeforeDestruction();
  // Both tables let go of the map before it is freed, or they would be left holding a dangling
  // pointer while the rest is torn down.
  FPositions->DetachMap();
  FDistances->SetMap(nullptr);
  // FMap is null before the map starts to be destroyed, so code reached from there through the
  // calculation finds no half-destroyed map.
  TkvGraphicObject::Free(std::exchange(FMap, nullptr));
  FActivitys.reset();
  FAcceptable.reset();
}

void T_kv_IndastrialRiskCalculation::BeginLoad() {
  FMap->SetCalcID(ID());
  // made here, on the main thread: the load's thread may not give the calculation children
  (void)GetReports();
}

// Fixes the ids that SaveData will write, before it starts. The GetID results are dropped on
// purpose: the calls matter for what they settle in the entries, not for what they return.
void T_kv_IndastrialRiskCalculation::PrepareSave() {
  FMap->SetCalcID(ID());
  // The map gets its calculation id first and settles afterwards, so its objects settle under the
  // id they will be saved with. The positions below follow the same order.
  FMap->SettleForSave();
  // the clear before a stored calculation's save takes its inclusion rows too: all go again
  if (!IsNew())
    for (T_kv_IndastrialObject* object : FMap->Objects())
      if (auto* building = dynamic_cast<T_kv_Building*>(object))
        for (int i = 0; i < building->Inclusions()->GetCount(); ++i)
          building->Inclusions()->GetIncluding(i)->SetChanged(true);
  FPositions->CalcID = ID();
  FPositions->SetConnection(Connection());
  FPositions->SettleForSave();
  FAcceptable->IDCalc = ID();
  (void)FAcceptable->GetID();
  for (int i = 0; i < FLiterature->GetCount(); ++i) (void)FLiterature->GetItem(i)->GetID();
  for (int i = 0; i < FActivitys->Count(); ++i) (void)FActivitys->GetItem(i)->GetID();
}

void T_kv_IndastrialRiskCalculation::SetDefaults() {
  FPositions->SetConnection(Connection());
  // The id is taken away for the opening, so that no stored calculation's id takes part in it, and
  // this calculation's own is set afterwards.
  FPositions->CalcID.clear();
  FPositions->Close();
  FPositions->Open(false);
  FPositions->CalcID = ID();
  // Required entries come from the catalogue; as long as none is bound, the list gets none.
  if (FLiterature->Catalogue()) FLiterature->AddRequired();
}

void T_kv_IndastrialRiskCalculation::LoadCatalogues() {
  const QString caption = QStringLiteral("Загружаем справочник");
  const auto open = [&](TkvTable* table, const QString& name) {
    // The catalogues are shared by the application, so those an earlier calculation opened are not
    // read again and show no progress.
    if (table->GetActive()) return;
    SetProgress(caption, name);
    table->Open(false);
  };
  open(GetCombustibleCatalogGas(), QStringLiteral("Горючая нагрузка Газ"));
  open(GetCombustibleCatalogLiquid(), QStringLiteral("Горючая нагрузка Жидкость"));
  open(GetCombustibleCatalogLiquefied(), QStringLiteral("Горючая нагрузка Сжиженный газ"));
  open(GetLiteratureTable(), QStringLiteral("Литература"));
  open(GetActivitysTable(), QStringLiteral("Мероприятия"));
  // Bound after the catalogue is open, so the list has entries to refer to. The literature below
  // is bound in the same way.
  FActivitys->SetCatalogue(GetActivitysTable());
  if (!GetEquipmentClassefierTable()->GetActive()) GetEquipmentClassefierTable()->Open(false);
  FLiterature->SetCatalogue(GetLiteratureTable());
  FLiterature->Open(false);
}

void T_kv_IndastrialRiskCalculation::LoadData(TkvQuery* query) {
  // The id is checked before it is put into statement text, since the statements here are built by
  // replacing marks in a string.
  const QString id = iasql::CheckedID(ID());
  SetProgressText(kvsParamsLoading);
  query->SQL().clear();
  query->SQL() << QString(CalcRowS).replace(QStringLiteral("%CALC_ID%"), id);
  bool found = false;
  // A raised error, a refused query and an empty result all end in the same message below, so the
  // exception is swallowed and found simply stays false.
  try {
    found = query->Open() && query->Active() && !query->Eof();
  } catch (const std::exception&) {
  }
  if (!found)
    throw Exception(kvsWebEditNoticePrefix + KvApplication()->ServerURL() + kvsWebEditNoticePath +
                    kvsWebEditNoticeSuffix);
  // Must come before the query is used again, as the next statement replaces its result. It also
  // sets the status that decides about the reports at the end.
  ReadFields(query);

  query->SQL().clear();
  query->SQL() << iasql::FillID(iasql::AcceptableProbabilityS, id);
  query->Open();
  // A calculation without a stored row is not an error: the probabilities then start from their
  // defaults.
  if (query->Active() && !query->Eof())
    FAcceptable->LoadFromDataSet(query);
  else
    FAcceptable->SetDefaults();

  SetProgressText(QStringLiteral("Загрузка карты"));
  FMap->SetCalcID(id);
  FMap->LoadMap(query);

  SetProgressText(QStringLiteral("Загрузка должностей"));
  FPositions->SetConnection(Connection());
  FPositions->CalcID = id;
  FPositions->Close();
  FPositions->Open(false);

  SetProgressText(QStringLiteral("Загрузка списка литературы"));
  query->SQL().clear();
  query->SQL() << iasql::FillID(CalcLiteratureS, id);
  query->Open();
  // Copied out at once because the same query object reads the measures next.
  const std::vector<kvicalc::TBoundRow> literature = kvicalc::ReadBoundRows(query, iasql::ColIDLiterature);

  SetProgressText(QStringLiteral("Загрузка мероприятий"));
  query->SQL().clear();
  query->SQL() << iasql::FillID(CalcActivitesS, id);
  query->Open();
  const std::vector<kvicalc::TBoundRow> measures = kvicalc::ReadBoundRows(query, iasql::ColIDActivity);

  // The lists and catalogues are touched on the main thread alone. The lambda refers to local
  // vectors, so this call must not return before the lambda has finished.
  RunInMainThread([&] {
    T_kv_LiteratureTable* literatureCatalogue = GetLiteratureTable();
    FLiterature->SetCatalogue(literatureCatalogue);
    // Emptied first, so that loading the same calculation again does not double the entries.
    FLiterature->Clear();
    // A row whose entry is no longer in the catalogue is skipped. For the others SetID restores
    // the id of the stored row, which differs from the id of the catalogue entry; without it the
    // entry would lose its link to that row.
    for (const kvicalc::TBoundRow& row : literature)
      if (auto* entry = dynamic_cast<T_kv_Literature*>(literatureCatalogue->FindByID(row.Entry)))
        FLiterature->AddFromCatalogue(entry)->SetID(row.ID);
    T_kv_ActivitysTable* activityCatalogue = GetActivitysTable();
    FActivitys->SetCatalogue(activityCatalogue);
    FActivitys->Clear();
    for (const kvicalc::TBoundRow& row : measures)
      if (auto* measure = dynamic_cast<T_kv_Activity*>(activityCatalogue->FindByID(row.Entry)))
        FActivitys->AddActivity(measure)->SetID(row.ID);
  });

  // Report settings are read for a calculation with a non-zero status; with 0 the reports are
  // closed, so none from a previous load stay open.
  if (Status().Value() != 0) {
    SetProgressText(QStringLiteral("Загрузка настроек отчётов"));
    GetReports()->Open(false);
  } else {
    GetReports()->Close();
  }
}

// Called inside the transaction of SaveData, so the removal takes effect together with the
// rewritten rows and not before them.
void T_kv_IndastrialRiskCalculation::ClearOnServer(TkvQuery* query) {
  const QString text = QString(ClearD)
                           .replace(QStringLiteral("%USER_ID%"), iasql::CheckedID(KvCurrentUserId()))
                           .replace(QStringLiteral("%CALC_ID%"), iasql::CheckedID(ID()));
  kvicalc::Check(query->ExecSQL(text), kvicalc::StepFailed + text);
}

void T_kv_IndastrialRiskCalculation::SaveParameters(TkvQuery* query) {
  const QString text = GetParametersStatement();
  // The statement carries all the parameters, so the message quotes just its first 80 characters.
  kvicalc::Check(query->ExecSQL(text), kvicalc::StepFailed + text.left(80));
  QString id;
  // The false argument asks for a negative index in place of an error when the column is missing;
  // the empty id then raises the clearer message below.
  if (query->Active() && !query->Eof() && query->FieldIndex(kvicalc::ColumnID, false) >= 0)
    id = query->GetString(kvicalc::ColumnID);
  if (id.isEmpty()) throw Exception(kvicalc::ParametersFailed);
  const QString checked = iasql::CheckedID(id);
  // The server may answer with another id than the one sent. It is taken over here, and the later
  // steps of the save read it through ID().
  if (checked != ID()) SetID(checked);
}

void T_kv_IndastrialRiskCalculation::SaveData(TkvQuery* query) {
  SetProgressText(QStringLiteral("Инициализация сохранения"));
  // An exception from any step below leaves before the commit at the end, so a partly written
  // calculation is not committed here.
  kvicalc::Check(query->StartTransaction(), kvicalc::StepFailed + QStringLiteral("BEGIN"));
  // A new calculation has no rows on the server to remove.
  if (!IsNew()) ClearOnServer(query);

  SetProgressText(QStringLiteral("Сохранение параметров"));
  SaveParameters(query);
  // settled by PrepareSave: set here only for a caller that skipped it
  KvIndSettle(FAcceptable->IDCalc, ID());
  FAcceptable->SaveToServer(query);

  SetProgressText(QStringLiteral("Сохранение карты"));
  // Differs from the prepared id if the server answered with another one, or if PrepareSave was
  // skipped; an id that already fits is not set again.
  if (FMap->GetCalcID() != ID()) FMap->SetCalcID(ID());
  FMap->SaveMap(query);

  SetProgressText(QStringLiteral("Сохранение должностей"));
  // SavePositions is not given the query, so the table must sit on the calculation's own
  // connection for its writes to belong to this transaction.
  if (FPositions->GetConnection() != Connection()) FPositions->SetConnection(Connection());
  KvIndSettle(FPositions->CalcID, ID());
  FPositions->SavePositions();

  SetProgressText(QStringLiteral("Сохранение списка литературы"));
  kvicalc::Check(FLiterature->SaveToServer(query, ID()), kvicalc::StepFailed + QStringLiteral("литература"));
  SetProgressText(QStringLiteral("Сохранение мероприятий"));
  FActivitys->SaveToDB(query, ID());
  kvicalc::Check(query->Commit(), kvicalc::StepFailed + QStringLiteral("COMMIT"));
}

void T_kv_IndastrialRiskCalculation::StartOnServer(TkvQuery* query) {
  query->SQL().clear();
  // The three values are user, client address and calculation. They go in through one arg call,
  // which replaces the marks in a single pass, so a percent sign inside a value is not taken for a
  // mark.
  query->SQL() << kvicalc::StartU.arg(iasql::CheckedID(KvCurrentUserId()), KvCurrentClientIP(), iasql::CheckedID(ID()));
  query->Open();
}

// False means that the status could not be read and leaves the argument untouched, so the caller
// can tell that from a real 0. A stored null counts as 0.
bool T_kv_IndastrialRiskCalculation::QueryStatus(TkvQuery* query, int& status) {
  query->SQL().clear();
  query->SQL() << kvicalc::StatusS.arg(iasql::CheckedID(ID()));
  if (!query->Open() || !query->Active() || query->Eof()) return false;
  const kvInt value = query->GetInt(kvicalc::ColumnLastStatus);
  status = value.IsNull() ? 0 : value.Value();
  return true;
}

void T_kv_IndastrialRiskCalculation::GetFileType(TkvCalcTypeInfo& info) {
  info.Code = FileTypeCode;
  info.Key = GetFileTypeName(FileTypeCode);
  info.Name = GetFileTypeTitle(FileTypeCode);
  // No extension, because calculations of this kind are not kept in local files.
  info.Extension.clear();
}

void T_kv_IndastrialRiskCalculation::ClearData() {
  Errors()->Clear();
  FPositions->Close();
  FLiterature->Clear();
  FActivitys->Clear();
  FMap->Clear();
  InitParameters();
}

void T_kv_IndastrialRiskCalculation::AfterSave() {
  FMap->MarkObjectsSaved();
  TkvCalculation::AfterSave();
}

// Runs for a new calculation and again from ClearData, so it must reset values as well as limits:
// a parameter left out here would carry over from the calculation before.
void T_kv_IndastrialRiskCalculation::InitParameters() {
  // The tiny lower bound shuts out zero and negative densities although both bounds are inclusive.
  kvicalc::SetRange(AirDensity, 1e-10, 10, true);
  // Required, yet set to null further down: there is no default wind speed, and the user has to
  // enter one.
  kvicalc::SetRange(AverageWindSpeed, 0, 300, true);
  kvicalc::SetRange(HumanMass, 10, 200, true);
  kvicalc::SetRange(Temperature, kvicalc::MinAirTemperature, kvicalc::MaxAirTemperature, true);
  kvicalc::SetRange(CalmProbability, 0, 1, false);
  kvicalc::SetAtLeast(ContainmentTime, 0, true);
  kvicalc::SetAtLeast(PreEvacuationTime, 0, true);
  kvicalc::SetRange(MaxTemperature, kvicalc::MinAirTemperature, kvicalc::MaxAirTemperature, true);
  kvicalc::SetRange(FireballProbability, 0, 1, true);
  // required without a range
  WindDirection.GetLimits(true);
  EvacuationPathMultiplier.GetLimits(true);

  AirDensity = 1.29;
  WindDirection = 0.0;
  HumanMass = 70.0;
  Temperature = 20.0;
  EvacuationPathMultiplier = 1.35;
  CalmProbability = 0.5;
  MaxTemperature = 37.0;
  HorizontalJetProbability = 0.67;
  FireballProbability = 0.5;
  // Must follow the assignment of Temperature, from which both values are derived. At the default
  // 20 °C they come to about 1.513e-5 and 0.02514.
  AirKinematicViscosity = CalcAirKinematicViscosity(Temperature.Value());
  AirHeatConductivity = CalcAirHeatConductivity(Temperature.Value());
  PreEvacuationTime = 5.0;
  EncumberClass = 0;
  ContainmentTime = 3600.0;
  for (kvBool* flag : {&UseCascades, &HasLiquefiedGas, &ShockwaveForTankLiquid, &ShockwaveForTankGas,
                       &ShockwaveForPipelineLiquid, &ShockwaveForPipelineGas, &ResidentialAreaAffected})
    *flag = false;
  // On by default, in keeping with the two values just derived from the temperature.
  CalculateAirHeatConductivity = true;
  CalculateAirKinematicViscosity = true;
  // a cleared calculation keeps nothing of the previous one
  for (kvDouble* empty : {&DamageProbability, &AdiabatValue, &SocialRisk, &ResidentialIndividualRisk,
                          &IndividualRisk, &AverageWindSpeed, &PressureWaveShare, &Width, &Height})
    empty->SetNull();

  SetName(QString());
  SetDescription(QString());
  SetParentID(QString());
  for (const auto& column : kvicalc::TextColumns)
    (this->*column.Value).clear();
}

// Reads the current row and does not move the data set, so the caller has to make sure that there
// is one, as LoadData does.
void T_kv_IndastrialRiskCalculation::ReadFields(TkvDataSet* dataSet) {
  SetParentID(dataSet->GetString(kvicalc::ColumnIDParent));
  FOwnerUserID = dataSet->GetString(kvicalc::ColumnIDUserOwner);
  SetID(dataSet->GetString(kvicalc::ColumnID));
  SetDescription(dataSet->GetString(kvicalc::ColumnDescription));
  SetName(dataSet->GetString(kvicalc::ColumnName));
  FLog = dataSet->GetString(kvicalc::ColumnLog);
  // Reading goes by column name, so the order of columns in the select does not matter, unlike the
  // order of the arguments when saving.
  for (const auto& column : kvicalc::TextColumns)
    this->*column.Value = dataSet->GetString(QString::fromUtf16(column.Column));
  for (const auto& column : kvicalc::DoubleColumns)
    this->*column.Value = dataSet->GetDouble(QString::fromUtf16(column.Column));
  // the column is in Celsius already: no conversion
  for (const auto& column : kvicalc::TemperatureColumns)
    (this->*column.Value).Assign(dataSet->GetDouble(QString::fromUtf16(column.Column)));
  EncumberClass = dataSet->GetInt(kvicalc::ColumnEncumberClass);
  SetStatus(dataSet->GetInt(kvicalc::ColumnIDLastStatus));
  for (const auto& column : kvicalc::BoolColumns)
    this->*column.Value = dataSet->GetBool(QString::fromUtf16(column.Column));
}

void T_kv_IndastrialRiskCalculation::WriteFields(TkvDBFields* fields) {
  // Lays out the arguments in the server's order first; the values are then set by name. The
  // description, for example, is set early but still goes out after the customer.
  fields->DefineFields(kvicalc::ParameterArgs);
  fields->SetUUID(kvicalc::ColumnOperIDUser, KvCurrentUserId());
  fields->SetUUID(kvicalc::ColumnID, ID());
  fields->SetText(kvicalc::ColumnName, Name());
  fields->SetUUID(kvicalc::ColumnIDParent, ParentID());
  fields->SetText(kvicalc::ColumnDescription, Description());
  for (const auto& column : kvicalc::TextColumns)
    fields->SetText(QString::fromUtf16(column.Column), this->*column.Value);
  // The member's type must agree with the type declared for that name in ParameterArgs: this table
  // goes with kvftDouble, the flags below with kvftBoolean.
  for (const auto& column : kvicalc::DoubleColumns)
    fields->SetDouble(QString::fromUtf16(column.Column), this->*column.Value);
  for (const auto& column : kvicalc::TemperatureColumns)
    fields->SetDouble(QString::fromUtf16(column.Column), this->*column.Value);
  fields->SetInteger(kvicalc::ColumnEncumberClass, kvInt(EncumberClass.Value()));
  for (const auto& column : kvicalc::BoolColumns)
    fields->SetBoolean(QString::fromUtf16(column.Column), (this->*column.Value).Value());
}

// Just builds the text and sends nothing; SaveParameters executes it.
QString T_kv_IndastrialRiskCalculation::GetParametersStatement() {
  TkvDBFields fields;
  WriteFields(&fields);
  return iasql::FillValues(ParametersIU, &fields);
}
