#pragma once
// A small pool of worker threads that runs a batch of actions in parallel. An owner
// derives from TkvMultiThreadActions, creates the run's actions in FillActions (each
// queues itself) and listens to the events. An action either decides in CanExecute whether
// it may run yet, so actions that depend on others simply wait in the queue (the workers
// walk the queue for one that may), or names the actions it waits for (AddPrerequisite):
// it is then handed out, in queue order, once the last of them has run, and nobody walks
// the queue for it. A run of thousands of dependent actions needs the second way.
//
// Threads: CanExecute, Started and Finished run under the pool lock (an action may read
// and update shared dependency data there); Execute runs outside it on a worker. Without
// SyncEvents OnProgress and OnFinish run on a worker; with it they run on the main thread,
// which keeps serving them wherever it waits for the workers (WaitForThreads), so the two
// never wait for each other.

#include "core/kv_poolallocator.h"
#include "core/kv_xmlpool.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <queue>
#include <thread>
#include <utility>
#include <vector>

class TkvMultiThreadActions;
class TmtaList;

// The pool's lock: recursive, as std::recursive_mutex, but a thread that finds it taken
// spins a little before it sleeps. The pool holds it for well under a microsecond per
// action, while a sleeping waiter took tens of microseconds to wake: once a few workers
// queued for it, every hand-over paid for a wake-up and short actions ran one at a time.
class TkvPoolMutex {
public:
  TkvPoolMutex() = default;
  TkvPoolMutex(const TkvPoolMutex&) = delete;
  TkvPoolMutex& operator=(const TkvPoolMutex&) = delete;

  void lock();
  bool try_lock();
  void unlock();

  // How long a waiter spins before it sleeps (in pauses): none where more threads than
  // processors wait for it, as a preempted holder keeps them waiting longer than a spin.
  void SetSpins(int spins) { FSpins.store(spins, std::memory_order_relaxed); }

private:
  bool TryAcquire() {
    int expected = 0;
    return FState.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
  }
  void AcquireSlow();

  // 0 free, 1 held, 2 held and a thread may sleep on it
  std::atomic<int> FState{0};
  std::atomic<std::thread::id> FOwner{};
  std::atomic<int> FSpins{200};
  int FDepth = 0;  // the owner's
};

// One unit of work. Owned by the queue while it waits, by the worker while it runs; the
// pool frees it when it has run or when the run ends without it.
class TmtaAction {
public:
  // Not queued.
  TmtaAction();
  // Queued at the tail of the pool's queue (under the pool lock).
  explicit TmtaAction(TkvMultiThreadActions* pool);
  // Leaves the queue it is still in.
  virtual ~TmtaAction();

  TmtaAction(const TmtaAction&) = delete;
  TmtaAction& operator=(const TmtaAction&) = delete;

  // A run makes thousands on the main thread and its workers free them: cut from the
  // thread's small-object blocks, a free is a count on its block rather than a call into
  // the heap of the thread that made it, which every worker then queued for.
  static void* operator new(size_t size) { return KvXMLPool::AllocateAligned(size); }
  static void operator delete(void* p, size_t size) noexcept { KvXMLPool::FreeAligned(p, size); }

  TmtaAction* Next() const { return FNext; }
  TmtaAction* Prev() const { return FPrev; }
  // Set once when the worker running the action is told to stop; Execute may poll it.
  bool Cancelled() const { return FCancelled.load(); }

  // Hooks, under the pool lock: the worker took the action; the action has run
  // (successfully or not) and is about to be freed.
  virtual void Started() {}
  virtual void Finished() {}
  // The work itself, on a worker, outside the pool lock.
  virtual void Execute() {}
  // Called at most once, from the thread that stops the run, while Execute may still run.
  virtual void Cancel() {}
  // The name in error messages; the class name by default.
  virtual QString GetName() const;
  // Whether the action may run now; under the pool lock.
  virtual bool CanExecute() { return true; }

  // Execute and CanExecute with their failures raised again as Exception with
  // "<name>-[<operation>]\r\n<message>". Anything that is not an exception object passes
  // unchanged.
  void RunExecute();
  bool RunCanExecute();

