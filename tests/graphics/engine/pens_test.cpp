/*
 * Tests pens and brushes, the graphic objects that own them, and actions that walk a tree of such
 * objects. A counting object stands at the centre: a change in its pen or brush reaches its
 * DoChanged, which raises a counter and can write to a log shared by a whole tree. The pen and
 * brush tests compare that counter after each edit. The action tests run a recording action over a
 * small display tree, then compare the visiting order, the result, and the state left behind after
 * normal, stopped and throwing runs.
 */
#include "graphics/engine/kv_pens.h"

#include "graphics/engine/kv_graphicobject.h"
#include "support/kv_test_errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace kv_pens_test {

using kvtest::ErrorOf;

// Counts the changes that reach it.
class TCounted : public TkvGraphicObject {
public:
  // The log is borrowed, not owned, and must outlive the object. With the default null, changes
  // are only counted.
  explicit TCounted(std::string tag = {}, std::vector<std::string>* log = nullptr) : Tag(std::move(tag)), Log(log) {}
  std::string Tag;
  std::vector<std::string>* Log;
  int Changes = 0;

protected:
  void DoChanged() override {
    ++Changes;
    if (Log) Log->push_back("changed " + Tag);
  }
};

// A freshly made object; freed with the test.
struct Owned {
  TCounted* Object = KvNewGraphic<TCounted>();
  ~Owned() { TkvGraphicObject::Free(Object); }
  TCounted* operator->() const { return Object; }
};

// --- Colour objects

struct SetterCase {
  const char* Name;
  std::function<void(TkvPen&)> Set;
  int Changes;
};

class PenSetters : public ::testing::TestWithParam<SetterCase> {};

// The count starts at 0 and making the pen adds nothing to it, so the number compared comes from
// the setter alone.
TEST_P(PenSetters, NotifyOwnerOnlyOnRealChange) {
  Owned o;
  TkvPen* pen = o->NeedPen();
  GetParam().Set(*pen);
  EXPECT_EQ(o->Changes, GetParam().Changes);
}

// In SetTwiceSame the first call moves the colour from 0 to 7 and counts; the second finds 7
// already there and doesn't. The names become part of the test names, so they must be unique and
// hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, PenSetters,
    ::testing::Values(SetterCase{"SameColor", [](TkvPen& p) { p.SetColor(0); }, 0},
                      SetterCase{"NewColor", [](TkvPen& p) { p.SetColor(0x0000FF); }, 1},
                      SetterCase{"SameAlpha", [](TkvPen& p) { p.SetAlpha(255); }, 0},
                      SetterCase{"NewAlpha", [](TkvPen& p) { p.SetAlpha(0); }, 1},
                      SetterCase{"SameWidth", [](TkvPen& p) { p.SetWidth(1.0); }, 0},
                      SetterCase{"NewWidth", [](TkvPen& p) { p.SetWidth(2.5); }, 1},
                      SetterCase{"SameEnabled", [](TkvPen& p) { p.SetEnabled(true); }, 0},
                      SetterCase{"NewEnabled", [](TkvPen& p) { p.SetEnabled(false); }, 1},
                      SetterCase{"SetTwiceSame", [](TkvPen& p) { p.SetColor(7), p.SetColor(7); }, 1}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ColorObj, DefaultsAndAlpha) {
  TkvPen pen;
  EXPECT_EQ(pen.GetOwner(), nullptr);
  EXPECT_EQ(pen.GetColor(), 0u);
  EXPECT_EQ(pen.GetAlpha(), 255);
  EXPECT_TRUE(pen.GetEnabled());
  EXPECT_EQ(pen.GetWidth(), 1.0);
  EXPECT_FALSE(pen.HasAlpha());
  pen.SetAlpha(254);  // no owner: nothing to tell
  EXPECT_TRUE(pen.HasAlpha());
}

// Fills a colour object with values differing from every default.
void Fill(TkvColorObj& c) {
  c.SetColor(0xFF0000);
  c.SetAlpha(10);
  c.SetEnabled(false);
}

// Expects the values Fill wrote, so the two functions must be changed together.
void ExpectFilled(const TkvColorObj& c) {
  EXPECT_EQ(c.GetColor(), 0xFF0000u);
  EXPECT_EQ(c.GetAlpha(), 10);
  EXPECT_FALSE(c.GetEnabled());
}

