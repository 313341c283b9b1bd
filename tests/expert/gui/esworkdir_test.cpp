// The expert-system kinds through the working directory as a user of the test's own: the
// insert menu offers the four kinds the user may create, a new one made in the user's
// folder opens in the editor pane at its first question, and the user's ones open
// read-only in their states (finished with its result page and a READY order that
// downloads, stopped in the middle, held by the colleague's edit); one the colleague
// shares shows in the shared-files view and opens read-only there. The two modes are kept
// as screenshots.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <memory>
#include <optional>

#include "calc/gui/kv_fr_esquestionview.h"
#include "calc/kv_calccollection.h"
#include "calc/kv_calcthread.h"
#include "core/gui/kv_data.h"
#include "core/kv_application.h"
#include "core/kv_mainthread.h"
#include "db/kv_dbfiletable.h"
#include "db/kv_useraccess.h"
#include "expert/es_fixture.h"
#include "expert/gui/kv_expertgui.h"
#include "expert/gui/kv_fr_esfsrmodeledit.h"
#include "expert/kv_expertsystem.h"
#include "models/legacy/kv_test_pg_db.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_pg_db.h"
#include "shell/plugin/kv_calckinds.h"
#include "shell/workdir/kv_test_explorer.h"
#include "shell/workdir/u_fr_files.h"
#include "shell/workdir/u_fr_files_shared.h"
#include "support/kv_test_messages.h"
#include "support/kv_test_widgets.h"
#include "support/kv_web_stub.h"
#include "ui/kv_f_httpdownloadfile.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "calc/gui/kv_fr_reportstableview.h"
#include "ui/kv_fr_tools.h"
#include "ui/kv_htmlview.h"

