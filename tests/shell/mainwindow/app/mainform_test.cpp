// The main window's start-up and closing with the program's own services: a user logs in
// through the login form on the stand-in, and the window builds what the start-up names;
// offline it shows the offline status; closing asks while something would be lost.

#include "shell/mainwindow/kv_f_main.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QLockFile>
#include <QMenuBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#include "admin/kv_messenger.h"
#include "app/services/kv_appservices.h"
#include "app/startup/kv_appstartup.h"
#include "calc/kv_calccollection.h"
#include "core/gui/kv_appgui.h"
#include "core/gui/kv_data.h"
#include "core/kv_application.h"
#include "core/kv_appparams.h"
#include "core/kv_log.h"
#include "db/kv_clusterlist.h"
#include "db/kv_computerinfowriter.h"
#include "db/kv_http.h"
#include "db/kv_logthread.h"
#include "db/kv_useraccess.h"
#include "platform/sysutils.h"
#include "graphics/objects/kv_graphicsstartup.h"
#include "ui/data/kv_useroptiontable.h"
#include "shell/login/kv_f_login.h"
#include "shell/mainwindow/kv_fr_about.h"
#include "shell/mainwindow/kv_startappdialog.h"
#include "models/evacuation/eteit/gui/kv_eteitgui.h"
#include "models/evacuation/eteit/kv_eteitprojections.h"
#include "support/kv_db_fixture.h"
#include "support/kv_test_env.h"
#include "support/kv_test_widgets.h"
#include "support/kv_web_stub.h"
#include "calc/kv_test_calcmodel.h"
#include "ui/kv_dialoghelpers.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

namespace mainform_test {

const char* const UserId = "4b000000-0000-4000-8000-000000054451";
const char* const UserLogin = "hbmainform";
const char* const UserPassword = "Пароль-54451";
const char* const MessageId = "4b000000-0000-4000-8000-0000000000a1";
const QString MessageBody = QStringLiteral("Проверка главного окна: сообщение при запуске");
constexpr int ClusterId = 54451;

// The program's services and window layer, once per process.
void StartProgramLayers() {
  static bool started = false;
  if (started) return;
  started = true;
  static TkvProgramServices services;
  SetKvApplicationServiceFactory(&services);
  InstallKvLogSender();
  InstallKvApplicationUi(*static_cast<TkvQApplication*>(QCoreApplication::instance()));
  static TKvData data;
  KvApplication();
  // the offline notice was seen once already
  SetKvDialogsIniFileName(KvApplication()->IniFileName());
  TkvAppParams* params = KvApplication()->Params();
  params->WriteBool(QStringLiteral("Dialogs"), QStringLiteral("OfflModeWarn"), true);
}

// The tests of this file share the program's Data folder and the stand-in's rows; ctest
// runs each in a process of its own, at the same time.
class TSerialLock {
public:
  TSerialLock() : FLock(QDir::temp().filePath(QStringLiteral("kv_mainform_test.lock"))) {
    FLock.setStaleLockTime(0);
    FLock.lock();
  }

private:
  QLockFile FLock;
};

// Serves the modal windows of a start-up from their own event loops: logs in (or closes
// the login form), records and closes every other dialog.
class TLoginDriver : public QObject {
public:
  explicit TLoginDriver(bool logIn) : FLogIn(logIn) {
    FTimer.setInterval(30);
    QObject::connect(&FTimer, &QTimer::timeout, this, [this] { Step(); });
    FTimer.start();
  }
  int LoginForms = 0;
  QStringList OtherDialogs;

private:
  void Step() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (!widget->isVisible()) continue;
      if (auto* form = dynamic_cast<Tf_login*>(widget)) {
        if (form == FSeen) {
          continue;
        }
        if (!form->Login->isEnabled()) continue;  // still looking for a server
        FSeen = form;
        ++LoginForms;
        if (!FLogIn) {
          form->CloseExecute();
          return;
        }
        form->Login->setCurrentText(QString::fromUtf8(UserLogin));
        form->Password->setText(QString::fromUtf8(UserPassword));
        form->LoginExecute();
        return;
      }
      auto* dialog = qobject_cast<QDialog*>(widget);
      if (dialog && !dynamic_cast<TKvStartAppDialog*>(dialog) && dialog->isModal()) {
        OtherDialogs << dialog->windowTitle();
        dialog->reject();
      }
    }
  }
  bool FLogIn;
  Tf_login* FSeen = nullptr;
  QTimer FTimer;
};