  // The queued action is handed out once every prerequisite has run (or was freed unrun),
  // without CanExecute being asked; several such actions ready at once go in queue order.
  // With the pool lock held from the action's construction on (FillActions holds it); the
  // prerequisite is alive (queued or running). Null and the action itself are ignored.
  void AddPrerequisite(TmtaAction* prerequisite);
  // Handed out by prerequisites even without any.
  void UsePrerequisites();
  // Among actions handed out by prerequisites that are ready together, a higher priority
  // goes first; set before the action is queued or while the queue fills. Among equals,
  // the one with the longest chain of actions waiting on it goes first (the pool measures
  // the chains once the queue is filled), then queue order: the workers start early on
  // what the end of the run waits for.
  int Priority = 0;
  bool UsesPrerequisites() const { return FScheduled; }
  // Prerequisites that have not run yet.
  int PendingPrerequisites() const { return FPending; }
  // The most actions on one chain that starts here and follows the actions waiting
  // for it (1 for none), as measured when the queue was filled; 0 before.
  uint32_t ChainLength() const { return FChain; }

private:
  friend class TmtaList;
  friend class TkvActionThread;

  void SetCancelled() { FCancelled.store(true); }

  TmtaAction* FNext = nullptr;
  TmtaAction* FPrev = nullptr;
  TmtaList* FList = nullptr;  // the queue the action is linked in
  TmtaList* FHome = nullptr;  // the queue it was appended to; stays while it runs
  uint64_t FSeq = 0;          // its place in FHome's order of appending
  // Actions waiting for this one, by their place (a freed one is found no more). Filled on
  // the main thread and freed with the action on a worker: from the small-object blocks,
  // not the main thread's heap, which every worker then queued for.
  std::vector<uint64_t, TkvPoolAllocator<uint64_t>> FDependents;
  int FPending = 0;
  uint32_t FChain = 0;
  bool FScheduled = false;
  bool FSeen = false;       // FHome has taken note that it waits for prerequisites
  bool FInReady = false;    // in FHome's ready queue
  std::atomic<bool> FCancelled{false};
};

// The queue of waiting actions: a doubly linked list that owns them, guarded by the pool's
// lock (shared, not owned). Append, Unlink and Clear do not lock.
class TmtaList {
public:
  explicit TmtaList(TkvPoolMutex* lock);
  // Frees the actions still queued.
  ~TmtaList();

  TmtaList(const TmtaList&) = delete;
  TmtaList& operator=(const TmtaList&) = delete;

  TmtaAction* Head() const { return FHead; }
  TmtaAction* Tail() const { return FTail; }
  int Count() const { return FCount; }
  // Set on every unlock while the queue is not empty, reset while it is empty.
  bool ItemsSignalled() const { return FItemsEvent.load(); }

  void LockList();
  void UnlockList();

  // At the tail; the new count.
  int Append(TmtaAction* action);
  int Add(TmtaAction* action);
  // From any position; the new count. Nothing for an action of another list.
  int Unlink(TmtaAction* action);
  // Frees every action, from the head.
  void Clear();
  void ClearLocked();

  // Queued actions asked by CanExecute (those not handed out by prerequisites).
  int PollingCount() const { return FPolling; }
  // Takes note of the actions that started waiting for prerequisites since the last look.
  void Admit();
  // Of the actions whose prerequisites have all run, the one of highest priority queued
  // first; null for none. Left linked: the caller unlinks and takes it.
  TmtaAction* NextReady();
  // Whether an action handed out by prerequisites may go now.
  static bool IsReady(const TmtaAction* action) { return action->FScheduled && action->FSeen && action->FPending == 0; }
  // The action has run: what waits for it counts one prerequisite fewer.
  void Release(TmtaAction* finished);
  // Forgets the places of actions freed before the oldest one queued; only while none runs.
  void Trim();
  // Actions handed out by prerequisites that may be ready now (some may have gone meanwhile).
  size_t ReadyCount() const { return FReady.size() + FUnseen.size(); }
  // Leaves the action to be freed without the lock: its prerequisite bookkeeping is done
  // here and it no longer belongs to the list.
  void Detach(TmtaAction* action);
  // Measures every queued action's chain of waiting actions (ChainLength); with the lock
  // held, before the actions are first handed out.
  void MeasureChains();

private:
  friend class TmtaAction;

