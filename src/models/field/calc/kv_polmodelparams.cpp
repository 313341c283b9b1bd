/*
 * Moves the parameters of a field-model calculation between the fields of TkvPolModelParams, the
 * stored row and the drawing. WriteFields and ReadFields hold the mapping by column name, and
 * SaveToServer and LoadFromServer put the SQL around them. A save begins with SettleSaveValues,
 * which copies what comes from the drawing and sets FSettled; WriteFields then takes the copies
 * and SaveToServer drops the flag. critical_q and ef are held in kW/m² but stored in W/m², so both
 * directions convert them, and a null stays null on the way.
 */
#include "models/field/calc/kv_polmodelparams.h"

#include <QBuffer>

#include "calc/kv_cat_combustiblesubstances.h"
#include "core/kv_application.h"
#include "core/kv_mainthread.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "db/kv_useraccess.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/calc/kv_polreport.h"
#include "models/field/drawing/kv_polfireplane.h"
#include "models/field/drawing/kv_politems.h"
#include "models/field/drawing/kv_polmap.h"
#include "platform/sysutils.h"

namespace kv_polmodelparams_impl {

// FillSchemeName replaces $SCHEME_NAME$ when there is a model; without one the text goes to the
// query as it stands. The values are positional, so their order is the order in which WriteFields
// adds them.
const QString sqlCalcsIU = QStringLiteral("SELECT $SCHEME_NAME$.fn_kv_calcs_iu($VALUES$);");
const QString sqlCalcs = QStringLiteral("SELECT * FROM $SCHEME_NAME$.vw_kv_calcs;");
const QString sCalcNotFound = QStringLiteral("Расчёт не найден.");
// stored in W/m², held in kW/m²
constexpr double HeatFluxFactor = 1000.0;
// In the stored unit, because ReadFields puts it in before the conversion: 1400 / 1000 gives 1.4,
// the same as the default of a new calculation.
constexpr double StoredCriticalQ = 1400.0;
// Stored unit as well: 40000 / 1000 gives the default of 40 kW/m².
constexpr double StoredEf = 40000.0;

// Missing columns read as null: the file's rows lack the server's own.
kvDouble Double(TkvDataSet* row, const QString& name) {
  return row->FieldExists(name) ? row->GetDouble(name) : kvDouble();
}
// A missing column and a null one are treated alike here, while Double keeps both apart from a
// real number by returning null.
kvDouble DoubleOr(TkvDataSet* row, const QString& name, double missing) {
  return row->FieldExists(name) && !row->IsNull(name) ? row->GetDouble(name) : kvDouble(missing);
}
QString Text(TkvDataSet* row, const QString& name) {
  return row->FieldExists(name) ? row->GetString(name) : QString();
}
kvInt Int(TkvDataSet* row, const QString& name) { return row->FieldExists(name) ? row->GetInt(name) : kvInt(); }
kvInt64 Int64(TkvDataSet* row, const QString& name) {
  return row->FieldExists(name) ? row->GetInt64(name) : kvInt64();
}
// Null is tested before GetBool, so an unknown flag stays null and does not turn into a plain
// false.
kvBool Bool(TkvDataSet* row, const QString& name) {
  if (!row->FieldExists(name) || row->IsNull(name)) return kvBool();
  return kvBool(row->GetBool(name));
}

// The field is added even for a null value: it has to keep its place, or the arguments after it
// would move up by one.
void SetBool(TkvDBFields* fields, const QString& name, const kvBool& value) {
  TkvDBField* field = fields->AddTyped(name, kvftBoolean);
  if (!value.IsNull()) field->SetBool(value.Value());
}

// Held 1.4 becomes 1400 for storage; ToHeld is the inverse. Null is returned unchanged by both.
kvDouble ToStored(const kvDouble& held) { return held.IsNull() ? held : kvDouble(held.Value() * HeatFluxFactor); }
kvDouble ToHeld(const kvDouble& stored) {
  return stored.IsNull() ? stored : kvDouble(stored.Value() / HeatFluxFactor);
}

}  // namespace kv_polmodelparams_impl

