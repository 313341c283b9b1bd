/*
 * Keeps the shared tree of fire-safety measures and the subset picked for one calculation.
 * WriteFields turns a measure into column values and ReadFields does the reverse, while the
 * table's methods put those values into insert, update and delete statements. A calculation's
 * choice holds separate items of the same class, tied to catalogue rows by the id in IDActivity
 * and not by pointer, so a catalogue reload does not leave them dangling. The catalogue must be
 * set and loaded before LoadFromDataSet or SetSelection, because both look measures up in it and
 * drop what they cannot find.
 */
#include "models/industrial/kv_indmeasures.h"

#include <algorithm>

#include "calc/kv_cat_plottypes.h"
#include "core/kv_application.h"
#include "core/kv_sharedtexts.h"
#include "db/kv_dataset.h"
#include "db/kv_dbcollection.h"
#include "db/kv_dbfields.h"
#include "db/kv_dbitemtable.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "models/industrial/kv_indstatements.h"
#include "platform/sysutils.h"

namespace kv_indmeasures_impl {

QPointer<T_kv_ActivitysTable> Instance;

}  // namespace kv_indmeasures_impl

// ---------------------------------------------------------------- one measure

T_kv_Activity::T_kv_Activity(TCollection* collection) : TkvDBItem(collection) { SetState(isAutoID, true); }

void T_kv_Activity::SetName(const QString& name) {
  if (name == Label) return;
  Label = name;
  DoChanged();
}

TkvDBItem* T_kv_Activity::GetReference() const {
  auto* table = dynamic_cast<TkvTable*>(GetTable());
  if (!table || IDParent.isEmpty()) return nullptr;
  return table->FindByID(IDParent);
}

void T_kv_Activity::DoSetReference(TkvDBItem* item) { IDParent = item ? item->GetID() : QString(); }

void T_kv_Activity::WriteFields(TkvDBFields* fields) {
  SetOperatorFields(fields);
  // A new measure goes out without an id; WriteItemToDB later gives the item the id that the
  // statement returns.
  if (!HasState(isNew)) fields->SetUUID(sqlFieldID, iasql::CheckedID(GetID()));
  fields->SetUUID(sqlFieldIDParent, iasql::CheckedID(IDParent));
  fields->SetText(iasql::ColLabel, Label);
  fields->SetBoolean(iasql::ColRequired, Required.Value());
}

void T_kv_Activity::ReadFields(TkvDataSet* dataSet) {
  SetID(dataSet->GetString(sqlFieldID));
  IDParent = dataSet->GetString(sqlFieldIDParent);
  Label = dataSet->GetString(iasql::ColLabel);
  Required = !dataSet->IsNull(iasql::ColRequired) && dataSet->GetBool(iasql::ColRequired);
}

// ---------------------------------------------------------------- the catalogue

T_kv_ActivitysTable::T_kv_ActivitysTable(QObject* owner)
    : TkvTable(owner,
               DefaultOptions | (1u << toEditAfterAdd) | (1u << toRefreshAfterPost) | (1u << toRefreshAfterDelete),
               &kvMakeDBItem<T_kv_Activity>) {
  SetTableName(ViewName);
  SetCaption(kvsMeasures);
  GetSQL()->SetSelect(iasql::ActivityS);
}

void T_kv_ActivitysTable::LoadFromQuery(TkvQuery* query) {
  if (!query) return;
  // Cleared first because << appends: text left from an earlier load would otherwise stay in front
  // of the new select.
  query->SQL().clear();
  query->SQL() << iasql::CatalogueSelect(GetSQL()->Select());
  TkvTable::LoadFromQuery(query);
}

void T_kv_ActivitysTable::WriteItemToDB(TkvQuery* query, TkvDBItem* item, TkvDBFields* fields) {
  if (!query || !item) return;
  query->ExecSQL(iasql::FillValues(item->HasState(TkvDBItem::isNew) ? iasql::ActivityI : iasql::ActivityU, fields));
  QString id;
  // The id stays empty when there is no result, no row or no id column. The throw then comes
  // before SetID, so the item is not touched.
  if (query->Result() && !query->Eof() && query->FieldIndex(sqlFieldID, false) >= 0) id = query->GetString(sqlFieldID);
  if (id.isEmpty()) throw Exception(iasActivitySaveFailed);
  item->SetID(id);
}

