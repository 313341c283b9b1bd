/*
 * Keeps the references that reports cite in two tables of one entry type. The catalogue table
 * writes entries to the server and takes back their ids; the calculation's table holds rows copied
 * from catalogue entries, each with its own id and the entry's id in IDLiterature. Required
 * entries, id lists and stored rows all enter through AddFromCatalogue, which reuses a row already
 * there. SetCatalogue must therefore come before these calls.
 */
#include "models/industrial/kv_indliterature.h"

#include <memory>

#include "calc/kv_cat_plottypes.h"
#include "core/kv_application.h"
#include "core/kv_classfactory.h"
#include "core/kv_sharedtexts.h"
#include "db/kv_dataset.h"
#include "db/kv_dbcollection.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "models/industrial/kv_indstatements.h"
#include "platform/sysutils.h"

namespace kv_indliterature_impl {

// A QPointer, so it turns null by itself when the table is deleted.
QPointer<T_kv_LiteratureTable> Instance;

// The id of the row the server returned; empty when none.
QString ReturnedID(TkvQuery* query) {
  // No result, no row and no id column all give an empty text, which WriteItemToDB turns into an
  // error.
  if (!query->Result() || query->Eof() || query->FieldIndex(sqlFieldID, false) < 0) return QString();
  return query->GetString(sqlFieldID);
}

}  // namespace kv_indliterature_impl

// ---------------------------------------------------------------- one entry

T_kv_Literature::T_kv_Literature(TCollection* collection) : TkvDBItem(collection) { SetState(isAutoID, true); }

void T_kv_Literature::SetName(const QString& name) {
  if (name == Reference) return;
  Reference = name;
  DoChanged();
}

// IDLiterature and the id are not copied, so the target keeps its own link to the catalogue.
void T_kv_Literature::DoAssign(TkvDBItem* source) {
  auto* other = CheckObjectClass<T_kv_Literature>(source);
  Reference = other->Reference;
  Required = other->Required;
  DoChanged();
}

void T_kv_Literature::WriteFields(TkvDBFields* fields) {
  SetOperatorFields(fields);
  // A new entry goes without an id and receives the server's one in WriteItemToDB.
  if (!HasState(isNew)) fields->SetUUID(sqlFieldID, iasql::CheckedID(GetID()));
  fields->SetText(iasql::ColReference, Reference);
  fields->SetBoolean(iasql::ColRequired, Required.Value());
}

void T_kv_Literature::ReadFields(TkvDataSet* dataSet) {
  SetID(dataSet->GetString(sqlFieldID));
  Reference = dataSet->GetString(iasql::ColReference);
  // The null test comes first, so Required always ends up set after a read.
  Required = !dataSet->IsNull(iasql::ColRequired) && dataSet->GetBool(iasql::ColRequired);
}

// ---------------------------------------------------------------- tables

T_kv_CustomLiteratureTable::T_kv_CustomLiteratureTable(QObject* owner, uint32_t options)
    : TkvTable(owner, options, &kvMakeDBItem<T_kv_Literature>) {}

T_kv_LiteratureTable::T_kv_LiteratureTable(QObject* owner)
    : T_kv_CustomLiteratureTable(owner, DefaultOptions | (1u << toRefreshAfterPost) | (1u << toRefreshAfterDelete)) {
  SetTableName(ViewName);
  SetCaption(kvsLiterature);
  GetSQL()->SetSelect(iasql::LiteratureS);
}

void T_kv_LiteratureTable::LoadFromQuery(TkvQuery* query) {
  if (!query) return;
  query->SQL().clear();
  query->SQL() << iasql::CatalogueSelect(GetSQL()->Select());
  TkvTable::LoadFromQuery(query);
}

void T_kv_LiteratureTable::WriteItemToDB(TkvQuery* query, TkvDBItem* item, TkvDBFields* fields) {
  if (!query || !item) return;
  query->ExecSQL(iasql::FillValues(item->HasState(TkvDBItem::isNew) ? iasql::LiteratureI : iasql::LiteratureU, fields));
  const QString id = kv_indliterature_impl::ReturnedID(query);
  if (id.isEmpty()) throw Exception(iasLiteratureSaveFailed);
  item->SetID(id);
}

void T_kv_LiteratureTable::DeleteFromDB(TkvQuery* query, TkvDBItem* item) {
  if (!query || !item) return;
  query->ExecSQL(iasql::FillDelete(iasql::LiteratureD, item->GetID()));
}

T_kv_CalcLiteratureTable::T_kv_CalcLiteratureTable(QObject* owner)
    : T_kv_CustomLiteratureTable(owner, DefaultOptions | (1u << toVirtual)) {
  SetCaption(kvsLiterature);
}

T_kv_LiteratureTable* T_kv_CalcLiteratureTable::CheckCatalogue() const {
  if (!FCatalogue) throw Exception(iasNoLiteratureCatalogue);
  return FCatalogue.data();
}

