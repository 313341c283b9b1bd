#include "support/kv_test_env.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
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

void PinLocale() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

QString FontConfigFile() { return SourceDir() + QStringLiteral("/tests/support/kv_fonts.conf"); }

void PinFonts() { qputenv("FONTCONFIG_FILE", QFile::encodeName(FontConfigFile())); }

namespace {

// Sends everything the test and GoogleTest's printer write to a file of the test's own.
// It comes before the printer, so the printer's lines for the test land in that file too.
class TBatchRecorder : public ::testing::EmptyTestEventListener {
 public:
  explicit TBatchRecorder(std::string dir) : FDir(std::move(dir)) {}

  void OnTestStart(const ::testing::TestInfo&) override {
    Flush();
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

 private:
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
};

}  // namespace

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
