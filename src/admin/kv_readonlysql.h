#pragma once
// Running a typed SQL text safely for the stored-queries tab: one statement only (the
// extended protocol refuses several), inside a read-only transaction with a statement
// timeout, always rolled back, and the session cleared of what the text left on it (a
// lock, a prepared statement) while it goes on acting for the program's user. It runs on
// the calling thread's own handle of the connection, so that a worker thread keeps the
// window alive and a cancel reaches only it.
//
//   TkvReadOnlySQLResult result;
//   std::atomic<bool> cancel{false};
//   KvRunReadOnlySQL(connection, text, 60000, cancel, result);   // on a worker thread

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <vector>

class TkvConnection;

struct TkvReadOnlySQLResult {
  QStringList Names;            // result columns, in order
  std::vector<uint8_t> Types;   // their type codes (kvft...)
  std::vector<QStringList> Rows;
  QString Error;                // empty when the text ran; a Russian text otherwise
  bool Cancelled = false;       // ended by the cancel flag (no Error then)
  bool TimedOut = false;
};

namespace kvreadonlysql {

constexpr int DefaultTimeoutMs = 60000;

inline const QString sTimedOut = QStringLiteral("Запрос прерван: он выполнялся дольше %1 с.");
inline const QString sReadOnly =
    QStringLiteral("Здесь выполняются только запросы на чтение: запрос пытается изменить данные.");
inline const QString sOneStatement =
    QStringLiteral("Выполняется только один оператор SQL: оставьте в тексте один запрос.");
inline const QString sNoCopy = QStringLiteral("Команда COPY здесь не выполняется.");
inline const QString sEmptyText = QStringLiteral("Текст запроса пуст.");
inline const QString sQueryFailed = QStringLiteral("Ошибка выполнения запроса:\r\n%1");

}  // namespace kvreadonlysql

// Runs the text as described above; never raises. Setting `cancel` (from any thread) asks
// the server to cancel the statement; the call then returns with Cancelled set.
void KvRunReadOnlySQL(TkvConnection* connection, const QString& sql, int timeoutMs, const std::atomic<bool>& cancel,
                      TkvReadOnlySQLResult& result);
