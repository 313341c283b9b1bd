#pragma once
// The editor's "Участки" page: the plots table (openings left out, crowded plots yellow),
// the links of the current plot, its people and the total of people, and the mobility-group
// boxes that give new links their permitted groups.

#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QFrame;
class QGroupBox;
class TFr_kv_DataBaseTableView;
class TFr_kv_EteIt_LinksTableView;
class TFr_kv_EteIt_PeoplesTableView;
class TkvDBItem;
class TkvEteItModel;
class T_kv_EteItPlot;

class TFr_kv_EteIt_PlotsPage : public QWidget {
  Q_OBJECT
public:
  explicit TFr_kv_EteIt_PlotsPage(QWidget* parent = nullptr);
  ~TFr_kv_EteIt_PlotsPage() override;

  // Binds the tables (none unbinds), rebuilds the group boxes and the total.
  void SetCalculation(TkvEteItModel* calc);
  TkvEteItModel* Calculation() const { return FCalc; }
  // The tables take the state; the group boxes show only while editing.
  void SetReadOnly(bool value);
  bool ReadOnly() const { return FReadOnly; }
  // Add, copy and paste of the plots table show only without a drawing.
  void UpdateControls();
  // After a load: the total of people.
  void DataLoaded() { UpdatePeopleCount(); }
  // The rows of the plots table read again (the frame's deferred refresh).
  void RefreshPlots();

  void UpdatePeopleCount();
  void BuildMobilityGroupBoxes();
  // Gives a new link its groups and fallback start plot.
  void InitNewLink(TkvDBItem* link);
  // The copy command's source here: the current row of the plots table.
  T_kv_EteItPlot* CurrentPlot() const;

  // Whether "Схема" is the active page (the frame tells); the new link's start plot and
  // the copy's source are then the scheme's selected plot.
  std::function<bool()> IsSchemeActive;
  // After plots were copied, deleted or edited here (the frame redraws the scheme).
  std::function<void()> OnPlotsChanged;

  TFr_kv_DataBaseTableView* PlotsTableView = nullptr;
  TFr_kv_EteIt_LinksTableView* LinksTableView = nullptr;
  TFr_kv_EteIt_PeoplesTableView* PeoplesTableView = nullptr;
  QLabel* l_mans_count = nullptr;
  QWidget* LinkMobilityGroupSettings = nullptr;
  QGroupBox* PanelMobGroups = nullptr;
  const std::vector<QCheckBox*>& MobilityGroupBoxes() const { return FGroupBoxes; }

  void PlotsTableViewActEditExecute();
  void PlotsTableViewActDeleteExecute();
  void PlotsTableViewActCopyUpdate();
  void CopyPlot();
  void PlotChanged();

private:
  TkvEteItModel* FCalc = nullptr;
  bool FReadOnly = true;
  std::vector<QCheckBox*> FGroupBoxes;
  TkvDBItem* FShownPlot = nullptr;
};
