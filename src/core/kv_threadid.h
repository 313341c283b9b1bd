#pragma once
// An identifier of the calling thread of our own: system thread ids are handed out again
// as soon as a thread ends, so per-thread state keyed by them would pass to a stranger.
// Ours start at 1 and are never reused.

#include <cstdint>

using TkvThreadId = uint64_t;
TkvThreadId KvCurrentThreadId();
