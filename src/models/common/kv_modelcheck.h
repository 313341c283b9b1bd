#pragma once
// Helpers of the older fire models' input validations: the NULL marker test, the
// unique-name test in one pass, the user's two calculation flags read at each run, and
// the check for values that are no number, which the saves would send as NULL.

#include <QString>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <variant>
#include <vector>

#include "models/common/kv_modelfields.h"
#include "models/legacy/u_j_functions.h"

// A value is set when it is not exactly the NULL marker −1e300. The marker lies below
// every bound, so "value > bound" fails and "value < cap" passes for an unset value.
inline bool kv_is_set(double value) { return value != legacy_null_double; }

// Per name, whether another entry (any other index) holds exactly the same text. Equal to
// the models' all-pairs comparison, in one hashed pass.
std::vector<bool> kv_duplicate_names(const std::vector<QString>& names);

// The logged-in user's flags of "FF_RET_IMODEL_CALC_STEP" and "FF_RET_IMODEL_CALC_MAX_TIME"
// (TkvUserAccess through KvApplication); both false without an application object or its
// access flags. Read at each validation, never cached.
struct TkvModelCalcFlags {
  bool free_step = false;      // may set the calculation step freely
  bool long_fire_time = false;  // may set a fire time above 1800 s
};
TkvModelCalcFlags kv_model_calc_flags();

// The only calculation step allowed without the step flag: the double nearest 1E-5.
inline constexpr double kv_fixed_calc_step = 0.00001;

// NaN and ±inf pass every "value <= bound" rule unnoticed and are written as NULL, so each
// rule also breaks on them. The NULL marker is a finite number.
inline bool kv_nonfinite(double value) { return !std::isfinite(value); }
template <class... T>
bool kv_nonfinite(double value, T... more) {
  return kv_nonfinite(value) || kv_nonfinite(more...);
}

// The operand blamed for (operands multiplied in order) / divisor when that is no finite
// number: the first operand that is itself no number, else the largest in magnitude (the
// first of equals). -1 when it is finite or an operand is the NULL marker (such a product
// is not sent).
int32_t kv_product_fault(std::initializer_list<double> operands, double divisor);

// The free volume the integral and zone models send for a room: floor (the area when above
// 0, else width × length) × height × percent / 100. Which of the five is blamed when it is
// no finite number; -1 when it is finite or not sent.
enum : int32_t { kv_volume_area, kv_volume_width, kv_volume_length, kv_volume_height, kv_volume_percent };
int32_t kv_free_volume_fault(double area, double width, double length, double height, double percent);

// The message tail for a value without a rule of its own that is no number, in the words of
// the edits' field check: "Поле '<caption>' должно быть действительным числом."
QString kv_not_a_number_text(const char* caption);

// The integral and zone models' values that the save sends and no rule of theirs looks at,
// as message tails ("Поле '<caption>' должно быть действительным числом.") for each that is
// no number: a room's floor level, own initial temperature, platform height and level
// difference; the load's figures copied from the catalogue.
struct TkvCaptionedNumber {
  double value;
  const char* caption;
};
std::vector<QString> kv_number_faults(std::initializer_list<TkvCaptionedNumber> fields);

template <class Room>
std::vector<QString> kv_room_number_faults(const Room& r) {
  return kv_number_faults({
      {r.floor_level, "Высота размещения относительно нулевой отметки, м"},
      {r.start_temperature_atmosphere, "Начальная температура воздуха в помещении, °C"},
      {r.platform_height, "Высота площадки, м"},
      {r.level_difference, "Разность высот пола, м"},
  });
}
template <class P>
std::vector<QString> kv_load_number_faults(const P& p) {
  return kv_number_faults({
      {p.q, "Низшая теплота сгорания горючей нагрузки"},
      {p.lin_speed, "Линейная скорость распространения пламени"},
      {p.psi_ud, "Удельная массовая скорость выгорания горючей нагрузки"},
      {p.dm, "Дымообразующая способность горючей нагрузки"},
      {p.l_o2, "Количество выделяющегося при горении О2"},
      {p.l_co, "Количество выделяющегося при горении СО"},
      {p.l_co2, "Количество выделяющегося при горении СО2"},
      {p.l_hcl, "Количество выделяющегося при горении HCl"},
  });
}

// The refusal of a save that would send a value that is no number: "В действие отказано! В
// параметрах <where> задано значение, которое не является числом. ...".
QString kv_nonfinite_refusal(const QString& where);

// The first real of the record that a save sends (its save form is not None) and that is
// no number; null when there is none.
template <class R>
const TkvField<R>* kv_nonfinite_field(const TkvFieldTable<R>& table, const R& record) {
  for (const TkvField<R>& f : table.fields())
    if (f.kind == TkvFieldKind::Real && f.save != TkvSaveForm::None &&
        kv_nonfinite(record.*std::get<double R::*>(f.member)))
      return &f;
  return nullptr;
}

// The refusal of an integral or zone save, or an empty text: the calculation, each room
// with its free volume, each opening.
template <class P, class Room, class Opening, class Rooms, class Openings>
QString kv_nonfinite_save_refusal(const P& p, const TkvFieldTable<P>& params, const Rooms& rooms,
                                  const TkvFieldTable<Room>& room_fields, const Openings& openings,
                                  const TkvFieldTable<Opening>& opening_fields) {
  if (kv_nonfinite_field(params, p)) return kv_nonfinite_refusal(QStringLiteral("расчёта"));
  for (const Room& r : rooms)
    if (kv_nonfinite_field(room_fields, r) ||
        kv_free_volume_fault(r.area, r.width, r.length, r.height, r.free_volume_percent) >= 0)
      return kv_nonfinite_refusal(QStringLiteral("помещения '") + r.name + QLatin1Char('\''));
  for (const Opening& o : openings)
    if (kv_nonfinite_field(opening_fields, o))
      return kv_nonfinite_refusal(QStringLiteral("проёма '") + o.name + QLatin1Char('\''));
  return QString();
}
