#include "db/kv_customquery.h"

#include <QHash>
#include <QVarLengthArray>

#include <poll.h>

#include <cerrno>
#include <climits>
#include <utility>

#include "core/kv_sharedtexts.h"
#include "db/kv_connection.h"
#include "db/kv_dbfields.h"
#include "db/kv_servererror.h"
#include "db/kv_sqlstatements.h"

namespace kv_customquery_impl {

constexpr Oid kByteaOid = 17;

const QString PipelineFailed = QStringLiteral("Не удалось передать запрос серверу: %1");

bool IsFailure(ExecStatusType status) {
  return status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE || status == PGRES_NONFATAL_ERROR;
}

// Sends what libpq holds for the server without blocking on a full socket: the server may
// answer the first statements while the last one's bytes are still on their way.
bool FlushNonBlocking(PGconn* conn) {
  for (;;) {
    const int r = PQflush(conn);
    if (r == 0) return true;
    if (r < 0) return false;
    pollfd fd{PQsocket(conn), POLLIN | POLLOUT, 0};
    if (poll(&fd, 1, -1) < 0 && errno != EINTR) return false;
    if ((fd.revents & POLLIN) && !PQconsumeInput(conn)) return false;
  }
}

// The text a failed result reports: its own message (when `own` and it has one), else
// `fallback`; trailing blanks dropped and the server's code read first (KvServerErrorText).
QString FailureText(const PGresult* result, const PGconn* conn, const QString& fallback, bool own = true) {
  QString message =
      own && result && *PQresultErrorMessage(result) ? QString::fromUtf8(PQresultErrorMessage(result)) : fallback;
  while (!message.isEmpty() && message.back().isSpace()) message.chop(1);
  return KvServerErrorText(result, conn, message);
}

// The query whose rows are still coming on a connection of this thread (handles belong
// to one thread).
thread_local QHash<const PGconn*, TkvCustomQuery*> tStreams;

}  // namespace kv_customquery_impl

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
  EndStream();
  if (FResult) PQclear(FResult);
  FResult = nullptr;
  FStatus = 0;
  FRowBase = 0;
}

int TkvCustomQuery::BindBytes(const char* data, int size) {
  FParams.append(QByteArray(data, size > 0 && data ? size : 0));
  return int(FParams.size());
}

// Reads away what is left of a row-by-row result and gives the handle back.
void TkvCustomQuery::EndStream() {
  for (PGresult* r : FBuffered) PQclear(r);
  FBuffered.clear();
  if (!FStream) return;
  TPGHandle* handle = std::exchange(FStream, nullptr);
  kv_customquery_impl::tStreams.remove(handle->Conn);
  while (PGresult* rest = PQgetResult(handle->Conn)) PQclear(rest);
  FConnection->StatementDone(handle);
  FConnection->ReleaseHandle(FOwnerKey);
}

// Another statement needs the handle: the rows still coming are read into memory and the
// walk goes on from there.
void TkvCustomQuery::BufferStream() {
  if (!FStream) return;
  TPGHandle* handle = std::exchange(FStream, nullptr);
  kv_customquery_impl::tStreams.remove(handle->Conn);
  while (PGresult* rest = PQgetResult(handle->Conn)) FBuffered.push_back(rest);
  FConnection->StatementDone(handle);
  FConnection->ReleaseHandle(FOwnerKey);
}

void TkvCustomQuery::FetchRecord() {
  if (!FStream && FBuffered.empty()) return;
  PGresult* next = nullptr;
  if (!FBuffered.empty()) {
    next = FBuffered.front();
    FBuffered.pop_front();
  } else {
    next = PQgetResult(FStream->Conn);
  }
  const ExecStatusType status = next ? PQresultStatus(next) : PGRES_FATAL_ERROR;
  if (status == PGRES_SINGLE_TUPLE) {
    PQclear(FResult);
    FResult = next;
    FRowBase = FRecNo;
    return;
  }
  // the end of the rows, or an error after some of them
  FRecordCount = FRecNo;
  if (!kv_customquery_impl::IsFailure(status)) {
    PQclear(FResult);
    FResult = next;  // no rows, still the columns
    FRowBase = FRecNo;
    EndStream();
    return;
  }
  const QString message = kv_customquery_impl::FailureText(next, FStream ? FStream->Conn : nullptr,
                                                           FStream ? FStream->GetErrorMessage() : kvsNoQueryResult);
  if (next) PQclear(next);
  EndStream();
  DoError(message);
}

bool TkvCustomQuery::SendStatement(TPGHandle* handle, const TkvSQLStatement& statement, bool binary,
                                   bool rowByRow) {
  using namespace kv_customquery_impl;
  const QByteArray text = statement.Text.toUtf8();
  const int count = int(statement.Params.size());
  QVarLengthArray<const char*, 8> values(count);
  QVarLengthArray<int, 8> lengths(count);
  QVarLengthArray<int, 8> formats(count);
  QVarLengthArray<Oid, 8> types(count);
  for (int i = 0; i < count; ++i) {
    const int number = statement.Params[i];
    if (number < 1 || number > FParams.size()) {
      // a reference without its bytes is a fault of the caller, not of the server
      values[i] = nullptr;
      lengths[i] = 0;
    } else {
      values[i] = FParams[number - 1].constData();
      lengths[i] = int(FParams[number - 1].size());
    }
    formats[i] = 1;
    types[i] = kByteaOid;
  }
  if (!PQsendQueryParams(handle->Conn, text.constData(), count, types.data(), values.data(), lengths.data(),
                         formats.data(), binary ? 1 : 0))
    return false;
  if (rowByRow) PQsetSingleRowMode(handle->Conn);
  return true;
}

