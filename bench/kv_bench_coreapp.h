#pragma once
// The one QCoreApplication of a benchmark whose objects are QObjects without widgets, made
// on first use.

#include <QCoreApplication>

namespace kvbench {

inline QCoreApplication& CoreApp() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  return *app;
}

}  // namespace kvbench
