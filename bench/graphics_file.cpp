// Saving and loading a drawing-sized tree in the engine container: 100 layers of 1,000
// named two-point objects, 1,000 of them with a font (ten faces and styles). Each is
// measured to memory and to a file, against raw transfers of the same bytes done the way
// a plain serializer would: one write or read per object record, timed beside ours in
// the same iteration. Loading runs on a warm heap; the cold heap's page faults are
// measured apart.

#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_gstream.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kLayers = 100;
constexpr int kPerLayer = 1000;

class TBenchLine : public TkvGraphicObject {
public:
  QString GetClassKey() const override { return QStringLiteral("benchLine"); }
  void WriteData(TkvgObjectEntry* record) override { WritePoints(record, GetPoints()); }
  void ReadData(TkvgObjectEntry* record) override { ReadPoints(record, GetPoints()); }
};

class TBenchText : public TBenchLine {
public:
  QString GetClassKey() const override { return QStringLiteral("benchText"); }
  TkvFont* Font() {
    if (!FFont) FFont = std::make_unique<TkvFont>(this);
    return FFont.get();
  }
  void WriteData(TkvgObjectEntry* record) override {
    record->Writer->WriteInt32(record->Stream->FontTable()->IndexOfFont(Font()));
    TBenchLine::WriteData(record);
  }
  void ReadData(TkvgObjectEntry* record) override {
    record->Stream->FontTable()->ApplyFont(record->Writer->ReadInt32(), Font());
    TBenchLine::ReadData(record);
  }

private:
  std::unique_ptr<TkvFont> FFont;
};

class TBenchLayer : public TkvGraphicObject {
public:
  QString GetClassKey() const override { return QStringLiteral("benchLayer"); }
};

void Setup() {
  static const bool once = [] {
    InstallAppFontManager(new TkvFontManager);
    KvgClassFactory()->Register("benchLine", 1, [] { return KvNewGraphic<TBenchLine>(); });
    KvgClassFactory()->Register("benchText", 1, [] { return KvNewGraphic<TBenchText>(); });
    KvgClassFactory()->Register("benchLayer", 1, [] { return KvNewGraphic<TBenchLayer>(); });
    return true;
  }();
  (void)once;
}

TkvGraphicObject* BuildTree() {
  Setup();
  auto* root = KvNewGraphic<TkvGraphicObject>();
  for (int l = 0; l < kLayers; ++l) {
    TkvGraphicObject* layer = root->CreateObjectByClass("benchLayer", 1, true);
    layer->SetName(QStringLiteral("Слой %1").arg(l));
    for (int i = 0; i < kPerLayer; ++i) {
      const bool text = i % 100 == 0;
      TkvGraphicObject* o = layer->CreateObjectByClass(text ? "benchText" : "benchLine", 1, true);
      o->SetName(QStringLiteral("obj%1").arg(l * kPerLayer + i));
      o->GetPoints()->AddXYZ(i, l, 0);
      o->GetPoints()->AddXYZ(i + 0.5, l + 0.5, 0);
      if (text) {
        TkvFont* font = static_cast<TBenchText*>(o)->Font();
        font->SetName(QStringLiteral("Face%1").arg(i / 100 % 5));
        font->SetStyle(TkvFontStyles(l % 2));
      }
    }
  }
  return root;
}

// Record sizes of the stored tree, for the raw transfers.
const std::vector<int>& RecordSizes() {
  static const std::vector<int> sizes = [] {
    std::vector<int> list;
    list.push_back(26 + 2 * 10 + 2 * 6);  // a layer's record, about
    for (int i = 0; i < kPerLayer; ++i) list.push_back(26 + 2 * 9 + 2 * 8 + 10 + 48);
    return list;
  }();
  return sizes;
}

QByteArray Saved(TkvGraphicObject* root) {
  QBuffer out;
  out.open(QIODevice::ReadWrite);
  root->SaveToStream(&out);
  return out.data();
}

void RawWrite(QIODevice* device, const QByteArray& bytes) {
  const std::vector<int>& sizes = RecordSizes();
  qint64 at = 0;
  size_t k = 0;
  while (at < bytes.size()) {
    const qint64 n = std::min<qint64>(sizes[k++ % sizes.size()], bytes.size() - at);
    device->write(bytes.constData() + at, n);
    at += n;
  }
}

void RawRead(QIODevice* device, qint64 total) {
  const std::vector<int>& sizes = RecordSizes();
  char chunk[256];
  qint64 at = 0;
  size_t k = 0;
  while (at < total) {
    const qint64 n = std::min<qint64>(sizes[k++ % sizes.size()], total - at);
    device->read(chunk, n);
    at += n;
  }
}

