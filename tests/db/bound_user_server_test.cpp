// The server acts only for the user a login bound to the session. The client role's
// password ships with the program, so anyone can open a session and name any user in
// var.oper_id_user, var.oper_key_ff or a function's acting-user argument: each of these
// used to work. Run as three sessions of the client role: one that never logged in, one
// logged in as somebody else, and the victim's own; only the last may do them.

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <QUuid>

#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "db/kv_connection.h"
#include "db/kv_query.h"
#include "db/kv_useraccess.h"
#include "support/kv_db_connection.h"
#include "support/kv_client_session.h"
#include "support/kv_db_fixture.h"
#include "support/kv_test_session.h"

namespace {

std::string NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

using kvtest::TClientSession;

// Logs the session in as the program does; the key the login left on it ("" when refused).
std::string LogIn(TClientSession& session, const std::string& login, const std::string& password) {
  return session.Exec("SELECT current_setting('var.oper_session_key', true) FROM sh_admin.fnw_login('" + login +
                      "', '" + password + "', '127.0.0.1') WHERE ret_id IS NOT NULL");
}

enum class TSessionKind { Unbound, BoundToAnother, Own };

class BoundUserServerTest : public kvtest::DbTest, public ::testing::WithParamInterface<TSessionKind> {
public:
  // the table's rows run the owner's checks through the fixture
  using kvtest::DbTest::Scalar;

protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FTag = QUuid::createUuid().toString(QUuid::Id128).left(10).toStdString();
    Victim = MakeUser("victim_" + FTag);
    Admin = MakeUser("admin_" + FTag);
    Stranger = MakeUser("stranger_" + FTag);
    Scalar("INSERT INTO sh_admin.tbl_af_user_ff_access (id_user, name) VALUES ('" + Admin + "', 'FF_ADMIN')");
    // the victim's room calculation with a load, a report order of it, a queued calculation
    Calc = NewId();
    Scalar("SELECT sh_computing_crit_time_6m.fnw_calcs_iu('" + Victim + "', '127.0.0.1', '" + Calc +
           "', 'Склад', NULL, 38, 0.55, FALSE, 0.3, 20, NULL, '', TRUE, 96, TRUE, 4, 3, 8, NULL, 0, 0, 1.7, 50, "
           "'RADIAL', NULL, 'DEFAULT', '<model/>', '', 1003.4, 80, FALSE)");
    RoomType = Scalar("SELECT i_id_file_type FROM sh_computing.tbl_kv_files WHERE id = '" + Calc + "'");
    Scalar("INSERT INTO sh_computing_crit_time_6m.tbl_calc_cs_s (id_calc, id_combustible_substance, name) VALUES ('" +
           Calc + "', '" + NewId() + "', 'Бумага')");
    Order = Scalar("INSERT INTO sh_systems.tbl_files_report_options_c (id_user_owner, id_file, data) VALUES ('" +
                   Victim + "', '" + Calc + "', '<report/>') RETURNING id");
    Queued = NewId();
    Scalar("INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type, id_last_status) VALUES ('" +
           Queued + "', '" + Victim + "', 'В очереди', 3, 1)");
    // a personal dialog of the victim with the administrator, and a start-up message to him
    Dialog = Scalar("SELECT sh_messages.fn_kv_dialog_tp1_i('" + Victim + "', 'admin_" + FTag + "', 'Здравствуйте!')");
    const std::string invitation =
        Scalar("SELECT id FROM sh_messages.tbl_kv_msg WHERE id_dlg = '" + Dialog + "' AND type_msg = 4");
    Scalar("SELECT sh_messages.fn_kv_dialog_tp1_accept_u('" + Admin + "', '" + invitation + "', NULL)");
    StartMessage = Scalar("INSERT INTO sh_messages.tbl_kv_msg_start (body, id_user) VALUES ('Внимание', '" + Victim +
                          "') RETURNING id");
  }
  void TearDown() override {
    if (FConn && !FTag.empty()) {
      for (const std::string& id : {Victim, Admin, Stranger}) {
        Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '" + id + "'");
        Scalar("DELETE FROM sh_admin.tbl_af_user_ff_access WHERE id_user = '" + id + "'");
        Scalar("DELETE FROM sh_admin.tbl_kv_sessions WHERE id_user = '" + id + "'");
      }
      Scalar("DELETE FROM sh_messages.tbl_kv_dialogs WHERE id = '" + Dialog + "'");
      Scalar("DELETE FROM sh_admin.tbl_users WHERE login LIKE '%" + FTag + "'");
    }
    kvtest::DbTest::TearDown();
  }
  std::string MakeUser(const std::string& login) {
    return Scalar("INSERT INTO sh_admin.tbl_users (login, email, password) VALUES ('" + login + "', '" + login +
                  "@example.org', crypt('pw', gen_salt('bf', 4))) RETURNING id");
  }
  // A session of the kind under test that claims to be `who`.
  void Claim(TClientSession& session, const std::string& who, const std::string& whoLogin) {
    switch (GetParam()) {
      case TSessionKind::Unbound:
        break;
      case TSessionKind::BoundToAnother:
        ASSERT_FALSE(LogIn(session, "stranger_" + FTag, "pw").empty());
        break;
      case TSessionKind::Own:
        ASSERT_FALSE(LogIn(session, whoLogin, "pw").empty());
        break;
    }
    session.Exec("SET var.oper_id_user = '" + who + "'");
  }

public:
  std::string FTag, Victim, Admin, Stranger, Calc, RoomType, Order, Queued, Dialog, StartMessage;
};

