// The login form against the stand-in server: preset order and fail-over, a login through
// the form and what it loads, refusals, start-up messages, the e-mail option question,
// an exception on the login thread, closing while the thread connects or loads, what a
// login that never finished leaves behind, and an update met while calculations are edited.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "core/kv_appparams.h"
#include "calc/kv_calccollection.h"
#include "calc/kv_test_calcmodel.h"
#include "core/kv_application.h"
#include "db/kv_autoupdate.h"
#include "db/kv_clusterlist.h"
#include "db/kv_connection.h"
#include "db/kv_useraccess.h"
#include "platform/sysutils.h"
#include "shell/login/kv_f_activateform.h"
#include "ui/kv_fr_textedit.h"
#include "shell/login/kv_f_login.h"
#include "shell/login/kv_f_startmessages.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "support/kv_test_session.h"
#include "support/kv_test_watchdog.h"
#include "support/kv_test_widgets.h"
#include "ui/data/kv_useroptiontable.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_msgbox.h"

namespace login_test {

using namespace std::chrono_literals;

// A local port nobody listens on.
int ClosedPort() {
  // Listening on port 0 makes the system pick a free port. Once the probe is closed that number
  // has no listener, so a connect to it is refused at once instead of timing out. Nothing reserves
  // the number afterwards.
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const int port = probe.serverPort();
  probe.close();
  return port;
}

// Accepts connections and says nothing; closes each after `holdMs` (a server that hangs).
class TSilentServer {
public:
  // The accept thread is started last, after the socket listens and Port is filled in, because the
  // thread uses FSocket straight away.
  explicit TSilentServer(int holdMs) : FHoldMs(holdMs) {
    FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The port stays 0 from the value-initialised struct, so bind picks a free one; getsockname
    // below reads back which.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(FSocket, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(FSocket, 8);
    socklen_t len = sizeof addr;
    ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&addr), &len);
    Port = ntohs(addr.sin_port);
    FThread = std::thread([this] {
      for (;;) {
        // Blocks until a client connects. On Linux the shutdown in the destructor wakes a blocked
        // accept with an error, and that negative result is the loop's way out.
        const int client = ::accept(FSocket, nullptr, nullptr);
        if (client < 0) return;
        // Counted before the hold, so a test that sees the number rise knows the client is still
        // waiting on an open connection. Atomic, because tests read it from the main thread.
        ++Accepted;
        // Clients are served one after another: while one is held, the next waits in the listen
        // backlog and is not yet counted.
        std::this_thread::sleep_for(std::chrono::milliseconds(FHoldMs));
        ::close(client);
      }
    });
  }
  // The shutdown has to come before the join, or the thread would stay in accept for ever. The
  // join can still take up to the hold time, since the sleep of a client being held is not
  // interrupted.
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

// The ways a user closes the login form.
enum class TCloseWay { Button, CloseBox, Escape };

// Used to name the case in failure traces. With no default branch the compiler can warn when a new
// way is added; the last return serves a value outside the enum.
const char* CloseWayName(TCloseWay way) {
  switch (way) {
    case TCloseWay::Button:
      return "button";
    case TCloseWay::CloseBox:
      return "close box";
    case TCloseWay::Escape:
      return "Esc";
  }
  return "";
}

// Each way enters through an input or window event, so the form's own handlers decide what closing
// means, as they do for a real user.
void CloseAsTheUser(Tf_login& form, TCloseWay way) {
  switch (way) {
    case TCloseWay::Button:
      QTest::mouseClick(form.Buttons->BtnNo, Qt::LeftButton);
      break;
    case TCloseWay::CloseBox: {
      // what the window manager sends for the title bar's close box
      QCloseEvent event;
      // sendEvent returns once the event has been handled, so a local event object is enough.
      // Unlike QWidget::close it hides nothing by itself; the window goes only if the form's close
      // handling hides it.
      QApplication::sendEvent(&form, &event);
      break;
    }
    case TCloseWay::Escape:
      // The key goes to the form itself, so the result does not depend on which child has the
      // focus.
      QTest::keyClick(&form, Qt::Key_Escape);
      break;
  }
}

// Runs the login as the program does (ShowLoginForm, modal) and calls `step` every 20 ms
// with the shown form from the form's own event loop, also while the form waits for its
// thread after closing.
bool RunLogin(bool reconnect, bool checkUpdates, int updateKind, const std::function<void(Tf_login* form)>& step) {
  // ShowLoginForm does not return until the login is over, so the test acts from inside through
  // this timer, which fires in the nested event loop. Capturing `step` by reference is sound
  // because the timer dies with this call.
  QTimer driver;
  driver.setInterval(20);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    // Stays null while no login form exists, so every step has to check for it. A hidden form is
    // still a top-level widget and is passed on as well; a step that needs it on screen must test
    // isVisible itself.
    Tf_login* shown = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* form = dynamic_cast<Tf_login*>(widget)) shown = form;
    step(shown);
  });
  driver.start();
  return ShowLoginForm(reconnect, checkUpdates, updateKind);
}

// The last good preset moves to the front and the others follow in ascending order: 2 gives 2, 0,
// 1, 3. An index out of range is clamped to the nearest end first, so 9 acts as 3 and -4 as 0.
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
  // Preset 2 builds its name from this parameter, so it is written before any name is read.
  // Presets 0 and 1 share one name, and their suffixes tell them apart.
  KvApplication()->Params()->WriteString(kvsIniSectionServers, QStringLiteral("IntranetName"), QStringLiteral("Орг"));
  const QString names[] = {QStringLiteral("Internet"), QStringLiteral("Internet"), QStringLiteral("Intranet(Орг)"),
                           QStringLiteral("Intranet(Darideri)")};
  const QString suffixes[] = {QStringLiteral(" (Internet)"), QStringLiteral(" (Internet 2)"),
                              QStringLiteral(" (Intranet 1)"), QStringLiteral(" (Intranet 2)")};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Tf_login::GetPresetName(i), names[i]);
    EXPECT_EQ(Tf_login::GetPresetSuffix(i), suffixes[i]);
  }
  // The indexes just outside 0..3 on either side give empty texts, not a clamped preset as
  // KvPresetOrder does.
  for (int i : {-1, 4}) {
    EXPECT_TRUE(Tf_login::GetPresetName(i).isEmpty());
    EXPECT_TRUE(Tf_login::GetPresetSuffix(i).isEmpty());
  }
  // This test has no fixture to release the global application, so it does so itself and the next
  // test does not inherit the object.
  FreeKvApplication();
}

