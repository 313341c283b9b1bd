// The OpenGL scheme views' pictures against references: Cyrillic and "²" in the names,
// zoom 1 and 2, a hovered room, a selected room and a selected link in each model's way;
// texts outside any 8-bit code page printed as themselves; the legend's texts within their
// measured ends.

#include <algorithm>

#include "kv_glview_fixture.h"
#include "models/common/paint/kv_schemepaint.h"
#include "support/kv_test_widgets.h"

namespace {

using kvglviewtest::GLViewTest;

class SchemePixels : public GLViewTest {
protected:
  QString Name(const char* what) const {
    return QStringLiteral("gl_%1_scheme_%2").arg(Zone() ? QStringLiteral("zon") : QStringLiteral("int"),
                                                 QString::fromUtf8(what));
  }
  // the link of three openings
  int32_t CountLink() {
    for (int32_t j = 0; j < static_cast<int32_t>(Scheme().canvas_link.size()); ++j)
      if (Scheme().canvas_link[j].n_embresure == 3) return j;
    ADD_FAILURE() << "no link of three openings";
    return 0;
  }
};

TEST_P(SchemePixels, ZoomOneAndTwo) {
  EXPECT_TRUE(kvtest::CompareWithReference(Paint(), Name("zoom1")));
  Wheel(20, QPoint(0, 0));
  ASSERT_EQ(View->zoom(), 2.0);
  EXPECT_TRUE(kvtest::CompareWithReference(Paint(), Name("zoom2")));
}

TEST_P(SchemePixels, HoveredRoomAndSelectedLink) {
  const TkvSchemeTableRow& row = Scheme().legends.items[3];
  Move(At((row.cell_left + row.cell_right) / 2, row.cell_bottom - 2));
  ASSERT_EQ(HoverIndex(), 3);
  Select(1, CountLink());
  View->refresh_scheme();
  EXPECT_TRUE(kvtest::CompareWithReference(Paint(), Name("hover_link")));
}

TEST_P(SchemePixels, SelectedFireRoom) {
  Select(0, 0);
  View->refresh_scheme();
  EXPECT_TRUE(kvtest::CompareWithReference(Paint(), Name("fire_room")));
}

INSTANTIATE_TEST_SUITE_P(Models, SchemePixels, ::testing::Values(1, 2), kvglviewtest::ModelName);

class SchemeLegendInk : public GLViewTest {
protected:
  // Dark pixels of a picture rectangle (right and bottom edges excluded), picture
  // coordinates mapped by the given shift.
  static int Ink(const QImage& image, QPoint at, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    int n = 0;
    for (int32_t y = top; y < bottom; ++y)
      for (int32_t x = left; x < right; ++x) {
        const QColor c = image.pixelColor(x + at.x(), y + at.y());
        n += std::min({c.red(), c.green(), c.blue()}) < 160 ? 1 : 0;
      }
    return n;
  }
};

// At zoom 1 the legend's texts leave blank the space between their measured end and the next
// column's sample (or the picture's edge), in the live view and in the picture saved as EMF.
TEST_P(SchemeLegendInk, TextsEndWhereTheLayoutMeasuredThem) {
  TkvSchemeData& s = Scheme();
  QImage picture;
  kv_scheme_draw_canvas(s, 5, picture, TkvSchemeFont::shared());
  const QImage shown = Paint();
  ASSERT_EQ(View->zoom(), 1.0);
  const QPoint origin = At(0, 0);
  // the whole legend is in sight at zoom 1
  ASSERT_LE(At(s.scheme_width, s.scheme_height).x(), shown.width());
  ASSERT_LE(At(s.scheme_width, s.scheme_height).y(), shown.height());
  const struct {
    const char* name;
    const QImage& image;
    QPoint at;
  } drawings[] = {{"view", shown, origin}, {"picture", picture, QPoint(0, 0)}};
  for (const auto& d : drawings) {
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(testing::Message() << d.name << " line " << i);
      const _TCANVAS_DESCRIPTION_& left = s.description1[i];
      const _TCANVAS_DESCRIPTION_& right = s.description2[i];
      // the texts themselves are drawn
      EXPECT_GT(Ink(d.image, d.at, left.text_x, left.text_y, left.text_right, left.text_bottom), 20);
      EXPECT_GT(Ink(d.image, d.at, right.text_x, right.text_y, right.text_right, right.text_bottom), 20);
      EXPECT_EQ(Ink(d.image, d.at, left.text_right, left.text_y, right.symbol_left, left.text_bottom), 0);
      EXPECT_EQ(Ink(d.image, d.at, right.text_right, right.text_y, s.scheme_width, right.text_bottom), 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Models, SchemeLegendInk, ::testing::Values(1, 2), kvglviewtest::ModelName);

class SchemeUnicode : public GLViewTest {};

// Narrowed to an 8-bit code page, "²" and the letters outside it would all print as "?".
TEST_P(SchemeUnicode, SuperscriptTwoAndCyrillicPrintAsThemselves) {
  const TkvSchemeTableRow row = Scheme().legends.items[0];
  const QRect cell(At(row.cell_left, row.cell_top), At(row.cell_right, row.cell_bottom));
  const QImage shown = Paint().copy(cell);
  ASSERT_TRUE(row.name_text.contains(QStringLiteral("Зал 50м²")));
  for (const char* other : {"Зал 50м?", "??? 50м²"}) {
    // the same layout with one name changed in the drawing only
    Scheme().legends.items[0].name_text = QString(row.name_text).replace(QStringLiteral("Зал 50м²"), QString::fromUtf8(other));
    View->refresh_scheme();
    EXPECT_NE(Paint().copy(cell), shown) << other;
  }
  Scheme().legends.items[0].name_text = row.name_text;
  View->refresh_scheme();
  EXPECT_EQ(Paint().copy(cell), shown);
}

INSTANTIATE_TEST_SUITE_P(Models, SchemeUnicode, ::testing::Values(1), kvglviewtest::ModelName);

}  // namespace
