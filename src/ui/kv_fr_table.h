#pragma once
// A tools frame around a grid: export, incremental search, default action on
// double-click. A frame with the common edit buttons is TFr_kv_TableControlEx.

#include "ui/kv_fr_tools.h"

class TkvGridView;
class TGridItem;
class Tfr_kv_Search;

class TFr_kv_TableControl : public TFr_kv_ToolsControl {
  Q_OBJECT
public:
  explicit TFr_kv_TableControl(QWidget* parent = nullptr);
  ~TFr_kv_TableControl() override;

  TkvToolButton* BtnExportToWord = nullptr;
  TkvToolButton* BtnExportToExcel = nullptr;
  TkvToolButton* BtnStartSearch = nullptr;
  QMenu* MenuDeleteItems = nullptr;
  QAction* MenuItemDeleteSelected = nullptr;
  QAction* MenuItemMultiDelete = nullptr;

  TkvGridView* TableControl() const { return FTableControl; }
  Tfr_kv_Search* SearchFrame() const { return FSearchFrame; }
  bool HideWhenEmpty() const { return FHideWhenEmpty; }
  void SetHideWhenEmpty(bool value);
  // 0 edit-or-view, 1 edit, 2 view.
  int32_t ActivateMode = 0;

  virtual void ClearTable();
  void ActivateDefaultAction();
  void UpdateTableVisibility();
  bool HasRows() const;

  void ActExportToWordUpdate(TkvAction* sender);
  void ActExportToWordExecute(TkvAction* sender);
  void ActExportToExcelUpdate(TkvAction* sender);
  void ActExportToExcelExecute(TkvAction* sender);
  void ActStartSearchUpdate(TkvAction* sender);
  void ActStartSearchExecute(TkvAction* sender);
  virtual void CopySelectedItems() {}
  // The action list's update: visibility and the export and search states.
  void ActionListUpdate();
  void Update() override;

protected:
  // Descendants call it from their constructor instead of the base's grid.
  virtual TkvGridView* CreateTableControl();
  // Makes the grid (once) and puts it into the container.
  void InitTableControl();
  void Export(int kind);
  // Rows to export and an exporter of that kind installed.
  bool CanExport(int kind) const;

private:
  TkvGridView* FTableControl = nullptr;
  Tfr_kv_Search* FSearchFrame = nullptr;
  bool FHideWhenEmpty = true;
};

class TFr_kv_TableControlEx : public TFr_kv_TableControl {
  Q_OBJECT
public:
  explicit TFr_kv_TableControlEx(QWidget* parent = nullptr);

  TkvToolButton* BtnAdd = nullptr;
  TkvToolButton* BtnEdit = nullptr;
  TkvToolButton* BtnView = nullptr;
  TkvToolButton* BtnDelete = nullptr;
  TkvToolButton* BtnRefresh = nullptr;
  TkvToolButton* BtnCopy = nullptr;
  TkvToolButton* BtnCut = nullptr;
  TkvToolButton* BtnPaste = nullptr;
};
