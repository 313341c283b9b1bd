// The folder editor against the stand-in server: new folders at the top and under a
// folder, renaming, names the client or the server refuses (the frame stays open),
// an answer without an id, a folder that is gone, ids that are no uuids, and the
// server's folder functions on their own.

#include "shell/workdir/u_fr_folder.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/kv_application.h"
#include "db/kv_connection.h"
#include "db/kv_useraccess.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/kv_test_pg_db.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_pg_db.h"
#include "support/kv_db_fixture.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

namespace folder_test {

const QString msgSaved = QStringLiteral("Папка успешно сохранена в БД Vizedavа.");
const QString msgSaveFailed =
    QStringLiteral("Не закрывайте программу. Обратитесь в службу технической поддержки Vizedavа.");
const QString msgNotFound =
    QStringLiteral("Ошибка! Папка не найдена, обратитесь в службу технической поддержки Vizedavа.");
const QString msgTaken = QStringLiteral("В папке уже есть подпапка с указанным именем.");
const QString msgEmpty = QStringLiteral(
    "В действие отказано! Поле 'Имя папки' не может быть пустым. Исправьте ошибку и повторите попытку.");

QString NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

TEST(FolderStatements, ParentBareAsNullOrLiteralIdsAndNameAsLiterals) {
  const QString savedUser = id_user, savedIp = ip;
  id_user = QStringLiteral("u1");
  ip = QStringLiteral("10.0.0.1");
  EXPECT_EQ(Tfr_folder_::SaveSQL(QString(), QString(), QStringLiteral("Д'Артаньян")),
            QStringLiteral("SELECT sh_computing.fn_folders_i('u1','10.0.0.1', NULL, E'Д''Артаньян') AS id;"));
  EXPECT_EQ(Tfr_folder_::SaveSQL(QStringLiteral("f1"), QStringLiteral("p1"), QStringLiteral("  ")),
            QStringLiteral("SELECT sh_computing.fn_folders_u('u1','10.0.0.1','f1', 'p1', '  ') AS id;"));
  // an id with a quote stays one literal wherever it stands
  EXPECT_EQ(Tfr_folder_::SelectNameSQL(QStringLiteral("x' OR '1'='1")),
            QStringLiteral("SELECT name FROM sh_computing.tbl_folders_c WHERE id=E'x'' OR ''1''=''1'"));
  EXPECT_EQ(Tfr_folder_::SaveSQL(QStringLiteral("a'b"), QStringLiteral("c'd"), QStringLiteral("n")),
            QStringLiteral("SELECT sh_computing.fn_folders_u('u1','10.0.0.1',E'a''b', E'c''d', 'n') AS id;"));
  id_user = savedUser;
  ip = savedIp;
}

TEST(FolderFrame, FitsAtDesktopFontSizes) {
  kvtest::AtDesktopFontSizes([](double) {
    Tfr_folder_ frame;
    frame.resize(KvScaled(451, &frame), KvScaled(120, &frame));
    frame.show();
    EXPECT_EQ(kvtest::ClippedTexts(&frame), QStringList());
    EXPECT_EQ(frame.e_name->gb_caption->title(), QStringLiteral("Имя папки"));
    EXPECT_LT(frame.bb_yes_no->geometry().bottom(), frame.p_main->geometry().top());
  });
}

class FolderTest : public kvtest::DbTest {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FDb = std::make_unique<Tj_pg_db>();
    kvtest::PointAtTestServer(FDb.get(), FParams);
    FDb->set_show_errors(true);
    FSavedDb = pg_db;
    pg_db = FDb.get();
    FSavedUser = id_user;
    FSavedIp = ip;
    id_user = FUser = NewId();
    kvtest::BindLegacyDb(FDb.get(), FUser);
    ip = QStringLiteral("127.0.0.1");
    FPreviousError = set_legacy_error_box([this](const QString& text) { FDbErrors << text; });
    // the server codes the program registers at start-up, on the application's connection
    for (const auto& [code, text] : KvServerErrorTexts()) FCodes.AddErrorText(code, text);
    FSavedConnection = KvApplication()->Connection();
    KvApplication()->SetConnectionService(&FCodes);
    FPreviousAnswerer = SetKvMessageAnswerer(
        [this](TkvMessageKind kind, const QString& text, const QString&, QMessageBox::StandardButtons) {
          (kind == TkvMessageKind::Error ? FErrors : FInfos) << text;
          return int(QMessageBox::Ok);
        });
    FFrame = std::make_unique<Tfr_folder_>();
    FFrame->SetOwnerForm(&FOwner);
    FFrame->OnClose = [this](Tfr_folder_* sender) {
      EXPECT_EQ(sender, FFrame.get());
      ++FCloses;
    };
  }
  void TearDown() override {
    if (FConn) {
      FFrame.reset();
      Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id_user IN ('" + FUser.toStdString() + "', '" +
             FOther.toStdString() + "')");
      SetKvMessageAnswerer(FPreviousAnswerer);
      set_legacy_error_box(FPreviousError);
      KvApplication()->SetConnectionService(FSavedConnection);
      pg_db = FSavedDb;
      id_user = FSavedUser;
      ip = FSavedIp;
    }
    kvtest::DbTest::TearDown();
  }

