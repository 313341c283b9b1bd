// Values that are no number (NaN, ±inf) and room products that overflow (1e308 m²): the
// integral model's validation names the field with the field's own message, and the save
// refuses such a calculation before it changes or sends anything (the number writer would
// have sent NULL and the save would have reported success).

#include <gtest/gtest.h>

#include <QStringList>

#include <limits>
#include <utility>
#include <variant>

#include "models/integral/int_model_support.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_symbols.h"

namespace int_nonfinite_validate_test {

using namespace int_model_support;
using TCalc = Raraduru_int_model_calc;
using TParam = _RARADURU_INT_MODEL_CALC_PARAMETR_;
using TRoom = _RARADURU_INT_MODEL_PLACEMENT_;
using TOpening = _RARADURU_INT_MODEL_EMBRESURE_;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class IntNonFinite : public ::testing::Test {
protected:
  void SetUp() override {
    Access.set(false, false);
    FUser = std::exchange(id_user, QStringLiteral("11111111-1111-1111-1111-111111111111"));
    FIp = std::exchange(ip, QStringLiteral("10.0.0.5"));
    FBox = set_legacy_error_box([this](const QString& text) { Boxes << text; });
  }
  void TearDown() override {
    id_user = FUser;
    ip = FIp;
    set_legacy_error_box(FBox);
  }
  // The valid calculation with two rooms and a door, changed and validated.
  QStringList validated(TCalc& calc, void (*change)(TCalc&, double), double value) {
    fill_valid(calc, Catalogue);
    add_door(calc);
    change(calc, value);
    calc.update_links();
    EXPECT_TRUE(calc.validate());
    QStringList texts;
    for (const auto& e : calc.errors) texts << e.text;
    return texts;
  }

  // Every real of the record the save sends, NaN in turn: validation reports it, and the
  // save is refused before ids or the report XML change; nothing reaches a connection
  // (there is none: a send would show the connection's text instead).
  template <class R>
  void sweep(const TkvFieldTable<R>& table, R& (*record)(TCalc&), const QString& where) {
    int swept = 0;
    for (const auto& f : table.fields()) {
      if (f.kind != TkvFieldKind::Real || f.save == TkvSaveForm::None) continue;
      ++swept;
      SCOPED_TRACE(f.column);
      TCalc calc;
      validated(calc, +[](TCalc&, double) {}, 0);
      record(calc).*std::get<double R::*>(f.member) = std::numeric_limits<double>::quiet_NaN();
      calc.update_links();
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
      EXPECT_TRUE(calc.params.id.isEmpty());
      EXPECT_TRUE(calc.placements[1].id.isEmpty());
      EXPECT_TRUE(calc.embrasures[0].id.isEmpty());
      EXPECT_TRUE(calc.params.report_format.isEmpty());
    }
    EXPECT_GT(swept, 10);
  }

  TestAccess Access;
  Raraduru_combustible_substances Catalogue;
  QStringList Boxes;

private:
  QString FUser, FIp;
  TLegacyErrorBox FBox;
};

QString R(const char* suffix) { return room_msg(QStringLiteral("Зал"), QString::fromUtf8(suffix)); }
QString D(const char* suffix) { return opening_msg(QStringLiteral("Д1"), QString::fromUtf8(suffix)); }
QString C(const char* rest) { return calc_msg(QString::fromUtf8(rest)); }
TRoom& room(TCalc& c) { return c.placements[0]; }
TOpening& door(TCalc& c) { return c.embrasures[0]; }

struct TFieldCase {
  const char* field;
  void (*set)(TCalc&, double);
  QString message;
};

const QString kArea = R("'. Площадь помешения должна быть больше 0 м.") + sup_2 + QStringLiteral(".");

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
         room(c).h_ofp_t = v;
         room(c).ofp_t = 70;
         room(c).vent_in_consumption_coeff = 1;
       },
       R("'. Координата размещения пожарного теплового извещателя или сплинклерного оросителя выходит за "
         "координаты помещения.")},
      {"heat detector threshold",
       [](TCalc& c, double v) {
         room(c).h_ofp_t = 2;
         room(c).ofp_t = v;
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
       D("'. Площадь горизонтального проёма должна быть больше 0 м") + sup_2 + QStringLiteral(".")},
      {"load mass", [](TCalc& c, double v) { c.params.mass_combust_subst_m2 = v; },
       C("Масса горючей нагрузки на единицу площади поверхности пола должна быть больше нуля.")},
      {"adiabat", [](TCalc& c, double v) { c.params.adiabat_value = v; },
       C("Показатель адиабаты должен быть больше нуля.")},
      {"initial temperature", [](TCalc& c, double v) { c.params.begin_temperature = v; },
       C("Начальная температура воздуха в помещениях не может быть меньше абсолютного нуля (-273.15°C).")},
      {"outside temperature", [](TCalc& c, double v) { c.params.atmospheric_temperature = v; },
       C("Температура воздуха в помещениях не может быть меньше абсолютного нуля (-273.15°C).")},
      {"pressure", [](TCalc& c, double v) { c.params.pressure_at_zero = v; },
       C("Давление на нулевой отметке должно быть больше нуля.")},
      {"specific heat", [](TCalc& c, double v) { c.params.specific_heat_isobaric = v; },
       C("Удельная изобарная теплоёмкость должна быть больше нуля.")},
      {"heat loss", [](TCalc& c, double v) { c.params.heat_loss_coeff = v; },
       C("Коэффициент теплопотерь должен быть больше или равен нулю и меньше или равен единице.")},
      {"completeness", [](TCalc& c, double v) { c.params.completeness_combustion_coeff = v; },
       C("Коэффициент полноты сгорания должен быть больше или равен нулю и меньше или равен единице.")},
      {"oxygen", [](TCalc& c, double v) { c.params.min_oxygen_concentration = v; },
       C("Концентрация кислорода, при которой прекращается горение, должна быть больше или равна нулю.")},
      {"step", [](TCalc& c, double v) { c.params.count_step = v; }, C("Шаг расчёта должен быть равен 1E-5(0.00001).")},
      {"exhaust delay", [](TCalc& c, double v) { c.params.extraction_vent_delay = v; },
       C("Время инерционности вытяжной противодымной вентиляции должно быть больше или равно нулю.")},
      {"supply delay", [](TCalc& c, double v) { c.params.forced_vent_delay = v; },
       C("Время инерционности приточной противодымной вентиляции должно быть больше или равно нулю.")},
      {"exhaust switch-on", [](TCalc& c, double v) { c.params.extraction_ventilation_time = v; },
       C("Время включения вытяжной противодымной вентиляции должно быть больше или равно нулю.")},
      {"supply switch-on", [](TCalc& c, double v) { c.params.forced_ventilation_time = v; },
       C("Время включения приточной противодымной вентиляции должно быть больше или равно нулю.")},
      {"critical temperature", [](TCalc& c, double v) { c.params.critical_temperature = v; },
       C("Предельно допустимая температура не может быть меньше абсолютного нуля (-273.15°C).")},
      {"critical O2", [](TCalc& c, double v) { c.params.critical_o2 = v; },
       C("Предельно допустимая парциальная плотность O2 не может быть меньше нуля.")},
      {"critical CO2", [](TCalc& c, double v) { c.params.critical_co2 = v; },
       C("Предельно допустимая парциальная плотность CO2 не может быть меньше нуля.")},
      {"critical CO", [](TCalc& c, double v) { c.params.critical_co = v; },
       C("Предельно допустимая парциальная плотность CO не может быть меньше нуля.")},
      {"critical HCl", [](TCalc& c, double v) { c.params.critical_hcl = v; },
       C("Предельно допустимая парциальная плотность HCl не может быть меньше нуля.")},
      {"reflection", [](TCalc& c, double v) { c.params.reflection_coeff = v; },
       C("Коэффициент отражения предметов должен быть больше нуля.")},
      {"visibility threshold", [](TCalc& c, double v) { c.params.visibility_threshold = v; },
       C("Яркосный порог чувствительности должен быть больше нуля.")},
      {"visibility distance", [](TCalc& c, double v) { c.params.max_smoke_visibility_distance = v; },
       C("Предельная дальность видимости в дыму должна быть больше нуля.")},
      {"spill square", [](TCalc& c, double v) { c.params.spill_square = v; },
       C("Площадь разлива горючей нагрузки не может превышать площадь(длина*ширина) помещения пожара.")},
      {"load radius", [](TCalc& c, double v) { c.params.geom_comb_subst_radius = v; },
       C("Диаметр(радиус*2) размещения горючей нагрузки не может превышать длину или ширину помещения пожара.")},
      {"load width", [](TCalc& c, double v) { c.params.geom_comb_subst_w = v; },
       C("Прямоугольник описывающий размещение горючей нагрузки не может выходить за рамки прямоугольника "
         "описывающего пол помещения пожара.")},
      {"heat of combustion", [](TCalc& c, double v) { c.params.q = v; },
       C("Поле 'Низшая теплота сгорания горючей нагрузки' должно быть действительным числом.")},
      {"flame speed", [](TCalc& c, double v) { c.params.lin_speed = v; },
       C("Поле 'Линейная скорость распространения пламени' должно быть действительным числом.")},
      {"burn-out rate", [](TCalc& c, double v) { c.params.psi_ud = v; },
       C("Поле 'Удельная массовая скорость выгорания горючей нагрузки' должно быть действительным числом.")},
      {"smoke yield", [](TCalc& c, double v) { c.params.dm = v; },
       C("Поле 'Дымообразующая способность горючей нагрузки' должно быть действительным числом.")},
      {"O2 yield", [](TCalc& c, double v) { c.params.l_o2 = v; },
       C("Поле 'Количество выделяющегося при горении О2' должно быть действительным числом.")},
      {"CO yield", [](TCalc& c, double v) { c.params.l_co = v; },
       C("Поле 'Количество выделяющегося при горении СО' должно быть действительным числом.")},
      {"CO2 yield", [](TCalc& c, double v) { c.params.l_co2 = v; },
       C("Поле 'Количество выделяющегося при горении СО2' должно быть действительным числом.")},
      {"HCl yield", [](TCalc& c, double v) { c.params.l_hcl = v; },
       C("Поле 'Количество выделяющегося при горении HCl' должно быть действительным числом.")},
  };
}

