/*
 * Turns the texts of the opening and room dialogs into checked numbers and back. The check
 * functions test fields in a fixed order and return the first refusal, a field with its message;
 * an empty result means the form may be taken. The values functions convert without checking, so
 * the matching check has to pass first. The other functions propose an opening's second rooms,
 * name and level, keep its three level texts in step and carry a room's new name into an opening's
 * name. Nothing is remembered between calls.
 */
#include "models/common/kv_dialogrules.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "models/legacy/u_j_check.h"
#include "models/legacy/u_j_symbols.h"

namespace {

const QString kRefused = QStringLiteral("В действие отказано! ");
const QString kField = QStringLiteral("В действие отказано! Поле '");
const QString kRetry = QStringLiteral(" Исправьте ошибку и повторите попытку.");

// The number a text holds with the older units' separator; false when it holds none.
bool number(const QString& text, double& value) { return try_float(text, value); }

// The outcome of the parse picks the result, so whatever a failed parse leaves in value does not
// get out.
double number_or_null(const QString& text) {
  double value = legacy_null_double;
  return number(text, value) ? value : legacy_null_double;
}

bool in_band(double value, double lo, double hi) { return lo <= value && value <= hi; }

}  // namespace

// For a round room the length of the circle, found from the area alone: area 78.54 gives radius 5
// and a wall of about 31.4. Otherwise the longer side.
double TkvDialogRoom::wall() const {
  if (round()) return 2 * std::numbers::pi * std::sqrt(area / std::numbers::pi);
  return std::max(width, length);
}

double TkvDialogRoom::floor_area() const { return round() ? area : width * length; }

// Offers a room when its floor or its ceiling lies in the first room's height range, widened by
// the hatch tolerance at both ends. With the first room from 0 to 3, a room whose floor is at 3 is
// offered. The result holds positions in rooms, in ascending order, not room numbers; a first
// outside the list gives an empty result.
std::vector<int32_t> kv_second_room_choices(const std::vector<TkvDialogRoom>& rooms, int32_t first) {
  std::vector<int32_t> offered;
  if (first < 0 || first >= static_cast<int32_t>(rooms.size())) return offered;
  const TkvDialogRoom& a = rooms[first];
  const double lo = a.floor_level - kv_hatch_tolerance;
  const double hi = a.top() + kv_hatch_tolerance;
  for (int32_t i = 0; i < static_cast<int32_t>(rooms.size()); ++i) {
    if (i == first) continue;
    if (in_band(rooms[i].floor_level, lo, hi) || in_band(rooms[i].top(), lo, hi)) offered.push_back(i);
  }
  return offered;
}

// The two height ranges must share more than a single level: rooms from 0 to 3 and from 3 to 6
// only touch, so a vertical opening between them is not allowed. Null stands for no second room
// and sets no limit.
bool kv_vertical_allowed(const TkvDialogRoom& first, const TkvDialogRoom* second) {
  if (!second) return true;
  return !(second->top() <= first.floor_level || first.top() <= second->floor_level);
}

QString kv_opening_auto_name(const QString& first, const QString& second, bool street,
                             const std::function<bool(const QString&)>& taken) {
  const QString base = street ? QStringLiteral("Из ") + first + QStringLiteral(" на улицу")
                              : QStringLiteral("Из ") + first + QStringLiteral(" в ") + second;
  QString suffix;
  // The bare name is tried first, then " (1)", " (2)" and so on. The loop ends only when taken
  // answers false, so taken must do so for some number; an empty taken accepts the bare name.
  for (int n = 1; taken && taken(base + suffix); ++n) suffix = QStringLiteral(" (%1)").arg(n);
  return base + suffix;
}

