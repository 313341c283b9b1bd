// The zone model's scheme: the picture against its reference, the hover and the selection
// drawn over the shown picture, and the hit test on the records alone.

#include <gtest/gtest.h>

#include <QPainter>

#include "models/common/paint/kv_schemefont.h"
#include "models/zone/u_rudoded_zon_model.h"
#include "support/kv_test_widgets.h"

namespace {

// Two levels with a street box on each and links of every style and count.
void fill_two_levels(Raraduru_zon_model_calc& c) {
  const struct {
    const char* name;
    double floor;
  } rooms[] = {{"Зал", 0.0}, {"Коридор", 0.0}, {"Лестница", 0.0}, {"Холл", 3.3}, {"Офис", 3.3}};
  for (const auto& r : rooms) {
    const int32_t i = c.add_placements(1);
    c.placements[i].name = QString::fromUtf8(r.name);
    c.placements[i].floor_level = r.floor;
  }
  c.param.fire_placement_number = c.placements[0].number;
  const struct {
    int32_t a, b;
    double square;
    bool window;
  } openings[] = {{0, 1, 0, false}, {1, 0, 0, false}, {1, 2, 0, true}, {0, -1, 0, false},
                  {0, -1, 0, true}, {3, 4, 0, false}, {4, 3, 1, true}, {2, 3, 1, false},
                  {4, -1, 0, true}, {4, -1, 0, true}, {4, -1, 0, true}};
  for (const auto& o : openings) {
    const int32_t e = c.add_embrasures(1);
    c.embrasures[e].placement1_number = c.placements[o.a].number;
    c.embrasures[e].placement2_number = o.b >= 0 ? c.placements[o.b].number : -1;
    c.embrasures[e].square = o.square;
    c.embrasures[e].opening_temperature = o.window ? 350.0 : legacy_null_double;
  }
  c.relink();
}

class ZonScheme : public ::testing::Test {
 protected:
  void SetUp() override {
    TkvSchemeFont::set_shared_face(QStringLiteral("Liberation Sans"));
    kv_scheme_srand(52);
    fill_two_levels(c);
    c.draw.selected_kind = 1;
    c.draw.selected_index = 0;
    c.scheme_build();
    c.scheme_legend();
    c.scheme_draw_canvas();
  }
  void TearDown() override { TkvSchemeFont::set_shared_face(QStringLiteral("Tahoma")); }

  // The shown picture after a highlight at (x, y).
  QImage highlight(QImage& shown, int32_t x, int32_t y) {
    QPainter p(&shown);
    c.scheme_highlight_canvas(p, x, y);
    p.end();
    return shown;
  }

  Raraduru_zon_model_calc c;
};

TEST_F(ZonScheme, BuildAndLegendDropTheSelection) {
  EXPECT_TRUE(c.scheme_built);
  EXPECT_EQ(c.draw.selected_kind, -1);
  EXPECT_EQ(c.draw.selected_index, -1);
  EXPECT_EQ(c.draw.n_level + c.draw.n_box + c.draw.n_link, 0);
  EXPECT_EQ(c.draw.n_canvas_object, 7);
  for (int32_t i = 0; i < c.placement_count(); ++i) EXPECT_EQ(c.draw.canvas_object[i].room_index, i);
  EXPECT_EQ(c.embrasures[10].link_index, 5);
}

TEST_F(ZonScheme, PictureHoverAndSelection) {
  const QImage& picture = c.draw.canvas_bitmap;
  ASSERT_EQ(picture.size(), QSize(c.draw.scheme_width, c.draw.scheme_height));
  EXPECT_TRUE(kvtest::CompareWithReference(picture, QStringLiteral("zon_scheme")));

  // a room's box under the pointer: its table row and its box are lit
  QImage shown = picture.copy();
  const _TCANVAS_OBJECT_& room = c.draw.canvas_object[1];
  highlight(shown, room.rect_left + 3, room.rect_top + 3);
  EXPECT_EQ(c.draw.hover_kind, 0);
  EXPECT_EQ(c.draw.hover_index, 1);
  EXPECT_EQ(c.draw.drawn_hover_index, 1);
  EXPECT_TRUE(kvtest::CompareWithReference(shown, QStringLiteral("zon_scheme_hover")));

  // a link under the pointer and a room selected: the hover moves, the selection is drawn
  const _TCANVAS_LINK_& link = c.draw.canvas_link[0];
  const _TCANVAS_OBJECT_& a = c.draw.canvas_object[link.object1];
  const _TCANVAS_OBJECT_& b = c.draw.canvas_object[link.object2];
  const int32_t mx = (a.center_x + b.center_x) / 2;
  const int32_t my =
      link.hit_slanted ? static_cast<int32_t>(mx * link.hit_slope + link.hit_offset) : (a.center_y + b.center_y) / 2;
  c.draw.selected_kind = 0;
  c.draw.selected_index = 2;
  highlight(shown, mx, my);
  EXPECT_EQ(c.draw.hover_kind, 1);
  EXPECT_EQ(c.draw.hover_index, 0);
  EXPECT_TRUE(kvtest::CompareWithReference(shown, QStringLiteral("zon_scheme_selection")));

  // the same hover again draws nothing new; only the selection is drawn again
  const QImage before = shown.copy();
  highlight(shown, mx, my);
  EXPECT_EQ(shown, before);
}

TEST_F(ZonScheme, NothingIsDrawnForASelectionBeyondItsArray) {
  QImage shown = c.draw.canvas_bitmap.copy();
  c.draw.selected_kind = 0;
  c.draw.selected_index = c.placement_count();
  highlight(shown, 1, 1);
  EXPECT_EQ(shown, c.draw.canvas_bitmap);
  c.draw.selected_kind = 1;
  c.draw.selected_index = c.draw.n_canvas_link;
  highlight(shown, 1, 1);
  EXPECT_EQ(shown, c.draw.canvas_bitmap);
}

}  // namespace
