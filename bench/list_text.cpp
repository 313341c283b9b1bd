// Reading and writing list texts of the shape dynamic controls and calculators store:
// a handful of quoted numbers and words, one nested list, now and then a doubled quote
// or an unquoted value.

#include "ui/data/kv_dynvalue.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace list_text_bench {

// Measures TkvDynArray parsing a text, writing one, and doing both in turn. All three benchmarks
// share the list from Texts, built on first use before the timed loop, and end in SetCounters, so
// their per-text times can be set side by side.
constexpr int kTexts = 100000;

static QStringList MakeTexts() {
  QStringList texts;
  texts.reserve(kTexts);
  for (int i = 0; i < kTexts; ++i) {
    // The tail depends on i % 5, and the outer brace is closed after the switch. For i = 0 the
    // result is {"0","abc",{"x","y"},"2.5","say ""hi"""}, for i = 4 it ends right after "2.5".
    QString t = QStringLiteral("{\"%1\",\"abc\",{\"x\",\"y\"},\"2.5\"").arg(i);
    switch (i % 5) {
      case 0: t += QStringLiteral(",\"say \"\"hi\"\"\""); break;
      case 1: t += QStringLiteral(", 12 , Помещение %1").arg(i % 97); break;
      case 2: t += QStringLiteral(",{\"1.5\",\"a, b\",{}}"); break;
      case 3: t += QStringLiteral(",\"\",\"TRUE\""); break;
      default: break;
    }
    t += u'}';
    texts << t;
  }
  return texts;
}

static const QStringList& Texts() {
  static const QStringList texts = MakeTexts();
  return texts;
}

// Call after the loop, when the iteration count is final. The inverted rate is time / (iterations
// * kTexts): a run of 50 ms shows as 500 ns per text.
static void SetCounters(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kTexts);
  state.counters["per_text"] =
      benchmark::Counter(kTexts, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

static void BM_FromText(benchmark::State& state) {
  const QStringList& texts = Texts();
  for (auto _ : state) {
    for (const QString& t : texts) {
      // A new array for each text, so its construction and destruction are part of the time.
      TkvDynArray a;
      a.FromText(t);
      benchmark::DoNotOptimize(a.Count());
    }
  }
  SetCounters(state);
}
BENCHMARK(BM_FromText)->Unit(benchmark::kMillisecond);

static void BM_ToText(benchmark::State& state) {
  const QStringList& texts = Texts();
  // Parsed ahead of the loop so that only ToText is timed.
  std::vector<std::unique_ptr<TkvDynArray>> arrays;
  arrays.reserve(texts.size());
  for (const QString& t : texts) {
    arrays.push_back(std::make_unique<TkvDynArray>());
    arrays.back()->FromText(t);
  }
  for (auto _ : state) {
    for (const auto& a : arrays) {
      QString out = a->ToText();
      benchmark::DoNotOptimize(out);
    }
  }
  SetCounters(state);
}
BENCHMARK(BM_ToText)->Unit(benchmark::kMillisecond);

static void BM_RoundTrip(benchmark::State& state) {
  const QStringList& texts = Texts();
  for (auto _ : state) {
    for (const QString& t : texts) {
      TkvDynArray a;
      a.FromText(t);
      QString out = a.ToText();
      benchmark::DoNotOptimize(out);
    }
  }
  SetCounters(state);
}
BENCHMARK(BM_RoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace list_text_bench
