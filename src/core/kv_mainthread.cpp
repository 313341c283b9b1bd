#include "core/kv_mainthread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace kv_mainthread_impl {

struct HandOff {
  std::function<void()> fn;
  std::thread::id worker;
  std::exception_ptr error;
  bool done = false;
};

struct Queue {
  std::mutex lock;
  std::condition_variable changed;  // a hand-off queued or finished, or a waiter nudged
  std::deque<std::shared_ptr<HandOff>> pending;
  uint64_t nudges = 0;
  bool wakePosted = false;  // one queued wake-up serves every hand-off queued before it runs
  std::deque<std::function<void()>> later;  // RunInMainThreadLater without an event loop
};

// Never destroyed: a detached worker may still wake the waiters while the process exits.
Queue& TheQueue() {
  static Queue* queue = new Queue;
  return *queue;
}

// The workers whose hand-offs run on the main thread now, innermost last. Main thread only.
std::vector<std::thread::id>& Serving() {
  static std::vector<std::thread::id> serving;
  return serving;
}

// Runs what RunInMainThreadLater queued while there was no event loop.
void RunLaterQueue() {
  for (;;) {
    std::function<void()> fn;
    {
      auto& q = TheQueue();
      std::lock_guard<std::mutex> guard(q.lock);
      if (q.later.empty())
        return;
      fn = std::move(q.later.front());
      q.later.pop_front();
    }
    try {
      fn();
    } catch (...) {
      // like an event handler's: nobody is left to tell
    }
  }
}

// Static initialisation runs on the thread that starts the program.
const std::thread::id StartThread = std::this_thread::get_id();

// A waiting main thread looks at its condition at least this often, so conditions
// changed without a nudge are still seen.
constexpr int PollMs = 5;

}  // namespace kv_mainthread_impl

bool IsMainThread() {
  if (QCoreApplication* app = QCoreApplication::instance())
    return QThread::currentThread() == app->thread();
  return std::this_thread::get_id() == kv_mainthread_impl::StartThread;
}

void RunInMainThread(const std::function<void()>& fn) {
  if (!fn)
    return;
  if (IsMainThread()) {
    fn();
    return;
  }
  auto& q = kv_mainthread_impl::TheQueue();
  auto handOff = std::make_shared<kv_mainthread_impl::HandOff>();
  handOff->fn = fn;
  handOff->worker = std::this_thread::get_id();
  bool postWake = false;
  {
    std::lock_guard<std::mutex> guard(q.lock);
    q.pending.push_back(handOff);
    postWake = !q.wakePosted;
    q.wakePosted = true;
  }
  q.changed.notify_all();
  if (postWake) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
      QMetaObject::invokeMethod(
          app,
          [] {
            {
              auto& queue = kv_mainthread_impl::TheQueue();
              std::lock_guard<std::mutex> guard(queue.lock);
              queue.wakePosted = false;
            }
            ServeMainThreadHandOffs();
          },
          Qt::QueuedConnection);
    } else {
      std::lock_guard<std::mutex> guard(q.lock);
      q.wakePosted = false;  // no event loop: the main thread serves from its waits
    }
  }
  {
    std::unique_lock<std::mutex> guard(q.lock);
    q.changed.wait(guard, [&] { return handOff->done; });
  }
  if (handOff->error)
    std::rethrow_exception(handOff->error);
}

int ServeMainThreadHandOffs() {
  if (!IsMainThread())
    return 0;
  auto& q = kv_mainthread_impl::TheQueue();
  int served = 0;
  for (;;) {
    std::shared_ptr<kv_mainthread_impl::HandOff> handOff;
    {
      std::lock_guard<std::mutex> guard(q.lock);
      if (q.pending.empty())
        break;
      handOff = q.pending.front();
      q.pending.pop_front();
    }
    std::exception_ptr error;
    auto& serving = kv_mainthread_impl::Serving();
    serving.push_back(handOff->worker);
    try {
      handOff->fn();
    } catch (...) {
      error = std::current_exception();
    }
    serving.pop_back();
    {
      std::lock_guard<std::mutex> guard(q.lock);
      handOff->error = error;
      handOff->done = true;
    }
    q.changed.notify_all();
    ++served;
  }
  if (kv_mainthread_impl::Serving().empty())
    kv_mainthread_impl::RunLaterQueue();
  return served;
}

bool WaitServing(const std::function<bool()>& done, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  const bool serving = IsMainThread();
  auto& q = kv_mainthread_impl::TheQueue();
  for (;;) {
    if (serving)
      ServeMainThreadHandOffs();
    if (done())
      return true;
    auto slice = std::chrono::milliseconds(kv_mainthread_impl::PollMs);
    if (timeoutMs >= 0) {
      const auto now = Clock::now();
      if (now >= deadline)
        return false;
      slice = std::min(slice, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                                  std::chrono::milliseconds(1));
    }
    std::unique_lock<std::mutex> guard(q.lock);
    const uint64_t seen = q.nudges;
    q.changed.wait_for(guard, slice, [&] { return (serving && !q.pending.empty()) || q.nudges != seen; });
  }
}

void JoinServing(std::thread& thread) {
  if (!thread.joinable())
    return;
  if (!IsMainThread()) {
    thread.join();
    return;
  }
  // std::thread cannot be asked whether it ended: a joiner tells us.
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::thread joiner([&thread, finished] {
    thread.join();
    finished->store(true);
    WakeMainThreadWaiters();
  });
  WaitServing([&] { return finished->load(); });
  joiner.join();
}

void WakeMainThreadWaiters() {
  auto& q = kv_mainthread_impl::TheQueue();
  {
    std::lock_guard<std::mutex> guard(q.lock);
    ++q.nudges;
  }
  q.changed.notify_all();
}

bool ServingHandOffOf(std::thread::id worker) {
  if (!IsMainThread())
    return false;
  const auto& serving = kv_mainthread_impl::Serving();
  return std::find(serving.begin(), serving.end(), worker) != serving.end();
}

void RunInMainThreadLater(std::function<void()> fn, int delayMs) {
  if (!fn)
    return;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    auto& q = kv_mainthread_impl::TheQueue();
    {
      std::lock_guard<std::mutex> guard(q.lock);
      q.later.push_back(std::move(fn));
    }
    q.changed.notify_all();
    return;
  }
  if (delayMs <= 0 || !IsMainThread()) {
    // a timer is started on the main thread only
    QMetaObject::invokeMethod(
        app,
        [fn = std::move(fn), delayMs]() mutable {
          if (delayMs > 0)
            RunInMainThreadLater(std::move(fn), delayMs);
          else
            fn();
        },
        Qt::QueuedConnection);
    return;
  }
  QTimer::singleShot(delayMs, app, std::move(fn));
}

void MoveToMainThread(QObject* object) {
  if (!object || IsMainThread() || object->thread() != QThread::currentThread()) return;
  QThread* target = nullptr;
  if (QCoreApplication* app = QCoreApplication::instance()) {
    target = app->thread();
  } else {
    // no application object: the main thread tells its own once
    static std::atomic<QThread*> known{nullptr};
    if (!known.load()) RunInMainThread([] { known.store(QThread::currentThread()); });
    target = known.load();
  }
  object->moveToThread(target);
}
