#pragma once
// Base of the tables a calculation owns (report orders, sharing records, a model's own
// tables): they run on their calculation's connection and know its id.

#include <QPointer>
#include <QString>

#include "calc/kv_calculation.h"
#include "db/kv_table.h"

class TkvCalculationTable : public TkvTable {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TkvCalculationTable(QObject* owner = nullptr);
  TkvCalculationTable(QObject* owner, uint32_t options, TkvDBItemClass itemClass = nullptr);

  // The owner when it is a calculation.
  TkvCalculation* Calculation() const { return FCalculation.data(); }
  // The calculation's connection (also when it has none); the table's own without one.
  TkvConnection* GetConnection() const override;
  // The calculation's id ("$CALC_ID$" in model templates); empty without a calculation.
  QString GetCalcID() const;

private:
  // Guarded: the calculation's children (this table) are freed after its own destructor.
  QPointer<TkvCalculation> FCalculation;
};
