/*
 * Reads and writes the acceptable probabilities of a calculation, and builds the table of
 * distances between the objects of a plan. Limits, defaults, reading and writing of the
 * probabilities all loop over one column list. The distance table first makes a complete grid from
 * the plan's objects, then lays the server's rows over it, matching them by the two object ids.
 * The map has to be set before loading, otherwise loading throws.
 */
#include "models/industrial/kv_indobjdistances.h"

#include <QHash>

#include "core/kv_application.h"
#include "db/kv_dataset.h"
#include "db/kv_dbcollection.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "models/industrial/kv_indmap.h"
#include "models/industrial/kv_indobject.h"
#include "models/industrial/kv_indstatements.h"
#include "platform/sysutils.h"

namespace kv_indobjdistances_impl {

using TProb = kvDouble T_kv_AcceptableProbability::*;

// Ties a server column to the member that holds its value and to its default, so one entry in the
// list below serves limits, defaults, reading and writing alike.
struct TProbColumn {
  const char16_t* Column;
  TProb Value;
  double Default;
};

// In the order of the server function's arguments.
constexpr TProbColumn ProbColumns[] = {
    {u"prob_heat_wave", &T_kv_AcceptableProbability::HeatWave, 0.01},
    {u"prob_pressure", &T_kv_AcceptableProbability::Pressure, 0.01},
    {u"prob_fireball", &T_kv_AcceptableProbability::Fireball, 0.01},
    {u"prob_splinters", &T_kv_AcceptableProbability::Splinters, 0.01},
    {u"prob_flame", &T_kv_AcceptableProbability::Flame, 0.01},
    {u"prob_flash", &T_kv_AcceptableProbability::Flash, 0.01},
    {u"prob_cascade_heat", &T_kv_AcceptableProbability::CascadeHeat, 0},
    {u"prob_cascade_pressure", &T_kv_AcceptableProbability::CascadePressure, 0},
    {u"prob_horizontal_jet", &T_kv_AcceptableProbability::HorizontalJet, 0.01},
    {u"prob_vertical_jet", &T_kv_AcceptableProbability::VerticalJet, 0.01},
};

const QString ColIDObject1 = QStringLiteral("id_object1");
const QString ColIDObject2 = QStringLiteral("id_object2");
const QString ColDistance = QStringLiteral("distance");
const QString ColInclude = QStringLiteral("include");

}  // namespace kv_indobjdistances_impl

namespace kviod = kv_indobjdistances_impl;

// ---------------------------------------------------------------- acceptable probabilities

T_kv_AcceptableProbability::T_kv_AcceptableProbability(TCollection* collection) : TkvDBItem(collection) {
  SetState(isAutoID, true);
  // The range of 0 to 1 is set before SetDefaults writes the first values.
  for (const auto& column : kviod::ProbColumns) (this->*column.Value).GetLimits(false)->SetRange(0, true, 1, true);
  SetDefaults();
}

void T_kv_AcceptableProbability::SetDefaults() {
  for (const auto& column : kviod::ProbColumns) this->*column.Value = column.Default;
}

void T_kv_AcceptableProbability::ReadFields(TkvDataSet* dataSet) {
  IDCalc = dataSet->GetString(sqlFieldIDCalc);
  IDObject = dataSet->GetString(sqlFieldIDObject);
  // The row's id replaces the item's own, so a later SaveText sends the id that was read and not a
  // newly made one.
  SetID(dataSet->GetString(sqlFieldID));
  for (const auto& column : kviod::ProbColumns)
    this->*column.Value = dataSet->GetDouble(QString::fromUtf16(column.Column));
}

// Four ids and then the ten probabilities make up the 14 arguments, so keep the order of these
// calls and of ProbColumns when changing either.
void T_kv_AcceptableProbability::WriteFields(TkvDBFields* fields) {
  fields->SetUUID(sqlFieldOperIDUser, iasql::CheckedID(KvCurrentUserId()));
  fields->SetUUID(sqlFieldIDCalc, iasql::CheckedID(IDCalc));
  fields->SetUUID(sqlFieldID, iasql::CheckedID(GetID()));
  fields->SetUUID(sqlFieldIDObject, QString());
  for (const auto& column : kviod::ProbColumns)
    fields->SetDouble(QString::fromUtf16(column.Column), this->*column.Value);
}

