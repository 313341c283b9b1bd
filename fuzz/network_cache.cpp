// Runs the network models' five cache readers (network CPE and REPORT, multi-stream CPE, RES
// and REPORT) on arbitrary bytes. A damaged file must be a miss that allocates nothing from
// its counts and leaves the object as it was; a file that reads is written again, and that
// file must read and write back to the same bytes.

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>

#include <unistd.h>

#include "kv_fuzz_share.h"
#include "models/common/kv_modelcache.h"
#include "models/network/u_rudoded_net_model.h"
#include "models/network/u_rudoded_net_ms_model.h"

namespace {

const QString kNetFuzzId = QStringLiteral("00000000-1111-4222-8333-444444444444");

const QString& net_folder() {
  // never freed: the exit handler that removes the folder still reads it
  static const QString* const path = [] {
    auto* p = new QString(kvfuzz::FastTempPath() + QStringLiteral("/kv_fuzz_network_cache_%1").arg(getpid()));
    QDir().mkpath(*p);
    std::atexit([] { QDir(net_folder()).removeRecursively(); });
    return p;
  }();
  return *path;
}

void net_put_file(const QString& name, const QByteArray& bytes) {
  QFile f(name);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
  if (!bytes.isEmpty() && f.write(bytes) != bytes.size()) std::abort();
}

template <class C>
void prepare(C& c, const QString& stamp) {
  c.cache_folder = net_folder();
  c.id = kNetFuzzId;
  c.want_results = true;
  c.mobility_source = [] { return kv_net_mobility_of(nullptr); };
  c.server_stamps.Calc = c.server_stamps.Data = c.server_stamps.Report = stamp;
}

template <class C>
bool read(C& c, TkvCachePart part) {
  c.cache_read_stamps();
  switch (part) {
    case TkvCachePart::Cpe: return c.cache_read_cpe();
    case TkvCachePart::Report: return c.cache_read_report();
    default: break;
  }
  if constexpr (requires { c.cache_read_res(); }) return c.cache_read_res();
  return false;
}

template <class C>
QByteArray bytes_of(const C& c, TkvCachePart part) {
  switch (part) {
    case TkvCachePart::Cpe: return c.cache_cpe_bytes();
    case TkvCachePart::Report: return c.cache_report_bytes();
    default: break;
  }
  if constexpr (requires { c.cache_res_bytes(); }) return c.cache_res_bytes();
  return {};
}

template <class C>
void run(const QByteArray& data, TkvCachePart part) {
  C probe;
  prepare(probe, QString());
  const QString name = probe.cache_file_name(part);
  net_put_file(name, data);
  const QString stamp = kv_cache_read_stamp(name);
  C reader;
  prepare(reader, stamp);
  reader.name = QStringLiteral("before");
  if (!read(reader, part)) {
    // a miss keeps what the object held
    if (reader.name != QLatin1String("before") || reader.count() != 0 || reader.reports.count() != 0) std::abort();
    return;
  }
  const QByteArray first = bytes_of(reader, part);
  net_put_file(name, first);
  C again;
  prepare(again, stamp);
  again.name = QStringLiteral("before");  // a head the object already holds reads nothing
  if (!read(again, part)) std::abort();
  if (bytes_of(again, part) != first) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const QByteArray data(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
  run<Raraduru_net_model_calc>(data, TkvCachePart::Cpe);
  run<Raraduru_net_model_calc>(data, TkvCachePart::Report);
  run<Raraduru_net_ms_model_calc>(data, TkvCachePart::Cpe);
  run<Raraduru_net_ms_model_calc>(data, TkvCachePart::Res);
  run<Raraduru_net_ms_model_calc>(data, TkvCachePart::Report);
  return 0;
}
