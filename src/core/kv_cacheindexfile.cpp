/*
 * Keeps the cache index as one memory image, read whole under an flock and written back whole
 * through a temporary file and a rename. Open takes the lock and loads the image; Find searches it
 * and leaves the slot, a copy of the entry and a free slot in fields the other methods build on.
 * Changes go through Apply in memory and WriteIndex on disk, and are undone in memory when the
 * write fails. Put, SetType, Commit and Remove open the index themselves, nested in an outer
 * opening if there is one, while Find and RemoveLeftovers need it open already.
 */
#include "core/kv_cacheindexfile.h"

#include "core/kv_convert.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QTime>
#include <QtEndian>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/kv_xmlencoding.h"

namespace kv_cacheindexfile_impl {

// The open file is still the one under `path` (nobody deleted or replaced it meanwhile).
bool StillNamed(int fd, const QByteArray& path) {
  // Device and inode together identify a file. lstat does not follow a symbolic link, so a link
  // put under the name counts as another file.
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && ::lstat(path.constData(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

const QString kLockFailed = QStringLiteral("Не удалось получить доступ к индексу кэша \"%s\". %s");
const QString kIndexBusy = QStringLiteral("Индекс кэша занят другим процессом.");
const QString kIndexDamaged = QStringLiteral("Индекс кэша повреждён.");

QString ErrnoText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// bounded(26) gives 0 to 25, hence "A" to "Z". No closing zero is written: callers pass the length
// along.
void RandomLetters(uint8_t* out, int count) {
  QRandomGenerator* random = QRandomGenerator::global();
  for (int i = 0; i < count; ++i) out[i] = static_cast<uint8_t>('A' + random->bounded(26));
}

// Reads exactly `size` bytes at `offset`; false on a short read or an error.
bool ReadAt(int fd, void* out, int64_t size, int64_t offset) {
  auto* p = static_cast<char*>(out);
  while (size > 0) {
    const ssize_t n = ::pread(fd, p, static_cast<size_t>(size), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ended before `size` bytes were read, which is a failure here just like
    // an error.
    if (n <= 0) return false;
    p += n;
    size -= n;
    offset += n;
  }
  return true;
}

// The text's CP1251 bytes in a zero-padded field; the caller has checked the length.
void PutText(uint8_t* field, int fieldSize, const QString& text) {
  std::memset(field, 0, fieldSize);
  // Cutting to fieldSize - 1 keeps the last byte zero: the 30-byte stamp field takes 29
  // characters.
  const QStringView view = QStringView(text).left(fieldSize - 1);
  KvAnsiEncode(view, reinterpret_cast<char*>(field));
}

// The last byte of a field is always a closing zero; a damaged field without it still
// gives no more characters than a valid one can hold.
QString GetText(const uint8_t* field, int fieldSize) {
  const auto* p = reinterpret_cast<const char*>(field);
  const auto* end = static_cast<const char*>(std::memchr(p, 0, fieldSize - 1));
  return KvAnsiDecode(p, end ? end - p : fieldSize - 1);
}

bool AllLetters(const char* text, int count) {
  for (int i = 0; i < count; ++i)
    if (text[i] < 'A' || text[i] > 'Z') return false;
  return true;
}

bool LettersValid(const uint8_t* entry) {
  return AllLetters(reinterpret_cast<const char*>(entry + TCacheIndexFile::kLettersAt), TCacheIndexFile::kLetterCount);
}

// "AAAAAAAAAA.kvd": ten letters "A".."Z".
bool IsEntryFileName(const char* name, size_t length) {
  const int letters = TCacheIndexFile::kLetterCount;
  // The length, 10 + 4 = 14, is tested first, so the later tests read no bytes beyond a shorter
  // name.
  return length == size_t(letters) + 4 && AllLetters(name, letters) && std::memcmp(name + letters, ".kvd", 4) == 0;
}

// "~AAAAAAAA.tmp", as CreateTempFile names them in the entry folder.
bool IsEntryTempName(const char* name, size_t length) {
  // 13 is "~", eight letters and ".tmp": 1 + 8 + 4.
  return length == 13 && name[0] == '~' && AllLetters(name + 1, 8) && std::memcmp(name + 9, ".tmp", 4) == 0;
}

// Calls visit(name, length) for each name in the folder (given with its closing "/")
// that is not a folder. Plain POSIX: every cache that opens the work folder lists it.
template <class TVisit>
void ForEachFile(const QByteArray& folder, TVisit visit) {
  DIR* dir = ::opendir(folder.constData());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (entry->d_type == DT_DIR || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    // The entry type does not settle these two cases, so stat follows the link or asks the file
    // system. A link to a folder is skipped; a name whose stat fails, such as a dangling link, is
    // still visited.
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      struct stat info {};
      if (::stat((folder + name).constData(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
    }
    visit(name, std::strlen(name));
  }
  ::closedir(dir);
}

}  // namespace kv_cacheindexfile_impl

TCacheIndexFile::TCacheIndexFile(QObject* owner) : QObject(owner) {}

TCacheIndexFile::~TCacheIndexFile() {
  // The lock is released however many Open or Lock calls are still unmatched; the descriptor alone
  // tells whether it is held.
  if (FLockFd >= 0) {
    ::flock(FLockFd, LOCK_UN);
    ::close(FLockFd);
  }
}

TCacheIndexFile::TDigest TCacheIndexFile::KeyDigest(const QString& key) {
  const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5);
  TDigest digest{};
  std::memcpy(digest.data(), hash.constData(), digest.size());
  return digest;
}

TDateTime TCacheIndexFile::NowAsDateTime() { return ::NowAsDateTime(); }

void TCacheIndexFile::SetFileName(const QString& fileName) {
  // The same name returns early, so an index that is open stays open.
  if (fileName == FFileName) return;
  // A held index belongs to the old name: drop it.
  while (FUseCount > 0) Close();
  while (FLockCount > 0) Unlock();
  FFileName = fileName;
  FPath = QFile::encodeName(fileName);
  // LockFileName() is built from FFileName, so this must follow its assignment.
  FLockPath = QFile::encodeName(LockFileName());
}

bool TCacheIndexFile::SetFolder(const QString& folder) {
  QString path = folder;
  // An empty folder gets no slash, which would turn it into the root folder; it is stored as it is
  // and answered with false.
  if (!path.isEmpty() && !path.endsWith(u'/') && !path.endsWith(u'\\')) path += u'/';
  FFolder = path;
  return !path.isEmpty() && QDir().mkpath(path);
}

// Only the first of nested calls takes the flock; the others just count. On failure FLockError
// holds the reason, from which Open makes its message.
bool TCacheIndexFile::Lock() {
  if (FLockCount > 0) {
    ++FLockCount;
    return true;
  }
  FLockError = ENOENT;
  if (FFileName.isEmpty()) return false;
  const QByteArray& path = FLockPath;
  QElapsedTimer timer;
  timer.start();
  for (;;) {
    // The file is opened anew in each round, because the name may point to another file by then.
    // O_CLOEXEC keeps a started program from inheriting the descriptor, and with it the lock.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EINTR) continue;
      FLockError = errno;
      return false;
    }
    bool locked = false;
    for (;;) {
      // LOCK_NB returns at once when another process holds the lock; a blocking call could not
      // keep to FLockTimeout.
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        locked = true;
        break;
      }
      if (errno == EINTR) continue;
      FLockError = errno;
      // Only a lock held elsewhere is worth waiting for. The time is checked after the attempt, so
      // even a timeout of 0 gives one try.
      if (errno != EWOULDBLOCK || timer.elapsed() >= FLockTimeout) break;
      // The pause is 15 to 29 ms; the random part keeps waiting processes from retrying in step.
      std::this_thread::sleep_for(std::chrono::milliseconds(15 + QRandomGenerator::global()->bounded(15)));
    }
    if (locked) {
      // Somebody may have replaced the lock file meanwhile: only the one the name
      // points to excludes the others.
      struct stat held {}, named {};
      if (::fstat(fd, &held) == 0 && ::stat(path.constData(), &named) == 0 && held.st_dev == named.st_dev &&
          held.st_ino == named.st_ino) {
        FLockFd = fd;
        FLockCount = 1;
        return true;
      }
      ::flock(fd, LOCK_UN);
      // If time runs out now, Open reports the index as busy.
      FLockError = EWOULDBLOCK;
    }
    ::close(fd);
    // With `locked` set, the lock was on a file no longer under the name: the next round opens the
    // current one.
    if (!locked || timer.elapsed() >= FLockTimeout) return false;
  }
}

void TCacheIndexFile::Unlock() {
  if (FLockCount <= 0) return;
  if (--FLockCount > 0) return;
  ::flock(FLockFd, LOCK_UN);
  ::close(FLockFd);
  // The destructor takes a descriptor of 0 or more for a held lock.
  FLockFd = -1;
}

bool TCacheIndexFile::Open(bool quiet) {
  using namespace kv_cacheindexfile_impl;
  // The image is not read again: the lock has been held since the outermost opening, so it still
  // matches the disk.
  if (FUseCount > 0) {
    ++FUseCount;
    return true;
  }
  FCorrupt = false;
  QString error;
  if (!Lock()) {
    error = Format(kLockFailed, {FFileName, FLockError == EWOULDBLOCK ? kIndexBusy : ErrnoText(FLockError)});
  } else {
    TLoad result = Load(error);
    if (result == TLoad::Corrupt) {
      // Rebuilt while still holding the lock, so no other process can put an entry
      // into the new index that this one would then delete.
      FCorrupt = true;
      ::unlink(FPath.constData());
      // With the damaged file gone, Load finds no index and writes an empty one. FCorrupt stays
      // set although the opening succeeds, which RemoveLeftovers relies on to spare the entry
      // files.
      result = Load(error);
      if (result == TLoad::Corrupt) error = Format(kLockFailed, {FFileName, kIndexDamaged});
    }
    if (result == TLoad::Ok) {
      FUseCount = 1;
      return true;
    }
    // Gives back the one lock this opening took; a Lock the caller made before stays in force.
    Unlock();
  }
  FEntries.clear();
  FCount = 0;
  if (!quiet) throw Exception(error);
  return false;
}

// Surplus calls are ignored. The Found* values are not cleared, so they can still be read after
// the last Close.
void TCacheIndexFile::Close() {
  if (FUseCount <= 0) return;
  if (--FUseCount > 0) return;
  FCount = 0;
  FEntries.resize(0);  // keeps the buffer for the next opening
  Unlock();
}

TCacheIndexFile::TLoad TCacheIndexFile::Load(QString& error) {
  using namespace kv_cacheindexfile_impl;
  // Emptied before anything else, because WriteIndex writes what memory holds: a missing or empty
  // file thus becomes a header with count 0, not a copy of earlier entries.
  FCount = 0;
  FEntries.resize(0);
  FMadeNow = false;
  const int fd = ::open(FPath.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int code = errno;
    if (code == ENOENT && WriteIndex()) return FMadeNow = true, TLoad::Ok;
    error = Format(kLockFailed, {FFileName, ErrnoText(code == ENOENT ? errno : code)});
    return TLoad::Failed;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = Format(kLockFailed, {FFileName, ErrnoText(S_ISDIR(info.st_mode) ? EISDIR : errno)});
    ::close(fd);
    return TLoad::Failed;
  }
  const int64_t length = info.st_size;
  // An empty file is treated like a missing one, not as damage, so FCorrupt stays false.
  if (length == 0) {
    ::close(fd);
    if (WriteIndex()) return FMadeNow = true, TLoad::Ok;
    error = Format(kLockFailed, {FFileName, ErrnoText(errno)});
    return TLoad::Failed;
  }
  uint8_t header[kHeaderSize];
  if (length < int64_t(kHeaderSize) || !ReadAt(fd, header, kHeaderSize, 0)) {
    ::close(fd);
    return TLoad::Corrupt;
  }
  const uint32_t count = qFromLittleEndian<quint32>(header + 14);
  // All four fixed fields must match. An index of another version or entry size therefore counts
  // as damaged, and Open replaces it with an empty one.
  bool valid = qFromLittleEndian<quint32>(header) == kSignature &&
               qFromLittleEndian<quint32>(header + 4) == kHeaderSize &&
               qFromLittleEndian<quint32>(header + 8) == kVersion && qFromLittleEndian<quint16>(header + 12) == kEntrySize;
  // The count is trusted only when the file holds exactly that many entries, so nothing
  // below reads or allocates more than the file has.
  if (valid && count != 0) valid = uint64_t(length - kHeaderSize) / kEntrySize == count && count <= uint32_t(INT32_MAX / kEntrySize);
  // For a file of 169 bytes, (169 - 19) / 75 gives 2, so the header must say 2 and 150 bytes are
  // read. A count of 0 reads nothing and leaves the image empty.
  if (valid && count != 0) {
    FEntries.resize(qsizetype(count) * kEntrySize);
    valid = ReadAt(fd, FEntries.data(), FEntries.size(), kHeaderSize);
  }
  ::close(fd);
  if (!valid) {
    FEntries.resize(0);
    return TLoad::Corrupt;
  }
  FCount = int(count);
  return TLoad::Ok;
}

// Writes the header and FCount entries from memory, so FEntries must hold at least FCount * 75
// bytes. The caller holds the lock; memory is not changed, and undoing a change after a failure is
// up to the caller.
bool TCacheIndexFile::WriteIndex() {
  using namespace kv_cacheindexfile_impl;
  uint8_t header[kHeaderSize];
  qToLittleEndian<quint32>(kSignature, header);
  qToLittleEndian<quint32>(kHeaderSize, header + 4);
  qToLittleEndian<quint32>(kVersion, header + 8);
  qToLittleEndian<quint16>(kEntrySize, header + 12);
  qToLittleEndian<quint32>(quint32(FCount), header + 14);
  header[18] = 0;

  QString tempName;
  // For "Index.cif" this gives a name like "Index.cif.ABCDEFGH.tmp". Being in the same folder it
  // can be renamed over the index in one step, and RemoveLeftovers knows it by the prefix.
  const int fd = CreateTempFile(FFileName + u'.', tempName);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, header, kHeaderSize) && WriteAll(fd, FEntries.constData(), qsizetype(FCount) * kEntrySize);
  // On disk before the rename, so a power cut leaves the old index or the new one.
  ok = ok && ::fsync(fd) == 0;
  // The close stands first in the expression so that it runs even after a failed write; its own
  // error spoils the result too.
  ok = (::close(fd) == 0) && ok;
  const QByteArray temp = QFile::encodeName(tempName);
  if (ok) {
    Step(TStep::IndexWritten);
    ok = ::rename(temp.constData(), FPath.constData()) == 0;
  }
  if (!ok) {
    ::unlink(temp.constData());
    return false;
  }
  // The rename itself is lasting only once the folder is flushed. A failure here is not reported:
  // the new index is already in place.
  SyncFolder(QFileInfo(FFileName).absolutePath());
  Step(TStep::IndexRenamed);
  return true;
}

void TCacheIndexFile::SyncFolder(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

int TCacheIndexFile::CreateOwnedTempFile(const QString& prefix, QString& name) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    const int fd = CreateTempFile(prefix, name);
    if (fd < 0) return -1;
    int locked;
    // This may wait for a RemoveLeftovers that is just testing the file under its own lock. If
    // that deleted the file, the check below sees it and the next round makes another.
    do locked = ::flock(fd, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    // Between creation and lock another process may have taken the file for a dead
    // writer's and deleted it: only a file still under its name is ours.
    if (locked == 0 && kv_cacheindexfile_impl::StillNamed(fd, QFile::encodeName(name))) return fd;
    // Without the lock the file is still under its name and is deleted. With the lock but a lost
    // name there is nothing to delete, and a file now under that name would be somebody else's.
    if (locked != 0) ::unlink(QFile::encodeName(name).constData());
    ::close(fd);
  }
  name.clear();
  return -1;
}

int TCacheIndexFile::CreateTempFile(const QString& prefix, QString& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint8_t letters[8];
    kv_cacheindexfile_impl::RandomLetters(letters, 8);
    name = prefix + QString::fromLatin1(reinterpret_cast<const char*>(letters), 8) + QStringLiteral(".tmp");
    // O_EXCL makes creation fail when the name exists, so two processes drawing the same letters
    // never share a file; the loser draws again.
    const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST && errno != EINTR) break;
  }
  name.clear();
  return -1;
}

