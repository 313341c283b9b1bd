#include "support/kv_test_env.h"

#include "support/kv_test_watchdog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <errno.h>  // program_invocation_short_name
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <string>

namespace kvtest {

bool IsCI() {
  const char* ci = std::getenv("CI");
  return ci && QString::fromUtf8(ci).compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
}

// The build's own folders unless the environment names others.
QString SourceDir() {
  const QString dir = qEnvironmentVariable("KV_TEST_SOURCE_DIR");
  return dir.isEmpty() ? QStringLiteral(KV_TEST_DEFAULT_SOURCE_DIR) : dir;
}
QString BinaryDir() {
  const QString dir = qEnvironmentVariable("KV_TEST_BINARY_DIR");
  return dir.isEmpty() ? QStringLiteral(KV_TEST_DEFAULT_BINARY_DIR) : dir;
}

namespace {

const std::string kWorkRootPrefix = "kv-work-";
std::string GWorkRoot;

std::filesystem::path TempFolder() {
  const char* temp = std::getenv("TMPDIR");
  return temp && *temp ? temp : "/tmp";
}

// The folders of processes that ended without removing theirs (a crash, a hang, a kill):
// kv-work-<program>-<pid>-<random>, of this user, whose process is gone.
void RemoveOrphanedWorkRoots() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(TempFolder(), error)) {
    const std::string name = entry.path().filename().string();
    const size_t last = name.rfind('-');
    const size_t before = last == std::string::npos || last == 0 ? std::string::npos : name.rfind('-', last - 1);
    if (name.rfind(kWorkRootPrefix, 0) != 0 || before == std::string::npos || before < kWorkRootPrefix.size()) continue;
    const pid_t pid = static_cast<pid_t>(std::atol(name.substr(before + 1, last - before - 1).c_str()));
    struct stat info;
    if (pid > 0 && ::lstat(entry.path().c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
        ::kill(pid, 0) != 0 && errno == ESRCH)
      std::filesystem::remove_all(entry.path(), error);
  }
}

}  // namespace

// Plain C++ only: before the application object, Qt's globals would come up out of order.
void OwnWorkRoot() {
  // made later, by the application object: a process that makes none leaves nothing, even
  // when it is killed
  GWorkRoot = (TempFolder() / (kWorkRootPrefix + program_invocation_short_name + "-" + std::to_string(::getpid()) + "-" +
                               std::to_string(std::random_device()())))
                  .string();
  ::setenv("KV_WORK_ROOT", GWorkRoot.c_str(), 1);  // kvsWorkRootVariable of the core
}

void RemoveOwnWorkRoot() {
  if (GWorkRoot.empty()) return;
  std::error_code error;
  std::filesystem::remove_all(GWorkRoot, error);
  RemoveOrphanedWorkRoots();
}

void PinLocale() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

QString FontConfigFile() { return SourceDir() + QStringLiteral("/tests/support/kv_fonts.conf"); }

void PinFonts() { qputenv("FONTCONFIG_FILE", QFile::encodeName(FontConfigFile())); }

namespace {

// Sends everything the test and GoogleTest's printer write to a file of the test's own.
// It comes before the printer, so the printer's lines for the test land in that file too.
class TBatchRecorder : public ::testing::EmptyTestEventListener {
 public:
  explicit TBatchRecorder(std::string dir) : FDir(std::move(dir)) {}

  void OnTestStart(const ::testing::TestInfo& info) override {
    Flush();
    // a hung test would hold up every test of the program until ctest's time-out; it ends
    // the batch instead, whose tests then run apart (the launcher prints this file)
    FGuard.reset();
    FGuard = std::make_unique<THangWatchdog>(
        std::string(info.test_suite_name()) + "." + info.name() + " (batch record " + FDir + "/hang.out)",
        std::chrono::seconds(HangLimit()), FDir + "/hang.out");
    FFile = std::to_string(++FCount) + ".out";
    const int fd = ::open((FDir + "/" + FFile).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    FSavedOut = ::dup(1);
    FSavedErr = ::dup(2);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    ::close(fd);
  }

  void OnTestEnd(const ::testing::TestInfo& info) override {
    FGuard.reset();
    Flush();
    if (FSavedOut >= 0) {
      ::dup2(FSavedOut, 1);
      ::dup2(FSavedErr, 2);
      ::close(FSavedOut);
      ::close(FSavedErr);
      FSavedOut = FSavedErr = -1;
    }
    const ::testing::TestResult* result = info.result();
    const char* verdict = result->Skipped() ? "skipped" : result->Passed() ? "passed" : "failed";
    std::ofstream index(FDir + "/index", std::ios::app);
    index << info.test_suite_name() << '.' << info.name() << '\t' << FFile << '\t' << verdict << '\n';
  }

  // what comes after the last test (objects freed, threads joined, the leak check) may hang
  // as well; the guard's thread simply ends with the process
  void OnTestProgramEnd(const ::testing::UnitTest&) override {
    FGuard = std::make_unique<THangWatchdog>("the end of the program after its last test", std::chrono::seconds(120),
                                             FDir + "/hang.out");
  }

 private:
  static long HangLimit() {
    const char* limit = std::getenv("KV_TEST_HANG_LIMIT");  // seconds
    const long seconds = limit ? std::atol(limit) : 0;
    return seconds > 0 ? seconds : 240;
  }
  static void Flush() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
  }

  std::string FDir;
  std::string FFile;
  int FCount = 0;
  int FSavedOut = -1;
  int FSavedErr = -1;
  std::unique_ptr<THangWatchdog> FGuard;
};

}  // namespace

void PrepareOpenGL() {
  if (qgetenv("QT_QPA_PLATFORM") != "xcb") return;
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
}

void RecordForBatch() {
  const char* dir = std::getenv("KV_TEST_BATCH_RESULTS");
  if (!dir || !*dir) return;
  const std::string folder = dir;
  // programs the tests start (this one again, among others) record nothing
  ::unsetenv("KV_TEST_BATCH_RESULTS");
  ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
  ::testing::TestEventListener* printer = listeners.Release(listeners.default_result_printer());
  listeners.Append(new TBatchRecorder(folder));
  if (printer) listeners.Append(printer);
}

}  // namespace kvtest