// Assign alters colour, alpha and enabled together, yet the owner hears of it once. A brush takes
// a pen as its source and leaves the width behind. Assigning null to a brush does nothing, whereas
// a pen raises an error for it, as the next test shows.
TEST(ColorObj, PenAssignsIntoBrushAndPenWithOneChangeEach) {
  TkvPen source;
  Fill(source);
  source.SetWidth(4.5);
  Owned forBrush, forPen;
  forBrush->NeedBrush()->Assign(&source);
  forPen->NeedPen()->Assign(&source);
  ExpectFilled(*forBrush->GetBrush());
  ExpectFilled(*forPen->GetPen());
  EXPECT_EQ(forPen->GetPen()->GetWidth(), 4.5);
  EXPECT_EQ(forBrush->Changes, 1);
  EXPECT_EQ(forPen->Changes, 1);
  forBrush->GetBrush()->Assign(nullptr);
  ExpectFilled(*forBrush->GetBrush());
  EXPECT_EQ(forBrush->Changes, 1);
}

// Differs from its base only in the reported class name, which lets the test below tell whose name
// the error text uses.
class TMarkerPen : public TkvPen {
public:
  QString ClassName() const override { return QStringLiteral("TMarkerPen"); }
};

TEST(ColorObj, PenRefusesNonPenSourcesAndCopiesNothing) {
  Owned o;
  TkvPen* pen = o->NeedPen();
  TkvBrush brush;
  Fill(brush);
  EXPECT_EQ(ErrorOf([&] { pen->Assign(&brush); }), QString::fromUtf8("Ожидается класс TkvPen"));
  EXPECT_EQ(ErrorOf([&] { pen->Assign(nullptr); }), QString::fromUtf8("Ожидается класс TkvPen"));
  // The brush was filled with non-default values, so defaults here prove that the refusal came
  // before any copying.
  EXPECT_EQ(pen->GetColor(), 0u);
  EXPECT_TRUE(pen->GetEnabled());
  EXPECT_EQ(o->Changes, 0);
  // The receiving pen names itself.
  TMarkerPen marker;
  EXPECT_EQ(ErrorOf([&] { marker.Assign(&brush); }), QString::fromUtf8("Ожидается класс TMarkerPen"));
  // A derived pen is a pen.
  marker.SetWidth(9);
  pen->Assign(&marker);
  EXPECT_EQ(pen->GetWidth(), 9);
}

// --- The object's pen and brush

TEST(ObjectPen, MadeOnFirstUseWithTheObjectAsOwner) {
  Owned o;
  EXPECT_EQ(o->GetPen(), nullptr);
  EXPECT_EQ(o->GetBrush(), nullptr);
  EXPECT_EQ(o->GetOpacity(), 1.0);
  o->SetOpacity(0.5);  // nothing to carry it
  EXPECT_EQ(o->GetPen(), nullptr);
  EXPECT_EQ(o->Changes, 0);

  // NeedPen creates the pen once and then returns the same pointer; GetPen only looks and may
  // return null. Creating a pen or brush is not counted as a change.
  TkvPen* pen = o->NeedPen();
  EXPECT_EQ(o->NeedPen(), pen);
  EXPECT_EQ(o->GetPen(), pen);
  EXPECT_EQ(pen->GetOwner(), o.Object);
  EXPECT_EQ(o->GetBrush(), nullptr);
  TkvBrush* brush = o->NeedBrush();
  EXPECT_EQ(o->NeedBrush(), brush);
  EXPECT_EQ(brush->GetOwner(), o.Object);
  EXPECT_EQ(o->Changes, 0);
}

// There is nothing to compare here: the test passes if freeing runs cleanly. Only the owner is
// freed by hand, since InsertOwned hands it the child, and the child's pen and brush still point
// to their owner while things are torn down.
TEST(ObjectPen, FreedWithTheObjectAndItsOwner) {
  // ASan reports a leak or a change reaching a freed owner.
  TCounted* owner = KvNewGraphic<TCounted>();
  auto* child = KvNewGraphic<TCounted>();
  owner->InsertOwned(child);
  child->NeedPen()->SetColor(5);
  child->NeedBrush()->SetColor(6);
  owner->NeedPen();
  TkvGraphicObject::Free(owner);
}

