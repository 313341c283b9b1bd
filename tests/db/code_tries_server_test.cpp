// Codes and passwords that cannot be guessed by trying. Anyone holding the program's
// shipped password may call the account functions as often as he likes: a six-digit code
// used to fall to a million calls, and a login took 200 wrong passwords a second (mends).
// Each code now takes five tries and each login five wrong passwords in a row, counted
// where the caller's own rollback does not reach; and the answers no longer tell which
// logins and addresses exist where the forms do not need it.

#include <gtest/gtest.h>

#include <QUuid>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/kv_client_session.h"
#include "support/kv_db_fixture.h"

namespace code_tries_server_test {

using kvtest::TClientSession;

constexpr int kTries = 5;

bool Refused(const std::string& answer) { return answer.rfind('!', 0) == 0; }

class CodeTriesTest : public kvtest::DbTest {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FTag = QUuid::createUuid().toString(QUuid::Id128).left(12).toStdString();
    FClient = std::make_unique<TClientSession>(FParams);
    ASSERT_TRUE(FClient->Ok()) << PQerrorMessage(FClient->Conn());
  }
  void TearDown() override {
    FClient.reset();
    if (FConn && !FTag.empty()) {
      const std::string users = "(SELECT id FROM sh_admin.tbl_users WHERE login LIKE '%" + FTag + "%')";
      Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id_user IN " + users);
      Scalar("DELETE FROM sh_computing.tbl_sys_file_type_access WHERE id_user IN " + users);
      Scalar("DELETE FROM sh_admin.tbl_kv_sessions WHERE id_user IN " + users);
      Scalar("DELETE FROM sh_admin.tbl_users WHERE login LIKE '%" + FTag + "%'");
    }
    kvtest::DbTest::TearDown();
  }

  std::string Client(const std::string& sql) { return FClient->Exec(sql); }
  std::string Login(const std::string& name) const { return name + "_" + FTag; }
  static std::string EMail(const std::string& login) { return login + "@example.org"; }
  // An inactive account signed up as the program does; its id.
  std::string SignUp(const std::string& login) {
    const std::string id = Client("SELECT sh_admin.fn_kv_user_i_tc2('127.0.0.1', '" + login + "', 'old-secret', '" +
                                  EMail(login) + "', '', '')");
    EXPECT_FALSE(Refused(id)) << id;
    return id;
  }
  // An active account with the password.
  std::string ActiveUser(const std::string& login, const std::string& password) {
    return Scalar("INSERT INTO sh_admin.tbl_users (login, email, password, id_account, is_active) VALUES ('" + login +
                  "', '" + EMail(login) + "', crypt('" + password + "', gen_salt('bf', 4)), gen_random_uuid(), true) "
                  "RETURNING id");
  }
  // The last code of the kind the server mailed the user ("" when none).
  std::string Mailed(const std::string& id, const std::string& kind) {
    return Scalar("SELECT code FROM sh_admin.tbl_kv_mail_outbox WHERE id_user = '" + id + "' AND kind = '" + kind +
                  "' ORDER BY id DESC LIMIT 1");
  }
  std::string Mails(const std::string& email) {
    return Scalar("SELECT count(*) FROM sh_admin.tbl_kv_mail_outbox WHERE lower(email) = lower('" + email + "')");
  }
  static std::string WrongCode(const std::string& code, int i) {
    std::string wrong = std::to_string(100000 + i);
    return wrong == code ? std::to_string(200000 + i) : wrong;
  }
  std::string Activate(const std::string& login, const std::string& code) {
    return "SELECT sh_admin.fn_kv_user_activate('" + login + "', '" + code + "')";
  }
  std::string ChangePassword(const std::string& login, const std::string& code) {
    return "SELECT sh_admin.fn_kv_user_chng_pswd_receve('" + login + "', '" + code + "', 'new-secret')";
  }
  std::string LogIn(const std::string& login, const std::string& password) {
    return "SELECT coalesce(ret_id::text, 'refused') FROM sh_admin.fnw_login('" + login + "', '" + password +
           "', '127.0.0.1')";
  }
  bool PasswordIs(const std::string& id, const std::string& password) {
    return Scalar("SELECT password = crypt('" + password + "', password) FROM sh_admin.tbl_users WHERE id = '" + id +
                  "'") == "t";
  }