// A null second together with second_chosen means the opening leads to no room, which differs from
// nothing chosen yet, where the level is 0.
double kv_default_opening_level(const TkvDialogRoom* first, const TkvDialogRoom* second, bool second_chosen,
                                bool vertical) {
  if (!first || !second_chosen) return 0;
  // The higher of the two floors is the lowest level that lies in both rooms: floors 0 and 1.2
  // give 1.2.
  if (vertical) return second ? std::max(first->floor_level, second->floor_level) : first->floor_level;
  if (!second) return first->top();
  const double f = std::max(first->floor_level, second->floor_level);
  const double g = std::min(first->top(), second->top());
  // Midway between the higher floor and the lower ceiling. Rooms from 0 to 3 and from 3.2 to 6
  // give f = 3.2, g = 3 and a level of 3.1, the middle of the slab between them.
  return f - (f - g) / 2;
}

// source tells which text was edited: 0 the level itself, 1 the height above the first floor, 2
// the height above the second. Only the other texts are filled, so the edited one is not
// reformatted while it is typed. With floors 0 and 3, a level of 3.5 gives 3.5 and 0.5.
TkvLevelTexts kv_sync_levels(int source, const QString& text, double floor1, const double* floor2) {
  TkvLevelTexts out;
  double value = 0;
  const bool ok = number(text, value);
  // Text that holds no number blanks the dependent texts instead of leaving figures computed from
  // an earlier entry.
  const auto show = [ok](double v) { return ok ? float_to_str(v) : QString(); };
  double level = 0;
  switch (source) {
    case 0:
      level = value;
      out.level1 = show(level - floor1);
      if (floor2) out.level2 = show(level - *floor2);
      break;
    case 1:
      level = value + floor1;
      out.level = show(level);
      if (floor2) out.level2 = show(level - *floor2);
      break;
    case 2:
      // Without a second floor there is no base to count from, so nothing is derived.
      if (!floor2) break;
      level = value + *floor2;
      out.level = show(level);
      out.level1 = show(level - floor1);
      break;
    default: break;
  }
  return out;
}

