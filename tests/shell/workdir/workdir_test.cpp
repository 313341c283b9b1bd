// The working directory against the stand-in server: the tree of the user's files, the
// information panel, creating folders and calculations, opening, the 500 ms delayed show,
// reloading after a change on the server, editing rights, the search by id, the insert
// menu, the tabs and the splitter, offline state and a failed load.

#include "shell/workdir/u_fr_files.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTabWidget>
#include <QLayout>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "calc/kv_calccollection.h"
#include "calc/kv_calculation.h"
#include "core/gui/kv_data.h"
#include "core/kv_appparams.h"
#include "core/kv_application.h"
#include "db/kv_connection.h"
#include "db/kv_dbfiletable.h"
#include "db/kv_useraccess.h"
#include "shell/plugin/kv_test_calckind.h"
#include "kv_test_workdir.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/kv_test_pg_db.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_pg_db.h"
#include "shell/plugin/kv_calckinds.h"
#include "shell/workdir/kv_fr_localfileexplorer.h"
#include "shell/workdir/u_fr_folder.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_helpcontext.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_search.h"
#include "ui/kv_uiscale.h"

namespace workdir_test {

using kvtest::TkvTestFieldCalc;

using kvtest::WorkDirTest;

TEST_F(WorkDirTest, TreeShowsTheListedTypesWithTheInformationPanel) {
  const QString calc = AddRow(QStringLiteral("Склад №1"), FSub, 3);
  AddRow(QStringLiteral("Здание"), FSub, 16);  // type 16 is never asked for
  AddRow(QStringLiteral("Неизвестный"), FSub, 12);
  const QString netCalc = AddRow(QStringLiteral("Эвакуация"), FSub, 5);
  MakeFrame();
  QTreeView* tree = FFrame->DBFiles;
  // the help key reads one property everywhere
  EXPECT_EQ(FFrame->property(kv_help_property).toInt(), 1016);
  EXPECT_EQ(tree->property(kv_help_property).toInt(), 1016);
  const QAbstractItemModel* model = tree->model();
  ASSERT_EQ(model->rowCount(), 1);
  const QModelIndex sub = model->index(0, 0, model->index(0, 0));
  ASSERT_TRUE(sub.isValid());
  QStringList names;
  for (int i = 0; i < model->rowCount(sub); ++i) names << model->index(i, 0, sub).data().toString();
  EXPECT_EQ(names, (QStringList{QStringLiteral("Склад №1"), QStringLiteral("Эвакуация")}));

  // picked with the mouse, as a user does
  tree->expandAll();
  QApplication::processEvents();
  const QModelIndex calcNode = model->index(0, 0, sub);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(calcNode).center());
  ASSERT_EQ(FFrame->SelectedId(), calc);
  EXPECT_TRUE(FFrame->TimerShowFile->isActive());
  EXPECT_FALSE(FFrame->PanelFileInfo->isHidden());
  EXPECT_EQ(FFrame->FileInfoName->GetText(), QStringLiteral("Склад №1"));
  EXPECT_EQ(FFrame->FileInfoPath->GetText(), QStringLiteral("Расчёты\\Склады\\Склад №1"));
  EXPECT_EQ(FFrame->LabelFileInfo->text(), QStringLiteral("Информация о файле - Vizedav-ОП (полевая модель)"));
  EXPECT_EQ(FFrame->SelectedPath(), QStringLiteral("\\Расчёты\\Склады\\Склад №1"));
  EXPECT_FALSE(FFrame->BtnOpenCurrentFile->isHidden());
  EXPECT_TRUE(FFrame->LabelNotAvailable->isHidden());

  // a kind this build has no model for: the panel says so instead of offering to open it
  Select(netCalc);
  EXPECT_TRUE(FFrame->BtnOpenCurrentFile->isHidden());
  EXPECT_FALSE(FFrame->LabelNotAvailable->isHidden());
  FFrame->DBFileTreeViewDblClick();
  EXPECT_EQ(FFrame->ShownControl, nullptr);
  EXPECT_FALSE(FFrame->PanelFileInfo->isHidden());

  // a folder has no open panel; the administrator sees the id and the version
  KvApplication()->SetIsAdmin(true);
  Select(FSub);
  EXPECT_TRUE(FFrame->PanelOpenFile->isHidden());
  EXPECT_EQ(FFrame->FileInfoName->GetText(), QStringLiteral("[ID: %1  Версия: 1]  Склады").arg(FSub));
  EXPECT_EQ(FFrame->FileInfoPath->GetText(), QStringLiteral("Расчёты\\Склады\\"));
}

