/*
 * Numbers a thread from a shared atomic counter on its first call and caches the number
 * thread-locally, 0 meaning none yet.
 */
#include "core/kv_threadid.h"

#include <atomic>

namespace {
std::atomic<TkvThreadId> gLastThreadId{0};
thread_local TkvThreadId tThreadId = 0;
}  // namespace

TkvThreadId KvCurrentThreadId() {
  if (!tThreadId) tThreadId = ++gLastThreadId;
  return tThreadId;
}
