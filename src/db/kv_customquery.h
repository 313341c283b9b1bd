#pragma once
// A data set that runs one SQL text on the calling thread's handle of a connection and
// reads the libpq result in place. A text is one PQexec call as UTF-8 and values enter it
// as SQL literals, except bytes: a bytea field of the query's own field set writes "$n"
// and its bytes travel as a binary parameter (BindBytes). A text with such references, or
// read with BinaryResults or RowByRow, runs statement by statement in one libpq pipeline
// (one round trip, one implicit transaction, as a PQexec text).
//
// For each statement the query acquires the thread's handle (opening one when
// AutoConnect allows), runs the text and releases the handle, so the idle reaper may
// close it between statements. A raw exchange after the statement (COPY) must hold the
// handle itself for its whole length (TkvHandleGuard around Execute and the transfer).

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>

#include <libpq-fe.h>

#include "db/kv_dataset.h"

struct TkvDBCluster;
class TkvConnection;
class TPGHandle;
struct TkvSQLStatement;

inline const QString dbsTransactionLost = QStringLiteral(
    "Соединение с сервером было потеряно во время транзакции. Изменения транзакции не сохранены.");

class TkvCustomQuery : public TkvDataSet {
  Q_OBJECT
public:
  using TErrorEvent = std::function<void(QObject* sender, const QString& text)>;

  explicit TkvCustomQuery(QObject* owner = nullptr, TkvConnection* connection = nullptr);
  ~TkvCustomQuery() override;

  bool AutoConnect = true;  // open a handle when the thread has none
  // Server messages go through the connection's code table (AddErrorText); a caller that
  // translates the codes of its statements itself switches it off to see the server's own.
  bool MapServerErrors = true;
  TErrorEvent OnError;
  // The last statement's rows arrive in libpq's binary format: bytea is read as it is,
  // without its hex text (see kv_pqbinaryvalue.h for the other types).
  bool BinaryResults = false;
  // The last statement's rows arrive one at a time and only the current one is held, so
  // a large result never sits whole in memory. RecordCount is unknown until Eof; the
  // thread's handle stays taken until the rows are read or the query closes. The earlier
  // statements of the text run first, on their own.
  bool RowByRow = false;

  // Out of line: the header must not need TkvConnection complete.
  TkvConnection* Connection() const;
  // Closes the query first when the connection changes.
  void SetConnection(TkvConnection* connection);
  const TkvDBCluster* OwnerKey() const { return FOwnerKey; }
  void SetOwnerKey(const TkvDBCluster* key) { FOwnerKey = key; }
  PGresult* Result() const { return FResult; }
  int Status() const { return FStatus; }

  // Acquired handle (the caller releases it with the query's owner key), or none after
  // reporting "Отсутствует подключение к базе данных.". Raises without a connection.
  TPGHandle* GetHandle(bool openIfMissing);
  // Runs the text. True for a command, a COPY start or rows (row 0 current); a fatal
  // error is reported through DoError (an exception unless OnError is set) and gives false.
  bool Execute(const QString& sql);
  // Reports the thread's handle's last libpq message through DoError; false without a handle.
  bool ReportLastError();

  // Bytes bound to the next text that refers to them ("$n" is the n-th); that text takes
  // them along and empties the list. ExecValues starts afresh.
  int BindBytes(const char* data, int size) override;
  const QList<QByteArray>& Params() const { return FParams; }
  void SetParams(const QList<QByteArray>& params) { FParams = params; }
  void ClearParams() { FParams.clear(); }

  TkvDBFields* CreateFields() override;
  void CloseResult() override;
  virtual void DoError(const QString& message);

protected:
  enum TStatementKind { skPlain, skBegin, skCommit, skRollback };
  bool ExecuteStatement(const QString& sql, TStatementKind kind);

  void FetchRecord() override;
  // The row of FResult that is the current record.
  int ResultRow() const { return FRecNo - FRowBase; }

  PGresult* FResult = nullptr;
  int FStatus = 0;
  int FRowBase = 0;
  QByteArray FSessionZone;  // the server's TimeZone when the rows came in binary format

private:
  PGresult* ExecuteExtended(TPGHandle* handle, const QString& sql);
  PGresult* RunPipeline(TPGHandle* handle, const QList<TkvSQLStatement>& statements, bool binaryLast);
  bool SendStatement(TPGHandle* handle, const TkvSQLStatement& statement, bool binary, bool rowByRow);
  void EndStream();
  void BufferStream();

  QList<QByteArray> FParams;
  QString FPipelineError;
  TPGHandle* FStream = nullptr;  // taken while rows are still coming
  std::deque<PGresult*> FBuffered;  // rows read ahead for another statement
  QPointer<TkvConnection> FConnection;
  const TkvDBCluster* FOwnerKey = nullptr;
};
