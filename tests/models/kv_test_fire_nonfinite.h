#pragma once
// The integral and zone models take values that are no number alike: the fields both
// validate with the same message, a valid calculation changed and validated, and the save
// refused for every real it sends. M is the model's side:
//   Calc; param(Calc&): the calculation's inputs; relink(Calc&);
//   kHeatHeight, kHeatThreshold: the room's heat detector (members); room_name(),
//   door_name(): the changed room and door; kArea: the tail of the room area's message.

#include "models/integral/int_model_support.h"
#include "models/kv_test_nonfinite.h"

namespace kvtest {

template <class M>
class FireNonFiniteTest : public NonFiniteSaveTest {
protected:
  using Calc = typename M::Calc;
  using Case = TNonFiniteCase<Calc>;

  // Two rooms and a door between them: no message.
  virtual void fill(Calc& calc) = 0;

  QStringList validated(Calc& calc, void (*change)(Calc&, double), double value) {
    fill(calc);
    change(calc, value);
    M::relink(calc);
    EXPECT_TRUE(calc.validate());
    return ErrorTexts(calc);
  }
  // NaN also at the error level 3.
  void ExpectEachFieldNamed(const std::vector<Case>& cases) {
    kvtest::ExpectEachFieldNamed(cases, [this](void (*set)(Calc&, double), double value) {
      Calc calc;
      const QStringList texts = validated(calc, set, value);
      if (std::isnan(value)) {
        EXPECT_EQ(calc.error_level, 3);
      }
      return texts;
    });
  }
  // A free volume (floor × height × share) past the double range names its largest
  // operand, alone; 1e300 m² still gives a finite volume, no message.
  void ExpectOverflowNamed(const std::vector<Case>& cases) {
    const auto of = [this](void (*set)(Calc&, double), double value) {
      Calc calc;
      return validated(calc, set, value);
    };
    ExpectOnlyMessage(cases, 1e308, of);
    ExpectOnlyMessage<Calc>({{"1e300 m²", [](Calc& c, double v) { room(c).area = v; }, {}}}, 1e300, of);
  }
  // Every real of the record the save sends, NaN in turn: validation reports it, and the
  // save is refused before ids or the report XML change.
  template <class R>
  void Sweep(const TkvFieldTable<R>& table, R& (*record)(Calc&), const QString& where) {
    const int swept = ForEachSentReal(table, [&](double R::*member) {
      Calc calc;
      validated(calc, +[](Calc&, double) {}, 0);
      record(calc).*member = kNaN;
      M::relink(calc);
      calc.validate();
      EXPECT_EQ(calc.error_level, 3);
      ExpectSaveRefused(calc, where);
      EXPECT_TRUE(M::param(calc).id.isEmpty());
      EXPECT_TRUE(calc.placements[1].id.isEmpty());
      EXPECT_TRUE(calc.embrasures[0].id.isEmpty());
      EXPECT_TRUE(M::param(calc).report_format.isEmpty());
    });
    EXPECT_GT(swept, 10);
  }

  static auto& room(Calc& c) { return c.placements[0]; }
  static auto& door(Calc& c) { return c.embrasures[0]; }
  static QString R(const char* suffix) {
    return int_model_support::room_msg(M::room_name(), QString::fromUtf8(suffix));
  }
  static QString D(const char* suffix) {
    return int_model_support::opening_msg(M::door_name(), QString::fromUtf8(suffix));
  }
  static QString C(const char* rest) { return int_model_support::calc_msg(QString::fromUtf8(rest)); }
  static QString Area() { return R(M::kArea); }

