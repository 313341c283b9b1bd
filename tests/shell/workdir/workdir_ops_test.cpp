// The working directory's file operations against the stand-in server: delete with its
// question, copy on the server and on the client, cut and paste, drag and drop, rename in
// place and the file information on the clipboard.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include "calc/kv_calcclipboard.h"
#include "calc/kv_calculation.h"
#include "core/kv_log.h"
#include "kv_test_explorer.h"
#include "kv_test_workdir.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "shell/workdir/u_fr_folder.h"
#include "ui/kv_f_errors.h"

namespace workdir_ops_test {

using kvtest::TkvTestFieldCalc;

// Fixture for tests that drive the frame's actions and then check both sides: the server's rows
// through NameOf and the frame's own selection and table. Rows go in with AddRow or Sql before
// MakeFrame when the tree has to know them; a row changed after it is known to the server alone.
// The texts of questions, errors and notices collect in FQuestions, FErrors and FInfos, and
// FAnswerYes sets the answer given to a question.
class WorkDirOpsTest : public kvtest::WorkDirTest {
protected:
  // The calculation clipboard and the log are reached through free functions and do not belong to
  // the fixture, so a copied calculation or a log record left here could show up in the next test.
  // Both are emptied before the base class takes its own state down.
  void TearDown() override {
    if (TkvCalcClipBoard* clipboard = KvCalcClipBoard()) clipboard->Clear();
    TakeLogRecords();
    WorkDirTest::TearDown();
  }
  QString NameOf(const QString& id) {
    return QString::fromStdString(Sql(QStringLiteral("SELECT coalesce((SELECT name || '|' || coalesce(id_parent::text, '-') "
                                                     "FROM sh_computing.tbl_kv_files WHERE id = '%1'), '<none>')")
                                          .arg(id)));
  }
  // The error log's records, taken out of the log folder.
  static std::vector<TkvLogRecord> TakeLogRecords() {
    std::vector<TkvLogRecord> records = KvLog()->CollectFiles({}, 10000);
    // LoadFile has to come before DeleteFile, since the content is read from the file about to go.
    // Deleting makes each call a fresh start: a call before an action drops old records, and the
    // call after it returns what that action logged.
    for (TkvLogRecord& record : records) {
      record.LoadFile();
      record.DeleteFile();
    }
    return records;
  }
  // Selects the files (the last one current).
  void SelectMany(const QStringList& ids) {
    QItemSelectionModel* selection = FFrame->DBFiles->selectionModel();
    // Clearing drops the current index as well as the selection, so nothing of an earlier choice
    // mixes with the new one.
    selection->clear();
    for (const QString& id : ids) {
      const QModelIndex node = FFrame->NodeOf(FTable->FindByID(id));
      // ASSERT_TRUE leaves only this helper, not the test that called it, and it compiles here
      // because the helper returns void.
      ASSERT_TRUE(node.isValid()) << id.toStdString();
      // Plain Select adds to what is already selected, where ClearAndSelect would keep just the
      // last file. The current index moves along with each step, so {inside, folder} ends with
      // both selected and the folder current.
      selection->setCurrentIndex(node, QItemSelectionModel::Select);
    }
  }
};

TEST_F(WorkDirOpsTest, DeletingAFolderTakesItsCalculationAndSelectsTheParent) {
  const QString folder = AddRow(QStringLiteral("Старое"), FSub);
  const QString inside = AddRow(QStringLiteral("Расчёт внутри"), folder, 5);
  MakeFrame();
  // the folder and its calculation both selected: one statement, the folder counted alone
  SelectMany({inside, folder});
  ASSERT_TRUE(FFrame->ActDBDeleteFile->isEnabled());
  FFrame->ActDBDeleteFile->trigger();
  ASSERT_EQ(FQuestions.size(), 1);
  // Two items are selected, yet the text is the one for a single folder and names only that
  // folder: the calculation inside is covered by the warning that the folder holds data.
  EXPECT_EQ(FQuestions[0], QStringLiteral("Вы действительно хотите удалить выбранную папку:\r\nВнимание! Папка содержит "
                                          "данные!\r\n\r\nСтарое\r\n?"));
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(NameOf(folder), QStringLiteral("<none>"));
  EXPECT_EQ(NameOf(inside), QStringLiteral("<none>"));
  // The selected node no longer exists after the delete, so the selection moves up to the folder
  // that held it.
  EXPECT_EQ(FFrame->SelectedId(), FSub);
}

TEST_F(WorkDirOpsTest, DeleteQuestionNamesTenFilesThenTheLastAndAStartedOneStays) {
  QStringList ids;
  // Numbers are padded to two digits, Ф01 to Ф12, so that sorting by name and by number give the
  // same order.
  for (int i = 1; i <= 12; ++i) ids << AddRow(QStringLiteral("Ф%1").arg(i, 2, 10, QLatin1Char('0')), FSub, 5);
  const QString started = AddRow(QStringLiteral("Запущенный"), FSub, 5);
  // The status is written before MakeFrame, so the tree already knows this calculation as started
  // and the client can leave it out by itself.
  Sql(QStringLiteral("UPDATE sh_computing.tbl_kv_files SET id_last_status = 1 WHERE id = '%1'").arg(started));
  MakeFrame();
  SelectMany(QStringList(ids) << started);
  FAnswerYes = false;
  FFrame->ActDBDeleteFile->trigger();
  ASSERT_EQ(FQuestions.size(), 1);
  QString names;
  // Of 13 selected files 12 can be deleted. The question lists Ф01 to Ф10, then dots, then the
  // last one, Ф12; Ф11 is covered by the dots and the started calculation is not mentioned.
  for (int i = 1; i <= 10; ++i) names += QStringLiteral("\r\nФ%1").arg(i, 2, 10, QLatin1Char('0'));
  EXPECT_EQ(FQuestions[0],
            QStringLiteral("Вы действительно хотите удалить выбранные файлы:\r\n") + names + QStringLiteral("\r\n...\r\nФ12\r\n?"));
  EXPECT_NE(NameOf(ids[0]), QStringLiteral("<none>"));  // answered no
  // the started calculation alone cannot be deleted
  SelectMany({started});
  EXPECT_FALSE(FFrame->ActDBDeleteFile->isEnabled());
}

TEST_F(WorkDirOpsTest, ServerCopyOfANetworkCalculationIsSelected) {
  // The apostrophe in the name is deliberate test data: it would end an SQL literal early if the
  // name were put into the statement without escaping.
  const QString source = AddRow(QStringLiteral("Д'Артаньян"), FSub, 5);
  const QString target = AddRow(QStringLiteral("Копии"), FRoot);
  MakeFrame();
  Select(source);
  FFrame->ActDBFileCopy->trigger();
  Select(target);
  ASSERT_TRUE(FFrame->ActDBFilePaste->isEnabled());
  FFrame->ActDBFilePaste->trigger();
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(FInfos, QStringList{QStringLiteral("Файл успешно скопирован.")});
  // The target folder was selected for the paste, so a selected file with another id than the
  // source shows that the frame moved on to the new copy.
  const TkvDBFile* copy = FFrame->SelectedFile();
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->ID, source);
  EXPECT_EQ(copy->Name, QStringLiteral("Д'Артаньян (копия)"));  // the quote reached the server whole
  EXPECT_EQ(copy->GetParentID(), target);
  EXPECT_EQ(copy->FileType, 5);
}