// CreateCombustible is virtual, but during construction the version of this class runs whatever a
// derived class overrides; the qualified call makes that visible. The ranges are set once here and
// belong to the fields of this object.
TkvPolModelParams::TkvPolModelParams(TkvPolModel* model) : FModel(model) {
  // the fields stay null until a new calculation's ApplyDefaults or a read
  FCombustible.reset(TkvPolModelParams::CreateCombustible());
  // a load typed in has no id: none is made up for the row
  FCombustible->SetState(TkvDBItem::isAutoID, false);
  // ranges of the editors; nothing here refuses a value
  const auto atLeast = [](kvDouble& value, double lower, bool inclusive) {
    TDoubleLimits* limits = value.GetLimits(true);
    limits->SetLower(lower);
    limits->LowerInclusive = inclusive;
  };
  // Zero is inside the range for this group, so a delay of 0 or a critical value of 0 is accepted
  // by the limits.
  for (kvDouble* value : {&mass_combust_subst_m2, &begin_pressure_internal, &begin_pressure_external,
                          &min_oxygen_concentration, &critical_o2, &critical_co2, &critical_hcl, &critical_co,
                          &reflection_coeff, &visibility_threshold, &max_smoke_visibility_distance, &flame_height,
                          &extraction_vent_delay, &forced_vent_delay, &natural_vent_delay})
    atLeast(*value, 0, true);
  // Ventilation times start at 0.1, so unlike the delays above they cannot be 0 within their
  // range.
  for (kvDouble* value : {&extraction_ventilation_time, &forced_ventilation_time, &natural_ventilation_time})
    atLeast(*value, 0.1, true);
  // The bound is exclusive: ef has to be greater than 0, and 0 itself is out of range.
  atLeast(ef, 0, false);
  // No lower or upper bound is set for these four here.
  for (kvDouble* value : {static_cast<kvDouble*>(&begin_temperature_internal),
                          static_cast<kvDouble*>(&begin_temperature_external),
                          static_cast<kvDouble*>(&critical_temperature), &critical_q})
    value->GetLimits(true);
  // The upper end depends on the user's rights at the moment of construction. A change of rights
  // later does not reach an object that already exists.
  TInt64Limits* maxTime = max_calc_time_second.GetLimits(true);
  maxTime->SetRange(1, true, MaxCalcTimeLimit(), true);
}

// Defined here and not in the header, because the unique_ptr needs the complete
// TkvCombustibleInstance to delete it and the header only declares that class.
TkvPolModelParams::~TkvPolModelParams() = default;

// The caller owns the result; the constructor puts it straight into FCombustible. Without a model
// a plain instance stands in, so the load exists either way.
TkvCombustibleInstance* TkvPolModelParams::CreateCombustible() {
  return FModel ? FModel->CreateCombustible() : new TkvCombustibleInstance();
}

int64_t TkvPolModelParams::MaxCalcTimeLimit() {
  TkvApplication* app = KvApplicationIfExists();
  TkvUserAccess* access = app ? app->UserAccess() : nullptr;
  // With no application, no user access or no such right the shorter limit applies: 1800 s,
  // against 7200 s with the right.
  return access && access->RetIModelCalcMaxTime ? MaxCalcTimeExtended : MaxCalcTime;
}

