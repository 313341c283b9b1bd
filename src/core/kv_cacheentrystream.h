#pragma once
// The writable stream of a settings-cache entry. It writes a temporary file beside the
// entry files; closing it (or destroying it) commits the data with the stream's time
// stamp (TCacheIndexFile::Commit), so readers and other processes see the old data with
// the old stamp or the new with the new, never a part, and a key new to the cache is not
// known until its data is there.
// The commit happens only while the key's entry is the one it was when the stream was
// made: an entry removed or stored anew meanwhile is not replaced, and the data dropped.

#include <QFile>
#include <QString>

#include <memory>
#include <mutex>

#include "core/kv_cacheindexfile.h"

class T_kv_Cache;

// Shared between a cache and the entry streams it handed out: the cache's lock, and the
// cache itself until it is destroyed.
struct TkvCacheLink {
  std::recursive_mutex Mutex;
  T_kv_Cache* Cache = nullptr;
};

class TkvCacheEntryStream : public QFile {
  Q_OBJECT
public:
  // Takes over the descriptor of the temporary file (from CreateOwnedTempFile) and writes
  // through it; check isOpen(). `expectedFile` is the key's entry file name when the
  // stream is made, empty when it has none.
  TkvCacheEntryStream(int fd, const QString& tempName, const TCacheIndexFile::TDigest& digest,
                      const QString& timeStamp, const QString& expectedFile, std::shared_ptr<TkvCacheLink> link);
  ~TkvCacheEntryStream() override;

  // Commits: the data becomes the entry's content. Afterwards the stream is closed.
  void close() override;
  // The same, telling whether the data reached the entry. False after a write error,
  // when the cache is gone or the key's entry changed meanwhile.
  bool Commit();
  // Closes and drops what was written; the entry keeps its old content.
  void Discard();

  // The entry file the data went to; empty until a commit succeeded.
  const QString& EntryFileName() const { return FEntryFileName; }

private:
  int FFd;
  QString FTempName;
  QString FEntryFileName;
  QString FExpectedFile;
  QString FTimeStamp;
  TCacheIndexFile::TDigest FDigest;
  std::shared_ptr<TkvCacheLink> FLink;
  bool FDone = false;
};
