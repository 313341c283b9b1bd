/*
 * Runs the login dialog, with server work on a TkvLoginThread and everything visible on the main
 * thread. The thread starts with the form, tries the server presets in turn, optionally checks for
 * updates, then waits for a login and password from the form. DoLogin gathers the user's rights,
 * clusters and options into FData, and FinishLogin copies them into the application on the main
 * thread. The thread reaches the form through Synchronize, which drops calls once FClosing is set.
 * Closing the form sets that flag, wakes and cancels the thread, and StopThread keeps serving
 * hand-offs until it ends.
 */
#include "shell/login/kv_f_login.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QStatusBar>
#include <QTextStream>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

#include "calc/kv_calccollection.h"
#include "calc/kv_calculation.h"
#include "core/gui/kv_appgui.h"
#include "core/kv_appparams.h"
#include "core/kv_application.h"
#include "core/kv_commandline.h"
#include "core/kv_mainthread.h"
#include "db/kv_autoupdate.h"
#include "db/kv_clusterlist.h"
#include "db/kv_connection.h"
#include "db/kv_dbfieldtext.h"
#include "db/kv_query.h"
#include "db/kv_sqlstatements.h"
#include "db/kv_useraccess.h"
#include "platform/sysutils.h"
#include "shell/login/kv_f_activateform.h"
#include "shell/login/kv_f_passwordform.h"
#include "shell/login/kv_f_registrform.h"
#include "shell/login/kv_f_startmessages.h"
#include "ui/data/kv_useroption.h"
#include "ui/data/kv_useroptiontable.h"
#include "ui/kv_dialoghelpers.h"
#include "ui/kv_f_load.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

namespace kv_f_login_impl {

// The defaults here fill in whatever the parameters leave out for a preset, so each preset is
// usable without any saved settings.
const QString DefaultHost = QStringLiteral("127.0.0.1");
constexpr int DefaultPort = 54330;
const QString DefaultWeb = QStringLiteral("http://127.0.0.1:54380");
const QString DefaultIntranetName = QStringLiteral("Ludavi");
const QString UsersFile = QStringLiteral("kvusers.dat");
const QString PlacementKey = QStringLiteral("Tf_login");
const QString AdminLogin = QStringLiteral("admin");

const QString sConnecting = QStringLiteral("Подключение к серверу");
const QString sConnected = QStringLiteral("Подключение установлено");
const QString sConnectFailed = QStringLiteral("Ошибка подключения к серверу");
const QString sAuthorizing = QStringLiteral("Авторизация пользователя");
const QString sAuthFailed = QStringLiteral("Ошибка авторизации пользователя");
const QString sCheckingUpdates = QStringLiteral("Проверка обновлений");
const QString sLoadingUpdates = QStringLiteral("Загрузка обновлений");
const QString sInstallingUpdates = QStringLiteral("Установка обновлений");
const QString sUpdateFailed = QStringLiteral("Ошибка обновления программы");
const QString sSupport = QStringLiteral("Обратитесь в службу технической поддержки Vizedav.");

TkvConnection* MainConnection() { return KvApplication()->Connection(); }

// An empty address is a missing one.
QString InetLiteral(const QString& ip) { return ip.isEmpty() ? QStringLiteral("NULL") : QuoteSQLString(ip); }

}  // namespace kv_f_login_impl

// What the thread read after an accepted login. The thread fills it, the main thread
// reads it in FinishLogin; the hand-off between them orders the two.
struct kv_f_login_impl::TLoginData {
  // UserId stays empty when the server answered with a row but no user, and DoLogin treats that as
  // a refusal.
  QString Login, UserId, AccountId;
  // what the server handed the login to bind the program's other handles (none: empty)
  QString SessionKey;
  // why the server refused a login, when it said more than "wrong password" (else empty)
  QString Refusal;
  // A private copy for the thread, so the application's own access object is not changed until
  // FinishLogin.
  TkvUserAccess Access;
  // The clusters offered for the preset that connected, in the order the server returned them.
  std::vector<TkvDBCluster> Clusters;
  // Made on the main thread like the application's own, read by the thread.
  std::unique_ptr<TkvUserOptionTable> Options = TkvTable::Create<TkvUserOptionTable>();
};

namespace kv_f_login_impl {

// Refills the target in place, so the application keeps its own object. The flags are updated
// after all keys are in, since a key added later would not be reflected in them.
void AssignUserAccess(TkvUserAccess& to, const TkvUserAccess& from) {
  to.Reset();
  for (const QString& key : from.FeatureKeys) to.AddKey(key);
  to.UpdateFlags();
  std::copy(std::begin(from.FileTypes), std::end(from.FileTypes), std::begin(to.FileTypes));
}

// The rows move rather than being read again; the program's table then counts as loaded.
void HandOverUserOptions(TkvUserOptionTable& from, TkvUserOptionTable& to) {
  // A table the program already has open keeps its rows, and the ones the thread read are left
  // where they are.
  if (to.GetActive()) return;
  // No row may be current while the rows leave. Each SetCollection takes the row out of this
  // table, so index 0 is the next one each time and the loop ends at zero rows.
  from.SetCurrent(nullptr);
  while (from.GetCount() > 0) from.GetItem(0)->SetCollection(to.Items());
  from.Close();
  to.Open(true);
  to.ListChanged();
}

}  // namespace kv_f_login_impl

using namespace kv_f_login_impl;

// ---- presets ----

