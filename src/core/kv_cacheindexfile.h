#pragma once
// The index of the settings cache, "Index.cif" (little-endian):
//   header, 19 bytes: "ICVK", uint32 header size 19, uint32 version 4, uint16 entry size 75,
//                     uint32 count of slots (deleted ones included), 1 reserved zero byte;
//   entry i at 19 + 75 * i: deleted flag (0 in use, 1 free), MD5 of the key (16),
//                     entry file name as ten letters "A".."Z" (10), time stamp in CP1251
//                     zero-padded (30), data type likewise (10), write time as a TDateTime (8).
// The key itself is not stored.
//
// Other processes are held off by an exclusive flock() on a lock file beside the index
// ("Index.cif.lock"). The lock file is never deleted: the index is, when it is found
// damaged, and a lock on it would then no longer exclude anybody. While the lock is held
// the index is read whole into memory; every change is written to a temporary file in the
// same folder, flushed to disk and renamed into place (the folder flushed after), so no
// reader, and no power cut, ever leaves half an index.
// Not thread-safe by itself: the owning cache serialises its threads.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>

#include "platform/sysutils.h"

class TCacheIndexFile : public QObject {
  Q_OBJECT
public:
  static constexpr uint32_t kSignature = 0x4B564349;  // "ICVK"
  static constexpr uint32_t kHeaderSize = 19;
  static constexpr uint32_t kVersion = 4;
  static constexpr uint16_t kEntrySize = 75;
  static constexpr int kLetterCount = 10;
  static constexpr int kTimeStampMax = 29;  // characters; the field keeps a closing zero
  static constexpr int kDataTypeMax = 9;
  static constexpr int kDefaultLockTimeout = 10000;  // ms

  // Offsets inside an entry.
  static constexpr int kDeletedAt = 0;
  static constexpr int kDigestAt = 1;
  static constexpr int kLettersAt = 17;
  static constexpr int kTimeStampAt = 27;
  static constexpr int kDataTypeAt = 57;
  static constexpr int kWriteTimeAt = 67;

  using TDigest = std::array<uint8_t, 16>;
  using TEntry = std::array<uint8_t, kEntrySize>;

  // The moments of storing an entry, in order, where a writer may die.
  enum class TStep {
    DataWritten,   // the data is on disk in its temporary file
    DataRenamed,   // the data has its new entry name; the index does not know it yet
    IndexWritten,  // the new index is on disk in its temporary file
    IndexRenamed,  // the new index is in place; the entry's old file is still there
    Done,
  };
  // Called at each step when set: lets tests stop a process at a chosen moment.
  static inline void (*StepHook)(TStep) = nullptr;
  static void Step(TStep step) {
    if (StepHook) StepHook(step);
  }

  explicit TCacheIndexFile(QObject* owner = nullptr);
  ~TCacheIndexFile() override;

  // MD5 over the key's UTF-8 (the same bytes as ASCII for ASCII keys).
  static TDigest KeyDigest(const QString& key);

  const QString& FileName() const { return FFileName; }
  void SetFileName(const QString& fileName);
  QString LockFileName() const { return FFileName + QStringLiteral(".lock"); }
  // Folder of the entry files; "/" is appended unless the text ends with "/" or "\".
  // Creates the folder when missing; false when that fails.
  const QString& Folder() const { return FFolder; }
  bool SetFolder(const QString& folder);

  // How long an opening waits for another process to let go of the index.
  int LockTimeout() const { return FLockTimeout; }
  void SetLockTimeout(int milliseconds) { FLockTimeout = milliseconds; }

  // Takes the lock and reads the index (creating a missing or empty one, replacing a
  // damaged one). Nested calls share the opening; each needs its Close. Quietly: false on
  // any failure; otherwise an Exception with the reason.
  bool Open(bool quiet = true);
  void Close();
  bool IsOpen() const { return FUseCount > 0; }
  // The last opening found the index damaged.
  bool Corrupt() const { return FCorrupt; }
  // The lock alone, without reading the index (to clear a damaged cache). Nests with Open.
  bool Lock();
  void Unlock();

  // Slots in the index, deleted ones included (valid while open).
  int Count() const { return FCount; }
  const uint8_t* EntryAt(int slot) const;

