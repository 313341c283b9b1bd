#pragma once
// Runs a body between the target's BeginUpdate and EndUpdate; the bracket is closed also
// when the body raises, so a failed change never leaves an object or collection deferring
// its notifications for good.

#include <utility>

template <class T, class F>
void KvInUpdate(T& target, F&& body) {
  target.BeginUpdate();
  try {
    std::forward<F>(body)();
  } catch (...) {
    target.EndUpdate();
    throw;
  }
  target.EndUpdate();
}
