// The individual-flow calculation scheme laid out without any drawing surface: sheet size
// from the longest name, the path depth and the path count; boxes right to left along
// first outgoing links, a row for every further incoming link; the link points the hit
// test uses; the legend's places.

#include "models/evacuation/eteit/kv_eteitschemelayout.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "models/common/kv_scheme.h"
#include "models/evacuation/eteit/kv_eteit_linkcalc.h"

namespace kv_eteitschemelayout_test {

using eteit_linkcalc::MakeLinkCalc;
using eteit_linkcalc::TLinkCalcPtr;

constexpr int32_t kDigit = 7;

// A face of fixed advance: every character `advance` units wide, every text 12 high.
class TFixedMeasure : public TkvSchemeMeasure {
public:
  explicit TFixedMeasure(int32_t advance) : FAdvance(advance) {}
  int32_t text_width(const QString& text, int32_t, bool) override { return FAdvance * int32_t(text.size()); }
  int32_t text_height(const QString&, int32_t, bool) override { return 12; }

private:
  int32_t FAdvance;
};

bool Overlap(const TkvEteItBox& a, const TkvEteItBox& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

class EteItSchemeLayout : public ::testing::Test {
protected:
  T_kv_EteItPlot* Add(const QString& name) {
    const double y = Calc->Plots->GetCount() * 10.0;
    return Calc->AddRect(name, 0, y, 4, y + 3, 2);
  }
  T_kv_EteItPlotLink* Link(T_kv_EteItPlot* from, T_kv_EteItPlot* to) { return Calc->Link(from, to); }
  TkvEteItSchemeExtents Layout() { return KvEteItSchemeLayout(*Calc->Plots, kDigit); }
  static TkvEteItBox Box(const T_kv_EteItPlot* p) { return KvEteItSchemeBox(*p); }
  static std::vector<QPoint> Points(const T_kv_EteItPlotLink* l) {
    return {l->SchemePoints[0], l->SchemePoints[1], l->SchemePoints[2]};
  }
  TLinkCalcPtr Calc = MakeLinkCalc();
};

TEST_F(EteItSchemeLayout, NothingToDrawGivesAOneByOneSheet) {
  // no plots
  TkvEteItSchemeExtents e = Layout();
  EXPECT_FALSE(e.drawable());
  EXPECT_EQ(e.width, 1);
  EXPECT_EQ(e.height, 1);
  // only plots in a loop: no start plot, nothing placed, and a stale box is cleared
  T_kv_EteItPlot* a = Add(QStringLiteral("1"));
  T_kv_EteItPlot* b = Add(QStringLiteral("2"));
  Link(a, b);
  Link(b, a);
  a->SchemeRect = QRect(10, 10, 30, 16);
  e = Layout();
  EXPECT_FALSE(e.drawable());
  EXPECT_EQ(e.width, 1);
  EXPECT_EQ(e.height, 1);
  EXPECT_EQ(e.placed, 0);
  EXPECT_FALSE(KvEteItSchemePlaced(*a));
  TkvEteItSchemeLinkPath path;
  EXPECT_FALSE(KvEteItSchemeLinkPath(*static_cast<T_kv_EteItPlotLink*>(a->GetFirstOutputLink()), path));
}

TEST_F(EteItSchemeLayout, OnePlotIsAGreenStartInAMinimumWidthSheet) {
  T_kv_EteItPlot* p = Add(QStringLiteral("12"));
  const TkvEteItSchemeExtents e = Layout();
  EXPECT_EQ(p->GetSchemeKind(), kv_eteit_kind_start);
  EXPECT_EQ(e.columns, 1);
  EXPECT_EQ(e.rows, 1);
  EXPECT_EQ(e.width, 620);
  EXPECT_EQ(e.right, 600);
  EXPECT_EQ(e.height, 2 * 26 + 170);
  EXPECT_EQ(e.box_width, 2 * kDigit + 16);
  const TkvEteItBox b = Box(p);
  EXPECT_EQ(b.left, 600 - 30);
  EXPECT_EQ(b.top, 40);
  EXPECT_EQ(b.right, 600);
  EXPECT_EQ(b.bottom, 56);
  // the hit test's edges: left and top inside, right and bottom outside
  EXPECT_EQ(Calc->Plots->FindPlotAt(570, 40), p);
  EXPECT_EQ(Calc->Plots->FindPlotAt(599, 55), p);
  EXPECT_EQ(Calc->Plots->FindPlotAt(600, 50), nullptr);
  EXPECT_EQ(Calc->Plots->FindPlotAt(580, 56), nullptr);
}

TEST_F(EteItSchemeLayout, WidthGrowsWithTheLongestNameAndTheDepth) {
  struct TCase {
    int names, depth, width;
  };
  // (length × 7 + 36) × depth + 40 against 620
  const TCase cases[] = {{1, 3, 620}, {12, 3, 620}, {12, 5, 640}, {12, 6, 760}, {30, 2, 620}, {30, 3, 778}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.names << " characters, depth " << c.depth);
    Calc = MakeLinkCalc();
    std::vector<T_kv_EteItPlot*> chain;
    for (int i = 0; i < c.depth; ++i) chain.push_back(Add(QString(i == 0 ? c.names : 1, QChar(u'Ж'))));
    for (int i = 1; i < c.depth; ++i) Link(chain[size_t(i - 1)], chain[size_t(i)]);
    const TkvEteItSchemeExtents e = Layout();
    EXPECT_EQ(e.name_length, c.names);
    EXPECT_EQ(e.columns, c.depth);
    EXPECT_EQ(e.width, c.width);
    // every column one box and a gap further left
    for (int i = 0; i < c.depth; ++i) {
      const TkvEteItBox b = Box(chain[size_t(i)]);
      EXPECT_EQ(b.right, e.right - (c.depth - 1 - i) * (e.box_width + 20)) << i;
      EXPECT_EQ(b.top, 40);
    }
  }
}

TEST_F(EteItSchemeLayout, AnExitReachedByTwoPlotsTakesTwoRowsWithAnElbow) {
  T_kv_EteItPlot* exit = Add(QStringLiteral("3"));
  T_kv_EteItPlot* first = Add(QStringLiteral("1"));
  T_kv_EteItPlot* second = Add(QStringLiteral("2"));
  T_kv_EteItPlotLink* straight = Link(first, exit);
  T_kv_EteItPlotLink* elbow = Link(second, exit);
  const TkvEteItSchemeExtents e = Layout();
  EXPECT_EQ(e.columns, 2);
  EXPECT_EQ(e.rows, 2);
  EXPECT_EQ(e.height, 3 * 26 + 170);
  EXPECT_EQ(exit->GetSchemeKind(), kv_eteit_kind_exit);
  const TkvEteItBox x = Box(exit), f = Box(first), s = Box(second);
  EXPECT_EQ(f.top, x.top);
  EXPECT_EQ(s.top, x.top + 26);
  EXPECT_EQ(f.right, x.left - 20);
  EXPECT_EQ(s.right, f.right);
  TkvEteItSchemeLinkPath path;
  ASSERT_TRUE(KvEteItSchemeLinkPath(*straight, path));
  EXPECT_FALSE(path.secondary);
  EXPECT_EQ(Points(straight), (std::vector<QPoint>{{f.right, 48}, {x.left, 48}, {x.left, 48}}));
  EXPECT_EQ(path.head[0], QPointF(x.left, 48));
  EXPECT_EQ(path.head[1], QPointF(x.left - 6, 45));
  EXPECT_EQ(path.head[2], QPointF(x.left - 6, 51));
  ASSERT_TRUE(KvEteItSchemeLinkPath(*elbow, path));
  const int32_t mx = (x.left + x.right) / 2;
  EXPECT_EQ(Points(elbow), (std::vector<QPoint>{{s.right, 74}, {mx, 74}, {mx, 56}}));
  // the head points up into the exit's bottom
  EXPECT_EQ(path.head[0], QPointF(mx, 56));
  EXPECT_EQ(path.head[1], QPointF(mx - 3, 62));
  EXPECT_EQ(path.head[2], QPointF(mx + 3, 62));
  // the hit test finds the elbow within the tolerance, not beyond it
  EXPECT_EQ(Calc->Links->HitTest(mx + 1, 65, 2), elbow);
  EXPECT_EQ(Calc->Links->HitTest(mx + 6, 65, 2), nullptr);
}

TEST_F(EteItSchemeLayout, AFurtherOutgoingLinkIsDashedAndItsPlotPlacedOnce) {
  // x leaves by two links: placed under the first exit only; the second link is dashed
  T_kv_EteItPlot* a = Add(QStringLiteral("1"));
  T_kv_EteItPlot* b = Add(QStringLiteral("2"));
  T_kv_EteItPlot* x = Add(QStringLiteral("3"));
  Link(x, a);
  T_kv_EteItPlotLink* dashed = Link(x, b);
  const TkvEteItSchemeExtents e = Layout();
  EXPECT_EQ(e.columns, 2);
  EXPECT_EQ(e.rows, 2);
  EXPECT_EQ(e.placed, 3);
  const TkvEteItBox ba = Box(a), bb = Box(b), bx = Box(x);
  EXPECT_EQ(ba.top, 40);
  EXPECT_EQ(bb.top, 66);  // the second exit's tree after the first's one row
  EXPECT_EQ(bx.top, 40);
  EXPECT_EQ(bx.right, ba.left - 20);
  TkvEteItSchemeLinkPath path;
  ASSERT_TRUE(KvEteItSchemeLinkPath(*dashed, path));
  EXPECT_TRUE(path.secondary);
  // x lies left of b and above it: from x's right bottom corner to b's left top corner
  EXPECT_EQ(Points(dashed), (std::vector<QPoint>{{bx.right, 56}, {bb.left, 66}, {bb.left, 66}}));
  // the open head: 7 back along the line, 3 to either side
  const QPointF tip(bb.left, 66);
  EXPECT_EQ(path.head[0], tip);
  for (int i = 1; i < 3; ++i) {
    const QPointF d = path.head[i] - tip;
    EXPECT_NEAR(std::hypot(d.x(), d.y()), std::hypot(7.0, 3.0), 1e-9);
  }
  EXPECT_LT(path.head[1].x(), tip.x());
  EXPECT_LT(path.head[1].y() + path.head[2].y(), 2 * tip.y());
}

TEST_F(EteItSchemeLayout, RowsFollowIncomingLinksInListOrder) {
  // exit e ← a, b, c; b ← d, f; a second exit g ← h after e's tree
  T_kv_EteItPlot* e = Add(QStringLiteral("e"));
  T_kv_EteItPlot* a = Add(QStringLiteral("a"));
  T_kv_EteItPlot* b = Add(QStringLiteral("b"));
  T_kv_EteItPlot* c = Add(QStringLiteral("c"));
  T_kv_EteItPlot* d = Add(QStringLiteral("d"));
  T_kv_EteItPlot* f = Add(QStringLiteral("f"));
  T_kv_EteItPlot* g = Add(QStringLiteral("g"));
  T_kv_EteItPlot* h = Add(QStringLiteral("h"));
  Link(a, e);
  Link(b, e);
  Link(c, e);
  Link(d, b);
  Link(f, b);
  Link(h, g);
  const TkvEteItSchemeExtents x = Layout();
  EXPECT_EQ(x.columns, 3);
  EXPECT_EQ(x.rows, 5);
  struct TCase {
    T_kv_EteItPlot* plot;
    int row, column;  // column 0 the rightmost
  };
  const TCase cases[] = {{e, 0, 0}, {a, 0, 1}, {b, 1, 1}, {d, 1, 2}, {f, 2, 2}, {c, 3, 1}, {g, 4, 0}, {h, 4, 1}};
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.plot->GetName().toStdString());
    const TkvEteItBox r = Box(k.plot);
    EXPECT_EQ(r.top, 40 + 26 * k.row);
    EXPECT_EQ(r.bottom, r.top + 16);
    EXPECT_EQ(r.right, x.right - k.column * (x.box_width + 20));
  }
}

