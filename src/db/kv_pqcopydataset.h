#pragma once
// Common ground of the libpq-level binary COPY writer and reader: the field view of one
// tuple, the error channel (these classes never raise: a failure is recorded and passed
// to OnError), and the raw COPY helpers shared by every COPY path of the program.
//
// Binary COPY format: the 11-byte signature "PGCOPY\n\377\r\n\0", 32-bit flags, 32-bit
// header-extension length, then tuples (16-bit field count; per field a 32-bit length,
// -1 for NULL, followed by the bytes); the trailer is the field count -1. All integers
// are big-endian.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

#include <libpq-fe.h>

#include "core/kv_guid.h"

class TkvCustomQuery;
class TPGHandle;

inline const QString pqsNoConnection = QStringLiteral("Не установлено подключение");
inline const QString pqsNoResult = QStringLiteral("Не установлен результат выполнения запроса");
inline const QString pqsNotCopyIn = QStringLiteral("БД не нахожится в состоянии PGRES_COPY_IN");
inline const QString pqsNotCopyOut = QStringLiteral("БД не нахожится в состоянии PGRES_COPY_OUT");
inline const QString pqsNotInitialized = QStringLiteral("Объект не инициализирован");
inline const QString pqsAsyncNotSupported = QStringLiteral("Асинхронный режим не поддерживается");
inline const QString pqsWriteFailed = QStringLiteral("Ошибка записи");
inline const QString pqsReadFailed = QStringLiteral("Ошибка чтения");
inline const QString pqsNoFieldCount = QStringLiteral("Не установлено количество полей");
inline const QString pqsBadSignature = QStringLiteral("Ошибка данных: Ошибочная сигнатура данных");
inline const QString pqsFlagsNotSupported = QStringLiteral("Обработка флагов не поддерживается");
inline const QString pqsBadBinaryData = QStringLiteral("Ошибка в бинарных данных");
inline const QString pqsBadFieldLength = QStringLiteral("Ошибка в бинарных данных: недопустимая длина поля %d");
inline const QString pqsBadFieldCount = QStringLiteral("Ошибка в бинарных данных: недопустимое количество полей %d");
inline const QString pqsFieldSizeMismatch =
    QStringLiteral("Ошибка в бинарных данных: длина поля %d не соответствует типу '%s'");
inline const QString kvsWrongObjectMode = QStringLiteral("Ошибочный режим объекта");
inline const QString kvsNotInCopyInState = QStringLiteral("БД не нахожится в состоянии записи в режиме COPY");
inline const QString kvsNoWriteBuffer = QStringLiteral("Отсутствует буфер записи");
inline const QString kvsCopyBlockEnd = QStringLiteral(";-- COPY BLOCK END --;\r\n");

// One field of the current tuple. Data points into the reader's row buffer and is valid
// until the next row is read; values are converted from network order on every read.
struct TpqField {
  bool IsNull = true;
  int32_t Length = 0;
  const uint8_t* Data = nullptr;

  // A length that does not fit the asked type raises Exception (pqsFieldSizeMismatch).
  int32_t AsInteger() const;              // int2 or int4; NULL gives -1
  int64_t AsInt64() const;                // int2, int4 or int8; NULL gives -1
  double AsDouble() const;                // float8 or float4; NULL gives 1e-300
  float AsFloat(float defaultValue = 0) const;  // float4 or float8; NULL gives the default
  bool AsGUID(TGUID& guid) const;         // false for NULL
  QString AsString() const;               // the bytes as UTF-8; NULL gives the empty text
};

class TpqFieldSet {
public:
  int Count() const { return static_cast<int>(FItems.size()); }
  void SetCount(int count) { FItems.assign(size_t(count), TpqField()); }
  TpqField& operator[](int index) { return FItems[size_t(index)]; }
  const TpqField& operator[](int index) const { return FItems[size_t(index)]; }
  void Clear() { FItems.clear(); }

private:
  std::vector<TpqField> FItems;
};

class TpqCopyDataSet {
public:
  using TErrorEvent = std::function<void(const QString& message)>;

  TpqCopyDataSet() = default;
  virtual ~TpqCopyDataSet();
  TpqCopyDataSet(const TpqCopyDataSet&) = delete;
  TpqCopyDataSet& operator=(const TpqCopyDataSet&) = delete;

  PGconn* Conn() const { return FConn; }
  TpqFieldSet& Fields() { return FFields; }
  const TpqFieldSet& Fields() const { return FFields; }
  bool HasError() const { return FHasError; }
  const QString& LastError() const { return FLastError; }
  TErrorEvent OnError;

  virtual void Error(const QString& message);
  virtual void Reset();

protected:
  // The checks every start makes: a connection, a result, and a COPY of the expected
  // direction; a failed check is reported through Error.
  bool CheckStart(PGconn* conn, const PGresult* result, ExecStatusType expected, const QString& wrongStatus);

  PGconn* FConn = nullptr;
  TpqFieldSet FFields;
  bool FHasError = false;
  QString FLastError;
};

// Raw COPY exchange shared by every COPY path.
namespace kv_pqcopy {

inline constexpr char Signature[11] = {'P', 'G', 'C', 'O', 'P', 'Y', '\n', '\377', '\r', '\n', '\0'};
inline constexpr int HeaderSize = 19;  // signature, flags, extension length

// The 19-byte header the program writes: no OIDs, no extension.
QByteArray HeaderBytes();

// Sends all bytes (in pieces libpq's int length can take). libpq's 0 (the connection would
// block) either waits on the socket and retries (waitWhenBusy) or is returned at once.
// Result: 1 sent, 0 would block, -1 failed.
int PutData(PGconn* conn, const char* data, qint64 length, bool waitWhenBusy);

// Ends a COPY FROM STDIN (errorText empty: success; otherwise the server aborts it with
// that text) and reads every remaining result so that the connection is idle again.
// Result: 1 the server accepted, 0 would block, -1 PQputCopyEnd failed, -2 the server
// reported an error. `message` gets libpq's or the server's text on failure.
int EndCopyIn(PGconn* conn, const QString& errorText, QString& message);

// Reads every pending result after a COPY ended; false when one reported an error, whose
// text goes to `message`.
bool ReadResults(PGconn* conn, QString& message);

// Reads away the rest of a COPY TO STDOUT and its results so the connection is idle.
// Returns the server's error text, empty when the COPY ended well.
QString DrainCopyOut(PGconn* conn);

// libpq's current message of the connection, trimmed.
QString ConnMessage(PGconn* conn);

// "COPY <table> [(<columns>)] FROM STDIN <options>" after `prefix`.
QString CopyInStatement(const QString& prefix, const QString& table, const QString& columns, const QString& options);

// Runs a COPY FROM STDIN statement on the query's connection and keeps the thread's handle
// acquired for the whole COPY, so the idle reaper cannot close it underneath (`held` tells
// the caller to release it with the query's owner key). Null, the handle released, when the
// statement failed (reported through the query's DoError); raises when the server is not
// then waiting for data.
TPGHandle* StartCopyIn(TkvCustomQuery& query, const QString& sql, bool& held);

}  // namespace kv_pqcopy
