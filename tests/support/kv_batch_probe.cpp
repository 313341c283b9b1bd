// A test program for the batch launcher's own test (kv_test_batch_test.sh): suites that
// pass, fail, crash, leak and skip, the faults chosen through KV_BATCH_PROBE so that the
// same program also runs clean.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

bool Probe(const char* fault) {
  const char* chosen = std::getenv("KV_BATCH_PROBE");
  return chosen && std::string(chosen).find(fault) != std::string::npos;
}

int* volatile LostBlock = nullptr;

}  // namespace

TEST(Clean, First) { std::puts("clean-first-output"); }
TEST(Clean, Second) { std::puts("clean-second-output"); }

TEST(Mixed, Passes) { std::puts("mixed-passes-output"); }
TEST(Mixed, Fails) {
  if (Probe("fail")) ADD_FAILURE() << "mixed-fails-output";
}

TEST(Crash, Before) { std::puts("crash-before-output"); }
TEST(Crash, Aborts) {
  std::puts("crash-aborts-output");
  std::fflush(stdout);
  if (Probe("crash")) std::abort();
}
TEST(Crash, After) { std::puts("crash-after-output"); }

TEST(Leak, Leaks) {
  std::puts("leak-leaks-output");
  if (Probe("leak")) {
    LostBlock = new int[16];
    LostBlock = nullptr;
  }
}
TEST(Leak, Other) { std::puts("leak-other-output"); }

TEST(Skip, Skipped) { GTEST_SKIP() << "skip-skipped-output"; }

TEST(Hang, Sleeps) {
  std::puts("hang-sleeps-output");
  if (Probe("hang")) std::this_thread::sleep_for(std::chrono::seconds(6));
}