// Assigns the fields directly, so a new flame_height does not call OnFlameHeightChanged.
// critical_q and ef are copied without conversion, since the defaults are already in kW/m². The
// fire plane's ids, report_format, drawing_scale and free_volume are left as they were.
void TkvPolModelParams::ApplyDefaults() {
  const TkvPolModelDefaultParams& d = FDefaults;
  mass_combust_subst_m2 = d.mass_combust_subst_m2;
  begin_temperature_internal = d.begin_temperature_internal;
  begin_temperature_external = d.begin_temperature_external;
  critical_temperature = d.critical_temperature;
  begin_pressure_internal = d.begin_pressure_internal;
  begin_pressure_external = d.begin_pressure_external;
  min_oxygen_concentration = d.min_oxygen_concentration;
  // These two have no default: a new calculation has no times of its own until a full read brings
  // them.
  calc_time_second.SetNull();
  fire_time_second.SetNull();
  max_calc_time_second = d.max_calc_time_second;
  critical_o2 = d.critical_o2;
  critical_co2 = d.critical_co2;
  critical_hcl = d.critical_hcl;
  critical_co = d.critical_co;
  critical_q = d.critical_q;
  reflection_coeff = d.reflection_coeff;
  visibility_threshold = d.visibility_threshold;
  max_smoke_visibility_distance = d.max_smoke_visibility_distance;
  dx = d.dx;
  dy = d.dy;
  dz = d.dz;
  flame_height = d.flame_height;
  extraction_ventilation_time = d.extraction_ventilation_time;
  forced_ventilation_time = d.forced_ventilation_time;
  natural_ventilation_time = d.natural_ventilation_time;
  extraction_vent_delay = d.extraction_vent_delay;
  forced_vent_delay = d.forced_vent_delay;
  natural_vent_delay = d.natural_vent_delay;
  ef = d.ef;
  fire_extinguishing_device = d.fire_extinguishing_device;
  debug = false;
  version = d.version;
  count_restart_video.SetNull();
  // The eight numbers go to null, so the load has to be chosen or typed in. Its name, SourceID,
  // TSt and LinearSpeedHalved are not touched.
  if (TkvCombustibleInstance* load = FCombustible.get())
    for (kvDouble* value :
         {&load->Q, &load->LinSpeed, &load->PsiUd, &load->Dm, &load->LO2, &load->LCo, &load->LCo2, &load->LHcl})
      value->SetNull();
}

void TkvPolModelParams::SettleSaveValues() {
  // The copies of an earlier save are dropped first. If there is no map, the save then writes no
  // graphic, no volume and false for the 3D error, and not the values of the last time.
  FGraphicData.clear();
  FSettledFreeVolume.SetNull();
  FSettledError3D = false;
  FSettled = true;
  // These three are called for what they store: each puts its result into the field that
  // WriteFields takes while FSettled is set.
  GetFireRoomId();
  GetFireVertexId();
  GetReportFormat();
  TkvPolMap* map = FModel ? FModel->GetMap() : nullptr;
  if (!map) return;
  FSettledError3D = map->GetError3D();
  FSettledFreeVolume = map->GetTotalVolume();
  TkvGraphicObject* layer = map->GetUserLayer();
  // FGraphicData stays null here, which WriteGraphicData turns into a field without a value.
  if (!layer || layer->GetChildCount() == 0) return;
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  layer->SaveToStream(&buffer);
  FGraphicData = buffer.data();
  // an empty stream still is a value
  if (FGraphicData.isNull()) FGraphicData = QByteArray("");
}

// Null and empty differ: null adds a typed field with no value, while an empty array is sent as a
// value of zero bytes. Either way the field is present, so the argument count stays the same.
void TkvPolModelParams::WriteGraphicData(TkvDBFields* fields) {
  if (FGraphicData.isNull())
    fields->AddTyped(QStringLiteral("graphic_data"), kvftBytea);
  else
    fields->SetBytes(QStringLiteral("graphic_data"), FGraphicData);
}