// Mended: plots no exit reaches (a loop beside a drawn route) lose the boxes of an earlier
// layout, and their links its points, so neither is drawn nor picked where it no longer is.
TEST_F(EteItSchemeLayout, LinksOfPlotsWithoutBoxesHaveNoPoints) {
  T_kv_EteItPlot* exit = Add(QStringLiteral("1"));
  T_kv_EteItPlot* start = Add(QStringLiteral("2"));
  T_kv_EteItPlot* a = Add(QStringLiteral("3"));
  T_kv_EteItPlot* b = Add(QStringLiteral("4"));
  Link(start, exit);
  T_kv_EteItPlotLink* loop = Link(a, b);
  Link(b, a);
  // boxes and points of an earlier layout, when the loop still led to an exit
  a->SchemeRect = QRect(100, 40, 30, 16);
  b->SchemeRect = QRect(200, 40, 30, 16);
  loop->SchemePoints[0] = QPoint(130, 48);
  loop->SchemePoints[1] = loop->SchemePoints[2] = QPoint(200, 48);
  const TkvEteItSchemeExtents e = Layout();
  EXPECT_TRUE(e.drawable());
  EXPECT_EQ(e.placed, 2);
  EXPECT_FALSE(KvEteItSchemePlaced(*a));
  EXPECT_FALSE(KvEteItSchemePlaced(*b));
  TkvEteItSchemeLinkPath path;
  EXPECT_FALSE(KvEteItSchemeLinkPath(*loop, path));
  EXPECT_TRUE(path.line.empty());
  EXPECT_EQ(Points(loop), (std::vector<QPoint>{{}, {}, {}}));
  EXPECT_EQ(Calc->Links->HitTest(150, 48, 2), nullptr);
  EXPECT_EQ(Calc->Plots->FindPlotAt(110, 45), nullptr);
  EXPECT_EQ(Calc->Plots->FindPlotAt(0, 0), nullptr);
}

