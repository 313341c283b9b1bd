/*
 * Keeps the fields in an ordered list that owns them, and a dictionary by name that only points
 * into that list. The typed setters all run through AddField, which asks the data set and then the
 * descendant for permission, reuses or creates the field and gives it its type; the setter then
 * stores the value in the field it got back. The text builders walk the list in order, so names
 * and literals line up by position. The Get readers look a field up by name and fall back to a
 * default or null when it is missing.
 */
#include "db/kv_dbfields.h"

#include "db/kv_sqltemplate.h"

#include "core/kv_application.h"

#include <QStringList>

#include "core/kv_exception.h"
#include "core/kv_sharedtexts.h"
#include "db/kv_dbfieldtext.h"

TkvDBFields::TkvDBFields(TkvDataSetBase* dataSet) : FDataSet(dataSet) {}

TkvDBFields::~TkvDBFields() { Clear(); }

TkvDBField* TkvDBFields::Fields(int index) const {
  // Checked while the index is still signed: a negative one cast to size_t would become a huge
  // position.
  if (index < 0 || index >= Count()) throw KvExceptionInvalidIndex(index);
  return FItems[size_t(index)].get();
}

TkvDBField* TkvDBFields::FindField(const QString& name, bool raiseIfMissing) const {
  // An empty name is not looked up and gives nullptr even with raiseIfMissing, so FieldByName can
  // return null for it.
  if (name.isEmpty()) return nullptr;
  TkvDBField* field = FNames.value(name, nullptr);
  if (!field && raiseIfMissing) throw Exception(Format(kvsUnknownFieldName, {name}));
  return field;
}

int TkvDBFields::IndexOf(const TkvDBField* field) const {
  for (size_t k = 0; k < FItems.size(); ++k)
    if (FItems[k].get() == field) return int(k);
  return -1;
}

TkvDBField* TkvDBFields::AddField(const QString& name, uint8_t code, bool required) {
  if (name.isEmpty() && !AllowEmptyName) throw Exception(dbsNoFieldName);
  bool allow = true;
  if (FDataSet) FDataSet->FieldAdding(this, name, allow, code);
  // The descendant is asked only when the data set has not refused. Both run before anything is
  // changed, so a refusal leaves the set as it was.
  if (allow) FieldAdding(name, code, allow);
  if (!allow) throw Exception(dbsFieldAddFailed);

  TkvDBField* field = name.isEmpty() ? nullptr : FNames.value(name, nullptr);
  if (field) {
    // A known name keeps its object and its place in the order, so pointers handed out earlier
    // stay valid and setting the same name twice does not give two columns.
    field->Clear();
    field->Modified = true;
  } else {
    // checked before the field is appended, so a refused name leaves no half-added field
    if (FNames.contains(name)) throw Exception(Format(dbsDuplicateField, {name}));
    TkvDBField* made = nullptr;
    CreateFieldObject(made);
    // The unique_ptr takes the object at once, so it is freed if a later step throws before the
    // list owns it.
    std::unique_ptr<TkvDBField> owned(made ? made : new TkvDBField);
    field = owned.get();
    field->FOwner = this;
    field->FName = name;
    FItems.push_back(std::move(owned));
    FNames.insert(name, field);
  }
  field->SetType(code);
  // Only a field added without a type (kvftNone) stays open to a change of type.
  field->AllowTypeChange = code == kvftNone;
  field->Required = required;
  return field;
}

void TkvDBFields::Clear() {
  // Fields are detached first, so none points to this set while it is being destroyed.
  for (auto& field : FItems) field->FOwner = nullptr;
  FItems.clear();
  FNames.clear();
}

void TkvDBFields::ClearValues() {
  for (auto& field : FItems) field->Clear();
}

void TkvDBFields::ResetValues() {
  for (auto& field : FItems) {
    // Clear comes first, so Modified ends up false whatever clearing does to it.
    field->Clear();
    field->Modified = false;
  }
}

void TkvDBFields::DefineFields(const TkvFieldDef* defs) {
  Clear();
  if (!defs) return;
  // A null or empty name ends the table; a null table just leaves the set empty.
  for (const TkvFieldDef* d = defs; d->Name && d->Name[0]; ++d)
    AddField(QString::fromUtf16(d->Name), d->TypeCode, d->Required);
}

TkvDBField* TkvDBFields::SetBoolean(const QString& name, bool value) {
  TkvDBField* f = AddTyped(name, kvftBoolean);
  f->SetBool(value);
  return f;
}

TkvDBField* TkvDBFields::SetSmallInt(const QString& name, const kvInt& value) {
  TkvDBField* f = AddTyped(name, kvftSmallInt);
  f->SetSmallInt(value);
  return f;
}

TkvDBField* TkvDBFields::SetInteger(const QString& name, const kvInt& value) {
  TkvDBField* f = AddTyped(name, kvftInteger);
  f->SetInteger(value);
  return f;
}

TkvDBField* TkvDBFields::SetBigInt(const QString& name, const kvInt64& value) {
  TkvDBField* f = AddTyped(name, kvftBigInt);
  f->SetInt64(value);
  return f;
}