class MainFormTest : public kvtest::DbTest {
protected:
  void SetUp() override {
    StartProgramLayers();
    FSerial = std::make_unique<TSerialLock>();
    kvtest::DbTest::SetUp();
    if (HasFailure() || IsSkipped()) return;
    Cleanup();
    Scalar(std::string("INSERT INTO sh_admin.tbl_users (id, login, name, password, is_active) VALUES ('") + UserId +
           "', '" + UserLogin + "', 'Проверка главного окна', crypt('" + UserPassword + "', gen_salt('bf', 4)), true)");
    Scalar(std::string("INSERT INTO sh_admin.tbl_af_user_ff_access (id_user, name) VALUES ('") + UserId +
           "', 'FF_QUEUE_FILES')");
    Scalar(std::string("INSERT INTO sh_computing.tbl_sys_file_type_access (id_user, name_file_type) VALUES ('") +
           UserId + "', 'TF_CALC_FIELD')");
    Scalar(std::string("INSERT INTO sh_messages.tbl_kv_msg_start (id, body, sort_order) VALUES ('") + MessageId +
           "', '" + MessageBody.toStdString() + "', -54451)");
    Scalar("INSERT INTO sh_db_cluster.tbl_db_connects (id_db, id_type, ip_db, name_db, port_db) VALUES (" +
           std::to_string(ClusterId) + ", 0, '127.0.0.1', 'doreviveza_cluster', 5432)");
    // every preset on the stand-in; updates from a web stand-in of the test's own
    FWeb = std::make_unique<kvtest::WebStub>(FParams);
    QString error;
    ASSERT_TRUE(FWeb->Start(&error)) << error.toStdString();
    TkvAppParams* params = KvApplication()->Params();
    for (int i = 0; i < kvLoginPresetCount; ++i) {
      const QString prefix = QStringLiteral("Preset%1.").arg(i);
      params->WriteString(kvsIniSectionServers, prefix + QStringLiteral("Host"), FParams.Host);
      params->WriteInteger(kvsIniSectionServers, prefix + QStringLiteral("Port"), FParams.Port.toInt());
      params->WriteString(kvsIniSectionServers, prefix + QStringLiteral("Web"), FWeb->BaseUrl());
    }
    params->WriteInteger(kvsIniSectionServers, kvsIniKeyLastNetwork, 0);
    // a fresh start: no tabs, no placement
    QFile::remove(Tf_kv_MainForm::TabsFilePath());
    QFile::remove(KvApplication()->DataFolder() + QStringLiteral("f_kv_MainForm_size"));
    // the statistics report of this computer is sent again
    QFile::remove(KvApplication()->DataFolder() + kvsHardStatisticsFile);
    Tf_login::OnShowStartMessage = [this](const QString& body) {
      FMessages << body;
      return body == MessageBody;  // "do not show again" for ours
    };
    Tf_login::OnAskYesNo = [](const QString&, const QString&) { return 0; };
    Tf_login::OnShowError = [this](const QString& text) { FErrors << text; };
    Tf_kv_MainForm::OnProcessEnd = [this](int code) { FEndCodes << code; };
  }
  void TearDown() override {
    if (FConn) Cleanup();
    Tf_login::OnShowStartMessage = nullptr;
    Tf_login::OnAskYesNo = nullptr;
    Tf_login::OnShowError = nullptr;
    Tf_kv_MainForm::OnProcessEnd = nullptr;
    kvtest::DbTest::TearDown();
  }
  void Cleanup() {
    const std::string user = std::string("'") + UserId + "'";
    Scalar("DELETE FROM sh_messages.tbl_kv_msg_start_reader WHERE id_user = " + user);
    Scalar(std::string("DELETE FROM sh_messages.tbl_kv_msg_start WHERE id = '") + MessageId + "'");
    Scalar("DELETE FROM sh_db_cluster.tbl_db_connects WHERE id_db = " + std::to_string(ClusterId));
    Scalar("DELETE FROM sh_computing.tbl_sys_file_type_access WHERE id_user = " + user);
    Scalar("DELETE FROM sh_admin.tbl_af_user_ff_access WHERE id_user = " + user);
    Scalar("DELETE FROM sh_test_db_speedmonitoring.tbl_hard_statistics WHERE oper_id_user = " + user);
    Scalar("DELETE FROM sh_admin.tbl_users WHERE id = " + user);
  }

