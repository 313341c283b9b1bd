// Saving and starting a room-model calculation: one transaction of the schema's write
// functions with the error finder last, and the start request.

#include "models/common/kv_modelcheck.h"
#include "models/common/kv_modelorders.h"
#include "models/common/kv_modelorders_save.h"
#include "models/room/u_rudoded_6m_model.h"

namespace {

using TParamRec = _RARADURU_6M_MODEL_CALC_PARAMETR_;
using TLoadRec = _RARADURU_6M_MODEL_COMBUSTIBLE_SUBSTANCE_;
using R = TkvArgRule;

const QString kSchema = QStringLiteral("sh_computing_crit_time_6m");

// slots: 0 user, 1 address, 2 initial temperature, 3 fire type, 4 work-zone keyword
const TkvSaveCall<TParamRec>& room_calc_call() {
  // Built once, on the first save. The list follows the argument order of fnw_calcs_iu, so an
  // entry can't be moved or dropped on its own. kv_arg names a field of the record, and kv_slot
  // takes a text that save_sql has prepared under that number.
  static const TkvSaveCall<TParamRec> call(
      "sh_computing_crit_time_6m.fnw_calcs_iu", room_model_param_fields(),
      {kv_slot(0),
       kv_slot(1),
       kv_arg("id"),
       kv_arg("name"),
       kv_arg("spill_square", R::Positive),
       kv_slot(2),
       kv_arg("heat_loss_coeff", R::Positive),
       kv_arg("is_linear_speed_crop2_10min"),
       kv_arg("reflection_coeff", R::Positive),
       kv_arg("max_smoke_visibility_distance", R::Positive),
       kv_arg("id_parent"),
       kv_arg("description"),
       kv_arg("is_geometry"),
       kv_arg("free_volume", R::Positive),
       kv_arg("is_rectangular"),
       kv_arg("width", R::Positive),
       kv_arg("height", R::Positive),
       kv_arg("length", R::Positive),
       kv_arg("area", R::Positive),
       kv_arg("platform_height", R::NonNegative),
       kv_arg("level_difference", R::NonNegative),
       kv_arg("work_zone_level", R::Positive),
       kv_arg("start_illumination", R::Positive),
       kv_slot(3),
       kv_arg("fire_zone", R::Positive),
       kv_slot(4),
       kv_arg("report_format"),
       kv_arg("after_calc_mode"),
       kv_arg("specific_heat_isobaric_flue_gas", R::Positive),
       kv_arg("free_volume_percent", R::Positive),
       kv_arg("fire_extinguishing_device")});
  return call;
}

// slots: 0 calculation id, 1 user, 2 address, 3 linear speed
const TkvSaveCall<TLoadRec>& room_load_call() {
  // The slot numbers here are not those of room_calc_call: slot 0 is the calculation the load
  // belongs to, and the load's own id follows as a field.
  static const TkvSaveCall<TLoadRec> call("sh_computing_crit_time_6m.fnw_calc_cs_iu", room_model_load_fields(),
                                          {kv_slot(0), kv_arg("id"), kv_slot(1), kv_slot(2), kv_arg("name"),
                                           kv_arg("q"), kv_slot(3), kv_arg("psi_ud"), kv_arg("dm"), kv_arg("l_o2"),
                                           kv_arg("l_co"), kv_arg("l_co2"), kv_arg("l_hcl")});
  return call;
}

// The quotes are part of the result because it goes into the SQL as it stands. A mode other than 1
// or 2 is sent as DEFAULT.
QString work_zone_keyword(int32_t mode) {
  switch (mode) {
    case 1: return QStringLiteral("'HANDLE'");
    case 2: return QStringLiteral("'CALCULATE'");
    default: return QStringLiteral("'DEFAULT'");
  }
}

}  // namespace

