// Reads arbitrary bytes as the settings cache's index "Index.cif" and uses the cache over
// it: lookups, reads, writes, a type change and a removal. Two entry files exist
// beforehand ("AAAAAAAAAA.kvd" and "BBBBBBBBBB.kvd") so that seeds can point entries of
// the keys below at real data. Whatever the index holds, the cache must stay inside its
// folder, and what it wrote must read back.
//
// One work folder serves the whole run, and after each input only what the input changed
// is put back: making, creating and removing folders and files cost more than the cache's
// own work. The folders' modification times tell what changed: each is set to a fixed
// past moment, and any name made, renamed or removed in a folder moves its time to now.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/kv_cache.h"
#include "core/kv_cacheindexfile.h"
#include "platform/sysutils.h"

#include "kv_fuzz_share.h"

namespace fuzz_cache_index {

void Require(bool condition) {
  if (!condition) std::abort();
}

bool WriteFile(const QByteArray& name, const char* data, qsizetype size) {
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool ok = TCacheIndexFile::WriteAll(fd, data, size);
  return ::close(fd) == 0 && ok;
}

// The whole file; empty when it cannot be read.
QByteArray ReadFile(const QByteArray& name) {
  const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return QByteArray();
  QByteArray bytes;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    bytes.resize(qsizetype(info.st_size));
    if (::read(fd, bytes.data(), size_t(bytes.size())) != ssize_t(bytes.size())) bytes.clear();
  }
  ::close(fd);
  return bytes;
}

// 1 January 2000: no folder changed during the run has it.
constexpr timespec kStillTime{946684800, 0};

void MarkStill(const QByteArray& folder) {
  const timespec times[2] = {{0, UTIME_OMIT}, kStillTime};
  (void)::utimensat(AT_FDCWD, folder.constData(), times, 0);
}

// Names were made, renamed or removed in the folder since MarkStill (or it is gone).
bool Changed(const QByteArray& folder) {
  struct stat info {};
  return ::stat(folder.constData(), &info) != 0 || info.st_mtim.tv_sec != kStillTime.tv_sec ||
         info.st_mtim.tv_nsec != kStillTime.tv_nsec;
}

// Removes everything in the folder but the names kept.
void RemoveAllBut(const QByteArray& folder, const std::vector<QByteArray>& keep) {
  DIR* dir = ::opendir(folder.constData());
  if (!dir) return;
  std::vector<QByteArray> doomed;
  while (const dirent* entry = ::readdir(dir)) {
    const QByteArray name(entry->d_name);
    if (name != "." && name != ".." && std::find(keep.begin(), keep.end(), name) == keep.end())
      doomed.push_back(folder + '/' + name);
  }
  ::closedir(dir);
  for (const QByteArray& path : doomed)
    if (::unlink(path.constData()) != 0) QDir(QString::fromLocal8Bit(path)).removeRecursively();
}

// The folder every input starts from: top/OUTS.kvd (a file beside the work folder that
// damaged entry names might reach) and top/Data/ with Files/AAAAAAAAAA.kvd and
// Files/BBBBBBBBBB.kvd; the index is the input's.
class TWorkFolder {
public:
  TWorkFolder()
      : FDir(kvfuzz::FastTempPath() + QStringLiteral("/fuzz_cache_index-XXXXXX")),
        FTop(QFile::encodeName(FDir.path())),
        FData(FTop + "/Data"),
        FFiles(FData + "/Files"),
        FOutside(FTop + "/OUTS.kvd"),
        FIndex(FData + "/Index.cif") {
    FValid = FDir.isValid() && WriteFile(FOutside, "outside", 7) && Reset();
    MarkStill(FTop);
  }

  bool Valid() const { return FValid; }
  QString Work() const { return QString::fromLocal8Bit(FData) + u'/'; }
  bool SetIndex(const uint8_t* data, size_t size) const {
    return WriteFile(FIndex, reinterpret_cast<const char*>(data), qsizetype(size));
  }
  QByteArray Index() const { return ReadFile(FIndex); }

