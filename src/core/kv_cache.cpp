#include "core/kv_cache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <mutex>

#include <unistd.h>

#include "core/kv_cacheentrystream.h"
#include "platform/sysutils.h"

const QString T_kv_Cache::kTimeStampTooLong = QStringLiteral("Слишком большая строка времени (макс. %d).");
const QString T_kv_Cache::kDataTypeTooLong = QStringLiteral("Слишком большая строка типа данных (макс. %d).");

namespace kv_cache_impl {

using TLock = std::lock_guard<std::recursive_mutex>;

// Keeps the index open for a scope.
class TIndexOpening {
public:
  explicit TIndexOpening(TCacheIndexFile* index) : FIndex(index), FOpen(index->Open()) {}
  ~TIndexOpening() {
    if (FOpen) FIndex->Close();
  }
  TIndexOpening(const TIndexOpening&) = delete;
  TIndexOpening& operator=(const TIndexOpening&) = delete;
  bool IsOpen() const { return FOpen; }

private:
  TCacheIndexFile* FIndex;
  bool FOpen;
};

void RemoveMatching(const QString& folder, const QStringList& patterns) {
  QDir dir(folder);
  if (!dir.exists()) return;
  const QStringList names = dir.entryList(patterns, QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& name : names) dir.remove(name);
}

}  // namespace kv_cache_impl

T_kv_Cache::T_kv_Cache(QObject* owner)
    : QObject(owner), FLink(std::make_shared<TkvCacheLink>()), FIndexFile(new TCacheIndexFile(this)) {
  FLink->Cache = this;
}

T_kv_Cache::~T_kv_Cache() {
  // Entry streams still open drop their data from now on.
  kv_cache_impl::TLock lock(FLink->Mutex);
  FLink->Cache = nullptr;
  FEnabled = false;
}

bool T_kv_Cache::Enabled() const {
  kv_cache_impl::TLock lock(FLink->Mutex);
  return FEnabled;
}

void T_kv_Cache::SetWorkPath(const QString& path) {
  kv_cache_impl::TLock lock(FLink->Mutex);
  QString work = path;
  if (!work.isEmpty() && !work.endsWith(u'/')) work += u'/';
  // The same folder again is a no-op, unless the last set-up failed.
  if (work == FWorkPath && (FEnabled || work.isEmpty())) return;
  FEnabled = false;
  FIndexFile->SetFileName(QString());
  FWorkPath = work;
  FIndexFileName = work.isEmpty() ? QString() : work + QStringLiteral("Index.cif");
  FFilesFolder = work.isEmpty() ? QString() : work + QStringLiteral("Files/");
  if (work.isEmpty()) return;
  try {
    if (!QDir().mkpath(FWorkPath) || !QDir().mkpath(FFilesFolder)) return;
    FIndexFile->SetFileName(FIndexFileName);
    if (!FIndexFile->SetFolder(FFilesFolder)) return;
    bool opened = FIndexFile->Open(true);
    if (!opened && FIndexFile->Corrupt()) {
      ClearAllLocked();
      opened = FIndexFile->Open(true);
    }
    if (opened) FIndexFile->Close();
    FEnabled = opened;
  } catch (const std::exception&) {
    FEnabled = false;
  }
}

void T_kv_Cache::ClearAll() {
  kv_cache_impl::TLock lock(FLink->Mutex);
  if (!FEnabled) return;
  ClearAllLocked();
}

void T_kv_Cache::ClearAllLocked() {
  // Under the index lock, so that no other process adds entries while they go.
  if (!FIndexFile->Lock()) return;
  kv_cache_impl::RemoveMatching(FFilesFolder, {QStringLiteral("*.kvd"), QStringLiteral("~*.tmp")});
  // Left-overs of index writes that never got renamed.
  const QFileInfo index(FIndexFileName);
  kv_cache_impl::RemoveMatching(index.absolutePath(), {index.fileName() + QStringLiteral(".*.tmp")});
  if (QFile::exists(FIndexFileName)) QFile::remove(FIndexFileName);
  FIndexFile->Unlock();
}

