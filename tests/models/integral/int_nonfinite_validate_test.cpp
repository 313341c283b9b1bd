// Values that are no number (NaN, ±inf) and room products that overflow (1e308 m²): the
// integral model's validation names the field with the field's own message, and the save
// refuses such a calculation before it changes or sends anything (the number writer would
// have sent NULL and the save would have reported success).

#include <gtest/gtest.h>

#include <QStringList>

#include "models/integral/int_model_support.h"
#include "models/kv_test_fire_nonfinite.h"

namespace int_nonfinite_validate_test {

using namespace int_model_support;
using kvtest::kNaN;
using TCalc = Raraduru_int_model_calc;
using TParam = _RARADURU_INT_MODEL_CALC_PARAMETR_;
using TRoom = _RARADURU_INT_MODEL_PLACEMENT_;
using TOpening = _RARADURU_INT_MODEL_EMBRESURE_;

struct TIntSide {
  using Calc = TCalc;
  static TParam& param(TCalc& c) { return c.params; }
  static void relink(TCalc& c) { c.update_links(); }
  static constexpr double TRoom::*kHeatHeight = &TRoom::h_ofp_t;
  static constexpr double TRoom::*kHeatThreshold = &TRoom::ofp_t;
  static constexpr const char* kArea = "'. Площадь помешения должна быть больше 0 м.².";
  static QString room_name() { return QStringLiteral("Зал"); }
  static QString door_name() { return QStringLiteral("Д1"); }
};

class IntNonFinite : public kvtest::FireNonFiniteTest<TIntSide> {
protected:
  void SetUp() override {
    FireNonFiniteTest::SetUp();
    Access.set(false, false);
  }
  void fill(TCalc& calc) override {
    fill_valid(calc, Catalogue);
    add_door(calc);
  }

  TestAccess Access;
  Raraduru_combustible_substances Catalogue;
};

TEST_F(IntNonFinite, EachFieldNamedByItsOwnMessage) {
  std::vector<Case> cases = CommonCases();
  cases.push_back(
      {"load width", [](TCalc& c, double v) { c.params.geom_comb_subst_w = v; },
       C("Прямоугольник описывающий размещение горючей нагрузки не может выходить за рамки прямоугольника "
         "описывающего пол помещения пожара.")});
  ExpectEachFieldNamed(cases);
}

TEST_F(IntNonFinite, StepWithTheFreeStepFlag) {
  Access.set(true, false);
  TCalc calc;
  EXPECT_EQ(validated(calc, [](TCalc& c, double v) { c.params.count_step = v; }, kNaN),
            QStringList{C("Шаг расчёта должен быть больше нуля.")});
}

TEST_F(IntNonFinite, OverflowingFreeVolumeNamesItsLargestOperand) {
  ExpectOverflowNamed({
      {"1e308 m² by area", [](TCalc& c, double v) { room(c).area = v; }, Area()},
      {"1e308 m wide", [](TCalc& c, double v) { room(c).width = v; }, R("'. Ширина помешения должна быть больше 0 м.")},
      {"1e308 m high",
       [](TCalc& c, double v) {
         room(c).height = v;
         room(c).work_zone_level = 1.7;
       },
       R("'. Высота помешения должна быть больше 0 м.")},
  });
}

TEST_F(IntNonFinite, SaveRefusesEveryNonFiniteValueItWouldSendAsNull) {
  Sweep(int_model_param_fields(), +[](TCalc& c) -> TParam& { return c.params; }, QStringLiteral("расчёта"));
  Sweep(int_model_placement_fields(), +[](TCalc& c) -> TRoom& { return c.placements[0]; },
        QStringLiteral("помещения 'Зал'"));
  Sweep(int_model_embrasure_fields(), +[](TCalc& c) -> TOpening& { return c.embrasures[0]; },
        QStringLiteral("проёма 'Д1'"));
}

TEST_F(IntNonFinite, SaveRefusesAnOverflowingFreeVolume) {
  TCalc calc;
  fill(calc);
  calc.placements[1].area = 1e308;
  ASSERT_FALSE(calc.save());
  ASSERT_FALSE(Boxes.isEmpty());
  EXPECT_EQ(Boxes[0], kvtest::NotANumberRefusal(QStringLiteral("помещения 'Холл'")));
  // the same room at 1e300 m² is sent as a number
  calc.placements[1].area = 1e300;
  const QString sql = calc.save_sql();
  EXPECT_TRUE(sql.contains(QStringLiteral(",'Холл',2.4E300,"))) << sql.toStdString();
}

}  // namespace int_nonfinite_validate_test
