// Values that are no number (NaN, ±inf) and a free volume that overflows (a room of
// 1e308 m²): the room model's validation names the field with the field's own message (the
// free volume with the editor's overflow message), and the save refuses such a calculation
// before it sends anything (the number writer would have sent NULL and the save would have
// reported success).

#include <gtest/gtest.h>

#include <QStringList>

#include <limits>
#include <utility>
#include <variant>
#include <vector>

#include "models/legacy/u_j_functions.h"
#include "models/room/u_rudoded_6m_model.h"

namespace room_nonfinite_validate_test {

using TCalc = Raraduru_6m_model_calc;
using TParam = _RARADURU_6M_MODEL_CALC_PARAMETR_;
using TLoad = _RARADURU_6M_MODEL_COMBUSTIBLE_SUBSTANCE_;

constexpr double kNull = legacy_null_double;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

QString C(const char* rest) { return QStringLiteral("Ошибка в параметрах расчёта. ") + QString::fromUtf8(rest); }
QString L(const char* rest) { return QStringLiteral("Ошибка в параметрах расчёта.'Бумага': ") + QString::fromUtf8(rest); }

class RoomNonFinite : public ::testing::Test {
protected:
  void SetUp() override {
    FUser = std::exchange(id_user, QStringLiteral("11111111-1111-1111-1111-111111111111"));
    FIp = std::exchange(ip, QStringLiteral("10.0.0.5"));
    FBox = set_legacy_error_box([this](const QString& text) { Boxes << text; });
  }
  void TearDown() override {
    id_user = FUser;
    ip = FIp;
    set_legacy_error_box(FBox);
  }

  // A valid rectangular room 4 × 5 × 3 m, 80 % free, with one spreading load.
  static void fill(TCalc& c) {
    TParam& p = c.params;
    p.is_rectangular = true;
    p.width = 4;
    p.length = 5;
    p.height = 3;
    p.area = kNull;
    p.free_volume_percent = 80;
    p.work_zone_level = 1.7;
    p.platform_height = 0;
    p.level_difference = 0;
    p.calc_work_zone = 0;
    p.fire_type_radial = true;
    p.heat_loss_coeff = 0.55;
    p.reflection_coeff = 0.3;
    p.max_smoke_visibility_distance = 20;
    p.begin_temperature = 38;
    p.start_illumination = 50;
    p.specific_heat_isobaric_flue_gas = 1003.4;
    p.has_spread_load = true;
    TLoad& load = c.loads[c.loads.add(1)];
    load.id = QStringLiteral("L1");
    load.name = QStringLiteral("Бумага");
    load.q = 13.4;
    load.lin_speed = 0.0125;
    load.psi_ud = 0.011;
    load.dm = 53;
    load.l_o2 = 1.15;
    load.l_co = 0.03;
    load.l_co2 = 0.6;
    load.l_hcl = 0;
    c.compute_free_volume();
  }
  // The valid room changed (the free volume recomputed as the editor does) and validated.
  static QStringList validated(TCalc& c, void (*change)(TCalc&, double), double value) {
    fill(c);
    change(c, value);
    c.compute_free_volume();
    c.validate();
    QStringList texts;
    for (const auto& e : c.errors) texts << e.text;
    return texts;
  }

