#pragma once
// The one factor by which the pixel sizes fixed for the small 8 pt desktop font grow with
// the user's font: the application font's line height over that of the font the tests pin
// (DejaVu Sans 9 pt), never below 1, so a caption that fits there fits here too.

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

inline double KvScaleFactor() {
  static const double reference = QFontMetricsF(QFont(QStringLiteral("DejaVu Sans"), 9)).height();
  const double current = QFontMetricsF(QApplication::font()).height();
  return reference > 0 ? std::max(1.0, current / reference) : 1.0;
}

// A size or position of a stored form in the current font.
inline int KvScaled(int pixels) { return static_cast<int>(std::lround(pixels * KvScaleFactor())); }