// Kind 1 is translated to the build's own application id; other values, -1 included, pass through
// unchanged. The check that the id is not 1 gives the first one its meaning, since otherwise a
// plain pass-through would satisfy it too.
TEST(LoginPresets, UpdateKindOneIsThisBuildsOwnId) {
  EXPECT_EQ(Tf_login::UpdateAppIdOf(1), KvUpdateAppId());
  EXPECT_NE(KvUpdateAppId(), 1);
  EXPECT_EQ(Tf_login::UpdateAppIdOf(-1), -1);
  EXPECT_EQ(Tf_login::UpdateAppIdOf(7), 7);
  FreeKvApplication();
}

// The marking text holds one statement per ticked message, each ended by CR LF, and is empty when
// none is ticked. With only a2 ticked, a1 and a3 must not appear. In the reading text the user id
// is escaped by doubling the quote: u'1 becomes E'u''1'.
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
  // deliberate change: the E form, which no standard_conforming_strings setting reads otherwise
  EXPECT_EQ(KvStartMessagesReadSql(QStringLiteral("u'1")),
            QStringLiteral("SET var.oper_id_user = E'u''1'; SELECT * FROM sh_messages.vw_kv_msg_on_start;"));
}

// Gives each test its own user on the real test server, an application wired with the services the
// login fills, and four presets that all lead to that server. The form's static dialog hooks
// record into lists instead of opening boxes, so a login runs without anyone to answer. A test
// changes only what it needs, such as ports, ticks or a query hook.
class LoginTest : public kvtest::DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
    // looked for here before the connection is used.
    if (IsSkipped() || HasFatalFailure()) return;
    // The form signs in to the database as a fixed role taken from constants. On a server set up
    // with others, the logins below would fail for reasons unrelated to the form.
    if (FParams.Database != kvsLoginDatabase || FParams.User != kvsLoginDbUser)
      GTEST_SKIP() << "the test server is not the presets' database and role (scripts/server.sh makes them)";
    // Twelve hex digits that mark this test's data: they are part of the login, message bodies,
    // feature key and file names, so leftovers of other runs cannot be mistaken for it. While it
    // is empty, TearDown knows that no rows were added.
    FTag = QUuid::createUuid().toString(QUuid::Id128).left(12);
    FLogin = QStringLiteral("ha_") + FTag;
    FUserId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    FAccountId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The password is stored hashed by pgcrypto's crypt. Cost 4 is the lowest that bf accepts and
    // keeps the many logins quick.
    Sql(QStringLiteral("INSERT INTO sh_admin.tbl_users (id, login, email, password, id_account, is_active) VALUES "
                       "('%1', '%2', '%2@example.org', crypt('секрет1', gen_salt('bf', 4)), '%3', true)")
            .arg(FUserId, FLogin, FAccountId));
    // The fixture owns this connection and the application gets only a raw pointer, so TearDown
    // must free the application first. The other services are handed over through Adopt.
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-login"));
    TkvApplication* app = KvApplication();
    app->SetConnectionService(FConnection.get());
    app->SetUserAccessService(app->Adopt(new TkvUserAccess()));
    app->SetClustersService(app->Adopt(new TkvClusterList()));
    app->SetUserOptionsService(app->Adopt(new TkvUserOptionTable()));
    // Off by default so that a login does not look for updates; tests about updates switch it on
    // themselves.
    app->SetAutoUpdate(false);
    // With every preset on the test server and preset 0 as the last good one, the first attempt
    // connects.
    SetPresets({FParams.Port.toInt(), FParams.Port.toInt(), FParams.Port.toInt(), FParams.Port.toInt()}, 0);
    // The remembered logins live in a file that outlasts a test, so an old one is removed before a
    // form can read it.
    QFile::remove(Tf_login::UsersFileName());
    Tf_login::OnShowError = [this](const QString& text) { FErrors << text; };
    // The return value stands for the box's tick. The body has to equal an entry of FTick in full,
    // so a test ticks a message by adding its exact text.
    Tf_login::OnShowStartMessage = [this](const QString& body) {
      FShown << body;
      return FTick.contains(body);
    };
    // 1 is taken as "yes": SendMailOptionIsAskedOnceAndSaved finds TRUE stored after this answer.
    Tf_login::OnAskYesNo = [this](const QString&, const QString& html) {
      FAsked << html;
      return 1;
    };
    // Applying an update ends the process, which would take the whole test run with it; here the
    // attempt becomes an ordinary failure.
    Tf_login::OnTerminateProcess = [](int) { ADD_FAILURE() << "the process would end"; };
  }
  void TearDown() override {
    // The hooks are static and capture this fixture, so they must be gone before it is destroyed.
    Tf_login::OnShowError = nullptr;
    Tf_login::OnShowStartMessage = nullptr;
    Tf_login::OnAskYesNo = nullptr;
    Tf_login::OnTerminateProcess = nullptr;
    // After a skipped or failed SetUp there may be no connection or no tag, and then there is
    // nothing to delete.
    if (FConn && !FTag.isEmpty()) {
      // The option is found by a name the server may already know, so it is deleted only if this
      // test inserted it.
      if (FOwnOption) Sql(QStringLiteral("DELETE FROM sh_systems.tbl_kv_user_option WHERE name = '%1'").arg(kvsLoginSendMailOption));
      Sql(QStringLiteral("DELETE FROM sh_db_cluster.tbl_db_connects WHERE id_db = %1").arg(ClusterId()));
      // Rows that carry the user's id go before the user's own row, the order any foreign key
      // between them would need.
      Sql(QStringLiteral("DELETE FROM sh_computing.tbl_sys_file_type_access WHERE id_user = '%1'").arg(FUserId));
      Sql(QStringLiteral("DELETE FROM sh_admin.tbl_af_user_ff_access WHERE id_user = '%1'").arg(FUserId));
      Sql(QStringLiteral("DELETE FROM sh_admin.tbl_kv_sessions WHERE id_user = '%1'").arg(FUserId));
      Sql(QStringLiteral("DELETE FROM sh_admin.tbl_users WHERE id = '%1'").arg(FUserId));
    }
    // Asking whether the application exists avoids creating one just to free it. Ports and last
    // network are put back because tests overwrite them with closed ports or odd indexes.
    if (KvApplicationIfExists()) {
      SetPresets({FParams.Port.toInt(), FParams.Port.toInt(), FParams.Port.toInt(), FParams.Port.toInt()}, 0);
      // Comes before FConnection.reset(), because the application still holds the raw connection
      // pointer.
      FreeKvApplication();
    }
    FConnection.reset();
    DbTest::TearDown();
  }
  // The result is text, which is why counts are compared with strings such as "1".
  std::string Sql(const QString& text) { return Scalar(text.toStdString()); }
  // Gives an id from 900000 to 989999 derived from the tag. Repeated calls in one test agree, so
  // the insert, the lookup and the delete all name the same row.
  int ClusterId() const { return 900000 + static_cast<int>(qHash(FTag) % 90000); }

  // Writes Preset0.Host, Preset0.Port and so on, plus the index of the last good preset. Called
  // again while a form is open, it takes effect with the form's next pass, as
  // NoPresetAnswersShowsTheNoAccessMessageOnce relies on.
  static void SetPresets(const QList<int>& ports, int last) {
    TkvAppParams* params = KvApplication()->Params();
    for (int i = 0; i < ports.size(); ++i) {
      params->WriteString(kvsIniSectionServers, QStringLiteral("Preset%1.Host").arg(i), QStringLiteral("127.0.0.1"));
      params->WriteInteger(kvsIniSectionServers, QStringLiteral("Preset%1.Port").arg(i), ports[i]);
    }
    params->WriteInteger(kvsIniKeyLastNetwork, last);
  }
  // The default -1 is no preset's index, so a value that was not stored cannot pass for preset 0.
  static int LastNetwork() { return KvApplication()->Params()->ReadInteger(TkvAppParams::DefaultSection, kvsIniKeyLastNetwork, -1); }

  // The update check is switched off before show, because showing the form already starts its
  // connecting. A failed assertion returns only from this helper, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE when they must not go on.
  static void Show(Tf_login& form) {
    form.UpdateCheckEnabled = false;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  }
  // Types login and password into the shown form and presses "Войти в систему".
  static void Submit(Tf_login& form, const QString& login, const QString& password) {
    // The button is checked first because a disabled one swallows the click, and the test would
    // then wait out its time limit. The login itself runs on the form's thread, so callers have to
    // wait for the outcome after this returns.
    form.Login->setEditText(login);
    form.Password->setText(password);
    ASSERT_TRUE(form.Buttons->BtnYes->isEnabled());
    QTest::mouseClick(form.Buttons->BtnYes, Qt::LeftButton);
  }
  // Logs in through a shown form; true when the form closed logged in. An update kind
  // checks for updates of an application id no test gives files.
  bool LoginThroughForm(const QString& password, int updateKind = 0) {
    // Ends when the form hides, an error is recorded or 20 seconds pass; LoggedIn then tells which
    // it was. Errors are not cleared here, so one left by an earlier login would end the wait at
    // once.
    Tf_login form;
    form.UpdateCheckEnabled = updateKind != 0;
    form.UpdateKind = updateKind;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return false;
    Submit(form, FLogin, password);
    (void)QTest::qWaitFor([&] { return !form.isVisible() || !FErrors.isEmpty(); }, 20000);
    return form.LoggedIn();
  }

  // FTag, FLogin and the two ids are new for each test; the lists below fill up from the dialog
  // hooks, except FTick, which the test fills.
  QString FTag, FLogin, FUserId, FAccountId;
  QStringList FErrors, FShown, FAsked, FTick;
  // True when this test itself added the mail option, which makes TearDown responsible for
  // removing it.
  bool FOwnOption = false;
  std::unique_ptr<TkvConnection> FConnection;
};

