#include "ui/kv_uiscale.h"

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace kv_uiscale_impl {

// 9 pt at 96 dpi, given in pixels so that the reference does not grow with the screen's
// dots per inch: a 9 pt font on a 144 dpi screen is 1.5 times the reference.
double ReferenceHeight() {
  static const double height = [] {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    return QFontMetricsF(font).height();
  }();
  return height;
}

int Scaled(int pixels, double scale) { return static_cast<int>(std::lround(pixels * scale)); }

}  // namespace kv_uiscale_impl

double KvUiScale(const QFont& font, const QPaintDevice* device) {
  const double reference = kv_uiscale_impl::ReferenceHeight();
  if (reference <= 0) return 1.0;
  const double height = device ? QFontMetricsF(font, device).height() : QFontMetricsF(font).height();
  return std::max(1.0, height / reference);
}

double KvUiScale(const QWidget* widget) {
  return widget ? KvUiScale(widget->font(), widget) : KvUiScale(QApplication::font(), nullptr);
}

int KvScaled(int pixels, const QWidget* widget) { return kv_uiscale_impl::Scaled(pixels, KvUiScale(widget)); }

QMargins KvScaledMargins(int left, int top, int right, int bottom, const QWidget* widget) {
  using kv_uiscale_impl::Scaled;
  const double scale = KvUiScale(widget);
  return QMargins(Scaled(left, scale), Scaled(top, scale), Scaled(right, scale), Scaled(bottom, scale));
}
