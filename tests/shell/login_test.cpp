// The login form against the stand-in server: preset order and fail-over, a login through
// the form and what it loads, refusals, start-up messages, the e-mail option question,
// an exception on the login thread and closing while a pass runs.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "core/kv_appparams.h"
#include "core/kv_application.h"
#include "db/kv_autoupdate.h"
#include "db/kv_clusterlist.h"
#include "db/kv_connection.h"
#include "db/kv_useraccess.h"
#include "platform/sysutils.h"
#include "shell/kv_f_login.h"
#include "shell/kv_f_startmessages.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "support/kv_test_widgets.h"
#include "ui/data/kv_useroptiontable.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_msgbox.h"

namespace login_test {

using namespace std::chrono_literals;

// A local port nobody listens on.
int ClosedPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const int port = probe.serverPort();
  probe.close();
  return port;
}

// Accepts connections and says nothing; closes each after `holdMs` (a server that hangs).
class TSilentServer {
public:
  explicit TSilentServer(int holdMs) : FHoldMs(holdMs) {
    FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(FSocket, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(FSocket, 8);
    socklen_t len = sizeof addr;
    ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&addr), &len);
    Port = ntohs(addr.sin_port);
    FThread = std::thread([this] {
      for (;;) {
        const int client = ::accept(FSocket, nullptr, nullptr);
        if (client < 0) return;
        ++Accepted;
        std::this_thread::sleep_for(std::chrono::milliseconds(FHoldMs));
        ::close(client);
      }
    });
  }
  ~TSilentServer() {
    ::shutdown(FSocket, SHUT_RDWR);
    ::close(FSocket);
    FThread.join();
  }
  int Port = 0;
  std::atomic<int> Accepted{0};

private:
  int FHoldMs;
  int FSocket = -1;
  std::thread FThread;
};

TEST(LoginPresets, OrderStartsWithTheLastGoodOne) {
  struct TCase {
    int Last;
    QList<int> Order;
  } const cases[] = {
      {0, {0, 1, 2, 3}}, {2, {2, 0, 1, 3}}, {3, {3, 0, 1, 2}}, {9, {3, 0, 1, 2}}, {-4, {0, 1, 2, 3}},
  };
  for (const TCase& c : cases) EXPECT_EQ(KvPresetOrder(c.Last), c.Order) << c.Last;
}

TEST(LoginPresets, NamesAndSuffixes) {
  KvApplication()->Params()->WriteString(kvsIniSectionServers, QStringLiteral("IntranetName"), QStringLiteral("Орг"));
  const QString names[] = {QStringLiteral("Internet"), QStringLiteral("Internet"), QStringLiteral("Intranet(Орг)"),
                           QStringLiteral("Intranet(Darideri)")};
  const QString suffixes[] = {QStringLiteral(" (Internet)"), QStringLiteral(" (Internet 2)"),
                              QStringLiteral(" (Intranet 1)"), QStringLiteral(" (Intranet 2)")};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Tf_login::GetPresetName(i), names[i]);
    EXPECT_EQ(Tf_login::GetPresetSuffix(i), suffixes[i]);
  }
  for (int i : {-1, 4}) {
    EXPECT_TRUE(Tf_login::GetPresetName(i).isEmpty());
    EXPECT_TRUE(Tf_login::GetPresetSuffix(i).isEmpty());
  }
  FreeKvApplication();
}

TEST(LoginPresets, UpdateKindOneIsThisBuildsOwnId) {
  EXPECT_EQ(Tf_login::UpdateAppIdOf(1), KvUpdateAppId());
  EXPECT_NE(KvUpdateAppId(), 1);
  EXPECT_EQ(Tf_login::UpdateAppIdOf(-1), -1);
  EXPECT_EQ(Tf_login::UpdateAppIdOf(7), 7);
  FreeKvApplication();
}

