// Writing a table's rows back to the server: single rows, batches of changed rows,
// the deletes of kept rows, and binary COPY uploads.

#include "db/kv_table.h"

#include <vector>

#include "db/kv_connection.h"
#include "db/kv_dbfields.h"
#include "db/kv_dbwriters.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "platform/sysutils.h"

namespace kv_tablewrite_impl {

// Without a connection the list is empty, so a statement can still be built from its template.
QStringList VariablesOf(const TkvConnection* connection) {
  return connection ? connection->Variables() : QStringList();
}

void MarkStored(TkvDBItem* item) {
  item->SetState(TkvDBItem::isNew, false);
  item->SetState(TkvDBItem::isModified, false);
}

}  // namespace kv_tablewrite_impl

void TkvTable::EnumItems(TKvTableEnum* visitor) {
  if (!visitor) return;
  for (int i = 0; i < FItems->Count(); ++i) visitor->Process(FItems->GetItem(i));
}

void TkvTable::EnumDeletedItems(TKvTableEnum* visitor) {
  if (!visitor || !FDeletedItems) return;
  for (int i = 0; i < FDeletedItems->Count(); ++i) visitor->Process(FDeletedItems->GetItem(i));
}

// Rows to store and kept deleted rows go through one writer. Mode must be switched before the
// second pass, or the deleted rows would be handled as rows to store. FDeletedItems itself is left
// as it is here; ApplyDeletes is the method that empties it.
int TkvTable::WriteItems(bool all, bool withDeleted) {
  CheckConnection();
  TDBItemsWriter writer(GetConnection());
  const TTableSQL* sql = GetSQL();
  writer.InsertSQL = sql->Insert();
  writer.UpdateSQL = sql->Update();
  writer.DeleteSQL = sql->Delete();
  writer.Mode = all ? TDBItemsWriter::wmAll : TDBItemsWriter::wmChanged;
  EnumItems(&writer);
  if (withDeleted) {
    writer.Mode = TDBItemsWriter::wmDelete;
    EnumDeletedItems(&writer);
  }
  writer.Flush();
  return writer.Count;
}

int TkvTable::ApplyDeletes() {
  if (DeletedCount() == 0) return 0;
  CheckConnection();
  TDBItemsWriter writer(GetConnection());
  for (int i = 0; i < FDeletedItems->Count(); ++i) {
    TkvDBItem* item = FDeletedItems->GetItem(i);
    // A row that is still new was not stored on the server, so it needs no statement and is just
    // freed below. With three kept rows, one of them new, two delete statements are added.
    if (!item->HasState(TkvDBItem::isNew)) writer.AddLine(BuildDeleteSQL(item), item);
  }
  const int count = writer.Count;
  writer.Flush();  // raises on failure: the kept rows stay for another try
  FreeDeleted();
  return count;
}

// With onlyNew, rows without the isNew state are passed over: of five rows with two new ones, two
// are sent and 2 is returned. The list is appended to, not cleared, and gets pointers to rows that
// FItems still holds.
int TkvTable::UploadByCopy(bool onlyNew, bool markStored, std::vector<TkvDBItem*>* list) {
  CheckActive();
  CheckWritable();
  CheckTableName();
  CheckConnection();
  if (GetCount() == 0) return 0;
  TBinCopyWriter copy(FTableName, GetConnection());
  std::vector<TkvDBItem*> sent;
  for (int i = 0; i < FItems->Count(); ++i) {
    TkvDBItem* item = FItems->GetItem(i);
    if (onlyNew && !item->HasState(TkvDBItem::isNew)) continue;
    copy.Process(item);
    sent.push_back(item);
  }
  copy.Flush();  // a server error raises here; rows not marked, list not filled
  for (TkvDBItem* item : sent) {
    if (markStored) kv_tablewrite_impl::MarkStored(item);
    if (list) list->push_back(item);
  }
  return static_cast<int>(sent.size());
}

// Kind 0 is insert, 1 update, 2 delete. An unknown kind or an empty template gives an empty
// string, which WriteItemToDB and DeleteFromDB take as nothing to execute.
QString TkvTable::BuildSQL(int kind, TkvDBItem* item, TkvDBFields* fields) {
  const TTableSQL* sql = GetSQL();
  QString sqlTemplate;
  switch (kind) {
    case 0: sqlTemplate = sql->Insert(); break;
    case 1: sqlTemplate = sql->Update(); break;
    case 2: sqlTemplate = sql->Delete(); break;
    default: break;
  }
  if (sqlTemplate.isEmpty()) return QString();
  return FillRowTemplate(sqlTemplate, FTableName, item, fields, kv_tablewrite_impl::VariablesOf(GetConnection()));
}

QString TkvTable::BuildDeleteSQL(TkvDBItem* item) {
  return BuildRowDeleteSQL(FTableName, GetSQL()->Delete(), item, kv_tablewrite_impl::VariablesOf(GetConnection()));
}

void TkvTable::WriteItem(TkvDBItem* item) {
  if (!item) return;
  CheckConnection();
  TkvQuery query(nullptr, GetConnection());
  TkvDBFields* fields = query.Fields();
  // The row's values must be in the fields before WriteItemToDB, which fills the template from
  // them.
  item->WriteFields(fields);
  WriteItemToDB(&query, item, fields);
  // only reached when the server took the row
  kv_tablewrite_impl::MarkStored(item);
}

void TkvTable::WriteItemToDB(TkvQuery* query, TkvDBItem* item, TkvDBFields* fields) {
  if (!query || !item) return;
  // The state is read once, before the statement runs, because it decides both the template and
  // whether an ID is expected back.
  const bool isNew = item->HasState(TkvDBItem::isNew);
  const QString sql = BuildSQL(isNew ? 0 : 1, item, fields);
  if (sql.isEmpty()) return;
  query->ExecSQL(sql);
  // An insert may return a row with the key the server gave; the item then takes it as its ID.
  // When there is no such column, no row or a null, the item keeps the ID it had.
  if (isNew && query->Result() && !query->Eof() && query->FieldIndex(sqlFieldID, false) >= 0 &&
      !query->IsNull(sqlFieldID))
    item->SetID(query->GetString(sqlFieldID));
}

void TkvTable::DeleteFromDB(TkvQuery* query, TkvDBItem* item) {
  if (IsMemoryOnly() || !query || !item) return;
  const QString sql = BuildSQL(2, item, nullptr);
  if (!sql.isEmpty()) query->ExecSQL(sql);
}

// Without a handler the result is 0 and post keeps the caller's value.
int TkvTable::DoEditItem(TkvDBItem* item, bool& post) {
  int result = 0;
  if (OnEditItem) OnEditItem(item, result, post);
  return result;
}
