#pragma once
// The hazard dynamics of a finished calculation: every measured row by section and fire
// time, and per section when it first reached a critical value or how near it came.

#include <QString>

#include <memory>
#include <vector>

#include "core/kv_array.h"
#include "core/kv_nullable.h"
#include "db/kv_dbitem.h"
#include "db/kv_table.h"
#include "models/field/calc/kv_polresultpart.h"

class TkvPolOfpPlot;
class TkvPolPlot;

// One measured row; Q in kW/m², the temperature in °C.
struct TkvPolOfp {
  TkvPolOfpPlot* Plot = nullptr;
  kvInt64 Time;
  kvTemperature Temperature;
  kvDouble O2;
  kvDouble CO2;
  kvDouble HCL;
  kvDouble DM;
  kvDouble CO;
  kvDouble Q;
};
using TkvPolOfpArray = TkvArray<TkvPolOfp*>;

// A measurement section of the drawing as the dynamics know it.
class TkvPolOfpPlot : public TkvDBItem {
public:
  explicit TkvPolOfpPlot(TCollection* collection = nullptr);

  void SetName(const QString& name) override { FName = name; }
  QString GetName() const override { return FName; }
  // The section's id and name.
  void InitFromPlot(TkvPolPlot* plot);
  // CriticalTime, CriticalReached, HasShare and MaxShare from the rows.
  void CalcStatistics();
  // One factor of one row; see CalcStatistics.
  void CheckFactor(int64_t time, const kvDouble& value, bool falls, const kvDouble& critical, const kvDouble& initial);

  bool Shown = false;
  // The section's rows in reading order; the table owns them.
  TkvPolOfpArray Rows;
  bool HasShare = false;
  // Percent of the way from the initial to the critical value, the largest over factors
  // and rows.
  double MaxShare = 0;
  int64_t CriticalTime = -1;
  bool CriticalReached = false;
  // The critical value of each factor (Plot null, Time -1).
  TkvPolOfp Critical;
  // The row with the earliest fire time (Time -1 until one came).
  TkvPolOfp Initial;

private:
  QString FName;
};

// The sections of the dynamics, memory only; sorted with the reached ones first.
class TkvPolOfpPlotTable : public TkvTable {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TkvPolOfpPlotTable(QObject* owner = nullptr);

  TkvPolOfpPlot* GetPlot(int index) const { return static_cast<TkvPolOfpPlot*>(GetItem(index)); }
  // None for no section; else the item of its id, made when missing.
  TkvPolOfpPlot* FindOrAdd(TkvPolPlot* plot);
  // Reached first (the earlier first), then the larger share, then the names
  // (Russian collation, case-sensitive); an OnCompareItems handler decides instead.
  void CompareItems(TkvDBItem* a, TkvDBItem* b, int& result) override;
};

class TkvPolOfpTable : public TkvPolResultPart {
public:
  explicit TkvPolOfpTable(const QString& schemeName);
  ~TkvPolOfpTable() override;

  QString ClassName() const override { return QStringLiteral("TkvPolOfpTable"); }
  // Every row in reading order.
  const TkvPolOfpArray& GetRows() const { return FRows; }
  TkvPolOfpPlotTable* GetPlots() const { return FPlots.get(); }
  // The reached sections; else up to 16 with a share in sorted order; else the first.
  void MarkShownPlots();

protected:
  void DoClear() override;
  void LoadFromQuery(TkvQuery* query) override;

private:
  TkvPolOfpArray FRows;
  // A new record of the table's store.
  TkvPolOfp& NewRow();
  // the records the rows point to, in blocks that never move (small enough for the heap
  // to reuse them on the next load)
  std::vector<std::unique_ptr<TkvPolOfp[]>> FBlocks;
  int FBlockUsed = 0;
  std::unique_ptr<TkvPolOfpPlotTable> FPlots;
};