// The object's pen or brush slot, for tests run on both.
template <class T>
struct Slot;
// Maps one set of Get and Set calls onto the pen accessors, so that the typed test below can be
// written once for both kinds.
template <>
struct Slot<TkvPen> {
  static TkvPen* Get(TkvGraphicObject* o) { return o->GetPen(); }
  static void Set(TkvGraphicObject* o, const TkvPen* value) { o->SetPen(value); }
};
template <>
struct Slot<TkvBrush> {
  static TkvBrush* Get(TkvGraphicObject* o) { return o->GetBrush(); }
  static void Set(TkvGraphicObject* o, const TkvBrush* value) { o->SetBrush(value); }
};

template <class T>
class ObjectColorSlot : public ::testing::Test {};
using ColorKinds = ::testing::Types<TkvPen, TkvBrush>;
TYPED_TEST_SUITE(ObjectColorSlot, ColorKinds);

// The running count is 1 after the first copy, still 1 after repeating equal values, 2 after the
// new colour, and 3 once the slot is emptied. Emptying it again adds nothing.
TYPED_TEST(ObjectColorSlot, SetCopiesNeverSharesAndNotifiesOnlyRealChanges) {
  using S = Slot<TypeParam>;
  Owned o;
  TypeParam source;
  Fill(source);
  S::Set(o.Object, &source);
  TypeParam* own = S::Get(o.Object);
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, &source);
  EXPECT_EQ(own->GetOwner(), o.Object);
  EXPECT_TRUE(own->SameAs(source));
  EXPECT_EQ(o->Changes, 1);

  S::Set(o.Object, &source);  // same values
  // The source and the target are the same object here, so SetPen and SetBrush must not drop the
  // old one before reading from the source.
  S::Set(o.Object, own);      // its own
  EXPECT_EQ(o->Changes, 1);
  source.SetColor(1);
  EXPECT_EQ(own->GetColor(), 0xFF0000u);
  S::Set(o.Object, &source);
  // A later Set writes into the existing pen or brush instead of replacing it, so pointers
  // obtained earlier stay good until the slot is set to null.
  EXPECT_EQ(S::Get(o.Object), own);
  EXPECT_EQ(own->GetColor(), 1u);
  EXPECT_EQ(o->Changes, 2);

  // Deliberate: losing the outline or fill redraws the object.
  S::Set(o.Object, nullptr);
  EXPECT_EQ(S::Get(o.Object), nullptr);
  EXPECT_EQ(o->Changes, 3);
  S::Set(o.Object, nullptr);
  EXPECT_EQ(o->Changes, 3);
}

// The first SetPen counts even though the source holds only default values, because the object had
// no pen before. The second differs in width alone and brings the count to 2.
TEST(ObjectPen, SetPenComparesTheWidthToo) {
  Owned o;
  TkvPen source;
  o->SetPen(&source);
  source.SetWidth(2);
  o->SetPen(&source);
  EXPECT_EQ(o->GetPen()->GetWidth(), 2);
  EXPECT_EQ(o->Changes, 2);
}

struct OpacityCase {
  double Value;
  int Alpha;
  int Changes;
};

class Opacity : public ::testing::TestWithParam<OpacityCase> {};

// Opacity is limited to 0..1, multiplied by 255 and cut down to a whole number: 0.5 gives 127.5,
// stored as 127, and 0.999 gives 254.745, stored as 254. 7.0 is limited to 1.0, which matches the
// default alpha of 255, so no change is counted.
TEST_P(Opacity, ClampedAndTruncatedIntoThePenAlpha) {
  Owned o;
  o->NeedPen();
  o->SetOpacity(GetParam().Value);
  EXPECT_EQ(o->GetPen()->GetAlpha(), GetParam().Alpha);
  // Opacity is read back from the stored alpha, so it can differ from what was set: 0.5 returns as
  // 127 / 255, about 0.498.
  EXPECT_EQ(o->GetOpacity(), GetParam().Alpha / 255.0);
  EXPECT_EQ(o->Changes, GetParam().Changes);
}

