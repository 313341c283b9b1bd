#include "graphics/engine/kv_inputhandler.h"

#include "graphics/engine/kv_gconsts.h"
#include "platform/sysutils.h"

#include <algorithm>

namespace {

[[noreturn]] void RaiseHandler(const char* text) { throw Exception(QString::fromUtf8(text)); }

[[noreturn]] void RaiseHandlerIndex(int index) {
  throw Exception(Format(QString::fromUtf8(KVG_ERR_INVALID_INDEX), {index}));
}

}  // namespace

// --- TkvHandlerOwner

TkvHandlerOwner::~TkvHandlerOwner() { DestroyOwnedHandlers(); }

TkvInputHandler* TkvHandlerOwner::GetOwned(int index) const {
  if (index < 0 || index >= GetOwnedCount()) RaiseHandlerIndex(index);
  return (*FOwned)[size_t(index)];
}

void TkvHandlerOwner::DestroyOwnedHandlers() {
  // Each destructor takes its handler off the list, which goes with the last one.
  while (FOwned) delete FOwned->back();
}

// --- Dispatch scope

// Counts a running dispatch on the handler. A dispatch re-entered through a handler
// whose walk is under way keeps that walk aside and gives it back afterwards, so the
// outer walk goes on where it stopped; removals adjust the kept walks too.
class TkvInputHandler::TDispatchScope {
public:
  explicit TDispatchScope(TkvInputHandler* handler) : FHandler(handler) {
    if (handler->FDispatchDepth++ > 0) {
      FNested = true;
      FIndex = handler->FEnumIndex;
      FChild = handler->FEnumChild;
      FBreak = handler->FEnumBreak;
      FOuter = handler->FOuterWalks;
      handler->FOuterWalks = this;
    }
  }
  ~TDispatchScope() {
    --FHandler->FDispatchDepth;
    if (!FNested) return;
    FHandler->FEnumIndex = FIndex;
    FHandler->FEnumChild = FChild;
    FHandler->FEnumBreak = FBreak;
    FHandler->FOuterWalks = FOuter;
  }
  TDispatchScope(const TDispatchScope&) = delete;
  TDispatchScope& operator=(const TDispatchScope&) = delete;

  TkvInputHandler* FHandler;
  TDispatchScope* FOuter = nullptr;
  TkvInputHandler* FChild = nullptr;
  int FIndex = -1;
  bool FBreak = false;
  bool FNested = false;
};

// --- TkvInputHandler

TkvInputHandler::TkvInputHandler(TkvHandlerOwner* owner) : FOwner(owner) {
  if (!owner) return;
  if (TkvInputHandler* parent = owner->AsInputHandler()) parent->InsertChild(this);
  if (!owner->FOwned) owner->FOwned = std::make_unique<std::vector<TkvInputHandler*>>();
  owner->FOwned->push_back(this);
}

TkvInputHandler::~TkvInputHandler() {
  FDestroying = true;
  ReleaseWeak();
  SetParent(nullptr);
  while (FChildren) RemoveChild(FChildren->front());
  FPostList.reset();
  DestroyOwnedHandlers();
  if (FOwner) {
    auto& list = FOwner->FOwned;
    list->erase(std::find(list->begin(), list->end(), this));
    if (list->empty()) list.reset();
  }
}

bool TkvInputHandler::HasAncestor(const TkvInputHandler* handler) const {
  for (const TkvInputHandler* p = FParent; p; p = p->FParent) {
    if (p == handler) return true;
  }
  return false;
}

// Mend: a cycle would make every walk and every climb endless, so an ancestor is
// refused like the handler itself.
void TkvInputHandler::SetParent(TkvInputHandler* parent) {
  if (parent == FParent) return;
  if (parent == this || (parent && parent->HasAncestor(this))) RaiseHandler(KVG_ERR_SELF_REFERENCE);
  if (FParent) FParent->RemoveChild(this);
  if (parent) parent->InsertChild(this);
}

void TkvInputHandler::InsertChild(TkvInputHandler* child) {
  if (FDestroying) RaiseHandler(KVG_ERR_DESTROYING);
  if (!child || child->FParent == this) return;
  if (child == this || HasAncestor(child)) RaiseHandler(KVG_ERR_SELF_REFERENCE);
  if (child->FParent) child->FParent->RemoveChild(child);
  if (!FChildren) FChildren = std::make_unique<std::vector<TkvInputHandler*>>();
  FChildren->push_back(child);
  child->FParent = this;
}

