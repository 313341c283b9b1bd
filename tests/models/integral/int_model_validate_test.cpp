// The integral model's validation: every rule at its bound (just inside, on, just
// outside) with the exact texts in rule order and the list's level, the edge cases of its
// description, and the places where it differs from the zone model's checks.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "models/integral/int_model_support.h"
#include "models/legacy/u_j_symbols.h"

namespace int_model_validate_test {

using namespace int_model_support;
using TCalc = Raraduru_int_model_calc;
using TMutate = std::function<void(TCalc&)>;

// One row of a rule table. mutate changes a freshly built valid calculation, so the expected texts
// come from that change alone. The whole list is compared, so a missing, extra or reordered
// message fails the row. Rows expect level 2 for no message or for warnings only, and 3 once an
// error is among them.
struct Case {
  const char* name;
  TMutate mutate;
  std::vector<QString> texts;  // in order
  int32_t level;               // error_level after validating
};

// Shared ground for the tests: Access installs its own user flags when the fixture is built and
// puts the former ones back when it is destroyed, so flags set by one test do not reach the next.
// check() builds, alters and relinks a calculation for each row, and run() validates it and
// returns the texts in the order they were reported.
class IntValidate : public ::testing::Test {
protected:
  // With both flags off the step must be exactly 0.00001 and the fire time at most 1800 s. The
  // baseline meets both, so the rule tables see no step or time message.
  void SetUp() override { Access.set(false, false); }
  std::vector<QString> run(TCalc& calc) {
    // validate() is expected to return true even when it reports errors; the outcome is read from
    // the message list and the level, not from the return value.
    EXPECT_TRUE(calc.validate());
    std::vector<QString> texts;
    for (const auto& e : calc.errors) texts.push_back(e.text);
    return texts;
  }
  // with_door picks the baseline: false gives the single room, true adds the second room and the
  // door. Rows that touch room1 or door need true, because those elements do not exist otherwise.
  void check(const std::vector<Case>& cases, bool with_door) {
    for (const Case& c : cases) {
      TCalc calc;
      // calc holds a pointer to this catalogue from fill_valid on, so it has to stay in scope
      // until run() is done.
      Raraduru_combustible_substances catalogue;
      fill_valid(calc, catalogue);
      if (with_door) add_door(calc);
      c.mutate(calc);
      // Rows change the numbers that tie things together, such as placement1_number = 999 or
      // combustible_substance_number = 5, so the links made by the baseline are stale and must be
      // rebuilt before validating.
      calc.update_links();
      EXPECT_EQ(run(calc), c.texts) << c.name;
      EXPECT_EQ(calc.error_level, c.level) << c.name;
      // The index is expected to stay at -1 whether or not the row produced messages.
      EXPECT_EQ(calc.error_index, -1) << c.name;
    }
  }
  TestAccess Access;
};

// Must match the name fill_valid gives the first room, since the expected texts quote it.
const QString kHall = QStringLiteral("Зал");
// Builds a text for the first room only. Messages about the second room, or about a room whose
// name was cleared, need room_msg with the name given. fromUtf8 is used because the suffixes
// arrive as plain char strings holding Cyrillic.
QString R(const char* suffix) { return room_msg(kHall, QString::fromUtf8(suffix)); }
QString D(const char* suffix) { return opening_msg(QStringLiteral("Д1"), QString::fromUtf8(suffix)); }
QString C(const char* rest) { return calc_msg(QString::fromUtf8(rest)); }
_RARADURU_INT_MODEL_PLACEMENT_& room0(TCalc& c) { return c.placements[0]; }
// Present only after add_door. It starts as a copy of room 0, so it is also 4 × 5 × 3 m with its
// floor at 0 until a row changes it.
_RARADURU_INT_MODEL_PLACEMENT_& room1(TCalc& c) { return c.placements[1]; }
// Not to be used after delete_embrasure(0), which removes the only opening.
_RARADURU_INT_MODEL_EMBRESURE_& door(TCalc& c) { return c.embrasures[0]; }

// The control for the tables below: if a baseline reported something by itself, the rows built on
// it would fail for a reason unrelated to their rule.
TEST_F(IntValidate, ValidBaselinesHaveNoMessage) {
  check({{"one room", [](TCalc&) {}, {}, 2}}, false);
  check({{"two rooms and a door", [](TCalc&) {}, {}, 2}}, true);
}

// The area decides which size rules apply. At 0 or more the sides are ignored: area 0 with width 0
// gives only the area text, and area 20 with both sides 0 passes. At -0.1 it counts as not given,
// so the sides are checked and length is reported before width.
TEST_F(IntValidate, RoomRulesAtTheirBounds) {
  // The rows that lower the height also lower the work zone level. Left at 1.7 m it would stand
  // above a ceiling of 0 or 0.001 m and add the work zone message.
  const QString r3 = R("'. Высота помешения должна быть больше 0 м.");
  const QString r4a = R("'. Длина помешения должна быть больше 0 м.");
  const QString r4b = R("'. Ширина помешения должна быть больше 0 м.");
  const QString r4c = R("'. Площадь помешения должна быть больше 0 м.") + sup_2 + QStringLiteral(".");
  // The range is open at 0 and closed at 100: 0.001 and 100 pass, while 0, 100.001 and -1 are
  // reported.
  const QString r5 = R("'. Процент свободного объёма помешения должен быть больше 0% и меньше или равен 100%.");
  // Equality is allowed: 3 in a 3 m room passes and 3.001 does not. The unset value -1e300 also
  // passes.
  const QString r6 = R("'. Высота рабочей зоны помещения не может превышать высоту помещения.");
  const QString r7 = R("'. Начальная освещённость помещения должна быть больше 0 лк.");
  // Here -1e300 means the room has no supply ventilation, so nothing is reported, whereas 0 and
  // -0.5 count as a given flow that is too small. A rule written as a plain "not above 0" would
  // wrongly catch the unset value.
  const QString r8 = R("'. Расход приточной противодымной вентиляции помещения должен быть больше 0 кг/с.");
  const QString r9 = R("'. Расход вытяжной противодымной вентиляции помещения должен быть больше 0 кг/с.");
  // r4c is assembled from sup_2 and would silently follow a change of that constant, so the ending
  // is compared once with the literal sign.
  EXPECT_TRUE(r4c.endsWith(QStringLiteral("м.²."))) << "a full stop, the sign, another full stop";
  check(
      {
          {"R1 empty name", [](TCalc& c) { room0(c).name.clear(); },
           {room_msg("", "'. Не указано наименование помещения.")}, 3},
          {"R3 height 0.001", [](TCalc& c) { room0(c).height = 0.001; room0(c).work_zone_level = 0; }, {}, 2},
          {"R3 height 0", [](TCalc& c) { room0(c).height = 0; room0(c).work_zone_level = 0; }, {r3}, 3},
          {"R3 height unset", [](TCalc& c) { room0(c).height = -1e300; room0(c).work_zone_level = -1e300; }, {r3}, 3},
          {"R4a length 0", [](TCalc& c) { room0(c).length = 0; }, {r4a}, 3},
          {"R4a length unset", [](TCalc& c) { room0(c).length = -1e300; }, {r4a}, 3},
          {"R4b width 0, length 5", [](TCalc& c) { room0(c).width = 0; }, {r4b}, 3},
          {"R4a+b area -0.1", [](TCalc& c) { room0(c).area = -0.1; room0(c).width = room0(c).length = 0; },
           {r4a, r4b}, 3},
          {"R4c area 0 whatever the sides", [](TCalc& c) { room0(c).area = 0; room0(c).width = 0; }, {r4c}, 3},
          {"area 20, no sides", [](TCalc& c) { room0(c).area = 20; room0(c).width = room0(c).length = 0; }, {}, 2},
          {"R5 free volume 0", [](TCalc& c) { room0(c).free_volume_percent = 0; }, {r5}, 3},
          {"R5 free volume 0.001", [](TCalc& c) { room0(c).free_volume_percent = 0.001; }, {}, 2},
          {"R5 free volume 100", [](TCalc& c) { room0(c).free_volume_percent = 100; }, {}, 2},
          {"R5 free volume 100.001", [](TCalc& c) { room0(c).free_volume_percent = 100.001; }, {r5}, 3},
          {"R5 free volume reset -1", [](TCalc& c) { room0(c).free_volume_percent = -1; }, {r5}, 3},
          {"R6 work zone = height", [](TCalc& c) { room0(c).work_zone_level = 3; }, {}, 2},
          {"R6 work zone above", [](TCalc& c) { room0(c).work_zone_level = 3.001; }, {r6}, 3},
          {"R6 work zone unset", [](TCalc& c) { room0(c).work_zone_level = -1e300; }, {}, 2},
          {"R7 illumination 0", [](TCalc& c) { room0(c).start_illumination = 0; }, {r7}, 3},
          {"R7 illumination 0.001", [](TCalc& c) { room0(c).start_illumination = 0.001; }, {}, 2},
          {"R7 illumination unset", [](TCalc& c) { room0(c).start_illumination = -1e300; }, {r7}, 3},
          // supply flow with an inertia time and no detector: no parameter rule fires
          {"R8 supply 0", [](TCalc& c) { room0(c).vent_in_consumption_coeff = 0; }, {r8}, 3},
          {"R8 supply -0.5", [](TCalc& c) { room0(c).vent_in_consumption_coeff = -0.5; }, {r8}, 3},
          {"R8 supply unset", [](TCalc& c) { room0(c).vent_in_consumption_coeff = -1e300; }, {}, 2},
          {"R9 exhaust 0", [](TCalc& c) { room0(c).vent_out_consumption_coeff = 0; }, {r9}, 3},
      },
      false);
}

// A detector is described by a level and a threshold, and giving either one makes the room rules
// ask for the other: a level alone expects t3, a threshold alone t2. With neither given, as in the
// baseline, nothing is reported.
TEST_F(IntValidate, DetectorRules) {
  // Both ends of the room count as inside: 0 and 3 pass, -0.001 and 3.001 do not.
  const QString t1 = R("'. Координата размещения пожарного теплового извещателя или сплинклерного оросителя выходит "
                       "за координаты помещения.");
  const QString t2 = R("'. Не указана координата размещения пожарного теплового извещателя или сплинклерного "
                       "оросителя.");
  // The comparison is strict, and the rows rely on the default initial temperature being 38: a
  // threshold of 38 is reported and 38.001 passes. If that default changes, these values have to
  // change with it.
  const QString t3 = R("'. Порог срабатывания пожарного теплового извещателя или сплинклерного оросителя должен быть "
                       "больше начальной температуры воздуха в помещениях.");
  const QString s1 = R("'. Координата размещения пожарного дымового извещателя выходит за координаты помещения.");
  const QString s2 = R("'. Не указана координата размещения пожарного дымового извещателя.");
  // Also strict: 0 is reported and 0.001 passes. The row with 0 gives the room no ventilation and
  // still expects only this text, so a zero threshold does not count as a smoke detector for the
  // ventilation rules.
  const QString s3 = R("'. Порог срабатывания пожарного дымового извещателя должен быть больше 0 дБ/м.");
  // a detector needs smoke ventilation (C19/C20): give the room exhaust with its inertia time
  const auto vent = [](TCalc& c) {
    room0(c).vent_out_consumption_coeff = 1;
    // Zero satisfies the rule that applies when ventilation exists but no detector is counted, and
    // it avoids the ban on giving both exhaust times, which takes effect only when this one is
    // above 0.
    c.params.extraction_ventilation_time = 0;
  };
  // The rows capture vent by reference, which holds because check() runs them before this function
  // returns. The same applies to the hatch and smoke helpers in the later tests.
  check(
      {
          {"R10 inside, threshold 70", [&](TCalc& c) { vent(c); room0(c).h_ofp_t = 2.9; room0(c).ofp_t = 70; }, {}, 2},
          {"R10 on the ceiling", [&](TCalc& c) { vent(c); room0(c).h_ofp_t = 3; room0(c).ofp_t = 70; }, {}, 2},
          {"R10 on the floor", [&](TCalc& c) { vent(c); room0(c).h_ofp_t = 0; room0(c).ofp_t = 70; }, {}, 2},
          {"R10-1 above", [&](TCalc& c) { vent(c); room0(c).h_ofp_t = 3.001; room0(c).ofp_t = 70; }, {t1}, 3},
          {"R10-1 below", [&](TCalc& c) { vent(c); room0(c).h_ofp_t = -0.001; room0(c).ofp_t = 70; }, {t1}, 3},
          {"R10-3 threshold unset", [&](TCalc& c) { vent(c); room0(c).h_ofp_t = 2; }, {t3}, 3},
          {"R10-2 level unset", [&](TCalc& c) { vent(c); room0(c).ofp_t = 70; }, {t2}, 3},
          // the integral model reports a threshold equal to the initial temperature (the zone model passes it)
          {"R10-3 threshold = initial temperature", [&](TCalc& c) { vent(c); room0(c).h_ofp_t = 2; room0(c).ofp_t = 38; },
           {t3}, 3},
          {"R10 threshold just above", [&](TCalc& c) { vent(c); room0(c).h_ofp_t = 2; room0(c).ofp_t = 38.001; }, {}, 2},
          {"R10-2 and R10-3", [&](TCalc& c) { vent(c); room0(c).ofp_t = 0; c.params.begin_temperature = 0; }, {t2, t3}, 3},
          {"R11 inside", [&](TCalc& c) { vent(c); room0(c).h_ofp_nu = 3; room0(c).ofp_nu = 0.2; }, {}, 2},
          {"R11-1 above", [&](TCalc& c) { vent(c); room0(c).h_ofp_nu = 3.001; room0(c).ofp_nu = 0.2; }, {s1}, 3},
          {"R11-2 level unset", [&](TCalc& c) { vent(c); room0(c).ofp_nu = 0.2; }, {s2}, 3},
          // smoke threshold 0 is reported here (the zone model passes it)
          {"R11-3 threshold 0", [&](TCalc& c) { room0(c).h_ofp_nu = 2; room0(c).ofp_nu = 0; }, {s3}, 2 + 1},
          {"R11 threshold 0.001", [&](TCalc& c) { vent(c); room0(c).h_ofp_nu = 2; room0(c).ofp_nu = 0.001; }, {}, 2},
      },
      false);
}

// Messages come room by room, and within a room the missing name precedes the duplicate name. Each
// room sharing a name gets its own message, so two equal names give two texts and two empty names
// give four. Names are compared with case, so "a" and "A" are different.
TEST_F(IntValidate, UniqueNamesAndWarningWithMoreThanOneRoom) {
  // Deleting the only door leaves both rooms without an opening, hence two warnings. In the last
  // row an error of room 1 stands between them and the final message is a warning, yet level 3 is
  // expected: a later, lower level must not pull the result down.
  check(
      {
          {"R2 same name both", [](TCalc& c) { room1(c).name = kHall; },
           {R("'. Наименование помещение должно быть уникальным."),
            R("'. Наименование помещение должно быть уникальным.")}, 3},
          {"names differing in case", [](TCalc& c) { room0(c).name = "a"; room1(c).name = "A"; }, {}, 2},
          {"R1 and R2 for two empty names", [](TCalc& c) { room0(c).name.clear(); room1(c).name.clear(); },
           {room_msg("", "'. Не указано наименование помещения."), room_msg("", "'. Наименование помещение должно быть уникальным."),
            room_msg("", "'. Не указано наименование помещения."), room_msg("", "'. Наименование помещение должно быть уникальным.")},
           3},
          {"R12 both rooms without openings", [](TCalc& c) { c.delete_embrasure(0); },
           {warning_msg(kHall), warning_msg("Холл")}, 2},
          {"R12 warnings then an error keep level 3",
           [](TCalc& c) { c.delete_embrasure(0); room1(c).start_illumination = 0; },
           {warning_msg(kHall), room_msg("Холл", "'. Начальная освещённость помещения должна быть больше 0 лк."),
            warning_msg("Холл")}, 3},
      },
      true);
  // a single room never gets the warning
  check({{"R12 one room", [](TCalc&) {}, {}, 2}}, false);
}

// The door is 1 × 2 m at level 0 and is checked against both rooms. As they start identical, a
// fault of the door alone is usually reported twice, first for the first room and then for the
// second; a change to one room gives a single message.
TEST_F(IntValidate, VerticalOpeningRules) {
  // The limit is the longer side, so a 4 m door passes in a 3 × 5 m room, 5 passes and 5.001
  // fails. With an area given, the room is taken as a circle and the limit is its circumference:
  // area 1 gives about 3.545 m, so a width of 4 fails there, while the unchanged second room
  // accepts it.
  const QString e3w = D("'. Ширина проёма не может быть больше длины помещения.");
  const QString e3w2 = D("'. Ширина проёма не может быть больше длины 2-ого помещения.");
  // Levels are absolute heights compared with each room's floor_level. With the second floor
  // raised to 2.5, a door at level 1 lies below it and only the second room's text is expected;
  // the first room spans 0 to 3 and still contains the door.
  const QString e5 = D("'. Уровень проёма выходит за координаты помещения.");
  const QString e5b = D("'. Уровень проёма выходит за координаты 2-ого помещения.");
  // The top is level plus height: 1 + 2 = 3 just touches the ceiling and passes, while 1.001 + 2
  // is above it in both rooms.
  const QString e5t = D("'. Верхняя граница проёма(уровень + высота проёма) выходит за координаты помещения.");
  const QString e5t2 = D("'. Верхняя граница проёма(уровень + высота проёма) выходит за координаты 2-ого помещения.");
  const QString e2 = D("'. Коэффициент расхода проёма должен быть больше 0 и меньше или равен 1.");
  // The slit_w pair is added up and compared with the height of 2 m: 1 + 1 is reported, 1 + 0.999
  // passes. Both must be given for the rule to apply, so slit_w1 = 5 on its own passes.
  const QString e6 = D("'. Сумма ширин вертикальных щелей проёма не может быть больше или равной высоте самого проёма.");
  // The slit_h pair is measured against the width of 1 m instead: 0.5 + 0.5 is reported, 0.5 +
  // 0.499 passes. Swapping the two pairs would break these rows.
  const QString e7 =
      D("'. Сумма ширин горизонтальных щелей проёма не может быть больше или равной ширине самого проёма.");
  // This text has no variant for the second room, so a height of 3.001 expects it twice in a row.
  // The two top-edge messages follow, because 0 + 3.001 is also above both ceilings.
  const QString e4h = D("'. Высота проёма не может быть больше высоты помещения.");
  // The later rows cover the times and temperatures of the opening: its opening temperature must
  // be strictly above the initial 38, so 38.001 passes, while a close time of exactly 0 is
  // allowed.
  check(
      {
          {"E2 coefficient 1", [](TCalc& c) { door(c).consumption_coeff = 1; }, {}, 2},
          {"E2 coefficient 1.001", [](TCalc& c) { door(c).consumption_coeff = 1.001; }, {e2}, 3},
          {"E2 coefficient 0", [](TCalc& c) { door(c).consumption_coeff = 0; }, {e2}, 3},
          {"E3 width = both sides", [](TCalc& c) { door(c).width = 5; }, {}, 2},
          {"door 4 m in 3 × 5 m room passes", [](TCalc& c) { room0(c).width = 3; door(c).width = 4; }, {}, 2},
          {"E3 wider than both sides of both rooms", [](TCalc& c) { door(c).width = 5.001; },
           {e3w, e3w2}, 3},
          {"E3 round room of 1 m²", [](TCalc& c) { room0(c).area = 1; door(c).width = 4; }, {e3w}, 3},
          // 2·π·√(1/π) = 3.5449077018110318 in this order: a hair above passes the circle rule
          {"E3 on the circumference", [](TCalc& c) { room0(c).area = 1; door(c).width = 2 * 3.141592653589793 * std::sqrt(1 / 3.141592653589793); },
           {}, 2},
          {"E3 just above the circumference",
           [](TCalc& c) { room0(c).area = 1; door(c).width = std::nextafter(2 * 3.141592653589793 * std::sqrt(1 / 3.141592653589793), 9.0); },
           {e3w}, 3},
          {"E4 height = room", [](TCalc& c) { door(c).height = 3; }, {}, 2},
          {"E4 height above both rooms", [](TCalc& c) { door(c).height = 3.001; }, {e4h, e4h, e5t, e5t2}, 3},
          {"E5 level on the floor and top on the ceiling", [](TCalc& c) { door(c).level = 1; }, {}, 2},
          {"E5 level below the floor", [](TCalc& c) { door(c).level = -0.001; }, {e5, e5b}, 3},
          {"E5 top above", [](TCalc& c) { door(c).level = 1.001; }, {e5t, e5t2}, 3},
          {"E5 level above the second room", [](TCalc& c) { room1(c).floor_level = 2.5; door(c).level = 1; },
           {e5b}, 3},
          {"E6 vertical slits = height", [](TCalc& c) { door(c).slit_w1 = 1; door(c).slit_w2 = 1; }, {e6}, 3},
          {"E6 vertical slits below", [](TCalc& c) { door(c).slit_w1 = 1; door(c).slit_w2 = 0.999; }, {}, 2},
          {"E6 one slit unset", [](TCalc& c) { door(c).slit_w1 = 5; }, {}, 2},
          {"E7 horizontal slits = width", [](TCalc& c) { door(c).slit_h1 = 0.5; door(c).slit_h2 = 0.5; }, {e7}, 3},
          {"E7 horizontal slits below", [](TCalc& c) { door(c).slit_h1 = 0.5; door(c).slit_h2 = 0.499; }, {}, 2},
          {"unset vertical opening",
           [](TCalc& c) {
             // Unset sizes give one "must be above 0" or "not given" text each, with no comparison
             // against the rooms on top.
             door(c).width = door(c).height = door(c).level = -1e300;
             // The coefficient is cleared with -1 rather than -1e300. Its message is expected
             // first, ahead of width, height and level.
             door(c).consumption_coeff = -1;
           },
           {e2, D("'. Ширина проёма должна быть больше 0 м."), D("'. Высота проёма должна быть больше 0 м."),
            D("'. Не задан уровень проёма.")},
           3},
          {"E11 opening temperature = initial", [](TCalc& c) { door(c).opening_temperature = 38; },
           {D("'. Температура вскрытия проёма должна быть больше начальной температуры воздуха в помещениях.")}, 3},
          {"E11 just above", [](TCalc& c) { door(c).opening_temperature = 38.001; }, {}, 2},
          {"E12 close time 0", [](TCalc& c) { door(c).close_time = 0; }, {}, 2},
          {"E12 close time -0.001", [](TCalc& c) { door(c).close_time = -0.001; },
           {D("'. Время закрытия проёма должно быть больше или равно 0 с.")}, 3},
      },
      true);
}

// Giving the opening a square makes it horizontal and switches it to another set of rules. The
// door's width and height stay at 1 and 2 but no longer matter: at level 3 the vertical rules
// would place its top at 5, above the first room's ceiling, and no such message is expected.
TEST_F(IntValidate, HorizontalOpeningRules) {
  // The gap runs from the lower ceiling at 3 to the upper floor: 3.8 leaves 0.8 and is reported.
  // In doubles 3.7 - 3 comes out slightly above 0.7, so a plain comparison of that difference with
  // 0.7 would reject a gap that has to pass.
  const QString gap = D("'. Проём не может соединять помещения, находящиеся на удаление друг от друга более 0.7 м.");
  // The level may lie up to 0.7 m above the first room's ceiling: 3 + 0.7 = 3.7 passes and
  // 3.7000001 does not.
  const QString lvl = D("'. Уровень проёма выходит за координаты помещения.");
  // Towards the upper room the allowance goes down from its floor: 3.0 - 0.7 = 2.3 passes and
  // 2.2999999 does not.
  const QString lvl2 = D("'. Уровень проёма выходит за координаты 2-ого помещения.");
  // The floor is 4 × 5 = 20 m², so a square of 20 passes and 20.001 is too large for both rooms. A
  // given area replaces the product of the sides: with 1.5 in the second room the usual square of
  // 2 is too large there only.
  const QString e8a = D("'. Площадь горизонтального проёма не может быть больше площади помещения.");
  const QString e8b = D("'. Площадь горизонтального проёма не может быть больше площади 2-ого помещения.");
  // All four slit values are summed as areas: 4 × 0.5 equals the square of 2 and is reported,
  // while 1.999 passes.
  const QString e10 =
      D("'. Сумма площадей щелей горизонтального проёма не может быть больше или равной площади самого проёма.");
  // Raises the second room, which add_door left on the same floor as the first, and places a 2 m²
  // opening at the given level. Rows that need another square or level change it after this call.
  const auto hatch = [](TCalc& c, double upper_floor, double level) {
    room1(c).floor_level = upper_floor;
    door(c).square = 2;
    door(c).level = level;
  };
  check(
      {
          {"hatch between floors 0.8 m apart", [&](TCalc& c) { hatch(c, 3.8, 3.4); }, {gap}, 3},
          {"hatch with 3.7 − 3 = 0.7000000000000002", [&](TCalc& c) { hatch(c, 3.7, 3.4); }, {}, 2},
          {"hatch level on the +0.7 bound", [&](TCalc& c) { hatch(c, 3.0, 3.7); }, {}, 2},
          {"hatch level above +0.7", [&](TCalc& c) { hatch(c, 3.0, 3.7000001); }, {lvl}, 3},
          {"hatch level on the −0.7 bound of the upper room", [&](TCalc& c) { hatch(c, 3.0, 2.3); }, {}, 2},
          {"hatch level below −0.7 of the upper room", [&](TCalc& c) { hatch(c, 3.0, 2.2999999); }, {lvl2}, 3},
          {"E8 square 0", [&](TCalc& c) { hatch(c, 3, 3); door(c).square = 0; },
           {D("'. Площадь горизонтального проёма должна быть больше 0 м") + sup_2 + QStringLiteral(".")}, 3},
          {"E8 square = floor", [&](TCalc& c) { hatch(c, 3, 3); door(c).square = 20; }, {}, 2},
          {"E8 square above both floors", [&](TCalc& c) { hatch(c, 3, 3); door(c).square = 20.001; }, {e8a, e8b}, 3},
          {"E8 round room area", [&](TCalc& c) { hatch(c, 3, 3); room1(c).area = 1.5; }, {e8b}, 3},
          {"E9 level unset", [&](TCalc& c) { hatch(c, 3, 3); door(c).level = -1e300; },
           {D("'. Не задан уровень проёма.")}, 3},
          {"E10 slits = square",
           [&](TCalc& c) { hatch(c, 3, 3); door(c).slit_h1 = door(c).slit_h2 = door(c).slit_w1 = door(c).slit_w2 = 0.5; },
           {e10}, 3},
          {"E10 slits below", [&](TCalc& c) { hatch(c, 3, 3); door(c).slit_h1 = door(c).slit_h2 = door(c).slit_w1 = 0.5; door(c).slit_w2 = 0.499; },
           {}, 2},
      },
      true);
}

// Room messages precede those of openings, so the warnings come first. With 999 only the first
// room loses its door, as the second is still linked; with -1 on both sides each room gets a
// warning. Either way the opening itself yields a single message.
TEST_F(IntValidate, OpeningWithoutItsFirstRoom) {
  // reported, and no rule or relink step reads the missing room
  check(
      {
          {"E1 first room number names no room", [](TCalc& c) { door(c).placement1_number = 999; },
           {warning_msg(kHall), D("'. Не указано помещение которому пренадлежит данный проём.")}, 3},
          {"E1 first room none, second too", [](TCalc& c) { door(c).placement1_number = -1; door(c).placement2_number = -1; },
           {warning_msg(kHall), warning_msg("Холл"), D("'. Не указано помещение которому пренадлежит данный проём.")},
           3},
      },
      true);
}

// Which size rule applies depends on the load and the room. A lin_speed of -1 selects the spill
// square, and a radius of 99 is then ignored; otherwise the circle or rectangle is checked. A room
// with an area given is compared by area, one without by its sides.
TEST_F(IntValidate, FireRoomAndLoad) {
  const QString c1 = C("Не указано помещение пожара.");
  // The catalogue holds only number 0, so number 5 finds no load. That is tolerated when
  // id_last_status is 3 and the id is long enough: the nine characters of "LOAD-0001" pass and
  // seven do not.
  const QString c2 = C("Не указана горючая нагрузка.");
  // The limit is the product of the sides, 4 × 5 = 20, and equality passes.
  const QString spill = C("Площадь разлива горючей нагрузки не может превышать площадь(длина*ширина) помещения пожара.");
  const QString spill_area = C("Площадь разлива горючей нагрузки не может превышать площадь помещения пожара.");
  // Pi × 1² is about 3.142, just over the room's area of 3.1.
  const QString circle = QStringLiteral("Ошибка в параметрах расчёта. Площадь(Pi*(радиус)") + sup_2 +
                         QStringLiteral(") размещения горючей нагрузки не может превышать площадь помещения пожара.");
  // The shorter side decides: radius 2 gives a diameter of 4 and fits the 4 m width, 2.001 gives
  // 4.002 and does not.
  const QString diameter =
      C("Диаметр(радиус*2) размещения горючей нагрузки не может превышать длину или ширину помещения пожара.");
  // 2 × 5.001 = 10.002, over the given area of 10.
  const QString rect_area =
      C("Площадь(ширина*длина) размещения горючей нагрузки не может превышать площадь помещения пожара.");
  // The rectangle may be turned, so 5 × 4 fits the 4 × 5 floor. 5.001 is longer than either side
  // and fits neither way.
  const QString rect = C("Прямоугольник описывающий размещение горючей нагрузки не может выходить за рамки "
                         "прямоугольника описывающего пол помещения пожара.");
  check(
      {
          {"C1 no fire room", [](TCalc& c) { c.params.fire_placement_number = -1; }, {c1}, 3},
          {"C2 no load, new calculation", [](TCalc& c) { c.params.combustible_substance_number = 5; }, {c2}, 3},
          {"C2 no load, status and long id", [](TCalc& c) { c.params.combustible_substance_number = 5; c.params.id_last_status = 3; }, {}, 2},
          {"C2 no load, status and 7-character id",
           [](TCalc& c) { c.params.combustible_substance_number = 5; c.params.id_last_status = 3; c.params.id_combustible_substance = "1234567"; },
           {c2}, 3},
          {"spill = floor", [](TCalc& c) { c.params.lin_speed = -1; c.params.spill_square = 20; }, {}, 2},
          {"spill above floor", [](TCalc& c) { c.params.lin_speed = -1; c.params.spill_square = 20.001; }, {spill}, 3},
          {"spill above round floor", [](TCalc& c) { c.params.lin_speed = -1; room0(c).area = 10; c.params.spill_square = 10.5; },
           {spill_area}, 3},
          {"spill ignores the radius", [](TCalc& c) { c.params.lin_speed = -1; c.params.geom_comb_subst_radius = 99; }, {}, 2},
          {"radius 2 fits 4 m", [](TCalc& c) { c.params.geom_comb_subst_radius = 2; }, {}, 2},
          {"radius 2.001", [](TCalc& c) { c.params.geom_comb_subst_radius = 2.001; }, {diameter}, 3},
          {"circle in round room", [](TCalc& c) { room0(c).area = 3.1; c.params.geom_comb_subst_radius = 1; }, {circle}, 3},
          {"rectangle turned fits", [](TCalc& c) { c.params.geom_comb_subst_w = 5; c.params.geom_comb_subst_l = 4; }, {}, 2},
          {"rectangle too long", [](TCalc& c) { c.params.geom_comb_subst_w = 5.001; c.params.geom_comb_subst_l = 4; }, {rect}, 3},
          {"rectangle in round room", [](TCalc& c) { room0(c).area = 10; c.params.geom_comb_subst_w = 2; c.params.geom_comb_subst_l = 5.001; },
           {rect_area}, 3},
      },
      false);
}

// A short form for rules that depend on one number. The test turns each entry into a Case that
// sets the field and expects either one error or nothing.
struct ParamCase {
  const char* name;
  // A pointer to member lets a single lambda write whichever parameter the entry names.
  double _RARADURU_INT_MODEL_CALC_PARAMETR_::*field;
  double value;
  const char* rest;  // nullptr: passes
};

TEST_F(IntValidate, GeneralParametersAtTheirBounds) {
  using P = _RARADURU_INT_MODEL_CALC_PARAMETR_;
  const char* abs0 = "Начальная температура воздуха в помещениях не может быть меньше абсолютного нуля (-273.15°C).";
  // Three kinds of bound appear. Some values must be strictly above 0, so 0 fails and 1e-9 passes.
  // The critical densities and the oxygen limit accept 0. Heat loss and completeness of combustion
  // take 0 to 1. For those last two the unset value -1e300 passes although it is below 0, but for
  // the mass of the load it is reported.
  const ParamCase cases[] = {
      {"C3 on", &P::mass_combust_subst_m2, 0, "Масса горючей нагрузки на единицу площади поверхности пола должна быть больше нуля."},
      {"C3 inside", &P::mass_combust_subst_m2, 1e-9, nullptr},
      {"C3 unset", &P::mass_combust_subst_m2, -1e300, "Масса горючей нагрузки на единицу площади поверхности пола должна быть больше нуля."},
      {"C4 on", &P::adiabat_value, 0, "Показатель адиабаты должен быть больше нуля."},
      {"C4 inside", &P::adiabat_value, 1e-9, nullptr},
      {"C7 on", &P::pressure_at_zero, 0, "Давление на нулевой отметке должно быть больше нуля."},
      {"C8 on", &P::specific_heat_isobaric, 0, "Удельная изобарная теплоёмкость должна быть больше нуля."},
      // an unset heat loss passes here (the zone model reports it)
      {"C9 unset", &P::heat_loss_coeff, -1e300, nullptr},
      {"C9 on 0", &P::heat_loss_coeff, 0, nullptr},
      {"C9 on 1", &P::heat_loss_coeff, 1, nullptr},
      {"C9 below", &P::heat_loss_coeff, -0.001, "Коэффициент теплопотерь должен быть больше или равен нулю и меньше или равен единице."},
      {"C9 above", &P::heat_loss_coeff, 1.001, "Коэффициент теплопотерь должен быть больше или равен нулю и меньше или равен единице."},
      {"C10 unset", &P::completeness_combustion_coeff, -1e300, nullptr},
      {"C10 above", &P::completeness_combustion_coeff, 1.001, "Коэффициент полноты сгорания должен быть больше или равен нулю и меньше или равен единице."},
      {"C11 on", &P::min_oxygen_concentration, 0, nullptr},
      {"C11 below", &P::min_oxygen_concentration, -0.001, "Концентрация кислорода, при которой прекращается горение, должна быть больше или равна нулю."},
      {"C26 on", &P::critical_o2, 0, nullptr},
      {"C26 below", &P::critical_o2, -0.001, "Предельно допустимая парциальная плотность O2 не может быть меньше нуля."},
      {"C27 below", &P::critical_co2, -0.001, "Предельно допустимая парциальная плотность CO2 не может быть меньше нуля."},
      {"C28 below", &P::critical_co, -0.001, "Предельно допустимая парциальная плотность CO не может быть меньше нуля."},
      {"C29 below", &P::critical_hcl, -0.001, "Предельно допустимая парциальная плотность HCl не может быть меньше нуля."},
      {"C30 on", &P::reflection_coeff, 0, "Коэффициент отражения предметов должен быть больше нуля."},
      {"C30 inside", &P::reflection_coeff, 1e-9, nullptr},
      {"C31 on", &P::visibility_threshold, 0, "Яркосный порог чувствительности должен быть больше нуля."},
      {"C32 on", &P::max_smoke_visibility_distance, 0, "Предельная дальность видимости в дыму должна быть больше нуля."},
      {"C24 on", &P::critical_temperature, 38, nullptr},
  };
  std::vector<Case> table;
  // The entry is captured by value, so each stored row keeps its own field and value after the
  // loop has moved on.
  for (const ParamCase& pc : cases)
    table.push_back({pc.name, [pc](TCalc& c) { c.params.*pc.field = pc.value; },
                     pc.rest ? std::vector<QString>{C(pc.rest)} : std::vector<QString>{}, pc.rest ? 3 : 2});
  // temperatures: both the initial and the outside one also bound the critical temperature
  const auto temps = [](double begin, double outside, double critical) {
    // Captured by value because begin, outside and critical are parameters of temps and are gone
    // by the time check() calls the returned function.
    return [=](TCalc& c) {
      c.params.begin_temperature = begin;
      c.params.atmospheric_temperature = outside;
      c.params.critical_temperature = critical;
    };
  };
  // All three sit on the bound at once: absolute zero itself is allowed, and the critical
  // temperature may equal the other two.
  table.push_back({"C5/C6/C23 on -273.15", temps(-273.15, -273.15, -273.15), {}, 2});
  // Critical stays at 70, above both other temperatures, so only the initial one is reported.
  table.push_back({"C5 below", temps(-273.16, 38, 70), {C(abs0)}, 3});
  table.push_back({"C6 below", temps(38, -273.16, 70),
                   {C("Температура воздуха в помещениях не может быть меньше абсолютного нуля (-273.15°C).")}, 3});
  // One value breaks three rules: -273.16 is below absolute zero, below the initial -273.15 and
  // below the outside -273.15. The texts follow in that order.
  table.push_back({"C23/C24/C25 critical below absolute zero", temps(-273.15, -273.15, -273.16),
                   {C("Предельно допустимая температура не может быть меньше абсолютного нуля (-273.15°C)."),
                    C("Предельно допустимая температура не может быть меньше начальной температуры воздуха в помещениях."),
                    C("Предельно допустимая температура не может быть меньше температуры наружного воздуха.")},
                   3});
  // An outside temperature of 0 keeps the outside rule quiet, so 37.999 against 38 shows the
  // initial one alone.
  table.push_back({"C24 below initial", temps(38, 0, 37.999),
                   {C("Предельно допустимая температура не может быть меньше начальной температуры воздуха в помещениях.")}, 3});
  check(table, false);
}

// The flags choose the rule. Without the step flag only 0.00001 itself passes; with it any step
// strictly between 0 and 1 does. Without the time flag the fire time runs from 1 to 1800 s; with
// it there is no upper limit, but 0 is still reported.
TEST_F(IntValidate, StepAndFireTimeFollowTheFlagsAtEachRun) {
  // The equality is exact: even the next double above 1e-5 is reported, so a tolerance in the rule
  // would break that row.
  const QString fixed = C("Шаг расчёта должен быть равен 1E-5(0.00001).");
  const QString above0 = C("Шаг расчёта должен быть больше нуля.");
  // 1 itself is excluded, while the largest double below 1 passes.
  const QString below1 = C("Шаг расчёта должен быть меньше еденицы.");
  // A time of 0 or -1 gives this text alone.
  const QString t0 = C("Максимальное время пожара должно быть больше нуля.");
  const QString t1800 = C("Максимальное время пожара должно быть меньше или равно 1800 с.");
  struct FlagCase {
    bool step_flag;
    bool time_flag;
    double step;
    int32_t time;
    std::vector<QString> texts;
  };
  const FlagCase cases[] = {
      {false, false, 0.00001, 1800, {}},
      {false, false, 1e-5, 1, {}},
      {false, false, 0.0001, 1800, {fixed}},
      {false, false, std::nextafter(1e-5, 1.0), 1800, {fixed}},
      {false, false, 0.00001, 1801, {t1800}},
      {false, false, 0.00001, 0, {t0}},
      {false, false, 0.00001, -1, {t0}},
      {true, false, 0.5, 1800, {}},
      {true, false, 1, 1800, {below1}},  // the zone model lets 1 pass
      {true, false, std::nextafter(1.0, 0.0), 1800, {}},
      {true, false, 0, 1800, {above0}},
      {true, false, -1e300, 1800, {above0}},
      {false, true, 0.00001, 100000, {}},
      {false, true, 0.00001, 0, {t0}},
  };
  // This loop does not go through check(), because each row needs its own access flags as well as
  // its own parameters.
  for (const FlagCase& fc : cases) {
    Access.set(fc.step_flag, fc.time_flag);
    TCalc calc;
    Raraduru_combustible_substances catalogue;
    fill_valid(calc, catalogue);
    // Has to follow fill_valid, which writes the default step and 1800 s into these two fields.
    calc.params.count_step = fc.step;
    calc.params.max_calc_time_second = fc.time;
    EXPECT_EQ(run(calc), fc.texts) << fc.step << " " << fc.time << " " << fc.step_flag << fc.time_flag;
  }
  // the flags are read again at the next run of the same object
  TCalc calc;
  Raraduru_combustible_substances catalogue;
  fill_valid(calc, catalogue);
  // 0.5 is wrong with the step flag off and right with it on, so only the flag differs between the
  // two runs.
  calc.params.count_step = 0.5;
  Access.set(false, false);
  EXPECT_EQ(run(calc), std::vector<QString>{fixed});
  Access.set(true, false);
  // The empty list shows two things: the flag was not remembered from the first run, and the
  // earlier message was removed before validating again.
  EXPECT_EQ(run(calc), std::vector<QString>{});
}

// Which time is required depends on whether a detector is present. With one, the inertia time
// (extraction_vent_delay, forced_vent_delay) must be 0 or more; without one, the switch-on time
// (extraction_ventilation_time, forced_ventilation_time) must be. Detector and ventilation may be
// in different rooms, so the rules look at the calculation as a whole.
TEST_F(IntValidate, SmokeVentilationTimes) {
  const QString c15 = C("Время инерционности вытяжной противодымной вентиляции должно быть больше или равно нулю.");
  const QString c16 = C("Время инерционности приточной противодымной вентиляции должно быть больше или равно нулю.");
  // set_defaults does not fill the switch-on times, so giving room 1 a flow without a detector is
  // enough to get this message. The supply rule is reached the same way.
  const QString c17 = C("Время включения вытяжной противодымной вентиляции должно быть больше или равно нулю.");
  const QString c18 = C("Время включения приточной противодымной вентиляции должно быть больше или равно нулю.");
  const QString c19 = C("В помещениях установлены дымовые пожарные извещатели, но нет приточной или вытяжной "
                        "противодымной вентиляции.");
  // A threshold of 0 counts as a heat detector and -273.15 does not. The initial temperature is
  // lowered to -1 and -274 in these rows so that the threshold stays above it and the room rule is
  // silent; -274 brings its own absolute zero message instead.
  const QString c20 = C("В помещениях установлены тепловые пожарные извещатели или спринклерные оросители, но нет "
                        "приточной или вытяжной противодымной вентиляции.");
  // Both times must be above 0 to clash. The default inertia time with a switch-on time of 0.001
  // is reported, and with 0 it passes. No ventilation has to be installed for this.
  const QString c21 = C("Нельзя указывать одновременно время включения и время инертности систем приточной "
                        "противодымной вентиляции.");
  // The same for exhaust, seen from the other side: a switch-on time of 1 passes once the inertia
  // time is set to 0.
  const QString c22 = C("Нельзя указывать одновременно время включения и время инертности систем вытяжной "
                        "противодымной вентиляции.");
  // A complete detector, 2 m up in a 3 m room with a threshold above 0, so no room rule adds a
  // message.
  const auto smoke = [](TCalc& c) { room0(c).h_ofp_nu = 2; room0(c).ofp_nu = 0.2; };
  check(
      {
          // smoke detector in one room, exhaust in another, inertia time unset
          {"C15 unset inertia", [&](TCalc& c) { smoke(c); room1(c).vent_out_consumption_coeff = 1; c.params.extraction_vent_delay = -1e300; },
           {c15}, 3},
          {"C15 inertia 0", [&](TCalc& c) { smoke(c); room1(c).vent_out_consumption_coeff = 1; c.params.extraction_vent_delay = 0; }, {}, 2},
          {"C16 inertia below 0", [&](TCalc& c) { smoke(c); room1(c).vent_in_consumption_coeff = 1; c.params.forced_vent_delay = -0.001; },
           {c16}, 3},
          {"C17 no detector, exhaust, time unset", [](TCalc& c) { room1(c).vent_out_consumption_coeff = 1; }, {c17}, 3},
          {"C17 time 0", [](TCalc& c) { room1(c).vent_out_consumption_coeff = 1; c.params.extraction_ventilation_time = 0; }, {}, 2},
          {"C18 no detector, supply, time unset", [](TCalc& c) { room1(c).vent_in_consumption_coeff = 1; }, {c18}, 3},
          {"C19 smoke detector without ventilation", smoke, {c19}, 3},
          {"C20 heat detector 0 °C without ventilation", [](TCalc& c) { room0(c).h_ofp_t = 2; room0(c).ofp_t = 0; c.params.begin_temperature = -1; },
           {c20}, 3},
          {"−273.15 is no heat detector (no C20)",
           [](TCalc& c) { room0(c).h_ofp_t = 2; room0(c).ofp_t = -273.15; c.params.begin_temperature = -274; },
           {C("Начальная температура воздуха в помещениях не может быть меньше абсолютного нуля (-273.15°C).")}, 3},
          {"C21 both supply times", [](TCalc& c) { c.params.forced_ventilation_time = 0.001; }, {c21}, 3},
          {"C21 time 0", [](TCalc& c) { c.params.forced_ventilation_time = 0; }, {}, 2},
          {"C22 both exhaust times", [](TCalc& c) { c.params.extraction_ventilation_time = 1; }, {c22}, 3},
          {"C22 inertia 0", [](TCalc& c) { c.params.extraction_ventilation_time = 1; c.params.extraction_vent_delay = 0; }, {}, 2},
      },
      true);
}

// Validates an object that never went through fill_valid, with no room, catalogue or defaults
// copied in, and then checks how the message list keeps its level.
TEST_F(IntValidate, EmptyCalculationAndLevels) {
  TCalc calc;
  calc.params.count_step = 0.00001;
  calc.validate();
  // More messages may follow from the unfilled parameters, so only the first two are fixed. This
  // is an ASSERT because the next lines index the list.
  ASSERT_GE(calc.error_count(), 2);
  EXPECT_EQ(calc.errors[0].text, C("Не указано помещение пожара."));
  EXPECT_EQ(calc.errors[1].text, C("Не указана горючая нагрузка."));
  EXPECT_EQ(calc.error_level, 3);
  calc.clear_errors();
  EXPECT_EQ(calc.error_level, 2) << "2 after clearing";
  // The arguments are a count and a level, and the result is the index of the first message added:
  // 0 in the empty list, then 1 for the next two.
  EXPECT_EQ(calc.add_errors(1, 3), 0);
  EXPECT_EQ(calc.add_errors(2, 2), 1);
  // The two messages added at level 2 do not lower the 3 set before them.
  EXPECT_EQ(calc.error_level, 3);
  EXPECT_EQ(calc.error_count(), 3);
}

}  // namespace int_model_validate_test