  // Nothing outside the work folder was touched.
  void CheckOutside() const {
    if (Changed(FTop)) {
      const QStringList top = QDir(FDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
      Require(top == QStringList({QStringLiteral("Data"), QStringLiteral("OUTS.kvd")}));
      MarkStill(FTop);
    }
    Require(ReadFile(FOutside) == "outside");
  }

  // Puts back what the last input changed in the work folder, except the index.
  bool Reset() const {
    const bool data = Changed(FData), files = Changed(FFiles);
    // The lock file stays: the cache never deletes it either.
    if (data) RemoveAllBut(FData, {"Index.cif", "Index.cif.lock", "Files"});
    if (files) RemoveAllBut(FFiles, {"AAAAAAAAAA.kvd", "BBBBBBBBBB.kvd"});
    if (data && ::mkdir(FData.constData(), 0777) != 0 && errno != EEXIST) return false;
    if (files) {
      // Rewritten, not trusted: a name removed and made again may hold anything.
      if ((::mkdir(FFiles.constData(), 0777) != 0 && errno != EEXIST) ||
          !WriteFile(FFiles + "/AAAAAAAAAA.kvd", "entry A data", 12) || !WriteFile(FFiles + "/BBBBBBBBBB.kvd", "B", 1))
        return false;
      MarkStill(FFiles);
    }
    if (data) MarkStill(FData);
    return true;
  }

private:
  QTemporaryDir FDir;
  QByteArray FTop, FData, FFiles, FOutside, FIndex;
  bool FValid = false;
};

// Keeps the index open while it lives; the cache's own openings nest in it.
class THeldIndex {
public:
  explicit THeldIndex(TCacheIndexFile* index) : FIndex(index), FOpen(index->Open()) {}
  ~THeldIndex() {
    if (FOpen) FIndex->Close();
  }
  THeldIndex(const THeldIndex&) = delete;
  THeldIndex& operator=(const THeldIndex&) = delete;

private:
  TCacheIndexFile* FIndex;
  bool FOpen;
};

// The writes, the type change and the removals run on a share of the inputs: each costs
// the index's rewrite and the file system's calls, while the reading reaches the parser.
void Run(const TWorkFolder& folder, bool writes) {
  T_kv_Cache cache;
  cache.IndexFile()->SetLockTimeout(1000);
  cache.SetWorkPath(folder.Work());
  if (!cache.Enabled()) return;
  const QStringList keys = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Окно")};
  try {
    {
      // One opening for the lookups: the index does not change between them, and loading
      // it again for each would only repeat the opening in SetWorkPath.
      const THeldIndex held(cache.IndexFile());
      for (const QString& key : keys) {
        QString fileName, timeStamp, dataType;
        if (cache.GetEntryInfo(key, fileName, timeStamp, dataType))
          Require(fileName.startsWith(cache.FilesFolder()) && timeStamp.size() <= 29 && dataType.size() <= 9);
        char head[4];
        (void)cache.ReadBuffer(key, head, sizeof head);
        std::unique_ptr<QIODevice> stream;
        if (cache.OpenEntry(key, stream, timeStamp)) (void)stream->readAll();
      }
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
  const QByteArray bytes = folder.Index();
  Require(bytes.size() >= 19);
  const uint32_t count = uint8_t(bytes[14]) | uint8_t(bytes[15]) << 8 | uint8_t(bytes[16]) << 16 | uint32_t(uint8_t(bytes[17])) << 24;
  Require(bytes.size() == 19 + 75 * qint64(count));
}

}  // namespace fuzz_cache_index

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_cache_index;
  static const TWorkFolder folder;
  if (!folder.Valid() || !folder.SetIndex(data, size)) return 0;
  Run(folder, kvfuzz::InShare(data, size, 4));
  folder.CheckOutside();
  // A folder that cannot be put back would leave the next input another starting point.
  Require(folder.Reset());
  return 0;
}
