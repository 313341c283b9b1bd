// Numbers no writer puts in the integral model's cache files: a file the model wrote, with
// one number made NaN or infinite or one text given U+0000, is a damaged file whose part
// comes from the server again; 1e308 is a number and is read as it is. A hazard time that is
// NaN or outside the series never marks a second of it.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "models/integral/u_rudoded_int_model.h"
#include "models/kv_test_fire_damaged.h"

namespace int_damaged_numbers_test {

using cache_bytes::real_bytes;
using cache_bytes::unit_bytes;
using kvtest::Cell;
using kvtest::Rows;
using kvtest::TCacheValue;
using TCalc = Raraduru_int_model_calc;

const QString kId = QStringLiteral("3c1d5e7f-9a0b-4c2d-8e4f-6a7b8c9d0e1f");
constexpr double kInf = std::numeric_limits<double>::infinity();

// Numbers each found once in its file: a room's width (CPE), a hazard time (RES), one step's
// CO (DATA).
constexpr double kWidth = 4.375;
constexpr double kHazardTime = 1.625;
constexpr double kStepCo = 0.000777;

Cell num(double value) { return QString::number(value, 'g', 17); }
Cell text(const char* value) { return QString::fromUtf8(value); }

// Two rooms, a door, a hazard of room-a at kHazardTime, an order, three steps per room.
void serve(kvtest::LoadSpy& spy) {
  Rows calc{{"id_last_status", "name", "id_fire_placement", "lin_speed", "calc_time_second"}, {}};
  calc.add({num(3), text("Склад"), text("room-a"), num(0.01), num(60)});
  spy.answers[QStringLiteral("sh_computing_integral.fnw_calcs_s")] = calc;
  Rows rooms{{"id", "name", "width", "height", "length"}, {}};
  rooms.add({text("room-a"), text("Зал"), num(kWidth), num(3), num(5)})
      .add({text("room-b"), text("Холл"), num(2), num(3), num(2)});
  spy.answers[QStringLiteral("sh_computing_integral.fnw_placements_s")] = rooms;
  Rows openings{{"id", "name", "id_placement1", "id_placement2", "width", "height"}, {}};
  openings.add({text("door"), text("Д1"), text("room-a"), text("room-b"), num(1), num(2)});
  spy.answers[QStringLiteral("sh_computing_integral.fnw_embrasures_s")] = openings;
  Rows hazards{{"id", "id_placement", "dff_name", "fire_time_sec", "danger_factor_value"}, {}};
  hazards.add({text("h1"), text("room-a"), text("OFP_T"), num(kHazardTime), num(70)});
  spy.answers[QStringLiteral("sh_computing_integral.fnw_sys_calc_data_res_s")] = hazards;
  spy.answers[QStringLiteral("sh_computing_integral.fnw_sys_calc_events_s")] =
      Rows{{"id", "id_embrasure", "id_placement", "id_type_event", "firetime_second"}, {}};
  Rows orders{{"id", "data", "status", "filename", "filepath", "send_email", "size", "generation_time", "oper_date"},
              {}};
  orders.add({text("o1"), text(""), text("READY"), text("отчёт.docx"), text(""), text("f"), num(10), num(2),
              text("2026-01-01 10:00:00")});
  spy.answers[QStringLiteral("sh_systems.fnw_files_report_options_s")] = orders;
  Rows series{{"id_placement", "fire_time_second", "temperature", "o2", "co2", "hcl", "dm", "co"}, {}};
  for (const char* room : {"room-a", "room-b"})
    for (int s = 0; s < 3; ++s)
      series.add({text(room), num(s), num(300), num(0.23), num(0.001), num(0), num(0.01),
                  num(s == 2 && room[5] == 'b' ? kStepCo : 0.0001)});
  spy.answers[QStringLiteral("sh_computing_integral.fnw_sys_calc_data_s")] = series;
}

struct TIntFiles {
  using Calc = TCalc;
  using Stamps = TFileChanges;
  static constexpr const char* kSchema = "sh_computing_integral";
  static constexpr int kHazardRoom = 0;
  inline static const QString kText = QStringLiteral("Холл");
  static QString id() { return kId; }
  static auto& param(TCalc& c) { return c.params; }
  static void serve(kvtest::LoadSpy& spy) { int_damaged_numbers_test::serve(spy); }
  static double number(TkvCachePart part) {
    return part == TkvCachePart::Cpe ? kWidth : part == TkvCachePart::Res ? kHazardTime : kStepCo;
  }
  static double& number_in(TCalc& c, TkvCachePart part) {
    return part == TkvCachePart::Cpe   ? c.placements[0].width
           : part == TkvCachePart::Res ? c.data_res[0].fire_time_sec
                                       : c.placements[1].data[2].co;
  }
  static const QString& text_in(const TCalc& c) { return c.placements[1].name; }
  static const auto& orders(const TCalc& c) { return c.reports; }
  static bool first(const _RARADURU_INT_MODEL_DATA_RES_& hazard) { return hazard.is_room_min; }
  static bool marked(const _RARADURU_INT_MODEL_DATA_& second) { return second.data_flag; }
  static const QString& marks(const _RARADURU_INT_MODEL_DATA_& second) { return second.data_text; }
  static QStringList series_extra() { return {}; }
};

using IntDamagedNumbers = kvtest::FireDamagedTest<TIntFiles>;

TEST_F(IntDamagedNumbers, ANonFiniteNumberOrANulTextIsADamagedFile) {
  ExpectDamagedReadAgain({
      {"room width", TkvCachePart::Cpe, real_bytes(kWidth), TCacheValue::Real, kCpeRead},
      {"hazard time", TkvCachePart::Res, real_bytes(kHazardTime), TCacheValue::Real, kResRead},
      {"step co", TkvCachePart::Data, real_bytes(kStepCo), TCacheValue::Real, {"fnw_sys_calc_data_s"}},
      {"room name", TkvCachePart::Cpe, unit_bytes(QStringLiteral("Холл")), TCacheValue::Text, kCpeRead},
      {"hazard key", TkvCachePart::Res, unit_bytes(QStringLiteral("OFP_T")), TCacheValue::Text, kResRead},
      {"order file name", TkvCachePart::Report, unit_bytes(QStringLiteral("отчёт.docx")), TCacheValue::Text,
       {"fnw_files_report_options_s"}},
  });
}

TEST_F(IntDamagedNumbers, AHugeFiniteNumberIsReadAsItIs) { ExpectAHugeNumberReadAsItIs(); }

TEST_F(IntDamagedNumbers, ANaNHazardTimeInTheResultsFileReachesNoSeries) {
  ExpectANaNHazardTimeInTheFileReachesNoSeries();
}

TEST_F(IntDamagedNumbers, ANaNHazardTimeFromTheServerFailsTheLoad) {
  ExpectANonFiniteHazardTimeFromTheServerFailsTheLoad();
}

// A hazard marks the second trunc(time) only for 0 <= time < the room's series length.
TEST(IntHazardSeconds, OnlyATimeInsideTheSeriesMarksASecond) {
  kvtest::ExpectHazardMarks<TIntFiles>({
      {"NaN", std::nan(""), -1},
      {"-inf", -kInf, -1},
      {"+inf", kInf, -1},
      {"-0.5", -0.5, -1},
      {"0", 0.0, 0},
      {"2.999", 2.999, 2},
      {"3 (the length)", 3.0, -1},
      {"1e308", 1e308, -1},
      {"-1e308", -1e308, -1},
  });
}

// Rounded steps exactly 0.1 apart are a change: at least 0.1, not only above it. Near 0 °C
// the difference of the rounded values is the double 0.1 itself.
TEST(IntSeriesChanging, ATenthOfADegreeAfterRoundingIsAChange) {
  struct Case {
    const char* what;
    double t1, t2;  // kelvin
    bool changing;
  };
  const Case cases[] = {
      {"0.0 to 0.1", 273.15, 273.25, true},
      {"0.2 to 0.1", 273.35, 273.25, true},
      {"0.04 to 0.06: 0.0 to 0.1", 273.19, 273.21, true},
      {"0.01 to 0.04: both 0.0", 273.16, 273.19, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Raraduru_int_model_calc calc;
    calc.add_placements(1);
    calc.placements[0].id = QStringLiteral("a");
    Rows series{{"id_placement", "fire_time_second", "temperature", "o2", "co2", "hcl", "dm", "co"}, {}};
    series.add({text("a"), num(0), num(c.t1), num(0.23), num(0), num(0), num(0), num(0)})
        .add({text("a"), num(1), num(c.t2), num(0.23), num(0), num(0), num(0), num(0)});
    const std::unique_ptr<PGresult, decltype(&PQclear)> rows(kvtest::make_result(series), &PQclear);
    calc.load_data(rows.get());
    EXPECT_EQ(calc.placements[0].data_changing, c.changing);
  }
}

}  // namespace int_damaged_numbers_test