bool TCacheIndexFile::WriteAll(int fd, const void* data, int64_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    // write may take less than it was given, so the loop goes on with the rest.
    const ssize_t n = ::write(fd, p, static_cast<size_t>(size));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= n;
  }
  return true;
}

// The pointer leads into the image, where slot 2 starts at byte 150. It must not be kept across a
// Close or an Apply that appends, since both resize the buffer.
const uint8_t* TCacheIndexFile::EntryAt(int slot) const {
  if (slot < 0 || slot >= FCount) return nullptr;
  return reinterpret_cast<const uint8_t*>(FEntries.constData()) + qsizetype(slot) * kEntrySize;
}

QString TCacheIndexFile::EntryFileNameOf(const uint8_t* entry) const {
  // Damaged letters could name a path outside the folder ("../"): such an entry has no file.
  if (!kv_cacheindexfile_impl::LettersValid(entry)) return QString();
  return FFolder + QString::fromLatin1(reinterpret_cast<const char*>(entry + kLettersAt), kLetterCount) +
         QStringLiteral(".kvd");
}

// FEntry is left as it was, so it means something only while FFoundSlot is 0 or more. Remove still
// needs it when undoing.
void TCacheIndexFile::ClearFound() {
  FFoundSlot = -1;
  FFreeSlot = -1;
  FFoundFileName.clear();
  FFoundTimeStamp.clear();
  FFoundDataType.clear();
}