TEST(StartMessages, OnlyTickedMessagesAreMarked) {
  TkvUserMessageCollection messages;
  messages.UserId = QStringLiteral("de000000-0000-4000-8000-000000000001");
  for (const char* id : {"a1", "a2", "a3"}) messages.Items.push_back({QStringLiteral("<p>x</p>"), QString::fromLatin1(id)});
  EXPECT_TRUE(KvStartMessagesMarkSql(messages).isEmpty());
  messages.Items[1].MarkRead = true;
  EXPECT_EQ(KvStartMessagesMarkSql(messages),
            QStringLiteral("SELECT sh_messages.fn_kv_msg_set_reader('de000000-0000-4000-8000-000000000001'::uuid,"
                           "'a2'::uuid);\r\n"));
  // no user: nothing read, the collection untouched
  EXPECT_FALSE(Tf_login::LoadStartMessages(&messages, nullptr, QString()));
  EXPECT_EQ(messages.Count(), 3);
  EXPECT_EQ(KvStartMessagesReadSql(QStringLiteral("u'1")),
            QStringLiteral("SET var.oper_id_user = 'u''1'; SELECT * FROM sh_messages.vw_kv_msg_on_start;"));
}

class LoginTest : public kvtest::DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (FParams.Database != kvsLoginDatabase || FParams.User != kvsLoginDbUser)
      GTEST_SKIP() << "the test server is not the presets' database and role (scripts/server.sh makes them)";
    // ctest runs the tests as parallel processes that share the ini file and the Data folder
    FFolderLock = std::make_unique<QLockFile>(KvApplication()->DataFolder() + QStringLiteral("login_test.lock"));
    FFolderLock->setStaleLockTime(0);
    ASSERT_TRUE(FFolderLock->lock());
    FTag = QUuid::createUuid().toString(QUuid::Id128).left(12);
    FLogin = QStringLiteral("ha_") + FTag;
    FUserId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    FAccountId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Sql(QStringLiteral("INSERT INTO sh_admin.tbl_users (id, login, email, password, id_account, is_active) VALUES "
                       "('%1', '%2', '%2@example.org', crypt('секрет1', gen_salt('bf', 4)), '%3', true)")
            .arg(FUserId, FLogin, FAccountId));
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-login"));
    TkvApplication* app = KvApplication();
    app->SetConnectionService(FConnection.get());
    app->SetUserAccessService(app->Adopt(new TkvUserAccess()));
    app->SetClustersService(app->Adopt(new TkvClusterList()));
    app->SetUserOptionsService(app->Adopt(new TkvUserOptionTable()));
    app->SetAutoUpdate(false);
    SetPresets({FParams.Port.toInt(), FParams.Port.toInt(), FParams.Port.toInt(), FParams.Port.toInt()}, 0);
    QFile::remove(Tf_login::UsersFileName());
    Tf_login::OnShowError = [this](const QString& text) { FErrors << text; };
    Tf_login::OnShowStartMessage = [this](const QString& body) {
      FShown << body;
      return FTick.contains(body);
    };
    Tf_login::OnAskYesNo = [this](const QString&, const QString& html) {
      FAsked << html;
      return 1;
    };
    Tf_login::OnTerminateProcess = [](int) { ADD_FAILURE() << "the process would end"; };
  }
  void TearDown() override {
    Tf_login::OnShowError = nullptr;
    Tf_login::OnShowStartMessage = nullptr;
    Tf_login::OnAskYesNo = nullptr;
    Tf_login::OnTerminateProcess = nullptr;
    if (FConn && !FTag.isEmpty()) {
      if (FOwnOption) Sql(QStringLiteral("DELETE FROM sh_systems.tbl_kv_user_option WHERE name = '%1'").arg(kvsLoginSendMailOption));
      Sql(QStringLiteral("DELETE FROM sh_db_cluster.tbl_db_connects WHERE id_db = %1").arg(ClusterId()));
      Sql(QStringLiteral("DELETE FROM sh_computing.tbl_sys_file_type_access WHERE id_user = '%1'").arg(FUserId));
      Sql(QStringLiteral("DELETE FROM sh_admin.tbl_af_user_ff_access WHERE id_user = '%1'").arg(FUserId));
      Sql(QStringLiteral("DELETE FROM sh_admin.tbl_users WHERE id = '%1'").arg(FUserId));
    }
    if (KvApplicationIfExists()) {
      SetPresets({FParams.Port.toInt(), FParams.Port.toInt(), FParams.Port.toInt(), FParams.Port.toInt()}, 0);
      FreeKvApplication();
    }
    FConnection.reset();
    FFolderLock.reset();
    DbTest::TearDown();
  }
  std::string Sql(const QString& text) { return Scalar(text.toStdString()); }
  int ClusterId() const { return 900000 + static_cast<int>(qHash(FTag) % 90000); }

  static void SetPresets(const QList<int>& ports, int last) {
    TkvAppParams* params = KvApplication()->Params();
    for (int i = 0; i < ports.size(); ++i) {
      params->WriteString(kvsIniSectionServers, QStringLiteral("Preset%1.Host").arg(i), QStringLiteral("127.0.0.1"));
      params->WriteInteger(kvsIniSectionServers, QStringLiteral("Preset%1.Port").arg(i), ports[i]);
    }
    params->WriteInteger(kvsIniKeyLastNetwork, last);
  }
  static int LastNetwork() { return KvApplication()->Params()->ReadInteger(TkvAppParams::DefaultSection, kvsIniKeyLastNetwork, -1); }

  static void Show(Tf_login& form) {
    form.UpdateCheckEnabled = false;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  }
  // Types login and password into the shown form and presses "Войти в систему".
  static void Submit(Tf_login& form, const QString& login, const QString& password) {
    form.Login->setEditText(login);
    form.Password->setText(password);
    ASSERT_TRUE(form.Buttons->BtnYes->isEnabled());
    QTest::mouseClick(form.Buttons->BtnYes, Qt::LeftButton);
  }
  // Logs in through a shown form; true when the form closed logged in. An update kind
  // checks for updates of an application id no test gives files.
  bool LoginThroughForm(const QString& password, int updateKind = 0) {
    Tf_login form;
    form.UpdateCheckEnabled = updateKind != 0;
    form.UpdateKind = updateKind;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return false;
    Submit(form, FLogin, password);
    (void)QTest::qWaitFor([&] { return !form.isVisible() || !FErrors.isEmpty(); }, 20000);
    return form.LoggedIn();
  }

  QString FTag, FLogin, FUserId, FAccountId;
  QStringList FErrors, FShown, FAsked, FTick;
  bool FOwnOption = false;
  std::unique_ptr<TkvConnection> FConnection;
  std::unique_ptr<QLockFile> FFolderLock;
};

