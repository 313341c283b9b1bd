/*
 * Wires the window layer to the application object and gives exceptions one way to the user.
 * InstallKvApplicationUi runs each install step and sets OnException, while RunKvStartup catches
 * what escapes the start-up steps and hands it to the application. A missing translation is only
 * reported on stderr, and the start goes on.
 */
#include "app/startup/kv_appstartup.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include <cstdio>

#include "app/startup/kv_screenfit.h"
#include "core/gui/kv_appgui.h"
#include "models/legacy/u_j_functions.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_form.h"
#include "ui/kv_msgbox.h"

bool LoadKvQtTranslations() {
  // The translator is a child of the application object, so this pointer turns null when that
  // object is destroyed and a later one gets a translator of its own.
  static QPointer<QTranslator> loaded;
  if (loaded) return true;
  if (!QCoreApplication::instance()) return false;
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  loaded = translator;
  return true;
}

void InstallKvApplicationUi(TkvQApplication& app) {
  if (!LoadKvQtTranslations())
    std::fprintf(stderr, "Qt's Russian translations (qtbase_ru.qm) are not installed\n");
  init_legacy_globals();
  InstallKvUiQuestions();
  InstallKvFormKeys();
  InstallKvScreenFit();
  app.OnException = [](const QString& message) {
    // the log of a run keeps what the user was shown
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    ShowErrorList(message);
  };
}

void RunKvStartup(TkvQApplication& app, const std::function<void()>& steps) {
  try {
    steps();
  } catch (...) {
    app.HandleCurrentException();
  }
}
