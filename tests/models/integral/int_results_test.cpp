// The integral model's readers of the result sets, from rows as the server sends them: hazard
// times with their derived room minimum, evacuation time and kind; events with their names;
// time series in degrees Celsius, their change flag and the marks of the first hazards.

#include <gtest/gtest.h>

#include <cmath>

#include "calc/kv_calcstatus.h"
#include "core/kv_application.h"
#include "models/common/kv_test_load_spy.h"
#include "models/integral/u_rudoded_int_model.h"

namespace int_results_test {

using kvtest::Cell;
using kvtest::Rows;
using TResult = std::unique_ptr<PGresult, decltype(&PQclear)>;

TResult result_of(const Rows& rows) { return TResult(kvtest::make_result(rows), &PQclear); }

Cell num(double value) { return QString::number(value, 'g', 17); }
Cell text(const char* value) { return QString::fromUtf8(value); }

// Rooms "a", "b" and an opening "e" between them.
void two_rooms(Raraduru_int_model_calc& calc) {
  calc.add_placements(2);
  calc.placements[0].id = QStringLiteral("a");
  calc.placements[1].id = QStringLiteral("b");
  const int32_t e = calc.add_embrasures(1);
  calc.embrasures[e].id = QStringLiteral("e");
  calc.embrasures[e].placement1_number = calc.placements[0].number;
  calc.embrasures[e].placement2_number = calc.placements[1].number;
  calc.update_links();
}

Rows hazard_rows() { return Rows{{"id", "id_placement", "dff_name", "fire_time_sec", "danger_factor_value"}, {}}; }

Rows series_rows() {
  return Rows{{"id_placement", "fire_time_second", "temperature", "o2", "co2", "hcl", "dm", "co"}, {}};
}

// n steps of a room at 293.15 K and constant concentrations.
void add_steps(Rows& rows, const char* room, int n) {
  for (int s = 0; s < n; ++s)
    rows.add({text(room), num(s), num(293.15), num(0.23), num(0.001), num(0), num(0.01), num(0.0001)});
}

TEST(IntResults, HazardTimesTakeTheRoomsEarliestAndTheServersStamp) {
  Raraduru_int_model_calc calc;
  two_rooms(calc);
  calc.server_changes.Res = QStringLiteral("res-7");
  Rows rows = hazard_rows();
  rows.add({text("h1"), text("a"), text("OFP_T"), num(120), num(70)})
      .add({text("h2"), text("a"), text("OFP_DM"), num(95), num(0.2)})
      .add({text("h3"), text("b"), text("OFP_O2"), Cell(), Cell()})
      .add({text("h4"), text("zz"), text("OFP_CO"), num(5), num(1)})
      .add({text("h5"), text("b"), text("OFP_X"), num(10), Cell()});
  calc.load_data_res(result_of(rows).get());

  ASSERT_EQ(calc.data_res_count(), 5);
  const auto& r = calc.data_res;
  EXPECT_EQ(calc.placements[0].min_fire_time_sec, 95);
  EXPECT_EQ(calc.placements[1].min_fire_time_sec, 10);
  EXPECT_FALSE(r[0].is_room_min);
  EXPECT_TRUE(r[1].is_room_min);
  EXPECT_DOUBLE_EQ(r[0].evacuation_time, 96);
  EXPECT_DOUBLE_EQ(r[1].evacuation_time, 76);
  EXPECT_EQ(r[0].danger_factor_kind, 0);
  EXPECT_EQ(r[1].danger_factor_kind, 1);
  EXPECT_EQ(r[1].danger_factor_name, QStringLiteral("Оптическая плотность дыма"));
  // an unknown key: no name, a kind outside 0..5
  EXPECT_TRUE(r[4].danger_factor_name.isEmpty());
  EXPECT_TRUE(r[4].danger_factor_kind < 0 || r[4].danger_factor_kind > 5);
  EXPECT_EQ(r[4].danger_factor_value, legacy_null_double);
  // a room that is not there
  EXPECT_EQ(r[3].placement, -1);
  EXPECT_FALSE(r[3].is_room_min);
  // a NULL time (the room's earliest is still unset then, so it takes part as written)
  EXPECT_EQ(r[2].fire_time_sec, legacy_null_double);
  EXPECT_EQ(r[2].evacuation_time, legacy_null_double);
  EXPECT_EQ(calc.loaded_changes.Res, QStringLiteral("res-7"));
}

TEST(IntResults, AnEmptySetStillTakesTheStamp) {
  Raraduru_int_model_calc calc;
  two_rooms(calc);
  calc.server_changes.Res = QStringLiteral("res-8");
  calc.load_data_res(result_of(hazard_rows()).get());
  EXPECT_EQ(calc.data_res_count(), 0);
  EXPECT_EQ(calc.placements[0].min_fire_time_sec, legacy_null_double);
  EXPECT_EQ(calc.loaded_changes.Res, QStringLiteral("res-8"));
}

class IntResultEvents : public ::testing::Test {
protected:
  void SetUp() override {
    FMadeApp = KvApplicationIfExists() == nullptr;
    TkvCalcEventTypes* types = GetCalcEventTypes();
    types->Open(true);  // marked open: no server
    if (!types->FindByID(2)) {
      auto* type = static_cast<TkvCalcEventType*>(types->AddItem());
      type->SetId(2);
      type->SetDescription(QStringLiteral("Вскрытие проёма"));
    }
  }
  void TearDown() override {
    if (FMadeApp) FreeKvApplication();
  }
  bool FMadeApp = false;
};

TEST_F(IntResultEvents, NamesRoomsAndOpenings) {
  Raraduru_int_model_calc calc;
  two_rooms(calc);
  Rows rows{{"id", "id_embrasure", "id_placement", "id_type_event", "firetime_second"}, {}};
  rows.add({text("v1"), text("e"), text("a"), num(2), num(12.5)})
      .add({text("v2"), Cell(), text("b"), Cell(), Cell()})
      .add({text("v3"), text("x"), text("y"), num(42), num(3)});
  calc.load_events(result_of(rows).get());

  ASSERT_EQ(calc.event_count(), 3);
  const auto& v = calc.events;
  EXPECT_EQ(v[0].event_name, QStringLiteral("Вскрытие проёма"));
  EXPECT_EQ(v[0].embrasure, 0);
  EXPECT_EQ(v[0].placement, 0);
  EXPECT_EQ(v[0].firetime_second, 12.5);
  EXPECT_EQ(v[1].id_type_event, -1);
  EXPECT_EQ(v[1].firetime_second, legacy_null_double);
  EXPECT_EQ(v[1].event_name,
            QStringLiteral("Неизвестное событие (-1). Сообщите в службу технической поддержки Vizedav."));
  EXPECT_EQ(v[1].embrasure, -1);
  EXPECT_EQ(v[1].placement, 1);
  EXPECT_EQ(v[2].event_name,
            QStringLiteral("Неизвестное событие (42). Сообщите в службу технической поддержки Vizedav."));
  EXPECT_EQ(v[2].placement, -1);
}

TEST(IntResults, SeriesInCelsiusGroupedByRoom) {
  Raraduru_int_model_calc calc;
  two_rooms(calc);
  calc.server_changes.Data = QStringLiteral("data-3");
  Rows rows = series_rows();
  add_steps(rows, "", 2);  // rows before any room: no room
  add_steps(rows, "b", 3);
  add_steps(rows, "nowhere", 2);
  add_steps(rows, "a", 4);
  calc.load_data(result_of(rows).get());

  ASSERT_EQ(calc.placements[0].data_count(), 4);
  ASSERT_EQ(calc.placements[1].data_count(), 3);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(calc.placements[0].data[s].fire_time_second, s);
  EXPECT_NEAR(calc.placements[0].data[0].temperature, 20.0, 1e-12);
  EXPECT_EQ(calc.placements[0].data[0].co, 0.0001);
  EXPECT_FALSE(calc.placements[0].data_changing);
  EXPECT_EQ(calc.loaded_changes.Data, QStringLiteral("data-3"));
}

// A room whose inputs were kept (their stamp unchanged) still holds the series of the earlier
// load: a recalculated calculation's series replaces it, it is not counted on top.
TEST(IntResults, ASecondSeriesReplacesTheFirst) {
  Raraduru_int_model_calc calc;
  two_rooms(calc);
  Rows first = series_rows();
  add_steps(first, "a", 3);
  add_steps(first, "b", 3);
  calc.load_data(result_of(first).get());
  Rows second = series_rows();
  add_steps(second, "a", 5);
  calc.load_data(result_of(second).get());
  EXPECT_EQ(calc.placements[0].data_count(), 5);
  EXPECT_EQ(calc.placements[1].data_count(), 0);
  for (int s = 0; s < 5; ++s) EXPECT_EQ(calc.placements[0].data[s].fire_time_second, s);
}

TEST(IntResults, ChangingByTenthsOfADegreeOrAnyConcentration) {
  struct Case {
    const char* name;
    double t1, t2;  // kelvin
    double co2;     // second step's co (first 0.0001)
    bool changing;
  };
  const Case cases[] = {
      {"same", 300, 300, 0.0001, false},
      {"within one tenth after rounding", 293.19, 293.16, 0.0001, false},  // 20.04, 20.01 -> 20.0
      {"across a tenth", 293.19, 293.21, 0.0001, true},                   // 20.0 -> 20.1
      {"co changes", 300, 300, 0.00010001, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Raraduru_int_model_calc calc;
    two_rooms(calc);
    Rows rows = series_rows();
    rows.add({text("a"), num(0), num(c.t1), num(0.23), num(0.001), num(0), num(0.01), num(0.0001)})
        .add({text("a"), num(1), num(c.t2), num(0.23), num(0.001), num(0), num(0.01), num(c.co2)});
    calc.load_data(result_of(rows).get());
    EXPECT_EQ(calc.placements[0].data_changing, c.changing);
  }
}

TEST(IntResults, FirstHazardsMarkTheirSecond) {
  Raraduru_int_model_calc calc;
  two_rooms(calc);
  Rows hazards = hazard_rows();
  hazards.add({text("h1"), text("a"), text("OFP_T"), num(200.7), num(1)})
      .add({text("h2"), text("a"), text("OFP_DM"), num(200.7), num(1)})
      .add({text("h3"), text("a"), text("OFP_CO"), num(250), num(1)})
      .add({text("h4"), text("b"), text("OFP_O2"), num(300), num(1)});
  calc.load_data_res(result_of(hazards).get());
  Rows rows = series_rows();
  add_steps(rows, "a", 260);
  add_steps(rows, "b", 300);
  calc.load_data(result_of(rows).get());

  const auto& a = calc.placements[0].data;
  EXPECT_TRUE(a[200].data_flag);
  EXPECT_EQ(a[200].data_text, QStringLiteral("01"));  // both at the earliest second, in row order
  EXPECT_FALSE(a[250].data_flag);                     // not the earliest
  int flagged = 0;
  for (const auto& room : calc.placements)
    for (const auto& step : room.data) flagged += step.data_flag ? 1 : 0;
  EXPECT_EQ(flagged, 1);  // room b's hazard at its 300th second is past its last step
}

}  // namespace int_results_test