bool TCacheIndexFile::Find(const TDigest& digest) {
  using namespace kv_cacheindexfile_impl;
  ClearFound();
  if (FUseCount <= 0) return false;
  const auto* data = reinterpret_cast<const uint8_t*>(FEntries.constData());
  for (int slot = 0; slot < FCount; ++slot) {
    const uint8_t* entry = data + qsizetype(slot) * kEntrySize;
    if (entry[kDeletedAt] != 0) {
      // Each free slot overwrites the one before: with slots 1 and 4 free and no match, FFreeSlot
      // ends as 4. After a match it covers only the slots before the match.
      FFreeSlot = slot;
      continue;
    }
    if (std::memcmp(entry + kDigestAt, digest.data(), digest.size()) != 0) continue;
    FFoundSlot = slot;
    // A copy, so that callers can change the entry and write it back while the image is being
    // altered.
    std::memcpy(FEntry.data(), entry, kEntrySize);
    FFoundTimeStamp = GetText(entry + kTimeStampAt, kTimeStampMax + 1);
    FFoundDataType = GetText(entry + kDataTypeAt, kDataTypeMax + 1);
    const QString name = EntryFileNameOf(entry);
    // An entry whose file is gone still counts as found, but without a name; Put takes that as the
    // sign to make a new file.
    if (!name.isEmpty() && QFile::exists(name)) FFoundFileName = name;
    return true;
  }
  return false;
}

