// Values that are no number (NaN, ±inf) and a free volume that overflows (a room of
// 1e308 m²): the room model's validation names the field with the field's own message (the
// free volume with the editor's overflow message), and the save refuses such a calculation
// before it sends anything (the number writer would have sent NULL and the save would have
// reported success).

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <vector>

#include "models/kv_test_nonfinite.h"
#include "models/room/kv_test_room_valid.h"
#include "models/room/u_rudoded_6m_model.h"

namespace room_nonfinite_validate_test {

using TCalc = Raraduru_6m_model_calc;
using TParam = _RARADURU_6M_MODEL_CALC_PARAMETR_;
using TLoad = _RARADURU_6M_MODEL_COMBUSTIBLE_SUBSTANCE_;

using TFieldCase = kvtest::TNonFiniteCase<TCalc>;
using kvtest::kNaN;

QString C(const char* rest) { return QStringLiteral("Ошибка в параметрах расчёта. ") + QString::fromUtf8(rest); }
QString L(const char* rest) { return QStringLiteral("Ошибка в параметрах расчёта.'Бумага': ") + QString::fromUtf8(rest); }

class RoomNonFinite : public kvtest::NonFiniteSaveTest {
protected:
  // The valid room, 80 % free, with one spreading load.
  static void fill(TCalc& c) {
    kvtest::FillRoomValid(c);
    c.params.start_illumination = 50;
    c.params.specific_heat_isobaric_flue_gas = 1003.4;
    c.compute_free_volume();
  }
  // The valid room changed (the free volume recomputed as the editor does); its messages.
  static QStringList validated(void (*change)(TCalc&, double), double value) {
    TCalc c;
    fill(c);
    change(c, value);
    c.compute_free_volume();
    c.validate();
    return kvtest::ErrorTexts(c);
  }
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

TEST_F(RoomNonFinite, EachFieldNamedByItsOwnMessage) { kvtest::ExpectEachFieldNamed(field_cases(), validated); }

// A room of 1e308 m² (or 1e308 m wide or long) has an infinite free volume: the editor's
// overflow message for the room's form, alone. 1e300 m² stays a number and quiet.
TEST_F(RoomNonFinite, OverflowingFreeVolumeHasTheOverflowMessage) {
  const QString by_sides =
      C("Переполнение при рассчёте свободного объема помещения. Уменьшите длину, ширину и/или процент.");
  kvtest::ExpectOnlyMessage<TCalc>(
      {
          {"1e308 m²",
           [](TCalc& c, double v) {
             c.params.is_rectangular = false;
             c.params.area = v;
           },
           C("Переполнение при рассчёте свободного объема помещения. Уменьшите площадь и/или процент.")},
          {"1e308 m wide", [](TCalc& c, double v) { c.params.width = v; }, by_sides},
          {"1e308 m long", [](TCalc& c, double v) { c.params.length = v; }, by_sides},
      },
      1e308, validated);
  kvtest::ExpectOnlyMessage<TCalc>({{"1e300 m²",
                                     [](TCalc& c, double v) {
                                       c.params.is_rectangular = false;
                                       c.params.area = v;
                                     },
                                     {}}},
                                   1e300, validated);
}

// Every real the save sends, NaN in turn, and the overflowing free volume: validation
// reports it and the save is refused before anything is sent (there is no connection: a
// send would show the connection's text instead).
TEST_F(RoomNonFinite, SaveRefusesEveryNonFiniteValueItWouldSendAsNull) {
  const auto refused = [this](const std::function<void(TCalc&)>& spoil, const QString& where) {
    TCalc c;
    fill(c);
    spoil(c);
    c.validate();
    ExpectSaveRefused(c, where);
    EXPECT_TRUE(c.params.id.isEmpty());
  };
  int swept = kvtest::ForEachSentReal(room_model_param_fields(), [&](double TParam::*p) {
    refused([p](TCalc& c) { c.params.*p = kNaN; }, QStringLiteral("расчёта"));
  });
  swept += kvtest::ForEachSentReal(room_model_load_fields(), [&](double TLoad::*l) {
    refused([l](TCalc& c) { c.loads[0].*l = kNaN; }, QStringLiteral("горючей нагрузки 'Бумага'"));
  });
  EXPECT_GT(swept, 20);
  SCOPED_TRACE("1e308 m²");
  refused(
      [](TCalc& c) {
        c.params.is_rectangular = false;
        c.params.area = 1e308;
        c.compute_free_volume();
      },
      QStringLiteral("расчёта"));
}

}  // namespace room_nonfinite_validate_test
