/*
 * Records edits as items, groups them into blocks and sessions, and reverts or reapplies them. A
 * new item registers through AddItem in the innermost open block, or in the top-level list when
 * none is open; a block is itself an item with a list of its own, so blocks nest. Undo and redo go
 * through DoUndoRedo, which marks the history busy so that recording meanwhile raises, and move
 * items between the two halves of a list. Lists own their items, while the stack of open blocks
 * merely points at them. Blocks and sessions must be closed innermost first.
 */
#include "core/kv_history.h"

#include "core/kv_sharedtexts.h"

#include <algorithm>

namespace kv_history_impl {
const QString NotWaitingUndo = QStringLiteral("Объект не находится в ожидании отмены");
const QString NotWaitingRedo = QStringLiteral("Объект не находится в ожидании восстановления");
const QString UndoFailed = QStringLiteral("Не удалось отменить действие");
const QString RedoFailed = QStringLiteral("Не удалось восстановить действие");
const QString OwnedByOther = QStringLiteral("Элемент уже принадлежит объекту истории");
const QString AddWhileBusy = QStringLiteral("Добавление элемента истории во время выполнения отмены/возврата");
const QString RemoveInactive = QStringLiteral("Удаление неактивного блока");
const QString BadSessionCreator = QStringLiteral("Ошибочный создатель сессии");
const QString RedoPrefix = QStringLiteral("Undo: ");

// Takes the item out of the list, searching from the end where it normally is.
bool Take(std::vector<TkvHistoryItem*>& list, TkvHistoryItem* item) {
  // A reverse iterator's base() lies one element further on, so the step by next makes erase hit
  // the found element itself.
  auto it = std::find(list.rbegin(), list.rend(), item);
  if (it == list.rend())
    return false;
  list.erase(std::next(it).base());
  return true;
}
}  // namespace kv_history_impl

using namespace kv_history_impl;

// ---- KvHisException ----

KvHisException::KvHisException(const QString& message) : Exception(message) {}

// The sender is kept as a bare address, which the exception does not dereference, so it may
// outlive that object.
KvHisException::KvHisException(const void* sender, const QString& senderClass, const QString& message)
    : Exception(sender ? senderClass + QStringLiteral(": ") + message : message),
      FSender(sender),
      FSenderClass(sender ? senderClass : QString()) {}

// ---- TkvHistoryItem ----

TkvHistoryItem::TkvHistoryItem(TkvEditHistory* owner) {
  if (owner)
    owner->AddItem(this);
}

// A list that is destroying its items clears FList beforehand; an item deleted directly still has
// it set and takes itself out here.
TkvHistoryItem::~TkvHistoryItem() {
  if (FList)
    FList->Remove(this);
}

bool TkvHistoryItem::PerformUndo(TkvHistoryItem* item) {
  return Perform(item, false);
}

bool TkvHistoryItem::PerformRedo(TkvHistoryItem* item) {
  return Perform(item, true);
}

bool TkvHistoryItem::Perform(TkvHistoryItem* item, bool redo) {
  if (!item)
    return false;
  // The state guards against reverting or reapplying an edit twice: undo needs 0 and redo needs 1.
  // It flips only after the item reports success, so a failed item keeps its state and can be
  // tried again.
  if (item->FState != (redo ? 1 : 0))
    throw KvHisException(item, redo ? NotWaitingRedo : NotWaitingUndo);
  if (!(redo ? item->Redo() : item->Undo()))
    throw KvHisException(item, redo ? RedoFailed : UndoFailed);
  item->FState = redo ? 0 : 1;
  return true;
}

// ---- TkvHistoryList ----

TkvHistoryList::~TkvHistoryList() {
  ClearItems(FUndoList);
  ClearItems(FRedoList);
}

// The items are taken out first, so that their destructors do not look for them here.
void TkvHistoryList::ClearItems(std::vector<TkvHistoryItem*>& items) {
  std::vector<TkvHistoryItem*> doomed;
  doomed.swap(items);
  for (TkvHistoryItem* item : doomed)
    item->FList = nullptr;
  for (TkvHistoryItem* item : doomed)
    delete item;
}

void TkvHistoryList::Add(TkvHistoryItem* item) {
  if (!item)
    return;
  if (item->FList)
    throw KvHisException(this, QString::fromUtf8(kvsObjectIsOwned));
  // A new edit makes the undone ones unreachable, so they are destroyed before the item goes in.
  // The ownership check comes first, so a refused item costs no redo entries.
  ClearRedo();
  FUndoList.push_back(item);
  item->FList = this;
  Changed();
}

