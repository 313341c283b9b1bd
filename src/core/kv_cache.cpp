#include "core/kv_cache.h"

#include "core/kv_textutils.h"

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
  const QString work = WithTrailingSlash(path);
  // The same folder again is a no-op, unless the last set-up failed.
  if (work == FWorkPath && (FEnabled || work.isEmpty())) return;
  FEnabled = false;
  FIndexFile->SetFileName(QString());
  FWorkPath = work;
  FIndexFileName = work.isEmpty() ? QString() : work + QStringLiteral("Index.cif");
  FFilesFolder = work.isEmpty() ? QString() : work + QStringLiteral("Files/");
  if (work.isEmpty()) return;
  try {
    // Making the entry folder makes the work folder too.
    if (!QDir().mkpath(FFilesFolder)) return;
    FIndexFile->SetFileName(FIndexFileName);
    if (!FIndexFile->SetFolder(FFilesFolder)) return;
    bool opened = FIndexFile->Open(true);
    if (!opened && FIndexFile->Corrupt()) {
      ClearAllLocked();
      opened = FIndexFile->Open(true);
    }
    if (opened) {
      FIndexFile->RemoveLeftovers();
      FIndexFile->Close();
    }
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
  if (!FEnabled || key.isEmpty()) return false;
  try {
    CheckTexts(QString(), &timeStamp);
    // Nothing is recorded yet: the key gets its stamp when the data is in place.
    const TCacheIndexFile::TDigest digest = TCacheIndexFile::KeyDigest(key);
    QString current;
    {
      kv_cache_impl::TIndexOpening opening(FIndexFile);
      if (!opening.IsOpen()) return false;
      current = FIndexFile->EntryFileOf(digest);
    }
    QString temp;
    const int fd = TCacheIndexFile::CreateOwnedTempFile(FFilesFolder + u'~', temp);
    if (fd < 0) return false;
    auto entry = std::make_unique<TkvCacheEntryStream>(fd, temp, digest, timeStamp, current, FLink);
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
  // Held, not borrowed: the commit must find out safely whether the cache still lives.
  const std::shared_ptr<TkvCacheLink> link = FLink;
  QString folder;
  {
    kv_cache_impl::TLock lock(FLink->Mutex);
    if (!FEnabled || key.isEmpty()) return false;
    CheckTexts(QString(), &timeStamp);
    folder = FFilesFolder;
  }
  // The copy runs without the cache's lock: a slow source must not stop the other
  // threads' lookups. The lock is taken only to commit.
  QString temp;
  const int fd = TCacheIndexFile::CreateOwnedTempFile(folder + u'~', temp);
  if (fd < 0) return false;
  bool ok = false;
  try {
    ok = write(fd);
  } catch (...) {
    FinishEntryFile(link, fd, temp, TCacheIndexFile::TDigest{}, QString(), nullptr, false);
    throw;
  }
  return !FinishEntryFile(link, fd, temp, TCacheIndexFile::KeyDigest(key), timeStamp, nullptr, ok).isEmpty();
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

QString T_kv_Cache::FinishEntryFile(const std::shared_ptr<TkvCacheLink>& link, int fd, const QString& tempName,
                                    const TCacheIndexFile::TDigest& digest, const QString& timeStamp,
                                    const QString* expected, bool written) {
  QString name;
  // On disk before it is renamed into place (a power cut), and before the lock is taken.
  if (written && ::fsync(fd) == 0) {
    TCacheIndexFile::Step(TCacheIndexFile::TStep::DataWritten);
    kv_cache_impl::TLock lock(link->Mutex);
    T_kv_Cache* cache = link->Cache;
    // A cache moved to another folder meanwhile does not take this one's file.
    if (cache && cache->FEnabled && tempName.startsWith(cache->FFilesFolder))
      name = cache->FIndexFile->Commit(digest, timeStamp, tempName, expected);
  }
  // Deleted while its file lock is still held, so that no opening cache takes it for a
  // dead writer's file meanwhile.
  if (name.isEmpty()) ::unlink(QFile::encodeName(tempName).constData());
  ::close(fd);
  return name;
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