TEST_F(EteItSchemeLayout, AChainOfThousandsLaysOutQuickly) {
  constexpr int kCount = 1500;
  std::vector<T_kv_EteItPlot*> chain;
  for (int i = 0; i < kCount; ++i) chain.push_back(Add(QString::number(i + 1)));
  for (int i = 1; i < kCount; ++i) Link(chain[size_t(i - 1)], chain[size_t(i)]);
  const auto start = std::chrono::steady_clock::now();
  const TkvEteItSchemeExtents e = Layout();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_EQ(e.columns, kCount);
  EXPECT_EQ(e.placed, kCount);
  EXPECT_EQ(Box(chain.front()).right, e.right - (kCount - 1) * (e.box_width + 20));
  EXPECT_LT(ms.count(), 1000);
}

// A face narrow enough for the rules' column offsets keeps them.
TEST_F(EteItSchemeLayout, LegendSamplesAndTexts) {
  TFixedMeasure narrow(4);
  const TkvEteItLegendLayout l = KvEteItSchemeLegend(narrow, 20, 300);
  EXPECT_EQ(l.title_at, QPoint(20, 300));
  EXPECT_EQ(l.title, QStringLiteral("Условные обозначения"));
  struct TCase {
    int left, top, kind;
    bool people, crowd;
    const char* text;
  };
  const TCase cases[] = {
      {20, 326, kv_eteit_kind_start, false, false, "Начальный участок"},
      {270, 326, kv_eteit_kind_exit, false, false, "Конечный участок"},
      {440, 326, kv_eteit_kind_lag, false, false, "Участок с задержкой"},
      {20, 356, kv_eteit_kind_exit_lag, false, false, "Конечный участок с задержкой"},
      {270, 356, kv_eteit_kind_opening, false, false, "Проём"},
      {440, 356, kv_eteit_kind_ordinary, true, false, "Участок с людьми"},
      {20, 386, kv_eteit_kind_ordinary, false, true, "Участок со скоплением 6 минут и более"},
  };
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    const TkvEteItLegendItem& item = l.items[i];
    EXPECT_EQ(item.box.left, cases[i].left);
    EXPECT_EQ(item.box.top, cases[i].top);
    EXPECT_EQ(item.box.right - item.box.left, 30);
    EXPECT_EQ(item.box.bottom - item.box.top, 16);
    EXPECT_EQ(item.kind, cases[i].kind);
    EXPECT_EQ(item.people, cases[i].people);
    EXPECT_EQ(item.crowd, cases[i].crowd);
    EXPECT_EQ(item.text_at, QPoint(cases[i].left + 35, cases[i].top));
    EXPECT_EQ(item.text, QString::fromUtf8(cases[i].text));
  }
}

