/*
 * Checks how a tree of input handlers passes events from parent to child, and how handlers are
 * linked, marked deleted and freed. TRec writes its hooks, refusals, posts and destruction to a
 * log, and Tree builds six handlers that share one log and one destruction counter. A test sets
 * Act or another callback, sends an event, and compares the joined log with a string, so order and
 * omissions are checked together. Log and counter must outlive the handlers, whose destructors
 * still write to them.
 */
#include "graphics/engine/kv_inputhandler.h"

#include "support/kv_test_errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace kv_inputhandler_test {

using kvtest::ErrorOf;

using TLog = std::vector<std::string>;

// Table rows print as their names.
template <class T>
auto operator<<(std::ostream& os, const T& row) -> decltype(row.Name, os) {
  // The trailing return type removes this overload for types without a Name, so other values keep
  // their usual printing.
  return os << row.Name;
}

// Logs every hook as "<name>.<hook>", post methods as "<name>.post" and its
// destruction as "<name>~"; Act runs after the hook is logged.
class TRec : public TkvInputHandler {
public:
  // A TRec passed as owner also becomes the parent, while a plain owner or null leaves the new
  // handler a root. The log and the counter are borrowed, not owned.
  TRec(TkvHandlerOwner* owner, std::string name, TLog* log, int* destroyed = nullptr)
      : TkvInputHandler(owner), Name(std::move(name)), Log(log), Destroyed(destroyed) {}
  ~TRec() override {
    // Logged before the base destructor frees owned handlers, so an owner's entry precedes those
    // of its handlers: deleting B gives "B~ B2~ B1~".
    Log->push_back(Name + "~");
    if (Destroyed) ++*Destroyed;
    // Runs while the members of TRec are still intact, so the callback may read them.
    if (OnDestroy) OnDestroy(*this);
  }

  void QueuePost() {
    PostExec([](TkvInputHandler* sender, const void*) {
      // The cast holds because this callback is queued on a TRec and the sender is the handler it
      // was queued on.
      auto* self = static_cast<TRec*>(sender);
      self->Log->push_back(self->Name + ".post");
    });
  }

  std::string Name;
  TLog* Log;
  int* Destroyed;
  std::function<void(TRec&, const std::string& hook)> Act;
  std::function<void(TRec&)> OnDestroy;
  bool Wheel = false;  // answer of the wheel hook

protected:
  void DoCanExecute(bool& canExec) override {
    // The base decides first, which is where an assigned OnCanExecute has its say. Only a refusal
    // is logged, since an accepted handler shows up through its hook anyway.
    TkvInputHandler::DoCanExecute(canExec);
    if (!canExec) Log->push_back(Name + ".refused");
  }
  void DoKeyDown() override { Hook("kd"); }
  void DoKeyPress() override { Hook("kp"); }
  void DoKeyUp() override { Hook("ku"); }
  void DoMouseDown() override { Hook("md"); }
  void DoMouseUp() override { Hook("mu"); }
  void DoMouseMove() override { Hook("mm"); }
  bool DoMouseWheel() override {
    Hook("mw");
    // Read after Hook, so an Act that changes Wheel affects the answer to this same event.
    return Wheel;
  }
  void DoMouseEnter() override { Hook("me"); }
  void DoMouseLeave() override { Hook("ml"); }

private:
  void Hook(const std::string& hook) {
    Log->push_back(Name + "." + hook);
    // A copy: the action may replace itself.
    if (const auto act = Act) act(*this, hook);
  }
};

// R with children A, B (children B1, B2) and C, each owned by its parent.
class Tree {
public:
  // Handlers are created parent first because each child needs its owner's pointer. The order of
  // creation is also the order of children, which the expected strings rely on.
  Tree()
      : R(new TRec(nullptr, "R", &log, &destroyed)),
        A(Make(R, "A")),
        B(Make(R, "B")),
        B1(Make(B, "B1")),
        B2(Make(B, "B2")),
        C(Make(R, "C")) {}
  // Frees the whole tree through ownership, including handlers that a test has moved under another
  // parent. It runs before the log and the counter are destroyed.
  ~Tree() { delete R; }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  // With a null owner the tree does not free the result, so the caller must delete it while the
  // tree is still alive.
  TRec* Make(TkvHandlerOwner* owner, const char* name) { return new TRec(owner, name, &log, &destroyed); }
  std::string Text() const {
    std::string s;
    for (const std::string& e : log) s += (s.empty() ? "" : " ") + e;
    return s;
  }
  // Empties the log, so the next check sees only what happened after this call.
  std::string Take() {
    std::string s = Text();
    log.clear();
    return s;
  }

