#pragma once
// Saved versions of a calculation: named copies of its data the server keeps. The table
// belongs to the calculation; the model sets its select template before loading.

#include <QString>

#include "db/kv_dbitem.h"
#include "db/kv_tabletyped.h"

class TkvCalculation;
class TkvDataSet;

class TkvCalcDataSnapShot : public TkvDBItem {
public:
  explicit TkvCalcDataSnapShot(TCollection* collection = nullptr);

  QString Name;
  QString Description;
  QString Date;  // "oper_date" without its fractional part

  // "tid", "name", "description", "oper_date".
  void ReadFields(TkvDataSet* dataSet) override;
  QString GetName() const override { return Name; }
  QString GetDisplayName() const override { return Name; }
  void DoAssign(TkvDBItem* source) override;

  // The calculation owning the version's table; none when the version is not in a
  // versions table.
  static TkvCalculation* GetSnapshotCalculation(TkvCalcDataSnapShot* version);
  // The server's date text up to its first "." (whole when it has none).
  static QString CutDate(const QString& text);
};

class TkvCalcDataSnapShotTable : public TkvTableTyped<TkvCalcDataSnapShot> {
  Q_OBJECT
public:
  // The owner is the calculation the versions belong to.
  Q_INVOKABLE explicit TkvCalcDataSnapShotTable(QObject* owner = nullptr);

  TkvCalculation* Calculation() const { return FCalculation; }

private:
  TkvCalculation* FCalculation;
};
