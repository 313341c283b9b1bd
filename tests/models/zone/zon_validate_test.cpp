// The zone model's input validation: every rule at its bound (just inside, on, just
// outside) with its exact text and level, the list's order, the failure result, and the
// rules that differ from the integral model's, side by side with it.

#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

#include "core/kv_application.h"
#include "db/kv_useraccess.h"
#include "models/integral/u_rudoded_int_model.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/zone/kv_test_zon_valid.h"
#include "models/zone/u_rudoded_zon_model.h"

namespace zon_validate_test {

// Runs the zone validation on small changes to one passing calculation and compares the collected
// messages with texts built here. For a table of cases, run_cases rebuilds that calculation,
// applies one change, relinks, validates and looks for the wanted message. Limits are approached
// through up and down, the neighbouring doubles on either side. The step and time flags live in
// the global application object, so the fixture resets them around each test. Later tests fix the
// order of messages, their levels and the result after an exception, and the last one copies the
// inputs into an integral calculation to compare both models.
constexpr double null = legacy_null_double;
// These digits give the double nearest to pi, so a room with this area matches a circle of radius
// 1 exactly: 1 x 1 x pi.
constexpr double pi = 3.141592653589793;
// The next double above x: up(0) is the smallest positive double, and up(3) differs from 3 in the
// last bit. A rule that allowed any tolerance at such a bound would fail its case.
double up(double x) { return std::nextafter(x, std::numeric_limits<double>::infinity()); }
// The next double below x; down(0) is the negative number closest to zero, which tells "not below
// 0" from "above 0".
double down(double x) { return std::nextafter(x, -std::numeric_limits<double>::infinity()); }

using Zon = Raraduru_zon_model_calc;
using ZonRoom = _RARADURU_ZON_MODEL_PLACEMENT_;
using ZonOpening = _RARADURU_ZON_MODEL_EMBRESURE_;
using ZonParam = _RARADURU_ZON_MODEL_CALC_PARAMETR_;

// The tail begins with the quote that closes the room's name, so an empty name still gives a
// complete message with two quotes side by side.
QString room_msg(const char* name, const char16_t* tail) {
  return QStringLiteral("Ошибка в параметрах помещения '") + QString::fromUtf8(name) + QString::fromUtf16(tail);
}
// The opening's name D is built in, because the passing calculation has just this one opening. The
// tail has to begin with the closing quote.
QString door_msg(const char16_t* tail) { return QStringLiteral("Ошибка в параметрах проёма 'D") + QString::fromUtf16(tail); }
// Messages about the calculation carry no name, so the rest follows the fixed beginning directly.
QString calc_msg(const char16_t* rest) { return QStringLiteral("Ошибка в параметрах расчёта. ") + QString::fromUtf16(rest); }

// Takes the texts in the order in which validation added them, so comparing whole lists checks the
// order too. Levels are dropped and must be checked through error_level.
QStringList messages(const Zon& calc) {
  QStringList list;
  for (const auto& e : calc.errors) list << e.text;
  return list;
}
// The same reading for the integral calculation, so that both models' lists can be compared as
// plain texts.
QStringList messages(const Raraduru_int_model_calc& calc) {
  QStringList list;
  for (const auto& e : calc.errors) list << e.text;
  return list;
}

// The user's flags through the application object, as the validations read them.
class ZonValidate : public ::testing::Test {
protected:
  // Prepares the application object, its access flags and a catalogue with one load, in that
  // order, because setting the flags needs the access service to exist.
  void SetUp() override {
    // This has to be asked before the first call of KvApplication, which would create the object
    // and hide who made it.
    FMadeApp = KvApplicationIfExists() == nullptr;
    // a core test program's application has no access flags of its own: owned by it
    if (!KvApplication()->UserAccess()) KvApplication()->SetUserAccessService(new TkvUserAccess(KvApplication()));
    set_flags(false, false);
    _RARADURU_COMBUSTIBLE_SUBSTANCE_ load;
    load.id = QStringLiteral("0b1c2d3e-0000-4000-8000-000000000001");
    load.number = 0;
    // The load has number 0 and sits at index 0, so an index such as 5 in the cases below points
    // at nothing in this catalogue.
    FLoads.items.push_back(load);
    FLoads.item_count = 1;
  }
  // The flags are cleared while the application still exists. It is freed here only if SetUp
  // caused it to be created, so an application made elsewhere survives the test.
  void TearDown() override {
    set_flags(false, false);
    if (FMadeApp) FreeKvApplication();
  }
  // Static, so that a case's lambda can switch the flags without capturing the fixture. The change
  // is global and lasts until the next call.
  static void set_flags(bool step, bool max_time) {
    KvApplication()->UserAccess()->RetIModelCalcStep = step;
    KvApplication()->UserAccess()->RetIModelCalcMaxTime = max_time;
  }

  // Rooms A (4 x 5 x 3, the fire room) and B (the same) joined by the door D: no message.
  void fill(Zon& calc) { kvtest::FillZonValid(calc, FLoads); }

