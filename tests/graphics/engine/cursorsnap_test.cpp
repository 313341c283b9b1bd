/*
 * Tests cursor snapping in two layers. Bare TkvCustomCursorSnap objects are driven by hand through
 * BeginSnap, Offer and FinishSnap to pin down the ranking of candidates, the lock, the counting of
 * clients and the list of methods. Whole cycles then run on a recording scene: shapes in the
 * overlay and the drawing are walked, offer vertices, segments or ortho tracking, and the best
 * candidate becomes the snapped point. The scene tests share SnapFixture, whose snap already has a
 * client, because no cycle runs without one. Distances there are largely written in multiples of
 * px, to be read against the 5-pixel snap radius and the 2-pixel lock radius.
 */
#include "graphics/engine/kv_cursorsnap.h"
#include "graphics/engine/kv_scenecursor.h"
#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_scene.h"
#include "support/kv_test_errors.h"

#include "kv_test_scenes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace kv_cursorsnap_test {

using kvscenetest::RecordingScene;
using kvscenetest::TestSurface;
using kvtest::ErrorOf;

// One pixel of the fixture's scene in scene units (20 pixels per unit).
constexpr double px = 0.05;

// Offers its points; with AsLine also the segment of its first two points. Counts visits.
class TSnapShape : public TkvGraphicObject {
public:
  explicit TSnapShape(TkvGraphicObject* owner = nullptr) : TkvGraphicObject(owner) {
    // Without this option the walk passes the shape by and Visits stays 0, as the last case of
    // FilterSkipsWhatCannotBeSeenOrIsExcluded shows.
    SetOption(goSnapToPoints, true);
  }
  bool AsLine = false;
  // Counts calls over the shape's whole life, not per cycle, so a test that runs several cycles
  // has to compare running totals.
  int Visits = 0;
  // Called after the points (a command's ortho tracking, say).
  std::function<void(TkvCustomCursorSnap*)> Extra;

protected:
  void DoAddSnapPoints(TkvCustomCursorSnap* snap) override {
    ++Visits;
    // A segment must not offer its ends as vertices too: a vertex outranks a line, so near an end
    // the tests would see ksVertex instead of the line or crossing they are after.
    if (!AsLine) TkvGraphicObject::DoAddSnapPoints(snap);
    if (AsLine && GetPointCount() >= 2) snap->Line()->AddLine(GetPoint(0)->GetPoint(), GetPoint(1)->GetPoint());
    if (Extra) Extra(snap);
  }
};

// An 800 × 400 scene with extents (40, 20) around the origin: 20 pixels per unit, the
// visible area (-20, -10) .. (20, 10). A drawing root is its model; snapping is active.
class SnapFixture : public ::testing::Test {
protected:
  // The order matters: the viewport fixes the scale (800 pixels over 40 units make 0.05 units a
  // pixel), and the assertion stops the test at once if px no longer matches it, since the pixel
  // distances below would then be wrong.
  void SetUp() override {
    scene = std::make_unique<RecordingScene>();
    scene->SetDC(&surface);
    scene->SetViewportSize(800, 400);
    ASSERT_DOUBLE_EQ(scene->PixelsToScene(1), px);
    root = KvNewGraphic<TkvGraphicObject>();
    scene->SetModelObject(root);
    // This is a second snap beside the one the scene owns. It does not move the scene's cursor;
    // the tests call it directly.
    snap = std::make_unique<TkvCursorSnap>(scene.get());
    snap->ActivateClient(this);
  }
  // The snap goes first because it was built on the scene. The root is detached before it is
  // freed, so the scene is not left pointing at a dead model; the fixture, not the scene, frees
  // it.
  void TearDown() override {
    snap.reset();
    scene->SetModelObject(nullptr);
    TkvGraphicObject::Free(root);
  }

public:
  // Made in the drawing (or under parent), offering their points.
  TSnapShape* Vertex(double x, double y, TkvGraphicObject* parent = nullptr) {
    if (!parent) parent = root;
    auto* shape = KvNewGraphic<TSnapShape>(parent);
    parent->InsertChild(shape);
    shape->GetPoints()->AddXYZ(x, y, 0);
    return shape;
  }
  TSnapShape* Segment(double x1, double y1, double x2, double y2, TkvGraphicObject* parent = nullptr) {
    // The shape starts as a one-point vertex and gets its second point here, which is why
    // DoAddSnapPoints checks for two points before it reads GetPoint(1).
    TSnapShape* shape = Vertex(x1, y1, parent);
    shape->GetPoints()->AddXYZ(x2, y2, 0);
    shape->AsLine = true;
    return shape;
  }
  // One cycle at the cursor; false without a snap.
  bool Cycle(const TPoint3& cursor, TPoint3* result = nullptr) {
    // The odd start value shows up in a test's result if the cycle found nothing, so a stale or
    // untouched point cannot pass for a snap at the origin.
    TPoint3 out(-999, -999, -999);
    const bool found = snap->SnapCursor(cursor, out);
    if (result) *result = out;
    return found;
  }

