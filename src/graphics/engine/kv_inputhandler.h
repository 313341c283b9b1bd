#pragma once
// The tree through which a scene window's keyboard and mouse events reach the view,
// the handle container and the commands. A handler handles an event itself, then hands
// it to its children in list order, then runs what was queued for after the event.
// Handlers that are done only mark themselves deleted: structural damage waits for a
// point where no dispatch runs through them.
//
// Ownership and the tree are independent: an owner frees what it owns, the parent only
// refers to its children (except that it destroys those marked deleted).

#include "graphics/engine/kv_geometry.h"
#include "graphics/engine/kv_weakref.h"

#include <QPoint>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

class TkvInputHandler;

// Shift keys and mouse buttons held, as bits.
enum : quint8 {
  ssShift = 0x01,
  ssAlt = 0x02,
  ssCtrl = 0x04,
  ssLeft = 0x08,
  ssRight = 0x10,
  ssMiddle = 0x20,
  ssDouble = 0x40,
};
using TShiftState = quint8;

enum TMouseButton : quint8 { mbLeft, mbRight, mbMiddle };

// Virtual-key codes of the keys the commands answer.
constexpr quint16 VkReturn = 13;
constexpr quint16 VkEscape = 27;
constexpr quint16 VkSpace = 32;

// The event data is read from the sender's fields.
using TkvInpHandlerEvent = std::function<void(TkvInputHandler* sender)>;
using TkvInpHandlerCanExec = std::function<void(TkvInputHandler* sender, bool& canExec)>;
// A method run after the event; data is what was given to PostExec.
using TkvPostMethod = std::function<void(TkvInputHandler* sender, const void* data)>;

// --- TkvHandlerOwner

// What may own input handlers: it frees them, the last made first. A handler that is
// freed elsewhere (by its parent after Delete, or directly) leaves its owner's list
// first, so nothing is freed twice. Scenes and frames derive from it (or keep their
// handlers by hand).
class TkvHandlerOwner {
public:
  TkvHandlerOwner() = default;
  TkvHandlerOwner(const TkvHandlerOwner&) = delete;
  TkvHandlerOwner& operator=(const TkvHandlerOwner&) = delete;
  virtual ~TkvHandlerOwner();

  int GetOwnedCount() const { return FOwned ? int(FOwned->size()) : 0; }
  TkvInputHandler* GetOwned(int index) const;
  // The handler itself when the owner is one; a new handler becomes its last child.
  virtual TkvInputHandler* AsInputHandler() { return nullptr; }

protected:
  // Owners whose handlers reach back into them call this first in their destructor.
  void DestroyOwnedHandlers();

private:
  friend class TkvInputHandler;
  std::unique_ptr<std::vector<TkvInputHandler*>> FOwned;
};

// --- TkvInputHandler

class TkvInputHandler : public TkvHandlerOwner, public TkvWeakTarget {
public:
  // With a handler as owner the new handler is appended to the owner's children.
  explicit TkvInputHandler(TkvHandlerOwner* owner = nullptr);
  ~TkvInputHandler() override;

  TkvInputHandler* AsInputHandler() override { return this; }
  TkvHandlerOwner* GetOwner() const { return FOwner; }
  bool IsDestroying() const { return FDestroying; }

  // Event data: the feeder writes it into the top of a subtree before a dispatch and
  // reads back what handlers changed; each child gets a copy just before its turn.
  QPoint MousePos;      // window pixels
  TPoint3 ScenePoint;   // scene coordinates; a corrected move point climbs to the root
  quint16 Key = 0;      // virtual-key code; a handler that consumes the key sets 0
  char16_t KeyChar = 0; // character of a key press; 0 when consumed
  double WheelSteps = 0;  // notches, one towards the user is +1
  TShiftState Shift = 0;
  TMouseButton Button = mbLeft;

  // Events fired by the default hooks; assigned by whoever uses the handler.
  TkvInpHandlerCanExec OnCanExecute;
  TkvInpHandlerEvent OnKeyDown;
  TkvInpHandlerEvent OnKeyUp;
  TkvInpHandlerEvent OnMouseDown;
  TkvInpHandlerEvent OnMouseUp;
  TkvInpHandlerEvent OnMouseMove;
  TkvInpHandlerEvent OnMouseEnter;
  TkvInpHandlerEvent OnMouseLeave;

