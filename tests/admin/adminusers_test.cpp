// User accounts against the stand-in server: a user added, edited with an empty password
// (the old one still logs in) and deleted through the program's user table, the creation
// types beside it, and what the server refuses whatever the client sends.

#include "admin/kv_users.h"

#include <gtest/gtest.h>

#include "core/kv_guid.h"
#include "kv_admin_fixture.h"
#include "support/kv_test_errors.h"

namespace adminusers_test {

using kvtest::ErrorOf;

// Each test gets an open table of its own, while the checks go through plain SQL and the login
// function, so that what the table remembers is not taken for what the server stored.
class AdminUsersServerTest : public kvtest::AdminServerTest {
protected:
  void SetUp() override {
    AdminServerTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function. Without this
    // check the lines below would go on to use a connection that may not exist.
    if (IsSkipped() || HasFatalFailure()) return;
    FTable = std::make_unique<TkvUserTable>();
    FTable->SetConnection(FConnection.get());
    FTable->Open(false);
  }
  void TearDown() override {
    // The table was given the fixture's connection, so it has to go before the base class takes
    // its own parts down.
    FTable.reset();
    AdminServerTest::TearDown();
  }

  // FindByID gives null for an id the table does not hold, and the cast keeps it null; callers
  // check before use.
  TkvUser* Find(const QString& id) { return static_cast<TkvUser*>(FTable->FindByID(id)); }
  bool LogsIn(const QString& login, const QString& password) {
    return Count("SELECT count(*) FROM sh_admin.fnw_login('" + login.toStdString() + "', '" +
                 password.toStdString() + "', '127.0.0.1')") == 1;
  }

  std::unique_ptr<TkvUserTable> FTable;
};

TEST_F(AdminUsersServerTest, AddedUserKeepsHisPasswordThroughAnEditAndIsDeleted) {
  auto* user = static_cast<TkvUser*>(FTable->AddItem());
  ASSERT_NE(user, nullptr);
  user->Login = QStringLiteral("new_") + FTag;
  user->Email = user->Login + QStringLiteral("@example.org");
  user->Password = QStringLiteral("pw-1");
  user->Active = kvBool(true);
  user->SetTypeCreate(1);
  QStringList sent;
  // The hook refers to a local list, so it is set only for this one write and removed straight
  // after it.
  FConnection->OnLogQuery = [&](TkvCustomQuery*, const QString& sql) { sent << sql; };
  FTable->WriteItem(user);
  FConnection->OnLogQuery = nullptr;
  const QString id = user->GetID();
  ASSERT_TRUE(IsGUIDText(id));
  EXPECT_TRUE(LogsIn(QStringLiteral("new_") + FTag, QStringLiteral("pw-1")));
  // deliberate mend: the password travels beside the statement, which every program sharing
  // the database role could read in the server's activity view, never in its text
  EXPECT_FALSE(sent.filter(QStringLiteral("fn_kv_user_iu")).isEmpty());
  for (const QString& sql : sent) EXPECT_FALSE(sql.contains(QStringLiteral("pw-1"))) << sql.toStdString();

  FTable->Refresh();
  // After the refresh the item is looked up again by id instead of using the old pointer on. The
  // reread item has an empty password, so the next write sends none and the old one must still log
  // in.
  user = Find(id);
  ASSERT_NE(user, nullptr);
  EXPECT_TRUE(user->Password.isEmpty());
  ASSERT_NE(user->GetTypeCreateItem(), nullptr);
  EXPECT_EQ(user->GetTypeCreateItem()->GetDisplayName(), QStringLiteral("Создан администратором"));
  user->Description = QStringLiteral("инженер");
  FTable->WriteItem(user);
  EXPECT_TRUE(LogsIn(QStringLiteral("new_") + FTag, QStringLiteral("pw-1")));
  EXPECT_EQ(Scalar("SELECT description FROM sh_admin.tbl_users WHERE id = '" + id.toStdString() + "'"), "инженер");

  EXPECT_TRUE(FTable->DeleteItem(user, false));
  EXPECT_EQ(Count("SELECT count(*) FROM sh_admin.tbl_users WHERE id = '" + id.toStdString() + "'"), 0);
}

TEST_F(AdminUsersServerTest, ServerRefusesBadAccountsWhateverTheClientSent) {
  const struct {
    const char* code;
    QString login, email, password;
    bool active;
    // The last case works on the administrator's own row, where an empty password is accepted as
    // "unchanged" and switching the account off is what gets refused. The same empty password on a
    // new row is an error.
    bool existing;  // the administrator's own row, else a new one
  } cases[] = {
      {"ADMIN_USER_LOGIN_EMPTY", QStringLiteral("  "), QStringLiteral("e@example.org"), QStringLiteral("p"), true, false},
      {"ADMIN_LOGIN_ALREADY_EXISTS", QStringLiteral("USR_A_") + FTag, QStringLiteral("e2@example.org"),
       QStringLiteral("p"), true, false},
      {"ADMIN_USER_EMAIL_BAD", QStringLiteral("x_") + FTag, QStringLiteral("no-at.example.org"), QStringLiteral("p"),
       true, false},
      {"ADMIN_USER_PASSWORD_EMPTY", QStringLiteral("x_") + FTag, QStringLiteral("x@example.org"), QString(), true,
       false},
      {"ADMIN_USER_SELF_DEACTIVATE", QStringLiteral("adm_") + FTag, QStringLiteral("adm_") + FTag +
       QStringLiteral("@example.org"), QString(), false, true},
  };
  // The total is taken once before all the cases and compared once after them, so a single row
  // slipping through any refusal would show.
  const int before = Count("SELECT count(*) FROM sh_admin.tbl_users");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    TkvUser* user = c.existing ? Find(Admin) : static_cast<TkvUser*>(FTable->AddItem());
    ASSERT_NE(user, nullptr);
    user->Login = c.login;
    user->Email = c.email;
    user->Password = c.password;
    user->Active = kvBool(c.active);
    EXPECT_TRUE(ErrorOf([&] { FTable->WriteItem(user); }).contains(QString::fromLatin1(c.code)));
  }
  EXPECT_EQ(Count("SELECT count(*) FROM sh_admin.tbl_users"), before);
  // A boolean read without a cast comes back from PostgreSQL as "t"; only a cast to text would
  // give "true".
  EXPECT_EQ(Scalar("SELECT is_active FROM sh_admin.tbl_users WHERE id = '" + Admin.toStdString() + "'"), "t");
  EXPECT_TRUE(ErrorOf([&] { FTable->DeleteItem(Find(Admin), false); }).contains(QStringLiteral("ADMIN_USER_SELF_DELETE")));
  EXPECT_EQ(Count("SELECT count(*) FROM sh_admin.tbl_users WHERE id = '" + Admin.toStdString() + "'"), 1);
}

