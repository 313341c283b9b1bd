#pragma once
// How the fire hazards develop at the measurement sections of a finished calculation: a
// table of all values and one line chart per hazard with one line per section, and the
// list of sections whose check boxes choose what is shown.

#include <QColor>
#include <QFrame>
#include <QString>

#include <functional>
#include <vector>

#include "core/kv_nullable.h"

class QCheckBox;
class QGroupBox;
class QSplitter;
class QTabWidget;
class QTimer;
class TFr_kv_TableControl;
class TFr_kv_TitledChart;
class TGridItemStrings;
class TkvCheckListBox;
class TkvPolModel;
class TkvPolOfpPlot;
class TkvPolOfpTable;
struct TkvPolOfp;

class TFr_kv_PolModelCustomOfp : public QFrame {
  Q_OBJECT
public:
  using TOfpValue = std::function<kvDouble(const TkvPolOfp* row)>;

  explicit TFr_kv_PolModelCustomOfp(QWidget* parent = nullptr);
  ~TFr_kv_PolModelCustomOfp() override;

  QGroupBox* PlotsPanel = nullptr;
  QCheckBox* CheckAll = nullptr;
  TkvCheckListBox* PlotList = nullptr;
  QSplitter* Splitter = nullptr;
  QTabWidget* Tabs = nullptr;
  QWidget* TabOFP = nullptr;
  QWidget* TabTemperature = nullptr;
  QWidget* TabDm = nullptr;
  QWidget* TabO2 = nullptr;
  QWidget* TabCO = nullptr;
  QWidget* TabCO2 = nullptr;
  QWidget* TabHCL = nullptr;
  TFr_kv_TableControl* OfpTable = nullptr;
  TFr_kv_TitledChart* ChartTemperature = nullptr;
  TFr_kv_TitledChart* ChartDm = nullptr;
  TFr_kv_TitledChart* ChartO2 = nullptr;
  TFr_kv_TitledChart* ChartCO = nullptr;
  TFr_kv_TitledChart* ChartCO2 = nullptr;
  TFr_kv_TitledChart* ChartHCL = nullptr;
  QTimer* UpdateTimer = nullptr;

  TkvPolModel* GetModel() const { return FModel; }
  // Another model empties the frame.
  void SetModel(TkvPolModel* model);
  // When the tab is opened: reads and shows the dynamics once, while they are not read.
  // Raises "Не установлен расчёт." without a model, and the read's message.
  void ShowResults();
  void CheckAllClick();
  void UpdateTimerTimer();
  // The sections' colours, one per list item.
  const std::vector<QColor>& GetColors() const { return FColors; }

protected:
  // Series of the section on every chart; an invalid colour takes the first series' own.
  virtual void AddPlotSeries(TkvPolOfpPlot* plot, QColor& color);
  virtual void FillRow(TGridItemStrings* cells, const TkvPolOfp* row);
  virtual void ShowCharts(bool show);
  virtual void SetSeriesActive(int index, bool active);
  virtual void Clear();

  void AddSeries(TkvPolOfpPlot* plot, TFr_kv_TitledChart* chart, QColor& color, const TOfpValue& value);
  // A page of the tabs holding a titled chart.
  TFr_kv_TitledChart* AddChartTab(QWidget*& tab, const QString& name, const QString& caption, const QString& title);
  void AddColumn(const QString& caption);
  void FillPlots();
  void Refresh();
  void FillTable();
  void UpdateTableVisible();
  TkvPolOfpTable* GetOfpTable() const;

private:
  void PlotChecked();
  void DrawPlotItem(QPainter* canvas, int index, QRect& rect, bool& defaultDraw);

  TkvPolModel* FModel = nullptr;
  std::vector<QColor> FColors;
  bool FCheckAllGuard = false;
};
