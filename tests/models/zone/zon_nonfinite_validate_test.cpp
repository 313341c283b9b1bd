// Values that are no number (NaN, ±inf) and room products that overflow (1e308 m²): the
// zone model's validation names the field with the field's own message, and the save
// refuses such a calculation before it changes or sends anything (the number writer would
// have sent NULL and the save would have reported success).

#include <gtest/gtest.h>

#include <QStringList>

#include "models/kv_test_fire_nonfinite.h"
#include "models/zone/kv_test_zon_valid.h"

namespace zon_nonfinite_validate_test {

using kvtest::kNaN;
using TCalc = Raraduru_zon_model_calc;
using TParam = _RARADURU_ZON_MODEL_CALC_PARAMETR_;
using TRoom = _RARADURU_ZON_MODEL_PLACEMENT_;
using TOpening = _RARADURU_ZON_MODEL_EMBRESURE_;

// Tells the shared test base where this model keeps things: its parameters, how to relink, the
// detector fields, and the names and texts expected in messages. The checks themselves are in the
// base class.
struct TZonSide {
  using Calc = TCalc;
  static TParam& param(TCalc& c) { return c.param; }
  static void relink(TCalc& c) { c.relink(); }
  // Pointers to members rather than values, so shared code can set the same field in whichever
  // room it picks.
  static constexpr double TRoom::*kHeatHeight = &TRoom::h_ofp_t2;
  static constexpr double TRoom::*kHeatThreshold = &TRoom::ofp_t2;
  // Starts with the closing quote because the room's name goes in front of it.
  static constexpr const char* kArea = "'. Площадь помешения должна быть больше 0 м².";
  static QString room_name() { return QStringLiteral("A"); }
  static QString door_name() { return QStringLiteral("D"); }
};

class ZonNonFinite : public kvtest::FireNonFiniteTest<TZonSide> {
protected:
  void fill(TCalc& calc) override {
    kvtest::FillZonValid(calc, Loads);
    // The lambda reads Flags through the fixture at the time of the call, so a flag changed after
    // fill still takes effect. The calculation must not outlive the fixture; those in the test
    // bodies do not.
    calc.calc_flags = [this] { return Flags; };
    calc.param.forced_vent_delay = 1;
    calc.param.extraction_vent_delay = 1;
  }

  TkvModelCalcFlags Flags;
  Raraduru_combustible_substances Loads;
};

TEST_F(ZonNonFinite, EachFieldNamedByItsOwnMessage) {
  // The shared cases come first and the fields listed here are added, so one loop checks them all
  // by the same rule.
  std::vector<Case> cases = CommonCases();
  const Case own[] = {
      {"flame height", [](TCalc& c, double v) { c.param.flame_height = v; },
       C("Расстояние от поверхности горения до пола должено быть больше нуля.")},
      {"absorbed share", [](TCalc& c, double v) { c.param.absorption_part = v; },
       C("Доля, приходящаяся на поступающую в ограждения теплоту от выделившейся в очаге горения, должна быть "
         "больше или равна нулю и меньше или равна единице.")},
      {"load length", [](TCalc& c, double v) { c.param.geom_comb_subst_l = v; },
       C("Прямоугольник описывающий размещение горючей нагрузки не может выходить за рамки прямоугольника "
         "описывающего пол помещения пожара.")},
  };
  cases.insert(cases.end(), std::begin(own), std::end(own));
  ExpectEachFieldNamed(cases);
}

TEST_F(ZonNonFinite, StepWithTheFreeStepFlag) {
  // Set on the fixture before validation runs, since calc_flags returns this object. The list must
  // then hold the step's message and no other.
  Flags.free_step = true;
  TCalc calc;
  EXPECT_EQ(validated(calc, [](TCalc& c, double v) { c.param.count_step = v; }, kNaN),
            QStringList{C("Шаг расчёта должен быть больше нуля.")});
}

TEST_F(ZonNonFinite, OverflowingFreeVolumeNamesItsLargestOperand) {
  // 1e308 is still a finite double, so a check of the field alone lets it pass; multiplied by 2 it
  // exceeds the largest double, about 1.8e308, and becomes infinite. The message must then name
  // the operand that is too large.
  ExpectOverflowNamed({
      {"1e308 m² by area", [](TCalc& c, double v) { room(c).area = v; }, Area()},
      {"1e308 m long", [](TCalc& c, double v) { room(c).length = v; }, R("'. Длина помешения должна быть больше 0 м.")},
      {"1e308 m high", [](TCalc& c, double v) { room(c).height = v; },
       R("'. Высота помешения должна быть больше 0 м.")},
  });
}

TEST_F(ZonNonFinite, SaveRefusesEveryNonFiniteValueItWouldSendAsNull) {
  // The plus sign turns the lambda into an ordinary function pointer. The function picks the
  // record whose listed fields are tried, and the text is how the refusal must name that record.
  Sweep(TParam::fields(), +[](TCalc& c) -> TParam& { return c.param; }, QStringLiteral("расчёта"));
  Sweep(TRoom::fields(), +[](TCalc& c) -> TRoom& { return c.placements[0]; }, QStringLiteral("помещения 'A'"));
  Sweep(TOpening::fields(), +[](TCalc& c) -> TOpening& { return c.embrasures[0]; }, QStringLiteral("проёма 'D'"));
}

TEST_F(ZonNonFinite, SaveRefusesAnOverflowingFreeVolume) {
  TCalc calc;
  fill(calc);
  // The entered area is finite; only the volume computed from it overflows. Room B at index 1 is
  // used, so the refusal has to find the right room and not just the first.
  calc.placements[1].area = 1e308;
  EXPECT_FALSE(calc.save());
  // ASSERT, because the next line reads the first message and must not run on an empty list.
  ASSERT_FALSE(Boxes.isEmpty());
  EXPECT_EQ(Boxes[0], kvtest::NotANumberRefusal(QStringLiteral("помещения 'B'")));
  // The id is still empty after the refusal, so save stopped before giving the calculation one.
  EXPECT_TRUE(calc.param.id.isEmpty());
}

}  // namespace zon_nonfinite_validate_test