void TkvHistoryList::Remove(TkvHistoryItem* item) {
  if (!item || item->FList != this)
    return;
  // FList is cleared first, so the item already counts as free when the change callback runs.
  item->FList = nullptr;
  if (!Take(FUndoList, item))
    Take(FRedoList, item);
  Changed();
}

void TkvHistoryList::ClearRedo() {
  if (FRedoList.empty())
    return;
  ClearItems(FRedoList);
  Changed();
}

TkvHistoryItem* TkvHistoryList::GetUndoItem(int index) const {
  if (index < 0 || index >= GetUndoCount())
    throw KvHisException(this, QString::fromUtf8(kvsInvalidIndex), {index});
  return FUndoList[size_t(index)];
}

TkvHistoryItem* TkvHistoryList::GetRedoItem(int index) const {
  return index >= 0 && index < GetRedoCount() ? FRedoList[size_t(index)] : nullptr;
}

bool TkvHistoryList::Undo() {
  if (FUndoList.empty())
    return false;
  TkvHistoryItem* item = FUndoList.back();
  TkvHistoryItem::PerformUndo(item);
  // The item moves only after its undo succeeded; if that raises, both lists stay as they were.
  // Take searches by pointer, so the right item moves even if its undo altered the list.
  Take(FUndoList, item);
  FRedoList.push_back(item);
  Changed();
  return true;
}

bool TkvHistoryList::Redo() {
  if (FRedoList.empty())
    return false;
  TkvHistoryItem* item = FRedoList.back();
  // Failures of other kinds are turned into KvHisException with this item as sender, so callers of
  // Redo have one type to catch for a failing item.
  try {
    TkvHistoryItem::PerformRedo(item);
  } catch (const KvHisException& e) {
    if (e.Sender())
      throw KvHisException(e.Sender(), e.SenderClass(), e.Message());
    throw KvHisException(item, RedoPrefix + e.Message());
  } catch (...) {
    throw KvHisException(item, RedoPrefix + ExceptionMessage(std::current_exception()));
  }
  Take(FRedoList, item);
  FUndoList.push_back(item);
  Changed();
  return true;
}

// ---- TkvHistoryBlock ----

TkvHistoryBlock::TkvHistoryBlock(TkvEditHistory* owner) : TkvHistoryItem(owner), FItems(new TkvHistoryList) {}

TkvHistoryBlock::~TkvHistoryBlock() {
  // A block deleted while open would leave a dangling pointer in the owner's stack, where the next
  // recorded item would be added to it.
  if (FActive && GetOwner())
    GetOwner()->ForgetActiveBlock(this);
  delete FItems;
  FItems = nullptr;
}

// Undoing A, B, C runs C, B, A and leaves the inner redo list in that order; Redo takes from its
// end and so runs A, B, C. If B raises, C stays undone and the block keeps state 0 in its outer
// list, so another Undo resumes at B.
bool TkvHistoryBlock::Undo() {
  while (FItems->GetUndoCount() > 0)
    if (!FItems->Undo())
      return false;
  return true;
}

bool TkvHistoryBlock::Redo() {
  while (FItems->GetRedoCount() > 0)
    if (!FItems->Redo())
      return false;
  return true;
}

bool TkvHistoryBlock::IsEmpty() const {
  return FItems->IsEmpty();
}

// The block may be deleted by this call when destroyIfEmpty is set, so it must not be used
// afterwards.
void TkvHistoryBlock::Close(bool destroyIfEmpty) {
  if (GetOwner())
    GetOwner()->EndBlock(this, destroyIfEmpty);
  else
    FActive = false;
}

// ---- TkvEditHistory ----

TkvEditHistory::TkvEditHistory(QObject* owner) : QObject(owner), FItems(new TkvHistoryList) {
  // Only the top-level list gets this callback. Items recorded inside an open block therefore do
  // not reach the listeners; the block itself did when it was registered.
  FItems->SetOnChange([this] {
    // a copy: a listener may remove itself
    const auto listeners = FListeners;
    for (const auto& entry : listeners)
      entry.second();
  });
}

void TkvEditHistory::AddChangeListener(const void* owner, std::function<void()> listener) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // Replaces an earlier listener of the same owner; the nested locking works because the mutex is
  // recursive.
  RemoveChangeListener(owner);
  FListeners.emplace_back(owner, std::move(listener));
}