// Mend: a copy answered without an id copied nothing and says so.
TEST_F(WorkDirOpsTest, ServerCopyWithoutAnIdIsAnError) {
  const QString source = AddRow(QStringLiteral("Эвакуация"), FSub, 5);
  MakeFrame();
  Select(source);
  FFrame->ActDBFileCopyExecute();
  Select(FSub);
  // only the schema's owner may replace a server function, even uncommitted
  kvtest::PointAtTestServer(FDb.get(), FParams.AsOwner());
  // BEGIN has no matching COMMIT, so the replaced function, which answers NULL in place of the new
  // id, exists only inside the session's open transaction. Other sessions keep the real function,
  // and it is back once the transaction ends.
  FDb->set_startup_sql(QStringLiteral(
      "BEGIN; CREATE OR REPLACE FUNCTION sh_computing.fnw_files_copy(p_oper_id_user uuid, p_oper_ip inet, p_id uuid, "
      "p_i_id_file_type integer, p_id_parent uuid, p_name text) RETURNS uuid LANGUAGE sql AS 'SELECT NULL::uuid';"));
  // The handler is called directly so that its exception reaches this catch; tests that go through
  // trigger() find the error text in FErrors instead.
  try {
    FFrame->ActDBFilePasteExecute();
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_TRUE(ExceptionMessage(e).startsWith(QStringLiteral("Во время копирования файла произошла ошибка:")))
        << ExceptionMessage(e).toStdString();
  }
  // The startup statement and the owner's login are both taken back, so that later work on this
  // connection object, the teardown included, runs as the ordinary test user and against the real
  // function.
  FDb->set_startup_sql(QString());
  kvtest::PointAtTestServer(FDb.get(), FParams);
  EXPECT_TRUE(FInfos.isEmpty());
}

