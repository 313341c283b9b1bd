// Input validation of a zone-model calculation: one rule table each for rooms, openings
// and the calculation, in the order the messages are listed. Every comparison is a plain
// double comparison, so the NULL marker fails "> bound" and passes "< cap" unless a rule
// tests for a set value first.

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>

#include "models/common/kv_modelcheck.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/zone/u_rudoded_zon_model.h"

namespace {

using Calc = Raraduru_zon_model_calc;
using Room = _RARADURU_ZON_MODEL_PLACEMENT_;
using Opening = _RARADURU_ZON_MODEL_EMBRESURE_;

constexpr double pi = 3.141592653589793;
constexpr double absolute_zero = -273.15;
constexpr double level_tolerance = 0.7;
// In doubles 3.7 - 3 comes out as about 0.7000000000000002, which a plain 0.7 limit would reject.
constexpr double largest_gap = 0.700000000000001;  // just above 0.7: 3.7 - 3 passes

// The prefix ends in an opening quote and each tail begins with the closing one, so the name must
// go between them with nothing added.
const char16_t room_prefix[] = u"Ошибка в параметрах помещения '";
const char16_t opening_prefix[] = u"Ошибка в параметрах проёма '";

// What one room's rules may look at. It holds references, so it must not outlive the calculation
// or the room; validate() builds a new one on each pass of its loop.
struct TZonRoomCase {
  const Calc& calc;
  const Room& room;
  bool duplicate_name;
  // The culprit is a single code, so a bad product of otherwise acceptable sizes is charged to the
  // one dimension whose rule tests for that code.
  int32_t volume;  // the free volume's culprit (kv_free_volume_fault), -1 none
  // Either field alone counts as a detector. A half-filled one therefore still reaches the rules,
  // which then report the half that is absent.
  bool heat_detector() const { return kv_is_set(room.h_ofp_t2) || kv_is_set(room.ofp_t2); }
  bool smoke_detector() const { return kv_is_set(room.h_ofp_nu) || kv_is_set(room.ofp_nu); }
  // Both ends belong to the room: with the floor at 3 and a height of 3, the levels 3 and 6 are
  // inside and 6.1 is outside.
  bool outside(double level) const { return level < room.floor_level || level > room.floor_level + room.height; }
};

// One check and its message. The lambdas stored here capture nothing, which lets them convert to a
// plain function pointer, so whatever a rule needs has to come in through the case. The defaults
// suit the table; only room_remark overrides them.
struct TZonRoomRule {
  bool (*fails)(const TZonRoomCase&);
  const char16_t* tail;
  int32_t level = 3;
  const char16_t* prefix = room_prefix;
};

// Every rule is tried even after another has failed, so one room can yield several messages, in
// table order. Moving a row changes the order the user sees.
const TZonRoomRule room_rules[] = {
    {[](const TZonRoomCase& c) { return c.room.name.isEmpty(); }, u"'. Не указано наименование помещения."},
    {[](const TZonRoomCase& c) { return c.duplicate_name; }, u"'. Наименование помещение должно быть уникальным."},
    {[](const TZonRoomCase& c) {
       // An unset height is caught by the comparison with 0, as the marker lies below it. NaN
       // makes every comparison false, which is why it needs the separate kv_nonfinite test here
       // and in the rules below.
       return c.room.height <= 0 || kv_nonfinite(c.room.height) || c.volume == kv_volume_height;
     },
     u"'. Высота помешения должна быть больше 0 м."},
    {[](const TZonRoomCase& c) {
       // A negative area means the room is given by its sides, and only then must the length be
       // positive. With area 20 and length 0 nothing is reported here, but a length that is no
       // number is reported in both cases.
       return (c.room.area < 0 && c.room.length <= 0) || kv_nonfinite(c.room.length) || c.volume == kv_volume_length;
     },
     u"'. Длина помешения должна быть больше 0 м."},
    {[](const TZonRoomCase& c) {
       return (c.room.area < 0 && c.room.width <= 0) || kv_nonfinite(c.room.width) || c.volume == kv_volume_width;
     },
     u"'. Ширина помешения должна быть больше 0 м."},
    {[](const TZonRoomCase& c) {
       // The first test comes down to an area of exactly 0. A negative or unset area passes
       // because the two side rules take over: area 0 with length 0 gives only this message, area
       // -1 with length 0 only the length message.
       return (c.room.area >= 0 && !(c.room.area > 0)) || kv_nonfinite(c.room.area) || c.volume == kv_volume_area;
     },
     u"'. Площадь помешения должна быть больше 0 м\u00B2."},
    {[](const TZonRoomCase& c) {
       const double v = c.room.free_volume_percent;
       // Exactly 100 is accepted, and an unset percentage fails because the marker is below 0.
       return v <= 0 || v > 100 || kv_nonfinite(v) || c.volume == kv_volume_percent;
     },
     u"'. Процент свободного объёма помешения должен быть больше 0% и меньше или равен 100%."},
    {[](const TZonRoomCase& c) {
       // Only the upper end is limited, so an unset or negative level passes, as does a level
       // equal to the height.
       return c.room.work_zone_level > c.room.height || kv_nonfinite(c.room.work_zone_level);
     },
     u"'. Высота рабочей зоны помещения не может превышать высоту помещения."},
    {[](const TZonRoomCase& c) { return c.room.start_illumination <= 0 || kv_nonfinite(c.room.start_illumination); },
     u"'. Начальная освещённость помещения должна быть больше 0 лк."},
    {[](const TZonRoomCase& c) {
       const double v = c.room.vent_in_consumption_coeff;
       // The set test has to come first, since the marker would otherwise count as a value below
       // 0. An absent flow is allowed, but a flow of 0 is not.
       return kv_is_set(v) && (v <= 0 || kv_nonfinite(v));
     },
     u"'. Расход приточной противодымной вентиляции помещения должен быть больше 0 кг/с."},
    {[](const TZonRoomCase& c) {
       const double v = c.room.vent_out_consumption_coeff;
       return kv_is_set(v) && (v <= 0 || kv_nonfinite(v));
     },
     u"'. Расход вытяжной противодымной вентиляции помещения должен быть больше 0 кг/с."},
    {[](const TZonRoomCase& c) { return c.heat_detector() && !kv_is_set(c.room.h_ofp_t2); },
     u"'. Не указана координата размещения пожарного теплового извещателя или сплинклерного оросителя."},
    {[](const TZonRoomCase& c) {
       const double h = c.room.h_ofp_t2;
       // An unset coordinate belongs to the rule before this one. Without the kv_is_set test the
       // marker would lie below the floor and the same gap would be reported twice.
       return c.heat_detector() && kv_is_set(h) && (c.outside(h) || kv_nonfinite(h));
     },
     u"'. Координата размещения пожарного теплового извещателя или сплинклерного оросителя выходит за "
     u"координаты помещения."},
    // equal to the initial temperature passes (the integral model reports it)
    {[](const TZonRoomCase& c) {
       // No set test is needed: when only the coordinate was filled in, the marker in the
       // threshold is below the initial temperature and is reported here.
       return c.heat_detector() && (c.room.ofp_t2 < c.calc.param.begin_temperature || kv_nonfinite(c.room.ofp_t2));
     },
     u"'. Порог срабатывания пожарного теплового извещателя или сплинклерного оросителя должен быть больше "
     u"начальной температуры воздуха в помещениях."},
    {[](const TZonRoomCase& c) { return c.smoke_detector() && !kv_is_set(c.room.h_ofp_nu); },
     u"'. Не указана координата размещения пожарного дымового извещателя."},
    {[](const TZonRoomCase& c) {
       const double h = c.room.h_ofp_nu;
       return c.smoke_detector() && kv_is_set(h) && (c.outside(h) || kv_nonfinite(h));
     },
     u"'. Координата размещения пожарного дымового извещателя выходит за координаты помещения."},
    // a threshold of 0 passes (the integral model reports it)
    {[](const TZonRoomCase& c) { return c.smoke_detector() && (c.room.ofp_nu < 0 || kv_nonfinite(c.room.ofp_nu)); },
     u"'. Порог срабатывания пожарного дымового извещателя должен быть больше 0 дБ/м."},
};
// after every error of the room
const TZonRoomRule room_remark = {
    [](const TZonRoomCase& c) { return c.calc.placement_count() > 1 && c.room.embrasure_ref_count() <= 0; },
    u"' нет дверных проёмов.", 2, u"Внимание! В помещении '"};

// What one opening's rules may look at. Setting the area is what turns an opening into a hatch;
// without it the opening is treated as a door, and most rules apply to one kind only.
struct TZonOpeningCase {
  const Calc& calc;
  const Opening& opening;
  // A null here is reported by the first rule alone. The later rules treat a null room as nothing
  // to compare with, so no rule may dereference either pointer without a test.
  const Room* room1;  // none: not found
  const Room* room2;  // none: the outside
  // A set area of 0 or less still makes a hatch, so it gets the hatch area message and not a row
  // of door messages.
  bool horizontal() const { return kv_is_set(opening.square); }
  bool vertical() const { return !horizontal(); }
  // a level that is no number is as good as none
  bool level_set() const { return kv_is_set(opening.level) && !kv_nonfinite(opening.level); }
};

// A hatch larger than the floor of a room given by its area or by length and width.
bool square_exceeds(double square, const Room* room) {
  // No room means no limit, which lets an opening to the outside pass the checks for the second
  // room.
  if (!room) return false;
  // The area wins when it is given; otherwise the floor is length times width. For a 5 by 4 room a
  // hatch of 20 passes and one of 21 fails.
  return room->area > 0 ? square > room->area : square > room->length * room->width;
}
// The hatch's level beyond the room's floor and ceiling with the tolerance.
bool hatch_outside(double level, const Room* room) {
  if (!room) return false;
  // With the floor at 3 and a height of 3, the accepted levels run from about 2.3 to 6.7, which
  // leaves room for a slab between two storeys.
  return level < room->floor_level - level_tolerance ||
         level > room->floor_level + room->height + level_tolerance;
}
// Wider than the circumference of a round floor, or than both sides of a rectangle; the
// product in this order (the integral model multiplies 2·π first).
bool width_exceeds(double width, const Room* room) {
  if (!room) return false;
  // An area of 20 gives a radius of about 2.52 and a circumference of about 15.85, so a width of
  // 15 passes and 16 fails. Regrouping the factors can change the last bit of the result and flip
  // a width right at the limit.
  if (room->area > 0) return width > std::sqrt(room->area / pi) * 2 * pi;
  // Both sides must be exceeded, so the longer one is the limit: in a 5 by 4 room a width of 4.5
  // passes and 5.5 fails.
  return width > room->length && width > room->width;
}
// Unlike hatch_outside, this gives no tolerance: a door sill must lie between floor and ceiling,
// both included.
bool door_level_outside(double level, const Room* room) {
  if (!room) return false;
  return level < room->floor_level || level > room->floor_level + room->height;
}
bool door_top_outside(double level, double height, const Room* room) {
  if (!room) return false;
  // Touching the ceiling is allowed: in a room 3 high with its floor at 0, a door 2 high at level
  // 1 ends at 3 and passes, while one 2.1 high fails. An unset height makes the sum strongly
  // negative and passes here; the height rule reports it.
  return level + height > room->floor_level + room->height;
}

// Opening messages share one prefix and one level, which validate() supplies, so only the check
// and the tail vary.
struct TZonOpeningRule {
  bool (*fails)(const TZonOpeningCase&);
  const char16_t* tail;
};

// Hatch rules come first, then door rules, then those for both kinds. Each kind's rules must test
// horizontal() or vertical() themselves, as the loop in validate() does not filter.
const TZonOpeningRule opening_rules[] = {
    {[](const TZonOpeningCase& c) { return c.room1 == nullptr; },
     u"'. Не указано помещение которому пренадлежит данный проём."},
    // horizontal
    {[](const TZonOpeningCase& c) {
       return c.horizontal() && (c.opening.square <= 0 || kv_nonfinite(c.opening.square));
     },
     u"'. Площадь горизонтального проёма должна быть больше 0 м\u00B2."},
    {[](const TZonOpeningCase& c) {
       // The test for a positive area leaves a zero or negative hatch to the rule before, even
       // when the room's own sizes are unset and would make the limit negative.
       return c.horizontal() && c.opening.square > 0 && square_exceeds(c.opening.square, c.room1);
     },
     u"'. Площадь горизонтального проёма не может быть больше площади помещения."},
    {[](const TZonOpeningCase& c) {
       return c.horizontal() && c.opening.square > 0 && square_exceeds(c.opening.square, c.room2);
     },
     u"'. Площадь горизонтального проёма не может быть больше площади 2-ого помещения."},
    {[](const TZonOpeningCase& c) { return c.horizontal() && !c.level_set(); }, u"'. Не задан уровень проёма."},
    {[](const TZonOpeningCase& c) {
       // The level must be known first: the marker lies below any real floor and would add this
       // message to the one about the absent level.
       return c.horizontal() && c.level_set() && hatch_outside(c.opening.level, c.room1);
     },
     u"'. Уровень проёма выходит за координаты помещения."},
    {[](const TZonOpeningCase& c) {
       return c.horizontal() && c.level_set() && hatch_outside(c.opening.level, c.room2);
     },
     u"'. Уровень проёма выходит за координаты 2-ого помещения."},
    {[](const TZonOpeningCase& c) {
       if (!c.horizontal() || !c.level_set() || !c.room1 || !c.room2) return false;
       const Room& a = *c.room1;
       const Room& b = *c.room2;
       // The gap is measured both ways, since either room may be the upper one. With room1 from 0
       // to 3, a second floor at 3.7 passes and one at 3.8 fails; overlapping rooms give negative
       // gaps and pass.
       return b.floor_level - (a.floor_level + a.height) > largest_gap ||
              a.floor_level - (b.floor_level + b.height) > largest_gap;
     },
     u"'. Проём не может соединять помещения, находящиеся на удаление друг от друга более 0.7 м."},
    {[](const TZonOpeningCase& c) {
       const Opening& o = c.opening;
       // A sum equal to the hatch area already fails: four slits of 0.25 in a hatch of 1 are
       // reported. An unset slit drags the sum far below 0, so this comparison then passes.
       return c.horizontal() && (o.slit_h1 + o.slit_h2 + o.slit_w1 + o.slit_w2 >= o.square ||
                                 kv_nonfinite(o.slit_h1, o.slit_h2, o.slit_w1, o.slit_w2));
     },
     u"'. Сумма площадей щелей горизонтального проёма не может быть больше или равной площади самого проёма."},
    // vertical
    {[](const TZonOpeningCase& c) {
       // a hatch's door fields are still sent: a value that is no number is reported for both
       const double k = c.opening.consumption_coeff;
       // Exactly 1 passes. A door without a coefficient is reported, because the marker is below
       // 0, while a hatch without one is not.
       return (c.vertical() && (k <= 0 || k > 1)) || kv_nonfinite(k);
     },
     u"'. Коэффициент расхода проёма должен быть больше 0 и меньше или равен 1."},
    {[](const TZonOpeningCase& c) { return (c.vertical() && c.opening.width <= 0) || kv_nonfinite(c.opening.width); },
     u"'. Ширина проёма должна быть больше 0 м."},
    {[](const TZonOpeningCase& c) {
       // A width of 0 or less is left to the rule before this one. The same split between the sign
       // and the upper limit is used for the second room and for the height.
       return c.vertical() && c.opening.width > 0 && width_exceeds(c.opening.width, c.room1);
     },
     u"'. Ширина проёма не может быть больше длины помещения."},
    {[](const TZonOpeningCase& c) {
       return c.vertical() && c.opening.width > 0 && width_exceeds(c.opening.width, c.room2);
     },
     u"'. Ширина проёма не может быть больше длины 2-ого помещения."},
    {[](const TZonOpeningCase& c) { return (c.vertical() && c.opening.height <= 0) || kv_nonfinite(c.opening.height); },
     u"'. Высота проёма должна быть больше 0 м."},
    {[](const TZonOpeningCase& c) {
       // The room pointer is tested inline because this comparison has no helper that would absorb
       // a null.
       return c.vertical() && c.opening.height > 0 && c.room1 && c.opening.height > c.room1->height;
     },
     u"'. Высота проёма не может быть больше высоты помещения."},
    {[](const TZonOpeningCase& c) {
       return c.vertical() && c.opening.height > 0 && c.room2 && c.opening.height > c.room2->height;
     },
     u"'. Высота проёма не может быть больше высоты помещения."},
    {[](const TZonOpeningCase& c) { return c.vertical() && !c.level_set(); }, u"'. Не задан уровень проёма."},
    {[](const TZonOpeningCase& c) {
       return c.vertical() && c.level_set() && door_level_outside(c.opening.level, c.room1);
     },
     u"'. Уровень проёма выходит за координаты помещения."},
    {[](const TZonOpeningCase& c) {
       // Level and height can each be acceptable while their sum is not, so this is checked apart
       // from both.
       return c.vertical() && c.level_set() && door_top_outside(c.opening.level, c.opening.height, c.room1);
     },
     u"'. Верхняя граница проёма(уровень + высота проёма) выходит за координаты помещения."},
    {[](const TZonOpeningCase& c) {
       return c.vertical() && c.level_set() && door_level_outside(c.opening.level, c.room2);
     },
     u"'. Уровень проёма выходит за координаты 2-ого помещения."},
    {[](const TZonOpeningCase& c) {
       return c.vertical() && c.level_set() && door_top_outside(c.opening.level, c.opening.height, c.room2);
     },
     u"'. Верхняя граница проёма(уровень + высота проёма) выходит за координаты 2-ого помещения."},
    {[](const TZonOpeningCase& c) {
       const Opening& o = c.opening;
       // The slit_w pair is measured against the door's height and the slit_h pair, in the next
       // rule, against its width; swapping them would change which doors pass. Two slits of 1 in a
       // door 2 high are reported, since equality fails.
       return c.vertical() && (o.slit_w1 + o.slit_w2 >= o.height || kv_nonfinite(o.slit_w1, o.slit_w2));
     },
     u"'. Сумма ширин вертикальных щелей проёма не может быть больше или равной высоте самого проёма."},
    {[](const TZonOpeningCase& c) {
       const Opening& o = c.opening;
       return c.vertical() && (o.slit_h1 + o.slit_h2 >= o.width || kv_nonfinite(o.slit_h1, o.slit_h2));
     },
     u"'. Сумма ширин горизонтальных щелей проёма не может быть больше или равной ширине самого проёма."},
    // every opening
    {[](const TZonOpeningCase& c) {
       const double t = c.opening.opening_temperature;
       // Equality fails here, unlike the heat detector threshold in room_rules: with an initial
       // temperature of 20, an opening temperature of 20 is reported but a detector threshold of
       // 20 is not. An unset temperature is accepted.
       return kv_is_set(t) && (t <= c.calc.param.begin_temperature || kv_nonfinite(t));
     },
     u"'. Температура вскрытия проёма должна быть больше начальной температуры воздуха в помещениях."},
    {[](const TZonOpeningCase& c) {
       // A closing time of 0 is accepted, and so is an unset one, which the marker would turn into
       // a negative time without the first test.
       return kv_is_set(c.opening.close_time) && (c.opening.close_time < 0 || kv_nonfinite(c.opening.close_time));
     },
     u"'. Время закрытия проёма должно быть больше или равно 0 с."},
};

// What the calculation's rules may look at, built once per validate() after the rooms and openings
// are done. It refers to the parameters rather than copying them.
struct TZonCalcCase {
  const _RARADURU_ZON_MODEL_CALC_PARAMETR_& p;
  const Room* fire_room;  // none: no fire room
  bool has_load;
  TkvModelCalcFlags flags;
  // the load is placed only when both the fire room and the load exist
  const Room* placed() const { return has_load ? fire_room : nullptr; }
  // A negative speed selects the spill area as the size of the load; otherwise the radius or the
  // two sides are checked. An unset speed is negative too and counts as a spill.
  bool spill() const { return p.lin_speed < 0; }
  bool detectors() const { return p.count_smoke_detector > 0 || p.count_heat_detector > 0; }
  // Not the exact opposite of detectors(): with counts of -1 and 0 neither holds, and the sign
  // checks on delays and switch-on times are both skipped.
  bool no_detectors() const { return p.count_smoke_detector == 0 && p.count_heat_detector == 0; }
  bool no_vent() const { return p.count_vent_out == 0 && p.count_vent_in == 0; }
};

struct TZonCalcRule {
  bool (*fails)(const TZonCalcCase&);
  const char16_t* text;  // after "Ошибка в параметрах расчёта. "
};

const TZonCalcRule calc_rules[] = {
    {[](const TZonCalcCase& c) { return c.fire_room == nullptr; }, u"Не указано помещение пожара."},
    {[](const TZonCalcCase& c) {
       // A load that is not in the list is still accepted when its identifier has at least 8
       // characters and its status is not -1. placed() stays null in that case, so the size rules
       // below are skipped.
       return !c.has_load && (c.p.id_combustible_substance.size() < 8 || c.p.id_last_status == -1);
     },
     u"Не указана горючая нагрузка."},
    {[](const TZonCalcCase& c) {
       const Room* r = c.placed();
       const bool bad = kv_nonfinite(c.p.spill_square);
       // This rule and the next split on whether the fire room has an area, so a spill that is no
       // number is reported by exactly one of them.
       return r && r->area > 0 && ((c.spill() && c.p.spill_square > 0 && c.p.spill_square > r->area) || bad);
     },
     u"Площадь разлива горючей нагрузки не может превышать площадь помещения пожара."},
    {[](const TZonCalcCase& c) {
       const Room* r = c.placed();
       const bool bad = kv_nonfinite(c.p.spill_square);
       // The negated form sends every room the previous rule leaves out to this one, including one
       // whose area is NaN, which a test for area <= 0 would miss.
       return r && !(r->area > 0) &&
              ((c.spill() && c.p.spill_square > 0 && r->width * r->length < c.p.spill_square) || bad);
     },
     u"Площадь разлива горючей нагрузки не может превышать площадь(длина*ширина) помещения пожара."},
    {[](const TZonCalcCase& c) {
       const Room* r = c.placed();
       const double radius = c.p.geom_comb_subst_radius;
       return r && r->area > 0 &&
              ((!c.spill() && radius > 0 && pi * radius * radius > r->area) || kv_nonfinite(radius));
     },
     u"Площадь(Pi*(радиус)\u00B2) размещения горючей нагрузки не может превышать площадь помещения пожара."},
    {[](const TZonCalcCase& c) {
       const Room* r = c.placed();
       const double radius = c.p.geom_comb_subst_radius;
       // With sides known, the circle must fit between the walls and not merely have a small
       // enough area: in a 5 by 4 room a radius of 2 passes and 2.1 fails, as 4.2 is more than 4.
       return r && !(r->area > 0) &&
              ((!c.spill() && radius > 0 && (2 * radius > r->width || 2 * radius > r->length)) || kv_nonfinite(radius));
     },
     u"Диаметр(радиус*2) размещения горючей нагрузки не может превышать длину или ширину помещения пожара."},
    {[](const TZonCalcCase& c) {
       const Room* r = c.placed();
       const double w = c.p.geom_comb_subst_w;
       const double l = c.p.geom_comb_subst_l;
       return r && r->area > 0 && ((!c.spill() && w > 0 && w * l > r->area) || kv_nonfinite(w, l));
     },
     u"Площадь(ширина*длина) размещения горючей нагрузки не может превышать площадь помещения пожара."},
    {[](const TZonCalcCase& c) {
       const Room* r = c.placed();
       const double w = c.p.geom_comb_subst_w;
       const double l = c.p.geom_comb_subst_l;
       if (!r || r->area > 0) return false;
       // This comes before the spill test so that a side that is no number is reported even for a
       // spill, where the sizes are otherwise ignored.
       if (kv_nonfinite(w, l)) return true;
       if (c.spill() || !(w > 0)) return false;
       // Comparing shorter with shorter and longer with longer allows a quarter turn: in a 5 by 4
       // room a load of 3 by 5 fits either way round, but 4.5 by 4.5 fails on the shorter side.
       return std::min(w, l) > std::min(r->width, r->length) || std::max(w, l) > std::max(r->width, r->length);
     },
     u"Прямоугольник описывающий размещение горючей нагрузки не может выходить за рамки прямоугольника "
     u"описывающего пол помещения пожара."},
    {[](const TZonCalcCase& c) { return (c.placed() && c.p.flame_height <= 0) || kv_nonfinite(c.p.flame_height); },
     u"Расстояние от поверхности горения до пола должено быть больше нуля."},
    {[](const TZonCalcCase& c) {
       const Room* r = c.placed();
       // Equality fails, so a flame height of 3 in a room 3 high is reported. Values of 0 or less
       // belong to the previous rule.
       return r && c.p.flame_height > 0 && c.p.flame_height >= r->height;
     },
     u"Расстояние от поверхности горения не может быть больше или равно высоте помещения пожара."},
    {[](const TZonCalcCase& c) { return c.p.mass_combust_subst_m2 <= 0 || kv_nonfinite(c.p.mass_combust_subst_m2); },
     u"Масса горючей нагрузки на единицу площади поверхности пола должна быть больше нуля."},
    {[](const TZonCalcCase& c) {
       // Both 0 and 1 are accepted; an unset share is negative and is reported.
       return c.p.absorption_part < 0 || c.p.absorption_part > 1 || kv_nonfinite(c.p.absorption_part);
     },
     u"Доля, приходящаяся на поступающую в ограждения теплоту от выделившейся в очаге горения, должна быть "
     u"больше или равна нулю и меньше или равна единице."},
    {[](const TZonCalcCase& c) { return c.p.adiabat_value <= 0 || kv_nonfinite(c.p.adiabat_value); },
     u"Показатель адиабаты должен быть больше нуля."},
    {[](const TZonCalcCase& c) { return c.p.begin_temperature < absolute_zero || kv_nonfinite(c.p.begin_temperature); },
     u"Начальная температура воздуха в помещениях не может быть меньше абсолютного нуля (-273.15°C)."},
    {[](const TZonCalcCase& c) {
       return c.p.atmospheric_temperature < absolute_zero || kv_nonfinite(c.p.atmospheric_temperature);
     },
     u"Температура воздуха в помещениях не может быть меньше абсолютного нуля (-273.15°C)."},
    {[](const TZonCalcCase& c) { return c.p.pressure_at_zero <= 0 || kv_nonfinite(c.p.pressure_at_zero); },
     u"Давление на нулевой отметке должно быть больше нуля."},
    {[](const TZonCalcCase& c) { return c.p.specific_heat_isobaric <= 0 || kv_nonfinite(c.p.specific_heat_isobaric); },
     u"Удельная изобарная теплоёмкость должна быть больше нуля."},
    // an unset coefficient is reported (the integral model passes it)
    {[](const TZonCalcCase& c) {
       return c.p.heat_loss_coeff < 0 || c.p.heat_loss_coeff > 1 || kv_nonfinite(c.p.heat_loss_coeff);
     },
     u"Коэффициент теплопотерь должен быть больше или равен нулю и меньше или равен единице."},
    {[](const TZonCalcCase& c) {
       const double k = c.p.completeness_combustion_coeff;
       // Unlike the heat loss coefficient above, this one may be left unset, so the set test must
       // precede the range test.
       return kv_is_set(k) && (k < 0 || k > 1 || kv_nonfinite(k));
     },
     u"Коэффициент полноты сгорания должен быть больше или равен нулю и меньше или равен единице."},
    {[](const TZonCalcCase& c) {
       return c.p.min_oxygen_concentration < 0 || kv_nonfinite(c.p.min_oxygen_concentration);
     },
     u"Концентрация кислорода, при которой прекращается горение, должна быть больше или равна нулю."},
    {[](const TZonCalcCase& c) { return c.flags.free_step && (c.p.count_step <= 0 || kv_nonfinite(c.p.count_step)); },
     u"Шаг расчёта должен быть больше нуля."},
    // a step of 1 passes (the integral model reports it)
    {[](const TZonCalcCase& c) { return c.flags.free_step && c.p.count_step > 0 && c.p.count_step > 1; },
     u"Шаг расчёта должен быть меньше еденицы."},
    {[](const TZonCalcCase& c) { return !c.flags.free_step && c.p.count_step != kv_fixed_calc_step; },
     u"Шаг расчёта должен быть равен 1E-5(0.00001)."},
    {[](const TZonCalcCase& c) { return c.p.max_calc_time_second <= 0; },
     u"Максимальное время пожара должно быть больше нуля."},
    {[](const TZonCalcCase& c) { return !c.flags.long_fire_time && c.p.max_calc_time_second > 1800; },
     u"Максимальное время пожара должно быть меньше или равно 1800 с."},
    {[](const TZonCalcCase& c) {
       // The delay matters only when there are both detectors and exhaust units; an unset one is
       // then negative and reported. A value that is no number is reported regardless.
       return (c.detectors() && c.p.count_vent_out > 0 && c.p.extraction_vent_delay < 0) ||
              kv_nonfinite(c.p.extraction_vent_delay);
     },
     u"Время инерционности вытяжной противодымной вентиляции должно быть больше или равно нулю."},
    {[](const TZonCalcCase& c) {
       return (c.detectors() && c.p.count_vent_in > 0 && c.p.forced_vent_delay < 0) ||
              kv_nonfinite(c.p.forced_vent_delay);
     },
     u"Время инерционности приточной противодымной вентиляции должно быть больше или равно нулю."},
    {[](const TZonCalcCase& c) {
       // The counterpart of the delay rules: without any detector the switch-on time has to be
       // given instead, provided there are exhaust units.
       return (c.no_detectors() && c.p.count_vent_out > 0 && c.p.extraction_ventilation_time < 0) ||
              kv_nonfinite(c.p.extraction_ventilation_time);
     },
     u"Время включения вытяжной противодымной вентиляции должно быть больше или равно нулю."},
    {[](const TZonCalcCase& c) {
       return (c.no_detectors() && c.p.count_vent_in > 0 && c.p.forced_ventilation_time < 0) ||
              kv_nonfinite(c.p.forced_ventilation_time);
     },
     u"Время включения приточной противодымной вентиляции должно быть больше или равно нулю."},
    {[](const TZonCalcCase& c) { return c.p.count_smoke_detector > 0 && c.no_vent(); },
     u"В помещениях установлены дымовые пожарные извещатели, но нет приточной или вытяжной противодымной "
     u"вентиляции."},
    {[](const TZonCalcCase& c) { return c.p.count_heat_detector > 0 && c.no_vent(); },
     u"В помещениях установлены тепловые пожарные извещатели или спринклерные оросители, но нет приточной или "
     u"вытяжной противодымной вентиляции."},
    {[](const TZonCalcCase& c) { return c.p.forced_ventilation_time > 0 && c.p.forced_vent_delay > 0; },
     u"Нельзя указывать одновременно время включения и время инертности систем приточной противодымной "
     u"вентиляции."},
    {[](const TZonCalcCase& c) { return c.p.extraction_ventilation_time > 0 && c.p.extraction_vent_delay > 0; },
     u"Нельзя указывать одновременно время включения и время инертности систем вытяжной противодымной "
     u"вентиляции."},
    {[](const TZonCalcCase& c) {
       // The two rules after this one compare the same value with the initial and the outside
       // temperature, so one bad input can give three messages: -300 does so with temperatures of
       // 20 and -10.
       return c.p.critical_temperature < absolute_zero || kv_nonfinite(c.p.critical_temperature);
     },
     u"Предельно допустимая температура не может быть меньше абсолютного нуля (-273.15°C)."},
    {[](const TZonCalcCase& c) { return c.p.critical_temperature < c.p.begin_temperature; },
     u"Предельно допустимая температура не может быть меньше начальной температуры воздуха в помещениях."},
    {[](const TZonCalcCase& c) { return c.p.critical_temperature < c.p.atmospheric_temperature; },
     u"Предельно допустимая температура не может быть меньше температуры наружного воздуха."},
    {[](const TZonCalcCase& c) { return c.p.critical_o2 < 0 || kv_nonfinite(c.p.critical_o2); },
     u"Предельно допустимая парциальная плотность O2 не может быть меньше нуля."},
    {[](const TZonCalcCase& c) { return c.p.critical_co2 < 0 || kv_nonfinite(c.p.critical_co2); },
     u"Предельно допустимая парциальная плотность CO2 не может быть меньше нуля."},
    {[](const TZonCalcCase& c) { return c.p.critical_co < 0 || kv_nonfinite(c.p.critical_co); },
     u"Предельно допустимая парциальная плотность CO не может быть меньше нуля."},
    {[](const TZonCalcCase& c) { return c.p.critical_hcl < 0 || kv_nonfinite(c.p.critical_hcl); },
     u"Предельно допустимая парциальная плотность HCl не может быть меньше нуля."},
    {[](const TZonCalcCase& c) { return c.p.reflection_coeff <= 0 || kv_nonfinite(c.p.reflection_coeff); },
     u"Коэффициент отражения предметов должен быть больше нуля."},
    {[](const TZonCalcCase& c) { return c.p.visibility_threshold <= 0 || kv_nonfinite(c.p.visibility_threshold); },
     u"Яркосный порог чувствительности должен быть больше нуля."},
    {[](const TZonCalcCase& c) {
       return c.p.max_smoke_visibility_distance <= 0 || kv_nonfinite(c.p.max_smoke_visibility_distance);
     },
     u"Предельная дальность видимости в дыму должна быть больше нуля."},
};

}  // namespace

