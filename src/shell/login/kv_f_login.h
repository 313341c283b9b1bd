#pragma once
// The login form: its thread finds a server among four connection presets, checks for
// and installs updates, logs the user in and loads what the program needs about the user.

#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "ui/kv_form.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class TFr_kv_ButtonsYesNo;
class TkvAutoUpdate;
class TkvConnection;
class TkvLoginThread;
class TkvUserMessageCollection;
namespace kv_f_login_impl {
struct TLoginData;
}

// The fixed database, role and password of every preset.
inline const QString kvsLoginDatabase = QStringLiteral("doreviveza");
inline const QString kvsLoginDbUser = QStringLiteral("kv_5_0_0_1");
inline const QString kvsLoginDbPassword = QStringLiteral("qz~w7;mdpt2");
// Ini section of the preset addresses: Preset<N>.Host, Preset<N>.Port, Preset<N>.Web,
// IntranetName (the organisation in the display name of preset 2).
inline const QString kvsIniSectionServers = QStringLiteral("Servers");
inline const QString kvsIniKeyLastNetwork = QStringLiteral("LastNetwork");
inline constexpr int kvLoginPresetCount = 4;

inline const QString kvsLoginRefused = QStringLiteral("В доступе отказано. Введите верное имя пользователя и пароль.");
// The server's refusal of a login closed for a while after wrong passwords in a row.
inline const QString kvsErrLoginLocked = QStringLiteral("LOGIN_LOCKED");
inline const QString kvsLoginLockedText = QStringLiteral(
    "Вход временно закрыт: неверный пароль был введён несколько раз подряд. Повторите попытку через несколько "
    "минут.");
inline const QString kvsLoginNoAccess = QStringLiteral(
    "У Вас нет доступа к Vizedavу ни через internet, ни через intranet. Обратитесь в службу технической "
    "поддержки вашей сети. Рекомендуем проверить наличие соединения с интернетом.");
inline const QString kvsLoginSendMailOption = QStringLiteral("IS_SEND_MAIL_ON_SUPPLY_OF_WORKS");

// One preset's addresses as configured (defaults: the local stand-in of ./run.sh).
struct TkvServerPreset {
  QString Host;
  int Port = 0;
  QString Web;
};
TkvServerPreset KvServerPreset(int index);
// Sets the main connection's host, database, user, password and port. Index outside
// 0..3: nothing. The application's web address and preset follow only a finished login.
void KvApplyServerPreset(int index);
// The tries of one connection pass: `last` first (clamped to 0..3), then the others ascending.
QList<int> KvPresetOrder(int last);

// Shows the login form modally; true when logged in or offline mode was chosen. Returns
// once the form's thread has ended.
bool ShowLoginForm(bool reconnectMode, bool checkUpdates, int updateKind);

// Before something ends the program while calculations are being edited: asks the
// question after the list of their names; true when nothing is edited or the user agreed.
bool KvConfirmLosingEdits(const QString& question);

class Tf_login : public T_kv_Form {
public:
  explicit Tf_login(QWidget* parent = nullptr);
  ~Tf_login() override;

  static QString GetPresetName(int index);
  // The auto-update's application id for an update kind: 1 means this build's own files.
  static int UpdateAppIdOf(int kind);
  // Status-panel suffix of a preset (" (Internet)" ...); empty outside 0..3.
  static QString GetPresetSuffix(int index);

  // Start-up messages (kv_f_startmessages.cpp).
  static bool LoadStartMessages(TkvUserMessageCollection* messages, TkvConnection* connection,
                                const QString& userId);
  static void ShowStartMessages(TkvUserMessageCollection* messages);
  static void MarkStartMessagesRead(TkvUserMessageCollection* messages, TkvConnection* connection);
  // How a message is shown; tests replace it (default: ShowHtmlMessage with the check box).
  // Returns the final state of "do not show again".
  static inline std::function<bool(const QString& body)> OnShowStartMessage;

  // Ends the process at once (failed update, cancelled download); tests replace it.
  static inline std::function<void(int exitCode)> OnTerminateProcess;
  // The e-mail option question; tests replace it. Result: 1 yes, 0 no, -1 closed otherwise.
  static inline std::function<int(const QString& caption, const QString& html)> OnAskYesNo;
  // Shows a failure message (refused login, no access); tests replace it.
  static inline std::function<void(const QString& text)> OnShowError;

