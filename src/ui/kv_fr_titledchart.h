#pragma once
// A titled chart of line series: no legend, no title, axes that follow the data.

#include <QList>

#include "ui/kv_fr_titled.h"

class QChartView;
class QLineSeries;
class QValueAxis;

class TFr_kv_TitledChart : public TFr_kv_TitledControl {
  Q_OBJECT
public:
  explicit TFr_kv_TitledChart(QWidget* parent = nullptr);
  ~TFr_kv_TitledChart() override;

  QChartView* Chart = nullptr;
  QValueAxis* AxisX() const { return FAxisX; }
  QValueAxis* AxisY() const { return FAxisY; }

  // A new series owned by the chart and shown in it.
  QLineSeries* AddLineSeries();
  // Frees every series, last first.
  void ClearSeries();
  int SeriesCount() const;

  // Fits both axes to the points of every series.
  void RescaleAxes();

private:
  void SetAxisRange(QValueAxis* axis, double min, double max);

  QValueAxis* FAxisX = nullptr;
  QValueAxis* FAxisY = nullptr;
};
