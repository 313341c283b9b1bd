// The network model's CAD geometry view: hand-filled outlines with both arrow colours, the
// number and people labels (against a reference picture), labels that stop at size 10 and
// vanish below 5 while the wheel zooms up to 10, segments without points (an empty sheet),
// points too far from each other for whole sheet sizes, arrow edges the points do not have,
// the mouse (no hover; a release where nothing lies clears the selection) and the page that
// makes the view on its first show, in the editor too.

#include <QScrollBar>
#include <QVBoxLayout>

#include <climits>

#include "kv_netglview_fixture.h"
#include "models/common/paint/kv_glyphcache.h"
#include "models/network/gui/u_fr_net_model.h"
#include "models/network/gui/u_gl_net_acad.h"
#include "support/kv_test_widgets.h"

// named: the area's files share unity translation units
namespace kvnetacadtest {

using kvnetglviewtest::Count;

// A rectangle of the geometry's own units (÷ 10 on the view), its points anticlockwise.
std::vector<TkvNetPoint> Square(double left, double bottom, double side) {
  return {{left, bottom, 0}, {left + side, bottom, 0}, {left + side, bottom + side, 0}, {left, bottom + side, 0}};
}

// Pixels no brighter than `limit` in every channel.
int Dark(const QImage& img, const QRect& area, int limit = 60) {
  int n = 0;
  const QRect a = area.intersected(img.rect());
  for (int y = a.top(); y <= a.bottom(); ++y)
    for (int x = a.left(); x <= a.right(); ++x) {
      const QRgb p = img.pixel(x, y);
      n += std::max({qRed(p), qGreen(p), qBlue(p)}) <= limit ? 1 : 0;
    }
  return n;
}

// Rows holding a dark pixel within the area: first to last.
int DarkRows(const QImage& img, const QRect& area) {
  int top = INT_MAX, bottom = -1;
  const QRect a = area.intersected(img.rect());
  for (int y = a.top(); y <= a.bottom(); ++y)
    for (int x = a.left(); x <= a.right(); ++x)
      if (Dark(img, QRect(x, y, 1, 1)) != 0) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  return bottom < 0 ? 0 : bottom - top + 1;
}

QRect Around(const QPoint& p, int r) { return QRect(p.x() - r, p.y() - r, 2 * r + 1, 2 * r + 1); }

class NetAcadView : public kvnetglviewtest::SchemePanelTest<TGL_net_acad> {
protected:

  // Segments "1" (a square 0..1000 with a blue arrow onto its bottom edge), "2" (a square
  // 1500..2500 with a red arrow onto its right edge and 15 people) and "3" without points.
  void FillTwo() {
    kvnetglviewtest::fill(Calc, {{"a", "", "1"}, {"b", "", "2"}, {"c", "", "3"}});
    _RARADURU_NET_MODEL_PLOT_& a = *Calc.segment(0);
    a.geometry.points = Square(0, 0, 1000);
    a.geometry.arrow_edge = 0;
    a.exit_opening_width = 1.2;
    _RARADURU_NET_MODEL_PLOT_& b = *Calc.segment(1);
    b.geometry.points = Square(1500, 0, 1000);
    b.geometry.arrow_edge = 1;
    b.exit_opening_width = 0;
    b.people_count = 15;
  }