INSTANTIATE_TEST_SUITE_P(Table, Opacity,
                         ::testing::Values(OpacityCase{1.0, 255, 0}, OpacityCase{7.0, 255, 0},
                                           OpacityCase{0.5, 127, 1}, OpacityCase{-3.0, 0, 1},
                                           OpacityCase{0.0, 0, 1}, OpacityCase{0.999, 254, 1}));

// --- Actions

// Display tree: root (a (a1, a2), b (b1), c), the objects owned by the root.
struct Tree {
  // Member order matters. Root takes the address of Log and All copies Root, so each must come
  // after what it uses. Log is also destroyed after the destructor body has freed the objects that
  // point to it.
  std::vector<std::string> Log;
  TCounted* Root = KvNewGraphic<TCounted>("root", &Log);
  std::vector<TCounted*> All{Root};

  Tree() {
    TCounted* a = Add("a", Root);
    Add("a1", a);
    Add("a2", a);
    Add("b1", Add("b", Root));
    Add("c", Root);
  }
  ~Tree() { TkvGraphicObject::Free(Root); }

  // Ownership and display are separate links: the root owns each object, however deep it is shown,
  // so freeing the root releases them all, while the parent only decides where a walk meets the
  // object.
  TCounted* Add(const std::string& tag, TCounted* parent) {
    auto* o = KvNewGraphic<TCounted>(tag, &Log);
    Root->InsertOwned(o);
    parent->InsertChild(o);
    All.push_back(o);
    return o;
  }
  TCounted* Find(const std::string& tag) const {
    for (TCounted* o : All) {
      if (o->Tag == tag) return o;
    }
    return nullptr;
  }
};

// The cast is unchecked, so an action using this may only walk trees made wholly of TCounted
// objects.
std::string TagOf(TkvGraphicObject* o) { return static_cast<TCounted*>(o)->Tag; }

// Logs each object it executes; refuses and stops at the tags it is given.
class TLogAction : public TkvgAction {
public:
  std::vector<std::string> Visited;
  std::set<std::string> Refuse, StopAt, NotRecursiveAt, ThrowAt;

protected:
  // The base decision is taken first and can only be turned into a refusal here, never back into
  // permission.
  void DoCanExecute(bool& canExecute) override {
    TkvgAction::DoCanExecute(canExecute);
    if (Refuse.count(TagOf(GetCurrent()))) canExecute = false;
  }
  bool DoExecute() override {
    const std::string tag = TagOf(GetCurrent());
    // Recorded before anything else, so an object whose handler stops the walk or throws still
    // appears in Visited.
    Visited.push_back(tag);
    if (StopAt.count(tag)) SetStopped(true);
    if (NotRecursiveAt.count(tag)) SetRecursive(false);
    if (ThrowAt.count(tag)) throw std::runtime_error("handler failed");
    return true;
  }
};

using Tags = std::vector<std::string>;

struct WalkCase {
  const char* Name;
  bool Recursive;
  Tags Refuse, StopAt, NotRecursiveAt;
  Tags Visited;
  bool Result;
};

class ActionWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(ActionWalk, VisitsParentsBeforeChildrenAndSkipsAsTold) {
  const WalkCase& c = GetParam();
  Tree t;
  TLogAction action;
  action.Refuse = {c.Refuse.begin(), c.Refuse.end()};
  action.StopAt = {c.StopAt.begin(), c.StopAt.end()};
  action.NotRecursiveAt = {c.NotRecursiveAt.begin(), c.NotRecursiveAt.end()};
  EXPECT_EQ(action.Execute(t.Root, c.Recursive), c.Result);
  EXPECT_EQ(action.Visited, c.Visited);
  EXPECT_EQ(action.GetCurrent(), nullptr);
  // A handler may switch recursion off during the walk, but afterwards the action again shows the
  // value passed to Execute.
  EXPECT_EQ(action.GetRecursive(), c.Recursive);
}

