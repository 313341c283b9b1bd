/*
 * Keeps a server-side option as a table row: loads it from a data set, reads its text value as a
 * number or boolean, and sends the value back through a server function. ReadFields fills the row
 * and picks the display function, the value setters signal changes, and SaveToServer sends the
 * value held at that moment. The operator's id, address and connection come from the owning option
 * table if there is one, otherwise from the application. Ids that go into statement text are
 * checked first.
 */
#include "ui/data/kv_useroption.h"

#include <memory>

#include "core/kv_application.h"
#include "core/kv_convert.h"
#include "core/kv_guid.h"
#include "db/kv_connection.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "db/kv_tablesql.h"
#include "platform/sysutils.h"
#include "ui/data/kv_useroptiontable.h"

namespace kv_useroption_impl {
const QString NotAUuid = QStringLiteral("Идентификатор '%s' не является UUID.");
const QString ReferenceSelect =
    QStringLiteral("SELECT * FROM sh_systems.fn_kv_options_reference('$OPER_USER_ID$', '$ITEM_ID$');");
const QString SaveSQL = QStringLiteral("SELECT sh_systems.fn_user_options_u($VALUES$);");
const QString FieldName = QStringLiteral("name");
const QString FieldDescription = QStringLiteral("description");
const QString FieldVal = QStringLiteral("val");
const QString FieldValDisplay = QStringLiteral("val_display");
const QString FieldDataType = QStringLiteral("data_type");
const QString FieldClassKv = QStringLiteral("class_kv");
const QString FieldRead = QStringLiteral("read");
const QString FieldIsSetUserValue = QStringLiteral("is_set_user_value");
const QString FieldValue = QStringLiteral("value");
}  // namespace kv_useroption_impl

void CheckUserOptionUuid(const QString& id) {
  if (id.isEmpty() || IsGUIDText(id))
    return;
  // 38 is the 36 characters of a uuid text plus two braces; the part between the braces is what
  // gets checked.
  if (id.size() == 38 && id.front() == QLatin1Char('{') && id.back() == QLatin1Char('}') &&
      IsGUIDText(id.mid(1, 36)))
    return;
  throw Exception(Format(kv_useroption_impl::NotAUuid, {id}));
}

// ---------------------------------------------------------------- TkvUOValue

QString TkvUOValue::GetDisplayName() const {
  if (!FDisplayText.isEmpty())
    return FDisplayText;
  return const_cast<TkvUOValue*>(this)->GetID();
}

void TkvUOValue::ReadFields(TkvDataSet* dataSet) {
  SetID(dataSet->GetString(sqlFieldID));
  FDisplayText = dataSet->GetString(kv_useroption_impl::FieldName);
}

void TkvUOValue::WriteFields(TkvDBFields* fields) {
  fields->SetUUID(sqlFieldID, GetID());
  fields->SetText(kv_useroption_impl::FieldName, FDisplayText);
}

// ---------------------------------------------------------------- TkvUserOption

TkvUserOption::~TkvUserOption() = default;

// An equal value returns early, so no change is signalled. The display value is not touched, and
// if it is not empty GetDisplayValue goes on returning it.
void TkvUserOption::SetValue(const QString& value) {
  if (value == FValue)
    return;
  FValue = value;
  DoChanged();
}

void TkvUserOption::SetDisplayValue(const QString& value) {
  if (value == FDisplayValue)
    return;
  FDisplayValue = value;
  DoChanged();
}

QString TkvUserOption::GetDisplayValue() const {
  if (!FDisplayValue.isEmpty())
    return FDisplayValue;
  if (FDisplayFunction)
    return FDisplayFunction(FValue);
  return FValue;
}

// Text that does not parse is treated like an empty one: "12" gives 12, while "abc" gives null.
kvInt TkvUserOption::GetIntValue() {
  kvInt result;
  int value = 0;
  if (!FValue.isEmpty() && TryTextToInt(FValue, value))
    result = value;
  return result;
}

int TkvUserOption::GetIntValue() const {
  // The cast selects the non-const overload. Without it this const method would call itself
  // without end. In the result a stored "-1" looks the same as null.
  const kvInt value = const_cast<TkvUserOption*>(this)->GetIntValue();
  return value.IsNull() ? -1 : value.Value();
}

kvDouble TkvUserOption::GetDoubleValue() const {
  kvDouble result;
  double value = 0.0;
  if (!FValue.isEmpty() && TryTextToFloat(FValue, value))
    result = value;
  return result;
}

// Anything else, an empty text included, reads as false.
bool TkvUserOption::IsTrueText(const QString& value) {
  return value.compare(sqlTrue, Qt::CaseInsensitive) == 0 ||
         value.compare(QLatin1String("t"), Qt::CaseInsensitive) == 0;
}

QString TkvUserOption::BoolDisplayText(const QString& value) { return BoolToText(IsTrueText(value)); }

kvBool TkvUserOption::GetBoolValue() const { return kvBool(IsTrueText(FValue)); }

// Goes through SetValue, so the change is signalled, and stores the same sqlTrue text that
// IsTrueText compares with.
void TkvUserOption::SetBoolValue(const kvBool& value) { SetValue(value.Value() ? sqlTrue : sqlFalse); }

