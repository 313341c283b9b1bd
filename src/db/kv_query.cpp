/*
 * Runs SQL texts through Execute and reads cells of the current row as typed values by column
 * name. A getter finds the column with FieldIndex, tests it with CellNull and parses what CellText
 * returns, so text and binary results take the same route; GetBinary alone passes the raw bytes of
 * a binary cell on. CellNull also guards the row bounds, so it must come before a cell is read.
 * FieldIndex raises when there is no result, even for the getters with a default, whose default
 * covers a missing column.
 */
#include "db/kv_query.h"

#include <QIODevice>
#include <QTimeZone>

#include "core/kv_sharedtexts.h"
#include "db/kv_dbfields.h"
#include "db/kv_dbfieldtext.h"
#include "db/kv_pqbinaryvalue.h"
#include "db/kv_sqltemplate.h"

// Several ids share one code, so the mapping cannot be turned back; an id not listed is treated as
// text.
uint8_t PgTypeToFieldType(Oid type) {
  switch (type) {
    case 16: return kvftBoolean;
    case 21: return kvftSmallInt;
    case 23: return kvftInteger;
    case 20: return kvftBigInt;
    case 700:
    case 701:
    case 1700: return kvftDouble;
    case 2950: return kvftUUID;
    case 869: return kvftInet;
    case 1114:
    case 1184: return kvftTimeStamp;
    case 1082: return kvftDate;
    case 702:
    case 703:
    case 1083:
    case 1266: return kvftTime;
    case 17: return kvftBytea;
    case 705: return kvftNone;
    default: return kvftText;
  }
}

TkvQuery::TkvQuery(QObject* owner, TkvConnection* connection) : TkvCustomQuery(owner, connection) {}

TkvQuery::~TkvQuery() = default;

void TkvQuery::SetSQL(const QStringList* list) {
  if (list)
    FSQL = *list;
  else
    FSQL.clear();
}

bool TkvQuery::ExecValues(const QString& sqlTemplate) {
  // The values go into the text as literals, so parameters left from an earlier statement must not
  // be sent with it.
  ClearParams();
  const QString values = Fields()->GetValuesText();
  return Execute(ReplaceSQLVariable(sqlTemplate, sqlvValues, values));
}

bool TkvQuery::Open() {
  // Tests the number of lines, not their content: a list with one blank line passes.
  if (FSQL.isEmpty()) throw Exception(kvsNoSQLText);
  QString text;
  // The line break also ends a "--" comment, which would otherwise swallow the next line.
  for (const QString& line : FSQL) text += line + QStringLiteral("\r\n");
  return Execute(text);
}

bool TkvQuery::StartTransaction() { return ExecuteStatement(QStringLiteral("BEGIN"), skBegin); }
bool TkvQuery::Commit() { return ExecuteStatement(QStringLiteral("COMMIT"), skCommit); }
bool TkvQuery::Rollback() { return ExecuteStatement(QStringLiteral("ROLLBACK"), skRollback); }

void TkvQuery::RequireResult() const {
  if (!FResult) throw Exception(kvsNoQueryResult);
}

int TkvQuery::FieldIndex(const QString& name, bool raiseIfMissing) const {
  RequireResult();
  // A column whose name has capitals is found only if the name passed in carries its own double
  // quotes. When several columns share a name, the first one is taken.
  const int index = PQfnumber(FResult, name.toUtf8().constData());
  if (index < 0 && raiseIfMissing) throw Exception(Format(kvsUnknownFieldName, {name}));
  return index;
}

// Names are added after what the list already holds; without a result it stays unchanged.
void TkvQuery::GetFieldNames(QStringList& list) const {
  if (!FResult) return;
  const int count = PQnfields(FResult);
  for (int i = 0; i < count; ++i) list.append(ServerText(PQfname(FResult, i)));
}

// At Eof this still appends one empty text per column, because CellText goes through CellNull.
void TkvQuery::GetRowValues(QStringList& list) const {
  if (!FResult) return;
  const int count = PQnfields(FResult);
  for (int i = 0; i < count; ++i) list.append(CellText(i));
}

uint8_t TkvQuery::GetFieldType(int column) const {
  if (!FResult) return 0;
  // With three columns, 0 to 2 are valid and 3 raises, while a missing result quietly gives 0.
  if (column < 0 || column >= PQnfields(FResult)) throw Exception(Format(kvsIndexOutOfBoundsDot, {column}));
  return PgTypeToFieldType(PQftype(FResult, column));
}

namespace {

// Built once per zone name: a binary result may be read cell by cell.
const QTimeZone& SessionZone(const QByteArray& id) {
  // One cache per thread needs no lock. The returned reference shows another zone after the next
  // call with a different id on that thread.
  thread_local QByteArray cachedId;
  thread_local QTimeZone cached = QTimeZone::utc();
  if (id != cachedId) {
    // Remembered even when the zone proves invalid, so the fall back to UTC is not worked out
    // again for each cell.
    cachedId = id;
    QTimeZone zone(id);
    cached = zone.isValid() ? zone : QTimeZone::utc();
  }
  return cached;
}

}  // namespace