void TkvInputHandler::RemoveChild(TkvInputHandler* child) {
  if (!child || child->FParent != this) return;
  const auto it = std::find(FChildren->begin(), FChildren->end(), child);
  const int index = int(it - FChildren->begin());
  FChildren->erase(it);
  child->FParent = nullptr;
  if (FChildren->empty()) FChildren.reset();
  ChildRemovedAt(child, index);
}

// A child taken out before the walk position would make the walk skip its successor.
void TkvInputHandler::ChildRemovedAt(TkvInputHandler* child, int index) {
  if (FEnumChild == child) FEnumChild = nullptr;
  if (index <= FEnumIndex) --FEnumIndex;
  for (TDispatchScope* walk = FOuterWalks; walk; walk = walk->FOuter) {
    if (walk->FChild == child) walk->FChild = nullptr;
    if (index <= walk->FIndex) --walk->FIndex;
  }
}

TkvInputHandler* TkvInputHandler::GetChild(int index) const {
  if (index < 0 || index >= GetCount()) RaiseHandlerIndex(index);
  return (*FChildren)[size_t(index)];
}

void TkvInputHandler::PostExec(const TkvPostMethod& method) { PostExec(method, nullptr, false); }

void TkvInputHandler::PostExec(const TkvPostMethod& method, const void* data, bool /*flag*/) {
  if (!method) return;
  if (!FPostList) FPostList = std::make_unique<std::vector<TPostEntry>>();
  FPostList->push_back({method, data});
}

void TkvInputHandler::ExecutePostMethods() {
  if (!FPostList) return;
  const std::unique_ptr<std::vector<TPostEntry>> list = std::move(FPostList);
  for (const TPostEntry& entry : *list) entry.Method(this, entry.Data);
}

void TkvInputHandler::Terminate(bool allAncestors) {
  if (FTerminated) return;
  FTerminated = true;
  if (!FParent) return;
  if (allAncestors) {
    FParent->Terminate(true);
  } else {
    FParent->FTerminated = true;
  }
}

void TkvInputHandler::CopyDataToChild(TkvInputHandler* child) {
  child->FTerminated = false;
  child->Key = Key;
  child->KeyChar = KeyChar;
  child->Shift = Shift;
  child->Button = Button;
  child->MousePos = MousePos;
  child->ScenePoint = ScenePoint;
  child->WheelSteps = WheelSteps;
}

// Busy: a dispatch runs in the handler, below it, or in what it owns (its destructor
// frees those). Owner and parent links may form a loop, hence the seen list.
bool TkvInputHandler::IsBusy() const {
  std::vector<const TkvInputHandler*> seen;
  return IsBusy(seen);
}

bool TkvInputHandler::IsBusy(std::vector<const TkvInputHandler*>& seen) const {
  if (FDispatchDepth > 0) return true;
  if (std::find(seen.begin(), seen.end(), this) != seen.end()) return false;
  seen.push_back(this);
  for (const auto* list : {FChildren.get(), FOwned.get()}) {
    if (!list) continue;
    for (const TkvInputHandler* h : *list) {
      if (h->IsBusy(seen)) return true;
    }
  }
  return false;
}

// Mend: a deleted child whose code is still running (a hook that fed an event back
// through its parent) is kept until a later safe point instead of freed under itself.
void TkvInputHandler::DestroyDeletedChilds() { SweepChildren(); }

// From the last child to the first; true when an enabled child is left.
bool TkvInputHandler::SweepChildren() {
  bool result = false;
  for (int i = GetCount() - 1; i >= 0; --i) {
    // A destructor may take further children with it (those it owns).
    if (i >= GetCount()) {
      i = GetCount();
      continue;
    }
    TkvInputHandler* child = (*FChildren)[size_t(i)];
    if (!child->FDeleted) {
      result = result || child->FEnabled;
    } else if (!child->IsBusy()) {
      delete child;
    }
  }
  return result;
}

bool TkvInputHandler::EnumBegin() {
  if (FTerminated) return false;
  FEnumIndex = -1;
  FEnumChild = nullptr;
  FEnumBreak = false;
  return SweepChildren();
}

