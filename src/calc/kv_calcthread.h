#pragma once
// The thread that carries one background operation of a calculation, and the action a
// caller attaches to a calculation to run once its next load has ended.

#include <QString>

#include <atomic>

#include "platform/collection.h"

class TkvCalculation;

// One load, save or server edit step on its own thread. Frees itself when the operation
// ended; until then the calculation's Thread() points to it. The operation hands its
// finishing step to the main thread and waits for it, so whoever waits on the main thread
// for the thread to end must serve hand-offs (WaitServing).
class TCalcThread {
public:
  // Stores both, records itself as the calculation's thread and starts.
  TCalcThread(TkvCalculation* calculation, int operation);

  TkvCalculation* Calculation() const { return FCalculation; }
  int Operation() const { return FOperation; }

  // Threads started and not yet fully ended (tests wait for 0 before they finish).
  static int RunningCount();

protected:
  virtual ~TCalcThread();
  virtual void Execute();

private:
  void Run();

  TkvCalculation* FCalculation;
  int FOperation;
  static std::atomic<int> FRunning;
};

class TkvCalcAction : public TCollectionItem {
public:
  TkvCalcAction();
  ~TkvCalcAction() override;

  bool FreeAfterRun() const { return FFreeAfterRun; }
  void SetFreeAfterRun(bool flag) { FFreeAfterRun = flag; }
  // Set just before Execute: whether the load that triggers the action succeeded.
  bool Loaded() const { return FLoaded; }
  void SetLoaded(bool flag) { FLoaded = flag; }

  virtual void Execute(TkvCalculation* calculation) {}

private:
  bool FFreeAfterRun = false;
  bool FLoaded = false;
};
