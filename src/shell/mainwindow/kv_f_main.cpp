/*
 * Runs the main window from login to close. The first setVisible(true) calls FormShow, which
 * prepares the process and calls Connect; Connect logs in, hands the session to the older units,
 * and builds the menu, messenger and tabs. The same Connect serves a later login through the
 * OnPrepareConnection callback, so its steps must cope with a workspace that already exists.
 * FStarted marks a finished start-up and decides whether the window appears and whether closing
 * saves anything.
 */
#include "shell/mainwindow/kv_f_main.h"

#include "ui/kv_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QLabel>
#include <QOpenGLContext>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>

#include "admin/kv_fr_messenger.h"
#include "admin/kv_messenger.h"
#include "calc/kv_cat_combustiblesubstances.h"
#include "calc/kv_cat_mobilitygroups.h"
#include "core/kv_application.h"
#include "core/kv_exception.h"
#include "core/kv_filetypes.h"
#include "core/kv_log.h"
#include "db/kv_computerinfowriter.h"
#include "db/kv_connection.h"
#include "db/kv_dbfiletable.h"
#include "db/kv_http.h"
#include "graphics/objects/kv_graphicsstartup.h"
#include "models/legacy/gui/u_j_formsize.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_pg_db.h"
#include "shell/login/kv_f_login.h"
#include "shell/mainwindow/kv_fr_about.h"
#include "shell/plugin/kv_framefactory.h"
#include "shell/mainwindow/kv_msgvisualeffects.h"
#include "shell/mainwindow/kv_startappdialog.h"
#include "shell/workdir/u_fr_files.h"
#include "shell/workdir/u_fr_files_queue.h"
#include "shell/workdir/u_fr_files_shared.h"
#include "ui/kv_dialoghelpers.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

namespace kv_f_main_impl {

const QString kvsDownloadsQuestion = QStringLiteral(
    "В данный момент имеются загружаемые файлы.\r\nВы хотите прервать загрузку, при этом все загруженные данные "
    "будут потеряны?");

// Keeps the splash and the window painted; the user cannot act meanwhile.
void ProcessPaintEvents() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

// Without an application or a download master there is nothing to lose, so the answer is false.
bool HasDownloads() {
  TkvApplication* app = KvApplicationIfExists();
  TkvDownloadMaster* master = app ? app->DownloadMaster() : nullptr;
  return master && (!master->Queue().empty() || !master->Running().empty());
}

// Frees the splash of the start-up when the start-up ends, however it ends.
struct TSplashScope {
  // Deleting null is harmless, which covers a login cancelled before Connect made the splash. The
  // pointer is cleared because Connect tests it before making one.
  ~TSplashScope() {
    delete KvStartAppDialog();
    KvStartAppDialog() = nullptr;
  }
};

}  // namespace kv_f_main_impl

using namespace kv_f_main_impl;

Tf_kv_MainForm::Tf_kv_MainForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("f_kv_MainForm"));
  setWindowTitle(Caption);
  resize(KvScaled(1016, this), KvScaled(741, this));
  // shortcuts go to the actions around the focused control, as in every form
  EnableKvShortCutRouting(this);
  TkvApplication* app = KvApplication();
  // the older units (their globals were filled at start-up): their database object (one
  // attempt per statement, failures shown) and their catalogue
  set_legacy_error_box(ShowErrorMessage);
  // Only the object is made here; its server, user and password come from ConnectLegacyUnits after
  // the login.
  pg_db = new Tj_pg_db(this);
  pg_db->set_retry(false);
  pg_db->set_show_errors(true);
  // The window keeps its own pointer beside the global, so that the destructor can tell whether
  // the global still refers to this catalogue.
  FCombustibleSubstances = new Raraduru_combustible_substances();
  combustible_substances = FCombustibleSubstances;
  Menus();
  CreateMainTabs();
  setCentralWidget(MainTabs);

  // status bar: help hint, user, connection kind
  auto* bar = new QStatusBar(this);
  bar->setObjectName(QStringLiteral("StatusBar"));
  bar->setSizeGripEnabled(true);
  // Starting texts: UpdateStatusBar overwrites panels 1 and 2 after the login, while panel 0 keeps
  // the help hint.
  const QString texts[3] = {QStringLiteral("Для вызова справки нажмите F1"), QStringLiteral("Пользователь:"),
                            QStringLiteral("Тип соединения:")};
  for (int i = 0; i < 3; ++i) {
    FStatusPanels[i] = new QLabel(texts[i], bar);
    FStatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    FStatusPanels[i]->setFrameShape(QFrame::StyledPanel);
    FStatusPanels[i]->setFrameShadow(QFrame::Sunken);
    bar->addWidget(FStatusPanels[i], i == 2 ? 1 : 0);
  }
  setStatusBar(bar);

  // the messenger polls fast only while the program is in front
  FApplicationState = QGuiApplication::applicationState();
  // Passing this as the context ends the connection with the window, so the lambda cannot run on a
  // destroyed form.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    FApplicationState = state;
    UpdateMessengerInterval();
  });
  // The lambda holds this, which is why the destructor has to clear the callback.
  app->OnPrepareConnection = [this](QObject*) { Reconnect(); };
  RegisterKvFilesQueueFrame();
  // WorkFiles and RestoreTexts are read when a frame is made, not at registration, so the frame
  // gets the working directory and the restored id of that moment.
  RegisterKvFilesSharedFrame([this](Tfr_files_shared_* frame) {
    frame->MainForm = this;
    frame->WorkFiles = qobject_cast<Tfr_files_*>(WorkFiles);
    frame->SelectFile(RestoreTexts[1]);
  });
  // the about frame of the fixed item "О программе"
  TkvFrameFactory::Instance().Register(KvFrameKey::About, [](QWidget* tab) -> QWidget* {
    auto* layout = tab->layout() ? tab->layout() : new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* frame = new Tfr_about_(tab);
    layout->addWidget(frame);
    return frame;
  });
}

