// The network scheme panel's navigation and highlights: wheel limits, right drag, the pan
// keys in both keyboard layouts, hover and selection of a segment with the opening above it
// (found through the tree even when numbers repeat), the wheel after the mouse left, and
// what the panel draws while the calculation loads or when drawing fails.

#include <QHBoxLayout>
#include <QScrollBar>

#include <stdexcept>

#include "kv_netglview_fixture.h"
#include "support/kv_test_messages.h"
#include "ui/kv_msgbox.h"

namespace {

using kvnetglviewtest::Count;
using kvnetglviewtest::NetGLViewTest;
using kvnetglviewtest::TRow;

// A taller tree than the view, so that the vertical bar has a range.
std::vector<TRow> tall_tree() {
  std::vector<TRow> rows{{"r", "", "1"}};
  for (int i = 0; i < 30; ++i) rows.push_back({"s" + std::to_string(i), "r", "7"});
  return rows;
}

class NetSchemeNavigation : public NetGLViewTest {};

TEST_F(NetSchemeNavigation, WheelStopsAtItsLimitsLeavingPanAndBarsAlone) {
  Make(tall_tree());
  const QPoint p = Middle(0);
  Move(p);
  for (const int notch : {1, -1}) {
    Wheel(notch * 40, p);
    EXPECT_DOUBLE_EQ(View->zoom(), notch > 0 ? 2.0 : 0.2);
    const double panX = View->pan_x(), panY = View->pan_y();
    const int h = View->h_scroll()->value(), v = View->v_scroll()->value();
    QApplication::processEvents();
    const int frames = View->frames_painted();
    Wheel(notch, p);
    EXPECT_DOUBLE_EQ(View->zoom(), notch > 0 ? 2.0 : 0.2);
    EXPECT_EQ(View->pan_x(), panX);
    EXPECT_EQ(View->pan_y(), panY);
    EXPECT_EQ(View->h_scroll()->value(), h);
    EXPECT_EQ(View->v_scroll()->value(), v);
    QApplication::processEvents();
    EXPECT_EQ(View->frames_painted(), frames) << "a step at the limit repaints nothing";
  }
}

TEST_F(NetSchemeNavigation, WheelKeepsThePointUnderTheMouseAndStopsAfterTheMouseLeft) {
  Make(kvnetglviewtest::small_tree());
  const QPoint p = Middle(2);
  Move(p);
  Wheel(6, p);
  EXPECT_NEAR(View->zoom(), 1.3, 1e-9);
  Move(p);
  EXPECT_EQ(Calc.segment_view.hovered, 2) << "the same segment is still under the mouse";
  Leave();
  EXPECT_EQ(Calc.segment_view.hovered, -1);
  Wheel(3, p);
  EXPECT_NEAR(View->zoom(), 1.3, 1e-9) << "the wheel waits for the mouse to come back";
  Move(p);
  Wheel(1, p);
  EXPECT_NEAR(View->zoom(), 1.35, 1e-9);
}

TEST_F(NetSchemeNavigation, RightDragPansAndMovesTheBars) {
  Make(tall_tree(), QSize(500, 300));
  const QPoint from = Middle(0);
  const double panX = View->pan_x(), panY = View->pan_y();
  Button(QEvent::MouseButtonPress, from, Qt::RightButton);
  EXPECT_EQ(View->cursor().shape(), Qt::SizeAllCursor);
  Move(from + QPoint(-30, -40), Qt::RightButton);
  Move(from + QPoint(-50, -60), Qt::RightButton);
  Button(QEvent::MouseButtonRelease, from + QPoint(-50, -60), Qt::RightButton);
  EXPECT_EQ(View->pan_x(), panX - 50);
  EXPECT_EQ(View->pan_y(), panY + 60);
  EXPECT_EQ(View->h_scroll()->value(), static_cast<int>(-View->pan_x()));
  EXPECT_EQ(View->v_scroll()->value(), static_cast<int>(View->pan_y()));
  EXPECT_EQ(View->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(Calc.segment_view.selected, -1) << "a right button selects nothing";
}

// The bars page by 100 × zoom, step by 20 and 10, pan the view and give it the keyboard.
TEST_F(NetSchemeNavigation, ScrollBarsStepWithTheZoomAndPan) {
  Make(tall_tree(), QSize(500, 300));
  Move(Middle(0));
  Wheel(10, Middle(0));
  ASSERT_NEAR(View->zoom(), 1.5, 1e-9);
  EXPECT_EQ(View->h_scroll()->pageStep(), 150);
  EXPECT_EQ(View->v_scroll()->pageStep(), 150);
  EXPECT_EQ(View->h_scroll()->singleStep(), 20);
  EXPECT_EQ(View->v_scroll()->singleStep(), 10);
  View->v_scroll()->setFocus();
  View->v_scroll()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(View->pan_y(), View->v_scroll()->value());
  View->h_scroll()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(View->pan_x(), -View->h_scroll()->value());
  EXPECT_EQ(Top->focusWidget(), View);
}

TEST_F(NetSchemeNavigation, PanKeysInBothLayoutsAndTheHomeKey) {
  Make(tall_tree(), QSize(500, 300));
  const double homeX = View->pan_x(), homeY = View->pan_y();
  const int h = View->h_scroll()->value(), v = View->v_scroll()->value();
  const struct {
    const char* keys;
    double dx, dy;
  } cases[] = {{"aAфФ", -5, 0}, {"dDвВ", 5, 0}, {"wWцЦ", 0, 5}, {"sSыЫ", 0, -5}, {"x7", 0, 0}};
  for (const auto& k : cases) {
    for (const QChar c : QString::fromUtf8(k.keys)) {
      const double x = View->pan_x(), y = View->pan_y();
      Type(QString(c));
      EXPECT_EQ(View->pan_x(), x + k.dx) << QString(c).toStdString();
      EXPECT_EQ(View->pan_y(), y + k.dy) << QString(c).toStdString();
    }
  }
  EXPECT_EQ(View->h_scroll()->value(), h) << "the keys leave the bars";
  EXPECT_EQ(View->v_scroll()->value(), v);
  for (const char* home : {"o", "Щ"}) {
    Move(Middle(0));
    Wheel(4, Middle(0));
    Type(QStringLiteral("a"));
    Type(QString::fromUtf8(home));
    EXPECT_DOUBLE_EQ(View->zoom(), 1.0) << home;
    EXPECT_EQ(View->pan_x(), homeX) << home;
    EXPECT_EQ(View->pan_y(), homeY) << home;
  }
  EXPECT_EQ(Keys, 18 + 2 * 2) << "every key reaches the frame";
}

// Two openings with equal numbers above two segments with equal numbers: the pair is the
// tree's, so the frame spans the right boxes and the selection holds the right indexes.
TEST_F(NetSchemeNavigation, HoverFramesThePairCyanAndAClickTurnsItBlue) {
  Make({{"r", "", "1"},
        {"o1", "r", "5", true},
        {"a", "o1", "7"},
        {"o2", "r", "5", true},
        {"b", "o2", "7"},
        {"x", "b", "8"}});
  const struct {
    int32_t hit, index, partner, decoy;
  } cases[] = {{4, 4, 3, 1}, {3, 4, 3, 2}, {2, 2, 1, 3}};
  for (const auto& c : cases) {
    Leave();
    Calc.segment_view.selected = Calc.segment_view.selected_opening = -1;
    Changes = 0;
    Move(Middle(c.hit));
    EXPECT_EQ(Calc.segment_view.hovered, c.index) << c.hit;
    EXPECT_EQ(Calc.segment_view.hovered_opening, c.partner) << c.hit;
    EXPECT_EQ(Changes, 1);
    QImage img = Paint();
    // one frame around both boxes: cyan beside the opening and beside the segment
    EXPECT_GT(Count(img, Box(c.partner, 2), 0, 255, 255), 10) << c.hit;
    EXPECT_GT(Count(img, Box(c.index, 2), 0, 255, 255), 10) << c.hit;
    EXPECT_EQ(Count(img, Box(c.decoy, 2), 0, 255, 255), 0) << c.hit;
    Button(QEvent::MouseButtonPress, Middle(c.hit), Qt::LeftButton);
    // released elsewhere: the last move's point counts
    Button(QEvent::MouseButtonRelease, Middle(0), Qt::LeftButton);
    EXPECT_EQ(Calc.segment_view.selected, c.index);
    EXPECT_EQ(Calc.segment_view.selected_opening, c.partner);
    img = Paint();
    EXPECT_EQ(Count(img, Box(c.index, 2), 0, 255, 255), 0);
    EXPECT_GT(Count(img, Box(c.partner, 2), 0, 0, 255), 10);
    EXPECT_GT(Count(img, Box(c.index, 2), 0, 0, 255), 10);
  }
  // a click on empty sheet clears the selection
  Move(At(Rect(0).right + 5, Rect(0).top - 20));
  Button(QEvent::MouseButtonPress, At(Rect(0).right + 5, Rect(0).top - 20), Qt::LeftButton);
  Button(QEvent::MouseButtonRelease, At(Rect(0).right + 5, Rect(0).top - 20), Qt::LeftButton);
  EXPECT_EQ(Calc.segment_view.selected, -1);
  EXPECT_EQ(Count(Paint(), View->rect(), 0, 0, 255), 0);
}

TEST_F(NetSchemeNavigation, CentringPutsTheSelectedPairInTheMiddle) {
  Make(tall_tree(), QSize(500, 300));
  Calc.segment_view.selected = 25;
  View->center_selection();
  const QPoint c = Middle(25);
  EXPECT_NEAR(c.x(), View->width() / 2, 2);
  EXPECT_NEAR(c.y(), View->height() / 2 - (View->height() - View->view_height()), 2);
  int32_t kind = -1, index = -1;
  View->element_at(c.x(), c.y(), kind, index);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(index, 25);
}

class NetSchemeStates : public NetGLViewTest {};

TEST_F(NetSchemeStates, NothingOfTheCalculationIsDrawnWhileItLoads) {
  Make(kvnetglviewtest::small_tree());
  bool loading = true;
  View->set_busy_test([&] { return loading; });
  View->layout_changed();
  QImage img = Paint();
  EXPECT_EQ(Count(img, View->rect(), 255, 255, 255), 0) << "no sheet";
  Move(Middle(2));
  EXPECT_EQ(Calc.segment_view.hovered, -1) << "the mouse reads nothing";
  loading = false;
  View->layout_changed();
  img = Paint();
  EXPECT_GT(Count(img, View->rect(), 255, 255, 255), 1000);
}

// A frame that shrinks the list and forgets to say so gets a picture, not a crash; once told,
// the panel lays the new tree out.
TEST_F(NetSchemeStates, AShrunkListWithoutNoticeDrawsWhatIsLeft) {
  Make(kvnetglviewtest::small_tree());
  kvnetglviewtest::fill(Calc, {{"r", "", "1"}, {"a", "r", "2"}});
  View->refresh_scheme();
  EXPECT_GT(Count(Paint(), View->rect(), 255, 255, 255), 1000);
  View->layout_changed();
  Paint();
  EXPECT_EQ(View->layout().nodes.size(), 2u);
}

// A panel whose drawing always fails.
class TFailingNetPanel : public TGL_net_model {
public:
  using TGL_net_model::TGL_net_model;
  int Draws = 0;

protected:
  void draw_sheet() override {
    ++Draws;
    throw std::runtime_error("no drawing");
  }
};

TEST_F(NetSchemeStates, ADrawingErrorIsReportedOnceUntilTheTreeChanges) {
  QStringList errors, infos, questions;
  bool yes = true;
  const TkvMessageAnswerer old = SetKvMessageAnswerer(kvtest::RecordingAnswerer(errors, infos, questions, yes));
  Make(kvnetglviewtest::small_tree());
  auto* failing = new TFailingNetPanel(Top.get(), Calc, {});
  Top->layout()->addWidget(failing);
  for (int i = 0; i < 3; ++i) {
    failing->update();
    QTest::qWait(20);
  }
  EXPECT_GE(failing->Draws, 2);
  EXPECT_EQ(errors, QStringList{QStringLiteral("Ошибка при попытке нарисовать схему.")});
  EXPECT_TRUE(failing->layout_dirty()) << "the next paint lays out again";
  failing->layout_changed();
  QTest::qWait(20);
  EXPECT_EQ(errors.size(), 2);
  SetKvMessageAnswerer(old);
}

TEST_F(NetSchemeStates, TwoPanelsInOneWindowDrawTheirOwnCalculation) {
  Raraduru_net_model_calc one, other;
  kvnetglviewtest::fill(one, kvnetglviewtest::small_tree());
  kvnetglviewtest::fill(other, {{"r", "", "1"}, {"a", "r", "2"}, {"b", "r", "3"}, {"c", "r", "4"}, {"d", "r", "5"}});
  Top = std::make_unique<QWidget>();
  auto* row = new QHBoxLayout(Top.get());
  auto* first = new TGL_net_model(Top.get(), one, {});
  auto* second = new TGL_net_model(Top.get(), other, {});
  for (TGL_net_model* panel : {first, second}) {
    panel->setFixedSize(640, 400);
    row->addWidget(panel);
  }
  Top->resize(1300, 420);
  Top->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Top.get()));
  QApplication::processEvents();
  const QImage a = first->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  const QImage b = second->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  // green boxes: 2 start segments and the legend's sample in the first, 4 and the sample
  // in the second
  const int ga = Count(a, a.rect(), 0, 255, 0), gb = Count(b, b.rect(), 0, 255, 0);
  const double box = one.segment(3)->rect.right - one.segment(3)->rect.left;
  EXPECT_NEAR(double(gb) / ga, (4 * box + 30) / (2 * box + 30), 0.1) << ga << " " << gb;
  EXPECT_EQ(first->layout().extents.rows, 2);
  EXPECT_EQ(second->layout().extents.rows, 4);
  // the second one's glyph pages go with it; the first one's stay and draw the same
  ASSERT_FALSE(second->atlas_pages().empty());
  delete second;
  first->update();
  QApplication::processEvents();
  EXPECT_EQ(first->grabFramebuffer().convertToFormat(QImage::Format_RGB32), a);
}

}  // namespace

