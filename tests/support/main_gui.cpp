#include <QApplication>
#include <QFont>
#include <QStyle>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include "support/kv_test_env.h"
#include "support/kv_test_widgets.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  kvtest::RecordForBatch();
  kvtest::PinFonts();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  kvtest::OwnWorkRoot();
  // OpenGL tests (xcb): every context shares with the global one, as the program's do
  if (qgetenv("QT_QPA_PLATFORM") == "xcb") {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Mesa's software driver stays loaded to the end: the few bytes it keeps are then named
    // at exit and the leak suppressions match them (an unloaded driver's frames have no name)
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
  }
  QApplication app(argc, argv);
  // Pictures are compared with references: the same font, style and colours on every machine.
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setPalette(QApplication::style()->standardPalette());
  QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
  // a steady text cursor: a blinking one shows or not depending on the moment of the picture
  QApplication::setCursorFlashTime(0);
  kvtest::PinLocale();
  // a modal window nobody answers fails its test instead of waiting for ever
  kvtest::GuardModalWindows();
  const int result = RUN_ALL_TESTS();
  kvtest::RemoveOwnWorkRoot();
  return result;
}
