/*
 * Runs a COPY whose rows arrive as finished CSV text and turns field values into such text.
 * BeginCopyCSV keeps one acquisition of the thread's handle, noted in FHeld, while PutCopyText and
 * EndCopyText each acquire the handle again for their own length. ReleaseCopy gives the long hold
 * back after an end, an abort or destruction. CSVFieldText and CSVRowText use no state, but their
 * quoting must agree with the options BeginCopyCSV writes into the statement.
 */
#include "db/kv_copytextquery.h"

#include <cstring>

#include "db/kv_connection.h"
#include "db/kv_dbfields.h"
#include "db/kv_dbfieldtext.h"
#include "db/kv_pqcopydataset.h"
#include "db/kv_sqltemplate.h"

TkvCopyTextQuery::TkvCopyTextQuery(QObject* owner, TkvConnection* connection) : TkvQuery(owner, connection) {}

TkvCopyTextQuery::~TkvCopyTextQuery() {
  // The COPY must be ended before ReleaseCopy forgets the connection. The outcome is dropped, so
  // DoError, which may throw, is not reached from here.
  if (FHeld && FCopyConn && Connection()) {
    QString ignored;
    kv_pqcopy::EndCopyIn(FCopyConn, pqsWriteFailed, ignored);
  }
  ReleaseCopy();
}

void TkvCopyTextQuery::ReleaseCopy() {
  if (FHeld && Connection()) Connection()->ReleaseHandle(OwnerKey());
  FHeld = false;
  FCopyConn = nullptr;
}

bool TkvCopyTextQuery::BeginCopyCSV(const QString& table, const QString& columns) {
  // A connection in the middle of a COPY takes no other statement, so the open one is failed first
  // and its rows are discarded.
  if (FHeld) AbortCopyText(pqsWriteFailed);
  const QString sql = kv_pqcopy::CopyInStatement(sqlCopyPrefix + QStringLiteral("SET client_encoding = 'UTF8'; "),
                                                 table, columns, QStringLiteral("DELIMITER ',' QUOTE '''' NULL '\\N' CSV;"));
  TPGHandle* handle = kv_pqcopy::StartCopyIn(*this, sql, FHeld);
  if (!handle) return false;
  FCopyConn = handle->Conn;
  return true;
}

bool TkvCopyTextQuery::PutCopyText(const QString& text) {
  if (text.isEmpty() || !Connection()) return false;
  TPGHandle* handle = Connection()->AcquireHandle(OwnerKey());
  if (!handle) return false;
  // Gives back this call's acquisition on every way out, also when DoError throws; the hold from
  // BeginCopyCSV remains.
  struct TRelease {
    TkvConnection* Connection;
    const TkvDBCluster* Key;
    ~TRelease() { Connection->ReleaseHandle(Key); }
  } release{Connection(), OwnerKey()};

  Connection()->DoLogQuery(this, text);
  // every byte goes out, the closing line break too: a following text starts a new row
  const QByteArray utf8 = text.toUtf8();
  if (kv_pqcopy::PutData(handle->Conn, utf8.constData(), utf8.size(), true) > 0) return true;
  const QString message = kv_pqcopy::ConnMessage(handle->Conn);
  DoError(message.isEmpty() ? pqsWriteFailed : message);
  return false;
}

void TkvCopyTextQuery::EndCopyText() {
  if (!Connection()) return;
  TPGHandle* handle = Connection()->AcquireHandle(OwnerKey());
  if (!handle) {
    ReleaseCopy();
    return;
  }
  Connection()->DoLogQuery(this, kvsCopyBlockEnd);
  QString message;
  const int r = kv_pqcopy::EndCopyIn(handle->Conn, QString(), message);
  // Two holds end here: the one acquired above and the one from BeginCopyCSV. Both go before
  // DoError, which may throw.
  Connection()->ReleaseHandle(OwnerKey());
  ReleaseCopy();
  if (r != 1) DoError(message.isEmpty() ? pqsWriteFailed : message);
}

void TkvCopyTextQuery::AbortCopyText(const QString& message) {
  if (FHeld && FCopyConn && Connection()) {
    QString ignored;
    // An empty message is replaced because EndCopyText passes an empty text to finish the COPY
    // normally.
    kv_pqcopy::EndCopyIn(FCopyConn, message.isEmpty() ? pqsWriteFailed : message, ignored);
  }
  ReleaseCopy();
}

QString TkvCopyTextQuery::CSVFieldText(const TkvDBField* field) {
  static const QString nullText = QStringLiteral("\\N");
  // The mark stays unquoted: in CSV a quoted '\N' is plain text, not NULL.
  if (!field || field->IsNull()) return nullText;
  QString text;
  switch (field->TypeCode()) {
    case kvftDouble: {
      double v;
      std::memcpy(&v, field->Data(), sizeof v);
      return DoubleToSQLText(v);
    }
    case kvftTimeStamp: return DateTimeToSQLText(field->AsDateTime());
    case kvftBytea:
      return dbsByteaHexMark + QString::fromLatin1(field->AsBytes().toHex());
    case kvftBoolean:
    case kvftSmallInt:
    case kvftInteger:
    case kvftBigInt: return field->AsString();
    case kvftText:
    case kvftUUID:
    case kvftInet:
    case kvftJSON: text = field->AsString(); break;
    default: throw KvExceptionUsupportDataType(field->TypeCode());
  }
  // A text that happens to be \N is quoted so that it does not load as NULL. For example, it's
  // becomes 'it''s', while an empty text stays empty and is still not NULL.
  const bool quote = text == nullText || text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('\'')) ||
                     text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
  if (!quote) return text;
  text.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QString TkvCopyTextQuery::CSVRowText(const TkvDBFields& fields) {
  QString row;
  // The values 5, NULL and "a,b" give 5,\N,'a,b'.
  for (int i = 0; i < fields.Count(); ++i) {
    if (i > 0) row += QLatin1Char(',');
    row += CSVFieldText(fields.Fields(i));
  }
  return row;
}
