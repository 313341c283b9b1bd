// The rooms and openings tables of the zone editor: cell texts, the optional columns
// that drop with their headers, and the selected record after the user sorted.

#include "models/common/gui/kv_gridheaders.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/gui/u_fr_sg_search.h"
#include "models/legacy/u_j_functions.h"
#include "models/zone/gui/u_fr_zon_model_tables.h"
#include "models/zone/u_rudoded_zon_model.h"
#include "ui/kv_stringgrid.h"

#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>

namespace zon_tables_test {

class ZonTables : public ::testing::Test {
protected:
  void SetUp() override {
    // The expected cell texts are written with a point, as in "2.5м", so the separator is fixed
    // here and does not depend on the machine's locale. TearDown sets it to the zero character
    // again, because the setting is shared beyond this fixture.
    set_decimal_separator(QChar('.'));
    zon_set_placement_header(&Rooms);
    zon_set_embrasure_header(&Openings);
  }
  void TearDown() override { set_decimal_separator(QChar(0)); }
  // Appends one room and returns a reference into Calc.placements, so a test can change a field in
  // the same statement, before the next room is added. The id comes from the index: the first room
  // is "id-0", the second "id-1".
  _RARADURU_ZON_MODEL_PLACEMENT_& add_room(const char* name, double area) {
    const int i = Calc.placements.add(1);
    _RARADURU_ZON_MODEL_PLACEMENT_& p = Calc.placements[i];
    p.id = QStringLiteral("id-%1").arg(i);
    p.name = QString::fromUtf8(name);
    p.area = area;
    // With an area of -1 these three sizes make the size cell "4м x 2.5м x 3м"; with an area of 50
    // the cell is "50м² x 3м" and length and width are not shown.
    p.length = 4;
    p.width = 2.5;
    p.height = 3;
    p.free_volume_percent = 80;
    p.work_zone_level = 1.7;
    p.start_illumination = 50;
    return p;
  }
  // Reads just the ColCount visible columns, so the record id kept in the cell after the last
  // column is not part of the result.
  QStringList row(Tj_fr_sg_control_& t, int r) {
    QStringList texts;
    for (int c = 0; c < t.sg()->ColCount(); ++c) texts << t.sg()->Cells(c, r);
    return texts;
  }

