/*
 * Writes an entry's data to a temporary file and hands it to the cache at most once. Closing and
 * destroying both lead to Commit, and FDone lets whichever of Commit or Discard comes first settle
 * the outcome. The descriptor outlives QFile's own closing, because it carries the file's lock.
 */
#include "core/kv_cacheentrystream.h"

#include <utility>

#include <unistd.h>

#include "core/kv_cache.h"

TkvCacheEntryStream::TkvCacheEntryStream(int fd, const QString& tempName, const TCacheIndexFile::TDigest& digest,
                                         const QString& timeStamp, const QString& expectedFile,
                                         std::shared_ptr<TkvCacheLink> link)
    : FFd(fd),
      FTempName(tempName),
      FExpectedFile(expectedFile),
      FTimeStamp(timeStamp),
      FDigest(digest),
      FLink(std::move(link)) {
  // The descriptor carries the lock that marks the file as being written: it stays open
  // until the commit is over.
  open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
}

TkvCacheEntryStream::~TkvCacheEntryStream() { close(); }

void TkvCacheEntryStream::close() { Commit(); }

bool TkvCacheEntryStream::Commit() {
  if (FDone) {
    // A repeated call returns false even after a successful commit; EntryFileName() still tells
    // what became of the data.
    if (isOpen()) QFile::close();
    return false;
  }
  FDone = true;
  bool ok = isOpen() && error() == QFileDevice::NoError && flush();
  QFile::close();
  ok = ok && error() == QFileDevice::NoError && FLink;
  FEntryFileName =
      T_kv_Cache::FinishEntryFile(FLink, FFd, FTempName, FDigest, FTimeStamp, &FExpectedFile, ok);
  return !FEntryFileName.isEmpty();
}

void TkvCacheEntryStream::Discard() {
  if (FDone) return;
  FDone = true;
  QFile::close();
  ::unlink(QFile::encodeName(FTempName).constData());
  ::close(FFd);
}
