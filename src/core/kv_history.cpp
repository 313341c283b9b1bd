#include "core/kv_history.h"

#include <algorithm>

// ---- TkvHistoryItem ----

TkvHistoryItem::TkvHistoryItem(TkvHistoryList* history) : FHistory(history) {
  if (FHistory)
    FHistory->Register(this);
}

TkvHistoryItem::~TkvHistoryItem() {
  if (FHistory && FRegistered)
    FHistory->Unregister(this);
}

// ---- TkvHistoryBlock ----

TkvHistoryBlock::TkvHistoryBlock(TkvHistoryList* history) : TkvHistoryItem(history) {}

TkvHistoryBlock::~TkvHistoryBlock() {
  std::vector<TkvHistoryItem*> items;
  if (History()) {
    std::lock_guard<std::recursive_mutex> guard(History()->FLock);
    History()->RemoveActive(this);
    items.swap(FItems);
  } else {
    items.swap(FItems);
  }
  // Later records may refer to what earlier ones hold: free them last to first.
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    (*it)->FRegistered = false;
    (*it)->FBlock = nullptr;
    delete *it;
  }
}

bool TkvHistoryBlock::Undo() {
  const std::vector<TkvHistoryItem*> items = FItems;
  bool ok = true;
  for (auto it = items.rbegin(); it != items.rend(); ++it)
    ok = (*it)->Undo() && ok;
  return ok;
}

bool TkvHistoryBlock::Redo() {
  const std::vector<TkvHistoryItem*> items = FItems;
  bool ok = true;
  for (TkvHistoryItem* item : items)
    ok = item->Redo() && ok;
  return ok;
}

int TkvHistoryBlock::Count() const {
  return static_cast<int>(FItems.size());
}

TkvHistoryItem* TkvHistoryBlock::Item(int index) const {
  return index >= 0 && index < Count() ? FItems[static_cast<size_t>(index)] : nullptr;
}

void TkvHistoryBlock::AddChild(TkvHistoryItem* item) {
  item->FBlock = this;
  item->FRegistered = true;
  FItems.push_back(item);
  ItemAdded(item);
}

void TkvHistoryBlock::RemoveChild(TkvHistoryItem* item) {
  auto it = std::find(FItems.begin(), FItems.end(), item);
  if (it != FItems.end())
    FItems.erase(it);
  item->FBlock = nullptr;
  item->FRegistered = false;
}

// ---- TkvHistoryList ----

TkvHistoryList::TkvHistoryList() = default;

TkvHistoryList::~TkvHistoryList() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  FDestroying = true;
  FActive.clear();
  std::vector<TkvHistoryItem*> items;
  items.swap(FItems);
  items.insert(items.end(), FDiscarded.begin(), FDiscarded.end());
  FDiscarded.clear();
  FPosition = 0;
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    (*it)->FRegistered = false;
    delete *it;
  }
}

bool TkvHistoryList::IsRecording() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FEnabled && FBusy == 0 && !FDestroying;
}

void TkvHistoryList::SetRecordingEnabled(bool enabled) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  FEnabled = enabled;
}

TkvHistoryBlock* TkvHistoryList::BeginBlock() {
  return BeginBlockEx(false);
}

TkvHistoryBlock* TkvHistoryList::BeginBlockEx(bool onlyWhenNoneActive) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (!IsRecording())
    return nullptr;
  if (onlyWhenNoneActive && !FActive.empty())
    return nullptr;
  TkvHistoryBlock* block = CreateBlock();  // registers itself in the current block
  FActive.push_back(block);
  return block;
}

void TkvHistoryList::CancelBlock(TkvHistoryBlock* block, bool undo) {
  if (!block)
    return;
  std::lock_guard<std::recursive_mutex> guard(FLock);
  RemoveActive(block);
  if (undo) {
    ++FBusy;
    try {
      block->Undo();
    } catch (...) {
      --FBusy;
      delete block;
      FreeDiscarded();
      Changed();
      throw;
    }
    --FBusy;
  }
  delete block;
  FreeDiscarded();
  Changed();
}

void TkvHistoryList::EndBlock(TkvHistoryBlock* block, bool dropIfEmpty) {
  if (!block)
    return;
  std::lock_guard<std::recursive_mutex> guard(FLock);
  RemoveActive(block);
  if (dropIfEmpty && block->IsEmpty())
    delete block;
  Changed();
}

TkvHistoryBlock* TkvHistoryList::ActiveBlock() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FActive.empty() ? nullptr : FActive.back();
}

