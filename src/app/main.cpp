// The program's entry point.

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("vuveduv-aduzod %s\n", KV_VERSION_TEXT);
      return 0;
    }
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("vuveduv-aduzod"));
  QApplication::setApplicationVersion(QStringLiteral(KV_VERSION_TEXT));

  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Vuveduv Aduzod"));
  window.resize(1024, 768);
  window.show();

  // Lets scripted runs close the program after a set time.
  const int exitAfter = qEnvironmentVariableIntValue("KV_EXIT_AFTER_MS");
  if (exitAfter > 0) QTimer::singleShot(exitAfter, &window, &QMainWindow::close);
  return app.exec();
}