// Each row: whom the session claims to be, what it runs, and whether it got its way (a
// read: its answer; a change: what the owner finds afterwards).
TEST_P(BoundUserServerTest, OnlyTheBoundUserActs) {
  const bool own = GetParam() == TSessionKind::Own;
  const struct {
    const char* What;
    bool AsAdmin;  // the claimed user is the administrator, else the victim
    std::function<std::string(BoundUserServerTest&)> Act;
    std::function<bool(BoundUserServerTest&, const std::string&)> Succeeded;
  } cases[] = {
      {"every user's login, e-mail and activation code", true,
       [](BoundUserServerTest& t) {
         return "SET var.oper_key_ff = 'FF_ADMIN'; SELECT count(*) FROM sh_admin.vw_user_c WHERE login LIKE '%" +
                t.FTag + "'";
       },
       [](BoundUserServerTest&, const std::string& answer) { return answer == "3"; }},
      {"the administrator's password changed", true,
       [](BoundUserServerTest& t) {
         return "SET var.oper_key_ff = 'FF_ADMIN'; SELECT sh_admin.fn_kv_user_iu('" + t.Admin + "', '127.0.0.1', '" +
                t.Admin + "', 'admin_" + t.FTag + "', 'taken', '', true, NULL, 'admin_" + t.FTag +
                "@example.org', NULL)";
       },
       [](BoundUserServerTest& t, const std::string&) {
         return t.Scalar("SELECT password = crypt('taken', password) FROM sh_admin.tbl_users WHERE id = '" + t.Admin +
                         "'") == "t";
       }},
      {"another user's calculation renamed", false,
       [](BoundUserServerTest& t) {
         return "SELECT sh_computing.fn_files_u('" + t.Victim + "', '127.0.0.1', '" + t.Calc +
                "', " + t.RoomType + ", NULL, 'Чужое имя')";
       },
       [](BoundUserServerTest& t, const std::string&) {
         return t.Scalar("SELECT name FROM sh_computing.tbl_kv_files WHERE id = '" + t.Calc + "'") == "Чужое имя";
       }},
      {"a folder made in another user's tree", false,
       [](BoundUserServerTest& t) {
         return "SELECT sh_computing.fn_folders_i('" + t.Victim + "', '127.0.0.1', NULL, 'Подброшенная')";
       },
       [](BoundUserServerTest& t, const std::string&) {
         return t.Scalar("SELECT count(*) FROM sh_computing.tbl_kv_files WHERE id_user = '" + t.Victim +
                         "' AND name = 'Подброшенная'") == "1";
       }},
      {"another user's report order deleted", false,
       [](BoundUserServerTest& t) {
         return "SELECT sh_systems.fn_files_report_options_d('" + t.Victim + "', '127.0.0.1', '" + t.Order + "')";
       },
       [](BoundUserServerTest& t, const std::string&) {
         // the orders as their owner reads them
         t.Scalar("SET var.oper_id_user = '" + t.Victim + "'");
         return t.Scalar("SELECT count(*) FROM sh_systems.tbl_files_report_options_c WHERE id = '" + t.Order +
                         "' AND oper_type <> 3") == "0";
       }},
      {"a message posted as another user", false,
       [](BoundUserServerTest& t) {
         return "SELECT sh_messages.fn_kv_msg_3_i('" + t.Victim + "', 'Не от него', '" + t.Dialog + "', 1::smallint)";
       },
       [](BoundUserServerTest& t, const std::string&) {
         return t.Scalar("SELECT count(*) FROM sh_messages.tbl_kv_msg WHERE id_dlg = '" + t.Dialog +
                         "' AND body = 'Не от него'") == "1";
       }},
      {"another user's start-up message marked read", false,
       [](BoundUserServerTest& t) {
         return "SELECT sh_messages.fn_kv_msg_set_reader('" + t.Victim + "', '" + t.StartMessage + "')";
       },
       [](BoundUserServerTest& t, const std::string&) {
         return t.Scalar("SELECT count(*) FROM sh_messages.tbl_kv_msg_start_reader WHERE id_msg = '" +
                         t.StartMessage + "'") == "1";
       }},
      {"another user's room-model loads cleared", false,
       [](BoundUserServerTest& t) {
         return "SELECT sh_computing_crit_time_6m.fnw_calc_clear_d('" + t.Victim + "', '127.0.0.1', '" + t.Calc + "')";
       },
       [](BoundUserServerTest& t, const std::string&) {
         return t.Scalar("SELECT count(*) FROM sh_computing_crit_time_6m.tbl_calc_cs_s WHERE id_calc = '" + t.Calc +
                         "'") == "0";
       }},
      {"another user's queued calculation with his id", false,
       [](BoundUserServerTest& t) {
         return "SELECT count(*) FROM sh_computing.vw_files_queue WHERE id = '" + t.Queued + "' AND id_user_owner = '" +
                t.Victim + "'";
       },
       [](BoundUserServerTest&, const std::string& answer) { return answer == "1"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TClientSession session(FParams);
    ASSERT_TRUE(session.Ok());
    Claim(session, c.AsAdmin ? Admin : Victim, c.AsAdmin ? "admin_" + FTag : "victim_" + FTag);
    if (HasFatalFailure()) return;
    const std::string answer = session.Exec(c.Act(*this));
    EXPECT_EQ(c.Succeeded(*this, answer), own) << answer;
    if (!own && answer.rfind("!P0001", 0) == 0) {
      // a refused change says why in a code the program words for the user
      EXPECT_TRUE(answer.find("SESSION_USER_DENIED") != std::string::npos ||
                  answer.find("ADMIN_ACCESS_DENIED") != std::string::npos ||
                  answer.find("_DENIED") != std::string::npos)
          << answer;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sessions, BoundUserServerTest,
                         ::testing::Values(TSessionKind::Unbound, TSessionKind::BoundToAnother, TSessionKind::Own),
                         [](const ::testing::TestParamInfo<TSessionKind>& info) {
                           switch (info.param) {
                             case TSessionKind::Unbound: return std::string("Unbound");
                             case TSessionKind::BoundToAnother: return std::string("BoundToAnother");
                             case TSessionKind::Own: return std::string("Own");
                           }
                           return std::string();
                         });

// The shared client role makes nothing of its own: no role (it could make one in the
// owner's role and read every password hash), no schema, nothing in public, which is on
// the search path of every function that runs as the owner.
class ClientRoleServerTest : public kvtest::DbTest {};

TEST_F(ClientRoleServerTest, MakesNoRoleSchemaOrObjectInPublic) {
  TClientSession session(FParams);
  ASSERT_TRUE(session.Ok());
  const std::string tag = QUuid::createUuid().toString(QUuid::Id128).left(10).toStdString();
  const struct {
    const char* What;
    std::string Sql;
  } cases[] = {
      {"role", "CREATE ROLE kv_intruder_" + tag + " LOGIN PASSWORD 'x' IN ROLE kv_schema_owner"},
      {"schema", "CREATE SCHEMA kv_intruder_" + tag},
      {"function in public", "CREATE FUNCTION public.kv_intruder_" + tag + "() RETURNS int LANGUAGE sql AS 'SELECT 1'"},
      {"table in public", "CREATE TABLE public.kv_intruder_" + tag + " (a int)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(session.Exec(c.Sql).substr(0, 6), "!42501");
  }
  EXPECT_EQ(Scalar("SELECT rolcreaterole::text || rolsuper::text FROM pg_roles WHERE rolname = '" +
                   FParams.User.toStdString() + "'"),
            "falsefalse");
}

// The key a login hands out: the program's other handles present it, a wrong one binds
// nothing, and after the logout it binds nothing either.
class SessionKeyServerTest : public kvtest::DbTest {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FTag = QUuid::createUuid().toString(QUuid::Id128).left(10).toStdString();
    User = Scalar("INSERT INTO sh_admin.tbl_users (login, password) VALUES ('key_" + FTag +
                  "', crypt('pw', gen_salt('bf', 4))) RETURNING id");
    Calc = NewId();
    Scalar("INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type) VALUES ('" + Calc + "', '" +
           User + "', 'Расчёт', 3)");
  }
  void TearDown() override {
    if (FConn && !User.empty()) {
      Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '" + User + "'");
      Scalar("DELETE FROM sh_admin.tbl_kv_sessions WHERE id_user = '" + User + "'");
      Scalar("DELETE FROM sh_admin.tbl_users WHERE id = '" + User + "'");
    }
    kvtest::DbTest::TearDown();
  }
  // The user's own calculation as the program's tree reads it on the calling thread.
  static int CalcsSeen(TkvConnection& connection, const std::string& calc) {
    TkvQuery query(nullptr, &connection);
    if (!query.ExecSQL(QString::fromStdString("SET var.oper_key_ff = 'FF_FILES'; SELECT id FROM "
                                              "sh_computing.vw_kv_files_c WHERE id = '" + calc + "'")))
      return -1;
    int rows = 0;
    for (; !query.Eof(); query.Next()) ++rows;
    return rows;
  }

  std::string FTag, User, Calc;
};

TEST_F(SessionKeyServerTest, TheLoginsKeyBindsEveryHandleUntilTheLogout) {
  kvtest::TSessionKeySourceOff realKeysOnly;
  TClientSession login(FParams);
  ASSERT_TRUE(login.Ok());
  const std::string key = LogIn(login, "key_" + FTag, "pw");
  ASSERT_EQ(key.size(), 64u);  // 256 random bits
  // another login of the same user elsewhere gets a key of its own
  TClientSession elsewhere(FParams);
  const std::string otherKey = LogIn(elsewhere, "key_" + FTag, "pw");
  EXPECT_NE(otherKey, key);

  auto connection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-sessionkey"));
  connection->SetSessionUser(QString::fromStdString(User), QString::fromStdString(key));
  EXPECT_EQ(CalcsSeen(*connection, Calc), 1);
  int onWorker = -1;
  std::thread([&] { onWorker = CalcsSeen(*connection, Calc); }).join();
  EXPECT_EQ(onWorker, 1);

  // a wrong key, and the user alone, read nothing
  connection->SetSessionUser(QString::fromStdString(User), QStringLiteral("00") + QString::fromStdString(key).mid(2));
  EXPECT_EQ(CalcsSeen(*connection, Calc), 0);
  connection->SetSessionUser(QString::fromStdString(User), QString());
  EXPECT_EQ(CalcsSeen(*connection, Calc), 0);

  // the logout ends this key only: the login elsewhere goes on
  connection->SetSessionUser(QString::fromStdString(User), QString::fromStdString(key));
  EXPECT_EQ(CalcsSeen(*connection, Calc), 1);
  connection->EndSession();
  EXPECT_TRUE(connection->SessionUser().isEmpty());
  EXPECT_TRUE(connection->SessionKey().isEmpty());
  connection->SetSessionUser(QString::fromStdString(User), QString::fromStdString(key));
  EXPECT_EQ(CalcsSeen(*connection, Calc), 0);
  EXPECT_EQ(elsewhere.Exec("SET var.oper_key_ff = 'FF_FILES'; SELECT count(*) FROM sh_computing.vw_kv_files_c WHERE "
                           "id = '" + Calc + "'"),
            "1");
}

// The program's handles on a cluster database present the same key: the login records it
// there too, and the logout ends it there too.
TEST_F(SessionKeyServerTest, TheKeyBindsOnTheClusterDatabaseUntilTheLogout) {
  ASSERT_FALSE(FParams.ClusterDatabase.isEmpty());
  TClientSession login(FParams);
  const std::string key = LogIn(login, "key_" + FTag, "pw");
  ASSERT_FALSE(key.empty());
  kvtest::DbParams cluster = FParams;
  cluster.Database = FParams.ClusterDatabase;
  TClientSession onCluster(cluster);
  ASSERT_TRUE(onCluster.Ok());
  const std::string bound = "SELECT set_config('var.oper_id_user', '" + User +
                            "', false), set_config('var.oper_session_key', '" + key +
                            "', false); SELECT sh_systems.fn_kv_bound_user()";
  EXPECT_EQ(onCluster.Exec(bound), User);
  EXPECT_EQ(login.Exec("SELECT sh_admin.fnw_logout()"), "");
  EXPECT_EQ(onCluster.Exec(bound), "");
}

// A refusal reaches the user in words: the program's code table has a text for each code
// the binding answers with.
TEST_F(SessionKeyServerTest, RefusalsAreWordedForTheUser) {
  kvtest::TSessionKeySourceOff realKeysOnly;
  auto connection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-sessionkey"));
  for (const auto& [code, text] : KvServerErrorTexts()) connection->AddErrorText(code, text);
  connection->SetSessionUser(QString::fromStdString(User), QStringLiteral("not-the-key"));
  TkvQuery query(nullptr, connection.get());
  QString message;
  try {
    query.ExecSQL(QString::fromStdString("SELECT sh_computing.fn_folders_i('" + User +
                                         "', '127.0.0.1', NULL, 'Папка')"));
  } catch (const std::exception& e) {
    message = QString::fromUtf8(e.what());
  }
  EXPECT_TRUE(message.contains(QStringLiteral("только от имени пользователя, вошедшего в программу"))) << message.toStdString();
  for (const char* code : {"SESSION_USER_DENIED", "CALC_COPY_DENIED", "CALC_NOT_FOUND", "ADMIN_ACCESS_DENIED"}) {
    SCOPED_TRACE(code);
    EXPECT_NE(connection->MapErrorText(QStringLiteral("ERROR:  Отказ: ") + QLatin1String(code)),
              QStringLiteral("ERROR:  Отказ: ") + QLatin1String(code));
  }
}

TEST_F(SessionKeyServerTest, AWrongPasswordLeavesNoKey) {
  TClientSession login(FParams);
  ASSERT_TRUE(login.Ok());
  EXPECT_EQ(LogIn(login, "key_" + FTag, "wrong"), "");
  EXPECT_EQ(login.Exec("SELECT coalesce(current_setting('var.oper_session_key', true), '')"), "");
  EXPECT_EQ(Scalar("SELECT count(*) FROM sh_admin.tbl_kv_sessions WHERE id_user = '" + User + "'"), "0");
}

}  // namespace