void TkvEditHistory::RemoveChangeListener(const void* owner) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  std::erase_if(FListeners, [owner](const auto& entry) { return entry.first == owner; });
}

TkvEditHistory::~TkvEditHistory() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // The bookkeeping and callbacks go before the items, so no listener is called during teardown.
  // Blocks still open call ForgetActiveBlock from their destructors, which finds an empty stack
  // and relocks FLock on this same thread.
  FActiveBlocks.clear();
  FSessions.clear();
  FListeners.clear();
  FItems->SetOnChange(nullptr);
  delete FItems;
  FItems = nullptr;
}

bool TkvEditHistory::IsBusy() const {
  // The busy count has its own mutex because FLock is held for the whole run of an undo; another
  // thread can thus learn that the history is busy without waiting for the run to end.
  std::lock_guard<std::recursive_mutex> guard(FBusyLock);
  return FBusy > 0;
}

bool TkvEditHistory::IsRecording() const {
  return FEnabled && !IsBusy();
}

// BeginSession reaches IsBusy while holding FLock, so the list lock has to come first here too;
// the opposite order could deadlock two threads.
void TkvEditHistory::Lock() const {
  FLock.lock();
  FBusyLock.lock();
}

void TkvEditHistory::Unlock() const {
  FBusyLock.unlock();
  FLock.unlock();
}

void TkvEditHistory::CheckNotBusy() const {
  if (IsBusy())
    throw KvHisException(AddWhileBusy);
}

void TkvEditHistory::SetBusy(bool busy) {
  std::lock_guard<std::recursive_mutex> guard(FBusyLock);
  if (busy)
    ++FBusy;
  else if (FBusy > 0)
    --FBusy;
}

TkvHistoryBlock* TkvEditHistory::GetActiveBlock() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FActiveBlocks.empty() ? nullptr : FActiveBlocks.back();
}

int TkvEditHistory::GetActiveBlockCount() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return int(FActiveBlocks.size());
}

int TkvEditHistory::GetSessionCount() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return int(FSessions.size());
}

void TkvEditHistory::PushActiveBlock(TkvHistoryBlock* block) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  FActiveBlocks.push_back(block);
}

// The pointer is compared before it is used, so a block that is not innermost is refused
// untouched. Clearing FActive spares the block's destructor the search through the stack.
void TkvEditHistory::PopActiveBlock(TkvHistoryBlock* block) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (FActiveBlocks.empty())
    throw KvHisException(this, RemoveInactive);
  if (FActiveBlocks.back() != block)
    throw KvHisException(this, QString::fromUtf8(kvsContainsActiveBlocks));
  FActiveBlocks.pop_back();
  block->FActive = false;
}

void TkvEditHistory::ForgetActiveBlock(TkvHistoryBlock* block) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  FActiveBlocks.erase(std::remove(FActiveBlocks.begin(), FActiveBlocks.end(), block), FActiveBlocks.end());
}

void TkvEditHistory::AddItem(TkvHistoryItem* item) {
  if (!item)
    return;
  if (item->FOwner && item->FOwner != this)
    throw KvHisException(OwnedByOther);
  // Checked before FLock is taken, so a thread that records during another thread's undo gets the
  // exception instead of waiting.
  CheckNotBusy();
  std::lock_guard<std::recursive_mutex> guard(FLock);
  item->FOwner = this;
  TkvHistoryBlock* block = GetActiveBlock();
  (block ? block->GetItems() : FItems)->Add(item);
}

bool TkvEditHistory::CanUndo() const {
  Lock();
  const bool result = FEnabled && FItems->GetUndoCount() > 0;
  Unlock();
  return result;
}

bool TkvEditHistory::CanRedo() const {
  Lock();
  const bool result = FEnabled && FItems->GetRedoCount() > 0;
  Unlock();
  return result;
}

// The hooks run in different conditions: DoBeforeUndoRedo and DoAfterUndoRedo outside the busy
// span, DoUndoRedoDone inside it and under FLock. When the run raises, the last two are skipped,
// but the busy count is still lowered. An item passed in is performed directly and stays in its
// list; without one the top-level list picks the item and moves it.
bool TkvEditHistory::DoUndoRedo(bool redo, TkvHistoryItem* item) {
  DoBeforeUndoRedo(redo);
  SetBusy(true);
  bool result = false;
  try {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (item)
      result = redo ? TkvHistoryItem::PerformRedo(item) : TkvHistoryItem::PerformUndo(item);
    else
      result = redo ? FItems->Redo() : FItems->Undo();
    DoUndoRedoDone(redo);
  } catch (...) {
    SetBusy(false);
    throw;
  }
  SetBusy(false);
  DoAfterUndoRedo(redo);
  return result;
}