// The messenger goes first, while the window's other members are still intact. After a normal
// close FormClose has already stopped it, and the call returns at once.
Tf_kv_MainForm::~Tf_kv_MainForm() {
  StopMessenger();
  if (TkvApplication* app = KvApplicationIfExists()) {
    app->OnPrepareConnection = nullptr;
    app->OnPrepareUpdate = nullptr;
  }
  // Cleared only if it still points to this window's catalogue; one set by other code is left
  // alone.
  if (combustible_substances == FCombustibleSubstances) combustible_substances = nullptr;
  delete FCombustibleSubstances;
}

// The two globals at the end are set even when there is no connection to copy. UpdateStatusBar
// shows the global login, so Connect must call this before it.
void Tf_kv_MainForm::ConnectLegacyUnits(const TkvConnection* connection, const QString& userId,
                                        const QString& userLogin) {
  if (pg_db && connection) {
    pg_db->set_host(connection->Host());
    pg_db->set_dbname(connection->DataBase());
    pg_db->set_user(connection->UserName());
    pg_db->set_password(connection->Password());
    pg_db->set_port(QString::number(connection->Port()));
    // the older units' statements act for the logged-in user too (none after a logout)
    pg_db->set_startup_sql(userId.isEmpty() ? QString() : TkvConnection::SessionUserSQL());
    // Emptied under the same condition as the statement above, so that values are never left
    // without the SQL that refers to them.
    pg_db->set_startup_params(userId.isEmpty() ? QList<QByteArray>()
                                               : TkvConnection::SessionUserParams(userId, connection->SessionKey()));
  }
  id_user = userId;
  login = userLogin;
}

void Tf_kv_MainForm::setVisible(bool visible) {
  // the start-up runs before the window first appears, so that a start without a user
  // never shows it
  if (visible && !FShown) {
    // Set before FormShow, so that a show request arriving during the login does not start
    // everything a second time.
    FShown = true;
    FormShow();
    if (!FStarted) return;
  }
  QMainWindow::setVisible(visible);
}

void Tf_kv_MainForm::showEvent(QShowEvent* event) { QMainWindow::showEvent(event); }

void Tf_kv_MainForm::FormShow() {
  TkvApplication* app = KvApplication();
  // A user who is already logged in needs no start-up work; the window only has to count as
  // started.
  if (!app->UserId().isEmpty()) {
    FStarted = true;
    return;
  }
  // Set before the command line is parsed, so that the callback is in place for whatever the
  // parsing sets off.
  app->OnPrepareUpdate = [this](QObject*) { PrepareUpdateFiles(); };
  app->ParseCommandLine();
  app->FileTypes()->AddFileType(QStringLiteral(".krrtef"), QStringLiteral("Vizedav-ОП (полевая модель)"), 1);
  app->FileTypes()->AddFileType(QStringLiteral(".kreteit"),
                                QStringLiteral("Vizedav-ЭВ (индивидуально-поточная модель)"), 2);
  app->FileTypes()->RegisterAll();
  SharedGLContext = CreateSharedGLContext();
  GetOGLFontManager(true);
  RegisterStandardObjects();
  RegisterPropertyEditors();
  // the splash goes however the start-up ends
  const TSplashScope splash;
  // The offline notice comes only after Connect has succeeded without a connection. If it is
  // declined, FStarted stays false and setVisible leaves the window hidden.
  if (!Connect(false) || (app->Offline() && !ShowOfflineNotice())) return;
  setWindowTitle(Caption + QStringLiteral(" (версия ") + KvProgramVersionText() + QLatin1Char(')'));
  load_form_size(this);
  // Set last, because closeEvent saves the tabs and the window placement only once this is true.
  FStarted = true;
}