  std::unique_ptr<TSerialLock> FSerial;
  std::unique_ptr<kvtest::WebStub> FWeb;
  QStringList FMessages, FErrors;
  QList<int> FEndCodes;
};

// Steps 4 and 5 of the start-up, each seen on the stand-in after a login through the form.
TEST_F(MainFormTest, LoginThroughTheFormBuildsTheWorkspace) {
  TkvApplication* app = KvApplication();
  auto form = std::make_unique<Tf_kv_MainForm>();
  TLoginDriver driver(true);
  QElapsedTimer shown;
  shown.start();
  form->show();
  RecordProperty("login_to_window_ms", int(shown.elapsed()));
  ASSERT_TRUE(form->Started()) << FErrors.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(driver.LoginForms, 1);
  EXPECT_TRUE(driver.OtherDialogs.isEmpty()) << driver.OtherDialogs.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(FEndCodes.isEmpty());
  EXPECT_EQ(KvStartAppDialog(), nullptr);  // the splash is gone once the window shows
  EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("Vuveduv Aduzod (версия ")));

  // the login: user, status bar
  EXPECT_TRUE(app->Online());
  EXPECT_EQ(app->UserId(), QString::fromUtf8(UserId));
  EXPECT_EQ(form->StatusText(1), QStringLiteral("Пользователь: ") + QString::fromUtf8(UserLogin));
  EXPECT_EQ(form->StatusText(2), QStringLiteral("Тип соединения: Internet"));
  // user options, access flags and file types, clusters of the preset
  ASSERT_NE(app->UserOptions(), nullptr);
  EXPECT_TRUE(app->UserOptions()->GetActive());
  ASSERT_NE(app->UserAccess(), nullptr);
  EXPECT_TRUE(app->UserAccess()->FeatureKeys.contains(QStringLiteral("FF_QUEUE_FILES")));
  EXPECT_TRUE(app->UserAccess()->QueueFiles);
  EXPECT_TRUE(app->UserAccess()->FileTypes[TkvUserAccess::ftCalcField]);
  ASSERT_NE(app->Clusters(), nullptr);
  EXPECT_NE(app->Clusters()->Find(ClusterId, false), nullptr);
  // start-up messages: ours shown, ticked, so marked read
  EXPECT_TRUE(FMessages.contains(MessageBody));
  EXPECT_EQ(Scalar(std::string("SELECT count(*) FROM sh_messages.tbl_kv_msg_start_reader WHERE id_user = '") +
                   UserId + "' AND id_msg = '" + MessageId + "'"),
            "1");
  // the hardware statistics reach the server; the error-log sender is on
  EXPECT_EQ(form->ComputerInfoStarts(), 1);
  EXPECT_TRUE(TkvComputerInfoWriter::WaitForWriters(20000));
  EXPECT_EQ(Scalar(std::string("SELECT count(*) > 0 FROM sh_test_db_speedmonitoring.tbl_hard_statistics WHERE "
                               "oper_id_user = '") +
                   UserId + "'"),
            "t");
  EXPECT_TRUE(KvLog()->Active());
  // the menu was built
  EXPECT_FALSE(form->menuBar()->actions().isEmpty());

  // a second first show does nothing
  const QString caption = form->windowTitle();
  form->hide();
  form->show();
  EXPECT_EQ(form->windowTitle(), caption);
  EXPECT_EQ(driver.LoginForms, 1);

  // the window as a user meets it: with the working directory open (an empty window shows
  // nothing a picture could catch), kept to the test screen's width (800)
  form->resize(KvScaled(1016, form.get()), KvScaled(741, form.get()));
  form->OpenWorkingDirectory(nullptr);
  ASSERT_NE(form->WorkFiles, nullptr);
  QApplication::processEvents();
  const QImage picture = kvtest::Snapshot(form.get());
  EXPECT_TRUE(kvtest::CompareWithReference(picture, QStringLiteral("shell/main_window")));

  // "--mu": the catalogues are read anew and their cache files rewritten; a failure is shown
  {
    QStringList errors;
    const TkvMessageAnswerer previous = SetKvMessageAnswerer(
        [&](TkvMessageKind kind, const QString& text, const QString&, QMessageBox::StandardButtons) {
          if (kind == TkvMessageKind::Error) errors << text;
          return int(QMessageBox::Ok);
        });
    // a stale cache file: the reload from the server replaces it (or drops it for an empty catalogue)
    const QString substances = app->WorkRoot() + QStringLiteral("SubstCat.kvc");
    const QByteArray stale("stale cache");
    {
      QFile file(substances);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(stale);
    }
    const auto cacheContent = [&] {
      QFile file(substances);
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    int reloads = 0;
    Tf_kv_MainForm::OnReloadTypicalProjections = [&] { ++reloads; };
    form->PrepareUpdateFiles();
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_NE(cacheContent(), stale);
    Tf_kv_MainForm::OnReloadTypicalProjections = [] { throw Exception(QStringLiteral("нет каталога")); };
    form->PrepareUpdateFiles();
    EXPECT_EQ(errors, QStringList{QStringLiteral("Ошибка создания пользовательских файлов: нет каталога")});
    Tf_kv_MainForm::OnReloadTypicalProjections = nullptr;
    // the hook the program installs reloads the typical projections' standard set
    for (const char* demo : {"52_mobility_groups.sql", "88_eteit_projections.sql"}) {
      QFile file(kvtest::SourceDir() + QStringLiteral("/server/demo/") + QLatin1String(demo));
      ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << demo;
      Scalar(file.readAll().toStdString());
    }
    InstallKvEteitUi();
    const QString typical = app->WorkRoot() + QStringLiteral("TypicalPP.kvc");
    {
      QFile file(typical);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(stale);
    }
    form->PrepareUpdateFiles();
    EXPECT_EQ(errors, QStringList{QStringLiteral("Ошибка создания пользовательских файлов: нет каталога")});
    {
      QFile file(typical);
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      const QByteArray written = file.readAll();
      EXPECT_NE(written, stale);
      EXPECT_TRUE(written.contains("669525fb-69fa-4c98-a1b6-4f8f9ada6608")) << written.left(300).toStdString();
    }
    EXPECT_TRUE(GetTypicalPeopleProjections(false)->FindProjection(QStringLiteral("669525fb-69fa-4c98-a1b6-4f8f9ada6608")));
    Tf_kv_MainForm::OnReloadTypicalProjections = nullptr;
    SetKvMessageAnswerer(previous);
  }

  // the about item opens the about frame; connected, the tabs file is written on close
  form->OpenAbout();
  ASSERT_NE(form->MainTabs, nullptr);
  EXPECT_NE(form->MainTabs->currentWidget()->findChild<Tfr_about_*>(), nullptr);
  form->close();
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(QFile::exists(Tf_kv_MainForm::TabsFilePath()));
  KvLog()->SetActive(false);
  form.reset();
  // the next test of this process starts logged out
  app->SetConnected(false);
  app->SetUserId(QString());
  app->SetLogin(QString());
}

