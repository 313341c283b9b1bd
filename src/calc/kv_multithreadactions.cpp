// The worker-thread pool.

#include "calc/kv_multithreadactions.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <system_error>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef __linux__
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "core/kv_mainthread.h"
#include "platform/sysutils.h"

const QString TkvMultiThreadActions::UnknownError = QStringLiteral("Неизвестная ошибка.");
const QString TkvMultiThreadActions::RunFromWorker =
    QStringLiteral("Нельзя запустить пул потоков из его собственного потока.");

namespace kv_multithreadactions_impl {

// The pool whose worker the current thread is (null elsewhere).
thread_local const TkvMultiThreadActions* CurrentPool = nullptr;

// An idle worker looks at the queue again after at most this long.
constexpr int IdleWaitMs = 5;

QString WrappedMessage(const TmtaAction* action, const char* operation, const QString& message) {
  return Format(QStringLiteral("%s-[%s]\r\n%s"), {action->GetName(), operation, message});
}

// While any pool runs, the C library keeps what is freed and grows its heaps in large steps:
// giving memory back after each large free, faulting it in again and growing a worker's heap
// a little at a time (each step holds up every thread's page faults) took much of the
// workers' time. The library's defaults come back when the last run ends.
std::mutex HeapLock;
int HeapHolders = 0;

void HoldHeap() {
  std::lock_guard<std::mutex> guard(HeapLock);
  if (HeapHolders++ > 0)
    return;
#ifdef __GLIBC__
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  mallopt(M_TOP_PAD, 64 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
}

void ReleaseHeap() {
  std::lock_guard<std::mutex> guard(HeapLock);
  if (HeapHolders == 0 || --HeapHolders > 0)
    return;
#ifdef __GLIBC__
  constexpr int DefaultThreshold = 128 * 1024;
  mallopt(M_TRIM_THRESHOLD, DefaultThreshold);
  mallopt(M_TOP_PAD, DefaultThreshold);
  mallopt(M_MMAP_THRESHOLD, DefaultThreshold);
#endif
}

}  // namespace kv_multithreadactions_impl

// -------------------------------------------------------------------------- TkvPoolMutex

namespace kv_multithreadactions_impl {

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

void SleepOn(std::atomic<int>& state, int value) {
#ifdef __linux__
  syscall(SYS_futex, reinterpret_cast<int*>(&state), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
#else
  state.wait(value);
#endif
}

void WakeOne(std::atomic<int>& state) {
#ifdef __linux__
  syscall(SYS_futex, reinterpret_cast<int*>(&state), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
#else
  state.notify_one();
#endif
}

// Sleeps while the word still holds the value, at most ms (a wake or a signal may end it
// sooner).
void SleepOnFor(std::atomic<uint32_t>& word, uint32_t value, int ms) {
#ifdef __linux__
  const timespec timeout{ms / 1000, long(ms % 1000) * 1000000L};
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, value, &timeout, nullptr, 0);
#else
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (word.load() == value && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::microseconds(100));
#endif
}

// Wakes `count` sleepers on the word (every one for a negative count).
void WakeOn(std::atomic<uint32_t>& word, int count) {
#ifdef __linux__
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count < 0 ? INT_MAX : count, nullptr,
          nullptr, 0);
#else
  (void)word, (void)count;  // the sleepers look at the word themselves
#endif
}

}  // namespace kv_multithreadactions_impl

void TkvPoolMutex::lock() {
  const std::thread::id self = std::this_thread::get_id();
  // only this thread can have written its own id
  if (FOwner.load(std::memory_order_relaxed) == self) {
    ++FDepth;
    return;
  }
  if (!TryAcquire())
    AcquireSlow();
  FOwner.store(self, std::memory_order_relaxed);
  FDepth = 1;
}

bool TkvPoolMutex::try_lock() {
  const std::thread::id self = std::this_thread::get_id();
  if (FOwner.load(std::memory_order_relaxed) == self) {
    ++FDepth;
    return true;
  }
  if (!TryAcquire())
    return false;
  FOwner.store(self, std::memory_order_relaxed);
  FDepth = 1;
  return true;
}

void TkvPoolMutex::unlock() {
  if (--FDepth > 0)
    return;
  FOwner.store(std::thread::id(), std::memory_order_relaxed);
  if (FState.exchange(0, std::memory_order_release) == 2)
    kv_multithreadactions_impl::WakeOne(FState);
}

void TkvPoolMutex::AcquireSlow() {
  const int spins = FSpins.load(std::memory_order_relaxed);
  for (int i = 0; i < spins; ++i) {
    if (FState.load(std::memory_order_relaxed) == 0 && TryAcquire())
      return;
    kv_multithreadactions_impl::CpuRelax();
  }
  // marked as having a sleeper, so the holder's unlock wakes one
  while (FState.exchange(2, std::memory_order_acquire) != 0)
    kv_multithreadactions_impl::SleepOn(FState, 2);
}

// ---------------------------------------------------------------------------- TmtaAction

TmtaAction::TmtaAction() = default;

TmtaAction::TmtaAction(TkvMultiThreadActions* pool) {
  if (pool)
    pool->Queue()->Add(this);
}

TmtaAction::~TmtaAction() {
  // An owner that frees a queued action itself must not leave it dangling in the queue,
  // nor in the lists of those it waited for.
  if (TmtaList* home = FHome) {
    home->LockList();
    home->Unlink(this);
    home->Release(this);
    home->Forget(this);
    home->UnlockList();
  }
}

QString TmtaAction::GetName() const { return ClassNameOf(this); }

void TmtaAction::RunExecute() {
  try {
    Execute();
  } catch (const std::exception& e) {
    throw Exception(kv_multithreadactions_impl::WrappedMessage(this, "Execute", ExceptionMessage(e)));
  }
}

void TmtaAction::AddPrerequisite(TmtaAction* prerequisite) {
  UsePrerequisites();
  if (!prerequisite || prerequisite == this || !FHome)
    return;
  prerequisite->FDependents.push_back(FSeq);
  ++FPending;
}

void TmtaAction::UsePrerequisites() {
  if (FScheduled)
    return;
  FScheduled = true;
  if (TmtaList* list = FList) {
    --list->FPolling;
    list->FUnseen.push_back(FSeq);
  }
}

bool TmtaAction::RunCanExecute() {
  try {
    return CanExecute();
  } catch (const std::exception& e) {
    throw Exception(kv_multithreadactions_impl::WrappedMessage(this, "CanExecute", ExceptionMessage(e)));
  }
}

// ------------------------------------------------------------------------------ TmtaList

TmtaList::TmtaList(TkvPoolMutex* lock) : FLock(lock) {}

TmtaList::~TmtaList() { Clear(); }

void TmtaList::LockList() { FLock->lock(); }

void TmtaList::UnlockList() {
  FItemsEvent.store(FCount > 0);
  FLock->unlock();
}

int TmtaList::Append(TmtaAction* action) {
  if (!action || action->FList)
    return FCount;
  if (!action->FHome) {
    action->FHome = this;
    action->FSeq = FNextSeq++;
    FBySeq.push_back(action);
  }
  if (action->FScheduled)
    FUnseen.push_back(action->FSeq);
  else
    ++FPolling;
  action->FList = this;
  action->FPrev = FTail;
  action->FNext = nullptr;
  if (FTail)
    FTail->FNext = action;
  else
    FHead = action;
  FTail = action;
  return ++FCount;
}

int TmtaList::Add(TmtaAction* action) {
  LockList();
  const int count = Append(action);
  UnlockList();
  return count;
}

int TmtaList::Unlink(TmtaAction* action) {
  if (!action || action->FList != this)
    return FCount;
  if (action->FPrev)
    action->FPrev->FNext = action->FNext;
  else
    FHead = action->FNext;
  if (action->FNext)
    action->FNext->FPrev = action->FPrev;
  else
    FTail = action->FPrev;
  action->FPrev = action->FNext = nullptr;
  action->FList = nullptr;
  if (!action->FScheduled)
    --FPolling;
  return --FCount;
}

void TmtaList::Clear() {
  while (TmtaAction* action = FHead) {
    Unlink(action);
    delete action;
  }
  FReady = {};
  FUnseen.clear();
}

TmtaAction* TmtaList::At(uint64_t seq) const {
  if (seq < FFirstSeq || seq - FFirstSeq >= FBySeq.size())
    return nullptr;
  return FBySeq[size_t(seq - FFirstSeq)];
}

void TmtaList::Forget(TmtaAction* action) {
  if (At(action->FSeq) == action)
    FBySeq[size_t(action->FSeq - FFirstSeq)] = nullptr;
}

void TmtaList::Trim() {
  const uint64_t first = FHead ? FHead->FSeq : FNextSeq;
  if (first <= FFirstSeq)
    return;
  FBySeq.erase(FBySeq.begin(), FBySeq.begin() + std::ptrdiff_t(std::min<uint64_t>(first - FFirstSeq, FBySeq.size())));
  FFirstSeq = first;
  if (FCount == 0)
    FReady = {};
}

void TmtaList::Admit() {
  for (const uint64_t seq : FUnseen) {
    TmtaAction* action = At(seq);
    if (!action || action->FList != this || action->FSeen)
      continue;
    action->FSeen = true;
    if (action->FPending == 0)
      PushReady(action);
  }
  FUnseen.clear();
}

void TmtaList::PushReady(TmtaAction* action) {
  if (action->FInReady)
    return;
  action->FInReady = true;
  FReady.emplace(-(int64_t(action->Priority) * (int64_t(1) << 32) + int64_t(action->FChain)), action->FSeq);
}

void TmtaList::MeasureChains() {
  if (FPolling == FCount)
    return;  // none is handed out by prerequisites
  // One more than the longest of those waiting for it. Walked from the last place back,
  // most find those measured already (they were made later); the rest go down a path of
  // unmeasured ones first, kept on a stack rather than by recursion, however long the
  // chains. Nothing is allocated but the stack: this walk holds up the start of every run.
  constexpr uint32_t OnPath = UINT32_MAX;
  for (TmtaAction* action = FHead; action; action = action->FNext)
    action->FChain = 0;
  std::vector<TmtaAction*> path;
  for (size_t i = FBySeq.size(); i-- > 0;) {
    TmtaAction* start = FBySeq[i];
    if (!start || start->FList != this || start->FChain != 0)
      continue;
    start->FChain = OnPath;
    path.push_back(start);
    while (!path.empty()) {
      TmtaAction* action = path.back();
      TmtaAction* next = nullptr;
      uint32_t longest = 0;
      for (const uint64_t seq : action->FDependents) {
        TmtaAction* dependent = At(seq);
        if (!dependent || dependent->FList != this || dependent->FChain == OnPath)
          continue;  // gone, running, or a wait in a circle
        if (dependent->FChain == 0) {
          next = dependent;
          break;
        }
        longest = std::max(longest, dependent->FChain);
      }
      if (next) {
        next->FChain = OnPath;
        path.push_back(next);
        continue;
      }
      action->FChain = longest + 1;
      path.pop_back();
    }
  }
  // queued but not at its place (appended to this queue after another)
  for (TmtaAction* action = FHead; action; action = action->FNext)
    if (action->FChain == 0)
      action->FChain = 1;
}

TmtaAction* TmtaList::NextReady() {
  Admit();
  while (!FReady.empty()) {
    TmtaAction* action = At(FReady.top().second);
    FReady.pop();
    if (!action)
      continue;
    action->FInReady = false;
    // taken by a walk of the queue meanwhile, or given a prerequisite after it was pushed
    if (action->FList == this && IsReady(action))
      return action;
  }
  return nullptr;
}

void TmtaList::Release(TmtaAction* finished) {
  for (const uint64_t seq : finished->FDependents) {
    TmtaAction* action = At(seq);
    if (!action || action->FPending == 0)
      continue;
    if (--action->FPending == 0 && action->FSeen && action->FList == this)
      PushReady(action);
  }
  finished->FDependents.clear();
}

void TmtaList::Detach(TmtaAction* action) {
  Unlink(action);
  Release(action);
  Forget(action);
  action->FHome = nullptr;
}

void TmtaList::ClearLocked() {
  LockList();
  Clear();
  UnlockList();
}

// ---------------------------------------------------------------------------- TmtaThread

TmtaThread::TmtaThread(TkvMultiThreadActions* pool) : FPool(pool) {}

TmtaThread::~TmtaThread() {
  if (FRegistered)
    FPool->RemoveThread(this);
}

void TmtaThread::List() {
  FRegistered = true;
  FPool->FThreads.push_back(this);
}

void TmtaThread::Start() {
  TkvMultiThreadActions* pool = FPool;
  std::thread handle([this] { ThreadProc(); });
  std::lock_guard<TkvPoolMutex> guard(pool->FLock);
  pool->FHandles.push_back(std::move(handle));
}

void TmtaThread::Terminate() {
  FTerminated.store(true);
  TerminatedSet();
}

void TmtaThread::ThreadProc() {
  kv_multithreadactions_impl::CurrentPool = FPool;
  try {
    Execute();
  } catch (...) {
    // a worker never takes the program down; the pool records action failures itself
  }
  // Leave the pool while still whole: the pool may terminate listed threads until then.
  FRegistered = false;
  FPool->RemoveThread(this);
  delete this;
  kv_multithreadactions_impl::CurrentPool = nullptr;
}

// ----------------------------------------------------------------------- TkvActionThread

TkvActionThread::TkvActionThread(TkvMultiThreadActions* pool) : TmtaThread(pool) {}

TkvActionThread* TkvActionThread::Create(TkvMultiThreadActions* pool) {
  auto* thread = new TkvActionThread(pool);
  thread->List();
  return thread;
}

void TkvActionThread::Execute() {
  TkvMultiThreadActions* pool = Pool();
  int r = Terminated() ? 2 : pool->GetNextAction(FCurrentAction, &FSeenPulse);
  while (r != 2) {
    if (r == 1) {
      // A stop that came between the take and here still gets the action back to the
      // pool (Finished, freed), only unrun.
      if (!Terminated()) {
        RunAction();
      } else {
        FResultCode = 1;
        FErrorText.clear();
      }
      // the finished action goes back and the next comes out under one lock: short
      // actions spent much of their time queueing for it
      r = pool->ActionDone(FCurrentAction, FResultCode, FErrorText, &FSeenPulse);
      continue;
    }
    if (Terminated())
      break;
    pool->WaitWorkEvent(kv_multithreadactions_impl::IdleWaitMs, FSeenPulse);
    r = Terminated() ? 2 : pool->GetNextAction(FCurrentAction, &FSeenPulse);
  }
}

void TkvActionThread::RunAction() {
  FErrorText.clear();
  FResultCode = 1;
  try {
    FCurrentAction->RunExecute();
  } catch (const std::exception& e) {
    FErrorText = ExceptionMessage(e);
    FResultCode = -1;
  } catch (...) {
    FErrorText = TkvMultiThreadActions::UnknownError;
    FResultCode = -1;
  }
}

void TkvActionThread::TerminatedSet() {
  std::lock_guard<std::mutex> guard(FLock);
  TmtaAction* action = FCurrentAction;
  if (action && !action->Cancelled()) {
    action->SetCancelled();
    try {
      action->Cancel();
    } catch (...) {
      // the run stops anyway; a failing cancel hook must not break the stop
    }
  }
}

// ----------------------------------------------------------------- TkvMultiThreadActions

TkvMultiThreadActions::TkvMultiThreadActions(QObject* owner, bool syncEvents)
    : QObject(owner), FQueue(&FLock), FSyncEvents(syncEvents) {
  FThreadCount = ThreadCountFor(static_cast<int>(std::thread::hardware_concurrency()));
}

TkvMultiThreadActions::~TkvMultiThreadActions() {
  StopAndWait();
  if (OnOwnWorker()) {
    // freed by the OnFinish of the worker that ended the run: the others have left, and
    // this one must not come back to the pool once the handler returns
    JoinHandles();
    kv_multithreadactions_impl::CurrentPool = nullptr;
  }
  std::lock_guard<TkvPoolMutex> guard(FLock);
  FQueue.Clear();
  ReleaseHeld();
}

int TkvMultiThreadActions::ThreadCountFor(int processors) { return std::max(1, 2 * processors); }

int TkvMultiThreadActions::HeapHoldingRuns() {
  std::lock_guard<std::mutex> guard(kv_multithreadactions_impl::HeapLock);
  return kv_multithreadactions_impl::HeapHolders;
}

void TkvMultiThreadActions::SetThreadCount(int count) {
  std::lock_guard<TkvPoolMutex> guard(FLock);
  FThreadCount = std::max(1, count);
}

int TkvMultiThreadActions::ProgressPercent(int done, int total) {
  if (total <= 0 || done <= 0)
    return 0;
  if (done >= total)
    return 100;
  // Round as the run-time library does (ties to even); 100 only when all is done.
  return std::min(99, static_cast<int>(std::nearbyint(100.0 * done / total)));
}

bool TkvMultiThreadActions::OnOwnWorker() const { return kv_multithreadactions_impl::CurrentPool == this; }

void TkvMultiThreadActions::Run() {
  if (OnOwnWorker())
    throw Exception(RunFromWorker);
  StopAndWait();
  {
    std::lock_guard<TkvPoolMutex> guard(FLock);
    FQueue.Trim();
    FStopping = false;
    FQueued = FDone = FLastPercent = FRunning = 0;
    FResult = ResultDone;
    FRunState = -1;
    FErrorText.clear();
    FThreadsEnded = false;
  }
  FQueue.LockList();
  try {
    FillActions();
  } catch (...) {
    FQueue.Clear();  // half a run is no run
    FQueue.UnlockList();
    throw;
  }
  FQueue.UnlockList();
  int queued = 0;
  {
    std::lock_guard<TkvPoolMutex> guard(FLock);
    FQueued = queued = FQueue.Count();
    if (queued == 0)
      return;
    FRunState = 0;
  }
  {
    std::lock_guard<TkvPoolMutex> guard(FLock);
    if (!FHeapHeld) {
      kv_multithreadactions_impl::HoldHeap();
      FHeapHeld = true;
    }
    // with the heap held: its arrays neither come from nor go back to the system
    FQueue.MeasureChains();
  }
  try {
    DoStart();
    DoProgress(queued, 0);
    StartThreads();
  } catch (...) {
    std::lock_guard<TkvPoolMutex> guard(FLock);
    if (FThreads.empty()) {
      FQueue.Clear();
      FRunState = -1;
      ReleaseHeld();
      throw;
    }
    // Some workers run: they finish the run as usual; the failure is only reported.
    Fail(UnknownError);
  }
}

void TkvMultiThreadActions::StartThreads() {
  // Every worker is listed before the first starts, so that one that finds nothing to do
  // can never leave (and end the run) before its siblings are in the list. They start
  // without the pool lock: started under it, the first ones queued for the lock while the
  // rest were made, slept on it and then woke one after the other.
  std::vector<TmtaThread*> listed;
  {
    std::lock_guard<TkvPoolMutex> guard(FLock);
    // about five microseconds, longer than the pool holds the lock for an action; workers
    // beyond the processors would mostly spin while the holder waits for a processor
    const int processors = static_cast<int>(std::thread::hardware_concurrency());
    FLock.SetSpins(processors > 0 && FThreadCount > processors ? 0 : 200);
    FStartedThreads = 0;
    try {
      listed.reserve(size_t(FThreadCount));
      for (int i = 0; i < FThreadCount; ++i)
        listed.push_back(TkvActionThread::Create(this));
    } catch (...) {
      for (TmtaThread* thread : listed)
        DropUnstarted(thread, false);
      throw;
    }
  }
  // counted once all have started: the lock is the started workers' now
  size_t started = 0;
  for (; started < listed.size(); ++started) {
    try {
      listed[started]->Start();
    } catch (const std::system_error&) {
      // the system gives no more threads: run on those it gave
      for (size_t j = started; j < listed.size(); ++j)
        DropUnstarted(listed[j], started > 0);
      if (started == 0)
        throw;
      break;
    }
  }
  std::lock_guard<TkvPoolMutex> guard(FLock);
  FStartedThreads = int(started);
  // Linux gives no higher priority to an unprivileged process; the workers run at the
  // normal one.
}

void TkvMultiThreadActions::DropUnstarted(TmtaThread* thread, bool finish) {
  if (finish) {
    RemoveThread(thread);
  } else {
    std::lock_guard<TkvPoolMutex> guard(FLock);
    std::erase(FThreads, thread);
  }
  thread->FRegistered = false;
  delete thread;
}

void TkvMultiThreadActions::Stop() {
  std::lock_guard<TkvPoolMutex> guard(FLock);
  if (FStopping)
    return;
  // A run whose every action already ran keeps its result.
  if (FRunState == 0 && (FQueue.Count() > 0 || FRunning > 0))
    FResult = ResultStopped;
  StopThreads();
}

void TkvMultiThreadActions::StopAndWait() {
  Stop();
  WaitForThreads();
}

void TkvMultiThreadActions::WaitForThreads() {
  if (OnOwnWorker())
    return;
  // Until the last worker has also run its finishing step (which may need the main thread).
  WaitServing([this] {
    std::lock_guard<TkvPoolMutex> guard(FLock);
    return FThreads.empty() && !FFinishing;
  });
  JoinHandles();
}

void TkvMultiThreadActions::JoinHandles() {
  std::vector<std::thread> handles;
  {
    std::lock_guard<TkvPoolMutex> guard(FLock);
    handles.swap(FHandles);
  }
  for (std::thread& handle : handles) {
    if (handle.get_id() == std::this_thread::get_id())
      handle.detach();
    else if (handle.joinable())
      handle.join();
  }
}

void TkvMultiThreadActions::StopThreads() {
  FStopping = true;
  ++FWorkPulse;
  for (TmtaThread* thread : FThreads)
    thread->Terminate();
  PulseWorkEvent();
}

void TkvMultiThreadActions::Fail(const QString& message) {
  FResult = ResultFailed;
  if (!message.isEmpty())
    FErrorText += QStringLiteral("\r\n") + message;
  StopThreads();
}

int TkvMultiThreadActions::GetNextAction(TmtaAction*& action, uint64_t* seenPulse) {
  std::lock_guard<TkvPoolMutex> guard(FLock);
  action = nullptr;
  if (seenPulse) *seenPulse = FWorkPulse.load();
  if (FQueue.Count() == 0 || FStopping)
    return 2;
  TmtaAction* taken = nullptr;
  const auto take = [&](TmtaAction* item) {
    taken = item;
    FQueue.Unlink(item);
    FQueued = FQueue.Count();
    ++FRunning;  // before Started: a stop from the hook sees the run as unfinished
    item->Started();
    action = item;
    return 1;
  };
  try {
    // Only actions handed out by prerequisites: the ready one queued first, no walk.
    if (FQueue.PollingCount() == 0) {
      TmtaAction* item = FQueue.NextReady();
      return item ? take(item) : 0;
    }
    FQueue.Admit();
    for (TmtaAction* item = FQueue.Head(); item; item = item->Next()) {
      if (item->UsesPrerequisites() ? TmtaList::IsReady(item) : item->RunCanExecute())
        return take(item);
    }
    return 0;
  } catch (const std::exception& e) {
    if (taken) {  // taken but never handed out
      --FRunning;
      delete taken;
    }
    Stop();
    FResult = ResultFailed;
    FErrorText = ExceptionMessage(e);
    return 2;
  } catch (...) {
    if (taken) {
      --FRunning;
      delete taken;
    }
    Stop();
    FResult = ResultFailed;
    FErrorText = UnknownError;
    return 2;
  }
}

int TkvMultiThreadActions::ActionDone(TmtaAction*& action, int resultCode, const QString& errorText,
                                      uint64_t* seenPulse) {
  bool changed = false;
  int queued = 0;
  int done = 0;
  int answer = 2;
  int wake = -1;
  TmtaAction* finished = nullptr;
  {
    std::lock_guard<TkvPoolMutex> guard(FLock);
    // cleared under the lock: a stop cancels the action it names only while it is alive
    finished = std::exchange(action, nullptr);
    if (finished) {
      --FRunning;
      ++FDone;
      try {
        finished->Finished();
      } catch (const std::exception& e) {
        Fail(ExceptionMessage(e));
      } catch (...) {
        Fail(UnknownError);
      }
      FQueue.Detach(finished);
    }
    if (resultCode == -1)
      Fail(errorText);
    if (!FStopping)
      changed = ProgressChanged();
    queued = FQueued;
    done = FDone;
    // Counted under the lock: a worker that looked at the queue before this cannot miss it.
    ++FWorkPulse;
    answer = (FStopping || FQueue.Count() == 0) ? 2 : 1;
    if (answer == 1 && seenPulse)
      answer = GetNextAction(action, seenPulse);
    // Without actions that decide for themselves, only as many workers as there are ready
    // actions need to look (this one takes one): waking every idle worker for each finished
    // action had them queue up on the lock the next action's worker needs.
    if (!FStopping && FQueue.PollingCount() == 0)
      wake = std::max(0, int(FQueue.ReadyCount()) - (answer == 1 && !seenPulse ? 1 : 0));
    // Nothing left to take: the idle workers leave now rather than when their wait runs
    // out, and the last of them ends the run (it ended up to IdleWaitMs late).
    if (FQueue.Count() == 0)
      wake = -1;
  }
  // what it owns goes back to the heap without holding up the other workers
  delete finished;
  PulseWorkEvent(wake);
  if (changed)
    RunCallback([this, queued, done] { DoProgress(queued, done); });
  return answer;
}

bool TkvMultiThreadActions::ProgressChanged() {
  // The run's size is what is done, waiting and running; the queued count alone is 0 once
  // the last action has been taken.
  const int percent = ProgressPercent(FDone, FDone + FQueue.Count() + FRunning);
  if (percent == FLastPercent)
    return false;
  FLastPercent = percent;
  return true;
}

void TkvMultiThreadActions::RemoveThread(TmtaThread* thread) {
  bool last = false;
  {
    std::lock_guard<TkvPoolMutex> guard(FLock);
    const auto it = std::find(FThreads.begin(), FThreads.end(), thread);
    if (it == FThreads.end())
      return;
    FThreads.erase(it);
    last = FThreads.empty();
    if (last)
      FFinishing = true;
  }
  if (!last)
    return;
  const bool worker = OnOwnWorker();
  RunCallback([this] {
    FQueue.ClearLocked();
    DoFinish();
  });
  if (worker && kv_multithreadactions_impl::CurrentPool != this) {
    // the handler freed the pool (its destructor let go of this worker): no member of it
    // may be touched, not even called
    WakeMainThreadWaiters();
    return;
  }
  {
    std::lock_guard<TkvPoolMutex> guard(FLock);
    FFinishing = false;
    FRunState = -1;
    FThreadsEnded = true;
    ReleaseHeld();
  }
  WakeMainThreadWaiters();
}

void TkvMultiThreadActions::ReleaseHeld() {
  if (!FHeapHeld)
    return;
  FHeapHeld = false;
  kv_multithreadactions_impl::ReleaseHeap();
}

void TkvMultiThreadActions::RunCallback(const std::function<void()>& callback) {
  QString failure;
  try {
    if (FSyncEvents)
      RunInMainThread(callback);
    else
      callback();
    return;
  } catch (const std::exception& e) {
    failure = ExceptionMessage(e);
  } catch (...) {
    failure = UnknownError;
  }
  // A handler that fails stops the run like a failing action.
  std::lock_guard<TkvPoolMutex> guard(FLock);
  Fail(failure);
}

void TkvMultiThreadActions::PulseWorkEvent(int count) {
  // Busy workers need no pulse. The pulse counter went up before this look at the waiters,
  // and a waiter counts itself before it compares the counter: one of the two sees the other.
  // The sleepers wait on the counter itself, not behind a mutex: a waker that found a sleeper
  // preempted while it held one waited for it, and the action it had just taken waited too.
  if (count == 0 || FWorkWaiters.load() == 0)
    return;
  kv_multithreadactions_impl::WakeOn(FWorkPulse, count);
}

void TkvMultiThreadActions::WaitWorkEvent(int ms, uint64_t seen) {
  FWorkWaiters.fetch_add(1);
  if (FWorkPulse.load() == seen)
    kv_multithreadactions_impl::SleepOnFor(FWorkPulse, uint32_t(seen), ms);
  FWorkWaiters.fetch_sub(1);
}

void TkvMultiThreadActions::DoProgress(int queued, int done) {
  if (OnProgress)
    OnProgress(this, queued, done);
}

void TkvMultiThreadActions::DoStart() {
  if (OnStart)
    OnStart(this);
}

void TkvMultiThreadActions::DoFinish() {
  if (OnFinish)
    OnFinish(this);
}

void TkvMultiThreadActions::DoError() {
  if (OnError)
    OnError(this, ErrorText());
}

bool TkvMultiThreadActions::Stopping() const {
  std::lock_guard<TkvPoolMutex> guard(FLock);
  return FStopping;
}

int TkvMultiThreadActions::Queued() const {
  std::lock_guard<TkvPoolMutex> guard(FLock);
  return FQueued;
}

int TkvMultiThreadActions::Done() const {
  std::lock_guard<TkvPoolMutex> guard(FLock);
  return FDone;
}

int TkvMultiThreadActions::Running() const {
  std::lock_guard<TkvPoolMutex> guard(FLock);
  return FRunning;
}

int TkvMultiThreadActions::Result() const {
  std::lock_guard<TkvPoolMutex> guard(FLock);
  return FResult;
}

int TkvMultiThreadActions::RunState() const {
  std::lock_guard<TkvPoolMutex> guard(FLock);
  return FRunState;
}

int TkvMultiThreadActions::LastPercent() const {
  std::lock_guard<TkvPoolMutex> guard(FLock);
  return FLastPercent;
}

QString TkvMultiThreadActions::ErrorText() const {
  std::lock_guard<TkvPoolMutex> guard(FLock);
  return FErrorText;
}

int TkvMultiThreadActions::ThreadsAlive() const {
  std::lock_guard<TkvPoolMutex> guard(FLock);
  return static_cast<int>(FThreads.size());
}

int TkvMultiThreadActions::StartedThreads() const {
  std::lock_guard<TkvPoolMutex> guard(FLock);
  return FStartedThreads;
}

bool TkvMultiThreadActions::Busy() const {
  std::lock_guard<TkvPoolMutex> guard(FLock);
  return !FThreads.empty() || FFinishing;
}
