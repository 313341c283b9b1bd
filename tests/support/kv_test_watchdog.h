#pragma once
// Turns a hang into a failure: when the guarded scope has not ended within the time, the
// test program prints what hung and exits with an error (a deadlocked main thread can
// record nothing itself, and ctest would wait for its whole timeout).

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace kvtest {

class THangWatchdog {
public:
  THangWatchdog(std::string what, std::chrono::milliseconds limit) : FWhat(std::move(what)) {
    FThread = std::thread([this, limit] {
      std::unique_lock<std::mutex> guard(FLock);
      if (!FDone.wait_for(guard, limit, [this] { return FEnded; })) {
        std::fprintf(stderr, "\nFAILED: hung for %lld ms: %s\n", static_cast<long long>(limit.count()), FWhat.c_str());
        std::fflush(stderr);
        std::_Exit(3);
      }
    });
  }
  ~THangWatchdog() {
    {
      std::lock_guard<std::mutex> guard(FLock);
      FEnded = true;
    }
    FDone.notify_all();
    FThread.join();
  }
  THangWatchdog(const THangWatchdog&) = delete;
  THangWatchdog& operator=(const THangWatchdog&) = delete;

private:
  std::string FWhat;
  std::mutex FLock;
  std::condition_variable FDone;
  bool FEnded = false;
  std::thread FThread;
};

}  // namespace kvtest