  // A folder (or, with another type, a file) written straight into the table.
  QString AddRow(const QString& name, const QString& parent = QString(), const QString& owner = QString(),
                 int type = 0) {
    const QString id = NewId();
    Scalar(QStringLiteral("INSERT INTO sh_computing.tbl_kv_files (id, id_parent, id_user, name, i_id_file_type) "
                          "VALUES ('%1', %2, '%3', '%4', %5)")
               .arg(id, parent.isEmpty() ? QStringLiteral("NULL") : "'" + parent + "'",
                    owner.isEmpty() ? FUser : owner, QString(name).replace("'", "''"))
               .arg(type)
               .toStdString());
    return id;
  }
  // "<name>|<parent or ->|<owner>|<type>" of the row, empty when there is none.
  QString Row(const QString& id) {
    return QString::fromStdString(Scalar(
        "SELECT name || '|' || coalesce(id_parent::text, '-') || '|' || id_user || '|' || i_id_file_type "
        "FROM sh_computing.tbl_kv_files WHERE id::text = '" + QString(id).replace("'", "''").toStdString() + "'"));
  }
  int OwnRows() {
    return std::stoi(Scalar("SELECT count(*) FROM sh_computing.tbl_kv_files WHERE id_user = '" + FUser.toStdString() +
                            "'"));
  }
  void Save(const QString& name) {
    FFrame->e_name->e_text->setText(name);
    FFrame->bb_yes_no->bb_yes->click();
  }
  // The error of a statement run straight on the server; empty when it succeeded.
  std::string ServerError(const QString& sql) {
    PGresult* res = PQexec(FConn, sql.toUtf8().constData());
    const std::string error = PQresultStatus(res) == PGRES_TUPLES_OK ? std::string() : PQresultErrorMessage(res);
    PQclear(res);
    return error;
  }
  // The frame refused a save and is still open with the name typed.
  void ExpectRefused(const QString& name, int rows) {
    EXPECT_FALSE(FFrame->Saved);
    EXPECT_EQ(FCloses, 0);
    EXPECT_EQ(FFrame->e_name->e_text->text(), name);
    EXPECT_EQ(FInfos, QStringList());
    EXPECT_EQ(OwnRows(), rows);
  }

  std::unique_ptr<Tj_pg_db> FDb;
  std::unique_ptr<Tfr_folder_> FFrame;
  QWidget FOwner;
  Tj_pg_db* FSavedDb = nullptr;
  QString FUser, FSavedUser, FSavedIp;
  QString FOther = NewId();
  TkvConnection FCodes;
  TkvConnection* FSavedConnection = nullptr;
  QStringList FDbErrors, FErrors, FInfos;
  int FCloses = 0;
  TLegacyErrorBox FPreviousError;
  TkvMessageAnswerer FPreviousAnswerer;
};

TEST_F(FolderTest, NewFoldersAtTheTopAndUnderAFolder) {
  struct Case {
    QString name;
    bool underPrevious;
  };
  // the same name is free under another parent; quotes and backslashes arrive as typed
  const Case cases[] = {{QStringLiteral("Проекты"), false},
                        {QStringLiteral("Проекты"), true},
                        {QStringLiteral("Д'Артаньян \\n 'x' ''"), true}};
  QString previous;
  int rows = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    const QString parent = c.underPrevious ? previous : QString();
    FCloses = 0;
    FInfos.clear();
    FFrame->Prepare(QString(), parent);
    EXPECT_EQ(FFrame->e_name->e_text->text(), QString());
    Save(c.name);
    EXPECT_EQ(FErrors, QStringList()) << FDbErrors.join('\n').toStdString();
    EXPECT_EQ(FInfos, QStringList{msgSaved});
    EXPECT_TRUE(FFrame->Saved);
    EXPECT_EQ(FCloses, 1);
    ASSERT_FALSE(FFrame->FolderId.isEmpty());
    EXPECT_EQ(Row(FFrame->FolderId),
              c.name + "|" + (parent.isEmpty() ? QStringLiteral("-") : parent) + "|" + FUser + "|0");
    EXPECT_EQ(OwnRows(), ++rows);
    previous = FFrame->FolderId;
  }
}