namespace esworkdir_test {

// A fixed folder outside the test's temporary data, so the screenshots remain after the run;
// SaveScreen creates it when needed.
const QString kScreens = QStringLiteral("/work/briefs/es81-screens");
// Stored as the colleague's name in the users table, and expected again as the text of the parent
// node in the shared-files view.
const QString kColleague = QStringLiteral("Коллега К. К.");

// The user (EsUser) and the colleague (Other) of the expert fixture, with their rows in the
// users table, the user's right to the four kinds, and in the user's folder one
// requirements calculation per state.
class EsWorkDir : public estest::EsTest {
protected:
  void SetUp() override {
    estest::EsTest::SetUp();
    // A skip or a fatal failure in the base SetUp only returns from that method, so it has to be
    // asked for here before the database is used. TearDown runs even then, which is why it checks
    // what was really set up.
    if (IsSkipped() || HasFatalFailure()) return;
    Q(QStringLiteral("INSERT INTO sh_admin.tbl_users (id, login, name) VALUES ('%1', 'esw_%1', '%2'), "
                     "('%3', 'esw_%3', '%4') RETURNING 1")
          .arg(EsUser, T("инженер"), Other, kColleague));
    // unnest turns the array into rows, so one insert grants all four kinds. This has to precede
    // the LoadFromServer call below, which fetches the user's access for the insert menu.
    Q(QStringLiteral("INSERT INTO sh_computing.tbl_sys_file_type_access (id_user, name_file_type) SELECT '%1', t "
                     "FROM unnest(ARRAY['TF_CALC_ES_FSR', 'TF_CALC_ES_FSD', 'TF_CALC_ES_FSAP', 'TF_CALC_ES_CALC']) t "
                     "RETURNING 1")
          .arg(EsUser));
    InstallKvExpertSystemUi();
    FIni.emplace();
    TkvApplication* app = KvApplication();
    for (const auto& [code, text] : KvServerErrorTexts()) FConnection->AddErrorText(code, text);
    app->SetConnected(true);
    FCalcs = std::make_unique<TkvCalcCollection>();
    FCalcs->SetConnection(FConnection.get());
    // The application gets raw pointers to the services, while the fixture owns them; TearDown
    // sets them back to null so that no later test meets a service of this one.
    app->SetCalculationsService(FCalcs.get());
    FAccess = std::make_unique<TkvUserAccess>();
    ASSERT_TRUE(FAccess->LoadFromServer(FConnection.get(), EsUser));
    app->SetUserAccessService(FAccess.get());
    FTable = std::make_unique<TkvDBFileTable>();
    app->SetFileTableService(FTable.get());
    FData = std::make_unique<TKvData>();
    // Messages of the program go into the lists instead of a box that would wait for a user. The
    // previous answerer is kept for TearDown.
    FOldAnswerer = SetKvMessageAnswerer(kvtest::RecordingAnswerer(FErrors, FInfos, FQuestions, FYes));
    FAnswererSet = true;
    // Comes last because it needs the services and the answerer in place. A failed ASSERT inside
    // it returns only from MakeStates, but as a fatal failure of SetUp it still keeps the test
    // body from running.
    MakeStates();
  }
  void TearDown() override {
    // The windows go before the collection and the tables they work with, and the calculation
    // threads get up to 20 seconds to end before the collection is released.
    FFrame.reset();
    FShared.reset();
    EXPECT_TRUE(WaitServing([] { return TCalcThread::RunningCount() == 0; }, 20000));
    FCalcs.reset();
    FTable.reset();
    FData.reset();
    FIni.reset();
    // Only when SetUp got as far as replacing the answerer: otherwise FOldAnswerer is still empty
    // and would overwrite the real one.
    if (FAnswererSet) SetKvMessageAnswerer(FOldAnswerer);
    if (KvApplicationIfExists()) {
      KvApplication()->SetCalculationsService(nullptr);
      KvApplication()->SetUserAccessService(nullptr);
      KvApplication()->SetFileTableService(nullptr);
    }
    if (FConn) {
      // The reports are found through the order rows of the user, so they are deleted before those
      // rows; the other way round the inner select would find nothing and the reports would stay
      // behind.
      Q(QStringLiteral("DELETE FROM sh_web.tbl_reports WHERE id IN (SELECT id::text FROM "
                       "sh_systems.tbl_files_report_options_c WHERE id_user_owner = '%1') RETURNING 1")
            .arg(EsUser));
      Q(QStringLiteral("DELETE FROM sh_systems.tbl_files_report_options_c WHERE id_user_owner = '%1' RETURNING 1")
            .arg(EsUser));
      Q(QStringLiteral("DELETE FROM sh_computing.tbl_sys_file_type_access WHERE id_user = '%1' RETURNING 1").arg(EsUser));
      Q(QStringLiteral("DELETE FROM sh_admin.tbl_users WHERE id IN ('%1', '%2') RETURNING 1").arg(EsUser, Other));
    }
    estest::EsTest::TearDown();
  }
  // The states the editor shows read-only, made as the program makes them: finished (all
  // answered, computed, a DOCX order built), stopped after one answer, and one the colleague
  // holds open in his edit.
  void MakeStates() {
    {
      // Each state is made in a block of its own, so its EsPtr lets go of the calculation before
      // the next one is begun.
      estest::EsPtr done = MakeAnswered(kvEsFsrCode, T("Торговый центр"));
      done->StartCalculation();
      // the report page needs the report mode among the results (a row of fixed id, shared)
      Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_environment_variables_c (id, name, description, data_type, "
                       "user_visible) VALUES ('%1', 'report_mode', 'Режим отчёта', 'INTEGER', false) ON CONFLICT (id) "
                       "DO NOTHING RETURNING id")
            .arg(kvEsParamReportMode));
      // Written past the program, straight into the results, so the Reload below is needed for the
      // calculation to take it in. The value 2 is one of the modes that show the reports page with
      // the extended order editor.
      Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_values_c (id_calc, id_variable, value) VALUES ('%1', '%2', "
                       "'2') RETURNING id")
            .arg(done->ID(), kvEsParamReportMode));
      done->Reload(false);
      ASSERT_TRUE(Settle(done.get())) << done->State() << " " << TCalcThread::RunningCount() << " "
                                      << Errors.join('\n').toStdString() << FErrors.join('\n').toStdString();
      // Status 3 is the finished one; without it the result page and the order below would have
      // nothing to stand on.
      ASSERT_EQ(done->StatusValue(), 3);
      // The order is made for EsUser, the owner TearDown deletes by, and asks for DOCX, which
      // DownloadReadyReport later recognises by the extension of the opened file.
      Q(QStringLiteral("SELECT sh_systems.fn_files_report_options_i('%1', '127.0.0.1', '%2', 'TF_CALC_ES_FSR', "
                       "'<model><fileFormat>DOCX</fileFormat></model>', 'START', '%3', '%4', false)")
            .arg(EsUser, done->ID(), Folder, T("Торговый центр")));
    }
    {
      estest::EsPtr midway = BeginNew(kvEsFsrCode);
      // A single answer leaves later questions of the kind open, which is what brings up the
      // warning about unanswered questions.
      Answer(midway.get(), QStringLiteral("текст"));
      midway->SetName(T("Склад"));
      midway->Save(false);
      ASSERT_TRUE(Settle(midway.get()));
    }
    {
      estest::EsPtr held = BeginNew(kvEsFsrCode);
      Answer(held.get(), QStringLiteral("текст"));
      held->SetName(T("Офис"));
      held->Save(false);
      ASSERT_TRUE(Settle(held.get()));
      // Unlike the share in the last test, this one carries the right to write, as the colleague
      // is about to begin an edit of a file that is not his.
      Q(QStringLiteral("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user, write) VALUES ('%1', '%2', "
                       "true) RETURNING 1")
            .arg(held->ID(), Other));
      // Begins an edit of the existing file in the colleague's name. The returned transaction id
      // is dropped on purpose: nothing commits or cancels it, so the file stays held while the
      // test looks at it.
      Q(QStringLiteral("SELECT out_tid FROM sh_computing_es_fsr.fn_calcs_begin('%1', '127.0.0.1', '%2', NULL)")
            .arg(Other, held->ID()));
    }
    // Collects what the fixture's own error list gathered over all three states, so a bad
    // preparation stops the test here and not at some later check of the window.
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  }
  // Called from the test body, after SetUp has made the files, so that Reload finds them. Its
  // ASSERT leaves only this method.
  void MakeFrame() {
    FFrame = std::make_unique<Tfr_files_>();
    FFrame->resize(1280, 720);
    FFrame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FFrame.get()));
    FFrame->Tabs->setCurrentWidget(FFrame->TabDBFiles);
    FFrame->Reload();
  }
  // Gives the id of a file in the user's folder, or an empty string when there is none, which the
  // caller has to check. The name goes in last, so a percent sign in it cannot be taken for a
  // placeholder of a later arg.
  QString FileOf(int type, const QString& name) {
    return Q(QStringLiteral("SELECT id FROM sh_computing.tbl_kv_files WHERE id_parent = '%1' AND i_id_file_type = %2 "
                            "AND name = '%3' LIMIT 1")
                 .arg(Folder)
                 .arg(type)
                 .arg(name));
  }
  // The finished calculation's READY order, fetched from a web stand-in of the test's own.
  void DownloadReadyReport(TFr_kv_EsFsrModelEdit* editor) {
    kvtest::WebStub stub(FParams);
    QString error;
    ASSERT_TRUE(stub.Start(&error)) << error.toStdString();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // The server address, the two download folders and the opener are global to the program. Each
    // old value is kept here, and the new ones point into the temporary folder, which is removed
    // with root.
    const QString previousServer = KvApplication()->ServerURL();
    KvApplication()->SetServerURL(stub.BaseUrl());
    const QString oldCache = SetHttpDownloadCacheFolder(root.filePath(QStringLiteral("cache")) + '/');
    const QString oldOpen = SetHttpDownloadOpenFolder(root.filePath(QStringLiteral("open")) + '/');
    QStringList opened;
    // Stands in for opening the file with a desktop program: it notes the name and reports
    // success.
    TkvFileOpener oldOpener = SetHttpDownloadOpener([&](const QString& fileName) {
      opened << fileName;
      return true;
    });
    // A guard and not plain calls at the end, because any ASSERT below returns early. It is
    // declared after opened and root, so it runs before they are destroyed and the global opener
    // never keeps a reference to a dead list.
    const auto restore = qScopeGuard([&] {
      SetHttpDownloadOpener(oldOpener);
      SetHttpDownloadCacheFolder(oldCache);
      SetHttpDownloadOpenFolder(oldOpen);
      KvApplication()->SetServerURL(previousServer);
    });
    editor->Tabs->setCurrentWidget(editor->TabReports);
    TkvTable* orders = editor->Reports->GetTable();
    ASSERT_NE(orders, nullptr);
    // The table fills only after its page is shown, so the wait covers both its opening and the
    // arrival of the first order.
    ASSERT_TRUE(QTest::qWaitFor([orders] { return orders->GetActive() && orders->GetCount() > 0; }, 5000));
    // The action depends on the current row: the order is located first, and the action state is
    // then refreshed by hand before it is checked.
    editor->Reports->LocateId(orders->GetItem(0)->GetID());
    editor->Reports->UpdateActionState();
    ASSERT_TRUE(editor->Reports->ActDownloadReport->isEnabled());
    QString state;
    QTimer timer;
    timer.setInterval(10);
    int ticks = 0;
    // Execute blocks in the modal download dialog, so the timer acts as the user from within its
    // event loop. It leaves the dialog alone while the download runs or the text is empty or still
    // says loading; the first other text is kept as the outcome, be it success or an error, and
    // then Yes is clicked.
    QObject::connect(&timer, &QTimer::timeout, [&] {
      auto* d = qobject_cast<TF_kv_HttpDownloadFile*>(QApplication::activeModalWidget());
      if (!d) return;
      // Counts only the ticks with the dialog open: 2000 ticks of 10 ms give about 20 seconds.
      // After that the dialog is rejected, state stays empty and the comparison with the loaded
      // text fails, instead of the test hanging.
      if (++ticks > 2000) return d->reject();
      if (d->Downloading() || d->l_state->text().isEmpty() || d->l_state->text() == kvsHttpDownloadLoading) return;
      state = d->l_state->text();
      d->Buttons->BtnYes->click();
      // Yes may leave the dialog open, for example after a failed download, and Execute would then
      // not return.
      if (d->isVisible()) d->reject();
    });
    timer.start();
    EXPECT_TRUE(editor->Reports->ActDownloadReport->Execute());
    timer.stop();
    EXPECT_EQ(state, kvsHttpDownloadLoaded);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].endsWith(QStringLiteral(".docx"))) << opened[0].toStdString();
    // The name alone would not show that the content arrived, so the file itself must exist and
    // hold something.
    EXPECT_GT(QFileInfo(opened[0]).size(), 0);
  }
  // The results of mkpath and save are not looked at: the pictures are a by-product, and a machine
  // that cannot write them does not fail the test.
  static void SaveScreen(QWidget* widget, const QString& name) {
    QDir().mkpath(kScreens);
    kvtest::Snapshot(widget).save(kScreens + QLatin1Char('/') + name);
  }

  // Optional because the scope must begin in SetUp, after the skip check, and end in TearDown, not
  // with the fixture object.
  std::optional<kvtest::TFilesIniScope> FIni;
  std::unique_ptr<TkvCalcCollection> FCalcs;
  std::unique_ptr<TkvUserAccess> FAccess;
  std::unique_ptr<TkvDBFileTable> FTable;
  std::unique_ptr<TKvData> FData;
  std::unique_ptr<Tfr_files_> FFrame;
  // Filled only by the shared-files test, which also resets it itself, before its database object
  // goes.
  std::unique_ptr<Tfr_files_shared_> FShared;
  TkvMessageAnswerer FOldAnswerer;
  bool FAnswererSet = false;
  QStringList FErrors, FInfos, FQuestions;
  bool FYes = true;
};