void TkvPolModelParams::ReadGraphicData(TkvDataSet* row) {
  const QString name = QStringLiteral("graphic_data");
  // Without a value the layer is left as it is; it is not emptied.
  if (!row->FieldExists(name) || row->IsNull(name)) return;
  TkvPolMap* map = FModel ? FModel->GetMap() : nullptr;
  if (!map) return;
  // Opened for both directions, because GetBinary fills the buffer and LoadFromStream reads it
  // afterwards.
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  if (!row->GetBinary(name, &buffer)) return;
  // Filling leaves the position at the end, and reading from there would yield nothing.
  buffer.seek(0);
  // the layer is a graphic of the drawing: read on the drawing's thread
  RunInMainThread([&] {
    // The lambda uses the local buffer and map by reference, so it must have finished before this
    // method returns. Errors end here because ReadFields still has the drawing scale and the unit
    // conversions to do after this call.
    try {
      if (TkvGraphicObject* layer = map->GetUserLayer()) layer->LoadFromStream(&buffer);
    } catch (...) {
    }
  });
}

// Overwrites id_fire_vertex each time. Without a map or a fire plane the id becomes empty, even if
// ReadFields had just read one from the row.
QString TkvPolModelParams::GetFireVertexId() {
  TkvPolMap* map = FModel ? FModel->GetMap() : nullptr;
  TkvPolFirePlane* plane = map ? map->GetFirePlane() : nullptr;
  id_fire_vertex = plane ? plane->FirePointVertexID : QString();
  return id_fire_vertex;
}

// The same rule as for the vertex, with one more step: a plane that lies in no room also gives an
// empty id.
QString TkvPolModelParams::GetFireRoomId() {
  TkvPolMap* map = FModel ? FModel->GetMap() : nullptr;
  TkvPolFirePlane* plane = map ? map->GetFirePlane() : nullptr;
  TkvPolDBGItem* room = plane ? plane->GetRoom() : nullptr;
  id_fire_rooms = room ? room->GetID() : QString();
  return id_fire_rooms;
}

// Unlike the two ids, the text is kept when there is no report: what the last read brought in is
// returned and written again.
QString TkvPolModelParams::GetReportFormat() {
  if (TkvPolReport* report = FModel ? FModel->GetReport() : nullptr) report_format = report->GetRequestXML();
  return report_format;
}

void TkvPolModelParams::SetFlameHeight(const kvDouble& value) {
  // An equal value ends here, so a handler that sets the same height again does not start another
  // round of calls.
  if (value == flame_height) return;
  flame_height = value;
  // The value is stored before either handler runs, so both see the new height. The handler of
  // these parameters comes first, then the model's, which gets the model as sender.
  if (OnFlameHeightChanged) OnFlameHeightChanged(this);
  if (FModel && FModel->OnFlameHeightChanged) FModel->OnFlameHeightChanged(FModel);
}

