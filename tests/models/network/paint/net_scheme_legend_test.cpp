// The scheme's legend with the program's own face (the system's sans where "Tahoma" is
// missing): every caption, as the face measures it, clear of every sample, and every text
// inside the sheet, which widens for a wide face (the reference pictures of the narrower
// Liberation Sans keep the sizes the rules give).

#include <gtest/gtest.h>

#include <QPainter>

#include <memory>
#include <vector>

#include "models/common/paint/kv_schemecanvas.h"
#include "models/common/paint/kv_schemefont.h"
#include "models/network/paint/kv_netschemepaint.h"
#include "models/network/u_rudoded_net_model.h"
#include "support/kv_test_widgets.h"

namespace net_scheme_legend_test {

// What a drawing put where: boxes (fills and outlines) and texts with their measured cells.
class TRecordingCanvas : public TkvSchemeCanvas {
public:
  using TkvSchemeCanvas::TkvSchemeCanvas;
  struct TText {
    QString text;
    TkvNetRect cell;
  };
  std::vector<TkvNetRect> boxes;
  std::vector<TText> texts;

  void fill_rect(int32_t left, int32_t top, int32_t right, int32_t bottom, QRgb) override {
    boxes.push_back({left, top, right, bottom});
  }
  void rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, QRgb, const QRgb*) override {
    boxes.push_back({left, top, right, bottom});
  }
  void ellipse(int32_t, int32_t, int32_t, int32_t, QRgb, const QRgb*) override {}
  void polyline(const QPoint*, int32_t, QRgb) override {}
  void bezier(const QPoint (&)[4], QRgb) override {}
  void text(int32_t x, int32_t y, const QString& s, int32_t points, QRgb) override {
    texts.push_back({s, {x, y, x + text_width(s, points), y + text_height(s, points)}});
  }
};

bool Overlap(const TkvNetRect& a, const TkvNetRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::string Str(const TkvNetRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

void OneSegment(Raraduru_net_model_calc& c) {
  std::vector<std::unique_ptr<_RARADURU_NET_MODEL_PLOT_>> list(1);
  list[0] = std::make_unique<_RARADURU_NET_MODEL_PLOT_>();
  list[0]->id = QStringLiteral("a");
  list[0]->number = QStringLiteral("1");
  c.set_segments(std::move(list));
  ASSERT_TRUE(c.build_tree());
  c.name = QStringLiteral("Склад");
}

// Mend: the legend's columns follow the face in use; the fixed offsets assumed a narrow face
// and let "Конечный участок с задержкой" run into the opening's sample and "Участок с
// задержкой" past the sheet.
TEST(NetSchemeLegend, CaptionsClearOfTheSamplesAndInsideTheSheetWithTheProgramsFace) {
  TkvSchemeFont& font = TkvSchemeFont::shared();
  SCOPED_TRACE(font.face_file(false).toStdString());
  Raraduru_net_model_calc c;
  OneSegment(c);
  if (HasFatalFailure()) return;
  const TkvNetSchemeLayout layout = kv_net_scheme_canvas_layout(c, font);
  ASSERT_GE(layout.extents.depth, 1);
  TRecordingCanvas canvas(font);
  kv_net_scheme_draw(canvas, c, layout);
  const TkvNetRect sheet{0, 0, c.scheme_width, c.scheme_height};
  const int32_t legend_top = layout.extents.legend_top;
  std::vector<TkvNetRect> samples;
  for (const TkvNetRect& b : canvas.boxes)
    if (b.top >= legend_top) samples.push_back(b);
  ASSERT_GE(samples.size(), 7u);
  int captions = 0;
  for (const TRecordingCanvas::TText& t : canvas.texts) {
    SCOPED_TRACE(t.text.toStdString() + " at " + Str(t.cell));
    EXPECT_TRUE(sheet.left <= t.cell.left && t.cell.right <= sheet.right && sheet.top <= t.cell.top &&
                t.cell.bottom <= sheet.bottom)
        << "sheet " << Str(sheet);
    if (t.cell.top < legend_top) continue;
    ++captions;
    for (const TkvNetRect& s : samples) EXPECT_FALSE(Overlap(t.cell, s)) << "sample " << Str(s);
  }
  EXPECT_EQ(captions, 8);  // the legend's title and its seven captions
  // the picture of that face, to look at
  kv_net_scheme_image(c, font).save(kvtest::ScreenshotDir() + QStringLiteral("/net_scheme_program_face.png"));
}

// The sheet holds the legend with a margin right of and below it; a legend that fits keeps
// the sizes of the rules (620 wide at least, 130 below the last row).
TEST(NetSchemeLegend, TheSheetGrowsOnlyForALegendThatDoesNotFit) {
  const struct {
    TkvNetLegendExtent legend;
    int32_t width, height;
  } cases[] = {
      {{0, 0}, 620, 196},
      {{590, 120}, 620, 196},   // right edge 610 and bottom 120 keep their margin of 10
      {{600, 121}, 630, 197},
      {{900, 200}, 930, 276},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.legend.width << "x" << c.legend.height);
    Raraduru_net_model_calc calc;
    OneSegment(calc);
    if (HasFatalFailure()) return;
    const TkvNetSchemeLayout layout = kv_net_scheme_layout(calc, 30, c.legend);
    EXPECT_EQ(layout.extents.width, c.width);
    EXPECT_EQ(layout.extents.height, c.height);
    EXPECT_EQ(layout.extents.legend_top, 66);
    EXPECT_EQ(layout.extents.root_right, c.width - 20);
    EXPECT_EQ(calc.segment(0)->rect.right, c.width - 20);
  }
}

}  // namespace net_scheme_legend_test