  std::string FTag;
  std::unique_ptr<TClientSession> FClient;
};

// A code takes five tries, the right one among them: the right code after four wrong ones
// works, after five it is void, and only a code asked for anew works then.
TEST_F(CodeTriesTest, CodeIsVoidAfterFiveTries) {
  struct TCase {
    const char* Kind;
    int Wrong;
  } const cases[] = {{"PASSWORD", 0}, {"PASSWORD", kTries - 1}, {"PASSWORD", kTries},
                     {"ACTIVATION", 0}, {"ACTIVATION", kTries - 1}, {"ACTIVATION", kTries}};
  int n = 0;
  for (const TCase& c : cases) {
    const std::string kind = c.Kind;
    SCOPED_TRACE(kind + " after " + std::to_string(c.Wrong) + " wrong");
    const std::string login = Login("u" + std::to_string(n++));
    const std::string id = SignUp(login);
    const bool password = kind == "PASSWORD";
    if (password) ASSERT_EQ(Client("SELECT sh_admin.fn_kv_user_chng_pswd_send_mail('" + EMail(login) + "')"), "t");
    const std::string code = Mailed(id, kind);
    ASSERT_EQ(code.size(), 6u);
    const auto attempt = [&](const std::string& typed) {
      return Client(password ? ChangePassword(login, typed) : Activate(login, typed));
    };
    for (int i = 0; i < c.Wrong; ++i) {
      const std::string answer = attempt(WrongCode(code, i));
      EXPECT_TRUE(password ? answer.find("ACTIVATION_CODE_EXPIRED") != std::string::npos : answer.empty()) << answer;
    }
    const std::string right = attempt(code);
    const std::string done = password ? "t" : id;
    if (c.Wrong < kTries) {
      EXPECT_EQ(right, done);
      continue;
    }
    EXPECT_NE(right, done);
    EXPECT_TRUE(PasswordIs(id, "old-secret"));
    EXPECT_EQ(Scalar("SELECT is_active FROM sh_admin.tbl_users WHERE id = '" + id + "'"), "f");
    // the recovery request mails a new code of each kind the account needs
    ASSERT_EQ(Client("SELECT sh_admin.fn_kv_user_chng_pswd_send_mail('" + EMail(login) + "')"), "t");
    const std::string fresh = Mailed(id, kind);
    ASSERT_EQ(fresh.size(), 6u);
    EXPECT_EQ(attempt(fresh), done);
  }
}

// The caller cannot take his tries back: not by rolling back, not by failing his statement
// once he has read the answer, not from a snapshot taken before them.
TEST_F(CodeTriesTest, TriesCountWhateverTheCallerRollsBack) {
  struct TCase {
    const char* Name;
    const char* Before;
    const char* Around;  // %s: the call
    const char* After;
  } const cases[] = {
      {"rolled back", "BEGIN", "SELECT %s", "ROLLBACK"},
      // the divisor is known only once the call has answered
      {"failed after the answer", "", "SELECT 1 / CASE WHEN (%s) IS NULL THEN 0 ELSE 1 END", ""},
      {"in a savepoint", "BEGIN", "SAVEPOINT s; SELECT %s; ROLLBACK TO SAVEPOINT s", "ROLLBACK"},
      {"one repeatable-read snapshot", "BEGIN ISOLATION LEVEL REPEATABLE READ; SELECT 1", "SELECT %s", "ROLLBACK"},
  };
  const auto wrap = [](const char* around, const std::string& call) {
    std::string sql = around;
    sql.replace(sql.find("%s"), 2, call);
    return sql;
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // activation answers NULL for a wrong code, the password change an error
    const std::string login = Login("r" + std::to_string(n++));
    const std::string id = SignUp(login);
    const std::string code = Mailed(id, "ACTIVATION");
    const std::string call = "sh_admin.fn_kv_user_activate('" + login + "', '%c')";
    if (*c.Before) Client(c.Before);
    for (int i = 0; i < kTries; ++i) {
      std::string one = call;
      one.replace(one.find("%c"), 2, WrongCode(code, i));
      Client(wrap(c.Around, one));
    }
    if (*c.After) Client(c.After);
    EXPECT_EQ(Client(Activate(login, code)), "");
    EXPECT_EQ(Scalar("SELECT is_active FROM sh_admin.tbl_users WHERE id = '" + id + "'"), "f");
  }
  // the same for the password change, whose wrong code is an error
  const std::string login = Login("rp");
  const std::string id = SignUp(login);
  ASSERT_EQ(Client("SELECT sh_admin.fn_kv_user_chng_pswd_send_mail('" + EMail(login) + "')"), "t");
  const std::string code = Mailed(id, "PASSWORD");
  for (int i = 0; i < kTries; ++i) {
    Client("BEGIN");
    Client(ChangePassword(login, WrongCode(code, i)));
    Client("ROLLBACK");
  }
  EXPECT_TRUE(Refused(Client(ChangePassword(login, code))));
  EXPECT_TRUE(PasswordIs(id, "old-secret"));
}

