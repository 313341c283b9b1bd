/*
 * Runs the working-directory frame in a test process by filling the shared state around it: the
 * application object's services and the globals pg_db, id_user and ip. SetUp builds this in
 * layers, the connection first because the collection is given it, and the two folder rows last. A
 * test then calls MakeFrame, Select and, where the delayed show matters, WaitShow. TearDown takes
 * the frame down before the objects behind it and puts the replaced globals pg_db and the message
 * answerer back.
 */
#pragma once
// The working directory against the stand-in server: an application object with the test
// connection (and the server codes' texts), a calculation collection, the file list, the
// user's permitted types, the test calculation kind under code 3, the older units' database
// object, the message boxes answered and recorded, and two folders of the user ("Расчёты"
// and "Склады" in it).

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "calc/kv_calccollection.h"
#include "core/gui/kv_data.h"
#include "core/kv_application.h"
#include "db/kv_connection.h"
#include "db/kv_dbfiletable.h"
#include "db/kv_useraccess.h"
#include "shell/plugin/kv_test_calckind.h"
#include "kv_test_explorer.h"
#include "models/legacy/kv_test_pg_db.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_pg_db.h"
#include "shell/workdir/u_fr_files.h"
#include "support/kv_test_messages.h"
#include "ui/kv_msgbox.h"

namespace kvtest {

class WorkDirTest : public kvtest::CalcServerTest {
protected:
  void SetUp() override {
    CalcServerTest::SetUp();
    // A skip or a fatal failure in the base SetUp returns from that function alone, so this one
    // has to test for it before it builds on the base.
    if (IsSkipped() || HasFatalFailure()) return;
    // the frame writes the "Files" section of the ini
    FIni.emplace();
    TkvApplication* app = KvApplication();
    // the server codes the program registers at start-up
    for (const auto& [code, text] : KvServerErrorTexts()) FConnection->AddErrorText(code, text);
    app->SetConnectionService(FConnection.get());
    app->SetConnected(true);
    FCalcs = std::make_unique<TkvCalcCollection>();
    FCalcs->SetConnection(FConnection.get());
    app->SetCalculationsService(FCalcs.get());
    FAccess = std::make_unique<TkvUserAccess>();
    for (const char* type : {"TF_FOLDER", "TF_CALC_FIELD", "TF_CALC_ES_FSD"})
      FAccess->SetFileTypeByName(QString::fromLatin1(type));
    app->SetUserAccessService(FAccess.get());
    FTable = std::make_unique<TkvDBFileTable>();
    app->SetFileTableService(FTable.get());
    FKind = std::make_unique<kvtest::TkvTestKindScope>(FSchema);
    FData = std::make_unique<TKvData>();

    FDb = std::make_unique<Tj_pg_db>();
    kvtest::PointAtTestServer(FDb.get(), FParams);
    kvtest::BindLegacyDb(FDb.get(), FUser);
    // pg_db borrows the object FDb owns. The old pointer is kept so that TearDown can restore it
    // before FDb is destroyed with the fixture.
    FSavedDb = pg_db;
    pg_db = FDb.get();
    id_user = FUser;
    ip = QStringLiteral("127.0.0.1");
    FOldAnswerer = SetKvMessageAnswerer(kvtest::RecordingAnswerer(FErrors, FInfos, FQuestions, FAnswerYes));

    FRoot = AddRow(QStringLiteral("Расчёты"));
    FSub = AddRow(QStringLiteral("Склады"), FRoot);
  }

  void TearDown() override {
    if (FConn) {
      // The frame goes first, while the ini scope, the collection, the file table and the data
      // still exist, and the threads are waited for before those are destroyed.
      FFrame.reset();
      WaitThreads();
      FIni.reset();
      FCalcs.reset();
      FTable.reset();
      FKind.reset();
      FData.reset();
      SetKvMessageAnswerer(FOldAnswerer);
      pg_db = FSavedDb;
      if (KvApplicationIfExists()) {
        KvApplication()->SetCalculationsService(nullptr);
        KvApplication()->SetUserAccessService(nullptr);
        KvApplication()->SetConnectionService(nullptr);
        KvApplication()->SetFileTableService(nullptr);
      }
      // Rows of a second user are deleted here, provided the test stored that user's id in FOther.
      if (!FOther.isEmpty())
        Sql(QStringLiteral("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '%1'").arg(FOther));
    }
    CalcServerTest::TearDown();
  }

  // Returns the generated id, which can serve as the parent of the next row. An empty parent is
  // written as NULL and an empty owner means FUser. Quotes in the name are doubled, so O'K is sent
  // as 'O''K'.
  QString AddRow(const QString& name, const QString& parent = QString(), int type = 0, const QString& owner = QString()) {
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Sql(QStringLiteral("INSERT INTO sh_computing.tbl_kv_files (id, id_parent, id_user, name, i_id_file_type, "
                       "time_change_calc) VALUES ('%1', %2, '%3', '%4', %5, localtimestamp)")
            .arg(id, parent.isEmpty() ? QStringLiteral("NULL") : QLatin1Char('\'') + parent + QLatin1Char('\''),
                 owner.isEmpty() ? FUser : owner, QString(name).replace(QLatin1Char('\''), QStringLiteral("''")))
            .arg(type));
    return id;
  }

  // The frame, shown, with the tree loaded.
  void MakeFrame() {
    FFrame = std::make_unique<Tfr_files_>();
    FFrame->resize(1073, 474);
    FFrame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FFrame.get()));
    FFrame->Tabs->setCurrentWidget(FFrame->TabDBFiles);
    FFrame->Reload();
  }

  void Select(const QString& id) {
    FFrame->SelectById(id);
    // Checked because the later steps of a test act on whatever row is selected.
    ASSERT_EQ(FFrame->SelectedId(), id);
  }

  // Waits out the delayed show.
  void WaitShow() {
    // The timer has to be running already, so call this soon after the selection that starts it.
    // Its 500 ms fit well within the 3000 ms limit.
    ASSERT_TRUE(FFrame->TimerShowFile->isActive());
    EXPECT_EQ(FFrame->TimerShowFile->interval(), 500);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !FFrame->TimerShowFile->isActive(); }, 3000));
  }

  std::unique_ptr<TkvCalcCollection> FCalcs;
  std::unique_ptr<TkvUserAccess> FAccess;
  std::unique_ptr<TkvDBFileTable> FTable;
  std::unique_ptr<kvtest::TkvTestKindScope> FKind;
  std::unique_ptr<TKvData> FData;
  std::unique_ptr<Tj_pg_db> FDb;
  Tj_pg_db* FSavedDb = nullptr;
  TkvMessageAnswerer FOldAnswerer;
  QStringList FErrors, FInfos, FQuestions;
  bool FAnswerYes = true;
  QString FRoot, FSub, FOther;
  std::unique_ptr<Tfr_files_> FFrame;
  // Optional so that SetUp and TearDown decide when the scope begins and ends, not the lifetime of
  // the fixture object.
  std::optional<TFilesIniScope> FIni;
};

}  // namespace kvtest