namespace {

using kvnetglviewtest::NetGLViewTest;

class NetSchemeMakers : public NetGLViewTest {};

// The frames make their panel through the makers; none registered means none made.
TEST_F(NetSchemeMakers, TheRegisteredMakersMakeEachModelsPanel) {
  Raraduru_net_model_calc net;
  kvnetglviewtest::fill(net, kvnetglviewtest::small_tree());
  Raraduru_net_ms_model_calc ms;
  std::vector<std::unique_ptr<_RARADURU_NET_MS_MODEL_PLOT_>> list;
  for (const char* parent : {"", "0", "0", "1"}) {
    auto s = std::make_unique<_RARADURU_NET_MS_MODEL_PLOT_>();
    s->id = QString::number(list.size());
    s->id_parent = QString::fromUtf8(parent);
    s->number = QStringLiteral("М%1").arg(list.size());
    list.push_back(std::move(s));
  }
  ms.set_segments(std::move(list));
  ASSERT_TRUE(ms.build_tree());
  Top = std::make_unique<QWidget>();
  EXPECT_EQ(kv_make_net_scheme_view(Top.get(), net, {}), nullptr);
  RegisterNetModelSchemeView();
  RegisterNetMsModelSchemeView();
  QWidget* a = kv_make_net_scheme_view(Top.get(), net, {});
  QWidget* b = kv_make_net_scheme_view(Top.get(), ms, {});
  ASSERT_NE(dynamic_cast<TGL_net_model*>(a), nullptr);
  ASSERT_NE(dynamic_cast<TGL_net_ms_model*>(b), nullptr);
  EXPECT_EQ(b->objectName(), QStringLiteral("GL_net_ms_model_panel"));
  // the multi-stream panel hit-tests its own tree before any paint
  auto* view = dynamic_cast<IkvNetSchemeView*>(b);
  b->resize(700, 400);
  int32_t wx = 0, wy = 0, kind = -1, index = -1;
  view->element_at(0, 0, kind, index);  // lays the tree out
  const TkvNetRect& r = ms.segment(3)->rect;
  EXPECT_GT(r.right, r.left);
  view->picture_to_widget(r.left + 3, r.top + 3, wx, wy);
  view->element_at(wx, wy, kind, index);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(kind, 0);
  kv_set_net_scheme_view_factory<Raraduru_net_model_calc>({});
  kv_set_net_scheme_view_factory<Raraduru_net_ms_model_calc>({});
  EXPECT_EQ(kv_make_net_scheme_view(Top.get(), ms, {}), nullptr);
}

// Drawing walks the layout's node list: a chain far deeper than a recursive walk could go
// lays out and paints.
TEST_F(NetSchemeMakers, AHundredThousandSegmentChainPaints) {
  std::vector<kvnetglviewtest::TRow> rows{{"0", "", "1"}};
  for (int i = 1; i < 100000; ++i) rows.push_back({std::to_string(i), std::to_string(i - 1), std::to_string(i + 1)});
  Make(rows);
  EXPECT_EQ(View->layout().extents.depth, 100000);
  EXPECT_GT(View->frames_painted(), 0);
  EXPECT_GT(kvnetglviewtest::Count(Paint(), View->rect(), 0, 255, 0), 0) << "the start segment at the far left";
}

}  // namespace
