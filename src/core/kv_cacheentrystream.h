#pragma once
// The writable stream of a settings-cache entry. It writes a temporary file beside the
// entry file; closing it (or destroying it) renames the temporary file over the entry,
// so readers and other processes see either the old data or the new, never a part.
// The rename happens only while the cache's index still gives the key this file: an
// entry removed or replaced meanwhile is not brought back, and the data is dropped.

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
  // Opens the (already created) temporary file for writing; check isOpen().
  TkvCacheEntryStream(const QString& tempName, const QString& entryFileName, const TCacheIndexFile::TDigest& digest,
                      std::shared_ptr<TkvCacheLink> link);
  ~TkvCacheEntryStream() override;

  // Commits: the data becomes the entry's content. Afterwards the stream is closed.
  void close() override;
  // The same, telling whether the data reached the entry. False after a write error,
  // when the cache is gone or the key no longer has this file.
  bool Commit();
  // Closes and drops what was written; the entry keeps its old content.
  void Discard();

  const QString& EntryFileName() const { return FEntryFileName; }

private:
  QString FEntryFileName;
  TCacheIndexFile::TDigest FDigest;
  std::shared_ptr<TkvCacheLink> FLink;
  bool FDone = false;
};
