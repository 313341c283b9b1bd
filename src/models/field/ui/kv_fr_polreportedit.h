#pragma once
// The report options of a field-model calculation: the model's own (embedded in the
// parameter editor) or those of one report order (the order list's item editor). Which
// sections, which format, which hazard tables and charts, for which measurement sections.

#include <memory>

#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_fr_objectedititem.h"

class QCheckBox;
class QTabWidget;
class TDBGridItem;
class TFr_kv_CheckBox;
class TFr_kv_CheckBox2;
class TFr_kv_CheckBoxedEdit;
class TFr_kv_Edit;
class TkvPolReport;
class TkvPolReportPlotTable;

// The checkable list of measurement sections; the check-all box follows the rows through
// one queued refresh however many rows change.
class TFr_kv_PolReportPlots : public TFr_kv_DataBaseTableView {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_PolReportPlots(QWidget* parent = nullptr);

  // Message of the queued refresh (WM_USER + 100).
  static constexpr int RefreshMessage = 1124;

  QCheckBox* CheckAll = nullptr;

  void LoadGridItem(QObject* sender, TDBGridItem* row) override;
  void SetReadOnly(bool value) override;
  void CheckAllClick();
  // Inverts the row's section unless read-only.
  void ToggleRow(TDBGridItem* row);
  // Queues one refresh of CheckAll.
  void RequestRefresh();
  bool RefreshPending() const { return FPending; }

protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void Refresh();
  bool FPending = false;
  bool FSyncing = false;
};

class TFr_kv_PolReportEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_PolReportEdit(QWidget* parent = nullptr);
  ~TFr_kv_PolReportEdit() override;

  QTabWidget* Tabs = nullptr;
  QWidget* TabMain = nullptr;
  QWidget* TabDynamic = nullptr;
  QWidget* TabGraphs = nullptr;

  TFr_kv_Edit* SectionTitle = nullptr;
  TFr_kv_Edit* ReportNumber = nullptr;
  TFr_kv_CheckBox* MethodicSection = nullptr;
  TFr_kv_CheckBox* IncludeScheme = nullptr;
  TFr_kv_CheckBox* IncludeCombustible = nullptr;
  // First box DOC, second DOCX; exactly one stays checked.
  TFr_kv_CheckBox2* ReportFormat = nullptr;
  // Hidden by a host that edits the model's own options.
  TFr_kv_CheckBox* SendEmail = nullptr;

  TFr_kv_CheckBox* IncludeTables = nullptr;
  QWidget* PanelTable = nullptr;
  TFr_kv_CheckBoxedEdit* StartSecond = nullptr;
  // Its default is the model's last calculated second (the parameter editor moves it).
  TFr_kv_CheckBoxedEdit* EndSecond = nullptr;
  TFr_kv_CheckBoxedEdit* TableStep = nullptr;
  TFr_kv_PolReportPlots* OfpDynamicPlots = nullptr;

  TFr_kv_CheckBox* IncludeChart = nullptr;
  QWidget* PanelCharts = nullptr;
  TFr_kv_CheckBoxedEdit* PlotCountOnChart = nullptr;
  TFr_kv_CheckBox* ShowTemperatureChart = nullptr;
  TFr_kv_CheckBox* ShowDmChart = nullptr;
  TFr_kv_CheckBox* ShowO2Chart = nullptr;
  TFr_kv_CheckBox* ShowCoChart = nullptr;
  TFr_kv_CheckBox* ShowCo2Chart = nullptr;
  TFr_kv_CheckBox* ShowHClChart = nullptr;
  TFr_kv_PolReportPlots* OfgGraphPlots = nullptr;
  TFr_kv_CheckBox* ShowQChart = nullptr;

  TkvPolReportPlotTable* TablePlots() const { return FTablePlots.get(); }
  TkvPolReportPlotTable* ChartPlots() const { return FChartPlots.get(); }

  // "Не установлен расчёт." without a report.
  void LoadFromObject() override;
  // Every edit is converted before anything is written: a text that is no integer raises
  // and leaves the report as it was.
  bool SaveToObject() override;
  void ReadOnlyChanged() override;

  void IncludeTablesCheckBoxClick();
  void IncludeChartCheckBoxClick();

private:
  std::unique_ptr<TkvPolReportPlotTable> FTablePlots;
  std::unique_ptr<TkvPolReportPlotTable> FChartPlots;
};
