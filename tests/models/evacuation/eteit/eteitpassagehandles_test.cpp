// The six handles of a passage band dragged through the scene's handle container as the
// map view does: corners that widen the passage about its centre up to the shorter edge,
// a doorway's own width, position handles that slide along an edge or snap onto another
// one, the drop, Esc after several steps, and one undo step per drag.

#include <gtest/gtest.h>

#include <QString>

#include <memory>

#include "graphics/engine/kv_handles.h"
#include "graphics/engine/kv_scene.h"
#include "models/evacuation/eteit/kv_eteit_floorcalc.h"
#include "models/evacuation/eteit/kv_eteitgraphics.h"
#include "models/evacuation/eteit/kv_eteithandles.h"
#include "support/kv_quiet_scene.h"
#include "support/kv_test_errors.h"

namespace eteitpassagehandles_test {

using eteit_floorcalc::FloorCalc;
using eteit_floorcalc::MakeFloorCalc;
using eteit_floorcalc::TFloorCalcPtr;

// The handles only need the scene's view; the width the corners show needs fonts, which
// this scene does not have.
class TFontlessScene : public kvtest::TQuietScene {
public:
  TkvFontManager* GetFontManager() override { return nullptr; }
};

// S (0, 0)–(6, 3) leaving through its upper edge (6, 3)–(0, 3) into T (1, 5)–(4, 8), whose
// lower edge (1, 5)–(4, 5) the passage enters; 20 pixels to the metre, so the 10-pixel
// snap is half a metre.
class PassageHandles : public ::testing::Test {
protected:
  // Version 0 makes the automatic width that of the narrower plot, here T's 3 m. The edges are
  // asserted (S's edge 2, T's edge 0) because the positions expected further down are measured
  // along them.
  void Make(bool throughDoorway) {
    Scene = std::make_unique<TFontlessScene>();
    Scene->SetDC(&Surface);
    Scene->SetViewportSize(800, 400);
    Scene->SetExtents2D(40, 20);
    Calc = MakeFloorCalc();
    Calc->Version = 0;
    S = Calc->AddOnFloor(QStringLiteral("1"), 0, 0, 6, 3, 2);
    T = Calc->AddOnFloor(QStringLiteral("2"), 1, 5, 4, 8, 2);
    Link = throughDoorway ? Calc->LinkThrough(S, T, 1.0) : Calc->Link(S, T);
    Passage = TkvEteItOutWidth::Of(Link);
    ASSERT_NE(Passage, nullptr);
    ASSERT_EQ(Passage->FromEnd().GetFaceIndex(), 2);
    ASSERT_EQ(Passage->ToEnd().GetFaceIndex(), 0);
    // The link starts unmodified, so a test that reads the flag sees what it set itself or what
    // the drag did.
    Link->SetState(TkvDBItem::isModified, false);
    Remake();
  }
  // Needed after a test changes the width or adds a neighbour directly, so that the handles start
  // from the band as it is now.
  void Remake() {
    Handles()->Clear();
    Passage->CreateHandles(Handles());
    ASSERT_EQ(Handles()->Count(), 6);
  }
  // The handles go while the passage they point at still lives, then the calculation, then the
  // scene. The Esc test calls this by hand after each case, so gtest's own call finds Scene empty;
  // without the check Handles() would go through a null pointer.
  void TearDown() override {
    if (Scene) Handles()->Clear();
    Calc.reset();
    Scene.reset();
  }
  TKvHandleContainer* Handles() { return Scene->GetHandles(); }
  // A handle of another class gives null and a failure naming the index. EXPECT is used because
  // ASSERT returns without a value and does not compile in a function that returns one; callers
  // that go on to use the pointer rely on it being there.
  template <class T>
  T* HandleAt(int index) {
    auto* handle = dynamic_cast<T*>(Handles()->Handle(index));
    EXPECT_NE(handle, nullptr) << index;
    return handle;
  }
  // Sets the scene point directly, so the tests work in metres and no pixel conversion takes part.
  void MouseAt(const TPoint2& p) { Handles()->ScenePoint = TPoint3(p.X, p.Y, 0); }
  // Press and release at one point. A drag does not need the button held: the first click picks
  // the handle up and it stays captured, the second one drops it.
  void Click() {
    Handles()->Button = mbLeft;
    Handles()->MouseDown();
    Handles()->MouseUp();
  }
  // Clicks exactly on the handle's own position and checks that this handle was captured, not a
  // neighbour lying close to it.
  void PickUp(TKvGraphicHandle* handle) {
    const TPoint3 at = handle->GetPosition()->GetPoint();
    MouseAt({at.X, at.Y});
    Click();
    ASSERT_EQ(Handles()->GetCapturedHandle(), handle);
  }
  void DragTo(const TPoint2& p) {
    MouseAt(p);
    Handles()->MouseMove();
  }
  void Escape() {
    Handles()->Key = 27;
    Handles()->KeyDown();
  }
  int UndoCount() { return Calc->History.GetItems()->GetUndoCount(); }

