// Loading an integral-model calculation on a spy connection with real cache files in a
// folder of the test: the statements sent, NULL columns, renumbering, a reopening from the
// cache without a connection, and a recalculated calculation reopened.

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "calc/kv_calcstatus.h"
#include "core/kv_application.h"
#include "int_model_support.h"
#include "models/common/kv_modelcache.h"
#include "models/common/kv_test_load_spy.h"
#include "models/integral/u_rudoded_int_model.h"
#include "models/kv_test_fire_cache.h"

namespace int_load_test {

using kvtest::Cell;
using kvtest::Rows;

// The expected statements contain this id, and the cache files are named from it, so the tests
// that reopen a calculation use the same one.
const QString kId = QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff");

// Seventeen significant digits bring a double back unchanged from text, so values such as 0.01 can
// be compared exactly.
Cell num(double value) { return QString::number(value, 'g', 17); }
Cell text(const char* value) { return QString::fromUtf8(value); }

// The options select one room by its server id, written in capitals although the server sends
// "room-b". The load has to replace it with the room's number.
const char kRoomsSome[] =
    "<showPlacementsTable>SOME</showPlacementsTable><idsPlacementsTable><_.ROOM-B/></idsPlacementsTable>";

// A calculation of two rooms joined by a door, a window to nowhere, and results for the status;
// `steps` seconds of series per room.
void serve(kvtest::LoadSpy& spy, int32_t status, int steps) {
  // Columns left out of these lists, such as geom_comb_subst_w or a room's area, are expected to
  // read as NULL.
  Rows calc{{"id_last_status", "name", "id_fire_placement", "report_format", "lin_speed", "max_calc_time_second",
             "fire_time_second", "calc_time_second", "fire_extinguishing_device"},
            {}};
  // An empty Cell is a NULL column. Here the longest calculation time and the fire time are NULL,
  // and they must read as -1 and 0.
  calc.add({num(status), text("Склад"), text("room-a"), text(kRoomsSome), num(0.01), Cell(), Cell(), num(60),
            text("t")});
  spy.answers[QStringLiteral("sh_computing_integral.fnw_calcs_s")] = calc;
  Rows rooms{{"id", "name", "free_volume_percent", "width", "height", "length", "is_old_in_cc_unit"}, {}};
  // Only the first room has a NULL free volume, so a test can tell the default of 80 from the 70
  // that was sent.
  rooms.add({text("room-a"), text("Зал"), Cell(), num(4), num(3), num(5), text("t")})
      .add({text("room-b"), text("Холл"), num(70), num(2), num(3), num(2), text("f")});
  spy.answers[QStringLiteral("sh_computing_integral.fnw_placements_s")] = rooms;
  Rows openings{{"id", "name", "id_placement1", "id_placement2", "width", "height"}, {}};
  // The window's second room id matches no room, which must end as -1 and not as an error.
  openings.add({text("door"), text("Д1"), text("room-a"), text("room-b"), num(1), num(2)})
      .add({text("window"), text("О1"), text("room-b"), text("nowhere"), num(1), num(1)});
  spy.answers[QStringLiteral("sh_computing_integral.fnw_embrasures_s")] = openings;
  Rows hazards{{"id", "id_placement", "dff_name", "fire_time_sec", "danger_factor_value"}, {}};
  hazards.add({text("h1"), text("room-a"), text("OFP_T"), num(1.5), num(70)});
  spy.answers[QStringLiteral("sh_computing_integral.fnw_sys_calc_data_res_s")] = hazards;
  Rows events{{"id", "id_embrasure", "id_placement", "id_type_event", "firetime_second"}, {}};
  events.add({text("v1"), text("door"), text("room-a"), num(1), num(0)});
  spy.answers[QStringLiteral("sh_computing_integral.fnw_sys_calc_events_s")] = events;
  Rows orders{{"id", "data", "status", "filename", "filepath", "send_email", "size", "generation_time", "oper_date"},
              {}};
  orders.add({text("o1"), text(""), text("READY"), text("r.docx"), text(""), text("f"), num(10), num(2),
              text("2026-01-01 10:00:00")});
  spy.answers[QStringLiteral("sh_systems.fnw_files_report_options_s")] = orders;
  Rows series{{"id_placement", "fire_time_second", "temperature", "o2", "co2", "hcl", "dm", "co"}, {}};
  // Rows come room by room, seconds from 0, with temperatures in kelvin. With zero steps there are
  // no rows, even for a status that has results.
  for (const char* room : {"room-a", "room-b"})
    for (int s = 0; s < steps; ++s)
      series.add({text(room), num(s), num(293.15 + s), num(0.23), num(0.001), num(0), num(0.01), num(0.0001)});
  spy.answers[QStringLiteral("sh_computing_integral.fnw_sys_calc_data_s")] = series;
}

// Results and series share one stamp and so go out of date together. The report stamp is fixed, so
// reports are sent again only when their cache file is missing or damaged.
TFileChanges stamps(const char* calc, const char* res) {
  return {QString::fromLatin1(calc), QString::fromLatin1(res), QString::fromLatin1(res), QStringLiteral("rep-1"),
          QString()};
}

using IntLoad = kvtest::FireCacheTest<Raraduru_int_model_calc>;

TEST_F(IntLoad, AFinishedCalculationSendsEveryStatementAsWritten) {
  kvtest::LoadSpy spy;
  // Status 3 makes the load ask for results, events, report orders and series after the inputs;
  // with status 1 it stops after the three input statements.
  serve(spy, 3, 2);
  auto calc = make();
  ASSERT_TRUE(calc->load(kId, true, stamps("c1", "r1"), spy));
  const QString tail = QStringLiteral("('") + kId + QStringLiteral("');");
  // Some statements have a space before the bracket and others do not. The comparison is exact, so
  // both forms are kept apart.
  const QString blank = QStringLiteral(" ('") + kId + QStringLiteral("');");
  EXPECT_EQ(spy.sent, (QStringList{
                          "SELECT * FROM sh_computing_integral.fnw_calcs_s" + tail,
                          "SELECT * FROM sh_computing_integral.fnw_placements_s" + blank,
                          "SELECT * FROM sh_computing_integral.fnw_embrasures_s" + blank,
                          "SELECT * FROM sh_computing_integral.fnw_sys_calc_data_res_s" + tail,
                          "SELECT * FROM sh_computing_integral.fnw_sys_calc_events_s" + blank,
                          "SELECT * FROM sh_systems.fnw_files_report_options_s" + tail,
                          "SELECT * FROM sh_computing_integral.fnw_sys_calc_data_s" + tail,
                      }));
  // All seven statements share one opening of the connection.
  EXPECT_EQ(spy.opens, 1);
  EXPECT_TRUE(boxes.isEmpty());
  EXPECT_EQ(calc->data_res_count(), 1);
  EXPECT_EQ(calc->event_count(), 1);
  EXPECT_EQ(calc->report_count(), 1);
  EXPECT_EQ(calc->placements[0].data_count(), 2);
  // The hazard at 1.5 s marks the row of second 1, the whole second below it; with two steps there
  // is no row 2.
  EXPECT_TRUE(calc->placements[0].data[1].data_flag);  // OFP_T at 1.5 s
  EXPECT_EQ(calc->loaded_changes.Calc, QStringLiteral("c1"));
  EXPECT_EQ(calc->loaded_changes.Data, QStringLiteral("r1"));
}

TEST_F(IntLoad, NullColumnsTakeTheirValuesAndOpeningsTheirRooms) {
  kvtest::LoadSpy spy;
  // With status 1 and no series, everything checked below comes from the three input statements
  // alone.
  serve(spy, 1, 0);
  auto calc = make();
  ASSERT_TRUE(calc->load(kId, false, stamps("c1", "r1"), spy));
  EXPECT_EQ(spy.sent.size(), 3);  // queued: the inputs only
  const auto& p = calc->params;
  EXPECT_EQ(p.id, kId);
  EXPECT_EQ(p.name, QStringLiteral("Склад"));
  EXPECT_EQ(p.max_calc_time_second, -1);
  EXPECT_EQ(p.fire_time_second, 0);
  EXPECT_EQ(p.calc_time_second, 60);
  EXPECT_TRUE(p.fire_extinguishing_device);
  EXPECT_EQ(p.id_last_status, 1);
  EXPECT_EQ(p.geom_comb_subst_w, legacy_null_double);
  ASSERT_EQ(calc->placement_count(), 2);
  // The first value stands in for NULL, the second was sent by the server; a default applied too
  // widely would change the second.
  EXPECT_EQ(calc->placements[0].free_volume_percent, 80);
  EXPECT_EQ(calc->placements[1].free_volume_percent, 70);
  EXPECT_TRUE(calc->placements[0].is_old_in_cc_unit);
  EXPECT_EQ(calc->placements[0].area, legacy_null_double);
  // The server names the fire room by id, "room-a", while the model holds its number, so the rooms
  // must be known before this can be filled.
  EXPECT_EQ(p.fire_placement_number, calc->placements[0].number);
  ASSERT_EQ(calc->embrasure_count(), 2);
  EXPECT_EQ(calc->embrasures[0].placement2_number, calc->placements[1].number);
  EXPECT_EQ(calc->embrasures[1].placement1_number, calc->placements[1].number);
  EXPECT_EQ(calc->embrasures[1].placement2_number, -1);  // the street
  // The room is the door's second side and the window's first, and both count as links.
  EXPECT_EQ(calc->placements[1].embrasure_link_count(), 2);
  // Loading from the server leaves the scheme unbuilt; it is made later, when it is first needed.
  EXPECT_FALSE(calc->scheme_built);
}

TEST_F(IntLoad, ASecondLoadRenumbersTheRoomsAndTheOptionsFollow) {
  kvtest::LoadSpy spy;
  serve(spy, 1, 0);
  auto calc = make();
  ASSERT_TRUE(calc->load(kId, false, stamps("c1", "r1"), spy));
  // The first load numbers the rooms 0 and 1, so the selected "room-b" becomes 1 in the options
  // text.
  EXPECT_EQ(calc->params.report_options.idsPlacementsTable, QStringLiteral("(1),"));
  // The new first stamp makes the inputs out of date, so they are read again into the same object.
  // Numbering goes on from the last number used, giving 2 and 3. The fire room, the openings and
  // the options text all refer to rooms by number and must move with them, so the selected room
  // goes from 1 to 3.
  ASSERT_TRUE(calc->load(kId, false, stamps("c2", "r1"), spy));
  EXPECT_EQ(calc->placements[0].number, 2);
  EXPECT_EQ(calc->placements[1].number, 3);
  EXPECT_EQ(calc->params.fire_placement_number, 2);
  EXPECT_EQ(calc->embrasures[0].placement2_number, 3);
  EXPECT_EQ(calc->params.report_options.idsPlacementsTable, QStringLiteral("(3),"));
}

TEST_F(IntLoad, ReopenedWithTheSameStampsFromTheCacheAlone) {
  kvtest::LoadSpy spy;
  serve(spy, 3, 4);
  auto first = make();
  ASSERT_TRUE(first->load(kId, true, stamps("c1", "r1"), spy));

  // With no answers behind it, this connection would show an opening or a failed load if any part
  // were not taken from the cache.
  kvtest::LoadSpy none;
  auto again = make();
  ASSERT_TRUE(again->load(kId, true, stamps("c1", "r1"), none));
  EXPECT_EQ(none.opens, 0);
  EXPECT_TRUE(boxes.isEmpty());
  ASSERT_EQ(again->placement_count(), 2);
  EXPECT_EQ(again->placements[1].name, QStringLiteral("Холл"));
  EXPECT_EQ(again->params.id_last_status, 3);
  EXPECT_EQ(again->data_res_count(), 1);
  EXPECT_EQ(again->event_count(), 1);
  EXPECT_EQ(again->report_count(), 1);
  EXPECT_EQ(again->placements[1].data_count(), 4);
  // The cached temperature must equal the first load's exactly.
  EXPECT_EQ(again->placements[1].data[3].temperature, first->placements[1].data[3].temperature);
}

// The inputs kept by their unchanged stamp hold the first series; the recalculation's series
// replaces it rather than being counted on top of it.
TEST_F(IntLoad, ARecalculatedCalculationReopenedHasSeriesOfTheNewLength) {
  kvtest::LoadSpy spy;
  serve(spy, 3, 3);
  auto calc = make();
  ASSERT_TRUE(calc->load(kId, true, stamps("c1", "r1"), spy));
  ASSERT_EQ(calc->placements[0].data_count(), 3);

  kvtest::LoadSpy recalculated;
  // Five seconds now against three before: series added to the kept rows would give eight.
  serve(recalculated, 3, 5);
  // The first stamp is the same, so the inputs are kept, while "r2" makes results and series out
  // of date.
  ASSERT_TRUE(calc->load(kId, true, stamps("c1", "r2"), recalculated));
  EXPECT_EQ(recalculated.sent.size(), 3);  // results and series; the orders' stamp is unchanged
  for (const auto& room : calc->placements) {
    ASSERT_EQ(room.data_count(), 5);
    // Each row must stand at the index of its own second, which also rules out old rows left at
    // the front.
    for (int s = 0; s < 5; ++s) EXPECT_EQ(room.data[s].fire_time_second, s);
  }
}

// Shown in view mode, the scheme is built after a load from the server and the CPE file is
// written again under its unchanged stamp, now with the scheme block.
TEST_F(IntLoad, TheViewModeRewriteStoresTheSchemeUnderTheSameStamp) {
  kvtest::LoadSpy spy;
  serve(spy, 3, 0);
  auto calc = make();
  ASSERT_TRUE(calc->load(kId, false, stamps("c1", "r1"), spy));
  ASSERT_FALSE(calc->scheme_built);
  // This call both builds the scheme and writes the file, so the flag is false before it and true
  // after it.
  calc->cache_write_scheme();
  ASSERT_TRUE(calc->scheme_built);
  // The stamp must stay as it was, or the next load with "c1" would take the file for an old one
  // and go to the server.
  EXPECT_EQ(calc->cache_changes.Calc, QStringLiteral("c1"));

  kvtest::LoadSpy none;
  auto again = make();
  ASSERT_TRUE(again->load(kId, false, stamps("c1", "r1"), none));
  EXPECT_EQ(none.opens, 0);
  // The second object never builds a scheme itself, so a true flag here means that it was read
  // from the file.
  EXPECT_TRUE(again->scheme_built);
  EXPECT_EQ(again->scheme.scheme_width, calc->scheme.scheme_width);
  EXPECT_EQ(again->scheme.scheme_height, calc->scheme.scheme_height);
}

// A cache file cut short is a miss: that part alone comes from the server, on the load's one
// connection when the inputs are cached, and the file is written again.
TEST_F(IntLoad, AShortCacheFileIsReadFromTheServerAndRewritten) {
  struct Case {
    TkvCachePart part;
    QStringList functions;
  };
  // Each case damages one part and lists the functions that may then be called. A longer list in
  // the result would mean that an intact part was read again.
  const Case cases[] = {
      {TkvCachePart::Cpe, {"fnw_calcs_s", "fnw_placements_s", "fnw_embrasures_s"}},
      {TkvCachePart::Res, {"fnw_sys_calc_data_res_s", "fnw_sys_calc_events_s"}},
      {TkvCachePart::Data, {"fnw_sys_calc_data_s"}},
      {TkvCachePart::Report, {"fnw_files_report_options_s"}},
  };
  kvtest::LoadSpy spy;
  serve(spy, 3, 3);
  // This load fills all four cache files. The cases share them, so each case also relies on the
  // file that the case before it wrote again.
  ASSERT_TRUE(make()->load(kId, true, stamps("c1", "r1"), spy));
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.part));
    auto calc = make();
    calc->params.id = kId;  // names the files
    QFile file(calc->cache_file_name(c.part));
    // The whole size is noted before the cut, because the rewritten file is compared with it at
    // the end.
    const qint64 size = file.size();
    ASSERT_GT(size, 8);
    ASSERT_TRUE(file.resize(size - 3));
    kvtest::LoadSpy server;
    serve(server, 3, 3);
    ASSERT_TRUE(calc->load(kId, true, stamps("c1", "r1"), server));
    EXPECT_EQ(server.opens, 1);
    QStringList functions;
    // The first section drops the schema, the second keeps the text before the bracket, and
    // trimming removes the space that some statements have there. So "SELECT * FROM
    // sh_computing_integral.fnw_placements_s ('...');" becomes "fnw_placements_s".
    for (const QString& sql : server.sent)
      functions << sql.section(QLatin1Char('.'), 1).section(QLatin1Char('('), 0, 0).trimmed();
    EXPECT_EQ(functions, c.functions);
    EXPECT_EQ(calc->placements[1].data_count(), 3);
    EXPECT_EQ(calc->data_res_count(), 1);
    EXPECT_EQ(calc->report_count(), 1);
    EXPECT_EQ(QFileInfo(file).size(), size);  // written whole again
  }
  EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(IntLoad, AVanishedCalculationIsNotFound) {
  kvtest::LoadSpy spy;
  serve(spy, 3, 1);
  // Only the calculation's own row is gone; the rooms and openings are still answered.
  spy.answers[QStringLiteral("sh_computing_integral.fnw_calcs_s")].rows.clear();
  auto calc = make();
  EXPECT_FALSE(calc->load(kId, true, stamps("c1", "r1"), spy));
  EXPECT_EQ(boxes, QStringList{kv_load_not_found_text()});
  // The three input statements are sent all the same, but nothing is asked for results of a
  // calculation that is not there.
  EXPECT_EQ(spy.sent.size(), 3);
  // The rooms that were answered must not stay in the object after the failed load.
  EXPECT_EQ(calc->placement_count(), 0);
}

TEST_F(IntLoad, AnEmptyIdMakesANewCalculation) {
  kvtest::LoadSpy spy;
  serve(spy, 3, 1);
  auto calc = make();
  ASSERT_TRUE(calc->load(kId, true, stamps("c1", "r1"), spy));
  // An empty id needs no server: the count of openings stays at the one from the first load, and
  // the stamps passed here do not matter.
  ASSERT_TRUE(calc->load(QString(), false, stamps("c9", "r9"), spy));
  EXPECT_EQ(spy.opens, 1);
  EXPECT_EQ(calc->placement_count() + calc->embrasure_count() + calc->data_res_count() + calc->event_count() +
                calc->report_count(),
            0);
  // Numbering starts again at 0 here, unlike a second load of a saved calculation, which goes on
  // from the last number.
  EXPECT_EQ(calc->next_placement_number, 0);
  EXPECT_TRUE(calc->params.id.isEmpty());
}

}  // namespace int_load_test