// Every statement in one pipeline with one sync: one round trip, and as with a PQexec
// text, one implicit transaction that a failing statement rolls back. The result is the
// first failure's or else the last statement's.
PGresult* TkvCustomQuery::RunPipeline(TPGHandle* handle, const QList<TkvSQLStatement>& statements, bool binaryLast) {
  using namespace kv_customquery_impl;
  PGconn* conn = handle->Conn;
  // Sending failed: the connection is broken. A handle left in pipeline mode would refuse
  // every later PQexec, so it is reset; the next statement finds it fresh or lost.
  auto failed = [&](const QString& why) {
    FPipelineError = PipelineFailed.arg(why);
    PQsetnonblocking(conn, 0);
    if (PQpipelineStatus(conn) != PQ_PIPELINE_OFF && !PQexitPipelineMode(conn)) PQreset(conn);
    return PQmakeEmptyPGresult(conn, PGRES_FATAL_ERROR);
  };
  if (!PQenterPipelineMode(conn)) return failed(handle->GetErrorMessage());
  PQsetnonblocking(conn, 1);
  for (int i = 0; i < statements.size(); ++i)
    if (!SendStatement(handle, statements[i], binaryLast && i == statements.size() - 1, false))
      return failed(handle->GetErrorMessage());
  if (!PQpipelineSync(conn) || !FlushNonBlocking(conn)) return failed(handle->GetErrorMessage());
  PQsetnonblocking(conn, 0);
  PGresult* kept = nullptr;
  for (int i = 0; i < statements.size(); ++i) {
    bool any = false;
    while (PGresult* r = PQgetResult(conn)) {
      any = true;
      const ExecStatusType status = PQresultStatus(r);
      const bool keep = !kept || (!IsFailure(PQresultStatus(kept)) && (IsFailure(status) || i == statements.size() - 1));
      if (keep && status != PGRES_PIPELINE_ABORTED) {
        if (kept) PQclear(kept);
        kept = r;
      } else {
        PQclear(r);
      }
    }
    if (!any) break;  // the connection is gone
  }
  // the sync's own result closes the pipeline
  for (;;) {
    PGresult* r = PQgetResult(conn);
    if (!r) break;
    const bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
    PQclear(r);
    if (sync) break;
  }
  if (!PQexitPipelineMode(conn)) PQreset(conn);
  return kept ? kept : PQmakeEmptyPGresult(conn, PGRES_FATAL_ERROR);
}

PGresult* TkvCustomQuery::ExecuteExtended(TPGHandle* handle, const QString& sql) {
  using namespace kv_customquery_impl;
  QList<TkvSQLStatement> statements = SplitSQLStatements(sql);
  if (statements.isEmpty()) return PQmakeEmptyPGresult(handle->Conn, PGRES_EMPTY_QUERY);
  if (!RowByRow) {
    if (statements.size() > 1) return RunPipeline(handle, statements, BinaryResults);
    const TkvSQLStatement& only = statements.front();
    SendStatement(handle, only, BinaryResults, false);
    PGresult* result = nullptr;
    while (PGresult* r = PQgetResult(handle->Conn)) {
      if (result) PQclear(result);
      result = r;
    }
    return result ? result : PQmakeEmptyPGresult(handle->Conn, PGRES_FATAL_ERROR);
  }
  const TkvSQLStatement last = statements.takeLast();
  if (!statements.isEmpty()) {
    PGresult* head = RunPipeline(handle, statements, false);
    if (IsFailure(PQresultStatus(head))) return head;
    PQclear(head);
  }
  SendStatement(handle, last, BinaryResults, true);
  PGresult* first = PQgetResult(handle->Conn);
  if (!first) return PQmakeEmptyPGresult(handle->Conn, PGRES_FATAL_ERROR);
  if (PQresultStatus(first) != PGRES_SINGLE_TUPLE)
    while (PGresult* rest = PQgetResult(handle->Conn)) PQclear(rest);
  return first;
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
  // rows still coming on this thread's connection would block the handle
  for (TkvCustomQuery* streaming : kv_customquery_impl::tStreams.values())
    if (streaming->FConnection == FConnection) streaming->BufferStream();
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
  FPipelineError.clear();
  const bool extended = kind == skPlain && (BinaryResults || RowByRow || (!FParams.isEmpty() && SQLHasParamRefs(sql)));
  if (extended) {
    FSessionZone = PQparameterStatus(handle->Conn, "TimeZone");
    FResult = ExecuteExtended(handle, sql);
    // the bytes went with this text; the next one binds its own
    FParams.clear();
  } else {
    const QByteArray text = sql.toUtf8();
    FResult = PQexec(handle->Conn, text.constData());
  }
  FStatus = PQresultStatus(FResult);
  if (FStatus == PGRES_SINGLE_TUPLE) {
    // the rest of the rows follow on this handle: it stays taken until they are read
    FStream = FConnection->AcquireHandle(FOwnerKey);
    kv_customquery_impl::tStreams.insert(handle->Conn, this);
  } else {
    FConnection->StatementDone(handle);
  }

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
    case PGRES_SINGLE_TUPLE:
      result = true;
      FRecNo = 0;
      FRecordCount = INT_MAX;  // until the last row is read
      break;
    case PGRES_FATAL_ERROR: {
      // after PQexec the connection holds the message; the extended path's results hold theirs
      const QString message = kv_customquery_impl::FailureText(
          FResult, handle->Conn, FPipelineError.isEmpty() ? handle->GetErrorMessage() : FPipelineError,
          extended && FPipelineError.isEmpty());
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
