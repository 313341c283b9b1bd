/*
 * Keeps one column value as a type code with raw bytes, or as a nested data set, and converts it
 * between C++ values, server text and SQL text. A typed setter fixes the type, clears the old
 * value and stores the new one; SetServerText parses the text and goes through those setters. The
 * As getters decode the bytes on request. GetSQLValue builds a literal, or lets the owner's data
 * set bind the bytes and returns a parameter reference. Null is a missing data pointer, or a
 * missing data set for the table and object types, so storing null is just clearing.
 */
#include "db/kv_dbfield.h"

#include <QBuffer>
#include <QIODevice>

#include <cmath>
#include <cstring>

#include "core/kv_convert.h"
#include "core/kv_sharedtexts.h"
#include "db/kv_dbfields.h"
#include "db/kv_dbfieldtext.h"
#include "db/kv_sqlstatements.h"
#include "db/kv_sqltemplate.h"

namespace kv_dbfield_impl {

// "::" binds tighter than a unary minus (-32768::smallint casts 32768 and overflows), so
// with casts on every negative number goes in parentheses, cast or not.
QString NumberLiteral(const QString& number, bool casts, QStringView cast) {
  // Without casts the number goes out bare, even when negative, and the cast is ignored.
  if (!casts) return number;
  // With the smallint cast, 7 becomes 7::smallint and -5 becomes (-5)::smallint.
  QString literal = number.startsWith(QLatin1Char('-')) ? QLatin1Char('(') + number + QLatin1Char(')') : number;
  literal += cast;
  return literal;
}

}  // namespace kv_dbfield_impl

// A code without a case, kvftInet for one, comes out as its number.
QString FieldTypeName(int code) {
  switch (code) {
    case kvftBoolean: return QStringLiteral("boolean");
    case kvftSmallInt: return QStringLiteral("smalint");
    case kvftInteger: return QStringLiteral("integer");
    case kvftBigInt: return QStringLiteral("bigint");
    case kvftDouble: return QStringLiteral("double");
    case kvftText: return QStringLiteral("text");
    case kvftUUID: return QStringLiteral("uuid");
    case kvftTimeStamp: return QStringLiteral("timestamp");
    case kvftBytea: return QStringLiteral("bytea");
    case kvftJSON: return QStringLiteral("JSON");
    case kvftTable: return QStringLiteral("Table");
    case kvftObject: return QStringLiteral("Object");
    default: return QString::number(code);
  }
}

KvExceptionUsupportDataType::KvExceptionUsupportDataType(int typeCode)
    : Exception(Format(dbsUnsupportedType, {FieldTypeName(typeCode)})) {}

KvExceptionConvertDataType::KvExceptionConvertDataType(int fromCode, int toCode, const QString& detail)
    : Exception(Format(dbsConvertType, {FieldTypeName(fromCode), FieldTypeName(toCode)}) +
                (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail)) {}

TkvDataSetBase::~TkvDataSetBase() = default;

void TkvDataSetBase::FieldAdding(TkvDBFields*, const QString&, bool&, uint8_t) {}

// Zero means nothing was bound, and GetSQLValue then writes the value into the SQL text as a
// literal.
int TkvDataSetBase::BindBytes(const char*, int) { return 0; }

TkvDBField::TkvDBField() = default;

TkvDBField::~TkvDBField() = default;

bool TkvDBField::IsNull() const {
  // Table and object fields keep nothing in FData, so their data set decides.
  if (FTypeCode == kvftTable || FTypeCode == kvftObject) return !FDataSet;
  return FData == nullptr;
}

// The type code stays, so a cleared field is a null of its type. A buffer borrowed through
// SetBytes is only forgotten, not freed. DoClear runs last, when the value is already gone.
void TkvDBField::Clear() {
  FData = nullptr;
  FOwnedData.reset();
  FExternalData = false;
  FDataSet.reset();
  FSize = 0;
  FLength = 0;
  DoClear();
}

void TkvDBField::SetType(uint8_t code) {
  // Set even when the type stays the same, because the typed setters rely on this call to mark the
  // field changed.
  Modified = true;
  if (code == FTypeCode) return;
  Clear();
  // The first type is always accepted; a later change needs AllowTypeChange. The value is cleared
  // before this test, so after a refusal the field is null and keeps its old type.
  if (FTypeCode != kvftNone && !AllowTypeChange)
    throw Exception(Format(kvsFieldTypeChange, {FName, FieldTypeName(FTypeCode)}));
  FTypeCode = code;
}

