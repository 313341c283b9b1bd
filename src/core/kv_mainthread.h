#pragma once
// Hand-offs from worker threads to the main thread. A worker's hand-off blocks until
// the main thread ran it; the main thread runs them from its event loop, and wherever
// it waits for a worker it keeps serving them (WaitServing, JoinServing), so a worker
// blocked in a hand-off can never deadlock against a main thread waiting for it.

#include <functional>
#include <thread>

class QObject;

// The thread of the application object (or, before there is one, the thread that
// started the program).
bool IsMainThread();

// On the main thread: calls `fn` at once. On a worker: queues it for the main thread,
// wakes the main event loop and waits until it ran; an exception `fn` raises is raised
// again in the worker.
void RunInMainThread(const std::function<void()>& fn);

// Off the main thread: hands an object this thread owns over to the main thread (Qt lets
// only the owning thread do it). Nothing for null, on the main thread, or for an object
// of another thread.
void MoveToMainThread(QObject* object);

// Runs the queued hand-offs now; returns how many ran. Does nothing off the main thread.
int ServeMainThreadHandOffs();

// Waits until `done` answers true, serving hand-offs meanwhile when called on the main
// thread. A negative timeout waits for ever. False on timeout.
bool WaitServing(const std::function<bool()>& done, int timeoutMs = -1);

// Joins the thread, serving hand-offs while it runs. Nothing for a thread that is not
// joinable.
void JoinServing(std::thread& thread);

// Makes a waiting WaitServing look at its condition again now rather than at its next
// poll; call after changing what the main thread waits for.
void WakeMainThreadWaiters();

// On the main thread: true while a hand-off of that worker runs somewhere up the main
// thread's stack. The worker is blocked in it until it returns, so waiting there for the
// worker to end (or to reach anything later) would be waiting for oneself.
bool ServingHandOffOf(std::thread::id worker);

// Queues `fn` for a later turn of the main thread's event loop, after `delayMs` when
// given. Any thread. A modal loop opened inside a hand-off turns too, so `fn` may still
// find that hand-off on the stack. Without an application object the next
// ServeMainThreadHandOffs made outside every hand-off runs it.
void RunInMainThreadLater(std::function<void()> fn, int delayMs = 0);
