/*
 * Keeps the stored queries in one shared table and maps each between its database row, its XML
 * form and memory. The table supplies the SQL and the connection, while the items read and write
 * their own fields. The acting user is put into the select at each load, so the text held by the
 * table keeps its placeholder.
 */
#include "admin/kv_queries.h"

#include "core/kv_application.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"

namespace kv_queries_impl {

const QString FieldID = QStringLiteral("id");
const QString FieldName = QStringLiteral("name");
const QString FieldDescription = QStringLiteral("description");
const QString FieldSqlQuery = QStringLiteral("sql_query");

TkvQueriesTable* GQueriesTable = nullptr;

}  // namespace kv_queries_impl

TkvQueriesItem::TkvQueriesItem(TCollection* collection) : TkvDBItem(collection) {}

void TkvQueriesItem::SetName(const QString& name) {
  if (name == FName) return;
  FName = name;
  Changed();
}

void TkvQueriesItem::ReadFields(TkvDataSet* dataSet) {
  using namespace kv_queries_impl;
  SetID(dataSet->GetString(FieldID));
  // Assigned directly and not through SetName, so that loading a row does not mark it changed.
  FName = dataSet->GetString(FieldName);
  Description = dataSet->GetString(FieldDescription);
  SqlQuery = dataSet->GetString(FieldSqlQuery);
}

void TkvQueriesItem::WriteFields(TkvDBFields* fields) {
  using namespace kv_queries_impl;
  auto* table = dynamic_cast<TkvTable*>(GetTable());
  // XML leaves out the operator and always carries the id. A new query sent to the database has no
  // id yet, as the insert gets it from the server's sequence.
  const bool toXML = table && table->HasState(TkvTable::tsWritingXML);
  if (!toXML) SetOperatorFields(fields);
  if (toXML || !HasState(isNew)) fields->SetUUID(FieldID, GetID());
  fields->SetText(FieldName, FName);
  fields->SetText(FieldDescription, Description);
  fields->SetText(FieldSqlQuery, SqlQuery);
}

void TkvQueriesItem::DoAssign(TkvDBItem* source) {
  auto* other = dynamic_cast<TkvQueriesItem*>(source);
  // A source of another type is left to the base class. Between two queries the three texts are
  // copied, but not the id.
  if (!other) return TkvDBItem::DoAssign(source);
  FName = other->FName;
  Description = other->Description;
  SqlQuery = other->SqlQuery;
}

TkvQueriesTable::TkvQueriesTable(QObject* owner)
    : TkvTableTyped<TkvQueriesItem>(owner, DefaultOptions | (1u << toEditAfterAdd) | (1u << toRefreshAlways)) {
  SetTableName(kvqueries::TableName);
  TTableSQL* sql = GetSQL();
  sql->SetSelect(kvqueries::SelectSQL);
  sql->SetInsert(kvqueries::InsertSQL);
  sql->SetUpdate(kvqueries::UpdateSQL);
  sql->SetDelete(kvqueries::DeleteSQL);
}

TkvQueriesTable::~TkvQueriesTable() {
  // Without this reset GetQueriesTable would hand out a destroyed table; with it, the next call
  // makes a new one.
  if (kv_queries_impl::GQueriesTable == this) kv_queries_impl::GQueriesTable = nullptr;
}

TkvConnection* TkvQueriesTable::GetConnection() const {
  TkvApplication* app = KvApplicationIfExists();
  return app ? app->Connection() : nullptr;
}

void TkvQueriesTable::LoadFromQuery(TkvQuery* query) {
  if (query) {
    query->SQL().clear();
    // Must come before the base call, which receives the query with this text.
    query->SQL().append(ReplaceSQLID(GetSQL()->Select(), sqlvUserID, KvCurrentUserId()));
  }
  TkvTableTyped<TkvQueriesItem>::LoadFromQuery(query);
}

TkvQueriesTable* GetQueriesTable(bool create) {
  if (!kv_queries_impl::GQueriesTable && create)
    kv_queries_impl::GQueriesTable = new TkvQueriesTable(KvApplicationIfExists());
  return kv_queries_impl::GQueriesTable;
}
