// The settings cache with 10,000 entries of 20 bytes (the size of a form placement):
// filling it, overwriting and reading entries of the full cache, and looking up keys.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QRandomGenerator>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

#include "core/kv_cache.h"

namespace bench_cache {

// Measures writes, reads and lookups by key in a cache that works in a temporary folder. The fill
// bench makes a new cache each round; the others share one that is filled on first use.
// Overwriting changes values but adds no keys, so the sharing benches can run in any order. An
// unexpected answer from the cache aborts the program, and fixed random seeds repeat the same key
// sequence in every run.
constexpr int kEntries = 10000;

QString Key(int i) { return QStringLiteral("TFormPlacement.%1").arg(i); }

// Byte k is i + k cut to eight bits, so Value(300) starts with 44 and the values repeat every 256
// entries.
QByteArray Value(int i) {
  QByteArray value(20, '\0');
  for (int k = 0; k < 20; ++k) value[k] = char(i + k);
  return value;
}

void Fill(T_kv_Cache& cache) {
  for (int i = 0; i < kEntries; ++i) {
    const QByteArray value = Value(i);
    if (!cache.WriteBuffer(Key(i), QString(), value.size(), value.constData())) std::abort();
  }
}

// The folder is declared before the cache, so it is created first and removed only after the cache
// is gone.
struct TFilled {
  TFilled() {
    cache.SetWorkPath(dir.path());
    Fill(cache);
  }
  QTemporaryDir dir;
  T_kv_Cache cache;
};

// Each bench calls this ahead of its loop, which keeps the one-time fill out of the measured time.
TFilled& Filled() {
  static TFilled filled;
  return filled;
}

void BM_Fill10000(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto dir = std::make_unique<QTemporaryDir>();
    auto cache = std::make_unique<T_kv_Cache>();
    cache->SetWorkPath(dir->path());
    state.ResumeTiming();
    Fill(*cache);
    state.PauseTiming();
    // The cache goes before its folder, and both go while the clock is paused.
    cache.reset();
    dir.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_Fill10000)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_OverwriteIn10000(benchmark::State& state) {
  T_kv_Cache& cache = Filled().cache;
  QRandomGenerator random(1);
  for (auto _ : state) {
    const int i = int(random.bounded(kEntries));
    // Value(i + 1) differs in every byte from what Fill stored under this key.
    const QByteArray value = Value(i + 1);
    if (!cache.WriteBuffer(Key(i), QString(), value.size(), value.constData())) std::abort();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OverwriteIn10000)->Unit(benchmark::kMicrosecond);

void BM_ReadBufferIn10000(benchmark::State& state) {
  T_kv_Cache& cache = Filled().cache;
  QRandomGenerator random(2);
  char buffer[20];
  for (auto _ : state) {
    if (!cache.ReadBuffer(Key(int(random.bounded(kEntries))), buffer, sizeof buffer)) std::abort();
    benchmark::DoNotOptimize(buffer);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadBufferIn10000)->Unit(benchmark::kMicrosecond);

void BM_GetEntryInfoIn10000(benchmark::State& state) {
  T_kv_Cache& cache = Filled().cache;
  QRandomGenerator random(3);
  QString name, stamp, type;
  for (auto _ : state) {
    if (!cache.GetEntryInfo(Key(int(random.bounded(kEntries))), name, stamp, type)) std::abort();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetEntryInfoIn10000)->Unit(benchmark::kMicrosecond);

void BM_MissingKeyIn10000(benchmark::State& state) {
  T_kv_Cache& cache = Filled().cache;
  char buffer[20];
  for (auto _ : state) {
    // Here finding the key is the failure.
    if (cache.ReadBuffer(QStringLiteral("absent"), buffer, sizeof buffer)) std::abort();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MissingKeyIn10000)->Unit(benchmark::kMicrosecond);

}  // namespace bench_cache