// Mend: a wider face moves a column past the longest text beside it (the rules' offsets
// let "Конечный участок с задержкой" run under the opening's sample), and the sheet widens
// to hold the last column's text.
TEST_F(EteItSchemeLayout, LegendColumnsMakeRoomForAWideFace) {
  TFixedMeasure wide(9);
  const TkvEteItLegendLayout l = KvEteItSchemeLegend(wide, 20, 300);
  // column 1 past "Конечный участок с задержкой" (28 characters), column 2 past "Конечный участок" (16)
  const int32_t lefts[7] = {20, 20 + 35 + 28 * 9 + 20, 0, 20, 0, 0, 20};
  const int32_t second = lefts[1] + 35 + 16 * 9 + 20;
  const int32_t expected[7] = {lefts[0], lefts[1], second, lefts[3], lefts[1], second, lefts[6]};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(l.items[i].box.left, expected[i]) << i;
  EXPECT_EQ(l.right, second + 35 + 19 * 9);  // "Участок с задержкой"
  EXPECT_EQ(l.bottom, 386 + 16);
  EXPECT_EQ(l.extent().width, l.right - 20);
  EXPECT_EQ(l.extent().height, 102);

  Add(QStringLiteral("1"));
  const TkvEteItSchemeExtents e = KvEteItSchemeLayout(*Calc->Plots, kDigit, l.extent());
  EXPECT_EQ(e.width, l.right + 10);
  EXPECT_EQ(e.right, e.width - 20);
  EXPECT_EQ(e.height, 2 * 26 + 170);  // the rows' room is unchanged
}

// The sheet grows only for a legend that does not fit: 620 wide at least and 130 from the
// legend's top to the bottom, each with a margin of 10 right of and below the legend.
TEST_F(EteItSchemeLayout, TheSheetGrowsOnlyForALegendThatDoesNotFit) {
  const struct {
    TkvEteItLegendExtent legend;
    int32_t width, height;
  } cases[] = {
      {{0, 0}, 620, 222},
      {{590, 120}, 620, 222},
      {{600, 121}, 630, 223},
      {{900, 200}, 930, 302},
  };
  Add(QStringLiteral("1"));
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.legend.width << "x" << c.legend.height);
    const TkvEteItSchemeExtents e = KvEteItSchemeLayout(*Calc->Plots, kDigit, c.legend);
    EXPECT_EQ(e.width, c.width);
    EXPECT_EQ(e.height, c.height);
    EXPECT_EQ(KvEteItLegendTop(e), 2 * 26 + 40);
    EXPECT_EQ(Box(Calc->Plots->GetEteItPlot(0)).right, c.width - 20);
  }
}

}  // namespace kv_eteitschemelayout_test
