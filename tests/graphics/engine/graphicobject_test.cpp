/*
 * Exercises the graphic object tree through objects that log each hook they receive and a scene
 * that logs what reaches it. Two relations run side by side: the parent shows an object and passes
 * its notifications up to the scene, while the owner frees it. Most tests build a small tree,
 * clear the log, do one thing and compare the log line by line, so the order of notifications is
 * part of what is fixed here. Later tests cover weak references and the selection counters kept by
 * the ancestors of a selected object.
 */
#include "graphics/engine/kv_graphicobject.h"

#include "graphics/engine/kv_gconsts.h"
#include "support/kv_test_errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kv_graphicobject_test {

using kvtest::ErrorOf;
using Log = std::vector<std::string>;

// Declared ahead because RecordingScene needs it before TRec, which it casts to, is defined.
std::string Tag(const TkvGraphicObject* o);

// Hears every notification that reaches the root and every redraw request.
struct RecordingScene : IkvObjectScene {
  // Only borrowed: the log has to outlive the scene's last notification, including those sent
  // while the tree is freed.
  Log* Out;
  explicit RecordingScene(Log* out) : Out(out) {}
  void ObjectNotify(TkvGraphicObject* object, int kind) override {
    Out->push_back("scene " + Tag(object) + " " + std::to_string(kind));
  }
  void Redraw(bool force) override { Out->push_back(force ? "redraw forced" : "redraw"); }
  void SelectionChanged(TkvGraphicObject* object, bool selected) override {
    Out->push_back(std::string(selected ? "select " : "deselect ") + Tag(object));
  }
};

// Logs its hooks and counts its destructions.
class TRec : public TkvGraphicObject {
public:
  // Shared by all TRec objects, so the fixtures set it to 0 before each of their tests.
  static inline int Destroyed = 0;

  // A null log is allowed and makes the object silent. The owner given here takes charge of
  // freeing the object but does not show it, which needs InsertChild.
  TRec(std::string tag, Log* out, TkvGraphicObject* owner = nullptr)
      : TkvGraphicObject(owner), FTag(std::move(tag)), FOut(out) {}
  ~TRec() override { ++Destroyed; }

  QString ClassName() const override { return QStringLiteral("TRec"); }
  const std::string& Name() const { return FTag; }

  // The line is added before the base call, because the base passes the notification up and the
  // ancestors' lines have to follow this one. The insertion attempt is caught by ErrorOf, so its
  // exception does not escape from the middle of a destruction.
  void Notify(int kind) override {
    Add("Notify " + FTag + " " + std::to_string(kind));
    if (kind == gnDestroying && InsertOnDestroy) *InsertError = ErrorOf([&] { InsertChild(InsertOnDestroy); });
    if (kind == gnDestroying && OnDestroying) OnDestroying();
    TkvGraphicObject::Notify(kind);
  }
  // The base call carries the notification on to the next ancestor and finally to the scene.
  // Without it the log would end at the first parent.
  void ChildNotify(TkvGraphicObject* child, int kind) override {
    Add("ChildNotify " + FTag + " " + Tag(child) + " " + std::to_string(kind));
    TkvGraphicObject::ChildNotify(child, kind);
  }

  bool AllowInsert = true;
  // Has to be set together with InsertError, which is written through without a null check.
  TkvGraphicObject* InsertOnDestroy = nullptr;
  QString* InsertError = nullptr;
  std::function<void()> OnDestroying;
  // Runs while the object is leaving, when the old parent still has it in its list but the object
  // has already been told of a null parent.
  std::function<void()> OnLeaveParent;
  std::vector<qint32> Messages;

protected:
  void CanInsertChild(TkvGraphicObject*, bool& allow) override { allow = AllowInsert; }
  void DoChanged() override { Add("DoChanged " + FTag); }
  void DoGeometryChanged() override { Add("DoGeometryChanged " + FTag); }
  void ParentChanged(TkvGraphicObject* parent) override {
    Add("ParentChanged " + FTag + " " + (parent ? Tag(parent) : "nil"));
    if (!parent && OnLeaveParent) OnLeaveParent();
  }
  // Adds to Result instead of setting it, so after a broadcast the result is the number of objects
  // reached.
  void DoMessage(TkvGraphicMessage& message) override {
    Add("Message " + FTag);
    message.Result += 1;
  }

private:
  void Add(const std::string& line) {
    if (FOut) FOut->push_back(line);
  }
  std::string FTag;
  Log* FOut;
};

// Plain TkvGraphicObject instances, such as those from Loose, show up in a log as "?".
std::string Tag(const TkvGraphicObject* o) {
  auto* rec = dynamic_cast<const TRec*>(o);
  return rec ? rec->Name() : "?";
}

QString Err(const char* text) { return QString::fromUtf8(text); }

// A finished object in no tree, freed by its holder.
std::unique_ptr<TkvGraphicObject> Loose() { return std::unique_ptr<TkvGraphicObject>(KvNewGraphic<TkvGraphicObject>()); }

// root (with the scene) > mid > leaf; root owns mid, mid owns leaf.
class GraphicTree : public ::testing::Test {
protected:
  // Each object is given its owner on creation and its parent by InsertChild, so both relations
  // run along the same chain. The log is cleared last to keep the building of the tree out of the
  // expected lines.
  void SetUp() override {
    TRec::Destroyed = 0;
    Root = KvNewGraphic<TRec>("root", &Out);
    Root->SetScene(&Scene);
    Mid = KvNewGraphic<TRec>("mid", &Out, Root);
    Root->InsertChild(Mid);
    Leaf = KvNewGraphic<TRec>("leaf", &Out, Mid);
    Mid->InsertChild(Leaf);
    Out.clear();
  }
  // Freeing the root frees what it still owns, directly or through others. It happens here, while
  // Scene and Out still exist to receive the last notifications. An object left without an owner
  // by a test has to be freed by that test.
  void TearDown() override { TkvGraphicObject::Free(Root); }

