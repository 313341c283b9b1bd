// The scheme in pixels: widening, the room table, levels, boxes, links, the legend, and the
// hit test, measured with a font of fixed widths.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "models/common/kv_scheme.h"
#include "support/kv_test_watchdog.h"

namespace {

// Regular texts 6 pixels a character, names (" - ...") 8, bold 2; 13 pixels high.
class TFixedMeasure : public TkvSchemeMeasure {
public:
  int32_t text_width(const QString& text, int32_t, bool bold) override {
    const int32_t per = bold ? 2 : text.startsWith(QStringLiteral(" - ")) ? 8 : 6;
    return per * static_cast<int32_t>(text.size());
  }
  int32_t text_height(const QString&, int32_t, bool) override { return 13; }
};

// A layout of rooms at given places, one level per list.
struct TLayout {
  TkvSchemeData s;
  std::vector<TkvSchemeLegendRoom> rooms;

  void level(double floor, const std::vector<std::pair<float, float>>& places) {
    TkvSchemeLevel lv;
    lv.floor_level = floor;
    for (const auto& p : places) {
      const int32_t i = static_cast<int32_t>(s.box.size());
      TkvSchemeBox b;
      b.placement = i;
      b.level = static_cast<int32_t>(s.level.size());
      s.box.push_back(b);
      s.state.push_back(p.first);
      s.state.push_back(p.second);
      s.state.insert(s.state.end(), 4, 0.0f);
      lv.box.push_back(i);
      rooms.push_back({QStringLiteral("R%1").arg(i + 1), false, i});
    }
    lv.n_box = static_cast<int32_t>(lv.box.size());
    s.level.push_back(lv);
    s.n_level = static_cast<int32_t>(s.level.size());
    s.n_box = static_cast<int32_t>(s.box.size());
  }
  void link(int32_t a, int32_t b, int32_t n, int32_t style) {
    TkvSchemeLink l;
    l.box1 = a;
    l.box2 = b;
    l.n_embresure = n;
    l.style = style;
    s.link.push_back(l);
    s.n_link = static_cast<int32_t>(s.link.size());
  }
  void legend(TkvSchemeMeasure* measure = nullptr) {
    // states are taken by pointer only once the array is complete
    for (size_t i = 0; i < s.box.size(); ++i) s.box[i].state = &s.state[i * 6];
    TFixedMeasure fixed;
    kv_scheme_legend(s, rooms, measure ? *measure : fixed);
  }
};

TEST(SchemeLegend, OneRoomSitsAtTheLevelsCorner) {
  TLayout t;
  t.level(0.0, {{0, 0}});
  t.legend();
  ASSERT_EQ(t.s.n_canvas_object, 1);
  EXPECT_EQ(t.s.canvas_object[0].rect_left, 40);
  EXPECT_EQ(t.s.canvas_object[0].rect_top, t.s.canvas_level[0].area_top);
  EXPECT_EQ(t.s.canvas_level[0].caption, QStringLiteral("Уровень, м:0"));
  EXPECT_EQ(t.s.scheme_width, 480);
  // the layout is freed
  EXPECT_EQ(t.s.n_box + t.s.n_level + t.s.n_link, 0);
  EXPECT_TRUE(t.s.box.empty());
}

TEST(SchemeLegend, WideningTable) {
  struct Case {
    const char* name;
    std::vector<std::pair<float, float>> places;
    int32_t width;  // W before the 80 of step 3
    double scale;
  };
  const Case cases[] = {
      {"scale 0.4 and 4 pixels apart widen to 5000", {{0, 0}, {10, 0}, {0, 1000}}, 5000, 5.0},
      {"far apart: no widening", {{0, 0}, {400, 0}, {0, 400}}, 400, 1.0},
      // boxes on one line 30 units apart can never be 50 pixels apart: the widening stops
      // when the scale stops growing
      {"one horizontal line closer than 50 units", {{0, 0}, {30, 0}}, 400, 1.0},
      {"one horizontal line, long", {{0, 0}, {30, 0}, {1000, 0}}, 1000, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kvtest::THangWatchdog watchdog(c.name, std::chrono::seconds(20));
    TLayout t;
    t.level(0.0, c.places);
    t.legend();
    EXPECT_EQ(t.s.scheme_width, c.width + 80);
    const _TCANVAS_LEVEL_& lv = t.s.canvas_level[0];
    float max_x = 0;
    for (const auto& p : c.places) max_x = std::max(max_x, p.first);
    EXPECT_EQ(lv.area_right, static_cast<int32_t>(40 + max_x * c.scale));
    EXPECT_EQ(t.s.canvas_object[1].rect_left, static_cast<int32_t>(c.places[1].first * c.scale + 40));
  }
}

TEST(SchemeLegend, TwelveRoomsInThreeColumnsOfFour) {
  TLayout t;
  std::vector<std::pair<float, float>> places;
  for (int i = 0; i < 12; ++i) places.push_back({(i % 4) * 200.0f, (i / 4) * 200.0f});
  t.level(0.0, places);
  t.rooms[5].name = QStringLiteral("Кухня-11");  // " - " + 8 characters: 88 pixels, the widest
  t.legend();
  const TkvSchemeTable& table = t.s.legends;
  ASSERT_EQ(table.count, 12);
  const int32_t wn = 2 * 6 + 10;  // "13"
  EXPECT_EQ(t.s.scheme_width, 480);
  EXPECT_EQ(table.items[0].cell_right - table.items[0].cell_left, 150);
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    const TkvSchemeTableRow& r = table.items[i];
    EXPECT_EQ(r.cell_left, table.table_left + 150 * (i / 4));
    EXPECT_EQ(r.cell_top, table.table_top + 18 * (i % 4));
    EXPECT_EQ(r.number_right - r.number_left, wn);
    EXPECT_EQ(r.number_x, r.number_left + (wn - 6 * static_cast<int32_t>(r.number_text.size())) / 2);
    EXPECT_EQ(r.name_x, r.number_right + 2);
  }
  EXPECT_EQ(table.table_right, 10 + 3 * 150 - 1);
  EXPECT_EQ(table.table_bottom, table.table_top + 4 * 18 - 1);
  // the title is centred on the width, the legend sits under the last level
  EXPECT_EQ(t.s.legends.title_x, (480 - 6 * static_cast<int32_t>(table.title.size())) / 2);
  EXPECT_EQ(t.s.label.caption_y, t.s.canvas_level.back().line_y1 + 18);
  EXPECT_EQ(t.s.description1[0].symbol_top, t.s.label.caption_bottom + 2);
  EXPECT_EQ(t.s.scheme_height, t.s.description1[2].text_bottom + 40);
}

TEST(SchemeLegend, LinksCountsAndHitBoxes) {
  TLayout t;
  t.level(3.0, {{0, 0}, {1000, 0}, {0, 800}, {500, 400}});
  t.level(0.0, {{0, 0}});
  t.link(0, 1, 3, 0);  // horizontal
  t.link(0, 2, 1, 1);  // vertical
  t.link(1, 3, 2, 2);  // oblique
  t.legend();
  ASSERT_EQ(t.s.n_canvas_link, 3);
  const auto& o = t.s.canvas_object;
  const _TCANVAS_LINK_& h = t.s.canvas_link[0];
  // "3" at the middle of its line
  EXPECT_EQ(h.count_x, o[0].center_x - ((o[0].center_x - o[1].center_x) + 6) / 2);
  EXPECT_EQ(h.count_y, o[0].center_y - ((o[0].center_y - o[1].center_y) + 13) / 2);
  EXPECT_EQ(t.s.canvas_link[1].count_x, 0);  // one opening shows no count
  EXPECT_EQ(h.hit_slanted, 0);
  EXPECT_EQ(h.hit_top, o[0].center_y - 2);
  EXPECT_EQ(t.s.canvas_link[1].hit_left, o[0].center_x - 2);
  EXPECT_EQ(t.s.canvas_link[2].hit_slanted, 1);
  EXPECT_EQ(t.s.canvas_level[0].caption, QStringLiteral("Уровень, м:3"));
  EXPECT_LT(t.s.canvas_level[0].line_y1, t.s.canvas_level[1].area_top);

  struct Probe {
    const char* name;
    int32_t x, y, kind, index;
  };
  const _TCANVAS_LINK_& slant = t.s.canvas_link[2];
  const int32_t mx = (o[1].center_x + o[3].center_x) / 2;
  const int32_t my = static_cast<int32_t>(mx * slant.hit_slope + slant.hit_offset);
  const TkvSchemeTableRow& row = t.s.legends.items[2];
  const Probe probes[] = {
      {"a room box", o[3].rect_left + 2, o[3].rect_top + 2, 0, 3},
      {"the horizontal line, 2 pixels off", (o[0].center_x + o[1].center_x) / 2, o[0].center_y + 2, 1, 0},
      {"the vertical line, 2 pixels off", o[0].center_x - 2, (o[0].center_y + o[2].center_y) / 2, 1, 1},
      {"on the oblique line", mx, my, 1, 2},
      {"beside the oblique line", mx, my + 6, -1, -1},
      {"a table row", row.cell_left + 3, row.cell_top + 3, 0, 2},
      {"the table's edge", t.s.legends.table_left, row.cell_top + 3, -1, -1},
      {"nowhere", 5, t.s.scheme_height - 2, -1, -1},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.name);
    int32_t kind = 7, index = 7;
    kv_scheme_hit_test(t.s, p.x, p.y, kind, index);
    EXPECT_EQ(kind, p.kind);
    EXPECT_EQ(index, p.index);
  }
}

