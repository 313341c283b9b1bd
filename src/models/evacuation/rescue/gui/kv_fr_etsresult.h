#pragma once
// The rescue results: per start plot (trips, times, lengths, its people and their path
// rows) and per person of the calculation (latest rescued first). Everything comes from
// the result objects and the plot getters; nothing is computed here.

#include <QFrame>
#include <QPointer>

#include <vector>

#include "models/evacuation/rescue/kv_etsmodel.h"
#include "ui/kv_fr_table.h"

class QSplitter;
class TkvEtsPeople;
class TkvEtsPeopleResult;
class TkvEtsPlot;

// A grid of result rows: person, path, leaving and passing time.
class TFr_kv_SalvationPeopleResultTableView : public TFr_kv_TableControl {
  Q_OBJECT
public:
  enum { colPeople = 0, colPath = 1, colT = 2, colTPr = 3 };

  explicit TFr_kv_SalvationPeopleResultTableView(QWidget* parent = nullptr);

  // On: the path column shows "plot - path"; off: the path alone.
  bool PlotWithPath = true;

  // One row per person for the largest result, only people whose largest result lies on
  // the plot when one is given; the first row is selected.
  void ShowPeople(const std::vector<TkvEtsPeople*>& people, TkvEtsPlot* plot = nullptr);
  // One row per result of the person, largest time first.
  void ShowResults(TkvEtsPeople* person);
  void ClearTable() override;
  // The row's result; none out of range.
  TkvEtsPeopleResult* ResultAt(int row) const;
  int RowCount() const;
  // The path column's text of a result.
  QString PathText(const TkvEtsPeopleResult* result) const;

private:
  void AddRow(TkvEtsPeopleResult* result);
};

class TFr_kv_SalvationPlotResult : public QFrame {
  Q_OBJECT
public:
  explicit TFr_kv_SalvationPlotResult(QWidget* parent = nullptr);

  TFr_kv_TableControl* TablePlots = nullptr;
  QSplitter* Splitter1 = nullptr;
  QSplitter* Splitter2 = nullptr;
  TFr_kv_SalvationPeopleResultTableView* TablePlotPeoples = nullptr;
  TFr_kv_SalvationPeopleResultTableView* TableEvacuationPath = nullptr;

  void Fill(TkvEtsModel* model);
  void Clear();
  bool IsEmpty() const;
  TkvEtsModel* Model() const { return FModel; }

private:
  void PlotSelected();
  void PersonSelected();

  QPointer<TkvEtsModel> FModel;
};

class TFr_kv_SalvationPeoplesResult : public QFrame {
  Q_OBJECT
public:
  explicit TFr_kv_SalvationPeoplesResult(QWidget* parent = nullptr);

  TFr_kv_SalvationPeopleResultTableView* TablePeoples = nullptr;
  QSplitter* Splitter = nullptr;
  TFr_kv_SalvationPeopleResultTableView* TableEvacuationPath = nullptr;

  void Fill(TkvEtsModel* model);
  void Clear();
  bool IsEmpty() const;

private:
  void PersonSelected();
};
