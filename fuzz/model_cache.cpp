// Runs the eight cache readers of the integral and zone models on arbitrary bytes: the
// input is each part's file in turn, its own stamp taken as the server's, read into a
// calculation of two rooms and an opening. A damaged file must be a miss that allocates
// nothing from its counts; a file that reads is written again, and that file must read
// and write back to the same bytes.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>

#include <unistd.h>

#include "calc/kv_calcstatus.h"
#include "kv_fuzz_share.h"
#include "models/common/kv_modelcache.h"
#include "models/integral/u_rudoded_int_model.h"
#include "models/zone/u_rudoded_zon_model.h"

namespace {

const QString kFuzzId = QStringLiteral("00000000-1111-4222-8333-444444444444");
constexpr TkvCachePart kFuzzParts[] = {TkvCachePart::Cpe, TkvCachePart::Res, TkvCachePart::Data,
                                       TkvCachePart::Report};

const QString& folder() {
  // never freed: the exit handler that removes the folder still reads it
  static const QString* const path = [] {
    auto* p = new QString(kvfuzz::FastTempPath() + QStringLiteral("/kv_fuzz_model_cache_%1").arg(getpid()));
    QDir().mkpath(*p);
    std::atexit([] { QDir(folder()).removeRecursively(); });
    // the event names come from the application's event types: an application object in
    // the program's folder, its table marked open so that no server is asked
    static int argc = 1;
    static char name[] = "fuzz_model_cache";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    GetCalcEventTypes()->Open(true);
    return p;
  }();
  return *path;
}

void put_file(const QString& name, const char* data, size_t size) {
  QFile f(name);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
  if (size && f.write(data, static_cast<qint64>(size)) != static_cast<qint64>(size)) std::abort();
}

QByteArray get_file(const QString& name) {
  QFile f(name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

template <class Calc>
void add_rooms(Calc& calc) {
  calc.add_placements(2);
  calc.placements[0].id = QStringLiteral("R1");
  calc.placements[1].id = QStringLiteral("R2");
  calc.add_embrasures(1);
  calc.embrasures[0].id = QStringLiteral("E1");
}

bool read_int(Raraduru_int_model_calc& calc, size_t part) {
  switch (part) {
    case 0: return calc.cache_read_cpe();
    case 1: return calc.cache_read_res();
    case 2: return calc.cache_read_data();
    default: return calc.cache_read_report();
  }
}

bool read_zon(Raraduru_zon_model_calc& calc, size_t part) {
  switch (part) {
    case 0: return calc.cache_read_cpe();
    case 1: return calc.cache_read_res();
    case 2: return calc.cache_read_data();
    default: return calc.cache_read_report();
  }
}

void prepare(Raraduru_int_model_calc& calc, const QString& stamp) {
  calc.cache_folder = folder();
  calc.params.id = kFuzzId;
  calc.params.id_last_status = 3;
  calc.load_data_series = true;
  calc.server_changes.Calc = calc.server_changes.Res = calc.server_changes.Data = calc.server_changes.Report = stamp;
  add_rooms(calc);
  calc.update_links();
}

void prepare(Raraduru_zon_model_calc& calc, const QString& stamp) {
  calc.cache_folder = folder();
  calc.param.id = kFuzzId;
  calc.param.id_last_status = 3;
  calc.want_data = true;
  calc.calc_flags = [] { return TkvModelCalcFlags{}; };
  for (size_t i = 0; i < 4; ++i) calc.server_stamp[i] = stamp;
  add_rooms(calc);
  calc.relink();
}

void force_write(Raraduru_int_model_calc& calc) {
  calc.cache_changes.Calc = calc.cache_changes.Res = calc.cache_changes.Data = calc.cache_changes.Report =
      QStringLiteral("test");
  calc.cache_write();
}

void force_write(Raraduru_zon_model_calc& calc) {
  for (QString& s : calc.cache_stamp) s = QStringLiteral("test");
  calc.cache_write();
}

// One reader on the input; a file that read is written, read and written again.
template <class Calc, class Read>
void run(const char* data, size_t size, size_t part, bool round_trip, Read&& read) {
  Calc probe;
  prepare(probe, QString());
  const QString name = probe.cache_file_name(kFuzzParts[part]);
  put_file(name, data, size);
  const QString stamp = kv_cache_read_stamp(name);
  Calc reader;
  prepare(reader, stamp);
  if (!read(reader, part) || !round_trip) return;
  force_write(reader);
  const QByteArray first = get_file(name);
  Calc again;
  prepare(again, stamp);
  if (!read(again, part)) std::abort();
  force_write(again);
  if (get_file(name) != first) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const char* data = reinterpret_cast<const char*>(bytes);
  const bool round_trip = kvfuzz::InShare(bytes, size, 8);
  for (size_t part = 0; part < 4; ++part) {
    run<Raraduru_int_model_calc>(data, size, part, round_trip, read_int);
    run<Raraduru_zon_model_calc>(data, size, part, round_trip, read_zon);
  }
  return 0;
}