// The order of the tests carries weight: list positions are tested before rooms is indexed, a text
// passes field_wrong before str_to_float reads it, and the opening's size is known before the
// slits are compared with it.
std::optional<TkvOpeningRefusal> kv_check_opening(const TkvOpeningForm& form, const std::vector<TkvDialogRoom>& rooms,
                                                  const TkvOpeningCaptions& captions) {
  using F = TkvOpeningField;
  const auto refuse = [](F field, const QString& message) { return TkvOpeningRefusal{field, message}; };
  const auto count = static_cast<int32_t>(rooms.size());
  if (form.first < 0 || form.first >= count)
    return refuse(F::placement1, kRefused + QStringLiteral("Укажите с каким помещением связан проём.") + kRetry);
  // Position 0 leads to no room and form.second is then not looked at; a negative position means
  // no choice was made.
  if (form.second_position < 0 || (form.second_position > 0 && (form.second < 0 || form.second >= count)))
    return refuse(F::placement2, kRefused + QStringLiteral("Укажите куда ведёт проём.") + kRetry);
  if (form.name.isEmpty())
    return refuse(F::name, kField + captions.name + QStringLiteral("' не может быть пустым.") + kRetry);
  if (form.name_taken)
    return refuse(F::name, kField + captions.name + QStringLiteral("' должно иметь уникальное значение.") + kRetry);

  const TkvDialogRoom& r1 = rooms[form.first];
  const TkvDialogRoom* r2 = form.second_position > 0 ? &rooms[form.second] : nullptr;
  QString message;
  // On failure check_field_text leaves its own text in message, so a refusal that follows must
  // pass message on before another field is tested.
  const auto field_wrong = [&message](const QString& caption, const QString& text, int kind) {
    return check_field_text(caption, text, kind, &message);
  };

  // Only the sizes of the chosen orientation get a value; the other ones stay 0 and are read only
  // in branches of their own orientation.
  double S = 0, W = 0, H = 0;
  if (form.horizontal) {
    if (field_wrong(captions.square, form.square, 102)) return refuse(F::square, message);
    S = str_to_float(form.square);
  } else {
    if (field_wrong(captions.width, form.width, 102)) return refuse(F::width, message);
    if (field_wrong(captions.height, form.height, 102)) return refuse(F::height, message);
    W = str_to_float(form.width);
    H = str_to_float(form.height);
    // The height may equal that of the room, here and for the second room; where the opening sits
    // is tested later, once the level is known.
    if (H > r1.height)
      return refuse(F::height, kRefused + QStringLiteral("Высота проёма не может быть больше высоты помещения.") + kRetry);
    if (r2 && H > r2->height)
      return refuse(F::height,
                    kRefused + QStringLiteral("Высота проёма не может быть больше высоты 2-ого помещения.") + kRetry);
    if (field_wrong(captions.consumption_coeff, form.consumption_coeff, 102)) return refuse(F::consumption_coeff, message);
    if (str_to_float(form.consumption_coeff) > 1)
      return refuse(F::consumption_coeff, kField + captions.consumption_coeff +
                                              QStringLiteral("' должно быть больше 0 и меньше или равно 1.") + kRetry);
  }

  // The order of these arrays matters below. In a vertical opening, entries 0 and 1 are widths
  // measured against W, and entries 2 and 3 are widths measured against H. In a horizontal one all
  // four are areas that add up against S.
  const QString* slit_texts[4] = {&form.slit_h1, &form.slit_h2, &form.slit_w1, &form.slit_w2};
  const F slit_fields[4] = {F::slit_h1, F::slit_h2, F::slit_w1, F::slit_w2};
  double slit[4] = {};
  for (int i = 0; i < 4; ++i) {
    // Zero is accepted and stands for no gap, but a text without a number is refused.
    if (!number(*slit_texts[i], slit[i]) || slit[i] < 0)
      return refuse(slit_fields[i],
                    kRefused + QStringLiteral("Щель должна быть указана в виде не отрицательного числа.") + kRetry);
  }
  // the larger of a pair takes the focus, the first on a tie
  const auto larger = [&](int a, int b) { return slit[b] > slit[a] ? slit_fields[b] : slit_fields[a]; };
  if (form.horizontal) {
    const double sum = slit[0] + slit[1] + slit[2] + slit[3];
    // Equality is refused too, so some of the area stays outside the slits. With S = 1.5 and slits
    // of 0.25, 0.5, 0.5 and 0.25 the sum is 1.5, and the refusal names the second slit: the strict
    // comparison below keeps the first of equal largest ones.
    if (sum >= S) {
      int top = 0;
      for (int i = 1; i < 4; ++i)
        if (slit[i] > slit[top]) top = i;
      return refuse(slit_fields[top], QStringLiteral("В действие отказано!Сумма площадей щелей ('") + float_to_str(sum) +
                                          QStringLiteral("' м") + sup_2 +
                                          QStringLiteral(") не может превышать или быть равной пдощади проёма.") + kRetry);
    }
  } else {
    const QString vertical_one =
        kRefused + QStringLiteral("Ширина вертикальной щели не может превышать или быть равной длине проёма.") + kRetry;
    const QString horizontal_one =
        kRefused + QStringLiteral("Ширина горизонтальной щели не может превышать или быть равной высоте проёма.") + kRetry;
    // Each slit is tested alone before the sum, so that one too wide by itself is named with its
    // own message. With W = 1, slits of 0.25 and 0.75 pass alone, add up to 1 and are refused at
    // the second, the larger.
    if (slit[0] >= W) return refuse(F::slit_h1, vertical_one);
    if (slit[1] >= W) return refuse(F::slit_h2, vertical_one);
    if (slit[0] + slit[1] >= W)
      return refuse(larger(0, 1),
                    kRefused +
                        QStringLiteral("Сумма ширин вертикальных щелей не может превышать или быть равной длине проёма.") +
                        kRetry);
    if (slit[2] >= H) return refuse(F::slit_w1, horizontal_one);
    if (slit[3] >= H) return refuse(F::slit_w2, horizontal_one);
    if (slit[2] + slit[3] >= H)
      return refuse(larger(2, 3),
                    kRefused +
                        QStringLiteral("Сумма ширин горизонтальных щелей не может превышать или быть равной высоте проёма.") +
                        kRetry);
  }

  double value = 0;
  // A close time is required only of an opening that is neither a window nor always open. A window
  // is tested for its opening temperature instead, whatever always_open says; kv_opening_values
  // makes the same split.
  if (!form.window && !form.always_open && (!number(form.close_time, value) || value < 0))
    return refuse(F::close_time,
                  kField + captions.close_time +
                      QStringLiteral("' должно быть не отрицательным числом(больше или равно 0).") + kRetry);
  if (form.window && (!number(form.opening_temperature, value) || value < -273.15))
    return refuse(F::opening_temperature,
                  kField + captions.opening_temperature +
                      QStringLiteral("' должно быть больше или равно абсолютному нулю(-273.15).") + kRetry);

  if (field_wrong(captions.level, form.level, 101)) return refuse(F::level, message);
  // Measured on the same scale as the rooms' floor_level and top(), not as a height above a floor.
  const double L = str_to_float(form.level);

  // Tests the opening's place and size against one room; second changes only the wording. S, W, H
  // and L must be final before it is called.
  const auto against = [&](const TkvDialogRoom& room, bool second) -> std::optional<TkvOpeningRefusal> {
    const QString which = second ? QStringLiteral("2-ого помещения") : QStringLiteral("помещения");
    const QString bounds = QStringLiteral("' не может выходить за границы ") + which +
                           QStringLiteral("(отметки пола,потолка).") + kRetry;
    if (form.horizontal) {
      // a hatch lies in the floor or ceiling, within the tolerance
      if (L < room.floor_level - kv_hatch_tolerance || L > room.top() + kv_hatch_tolerance)
        return refuse(F::level, kField + captions.level +
                                    QStringLiteral("' не может выходить за границы помещения(отметки пола,потолка).") +
                                    kRetry);
      // A hatch as large as the whole floor still passes.
      if (S > room.floor_area())
        return refuse(F::square,
                      kField + captions.square + QStringLiteral("' не может быть больше площади помещения.") + kRetry);
      return std::nullopt;
    }
    // A vertical opening gets no tolerance, though it may start exactly at the floor.
    if (L < room.floor_level || L > room.top()) return refuse(F::level, kField + captions.level + bounds);
    // The upper edge has to stay in the room as well: in a room from 0 to 3, level 1 with height 2
    // ends at 3 and passes, while height 2.25 is refused.
    if (H + L > room.top())
      return refuse(F::level, kField + captions.level + QStringLiteral("' + поле '") + captions.height +
                                  (second ? bounds
                                          : QStringLiteral("' не может выходить за границы(отметки пола,потолка) "
                                                           "помещения.") +
                                                kRetry));
    // One side long enough is sufficient: a room of 4 by 6 takes an opening 5 wide. A round room
    // has no sides, so the test after this one uses its circumference.
    if (!room.round() && W > room.width && W > room.length)
      return refuse(F::width, kField + captions.width + QStringLiteral("' не может выходить за границы большей границы ") +
                                  which + QStringLiteral("(длина, ширина).") + kRetry);
    if (room.round() && W > room.wall())
      return refuse(F::width, kField + captions.width + QStringLiteral("' не может выходить за границы ") + which +
                                  QStringLiteral("(длина окружности).") + kRetry);
    return std::nullopt;
  };
  if (auto refusal = against(r1, false)) return refusal;
  // The opening has to fit both rooms at once: between rooms from 0 to 3 and from 1 to 4, a
  // vertical one must lie within 1 to 3.
  if (r2)
    if (auto refusal = against(*r2, true)) return refusal;
  return std::nullopt;
}

