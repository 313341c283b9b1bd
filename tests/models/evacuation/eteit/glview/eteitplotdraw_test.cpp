// Plots and links of the individual-flow map drawn by the OpenGL scene under Xvfb: a
// doorway's outline never shows, texts need both sizes, hatching by role and congestion
// with a fill that only hit-testing draws, the settings' hatching switch, and the link
// line with its dashes.

#include "models/evacuation/eteit/kv_eteitgraphics.h"

#include "graphics/objects/kv_textobjects.h"
#include "models/evacuation/eteit/kv_eteit_floorcalc.h"
#include "models/evacuation/eteit/kv_eteitplots.h"

#include <functional>

#include "graphics/objects/kv_shapesdraw_testutil.h"
#include "graphics/objects/opengl/kv_oglfonts_testutil.h"

namespace kv_eteitplotdraw_test {

using eteit_floorcalc::MakeFloorCalc;
using eteit_floorcalc::TFloorCalcPtr;

// 400 x 200 pixels over (-10, -5) .. (10, 5), 20 pixels per unit, y up; the map is the
// scene's model.
class EteItPlotDraw : public kvshapesdraw::ShapesDraw {
protected:
  // The base fixture may skip the test, and then nothing below runs and Calc stays null. The font
  // manager comes before the map because the plots write texts when they are drawn.
  void SetUp() override {
    ShapesDraw::SetUp();
    if (IsSkipped()) return;
    kvtest::EnsureOGLFontManager();
    Calc = MakeFloorCalc();
    Scene.SetModelObject(Calc->Map);
  }
  void TearDown() override {
    // Null when SetUp left early. Otherwise the scene goes back to Root first, so that it does not
    // hold the map while Calc is being released.
    if (Calc) {
      Scene.SetModelObject(Root);
      Calc.reset();
    }
    ShapesDraw::TearDown();
  }
  // Adds a plot named by the number of plots present plus one: with three on the floor the next is
  // "4". The facet is the edge it leaves through, 1 being the right one and the default 2 the top
  // one.
  T_kv_EteItPlot* Add(double x1, double y1, double x2, double y2, int facet = 2) {
    const QString name = QString::number(Calc->Plots->GetCount() + 1);
    return Calc->AddOnFloor(name, x1, y1, x2, y2, facet);
  }
  TPlotsMapSettings* Settings() { return Calc->Settings(); }
  // Pixels of the colour inside (x1, y1)–(x2, y2) in drawing units.
  int Count(const QImage& picture, QRgb colour, double x1, double y1, double x2, double y2, int tolerance = 40) {
    // Rows of pixels grow downwards while y grows upwards, so the upper bound y2 gives the first
    // row. For y from -1 to 1 that is about rows 80 to 120.
    return CountNear(picture, colour, tolerance, Column(x1), Row(y2), Column(x2), Row(y1));
  }
  // Hit-tests a square of 4 x 4 pixels about the point, 0.2 units a side. Picking draws, so the
  // context has to be current. EXPECT is used because ASSERT cannot return from a function that
  // has a result.
  TkvGraphicObject* PickAt(double x, double y) {
    EXPECT_TRUE(Target.MakeCurrent());
    return Scene.PickObject(Column(x) - 2, Row(y) - 2, 4, 4, Calc->Map);
  }

