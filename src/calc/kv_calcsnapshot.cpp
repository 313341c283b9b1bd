// Saved versions of a calculation.

#include "calc/kv_calcsnapshot.h"

#include "calc/kv_calculation.h"
#include "db/kv_dataset.h"

TkvCalcDataSnapShot::TkvCalcDataSnapShot(TCollection* collection) : TkvDBItem(collection) {}

// The cut is at the first dot, so "12:30:45.123" gives "12:30:45". The server's text must
// therefore hold no dot ahead of the fraction.
QString TkvCalcDataSnapShot::CutDate(const QString& text) {
  const qsizetype dot = text.indexOf(QLatin1Char('.'));
  return dot < 0 ? text : text.left(dot);
}

void TkvCalcDataSnapShot::ReadFields(TkvDataSet* dataSet) {
  SetID(dataSet->GetString(QStringLiteral("tid")));
  Name = dataSet->GetString(QStringLiteral("name"));
  Description = dataSet->GetString(QStringLiteral("description"));
  Date = CutDate(dataSet->GetString(QStringLiteral("oper_date")));
}

void TkvCalcDataSnapShot::DoAssign(TkvDBItem* source) {
  auto* other = dynamic_cast<TkvCalcDataSnapShot*>(source);
  // A null source or one of another type fails the cast and is left to the base. Between two
  // versions only the three texts are copied here, not the ID.
  if (!other)
    return TkvDBItem::DoAssign(source);
  Name = other->Name;
  Description = other->Description;
  Date = other->Date;
}

TkvCalculation* TkvCalcDataSnapShot::GetSnapshotCalculation(TkvCalcDataSnapShot* version) {
  if (!version)
    return nullptr;
  // The cast also gives null when the version has no table, so both cases end in a null
  // calculation.
  auto* table = dynamic_cast<TkvCalcDataSnapShotTable*>(version->GetTable());
  return table ? table->Calculation() : nullptr;
}

TkvCalcDataSnapShotTable::TkvCalcDataSnapShotTable(QObject* owner)
    : TkvTableTyped<TkvCalcDataSnapShot>(owner), FCalculation(qobject_cast<TkvCalculation*>(owner)) {}