// A login form closed at start-up ends the program: the window never shows.
TEST_F(MainFormTest, LoginClosedAtStartEndsWithoutTheWindow) {
  if (KvApplication()->Online()) GTEST_SKIP() << "a user is logged in already in this process";
  auto form = std::make_unique<Tf_kv_MainForm>();
  TLoginDriver driver(false);
  form->show();
  EXPECT_EQ(driver.LoginForms, 1);
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(form->Started());
  EXPECT_EQ(FEndCodes, QList<int>{0});
  EXPECT_TRUE(KvApplication()->UserId().isEmpty());
  // nothing to keep: no placement written
  form->close();
  EXPECT_FALSE(QFile::exists(KvApplication()->DataFolder() + QStringLiteral("f_kv_MainForm_size")));
}

// From offline work the connect items call the application's connection preparation: a
// closed login leaves the program offline, a login connects it and rebuilds the workspace.
TEST_F(MainFormTest, ReconnectFromOfflineWork) {
  TkvApplication* app = KvApplication();
  if (app->Online()) GTEST_SKIP() << "a user is logged in already in this process";
  app->SetOfflineDirect(true);
  auto form = std::make_unique<Tf_kv_MainForm>();
  form->show();
  ASSERT_TRUE(form->Started());
  EXPECT_EQ(form->StatusText(1), QStringLiteral("Автономный режим"));
  {
    TLoginDriver closing(false);
    EXPECT_FALSE(app->PrepareConnection(nullptr));
    EXPECT_EQ(closing.LoginForms, 1);
  }
  EXPECT_TRUE(FEndCodes.isEmpty());  // reconnecting never ends the program
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->StatusText(1), QStringLiteral("Автономный режим"));
  {
    TLoginDriver driver(true);
    EXPECT_TRUE(app->PrepareConnection(nullptr));
    EXPECT_EQ(driver.LoginForms, 1);
  }
  EXPECT_TRUE(app->Online());
  EXPECT_EQ(form->StatusText(1), QStringLiteral("Пользователь: ") + QString::fromUtf8(UserLogin));
  EXPECT_EQ(KvStartAppDialog(), nullptr);  // no splash when reconnecting
  KvLog()->SetActive(false);
  form->close();
  form.reset();
  app->SetConnected(false);
  app->SetUserId(QString());
  app->SetLogin(QString());
  app->SetOfflineDirect(false);
}

