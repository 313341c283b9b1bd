// The calculation collection and its status thread.

#include "calc/kv_calccollection.h"

#include <QPointer>

#include <algorithm>
#include <chrono>

#include "calc/kv_calcclipboard.h"
#include "core/kv_mainthread.h"
#include "db/kv_connection.h"
#include "db/kv_query.h"
#include "platform/sysutils.h"

const QString TCalcStatusUpdater::WrongStatus =
    QStringLiteral("В очедь проверки можно добавлять расчёты со статусом 'ПОСТАВЛЕН НА ИСПОЛНЕНИЕ'");
const QString TCalcStatusUpdater::NoConnection =
    QStringLiteral("Для объекта обновления статусов не установлено подключение.");
const QString TCalcStatusUpdater::ConnectionLocked =
    QStringLiteral("Для объекта обновления статусов необходимо установить подключение до начала работы.");

namespace kv_calccollection_impl {

bool IsWatchedStatus(int status) { return status == 1 || status == 7; }

template <class T>
void EraseValue(std::vector<T*>& list, const T* value) {
  list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

template <class T>
bool HasValue(const std::vector<T*>& list, const T* value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace kv_calccollection_impl

// ---------------------------------------------------------------------- TCalcStatusUpdater

TCalcStatusUpdater::TCalcStatusUpdater(TkvCalcCollection* collection) : FCollection(collection) {}

TCalcStatusUpdater::~TCalcStatusUpdater() { StopAndWait(); }

TkvConnection* TCalcStatusUpdater::Connection() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FConnection;
}

void TCalcStatusUpdater::SetConnection(TkvConnection* connection) {
  std::lock_guard<std::mutex> guard(FLock);
  if (connection == FConnection)
    return;
  if (FStarted)
    throw Exception(ConnectionLocked);
  FConnection = connection;
}

void TCalcStatusUpdater::SetPeriod(int ms) { FPeriod = std::max(1, ms); }

bool TCalcStatusUpdater::Started() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FStarted;
}

int TCalcStatusUpdater::WorkCount() const {
  std::lock_guard<std::mutex> guard(FLock);
  return static_cast<int>(FWorkList.size());
}

int TCalcStatusUpdater::WatchCount() const {
  std::lock_guard<std::mutex> guard(FLock);
  return static_cast<int>(FWatchList.size());
}

bool TCalcStatusUpdater::IsWatched(const TkvCalculation* calculation) const {
  std::lock_guard<std::mutex> guard(FLock);
  return kv_calccollection_impl::HasValue(FWatchList, calculation);
}

void TCalcStatusUpdater::Add(TkvCalculation* calculation) {
  if (!calculation)
    return;
  if (!kv_calccollection_impl::IsWatchedStatus(calculation->StatusValue()))
    throw Exception(WrongStatus);
  std::lock_guard<std::mutex> guard(FLock);
  if (!FConnection)
    throw Exception(NoConnection);
  if (!kv_calccollection_impl::HasValue(FWatchList, calculation))
    FWatchList.push_back(calculation);
  if (!FStarted && !FTerminated) {
    FStarted = true;
    FRunning = true;
    FThread = std::thread([this] { Execute(); });
  }
}

void TCalcStatusUpdater::Remove(TkvCalculation* calculation) {
  if (!calculation)
    return;
  // Check and removal under one lock: the thread may pick the calculation up between a
  // check and a later removal otherwise. While the thread refreshes it, keep serving its
  // hand-offs (its notification waits for the main thread).
  WaitServing([&] {
    std::lock_guard<std::mutex> guard(FLock);
    if (FCurrent == calculation)
      return false;
    kv_calccollection_impl::EraseValue(FWatchList, calculation);
    kv_calccollection_impl::EraseValue(FWorkList, calculation);
    return true;
  });
}

void TCalcStatusUpdater::Stop() {
  {
    std::lock_guard<std::mutex> guard(FLock);
    FTerminated = true;
    FStopSignalled = true;
  }
  FStopEvent.notify_all();
}

void TCalcStatusUpdater::StopAndWait() {
  Stop();
  if (FThread.joinable())
    JoinServing(FThread);
}

void TCalcStatusUpdater::Execute() {
  using Clock = std::chrono::steady_clock;
  auto last = Clock::now();
  while (!FTerminated) {
    const auto period = std::chrono::milliseconds(FPeriod.load());
    {
      std::unique_lock<std::mutex> guard(FLock);
      const auto due = last + period;
      FStopEvent.wait_until(guard, due, [this] { return FStopSignalled; });
    }
    if (FTerminated)
      break;
    bool passStarted = false;
    if (Clock::now() - last >= period) {
      std::lock_guard<std::mutex> guard(FLock);
      for (TkvCalculation* c : FWatchList)
        if (!kv_calccollection_impl::HasValue(FWorkList, c))
          FWorkList.push_back(c);
      passStarted = true;
      ++FPasses;
    }
    if (WorkCount() > 0)
      UpdateAll();
    if (passStarted)
      last = Clock::now();
  }
  FRunning = false;
}

void TCalcStatusUpdater::UpdateAll() {
  TkvConnection* connection = Connection();
  try {
    if (connection)
      connection->Open();
    TkvQuery query(nullptr, connection);
    while (!FTerminated) {
      TkvCalculation* calculation = nullptr;
      {
        std::lock_guard<std::mutex> guard(FLock);
        if (FWorkList.empty())
          break;
        calculation = FWorkList.front();
        FWorkList.erase(FWorkList.begin());
        FCurrent = calculation;
      }
      bool changed = false;
      try {
        changed = calculation->ReadStatus(&query);
      } catch (...) {
        // tried again next pass
      }
      // Let go of the calculation before the notification waits for the main thread: a
      // handler may free it, and its Remove waits while we hold it. The guard is made
      // while Remove still waits, so it is safe to make; it tells whether the calculation
      // is still there afterwards.
      QPointer<TkvCalculation> notified;
      bool leaves = false;
      {
        std::lock_guard<std::mutex> guard(FLock);
        leaves = !kv_calccollection_impl::IsWatchedStatus(calculation->StatusValue());
        if (changed)
          notified = calculation;
        else if (leaves)
          kv_calccollection_impl::EraseValue(FWatchList, calculation);
        FCurrent = nullptr;
      }
      WakeMainThreadWaiters();  // a Remove may be waiting for this calculation
      if (changed) {
        try {
          RunInMainThread([notified] {
            if (notified)
              notified->NotifyStatusChanged();
          });
        } catch (...) {
          // a failing handler must not end the pass
        }
        // Leaves the watch once its change reached the main thread. A freed calculation
        // left it in Remove, and its address may already belong to another one.
        std::lock_guard<std::mutex> guard(FLock);
        if (leaves && !notified.isNull())
          kv_calccollection_impl::EraseValue(FWatchList, calculation);
      }
    }
  } catch (...) {
    // the pass is tried again next period
  }
  if (connection) {
    try {
      connection->Disconnect();
    } catch (...) {
    }
  }
}

// ---------------------------------------------------------------------- TkvCalcCollection

TkvCalcCollection::TkvCalcCollection(QObject* owner)
    : QObject(owner), FUpdater(std::make_unique<TCalcStatusUpdater>(this)) {}

TkvCalcCollection::~TkvCalcCollection() {
  FDestroying = true;
  // The thread must not touch a calculation once freeing begins.
  FUpdater->StopAndWait();
  // Freed through BeforeDestruction: each sees its whole object while it ends its thread
  // and says goodbye. A copy, because a finishing step may still look at the list.
  const std::vector<TkvCalculation*> items = FItems;
  for (TkvCalculation* calculation : items)
    TkvCalculation::Free(calculation);
  FItems.clear();
  FUpdater.reset();
}

void TkvCalcCollection::SetConnection(TkvConnection* connection) {
  if (connection == FConnection)
    return;
  FUpdater->SetConnection(connection);
  FConnection = connection;
}

TkvCalculation* TkvCalcCollection::FindByID(const QString& id) const {
  for (TkvCalculation* calculation : FItems)
    if (calculation->ID() == id)
      return calculation;
  return nullptr;
}

TkvCalculation* TkvCalcCollection::FindByFileName(const QString& fileName) const {
  for (TkvCalculation* calculation : FItems)
    if (calculation->IsLocal() && calculation->FileName().compare(fileName, Qt::CaseInsensitive) == 0)
      return calculation;
  return nullptr;
}

void TkvCalcCollection::CalcInserted(TkvCalculation* calculation) {
  if (FDestroying || !calculation)
    return;
  if (!kv_calccollection_impl::HasValue(FItems, calculation))
    FItems.push_back(calculation);
}

void TkvCalcCollection::CalcRemoved(TkvCalculation* calculation) {
  if (!calculation)
    return;
  if (!FDestroying) {
    FUpdater->Remove(calculation);
    kv_calccollection_impl::EraseValue(FItems, calculation);
  }
  // Also while the collection goes: the clipboard outlives it and must not keep a freed
  // calculation.
  if (TkvCalcClipBoard* clipBoard = KvCalcClipBoardIfAny())
    if (clipBoard->Holds(calculation))
      clipBoard->Clear();
  DoNotify(calculation, cnDestroying, nullptr);
}

void TkvCalcCollection::DoNotify(TkvCalculation* calculation, int code, void* data) {
  if (OnNotify)
    OnNotify(calculation, code, data);
  if (code == cnSaved && OnSaved)
    OnSaved(calculation);
}

void TkvCalcCollection::DoEditModeChanged(TkvCalculation* calculation) {
  if (OnEditModeChanged)
    OnEditModeChanged(calculation);
}

void TkvCalcCollection::DoStateChanged(TkvCalculation* calculation) {
  if (OnStateChanged)
    OnStateChanged(calculation);
}

void TkvCalcCollection::WatchCalcStatus(TkvCalculation* calculation) {
  // A load that ends while the collection goes has nobody left to watch for.
  if (FDestroying)
    return;
  FUpdater->Add(calculation);
}
