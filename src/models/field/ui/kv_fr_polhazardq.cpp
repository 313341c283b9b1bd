/*
 * Extends the hazard frame with one more value, q, as a ninth grid column, a chart tab and a
 * series per section. Each override first runs the base version and then does the same step for q,
 * so the calls that the base makes reach it too.
 */
#include "models/field/ui/kv_fr_polhazardq.h"

#include <QAbstractSeries>
#include <QChart>
#include <QChartView>

#include "models/field/calc/kv_polresultofp.h"
#include "ui/kv_fr_titledchart.h"
#include "ui/kv_gridview.h"

TFr_kv_PolModelOfp::TFr_kv_PolModelOfp(QWidget* parent) : TFr_kv_PolModelCustomOfp(parent) {
  setObjectName(QStringLiteral("Fr_kv_PolModelOfp"));
  ChartQ = AddChartTab(TabQ, QStringLiteral("Q"), QStringLiteral("q"), QStringLiteral("График динамики q"));
  AddColumn(QStringLiteral("Интенсивность\r\nтеплового\r\nпотока\r\nq, кВт/м²"));
}

// The base must go first: it settles the colour on its first chart, and the q line then takes it
// over.
void TFr_kv_PolModelOfp::AddPlotSeries(TkvPolOfpPlot* plot, QColor& color) {
  TFr_kv_PolModelCustomOfp::AddPlotSeries(plot, color);
  AddSeries(plot, ChartQ, color, [](const TkvPolOfp* row) { return row->Q; });
}

void TFr_kv_PolModelOfp::FillRow(TGridItemStrings* cells, const TkvPolOfp* row) {
  TFr_kv_PolModelCustomOfp::FillRow(cells, row);
  cells->Add(row->Q.ToText());
}

void TFr_kv_PolModelOfp::ShowCharts(bool show) {
  TFr_kv_PolModelCustomOfp::ShowCharts(show);
  ChartQ->setVisible(show);
}

void TFr_kv_PolModelOfp::SetSeriesActive(int index, bool active) {
  TFr_kv_PolModelCustomOfp::SetSeriesActive(index, active);
  const QList<QAbstractSeries*> series = ChartQ->Chart->chart()->series();
  if (index >= 0 && index < series.size()) series[index]->setVisible(active);
}

void TFr_kv_PolModelOfp::Clear() {
  TFr_kv_PolModelCustomOfp::Clear();
  ChartQ->ClearSeries();
}