QString T_kv_AcceptableProbability::SaveText() {
  TkvDBFields fields;
  WriteFields(&fields);
  return iasql::FillValues(iasql::AcceptableProbabilityIU, &fields);
}

void T_kv_AcceptableProbability::SaveToServer(TkvQuery* query) {
  query->SQL().clear();
  query->SQL() << SaveText();
  query->Open();
}

// ---------------------------------------------------------------- distances

T_kv_ObjectDistance::T_kv_ObjectDistance(TCollection* collection)
    : TkvDBItem(collection), FDistances(std::make_unique<TTypedCollection<T_kv_ObjectDistance>>()) {}

T_kv_ObjectDistance::~T_kv_ObjectDistance() = default;

// Without a plan the row keeps its id and name but has no children. Otherwise the grid is square:
// a plan of 3 objects gives 3 rows of 3 children, 9 cells in all.
void T_kv_ObjectDistance::FillFromObject(T_kv_IndastrialObject* object) {
  RowObjectID = object->GetID();
  RowObjectName = object->GetName();
  FDistances->Clear();
  T_kv_IndastrialMap* plan = object->GetPlan();
  if (!plan) return;
  for (T_kv_IndastrialObject* column : plan->Objects()) {
    T_kv_ObjectDistance* child = FDistances->Add();
    child->ColumnObjectID = column->GetID();
    child->RowObjectID = RowObjectID;
    child->RowObjectName = RowObjectName;
    child->ColumnObjectKey = child->ColumnObjectID;
  }
}

T_kv_ObjectsDistanceTable::T_kv_ObjectsDistanceTable(QObject* owner)
    : TkvCalculationTable(owner, DefaultOptions, &kvMakeDBItem<T_kv_ObjectDistance>) {}

void T_kv_ObjectsDistanceTable::LoadFromQuery(TkvQuery* query) {
  // Checked before the query, so a table without a map throws even when there is no query to run.
  if (!FMap) throw Exception(iasDistancesNoMap);
  if (!query) return;
  query->SQL().clear();
  query->SQL() << iasql::FillID(iasql::ObjectDistancesS, GetCalcID());
  query->Open();
  ApplyRows(query);
}

// Clears nothing itself: the new rows are appended to whatever the table already holds.
void T_kv_ObjectsDistanceTable::ApplyRows(TkvDataSet* rows) {
  if (!FMap) throw Exception(iasDistancesNoMap);
  if (!rows || !rows->Active() || rows->Eof()) return;
  // The first row and the first child of an id win, as a scan from the start would.
  QHash<QString, T_kv_ObjectDistance*> byRow;
  std::vector<QHash<QString, T_kv_ObjectDistance*>> byColumn;
  for (T_kv_IndastrialObject* object : FMap->Objects()) {
    auto* row = static_cast<T_kv_ObjectDistance*>(Items()->AddItem());
    row->AfterConstruction();
    row->FillFromObject(object);
    if (!byRow.contains(row->RowObjectID)) byRow.insert(row->RowObjectID, row);
  }
  // Indexes the children of each row once, so a result row costs two hash lookups instead of two
  // scans. For 100 objects with distinct ids that is 10,000 entries.
  QHash<T_kv_ObjectDistance*, QHash<QString, T_kv_ObjectDistance*>> children;
  for (auto it = byRow.cbegin(); it != byRow.cend(); ++it) {
    QHash<QString, T_kv_ObjectDistance*>& columns = children[it.value()];
    TTypedCollection<T_kv_ObjectDistance>* distances = it.value()->Distances();
    for (int i = 0; i < distances->Count(); ++i)
      if (!columns.contains(distances->GetItem(i)->ColumnObjectID))
        columns.insert(distances->GetItem(i)->ColumnObjectID, distances->GetItem(i));
  }
  while (!rows->Eof()) {
    T_kv_ObjectDistance* row = byRow.value(rows->GetString(kviod::ColIDObject1));
    // The row is tested first because children[nullptr] would insert an empty entry. A pair with
    // an id that is not on the plan is skipped; if a pair comes twice, the later row overwrites
    // the earlier.
    if (T_kv_ObjectDistance* child = row ? children[row].value(rows->GetString(kviod::ColIDObject2)) : nullptr) {
      child->Distance = rows->GetDouble(kviod::ColDistance);
      child->Include = rows->GetBool(kviod::ColInclude);
    }
    // Stands outside the test, since an unmatched row would otherwise hold the loop in place for
    // good.
    rows->Next();
  }
}
