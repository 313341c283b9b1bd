// The individual-flow map. Copying and pasting a network of 1,000 plots with 1,200 links
// and their 20,000 people (goal: each under 1 s). SaveToDB of 200 underlay pictures of
// 1 MiB, each on one floor, by binary COPY, against psql's \copy of the same rows from a
// binary file, timed in turns in one run (goal: "ratio" at most 1.5); plain libpq sending
// that file is timed too. The pictures need the test server's KV_TEST_PG* variables; psql
// and libpq act as the same client user.

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <random>
#include <vector>

#include "db/kv_connection.h"
#include "db/kv_query.h"
#include "graphics/engine/kv_map.h"
#include "graphics/objects/kv_pictures.h"
#include "models/evacuation/eteit/kv_eteitimages.h"
#include "models/evacuation/eteit/kv_eteitlinks.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "models/evacuation/plots/kv_plotgraphics.h"

#include "kv_bench_coreapp.h"
#include "kv_bench_pg.h"

namespace bench_models_eteit_map {

constexpr int Plots = 1000;
constexpr int Links = 1200;
constexpr int PeopleOnPlot = 20;
constexpr int Pictures = 200;
constexpr int PictureBytes = 1024 * 1024;

// ---------------------------------------------------------------- copy and paste

struct TDrawing {
  std::unique_ptr<TkvEteItModel> Model;
  T_kv_EteIt_Map* Map;
  TDrawing() {
    kvbench::CoreApp();
    Model = std::make_unique<TkvEteItModel>();
    Map = Model->Map;
    Model->SetDefaults();
  }
};

// A chain of plots with every fourth one also linked on to the plot after next, all selected.
struct TNetwork : TDrawing {
  TNetwork() {
    std::vector<T_kv_EteItPlot*> plots;
    for (int i = 0; i < Plots; ++i) {
      auto* plot = static_cast<T_kv_EteItPlot*>(Map->AddPlot());
      plot->SetName(QString::number(i + 1));
      plot->people_count = PeopleOnPlot;
      plot->ResetPeople();
      plot->GetGraphic()->SetSelected(true);
      plots.push_back(plot);
    }
    for (int i = 0; i + 1 < Plots; ++i) plots[size_t(i)]->LinkTo(plots[size_t(i) + 1], false, 0);
    for (int i = 0; i + 2 < Plots && Model->Links->GetCount() < Links; i += 4)
      plots[size_t(i)]->LinkTo(plots[size_t(i) + 2], false, 0);
  }
  QByteArray Copy() {
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    Map->SaveSelectionToStream(&buffer, false);
    return buffer.data();
  }
};

TNetwork& Network() {
  static TNetwork network;
  return network;
}

void BM_CopyPlots(benchmark::State& state) {
  TNetwork& net = Network();
  if (net.Model->Plots->GetCount() != Plots || net.Model->Links->GetCount() != Links)
    return state.SkipWithError("network not built");
  qint64 bytes = 0;
  for (auto _ : state) {
    const QByteArray block = net.Copy();
    bytes = block.size();
    benchmark::DoNotOptimize(block.constData());
  }
  state.counters["block_MB"] = double(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_CopyPlots)->Unit(benchmark::kMillisecond)->UseRealTime();

// Into an empty drawing, and into one already holding as many plots (pasted back where
// they were copied from).
void BM_PastePlots(benchmark::State& state) {
  const QByteArray block = Network().Copy();
  const int present = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto target = std::make_unique<TDrawing>();
    for (int i = 0; i < present; ++i) target->Map->AddPlot()->SetName(QString::number(i + 1));
    QBuffer buffer;
    buffer.setData(block);
    buffer.open(QIODevice::ReadOnly);
    state.ResumeTiming();
    const bool pasted = target->Map->LoadObjectsFromStream(&buffer, nullptr);
    state.PauseTiming();
    const bool whole = pasted && target->Model->Plots->GetCount() == present + Plots &&
                       target->Model->Links->GetCount() == Links;
    target.reset();
    state.ResumeTiming();
    if (!whole) return state.SkipWithError("paste incomplete");
  }
}
BENCHMARK(BM_PastePlots)->ArgName("present")->Arg(0)->Arg(Plots)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// ---------------------------------------------------------------- pictures

// The picture's bytes kept as they are: the PDF renderer is not part of the data library.
class TBytesPicture : public TkvPicture {
public:
  using TkvPicture::TkvPicture;

protected:
  bool LoadData(QIODevice*, bool& async) override {
    async = false;
    SetImageSize(100, 100);
    return true;
  }
  bool LoadImage() override { return true; }
};

// The columns the program's COPY sends for a picture on one floor, in its order.
constexpr const char* PictureColumns =
    "id, id_calc, id_floor, pos_x, pos_y, pos_z, size_x, size_y, angle_x, angle_y, angle_z, name, always_draw, bin, ext";
constexpr const char* PictureTable = "sh_computing_ete_it.tbl_calc_floors_imgs_c";

struct TServer : kvbench::TPgSession {
  std::unique_ptr<TkvConnection> Connection;
  std::unique_ptr<TkvEteItModel> Model;
  QTemporaryDir Dir;
  bool Ready = false;

