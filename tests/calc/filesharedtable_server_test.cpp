// Sharing a calculation file with other users against the stand-in server: adding by
// login, the server's refusals in the sharing texts, the copy right, revoking, and the
// select made anew at every load.

#include "calc/kv_filesharedtable.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <thread>

#include "core/kv_application.h"
#include "core/kv_mainthread.h"
#include "core/kv_question.h"
#include "db/kv_connection.h"
#include "db/kv_useraccess.h"
#include "kv_test_calcmodel.h"
#include "support/kv_test_errors.h"

namespace filesharedtable_server_test {

using kvtest::ErrorOf;

QString NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// The test calculation kind that counts the sharing notifications.
class TSharedCalc : public kvtest::TkvTestCalcModel {
public:
  using TkvTestCalcModel::TkvTestCalcModel;
  int DataChanged = 0;
  void Notify(int code, void* data) override {
    if (code == cnDataChanged)
      ++DataChanged;
    TkvTestCalcModel::Notify(code, data);
  }
};
using CalcPtr = std::unique_ptr<TSharedCalc, kvtest::TkvCalcFree>;

T_kv_FileSharedInfo* Share(T_kv_FileSharedTable* table, int index) {
  return static_cast<T_kv_FileSharedInfo*>(table->GetItem(index));
}

// The statements this thread sends while it lives.
class StatementLog {
public:
  StatementLog() {
    FPrevious = TkvConnection::SetThreadLogQuery([this](TkvCustomQuery*, const QString& sql) { Sql << sql; });
  }
  ~StatementLog() { TkvConnection::SetThreadLogQuery(FPrevious); }
  QStringList Sql;

private:
  TkvConnection::TkvQueryLog FPrevious;
};

TEST(FileSharedTable, ServerCodesBecomeTheSharingTexts) {
  const struct {
    const char* message;
    QString text;
    bool handled;
  } cases[] = {
      {"ERROR:  USER_NOT_EXISTS\nCONTEXT: ...", QStringLiteral("Пользователь 'petrov' не зарегистрирован."), true},
      {"ERROR:  SHARED_FILE_ALREADY_EXISTS",
       QStringLiteral("Пользователь 'petrov' уже наделён правами просмотра/копирования выбранного файла."), true},
      {"ERROR:  USER_CANNOT_GIVE_ACCESS_TO_ITSELF", QStringLiteral("Нельзя дать права на файл самому себе."), true},
      // searched in this order
      {"USER_CANNOT_GIVE_ACCESS_TO_ITSELF USER_NOT_EXISTS",
       QStringLiteral("Пользователь 'petrov' не зарегистрирован."), true},
      {"ERROR:  CALC_CHANGE_DENIED", QStringLiteral("ERROR:  CALC_CHANGE_DENIED"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    bool handled = !c.handled;
    EXPECT_EQ(T_kv_FileSharedTable::TranslateShareError(QString::fromUtf8(c.message), QStringLiteral("petrov"), handled),
              c.text);
    EXPECT_EQ(handled, c.handled);
  }
}

class FileSharedServerTest : public kvtest::CalcServerTest {
protected:
  void SetUp() override {
    CalcServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    // the program's code table, which would hide the server's own codes
    for (const auto& [code, text] : KvServerErrorTexts())
      FConnection->AddErrorText(code, text);
    const QString tag = FUser.left(8);
    FOwnerLogin = QStringLiteral("owner_") + tag;
    FColleague = NewId();
    FColleagueLogin = QStringLiteral("colleague_") + tag;
    FOther = NewId();
    FOtherLogin = QStringLiteral("other_") + tag;
    Sql(QStringLiteral("INSERT INTO sh_admin.tbl_users (id, login) VALUES ('%1', '%2'), ('%3', '%4'), ('%5', '%6')")
            .arg(FUser, FOwnerLogin, FColleague, FColleagueLogin, FOther, FOtherLogin));
    FFileId = NewId();
    FSecondFile = NewId();
    Sql(QStringLiteral("INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type) "
                       "VALUES ('%1', '%2', 'Расчёт', 99), ('%3', '%2', 'Второй расчёт', 99)")
            .arg(FFileId, FUser, FSecondFile));
    FCalc.reset(new TSharedCalc(nullptr, FSchema));
    FCalc->SetConnection(FConnection.get());
    FCalc->SetID(FFileId);
    FPreviousQuestion = SetKvQuestionHandler([this](const QString& text, const QString& caption) {
      FAsked << caption + QStringLiteral(": ") + text;
      return FAnswer;
    });
  }
  void TearDown() override {
    SetKvQuestionHandler(FPreviousQuestion);
    FCalc.reset();
    if (FConn && !FUser.isEmpty()) {
      Sql(QStringLiteral("DELETE FROM sh_computing.tbl_kv_files WHERE id_user IN ('%1', '%2')").arg(FColleague, FOther));
      Sql(QStringLiteral("DELETE FROM sh_admin.tbl_users WHERE id IN ('%1', '%2', '%3')").arg(FUser, FColleague, FOther));
    }
    CalcServerTest::TearDown();
  }

  T_kv_FileSharedTable* OpenShares() {
    T_kv_FileSharedTable* table = FCalc->GetSharedFiles();
    table->Open(false);
    return table;
  }
  QString ServerShares(const QString& file) {
    return QString::fromStdString(Sql(QStringLiteral(
        "SELECT coalesce(string_agg(u.login || '=' || s.can_copy, ',' ORDER BY u.login), '') "
        "FROM sh_computing.tbl_kv_files_shared s JOIN sh_admin.tbl_users u ON u.id = s.id_user "
        "WHERE s.id_file = '%1'").arg(file)));
  }
  QString Stamp() {
    return QString::fromStdString(
        Sql(QStringLiteral("SELECT coalesce(time_change_shared_files::text, '') FROM sh_computing.tbl_kv_files "
                           "WHERE id = '%1'").arg(FFileId)));
  }
  static QStringList Logins(T_kv_FileSharedTable* table) {
    QStringList logins;
    for (int i = 0; i < table->GetCount(); ++i)
      logins << Share(table, i)->Login;
    return logins;
  }

  QString FOwnerLogin, FColleague, FColleagueLogin, FOther, FOtherLogin;
  QString FFileId, FSecondFile;
  CalcPtr FCalc;
  bool FAnswer = false;
  QStringList FAsked;
  TkvQuestionHandler FPreviousQuestion;
};

// The shared user is listed with the count of the files shared with that user and the
// copy right a new share gets; the calculation hears of it and the file's stamp moves.
TEST_F(FileSharedServerTest, AddedUserIsListedWithCountAndCopyRight) {
  Sql(QStringLiteral("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user) VALUES ('%1', '%2')")
          .arg(FSecondFile, FColleague));
  T_kv_FileSharedTable* table = OpenShares();
  EXPECT_EQ(table->GetCount(), 0);
  EXPECT_EQ(Stamp(), QString());

  table->AddUser(FColleagueLogin);
  EXPECT_EQ(FCalc->DataChanged, 1);
  EXPECT_EQ(ServerShares(FFileId), FColleagueLogin + "=true");
  EXPECT_NE(Stamp(), QString());
  ASSERT_EQ(table->GetCount(), 1);
  T_kv_FileSharedInfo* share = Share(table, 0);
  EXPECT_FALSE(share->HasState(TkvDBItem::isNew));
  EXPECT_FALSE(share->GetID().isEmpty());  // read back, so that it can be changed at once
  EXPECT_EQ(share->Login, FColleagueLogin);
  EXPECT_EQ(share->IdUser, FColleague);
  EXPECT_EQ(share->SharedFileCount, 2);
  EXPECT_TRUE(share->CanCopy);

  // only the owner sees the list
  ActAs(FColleague);
  table->Refresh();
  EXPECT_EQ(table->GetCount(), 0);
}

// Each refusal reaches the user in the sharing texts (not in the connection's generic
// ones) and leaves the list as it was; the calculation is not told of a change.
TEST_F(FileSharedServerTest, RefusedAddKeepsTheListAndSaysWhy) {
  T_kv_FileSharedTable* table = OpenShares();
  table->AddUser(FColleagueLogin);
  const int notified = FCalc->DataChanged;
  const struct {
    QString login;
    QString error;
  } cases[] = {
      {QStringLiteral("nobody_") + FUser.left(8),
       QStringLiteral("Пользователь 'nobody_") + FUser.left(8) + QStringLiteral("' не зарегистрирован.")},
      {FOwnerLogin, QStringLiteral("Нельзя дать права на файл самому себе.")},
      {FColleagueLogin, QStringLiteral("Пользователь '") + FColleagueLogin +
                            QStringLiteral("' уже наделён правами просмотра/копирования выбранного файла.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.login.toStdString());
    EXPECT_EQ(ErrorOf([&] { table->AddUser(c.login); }), c.error);
    EXPECT_EQ(Logins(table), QStringList{FColleagueLogin});
    EXPECT_FALSE(Share(table, 0)->HasState(TkvDBItem::isNew));
  }
  EXPECT_EQ(FCalc->DataChanged, notified);
  EXPECT_EQ(ServerShares(FFileId), FColleagueLogin + "=true");

  // a code the sharing texts do not know keeps the connection's text: here the file of
  // another user
  const QString othersFile = NewId();
  Sql(QStringLiteral("INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type) "
                     "VALUES ('%1', '%2', 'Чужой расчёт', 99)").arg(othersFile, FOther));
  FCalc->SetID(othersFile);
  table->Refresh();
  EXPECT_EQ(ErrorOf([&] { table->AddUser(FColleagueLogin); }), QStringLiteral("Расчет не может быть изменен."));
  EXPECT_EQ(table->GetCount(), 0);
  EXPECT_EQ(ServerShares(othersFile), QString());
}

// The same value sends nothing; switching twice gives the right back and writes twice.
TEST_F(FileSharedServerTest, CopyRightToggledTwiceIsWrittenTwice) {
  T_kv_FileSharedTable* table = OpenShares();
  table->AddUser(FColleagueLogin);
  const int notified = FCalc->DataChanged;
  {
    StatementLog log;
    table->SetCanCopy(Share(table, 0), true);
    EXPECT_TRUE(log.Sql.isEmpty()) << log.Sql.join('\n').toStdString();
  }
  EXPECT_EQ(FCalc->DataChanged, notified);

  for (bool value : {false, true}) {
    SCOPED_TRACE(value);
    const QString before = Stamp();
    StatementLog log;
    table->SetCanCopy(Share(table, 0), value);
    EXPECT_EQ(log.Sql.filter(QStringLiteral("fn_shared_files_u")).size(), 1);
    EXPECT_EQ(ServerShares(FFileId), FColleagueLogin + (value ? "=true" : "=false"));
    EXPECT_NE(Stamp(), before);
    ASSERT_EQ(table->GetCount(), 1);
    EXPECT_EQ(Share(table, 0)->CanCopy, value);
  }
  EXPECT_EQ(FCalc->DataChanged, notified + 2);
}

// A refused change leaves the row showing the server's value.
TEST_F(FileSharedServerTest, RefusedCopyRightChangeKeepsTheRow) {
  T_kv_FileSharedTable* table = OpenShares();
  table->AddUser(FColleagueLogin);
  ActAs(FOther);  // not the owner any more
  EXPECT_EQ(ErrorOf([&] { table->SetCanCopy(Share(table, 0), false); }),
            QStringLiteral("Расчет не может быть изменен."));
  EXPECT_TRUE(Share(table, 0)->CanCopy);
  EXPECT_EQ(ServerShares(FFileId), FColleagueLogin + "=true");
}

// No keeps the share; Yes revokes it on the server for that user of that file only.
TEST_F(FileSharedServerTest, RevokeAsksAndDeletesOnlyOnYes) {
  Sql(QStringLiteral("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user) VALUES ('%1', '%2')")
          .arg(FSecondFile, FColleague));
  T_kv_FileSharedTable* table = OpenShares();
  table->AddUser(FColleagueLogin);
  table->AddUser(FOtherLogin);
  ASSERT_EQ(Logins(table), (QStringList{FColleagueLogin, FOtherLogin}));
  const int notified = FCalc->DataChanged;
  const QString question = QStringLiteral("Отмена доступа: Вы действительно хотите отменить доступ пользователя '") +
                           FColleagueLogin + QStringLiteral("' к файлу?");

  FAnswer = false;
  EXPECT_FALSE(table->DeleteItem(Share(table, 0), true));
  EXPECT_EQ(FAsked, QStringList{question});
  EXPECT_EQ(Logins(table), (QStringList{FColleagueLogin, FOtherLogin}));
  EXPECT_EQ(ServerShares(FFileId), FColleagueLogin + "=true," + FOtherLogin + "=true");
  EXPECT_EQ(FCalc->DataChanged, notified);

  FAnswer = true;
  const QString before = Stamp();
  EXPECT_TRUE(table->DeleteItem(Share(table, 0), true));
  EXPECT_EQ(FAsked.size(), 2);
  EXPECT_EQ(Logins(table), QStringList{FOtherLogin});
  EXPECT_EQ(ServerShares(FFileId), FOtherLogin + "=true");
  EXPECT_EQ(ServerShares(FSecondFile), FColleagueLogin + "=false");
  EXPECT_NE(Stamp(), before);
  EXPECT_EQ(FCalc->DataChanged, notified + 1);
}

// Mend: a load on a worker fills the select itself (it used to take whatever the last
// main-thread load had left, the bare placeholders before any) and sees the current
// user and calculation.
TEST_F(FileSharedServerTest, WorkerLoadFillsTheSelectItself) {
  Sql(QStringLiteral("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user, can_copy) "
                     "VALUES ('%1', '%2', true), ('%3', '%4', false)")
          .arg(FFileId, FColleague, FSecondFile, FOther));
  T_kv_FileSharedTable* table = FCalc->GetSharedFiles();
  auto loadOnWorker = [&] {
    QString error;
    std::thread worker([&] {
      try {
        table->Refresh();
      } catch (const std::exception& e) {
        error = ExceptionMessage(e);
      }
    });
    JoinServing(worker);
    return error;
  };
  EXPECT_EQ(loadOnWorker(), QString());
  EXPECT_EQ(Logins(table), QStringList{FColleagueLogin});

  table->Refresh();  // on the main thread
  FCalc->SetID(FSecondFile);
  EXPECT_EQ(loadOnWorker(), QString());
  EXPECT_EQ(Logins(table), QStringList{FOtherLogin});
  ASSERT_EQ(table->GetCount(), 1);
  EXPECT_FALSE(Share(table, 0)->CanCopy);
}

// Mend: the ids enter the select as one literal each; an id that closes the quote cannot
// add a statement that makes the session the file's owner.
TEST_F(FileSharedServerTest, IdsEnterTheSelectAsOneValue) {
  Sql(QStringLiteral("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user) VALUES ('%1', '%2')")
          .arg(FFileId, FColleague));
  // the program names another user while the session still presents the owner's key: a
  // statement the id slipped in would make it the owner's session again
  KvApplication()->SetUserId(FOther);
  FCalc->SetID(FFileId + QStringLiteral("'; SET var.oper_id_user = '") + FUser);
  T_kv_FileSharedTable* table = FCalc->GetSharedFiles();
  QString error;
  try {
    table->Open(false);
  } catch (const std::exception& e) {
    error = ExceptionMessage(e);
  }
  EXPECT_EQ(table->GetCount(), 0) << error.toStdString();
  // the same session with a clean id reads the list: the empty list above was the hostile
  // id's doing, not a load that always fails
  KvApplication()->SetUserId(FUser);
  FCalc->SetID(FFileId);
  table->Refresh();
  EXPECT_EQ(Logins(table), QStringList{FColleagueLogin});
}

}  // namespace filesharedtable_server_test
