// The individual-flow calculation scheme drawn under Xvfb: nothing but the clear colour
// without a start plot, a lone plot green on a 620-unit sheet, the elbow into an exit
// reached by two plots, zoom limits and the texts that vanish when small, the selection of
// a plot or of a link within the tolerance, the pan keys of both layouts, Ctrl+letters as
// Latin letters, centring, and the size-32 glyphs and "²" drawn whole.

#include "eteitscheme_fixture.h"

#include <QScrollBar>

#include "models/common/paint/kv_glyphcache.h"
#include "models/evacuation/eteit/gui/kv_eteitgui.h"
#include "models/evacuation/eteit/kv_eteit_chain.h"

namespace kveteitschemetest {

namespace {

constexpr int kGrey = 179;  // the clear colour, 0.7

QRect ViewArea(const TGL_ete_it_model* v) { return QRect(0, 0, v->view_width(), v->view_height()); }

}  // namespace

TEST_F(EteItSchemeView, NoStartPlotDrawsOnlyTheClearColour) {
  for (const bool looped : {false, true}) {
    SCOPED_TRACE(looped ? "looped plots" : "no plots");
    Calc = eteit_linkcalc::MakeLinkCalc();
    if (looped) {
      T_kv_EteItPlot* a = Add(QStringLiteral("1"));
      T_kv_EteItPlot* b = Add(QStringLiteral("2"));
      T_kv_EteItPlot* c = Add(QStringLiteral("3"));
      Link(a, b);
      Link(b, c);
      Link(c, a);
    }
    Show();
    const int frames = View->frames_painted();
    View->RebuildScheme();
    const QImage img = Paint();
    EXPECT_GT(View->frames_painted(), frames);
    EXPECT_EQ(View->SchemeWidth(), 1);
    EXPECT_EQ(View->SchemeHeight(), 1);
    const QRect area = ViewArea(View);
    EXPECT_EQ(Count(img, area, kGrey, kGrey, kGrey, 2), area.width() * area.height());
    // clicks find nothing and change nothing
    Click(QPoint(40, 40));
    EXPECT_EQ(Calc->Plots->GetSelectedPlot(), nullptr);
    EXPECT_EQ(Calc->Links->GetHighlightedLink(), nullptr);
    Top.reset();
  }
}

TEST_F(EteItSchemeView, OnePlotIsGreenOnA620UnitSheet) {
  T_kv_EteItPlot* p = Add(QStringLiteral("1"));
  Show(QSize(800, 400));
  const QImage img = Paint();
  EXPECT_EQ(View->SchemeWidth(), 620);
  EXPECT_EQ(View->SchemeHeight(), 2 * 26 + 170);
  EXPECT_DOUBLE_EQ(View->Scale(), 1.0);
  // the box green inside its black outline
  const QRect box = Box(p);
  EXPECT_GT(Count(img, box.adjusted(2, 2, -2, -2), 0, 255, 0), box.width() * box.height() / 2);
  EXPECT_GT(Count(img, QRect(box.left(), box.top(), box.width(), 1), 0, 0, 0), box.width() - 3);
  // white sheet up to 620, grey beyond
  EXPECT_TRUE(Near(img.pixel(At(610, 100)), 255, 255, 255, 2));
  EXPECT_TRUE(Near(img.pixel(At(630, 100)), kGrey, kGrey, kGrey, 2));
  EXPECT_TRUE(Near(img.pixel(At(100, 230)), kGrey, kGrey, kGrey, 2));
}

TEST_F(EteItSchemeView, AnExitReachedByTwoPlotsHasAnElbowIntoItsBottom) {
  T_kv_EteItPlot* exit = Add(QStringLiteral("3"));
  T_kv_EteItPlot* first = Add(QStringLiteral("1"));
  T_kv_EteItPlot* second = Add(QStringLiteral("2"));
  Link(first, exit);
  Link(second, exit);
  Show();
  const QImage img = Paint();
  const TkvEteItBox x = KvEteItSchemeBox(*exit), s = KvEteItSchemeBox(*second);
  // red exit, green starts
  EXPECT_GT(Count(img, Box(exit).adjusted(2, 2, -2, -2), 255, 0, 0), 50);
  EXPECT_GT(Count(img, Box(second).adjusted(2, 2, -2, -2), 0, 255, 0), 50);
  // the horizontal leg in the second row, the vertical leg up under the exit's middle
  const int y = At(0, s.middle_y()).y();
  EXPECT_GT(Count(img, QRect(At(s.right + 2, 0).x(), y - 1, 10, 3), 0, 0, 0), 9);
  const QPoint low = At(x.middle_x(), s.middle_y() - 2), high = At(x.middle_x(), x.bottom + 8);
  EXPECT_GE(Count(img, QRect(low.x() - 1, high.y(), 3, low.y() - high.y()), 0, 0, 0), low.y() - high.y() - 1);
  // the filled head: black on both sides of the leg just under the exit
  const QPoint head = At(x.middle_x(), x.bottom + 5);
  EXPECT_GE(Count(img, QRect(head.x() - 2, head.y(), 5, 1), 0, 0, 0), 4);
  // nothing in the gap between the two legs' rows left of the elbow
  EXPECT_EQ(Count(img, QRect(At(s.right + 3, 0).x(), At(0, x.bottom + 3).y(), 8, 3), 0, 0, 0), 0);
}

TEST_F(EteItSchemeView, ZoomStopsAtItsLimitsAndScrollBarsFollow) {
  Link(Add(QStringLiteral("1")), Add(QStringLiteral("2")));
  Show();
  const QPoint p(200, 150);
  Move(p);
  Wheel(-40, p);
  EXPECT_NEAR(View->Scale(), 0.2, 1e-9);
  const QImage low = Paint();
  const double ox = View->OffsetX(), oy = View->OffsetY();
  Wheel(-1, p);
  EXPECT_NEAR(View->Scale(), 0.2, 1e-9);
  EXPECT_EQ(View->OffsetX(), ox);
  EXPECT_EQ(View->OffsetY(), oy);
  EXPECT_EQ(Paint(), low);
  Wheel(40, p);
  EXPECT_NEAR(View->Scale(), 2.0, 1e-9);
  Wheel(1, p);
  EXPECT_NEAR(View->Scale(), 2.0, 1e-9);
  Paint();
  // bars: the range from the scaled sheet against the view, pages of trunc(100 × zoom)
  const int a = static_cast<int>(View->SchemeWidth() * View->Scale() - View->view_width());
  EXPECT_EQ(View->h_scroll()->minimum(), std::min(0, a));
  EXPECT_EQ(View->h_scroll()->maximum(), std::max(0, a));
  const int b = static_cast<int>(View->SchemeHeight() * View->Scale() - View->view_height());
  EXPECT_EQ(View->v_scroll()->minimum(), b > 0 ? -b : 0);
  EXPECT_EQ(View->v_scroll()->maximum(), b > 0 ? 0 : -b);
  EXPECT_EQ(View->h_scroll()->pageStep(), 200);
  EXPECT_EQ(View->h_scroll()->singleStep(), 20);
  EXPECT_EQ(View->v_scroll()->singleStep(), 10);
  // a step about the mouse keeps the scheme point under it
  Wheel(-1, p);
  const double before = (p.x() - View->OffsetX()) / View->Scale();
  Wheel(-1, p);
  EXPECT_NEAR((p.x() - View->OffsetX()) / View->Scale(), before, 1.0);
}

TEST_F(EteItSchemeView, RightDragPansWithTheBarsAndBoxesAtTheEdgeStayDrawn) {
  std::vector<T_kv_EteItPlot*> chain;
  for (int i = 0; i < 12; ++i) chain.push_back(Add(QStringLiteral("Участок %1").arg(i + 1)));
  for (int i = 1; i < 12; ++i) Link(chain[size_t(i - 1)], chain[size_t(i)]);
  Show(QSize(600, 400));
  ASSERT_GT(View->SchemeWidth(), 1000);
  // the last box straddles the right edge after a drag to the left: its visible part green
  const TkvEteItBox last = KvEteItSchemeBox(*chain.back());
  const QPoint from(300, 200);
  const int dx = View->view_width() - At(last.middle_x(), 0).x() - 1;
  const double ox = View->OffsetX(), oy = View->OffsetY();
  QTest::mousePress(View, Qt::RightButton, {}, from);
  EXPECT_EQ(View->cursor().shape(), Qt::SizeAllCursor);
  kvtest::SendMove(View, from + QPoint(dx, 20), Qt::RightButton);
  QTest::mouseRelease(View, Qt::RightButton, {}, from + QPoint(dx, 20));
  EXPECT_EQ(View->OffsetX(), ox + dx);
  EXPECT_EQ(View->OffsetY(), oy - 20);
  EXPECT_EQ(View->h_scroll()->value(), static_cast<int>(-View->OffsetX()));
  EXPECT_EQ(View->cursor().shape(), Qt::ArrowCursor);
  const QImage img = Paint();
  const QRect box = Box(chain.back()).intersected(ViewArea(View));
  ASSERT_GT(box.width(), 10);
  EXPECT_GT(Count(img, box.adjusted(2, 2, -2, -2), 255, 0, 0), box.width() * 5);
}

TEST_F(EteItSchemeView, SmallTextsAreNotDrawn) {
  Link(Add(QStringLiteral("1")), Add(QStringLiteral("2")));
  Show();
  const QRect title(At(0, 0), At(300, 30));
  EXPECT_GT(Count(Paint(), title, 0, 0, 0, 100), 30);
  EXPECT_EQ(View->label_points(), 7);
  const QPoint p(20, 20);
  Move(p);
  Wheel(-40, p);
  View->FitView();
  const QImage img = Paint();
  // size 3 title, size 1 labels, size 2 legend: none; only outlines and links stay dark
  EXPECT_EQ(View->label_points(), 1);
  EXPECT_EQ(Count(img, QRect(At(0, 0), At(300, 30)), 0, 0, 0, 100), 0);
  const int legend = View->SchemeHeight() - 130;
  EXPECT_EQ(Count(img, QRect(At(20, legend), At(240, legend + 14)), 0, 0, 0, 100), 0);
  EXPECT_EQ(Count(img, QRect(At(60, legend + 26), At(245, legend + 42)), 0, 0, 0, 100), 0);
  Wheel(40, p);
  EXPECT_EQ(View->label_points(), 10);
}

TEST_F(EteItSchemeView, AClickSelectsAPlotOrTheLinkWithinTheTolerance) {
  T_kv_EteItPlot* exit = Add(QStringLiteral("3"));
  T_kv_EteItPlot* first = Add(QStringLiteral("1"));
  T_kv_EteItPlot* second = Add(QStringLiteral("2"));
  Link(first, exit);
  T_kv_EteItPlotLink* elbow = Link(second, exit);
  Show();
  const TkvEteItBox x = KvEteItSchemeBox(*exit), s = KvEteItSchemeBox(*second);
  // a box: the plot, no link
  Calc->Links->SetHighlightedLink(elbow);
  Click(Middle(first));
  EXPECT_EQ(Calc->Plots->GetSelectedPlot(), first);
  EXPECT_EQ(Calc->Links->GetHighlightedLink(), nullptr);
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(Clicks, 1);
  QImage img = Paint();
  // the selection's blue frame 2 units outside the box
  EXPECT_GT(Count(img, Box(first, 3).adjusted(0, 0, 1, 1), 0, 0, 255), 20);
  // beside the elbow's vertical leg, within the tolerance (1 unit at zoom 1)
  const int legY = (x.bottom + s.middle_y()) / 2;
  Click(At(x.middle_x() + 1, legY));
  EXPECT_EQ(Calc->Plots->GetSelectedPlot(), nullptr);
  EXPECT_EQ(Calc->Links->GetHighlightedLink(), elbow);
  EXPECT_EQ(Changes, 2);
  img = Paint();
  EXPECT_EQ(Count(img, Box(first, 3).adjusted(0, 0, 1, 1), 0, 0, 255), 0);
  EXPECT_GT(Count(img, QRect(At(x.middle_x() - 2, x.bottom + 8), At(x.middle_x() + 2, s.middle_y())), 0, 0, 255), 5);
  // further off: nothing
  Click(At(x.middle_x() + 6, legY));
  EXPECT_EQ(Calc->Links->GetHighlightedLink(), nullptr);
  EXPECT_EQ(Changes, 3);
  // a double click goes to the editor
  QTest::mouseDClick(View, Qt::LeftButton, {}, Middle(exit));
  EXPECT_EQ(DoubleClicks, 1);
}

TEST_F(EteItSchemeView, RussianLayoutKeysPanLikeLatinOnes) {
  Link(Add(QStringLiteral("1")), Add(QStringLiteral("2")));
  Show();
  struct TCase {
    const char* latin;
    const char* russian;
    double dx, dy;
  };
  const TCase cases[] = {{"a", "ф", -5, 0}, {"A", "Ф", -5, 0}, {"d", "в", 5, 0}, {"D", "В", 5, 0},
                         {"w", "ц", 0, 5},  {"W", "Ц", 0, 5},  {"s", "ы", 0, -5}, {"S", "Ы", 0, -5}};
  for (const TCase& c : cases) {
    for (const char* text : {c.latin, c.russian}) {
      SCOPED_TRACE(text);
      const double x = View->OffsetX(), y = View->OffsetY();
      Type(QString::fromUtf8(text));
      EXPECT_EQ(View->OffsetX() - x, c.dx);
      EXPECT_EQ(View->OffsetY() - y, c.dy);
    }
  }
  // "O" and "Щ" fit the view again, the zoom kept
  View->FitView();
  const double fx = View->OffsetX(), fy = View->OffsetY();
  for (const char* text : {"o", "Щ"}) {
    Type(QStringLiteral("dddw"));
    Type(QString::fromUtf8(text));
    EXPECT_EQ(View->OffsetX(), fx) << text;
    EXPECT_EQ(View->OffsetY(), fy) << text;
  }
}

TEST_F(EteItSchemeView, CtrlLettersReachTheEditorAsLatinLetters) {
  Add(QStringLiteral("1"));
  Show();
  struct TCase {
    const char* what;
    int key;
    Qt::KeyboardModifiers modifiers;
    quint32 scan, native;
    int expected;
  };
  const TCase cases[] = {
      // Ctrl+N in the Russian layout: the Cyrillic key, the Latin native key
      {"Т, native N", 0x0422, Qt::ControlModifier, 0, 'N', Qt::Key_N},
      {"Т, native n", 0x0422, Qt::ControlModifier, 0, 'n', Qt::Key_N},
      // X's Cyrillic key symbol: the key code of the physical key
      {"Т, X key code", 0x0422, Qt::ControlModifier, 57, 0x6d4, Qt::Key_N},
      {"У, X key code", 0x0423, Qt::ControlModifier, 26, 0x6d5, Qt::Key_E},
      // nothing native: the Russian layout's letter
      {"Т alone", 0x0422, Qt::ControlModifier, 0, 0, Qt::Key_N},
      {"С alone", 0x0421, Qt::ControlModifier | Qt::ShiftModifier, 0, 0, Qt::Key_C},
      {"Ф alone", 0x0424, Qt::ControlModifier, 0, 0, Qt::Key_A},
      {"Я alone", 0x042F, Qt::ControlModifier, 0, 0, Qt::Key_Z},
      // the Latin layout as it was, other keys and no Ctrl unchanged
      {"N", Qt::Key_N, Qt::ControlModifier, 57, 'n', Qt::Key_N},
      {"1", Qt::Key_1, Qt::ControlModifier, 10, '1', Qt::Key_1},
      {"F2", Qt::Key_F2, Qt::ControlModifier, 68, 0xffbf, Qt::Key_F2},
      {"Т without Ctrl", 0x0422, Qt::NoModifier, 57, 0x6d4, 0x0422},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    Keys.clear();
    Press(c.key, c.modifiers, c.scan, c.native, QString());
    ASSERT_EQ(Keys.size(), 1u);
    EXPECT_EQ(Keys[0].first, c.expected);
    EXPECT_EQ(Keys[0].second, c.modifiers);
    EXPECT_EQ(View->LastKey(), c.expected);
    EXPECT_EQ(View->LastShift(), c.modifiers);
  }
}

TEST_F(EteItSchemeView, CentresOnTheSelectedPlot) {
  std::vector<T_kv_EteItPlot*> chain;
  for (int i = 0; i < 12; ++i) chain.push_back(Add(QStringLiteral("Участок %1").arg(i + 1)));
  for (int i = 1; i < 12; ++i) Link(chain[size_t(i - 1)], chain[size_t(i)]);
  Show(QSize(600, 400));
  // nothing selected: nothing moves
  const double x = View->OffsetX(), y = View->OffsetY();
  View->CenterOnSelectedPlot();
  EXPECT_EQ(View->OffsetX(), x);
  EXPECT_EQ(View->OffsetY(), y);
  for (T_kv_EteItPlot* p : {chain[0], chain[6], chain[11]}) {
    SCOPED_TRACE(p->GetName().toStdString());
    Calc->Plots->SetSelectedPlot(p);
    View->CenterOnSelectedPlot();
    const QPoint m = Middle(p);
    EXPECT_NEAR(m.x(), View->width() / 2, 1);
    // half the panel's height above the drawing area's bottom
    EXPECT_NEAR(m.y(), View->view_height() - View->height() / 2, 1);
    const QImage img = Paint();
    EXPECT_GT(Count(img, Box(p, 3).adjusted(0, 0, 1, 1), 0, 0, 255), 20);
  }
}

namespace {

// The panel with a text of its own at glyph size 32 over the sheet, where the title's letters
// are drawn from.
class TBigTextPanel : public TGL_ete_it_model {
public:
  using TGL_ete_it_model::TGL_ete_it_model;
  QString Text;

protected:
  void draw_marks() override {
    TGL_ete_it_model::draw_marks();
    color({1, 1, 1});
    draw_glyph_text(10, 60, false, false, 32, 32, Text);
  }
};

}  // namespace

// Names with "²" and Cyrillic letters draw every character; the title at zoom 2 is drawn at
// size 32 with every letter whole.
TEST_F(EteItSchemeView, SuperscriptsAndTheSize32TitleAreDrawnWhole) {
  const QString name = QStringLiteral("Зал 50м²");
  T_kv_EteItPlot* hall = Add(name);
  Link(hall, Add(QStringLiteral("Выход")));
  Show(QSize(900, 500));
  TkvGlyphCache& cache = TkvGlyphCache::shared();
  // a box label: the whole name's width, more than without "²"
  const QImage one = Paint();
  int32_t full = 0, fullH = 0, shorter = 0, h = 0;
  cache.text_extent(name, View->label_points(), false, full, fullH);
  cache.text_extent(QStringLiteral("Зал 50м"), View->label_points(), false, shorter, h);
  ASSERT_GT(full, shorter);
  const QRect label = DarkBounds(one, Box(hall).adjusted(1, 1, -1, -1));
  EXPECT_GE(label.width(), full - 1);
  EXPECT_GT(label.width(), shorter + 1);
  // zoom 2: the title at size 32
  const QPoint p(20, 20);
  Move(p);
  Wheel(40, p);
  ASSERT_NEAR(View->Scale(), 2.0, 1e-9);
  View->FitView();
  const QImage img = Paint();
  int32_t tallest = 0;
  for (QChar c : KvEteItSchemeTitle()) {
    const TkvSchemeGlyph* g = cache.glyph(c.unicode(), 32, false);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->gray.size(), g->n_bytes);
    tallest = std::max<int32_t>(tallest, static_cast<int32_t>(g->box_height));
  }
  int32_t width = 0, height = 0;
  cache.text_extent(KvEteItSchemeTitle(), 32, false, width, height);
  const QRect title = DarkBounds(img, QRect(At(0, 0), At(450, 39)));
  EXPECT_GE(title.height(), tallest - 1);
  EXPECT_GE(title.width(), width - 2);
}