  // Declared before the scene that draws on it, so it is destroyed after the scene.
  TestSurface surface;
  std::unique_ptr<RecordingScene> scene;
  TkvGraphicObject* root = nullptr;
  std::unique_ptr<TkvCursorSnap> snap;
};

// --- The ranking

TEST(CursorSnapOffer, LowerKindWinsWhateverTheDistanceNearerWithinAKind) {
  // The distance d is squared, and the last argument of BeginSnap below is the plain snap radius.
  // With radius 1 a candidate at d = 1 is still taken and one at 1.0001 is refused.
  struct TOffer {
    qint32 kind;
    double d;
  };
  struct Case {
    const char* name;
    std::vector<TOffer> offers;
    qint32 kind;
    double d;
  } cases[] = {
      {"vertex beats a nearer segment point", {{4, 0.01}, {1, 0.8}}, 1, 0.8},
      {"segment point after a vertex is refused", {{1, 0.8}, {4, 0.01}}, 1, 0.8},
      {"crossing beats segment and ortho", {{5, 0.1}, {4, 0.1}, {3, 0.9}}, 3, 0.9},
      {"nearer of the same kind", {{4, 0.5}, {4, 0.2}, {4, 0.3}}, 4, 0.2},
      {"an equal distance replaces", {{4, 0.5}, {4, 0.5}}, 4, 0.5},
      {"outside the squared radius refused", {{1, 1.0001}}, 0, 0},
      {"on the squared radius accepted", {{5, 1}}, 5, 1},
      {"kind 0 refused", {{0, 0.1}}, 0, 0},
  };
  for (const Case& c : cases) {
    TkvCustomCursorSnap snap;
    // A client is just a non-null address used as a key, so the snap can be its own client.
    // Without one BeginSnap would return false.
    snap.ActivateClient(&snap);
    ASSERT_TRUE(snap.BeginSnap(TPoint3(), 0, 0, 1));
    int n = 0;
    for (const TOffer& o : c.offers) snap.Offer(o.kind, TPoint3(++n, 0, 0), false, o.d);
    EXPECT_EQ(snap.GetFoundKind(), c.kind) << c.name;
    EXPECT_DOUBLE_EQ(snap.GetFoundDistance(), c.d) << c.name;
    // Kind 0 means that nothing was found, which is also why it cannot be offered. In the third
    // case the winner goes from 5 to 4 to 3, although the crossing at 0.9 is farther than the 0.1
    // of the other two.
    EXPECT_EQ(snap.HasSnap(), c.kind != 0) << c.name;
  }
}

TEST(CursorSnapOffer, LockableWithinTheLockRadiusEndsTheSearch) {
  struct Case {
    bool lockable;
    double lockRadius;
    double d;
    // The lock radius is given plain but compared squared: 0.5 gives 0.25, so d = 0.25 locks and
    // 0.26 does not. A radius of 0 turns locking off, even for a candidate at distance 0.
    bool locked;
  } cases[] = {{true, 0.5, 0.25, true}, {true, 0.5, 0.26, false}, {false, 0.5, 0.01, false}, {true, 0, 0, false}};
  for (const Case& c : cases) {
    TkvCustomCursorSnap snap;
    snap.ActivateClient(&snap);
    snap.BeginSnap(TPoint3(), c.lockRadius, 0, 1);
    EXPECT_TRUE(snap.Offer(1, TPoint3(), c.lockable, c.d));
    EXPECT_EQ(snap.GetLocked(), c.locked) << c.lockable << " " << c.d;
    // once locked nothing else is taken, not even a better kind
    if (c.locked) {
      // The same kind at distance 0 is nearer than the 0.25 already found, so the ranking alone
      // would accept it; the lock is what refuses it.
      EXPECT_FALSE(snap.Offer(1, TPoint3(), true, 0));
    }
  }
}

// --- Clients