TkvDBField* TkvDBFields::SetDouble(const QString& name, const kvDouble& value) {
  TkvDBField* f = AddTyped(name, kvftDouble);
  f->SetDouble(value);
  return f;
}

TkvDBField* TkvDBFields::SetTimeStamp(const QString& name, TDateTime value) {
  TkvDBField* f = AddTyped(name, kvftTimeStamp);
  f->SetDateTime(value);
  return f;
}

TkvDBField* TkvDBFields::SetText(const QString& name, const QString& value) {
  TkvDBField* f = AddTyped(name, kvftText);
  f->SetText(value);
  return f;
}

TkvDBField* TkvDBFields::SetBoundText(const QString& name, const QString& value) {
  TkvDBField* f = SetText(name, value);
  f->Bound = true;
  return f;
}

TkvDBField* TkvDBFields::SetUUID(const QString& name, const QString& value) {
  TkvDBField* f = AddTyped(name, kvftUUID);
  f->SetUUID(value);
  return f;
}

TkvDBField* TkvDBFields::SetInet(const QString& name, const QString& value) {
  TkvDBField* f = AddTyped(name, kvftInet);
  f->SetInet(value);
  return f;
}

TkvDBField* TkvDBFields::SetJSON(const QString& name, const QString& value) {
  TkvDBField* f = AddTyped(name, kvftJSON);
  f->SetJSON(value);
  return f;
}

TkvDBField* TkvDBFields::SetBytes(const QString& name, const QByteArray& value) {
  TkvDBField* f = AddTyped(name, kvftBytea);
  // Copied, because the caller's array may be gone before the field is used.
  f->SetBytes(value.constData(), int(value.size()), true);
  return f;
}

TkvDBField* TkvDBFields::SetStream(const QString& name, QIODevice* stream) {
  TkvDBField* f = AddTyped(name, kvftBytea);
  f->SetStream(stream);
  return f;
}

TkvDBField* TkvDBFields::SetServerValue(const QString& name, uint8_t code, const QString& text, bool isNull) {
  // The field gets the storage type, but the text is still read by the column's own code: a date
  // column becomes a timestamp field whose text is parsed as a date.
  TkvDBField* f = AddTyped(name, TkvDBField::StorageType(code));
  f->SetServerText(code, text, isNull);
  return f;
}

// Walks the same list as GetNamesText, so the n-th literal belongs to the n-th name.
QString TkvDBFields::GetValuesText() const {
  QStringList parts;
  parts.reserve(Count());
  for (const auto& field : FItems) parts.append(field->GetSQLValue());
  return parts.join(QLatin1Char(','));
}

QString TkvDBFields::GetNamesText() const {
  QStringList parts;
  parts.reserve(Count());
  for (const auto& field : FItems) parts.append(field->Name());
  return parts.join(QLatin1Char(','));
}

QString TkvDBFields::GetNamedValuesText() const {
  QStringList parts;
  for (const auto& field : FItems)
    if (field->Name() != QLatin1String("id")) parts.append(field->Name() + QLatin1Char('=') + field->GetSQLValue());
  return parts.join(QLatin1Char(','));
}

QString TkvDBFields::SaveToText() const {
  QString text;
  for (const auto& field : FItems) text += field->Name() + QLatin1Char('=') + field->AsString() + QStringLiteral("\r\n");
  return text;
}

void TkvDBFields::LoadFromText(const QString& text) {
  Clear();
  QString normalized = text;
  normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  const QStringList lines = normalized.split(QLatin1Char('\n'));
  for (const QString& line : lines) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // Skips lines without "=" or without a name before it. Only the first "=" splits, so "a=b=c"
    // gives field a the text "b=c"; "a=" gives a null field, and a repeated name keeps its last
    // value.
    if (eq <= 0) continue;
    SetText(line.left(eq), line.mid(eq + 1));
  }
}

bool TkvDBFields::GetBoolDef(const QString& name, bool defaultValue) const {
  const TkvDBField* f = FindField(name);
  return f ? f->AsBool().Value() : defaultValue;
}

kvInt TkvDBFields::GetInt(const QString& name) const {
  const TkvDBField* f = FindField(name);
  return f ? f->AsInteger() : kvInt();
}

kvDouble TkvDBFields::GetDouble(const QString& name) const {
  const TkvDBField* f = FindField(name);
  return f ? f->AsDouble() : kvDouble();
}

kvDouble TkvDBFields::GetDoubleDef(const QString& name, const kvDouble& defaultValue) const {
  const TkvDBField* f = FindField(name);
  // The default stands in for a missing field only; a field that is present but null gives what
  // AsDouble returns.
  return f ? f->AsDouble() : defaultValue;
}

void SetOperatorFields(TkvDBFields* fields) {
  fields->SetUUID(sqlFieldOperIDUser, KvCurrentUserId());
  fields->SetInet(sqlFieldOperIP, KvCurrentClientIP());
}