TEST_F(WorkDirTest, FolderIsCreatedAndRenamed) {
  MakeFrame();
  Select(FSub);
  EXPECT_TRUE(FFrame->ActDBAddFile->isEnabled());
  FFrame->NewFolder();
  ASSERT_EQ(FFrame->FolderEditor->parentWidget(), FFrame->p_write);
  EXPECT_FALSE(FFrame->p_write->isHidden());
  EXPECT_TRUE(FFrame->p_read->isHidden());
  FFrame->FolderEditor->e_name->e_text->setText(QStringLiteral("Новая папка"));
  FFrame->FolderEditor->bb_yes_nobb_yesClick();
  EXPECT_TRUE(FFrame->p_write->isHidden());
  EXPECT_FALSE(FFrame->p_read->isHidden());
  const TkvDBFile* made = FFrame->SelectedFile();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Name, QStringLiteral("Новая папка"));
  EXPECT_EQ(made->GetParentID(), FSub);
  const QString id = made->ID;

  // a root folder keeps its name; this one is renamed in the write panel
  Select(FRoot);
  EXPECT_FALSE(FFrame->ActDBFileEdit->isEnabled());
  Select(id);
  ASSERT_TRUE(FFrame->ActDBFileEdit->isEnabled());
  FFrame->ActDBFileEdit->trigger();
  ASSERT_EQ(FFrame->FolderEditor->parentWidget(), FFrame->p_write);
  EXPECT_EQ(FFrame->FolderEditor->e_name->e_text->text(), QStringLiteral("Новая папка"));
  FFrame->FolderEditor->e_name->e_text->setText(QStringLiteral("Архив"));
  FFrame->FolderEditor->bb_yes_nobb_yesClick();
  ASSERT_NE(FFrame->SelectedFile(), nullptr);
  EXPECT_EQ(FFrame->SelectedId(), id);
  EXPECT_EQ(FFrame->SelectedFile()->Name, QStringLiteral("Архив"));
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(WorkDirTest, CalculationIsCreatedSavedShownLaterAndReloadedAfterAServerChange) {
  const QString other = AddRow(QStringLiteral("Другой"), FSub, 3);
  MakeFrame();
  Select(other);  // a calculation selected: the new one goes into its folder
  TkvCalculation* made = FFrame->NewCalc(3, QString());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->ParentID(), FSub);
  EXPECT_TRUE(made->Editing());
  EXPECT_EQ(FFrame->CurrentCalc, made);
  ASSERT_NE(made->Control(), nullptr);
  auto* editor = qobject_cast<QWidget*>(made->Control()->GetControl());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->parentWidget(), FFrame->p_write);

  made->SetName(QStringLiteral("Склад"));
  static_cast<TkvTestFieldCalc*>(made)->Param = QStringLiteral("p1");
  made->Save(false);
  ASSERT_TRUE(WaitThreads());
  ASSERT_FALSE(made->ID().isEmpty());
  // saved: the tree was reloaded and the new file selected
  ASSERT_NE(FFrame->SelectedFile(), nullptr);
  EXPECT_EQ(FFrame->SelectedId(), made->ID());
  EXPECT_EQ(FFrame->SelectedFile()->Name, QStringLiteral("Склад"));
  if (made->Editing()) made->CancelEdit();
  ASSERT_TRUE(WaitThreads());
  const QString id = made->ID();
  // the first show binds it to the file's stamps (it reloads once: the save left it none)
  ASSERT_TRUE(QTest::qWaitFor([this] { return !FFrame->TimerShowFile->isActive(); }, 3000));
  ASSERT_TRUE(WaitThreads());

  // another file, then back: after 500 ms the open calculation shows without a load
  auto* calc = static_cast<TkvTestFieldCalc*>(FCalcs->FindByID(id));
  ASSERT_EQ(calc, made);
  Select(other);
  EXPECT_EQ(FFrame->ShownControl, nullptr);
  WaitShow();
  EXPECT_EQ(FFrame->ShownControl, nullptr);  // never opened: the information panel
  EXPECT_EQ(FCalcs->FindByID(other), nullptr);
  const int loads = calc->LoadDataCount;
  Select(id);
  EXPECT_EQ(FFrame->ShownControl, nullptr);  // detached at once
  WaitShow();
  EXPECT_EQ(FFrame->ShownControl, editor);
  EXPECT_EQ(editor->parentWidget(), FFrame->p_calc);
  ASSERT_TRUE(WaitThreads());
  EXPECT_EQ(calc->LoadDataCount, loads);
  // the shown editor takes the panel's whole height, however little it needs
  FFrame->p_calc->layout()->activate();
  EXPECT_EQ(editor->height(), FFrame->p_calc->contentsRect().height());

  // its data stamp moves on the server: the next show reloads it in the background
  Sql(QStringLiteral("UPDATE sh_computing.tbl_kv_files SET time_change_calc = localtimestamp + interval '1 hour' "
                     "WHERE id = '%1'")
          .arg(id));
  FFrame->ReloadAndSelect(id);
  WaitShow();
  ASSERT_TRUE(WaitThreads());
  EXPECT_EQ(calc->LoadDataCount, loads + 1);

  // a change of the sharing stamp alone does not load it again
  Sql(QStringLiteral("UPDATE sh_computing.tbl_kv_files SET time_change_shared_files = localtimestamp WHERE id = '%1'").arg(id));
  FFrame->ReloadAndSelect(id);
  WaitShow();
  ASSERT_TRUE(WaitThreads());
  EXPECT_EQ(calc->LoadDataCount, loads + 1);
  EXPECT_EQ(calc->Stamps().SharedFiles, FFrame->SelectedFile()->SharedFilesChanged);
}