TkvServerPreset KvServerPreset(int index) {
  // An index outside 0 to kvLoginPresetCount - 1 gives back this untouched preset rather than the
  // defaults above.
  TkvServerPreset preset;
  if (index < 0 || index >= kvLoginPresetCount) return preset;
  TkvAppParams* params = KvApplication()->Params();
  // Index 2 reads the keys Preset2.Host, Preset2.Port and Preset2.Web, each with its own default.
  const QString prefix = QStringLiteral("Preset%1.").arg(index);
  preset.Host = params->ReadString(kvsIniSectionServers, prefix + QStringLiteral("Host"), DefaultHost);
  preset.Port = params->ReadInteger(kvsIniSectionServers, prefix + QStringLiteral("Port"), DefaultPort);
  preset.Web = params->ReadString(kvsIniSectionServers, prefix + QStringLiteral("Web"), DefaultWeb);
  return preset;
}

// Points the application's connection at a preset without connecting, and an index out of range
// changes nothing. The preset's web address is not used here; FinishLogin passes it on once the
// login has succeeded.
void KvApplyServerPreset(int index) {
  if (index < 0 || index >= kvLoginPresetCount) return;
  const TkvServerPreset preset = KvServerPreset(index);
  TkvApplication* app = KvApplication();
  if (TkvConnection* connection = app->Connection()) {
    connection->SetHost(preset.Host);
    connection->SetDataBase(kvsLoginDatabase);
    connection->SetUserName(kvsLoginDbUser);
    connection->SetPassword(kvsLoginDbPassword);
    connection->SetPort(static_cast<uint16_t>(preset.Port));
  }
}

// The order in which ConnectToServer tries the presets: the last one used, then the others in
// ascending order. With four presets, last = 2 gives 2, 0, 1, 3. A value out of range is clamped
// first, so -1 counts as 0 and the list has no duplicates.
QList<int> KvPresetOrder(int last) {
  last = qBound(0, last, kvLoginPresetCount - 1);
  QList<int> order{last};
  for (int i = 0; i < kvLoginPresetCount; ++i)
    if (i != last) order.append(i);
  return order;
}

// True after a finished login and also after the user chose offline mode, so a caller that needs
// the server must tell the two apart by the application's state.
bool ShowLoginForm(bool reconnectMode, bool checkUpdates, int updateKind) {
  Tf_login form(QApplication::activeWindow());
  form.UpdateKind = updateKind;
  form.SetReconnectMode(reconnectMode);
  form.UpdateCheckEnabled = checkUpdates;
  form.exec();
  return form.LoggedIn();
}

// Lists the calculations being edited and asks once for all of them. With none, or with no
// application yet, it returns true without a question.
bool KvConfirmLosingEdits(const QString& question) {
  QStringList names;
  TkvApplication* app = KvApplicationIfExists();
  if (TkvCalcCollection* calculations = app ? app->Calculations() : nullptr)
    for (int i = 0; i < calculations->Count(); ++i)
      if (TkvCalculation* calculation = calculations->Items(i); calculation && calculation->Editing())
        names << calculation->Name();
  return names.isEmpty() ||
         QuestionYesNo(QStringLiteral("Расчёты в режиме редактирования: ") + names.join(QStringLiteral(", ")) +
                       QStringLiteral(".\r\n") + question + QStringLiteral(" Несохранённые изменения будут потеряны."));
}

// ---- events ----

void TkvLoginEvent::Set() {
  {
    // The flag changes under the lock so that a waiter which has just tested it and is about to
    // sleep cannot miss the change. The notification follows the unlock, so the woken thread need
    // not wait for this one.
    std::lock_guard<std::mutex> guard(FLock);
    FSet = true;
  }
  FCond.notify_all();
}

// Wipes out a Set made just before it. The thread therefore tests Terminated() after a reset and
// before it waits again.
void TkvLoginEvent::Reset() {
  std::lock_guard<std::mutex> guard(FLock);
  FSet = false;
}

// Returns at once when the event was set earlier, and the predicate sends a spurious wake-up back
// to sleep.
void TkvLoginEvent::Wait() {
  std::unique_lock<std::mutex> guard(FLock);
  FCond.wait(guard, [this] { return FSet; });
  // An automatic event is used up by the one waiter it releases; a manual one stays set until
  // Reset.
  if (!FManual) FSet = false;
}

bool TkvLoginEvent::IsSet() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FSet;
}

// ---- the form ----