// An application already offline at start-up skips the login form; a reconnect always shows it. A
// cancelled login reports the end of the process at start-up, but during a reconnect it just
// returns false and leaves the workspace as it was.
bool Tf_kv_MainForm::Connect(bool reconnecting) {
  TkvApplication* app = KvApplication();
  if (reconnecting || !app->Offline()) {
    if (!ShowLoginForm(reconnecting, true, 1)) {
      if (!reconnecting) EndProcess(0);
      return false;
    }
  }
  ConnectLegacyUnits(app->Connection(), app->UserId(), app->Login());
  TkvCursorScope hourGlass;
  if (!reconnecting && !KvStartAppDialog()) {
    KvStartAppDialog() = new TKvStartAppDialog();
    KvStartAppDialog()->show();
    ProcessPaintEvents();
  }
  if (app->Online()) StartComputerInfoWriter();
  ProcessPaintEvents();
  UpdateStatusBar();
  ProcessPaintEvents();
  // Must come before the messenger and the tabs: it sets MessagesItem, which is tested below, and
  // RestoreTabs reopens tabs by triggering the menu's items.
  BuildMenu();
  ProcessPaintEvents();
  if (app->Online()) {
    if (MessagesItem) StartMessenger();
    // Noted before RestoreTabs, which may create the frame itself; only a frame left from before
    // this login needs the reload below.
    const bool hadWorkFiles = WorkFiles != nullptr;
    RestoreTabs();
    // the tree was last shown offline: load it from the server
    if (hadWorkFiles && app->GetFileTable() && app->GetFileTable()->GetCount() == 0) OpenWorkingDirectory();
    // a log that cannot be sent must not stop the start-up
    try {
      KvLog()->SetActive(true);
    } catch (const std::exception& e) {
      ShowErrorMessage(ExceptionMessage(e));
    }
  } else if (!WorkFiles) {
    OpenWorkingDirectory();
  }
  if (auto* files = qobject_cast<Tfr_files_*>(WorkFiles)) files->UpdateConnectionState();
  ProcessPaintEvents();
  MainTabsChange();
  return true;
}

// Runs on each online Connect, so a reconnect sends another report and raises the counter again.
// Without a screen the size fields keep their defaults.
void Tf_kv_MainForm::StartComputerInfoWriter() {
  TkvApplication* app = KvApplication();
  TkvGraphicInfo graphic;
  // the graphics texts need the shared context; without one the report goes without them
  ReadSharedGLStrings(graphic.Version, graphic.Vendor, graphic.Renderer);
  if (const QScreen* screen = this->screen()) {
    graphic.ScreenWidth = screen->size().width();
    graphic.ScreenHeight = screen->size().height();
  }
  // The writer is handed over as a unique_ptr, so the window has nothing to free.
  TkvComputerInfoWriter::Start(
      std::make_unique<TkvComputerInfoWriter>(app->Connection(), app->UserId(), app->DataFolder(), graphic));
  ++FComputerInfoStarts;
}

void Tf_kv_MainForm::EndProcess(int code) {
  if (OnProcessEnd) OnProcessEnd(code);
}

// Returns true at once when online, so a caller may ask before any server work without bringing up
// the login form.
bool Tf_kv_MainForm::Reconnect() {
  TkvApplication* app = KvApplication();
  if (app->Online()) return true;
  return Connect(true);
}

// Call it after every change of user or connection, since the panels hold copies of the texts.
void Tf_kv_MainForm::UpdateStatusBar() {
  TkvApplication* app = KvApplication();
  if (app->Online()) {
    FStatusPanels[1]->setText(QStringLiteral("Пользователь: ") + login);
    FStatusPanels[2]->setText(QStringLiteral("Тип соединения: ") + Tf_login::GetPresetName(app->ServerPreset()));
  } else {
    FStatusPanels[1]->setText(QStringLiteral("Автономный режим"));
    FStatusPanels[2]->clear();
  }
  // the first two panels fit their texts, the last takes the rest
  for (int i = 0; i < 2; ++i) {
    const QFontMetrics metrics(FStatusPanels[i]->font());
    // Text width plus a scaled margin plus the frame on both sides: a text of 120 with a margin of
    // 6 and a frame of 1 gives 128. Measured after the texts are set, or the old ones would decide
    // the width.
    FStatusPanels[i]->setMinimumWidth(metrics.horizontalAdvance(FStatusPanels[i]->text()) + KvScaled(6, this) +
                                      2 * FStatusPanels[i]->frameWidth());
  }
}