  // Members are destroyed in reverse order, so the surface outlives the scene that was given its
  // address, and the calculation goes before the scene as in TearDown.
  kvtest::TQuietSurface Surface;
  std::unique_ptr<TFontlessScene> Scene;
  TFloorCalcPtr Calc;
  // Plain pointers into the current calculation, set anew by Make and not to be used after
  // TearDown.
  T_kv_EteItPlot* S = nullptr;
  T_kv_EteItPlot* T = nullptr;
  TkvPlotLink* Link = nullptr;
  TkvEteItOutWidth* Passage = nullptr;
};

TEST_F(PassageHandles, SixHandlesInOrderAndNoneWithoutAGraphic) {
  Make(false);
  for (int i = 0; i < 4; ++i) {
    auto* corner = HandleAt<TkvEteItHandleOutWidth>(i);
    ASSERT_NE(corner, nullptr);
    // Corners 0 and 1 belong to the source end, 2 and 3 to the target end; the position handles
    // follow as 4 and 5, each at the middle of its end's two corners.
    EXPECT_EQ(corner->IsFromEnd(), i < 2) << i;
    EXPECT_EQ(corner->GetPosition()->GetPoint(), Passage->GetPoint(i)->GetPoint()) << i;
    EXPECT_TRUE(corner->GetFollowCursor());
  }
  auto* fromPos = HandleAt<TkvEteItHandleOutWidthPos>(4);
  auto* toPos = HandleAt<TkvEteItHandleOutWidthPos>(5);
  ASSERT_NE(fromPos, nullptr);
  ASSERT_NE(toPos, nullptr);
  EXPECT_TRUE(fromPos->IsFromEnd());
  EXPECT_FALSE(toPos->IsFromEnd());
  EXPECT_EQ(fromPos->GetPlot(), S);
  EXPECT_EQ(toPos->GetPlot(), T);
  EXPECT_EQ(fromPos->GetPosition()->GetPoint(),
            (Passage->GetPoint(0)->GetPoint() + Passage->GetPoint(1)->GetPoint()) / 2);
  // A handle made without a passage raises an error at once.
  EXPECT_EQ(kvtest::ErrorOf([&] { KvNewGraphic<TkvEteItHandleOutWidth>(Handles(), 0, true, nullptr); }),
            QStringLiteral("Для ручки управления не установлен объект ширины выхода"));
}

TEST_F(PassageHandles, CornerWidensAboutTheCentreUpToTheShorterEdge) {
  // the default width of 3 (T's) fills T's edge; S's edge is 6 long
  Make(false);
  auto* corner = HandleAt<TkvEteItHandleOutWidth>(0);
  const TPoint2 centre = corner->GetCenter();
  const double pos = Passage->FromEnd().GetPos();
  EXPECT_TRUE(Passage->GetAutoWidth());
  PickUp(corner);
  struct TCase {
    double Offset;  // along S's edge from the centre
    double Width;
  };
  // The width is twice the distance from the centre, rounded to four places and capped at the
  // shorter edge: 0.6 gives 1.2, -0.4 gives 0.8, 0.123456 gives 0.246912 and so 0.2469, while 2.5
  // would give 5 and is held at 3.
  const TCase cases[] = {{0.6, 1.2}, {-0.4, 0.8}, {0.123456, 0.2469}, {2.5, 3.0}, {-9, 3.0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Offset);
    // off the edge's line by 0.3: only the projection counts
    DragTo({centre.X + c.Offset, centre.Y + 0.3});
    EXPECT_EQ(Passage->WidthValue(), kvDouble(c.Width));
    EXPECT_FALSE(Passage->GetAutoWidth());
    EXPECT_DOUBLE_EQ(Passage->FromEnd().GetPos(), pos);
    EXPECT_DOUBLE_EQ(corner->GetMaxWidth(), 3.0);
  }
  // The second click drops the corner, and the five moves become a single undo step.
  Click();
  EXPECT_EQ(Handles()->GetCapturedHandle(), nullptr);
  EXPECT_EQ(Passage->WidthValue(), kvDouble(3.0));
  EXPECT_EQ(UndoCount(), 1);
  ASSERT_TRUE(Calc->History.Undo());
  // The dragged width and the automatic one are both 3 here, so the flag is what shows that undo
  // and redo really changed the state.
  EXPECT_TRUE(Passage->GetAutoWidth());
  EXPECT_EQ(Passage->GetWidth(), kvDouble(3.0));
  ASSERT_TRUE(Calc->History.Redo());
  EXPECT_FALSE(Passage->GetAutoWidth());
}

// With a doorway the drag writes the doorway's width and the passage goes on taking its own from
// there, so it stays automatic: 0.9 from the centre gives 1.8, 1.1 gives 2.2. Esc has to put back
// the doorway's 1.0 and leave no undo step.
TEST_F(PassageHandles, CornerOfADoorwayPassageWidensTheDoorwayAndEscPutsItBack) {
  Make(true);
  T_kv_Plot* doorway = Link->GetDoorway();
  ASSERT_NE(doorway, nullptr);
  ASSERT_EQ(Passage->GetWidth(), kvDouble(1.0));
  auto* corner = HandleAt<TkvEteItHandleOutWidth>(1);
  const TPoint2 centre = corner->GetCenter();
  PickUp(corner);
  DragTo({centre.X + 0.9, centre.Y});
  EXPECT_EQ(doorway->GetWidth(), kvDouble(1.8));
  EXPECT_EQ(Passage->GetWidth(), kvDouble(1.8));
  EXPECT_TRUE(Passage->GetAutoWidth());
  DragTo({centre.X + 1.1, centre.Y});
  EXPECT_EQ(doorway->GetWidth(), kvDouble(2.2));
  Escape();
  EXPECT_EQ(Handles()->GetCapturedHandle(), nullptr);
  EXPECT_EQ(doorway->GetWidth(), kvDouble(1.0));
  EXPECT_EQ(Passage->GetWidth(), kvDouble(1.0));
  EXPECT_EQ(UndoCount(), 0);
}

TEST_F(PassageHandles, PositionSlidesAlongItsEdgeOrSnapsOntoAnother) {
  Make(false);
  Passage->SetAutoWidth(false);
  Passage->SetWidth(kvDouble(1.0));
  Remake();
  auto* handle = HandleAt<TkvEteItHandleOutWidthPos>(4);
  PickUp(handle);
  // The cases are steps of one drag, so their order matters: a point that finds no edge within
  // half a metre slides along the edge taken by the step before. At (4, 1.4) the nearest edge is
  // 1.4 away, so edge 1 is kept and y gives 1.4; at (9, 0.2) the lower edge's line is near but its
  // end is 3 m off.
  struct TCase {
    const char* Name;
    TPoint2 At;
    int Facet;
    // Metres from the edge's start in its own direction. The upper edge runs from x = 6 to x = 0,
    // so x = 2 gives 4, and x = -3 would give 9 and is held at 6.
    double Pos;
  };
  // S's edges: 0 (0, 0)–(6, 0), 1 (6, 0)–(6, 3), 2 (6, 3)–(0, 3), 3 (0, 3)–(0, 0)
  const TCase cases[] = {
      {"along the edge, within the snap of its line", {2, 3.4}, 2, 4},
      {"clamped to the edge's end", {-3, 3.2}, 2, 6},
      {"near the right edge, far from the upper one", {6.3, 1.5}, 1, 1.5},
      {"far from every edge: stays on the new one", {4, 1.4}, 1, 1.4},
      {"near the lower edge's line beyond its end: not taken", {9, 0.2}, 1, 0.2},
      {"back onto the upper edge", {1, 2.7}, 2, 5},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    DragTo(c.At);
    EXPECT_TRUE(handle->GetValid());
    EXPECT_FALSE(Passage->FromEnd().AutoFace);
    EXPECT_FALSE(Passage->FromEnd().AutoPos);
    EXPECT_EQ(Passage->FromEnd().GetFaceIndex(), c.Facet);
    EXPECT_NEAR(Passage->FromEnd().GetPos(), c.Pos, 1e-9);
  }
  Click();
  EXPECT_EQ(UndoCount(), 1);
}

TEST_F(PassageHandles, DropWorksTheNeighboursOut) {
  Make(false);
  T_kv_EteItPlot* u = Calc->AddOnFloor(QStringLiteral("3"), 4, 5, 6, 8, 2);
  TkvEteItOutWidth* neighbour = TkvEteItOutWidth::Of(Calc->Link(S, u));
  ASSERT_EQ(neighbour->FromEnd().GetFaceIndex(), 2);
  Remake();
  auto* handle = HandleAt<TkvEteItHandleOutWidthPos>(4);
  PickUp(handle);
  DragTo({5, 3});
  // GetPos works the position out when it is unknown, so there is a kept value for the drop to
  // throw away. The check after the click uses IsPosUnknown, which does not fill it in again.
  ASSERT_GE(neighbour->FromEnd().GetPos(), 0);
  Click();
  EXPECT_TRUE(neighbour->FromEnd().IsPosUnknown());
}

TEST_F(PassageHandles, EscAfterSeveralStepsRestoresEverything) {
  struct TCase {
    const char* Name;
    bool Fixed;
    bool Modified;
    bool Corner;
    bool FromEnd;
  };
  const TCase cases[] = {
      {"automatic, unmodified, a target corner", false, false, true, false},
      {"automatic, modified, the target position", false, true, false, false},
      {"fixed, a source corner", true, false, true, true},
      {"fixed, the source position", true, true, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Make(false);
    // The one handle under test is made by hand after the state is set up, so that what it saves
    // is that state.
    Handles()->Clear();
    if (c.Fixed) {
      Passage->SetAutoWidth(false);
      Passage->SetWidth(kvDouble(1.5));
      Passage->FromEnd().SetAutoPos(false);
      Passage->FromEnd().SetPos(2.0);
      ASSERT_TRUE(Passage->EnsureGeometry());
    } else {
      // nothing worked out yet: the width is null
      Passage->InvalidateNeighbours();
    }
    // Set after the changes above, so that the flag has the case's value when the handle saves it.
    Link->SetState(TkvDBItem::isModified, c.Modified);
    const int corner = c.FromEnd ? 0 : 3;
    // corner ^ 1 is the other corner of the same end: 1 for 0 and 2 for 3.
    TkvEteItCustomOutWidthHandle* handle =
        c.Corner ? static_cast<TkvEteItCustomOutWidthHandle*>(
                       KvNewGraphic<TkvEteItHandleOutWidth>(Handles(), corner, c.FromEnd, Passage))
                 : KvNewGraphic<TkvEteItHandleOutWidthPos>(Handles(), corner, corner ^ 1, c.FromEnd, Passage);
    const TkvEteItOutWidthState before = handle->GetSaved();
    ASSERT_EQ(before.Width.IsNull(), !c.Fixed);
    PickUp(handle);
    const TPoint3 at = handle->GetPosition()->GetPoint();
    // Each step is measured from the starting point, not from the step before.
    for (const TPoint2& step : {TPoint2(0.4, 0.1), TPoint2(-0.7, -0.2), TPoint2(1.1, 0.3)})
      DragTo({at.X + step.X, at.Y + step.Y});
    // Makes sure the drag changed something before Esc: in the automatic cases the width or the
    // target position must have become fixed. For the fixed cases the condition holds by itself.
    ASSERT_TRUE(c.Corner ? !Passage->GetAutoWidth() || c.Fixed : !Passage->ToEnd().AutoPos || c.FromEnd);
    Escape();
    EXPECT_EQ(Handles()->GetCapturedHandle(), nullptr);
    EXPECT_EQ(Passage->GetAutoWidth(), !c.Fixed);
    // WidthValue reads the kept value without working it out, so a width that was null before the
    // drag must be null again; GetWidth would hide the difference.
    EXPECT_EQ(Passage->WidthValue(), before.Width);
    for (TkvOutWidthFace* end : {&Passage->FromEnd(), &Passage->ToEnd()}) {
      const TkvOutWidthFace& saved = end->IsFrom ? before.FromEnd : before.ToEnd;
      EXPECT_EQ(end->AutoFace, saved.AutoFace);
      EXPECT_EQ(end->AutoPos, saved.AutoPos);
      // An automatic position may be worked out again at any look, so just a fixed one has to come
      // back as the same number.
      if (!saved.AutoPos) {
        EXPECT_EQ(end->Pos, saved.Pos);
      }
    }
    EXPECT_EQ(Link->HasState(TkvDBItem::isModified), c.Modified);
    EXPECT_EQ(UndoCount(), 0);
    TearDown();
  }
}

TEST_F(PassageHandles, MergePointStopsAtBothEndsOfTheTargetAxisAndEscPutsItBack) {
  Make(false);
  Handles()->Clear();
  Link->GetGraphic()->CreateHandles(Handles());
  ASSERT_EQ(Handles()->Count(), 1);
  auto* handle = HandleAt<TMoveLinkEntryPointHandle>(0);
  EXPECT_EQ(handle->GetPosition()->GetPoint(), TPoint3(Link->GetEndPoint()));
  const TPlotAxle& axle = T->Axle();
  ASSERT_TRUE(axle.Valid);
  const TPoint2 along = axle.End - axle.Start;
  const double axis = along.Length();
  const double saved = Link->GetMergeCoordinate().Value();
  struct TCase {
    const char* Name;
    double T;  // along the axis from its start, in axis lengths
    double Length;  // the target's entered length
    double Merge;
  };
  // The merge point is limited to 0 and to the smaller of the axis and the entered length: 2.5
  // axis lengths on a plot entered as 1.2 long give 1.2.
  const TCase cases[] = {
      {"inside", 0.25, 3, 0.25 * axis},
      {"beyond the end", 3, 3, axis},
      {"beyond the end of a shorter plot", 2.5, 1.2, 1.2},
      {"before the start", -2, 3, 0},
  };
  PickUp(handle);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The length changes in the middle of the drag, so the limit must be read at each move and not
    // once at pick-up. The 0.3 sideways in the next line must not count.
    T->LengthField() = c.Length;
    DragTo(axle.Start + along * c.T + TPoint2(0.3, 0));
    EXPECT_DOUBLE_EQ(Link->GetMergeCoordinate().Value(), PlotRound4(c.Merge));
  }
  Escape();
  EXPECT_EQ(Handles()->GetCapturedHandle(), nullptr);
  EXPECT_DOUBLE_EQ(Link->GetMergeCoordinate().Value(), saved);
}

}  // namespace eteitpassagehandles_test
