/*
 * Builds the main window and ties the older units to it. The constructor creates their database
 * object and catalogue and publishes both through globals; ConnectLegacyUnits fills in the
 * connection settings and the user globals once they are known. The first show runs the start-up
 * work, which loads the window size that closing saves.
 */
#include "shell/kv_f_main.h"

#include "ui/kv_form.h"

#include <QCloseEvent>

#include "core/kv_application.h"
#include "core/kv_filetypes.h"
#include "db/kv_connection.h"
#include "models/legacy/gui/u_j_formsize.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_pg_db.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

Tf_kv_MainForm::Tf_kv_MainForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("f_kv_MainForm"));
  setWindowTitle(Caption);
  resize(KvScaled(1016, this), KvScaled(741, this));
  // shortcuts go to the actions around the focused control, as in every form
  EnableKvShortCutRouting(this);
  KvApplication();
  // the older units (their globals were filled at start-up): their database object (one
  // attempt per statement, failures shown) and their catalogue
  set_legacy_error_box(ShowErrorMessage);
  pg_db = new Tj_pg_db(this);
  pg_db->set_retry(false);
  pg_db->set_show_errors(true);
  // The member records which catalogue this window owns, while the global is the pointer the older
  // units use.
  FCombustibleSubstances = new Raraduru_combustible_substances();
  combustible_substances = FCombustibleSubstances;
}

Tf_kv_MainForm::~Tf_kv_MainForm() {
  // The global is cleared before the delete so that it does not dangle, and is left alone if it
  // has since been pointed at another catalogue.
  if (combustible_substances == FCombustibleSubstances) combustible_substances = nullptr;
  delete FCombustibleSubstances;
}

void Tf_kv_MainForm::ConnectLegacyUnits(const TkvConnection* connection, const QString& userId,
                                        const QString& userLogin) {
  // Without a connection the old settings stay, but the user id and login below are still
  // replaced.
  if (pg_db && connection) {
    pg_db->set_host(connection->Host());
    pg_db->set_dbname(connection->DataBase());
    pg_db->set_user(connection->UserName());
    pg_db->set_password(connection->Password());
    pg_db->set_port(QString::number(connection->Port()));
  }
  id_user = userId;
  login = userLogin;
}

void Tf_kv_MainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Qt sends a show event after each hide as well, so the flag keeps the start-up work to the
  // first one.
  if (FShown) return;
  FShown = true;
  FormShow();
}

void Tf_kv_MainForm::FormShow() {
  TkvApplication* app = KvApplication();
  // A user id that is already set skips all the steps below, including the title with the version
  // and the loading of the size.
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