TEST_F(WorkDirOpsTest, FieldCalculationIsCopiedOnTheClientIntoEditMode) {
  const QString source = AddRow(QStringLiteral("Склад"), FSub, 3);
  // Type 3 keeps its content in a table of its own schema, so the file row alone is not enough.
  // The param value is what later proves that the content was copied and not just the name.
  Sql(QStringLiteral("INSERT INTO %1.tbl_calcs_c (id, name, description, param) VALUES ('%2', 'Склад', '', 'исходный')")
          .arg(FSchema, source));
  MakeFrame();
  Select(source);
  FFrame->ActDBFileCopy->trigger();
  Select(FRoot);
  FFrame->ActDBFilePaste->trigger();
  // The copy is loaded in worker threads; CurrentCalc may be read only after they have finished.
  ASSERT_TRUE(WaitThreads());
  TkvCalculation* copy = FFrame->CurrentCalc;
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->IsNew());
  EXPECT_TRUE(copy->Editing());
  EXPECT_NE(copy->ID(), source);
  EXPECT_EQ(copy->Name(), QStringLiteral("Склад (копия)"));
  EXPECT_EQ(copy->ParentID(), FRoot);
  // The cast is unchecked and relies on the test rig creating a TkvTestFieldCalc for type 3.
  // Another class registered for that type would make this read invalid.
  EXPECT_EQ(static_cast<TkvTestFieldCalc*>(copy)->Param, QStringLiteral("исходный"));
  ASSERT_NE(FFrame->ShownControl, nullptr);
  // Being placed in p_write is how these tests recognise an editor that is open for changes.
  EXPECT_EQ(FFrame->ShownControl->parentWidget(), FFrame->p_write);
  EXPECT_EQ(QString::fromStdString(Sql(QStringLiteral("SELECT count(*) FROM sh_computing.tbl_kv_files WHERE id_user = '%1' "
                                                      "AND name = 'Склад (копия)'")
                                           .arg(FUser))),
            QStringLiteral("0"));  // nothing on the server until it is saved
  EXPECT_TRUE(FInfos.isEmpty());
}

TEST_F(WorkDirOpsTest, CutPastesTwice) {
  const QString file = AddRow(QStringLiteral("Переезд"), FSub, 5);
  const QString a = AddRow(QStringLiteral("А"), FRoot);
  const QString b = AddRow(QStringLiteral("Б"), FRoot);
  MakeFrame();
  Select(file);
  ASSERT_TRUE(FFrame->ActDBFileCut->isEnabled());
  FFrame->ActDBFileCut->trigger();
  // A paste does not use up the cut. The first round moves the file from FSub to the first folder,
  // the second moves it on from there to the other one, each with its own question and notice.
  for (const QString& folder : {a, b}) {
    Select(folder);
    FFrame->ActDBFilePaste->trigger();
    EXPECT_EQ(NameOf(file), QStringLiteral("Переезд|") + folder);
    EXPECT_EQ(FFrame->SelectedId(), file);
  }
  EXPECT_EQ(FQuestions, (QStringList{QStringLiteral("Вы уверены, что хотите переместить 'Переезд' в 'А'?"),
                                     QStringLiteral("Вы уверены, что хотите переместить 'Переезд' в 'Б'?")}));
  EXPECT_EQ(FInfos, (QStringList{QStringLiteral("Файл успешно перемещён."), QStringLiteral("Файл успешно перемещён.")}));
  // The cut file is still pending after both moves, which is what made the second paste possible.
  EXPECT_EQ(FFrame->PendingId, file);
}

