#pragma once
// The dialog frame that turns a share of the fully mobile people on selected plots into
// people of limited mobility, and the editor of one row's number. The edited object is a
// TkvEteItPlotList; confirming changes the people of those plots in place.

#include <memory>
#include <vector>

#include "models/evacuation/eteit/kv_eteitmgn.h"
#include "ui/kv_fr_objectedit.h"
#include "ui/kv_fr_objectedititem.h"

class QLabel;
class TFr_kv_CheckBoxedEdit;
class TFr_kv_ComboBox;
class TFr_kv_DataBaseTableView;
class TFr_kv_Edit;
class TGridItemStrings;
class TDBGridItem;

class TFr_kv_AllocateMGN : public TFr_kv_ObjectEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_AllocateMGN(QWidget* parent = nullptr);
  ~TFr_kv_AllocateMGN() override;

  static constexpr int FrameWidth = 760;
  static constexpr int FrameHeight = 520;

  TFr_kv_Edit* CountAll = nullptr;
  TFr_kv_Edit* CountM1 = nullptr;
  TFr_kv_CheckBoxedEdit* Percent = nullptr;
  TFr_kv_Edit* Count = nullptr;
  TFr_kv_ComboBox* AllocateMethod = nullptr;
  TFr_kv_DataBaseTableView* ProjectionTable = nullptr;
  QLabel* Label1 = nullptr;
  TFr_kv_Edit* StatisticPercent = nullptr;
  TFr_kv_Edit* StatisticCount = nullptr;

  int PeopleTotal = 0;
  int M1Total = 0;
  int MGNExisting = 0;
  double MGNExistingPercent = 0;

  TmgnProjectionTable* Table() const { return FTable; }
  const TmgnPlotList& Plots() const { return FPlotList; }
  // The method objects, in the order of the combo box's items.
  TmgnMethod* Method(int index) const;
  TmgnMethod* SelectedMethod() const;

  bool CheckErrors(TkvErrorList* errorList) override;
  void LoadFromObject() override;
  bool SaveToObject() override;
  void ReadOnlyChanged() override;

  void LoadPlots(const std::vector<TkvDBItem*>& list);
  void FillTable();
  void SetLimits();
  void UpdateTotals();
  void PercentEditChange();
  void CountEditChange();
  // A click in the check column of a row.
  void ToggleAuto(TmgnProjection* row);

private:
  void LoadRow(TDBGridItem* row);
  void LoadCells(TkvDBItem* item, TGridItemStrings* cells);

  TmgnProjectionTable* FTable = nullptr;
  std::vector<std::unique_ptr<TmgnPlot>> FPlots;
  TmgnPlotList FPlotList;
  std::vector<std::unique_ptr<TmgnMethod>> FMethods;
};

class TFr_kv_MGNPercentEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_MGNPercentEdit(QWidget* parent = nullptr);

  TFr_kv_Edit* Percent = nullptr;
  TFr_kv_Edit* Count = nullptr;

  void LoadFromItem() override;
  bool SaveToItem() override;
  void PercentEditChange();
  void CountEditChange();

private:
  void SetLimits();

  int FPeopleTotal = 0;
  TmgnProjection* FRow = nullptr;
  bool FWasAuto = false;
};
