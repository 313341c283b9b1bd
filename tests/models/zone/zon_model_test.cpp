// The zone model's calculation data: defaults, add/delete/reset/find, relinking against the
// literal pass algorithm, the derived hazard and event fields, and references that stay
// right after rooms and openings are deleted.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "calc/kv_calcstatus.h"
#include "core/kv_application.h"
#include "models/zone/u_rudoded_zon_model.h"

namespace zon_model_test {

// Short name for the model's marker of an unset double. The marker is an ordinary value that
// compares equal to itself, so EXPECT_EQ works on it, which it would not with NaN.
constexpr double null = legacy_null_double;

// n rooms named "r<i>" with ids "id<i>"; an opening per pair of room positions (-1 outside
// or missing), numbered by the rooms' numbers.
void build(Raraduru_zon_model_calc& calc, int32_t rooms, const std::vector<std::pair<int32_t, int32_t>>& openings) {
  // In a new calculation the numbers start at 0, so a room's number equals its position until
  // rooms are removed. Tests that use literal numbers after build rely on this.
  calc.add_placements(rooms);
  for (int32_t i = 0; i < rooms; ++i) {
    calc.placements[i].name = QStringLiteral("r%1").arg(i);
    calc.placements[i].id = QStringLiteral("id%1").arg(i);
  }
  for (const auto& [a, b] : openings) {
    // add_embrasures returns the index of the first opening it added; adding one at a time makes
    // that index the opening's own, and the id is built from it.
    const int32_t e = calc.add_embrasures(1);
    calc.embrasures[e].id = QStringLiteral("e%1").arg(e);
    // Openings refer to rooms by number, not by position. The positions in placement1 and
    // placement2 are worked out from these numbers by relink.
    calc.embrasures[e].placement1_number = a < 0 ? -1 : calc.placements[a].number;
    calc.embrasures[e].placement2_number = b < 0 ? -1 : calc.placements[b].number;
  }
  // Needed before a test looks at positions, opening lists or groups: they are derived data and do
  // not follow when the numbers are assigned.
  calc.relink();
}

std::vector<int32_t> groups(const Raraduru_zon_model_calc& calc) {
  std::vector<int32_t> g;
  for (const auto& room : calc.placements) g.push_back(room.group_number);
  return g;
}

TEST(ZonModelData, ConstructedEmptyWithTheDefaults) {
  Raraduru_zon_model_calc calc;
  EXPECT_EQ(calc.error_level, 0);
  // Counts cannot be negative, so a sum of 0 means that each list is empty.
  EXPECT_EQ(calc.placement_count() + calc.embrasure_count() + calc.error_count() + calc.data_res_count() +
                calc.event_count() + calc.report_order_count(),
            0);
  EXPECT_EQ(calc.placement_index, -1);
  EXPECT_EQ(calc.embrasure_index, -1);
  EXPECT_EQ(calc.error_index, -1);
  EXPECT_EQ(calc.report_order_index, -1);
  EXPECT_EQ(calc.next_placement_number, 0);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(calc.loaded_stamp[i], QStringLiteral("-1"));
    EXPECT_EQ(calc.cache_stamp[i], QStringLiteral("-1"));
    EXPECT_EQ(calc.server_stamp[i], QStringLiteral("-1"));
  }
  EXPECT_FALSE(calc.scheme_built);
  EXPECT_FALSE(calc.param.fire_extinguishing_device);
  EXPECT_EQ(calc.def_free_volume_percent, 80);
  const std::pair<double, double> defaults[] = {
      {calc.def_work_zone_level, 1.7},          {calc.def_start_illumination, 33.9445},
      {calc.def_ofp_t2, 70.0},                  {calc.def_ofp_nu, 0.2},
      {calc.def_consumption_coeff_door, 0.64},  {calc.def_consumption_coeff_window, 0.8},
      {calc.def_opening_temperature, 350.0},    {calc.def_mass_combust_subst_m2, 200.0},
      {calc.def_flame_height, 0.5},             {calc.def_absorption_part, 0.25},
      {calc.def_adiabat_value, 1.4},            {calc.def_begin_temperature, 38.0},
      {calc.def_atmospheric_temperature, 38.0}, {calc.def_pressure_at_zero, 101325.0},
      {calc.def_specific_heat_isobaric, 1003.4}, {calc.def_extraction_vent_delay, 1.0},
      {calc.def_forced_vent_delay, 1.0},        {calc.def_heat_loss_coeff, 0.25},
      {calc.def_completeness_combustion_coeff, 0.9}, {calc.def_min_oxygen_concentration, 1e-6},
      {calc.def_count_step, 0.00001},           {calc.def_max_calc_time_second, 1800.0},
      {calc.def_critical_temperature, 70.0},    {calc.def_critical_o2, 0.226},
      {calc.def_critical_co2, 0.11},            {calc.def_critical_hcl, 0.000023},
      {calc.def_critical_co, 0.00116},          {calc.def_reflection_coeff, 0.3},
      {calc.def_visibility_threshold, 0.3},     {calc.def_max_smoke_visibility_distance, 20.0},
  };
  // The pairs carry no names, so the printed index is what leads back to the default that differs.
  for (size_t i = 0; i < std::size(defaults); ++i) EXPECT_EQ(defaults[i].first, defaults[i].second) << i;
}

