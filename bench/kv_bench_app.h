#pragma once
// The one offscreen QApplication of a benchmark that measures widgets, made on first use;
// `pinFont` sets the font the measures were taken with (DejaVu Sans 9 pt).

#include <QApplication>
#include <QFont>

namespace kvbench {

inline QApplication& OffscreenApp(bool pinFont = false) {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  if (pinFont) QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
  return *app;
}

}  // namespace kvbench
