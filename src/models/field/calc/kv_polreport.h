#pragma once
// The options of a field-model report: what the server's report shows (combustible data,
// the scheme, tables and charts of the measurement sections over a span of fire time).
// They travel as the order's XML text and inside the parameters row (report_format).

#include <QString>

#include "calc/kv_reportorders.h"
#include "core/kv_nullable.h"

class TkvPolModel;
class TkvPolReportPlotTable;
class TkvXMLNode;

class TkvPolReport : public TkvReport {
  Q_GADGET
public:
  // Which sections a table or chart shows.
  enum TPlotsMode { pmNone = 0, pmSome = 1, pmAll = 2 };

  Q_INVOKABLE explicit TkvPolReport(TCollection* collection = nullptr);

  QString SectionTitle;
  bool IncludeCombustibleData = true;
  bool ShowSchema = true;
  kvInt TableStep;        // > 0
  kvInt StartSecond;      // >= 0
  kvInt EndSecond;        // >= 0; null until the model fills in its maximum fire time
  bool UseStartSecond = false;
  bool UseEndSecond = false;
  bool ShowCoChart = true;
  bool ShowCo2Chart = true;
  bool ShowO2Chart = true;
  bool ShowHClChart = true;
  bool ShowqChart = true;  // only where the model has a heat flux
  bool ShowTemperatureChart = true;
  bool ShowDmChart = true;
  kvInt PlotCountOnChart;  // > 0
  int TablePlotsMode = pmAll;
  QString TablePlotIds;  // ';'-separated, for pmSome
  int ChartPlotsMode = pmAll;
  QString ChartPlotIds;
  bool ShowTables = true;
  bool ShowCharts = true;

  // The model set by the model itself, else the calculation owning the order's table.
  TkvPolModel* GetModel() const;
  void SetModel(TkvPolModel* model) { FModel = model; }
  // The model's; true without a model (a field-model report).
  bool HasHeatFlux() const;

  // Mode and ids from a selection of sections: none, some (the selected ids) or all.
  void SetTablePlots(const TkvPolReportPlotTable* plots);
  void SetChartPlots(const TkvPolReportPlotTable* plots);

  // The defaults above, with "DOCX", "2.2.1" and the methodic section.
  void ClearFormat() override;
  void ReadFormat(TkvXMLNode* element) override;
  void WriteFormat(TkvXMLNode* element) override;
  // The order's data and, from another field-model report, its options.
  void DoAssign(TkvDBItem* source) override;

private:
  TkvPolModel* FModel = nullptr;
};
