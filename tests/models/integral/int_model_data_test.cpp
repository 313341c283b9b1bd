// The integral model's calculation data: construction, add, delete, reset and find,
// relinking (counters, attached openings, groups), and results and events that name the
// right rooms after rooms and openings change.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "models/integral/int_model_support.h"

namespace int_model_data_test {

using TCalc = Raraduru_int_model_calc;

// Rooms named R0.. with the next numbers; openings between the given room indices (-1 street).
void build(TCalc& calc, int rooms, std::initializer_list<std::pair<int, int>> openings) {
  // The index of the first new room is also the start of the names and ids, so a second call on
  // the same object does not repeat them. Calling with no rooms adds openings only.
  const int32_t first = calc.add_placements(rooms);
  for (int i = 0; i < rooms; ++i) {
    calc.placements[first + i].name = QStringLiteral("R%1").arg(first + i);
    calc.placements[first + i].id = QStringLiteral("ID-R%1").arg(first + i);
  }
  for (const auto& [a, b] : openings) {
    const int32_t e = calc.add_embrasures(1);
    calc.embrasures[e].name = QStringLiteral("E%1").arg(e);
    calc.embrasures[e].id = QStringLiteral("ID-E%1").arg(e);
    // The pairs hold indices into the whole room array, while an opening stores room numbers, so
    // each index is exchanged for the number of that room.
    calc.embrasures[e].placement1_number = a < 0 ? -1 : calc.placements[a].number;
    calc.embrasures[e].placement2_number = b < 0 ? -1 : calc.placements[b].number;
  }
  // Indices, link lists, groups and counters are filled only by this call, so a test can read them
  // straight after building.
  calc.update_links();
}

std::vector<int32_t> groups(const TCalc& calc) {
  std::vector<int32_t> g;
  // One group per room, in room order, so a whole layout can be compared as a single list.
  for (const auto& r : calc.placements) g.push_back(r.group);
  return g;
}

TEST(IntModelData, FreshObject) {
  TCalc calc;
  EXPECT_EQ(calc.error_level, 2);
  for (int32_t n : {calc.placement_count(), calc.embrasure_count(), calc.error_count(), calc.data_res_count(),
                    calc.event_count(), calc.report_count(), calc.next_placement_number, calc.last_group})
    EXPECT_EQ(n, 0);
  // -1 means that nothing is selected, since 0 would already be the first row.
  for (int32_t i : {calc.placement_index, calc.embrasure_index, calc.error_index, calc.report_index}) EXPECT_EQ(i, -1);
  for (const TFileChanges* c : {&calc.loaded_changes, &calc.server_changes, &calc.cache_changes}) {
    // A new object starts with "-1" in the first four stamps of each set, while the video stamp
    // starts empty.
    EXPECT_EQ(QStringList({c->Calc, c->Res, c->Data, c->Report}), QStringList({"-1", "-1", "-1", "-1"}));
    EXPECT_TRUE(c->VideoRes.isEmpty());
  }
  EXPECT_EQ(calc.params.max_calc_time_second, -1);
  EXPECT_EQ(calc.params.fire_placement_number, -1);
  EXPECT_EQ(calc.params.combustible_substance_number, -1);
  EXPECT_EQ(calc.params.id_last_status, -1);
  EXPECT_EQ(calc.params.begin_temperature, legacy_null_double);
  // These are the values offered as defaults; a newly added room does not take them by itself, as
  // the next test shows.
  EXPECT_EQ(calc.defaults.free_volume_percent, 80);
  EXPECT_EQ(calc.defaults.heat_loss_coeff, 0.55);
  EXPECT_EQ(calc.defaults.count_step, 0.00001);
}

TEST(IntModelData, AddResetAndFind) {
  TCalc calc;
  build(calc, 3, {});
  // Series are given to a room before more rooms are added, because growing the room array must
  // not lose them.
  calc.placements[0].data.add(5);
  calc.placements[0].data[4].co = 7;
  // The result is the index of the first room added, here 3, after which numbers 3 and 4 are given
  // out and 5 is next.
  EXPECT_EQ(calc.add_placements(2), 3);
  EXPECT_EQ(calc.placements[3].number, 3);
  EXPECT_EQ(calc.placements[4].number, 4);
  EXPECT_EQ(calc.next_placement_number, 5);
  EXPECT_EQ(calc.placements[0].data[4].co, 7) << "existing series stay readable";
  const auto& fresh = calc.placements[4];
  EXPECT_TRUE(fresh.id.isEmpty());
  // An unset free volume is -1, whereas an unset height is the legacy NULL value, so the two need
  // different checks.
  EXPECT_EQ(fresh.free_volume_percent, -1.0);
  EXPECT_EQ(fresh.height, legacy_null_double);
  EXPECT_EQ(fresh.data_count(), 0);

  calc.placements[1].name = "A";
  calc.placements[3].name = "A";
  struct Case {
    const char* name;
    int32_t except;
    int32_t expected;
  };
  // The second argument is an index to leave out, used to look for another holder of a name. With
  // rooms 1 and 3 both named A, leaving out 1 finds 3, leaving out 3 finds 1, and -1 leaves out
  // none. R0 without room 0 finds nothing.
  for (const Case& c : {Case{"A", -1, 1}, Case{"A", 1, 3}, Case{"A", 3, 1}, Case{"R0", 0, -1}, Case{"none", -1, -1}})
    EXPECT_EQ(calc.find_placement_by_name(c.name, c.except), c.expected) << c.name << " " << c.except;
  calc.placements[1].name = "B";
  EXPECT_EQ(calc.find_placement_by_name("A", 3), -1) << "only room 3 is named A";
  EXPECT_EQ(calc.find_placement_by_id("ID-R2"), 2);
  EXPECT_EQ(calc.find_placement_by_id("nope"), -1);
  EXPECT_EQ(calc.find_placement_by_number(2), 2);
  // An opening uses -1 for the street, so a search for it must not find a room even if one holds
  // that number.
  calc.placements[2].number = -1;
  EXPECT_EQ(calc.find_placement_by_number(-1), -1) << "even when a room holds -1";

  calc.placements[0].is_old_in_cc_unit = true;
  calc.placements[0].width = 4;
  // The reset clears what the user enters, such as name, width and free volume, but keeps the id
  // and the unit flag.
  calc.reset_placement(0);
  EXPECT_TRUE(calc.placements[0].name.isEmpty());
  EXPECT_EQ(calc.placements[0].width, legacy_null_double);
  EXPECT_EQ(calc.placements[0].free_volume_percent, -1.0);
  EXPECT_EQ(calc.placements[0].id, "ID-R0") << "the id stays";
  EXPECT_TRUE(calc.placements[0].is_old_in_cc_unit);

  // No room is added here, only two openings between rooms that exist already.
  build(calc, 0, {{0, 1}, {1, -1}});
  calc.embrasures[1].scheme_link = 4;
  calc.embrasures[0].scheme_link = 4;
  // Here the second argument is the index to start from, not one to leave out. Both openings hold
  // link 4: starting below zero finds opening 0, starting at 1 finds opening 1, and starting at 2
  // is past the end.
  EXPECT_EQ(calc.find_embrasure_by_scheme_link(4, -5), 0);
  EXPECT_EQ(calc.find_embrasure_by_scheme_link(4, 1), 1);
  EXPECT_EQ(calc.find_embrasure_by_scheme_link(4, 2), -1);
  EXPECT_EQ(calc.find_embrasure_by_id("ID-E1"), 1);
  // The name search for openings leaves out the given index, as the one for rooms does.
  EXPECT_EQ(calc.find_embrasure_by_name("E1", 1), -1);
  calc.embrasures[0].width = 2;
  // After the reset the opening leads nowhere on either side, and its coefficient is -1 while its
  // width is the legacy NULL value.
  calc.reset_embrasure(0);
  EXPECT_EQ(calc.embrasures[0].width, legacy_null_double);
  EXPECT_EQ(calc.embrasures[0].consumption_coeff, -1.0);
  EXPECT_EQ(calc.embrasures[0].placement1, -1);
  EXPECT_EQ(calc.embrasures[0].placement2_number, -1);
  EXPECT_EQ(calc.embrasures[0].id_placement1, QString()) << "ids stay as they were (empty here)";
}

TEST(IntModelData, RelinkGroupsAndCounters) {
  struct Case {
    const char* name;
    int rooms;
    std::initializer_list<std::pair<int, int>> openings;
    std::vector<int32_t> groups;
    int32_t last_group;
  };
  // Groups are numbered from 1 in the order in which their first room appears, and last_group is
  // one less than their count. The opening 0-2 gives rooms 0 and 2 group 1 and room 1 group 2, so
  // last_group is 1. Openings to the street join nothing.
  const Case cases[] = {
      {"three rooms, no openings", 3, {}, {1, 2, 3}, 2},
      {"opening 0-2", 3, {{0, 2}}, {1, 2, 1}, 1},
      {"street only", 2, {{0, -1}, {1, -1}}, {1, 2}, 1},
      {"all joined", 3, {{2, 1}, {0, 1}}, {1, 1, 1}, 0},
  };
  for (const Case& c : cases) {
    TCalc calc;
    build(calc, c.rooms, c.openings);
    EXPECT_EQ(groups(calc), c.groups) << c.name;
    EXPECT_EQ(calc.last_group, c.last_group) << c.name;
  }
  TCalc calc;
  build(calc, 3, {{0, -1}, {0, 0}, {1, 0}});
  // Opening 1 has room 0 on both sides and is listed twice, once for each side. A room's link
  // count is therefore a count of sides, not of different openings.
  EXPECT_EQ(calc.placements[0].embrasure_links, (std::vector<int32_t>{0, 1, 1, 2}));
  EXPECT_EQ(calc.placements[1].embrasure_links, (std::vector<int32_t>{2}));
  EXPECT_EQ(calc.placements[2].embrasure_link_count(), 0);
  EXPECT_EQ(calc.embrasures[0].placement2, -1) << "the street";

  struct Counter {
    double in, out, t, nu;
    int32_t supply, exhaust, heat, smoke;
  };
  // A value counts only when it is strictly above its limit: 0 for the vents and smoke, -273.15
  // for heat. So -273.14 counts as a detector and -273.15 does not, and the huge negative NULL
  // value counts for nothing. The last row shows that supply and heat are counted apart from
  // exhaust and smoke.
  for (const Counter& k : {Counter{0, 0, -273.15, 0, 0, 0, 0, 0}, Counter{1e-9, 1e-9, -273.14, 1e-9, 1, 1, 1, 1},
                           Counter{-1e300, -1e300, -1e300, -1e300, 0, 0, 0, 0}, Counter{1, 0, 0, 0, 1, 0, 1, 0}}) {
    calc.placements[2].vent_in_consumption_coeff = k.in;
    calc.placements[2].vent_out_consumption_coeff = k.out;
    calc.placements[2].ofp_t = k.t;
    calc.placements[2].ofp_nu = k.nu;
    // The same object is relinked for each row, so the counters must start from zero each time
    // instead of adding up.
    calc.update_links();
    EXPECT_EQ(calc.params.supply_vent_count, k.supply) << k.in;
    EXPECT_EQ(calc.params.exhaust_vent_count, k.exhaust) << k.out;
    EXPECT_EQ(calc.params.heat_detector_count, k.heat) << k.t;
    EXPECT_EQ(calc.params.smoke_detector_count, k.smoke) << k.nu;
  }
}

TEST(IntModelData, DeletingARoomDeletesItsOpeningsFirst) {
  TCalc calc;
  // room 1 has openings to rooms 0 and 2 and one to the street; 0-2 stays
  build(calc, 4, {{1, 0}, {0, 2}, {2, 1}, {1, -1}, {3, -1}});
  // This is a room number, while the next line sets an index. Deleting room 1 moves R3 to index 2
  // but leaves its number at 3.
  calc.params.fire_placement_number = 3;
  calc.placement_index = 2;
  calc.scheme_built = false;
  // Openings 0, 2 and 3 touch room 1 and go with it; E1 and E4 remain and move to indices 0 and 1.
  calc.delete_placement(1);
  ASSERT_EQ(calc.placement_count(), 3);
  EXPECT_EQ(QStringList({calc.placements[0].name, calc.placements[1].name, calc.placements[2].name}),
            QStringList({"R0", "R2", "R3"}));
  ASSERT_EQ(calc.embrasure_count(), 2);
  EXPECT_EQ(calc.embrasures[0].name, "E1");
  EXPECT_EQ(calc.embrasures[1].name, "E4");
  EXPECT_EQ(calc.embrasures[0].placement1, 0);
  EXPECT_EQ(calc.embrasures[0].placement2, 1) << "relinked to the moved room";
  // R0 and R2 are still joined by E1 and share group 1; R3 has only the street and gets group 2.
  EXPECT_EQ(groups(calc), (std::vector<int32_t>{1, 1, 2}));
  EXPECT_EQ(calc.placement_index, 2);
  EXPECT_EQ(calc.params.fire_placement_number, 3);
  // The next number is not lowered, so a deleted room's number is not given to a new one.
  EXPECT_EQ(calc.next_placement_number, 4);
  // the scheme is rebuilt on the rooms left: three room boxes and R3's street box
  EXPECT_TRUE(calc.scheme_built);
  EXPECT_EQ(calc.scheme.n_canvas_object, 4);
  // One link for each remaining opening.
  EXPECT_EQ(calc.scheme.n_canvas_link, 2);
}

TEST(IntModelData, ResultsAndEventsFollowRoomsAndOpenings) {
  // results hold the rooms by index, re-found by id after every change: no stale reference
  TCalc calc;
  build(calc, 3, {{0, 1}, {1, 2}});
  for (int i = 0; i < 3; ++i) {
    const int32_t r = calc.data_res.add(1);
    calc.data_res[r].id_placement = QStringLiteral("ID-R%1").arg(i);
    const int32_t v = calc.events.add(1);
    calc.events[v].id_placement = QStringLiteral("ID-R%1").arg(i);
    // The third event names no opening, to check that an empty id stays without one after each
    // relink.
    calc.events[v].id_embrasure = i < 2 ? QStringLiteral("ID-E%1").arg(i) : QString();
  }
  calc.update_links();
  EXPECT_EQ(calc.data_res[2].placement, 2);
  // Room 0 takes opening E0 with it, so the first result and the first event lose what they refer
  // to, and the others must find theirs one index lower.
  calc.delete_placement(0);
  const auto room_of = [&](int32_t row) {
    // A result without its room holds -1, for which this lookup gives null, shown as a dash in the
    // comparison below.
    const auto* r = calc.placements.at_or_null(calc.data_res[row].placement);
    return r ? r->name : QStringLiteral("-");
  };
  EXPECT_EQ(QStringList({room_of(0), room_of(1), room_of(2)}), QStringList({"-", "R1", "R2"}));
  EXPECT_EQ(calc.events[0].placement, -1);
  EXPECT_EQ(calc.events[0].embrasure, -1) << "its opening went with the room";
  EXPECT_EQ(calc.events[1].embrasure, 0) << "E1 moved to index 0";
  EXPECT_EQ(calc.events[2].embrasure, -1);
  calc.add_placements(50);  // reallocates the room array
  calc.update_links();
  EXPECT_EQ(room_of(2), "R2");
  calc.add_placements(1);
  // A room with an empty id and a result with an empty id now exist together; plain comparison of
  // the texts would join them.
  calc.placements[calc.placement_count() - 1].id.clear();
  calc.data_res[0].id_placement.clear();
  calc.update_links();
  EXPECT_EQ(calc.data_res[0].placement, -1) << "an empty id names no room";
}

TEST(IntModelData, OpeningWithoutItsFirstRoomIsNeverFollowed) {
  TCalc calc;
  build(calc, 2, {{0, 1}});
  // No room has the number 77, so the first side is lost while the second still leads to room 1.
  calc.embrasures[0].placement1_number = 77;
  calc.update_links();
  EXPECT_EQ(calc.embrasures[0].placement1, -1);
  EXPECT_EQ(calc.embrasures[0].placement2, 1);
  EXPECT_TRUE(calc.placements[0].embrasure_links.empty());
  // The opening is still listed at the side that was found; this is what lets the deletion below
  // remove it.
  EXPECT_EQ(calc.placements[1].embrasure_links, std::vector<int32_t>{0});
  // With one side missing the opening joins nothing, so the rooms stay in separate groups.
  EXPECT_EQ(groups(calc), (std::vector<int32_t>{1, 2}));
  // There is no result to check: the call must simply get through an opening whose first index is
  // -1.
  calc.validate();
  calc.delete_placement(1);
  EXPECT_EQ(calc.embrasure_count(), 0);
  EXPECT_EQ(calc.placement_count(), 1);
}

TEST(IntModelData, ClearOperations) {
  TCalc calc;
  build(calc, 2, {{0, 1}});
  calc.placement_index = calc.embrasure_index = 1;
  // Set to a value that two rooms would not give, so that the last check can tell a kept number
  // from a recomputed one.
  calc.next_placement_number = 9;
  calc.clear_embrasures();
  calc.clear_placements();
  // The sum is zero only if both lists are empty and last_group is back at 0, given that none of
  // them is negative.
  EXPECT_EQ(calc.placement_count() + calc.embrasure_count() + calc.last_group, 0);
  EXPECT_EQ(calc.placement_index, -1);
  EXPECT_EQ(calc.embrasure_index, -1);
  EXPECT_EQ(calc.next_placement_number, 9);
}

TEST(IntModelData, FieldTablesFollowTheColumns) {
  const auto& rooms = int_model_placement_fields();
  _RARADURU_INT_MODEL_PLACEMENT_ room;
  // This reader reports every column as NULL, so each field takes the value its table gives for
  // NULL.
  rooms.read_row(room, [](QLatin1String, QString&) { return true; });
  EXPECT_EQ(room.free_volume_percent, 80.0) << "NULL free volume reads as 80";
  EXPECT_EQ(room.width, legacy_null_double);
  _RARADURU_INT_MODEL_CALC_PARAMETR_ p;
  // Set to 5 first, so that the 0 below proves the NULL was written over an old value and not just
  // skipped.
  p.fire_time_second = 5;
  int_model_param_fields().read_row(p, [](QLatin1String, QString&) { return true; });
  EXPECT_EQ(p.max_calc_time_second, -1);
  EXPECT_EQ(p.fire_time_second, 0);
  EXPECT_EQ(p.id_last_status, -1);
  // cache order of the parameters: eight texts, then the extinguishing flag
  const auto& cache = int_model_param_fields().cache_fields();
  // The positions matter because cached values follow this order: a field added, removed or moved
  // shows up here as a changed size or index.
  ASSERT_EQ(cache.size(), 49u);
  EXPECT_STREQ(cache[7]->column, "report_format");
  EXPECT_STREQ(cache[8]->column, "fire_extinguishing_device");
  EXPECT_STREQ(cache[48]->column, "name_combustible_substance");
  EXPECT_EQ(int_model_embrasure_fields().cache_fields().size(), 16u);
  EXPECT_STREQ(int_model_embrasure_fields().cache_fields().back()->column, "scheme_link");
  // The room was read with a NULL name, which must be written to SQL just as an empty text is.
  EXPECT_EQ(rooms.sql(room, u"name"), sql_text(QString()));
}

// The model's own forms: embrasure_count passes of raising groups, and each room's name
// compared with every other room's. The relink and the validation must agree with them.
TEST(IntModelData, LargeCalculationMatchesTheLiteralAlgorithms) {
  // The fixed seed gives the same sequence of random numbers on every run, so a failure can be
  // repeated.
  std::mt19937 rng(14);
  TCalc calc;
  const int rooms = 300;
  calc.add_placements(rooms);
  // With 300 rooms and at most 280 different names, at least 20 rooms must repeat a name used
  // before.
  for (int i = 0; i < rooms; ++i) calc.placements[i].name = QStringLiteral("P%1").arg(rng() % 280);
  // The range includes -1, so some openings lead to the street, and both sides may fall on the
  // same room.
  std::uniform_int_distribution<int> side(-1, rooms - 1);
  calc.add_embrasures(450);
  for (auto& o : calc.embrasures) {
    o.placement1_number = side(rng);
    o.placement2_number = side(rng);
  }
  calc.update_links();
  std::vector<int32_t> group(rooms);
  // Every room starts as its own group, marked by its index.
  for (int i = 0; i < rooms; ++i) group[i] = i;
  for (int pass = 0; pass < calc.embrasure_count(); ++pass)
    for (const auto& o : calc.embrasures) {
      const int32_t a = calc.find_placement_by_number(o.placement1_number);
      const int32_t b = calc.find_placement_by_number(o.placement2_number);
      if (a < 0 || b < 0) continue;
      // Both sides take the larger mark. A pass carries the largest mark of a joined set at least
      // one opening further, so as many passes as there are openings are enough to reach every
      // room of it.
      group[a] = group[b] = std::max(group[a], group[b]);
    }
  std::vector<int32_t> seen;
  // The raw marks are turned into numbers from 1 in order of first appearance: marks 7, 3, 7
  // become 1, 2, 1. The mark is looked up in the list of seen marks before it is overwritten.
  for (int32_t& g : group) {
    const auto it = std::find(seen.begin(), seen.end(), g);
    if (it == seen.end()) seen.push_back(g);
    g = static_cast<int32_t>(std::find(seen.begin(), seen.end(), g) - seen.begin()) + 1;
  }
  EXPECT_EQ(groups(calc), group);
  EXPECT_EQ(calc.last_group, static_cast<int32_t>(seen.size()) - 1);

  calc.validate();
  std::vector<QString> unique_texts;
  // Validation reports other faults of these bare rooms too, so only the messages about repeated
  // names are kept, in the order they were given.
  for (const auto& e : calc.errors)
    if (e.text.endsWith(QStringLiteral("Наименование помещение должно быть уникальным."))) unique_texts.push_back(e.text);
  std::vector<QString> literal;
  for (int i = 0; i < rooms; ++i)
    for (int j = 0; j < rooms; ++j)
      if (i != j && calc.placements[i].name == calc.placements[j].name) {
        literal.push_back(QStringLiteral("Ошибка в параметрах помещения '") + calc.placements[i].name +
                          QStringLiteral("'. Наименование помещение должно быть уникальным."));
        // Stopping at the first match gives one message per room, not per pair: three rooms with
        // one name give three messages.
        break;
      }
  // Without this check two empty lists would agree and the comparison would prove nothing.
  EXPECT_FALSE(literal.empty());
  EXPECT_EQ(unique_texts, literal);
}

TEST(IntModelData, DerivedHazardRows) {
  TCalc calc;
  build(calc, 2, {});
  struct Row {
    const char* room;
    const char* dff;
    double time;
    double evacuation;
    bool first;
    int32_t kind;
  };
  // Evacuation time is 0.8 of the hazard time, so 100 gives 80 and 150 gives 120, while a NULL
  // time stays NULL. Every row equal to its room's smallest time is marked, so both rows at 100
  // are, and so is the only row of room 1 although it is NULL. The last row names no known room
  // and is not marked, but still gets its evacuation time and kind.
  const Row rows[] = {
      {"ID-R0", "OFP_T", 100, 80, true, 0},       {"ID-R0", "OFP_CO", 100, 80, true, 3},
      {"ID-R0", "OFP_DM", 150, 120, false, 1},    {"ID-R1", "OFP_O2", -1e300, -1e300, true, 2},
      {"ID-Rx", "OFP_HCL", 10, 8, false, 5},
  };
  for (const Row& r : rows) {
    const int32_t i = calc.data_res.add(1);
    calc.data_res[i].id_placement = r.room;
    calc.data_res[i].dff_name = r.dff;
    calc.data_res[i].fire_time_sec = r.time;
  }
  // The rows were added after the relink in build, so this call has to find their rooms by id
  // itself.
  calc.derive_data_res();
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(calc.data_res[i].evacuation_time, rows[i].evacuation) << i;
    EXPECT_EQ(calc.data_res[i].is_room_min, rows[i].first) << i;
    EXPECT_EQ(calc.data_res[i].danger_factor_kind, rows[i].kind) << i;
  }
  EXPECT_EQ(calc.data_res[4].placement, -1);
  // The smallest time is also kept on the room: 100 out of 100, 100 and 150.
  EXPECT_EQ(calc.placements[0].min_fire_time_sec, 100);
  EXPECT_EQ(calc.placements[1].min_fire_time_sec, -1e300) << "a NULL time stays NULL";
}

}  // namespace int_model_data_test
