// The scheme panel's legend with the program's own face (the system's sans where "Tahoma"
// is missing): its columns measured from the glyphs the panel draws, every caption clear of
// every sample and inside the sheet, and no ink beyond the sheet's right edge.

#include "kv_netglview_fixture.h"
#include "support/kv_test_widgets.h"

namespace netglview_legend_test {

using kvnetglviewtest::NetGLViewTest;

class NetSchemeLegendPanel : public NetGLViewTest {
protected:
  void SetUp() override { TkvSchemeFont::set_shared_face(QStringLiteral("Tahoma")); }
};

bool Overlap(const TkvNetRect& a, const TkvNetRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Inside(const TkvNetRect& r, int32_t width, int32_t height) {
  return 0 <= r.left && r.right <= width && 0 <= r.top && r.bottom <= height;
}

// Mend: the fixed column offsets let a wide face's captions run into the next sample and
// past the sheet.
TEST_F(NetSchemeLegendPanel, CaptionsClearOfTheSamplesAndInsideTheSheet) {
  Make({{"a", "", "1"}}, QSize(900, 420));
  const QImage shown = Paint();
  shown.save(kvtest::ScreenshotDir() + QStringLiteral("/gl_net_scheme_program_face.png"));
  const TkvNetSchemeExtents& e = View->layout().extents;
  const TkvNetLegendLayout& legend = View->legend();
  EXPECT_EQ(legend.title.top, e.legend_top);
  EXPECT_TRUE(Inside(legend.title, e.width, e.height));
  for (const TkvNetLegendItem& item : legend.items) {
    SCOPED_TRACE(testing::Message() << "caption " << item.caption.left << "," << item.caption.top << "-"
                                    << item.caption.right << "," << item.caption.bottom << " sheet " << e.width << "x"
                                    << e.height);
    EXPECT_TRUE(Inside(item.caption, e.width, e.height));
    EXPECT_TRUE(Inside(item.sample, e.width, e.height));
    for (const TkvNetLegendItem& other : legend.items) EXPECT_FALSE(Overlap(item.caption, other.sample));
  }
  // what the panel shows right of the sheet, along the legend, is its grey background
  const QPoint corner = At(e.width, e.legend_top);
  const QPoint bottom = At(e.width, e.height);
  ASSERT_LT(corner.x() + 1, shown.width());
  int ink = 0;
  for (int y = std::max(corner.y(), 0); y < std::min(bottom.y(), shown.height()); ++y)
    for (int x = corner.x() + 1; x < shown.width(); ++x) ink += qGray(shown.pixel(x, y)) < 140 ? 1 : 0;
  EXPECT_EQ(ink, 0);
}

}  // namespace netglview_legend_test
