// Every program shares one database role, whose password ships with it: whoever holds a
// copy opens sessions of that role. Each attack here used to work against the other users
// of the server: reading a session key in the activity view, ending or cancelling another
// user's backend, giving the role defaults that break every later session, and presenting
// a key a killed program left behind, which bound for ever.

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QUuid>

#include <functional>
#include <memory>
#include <string>

#include "db/kv_connection.h"
#include "db/kv_query.h"
#include "db/kv_useraccess.h"
#include "platform/sysutils.h"
#include "support/kv_client_session.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"

namespace {

using kvtest::TClientSession;

bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 10000) {
  QElapsedTimer t;
  t.start();
  while (!condition()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents();
    QThread::msleep(20);
  }
  return true;
}

// The attacker's sessions: one that never logged in, one logged in as another user.
enum class TAttacker { Unbound, BoundToAnother };

class SessionAttackServerTest : public kvtest::DbTest {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FTag = QUuid::createUuid().toString(QUuid::Id128).left(10).toStdString();
    Victim = MakeUser("victim_" + FTag);
    Other = MakeUser("other_" + FTag);
  }
  void TearDown() override {
    TkvConnection::SetKeyTouchInterval(TkvConnection::KeyTouchInterval);
    if (FConn && !FTag.empty()) {
      for (const std::string& id : {Victim, Other})
        Scalar("DELETE FROM sh_admin.tbl_kv_sessions WHERE id_user = '" + id + "'");
      Scalar("DELETE FROM sh_admin.tbl_users WHERE login LIKE '%" + FTag + "'");
    }
    kvtest::DbTest::TearDown();
  }
  std::string MakeUser(const std::string& login) {
    return Scalar("INSERT INTO sh_admin.tbl_users (login, email, password) VALUES ('" + login + "', '" + login +
                  "@example.org', crypt('pw', gen_salt('bf', 4))) RETURNING id");
  }
  std::unique_ptr<TClientSession> Attacker(TAttacker kind) {
    auto session = std::make_unique<TClientSession>(FParams);
    EXPECT_TRUE(session->Ok());
    if (kind == TAttacker::BoundToAnother) session->ActAs(Other, true);
    return session;
  }
  // The victim's session, bound to him with its own key (given back).
  std::unique_ptr<TClientSession> VictimSession(std::string& key) {
    auto session = std::make_unique<TClientSession>(FParams);
    EXPECT_TRUE(session->Ok());
    key = kvtest::RecordSessionKey(Victim);
    session->Exec("SELECT set_config('var.oper_id_user', '" + Victim +
                  "', false), set_config('var.oper_session_key', '" + key + "', false)");
    return session;
  }
  static std::string HashOf(const std::string& key) { return "sha256(convert_to('" + key + "', 'UTF8'))"; }
  // Moves the key's last use back by the given interval past (+) or short of (-) its lifetime.
  void AgeKey(const std::string& key, const std::string& beyondLifetime) {
    Scalar("UPDATE sh_admin.tbl_kv_sessions SET time_use = localtimestamp - sh_systems.fn_kv_key_lifetime() - "
           "interval '" + beyondLifetime + "' WHERE key_hash = " + HashOf(key));
  }

  std::string FTag, Victim, Other;
};

// ---------------------------------------------------------------- the activity view

// A program's handle right after its start-up statement: the key it presents is nowhere
// in the activity view, though the view lists the handle.
TEST_F(SessionAttackServerTest, NoSessionKeyInTheActivityView) {
  const QString appName = QStringLiteral("kvtest-keyview-%1").arg(getpid());
  auto program = kvtest::MakeTestConnection(FParams, appName);
  const std::string key = kvtest::RecordSessionKey(Victim);
  program->SetSessionUser(QString::fromStdString(Victim), QString::fromStdString(key));
  ASSERT_TRUE(program->Connect(true, TkvConnection::DefaultLifetime, false, nullptr));
  for (TAttacker kind : {TAttacker::Unbound, TAttacker::BoundToAnother}) {
    auto attacker = Attacker(kind);
    EXPECT_EQ(attacker->Exec("SELECT count(*) FROM pg_stat_activity WHERE application_name = '" +
                             appName.toStdString() + "'"),
              "1");
    EXPECT_EQ(attacker->Exec("SELECT count(*) FROM pg_stat_activity WHERE pid <> pg_backend_pid() AND strpos(query, '" +
                             key + "') > 0"),
              "0");
  }
  program->Disconnect();
}

