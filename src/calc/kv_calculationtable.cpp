/*
 * Takes a calculation table's connection and id from its owner, which both constructors cast once:
 * an owner that is no calculation leaves the pointer null, and both getters then use their
 * fallbacks.
 */
#include "calc/kv_calculationtable.h"

#include "calc/kv_calculation.h"

TkvCalculationTable::TkvCalculationTable(QObject* owner)
    : TkvTable(owner), FCalculation(qobject_cast<TkvCalculation*>(owner)) {}

TkvCalculationTable::TkvCalculationTable(QObject* owner, uint32_t options, TkvDBItemClass itemClass)
    : TkvTable(owner, options, itemClass), FCalculation(qobject_cast<TkvCalculation*>(owner)) {}

TkvConnection* TkvCalculationTable::GetConnection() const {
  return FCalculation ? FCalculation->Connection() : TkvTable::GetConnection();
}

QString TkvCalculationTable::GetCalcID() const { return FCalculation ? FCalculation->ID() : QString(); }