TEST_F(EsWorkDir, InsertMenuOffersTheFourKindsAndANewOneOpensInTheEditorPane) {
  MakeFrame();
  int count = 0;
  const TkvEsKindInfo* kinds = EsKinds(count);
  ASSERT_EQ(count, 4);
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(kinds[i].TypeKey.toStdString());
    QAction* item = FFrame->InsertItem(kinds[i].Code);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isVisible());
  }

  // A new calculation goes into the selected folder: NewCalc is given no folder, and ParentID is
  // checked against this one below.
  FFrame->SelectById(Folder);
  ASSERT_EQ(FFrame->SelectedId(), Folder);
  // the folder's delayed show is over before the user reaches the menu
  ASSERT_TRUE(QTest::qWaitFor([this] { return !FFrame->TimerShowFile->isActive(); }, 3000));
  TkvCalculation* made = FFrame->NewCalc(kvEsFsrCode, QString());
  ASSERT_NE(made, nullptr);
  // Both conditions matter: the threads may have ended with the calculation in another state than
  // ready, and the checks below need it loaded.
  ASSERT_TRUE(WaitServing([made] { return TCalcThread::RunningCount() == 0 && made->State() == csReady; }, 20000));
  ASSERT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
  EXPECT_EQ(made->ParentID(), Folder);
  EXPECT_TRUE(made->Editing());
  auto* editor = dynamic_cast<TFr_kv_EsFsrModelEdit*>(made->Control());
  ASSERT_NE(editor, nullptr);
  // A calculation being edited sits in p_write; the read-only test below finds its editor in
  // p_calc.
  EXPECT_EQ(editor->parentWidget(), FFrame->p_write);
  EXPECT_EQ(FFrame->ShownControl, editor);
  // the server made the file in the folder, and asks its first question
  EXPECT_EQ(Q(QStringLiteral("SELECT id_parent FROM sh_computing.tbl_kv_files WHERE id = '%1'").arg(made->ID())),
            Folder);
  EXPECT_TRUE(editor->Tabs->isTabVisible(editor->Tabs->indexOf(editor->TabQuestionEdit)));
  editor->Tabs->setCurrentWidget(editor->TabQuestionEdit);
  // A question is waiting for its answer; once the questioning has ended there is no answer view.
  EXPECT_NE(editor->QuestionView->AnswerView(), nullptr);
  EXPECT_FALSE(editor->QuestionView->HtmlView()->HTMLText().isEmpty());
  SaveScreen(FFrame.get(), QStringLiteral("es_edit_mode.png"));
  // Ends the edit that NewCalc began, and the wait below lets its thread finish before TearDown
  // takes the services apart.
  made->CancelEdit();
  ASSERT_TRUE(WaitServing([] { return TCalcThread::RunningCount() == 0; }, 20000));
}

