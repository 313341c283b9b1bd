// Both OpenGL scheme views under Xvfb, driven at picture coordinates: zoom by the wheel and
// the glyph sizes it gives, panning keys in both keyboard layouts, "O" per model, hover,
// link hits, selection by click, the double click's swallowed press, centring, and a view
// without a usable context.

#include <QScrollBar>

#include "kv_glview_fixture.h"
#include "ui/kv_msgbox.h"

namespace {

using kvglviewtest::GLViewTest;

class SchemeView : public GLViewTest {};

TEST_P(SchemeView, WheelNotchesZoomAroundTheMouseWithinLimitsAndPickTheGlyphSize) {
  const QPoint mouse = Centre(2);
  Wheel(10, mouse);
  EXPECT_NEAR(View->zoom(), 1.5, 1e-6);
  EXPECT_EQ(View->glyph_points(8), 12);
  EXPECT_EQ(View->font_points(), 12);
  // the picture point under the mouse stayed there
  EXPECT_LE((Centre(2) - mouse).manhattanLength(), 2);
  Wheel(20, mouse);
  EXPECT_EQ(View->zoom(), 2.0);
  EXPECT_EQ(View->glyph_points(16), 32);
  const double panX = View->pan_x();
  Wheel(1, mouse);
  EXPECT_EQ(View->zoom(), 2.0);
  EXPECT_EQ(View->pan_x(), panX);
  Wheel(-40, mouse);
  EXPECT_EQ(View->zoom(), 0.2);
  EXPECT_EQ(View->glyph_points(8), 1);  // no glyphs: size-8 texts vanish
  Paint();
}

TEST_P(SchemeView, LettersPanFivePixelsInEitherLayoutAndCase) {
  const struct {
    const char* text;
    int dx, dy;
  } keys[] = {{"a", -5, 0}, {"A", -5, 0}, {"ф", -5, 0}, {"Ф", -5, 0}, {"d", 5, 0}, {"D", 5, 0},
              {"в", 5, 0},  {"В", 5, 0},  {"w", 0, 5},  {"W", 0, 5},  {"ц", 0, 5}, {"Ц", 0, 5},
              {"s", 0, -5}, {"S", 0, -5}, {"ы", 0, -5}, {"Ы", 0, -5}, {"x", 0, 0}};
  for (const auto& k : keys) {
    const double x = View->pan_x(), y = View->pan_y();
    Type(QString::fromUtf8(k.text));
    EXPECT_EQ(View->pan_x() - x, k.dx) << k.text;
    EXPECT_EQ(View->pan_y() - y, k.dy) << k.text;
  }
}

TEST_P(SchemeView, OKeyResetsThePanAndOnlyTheZoneAlsoTheZoom) {
  EXPECT_LE((At(0, 0) - QPoint(0, 0)).manhattanLength(), 1);
  for (const char* key : {"O", "щ"}) {
    Wheel(4, Centre(3));
    Type(QStringLiteral("dddwww"));
    ASSERT_GT((At(0, 0) - QPoint(0, 0)).manhattanLength(), 10);
    const double zoom = View->zoom();
    Type(QString::fromUtf8(key));
    EXPECT_EQ(View->zoom(), Zone() ? 1.0 : zoom) << key;
    EXPECT_EQ(View->font_points(), Zone() ? 8 : static_cast<int32_t>(zoom * 8)) << key;
    // the picture's top left corner shows at the view's top left again
    EXPECT_LE((At(0, 0) - QPoint(0, 0)).manhattanLength(), 1) << key;
  }
}

TEST_P(SchemeView, HoveringARowOutlinesItsBoxAndLeavingTheBoxTakesItAway) {
  const TkvSchemeTableRow& row = Scheme().legends.items[1];
  const _TCANVAS_OBJECT_& box = Scheme().canvas_object[1];
  const QPoint outline = At(box.rect_left - 1, (box.rect_top + box.rect_bottom) / 2);
  EXPECT_NE(Paint().pixel(outline), qRgb(239, 216, 5));
  Move(At((row.cell_left + row.cell_right) / 2, row.cell_bottom - 2));
  EXPECT_EQ(HoverKind(), 0);
  EXPECT_EQ(HoverIndex(), 1);
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(Paint().pixel(outline), qRgb(239, 216, 5));
  // from the row onto its box: the same element, no notice
  Move(Centre(1));
  EXPECT_EQ(Changes, 1);
  // from the box onto empty drawing: the highlight goes without a notice
  Move(At(Empty().x(), Empty().y()));
  EXPECT_EQ(HoverKind(), -1);
  EXPECT_EQ(Changes, 1);
  EXPECT_NE(Paint().pixel(outline), qRgb(239, 216, 5));
}

TEST_P(SchemeView, ALinkIsHitWithinTwoPixelsOfItsLine) {
  const TkvSchemeData& s = Scheme();
  int tested = 0;
  for (int32_t j = 0; j < static_cast<int32_t>(s.canvas_link.size()); ++j) {
    const _TCANVAS_LINK_& l = s.canvas_link[j];
    const _TCANVAS_OBJECT_& a = s.canvas_object[l.object1];
    const _TCANVAS_OBJECT_& b = s.canvas_object[l.object2];
    const int32_t dx = b.center_x - a.center_x, dy = b.center_y - a.center_y;
    if (dx != 0 && dy != 0) continue;  // straight links: the tolerance across them is exact
    // a point of the line halfway between the boxes, then across it
    const int32_t mx = a.center_x + dx / 2, my = a.center_y + dy / 2;
    int32_t kind = 0, index = 0;
    kv_scheme_hit_test(s, mx, my, kind, index);
    if (kind != 1) continue;
    ++tested;
    const int32_t ax = dx == 0 ? 1 : 0, ay = dy == 0 ? 1 : 0;
    for (int32_t off : {-2, -1, 1, 2}) {
      Move(At(mx + ax * off, my + ay * off));
      EXPECT_EQ(HoverKind(), 1) << j << " off " << off;
      EXPECT_EQ(HoverIndex(), j) << j << " off " << off;
    }
    for (int32_t off : {-4, 4}) {
      Move(At(mx + ax * off, my + ay * off));
      EXPECT_NE(HoverKind(), 1) << j << " off " << off;
    }
  }
  EXPECT_GT(tested, 0);
}

TEST_P(SchemeView, AClickSelectsEmptySpaceClearsAndADoubleClicksNextPressIsIgnored) {
  Move(Centre(2));
  QTest::mouseClick(View, Qt::LeftButton, Qt::NoModifier, Centre(2));
  EXPECT_EQ(SelectedKind(), 0);
  EXPECT_EQ(SelectedIndex(), 2);
  EXPECT_EQ(Clicks, 1);
  const int changes = Changes;
  const QPoint empty = At(Empty().x(), Empty().y());
  Move(empty);
  QTest::mouseClick(View, Qt::LeftButton, Qt::NoModifier, empty);
  EXPECT_EQ(SelectedKind(), -1);
  EXPECT_EQ(SelectedIndex(), -1);
  EXPECT_EQ(Changes, changes + 1);
  // a double click on a room: the frame's handler asks to skip the next press
  Move(Centre(3));
  QTest::mouseClick(View, Qt::LeftButton, Qt::NoModifier, Centre(3));
  QTest::mouseDClick(View, Qt::LeftButton, Qt::NoModifier, Centre(3));
  EXPECT_EQ(DoubleClicks, 1);
  EXPECT_EQ(SelectedIndex(), 3);
  Move(empty);
  QTest::mousePress(View, Qt::LeftButton, Qt::NoModifier, empty);
  QTest::mouseRelease(View, Qt::LeftButton, Qt::NoModifier, empty);
  EXPECT_EQ(SelectedKind(), 0);
  EXPECT_EQ(SelectedIndex(), 3);
  // the press after that counts again
  QTest::mouseClick(View, Qt::LeftButton, Qt::NoModifier, empty);
  EXPECT_EQ(SelectedIndex(), -1);
}

TEST_P(SchemeView, CentringBringsTheSelectedRoomsBoxToTheMiddle) {
  Wheel(6, Centre(0));
  Select(0, 4);
  View->center_selection();
  const QPoint c = Centre(4);
  EXPECT_LE(std::abs(c.x() - View->width() / 2), 1);
  EXPECT_LE(std::abs(c.y() - (View->height() / 2 - View->h_scroll()->height())), 1);
  // the bars follow as far as their ranges go
  const QScrollBar* h = View->h_scroll();
  EXPECT_EQ(h->value(), std::clamp(static_cast<int>(-View->pan_x()), h->minimum(), h->maximum()));
  // a link selected: nothing moves
  const double x = View->pan_x();
  Select(1, 0);
  View->center_selection();
  EXPECT_EQ(View->pan_x(), x);
}

INSTANTIATE_TEST_SUITE_P(Models, SchemeView, ::testing::Values(1, 2), kvglviewtest::ModelName);

class SchemeViewContext : public GLViewTest {
protected:
  void TearDown() override {
    TkvGLSchemeView::set_context_check({});
    SetKvMessageAnswerer({});
    GLViewTest::TearDown();
  }
};

TEST_P(SchemeViewContext, AContextThatCannotBeUsedIsReportedAndNothingPaints) {
  const struct {
    int32_t failure;
    const char* message;
  } cases[] = {{1, ":-)~ hrc == NULL"}, {2, "Could not MakeCurrent"}};
  for (const auto& k : cases) {
    QStringList messages;
    SetKvMessageAnswerer([&](TkvMessageKind, const QString& text, const QString&, QMessageBox::StandardButtons) {
      messages << text;
      return int(QMessageBox::Ok);
    });
    TkvGLSchemeView::set_context_check([&](QOpenGLWidget&) { return k.failure; });
    Make();
    Move(Centre(1));
    View->update();
    Paint();
    EXPECT_EQ(messages, QStringList{QString::fromUtf8(k.message)});
    EXPECT_FALSE(View->context_ok());
    EXPECT_EQ(View->frames_painted(), 0);
    // the pointer still works on the data
    EXPECT_EQ(HoverIndex(), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Models, SchemeViewContext, ::testing::Values(1), kvglviewtest::ModelName);

}  // namespace
