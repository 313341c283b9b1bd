#pragma once
// The checks of an individual-flow plot network before a save or a start: the plot check,
// the person check, whether a person gets through a plot, duplicate plot numbers and the
// walk of every group of people along its routes, which counts the people passing each
// plot. The members live in the plot and person classes; their code is in
// kv_eteitchecks.cpp.

#include <cstdint>
#include <limits>

#include "core/kv_errorlist.h"

// The editor's go-to handlers the check entries carry.
struct TkvEteItLocator {
  TkvErrorGoToEvent Plot;
  TkvErrorGoToEvent Link;
  TkvErrorGoToEvent Person;
};

namespace kv_eteit {
// Levels of the entries: a remark, an error that blocks the start, one that blocks the save.
constexpr int CheckRemark = 2;
constexpr int CheckNoStart = 3;
constexpr int CheckNoSave = 4;

// Route counts stop at the largest value rather than wrap: 63 forks in a row have more.
inline int64_t SaturatedAdd(int64_t a, int64_t b) {
  return a > std::numeric_limits<int64_t>::max() - b ? std::numeric_limits<int64_t>::max() : a + b;
}
}  // namespace kv_eteit