void TkvDBField::CheckType(uint8_t code) const {
  if (FTypeCode != code) throw Exception(Format(kvsFieldDataNotOfType, {FieldTypeName(code)}));
}

// GetSQLValue calls this for null values, so an empty required field stops the statement from
// being built.
void TkvDBField::CheckRequired() const {
  if (Required && IsNull()) throw Exception(Format(kvsRequiredFieldEmpty, {FName}));
}

// The old buffer is freed before the bytes are copied, so data must not point into this field's
// own value.
void TkvDBField::StoreCopy(const void* data, int size) {
  // a setter always replaces the whole value, also with null
  FOwnedData.reset(new uint8_t[size_t(size)]);
  std::memcpy(FOwnedData.get(), data, size_t(size));
  FData = FOwnedData.get();
  FExternalData = false;
  FSize = size;
  FLength = size;
}

void TkvDBField::SetBool(bool value) {
  SetType(kvftBoolean);
  // SetType clears only when the type changes; this call drops the old value when it does not. The
  // other setters repeat the pair for the same reason, and there a null argument then simply
  // returns.
  Clear();
  const uint8_t b = value ? 1 : 0;
  StoreCopy(&b, 1);
}

void TkvDBField::SetSmallInt(const kvInt& value) {
  SetType(kvftSmallInt);
  Clear();
  if (value.IsNull()) return;
  const int16_t v = static_cast<int16_t>(value.Value());
  StoreCopy(&v, sizeof v);
}

void TkvDBField::SetInteger(const kvInt& value) {
  SetType(kvftInteger);
  Clear();
  if (value.IsNull()) return;
  const int32_t v = value.Value();
  StoreCopy(&v, sizeof v);
}

void TkvDBField::SetInt64(const kvInt64& value) {
  SetType(kvftBigInt);
  Clear();
  if (value.IsNull()) return;
  const int64_t v = value.Value();
  StoreCopy(&v, sizeof v);
}

void TkvDBField::SetDouble(const kvDouble& value) {
  SetType(kvftDouble);
  Clear();
  if (value.IsNull()) return;
  const double v = value.Value();
  StoreCopy(&v, sizeof v);
}

void TkvDBField::SetDateTime(TDateTime value) {
  SetType(kvftTimeStamp);
  Clear();
  // Zero stands for no date and is stored as null; AsDateTime turns null back into 0, so the pair
  // agrees.
  if (value == 0) return;
  StoreCopy(&value, sizeof value);
}

// Shared by the text-like types; an empty string is stored as null. The text is kept as UTF-16
// with a two-byte terminator that neither size counts: "abc" takes 8 bytes, with FSize 6 and
// FLength 3.
void TkvDBField::SetTextTyped(uint8_t code, const QString& value) {
  SetType(code);
  Clear();
  if (value.isEmpty()) return;
  const int units = int(value.size());
  FOwnedData.reset(new uint8_t[size_t(units + 1) * 2]);
  std::memcpy(FOwnedData.get(), value.utf16(), size_t(units) * 2);
  FOwnedData[size_t(units) * 2] = 0;
  FOwnedData[size_t(units) * 2 + 1] = 0;
  FData = FOwnedData.get();
  FSize = units * 2;
  FLength = units;
}

void TkvDBField::SetText(const QString& value) { SetTextTyped(kvftText, value); }
void TkvDBField::SetUUID(const QString& value) { SetTextTyped(kvftUUID, value); }
void TkvDBField::SetInet(const QString& value) { SetTextTyped(kvftInet, value); }
void TkvDBField::SetJSON(const QString& value) { SetTextTyped(kvftJSON, value); }

// An empty or null buffer gives a null value. Without copy the field only points at the caller's
// memory, which must stay alive and unchanged until the value is replaced or cleared.
void TkvDBField::SetBytes(const void* data, int size, bool copy) {
  SetType(kvftBytea);
  Clear();
  if (size <= 0 || !data) return;
  if (copy) {
    StoreCopy(data, size);
    return;
  }
  FData = static_cast<const uint8_t*>(data);
  FExternalData = true;
  FSize = size;
  FLength = size;
}

