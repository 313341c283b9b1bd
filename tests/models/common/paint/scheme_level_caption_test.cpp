// A level's caption ("Уровень, м:3,3") with the program's own face: its text cell and its
// ink stay clear of the level's 3-pixel line, on every level.

#include <gtest/gtest.h>

#include <QImage>
#include <QLocale>

#include <algorithm>
#include <vector>

#include "models/common/kv_scheme.h"
#include "models/common/paint/kv_schemefont.h"
#include "models/common/paint/kv_schemepaint.h"

namespace scheme_level_caption_test {

// Two levels of two rooms joined by an opening, laid out and measured as the editor does.
struct TLevels {
  TkvSchemeData scheme;
  std::vector<int32_t> links[4];
  TLevels() {
    links[0] = {0};
    links[1] = {0};
    links[2] = {1};
    links[3] = {1};
    const std::vector<TkvSchemeRoom> rooms{{3.3, &links[0]}, {3.3, &links[1]}, {0, &links[2]}, {0, &links[3]}};
    const std::vector<TkvSchemeOpening> openings{{0, 1, 2.0, false}, {2, 3, 1.5, true}};
    std::vector<int32_t> opening_link;
    kv_scheme_layout(scheme, rooms, openings, opening_link);
    std::vector<TkvSchemeLegendRoom> legend;
    for (int32_t i = 0; i < 4; ++i) legend.push_back({QStringLiteral("Помещение %1").arg(i + 1), i == 0, i});
    kv_scheme_legend(scheme, legend, TkvSchemeFont::shared());
  }
};

// Mend: the caption stood one text height above the line, so its cell (and a comma's or
// "У"'s tail) reached the 3-pixel line; it now ends clear of it.
TEST(SchemeLevelCaption, CaptionClearOfItsLineWithTheProgramsFace) {
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  TLevels t;
  QLocale::setDefault(before);
  TkvSchemeFont& font = TkvSchemeFont::shared();
  SCOPED_TRACE(font.face_file(false).toStdString());
  ASSERT_EQ(t.scheme.canvas_level.size(), 2u);
  EXPECT_EQ(t.scheme.canvas_level[0].caption, QStringLiteral("Уровень, м:3,3"));
  QImage picture;
  kv_scheme_draw_canvas(t.scheme, 4, picture, font);
  for (const _TCANVAS_LEVEL_& c : t.scheme.canvas_level) {
    SCOPED_TRACE(c.caption.toStdString());
    const int32_t right = c.caption_x + font.text_width(c.caption, 8, false);
    const int32_t bottom = c.caption_y + font.text_height(c.caption, 8, false);
    // the pen of 3 pixels covers the rows y − 1 to y + 1
    const int32_t line_top = c.line_y1 - 1;
    EXPECT_LT(bottom, line_top) << "caption " << c.caption_y << ".." << bottom << ", line from " << line_top;
    EXPECT_GT(c.caption_y, c.area_bottom);
    // the ink: a white row between the caption's lowest dark pixel and the line
    int32_t lowest = -1;
    for (int32_t y = c.caption_y; y < line_top; ++y)
      for (int32_t x = c.caption_x; x < right; ++x)
        if (qGray(picture.pixel(x, y)) < 160) lowest = y;
    ASSERT_GE(lowest, 0);
    EXPECT_LT(lowest, line_top - 1);
  }
}

}  // namespace scheme_level_caption_test