int TkvHistoryList::ActiveBlockCount() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return static_cast<int>(FActive.size());
}

bool TkvHistoryList::CanUndo() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FActive.empty() && FBusy == 0 && FPosition > 0;
}

bool TkvHistoryList::CanRedo() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FActive.empty() && FBusy == 0 && FPosition < static_cast<int>(FItems.size());
}

// A step that fails (false or an exception) keeps its place, so it can be tried again.
bool TkvHistoryList::Undo() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (!CanUndo())
    return false;
  TkvHistoryItem* item = FItems[static_cast<size_t>(FPosition - 1)];
  bool ok = false;
  ++FBusy;
  try {
    ok = item->Undo();
  } catch (...) {
    --FBusy;
    FreeDiscarded();
    throw;
  }
  --FBusy;
  FreeDiscarded();
  if (ok) {
    --FPosition;
    Changed();
  }
  return ok;
}

bool TkvHistoryList::Redo() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (!CanRedo())
    return false;
  TkvHistoryItem* item = FItems[static_cast<size_t>(FPosition)];
  bool ok = false;
  ++FBusy;
  try {
    ok = item->Redo();
  } catch (...) {
    --FBusy;
    FreeDiscarded();
    throw;
  }
  --FBusy;
  FreeDiscarded();
  if (ok) {
    ++FPosition;
    Changed();
  }
  return ok;
}

int TkvHistoryList::UndoCount() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FPosition;
}

int TkvHistoryList::RedoCount() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return static_cast<int>(FItems.size()) - FPosition;
}

int TkvHistoryList::Count() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return static_cast<int>(FItems.size());
}

TkvHistoryItem* TkvHistoryList::Item(int index) const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return index >= 0 && index < static_cast<int>(FItems.size()) ? FItems[static_cast<size_t>(index)]
                                                              : nullptr;
}

// Active top-level blocks survive: their owners still end them.
void TkvHistoryList::Clear() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  std::vector<TkvHistoryItem*> doomed;
  std::vector<TkvHistoryItem*> kept;
  for (TkvHistoryItem* item : FItems) {
    auto* block = dynamic_cast<TkvHistoryBlock*>(item);
    if (block && std::find(FActive.begin(), FActive.end(), block) != FActive.end())
      kept.push_back(item);
    else
      doomed.push_back(item);
  }
  FItems = kept;
  FPosition = static_cast<int>(FItems.size());
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
    (*it)->FRegistered = false;
    delete *it;
  }
  Changed();
}

TkvHistoryBlock* TkvHistoryList::CreateBlock() {
  return new TkvHistoryBlock(this);
}

void TkvHistoryList::Register(TkvHistoryItem* item) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (FDestroying)
    return;
  if (FBusy > 0) {
    item->FRegistered = true;
    FDiscarded.push_back(item);
    return;
  }
  if (!FActive.empty()) {
    FActive.back()->AddChild(item);
    Changed();
    return;
  }
  // A new step makes the undone steps unreachable.
  std::vector<TkvHistoryItem*> tail(FItems.begin() + FPosition, FItems.end());
  FItems.resize(static_cast<size_t>(FPosition));
  for (auto it = tail.rbegin(); it != tail.rend(); ++it) {
    (*it)->FRegistered = false;
    delete *it;
  }
  item->FBlock = nullptr;
  item->FRegistered = true;
  FItems.push_back(item);
  FPosition = static_cast<int>(FItems.size());
  Changed();
}

void TkvHistoryList::Unregister(TkvHistoryItem* item) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (item->FBlock) {
    item->FBlock->RemoveChild(item);
    Changed();
    return;
  }
  item->FRegistered = false;
  auto it = std::find(FItems.begin(), FItems.end(), item);
  if (it != FItems.end()) {
    if (it - FItems.begin() < FPosition)
      --FPosition;
    FItems.erase(it);
    Changed();
    return;
  }
  auto d = std::find(FDiscarded.begin(), FDiscarded.end(), item);
  if (d != FDiscarded.end())
    FDiscarded.erase(d);
}

void TkvHistoryList::RemoveActive(TkvHistoryBlock* block) {
  auto it = std::find(FActive.begin(), FActive.end(), block);
  if (it != FActive.end())
    FActive.erase(it);
}

void TkvHistoryList::FreeDiscarded() {
  if (FBusy > 0)
    return;
  std::vector<TkvHistoryItem*> items;
  items.swap(FDiscarded);
  for (TkvHistoryItem* item : items) {
    item->FRegistered = false;
    delete item;
  }
}