// Every right and list the login should load is first given a row of this test's own, so finding
// it in the application afterwards proves it was read from the server for this user.
TEST_F(LoginTest, UserLogsInThroughTheForm) {
  Sql(QStringLiteral("INSERT INTO sh_db_cluster.tbl_db_connects (id_db, id_type) VALUES (%1, 0)").arg(ClusterId()));
  Sql(QStringLiteral("INSERT INTO sh_computing.tbl_sys_file_type_access (id_user, name_file_type) VALUES "
                     "('%1', 'TF_CALC_FDS')").arg(FUserId));
  Sql(QStringLiteral("INSERT INTO sh_admin.tbl_af_user_ff_access (id_user, name) VALUES ('%1', 'FF_HA_%2')")
          .arg(FUserId, FTag));
  QFile users(Tf_login::UsersFileName());
  ASSERT_TRUE(users.open(QIODevice::WriteOnly));
  // The login starts in the middle of the remembered list, so the check at the end shows that it
  // is moved to the top and not merely added a second time.
  users.write("other\n" + FLogin.toUtf8() + "\nthird\n");
  users.close();
  // Lets the update check really run; the id passed below has no files, so it finds nothing and
  // the login goes on.
  KvApplication()->SetAutoUpdate(true);
  // only the key the login is handed binds the handles (the user's rights, options)
  kvtest::TSessionKeySourceOff realKeysOnly;
  ASSERT_TRUE(LoginThroughForm(QStringLiteral("секрет1"), 424242)) << FErrors.join('\n').toStdString();
  TkvApplication* app = KvApplication();
  EXPECT_EQ(app->UserId(), FUserId);
  // The server keeps the SHA-256 of the session key and not the key, so the session row is looked
  // up by hashing what the application holds.
  ASSERT_EQ(app->SessionKey().size(), 64);
  EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM sh_admin.tbl_kv_sessions WHERE id_user = '%1' AND key_hash = "
                               "sha256(convert_to('%2', 'UTF8'))")
                    .arg(FUserId, app->SessionKey())),
            "1");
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
  // Dropping empty parts removes the one after the final line break.
  EXPECT_EQ(QString::fromUtf8(users.readAll()).split('\n', Qt::SkipEmptyParts),
            QStringList({FLogin, QStringLiteral("other"), QStringLiteral("third")}));
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
}

