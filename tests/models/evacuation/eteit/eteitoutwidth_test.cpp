// Passages between plots: the default and the shared width, the spreading of passages
// along one edge and their exchange when their lines cross, a passage as wide as its edge,
// what resets the values kept, and the band's corners inside both plots.

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>

#include "models/evacuation/eteit/kv_eteit_linkcalc.h"
#include "models/evacuation/plots/kv_plotgeometry.h"
#include "models/evacuation/plots/kv_plotsmap.h"
#include "platform/sysutils.h"

namespace eteitoutwidth_test {

using namespace eteit_linkcalc;

TkvEteItOutWidth* Passage(TkvPlotLink* link) { return TkvEteItOutWidth::Of(link); }

void Fix(TkvPlotLink* link, double width) {
  Passage(link)->SetAutoWidth(false);
  Passage(link)->SetWidth(kvDouble(width));
}

TEST(EteItOutWidth, DefaultWidthIsTheNarrowerPlotOrTheOpeningAndSharedWidthAnEdge) {
  // outlines 4 m wide: the shared width (model data above 0) takes the edges, the default
  // width (0) the entered plot widths
  struct TCase {
    int Version;
    bool ThroughOpening;
    double Expected;
  };
  const TCase cases[] = {{0, false, 0.9}, {0, true, 0.7}, {1, false, 4.0}, {1, true, 0.7}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.Version << " opening " << c.ThroughOpening);
    TStacked net;
    net.Calc->Version = c.Version;
    TkvPlotLink* link = c.ThroughOpening ? net.Calc->LinkThrough(net.S, net.T, 0.7) : net.Calc->Link(net.S, net.T);
    net.S->WidthField() = 1.2;
    net.T->WidthField() = 0.9;
    EXPECT_EQ(Passage(link)->GetWidth(), kvDouble(PlotRound4(c.Expected)));
    if (c.ThroughOpening) {
      // the half leaving the opening carries no passage
      TkvPlotLink* onward = link->GetOnwardLink();
      ASSERT_NE(onward, nullptr);
      EXPECT_TRUE(Passage(onward)->GetWidth().IsNull());
    }
  }
}

TEST(EteItOutWidth, AnExitToTheOutsideHasNoPassage) {
  auto calc = MakeLinkCalc();
  T_kv_EteItPlot* s = calc->AddRect(QStringLiteral("1"), 0, 0, 4, 3, 2);
  TkvPlotLink* exit = s->LinkTo(nullptr, true, 1.0);
  ASSERT_TRUE(exit->IsExit());
  EXPECT_FALSE(Passage(exit)->IsValid());
  EXPECT_TRUE(Passage(exit)->GetWidth().IsNull());
  EXPECT_TRUE(Passage(exit)->FromEnd().GetStoredFaceIndex().IsNull());
}