TEST_F(WorkDirTest, DoubleClickOpensAndAStartedCalculationCannotBeEdited) {
  const QString id = AddRow(QStringLiteral("Склад"), FSub, 3);
  Sql(QStringLiteral("INSERT INTO %1.tbl_calcs_c (id, name, description, param) VALUES ('%2', 'Склад', '', 'x')")
          .arg(FSchema, id));
  MakeFrame();
  Select(id);
  EXPECT_FALSE(FFrame->ActDBFileEdit->isEnabled());  // not opened yet
  FFrame->DBFileTreeViewDblClick();
  TkvCalculation* calc = FCalcs->FindByID(id);
  ASSERT_NE(calc, nullptr);
  ASSERT_TRUE(WaitThreads());
  EXPECT_EQ(calc->State(), csReady);
  EXPECT_EQ(static_cast<TkvTestFieldCalc*>(calc)->Param, QStringLiteral("x"));
  ASSERT_NE(FFrame->ShownControl, nullptr);
  EXPECT_EQ(FFrame->ShownControl->parentWidget(), FFrame->p_calc);
  FFrame->UpdateActions();
  ASSERT_TRUE(FFrame->ActDBFileEdit->isEnabled());
  FFrame->ActDBFileEdit->trigger();
  ASSERT_TRUE(WaitThreads());
  EXPECT_TRUE(calc->Editing());
  EXPECT_EQ(FFrame->ShownControl->parentWidget(), FFrame->p_write);
  calc->CancelEdit();
  ASSERT_TRUE(WaitThreads());
  EXPECT_EQ(FFrame->ShownControl->parentWidget(), FFrame->p_calc);

  // started on the server: the edit action stays off
  Sql(QStringLiteral("UPDATE sh_computing.tbl_kv_files SET id_last_status = 1 WHERE id = '%1'").arg(id));
  FFrame->ReloadAndSelect(id);
  WaitShow();
  ASSERT_TRUE(WaitThreads());
  ASSERT_NE(FFrame->ShownControl, nullptr);
  FFrame->UpdateActions();
  EXPECT_FALSE(FFrame->ActDBFileEdit->isEnabled());
  FFrame->OpenEditor();
  ASSERT_TRUE(WaitThreads());
  EXPECT_FALSE(calc->Editing());
}

