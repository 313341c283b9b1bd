/*
 * Keeps the application's catalogue of typical people projections, loading it from a cache file or
 * the database and writing edited rows back. The accessor at the end hands out one table and, when
 * asked to open it, fills it from the cache first and from the database second. The table puts the
 * feature key in front of its select and write statements, and each row moves its own values in
 * ReadFields and WriteFields. Those two serve both the database and XML, and the table's reading
 * and writing states decide what differs.
 */
#include "models/evacuation/eteit/kv_eteitprojections.h"

#include <QPointer>

#include "calc/kv_cat_plottypes.h"
#include "core/kv_application.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "db/kv_table.h"
#include "platform/sysutils.h"

namespace kv_eteitprojections_impl {

const QString FieldNameMobilityGroup = QStringLiteral("name_mobility_group");
const QString FieldName = QStringLiteral("name");
const QString FieldDescription = QStringLiteral("description");
const QString FieldC = QStringLiteral("c");
const QString FieldProjection = QStringLiteral("people_projection");
const QString FieldA = QStringLiteral("a");
const QString FieldMobilityGroup = QStringLiteral("id_mobility_group");
const QString KeyReference = QStringLiteral("FF_REFERENCE");

// A QPointer turns null by itself when the table is destroyed, so it never dangles.
QPointer<T_kv_TypicalPeopleProjectionsTable> Instance;

// Null for a row without a table or in a table of another kind; callers must check.
TkvTable* TableOf(const TkvDBItem* item) { return dynamic_cast<TkvTable*>(item->GetTable()); }

// The user is on every handle already: only the feature key goes in front.
QString WithReferenceKey(const QString& sql) {
  // Only the prelude goes through the substitution; the statement is appended unchanged.
  return ReplaceSQLVariable(sqlPreludeOperKeyFF, sqlvOperKeyFF, KeyReference) + sql;
}

// The bound is exclusive: 0 itself is out of range, 0.001 is within it, and there is no upper
// limit.
void SetAboveZero(kvDouble& value) {
  TDoubleLimits* limits = value.GetLimits(true);
  limits->SetLower(0.0);
  limits->LowerInclusive = false;
  limits->ClearUpper();
  limits->MessageText.clear();
}

}  // namespace kv_eteitprojections_impl

// ---------------------------------------------------------------- one row

T_kv_TypicalPeopleProjection::T_kv_TypicalPeopleProjection(TCollection* collection) : TkvDBItem(collection) {
  using namespace kv_eteitprojections_impl;
  SetState(isAutoID, true);
  SetAboveZero(c);
  SetAboveZero(a);
  TDoubleLimits* limits = people_projection.GetLimits(true);
  limits->SetRange(0.022, true, 1.58, true);
  limits->MessageText.clear();
}

void T_kv_TypicalPeopleProjection::ReadFields(TkvDataSet* dataSet) {
  using namespace kv_eteitprojections_impl;
  SetID(dataSet->GetString(sqlFieldID));
  name_mobility_group = dataSet->GetString(FieldNameMobilityGroup);
  name = dataSet->GetString(FieldName);
  description = dataSet->GetString(FieldDescription);
  c = dataSet->GetDouble(FieldC);
  people_projection = dataSet->GetDouble(FieldProjection);
  a = dataSet->GetDouble(FieldA);
  id_mobility_group = dataSet->GetInt(FieldMobilityGroup);
  // A row outside a TkvTable, or one read from XML, is locked whatever the write field holds.
  // Otherwise only a write field that is present, not null and false locks the row: null leaves it
  // editable, and a missing field leaves the state as it was.
  TkvTable* table = TableOf(this);
  if (!table || table->HasState(TkvTable::tsReadingXML))
    SetState(isReadOnly, true);
  else if (dataSet->FieldExists(sqlFieldWrite))
    SetState(isReadOnly, !dataSet->IsNull(sqlFieldWrite) && !dataSet->GetBool(sqlFieldWrite));
}

void T_kv_TypicalPeopleProjection::WriteFields(TkvDBFields* fields) {
  using namespace kv_eteitprojections_impl;
  TkvTable* table = TableOf(this);
  // The two targets differ at both ends: operator fields go only to the database, the mobility
  // group's name only to the file.
  const bool toFile = table && table->HasState(TkvTable::tsWritingXML);
  if (!toFile)
    SetOperatorFields(fields);
  fields->SetUUID(sqlFieldID, GetID());
  fields->SetText(FieldName, name);
  fields->SetText(FieldDescription, description);
  fields->SetInteger(FieldMobilityGroup, id_mobility_group);
  fields->SetDouble(FieldA, a);
  fields->SetDouble(FieldC, c);
  fields->SetDouble(FieldProjection, people_projection);
  if (toFile)
    fields->SetText(FieldNameMobilityGroup, name_mobility_group);
}

// A source of another type is left to the base class. DoChanged comes last, when the copied fields
// already hold their new values.
void T_kv_TypicalPeopleProjection::DoAssign(TkvDBItem* source) {
  auto* other = dynamic_cast<T_kv_TypicalPeopleProjection*>(source);
  if (!other)
    return TkvDBItem::DoAssign(source);
  name_mobility_group = other->name_mobility_group;
  description = other->description;
  c = other->c;
  a = other->a;
  people_projection = other->people_projection;
  id_mobility_group = other->id_mobility_group;
  DoChanged();
}