QString TCacheIndexFile::MakeNewEntryFile(TEntry& entry) {
  bool folderMade = false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The letters are drawn straight into the entry image, so the record written later names the
    // very file created here.
    kv_cacheindexfile_impl::RandomLetters(entry.data() + kLettersAt, kLetterCount);
    const QString name = EntryFileNameOf(entry.data());
    // The empty file reserves the name. Letters already in use fail with EEXIST and are drawn
    // again, so an existing entry file is never taken over.
    const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    const int code = errno;
    if (code == EEXIST || code == EINTR) continue;
    if (code == ENOENT && !folderMade) {
      // The folder was removed under us: make it again once.
      folderMade = true;
      if (QDir().mkpath(FFolder)) continue;
    }
    break;
  }
  return QString();
}

// Changes memory only. With FCount 3, slot 3 appends a fourth entry and slot 1 overwrites bytes 75
// to 149.
void TCacheIndexFile::Apply(int slot, const TEntry& entry) {
  if (slot >= FCount) {
    FEntries.append(reinterpret_cast<const char*>(entry.data()), kEntrySize);
    ++FCount;
  } else {
    std::memcpy(FEntries.data() + qsizetype(slot) * kEntrySize, entry.data(), kEntrySize);
  }
}

QString TCacheIndexFile::Put(const TDigest& digest, const QString& dataType, const QString& timeStamp) {
  using namespace kv_cacheindexfile_impl;
  if (!Open()) return QString();
  const bool found = Find(digest);
  // A found entry keeps its letters, and with them its file; a new one starts zeroed, so no bytes
  // of a freed slot's former entry survive.
  TEntry entry = found ? FEntry : TEntry{};
  entry[kDeletedAt] = 0;
  const double now = NowAsDateTime();
  // Copied as bytes, because offset 67 is not aligned for a double.
  std::memcpy(entry.data() + kWriteTimeAt, &now, sizeof now);
  std::memcpy(entry.data() + kDigestAt, digest.data(), digest.size());
  PutText(entry.data() + kTimeStampAt, kTimeStampMax + 1, timeStamp);
  PutText(entry.data() + kDataTypeAt, kDataTypeMax + 1, dataType);

  int slot = FFoundSlot;
  QString name = FFoundFileName;
  bool created = false;
  if (!found) {
    name = MakeNewEntryFile(entry);
    created = !name.isEmpty();
    // A freed slot is used again before the index grows.
    slot = FFreeSlot >= 0 ? FFreeSlot : FCount;
  } else if (name.isEmpty()) {
    // The entry exists but its file does not: it gets new letters and an empty file, and stays in
    // its slot.
    name = MakeNewEntryFile(entry);
    created = !name.isEmpty();
  }
  if (!name.isEmpty()) {
    if (WriteEntry(slot, entry)) {
      SetFound(slot, entry, name);
    } else {
      // Leave no file that no entry names.
      if (created) QFile::remove(name);
      name.clear();
    }
  }
  Close();
  return name;
}