// Reads from the stream's current position to its end without rewinding; if nothing is left to
// read, the value is null.
void TkvDBField::SetStream(QIODevice* stream) {
  SetType(kvftBytea);
  Clear();
  if (!stream) return;
  const QByteArray bytes = stream->readAll();
  if (!bytes.isEmpty()) StoreCopy(bytes.constData(), int(bytes.size()));
}

// The field takes ownership of the data set. The type code is not touched, so it must already be
// table or object for IsNull to look at the data set. Passing the one already held is not allowed,
// since Clear releases it first.
void TkvDBField::SetDataSet(TkvDataSetBase* dataSet) {
  Modified = true;
  Clear();
  FDataSet.reset(dataSet);
}

// Maps a server type to the type the field keeps: a time of day and an unknown type stay text, a
// date becomes a timestamp. Nested tables and objects cannot be read from a single text value.
uint8_t TkvDBField::StorageType(uint8_t serverCode) {
  switch (serverCode) {
    case kvftNone:
    case kvftTime: return kvftText;
    case kvftDate: return kvftTimeStamp;
    case kvftTable:
    case kvftObject: throw KvExceptionUsupportDataType(serverCode);
    default: return serverCode;
  }
}

void TkvDBField::SetServerText(uint8_t code, const QString& text, bool isNull) {
  code = StorageType(code);
  if (isNull) {
    // The type is set for a null too, so getters that check the type still work on the column.
    SetType(code);
    Clear();
    return;
  }
  switch (code) {
    // PostgreSQL sends t or f; whatever does not start with a small t reads as false.
    case kvftBoolean: SetBool(text.startsWith(QLatin1Char('t'))); break;
    case kvftSmallInt: SetSmallInt(DBTextToInt(text)); break;
    case kvftInteger: SetInteger(DBTextToInt(text)); break;
    case kvftBigInt: SetInt64(DBTextToInt64(text)); break;
    case kvftDouble: SetDouble(DBTextToDouble(text)); break;
    case kvftTimeStamp: {
      TDateTime v = 0;
      if (!TryParseDBDateTime(text, v))
        throw EConvertError(Format(QStringLiteral("'%s' не является правильной датой и временем"), {text}));
      SetDateTime(v);
      break;
    }
    case kvftBytea: {
      // Only the hex form of bytea is accepted; decoding starts right after the mark.
      if (!text.startsWith(dbsByteaHexMark, Qt::CaseInsensitive))
        throw Exception(Format(kvsFieldNotBinary, {FName}));
      QBuffer buffer;
      buffer.open(QIODevice::WriteOnly);
      DecodeHexChunks(text, dbsByteaHexMark.size(), text.size(), &buffer);
      // Copied because the buffer is local to this case.
      SetBytes(buffer.data().constData(), int(buffer.data().size()), true);
      break;
    }
    case kvftUUID: SetUUID(text); break;
    case kvftInet: SetInet(text); break;
    case kvftJSON: SetJSON(text); break;
    default: SetText(text); break;
  }
}

// The length comes from FLength, not from the terminator, so a zero character inside the text does
// not cut it short.
QString TkvDBField::TextValue() const {
  if (!FData) return QString();
  // copied as is: QString::fromUtf16 would take a leading U+FEFF for a byte-order mark
  return QString(reinterpret_cast<const QChar*>(FData), FLength);
}

// Null gives an empty string. Doubles and timestamps use other formatters here than in
// GetSQLValue, so this text is no substitute for the SQL value. A table or object field that holds
// a data set raises an error.
QString TkvDBField::AsString() const {
  if (IsNull()) return QString();
  switch (FTypeCode) {
    case kvftBoolean: return *FData ? sqlTrue : sqlFalse;
    case kvftSmallInt:
    case kvftInteger: return QString::number(AsInteger().Value());
    case kvftBigInt: {
      int64_t v;
      // FData is a plain byte pointer, possibly to a caller's buffer, so numbers are copied out
      // instead of read through a cast pointer that would depend on alignment.
      std::memcpy(&v, FData, sizeof v);
      return QString::number(v);
    }
    case kvftDouble: {
      double v;
      std::memcpy(&v, FData, sizeof v);
      return FloatToText(v);
    }
    case kvftText:
    case kvftUUID:
    case kvftInet:
    case kvftJSON: return TextValue();
    case kvftTimeStamp: {
      double v;
      std::memcpy(&v, FData, sizeof v);
      return DateTimeToText(v);
    }
    case kvftBytea: return BytesToSQL(FData, FSize);
    default: throw Exception(Format(kvsFieldToSQLFailed, {FName, FieldTypeName(FTypeCode)}));
  }
}