// Offline windows for the closing questions: no server needed.
class MainFormOfflineTest : public ::testing::Test {
protected:
  void SetUp() override {
    StartProgramLayers();
    FSerial = std::make_unique<TSerialLock>();
    if (KvApplication()->Online()) GTEST_SKIP() << "a user is logged in already in this process";
    KvApplication()->SetOfflineDirect(true);
    QFile::remove(Tf_kv_MainForm::TabsFilePath());
    FPrevious = SetKvMessageAnswerer([this](TkvMessageKind, const QString& text, const QString&,
                                            QMessageBox::StandardButtons) {
      FQuestions << text;
      return int(FAnswer);
    });
    KvGraphicsHooks() = {[this](bool initialise) { FGraphicsSteps << (initialise ? "fonts+init" : "fonts"); },
                         [this] { FGraphicsSteps << "objects"; }, [this] { FGraphicsSteps << "editors"; }};
    FForm = std::make_unique<Tf_kv_MainForm>();
    FDriver = std::make_unique<TLoginDriver>(true);
    FForm->show();
  }
  void TearDown() override {
    if (FForm) {
      FAnswer = QMessageBox::Yes;
      FForm->close();
      FForm.reset();
    }
    FDriver.reset();
    SetKvMessageAnswerer(FPrevious);
    KvApplication()->SetOfflineDirect(false);
    KvGraphicsHooks() = {};
  }
  std::unique_ptr<TSerialLock> FSerial;
  std::unique_ptr<Tf_kv_MainForm> FForm;
  std::unique_ptr<TLoginDriver> FDriver;
  QStringList FQuestions, FGraphicsSteps;
  QMessageBox::StandardButton FAnswer = QMessageBox::No;
  TkvMessageAnswerer FPrevious;
};

// "--offline": no login form, the offline status bar, and no tabs file on close.
TEST_F(MainFormOfflineTest, OfflineStartShowsTheOfflineStatus) {
  ASSERT_TRUE(FForm->Started());
  EXPECT_TRUE(FForm->isVisible());
  EXPECT_EQ(FDriver->LoginForms, 0);
  // the drawing layer's start-up steps ran once; offscreen there is no shared context
  EXPECT_EQ(FGraphicsSteps, (QStringList{"fonts+init", "objects", "editors"}));
  EXPECT_EQ(FForm->SharedGLContext, nullptr);
  EXPECT_EQ(FForm->StatusText(1), QStringLiteral("Автономный режим"));
  EXPECT_EQ(FForm->StatusText(2), QString());
  EXPECT_FALSE(FForm->menuBar()->actions().isEmpty());
  FForm->close();
  EXPECT_FALSE(FForm->isVisible());
  EXPECT_TRUE(FQuestions.isEmpty());
  EXPECT_FALSE(QFile::exists(Tf_kv_MainForm::TabsFilePath()));
  EXPECT_TRUE(QFile::exists(KvApplication()->DataFolder() + QStringLiteral("f_kv_MainForm_size")));
}

