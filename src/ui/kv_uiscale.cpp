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

int KvScaled(int pixels, const QWidget* widget) { return static_cast<int>(std::lround(pixels * KvUiScale(widget))); }

QMargins KvScaledMargins(int left, int top, int right, int bottom, const QWidget* widget) {
  const double scale = KvUiScale(widget);
  const auto scaled = [scale](int pixels) { return static_cast<int>(std::lround(pixels * scale)); };
  return QMargins(scaled(left), scaled(top), scaled(right), scaled(bottom));
}