bool TkvUserOption::IsDataType(const QString& dataType) const {
  return !FDataType.isEmpty() && FDataType.compare(dataType, Qt::CaseInsensitive) == 0;
}

// Null when the row is in no table or in one of another type; the Oper methods below then fall
// back to the application's values.
TkvUserOptionTable* TkvUserOption::OptionTable() const {
  return dynamic_cast<TkvUserOptionTable*>(GetTable());
}

QString TkvUserOption::OperUserId() const {
  if (TkvUserOptionTable* table = OptionTable())
    return table->OperUserId();
  return KvCurrentUserId();
}

QString TkvUserOption::OperClientIP() const {
  if (TkvUserOptionTable* table = OptionTable())
    return table->ClientIP();
  return KvCurrentClientIP();
}

TkvConnection* TkvUserOption::OperConnection() const {
  if (TkvUserOptionTable* table = OptionTable())
    return table->OperConnection();
  TkvApplication* app = KvApplicationIfExists();
  return app ? app->Connection() : nullptr;
}

TkvUOReferenceTable* TkvUserOption::GetReferenceTable() {
  // The table is built once with the ids of that moment, and later calls return it even if the
  // row's id has changed. It belongs to this row. FReferenceTable is assigned last, so when an id
  // check throws it stays empty and the next call tries again.
  if (!FReferenceTable) {
    const QString operUserId = OperUserId();
    const QString itemId = GetID();
    CheckUserOptionUuid(operUserId);
    CheckUserOptionUuid(itemId);
    QString sql = ReplaceSQLID(kv_useroption_impl::ReferenceSelect, sqlvOperUserID, operUserId);
    sql = ReplaceSQLID(sql, sqlvItemID, itemId);
    auto table = TkvTable::Create<TkvUOReferenceTable>();
    table->GetSQL()->SetSelect(sql);
    table->SetConnection(OperConnection());
    FReferenceTable = std::move(table);
  }
  return FReferenceTable.get();
}

void TkvUserOption::SaveToServer() {
  // The server stores the value for the user of the session's var.id_user. Another
  // table loaded on the same connection since (an administrator's user editor) has
  // moved it, so the row names its user again.
  QString sql = kv_useroption_impl::SaveSQL;
  // A row outside an option table sends only the save statement, which leaves the session's user
  // as it is.
  if (TkvUserOptionTable* table = OptionTable()) {
    CheckUserOptionUuid(table->UserId());
    sql = ReplaceSQLID(sqlPreludeUser, sqlvUserID, table->UserId()) + sql;
  }
  // The unique_ptr releases the query even when ExecValues throws.
  auto query = std::make_unique<TkvQuery>(nullptr, OperConnection());
  TkvDBFields* fields = query->Fields();
  fields->SetUUID(sqlFieldOperIDUser, OperUserId());
  fields->SetInet(sqlFieldOperIP, OperClientIP());
  fields->SetUUID(sqlFieldID, GetID());
  fields->SetText(kv_useroption_impl::FieldValue, FValue);
  query->ExecValues(sql);
}

QString TkvUserOption::GetDisplayName() const { return FDescription.isEmpty() ? FKey : FDescription; }

void TkvUserOption::ReadFields(TkvDataSet* dataSet) {
  using namespace kv_useroption_impl;
  // Cleared first, so a function set earlier does not survive a reload; only a boolean option gets
  // one again below.
  FDisplayFunction = nullptr;
  SetID(dataSet->GetString(sqlFieldID));
  FKey = dataSet->GetString(FieldName);
  FDescription = dataSet->GetString(FieldDescription);
  // Assigned directly instead of through SetValue, which would signal a change while the row is
  // loading.
  FValue = dataSet->GetString(FieldVal);
  FDisplayValue = dataSet->GetString(FieldValDisplay);
  FDataType = dataSet->GetString(FieldDataType);
  FClassKv = dataSet->GetString(FieldClassKv);
  FRead = dataSet->GetBool(FieldRead);
  // The column says whether writing is allowed while the state says the opposite, so the flag is
  // inverted here and back again in WriteFields.
  SetState(isReadOnly, !dataSet->GetBool(sqlFieldWrite));
  // not among the written fields: a row read back from its own written form has none
  FIsSetUserValue = dataSet->GetBoolDef(FieldIsSetUserValue, kvBool(false)).Value();
  // Must come after FDataType has been read, since the test depends on it.
  if (IsDataType(uoTypeBoolean))
    FDisplayFunction = &TkvUserOption::BoolDisplayText;
}

// Uses the column names ReadFields expects, so a written row can be loaded again.
void TkvUserOption::WriteFields(TkvDBFields* fields) {
  using namespace kv_useroption_impl;
  fields->SetUUID(sqlFieldID, GetID());
  fields->SetText(FieldName, FKey);
  fields->SetText(FieldDescription, FDescription);
  fields->SetText(FieldVal, FValue);
  fields->SetText(FieldValDisplay, FDisplayValue);
  fields->SetText(FieldDataType, FDataType);
  fields->SetText(FieldClassKv, FClassKv);
  fields->SetBoolean(FieldRead, FRead);
  fields->SetBoolean(sqlFieldWrite, !HasState(isReadOnly));
}
