// Numbers no writer puts in the zone model's cache files: a file the model wrote, with one
// number made NaN or infinite or one text given U+0000, is a damaged file whose part comes
// from the server again; 1e308 is read as it is. A hazard time that is NaN or outside the
// series never marks a second of it.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "models/kv_test_fire_damaged.h"
#include "models/zone/u_rudoded_zon_model.h"

namespace zon_damaged_numbers_test {

using cache_bytes::real_bytes;
using cache_bytes::unit_bytes;
using kvtest::Cell;
using kvtest::Rows;
using kvtest::TCacheValue;
using TCalc = Raraduru_zon_model_calc;

const QString kId = QStringLiteral("5e6f7a8b-9c0d-4e1f-8a2b-3c4d5e6f7a8b");
constexpr double kInf = std::numeric_limits<double>::infinity();

// Numbers each found once in its file.
constexpr double kFlameHeight = 0.625;  // CPE
constexpr double kHazardTime = 1.375;   // RES
constexpr double kStepZd = 2.0625;      // DATA

Cell num(double value) { return QString::number(value, 'g', 17); }
Cell text(const char* value) { return QString::fromUtf8(value); }

void serve(kvtest::LoadSpy& spy) {
  Rows calc{{"id_last_status", "name", "id_fire_placement", "flame_height"}, {}};
  calc.add({num(5), text("Цех"), text("room-b"), num(kFlameHeight)});
  spy.answers[QStringLiteral("sh_computing_zone.fnw_calcs_s")] = calc;
  Rows rooms{{"id", "name", "width", "height", "length"}, {}};
  rooms.add({text("room-a"), text("Зал"), num(4), num(3), num(5)})
      .add({text("room-b"), text("Склад"), num(2), num(3), num(2)});
  spy.answers[QStringLiteral("sh_computing_zone.fnw_placements_s")] = rooms;
  Rows openings{{"id", "name", "id_placement1", "id_placement2", "width", "height"}, {}};
  openings.add({text("door"), text("Д1"), text("room-a"), text("room-b"), num(1), num(2)});
  spy.answers[QStringLiteral("sh_computing_zone.fnw_embrasures_s")] = openings;
  Rows hazards{{"id", "id_placement", "dff_name", "fire_time_sec", "danger_factor_value"}, {}};
  hazards.add({text("h1"), text("room-b"), text("OFP_T"), num(kHazardTime), num(70)});
  spy.answers[QStringLiteral("sh_computing_zone.fnw_sys_calc_data_res_s")] = hazards;
  Rows orders{{"id", "data", "status", "filename", "filepath", "send_email", "size", "generation_time", "oper_date"},
              {}};
  orders.add({text("o1"), text(""), text("START"), text("отчёт.docx"), text(""), text("f"), Cell(), Cell(),
              text("2026-01-01 10:00:00")});
  spy.answers[QStringLiteral("sh_systems.tbl_files_report_options_c")] = orders;
  Rows series{{"id_placement", "fire_time_second", "temperature", "o2", "co2", "hcl", "dm", "co", "zd"}, {}};
  for (const char* room : {"room-a", "room-b"})
    for (int s = 0; s < 3; ++s)
      series.add({text(room), num(s), num(293.15), num(0.23), num(0.001), num(0), num(0.01), num(0.0001),
                  num(s == 2 && room[5] == 'a' ? kStepZd : 2.5)});
  spy.answers[QStringLiteral("sh_computing_zone.fnw_sys_calc_data_s")] = series;
}

struct TZonFiles {
  using Calc = TCalc;
  using Stamps = std::array<QString, 5>;
  static constexpr const char* kSchema = "sh_computing_zone";
  static constexpr int kHazardRoom = 1;
  inline static const QString kText = QStringLiteral("Цех");
  static QString id() { return kId; }
  static auto& param(TCalc& c) { return c.param; }
  static void serve(kvtest::LoadSpy& spy) { zon_damaged_numbers_test::serve(spy); }
  static double number(TkvCachePart part) {
    return part == TkvCachePart::Cpe ? kFlameHeight : part == TkvCachePart::Res ? kHazardTime : kStepZd;
  }
  static double& number_in(TCalc& c, TkvCachePart part) {
    return part == TkvCachePart::Cpe   ? c.param.flame_height
           : part == TkvCachePart::Res ? c.data_res[0].fire_time_sec
                                       : c.placements[0].data[2].zd;
  }
  static const QString& text_in(const TCalc& c) { return c.param.name; }
  static const auto& orders(const TCalc& c) { return c.report_orders; }
  static bool first(const _RARADURU_ZON_MODEL_DATA_RES_& hazard) { return hazard.is_first; }
  static bool marked(const _RARADURU_ZON_MODEL_DATA_& second) { return second.is_critical; }
  static const QString& marks(const _RARADURU_ZON_MODEL_DATA_& second) { return second.critical_kinds; }
  static QStringList series_extra() { return {"zd"}; }
};

using ZonDamagedNumbers = kvtest::FireDamagedTest<TZonFiles>;

// The scheme of a CPE file read again is drawn anew: its layout may differ.
TEST_F(ZonDamagedNumbers, ANonFiniteNumberOrANulTextIsADamagedFile) {
  ExpectDamagedReadAgain(
      {
          {"flame height", TkvCachePart::Cpe, real_bytes(kFlameHeight), TCacheValue::Real, kCpeRead},
          {"hazard time", TkvCachePart::Res, real_bytes(kHazardTime), TCacheValue::Real, kResRead},
          {"step zd", TkvCachePart::Data, real_bytes(kStepZd), TCacheValue::Real, {"fnw_sys_calc_data_s"}},
          {"calculation name", TkvCachePart::Cpe, unit_bytes(QStringLiteral("Цех")), TCacheValue::Text, kCpeRead},
          {"hazard key", TkvCachePart::Res, unit_bytes(QStringLiteral("OFP_T")), TCacheValue::Text, kResRead},
          {"order file name", TkvCachePart::Report, unit_bytes(QStringLiteral("отчёт.docx")), TCacheValue::Text,
           {"tbl_files_report_options_c"}},
      },
      [](const Damage& d) { return d.part != TkvCachePart::Cpe; });
}

TEST_F(ZonDamagedNumbers, AHugeFiniteNumberIsReadAsItIs) { ExpectAHugeNumberReadAsItIs(); }

TEST_F(ZonDamagedNumbers, ANaNHazardTimeInTheResultsFileReachesNoSeries) {
  ExpectANaNHazardTimeInTheFileReachesNoSeries();
}

TEST_F(ZonDamagedNumbers, ANaNHazardTimeFromTheServerFailsTheLoad) {
  ExpectANonFiniteHazardTimeFromTheServerFailsTheLoad();
}

// A first hazard marks the second trunc(time) only for a time below the series length whose
// truncation is not negative (so -0.5 marks second 0).
TEST(ZonHazardSeconds, OnlyATimeInsideTheSeriesMarksASecond) {
  kvtest::ExpectHazardMarks<TZonFiles>({
      {"NaN", std::nan(""), -1},
      {"-inf", -kInf, -1},
      {"+inf", kInf, -1},
      {"-1", -1.0, -1},
      {"-0.5", -0.5, 0},
      {"2.999", 2.999, 2},
      {"3 (the length)", 3.0, -1},
      {"1e308", 1e308, -1},
      {"-1e308", -1e308, -1},
  });
}

}  // namespace zon_damaged_numbers_test