  void Make(QSize size = QSize(400, 300)) { Show(size); }
  QPoint At(double x, double y) const { return View->geometry_to_widget(x, y); }
  void Wheel(int notches, const QPoint& p) {
    kvtest::SendMove(View, p);
    kvtest::SendWheel(View, notches, p);
  }
};

TEST_F(NetAcadView, OutlinesArrowsAndLabels) {
  FillTwo();
  Make();
  const QImage img = Paint();
  EXPECT_TRUE(kvtest::CompareWithReference(img, QStringLiteral("gl_net_acad_outlines")));
  EXPECT_EQ(View->scheme_width(), 250);
  EXPECT_EQ(View->scheme_height(), 100);
  EXPECT_DOUBLE_EQ(View->min_x(), 0);
  EXPECT_DOUBLE_EQ(View->max_x(), 250);

  // green outlines on a white sheet, grey past its margin
  for (const QPoint& p : {At(500, 1000), At(0, 500), At(2500, 800), At(2000, 1000)})
    EXPECT_GE(Count(img, Around(p, 1), 0, 255, 0), 1) << p.x() << "," << p.y();
  EXPECT_GE(Count(img, Around(At(200, 800), 3), 255, 255, 255), 49);
  EXPECT_GE(Count(img, Around(At(-50, 500), 2), 255, 255, 255), 25) << "the margin is white";
  EXPECT_GE(Count(img, Around(At(2700, 500), 2), 179, 179, 179), 25) << "past the margin: the background";

  // "1": blue arrow from 20 units inside onto the middle of its bottom edge; "2": red onto its right edge
  EXPECT_GE(Count(img, Around(At(500, 150), 1), 0, 0, 255), 1);
  EXPECT_GE(Count(img, Around(At(500, 30), 2), 0, 0, 255), 6) << "the arrow's head";
  EXPECT_GE(Count(img, Around(At(2350, 500), 1), 255, 0, 0), 1);
  EXPECT_GE(Count(img, Around(At(2470, 500), 2), 255, 0, 0), 6) << "the arrow's head";
  EXPECT_EQ(Count(img, Around(At(500, 150), 40), 255, 0, 0), 0);
  EXPECT_EQ(Count(img, Around(At(2350, 500), 40), 0, 0, 255), 0);

  // the numbers at the outlines' centres: black ink on a box of the arrow's colour
  const QRect one = Around(At(500, 500), 12);
  EXPECT_GE(Dark(img, one), 5);
  EXPECT_GE(Count(img, one, 0, 0, 255), 10);
  const QRect two = Around(At(2000, 500), 12);
  EXPECT_GE(Dark(img, two), 5);
  EXPECT_GE(Count(img, two, 255, 0, 0), 10);
  // 15 people just right of and below the first point, in the sheet's margin
  const QPoint people = At(1520, -20);
  EXPECT_GE(Dark(img, QRect(people.x(), people.y(), 25, 16)), 8);
  EXPECT_EQ(Dark(img, QRect(At(0, -20).x(), people.y(), 25, 16)), 0) << "no people on \"1\"";
}

TEST_F(NetAcadView, LabelsStopAtSizeTenAndVanishBelowFiveWhileTheWheelZoomsToTen) {
  kvnetglviewtest::fill(Calc, {{"a", "", "8"}});
  Calc.segment(0)->geometry.points = Square(0, 0, 1000);
  Calc.segment(0)->exit_opening_width = 1;
  Make();
  EXPECT_EQ(View->label_points(), 10);
  TkvGlyphCache& cache = TkvGlyphCache::shared();
  const int ten = static_cast<int>(cache.glyph(U'8', 10, false)->box_height);
  const auto ink = [&] { return DarkRows(Paint(), Around(At(500, 500), 80)); };
  EXPECT_EQ(ink(), ten);
  Wheel(20, At(500, 500));
  ASSERT_DOUBLE_EQ(View->zoom(), 2.0);
  EXPECT_EQ(View->label_points(), 10);
  EXPECT_EQ(ink(), ten) << "not 20";
  Wheel(400, At(500, 500));
  EXPECT_DOUBLE_EQ(View->zoom(), 10.0);
  EXPECT_EQ(ink(), ten);
  // back to 0.45: glyph size 4 draws nothing, neither ink nor box
  Wheel(-400, At(500, 500));
  Wheel(5, At(500, 500));
  ASSERT_NEAR(View->zoom(), 0.45, 1e-9);
  EXPECT_EQ(View->label_points(), 4);
  const QImage small = Paint();
  EXPECT_EQ(Dark(small, Around(At(500, 500), 12)), 0);
  EXPECT_EQ(Count(small, Around(At(500, 500), 8), 0, 0, 255), 0);
  Wheel(2, At(500, 500));
  EXPECT_EQ(View->label_points(), 5);
  EXPECT_GT(Dark(Paint(), Around(At(500, 500), 12)), 0);
}

TEST_F(NetAcadView, NoPointsGiveAnEmptySheet) {
  kvnetglviewtest::fill(Calc, {{"a", "", "1"}, {"b", "a", "2"}});
  Calc.segment(0)->people_count = 4;
  Make();
  EXPECT_EQ(View->scheme_width(), 0);
  EXPECT_EQ(View->scheme_height(), 0);
  const QImage img = Paint();
  const QRect area(0, 0, View->view_width(), View->view_height());
  EXPECT_EQ(Count(img, area, 179, 179, 179), area.width() * area.height());
  EXPECT_EQ(View->h_scroll()->maximum(), 0);
  // the home key and the wheel have nothing to fail on
  kvtest::SendText(View, QStringLiteral("o"));
  Wheel(3, QPoint(50, 50));
  EXPECT_EQ(Count(Paint(), area, 179, 179, 179), area.width() * area.height());
}

TEST_F(NetAcadView, FarPointsKeepTheSheetSizesWhole) {
  kvnetglviewtest::fill(Calc, {{"a", "", "1"}, {"b", "", "2"}});
  Calc.segment(0)->geometry.points = Square(-1e14, -1e14, 1000);
  Calc.segment(1)->geometry.points = Square(1e14, 1e14, 1000);
  Make();
  EXPECT_EQ(View->scheme_width(), 100000000);
  EXPECT_EQ(View->scheme_height(), 100000000);
  EXPECT_GE(View->h_scroll()->maximum(), 0);
  kvtest::SendText(View, QStringLiteral("o"));
  Paint();
}

TEST_F(NetAcadView, AnArrowEdgeThePointsDoNotHaveDrawsNoArrow) {
  const struct {
    int32_t edge;
    bool repeat_point;  // edge 0 without length
  } cases[] = {{-1, false}, {3, false}, {4, false}, {1000, false}, {INT_MAX, false}, {INT_MIN, false}, {0, true}};
  kvnetglviewtest::fill(Calc, {{"a", "", "1"}});
  Calc.segment(0)->geometry.points = Square(0, 0, 1000);
  Make();
  for (const double width : {1.0, 0.0}) {
    const int r = width != 0 ? 0 : 255, b = width != 0 ? 255 : 0;
    for (const auto& c : cases) {
      _RARADURU_NET_MODEL_PLOT_& s = *Calc.segment(0);
      s.geometry.points = Square(0, 0, 1000);
      if (c.repeat_point) s.geometry.points[1] = s.geometry.points[0];
      // the points' capacity ends with them, so a read past them is caught
      s.geometry.points.shrink_to_fit();
      s.geometry.arrow_edge = c.edge;
      s.exit_opening_width = width;
      View->update();
      const QImage img = Paint();
      EXPECT_GE(Count(img, Around(At(0, 500), 1), 0, 255, 0), 1) << c.edge;
      EXPECT_EQ(Count(img, img.rect(), r, 0, b), 0) << c.edge << " width " << width;
      const QPoint centre = c.repeat_point ? At(250, 500) : At(500, 500);
      EXPECT_GE(Dark(img, Around(centre, 12)), 5) << "the number is still drawn";
    }
    // the last edge before the closing one does carry the arrow
    Calc.segment(0)->geometry.points = Square(0, 0, 1000);
    Calc.segment(0)->geometry.arrow_edge = 2;
    View->update();
    EXPECT_GE(Count(Paint(), Around(At(500, 850), 2), r, 0, b), 3) << "width " << width;
  }
}

TEST_F(NetAcadView, NoHoverAndAReleaseOnNothingClearsTheSelection) {
  FillTwo();
  Make();
  // the scheme panel's rectangles lie far from what this view shows
  for (int32_t i = 0; i < Calc.count(); ++i) Calc.segment(i)->rect = TkvNetRect{5000, 5000, 5010, 5010};
  Calc.segment_view.selected = 1;
  const QPoint p = At(500, 500);
  kvtest::SendMove(View, p);
  EXPECT_EQ(Calc.segment_view.hovered, -1);
  Button(QEvent::MouseButtonPress, p, Qt::RightButton);
  Button(QEvent::MouseButtonRelease, p, Qt::RightButton);
  EXPECT_EQ(Calc.segment_view.selected, 1) << "only the left button selects";
  Button(QEvent::MouseButtonPress, p, Qt::LeftButton);
  Button(QEvent::MouseButtonRelease, p, Qt::LeftButton);
  EXPECT_EQ(Calc.segment_view.selected, -1);
  EXPECT_EQ(Changes, 1);
  Button(QEvent::MouseButtonPress, p, Qt::LeftButton);
  Button(QEvent::MouseButtonRelease, p, Qt::LeftButton);
  EXPECT_EQ(Changes, 1) << "nothing changed the second time";
}

TEST_F(NetAcadView, RightDragPansAndTheBarsFollow) {
  FillTwo();
  Make(QSize(200, 150));
  const QPoint before = At(500, 500);
  const int h = View->h_scroll()->value();
  Button(QEvent::MouseButtonPress, QPoint(100, 60), Qt::RightButton);
  kvtest::SendMove(View, QPoint(70, 80), Qt::RightButton);
  Button(QEvent::MouseButtonRelease, QPoint(70, 80), Qt::RightButton);
  EXPECT_EQ(At(500, 500), before + QPoint(-30, 20));
  EXPECT_EQ(View->h_scroll()->value(), h + 30);
  EXPECT_GE(Count(Paint(), Around(At(1500, 500), 1), 0, 255, 0), 1) << "the outline moved with the pan";
}

TEST_F(NetAcadView, ThePageMakesTheViewOnItsFirstShowWithSegments) {
  auto page = std::make_unique<QWidget>();
  page->resize(300, 200);
  kv_attach_net_acad_view(page.get(), Calc);
  page->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
  EXPECT_EQ(kv_net_acad_view(page.get()), nullptr) << "no segment: no view";
  page->hide();
  FillTwo();
  Calc.modified = true;
  page->show();
  TGL_net_acad* view = kv_net_acad_view(page.get());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->objectName(), QStringLiteral("GL_net_acad_panel"));
  EXPECT_TRUE(view->isVisible());
  EXPECT_TRUE(view->layout_dirty());
  EXPECT_TRUE(Calc.modified) << "the flag is left set";
  page->hide();
  Calc.modified = false;
  page->show();
  EXPECT_EQ(kv_net_acad_view(page.get()), view) << "made once";
  EXPECT_FALSE(view->layout_dirty());
  page->hide();
  Calc.set_segments({});
  page->show();
  EXPECT_TRUE(view->isHidden());
}