// The shared glyph cache keeps every glyph whole: the fixed 1024-byte entries of old would
// cut the wide capitals at size 32 (mended: drawn to their last row).
TEST_F(EteItSchemeView, Size32GlyphsOverTheOldEntrySizeAreDrawnWhole) {
  Link(Add(QStringLiteral("1")), Add(QStringLiteral("2")));
  Show<TBigTextPanel>(QSize(900, 500));
  auto* panel = static_cast<TBigTextPanel*>(View);
  TkvGlyphCache& cache = TkvGlyphCache::shared();
  int32_t over = 0;
  for (const char16_t c : u"ЖЩШЮМ") {
    if (c == 0) break;
    SCOPED_TRACE(QString(QChar(c)).toStdString());
    const TkvSchemeGlyph* g = cache.glyph(c, 32, false);
    ASSERT_NE(g, nullptr);
    ASSERT_FALSE(g->failed);
    EXPECT_EQ(g->gray.size(), g->n_bytes);
    EXPECT_EQ(g->n_bytes, g->row_bytes() * g->box_height);
    EXPECT_GE(g->row_bytes(), g->box_width);
    over += g->n_bytes > 1024 ? 1 : 0;
    panel->Text = QString(QChar(c));
    panel->update();
    const QRect drawn = DarkBounds(Paint(), QRect(At(0, 45), At(150, 130)));
    EXPECT_GE(drawn.height(), static_cast<int>(g->box_height) - 1);
    EXPECT_GE(drawn.width(), static_cast<int>(g->box_width) - 1);
  }
  EXPECT_GE(over, 3);
}