TEST_F(LoginTest, UserLogsInThroughTheForm) {
  Sql(QStringLiteral("INSERT INTO sh_db_cluster.tbl_db_connects (id_db, id_type) VALUES (%1, 0)").arg(ClusterId()));
  Sql(QStringLiteral("INSERT INTO sh_computing.tbl_sys_file_type_access (id_user, name_file_type) VALUES "
                     "('%1', 'TF_CALC_FDS')").arg(FUserId));
  Sql(QStringLiteral("INSERT INTO sh_admin.tbl_af_user_ff_access (id_user, name) VALUES ('%1', 'FF_HA_%2')")
          .arg(FUserId, FTag));
  QFile users(Tf_login::UsersFileName());
  ASSERT_TRUE(users.open(QIODevice::WriteOnly));
  users.write("other\n" + FLogin.toUtf8() + "\nthird\n");
  users.close();
  KvApplication()->SetAutoUpdate(true);
  ASSERT_TRUE(LoginThroughForm(QStringLiteral("секрет1"), 424242)) << FErrors.join('\n').toStdString();
  TkvApplication* app = KvApplication();
  EXPECT_EQ(app->UserId(), FUserId);
  EXPECT_EQ(app->AccountId(), FAccountId);
  EXPECT_EQ(app->Login(), FLogin);
  EXPECT_TRUE(app->Online());
  EXPECT_FALSE(app->IsAdmin());
  EXPECT_EQ(app->ConnectionKind(), 0);
  EXPECT_EQ(LastNetwork(), 0);
  EXPECT_EQ(FConnection->DataBase(), kvsLoginDatabase);
  // what the program needs about the user
  EXPECT_TRUE(app->UserAccess()->FileTypePermitted(TkvUserAccess::ftCalcFds));
  EXPECT_TRUE(app->UserAccess()->FeatureKeys.contains(QStringLiteral("FF_HA_") + FTag));
  TkvDBCluster* cluster = app->Clusters()->Find(ClusterId(), false);
  ASSERT_NE(cluster, nullptr);
  EXPECT_EQ(cluster->Name, FParams.ClusterDatabase);
  EXPECT_EQ(cluster->Port, FParams.Port.toInt());
  EXPECT_TRUE(app->UserOptions()->GetActive());
  // the login moved to the top of the remembered list
  ASSERT_TRUE(users.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(users.readAll()).split('\n', Qt::SkipEmptyParts),
            QStringList({FLogin, QStringLiteral("other"), QStringLiteral("third")}));
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
}

