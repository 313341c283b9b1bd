// Values that are no number (NaN, ±inf) and room products that overflow (1e308 m²): the
// zone model's validation names the field with the field's own message, and the save
// refuses such a calculation before it changes or sends anything (the number writer would
// have sent NULL and the save would have reported success).

#include <gtest/gtest.h>

#include <QStringList>

#include <limits>
#include <utility>
#include <variant>
#include <vector>

#include "models/legacy/u_j_combustible_substances.h"
#include "models/legacy/u_j_functions.h"
#include "models/zone/u_rudoded_zon_model.h"

namespace zon_nonfinite_validate_test {

using TCalc = Raraduru_zon_model_calc;
using TParam = _RARADURU_ZON_MODEL_CALC_PARAMETR_;
using TRoom = _RARADURU_ZON_MODEL_PLACEMENT_;
using TOpening = _RARADURU_ZON_MODEL_EMBRESURE_;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

QString R(const char* tail) { return QStringLiteral("Ошибка в параметрах помещения 'A") + QString::fromUtf8(tail); }
QString D(const char* tail) { return QStringLiteral("Ошибка в параметрах проёма 'D") + QString::fromUtf8(tail); }
QString C(const char* rest) { return QStringLiteral("Ошибка в параметрах расчёта. ") + QString::fromUtf8(rest); }
TRoom& room(TCalc& c) { return c.placements[0]; }
TOpening& door(TCalc& c) { return c.embrasures[0]; }

class ZonNonFinite : public ::testing::Test {
protected:
  void SetUp() override {
    FUser = std::exchange(id_user, QStringLiteral("11111111-1111-1111-1111-111111111111"));
    FIp = std::exchange(ip, QStringLiteral("10.0.0.5"));
    FBox = set_legacy_error_box([this](const QString& text) { Boxes << text; });
    Loads.items.resize(1);
    Loads.items[0].id = QStringLiteral("0b1c2d3e-0000-4000-8000-000000000001");
    Loads.items[0].number = 0;
    Loads.item_count = 1;
  }
  void TearDown() override {
    id_user = FUser;
    ip = FIp;
    set_legacy_error_box(FBox);
  }

  // Rooms A (the fire room) and B, 4 × 5 × 3 m, joined by the door D: no message.
  void fill(TCalc& calc) {
    calc.calc_flags = [this] { return Flags; };
    calc.substances = &Loads;
    TParam& p = calc.param;
    p.combustible_substance_index = 0;
    p.id_combustible_substance = Loads.items[0].id;
    p.lin_speed = 0.01;
    p.mass_combust_subst_m2 = 200;
    p.flame_height = 0.5;
    p.absorption_part = 0.25;
    p.adiabat_value = 1.4;
    p.begin_temperature = 20;
    p.atmospheric_temperature = 20;
    p.pressure_at_zero = 101325;
    p.specific_heat_isobaric = 1003.4;
    p.heat_loss_coeff = 0.25;
    p.completeness_combustion_coeff = 0.9;
    p.min_oxygen_concentration = 1e-6;
    p.count_step = 1e-5;
    p.max_calc_time_second = 1800;
    p.critical_temperature = 70;
    p.critical_o2 = 0.226;
    p.critical_co2 = 0.11;
    p.critical_hcl = 2.3e-5;
    p.critical_co = 0.00116;
    p.reflection_coeff = 0.3;
    p.visibility_threshold = 0.3;
    p.max_smoke_visibility_distance = 20;
    p.forced_vent_delay = 1;
    p.extraction_vent_delay = 1;
    calc.add_placements(2);
    for (int32_t i = 0; i < 2; ++i) {
      TRoom& r = calc.placements[i];
      r.name = QString::fromLatin1(i == 0 ? "A" : "B");
      r.width = 4;
      r.length = 5;
      r.height = 3;
      r.free_volume_percent = 80;
      r.floor_level = 0;
      r.work_zone_level = 1.7;
      r.start_illumination = 33.9445;
    }
    p.fire_placement_number = calc.placements[0].number;
    TOpening& d = calc.embrasures[calc.add_embrasures(1)];
    d.name = QStringLiteral("D");
    d.placement1_number = calc.placements[0].number;
    d.placement2_number = calc.placements[1].number;
    d.width = 1;
    d.height = 2;
    d.level = 0;
    d.consumption_coeff = 0.64;
    calc.relink();
  }
  QStringList validated(TCalc& calc, void (*change)(TCalc&, double), double value) {
    fill(calc);
    change(calc, value);
    calc.relink();
    EXPECT_TRUE(calc.validate());
    QStringList texts;
    for (const auto& e : calc.errors) texts << e.text;
    return texts;
  }

