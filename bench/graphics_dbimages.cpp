// Underlay pictures: a JPEG of about 4 MiB stored on the server, loaded from it (a download
// into the settings cache) and loaded again from the cache (the time-stamped select finds
// nothing newer); and importing a 6000 × 4000 PNG, which is stored as a 4096 × 2731 JPEG.
// The server loads need the test server's KV_TEST_PG* variables.

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>

#include <libpq-fe.h>
#include <unistd.h>

#include <memory>
#include <random>

#include "core/kv_cache.h"
#include "db/kv_connection.h"
#include "graphics/engine/kv_images.h"
#include "graphics/objects/db/kv_dbimages.h"

namespace {

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "bench_graphics_dbimages";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

// Noise compresses badly: a JPEG of the side at quality 100 is several MiB.
QByteArray Encode(int width, int height, const char* format, int quality) {
  QImage image(width, height, QImage::Format_RGB32);
  std::mt19937 random(7);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) line[x] = random() | 0xFF000000u;
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format, quality);
  return bytes;
}

// The largest noise JPEG at quality 100 that is stored unchanged (at most 4 MiB).
const QByteArray& FourMiBJpeg() {
  static const QByteArray bytes = [] {
    int side = 800;
    QByteArray best = Encode(side, side, "JPG", 100);
    while (true) {
      const QByteArray next = Encode(side + 25, side + 25, "JPG", 100);
      if (next.size() > KvDBImageMaxBytes) return best;
      best = next;
      side += 25;
    }
  }();
  return bytes;
}

class TServer {
public:
  TServer() {
    EnsureApplication();
    const QString host = qEnvironmentVariable("KV_TEST_PGHOST");
    if (host.isEmpty()) return;
    Connection = std::make_unique<TkvConnection>();
    Connection->SetApplicationName(QStringLiteral("bench-dbimages-%1").arg(getpid()));
    Connection->SetHost(host);
    Connection->SetPort(static_cast<uint16_t>(qEnvironmentVariable("KV_TEST_PGPORT").toInt()));
    Connection->SetDataBase(qEnvironmentVariable("KV_TEST_PGDATABASE"));
    Connection->SetUserName(qEnvironmentVariable("KV_TEST_PGUSER"));
    Connection->SetPassword(qEnvironmentVariable("KV_TEST_PGPASSWORD"));
    Cache.SetWorkPath(Dir.path());
    Connection->SetCache(&Cache);
  }
  ~TServer() {
    if (Connection) Connection->SetCache(nullptr);
  }
  // The 4 MiB picture stored once; its id.
  const QString& StoredId() {
    if (Id.isEmpty()) {
      TkvDBImage* image = NewImage(FourMiBJpeg());
      image->SaveToDB(Connection.get(), QString(), Id);
      TkvGraphicObject::Free(image);
    }
    return Id;
  }
  static TkvDBImage* NewImage(const QByteArray& bytes) {
    auto* image = KvNewGraphic<TkvDBImage>(nullptr);
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    image->ImportFromStream(&source, true);
    return image;
  }

  std::unique_ptr<TkvConnection> Connection;
  QTemporaryDir Dir;
  T_kv_Cache Cache;
  QString Id;
};

TServer& Server() {
  static TServer server;
  return server;
}

void BM_Save4MiBJpeg(benchmark::State& state) {
  if (!Server().Connection) return state.SkipWithError("no server (KV_TEST_PG*)");
  TkvDBImage* image = TServer::NewImage(FourMiBJpeg());
  for (auto _ : state) {
    QString id;
    image->SaveToDB(Server().Connection.get(), QString(), id);
  }
  state.counters["bytes"] = double(FourMiBJpeg().size());
  TkvGraphicObject::Free(image);
}

// One load an iteration; making and freeing the image, and dropping the cache entry for a
// download, are not timed.
void TimeLoads(benchmark::State& state, bool download) {
  if (!Server().Connection) return state.SkipWithError("no server (KV_TEST_PG*)");
  const QString id = Server().StoredId();
  if (!download) {
    auto* warm = KvNewGraphic<TkvDBImage>(nullptr);
    warm->LoadFromDBDefault(Server().Connection.get(), id);
    TkvGraphicObject::Free(warm);
  }
  for (auto _ : state) {
    state.PauseTiming();
    if (download) Server().Cache.RemoveEntry(id);
    auto* image = KvNewGraphic<TkvDBImage>(nullptr);
    state.ResumeTiming();
    if (!image->LoadFromDBDefault(Server().Connection.get(), id)) state.SkipWithError("not loaded");
    state.PauseTiming();
    TkvGraphicObject::Free(image);
    state.ResumeTiming();
  }
}

void BM_Load4MiBJpegFromServer(benchmark::State& state) { TimeLoads(state, true); }

// The timed loads find nothing newer on the server.
void BM_Load4MiBJpegFromCache(benchmark::State& state) { TimeLoads(state, false); }

void BM_Import6000x4000Png(benchmark::State& state) {
  EnsureApplication();
  static const QByteArray png = Encode(6000, 4000, "PNG", -1);
  qint32 width = 0, height = 0;
  for (auto _ : state) {
    TkvDBImage* image = TServer::NewImage(png);
    qint32 format = 0;
    image->GetDataStream()->seek(0);
    ProbeImage(image->GetDataStream(), format, width, height, false);
    TkvGraphicObject::Free(image);
  }
  state.counters["width"] = width;
  state.counters["height"] = height;
}

}  // namespace

BENCHMARK(BM_Save4MiBJpeg)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Load4MiBJpegFromServer)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Load4MiBJpegFromCache)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_Import6000x4000Png)->Unit(benchmark::kMillisecond)->Iterations(3);