// Builds the whole transaction as one text. An empty result means the refusal was already shown
// and nothing may be sent. The call also changes params: it fills report_format and gives a new
// calculation its id.
QString Raraduru_6m_model_calc::save_sql() {
  // NaN or ±inf would go out as NULL and the save would still succeed
  QString refused;
  // The calculation is checked before its loads, and the first refusal found is the one shown:
  // once refused is set, the loop checks no further load.
  if (kv_nonfinite_field(room_model_param_fields(), params)) refused = kv_nonfinite_refusal(QStringLiteral("расчёта"));
  for (const TLoadRec& load : loads)
    if (refused.isEmpty() && kv_nonfinite_field(room_model_load_fields(), load))
      refused = kv_nonfinite_refusal(QStringLiteral("горючей нагрузки '") + load.name + QLatin1Char('\''));
  if (!refused.isEmpty()) {
    show_legacy_error(refused);
    return QString();
  }
  // Must come before the append below, which reads report_format as an ordinary field of params.
  params.report_format = report_format_to_xml(params.report_options);
  QString sql;
  sql.reserve(2048 + loads.count() * 300);
  sql += QLatin1String("BEGIN;");
  const QString user = sql_id(id_user);
  const QString address = sql_id(ip);
  const QString select = QStringLiteral("SELECT ") + kSchema + QLatin1Char('.');
  // A stored calculation is cleared first and then written again inside the same transaction, so
  // loads removed in the editor don't stay behind.
  if (!params.id.isEmpty())
    sql += select + QStringLiteral("fnw_calc_clear_d(") + user + QLatin1Char(',') + address + QLatin1Char(',') +
           sql_id(params.id) + QStringLiteral(");");
  else
    params.id = kv_save_sql::new_id();  // kept after a failed save: the next one clears it
  // Taken only now because a new calculation gets its id in the branch above.
  const QString calc_id = sql_id(params.id);

  kv_save_sql::TNumberTexts numbers;
  // The order is the slot order of room_calc_call. A start temperature must lie above -273.15 to
  // be sent as a number: 20 goes out as 20, while -273.15 itself becomes NULL.
  QString slots[5] = {user, address,
                      params.begin_temperature > -273.15 ? numbers.text(params.begin_temperature)
                                                         : kv_save_sql::null_text,
                      params.fire_type_radial ? QStringLiteral("'RADIAL'") : QStringLiteral("'BOTH_WAY'"),
                      work_zone_keyword(params.calc_work_zone)};
  room_calc_call().append(sql, params, slots, numbers);
  // The fourth slot stays empty here and is set anew for each load in the loop.
  QString load_slots[4] = {calc_id, user, address};
  for (const TLoadRec& load : loads) {
    // A speed of zero or less is sent as -1, whatever its stored value; 0.01 is sent as 0.01.
    load_slots[3] = load.lin_speed > 0 ? numbers.text(load.lin_speed) : QStringLiteral("-1");
    room_load_call().append(sql, load, load_slots, numbers);
  }
  // The error finder runs after the last load so that it sees the complete calculation. It stands
  // before COMMIT, so an error it raises keeps the new data from being committed.
  sql += select + QStringLiteral("fn_find_error(") + calc_id + QStringLiteral(");COMMIT;");
  return sql;
}

// An empty text is save_sql's refusal, already shown to the user, so it fails here without
// touching the database.
bool Raraduru_6m_model_calc::save() {
  const QString sql = save_sql();
  if (sql.isEmpty()) return false;
  return kv_legacy_run(db, sql, TkvRunAccept::TuplesOrCommand, {}, TkvLegacyShow(), true);
}

QString Raraduru_6m_model_calc::start_sql() const {
  return QStringLiteral("SELECT sh_computing_crit_time_6m.fn_calcs_start_u(") + sql_id(id_user) + QLatin1Char(',') +
         sql_id(ip) + QLatin1Char(',') + sql_id(params.id) + QStringLiteral(");");
}

// Sends params.id as it stands. A new calculation has no id until save_sql makes one, so it must
// be saved before it is started.
bool Raraduru_6m_model_calc::start_calc() {
  return kv_legacy_run(db, start_sql(), TkvRunAccept::TuplesOrCommand);
}