bool TCacheIndexFile::WriteEntry(int slot, const TEntry& entry) {
  const int oldCount = FCount;
  TEntry old{};
  if (slot < FCount) std::memcpy(old.data(), EntryAt(slot), kEntrySize);
  Apply(slot, entry);
  if (WriteIndex()) return true;
  // An overwritten slot gets its old bytes back. An appended one is cut off below: 3 entries,
  // grown from 225 to 300 bytes, shrink to 225 again.
  if (slot < oldCount) Apply(slot, old);
  FCount = oldCount;
  FEntries.resize(qsizetype(oldCount) * kEntrySize);
  return false;
}

void TCacheIndexFile::SetFound(int slot, const TEntry& entry, const QString& fileName) {
  using namespace kv_cacheindexfile_impl;
  FFoundSlot = slot;
  FEntry = entry;
  FFoundFileName = fileName;
  // Read back from the image, so the getters show the texts as stored, cut to the field if they
  // were longer.
  FFoundTimeStamp = GetText(entry.data() + kTimeStampAt, kTimeStampMax + 1);
  FFoundDataType = GetText(entry.data() + kDataTypeAt, kDataTypeMax + 1);
}

QString TCacheIndexFile::EntryFileOf(const TDigest& digest) {
  return Find(digest) ? EntryFileNameOf(FEntry.data()) : QString();
}