// Every program shares the database role and could read another's statements in the
// server's activity view: neither a refused nor a good login sends the password in a
// statement's text, nor does any statement after it carry the key it was handed.
TEST_F(LoginTest, NoStatementCarriesThePasswordOrTheKey) {
  // The query hook runs on the thread that sends the statement, which for a login is the form's
  // thread, so the list needs a lock.
  std::mutex lock;
  QStringList sent;
  FConnection->OnLogQuery = [&](TkvCustomQuery*, const QString& sql) {
    std::lock_guard<std::mutex> guard(lock);
    sent << sql;
  };
  kvtest::TSessionKeySourceOff realKeysOnly;
  Tf_login form;
  ASSERT_NO_FATAL_FAILURE(Show(form));
  // The refused login comes first in the same form, so both passwords and then the key are looked
  // for in one record of all statements.
  Submit(form, FLogin, QStringLiteral("неверный-пароль"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return FErrors.size() == 1; }, 20000)) << "waited for the refusal";
  Submit(form, FLogin, QStringLiteral("секрет1"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 20000)) << FErrors.join('\n').toStdString();
  ASSERT_TRUE(form.LoggedIn());
  const QString key = KvApplication()->SessionKey();
  ASSERT_EQ(key.size(), 64);
  // The hook refers to locals of this test while the connection lives on into TearDown, so it is
  // removed before they go out of scope.
  FConnection->OnLogQuery = nullptr;
  std::lock_guard<std::mutex> guard(lock);
  int logins = 0;
  for (const QString& sql : sent) {
    SCOPED_TRACE(sql.toStdString());
    EXPECT_FALSE(sql.contains(QStringLiteral("неверный-пароль")));
    EXPECT_FALSE(sql.contains(QStringLiteral("секрет1")));
    EXPECT_FALSE(sql.contains(key));
    if (sql.contains(QStringLiteral("fnw_login"))) ++logins;
  }
  // Two logged login calls, one refused and one good, prove that the hook saw the statements in
  // question; without this the checks above would also pass on an empty list.
  EXPECT_EQ(logins, 2);
}

TEST_F(LoginTest, ClosedPresetFailsOverToTheNext) {
  // The pass starts at preset 0, which refuses, and goes on to 1. Presets 2 and 3 are closed too,
  // so only preset 1 can account for a successful login.
  SetPresets({ClosedPort(), FParams.Port.toInt(), ClosedPort(), ClosedPort()}, 0);
  ASSERT_TRUE(LoginThroughForm(QStringLiteral("секрет1"))) << FErrors.join('\n').toStdString();
  EXPECT_EQ(LastNetwork(), 1);
  EXPECT_EQ(KvApplication()->ConnectionKind(), 1);
  EXPECT_EQ(FConnection->Port(), FParams.Port.toInt());
}

TEST_F(LoginTest, LastNetworkOutsideTheRangeReadsAsTheLastPreset) {
  // The form is not shown, so nothing connects; the index is already settled by the constructor,
  // with 9 clamped to 3.
  SetPresets({ClosedPort(), ClosedPort(), ClosedPort(), ClosedPort()}, 9);
  Tf_login form;
  EXPECT_EQ(form.PresetIndex(), 3);
}

TEST_F(LoginTest, WrongPasswordIsRefusedAndLeavesNoTrace) {
  const QString folder = KvApplication()->DataFolder() + kvsUsersFolder + FLogin;
  // A folder left by an earlier run would hide whether the refused login creates one.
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
  // Waits on visibility alone, because FErrors still holds the first refusal.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 20000));
  EXPECT_TRUE(form.LoggedIn());
  EXPECT_EQ(KvApplication()->UserId(), FUserId);
  // The folder is named after the login as typed, here in capitals, although the server matched it
  // to the same user.
  EXPECT_TRUE(QDir(KvApplication()->DataFolder() + kvsUsersFolder + FLogin.toUpper()).exists());
}

// Mend: after five wrong passwords in a row the server closes the login for a while; the
// form says so instead of "wrong password", even for the right one, and lets the user in
// once the lock is over.
TEST_F(LoginTest, LockedLoginShowsWhyAndOpensAfterTheLock) {
  // The tries go straight to the server function, which counts them for the user just as the
  // form's logins do and saves five waits.
  for (int i = 0; i < 5; ++i)
    Sql(QStringLiteral("SELECT count(*) FROM sh_admin.fnw_login('%1', 'неверный', '127.0.0.1')").arg(FLogin));
  Tf_login form;
  ASSERT_NO_FATAL_FAILURE(Show(form));
  Submit(form, FLogin, QStringLiteral("секрет1"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return FErrors.size() == 1; }, 20000)) << "waited for FErrors.size()";
  EXPECT_EQ(FErrors[0], kvsLoginLockedText);
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.Buttons->BtnYes->isEnabled());
  EXPECT_TRUE(KvApplication()->UserId().isEmpty());

  // Moving the last try back by the server's own lock time ends the lock without waiting for it.
  Sql(QStringLiteral("UPDATE sh_admin.tbl_kv_user_tries SET time_last = time_last - sh_admin.fn_kv_login_lock_time() "
                     "WHERE id_user = '%1'").arg(FUserId));
  Submit(form, FLogin, QStringLiteral("секрет1"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 20000)) << FErrors.join('\n').toStdString();
  EXPECT_TRUE(form.LoggedIn());
  EXPECT_EQ(KvApplication()->UserId(), FUserId);
}