  // Every real of the record the save sends, NaN in turn: validation reports it, and the
  // save is refused before ids or the report XML change; nothing reaches a connection.
  template <class Rec>
  void sweep(const TkvFieldTable<Rec>& table, Rec& (*record)(TCalc&), const QString& where) {
    int swept = 0;
    for (const auto& f : table.fields()) {
      if (f.kind != TkvFieldKind::Real || f.save == TkvSaveForm::None) continue;
      ++swept;
      SCOPED_TRACE(f.column);
      TCalc calc;
      fill(calc);
      record(calc).*std::get<double Rec::*>(f.member) = kNaN;
      calc.relink();
      calc.validate();
      EXPECT_EQ(calc.error_level, 3);
      EXPECT_FALSE(calc.errors.empty());
      Boxes.clear();
      EXPECT_TRUE(calc.save_sql().isEmpty());
      EXPECT_FALSE(calc.save());
      ASSERT_EQ(Boxes.size(), 2);
      EXPECT_EQ(Boxes[0], QStringLiteral("В действие отказано! В параметрах ") + where +
                              QStringLiteral(" задано значение, которое не является числом. Исправьте ошибку и "
                                             "повторите попытку."));
      EXPECT_TRUE(calc.param.id.isEmpty());
      EXPECT_TRUE(calc.placements[1].id.isEmpty());
      EXPECT_TRUE(calc.embrasures[0].id.isEmpty());
      EXPECT_TRUE(calc.param.report_format.isEmpty());
    }
    EXPECT_GT(swept, 10);
  }