TEST_F(NetAcadView, TheNetworkEditorKeepsThePageHiddenAndHostsTheViewOnIt) {
  Tfr_net_model_ frame;
  frame.resize(700, 500);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  ASSERT_NE(frame.th_acad, nullptr);
  EXPECT_FALSE(frame.pc_net_model->isTabVisible(frame.pc_net_model->indexOf(frame.th_acad)));
  kvnetglviewtest::fill(*frame.calc, {{"a", "", "1"}});
  frame.calc->segment(0)->geometry.points = Square(0, 0, 1000);
  EXPECT_EQ(kv_net_acad_view(frame.th_acad), nullptr) << "nothing shows the page";
  // should it show all the same, it carries the view of the editor's own calculation
  frame.th_acad->show();
  TGL_net_acad* view = kv_net_acad_view(frame.th_acad);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->isVisible());
  QApplication::processEvents();
  EXPECT_EQ(view->scheme_width(), 100);
}

}  // namespace kvnetacadtest

namespace kvnetacadtest {

// The labels' rectangles within the white quad (view units, y up).
void ExpectInsideTheSheet(const TGL_net_acad& view) {
  const double left = std::trunc(view.min_x() - 10), right = std::trunc(view.max_x() + 10);
  const double bottom = std::trunc(view.min_y() - 10), top = std::trunc(view.max_y() + 10);
  for (const TkvNetAcadLabel& l : view.labels()) {
    SCOPED_TRACE(testing::Message() << l.text.toStdString() << " " << l.left << "," << l.bottom << " - " << l.right
                                    << "," << l.top << " in " << left << "," << bottom << " - " << right << "," << top);
    EXPECT_GT(l.right, l.left);
    EXPECT_GT(l.top, l.bottom);
    EXPECT_TRUE(left <= l.left && l.right <= right && bottom <= l.bottom && l.top <= top);
  }
}

// Mend: a label by the sheet's edge (the people count right of and below a lower first
// point, a number on a thin outline at the edge) moves inside the sheet at every zoom
// instead of straddling its edge; one that fits stays where it belongs.
TEST_F(NetAcadView, LabelsStayInsideTheSheet) {
  FillTwo();
  // "3": a thin strip along the right edge with a long number and people at its lower corner
  _RARADURU_NET_MODEL_PLOT_& c = *Calc.segment(2);
  c.number = QStringLiteral("123456");
  c.people_count = 1234;
  c.geometry.points = {{2500, 1000, 0}, {2500, 0, 0}, {2520, 0, 0}, {2520, 1000, 0}};
  Make(QSize(500, 300));
  Paint();
  ASSERT_EQ(View->labels().size(), 5u);
  for (const double zoom : {1.0, 0.6, 2.0, 10.0}) {
    SCOPED_TRACE(zoom);
    Wheel(zoom > View->zoom() ? 1 : -1, At(1000, 500));
    while (std::abs(View->zoom() - zoom) > 1e-9) {
      const double before = View->zoom();
      Wheel(zoom > before ? 1 : -1, At(1000, 500));
      if (View->zoom() == before) break;
    }
    Paint();
    ExpectInsideTheSheet(*View);
  }
  // back at zoom 1: the number of "1" stays centred on its outline, the people of "2" stand
  // above the sheet's lower edge with no ink below it
  kvtest::SendText(View, QStringLiteral("o"));
  const QImage img = Paint();
  ASSERT_DOUBLE_EQ(View->zoom(), 1.0);
  const std::vector<TkvNetAcadLabel> labels = View->labels();
  const TkvNetAcadLabel& one = labels[0];
  EXPECT_EQ(one.text, QStringLiteral("1"));
  EXPECT_NEAR((one.left + one.right) / 2, 50, 2);
  const TkvNetAcadLabel& fifteen = labels[2];
  ASSERT_EQ(fifteen.text, QStringLiteral("15"));
  EXPECT_DOUBLE_EQ(fifteen.left, 152);
  EXPECT_DOUBLE_EQ(fifteen.bottom, -10);
  const QPoint edge = At(1400, -100);
  EXPECT_EQ(Dark(img, QRect(edge.x(), edge.y() + 1, At(2800, -100).x() - edge.x(), 30)), 0) << "ink below the sheet";
  EXPECT_GE(Dark(img, QRect(At(1520, 100).x(), At(1520, 100).y(), 25, 16)), 8) << "the people count";
}

}  // namespace kvnetacadtest