// Call it only with a form that kv_check_opening passed against the same rooms: form.first and
// form.second are used as indexes untested. Fields that do not apply to the kind of opening keep
// the defaults of TkvOpeningValues.
TkvOpeningValues kv_opening_values(const TkvOpeningForm& form, const std::vector<TkvDialogRoom>& rooms) {
  TkvOpeningValues v;
  v.name = form.name;
  // The form holds positions in the list, the result holds the rooms' own numbers; -1 stands for
  // no second room.
  v.placement1_number = rooms[form.first].number;
  v.placement2_number = form.second_position > 0 ? rooms[form.second].number : -1;
  if (form.horizontal) {
    v.square = number_or_null(form.square);
    // The check skips the coefficient of a horizontal opening, so its text is ignored and a fixed
    // 1 is stored.
    v.consumption_coeff = 1.0;
  } else {
    v.width = number_or_null(form.width);
    v.height = number_or_null(form.height);
    v.consumption_coeff = number_or_null(form.consumption_coeff);
  }
  if (form.window) {
    v.opening_temperature = number_or_null(form.opening_temperature);
  } else if (!form.always_open) {
    v.close_time = number_or_null(form.close_time);
  }
  v.level = number_or_null(form.level);
  v.slit_h1 = number_or_null(form.slit_h1);
  v.slit_h2 = number_or_null(form.slit_h2);
  v.slit_w1 = number_or_null(form.slit_w1);
  v.slit_w2 = number_or_null(form.slit_w2);
  return v;
}