// Mend: the nodes go before the list frees its files, so a failed load leaves an empty
// tree (the original kept nodes on freed files and crashed at the next paint).
TEST_F(WorkDirTest, FailedLoadEmptiesTheTree) {
  AddRow(QStringLiteral("Склад"), FSub, 3);
  MakeFrame();
  ASSERT_GT(FFrame->DBFiles->model()->rowCount(), 0);
  FFrame->DBFiles->expandAll();
  Select(FSub);
  // a parent link that does not hold
  Sql(QStringLiteral("UPDATE sh_computing.tbl_kv_files SET id_parent = '%1' WHERE id = '%2'")
          .arg(QUuid::createUuid().toString(QUuid::WithoutBraces), FSub));
  EXPECT_THROW(FFrame->ReloadAndSelect(FSub), std::exception);
  EXPECT_EQ(FFrame->DBFiles->model()->rowCount(), 0);
  EXPECT_EQ(FFrame->SelectedFile(), nullptr);
  FFrame->DBFiles->viewport()->repaint();
  (void)FFrame->grab();
  EXPECT_FALSE(FFrame->PanelFileInfo->isVisible());
}

TEST_F(WorkDirTest, ReadOnlyFolderTakesNothingNew) {
  FOther = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QString shared = AddRow(QStringLiteral("Чужая"), QString(), 0, FOther);
  const QString inside = AddRow(QStringLiteral("Чужой расчёт"), shared, 3, FOther);
  Sql(QStringLiteral("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user, write) VALUES ('%1', '%2', false), "
                     "('%3', '%2', false)")
          .arg(shared, FUser, inside));
  MakeFrame();
  for (const QString& id : {shared, inside}) {
    Select(id);
    EXPECT_FALSE(FFrame->ActDBAddFile->isEnabled());
    EXPECT_TRUE(FFrame->DBFilesReadOnly);
    // mend: the newer kinds refuse a read-only folder as the older ones do
    EXPECT_EQ(FFrame->NewCalc(3, QString()), nullptr);
    FFrame->NewFolder();
    EXPECT_TRUE(FFrame->p_write->isHidden());
  }
  EXPECT_EQ(FCalcs->Count(), 0);
  FFrame->DBFiles->selectionModel()->clear();
  EXPECT_TRUE(FFrame->DBFilesReadOnly);
  EXPECT_FALSE(FFrame->ActDBAddFile->isEnabled());
  Select(FSub);
  EXPECT_FALSE(FFrame->DBFilesReadOnly);
}

TEST_F(WorkDirTest, SearchFindsAPastedIdOrAName) {
  const QString a = AddRow(QStringLiteral("Склад"), FSub, 3);
  const QString b = AddRow(QStringLiteral("Цех"), FSub, 3);
  MakeFrame();
  Select(FRoot);
  Tfr_kv_Search* search = FFrame->DBSearch;
  search->SearchDelay = 0;
  FFrame->ActSearch->trigger();
  EXPECT_FALSE(search->isHidden());
  search->Edit->setText(b.toUpper());
  search->Search();
  EXPECT_EQ(FFrame->SelectedId(), b);
  search->Edit->setText(QStringLiteral("скла"));
  search->Search();
  EXPECT_EQ(FFrame->SelectedId(), a);
  // a part of an id is only a name
  search->Edit->setText(a.left(8));
  search->Search();
  EXPECT_EQ(FFrame->SelectedId(), a);
}

TEST_F(WorkDirTest, InsertMenuShowsPermittedRegisteredKinds) {
  MakeFrame();
  EXPECT_TRUE(FFrame->n_folder->isVisible());
  EXPECT_TRUE(FFrame->InsertItem(3)->isVisible());
  EXPECT_FALSE(FFrame->n_calc_pol_model->isVisible());
  EXPECT_FALSE(FFrame->InsertItem(15)->isVisible());  // not permitted
  EXPECT_FALSE(FFrame->InsertItem(10)->isVisible());  // permitted, but no model in this build
  EXPECT_TRUE(FFrame->MenuCreateFromFile->isVisible());
  RegisterKvCalcKind({10, QStringLiteral("TF_CALC_ES_FSD"), {}, {}, QStringLiteral("Vizedav-ЭК (декларация)"),
                      [](TkvCalcCollection* owner) -> TkvCalculation* { return new TkvTestFieldCalc(owner); }, {}});
  FFrame->UpdateConnectionState();
  EXPECT_TRUE(FFrame->InsertItem(10)->isVisible());
  UnregisterKvCalcKind(10);
  FAccess->SetFileTypeByName(QStringLiteral("TF_FOLDER"), false);
  FFrame->UpdateConnectionState();
  EXPECT_FALSE(FFrame->n_folder->isVisible());
}