// ---------------------------------------------------------------- the table

T_kv_TypicalPeopleProjectionsTable::T_kv_TypicalPeopleProjectionsTable(QObject* owner)
    : TkvTableTyped<T_kv_TypicalPeopleProjection>(
          owner, DefaultOptions | (1u << toCache) | (1u << toEditAfterAdd) | (1u << toRefreshAlways) |
                     (1u << toCacheFile)) {
  SetTableName(DBTableName);
  TTableSQL* sql = GetSQL();
  sql->SetSelect(SelectSQL);
  // Insert and update share one statement, which is why WriteItemToDB needs no branch for new
  // rows.
  sql->SetInsert(WriteSQL);
  sql->SetUpdate(WriteSQL);
  sql->SetDelete(DeleteSQL);
  if (TkvApplication* app = KvApplicationIfExists())
    SetCacheFileName(app->WorkRoot() + CacheName);
}

T_kv_TypicalPeopleProjection* T_kv_TypicalPeopleProjectionsTable::GetProjection(int index) const {
  return static_cast<T_kv_TypicalPeopleProjection*>(GetItem(index));
}

// An empty id gives null without a search.
T_kv_TypicalPeopleProjection* T_kv_TypicalPeopleProjectionsTable::FindProjection(const QString& id) const {
  return id.isEmpty() ? nullptr : dynamic_cast<T_kv_TypicalPeopleProjection*>(FindByID(id));
}

// Swaps the select and options for a single Refresh and puts both back even when it throws;
// otherwise later refreshes would keep loading the defaults.
void T_kv_TypicalPeopleProjectionsTable::ReloadDefaults() {
  const QString select = GetSQL()->Select();
  const uint32_t options = Options();
  const auto restore = [&] {
    GetSQL()->SetSelect(select);
    SetOptions(options);
  };
  GetSQL()->SetSelect(DefaultsSQL);
  SetOptions(options | (1u << toNoModDate));
  try {
    Refresh();
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

// The key is added to the query's text, not to the stored select, so repeated loads don't pile up
// prefixes. A null query goes to the base class as it is.
void T_kv_TypicalPeopleProjectionsTable::LoadFromQuery(TkvQuery* query) {
  using namespace kv_eteitprojections_impl;
  if (GetSQL()->Select().isEmpty())
    GetSQL()->SetSelect(SelectSQL);
  if (query) {
    query->SQL().clear();
    query->SQL().append(WithReferenceKey(GetSQL()->Select()));
  }
  TkvTableTyped<T_kv_TypicalPeopleProjection>::LoadFromQuery(query);
}

void T_kv_TypicalPeopleProjectionsTable::WriteItemToDB(TkvQuery* query, TkvDBItem* item, TkvDBFields* fields) {
  using namespace kv_eteitprojections_impl;
  if (!query || !item || !fields)
    return;
  query->ExecSQL(WithReferenceKey(BuildSQL(0, item, fields)));
  QString id;
  // The write statement must return the row's id; no result, no row, no such column or a null all
  // leave the string empty and end in SaveError.
  if (query->Result() && !query->Eof() && query->FieldIndex(sqlFieldID, false) >= 0 && !query->IsNull(sqlFieldID))
    id = query->GetString(sqlFieldID);
  if (id.isEmpty())
    throw Exception(SaveError);
  // The item takes the id the database returned, and only after the write has succeeded.
  item->SetID(id);
}

void T_kv_TypicalPeopleProjectionsTable::DeleteFromDB(TkvQuery* query, TkvDBItem* item) {
  // A row still marked new has nothing stored to delete.
  if (IsMemoryOnly() || !query || !item || item->HasState(TkvDBItem::isNew))
    return;
  TkvDBFields* fields = query->Fields();
  // The query's field set is reused, so values left from an earlier statement are dropped first.
  fields->Clear();
  SetOperatorFields(fields);
  fields->SetUUID(sqlFieldID, item->GetID());
  query->ExecSQL(BuildSQL(2, item, fields));
}

// ---------------------------------------------------------------- accessor

T_kv_TypicalPeopleProjectionsTable* GetTypicalPeopleProjections(bool open) {
  using namespace kv_eteitprojections_impl;
  // The lambda builds the table and gives it the application's connection.
  T_kv_TypicalPeopleProjectionsTable* table = KvApplicationTable(Instance, [] {
    auto* made = new T_kv_TypicalPeopleProjectionsTable();
    made->SetConnection(KvApplication()->Connection());
    return made;
  });
  if (!open || table->IsActive())
    return table;
  if (!table->CacheFileName().isEmpty())
    table->LoadFromCache();
  // Reached with an inactive table when the cache had no name or didn't activate it. Offline, the
  // table is returned still closed, so callers should check IsActive.
  if (!table->IsActive() && KvApplication()->Online())
    table->Open(false);
  return table;
}