// What would be lost on close makes the window ask first; No keeps it open.
TEST_F(MainFormOfflineTest, ClosingAsksWhileSomethingWouldBeLost) {
  ASSERT_TRUE(FForm->Started());
  TkvApplication* app = KvApplication();
  ASSERT_NE(app->DownloadMaster(), nullptr);
  ASSERT_NE(app->Calculations(), nullptr);
  struct Case {
    const char* name;
    bool download, editing;
    QString question;
  };
  const QString downloads = QStringLiteral(
      "В данный момент имеются загружаемые файлы.\r\nВы хотите прервать загрузку, при этом все загруженные данные "
      "будут потеряны?");
  const Case cases[] = {
      {"queued download", true, false, downloads},
      {"calculation in edit mode", false, true, QStringLiteral("Расчёты в режиме редактирования: ")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto download = std::make_unique<TkvHTTPFile>();
    if (c.download) app->DownloadMaster()->Add(download.get());
    kvtest::TkvTestCalcModel* calculation = nullptr;
    if (c.editing) {
      calculation = new kvtest::TkvTestCalcModel(app->Calculations());
      calculation->SetName(QStringLiteral("Расчёт-54451"));
      calculation->SetEditMode(true);
    }
    FQuestions.clear();
    FAnswer = QMessageBox::No;
    FForm->close();
    ASSERT_EQ(FQuestions.size(), 1);
    EXPECT_TRUE(FQuestions[0].startsWith(c.question)) << FQuestions[0].toStdString();
    if (c.editing) {
      EXPECT_TRUE(FQuestions[0].contains(QStringLiteral("Расчёт-54451")));
    }
    EXPECT_TRUE(FForm->isVisible());
    if (c.download) app->DownloadMaster()->Remove(download.get());
    if (calculation) {
      calculation->SetEditMode(false);
      delete calculation;
    }
    // nothing left to lose: closes without asking
    FQuestions.clear();
    FForm->close();
    EXPECT_TRUE(FQuestions.isEmpty());
    EXPECT_FALSE(FForm->isVisible());
    FForm->show();  // a later show of a started window does no start-up again
    EXPECT_TRUE(FForm->isVisible());
  }
}

// The messenger polls every second only while the program is in front and its tab shows.
TEST_F(MainFormOfflineTest, MessengerPollsFastOnlyWhileItsTabIsLookedAt) {
  ASSERT_TRUE(FForm->Started());
  TkvApplication* app = KvApplication();
  app->SetUserId(QString::fromUtf8(UserId));
  FForm->StartMessenger();
  ASSERT_NE(FForm->Messenger, nullptr);
  TkvMessenger* messenger = FForm->Messenger;
  FForm->StartMessenger();  // a second start keeps the one messenger
  EXPECT_EQ(FForm->Messenger, messenger);
  EXPECT_TRUE(messenger->Started());
  auto* messages = new QWidget();
  auto* other = new QWidget();
  FForm->MessagesTab = messages;
  FForm->ShowTab(other, QStringLiteral("Другая"));
  FForm->ShowTab(messages, QStringLiteral("Сообщения"));
  // what the platform tells when the program goes to the background and back
  const auto setState = [](Qt::ApplicationState state) { Q_EMIT qApp->applicationStateChanged(state); };
  struct Step {
    const char* name;
    Qt::ApplicationState state;
    QWidget* tab;
    int interval;
  };
  const Step steps[] = {
      {"active, messages shown", Qt::ApplicationActive, messages, TkvMessenger::ActiveInterval},
      {"active, another tab", Qt::ApplicationActive, other, TkvMessenger::InactiveInterval},
      {"back to messages", Qt::ApplicationActive, messages, TkvMessenger::ActiveInterval},
      {"program in the background", Qt::ApplicationInactive, messages, TkvMessenger::InactiveInterval},
      {"in front again", Qt::ApplicationActive, messages, TkvMessenger::ActiveInterval},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    FForm->ShowTab(step.tab, QString());
    setState(step.state);
    EXPECT_EQ(messenger->Interval(), step.interval);
  }
  // closing stops and frees it
  FAnswer = QMessageBox::Yes;
  FForm->close();
  EXPECT_EQ(FForm->Messenger, nullptr);
  EXPECT_EQ(FForm->MsgEffects, nullptr);
  FForm->MessagesTab = nullptr;
  app->SetUserId(QString());
}

}  // namespace mainform_test
