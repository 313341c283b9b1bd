#pragma once
// Hand-offs from worker threads to the main thread. A worker's hand-off blocks until
// the main thread ran it; the main thread runs them from its event loop, and wherever
// it waits for a worker it keeps serving them (WaitServing, JoinServing), so a worker
// blocked in a hand-off can never deadlock against a main thread waiting for it.

#include <functional>
#include <thread>

// The thread of the application object (or, before there is one, the thread that
// started the program).
bool IsMainThread();

// On the main thread: calls `fn` at once. On a worker: queues it for the main thread,
// wakes the main event loop and waits until it ran; an exception `fn` raises is raised
// again in the worker.
void RunInMainThread(const std::function<void()>& fn);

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
