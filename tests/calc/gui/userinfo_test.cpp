// The user-information page from the stand-in server.

#include "calc/gui/kv_fr_userinfo.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>

#include "core/kv_application.h"
#include "db/kv_connection.h"
#include "db/kv_query.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "support/kv_test_errors.h"
#include "ui/kv_fr_htmldataview.h"
#include "ui/kv_htmlview.h"

namespace userinfo_test {

using kvtest::ErrorOf;

class UserInfo : public kvtest::DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FUser = QUuid::createUuid().toString(QUuid::WithoutBraces);
    FLogin = QStringLiteral("kvtest-userinfo-%1").arg(FUser);
    Scalar(QStringLiteral("INSERT INTO sh_admin.tbl_users (id, login) VALUES ('%1', '%2')")
               .arg(FUser, FLogin)
               .toStdString());
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-userinfo-%1").arg(getpid()));
    FConnection->OnLogQuery = [this](TkvCustomQuery*, const QString& sql) { FAsked << sql; };
    KvApplication()->SetConnectionService(FConnection.get());
    ActAs(FUser);
    FFrame = std::make_unique<TFr_kv_UserInfo>();
  }
  void TearDown() override {
    FFrame.reset();
    if (KvApplicationIfExists()) FreeKvApplication();
    FConnection.reset();
    if (FConn && !FUser.isEmpty())
      Scalar(QStringLiteral("DELETE FROM sh_admin.tbl_users WHERE login LIKE 'kvtest-userinfo-%1%'")
                 .arg(FUser)
                 .toStdString());
    DbTest::TearDown();
  }
  QString Shown() const { return FFrame->UserInfo->View()->HTMLText(); }
  // The program and its connection act for the user, as after his login: the server shows
  // a user's page to himself only.
  void ActAs(const QString& id) {
    KvApplication()->SetUserId(id);
    FConnection->SetSessionUser(id);
  }

  QString FUser, FLogin;
  QStringList FAsked;
  std::unique_ptr<TkvConnection> FConnection;
  std::unique_ptr<TFr_kv_UserInfo> FFrame;
};

TEST_F(UserInfo, ShowsTheServersPageAndAsksAgainOnEveryRefresh) {
  EXPECT_EQ(FFrame->UserInfo->GetTitle(), QStringLiteral("Сводная информация по пользователю"));
  FFrame->Refresh();
  EXPECT_TRUE(Shown().contains(FLogin)) << Shown().toStdString();
  EXPECT_EQ(KvApplication()->CursorStackSize(), 0);

  Scalar(QStringLiteral("UPDATE sh_admin.tbl_users SET login = login || '-2' WHERE id = '%1'").arg(FUser).toStdString());
  ASSERT_TRUE(FFrame->UserInfo->ActRefresh->Execute());
  EXPECT_TRUE(Shown().contains(FLogin + "-2")) << Shown().toStdString();
  EXPECT_EQ(FAsked.size(), 2);
}

// An empty or missing page from the server is an empty page, not the last one.
TEST_F(UserInfo, EmptyAnswerShowsAnEmptyPage) {
  // only the schema's owner may replace a server function, even uncommitted
  const kvtest::DbParams owner = FParams.AsOwner();
  FConnection->SetUserName(owner.User);
  FConnection->SetPassword(owner.Password);
  for (const char* answer : {"''", "NULL"}) {
    SCOPED_TRACE(answer);
    FFrame->Refresh();
    ASSERT_FALSE(FFrame->UserInfo->IsEmpty());
    // the server answers so inside a transaction of this connection only
    TkvQuery transaction(nullptr, FConnection.get());
    transaction.StartTransaction();
    transaction.ExecSQL(QStringLiteral("CREATE OR REPLACE FUNCTION sh_admin.fn_user_info_html_s(p_id_user uuid) "
                                       "RETURNS text LANGUAGE sql AS $$ SELECT %1::text $$")
                            .arg(QLatin1String(answer)));
    FFrame->Refresh();
    transaction.Rollback();
    EXPECT_TRUE(FFrame->UserInfo->IsEmpty());
    EXPECT_EQ(Shown(), QString());
    EXPECT_FALSE(FFrame->UserInfo->BrowserPanel()->isHidden());
  }
}

TEST_F(UserInfo, ServerErrorKeepsThePageAndReachesTheCaller) {
  FFrame->Refresh();
  const QString page = Shown();
  ASSERT_TRUE(page.contains(FLogin));
  ActAs(QUuid::createUuid().toString(QUuid::WithoutBraces));
  EXPECT_TRUE(ErrorOf([&] { FFrame->Refresh(); }).contains("USER_NOT_EXISTS"));
  EXPECT_EQ(Shown(), page);
  EXPECT_EQ(KvApplication()->CursorStackSize(), 0);
}

// Mend: the user id used to be pasted into the statement; it now reaches the server as
// one value, so quotes and backslashes in it start no second statement.
TEST_F(UserInfo, MendHostileUserIdIsOneValue) {
  const QString marker = FLogin + QStringLiteral("-injected");
  const QString hostile = FUser + QStringLiteral("') AS html; INSERT INTO sh_admin.tbl_users (login) VALUES ('") + marker +
                          QStringLiteral("'); SELECT ('a\\b");
  KvApplication()->SetUserId(hostile);
  const QString error = ErrorOf([&] { FFrame->Refresh(); });
  // the server read the whole id as the one argument and refused it
  EXPECT_TRUE(error.contains(QStringLiteral("\"") + hostile + QStringLiteral("\""))) << error.toStdString();
  EXPECT_EQ(FAsked.size(), 1);
  EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM sh_admin.tbl_users WHERE login = '%1'").arg(marker).toStdString()),
            "0");
  EXPECT_TRUE(FFrame->UserInfo->IsEmpty());
}

}  // namespace userinfo_test
