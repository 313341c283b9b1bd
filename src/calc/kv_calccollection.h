#pragma once
// The calculations open in the program: the collection owns them, forwards their
// notifications to one set of handlers, finds them by id or local file name, lends them
// its cache, and keeps the server status of queued and running ones up to date through
// its status thread.
//
// Threads: the collection and its handlers belong to the main thread. The status thread
// refreshes on its own handle of the collection's connection and delivers notification 2
// on the main thread; whenever the main thread waits for it (Remove, destruction) it keeps
// serving those hand-offs, and the thread lets go of a calculation before it hands off its
// notification, so neither side can wait for the other for ever (not even a handler of that
// notification that frees the calculation).

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "calc/kv_calculation.h"

class T_kv_Cache;
class TkvConnection;
class TkvCalcCollection;

// Refreshes the status of the calculations it watches once per period. Created idle; the
// first Add starts the thread, which runs until Stop.
class TCalcStatusUpdater {
public:
  static constexpr int DefaultPeriod = 60000;  // ms

  explicit TCalcStatusUpdater(TkvCalcCollection* collection);
  // Stops the thread and waits for it (serving hand-offs on the main thread).
  ~TCalcStatusUpdater();

  TCalcStatusUpdater(const TCalcStatusUpdater&) = delete;
  TCalcStatusUpdater& operator=(const TCalcStatusUpdater&) = delete;

  TkvCalcCollection* Collection() const { return FCollection; }
  TkvConnection* Connection() const;
  // Raises once the thread runs (unless it is the same connection).
  void SetConnection(TkvConnection* connection);
  // Time between two passes; the first pass comes one period after the start. Takes
  // effect from the next wait.
  int Period() const { return FPeriod.load(); }
  void SetPeriod(int ms);

  // Any thread. Only queued (1) or running (7) calculations; needs a connection. The first
  // Add starts the thread.
  void Add(TkvCalculation* calculation);
  // Main thread. Waits while the thread refreshes this calculation, then forgets it; after
  // Remove the thread never touches it again.
  void Remove(TkvCalculation* calculation);
  // Ends the thread soon; it does not start again.
  void Stop();
  // Stop, then wait until the thread has ended (serving hand-offs on the main thread).
  void StopAndWait();

  bool Started() const;
  bool Stopped() const { return FTerminated.load(); }
  int WorkCount() const;
  int WatchCount() const;
  bool IsWatched(const TkvCalculation* calculation) const;
  // Passes begun since the start (a pass refreshes every watched calculation once).
  int PassCount() const { return FPasses.load(); }

  static const QString WrongStatus;       // "В очедь проверки можно добавлять ..."
  static const QString NoConnection;      // "Для объекта обновления статусов не установлено подключение."
  static const QString ConnectionLocked;  // "Для объекта обновления статусов необходимо установить ..."

private:
  void Execute();
  void UpdateAll();

  TkvCalcCollection* FCollection;
  mutable std::mutex FLock;           // guards the lists, Current, the connection and the stop signal
  std::condition_variable FStopEvent; // signalled only to stop
  bool FStopSignalled = false;
  std::atomic<bool> FTerminated{false};
  std::vector<TkvCalculation*> FWatchList;
  std::vector<TkvCalculation*> FWorkList;
  TkvCalculation* FCurrent = nullptr;
  TkvConnection* FConnection = nullptr;
  std::atomic<int> FPeriod{DefaultPeriod};
  std::atomic<int> FPasses{0};
  std::atomic<bool> FRunning{false};  // the thread is inside Execute
  std::thread FThread;
  bool FStarted = false;              // under FLock
};

class TkvCalcCollection : public QObject, public IkvCalcOwner {
  Q_OBJECT
public:
  using TCalcEvent = std::function<void(TkvCalculation* calculation)>;
  using TCalcNotifyEvent = std::function<void(TkvCalculation* calculation, int code, void* data)>;

  explicit TkvCalcCollection(QObject* owner = nullptr);
  // Stops the status thread, then frees the calculations (each through its
  // BeforeDestruction, so a running operation ends first).
  ~TkvCalcCollection() override;

  TkvConnection* Connection() const { return FConnection; }
  void SetConnection(TkvConnection* connection);
  T_kv_Cache* Cache() const { return FCache; }
  void SetCache(T_kv_Cache* cache) { FCache = cache; }
  TCalcStatusUpdater* Updater() const { return FUpdater.get(); }
  bool Destroying() const { return FDestroying; }

  // In the order they were created.
  int Count() const { return static_cast<int>(FItems.size()); }
  TkvCalculation* Items(int index) const { return FItems.at(static_cast<size_t>(index)); }
  // Exact comparison.
  TkvCalculation* FindByID(const QString& id) const;
  // Local calculations only; the name compared ignoring case.
  TkvCalculation* FindByFileName(const QString& fileName) const;

  TCalcEvent OnEditModeChanged;
  TCalcEvent OnStateChanged;
  TCalcNotifyEvent OnNotify;
  TCalcEvent OnSaved;

  // ---- what the calculations call ----
  TkvCalcCollection* AsCollection() override { return this; }
  void CalcInserted(TkvCalculation* calculation) override;
  void CalcRemoved(TkvCalculation* calculation) override;
  // OnNotify, then OnSaved for code 5.
  void DoNotify(TkvCalculation* calculation, int code, void* data) override;
  void DoEditModeChanged(TkvCalculation* calculation) override;
  void DoStateChanged(TkvCalculation* calculation) override;
  T_kv_Cache* GetCache() const override { return FCache; }
  void WatchCalcStatus(TkvCalculation* calculation) override;

private:
  TkvConnection* FConnection = nullptr;
  std::vector<TkvCalculation*> FItems;
  T_kv_Cache* FCache = nullptr;
  std::unique_ptr<TCalcStatusUpdater> FUpdater;
  std::atomic<bool> FDestroying{false};  // read by load threads that finish late
};