// The order of the calls is part of the contract with the server function: a field added, removed
// or moved here shifts the arguments behind it. Needs the combustible load, which the constructor
// made. A full write must follow SettleSaveValues, because free_volume and graphic_data come from
// the settled copies whatever FSettled says.
void TkvPolModelParams::WriteFields(TkvDBFields* fields, bool full) {
  using namespace kv_polmodelparams_impl;
  TkvPolMap* map = FModel ? FModel->GetMap() : nullptr;
  TkvCombustibleInstance* load = FCombustible.get();
  fields->SetText(QStringLiteral("name"), FModel ? FModel->Name() : QString());
  fields->SetText(QStringLiteral("description"), FModel ? FModel->Description() : QString());
  // Takes the third place in a full write, so id_fire_rooms is fourth there and third in the short
  // form.
  if (full) fields->SetUUID(QStringLiteral("id_parent"), FModel ? FModel->ParentID() : QString());
  // settled before a save: the drawing is not read off its thread
  fields->SetUUID(QStringLiteral("id_fire_rooms"), FSettled ? id_fire_rooms : GetFireRoomId());
  fields->SetUUID(QStringLiteral("id_fire_vertex"), FSettled ? id_fire_vertex : GetFireVertexId());
  // the catalogue entry the load was taken from, as the load editor chose it
  fields->SetUUID(QStringLiteral("id_combustible_substance"), load->SourceID);
  fields->SetDouble(QStringLiteral("mass_combust_subst_m2"), mass_combust_subst_m2);
  // The three temperatures pass through ToCelsius, so the stored number is in degrees Celsius.
  fields->SetDouble(QStringLiteral("begin_temperature_internal"), kvTemperature::ToCelsius(begin_temperature_internal));
  fields->SetDouble(QStringLiteral("begin_pressure_internal"), begin_pressure_internal);
  fields->SetDouble(QStringLiteral("begin_temperature_external"), kvTemperature::ToCelsius(begin_temperature_external));
  fields->SetDouble(QStringLiteral("begin_pressure_external"), begin_pressure_external);
  fields->SetDouble(QStringLiteral("min_oxygen_concentration"), min_oxygen_concentration);
  SetBool(fields, QStringLiteral("is_linear_speed_crop2_10min"), load->LinearSpeedHalved);
  fields->SetText(QStringLiteral("after_calc_mode"), FModel ? FModel->GetAfterCalcModeText() : QString());
  fields->SetText(QStringLiteral("report_format"), FSettled ? report_format : GetReportFormat());
  fields->SetBigInt(QStringLiteral("max_calc_time_second"), max_calc_time_second);
  fields->SetDouble(QStringLiteral("critical_temperature"), kvTemperature::ToCelsius(critical_temperature));
  fields->SetDouble(QStringLiteral("critical_o2"), critical_o2);
  fields->SetDouble(QStringLiteral("critical_co2"), critical_co2);
  fields->SetDouble(QStringLiteral("critical_hcl"), critical_hcl);
  fields->SetDouble(QStringLiteral("critical_co"), critical_co);
  fields->SetDouble(QStringLiteral("reflection_coeff"), reflection_coeff);
  fields->SetDouble(QStringLiteral("visibility_threshold"), visibility_threshold);
  fields->SetDouble(QStringLiteral("max_smoke_visibility_distance"), max_smoke_visibility_distance);
  fields->SetText(QStringLiteral("name_combustible_substance"), load->GetName());
  fields->SetDouble(QStringLiteral("q"), load->Q);
  fields->SetDouble(QStringLiteral("lin_speed"), load->LinSpeed);
  fields->SetDouble(QStringLiteral("psi_ud"), load->PsiUd);
  fields->SetDouble(QStringLiteral("dm"), load->Dm);
  fields->SetDouble(QStringLiteral("l_o2"), load->LO2);
  fields->SetDouble(QStringLiteral("l_co"), load->LCo);
  fields->SetDouble(QStringLiteral("l_co2"), load->LCo2);
  fields->SetDouble(QStringLiteral("l_hcl"), load->LHcl);
  fields->SetDouble(QStringLiteral("t_st"), load->TSt);
  fields->SetDouble(QStringLiteral("flame_height"), flame_height);
  fields->SetDouble(QStringLiteral("extraction_vent_delay"), extraction_vent_delay);
  fields->SetDouble(QStringLiteral("forced_vent_delay"), forced_vent_delay);
  fields->SetDouble(QStringLiteral("natural_vent_delay"), natural_vent_delay);
  fields->SetDouble(QStringLiteral("forced_ventilation_time"), forced_ventilation_time);
  fields->SetDouble(QStringLiteral("extraction_ventilation_time"), extraction_ventilation_time);
  fields->SetDouble(QStringLiteral("natural_ventilation_time"), natural_ventilation_time);
  // The volume settled from the map is written, not the free_volume field, which only holds what
  // the server last returned.
  if (full) fields->SetDouble(QStringLiteral("free_volume"), FSettledFreeVolume);
  SetBool(fields, QStringLiteral("fire_extinguishing_device"), fire_extinguishing_device);
  // The condition binds as settled copy, else (map and its flag), so an unsettled write without a
  // map gives false.
  fields->SetBoolean(QStringLiteral("error_3d"), FSettled ? FSettledError3D : map && map->GetError3D());
  // Converted in the argument only; the fields themselves stay in kW/m², so writing twice gives
  // the same numbers.
  fields->SetDouble(QStringLiteral("critical_q"), ToStored(critical_q));
  fields->SetDouble(QStringLiteral("ef"), ToStored(ef));
  if (full) WriteGraphicData(fields);
}