TEST_F(LoginTest, TickedStartMessageStaysAway) {
  // The tag in each body tells these messages from others the server may show. Sort orders -1000,
  // -999 and -998 fix the sequence among the three.
  const QString bodies[] = {QStringLiteral("<p>один %1</p>").arg(FTag), QStringLiteral("<p>два %1</p>").arg(FTag),
                            QStringLiteral("<p>три %1</p>").arg(FTag)};
  for (int i = 0; i < 3; ++i)
    Sql(QStringLiteral("INSERT INTO sh_messages.tbl_kv_msg_start (body, sort_order, id_user) VALUES ('%1', %2, '%3')")
            .arg(bodies[i])
            .arg(-1000 + i)
            .arg(FUserId));
  FTick << bodies[1];
  ASSERT_TRUE(LoginThroughForm(QStringLiteral("секрет1")));
  // Other start-up messages on the server reach the hook as well, so only those with this test's
  // tag are compared.
  QStringList mine = FShown.filter(FTag);
  EXPECT_EQ(mine, QStringList({bodies[0], bodies[1], bodies[2]}));
  EXPECT_EQ(Sql(QStringLiteral("SELECT string_agg(m.body, '|') FROM sh_messages.tbl_kv_msg_start_reader r JOIN "
                               "sh_messages.tbl_kv_msg_start m ON m.id = r.id_msg WHERE r.id_user = '%1'")
                    .arg(FUserId)),
            bodies[1].toStdString());
  // The second login must ask the server afresh. With the lists emptied and nothing ticked, only
  // the stored reader mark can keep the second message away.
  FShown.clear();
  FTick.clear();
  ASSERT_TRUE(LoginThroughForm(QStringLiteral("секрет1")));
  EXPECT_EQ(FShown.filter(FTag), QStringList({bodies[0], bodies[2]}));
}

TEST_F(LoginTest, SendMailOptionIsAskedOnceAndSaved) {
  // Remembers whether the option was missing, so that a row belonging to the server is neither
  // inserted twice nor deleted by TearDown.
  FOwnOption = Sql(QStringLiteral("SELECT count(*) FROM sh_systems.tbl_kv_user_option WHERE name = '%1'")
                       .arg(kvsLoginSendMailOption)) == "0";
  if (FOwnOption)
    Sql(QStringLiteral("INSERT INTO sh_systems.tbl_kv_user_option (name, description, data_type, default_val) VALUES "
                       "('%1', 'Присылать <уведомления>?', 'BOOLEAN', 'FALSE')")
            .arg(kvsLoginSendMailOption));
  // only the login's key binds the save; while the question waits, the handles nobody
  // holds are closed, as the idle reaper does after ten seconds
  kvtest::TSessionKeySourceOff realKeysOnly;
  // Moving to another port and straight back is what closes the free handles, and it leaves the
  // port as it was. The save after the answer therefore has to open a new handle and bind it with
  // the login's key.
  Tf_login::OnAskYesNo = [this](const QString&, const QString& html) {
    FAsked << html;
    FConnection->SetPort(static_cast<uint16_t>(FConnection->Port() + 1));
    FConnection->SetPort(static_cast<uint16_t>(FParams.Port.toInt()));
    return 1;
  };
  ASSERT_TRUE(LoginThroughForm(QStringLiteral("секрет1"))) << FErrors.join('\n').toStdString();
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
  ASSERT_EQ(FAsked.size(), 1);
  EXPECT_EQ(Sql(QStringLiteral("SELECT v.val FROM sh_systems.tbl_kv_user_option_value v JOIN sh_systems.tbl_kv_user_option "
                               "o ON o.id = v.id_option WHERE o.name = '%1' AND v.id_user = '%2'")
                    .arg(kvsLoginSendMailOption, FUserId)),
            "TRUE");
  // set by the user now: not asked again
  KvApplication()->UserOptions()->Close();
  // The options were closed just before, so this login loads them again and learns from the server
  // that the user has already answered.
  ASSERT_TRUE(LoginThroughForm(QStringLiteral("секрет1")));
  EXPECT_EQ(FAsked.size(), 1);
}

TEST_F(LoginTest, ExceptionOnTheThreadIsShownAndTheFormWorksOn) {
  bool raise = true;
  // An exception thrown from the log hook leaves the load on the form's thread the way a failing
  // statement would. The flag is changed only after the error was reported and before the next
  // press.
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
  // A second press in the same form must succeed, which shows that the failed login left neither
  // the thread nor the connection stuck.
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
    // The numbers decide the test: one attempt holds for 700 ms and a retry without SSL makes it
    // 1400, below the 2000 ms limit, while going through all four presets would take at least
    // 2800.
    TSilentServer silent(700);
    SetPresets({silent.Port, silent.Port, silent.Port, silent.Port}, 0);
    Tf_login form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Showing the form starts a pass without any press. Waiting for the accepted connection makes
    // sure that the close falls inside a running attempt.
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.Accepted.load() == 1; }, 5000)) << "waited for silent.Accepted.load()";
    const auto start = std::chrono::steady_clock::now();
    if (c.CloseBox)
      form.close();
    else
      QTest::mouseClick(form.Buttons->BtnNo, Qt::LeftButton);
    // Waiting here blocks the main thread, so what the thread has queued for the form is delivered
    // by processEvents afterwards.
    form.Thread()->wait(10000);
    QApplication::processEvents();
    EXPECT_TRUE(form.Thread()->isFinished());
    // libpq may try a second time without SSL; the other presets are not tried
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms);
    EXPECT_LE(silent.Accepted.load(), 2);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.LoggedIn());
  }
  // A pass ended by the user is not an error, so the "no access" message must not appear.
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
}