  TFloorCalcPtr Calc;
};

const QRgb KGreen = qRgb(0, 128, 0);
const QRgb KRed = qRgb(255, 0, 0);
const QRgb KYellow = qRgb(255, 255, 0);
// Counts the name text inside a plot; the size texts are counted by KLightGrey below.
const QRgb KPurple = qRgb(128, 0, 128);
const QRgb KBlack = qRgb(0, 0, 0);
const QRgb KLightGrey = qRgb(192, 192, 192);

TEST_F(EteItPlotDraw, ADoorwayDrawsNothingAndIsNotPicked) {
  for (int type : {PTP_HORIZONTAL, PTP_EMBRASURE}) {
    SCOPED_TRACE(type);
    T_kv_EteItPlot* plot = Add(-4, -2, 4, 2);
    plot->people_count = 10;
    plot->SetPlotType(type);
    plot->RefreshGraphic();
    const QImage picture = Picture();
    // Comparing each threshold with !doorway checks both types with the same lines: an ordinary
    // plot has to exceed it and a doorway must not.
    const bool doorway = type == PTP_EMBRASURE;
    // outline, hatching, name and sizes of an ordinary plot
    EXPECT_EQ(Count(picture, KGreen, -5, -3, 5, 3) > 100, !doorway);
    EXPECT_EQ(Count(picture, KPurple, -2, -1, 2, 1) > 5, !doorway);
    EXPECT_EQ(Count(picture, KLightGrey, -5, -3, 5, 3, 20) > 5, !doorway);
    EXPECT_EQ(PickAt(0, 0), doorway ? nullptr : plot->GetGraphic());
    // A doorway is also out of reach for the user: select mode 0 and not movable, where an
    // ordinary plot has mode 2 and can be moved.
    EXPECT_EQ(plot->GetGraphic()->GetSelectMode(), doorway ? 0 : 2);
    EXPECT_EQ(plot->GetGraphic()->HasOption(goMovable), !doorway);
    // Both passes use the same place, so a plot left behind would be counted and picked in the
    // next one.
    Calc->Plots->DeleteItemEx(plot, TkvTable::dmFree, true, TkvTable::cmNoAsk);
  }
}

TEST_F(EteItPlotDraw, TextsNeedBothSizesWhileSizesAndHatchingStillDraw) {
  struct TCase {
    const char* Name;
    kvDouble Width;
    kvDouble Length;
    bool Texts;
  };
  // A zero and a null size are separate cases because kvDouble can hold no value at all; either
  // one is enough to drop the texts.
  const TCase cases[] = {
      {"both sizes", 8.0, 4.0, true},
      {"zero width", 0.0, 4.0, false},
      {"null length", 8.0, kvDouble(), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    T_kv_EteItPlot* plot = Add(-4, -2, 4, 2);
    plot->people_count = 10;
    // Only the size fields are changed. The outline keeps the 8 x 4 corners given to Add, and that
    // is what the hatching and the size texts still follow.
    plot->WidthField() = c.Width;
    plot->LengthField() = c.Length;
    plot->RefreshGraphic();
    const QImage picture = Picture();
    EXPECT_EQ(Count(picture, KPurple, -2, -1, 2, 1) > 5, c.Texts);
    // The area is half a unit inside the plot on each side, so the green outline cannot stand in
    // for missing hatching.
    EXPECT_GT(Count(picture, KGreen, -3.5, -1.5, 3.5, 1.5), 100);
    EXPECT_GT(Count(picture, KLightGrey, -5, -3, 5, 3, 20), 5);
    Calc->Plots->DeleteItemEx(plot, TkvTable::dmFree, true, TkvTable::cmNoAsk);
  }
}

TEST_F(EteItPlotDraw, HatchingByRoleAndCongestionAndAFillOnlyForHitTests) {
  // S (-8, -2)–(-2, 2) feeds T (2, -2)–(8, 2) through its right edge: T is final
  struct TCase {
    const char* Name;
    bool Final;
    int People;
    bool Congested;
    bool Hatching;
    QRgb Colour;  // of the hatching inside the plot; none when black
  };
  // Congestion wins over both occupancy and the final role, and the switch wins over everything:
  // the last plot is final with 12 people and still has no hatching. KBlack is not among the
  // colours counted below, so in those cases all three counts have to be 0.
  const TCase cases[] = {
      {"empty start plot", false, 0, false, true, KBlack},
      {"occupied", false, 12, false, true, KGreen},
      {"final without people", true, 0, false, true, KRed},
      {"occupied and congested", false, 12, true, true, KYellow},
      {"final and congested", true, 0, true, true, KYellow},
      {"hatching off", true, 12, false, false, KBlack},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The scene lets go of the old map before the assignment releases it. A new floor for each
    // case keeps links and settings of the case before from leaking in; Settings() reads through
    // Calc, so the calls below reach the new map.
    Scene.SetModelObject(Root);
    Calc = MakeFloorCalc();
    Scene.SetModelObject(Calc->Map);
    Settings()->SetShowPeoplesCount(false);
    Settings()->SetShowEvacuatedPeoplesCount(false);
    // the red arrows: the direction of a plot without a way out, the path of a link
    Settings()->SetShowOutputArrow(false);
    Settings()->SetShowEvacuationPaths(false);
    Settings()->SetShowHatching(c.Hatching);
    T_kv_EteItPlot* s = Add(-8, -2, -2, 2, 1);
    T_kv_EteItPlot* t = Add(2, -2, 8, 2, 1);
    T_kv_EteItPlot* plot = c.Final ? t : s;
    // The link is what makes T final. Without it both plots stand alone and S, the one examined,
    // keeps role 0.
    if (c.Final) Calc->Link(s, t);
    // Checked before drawing, because a wrong role would otherwise only show up as a puzzling
    // hatching colour.
    ASSERT_EQ(plot->GetRole(), c.Final ? 1 : 0);
    plot->people_count = c.People;
    plot->Congested = c.Congested;
    plot->RefreshGraphic();
    const double x0 = c.Final ? 2 : -8;
    const QImage picture = Picture();
    // inside, clear of the outline and the passage band
    for (QRgb colour : {KGreen, KRed, KYellow}) {
      // For S this is (-7.5, -1.5) to (-2.5, 1.5), about 100 x 60 pixels, so more than 100
      // matching ones means real hatching and not a stray line.
      const int n = Count(picture, colour, x0 + 0.5, -1.5, x0 + 5.5, 1.5);
      if (colour == c.Colour)
        EXPECT_GT(n, 100) << std::hex << colour;
      else
        EXPECT_EQ(n, 0) << std::hex << colour;
    }
    // an empty inside in the picture, yet a click there hits the plot
    EXPECT_EQ(PickAt(x0 + 1.3, -0.7), plot->GetGraphic());
  }
}

TEST_F(EteItPlotDraw, LinkLineIsDashedAndNothingWhenItsEndsMeet) {
  Settings()->SetShowOutputWidth(false);
  Settings()->SetShowOutputArrow(false);
  Settings()->SetShowEvacuationPaths(false);
  struct TCase {
    const char* Name;
    double TargetBottom;
    bool Selected;
    QRgb Colour;
  };
  // The source's top edge is at y = -2. A target whose bottom is at 1 leaves a gap of 3 units for
  // the line, one at -2 touches the source and leaves none.
  const TCase cases[] = {
      {"apart", 1, false, KBlack},
      {"apart, selected", 1, true, KGreen},
      {"ends meet", -2, false, KBlack},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    T_kv_EteItPlot* s = Add(-9, -4.5, -1, -2);
    T_kv_EteItPlot* t = Add(-9, c.TargetBottom, -1, 4.5);
    TkvPlotLink* link = Calc->Link(s, t);
    // The test takes the end points from the link itself and asserts that they agree with the
    // case, so the pixel checks below rest on the geometry they expect.
    const bool meet = link->GetStartPoint() == link->GetEndPoint();
    ASSERT_EQ(meet, c.TargetBottom == -2) << link->GetStartPoint().X << "," << link->GetStartPoint().Y << " "
                                            << link->GetEndPoint().X << "," << link->GetEndPoint().Y;
    link->GetGraphic()->SetSelected(c.Selected);
    const QImage picture = Picture();
    // the line runs up the middle, x = -5; the plots' sides are far from it
    const int on = Count(picture, c.Colour, -5.2, link->GetStartPoint().Y, -4.8, link->GetEndPoint().Y, 60);
    // The pixels of a solid line three wide. For ends at y = -2 and 1 that is 3 * (140 - 80 + 1) =
    // 183, so a dashed one must give more than 36 and fewer than 146.
    const int all = 3 * (Row(link->GetStartPoint().Y) - Row(link->GetEndPoint().Y) + 1);
    if (meet) {
      EXPECT_EQ(Count(picture, KBlack, -9, -5, -1, 5, 60), 0);
    } else {
      // dashed: some of the column but far from all of it
      EXPECT_GT(on, all / 5);
      EXPECT_LT(on, all * 4 / 5);
    }
    // The link goes first, while both plots it joins still exist and its pointer is certainly
    // valid. The next case puts its plots in the same place.
    Calc->Links->DeleteItemEx(link, TkvTable::dmFree, true, TkvTable::cmNoAsk);
    for (T_kv_EteItPlot* plot : {t, s}) Calc->Plots->DeleteItemEx(plot, TkvTable::dmFree, true, TkvTable::cmNoAsk);
  }
}

TEST_F(EteItPlotDraw, ResultTextShowsExitAndDelayTimesWithZeroForANullDelay) {
  struct TCase {
    const char* Name;
    kvDouble Exit;
    kvDouble Delay;
    bool ThroughDoorways;
    const char* Text;
  };
  // Times are rounded to three decimals without trailing zeros: 2.34567 gives 2.346 and 1.5 stays
  // 1.5. In the last case the plot's own 9.0 is passed over, and each maximum is taken by itself:
  // exit 3.1 from the second doorway, delay 0.7 from the first.
  const TCase cases[] = {
      {"own times", 2.34567, 0.25, false, "2.346 (0.25), мин."},
      {"a null delay", 1.5, kvDouble(), false, "1.5 (0), мин."},
      {"the largest of the doorways'", 9.0, 9.0, true, "3.1 (0.7), мин."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Scene.SetModelObject(Root);
    Calc = MakeFloorCalc();
    Scene.SetModelObject(Calc->Map);
    Calc->SetStatus(kvInt(3));
    T_kv_EteItPlot* s = Add(-8, -2, -2, 2, 1);
    s->MaxExitTime = c.Exit;
    s->t_z = c.Delay;
    if (c.ThroughDoorways) {
      struct TDoorway {
        double Exit, Delay;
      };
      const TDoorway doorways[] = {{2.0, 0.7}, {3.1, 0.5}};
      for (const TDoorway& d : doorways) {
        // The pointer difference is the doorway's index, so the targets' bottoms are at y = -2 and
        // 0 and the two links differ.
        T_kv_EteItPlot* t = Add(2, -2 + 2.0 * (&d - doorways), 8, 2, 1);
        // The doorway is a plot of its own between S and the target, and it is the doorway, not
        // the target, that carries the times.
        auto* doorway = static_cast<T_kv_EteItPlot*>(Calc->LinkThrough(s, t, 1.0)->GetDoorway());
        doorway->MaxExitTime = d.Exit;
        doorway->t_z = d.Delay;
      }
    }
    // as a load of results does
    s->RefreshGraphic();
    // The picture itself is not looked at; drawing brings the texts up to date before they are
    // read.
    Picture();
    auto* outline = dynamic_cast<TEteItPlotPolyLine*>(s->GetGraphic());
    ASSERT_NE(outline, nullptr);
    ASSERT_NE(outline->GetTexts()->GetResultText(), nullptr);
    EXPECT_EQ(outline->GetTexts()->GetResultText()->GetText(), QString::fromUtf8(c.Text));
  }
}

TEST_F(EteItPlotDraw, CountTextJoinsTheCountsWithABackslash) {
  struct TCase {
    const char* Name;
    int People;
    int Passing;
    bool ShowPassing;
    const char* Text;
  };
  // A zero count is left out together with the separator, so the backslash only appears between
  // two shown numbers. In "passing hidden" the 7 is dropped by the setting although the plot has
  // it.
  const TCase cases[] = {
      {"both", 5, 7, true, "5\\7"},
      {"passing only", 0, 7, true, "7"},
      {"people only", 5, 0, true, "5"},
      {"passing hidden", 5, 7, false, "5"},
      {"none", 0, 0, true, ""},
  };
  // One plot serves every case, so each case also shows that the text of the case before is
  // replaced.
  T_kv_EteItPlot* plot = Add(-4, -2, 4, 2);
  auto* outline = dynamic_cast<TEteItPlotPolyLine*>(plot->GetGraphic());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Settings()->SetShowEvacuatedPeoplesCount(c.ShowPassing);
    plot->people_count = c.People;
    plot->PassingCount = c.Passing;
    plot->RefreshGraphic();
    Picture();
    TkvText* count = outline->GetTexts()->GetCountText();
    EXPECT_EQ(count->GetText(), QString::fromUtf8(c.Text));
    // An empty text is hidden, not just blank; the first character is the terminating zero only
    // for "".
    EXPECT_EQ(count->GetVisible(), *c.Text != 0);
  }
}

TEST_F(EteItPlotDraw, TextsAreRemadeOnlyForANewTypeAndRefilledOnlyAfterAChange) {
  T_kv_EteItPlot* plot = Add(-4, -2, 4, 2);
  // The first drawing makes and fills the texts, so that this work is not charged to the first
  // case.
  Picture();
  struct TCase {
    const char* Name;
    std::function<void()> Change;
    int Rebuilds;
    int Refreshes;
  };
  // The cases build on one another on the same plot. A new type costs a refill as well as a
  // rebuild, since the new texts start out unfilled.
  const TCase cases[] = {
      {"nothing", [] {}, 0, 0},
      {"the item", [&] { plot->RefreshGraphic(); }, 0, 1},
      {"the outline", [&] { plot->GetPoints()->GetItem(2)->SetX(4.5); }, 0, 1},
      {"the settings", [&] { Settings()->SetShowPlotSquare(true); }, 0, 1},
      {"the type", [&] { plot->SetPlotType(PTP_LADDER_UP); }, 1, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The counters belong to the class and keep running across plots and tests, so only their
    // growth within a case says anything.
    const qint64 rebuilds = TEteItPlotTexts::RebuildCount();
    const qint64 refreshes = TEteItPlotTexts::RefreshCount();
    c.Change();
    Picture();
    // The second drawing must add nothing: a change costs one refill, not one per picture.
    Picture();
    EXPECT_EQ(TEteItPlotTexts::RebuildCount() - rebuilds, c.Rebuilds);
    EXPECT_EQ(TEteItPlotTexts::RefreshCount() - refreshes, c.Refreshes);
  }
}

// Texts below the scene's least text height are not walked; the least height lowered, they
// show again with what changed meanwhile.
TEST_F(EteItPlotDraw, TextsTooSmallForTheSceneAreLeftOutAndShowTheirChangesWhenLargeEnough) {
  T_kv_EteItPlot* plot = Add(-4, -2, 4, 2);
  plot->people_count = 10;
  plot->RefreshGraphic();
  auto* outline = dynamic_cast<TEteItPlotPolyLine*>(plot->GetGraphic());
  ASSERT_NE(outline, nullptr);
  Picture();
  TkvText* name = outline->GetTexts()->GetNameText();
  ASSERT_NE(name, nullptr);
  const double namePixels = name->GetFontHeight() * Scene.GetPixelsPerUnitY();
  // The least height is a quint8. Below 1 the name's height would truncate to 0 and repeat the
  // "every text" case; at 255 or more the highest minimum could no longer hide the name.
  ASSERT_GE(namePixels, 1.0);
  ASSERT_LT(namePixels, 255.0);
  // The size texts may be smaller than the name, so whether they survive the name's minimum is
  // worked out here. Truncation is in the name's favour: a height of 12.7 pixels gives a minimum
  // of 12.
  const bool sizesAtName = outline->GetSizeText()->GetFontHeight() * Scene.GetPixelsPerUnitY() >= double(quint8(namePixels));
  struct TCase {
    const char* Name;
    quint8 Minimum;
    std::function<void()> Change;
    bool NameShown;
    bool SizesShown;
  };
  const TCase cases[] = {
      {"every text", 0, [] {}, true, true},
      {"the name just large enough", quint8(namePixels), [] {}, true, sizesAtName},
      {"none, renamed meanwhile", 255, [&] { plot->SetName(QStringLiteral("88")); }, false, false},
      {"none, emptied meanwhile", 255, [&] { plot->people_count = 0; plot->RefreshGraphic(); }, false, false},
      {"every text again", 0, [] {}, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Set before the change, so that the rename and the emptying happen while the texts are left
    // out; the last case then has to catch up with both.
    Scene.SetMinTextHeight(c.Minimum);
    c.Change();
    const QImage picture = Picture();
    EXPECT_EQ(Count(picture, KPurple, -2, -1, 2, 1) > 5, c.NameShown);
    EXPECT_EQ(Count(picture, KLightGrey, -5, -3, 5, 3, 20) > 5, c.SizesShown);
  }
  // The pointer taken before the cases is still good because the plot's type did not change, so
  // its texts were not remade.
  EXPECT_EQ(name->GetText(), plot->GetDisplayName());
  EXPECT_FALSE(outline->GetTexts()->GetCountText()->GetVisible());
  Scene.SetMinTextHeight(0);
}

}  // namespace kv_eteitplotdraw_test