// Compares the entry's id in IDLiterature, not the row's own id.
T_kv_Literature* T_kv_CalcLiteratureTable::FindByLiterature(const QString& id) const {
  for (int i = 0; i < GetCount(); ++i)
    if (GetItem(i)->IDLiterature == id) return GetItem(i);
  return nullptr;
}

T_kv_Literature* T_kv_CalcLiteratureTable::AddFromCatalogue(T_kv_Literature* entry) {
  // Tested before the entry, so a missing catalogue raises even for a null entry.
  CheckCatalogue();
  if (!entry) return nullptr;
  const QString id = entry->GetID();
  T_kv_Literature* row = FindByLiterature(id);
  // A row already present is returned as it stands; its text is not refreshed from the catalogue.
  if (!row) {
    row = static_cast<T_kv_Literature*>(AddItem());
    row->IDLiterature = id;
    row->Reference = entry->Reference;
    row->Required = entry->Required;
    // The fields were set directly, past SetName, so the change is announced once here for all of
    // them.
    row->DoChanged();
  }
  SetCurrent(row);
  return row;
}

int T_kv_CalcLiteratureTable::AddRequired() {
  T_kv_LiteratureTable* catalogue = CheckCatalogue();
  for (int i = 0; i < catalogue->GetCount(); ++i) {
    T_kv_Literature* entry = catalogue->GetItem(i);
    if (entry->Required.Value()) AddFromCatalogue(entry);
  }
  // Counts the whole catalogue, not the additions: ten entries with three required give 10.
  return catalogue->GetCount();
}

int T_kv_CalcLiteratureTable::SyncWithList(const QStringList& ids) {
  T_kv_LiteratureTable* catalogue = CheckCatalogue();
  // Runs backwards so that a deletion does not shift the rows still to be visited. With rows A and
  // B and ids A and C, B goes, C is added, A keeps its row and its id, and the result is 2.
  for (int i = GetCount() - 1; i >= 0; --i)
    if (!ids.contains(GetItem(i)->IDLiterature)) DeleteItemEx(GetItem(i), dmFree, true, cmNoAsk);
  for (const QString& id : ids)
    if (auto* entry = dynamic_cast<T_kv_Literature*>(catalogue->FindByID(id))) AddFromCatalogue(entry);
  return GetCount();
}

void T_kv_CalcLiteratureTable::LoadForCalculation(TkvQuery* query, const QString& calcID) {
  GetSQL()->SetSelect(iasql::FillID(iasql::CalcLiteratureS, calcID));
  // LoadFromQuery only adds rows, so those of the previous calculation must go first.
  Clear();
  LoadFromQuery(query);
}

void T_kv_CalcLiteratureTable::LoadFromQuery(TkvQuery* query) {
  if (!query) return;
  T_kv_LiteratureTable* catalogue = CheckCatalogue();
  query->ExecSQL(GetSQL()->Select());
  if (!query->Active()) return;
  while (!query->Eof()) {
    // The new row takes the stored record's id in place of its own, and SaveToServer later writes
    // under that same id.
    if (auto* entry = dynamic_cast<T_kv_Literature*>(catalogue->FindByID(query->GetString(iasql::ColIDLiterature))))
      AddFromCatalogue(entry)->SetID(query->GetString(sqlFieldID));
    query->Next();
  }
}

bool T_kv_CalcLiteratureTable::SaveToServer(TkvQuery* query, const QString& calcID) {
  query->SQL().clear();
  // The statement text was emptied just above, so a query reused from earlier work is left with
  // nothing to run.
  if (GetCount() == 0) return true;
  TkvDBFields* fields = query->Fields();
  for (int i = 0; i < GetCount(); ++i) {
    T_kv_Literature* row = GetItem(i);
    // The field set is shared by all rows and must be emptied for each; FillValues has already
    // turned the previous row into text.
    fields->Clear();
    fields->SetUUID(sqlFieldOperIDUser, iasql::CheckedID(KvCurrentUserId()));
    fields->SetUUID(sqlFieldID, iasql::CheckedID(row->GetID()));
    fields->SetUUID(sqlFieldIDCalc, iasql::CheckedID(calcID));
    fields->SetUUID(iasql::ColIDLiterature, iasql::CheckedID(row->IDLiterature));
    query->SQL() << iasql::FillValues(iasql::CalcLiteratureIU, fields);
  }
  // Three rows have made three statements by now, sent together in this one call.
  query->Open();
  return true;
}

T_kv_LiteratureTable* GetLiteratureTable() {
  return KvApplicationTable(kv_indliterature_impl::Instance, [] {
    // The table is made without an owner and gets its connection before anyone receives it.
    auto* made = new T_kv_LiteratureTable();
    made->SetConnection(KvApplication()->Connection());
    return made;
  });
}