void T_kv_Cache::CheckTexts(const QString& dataType, const QString* timeStamp) const {
  if (timeStamp && timeStamp->size() > TCacheIndexFile::kTimeStampMax)
    throw Exception(Format(kTimeStampTooLong, {TCacheIndexFile::kTimeStampMax}));
  if (dataType.size() > TCacheIndexFile::kDataTypeMax)
    throw Exception(Format(kDataTypeTooLong, {TCacheIndexFile::kDataTypeMax}));
}

QString T_kv_Cache::GetCachedFileName(const QString& key, const QString& dataType, const QString& timeStamp) {
  kv_cache_impl::TLock lock(FLink->Mutex);
  if (!FEnabled || key.isEmpty()) return QString();
  CheckTexts(dataType, &timeStamp);
  return FIndexFile->Put(TCacheIndexFile::KeyDigest(key), dataType, timeStamp);
}

QString T_kv_Cache::GetCachedFileName(const QString& key, const QString& timeStamp) {
  return GetCachedFileName(key, QString(), timeStamp);
}

QString T_kv_Cache::SetEntryType(const QString& key, const QString& dataType) {
  kv_cache_impl::TLock lock(FLink->Mutex);
  if (!FEnabled || key.isEmpty()) return QString();
  CheckTexts(dataType, nullptr);
  return FIndexFile->SetType(TCacheIndexFile::KeyDigest(key), dataType);
}

