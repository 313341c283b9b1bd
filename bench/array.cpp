// Filling a TkvArray one element at a time: the capacity rule grows the block every
// fourth addition, so the cost of growing an unshared block decides the whole run.
#include "core/kv_array.h"

#include <benchmark/benchmark.h>

namespace kv_array_bench {

void AddDoublesOneByOne(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    TkvDoubleArray a;
    for (int i = 0; i < count; ++i) a.Add(i * 0.25);
    benchmark::DoNotOptimize(a.GetItem(count - 1));
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(AddDoublesOneByOne)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void AddDoublesWithCapacitySet(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    TkvDoubleArray a;
    a.SetCapacity(count);
    for (int i = 0; i < count; ++i) a.Add(i * 0.25);
    benchmark::DoNotOptimize(a.GetItem(count - 1));
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(AddDoublesWithCapacitySet)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A copy shares the block, so every growth of the other array has to copy.
void AddDoublesWhileShared(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    TkvDoubleArray a;
    for (int i = 0; i < count; ++i) {
      TkvDoubleArray keep(a);
      a.Add(i * 0.25);
    }
    benchmark::DoNotOptimize(a.GetItem(count - 1));
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(AddDoublesWhileShared)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace kv_array_bench