TEST(EteItOutWidth, SharedWidthSubtractsEveryOtherFixedPassage) {
  // S's 6 m exit edge with two automatic passages to the plots above it and a third link,
  // fixed at 1 m, either beside them on the same edge or out of S's right edge
  struct TCase {
    const char* Name;
    bool Fixed;
    bool OtherEdge;
    double Shared;
  };
  const TCase cases[] = {
      {"no fixed passage", false, false, 6.0 / 3},
      {"fixed on the same edge", true, false, (6.0 - 1) / 2},
      {"fixed on another edge", true, true, (6.0 - 1) / 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto calc = MakeLinkCalc();
    T_kv_EteItPlot* s = calc->AddRect(QStringLiteral("1"), 0, 0, 6, 3, 2);
    T_kv_EteItPlot* left = calc->AddRect(QStringLiteral("2"), -5, 5, 0, 10, 2);
    T_kv_EteItPlot* right = calc->AddRect(QStringLiteral("3"), 6, 5, 11, 10, 2);
    T_kv_EteItPlot* third = c.OtherEdge ? calc->AddRect(QStringLiteral("4"), 10, -1, 15, 2, 1)
                                        : calc->AddRect(QStringLiteral("4"), 1, 12, 6, 17, 2);
    TkvPlotLink* a = calc->Link(s, left);
    TkvPlotLink* b = calc->Link(s, right);
    TkvPlotLink* f = calc->Link(s, third);
    if (c.Fixed)
      Fix(f, 1.0);
    ASSERT_EQ(Passage(a)->FromEnd().GetFaceIndex(), 2);
    ASSERT_EQ(Passage(f)->FromEnd().GetFaceIndex(), c.OtherEdge ? 1 : 2);
    EXPECT_DOUBLE_EQ(Passage(a)->GetSharedWidth(s->OutputLinks(), true, 6), c.Shared);
    EXPECT_EQ(Passage(a)->GetWidth(), kvDouble(PlotRound4(c.Shared)));
    EXPECT_EQ(Passage(b)->GetWidth(), kvDouble(PlotRound4(c.Shared)));
  }
}

TkvFaceLine Line(double width, bool fits, bool automatic, double pos, double facet) {
  TkvFaceLine line;
  line.Width = width;
  line.Fits = fits;
  line.Auto = automatic;
  line.Pos = pos;
  line.FacetLength = facet;
  return line;
}

TEST(EteItOutWidth, DistributeSpreadsAutomaticRunsBetweenFixedPassages) {
  struct TCase {
    const char* Name;
    TkvFaceLineList Lines;
    std::vector<double> Expected;
  };
  std::vector<TCase> cases = {
      {"two on 3 m", {Line(1, true, true, 0, 3), Line(1, true, true, 0, 3)}, {5.0 / 6, 13.0 / 6}},
      {"a fixed one splits the edge",
       {Line(1, true, true, 0, 6), Line(1, true, false, 3, 6), Line(1, true, true, 0, 6)},
       {1.25, 3, 4.75}},
      {"a passage wider than the edge is left out",
       {Line(1, true, true, 0, 3), Line(4, false, false, 1.5, 3), Line(1, true, true, 0, 3)},
       {5.0 / 6, 1.5, 13.0 / 6}},
  };
  for (TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TkvEteItOutWidth::Distribute(c.Lines);
    ASSERT_EQ(c.Lines.size(), c.Expected.size());
    for (size_t i = 0; i < c.Lines.size(); ++i)
      EXPECT_DOUBLE_EQ(c.Lines[i].Pos, c.Expected[i]) << i;
  }
}

TEST(EteItOutWidth, TwoFixedPassagesOnAThreeMetreEdgeAreExchangedWhenTheirLinesCross) {
  // S's exit edge runs from (3, 3) to (0, 3): positions are measured from x = 3
  struct TCase {
    const char* Name;
    bool FirstGoesRight;
    double FirstPos;
    double SecondPos;
  };
  const TCase cases[] = {
      {"in link order", true, 5.0 / 6, 13.0 / 6},
      {"exchanged", false, 13.0 / 6, 5.0 / 6},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto calc = MakeLinkCalc();
    T_kv_EteItPlot* s = calc->AddRect(QStringLiteral("1"), 0, 0, 3, 3, 2);
    T_kv_EteItPlot* right = calc->AddRect(QStringLiteral("2"), 5, 6, 8, 9, 2);
    T_kv_EteItPlot* left = calc->AddRect(QStringLiteral("3"), -5, 6, -2, 9, 2);
    TkvPlotLink* first = calc->Link(s, c.FirstGoesRight ? right : left);
    TkvPlotLink* second = calc->Link(s, c.FirstGoesRight ? left : right);
    Fix(first, 1.0);
    Fix(second, 1.0);
    ASSERT_EQ(Passage(first)->FromEnd().GetFaceIndex(), 2);
    ASSERT_EQ(Passage(second)->FromEnd().GetFaceIndex(), 2);
    EXPECT_NEAR(Passage(first)->FromEnd().GetPos(), c.FirstPos, 1e-12);
    EXPECT_NEAR(Passage(second)->FromEnd().GetPos(), c.SecondPos, 1e-12);
  }
}

TEST(EteItOutWidth, AnEndIsPlacedAtItsAnchorAndAPassageAsWideAsItsEdgeIsCentred) {
  // T's lower edge runs from (-2, 5) to (14, 5), 16 m; the line from S's exit middle (2, 3)
  // to the merge point (6, 7) crosses it at x = 4, 6 m from its start
  struct TCase {
    double Width;
    double ToPos;
  };
  const TCase cases[] = {{1, 6}, {13, 6.5}, {16, 8}, {18, 8}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Width);
    auto calc = MakeLinkCalc();
    T_kv_EteItPlot* s = calc->AddRect(QStringLiteral("1"), 0, 0, 4, 3, 2);
    T_kv_EteItPlot* t = calc->AddRect(QStringLiteral("2"), -2, 5, 14, 8, 2);
    TkvPlotLink* link = calc->Link(s, t);
    link->SetMergeCoordinate(1.0);
    Fix(link, c.Width);
    ASSERT_EQ(Passage(link)->ToEnd().GetFaceIndex(), 0);
    EXPECT_DOUBLE_EQ(Passage(link)->ToEnd().GetPos(), c.ToPos);
    // S's exit edge is 4 m: a wider passage is centred on it too
    EXPECT_DOUBLE_EQ(Passage(link)->FromEnd().GetPos(), 2.0);
  }
}

