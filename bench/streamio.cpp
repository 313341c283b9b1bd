// Throughput of the tagged stream: 1e6 mixed values (ints, doubles, short texts,
// kvInt, kvDouble) written to and read back from a memory buffer.

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QByteArray>
#include <QString>

#include "core/kv_nullable.h"
#include "core/kv_streamio.h"

namespace bench_streamio {

constexpr int kItems = 1000000;  // every 5 items: int, double, text, kvInt, kvDouble

// The third entry is a null string, so texts of length zero are in the mix beside the ASCII and
// Cyrillic ones; both sides of the stream must cope with it.
const QString kTexts[] = {QStringLiteral("abc"), QStringLiteral("Горючая нагрузка"), QString(),
                          QStringLiteral("id_calc"), QStringLiteral("Помещение 101")};

// Each of the 200,000 rounds writes five values. ReadAll makes the matching typed reads in the
// same order, so a value added, dropped or moved here must change there too.
void WriteAll(TkvStreamIO& io) {
  for (int i = 0; i < kItems / 5; ++i) {
    io.WriteInt32(i);
    io.WriteDouble(i * 0.5);
    io.WriteText(kTexts[i % 5]);
    kvInt ki(i);
    // Nulls fall on different rounds for the two types: kvInt at i = 0, 7, 14 and so on, kvDouble
    // at 0, 11, 22, and both together only when i is a multiple of 77.
    if (i % 7 == 0) ki.SetNull(true);
    io.WriteKvInt(ki);
    kvDouble kd(i * 1.25);
    if (i % 11 == 0) kd.SetNull(true);
    io.WriteKvDouble(kd);
  }
}

// Every value read goes into the sum, which the caller hands to DoNotOptimize, so the reads count
// as used.
int64_t ReadAll(TkvStreamIO& io) {
  int64_t sum = 0;
  for (int i = 0; i < kItems / 5; ++i) {
    sum += io.ReadInt32();
    sum += static_cast<int64_t>(io.ReadDouble());
    sum += io.ReadText().size();
    sum += io.ReadKvInt().Value();
    sum += static_cast<int64_t>(io.ReadKvDouble().Value());
  }
  return sum;
}

QByteArray Encoded() {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  TkvStreamIO io(&buffer);
  WriteAll(io);
  return bytes;
}

void BM_WriteMixed(benchmark::State& state) {
  qint64 size = 0;
  for (auto _ : state) {
    // A new empty array for each pass makes its growth part of the measured time.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    TkvStreamIO io(&buffer);
    WriteAll(io);
    size = bytes.size();
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetItemsProcessed(state.iterations() * kItems);
  state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_WriteMixed)->Unit(benchmark::kMillisecond);

void BM_ReadMixed(benchmark::State& state) {
  // Encoding happens once, before the timed loop; each pass then opens its own buffer and so
  // starts at the first byte.
  QByteArray bytes = Encoded();
  for (auto _ : state) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TkvStreamIO io(&buffer);
    benchmark::DoNotOptimize(ReadAll(io));
  }
  state.SetItemsProcessed(state.iterations() * kItems);
  state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ReadMixed)->Unit(benchmark::kMillisecond);

}  // namespace bench_streamio