TEST(CursorSnapClients, ActivationIsCountedAndErrorsNameTheFault) {
  TkvCustomCursorSnap snap;
  int a = 0, b = 0;
  EXPECT_EQ(ErrorOf([&] { snap.ActivateClient(nullptr); }), QString::fromUtf8(KVG_ERR_UNKNOWN_CLIENT));
  EXPECT_EQ(ErrorOf([&] { snap.ReleaseClient(nullptr); }), QString::fromUtf8(KVG_ERR_UNKNOWN_CLIENT));
  EXPECT_EQ(ErrorOf([&] { snap.ReleaseClient(&a); }), QString::fromUtf8(KVG_ERR_SNAP_CLIENT_NOT_ACTIVE));
  EXPECT_FALSE(snap.IsActive());
  EXPECT_FALSE(snap.BeginSnap(TPoint3(), 0, 0, 1));
  snap.ActivateClient(&a);
  snap.ActivateClient(&a);
  snap.ActivateClient(&b);
  // Two distinct clients are counted, although a holds two activations. Releasing a and b once
  // each leaves a with one, so the snap stays active until the third release. That release forgets
  // a altogether, and a further one is an error again.
  EXPECT_EQ(snap.GetClientCount(), 2);
  snap.ReleaseClient(&a);
  snap.ReleaseClient(&b);
  EXPECT_TRUE(snap.IsActive());  // a activated twice
  snap.ReleaseClient(&a);
  EXPECT_FALSE(snap.IsActive());
  EXPECT_EQ(ErrorOf([&] { snap.ReleaseClient(&a); }), QString::fromUtf8(KVG_ERR_SNAP_CLIENT_NOT_ACTIVE));
}

TEST(CursorSnapClients, LastReleaseEmptiesTheExclusionListAndResets) {
  TkvCustomCursorSnap snap;
  int a = 0, b = 0;
  snap.ActivateClient(&a);
  snap.ActivateClient(&b);
  // The address serves purely as an entry to look up in the exclusion list. It does not point at a
  // real object and must not be dereferenced.
  const TkvGraphicObject* object = reinterpret_cast<const TkvGraphicObject*>(&a);
  snap.ExcludedObjects().push_back(object);
  snap.BeginSnap(TPoint3(), 0, 0, 1);
  snap.Offer(1, TPoint3(0.5, 0, 0), true, 0.25);
  // While b is still active, neither the exclusions nor the found point may be lost; only the
  // release that leaves no client clears both.
  snap.ReleaseClient(&a);
  EXPECT_TRUE(snap.IsExcluded(object));
  EXPECT_TRUE(snap.HasSnap());
  snap.ReleaseClient(&b);
  EXPECT_TRUE(snap.ExcludedObjects().empty());
  EXPECT_FALSE(snap.HasSnap());
}

TEST(CursorSnapClients, SwitchedOffNoCycleRunsAndTheFoundPointIsDropped) {
  TkvCustomCursorSnap snap;
  snap.ActivateClient(&snap);
  snap.BeginSnap(TPoint3(), 0, 0, 1);
  snap.Offer(1, TPoint3(), false, 0);
  // The client stays registered. Switching off drops the found point by itself, and from then on
  // BeginSnap refuses although a client is there.
  snap.SetEnabled(false);
  EXPECT_FALSE(snap.HasSnap());
  EXPECT_FALSE(snap.BeginSnap(TPoint3(), 0, 0, 1));
  EXPECT_FALSE(snap.Vertex()->IsActive());
}

// Every method released gets told which client left.
class TRecordingMethod : public TkvSnapMethod {
public:
  using TkvSnapMethod::TkvSnapMethod;
  std::vector<TkvSnapClient> Released;
  int Prepared = 0;
  int Finished = 0;
  // Stores the client's address alone, which the test compares with that of its own local
  // variable.
  void ClientReleased(TkvSnapClient client) override { Released.push_back(client); }
  void Prepare() override { ++Prepared; }
  void Finish() override { ++Finished; }
};

