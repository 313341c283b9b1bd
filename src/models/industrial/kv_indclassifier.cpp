/*
 * Reads equipment classes and their typical accident situations from the database into a two-level
 * structure: a sorted table of entries, with a small in-memory table of situations inside each
 * entry. Loading takes two passes over one query object: the base table reads the entries, then a
 * second statement reads the situations and hands them out through a hash keyed by entry id. The
 * loaded table also remembers the manual entry, a borrowed pointer that must be dropped whenever
 * the rows go. Callers reach the shared table through a getter that creates it on demand and
 * leaves opening it to them.
 */
#include "models/industrial/kv_indclassifier.h"

#include <QHash>
#include <QPointer>

#include "calc/kv_cat_plottypes.h"
#include "core/kv_application.h"
#include "core/kv_classfactory.h"
#include "db/kv_dataset.h"
#include "db/kv_dbcollection.h"
#include "db/kv_query.h"
#include "models/industrial/kv_indstatements.h"

namespace kv_indclassifier_impl {

const QString ColID = QStringLiteral("id");
const QString ColType = QStringLiteral("type");
const QString ColOpeningDiameter = QStringLiteral("opening_diameter");
const QString ColOutflow = QStringLiteral("outflow");
const QString ColFrequency = QStringLiteral("frequency");
const QString ColForDiameter = QStringLiteral("for_diameter");
const QString ColIDEquipmentDescription = QStringLiteral("id_equipment_description");
const QString ColTwoPhaseName = QStringLiteral("two_phase_name");
const QString ColNumber = QStringLiteral("number");
const QString ColName = QStringLiteral("name");
const QString ColEquipmentDefaults = QStringLiteral("equipment_defaults");
const QString ColObjectDefaults = QStringLiteral("object_defaults");

// QPointer turns null by itself when the table is destroyed, so the getter can't hand out a
// dangling pointer.
QPointer<T_kv_EquipmentClassefierTable> GClassifier;

// Keeps a database null as a null flag instead of turning it into false, so unknown and false stay
// distinct in the entry.
kvBool ReadFlag(TkvDataSet* dataSet, const QString& name) {
  return dataSet->IsNull(name) ? kvBool() : kvBool(dataSet->GetBool(name));
}

// A null flag counts as not manual; the null test has to come before the value is read.
bool IsManual(const T_kv_EquipmentClassefier* entry) {
  return !entry->IsManual.IsNull() && entry->IsManual.Value();
}

}  // namespace kv_indclassifier_impl

// ---------------------------------------------------------------- typical situations

T_kv_EquipmentSituation::T_kv_EquipmentSituation(TCollection* collection) : TkvDBItem(collection) {}

void T_kv_EquipmentSituation::ReadFields(TkvDataSet* dataSet) {
  using namespace kv_indclassifier_impl;
  Type = dataSet->GetString(ColType);
  OpeningDiameter = dataSet->GetDouble(ColOpeningDiameter);
  Outflow = dataSet->GetDouble(ColOutflow);
  Frequency = dataSet->GetDouble(ColFrequency);
  ForDiameter = dataSet->GetDouble(ColForDiameter);
  IdEquipmentDescription = dataSet->GetInt(ColIDEquipmentDescription);
  Id = dataSet->GetInt(ColID);
}

// Copies field by field, so a field added to the class and to ReadFields must be added here too,
// or copies lose it.
void T_kv_EquipmentSituation::DoAssign(TkvDBItem* source) {
  const auto* other = CheckObjectClass<T_kv_EquipmentSituation>(source);
  Type = other->Type;
  OpeningDiameter = other->OpeningDiameter;
  Outflow = other->Outflow;
  Frequency = other->Frequency;
  ForDiameter = other->ForDiameter;
  IdEquipmentDescription = other->IdEquipmentDescription;
  Id = other->Id;
}

T_kv_EquipmentSituationTable::T_kv_EquipmentSituationTable(QObject* owner)
    : TkvTable(owner, DefaultOptions | (1u << toVirtual), &kvMakeDBItem<T_kv_EquipmentSituation>) {}

// ---------------------------------------------------------------- entries

T_kv_EquipmentClassefier::T_kv_EquipmentClassefier(TCollection* collection)
    : TkvDBItem(collection), FSituations(TkvTable::Create<T_kv_EquipmentSituationTable>()) {}

T_kv_EquipmentClassefier::~T_kv_EquipmentClassefier() = default;

