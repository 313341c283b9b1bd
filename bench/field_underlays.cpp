// A field-model underlay of about 4 MiB (a JPEG stored unchanged) loaded by its row from the
// calculation's schema: downloaded into the settings cache, and loaded again from the cache
// while the server's oper_date is unchanged (goal: the cache hit under a fifth of the
// download). Needs the test server's KV_TEST_PG* variables.

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <memory>
#include <random>

#include "core/kv_cache.h"
#include "kv_bench_field.h"
#include "models/field/drawing/kv_polimages.h"
#include "models/field/drawing/kv_polmap.h"

namespace bench_field_underlays {

// Noise compresses badly: at quality 100 the largest side whose JPEG stays within 4 MiB.
QByteArray FourMiBJpeg() {
  auto encode = [](int side) {
    QImage image(side, side, QImage::Format_RGB32);
    std::mt19937 random(11);
    for (int y = 0; y < side; ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < side; ++x) line[x] = random() | 0xFF000000u;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 100);
    return bytes;
  };
  int side = 800;
  QByteArray best = encode(side);
  for (QByteArray next = encode(side + 25); next.size() <= KvDBImageMaxBytes; next = encode(side + 25)) {
    best = next;
    side += 25;
  }
  return best;
}

struct TFreeMap {
  void operator()(TkvPolMap* map) const { TkvGraphicObject::Free(map); }
};

struct TServer : kvbench::TkvBenchFieldServer {
  QString ImageID;
  QTemporaryDir CacheDir;
  T_kv_Cache Cache;
  std::unique_ptr<TkvPolMap, TFreeMap> Map;
  TkvPolImage* Row = nullptr;
  qint64 Bytes = 0;
  bool Ready = false;

  bool Open() {
    Tables = {"tbl_kv_calc_imgs"};
    if (!Connect("bench_field_underlays", "kvbench-field-underlays")) return false;
    Cache.SetWorkPath(CacheDir.path());
    Connection->SetCache(&Cache);
    try {
      const QString calc = NewCalc();
      TkvQuery query(nullptr, Connection.get());
      query.ExecSQL(QStringLiteral("SELECT set_config('var.id_calc', '%1', false), set_config('var.oper_id_user', '%2', "
                                   "false), set_config('var.oper_ip', '127.0.0.1', false);")
                        .arg(calc, User));
      Map.reset(KvNewGraphic<TkvPolMap>(nullptr, QStringLiteral("sh_computing_field")));
      TkvPolImageTable* images = Map->GetImages();
      images->SetConnection(Connection.get());
      Row = static_cast<TkvPolImage*>(images->AddItem());
      const QByteArray jpeg = FourMiBJpeg();
      Bytes = jpeg.size();
      QBuffer source;
      source.setData(jpeg);
      source.open(QIODevice::ReadOnly);
      Row->GetImage()->ImportFromStream(&source, true);
      images->WriteItems(true, false);
      ImageID = Row->GetID();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "save: %s\n", e.what());
      return false;
    }
    Ready = true;
    return Ready;
  }
  ~TServer() {
    Map.reset();
    if (Connection) Connection->SetCache(nullptr);
  }
};

TServer& Server() { return kvbench::OpenedOnce<TServer>(); }

// One load of the row's picture an iteration; dropping the cache entry is not timed.
void TimeLoads(benchmark::State& state, bool download) {
  TServer& server = Server();
  if (!server.Ready) return state.SkipWithError("no server (KV_TEST_PG*)");
  if (!download) server.Row->LoadImage(server.ImageID);
  for (auto _ : state) {
    if (download) {
      state.PauseTiming();
      server.Cache.RemoveEntry(server.ImageID);
      state.ResumeTiming();
    }
    if (!server.Row->LoadImage(server.ImageID)) state.SkipWithError("not loaded");
  }
  state.counters["bytes"] = double(server.Bytes);
}

void BM_Underlay4MiBDownload(benchmark::State& state) { TimeLoads(state, true); }

// The timed loads find nothing newer on the server.
void BM_Underlay4MiBFromCache(benchmark::State& state) { TimeLoads(state, false); }

}  // namespace bench_field_underlays

BENCHMARK(bench_field_underlays::BM_Underlay4MiBDownload)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(bench_field_underlays::BM_Underlay4MiBFromCache)->Unit(benchmark::kMillisecond)->Iterations(50);