TEST(ZonModelData, AddKeepsTheRoomsAndNumbersTheNewOnes) {
  Raraduru_zon_model_calc calc;
  build(calc, 3, {});
  // A long series in a middle room: growing the room list must carry it along whole, which the
  // last sample, 599, shows.
  calc.placements[1].data.resize(600);
  calc.placements[1].data[599].temperature = 21.5;
  // The result is the index of the first new room, here 3, not the new count of 5.
  EXPECT_EQ(calc.add_placements(2), 3);
  ASSERT_EQ(calc.placement_count(), 5);
  EXPECT_EQ(calc.placements[3].number, 3);
  EXPECT_EQ(calc.placements[4].number, 4);
  EXPECT_EQ(calc.next_placement_number, 5);
  EXPECT_EQ(calc.placements[1].data_count(), 600);
  EXPECT_EQ(calc.placements[1].data[599].temperature, 21.5);
  const auto& fresh = calc.placements[4];
  EXPECT_TRUE(fresh.id.isEmpty() && fresh.name.isEmpty());
  // An integer field shows "unset" as -1, while double fields use the null marker.
  EXPECT_EQ(fresh.free_volume_percent, -1);
  EXPECT_EQ(fresh.area, null);
  EXPECT_EQ(fresh.ofp_nu, null);
  EXPECT_EQ(fresh.embrasure_ref_count(), 0);

  EXPECT_EQ(calc.add_embrasures(2), 0);
  const auto& opening = calc.embrasures[1];
  // The exception among the doubles of an opening: this coefficient starts as -1, not as the null
  // marker, and reset_embrasure puts it back to -1 too.
  EXPECT_EQ(opening.consumption_coeff, -1);
  EXPECT_EQ(opening.square, null);
  EXPECT_EQ(opening.placement1, -1);
  EXPECT_EQ(opening.placement2_number, -1);
}

TEST(ZonModelData, ResetClearsValuesButKeepsIdentity) {
  Raraduru_zon_model_calc calc;
  build(calc, 2, {{0, 1}});
  auto& room = calc.placements[0];
  room.width = room.height = room.length = room.area = room.floor_level = room.ofp_nu = 3;
  room.free_volume_percent = 50;
  room.is_old_in_cc_unit = true;
  // Reset returns the entered values to their unset state, but id, number and flags survive, so
  // openings that refer to the room by number still find it.
  calc.reset_placement(0);
  EXPECT_TRUE(room.name.isEmpty());
  for (double v : {room.width, room.height, room.length, room.area, room.floor_level, room.ofp_nu})
    EXPECT_EQ(v, null);
  EXPECT_EQ(room.free_volume_percent, -1);
  EXPECT_EQ(room.id, QStringLiteral("id0"));
  EXPECT_EQ(room.number, 0);
  EXPECT_TRUE(room.is_old_in_cc_unit) << "flags stay";

  auto& opening = calc.embrasures[0];
  opening.name = QStringLiteral("door");
  opening.id_placement1 = QStringLiteral("id0");
  opening.link_index = 4;
  opening.width = opening.slit_w2 = opening.close_time = 1;
  opening.consumption_coeff = 0.64;
  // Unlike a room, an opening loses its room numbers here, so a later relink has nothing to join.
  // The room id and link_index stay as they were.
  calc.reset_embrasure(0);
  EXPECT_TRUE(opening.name.isEmpty());
  EXPECT_EQ(opening.width, null);
  EXPECT_EQ(opening.slit_w2, null);
  EXPECT_EQ(opening.close_time, null);
  EXPECT_EQ(opening.consumption_coeff, -1);
  EXPECT_EQ(opening.placement1, -1);
  EXPECT_EQ(opening.placement2, -1);
  EXPECT_EQ(opening.placement1_number, -1);
  EXPECT_EQ(opening.id_placement1, QStringLiteral("id0"));
  EXPECT_EQ(opening.link_index, 4);
}

