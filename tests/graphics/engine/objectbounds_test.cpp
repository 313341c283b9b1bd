#include "graphics/engine/kv_graphicobject.h"

#include "kv_geometry_testutil.h"

#include <gtest/gtest.h>

#include <set>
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
  std::set<std::string>* Log;
  bool Fail = false;

protected:
  bool CalcPointsBounds(TkvBounds& bounds) override {
    if (Log) Log->insert(Tag);
    if (Fail) throw std::runtime_error("hook");
    return TkvGraphicObject::CalcPointsBounds(bounds);
  }
};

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
  ExpectBox(Root->GetBounds(), {9, 2, 0}, {10, 4, 0});
}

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

  Calls.clear();
  objects[1][2]->GetPoint(1)->SetXYZ(50, 7, 0);
  ExpectBox(Root->GetBounds(), {0, 0, 0}, {50, 7, 0});
  EXPECT_EQ(Calls, (std::set<std::string>{"root", "L1", "o12"}));

  // A transform above forces its whole branch, and only that branch.
  Calls.clear();
  layers[2]->GetPosition()->SetXYZ(0, 100, 0);
  ExpectBox(Root->GetBounds(), {0, 0, 0}, {50, 101, 0});
  EXPECT_EQ(Calls, (std::set<std::string>{"root", "L2", "o20", "o21", "o22"}));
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
  const TPoint3 c = a->GetCenter();
  EXPECT_EQ(c.X, 3);
  EXPECT_EQ(c.Y, 2);  // min equals max: min itself
  EXPECT_EQ(c.Z, 5);

  // A transform changed above an untouched object still moves its extent.
  Root->GetPosition()->SetXYZ(100, 0, 0);
  EXPECT_EQ(a->GetDirty(), 0);
  ASSERT_TRUE(a->GetExtent(min, max, false));
  EXPECT_TRUE(Near(min, {101, 2, 3}));
  ASSERT_TRUE(a->GetExtent(min, max, true));
  EXPECT_TRUE(Near(max, {105, 2, 7}));
}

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
  ExpectBox(Root->GetBounds(), {3, 2, 0}, {3, 2, 0});
}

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
