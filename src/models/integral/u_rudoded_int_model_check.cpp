// Input validation of the integral model: one message per broken rule, in rule order.
#include <algorithm>
#include <cmath>

#include "models/common/kv_modelcheck.h"
#include "models/integral/u_rudoded_int_model.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/legacy/u_j_symbols.h"

namespace {

// Checks the inputs of an integral-model calculation and appends an entry to its error list for
// each rule found broken. validate() empties the list and runs four passes in a fixed order:
// rooms, openings, the fire room with its load, then the calculation parameters. The passes share
// nothing but the calculation itself, and a finding in one does not stop the next, so a single run
// gathers the findings of all four. The outcome is read from the error list, since validate()
// returns true whatever was found.
constexpr double kIntPi = 3.141592653589793;
// the rooms a hatch joins may lie this far apart; a value just above 0.7
constexpr double kIntHatchGap = 0.700000000000001;
constexpr int32_t kIntError = 3;
// Used for a room without openings; the other findings keep the default error level.
constexpr int32_t kIntWarning = 2;

using TIntRoom = _RARADURU_INT_MODEL_PLACEMENT_;
using TIntOpening = _RARADURU_INT_MODEL_EMBRESURE_;

// Keeps a reference to the calculation, so it must not outlive it; validate() holds it as a local
// for one run.
class TIntChecker {
public:
  explicit TIntChecker(Raraduru_int_model_calc& calc) : FCalc(calc) {}

  // The entry is created first and then reached by the index add_errors returns, so no reference
  // into the list is held while it grows.
  void add(const QString& text, int32_t level = kIntError) {
    const int32_t i = FCalc.add_errors(1, level);
    FCalc.errors[i].text = text;
  }
  // The prefix opens a quote before the room name and leaves it open, so a suffix has to begin
  // with the closing quote.
  void room(const TIntRoom& r, const QString& suffix) {
    add(QStringLiteral("Ошибка в параметрах помещения '") + r.name + suffix);
  }
  // Plain literals are decoded as UTF-8, so the Cyrillic texts must reach the program in that
  // encoding.
  void room(const TIntRoom& r, const char* suffix) { room(r, QString::fromUtf8(suffix)); }
  void opening(const TIntOpening& e, const QString& suffix) {
    add(QStringLiteral("Ошибка в параметрах проёма '") + e.name + suffix);
  }
  void opening(const TIntOpening& e, const char* suffix) { opening(e, QString::fromUtf8(suffix)); }
  void calc(const QString& rest) { add(QStringLiteral("Ошибка в параметрах расчёта. ") + rest); }
  void calc(const char* rest) { calc(QString::fromUtf8(rest)); }

