/*
 * Moves underlying surfaces between the catalogue view, the entry objects and the server's insert,
 * update and delete statements. A load rewrites the query's select and leaves the reading to the
 * base table. A write picks its statement by the entry's isNew state, and WriteFields uses the
 * same state to decide on the id, so the two have to stay in step.
 */
#include "models/industrial/kv_indunderlayers.h"

#include <QPointer>

#include "calc/kv_cat_plottypes.h"
#include "core/kv_application.h"
#include "core/kv_classfactory.h"
#include "db/kv_dataset.h"
#include "db/kv_dbcollection.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "models/industrial/kv_indcombustibles.h"
#include "models/industrial/kv_indstatements.h"
#include "platform/sysutils.h"

namespace kv_indunderlayers_impl {

// A QPointer turns null when its table is destroyed, so a deleted catalogue is not reached through
// a stale address.
QPointer<T_kv_UnderlayersTable> Instance;

}  // namespace kv_indunderlayers_impl

// ---------------------------------------------------------------- one surface

T_kv_Underlayer::T_kv_Underlayer(TCollection* collection) : TkvDBItem(collection) {
  HeatConductivityCoeff.GetLimits(true);
  Density.GetLimits(true);
  SpecificHeat.GetLimits(true);
}

void T_kv_Underlayer::SetName(const QString& name) {
  // An equal name returns before DoChanged, so setting the same text again is no change.
  // ReadFields writes Name directly and passes this by.
  if (name == Name) return;
  Name = name;
  DoChanged();
}

void T_kv_Underlayer::ReadFields(TkvDataSet* dataSet) {
  SetID(dataSet->GetString(sqlFieldID));
  Name = dataSet->GetString(iasql::ColName);
  HeatConductivityCoeff = dataSet->GetDouble(iasql::ColHeatConductivityCoeff);
  Density = dataSet->GetDouble(iasql::ColDensity);
  SpecificHeat = dataSet->GetDouble(iasql::ColSpecificHeat);
}

void T_kv_Underlayer::WriteFields(TkvDBFields* fields) {
  SetOperatorFields(fields);
  fields->SetText(iasql::ColName, Name);
  fields->SetDouble(iasql::ColHeatConductivityCoeff, HeatConductivityCoeff);
  fields->SetDouble(iasql::ColSpecificHeat, SpecificHeat);
  fields->SetDouble(iasql::ColDensity, Density);
  // A new entry has no server id yet; WriteItemToDB sets the one the insert returns.
  if (!HasState(isNew)) fields->SetUUID(sqlFieldID, GetID());
}

void T_kv_Underlayer::DoAssign(TkvDBItem* source) {
  // The class test comes first, so a wrong source leaves the three values untouched.
  auto* other = CheckObjectClass<T_kv_Underlayer>(source);
  HeatConductivityCoeff = other->HeatConductivityCoeff;
  SpecificHeat = other->SpecificHeat;
  Density = other->Density;
  DoChanged();
}

// ---------------------------------------------------------------- the catalogue

T_kv_UnderlayersTable::T_kv_UnderlayersTable(QObject* owner)
    : TkvTable(owner, DefaultOptions | (1u << toRefreshAfterPost) | (1u << toRefreshAfterDelete),
               &kvMakeDBItem<T_kv_Underlayer>) {
  SetTableName(ViewName);
  GetSQL()->SetSelect(iasql::UnderlayerS);
}

void T_kv_UnderlayersTable::LoadFromQuery(TkvQuery* query) {
  if (!query) return;
  // Cleared first, since << appends to the text of an earlier load.
  query->SQL().clear();
  query->SQL() << iasql::CatalogueSelect(GetSQL()->Select());
  TkvTable::LoadFromQuery(query);
}

void T_kv_UnderlayersTable::WriteItemToDB(TkvQuery* query, TkvDBItem* item, TkvDBFields* fields) {
  if (!query || !item) return;
  query->ExecSQL(iasql::FillValues(item->HasState(TkvDBItem::isNew) ? iasql::UnderlayerI : iasql::UnderlayerU, fields));
  QString id;
  // No result, no row, no id column and an empty id all end in the same exception.
  if (query->Result() && !query->Eof() && query->FieldIndex(sqlFieldID, false) >= 0) id = query->GetString(sqlFieldID);
  if (id.isEmpty()) throw Exception(iasUnderlayerSaveFailed);
  item->SetID(id);
}

void T_kv_UnderlayersTable::DeleteFromDB(TkvQuery* query, TkvDBItem* item) {
  if (!query || !item) return;
  query->ExecSQL(iasql::FillDelete(iasql::UnderlayerD, item->GetID()));
}

T_kv_Underlayer* FindUnderlayerByName(const TkvTable* table, const QString& text) {
  if (!table) return nullptr;
  for (int i = 0; i < table->GetCount(); ++i) {
    auto* entry = dynamic_cast<T_kv_Underlayer*>(table->GetItem(i));
    // An item of another class casts to null and is passed over.
    if (entry && SameCombustibleName(entry->Name, text)) return entry;
  }
  return nullptr;
}

T_kv_UnderlayersTable* GetUnderlayersTable() {
  return KvApplicationTable(kv_indunderlayers_impl::Instance, [] {
    auto* made = new T_kv_UnderlayersTable();
    made->SetConnection(KvApplication()->Connection());
    return made;
  });
}
