/*
 * Decodes the fields of a binary COPY tuple and carries the raw COPY exchange over a libpq
 * connection. Data for the server goes through StartCopyIn, PutData and EndCopyIn on one
 * connection; EndCopyIn also reads the pending results, without which libpq accepts no new
 * statement. DrainCopyOut does this for the other direction after reading the leftover rows away.
 * Field accessors raise on a length that does not fit, the data set base records a failure in
 * FHasError and FLastError, and the exchange helpers answer with codes or texts.
 */
#include "db/kv_pqcopydataset.h"

#include <QtEndian>

#include <poll.h>

#include <cstring>

#include "db/kv_connection.h"
#include "db/kv_customquery.h"
#include "db/kv_dbfieldtext.h"
#include "core/kv_sharedtexts.h"
#include "platform/sysutils.h"

namespace kv_pqcopydataset_impl {

// Being noreturn, it lets the accessors end on this call without a value of their own.
[[noreturn]] void SizeMismatch(int32_t length, const char* type) {
  throw Exception(Format(pqsFieldSizeMismatch, {length, QString::fromLatin1(type)}));
}

// libpq's status of a result that belongs to a COPY still running: reading on would loop.
bool IsCopyState(ExecStatusType status) {
  return status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH;
}

QString Trimmed(const char* text) {
  // libpq ends its messages with a newline, which would leave a blank line once texts are joined.
  QString s = QString::fromUtf8(text ? text : "");
  while (!s.isEmpty() && s.back().isSpace()) s.chop(1);
  return s;
}

// Reads every pending result; the first error text goes to `message`.
bool CollectResults(PGconn* conn, QString& message) {
  bool ok = true;
  // PQgetResult gives null only when the command is over, so an error does not stop the loop: the
  // results after it must be read as well.
  while (PGresult* res = PQgetResult(conn)) {
    // Taken before PQclear frees the result, because the COPY check below needs it again.
    const ExecStatusType status = PQresultStatus(res);
    if (status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE || status == PGRES_NONFATAL_ERROR) {
      if (status != PGRES_NONFATAL_ERROR) {
        if (ok && message.isEmpty()) message = Trimmed(PQresultErrorMessage(res));
        ok = false;
      }
    }
    PQclear(res);
    if (IsCopyState(status)) {
      // The message may still be empty here, which is why EndCopyIn falls back on ConnMessage.
      ok = false;
      break;
    }
  }
  return ok;
}

}  // namespace kv_pqcopydataset_impl

// Bytes 00 00 01 02 with Length 4 give 258; FF FE with Length 2 give -2, as the int16_t keeps its
// sign when widened. A stored -1 looks like NULL unless IsNull is checked.
int32_t TpqField::AsInteger() const {
  if (IsNull) return -1;
  if (Length == 4) return qFromBigEndian<int32_t>(Data);
  if (Length == 2) return qFromBigEndian<int16_t>(Data);
  kv_pqcopydataset_impl::SizeMismatch(Length, "integer");
}

int64_t TpqField::AsInt64() const {
  if (IsNull) return -1;
  if (Length == 8) return qFromBigEndian<int64_t>(Data);
  // Handles lengths 4 and 2; another length raises with the type name "integer".
  return AsInteger();
}