QString Tf_kv_MainForm::StatusText(int panel) const {
  return panel >= 0 && panel < 3 ? FStatusPanels[panel]->text() : QString();
}

// Does nothing when a messenger exists, so a reconnect does not create a second one. Connection,
// user and login are set before Start, and polling begins at the slow rate until
// UpdateMessengerInterval finds the messages tab in view.
void Tf_kv_MainForm::StartMessenger() {
  if (Messenger) return;
  TkvApplication* app = KvApplication();
  Messenger = new TkvMessenger(this);
  Messenger->SetInactive(true);
  Messenger->SetConnection(app->Connection());
  Messenger->SetUserId(app->UserId());
  Messenger->SetLogin(app->Login());
  MsgEffects = new TkvMsgVisualEffects(this);
  MsgEffects->SetMessenger(Messenger);
  try {
    Messenger->Start();
  } catch (const std::exception& e) {
    // no connection or user yet: the program works on without messages
    qWarning().noquote() << QStringLiteral("StartMessenger(): ") + ExceptionMessage(e);
  }
}

// The effects object was given the messenger, so it is deleted first. Both pointers are cleared,
// which lets the destructor call this again after FormClose and makes UpdateMessengerInterval
// return early.
void Tf_kv_MainForm::StopMessenger() {
  if (!Messenger) return;
  Messenger->Stop();
  delete MsgEffects;
  MsgEffects = nullptr;
  delete Messenger;
  Messenger = nullptr;
}

void Tf_kv_MainForm::UpdateMessengerInterval() {
  if (!Messenger) return;
  // The visibility test is needed because closing a tab only hides it: the page stays in MainTabs
  // and could still be the current widget.
  const bool looking = FApplicationState == Qt::ApplicationActive && MessagesTab && MainTabs &&
                       MainTabs->currentWidget() == MessagesTab && MainTabs->isTabVisible(MainTabs->currentIndex());
  // Set before the next two calls, so that the effects and the frame act on the new state.
  Messenger->SetInactive(!looking);
  if (MsgEffects) MsgEffects->Refresh();
  if (auto* frame = dynamic_cast<TFr_kv_Messenger*>(MessengerFrame)) frame->SetActive(!Messenger->Inactive());
}

// Tries a login when there is no connection. If that leaves the application offline, the message
// ends after the colon, as no exception supplied a text. An exception in one reload skips those
// after it.
void Tf_kv_MainForm::PrepareUpdateFiles() {
  TkvApplication* app = KvApplication();
  if (!app->Online()) ShowLoginForm(true, false, -1);
  QString error;
  bool failed = !app->Online();
  if (!failed) {
    // The block ends the cursor scope before the error box below is shown.
    TkvCursorScope hourGlass;
    try {
      GetCombustibleSubstances(false)->ReloadForUpdate();
      if (OnReloadTypicalProjections) OnReloadTypicalProjections();
      GetMobilityGroups(false)->Refresh();
    } catch (const std::exception& e) {
      failed = true;
      error = ExceptionMessage(e);
    }
  }
  if (failed) ShowErrorMessage(QStringLiteral("Ошибка создания пользовательских файлов: ") + error);
}

bool Tf_kv_MainForm::FormCloseQuery() {
  // Declining the first question returns at once, so the user is not asked about edits as well.
  if (HasDownloads() && !QuestionYesNo(kvsDownloadsQuestion)) return false;
  // an edit session's changes live only in the running program
  return KvConfirmLosingEdits(QStringLiteral("Закрыть программу?"));
}

// Called once closing is agreed. Offline, SaveTabs is skipped, so the tabs recorded at the last
// online close remain for the next login.
void Tf_kv_MainForm::FormClose() {
  if (KvApplication()->Online()) SaveTabs();
  save_form_size(this);
  StopMessenger();
}

void Tf_kv_MainForm::closeEvent(QCloseEvent* event) {
  // before the start-up is done there is nothing to keep (and no placement to write)
  if (!FStarted) {
    QMainWindow::closeEvent(event);
    return;
  }
  if (!FormCloseQuery()) {
    // Ignoring the event keeps the window open; nothing has been saved or stopped yet, so work
    // simply goes on.
    event->ignore();
    return;
  }
  FormClose();
  QMainWindow::closeEvent(event);
}
