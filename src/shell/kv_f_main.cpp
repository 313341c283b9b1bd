#include "shell/kv_f_main.h"

#include "ui/kv_form.h"

#include <QCloseEvent>

#include "core/kv_application.h"
#include "core/kv_filetypes.h"
#include "models/legacy/gui/u_j_formsize.h"
#include "ui/kv_uiscale.h"

Tf_kv_MainForm::Tf_kv_MainForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("f_kv_MainForm"));
  setWindowTitle(Caption);
  resize(KvScaled(1016, this), KvScaled(741, this));
  // shortcuts go to the actions around the focused control, as in every form
  EnableKvShortCutRouting(this);
  KvApplication();
}

Tf_kv_MainForm::~Tf_kv_MainForm() = default;

void Tf_kv_MainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (FShown) return;
  FShown = true;
  FormShow();
}

void Tf_kv_MainForm::FormShow() {
  TkvApplication* app = KvApplication();
  if (!app->UserId().isEmpty()) return;
  app->ParseCommandLine();
  app->FileTypes()->AddFileType(QStringLiteral(".krrtef"), QStringLiteral("Vizedav-ОП (полевая модель)"), 1);
  app->FileTypes()->AddFileType(QStringLiteral(".kreteit"),
                                QStringLiteral("Vizedav-ЭВ (индивидуально-поточная модель)"), 2);
  app->FileTypes()->RegisterAll();
  setWindowTitle(Caption + QStringLiteral(" (версия ") + QStringLiteral(KV_VERSION_TEXT) + QLatin1Char(')'));
  load_form_size(this);
}

void Tf_kv_MainForm::closeEvent(QCloseEvent* event) {
  save_form_size(this);
  QMainWindow::closeEvent(event);
}