  void check_rooms();
  void check_openings();
  void check_fire_room();
  void check_params();

private:
  // rooms[0] is the opening's first room and rooms[1] its second. Either may be null, and a null
  // room is skipped in the comparisons.
  void check_vertical(const TIntOpening& e, const TIntRoom* rooms[2]);
  void check_horizontal(const TIntOpening& e, const TIntRoom* rooms[2]);
  Raraduru_int_model_calc& FCalc;
};

// Names are gathered beforehand because uniqueness needs the whole list; the resulting flags run
// parallel to the rooms by index.
void TIntChecker::check_rooms() {
  const auto& rooms = FCalc.placements;
  std::vector<QString> names;
  names.reserve(static_cast<size_t>(rooms.count()));
  for (const TIntRoom& r : rooms) names.push_back(r.name);
  const std::vector<bool> duplicate = kv_duplicate_names(names);
  const double begin_temperature = FCalc.params.begin_temperature;
  for (int32_t i = 0; i < rooms.count(); ++i) {
    // Names at most one operand of the volume product as the culprit, and each size rule below
    // also fires when its own operand is named.
    const TIntRoom& r = rooms[i];
    // a free volume past the double range is its largest operand's fault
    const int32_t volume = kv_free_volume_fault(r.area, r.width, r.length, r.height, r.free_volume_percent);
    if (r.name.isEmpty()) room(r, "'. Не указано наименование помещения.");
    if (duplicate[static_cast<size_t>(i)]) room(r, "'. Наименование помещение должно быть уникальным.");
    if (r.height <= 0 || kv_nonfinite(r.height) || volume == kv_volume_height)
      room(r, "'. Высота помешения должна быть больше 0 м.");
    // A negative area means the floor is given by length and width, so a side must be positive
    // just in that case. With area 20 a length of 0 passes; with area -1 it is reported. A
    // non-finite side is reported in both cases.
    if ((r.area < 0 && r.length <= 0) || kv_nonfinite(r.length) || volume == kv_volume_length)
      room(r, "'. Длина помешения должна быть больше 0 м.");
    if ((r.area < 0 && r.width <= 0) || kv_nonfinite(r.width) || volume == kv_volume_width)
      room(r, "'. Ширина помешения должна быть больше 0 м.");
    // Zero is refused, but a negative area is let through because it selects the length and width
    // form.
    if (r.area == 0 || kv_nonfinite(r.area) || volume == kv_volume_area)
      add(QStringLiteral("Ошибка в параметрах помещения '") + r.name +
          QStringLiteral("'. Площадь помешения должна быть больше 0 м.") + sup_2 + QStringLiteral("."));
    // NaN compares false with both bounds and would slip past them, hence the separate non-finite
    // test here and in the other range rules.
    if (r.free_volume_percent <= 0 || r.free_volume_percent > 100 || kv_nonfinite(r.free_volume_percent) ||
        volume == kv_volume_percent)
      room(r, "'. Процент свободного объёма помешения должен быть больше 0% и меньше или равен 100%.");
    // The work zone is compared with the room height alone, so it counts from the room's own
    // floor, unlike the detector coordinates below, which include floor_level.
    if (r.work_zone_level > r.height || kv_nonfinite(r.work_zone_level))
      room(r, "'. Высота рабочей зоны помещения не может превышать высоту помещения.");
    if (r.start_illumination <= 0 || kv_nonfinite(r.start_illumination))
      room(r, "'. Начальная освещённость помещения должна быть больше 0 лк.");
    // Ventilation flow is optional: an unset value is skipped, while a set one must be positive.
    if (kv_is_set(r.vent_in_consumption_coeff) &&
        (r.vent_in_consumption_coeff <= 0 || kv_nonfinite(r.vent_in_consumption_coeff)))
      room(r, "'. Расход приточной противодымной вентиляции помещения должен быть больше 0 кг/с.");
    if (kv_is_set(r.vent_out_consumption_coeff) &&
        (r.vent_out_consumption_coeff <= 0 || kv_nonfinite(r.vent_out_consumption_coeff)))
      room(r, "'. Расход вытяжной противодымной вентиляции помещения должен быть больше 0 кг/с.");
    // Coordinate and threshold form a pair: setting either one brings both under check, so half a
    // detector does not pass unnoticed.
    if (kv_is_set(r.h_ofp_t) || kv_is_set(r.ofp_t)) {
      if (kv_is_set(r.h_ofp_t)) {
        // The coordinate is absolute. With the floor at 3 m and a height of 2.5 m it may lie from
        // 3 to 5.5, both ends included.
        if (r.h_ofp_t < r.floor_level || r.h_ofp_t > r.floor_level + r.height || kv_nonfinite(r.h_ofp_t))
          room(r, "'. Координата размещения пожарного теплового извещателя или сплинклерного оросителя выходит за "
                  "координаты помещения.");
      } else {
        room(r, "'. Не указана координата размещения пожарного теплового извещателя или сплинклерного оросителя.");
      }
      // Strictly above the starting temperature: with 20 °C in the rooms a threshold of 20 is
      // reported, as it would be reached before the fire begins.
      if (r.ofp_t <= begin_temperature || kv_nonfinite(r.ofp_t))
        room(r, "'. Порог срабатывания пожарного теплового извещателя или сплинклерного оросителя должен быть больше "
                "начальной температуры воздуха в помещениях.");
    }
    // Same pairing as for the heat detector, but the threshold is compared with zero.
    if (kv_is_set(r.h_ofp_nu) || kv_is_set(r.ofp_nu)) {
      if (kv_is_set(r.h_ofp_nu)) {
        if (r.h_ofp_nu < r.floor_level || r.h_ofp_nu > r.floor_level + r.height || kv_nonfinite(r.h_ofp_nu))
          room(r, "'. Координата размещения пожарного дымового извещателя выходит за координаты помещения.");
      } else {
        room(r, "'. Не указана координата размещения пожарного дымового извещателя.");
      }
      if (r.ofp_nu <= 0 || kv_nonfinite(r.ofp_nu))
        room(r, "'. Порог срабатывания пожарного дымового извещателя должен быть больше 0 дБ/м.");
    }
    for (const QString& fault : kv_room_number_faults(r)) room(r, QStringLiteral("'. ") + fault);
    // A lone room has nothing to be joined to, so the warning is given from two rooms upwards.
    if (rooms.count() > 1 && r.embrasure_link_count() < 1)
      add(QStringLiteral("Внимание! В помещении '") + r.name + QStringLiteral("' нет дверных проёмов."), kIntWarning);
  }
}

// Runs for openings whose square is not set. Size, level and slit rules are judged separately, so
// one opening can collect several messages.
void TIntChecker::check_vertical(const TIntOpening& e, const TIntRoom* rooms[2]) {
  if (e.consumption_coeff <= 0 || e.consumption_coeff > 1 || kv_nonfinite(e.consumption_coeff))
    opening(e, "'. Коэффициент расхода проёма должен быть больше 0 и меньше или равен 1.");
  if (e.width <= 0 || kv_nonfinite(e.width)) {
    opening(e, "'. Ширина проёма должна быть больше 0 м.");
  } else {
    // With an area given, the limit is the circumference of a circle of that area: 25 m² gives
    // about 17.72 m. Otherwise the width must exceed both sides to be reported, so in a 4 by 6
    // room a width of 5 passes and 7 does not.
    for (int k = 0; k < 2; ++k) {
      const TIntRoom* r = rooms[k];
      if (!r) continue;
      // 2·π·√(a/π) in this order: the rounding is part of the rule
      const bool wide =
          r->area > 0 ? e.width > 2 * kIntPi * std::sqrt(r->area / kIntPi) : e.width > r->length && e.width > r->width;
      if (wide)
        opening(e, k == 0 ? "'. Ширина проёма не может быть больше длины помещения."
                          : "'. Ширина проёма не может быть больше длины 2-ого помещения.");
    }
  }
  if (e.height <= 0 || kv_nonfinite(e.height)) {
    opening(e, "'. Высота проёма должна быть больше 0 м.");
  } else {
    // Both rooms share one text here, so an opening taller than both yields the same message
    // twice.
    for (const TIntRoom* r : {rooms[0], rooms[1]})
      if (r && e.height > r->height) opening(e, "'. Высота проёма не может быть больше высоты помещения.");
  }
  if (!kv_is_set(e.level) || kv_nonfinite(e.level)) {
    opening(e, "'. Не задан уровень проёма.");
  } else {
    // Room index k also picks the wording, with the second room named as such in the message.
    for (int k = 0; k < 2; ++k) {
      const TIntRoom* r = rooms[k];
      if (!r) continue;
      if (e.level < r->floor_level || e.level > r->floor_level + r->height)
        opening(e, k == 0 ? "'. Уровень проёма выходит за координаты помещения."
                          : "'. Уровень проёма выходит за координаты 2-ого помещения.");
      // A separate rule from the level itself: in a room from 0 to 3 m, an opening at 1.5 m with
      // height 2 has a valid level but ends at 3.5 and is reported.
      if (e.level + e.height > r->floor_level + r->height)
        opening(e, k == 0 ? "'. Верхняя граница проёма(уровень + высота проёма) выходит за координаты помещения."
                          : "'. Верхняя граница проёма(уровень + высота проёма) выходит за координаты 2-ого "
                            "помещения.");
    }
  }
  // The w slits are taken from the height and the h slits from the width. Equality is reported
  // too, since nothing of the opening would remain; for the same reason a zero height with zero
  // slits brings this message besides its own.
  if (e.slit_w1 + e.slit_w2 >= e.height || kv_nonfinite(e.slit_w1, e.slit_w2))
    opening(e, "'. Сумма ширин вертикальных щелей проёма не может быть больше или равной высоте самого проёма.");
  if (e.slit_h1 + e.slit_h2 >= e.width || kv_nonfinite(e.slit_h1, e.slit_h2))
    opening(e, "'. Сумма ширин горизонтальных щелей проёма не может быть больше или равной ширине самого проёма.");
}

// Runs for openings whose square is set. The area replaces width and height in the range rules,
// and the level is allowed some distance outside the room.
void TIntChecker::check_horizontal(const TIntOpening& e, const TIntRoom* rooms[2]) {
  if (e.square <= 0 || kv_nonfinite(e.square)) {
    opening(e, QStringLiteral("'. Площадь горизонтального проёма должна быть больше 0 м") + sup_2 +
                   QStringLiteral("."));
  } else {
    for (int k = 0; k < 2; ++k) {
      const TIntRoom* r = rooms[k];
      if (!r) continue;
      // The room's floor is its area when that is positive, otherwise length times width: a 13 m²
      // hatch is too large for a 3 by 4 room.
      const bool large = r->area > 0 ? e.square > r->area : e.square > r->length * r->width;
      if (large)
        opening(e, k == 0 ? "'. Площадь горизонтального проёма не может быть больше площади помещения."
                          : "'. Площадь горизонтального проёма не может быть больше площади 2-ого помещения.");
    }
  }
  if (!kv_is_set(e.level) || kv_nonfinite(e.level)) {
    opening(e, "'. Не задан уровень проёма.");
  } else {
    for (int k = 0; k < 2; ++k) {
      const TIntRoom* r = rooms[k];
      if (!r) continue;
      // The level may lie up to 0.7 m beyond floor or ceiling: a room from 3 to 6 m accepts about
      // 2.3 to 6.7.
      if (e.level < r->floor_level - 0.7 || e.level > r->floor_level + r->height + 0.7)
        opening(e, k == 0 ? "'. Уровень проёма выходит за координаты помещения."
                          : "'. Уровень проёма выходит за координаты 2-ого помещения.");
    }
    const TIntRoom* a = rooms[0];
    const TIntRoom* b = rooms[1];
    // Either room may be the upper one, so the gap is taken both ways and the wrong way round
    // comes out negative. With a from 0 to 3 m, b starting at 3.5 leaves a gap of 0.5 and passes,
    // while b starting at 4 leaves 1 and is reported.
    if (a && b &&
        (b->floor_level - (a->floor_level + a->height) > kIntHatchGap ||
         a->floor_level - (b->floor_level + b->height) > kIntHatchGap))
      opening(e, "'. Проём не может соединять помещения, находящиеся на удаление друг от друга более 0.7 м.");
  }
  // All four slits are summed against the area, unlike a vertical opening, where each pair is held
  // against one side.
  if (e.slit_h1 + e.slit_h2 + e.slit_w1 + e.slit_w2 >= e.square ||
      kv_nonfinite(e.slit_h1, e.slit_h2, e.slit_w1, e.slit_w2))
    opening(e, "'. Сумма площадей щелей горизонтального проёма не может быть больше или равной площади самого "
               "проёма.");
  // a hatch's door fields are still sent
  if (kv_nonfinite(e.consumption_coeff))
    opening(e, "'. Коэффициент расхода проёма должен быть больше 0 и меньше или равен 1.");
  // For a hatch these fields need just be finite; their ranges are not applied, so a zero width
  // passes here.
  if (kv_nonfinite(e.width)) opening(e, "'. Ширина проёма должна быть больше 0 м.");
  if (kv_nonfinite(e.height)) opening(e, "'. Высота проёма должна быть больше 0 м.");
}

// Picks the rule set by whether square is set, then applies the rules common to both kinds of
// opening.
void TIntChecker::check_openings() {
  const double begin_temperature = FCalc.params.begin_temperature;
  for (const TIntOpening& e : FCalc.embrasures) {
    // an opening whose first room was not found is reported and checked without it
    if (!FCalc.placements.valid(e.placement1))
      opening(e, "'. Не указано помещение которому пренадлежит данный проём.");
    // A room index that is not valid turns into a null pointer, which lets the remaining rules run
    // for the room that does exist.
    const TIntRoom* rooms[2] = {FCalc.placements.at_or_null(e.placement1), FCalc.placements.at_or_null(e.placement2)};
    if (!kv_is_set(e.square)) check_vertical(e, rooms);
    else check_horizontal(e, rooms);
    if (kv_is_set(e.opening_temperature) &&
        (e.opening_temperature <= begin_temperature || kv_nonfinite(e.opening_temperature)))
      opening(e, "'. Температура вскрытия проёма должна быть больше начальной температуры воздуха в помещениях.");
    // Zero is a permitted closing time, meaning from the very start, whereas the opening
    // temperature above must be strictly greater than the initial one.
    if (kv_is_set(e.close_time) && (e.close_time < 0 || kv_nonfinite(e.close_time)))
      opening(e, "'. Время закрытия проёма должно быть больше или равно 0 с.");
  }
}

// Finds the fire room and the load by number, then tests whether the load fits on that room's
// floor.
void TIntChecker::check_fire_room() {
  const _RARADURU_INT_MODEL_CALC_PARAMETR_& p = FCalc.params;
  const int32_t fire = FCalc.find_placement_by_number(p.fire_placement_number);
  if (fire < 0) calc("Не указано помещение пожара.");
  // Without a substance list the lookup counts as not found instead of dereferencing null.
  const int32_t load =
      FCalc.combustible_substances ? FCalc.combustible_substances->index_of_number(p.combustible_substance_number) : -1;
  // A load absent from the list is not reported when it carries an id of at least 8 characters and
  // a last status other than -1.
  if (load < 0 && (p.id_combustible_substance.size() < 8 || p.id_last_status == -1))
    calc("Не указана горючая нагрузка.");
  // The size rules need the room, and placements[fire] must not be read with a negative index. An
  // unlisted load ends the pass here too, even when it was not reported.
  if (fire < 0 || load < 0) return;

  const TIntRoom& r = FCalc.placements[fire];
  // a placement value that is no number is reported whichever way the load burns
  const bool by_area = r.area > 0;
  // A negative lin_speed marks a spill. It decides which shape is measured: the spill area, or
  // else the circle and the rectangle.
  const bool spill = p.lin_speed < 0;
  const double radius = p.geom_comb_subst_radius;
  const double w = p.geom_comb_subst_w;
  const double l = p.geom_comb_subst_l;
  const bool bad_spill = kv_nonfinite(p.spill_square);
  const bool bad_radius = kv_nonfinite(radius);
  const bool bad_rect = kv_nonfinite(w, l);
  // The bad flag opens the block even when the load burns another way, and inside it forces the
  // message in whichever floor form applies, so it is reported once.
  if ((spill && p.spill_square > 0) || bad_spill) {
    if (by_area && (r.area < p.spill_square || bad_spill))
      calc("Площадь разлива горючей нагрузки не может превышать площадь помещения пожара.");
    if (!by_area && (p.spill_square > r.width * r.length || bad_spill))
      calc("Площадь разлива горючей нагрузки не может превышать площадь(длина*ширина) помещения пожара.");
  }
  // With an area the circle's area is compared: radius 2 covers about 12.57 m² and exceeds a 12 m²
  // room. With sides the diameter must fit both, so radius 2 needs at least 4 m each way.
  if ((!spill && radius > 0) || bad_radius) {
    if (by_area && (kIntPi * radius * radius > r.area || bad_radius))
      add(QStringLiteral("Ошибка в параметрах расчёта. Площадь(Pi*(радиус)") + sup_2 +
          QStringLiteral(") размещения горючей нагрузки не может превышать площадь помещения пожара."));
    if (!by_area && (2 * radius > r.width || 2 * radius > r.length || bad_radius))
      calc("Диаметр(радиус*2) размещения горючей нагрузки не может превышать длину или ширину помещения пожара.");
  }
  if ((!spill && w > 0) || bad_rect) {
    if (by_area && (w * l > r.area || bad_rect))
      calc("Площадь(ширина*длина) размещения горючей нагрузки не может превышать площадь помещения пожара.");
    if (!by_area) {
      // Sorting both pairs of sides lets the load be turned by a right angle: 4 by 2 fits a 3 by 5
      // room, since 2 ≤ 3 and 4 ≤ 5, though 4 exceeds the width of 3.
      const double a = std::min(w, l);
      const double b = std::max(w, l);
      const double c = std::min(r.width, r.length);
      const double d = std::max(r.width, r.length);
      if (a > c || b > d || bad_rect)
        calc("Прямоугольник описывающий размещение горючей нагрузки не может выходить за рамки прямоугольника "
             "описывающего пол помещения пожара.");
    }
  }
}

// Rules on the calculation as a whole. They do not depend on the fire room having been found.
void TIntChecker::check_params() {
  const _RARADURU_INT_MODEL_CALC_PARAMETR_& p = FCalc.params;
  const TkvModelCalcFlags flags = kv_model_calc_flags();
  // Decides which ventilation timing counts: with a detector of either kind it is the delay,
  // without one the switch-on time.
  const bool detectors = p.smoke_detector_count > 0 || p.heat_detector_count > 0;
  if (p.mass_combust_subst_m2 <= 0 || kv_nonfinite(p.mass_combust_subst_m2))
    calc("Масса горючей нагрузки на единицу площади поверхности пола должна быть больше нуля.");
  if (p.adiabat_value <= 0 || kv_nonfinite(p.adiabat_value)) calc("Показатель адиабаты должен быть больше нуля.");
  if (p.begin_temperature < -273.15 || kv_nonfinite(p.begin_temperature))
    calc("Начальная температура воздуха в помещениях не может быть меньше абсолютного нуля (-273.15°C).");
  if (p.atmospheric_temperature < -273.15 || kv_nonfinite(p.atmospheric_temperature))
    calc("Температура воздуха в помещениях не может быть меньше абсолютного нуля (-273.15°C).");
  if (p.pressure_at_zero <= 0 || kv_nonfinite(p.pressure_at_zero))
    calc("Давление на нулевой отметке должно быть больше нуля.");
  if (p.specific_heat_isobaric <= 0 || kv_nonfinite(p.specific_heat_isobaric))
    calc("Удельная изобарная теплоёмкость должна быть больше нуля.");
  // Optional coefficients are skipped while unset; once set, both 0 and 1 are allowed.
  if (kv_is_set(p.heat_loss_coeff) &&
      (p.heat_loss_coeff < 0 || p.heat_loss_coeff > 1 || kv_nonfinite(p.heat_loss_coeff)))
    calc("Коэффициент теплопотерь должен быть больше или равен нулю и меньше или равен единице.");
  if (kv_is_set(p.completeness_combustion_coeff) &&
      (p.completeness_combustion_coeff < 0 || p.completeness_combustion_coeff > 1 ||
       kv_nonfinite(p.completeness_combustion_coeff)))
    calc("Коэффициент полноты сгорания должен быть больше или равен нулю и меньше или равен единице.");
  if (p.min_oxygen_concentration < 0 || kv_nonfinite(p.min_oxygen_concentration))
    calc("Концентрация кислорода, при которой прекращается горение, должна быть больше или равна нулю.");
  // With a free step the value must lie strictly between 0 and 1. Otherwise it must equal the
  // fixed step exactly, and NaN fails that comparison as well.
  if (flags.free_step) {
    if (p.count_step <= 0 || kv_nonfinite(p.count_step)) calc("Шаг расчёта должен быть больше нуля.");
    if (p.count_step >= 1) calc("Шаг расчёта должен быть меньше еденицы.");
  } else if (p.count_step != kv_fixed_calc_step) {
    calc("Шаг расчёта должен быть равен 1E-5(0.00001).");
  }
  if (p.max_calc_time_second < 1) calc("Максимальное время пожара должно быть больше нуля.");
  // The upper limit falls away when long fire times are allowed; exactly 1800 s still passes.
  if (!flags.long_fire_time && p.max_calc_time_second > 1800)
    calc("Максимальное время пожара должно быть меньше или равно 1800 с.");
  // A negative delay matters just when detectors and exhaust vents both exist, but a non-finite
  // one is reported regardless.
  if ((detectors && p.exhaust_vent_count > 0 && p.extraction_vent_delay < 0) || kv_nonfinite(p.extraction_vent_delay))
    calc("Время инерционности вытяжной противодымной вентиляции должно быть больше или равно нулю.");
  if ((detectors && p.supply_vent_count > 0 && p.forced_vent_delay < 0) || kv_nonfinite(p.forced_vent_delay))
    calc("Время инерционности приточной противодымной вентиляции должно быть больше или равно нулю.");
  // The counterpart for rooms without detectors: here the switch-on time must not be negative.
  if ((!detectors && p.exhaust_vent_count > 0 && p.extraction_ventilation_time < 0) ||
      kv_nonfinite(p.extraction_ventilation_time))
    calc("Время включения вытяжной противодымной вентиляции должно быть больше или равно нулю.");
  if ((!detectors && p.supply_vent_count > 0 && p.forced_ventilation_time < 0) ||
      kv_nonfinite(p.forced_ventilation_time))
    calc("Время включения приточной противодымной вентиляции должно быть больше или равно нулю.");
  // Detectors need at least one vent of either kind to act on; supply or exhaust alone is enough.
  if (p.smoke_detector_count > 0 && p.exhaust_vent_count == 0 && p.supply_vent_count == 0)
    calc("В помещениях установлены дымовые пожарные извещатели, но нет приточной или вытяжной противодымной "
         "вентиляции.");
  if (p.heat_detector_count > 0 && p.exhaust_vent_count == 0 && p.supply_vent_count == 0)
    calc("В помещениях установлены тепловые пожарные извещатели или спринклерные оросители, но нет приточной или "
         "вытяжной противодымной вентиляции.");
  // A value counts as given when positive, so a time of 0 beside a delay of 30 is no conflict.
  if (p.forced_ventilation_time > 0 && p.forced_vent_delay > 0)
    calc("Нельзя указывать одновременно время включения и время инертности систем приточной противодымной "
         "вентиляции.");
  if (p.extraction_ventilation_time > 0 && p.extraction_vent_delay > 0)
    calc("Нельзя указывать одновременно время включения и время инертности систем вытяжной противодымной "
         "вентиляции.");
  if (p.critical_temperature < -273.15 || kv_nonfinite(p.critical_temperature))
    calc("Предельно допустимая температура не может быть меньше абсолютного нуля (-273.15°C).");
  // NaN compares false here and in the next rule, so a NaN limit is reported by the preceding rule
  // alone.
  if (p.critical_temperature < p.begin_temperature)
    calc("Предельно допустимая температура не может быть меньше начальной температуры воздуха в помещениях.");
  if (p.critical_temperature < p.atmospheric_temperature)
    calc("Предельно допустимая температура не может быть меньше температуры наружного воздуха.");
  if (p.critical_o2 < 0 || kv_nonfinite(p.critical_o2))
    calc("Предельно допустимая парциальная плотность O2 не может быть меньше нуля.");
  if (p.critical_co2 < 0 || kv_nonfinite(p.critical_co2))
    calc("Предельно допустимая парциальная плотность CO2 не может быть меньше нуля.");
  if (p.critical_co < 0 || kv_nonfinite(p.critical_co))
    calc("Предельно допустимая парциальная плотность CO не может быть меньше нуля.");
  if (p.critical_hcl < 0 || kv_nonfinite(p.critical_hcl))
    calc("Предельно допустимая парциальная плотность HCl не может быть меньше нуля.");
  if (p.reflection_coeff <= 0 || kv_nonfinite(p.reflection_coeff))
    calc("Коэффициент отражения предметов должен быть больше нуля.");
  if (p.visibility_threshold <= 0 || kv_nonfinite(p.visibility_threshold))
    calc("Яркосный порог чувствительности должен быть больше нуля.");
  if (p.max_smoke_visibility_distance <= 0 || kv_nonfinite(p.max_smoke_visibility_distance))
    calc("Предельная дальность видимости в дыму должна быть больше нуля.");
  for (const QString& fault : kv_load_number_faults(p)) calc(fault);
}

}  // namespace

// Clearing first keeps a repeated call from piling new findings onto those of the previous run.
bool Raraduru_int_model_calc::validate() {
  clear_errors();
  TIntChecker checker(*this);
  checker.check_rooms();
  checker.check_openings();
  checker.check_fire_room();
  checker.check_params();
  return true;
}
