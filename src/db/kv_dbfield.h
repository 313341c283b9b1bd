#pragma once
// One named, typed value of a field set: a query parameter, a value a row writes, a
// COPY or XML record column. The value lives in a byte buffer whose absence means
// null (Table and Object fields hold a nested data set instead).

#include <QString>

#include <cstdint>
#include <memory>

#include "core/kv_guid.h"
#include "core/kv_nullable.h"
#include "platform/sysutils.h"

class QIODevice;
class TkvDBFields;
class TkvDataSetBase;

// Type codes (one byte).
enum : uint8_t {
  kvftNone = 0,
  kvftBoolean = 1,
  kvftSmallInt = 2,
  kvftInteger = 3,
  kvftBigInt = 4,
  kvftDouble = 5,
  kvftText = 6,
  kvftUUID = 7,
  kvftInet = 8,
  kvftTimeStamp = 9,
  kvftDate = 10,  // reported for server columns only
  kvftTime = 11,  // reported for server columns only
  kvftBytea = 12,
  kvftJSON = 13,
  kvftTable = 100,
  kvftObject = 101,
};

// Name of a type code in messages; a code without a name gives its number.
QString FieldTypeName(int code);

class KvExceptionUsupportDataType : public Exception {
public:
  explicit KvExceptionUsupportDataType(int typeCode);
};

class KvExceptionConvertDataType : public Exception {
public:
  KvExceptionConvertDataType(int fromCode, int toCode, const QString& detail = QString());
};

// Owner of a field set (a data set: query, XML data set) and the nested data set a
// Table or Object field holds. The data set class derives from it so
// that fields can consult and free it without knowing the class.
class TkvDataSetBase {
public:
  virtual ~TkvDataSetBase();
  // Asked before a field is added to `fields`; clearing `allow` refuses it.
  virtual void FieldAdding(TkvDBFields* fields, const QString& name, bool& allow, uint8_t typeCode);
  // Keeps the bytes of a bytea field for the next statement and gives the number of its
  // "$n" reference; 0 when the data set sends bytes as literals.
  virtual int BindBytes(const char* data, int size);
};

class TkvDBField {
public:
  TkvDBField();
  virtual ~TkvDBField();
  TkvDBField(const TkvDBField&) = delete;
  TkvDBField& operator=(const TkvDBField&) = delete;

  TkvDBFields* Owner() const { return FOwner; }
  const QString& Name() const { return FName; }
  uint8_t TypeCode() const { return FTypeCode; }
  const uint8_t* Data() const { return FData; }
  int Size() const { return FSize; }
  int Length() const { return FLength; }
  bool ExternalData() const { return FExternalData; }
  TkvDataSetBase* DataSet() const { return FDataSet.get(); }

  QString ClassName;  // written as the class attribute by the XML data set
  bool AllowTypeChange = true;
  bool Required = false;
  bool Modified = false;
  // A text the server must never see in a statement's text (a password): written as a
  // reference to a value bound beside it when the data set binds (SQLBoundText).
  bool Bound = false;

  bool IsNull() const;
  void Clear();
  void SetType(uint8_t code);
  void CheckType(uint8_t code) const;
  void CheckRequired() const;

  // Setters: each first sets the type; a null value leaves the field null.
  void SetBool(bool value);
  void SetSmallInt(const kvInt& value);
  void SetInteger(const kvInt& value);
  void SetInt64(const kvInt64& value);
  void SetDouble(const kvDouble& value);
  void SetDateTime(TDateTime value);  // 0 is null
  void SetText(const QString& value);  // the empty text is null
  void SetUUID(const QString& value);
  void SetInet(const QString& value);
  void SetJSON(const QString& value);
  // copy = false uses the caller's buffer in place; it must outlive the value.
  void SetBytes(const void* data, int size, bool copy = true);
  void SetStream(QIODevice* stream);  // from the stream's position to its end
  void SetDataSet(TkvDataSetBase* dataSet);  // takes ownership

  // Sets a value from the text a server sends for a column of type `code` (as the
  // query's type mapping gives it); isNull makes it null. Numbers reading "NaN" become
  // 1e300 (double) and 2147483647 (integers); bytea texts are "\x" + hex digits.
  // Raises EConvertError for a text that is no value of the type.
  void SetServerText(uint8_t code, const QString& text, bool isNull);
  // The type a server column's value is kept in: date as timestamp, time and "none" as text.
  static uint8_t StorageType(uint8_t serverCode);

  // Readers
  QString AsString() const;
  kvDouble AsDouble() const;
  kvInt AsInteger() const;
  kvInt AsSmallInt() const;
  kvInt64 AsInt64() const;
  kvBool AsBool() const;
  TDateTime AsDateTime() const;
  QString AsUUID() const;
  QString AsInet() const;
  TGUID AsGUID() const;
  QByteArray AsBytes() const;  // the raw buffer of any type; empty when null
  // The value as an SQL literal; with the owner's casts on, negative numbers come in
  // parentheses and doubles a bare number cannot carry (NaN, infinities, -0) as float8.
  QString GetSQLValue() const;

protected:
  virtual void DoClear() {}

private:
  friend class TkvDBFields;
  QString TextValue() const;
  void StoreCopy(const void* data, int size);
  void SetTextTyped(uint8_t code, const QString& value);
  bool TypeCastsOn() const;

  TkvDBFields* FOwner = nullptr;
  QString FName;
  uint8_t FTypeCode = kvftNone;
  const uint8_t* FData = nullptr;
  std::unique_ptr<uint8_t[]> FOwnedData;
  int FSize = 0;
  int FLength = 0;
  bool FExternalData = false;
  std::unique_ptr<TkvDataSetBase> FDataSet;
};