  TmtaAction* At(uint64_t seq) const;
  void PushReady(TmtaAction* action);
  void Forget(TmtaAction* action);

  TkvPoolMutex* FLock;
  TmtaAction* FHead = nullptr;
  TmtaAction* FTail = nullptr;
  int FCount = 0;
  int FPolling = 0;
  std::atomic<bool> FItemsEvent{false};
  uint64_t FNextSeq = 0;
  uint64_t FFirstSeq = 0;  // the place of FBySeq's first entry
  std::vector<TmtaAction*> FBySeq;
  std::vector<uint64_t> FUnseen;
  // (minus the priority and chain, place): the top is the highest priority, then the
  // longest chain, queued first
  std::priority_queue<std::pair<int64_t, uint64_t>, std::vector<std::pair<int64_t, uint64_t>>, std::greater<>> FReady;
};

// A worker of the pool: listed in the pool's thread list before it starts (under the pool's
// lock), and frees itself when it ends, leaving the list.
class TmtaThread {
public:
  TkvMultiThreadActions* Pool() const { return FPool; }
  bool Terminated() const { return FTerminated.load(); }
  // Tells the thread to end; TerminatedSet runs on the calling thread.
  void Terminate();
  // Starts the system thread of a listed thread; the thread may be gone when this returns.
  void Start();

protected:
  explicit TmtaThread(TkvMultiThreadActions* pool);
  // Leaves the pool's thread list (the last one to leave ends the run).
  virtual ~TmtaThread();

  // Puts the complete object in the pool's thread list; with the pool lock held.
  void List();
  virtual void Execute() = 0;
  virtual void TerminatedSet() {}

private:
  friend class TkvMultiThreadActions;
  void ThreadProc();

  TkvMultiThreadActions* FPool;
  std::atomic<bool> FTerminated{false};
  bool FRegistered = false;  // in the pool's thread list
};

class TkvActionThread : public TmtaThread {
public:
  // A worker listed in the pool, not started; with the pool lock held.
  static TkvActionThread* Create(TkvMultiThreadActions* pool);

  TmtaAction* CurrentAction() const { return FCurrentAction; }

protected:
  explicit TkvActionThread(TkvMultiThreadActions* pool);

  void Execute() override;
  // Cancels the running action (once).
  void TerminatedSet() override;

private:
  void RunAction();

  TmtaAction* FCurrentAction = nullptr;  // set and cleared under the pool lock
  uint64_t FSeenPulse = 0;               // the pool's pulse when the queue was last looked at
  int FResultCode = 0;                   // 1 success, -1 failure
  QString FErrorText;
  std::mutex FLock;
};

class TkvMultiThreadActions : public QObject {
public:
  using TProgressEvent = std::function<void(TkvMultiThreadActions* sender, int queued, int done)>;
  using TNotifyEvent = std::function<void(TkvMultiThreadActions* sender)>;
  using TErrorEvent = std::function<void(TkvMultiThreadActions* sender, const QString& errorText)>;

  // Run results.
  static constexpr int ResultDone = 0;
  static constexpr int ResultStopped = 1;
  static constexpr int ResultFailed = 2;

  static const QString UnknownError;  // "Неизвестная ошибка."
  static const QString RunFromWorker;

  explicit TkvMultiThreadActions(QObject* owner = nullptr, bool syncEvents = false);
  // Stops and waits for the workers, then frees the actions still queued. A derived class
  // whose hooks or handlers must not run half-destroyed calls StopAndWait in its own
  // destructor. An OnFinish handler on a worker (without SyncEvents) may free the pool.
  ~TkvMultiThreadActions() override;

  // Ends a previous run (stop and wait), lets FillActions queue the run's actions and
  // starts the workers. Without actions no worker starts and no event fires.
  void Run();
  // Ends the run soon: running actions are cancelled, queued ones are freed unrun.
  void Stop();
  void StopAndWait();
  // Waits until every worker has left and the run's finishing step is over; on the main
  // thread it serves the workers' hand-offs meanwhile. Does not wait on a worker of this
  // pool (it would wait for itself).
  void WaitForThreads();