Tf_login::Tf_login(QWidget* parent) : T_kv_Form(parent) {
  setObjectName(QStringLiteral("f_login"));
  setWindowTitle(QStringLiteral("Вход в систему"));
  setWhatsThis(QStringLiteral("1003"));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(KvScaledMargins(12, 12, 12, 0, this));

  auto* loginLabel = new QLabel(QStringLiteral("Имя пользователя (Login)"), this);
  Login = new QComboBox(this);
  Login->setObjectName(QStringLiteral("Login"));
  Login->setEditable(true);
  QFont bold = Login->font();
  bold.setBold(true);
  Login->setFont(bold);
  Login->setStyleSheet(QStringLiteral("color: navy;"));
  auto* passwordLabel = new QLabel(QStringLiteral("Пароль (Password)"), this);
  Password = new QLineEdit(this);
  Password->setObjectName(QStringLiteral("Password"));
  Password->setEchoMode(QLineEdit::Password);
  Password->setMaxLength(255);
  root->addWidget(loginLabel);
  root->addWidget(Login);
  root->addWidget(passwordLabel);
  root->addWidget(Password);

  Buttons = new TFr_kv_ButtonsYesNo(this);
  Buttons->setObjectName(QStringLiteral("Buttons"));
  Buttons->BtnYes->setText(QStringLiteral("Войти в систему"));
  Buttons->BtnYes->setFont(bold);
  Buttons->BtnNo->setText(QStringLiteral("Закрыть программу"));
  // Enter belongs to the password (a login), never to "close the program"
  Buttons->BtnYes->setAutoDefault(false);
  Buttons->BtnNo->setAutoDefault(false);
  Buttons->setMinimumHeight(Buttons->BtnYes->sizeHint().height() + KvScaled(16, this));
  root->addWidget(Buttons);

  BtnOfflineMode = new QPushButton(QStringLiteral("Автономный режим"), this);
  BtnRegister = new QPushButton(QStringLiteral("Регистрация"), this);
  BtnRegister->setFont(bold);
  BtnConfirmRegistration = new QPushButton(QStringLiteral("Ввести код для подтверждения регистрации"), this);
  BtnRecoveryPassword = new QPushButton(QStringLiteral("Восстановление/смена  пароля"), this);
  for (QPushButton* b : {BtnOfflineMode, BtnRegister, BtnConfirmRegistration, BtnRecoveryPassword}) {
    b->setAutoDefault(false);
    root->addWidget(b);
  }
  BtnOfflineMode->setObjectName(QStringLiteral("BtnOfflineMode"));
  BtnRegister->setObjectName(QStringLiteral("BtnRegister"));
  BtnConfirmRegistration->setObjectName(QStringLiteral("BtnConfirmRegistration"));
  BtnRecoveryPassword->setObjectName(QStringLiteral("BtnRecoveryPassword"));

  StatusBar = new QStatusBar(this);
  StatusBar->setSizeGripEnabled(false);
  auto* help = new QLabel(QStringLiteral("Для вызова справки нажмите F1"), StatusBar);
  // The hint keeps at least its scaled width of 195 but grows when the font makes its text wider.
  help->setMinimumWidth(qMax(KvScaled(195, this), help->sizeHint().width()));
  FStatusPanel = new QLabel(StatusBar);
  FStatusPanel->setObjectName(QStringLiteral("StatusPanel"));
  StatusBar->addWidget(help);
  StatusBar->addWidget(FStatusPanel, 1);
  root->addWidget(StatusBar);
  // Measured from a long connecting message, so the panel already has room for it and the form
  // need not widen as the status changes.
  FStatusPanel->setMinimumWidth(FStatusPanel->fontMetrics().horizontalAdvance(QStringLiteral("Подключение к серверу (Intranet 2)")) +
                                KvScaled(8, this));
  // The form must fit both its longest button text and the two status panels side by side; the
  // larger of the two decides.
  setMinimumWidth(qMax(fontMetrics().horizontalAdvance(BtnConfirmRegistration->text()) + KvScaled(80, this),
                       help->minimumWidth() + FStatusPanel->minimumWidth() + KvScaled(40, this)));

  connect(Buttons->BtnYes, &QPushButton::clicked, this, [this] { LoginExecute(); });
  connect(Buttons->BtnNo, &QPushButton::clicked, this, [this] { CloseExecute(); });
  // Enter must not start a second login while one is under way, and the disabled button is the
  // sign of that.
  connect(Password, &QLineEdit::returnPressed, this, [this] {
    if (Buttons->BtnYes->isEnabled()) LoginExecute();
  });
  connect(BtnOfflineMode, &QPushButton::clicked, this, [this] { BtnOfflineModeClick(); });
  connect(BtnRegister, &QPushButton::clicked, this, [this] { BtnRegisterClick(); });
  connect(BtnConfirmRegistration, &QPushButton::clicked, this, [this] { BtnConfirmRegistrationClick(); });
  connect(BtnRecoveryPassword, &QPushButton::clicked, this, [this] { BtnRecoveryPasswordClick(); });

  // The preset that connected last. ConnectToServer starts with it and writes it back when another
  // one answers.
  FPresetIndex = KvApplication()->Params()->ReadIntegerRange(kvsIniKeyLastNetwork, 0, kvLoginPresetCount - 1);
  FAutoUpdate = new TkvAutoUpdate(this);
  FAutoUpdate->SetConnection(MainConnection());
  FAutoUpdate->SetFolder(KvApplication()->ProgramFolder());
  FMessages = new TkvUserMessageCollection();
  FData = std::make_unique<TLoginData>();
  FData->Options->SetConnection(MainConnection());
  // Registered before the thread starts: DoLogin recognises a locked login by comparing the
  // exception's text with this one.
  if (TkvConnection* connection = MainConnection()) connection->AddErrorText(kvsErrLoginLocked, kvsLoginLockedText);
  // Comes last because run() begins connecting at once, before the user presses anything, and uses
  // the preset index, updater, messages and data set up above.
  FThread = new TkvLoginThread(this);
  FThread->start();
}

// FClosing goes first so that hand-offs still queued do nothing. The thread is stopped and freed
// before the messages and login data it works on.
Tf_login::~Tf_login() {
  FClosing = true;
  hide();
  StopThread();
  delete FThread;
  FThread = nullptr;
  delete FMessages;
}