TEST(SchemeLegend, StreetBoxIsNeverHit) {
  TLayout t;
  t.level(0.0, {{0, 0}, {1000, 0}});
  t.s.box[1].kind = 1;
  t.s.box[1].placement = 0;
  t.link(0, 1, 1, 0);
  t.rooms.pop_back();
  t.legend();
  const _TCANVAS_OBJECT_& street = t.s.canvas_object[1];
  EXPECT_EQ(street.kind, 2);
  EXPECT_EQ(street.caption, QStringLiteral("У"));
  EXPECT_EQ(street.room_index, -1);
  int32_t kind = 0, index = 0;
  // inside the street box, away from the link's line
  kv_scheme_hit_test(t.s, street.rect_right - 1, street.rect_bottom - 1, kind, index);
  EXPECT_EQ(kind, -1);
}

// Bold texts grow with the size as a real font does (one pixel a character per point), so
// a text measured one point smaller than it is drawn comes out a character count shorter.
class TPointMeasure : public TFixedMeasure {
public:
  int32_t text_width(const QString& text, int32_t points, bool bold) override {
    return bold ? points * static_cast<int32_t>(text.size()) : TFixedMeasure::text_width(text, points, bold);
  }
};

// The legend's texts, at the size the views draw them, end before the next column's sample
// and inside the picture.
TEST(SchemeLegend, LegendTextsAtTheirDrawnSizeFitTheirColumns) {
  struct Case {
    const char* name;
    std::vector<std::pair<float, float>> places;
  };
  const Case cases[] = {
      {"the legend sets the width", {{0, 0}}},
      {"levels wider than the legend", {{0, 0}, {10, 0}, {0, 1000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLayout t;
    t.level(0.0, c.places);
    TPointMeasure m;
    t.legend(&m);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const _TCANVAS_DESCRIPTION_& left = t.s.description1[i];
      const _TCANVAS_DESCRIPTION_& right = t.s.description2[i];
      EXPECT_LT(left.text_x + m.text_width(left.text, kSchemeLegendTextPoints, true), right.symbol_left);
      EXPECT_LE(right.text_x + m.text_width(right.text, kSchemeLegendTextPoints, true), t.s.scheme_width);
    }
  }
}

}  // namespace
