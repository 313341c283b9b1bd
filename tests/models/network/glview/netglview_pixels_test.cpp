// The network scheme panel's pictures against references (one segment; a root with three
// start segments, straight and bent links; every role with the people mark, the crowd
// frame and Cyrillic and "²" labels), labels that stop growing at size 10, and no text at
// zoom 0.2.

#include <climits>

#include "kv_netglview_fixture.h"
#include "models/common/paint/kv_glyphcache.h"
#include "support/kv_test_widgets.h"

namespace {

using kvnetglviewtest::Count;
using kvnetglviewtest::NetGLViewTest;
using kvnetglviewtest::TRow;

// Every role: start (1), end (2), ordinary (0), opening with a parent (5), one without
// (6), and the two lag roles set as the results set them.
std::vector<TRow> role_tree() {
  return {{"r", "", "Выход²", false, 0, false},   {"o", "r", "П1", true},
          {"a", "o", "Ж12", false, 40, true},      {"s", "a", "7", false, 5},
          {"t", "a", "Лестница", false, 0, true},  {"e", "", "2"},
          {"q", "", "П9", true},                   {"z", "q", "3"}};
}

class NetSchemePixels : public NetGLViewTest {};

TEST_F(NetSchemePixels, References) {
  const struct {
    const char* name;
    std::vector<TRow> rows;
    int32_t width, height;
  } cases[] = {
      {"one_segment", {{"a", "", "1"}}, 620, 196},
      {"root_three", {{"r", "", "1"}, {"a", "r", "2"}, {"b", "r", "3"}, {"c", "r", "4"}}, 620, 40 + 3 * 26 + 130},
      {"roles", role_tree(), 620, 40 + 4 * 26 + 130},
  };
  for (const auto& c : cases) {
    Calc.segment_view = TkvNetViewIndices{};
    Make(c.rows, QSize(720, 420));
    if (std::string(c.name) == "roles") {
      Calc.segment(3)->role = kv_net_role_ordinary_lag;
      Calc.segment(5)->role = kv_net_role_end_lag;
      View->refresh_scheme();
    }
    EXPECT_EQ(View->layout().extents.width, c.width) << c.name;
    EXPECT_EQ(View->layout().extents.height, c.height) << c.name;
    EXPECT_TRUE(kvtest::CompareWithReference(Paint(), QStringLiteral("gl_net_scheme_%1").arg(c.name))) << c.name;
    Top.reset();
  }
}

TEST_F(NetSchemePixels, LabelsStopGrowingAtSizeTenAndCyrillicMatchesDigits) {
  Make({{"r", "", "8"}, {"a", "r", "Ж"}});
  // the ink of a label inside its box, at zoom 1 (size 7) and 2 (size 10, not 14)
  const auto ink_height = [&](int32_t i) {
    const QImage img = Paint();
    const QRect box = Box(i).adjusted(3, 3, -3, -3);
    int top = INT_MAX, bottom = -1;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x)
        if (std::max({qRed(img.pixel(x, y)), qGreen(img.pixel(x, y)), qBlue(img.pixel(x, y))}) < 200) {
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    return bottom - top + 1;
  };
  TkvGlyphCache& cache = TkvGlyphCache::shared();
  // faint edge rows may stay above the threshold
  EXPECT_NEAR(ink_height(0), cache.glyph(U'8', 7, false)->box_height, 1);
  EXPECT_NEAR(ink_height(1), cache.glyph(U'Ж', 7, false)->box_height, 1);
  const QPoint p = Middle(0);
  Move(p);
  Wheel(20, p);
  ASSERT_DOUBLE_EQ(View->zoom(), 2.0);
  EXPECT_NEAR(ink_height(0), cache.glyph(U'8', 10, false)->box_height, 1);
  EXPECT_NEAR(ink_height(1), cache.glyph(U'Ж', 10, false)->box_height, 1);
}

TEST_F(NetSchemePixels, NoTextAtZoomPointTwo) {
  Make(role_tree());
  const QPoint p = Middle(0);
  Move(p);
  Wheel(-20, p);
  ASSERT_DOUBLE_EQ(View->zoom(), 0.2);
  Leave();
  const QImage shown = Paint();
  EXPECT_TRUE(kvtest::CompareWithReference(shown, QStringLiteral("gl_net_scheme_zoom02")));
  // other labels of the same lengths draw the same picture; at zoom 1 they do not
  for (int32_t i = 0; i < Calc.count(); ++i) {
    QString& n = Calc.segment(i)->number;
    n = QString(n.size(), QChar(u'Ш'));
  }
  View->layout_changed();
  EXPECT_EQ(Paint(), shown);
  Type(QStringLiteral("o"));
  const QImage one = Paint();
  Calc.segment(0)->number = QStringLiteral("ЩЩЩЩЩЩ");
  View->layout_changed();
  EXPECT_NE(Paint(), one);
}

}  // namespace
