#pragma once
// A data set that runs one SQL text on the calling thread's handle of a connection and
// reads the libpq result in place. Every statement is one text in one PQexec call as
// UTF-8; values enter the text as SQL literals, never as bound parameters.
//
// For each statement the query acquires the thread's handle (opening one when
// AutoConnect allows), runs the text and releases the handle, so the idle reaper may
// close it between statements. A raw exchange after the statement (COPY) must hold the
// handle itself for its whole length (TkvHandleGuard around Execute and the transfer).

#include <QPointer>
#include <QString>

#include <functional>

#include <libpq-fe.h>

#include "db/kv_dataset.h"

struct TkvDBCluster;
class TkvConnection;
class TPGHandle;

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

  TkvDBFields* CreateFields() override;
  void CloseResult() override;
  virtual void DoError(const QString& message);

protected:
  enum TStatementKind { skPlain, skBegin, skCommit, skRollback };
  bool ExecuteStatement(const QString& sql, TStatementKind kind);

  PGresult* FResult = nullptr;
  int FStatus = 0;

private:
  QPointer<TkvConnection> FConnection;
  const TkvDBCluster* FOwnerKey = nullptr;
};