  // The log and the counter must stay declared before R: members are initialised in this order,
  // and creating the handlers takes their addresses. R must likewise precede A, B and C, and B
  // must precede B1 and B2.
  TLog log;
  int destroyed = 0;
  TRec* R;
  TRec* A;
  TRec* B;
  TRec* B1;
  TRec* B2;
  TRec* C;
};

// Lists direct children in walk order, separated by spaces; no children gives an empty string. The
// cast requires that every child be a TRec.
std::string Names(const TkvInputHandler* h) {
  std::string s;
  for (int i = 0; i < h->GetCount(); ++i) s += (i ? " " : "") + static_cast<TRec*>(h->GetChild(i))->Name;
  return s;
}

// --- Dispatch order, stops and safe points

enum TEvent { evKeyDown, evKeyPress, evKeyUp, evMouseDown, evMouseUp, evMouseMove, evWheel, evEnter, evLeave };

// Only the wheel event has a result to pass on; the others report false.
bool Fire(TkvInputHandler* h, TEvent event) {
  switch (event) {
    case evKeyDown: h->KeyDown(); break;
    case evKeyPress: h->KeyPress(); break;
    case evKeyUp: h->KeyUp(); break;
    case evMouseDown: h->MouseDown(); break;
    case evMouseUp: h->MouseUp(); break;
    case evMouseMove: h->MouseMove(); break;
    case evWheel: return h->MouseWheel();
    case evEnter: h->MouseEnter(); break;
    case evLeave: h->MouseLeave(); break;
  }
  return false;
}

struct DispatchCase {
  const char* Name;
  TEvent Event;
  // A null Setup leaves the tree as built.
  std::function<void(Tree&)> Setup;
  const char* Expected;
  // Expected state of the root after the dispatch. It is true where a Terminate climbed all the
  // way up.
  bool RootTerminated = false;
};

class InputDispatch : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(InputDispatch, VisitsInOrder) {
  Tree t;
  // A key press goes on to children only while the character is nonzero, so the key press rows
  // need one set beforehand. Setup runs later and may override it.
  t.R->KeyChar = u'x';
  if (GetParam().Setup) GetParam().Setup(t);
  Fire(t.R, GetParam().Event);
  EXPECT_EQ(t.Text(), GetParam().Expected);
  EXPECT_EQ(t.R->GetTerminated(), GetParam().RootTerminated);
}

// Acts in the hook of one handler only.
void On(TRec* h, std::function<void(TRec&)> act) {
  // The hook name is dropped, so the action runs for whatever event reaches this handler.
  h->Act = [act](TRec& self, const std::string&) { act(self); };
}