TEST_F(WorkDirOpsTest, DropMovesThroughTheQuestionAndRefusesLoops) {
  const QString one = AddRow(QStringLiteral("Один"), FSub, 5);
  const QString two = AddRow(QStringLiteral("Два"), FSub, 5);
  const QString target = AddRow(QStringLiteral("Цель"), FRoot);
  const QString inner = AddRow(QStringLiteral("Внутренняя"), FSub);
  MakeFrame();
  SelectMany({one, two});
  EXPECT_TRUE(FFrame->CanStartDrag());
  EXPECT_TRUE(FFrame->CanDropOn(FFrame->NodeOf(FTable->FindByID(target))));
  EXPECT_FALSE(FFrame->CanDropOn(FFrame->NodeOf(FTable->FindByID(FRoot))));  // a root folder
  EXPECT_FALSE(FFrame->CanDropOn(FFrame->NodeOf(FTable->FindByID(one))));    // selected, and a calculation
  // With two files dragged the question speaks of the selected files and gives no names, and
  // afterwards the target folder is selected. A cut and paste of one file names it and selects the
  // file itself.
  FFrame->DropOn(FFrame->NodeOf(FTable->FindByID(target)));
  EXPECT_EQ(FQuestions.value(0), QStringLiteral("Вы уверены, что хотите переместить выбранные файлы в 'Цель'?"));
  EXPECT_EQ(NameOf(one), QStringLiteral("Один|") + target);
  EXPECT_EQ(NameOf(two), QStringLiteral("Два|") + target);
  EXPECT_EQ(FFrame->SelectedId(), target);
  // a folder never goes into its own subfolder; a root folder is never dragged
  SelectMany({FSub});
  // The folder itself may be dragged, so the refusal that follows is due to the target: FSub is
  // the parent of the inner folder, and the move would cut both off in a loop.
  EXPECT_TRUE(FFrame->CanStartDrag());
  EXPECT_FALSE(FFrame->CanDropOn(FFrame->NodeOf(FTable->FindByID(inner))));
  SelectMany({FRoot});
  EXPECT_FALSE(FFrame->CanStartDrag());
}