TEST_F(FolderTest, RenameLoadsTheNameAndWritesTheNewOne) {
  const QString top = AddRow(QStringLiteral("Архив"));
  const QString sibling = AddRow(QStringLiteral("Чертежи"), top);
  const QString folder = AddRow(QStringLiteral("Старое имя"), top);
  FFrame->Prepare(folder, top);
  EXPECT_EQ(FFrame->e_name->e_text->text(), QStringLiteral("Старое имя"));
  EXPECT_FALSE(FFrame->Saved);

  // a sibling's name (in any case) is taken: refused, still open
  // Mend: one box with the server's registered text, no statement and no call for support
  Save(QStringLiteral("чертежи"));
  ExpectRefused(QStringLiteral("чертежи"), 3);
  EXPECT_EQ(FErrors, QStringList{msgTaken});
  EXPECT_EQ(FDbErrors, QStringList());

  Save(QStringLiteral("Новое 'имя'"));
  EXPECT_EQ(FInfos, QStringList{msgSaved});
  EXPECT_TRUE(FFrame->Saved);
  EXPECT_EQ(FCloses, 1);
  EXPECT_EQ(FFrame->FolderId, folder);
  EXPECT_EQ(Row(folder), QStringLiteral("Новое 'имя'|") + top + "|" + FUser + "|0");
  EXPECT_EQ(Row(sibling), QStringLiteral("Чертежи|") + top + "|" + FUser + "|0");

  // the next use starts afresh; keeping the own name is no clash
  FFrame->Prepare(folder, top);
  EXPECT_FALSE(FFrame->Saved);
  EXPECT_EQ(FFrame->e_name->e_text->text(), QStringLiteral("Новое 'имя'"));
  FFrame->bb_yes_no->bb_yes->click();
  EXPECT_TRUE(FFrame->Saved);
}