// The client role cannot turn the setting that hides its statements back on, for itself
// or by clearing its settings; only the server's start set it.
TEST_F(SessionAttackServerTest, TheRoleCannotShowItsStatementsAgain) {
  auto attacker = Attacker(TAttacker::Unbound);
  const std::string role = FParams.User.toStdString();
  EXPECT_EQ(attacker->Exec("ALTER ROLE \"" + role + "\" SET track_activities = on").substr(0, 6), "!42501");
  EXPECT_EQ(attacker->Exec("ALTER ROLE \"" + role + "\" RESET track_activities").substr(0, 6), "!42501");
  EXPECT_EQ(attacker->Exec("SET track_activities = on").substr(0, 6), "!42501");
  attacker->Exec("ALTER ROLE \"" + role + "\" RESET ALL");
  EXPECT_EQ(AdminScalar("SELECT count(*) FROM pg_db_role_setting WHERE setdatabase = 0 AND setrole = '\"" + role +
                        "\"'::regrole AND 'track_activities=off' = ANY (setconfig)"),
            "1");
  TClientSession later(FParams);
  EXPECT_EQ(later.Exec("SHOW track_activities"), "off");
}

// ---------------------------------------------------------------- other users' backends

TEST_F(SessionAttackServerTest, NobodyEndsOrCancelsAnotherBackend) {
  std::string key;
  auto victim = VictimSession(key);
  const std::string pid = victim->Exec("SELECT pg_backend_pid()");
  ASSERT_FALSE(pid.empty());
  kvtest::DbParams elsewhere = FParams;  // the server's own database reaches every backend too
  elsewhere.Database = QStringLiteral("postgres");
  const struct {
    const char* Name;
    std::string Sql;
  } signals[] = {
      {"terminate", "SELECT pg_terminate_backend(" + pid + ")"},
      {"cancel", "SELECT pg_cancel_backend(" + pid + ")"},
  };
  for (TAttacker kind : {TAttacker::Unbound, TAttacker::BoundToAnother})
    for (const auto& s : signals) {
      SCOPED_TRACE(std::string(s.Name) + (kind == TAttacker::Unbound ? " unbound" : " bound to another"));
      auto attacker = Attacker(kind);
      EXPECT_EQ(attacker->Exec(s.Sql).substr(0, 6), "!42501");
      TClientSession other(elsewhere);
      if (other.Ok()) EXPECT_EQ(other.Exec(s.Sql).substr(0, 6), "!42501");
      EXPECT_EQ(victim->Exec("SELECT 'alive'"), "alive");
    }
  // the tests' login still stops the client role's backends
  EXPECT_EQ(AdminScalar("SELECT pg_cancel_backend(" + pid + ")"), "t");
  EXPECT_EQ(AdminScalar("SELECT pg_terminate_backend(" + pid + ")"), "t");
}

// ---------------------------------------------------------------- the role's defaults

// A role that gives itself defaults breaking every later session (as anyone holding the
// shared role can): the program's own connections still write, wait and read as it expects.
class PlantedRoleSettingsServerTest : public kvtest::DbTest {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FRole = "kv_planted_" + std::to_string(getpid());
    AdminScalar("SET client_min_messages = warning; DROP ROLE IF EXISTS " + FRole);
    AdminScalar("CREATE ROLE " + FRole + " LOGIN PASSWORD 'kv-planted'");
    AdminScalar("GRANT \"" + FParams.User.toStdString() + "\" TO " + FRole);
    FPlanted = FParams;
    FPlanted.User = QString::fromStdString(FRole);
    FPlanted.Password = QStringLiteral("kv-planted");
  }
  void TearDown() override {
    if (FConn && !FRole.empty()) AdminScalar("DROP ROLE IF EXISTS " + FRole);
    kvtest::DbTest::TearDown();
  }
  std::string FRole;
  kvtest::DbParams FPlanted;
};

