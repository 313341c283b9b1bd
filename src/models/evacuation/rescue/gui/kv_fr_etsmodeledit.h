#pragma once
// The rescue model in the individual-flow editor's tab: the start plots and the path
// chain of the selected plot, and, once the server's results were read, the result and
// analysis tabs. Items are made only by drawing, so the views offer no add button.
//
// The path grid shows only the chain of the selected plot; the path view's link shows
// nothing by itself and asks for a refresh, which comes once per burst of notifications
// as a queued call (state 0 idle, 1 wanted, 2 call queued).

#include <QFrame>
#include <QPointer>

#include <vector>

#include "models/evacuation/rescue/kv_etsmodel.h"

class QShowEvent;
class QSplitter;
class QTabWidget;
class T_kv_ClassFactory;
class TFr_kv_DataBaseTableView;
class TFr_kv_SalvationPeoplesResult;
class TFr_kv_SalvationPlotResult;
class TkvDBItem;
class TkvEtsPath;
class TkvEtsPlot;

class TFr_kv_SalvationModelEdit : public QFrame {
  Q_OBJECT
public:
  enum { psIdle = 0, psWanted = 1, psPosted = 2 };

  explicit TFr_kv_SalvationModelEdit(QWidget* parent = nullptr);
  ~TFr_kv_SalvationModelEdit() override;

  QTabWidget* Pages = nullptr;
  QWidget* TabSourceData = nullptr;
  QWidget* TabResult = nullptr;
  QWidget* TabPeopleResult = nullptr;
  TFr_kv_DataBaseTableView* PlotsTableView = nullptr;
  QSplitter* Splitter = nullptr;
  TFr_kv_DataBaseTableView* PathTableView = nullptr;

  TkvEtsModel* GetModel() const { return FModel; }
  // Nothing when unchanged; the old model's load events are cleared, the new one's set.
  void SetModel(TkvEtsModel* model);
  void RefreshIfLoaded();
  // The host's refresh after a reload: the same.
  void Refresh() { RefreshIfLoaded(); }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);

  void ShowData();
  void ClearViews();
  // The selected plot's chain into the path grid, at most as many paths as the table has.
  void RefreshPathGrid();
  void RequestPathGridRefresh();
  int PathGridState() const { return FPathGridState; }
  // The plot selected in the plot grid; none without one.
  TkvEtsPlot* SelectedPlot() const;

  TFr_kv_SalvationPlotResult* PlotResult() const { return FPlotResult; }
  TFr_kv_SalvationPeoplesResult* PeoplesResult() const { return FPeoplesResult; }

  // The paths from the plot's first path along the next-path links; a walk never takes
  // more steps than the path table has paths.
  static std::vector<TkvEtsPath*> ChainOf(TkvEtsPlot* plot);

protected:
  void showEvent(QShowEvent* event) override;

private:
  void UpdateResultTabs();
  void PathNotification(TkvDBItem* item, int kind, bool& accept);
  void LoadPlotRow(TkvDBItem* item, class TGridItemStrings* cells) const;
  void LoadPathRow(TkvDBItem* item, class TGridItemStrings* cells) const;
  bool HasWindow() const;

  // not owned: a model freed first is simply gone
  QPointer<TkvEtsModel> FModel;
  bool FReadOnly = false;
  int FPathGridState = psPosted;
  bool FDestroying = false;
  TFr_kv_SalvationPlotResult* FPlotResult = nullptr;
  TFr_kv_SalvationPeoplesResult* FPeoplesResult = nullptr;
};

// Registers the rescue items' editor frames: "TkvEtsPlot" and "TkvEtsPath".
void RegisterKvEtsEditors(T_kv_ClassFactory* factory);
// Makes TkvEtsModel::RegisterEditors register them.
void InstallKvEtsEditors();