// Presets 0 and 1 share one name here, while GetPresetSuffix tells them apart in the status line.
// An unknown index gives an empty name.
QString Tf_login::GetPresetName(int index) {
  switch (index) {
    case 0:
    case 1:
      return QStringLiteral("Internet");
    case 2:
      return QStringLiteral("Intranet(") +
             KvApplication()->Params()->ReadString(kvsIniSectionServers, QStringLiteral("IntranetName"),
                                                   DefaultIntranetName) +
             QLatin1Char(')');
    case 3:
      return QStringLiteral("Intranet(Darideri)");
    default:
      return {};
  }
}

// Kind 1 stands for the id from KvUpdateAppId(); any other kind is already an application id and
// passes through.
int Tf_login::UpdateAppIdOf(int kind) { return kind == 1 ? KvUpdateAppId() : kind; }

QString Tf_login::GetPresetSuffix(int index) {
  static const QString suffixes[kvLoginPresetCount] = {QStringLiteral(" (Internet)"), QStringLiteral(" (Internet 2)"),
                                                       QStringLiteral(" (Intranet 1)"), QStringLiteral(" (Intranet 2)")};
  return index >= 0 && index < kvLoginPresetCount ? suffixes[index] : QString();
}

// On a reconnect the program is already running, so offline mode is not offered and the second
// button cancels the dialog instead of closing the program.
void Tf_login::SetReconnectMode(bool value) {
  FReconnectMode = value;
  BtnOfflineMode->setVisible(!value);
  Buttons->BtnNo->setText(value ? QStringLiteral("Отмена") : QStringLiteral("Закрыть программу"));
}

// The login thread writes the text while the main thread reads it, so both go through FStatusLock.
QString Tf_login::StatusText() const {
  std::lock_guard<std::mutex> guard(FStatusLock);
  return FStatusText;
}

QString Tf_login::UsersFileName() { return KvApplication()->DataFolder() + UsersFile; }

void Tf_login::showEvent(QShowEvent* event) {
  T_kv_Form::showEvent(event);
  // A form hidden and shown again must not reload the logins over what the user typed or move the
  // window back.
  if (!FShown) {
    FShown = true;
    FormShow();
  }
}

// Fills the login list from the users file, places the window and sets the focus. A users file
// that cannot be opened leaves the list as it is.
void Tf_login::FormShow() {
  QFile file(UsersFileName());
  if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    QTextStream in(&file);
    QStringList logins;
    while (!in.atEnd()) {
      const QString line = in.readLine().trimmed();
      if (!line.isEmpty()) logins.append(line);
    }
    Login->clear();
    Login->addItems(logins);
    // The first line is the login used last, because RememberLogin puts it there.
    if (Login->count() > 0) Login->setCurrentIndex(0);
  }
  // none kept on this screen at this scale (the same numbers would stand elsewhere on it),
  // or one not wholly on it, gives way to the centre
  const bool restored = RestoreFormPlacementEx(*KvApplication(), PlacementKey, this, true, false);
  // The frame counts with its title bar, so a window whose title bar would be off the screen is
  // centred too.
  const QRect frame = frameGeometry();
  const QScreen* kept = QGuiApplication::screenAt(frame.center());
  if (!restored || !kept || !kept->availableGeometry().contains(frame)) {
    const QRect work = (screen() ? screen() : QGuiApplication::primaryScreen())->availableGeometry();
    // A frame of 400 by 400 in a work area of 1920 by 1040 at the origin gets its top left corner
    // at 760, 320.
    QRect centred(QPoint(), frame.size());
    centred.moveCenter(work.center());
    move(centred.topLeft());
  }
  // With a login already filled in, the password is all that is left to type.
  if (!Login->currentText().isEmpty()) Password->setFocus();
}

// Covers the controls that would start or change a login. The close, registration and password
// recovery buttons are left enabled, so the user can still leave during a long connect.
void Tf_login::SetControlsEnabled(bool value) {
  for (QWidget* w : std::initializer_list<QWidget*>{Buttons->BtnYes, Login, Password, BtnOfflineMode})
    w->setEnabled(value);
}

// The texts are read here, on the main thread, and handed over by value. The controls stay
// disabled until ShowErrorAndEnable runs or the form closes.
void Tf_login::LoginExecute() {
  SetControlsEnabled(false);
  FThread->RequestLogin(Login->currentText(), Password->text());
}

void Tf_login::CloseExecute() {
  SetControlsEnabled(false);
  // Unlike a pass left to try its remaining presets, closing stops at once. The window
  // goes first: a connect attempt under way cannot be cut short.
  FormCloseQuery();
  close();
  StopThread();
}

// Shared by every way of closing and harmless to repeat. The flag is set before the thread is
// woken, so the thread finds the form closing and starts no further connect attempt.
void Tf_login::FormCloseQuery() {
  FClosing = true;
  if (FThread) FThread->Terminate();
}

void Tf_login::closeEvent(QCloseEvent* event) {
  FormCloseQuery();
  T_kv_Form::closeEvent(event);
}

void Tf_login::reject() {
  FormCloseQuery();
  T_kv_Form::reject();
}

void Tf_login::done(int result) {
  // May run inside a hand-off (the finished login): the thread is told to end here and
  // waited for when the form is freed.
  FormCloseQuery();
  // Saved before the base class hides the form; a second call for a form already hidden saves
  // nothing.
  if (isVisible()) SaveFormPlacement(*KvApplication(), PlacementKey, this);
  T_kv_Form::done(result);
}

// Counts as a login although no server was reached. Accepting the form runs done(), which also
// ends a connect pass still under way.
void Tf_login::BtnOfflineModeClick() {
  ShowOfflineNotice();
  KvApplication()->SetOffline(true);
  FLoggedIn = true;
  accept();
}

