#pragma once
// Undo history. Editing code asks the object it edits for the history, records items
// (each registers itself with the history when constructed) inside a block, and the
// history undoes and redoes them. The history may be used from several threads: one
// recursive lock guards the lists, blocks and sessions, a second one the busy flag.
//
// The history is optional and may be switched off: a recording path first asks
// KvHistoryRecords, since adding while an undo or redo runs raises.

#include "platform/sysutils.h"

#include <QObject>
#include <QString>

#include <functional>
#include <initializer_list>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

class TkvEditHistory;
class TkvHistoryList;

// --- KvHisException

class KvHisException : public Exception {
public:
  explicit KvHisException(const QString& message);
  // With a sender the message reads "<sender's class>: <message>".
  template <class T>
  KvHisException(const T* sender, const QString& message)
      : KvHisException(Address(sender), sender ? ClassNameOf(sender) : QString(), message) {}
  KvHisException(const void* sender, const QString& senderClass, const QString& message);
  // The message formatted like Exception's Format.
  KvHisException(const QString& format, std::initializer_list<TVarRec> args) : KvHisException(Format(format, args)) {}
  template <class T>
  KvHisException(const T* sender, const QString& format, std::initializer_list<TVarRec> args)
      : KvHisException(sender, Format(format, args)) {}

  const void* Sender() const { return FSender; }
  const QString& SenderClass() const { return FSenderClass; }

private:
  template <class T>
  static const void* Address(const T* object) {
    if constexpr (std::is_polymorphic_v<T>)
      return object ? dynamic_cast<const void*>(object) : nullptr;
    else
      return object;
  }
  const void* FSender = nullptr;
  QString FSenderClass;
};

// --- TkvHistoryItem

class TkvHistoryItem {
public:
  // With an owner the item registers there (innermost open block, else the top-level
  // list); when that raises, the item is not made.
  explicit TkvHistoryItem(TkvEditHistory* owner);
  // Leaves the list that holds it.
  virtual ~TkvHistoryItem();

  TkvHistoryItem(const TkvHistoryItem&) = delete;
  TkvHistoryItem& operator=(const TkvHistoryItem&) = delete;

  // True when the edit was reverted / applied again.
  virtual bool Undo() = 0;
  virtual bool Redo() = 0;

  TkvEditHistory* GetOwner() const { return FOwner; }
  TkvHistoryList* GetList() const { return FList; }
  // 0: the edit is in effect; 1: reverted, waiting for redo.
  quint8 GetState() const { return FState; }

  // Guarded undo and redo of one item: true or raise.
  static bool PerformUndo(TkvHistoryItem* item);
  static bool PerformRedo(TkvHistoryItem* item);

private:
  friend class TkvHistoryList;
  friend class TkvEditHistory;
  static bool Perform(TkvHistoryItem* item, bool redo);
  TkvEditHistory* FOwner = nullptr;
  TkvHistoryList* FList = nullptr;
  quint8 FState = 0;
};

// --- TkvHistoryList

// Items in effect (oldest first) and reverted items (the last undone last). Owns them.
class TkvHistoryList {
public:
  TkvHistoryList() = default;
  ~TkvHistoryList();

  TkvHistoryList(const TkvHistoryList&) = delete;
  TkvHistoryList& operator=(const TkvHistoryList&) = delete;

  // Appends to the undo list, discarding the redo tail; an item already in a list raises.
  void Add(TkvHistoryItem* item);
  // Takes the item out without destroying it; nothing unless it is in this list.
  void Remove(TkvHistoryItem* item);
  void ClearRedo();

  int GetUndoCount() const { return int(FUndoList.size()); }
  int GetRedoCount() const { return int(FRedoList.size()); }
  bool IsEmpty() const { return FUndoList.empty() && FRedoList.empty(); }
  // Raises outside 0 .. GetUndoCount - 1.
  TkvHistoryItem* GetUndoItem(int index) const;
  // The redo list in its order (the most recently undone last); null outside.
  TkvHistoryItem* GetRedoItem(int index) const;

  // False when there is nothing to undo / redo; a failing item raises.
  bool Undo();
  bool Redo();

  // Called after either list changed (an item added, taken out, moved or dropped).
  void SetOnChange(std::function<void()> onChange) { FOnChange = std::move(onChange); }

private:
  static void ClearItems(std::vector<TkvHistoryItem*>& items);
  void Changed() const {
    if (FOnChange) FOnChange();
  }
  std::function<void()> FOnChange;
  std::vector<TkvHistoryItem*> FUndoList;
  std::vector<TkvHistoryItem*> FRedoList;
};

// --- TkvHistoryBlock

// Items undone and redone as one: undone newest first, redone oldest first, stopping at
// the first failure.
class TkvHistoryBlock : public TkvHistoryItem {
public:
  explicit TkvHistoryBlock(TkvEditHistory* owner);
  ~TkvHistoryBlock() override;