  Log Out;
  RecordingScene Scene{&Out};
  TRec* Root = nullptr;
  TRec* Mid = nullptr;
  TRec* Leaf = nullptr;
};

TEST(GraphicObject, NewObjectDefaultsAndConstruction) {
  // Made without KvNewGraphic on purpose, so that the state before AfterConstruction can be seen.
  TkvGraphicObject o;
  EXPECT_EQ(o.GetId(), -1);
  EXPECT_EQ(o.GetLastChildId(), -1);
  EXPECT_EQ(o.GetParent(), nullptr);
  EXPECT_EQ(o.GetOptions(), KvgDefaultOptions);
  // Of the options 0 to 12, these eight are on by default and the five in the next loop are off.
  for (int bit : {1, 2, 3, 4, 5, 6, 7, 9}) EXPECT_TRUE(o.HasOption(bit)) << bit;
  for (int bit : {0, 8, 10, 11, 12}) EXPECT_FALSE(o.HasOption(bit)) << bit;
  EXPECT_TRUE(o.GetVisible());
  EXPECT_EQ(o.GetSelectMode(), 1);
  EXPECT_TRUE(o.HasState(gsConstructing));
  EXPECT_EQ(o.GetBlockers(), gbConstructing);
  // The lists and points are made only when first needed, so a new object carries none of them.
  EXPECT_FALSE(o.HasChildList() || o.HasOwnedList() || o.HasPoints() || o.HasPosition() || o.HasScale());
  o.AfterConstruction();
  EXPECT_EQ(o.GetState(), 0);
  EXPECT_EQ(o.GetBlockers(), 0);
  EXPECT_EQ(o.GetDisplayName(), "TkvGraphicObject");
}

TEST_F(GraphicTree, InsertChildNotifiesInOrder) {
  TRec* c = KvNewGraphic<TRec>("c", &Out);
  Out.clear();
  Mid->InsertChild(c);
  // In these logs kind 0 stands for a child inserted, 1 for a child removed, 2 for a change, 3 for
  // destruction and 4 for a new parent. An insertion is heard by the parents first, then by the
  // object itself, and ends in a single redraw.
  const Log expected = {
      "ChildNotify mid c 0", "ChildNotify root c 0", "scene c 0",  // step 8
      "ParentChanged c mid",                                       // step 9
      "Notify c 4", "ChildNotify mid c 4", "ChildNotify root c 4", "scene c 4",  // step 10
      "redraw",                                                                  // step 11
  };
  EXPECT_EQ(Out, expected);
  EXPECT_EQ(c->GetParent(), Mid);
  EXPECT_EQ(c->GetIndexInParent(), 1);
  // The dirty mark climbs to the root, so a look at the root alone tells that something below it
  // has changed.
  EXPECT_TRUE(Mid->GetDirty() & gdChild);
  EXPECT_TRUE(Root->GetDirty() & gdChild);
  Out.clear();
  Mid->RemoveChild(c);
  // Kind 4 stops at c itself here, because it no longer has a parent to pass the notification to.
  // Kind 1 still reaches the scene, as it starts from mid.
  const Log removed = {"ParentChanged c nil", "ChildNotify mid c 1", "ChildNotify root c 1", "scene c 1",
                       "Notify c 4", "redraw"};
  EXPECT_EQ(Out, removed);
  // c was made without an owner, and removing it from its parent does not free it.
  TkvGraphicObject::Free(c);
}

TEST_F(GraphicTree, InsertMovesFromOldParentAndHonoursCanInsert) {
  Root->InsertChild(Leaf);
  EXPECT_EQ(Leaf->GetParent(), Root);
  EXPECT_FALSE(Mid->HasChildList());  // freed when empty
  EXPECT_EQ(Leaf->GetOwner(), Mid);   // ownership untouched
  Mid->AllowInsert = false;
  // Asked directly, mid refuses before the object has left its old parent, so the leaf stays under
  // root.
  Mid->InsertChild(Leaf);
  EXPECT_EQ(Leaf->GetParent(), Root);
  // SetParent takes the leaf out of root before mid is asked. The refusal then leaves it with no
  // parent, unlike the refused InsertChild above.
  Leaf->SetParent(Mid);  // SetParent goes through InsertChild as well
  EXPECT_EQ(Leaf->GetParent(), nullptr);
}

TEST_F(GraphicTree, IdsFreshUnlessLoading) {
  struct Case {
    bool parentLoading, childLoading;
    qint32 wantId, wantLast;
  };
  // With a last id of 3 and a child that brings 7, the new id is 8, above both. If either side is
  // loading, the child keeps its 7 and the parent's counter stays at 3, so that ids read from a
  // file are not renumbered.
  for (const Case& c : {Case{false, false, 8, 8}, Case{true, false, 7, 3}, Case{false, true, 7, 3}}) {
    const auto parent = Loose();
    const auto child = Loose();
    parent->SetLastChildId(3);
    child->SetId(7);
    parent->SetStateBit(gsLoading, c.parentLoading);
    child->SetStateBit(gsLoading, c.childLoading);
    parent->InsertChild(child.get());
    EXPECT_EQ(child->GetId(), c.wantId);
    EXPECT_EQ(parent->GetLastChildId(), c.wantLast);
  }
  // A removed child put back gets an id above every one handed out.
  Mid->RemoveChild(Leaf);
  Mid->InsertChild(Leaf);
  // The leaf got id 0 on its first insertion. That id is not handed out again, so after coming
  // back the leaf is found under 1 only.
  EXPECT_EQ(Leaf->GetId(), 1);
  EXPECT_EQ(Mid->FindChildById(1), Leaf);
  EXPECT_EQ(Mid->FindChildById(0), nullptr);
}