TEST_F(EsWorkDir, CalculationsOpenReadOnlyInTheirStates) {
  struct Case {
    // The name without the fixture's label: T adds it, just as MakeStates did when naming the
    // files, so both sides must spell it alike.
    const char* Prefix;
    QString Warning;  // start of the warning line; empty: none
    bool Results;
  } cases[] = {
      {"Торговый центр", QString(), true},
      {"Склад", QStringLiteral("Ошибка! Имеются вопросы без ответов."), false},
      // the colleague holds it open in his edit
      {"Офис", QStringLiteral("Данный файл не был корректно сохранён."), false},
  };
  MakeFrame();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Prefix);
    const QString id = FileOf(kvEsFsrCode, T(QString::fromUtf8(c.Prefix)));
    ASSERT_FALSE(id.isEmpty());
    FFrame->SelectById(id);
    ASSERT_EQ(FFrame->SelectedId(), id);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !FFrame->TimerShowFile->isActive(); }, 3000));
    // never opened: the information panel offers to open it
    EXPECT_EQ(FFrame->ShownControl, nullptr);
    // Selecting a file does not load it in this view; the load starts with this click. The editor
    // appears once the threads are done and the window has handled their result, hence the two
    // waits.
    QTest::mouseClick(FFrame->BtnOpenCurrentFile, Qt::LeftButton);
    ASSERT_TRUE(WaitServing([] { return TCalcThread::RunningCount() == 0; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return FFrame->ShownControl != nullptr; }, 3000));
    auto* editor = dynamic_cast<TFr_kv_EsFsrModelEdit*>(FFrame->ShownControl);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->parentWidget(), FFrame->p_calc);
    EXPECT_TRUE(editor->IsReadOnly());
    EXPECT_EQ(editor->WarningPanel->isVisibleTo(editor), !c.Warning.isEmpty());
    // For the finished calculation the expected start is empty and this holds for any text; there
    // the hidden panel of the line above is the real check.
    EXPECT_TRUE(editor->WarningText->text().startsWith(c.Warning)) << editor->WarningText->text().toStdString();
    EXPECT_EQ(editor->Tabs->isTabVisible(editor->Tabs->indexOf(editor->TabResults)), c.Results);
    // Starting is offered only while there are no results, so the button and the results page
    // exclude each other in all three rows.
    EXPECT_EQ(editor->BtnStartCalculation->isVisibleTo(editor), !c.Results);
    if (!c.Results) continue;
    EXPECT_TRUE(editor->Tabs->isTabVisible(editor->Tabs->indexOf(editor->TabReports)));
    EXPECT_TRUE(editor->CalcStatusPanel->isVisibleTo(editor));
    editor->Tabs->setCurrentWidget(editor->TabResults);
    EXPECT_FALSE(editor->ResultView->HtmlView()->HTMLText().isEmpty());
    SaveScreen(FFrame.get(), QStringLiteral("es_read_mode.png"));
    // Last, because it moves the editor to the reports page, and the screenshot is meant to show
    // the results.
    DownloadReadyReport(editor);
  }
}