bool T_kv_Cache::CreateEntryStream(const QString& key, const QString& timeStamp, std::unique_ptr<QIODevice>& stream) {
  stream.reset();
  kv_cache_impl::TLock lock(FLink->Mutex);
  if (!FEnabled) return false;
  try {
    const QString name = GetCachedFileName(key, timeStamp);
    if (name.isEmpty()) return false;
    QString temp;
    const int fd = TCacheIndexFile::CreateTempFile(FFilesFolder + u'~', temp);
    if (fd < 0) return false;
    ::close(fd);
    auto entry = std::make_unique<TkvCacheEntryStream>(temp, name, TCacheIndexFile::KeyDigest(key), FLink);
    if (!entry->isOpen()) {
      entry->Discard();
      return false;
    }
    stream = std::move(entry);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

template <class TWrite>
bool T_kv_Cache::StoreEntry(const QString& key, const QString& timeStamp, TWrite write) {
  kv_cache_impl::TLock lock(FLink->Mutex);
  if (!FEnabled || key.isEmpty()) return false;
  CheckTexts(QString(), &timeStamp);
  // The data goes to disk before the index lock is taken, so other processes wait only
  // for the index update and the rename.
  QString temp;
  const int fd = TCacheIndexFile::CreateTempFile(FFilesFolder + u'~', temp);
  if (fd < 0) return false;
  const QByteArray tempPath = QFile::encodeName(temp);
  bool ok = false;
  try {
    ok = write(fd);
  } catch (...) {
    ::close(fd);
    ::unlink(tempPath.constData());
    throw;
  }
  ok = (::close(fd) == 0) && ok;
  if (ok) {
    kv_cache_impl::TIndexOpening opening(FIndexFile);
    ok = opening.IsOpen();
    if (ok) {
      const QString name = FIndexFile->Put(TCacheIndexFile::KeyDigest(key), QString(), timeStamp);
      ok = !name.isEmpty() && ::rename(tempPath.constData(), QFile::encodeName(name).constData()) == 0;
    }
  }
  if (!ok) ::unlink(tempPath.constData());
  return ok;
}

bool T_kv_Cache::WriteStream(const QString& key, const QString& timeStamp, QIODevice* source) {
  if (!source) return false;
  return StoreEntry(key, timeStamp, [source](int fd) {
    if (!source->isReadable()) return false;
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    for (;;) {
      qint64 n = source->read(chunk.data(), chunk.size());
      if (n < 0) return false;
      if (n == 0) {
        // A pipe or socket may not have everything yet.
        if (source->isSequential() && !source->atEnd() && source->waitForReadyRead(30000)) continue;
        return true;
      }
      if (!TCacheIndexFile::WriteAll(fd, chunk.constData(), n)) return false;
    }
  });
}

bool T_kv_Cache::WriteBuffer(const QString& key, const QString& timeStamp, qint64 size, const void* buffer) {
  if (!buffer || size <= 0) return false;
  return StoreEntry(key, timeStamp, [buffer, size](int fd) { return TCacheIndexFile::WriteAll(fd, buffer, size); });
}

bool T_kv_Cache::CommitEntryFile(const QString& tempName, const QString& entryFileName,
                                 const TCacheIndexFile::TDigest& digest) {
  kv_cache_impl::TLock lock(FLink->Mutex);
  bool ok = false;
  if (FEnabled) {
    kv_cache_impl::TIndexOpening opening(FIndexFile);
    if (opening.IsOpen() && FIndexFile->Find(digest) &&
        FIndexFile->EntryFileNameOf(FIndexFile->FoundEntry().data()) == entryFileName)
      ok = ::rename(QFile::encodeName(tempName).constData(), QFile::encodeName(entryFileName).constData()) == 0;
  }
  if (!ok) QFile::remove(tempName);
  return ok;
}

bool T_kv_Cache::GetEntryInfo(const QString& key, QString& fileName, QString& timeStamp, QString& dataType) {
  fileName.clear();
  timeStamp.clear();
  dataType.clear();
  kv_cache_impl::TLock lock(FLink->Mutex);
  if (!FEnabled || key.isEmpty()) return false;
  kv_cache_impl::TIndexOpening opening(FIndexFile);
  if (!opening.IsOpen() || !FIndexFile->Find(TCacheIndexFile::KeyDigest(key)) || FIndexFile->FoundFileName().isEmpty())
    return false;
  fileName = FIndexFile->FoundFileName();
  timeStamp = FIndexFile->FoundTimeStamp();
  dataType = FIndexFile->FoundDataType();
  return true;
}

void T_kv_Cache::RemoveEntry(const QString& key) {
  kv_cache_impl::TLock lock(FLink->Mutex);
  if (!FEnabled || key.isEmpty()) return;
  try {
    FIndexFile->Remove(TCacheIndexFile::KeyDigest(key));
  } catch (const std::exception&) {
  }
}

bool T_kv_Cache::OpenEntry(const QString& key, std::unique_ptr<QIODevice>& stream, QString& timeStamp) {
  stream.reset();
  timeStamp.clear();
  kv_cache_impl::TLock lock(FLink->Mutex);
  if (!FEnabled || key.isEmpty()) return false;
  kv_cache_impl::TIndexOpening opening(FIndexFile);
  if (!opening.IsOpen() || !FIndexFile->Find(TCacheIndexFile::KeyDigest(key)) || FIndexFile->FoundFileName().isEmpty())
    return false;
  // Opened under the index lock: a later rename by a writer leaves this file whole.
  auto file = std::make_unique<QFile>(FIndexFile->FoundFileName());
  if (!file->open(QIODevice::ReadOnly) || file->size() <= 0) return false;
  stream = std::move(file);
  timeStamp = FIndexFile->FoundTimeStamp();
  return true;
}

bool T_kv_Cache::OpenCachedFile(const QString& key, std::unique_ptr<QIODevice>& stream) {
  QString timeStamp;
  return OpenEntry(key, stream, timeStamp);
}

bool T_kv_Cache::ReadBuffer(const QString& key, void* buffer, qint64 size) {
  if (size < 0 || (size > 0 && !buffer)) return false;
  std::unique_ptr<QIODevice> stream;
  if (!OpenCachedFile(key, stream)) return false;
  auto* out = static_cast<char*>(buffer);
  qint64 done = 0;
  while (done < size) {
    const qint64 n = stream->read(out + done, size - done);
    if (n <= 0) return false;
    done += n;
  }
  return true;
}
