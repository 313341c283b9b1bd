/*
 * Loads queued tables one after another on a worker thread, while callers queue, reorder, drop or
 * wait for them. Execute moves the front entry into FCurrent, opens the table with the lock
 * released and then clears FCurrent again. Release and Clear take entries off the queue before
 * waiting, so the worker cannot pick up a dropped table during the wait. The waits keep serving
 * main-thread hand-offs, since a running load may need them to finish.
 */
#include "expert/kv_downloadtablesthread.h"

#include <algorithm>
#include <vector>

#include "core/kv_mainthread.h"
#include "db/kv_table.h"
#include "platform/sysutils.h"

namespace kv_downloadtablesthread_impl {

// Loaders are made and freed on the main thread, where tables are freed too.
std::vector<TDownloadTablesThread*>& Loaders() {
  static std::vector<TDownloadTablesThread*> loaders;
  return loaders;
}

}  // namespace kv_downloadtablesthread_impl

using namespace kv_downloadtablesthread_impl;

TDownloadTablesThread::TDownloadTablesThread(TkvConnection* connection) : FConnection(connection) {
  if (!connection)
    throw Exception(QStringLiteral("Для загрузчика таблиц не указан объект соединения."));
  // FThread is the last member, so the lock, the queue and the flag that Execute uses are built
  // before the thread starts.
  FThread = std::thread([this] { Execute(); });
  Loaders().push_back(this);
}

TDownloadTablesThread::~TDownloadTablesThread() {
  std::erase(Loaders(), this);
  Clear();
  {
    std::lock_guard<std::mutex> lock(FLock);
    // Set under the lock, the flag cannot change between the worker's test of it and its going to
    // sleep, which would lose the wake-up.
    FTerminated = true;
  }
  FWake.notify_all();
  JoinServing(FThread);
}

bool TDownloadTablesThread::Enqueue(TkvTable* table, bool urgent, const QString& group) {
  if (!table || table->HasState(TkvTable::tsLoading))
    return false;
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (table == FCurrent)
      return false;
    const auto queued =
        std::find_if(FQueue.begin(), FQueue.end(), [table](const auto& item) { return item->Table == table; });
    if (queued != FQueue.end()) {
      if (urgent && queued != FQueue.begin()) {
        std::unique_ptr<TLoaderItem> item = std::move(*queued);
        FQueue.erase(queued);
        FQueue.push_front(std::move(item));
      }
      // An already queued table keeps its one entry and its old group, even when an urgent request
      // has just moved it to the front.
      return false;
    }
    auto item = std::make_unique<TLoaderItem>(TLoaderItem{group, table});
    if (urgent)
      FQueue.push_front(std::move(item));
    else
      FQueue.push_back(std::move(item));
  }
  // the loader waits on the queue's state under the lock, so no wake-up is lost
  FWake.notify_one();
  return true;
}

void TDownloadTablesThread::RemoveGroup(const QString& group) {
  std::lock_guard<std::mutex> lock(FLock);
  // Going backwards, an erase shifts only entries already tested: in A, B, A the removal of index
  // 2 and then 0 leaves B.
  for (size_t i = FQueue.size(); i-- > 0;)
    if (FQueue[i]->Group == group)
      FQueue.erase(FQueue.begin() + static_cast<std::ptrdiff_t>(i));
}

void TDownloadTablesThread::Clear() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FQueue.clear();
  }
  WaitForTable(nullptr);
}

bool TDownloadTablesThread::IsCurrent(TkvTable* table) const {
  std::lock_guard<std::mutex> lock(FLock);
  return table ? FCurrent == table : FCurrent != nullptr;
}

void TDownloadTablesThread::WaitForTable(TkvTable* table) {
  // inside one of the loader's own hand-offs the load cannot end before we return
  if (ServingHandOffOf(FThread.get_id()))
    return;
  // the load hands its list changes to the main thread: serve them while waiting
  while (IsCurrent(table)) WaitServing([this, table] { return !IsCurrent(table); }, 10);
}

void TDownloadTablesThread::Release(TkvTable* table) {
  if (!table)
    return;
  {
    std::lock_guard<std::mutex> lock(FLock);
    FQueue.erase(std::remove_if(FQueue.begin(), FQueue.end(), [table](const auto& item) { return item->Table == table; }),
                 FQueue.end());
  }
  WaitForTable(table);
}

void TDownloadTablesThread::ReleaseEverywhere(TkvTable* table) {
  for (TDownloadTablesThread* loader : Loaders()) loader->Release(table);
}

std::deque<TLoaderItem> TDownloadTablesThread::Queue() const {
  std::lock_guard<std::mutex> lock(FLock);
  std::deque<TLoaderItem> items;
  for (const auto& item : FQueue) items.push_back(*item);
  return items;
}

TkvTable* TDownloadTablesThread::Current() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FCurrent;
}

void TDownloadTablesThread::Execute() {
  for (;;) {
    TkvTable* table = nullptr;
    {
      std::unique_lock<std::mutex> lock(FLock);
      FWake.wait(lock, [this] { return FTerminated || !FQueue.empty(); });
      if (FTerminated)
        return;
      table = FQueue.front()->Table;
      FQueue.pop_front();
      // Set in the same locked step as the pop, so a waiting table is seen as either queued or
      // current; a gap would let Release return just before the load starts.
      FCurrent = table;
    }
    try {
      table->Open(false);
    } catch (...) {
      // a failed load stays unloaded: the next time its entry is current it loads again
      if (table->IsActive()) {
        try {
          // An exception leaving the thread function would end the program, so a failing close is
          // swallowed as well.
          RunInMainThread([table] { table->Close(); });
        } catch (...) {
        }
      }
    }
    {
      std::lock_guard<std::mutex> lock(FLock);
      FCurrent = nullptr;
    }
    // FCurrent is already cleared here, so a woken waiter finds this load finished.
    WakeMainThreadWaiters();
  }
}