QString TCacheIndexFile::Commit(const TDigest& digest, const QString& timeStamp, const QString& tempName,
                                const QString* expected) {
  using namespace kv_cacheindexfile_impl;
  if (!Open()) return QString();
  QString name;
  const bool found = Find(digest);
  // Unlike FoundFileName this is set even when the file is missing, so the comparison below
  // depends on the entry alone.
  const QString previous = found ? EntryFileNameOf(FEntry.data()) : QString();
  // Compared under the lock, so the entry cannot change between this test and the index write. An
  // empty `expected` matches a key without an entry; a null pointer skips the test.
  if (!expected || *expected == previous) {
    const int slot = found ? FFoundSlot : FFreeSlot >= 0 ? FFreeSlot : FCount;
    TEntry entry = found ? FEntry : TEntry{};
    entry[kDeletedAt] = 0;
    std::memcpy(entry.data() + kDigestAt, digest.data(), digest.size());
    PutText(entry.data() + kTimeStampAt, kTimeStampMax + 1, timeStamp);
    PutText(entry.data() + kDataTypeAt, kDataTypeMax + 1, QString());
    const double now = NowAsDateTime();
    std::memcpy(entry.data() + kWriteTimeAt, &now, sizeof now);
    // A fresh name (held by an empty file) rather than the old one: until the index names
    // it, the old data and the old stamp stay together.
    name = MakeNewEntryFile(entry);
    if (!name.isEmpty()) {
      const QByteArray target = QFile::encodeName(name);
      // Replaces the empty file that held the name. Both names lie in the same folder, so the data
      // appears under the new name in one step.
      if (::rename(QFile::encodeName(tempName).constData(), target.constData()) == 0) {
        SyncFolder(FFolder);
        Step(TStep::DataRenamed);
        if (WriteEntry(slot, entry)) {
          SetFound(slot, entry, name);
          // Deleted only now that the index on disk names the new file; earlier, a stop in between
          // would leave an entry without data.
          if (!previous.isEmpty() && previous != name) ::unlink(QFile::encodeName(previous).constData());
          Step(TStep::Done);
        } else {
          ::unlink(target.constData());
          // The data is gone with the target, since its temporary name ended with the rename; the
          // entry still names its previous file.
          name.clear();
        }
      } else {
        ::unlink(target.constData());
        // Only the placeholder was deleted: the temporary file is still there for the caller.
        name.clear();
      }
    }
  }
  Close();
  return name;
}