void Tf_login::BtnRegisterClick() {
  // Taken out of the registration form before it is destroyed, so the activation form can open
  // with it filled in.
  QString login;
  {
    TF_kv_RegistrForm form(this);
    if (!form.Execute()) return;
    login = form.LoginEdit->GetText();
  }
  TF_kv_ActivateForm activate(this);
  activate.LoginEdit->SetText(login);
  // Read back from the activation form, as the user may have changed the login there.
  if (activate.Execute()) ShowActivatedLogin(activate.LoginEdit->GetText());
}

void Tf_login::BtnConfirmRegistrationClick() {
  TF_kv_ActivateForm activate(this);
  if (activate.Execute()) ShowActivatedLogin(activate.LoginEdit->GetText());
}

void Tf_login::ShowActivatedLogin(const QString& login) {
  // the account just activated is the one the user logs in with next; a password typed
  // for the previous login is not its password
  Login->setEditText(login);
  Password->clear();
  Password->setFocus();
}

void Tf_login::BtnRecoveryPasswordClick() {
  TF_kv_PasswordForm form(this);
  form.Execute();
}

// When OnTerminateProcess is set it replaces the real exit, and control then comes back to the
// caller.
void Tf_login::TerminateProcess(int exitCode) {
  if (OnTerminateProcess)
    OnTerminateProcess(exitCode);
  else
    KvTerminateProcess(exitCode);
}

// ---- hand-offs to the main thread ----

void Tf_login::Synchronize(const std::function<void()>& call) {
  // a closing form runs nothing more of the thread's; the thread still goes on
  if (FClosing) return;
  // The flag is tested again on the main thread, because the form may have begun to close while
  // the call was waiting its turn.
  RunInMainThread([&] {
    if (!FClosing) call();
  });
}

// Ends the thread and waits for it on the main thread. It must not be called from inside a
// hand-off: the thread would be waiting for that hand-off to return while this waits for the
// thread.
void Tf_login::StopThread() {
  if (!FThread) return;
  FThread->Terminate();
  // The thread may wait for the main thread in any hand-off (its tables' too), and a
  // connect attempt runs to its time-out: serve both, and keep the program painted.
  WaitServing([this] {
    // User input is held back so that no click reaches the form while it is closing.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return FThread->isFinished();
  });
  FThread->wait();
}

// May be called from either thread. The text is stored under the lock and the label follows later
// on the main thread.
void Tf_login::SetStatus(const QString& text) {
  {
    std::lock_guard<std::mutex> guard(FStatusLock);
    FStatusText = text;
  }
  // The queued call reads the stored text when it runs, so after two quick changes both calls show
  // the newer one. Queuing also spares the login thread from waiting for the repaint.
  QMetaObject::invokeMethod(this, [this] { FStatusPanel->setText(StatusText()); }, Qt::QueuedConnection);
}

// The controls come back after the message has been dealt with, so no new login starts behind it.
void Tf_login::ShowErrorAndEnable(const QString& text) {
  if (OnShowError)
    OnShowError(text);
  else
    ShowErrorMessage(text);
  SetControlsEnabled(true);
}

// ---- thread side ----

bool Tf_login::ConnectToServer() {
  TkvConnection* connection = MainConnection();
  // If preset 2 connected last and does not answer but preset 0 does, the order 2, 0, 1, 3 stops
  // at 0, and the next start begins with 0.
  QList<int> candidates = KvPresetOrder(FPresetIndex);
  bool connected = false;
  int current = candidates.takeFirst();
  // A closing form ends the pass between two attempts; the attempt already running is not
  // interrupted here.
  while (!FClosing) {
    KvApplyServerPreset(current);
    SetStatus(sConnecting + GetPresetSuffix(current));
    connected = connection->Connect(true, 30000, false, nullptr);
    if (connected || candidates.isEmpty()) break;
    current = candidates.takeFirst();
  }
  if (connected) {
    // Changed on success alone, so a pass in which all presets fail starts again from the same
    // one.
    FPresetIndex = current;
    KvApplication()->Params()->WriteInteger(kvsIniKeyLastNetwork, current);
    SetStatus(sConnected);
    return true;
  }
  SetStatus(sConnectFailed);
  return false;
}