// Asking for a new code again and again buys no more tries: a user is mailed five codes
// of a kind a day, and the request answers the same when it mails nothing.
TEST_F(CodeTriesTest, CodesMailedPerDayAreLimited) {
  const std::string login = Login("daily");
  const std::string id = SignUp(login);
  for (int i = 0; i < kTries + 2; ++i)
    EXPECT_EQ(Client("SELECT sh_admin.fn_kv_user_chng_pswd_send_mail('" + EMail(login) + "')"), "t");
  EXPECT_EQ(Scalar("SELECT count(*) FROM sh_admin.tbl_kv_mail_outbox WHERE id_user = '" + id +
                   "' AND kind = 'PASSWORD'"),
            std::to_string(kTries));
  // the sign-up's activation code counts among the day's
  EXPECT_EQ(Scalar("SELECT count(*) FROM sh_admin.tbl_kv_mail_outbox WHERE id_user = '" + id +
                   "' AND kind = 'ACTIVATION'"),
            std::to_string(kTries));
  // the last code mailed is the one that works
  EXPECT_EQ(Client(ChangePassword(login, Mailed(id, "PASSWORD"))), "t");
}

// Nobody learns from the answers whose address or login is registered: the recovery
// request answers true for any address (mailing only a known one), and an unknown login
// gets the very error a wrong code gets. The sign-up still tells a taken address and
// login apart: its form must say which to change.
TEST_F(CodeTriesTest, AnswersTellNoUnknownUserFromAWrongCode) {
  const std::string login = Login("known");
  const std::string id = SignUp(login);
  ASSERT_EQ(Client("SELECT sh_admin.fn_kv_user_chng_pswd_send_mail('" + EMail(login) + "')"), "t");
  const std::string code = Mailed(id, "PASSWORD");
  const std::string nobody = Login("nobody");
  EXPECT_EQ(Client("SELECT sh_admin.fn_kv_user_chng_pswd_send_mail('" + EMail(nobody) + "')"), "t");
  EXPECT_EQ(Mails(EMail(nobody)), "0");

  const std::string unknown = Client(ChangePassword(nobody, code));
  EXPECT_NE(unknown.find("ACTIVATION_CODE_EXPIRED"), std::string::npos) << unknown;
  EXPECT_EQ(Client(ChangePassword(login, WrongCode(code, 0))), unknown);
  // a login that has asked for no code
  ActiveUser(Login("nocode"), "pw");
  EXPECT_EQ(Client(ChangePassword(Login("nocode"), code)), unknown);
  EXPECT_EQ(Client(Activate(nobody, Mailed(id, "ACTIVATION"))), "");

  const std::string taken = Client("SELECT sh_admin.fn_kv_user_i_tc2('127.0.0.1', '" + Login("other") + "', 'pw', '" +
                                   EMail(login) + "', '', '')");
  EXPECT_NE(taken.find("ADMIN_EMAIL_ALREADY_EXISTS"), std::string::npos) << taken;
  EXPECT_EQ(Client(ChangePassword(login, code)), "t");
}