TEST_F(LoginTest, ClosedPresetFailsOverToTheNext) {
  SetPresets({ClosedPort(), FParams.Port.toInt(), ClosedPort(), ClosedPort()}, 0);
  ASSERT_TRUE(LoginThroughForm(QStringLiteral("секрет1"))) << FErrors.join('\n').toStdString();
  EXPECT_EQ(LastNetwork(), 1);
  EXPECT_EQ(KvApplication()->ConnectionKind(), 1);
  EXPECT_EQ(FConnection->Port(), FParams.Port.toInt());
}

TEST_F(LoginTest, LastNetworkOutsideTheRangeReadsAsTheLastPreset) {
  SetPresets({ClosedPort(), ClosedPort(), ClosedPort(), ClosedPort()}, 9);
  Tf_login form;
  EXPECT_EQ(form.PresetIndex(), 3);
}

TEST_F(LoginTest, WrongPasswordIsRefusedAndLeavesNoTrace) {
  const QString folder = KvApplication()->DataFolder() + kvsUsersFolder + FLogin;
  QDir(folder).removeRecursively();
  Tf_login form;
  ASSERT_NO_FATAL_FAILURE(Show(form));
  Submit(form, FLogin, QStringLiteral("неверный"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return FErrors.size() == 1; }, 20000)) << "waited for FErrors.size()";
  EXPECT_EQ(FErrors[0], kvsLoginRefused);
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.Buttons->BtnYes->isEnabled());
  EXPECT_TRUE(form.Password->isEnabled());
  // mend: a refused login stores neither the login nor its folder
  EXPECT_TRUE(KvApplication()->UserId().isEmpty());
  EXPECT_NE(KvApplication()->Login(), FLogin);
  EXPECT_FALSE(QDir(folder).exists());
  // a login that differs only in letter case is the same user, and the next try may succeed
  Submit(form, FLogin.toUpper(), QStringLiteral("секрет1"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 20000));
  EXPECT_TRUE(form.LoggedIn());
  EXPECT_EQ(KvApplication()->UserId(), FUserId);
  EXPECT_TRUE(QDir(KvApplication()->DataFolder() + kvsUsersFolder + FLogin.toUpper()).exists());
}

TEST_F(LoginTest, TickedStartMessageStaysAway) {
  const QString bodies[] = {QStringLiteral("<p>один %1</p>").arg(FTag), QStringLiteral("<p>два %1</p>").arg(FTag),
                            QStringLiteral("<p>три %1</p>").arg(FTag)};
  for (int i = 0; i < 3; ++i)
    Sql(QStringLiteral("INSERT INTO sh_messages.tbl_kv_msg_start (body, sort_order, id_user) VALUES ('%1', %2, '%3')")
            .arg(bodies[i])
            .arg(-1000 + i)
            .arg(FUserId));
  FTick << bodies[1];
  ASSERT_TRUE(LoginThroughForm(QStringLiteral("секрет1")));
  QStringList mine = FShown.filter(FTag);
  EXPECT_EQ(mine, QStringList({bodies[0], bodies[1], bodies[2]}));
  EXPECT_EQ(Sql(QStringLiteral("SELECT string_agg(m.body, '|') FROM sh_messages.tbl_kv_msg_start_reader r JOIN "
                               "sh_messages.tbl_kv_msg_start m ON m.id = r.id_msg WHERE r.id_user = '%1'")
                    .arg(FUserId)),
            bodies[1].toStdString());
  FShown.clear();
  FTick.clear();
  ASSERT_TRUE(LoginThroughForm(QStringLiteral("секрет1")));
  EXPECT_EQ(FShown.filter(FTag), QStringList({bodies[0], bodies[2]}));
}

TEST_F(LoginTest, SendMailOptionIsAskedOnceAndSaved) {
  FOwnOption = Sql(QStringLiteral("SELECT count(*) FROM sh_systems.tbl_kv_user_option WHERE name = '%1'")
                       .arg(kvsLoginSendMailOption)) == "0";
  if (FOwnOption)
    Sql(QStringLiteral("INSERT INTO sh_systems.tbl_kv_user_option (name, description, data_type, default_val) VALUES "
                       "('%1', 'Присылать <уведомления>?', 'BOOLEAN', 'FALSE')")
            .arg(kvsLoginSendMailOption));
  ASSERT_TRUE(LoginThroughForm(QStringLiteral("секрет1")));
  ASSERT_EQ(FAsked.size(), 1);
  EXPECT_EQ(Sql(QStringLiteral("SELECT v.val FROM sh_systems.tbl_kv_user_option_value v JOIN sh_systems.tbl_kv_user_option "
                               "o ON o.id = v.id_option WHERE o.name = '%1' AND v.id_user = '%2'")
                    .arg(kvsLoginSendMailOption, FUserId)),
            "TRUE");
  // set by the user now: not asked again
  KvApplication()->UserOptions()->Close();
  ASSERT_TRUE(LoginThroughForm(QStringLiteral("секрет1")));
  EXPECT_EQ(FAsked.size(), 1);
}

