// The scheme panel's legend with the program's own face (the system's sans where "Tahoma"
// is missing): its columns measured from the glyphs the panel draws, every text clear of
// every sample and inside the sheet, and no ink beyond the sheet's right edge.

#include "eteitscheme_fixture.h"

#include "models/common/paint/kv_glyphcache.h"
#include "support/kv_test_widgets.h"

namespace kveteitschemetest {

class EteItSchemeLegendPanel : public EteItSchemeView {
protected:
  void SetUp() override { TkvSchemeFont::set_shared_face(QStringLiteral("Tahoma")); }
};

bool Overlap(const TkvEteItBox& a, const TkvEteItBox& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Mend: the rules' fixed column offsets let "Конечный участок с задержкой" run under the
// opening's sample and "Участок с задержкой" past the sheet's edge.
TEST_F(EteItSchemeLegendPanel, TextsClearOfTheSamplesAndInsideTheSheet) {
  Add(QStringLiteral("1"));
  Show(QSize(900, 420));
  const QImage shown = Paint();
  shown.save(kvtest::ScreenshotDir() + QStringLiteral("/gl_eteit_scheme_program_face.png"));
  const TkvEteItSchemeExtents& e = View->Extents();
  const TkvEteItLegendLayout& legend = View->Legend();
  EXPECT_EQ(legend.title_at, QPoint(kv_eteit_scheme_legend_left, KvEteItLegendTop(e)));
  TkvGlyphMeasure measure(TkvGlyphCache::shared());
  const auto inside = [&](const TkvEteItBox& r) {
    return r.left >= 0 && r.top >= 0 && r.right <= e.width && r.bottom <= e.height;
  };
  for (const TkvEteItLegendItem& item : legend.items) {
    const TkvEteItBox text{item.text_at.x(), item.text_at.y(),
                           item.text_at.x() + measure.text_width(item.text, kv_eteit_scheme_legend_points, false),
                           item.text_at.y() + measure.text_height(item.text, kv_eteit_scheme_legend_points, false)};
    SCOPED_TRACE(testing::Message() << item.text.toStdString() << " " << text.left << ".." << text.right << " sheet "
                                    << e.width << "x" << e.height);
    EXPECT_TRUE(inside(text));
    EXPECT_TRUE(inside(item.box));
    for (const TkvEteItLegendItem& other : legend.items) EXPECT_FALSE(Overlap(text, other.box));
  }
  // what the panel shows right of the sheet, along the legend, is its grey background
  const QPoint corner = At(e.width, KvEteItLegendTop(e));
  const QPoint bottom = At(e.width, e.height);
  ASSERT_LT(corner.x() + 1, shown.width());
  int ink = 0;
  for (int y = std::max(corner.y(), 0); y < std::min(bottom.y(), shown.height()); ++y)
    for (int x = corner.x() + 1; x < shown.width(); ++x) ink += qGray(shown.pixel(x, y)) < 140 ? 1 : 0;
  EXPECT_EQ(ink, 0);
}

}  // namespace kveteitschemetest