  // What the workers call. GetNextAction: 1 an action was taken, 0 none may run now, 2
  // leave; seenPulse, when given, gets the pulse its look at the queue saw. ActionDone frees
  // the action: 1 go on at once, 2 leave. Given seenPulse, ActionDone also takes the next
  // action under the same lock and answers as GetNextAction.
  int GetNextAction(TmtaAction*& action, uint64_t* seenPulse = nullptr);
  int ActionDone(TmtaAction*& action, int resultCode, const QString& errorText, uint64_t* seenPulse = nullptr);
  // A worker leaves; the last one frees the actions still queued and fires OnFinish.
  void RemoveThread(TmtaThread* thread);

  TmtaList* Queue() { return &FQueue; }
  TkvPoolMutex& Lock() { return FLock; }

  bool SyncEvents() const { return FSyncEvents; }
  // Workers a run starts: twice the processors by default.
  int ThreadCount() const { return FThreadCount; }
  void SetThreadCount(int count);
  // 2 x processors, at least 1.
  static int ThreadCountFor(int processors);
  // Runs of any pool that keep the C library's heap for their workers: from the start of
  // their workers until the last has left, or a failed start.
  static int HeapHoldingRuns();
  // Percent of the run's actions done: done of (done + queued + running), 0..100; 100
  // only once all are done.
  static int ProgressPercent(int done, int total);

  // Read under the lock.
  bool Stopping() const;
  int Queued() const;
  int Done() const;
  int Running() const;
  int Result() const;
  int RunState() const;  // -1 idle, 0 running
  int LastPercent() const;
  QString ErrorText() const;
  int ThreadsAlive() const;
  int StartedThreads() const;
  // True while workers of a run are alive or finishing.
  bool Busy() const;

  TProgressEvent OnProgress;
  TNotifyEvent OnStart;
  TNotifyEvent OnFinish;
  TErrorEvent OnError;

protected:
  // The owner creates the run's actions here (the queue is locked).
  virtual void FillActions() {}
  virtual void DoProgress(int queued, int done);
  virtual void DoStart();
  virtual void DoFinish();
  // Fires OnError with ErrorText; the pool itself never calls it.
  virtual void DoError();

private:
  void StartThreads();
  // A listed worker that never started leaves the list and is freed; finish: as the last
  // worker to leave, it may end the run.
  void DropUnstarted(TmtaThread* thread, bool finish);
  void StopThreads();  // with the lock held
  bool ProgressChanged();
  // With SyncEvents on the main thread, else here. A failing callback fails the run.
  void RunCallback(const std::function<void()>& callback);
  void Fail(const QString& message);  // with the lock held
  // Wakes `count` waiting workers (every one for a negative count).
  void PulseWorkEvent(int count = -1);
  // Workers wait here for at most `ms` for a pulse after the one seen when they last looked
  // at the queue (the pulse read under the lock).
  void WaitWorkEvent(int ms, uint64_t seen);
  void JoinHandles();
  bool OnOwnWorker() const;
  // The heap kept for the run's workers goes back to the library's defaults; with the lock held.
  void ReleaseHeld();

  friend class TkvActionThread;
  friend class TmtaThread;

  mutable TkvPoolMutex FLock;
  std::vector<TmtaThread*> FThreads;
  TmtaList FQueue;
  bool FStopping = false;
  int FThreadCount = 1;
  int FQueued = 0;
  int FDone = 0;
  int FLastPercent = 0;
  int FRunState = -1;
  int FRunning = 0;
  int FResult = ResultDone;
  bool FSyncEvents = false;
  int FStartedThreads = 0;
  QString FErrorText;
  bool FFinishing = false;        // the last worker runs the finishing step
  bool FThreadsEnded = false;     // ThreadsEndedEvent
  bool FHeapHeld = false;         // from the start of the workers until the last has left
  std::vector<std::thread> FHandles;  // system threads of the workers, joined when they ended

  // WorkEvent: idle workers sleep on the pulse counter
  std::atomic<uint32_t> FWorkPulse{0};
  std::atomic<int> FWorkWaiters{0};
};
