#pragma once
// The settings cache: a keyed store of local files in a work folder, shared by all
// users of one installation and by concurrently running instances of the program.
// A caller stores data under a text key with a short time-stamp text (for instance the
// server's change stamp of the cached object) and a short data-type text, and later
// asks whether the data is there, with which stamp, and reads it back. The cache does
// not judge freshness: callers compare the stamp themselves.
//
// Layout in the work folder: "Index.cif" (see TCacheIndexFile), "Index.cif.lock" (the
// lock between processes, never deleted) and "Files/" with one ".kvd" file per entry
// holding the caller's bytes and nothing else.
//
// Every operation takes the cache's lock (re-entrant; threads of one process) and the
// index lock (other processes, waiting up to TCacheIndexFile::LockTimeout); data being
// stored is copied before either is taken. While the cache is disabled every operation
// does nothing and reports failure.
//
// A store gives the data a new entry file and records the time stamp only with it, so a
// process killed at any moment (or a power cut) leaves the old data with the old stamp
// or the new with the new. Opening the folder deletes what such a writer left behind.
//
// Creation: T_kv_Cache cache(owner); cache.SetWorkPath(dataFolder). The application
// does this once with its Data folder.

#include <QIODevice>
#include <QObject>
#include <QString>

#include <memory>

#include "core/kv_cacheindexfile.h"

struct TkvCacheLink;

class T_kv_Cache : public QObject {
  Q_OBJECT
public:
  explicit T_kv_Cache(QObject* owner = nullptr);
  ~T_kv_Cache() override;

  bool Enabled() const;
  const QString& WorkPath() const { return FWorkPath; }            // ends with "/"
  const QString& IndexFileName() const { return FIndexFileName; }  // WorkPath + "Index.cif"
  const QString& FilesFolder() const { return FFilesFolder; }      // WorkPath + "Files/"
  TCacheIndexFile* IndexFile() const { return FIndexFile; }

  // Sets up the work folder (created with its parents) and opens its index, replacing a
  // damaged one. Enabled tells whether that worked. An empty path disables the cache.
  void SetWorkPath(const QString& path);
  // Deletes every entry file and the index.
  void ClearAll();

  // Creates or updates the key's entry with these texts and returns its file name
  // (an empty file for a new key); empty for an empty key or on failure. A time stamp
  // longer than 29 characters or a data type longer than 9 raises Exception.
  // The stamp is recorded at once, ahead of whatever the caller then writes into the
  // file; the stores below record it only with their data.
  QString GetCachedFileName(const QString& key, const QString& dataType, const QString& timeStamp);
  QString GetCachedFileName(const QString& key, const QString& timeStamp);
  // Replaces the data type of an existing entry, keeping its time stamp; the file name,
  // empty when the key has no entry.
  QString SetEntryType(const QString& key, const QString& dataType);
  // Hands out a stream whose content, with the time stamp, replaces the entry's when the
  // stream is closed or destroyed (see TkvCacheEntryStream); until then the key keeps its
  // old entry, or has none. False on any error.
  bool CreateEntryStream(const QString& key, const QString& timeStamp, std::unique_ptr<QIODevice>& stream);
  // The source from its current position to its end becomes the entry's content.
  bool WriteStream(const QString& key, const QString& timeStamp, QIODevice* source);
  // The buffer becomes the entry's content; needs a size above 0.
  bool WriteBuffer(const QString& key, const QString& timeStamp, qint64 size, const void* buffer);
  // True when the key has an entry whose file exists; the outputs are empty otherwise.
  bool GetEntryInfo(const QString& key, QString& fileName, QString& timeStamp, QString& dataType);
  // Marks the key's entry free and deletes its file; errors are swallowed.
  void RemoveEntry(const QString& key);
  // Opens the key's file read-only; only an existing, non-empty file counts.
  bool OpenEntry(const QString& key, std::unique_ptr<QIODevice>& stream, QString& timeStamp);
  bool OpenCachedFile(const QString& key, std::unique_ptr<QIODevice>& stream);
  // True only when exactly `size` bytes could be read from the start of the key's file.
  bool ReadBuffer(const QString& key, void* buffer, qint64 size);

  static const QString kTimeStampTooLong;  // "Слишком большая строка времени (макс. %d)."
  static const QString kDataTypeTooLong;   // "Слишком большая строка типа данных (макс. %d)."

private:
  friend class TkvCacheEntryStream;
  void ClearAllLocked();
  void CheckTexts(const QString& dataType, const QString* timeStamp) const;
  // Writes the data into a temporary file beside the entries, then commits it as the
  // key's entry. `write` fills the descriptor.
  template <class TWrite>
  bool StoreEntry(const QString& key, const QString& timeStamp, TWrite write);
  // Ends a temporary entry file made by TCacheIndexFile::CreateOwnedTempFile (closes `fd`):
  // when `written`, flushes it to disk and commits it (see TCacheIndexFile::Commit) while
  // the link's cache lives; otherwise, or when that fails, deletes it. The new entry file
  // name, or empty.
  static QString FinishEntryFile(const std::shared_ptr<TkvCacheLink>& link, int fd, const QString& tempName,
                                 const TCacheIndexFile::TDigest& digest, const QString& timeStamp,
                                 const QString* expected, bool written);

  bool FEnabled = false;
  std::shared_ptr<TkvCacheLink> FLink;  // its mutex is the cache's lock
  QString FWorkPath;
  QString FIndexFileName;
  QString FFilesFolder;
  TCacheIndexFile* FIndexFile;  // owned (child)
};