void T_kv_EquipmentClassefier::ReadFields(TkvDataSet* dataSet) {
  using namespace kv_indclassifier_impl;
  TwoPhaseName = dataSet->GetString(ColTwoPhaseName);
  Number = dataSet->GetString(ColNumber);
  Name = dataSet->GetString(ColName);
  EquipmentDefaults = dataSet->GetString(ColEquipmentDefaults);
  ObjectDefaults = dataSet->GetString(ColObjectDefaults);
  Id = dataSet->GetInt(ColID);
  // The text id is derived from the number just read, so this must follow the assignment of Id: 12
  // gives "12".
  SetID(Id.ToText());
  IsUnderground = ReadFlag(dataSet, QStringLiteral("is_underground"));
  IsGasPhase = ReadFlag(dataSet, QStringLiteral("is_gas_phase"));
  IsLiquidPhase = ReadFlag(dataSet, QStringLiteral("is_liquid_phase"));
  IsValves = ReadFlag(dataSet, QStringLiteral("is_valves"));
  IsGas = ReadFlag(dataSet, QStringLiteral("is_gas"));
  IsIsothermal = ReadFlag(dataSet, QStringLiteral("is_isothermal"));
  IsLiquefiedGas = ReadFlag(dataSet, QStringLiteral("is_liquefied_gas"));
  IsLiquid = ReadFlag(dataSet, QStringLiteral("is_liquid"));
  IsManual = ReadFlag(dataSet, QStringLiteral("is_manual"));
  IsPipeline = ReadFlag(dataSet, QStringLiteral("is_pipeline"));
  IsReservoir = ReadFlag(dataSet, QStringLiteral("is_reservoir"));
  IsTank = ReadFlag(dataSet, QStringLiteral("is_tank"));
  IsTwoPhase = ReadFlag(dataSet, QStringLiteral("is_two_phase"));
}

// ---------------------------------------------------------------- the classifier

T_kv_EquipmentClassefierTable::T_kv_EquipmentClassefierTable(QObject* owner)
    : TkvTable(owner, DefaultOptions, &kvMakeDBItem<T_kv_EquipmentClassefier>) {
  SetSorted(true);
  GetSQL()->SetSelect(iasql::EquipmentDescriptionS);
}

void T_kv_EquipmentClassefierTable::LoadFromQuery(TkvQuery* query) {
  using namespace kv_indclassifier_impl;
  // Reset before the base load replaces the rows, so no pointer to an old entry survives, even
  // when there is no query and the method returns early.
  FManualEntry = nullptr;
  TkvTable::LoadFromQuery(query);
  if (!query)
    return;
  // the first entry of each id takes the situations of its class
  QHash<int32_t, T_kv_EquipmentClassefier*> byId;
  byId.reserve(GetCount());
  for (int i = 0; i < GetCount(); ++i) {
    T_kv_EquipmentClassefier* entry = GetEntry(i);
    if (!FManualEntry && IsManual(entry))
      FManualEntry = entry;
    if (!entry->Id.IsNull() && !byId.contains(entry->Id.Value()))
      byId.insert(entry->Id.Value(), entry);
  }
  // This reuses the query that delivered the entries, so they must be completely read and indexed
  // before it runs.
  query->ExecSQL(iasql::ModelSituationsS);
  if (!query->Active())
    return;
  while (!query->Eof()) {
    const kvInt owner = query->GetInt(ColIDEquipmentDescription);
    // A null owner and an id missing from the hash both give a null entry and the row is skipped.
    // With two entries of id 7, a situation for 7 goes to the first alone.
    if (T_kv_EquipmentClassefier* entry = owner.IsNull() ? nullptr : byId.value(owner.Value())) {
      // straight into the rows: nothing watches a table being loaded
      TkvDBItem* situation = entry->Situations()->Items()->AddItem();
      situation->AfterConstruction();
      situation->LoadFrom(query);
    }
    // Stands outside the condition so that skipped rows advance the query too; otherwise the loop
    // would never end on one.
    query->Next();
  }
}

// The remembered entry belongs to the rows being cleared, so the pointer is dropped along with
// them.
void T_kv_EquipmentClassefierTable::ClearingItems(T_kv_DBCollection* items) {
  TkvTable::ClearingItems(items);
  FManualEntry = nullptr;
}

void T_kv_EquipmentClassefierTable::CompareItems(TkvDBItem* a, TkvDBItem* b, int& result) {
  using namespace kv_indclassifier_impl;
  const auto* first = static_cast<const T_kv_EquipmentClassefier*>(a);
  const auto* second = static_cast<const T_kv_EquipmentClassefier*>(b);
  const bool manualA = IsManual(first), manualB = IsManual(second);
  if (manualA != manualB) {
    result = manualA ? -1 : 1;
    return;
  }
  // Compares instead of subtracting, which could overflow for ids far apart. Ids 5 and 9 give -1,
  // 9 and 5 give 1, equal ids 0.
  const int32_t idA = first->Id.Value(), idB = second->Id.Value();
  result = idB < idA ? 1 : (idA < idB ? -1 : 0);
}

// A linear scan in table order. Null ids are passed over before their value is read, so searching
// for 0 can't match an entry without an id.
T_kv_EquipmentClassefier* FindClassefierById(const T_kv_EquipmentClassefierTable* table, int32_t id) {
  if (!table)
    return nullptr;
  for (int i = 0; i < table->GetCount(); ++i)
    if (!table->GetEntry(i)->Id.IsNull() && table->GetEntry(i)->Id.Value() == id)
      return table->GetEntry(i);
  return nullptr;
}

T_kv_EquipmentClassefierTable* GetEquipmentClassefierTable() {
  return KvApplicationTable(kv_indclassifier_impl::GClassifier, [] {
    auto* made = new T_kv_EquipmentClassefierTable();
    made->SetConnection(KvApplication()->Connection());
    return made;
  });
}