// Half the level difference is taken off and the platform height added: 0.4 and 1 give 1.7 - 0.2 +
// 1 = 2.5. The result can fall below zero, as 4 and 0 give -0.3, which kv_check_room refuses.
double kv_work_zone_level(double level_difference, double platform_height) {
  return 1.7 - level_difference / 2 + platform_height;
}

// The format codes for the number fields come from the caller in kinds. The height is tested ahead
// of the work zone and the detectors because their limits are compared with it.
std::optional<TkvRoomRefusal> kv_check_room(const TkvRoomForm& form, const TkvRoomCaptions& captions,
                                            const TkvRoomKinds& kinds) {
  using F = TkvRoomField;
  QString message;
  const auto wrong = [&message](const QString& caption, const QString& text, int kind) {
    return check_field_text(caption, text, kind, &message);
  };
  const auto refuse = [](F field, const QString& text) { return TkvRoomRefusal{field, text}; };
  if (form.name.isEmpty())
    return refuse(F::name, kField + captions.name + QStringLiteral("' не может быть пустым.") + kRetry);
  if (form.name_taken)
    return refuse(F::name, kField + captions.name + QStringLiteral("' должно иметь уникальное значение.") + kRetry);
  if (wrong(captions.floor_level, form.floor_level, kinds.floor_level)) return refuse(F::floor_level, message);
  // Only the size texts of the chosen shape are tested, so leftovers in the hidden ones do not
  // block the form.
  if (!form.rectangle) {
    if (wrong(captions.area, form.area, kinds.size)) return refuse(F::area, message);
  } else {
    if (wrong(captions.length, form.length, kinds.size)) return refuse(F::length, message);
    if (wrong(captions.width, form.width, kinds.size)) return refuse(F::width, message);
  }
  if (wrong(captions.height, form.height, kinds.size)) return refuse(F::height, message);
  if (wrong(captions.free_volume_percent, form.free_volume_percent, kinds.free_volume_percent))
    return refuse(F::free_volume_percent, message);
  // The upper limit is tested apart from the number format; exactly 100 passes.
  if (str_to_float(form.free_volume_percent) > 100)
    return refuse(F::free_volume_percent, kField + captions.free_volume_percent +
                                              QStringLiteral("' должно быть меньше или равно 100.") + kRetry);
  const double height = str_to_float(form.height);
  const QString height_field = QStringLiteral("' должно быть меньше или равно полю '") + captions.height +
                               QStringLiteral("'.") + kRetry;
  // The work zone level is either typed in or worked out from the difference and the platform
  // height. Both ways end with the same upper limit, the room's height, which itself is allowed.
  if (form.work_zone_given) {
    if (wrong(captions.work_zone_level, form.work_zone_level, kinds.work_zone)) return refuse(F::work_zone_level, message);
    if (str_to_float(form.work_zone_level) > height)
      return refuse(F::work_zone_level, kField + captions.work_zone_level + height_field);
  } else {
    if (wrong(captions.level_difference, form.level_difference, kinds.work_zone))
      return refuse(F::level_difference, message);
    if (wrong(captions.platform_height, form.platform_height, kinds.work_zone))
      return refuse(F::platform_height, message);
    // Two correct numbers can still give a level outside the room. In a room 3 high, difference 0
    // and platform 2 give 3.7 and are refused; the message shows the computed level, and the
    // platform field is named for either limit.
    const double h = kv_work_zone_level(str_to_float(form.level_difference), str_to_float(form.platform_height));
    const QString head = kField + captions.platform_height + QStringLiteral("' или поле '") + captions.level_difference +
                         QStringLiteral("' заданы не верно т.к. расчётная высота рабочей зоны(") + float_to_str(h) +
                         QStringLiteral(")  должна быть ");
    if (h > height)
      return refuse(F::platform_height,
                    head + QStringLiteral("меньше или равна полю '") + captions.height + QStringLiteral("'.") + kRetry);
    if (h < 0) return refuse(F::platform_height, head + QStringLiteral("больше или равна нулю.") + kRetry);
  }
  if (wrong(captions.start_illumination, form.start_illumination, kinds.illumination))
    return refuse(F::start_illumination, message);
  // An empty ventilation text means none was given and passes; kv_room_values leaves the value at
  // its default then.
  if (!form.vent_in.isEmpty() && wrong(captions.vent_in, form.vent_in, kinds.vent)) return refuse(F::vent_in, message);
  if (!form.vent_out.isEmpty() && wrong(captions.vent_out, form.vent_out, kinds.vent)) return refuse(F::vent_out, message);
  // The detector's height is compared with the room's height, so it is counted from the room's
  // floor here. The fields of a detector that is switched off are not tested.
  if (form.heat_detector) {
    if (wrong(captions.h_ofp_t, form.h_ofp_t, kinds.detector_height)) return refuse(F::h_ofp_t, message);
    if (str_to_float(form.h_ofp_t) > height) return refuse(F::h_ofp_t, kField + captions.h_ofp_t + height_field);
    if (wrong(captions.ofp_t, form.ofp_t, kinds.ofp_t)) return refuse(F::ofp_t, message);
  }
  if (form.smoke_detector) {
    if (wrong(captions.h_ofp_nu, form.h_ofp_nu, kinds.detector_height)) return refuse(F::h_ofp_nu, message);
    if (str_to_float(form.h_ofp_nu) > height) return refuse(F::h_ofp_nu, kField + captions.h_ofp_nu + height_field);
    if (wrong(captions.ofp_nu, form.ofp_nu, kinds.ofp_nu)) return refuse(F::ofp_nu, message);
  }
  return std::nullopt;
}