TEST_F(LoginTest, NoPresetAnswersShowsTheNoAccessMessageOnce) {
  SetPresets({ClosedPort(), ClosedPort(), ClosedPort(), ClosedPort()}, 0);
  Tf_login form;
  ASSERT_NO_FATAL_FAILURE(Show(form));
  Submit(form, FLogin, QStringLiteral("секрет1"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return FErrors.size() == 1; }, 20000)) << "waited for FErrors.size()";
  EXPECT_EQ(FErrors[0], kvsLoginNoAccess);
  // Gives a second message time to show up; checking at once would miss one that comes late.
  QTest::qWait(300);
  EXPECT_EQ(FErrors.size(), 1);
  EXPECT_TRUE(form.Buttons->BtnYes->isEnabled());
  EXPECT_EQ(form.StatusText(), QStringLiteral("Ошибка подключения к серверу"));
  // the server comes back: the next press starts a new pass and logs in
  SetPresets({ClosedPort(), ClosedPort(), FParams.Port.toInt(), ClosedPort()}, 0);
  // The pass again begins with preset 0, finds 0 and 1 closed and connects on 2, which is then
  // stored as the last good one.
  Submit(form, FLogin, QStringLiteral("секрет1"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 20000));
  EXPECT_TRUE(form.LoggedIn());
  EXPECT_EQ(LastNetwork(), 2);
}

// The thread waits for the main thread inside its tables' loads: closing the form there
// must serve those hand-offs rather than wait for ever. The close cancels the statement
// under way, so the held one fails as a cancelled one does.
TEST_F(LoginTest, ClosingDuringALoadEndsPromptly) {
  // The update list is read without a login, while the user options are read only after one; LogIn
  // says whether the step has to submit first. Each load is closed in all three ways, six runs in
  // total.
  struct TCase {
    const char* Load;
    const char* Statement;  // the load's statement, held until the form closes
    bool CheckUpdates, LogIn;
  } const loads[] = {
      {"update list", "vw_kv_rudoded_client_binary", true, false},
      {"user options", "vw_kv_user_option_by_kvn", false, true},
  };
  // Without this the update list would not be read and its statement would never be there to hold.
  KvApplication()->SetAutoUpdate(true);
  for (const TCase& load : loads) {
    for (TCloseWay way : {TCloseWay::Button, TCloseWay::CloseBox, TCloseWay::Escape}) {
      SCOPED_TRACE(std::string(load.Load) + ", " + CloseWayName(way));
      // If the close and the load wait for each other, ShowLoginForm never returns and no
      // assertion after it is reached, so a watchdog has to end the hang.
      const kvtest::THangWatchdog watchdog(std::string("closing the login during its ") + load.Load + " load",
                                           std::chrono::seconds(20));
      // Set by the step on the main thread and read by the hook on the form's thread, hence
      // atomic.
      std::atomic<Tf_login*> form{nullptr};
      std::atomic<bool> held{false};
      FConnection->OnLogQuery = [&](TkvCustomQuery*, const QString& sql) {
        // Other statements return before the exchange, so `held` turns true only at the wanted
        // one, and the exchange lets a later match pass freely.
        if (!sql.contains(QLatin1String(load.Statement)) || held.exchange(true)) return;
        // Shorter than the watchdog's 20 seconds, so a close that goes unnoticed ends as a failed
        // time check rather than as a hang.
        const auto giveUp = std::chrono::steady_clock::now() + 15s;
        while (!(form.load() && form.load()->Closing()) && std::chrono::steady_clock::now() < giveUp)
          std::this_thread::sleep_for(1ms);
        throw Exception(QStringLiteral("ERROR:  canceling statement due to user request"));
      };
      bool submitted = false, closed = false;
      std::chrono::steady_clock::time_point closedAt;
      const bool loggedIn = RunLogin(false, load.CheckUpdates, 424242, [&](Tf_login* shown) {
        if (!shown || closed) return;
        form = shown;
        if (load.LogIn && !submitted) {
          submitted = true;
          Submit(*shown, FLogin, QStringLiteral("секрет1"));
        }
        // Closing waits until the load's statement is being held, so it cannot come too early or
        // too late.
        if (held) {
          closed = true;
          closedAt = std::chrono::steady_clock::now();
          CloseAsTheUser(*shown, way);
        }
      });
      ASSERT_TRUE(closed);
      // If the form did not report that it is closing, the hook would hold the statement for its
      // full 15 seconds and this limit would be passed.
      EXPECT_LT(std::chrono::steady_clock::now() - closedAt, 5s);
      EXPECT_FALSE(loggedIn);
      EXPECT_FALSE(KvApplication()->Online());
      // The hook captures variables of this loop pass, so it must not survive it.
      FConnection->OnLogQuery = nullptr;
    }
  }
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
}