// Runs on the login thread and leaves the application's user data alone. True means FData is
// complete for FinishLogin. False covers a refusal and a failed query alike, and Execute then
// shows Refusal or, when that is empty, the general text.
bool Tf_login::DoLogin(const QString& login, const QString& password) {
  TkvApplication* app = KvApplication();
  TkvConnection* connection = MainConnection();
  TLoginData& data = *FData;
  SetStatus(sAuthorizing);
  data.Login = login;
  // Otherwise the locked message of an earlier attempt would be shown for a later one refused for
  // another reason.
  data.Refusal.clear();
  try {
    TkvQuery query(nullptr, connection);
    // The login and the password travel beside the text: every program shares the
    // database role and could read them in the server's activity view. The login's
    // function runs whole before the key it left on this handle is read.
    query.SetParams({login.toUtf8(), password.toUtf8()});
    // The second argument of current_setting makes a missing setting come back as NULL instead of
    // an error, so a login that left no key still succeeds.
    if (!query.ExecSQL(QStringLiteral("SELECT ret_id, out_id_account, current_setting('var.oper_session_key', true) "
                                      "AS session_key FROM sh_admin.fnw_login(") +
                       SQLBoundText(1) + QStringLiteral(", ") + SQLBoundText(2) + QStringLiteral(", ") +
                       InetLiteral(app->ClientIP()) + QStringLiteral(");")) ||
        query.Eof())
      return false;
    data.UserId = query.GetString(QStringLiteral("ret_id"));
    data.AccountId = query.GetString(QStringLiteral("out_id_account"));
    data.SessionKey = query.GetString(QStringLiteral("session_key"));
  } catch (const std::exception& e) {
    // a login closed after wrong passwords says so; any other failure reads as a refusal
    if (ExceptionMessage(e) == kvsLoginLockedText) data.Refusal = kvsLoginLockedText;
    return false;
  }
  // The server can also refuse without an error, by returning a row whose id is empty.
  if (data.UserId.isEmpty()) {
    SetStatus(sAuthFailed);
    return false;
  }
  SetStatus(sAuthorizing);
  if (app->UserAccess() && !data.Access.LoadFromServer(connection, data.UserId)) return false;
  TkvQuery query(nullptr, connection);
  // The preset that connected selects the cluster list: preset 2 asks for id_type = 2.
  if (!query.ExecSQL(QStringLiteral("SELECT * FROM sh_db_cluster.vw_sys_cluster_db_connects WHERE id_type = ") +
                     QString::number(FPresetIndex.load())))
    return false;
  // The form allows several attempts, and rows from an earlier one must not stay in the list.
  data.Clusters.clear();
  while (!query.Eof()) {
    TkvDBCluster cluster;
    cluster.ID = query.GetInt(QStringLiteral("id_db")).Value();
    cluster.IP = query.GetString(QStringLiteral("ip_db"));
    cluster.Name = query.GetString(QStringLiteral("name_db"));
    cluster.Port = query.GetInt(QStringLiteral("port_db")).Value();
    data.Clusters.push_back(cluster);
    query.Next();
  }
  if (app->UserOptions()) {
    // the application does not know the user yet
    data.Options->SetOperUserId(data.UserId);
    data.Options->SetUserId(data.UserId);
    data.Options->Open(false);
  }
  return true;
}

// True when an update has to be installed. An exception counts as no update, so a failed check
// does not keep the user from logging in.
bool Tf_login::CheckUpdates() {
  try {
    SetStatus(sCheckingUpdates);
    FAutoUpdate->SetAppId(UpdateAppIdOf(UpdateKind));
    // Execute may come here again after an error, and an updater left open would answer from its
    // earlier check.
    if (FAutoUpdate->GetActive()) FAutoUpdate->Close();
    FAutoUpdate->Open(false);
    const bool needs = FAutoUpdate->GetActive() && FAutoUpdate->NeedsUpdate();
    // The error text is stored before the hand-off because the warning reads it on the main
    // thread.
    if (FAutoUpdate->CheckState() == 1) {
      UpdateCheckError = FAutoUpdate->ErrorText();
      Synchronize([this] { ShowUpdateCheckWarning(); });
    }
    // When an update is needed the status is left alone, since InstallUpdates sets the next one.
    if (!needs) SetStatus(sConnected);
    return needs;
  } catch (const std::exception&) {
    return false;
  }
}

// Once the user has asked not to see this again, the saved flag suppresses it for later failures
// as well.
void Tf_login::ShowUpdateCheckWarning() {
  TkvAppParams* params = KvApplication()->Params();
  if (params->ReadBool(kvsIniSectionDialogs, QStringLiteral("AutoUpdDisErr"), false)) return;
  const QString error = UpdateCheckError.isEmpty() ? QStringLiteral("Неизвестная ошибка") : UpdateCheckError;
  bool silence = false;
  ShowHtmlMessage(QStringLiteral("<html><body><p><b>Внимание!</b></p>Во время проверки наличия обновлений программы "
                                 "произошла ошибка.<br>") +
                      QStringLiteral("<br>") + error + QStringLiteral("<br>") +
                      QStringLiteral("Дальнейшая работа с программой может привести к ошибкам, потере введённых данных, "
                                     "получения неверных результатов.<br>") +
                      sSupport + QStringLiteral("</body></html>"),
                  &silence);
  params->WriteBool(kvsIniSectionDialogs, QStringLiteral("AutoUpdDisErr"), silence);
}

