/*
 * Owns the cluster descriptions through pointers in a vector, so an address given out by Add, Find
 * or Items stays valid while more clusters are added, until Clear or the end of the list frees it.
 */
#include "db/kv_clusterlist.h"

#include "core/kv_exception.h"
#include "platform/sysutils.h"

TkvClusterList::TkvClusterList(QObject* owner) : QObject(owner) {}

TkvClusterList::~TkvClusterList() = default;

TkvDBCluster* TkvClusterList::Add(const TkvDBCluster& cluster) {
  FItems.push_back(std::make_unique<TkvDBCluster>(cluster));
  return FItems.back().get();
}

void TkvClusterList::Clear() { FItems.clear(); }

TkvDBCluster* TkvClusterList::Find(int32_t id, bool raiseIfMissing) const {
  // Searches in order of adding, so with duplicate IDs the earliest one wins.
  for (const auto& item : FItems)
    if (item->ID == id) return item.get();
  if (raiseIfMissing) throw Exception(Format(QStringLiteral("Не удалось найти описание кластера с id=%d"), {id}));
  return nullptr;
}

TkvDBCluster* TkvClusterList::Items(int index) const {
  if (index < 0 || index >= Count()) throw KvExceptionInvalidIndex(index);
  return FItems[static_cast<size_t>(index)].get();
}