// A connect attempt cannot be cut short (libpq waits up to its time-out): the window goes
// at once and the program keeps serving its events until the attempt ends.
TEST_F(LoginTest, ClosingDuringAConnectHidesTheFormAndKeepsTheProgramServed) {
  for (TCloseWay way : {TCloseWay::Button, TCloseWay::CloseBox, TCloseWay::Escape}) {
    SCOPED_TRACE(CloseWayName(way));
    const kvtest::THangWatchdog watchdog("closing the login during a connect attempt", std::chrono::seconds(30));
    // Long enough that much of the attempt is left after the close: about 1.2 seconds remain once
    // the 300 ms mark below is reached.
    TSilentServer silent(1500);
    SetPresets({silent.Port, silent.Port, silent.Port, silent.Port}, 0);
    bool closed = false, shownAfterClose = false;
    int latePasses = 0;
    std::chrono::steady_clock::time_point closedAt;
    // a timer of the program's own, apart from the driver whose tick does the closing
    QTimer program;
    program.setInterval(20);
    // Counts its own ticks from 300 ms after the close. They can come only if events are served
    // while the closed form waits for its thread, and each tick also checks that no login form is
    // visible.
    QObject::connect(&program, &QTimer::timeout, [&] {
      if (!closed) return;
      // served while the attempt still runs, well after the close
      if (std::chrono::steady_clock::now() - closedAt > 300ms) ++latePasses;
      for (QWidget* widget : QApplication::topLevelWidgets())
        if (dynamic_cast<Tf_login*>(widget) && widget->isVisible()) shownAfterClose = true;
    });
    program.start();
    // The step acts once the silent server has accepted a connection, so the close falls inside
    // the attempt and not before it.
    const bool loggedIn = RunLogin(true, false, -1, [&](Tf_login* form) {
      if (closed || !form || silent.Accepted.load() == 0) return;
      closed = true;
      closedAt = std::chrono::steady_clock::now();
      CloseAsTheUser(*form, way);
    });
    const auto waited = std::chrono::steady_clock::now() - closedAt;
    ASSERT_TRUE(closed);
    EXPECT_FALSE(loggedIn);
    EXPECT_FALSE(shownAfterClose);
    EXPECT_GT(latePasses, 0);
    // the attempt that runs, possibly tried again without SSL; no other preset
    EXPECT_LT(waited, 8s);
    EXPECT_LE(silent.Accepted.load(), 2);
  }
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
}

// The program is told of the user only by a login that finished: one that ended before
// leaves it offline, so that connecting asks again.
TEST_F(LoginTest, LoginEndedBeforeItsFinishLeavesTheProgramAsItWas) {
  // The cluster, the feature key and the message are there to be loaded; the checks at the end
  // mean something only because a finished login would have brought them into the application.
  Sql(QStringLiteral("INSERT INTO sh_db_cluster.tbl_db_connects (id_db, id_type) VALUES (%1, 0)").arg(ClusterId()));
  Sql(QStringLiteral("INSERT INTO sh_admin.tbl_af_user_ff_access (id_user, name) VALUES ('%1', 'FF_HA_%2')")
          .arg(FUserId, FTag));
  Sql(QStringLiteral("INSERT INTO sh_messages.tbl_kv_msg_start (body, sort_order, id_user) VALUES ('<p>%1</p>', -1000, "
                     "'%2')")
          .arg(FTag, FUserId));
  struct TCase {
    const char* Name;
    bool CloseAtMessage;  // else the options fail to load and the user closes after the error
  } const cases[] = {{"closed while a start-up message shows", true}, {"the options fail to load", false}};
  // One application serves both cases, so anything the first unfinished login left behind would
  // show in the second as well.
  TkvApplication* app = KvApplication();
  const QString folder = app->DataFolder() + kvsUsersFolder + FLogin;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QDir(folder).removeRecursively();
    FErrors.clear();
    Tf_login form;
    // Replaces the fixture's hook anew in each pass, because it captures that pass's form. Closing
    // from within the message interrupts the login after the password was accepted and before it
    // is finished.
    Tf_login::OnShowStartMessage = [&](const QString&) {
      if (c.CloseAtMessage) form.close();
      return false;
    };
    FConnection->OnLogQuery = [&](TkvCustomQuery*, const QString& sql) {
      if (!c.CloseAtMessage && sql.contains(QStringLiteral("vw_kv_user_option_by_kvn")))
        throw Exception(QStringLiteral("параметры не прочитаны"));
    };
    ASSERT_NO_FATAL_FAILURE(Show(form));
    Submit(form, FLogin, QStringLiteral("секрет1"));
    if (!c.CloseAtMessage) {
      // The failed load leaves the form open with its error shown; the login ends unfinished only
      // when the user then presses the button.
      ASSERT_TRUE(QTest::qWaitFor([&] { return !FErrors.isEmpty(); }, 20000));
      EXPECT_EQ(FErrors, QStringList{QStringLiteral("параметры не прочитаны")});
      QTest::mouseClick(form.Buttons->BtnNo, Qt::LeftButton);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 20000));
    // The thread has to be done before the hook is removed, since it may still be running
    // statements through it.
    form.Thread()->wait(20000);
    FConnection->OnLogQuery = nullptr;
    // What was read along the way counts for nothing until the login finishes: user, rights,
    // clusters and options must look as if no one had tried.
    EXPECT_FALSE(form.LoggedIn());
    EXPECT_FALSE(app->Online());
    EXPECT_FALSE(app->IsAdmin());
    EXPECT_TRUE(app->UserId().isEmpty());
    EXPECT_TRUE(app->AccountId().isEmpty());
    EXPECT_NE(app->Login(), FLogin);
    EXPECT_FALSE(QDir(folder).exists());
    EXPECT_FALSE(app->UserAccess()->FeatureKeys.contains(QStringLiteral("FF_HA_") + FTag));
    EXPECT_EQ(app->Clusters()->Find(ClusterId(), false), nullptr);
    EXPECT_FALSE(app->UserOptions()->GetActive());
  }
}

