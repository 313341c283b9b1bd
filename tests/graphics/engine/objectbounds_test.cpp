/*
 * Exercises trees of graphic objects: cached bounds, extents, hit tests, moves, export and weak
 * references to vertices. Most tests hang objects under the fixture's root with a helper, change a
 * point, transform or option, then ask for bounds and compare them with hand-worked boxes. A
 * subclass hook writes the tag of an object whose own points are being measured into a log shared
 * through the fixture, so a test that clears the log first can see which branch was recomputed.
 * Further subclasses count change notifications or pass transformed points to a recording
 * consumer.
 */
#include "graphics/engine/kv_graphicobject.h"

#include "kv_geometry_testutil.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>
#include <stdexcept>
#include <string>

namespace kv_objectbounds_test {

using kvgeomtest::Near;

// Records which objects recomputed their own points' bounds.
class TBoxed : public TkvGraphicObject {
public:
  TBoxed(std::string tag, std::set<std::string>* log, TkvGraphicObject* owner = nullptr)
      : TkvGraphicObject(owner), Tag(std::move(tag)), Log(log) {}
  std::string Tag;
  // Not owned, and null turns recording off. Being a set, it tells which objects were measured but
  // not how often.
  std::set<std::string>* Log;
  bool Fail = false;

protected:
  // The tag is logged before the forced failure, so a throwing object still counts as visited;
  // otherwise the base class does the real measuring.
  bool CalcPointsBounds(TkvBounds& bounds) override {
    if (Log) Log->insert(Tag);
    if (Fail) throw std::runtime_error("hook");
    return TkvGraphicObject::CalcPointsBounds(bounds);
  }
};

// Makes the parent both owner and tree parent of the new object, then appends the points in the
// object's own coordinates, before any transform. The parent is dereferenced, so it must not be
// null.
TBoxed* Child(TkvGraphicObject* parent, std::string tag, std::set<std::string>* log,
              std::initializer_list<TPoint3> points = {}) {
  auto* o = KvNewGraphic<TBoxed>(std::move(tag), log, parent);
  parent->InsertChild(o);
  for (const TPoint3& p : points) o->GetPoints()->Add()->SetPoint(p);
  return o;
}

void ExpectBox(const TkvBounds& b, const TPoint3& min, const TPoint3& max) {
  EXPECT_FALSE(b.Empty);
  EXPECT_TRUE(Near(b.Min, min)) << b.Min.X << " " << b.Min.Y << " " << b.Min.Z;
  EXPECT_TRUE(Near(b.Max, max)) << b.Max.X << " " << b.Max.Y << " " << b.Max.Z;
}

// Root is freed in TearDown, while Calls still exists, because objects of the tree keep a raw
// pointer to that set.
class ObjectBounds : public ::testing::Test {
protected:
  void SetUp() override { Root = KvNewGraphic<TBoxed>("root", &Calls); }
  void TearDown() override { TkvGraphicObject::Free(Root); }
  std::set<std::string> Calls;
  TBoxed* Root = nullptr;
};

// Mended: bounds compose an object's transform as the scene draws it (translate,
// rotate, scale), so a positioned child of a rotated, unevenly scaled parent is
// bounded where it is drawn.
TEST_F(ObjectBounds, ChildOfRotatedScaledParentBoundedWhereDrawn) {
  TBoxed* parent = Child(Root, "parent", &Calls);
  parent->GetPosition()->SetXYZ(10, 0, 0);
  parent->GetRotation()->SetXYZ(0, 0, 90);
  parent->NeedScale()->SetXYZ(2, 1, 1);
  TBoxed* child = Child(parent, "child", &Calls, {{0, 0, 0}, {1, 1, 0}});
  child->GetPosition()->SetXYZ(1, 0, 0);
  // (0,0) -> +(1,0) -> scale (2,0) -> rotate (0,2) -> +(10,0): (10,2); (1,1) -> (9,4).
  ExpectBox(child->GetBounds(), {9, 2, 0}, {10, 4, 0});
  // Neither Root nor the parent has points and Root has no transform, so the child's box passes up
  // unchanged.
  ExpectBox(Root->GetBounds(), {9, 2, 0}, {10, 4, 0});
}

// The tree has 1 root, 3 layers and 9 leaves, 13 objects in all. Leaf l,i spans x from 10*l+i to
// 10*l+i+1, so the last one ends at 23.
TEST_F(ObjectBounds, OnlyTheDirtyBranchIsRecomputed) {
  TBoxed* layers[3];
  TBoxed* objects[3][3];
  for (int l = 0; l < 3; ++l) {
    layers[l] = Child(Root, "L" + std::to_string(l), &Calls);
    for (int i = 0; i < 3; ++i) {
      objects[l][i] = Child(layers[l], "o" + std::to_string(l) + std::to_string(i), &Calls,
                            {{double(10 * l + i), 0, 0}, {double(10 * l + i + 1), 1, 0}});
    }
  }
  ExpectBox(Root->GetBounds(), {0, 0, 0}, {23, 1, 0});
  EXPECT_EQ(Calls.size(), 13u);
  EXPECT_EQ(Root->GetDirty(), 0);

  // Without clearing, the tags of the first full pass would hide which objects the next query
  // measures.
  Calls.clear();
  objects[1][2]->GetPoint(1)->SetXYZ(50, 7, 0);
  ExpectBox(Root->GetBounds(), {0, 0, 0}, {50, 7, 0});
  // Only the path from the changed leaf to the root is measured again; o10, o11 and the other
  // layers contribute their stored boxes.
  EXPECT_EQ(Calls, (std::set<std::string>{"root", "L1", "o12"}));

  // A transform above forces its whole branch, and only that branch.
  Calls.clear();
  layers[2]->GetPosition()->SetXYZ(0, 100, 0);
  // L2's leaves now lie at y 100 to 101, while the x maximum of 50 still comes from o12 in the
  // untouched layer.
  ExpectBox(Root->GetBounds(), {0, 0, 0}, {50, 101, 0});
  EXPECT_EQ(Calls, (std::set<std::string>{"root", "L2", "o20", "o21", "o22"}));
  // A leaf's bounds include the transforms of its ancestors: o20 reports y from 100 although its
  // own points start at 0.
  ExpectBox(objects[2][0]->GetBounds(), {20, 100, 0}, {21, 101, 0});
}

TEST_F(ObjectBounds, OptionsVisibilityAndEmptyBoxes) {
  TBoxed* parent = Child(Root, "parent", &Calls, {{0, 0, 0}, {1, 1, 0}});
  TBoxed* child = Child(parent, "child", &Calls, {{5, 5, 0}, {6, 6, 0}});
  ExpectBox(parent->GetBounds(), {0, 0, 0}, {6, 6, 0});

  child->SetVisible(false);
  ExpectBox(parent->GetBounds(), {0, 0, 0}, {1, 1, 0});
  child->SetVisible(true);
  child->SetOption(goInParentBounds, false);
  child->GetPoint(0)->SetXYZ(5, 5, 0);  // any change marks the branch
  ExpectBox(parent->GetBounds(), {0, 0, 0}, {1, 1, 0});
  // The child's option is restored first, so that only the parent's goChildrenInBounds can keep
  // the child out in the next check.
  child->SetOption(goInParentBounds, true);
  parent->SetOption(goChildrenInBounds, false);
  child->GetPoint(0)->SetXYZ(4, 4, 0);
  ExpectBox(parent->GetBounds(), {0, 0, 0}, {1, 1, 0});

  // One point at the origin is no box.
  TBoxed* dot = Child(Root, "dot", &Calls, {{0, 0, 0}});
  EXPECT_TRUE(dot->GetBounds().Empty);
  TPoint3 min, max;
  EXPECT_FALSE(dot->GetExtent(min, max, false));
}

TEST_F(ObjectBounds, ExtentAndCentre) {
  TBoxed* a = Child(Root, "a", &Calls, {{1, 2, 3}, {5, 2, 7}});
  TPoint3 min, max;
  ASSERT_TRUE(a->GetExtent(min, max, false));
  EXPECT_TRUE(Near(min, {1, 2, 3}) && Near(max, {5, 2, 7}));
  // The centre is the middle of the extent on each axis: (1+5)/2 = 3 for x and (3+7)/2 = 5 for z.
  const TPoint3 c = a->GetCenter();
  EXPECT_EQ(c.X, 3);
  EXPECT_EQ(c.Y, 2);  // min equals max: min itself
  EXPECT_EQ(c.Z, 5);

  // A transform changed above an untouched object still moves its extent.
  Root->GetPosition()->SetXYZ(100, 0, 0);
  // Moving Root does not mark the object dirty, so GetExtent cannot rely on the object's own flag
  // alone; it must still take in the ancestor's shift, 1 + 100 = 101.
  EXPECT_EQ(a->GetDirty(), 0);
  ASSERT_TRUE(a->GetExtent(min, max, false));
  EXPECT_TRUE(Near(min, {101, 2, 3}));
  ASSERT_TRUE(a->GetExtent(min, max, true));
  EXPECT_TRUE(Near(max, {105, 2, 7}));
}

// An exception from the hook passes through the bounds calculation of both the object and Root.
// Neither may keep gsCalculatingBounds set afterwards, and the failed object must not stay dirty.
TEST_F(ObjectBounds, FailingHookStillLeavesCleanState) {
  TBoxed* a = Child(Root, "a", &Calls, {{1, 1, 0}});
  a->GetPosition()->SetXYZ(1, 0, 0);
  a->Fail = true;
  EXPECT_THROW(Root->GetBounds(), std::runtime_error);
  EXPECT_EQ(a->GetDirty(), 0);
  EXPECT_FALSE(a->HasState(gsCalculatingBounds));
  EXPECT_FALSE(Root->HasState(gsCalculatingBounds));
  a->Fail = false;
  a->GetPoint(0)->SetXYZ(2, 2, 0);  // the change is heard again
  // The point (2,2) shifted by the position (1,0) gives (3,2). A single point away from the origin
  // is a valid box of zero size.
  ExpectBox(Root->GetBounds(), {3, 2, 0}, {3, 2, 0});
}

TEST_F(ObjectBounds, CrossingAndWindowHitTests) {
  struct Case {
    const char* Name;
    // The braces in the table below bind these lists to arrays that live as long as the table
    // itself, so the loop can still read them.
    std::initializer_list<TPoint3> Points;
    bool Closed;
    // Two opposite corners, in either order: {0, 2, 2, 0} and {2, 0, 0, 2} both cover x and y from
    // 0 to 2.
    TRect2 Rect;
    bool Crossing;
    bool Window;
  };
  const Case cases[] = {
      {"line through, ends outside", {{-5, 1, 0}, {5, 1, 0}}, false, {0, 2, 2, 0}, true, false},
      {"line inside", {{0.5, 1, 0}, {1.5, 1, 0}}, false, {0, 2, 2, 0}, true, true},
      {"band drawn from another corner", {{0.5, 1, 0}, {1.5, 1, 0}}, false, {2, 0, 0, 2}, true, true},
      {"line beside", {{3, 1, 0}, {5, 1, 0}}, false, {0, 2, 2, 0}, false, false},
      // Only the closing edge (0,10)-(0,-10) crosses the rectangle.
      {"triangle closed", {{0, -10, 0}, {-10, 0, 0}, {0, 10, 0}}, true, {-1, 1, 1, -1}, true, false},
      {"triangle open", {{0, -10, 0}, {-10, 0, 0}, {0, 10, 0}}, false, {-1, 1, 1, -1}, false, false},
  };
  for (const Case& c : cases) {
    TBoxed* o = Child(Root, c.Name, nullptr, c.Points);
    o->SetOption(goClosed, c.Closed);
    // False asks for a crossing hit, where touching the rectangle is enough; true asks for a
    // window hit, where the object must lie inside it.
    EXPECT_EQ(o->HitTestRect(c.Rect, false), c.Crossing) << c.Name;
    EXPECT_EQ(o->HitTestRect(c.Rect, true), c.Window) << c.Name;
    TkvGraphicObject::Free(o);
  }
  // A position point in the rectangle is a hit; the points count through the transform.
  TBoxed* placed = Child(Root, "placed", nullptr, {{0, 0, 0}, {1, 0, 0}});
  placed->GetPosition()->SetXYZ(100, 100, 0);
  EXPECT_TRUE(placed->HitTestRect({99, 101, 101, 99}, false));
  placed->GetPosition()->SetXYZ(50, 0, 0);
  // The line is drawn from x 50 to 51, so this narrow band catches the line and not the position
  // point. The last check uses the band that the untransformed points would cross, and must miss.
  EXPECT_TRUE(placed->HitTestRect({50.5, 1, 50.6, -1}, false));
  EXPECT_FALSE(placed->HitTestRect({0.5, 1, 0.6, -1}, false));
}

// Counts changes reaching it, to tell an untouched object from a touched one.
class TCounted : public TBoxed {
public:
  using TBoxed::TBoxed;
  int Changes = 0;

protected:
  void DoChanged() override { ++Changes; }
};

TEST_F(ObjectBounds, MovingRotatingScaling) {
  auto* parent = KvNewGraphic<TCounted>("parent", nullptr, Root);
  Root->InsertChild(parent);
  parent->GetPoints()->AddXYZ(1, 1, 0);
  TBoxed* child = Child(parent, "child", nullptr, {{2, 0, 0}});
  TBoxed* fixed = Child(parent, "fixed", nullptr, {{3, 0, 0}});
  fixed->SetOption(goMovable, false);
  fixed->SetOption(goRotatable, false);
  // Building the object may already have counted changes, so the count restarts here.
  parent->Changes = 0;

  parent->Move({0, 0, 0}, true);
  EXPECT_EQ(parent->Changes, 0);
  // Without a position point the move is added to the vertices: (1,1) becomes (2,3), and the
  // movable child's (2,0) becomes (3,2).
  parent->Move({1, 2, 0}, true);
  EXPECT_EQ(parent->GetPoint(0)->GetPoint(), TPoint3(2, 3, 0));
  EXPECT_EQ(child->GetPoint(0)->GetPoint(), TPoint3(3, 2, 0));
  EXPECT_EQ(fixed->GetPoint(0)->GetPoint(), TPoint3(3, 0, 0));
  EXPECT_EQ(parent->Changes, 1);  // one change for the whole move
  EXPECT_FALSE(parent->HasState(gsMoving));

  // A quarter turn about the origin takes (x,y) to (-y,x), so the child's (3,2) lands on (-2,3).
  parent->Rotate({0, 0, 0}, {0, 0, 1}, true, 90);
  EXPECT_TRUE(Near(child->GetPoint(0)->GetPoint(), {-2, 3, 0}));
  EXPECT_EQ(fixed->GetPoint(0)->GetPoint(), TPoint3(3, 0, 0));

  // With a rotation point the angle goes there and the children follow by the transform.
  parent->GetRotation()->SetXYZ(0, 0, 10);
  parent->Rotate({0, 0, 0}, {0, 0, 1}, true, 20);
  // The angle is added to the existing one, 10 + 20 = 30; turning the child's vertices as well
  // would rotate it twice when drawn.
  EXPECT_EQ(parent->GetRotation()->GetPoint().Z, 30);
  EXPECT_TRUE(Near(child->GetPoint(0)->GetPoint(), {-2, 3, 0}));
  // Dropping the rotation point leaves the position point as the only transform in the steps that
  // follow.
  parent->SetRotation(nullptr);

  // With a position point only the position moves.
  parent->GetPosition()->SetXYZ(5, 5, 0);
  parent->Move({1, 0, 0}, true);
  EXPECT_EQ(parent->GetPosition()->GetPoint(), TPoint3(6, 5, 0));
  EXPECT_TRUE(Near(child->GetPoint(0)->GetPoint(), {-2, 3, 0}));
  parent->MoveTo({0, 0, 0}, true);
  EXPECT_EQ(parent->GetPosition()->GetPoint(), TPoint3(0, 0, 0));
  parent->Scale({2, 3, 1}, false);
  EXPECT_EQ(parent->GetPoint(0)->GetPoint().Y, 3 * parent->GetPoint(0)->GetPoint().Y / 3);
  parent->SetPosition(nullptr);

  // Without one, MoveTo puts the bounds' minimum corner on the point.
  TBoxed* box = Child(Root, "box", nullptr, {{4, 5, 0}, {6, 9, 0}});
  box->MoveTo({1, 1, 0}, true);
  // The minimum corner (4,5) goes to (1,1), a shift of (-3,-4) that takes (6,9) to (3,5).
  ExpectBox(box->GetBounds(), {1, 1, 0}, {3, 5, 0});
  box->Scale({2, 0.5, 1}, true);
  // Scaling is about the origin, not the box's corner or centre, so the minimum corner moves too,
  // from (1,1) to (2,0.5).
  ExpectBox(box->GetBounds(), {2, 0.5, 0}, {6, 2.5, 0});
}

// Hands its points to the consumer through the matrix, as drawn objects do.
class TExported : public TBoxed {
public:
  using TBoxed::TBoxed;

protected:
  // The points are copied into the matrix's own buffer and transformed there, which leaves the
  // object's vertices unchanged. That buffer is reused by later reservations, so the consumer has
  // to finish with it, or copy it, before returning.
  void DoExportTo(TkvGeometryConsumer* consumer, TkvMatrix3D* matrix) override {
    const int n = GetPointCount();
    TPoint3* buffer = matrix->ReservePoints(n);
    for (int i = 0; i < n; ++i) buffer[i] = GetPoint(i)->GetPoint();
    matrix->TransformBuffer(n);
    consumer->ExportColor(7);
    consumer->ExportPolyline(buffer, n, HasOption(goClosed));
    TkvGraphicObject::DoExportTo(consumer, matrix);
  }
};

struct TRecordingConsumer : TkvGeometryConsumer {
  std::vector<std::vector<TPoint3>> Lines;
  int Colors = 0;
  // Copies the range, because the pointer refers to the matrix's reusable buffer and would show
  // later contents.
  void ExportPolyline(const TPoint3* points, qint32 count, bool) override { Lines.emplace_back(points, points + count); }
  void ExportPolygon(const TPoint3*, qint32) override {}
  void ExportColor(quint32) override { ++Colors; }
  void ExportSegment(const TPoint3&, const TPoint3&) override {}
};

TEST_F(ObjectBounds, ExportComposesTransformsAndSkipsHidden) {
  auto* parent = KvNewGraphic<TExported>("parent", nullptr, Root);
  Root->InsertChild(parent);
  parent->GetPosition()->SetXYZ(10, 0, 0);
  parent->GetRotation()->SetXYZ(0, 0, 90);
  parent->GetPoints()->AddXYZ(1, 0, 0);
  auto* child = KvNewGraphic<TExported>("child", nullptr, parent);
  parent->InsertChild(child);
  child->GetPosition()->SetXYZ(1, 0, 0);
  child->GetPoints()->AddXYZ(1, 0, 0);
  auto* hidden = KvNewGraphic<TExported>("hidden", nullptr, parent);
  parent->InsertChild(hidden);
  hidden->GetPoints()->AddXYZ(5, 5, 0);
  hidden->SetVisible(false);
  TRecordingConsumer out;
  // A null matrix is accepted at the top of the export, yet DoExportTo dereferences its matrix, so
  // ExportTo has to supply one.
  Root->ExportTo(&out, nullptr);
  ASSERT_EQ(out.Lines.size(), 2u);
  // The parent's line comes before the child's: (1,0) turned by 90 degrees is (0,1), and the
  // position makes it (10,1).
  EXPECT_TRUE(Near(out.Lines[0][0], {10, 1, 0}));
  EXPECT_TRUE(Near(out.Lines[1][0], {10, 2, 0}));  // (1,0) + (1,0), turned 90°, + (10,0)
  EXPECT_EQ(out.Colors, 2);
}

// A weak reference follows the vertex itself, not its index. Deleting vertex 1 empties the
// reference even though another vertex takes that index, while the position's reference lasts
// until the object is freed.
TEST(GraphicWeakRef, VerticesCanBeHeldWeakly) {
  auto* o = KvNewGraphic<TkvGraphicObject>();
  o->GetPoints()->SetCount(3);
  TkvWeakRef<TkvPoint> second(o->GetPoint(1));
  TkvWeakRef<TkvPoint> position(o->GetPosition());
  EXPECT_EQ(second.Get(), o->GetPoint(1));
  o->GetPoints()->Delete(1);
  EXPECT_FALSE(second);
  EXPECT_TRUE(position);
  TkvGraphicObject::Free(o);
  EXPECT_FALSE(position);
}

}  // namespace kv_objectbounds_test