TEST_F(LoginTest, ExceptionOnTheThreadIsShownAndTheFormWorksOn) {
  bool raise = true;
  FConnection->OnLogQuery = [&raise](TkvCustomQuery*, const QString& sql) {
    if (raise && sql.contains(QStringLiteral("vw_sys_cluster_db_connects"))) throw Exception(QStringLiteral("сбой на потоке"));
  };
  Tf_login form;
  ASSERT_NO_FATAL_FAILURE(Show(form));
  Submit(form, FLogin, QStringLiteral("секрет1"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return FErrors.size() == 1; }, 20000)) << "waited for FErrors.size()";
  EXPECT_EQ(FErrors[0], QStringLiteral("сбой на потоке"));
  EXPECT_TRUE(form.Buttons->BtnYes->isEnabled());
  raise = false;
  Submit(form, FLogin, QStringLiteral("секрет1"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 20000));
  EXPECT_TRUE(form.LoggedIn());
  FConnection->OnLogQuery = nullptr;
}

TEST_F(LoginTest, ClosingDuringAPassStopsAfterTheRunningAttempt) {
  struct TCase {
    const char* Name;
    bool CloseBox;
  } const cases[] = {{"close box", true}, {"button", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSilentServer silent(700);
    SetPresets({silent.Port, silent.Port, silent.Port, silent.Port}, 0);
    Tf_login form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.Accepted.load() == 1; }, 5000)) << "waited for silent.Accepted.load()";
    const auto start = std::chrono::steady_clock::now();
    if (c.CloseBox)
      form.close();
    else
      QTest::mouseClick(form.Buttons->BtnNo, Qt::LeftButton);
    form.Thread()->wait(10000);
    QApplication::processEvents();
    EXPECT_TRUE(form.Thread()->isFinished());
    // libpq may try a second time without SSL; the other presets are not tried
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms);
    EXPECT_LE(silent.Accepted.load(), 2);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.LoggedIn());
  }
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
}

TEST_F(LoginTest, NoPresetAnswersShowsTheNoAccessMessageOnce) {
  SetPresets({ClosedPort(), ClosedPort(), ClosedPort(), ClosedPort()}, 0);
  Tf_login form;
  ASSERT_NO_FATAL_FAILURE(Show(form));
  Submit(form, FLogin, QStringLiteral("секрет1"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return FErrors.size() == 1; }, 20000)) << "waited for FErrors.size()";
  EXPECT_EQ(FErrors[0], kvsLoginNoAccess);
  QTest::qWait(300);
  EXPECT_EQ(FErrors.size(), 1);
  EXPECT_TRUE(form.Buttons->BtnYes->isEnabled());
  EXPECT_EQ(form.StatusText(), QStringLiteral("Ошибка подключения к серверу"));
  // the server comes back: the next press starts a new pass and logs in
  SetPresets({ClosedPort(), ClosedPort(), FParams.Port.toInt(), ClosedPort()}, 0);
  Submit(form, FLogin, QStringLiteral("секрет1"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 20000));
  EXPECT_TRUE(form.LoggedIn());
  EXPECT_EQ(LastNetwork(), 2);
}

TEST_F(LoginTest, Screenshot) {
  SetPresets({ClosedPort(), ClosedPort(), ClosedPort(), ClosedPort()}, 0);
  Tf_login form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.StatusText() == QStringLiteral("Ошибка подключения к серверу"); }, 20000)) << "waited for form.StatusText()";
  QApplication::processEvents();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Вход в систему"));
  EXPECT_TRUE(kvtest::ClippedTexts(&form).isEmpty()) << kvtest::ClippedTexts(&form).join('\n').toStdString();
  const QImage picture = kvtest::Snapshot(&form);
  EXPECT_TRUE(picture.save(kvtest::ScreenshotDir() + QStringLiteral("/login_form.png")));
}

}  // namespace login_test