TEST_F(PlantedRoleSettingsServerTest, TheProgramsConnectionsKeepWhatTheyRelyOn) {
  const struct {
    const char* Name;
    const char* Planted;
    const char* Kept;
  } settings[] = {
      {"default_transaction_read_only", "on", "off"},
      {"search_path", "nowhere", "public"},
      {"statement_timeout", "'1ms'", "0"},
      {"DateStyle", "'SQL, MDY'", "ISO, DMY"},
      {"bytea_output", "escape", "hex"},
      {"extra_float_digits", "-10", "1"},
      {"row_security", "off", "on"},
      {"default_transaction_isolation", "serializable", "read committed"},
  };
  {
    // the role plants them itself, for every database and for this one
    TClientSession planter(FPlanted);
    ASSERT_TRUE(planter.Ok());
    for (const auto& s : settings) {
      SCOPED_TRACE(s.Name);
      EXPECT_EQ(planter.Exec(std::string("ALTER ROLE CURRENT_USER SET ") + s.Name + " = " + s.Planted), "");
    }
    EXPECT_EQ(planter.Exec("ALTER ROLE CURRENT_USER IN DATABASE \"" + FParams.Database.toStdString() +
                           "\" SET default_transaction_read_only = on"),
              "");
  }
  TClientSession raw(FPlanted);  // the defaults really are in force
  EXPECT_EQ(raw.Exec("SHOW default_transaction_read_only"), "on");

  auto program = kvtest::MakeTestConnection(FPlanted, QStringLiteral("kvtest-planted"));
  TkvQuery query(nullptr, program.get());
  for (const auto& s : settings) {
    SCOPED_TRACE(s.Name);
    query.ExecSQL(QStringLiteral("SELECT current_setting('%1') AS v").arg(QString::fromLatin1(s.Name)));
    EXPECT_EQ(query.GetString(QStringLiteral("v")), QString::fromLatin1(s.Kept));
  }
  // a write, a wait longer than the planted time-out, a read (the table gone at the end)
  EXPECT_NO_THROW(query.ExecSQL(
      QStringLiteral("CREATE TEMPORARY TABLE kv_planted (x int) ON COMMIT DROP; INSERT INTO kv_planted VALUES (1); "
                     "SELECT pg_sleep(0.05); SELECT count(*)::int AS n FROM kv_planted")));
  EXPECT_EQ(query.GetInt(QStringLiteral("n")).Value(), 1);
  program->Disconnect();
}

// ---------------------------------------------------------------- keys that age

// Rows: how long past its lifetime the key was last used, and whether the session that
// presents it then acts for its user.
TEST_F(SessionAttackServerTest, AKeyBindsOnlyWithinItsLifetime) {
  const struct {
    const char* BeyondLifetime;
    bool Binds;
  } cases[] = {
      {"-1 minute", true},
      {"1 second", false},
      {"1 hour", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.BeyondLifetime);
    std::string key;
    auto victim = VictimSession(key);
    AgeKey(key, c.BeyondLifetime);
    EXPECT_EQ(victim->Exec("SELECT sh_systems.fn_kv_bound_user()"), c.Binds ? Victim : "");
    const std::string write = victim->Exec("SELECT sh_systems.fn_kv_oper_user('" + Victim + "')");
    if (c.Binds) {
      EXPECT_EQ(write, Victim);
    } else {
      // its holder is told why
      EXPECT_NE(write.find("SESSION_KEY_EXPIRED"), std::string::npos) << write;
      // and the key is not revived by a touch
      EXPECT_EQ(victim->Exec("SELECT sh_systems.fn_kv_key_touch()"), "f");
      EXPECT_EQ(victim->Exec("SELECT sh_systems.fn_kv_bound_user()"), "");
    }
  }
}