TEST(CursorSnapMethods, OwnedMethodsJoinTheListAndLeaveIt) {
  auto snap = std::make_unique<TkvCustomCursorSnap>();
  ASSERT_EQ(snap->GetMethods().size(), 4u);
  EXPECT_EQ(snap->GetMethods()[0], snap->Vertex());
  EXPECT_EQ(snap->GetMethods()[3], snap->Intersection());
  // The constructor registers the method with its owner, behind the four built-in ones. From then
  // on the snap owns it and frees it when it is destroyed.
  auto* own = new TRecordingMethod(snap.get());
  auto* gone = new TRecordingMethod(snap.get());
  // A method deleted early has to take itself off the list, or BeginSnap would call Prepare
  // through a dangling pointer. Four built-in methods plus own make the five expected next.
  delete gone;
  ASSERT_EQ(snap->GetMethods().size(), 5u);
  int client = 0;
  snap->ActivateClient(&client);
  snap->BeginSnap(TPoint3(), 0, 0, 1);
  snap->FinishSnap();
  snap->ReleaseClient(&client);
  EXPECT_EQ(own->Prepared, 1);
  EXPECT_EQ(own->Finished, 1);
  ASSERT_EQ(own->Released.size(), 1u);
  EXPECT_EQ(own->Released[0], &client);
  // With no owner the method joins no list, so it may live on the stack and is freed just once.
  // Having no snap to ask, it reports itself inactive.
  TRecordingMethod loose(nullptr);
  EXPECT_FALSE(loose.IsActive());
  snap.reset();  // frees `own`; ASan reports a double free or a leak
}

// --- Cycles on a scene

TEST(CursorSnapScene, NeedsAScene) {
  EXPECT_EQ(ErrorOf([] { TkvCursorSnap snap(nullptr); }), QStringLiteral("Объект привязки должен принадлежать сцене."));
}

// The scene's own snap pulls the scene cursor: 3 pixels away from a vertex, the cursor
// stands on it; with no client the cursor stays where the mouse is.
TEST_F(SnapFixture, SceneCursorIsPulledOntoAVertex) {
  Vertex(1, 1);
  TkvCursorSnap* own = scene->GetCursorSnap();
  ASSERT_NE(own, nullptr);
  // Converts scene to window coordinates; Y is flipped because window rows count downwards. The
  // point (1, 1) gives x = (1 + 20) / 0.05 = 420 and y = 400 - (1 + 10) / 0.05 = 180.
  const auto windowPoint = [&](double x, double y) {
    return QPoint(qRound((x - scene->GetVisibleMin().X) / scene->GetUnitsPerPixelX()),
                  qRound(scene->GetHeight() - (y - scene->GetVisibleMin().Y) / scene->GetUnitsPerPixelY()));
  };
  const QPoint near = windowPoint(1, 1) + QPoint(3, 0);
  scene->GetCursor()->SetMousePos(near);
  EXPECT_NE(scene->GetCursor()->GetPosition(), TPoint3(1, 1, 0));
  own->ActivateClient(this);
  // One pixel lower than before, so this is a real mouse move. The vertex is now 3 pixels across
  // and 1 down, about 3.16 pixels away and inside the 5-pixel radius.
  scene->GetCursor()->SetMousePos(near + QPoint(0, 1));
  EXPECT_EQ(scene->GetCursor()->GetPosition(), TPoint3(1, 1, 0));
  own->ReleaseClient(this);
}

TEST_F(SnapFixture, PixelRadiiFollowTheZoom) {
  ASSERT_TRUE(snap->Begin(TPoint3(1, 1, 0)));
  EXPECT_DOUBLE_EQ(snap->GetSnapRadius(), 5 * px);
  EXPECT_DOUBLE_EQ(snap->GetOrthoRange(), 25 * px);
  // The lock radius is kept squared, (2 px)² = 0.01, while the snap radius (0.25) and the ortho
  // range (1.25) are kept plain. Mixing the two up in a comparison would shift the lock distance
  // without any error.
  EXPECT_DOUBLE_EQ(snap->GetLockRadius(), (2 * px) * (2 * px));
  EXPECT_DOUBLE_EQ(snap->GetSearchBox().Min.X, 1 - 5 * px);
  EXPECT_DOUBLE_EQ(snap->GetSearchBox().Max.Y, 1 + 5 * px);
}

