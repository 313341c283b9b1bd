// Loading a zone-model calculation on a spy connection with real cache files in a folder of the
// test: the statements (orders from the table), the scheme built after the inputs, NULL columns,
// a reopening from the cache alone, and a recalculated calculation reopened.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "calc/kv_calcstatus.h"
#include "core/kv_application.h"
#include "models/common/kv_test_load_spy.h"
#include "models/kv_test_fire_cache.h"
#include "models/zone/u_rudoded_zon_model.h"

namespace zon_load_test {

using kvtest::Cell;
using kvtest::Rows;

// The id goes both into the load calls and into the expected SQL text, and the cache tests reuse
// it so that a second load addresses the same calculation as the first.
const QString kId = QStringLiteral("0b4f3a7e-1c2d-4e5f-8a9b-0c1d2e3f4a5b");

// Seventeen significant digits are enough for a double to survive the trip through text unchanged,
// which lets the tests compare loaded values such as 2.5 with plain equality. A whole number such
// as status 5 still comes out as "5".
Cell num(double value) { return QString::number(value, 'g', 17); }
Cell text(const char* value) { return QString::fromUtf8(value); }

// Fills the spy's answers, keyed by the name of the database function or table that a statement
// reads. The status decides which of them load asks for, and steps is the number of series rows
// for each room. The events function gets no answer here, and load is still expected to succeed.
void serve(kvtest::LoadSpy& spy, int32_t status, int steps) {
  Rows calc{{"id_last_status", "name", "id_fire_placement", "flame_height", "absorption_part", "max_calc_time_second",
             "fire_time_second"},
            {}};
  // The fire is in the second room, so finding it by position 0 would show up as an error. The
  // last three columns stay NULL because NullColumnsAndRooms expects a different replacement for
  // each of them.
  calc.add({num(status), text("Цех"), text("room-b"), num(0.5), Cell(), Cell(), Cell()});
  spy.answers[QStringLiteral("sh_computing_zone.fnw_calcs_s")] = calc;
  Rows rooms{{"id", "name", "free_volume_percent", "width", "height", "length", "h_ofp_t2", "ofp_t2"}, {}};
  // Each room leaves NULL what the other one fills: room-a has no free volume percent, room-b no
  // detector height or threshold.
  rooms.add({text("room-a"), text("Зал"), Cell(), num(4), num(3), num(5), num(2.5), num(70)})
      .add({text("room-b"), text("Склад"), num(60), num(2), num(3), num(2), Cell(), Cell()});
  spy.answers[QStringLiteral("sh_computing_zone.fnw_placements_s")] = rooms;
  Rows openings{{"id", "name", "id_placement1", "id_placement2", "width", "height"}, {}};
  // The gate has no second room; after loading, its second room number must be -1.
  openings.add({text("door"), text("Д1"), text("room-a"), text("room-b"), num(1), num(2)})
      .add({text("gate"), text("В1"), text("room-b"), Cell(), num(3), num(3)});
  spy.answers[QStringLiteral("sh_computing_zone.fnw_embrasures_s")] = openings;
  Rows hazards{{"id", "id_placement", "dff_name", "fire_time_sec", "danger_factor_value"}, {}};
  // Both limits are reached at 1.2 s, between the samples of seconds 1 and 2. The first test
  // expects the mark on sample 1, with both hazards in it.
  hazards.add({text("h1"), text("room-b"), text("OFP_T"), num(1.2), num(70)})
      .add({text("h2"), text("room-b"), text("OFP_CO"), num(1.2), num(0.1)});
  spy.answers[QStringLiteral("sh_computing_zone.fnw_sys_calc_data_res_s")] = hazards;
  Rows orders{{"id", "data", "status", "filename", "filepath", "send_email", "size", "generation_time", "oper_date"},
              {}};
  orders.add({text("o1"), text(""), text("START"), text("z.docx"), text(""), text("f"), Cell(), Cell(),
              text("2026-01-01 10:00:00")});
  spy.answers[QStringLiteral("sh_systems.tbl_files_report_options_c")] = orders;
  Rows series{{"id_placement", "fire_time_second", "temperature", "o2", "co2", "hcl", "dm", "co", "zd"}, {}};
  // Rows come grouped by room with the seconds rising from 0, so the row for second s is expected
  // at index s of its room's data.
  for (const char* room : {"room-a", "room-b"})
    for (int s = 0; s < steps; ++s)
      series.add({text(room), num(s), num(293.15), num(0.23), num(0.001), num(0), num(0.01), num(0.0001), num(2.5)});
  spy.answers[QStringLiteral("sh_computing_zone.fnw_sys_calc_data_s")] = series;
}

// The first argument goes into slot 0 and the second into slots 1 and 2, so a test can change the
// calculation's stamp or the results' stamp separately. The last two slots are the same in every
// call.
std::array<QString, 5> stamps(const char* calc, const char* res) {
  return {QString::fromLatin1(calc), QString::fromLatin1(res), QString::fromLatin1(res), QStringLiteral("rep-1"),
          QStringLiteral("video")};
}

using ZonLoad = kvtest::FireCacheTest<Raraduru_zon_model_calc>;

TEST_F(ZonLoad, AFinishedCalculationSendsEveryStatementAndBuildsTheScheme) {
  kvtest::LoadSpy spy;
  serve(spy, 5, 3);
  auto calc = make();
  ASSERT_TRUE(calc->load(kId, true, stamps("c1", "r1"), spy));
  // Some statements have a space before the bracket and some do not. The sent text is compared
  // literally, so the two endings must stay apart.
  const QString tail = QStringLiteral("('") + kId + QStringLiteral("');");
  const QString blank = QStringLiteral(" ('") + kId + QStringLiteral("');");
  EXPECT_EQ(spy.sent, (QStringList{
                          "SELECT * FROM sh_computing_zone.fnw_calcs_s" + tail,
                          "SELECT * FROM sh_computing_zone.fnw_placements_s" + blank,
                          "SELECT * FROM sh_computing_zone.fnw_embrasures_s" + blank,
                          "SELECT * FROM sh_computing_zone.fnw_sys_calc_data_res_s" + tail,
                          "SELECT * FROM sh_computing_zone.fnw_sys_calc_events_s" + blank,
                          "SELECT * FROM sh_systems.tbl_files_report_options_c WHERE id_file='" + kId +
                              "' AND oper_type!=3;",
                          "SELECT * FROM sh_computing_zone.fnw_sys_calc_data_s" + tail,
                      }));
  EXPECT_TRUE(boxes.isEmpty());
  EXPECT_TRUE(calc->scheme_built);
  EXPECT_EQ(calc->server_stamp[4], QStringLiteral("video"));
  EXPECT_EQ(calc->report_order_count(), 1);
  ASSERT_EQ(calc->placements[1].data_count(), 3);
  EXPECT_TRUE(calc->placements[1].data[1].is_critical);
  // One string holds the kinds of both hazards: 0 for temperature and 3 for CO, the numbers that
  // derive_data_res gives to OFP_T and OFP_CO.
  EXPECT_EQ(calc->placements[1].data[1].critical_kinds, QStringLiteral("03"));
  EXPECT_EQ(calc->placements[1].data[2].zd, 2.5);
  // 293.15 K becomes 20 °C by subtracting 273.15, which is not exact in binary, hence the
  // tolerance.
  EXPECT_NEAR(calc->placements[0].data[0].temperature, 20.0, 1e-12);
}

TEST_F(ZonLoad, NullColumnsAndRooms) {
  kvtest::LoadSpy spy;
  serve(spy, 7, 3);
  auto calc = make();
  ASSERT_TRUE(calc->load(kId, true, stamps("c1", "r1"), spy));
  EXPECT_EQ(spy.sent.size(), 5);  // running: no orders, no series
  const auto& p = calc->param;
  EXPECT_EQ(p.flame_height, 0.5);
  // Three NULL columns of one row end in three different values: the null marker, -1 and 0. Code
  // that tests for "not set" has to know which one its field uses.
  EXPECT_EQ(p.absorption_part, legacy_null_double);
  EXPECT_EQ(p.max_calc_time_second, -1);
  EXPECT_EQ(p.fire_time_second, 0);
  // A NULL percent becomes 80, the same value as def_free_volume_percent.
  EXPECT_EQ(calc->placements[0].free_volume_percent, 80);
  EXPECT_EQ(calc->placements[0].ofp_t2, 70);
  // The row names the fire room by id; load has to turn that into the room's number, which is not
  // its position once rooms have been renumbered.
  EXPECT_EQ(p.fire_placement_number, calc->placements[1].number);
  EXPECT_EQ(calc->embrasures[1].placement2_number, -1);
  EXPECT_EQ(calc->placements[1].data_count(), 0);
}

TEST_F(ZonLoad, ReopenedFromTheCacheAloneAndRenumberedFromTheServer) {
  kvtest::LoadSpy spy;
  serve(spy, 3, 4);
  auto first = make();
  ASSERT_TRUE(first->load(kId, true, stamps("c1", "r1"), spy));

  kvtest::LoadSpy none;
  auto again = make();
  ASSERT_TRUE(again->load(kId, true, stamps("c1", "r1"), none));
  // With equal stamps the second object must not open the connection at all. Its spy has no
  // answers, so the counts below can only come from what the first load stored.
  EXPECT_EQ(none.opens, 0);
  EXPECT_EQ(again->placement_count(), 2);
  EXPECT_EQ(again->data_res_count(), 2);
  EXPECT_EQ(again->placements[1].data_count(), 4);
  EXPECT_EQ(again->report_order_count(), 1);

  // Only the calculation's stamp changes, so the scheme is read again into the same object. The
  // first load used numbers 0 and 1 and numbering goes on from there: the rooms become 2 and 3,
  // and the door's second room, room-b, must follow to 3.
  ASSERT_TRUE(first->load(kId, true, stamps("c2", "r1"), spy));
  EXPECT_EQ(first->placements[0].number, 2);
  EXPECT_EQ(first->embrasures[0].placement2_number, 3);
  EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(ZonLoad, ARecalculatedCalculationReopenedHasSeriesOfTheNewLength) {
  kvtest::LoadSpy spy;
  serve(spy, 3, 3);
  auto calc = make();
  ASSERT_TRUE(calc->load(kId, true, stamps("c1", "r1"), spy));
  kvtest::LoadSpy recalculated;
  serve(recalculated, 3, 6);
  // Only the results' stamp differs this time. Keeping the old series would leave 3 samples in a
  // room and appending to it would give 9, so 6 shows that it was replaced.
  ASSERT_TRUE(calc->load(kId, true, stamps("c1", "r2"), recalculated));
  for (const auto& room : calc->placements) EXPECT_EQ(room.data_count(), 6);
}

TEST_F(ZonLoad, AVanishedCalculationIsNotFound) {
  kvtest::LoadSpy spy;
  serve(spy, 3, 1);
  // The column names stay and only the row goes: the query itself works but finds no calculation.
  // Load must then return false and show exactly one message.
  spy.answers[QStringLiteral("sh_computing_zone.fnw_calcs_s")].rows.clear();
  auto calc = make();
  EXPECT_FALSE(calc->load(kId, true, stamps("c1", "r1"), spy));
  EXPECT_EQ(boxes, QStringList{kv_load_not_found_text()});
}

}  // namespace zon_load_test
