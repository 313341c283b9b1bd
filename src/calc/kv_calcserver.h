#pragma once
// Helpers of the calculation's server operations (the operations themselves are members
// of TkvCalculation, defined in kv_calcserver.cpp).

#include <QString>
#include <QStringList>

#include "db/kv_connection.h"

class TkvCalculation;

// The calling thread's handle of the connection for one server step: opened when the
// thread has none and then released again at the end; a handle the thread already had
// (another user of the same thread) is left open. Raises "Не установлен объект
// подключения." without a connection object.
class TkvCalcHandleScope {
public:
  TkvCalcHandleScope(TkvConnection* connection, const TkvDBCluster* ownerKey);
  ~TkvCalcHandleScope();
  TkvCalcHandleScope(const TkvCalcHandleScope&) = delete;
  TkvCalcHandleScope& operator=(const TkvCalcHandleScope&) = delete;

  bool Opened() const { return FOpened; }

private:
  TkvConnection* FConnection;
  const TkvDBCluster* FOwnerKey;
  bool FOpened = false;
};

// While it lives, every statement the calling thread runs goes into the calculation's
// save log (TraceSQL); statements of other threads on the same connection do not.
class TkvCalcSaveLogScope {
public:
  explicit TkvCalcSaveLogScope(TkvCalculation* calculation);
  ~TkvCalcSaveLogScope();
  TkvCalcSaveLogScope(const TkvCalcSaveLogScope&) = delete;
  TkvCalcSaveLogScope& operator=(const TkvCalcSaveLogScope&) = delete;

private:
  TkvConnection::TkvQueryLog FPrevious;
};

// Writes a save log: one line each, CR LF, UTF-8. Raises when the file cannot be written.
void KvWriteSaveLogFile(const QString& fileName, const QStringList& log);