// An update ends the program; reconnecting from offline work, the calculations being
// edited are named first, and a refusal leaves the update to the next start.
TEST_F(LoginTest, UpdateAsksFirstWhileCalculationsAreEdited) {
  // An id from 700000 to 789999 of this test's own, so the update it publishes is offered to no
  // other program or test.
  const int appId = 700000 + static_cast<int>(qHash(FTag) % 90000);
  // published as the server keeps it (publishing through the program is the administrator's)
  Sql(QStringLiteral("INSERT INTO sh_systems.tbl_kv_client_binary (filename, md5, description, tp) "
                     "VALUES ('upd_%1.dat', md5('x'), 'проверка', %2)")
          .arg(FTag)
          .arg(appId));
  TkvApplication* app = KvApplication();
  app->SetAutoUpdate(true);
  app->SetCalculationsService(app->Adopt(new TkvCalcCollection()));
  // The model belongs to the collection of the application, so it is deleted below before TearDown
  // frees the application.
  auto* calculation = new kvtest::TkvTestCalcModel(app->Calculations());
  calculation->SetName(QStringLiteral("Склад-") + FTag);
  calculation->SetEditMode(true);
  QStringList questions;
  // Answers "No" to everything. Questions are kept apart from other messages, which count as
  // errors, so the single expected question can be checked alone.
  const TkvMessageAnswerer previous =
      SetKvMessageAnswerer([&](TkvMessageKind kind, const QString& text, const QString&, QMessageBox::StandardButtons) {
        if (kind == TkvMessageKind::Question) questions << text;
        else FErrors << text;
        return int(QMessageBox::No);
      });
  bool submitted = false;
  // Called as a reconnect with the update check on. The step submits once, and only while the form
  // is visible, because it is also called before and after that.
  const bool loggedIn = RunLogin(true, true, appId, [&](Tf_login* form) {
    if (!form || !form->isVisible() || submitted) return;
    submitted = true;
    Submit(*form, FLogin, QStringLiteral("секрет1"));
  });
  // Restored, and the published row deleted, before the first assertion: an early return would
  // otherwise leave an answerer that refers to dead locals.
  SetKvMessageAnswerer(previous);
  Sql(QStringLiteral("DELETE FROM sh_systems.tbl_kv_client_binary WHERE tp = %1").arg(appId));
  calculation->SetEditMode(false);
  delete calculation;
  // Refusing the update does not refuse the login, which carries on to its normal end.
  EXPECT_TRUE(loggedIn) << FErrors.join('\n').toStdString();
  ASSERT_EQ(questions.size(), 1);
  EXPECT_TRUE(questions[0].startsWith(QStringLiteral("Расчёты в режиме редактирования: Склад-") + FTag))
      << questions[0].toStdString();
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
  // After the "No" the update's file must not have been fetched either.
  EXPECT_FALSE(QFile::exists(app->ProgramFolder() + QStringLiteral("UpdFiles/upd_") + FTag + QStringLiteral(".dat")));
}

TEST_F(LoginTest, Screenshot) {
  // With all ports closed the form settles in a steady state, so the picture does not depend on
  // the server or on timing.
  SetPresets({ClosedPort(), ClosedPort(), ClosedPort(), ClosedPort()}, 0);
  Tf_login form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // This text marks the end of the pass; a picture taken earlier could catch a passing status.
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.StatusText() == QStringLiteral("Ошибка подключения к серверу"); }, 20000)) << "waited for form.StatusText()";
  QApplication::processEvents();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Вход в систему"));
  EXPECT_TRUE(kvtest::ClippedTexts(&form).isEmpty()) << kvtest::ClippedTexts(&form).join('\n').toStdString();
  const QImage picture = kvtest::Snapshot(&form);
  EXPECT_TRUE(picture.save(kvtest::ScreenshotDir() + QStringLiteral("/login_form.png")));
}

// A new account activated from the login form ("Ввести код для подтверждения
// регистрации") is the one the user logs in with next: the login field shows it, and the
// password typed for the previous login is gone.
TEST_F(LoginTest, ActivatedAccountsLoginIsShownInTheLoginField) {
  const QString login = QStringLiteral("новый_") + FTag;
  const QString email = QStringLiteral("act") + FTag + QStringLiteral("@example.org");
  // Creates the account the way registration does. The server puts the activation code into its
  // mail outbox, from where the newest one for this address is read next.
  Sql(QStringLiteral("SELECT sh_admin.fn_kv_user_i_tc2('127.0.0.1', '%1', 'Пароль7', '%2', '', NULL)").arg(login, email));
  const QString code = QString::fromStdString(
      Sql(QStringLiteral("SELECT code FROM sh_admin.tbl_kv_mail_outbox WHERE email = '%1' AND kind = 'ACTIVATION' "
                         "ORDER BY id DESC LIMIT 1")
              .arg(email)));
  ASSERT_EQ(code.size(), 6);
  QStringList boxes;
  // Message boxes are recorded and answered with "Ok", so the activation's closing message does
  // not block the test.
  const TkvMessageAnswerer previous = SetKvMessageAnswerer(
      [&boxes](TkvMessageKind, const QString& text, const QString&, QMessageBox::StandardButtons) {
        boxes << text;
        return int(QMessageBox::Ok);
      });
  Tf_login form;
  Show(form);
  // The previous login and password are typed in first, so the test can see that one is replaced
  // and the other cleared.
  form.Login->setEditText(FLogin);
  form.Password->setText(QStringLiteral("секрет1"));
  bool activated = false;
  // The click on the confirm button does not return until the activation dialog closes, so the
  // dialog is filled in from this timer, which has to be running before the click.
  QTimer typist;
  QObject::connect(&typist, &QTimer::timeout, [&] {
    // Null while no modal window is open or when it is of another kind; the timer then simply
    // tries again at its next tick.
    auto* activation = qobject_cast<TF_kv_ActivateForm*>(QApplication::activeModalWidget());
    if (!activation || activated) return;
    // Set before the click, because the click may run a nested event loop in which this timer
    // fires again.
    activated = true;
    activation->LoginEdit->SetText(login);
    activation->CodeEdit->SetText(code);
    QTest::mouseClick(activation->Buttons->BtnYes, Qt::LeftButton);
  });
  typist.start(10);
  QTest::mouseClick(form.BtnConfirmRegistration, Qt::LeftButton);
  typist.stop();
  SetKvMessageAnswerer(previous);
  // Cleaned up before the assertions, since TearDown deletes only the fixture's own user.
  Sql(QStringLiteral("DELETE FROM sh_admin.tbl_users WHERE login = '%1'").arg(login));
  ASSERT_TRUE(activated);
  EXPECT_EQ(boxes, QStringList{QStringLiteral("Активация успешно пройдена.")});
  EXPECT_EQ(form.Login->currentText(), login);
  EXPECT_TRUE(form.Password->text().isEmpty());
}

}  // namespace login_test