void Tf_login::InstallUpdates() {
  // an update ends the program; declined, it waits for the next start
  if (!KvConfirmLosingEdits(QStringLiteral("Для установки обновлений программа будет закрыта. Установить их сейчас?"))) {
    SetStatus(sConnected);
    return;
  }
  SetStatus(sLoadingUpdates);
  QString text;
  bool installed = false;
  {
    Tj_f_load wait(this);
    wait.RememberPlacement = false;
    wait.setWindowTitle(QStringLiteral("Загрузка обновлений Vuveduv Aduzod"));
    FAutoUpdate->SetAppId(UpdateAppIdOf(UpdateKind));
    // The callback refers to the local wait window, so it is removed below before that window is
    // destroyed.
    FAutoUpdate->OnProgress = [&wait](int total, int done) { wait.SetProgress(total, done); };
    // Cancelling asks first. On a yes the download is cancelled and the program ends, since it is
    // not meant to go on without the update.
    wait.OnCancel = [this](QObject*) {
      if (MessageYesNo(KvApplicationTitle(),
                       QStringLiteral("Для корректной работы Vuveduv Aduzod необходимо установить последние "
                                      "обновления.\nВы уверенны, что хотите прервать загрузку обновлений?"))) {
        FAutoUpdate->Cancel();
        TerminateProcess(0);
      }
    };
    wait.ExecuteOperation(
        [this](void*, TOperationThread*) {
          // Nothing is reported from inside the operation; DownloadState() and ErrorText() tell
          // the outcome once the wait window is gone.
          try {
            FAutoUpdate->DownloadUpdates(true);
          } catch (...) {
          }
        },
        nullptr);
    FAutoUpdate->OnProgress = nullptr;
  }
  // State 2 is the one that leads to installing; any other is reported as a failed download.
  if (FAutoUpdate->DownloadState() == 2) {
    SetStatus(sInstallingUpdates);
    try {
      installed = FAutoUpdate->Install();
    } catch (const std::exception&) {
      installed = false;
    }
    if (!installed) text = QStringLiteral("Не удалось установить загруженные обновления.\r\n") + FAutoUpdate->ErrorText();
  } else {
    text = QStringLiteral("Не удалось загрузить обновления.\r\n") + FAutoUpdate->ErrorText();
  }
  if (!installed) {
    SetStatus(sUpdateFailed);
    ErrorMessageBox(QStringLiteral("Автоматическое обновление программы"),
                    QStringLiteral("Во время обновления программы произошла ошибка.") + QStringLiteral("\r\n\r\n") +
                        text + QStringLiteral("\r\n\r\n") + QStringLiteral("Работа программы будет прекращена.\r\n") +
                        sSupport);
  }
  // A failed update ends the program. After a successful one the updater decides, and if it does
  // not ask for an exit the login goes on.
  if (!installed || FAutoUpdate->MustTerminate()) TerminateProcess(0);
}

