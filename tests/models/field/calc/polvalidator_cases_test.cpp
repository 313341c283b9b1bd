// The field model's checks as a table of cases over one small model: two rooms joined by
// a door, a section and the fire plane in the first. Each case changes the model and
// names every message it must give, once each, with level and source, in the order the
// validators run.

#include "kv_polfile_testutil.h"

#include "calc/kv_cat_combustiblesubstances.h"
#include "core/kv_errorlist.h"
#include "models/field/calc/kv_polmodelparams.h"
#include "models/field/calc/kv_polvalidator.h"
#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_polfireplane.h"
#include "models/field/drawing/kv_polrooms.h"
#include "models/field/drawing/kv_polsensors.h"
#include "models/field/drawing/kv_polventilation.h"

#include <functional>
#include <limits>
#include <string>

namespace polvalidator_cases_test {

using namespace kvpolfiletest;

// Runs the field model's validator over a small drawing and compares its complete list of
// messages. Build makes a fresh model, a case's change edits it and returns the messages it should
// cause, and Run validates it and renders each message as a line of level, source and text. The
// lists are compared whole, so a repeated, extra or reordered message fails as surely as a missing
// one. The fixture's raw pointers refer to objects of the current model, and a new Build makes
// those of the previous one useless.
const QString kModel = QStringLiteral("Полевая модель");
const QString kFastFlow = QStringLiteral(
    "Указанный расход вентиляции создаёт поток воздуха со скоростью более 5,4 м/с. Проверьте площадь "
    "вентиляционного отверстия, величину расхода и его единицы измерения.");
// Takes the place of the fast flow text and does not join it: a flow above the upper limit gives
// this one message, at level 3 instead of 2.
const QString kImpossibleFlow = QStringLiteral(
    "Введённый расход вентиляции невозможен для проведения расчёта. Проверьте площадь вентиляционного отверстия, "
    "величину расхода и его единицы измерения.");

// What the small model has besides its rooms and door.
struct TBase {
  // Both default to true, so an empty initialiser in a case means the complete model, {true,
  // false} one without the fire plane and {false, true} one without the section.
  bool Plot = true;
  bool Plane = true;
};

// Public: the cases' changes reach in through the fixture.
class PolValidatorCases : public PolFile {
public:
  // Replaces the whole model, so no case sees another's changes. Plot and Plane are assigned just
  // when the base asks for them; a case built without one must not use that pointer.
  void Build(const TBase& base) {
    Model = NewModel();
    Map = Model->GetMap();
    Room1 = static_cast<TkvPolRoom*>(Add(Map, "PolRoom", Rect(0, 0, 4, 4, 0), 3));
    Room2 = static_cast<TkvPolRoom*>(Add(Map, "PolRoom", Rect(4, 0, 8, 4, 0), 3));
    Door = static_cast<TkvPolEmbrasure*>(Add(Map, "PolEmbrasure", Rect(3.9, 1.5, 4.1, 2.5, 0), 2));
    // Both links matter: they are what joins the rooms. A room without any opening among others
    // draws two messages, as the lone room in the table shows.
    Door->SetFirstRoom(Room1);
    Door->SetSecondRoom(Room2);
    if (base.Plot) {
      Plot = static_cast<TkvPolPlot*>(Add(Map, "PolPlot", Rect(0.5, 0.5, 2.5, 2.5, 1.5)));
      Plot->SetRoom(Room1);
    }
    if (base.Plane) {
      Plane = static_cast<TkvPolFirePlane*>(Add(Map, "PolFirePlane", Rect(1, 1.5, 2, 2.5, 0.01)));
      Plane->GetRoomLink()->SetTarget(Room1);
    }
  }
  // A horizontal ventilation of the area in the first room.
  TkvPolVentilation* Vent(double area, double consumption, bool kgPerSecond = false, int type = 2) {
    // The outline is 1 m deep and as wide as the area, so its size in m² equals the argument, and
    // the speed is the volume flow divided by it: Vent(1, 5.4) gives 5.4 m/s.
    auto* vent = static_cast<TkvPolVentilation*>(Add(Map, "PolVentHoriz", Rect(1, 1, 1 + area, 2, 3)));
    // By the messages the cases expect, 1 is supply, 2 extraction and 3 natural ventilation; 7 is
    // refused as no kind.
    vent->SetTypeID(type);
    vent->SetConsumption(consumption);
    // When true, the consumption is a mass flow in kg/s and has to be divided by the air's density
    // to give a speed; otherwise it is taken as m³/s.
    vent->SetOldConsumptionUnit(kgPerSecond);
    vent->SetRoom(Room1);
    return vent;
  }
  // A closed outer window of the first room opening at the temperature given.
  TkvPolEmbrasure* ClosedWindow(double celsius) {
    // The window lies across the outer wall at x = 0 and is linked to one room.
    auto* window = static_cast<TkvPolEmbrasure*>(Add(Map, "PolEmbrasure", Rect(-0.1, 1, 0.1, 3, 1), 1.2));
    window->SetWindow(true);
    window->SetFirstRoom(Room1);
    window->SetAlwaysOpen(false);
    window->SetOpeningTemperature(kvTemperature(celsius, kvTemperature::unitCelsius));
    return window;
  }
  // Takes the name from the object itself, so the expected source stays right whatever name the
  // object received when it was added.
  static QString Item(const char* format, TkvDBItem* item) { return QString::fromUtf8(format).arg(item->GetName()); }
  static QString Line(int level, const QString& source, const QString& text) {
    return QString::number(level) + " | " + source + " | " + text;
  }

