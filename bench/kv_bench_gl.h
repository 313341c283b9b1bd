#pragma once
// The application object of the OpenGL benchmarks: contexts shared with the global one,
// the xcb platform unless told otherwise (run under xvfb-run); made once and kept to the
// end, as contexts go before the application.

#include "graphics/objects/kv_graphicsstartup.h"

#include <QGuiApplication>
#include <QOpenGLContext>

namespace kvbench {

// Whether the shared OpenGL context exists. TApp is QApplication where the benchmark makes widgets.
template <class TApp = QGuiApplication>
bool SharedGLApp() {
  static const bool ready = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    KvEnableSharedGLContexts();
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    new TApp(argc, argv);
    return QOpenGLContext::globalShareContext() != nullptr;
  }();
  return ready;
}

}  // namespace kvbench