void T_kv_ActivitysTable::DeleteFromDB(TkvQuery* query, TkvDBItem* item) {
  if (!query || !item || item->HasState(TkvDBItem::isNew)) return;
  query->ExecSQL(iasql::FillDelete(iasql::ActivityD, item->GetID()));
}

// ---------------------------------------------------------------- a calculation's choice

T_kv_ActivitysTable* T_kv_CalculationActivitys::CheckCatalogue() const {
  if (!FCatalogue) throw Exception(iasNoActivityCatalogue);
  return FCatalogue.data();
}

T_kv_Activity* T_kv_CalculationActivitys::FindByActivityID(const QString& id) const {
  for (int i = 0; i < Count(); ++i)
    if (GetItem(i)->IDActivity == id) return GetItem(i);
  return nullptr;
}

T_kv_Activity* T_kv_CalculationActivitys::AddActivity(T_kv_Activity* measure) {
  if (!measure) return nullptr;
  // The measure must belong to this very catalogue, since the choice keeps just its id and looks
  // it up there later.
  if (!FCatalogue || measure->GetTable() != static_cast<IkvDBItemTable*>(FCatalogue.data()))
    throw Exception(iasActivityForeignTable);
  const QString id = measure->GetID();
  // Choosing a measure twice gives back the existing item, so its row id does not change.
  if (T_kv_Activity* item = FindByActivityID(id)) return item;
  T_kv_Activity* item = Add();
  item->AfterConstruction();
  item->IDActivity = id;
  return item;
}

void T_kv_CalculationActivitys::SetSelection(const std::vector<T_kv_Activity*>& measures) {
  T_kv_ActivitysTable* catalogue = CheckCatalogue();
  // Runs from the end because Delete shifts the items behind the removed one. With A, B, C chosen
  // and the list B, D, this loop deletes C and A, B stays, and D is added below. Rows are compared
  // by pointer, so the list must hold the catalogue's current rows.
  for (int i = Count() - 1; i >= 0; --i) {
    TkvDBItem* chosen = catalogue->FindByID(GetItem(i)->IDActivity);
    if (!chosen || std::find(measures.begin(), measures.end(), chosen) == measures.end()) Delete(i);
  }
  for (T_kv_Activity* measure : measures) AddActivity(measure);
}

void T_kv_CalculationActivitys::LoadFromDataSet(TkvDataSet* dataSet) {
  // The old choice is gone even when the catalogue check then raises or no data set is given.
  Clear();
  T_kv_ActivitysTable* catalogue = CheckCatalogue();
  if (!dataSet) return;
  while (!dataSet->Eof()) {
    const QString activityID = dataSet->GetString(iasql::ColIDActivity);
    if (!activityID.isEmpty()) {
      // Setting the stored id makes a later SaveToDB send the same row id instead of a new GUID.
      // Two rows for one measure share one item, and the later row's id wins.
      if (auto* measure = dynamic_cast<T_kv_Activity*>(catalogue->FindByID(activityID)))
        AddActivity(measure)->SetID(dataSet->GetString(sqlFieldID));
    }
    dataSet->Next();
  }
}

void T_kv_CalculationActivitys::SaveToDB(TkvQuery* query, const QString& calcID) {
  query->SQL().clear();
  if (Count() == 0) return;
  TkvDBFields fields;
  for (int i = 0; i < Count(); ++i) {
    T_kv_Activity* item = GetItem(i);
    fields.Clear();
    fields.SetUUID(sqlFieldOperIDUser, iasql::CheckedID(KvCurrentUserId()));
    // A newly added item makes its GUID here, so a second save sends the same id again.
    fields.SetUUID(sqlFieldID, iasql::CheckedID(item->GetID()));
    fields.SetUUID(sqlFieldIDCalc, iasql::CheckedID(calcID));
    fields.SetUUID(iasql::ColIDActivity, iasql::CheckedID(item->IDActivity));
    query->SQL() << iasql::FillValues(iasql::CalcActivitiesIU, &fields);
  }
  query->Open();
}

T_kv_ActivitysTable* GetActivitysTable() {
  return KvApplicationTable(kv_indmeasures_impl::Instance, [] {
    auto* made = new T_kv_ActivitysTable();
    made->SetConnection(KvApplication()->Connection());
    return made;
  });
}