TEST_F(GraphicTree, TreeErrorsChangeNothing) {
  EXPECT_EQ(ErrorOf([&] { Mid->InsertChild(Mid); }), Err(KVG_ERR_SELF_REFERENCE));
  EXPECT_EQ(ErrorOf([&] { Mid->InsertOwned(Mid); }), Err(KVG_ERR_SELF_REFERENCE));
  EXPECT_EQ(ErrorOf([&] { Mid->GetChild(5); }), "Ошибочный индекс 5.");
  // Only a negative point index is an error, since an index past the end makes the list of points
  // grow.
  EXPECT_EQ(ErrorOf([&] { Mid->GetPoint(-1); }), "Ошибочный индекс -1.");
  TRec* second = KvNewGraphic<TRec>("second", &Out, Mid);
  Mid->InsertChild(second);
  // The second argument names the place where the object is expected. Place 0 holds the leaf, so
  // the call raises and removes nothing, while place 1 is right and succeeds below.
  EXPECT_EQ(ErrorOf([&] { Mid->RemoveChild(second, 0); }), Err(KVG_ERR_INVALID_OBJECT_INDEX));
  EXPECT_EQ(ErrorOf([&] { Mid->RemoveOwned(second, 0); }), Err(KVG_ERR_INVALID_OBJECT_INDEX));
  EXPECT_EQ(second->GetParent(), Mid);
  EXPECT_EQ(second->GetOwner(), Mid);
  EXPECT_EQ(Mid->GetChildCount(), 2);
  Mid->RemoveChild(second, 1);
  EXPECT_EQ(second->GetParent(), nullptr);
}

TEST_F(GraphicTree, InsertIntoDestroyingObjectRaises) {
  const auto stranger = Loose();
  QString error;
  // The insertion is tried from mid's own destroying notification, the moment when a new child
  // would join lists about to be emptied.
  Mid->InsertOnDestroy = stranger.get();
  Mid->InsertError = &error;
  TkvGraphicObject::Free(Mid);
  EXPECT_EQ(error, Err(KVG_ERR_DESTROYING));
  EXPECT_EQ(stranger->GetParent(), nullptr);
  EXPECT_EQ(TRec::Destroyed, 2);  // mid and the leaf it owned
  // Mid was the only entry in both of root's lists, and a list that runs empty is freed.
  EXPECT_FALSE(Root->HasChildList());
  EXPECT_FALSE(Root->HasOwnedList());
}

// Mend: an ancestor made child or owner of its descendant closed the tree into a ring
// (GetRoot, Changed and Destroy never ended); only the object itself was refused.
TEST_F(GraphicTree, CyclesRefusedWithSelfReference) {
  struct Case {
    const char* what;
    std::function<void()> action;
  };
  // Covers both relations, each from either end, with the object itself and with ancestors one and
  // two steps up.
  const std::vector<Case> cases = {
      {"InsertChild", [&] { Leaf->InsertChild(Root); }},
      {"SetParent", [&] { Root->SetParent(Leaf); }},
      {"SetParent self", [&] { Root->SetParent(Root); }},
      {"InsertOwned", [&] { Leaf->InsertOwned(Root); }},
      {"InsertOwned owner", [&] { Leaf->InsertOwned(Mid); }},
      {"SetOwner", [&] { Mid->SetOwner(Leaf); }},
      {"SetOwner self", [&] { Mid->SetOwner(Mid); }},
  };
  for (const Case& c : cases) {
    Out.clear();
    EXPECT_EQ(ErrorOf(c.action), Err(KVG_ERR_SELF_REFERENCE)) << c.what;
    // An empty log shows that the refusal comes before any hook runs, so no listener has to undo
    // anything.
    EXPECT_TRUE(Out.empty()) << c.what;
    EXPECT_EQ(Root->GetParent(), nullptr);
    EXPECT_EQ(Mid->GetParent(), Root);
    EXPECT_EQ(Leaf->GetParent(), Mid);
    EXPECT_EQ(Root->GetOwner(), nullptr);
    EXPECT_EQ(Mid->GetOwner(), Root);
    EXPECT_EQ(Leaf->GetOwner(), Mid);
    EXPECT_EQ(Leaf->GetRoot(), Root);
  }
  // Moving down beside the chain is no cycle.
  TRec* side = KvNewGraphic<TRec>("side", &Out, Root);
  side->SetParent(Leaf);
  side->SetOwner(Leaf);
  EXPECT_EQ(side->GetRoot(), Root);
}