double TpqField::AsDouble() const {
  if (IsNull) return 1e-300;
  if (Length == 8) {
    // The swap is done on an integer and the bits are then copied, so no half-swapped value is
    // ever held in a double. Bytes 3F F0 followed by six zeros give 1.0.
    const uint64_t bits = qFromBigEndian<uint64_t>(Data);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  if (Length == 4) return AsFloat();
  kv_pqcopydataset_impl::SizeMismatch(Length, "double");
}

float TpqField::AsFloat(float defaultValue) const {
  if (IsNull) return defaultValue;
  if (Length == 4) {
    const uint32_t bits = qFromBigEndian<uint32_t>(Data);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  // AsDouble and AsFloat call each other only for a length the other decodes itself, so the calls
  // cannot go round. Narrowing keeps about seven significant digits.
  if (Length == 8) return static_cast<float>(AsDouble());
  kv_pqcopydataset_impl::SizeMismatch(Length, "float");
}

bool TpqField::AsGUID(TGUID& guid) const {
  if (IsNull) return false;
  if (Length != 16) kv_pqcopydataset_impl::SizeMismatch(Length, "uuid");
  // The first three groups are numbers and need swapping, the last eight bytes are copied as they
  // come: 00112233-4455-6677-8899-aabbccddeeff gives Data1 0x00112233, Data2 0x4455 and Data3
  // 0x6677.
  guid.Data1 = qFromBigEndian<uint32_t>(Data);
  guid.Data2 = qFromBigEndian<uint16_t>(Data + 4);
  guid.Data3 = qFromBigEndian<uint16_t>(Data + 6);
  std::memcpy(guid.Data4, Data + 8, 8);
  return true;
}

QString TpqField::AsString() const {
  if (IsNull || Length <= 0) return QString();
  return ServerText(reinterpret_cast<const char*>(Data), Length);
}

TpqCopyDataSet::~TpqCopyDataSet() = default;

// The state is set before OnError runs, so a handler can already read it. A later error replaces
// the text, and the flag stays until Reset.
void TpqCopyDataSet::Error(const QString& message) {
  FHasError = true;
  FLastError = message;
  if (OnError) OnError(message);
}

bool TpqCopyDataSet::CheckStart(PGconn* conn, const PGresult* result, ExecStatusType expected,
                                const QString& wrongStatus) {
  if (!conn) {
    Error(pqsNoConnection);
    return false;
  }
  // Checked apart from the status, since PQresultStatus reports a null result as a fatal error and
  // the caller would get wrongStatus instead.
  if (!result) {
    Error(pqsNoResult);
    return false;
  }
  if (PQresultStatus(result) != expected) {
    Error(wrongStatus);
    return false;
  }
  return true;
}

// FConn and OnError are left as they are.
void TpqCopyDataSet::Reset() {
  FHasError = false;
  FLastError.clear();
  FFields.Clear();
}

namespace kv_pqcopy {

QByteArray HeaderBytes() {
  // The size is passed because the signature ends in a zero byte that a C string would lose: 11 +
  // 8 gives HeaderSize, 19.
  QByteArray header(Signature, sizeof Signature);
  header.append(8, '\0');  // flags 0 (no OIDs), extension length 0
  return header;
}

int PutData(PGconn* conn, const char* data, qint64 length, bool waitWhenBusy) {
  // 2,500,000 bytes go out as 1,048,576, 1,048,576 and 402,848. A length of zero sends nothing and
  // counts as sent.
  constexpr qint64 piece = 1 << 20;
  while (length > 0) {
    const int n = static_cast<int>(qMin(length, piece));
    const int r = PQputCopyData(conn, data, n);
    if (r < 0) return -1;
    if (r == 0) {
      if (!waitWhenBusy) return 0;
      // non-blocking connection with a full output buffer: wait until the socket takes more
      pollfd pfd{PQsocket(conn), POLLOUT | POLLIN, 0};
      if (pfd.fd < 0) return -1;
      // A timeout or an interrupted wait is no failure: the loop simply tries again.
      if (::poll(&pfd, 1, 1000) < 0 && errno != EINTR) return -1;
      // Input is read while writing, because a server waiting for its own messages to be taken may
      // stop accepting data.
      if ((pfd.revents & POLLIN) && !PQconsumeInput(conn)) return -1;
      if (PQflush(conn) < 0) return -1;
      // libpq queued nothing of this piece, so data and length stay put and the same piece is
      // offered again.
      continue;
    }
    data += n;
    length -= n;
  }
  return 1;
}

int EndCopyIn(PGconn* conn, const QString& errorText, QString& message) {
  const QByteArray error = errorText.toUtf8();
  // With an error text the server fails the COPY, so a deliberate abort normally comes back as -2
  // with the server's message.
  const int r = PQputCopyEnd(conn, errorText.isEmpty() ? nullptr : error.constData());
  if (r == 0) {
    message = pqsAsyncNotSupported;
    return 0;
  }
  if (r < 0) {
    // Saved before the results are read, since reading them can replace the connection's message.
    message = ConnMessage(conn);
    if (message.isEmpty()) message = pqsWriteFailed;
    QString ignored;
    kv_pqcopydataset_impl::CollectResults(conn, ignored);
    return -1;
  }
  if (!kv_pqcopydataset_impl::CollectResults(conn, message)) {
    if (message.isEmpty()) message = ConnMessage(conn);
    return -2;
  }
  return 1;
}

QString DrainCopyOut(PGconn* conn) {
  QString message;
  int n;
  do {
    char* buffer = nullptr;
    // The last argument 0 makes the call block. It gives a row's length, -1 at the end or -2 on
    // failure, and each row buffer must be freed.
    n = PQgetCopyData(conn, &buffer, 0);
    if (buffer) PQfreemem(buffer);
  } while (n > 0);
  if (n == -2) message = ConnMessage(conn);
  QString resultMessage;
  kv_pqcopydataset_impl::CollectResults(conn, resultMessage);
  // After the last row libpq says only "no COPY in progress"; the server's reason is in the result.
  return resultMessage.isEmpty() ? message : resultMessage;
}

bool ReadResults(PGconn* conn, QString& message) { return kv_pqcopydataset_impl::CollectResults(conn, message); }

QString ConnMessage(PGconn* conn) { return kv_pqcopydataset_impl::Trimmed(conn ? PQerrorMessage(conn) : nullptr); }

}  // namespace kv_pqcopy

// The parts are joined as written, so quoting names is up to the caller and `prefix` must bring
// its own separator. Table t, columns "a, b" and options BINARY give "COPY t (a, b) FROM STDIN
// BINARY".
QString kv_pqcopy::CopyInStatement(const QString& prefix, const QString& table, const QString& columns,
                                   const QString& options) {
  QString sql = prefix + QStringLiteral("COPY ") + table;
  if (!columns.isEmpty()) sql += QStringLiteral(" (") + columns + QLatin1Char(')');
  return sql + QStringLiteral(" FROM STDIN ") + options;
}

TPGHandle* kv_pqcopy::StartCopyIn(TkvCustomQuery& query, const QString& sql, bool& held) {
  TkvConnection* connection = query.Connection();
  if (!connection) throw Exception(kvsNoConnectionObject);
  TPGHandle* handle = connection->AcquireForStatement(query.OwnerKey(), query.AutoConnect);
  if (!handle) {
    query.DoError(kvsNoDatabaseConnection);
    return nullptr;
  }
  // From here each exit except the successful one goes through release, which clears `held` so
  // that the caller does not release a second time.
  held = true;
  const auto release = [&] {
    connection->ReleaseHandle(query.OwnerKey());
    held = false;
  };
  bool started = false;
  try {
    started = query.Execute(sql);
  } catch (...) {
    release();
    throw;
  }
  if (!started) {
    release();
    return nullptr;
  }
  // A statement can succeed without opening a COPY, as a SELECT does; the handle is given back
  // before raising.
  if (query.Status() != PGRES_COPY_IN) {
    release();
    throw Exception(kvsNotInCopyInState);
  }
  return handle;
}