  // The following need the index open. Find fills the Found* values below; a found key
  // whose file is missing (or whose letters are damaged) has an empty FoundFileName.
  bool Find(const TDigest& digest);
  int FoundSlot() const { return FFoundSlot; }
  int FreeSlot() const { return FFreeSlot; }
  const QString& FoundFileName() const { return FFoundFileName; }
  const QString& FoundTimeStamp() const { return FFoundTimeStamp; }
  const QString& FoundDataType() const { return FFoundDataType; }
  const TEntry& FoundEntry() const { return FEntry; }

  // Creates or updates the key's entry and returns its file name (a new empty file for a
  // new key or a missing file); empty on failure. The texts must fit (checked by the caller).
  // The stamp is recorded before any data: callers that have the data use Commit.
  QString Put(const TDigest& digest, const QString& dataType, const QString& timeStamp);
  // Replaces the data type of an existing entry, keeping its time stamp; empty when the
  // key has no entry.
  QString SetType(const TDigest& digest, const QString& dataType);
  // Makes the finished temporary file (in Folder, flushed to disk) the key's data under a
  // new entry name, then records that name with the time stamp and an empty data type in
  // one index write, then deletes the entry's previous file: a writer that dies on the way
  // leaves the old data with the old stamp or the new with the new, never a mix. With
  // `expected`, only while the key still has that entry file (empty: while it has no
  // entry). Returns the new file name; empty when refused or failed, the temporary file
  // then being the caller's to delete.
  QString Commit(const TDigest& digest, const QString& timeStamp, const QString& tempName,
                 const QString* expected = nullptr);
  // The entry file name the key's entry gives (whether the file exists or not); empty
  // without an entry. Needs the index open.
  QString EntryFileOf(const TDigest& digest);
  // Deletes what writers that died left behind: index temporaries, entry temporaries no
  // live writer holds (see CreateOwnedTempFile) and entry files no entry names (not when
  // this opening made the index anew: the files may be older than it). Needs the index open.
  void RemoveLeftovers();
  // Marks the entry free and deletes its file; false when the key has no entry or the
  // index could not be written.
  bool Remove(const TDigest& digest);

  // Entry file name of an entry image; empty when its letters are not ten of "A".."Z".
  QString EntryFileNameOf(const uint8_t* entry) const;

  // A new empty file named prefix + random letters + ".tmp", readable by others as the
  // umask allows; returns its open descriptor (write-only) or -1, and the name.
  static int CreateTempFile(const QString& prefix, QString& name);
  // The same, with an exclusive flock() on the descriptor: while it is open, no other
  // process's RemoveLeftovers deletes the file. Renaming keeps the lock on the file.
  static int CreateOwnedTempFile(const QString& prefix, QString& name);
  // Flushes the folder's list of names (after a rename in it); best effort.
  static void SyncFolder(const QString& folder);
  static bool WriteAll(int fd, const void* data, int64_t size);
  // Local time now as days since 30.12.1899.
  static TDateTime NowAsDateTime();

private:
  enum class TLoad { Ok, Corrupt, Failed };
  TLoad Load(QString& error);
  bool WriteIndex();
  QString MakeNewEntryFile(TEntry& entry);
  // Puts the entry into the slot and writes the index; on failure memory is left as the
  // disk has it and false returned.
  bool WriteEntry(int slot, const TEntry& entry);
  void SetFound(int slot, const TEntry& entry, const QString& fileName);
  void Apply(int slot, const TEntry& entry);
  void ClearFound();

  QString FFileName;
  QByteArray FPath, FLockPath;  // FFileName and LockFileName as the file system takes them
  QString FFolder;
  QString FFoundTimeStamp;
  QString FFoundDataType;
  QString FFoundFileName;
  TEntry FEntry{};
  QByteArray FEntries;  // FCount * 75 bytes while open
  int FUseCount = 0;
  int FCount = 0;
  bool FCorrupt = false;
  bool FMadeNow = false;  // the last opening created the index
  int FFoundSlot = -1;
  int FFreeSlot = -1;
  int FLockFd = -1;
  int FLockCount = 0;
  int FLockError = 0;
  int FLockTimeout = kDefaultLockTimeout;
};