// The walk is depth first: a handler's hook, then each child with its whole subtree, then the
// handler's post methods. A stop acts on one handler's list of children. When B1 clears the
// KeyChar of B, B2 is skipped, but C still gets its event because R keeps its own character.
INSTANTIATE_TEST_SUITE_P(
    Table, InputDispatch,
    ::testing::Values(
        DispatchCase{"AllKinds", evKeyDown, nullptr, "R.kd A.kd B.kd B1.kd B2.kd C.kd"},
        DispatchCase{"KeyUp", evKeyUp, nullptr, "R.ku A.ku B.ku B1.ku B2.ku C.ku"},
        DispatchCase{"MouseUp", evMouseUp, nullptr, "R.mu A.mu B.mu B1.mu B2.mu C.mu"},
        DispatchCase{"Enter", evEnter, nullptr, "R.me A.me B.me B1.me B2.me C.me"},
        DispatchCase{"Leave", evLeave, nullptr, "R.ml A.ml B.ml B1.ml B2.ml C.ml"},
        DispatchCase{"PostMethodsLast", evMouseDown,
                     [](Tree& t) { On(t.R, [](TRec& r) { r.QueuePost(); }); },
                     "R.md A.md B.md B1.md B2.md C.md R.post"},
        DispatchCase{"DisabledChildSkipsSubtree", evMouseDown, [](Tree& t) { t.B->SetEnabled(false); },
                     "R.md A.md C.md"},
        DispatchCase{"DisabledRootRunsNothingNotEvenPosts", evMouseDown,
                     [](Tree& t) {
                       // Queued before the root is disabled, so the empty log shows that the
                       // refused dispatch leaves the post unrun.
                       t.R->QueuePost();
                       t.R->SetEnabled(false);
                     },
                     ""},
        DispatchCase{"RefusedByCanExecute", evMouseDown,
                     [](Tree& t) { t.B->OnCanExecute = [](TkvInputHandler*, bool& can) { can = false; }; },
                     "R.md A.md B.refused C.md"},
        DispatchCase{"OnlyDisabledOrDeletedChildrenStillRunsHookAndPosts", evMouseDown,
                     [](Tree& t) {
                       // No child is left to visit, yet the deleted ones must still be freed. That
                       // happens from the last child back, C before B, and before the root's post
                       // runs.
                       t.R->QueuePost();
                       t.A->SetEnabled(false);
                       t.B->Delete();
                       t.C->Delete();
                     },
                     "R.md C~ B~ B2~ B1~ R.post"},
        DispatchCase{"TerminateStopsLaterSiblingsAndOwnChildren", evMouseDown,
                     [](Tree& t) { On(t.B, [](TRec& b) { b.Terminate(); }); }, "R.md A.md B.md", true},
        DispatchCase{"TerminateInGrandchildClimbsToRoot", evMouseDown,
                     [](Tree& t) { On(t.B1, [](TRec& h) { h.Terminate(true); }); }, "R.md A.md B.md B1.md", true},
        DispatchCase{"TerminateOneLevelStopsParentOnly", evMouseDown,
                     [](Tree& t) { On(t.B1, [](TRec& h) { h.Terminate(false); }); },
                     "R.md A.md B.md B1.md C.md"},
        DispatchCase{"BreakEnumOnParent", evMouseDown,
                     [](Tree& t) { On(t.A, [](TRec& a) { a.GetParent()->BreakEnum(); }); }, "R.md A.md"},
        DispatchCase{"SelfDeletedIsDestroyedAtWalkEnd", evMouseDown,
                     [](Tree& t) { On(t.A, [](TRec& a) { a.Delete(); }); },
                     "R.md A.md B.md B1.md B2.md C.md A~"},
        DispatchCase{"AppendedDuringWalkIsVisited", evMouseDown,
                     [](Tree& t) {
                       On(t.A, [&t](TRec& a) {
                         // The action appends D once. D lands behind C, past the children present
                         // when the walk began, and must still be reached in the same pass.
                         a.Act = nullptr;
                         t.Make(t.R, "D");
                       });
                     },
                     "R.md A.md B.md B1.md B2.md C.md D.md"},
        DispatchCase{"KeyPressConsumedByRootReachesNoChildAndKeepsPosts", evKeyPress,
                     [](Tree& t) {
                       On(t.R, [](TRec& r) {
                         // The post is queued before the character is cleared. Its absence from
                         // the expected log shows that a consumed key press ends before the post
                         // methods.
                         r.QueuePost();
                         r.KeyChar = 0;
                       });
                     },
                     "R.kp"},
        DispatchCase{"KeyPressStopsWhenOwnCharCleared", evKeyPress,
                     [](Tree& t) { On(t.B1, [](TRec& h) { h.GetParent()->KeyChar = 0; }); },
                     "R.kp A.kp B.kp B1.kp C.kp"},
        DispatchCase{"KeyPressChildConsumingOwnCopyStopsNothing", evKeyPress,
                     [](Tree& t) { On(t.A, [](TRec& a) { a.KeyChar = 0; }); },
                     "R.kp A.kp B.kp B1.kp B2.kp C.kp"},
        DispatchCase{"WheelUnhandledVisitsAll", evWheel, nullptr, "R.mw A.mw B.mw B1.mw B2.mw C.mw"},
        DispatchCase{"WheelHandledByHandlerSkipsItsChildrenAndLaterSiblings", evWheel,
                     [](Tree& t) { t.B->Wheel = true; }, "R.mw A.mw B.mw"},
        DispatchCase{"WheelHandledByGrandchild", evWheel, [](Tree& t) { t.B1->Wheel = true; },
                     "R.mw A.mw B.mw B1.mw"},
        DispatchCase{"WheelHandledDestroysDeleted", evWheel,
                     [](Tree& t) {
                       // A is only marked here. B then ends the walk early by handling the wheel,
                       // and A must still be freed on that path.
                       On(t.A, [](TRec& a) { a.Delete(); });
                       t.B->Wheel = true;
                     },
                     "R.mw A.mw B.mw A~"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(InputHandler, WheelResultTellsWhetherSomeoneHandledIt) {
  Tree t;
  EXPECT_FALSE(t.R->MouseWheel());
  t.B2->Wheel = true;
  EXPECT_TRUE(t.R->MouseWheel());
  // B2 would still answer true, but a disabled root passes nothing down, so the result is false.
  t.R->SetEnabled(false);
  EXPECT_FALSE(t.R->MouseWheel());
}

TEST(InputHandler, DeletedChildGetsNoLaterEvents) {
  Tree t;
  // Outside a dispatch Delete only marks the handler. The next event on R frees it after R's own
  // hook and before the remaining children are visited, last child first: B with B2 and B1, then
  // A.
  t.A->Delete();
  t.B->Delete();
  t.R->KeyDown();
  EXPECT_EQ(t.Take(), "R.kd B~ B2~ B1~ A~ C.kd");
  t.R->KeyDown();
  EXPECT_EQ(t.Take(), "R.kd C.kd");
  EXPECT_EQ(Names(t.R), "C");
}

TEST(InputHandler, ChildGetsParentsCurrentData) {
  Tree t;
  // The event data is set on the root alone; each handler receives it from its parent just before
  // its hook.
  t.R->Key = 65;
  t.R->Shift = ssCtrl;
  t.R->Button = mbRight;
  t.R->MousePos = QPoint(3, -4);
  t.R->WheelSteps = 2;
  std::vector<int> keys;
  for (TRec* h : {t.A, t.B, t.B1, t.B2, t.C}) {
    h->Act = [&keys](TRec& self, const std::string&) {
      keys.push_back(self.Key);
      EXPECT_EQ(self.Shift, ssCtrl);
      EXPECT_EQ(self.Button, mbRight);
      EXPECT_EQ(self.MousePos, QPoint(3, -4));
      EXPECT_EQ(self.WheelSteps, 2);
    };
  }
  // B consumes its copy: only its own children see that.
  t.B->Act = [&keys](TRec& self, const std::string&) {
    // Recorded before being cleared, so B itself contributes 65 while B1 and B2 copy the 0 from B.
    keys.push_back(self.Key);
    self.Key = 0;
  };
  t.R->KeyDown();
  // In visiting order A, B, B1, B2, C. C reads 65 because it copies from R, which B's change did
  // not touch.
  EXPECT_EQ(keys, (std::vector<int>{65, 65, 0, 0, 65}));
  EXPECT_EQ(t.R->Key, 65);
}

// --- Corrected cursor point

TEST(InputHandler, CorrectedMovePointClimbsToRootAndReachesLaterSiblings) {
  Tree t;
  t.R->ScenePoint = TPoint3(1, 2, 3);
  // Only Z changes, from 3 to 3.5. The new point is written to B before B2 is visited, and to R
  // before C is visited.
  t.B1->Act = [](TRec& h, const std::string&) { h.ScenePoint = TPoint3(1, 2, 3.5); };
  TPoint3 seenByB2;
  TPoint3 seenByC;
  t.B2->Act = [&seenByB2](TRec& h, const std::string&) { seenByB2 = h.ScenePoint; };
  t.C->Act = [&seenByC](TRec& h, const std::string&) { seenByC = h.ScenePoint; };
  t.R->MouseMove();
  EXPECT_EQ(t.R->ScenePoint.Z, 3.5);
  EXPECT_EQ(t.B->ScenePoint.Z, 3.5);
  EXPECT_EQ(seenByB2.Z, 3.5);
  EXPECT_EQ(seenByC.Z, 3.5);
  // A was visited before the correction, so it keeps the point it was given.
  EXPECT_EQ(t.A->ScenePoint.Z, 3);
}

TEST(InputHandler, UnchangedMovePointWritesNothingUpward) {
  Tree t;
  t.R->ScenePoint = TPoint3(1, 2, 3);
  // B1 leaves its own point but moves the root's: nothing may overwrite that.
  t.B1->Act = [&t](TRec&, const std::string&) { t.R->ScenePoint = TPoint3(9, 9, 9); };
  TPoint3 seenByC;
  t.C->Act = [&seenByC](TRec& h, const std::string&) { seenByC = h.ScenePoint; };
  t.R->MouseMove();
  EXPECT_EQ(t.R->ScenePoint.X, 9);
  // B1 returned the point it had received, so B keeps X = 1 and in turn writes nothing over the 9
  // in R. C is visited later and copies that 9.
  EXPECT_EQ(t.B->ScenePoint.X, 1);
  EXPECT_EQ(seenByC.X, 9);
}

// --- Terminate, post methods

TEST(InputHandler, TerminateStopsClimbingAtTerminatedHandler) {
  Tree t;
  // With false the mark goes one level up, to B, and stops there.
  t.B1->Terminate(false);
  EXPECT_TRUE(t.B1->GetTerminated());
  EXPECT_TRUE(t.B->GetTerminated());
  EXPECT_FALSE(t.R->GetTerminated());
  // This call would climb to the root, but B is already terminated and the climb ends at it, so R
  // stays unmarked.
  t.B2->Terminate();
  EXPECT_TRUE(t.B2->GetTerminated());
  EXPECT_FALSE(t.R->GetTerminated());
  // The next dispatch starts afresh.
  t.R->MouseDown();
  EXPECT_FALSE(t.B->GetTerminated());
}

TEST(InputHandler, PostMethodsRunInOrderWithDataAndRequeueLater) {
  Tree t;
  std::vector<int> seen;
  const int one = 1;
  const int two = 2;
  // Null data is recorded as 0, which tells a call without data apart from the values 1 and 2.
  auto record = [&seen](TkvInputHandler*, const void* data) { seen.push_back(data ? *static_cast<const int*>(data) : 0); };
  t.R->PostExec(record);
  t.R->PostExec(record, &one, true);
  t.R->PostExec(TkvPostMethod());  // unassigned: not queued
  t.R->PostExec([&](TkvInputHandler* sender, const void*) {
    EXPECT_EQ(sender, t.R);
    // Queued while the list is being run, so it waits for the next run; otherwise a method that
    // requeues itself could keep one run going forever.
    t.R->PostExec(record, &two, false);
  });
  EXPECT_EQ(t.R->GetPostCount(), 3);
  t.R->ExecutePostMethods();
  // The first two methods recorded 0 and 1. The third only queued a new one, which accounts for
  // the count of 1 below.
  EXPECT_EQ(seen, (std::vector<int>{0, 1}));
  EXPECT_EQ(t.R->GetPostCount(), 1);
  // An ordinary dispatch also runs what is queued, and the list is released once it is empty.
  t.R->MouseUp();
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
  EXPECT_FALSE(t.R->HasPostList());
}

TEST(InputHandler, HookExceptionSkipsWalkAndPostsAndLeavesNoDispatchCount) {
  Tree t;
  t.R->QueuePost();
  t.B->Act = [](TRec&, const std::string&) { throw Exception(QStringLiteral("boom")); };
  EXPECT_EQ(ErrorOf([&] { t.R->MouseDown(); }), QStringLiteral("boom"));
  EXPECT_EQ(t.Take(), "R.md A.md B.md");
  // The exception left the dispatch before the posts were reached, so the queued one is still
  // waiting.
  EXPECT_EQ(t.R->GetPostCount(), 1);
  for (TkvInputHandler* h : {(TkvInputHandler*)t.R, (TkvInputHandler*)t.B}) EXPECT_EQ(h->GetDispatchDepth(), 0);
  // Deleted children are not kept alive by the broken dispatch.
  t.B->Act = nullptr;
  // Had the failed dispatch left its count raised on a handler, A would look busy and would not be
  // freed by the next event.
  t.A->Delete();
  t.R->KeyUp();
  EXPECT_EQ(t.destroyed, 1);
}

// --- Tree operations and errors

TEST(InputHandler, ConstructorWithHandlerOwnerAppendsChild) {
  Tree t;
  EXPECT_EQ(Names(t.R), "A B C");
  EXPECT_EQ(t.B1->GetParent(), t.B);
  EXPECT_EQ(t.R->GetOwnedCount(), 3);
  // Declared after the tree, so it is destroyed first and H can still write to the tree's log.
  TkvHandlerOwner plain;
  auto* h = new TRec(&plain, "H", &t.log);
  EXPECT_EQ(h->GetParent(), nullptr);
  EXPECT_EQ(h->GetOwner(), &plain);
  EXPECT_EQ(plain.GetOwned(0), h);
  EXPECT_EQ(h->GetEnumIndex(), -1);
  EXPECT_TRUE(h->GetEnabled());
}

TEST(InputHandler, SetParentToCurrentKeepsPosition) {
  Tree t;
  // Setting the same parent again must not move A to the end; a real move, as in the next step,
  // does append it.
  t.A->SetParent(t.R);
  EXPECT_EQ(Names(t.R), "A B C");
  t.A->SetParent(t.B);
  EXPECT_EQ(Names(t.R), "B C");
  EXPECT_EQ(Names(t.B), "B1 B2 A");
  t.R->InsertChild(t.A);
  EXPECT_EQ(Names(t.R), "B C A");
  // Inserting null and removing a handler that is not a child are both ignored without an error.
  t.R->InsertChild(nullptr);
  t.R->RemoveChild(t.B1);  // not its child
  EXPECT_EQ(Names(t.B), "B1 B2");
}

TEST(InputHandler, RemovingLastChildFreesList) {
  Tree t;
  // Removal breaks only the parent link. B still owns B1 and B2, so they are freed together with
  // it.
  t.B->RemoveChild(t.B1);
  EXPECT_TRUE(t.B->HasChildList());
  t.B->RemoveChild(t.B2);
  EXPECT_FALSE(t.B->HasChildList());
  EXPECT_EQ(t.B->GetCount(), 0);
  EXPECT_EQ(t.B2->GetParent(), nullptr);
}

struct ErrorCase {
  const char* Name;
  std::function<void(Tree&)> Action;
  const char* Message;
};

class InputErrors : public ::testing::TestWithParam<ErrorCase> {};

// The tree is left as it was.
TEST_P(InputErrors, RaiseAndChangeNothing) {
  Tree t;
  // Compares the exact message text, so rewording a message in the handler code breaks these rows.
  EXPECT_EQ(ErrorOf([&] { GetParam().Action(t); }), QString::fromUtf8(GetParam().Message));
  EXPECT_EQ(Names(t.R), "A B C");
  EXPECT_EQ(Names(t.B), "B1 B2");
  EXPECT_EQ(t.R->GetParent(), nullptr);
}

// R has three children, so the valid indexes are 0 to 2, and -1 and 3 probe just outside both
// ends. The remaining rows would make a handler its own ancestor, which a recursive walk could not
// survive.
INSTANTIATE_TEST_SUITE_P(
    Table, InputErrors,
    ::testing::Values(ErrorCase{"ChildBelowZero", [](Tree& t) { t.R->GetChild(-1); }, "Ошибочный индекс -1."},
                      ErrorCase{"ChildAtCount", [](Tree& t) { t.R->GetChild(3); }, "Ошибочный индекс 3."},
                      ErrorCase{"NoChildren", [](Tree& t) { t.A->GetChild(0); }, "Ошибочный индекс 0."},
                      ErrorCase{"ParentItself", [](Tree& t) { t.B->SetParent(t.B); }, "Ссылка на самого себя"},
                      ErrorCase{"InsertItself", [](Tree& t) { t.B->InsertChild(t.B); }, "Ссылка на самого себя"},
                      // Mend: cycles through descendants are refused as well.
                      ErrorCase{"MendParentIsOwnChild", [](Tree& t) { t.B->SetParent(t.B1); },
                                "Ссылка на самого себя"},
                      ErrorCase{"MendRootUnderGrandchild", [](Tree& t) { t.R->SetParent(t.B2); },
                                "Ссылка на самого себя"},
                      ErrorCase{"MendInsertAncestor", [](Tree& t) { t.B1->InsertChild(t.R); },
                                "Ссылка на самого себя"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(InputHandler, InsertIntoDestroyingHandlerRaises) {
  TLog log;
  QString message;
  auto* owner = new TRec(nullptr, "O", &log);
  auto* owned = new TRec(owner, "X", &log);
  // Runs while O is freeing the handlers it owns. O must refuse a new child at that point, since
  // it is about to disappear.
  owned->OnDestroy = [&](TRec&) {
    TRec orphan(nullptr, "Y", &log);
    message = ErrorOf([&] { owner->InsertChild(&orphan); });
  };
  delete owner;
  EXPECT_EQ(message, QStringLiteral("Объект уничтожается"));
}

// --- Lifetime: each handler is freed exactly once (mend)

TEST(InputHandler, DestroyedParentLeavesChildrenAsRoots) {
  TLog log;
  auto* p = new TRec(nullptr, "P", &log);
  // These handlers live on the stack and have no owner, so p must detach them when it goes;
  // freeing them would destroy them twice.
  TRec a(nullptr, "A", &log);
  TRec b(nullptr, "B", &log);
  p->InsertChild(&a);
  p->InsertChild(&b);
  p->QueuePost();
  delete p;
  EXPECT_EQ(a.GetParent(), nullptr);
  EXPECT_EQ(b.GetParent(), nullptr);
  EXPECT_EQ(log, (TLog{"P~"}));  // post methods dropped unrun
}

struct LifetimeCase {
  const char* Name;
  // Runs with a plain owner O of handler H; H is a child of P. Returns after O and P go.
  std::function<void(TkvHandlerOwner*& o, TRec*& p, TRec* h)> Steps;
};

class InputLifetime : public ::testing::TestWithParam<LifetimeCase> {};

TEST_P(InputLifetime, FreedOnce) {
  TLog log;
  int destroyed = 0;
  auto* o = new TkvHandlerOwner;
  auto* p = new TRec(nullptr, "P", &log);
  // H is owned by o but becomes a child of p, so two objects refer to it and either may go first.
  auto* h = new TRec(o, "H", &log, &destroyed);
  new TRec(h, "H1", &log, &destroyed);  // owned by H
  h->SetParent(p);
  GetParam().Steps(o, p, h);
  delete o;
  delete p;
  // Counts H and H1; P was created without a counter.
  EXPECT_EQ(destroyed, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Table, InputLifetime,
    ::testing::Values(LifetimeCase{"OwnerFreesWhileChild",
                                   [](TkvHandlerOwner*& o, TRec*& p, TRec*) {
                                     // Freeing H through its owner must also take it off the list
                                     // of p, or p would keep a dangling child.
                                     delete o;
                                     o = nullptr;
                                     EXPECT_EQ(p->GetCount(), 0);
                                   }},
                      LifetimeCase{"ParentDestroysAfterDelete",
                                   [](TkvHandlerOwner*& o, TRec*& p, TRec* h) {
                                     // Here the parent does the freeing, during its next event,
                                     // and H must leave the owner's list as well.
                                     h->Delete();
                                     p->MouseMove();
                                     EXPECT_EQ(p->GetCount(), 0);
                                     EXPECT_EQ(o->GetOwnedCount(), 0);
                                   }},
                      LifetimeCase{"ParentFreedFirst",
                                   [](TkvHandlerOwner*&, TRec*& p, TRec* h) {
                                     // The parent does not own H, so H survives as a root and is
                                     // freed later with o.
                                     delete p;
                                     p = nullptr;
                                     EXPECT_EQ(h->GetParent(), nullptr);
                                   }},
                      LifetimeCase{"DirectFreeOutsideDispatch",
                                   [](TkvHandlerOwner*& o, TRec*&, TRec* h) {
                                     delete h;
                                     EXPECT_EQ(o->GetOwnedCount(), 0);
                                   }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(InputHandler, WeakReferenceNoticesDestructionByParent) {
  Tree t;
  TkvWeakRef<TkvInputHandler> ref(t.B);
  t.B->Delete();
  t.R->MouseDown();
  EXPECT_EQ(ref.Get(), nullptr);
  // A and C remain: B left the owned list when it was freed.
  EXPECT_EQ(t.R->GetOwnedCount(), 2);
}

// --- Re-entered dispatch (mend): a hook that deletes its handler and feeds an event
// back through the parent must not have the handler freed under it.

struct ReentryCase {
  const char* Name;
  std::function<void(Tree&)> Run;
  const char* Expected;
};

class InputReentry : public ::testing::TestWithParam<ReentryCase> {};

TEST_P(InputReentry, DeletedHandlerOutlivesItsHook) {
  Tree t;
  t.A->Act = [&t](TRec& a, const std::string&) {
    a.Act = nullptr;
    a.Delete();
    // The nested walk meets A already marked, so it skips it, and must not free it because A's
    // hook is still running.
    t.R->MouseDown();
    a.Log->push_back(a.Name + ".after");  // reads the handler after the nested walk
  };
  GetParam().Run(t);
  EXPECT_EQ(t.Take(), GetParam().Expected);
  // Checked before the tree goes out of scope, so A is the one handler freed so far.
  EXPECT_EQ(t.destroyed, 1);
  for (TkvInputHandler* h : {(TkvInputHandler*)t.R, (TkvInputHandler*)t.B}) EXPECT_EQ(h->GetDispatchDepth(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, InputReentry,
    ::testing::Values(
        // The outer walk goes on after the nested one, from where it stopped.
        ReentryCase{"ThroughParentsWalk", [](Tree& t) { t.R->MouseDown(); },
                    "R.md A.md R.md B.md B1.md B2.md C.md A.after B.md B1.md B2.md C.md A~"},
        ReentryCase{"FedDirectly",
                    [](Tree& t) {
                      // A has no walk of its parent around it here, so it stays marked after its
                      // own dispatch, and the next event on R frees it.
                      t.A->MouseDown();
                      t.R->MouseUp();
                    },
                    "A.md R.md B.md B1.md B2.md C.md A.after R.mu A~ B.mu B1.mu B2.mu C.mu"},
        ReentryCase{"ThroughGrandparent",
                    [](Tree& t) {
                      auto* top = t.Make(nullptr, "T");
                      t.R->SetParent(top);
                      // Replaces the action set by the test body, so that the nested event enters
                      // at T, two levels above A.
                      t.A->Act = [top](TRec& a, const std::string&) {
                        a.Act = nullptr;
                        a.Delete();
                        top->MouseDown();
                        a.Log->push_back(a.Name + ".after");
                      };
                      top->MouseDown();
                      // Detached first, so R is a root again when T goes; the tree still frees R.
                      t.R->SetParent(nullptr);
                      delete top;
                      // T shares the tree's counter. Its destruction is taken off so that the
                      // common check still expects just the 1 for A.
                      --t.destroyed;
                    },
                    "T.md R.md A.md T.md R.md B.md B1.md B2.md C.md A.after B.md B1.md B2.md C.md A~ T~"}),
    [](const auto& info) { return std::string(info.param.Name); });

// A deleted handler whose owned handler still runs a hook elsewhere is kept too:
// its destructor would free that one.
TEST(InputHandler, DeletedOwnerOfRunningHandlerIsKept) {
  Tree t;
  auto* elsewhere = t.Make(nullptr, "Q");
  auto* y = t.Make(t.A, "Y");
  // Y changes parent but not owner: A still owns it, so freeing A would free Y in the middle of
  // its hook.
  y->SetParent(elsewhere);
  t.A->Delete();
  y->Act = [&t](TRec& self, const std::string&) {
    self.Act = nullptr;
    t.R->MouseDown();
    self.Log->push_back(self.Name + ".after");
  };
  elsewhere->MouseDown();
  EXPECT_EQ(t.Take(), "Q.md Y.md R.md B.md B1.md B2.md C.md Y.after");
  // No hook of Y is running any more, so this event frees A and, through ownership, Y.
  t.R->MouseUp();
  EXPECT_EQ(t.Take(), "R.mu A~ Y~ B.mu B1.mu B2.mu C.mu");
  delete elsewhere;
}

// A sibling removed before the walk position does not make the walk skip the next one.
TEST(InputHandler, RemovingEarlierSiblingDuringWalkSkipsNothing) {
  Tree t;
  TRec outside(nullptr, "O", &t.log);
  // B is at index 1 when its hook moves A away. C then slides from index 2 to 1, so a walk that
  // simply went on to index 2 would miss it.
  t.B->Act = [&t, &outside](TRec&, const std::string&) { t.A->SetParent(&outside); };
  t.R->MouseDown();
  EXPECT_EQ(t.Take(), "R.md A.md B.md B1.md B2.md C.md");
  // Puts A back under R before the outside handler is destroyed at the end of the scope.
  t.A->SetParent(t.R);
}

}  // namespace kv_inputhandler_test