bool TkvEditHistory::Undo() {
  CheckNotBusy();
  if (!CanUndo())
    return false;
  const bool result = DoUndoRedo(false, nullptr);
  DoUndone();
  return result;
}

bool TkvEditHistory::Redo() {
  if (!CanRedo())
    return false;
  const bool result = DoUndoRedo(true, nullptr);
  DoRedone();
  return result;
}

TkvHistoryBlock* TkvEditHistory::BeginBlock() {
  return BeginBlockEx(false);
}

TkvHistoryBlock* TkvEditHistory::BeginBlockEx(bool onlyIfNone) {
  // Tested before the busy check, so a disabled history returns null even during an undo.
  if (!FEnabled)
    return nullptr;
  CheckNotBusy();
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (onlyIfNone && !FActiveBlocks.empty())
    return nullptr;
  // The constructor registers the block with the block open so far, and only then does it become
  // the innermost one; pushed earlier, it would be added to its own list. Registering also
  // discards that list's redo tail, even if the block is later dropped as empty.
  auto* block = new TkvHistoryBlock(this);
  PushActiveBlock(block);
  return block;
}

void TkvEditHistory::EndBlock(TkvHistoryBlock* block, bool destroyIfEmpty) {
  if (!block)
    return;
  CheckNotBusy();
  std::lock_guard<std::recursive_mutex> guard(FLock);
  PopActiveBlock(block);
  // Deleting the block also takes it out of the list that holds it, through the item destructor.
  if (destroyIfEmpty && block->IsEmpty())
    delete block;
}

void TkvEditHistory::CancelBlock(TkvHistoryBlock* block, bool undo) {
  if (!block)
    return;
  CheckNotBusy();
  // Closed before it is undone, so the block is no longer a target for records made by the hooks.
  // Without undo the edits stay in effect and just their record is dropped.
  PopActiveBlock(block);
  if (undo)
    DoUndoRedo(false, block);
  std::lock_guard<std::recursive_mutex> guard(FLock);
  delete block;
}

bool TkvEditHistory::BeginSession(const void* creator) {
  CheckNotBusy();
  if (!FEnabled)
    return false;
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // The session is entered before the hook and the block, so the hook already sees it counted. It
  // is addressed by index because a session begun inside the hook could reallocate the vector.
  FSessions.push_back({creator, nullptr});
  const size_t index = FSessions.size() - 1;
  try {
    DoSessionBegun();
    TkvHistoryBlock* block = BeginBlock();
    FSessions[index].Block = block;
  } catch (...) {
    // A session that did not begin is not left for its creator to finish.
    FSessions.erase(FSessions.begin() + std::ptrdiff_t(index));
    throw;
  }
  return true;
}

void TkvEditHistory::FinishSession(const void* creator, bool cancel) {
  CheckNotBusy();
  if (!FEnabled)
    return;
  TkvHistoryBlock* block = nullptr;
  {
    // The lock covers just the lookup and removal of the session; it is released before the
    // session hooks run.
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (FSessions.empty() || FSessions.back().Creator != creator)
      throw KvHisException(BadSessionCreator);
    block = FSessions.back().Block;
    FSessions.pop_back();
  }
  if (cancel) {
    DoSessionCancel(block);
    // a history with no cancel of its own would keep the block open and catch every later
    // record in it; the pointer is only compared, as the hook may have freed the block
    bool open = false;
    {
      std::lock_guard<std::recursive_mutex> guard(FLock);
      open = std::find(FActiveBlocks.begin(), FActiveBlocks.end(), block) != FActiveBlocks.end();
    }
    if (open) CancelBlock(block, true);
  } else {
    EndBlock(block, true);
    DoSessionEnded();
  }
}

// ---- TkvHistoryBlockGuard ----

TkvHistoryBlockGuard::~TkvHistoryBlockGuard() {
  try {
    Close();
  } catch (...) {
    // Leaving the scope on another failure: that one is the one to report.
  }
}

void TkvHistoryBlockGuard::Close() {
  TkvHistoryBlock* block = FBlock;
  // Cleared before EndBlock, so after an explicit Close, even one that raised, the destructor does
  // not try to close the block again.
  FBlock = nullptr;
  if (block && FHistory)
    FHistory->EndBlock(block, true);
}