TEST(ZonModelData, LookUps) {
  Raraduru_zon_model_calc calc;
  build(calc, 4, {{0, 1}, {1, 2}, {2, 3}});
  calc.placements[1].name = calc.placements[3].name = QStringLiteral("A");
  // -1 means "no room" in an opening, so the search turns down negative numbers even when a room
  // carries one. Otherwise an opening to the outside could be tied to such a room.
  calc.placements[2].number = -5;  // a negative number is never found
  // Openings 0 and 2 share a link and opening 1 lies between them, so a search starting at 1 must
  // pass over it and return 2.
  calc.embrasures[0].link_index = 7;
  calc.embrasures[2].link_index = 7;
  calc.embrasures[1].name = QStringLiteral("door");
  // The look-ups run while this table is being built, so the changes to names, numbers and links
  // have to stand above it. The second argument of a name search is an index to leave out, which
  // lets an item be checked for duplicates of its own name.
  struct Case {
    const char* what;
    int32_t got, expected;
  } cases[] = {
      {"name, none excluded", calc.index_of_placement_name(QStringLiteral("A"), -1), 1},
      {"name, first excluded", calc.index_of_placement_name(QStringLiteral("A"), 1), 3},
      {"name, only one excluded", calc.index_of_placement_name(QStringLiteral("r0"), 0), -1},
      {"name, case-sensitive", calc.index_of_placement_name(QStringLiteral("a"), -1), -1},
      {"id", calc.index_of_placement_id(QStringLiteral("id3")), 3},
      {"id missing", calc.index_of_placement_id(QStringLiteral("id9")), -1},
      {"number", calc.index_of_placement_number(3), 3},
      {"negative number", calc.index_of_placement_number(-5), -1},
      {"opening id", calc.index_of_embrasure_id(QStringLiteral("e2")), 2},
      {"opening name", calc.index_of_embrasure_name(QStringLiteral("door"), -1), 1},
      {"opening name excluded", calc.index_of_embrasure_name(QStringLiteral("door"), 1), -1},
      {"link from a negative start", calc.index_of_embrasure_link(7, -3), 0},
      {"link, next", calc.index_of_embrasure_link(7, 1), 2},
      {"link, past the last", calc.index_of_embrasure_link(7, 3), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(ZonModelRelink, GroupsAndListsOfThePartsCases) {
  // Rooms joined by openings share a group, and groups are numbered from 1 in the order in which
  // their first room appears. With the opening 0-2, rooms 0 and 2 get group 1 and room 1 gets
  // group 2. The expected extra is the number of groups minus one, and 0 when there are no rooms.
  struct Case {
    const char* what;
    int32_t rooms;
    std::vector<std::pair<int32_t, int32_t>> openings;
    std::vector<int32_t> groups;
    int32_t extra;
  } cases[] = {
      {"no openings", 3, {}, {1, 2, 3}, 2},
      {"an opening 0-2", 3, {{0, 2}}, {1, 2, 1}, 1},
      {"A-B joined, C alone", 3, {{0, 1}}, {1, 1, 2}, 1},
      {"C first, A-B joined", 3, {{1, 2}}, {1, 2, 2}, 1},
      {"to the outside joins nothing", 2, {{0, -1}}, {1, 2}, 1},
      {"a chain", 4, {{0, 1}, {2, 3}, {1, 2}}, {1, 1, 1, 1}, 0},
      {"no rooms", 0, {}, {}, 0},
  };
  for (const Case& c : cases) {
    Raraduru_zon_model_calc calc;
    build(calc, c.rooms, c.openings);
    EXPECT_EQ(groups(calc), c.groups) << c.what;
    EXPECT_EQ(calc.extra_group_count, c.extra) << c.what;
  }
  Raraduru_zon_model_calc calc;
  // Opening 0 leads outside, opening 1 joins room 1 to itself and opening 2 joins both rooms. Each
  // side of an opening that has a room adds one entry to that room's list, in the order of the
  // openings.
  build(calc, 2, {{0, -1}, {1, 1}, {0, 1}});
  EXPECT_EQ(calc.placements[0].embrasure_refs, (std::vector<int32_t>{0, 2})) << "outside: first room only";
  EXPECT_EQ(calc.placements[1].embrasure_refs, (std::vector<int32_t>{1, 1, 2})) << "a room joined to itself twice";
  EXPECT_EQ(calc.embrasures[0].placement2, -1);
}

TEST(ZonModelRelink, CountersAreStrictAndNullCountsAsUnset) {
  // Each value is counted only when strictly above its limit: 0 for the vents and smoke, -273.15
  // for heat. The nextafter row takes the nearest double above -273.15, the smallest step that has
  // to count.
  struct Case {
    double in, out, t2, nu;
    int32_t counts[4];  // vent in, vent out, heat, smoke
  } cases[] = {
      {null, null, null, null, {0, 0, 0, 0}},
      {0, 0, -273.15, 0, {0, 0, 0, 0}},
      {1e-9, 1e-9, std::nextafter(-273.15, 0.0), 1e-9, {1, 1, 1, 1}},
      {1, 2, 0, 0.2, {1, 1, 1, 1}},  // 0 °C is a heat detector
  };
  for (const Case& c : cases) {
    Raraduru_zon_model_calc calc;
    build(calc, 1, {});
    auto& room = calc.placements[0];
    room.vent_in_consumption_coeff = c.in;
    room.vent_out_consumption_coeff = c.out;
    room.ofp_t2 = c.t2;
    room.ofp_nu = c.nu;
    // build has already relinked once, while these fields were unset; the counters change only
    // when relink runs again.
    calc.relink();
    const int32_t got[4] = {calc.param.count_vent_in, calc.param.count_vent_out, calc.param.count_heat_detector,
                            calc.param.count_smoke_detector};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(got[k], c.counts[k]) << c.t2 << " counter " << k;
  }
}

// The literal relinking: rooms found by a linear search on their numbers,
// embrasure_count passes of group propagation, renumbering by first appearance.
struct TLiteralLinks {
  std::vector<int32_t> room1, room2;
  std::vector<std::vector<int32_t>> refs;
  std::vector<int32_t> group;
  int32_t extra = 0;
};
// A slow reference to compare relink with. It reads only the room and opening numbers and takes
// the calculation as const, so it can run on the same object after relink without disturbing the
// result.
TLiteralLinks literal_relink(const Raraduru_zon_model_calc& calc) {
  TLiteralLinks l;
  const int32_t n = calc.placement_count();
  const int32_t m = calc.embrasure_count();
  l.refs.resize(static_cast<size_t>(n));
  for (int32_t e = 0; e < m; ++e) {
    int32_t a = -1, b = -1;
    // The sign test sits in the loop condition, so a negative number skips the search and leaves
    // -1. The break keeps the first match.
    for (int32_t i = 0; i < n && calc.embrasures[e].placement1_number >= 0; ++i)
      if (calc.placements[i].number == calc.embrasures[e].placement1_number) { a = i; break; }
    for (int32_t i = 0; i < n && calc.embrasures[e].placement2_number >= 0; ++i)
      if (calc.placements[i].number == calc.embrasures[e].placement2_number) { b = i; break; }
    l.room1.push_back(a);
    l.room2.push_back(b);
    // Both sides are added without comparing them, so an opening from a room to itself is listed
    // twice there.
    if (a >= 0) l.refs[static_cast<size_t>(a)].push_back(e);
    if (b >= 0) l.refs[static_cast<size_t>(b)].push_back(e);
  }
  for (int32_t i = 0; i < n; ++i) l.group.push_back(i);
  // In one pass the larger group number crosses each opening at least once, and no path between
  // two rooms needs more than m openings, so m passes are enough. For openings 0-1, 2-3, 1-2 the
  // first pass turns 0,1,2,3 into 1,3,3,3 and the second makes all four 3.
  for (int32_t pass = 0; pass < m; ++pass)
    for (int32_t e = 0; e < m; ++e) {
      const int32_t a = l.room1[e], b = l.room2[e];
      // An opening with a missing room is skipped for grouping, though it is already in the list
      // of the room it does have.
      if (a < 0 || b < 0) continue;
      if (l.group[b] > l.group[a]) l.group[a] = l.group[b];
      else l.group[b] = l.group[a];
    }
  // Groups 2,1,2 become 1,2,1: seen keeps the old numbers in order of appearance, and the position
  // in it plus one is the new number. Overwriting in place works because each entry is read before
  // it is replaced and the search looks only at seen.
  std::vector<int32_t> seen;
  for (int32_t& g : l.group) {
    size_t k = 0;
    while (k < seen.size() && seen[k] != g) ++k;
    if (k == seen.size()) seen.push_back(g);
    g = static_cast<int32_t>(k) + 1;
  }
  l.extra = n > 0 ? static_cast<int32_t>(seen.size()) - 1 : 0;
  return l;
}

TEST(ZonModelRelink, EqualsTheLiteralAlgorithmOnRandomCalculations) {
  // A fixed seed repeats the same sequence on each run, so the graph number printed by a failure
  // can be reproduced with the same standard library.
  std::mt19937 rng(1551);
  for (int graph = 0; graph < 1000; ++graph) {
    Raraduru_zon_model_calc calc;
    const int32_t rooms = std::uniform_int_distribution<int32_t>(0, 30)(rng);
    // Three rooms too many are added and three removed below, which leaves the drawn count, from 0
    // to 30. The upper bound of the index shrinks with k because the list is one shorter after
    // each removal.
    calc.add_placements(rooms + 3);
    // numbers with gaps: a few rooms go again
    for (int k = 0; k < 3; ++k) calc.placements.remove(std::uniform_int_distribution<int32_t>(0, rooms + 2 - k)(rng));
    const int32_t openings = std::uniform_int_distribution<int32_t>(0, 45)(rng);
    calc.add_embrasures(openings);
    // numbers of rooms that are, were, or never were there, and -1
    std::uniform_int_distribution<int32_t> number(-1, rooms + 4);
    // The rooms were given numbers 0 to rooms + 2, so the two highest values drawn belong to no
    // room, and those of the removed rooms no longer do. Both must be treated as missing.
    for (auto& o : calc.embrasures) {
      o.placement1_number = number(rng);
      o.placement2_number = number(rng);
    }
    calc.relink();
    const TLiteralLinks l = literal_relink(calc);
    // Positions are compared first, since lists and groups follow from them; the ASSERT forms stop
    // at the first difference instead of repeating it for the other graphs.
    for (int32_t e = 0; e < calc.embrasure_count(); ++e) {
      ASSERT_EQ(calc.embrasures[e].placement1, l.room1[e]) << graph;
      ASSERT_EQ(calc.embrasures[e].placement2, l.room2[e]) << graph;
    }
    for (int32_t i = 0; i < calc.placement_count(); ++i)
      ASSERT_EQ(calc.placements[i].embrasure_refs, l.refs[static_cast<size_t>(i)]) << graph;
    ASSERT_EQ(groups(calc), l.group) << graph;
    ASSERT_EQ(calc.extra_group_count, l.extra) << graph;
  }
}

TEST(ZonModelDelete, ARoomGoesWithItsOpeningsAndTheResultsFollow) {
  Raraduru_zon_model_calc calc;
  build(calc, 3, {{0, 1}, {1, 2}, {1, -1}, {0, 2}});
  calc.scheme_built = false;
  // results and events of every room
  for (int32_t i = 0; i < 3; ++i) {
    auto& row = calc.data_res[calc.data_res.add(1)];
    row.id_placement = calc.placements[i].id;
    row.dff_name = QStringLiteral("OFP_T");
    // The times 10, 20 and 30 s differ by room, so a minimum taken from the wrong room after the
    // shift would be visible.
    row.fire_time_sec = 10.0 * (i + 1);
  }
  auto& event = calc.events[calc.events.add(1)];
  event.id_placement = QStringLiteral("id2");
  event.id_embrasure = QStringLiteral("e3");
  calc.relink();
  // Kept now because after the deletion index 1 belongs to another room.
  const int32_t number = calc.placements[1].number;

  // Room 1 takes openings e0, e1 and e2 with it. The room id2 moves from position 2 to 1 and the
  // opening e3 from 3 to 0, so each stored position that pointed at them has to be worked out
  // again.
  calc.delete_placement(1);
  ASSERT_EQ(calc.placement_count(), 2);
  EXPECT_EQ(calc.placements[1].id, QStringLiteral("id2"));
  ASSERT_EQ(calc.embrasure_count(), 1) << "its three openings went first";
  EXPECT_EQ(calc.embrasures[0].id, QStringLiteral("e3"));
  for (const auto& o : calc.embrasures) {
    EXPECT_NE(o.placement1_number, number);
    EXPECT_NE(o.placement2_number, number);
  }
  // the scheme is rebuilt on the two rooms left and their one opening
  EXPECT_TRUE(calc.scheme_built);
  EXPECT_EQ(calc.draw.n_canvas_object, 2);
  EXPECT_EQ(calc.draw.n_canvas_link, 1);
  // the rows name the right rooms or none, never a shifted one
  const int32_t expected[] = {0, -1, 1};
  for (int32_t r = 0; r < 3; ++r) EXPECT_EQ(calc.data_res[r].placement, expected[r]) << r;
  // The row of the deleted room stays in the list but has no room now, so it cannot be the first
  // hazard of one.
  EXPECT_FALSE(calc.data_res[1].is_first);
  // 30 s is the time from the row of id2 itself; the deleted room's 20 s must not stay behind at
  // this position.
  EXPECT_EQ(calc.placements[1].min_fire_time, 30.0);
  EXPECT_EQ(calc.events[0].placement, 1);
  EXPECT_EQ(calc.events[0].embrasure, 0);

  // The last opening goes: the event that named it loses its reference, and the two rooms fall
  // apart into separate groups.
  calc.delete_embrasure(0);
  EXPECT_EQ(calc.events[0].embrasure, -1);
  EXPECT_EQ(groups(calc), (std::vector<int32_t>{1, 2}));
}

TEST(ZonModelRelink, AnOpeningWithoutItsFirstRoomIsLinkedOnlyOnItsOtherSide) {
  Raraduru_zon_model_calc calc;
  build(calc, 2, {{0, 1}});
  // build gave the rooms numbers 0 and 1, so 77 matches none. relink must clear the old position
  // rather than keep the one found before.
  calc.embrasures[0].placement1_number = 77;  // no such room
  calc.relink();
  EXPECT_EQ(calc.embrasures[0].placement1, -1);
  EXPECT_EQ(calc.embrasures[0].placement2, 1);
  EXPECT_TRUE(calc.placements[0].embrasure_refs.empty());
  EXPECT_EQ(calc.placements[1].embrasure_refs, (std::vector<int32_t>{0}));
  EXPECT_EQ(groups(calc), (std::vector<int32_t>{1, 2})) << "it joins nothing";
}

TEST(ZonModelData, ErrorLevelIsTheHighestSinceClearing) {
  Raraduru_zon_model_calc calc;
  // The arguments are a count and a level, and the result is the index of the first new error. One
  // error and then two give indices 0 and 1 and a total of 3.
  EXPECT_EQ(calc.add_errors(1, 3), 0);
  EXPECT_EQ(calc.add_errors(2, 2), 1);
  EXPECT_EQ(calc.error_count(), 3);
  // The later errors of level 2 do not lower the 3 already reached; only clearing takes it back to
  // 0.
  EXPECT_EQ(calc.error_level, 3);
  calc.error_index = 1;
  calc.clear_errors();
  EXPECT_EQ(calc.error_level, 0);
  EXPECT_EQ(calc.error_count(), 0);
  EXPECT_EQ(calc.error_index, -1);
}

TEST(ZonModelDerive, HazardRows) {
  Raraduru_zon_model_calc calc;
  build(calc, 3, {});
  // The evacuation time is 0.8 of the fire time, so 120 gives 96 and 95 gives 76. A row is first
  // when its time equals the smallest in its room. A row without a room still gets its time, kind
  // and caption, and one with an unknown code still gets its time.
  struct Row {
    const char* room;
    const char* code;
    double time;
    // expected
    double evacuation;
    bool first;
    int32_t kind;
    const char16_t* caption;
  } rows[] = {
      {"id0", "OFP_T", 120, 96, false, 0, u"Температура"},
      {"id0", "OFP_DM", 95, 76, true, 1, u"Оптическая плотность дыма"},
      {"id1", "OFP_O2", 50, 40, true, 2, u"Парциальная плотность O2"},
      {"id1", "OFP_CO", 50, 40, true, 3, u"Парциальная плотность CO"},  // a tie: both first
      {"id1", "OFP_CO2", 60, 48, false, 4, u"Парциальная плотность CO2"},
      {"id2", "OFP_HCL", null, null, true, 5, u"Парциальная плотность HCL"},  // NULL stays NULL
      {"id9", "OFP_T", 10, 8, false, 0, u"Температура"},                       // no room
      {"id1", "ofp_t", 70, 56, false, -1, u""},                              // unknown code
  };
  for (const Row& r : rows) {
    auto& row = calc.data_res[calc.data_res.add(1)];
    row.id_placement = QString::fromLatin1(r.room);
    row.dff_name = QString::fromLatin1(r.code);
    row.fire_time_sec = r.time;
  }
  // Called once after all rows are in: which row is first depends on the other rows of the same
  // room.
  calc.derive_data_res();
  for (int32_t i = 0; i < calc.data_res_count(); ++i) {
    const auto& row = calc.data_res[i];
    EXPECT_EQ(row.evacuation_time, rows[i].evacuation) << i;
    EXPECT_EQ(row.is_first, rows[i].first) << i;
    EXPECT_EQ(row.kind, rows[i].kind) << i;
    EXPECT_EQ(row.caption, QString::fromUtf16(rows[i].caption)) << i;
  }
  EXPECT_EQ(calc.data_res[6].placement, -1);
  EXPECT_EQ(calc.data_res[1].placement, 0);
  EXPECT_EQ(calc.placements[0].min_fire_time, 95);
  EXPECT_EQ(calc.placements[1].min_fire_time, 50);
  // The only row of this room has no time, so the minimum stays unset; that row still counts as
  // first because its time equals this minimum.
  EXPECT_EQ(calc.placements[2].min_fire_time, null);
}

class ZonModelEvents : public ::testing::Test {
protected:
  void SetUp() override {
    // Must be read before the event types are asked for. It records whether the application object
    // was there before the test, and TearDown frees it only if it was not.
    FMadeApp = KvApplicationIfExists() == nullptr;
    TkvCalcEventTypes* types = GetCalcEventTypes();
    types->Open(true);  // marked open: no server
    // The list may already hold type 5 from an application that outlives the test, so it is added
    // only when missing and no second entry appears.
    if (!types->FindByID(5)) {
      auto* type = static_cast<TkvCalcEventType*>(types->AddItem());
      type->SetId(5);
      type->SetDescription(QStringLiteral("Открыта дверь"));
    }
  }
  void TearDown() override {
    if (FMadeApp) FreeKvApplication();
  }
  bool FMadeApp = false;
};

TEST_F(ZonModelEvents, RoomOpeningAndCaption) {
  Raraduru_zon_model_calc calc;
  build(calc, 2, {{0, 1}});
  // The second case names an opening, a room and a type that do not exist: both positions become
  // -1, and the caption falls back to a text that includes the type's number.
  struct Case {
    const char* opening;
    const char* room;
    int32_t type;
    int32_t embrasure, placement;
    QString caption;
  } cases[] = {
      {"e0", "id1", 5, 0, 1, QStringLiteral("Открыта дверь")},
      {"e7", "id7", 42, -1, -1,
       QStringLiteral("Неизвестное событие (42). Сообщите в службу технической поддержки Vizedav.")},
  };
  for (const Case& c : cases) {
    const int32_t i = calc.events.add(1);
    calc.events[i].id_embrasure = QString::fromLatin1(c.opening);
    calc.events[i].id_placement = QString::fromLatin1(c.room);
    calc.events[i].id_type_event = c.type;
    // Works on one event by its index, so each row is complete before the next is added.
    calc.derive_event(i);
    EXPECT_EQ(calc.events[i].embrasure, c.embrasure) << i;
    EXPECT_EQ(calc.events[i].placement, c.placement) << i;
    EXPECT_EQ(calc.events[i].caption, c.caption) << i;
  }
}

}  // namespace zon_model_test