// SetParent checks once before anything is heard of; what the old parent's hooks change
// meanwhile is checked again, and a destroying parent refuses a loose object as well.
TEST_F(GraphicTree, SetParentHoldsAgainstWhatItsHooksDid) {
  TRec* other = KvNewGraphic<TRec>("other", &Out, Root);
  // When SetParent is called, other is not below the leaf and the first check passes. Leaving mid
  // then runs this hook, which puts other under the leaf, so the second check finds a ring and
  // raises with the leaf already out of mid.
  Leaf->OnLeaveParent = [&] { other->SetParent(Leaf); };
  EXPECT_EQ(ErrorOf([&] { Leaf->SetParent(other); }), Err(KVG_ERR_SELF_REFERENCE));
  EXPECT_EQ(Leaf->GetParent(), nullptr);
  EXPECT_EQ(other->GetParent(), Leaf);
  EXPECT_EQ(other->GetRoot(), Leaf);
  // The hook has to go before the tree is put back, or it would run again whenever the leaf leaves
  // a parent, including when mid is freed below.
  Leaf->OnLeaveParent = nullptr;
  other->SetParent(Root);
  Leaf->SetParent(Mid);
  EXPECT_EQ(Leaf->GetRoot(), Root);

  const auto stranger = Loose();
  QString error;
  // Captures locals by reference, which is sound because the hook runs inside the Free call two
  // lines on.
  Mid->OnDestroying = [&] { error = ErrorOf([&] { stranger->SetParent(Mid); }); };
  TkvGraphicObject::Free(Mid);
  EXPECT_EQ(error, Err(KVG_ERR_DESTROYING));
  EXPECT_EQ(stranger->GetParent(), nullptr);
}

TEST_F(GraphicTree, ChangedClimbsToOneRedraw) {
  Leaf->Changed();
  // Each level runs its own hook, then sends its notification all the way up, and only then does
  // its parent count as changed. The scene hears of three objects but redraws once, after the
  // root.
  const Log expected = {
      "DoChanged leaf", "Notify leaf 2", "ChildNotify mid leaf 2", "ChildNotify root leaf 2", "scene leaf 2",
      "DoChanged mid",  "Notify mid 2",  "ChildNotify root mid 2", "scene mid 2",
      "DoChanged root", "Notify root 2", "scene root 2",
      "redraw",
  };
  EXPECT_EQ(Out, expected);
  Out.clear();
  // While an object is being drawn, its change still runs DoChanged and is reported to mid, root
  // and the scene. Mid and root are not marked as changed themselves and no redraw is asked for,
  // as that could start another drawing from within this one.
  Leaf->SetDrawing(true);
  Leaf->Changed();
  EXPECT_EQ(Out.size(), 5u);  // its own hook and notification, nothing above
}

TEST_F(GraphicTree, BracketDefersAndLockRedraws) {
  // Brackets nest: the inner EndUpdate only lowers the count, and the two changes come out as one
  // when the outer bracket closes.
  Leaf->BeginUpdate();
  Leaf->BeginUpdate();
  Leaf->Changed();
  Leaf->Changed();
  Leaf->EndUpdate();
  EXPECT_TRUE(Out.empty());
  EXPECT_TRUE(Leaf->IsChangePending());
  EXPECT_EQ(Leaf->GetBlockers(), gbUpdating);
  Leaf->EndUpdate();
  EXPECT_EQ(Out.front(), "DoChanged leaf");
  EXPECT_EQ(std::count(Out.begin(), Out.end(), "DoChanged leaf"), 1);
  EXPECT_EQ(Out.back(), "redraw");
  EXPECT_FALSE(Leaf->IsChangePending());
  Leaf->EndUpdate();  // unbalanced: nothing
  EXPECT_EQ(Leaf->GetUpdateCount(), 0);

  Out.clear();
  Leaf->LockChanges();
  Leaf->Changed();
  // A lock differs from a bracket. The redraw goes out at once, and only DoChanged and the
  // notifications wait for UnlockChanges.
  EXPECT_EQ(Out, Log{"redraw"});
  EXPECT_TRUE(Leaf->IsChangeLocked());
  Leaf->UnlockChanges();
  // Entry 0 is still the redraw sent during the lock, so the held change starts at 1.
  EXPECT_EQ(Out.at(1), "DoChanged leaf");
  Leaf->UnlockChanges();  // unbalanced: nothing
  EXPECT_FALSE(Leaf->IsChangeLocked());
}

TEST_F(GraphicTree, LoadingLeavesRedrawPending) {
  Leaf->SetStateBit(gsLoading, true);
  Leaf->Changed();
  EXPECT_TRUE(Out.empty());
  EXPECT_TRUE(Leaf->IsRedrawPending());
  Leaf->SetStateBit(gsLoading, false);
  // An empty bracket is enough to release the pending redraw. DoChanged does not follow, because a
  // change made while loading leaves only the redraw behind.
  Leaf->BeginUpdate();
  Leaf->EndUpdate();
  EXPECT_EQ(Out, Log{"redraw"});
}

TEST_F(GraphicTree, GeometryPendingRunsAtEndUpdate) {
  Leaf->BeginUpdate();
  Leaf->GetPoint(1)->SetX(5);  // grows to two points, then moves one
  EXPECT_TRUE(Out.empty());
  EXPECT_TRUE(Leaf->HasState(gsGeometryPending));
  EXPECT_TRUE(Leaf->GetDirty() & gdGeometry);
  Leaf->EndUpdate();
  EXPECT_FALSE(Leaf->HasState(gsGeometryPending));
  ASSERT_GE(Out.size(), 2u);
  // Geometry comes first, so that DoChanged already finds it up to date. The two together still
  // count as one change.
  EXPECT_EQ(Out[0], "DoGeometryChanged leaf");
  EXPECT_EQ(Out[1], "DoChanged leaf");
  EXPECT_EQ(std::count(Out.begin(), Out.end(), "DoChanged leaf"), 1);
  EXPECT_EQ(Leaf->GetPointCount(), 2);
  // Outside a bracket growth works the same way: asking for index 5 fills the list up to six
  // points.
  Leaf->GetPoint(5);
  EXPECT_EQ(Leaf->GetPointCount(), 6);
  // Computing bounds ignores dirty marks and geometry changes.
  Leaf->ClearDirty(gdGeometry);
  // Without this state, reading points while working out bounds could mark the geometry dirty
  // again and never settle.
  Leaf->SetStateBit(gsCalculatingBounds, true);
  Out.clear();
  Leaf->GeometryChanged();
  EXPECT_TRUE(Out.empty());
  EXPECT_FALSE(Leaf->GetDirty() & gdGeometry);
  Leaf->SetStateBit(gsCalculatingBounds, false);
}