  Raraduru_zon_model_calc Calc;
  Tj_fr_sg_control_ Rooms;
  Tj_fr_sg_control_ Openings;
};

TEST_F(ZonTables, RoomsShowTheirCellsAndUnsetNumbersEmpty) {
  // Area 50 is set here and -1 in the next room, so the two rows cover both forms of the size
  // cell.
  add_room("Холл", 50);
  add_room("Склад", -1).floor_level = 2.5;  // floor level of the first stays unset
  zon_fill_placement_table(&Rooms, Calc);
  // Seven columns are left when no room has a ventilation or smoke value and there are no extra
  // groups.
  ASSERT_EQ(Rooms.sg()->ColCount(), 7);
  EXPECT_EQ(row(Rooms, 1), QStringList({"1", "Холл", "50м² x 3м", "80%", "", "1.7", "50"}));
  EXPECT_EQ(row(Rooms, 2), QStringList({"2", "Склад", "4м x 2.5м x 3м", "80%", "2.5", "1.7", "50"}));
  EXPECT_EQ(row(Rooms, 0), QStringList({"0", "1", "2", "3", "4", "5", "6"}));
  // the id rides past the last column
  EXPECT_EQ(Rooms.sg()->Cells(7, 2), QStringLiteral("id-1"));
}

TEST_F(ZonTables, OptionalRoomColumnsDropWithTheirHeaders) {
  // Each case sets one optional value in the second room alone, which is enough to keep that
  // column for the whole table. The header row holds the columns' original numbers: "8" after "6"
  // means that column 7 was dropped and column 8 moved into its place.
  struct Case {
    const char* what;
    void (*set)(_RARADURU_ZON_MODEL_PLACEMENT_&);
    int32_t groups;
    QStringList header;
    QString cell;
  } cases[] = {
      {"supply", [](auto& p) { p.vent_in_consumption_coeff = 1.5; }, 0, {"0", "1", "2", "3", "4", "5", "6", "7"},
       "1.5 м³/с"},
      {"old exhaust", [](auto& p) { p.vent_out_consumption_coeff = 2; p.is_old_out_cc_unit = true; }, 0,
       {"0", "1", "2", "3", "4", "5", "6", "8"}, "2 кг/с"},
      {"smoke threshold", [](auto& p) { p.ofp_nu = 0.5; }, 0, {"0", "1", "2", "3", "4", "5", "6", "12"}, "0.5"},
      {"groups", [](auto&) {}, 1, {"0", "1", "2", "3", "4", "5", "6", "13"}, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starting from no rooms makes the second room "id-1" in each case and removes the value set
    // by the case before.
    Calc.placements.clear();
    add_room("Холл", 50);
    c.set(add_room("Склад", 40));
    Calc.extra_group_count = c.groups;
    zon_fill_placement_table(&Rooms, Calc);
    EXPECT_EQ(row(Rooms, 0), c.header);
    // The kept optional column stands at position 7 whatever its original number, which pushes the
    // id from column 7 to column 8.
    EXPECT_EQ(Rooms.sg()->Cells(7, 2), c.cell);
    EXPECT_EQ(Rooms.sg()->Cells(8, 2), QStringLiteral("id-1"));
  }
}

TEST_F(ZonTables, SelectedRoomFollowsTheSortedRow) {
  add_room("Б", 10);
  add_room("В", 20);
  add_room("А", 30);
  zon_fill_placement_table(&Rooms, Calc);
  // Row 0 is the header, so grid row 1 is record 0 while the rows are still in fill order.
  Rooms.sg()->SetRow(1);
  EXPECT_EQ(kv_selected_record(&Rooms, Calc.placement_count()), 0);
  Rooms.j_fr_sg_1sgFixedCellClick(1, 0);  // the name header: А, Б, В
  ASSERT_EQ(Rooms.sg()->Cells(1, 1), QStringLiteral("А"));
  Rooms.sg()->SetRow(1);
  // The sorted rows are А, Б, В, which are records 2, 0 and 1. Row 1 must therefore give 2 and row
  // 3 must give 1; taking the row number less one would give 0 and 2.
  EXPECT_EQ(kv_selected_record(&Rooms, Calc.placement_count()), 2);
  Rooms.sg()->SetRow(3);
  EXPECT_EQ(kv_selected_record(&Rooms, Calc.placement_count()), 1);

  // With no records the fill hides the grid, and the selection is -1 even though a row was
  // selected before.
  Calc.placements.clear();
  zon_fill_placement_table(&Rooms, Calc);
  EXPECT_TRUE(Rooms.sg()->isHidden());
  EXPECT_EQ(kv_selected_record(&Rooms, 0), -1);
}

TEST_F(ZonTables, OpeningsShowKindSizesAndSlits) {
  add_room("Холл", 50);
  add_room("Склад", 40);
  // Both openings are added before the references are taken, so no later add can move the records
  // under them.
  Calc.embrasures.add(2);
  _RARADURU_ZON_MODEL_EMBRESURE_& window = Calc.embrasures[0];
  window.name = QStringLiteral("Окно");
  // The second room is left unset, and the table shows that side as "На улицу".
  window.placement1 = 1;
  window.width = 1.2;
  window.height = 1.5;
  window.level = 0.9;
  window.consumption_coeff = 0.8;
  window.opening_temperature = 300;
  window.slit_h1 = 0.1;
  window.slit_w1 = 0.2;
  _RARADURU_ZON_MODEL_EMBRESURE_& hatch = Calc.embrasures[1];
  hatch.name = QStringLiteral("Люк");
  hatch.placement1 = 0;
  hatch.placement2 = 1;
  // The hatch has an area and no width or height, so its size cell is "0.5м²". Its unset level
  // gives an empty cell, while its unset opening temperature and slits give "-".
  hatch.square = 0.5;
  hatch.consumption_coeff = 0.6;
  zon_fill_embrasure_table(&Openings, Calc);
  // no closing time anywhere: that column went, the slits took its header
  EXPECT_EQ(row(Openings, 0), QStringList({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "11"}));
  EXPECT_EQ(row(Openings, 1), QStringList({"1", "Окно", "Склад", "На улицу", "вертикальный", "окно", "1.2м x 1.5м",
                                           "0.9", "0.8", "300", "Л-0.1м; В-0.2м"}));
  EXPECT_EQ(row(Openings, 2),
            QStringList({"2", "Люк", "Холл", "Склад", "горизонтальный", "люк", "0.5м²", "", "0.6", "-", "-"}));
}

// The search area offers the columns the table shows after a fill, not those of the fill
// before: a dropped column is no area, a column that came back is one again.
TEST_F(ZonTables, SearchAreasFollowTheColumnsLeft) {
  // Collects the entries of the search area's column box in the order they are offered.
  const auto areas = [](Tj_fr_sg_control_& t) {
    QStringList names;
    for (int i = 0; i < t.j_fr_sg_search_1->cb_cols->count(); ++i) names << t.j_fr_sg_search_1->cb_cols->itemText(i);
    return names;
  };
  add_room("Холл", 50).vent_in_consumption_coeff = 1.5;
  zon_fill_placement_table(&Rooms, Calc);
  EXPECT_TRUE(areas(Rooms).contains(QStringLiteral("Расход ППВ")));
  // The box has one entry more than the grid has columns that are not fixed, hence the 1 in the
  // sum.
  EXPECT_EQ(areas(Rooms).size(), 1 + Rooms.sg()->ColCount() - Rooms.sg()->FixedCols());
  // A value this far below zero counts as unset, so the refill drops the column and its search
  // area with it.
  Calc.placements[0].vent_in_consumption_coeff = -1e300;
  zon_fill_placement_table(&Rooms, Calc);
  EXPECT_FALSE(areas(Rooms).contains(QStringLiteral("Расход ППВ")));
  EXPECT_EQ(areas(Rooms).size(), 1 + Rooms.sg()->ColCount() - Rooms.sg()->FixedCols());

  Calc.embrasures.add(1);
  Calc.embrasures[0].name = QStringLiteral("Дверь");
  Calc.embrasures[0].placement1 = 0;
  Calc.embrasures[0].close_time = 60;
  zon_fill_embrasure_table(&Openings, Calc);
  EXPECT_TRUE(areas(Openings).contains(QStringLiteral("Время закрытия, с")));
  Calc.embrasures[0].close_time = -1e300;
  zon_fill_embrasure_table(&Openings, Calc);
  EXPECT_FALSE(areas(Openings).contains(QStringLiteral("Время закрытия, с")));
  EXPECT_EQ(areas(Openings).size(), 1 + Openings.sg()->ColCount() - Openings.sg()->FixedCols());
}

// The openings of one room: its references in their order, the same cells and drops.
TEST_F(ZonTables, OpeningsOfOneRoomListItsReferences) {
  add_room("Холл", 50);
  add_room("Склад", 40);
  Calc.embrasures.add(3);
  const char* names[] = {"Д1", "Д2", "Д3"};
  for (int i = 0; i < 3; ++i) {
    Calc.embrasures[i].name = QString::fromUtf8(names[i]);
    Calc.embrasures[i].placement1 = 1;
    Calc.embrasures[i].width = 1;
    Calc.embrasures[i].height = 2;
  }
  Calc.embrasures[2].close_time = 30;
  // The references are indexes into Calc.embrasures and their order is the row order: 2 gives Д3
  // in row 1 and 0 gives Д1 in row 2. Д2 is not listed.
  const std::vector<int32_t> refs = {2, 0};
  zon_fill_embrasure_table(&Openings, Calc, &refs);
  ASSERT_EQ(Openings.sg()->RowCount(), 3);
  EXPECT_EQ(Openings.sg()->Cells(1, 1), QStringLiteral("Д3"));
  EXPECT_EQ(Openings.sg()->Cells(1, 2), QStringLiteral("Д1"));
  // Column 0 numbers the rows shown, so Д1 has "2" here although its index in Calc is 0.
  EXPECT_EQ(Openings.sg()->Cells(0, 2), QStringLiteral("2"));
  // the close time of Д3 keeps its column; no window, no slits
  EXPECT_EQ(row(Openings, 0), QStringList({"0", "1", "2", "3", "4", "5", "6", "7", "8", "10"}));
  // An empty list is not the same as passing no list: it shows no openings and hides the grid,
  // though Calc still holds three.
  const std::vector<int32_t> none;
  zon_fill_embrasure_table(&Openings, Calc, &none);
  EXPECT_TRUE(Openings.sg()->isHidden());
}

}  // namespace zon_tables_test
