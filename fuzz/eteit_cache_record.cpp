// Reads arbitrary bytes as the individual-flow calculation's cache record with its parts.
// The input is the record, the "plots" part and the "links" part, each after its length
// (two bytes, high first), then the "peoples" part; the parts are stored with the stamp
// "s" (a record naming another stamp misses them). Damaged data must raise the system's
// Exception or answer false; a record that reads is written again with its parts, and that
// must read and write back to the same bytes.

#include <QDir>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

#include <unistd.h>

#include "core/kv_cache.h"
#include "eteit_fuzz_model.h"
#include "kv_fuzz_share.h"

namespace {

const QString& Folder() {
  // never freed: the exit handler that removes the folder still reads it
  static const QString* const path = [] {
    auto* p = new QString(kvfuzz::FastTempPath() + QStringLiteral("/kv_fuzz_eteit_cache_%1").arg(getpid()));
    QDir().mkpath(*p);
    std::atexit([] { QDir(Folder()).removeRecursively(); });
    return p;
  }();
  return *path;
}

T_kv_Cache& Cache() {
  static T_kv_Cache* const cache = [] {
    auto* made = new T_kv_Cache();
    made->SetWorkPath(Folder());
    return made;
  }();
  return *cache;
}

QByteArray Take(const QByteArray& data, qsizetype& at) {
  if (at + 2 > data.size()) {
    at = data.size();
    return {};
  }
  const qsizetype length = (qsizetype(uint8_t(data[at])) << 8) | uint8_t(data[at + 1]);
  const QByteArray piece = data.mid(at + 2, length);
  at = std::min(data.size(), at + 2 + length);
  return piece;
}

void Bind(TkvEteItModel& model, const QString& id) {
  model.SetCache(&Cache());
  model.SetID(id);
  model.SetUseCache(true);
}

QByteArray Part(TkvEteItModel& model, const QString& name, const QString& stamp) {
  std::unique_ptr<QIODevice> part = model.LoadCacheEntry(name, stamp);
  return part ? part->readAll() : QByteArray();
}

// The record written (its parts go to the cache), then every part as stored.
QByteArray SavedWithParts(TkvEteItModel& model, QByteArray& record) {
  record = kvfuzz::EteItWritten([&](QIODevice* out) { model.SaveCacheData(out); });
  QByteArray all = record;
  all += Part(model, TkvEteItModel::PlotsPart, model.plots_od);
  all += Part(model, TkvEteItModel::LinksPart, model.links_od);
  all += Part(model, TkvEteItModel::PeoplePart, model.people_od);
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  qsizetype at = 0;
  const QByteArray record = Take(input, at);
  const QByteArray plots = Take(input, at);
  const QByteArray links = Take(input, at);
  const QByteArray people = input.mid(at);

  const QString stamp = QStringLiteral("s");
  {
    TkvEteItModel writer;
    Bind(writer, QStringLiteral("in"));
    for (const auto& [name, bytes] : {std::pair{TkvEteItModel::PlotsPart, plots}, std::pair{TkvEteItModel::LinksPart, links},
                                      std::pair{TkvEteItModel::PeoplePart, people}}) {
      const auto& entry = name;  // a structured binding cannot be captured by every compiler
      kvfuzz::EteItRead(bytes, [&](QIODevice* part) { writer.SaveCacheEntry(entry, stamp, part); });
    }
  }
  TkvEteItModel first;
  Bind(first, QStringLiteral("in"));
  bool loaded = false;
  if (!kvfuzz::EteItRead(record, [&](QIODevice* in) { loaded = first.LoadCacheData(in); }) || !loaded)
    return 0;
  first.SetID(QStringLiteral("a"));
  QByteArray firstRecord, secondRecord;
  const QByteArray written = SavedWithParts(first, firstRecord);
  TkvEteItModel second;
  Bind(second, QStringLiteral("a"));
  if (!kvfuzz::EteItRead(firstRecord, [&](QIODevice* in) { loaded = second.LoadCacheData(in); }) || !loaded)
    abort();
  second.SetID(QStringLiteral("b"));
  if (SavedWithParts(second, secondRecord) != written)
    abort();
  return 0;
}