// Mend: "Создать расчёт из файла..." on a file that holds no calculation of a known kind
// says why and creates nothing (the Part leaves it silent or lets the reader's error out).
TEST_F(WorkDirTest, CreatingFromAFileThatOpensNothingSaysWhy) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::vector<kvtest::TkvUnopenedFile> files = kvtest::KvTestUnopenedFiles();
  for (const kvtest::TkvUnopenedFile& f : files) ASSERT_TRUE(kvtest::WriteKvTestArchive(dir.filePath(f.Name), f.Entries));
  {
    QFile text(dir.filePath(QStringLiteral("текст.krrtef")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a calculation");
  }
  files.push_back({QStringLiteral("текст.krrtef"), {}, QString()});  // not an archive: the reader's words
  QString chosen;
  const auto oldAsk = std::exchange(Tfr_files_::OnAskOpenFile,
                                    [&](QWidget*, const QString&, const QString&, const QString&) { return chosen; });
  const auto restore = qScopeGuard([&] { Tfr_files_::OnAskOpenFile = oldAsk; });
  MakeFrame();
  Select(FSub);
  for (const kvtest::TkvUnopenedFile& f : files) {
    SCOPED_TRACE(f.Name.toStdString());
    chosen = dir.filePath(f.Name);
    FErrors.clear();
    FFrame->MenuCreateFromFile->trigger();
    EXPECT_EQ(FFrame->CurrentCalc, nullptr);
    EXPECT_EQ(FCalcs->Count(), 0);
    ASSERT_EQ(FErrors.size(), 1);
    const QString told = kvsFileNotOpened.arg(QDir::toNativeSeparators(chosen), f.Why);
    if (f.Why.isEmpty())
      EXPECT_TRUE(FErrors[0].startsWith(told) && FErrors[0].size() > told.size()) << FErrors[0].toStdString();
    else
      EXPECT_EQ(FErrors[0], told);
  }
}

TEST_F(WorkDirTest, TabsAndSplitterKeepTheirPlaces) {
  KvApplication()->Params()->WriteInteger(QStringLiteral("Files"), QStringLiteral("OpenedTab"), 7);
  KvApplication()->Params()->WriteInteger(QStringLiteral("Files"), QStringLiteral("Width"), 250);
  FFrame = std::make_unique<Tfr_files_>();
  FFrame->resize(1073, 474);
  FFrame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(FFrame.get()));
  EXPECT_EQ(FFrame->Tabs->currentWidget(), FFrame->TabDBFiles);  // 7 of two pages
  const int width = FFrame->Tabs->width();
  EXPECT_NEAR(width, 250, 2);
  FFrame->i_Splitter1Click();
  QApplication::processEvents();
  EXPECT_EQ(FFrame->Tabs->width(), 1);
  FFrame->i_Splitter1Click();
  QApplication::processEvents();
  EXPECT_EQ(FFrame->Tabs->width(), width);
  FFrame->Tabs->setCurrentWidget(FFrame->TabLocalFiles);
  EXPECT_EQ(KvApplication()->Params()->ReadInteger(QStringLiteral("Files"), QStringLiteral("OpenedTab"), -1), 0);
}

TEST_F(WorkDirTest, OfflineShowsTheConnectPanelAndTheLocalTab) {
  KvApplication()->SetConnected(false);
  KvApplication()->SetOffline(true);
  FFrame = std::make_unique<Tfr_files_>();
  FFrame->resize(1073, 474);
  FFrame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(FFrame.get()));
  EXPECT_EQ(FFrame->Tabs->currentWidget(), FFrame->TabLocalFiles);
  FFrame->Tabs->setCurrentWidget(FFrame->TabDBFiles);
  QApplication::processEvents();
  EXPECT_TRUE(FFrame->ConnectPanel->isVisible());
  EXPECT_FALSE(FFrame->DBFiles->isVisible());
  EXPECT_FALSE(FFrame->ActSearch->isEnabled());
  const QRect panel = FFrame->ConnectPanel->geometry();
  const QSize room = FFrame->ConnectPanel->parentWidget()->size();
  EXPECT_NEAR(panel.center().x(), room.width() / 2, 2);
  int prepared = 0;
  KvApplication()->OnPrepareConnection = [&](QObject*) { ++prepared; };
  FFrame->ConnectButton->click();
  EXPECT_EQ(prepared, 1);
  KvApplication()->OnPrepareConnection = nullptr;
}