  // A disabled handler and its whole subtree receive no events.
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool enabled) { FEnabled = enabled; }

  // Tree. A handler made a child of itself or of one of its descendants raises
  // KVG_ERR_SELF_REFERENCE and nothing changes.
  TkvInputHandler* GetParent() const { return FParent; }
  void SetParent(TkvInputHandler* parent);
  // Appends; null or an own child does nothing. Raises KVG_ERR_DESTROYING while this
  // handler is being destroyed.
  void InsertChild(TkvInputHandler* child);
  // Only a child of this handler; the list goes when it becomes empty.
  void RemoveChild(TkvInputHandler* child);
  int GetCount() const { return FChildren ? int(FChildren->size()) : 0; }
  // Raises KVG_ERR_INVALID_INDEX outside 0 .. GetCount - 1.
  TkvInputHandler* GetChild(int index) const;
  bool HasChildList() const { return FChildren != nullptr; }
  bool HasAncestor(const TkvInputHandler* handler) const;

  // State of the running event and walk.
  bool GetTerminated() const { return FTerminated; }
  bool GetEnumBreak() const { return FEnumBreak; }
  bool GetDeleted() const { return FDeleted; }
  int GetEnumIndex() const { return FEnumIndex; }
  TkvInputHandler* GetEnumChild() const { return FEnumChild; }
  // Dispatches now running through this very handler (re-entered ones count each).
  int GetDispatchDepth() const { return FDispatchDepth; }

  // Queue a method to run at the end of a dispatch; an empty method is not queued.
  // The flag of the second form has no effect.
  void PostExec(const TkvPostMethod& method);
  void PostExec(const TkvPostMethod& method, const void* data, bool flag);
  int GetPostCount() const { return FPostList ? int(FPostList->size()) : 0; }
  bool HasPostList() const { return FPostList != nullptr; }
  // Runs the queue in order; what is queued meanwhile waits for a later dispatch.
  void ExecutePostMethods();

  // The handler gets no further events; its parent destroys it at a safe point.
  void Delete() { FDeleted = true; }
  // Ends the dispatch of the current event: up to the root (all ancestors) or for
  // this handler and its parent only.
  void Terminate() { Terminate(true); }
  void Terminate(bool allAncestors);
  void CopyDataToChild(TkvInputHandler* child);
  // Destroys the deleted children, except those through which a dispatch still runs.
  void DestroyDeletedChilds();

  // The walk over the children: EnumBegin, then EnumNext while true, visiting
  // GetEnumChild. Children appended during the walk are visited in it.
  bool EnumBegin();
  bool EnumNext();
  void BreakEnum() { FEnumBreak = true; }

  bool CanExecute();

  // Dispatch of one event to this handler, then its subtree, then the post methods.
  void KeyDown();
  // Stops as soon as this handler's KeyChar becomes 0.
  void KeyPress();
  void KeyUp();
  void MouseDown();
  void MouseUp();
  void MouseMove();
  void MouseEnter();
  void MouseLeave();
  // True when some handler of the subtree handled the turn; later siblings get nothing.
  bool MouseWheel();

protected:
  virtual void DoCanExecute(bool& canExec);
  virtual void DoKeyDown();
  virtual void DoKeyPress();
  virtual void DoKeyUp();
  virtual void DoMouseDown();
  virtual void DoMouseUp();
  virtual void DoMouseMove();
  virtual bool DoMouseWheel();
  virtual void DoMouseEnter();
  virtual void DoMouseLeave();

private:
  class TDispatchScope;
  friend class TDispatchScope;
  struct TPostEntry {
    TkvPostMethod Method;
    const void* Data;
  };
  using THook = void (TkvInputHandler::*)();

  void Dispatch(THook hook, THook operation);
  bool SweepChildren();
  bool IsBusy() const;
  bool IsBusy(std::vector<const TkvInputHandler*>& seen) const;
  void ChildRemovedAt(TkvInputHandler* child, int index);

  TkvHandlerOwner* FOwner = nullptr;
  TkvInputHandler* FParent = nullptr;
  std::unique_ptr<std::vector<TkvInputHandler*>> FChildren;
  std::unique_ptr<std::vector<TPostEntry>> FPostList;
  TkvInputHandler* FEnumChild = nullptr;
  TDispatchScope* FOuterWalks = nullptr;  // walks suspended by re-entered dispatches
  int FEnumIndex = -1;
  int FDispatchDepth = 0;
  bool FEnabled = true;
  bool FEnumBreak = false;
  bool FTerminated = false;
  bool FDeleted = false;
  bool FDestroying = false;
};