TEST(GraphicObject, ExceptionInDoChangedLeavesChangingOff) {
  struct Thrower : TkvGraphicObject {
    void DoChanged() override { throw Exception(QStringLiteral("x")); }
  } t;
  // Finishes the object by hand, since it lives on the stack. Until then the constructing state
  // would hold back the change and DoChanged would not be reached.
  t.AfterConstruction();
  EXPECT_EQ(ErrorOf([&] { t.Changed(); }), "x");
  // If the state stayed on after the exception, the object would remain blocked and later changes
  // would be lost.
  EXPECT_FALSE(t.HasState(gsChanging));
  EXPECT_EQ(t.GetBlockers(), 0);
}

TEST_F(GraphicTree, FreeingFollowsOwnershipNotDisplay) {
  // A stranger is displayed under mid but not owned by it.
  const auto stranger = Loose();
  Mid->InsertChild(stranger.get());
  // One reference is to the object freed directly, one is a copy, and one is to the leaf that goes
  // with its owner. All three have to read null afterwards.
  TkvWeakRef<TRec> leafRef(Leaf);
  TkvWeakRef<TRec> midRef(Mid);
  TkvWeakRef<TRec> copy = midRef;
  Out.clear();
  TkvGraphicObject::Free(Mid);
  EXPECT_EQ(TRec::Destroyed, 2);
  EXPECT_FALSE(midRef);
  EXPECT_FALSE(copy);
  EXPECT_FALSE(leafRef);
  EXPECT_EQ(stranger->GetParent(), nullptr);  // detached, not freed
  EXPECT_EQ(Out.front(), "Notify mid 3");
  EXPECT_FALSE(Root->HasChildList());
  EXPECT_FALSE(Root->HasOwnedList());
}

// Mid shows leaf, a, b, s, c and owns leaf, a, b, c, o (s is root's, o is never shown).
// Hooks reach back into mid's lists while it empties them: b, leaving, takes s with it;
// a, freed, frees c. The log is the order freeing has always had.
TEST_F(GraphicTree, FreeingAParentKeepsItsNotificationOrder) {
  // Owner and display are chosen apart, so that s can be shown by mid but owned by root, and o
  // owned by mid but not shown.
  auto make = [&](const char* tag, TkvGraphicObject* owner, bool shown) {
    TRec* o = KvNewGraphic<TRec>(tag, &Out, owner);
    if (shown) Mid->InsertChild(o);
    return o;
  };
  TRec* a = make("a", Mid, true);
  TRec* b = make("b", Mid, true);
  TRec* s = make("s", Root, true);
  TRec* c = make("c", Mid, true);
  make("o", Mid, false);
  auto listState = [&](const char* who) {
    // GetChild raises on an empty list, hence the check and the dash.
    const std::string first = Mid->GetChildCount() ? Tag(Mid->GetChild(0)) : "-";
    Out.push_back(std::string(who) + " sees " + std::to_string(Mid->GetChildCount()) + " children, first " + first +
                  ", " + std::to_string(Mid->GetOwnedCount()) + " owned");
  };
  // The object is still in its parent's list at this moment: b sees b, s and c. Removing s here
  // changes the list while mid is emptying it, so the loop must take the first child anew each
  // time instead of counting or iterating.
  b->OnLeaveParent = [&] {
    listState("b");
    Mid->RemoveChild(s);
  };
  // Unlike a leaving child, a freed object is already off the owned list: a sees b, c and o.
  // Freeing c from here takes it out of that list before the loop gets to it.
  a->OnDestroying = [&] {
    listState("a");
    TkvGraphicObject::Free(c);
  };
  Out.clear();
  TkvGraphicObject::Free(Mid);
  // Mid leaves root before it detaches its children, so their notifications end at mid, and
  // neither root, the scene nor a redraw shows up in the later lines.
  const Log expected = {
      "Notify mid 3", "ChildNotify root mid 3", "scene mid 3",
      // leaves root
      "ParentChanged mid nil", "ChildNotify root mid 1", "scene mid 1", "Notify mid 4", "redraw",
      // children detached, first each time
      "ParentChanged leaf nil", "ChildNotify mid leaf 1", "Notify leaf 4",
      "ParentChanged a nil", "ChildNotify mid a 1", "Notify a 4",
      "ParentChanged b nil", "b sees 3 children, first b, 5 owned",
      "ParentChanged s nil", "ChildNotify mid s 1", "Notify s 4",
      "ChildNotify mid b 1", "Notify b 4",
      "ParentChanged c nil", "ChildNotify mid c 1", "Notify c 4",
      // owned freed, first each time
      "Notify leaf 3",
      "Notify a 3", "a sees 0 children, first -, 3 owned", "Notify c 3",
      "Notify b 3",
      "Notify o 3",
  };
  EXPECT_EQ(Out, expected);
  EXPECT_EQ(TRec::Destroyed, 6);  // mid, leaf, a, b, c, o
  EXPECT_EQ(s->GetParent(), nullptr);
  EXPECT_EQ(s->GetOwner(), Root);
}