// Null stays null instead of becoming 0. A timestamp gives its stored TDateTime number unchanged;
// JSON and bytea raise the conversion error.
kvDouble TkvDBField::AsDouble() const {
  kvDouble result;
  if (IsNull()) return result;
  switch (FTypeCode) {
    case kvftBoolean: result.SetValue(*FData ? 1.0 : 0.0); break;
    case kvftSmallInt:
    case kvftInteger: result.SetValue(AsInteger().Value()); break;
    case kvftBigInt: result.SetValue(static_cast<double>(AsInt64().Value())); break;
    case kvftDouble:
    case kvftTimeStamp: {
      double v;
      std::memcpy(&v, FData, sizeof v);
      result.SetValue(v);
      break;
    }
    case kvftText:
    case kvftUUID:
    case kvftInet: result.SetValue(TextToFloat(TextValue())); break;
    default: throw KvExceptionConvertDataType(FTypeCode, kvftDouble);
  }
  return result;
}

kvInt TkvDBField::AsInteger() const {
  kvInt result;
  if (IsNull()) return result;
  switch (FTypeCode) {
    case kvftBoolean: result.SetValue(*FData ? 1 : 0); break;
    case kvftSmallInt: {
      int16_t v;
      std::memcpy(&v, FData, sizeof v);
      result.SetValue(v);
      break;
    }
    case kvftInteger: {
      int32_t v;
      std::memcpy(&v, FData, sizeof v);
      result.SetValue(v);
      break;
    }
    case kvftBigInt: {
      int64_t v;
      std::memcpy(&v, FData, sizeof v);
      // Keeps the low 32 bits without a range test, unlike the double case below: 4294967301 gives
      // 5.
      result.SetValue(static_cast<int32_t>(static_cast<uint32_t>(v)));
      break;
    }
    case kvftDouble: {
      double v;
      std::memcpy(&v, FData, sizeof v);
      // The fraction is cut toward zero before the range test, so -3.7 gives -3 and 2147483647.9
      // still fits, while 2147483648.0 raises. The test is negated because every comparison with
      // NaN is false.
      const double t = std::trunc(v);
      // NaN, the infinities and numbers beyond 32 bits have no integer
      if (!(t >= -2147483648.0 && t <= 2147483647.0))
        throw KvExceptionConvertDataType(FTypeCode, kvftInteger, FloatToText(v));
      result.SetValue(static_cast<int>(t));
      break;
    }
    case kvftText:
    case kvftUUID:
    case kvftInet: result.SetValue(StrToIntStrict(TextValue())); break;
    default: throw KvExceptionConvertDataType(FTypeCode, kvftInteger);
  }
  return result;
}

kvInt TkvDBField::AsSmallInt() const {
  // The type is checked before null, so a null field of another type raises here although
  // AsInteger would return null for it. AsInt64 keeps the same order.
  CheckType(kvftSmallInt);
  return AsInteger();
}

kvInt64 TkvDBField::AsInt64() const {
  CheckType(kvftBigInt);
  kvInt64 result;
  if (IsNull()) return result;
  int64_t v;
  std::memcpy(&v, FData, sizeof v);
  result.SetValue(v);
  return result;
}

// Null reads as false, so the result is never null.
kvBool TkvDBField::AsBool() const {
  if (IsNull()) return kvBool(false);
  switch (FTypeCode) {
    case kvftBoolean: return kvBool(*FData != 0);
    case kvftSmallInt:
    case kvftInteger: return kvBool(AsInteger().Value() != 0);
    case kvftBigInt: return kvBool(AsInt64().Value() != 0);
    // Compared as a double, not through AsInteger, so 0.5 is true instead of being cut to 0.
    case kvftDouble: return kvBool(AsDouble().Value() != 0.0);
    case kvftText:
    case kvftUUID:
    case kvftInet: return kvBool(TextToBool(TextValue()));
    default: throw KvExceptionConvertDataType(FTypeCode, kvftBoolean);
  }
}