  // The validator and the error list are new on each call, so messages do not pile up and a test
  // may run the same model twice. The flag has to be set before Validate.
  QStringList Run(bool skipTimeChecks = false) {
    TkvPolModelValidator validator;
    validator.SkipTimeChecks = skipTimeChecks;
    TkvErrorList errors;
    validator.Validate(Model.get(), &errors);
    QStringList lines;
    for (int i = 0; i < errors.Count(); ++i)
      lines << Line(errors[i]->Level(), errors[i]->SectionText(), errors[i]->Text());
    return lines;
  }

  // Owns the model whose drawing the pointers below refer to.
  std::unique_ptr<TkvPolModel> Model;
  TkvPolMap* Map = nullptr;
  TkvPolRoom* Room1 = nullptr;
  TkvPolRoom* Room2 = nullptr;
  TkvPolEmbrasure* Door = nullptr;
  TkvPolPlot* Plot = nullptr;
  TkvPolFirePlane* Plane = nullptr;
};

TEST_F(PolValidatorCases, EachCaseGivesItsMessagesOnce) {
  using TFixture = PolValidatorCases;
  const struct {
    const char* What;
    TBase Base;
    // A function and not a fixed list, because the expected text holds the names of objects that
    // exist only once the change has added them.
    std::function<QStringList(TFixture*)> Change;  // the expected messages
    bool Skip = false;
  } cases[] = {
      {"a sound model", {}, [](TFixture*) { return QStringList(); }},
      {"a room without openings among others",
       {},
       [](TFixture* f) {
         // Nothing links this room to another, which gives two warnings: one for the calculation
         // as a whole, then one for the room itself.
         TkvDBItem* lone = Add(f->Map, "PolRoom", Rect(20, 0, 24, 4, 0), 3);
         return QStringList{Line(2, kModel, "В расчёте имеются не связанные помещения."),
                            Line(2, Item("Помещение '%1'", lone), "В помещение нет дверных проёмов")};
       }},
      {"100 m/s warns", {}, [](TFixture* f) {
         TkvDBItem* vent = f->Vent(1, 100);
         return QStringList{Line(2, Item("Вентиляция '%1'", vent), kFastFlow)};
       }},
      {"just over 100 m/s errs", {}, [](TFixture* f) {
         // Just above the limit: 100.5 / 1 = 100.5 m/s is an error, while exactly 100 in the case
         // before is still a warning.
         TkvDBItem* vent = f->Vent(1, 100.5);
         return QStringList{Line(3, Item("Вентиляция '%1'", vent), kImpossibleFlow)};
       }},
      {"5.4 m/s gives nothing", {}, [](TFixture* f) {
         // The limit itself passes; the warning needs a speed strictly above 5.4 m/s.
         f->Vent(1, 5.4);
         return QStringList();
       }},
      // air of 0.029 kg/mol (mend: 0.29 made it ten times too dense and every speed in kg/s
      // a tenth of what it is)
      {"7 kg/s through 1 m² warns", {}, [](TFixture* f) {
         // At about 1.136 kg/m³, the density the last test checks for 38 °C, 7 / 1.136 is about
         // 6.2 m/s: above 5.4 and far below 100.
         TkvDBItem* vent = f->Vent(1, 7, true);
         return QStringList{Line(2, Item("Вентиляция '%1'", vent), kFastFlow)};
       }},
      {"120 kg/s through 1 m² errs", {}, [](TFixture* f) {
         // 120 / 1.136 is about 106 m/s, over the limit of 100.
         TkvDBItem* vent = f->Vent(1, 120, true);
         return QStringList{Line(3, Item("Вентиляция '%1'", vent), kImpossibleFlow)};
       }},
      {"1.2 kg/s through 0.25 m² passes", {}, [](TFixture* f) {
         // 1.2 / 1.136 is about 1.06 m³/s, and through 0.25 m² that makes some 4.2 m/s, under the
         // warning limit.
         f->Vent(0.25, 1.2, true);
         return QStringList();
       }},
      {"a door closing at the maximum fire time", {}, [](TFixture* f) {
         f->Door->SetAlwaysOpen(false);
         // Equal to the maximum fire time already counts as too late; the next case, one second
         // earlier, passes.
         f->Door->SetCloseTime(300.0);
         return QStringList{Line(2, Item("Проём '%1'", f->Door),
                                 "Время закрытия проёма больше или равно максимальному времени пожара.")};
       }},
      {"a door closing before it", {}, [](TFixture* f) {
         f->Door->SetAlwaysOpen(false);
         f->Door->SetCloseTime(299.0);
         return QStringList();
       }},
      {"a door of a calculation without a maximum time", {}, [](TFixture* f) {
         f->Door->SetAlwaysOpen(false);
         f->Door->SetCloseTime(300.0);
         // With no maximum there is nothing to compare with, so the same 300 s gives no message.
         f->Model->GetParams()->max_calc_time_second.SetNull();
         return QStringList();
       }},
      {"a door closing at once", {}, [](TFixture* f) {
         f->Door->SetAlwaysOpen(false);
         // Zero has a message of its own, which shows that it is not treated as a closing time
         // that was left out.
         f->Door->SetCloseTime(0.0);
         return QStringList{Line(2, Item("Проём '%1'", f->Door), "Время закрытия проёма равно нулю.")};
       }},
      {"with detectors only the delays, extraction before supply", {}, [](TFixture* f) {
         // The detector switches the check to the delays: the switch-on times of 0.05 below would
         // be refused without it and must stay silent here. A negative delay and a null one both
         // count as invalid, and supply is added first to show that the order of messages does not
         // follow the drawing.
         Add(f->Map, "PolSensor", {{1, 1, 2.5}});
         f->Vent(1, 1, false, 1);
         f->Vent(1, 1, false, 2);
         TkvPolModelParams* p = f->Model->GetParams();
         p->extraction_vent_delay = -1.0;
         p->forced_vent_delay.SetNull();
         p->extraction_ventilation_time = 0.05;
         p->forced_ventilation_time = 0.05;
         return QStringList{
             Line(3, kModel, "Недопустимое значение времени инерционности вытяжной противодымной вентиляции."),
             Line(3, kModel, "Недопустимое значение времени инерционности приточной противодымной вентиляции.")};
       }},
      {"without detectors only the switch-on times", {}, [](TFixture* f) {
         f->Vent(1, 1, false, 3);
         f->Vent(1, 1, false, 2);
         TkvPolModelParams* p = f->Model->GetParams();
         // The reverse of the case above: without a detector the negative delays are ignored, and
         // both a switch-on time of 0.05 and a null one are refused.
         p->extraction_vent_delay = -1.0;
         p->natural_vent_delay = -1.0;
         p->extraction_ventilation_time = 0.05;
         p->natural_ventilation_time.SetNull();
         return QStringList{
             Line(3, kModel, "Недопустимое значение времени включения вытяжной противодымной вентиляции."),
             Line(3, kModel, "Недопустимое значение времени включения естественной противодымной вентиляции.")};
       }},
      {"a switch-on time of 0.1 s is allowed", {}, [](TFixture* f) {
         f->Vent(1, 1, false, 2);
         // The lowest value allowed; 0.05 in the case above is refused.
         f->Model->GetParams()->extraction_ventilation_time = 0.1;
         return QStringList();
       }},
      {"the times are not checked while editing", {}, [](TFixture* f) {
         f->Vent(1, 1, false, 2);
         // Zero would be refused in a normal run; the true at the end of this case turns the time
         // checks off.
         f->Model->GetParams()->extraction_ventilation_time = 0.0;
         return QStringList();
       }, true},
      {"no fire plane", {true, false}, [](TFixture*) {
         return QStringList{Line(3, kModel, "В расчёте отсутствует плоскость пожара.")};
       }},
      {"a fire plane of no room", {}, [](TFixture* f) {
         // Clears the link and leaves the plane in the drawing, so the message is about the link
         // and not about a missing plane. The source is a fixed text without a name.
         f->Plane->GetRoomLink()->Unlink();
         return QStringList{Line(3, "Плоскость пожара", "Плоскость пожара не связана с помещением.")};
       }},
      {"no section", {false, true}, [](TFixture*) {
         return QStringList{Line(3, kModel, "В расчёте отсутствуют участки замера.")};
       }},
      {"a section of no room", {}, [](TFixture* f) {
         f->Plot->GetRoomLink()->Unlink();
         return QStringList{Line(3, Item("Участок замера '%1'", f->Plot), "Участок замера не связан с помещением.")};
       }},
      {"the 3D model built with errors", {}, [](TFixture* f) {
         // The flag is set by hand; no 3D build runs in this test.
         f->Map->SetError3D(true);
         return QStringList{Line(
             3, kModel, "3D модель построена с ошибками. Обратитесь в службу технической поддержки Vizedav.")};
       }},
      {"a window opening at the initial temperature", {}, [](TFixture* f) {
         // Equal is not enough: the opening temperature has to be strictly above the room's
         // initial 38 °C, and 38.01 in the next case passes.
         TkvPolEmbrasure* window = f->ClosedWindow(38);
         return QStringList{Line(3, Item("Проём '%1'", window),
                                 "Температура вскрытия проёма 38.00 °C должна быть больше начальной температуры "
                                 "воздуха в помещениях 38.00 °C.")};
       }},
      {"a window opening just above it", {}, [](TFixture* f) {
         f->ClosedWindow(38.01);
         return QStringList();
       }},
      {"rooms as low and as high as the editor allows", {}, [](TFixture* f) {
         // Both ends of the range belong to it; the heights just outside are tried in a test of
         // their own below.
         f->Room1->SetHeight(0.25);
         f->Room2->SetHeight(100);
         return QStringList();
       }},
      {"a window opening below the initial temperature, two decimals", {}, [](TFixture* f) {
         TkvPolEmbrasure* window = f->ClosedWindow(20.5);
         return QStringList{Line(3, Item("Проём '%1'", window),
                                 "Температура вскрытия проёма 20.50 °C должна быть больше начальной температуры "
                                 "воздуха в помещениях 38.00 °C.")};
       }},
      {"a ventilation of no kind and no room", {}, [](TFixture* f) {
         // One object may break two rules: the unknown kind is reported first, the missing room
         // second.
         TkvPolVentilation* vent = f->Vent(1, 1, false, 7);
         vent->GetRoomLink()->Unlink();
         return QStringList{Line(3, Item("Вентиляция '%1'", vent), "Для вентиляции не корректно указан тип."),
                            Line(3, Item("Вентиляция '%1'", vent), "Вентиляция не связана с помещением.")};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Build(c.Base);
    // Kept apart from the comparison because the change must be made before Run reads the model,
    // and the order in which the arguments of a single call are evaluated is not fixed.
    const QStringList expected = c.Change(this);
    EXPECT_EQ(Run(c.Skip), expected);
  }
}

// A value that is no number, read from a file or the server, breaks the rule that looks at
// it, as the rule's own bound would.
TEST_F(PolValidatorCases, AValueThatIsNoNumberBreaksItsRule) {
  using TFixture = PolValidatorCases;
  // Every ordered comparison with NaN is false, so a rule written as "value below the bound" would
  // let it through. These cases pin that it is caught, and by which message.
  const struct {
    const char* What;
    std::function<QStringList(TFixture*, double)> Change;  // the expected messages
  } cases[] = {
      {"a door's closing time", [](TFixture* f, double v) {
         f->Door->SetAlwaysOpen(false);
         f->Door->SetCloseTime(v);
         // The message for zero is expected alone, without the one about the maximum fire time.
         return QStringList{Line(2, Item("Проём '%1'", f->Door), "Время закрытия проёма равно нулю.")};
       }},
      {"a window's opening temperature", [](TFixture* f, double v) {
         TkvPolEmbrasure* window = f->ClosedWindow(v);
         // The message contains the temperature as text, and how NaN is printed is not fixed here.
         // So the change runs the validator itself, accepts its output if it is one line with the
         // right beginning, and otherwise returns a text that cannot match, which makes the
         // comparison below fail.
         const QStringList lines = f->Run();
         return lines.size() == 1 && lines[0].startsWith(Line(3, Item("Проём '%1'", window), "Температура вскрытия проёма "))
                    ? lines
                    : QStringList{QStringLiteral("the window's message")};
       }},
      {"a ventilation's consumption", [](TFixture* f, double v) {
         TkvDBItem* vent = f->Vent(1, v);
         // Goes straight to the error: neither the warning nor silence is accepted for a flow that
         // cannot be computed.
         return QStringList{Line(3, Item("Вентиляция '%1'", vent), kImpossibleFlow)};
       }},
      {"an extraction's switch-on time", [](TFixture* f, double v) {
         f->Vent(1, 1, false, 2);
         f->Model->GetParams()->extraction_ventilation_time = v;
         return QStringList{Line(3, kModel, "Недопустимое значение времени включения вытяжной противодымной вентиляции.")};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Build({});
    const QStringList expected = c.Change(this, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(Run(), expected);
  }
}

// A parameter without a rule that is no number, read from a file or the server, is named
// by its edit's caption and blocks the start; the grid steps (neither edited nor sent) are
// only told.
TEST_F(PolValidatorCases, AParameterThatIsNoNumberIsNamedByItsCaption) {
  using TParams = TkvPolModelParams;
  // Gives the load held by the parameters, so what the cases write through the pointer reaches the
  // model being validated. The lambdas below capture this helper by copy.
  const auto load = [](TParams* p) { return p->GetCombustible(); };
  const struct {
    // Compared letter by letter within the message, including the double spaces some captions have
    // before the unit.
    const char* Caption;
    std::function<void(TParams*, double)> Set;
    // 3 unless a case says otherwise; the three grid steps give 2.
    int Level = 3;
  } cases[] = {
      {"Масса горючей нагрузки на единицу поверхности пола, кг/м²",
       [](TParams* p, double v) { p->mass_combust_subst_m2 = v; }},
      {"Расстояние от плоскости горения до пола, м", [](TParams* p, double v) { p->flame_height = v; }},
      {"Температура наружного воздуха", [](TParams* p, double v) { p->begin_temperature_external = v; }},
      {"Начальная температура воздуха в помещениях", [](TParams* p, double v) { p->begin_temperature_internal = v; }},
      {"Начальное давление в помещениях, Па", [](TParams* p, double v) { p->begin_pressure_internal = v; }},
      {"Атмосферное давление, Па", [](TParams* p, double v) { p->begin_pressure_external = v; }},
      {"Концентрация кислорода, при которой прекращается горение",
       [](TParams* p, double v) { p->min_oxygen_concentration = v; }},
      {"Предельно допустимая температура", [](TParams* p, double v) { p->critical_temperature = v; }},
      {"Коэффициент отражения предметов", [](TParams* p, double v) { p->reflection_coeff = v; }},
      {"Яркостной порог чувствительности, кд/м²", [](TParams* p, double v) { p->visibility_threshold = v; }},
      {"Предельная дальность видимости в дыму, м",
       [](TParams* p, double v) { p->max_smoke_visibility_distance = v; }},
      {"Предельно допустимая парциальная плотность O2", [](TParams* p, double v) { p->critical_o2 = v; }},
      {"Предельно допустимая парциальная плотность CO", [](TParams* p, double v) { p->critical_co = v; }},
      {"Предельно допустимая парциальная плотность CO2", [](TParams* p, double v) { p->critical_co2 = v; }},
      {"Предельно допустимая парциальная плотность HCl", [](TParams* p, double v) { p->critical_hcl = v; }},
      {"Предельно допустимая интенсивность теплового потока, кВт/м²", [](TParams* p, double v) { p->critical_q = v; }},
      {"Среднеповерхностная плотность теплового излучения пламени, кВт/м²", [](TParams* p, double v) { p->ef = v; }},
      {"Низшая теплота сгорания материала (Q),  МДж/кг", [=](TParams* p, double v) { load(p)->Q = v; }},
      {"Линейная скорость распространения пламени (V),  м/с", [=](TParams* p, double v) { load(p)->LinSpeed = v; }},
      {"Удельная массовая скорость выгорания (Ψ), кг/(м²*с)", [=](TParams* p, double v) { load(p)->PsiUd = v; }},
      {"Дымообразующая способность (Dm), Нп*м²/кг", [=](TParams* p, double v) { load(p)->Dm = v; }},
      {"Количество поглощающегося O2 при сгорании 1 кг вещества (O2), кг/кг",
       [=](TParams* p, double v) { load(p)->LO2 = v; }},
      {"Количество выделяющегося CO2 при сгорании 1 кг вещества (CO2), кг/кг",
       [=](TParams* p, double v) { load(p)->LCo2 = v; }},
      {"Количество выделяющегося CO при сгорании 1 кг вещества (CO), кг/кг",
       [=](TParams* p, double v) { load(p)->LCo = v; }},
      {"Количество выделяющегося HCl при сгорании 1 кг вещества (HCl), кг/кг",
       [=](TParams* p, double v) { load(p)->LHcl = v; }},
      {"Время стабилизации горения поверхности жидкости, с",
       [=](TParams* p, double v) {
         // Marks the load as liquid. The stabilisation time is checked for such a load alone, so
         // without this line the case would give no message.
         load(p)->LinSpeed = TkvCombustibleSubstance::LiquidLinSpeed;
         load(p)->TSt = v;
       }},
      {"Шаг сетки вдоль оси X, м", [](TParams* p, double v) { p->dx = v; }, 2},
      {"Шаг сетки вдоль оси Y, м", [](TParams* p, double v) { p->dy = v; }, 2},
      {"Шаг сетки вдоль оси Z, м", [](TParams* p, double v) { p->dz = v; }, 2},
  };
  for (const auto& c : cases)
    for (const double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()}) {
      SCOPED_TRACE(std::string(c.Caption) + " " + std::to_string(v));
      // Rebuilt for each value as well as for each case, so a broken parameter never carries over
      // into the next run and exactly one message can be expected.
      Build({});
      c.Set(Model->GetParams(), v);
      EXPECT_EQ(Run(), QStringList{Line(c.Level, kModel,
                                        QStringLiteral("Поле '") + QString::fromUtf8(c.Caption) +
                                            QStringLiteral("' должно быть действительным числом."))});
    }
}

// The stabilisation time of a load that is not liquid is neither shown nor computed with.
TEST_F(PolValidatorCases, TheStabilisationTimeOfASolidLoadIsNotNamed) {
  Build({});
  // An ordinary speed, unlike the special value that marks a liquid, so the NaN set on the next
  // line must go unmentioned.
  Model->GetParams()->GetCombustible()->LinSpeed = 0.01;
  Model->GetParams()->GetCombustible()->TSt = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(Run(), QStringList());
}

// A room height the editor would not take, read from a file: named, whatever it is.
TEST_F(PolValidatorCases, ARoomOfAHeightTheEditorRefusesIsNamed) {
  // 0.2499 and 100.01 lie just outside the allowed 0.25 to 100. NaN and infinity must give the
  // same message as the ordinary wrong heights.
  const double heights[] = {0, 0.2499, 100.01, -3, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity()};
  for (const double h : heights) {
    SCOPED_TRACE(h);
    Build({});
    // The second room is changed because the section and the fire plane belong to the first.
    Room2->SetHeight(h);
    EXPECT_EQ(Run(), QStringList{Line(3, Item("Помещение '%1'", Room2),
                                      "Высота помещения должна быть в интервале от 0.25 до 100 м.")});
  }
}

// One room needs no openings; an opening of no room among rooms is named.
TEST_F(PolValidatorCases, OneRoomNeedsNoOpenings) {
  // Put together by hand because Build always adds a second room and a door. The fixture's Door,
  // Plot and Plane are not set here.
  Model = NewModel();
  Map = Model->GetMap();
  Room1 = static_cast<TkvPolRoom*>(Add(Map, "PolRoom", Rect(0, 0, 4, 4, 0), 3));
  static_cast<TkvPolPlot*>(Add(Map, "PolPlot", Rect(0.5, 0.5, 2.5, 2.5, 1.5)))->SetRoom(Room1);
  Add(Map, "PolFirePlane", Rect(1, 1.5, 2, 2.5, 0.01));
  Map->GetFirePlane()->GetRoomLink()->SetTarget(Room1);
  EXPECT_EQ(Run(), QStringList());
  // Stands far from the room and is linked to none. The same model is validated again, and the new
  // opening is the only thing that may be reported.
  TkvDBItem* loose = Add(Map, "PolEmbrasure", Rect(30, 1.5, 30.2, 2.5, 0), 2);
  EXPECT_EQ(Run(), QStringList{Line(3, Item("Проём '%1'", loose), "Проём не связан ни с одним помещением.")});
}

// Four children in creation order; without a field model bound the run raises.
TEST_F(PolValidatorCases, ChildrenAndBinding) {
  TkvPolModelValidator validator;
  // Stops the test on a different count, since the calls below would then ask for children that
  // are not there.
  ASSERT_EQ(validator.ChildCount(), 4);
  EXPECT_EQ(validator.Child(0), validator.Rooms());
  EXPECT_EQ(validator.Child(1), validator.Embrasures());
  EXPECT_EQ(validator.Child(2), validator.Plots());
  EXPECT_EQ(validator.Child(3), validator.Ventilations());
  TkvErrorList errors;
  try {
    validator.Validate(nullptr, &errors);
    // Reached when Validate returns normally; without it a validator that accepts a null model
    // would pass this test unnoticed.
    ADD_FAILURE() << "no raise";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Валидатор данных полевой модели не связан с расчётом.");
  }
  // At zero temperature the gas law would divide by zero; the function must return 0 instead.
  EXPECT_EQ(KvPolAirDensity(101325, 0), 0.0);
  // 38 °C and the normal pressure: 1.136 kg/m³
  EXPECT_NEAR(KvPolAirDensity(101325, 311.15), 1.1358, 1e-4);
}

}  // namespace polvalidator_cases_test