TEST_F(WorkDirOpsTest, RenameInPlaceAsksAndReloads) {
  const QString file = AddRow(QStringLiteral("Черновик"), FSub, 5);
  MakeFrame();
  Select(file);
  // Edit triggers follow the selection: a single file of the user's own turns them on, and the
  // cleared selection at the end of this test turns them off.
  EXPECT_NE(FFrame->DBFiles->editTriggers(), QAbstractItemView::NoEditTriggers);
  const QModelIndex node = FFrame->NodeOf(FTable->FindByID(file));
  FFrame->DBFileTreeViewEdited(node, QStringLiteral("Черновик"));
  EXPECT_TRUE(FQuestions.isEmpty());  // the same text: nothing
  // An empty name is refused by an exception before any question is asked, and the handler is
  // called directly so that it can be caught here.
  try {
    FFrame->DBFileTreeViewEdited(node, QString());
    ADD_FAILURE() << "an empty name passed";
  } catch (const std::exception& e) {
    EXPECT_EQ(ExceptionMessage(e),
              QStringLiteral("В действие отказано! Имя фала не может быть пустым. Исправьте ошибку и повторите попытку."));
  }
  // through the view's own editor, as the user edits the label
  FFrame->DBFiles->model()->setData(node, QStringLiteral("Чистовик"), Qt::EditRole);
  // The rename is not finished when setData returns; it runs later from the event loop. The wait
  // lets events through until the question has been asked, for at most two seconds.
  ASSERT_TRUE(QTest::qWaitFor([this] { return !FQuestions.isEmpty(); }, 2000));
  EXPECT_EQ(FQuestions[0], QStringLiteral("Вы уверены, что хотите переименовать 'Черновик' в 'Чистовик'?"));
  EXPECT_EQ(NameOf(file), QStringLiteral("Чистовик|") + FSub);
  // The same id is selected again and its table entry has the new name, so the tree was brought in
  // line with the server and the user's place in it was kept.
  EXPECT_EQ(FFrame->SelectedId(), file);
  EXPECT_EQ(FFrame->SelectedFile()->Name, QStringLiteral("Чистовик"));
  // a read-only selection is never edited in place
  FFrame->DBFiles->selectionModel()->clear();
  EXPECT_EQ(FFrame->DBFiles->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(WorkDirOpsTest, FileInformationGoesToTheClipboard) {
  const QString file = AddRow(QStringLiteral("Склад"), FSub, 5);
  MakeFrame();
  Select(file);
  FFrame->ActCopyFileInfo->trigger();
  // The path is built from the root folder down to the file, joined by single backslashes (doubled
  // here only for C++), and each line ends with a carriage return and a line feed.
  EXPECT_EQ(QApplication::clipboard()->text(),
            QStringLiteral("Информация о файле: Vizedav-ЭВ\r\nИмя файла: Склад\r\nПолный путь: Расчёты\\Склады\\Склад\r\n"
                           "ID файла: %1\r\nВерсия файла: 1\r\n")
                .arg(file));
}

// The edited file is renamed, however the edit ends: a click on another item ends it and
// moves the selection there before the rename runs.
TEST_F(WorkDirOpsTest, EditEndedByAClickOnAnotherItemRenamesTheEditedFile) {
  const QString edited = AddRow(QStringLiteral("Черновик"), FSub, 5);
  const QString clicked = AddRow(QStringLiteral("Другой"), FSub, 5);
  MakeFrame();
  FFrame->activateWindow();
  // The keys and the click below depend on keyboard focus, which a window has only while it is
  // active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(FFrame.get()));
  Select(edited);
  QTreeView* tree = FFrame->DBFiles;
  tree->setFocus();
  QTest::keyClick(tree, Qt::Key_F2);
  // Qt makes an item's editor a child of the view's viewport, so it is looked up there and not
  // among the tree's own children.
  auto* editor = tree->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  kvtest::TypeText(editor, QStringLiteral("Чистовик"));
  // visualRect is given in viewport coordinates, so the click has to go to the viewport too. It
  // takes the focus from the editor, and that ends the edit with the typed text kept.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(FFrame->NodeOf(FTable->FindByID(clicked))).center());
  ASSERT_TRUE(QTest::qWaitFor([this] { return !FQuestions.isEmpty(); }, 2000));
  EXPECT_EQ(FQuestions, QStringList{QStringLiteral("Вы уверены, что хотите переименовать 'Черновик' в 'Чистовик'?")});
  EXPECT_EQ(NameOf(edited), QStringLiteral("Чистовик|") + FSub);
  EXPECT_EQ(NameOf(clicked), QStringLiteral("Другой|") + FSub);
  // The click had selected the other file; after the rename the selection is back on the renamed
  // one.
  EXPECT_EQ(FFrame->SelectedId(), edited);
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join(QLatin1Char('\n')).toStdString();
}

// Routine refusals of the server read as its registered text, once, without the call for
// support; the tree stays as it was and the statement goes to the error log.
TEST_F(WorkDirOpsTest, ServerRefusalsOfDeleteDragAndRenameShowOneClearMessageAndChangeNothing) {
  // Names are compared without regard to case. "Архив" clashes with "АРХИВ" in the target folder
  // when dragged, and with the new name "архив" when its sibling "Отчёты" is renamed.
  const QString archive = AddRow(QStringLiteral("Архив"), FSub);
  const QString started = AddRow(QStringLiteral("Запущенный"), archive, 5);
  const QString target = AddRow(QStringLiteral("Цель"), FRoot);
  AddRow(QStringLiteral("АРХИВ"), target);  // the name is taken there
  const QString reports = AddRow(QStringLiteral("Отчёты"), FSub);
  MakeFrame();
  // started elsewhere after the tree was read: the server alone knows
  Sql(QStringLiteral("UPDATE sh_computing.tbl_kv_files SET id_last_status = 1 WHERE id = '%1'").arg(started));
  // the drop shows its error in the error dialog
  QStringList dialogs;
  // A modal dialog runs its own event loop inside the action, so the test cannot go on until it
  // closes. The timer still fires in that loop, notes the text and rejects the dialog; without it
  // the drop would hang.
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&dialogs] {
    if (auto* dialog = qobject_cast<TKv_ErrorDialog*>(QApplication::activeModalWidget())) {
      dialogs << dialog->GetText();
      dialog->reject();
    }
  });
  poll.start();
  const QString taken = QStringLiteral("В папке уже есть подпапка с указанным именем.");
  // Each case holds the action, the whole text the user should see and the server function whose
  // call should be in the log. The actions capture the test's locals by reference, so those have
  // to outlive the table.
  const struct {
    const char* what;
    std::function<void()> act;
    QString message;
    QString statement;
  } cases[] = {
      {"delete a folder holding a started calculation",
       [&] {
         Select(archive);
         FFrame->ActDBDeleteFile->trigger();
       },
       QStringLiteral("Во время удаления произошла ошибка:\r\nРасчет не может быть изменен."),
       QStringLiteral("sh_computing.fn_files_d(")},
      {"drag a folder where its name is taken",
       [&] {
         SelectMany({archive});
         // The client allows this drop, which shows that the refusal comes from the server. On
         // failure the assert leaves just the lambda, and the checks after it still run.
         ASSERT_TRUE(FFrame->CanDropOn(FFrame->NodeOf(FTable->FindByID(target))));
         FFrame->DropOn(FFrame->NodeOf(FTable->FindByID(target)));
       },
       QStringLiteral("Во время перемещения файла возникла ошибка:\r\n") + taken, QStringLiteral("sh_computing.fn_files_u(")},
      {"rename a folder to a sibling's name",
       [&] {
         Select(reports);
         FFrame->DBFiles->model()->setData(FFrame->NodeOf(FTable->FindByID(reports)), QStringLiteral("архив"), Qt::EditRole);
         ASSERT_TRUE(QTest::qWaitFor([this] { return !FQuestions.isEmpty(); }, 2000));
       },
       QStringLiteral("Во время переименования файла возникла ошибка:\r\n") + taken,
       QStringLiteral("sh_computing.fn_files_u(")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FQuestions.clear();
    FErrors.clear();
    dialogs.clear();
    // Questions, errors, dialogs and log records are all emptied first, so that the counts of
    // exactly one below belong to this case and not to an earlier one.
    TakeLogRecords();
    c.act();
    // 20 ms covers several ticks of the 5 ms timer, giving a late second dialog the chance to
    // appear and be counted.
    QTest::qWait(20);
    EXPECT_EQ(FQuestions.size(), 1);
    // the error dialog keeps its lines without the carriage returns
    QStringList shown = FErrors + dialogs;
    for (QString& text : shown) text.remove(QLatin1Char('\r'));
    EXPECT_EQ(shown, QStringList{QString(c.message).remove(QLatin1Char('\r'))});
    const std::vector<TkvLogRecord> records = TakeLogRecords();
    // This has to be an ASSERT, because the next checks read records[0].
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].SqlText.contains(c.statement)) << records[0].SqlText.toStdString();
    EXPECT_FALSE(records[0].Message.isEmpty());
    // nothing changed on the server or in the tree
    EXPECT_EQ(NameOf(archive), QStringLiteral("Архив|") + FSub);
    EXPECT_EQ(NameOf(started), QStringLiteral("Запущенный|") + archive);
    EXPECT_EQ(NameOf(reports), QStringLiteral("Отчёты|") + FSub);
    // A folder wrongly dropped from the tree would give a null pointer here, so this is checked
    // before its parent is read.
    ASSERT_NE(FTable->FindByID(archive), nullptr);
    EXPECT_EQ(FTable->FindByID(archive)->GetParentID(), FSub);
    EXPECT_EQ(FTable->FindByID(reports)->Name, QStringLiteral("Отчёты"));
  }
}

