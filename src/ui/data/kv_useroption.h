#pragma once
// One user option kept on the server, and one choice of a reference option. Values are
// texts; the option's data type says how to read them.

#include <QString>

#include <memory>

#include "core/kv_nullable.h"
#include "db/kv_dbitem.h"
#include "db/kv_tabletyped.h"

class TkvConnection;
class TkvUserOptionTable;

// Data types of options (compared ignoring case).
inline const QString uoTypeText = QStringLiteral("TEXT");
inline const QString uoTypeInteger = QStringLiteral("INTEGER");
inline const QString uoTypeSmallInt = QStringLiteral("SMALLINT");
inline const QString uoTypeBigInt = QStringLiteral("BIGINT");
inline const QString uoTypeFloat8 = QStringLiteral("FLOAT8");
inline const QString uoTypeBoolean = QStringLiteral("BOOLEAN");
inline const QString uoTypeClassID = QStringLiteral("CLASS_ID");

// Raises a Russian error unless the id is empty or a uuid text (with or without braces):
// the server's columns are uuid, so anything else is refused before a statement is sent.
// The statement texts take the ids through ReplaceSQLID all the same.
void CheckUserOptionUuid(const QString& id);

// One choice of a reference option: the row id and its display text (column "name").
class TkvUOValue : public TkvDBItem {
public:
  using TkvDBItem::TkvDBItem;

  const QString& DisplayText() const { return FDisplayText; }
  void SetDisplayText(const QString& text) { FDisplayText = text; }
  // The display text, or the id when it is empty.
  QString GetDisplayName() const override;
  void ReadFields(TkvDataSet* dataSet) override;
  void WriteFields(TkvDBFields* fields) override;

private:
  QString FDisplayText;
};

using TkvUOReferenceTable = TkvTableTyped<TkvUOValue>;

class TkvUserOption : public TkvDBItem {
public:
  // Text shown for a value when the option has no display text of its own.
  using TDisplayFunction = QString (*)(const QString& value);

  using TkvDBItem::TkvDBItem;
  ~TkvUserOption() override;

  const QString& ClassKv() const { return FClassKv; }
  void SetClassKv(const QString& value) { FClassKv = value; }
  const QString& Key() const { return FKey; }
  void SetKey(const QString& value) { FKey = value; }
  const QString& DataType() const { return FDataType; }
  void SetDataType(const QString& value) { FDataType = value; }
  const QString& Description() const { return FDescription; }
  void SetDescription(const QString& value) { FDescription = value; }
  const QString& Value() const { return FValue; }
  // Stores a different value and signals the change.
  void SetValue(const QString& value);
  const QString& DisplayValue() const { return FDisplayValue; }
  void SetDisplayValue(const QString& value);
  bool Read() const { return FRead; }
  void SetRead(bool value) { FRead = value; }
  bool IsSetUserValue() const { return FIsSetUserValue; }
  void SetIsSetUserValue(bool value) { FIsSetUserValue = value; }
  TDisplayFunction DisplayFunction() const { return FDisplayFunction; }
  void SetDisplayFunction(TDisplayFunction function) { FDisplayFunction = function; }

  // The display value; else the display function's text; else the value.
  QString GetDisplayValue() const;
  // Null when empty or not a 32-bit integer.
  kvInt GetIntValue();
  // The row's plain integer (through a const row): the same, -1 for null.
  int GetIntValue() const override;
  // Null when empty or not a number; a decimal comma reads as well as a point.
  kvDouble GetDoubleValue() const;
  // True for "TRUE" and "t" (any case); never null.
  kvBool GetBoolValue() const;
  void SetBoolValue(const kvBool& value);
  // False when the option has no data type.
  bool IsDataType(const QString& dataType) const;

  // The choices of a reference option, made (not opened) on the first call.
  TkvUOReferenceTable* GetReferenceTable();
  // Stores the value on the server for the user whose options were last read through
  // the connection; server errors reach the caller.
  void SaveToServer();

  // The description, or the key when it is empty.
  QString GetDisplayName() const override;
  void ReadFields(TkvDataSet* dataSet) override;
  void WriteFields(TkvDBFields* fields) override;

  // "Да" / "Нет" for options of type BOOLEAN.
  static QString BoolDisplayText(const QString& value);
  static bool IsTrueText(const QString& value);

private:
  TkvUserOptionTable* OptionTable() const;
  QString OperUserId() const;
  QString OperClientIP() const;
  TkvConnection* OperConnection() const;

  QString FClassKv;
  QString FKey;
  QString FDataType;
  QString FDescription;
  QString FValue;
  QString FDisplayValue;
  bool FRead = true;
  bool FIsSetUserValue = false;
  std::unique_ptr<TkvUOReferenceTable> FReferenceTable;
  TDisplayFunction FDisplayFunction = nullptr;
};
