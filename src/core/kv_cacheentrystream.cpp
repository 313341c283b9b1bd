#include "core/kv_cacheentrystream.h"

#include <utility>

#include "core/kv_cache.h"

TkvCacheEntryStream::TkvCacheEntryStream(const QString& tempName, const QString& entryFileName,
                                         const TCacheIndexFile::TDigest& digest, std::shared_ptr<TkvCacheLink> link)
    : QFile(tempName), FEntryFileName(entryFileName), FDigest(digest), FLink(std::move(link)) {
  open(QIODevice::WriteOnly);
}

TkvCacheEntryStream::~TkvCacheEntryStream() { close(); }

void TkvCacheEntryStream::close() { Commit(); }

bool TkvCacheEntryStream::Commit() {
  if (FDone) {
    if (isOpen()) QFile::close();
    return false;
  }
  FDone = true;
  bool ok = isOpen() && error() == QFileDevice::NoError && flush();
  QFile::close();
  ok = ok && error() == QFileDevice::NoError;
  const QString temp = fileName();
  if (ok && FLink) {
    std::lock_guard<std::recursive_mutex> lock(FLink->Mutex);
    if (FLink->Cache) return FLink->Cache->CommitEntryFile(temp, FEntryFileName, FDigest);
  }
  QFile::remove(temp);
  return false;
}

void TkvCacheEntryStream::Discard() {
  if (FDone) return;
  FDone = true;
  QFile::close();
  QFile::remove(fileName());
}
