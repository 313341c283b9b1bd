#include <QFont>

#include <gtest/gtest.h>

#include "core/gui/kv_appgui.h"
#include "support/kv_test_env.h"

// An exception that escapes an event handler skips the cleanups of Qt's own frames (Qt
// is built without exception support), so what those frames held stays allocated: the
// button-press keys a key release asks the theme for, and the accessibility entry of the
// button whose handler was left, and the copy of a mouse event that QApplication::notify
// passes on to a widget whose handler raised. Known, a few bytes per escaped exception.
// Qt's frames keep no frame pointers: whole stacks are needed for the names to match.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char* __lsan_default_suppressions() {
  return "leak:QPlatformTheme::defaultThemeHint\n"
         "leak:QAccessibleObject::QAccessibleObject\n"
         "leak:QSinglePointEvent::QSinglePointEvent\n";
}

// The program's own application object, so that exceptions escaping an event handler
// take the program's road; the tests run the program's start-up steps themselves.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  kvtest::RecordForBatch();
  kvtest::OwnWorkRoot();
  kvtest::PinFonts();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // OpenGL (xcb) without a compiler in the driver: the default one allocates while it holds the
  // unwinder's lock, and the whole-stack unwind of such an allocation would wait for ever
  if (qgetenv("QT_QPA_PLATFORM") == "xcb") qputenv("GALLIUM_DRIVER", "softpipe");
  kvtest::PrepareOpenGL();
  TkvQApplication app(argc, argv);
  QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
  kvtest::PinLocale();
  const int result = RUN_ALL_TESTS();
  kvtest::RemoveOwnWorkRoot();
  return result;
}
