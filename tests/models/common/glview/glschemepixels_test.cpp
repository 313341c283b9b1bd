// The OpenGL scheme views' pictures against references: Cyrillic and "²" in the names,
// zoom 1 and 2, a hovered room, a selected room and a selected link in each model's way;
// and texts outside any 8-bit code page printed as themselves.

#include "kv_glview_fixture.h"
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