// Resident set, and its high-water mark since the last reset (Linux /proc).
long StatusKb(const char* field) {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(field)) return line.mid(qsizetype(strlen(field))).trimmed().split(' ').value(0).toLong();
  }
  return 0;
}
void ResetPeak() {
  QFile refs("/proc/self/clear_refs");
  if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Wall time and the thread's processor time (page faults included) of one call.
struct TTimes {
  double Wall = 0;
  double Cpu = 0;
};

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

template <class F>
TTimes Seconds(F&& f) {
  const double cpu0 = CpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), CpuSeconds() - cpu0};
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + ptrdiff_t(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// Ours and raw are timed back to back in every iteration. Medians keep a stray slow
// iteration out of the ratio; the processor-time ratio also keeps out the time a busy
// machine gives to other processes.
struct TSideBySide {
  std::vector<TTimes> Ours;
  std::vector<TTimes> Raw;

  static double MedianOf(const std::vector<TTimes>& times, double TTimes::*field) {
    std::vector<double> v;
    for (const TTimes& t : times) v.push_back(t.*field);
    return Median(std::move(v));
  }
  void Report(benchmark::State& state) const {
    const double ours = MedianOf(Ours, &TTimes::Wall);
    const double raw = MedianOf(Raw, &TTimes::Wall);
    const double oursCpu = MedianOf(Ours, &TTimes::Cpu);
    const double rawCpu = MedianOf(Raw, &TTimes::Cpu);
    state.counters["ours_ms"] = 1e3 * ours;
    state.counters["raw_ms"] = 1e3 * raw;
    state.counters["ratio_to_raw"] = raw > 0 ? ours / raw : 0;
    state.counters["ratio_cpu"] = rawCpu > 0 ? oursCpu / rawCpu : 0;
  }
};

constexpr int kIterations = 15;

void ReadInto(TkvGraphicObject* root, QByteArray& bytes, const QString& path, bool file) {
  if (file) {
    QFile in(path);
    in.open(QIODevice::ReadOnly);
    root->LoadFromStream(&in);
  } else {
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    root->LoadFromStream(&in);
  }
}

void RawReadOf(QByteArray& bytes, const QString& path, bool file) {
  if (file) {
    QFile in(path);
    in.open(QIODevice::ReadOnly);
    RawRead(&in, bytes.size());
  } else {
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    RawRead(&in, bytes.size());
  }
}

// to: 0 memory, 1 file.
void BM_Save(benchmark::State& state) {
  TkvGraphicObject* root = BuildTree();
  const QByteArray bytes = Saved(root);
  QTemporaryDir dir;
  const QString path = dir.filePath("tree.kvg");
  TSideBySide times;
  for (auto _ : state) {
    if (state.range(0) == 0) {
      times.Ours.push_back(Seconds([&] { benchmark::DoNotOptimize(Saved(root)); }));
      times.Raw.push_back(Seconds([&] {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        RawWrite(&out, bytes);
      }));
    } else {
      times.Ours.push_back(Seconds([&] {
        QSaveFile file(path);
        file.open(QIODevice::WriteOnly);
        root->SaveToStream(&file);
        file.commit();
      }));
      times.Raw.push_back(Seconds([&] {
        QSaveFile file(path);
        file.open(QIODevice::WriteOnly);
        RawWrite(&file, bytes);
        file.commit();
      }));
    }
  }
  state.counters["MB"] = bytes.size() / 1e6;
  times.Report(state);
  TkvGraphicObject::Free(root);
}
BENCHMARK(BM_Save)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(kIterations);

struct TLoadInput {
  QByteArray Bytes;
  QTemporaryDir Dir;
  QString Path;

  TLoadInput() {
    TkvGraphicObject* source = BuildTree();
    Bytes = Saved(source);
    TkvGraphicObject::Free(source);
    Path = Dir.filePath("tree.kvg");
    QFile file(Path);
    file.open(QIODevice::WriteOnly);
    file.write(Bytes);
  }
};

// Loading on a warm heap, as a program that has been running loads: the memory the last
// tree gave back serves the next one.
void BM_Load(benchmark::State& state) {
  TLoadInput input;
  const bool file = state.range(0) == 1;
  TSideBySide times;
  size_t kept = 0;
  for (auto _ : state) {
    auto* root = KvNewGraphic<TkvGraphicObject>();
    const size_t before = mallinfo2().uordblks;
    times.Ours.push_back(Seconds([&] { ReadInto(root, input.Bytes, input.Path, file); }));
    kept = std::max(kept, mallinfo2().uordblks - before);
    TkvGraphicObject::Free(root);
    times.Raw.push_back(Seconds([&] { RawReadOf(input.Bytes, input.Path, file); }));
  }
  times.Report(state);
  state.counters["tree_MB"] = kept / 1e6;
  state.counters["file_MB"] = input.Bytes.size() / 1e6;
}
BENCHMARK(BM_Load)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(kIterations);

// The same load from memory on a cold heap (freed memory handed back to the system
// first), apart from the warm one: the difference is the cost of faulting the tree's
// pages in, which no reader can avoid.
void BM_LoadColdHeap(benchmark::State& state) {
  TLoadInput input;
  std::vector<TTimes> cold;
  std::vector<TTimes> warm;
  long faults = 0;
  long peakKb = 0;
  for (auto _ : state) {
    auto* root = KvNewGraphic<TkvGraphicObject>();
    malloc_trim(0);
    ResetPeak();
    const long rssBefore = StatusKb("VmRSS:");
    const long faultsBefore = MinorFaults();
    cold.push_back(Seconds([&] { ReadInto(root, input.Bytes, input.Path, false); }));
    faults = std::max(faults, MinorFaults() - faultsBefore);
    peakKb = std::max(peakKb, StatusKb("VmHWM:") - rssBefore);
    TkvGraphicObject::Free(root);
    root = KvNewGraphic<TkvGraphicObject>();
    warm.push_back(Seconds([&] { ReadInto(root, input.Bytes, input.Path, false); }));
    TkvGraphicObject::Free(root);
  }
  const double coldMs = 1e3 * TSideBySide::MedianOf(cold, &TTimes::Wall);
  const double warmMs = 1e3 * TSideBySide::MedianOf(warm, &TTimes::Wall);
  state.counters["cold_ms"] = coldMs;
  state.counters["warm_ms"] = warmMs;
  state.counters["page_fault_ms"] = coldMs - warmMs;
  state.counters["page_faults"] = double(faults);
  state.counters["peak_rss_growth_MB"] = peakKb / 1e3;
}
BENCHMARK(BM_LoadColdHeap)->Unit(benchmark::kMillisecond)->Iterations(kIterations);

}  // namespace