bool TkvInputHandler::EnumNext() {
  FEnumChild = nullptr;
  if (!FTerminated && !FEnumBreak) {
    while (++FEnumIndex < GetCount()) {
      TkvInputHandler* child = (*FChildren)[size_t(FEnumIndex)];
      if (child->FEnabled && !child->FDeleted) {
        FEnumChild = child;
        break;
      }
    }
    if (FEnumIndex > GetCount()) FEnumIndex = GetCount();
  }
  if (FEnumChild) {
    CopyDataToChild(FEnumChild);
    return true;
  }
  DestroyDeletedChilds();
  return false;
}

bool TkvInputHandler::CanExecute() {
  if (!FEnabled) return false;
  bool canExec = true;
  DoCanExecute(canExec);
  return canExec;
}

void TkvInputHandler::Dispatch(THook hook, THook operation) {
  if (!CanExecute()) return;
  TDispatchScope scope(this);
  FTerminated = false;
  (this->*hook)();
  if (EnumBegin()) {
    while (EnumNext()) (FEnumChild->*operation)();
  }
  ExecutePostMethods();
}

void TkvInputHandler::KeyDown() { Dispatch(&TkvInputHandler::DoKeyDown, &TkvInputHandler::KeyDown); }
void TkvInputHandler::KeyUp() { Dispatch(&TkvInputHandler::DoKeyUp, &TkvInputHandler::KeyUp); }
void TkvInputHandler::MouseDown() { Dispatch(&TkvInputHandler::DoMouseDown, &TkvInputHandler::MouseDown); }
void TkvInputHandler::MouseUp() { Dispatch(&TkvInputHandler::DoMouseUp, &TkvInputHandler::MouseUp); }
void TkvInputHandler::MouseEnter() { Dispatch(&TkvInputHandler::DoMouseEnter, &TkvInputHandler::MouseEnter); }
void TkvInputHandler::MouseLeave() { Dispatch(&TkvInputHandler::DoMouseLeave, &TkvInputHandler::MouseLeave); }

void TkvInputHandler::KeyPress() {
  if (!CanExecute()) return;
  TDispatchScope scope(this);
  FTerminated = false;
  DoKeyPress();
  // A consumed character leaves the queued post methods for a later dispatch.
  if (KeyChar == 0) return;
  if (EnumBegin()) {
    while (EnumNext()) {
      FEnumChild->KeyPress();
      if (KeyChar == 0) BreakEnum();
    }
  }
  ExecutePostMethods();
}

void TkvInputHandler::MouseMove() {
  if (!CanExecute()) return;
  TDispatchScope scope(this);
  FTerminated = false;
  const TPoint3 before = ScenePoint;
  DoMouseMove();
  // A corrected point goes to every ancestor, and through them to later siblings.
  if (ScenePoint.X != before.X || ScenePoint.Y != before.Y || ScenePoint.Z != before.Z) {
    for (TkvInputHandler* p = FParent; p; p = p->FParent) p->ScenePoint = ScenePoint;
  }
  if (EnumBegin()) {
    while (EnumNext()) FEnumChild->MouseMove();
  }
  ExecutePostMethods();
}

bool TkvInputHandler::MouseWheel() {
  if (!CanExecute()) return false;
  TDispatchScope scope(this);
  FTerminated = false;
  bool handled = DoMouseWheel();
  if (!handled && EnumBegin()) {
    while (EnumNext()) {
      if (FEnumChild->MouseWheel()) {
        handled = true;
        BreakEnum();
      }
    }
  }
  if (handled) DestroyDeletedChilds();
  ExecutePostMethods();
  return handled;
}

void TkvInputHandler::DoCanExecute(bool& canExec) {
  if (OnCanExecute) OnCanExecute(this, canExec);
}

void TkvInputHandler::DoKeyDown() {
  if (OnKeyDown) OnKeyDown(this);
}

void TkvInputHandler::DoKeyPress() {}

void TkvInputHandler::DoKeyUp() {
  if (OnKeyUp) OnKeyUp(this);
}

void TkvInputHandler::DoMouseDown() {
  if (OnMouseDown) OnMouseDown(this);
}

void TkvInputHandler::DoMouseUp() {
  if (OnMouseUp) OnMouseUp(this);
}

void TkvInputHandler::DoMouseMove() {
  if (OnMouseMove) OnMouseMove(this);
}

bool TkvInputHandler::DoMouseWheel() { return false; }

void TkvInputHandler::DoMouseEnter() {
  if (OnMouseEnter) OnMouseEnter(this);
}

void TkvInputHandler::DoMouseLeave() {
  if (OnMouseLeave) OnMouseLeave(this);
}
