// The zone model's readers of the result sets from server rows: hazard results with their
// stamp, and the time series with zd, degrees Celsius and the marks of the first hazards.

#include <gtest/gtest.h>

#include "models/common/kv_test_load_spy.h"
#include "models/zone/u_rudoded_zon_model.h"

namespace zon_results_test {

using kvtest::Cell;
using kvtest::Rows;
using TResult = std::unique_ptr<PGresult, decltype(&PQclear)>;

// Turns hand-made server rows into a PGresult, feeds them to the zone calculation's loaders and
// checks the seconds held by its one room. The hazards go in through load_data_res first and the
// series through load_data second, and the marks are then read from the loaded seconds. Room id
// "a" ties the rows to the room. The result's owner lives until the full expression ends, so the
// raw pointer stays valid during a load.
TResult result_of(const Rows& rows) { return TResult(kvtest::make_result(rows), &PQclear); }
// Seventeen significant digits carry a double through text unchanged.
Cell num(double value) { return QString::number(value, 'g', 17); }
Cell text(const char* value) { return QString::fromUtf8(value); }

void one_room(Raraduru_zon_model_calc& calc) {
  calc.add_placements(1);
  calc.placements[0].id = QStringLiteral("a");
  calc.relink();
}

Rows series(int steps) {
  Rows rows{{"id_placement", "fire_time_second", "temperature", "o2", "co2", "hcl", "dm", "co", "zd"}, {}};
  for (int s = 0; s < steps; ++s)
    rows.add({text("a"), num(s), num(293.15), num(0.2), num(0.01), num(0), num(0.1), num(0.001), num(1.5)});
  return rows;
}

TEST(ZonResults, FirstHazardsMarkTheTruncatedSecondWithinTheSeries) {
  struct Case {
    double time;
    int marked;  // -1 none
  };
  // 12.7 is cut to 12 and -0.5 is cut towards zero to 0, while 600 and 612.7 lie past the last
  // second, 599.
  const Case cases[] = {{12.7, 12}, {612.7, -1}, {599.9, 599}, {600, -1}, {-0.5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    Raraduru_zon_model_calc calc;
    one_room(calc);
    calc.server_stamp[1] = QStringLiteral("r5");
    Rows hazards{{"id", "id_placement", "dff_name", "fire_time_sec", "danger_factor_value"}, {}};
    hazards.add({text("h1"), text("a"), text("OFP_T"), num(c.time), num(70)})
        .add({text("h2"), text("a"), text("OFP_CO"), num(c.time), num(0.1)});
    calc.load_data_res(result_of(hazards).get());
    EXPECT_EQ(calc.loaded_stamp[1], QStringLiteral("r5"));
    calc.load_data(result_of(series(600)).get());
    ASSERT_EQ(calc.placements[0].data_count(), 600);
    for (int s = 0; s < 600; ++s) {
      const auto& second = calc.placements[0].data[static_cast<size_t>(s)];
      ASSERT_EQ(second.is_critical, s == c.marked) << s;
      if (s == c.marked) {
        // Both hazards fall in the same second, so their kinds join in one string.
        EXPECT_EQ(second.critical_kinds, QStringLiteral("03"));
      }
    }
  }
}

TEST(ZonResults, SeriesInCelsiusWithZdReplacingTheHeldSeries) {
  Raraduru_zon_model_calc calc;
  one_room(calc);
  calc.server_stamp[2] = QStringLiteral("d5");
  calc.load_data(result_of(series(4)).get());
  // Seven steps replace the four already held; appending would give eleven.
  calc.load_data(result_of(series(7)).get());
  ASSERT_EQ(calc.placements[0].data_count(), 7);
  EXPECT_EQ(calc.placements[0].data[6].fire_time_second, 6);
  // 293.15 K less 273.15 is 20, up to rounding.
  EXPECT_NEAR(calc.placements[0].data[6].temperature, 20.0, 1e-12);
  EXPECT_EQ(calc.placements[0].data[6].zd, 1.5);
  EXPECT_EQ(calc.loaded_stamp[2], QStringLiteral("d5"));
}

TEST(ZonResults, ASeriesValueThatIsNoNumberRaises) {
  Raraduru_zon_model_calc calc;
  one_room(calc);
  Rows rows = series(2);
  rows.rows[1][8] = Cell();  // NULL zd
  EXPECT_THROW(calc.load_data(result_of(rows).get()), EConvertError);
}

}  // namespace zon_results_test