// The library's install function registers the maker; the panel it makes draws the
// calculation's plots, or nothing without a calculation.
TEST_F(EteItSchemeView, TheInstalledMakerMakesThePanelOverTheCalculation) {
  KvSetEteItSchemeViewFactory({});
  QWidget top;
  top.resize(700, 400);
  EXPECT_EQ(KvMakeEteItSchemeView(&top, nullptr, {}), nullptr);
  InstallKvEteitUi();
  eteit_chain::TModelPtr model(new TkvEteItModel());
  eteit_chain::FillChain(model.get(), QStringLiteral("Схема"));
  int keys = 0;
  TkvSchemeViewHooks hooks;
  hooks.on_key = [&keys](int, Qt::KeyboardModifiers) { ++keys; };
  for (TkvEteItModel* calc : {model.get(), static_cast<TkvEteItModel*>(nullptr)}) {
    SCOPED_TRACE(calc ? "a calculation" : "none");
    auto* panel = dynamic_cast<TGL_ete_it_model*>(KvMakeEteItSchemeView(&top, calc, hooks));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->objectName(), QStringLiteral("GL_ete_it_model_panel"));
    panel->setGeometry(top.rect());
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    QApplication::processEvents();
    const QImage img = panel->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    const QRect area = ViewArea(panel);
    const int grey = Count(img, area, kGrey, kGrey, kGrey, 2);
    if (calc) {
      EXPECT_EQ(panel->Extents().columns, 3);
      EXPECT_EQ(panel->SchemeWidth(), 620);
      EXPECT_LT(grey, area.width() * area.height());
      EXPECT_GT(Count(img, area, 0, 255, 0), 100);
    } else {
      EXPECT_EQ(grey, area.width() * area.height());
      EXPECT_EQ(panel->SchemeWidth(), 1);
    }
    QKeyEvent e(QEvent::KeyPress, 0x0422, Qt::ControlModifier, 0, 'N', 0, QString());
    QApplication::sendEvent(panel, &e);
    EXPECT_EQ(panel->LastKey(), Qt::Key_N);
    top.hide();
    delete panel;
  }
  EXPECT_EQ(keys, 2);
  KvSetEteItSchemeViewFactory({});
}

}  // namespace kveteitschemetest
