#pragma once
// The people of a rescue start plot (non-mobile people and staff) and the per-person
// results the server computes, tied to their plots, paths and people on the client.

#include "models/evacuation/rescue/kv_etepeople.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class TkvDataSet;
class TkvEtsPath;
class TkvEtsPathTable;
class TkvEtsPlot;
class TkvEtsPlotTable;
class TkvEtsPeopleResult;

class TkvEtsPeople : public TkvPeople {
public:
  explicit TkvEtsPeople(TCollection* collection = nullptr);

  // The plot of the table that holds the person.
  TkvEtsPlot* GetPlot() const;
  QString GetPlotID() const;
  // Largest time first; a result goes after the results of equal time.
  void AddResult(TkvEtsPeopleResult* result);
  const std::vector<TkvEtsPeopleResult*>& Results() const { return FResults; }
  TkvEtsPeopleResult* MaxResult() const { return FMaxResult; }
  void ClearResults();

  void WriteFields(TkvDBFields* fields) override;
  void ReadFields(TkvDataSet* dataSet) override;

private:
  std::vector<TkvEtsPeopleResult*> FResults;
  TkvEtsPeopleResult* FMaxResult = nullptr;
};

class TkvEtsCustomPeopleTable : public TkvPeopleTable {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TkvEtsCustomPeopleTable(QObject* owner = nullptr);
  TkvEtsPlot* GetPlot() const { return FPlot; }
  void SetPlot(TkvEtsPlot* plot) { FPlot = plot; }
  TkvEtsPeople* GetEtsPeople(int index) const { return static_cast<TkvEtsPeople*>(GetItem(index)); }

private:
  TkvEtsPlot* FPlot = nullptr;
};

// Non-mobile people: "НМ 1", "НМ 2" ...
class TkvEtsPeopleTable : public TkvEtsCustomPeopleTable {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TkvEtsPeopleTable(QObject* owner = nullptr);
};

// Staff: "П 1", "П 2" ...
class TkvEtsPersonalsTable : public TkvEtsCustomPeopleTable {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TkvEtsPersonalsTable(QObject* owner = nullptr);
};

// One result row of the server and what it was tied to on the client.
class TkvEtsPeopleResult {
public:
  QString IDPeople;
  QString IDPlot;
  QString IDPath;
  kvDouble T;    // when the person leaves
  kvDouble TPr;  // passing time
  TkvEtsPeople* People = nullptr;
  TkvEtsPlot* Plot = nullptr;
  TkvEtsPath* Path = nullptr;
};

class TkvEtsPeopleResultTable : public QObject {
  Q_OBJECT
public:
  explicit TkvEtsPeopleResultTable(QObject* owner = nullptr);
  ~TkvEtsPeopleResultTable() override;

  TkvEtsPlotTable* GetPlotTable() const { return FPlotTable; }
  void SetPlotTable(TkvEtsPlotTable* table) { FPlotTable = table; }
  TkvEtsPathTable* GetPathTable() const { return FPathTable; }
  void SetPathTable(TkvEtsPathTable* table) { FPathTable = table; }

  // Reads the result rows of an executed query (a query without result set: none) and
  // ties them by id to paths, people and plots; sorts the people by their largest time.
  void Load(TkvDataSet* query);
  void Clear();

  // All people of all plots, staff first in each plot, largest result time first.
  const std::vector<TkvEtsPeople*>& People() const { return FPeople; }
  int ResultCount() const { return static_cast<int>(FResults.size()); }
  TkvEtsPeopleResult* GetResult(int index) const { return FResults[static_cast<size_t>(index)].get(); }

private:
  TkvEtsPlotTable* FPlotTable = nullptr;
  TkvEtsPathTable* FPathTable = nullptr;
  std::vector<TkvEtsPeople*> FPeople;
  std::vector<std::unique_ptr<TkvEtsPeopleResult>> FResults;
};