TEST_F(AdminUsersServerTest, SomebodyElseNeitherReadsNorWritesAccounts) {
  // The victim has to be found while the administrator's rows are loaded and before the user
  // changes, since the other user cannot read the list at all.
  TkvUser* victim = Find(UserB);
  ASSERT_NE(victim, nullptr);
  ActAs(UserA);
  victim->Password = QStringLiteral("stolen");
  EXPECT_TRUE(ErrorOf([&] { FTable->WriteItem(victim); }).contains(QStringLiteral("ADMIN_ACCESS_DENIED")));
  EXPECT_TRUE(ErrorOf([&] { FTable->DeleteItem(victim, false); }).contains(QStringLiteral("ADMIN_ACCESS_DENIED")));
  // A fresh table is needed to test reading, because FTable already holds the rows the
  // administrator loaded.
  TkvUserTable other;
  other.SetConnection(FConnection.get());
  EXPECT_TRUE(ErrorOf([&] { other.Open(false); }).contains(QStringLiteral("ADMIN_ACCESS_DENIED")));
  // The fixture's password still works, so the "stolen" one set on the item never reached the
  // server.
  EXPECT_TRUE(LogsIn(QStringLiteral("usr_b_") + FTag, QStringLiteral("secret")));
}

TEST_F(AdminUsersServerTest, NullCreationTypeReadsAsZeroWithoutReference) {
  TkvUser* user = Find(UserA);
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->TypeCreate(), 0);
  EXPECT_EQ(user->GetTypeCreateItem(), nullptr);
  // This changes only the item in memory. The reference follows the number at once, without a
  // write: 0 gives null and 2 gives the type named SIGNUP.
  user->SetTypeCreate(2);
  ASSERT_NE(user->GetTypeCreateItem(), nullptr);
  EXPECT_EQ(user->GetTypeCreateItem()->GetName(), QStringLiteral("SIGNUP"));
}

}  // namespace adminusers_test
