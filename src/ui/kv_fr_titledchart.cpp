#include "ui/kv_fr_titledchart.h"

#include <QChart>
#include <QChartView>
#include <QLayout>
#include <QLineSeries>
#include <QValueAxis>

#include <cmath>
#include <limits>

TFr_kv_TitledChart::TFr_kv_TitledChart(QWidget* parent) : TFr_kv_TitledControl(parent) {
  Chart = new QChartView(Container);
  Chart->setObjectName(QStringLiteral("Chart"));
  Chart->setRenderHint(QPainter::Antialiasing);
  QChart* chart = Chart->chart();
  chart->legend()->hide();
  chart->setTitle(QString());
  FAxisX = new QValueAxis(chart);
  FAxisY = new QValueAxis(chart);
  chart->addAxis(FAxisX, Qt::AlignBottom);
  chart->addAxis(FAxisY, Qt::AlignLeft);
  Container->layout()->addWidget(Chart);
}

TFr_kv_TitledChart::~TFr_kv_TitledChart() = default;

QLineSeries* TFr_kv_TitledChart::AddLineSeries() {
  QChart* chart = Chart->chart();
  auto* series = new QLineSeries(chart);
  chart->addSeries(series);  // the chart takes ownership
  series->attachAxis(FAxisX);
  series->attachAxis(FAxisY);
  connect(series, &QXYSeries::pointAdded, this, &TFr_kv_TitledChart::RescaleAxes);
  connect(series, &QXYSeries::pointsReplaced, this, &TFr_kv_TitledChart::RescaleAxes);
  connect(series, &QXYSeries::pointRemoved, this, &TFr_kv_TitledChart::RescaleAxes);
  connect(series, &QXYSeries::pointsRemoved, this, &TFr_kv_TitledChart::RescaleAxes);
  connect(series, &QXYSeries::pointReplaced, this, &TFr_kv_TitledChart::RescaleAxes);
  connect(series, &QAbstractSeries::visibleChanged, this, &TFr_kv_TitledChart::RescaleAxes);
  return series;
}

void TFr_kv_TitledChart::ClearSeries() {
  QChart* chart = Chart->chart();
  const QList<QAbstractSeries*> all = chart->series();
  for (qsizetype i = all.size() - 1; i >= 0; --i) {
    chart->removeSeries(all[i]);
    delete all[i];
  }
  RescaleAxes();
}

int TFr_kv_TitledChart::SeriesCount() const { return static_cast<int>(Chart->chart()->series().size()); }

void TFr_kv_TitledChart::RescaleAxes() {
  double minX = std::numeric_limits<double>::infinity(), maxX = -minX;
  double minY = minX, maxY = -minX;
  for (QAbstractSeries* s : Chart->chart()->series()) {
    auto* xy = qobject_cast<QXYSeries*>(s);
    // a hidden series shapes no axis
    if (!xy || !xy->isVisible()) continue;
    for (const QPointF& p : xy->points()) {
      if (!std::isfinite(p.x()) || !std::isfinite(p.y())) continue;
      minX = qMin(minX, p.x());
      maxX = qMax(maxX, p.x());
      minY = qMin(minY, p.y());
      maxY = qMax(maxY, p.y());
    }
  }
  if (minX > maxX) {  // no points
    FAxisX->setRange(0, 1);
    FAxisY->setRange(0, 1);
    return;
  }
  // A flat or single-point range still needs some room to draw.
  if (minX == maxX) { minX -= 0.5; maxX += 0.5; }
  if (minY == maxY) { minY -= 0.5; maxY += 0.5; }
  SetAxisRange(FAxisX, minX, maxX);
  SetAxisRange(FAxisY, minY, maxY);
}

void TFr_kv_TitledChart::SetAxisRange(QValueAxis* axis, double min, double max) {
  if (axis->min() == min && axis->max() == max) return;
  axis->setRange(min, max);
  // A chart measures an axis's labels again on a new range only while it is laid out: one
  // filled on a hidden page kept the width of its first labels and cut the longer ones
  // ("12..."). A new label format makes it measure them in any case.
  const QString format = axis->labelFormat();
  axis->setLabelFormat(format + QLatin1Char(' '));
  axis->setLabelFormat(format);
}