// Expects a form that kv_check_room passed. Values of the unused shape, work zone inputs or
// detectors keep the defaults of TkvRoomValues, and kv_room_form later reads from such values
// which variant was chosen.
TkvRoomValues kv_room_values(const TkvRoomForm& form) {
  TkvRoomValues v;
  v.name = form.name;
  v.floor_level = number_or_null(form.floor_level);
  if (form.rectangle) {
    v.length = number_or_null(form.length);
    v.width = number_or_null(form.width);
  } else {
    v.area = number_or_null(form.area);
  }
  v.height = number_or_null(form.height);
  v.free_volume_percent = number_or_null(form.free_volume_percent);
  if (form.work_zone_given) {
    v.work_zone_level = number_or_null(form.work_zone_level);
  } else {
    v.level_difference = number_or_null(form.level_difference);
    v.platform_height = number_or_null(form.platform_height);
    // The computed level is stored beside its two inputs, so the form can show the inputs again.
    v.work_zone_level = kv_work_zone_level(v.level_difference, v.platform_height);
  }
  v.start_illumination = number_or_null(form.start_illumination);
  if (!form.vent_in.isEmpty()) v.vent_in = number_or_null(form.vent_in);
  if (!form.vent_out.isEmpty()) v.vent_out = number_or_null(form.vent_out);
  if (form.heat_detector) {
    // The height above the room's floor becomes a level on the scale of floor_level: floor 3 and
    // height 2.5 give 5.5. floor_level must therefore be set before this line; kv_room_form
    // subtracts it again.
    v.h_ofp_t = number_or_null(form.h_ofp_t) + v.floor_level;
    v.ofp_t = number_or_null(form.ofp_t);
  }
  if (form.smoke_detector) {
    v.h_ofp_nu = number_or_null(form.h_ofp_nu) + v.floor_level;
    v.ofp_nu = number_or_null(form.ofp_nu);
  }
  return v;
}