  TkvModelCalcFlags Flags;
  Raraduru_combustible_substances Loads;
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

const QString kArea = R("'. Площадь помешения должна быть больше 0 м\u00B2.");

std::vector<TFieldCase> field_cases() {
  return {
      {"room height", [](TCalc& c, double v) { room(c).height = v; }, R("'. Высота помешения должна быть больше 0 м.")},
      {"room length", [](TCalc& c, double v) { room(c).length = v; }, R("'. Длина помешения должна быть больше 0 м.")},
      {"room width", [](TCalc& c, double v) { room(c).width = v; }, R("'. Ширина помешения должна быть больше 0 м.")},
      {"room area", [](TCalc& c, double v) { room(c).area = v; }, kArea},
      {"room free volume", [](TCalc& c, double v) { room(c).free_volume_percent = v; },
       R("'. Процент свободного объёма помешения должен быть больше 0% и меньше или равен 100%.")},
      {"work zone", [](TCalc& c, double v) { room(c).work_zone_level = v; },
       R("'. Высота рабочей зоны помещения не может превышать высоту помещения.")},
      {"illumination", [](TCalc& c, double v) { room(c).start_illumination = v; },
       R("'. Начальная освещённость помещения должна быть больше 0 лк.")},
      {"supply flow", [](TCalc& c, double v) { room(c).vent_in_consumption_coeff = v; },
       R("'. Расход приточной противодымной вентиляции помещения должен быть больше 0 кг/с.")},
      {"exhaust flow", [](TCalc& c, double v) { room(c).vent_out_consumption_coeff = v; },
       R("'. Расход вытяжной противодымной вентиляции помещения должен быть больше 0 кг/с.")},
      {"heat detector height",
       [](TCalc& c, double v) {
         room(c).h_ofp_t2 = v;
         room(c).ofp_t2 = 70;
         room(c).vent_in_consumption_coeff = 1;
       },
       R("'. Координата размещения пожарного теплового извещателя или сплинклерного оросителя выходит за "
         "координаты помещения.")},
      {"heat detector threshold",
       [](TCalc& c, double v) {
         room(c).h_ofp_t2 = 2;
         room(c).ofp_t2 = v;
       },
       R("'. Порог срабатывания пожарного теплового извещателя или сплинклерного оросителя должен быть больше "
         "начальной температуры воздуха в помещениях.")},
      {"smoke detector height",
       [](TCalc& c, double v) {
         room(c).h_ofp_nu = v;
         room(c).ofp_nu = 0.2;
         room(c).vent_in_consumption_coeff = 1;
       },
       R("'. Координата размещения пожарного дымового извещателя выходит за координаты помещения.")},
      {"smoke detector threshold",
       [](TCalc& c, double v) {
         room(c).h_ofp_nu = 2;
         room(c).ofp_nu = v;
       },
       R("'. Порог срабатывания пожарного дымового извещателя должен быть больше 0 дБ/м.")},
      {"floor level", [](TCalc& c, double v) { room(c).floor_level = v; },
       R("'. Поле 'Высота размещения относительно нулевой отметки, м' должно быть действительным числом.")},
      {"room's own initial temperature", [](TCalc& c, double v) { room(c).start_temperature_atmosphere = v; },
       R("'. Поле 'Начальная температура воздуха в помещении, °C' должно быть действительным числом.")},
      {"platform height", [](TCalc& c, double v) { room(c).platform_height = v; },
       R("'. Поле 'Высота площадки, м' должно быть действительным числом.")},
      {"level difference", [](TCalc& c, double v) { room(c).level_difference = v; },
       R("'. Поле 'Разность высот пола, м' должно быть действительным числом.")},
      {"door flow coefficient", [](TCalc& c, double v) { door(c).consumption_coeff = v; },
       D("'. Коэффициент расхода проёма должен быть больше 0 и меньше или равен 1.")},
      {"door width", [](TCalc& c, double v) { door(c).width = v; }, D("'. Ширина проёма должна быть больше 0 м.")},
      {"door height", [](TCalc& c, double v) { door(c).height = v; }, D("'. Высота проёма должна быть больше 0 м.")},
      {"door level", [](TCalc& c, double v) { door(c).level = v; }, D("'. Не задан уровень проёма.")},
      {"vertical slit", [](TCalc& c, double v) { door(c).slit_w1 = v; },
       D("'. Сумма ширин вертикальных щелей проёма не может быть больше или равной высоте самого проёма.")},
      {"horizontal slit", [](TCalc& c, double v) { door(c).slit_h2 = v; },
       D("'. Сумма ширин горизонтальных щелей проёма не может быть больше или равной ширине самого проёма.")},
      {"opening temperature", [](TCalc& c, double v) { door(c).opening_temperature = v; },
       D("'. Температура вскрытия проёма должна быть больше начальной температуры воздуха в помещениях.")},
      {"close time", [](TCalc& c, double v) { door(c).close_time = v; },
       D("'. Время закрытия проёма должно быть больше или равно 0 с.")},
      {"hatch square", [](TCalc& c, double v) { door(c).square = v; },
       D("'. Площадь горизонтального проёма должна быть больше 0 м\u00B2.")},
      {"flame height", [](TCalc& c, double v) { c.param.flame_height = v; },
       C("Расстояние от поверхности горения до пола должено быть больше нуля.")},
      {"load mass", [](TCalc& c, double v) { c.param.mass_combust_subst_m2 = v; },
       C("Масса горючей нагрузки на единицу площади поверхности пола должна быть больше нуля.")},
      {"absorbed share", [](TCalc& c, double v) { c.param.absorption_part = v; },
       C("Доля, приходящаяся на поступающую в ограждения теплоту от выделившейся в очаге горения, должна быть "
         "больше или равна нулю и меньше или равна единице.")},
      {"adiabat", [](TCalc& c, double v) { c.param.adiabat_value = v; },
       C("Показатель адиабаты должен быть больше нуля.")},
      {"initial temperature", [](TCalc& c, double v) { c.param.begin_temperature = v; },
       C("Начальная температура воздуха в помещениях не может быть меньше абсолютного нуля (-273.15°C).")},
      {"outside temperature", [](TCalc& c, double v) { c.param.atmospheric_temperature = v; },
       C("Температура воздуха в помещениях не может быть меньше абсолютного нуля (-273.15°C).")},
      {"pressure", [](TCalc& c, double v) { c.param.pressure_at_zero = v; },
       C("Давление на нулевой отметке должно быть больше нуля.")},
      {"specific heat", [](TCalc& c, double v) { c.param.specific_heat_isobaric = v; },
       C("Удельная изобарная теплоёмкость должна быть больше нуля.")},
      {"heat loss", [](TCalc& c, double v) { c.param.heat_loss_coeff = v; },
       C("Коэффициент теплопотерь должен быть больше или равен нулю и меньше или равен единице.")},
      {"completeness", [](TCalc& c, double v) { c.param.completeness_combustion_coeff = v; },
       C("Коэффициент полноты сгорания должен быть больше или равен нулю и меньше или равен единице.")},
      {"oxygen", [](TCalc& c, double v) { c.param.min_oxygen_concentration = v; },
       C("Концентрация кислорода, при которой прекращается горение, должна быть больше или равна нулю.")},
      {"step", [](TCalc& c, double v) { c.param.count_step = v; }, C("Шаг расчёта должен быть равен 1E-5(0.00001).")},
      {"exhaust delay", [](TCalc& c, double v) { c.param.extraction_vent_delay = v; },
       C("Время инерционности вытяжной противодымной вентиляции должно быть больше или равно нулю.")},
      {"supply delay", [](TCalc& c, double v) { c.param.forced_vent_delay = v; },
       C("Время инерционности приточной противодымной вентиляции должно быть больше или равно нулю.")},
      {"exhaust switch-on", [](TCalc& c, double v) { c.param.extraction_ventilation_time = v; },
       C("Время включения вытяжной противодымной вентиляции должно быть больше или равно нулю.")},
      {"supply switch-on", [](TCalc& c, double v) { c.param.forced_ventilation_time = v; },
       C("Время включения приточной противодымной вентиляции должно быть больше или равно нулю.")},
      {"critical temperature", [](TCalc& c, double v) { c.param.critical_temperature = v; },
       C("Предельно допустимая температура не может быть меньше абсолютного нуля (-273.15°C).")},
      {"critical O2", [](TCalc& c, double v) { c.param.critical_o2 = v; },
       C("Предельно допустимая парциальная плотность O2 не может быть меньше нуля.")},
      {"critical CO2", [](TCalc& c, double v) { c.param.critical_co2 = v; },
       C("Предельно допустимая парциальная плотность CO2 не может быть меньше нуля.")},
      {"critical CO", [](TCalc& c, double v) { c.param.critical_co = v; },
       C("Предельно допустимая парциальная плотность CO не может быть меньше нуля.")},
      {"critical HCl", [](TCalc& c, double v) { c.param.critical_hcl = v; },
       C("Предельно допустимая парциальная плотность HCl не может быть меньше нуля.")},
      {"reflection", [](TCalc& c, double v) { c.param.reflection_coeff = v; },
       C("Коэффициент отражения предметов должен быть больше нуля.")},
      {"visibility threshold", [](TCalc& c, double v) { c.param.visibility_threshold = v; },
       C("Яркосный порог чувствительности должен быть больше нуля.")},
      {"visibility distance", [](TCalc& c, double v) { c.param.max_smoke_visibility_distance = v; },
       C("Предельная дальность видимости в дыму должна быть больше нуля.")},
      {"spill square", [](TCalc& c, double v) { c.param.spill_square = v; },
       C("Площадь разлива горючей нагрузки не может превышать площадь(длина*ширина) помещения пожара.")},
      {"load radius", [](TCalc& c, double v) { c.param.geom_comb_subst_radius = v; },
       C("Диаметр(радиус*2) размещения горючей нагрузки не может превышать длину или ширину помещения пожара.")},
      {"load length", [](TCalc& c, double v) { c.param.geom_comb_subst_l = v; },
       C("Прямоугольник описывающий размещение горючей нагрузки не может выходить за рамки прямоугольника "
         "описывающего пол помещения пожара.")},
      {"heat of combustion", [](TCalc& c, double v) { c.param.q = v; },
       C("Поле 'Низшая теплота сгорания горючей нагрузки' должно быть действительным числом.")},
      {"flame speed", [](TCalc& c, double v) { c.param.lin_speed = v; },
       C("Поле 'Линейная скорость распространения пламени' должно быть действительным числом.")},
      {"burn-out rate", [](TCalc& c, double v) { c.param.psi_ud = v; },
       C("Поле 'Удельная массовая скорость выгорания горючей нагрузки' должно быть действительным числом.")},
      {"smoke yield", [](TCalc& c, double v) { c.param.dm = v; },
       C("Поле 'Дымообразующая способность горючей нагрузки' должно быть действительным числом.")},
      {"O2 yield", [](TCalc& c, double v) { c.param.l_o2 = v; },
       C("Поле 'Количество выделяющегося при горении О2' должно быть действительным числом.")},
      {"CO yield", [](TCalc& c, double v) { c.param.l_co = v; },
       C("Поле 'Количество выделяющегося при горении СО' должно быть действительным числом.")},
      {"CO2 yield", [](TCalc& c, double v) { c.param.l_co2 = v; },
       C("Поле 'Количество выделяющегося при горении СО2' должно быть действительным числом.")},
      {"HCl yield", [](TCalc& c, double v) { c.param.l_hcl = v; },
       C("Поле 'Количество выделяющегося при горении HCl' должно быть действительным числом.")},
  };
}

// NaN gives exactly the field's message; the infinities give it among what their sign breaks.
TEST_F(ZonNonFinite, EachFieldNamedByItsOwnMessage) {
  for (const TFieldCase& t : field_cases()) {
    SCOPED_TRACE(t.field);
    {
      TCalc calc;
      EXPECT_EQ(validated(calc, t.set, kNaN), QStringList{t.message});
      EXPECT_EQ(calc.error_level, 3);
    }
    for (const double v : {kInf, -kInf}) {
      TCalc calc;
      const QStringList texts = validated(calc, t.set, v);
      EXPECT_TRUE(texts.contains(t.message)) << v << "\n" << texts.join('\n').toStdString();
    }
  }
}

TEST_F(ZonNonFinite, StepWithTheFreeStepFlag) {
  Flags.free_step = true;
  TCalc calc;
  EXPECT_EQ(validated(calc, [](TCalc& c, double v) { c.param.count_step = v; }, kNaN),
            QStringList{C("Шаг расчёта должен быть больше нуля.")});
}

// A free volume (floor × height × share) past the double range: the largest operand is
// named, alone.
TEST_F(ZonNonFinite, OverflowingFreeVolumeNamesItsLargestOperand) {
  const TFieldCase cases[] = {
      {"1e308 m² by area", [](TCalc& c, double v) { room(c).area = v; }, kArea},
      {"1e308 m long", [](TCalc& c, double v) { room(c).length = v; }, R("'. Длина помешения должна быть больше 0 м.")},
      {"1e308 m high", [](TCalc& c, double v) { room(c).height = v; }, R("'. Высота помешения должна быть больше 0 м.")},
  };
  for (const TFieldCase& t : cases) {
    SCOPED_TRACE(t.field);
    TCalc calc;
    EXPECT_EQ(validated(calc, t.set, 1e308), QStringList{t.message});
  }
  TCalc calc;
  EXPECT_EQ(validated(calc, [](TCalc& c, double v) { room(c).area = v; }, 1e300), QStringList{});
}

TEST_F(ZonNonFinite, SaveRefusesEveryNonFiniteValueItWouldSendAsNull) {
  sweep(TParam::fields(), +[](TCalc& c) -> TParam& { return c.param; }, QStringLiteral("расчёта"));
  sweep(TRoom::fields(), +[](TCalc& c) -> TRoom& { return c.placements[0]; }, QStringLiteral("помещения 'A'"));
  sweep(TOpening::fields(), +[](TCalc& c) -> TOpening& { return c.embrasures[0]; }, QStringLiteral("проёма 'D'"));
}

TEST_F(ZonNonFinite, SaveRefusesAnOverflowingFreeVolume) {
  TCalc calc;
  fill(calc);
  calc.placements[1].area = 1e308;
  EXPECT_FALSE(calc.save());
  ASSERT_FALSE(Boxes.isEmpty());
  EXPECT_EQ(Boxes[0], QStringLiteral("В действие отказано! В параметрах помещения 'B' задано значение, которое не "
                                     "является числом. Исправьте ошибку и повторите попытку."));
  EXPECT_TRUE(calc.param.id.isEmpty());
}

}  // namespace zon_nonfinite_validate_test