TDateTime TkvDBField::AsDateTime() const {
  // Null is tested before the type, the reverse of AsInt64, so a null field of any type gives 0.
  if (IsNull()) return 0;
  CheckType(kvftTimeStamp);
  double v;
  std::memcpy(&v, FData, sizeof v);
  return v;
}

QString TkvDBField::AsUUID() const {
  CheckType(kvftUUID);
  return TextValue();
}

QString TkvDBField::AsInet() const {
  CheckType(kvftInet);
  return TextValue();
}

// Accepts text columns as well as uuid ones. The type is checked first, so a null of another type
// raises instead of giving the null GUID.
TGUID TkvDBField::AsGUID() const {
  if (FTypeCode != kvftText && FTypeCode != kvftUUID) throw KvExceptionConvertDataType(FTypeCode, kvftUUID);
  if (IsNull()) return NullGUID();
  return TextToGUIDDef(TextValue());
}

// Returns the stored bytes whatever the type: numbers in the machine's byte order and text as
// UTF-16 without the terminator, so "ab" gives 4 bytes.
QByteArray TkvDBField::AsBytes() const {
  if (!FData) return QByteArray();
  return QByteArray(reinterpret_cast<const char*>(FData), FSize);
}

// A field without an owner writes casts.
bool TkvDBField::TypeCastsOn() const { return !FOwner || FOwner->TypeCasts; }

QString TkvDBField::GetSQLValue() const {
  if (IsNull()) {
    // Checked before the owner's NullText, so a substitute text cannot hide an empty required
    // field.
    CheckRequired();
    if (FOwner && !FOwner->NullText.isEmpty()) return FOwner->NullText;
    return sqlNull;
  }
  const bool casts = TypeCastsOn();
  switch (FTypeCode) {
    case kvftSmallInt: return kv_dbfield_impl::NumberLiteral(AsString(), casts, u"::smallint");
    // No cast is needed, as PostgreSQL reads a whole constant that fits 32 bits as integer.
    case kvftInteger: return kv_dbfield_impl::NumberLiteral(AsString(), casts, {});
    case kvftBigInt: return kv_dbfield_impl::NumberLiteral(AsString(), casts, u"::bigint");
    case kvftText:
      // Text is sent beside the statement, as UTF-8, only when the field is marked Bound and the
      // data set returns a nonzero number. In any other case it becomes a quoted literal.
      if (Bound)
        if (TkvDataSetBase* dataSet = FOwner ? FOwner->DataSet() : nullptr) {
          const QByteArray text = TextValue().toUtf8();
          if (const int number = dataSet->BindBytes(text.constData(), int(text.size())))
            return SQLBoundText(number);
        }
      return QuoteSQLString(TextValue());
    case kvftUUID:
    case kvftInet: return QuoteSQLString(TextValue());
    case kvftTimeStamp:
      // ISO with milliseconds: read alike under every DateStyle and keeps the fraction
      return QuoteSQLString(DateTimeToSQLText(AsDateTime()));
    case kvftJSON: return casts ? QuoteSQLString(TextValue()) + QStringLiteral("::JSON") : QuoteSQLString(TextValue());
    case kvftDouble: {
      double v;
      std::memcpy(&v, FData, sizeof v);
      const QString text = DoubleToSQLText(v);
      // a bare number is a numeric constant, which has no NaN, infinity or -0 (a bare NaN
      // would even be read as a column name): those go as float8 input
      if (std::isfinite(v) && !(v == 0 && std::signbit(v))) return kv_dbfield_impl::NumberLiteral(text, casts, {});
      // NaN, for example, becomes a quoted text followed by ::float8, or only the quoted text when
      // casts are off.
      const QString quoted = QLatin1Char('\'') + text + QLatin1Char('\'');
      return casts ? quoted + QStringLiteral("::float8") : quoted;
    }
    case kvftBytea:
      // the query that runs the text sends the bytes beside it, as they are
      if (TkvDataSetBase* dataSet = FOwner ? FOwner->DataSet() : nullptr)
        if (const int number = dataSet->BindBytes(reinterpret_cast<const char*>(FData), FSize))
          return QLatin1Char('$') + QString::number(number);
      return BytesToSQL(FData, FSize);
    // Booleans come this way and get sqlTrue or sqlFalse; for a table or object AsString raises
    // the error.
    default: return AsString();
  }
}