// The reverse of kv_room_values: the switches of the form are worked out from the stored values.
// Texts that do not apply to the room, such as the area of a rectangle, stay as they are in keep.
TkvRoomForm kv_room_form(const TkvRoomValues& room, const TkvRoomForm& keep, double default_ofp_t,
                         double default_ofp_nu) {
  TkvRoomForm f = keep;
  f.name = room.name;
  f.floor_level = float_to_str(room.floor_level);
  // A negative area marks a rectangle; an area of 0 or more selects the area field.
  f.rectangle = room.area < 0;
  if (f.rectangle) {
    f.length = float_to_str(room.length);
    f.width = float_to_str(room.width);
  } else {
    f.area = float_to_str(room.area);
  }
  f.height = float_to_str(room.height);
  // One positive input is enough to show the computed variant. If both are 0, the form shows the
  // stored level as a given one, for example 1.7.
  f.work_zone_given = !(room.platform_height > 0 || room.level_difference > 0);
  if (f.work_zone_given) {
    f.work_zone_level = float_to_str(room.work_zone_level);
  } else {
    f.level_difference = float_to_str(room.level_difference);
    f.platform_height = float_to_str(room.platform_height);
  }
  f.free_volume_percent = float_to_str(room.free_volume_percent);
  f.start_illumination = float_to_str(room.start_illumination);
  // Zero or less is shown as an empty text, which the check accepts as no ventilation.
  f.vent_in = room.vent_in > 0 ? float_to_str(room.vent_in) : QString();
  f.vent_out = room.vent_out > 0 ? float_to_str(room.vent_out) : QString();
  // A temperature below absolute zero cannot be real, so it marks a room without a heat detector;
  // exactly -273.15 still counts as one.
  f.heat_detector = !(room.ofp_t < -273.15);
  if (f.heat_detector) {
    f.h_ofp_t = float_to_str(room.h_ofp_t - room.floor_level);
    f.ofp_t = float_to_str(room.ofp_t);
  } else {
    // The texts are filled even without a detector, so switching it on starts from usable values:
    // the room's own height is the largest one the check allows.
    f.h_ofp_t = f.height;
    f.ofp_t = float_to_str(default_ofp_t);
  }
  // Here presence is told by a value above 0, unlike the temperature above, where 0 is an ordinary
  // value.
  f.smoke_detector = room.ofp_nu > 0;
  if (f.smoke_detector) {
    f.h_ofp_nu = float_to_str(room.h_ofp_nu - room.floor_level);
    f.ofp_nu = float_to_str(room.ofp_nu);
  } else {
    f.h_ofp_nu = f.height;
    f.ofp_nu = float_to_str(default_ofp_nu);
  }
  return f;
}

// Looks for the old name with a space before it, as in names built by kv_opening_auto_name, and
// replaces a single occurrence. If the name is not found, the text comes back unchanged.
QString kv_rename_room_in_opening(const QString& opening, const QString& old_name, const QString& new_name) {
  const QString o = QLatin1Char(' ') + old_name;
  const QString n = QLatin1Char(' ') + new_name;
  const qsizetype p = opening.indexOf(o);
  if (p < 0) return opening;
  QString s = opening;
  // With two or more characters after the first match, the name must also be followed by a space.
  // In "Из A в B" four characters follow A, so " A " is replaced; nothing follows B, so the plain
  // match at the end is used.
  if (s.size() - (p + o.size()) >= 2) {
    // Searched again from the start, because the first match may be the beginning of a longer
    // name: in "Из A1 в A (1)" the match for A moves from A1 to the second room.
    const qsizetype q = s.indexOf(o + QLatin1Char(' '));
    if (q < 0) return s;
    return s.replace(q, o.size() + 1, n + QLatin1Char(' '));
  }
  return s.replace(p, o.size(), n);
}