  bool ReconnectMode() const { return FReconnectMode; }
  void SetReconnectMode(bool value);
  // Set right after construction; the thread reads them once connected.
  std::atomic<bool> UpdateCheckEnabled{true};
  std::atomic<int> UpdateKind{-1};
  int PresetIndex() const { return FPresetIndex.load(); }
  bool Closing() const { return FClosing.load(); }
  bool LoggedIn() const { return FLoggedIn; }
  QString StatusText() const;
  QString UpdateCheckError;
  // The login's file of earlier logins ("kvusers.dat" in the Data folder).
  static QString UsersFileName();

  QComboBox* Login = nullptr;
  QLineEdit* Password = nullptr;
  TFr_kv_ButtonsYesNo* Buttons = nullptr;
  QPushButton* BtnOfflineMode = nullptr;
  QPushButton* BtnRegister = nullptr;
  QPushButton* BtnConfirmRegistration = nullptr;
  QPushButton* BtnRecoveryPassword = nullptr;
  QStatusBar* StatusBar = nullptr;
  TkvLoginThread* Thread() const { return FThread; }
  TkvUserMessageCollection* Messages() const { return FMessages; }

  void LoginExecute();
  void CloseExecute();
  void BtnOfflineModeClick();
  void BtnRegisterClick();
  void BtnConfirmRegistrationClick();
  void BtnRecoveryPasswordClick();
  // After an activation: the activated login in the login field, the password empty.
  void ShowActivatedLogin(const QString& login);

  // Thread side (kv_f_login.cpp).
  bool ConnectToServer();
  bool DoLogin(const QString& login, const QString& password);
  bool CheckUpdates();
  void SetStatus(const QString& text);
  // Main thread: runs `call` there while the login thread waits; nothing once closing.
  void Synchronize(const std::function<void()>& call);
  // Main-thread steps handed over by the thread.
  void ShowErrorAndEnable(const QString& text);
  void ShowUpdateCheckWarning();
  void InstallUpdates();
  void AskSendMailOption();
  void SaveSendMailOption();
  // Hands everything the login read over to the application and closes the form.
  void FinishLogin();

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  void done(int result) override;

private:
  friend class TkvLoginThread;
  void FormShow();
  void FormCloseQuery();
  void SetControlsEnabled(bool value);
  void RememberLogin();
  // Stops the thread; the program keeps painting and serving hand-offs while it ends.
  void StopThread();
  void TerminateProcess(int exitCode);

  bool FReconnectMode = false;
  bool FLoggedIn = false;
  bool FShown = false;
  std::atomic<bool> FClosing{false};
  std::atomic<int> FPresetIndex{0};
  QLabel* FStatusPanel = nullptr;
  TkvAutoUpdate* FAutoUpdate = nullptr;
  TkvUserMessageCollection* FMessages = nullptr;
  // What the thread read about the user; the application gets it only in FinishLogin.
  std::unique_ptr<kv_f_login_impl::TLoginData> FData;
  // the user answered the e-mail question: the thread saves his answer
  bool FSendMailAnswered = false;
  TkvLoginThread* FThread = nullptr;
  mutable std::mutex FStatusLock;
  QString FStatusText;
};

// A manual- or auto-reset event.
class TkvLoginEvent {
public:
  explicit TkvLoginEvent(bool manualReset) : FManual(manualReset) {}
  void Set();
  void Reset();
  // Waits until set; an auto-reset event is reset by the wait it ends.
  void Wait();
  bool IsSet() const;

private:
  mutable std::mutex FLock;
  std::condition_variable FCond;
  bool FManual;
  bool FSet = false;
};

class TkvLoginThread : public QThread {
public:
  explicit TkvLoginThread(Tf_login* form);
  ~TkvLoginThread() override;

  void RequestLogin(const QString& login, const QString& password);
  // Sets both events and cancels the statement running on the thread's connection.
  void Terminate();
  bool Terminated() const { return FTerminated.load(); }
  TkvLoginEvent RetryEvent{true};
  TkvLoginEvent LoginEvent{false};
  std::atomic<bool> ReportNoAccess{false};
  // Our id of the running thread (0 before it runs).
  uint64_t ThreadId() const { return FThreadId.load(); }

protected:
  void run() override;

private:
  void Execute();
  Tf_login* FForm;
  std::mutex FLock;
  QString FLogin, FPassword;
  std::atomic<bool> FTerminated{false};
  std::atomic<uint64_t> FThreadId{0};
};