  bool Open() {
    kvbench::CoreApp();
    KvgRegisterEngineClasses();
    KvSetPictureCreator(KV_PICTURE_PDF, [] { return KvNewGraphic<TBytesPicture>(); });
    if (!Dir.isValid() || !OpenSession(UseCalcSql()) || !AddCalcFile()) return false;
    Connection = NewConnection<TkvConnection>(QStringLiteral("kvbench-eteit-map"));
    Model = std::make_unique<TkvEteItModel>();
    Model->SetID(Calc);
    Model->SetConnection(Connection.get());
    Model->SetDefaults();
    TkvEteItLayer* floor = Model->Map->GetEteItFloor(0);
    if (!floor) return false;
    std::mt19937 random(7);
    for (int i = 0; i < Pictures; ++i) {
      // random bytes behind the header: nothing on the way can shrink them
      QByteArray bytes(PictureBytes, Qt::Uninitialized);
      for (char& b : bytes) b = char(random() & 0xff);
      bytes.replace(0, 9, "%PDF-1.4\n");
      QBuffer source(&bytes);
      source.open(QIODevice::ReadOnly);
      auto* image = static_cast<T_kv_EteItImage*>(Model->Map->GetImages()->AddItem());
      image->GetImage()->ImportFromStream(&source, false);
      image->SetName(QStringLiteral("Подложка %1").arg(i + 1));
      image->SetLayer(floor);
    }
    TkvQuery use(nullptr, Connection.get());
    if (!use.ExecSQL(UseCalcSql())) return false;
    // the program's rows once, kept in a file for psql
    Ready = Save() == Pictures &&
            Psql({QStringLiteral("\\copy (SELECT %1 FROM %2 WHERE id_calc = '%3') to '%4' with (format binary)")
                      .arg(QLatin1String(PictureColumns), QLatin1String(PictureTable), Calc, File())},
                 true) &&
            Clear();
    return Ready;
  }
  QString File() const { return Dir.filePath(QStringLiteral("pictures.bin")); }
  bool Clear() { return kvbench::ExecSql(Owner, QStringLiteral("DELETE FROM %1 WHERE id_calc = '%2';").arg(QLatin1String(PictureTable), Calc)); }
  int Save() { return Model->Map->GetImages()->SaveToDB(true); }
  // The same file through libpq on the client user's connection, in 1 MiB messages.
  bool RawCopy() {
    QFile file(File());
    if (!file.open(QIODevice::ReadOnly)) return false;
    PGresult* r = PQexec(Plain, QStringLiteral("COPY %1 (%2) FROM STDIN WITH (FORMAT binary);")
                                    .arg(QLatin1String(PictureTable), QLatin1String(PictureColumns))
                                    .toUtf8()
                                    .constData());
    const bool started = PQresultStatus(r) == PGRES_COPY_IN;
    PQclear(r);
    if (!started) return false;
    bool ok = true;
    while (ok && !file.atEnd()) {
      const QByteArray chunk = file.read(1024 * 1024);
      ok = PQputCopyData(Plain, chunk.constData(), int(chunk.size())) == 1;
    }
    ok = PQputCopyEnd(Plain, ok ? nullptr : "read failed") == 1 && ok;
    while ((r = PQgetResult(Plain))) {
      ok = ok && PQresultStatus(r) == PGRES_COMMAND_OK;
      PQclear(r);
    }
    return ok;
  }
  int Rows() {
    PGresult* r = PQexec(Owner, QStringLiteral("SELECT count(*) FROM %1 WHERE id_calc = '%2' AND length(bin) = %3;")
                                    .arg(QLatin1String(PictureTable), Calc)
                                    .arg(PictureBytes)
                                    .toUtf8()
                                    .constData());
    const int rows = PQresultStatus(r) == PGRES_TUPLES_OK ? atoi(PQgetvalue(r, 0, 0)) : -1;
    PQclear(r);
    return rows;
  }
  ~TServer() {
    Model.reset();
    Connection.reset();
    if (Owner) {
      Clear();
    }
  }
};

TServer& Server() { return kvbench::OpenedOnce<TServer>(); }

// Each iteration saves the pictures by the program, by psql and by plain libpq from the
// same file, the table emptied before each; "ratio" is the program's time over psql's,
// "ratio_libpq" over libpq's, so a busy machine weighs on all alike.
void BM_PicturesSaveToDBOverPsql(benchmark::State& state) {
  TServer& s = Server();
  if (!s.Ready) return state.SkipWithError("no test server (KV_TEST_PG*) or setup failed");
  const QString copy = QStringLiteral("\\copy %1 (%2) from '%3' with (format binary)")
                           .arg(QLatin1String(PictureTable), QLatin1String(PictureColumns), s.File());
  double program = 0, psql = 0, raw = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    state.PauseTiming();
    s.Model->Map->GetImages()->MarkAllNew();
    timer.start();
    state.ResumeTiming();
    const int saved = s.Save();
    state.PauseTiming();
    program += double(timer.nsecsElapsed());
    if (saved != Pictures || s.Rows() != Pictures || !s.Clear()) return state.SkipWithError("SaveToDB failed");
    timer.restart();
    const bool copied = s.Psql({copy});
    psql += double(timer.nsecsElapsed());
    if (!copied || s.Rows() != Pictures || !s.Clear()) return state.SkipWithError("psql failed");
    timer.restart();
    const bool rawCopied = s.RawCopy();
    raw += double(timer.nsecsElapsed());
    if (!rawCopied || s.Rows() != Pictures || !s.Clear()) return state.SkipWithError("libpq COPY failed");
    state.ResumeTiming();
  }
  const double n = double(state.iterations()) * 1e6;
  state.counters["save_ms"] = program / n;
  state.counters["psql_ms"] = psql / n;
  state.counters["ratio"] = psql > 0 ? program / psql : 0;
  state.counters["libpq_ms"] = raw / n;
  state.counters["ratio_libpq"] = raw > 0 ? program / raw : 0;
  state.SetBytesProcessed(int64_t(state.iterations()) * Pictures * PictureBytes);
}
BENCHMARK(BM_PicturesSaveToDBOverPsql)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace bench_models_eteit_map
