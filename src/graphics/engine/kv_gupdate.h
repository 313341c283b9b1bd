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

// The same when there is a target (e.g. a scene a command may lack); otherwise just the body.
template <class T, class F>
void KvInUpdateIf(T* target, F&& body) {
  if (target)
    KvInUpdate(*target, std::forward<F>(body));
  else
    std::forward<F>(body)();
}

// Sets a state bit for the guard's life and puts back what was there, also when the body
// raises. An object whose bit stays as it was is not written to: a save walks a whole
// tree, and a line written back to memory for each object costs more than reading it.
template <class T>
class TkvStateGuard {
public:
  TkvStateGuard(T* object, int bit, bool on = true) : FObject(object), FBit(bit), FWas(object->HasState(bit)) {
    if (on && !FWas) object->SetStateBit(bit, true);
  }
  ~TkvStateGuard() {
    if (FObject->HasState(FBit) != FWas) FObject->SetStateBit(FBit, FWas);
  }
  TkvStateGuard(const TkvStateGuard&) = delete;
  TkvStateGuard& operator=(const TkvStateGuard&) = delete;

private:
  T* FObject;
  int FBit;
  bool FWas;
};