// Assigns the fields directly and so calls no flame height handler. A column that the row lacks
// sets most fields to null rather than keeping the old value. The last lines work on what was read
// above them and must stay at the end.
void TkvPolModelParams::ReadFields(TkvDataSet* row, bool full) {
  using namespace kv_polmodelparams_impl;
  TkvPolMap* map = FModel ? FModel->GetMap() : nullptr;
  TkvCombustibleInstance* load = FCombustible.get();
  if (FModel) {
    FModel->SetName(Text(row, QStringLiteral("name")));
    FModel->SetDescription(Text(row, QStringLiteral("description")));
  }
  id_fire_rooms = Text(row, QStringLiteral("id_fire_rooms"));
  id_fire_vertex = Text(row, QStringLiteral("id_fire_vertex"));
  mass_combust_subst_m2 = Double(row, QStringLiteral("mass_combust_subst_m2"));
  begin_temperature_internal = Double(row, QStringLiteral("begin_temperature_internal"));
  begin_pressure_internal = Double(row, QStringLiteral("begin_pressure_internal"));
  begin_temperature_external = Double(row, QStringLiteral("begin_temperature_external"));
  begin_pressure_external = Double(row, QStringLiteral("begin_pressure_external"));
  min_oxygen_concentration = Double(row, QStringLiteral("min_oxygen_concentration"));
  report_format = Text(row, QStringLiteral("report_format"));
  max_calc_time_second = Int64(row, QStringLiteral("max_calc_time_second"));
  critical_temperature = Double(row, QStringLiteral("critical_temperature"));
  critical_o2 = Double(row, QStringLiteral("critical_o2"));
  critical_co2 = Double(row, QStringLiteral("critical_co2"));
  critical_hcl = Double(row, QStringLiteral("critical_hcl"));
  critical_co = Double(row, QStringLiteral("critical_co"));
  // Still W/m² at this point, like ef below; both are divided once all columns are read.
  critical_q = DoubleOr(row, QStringLiteral("critical_q"), StoredCriticalQ);
  reflection_coeff = Double(row, QStringLiteral("reflection_coeff"));
  visibility_threshold = Double(row, QStringLiteral("visibility_threshold"));
  max_smoke_visibility_distance = Double(row, QStringLiteral("max_smoke_visibility_distance"));
  flame_height = Double(row, QStringLiteral("flame_height"));
  extraction_vent_delay = Double(row, QStringLiteral("extraction_vent_delay"));
  forced_vent_delay = Double(row, QStringLiteral("forced_vent_delay"));
  forced_ventilation_time = Double(row, QStringLiteral("forced_ventilation_time"));
  extraction_ventilation_time = Double(row, QStringLiteral("extraction_ventilation_time"));
  natural_vent_delay = Double(row, QStringLiteral("natural_vent_delay"));
  natural_ventilation_time = Double(row, QStringLiteral("natural_ventilation_time"));
  ef = DoubleOr(row, QStringLiteral("ef"), StoredEf);
  count_restart_video = Int(row, QStringLiteral("count_restart_video"));
  // The id goes through the load and is then copied to SourceID, which WriteFields sends back.
  // With isAutoID off, a row without an id is not given a new one here.
  load->SetID(Text(row, QStringLiteral("id_combustible_substance")));
  load->SourceID = load->GetID();
  load->SetName(Text(row, QStringLiteral("name_combustible_substance")));
  load->Q = Double(row, QStringLiteral("q"));
  load->LinSpeed = Double(row, QStringLiteral("lin_speed"));
  load->PsiUd = Double(row, QStringLiteral("psi_ud"));
  load->Dm = Double(row, QStringLiteral("dm"));
  load->LO2 = Double(row, QStringLiteral("l_o2"));
  load->LCo = Double(row, QStringLiteral("l_co"));
  load->LCo2 = Double(row, QStringLiteral("l_co2"));
  load->LHcl = Double(row, QStringLiteral("l_hcl"));
  // A load without this column gets 0, not null as its other numbers do.
  load->TSt = DoubleOr(row, QStringLiteral("t_st"), 0);
  load->LinearSpeedHalved = Bool(row, QStringLiteral("is_linear_speed_crop2_10min"));
  // The exception to the rule for missing columns: the present value is kept, for instance the
  // false set by ApplyDefaults.
  if (row->FieldExists(QStringLiteral("fire_extinguishing_device")))
    fire_extinguishing_device = Bool(row, QStringLiteral("fire_extinguishing_device"));
  if (map) map->SetError3D(Bool(row, QStringLiteral("error_3d")).Value());
  if (FModel) FModel->SetAfterCalcModeText(Text(row, QStringLiteral("after_calc_mode")));
  // From here on come the columns that a calculation file does not supply: identity, status,
  // times, grid steps and graphics. A short read leaves all of these fields as they are.
  if (full) {
    if (FModel) {
      FModel->SetID(Text(row, QStringLiteral("id")));
      FModel->SetStatus(Int(row, QStringLiteral("id_last_status")));
      FModel->SetParentID(Text(row, QStringLiteral("id_parent")));
    }
    debug = Bool(row, QStringLiteral("debug"));
    version = Int(row, QStringLiteral("version"));
    calc_time_second = Int64(row, QStringLiteral("calc_time_second"));
    fire_time_second = Int64(row, QStringLiteral("fire_time_second"));
    dx = Double(row, QStringLiteral("dx"));
    dy = Double(row, QStringLiteral("dy"));
    dz = Double(row, QStringLiteral("dz"));
    if (FModel) {
      FModel->SetIdStage(Int(row, QStringLiteral("id_stage")));
      FModel->SetIdStageVideo(Int(row, QStringLiteral("id_stage_video")));
    }
    free_volume = Double(row, QStringLiteral("free_volume"));
    ReadGraphicData(row);
  }
  // Set to 1 first, so a scale of 0 cannot lead to a division by zero. A scale of 0.5 gives a
  // factor of 2; a missing, null or zero scale leaves 1.
  FDrawingFactor = 1.0;
  drawing_scale = DoubleOr(row, QStringLiteral("drawing_scale"), 1.0);
  if (!drawing_scale.IsNull() && drawing_scale.Value() != 0) FDrawingFactor = 1.0 / drawing_scale.Value();
  // The one place where the two values that were read change unit: 1400 becomes 1.4 and 40000
  // becomes 40. Until this point the fields must not be used as kW/m².
  critical_q = ToHeld(critical_q);
  ef = ToHeld(ef);
}

// Expects SettleSaveValues to have run before it, on the main thread.
void TkvPolModelParams::SaveToServer(TkvQuery* query) {
  using namespace kv_polmodelparams_impl;
  TkvDBFields* fields = query->Fields();
  // The values are matched by position, so fields left from an earlier use of the query would push
  // the new ones out of place.
  fields->Clear();
  WriteFields(fields, true);
  // the next save settles again
  FSettled = false;
  // FSettled is already false when the statement runs, so after a failed save too the values have
  // to be settled again before the next try.
  query->ExecValues(FModel ? FModel->FillSchemeName(sqlCalcsIU) : sqlCalcsIU);
}

void TkvPolModelParams::LoadFromServer(TkvQuery* query) {
  using namespace kv_polmodelparams_impl;
  query->ExecSQL(FModel ? FModel->FillSchemeName(sqlCalcs) : sqlCalcs);
  // Thrown before ReadFields, so the fields keep their former values when there is no row. If
  // there are several rows, only the current one is read.
  if (!query->Active() || query->Eof()) throw Exception(sCalcNotFound);
  ReadFields(query, true);
}
