// Saving and loading a drawing-sized tree in the engine container: 100 layers of 1,000
// named two-point objects, 1,000 of them with a font (ten faces and styles). Each is
// measured to memory and to a file, against raw transfers of the same bytes done the way
// a plain serializer would: one write or read per object record. Counters give the
// ratio to raw and, for loading, the heap's growth while the tree is read.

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

#include <chrono>
#include <cstring>
#include <memory>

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

template <class F>
double Seconds(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// to: 0 memory, 1 file.
void BM_Save(benchmark::State& state) {
  TkvGraphicObject* root = BuildTree();
  const QByteArray bytes = Saved(root);
  QTemporaryDir dir;
  const QString path = dir.filePath("tree.kvg");
  double ours = 0;
  double raw = 0;
  for (auto _ : state) {
    if (state.range(0) == 0) {
      ours += Seconds([&] { benchmark::DoNotOptimize(Saved(root)); });
      raw += Seconds([&] {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        RawWrite(&out, bytes);
      });
    } else {
      ours += Seconds([&] {
        QSaveFile file(path);
        file.open(QIODevice::WriteOnly);
        root->SaveToStream(&file);
        file.commit();
      });
      raw += Seconds([&] {
        QSaveFile file(path);
        file.open(QIODevice::WriteOnly);
        RawWrite(&file, bytes);
        file.commit();
      });
    }
  }
  state.counters["MB"] = bytes.size() / 1e6;
  state.counters["ours_ms"] = 1e3 * ours / double(state.iterations());
  state.counters["raw_ms"] = 1e3 * raw / double(state.iterations());
  state.counters["ratio_to_raw"] = ours / raw;
  TkvGraphicObject::Free(root);
}
BENCHMARK(BM_Save)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Load(benchmark::State& state) {
  TkvGraphicObject* source = BuildTree();
  QByteArray bytes = Saved(source);
  TkvGraphicObject::Free(source);
  QTemporaryDir dir;
  const QString path = dir.filePath("tree.kvg");
  {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
  }
  double ours = 0;
  double raw = 0;
  size_t kept = 0;
  long peakKb = 0;
  for (auto _ : state) {
    auto* root = KvNewGraphic<TkvGraphicObject>();
    const size_t before = mallinfo2().uordblks;
    // Freed memory goes back first, so the resident growth is this load's own.
    malloc_trim(0);
    ResetPeak();
    const long rssBefore = StatusKb("VmRSS:");
    ours += Seconds([&] {
      if (state.range(0) == 0) {
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        root->LoadFromStream(&in);
      } else {
        QFile in(path);
        in.open(QIODevice::ReadOnly);
        root->LoadFromStream(&in);
      }
    });
    peakKb = std::max(peakKb, StatusKb("VmHWM:") - rssBefore);
    kept = std::max(kept, mallinfo2().uordblks - before);
    TkvGraphicObject::Free(root);
    raw += Seconds([&] {
      if (state.range(0) == 0) {
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        RawRead(&in, bytes.size());
      } else {
        QFile in(path);
        in.open(QIODevice::ReadOnly);
        RawRead(&in, bytes.size());
      }
    });
  }
  state.counters["ours_ms"] = 1e3 * ours / double(state.iterations());
  state.counters["raw_ms"] = 1e3 * raw / double(state.iterations());
  state.counters["ratio_to_raw"] = ours / raw;
  state.counters["tree_MB"] = kept / 1e6;
  state.counters["peak_rss_growth_MB"] = peakKb / 1e3;
  state.counters["file_MB"] = bytes.size() / 1e6;
}
BENCHMARK(BM_Load)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
