// The room model's input checks (one table of cases), the analysis of the results and
// the report options XML.

#include <gtest/gtest.h>

#include <QStringList>

#include "models/room/kv_test_room_valid.h"
#include "models/room/u_rudoded_6m_model.h"

namespace room_validate_test {

// Feeds hand-made room calculations to the model and compares the outcome exactly. The validation
// tests start from input that passes, spoil it and compare the whole ordered list of error texts,
// so an extra, missing or moved message fails too. The analysis tests put times straight into the
// result rows and run no calculation first. The remaining tests cover the report options XML in
// both directions and the state a new object starts with. Each test builds its own objects, so
// none depends on another.
constexpr double kNull = legacy_null_double;
using TCalc = Raraduru_6m_model_calc;
using TLoad = _RARADURU_6M_MODEL_COMBUSTIBLE_SUBSTANCE_;


QStringList messages(const TCalc& c) {
  QStringList out;
  for (const auto& e : c.errors) out << e.text;
  return out;
}

// The trailing blank is part of the text. Messages about a single load put the quoted name right
// after the full stop, so they cannot be built from this constant.
const QString kPrefix = QStringLiteral("Ошибка в параметрах расчёта. ");

struct TCase {
  const char* title;
  void (*change)(TCalc&);
  QStringList expected;  // texts after the prefix, in order
};

TEST(RoomValidate, TableOfCases) {
  const TCase cases[] = {
      {"valid", [](TCalc&) {}, {}},
      {"height exactly 6 m and 100 % free pass",
       [](TCalc& c) {
         // Both limits are inclusive: 6 and 100 pass here, while 6.01 and 100.5 are refused in the
         // cases below.
         c.params.height = 6;
         c.params.free_volume_percent = 100;
       },
       {}},
      {"height 6.01", [](TCalc& c) { c.params.height = 6.01; },
       {"Высота помещения должна быть больше 0 и меньше 6 м."}},
      {"width 0 gives 2 not 4", [](TCalc& c) { c.params.width = 0; },
       {"Ширина помещения должна быть больше 0."}},
      {"no area by area",
       [](TCalc& c) {
         c.params.is_rectangular = false;
         c.params.area = 0;
       },
       {"Площадь помещения должна быть больше 0."}},
      {"work zone above the room", [](TCalc& c) { c.params.work_zone_level = 3.5; },
       {"Высота рабочей зоны не должна превышать высоту помещения."}},
      {"computed work zone 0 gives 12 not 5",
       [](TCalc& c) {
         // With this mode at 2 a level of 0 is answered by the computed zone's own text, and by
         // that text alone.
         c.params.calc_work_zone = 2;
         c.params.work_zone_level = 0;
       },
       {"Высота рассчитанной рабочей зоны не должна превышать высоту помещения или равна нулю."}},
      {"free share above 100", [](TCalc& c) { c.params.free_volume_percent = 100.5; },
       {"Процент свободного объёма не может больше 100%."}},
      {"spill larger than the floor",
       [](TCalc& c) {
         c.params.has_spill_load = true;
         c.params.spill_square = 21;
       },
       {"Площадь розлива не должна превышать площадь помещения."}},
      {"spill without area",
       [](TCalc& c) {
         c.params.has_spill_load = true;
         c.params.spill_square = kNull;
       },
       {"Площадь розлива должна быть больше 0."}},
      {"both-way fire without zone",
       [](TCalc& c) {
         c.params.fire_type_radial = false;
         c.params.fire_zone = kNull;
       },
       {"Перпендикулярный к направлению движения пламени размер зоны горения должен быть больше нуля."}},
      {"no loads", [](TCalc& c) { c.clear_loads(); },
       {"Должна быть выбрана хотя бы одна пожарная нагрузка."}},
      {"coefficients: missing passes, 1 fails heat loss only",
       [](TCalc& c) {
         // The same value 1 goes into both coefficients: it is outside the range for heat loss and
         // inside it for reflection, so one message is expected.
         c.params.heat_loss_coeff = 1;
         c.params.reflection_coeff = 1;
       },
       {"Коэффициент теплопотерь должен быть больше нуля и меньше 1."}},
      {"missing visibility and temperature count",
       [](TCalc& c) {
         // Of the four emptied values the first two pass without a message and the last two do
         // not, the visibility text coming before the temperature text.
         c.params.heat_loss_coeff = kNull;
         c.params.reflection_coeff = kNull;
         c.params.max_smoke_visibility_distance = kNull;
         c.params.begin_temperature = kNull;
       },
       {"Предельная дальность видимости в дыму должна быть больше нуля.",
        "Начальная температура воздуха в помещениях должна быть больше -273°C и меньше 70°C."}},
  };
  for (const TCase& tc : cases) {
    SCOPED_TRACE(tc.title);
    // A new object for each case keeps a change, and the errors it caused, out of the next case.
    TCalc c;
    kvtest::FillRoomValid(c);
    tc.change(c);
    const bool ok = c.validate();
    QStringList expected;
    for (const QString& t : tc.expected) expected << kPrefix + t;
    EXPECT_EQ(messages(c), expected);
    EXPECT_EQ(ok, expected.isEmpty());
  }
}

TEST(RoomValidate, LoadMessagesJoinTheNameWithoutBlanks) {
  TCalc c;
  kvtest::FillRoomValid(c);
  TLoad& wood = c.loads[c.loads.add(1)];
  wood.name = QStringLiteral("Дерево");
  wood.q = 0;
  wood.lin_speed = -1;  // a spill passes the speed check
  TLoad& bad = c.loads[c.loads.add(1)];
  bad.name = QStringLiteral("Х");
  // Three refused values in one load give three messages, in the order speed, HCl, burning rate,
  // so the check of a load does not stop at its first error.
  bad.lin_speed = 0;
  bad.l_hcl = -1;
  bad.psi_ud = 0;
  EXPECT_FALSE(c.validate());
  EXPECT_EQ(messages(c),
            QStringList({QStringLiteral("Ошибка в параметрах расчёта.'Дерево': Низшая теплота сгорания горючей "
                                        "нагрузки должна быть больше нуля."),
                         QStringLiteral("Ошибка в параметрах расчёта.'Х': Линейная скорость распространения "
                                        "пламени должна быть больше нуля."),
                         QStringLiteral("Ошибка в параметрах расчёта.'Х': Количество выделяющегося при горении "
                                        "HCl не должно быть отрицательным."),
                         QStringLiteral("Ошибка в параметрах расчёта.'Х': Удельная массовая скорость выгорания "
                                        "горючей нагрузки должна быть больше нуля.")}));
}

_RARADURU_6M_MODEL_DATA_RES_& add_row(TCalc& c, const char* id) {
  auto& row = c.results.rows[c.results.rows.add(1)];
  row.id = QString::fromLatin1(id);
  return row;
}

TEST(RoomAnalyse, FactorsTiesRoundingAndOrder) {
  TCalc c;
  add_row(c, "NONE");  // no time: sorts last
  // Each row is filled before the next is added, so no reference has to survive the growth of the
  // array.
  auto& a = add_row(c, "A");
  a.time_o2 = 120;
  // The earliest time decides the row's factor: 100 beats the 120 of time_o2, so first_factor
  // becomes 3.
  a.time_co = 100;
  auto& b = add_row(c, "B");
  b.time_temperature = 93.46;
  b.time_o2 = 93.46;  // a tie keeps the lower factor
  c.analyse_results();
  EXPECT_EQ(c.results.critical_factor, 0);
  EXPECT_DOUBLE_EQ(c.results.critical_time, 93.5);
  EXPECT_EQ(c.results.critical_load_id, QStringLiteral("B"));
  ASSERT_EQ(c.results.count(), 3);
  // The rows were added as NONE, A, B and are now reordered by time, so from here they are read by
  // index and not through a and b, which may name other rows.
  EXPECT_EQ(c.results.rows[0].id, QStringLiteral("B"));
  EXPECT_EQ(c.results.rows[1].id, QStringLiteral("A"));
  EXPECT_EQ(c.results.rows[2].id, QStringLiteral("NONE"));
  EXPECT_EQ(c.results.rows[1].first_factor, 3);
  EXPECT_EQ(c.results.rows[0].first_factor, 0);
  EXPECT_EQ(c.results.rows[2].first_factor, -1);
  EXPECT_EQ(c.results.critical_row, 0);
}

// No row holds a time: no row is critical and no row outside the array is read.
TEST(RoomAnalyse, NoTimeAnywhere) {
  TCalc c;
  // A stale index is planted so that the -1 below proves a reset and not merely an untouched start
  // value.
  c.results.critical_row = 1;
  add_row(c, "A");
  add_row(c, "B");
  c.analyse_results();
  EXPECT_EQ(c.results.critical_row, -1);
  EXPECT_TRUE(c.results.critical_load_id.isEmpty());
  EXPECT_EQ(c.results.critical_time, 1e300);

  TCalc empty;
  empty.results.critical_row = 4;
  empty.results.critical_load_id = QStringLiteral("X");
  empty.analyse_results();
  EXPECT_EQ(empty.results.count(), 0);
  EXPECT_TRUE(empty.results.critical_load_id.isEmpty());
}

TEST(RoomReportFormat, XmlBothWays) {
  TCalc c;
  EXPECT_EQ(c.params.report_options.fileFormat, QStringLiteral("DOCX"));
  EXPECT_TRUE(c.params.report_options.methodicSection);
  EXPECT_EQ(c.report_format_to_xml(c.params.report_options),
            QStringLiteral("<model><fileFormat>DOCX</fileFormat><methodicSection>true</methodicSection></model>"));
  // An absent element, an unknown word such as "nein" and broken XML all give the defaults. In the
  // last case the unclosed fileFormat makes the whole text unusable, so PDF is not taken over.
  struct {
    const char* xml;
    const char* format;
    bool methodic;
  } const cases[] = {
      {"", "DOCX", true},
      {"<model><fileFormat>PDF</fileFormat></model>", "PDF", true},
      {"<model><methodicSection>FALSE</methodicSection></model>", "DOCX", false},
      {"<model><methodicSection>0</methodicSection></model>", "DOCX", false},
      {"<model><methodicSection>nein</methodicSection></model>", "DOCX", true},
      {"<model><fileFormat>PDF</model>", "DOCX", true},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.xml);
    _RARADURU_6M_MODEL_REPORT_FORMAT_ f;
    // Both fields start with values other than the defaults, so a DOCX or true afterwards must
    // have been written by the parser.
    f.fileFormat = QStringLiteral("junk");
    f.methodicSection = false;
    c.report_format_from_xml(QString::fromUtf8(tc.xml), f);
    EXPECT_EQ(f.fileFormat, QString::fromUtf8(tc.format));
    EXPECT_EQ(f.methodicSection, tc.methodic);
  }
}

TEST(RoomModel, ConstructorState) {
  TCalc c;
  for (const TFileChanges* s : {&c.loaded_stamps, &c.server_stamps, &c.cache_stamps}) {
    EXPECT_EQ(s->Calc, QStringLiteral("-1"));
    EXPECT_EQ(s->Report, QStringLiteral("-1"));
    EXPECT_TRUE(s->VideoRes.isEmpty());
  }
  EXPECT_EQ(c.report_index, -1);
  EXPECT_EQ(c.add_errors(2), 0);
  // add_errors returns the index of the first new entry: 0 for the first two, then 2 for the
  // third.
  EXPECT_EQ(c.add_errors(1), 2);
  EXPECT_EQ(c.defaults.default_free_volume_percent, 80);
  EXPECT_DOUBLE_EQ(c.defaults.default_specific_heat, 1003.4);
}

}  // namespace room_validate_test
