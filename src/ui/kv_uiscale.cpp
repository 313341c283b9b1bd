#include "ui/kv_uiscale.h"

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QWidget>

#include <algorithm>
#include <cmath>

double KvUiScale(const QWidget* widget) {
  static const double reference = QFontMetricsF(QFont(QStringLiteral("DejaVu Sans"), 9)).height();
  const QFont font = widget ? widget->font() : QApplication::font();
  if (reference <= 0) return 1.0;
  return std::max(1.0, QFontMetricsF(font).height() / reference);
}

int KvScaled(int pixels, const QWidget* widget) { return static_cast<int>(std::lround(pixels * KvUiScale(widget))); }