TEST(EteItOutWidth, ValuesAreKeptUntilWhatResetsThemRuns) {
  TStacked net(true);
  TkvPlotLink* link = net.Link;
  TkvEteItOutWidth* w = Passage(link);
  EXPECT_EQ(w->GetWidth(), kvDouble(4.0));
  EXPECT_EQ(w->ToEnd().GetPos(), 2.0);
  EXPECT_EQ(w->FromEnd().FaceIndex, 2);
  EXPECT_EQ(w->ToEnd().FaceIndex, 0);

  // a fixed position survives a new width; the automatic one is worked out again
  w->FromEnd().SetAutoPos(false);
  w->FromEnd().SetPos(1.5);
  EXPECT_FALSE(w->FromEnd().AutoPos);
  w->SetAutoWidth(false);
  w->SetWidth(kvDouble(1.0));
  EXPECT_EQ(w->FromEnd().Pos, 1.5);
  EXPECT_EQ(w->ToEnd().Pos, -1.0);
  EXPECT_EQ(w->ToEnd().FaceIndex, 0);  // the edge stays chosen
  EXPECT_EQ(w->ToEnd().GetPos(), 2.0);

  // the plots around are told: automatic edges and positions go, fixed ones stay; a fixed
  // width stays, an automatic one goes
  w->FromEnd().SetAutoFace(false);
  w->InvalidateNeighbours();
  EXPECT_EQ(w->FromEnd().FaceIndex, 2);
  EXPECT_EQ(w->FromEnd().Pos, 1.5);
  EXPECT_EQ(w->ToEnd().FaceIndex, -1);
  EXPECT_EQ(w->ToEnd().Pos, -1.0);
  EXPECT_EQ(w->WidthValue(), kvDouble(1.0));
  w->SetAutoWidth(true);
  EXPECT_TRUE(w->WidthValue().IsNull());
  EXPECT_EQ(w->GetWidth(), kvDouble(4.0));
  // nothing else recomputes a kept width: a changed outline waits for the notice
  w->FromEnd().SetPos(1.0);
  EXPECT_EQ(w->WidthValue(), kvDouble(4.0));
}

TEST(EteItOutWidth, AChangedOutlineSendsTheAutomaticValuesBack) {
  TStacked net(true);
  TkvPlotLink* link = net.Link;
  EXPECT_EQ(Passage(link)->GetWidth(), kvDouble(4.0));
  EXPECT_EQ(Passage(link)->FromEnd().GetPos(), 2.0);
  // both plots twice as wide
  net.S->GetPoints()->SetRect2D(0, 0, 8, 3);
  net.T->GetPoints()->SetRect2D(0, 5, 8, 8);
  EXPECT_EQ(Passage(link)->GetWidth(), kvDouble(8.0));
  EXPECT_EQ(Passage(link)->FromEnd().GetPos(), 4.0);
}

TEST(EteItOutWidth, TheBandLiesInsideBothPlotsAndIsTriangulatedOnce) {
  TStacked net(true);
  TkvPlotLink* link = net.Link;
  TkvEteItOutWidth* w = Passage(link);
  Fix(link, 2.0);
  ASSERT_TRUE(w->EnsureGeometry());
  const TPoint2 expected[4] = {{3, 2.8}, {1, 2.8}, {1, 5.2}, {3, 5.2}};
  TkvPoints* points = w->GetPoints();
  ASSERT_EQ(points->GetCount(), 4);
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(points->GetItem(k)->GetX(), expected[k].X, 1e-12) << k;
    EXPECT_NEAR(points->GetItem(k)->GetY(), expected[k].Y, 1e-12) << k;
  }
  EXPECT_FALSE(w->IsGeometryDirty());
  w->Triangulate();
  ASSERT_EQ(w->Triangles().size(), 6u);
  const std::vector<TkvPoint*> corners = {points->GetItem(0), points->GetItem(1), points->GetItem(2),
                                          points->GetItem(3)};
  for (TkvPoint* vertex : w->Triangles())
    EXPECT_NE(std::find(corners.begin(), corners.end(), vertex), corners.end());
  // a new width marks the corners for the next drawing
  w->SetWidth(kvDouble(1.0));
  EXPECT_TRUE(w->IsGeometryDirty());
  ASSERT_TRUE(w->EnsureGeometry());
  EXPECT_NEAR(points->GetItem(0)->GetX(), 2.5, 1e-12);
  EXPECT_TRUE(w->Triangles().empty());
}

TEST(EteItOutWidth, TheMapsSettingsShowOrHideTheBand) {
  TStacked net(true);
  TkvEteItOutWidth* w = Passage(net.Link);
  TPlotsMapSettings* settings = net.Calc->Map->GetPlotsSettings();
  ASSERT_NE(settings, nullptr);
  for (bool shown : {false, true}) {
    settings->SetShowOutputWidth(shown);
    TkvGraphicMessage message;
    message.Msg = KVG_MSG_SETTINGS_CHANGED;
    message.Data = settings;
    w->SendMessage(message);
    EXPECT_EQ(w->GetVisible(), shown);
  }
}

TEST(EteItOutWidth, APassageNeedsItsLink) {
  try {
    KvNewGraphic<TkvEteItLinkOutWidth>(nullptr);
    FAIL() << "made without a link";
  } catch (const Exception& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Для объекта ширины выхода не установлена владеющая связь"));
  }
}

}  // namespace eteitoutwidth_test
