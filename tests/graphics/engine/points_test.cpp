/*
 * Checks the engine's points from single setters up to the binary block they are stored in. A
 * recording owner stands behind a collection and logs brackets and changes, so the tests can tell
 * a moved point, passed by address, from a structural change, passed as null. Many tests read
 * bounds or orientation before an edit, because an answer that was worked out earlier must not
 * survive that edit. Other tests cover outline relations, the point list that shares storage until
 * one copy writes, and the enumerator that transforms points as they are read. The block tests
 * compare bytes rather than points and feed damaged data through both a buffer and a pipe.
 */
#include "graphics/engine/kv_points.h"

#include "graphics/engine/kv_geometryutils.h"
#include "kv_geometry_testutil.h"
#include "platform/sysutils.h"
#include "support/kv_test_errors.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <unistd.h>
#include <vector>

namespace kv_points_test {

using kvgeomtest::Near;
using kvtest::ErrorOf;

// Hears what a graphic object would hear from its points.
struct RecordingOwner : IkvPointOwner {
  int Begins = 0;
  int Ends = 0;
  std::vector<TkvPoint*> Changes;

  void BeginUpdate() override { ++Begins; }
  void EndUpdate() override { ++Ends; }
  void PointChanged(TkvPoint* point) override { Changes.push_back(point); }
};

struct RecordingSink : IkvVertexSink {
  std::vector<TPoint3> Vertices;
  void Vertex3D(double x, double y, double z) override { Vertices.emplace_back(x, y, z); }
  void Vertex3DV(const TPoint3* point) override { Vertices.push_back(*point); }
};

// Replaces whatever the collection held, so one test can call it repeatedly. On an owned
// collection these calls notify too, which is why tests that count notifications reset the owner
// afterwards.
void Fill(TkvPoints& points, std::initializer_list<TPoint3> values) {
  points.SetCount(0);
  for (const TPoint3& p : values) points.AddPoint(p);
}

// Reads through GetItemPtr, which does not unshare the list, so looking at the values leaves
// ShareCount as it was.
std::vector<TPoint3> Values(const TPointList& list) {
  std::vector<TPoint3> values;
  for (int i = 0; i < list.GetCount(); ++i) values.push_back(*list.GetItemPtr(i));
  return values;
}

class OwnedPoints : public ::testing::Test {
protected:
  // Declared before Points: the collection is given this address, so the owner has to be built
  // first and destroyed last.
  RecordingOwner Owner;
  TkvPoints Points{&Owner, KvPointClass<TkvPoint>()};
};

// --- points and notification

TEST_F(OwnedPoints, SettersNotifyOnlyOnARealChange) {
  TkvPoint* p = Points.AddXYZ(1, 2, 3);
  // Each row is one edit of a point at (1, 2, 3), the number of notifications expected and the
  // value left behind. The lambdas capture nothing, which is what lets them convert to the plain
  // function pointer in Edit. A call that changes several coordinates still notifies once, and one
  // that changes none is silent.
  const struct {
    const char* Name;
    void (*Edit)(TkvPoint*);
    size_t Notifications;
    TPoint3 After;
  } cases[] = {
      {"SetX same", [](TkvPoint* q) { q->SetX(1); }, 0, {1, 2, 3}},
      {"SetY new", [](TkvPoint* q) { q->SetY(5); }, 1, {1, 5, 3}},
      {"SetZ new", [](TkvPoint* q) { q->SetZ(-3); }, 1, {1, 2, -3}},
      {"SetXYZ same", [](TkvPoint* q) { q->SetXYZ(1, 2, 3); }, 0, {1, 2, 3}},
      {"SetXYZ one changed", [](TkvPoint* q) { q->SetXYZ(1, 2, 4); }, 1, {1, 2, 4}},
      {"SetXYZ all changed", [](TkvPoint* q) { q->SetXYZ(7, 8, 9); }, 1, {7, 8, 9}},
      {"SetXYZNotify off", [](TkvPoint* q) { q->SetXYZNotify(false, 7, 8, 9); }, 0, {7, 8, 9}},
      {"SetPoint2 drops z", [](TkvPoint* q) { q->SetPoint2({4, 5}); }, 1, {4, 5, 0}},
      {"Offset zero", [](TkvPoint* q) { q->Offset(0, 0, 0); }, 0, {1, 2, 3}},
      {"Offset", [](TkvPoint* q) { q->Offset(TPoint3(1, -1, 2)); }, 1, {2, 1, 5}},
      {"AssignPoint nil", [](TkvPoint* q) { q->AssignPoint(nullptr); }, 1, {0, 0, 0}},
      {"AssignPoint self", [](TkvPoint* q) { q->AssignPoint(q); }, 0, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    // The reset is itself an edit: after the "SetY new" row the point is (1, 5, 3), so going back
    // to (1, 2, 3) notifies. Changes must therefore be cleared after it and not before.
    p->SetXYZ(1, 2, 3);
    Owner.Changes.clear();
    c.Edit(p);
    EXPECT_EQ(Owner.Changes.size(), c.Notifications) << c.Name;
    // Rows that expect silence leave the vector empty, and indexing it would be undefined.
    if (!Owner.Changes.empty()) {
      EXPECT_EQ(Owner.Changes[0], p) << c.Name;
    }
    EXPECT_EQ(p->GetPoint(), c.After) << c.Name;
  }
}

TEST_F(OwnedPoints, StructuralChangesReachTheOwnerAsNilInsideItsBracket) {
  Points.AddXYZ(1, 1, 0);
  EXPECT_EQ(Owner.Begins, 1);
  EXPECT_EQ(Owner.Ends, 1);
  ASSERT_EQ(Owner.Changes.size(), 1u);
  // Null means the collection as a whole changed; a single moved point would arrive as its own
  // address.
  EXPECT_EQ(Owner.Changes[0], nullptr);

  // Assigning a fresh value clears the counters but keeps the object at the same address, so the
  // collection's pointer to its owner stays good.
  Owner = {};
  // Growing from 1 to 5 adds four points and shrinking to 2 removes three, yet each call reports
  // once.
  Points.SetCount(5);
  Points.SetCount(2);
  EXPECT_EQ(Owner.Changes, std::vector<TkvPoint*>(2, nullptr));  // one per bracket
  EXPECT_EQ(Owner.Begins, 2);
  EXPECT_EQ(Owner.Ends, 2);

  Owner = {};
  Points.SetCount(2);  // nothing to do
  EXPECT_TRUE(Owner.Changes.empty());
  EXPECT_EQ(Owner.Begins, 0);
}

TEST_F(OwnedPoints, LockSilencesTheOwnerButStillDropsCaches) {
  Fill(Points, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  TkvBounds bounds;
  // Reading bounds and orientation here gives the collection something to cache; without these
  // reads the later checks could pass even if edits dropped nothing.
  ASSERT_TRUE(Points.GetBounds(bounds));
  ASSERT_EQ(Points.GetOrientation(), -1);
  Owner = {};

  Points.LockNotify();
  // Locks nest. Two locks and one unlock leave one in force, so the next edit stays unheard.
  Points.LockNotify();
  Points.UnlockNotify();
  Points.GetItem(2)->SetXYZ(1, -5, 0);  // now clockwise and lower
  EXPECT_TRUE(Owner.Changes.empty());
  // The cross products of (0,0), (1,0), (1,-5) add up to 1*(-5) - 1*0 = -5. A negative sum is a
  // clockwise outline, reported as 1.
  EXPECT_EQ(Points.GetOrientation(), 1);
  ASSERT_TRUE(Points.GetBounds(bounds));
  EXPECT_EQ(bounds.Min, TPoint3(0, -5, 0));

  Points.UnlockNotify();
  Points.UnlockNotify();  // below 0 it stays at 0
  // X really changes from 1 to 2, so exactly one call shows that the surplus unlock did not upset
  // the lock count.
  Points.GetItem(2)->SetX(2);
  EXPECT_EQ(Owner.Changes.size(), 1u);
}

// Mend: a collection read in the middle of an update bracket answers from its points,
// not from caches left from before the edit.
TEST_F(OwnedPoints, CachesDropInsideAnUpdateBracket) {
  Fill(Points, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  TkvBounds bounds;
  ASSERT_EQ(Points.GetOrientation(), -1);
  ASSERT_TRUE(Points.GetBounds(bounds));
  Points.BeginUpdate();
  // The third point drops below the x axis, which turns the outline from counter-clockwise to
  // clockwise while the bracket is still open.
  Points.GetItem(2)->SetY(-1);
  EXPECT_EQ(Points.GetOrientation(), 1);
  Points.AddXYZ(9, 9, 9);
  ASSERT_TRUE(Points.GetBounds(bounds));
  EXPECT_EQ(bounds.Max, TPoint3(9, 9, 9));
  // Index 3 is the point (9, 9, 9) just added. With it gone the highest corner is (1, 0, 0) again,
  // because the third point now lies at y = -1.
  Points.Delete(3);
  ASSERT_TRUE(Points.GetBounds(bounds));
  EXPECT_EQ(bounds.Max, TPoint3(1, 0, 0));
  Points.EndUpdate();
}

TEST(KvPoint, OwnedAndScenePointsTellTheirOwners) {
  // A null owner is refused in the constructor, before the point can be used.
  EXPECT_EQ(ErrorOf([] { TkvOwnedPoint p(nullptr); }), QStringLiteral("Точка не связана с объектом."));

  RecordingOwner owner;
  TkvOwnedPoint position(&owner);
  position.SetXYZ(1, 2, 3);
  // Repeating the same coordinates is no change, so the owner hears of the point once.
  position.SetXYZ(1, 2, 3);
  EXPECT_EQ(owner.Changes, std::vector<TkvPoint*>{&position});

  // A scene point reports through a plain UpdateView call that does not say which point moved.
  struct View : IkvViewPointOwner {
    int Updates = 0;
    void UpdateView() override { ++Updates; }
  } view;
  TkvScenePoint centre(&view);
  centre.SetPoint2({5, 5});
  centre.SetPoint2({5, 5});
  EXPECT_EQ(view.Updates, 1);
}

TEST(KvPoint, AssignWorksBetweenPointsOnly) {
  TkvPoints points;
  TkvPoint* a = points.AddXYZ(1, 2, 3);
  RecordingOwner owner;
  TkvOwnedPoint b(&owner);
  // AssignTo pushes the value out and Assign pulls it in. The value goes to b as (1, 2, 3), is
  // shifted there by one on each axis and comes back as (2, 3, 4).
  a->AssignTo(&b);
  EXPECT_EQ(b.GetPoint(), TPoint3(1, 2, 3));
  b.Offset(1, 1, 1);
  a->Assign(&b);
  EXPECT_EQ(a->GetPoint(), TPoint3(2, 3, 4));

  TCollection other;
  TCollectionItem notAPoint(&other);
  // The target is a collection item but not a point, so the copy is refused with an error naming
  // the class that was expected.
  EXPECT_EQ(ErrorOf([&] { a->AssignTo(&notAPoint); }), QStringLiteral("Ожидается класс TkvPoint"));
}

TEST(KvPoint, DistanceAndAngle) {
  TkvPoints points;
  TkvPoint* a = points.AddXYZ(1, 1, 1);
  // Angles are in degrees and run on past 180: straight down is 270, not -90. From (1, 1, 1) to
  // (4, 5, 1) the step is (3, 4, 0), hence distance 5. In the last row the step is (-2, 0, 2), and
  // its angle to the x axis is acos(-2 / sqrt(8)) = 135, where x and y alone would give 180.
  const struct {
    TPoint3 To;
    double Distance, Angle;
  } cases[] = {
      {{4, 5, 1}, 5, std::atan2(4, 3) * KvRadToDeg},
      {{1, 1, 1}, 0, 0},
      {{1, -1, 1}, 2, 270},
      {{-1, 1, 3}, std::sqrt(8.0), 135},  // the vector's own angle, z included
  };
  for (const auto& c : cases) {
    // The pointer a is used after every one of these additions, so the test relies on items
    // staying in place while the collection grows.
    TkvPoint* b = points.AddPoint(c.To);
    EXPECT_NEAR(a->DistanceTo(b), c.Distance, 1e-12) << c.Angle;
    EXPECT_NEAR(a->AngleTo(b), c.Angle, 1e-9) << c.Distance;
  }
  // A null target gives 0 for both results instead of an error.
  EXPECT_EQ(a->DistanceTo(nullptr), 0.0);
  EXPECT_EQ(a->AngleTo(nullptr), 0.0);
}

// --- geometry of the collection

TEST(KvPoints, OrientationAndArea) {
  // Orientation is -1 for counter-clockwise, 1 for clockwise and 0 when there are fewer than three
  // points or the signed area is zero; the area itself has no sign. For (0,0), (4,0), (4,3) the
  // cross products add up to 12, so the area is 6. In the bow tie they are -4 and +4 and cancel
  // out.
  const struct {
    const char* Name;
    std::vector<TPoint3> Outline;
    int Orientation;
    double Area;
  } cases[] = {
      {"empty", {}, 0, 0},
      {"two points", {{0, 0, 0}, {5, 5, 0}}, 0, 0},
      {"square counter-clockwise", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, -1, 1},
      {"square clockwise", {{0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}}, 1, 1},
      {"collinear", {{0, 0, 0}, {1, 1, 0}, {3, 3, 0}}, 0, 0},
      {"z ignored", {{0, 0, 9}, {4, 0, -9}, {4, 3, 1}}, -1, 6},
      {"bow tie cancels", {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}}, 0, 0},
  };
  for (const auto& c : cases) {
    TkvPoints points;
    for (const TPoint3& p : c.Outline) points.AddPoint(p);
    EXPECT_EQ(points.GetOrientation(), c.Orientation) << c.Name;
    // Exact comparison is fine here, since sums and halves of such small whole numbers have no
    // rounding in a double.
    EXPECT_EQ(points.GetArea(), c.Area) << c.Name;
  }
}

TEST(KvPoints, OrientationFollowsEditsOfACachedCollection) {
  TkvPoints points;
  points.SetSize(1, 1);  // (0,1) (1,1) (1,0) (0,0): clockwise
  EXPECT_EQ(points.GetOrientation(), 1);
  points.GetItem(0)->SetXYZ(0, 0, 0);
  points.GetItem(3)->SetXYZ(0, 1, 0);  // (0,0) (1,1) (1,0) (0,1): a bow tie
  EXPECT_EQ(points.GetOrientation(), 0);
  points.SetCount(2);  // below 3 points: degenerate whatever was cached
  EXPECT_EQ(points.GetOrientation(), 0);
}

TEST(KvPoints, Length) {
  // Closed adds the edge from the last point back to the first. Two points therefore count there
  // and back, 5 and 10, while the 3-4 corner gives 3 + 4 = 7 and then 5 more for 12.
  const struct {
    std::vector<TPoint3> Outline;
    double Open, Closed;
  } cases[] = {
      {{}, 0, 0},
      {{{3, 4, 5}}, 0, 0},
      {{{0, 0, 0}, {3, 4, 0}}, 5, 10},
      {{{0, 0, 0}, {3, 0, 0}, {3, 4, 0}}, 7, 12},
      {{{0, 0, 0}, {0, 0, 2}, {0, 3, 6}}, 7, 7 + std::sqrt(45.0)},  // 3D distances
  };
  for (const auto& c : cases) {
    TkvPoints points;
    for (const TPoint3& p : c.Outline) points.AddPoint(p);
    EXPECT_DOUBLE_EQ(points.GetLength(false), c.Open) << c.Outline.size();
    EXPECT_DOUBLE_EQ(points.GetLength(true), c.Closed) << c.Outline.size();
  }
}

TEST(KvPoints, BoundsAndCenter) {
  TkvPoints points;
  TkvBounds bounds;
  // A recognisable value that GetBounds must leave alone when there are no points to measure.
  bounds.Min = TPoint3(7, 7, 7);
  EXPECT_FALSE(points.GetBounds(bounds));
  EXPECT_EQ(bounds.Min, TPoint3(7, 7, 7));  // untouched
  EXPECT_EQ(points.GetCenter(), TPoint3());

  Fill(points, {{0, 0, 0}, {0, 0, 0}});
  // Two coincident points do have bounds, so the call succeeds; the box merely has no extent,
  // which the Empty flag tells separately.
  ASSERT_TRUE(points.GetBounds(bounds));
  EXPECT_TRUE(bounds.Empty);

  points.GetItem(1)->SetXYZ(4, -2, 6);
  points.AddXYZ(-2, 8, 0);
  ASSERT_TRUE(points.GetBounds(bounds));
  EXPECT_FALSE(bounds.Empty);
  EXPECT_EQ(bounds.Min, TPoint3(-2, -2, 0));
  EXPECT_EQ(bounds.Max, TPoint3(4, 8, 6));
  // The centre is the middle of the box, (-2+4)/2, (-2+8)/2, (0+6)/2, and not the mean of the
  // three points, which would be (2/3, 2, 2).
  EXPECT_EQ(points.GetCenter(), TPoint3(1, 3, 3));
}

// A moved point drops its collection's cached bounds, whether the collection is a plain
// one or of a kind derived from it.
TEST(KvPoints, MovedPointRenewsTheBoundsOfAnyKindOfCollection) {
  struct TDerivedPoints : TkvPoints {};
  TkvPoints plain;
  TDerivedPoints derived;
  // Both are handled through the base pointer, so the same edits run on each and any difference
  // comes from the collection's actual type.
  for (TkvPoints* points : {&plain, static_cast<TkvPoints*>(&derived)}) {
    Fill(*points, {{0, 0, 0}, {1, 1, 1}});
    TkvBounds bounds;
    ASSERT_TRUE(points->GetBounds(bounds));
    EXPECT_EQ(bounds.Max, TPoint3(1, 1, 1));
    points->GetItem(1)->SetXYZ(5, -3, 2);
    ASSERT_TRUE(points->GetBounds(bounds));
    EXPECT_EQ(bounds.Min, TPoint3(0, -3, 0));
    EXPECT_EQ(bounds.Max, TPoint3(5, 0, 2));
  }
}

TEST(KvPoints, RectanglesCountsAndLists) {
  TkvPoints points;
  // The corners start at the top left and run clockwise with y pointing up; the outline tests that
  // call SetSize depend on this order.
  points.SetSize(3, 2);
  EXPECT_EQ(Values(points.ToPointList()),
            (std::vector<TPoint3>{{0, 2, 0}, {3, 2, 0}, {3, 0, 0}, {0, 0, 0}}));
  // The arguments are left, top, right, bottom and then a z shared by all four corners.
  points.SetRect(1, 5, 4, 2, 7);
  EXPECT_EQ(Values(points.ToPointList()),
            (std::vector<TPoint3>{{1, 5, 7}, {4, 5, 7}, {4, 2, 7}, {1, 2, 7}}));
  points.SetRectFrom(TRect2(-1, 1, 1, -1));
  EXPECT_EQ(points.GetLast()->GetPoint(), TPoint3(-1, -1, 0));

  points.Offset(TPoint3(1, 2, 3));
  // The first corner was (-1, 1, 0), and the offset (1, 2, 3) takes it to (0, 3, 3).
  EXPECT_EQ(points.GetFirst()->GetPoint(), TPoint3(0, 3, 3));

  TPointList list;
  list.Add(1, 2);
  list.Add(3, 4, 5);
  // The list replaces the four corners instead of being appended to them.
  points.AssignPointList(list);
  EXPECT_EQ(points.GetCount(), 2);
  EXPECT_EQ(Values(points.ToPointList()), Values(list));

  // A negative count is taken as zero and empties the collection, so GetFirst then fails on index
  // 0.
  points.SetCount(-3);
  EXPECT_EQ(points.GetCount(), 0);
  EXPECT_EQ(ErrorOf([&] { points.GetFirst(); }), QStringLiteral("Индекс 0 выходит за пределы границ."));
}

TEST(KvPoints, AnotherPointKind) {
  struct TaggedPoint : TkvPoint {
    explicit TaggedPoint(TCollection* c) : TkvPoint(c) {}
  };
  TkvPoints points(KvPointClass<TaggedPoint>());
  // The collection creates these points itself, so their class can come only from the point class
  // given to its constructor.
  points.SetCount(3);
  for (int i = 0; i < 3; ++i) EXPECT_NE(dynamic_cast<TaggedPoint*>(points.GetItem(i)), nullptr);
}

// --- outline relations

TEST(KvPoints, SelfIntersects) {
  // A crossing counts when it lies inside both segments and more than a small margin from their
  // ends. The last edge from (4, 2) to (2, -1e-7) meets the x axis at 2 / 2.0000001, about
  // 0.99999995 of its length, which is within the margin of its end. With -1e-3 the position is
  // about 0.9995 and the crossing counts. In the "closing edge" outline, the edge from (2, 2) back
  // to (0, 0) cuts the second edge at (1, 1), so the answer depends on Closed.
  const struct {
    const char* Name;
    std::vector<TPoint3> Outline;
    bool Closed, Expected;
  } cases[] = {
      {"bow tie", {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}}, true, true},
      {"bow tie open", {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}}, false, true},
      {"convex", {{0, 0, 0}, {4, 0, 0}, {5, 3, 0}, {2, 5, 0}, {-1, 3, 0}}, true, false},
      {"closing edge only crosses", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}}, true, true},
      {"same, open", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}}, false, false},
      // Two triangles sharing one vertex: segments meet only at the vertex.
      {"shared vertex", {{0, 0, 0}, {2, 1, 0}, {2, -1, 0}, {0, 0, 0}, {-2, 1, 0}, {-2, -1, 0}}, true, false},
      {"end on a segment", {{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {2, 0, 0}}, false, false},
      {"end within the margin", {{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {2, -1e-7, 0}}, false, false},
      {"end past the margin", {{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {2, -1e-3, 0}}, false, true},
      {"folded back on itself", {{0, 0, 0}, {4, 0, 0}, {1, 0, 0}}, false, false},  // parallel
      {"one point", {{1, 1, 0}}, true, false},
      {"empty", {}, true, false},
      {"crossing in z only counts xy", {{0, 0, 5}, {2, 2, -5}, {2, 0, 0}, {0, 2, 9}}, false, true},
  };
  for (const auto& c : cases) {
    TkvPoints points;
    for (const TPoint3& p : c.Outline) points.AddPoint(p);
    EXPECT_EQ(points.SelfIntersects(c.Closed), c.Expected) << c.Name;
  }
}

// The sweep must answer as testing every pair of segments would.
TEST(KvPoints, SelfIntersectsAgreesWithEveryPairTest) {
  const auto pairwise = [](const std::vector<TPoint3>& p, bool closed) {
    // A closed outline has as many segments as points, an open one has one less. The test for n <
    // 2 comes first because n is unsigned and n - 1 would wrap round for an empty outline.
    const size_t n = p.size(), segments = n < 2 ? 0 : closed ? n : n - 1;
    for (size_t i = 0; i < segments; ++i)
      for (size_t j = i + 1; j < segments; ++j) {
        const TPoint3 &p1 = p[i], &p2 = p[(i + 1) % n], &p3 = p[j], &p4 = p[(j + 1) % n];
        const double d = (p4.Y - p3.Y) * (p2.X - p1.X) - (p4.X - p3.X) * (p2.Y - p1.Y);
        // Zero means the segments are parallel or one has no length. There is no single crossing
        // point then, and the divisions below would fail.
        if (d == 0) continue;
        // ua and ub say how far along each segment the crossing lies, 0 at its start and 1 at its
        // end. Neighbouring edges meet at 1 and 0, outside the accepted range, so they need no
        // special case.
        const double ua = ((p4.X - p3.X) * (p1.Y - p3.Y) - (p4.Y - p3.Y) * (p1.X - p3.X)) / d;
        const double ub = ((p2.X - p1.X) * (p1.Y - p3.Y) - (p2.Y - p1.Y) * (p1.X - p3.X)) / d;
        if (ua >= 1e-6 && ua <= 0.999999 && ub >= 1e-6 && ub <= 0.999999) return true;
      }
    return false;
  };
  // With a fixed seed a failing round number leads back to the same outline under the same
  // standard library.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> coordinate(0, 12);  // a small grid: many touches and overlaps
  int crossing = 0;
  for (int round = 0; round < 400; ++round) {
    TkvPoints points;
    std::vector<TPoint3> values;
    // Outlines have 3 to 8 points, the size going round as round % 6 runs from 0 to 5.
    for (int i = 0; i < 3 + round % 6; ++i) {
      values.emplace_back(coordinate(random), coordinate(random), 0);
      points.AddPoint(values.back());
    }
    for (bool closed : {false, true}) {
      const bool expected = pairwise(values, closed);
      crossing += expected;
      ASSERT_EQ(points.SelfIntersects(closed), expected) << round << (closed ? " closed" : " open");
    }
  }
  // The 400 outlines, each tried open and closed, give 800 answers; between 101 and 699 of them
  // must be crossings.
  EXPECT_GT(crossing, 100);  // both answers were exercised
  EXPECT_LT(crossing, 700);
}

TEST(KvPoints, CompareOutline) {
  TkvPoints square, crossing, inner, far, empty, touching;
  square.SetRect2D(0, 10, 10, 0);
  // The first edge leaves the square through its right side at (10, 5). Its starting point lies
  // inside, yet the result is 2, so a crossing outranks containment.
  Fill(crossing, {{5, 5, 0}, {15, 5, 0}, {15, 8, 0}});
  inner.SetRect2D(2, 8, 8, 2);
  far.SetRect2D(20, 30, 30, 20);
  // Runs round the square outside it; only its closing edge cuts through.
  TkvPoints around;
  // Open, the path stays outside the square. Closing it adds an edge along y = 5 that passes
  // through both upright sides.
  Fill(around, {{-5, 5, 0}, {-5, -5, 0}, {15, -5, 0}, {15, 5, 0}});
  Fill(touching, {{10, 10, 0}, {12, 12, 0}, {12, 10, 0}});
  // The result is 2 when the outlines meet, 1 when they do not but this outline lies inside the
  // other and Inside asks for that test, and 0 otherwise. Unlike SelfIntersects, a touch at a
  // corner already counts as meeting, while an outline compared with itself gives 0.
  const struct {
    const char* Name;
    const TkvPoints* A;
    const TkvPoints* B;
    bool Closed, Inside;
    int Expected;
  } cases[] = {
      {"crossing", &crossing, &square, true, true, 2},
      {"inside, tested", &inner, &square, true, true, 1},
      {"inside, not tested", &inner, &square, true, false, 0},
      {"around, tested", &square, &inner, true, true, 0},  // only this outline's vertices count
      {"far apart", &far, &square, true, true, 0},
      {"itself", &square, &square, true, true, 0},
      {"nil", &square, nullptr, true, true, 0},
      {"empty", &square, &empty, true, true, 0},
      {"touching corner", &touching, &square, true, true, 2},
      {"open round the square", &around, &square, false, false, 0},
      {"closed through the square", &around, &square, true, false, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(c.A->CompareOutline(c.B, c.Closed, c.Inside), c.Expected) << c.Name;
}

TEST(KvPoints, PointInPolygonOverCollection) {
  TkvPoints square;
  square.SetRect2D(0, 10, 10, 0);
  TkvgRandom random;
  // The polygon test is handed a generator, so a fixed seed keeps its runs repeatable.
  random.Seed(3);
  EXPECT_TRUE(PointInPolygon2(TPoint2(5, 5), square, random));
  EXPECT_FALSE(PointInPolygon2(TPoint2(15, 5), square, random));
  EXPECT_FALSE(PointInPolygon2(TPoint2(5, 5), TkvPoints(), random));
}

TEST(KvPoints, DrawVerticesClosesWithTheFirstPoint) {
  TkvPoints points;
  RecordingSink sink;
  // Closing repeats the first point, which an empty collection does not have.
  points.DrawVertices(&sink, true);
  EXPECT_TRUE(sink.Vertices.empty());
  points.AddXYZ(1, 2, 3);
  points.DrawVertices(&sink, true);  // one point is not closed on itself
  EXPECT_EQ(sink.Vertices.size(), 1u);
  // The sink keeps adding to what it has, so the vertex of the previous call must go first.
  sink.Vertices.clear();
  points.AddXYZ(4, 5, 6);
  points.DrawVertices(&sink, true);
  EXPECT_EQ(sink.Vertices, (std::vector<TPoint3>{{1, 2, 3}, {4, 5, 6}, {1, 2, 3}}));
}

// --- TPointList and TPointEnum

TEST(KvPointList, CopiesShareUntilOneWrites) {
  TPointList empty;
  EXPECT_EQ(empty.ShareCount(), 0);  // no storage until the first point

  TPointList a(TPoint3(1, 1, 1));
  a.Add(2, 2);
  TPointList b(a);
  TPointList c;
  c.Assign(a);
  // Assigning a list to itself must neither release its storage nor count it again, so a, b and c
  // make three.
  c.Assign(c);
  EXPECT_EQ(a.ShareCount(), 3);
  EXPECT_EQ(b.GetItemPtr(0), a.GetItemPtr(0));  // reading does not unshare

  // GetItem hands out a pointer that can be written through, so b gets its own copy before the
  // write. The old storage is left to a and c.
  b.GetItem(1)->X = 9;
  EXPECT_EQ(a.GetItemPtr(1)->X, 2);
  EXPECT_EQ(b.GetItemPtr(1)->X, 9);
  EXPECT_EQ(a.ShareCount(), 2);
  EXPECT_EQ(b.ShareCount(), 1);

  c.Add(TPoint3(3, 3, 3));
  EXPECT_EQ(a.GetCount(), 2);
  c.Offset(TPoint3(1, 0, 0));
  EXPECT_EQ(Values(c), (std::vector<TPoint3>{{2, 1, 1}, {3, 2, 0}, {4, 3, 3}}));
  EXPECT_EQ(Values(a), (std::vector<TPoint3>{{1, 1, 1}, {2, 2, 0}}));

  TPointList d(a);
  d.Offset(TPoint3());  // nothing to do: stays shared
  EXPECT_EQ(a.ShareCount(), 2);
  EXPECT_TRUE(a.Contains(TPoint3(2, 2, 0)));
  // Points are compared exactly, with no tolerance: even 1e-300 in z makes a different point.
  EXPECT_FALSE(a.Contains(TPoint3(2, 2, 1e-300)));

  // Clearing d lets go of the shared storage without touching the points a still sees.
  d.Clear();
  EXPECT_EQ(d.GetCount(), 0);
  EXPECT_EQ(a.ShareCount(), 1);
}

TEST(KvPointList, IndexErrors) {
  TPointList list(TPoint3(1, 2, 3));
  TPoint3 out;
  // One below and one past the single valid index; the three ways of reading a point must fail
  // with the same text.
  for (int index : {-1, 1}) {
    const QString expected = QStringLiteral("Индекс %1 выходит за границы списка точек.").arg(index);
    EXPECT_EQ(ErrorOf([&] { list.Get(index, out); }), expected);
    EXPECT_EQ(ErrorOf([&] { list.GetItem(index); }), expected);
    EXPECT_EQ(ErrorOf([&] { list.GetItemPtr(index); }), expected);
  }
  // A list that has no storage yet must report the index in the same way.
  EXPECT_EQ(ErrorOf([] { TPointList().GetItemPtr(0); }),
            QStringLiteral("Индекс 0 выходит за границы списка точек."));
}

TEST(KvPointEnum, WalksAListThroughItsTransform) {
  TPointList list;
  list.Add(1, 0);
  list.Add(0, 2, 1);
  TPointEnum e(list);
  // The enumerator holds the list's storage rather than a copy of the points, hence two holders.
  EXPECT_EQ(list.ShareCount(), 2);
  e.Transform().Translate(10, 20, 30);
  // The later call acts on a point first. (1, 0, 0) turns to (0, 1, 0) and is then shifted to (10,
  // 21, 30); (0, 2, 1) turns to (-2, 0, 1) and ends at (8, 20, 31).
  e.Transform().Rotate(90, 0, 0, 1);  // applies to the points first

  EXPECT_EQ(e.GetCount(), 2);
  // The walk starts before the first point, so Next has to succeed before Current means anything.
  EXPECT_EQ(e.Index(), -1);
  ASSERT_TRUE(e.Next());
  EXPECT_TRUE(e.IsFirst());
  EXPECT_TRUE(Near(e.Current(), TPoint3(10, 21, 30)));
  ASSERT_TRUE(e.Next());
  EXPECT_FALSE(e.IsFirst());
  EXPECT_TRUE(Near(e.Previous(), TPoint3(10, 21, 30)));
  EXPECT_TRUE(Near(e.Current(), TPoint3(8, 20, 31)));
  EXPECT_FALSE(e.Next());
  // Past the end Current gives a zero point, and the transform is not applied to it.
  EXPECT_EQ(e.Current(), TPoint3());
  EXPECT_FALSE(e.Next());  // stays at the end
  EXPECT_EQ(e.Index(), 2);

  TPoint3 last;
  // GetLast does not depend on the position of the walk, which has already run off the end here.
  e.GetLast(last);
  EXPECT_TRUE(Near(last, TPoint3(8, 20, 31)));
  EXPECT_EQ(list.GetItemPtr(1)->Y, 2);  // the source is not transformed

  for (int index : {-1, 2})
    EXPECT_EQ(ErrorOf([&] { e.GetPoint(index, last); }),
              QStringLiteral("Позиция точки %1 выходит за пределы массива.").arg(index));

  RecordingSink sink;
  e.DrawVertices(&sink);
  ASSERT_EQ(sink.Vertices.size(), 2u);
  EXPECT_TRUE(Near(sink.Vertices[1], TPoint3(8, 20, 31)));
}

TEST(KvPointEnum, WalksACollectionAndKnowsTheItem) {
  TkvPoints points;
  points.SetSize(2, 1);
  TPointEnum e(&points);
  e.Transform().Scale(2, 3, 1);
  std::vector<TPoint3> seen;
  while (e.Next()) {
    EXPECT_EQ(e.CurrentItem(), points.GetItem(e.Index()));
    seen.push_back(e.Current());
  }
  // The corners (0,1), (2,1), (2,0), (0,0) have x doubled and y tripled.
  EXPECT_EQ(seen, (std::vector<TPoint3>{{0, 3, 0}, {4, 3, 0}, {4, 0, 0}, {0, 0, 0}}));
  e.Reset();
  EXPECT_EQ(e.CurrentItem(), nullptr);
  EXPECT_EQ(e.Index(), -1);

  // The braces matter: with TPointList() this line would declare a function.
  TPointEnum none(TPointList{});
  EXPECT_FALSE(none.Next());
  EXPECT_EQ(none.GetCount(), 0);
}

// --- the points block

QByteArray Block(quint32 tag, qint32 version, qint32 count, const std::vector<double>& values) {
  // The header is 12 bytes, three little-endian 4-byte fields for tag, version and count, and each
  // point adds three 8-byte doubles. The count is written as given and not checked against the
  // values, so a test can make a block that contradicts itself.
  QByteArray bytes(12, '\0');
  qToLittleEndian(tag, bytes.data());
  qToLittleEndian(version, bytes.data() + 4);
  qToLittleEndian(count, bytes.data() + 8);
  for (double v : values) {
    char raw[8];
    qToLittleEndian(v, raw);
    // The length is given explicitly because the bytes of a double often contain zeros, at which a
    // plain string append would stop.
    bytes.append(raw, 8);
  }
  return bytes;
}

TEST(KvPointsBlock, RoundTripKeepsEveryBit) {
  TkvPoints points;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // These values are easy to lose on the way: a negative zero, a number below the normal range of
  // a double and a NaN. The checks compare bytes, since NaN is unequal to itself and -0.0 equals
  // 0.0.
  Fill(points, {{1.5, -2, 3e300}, {-0.0, 1e-310, 7}, {nan, 0, -1}, {}});
  // what a new point holds but for one bit (a setter takes it as no change): read back, it
  // must keep that bit
  points.GetItem(3)->GetValuePtr()->Y = -0.0;
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  points.WriteToStream(&buffer);
  const QByteArray bytes = buffer.data();
  ASSERT_EQ(bytes.size(), 12 + 4 * 24);
  // Little-endian order puts the low byte 0x54 first, so the number 0x4B565054 reads as TPVK in
  // the file.
  EXPECT_EQ(bytes.left(4), QByteArray("TPVK"));
  EXPECT_EQ(qFromLittleEndian<qint32>(bytes.constData() + 4), 1);
  EXPECT_EQ(qFromLittleEndian<qint32>(bytes.constData() + 8), 4);
  EXPECT_EQ(bytes, Block(0x4B565054, 1, 4, {1.5, -2, 3e300, -0.0, 1e-310, 7, nan, 0, -1, 0, -0.0, 0}));

  RecordingOwner owner;
  TkvPoints read(&owner, KvPointClass<TkvPoint>());
  read.AddXYZ(5, 5, 5);
  // Forgets the notification caused by the point just added, leaving those of the read alone.
  owner = {};
  buffer.seek(0);
  read.ReadFromStream(&buffer);
  EXPECT_EQ(buffer.pos(), bytes.size());
  EXPECT_EQ(owner.Begins, 1);  // one bracket, one notification
  EXPECT_EQ(owner.Changes, std::vector<TkvPoint*>{nullptr});
  QBuffer again;
  again.open(QIODevice::WriteOnly);
  read.WriteToStream(&again);
  EXPECT_EQ(again.data(), bytes);

  QBuffer none;
  none.open(QIODevice::ReadWrite);
  // An empty collection still writes a block, since reading from a device with no bytes is an
  // error. Reading it back replaces the four points with none.
  TkvPoints().WriteToStream(&none);
  none.seek(0);
  read.ReadFromStream(&none);
  EXPECT_EQ(read.GetCount(), 0);
}

// The bytes behind a pipe: a device that cannot tell how many bytes are left.
class PipeBytes {
public:
  explicit PipeBytes(const QByteArray& data) {
    int fds[2];
    if (pipe(fds) != 0) throw Exception(QStringLiteral("pipe"));
    // Everything is written before anyone reads, so the data has to fit into the pipe's own
    // buffer; a larger block would wait here for ever.
    const bool written = ::write(fds[1], data.constData(), size_t(data.size())) == data.size();
    ::close(fds[1]);
    // The write end is already closed, so a reader that runs short meets the end of the data
    // instead of waiting. The file takes over the read end and closes it.
    FFile.open(fds[0], QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    // Without this check a device that does know its size would quietly turn the sequential runs
    // into a repeat of the buffer runs.
    if (!written || !FFile.isSequential()) throw Exception(QStringLiteral("pipe"));
  }
  QIODevice* Device() { return &FFile; }

private:
  QFile FFile;
};

// Mend: the count is held against the bytes left before anything is allocated, so a
// damaged count of two billion points is refused at once.
TEST(KvPointsBlock, RefusalsLeaveTheCollectionAsItWas) {
  // Two points make 12 + 2 * 24 = 60 bytes; several cases below are this block cut short.
  const QByteArray good = Block(0x4B565054, 1, 2, {1, 2, 3, 4, 5, 6});
  const struct {
    const char* Name;
    QByteArray Bytes;
  } cases[] = {
      {"wrong tag", Block(0x4B565055, 1, 2, {1, 2, 3, 4, 5, 6})},
      {"wrong version", Block(0x4B565054, 2, 2, {1, 2, 3, 4, 5, 6})},
      {"negative count", Block(0x4B565054, 1, -1, {})},
      {"count past the bytes left", Block(0x4B565054, 1, 0x7FFFFFFF, {1, 2, 3})},
      {"one point short", good.left(good.size() - 24)},
      {"truncated point", good.left(good.size() - 1)},
      {"truncated count", good.left(10)},
      {"truncated tag", good.left(3)},
      {"nothing", QByteArray()},
  };
  for (const auto& c : cases) {
    // A buffer can compare the count with its size beforehand, while on a pipe a shortage shows up
    // as the data runs out. Both must end in the same error.
    for (bool sequential : {false, true}) {
      TkvPoints points;
      points.SetSize(3, 2);
      QByteArray bytes = c.Bytes;
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::ReadOnly);
      PipeBytes pipe(c.Bytes);
      QIODevice* device = sequential ? pipe.Device() : &buffer;
      EXPECT_EQ(ErrorOf([&] { points.ReadFromStream(device); }), QStringLiteral("Ошибка чтения блока точек"))
          << c.Name << (sequential ? " (sequential)" : "");
      // The four corners must survive even when the block breaks off in its second point, so
      // points already read may not have reached the collection.
      EXPECT_EQ(Values(points.ToPointList()),
                (std::vector<TPoint3>{{0, 2, 0}, {3, 2, 0}, {3, 0, 0}, {0, 0, 0}}))
          << c.Name;
    }
  }
  // Refused on the count itself: not one point was read.
  QByteArray huge = Block(0x4B565054, 1, 0x7FFFFFFF, {1, 2, 3});
  QBuffer hugeBuffer(&huge);
  hugeBuffer.open(QIODevice::ReadOnly);
  EXPECT_THROW(TkvPoints().ReadFromStream(&hugeBuffer), Exception);
  // The position is just past the header. 2147483647 points would take about 51.5 billion bytes,
  // and 24 were left.
  EXPECT_EQ(hugeBuffer.pos(), 12);

  PipeBytes pipe(good);
  TkvPoints points;
  // A device of unknown size is no reason for refusal when the block is whole.
  points.ReadFromStream(pipe.Device());
  EXPECT_EQ(Values(points.ToPointList()), (std::vector<TPoint3>{{1, 2, 3}, {4, 5, 6}}));
}

}  // namespace kv_points_test
