// The integral editor's room and opening lists: cells, optional columns dropped with their
// headers, NULL printed empty, and the current room through the sort map.

#include <QComboBox>
#include <QRadioButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include "models/integral/gui/u_fr_int_model.h"
#include "models/integral/u_rudoded_int_model.h"
#include "models/legacy/gui/u_fr_gb_cb.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/legacy/u_j_functions.h"
#include "ui/kv_stringgrid.h"

namespace {

// Checks the texts, columns and choices that the integral editor derives from a calculation,
// without ever showing the frame. The fixture builds the frame and puts three rooms into the
// calculation it holds. Each test changes that data directly, calls the frame's own fill or update
// method, and then reads grid cells and widget states back. The fill call has to come after the
// change, because a grid keeps its old cells until it is filled again. Cells are addressed by
// position after unused columns have gone, so a position can differ from the number in the header.
class IntModelListsTest : public ::testing::Test {
protected:
  IntModelListsTest() {
    auto& c = *frame.calc;
    c.add_placements(3);
    // The names are deliberately out of alphabetical order, so sorting really moves rows: sorted
    // row 1 is index 1 here and row 3 is index 0.
    const char* names[] = {"Склад", "Архив", "Зал"};
    for (int i = 0; i < 3; ++i) {
      auto& r = c.placements[i];
      r.name = QString::fromUtf8(names[i]);
      r.length = 5;
      r.width = 4;
      r.height = 3;
      r.free_volume_percent = 80;
      r.floor_level = 0;
      r.work_zone_level = 1.7;
      r.start_illumination = 33;
    }
    c.update_links();  // no openings: the rooms are not joined
  }
  TStringGrid* rooms() const { return frame.sg_placement->sg(); }
  // Reads as many cells as the grid has columns now, so comparing row 0 with a list checks the
  // count, the order and the headers of the remaining columns together.
  QStringList row(TStringGrid* g, int r) const {
    QStringList cells;
    for (int c = 0; c < g->ColCount(); ++c) cells << g->Cells(c, r);
    return cells;
  }
  Tfr_int_model_ frame;
};

TEST_F(IntModelListsTest, OptionalRoomColumnsDropWithTheirHeaders) {
  auto& c = *frame.calc;
  // This room also has a length and a width from the fixture, yet its size cell shows the area;
  // the next room, without an area, shows length by width.
  c.placements[0].area = 20;
  // One room with a value is enough to keep an optional column for the whole grid; rooms without
  // one show "-" in it.
  c.placements[1].vent_out_consumption_coeff = 2;
  c.placements[1].is_old_out_cc_unit = true;
  c.placements[2].ofp_t = -273.15;  // the lowest threshold shown
  c.placements[2].floor_level = legacy_null_double;
  frame.sg_placement_select();
  ASSERT_GT(c.last_group, 0);
  // 0-6, the exhaust flow (8), the heat threshold (10) and the group (13)
  ASSERT_EQ(rooms()->ColCount(), 10);
  EXPECT_EQ(row(rooms(), 0), (QStringList{"0", "1", "2", "3", "4", "5", "6", "8", "10", "13"}));
  EXPECT_EQ(rooms()->Cells(2, 1), QStringLiteral("20м² x 3м"));
  EXPECT_EQ(rooms()->Cells(2, 2), QStringLiteral("5м x 4м x 3м"));
  // Cells takes the column first, then the row. Row 0 is the header, so room index 1 is in row 2,
  // and position 7 carries header 8 because column 7 was dropped.
  EXPECT_EQ(rooms()->Cells(7, 2), QStringLiteral("2 кг/с"));
  EXPECT_EQ(rooms()->Cells(7, 1), QStringLiteral("-"));
  EXPECT_EQ(rooms()->Cells(8, 3), float_to_str(-273.15));
  EXPECT_EQ(rooms()->Cells(4, 3), QString());  // NULL level: empty, not -1e300
  EXPECT_FALSE(frame.p_placement_group->isHidden());
  EXPECT_EQ(frame.cb_name_fire_placement->cb->count(), 3);
  EXPECT_EQ(frame.cb_name_fire_placement->cb->currentIndex(), -1);

  // all joined: no group column and no warning
  c.last_group = 0;
  frame.sg_placement_select();
  EXPECT_EQ(rooms()->ColCount(), 9);
  EXPECT_TRUE(frame.p_placement_group->isHidden());
}

TEST_F(IntModelListsTest, CurrentRoomFollowsTheSortedRows) {
  frame.sg_placement_select();
  // The click on the name header reorders only the rows. Taking row 1 as index 0 would give Склад,
  // so the checks below fail unless current_room goes through the sort order.
  frame.sg_placement->j_fr_sg_1sgFixedCellClick(1, 0);  // by name: Архив, Зал, Склад
  rooms()->SetRow(1);
  ASSERT_EQ(rooms()->Cells(1, 1), QStringLiteral("Архив"));
  ASSERT_NE(frame.current_room(), nullptr);
  EXPECT_EQ(frame.current_room()->name, QStringLiteral("Архив"));
  rooms()->SetRow(3);
  EXPECT_EQ(frame.current_room()->name, QStringLiteral("Склад"));
}

TEST_F(IntModelListsTest, OpeningColumnsAndSlits) {
  auto& c = *frame.calc;
  c.add_embrasures(2);
  for (int e = 0; e < 2; ++e) {
    auto& o = c.embrasures[e];
    o.name = e == 0 ? QStringLiteral("Д1") : QStringLiteral("Л1");
    o.width = 1;
    o.height = 2;
    o.level = 0;
    o.consumption_coeff = 0.64;
    o.placement1_number = c.placements[0].number;
    // A second room number of -1 stands for the street, which the list prints as "На улицу".
    o.placement2_number = e == 0 ? c.placements[1].number : -1;
  }
  c.update_links();
  frame.sg_embrasure_select();
  TStringGrid* g = frame.sg_embrasure->sg();
  EXPECT_EQ(g->ColCount(), 9);
  EXPECT_EQ(g->Cells(3, 2), QStringLiteral("На улицу"));
  EXPECT_EQ(g->Cells(5, 1), QStringLiteral("дверь"));

  // One upper and one lower slit are set, each with only one of its values, so the cell must read
  // "Л-0.1м; Н-0.2м" with the current decimal separator. It sits at position 10 under header 11,
  // since column 10 is gone.
  c.embrasures[0].slit_h1 = 0.1;
  c.embrasures[0].slit_w2 = 0.2;
  c.embrasures[1].square = 1.5;
  c.embrasures[1].opening_temperature = 350;
  frame.sg_embrasure_select();
  // the close-time column goes, the opening temperature and the slits stay
  EXPECT_EQ(row(g, 0), (QStringList{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "11"}));
  const QString sep = decimal_separator();
  EXPECT_EQ(g->Cells(10, 1), QStringLiteral("Л-0") + sep + QStringLiteral("1м; Н-0") + sep + QStringLiteral("2м"));
  EXPECT_EQ(g->Cells(5, 2), QStringLiteral("окно"));
  EXPECT_EQ(g->Cells(4, 2), QStringLiteral("горизонтальный"));
  EXPECT_EQ(g->Cells(9, 1), QStringLiteral("-"));
}

TEST_F(IntModelListsTest, ErrorsAndReportOrders) {
  frame.calc->validate();  // rooms without a fire room or openings give messages
  ASSERT_GT(frame.calc->error_count(), 0);
  frame.sg_error_select();
  TStringGrid* errors = frame.sg_error->sg();
  EXPECT_EQ(errors->RowCount(), frame.calc->error_count() + 1);
  EXPECT_EQ(errors->Cells(1, 1), frame.calc->errors[0].text);

  auto& orders = frame.calc->reports;
  orders.add(2);
  orders[0].filename = QStringLiteral("Отчёт 1");
  orders[0].send_email = true;
  orders[0].generation_time = 12;
  // The second order gets only a file name, so its generation time prints as "-".
  orders[1].filename = QStringLiteral("Отчёт 2");
  frame.write_right = false;
  frame.fill_reports();
  TStringGrid* g = frame.sg_files_report_options->sg();
  EXPECT_EQ(row(g, 1), (QStringList{"1", "Отчёт 1", "Да", "", "-1", "", "12"}));
  EXPECT_EQ(g->Cells(6, 2), QStringLiteral("-"));
  Tj_fr_sb_control_* bar = frame.sg_files_report_options->j_fr_sb_control_1;
  EXPECT_FALSE(bar->sb_insert->isEnabled());  // shared files order nothing
  EXPECT_FALSE(bar->sb_ok->isEnabled());
  EXPECT_TRUE(bar->sb_view->isEnabled());
}

TEST_F(IntModelListsTest, PlacementChoicesFollowTheLoadAndTheFireRoom) {
  Raraduru_combustible_substances catalogue;
  catalogue.items.resize(2);
  catalogue.items[0].number = 0;
  catalogue.items[0].lin_speed = 0.01;
  catalogue.items[1].number = 1;
  catalogue.items[1].lin_speed = -1;  // a spill
  catalogue.item_count = 2;
  Raraduru_combustible_substances* saved = combustible_substances;
  // The global pointer now refers to a local object, so it must be put back before the test
  // returns. The EXPECT checks carry on after a failure, so the last line is still reached.
  combustible_substances = &catalogue;
  auto& p = frame.calc->params;
  // isHidden reports a widget's own hidden state, which works although the frame is never shown;
  // isVisible would be false for every button.
  const auto offered = [this] {
    QStringList shown;
    for (QRadioButton* rb : {frame.rb_geom_comb_subst_is_all_placement, frame.rb_geom_comb_subst_is_spill_square,
                             frame.rb_geom_comb_subst_is_w_l, frame.rb_geom_comb_subst_is_radius})
      if (!rb->isHidden()) shown << rb->objectName();
    return shown;
  };
  p.combustible_substance_number = 0;
  p.fire_placement_number = -1;
  frame.update_geometry_choices();
  EXPECT_EQ(offered(), QStringList{"rb_geom_comb_subst_is_all_placement"});

  // The fire room is stored by the room's number, not by its index in the list.
  p.fire_placement_number = frame.calc->placements[0].number;
  frame.update_geometry_choices();
  EXPECT_EQ(offered(), (QStringList{"rb_geom_comb_subst_is_all_placement", "rb_geom_comb_subst_is_w_l",
                                    "rb_geom_comb_subst_is_radius"}));
  frame.rb_geom_comb_subst_is_radius->click();
  EXPECT_FALSE(frame.p_r->isHidden());
  EXPECT_TRUE(frame.p_s->isHidden());

  // a spill: the circle goes unchecked, its edit with it
  p.combustible_substance_number = 1;
  frame.update_geometry_choices();
  EXPECT_EQ(offered(), (QStringList{"rb_geom_comb_subst_is_all_placement", "rb_geom_comb_subst_is_spill_square"}));
  EXPECT_FALSE(frame.rb_geom_comb_subst_is_radius->isChecked());
  EXPECT_TRUE(frame.p_r->isHidden());
  combustible_substances = saved;
}

}  // namespace