  bool Undo() override;
  bool Redo() override;
  virtual bool IsEmpty() const;

  // With an owner: the owner's EndBlock; without: only no longer active.
  void Close(bool destroyIfEmpty);

  bool GetActive() const { return FActive; }
  TkvHistoryList* GetItems() const { return FItems; }

private:
  friend class TkvEditHistory;
  bool FActive = true;
  TkvHistoryList* FItems;
};

// --- TkvEditHistory

class TkvEditHistory : public QObject {
public:
  explicit TkvEditHistory(QObject* owner = nullptr);
  ~TkvEditHistory() override;

  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool enabled) { FEnabled = enabled; }
  bool IsBusy() const;
  // Present, enabled and no undo or redo running: what a recording path asks first.
  bool IsRecording() const;

  void AddItem(TkvHistoryItem* item);
  bool CanUndo() const;
  bool CanRedo() const;
  bool Undo();
  bool Redo();

  // BeginBlockEx(false).
  TkvHistoryBlock* BeginBlock();
  // Null while disabled, or when onlyIfNone and a block is open.
  TkvHistoryBlock* BeginBlockEx(bool onlyIfNone);
  // The block must be the innermost open one.
  void EndBlock(TkvHistoryBlock* block, bool destroyIfEmpty);
  void CancelBlock(TkvHistoryBlock* block, bool undo);

  // Sessions nest; each is finished by the creator that began it, innermost first.
  bool BeginSession(const void* creator);
  void EndSession(const void* creator) { FinishSession(creator, false); }
  void CancelSession(const void* creator) { FinishSession(creator, true); }

  TkvHistoryList* GetItems() const { return FItems; }
  // Told, on the thread that made the change, whenever what CanUndo and CanRedo look at
  // changed: an editor keeps its Undo and Redo states by it, whoever recorded. One
  // listener per owner; a listener added again replaces the old one.
  void AddChangeListener(const void* owner, std::function<void()> listener);
  void RemoveChangeListener(const void* owner);
  TkvHistoryBlock* GetActiveBlock() const;
  int GetActiveBlockCount() const;
  int GetSessionCount() const;

  // Both sections: the list lock, then the busy lock.
  void Lock() const;
  void Unlock() const;

protected:
  // Hooks for the concrete history object; nothing here.
  virtual void DoAfterUndoRedo(bool /*redo*/) {}
  virtual void DoBeforeUndoRedo(bool /*redo*/) {}
  virtual void DoUndoRedoDone(bool /*redo*/) {}
  virtual void DoUndone() {}
  virtual void DoRedone() {}
  virtual void DoSessionBegun() {}
  virtual void DoSessionCancel(TkvHistoryBlock* /*block*/) {}
  virtual void DoSessionEnded() {}

  void PushActiveBlock(TkvHistoryBlock* block);
  void PopActiveBlock(TkvHistoryBlock* block);
  bool DoUndoRedo(bool redo, TkvHistoryItem* item);
  void SetBusy(bool busy);
  void CheckNotBusy() const;
  void FinishSession(const void* creator, bool cancel);

private:
  struct TSession {
    const void* Creator;
    TkvHistoryBlock* Block;
  };

  friend class TkvHistoryBlock;
  // A block freed while still open leaves the stack of open blocks.
  void ForgetActiveBlock(TkvHistoryBlock* block);

  TkvHistoryList* FItems;
  bool FEnabled = true;
  int FBusy = 0;  // undo and redo runs under way: two threads may overlap
  std::vector<TkvHistoryBlock*> FActiveBlocks;  // innermost last
  std::vector<TSession> FSessions;              // innermost last
  std::vector<std::pair<const void*, std::function<void()>>> FListeners;
  mutable std::recursive_mutex FLock;
  mutable std::recursive_mutex FBusyLock;
};

// Whether a recording path should record into history (which may be null).
inline bool KvHistoryRecords(const TkvEditHistory* history) {
  return history && history->IsRecording();
}

// Closes an open block on every way out of a scope (destroy-if-empty), unless released.
class TkvHistoryBlockGuard {
public:
  TkvHistoryBlockGuard(TkvEditHistory* history, TkvHistoryBlock* block) : FHistory(history), FBlock(block) {}
  ~TkvHistoryBlockGuard();
  TkvHistoryBlockGuard(const TkvHistoryBlockGuard&) = delete;
  TkvHistoryBlockGuard& operator=(const TkvHistoryBlockGuard&) = delete;

  TkvHistoryBlock* Block() const { return FBlock; }
  // Closes now; a failure raises.
  void Close();

private:
  TkvEditHistory* FHistory;
  TkvHistoryBlock* FBlock;
};