// Mend: an object made with plain new stayed unfinished (never drawn nor notified) and
// joined trees and scenes without a word.
TEST_F(GraphicTree, ObjectsMadeWithoutKvNewGraphicAreRefused) {
  // Joins its parent from its own constructor, after making a helper of its own.
  struct TSelfPlaced : TRec {
    explicit TSelfPlaced(TkvGraphicObject* parent) : TRec("self", nullptr, parent) {
      // The helper is created and finished while its maker is still under construction. That must
      // not end the maker's own standing as an object made by KvNewGraphic, which the next line
      // depends on.
      InsertChild(KvNewGraphic<TRec>("helper", nullptr, this));
      parent->InsertChild(this);
    }
  };
  auto* placed = KvNewGraphic<TSelfPlaced>(Mid);
  EXPECT_EQ(placed->GetParent(), Mid);
  EXPECT_EQ(placed->GetChildCount(), 1);
  EXPECT_EQ(placed->GetState(), 0);

  const QString refused = Format(Err(KvgErrNotConstructed), {QStringLiteral("TRec")});
  // The exception leaves the constructor, so C++ runs the base destructors and releases the
  // memory. The base had already entered the object with its owner, and the owned count below
  // shows that it was taken off again.
  EXPECT_EQ(ErrorOf([&] { new TSelfPlaced(Mid); }), refused);
  EXPECT_EQ(Mid->GetChildCount(), 2);  // leaf and the one made properly
  EXPECT_EQ(Mid->GetOwnedCount(), 2);

  std::unique_ptr<TRec> plain(new TRec("plain", &Out));
  struct Case {
    const char* what;
    std::function<void()> action;
  };
  const std::vector<Case> cases = {
      {"InsertChild", [&] { Mid->InsertChild(plain.get()); }},
      {"SetParent", [&] { plain->SetParent(Mid); }},
      {"SetScene", [&] { plain->SetScene(&Scene); }},
  };
  Out.clear();
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf(c.action), refused) << c.what;
    EXPECT_EQ(plain->GetParent(), nullptr) << c.what;
    EXPECT_EQ(plain->GetScene(), nullptr) << c.what;
    EXPECT_EQ(Mid->GetChildCount(), 2) << c.what;
  }
  EXPECT_TRUE(Out.empty());
  plain->SetParent(nullptr);  // leaving no tree is no mistake
  // Finishing the object by hand is enough to have it accepted, so the refusal depends on its
  // state and not on how it was allocated.
  plain->AfterConstruction();
  Mid->InsertChild(plain.get());
  EXPECT_EQ(plain->GetParent(), Mid);
}

TEST_F(GraphicTree, DeletingDirectlyStillUnlinks) {
  // Owner and parent are different objects here, so the destructor has to unlink c from two
  // places: the leaf that shows it and the root that owns it.
  TRec* c = KvNewGraphic<TRec>("c", &Out, Root);
  Leaf->InsertChild(c);
  delete c;
  EXPECT_EQ(TRec::Destroyed, 1);
  EXPECT_EQ(Leaf->GetChildCount(), 0);
  EXPECT_EQ(Root->GetOwnedCount(), 1);
}

TEST_F(GraphicTree, ClearKeepsKeepOnClear) {
  TRec* kept = KvNewGraphic<TRec>("kept", &Out, Root);
  TRec* keptContent = KvNewGraphic<TRec>("keptContent", &Out, kept);
  // The option protects the object itself, its place and its owner, but not its content. Its child
  // is freed and its points are dropped like those of the object being cleared.
  kept->SetOption(goKeepOnClear, true);
  Root->InsertChild(kept);
  kept->InsertChild(keptContent);
  // Makes three points, so that there is something to drop.
  kept->GetPoint(2);
  const auto shown = Loose();  // displayed, not owned
  Root->InsertChild(shown.get());
  Root->GetPoint(0);
  Root->Clear();
  EXPECT_EQ(TRec::Destroyed, 3);  // mid, leaf, keptContent
  EXPECT_EQ(Root->GetChildCount(), 1);
  EXPECT_EQ(Root->GetChild(0), kept);
  EXPECT_EQ(Root->GetOwnedCount(), 1);
  EXPECT_EQ(kept->GetChildCount(), 0);
  EXPECT_EQ(kept->GetPointCount(), 0);
  EXPECT_EQ(Root->GetPointCount(), 0);
  EXPECT_EQ(shown->GetParent(), nullptr);
  // Whatever bracket Clear uses has to be closed again, or later changes would be held back.
  EXPECT_EQ(Root->GetUpdateCount(), 0);
}

TEST_F(GraphicTree, OwnershipMovesAndListsGo) {
  Leaf->SetOwner(Root);
  // The leaf was the only object mid owned, so the list is freed, while mid goes on showing the
  // leaf.
  EXPECT_FALSE(Mid->HasOwnedList());
  EXPECT_EQ(Root->GetOwnedCount(), 2);
  Root->RemoveOwned(Leaf);
  EXPECT_EQ(Leaf->GetOwner(), nullptr);
  Root->RemoveOwned(Leaf);  // not owned: nothing
  // Gives the leaf an owner again. With none, TearDown would only detach it and it would leak.
  Leaf->SetOwner(Mid);
  EXPECT_EQ(Mid->GetOwned(0), Leaf);
}