// A routine refusal that ends a new folder reads as the server's registered text in one box;
// the statement stays in the error log.
TEST_F(WorkDirOpsTest, NewFolderWithATakenNameShowsOneClearMessage) {
  AddRow(QStringLiteral("Архив"), FSub);
  MakeFrame();
  Select(FSub);
  FFrame->n_folder->trigger();
  Tfr_folder_* editor = FFrame->FolderEditor;
  ASSERT_EQ(editor->parentWidget(), FFrame->p_write);
  // Records from opening the editor are dropped, so the single one expected below can only come
  // from the attempt to save.
  TakeLogRecords();
  kvtest::TypeText(editor->e_name->e_text, QStringLiteral("архив"));
  QTest::mouseClick(editor->bb_yes_no->bb_yes, Qt::LeftButton);
  EXPECT_EQ(FErrors, QStringList{QStringLiteral("В папке уже есть подпапка с указанным именем.")});
  EXPECT_TRUE(FInfos.isEmpty());
  const std::vector<TkvLogRecord> records = TakeLogRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(records[0].SqlText.contains(QStringLiteral("sh_computing.fn_folders_i("))) << records[0].SqlText.toStdString();
  // The log keeps the server's raw code, while the box above showed the readable text registered
  // for it.
  EXPECT_TRUE(records[0].Message.contains(QStringLiteral("FOLDER_NAME_NOT_UNIQUE"))) << records[0].Message.toStdString();
  EXPECT_FALSE(editor->Saved);
  EXPECT_EQ(editor->parentWidget(), FFrame->p_write);  // still open with the name typed
}