TEST_F(FolderTest, RefusedNamesKeepTheFrameOpenAndCancelWritesNothing) {
  const QString top = AddRow(QStringLiteral("Отчёты"));
  struct Case {
    QString name;
    QString parent;
    QString expectedBox;  // empty: the server's words, then the call for support
    QString serverCode;   // empty: refused before any statement
  };
  // Mend: each refusal is one box; a registered code reads as its text, and no box shows
  // the statement
  const Case cases[] = {
      {QString(), QString(), msgEmpty, QString()},
      // blanks pass the client's check unchanged; the server refuses them
      {QStringLiteral("   "), QString(), QString(), QStringLiteral("FOLDER_NAME_EMPTY")},
      {QStringLiteral("отчёты"), QString(), msgTaken, QString()},
      {QStringLiteral("Вложенная"), NewId(), QString(), QStringLiteral("FOLDER_NOT_FOUND")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    FErrors.clear();
    FDbErrors.clear();
    FCloses = 0;
    FFrame->Prepare(QString(), c.parent);
    Save(c.name);
    ExpectRefused(c.name, 1);
    EXPECT_EQ(FDbErrors, QStringList());
    ASSERT_EQ(FErrors.size(), 1);
    if (c.expectedBox.isEmpty()) {
      EXPECT_TRUE(FErrors[0].startsWith(c.serverCode)) << FErrors[0].toStdString();
      EXPECT_TRUE(FErrors[0].endsWith(QStringLiteral("\r\n") + msgSaveFailed)) << FErrors[0].toStdString();
      EXPECT_FALSE(FErrors[0].contains(QStringLiteral("a_query"))) << FErrors[0].toStdString();
    } else {
      EXPECT_EQ(FErrors[0], c.expectedBox);
    }
    EXPECT_TRUE(FFrame->FolderId.isEmpty());
    // cancelling after the refusal closes, still unsaved
    FFrame->bb_yes_no->bb_no->click();
    EXPECT_EQ(FCloses, 1);
    EXPECT_FALSE(FFrame->Saved);
    EXPECT_EQ(OwnRows(), 1);
  }
}

// Mend: an answer whose id is NULL saved nothing and is reported as the failure it is.
TEST_F(FolderTest, AnswerWithoutAnIdIsAFailure) {
  // the stand-in that answers NULL lives only in the statement's own session: its
  // transaction is never committed, and ends with the connection
  // only the schema's owner may replace a server function, even uncommitted
  kvtest::PointAtTestServer(FDb.get(), FParams.AsOwner());
  FDb->set_startup_sql(QString::fromStdString(kvtest::BindSessionSQL(FUser.toStdString())) + QStringLiteral(
      "; BEGIN; CREATE OR REPLACE FUNCTION sh_computing.fn_folders_i("
      "p_oper_id_user uuid, p_oper_ip inet, p_id_parent uuid, p_name text) "
      "RETURNS uuid LANGUAGE sql AS 'SELECT NULL::uuid';"));
  FFrame->Prepare(QString(), QString());
  Save(QStringLiteral("Без ответа"));
  ExpectRefused(QStringLiteral("Без ответа"), 0);
  EXPECT_EQ(FErrors, QStringList{msgSaveFailed});
  EXPECT_EQ(FDbErrors, QStringList());
  EXPECT_TRUE(FFrame->FolderId.isEmpty());

  // the real function was never replaced for anyone else
  kvtest::PointAtTestServer(FDb.get(), FParams);
  kvtest::BindLegacyDb(FDb.get(), FUser);
  FFrame->bb_yes_no->bb_yes->click();
  EXPECT_TRUE(FFrame->Saved);
  EXPECT_EQ(Row(FFrame->FolderId), QStringLiteral("Без ответа|-|") + FUser + "|0");
}

TEST_F(FolderTest, PrepareOfAFolderTheServerDoesNotKnowShowsAnErrorAndCloses) {
  const QString folder = AddRow(QStringLiteral("Существующая"));
  const QString file = AddRow(QStringLiteral("Расчёт"), folder, QString(), 3);
  // a quote in an id stays inside its literal: pasted raw, this one would find any folder
  const QString ids[] = {NewId(), file, NewId() + QStringLiteral("' OR name IS NOT NULL OR name='")};
  for (const QString& id : ids) {
    SCOPED_TRACE(id.toStdString());
    FErrors.clear();
    FCloses = 0;
    FFrame->e_name->e_text->setText(QStringLiteral("от прошлого раза"));
    FFrame->Prepare(id, QString());
    EXPECT_EQ(FErrors, QStringList{msgNotFound});
    EXPECT_EQ(FCloses, 1);
    EXPECT_EQ(FFrame->e_name->e_text->text(), QString());
    EXPECT_FALSE(FFrame->Saved);
  }
  EXPECT_EQ(Row(folder), QStringLiteral("Существующая|-|") + FUser + "|0");
}

TEST_F(FolderTest, AParentIdThatIsNoUuidNeverBecomesSql) {
  const QString top = AddRow(QStringLiteral("Верх"));
  // pasted raw, this parent would close the call early and create "взлом" under top
  const QString parent = top + QStringLiteral("'::uuid, 'взлом') AS id; --");
  FFrame->Prepare(QString(), parent);
  Save(QStringLiteral("Папка"));
  ExpectRefused(QStringLiteral("Папка"), 1);
  ASSERT_EQ(FErrors.size(), 1);
  EXPECT_TRUE(FErrors[0].endsWith(msgSaveFailed)) << FErrors[0].toStdString();
}

TEST_F(FolderTest, ServerRefusesMovesIntoItselfAndOthersFolders) {
  const QString top = AddRow(QStringLiteral("Верх"));
  const QString child = AddRow(QStringLiteral("Низ"), top);
  const QString others = AddRow(QStringLiteral("Чужая"), QString(), FOther);
  const auto update = [this](const QString& id, const QString& parent) {
    return QStringLiteral("SELECT sh_computing.fn_folders_u('%1', '127.0.0.1', '%2', %3, 'Имя') AS id")
        .arg(FUser, id, parent.isEmpty() ? QStringLiteral("NULL") : "'" + parent + "'");
  };
  const struct {
    QString sql;
    const char* code;
  } cases[] = {
      {update(top, top), "FOLDER_MOVE_INTO_ITSELF"},
      {update(top, child), "FOLDER_MOVE_INTO_ITSELF"},
      {update(top, others), "FOLDER_NOT_FOUND"},
      {update(others, QString()), "CALC_CHANGE_DENIED"},
      {QStringLiteral("SELECT sh_computing.fn_folders_i('%1', '127.0.0.1', '%2', 'Имя') AS id").arg(FUser, others),
       "FOLDER_NOT_FOUND"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql.toStdString());
    EXPECT_NE(ServerError(c.sql).find(c.code), std::string::npos) << ServerError(c.sql);
  }
  EXPECT_EQ(Row(top), QStringLiteral("Верх|-|") + FUser + "|0");
  EXPECT_EQ(Row(others), QStringLiteral("Чужая|-|") + FOther + "|0");
  // shared with the right to write, another's folder takes the user's new folder
  Scalar(("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user, write) VALUES ('" + others + "', '" +
          FUser + "', true)")
             .toStdString());
  EXPECT_EQ(ServerError(QStringLiteral("SELECT sh_computing.fn_folders_i('%1', '127.0.0.1', '%2', 'Имя') AS id")
                            .arg(FUser, others)),
            "");
}

}  // namespace folder_test
