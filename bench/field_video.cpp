// The result video at 200,000 cells: a random seek into a block not loaded (read from the
// file, up to ten frames applied), and writing 120 seconds with 5 % of the cells changing
// each second against writing the raw 14-byte states of every second.

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <vector>

#include "models/field/video/kv_polvideofile.h"
#include "models/field/video/kv_polvidfilewriter.h"
#include "models/field/video/kv_polvidstream.h"

namespace {

// Times seeking and writing of the result video on states from a generator with a fixed seed, so
// that separate passes produce the same data. The seek benchmark writes its video once into a
// temporary directory and then jumps between blocks of ten seconds. The writing benchmark makes
// the video and the raw file in turn from equal states and compares their times and sizes.
constexpr int kCells = 200000;
constexpr int kSeconds = 120;

// The state must not be zero: shifts and xors of zero give zero for ever.
struct TXorShift {
  uint64_t s = 0x9E3779B97F4A7C15ull;
  uint64_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
};

void RandomState(TkvPolCellData& c, TXorShift& rng) {
  const uint64_t r = rng.Next();
  uint8_t* f = &c.temperature;
  // Seven bytes from temperature on take one nibble each of bits 0 to 27, giving 0 to 15. Writing
  // through f needs these fields to follow one another without gaps.
  for (int i = 0; i < 7; ++i) f[i] = uint8_t((r >> (4 * i)) & 0x0F);
  // The last three bytes hold signed values: a remainder of 0 gives -127 and 254 gives 127, so
  // -128 does not occur.
  for (int i = 7; i < 10; ++i) f[i] = uint8_t(int8_t(int((r >> (28 + 8 * (i - 7))) % 255) - 127));
}

// Every cell's state at each second: random at the start, 5 % changed every second.
class TStates {
public:
  TStates() : FNow(kCells) {
    for (int i = 0; i < kCells; ++i) {
      FNow[size_t(i)].cell_id = i;
      RandomState(FNow[size_t(i)], FRng);
    }
  }
  // Changes the states before returning them, so second 0 already has one round of changes. The
  // next call overwrites the vector behind the returned reference.
  const std::vector<TkvPolCellData>& Advance() {
    // A cell can be drawn twice, so slightly fewer than 10,000 may change.
    for (int k = 0; k < kCells / 20; ++k) RandomState(FNow[size_t(FRng.Next() % kCells)], FRng);
    return FNow;
  }

private:
  TXorShift FRng;
  std::vector<TkvPolCellData> FNow;
};

// Writes the video of 120 seconds to path.
void WriteVideo(const QString& path) {
  QFile file(path);
  file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  TkvPolVidStreamAdapter adapter(&file);
  TkvPolVidFileWriter writer(&adapter);
  writer.BeginWrite();
  std::vector<TkvPolCell> cells(kCells);
  // A lattice of 100 x 100 x 20: cell 12345 lies at x 45, y 23, z 1.
  for (int i = 0; i < kCells; ++i) cells[size_t(i)] = TkvPolCell{float(i % 100), float(i / 100 % 100), float(i / 10000)};
  writer.WriteTable(kvpolvid::tidCells, cells.data(), int64_t(cells.size() * sizeof(TkvPolCell)), kCells);
  writer.BeginFrames(kCells);
  TStates states;
  for (int s = 0; s < kSeconds; ++s)
    for (const TkvPolCellData& c : states.Advance()) writer.AddCell(s, &c);
  writer.EndFrames();
  writer.EndWrite();
}

void WriteRaw(const QString& path) {
  QFile file(path);
  file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  // Starts from the same seed as in WriteVideo, so both files hold the same seconds.
  TStates states;
  for (int s = 0; s < kSeconds; ++s) {
    const std::vector<TkvPolCellData>& now = states.Advance();
    file.write(reinterpret_cast<const char*>(now.data()), qint64(now.size() * sizeof(TkvPolCellData)));
  }
}

QTemporaryDir& Dir() {
  static QTemporaryDir dir;
  return dir;
}

void BM_ColdRandomSeek(benchmark::State& state) {
  const QString path = Dir().filePath(QStringLiteral("seek.pmv"));
  // The library may call this function repeatedly to settle the iteration count; later calls reuse
  // the file.
  if (!QFile::exists(path)) WriteVideo(path);
  TkvPolVideoFile video;
  video.SetFileName(path);
  if (!video.OpenFile()) {
    state.SkipWithError("the video does not open");
    return;
  }
  TkvPolCellDataTable cells;
  TXorShift rng;
  // No block is -1, so the first draw is accepted; with block 3 loaded, seconds 30 to 39 are drawn
  // again.
  int loaded = -1;
  for (auto _ : state) {
    // a second of another block than the one loaded, so that the block is read again
    int second = 0;
    do {
      second = int(rng.Next() % kSeconds);
    } while (second / 10 == loaded);
    loaded = second / 10;
    if (!video.GetCellState(&cells, second, -1)) state.SkipWithError("no state");
    benchmark::DoNotOptimize(cells.GetData());
  }
}
BENCHMARK(BM_ColdRandomSeek)->Unit(benchmark::kMillisecond);

void BM_WriteAgainstRaw(benchmark::State& state) {
  const QString videoPath = Dir().filePath(QStringLiteral("write.pmv"));
  const QString rawPath = Dir().filePath(QStringLiteral("write.raw"));
  double video = 0;
  double raw = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    WriteVideo(videoPath);
    auto t1 = std::chrono::steady_clock::now();
    WriteRaw(rawPath);
    auto t2 = std::chrono::steady_clock::now();
    video += std::chrono::duration<double>(t1 - t0).count();
    raw += std::chrono::duration<double>(t2 - t1).count();
    // Only the video's time counts as the iteration's; the raw writing shows in the counters.
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.counters["raw_s"] = raw / double(state.iterations());
  state.counters["ratio"] = raw > 0 ? video / raw : 0;
  state.counters["video_MB"] = double(QFile(videoPath).size()) / 1e6;
  // 120 seconds of 200,000 states of 14 bytes make 336 MB.
  state.counters["raw_MB"] = double(QFile(rawPath).size()) / 1e6;
  QFile::remove(videoPath);
  QFile::remove(rawPath);
}
BENCHMARK(BM_WriteAgainstRaw)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