// Five wrong passwords in a row close the login for a while, the right one included, with
// a message; a right password before that clears the count; another login stays open.
TEST_F(CodeTriesTest, LoginLocksAfterFiveWrongPasswords) {
  const std::string victim = Login("victim");
  const std::string victimId = ActiveUser(victim, "right-pw");
  const std::string other = Login("other");
  const std::string otherId = ActiveUser(other, "other-pw");

  // four wrong and the right one: open, and the count starts anew
  for (int i = 0; i < kTries - 1; ++i) EXPECT_EQ(Client(LogIn(victim, "wrong")), "refused");
  EXPECT_EQ(Client(LogIn(victim, "right-pw")), victimId);
  // five wrong, one of them failed by the caller after the answer and one rolled back
  for (int i = 0; i < kTries - 2; ++i) EXPECT_EQ(Client(LogIn(victim, "wrong")), "refused");
  const std::string failed = Client("SELECT 1 / CASE WHEN (SELECT ret_id FROM sh_admin.fnw_login('" + victim +
                                    "', 'wrong', NULL)) IS NULL THEN 0 ELSE 1 END");
  EXPECT_NE(failed.find("22012"), std::string::npos) << failed;
  Client("BEGIN");
  Client(LogIn(victim, "wrong"));
  Client("ROLLBACK");
  const std::string locked = Client(LogIn(victim, "right-pw"));
  EXPECT_TRUE(Refused(locked));
  EXPECT_NE(locked.find("LOGIN_LOCKED"), std::string::npos) << locked;
  EXPECT_NE(locked.find("неверных паролей подряд"), std::string::npos) << locked;
  EXPECT_EQ(Client(LogIn(other, "wrong")), "refused");
  EXPECT_EQ(Client(LogIn(other, "other-pw")), otherId);

  // the lock over (moved back by the server's own hand): the right password works
  Scalar("UPDATE sh_admin.tbl_kv_user_tries SET time_last = time_last - sh_admin.fn_kv_login_lock_time() "
         "WHERE id_user = '" + victimId + "' AND kind = 'LOGIN'");
  EXPECT_EQ(Client(LogIn(victim, "right-pw")), victimId);
}

// Tries made at once from many sessions learn no more than five verdicts: every try past
// them is refused as locked, so checking the count and adding to it are one step.
TEST_F(CodeTriesTest, TriesAtOnceLearnAtMostFiveVerdicts) {
  const std::string victim = Login("crowd");
  const std::string victimId = ActiveUser(victim, "right-pw");
  constexpr int kSessions = 16;
  std::vector<std::string> answers(kSessions);
  {
    std::vector<std::unique_ptr<TClientSession>> sessions;
    for (int i = 0; i < kSessions; ++i) {
      sessions.push_back(std::make_unique<TClientSession>(FParams));
      ASSERT_TRUE(sessions.back()->Ok());
    }
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kSessions; ++i)
      threads.emplace_back([&, i] {
        while (!go) std::this_thread::yield();
        answers[i] = sessions[i]->Exec(LogIn(victim, "wrong-" + std::to_string(i)));
      });
    go = true;
    for (std::thread& t : threads) t.join();
  }
  int verdicts = 0;
  for (const std::string& answer : answers) {
    if (answer == "refused")
      ++verdicts;
    else
      EXPECT_NE(answer.find("LOGIN_LOCKED"), std::string::npos) << answer;
  }
  EXPECT_EQ(verdicts, kTries);
  EXPECT_NE(Client(LogIn(victim, "right-pw")).find("LOGIN_LOCKED"), std::string::npos);
}

// The count is the server's: the client role can neither read nor reset it, nor run
// the counting itself.
TEST_F(CodeTriesTest, ClientRoleCannotTouchTheCounts) {
  for (const std::string& sql :
       {std::string("SELECT count(*) FROM sh_admin.tbl_kv_user_tries"),
        std::string("DELETE FROM sh_admin.tbl_kv_user_tries"),
        std::string("SELECT sh_admin.fn_kv_tries_run('SELECT 1')"),
        std::string("SELECT sh_admin.fn_kv_login_try(gen_random_uuid(), true)")}) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(Client(sql).substr(0, 6), "!42501");
  }
}

}  // namespace code_tries_server_test