  // The same inputs in an integral calculation.
  void copy(const Zon& z, Raraduru_int_model_calc& c) {
    // Both calculations refer to the same catalogue, so a difference in their messages cannot come
    // from the load.
    c.combustible_substances = &FLoads;
    // flame_height and absorption_part are not carried over. The cases that change them therefore
    // expect a message from the zone and none from the integral model.
    const ZonParam& s = z.param;
    auto& p = c.params;
    p.combustible_substance_number = s.combustible_substance_index;
    p.id_combustible_substance = s.id_combustible_substance;
    p.id_last_status = s.id_last_status;
    p.lin_speed = s.lin_speed;
    p.spill_square = s.spill_square;
    p.geom_comb_subst_radius = s.geom_comb_subst_radius;
    p.geom_comb_subst_w = s.geom_comb_subst_w;
    p.geom_comb_subst_l = s.geom_comb_subst_l;
    p.mass_combust_subst_m2 = s.mass_combust_subst_m2;
    p.adiabat_value = s.adiabat_value;
    p.begin_temperature = s.begin_temperature;
    p.atmospheric_temperature = s.atmospheric_temperature;
    p.pressure_at_zero = s.pressure_at_zero;
    p.specific_heat_isobaric = s.specific_heat_isobaric;
    p.heat_loss_coeff = s.heat_loss_coeff;
    p.completeness_combustion_coeff = s.completeness_combustion_coeff;
    p.min_oxygen_concentration = s.min_oxygen_concentration;
    p.count_step = s.count_step;
    p.max_calc_time_second = s.max_calc_time_second;
    p.forced_ventilation_time = s.forced_ventilation_time;
    p.extraction_ventilation_time = s.extraction_ventilation_time;
    p.forced_vent_delay = s.forced_vent_delay;
    p.extraction_vent_delay = s.extraction_vent_delay;
    p.critical_temperature = s.critical_temperature;
    p.critical_o2 = s.critical_o2;
    p.critical_co2 = s.critical_co2;
    p.critical_co = s.critical_co;
    p.critical_hcl = s.critical_hcl;
    p.reflection_coeff = s.reflection_coeff;
    p.visibility_threshold = s.visibility_threshold;
    p.max_smoke_visibility_distance = s.max_smoke_visibility_distance;
    // The rooms have to exist before their fields can be filled by index.
    c.add_placements(z.placement_count());
    for (int32_t i = 0; i < z.placement_count(); ++i) {
      const ZonRoom& r = z.placements[i];
      auto& t = c.placements[i];
      t.name = r.name;
      // The numbers are copied as well, since the fire room and the openings refer to rooms by
      // number and must mean the same rooms in both calculations.
      t.number = r.number;
      t.width = r.width;
      t.height = r.height;
      t.length = r.length;
      t.area = r.area;
      t.free_volume_percent = r.free_volume_percent;
      t.floor_level = r.floor_level;
      t.work_zone_level = r.work_zone_level;
      t.start_illumination = r.start_illumination;
      t.vent_in_consumption_coeff = r.vent_in_consumption_coeff;
      t.vent_out_consumption_coeff = r.vent_out_consumption_coeff;
      // The heat detector's height and threshold have a 2 at the end of their names in the zone's
      // record and none in the integral one.
      t.h_ofp_t = r.h_ofp_t2;
      t.ofp_t = r.ofp_t2;
      t.h_ofp_nu = r.h_ofp_nu;
      t.ofp_nu = r.ofp_nu;
    }
    p.fire_placement_number = s.fire_placement_number;
    c.add_embrasures(z.embrasure_count());
    for (int32_t i = 0; i < z.embrasure_count(); ++i) {
      const ZonOpening& o = z.embrasures[i];
      auto& t = c.embrasures[i];
      t.name = o.name;
      t.placement1_number = o.placement1_number;
      t.placement2_number = o.placement2_number;
      t.square = o.square;
      t.width = o.width;
      t.height = o.height;
      t.level = o.level;
      t.consumption_coeff = o.consumption_coeff;
      t.opening_temperature = o.opening_temperature;
      t.close_time = o.close_time;
      t.slit_h1 = o.slit_h1;
      t.slit_h2 = o.slit_h2;
      t.slit_w1 = o.slit_w1;
      t.slit_w2 = o.slit_w2;
    }
    // Comes after the last copy, because the links depend on the room numbers held by the
    // openings.
    c.update_links();
  }