// Stopping at b still records b itself, but b1 and c are never reached. Switching recursion off at
// a skips only a1 and a2: the setting is back by the time b is handled, so b1 is visited. A
// refused object takes its whole subtree with it, and refusing the root leaves nothing run, hence
// the false result.
INSTANTIATE_TEST_SUITE_P(
    Table, ActionWalk,
    ::testing::Values(
        WalkCase{"Whole", true, {}, {}, {}, {"root", "a", "a1", "a2", "b", "b1", "c"}, true},
        WalkCase{"NotRecursive", false, {}, {}, {}, {"root"}, true},
        WalkCase{"RootRefused", true, {"root"}, {}, {}, {}, false},
        WalkCase{"RefusedSkipsSubtree", true, {"a"}, {}, {}, {"root", "b", "b1", "c"}, true},
        WalkCase{"RootRefusedChildrenNotVisited", true, {"root", "b"}, {}, {}, {}, false},
        WalkCase{"StopOnSecondChild", true, {}, {"b"}, {}, {"root", "a", "a1", "a2", "b"}, true},
        WalkCase{"StopDeep", true, {}, {"a1"}, {}, {"root", "a", "a1"}, true},
        WalkCase{"NotRecursiveOnlyForItsObject", true, {}, {}, {"a"}, {"root", "a", "b", "b1", "c"}, true}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(Action, ResultTrueWhenOnlyADescendantRan) {
  Tree t;
  // No handlers: nothing runs, children are still visited.
  TkvgAction plain;
  EXPECT_FALSE(plain.Execute(t.Root, true));
  int runs = 0;
  plain.SetOnExecute([&](TkvgAction* sender) {
    if (TagOf(sender->GetCurrent()) == "b1") ++runs;
  });
  // Refusing a leaves the branch through b open, so b1 is reached exactly once.
  plain.SetOnCanExecute([](TkvgAction* sender, bool& can) { can = TagOf(sender->GetCurrent()) != "a"; });
  EXPECT_TRUE(plain.Execute(t.Root, true));
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(plain.Execute(nullptr, true));
}

TEST(Action, StoppedHoldsUntilTheNextRun) {
  Tree t;
  TLogAction action;
  action.StopAt = {"root"};
  EXPECT_TRUE(action.Execute(t.Root, true));
  EXPECT_TRUE(action.GetStopped());
  // ExecuteOn respects the stopped state left by the last run and does nothing, while Execute
  // clears it first. That is why Visited ends with a single c.
  EXPECT_FALSE(action.ExecuteOn(t.Find("c")));
  action.StopAt.clear();
  EXPECT_TRUE(action.Execute(t.Find("c"), true));
  EXPECT_EQ(action.Visited, (Tags{"root", "c"}));
}

// The handler and DoChanged write to the same log, which shows how they interleave. The walk
// starts at a, whose update stays open until both children are done, so two child changes become
// one "changed a". Root isn't visited and hears of it once, through a.
TEST(Action, SubtreeChangesHeldUntilItIsDone) {
  Tree t;
  TkvgAction action;
  action.SetOnExecute([&](TkvgAction* sender) {
    auto* o = static_cast<TCounted*>(sender->GetCurrent());
    EXPECT_GT(o->GetUpdateCount(), 0);
    t.Log.push_back("exec " + o->Tag);
    if (o->Tag == "a1" || o->Tag == "a2") o->NeedPen()->SetColor(1);
  });
  action.Execute(t.Find("a"), true);
  // Each child's change comes at the end of its own visit; the parent hears them once.
  EXPECT_EQ(t.Log, (Tags{"exec a", "exec a1", "changed a1", "exec a2", "changed a2", "changed a", "changed root"}));
  for (TCounted* o : t.All) EXPECT_EQ(o->GetUpdateCount(), 0) << o->Tag;
}

// Recursion is switched off at a1 just before the throw, so finding it on afterwards proves that
// it was restored while the exception passed through. Root, a and a1 were all being visited at
// that moment, and their update counts must still return to 0.
TEST(Action, HandlerExceptionClosesEveryBracketAndRestoresState) {
  Tree t;
  TLogAction action;
  action.NotRecursiveAt = {"a1"};
  action.ThrowAt = {"a1"};
  EXPECT_THROW(action.Execute(t.Root, true), std::runtime_error);
  EXPECT_EQ(action.Visited, (Tags{"root", "a", "a1"}));
  EXPECT_EQ(action.GetCurrent(), nullptr);
  EXPECT_TRUE(action.GetRecursive());
  for (TCounted* o : t.All) EXPECT_EQ(o->GetUpdateCount(), 0) << o->Tag;
}

}  // namespace kv_pens_test
