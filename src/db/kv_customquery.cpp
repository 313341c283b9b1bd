#include "db/kv_customquery.h"

#include "core/kv_sharedtexts.h"
#include "db/kv_connection.h"
#include "db/kv_dbfields.h"
#include "db/kv_servererror.h"

TkvCustomQuery::TkvCustomQuery(QObject* owner, TkvConnection* connection)
    : TkvDataSet(owner), FConnection(connection) {}

TkvCustomQuery::~TkvCustomQuery() {
  try {
    Close();
  } catch (...) {
  }
  CloseResult();
}

TkvConnection* TkvCustomQuery::Connection() const { return FConnection; }

void TkvCustomQuery::SetConnection(TkvConnection* connection) {
  if (connection == FConnection) return;
  Close();
  FConnection = connection;
}

TkvDBFields* TkvCustomQuery::CreateFields() { return new TkvDBFields(this); }

void TkvCustomQuery::CloseResult() {
  if (FResult) PQclear(FResult);
  FResult = nullptr;
  FStatus = 0;
}

void TkvCustomQuery::DoError(const QString& message) {
  const QString text = FConnection && MapServerErrors ? FConnection->MapErrorText(message) : message;
  if (OnError)
    OnError(this, text);
  else
    throw Exception(text);
}

TPGHandle* TkvCustomQuery::GetHandle(bool openIfMissing) {
  if (!FConnection) throw Exception(kvsNoConnectionObject);
  TPGHandle* handle = FConnection->AcquireForStatement(FOwnerKey, openIfMissing);
  if (!handle) DoError(kvsNoDatabaseConnection);
  return handle;
}

bool TkvCustomQuery::Execute(const QString& sql) { return ExecuteStatement(sql, skPlain); }

bool TkvCustomQuery::ExecuteStatement(const QString& sql, TStatementKind kind) {
  Close();
  CloseResult();
  TPGHandle* handle = GetHandle(AutoConnect);
  if (!handle) return false;

  // Released on every way out, also after an exception.
  struct TRelease {
    TkvConnection* Connection;
    const TkvDBCluster* Key;
    ~TRelease() { Connection->ReleaseHandle(Key); }
  } release{FConnection, FOwnerKey};

  if (kind == skBegin || kind == skRollback) FConnection->ClearLostTransaction(FOwnerKey);
  if (kind == skCommit && FConnection->TakeLostTransaction(FOwnerKey)) {
    DoError(dbsTransactionLost);
    return false;
  }

  FConnection->DoLogQuery(this, sql);
  const QByteArray text = sql.toUtf8();
  FResult = PQexec(handle->Conn, text.constData());
  FStatus = PQresultStatus(FResult);
  FConnection->StatementDone(handle);

  bool result = false;
  switch (FStatus) {
    case PGRES_EMPTY_QUERY:
      CloseResult();
      result = sql.isEmpty();
      break;
    case PGRES_COMMAND_OK:
    case PGRES_COPY_OUT:
    case PGRES_COPY_IN:
      result = true;
      break;
    case PGRES_TUPLES_OK:
      result = true;
      FRecNo = 0;
      FRecordCount = PQntuples(FResult);
      break;
    case PGRES_FATAL_ERROR: {
      QString message = handle->GetErrorMessage();
      while (!message.isEmpty() && message.back().isSpace()) message.chop(1);
      message = KvServerErrorText(FResult, handle->Conn, message);
      CloseResult();
      DoError(message);
      break;
    }
    default:
      break;
  }
  if (result) FActive = true;
  return result;
}

bool TkvCustomQuery::ReportLastError() {
  TPGHandle* handle = GetHandle(false);
  if (!handle) return false;
  const QString message = handle->GetErrorMessage();
  FConnection->ReleaseHandle(FOwnerKey);
  DoError(message);
  return true;
}
