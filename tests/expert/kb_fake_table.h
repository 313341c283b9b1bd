#pragma once
// Tables whose load the test controls, for the background loader: a gate a load waits
// at, and a log of the loads in the order they ran.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "db/kv_table.h"
#include "platform/sysutils.h"

namespace kbfake {

// Lets a load run only when opened.
class TGate {
public:
  void Wait() {
    std::unique_lock<std::mutex> lock(FLock);
    FCond.wait(lock, [this] { return FOpen; });
  }
  void Open() {
    {
      std::lock_guard<std::mutex> lock(FLock);
      FOpen = true;
    }
    FCond.notify_all();
  }

private:
  std::mutex FLock;
  std::condition_variable FCond;
  bool FOpen = false;
};

// The loads in the order they ran.
class TLoadLog {
public:
  void Add(int tag) {
    std::lock_guard<std::mutex> lock(FLock);
    FTags.push_back(tag);
  }
  std::vector<int> Tags() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FTags;
  }

private:
  mutable std::mutex FLock;
  std::vector<int> FTags;
};

class TFakeTable : public TkvTable {
public:
  TFakeTable(int tag, TLoadLog* log) : FTag(tag), FLog(log) {}
  std::function<void()> OnLoad;  // on the loader, before the load ends
  bool Fail = false;
  std::atomic<int> Loads{0};

  void Open(bool) override {
    ++Loads;
    if (FLog)
      FLog->Add(FTag);
    if (OnLoad)
      OnLoad();
    SetActive(true);
    if (Fail)
      throw Exception(QStringLiteral("нет связи"));
  }
  void MarkLoading(bool on) { SetState(tsLoading, on); }

private:
  int FTag;
  TLoadLog* FLog;
};

}  // namespace kbfake
