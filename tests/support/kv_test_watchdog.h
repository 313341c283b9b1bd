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

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kvtest {

// Prints every thread's stack of this process to standard error through gdb, when the
// machine has it: a hang on a machine of its own (CI) is otherwise a bare time-out.
inline void PrintThreadStacks() {
  std::fflush(stdout);
  std::fflush(stderr);
  const std::string pid = std::to_string(::getpid());
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(2, 1);
    const char* argv[] = {"gdb", "-p", pid.c_str(), "-batch", "-nx", "-ex", "thread apply all bt 40", nullptr};
    ::execvp("gdb", const_cast<char* const*>(argv));
    std::_Exit(127);
  }
  if (child > 0) {
    int status = 0;
    ::waitpid(child, &status, 0);
  }
}

class THangWatchdog {
public:
  // report: a file the hang's report goes to instead of standard error
  THangWatchdog(std::string what, std::chrono::milliseconds limit, std::string report = std::string())
      : FWhat(std::move(what)), FReport(std::move(report)) {
    FThread = std::thread([this, limit] {
      std::unique_lock<std::mutex> guard(FLock);
      if (!FDone.wait_for(guard, limit, [this] { return FEnded; })) {
        if (!FReport.empty()) {
          std::fflush(stderr);
          const int fd = ::open(FReport.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
          if (fd >= 0) {
            ::dup2(fd, 2);
            ::close(fd);
          }
        }
        std::fprintf(stderr, "\nFAILED: hung for %lld ms: %s\n", static_cast<long long>(limit.count()), FWhat.c_str());
        PrintThreadStacks();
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
  std::string FReport;
  std::mutex FLock;
  std::condition_variable FDone;
  bool FEnded = false;
  std::thread FThread;
};

}  // namespace kvtest