TEST_F(GraphicTree, NamesAndOptions) {
  Leaf->SetName("Door");
  Out.clear();
  Leaf->SetName("Door");
  EXPECT_TRUE(Out.empty());
  // Setting a name compares case, while the lookup by name ignores it.
  Leaf->SetName("door");  // another case is a change
  EXPECT_EQ(Out.front(), "DoChanged leaf");
  EXPECT_EQ(Mid->FindChildByName("DOOR"), Leaf);
  // An empty name finds nothing, although unnamed children are common.
  EXPECT_EQ(Mid->FindChildByName(""), nullptr);
  // Mid has no name, so its class name stands in.
  EXPECT_EQ(Mid->GetDisplayName(), "TRec");
  Out.clear();
  Leaf->SetOption(goService, true);
  Leaf->SetOption(goService, true);
  // Numbers above 12 are no options and are ignored. Together with the repeated call before it,
  // this leaves one redraw for three calls.
  Leaf->SetOption(13, true);
  EXPECT_EQ(Out, Log{"redraw"});
  EXPECT_TRUE(Leaf->HasOption(goService));
  // Bits that stand for no option are masked off instead of being stored.
  Leaf->SetOptions(0xFFFF);
  EXPECT_EQ(Leaf->GetOptions(), KvgAllOptions);
  Out.clear();
  Leaf->SetVisible(false);
  // The redraw has to go out although the object is now hidden, or its old picture would stay on
  // the screen.
  EXPECT_EQ(Out, Log{"redraw"});
  EXPECT_TRUE(Leaf->GetBlockers() & gbHidden);
  EXPECT_EQ(Leaf->FindScene(), &Scene);
  EXPECT_EQ(Leaf->GetHistory(), nullptr);
}

TEST_F(GraphicTree, TransformationPoints) {
  TkvGraphicObject o;
  o.AfterConstruction();
  // A missing scale is created as 1 in each direction, which changes nothing in the picture, so no
  // flag is set until a coordinate is altered.
  EXPECT_EQ(o.NeedScale()->GetPoint(), TPoint3(1, 1, 1));
  EXPECT_EQ(o.GetTransformFlags(), 0);  // made without notification
  o.NeedPosition()->SetX(2);
  EXPECT_EQ(o.GetTransformFlags(), gtPosition);
  EXPECT_TRUE(o.GetDirty() & gdTransform);
  o.NeedScale()->SetZ(3);
  EXPECT_EQ(o.GetTransformFlags(), gtPosition | gtScale);
  o.SetPosition(nullptr);
  EXPECT_FALSE(o.HasPosition());
  // Dropping the position clears only its own flag, and the scale altered before stays in force.
  EXPECT_EQ(o.GetTransformFlags(), gtScale);
  TkvPoint p;
  p.SetXYZ(0, 0, 90);
  o.SetRotation(&p);
  EXPECT_TRUE(o.HasRotation());
  EXPECT_EQ(o.GetTransformFlags(), gtRotation | gtScale);
  EXPECT_EQ(o.GetPointCount(), 0);  // transformation points are not vertices
}

TEST_F(GraphicTree, SortAndBroadcast) {
  std::vector<TRec*> kids;
  for (int tag : {3, 1, 2}) {
    TRec* k = KvNewGraphic<TRec>("k" + std::to_string(tag), &Out, Leaf);
    k->SetTag(tag);
    Leaf->InsertChild(k);
  }
  // The usual sort contract: negative, zero or positive. The difference cannot overflow with tags
  // as small as these.
  auto byTag = [](TkvGraphicObject* a, TkvGraphicObject* b, void*) { return a->GetTag() - b->GetTag(); };
  Out.clear();
  Leaf->SortChildren(byTag);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Leaf->GetChild(i)->GetTag(), i + 1);
  EXPECT_EQ(Out.front(), "DoChanged leaf");
  Out.clear();
  Leaf->SortChildren(byTag);  // already sorted: no change
  EXPECT_TRUE(Out.empty());

  TkvGraphicMessage m;
  m.Msg = KVG_MSG_SETTINGS_CHANGED;
  Out.clear();
  Mid->BroadcastMessage(m);
  // The message goes to an object before its children, and to children in their sorted order.
  EXPECT_EQ(Out, (Log{"Message mid", "Message leaf", "Message k1", "Message k2", "Message k3"}));
  EXPECT_EQ(m.Result, 5);
  // SendMessage reaches mid alone. Result still holds the 5 from the broadcast, so one more makes
  // 6.
  EXPECT_EQ(Mid->SendMessage(m), 6);
}

TEST(GraphicWeakRef, NullsOnDestructionAndOutlivesBlock) {
  TkvWeakRef<TkvGraphicObject> empty;
  EXPECT_FALSE(empty);
  auto* o = KvNewGraphic<TkvGraphicObject>();
  TkvWeakRef<TkvGraphicObject> a(o);
  // All references to an object share one block, which the object empties when it dies. The block
  // therefore has to outlive the object for as long as a reference remains.
  TkvWeakRef<TkvGraphicObject> b = a;
  TkvWeakRef<TkvGraphicObject> c(o);  // same block
  EXPECT_EQ(a.Get(), o);
  EXPECT_EQ(c->GetId(), -1);
  // Resetting one reference leaves the others as they are: a and c still see the object until it
  // is freed.
  b.Reset();
  EXPECT_FALSE(b);
  TkvGraphicObject::Free(o);
  EXPECT_EQ(a.Get(), nullptr);
  EXPECT_EQ(c.Get(), nullptr);
  TkvWeakRef<TkvGraphicObject> moved = std::move(a);
  EXPECT_FALSE(moved);
  // An object whose references all went keeps no block (LeakSanitizer checks the rest).
  auto* d = KvNewGraphic<TkvGraphicObject>();
  { TkvWeakRef<TkvGraphicObject> temp(d); }
  TkvGraphicObject::Free(d);
}

