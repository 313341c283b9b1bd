#pragma once
// The hazard dynamics of the field model: those of every calculation and the heat flux q.

#include "models/field/ui/kv_fr_polhazard.h"

class TFr_kv_PolModelOfp : public TFr_kv_PolModelCustomOfp {
  Q_OBJECT
public:
  explicit TFr_kv_PolModelOfp(QWidget* parent = nullptr);

  QWidget* TabQ = nullptr;
  TFr_kv_TitledChart* ChartQ = nullptr;

protected:
  void AddPlotSeries(TkvPolOfpPlot* plot, QColor& color) override;
  void FillRow(TGridItemStrings* cells, const TkvPolOfp* row) override;
  void ShowCharts(bool show) override;
  void SetSeriesActive(int index, bool active) override;
  void Clear() override;
};