TEST_F(SnapFixture, CandidatesByKindAndPixelDistance) {
  struct Case {
    const char* name;
    std::function<void(SnapFixture&)> build;
    bool found;
    qint32 kind;
    TPoint3 point;
  } cases[] = {
      {"vertex 4 px beats segment 1 px",
       [](SnapFixture& f) {
         // The segment is inserted first and passes 1 pixel from the cursor, inside the lock
         // radius. A line candidate must therefore not lock, or the vertex after it would never be
         // visited.
         f.Segment(-1, 1 * px, 1, 1 * px);
         f.Vertex(4 * px, 0);
       },
       true, ksVertex, TPoint3(4 * px, 0, 0)},
      {"vertex 6 px is not offered", [](SnapFixture& f) { f.Vertex(6 * px, 0); }, false, 0, TPoint3()},
      {"nearer of two vertices",
       [](SnapFixture& f) {
         f.Vertex(0, 4 * px);
         f.Vertex(3 * px, 0);
       },
       true, ksVertex, TPoint3(3 * px, 0, 0)},
      {"segment point 3 px",
       [](SnapFixture& f) { f.Segment(-1, -3 * px, 1, -3 * px); },
       true, ksLine, TPoint3(0, -3 * px, 0)},
      {"segment beyond its end", [](SnapFixture& f) { f.Segment(-1, 0, -3 * px, 0); }, false, 0, TPoint3()},
      {"crossing 3 px away beats the segments",
       [](SnapFixture& f) {
         // both pass within 5 px of the cursor, and cross at (3 px, 0)
         f.Segment(3 * px - 1, -1, 3 * px + 1, 1);
         // Each segment passes 3 / √2, about 2.1 pixels, from the cursor, nearer than the crossing
         // at 3 pixels. The crossing wins by its kind, not by distance.
         f.Segment(3 * px - 1, 1, 3 * px + 1, -1);
       },
       true, ksIntersection, TPoint3(3 * px, 0, 0)},
      {"parallel segments do not cross",
       [](SnapFixture& f) {
         f.Segment(-1, 1 * px, 1, 1 * px);
         f.Segment(-1, 2 * px, 1, 2 * px);
       },
       true, ksLine, TPoint3(0, 1 * px, 0)},
  };
  for (const Case& c : cases) {
    // Clears the shapes of the case before, which would otherwise compete with the new ones.
    root->Clear();
    c.build(*this);
    TPoint3 result;
    EXPECT_EQ(Cycle(TPoint3(0, 0, 0), &result), c.found) << c.name;
    EXPECT_EQ(snap->GetFoundKind(), c.kind) << c.name;
    if (!c.found) continue;
    EXPECT_NEAR(result.X, c.point.X, 1e-12) << c.name;
    EXPECT_NEAR(result.Y, c.point.Y, 1e-12) << c.name;
    EXPECT_EQ(result.Z, 0) << c.name;
  }
}

TEST_F(SnapFixture, SnappedPointHasZeroZ) {
  TSnapShape* v = Vertex(1 * px, 0);
  v->GetPoint(0)->SetZ(7);
  TPoint3 result;
  // The cursor is at Z 3 and the vertex at Z 7. A gap of 4 units would be far outside the 0.25
  // radius, so the distance must be taken in the XY plane alone.
  ASSERT_TRUE(Cycle(TPoint3(0, 0, 3), &result));
  EXPECT_EQ(result, TPoint3(1 * px, 0, 0));
}

TEST_F(SnapFixture, VertexWithinTwoPixelsLocksAndLaterObjectsAreNotVisited) {
  TSnapShape* first = Vertex(1 * px, 0);
  // Nearer than the first one, but inserted after it. Shapes are visited in child order and the
  // lock at 1 pixel ends the walk, so a locked result is not necessarily the nearest vertex.
  TSnapShape* later = Vertex(0.5 * px, 0);
  TPoint3 result;
  ASSERT_TRUE(Cycle(TPoint3(), &result));
  EXPECT_TRUE(snap->GetLocked());
  EXPECT_EQ(result, TPoint3(1 * px, 0, 0));
  EXPECT_EQ(first->Visits, 1);
  EXPECT_EQ(later->Visits, 0);
  // at 3 px the first does not lock: the later one is visited, wins and locks
  first->GetPoint(0)->SetX(3 * px);
  ASSERT_TRUE(Cycle(TPoint3(), &result));
  EXPECT_TRUE(snap->GetLocked());
  EXPECT_EQ(later->Visits, 1);
  EXPECT_EQ(result, TPoint3(0.5 * px, 0, 0));
}

TEST_F(SnapFixture, LockInTheOverlaySkipsTheDrawing) {
  // Lies √2, about 1.4 pixels, from the cursor and so locks. The overlay is walked before the
  // drawing, hence the vertex exactly under the cursor is not even asked.
  TSnapShape* service = Vertex(1 * px, 1 * px, scene->GetOverlayRoot());
  TSnapShape* drawn = Vertex(0, 0);
  ASSERT_TRUE(Cycle(TPoint3()));
  EXPECT_EQ(service->Visits, 1);
  EXPECT_EQ(drawn->Visits, 0);
  EXPECT_EQ(snap->GetFoundPoint(), TPoint3(1 * px, 1 * px, 0));
}