// root (scene) > layer1 > a, b; root > layer2 > c, as a drawing holds its layers.
class GraphicSelection : public ::testing::Test {
protected:
  // The objects get no log, so Out holds only what the scene hears.
  void SetUp() override {
    TRec::Destroyed = 0;
    Root = KvNewGraphic<TRec>("root", nullptr);
    Root->SetScene(&Scene);
    // Goes through the addresses of the members, so that one loop can both fill them and tell
    // which layer it is making.
    for (TRec** layer : {&Layer1, &Layer2}) {
      *layer = KvNewGraphic<TRec>(layer == &Layer1 ? "layer1" : "layer2", nullptr, Root);
      Root->InsertChild(*layer);
    }
    A = Make("a", Layer1);
    B = Make("b", Layer1);
    C = Make("c", Layer2);
    Out.clear();
  }
  void TearDown() override { TkvGraphicObject::Free(Root); }
  TRec* Make(const char* tag, TRec* parent) {
    TRec* o = KvNewGraphic<TRec>(tag, nullptr, parent);
    parent->InsertChild(o);
    return o;
  }
  // Order: root, layer1, layer2. Root's count should equal the sum of the other two, as no test
  // selects a layer itself.
  std::vector<qint32> Counts() const {
    return {Root->GetSelectedCount(), Layer1->GetSelectedCount(), Layer2->GetSelectedCount()};
  }
  void SelectAll() {
    for (TRec* o : {A, B, C}) o->SetSelected(true);
    Out.clear();
  }

  Log Out;
  RecordingScene Scene{&Out};
  TRec* Root = nullptr;
  TRec* Layer1 = nullptr;
  TRec* Layer2 = nullptr;
  TRec *A = nullptr, *B = nullptr, *C = nullptr;
};

TEST_F(GraphicSelection, CountersClimbToTheSceneAndClearToZero) {
  A->SetSelected(true);
  // Selecting sends no change notification: the scene gets the selection call and a redraw,
  // nothing else.
  EXPECT_EQ(Out, (Log{"select a", "redraw"}));
  B->SetSelected(true);
  C->SetSelected(true);
  EXPECT_EQ(Counts(), (std::vector<qint32>{3, 2, 1}));
  Out.clear();
  EXPECT_EQ(Root->ClearSelection(nullptr, true), 3);
  EXPECT_EQ(Counts(), (std::vector<qint32>{0, 0, 0}));
  // ClearSelection asks for no redraw of its own, and it deselects in tree order.
  EXPECT_EQ(Out, (Log{"deselect a", "deselect b", "deselect c"}));
  for (TRec* o : {A, B, C}) EXPECT_FALSE(o->GetSelected());
  EXPECT_EQ(Root->ClearSelection(nullptr, true), 0);  // nothing selected: the walk stops at once
}

TEST_F(GraphicSelection, ClearingABranchUpdatesItsAncestors) {
  SelectAll();
  EXPECT_EQ(Layer1->ClearSelection(nullptr, true), 2);
  // Root drops from 3 to 1 although the clearing started below it, so the two taken off in layer1
  // were also taken off its ancestors.
  EXPECT_EQ(Counts(), (std::vector<qint32>{1, 0, 1}));
  Out.clear();
  Root->DeselectAll();
  // DeselectAll adds one redraw after the clearing, and only when something was deselected.
  EXPECT_EQ(Out, (Log{"deselect c", "redraw"}));
  Root->DeselectAll();  // nothing deselected: no redraw
  EXPECT_EQ(Out.size(), 2u);
}

TEST_F(GraphicSelection, OnlySelectModesOneAndTwoAndParentsMayRefuse) {
  struct TRefuse : TRec {
    using TRec::TRec;
    void CanSelectChild(TkvGraphicObject*, bool& allow, TkvGraphicObject**, bool) override { allow = false; }
  };
  // These modes make the call do nothing, without an error.
  for (qint32 mode : {0, 3}) {
    A->SetSelectMode(mode);
    A->SetSelected(true);
    EXPECT_FALSE(A->GetSelected()) << mode;
  }
  A->SetSelectMode(2);
  A->SetSelected(true);
  EXPECT_TRUE(A->GetSelected());
  // The question climbs: a refusing grandparent refuses for the layer.
  auto* refusing = KvNewGraphic<TRefuse>("refusing", nullptr, Root);
  Root->InsertChild(refusing);
  TRec* inner = Make("inner", refusing);
  TRec* deep = Make("deep", inner);
  // Inner, the direct parent, would allow it. The refusal comes from one level higher.
  deep->SetSelected(true);
  EXPECT_FALSE(deep->GetSelected());
  // The one left is a, selected with mode 2 above. The refused object has not been counted
  // anywhere.
  EXPECT_EQ(Root->GetSelectedCount(), 1);
}

TEST_F(GraphicSelection, HidingMovingAndFreeingDeselect) {
  SelectAll();
  Layer1->SetVisible(false);
  EXPECT_FALSE(A->GetSelected() || B->GetSelected());
  EXPECT_EQ(Counts(), (std::vector<qint32>{1, 0, 1}));
  // Each object is reported once, even though the deselection starts at its layer.
  EXPECT_EQ(std::count(Out.begin(), Out.end(), "deselect a"), 1);

  // Mended: a selected object moved elsewhere leaves its old ancestors counting nothing.
  Layer1->SetVisible(true);
  // The object is deselected on leaving, while its old ancestors can still be reached. Layer2 and
  // root therefore go down by one, and layer1 gains nothing.
  C->SetParent(Layer1);
  EXPECT_FALSE(C->GetSelected());
  EXPECT_EQ(Counts(), (std::vector<qint32>{0, 0, 0}));

  A->SetSelected(true);
  Out.clear();
  TkvGraphicObject::Free(A);
  // Deselection comes before the destroying notification, so the scene drops the object from its
  // selection while it is still whole.
  EXPECT_EQ(Out.front(), "deselect a");
  EXPECT_EQ(Counts(), (std::vector<qint32>{0, 0, 0}));
}

}  // namespace kv_graphicobject_test