// Collects messages for the rooms, then the openings, then the calculation. The result tells only
// whether the checks ran to the end: failed rules still return true, so a caller must look at
// errors to learn whether the input is acceptable.
bool Raraduru_zon_model_calc::validate() {
  clear_errors();
  // add_errors() returns the position of the new entry, and the text is then stored at that
  // position.
  auto add = [this](int32_t level, QString text) { errors[add_errors(1, level)].text = std::move(text); };
  try {
    std::vector<QString> names;
    names.reserve(static_cast<size_t>(placements.count()));
    for (const Room& room : placements) names.push_back(room.name);
    // Uniqueness needs all names at once, so it is worked out before the loop. The names are
    // gathered in placement order because the loop reads the flags by the same index.
    const std::vector<bool> duplicate = kv_duplicate_names(names);
    for (int32_t i = 0; i < placements.count(); ++i) {
      const Room& r = placements[i];
      const TZonRoomCase c{*this, r, duplicate[static_cast<size_t>(i)],
                           kv_free_volume_fault(r.area, r.width, r.length, r.height, r.free_volume_percent)};
      for (const TZonRoomRule& rule : room_rules)
        if (rule.fails(c))
          add(rule.level, QString::fromUtf16(rule.prefix) + c.room.name + QString::fromUtf16(rule.tail));
      // These number faults follow the table's messages and precede the remark, which has to stay
      // last for the room.
      for (const QString& fault : kv_room_number_faults(r))
        add(3, QString::fromUtf16(room_prefix) + r.name + QStringLiteral("'. ") + fault);
      if (room_remark.fails(c))
        add(room_remark.level,
            QString::fromUtf16(room_remark.prefix) + c.room.name + QString::fromUtf16(room_remark.tail));
    }
    for (const Opening& opening : embrasures) {
      // Both fields are used directly as positions in placements. A null for the first is an
      // error, a null for the second means the outside.
      const TZonOpeningCase c{*this, opening, placements.at_or_null(opening.placement1),
                              placements.at_or_null(opening.placement2)};
      for (const TZonOpeningRule& rule : opening_rules)
        if (rule.fails(c))
          add(3, QString::fromUtf16(opening_prefix) + opening.name + QString::fromUtf16(rule.tail));
    }
    // Without a substance list the load counts as not found, and the rule on the absent load
    // decides from the stored identifier and status.
    const int32_t load =
        substances ? substances->index_of_number(param.combustible_substance_index) : -1;
    // The fire room is stored by number, not by position as in the openings, so it must be
    // translated first. The flags are read once here, from calc_flags when it is set and otherwise
    // from kv_model_calc_flags(), so all rules see the same values.
    const TZonCalcCase c{param, placements.at_or_null(index_of_placement_number(param.fire_placement_number)),
                         load >= 0, calc_flags ? calc_flags() : kv_model_calc_flags()};
    for (const TZonCalcRule& rule : calc_rules)
      if (rule.fails(c)) add(3, QStringLiteral("Ошибка в параметрах расчёта. ") + QString::fromUtf16(rule.text));
    for (const QString& fault : kv_load_number_faults(param))
      add(3, QStringLiteral("Ошибка в параметрах расчёта. ") + fault);
  } catch (const std::exception&) {
    // Messages added before the exception stay in errors, so after a false result the list may be
    // incomplete.
    return false;
  }
  return true;
}
