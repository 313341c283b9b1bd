#pragma once
// Undo history: records grouped into blocks, one undo step per top-level record.
// Records register themselves when constructed; the history (or the block holding
// them) owns them. Everything runs under the history's own recursive lock, since
// rows loaded in background threads may record too.

#include <mutex>
#include <vector>

class TkvHistoryList;
class TkvHistoryBlock;

// One undo record. Descendants keep what they need to undo and redo the change.
class TkvHistoryItem {
public:
  // Registers with the history (in its active block when there is one); with no
  // history the record belongs to nobody and its creator frees it.
  explicit TkvHistoryItem(TkvHistoryList* history);
  virtual ~TkvHistoryItem();  // leaves its block or history

  TkvHistoryItem(const TkvHistoryItem&) = delete;
  TkvHistoryItem& operator=(const TkvHistoryItem&) = delete;

  virtual bool Undo() = 0;
  virtual bool Redo() = 0;

  TkvHistoryList* History() const { return FHistory; }
  TkvHistoryBlock* Block() const { return FBlock; }

private:
  friend class TkvHistoryList;
  friend class TkvHistoryBlock;
  TkvHistoryList* FHistory = nullptr;
  TkvHistoryBlock* FBlock = nullptr;  // the block holding it, none at top level
  bool FRegistered = false;
};

// A group of records undone and redone as one step.
class TkvHistoryBlock : public TkvHistoryItem {
public:
  explicit TkvHistoryBlock(TkvHistoryList* history);
  ~TkvHistoryBlock() override;  // frees the records it holds

  // Undoes the records last to first / redoes them first to last; false when any failed.
  bool Undo() override;
  bool Redo() override;

  int Count() const;
  bool IsEmpty() const { return Count() == 0; }
  TkvHistoryItem* Item(int index) const;

protected:
  // Called for every record added to the block.
  virtual void ItemAdded(TkvHistoryItem* item) {}

private:
  friend class TkvHistoryItem;
  friend class TkvHistoryList;
  void AddChild(TkvHistoryItem* item);
  void RemoveChild(TkvHistoryItem* item);
  std::vector<TkvHistoryItem*> FItems;
};

class TkvHistoryList {
public:
  TkvHistoryList();
  virtual ~TkvHistoryList();  // frees every record

  TkvHistoryList(const TkvHistoryList&) = delete;
  TkvHistoryList& operator=(const TkvHistoryList&) = delete;

  // Whether callers should record changes; also false while an undo or redo runs,
  // so that the changes the undo makes are not recorded again.
  bool IsRecording() const;
  bool RecordingEnabled() const { return FEnabled; }
  void SetRecordingEnabled(bool enabled);

  // BeginBlockEx(false).
  TkvHistoryBlock* BeginBlock();
  // None when not recording, or when onlyWhenNoneActive and a block is already active;
  // otherwise a new block that collects the records made until it ends.
  TkvHistoryBlock* BeginBlockEx(bool onlyWhenNoneActive);
  // Takes the block off the active ones, undoes its records when asked, frees it.
  void CancelBlock(TkvHistoryBlock* block, bool undo);
  // Takes the block off the active ones; an empty one is freed when asked, otherwise
  // it stays as one undo step.
  void EndBlock(TkvHistoryBlock* block, bool dropIfEmpty = true);
  TkvHistoryBlock* ActiveBlock() const;
  int ActiveBlockCount() const;

  // Undo and redo refuse while a block is active or another undo runs.
  bool CanUndo() const;
  bool CanRedo() const;
  bool Undo();
  bool Redo();
  int UndoCount() const;  // steps that can be undone
  int RedoCount() const;
  int Count() const;      // all top-level steps
  TkvHistoryItem* Item(int index) const;
  void Clear();

  std::recursive_mutex& Lock() { return FLock; }

protected:
  // The class of the blocks BeginBlockEx makes.
  virtual TkvHistoryBlock* CreateBlock();
  // Called after the steps changed (a record added, undo, redo, clear).
  virtual void Changed() {}

private:
  friend class TkvHistoryItem;
  friend class TkvHistoryBlock;
  void Register(TkvHistoryItem* item);
  void Unregister(TkvHistoryItem* item);
  void RemoveActive(TkvHistoryBlock* block);
  void FreeDiscarded();

  mutable std::recursive_mutex FLock;
  std::vector<TkvHistoryItem*> FItems;  // top-level steps; [0, FPosition) are done
  int FPosition = 0;
  std::vector<TkvHistoryBlock*> FActive;  // innermost last
  std::vector<TkvHistoryItem*> FDiscarded;  // made while undoing, freed afterwards
  bool FEnabled = true;
  int FBusy = 0;
  bool FDestroying = false;
};