  // The fields both models check with the same message.
  static std::vector<Case> CommonCases() {
    return {
        {"room height", [](Calc& c, double v) { room(c).height = v; },
         R("'. Высота помешения должна быть больше 0 м.")},
        {"room length", [](Calc& c, double v) { room(c).length = v; }, R("'. Длина помешения должна быть больше 0 м.")},
        {"room width", [](Calc& c, double v) { room(c).width = v; }, R("'. Ширина помешения должна быть больше 0 м.")},
        {"room area", [](Calc& c, double v) { room(c).area = v; }, Area()},
        {"room free volume", [](Calc& c, double v) { room(c).free_volume_percent = v; },
         R("'. Процент свободного объёма помешения должен быть больше 0% и меньше или равен 100%.")},
        {"work zone", [](Calc& c, double v) { room(c).work_zone_level = v; },
         R("'. Высота рабочей зоны помещения не может превышать высоту помещения.")},
        {"illumination", [](Calc& c, double v) { room(c).start_illumination = v; },
         R("'. Начальная освещённость помещения должна быть больше 0 лк.")},
        {"supply flow", [](Calc& c, double v) { room(c).vent_in_consumption_coeff = v; },
         R("'. Расход приточной противодымной вентиляции помещения должен быть больше 0 кг/с.")},
        {"exhaust flow", [](Calc& c, double v) { room(c).vent_out_consumption_coeff = v; },
         R("'. Расход вытяжной противодымной вентиляции помещения должен быть больше 0 кг/с.")},
        {"heat detector height",
         [](Calc& c, double v) {
           room(c).*M::kHeatHeight = v;
           room(c).*M::kHeatThreshold = 70;
           room(c).vent_in_consumption_coeff = 1;
         },
         R("'. Координата размещения пожарного теплового извещателя или сплинклерного оросителя выходит за "
           "координаты помещения.")},
        {"heat detector threshold",
         [](Calc& c, double v) {
           room(c).*M::kHeatHeight = 2;
           room(c).*M::kHeatThreshold = v;
         },
         R("'. Порог срабатывания пожарного теплового извещателя или сплинклерного оросителя должен быть больше "
           "начальной температуры воздуха в помещениях.")},
        {"smoke detector height",
         [](Calc& c, double v) {
           room(c).h_ofp_nu = v;
           room(c).ofp_nu = 0.2;
           room(c).vent_in_consumption_coeff = 1;
         },
         R("'. Координата размещения пожарного дымового извещателя выходит за координаты помещения.")},
        {"smoke detector threshold",
         [](Calc& c, double v) {
           room(c).h_ofp_nu = 2;
           room(c).ofp_nu = v;
         },
         R("'. Порог срабатывания пожарного дымового извещателя должен быть больше 0 дБ/м.")},
        {"floor level", [](Calc& c, double v) { room(c).floor_level = v; },
         R("'. Поле 'Высота размещения относительно нулевой отметки, м' должно быть действительным числом.")},
        {"room's own initial temperature", [](Calc& c, double v) { room(c).start_temperature_atmosphere = v; },
         R("'. Поле 'Начальная температура воздуха в помещении, °C' должно быть действительным числом.")},
        {"platform height", [](Calc& c, double v) { room(c).platform_height = v; },
         R("'. Поле 'Высота площадки, м' должно быть действительным числом.")},
        {"level difference", [](Calc& c, double v) { room(c).level_difference = v; },
         R("'. Поле 'Разность высот пола, м' должно быть действительным числом.")},
        {"door flow coefficient", [](Calc& c, double v) { door(c).consumption_coeff = v; },
         D("'. Коэффициент расхода проёма должен быть больше 0 и меньше или равен 1.")},
        {"door width", [](Calc& c, double v) { door(c).width = v; }, D("'. Ширина проёма должна быть больше 0 м.")},
        {"door height", [](Calc& c, double v) { door(c).height = v; }, D("'. Высота проёма должна быть больше 0 м.")},
        {"door level", [](Calc& c, double v) { door(c).level = v; }, D("'. Не задан уровень проёма.")},
        {"vertical slit", [](Calc& c, double v) { door(c).slit_w1 = v; },
         D("'. Сумма ширин вертикальных щелей проёма не может быть больше или равной высоте самого проёма.")},
        {"horizontal slit", [](Calc& c, double v) { door(c).slit_h2 = v; },
         D("'. Сумма ширин горизонтальных щелей проёма не может быть больше или равной ширине самого проёма.")},
        {"opening temperature", [](Calc& c, double v) { door(c).opening_temperature = v; },
         D("'. Температура вскрытия проёма должна быть больше начальной температуры воздуха в помещениях.")},
        {"close time", [](Calc& c, double v) { door(c).close_time = v; },
         D("'. Время закрытия проёма должно быть больше или равно 0 с.")},
        {"hatch square", [](Calc& c, double v) { door(c).square = v; },
         D("'. Площадь горизонтального проёма должна быть больше 0 м\u00B2.")},
        {"load mass", [](Calc& c, double v) { M::param(c).mass_combust_subst_m2 = v; },
         C("Масса горючей нагрузки на единицу площади поверхности пола должна быть больше нуля.")},
        {"adiabat", [](Calc& c, double v) { M::param(c).adiabat_value = v; },
         C("Показатель адиабаты должен быть больше нуля.")},
        {"initial temperature", [](Calc& c, double v) { M::param(c).begin_temperature = v; },
         C("Начальная температура воздуха в помещениях не может быть меньше абсолютного нуля (-273.15°C).")},
        {"outside temperature", [](Calc& c, double v) { M::param(c).atmospheric_temperature = v; },
         C("Температура воздуха в помещениях не может быть меньше абсолютного нуля (-273.15°C).")},
        {"pressure", [](Calc& c, double v) { M::param(c).pressure_at_zero = v; },
         C("Давление на нулевой отметке должно быть больше нуля.")},
        {"specific heat", [](Calc& c, double v) { M::param(c).specific_heat_isobaric = v; },
         C("Удельная изобарная теплоёмкость должна быть больше нуля.")},
        {"heat loss", [](Calc& c, double v) { M::param(c).heat_loss_coeff = v; },
         C("Коэффициент теплопотерь должен быть больше или равен нулю и меньше или равен единице.")},
        {"completeness", [](Calc& c, double v) { M::param(c).completeness_combustion_coeff = v; },
         C("Коэффициент полноты сгорания должен быть больше или равен нулю и меньше или равен единице.")},
        {"oxygen", [](Calc& c, double v) { M::param(c).min_oxygen_concentration = v; },
         C("Концентрация кислорода, при которой прекращается горение, должна быть больше или равна нулю.")},
        {"step", [](Calc& c, double v) { M::param(c).count_step = v; },
         C("Шаг расчёта должен быть равен 1E-5(0.00001).")},
        {"exhaust delay", [](Calc& c, double v) { M::param(c).extraction_vent_delay = v; },
         C("Время инерционности вытяжной противодымной вентиляции должно быть больше или равно нулю.")},
        {"supply delay", [](Calc& c, double v) { M::param(c).forced_vent_delay = v; },
         C("Время инерционности приточной противодымной вентиляции должно быть больше или равно нулю.")},
        {"exhaust switch-on", [](Calc& c, double v) { M::param(c).extraction_ventilation_time = v; },
         C("Время включения вытяжной противодымной вентиляции должно быть больше или равно нулю.")},
        {"supply switch-on", [](Calc& c, double v) { M::param(c).forced_ventilation_time = v; },
         C("Время включения приточной противодымной вентиляции должно быть больше или равно нулю.")},
        {"critical temperature", [](Calc& c, double v) { M::param(c).critical_temperature = v; },
         C("Предельно допустимая температура не может быть меньше абсолютного нуля (-273.15°C).")},
        {"critical O2", [](Calc& c, double v) { M::param(c).critical_o2 = v; },
         C("Предельно допустимая парциальная плотность O2 не может быть меньше нуля.")},
        {"critical CO2", [](Calc& c, double v) { M::param(c).critical_co2 = v; },
         C("Предельно допустимая парциальная плотность CO2 не может быть меньше нуля.")},
        {"critical CO", [](Calc& c, double v) { M::param(c).critical_co = v; },
         C("Предельно допустимая парциальная плотность CO не может быть меньше нуля.")},
        {"critical HCl", [](Calc& c, double v) { M::param(c).critical_hcl = v; },
         C("Предельно допустимая парциальная плотность HCl не может быть меньше нуля.")},
        {"reflection", [](Calc& c, double v) { M::param(c).reflection_coeff = v; },
         C("Коэффициент отражения предметов должен быть больше нуля.")},
        {"visibility threshold", [](Calc& c, double v) { M::param(c).visibility_threshold = v; },
         C("Яркосный порог чувствительности должен быть больше нуля.")},
        {"visibility distance", [](Calc& c, double v) { M::param(c).max_smoke_visibility_distance = v; },
         C("Предельная дальность видимости в дыму должна быть больше нуля.")},
        {"spill square", [](Calc& c, double v) { M::param(c).spill_square = v; },
         C("Площадь разлива горючей нагрузки не может превышать площадь(длина*ширина) помещения пожара.")},
        {"load radius", [](Calc& c, double v) { M::param(c).geom_comb_subst_radius = v; },
         C("Диаметр(радиус*2) размещения горючей нагрузки не может превышать длину или ширину помещения пожара.")},
        {"heat of combustion", [](Calc& c, double v) { M::param(c).q = v; },
         C("Поле 'Низшая теплота сгорания горючей нагрузки' должно быть действительным числом.")},
        {"flame speed", [](Calc& c, double v) { M::param(c).lin_speed = v; },
         C("Поле 'Линейная скорость распространения пламени' должно быть действительным числом.")},
        {"burn-out rate", [](Calc& c, double v) { M::param(c).psi_ud = v; },
         C("Поле 'Удельная массовая скорость выгорания горючей нагрузки' должно быть действительным числом.")},
        {"smoke yield", [](Calc& c, double v) { M::param(c).dm = v; },
         C("Поле 'Дымообразующая способность горючей нагрузки' должно быть действительным числом.")},
        {"O2 yield", [](Calc& c, double v) { M::param(c).l_o2 = v; },
         C("Поле 'Количество выделяющегося при горении О2' должно быть действительным числом.")},
        {"CO yield", [](Calc& c, double v) { M::param(c).l_co = v; },
         C("Поле 'Количество выделяющегося при горении СО' должно быть действительным числом.")},
        {"CO2 yield", [](Calc& c, double v) { M::param(c).l_co2 = v; },
         C("Поле 'Количество выделяющегося при горении СО2' должно быть действительным числом.")},
        {"HCl yield", [](Calc& c, double v) { M::param(c).l_hcl = v; },
         C("Поле 'Количество выделяющегося при горении HCl' должно быть действительным числом.")},
    };
  }
};

}  // namespace kvtest
