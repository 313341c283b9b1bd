// Runs the room model's two cache readers (CPE, REPORT) and its report-options XML reader on
// arbitrary bytes. A damaged file must be a miss that allocates nothing from its counts; a
// file that reads is written again, and that file must read and write back to the same
// bytes. Options read from any text must write XML that reads back to the same options.

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>

#include <unistd.h>

#include "kv_fuzz_share.h"
#include "models/common/kv_modelcache.h"
#include "models/room/u_rudoded_6m_model.h"

namespace {

const QString kRoomFuzzId = QStringLiteral("00000000-1111-4222-8333-444444444444");

const QString& room_folder() {
  // never freed: the exit handler that removes the folder still reads it
  static const QString* const path = [] {
    auto* p = new QString(kvfuzz::FastTempPath() + QStringLiteral("/kv_fuzz_room_cache_%1").arg(getpid()));
    QDir().mkpath(*p);
    std::atexit([] { QDir(room_folder()).removeRecursively(); });
    return p;
  }();
  return *path;
}

void room_put_file(const QString& name, const char* data, size_t size) {
  QFile f(name);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
  if (size && f.write(data, static_cast<qint64>(size)) != static_cast<qint64>(size)) std::abort();
}

QByteArray room_get_file(const QString& name) {
  QFile f(name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void prepare(Raraduru_6m_model_calc& calc, const QString& stamp) {
  calc.cache_folder = room_folder();
  calc.params.id = kRoomFuzzId;
  calc.server_stamps.Calc = calc.server_stamps.Report = stamp;
}

bool read(Raraduru_6m_model_calc& calc, bool report) {
  return report ? calc.cache_read_report() : calc.cache_read_cpe();
}

void force_write(Raraduru_6m_model_calc& calc) {
  calc.cache_stamps.Calc = calc.cache_stamps.Report = QStringLiteral("test");
  calc.cache_write();
}

void run(const char* data, size_t size, bool report, bool round_trip) {
  Raraduru_6m_model_calc probe;
  prepare(probe, QString());
  const QString name = probe.cache_file_name(report);
  room_put_file(name, data, size);
  const QString stamp = kv_cache_read_stamp(name);
  Raraduru_6m_model_calc reader;
  prepare(reader, stamp);
  // "-1" names no version: nothing is written for it
  if (!read(reader, report) || !round_trip || stamp == QLatin1String("-1")) return;
  force_write(reader);
  const QByteArray first = room_get_file(name);
  Raraduru_6m_model_calc again;
  prepare(again, stamp);
  if (!read(again, report)) std::abort();
  force_write(again);
  if (room_get_file(name) != first) std::abort();
}

void run_xml(const char* data, size_t size) {
  const Raraduru_6m_model_calc calc;
  _RARADURU_6M_MODEL_REPORT_FORMAT_ first;
  calc.report_format_from_xml(QString::fromUtf8(data, static_cast<qsizetype>(size)), first);
  const QString xml = calc.report_format_to_xml(first);
  _RARADURU_6M_MODEL_REPORT_FORMAT_ second;
  calc.report_format_from_xml(xml, second);
  if (second.fileFormat != first.fileFormat || second.methodicSection != first.methodicSection) std::abort();
  if (calc.report_format_to_xml(second) != xml) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const char* data = reinterpret_cast<const char*>(bytes);
  const bool round_trip = kvfuzz::InShare(bytes, size, 8);
  run(data, size, false, round_trip);
  run(data, size, true, round_trip);
  run_xml(data, size);
  return 0;
}
