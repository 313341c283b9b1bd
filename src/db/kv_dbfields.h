#pragma once
// An ordered set of named, typed fields: the parameters of a query (their literals fill
// "$VALUES$", "$NVALUES$", "$NAMES$"), the values a row writes, a COPY or XML record.

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/kv_generics.h"
#include "db/kv_dbfield.h"

class QIODevice;

// One entry of a table of field definitions; the table ends with an entry without name.
struct TkvFieldDef {
  const char16_t* Name;
  uint8_t TypeCode;
  bool Required;
};

class TkvDBFields {
public:
  explicit TkvDBFields(TkvDataSetBase* dataSet = nullptr);
  virtual ~TkvDBFields();
  TkvDBFields(const TkvDBFields&) = delete;
  TkvDBFields& operator=(const TkvDBFields&) = delete;

  TkvDataSetBase* DataSet() const { return FDataSet; }
  void SetDataSet(TkvDataSetBase* dataSet) { FDataSet = dataSet; }
  bool TypeCasts = true;
  bool AllowEmptyName = true;
  QString NullText;  // literal of a null field when not empty (COPY uses "\N")

  int Count() const { return static_cast<int>(FItems.size()); }
  TkvDBField* Fields(int index) const;  // raises KvExceptionInvalidIndex
  TkvDBField* operator[](int index) const { return Fields(index); }
  TkvDBField* FindField(const QString& name, bool raiseIfMissing = false) const;
  TkvDBField* FieldByName(const QString& name) const { return FindField(name, true); }
  int IndexOf(const TkvDBField* field) const;

  TkvDBField* Add(const QString& name) { return AddField(name, kvftNone, false); }
  TkvDBField* AddTyped(const QString& name, uint8_t code) { return AddField(name, code, false); }
  TkvDBField* AddField(const QString& name, uint8_t code, bool required);
  void Clear();
  void ClearValues();
  void ResetValues();
  void DefineFields(const TkvFieldDef* defs);

  TkvDBField* SetBoolean(const QString& name, bool value);
  TkvDBField* SetSmallInt(const QString& name, const kvInt& value);
  TkvDBField* SetInteger(const QString& name, const kvInt& value);
  TkvDBField* SetBigInt(const QString& name, const kvInt64& value);
  TkvDBField* SetDouble(const QString& name, const kvDouble& value);
  TkvDBField* SetTimeStamp(const QString& name, TDateTime value);
  TkvDBField* SetText(const QString& name, const QString& value);
  // A text bound beside the statement, never written into it (TkvDBField::Bound).
  TkvDBField* SetBoundText(const QString& name, const QString& value);
  TkvDBField* SetUUID(const QString& name, const QString& value);
  TkvDBField* SetInet(const QString& name, const QString& value);
  TkvDBField* SetJSON(const QString& name, const QString& value);
  TkvDBField* SetBytes(const QString& name, const QByteArray& value);
  TkvDBField* SetStream(const QString& name, QIODevice* stream);
  // A field of the column's type holding the server's text of it (see
  // TkvDBField::SetServerText); a query fills a field set from a result row this way.
  TkvDBField* SetServerValue(const QString& name, uint8_t code, const QString& text, bool isNull);

  QString GetValuesText() const;       // literals joined by ","
  QString GetNamesText() const;        // names joined by ","
  QString GetNamedValuesText() const;  // name=literal joined by ",", "id" left out
  QString SaveToText() const;          // name=AsString lines, each ending CR LF
  void LoadFromText(const QString& text);

  bool GetBoolDef(const QString& name, bool defaultValue) const;
  kvInt GetInt(const QString& name) const;
  kvDouble GetDouble(const QString& name) const;
  kvDouble GetDoubleDef(const QString& name, const kvDouble& defaultValue) const;

protected:
  // A descendant may supply its own field object; none gives a plain TkvDBField.
  virtual void CreateFieldObject(TkvDBField*& field) { field = nullptr; }
  virtual void FieldAdding(const QString& name, uint8_t code, bool& allow) {}

private:
  std::vector<std::unique_ptr<TkvDBField>> FItems;
  TkvDataSetBase* FDataSet = nullptr;
  TkvDictNamedObject<TkvDBField> FNames;
};

// "oper_id_user" (uuid) and "oper_ip" (inet): who writes, from where (the application's
// user and address).
void SetOperatorFields(TkvDBFields* fields);