  // Shared by the calculations of a test, which keep referring to it, so it belongs to the fixture
  // and outlives them.
  Raraduru_combustible_substances FLoads;
  bool FMadeApp = false;
};

// The other tests lean on this one: an empty list after a change means something only if the
// unchanged calculation gives no message and level 0.
TEST_F(ZonValidate, TheBaseCalculationPasses) {
  Zon calc;
  fill(calc);
  EXPECT_TRUE(calc.validate());
  EXPECT_EQ(messages(calc), QStringList());
  EXPECT_EQ(calc.error_level, 0);
}

// One input changed from the passing calculation; the message expected (none: empty).
struct TZonCase {
  const char* what;
  // Works on a fresh passing calculation, so a case may change several inputs to keep neighbouring
  // rules quiet without affecting the next case.
  std::function<void(Zon&)> change;
  QString expected;
  // Used where the tested value is allowed but breaks other rules. A room height just above 0, for
  // example, passes its own rule but leaves the door taller than the room.
  bool absent = false;  // only this message must be missing
};

// The first argument builds the starting calculation, which lets the hatch test use its own
// starting point with the same checks.
void run_cases(const std::function<void(Zon&)>& fill, const std::vector<TZonCase>& cases) {
  for (const TZonCase& c : cases) {
    Zon calc;
    fill(calc);
    c.change(calc);
    // A change may alter rooms, numbers or openings, so the links are renewed before validation
    // reads them.
    calc.relink();
    // True means that validation ran to its end, not that the inputs are valid; errors are found
    // in the list.
    ASSERT_TRUE(calc.validate()) << c.what;
    const QStringList got = messages(calc);
    if (c.absent) {
      EXPECT_FALSE(got.contains(c.expected)) << c.what;
    } else if (c.expected.isEmpty()) {
      // A value on the allowed side must leave the list completely empty, so a message from an
      // unrelated rule fails the case as well.
      EXPECT_EQ(got, QStringList()) << c.what;
    } else {
      // The wanted message has to be present, but others may stand beside it, since one bad input
      // can break several rules at once.
      EXPECT_TRUE(got.contains(c.expected)) << c.what << "\n wanted: " << c.expected.toStdString() << "\n got: "
                                            << got.join(QLatin1Char('|')).toStdString();
      // One error is enough to raise the level to 3; remarks alone give 2.
      EXPECT_EQ(calc.error_level, 3) << c.what;
    }
  }
}

// Wraps statements into a change of room A. The cast to void avoids a warning when they use z
// alone. Nothing is captured, so a case that needs a local helper has to write its lambda out. A
// comma outside parentheses would split the macro's argument, hence the semicolons.
#define ROOM(expr) [](Zon& z) { ZonRoom& r = z.placements[0]; (void)r; expr; }
// Changes the door D. The whole calculation is still reachable as z, which cases use to enlarge a
// room so that the other room's rule stays quiet.
#define DOOR(expr) [](Zon& z) { ZonOpening& d = z.embrasures[0]; (void)d; expr; }
// Changes the calculation's parameters, with the rooms reachable through z for rules that compare
// against the fire room.
#define CALC(expr) [](Zon& z) { ZonParam& p = z.param; (void)p; expr; }

// The number at the start of a case's label is that of the message it is about, so "13 at the
// floor" belongs to r13 even though it expects no message.
TEST_F(ZonValidate, RoomRulesAtTheirBounds) {
  const QString r1 = room_msg("", u"'. Не указано наименование помещения.");
  // The comparison is exact: "B" clashes with the second room, while "b" counts as a different
  // name.
  const QString r2 = room_msg("B", u"'. Наименование помещение должно быть уникальным.");
  // At height 0 the work zone is set to 0 and the door's height is unset, which removes two other
  // values that would not fit such a room.
  const QString r3 = room_msg("A", u"'. Высота помешения должна быть больше 0 м.");
  // The sides are tested when the area is unset or negative. The width is set to 5 in these cases
  // so that the door still fits along one side.
  const QString r4 = room_msg("A", u"'. Длина помешения должна быть больше 0 м.");
  const QString r5 = room_msg("A", u"'. Ширина помешения должна быть больше 0 м.");
  // An area of exactly 0 is reported, but an unset one falls back to length and width. An area
  // just above 0 is valid for this rule and too small for others, so that case checks only that
  // this message is missing.
  const QString r6 = room_msg("A", u"'. Площадь помешения должна быть больше 0 м\u00B2.");
  // The range is open at 0 and closed at 100: up(0) and 100 pass, 0 and up(100) fail.
  const QString r7 = room_msg("A", u"'. Процент свободного объёма помешения должен быть больше 0% и меньше или равен 100%.");
  // The room is 3 m high, so a work zone at 3 passes and the next double fails.
  const QString r8 = room_msg("A", u"'. Высота рабочей зоны помещения не может превышать высоту помещения.");
  const QString r9 = room_msg("A", u"'. Начальная освещённость помещения должна быть больше 0 лк.");
  // Unset means that there is no supply and passes; a supply of 0 has been entered and is
  // reported.
  const QString r10 = room_msg("A", u"'. Расход приточной противодымной вентиляции помещения должен быть больше 0 кг/с.");
  const QString r11 = room_msg("A", u"'. Расход вытяжной противодымной вентиляции помещения должен быть больше 0 кг/с.");
  // A threshold alone is enough to demand a height, so this fires when the height is unset and the
  // threshold is 70.
  const QString r12 = room_msg("A", u"'. Не указана координата размещения пожарного теплового извещателя или сплинклерного оросителя.");
  // Both ends belong to the room: 0 and 3 pass, down(0) and up(3) fail.
  const QString r13 = room_msg("A", u"'. Координата размещения пожарного теплового извещателя или сплинклерного оросителя выходит за координаты помещения.");
  // The initial temperature is 20. A threshold of 20 passes and down(20) fails, and a height given
  // without a threshold brings the same message.
  const QString r14 = room_msg("A", u"'. Порог срабатывания пожарного теплового извещателя или сплинклерного оросителя должен быть больше начальной температуры воздуха в помещениях.");
  const QString r15 = room_msg("A", u"'. Не указана координата размещения пожарного дымового извещателя.");
  const QString r16 = room_msg("A", u"'. Координата размещения пожарного дымового извещателя выходит за координаты помещения.");
  // Here 0 passes and the next double below fails; a height without a threshold is also reported
  // with this text.
  const QString r17 = room_msg("A", u"'. Порог срабатывания пожарного дымового извещателя должен быть больше 0 дБ/м.");
  // detectors need ventilation (P30/P31): B gets an exhaust with no delay problem
  auto vent = [](Zon& z) {
    // The exhaust goes into room B, so the detectors under test in room A remain the only change
    // there.
    z.placements[1].vent_out_consumption_coeff = 1;
    z.param.extraction_vent_delay = 1;
    // With an exhaust present the switch-on time must be set and not negative. Zero satisfies that
    // and, next to a delay of 1, does not count as giving both; a time of 1 with the same delay
    // would be reported.
    z.param.extraction_ventilation_time = 0;
  };
  // Ventilation is added first, since a heat detector without any would bring a message of its own
  // and spoil the cases that expect an empty list.
  auto heat = [vent](Zon& z, double h, double t) { vent(z); z.placements[0].h_ofp_t2 = h; z.placements[0].ofp_t2 = t; };
  // The same for a smoke detector, which has its own pair of height and threshold fields.
  auto smoke = [vent](Zon& z, double h, double t) { vent(z); z.placements[0].h_ofp_nu = h; z.placements[0].ofp_nu = t; };
  run_cases([this](Zon& z) { fill(z); },
            {
                {"1 empty name", ROOM(r.name.clear()), r1},
                {"2 same name", ROOM(r.name = QStringLiteral("B")), r2},
                {"2 other case", ROOM(r.name = QStringLiteral("b")), {}},
                {"3 height 0", ROOM(r.height = 0; r.work_zone_level = 0; z.embrasures[0].height = null), r3},
                {"3 height just above 0", ROOM(r.height = up(0); r.work_zone_level = 0), r3, true},
                {"4 length 0", ROOM(r.length = 0; r.width = 5), r4},
                {"4 length just above 0", ROOM(r.length = up(0); r.width = 5), {}},
                {"5 width 0", ROOM(r.width = 0), r5},
                {"5 width just above 0", ROOM(r.width = up(0)), {}},
                {"6 area 0", ROOM(r.area = 0), r6},
                {"6 area just above 0", ROOM(r.area = up(0); r.width = r.length = null), r6, true},
                {"6 area null tests the sides", ROOM(r.area = null), {}},
                {"4 area just below 0 tests the sides", ROOM(r.area = down(0); r.length = 0), r4},
                {"7 free volume 0", ROOM(r.free_volume_percent = 0), r7},
                {"7 free volume just above 0", ROOM(r.free_volume_percent = up(0)), {}},
                {"7 free volume 100", ROOM(r.free_volume_percent = 100), {}},
                {"7 free volume just above 100", ROOM(r.free_volume_percent = up(100)), r7},
                {"8 work zone at the height", ROOM(r.work_zone_level = 3), {}},
                {"8 work zone above", ROOM(r.work_zone_level = up(3)), r8},
                {"9 illumination 0", ROOM(r.start_illumination = 0), r9},
                {"9 illumination just above 0", ROOM(r.start_illumination = up(0)), {}},
                {"10 supply 0", ROOM(r.vent_in_consumption_coeff = 0), r10},
                {"10 supply null", ROOM(r.vent_in_consumption_coeff = null), {}},
                {"11 exhaust 0", ROOM(r.vent_out_consumption_coeff = 0), r11},
                {"11 exhaust just above 0", ROOM(r.vent_out_consumption_coeff = up(0); z.param.extraction_ventilation_time = 0), {}},
                {"12 threshold without height", [heat](Zon& z) { heat(z, null, 70); }, r12},
                {"13 at the floor", [heat](Zon& z) { heat(z, 0, 70); }, {}},
                {"13 below the floor", [heat](Zon& z) { heat(z, down(0), 70); }, r13},
                {"13 at the ceiling", [heat](Zon& z) { heat(z, 3, 70); }, {}},
                {"13 above the ceiling", [heat](Zon& z) { heat(z, up(3), 70); }, r13},
                {"14 threshold equal to the initial temperature", [heat](Zon& z) { heat(z, 2, 20); }, {}},
                {"14 threshold below it", [heat](Zon& z) { heat(z, 2, down(20)); }, r14},
                {"14 height without threshold", [heat](Zon& z) { heat(z, 2, null); }, r14},
                {"15 threshold without height", [smoke](Zon& z) { smoke(z, null, 0.2); }, r15},
                {"16 below the floor", [smoke](Zon& z) { smoke(z, down(0), 0.2); }, r16},
                {"16 at the ceiling", [smoke](Zon& z) { smoke(z, 3, 0.2); }, {}},
                {"16 above the ceiling", [smoke](Zon& z) { smoke(z, up(3), 0.2); }, r16},
                {"17 threshold 0", [smoke](Zon& z) { smoke(z, 2, 0); }, {}},
                {"17 threshold below 0", [smoke](Zon& z) { smoke(z, 2, down(0)); }, r17},
                {"17 height without threshold", [smoke](Zon& z) { smoke(z, 2, null); }, r17},
            });
}

// The door starts 1 m wide and 2 m high between two rooms of 4 x 5 x 3. Cases that move one bound
// enlarge or shift the other room when its rule would speak too.
TEST_F(ZonValidate, OpeningRulesAtTheirBounds) {
  // No room has number 99, so the opening has lost its first room while the second stays linked.
  const QString o1 = door_msg(u"'. Не указано помещение которому пренадлежит данный проём.");
  // Open at 0, closed at 1: up(0) and 1 pass, 0 and up(1) fail.
  const QString v1 = door_msg(u"'. Коэффициент расхода проёма должен быть больше 0 и меньше или равен 1.");
  const QString v2 = door_msg(u"'. Ширина проёма должна быть больше 0 м.");
  // The longer side of the 4 x 5 floor is the limit, so 5 passes. Room B is lengthened to 6 to
  // keep its own limit out of the way.
  const QString v3 = door_msg(u"'. Ширина проёма не может быть больше длины помещения.");
  // The mirror of the previous rule: room A is lengthened to 6, so a door just over 5 m is too
  // wide for B alone.
  const QString v4 = door_msg(u"'. Ширина проёма не может быть больше длины 2-ого помещения.");
  const QString v5 = door_msg(u"'. Высота проёма должна быть больше 0 м.");
  const QString v6 = door_msg(u"'. Высота проёма не может быть больше высоты помещения.");
  const QString v8 = door_msg(u"'. Не задан уровень проёма.");
  // The level is measured against the room's floor, where 0 is still inside and down(0) is not.
  const QString v9 = door_msg(u"'. Уровень проёма выходит за координаты помещения.");
  // Level 1 plus height 2 meets the ceiling at 3 and passes. With up(2) the sum is the next double
  // above 3: doubles are equally spaced between 2 and 4, so the small excess is not rounded away.
  const QString v10 = door_msg(u"'. Верхняя граница проёма(уровень + высота проёма) выходит за координаты помещения.");
  // Raising B's floor by the smallest possible amount leaves a door at level 0 below it, while A's
  // floor is unaffected.
  const QString v11 = door_msg(u"'. Уровень проёма выходит за координаты 2-ого помещения.");
  // B's ceiling is lowered to 2.5 and the top lies at 0.5 + up(2), just above it but well under
  // A's ceiling of 3.
  const QString v12 = door_msg(u"'. Верхняя граница проёма(уровень + высота проёма) выходит за координаты 2-ого помещения.");
  // Two slits of 1 m fill the height of 2 and are refused; 0 and down(2) leave the smallest
  // possible gap and pass.
  const QString v13 = door_msg(u"'. Сумма ширин вертикальных щелей проёма не может быть больше или равной высоте самого проёма.");
  // The same strict limit across the width: 0.5 + 0.5 equals 1 and fails, 0 + down(1) passes.
  const QString v14 = door_msg(u"'. Сумма ширин горизонтальных щелей проёма не может быть больше или равной ширине самого проёма.");
  // An opening temperature equal to the initial 20 is refused, unlike the heat detector's
  // threshold in a room, where equality passes.
  const QString c1 = door_msg(u"'. Температура вскрытия проёма должна быть больше начальной температуры воздуха в помещениях.");
  const QString c2 = door_msg(u"'. Время закрытия проёма должно быть больше или равно 0 с.");
  // For a room given by area the width limit is the circumference. An area of pi gives a radius of
  // 1 and a limit of about 6.28, so a door of 6 m passes and one of 6.3 m fails. Room B is
  // lengthened in both cases so that it stays silent.
  run_cases([this](Zon& z) { fill(z); },
            {
                {"1 first room missing", DOOR(d.placement1_number = 99), o1},
                {"V1 coefficient 0", DOOR(d.consumption_coeff = 0), v1},
                {"V1 just above 0", DOOR(d.consumption_coeff = up(0)), {}},
                {"V1 coefficient 1", DOOR(d.consumption_coeff = 1), {}},
                {"V1 just above 1", DOOR(d.consumption_coeff = up(1)), v1},
                {"V2 width 0", DOOR(d.width = 0), v2},
                {"V2 width just above 0", DOOR(d.width = up(0)), {}},
                {"V3 as wide as the longer side", DOOR(d.width = 5; z.placements[1].length = 6), {}},
                {"V3 wider than both sides", DOOR(d.width = up(5); z.placements[1].length = 6), v3},
                {"V4 wider than the second room", DOOR(d.width = up(5); z.placements[0].length = 6), v4},
                {"V3 round room 6 m", DOOR(d.width = 6; z.placements[0].area = pi; z.placements[1].length = 6), {}},
                {"V3 round room 6.3 m", DOOR(d.width = 6.3; z.placements[0].area = pi; z.placements[1].length = 7), v3},
                {"V5 height 0", DOOR(d.height = 0), v5},
                {"V5 height just above 0", DOOR(d.height = up(0)), {}},
                {"V6 as high as the room", DOOR(d.height = 3), {}},
                {"V6 higher", DOOR(d.height = up(3)), v6},
                {"V8 no level", DOOR(d.level = null), v8},
                {"V9 at the floor", DOOR(d.level = 0), {}},
                {"V9 below the floor", DOOR(d.level = down(0)), v9},
                {"V10 top at the ceiling", DOOR(d.level = 1), {}},
                {"V10 top above the ceiling", DOOR(d.level = 1; d.height = up(2)), v10},
                {"V11 below the second floor", DOOR(z.placements[1].floor_level = up(0)), v11},
                {"V12 above the second ceiling", DOOR(z.placements[1].height = 2.5; d.level = 0.5; d.height = up(2)), v12},
                {"V13 vertical slits equal to the height", DOOR(d.slit_w1 = 1; d.slit_w2 = 1), v13},
                {"V13 just below", DOOR(d.slit_w1 = 0; d.slit_w2 = down(2)), {}},
                {"V14 horizontal slits equal to the width", DOOR(d.slit_h1 = 0.5; d.slit_h2 = 0.5), v14},
                {"V14 just below", DOOR(d.slit_h1 = 0; d.slit_h2 = down(1)), {}},
                {"C1 opening temperature equal to the initial", DOOR(d.opening_temperature = 20), c1},
                {"C1 just above", DOOR(d.opening_temperature = up(20)), {}},
                {"C2 close time 0", DOOR(d.close_time = 0), {}},
                {"C2 close time below 0", DOOR(d.close_time = down(0)), c2},
            });
}

// A hatch is judged by its square instead of width and height, and by where it lies between the
// two rooms, with a margin of 0.7 m.
TEST_F(ZonValidate, HatchRulesAtTheirBounds) {
  const QString h1 = door_msg(u"'. Площадь горизонтального проёма должна быть больше 0 м\u00B2.");
  // The floor is 4 x 5, so a hatch of 20 passes. B's area is set to 30, which leaves A as the one
  // room that can be too small. With an area of 10 set on A, that area is the limit instead.
  const QString h2 = door_msg(u"'. Площадь горизонтального проёма не может быть больше площади помещения.");
  // The areas are swapped: A gets 30, and the hatch just over 20 no longer fits B's 4 x 5 floor.
  const QString h3 = door_msg(u"'. Площадь горизонтального проёма не может быть больше площади 2-ого помещения.");
  const QString h4 = door_msg(u"'. Не задан уровень проёма.");
  // A hatch may lie up to 0.7 m below A's floor. B is moved down to -3.5, so its ceiling is at
  // -0.5, near enough to both the hatch and A.
  const QString h5 = door_msg(u"'. Уровень проёма выходит за координаты помещения.");
  // With B standing at 0 and 2.3 high, the hatch at 3 is exactly 0.7 above B's ceiling and passes.
  // Lowering that ceiling by one double is enough to fail.
  const QString h6 = door_msg(u"'. Уровень проёма выходит за координаты 2-ого помещения.");
  // A's ceiling is at 3 and B's floor at 3.7. In doubles 3.7 - 3 comes out slightly above 0.7, yet
  // this case must pass, so a change to how the gap is compared can break it. A floor at 3.8 is
  // clearly too far.
  const QString h7 = door_msg(u"'. Проём не может соединять помещения, находящиеся на удаление друг от друга более 0.7 м.");
  // Four slits of 0.25 add up to the square of 1 and fail; a single slit of down(1) passes.
  const QString h8 = door_msg(u"'. Сумма площадей щелей горизонтального проёма не может быть больше или равной площади самого проёма.");
  // D becomes a hatch in A's ceiling; B lies above A
  auto hatch = [this](Zon& z) {
    fill(z);
    ZonOpening& d = z.embrasures[0];
    // A positive square is what the hatch rules work on; the width and height are unset below
    // because a hatch does not need them.
    d.square = 1;
    d.level = 3;
    d.width = d.height = null;
    // -1 would break the door's coefficient rule. The cases here that expect no message show that
    // a hatch is not held to it.
    d.consumption_coeff = -1;
    // B's floor meets the hatch and A's ceiling at 3, so the distance between the rooms starts at
    // 0.
    z.placements[1].floor_level = 3;
  };
  run_cases(hatch, {
                       {"H1 square 0", DOOR(d.square = 0), h1},
                       {"H1 just above 0", DOOR(d.square = up(0)), {}},
                       {"H2 the floor's area", DOOR(d.square = 20; z.placements[1].area = 30), {}},
                       {"H2 above it", DOOR(d.square = up(20); z.placements[1].area = 30), h2},
                       {"H2 round room", DOOR(d.square = up(10); z.placements[0].area = 10), h2},
                       {"H3 above the second room's", DOOR(d.square = up(20); z.placements[0].area = 30), h3},
                       {"H4 no level", DOOR(d.level = null), h4},
                       {"H5 0.7 m below the floor", DOOR(d.level = -0.7; z.placements[1].floor_level = -3.5), {}},
                       {"H5 lower", DOOR(d.level = down(-0.7); z.placements[1].floor_level = -3.5), h5},
                       {"H6 0.7 m above the second ceiling",
                        DOOR(z.placements[1].floor_level = 0; z.placements[1].height = 2.3), {}},
                       {"H6 higher", DOOR(z.placements[1].floor_level = 0; z.placements[1].height = down(2.3)), h6},
                       {"H7 floors 3.7 - 3 apart", DOOR(z.placements[1].floor_level = 3.7), {}},
                       {"H7 floors 0.8 m apart", DOOR(z.placements[1].floor_level = 3.8), h7},
                       {"H8 slits equal to the square", DOOR(d.slit_h1 = d.slit_h2 = d.slit_w1 = d.slit_w2 = 0.25), h8},
                       {"H8 just below", DOOR(d.slit_h1 = d.slit_h2 = d.slit_w1 = 0; d.slit_w2 = down(1)), {}},
                   });
}

// The fuel's size is compared with the fire room's area when that is set, and otherwise with its 4
// x 5 sides. A circle of radius 1 fills an area of pi exactly, and one of radius 2 has the
// diameter 4 of the shorter side. A rectangle of 5 x 4 passes because it may be turned to fit.
TEST_F(ZonValidate, CalculationRulesAtTheirBounds) {
  const QString full_id = FLoads.items[0].id;
  // Index 5 is not in the catalogue, so the load then rests on its id: 8 characters with a known
  // status are enough, while 7 characters, or a full id with status -1, are not. The inertia
  // delays are demanded when detectors and ventilation are both present, the switch-on times when
  // there is ventilation. In P32 a delay of 0 beside a switch-on time does not count as giving
  // both.
  run_cases(
      [this](Zon& z) { fill(z); },
      {
          {"P1 no fire room", CALC(p.fire_placement_number = -1), calc_msg(u"Не указано помещение пожара.")},
          {"P2 no load, no id", CALC(p.combustible_substance_index = 5; p.id_combustible_substance.clear()),
           calc_msg(u"Не указана горючая нагрузка.")},
          {"P2 7 characters, status known",
           CALC(p.combustible_substance_index = 5; p.id_combustible_substance = QStringLiteral("1234567");
                p.id_last_status = 3),
           calc_msg(u"Не указана горючая нагрузка.")},
          {"P2 8 characters, status known",
           CALC(p.combustible_substance_index = 5; p.id_combustible_substance = QStringLiteral("12345678");
                p.id_last_status = 3; p.flame_height = 0),
           {}},
          {"P2 full id, no status", CALC(p.combustible_substance_index = 5; p.id_last_status = -1),
           calc_msg(u"Не указана горючая нагрузка.")},
          {"P3 spill as large as the floor", CALC(p.lin_speed = -1; p.spill_square = 10; z.placements[0].area = 10), {}},
          {"P3 larger", CALC(p.lin_speed = -1; p.spill_square = up(10); z.placements[0].area = 10),
           calc_msg(u"Площадь разлива горючей нагрузки не может превышать площадь помещения пожара.")},
          {"P4 spill as large as length x width", CALC(p.lin_speed = -1; p.spill_square = 20), {}},
          {"P4 larger", CALC(p.lin_speed = -1; p.spill_square = up(20)),
           calc_msg(u"Площадь разлива горючей нагрузки не может превышать площадь(длина*ширина) помещения пожара.")},
          {"P5 circle of the floor's area", CALC(p.geom_comb_subst_radius = 1; z.placements[0].area = pi), {}},
          {"P5 larger", CALC(p.geom_comb_subst_radius = up(1); z.placements[0].area = pi),
           calc_msg(u"Площадь(Pi*(радиус)\u00B2) размещения горючей нагрузки не может превышать площадь помещения пожара.")},
          {"P6 diameter of the width", CALC(p.geom_comb_subst_radius = 2), {}},
          {"P6 wider", CALC(p.geom_comb_subst_radius = up(2)),
           calc_msg(u"Диаметр(радиус*2) размещения горючей нагрузки не может превышать длину или ширину помещения пожара.")},
          {"P7 rectangle of the area", CALC(p.geom_comb_subst_w = 4; p.geom_comb_subst_l = 5; z.placements[0].area = 20), {}},
          {"P7 larger", CALC(p.geom_comb_subst_w = 4; p.geom_comb_subst_l = up(5); z.placements[0].area = 20),
           calc_msg(u"Площадь(ширина*длина) размещения горючей нагрузки не может превышать площадь помещения пожара.")},
          {"P8 the floor turned", CALC(p.geom_comb_subst_w = 5; p.geom_comb_subst_l = 4), {}},
          {"P8 longer", CALC(p.geom_comb_subst_w = up(5); p.geom_comb_subst_l = 4),
           calc_msg(u"Прямоугольник описывающий размещение горючей нагрузки не может выходить за рамки прямоугольника описывающего пол помещения пожара.")},
          {"P9 flame at the floor", CALC(p.flame_height = 0),
           calc_msg(u"Расстояние от поверхности горения до пола должено быть больше нуля.")},
          {"P9 just above", CALC(p.flame_height = up(0)), {}},
          {"P10 at the ceiling", CALC(p.flame_height = 3),
           calc_msg(u"Расстояние от поверхности горения не может быть больше или равно высоте помещения пожара.")},
          {"P10 just below", CALC(p.flame_height = down(3)), {}},
          {"P11 mass 0", CALC(p.mass_combust_subst_m2 = 0),
           calc_msg(u"Масса горючей нагрузки на единицу площади поверхности пола должна быть больше нуля.")},
          {"P11 just above", CALC(p.mass_combust_subst_m2 = up(0)), {}},
          {"P12 share below 0", CALC(p.absorption_part = down(0)),
           calc_msg(u"Доля, приходящаяся на поступающую в ограждения теплоту от выделившейся в очаге горения, должна быть больше или равна нулю и меньше или равна единице.")},
          {"P12 share 0", CALC(p.absorption_part = 0), {}},
          {"P12 share 1", CALC(p.absorption_part = 1), {}},
          {"P13 adiabat 0", CALC(p.adiabat_value = 0), calc_msg(u"Показатель адиабаты должен быть больше нуля.")},
          {"P14 initial below absolute zero", CALC(p.begin_temperature = down(-273.15)),
           calc_msg(u"Начальная температура воздуха в помещениях не может быть меньше абсолютного нуля (-273.15°C).")},
          {"P14 absolute zero", CALC(p.begin_temperature = -273.15), {}},
          {"P15 outside below absolute zero", CALC(p.atmospheric_temperature = down(-273.15)),
           calc_msg(u"Температура воздуха в помещениях не может быть меньше абсолютного нуля (-273.15°C).")},
          {"P16 pressure 0", CALC(p.pressure_at_zero = 0), calc_msg(u"Давление на нулевой отметке должно быть больше нуля.")},
          {"P17 heat capacity 0", CALC(p.specific_heat_isobaric = 0),
           calc_msg(u"Удельная изобарная теплоёмкость должна быть больше нуля.")},
          {"P18 heat loss unset", CALC(p.heat_loss_coeff = null),
           calc_msg(u"Коэффициент теплопотерь должен быть больше или равен нулю и меньше или равен единице.")},
          {"P18 heat loss 1", CALC(p.heat_loss_coeff = 1), {}},
          {"P18 just above 1", CALC(p.heat_loss_coeff = up(1)),
           calc_msg(u"Коэффициент теплопотерь должен быть больше или равен нулю и меньше или равен единице.")},
          {"P19 completeness unset", CALC(p.completeness_combustion_coeff = null), {}},
          {"P19 below 0", CALC(p.completeness_combustion_coeff = down(0)),
           calc_msg(u"Коэффициент полноты сгорания должен быть больше или равен нулю и меньше или равен единице.")},
          {"P20 oxygen below 0", CALC(p.min_oxygen_concentration = down(0)),
           calc_msg(u"Концентрация кислорода, при которой прекращается горение, должна быть больше или равна нулю.")},
          {"P20 oxygen 0", CALC(p.min_oxygen_concentration = 0), {}},
          {"P23 step 1E-5 typed", CALC(p.count_step = str_to_float(QStringLiteral("0.00001"))), {}},
          {"P23 step 0.0001", CALC(p.count_step = 0.0001), calc_msg(u"Шаг расчёта должен быть равен 1E-5(0.00001).")},
          {"P23 next to 1E-5", CALC(p.count_step = up(1e-5)), calc_msg(u"Шаг расчёта должен быть равен 1E-5(0.00001).")},
          {"P24 fire time 0", CALC(p.max_calc_time_second = 0), calc_msg(u"Максимальное время пожара должно быть больше нуля.")},
          {"P24 fire time 1", CALC(p.max_calc_time_second = 1), {}},
          {"P25 1801 s", CALC(p.max_calc_time_second = 1801),
           calc_msg(u"Максимальное время пожара должно быть меньше или равно 1800 с.")},
          {"P26 exhaust delay below 0",
           CALC(z.placements[0].ofp_nu = 0.2; z.placements[0].h_ofp_nu = 2; z.placements[1].vent_out_consumption_coeff = 1;
                p.extraction_vent_delay = down(0)),
           calc_msg(u"Время инерционности вытяжной противодымной вентиляции должно быть больше или равно нулю.")},
          {"P26 exhaust delay 0",
           CALC(z.placements[0].ofp_nu = 0.2; z.placements[0].h_ofp_nu = 2; z.placements[1].vent_out_consumption_coeff = 1;
                p.extraction_vent_delay = 0),
           {}},
          {"P27 supply delay unset",
           CALC(z.placements[0].ofp_t2 = 70; z.placements[0].h_ofp_t2 = 2; z.placements[1].vent_in_consumption_coeff = 1),
           calc_msg(u"Время инерционности приточной противодымной вентиляции должно быть больше или равно нулю.")},
          {"P28 exhaust switch-on below 0", CALC(z.placements[1].vent_out_consumption_coeff = 1; p.extraction_ventilation_time = down(0)),
           calc_msg(u"Время включения вытяжной противодымной вентиляции должно быть больше или равно нулю.")},
          {"P28 exhaust switch-on 0", CALC(z.placements[1].vent_out_consumption_coeff = 1; p.extraction_ventilation_time = 0), {}},
          {"P29 supply switch-on unset", CALC(z.placements[1].vent_in_consumption_coeff = 1),
           calc_msg(u"Время включения приточной противодымной вентиляции должно быть больше или равно нулю.")},
          {"P30 smoke detectors, no ventilation", CALC(z.placements[0].ofp_nu = 0.2; z.placements[0].h_ofp_nu = 2),
           calc_msg(u"В помещениях установлены дымовые пожарные извещатели, но нет приточной или вытяжной противодымной вентиляции.")},
          {"P31 heat detectors, no ventilation", CALC(z.placements[0].ofp_t2 = 70; z.placements[0].h_ofp_t2 = 2),
           calc_msg(u"В помещениях установлены тепловые пожарные извещатели или спринклерные оросители, но нет приточной или вытяжной противодымной вентиляции.")},
          {"P32 supply switch-on and delay", CALC(p.forced_ventilation_time = up(0); p.forced_vent_delay = up(0)),
           calc_msg(u"Нельзя указывать одновременно время включения и время инертности систем приточной противодымной вентиляции.")},
          {"P32 delay 0", CALC(p.forced_ventilation_time = 1; p.forced_vent_delay = 0), {}},
          {"P33 exhaust switch-on and delay", CALC(p.extraction_ventilation_time = 1; p.extraction_vent_delay = 1),
           calc_msg(u"Нельзя указывать одновременно время включения и время инертности систем вытяжной противодымной вентиляции.")},
          {"P34 limit below absolute zero", CALC(p.critical_temperature = down(-273.15); p.begin_temperature = p.atmospheric_temperature = -273.15),
           calc_msg(u"Предельно допустимая температура не может быть меньше абсолютного нуля (-273.15°C).")},
          {"P35 limit below the initial", CALC(p.critical_temperature = down(20)),
           calc_msg(u"Предельно допустимая температура не может быть меньше начальной температуры воздуха в помещениях.")},
          {"P35 limit equal to it", CALC(p.critical_temperature = 20), {}},
          {"P36 limit below the outside", CALC(p.atmospheric_temperature = up(70)),
           calc_msg(u"Предельно допустимая температура не может быть меньше температуры наружного воздуха.")},
          {"P37 O2 below 0", CALC(p.critical_o2 = down(0)), calc_msg(u"Предельно допустимая парциальная плотность O2 не может быть меньше нуля.")},
          {"P37 O2 0", CALC(p.critical_o2 = 0), {}},
          {"P38 CO2 below 0", CALC(p.critical_co2 = down(0)), calc_msg(u"Предельно допустимая парциальная плотность CO2 не может быть меньше нуля.")},
          {"P39 CO below 0", CALC(p.critical_co = down(0)), calc_msg(u"Предельно допустимая парциальная плотность CO не может быть меньше нуля.")},
          {"P40 HCl below 0", CALC(p.critical_hcl = down(0)), calc_msg(u"Предельно допустимая парциальная плотность HCl не может быть меньше нуля.")},
          {"P41 reflection 0", CALC(p.reflection_coeff = 0), calc_msg(u"Коэффициент отражения предметов должен быть больше нуля.")},
          {"P41 just above", CALC(p.reflection_coeff = up(0)), {}},
          {"P42 threshold 0", CALC(p.visibility_threshold = 0), calc_msg(u"Яркосный порог чувствительности должен быть больше нуля.")},
          {"P43 visibility 0", CALC(p.max_smoke_visibility_distance = 0), calc_msg(u"Предельная дальность видимости в дыму должна быть больше нуля.")},
      });
  (void)full_id;
}

// With the step flag set, any step above 0 and up to 1 passes; without it 1E-5 is required. With
// the time flag set, 100000 s is accepted where 1800 s would otherwise be the limit.
TEST_F(ZonValidate, StepAndFireTimeFollowTheFlagsAtEachRun) {
  const QString p21 = calc_msg(u"Шаг расчёта должен быть больше нуля.");
  const QString p22 = calc_msg(u"Шаг расчёта должен быть меньше еденицы.");
  const QString p25 = calc_msg(u"Максимальное время пожара должно быть меньше или равно 1800 с.");
  struct Case {
    bool step_flag, time_flag;
    double step;
    int32_t time;
    QStringList expected;
  } cases[] = {
      {true, false, 0, 1800, {p21}},
      {true, false, up(0), 1800, {}},
      {true, false, 1, 1800, {}},
      {true, false, up(1), 1800, {p22}},
      {true, false, 0.5, 1800, {}},
      {false, true, 1e-5, 100000, {}},
      {false, false, 1e-5, 1800, {}},
  };
  Zon calc;  // one object: the flags are read again at each run
  fill(calc);
  for (const Case& c : cases) {
    // The flags are set before the run because validation asks for them anew and the calculation
    // stores no copy that this loop would have to refresh.
    set_flags(c.step_flag, c.time_flag);
    calc.param.count_step = c.step;
    calc.param.max_calc_time_second = c.time;
    EXPECT_TRUE(calc.validate());
    // Comparing the whole list also shows that a run discards the previous messages: the error
    // from step 0 must be gone when the next step passes.
    EXPECT_EQ(messages(calc), c.expected) << c.step << " " << c.time;
  }
}

TEST_F(ZonValidate, OrderLevelsAndTheRemark) {
  {
    Zon calc;
    fill(calc);
    calc.clear_placements();
    calc.clear_embrasures();
    calc.relink();
    calc.validate();
    // Without rooms the room and opening rules have nothing to go through, and the missing fire
    // room is the one thing left to report.
    EXPECT_EQ(messages(calc), QStringList{calc_msg(u"Не указано помещение пожара.")}) << "no rooms: calculation messages only";
  }
  {
    Zon calc;
    fill(calc);
    // Removing the only door leaves both rooms without one, which gives one remark for A and one
    // for B.
    calc.delete_embrasure(0);
    calc.validate();
    const QStringList expected = {QStringLiteral("Внимание! В помещении 'A' нет дверных проёмов."),
                                  QStringLiteral("Внимание! В помещении 'B' нет дверных проёмов.")};
    EXPECT_EQ(messages(calc), expected);
    EXPECT_EQ(calc.error_level, 2) << "remarks only";
    // With room B gone there is nothing for A to be joined to, so the remark about missing doors
    // disappears.
    calc.delete_placement(1);
    calc.validate();
    EXPECT_EQ(messages(calc), QStringList()) << "one room gets no remark";
  }
  {
    Zon calc;
    fill(calc);
    // The names are cleared in the opposite order to the rooms, so the expected list cannot simply
    // follow the order of the changes.
    calc.placements[1].name.clear();
    calc.placements[0].name.clear();
    calc.embrasures[0].width = 0;
    calc.param.adiabat_value = 0;
    calc.validate();
    // Two empty names are also equal to each other, so both rooms get two messages. With one for
    // the door and one for the adiabat, that makes 2 x 2 + 1 + 1 = 6.
    const QStringList expected = {
        room_msg("", u"'. Не указано наименование помещения."),
        room_msg("", u"'. Наименование помещение должно быть уникальным."),
        room_msg("", u"'. Не указано наименование помещения."),
        room_msg("", u"'. Наименование помещение должно быть уникальным."),
        door_msg(u"'. Ширина проёма должна быть больше 0 м."),
        calc_msg(u"Показатель адиабаты должен быть больше нуля."),
    };
    EXPECT_EQ(messages(calc), expected) << "rooms, then openings, then the calculation";
    EXPECT_EQ(calc.error_level, 3);
  }
}

TEST_F(ZonValidate, AnOpeningWithoutItsFirstRoomIsReportedAndSkipped) {
  Zon calc;
  fill(calc);
  // The door no longer counts for A, which therefore gets the remark, but it is still linked to B,
  // so B gets none.
  calc.embrasures[0].placement1_number = 99;
  calc.embrasures[0].width = 50;  // wider than room B too: V4 only, no V3
  calc.relink();
  calc.validate();
  // The remark stands first because rooms are checked before openings. The opening's rules then go
  // on with the second room: 50 m is compared with B's longer side of 5.
  const QStringList expected = {QStringLiteral("Внимание! В помещении 'A' нет дверных проёмов."),
                                door_msg(u"'. Не указано помещение которому пренадлежит данный проём."),
                                door_msg(u"'. Ширина проёма не может быть больше длины 2-ого помещения.")};
  EXPECT_EQ(messages(calc), expected);
}

TEST_F(ZonValidate, AnExceptionEndsTheRunWithFalseAndKeepsTheMessages) {
  Zon calc;
  fill(calc);
  // This error is found in the rooms, before the flags are asked for, so it is already in the list
  // when the exception comes.
  calc.placements[0].name.clear();
  // The return type has to be written out: the body only throws, and the deduced type would be
  // void, which does not fit the callback.
  calc.calc_flags = []() -> TkvModelCalcFlags { throw std::runtime_error("no access flags"); };
  // False is kept for a run that was cut short. Ordinary errors still give true, so a caller has
  // to look at both the result and the level.
  EXPECT_FALSE(calc.validate());
  EXPECT_EQ(messages(calc), QStringList{room_msg("", u"'. Не указано наименование помещения.")});
  EXPECT_EQ(calc.error_level, 3);
}

// The rules where the two models differ, each checked on the same inputs.
TEST_F(ZonValidate, RulesThatDifferFromTheIntegralModel) {
  struct Case {
    const char* what;
    // Applied to the zone calculation alone; the integral one receives the changed values through
    // copy.
    std::function<void(Zon&)> change;
    QString zone_message;      // empty: the zone passes
    QString integral_message;  // empty: the integral model passes
  };
  // The zone accepts a threshold equal to the initial temperature of 20, the integral model
  // refuses it.
  const QString t_low = room_msg("A", u"'. Порог срабатывания пожарного теплового извещателя или сплинклерного оросителя должен быть больше начальной температуры воздуха в помещениях.");
  const QString nu_low = room_msg("A", u"'. Порог срабатывания пожарного дымового извещателя должен быть больше 0 дБ/м.");
  // Once the step flag allows other steps, a step of exactly 1 passes in the zone and is refused
  // by the integral model.
  const QString step = calc_msg(u"Шаг расчёта должен быть меньше еденицы.");
  // Here the zone is the stricter one: an unset heat loss is an error there and passes in the
  // integral model.
  const QString loss = calc_msg(u"Коэффициент теплопотерь должен быть больше или равен нулю и меньше или равен единице.");
  const QString wide = door_msg(u"'. Ширина проёма не может быть больше длины помещения.");
  // the circumference in each model's order: doubling is exact, so both come out equal
  // and a door exactly that wide passes both, one step wider fails both
  const double area = 7.3;
  // For an area of 7.3 this is about 9.58 m. Room B is made 100 m long in these cases, so only A's
  // limit can be exceeded.
  const double zone_limit = std::sqrt(area / pi) * 2 * pi;
  const double integral_limit = 2 * pi * std::sqrt(area / pi);
  // The two door cases use zone_limit for both models, which is valid only while the two formulas
  // give the same double, so the test stops here otherwise.
  ASSERT_EQ(zone_limit, integral_limit);
  // Detectors without ventilation would be reported by a separate rule. Room B gets a working
  // exhaust so that the threshold stays the one questionable input.
  auto vent = [](Zon& z) {
    z.placements[1].vent_out_consumption_coeff = 1;
    z.param.extraction_vent_delay = 1;
    z.param.extraction_ventilation_time = 0;
  };
  const Case cases[] = {
      {"threshold equal to the initial temperature (14 / R10-3)",
       [vent](Zon& z) { vent(z); z.placements[0].h_ofp_t2 = 2; z.placements[0].ofp_t2 = 20; }, {}, t_low},
      {"smoke threshold 0 (17 / R11-3)",
       [vent](Zon& z) { vent(z); z.placements[0].h_ofp_nu = 2; z.placements[0].ofp_nu = 0; }, {}, nu_low},
      {"step 1 with the flag (P22 / C12b)", [](Zon& z) { set_flags(true, false); z.param.count_step = 1; }, {}, step},
      {"unset heat loss (P18 / C9)", [](Zon& z) { z.param.heat_loss_coeff = null; }, loss, {}},
      {"flame at the floor (P9, zone only)", [](Zon& z) { z.param.flame_height = 0; },
       calc_msg(u"Расстояние от поверхности горения до пола должено быть больше нуля."), {}},
      {"flame at the ceiling (P10, zone only)", [](Zon& z) { z.param.flame_height = 3; },
       calc_msg(u"Расстояние от поверхности горения не может быть больше или равно высоте помещения пожара."), {}},
      {"share above 1 (P12, zone only)", [](Zon& z) { z.param.absorption_part = up(1); },
       calc_msg(u"Доля, приходящаяся на поступающую в ограждения теплоту от выделившейся в очаге горения, должна быть больше или равна нулю и меньше или равна единице."),
       {}},
      {"door as wide as the circumference (V3 / E3)",
       [area, zone_limit](Zon& z) { z.placements[0].area = area; z.placements[1].length = 100; z.embrasures[0].width = zone_limit; }, {}, {}},
      {"door just wider (V3 / E3)",
       [area, zone_limit](Zon& z) { z.placements[0].area = area; z.placements[1].length = 100; z.embrasures[0].width = up(zone_limit); }, wide, wide},
  };
  for (const Case& c : cases) {
    // One of the cases switches the step flag on globally; without this reset it would also apply
    // to the cases after it.
    set_flags(false, false);
    Zon zone;
    fill(zone);
    c.change(zone);
    zone.relink();
    Raraduru_int_model_calc integral;
    // The copy is made after the change and the relinking, so both models validate the same
    // altered inputs.
    copy(zone, integral);
    EXPECT_TRUE(zone.validate());
    EXPECT_TRUE(integral.validate());
    const QStringList z = messages(zone), i = messages(integral);
    // The list must match exactly, so unlike run_cases a second message beside the expected one
    // fails the case. An empty expected text stands for an empty list.
    EXPECT_EQ(z, c.zone_message.isEmpty() ? QStringList() : QStringList{c.zone_message}) << c.what;
    EXPECT_EQ(i, c.integral_message.isEmpty() ? QStringList() : QStringList{c.integral_message}) << c.what;
  }
  // level after clearing: 0 here, 2 there; validate: true there even on a list of errors
  Zon zone;
  fill(zone);
  Raraduru_int_model_calc integral;
  copy(zone, integral);
  // Both calculations are the unchanged passing one, so the levels below are what each model
  // leaves when it has nothing to report.
  zone.validate();
  integral.validate();
  EXPECT_EQ(zone.error_level, 0);
  EXPECT_EQ(integral.error_level, 2);
  // The same zone object that just validated is now made to throw, so the false result comes from
  // the exception and not from its inputs.
  zone.calc_flags = []() -> TkvModelCalcFlags { throw std::runtime_error("flags"); };
  EXPECT_FALSE(zone.validate()) << "the zone's validation answers false after an exception";
}

}  // namespace zon_validate_test
