// ctest's launcher of every GoogleTest program: kv_test_launcher <program> <arguments>.
//
// Without KV_TEST_BATCH_DIR it only runs the program. With it (./test.sh sets a fresh
// folder), the first test of a program runs all the program's tests in one process, and
// every test reports what that process recorded for it (kvtest::RecordForBatch): most of a
// sanitized test program's time is its start and its leak check at exit. Only a process
// that ends cleanly (every test passed, no leak, no crash) vouches for its tests. When the
// program's process does not, its suites run a process each; a test of a suite whose
// process does not end cleanly either runs in a process of its own, as without the
// launcher, and that run's verdict and output are the test's. ctest runs one program's
// tests one after another (a resource lock a program), so none waits here for long.
//
// Programs of the xcb platform (the OpenGL areas) get an X server of their own under ctest:
// on one shared display their windows take the focus from each other, and a scene window
// ignores moves without it.
//
// Plain C++ without the sanitizers: it starts once for every test.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

std::string ReadStatus(const std::string& dir) {
  std::ifstream in(dir + "/status");
  std::string value;
  std::getline(in, value);
  return value;
}

bool Exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

pid_t gDisplay = 0;  // the X server of our own, once started

// Before a program of the xcb platform runs under ctest: starts an Xvfb on a display it picks
// itself and points DISPLAY at it (once).
void EnsureOwnDisplay() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const char* base = std::getenv("KV_TEST_BATCH_DIR");
  if (gDisplay || !base || !*base || !platform || std::strcmp(platform, "xcb") != 0 || !Exists("/usr/bin/Xvfb")) return;
  int fds[2];
  if (::pipe(fds) != 0) return;
  const pid_t server = ::fork();
  if (server == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::close(fds[0]);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"/usr/bin/Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24", "-nolisten", "tcp", nullptr};
    ::execv(argv[0], const_cast<char* const*>(argv));
    std::_Exit(127);
  }
  ::close(fds[1]);
  std::string number;
  char c;
  while (server > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  if (server <= 0 || number.empty()) {
    if (server > 0) ::kill(server, SIGTERM);
    return;  // the shared display, as before
  }
  ::setenv("DISPLAY", (":" + number).c_str(), 1);
  gDisplay = server;
}

void StopOwnDisplay() {
  if (!gDisplay) return;
  ::kill(gDisplay, SIGTERM);
  ::waitpid(gDisplay, nullptr, 0);
  gDisplay = 0;
}



// A long program's tests run as shards, each a batch of its own that ctest runs beside the
// others: KV_TEST_SHARD "<index>/<count>" (tests/CMakeLists.txt gives the k-th test listed
// shard k % count, as GoogleTest's own sharding does).
struct TShard {
  std::string index, count;
};
TShard ThisShard() {
  const char* value = std::getenv("KV_TEST_SHARD");
  const std::string text = value ? value : "";
  const size_t slash = text.find('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 == text.size()) return {};
  return {text.substr(0, slash), text.substr(slash + 1)};
}

// Runs the tests the filter selects in one process, once per folder, and returns its exit
// status ("" when it never ended). With a shard, only the shard's share of them.
std::string RunBatch(const std::string& exe, const std::string& dir, const std::string& filter, const TShard& shard = {}) {
  std::string ended = ReadStatus(dir);
  if (!ended.empty()) return ended;
  const int lock = ::open((dir + ".lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (lock < 0 || ::flock(lock, LOCK_EX) != 0) return "";
  if (!Exists(dir) && ::mkdir(dir.c_str(), 0755) == 0) {
    // a folder without a status marks a process that never ended (a time-out)
    EnsureOwnDisplay();
    const pid_t child = ::fork();
    if (child == 0) {
      ::setenv("KV_TEST_BATCH_RESULTS", dir.c_str(), 1);
      if (!shard.count.empty()) {
        ::setenv("GTEST_TOTAL_SHARDS", shard.count.c_str(), 1);
        ::setenv("GTEST_SHARD_INDEX", shard.index.c_str(), 1);
      }
      const int out = ::open((dir + "/process.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out >= 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::close(out);
      }
      const std::string filterArg = "--gtest_filter=" + filter;
      const char* argv[] = {exe.c_str(), filterArg.c_str(), "--gtest_also_run_disabled_tests", nullptr};
      ::execv(exe.c_str(), const_cast<char* const*>(argv));
      std::_Exit(127);
    }
    int status = 0;
    while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const int code = child < 0 ? 127 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ofstream(dir + "/status") << code << '\n';
    // a test that hung ended the batch: what it was doing goes with the test that ran it
    std::ifstream hang(dir + "/hang.out", std::ios::binary);
    if (hang) {
      std::cout << hang.rdbuf();
      std::cout.flush();
    }
  }
  ::close(lock);
  return ReadStatus(dir);
}

// Prints the test's record from a batch that ended cleanly; false when there is none.
bool Report(const std::string& exe, const std::string& dir, const std::string& filter, const std::string& test,
            const TShard& shard = {}) {
  if (RunBatch(exe, dir, filter, shard) != "0") return false;
  std::ifstream index(dir + "/index");
  std::string line;
  while (std::getline(index, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos || line.compare(0, tab, test) != 0 || tab != test.size()) continue;
    const size_t next = line.find('\t', tab + 1);
    std::ifstream record(dir + "/" + line.substr(tab + 1, next == std::string::npos ? std::string::npos : next - tab - 1),
                         std::ios::binary);
    if (!record) return false;
    std::cout << record.rdbuf();
    std::cout.flush();
    return true;
  }
  return false;
}

// The test's record from its program's (or shard's) batch, else from its suite's; false
// when neither ended cleanly.
bool ReportFromBatch(const std::string& exe, const std::string& base, const std::string& test) {
  const std::string program = exe.substr(exe.rfind('/') + 1);
  const std::string suite = test.substr(0, test.find('.'));
  std::string key = suite;
  for (char& c : key)
    if (c == '/') c = '_';
  const TShard shard = ThisShard();
  const std::string batch = shard.count.empty() ? program : program + ".shard" + shard.index;
  return Report(exe, base + "/" + batch, "*", test, shard) ||
         Report(exe, base + "/" + program + "." + key, suite + ".*", test);
}

// Runs the program as a child; its exit status.
int RunChild(const std::string& exe, char** argv) {
  EnsureOwnDisplay();
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child == 0) {
    ::execv(exe.c_str(), argv);
    std::perror(exe.c_str());
    std::_Exit(127);
  }
  int status = 0;
  while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return child < 0 ? 127 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kv_test_launcher <program> <arguments>\n");
    return 2;
  }
  const std::string exe = argv[1];
  std::string test;
  for (int i = 2; i < argc; ++i)
    if (std::strncmp(argv[i], "--gtest_filter=", 15) == 0) test = argv[i] + 15;
  const char* base = std::getenv("KV_TEST_BATCH_DIR");
  if (base && *base && !test.empty() && ReportFromBatch(exe, base, test)) {
    StopOwnDisplay();
    return 0;
  }
  EnsureOwnDisplay();
  if (gDisplay) {
    // the display must outlive the program: it runs as a child, not in this process
    const int code = RunChild(exe, argv + 1);
    StopOwnDisplay();
    return code;
  }
  std::fflush(stdout);
  ::execv(exe.c_str(), argv + 1);
  std::perror(exe.c_str());
  return 127;
}