// After Ctrl+E on a folder the user types its new name at once.
TEST_F(WorkDirOpsTest, EditingAFolderGivesItsNameFieldTheKeyboard) {
  MakeFrame();
  FFrame->activateWindow();
  // QApplication::focusWidget() is null while no window of the application is active, so the last
  // check would fail without this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(FFrame.get()));
  Select(FSub);
  FFrame->DBFiles->setFocus();
  QTest::keyClick(FFrame->DBFiles, Qt::Key_E, Qt::ControlModifier);
  QLineEdit* name = FFrame->FolderEditor->e_name->e_text;
  ASSERT_TRUE(name->isVisible());
  EXPECT_EQ(name->text(), QStringLiteral("Склады"));
  EXPECT_EQ(QApplication::focusWidget(), name);
}

}  // namespace workdir_ops_test

namespace workdir_ops_test {

// A file another user shared and the shared-files view handed over is pasted as a copy,
// only when its grant lets the user copy it.
TEST_F(WorkDirOpsTest, HandedOverSharedFileIsCopiedWhenTheGrantAllows) {
  FOther = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QString theirs = AddRow(QStringLiteral("Чужой расчёт"), QString(), 5, FOther);
  const QString locked = AddRow(QStringLiteral("Без копирования"), QString(), 5, FOther);
  // Both grants go to the test's user (%3 is used twice) and differ only in can_copy: true for the
  // first file, false for the second.
  Sql(QStringLiteral("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user, write, can_copy) VALUES "
                     "('%1', '%3', false, true), ('%2', '%3', false, false)")
          .arg(theirs, locked, FUser));
  MakeFrame();
  // Sets the pending fields directly, since the file is not in this user's tree and cannot be
  // selected and copied there. PendingCut stays false so that the paste copies and does not move,
  // and UpdateConnectionState makes the paste action take notice of the new values.
  const auto handOver = [this](const QString& id, const QString& name) {
    FFrame->PendingId = id;
    FFrame->PendingName = name;
    FFrame->PendingType = 5;
    FFrame->PendingCut = false;
    FFrame->UpdateConnectionState();
  };
  handOver(theirs, QStringLiteral("Чужой расчёт"));
  Select(FSub);
  ASSERT_TRUE(FFrame->ActDBFilePaste->isEnabled());
  FFrame->ActDBFilePaste->trigger();
  const TkvDBFile* copy = FFrame->SelectedFile();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Name, QStringLiteral("Чужой расчёт (копия)"));
  EXPECT_EQ(copy->GetParentID(), FSub);
  EXPECT_FALSE(copy->ReadOnly);  // the user's own now

  // Only the grant differs from the first paste, so the refusal can be put down to can_copy.
  handOver(locked, QStringLiteral("Без копирования"));
  Select(FSub);
  try {
    FFrame->ActDBFilePasteExecute();
    ADD_FAILURE() << "copied without the right";
  } catch (const std::exception& e) {
    // the server's code in the user's words
    EXPECT_TRUE(ExceptionMessage(e).contains(QStringLiteral("не разрешил его копирование")))
        << ExceptionMessage(e).toStdString();
  }
}

}  // namespace workdir_ops_test