// The colleague's requirements shared with the user to read: listed under the colleague in
// the shared-files view with its kind's icon, and opened there read-only in the editor.
TEST_F(EsWorkDir, ColleaguesCalculationShowsInTheSharedViewAndOpensReadOnly) {
  // the colleague's folder is named like the fixture's label, so his run asks only its questions
  const QString folder = kbtest::NewID();
  // File type 0 makes this row a folder; the file id is passed as NULL below and this folder
  // instead, so fn_calcs_begin makes a new calculation in it.
  Q(QStringLiteral("INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type) VALUES ('%1', '%2', "
                   "'%3', 0) RETURNING id")
        .arg(folder, Other, T("папка")));
  // Q hands back one string, so the file id and the transaction id are joined with a space and
  // split again. Neither contains a space, and the size check of 2 catches a failed call.
  const QStringList made = Q(QStringLiteral("SELECT out_id || ' ' || out_tid FROM sh_computing_es_fsr.fn_calcs_begin("
                                            "'%1', '127.0.0.1', NULL, '%2')")
                                 .arg(Other, folder))
                               .split(QLatin1Char(' '));
  ASSERT_EQ(made.size(), 2);
  const QString& id = made[0];
  const QString& tid = made[1];
  // The colleague's edit runs through the server functions in the order the program needs: begin,
  // answer, store the name and description, commit. All of them carry the same transaction id, and
  // before the commit the file would count as held, like the third state of MakeStates.
  Q(QStringLiteral("SELECT sh_knowledge_base.fn_quest_result_iu('%1', 'es_fsr', false, 'Гостиница', '%2', '%3', '%4')")
        .arg(id, Questions[0], Other, tid));
  Q(QStringLiteral("SELECT sh_computing_es_fsr.fn_calcs_u('%1', '127.0.0.1', '%2', '%3', '', 'DOCX', '%4', "
                   "'Пятиэтажная гостиница', '%5')")
        .arg(Other, id, T("Гостиница"), folder, tid));
  Q(QStringLiteral("SELECT sh_computing_es_fsr.fn_calcs_commit('%1', '127.0.0.1', '%2')").arg(Other, tid));
  // Write is false here, and that is what CanBeginEdit and BeginEdit are checked against at the
  // end.
  Q(QStringLiteral("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user, write) VALUES ('%1', '%2', false) "
                   "RETURNING 1")
        .arg(id, EsUser));

  // the view reads through the older units' database object as the user
  Tj_pg_db db;
  kvtest::PointAtTestServer(&db, FParams);
  kvtest::BindLegacyDb(&db, EsUser);
  // id_user and pg_db are globals of the older units. exchange sets the test's values and keeps
  // the old ones for the guard below.
  const QString savedUser = std::exchange(id_user, EsUser);
  Tj_pg_db* const savedDb = std::exchange(pg_db, &db);
  // Declared after db, so it runs first when the test ends, also after a failed ASSERT. The view
  // is released while pg_db still points to a living database object, and only then are the
  // globals put back.
  const auto restore = qScopeGuard([&] {
    FShared.reset();
    pg_db = savedDb;
    id_user = savedUser;
  });
  FShared = std::make_unique<Tfr_files_shared_>();
  FShared->resize(1280, 720);
  FShared->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(FShared.get()));
  // Selecting is enough here: unlike the working directory, this view loads the calculation
  // without a click on an open button.
  FShared->SelectFile(id);
  ASSERT_EQ(FShared->SelectedId(), id);
  const int index = FShared->list.index_of_id(id);
  // A negative index means the id is not in the list; it must be ruled out before the conversion
  // to size_t, which would turn it into a huge one.
  ASSERT_GE(index, 0);
  const _RARADURU_FILE_SHARED& record = FShared->list.items[size_t(index)];
  EXPECT_EQ(record.file_type, kvEsFsrCode);
  ASSERT_NE(record.node, nullptr);
  EXPECT_EQ(record.node->text(0), T("Гостиница"));
  ASSERT_NE(record.node->parent(), nullptr);
  EXPECT_EQ(record.node->parent()->text(0), kColleague);
  // Compared as images, since QPixmap has no comparison of its own; the expected picture comes
  // from the list the program takes its file icons from.
  EXPECT_EQ(record.node->icon(0).pixmap(16).toImage(), FData->FileTypeImages.Pixmap(kvEsFsrCode).toImage());

  ASSERT_TRUE(WaitServing([] { return TCalcThread::RunningCount() == 0; }, 20000));
  TkvCalculation* calc = FShared->Collection()->FindByID(id);
  ASSERT_NE(calc, nullptr);
  ASSERT_TRUE(WaitServing([calc] { return calc->State() == csReady; }, 20000));
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
  EXPECT_TRUE(FShared->LabelNotAvailable->isHidden());
  auto* editor = dynamic_cast<TFr_kv_EsFsrModelEdit*>(FShared->ShownControl);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->parentWidget(), FShared->p_calc);
  EXPECT_TRUE(editor->IsReadOnly());
  EXPECT_TRUE(calc->IsShared());
  EXPECT_FALSE(calc->CanBeginEdit());
  EXPECT_EQ(editor->CalcName->GetText(), T("Гостиница"));
  // the colleague's answer on the answered-questions page
  editor->Tabs->setCurrentWidget(editor->TabQuestions);
  EXPECT_TRUE(editor->QuestionsHtml->HTMLText().contains(QStringLiteral("Гостиница")))
      << editor->QuestionsHtml->HTMLText().toStdString();
  // The refusal must come from the calculation itself and not just from a hidden button. The wait
  // and the last check then make sure that the failed attempt did not leave it in edit mode.
  EXPECT_ANY_THROW(calc->BeginEdit());
  ASSERT_TRUE(WaitServing([] { return TCalcThread::RunningCount() == 0; }, 20000));
  EXPECT_FALSE(calc->Editing());
}

}  // namespace esworkdir_test
