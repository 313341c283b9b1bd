/*
 * Runs one operation of a calculation on a detached thread that deletes its own object, and runs
 * the action waiting for the end of a load. The constructor publishes the thread in the
 * calculation before starting it, and the destructor withdraws it and wakes those waiting on the
 * main thread.
 */
#include "calc/kv_calcthread.h"

#include <thread>

#include "calc/kv_calculation.h"
#include "core/kv_mainthread.h"

std::atomic<int> TCalcThread::FRunning{0};

TCalcThread::TCalcThread(TkvCalculation* calculation, int operation)
    : FCalculation(calculation), FOperation(operation) {
  TkvCalculation* calc = FCalculation;  // `this` may be gone as soon as the thread runs
  calc->FThread.store(this);
  FRunning.fetch_add(1);
  try {
    std::thread worker([this] { Run(); });
    calc->FThreadId = worker.get_id();
    worker.detach();
  } catch (...) {
    // A throwing constructor does not run the destructor, so the registration and the count are
    // undone by hand.
    FCalculation->FThread.store(nullptr);
    FRunning.fetch_sub(1);
    throw;
  }
}

TCalcThread::~TCalcThread() {
  TCalcThread* self = this;
  // The pointer is cleared only if it still names this thread, so a successor's registration
  // survives.
  FCalculation->FThread.compare_exchange_strong(self, nullptr);
  WakeMainThreadWaiters();
}

int TCalcThread::RunningCount() { return FRunning.load(); }

void TCalcThread::Run() {
  try {
    Execute();
  } catch (...) {
    // the operations catch their own failures; nothing may escape a thread
  }
  // The count drops after the deletion, so a count of 0 means that the thread objects are gone
  // too. FRunning is static and can still be used here.
  delete this;
  FRunning.fetch_sub(1);
  WakeMainThreadWaiters();
}

void TCalcThread::Execute() {
  switch (FOperation) {
    case ctoLoad: FCalculation->DoLoad(false); break;
    case ctoSave: FCalculation->DoSave(); break;
    case ctoBeginEditOnServer:
    case ctoCancelEditOnServer: FCalculation->DoEditOnServer(FOperation); break;
    default: break;
  }
}

TkvCalcAction::TkvCalcAction() : TCollectionItem(nullptr) {}

TkvCalcAction::~TkvCalcAction() = default;

void TkvCalculation::RunPendingAction(bool loaded) {
  TBusy busy(this);
  TkvCalcAction* action = FPendingAction;
  if (action) {
    action->SetLoaded(loaded);
    // Marks the action as running so that SetPendingAction does not delete it while its own
    // Execute is on the stack.
    FRunningAction = action;
    try {
      action->Execute(this);
    } catch (...) {
      FRunningAction = nullptr;
      // After a failure the action is freed if it was replaced or is a one-time action; otherwise
      // it stays pending for the next load.
      if (FPendingAction != action || action->FreeAfterRun()) {
        if (FPendingAction == action)
          FPendingAction = nullptr;
        delete action;
      }
      throw;
    }
    FRunningAction = nullptr;
    if (FPendingAction != action) {
      // it replaced itself: the replacement waits for the next load
      delete action;
      return;
    }
  }
  if (FPendingAction && FPendingAction->FreeAfterRun()) {
    delete FPendingAction;
    FPendingAction = nullptr;
  }
}
