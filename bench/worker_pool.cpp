// The worker pool: its overhead per action (trivial actions) and the speed-up of CPU-bound
// actions on more workers.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "calc/kv_multithreadactions.h"

namespace worker_pool_bench {

class TrivialAction : public TmtaAction {
public:
  using TmtaAction::TmtaAction;
  void Execute() override {}
};

// About a millisecond of arithmetic.
class CpuAction : public TmtaAction {
public:
  CpuAction(TkvMultiThreadActions* pool, int seed) : TmtaAction(pool), FSeed(seed) {}
  void Execute() override {
    double x = FSeed;
    for (int i = 0; i < 400000; ++i)
      x = std::sqrt(x * x + i) * 0.999;
    benchmark::DoNotOptimize(x);
  }

private:
  int FSeed;
};

class BenchPool : public TkvMultiThreadActions {
public:
  BenchPool(int threads, int actions, bool cpu) : FActions(actions), FCpu(cpu) { SetThreadCount(threads); }
  ~BenchPool() override { StopAndWait(); }

protected:
  void FillActions() override {
    for (int i = 0; i < FActions; ++i) {
      if (FCpu)
        new CpuAction(this, i);
      else
        new TrivialAction(this);
    }
  }

private:
  int FActions;
  bool FCpu;
};

int Cores() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency())); }

// 10,000 empty actions per run; arg: workers (0 = the pool's own count).
void BM_TrivialActions(benchmark::State& state) {
  constexpr int actions = 10000;
  BenchPool pool(state.range(0) > 0 ? static_cast<int>(state.range(0))
                                    : TkvMultiThreadActions::ThreadCountFor(Cores()),
                 actions, false);
  for (auto _ : state) {
    pool.Run();
    pool.WaitForThreads();
  }
  state.SetItemsProcessed(state.iterations() * actions);
  // seconds per action (shown scaled: u = microseconds, n = nanoseconds)
  state.counters["per_action"] = benchmark::Counter(
      actions, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["workers"] = pool.StartedThreads();
}
BENCHMARK(BM_TrivialActions)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

// 4 x cores CPU-bound actions; arg: workers (0 = the pool's own count). The speed-up is
// the time at 1 worker divided by the time at more.
void BM_CpuBoundActions(benchmark::State& state) {
  const int actions = 4 * Cores();
  BenchPool pool(state.range(0) > 0 ? static_cast<int>(state.range(0))
                                    : TkvMultiThreadActions::ThreadCountFor(Cores()),
                 actions, true);
  for (auto _ : state) {
    pool.Run();
    pool.WaitForThreads();
  }
  state.SetItemsProcessed(state.iterations() * actions);
  state.counters["workers"] = pool.StartedThreads();
}
BENCHMARK(BM_CpuBoundActions)->Arg(1)->Arg(2)->Arg(4)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace worker_pool_bench