// Asks the user once: an option missing on the server or already set by the user is passed over.
// This part runs on the main thread and changes the value in memory; SaveSendMailOption stores it
// from the login thread.
void Tf_login::AskSendMailOption() {
  TkvUserOption* option = FData->Options->FindByKey(kvsLoginSendMailOption);
  if (!option || option->IsSetUserValue()) return;
  // 1 is yes, 0 is no and -1 is a dialog closed without an answer. For -1 the option stays unset,
  // so the question returns at the next login.
  int answer;
  if (OnAskYesNo) {
    answer = OnAskYesNo(KvApplicationTitle(), option->Description());
  } else {
    int modalResult = 0;
    const bool yes = ShowYesNoHtml(KvApplicationTitle(), option->Description(), &modalResult);
    answer = yes ? 1 : (modalResult == 2 ? 0 : -1);
  }
  if (answer < 0) return;
  option->SetValue(answer == 1 ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
  FSendMailAnswered = true;
}

// Must run before FinishLogin, which may move the option rows out of FData and leave nothing to
// find here. The flag is cleared first, so one answer is saved once.
void Tf_login::SaveSendMailOption() {
  if (!FSendMailAnswered) return;
  FSendMailAnswered = false;
  if (TkvUserOption* option = FData->Options->FindByKey(kvsLoginSendMailOption)) option->SaveToServer();
}

void Tf_login::RememberLogin() {
  // Copied first, because removing the item below can change the current text.
  const QString login = Login->currentText();
  // The match is exact in case, so "User" and "user" are kept as two entries. With "one, two" in
  // the list, a login as "two" makes it "two, one".
  const int at = Login->findText(login, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (at >= 0) Login->removeItem(at);
  Login->insertItem(0, login);
  Login->setCurrentIndex(0);
  // QSaveFile writes to a temporary file and replaces the old one at commit, so a failed write
  // leaves the previous list intact.
  QSaveFile file(UsersFileName());
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return;
  QTextStream out(&file);
  for (int i = 0; i < Login->count(); ++i) out << Login->itemText(i) << '\n';
  // The stream buffers its text, and commit would otherwise replace the file before the last of it
  // was written.
  out.flush();
  file.commit();
}

// Runs on the main thread as the last step of a login and is the one place where the thread's
// results reach the application.
void Tf_login::FinishLogin() {
  TkvApplication* app = KvApplication();
  const TLoginData& data = *FData;
  app->SetLogin(data.Login);
  // a login again (a reconnect) ends the session of the one before
  if (!app->SessionKey().isEmpty() && app->SessionKey() != data.SessionKey && app->Connection())
    app->Connection()->EndSession();
  // Stored after the old session was ended, so the check above could still compare the two keys.
  app->SetSessionKey(data.SessionKey);
  // a new user id resets the application's access and options: theirs come after it
  app->SetUserId(data.UserId);
  app->SetAccountId(data.AccountId);
  if (TkvUserAccess* access = app->UserAccess()) AssignUserAccess(*access, data.Access);
  if (TkvClusterList* clusters = app->Clusters()) {
    // On a reconnect the list still holds the clusters of the previous login.
    clusters->Clear();
    for (const TkvDBCluster& cluster : data.Clusters) clusters->Add(cluster);
  }
  if (TkvUserOptionTable* options = app->UserOptions()) {
    if (!options->Connection()) options->SetConnection(MainConnection());
    // The table gets its user before the rows arrive, so they belong to the user it names.
    options->SetUserId(data.UserId);
    HandOverUserOptions(*data.Options, *options);
  }
  app->SetServerURL(KvServerPreset(FPresetIndex).Web);
  app->SetConnectionKind(FPresetIndex);
  app->SetIsAdmin(data.Login == AdminLogin);
  app->SetConnected(true);
  RememberLogin();
  // Set before accept(), as ShowLoginForm returns this flag as soon as the dialog ends.
  FLoggedIn = true;
  accept();
}

// ---- the thread ----

TkvLoginThread::TkvLoginThread(Tf_login* form) : FForm(form) {}

// Qt does not allow a QThread object to be destroyed while it is still running, so the destructor
// waits even if StopThread was not called.
TkvLoginThread::~TkvLoginThread() {
  Terminate();
  wait();
}

// Called on the main thread. The thread may be waiting to retry the connection or for a login, so
// both events are set. If it is still connecting, LoginEvent stays set and the login follows
// without another click.
void TkvLoginThread::RequestLogin(const QString& login, const QString& password) {
  {
    std::lock_guard<std::mutex> guard(FLock);
    FLogin = login;
    FPassword = password;
  }
  // The user is now waiting for an answer, so the next failed connect pass reports its error.
  ReportNoAccess = true;
  LoginEvent.Set();
  RetryEvent.Set();
}

// The flag is set before the events, so a woken thread finds it. Both events are needed because
// the thread may be in either wait, and a statement it is running is cancelled by thread id.
// Calling it again does no harm.
void TkvLoginThread::Terminate() {
  FTerminated = true;
  LoginEvent.Set();
  RetryEvent.Set();
  if (const uint64_t id = FThreadId.load())
    if (TkvConnection* connection = KvApplication()->Connection()) connection->CancelQuery(id);
}

void TkvLoginThread::run() {
  // Published so that Terminate can cancel this thread's statement; 0 means there is none to
  // cancel.
  FThreadId = KvCurrentThreadId();
  TkvConnection* connection = KvApplication()->Connection();
  // An exception must not leave the form disabled: show it, enable the controls and wait
  // for the user's next request.
  while (!Terminated()) {
    try {
      Execute();
      break;
    } catch (const std::exception& e) {
      const QString text = ExceptionMessage(e);
      RetryEvent.Reset();
      // a close's wake-up may be the one just cleared; a closing form's statements fail too
      if (Terminated()) break;
      try {
        FForm->Synchronize([this, text] { FForm->ShowErrorAndEnable(text); });
      } catch (const std::exception&) {
        // nothing is left to tell it; the user may still close the form
      }
      // The user's next submit sets RetryEvent, and Execute starts over from connecting.
      // LoginEvent is set by the same submit, so that login is tried once the connection stands.
      RetryEvent.Wait();
    }
  }
  // Cleared when the work is over, so a late Terminate does not cancel anything under this id.
  FThreadId = 0;
  if (connection) connection->Disconnect();
  // StopThread may be waiting for this thread to finish, so it is woken once more to look.
  WakeMainThreadWaiters();
}

// Connects, offers updates, then handles logins until one succeeds. A normal return means a
// finished login or a closing form; an exception goes to run(), which shows it and calls this
// again.
void TkvLoginThread::Execute() {
  for (;;) {
    if (FForm->ConnectToServer()) break;
    // Reset before the controls come back, so that a retry made right after the message still
    // wakes the wait below.
    RetryEvent.Reset();
    if (Terminated()) return;  // its wake-up may have been cleared above
    // The exchange makes each request report at most one failure, however many passes follow it.
    if (ReportNoAccess.exchange(false)) FForm->Synchronize([this] { FForm->ShowErrorAndEnable(kvsLoginNoAccess); });
    RetryEvent.Wait();
    if (Terminated()) return;
  }
  if (Terminated()) return;
  // CheckUpdates contacts the server, so it comes last and is skipped when the form or the
  // application has updates switched off.
  if (FForm->UpdateCheckEnabled && KvApplication()->AutoUpdate() && FForm->CheckUpdates())
    FForm->Synchronize([this] { FForm->InstallUpdates(); });
  TkvConnection* connection = KvApplication()->Connection();
  for (;;) {
    LoginEvent.Wait();
    if (Terminated()) return;
    QString login, password;
    {
      // Login and password are copied together under the lock, so a new request cannot mix its
      // login with the old password.
      std::lock_guard<std::mutex> guard(FLock);
      login = FLogin;
      password = FPassword;
    }
    // The login's key lives on this thread's handle: held until the login is done, so that
    // while the user reads the start-up messages or answers a question no idle close swaps
    // it for a handle that presents no key.
    TkvHandleGuard hold(connection);
    const bool ok = FForm->DoLogin(login, password);
    if (Terminated()) return;
    if (ok) {
      TkvUserMessageCollection* messages = FForm->Messages();
      // Reading and marking need the server and run here, while showing needs the main thread and
      // is handed over. The marking follows the showing.
      if (Tf_login::LoadStartMessages(messages, connection, FForm->FData->UserId)) {
        FForm->Synchronize([messages] { Tf_login::ShowStartMessages(messages); });
        Tf_login::MarkStartMessagesRead(messages, connection);
      }
      FForm->Synchronize([this] { FForm->AskSendMailOption(); });
      // saved on this thread, whose session the login bound; the program's other handles
      // get the user only when the login finishes
      FForm->SaveSendMailOption();
      FForm->Synchronize([this] { FForm->FinishLogin(); });
      // FinishLogin has accepted the form by now, so the thread has nothing left to do and run()
      // ends.
      return;
    }
    // Cleared before the controls come back: a submit made as soon as they are enabled
    // must not be lost.
    LoginEvent.Reset();
    FForm->Synchronize([this] {
      FForm->ShowErrorAndEnable(FForm->FData->Refusal.isEmpty() ? kvsLoginRefused : FForm->FData->Refusal);
    });
    if (Terminated()) return;  // its wake-up may have been cleared above
  }
}