// A key touched near the end of its lifetime binds a lifetime longer; one not touched expires.
TEST_F(SessionAttackServerTest, TouchingKeepsTheKeyAlive) {
  for (bool touched : {true, false}) {
    SCOPED_TRACE(touched ? "touched" : "not touched");
    std::string key;
    auto victim = VictimSession(key);
    AgeKey(key, "-1 minute");
    if (touched) EXPECT_EQ(victim->Exec("SELECT sh_systems.fn_kv_key_touch()"), "t");
    // two minutes pass
    Scalar("UPDATE sh_admin.tbl_kv_sessions SET time_use = time_use - interval '2 minutes' WHERE key_hash = " +
           HashOf(key));
    EXPECT_EQ(victim->Exec("SELECT sh_systems.fn_kv_bound_user()"), touched ? Victim : "");
  }
}

// Nobody else's touch refreshes the victim's key: not a session of nobody, not one of
// another user, not one that claims the victim's id beside its own key.
TEST_F(SessionAttackServerTest, ATouchCannotRefreshAnotherSessionsKey) {
  std::string key;
  auto victim = VictimSession(key);
  AgeKey(key, "-1 minute");
  const std::string before =
      Scalar("SELECT time_use::text FROM sh_admin.tbl_kv_sessions WHERE key_hash = " + HashOf(key));
  for (TAttacker kind : {TAttacker::Unbound, TAttacker::BoundToAnother}) {
    auto attacker = Attacker(kind);
    attacker->Exec("SELECT sh_systems.fn_kv_key_touch()");
    attacker->Exec("SELECT set_config('var.oper_id_user', '" + Victim + "', false)");
    attacker->Exec("SELECT sh_systems.fn_kv_key_touch()");
  }
  EXPECT_EQ(Scalar("SELECT time_use::text FROM sh_admin.tbl_kv_sessions WHERE key_hash = " + HashOf(key)), before);
  Scalar("UPDATE sh_admin.tbl_kv_sessions SET time_use = time_use - interval '2 minutes' WHERE key_hash = " +
         HashOf(key));
  EXPECT_EQ(victim->Exec("SELECT sh_systems.fn_kv_bound_user()"), "");
}

// The program keeps its key alive by itself while it runs, and tells the user in Russian
// when the key has expired after all.
TEST_F(SessionAttackServerTest, TheProgramTouchesItsKeyAndNamesAnExpiredOne) {
  TkvConnection::SetKeyTouchInterval(50);
  auto program = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-keytouch"));
  for (const auto& [code, text] : KvServerErrorTexts()) program->AddErrorText(code, text);
  const std::string key = kvtest::RecordSessionKey(Victim);
  AgeKey(key, "-1 minute");
  program->SetSessionUser(QString::fromStdString(Victim), QString::fromStdString(key));
  EXPECT_TRUE(WaitFor([&] {
    return Scalar("SELECT count(*) FROM sh_admin.tbl_kv_sessions WHERE key_hash = " + HashOf(key) +
                  " AND time_use > localtimestamp - interval '1 minute'") == "1";
  }));

  TkvConnection::SetKeyTouchInterval(TkvConnection::KeyTouchInterval);
  AgeKey(key, "1 minute");
  TkvQuery query(nullptr, program.get());
  QString message;
  try {
    query.ExecSQL(QString::fromStdString("SELECT sh_systems.fn_kv_oper_user('" + Victim + "')"));
  } catch (const Exception& e) {
    message = e.Message();
  }
  EXPECT_TRUE(message.startsWith(QStringLiteral("Сеанс работы с сервером истёк"))) << message.toStdString();
}

}  // namespace