  QStringList Boxes;

private:
  QString FUser, FIp;
  TLegacyErrorBox FBox;
};

struct TFieldCase {
  const char* field;
  void (*set)(TCalc&, double);
  QString message;
};

std::vector<TFieldCase> field_cases() {
  return {
      {"height", [](TCalc& c, double v) { c.params.height = v; },
       C("Высота помещения должна быть больше 0 и меньше 6 м.")},
      {"width", [](TCalc& c, double v) { c.params.width = v; }, C("Ширина помещения должна быть больше 0.")},
      {"length", [](TCalc& c, double v) { c.params.length = v; }, C("Длина помещения должна быть больше 0.")},
      {"area of a rectangular room", [](TCalc& c, double v) { c.params.area = v; },
       C("Площадь помещения должна быть больше 0.")},
      {"free share", [](TCalc& c, double v) { c.params.free_volume_percent = v; },
       C("Процент свободного объёма не может больше 100%.")},
      {"work zone", [](TCalc& c, double v) { c.params.work_zone_level = v; },
       C("Высота рабочей зоны не должна превышать высоту помещения.")},
      {"level difference", [](TCalc& c, double v) { c.params.level_difference = v; },
       C("Разность высот пола должна быть не больше высоты помещения.")},
      {"spill area", [](TCalc& c, double v) { c.params.spill_square = v; }, C("Площадь розлива должна быть больше 0.")},
      {"fire zone", [](TCalc& c, double v) { c.params.fire_zone = v; },
       C("Перпендикулярный к направлению движения пламени размер зоны горения должен быть больше нуля.")},
      {"platform", [](TCalc& c, double v) { c.params.platform_height = v; },
       C("Высота площадки, на которой находятся люди, не должна превышать высоту помещения.")},
      {"heat loss", [](TCalc& c, double v) { c.params.heat_loss_coeff = v; },
       C("Коэффициент теплопотерь должен быть больше нуля и меньше 1.")},
      {"reflection", [](TCalc& c, double v) { c.params.reflection_coeff = v; },
       C("Коэффициент отражения предметов должен быть больше нуля и меньше либо равен единице.")},
      {"visibility", [](TCalc& c, double v) { c.params.max_smoke_visibility_distance = v; },
       C("Предельная дальность видимости в дыму должна быть больше нуля.")},
      {"initial temperature", [](TCalc& c, double v) { c.params.begin_temperature = v; },
       C("Начальная температура воздуха в помещениях должна быть больше -273°C и меньше 70°C.")},
      {"illumination", [](TCalc& c, double v) { c.params.start_illumination = v; },
       C("Поле 'Начальная освещенность, лк' должно быть действительным числом.")},
      {"specific heat", [](TCalc& c, double v) { c.params.specific_heat_isobaric_flue_gas = v; },
       C("Поле 'Удельная изобарная теплоёмкость дымовых газов МДж/(кг*К)' должно быть действительным числом.")},
      {"heat of combustion", [](TCalc& c, double v) { c.loads[0].q = v; },
       L("Низшая теплота сгорания горючей нагрузки должна быть больше нуля.")},
      {"flame speed", [](TCalc& c, double v) { c.loads[0].lin_speed = v; },
       L("Линейная скорость распространения пламени должна быть больше нуля.")},
      {"HCl", [](TCalc& c, double v) { c.loads[0].l_hcl = v; },
       L("Количество выделяющегося при горении HCl не должно быть отрицательным.")},
      {"CO2", [](TCalc& c, double v) { c.loads[0].l_co2 = v; },
       L("Количество выделяющегося при горении СО2 не должно быть отрицательным.")},
      {"CO", [](TCalc& c, double v) { c.loads[0].l_co = v; },
       L("Количество выделяющегося при горении СО не должно быть отрицательным.")},
      {"O2", [](TCalc& c, double v) { c.loads[0].l_o2 = v; },
       L("Количество выделяющегося при горении О2 не должно быть отрицательным.")},
      {"smoke", [](TCalc& c, double v) { c.loads[0].dm = v; },
       L("Дымообразующая способность горючей нагрузки не должна быть отрицательной.")},
      {"burn-out rate", [](TCalc& c, double v) { c.loads[0].psi_ud = v; },
       L("Удельная массовая скорость выгорания горючей нагрузки должна быть больше нуля.")},
  };
}

// NaN gives exactly the field's message; the infinities give it among what their sign breaks.
TEST_F(RoomNonFinite, EachFieldNamedByItsOwnMessage) {
  for (const TFieldCase& t : field_cases()) {
    SCOPED_TRACE(t.field);
    {
      TCalc c;
      EXPECT_EQ(validated(c, t.set, kNaN), QStringList{t.message});
    }
    for (const double v : {kInf, -kInf}) {
      TCalc c;
      const QStringList texts = validated(c, t.set, v);
      EXPECT_TRUE(texts.contains(t.message)) << v << "\n" << texts.join('\n').toStdString();
    }
  }
}

// A room of 1e308 m² (or 1e308 m wide or long) has an infinite free volume: the editor's
// overflow message for the room's form, alone. 1e300 m² stays a number and quiet.
TEST_F(RoomNonFinite, OverflowingFreeVolumeHasTheOverflowMessage) {
  const QString by_sides =
      C("Переполнение при рассчёте свободного объема помещения. Уменьшите длину, ширину и/или процент.");
  const TFieldCase cases[] = {
      {"1e308 m²",
       [](TCalc& c, double v) {
         c.params.is_rectangular = false;
         c.params.area = v;
       },
       C("Переполнение при рассчёте свободного объема помещения. Уменьшите площадь и/или процент.")},
      {"1e308 m wide", [](TCalc& c, double v) { c.params.width = v; }, by_sides},
      {"1e308 m long", [](TCalc& c, double v) { c.params.length = v; }, by_sides},
  };
  for (const TFieldCase& t : cases) {
    SCOPED_TRACE(t.field);
    TCalc c;
    EXPECT_EQ(validated(c, t.set, 1e308), QStringList{t.message});
  }
  TCalc c;
  EXPECT_EQ(validated(
                c,
                [](TCalc& calc, double v) {
                  calc.params.is_rectangular = false;
                  calc.params.area = v;
                },
                1e300),
            QStringList{});
}

// Every real the save sends, NaN in turn, and the overflowing free volume: validation
// reports it and the save is refused before anything is sent (there is no connection: a
// send would show the connection's text instead).
TEST_F(RoomNonFinite, SaveRefusesEveryNonFiniteValueItWouldSendAsNull) {
  const QString tail = QStringLiteral(" задано значение, которое не является числом. Исправьте ошибку и повторите "
                                      "попытку.");
  int swept = 0;
  const auto check = [&](const char* column, void (*spoil)(TCalc&, double TParam::*, double TLoad::*),
                         double TParam::*p, double TLoad::*l, const QString& where) {
    SCOPED_TRACE(column);
    ++swept;
    TCalc c;
    fill(c);
    spoil(c, p, l);
    c.validate();
    EXPECT_FALSE(c.errors.empty());
    Boxes.clear();
    EXPECT_TRUE(c.save_sql().isEmpty());
    EXPECT_FALSE(c.save());
    ASSERT_EQ(Boxes.size(), 2);
    EXPECT_EQ(Boxes[0], QStringLiteral("В действие отказано! В параметрах ") + where + tail);
    EXPECT_TRUE(c.params.id.isEmpty());
  };
  for (const auto& f : room_model_param_fields().fields())
    if (f.kind == TkvFieldKind::Real && f.save != TkvSaveForm::None)
      check(f.column, [](TCalc& c, double TParam::*p, double TLoad::*) { c.params.*p = kNaN; },
            std::get<double TParam::*>(f.member), nullptr, QStringLiteral("расчёта"));
  for (const auto& f : room_model_load_fields().fields())
    if (f.kind == TkvFieldKind::Real && f.save != TkvSaveForm::None)
      check(f.column, [](TCalc& c, double TParam::*, double TLoad::*l) { c.loads[0].*l = kNaN; }, nullptr,
            std::get<double TLoad::*>(f.member), QStringLiteral("горючей нагрузки 'Бумага'"));
  EXPECT_GT(swept, 20);
  check("1e308 m²",
        [](TCalc& c, double TParam::*, double TLoad::*) {
          c.params.is_rectangular = false;
          c.params.area = 1e308;
          c.compute_free_volume();
        },
        nullptr, nullptr, QStringLiteral("расчёта"));
}

}  // namespace room_nonfinite_validate_test