// Outside the rows (at Eof) every cell reads as null.
bool TkvQuery::CellNull(int column) const {
  const int row = ResultRow();
  // With three rows, row 3 already reads as null, so libpq is never asked for a row it does not
  // have.
  if (!FResult || FRecNo < 0 || row < 0 || row >= PQntuples(FResult)) return true;
  return PQgetisnull(FResult, row, column) != 0;
}

QString TkvQuery::CellText(int column) const {
  if (CellNull(column)) return QString();
  const int row = ResultRow();
  const char* data = PQgetvalue(FResult, row, column);
  const int length = PQgetlength(FResult, row, column);
  // Format 1 is libpq's binary format, whose bytes mean nothing without the column type; a text
  // cell only needs decoding. The length is passed along because binary data may contain zero
  // bytes.
  if (PQfformat(FResult, column) == 1)
    return PgBinaryValueText(PQftype(FResult, column), data, length, SessionZone(FSessionZone),
                             QString::fromUtf8(PQfname(FResult, column)));
  return ServerText(data, length);
}

QString TkvQuery::GetString(const QString& name) { return CellText(FieldIndex(name, true)); }

QString TkvQuery::GetStringDef(const QString& name, const QString& defaultValue) {
  const int column = FieldIndex(name, false);
  // The default stands for a missing column only: NULL gives the empty text.
  return column < 0 ? defaultValue : CellText(column);
}

kvDouble TkvQuery::GetDouble(const QString& name) {
  const int column = FieldIndex(name, true);
  if (CellNull(column)) return kvDouble();
  return DBTextToDouble(CellText(column));
}

kvDouble TkvQuery::GetDoubleDef(const QString& name, const kvDouble& defaultValue) {
  const int column = FieldIndex(name, false);
  if (column < 0) return defaultValue;
  // NULL in an existing column does not take the default, unlike in GetIntDef.
  if (CellNull(column)) return kvDouble();
  return DBTextToDouble(CellText(column));
}

kvInt TkvQuery::GetInt(const QString& name) {
  const int column = FieldIndex(name, true);
  if (CellNull(column)) return kvInt();
  return DBTextToInt(CellText(column));
}

kvInt TkvQuery::GetIntDef(const QString& name, const kvInt& defaultValue) {
  const int column = FieldIndex(name, false);
  // Here a missing column and NULL both give the default.
  if (column < 0 || CellNull(column)) return defaultValue;
  return DBTextToInt(CellText(column));
}

kvInt64 TkvQuery::GetInt64(const QString& name) {
  const int column = FieldIndex(name, true);
  if (CellNull(column)) return kvInt64();
  return DBTextToInt64(CellText(column));
}

bool TkvQuery::GetBool(const QString& name) {
  const int column = FieldIndex(name, true);
  // The server writes booleans as t and f, so the first letter decides. NULL reads as false.
  return !CellNull(column) && CellText(column).startsWith(QLatin1Char('t'));
}

kvBool TkvQuery::GetBoolDef(const QString& name, const kvBool& defaultValue) {
  const int column = FieldIndex(name, false);
  if (column < 0) return defaultValue;
  // NULL in an existing column becomes false, not the default.
  return kvBool(!CellNull(column) && CellText(column).startsWith(QLatin1Char('t')));
}

bool TkvQuery::IsNull(const QString& name) { return CellNull(FieldIndex(name, true)); }

TDateTime TkvQuery::GetDate(const QString& name) {
  const int column = FieldIndex(name, true);
  if (CellNull(column)) return 0.0;
  TDateTime value = 0.0;
  // NULL and text that cannot be parsed both end as 0.0; only IsNull tells the first apart.
  return TryParseDBDateTime(CellText(column), value) ? value : 0.0;
}

TkvTimeStamp TkvQuery::GetTimestamp(const QString& name) {
  const int column = FieldIndex(name, true);
  if (CellNull(column)) return TkvTimeStamp();
  return ParseTimeStamp(CellText(column));
}

bool TkvQuery::FieldExists(const QString& name) { return FieldIndex(name, false) >= 0; }

bool TkvQuery::GetBinary(const QString& name, QIODevice* stream) {
  // Without a stream the name is not even looked up, so an unknown column goes unnoticed.
  if (!stream) return false;
  const int column = FieldIndex(name, true);
  if (CellNull(column)) return false;
  if (PQfformat(FResult, column) == 1) {
    // The same id that PgTypeToFieldType maps to kvftBytea; other binary cells are refused rather
    // than written raw.
    if (PQftype(FResult, column) != 17) throw Exception(Format(kvsFieldNotBinary, {name}));
    const qint64 length = PQgetlength(FResult, ResultRow(), column);
    // A short write raises too, though the bytes the stream took stay in it.
    if (stream->write(PQgetvalue(FResult, ResultRow(), column), length) != length)
      throw Exception(kvsWriteError);
    return true;
  }
  const QString text = CellText(column);
  // The mark is compared in lower case, and decoding starts at offset 2 to step over it.
  if (text.left(2).toLower() != dbsByteaHexMark) throw Exception(Format(kvsFieldNotBinary, {name}));
  DecodeHexChunks(text, 2, text.size(), stream);
  return true;
}