TEST_F(SnapFixture, CrossingsOnlyAmongSegmentsOfTheSameCycle) {
  TSnapShape* a = Segment(-1, -1, 1, 1);
  ASSERT_TRUE(Cycle(TPoint3(1 * px, 0, 0)));
  EXPECT_EQ(snap->GetFoundKind(), ksLine);
  // the other segment alone in the next cycle: no crossing with the first one
  a->SetVisible(false);
  Segment(-1, 1, 1, -1);
  ASSERT_TRUE(Cycle(TPoint3(1 * px, 0, 0)));
  EXPECT_EQ(snap->GetFoundKind(), ksLine);
  // The cycle met one segment, yet the count is 0 afterwards: the collected segments are dropped
  // when the cycle ends. Kept ones would produce crossings with shapes that are now hidden.
  EXPECT_EQ(snap->Intersection()->GetSegmentCount(), 0);
  a->SetVisible(true);
  ASSERT_TRUE(Cycle(TPoint3(1 * px, 0, 0)));
  EXPECT_EQ(snap->GetFoundKind(), ksIntersection);
}

TEST_F(SnapFixture, NoCrossingsOnceAVertexIsFound) {
  // About 4.2 pixels away: near enough to be found, too far to lock. The walk thus goes on to the
  // segments, whose crossing lies right at the cursor, and still no segment is collected because a
  // crossing cannot outrank a vertex.
  Vertex(3 * px, 3 * px);
  Segment(-1, -1, 1, 1);
  Segment(-1, 1, 1, -1);
  ASSERT_TRUE(Cycle(TPoint3()));
  EXPECT_EQ(snap->GetFoundKind(), ksVertex);
  EXPECT_FALSE(snap->Intersection()->IsActive());
  EXPECT_EQ(snap->Intersection()->GetSegmentCount(), 0);
}

TEST_F(SnapFixture, FilterSkipsWhatCannotBeSeenOrIsExcluded) {
  struct Case {
    const char* name;
    std::function<void(TSnapShape*, TkvCursorSnap*)> change;
    TPoint3 cursor;
    // For the case outside the visible area the cursor is at 19.95, so the search box reaches 20.2
    // and covers the vertex at 20.1. The visible edge at 20 is thus the one reason left to skip
    // it.
    bool visited;
  } cases[] = {
      {"plain", [](TSnapShape*, TkvCursorSnap*) {}, TPoint3(), true},
      {"invisible", [](TSnapShape* s, TkvCursorSnap*) { s->SetVisible(false); }, TPoint3(), false},
      {"excluded", [](TSnapShape* s, TkvCursorSnap* n) { n->ExcludedObjects().push_back(s); }, TPoint3(), false},
      {"away from the cursor", [](TSnapShape*, TkvCursorSnap*) {}, TPoint3(1, 1, 0), false},
      // the search box reaches past the visible edge, the object lies beyond it
      {"outside the visible area",
       [](TSnapShape* s, TkvCursorSnap*) { s->GetPoint(0)->SetXYZ(20 + 2 * px, 0, 0); },
       TPoint3(20 - 1 * px, 0, 0), false},
      {"no snap-to-points option", [](TSnapShape* s, TkvCursorSnap*) { s->SetOption(goSnapToPoints, false); },
       TPoint3(), false},
  };
  for (const Case& c : cases) {
    root->Clear();
    // The list lives on between cycles, and a pointer left from an earlier case could match the
    // shape made for a later one.
    snap->ExcludedObjects().clear();
    TSnapShape* shape = Vertex(1 * px, 0);
    c.change(shape, snap.get());
    Cycle(c.cursor);
    EXPECT_EQ(shape->Visits, c.visited ? 1 : 0) << c.name;
  }
}

TEST_F(SnapFixture, ObjectWithoutBoundsAlwaysTakesPart) {
  // no points, so no bounds: taken whatever the search box
  auto* group = KvNewGraphic<TSnapShape>(root);
  root->InsertChild(group);
  group->Extra = [](TkvCustomCursorSnap* s) { s->Vertex()->AddVertex(TPoint3(1 * px, 0, 0), ksVertex); };
  ASSERT_TRUE(group->GetBounds().Empty);
  ASSERT_TRUE(Cycle(TPoint3(0, 0, 0)));
  EXPECT_EQ(group->Visits, 1);
}