// A notification 7 for a calculation loaded from the server leaves the view alone; for a new
// one it drops it from view.
TEST_F(WorkDirTest, CancelledNewCalculationLeavesTheView) {
  MakeFrame();
  Select(FSub);
  TkvCalculation* made = FFrame->NewCalc(3, QString());
  ASSERT_NE(made, nullptr);
  EXPECT_FALSE(FFrame->p_write->isHidden());
  made->CancelEdit();
  ASSERT_TRUE(WaitThreads());
  EXPECT_EQ(FFrame->CurrentCalc, nullptr);
  EXPECT_EQ(FFrame->ShownControl, nullptr);
  EXPECT_TRUE(FFrame->p_write->isHidden());
  EXPECT_FALSE(FFrame->PanelFileInfo->isHidden());
}

TEST_F(WorkDirTest, Screenshot) {
  const QString a = AddRow(QStringLiteral("Склад готовой продукции"), FSub, 3);
  AddRow(QStringLiteral("Цех №2"), FSub, 3);
  AddRow(QStringLiteral("Административный корпус"), FRoot, 0);
  MakeFrame();
  Select(a);
  QApplication::processEvents();
  EXPECT_EQ(kvtest::ClippedTexts(FFrame->PanelFileInfo), QStringList());
  const QImage shot = kvtest::Snapshot(FFrame.get());
  EXPECT_TRUE(kvtest::CompareWithReference(shot, QStringLiteral("shell/working_directory")));
}

}  // namespace workdir_test

namespace workdir_test {

// At the program's end the file list and the calculation collection may go before the frame.
TEST_F(WorkDirTest, OutlivesTheFileListAndTheCollection) {
  const QString id = AddRow(QStringLiteral("Склад"), FSub, 3);
  Sql(QStringLiteral("INSERT INTO %1.tbl_calcs_c (id, name, description, param) VALUES ('%2', 'Склад', '', 'x')")
          .arg(FSchema, id));
  MakeFrame();
  Select(id);
  FFrame->DBFileTreeViewDblClick();
  ASSERT_TRUE(WaitThreads());
  ASSERT_NE(FFrame->CurrentCalc, nullptr);
  KvApplication()->SetCalculationsService(nullptr);
  FCalcs.reset();
  EXPECT_EQ(FFrame->CurrentCalc, nullptr);
  EXPECT_EQ(FFrame->ShownControl, nullptr);
  KvApplication()->SetFileTableService(nullptr);
  FTable.reset();
  EXPECT_EQ(FFrame->FileTable, nullptr);
  EXPECT_EQ(FFrame->DBFiles->model()->rowCount(), 0);
  (void)FFrame->grab();
  FFrame.reset();
}

}  // namespace workdir_test

namespace workdir_test {

// The id of the selected file lives in the list the reload frees.
TEST_F(WorkDirTest, ReloadKeepsTheSelection) {
  const QString id = AddRow(QStringLiteral("Склад"), FSub, 5);
  MakeFrame();
  Select(id);
  FFrame->ActDBFileReload->trigger();
  EXPECT_EQ(FFrame->SelectedId(), id);
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join(QLatin1Char('\n')).toStdString();
}

}  // namespace workdir_test

namespace workdir_test {

TEST_F(WorkDirTest, InformationPanelAndToolBarFitAtDesktopFontSizes) {
  const QString id = AddRow(QStringLiteral("Склад готовой продукции"), FSub, 3);
  Sql(QStringLiteral("UPDATE sh_computing.tbl_kv_files SET id_last_status = 3 WHERE id = '%1'").arg(id));
  TkvDBFileTable::SetStatusTextProvider([](int, int) { return QStringLiteral("Расчёт успешно завершён"); });
  const auto reset = qScopeGuard([] { TkvDBFileTable::SetStatusTextProvider(nullptr); });
  kvtest::AtDesktopFontSizes([&](double points) {
    SCOPED_TRACE(points);
    MakeFrame();
    FFrame->resize(KvScaled(1073, FFrame.get()), KvScaled(474, FFrame.get()));
    Select(id);
    QApplication::processEvents();
    EXPECT_EQ(FFrame->FileInfoStatusText->GetText(), QStringLiteral("Расчёт успешно завершён"));
    EXPECT_EQ(kvtest::ClippedTexts(FFrame->PanelFileInfo), QStringList());
    EXPECT_EQ(kvtest::ClippedTexts(FFrame->TabDBFiles), QStringList());
    FFrame.reset();
  });
}

}  // namespace workdir_test
