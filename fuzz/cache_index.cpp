// Reads arbitrary bytes as the settings cache's index "Index.cif" and uses the cache over
// it: lookups, reads, writes, a type change and a removal. Two entry files exist
// beforehand ("AAAAAAAAAA.kvd" and "BBBBBBBBBB.kvd") so that seeds can point entries of
// the keys below at real data. Whatever the index holds, the cache must stay inside its
// folder, and what it wrote must read back.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/kv_cache.h"
#include "core/kv_cacheindexfile.h"
#include "platform/sysutils.h"

#include "kv_fuzz_share.h"

namespace fuzz_cache_index {

bool WriteFile(const QString& name, const QByteArray& bytes) {
  QFile file(name);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

void Require(bool condition) {
  if (!condition) std::abort();
}

// The writes, the type change and the removals run on a share of the inputs: each costs
// the index's rewrite and the file system's calls, while the reading reaches the parser.
void Run(const QString& work, bool writes) {
  T_kv_Cache cache;
  cache.IndexFile()->SetLockTimeout(1000);
  cache.SetWorkPath(work);
  if (!cache.Enabled()) return;
  const QStringList keys = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Окно")};
  try {
    for (const QString& key : keys) {
      QString fileName, timeStamp, dataType;
      if (cache.GetEntryInfo(key, fileName, timeStamp, dataType))
        Require(fileName.startsWith(cache.FilesFolder()) && timeStamp.size() <= 29 && dataType.size() <= 9);
      char head[4];
      (void)cache.ReadBuffer(key, head, sizeof head);
      std::unique_ptr<QIODevice> stream;
      if (cache.OpenEntry(key, stream, timeStamp)) (void)stream->readAll();
    }
    if (!writes) return;
    Require(cache.WriteBuffer(QStringLiteral("a"), QStringLiteral("T1"), 3, "abc"));
    char back[3] = {};
    Require(cache.ReadBuffer(QStringLiteral("a"), back, 3) && QByteArray(back, 3) == "abc");
    Require(!cache.GetCachedFileName(QStringLiteral("c"), QStringLiteral("bmp"), QStringLiteral("T2")).isEmpty());
    (void)cache.SetEntryType(QStringLiteral("b"), QStringLiteral("png"));
    cache.RemoveEntry(QStringLiteral("b"));
    cache.RemoveEntry(QStringLiteral("Окно"));
    std::unique_ptr<QIODevice> stream;
    if (cache.CreateEntryStream(QStringLiteral("Окно"), QString(), stream)) {
      stream->write("xyz");
      stream.reset();
      Require(cache.ReadBuffer(QStringLiteral("Окно"), back, 3) && QByteArray(back, 3) == "xyz");
    }
  } catch (const Exception&) {
  }
  // The index is whole again after the writes.
  QFile index(cache.IndexFileName());
  Require(index.open(QIODevice::ReadOnly));
  const QByteArray bytes = index.readAll();
  Require(bytes.size() >= 19);
  const uint32_t count = uint8_t(bytes[14]) | uint8_t(bytes[15]) << 8 | uint8_t(bytes[16]) << 16 | uint32_t(uint8_t(bytes[17])) << 24;
  Require(bytes.size() == 19 + 75 * qint64(count));
}

}  // namespace fuzz_cache_index

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_cache_index;
  QTemporaryDir dir(kvfuzz::FastTempPath() + QStringLiteral("/fuzz_cache_index-XXXXXX"));
  if (!dir.isValid()) return 0;
  const QString work = dir.path() + QStringLiteral("/Data/");
  if (!QDir().mkpath(work + QStringLiteral("Files"))) return 0;
  if (!WriteFile(work + QStringLiteral("Index.cif"), QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))) ||
      !WriteFile(work + QStringLiteral("Files/AAAAAAAAAA.kvd"), "entry A data") ||
      !WriteFile(work + QStringLiteral("Files/BBBBBBBBBB.kvd"), "B"))
    return 0;
  // A file beside the work folder that damaged entry names might reach.
  if (!WriteFile(dir.path() + QStringLiteral("/OUTS.kvd"), "outside")) return 0;

  Run(work, kvfuzz::InShare(data, size, 4));

  // Nothing outside the work folder was touched.
  const QStringList top = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  Require(top == QStringList({QStringLiteral("Data"), QStringLiteral("OUTS.kvd")}));
  QFile outside(dir.path() + QStringLiteral("/OUTS.kvd"));
  Require(outside.open(QIODevice::ReadOnly) && outside.readAll() == "outside");
  return 0;
}