void TCacheIndexFile::RemoveLeftovers() {
  using namespace kv_cacheindexfile_impl;
  if (FUseCount <= 0 || FFolder.isEmpty()) return;
  // Index temporaries are written only under the lock this process now holds.
  const QFileInfo index(FFileName);
  const QString indexPrefix = index.fileName() + u'.';
  const QByteArray top = QFile::encodeName(index.absolutePath()) + '/';
  ForEachFile(top, [&](const char* name, size_t length) {
    // The cheap test first: most names in the folder are not temporaries.
    if (length < 4 || ::strcasecmp(name + length - 4, ".tmp") != 0) return;
    const QString text = QFile::decodeName(name);
    // The length keeps prefix and ending from sharing the dot: "Index.cif.tmp" has 13 characters,
    // fewer than 10 + 4, and stays.
    if (text.size() >= indexPrefix.size() + 4 && text.startsWith(indexPrefix, Qt::CaseInsensitive))
      ::unlink((top + name).constData());
  });

  QSet<QByteArray> named;
  if (!FMadeNow && !FCorrupt) {
    for (int slot = 0; slot < FCount; ++slot) {
      const uint8_t* entry = EntryAt(slot);
      // Freed slots are left out, so a file that outlived its removed entry counts as a leftover.
      if (entry[kDeletedAt] == 0 && LettersValid(entry))
        named.insert(QByteArray(reinterpret_cast<const char*>(entry + kLettersAt), kLetterCount));
    }
  }
  const QByteArray folder = QFile::encodeName(FFolder);
  ForEachFile(folder, [&](const char* name, size_t length) {
    if (IsEntryFileName(name, length)) {
      // Entry files are made and renamed only under the lock, too. An index made just now
      // (missing, empty or damaged before) knows none: they are not judged yet.
      if (!FMadeNow && !FCorrupt && !named.contains(QByteArray::fromRawData(name, kLetterCount)))
        ::unlink((folder + name).constData());
    } else if (IsEntryTempName(name, length)) {
      // Entry data is written without the lock: only a file nobody holds is left over.
      const QByteArray path = folder + name;
      // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the opening from hanging on a
      // pipe of that name.
      const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
      if (fd < 0) return;
      // A live writer's lock makes flock fail at once, and its file stays. The name is checked
      // after locking, so that a file which has taken the name meanwhile is not deleted in its
      // place.
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(fd, path)) ::unlink(path.constData());
      ::close(fd);
    }
  });
}

QString TCacheIndexFile::SetType(const TDigest& digest, const QString& dataType) {
  if (!Open()) return QString();
  QString name;
  if (Find(digest)) {
    const QString timeStamp = FFoundTimeStamp;  // Put clears the found values first
    // Put's own opening nests in this one, so the entry cannot change between reading the stamp
    // and writing it back.
    name = Put(digest, dataType, timeStamp);
  }
  Close();
  return name;
}

bool TCacheIndexFile::Remove(const TDigest& digest) {
  if (!Open()) return false;
  bool removed = false;
  if (Find(digest)) {
    const int slot = FFoundSlot;
    TEntry entry = FEntry;
    // The slot keeps its place and still counts in FCount; Find offers it for the next new key.
    entry[kDeletedAt] = 1;
    Apply(slot, entry);
    if (WriteIndex()) {
      removed = true;
      // The index is written first: a process that dies before the file is deleted leaves a file
      // no entry names, which RemoveLeftovers clears, and not an entry without its file.
      const QString name = EntryFileNameOf(entry.data());
      if (!name.isEmpty()) QFile::remove(name);
    } else {
      // FEntry still holds the entry as Find copied it, before the deleted flag was set, so memory
      // matches the disk again.
      Apply(slot, FEntry);
    }
    ClearFound();
  }
  Close();
  return removed;
}