// NaN gives exactly the field's message; the infinities give it among what their sign breaks.
TEST_F(IntNonFinite, EachFieldNamedByItsOwnMessage) {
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

TEST_F(IntNonFinite, StepWithTheFreeStepFlag) {
  Access.set(true, false);
  TCalc calc;
  EXPECT_EQ(validated(calc, [](TCalc& c, double v) { c.params.count_step = v; }, kNaN),
            QStringList{C("Шаг расчёта должен быть больше нуля.")});
}

// A free volume (floor × height × share) past the double range: the largest operand is
// named, alone.
TEST_F(IntNonFinite, OverflowingFreeVolumeNamesItsLargestOperand) {
  const TFieldCase cases[] = {
      {"1e308 m² by area", [](TCalc& c, double v) { room(c).area = v; }, kArea},
      {"1e308 m wide", [](TCalc& c, double v) { room(c).width = v; }, R("'. Ширина помешения должна быть больше 0 м.")},
      {"1e308 m high",
       [](TCalc& c, double v) {
         room(c).height = v;
         room(c).work_zone_level = 1.7;
       },
       R("'. Высота помешения должна быть больше 0 м.")},
  };
  for (const TFieldCase& t : cases) {
    SCOPED_TRACE(t.field);
    TCalc calc;
    EXPECT_EQ(validated(calc, t.set, 1e308), QStringList{t.message});
  }
  // 1e300 m² still gives a finite volume: no message
  TCalc calc;
  EXPECT_EQ(validated(calc, [](TCalc& c, double v) { room(c).area = v; }, 1e300), QStringList{});
}

TEST_F(IntNonFinite, SaveRefusesEveryNonFiniteValueItWouldSendAsNull) {
  sweep(int_model_param_fields(), +[](TCalc& c) -> TParam& { return c.params; }, QStringLiteral("расчёта"));
  sweep(int_model_placement_fields(), +[](TCalc& c) -> TRoom& { return c.placements[0]; },
        QStringLiteral("помещения 'Зал'"));
  sweep(int_model_embrasure_fields(), +[](TCalc& c) -> TOpening& { return c.embrasures[0]; },
        QStringLiteral("проёма 'Д1'"));
}

TEST_F(IntNonFinite, SaveRefusesAnOverflowingFreeVolume) {
  TCalc calc;
  fill_valid(calc, Catalogue);
  add_door(calc);
  calc.placements[1].area = 1e308;
  ASSERT_FALSE(calc.save());
  ASSERT_FALSE(Boxes.isEmpty());
  EXPECT_EQ(Boxes[0], QStringLiteral("В действие отказано! В параметрах помещения 'Холл' задано значение, которое не "
                                     "является числом. Исправьте ошибку и повторите попытку."));
  // the same room at 1e300 m² is sent as a number
  calc.placements[1].area = 1e300;
  const QString sql = calc.save_sql();
  EXPECT_TRUE(sql.contains(QStringLiteral(",'Холл',2.4E300,"))) << sql.toStdString();
}

}  // namespace int_nonfinite_validate_test