TEST_F(SnapFixture, PointsAndPositionGoThroughTheObjectTransform) {
  auto* parent = KvNewGraphic<TkvGraphicObject>(root);
  root->InsertChild(parent);
  parent->NeedPosition()->SetXYZ(2, 3, 0);
  TSnapShape* shape = Vertex(0.1, 0, parent);
  shape->NeedPosition()->SetXYZ(0.5, 0, 0);
  TPoint3 result;
  // The point 0.1 is shifted by the shape's 0.5 and the parent's 2, giving 2.6. The cursor is 1
  // pixel from it and 3 pixels from the shape's own origin at 2.5, so the two cannot be confused.
  ASSERT_TRUE(Cycle(TPoint3(2.6 + 1 * px, 3, 0), &result));
  EXPECT_NEAR(result.X, 2.6, 1e-12);
  EXPECT_NEAR(result.Y, 3, 1e-12);
  // Deliberate mend: the position is offered as the object's own origin, so the matrix
  // that already holds it does not add it a second time; here at (2.5, 3).
  ASSERT_TRUE(Cycle(TPoint3(2.5, 3 + 1 * px, 0), &result));
  EXPECT_EQ(result, TPoint3(2.5, 3, 0));
  // The transforms entered for the parent and the shape must be undone again after the walk, or
  // the next cycle would begin with a leftover offset.
  EXPECT_TRUE(snap->Transform().IsIdentity());
}

// --- Ortho

// A command's preview in the overlay tracking its first point P = (0, 0).
class OrthoFixture : public SnapFixture {
protected:
  void SetUp() override {
    // The base must run first, since it makes the scene whose overlay root is used here. The
    // command has no points and thus no bounds, so it takes part wherever the cursor is.
    SnapFixture::SetUp();
    command = KvNewGraphic<TSnapShape>(scene->GetOverlayRoot());
    scene->GetOverlayRoot()->InsertChild(command);
    command->Extra = [](TkvCustomCursorSnap* s) { s->Ortho()->Track(TPoint3(0, 0, 0)); };
  }
  TSnapShape* command = nullptr;
};

TEST_F(OrthoFixture, GuideWithinTwentyFivePixelsPullWithinFive) {
  struct Case {
    TPoint3 cursor;
    bool guide;
    bool snapped;
    TPoint3 point;
    TPoint3 guideEnd;
  } cases[] = {
      {TPoint3(2, 20 * px, 0), true, false, TPoint3(), TPoint3(1000000, 0, 0)},
      {TPoint3(2, 4 * px, 0), true, true, TPoint3(2, 0, 0), TPoint3(1000000, 0, 0)},
      {TPoint3(-2, -4 * px, 0), true, true, TPoint3(-2, 0, 0), TPoint3(-1000000, 0, 0)},
      {TPoint3(3 * px, 2, 0), true, true, TPoint3(0, 2, 0), TPoint3(0, 1000000, 0)},
      {TPoint3(2, 26 * px, 0), false, false, TPoint3(), TPoint3()},
      {TPoint3(2, 0, 0), false, false, TPoint3(), TPoint3()},  // level with P
      {TPoint3(0, 2, 0), false, false, TPoint3(), TPoint3()},  // right above P
  };
  for (const Case& c : cases) {
    TPoint3 result;
    // A guide does not need a snap: at 20 pixels off the axis the cycle returns false but leaves a
    // marker, at 4 pixels it gives both. The guide runs from P towards the cursor's side, so a
    // cursor at X = -2 gets the end at -1000000.
    EXPECT_EQ(Cycle(c.cursor, &result), c.snapped) << c.cursor.X << " " << c.cursor.Y;
    ASSERT_EQ(snap->GetMarkers().GetCount(), c.guide ? 1 : 0) << c.cursor.X << " " << c.cursor.Y;
    if (c.snapped) {
      EXPECT_EQ(snap->GetFoundKind(), ksOrtho);
      EXPECT_NEAR(result.X, c.point.X, 1e-12);
      EXPECT_NEAR(result.Y, c.point.Y, 1e-12);
    }
    if (!c.guide) continue;
    const TkvSnapDraw* guide = snap->GetMarkers().GetItem(0);
    ASSERT_EQ(guide->GetCount(), 2);
    EXPECT_EQ(guide->GetKind(), 1);
    EXPECT_EQ(guide->GetPoints()[0], TPoint3());
    EXPECT_EQ(guide->GetPoints()[1], c.guideEnd);
  }
}

