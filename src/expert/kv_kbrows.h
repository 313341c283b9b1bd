#pragma once
// What the knowledge-base row and table units share: id comparison, the nullable
// columns, the main connection and the options of reloading tables.

#include <QString>

#include <memory>

#include "core/kv_mainthread.h"
#include "core/kv_nullable.h"
#include "db/kv_table.h"

class QObject;
class TkvConnection;
class TkvDataSet;

// Every occurrence replaced, ignoring case; case-insensitive equality (ids, names).
QString KbReplaceText(const QString& text, const QString& pattern, const QString& replacement);
bool KbSameText(const QString& a, const QString& b);

namespace kbrow {

inline const QString ColName = QStringLiteral("name");
inline const QString ColSort = QStringLiteral("sort");
// Reload after saves and deletes; the stamped kinds also read the server table's stamp.
inline constexpr uint32_t Reloading = TkvTable::DefaultOptions | (1u << TkvTable::toRefreshAlways);
inline constexpr uint32_t Stamped = Reloading | (1u << TkvTable::toAskModDate);

// "sort", null allowed.
kvDouble ReadSort(TkvDataSet* dataSet);
// A null flag reads false.
bool ReadFlag(TkvDataSet* dataSet, const QString& name);
TkvConnection* MainConnection();

// An object made on a worker (a calculation's load, the workspace's loader) goes over to
// the main thread, which uses and frees it: left with the worker it would never run a
// queued call and would keep the worker's thread data alive past the worker's end.
template <class T>
std::unique_ptr<T> OnMainThread(std::unique_ptr<T> object) {
  MoveToMainThread(object.get());
  return object;
}

}  // namespace kbrow