TEST_F(OrthoFixture, OrthoLineCrossesASegmentOfTheCycle) {
  // a vertical segment at x = 1 passing the cursor: its crossing with the horizontal
  // through P outranks both the segment and the ortho candidates
  Segment(1, -1, 1, 1);
  TPoint3 result;
  // The cursor is at (0.95, 0.15): 1 pixel from the segment, 3 from the ortho line and about 3.16
  // from their crossing at (1, 0). The farthest of the three wins through its kind.
  ASSERT_TRUE(Cycle(TPoint3(1 - 1 * px, 3 * px, 0), &result));
  EXPECT_EQ(snap->GetFoundKind(), ksIntersection);
  EXPECT_NEAR(result.X, 1, 1e-12);
  EXPECT_NEAR(result.Y, 0, 1e-12);
}

// --- AddLines

TEST_F(SnapFixture, AddLinesRejectsAnIndexPastTheVerticesAndKeepsEarlierCandidates) {
  const float vertices[] = {-1, float(2 * px), 1, float(2 * px), 0, 1};
  const quint16 good[] = {0, 1};
  const quint16 bad[] = {0, 1, 1, 3};
  ASSERT_TRUE(snap->Begin(TPoint3()));
  EXPECT_TRUE(snap->Line()->AddLines(vertices, 3, 2, good));
  // Index 3 is one past the last of three vertices. The error leaves the search as it stands, so
  // the line candidate is still found; a null vertex array, by contrast, is answered with false
  // and no error.
  EXPECT_EQ(ErrorOf([&] { snap->Line()->AddLines(vertices, 3, 4, bad); }),
            QString::fromUtf8(KVG_ERR_INVALID_INDEX).replace(QStringLiteral("%d"), QStringLiteral("3")));
  EXPECT_EQ(snap->GetFoundKind(), ksLine);
  EXPECT_FALSE(snap->Line()->AddLines(nullptr, 3, 2, good));
}

// --- Markers

TEST_F(SnapFixture, MarkersByKind) {
  struct Case {
    qint32 kind;
    QStringList begins;
  } cases[] = {
      {ksVertex, {"Begin 2"}},
      {ksIntersection, {"Begin 1", "Begin 1"}},
      {ksLine, {"Begin 1", "Begin 1", "Begin 1", "Begin 1"}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(snap->Begin(TPoint3()));
    // The distance is taken as passed in, not worked out from the point, so 0 is accepted although
    // (1, 1) is far outside the radius around the cursor at the origin.
    snap->Offer(c.kind, TPoint3(1, 1, 0), false, 0);
    scene->ClearLog();
    snap->DrawMarkers();
    QStringList begins;
    for (const QString& line : scene->Log)
      if (line.startsWith(QStringLiteral("Begin"))) begins << line;
    EXPECT_EQ(begins, c.begins) << c.kind;
    EXPECT_TRUE(scene->Log.contains(QStringLiteral("SetLineWidth 2"))) << c.kind;
    EXPECT_TRUE(scene->Log.contains(QStringLiteral("SetPenColor 000000 255"))) << c.kind;
  }
  // the square's corners lie 5 px from the point
  EXPECT_EQ(scene->Primitives.front().Vertices.front().X, 1 - 5 * px);
}

TEST_F(OrthoFixture, GuideDrawnDashedBlue) {
  // At 20 pixels there is a guide but no snapped point, so the guide is the single primitive
  // drawn.
  Cycle(TPoint3(2, 20 * px, 0));
  scene->ClearLog();
  snap->DrawMarkers();
  EXPECT_TRUE(scene->Log.contains(QStringLiteral("SetLineStipple 003333 1")));
  EXPECT_TRUE(scene->Log.contains(QStringLiteral("SetPenColor ff0000 255")));
  ASSERT_EQ(scene->Primitives.size(), 1u);
  EXPECT_EQ(scene->Primitives[0].Kind, 1);
  EXPECT_EQ(scene->Primitives[0].Vertices.size(), 2u);
}

TEST_F(SnapFixture, NoModelNoSnap) {
  Vertex(0, 0);
  scene->SetModelObject(nullptr);
  TPoint3 result(7, 7, 7);
  EXPECT_FALSE(snap->SnapCursor(TPoint3(), result));
  // A cycle that cannot run leaves the caller's point untouched, which lets callers pass in the
  // plain cursor position and use it either way.
  EXPECT_EQ(result, TPoint3(7, 7, 7));
  scene->SetModelObject(root);
  snap->ReleaseClient(this);
  EXPECT_FALSE(snap->SnapCursor(TPoint3(), result));
  snap->ActivateClient(this);
  EXPECT_TRUE(snap->SnapCursor(TPoint3(), result));
  EXPECT_EQ(scene->GetUpdateCount(), 0);
}

}  // namespace kv_cursorsnap_test
