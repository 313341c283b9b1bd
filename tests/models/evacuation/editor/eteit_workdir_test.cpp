// The individual-flow kind through the working directory as the demo user: the insert menu
// makes a new calculation in the editor, the user's atrium opens read-only, goes into edit
// mode, takes parameter edits live and saves them to the server, the colleague's computed
// cinema opens read-only with its results, statistics and reports pages.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QTimer>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QRegularExpression>
#include <QDir>
#include <QScopeGuard>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include "kv_test_eteit_editor.h"
#include "models/evacuation/editor/kv_f_eteitreportorder.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "calc/gui/kv_calcsavedestination.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitlinkedit.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitpeopleview.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitpersonedit.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitplotedit.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitprojections.h"
#include "models/evacuation/rescue/gui/kv_fr_etsmodeledit.h"
#include "models/evacuation/rescue/gui/kv_fr_etsplotedit.h"
#include "models/evacuation/rescue/kv_etsitems.h"
#include "models/evacuation/rescue/kv_etsmodel.h"
#include "models/evacuation/rescue/kv_etspeople.h"
#include "core/kv_errorlist.h"
#include "ui/kv_fr_dbcombobox.h"
#include "ui/kv_fr_tools.h"
#include "ui/kv_gridview.h"
#include "models/evacuation/eteit/kv_eteitlinks.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "shell/workdir/kv_fr_localfileexplorer.h"
#include "ui/kv_dbgridlink.h"
#include "models/network/gui/u_fr_net_model.h"
#include "models/network/gui/u_rudoded_mem_net_model.h"
#include "models/legacy/u_j_functions.h"
#include "models/evacuation/editor/kv_fr_eteitplotspage.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitresultview.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitstatistics.h"
#include "shell/plugin/kv_fr_nve_calc_control.h"
#include "shell/workdir/u_fr_files_shared.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_fr_textedit.h"

namespace eteit_workdir_test {

using kvtest::EteItEditorTest;

bool PageShown(TFr_kv_EteIt_ModelEdit* editor, QWidget* page) { return editor->IsPageVisible(page); }

// Replaces the edit's text as a user does: select all, type.
void Retype(TFr_kv_Edit* edit, const QString& text) {
  QLineEdit* line = edit->Edit();
  line->setFocus();
  line->selectAll();
  QTest::keyClick(line, Qt::Key_Delete);
  QTest::keyClicks(line, text);
}

TEST_F(EteItEditorTest, InsertMenuMakesANewCalculationInTheEditor) {
  MakeFrame();
  QAction* item = FFrame->InsertItem(TkvEteItModel::KindCode);
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->isVisible());
  EXPECT_EQ(item->objectName(), QStringLiteral("MenuAddEteItModel"));
  EXPECT_EQ(item->text(), QStringLiteral("Vizedav-ЭВ (индивидуально-поточная модель)"));

  Select(FRoot);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !FFrame->TimerShowFile->isActive(); }, 3000));
  item->trigger();
  ASSERT_TRUE(WaitCalcThreads());
  ASSERT_TRUE(QTest::qWaitFor([this] { return FFrame->ShownControl != nullptr; }, 5000));
  auto* editor = dynamic_cast<TFr_kv_EteIt_ModelEdit*>(FFrame->ShownControl);
  ASSERT_NE(editor, nullptr);
  TkvEteItModel* calc = editor->GetModel();
  ASSERT_NE(calc, nullptr);
  ASSERT_TRUE(WaitServing([calc] { return calc->State() == csReady; }, 20000));
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
  EXPECT_TRUE(calc->Editing());
  EXPECT_FALSE(editor->IsReadOnly());
  EXPECT_EQ(calc->ParentID(), FRoot);
  // kept on the server from its first save on
  EXPECT_TRUE(calc->IsNew());
  // a new calculation: the editing pages, no strip, no results
  EXPECT_TRUE(editor->EditPanel->isVisibleTo(editor));
  EXPECT_TRUE(editor->BtnSaveAs->isVisibleTo(editor->EditPanel));
  EXPECT_FALSE(editor->CalcStatusStrip->isVisibleTo(editor));
  EXPECT_FALSE(PageShown(editor, editor->TabResults));
  EXPECT_FALSE(PageShown(editor, editor->TabReports));
  EXPECT_TRUE(PageShown(editor, editor->TabMap));
  EXPECT_TRUE(PageShown(editor, editor->TabErrors));
  // the defaults shown with their captions
  EXPECT_EQ(editor->CountStep->CheckBox()->text(), QStringLiteral("По умолчанию (%1 мин)").arg(kvDouble(0.0001).ToText()));
  EXPECT_EQ(editor->MaxCalcTime->CheckBox()->text(), QStringLiteral("По умолчанию (60 мин)"));
  EXPECT_EQ(editor->T0->CheckBox()->text(), QStringLiteral("По умолчанию (0 мин)"));
  // without plots it is refused: one blocking entry on the plots table
  int blocking = 0;
  for (int i = 0; i < calc->Errors()->Count(); ++i)
    if (calc->Errors()->GetItem(i)->Text() == QStringLiteral("Расчёт не содержит участков эвакуации")) {
      ++blocking;
      EXPECT_EQ(calc->Errors()->GetItem(i)->Level(), 4);
      EXPECT_EQ(calc->Errors()->GetItem(i)->Control(), editor->PlotsPage->PlotsTableView);
    }
  EXPECT_EQ(blocking, 1);
  calc->CancelEdit();
  ASSERT_TRUE(WaitCalcThreads());
}

TEST_F(EteItEditorTest, OwnAtriumOpensReadOnlyThenSavesEditedParameters) {
  MakeFrame();
  const QString id = FDemo->Id(kvtest::kDemoAtrium);
  TFr_kv_EteIt_ModelEdit* editor = OpenInWorkDir(id);
  ASSERT_NE(editor, nullptr);
  TkvEteItModel* calc = editor->GetModel();
  ASSERT_NE(calc, nullptr);
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
  EXPECT_TRUE(editor->IsReadOnly());
  EXPECT_EQ(editor->CalcName->GetText(), QStringLiteral("Эвакуация из атриума"));
  EXPECT_GT(calc->Plots->GetCount(), 0);
  // not started: the strip with the start button and the export beside it
  Tu_fr_nve_calc_control_* strip = editor->CalcStatusStrip;
  EXPECT_TRUE(strip->isVisibleTo(editor));
  EXPECT_TRUE(strip->bb_start->isVisibleTo(strip));
  EXPECT_EQ(strip->bb_export->x(), strip->bb_start->x() + strip->bb_start->width() + 2);
  EXPECT_FALSE(strip->l_last_status->isVisibleTo(strip));
  EXPECT_FALSE(strip->l_fire_time_second->isVisibleTo(strip));
  EXPECT_EQ(strip->l_fire_time_second->text(), QStringLiteral("<нет данных>"));
  EXPECT_TRUE(PageShown(editor, editor->TabShared));
  EXPECT_TRUE(editor->pc_calc->isTabVisible(editor->pc_calc->indexOf(editor->TabDataSnapShots)));
  EXPECT_FALSE(PageShown(editor, editor->TabResults));
  EXPECT_FALSE(PageShown(editor, editor->TabReports));
  EXPECT_TRUE(PageShown(editor, editor->TabMap));
  EXPECT_TRUE(PageShown(editor, editor->TabStatistic));
  // the rescue of a person of limited mobility is in the demo
  ASSERT_TRUE(QTest::qWaitFor([editor] { return editor->IsPageVisible(editor->TabSalvation); }, 3000));
  EXPECT_NE(editor->SalvationEdit, nullptr);
  EXPECT_TRUE(editor->T0->GetReadOnly());

  // into edit mode through the working directory's action
  FFrame->ActDBFileEdit->trigger();
  ASSERT_TRUE(WaitCalcThreads());
  ASSERT_TRUE(WaitServing([calc] { return calc->Editing() && calc->State() == csReady; }, 20000));
  EXPECT_FALSE(editor->IsReadOnly());
  EXPECT_FALSE(strip->isVisibleTo(editor));
  EXPECT_FALSE(PageShown(editor, editor->TabShared));
  EXPECT_FALSE(editor->T0->GetReadOnly());
  // the step stays the default without the user's step right
  EXPECT_TRUE(editor->CountStep->GetReadOnly());
  EXPECT_TRUE(editor->p_after_calc_mode->isEnabled());

  // t0 goes into the calculation at once; the plots table waits for its page
  editor->Tabs->setCurrentWidget(editor->th_calc);
  editor->pc_calc->setCurrentWidget(editor->th_calc_settings);
  Retype(editor->T0, QStringLiteral("1.5"));
  ASSERT_FALSE(calc->t0.IsNull());
  EXPECT_DOUBLE_EQ(calc->t0.Value(), 1.5);
  EXPECT_TRUE(editor->PlotsChanged);
  EXPECT_FALSE(editor->T0->IsChecked());
  editor->Tabs->setCurrentWidget(editor->TabPlots);
  EXPECT_FALSE(editor->PlotsChanged);
  editor->Tabs->setCurrentWidget(editor->th_calc);
  Retype(editor->MaxCalcTime, QStringLiteral("45"));
  QTest::mouseClick(editor->rb_after_calc_mode_NOTSEND, Qt::LeftButton);
  EXPECT_EQ(editor->GetAfterCalcMode(), QStringLiteral("NOTHING"));
  // Cyrillic cannot be typed through key events: put in as an input method would
  editor->CalcName->Edit()->selectAll();
  editor->CalcName->Edit()->insert(QStringLiteral("Атриум, вариант 2"));

  {
    // the demo's remarks (level 2 and 3) let the save go on
    TErrorDialogClicker clicker(true);
    QTest::mouseClick(editor->BtnSave, Qt::LeftButton);
    ASSERT_TRUE(WaitCalcThreads());
  }
  // blocking entries none: the save went on over the demo's remarks
  EXPECT_LE(calc->Errors()->MaxLevel(), 3);
  // the demo's underlay picture is not on the stand-in: the user is asked and goes on
  EXPECT_EQ(FQuestions.size(), 1) << FQuestions.join('\n').toStdString();
  EXPECT_TRUE(FQuestions.value(0).contains(QStringLiteral("(Этаж"))) << FQuestions.join('\n').toStdString();
  ASSERT_TRUE(WaitServing([calc] { return !calc->Editing() && calc->State() == csReady; }, 30000));
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
  const QString row = Value(
      QStringLiteral("SELECT concat_ws('|', t0, max_calc_time, after_calc_mode) FROM sh_computing_ete_it.tbl_calcs_c "
                     "WHERE id = '%1'")
          .arg(id));
  EXPECT_EQ(row, QStringLiteral("1.5|45|NOTHING"));
  EXPECT_EQ(Value(QStringLiteral("SELECT name FROM sh_computing.tbl_kv_files WHERE id = '%1'").arg(id)),
            QStringLiteral("Атриум, вариант 2"));
  EXPECT_TRUE(editor->IsReadOnly());
  // saved and ready again: the strip, sharing and versions come back without a reload
  EXPECT_TRUE(strip->isVisibleTo(editor));
  EXPECT_TRUE(strip->bb_start->isVisibleTo(strip));
  EXPECT_TRUE(PageShown(editor, editor->TabShared));
  EXPECT_TRUE(editor->pc_calc->isTabVisible(editor->pc_calc->indexOf(editor->TabDataSnapShots)));
}

TEST_F(EteItEditorTest, ColleaguesComputedCinemaOpensReadOnlyWithResultsInTheSharedView) {
  const QString id = FDemo->Id(kvtest::kDemoCinema);
  Tfr_files_shared_ shared;
  shared.resize(1280, 800);
  shared.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&shared));
  shared.SelectFile(id);
  ASSERT_EQ(shared.SelectedId(), id);
  ASSERT_TRUE(WaitCalcThreads());
  TkvCalculation* found = shared.Collection()->FindByID(id);
  ASSERT_NE(found, nullptr);
  ASSERT_TRUE(WaitServing([found] { return found->State() == csReady; }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([&shared] { return shared.ShownControl != nullptr; }, 5000));
  auto* editor = dynamic_cast<TFr_kv_EteIt_ModelEdit*>(shared.ShownControl);
  ASSERT_NE(editor, nullptr);
  TkvEteItModel* calc = editor->GetModel();
  ASSERT_EQ(calc, found);
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
  EXPECT_TRUE(editor->IsReadOnly());
  EXPECT_TRUE(calc->IsShared());
  EXPECT_TRUE(calc->HasResults());
  // opened from the shared list: no sharing and no versions page; computed, so the strip
  EXPECT_FALSE(PageShown(editor, editor->TabShared));
  EXPECT_FALSE(editor->pc_calc->isTabVisible(editor->pc_calc->indexOf(editor->TabDataSnapShots)));
  Tu_fr_nve_calc_control_* strip = editor->CalcStatusStrip;
  EXPECT_TRUE(strip->isVisibleTo(editor));
  EXPECT_FALSE(strip->bb_start->isVisibleTo(strip));
  EXPECT_EQ(strip->bb_export->x(), strip->bb_start->x());
  EXPECT_TRUE(strip->l_last_status->isVisibleTo(strip));
  EXPECT_TRUE(strip->l_fire_time_second->isVisibleTo(strip));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(strip->l_fire_time_second->text()).hasMatch())
      << strip->l_fire_time_second->text().toStdString();
  // the status caption ends where the evacuation-time caption ends
  EXPECT_EQ(strip->l_last_status_caption->x() + strip->l_last_status_caption->width(),
            strip->l_fire_time_second_caption->x() + strip->l_fire_time_second_caption->width());
  EXPECT_EQ(editor->p_has_crowd->isVisibleTo(editor), calc->HasCongestion);
  ASSERT_TRUE(PageShown(editor, editor->TabResults));
  ASSERT_NE(editor->ResultView, nullptr);
  EXPECT_EQ(editor->ResultView->Calculation(), calc);
  EXPECT_TRUE(PageShown(editor, editor->TabReports));
  EXPECT_TRUE(PageShown(editor, editor->TabStatistic));
  editor->Tabs->setCurrentWidget(editor->TabStatistic);
  EXPECT_EQ(editor->Statistic->Model(), calc);
  if (calc->HasCongestion) {
    QTest::mouseClick(editor->l_warning, Qt::LeftButton);
    EXPECT_EQ(editor->Tabs->currentWidget(), editor->TabResults);
    EXPECT_TRUE(editor->ResultView->OnlyCrowdView->isChecked());
  }
  ASSERT_TRUE(WaitCalcThreads());
}

// The user's copy of the cinema's inputs: started while the stand-in holds it (queued),
// released and computed, then read again: crowd warning, results, statistics and reports.
TEST_F(EteItEditorTest, StartedWhileHeldThenComputedAndReloadedWithResults) {
  const QString id = CinemaCopy();
  Sql(QStringLiteral("INSERT INTO sh_computing.tbl_stub_calc_hold (id_calc) VALUES ('%1')").arg(id));
  MakeFrame();
  TFr_kv_EteIt_ModelEdit* editor = OpenInWorkDir(id);
  ASSERT_NE(editor, nullptr);
  TkvEteItModel* calc = editor->GetModel();
  EXPECT_FALSE(calc->HasResults());
  EXPECT_FALSE(editor->IsPageVisible(editor->TabResults));
  Tu_fr_nve_calc_control_* strip = editor->CalcStatusStrip;
  ASSERT_TRUE(strip->bb_start->isVisible());
  {
    TErrorDialogClicker clicker(true);
    QTest::mouseClick(strip->bb_start, Qt::LeftButton);
    // the working directory reads its tree again and shows the file anew
    ASSERT_TRUE(QTest::qWaitFor([this] { return FFrame->TimerShowFile->isActive(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !FFrame->TimerShowFile->isActive(); }, 5000));
    editor = OpenInWorkDir(id);
    ASSERT_NE(editor, nullptr);
    calc = editor->GetModel();
    strip = editor->CalcStatusStrip;
    const bool started = WaitServing([calc] { return calc->StatusValue() == 1; }, 20000);
    for (int i = 0; !started && i < calc->Errors()->Count(); ++i)
      ADD_FAILURE() << calc->Errors()->GetItem(i)->Level() << " " << calc->Errors()->GetItem(i)->Text().toStdString();
    ASSERT_TRUE(started) << clicker.Shown << " status=" << calc->StatusValue() << " state=" << calc->State() << " " << FErrors.join(QLatin1Char(10)).toStdString() << " starting-visible=" << strip->bb_start->isVisible() << " editor-visible=" << editor->isVisible() << " shown=" << (FFrame->ShownControl == editor) << " strip=" << strip->isVisible() << " errs=" << calc->Errors()->Count() << " db=" << Value(QStringLiteral("SELECT coalesce(id_last_status, -1) FROM sh_computing.tbl_kv_files WHERE id = '%1'").arg(id)).toStdString();
  }
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
  EXPECT_EQ(strip->l_last_status->text(), QStringLiteral("Поставлен на исполнение"));
  EXPECT_TRUE(strip->l_last_status->isVisible());
  EXPECT_FALSE(strip->bb_start->isVisible());
  EXPECT_EQ(strip->bb_export->x(), strip->bb_start->x());

  // released: the stand-in's results stand, the status moves on
  Sql(QStringLiteral("DELETE FROM sh_computing.tbl_stub_calc_hold WHERE id_calc = '%1'").arg(id));
  Sql(QStringLiteral("SELECT sh_computing.fn_kv_calc_set_status('%1', 7)").arg(id));
  Sql(QStringLiteral("SELECT sh_computing.fn_kv_calc_set_status('%1', 3)").arg(id));
  // the user reads the calculation again
  editor->MenuReloadCalcData->trigger();
  ASSERT_TRUE(WaitServing([calc] { return calc->State() == csReady && calc->HasResults() && calc->DiedPeople; }, 30000));
  ASSERT_TRUE(WaitCalcThreads());
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
  EXPECT_TRUE(editor->IsPageVisible(editor->TabResults));
  EXPECT_TRUE(editor->IsPageVisible(editor->TabReports));
  EXPECT_TRUE(editor->IsPageVisible(editor->TabStatistic));
  ASSERT_NE(editor->ResultView, nullptr);
  // a thousand people through one door: a crowd
  EXPECT_TRUE(calc->HasCongestion);
  EXPECT_TRUE(editor->p_has_crowd->isVisible());
  EXPECT_TRUE(strip->l_fire_time_second->isVisible());
  EXPECT_EQ(strip->l_fire_time_second->text(), sec_to_time_str(static_cast<int>(calc->evac_time_second.Value())));
  editor->Tabs->setCurrentWidget(editor->TabStatistic);
  EXPECT_EQ(editor->Statistic->Model(), calc);
}

// A report subsection number that is no whole number stops the save on the notification
// page with the edit's own message; nothing goes to the server.
TEST_F(EteItEditorTest, BadReportNumberStopsTheSaveOnItsPage) {
  MakeFrame();
  const QString id = FDemo->Id(kvtest::kDemoAtrium);
  TFr_kv_EteIt_ModelEdit* editor = OpenForEditing(id);
  ASSERT_NE(editor, nullptr);
  TkvEteItModel* calc = editor->GetModel();
  QLineEdit* number = editor->ReportFormat->e_subSectionNumber->e_text;
  number->setFocus();
  number->selectAll();
  // the edit takes digits only: a number past the integer range
  QTest::keyClicks(number, QStringLiteral("99999999999"));
  ASSERT_EQ(number->text(), QStringLiteral("99999999999"));
  const QString before = Value(QStringLiteral("SELECT time_change_calc FROM sh_computing.tbl_kv_files WHERE id = '%1'").arg(id));
  {
    TErrorDialogClicker clicker(true);
    QTest::mouseClick(editor->BtnSave, Qt::LeftButton);
    ASSERT_TRUE(WaitCalcThreads());
  }
  EXPECT_FALSE(FErrors.isEmpty());
  EXPECT_TRUE(calc->Editing());
  EXPECT_EQ(editor->Tabs->currentWidget(), editor->th_calc);
  EXPECT_EQ(editor->pc_calc->currentWidget(), editor->th_report);
  EXPECT_EQ(Value(QStringLiteral("SELECT time_change_calc FROM sh_computing.tbl_kv_files WHERE id = '%1'").arg(id)),
            before);
  calc->CancelEdit();
  ASSERT_TRUE(WaitCalcThreads());
}

// A local ".kreteit" made through the local explorer's add action, saved beside the other
// files under its name and read back from its file, and opened from the tree.
TEST_F(EteItEditorTest, LocalFileMadeSavedAndReopened) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  MakeFrame();
  FFrame->Tabs->setCurrentWidget(FFrame->TabLocalFiles);
  TFr_kv_LocalFileExplorer* explorer = FFrame->LocalFiles;
  ASSERT_NE(explorer, nullptr);
  explorer->SetPath(dir.path());
  ASSERT_TRUE(QTest::qWaitFor([explorer, &dir] { return explorer->GetPath() == dir.path(); }, 5000));
  ASSERT_TRUE(explorer->ActAddEteItModel->isVisible());
  explorer->ActAddEteItModel->trigger();
  TkvCalculation* made = explorer->Calculation();
  ASSERT_NE(made, nullptr);
  auto* editor = dynamic_cast<TFr_kv_EteIt_ModelEdit*>(made->Control());
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(made->IsLocal());
  EXPECT_TRUE(editor->EditPanel->isVisibleTo(editor));
  // a local file has no status strip, no sharing and no versions
  EXPECT_FALSE(editor->CalcStatusStrip->isVisibleTo(editor));
  EXPECT_FALSE(editor->IsPageVisible(editor->TabShared));
  editor->CalcName->Edit()->selectAll();
  editor->CalcName->Edit()->insert(QStringLiteral("Локальный"));
  editor->T0->Edit()->selectAll();
  QTest::keyClicks(editor->T0->Edit(), QStringLiteral("2.5"));
  QTest::mouseClick(editor->BtnSave, Qt::LeftButton);
  ASSERT_TRUE(WaitCalcThreads());
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
  const QString path = QDir(dir.path()).filePath(QStringLiteral("Локальный.kreteit"));
  ASSERT_TRUE(QFileInfo::exists(path));
  EXPECT_FALSE(made->Editing());

  // read back from the file
  auto* copy = new TkvEteItModel();
  copy->LoadFromFile(path);
  EXPECT_EQ(copy->Name(), QStringLiteral("Локальный"));
  ASSERT_FALSE(copy->t0.IsNull());
  EXPECT_DOUBLE_EQ(copy->t0.Value(), 2.5);
  TkvCalculation::Free(copy);

  // and opened from the tree in the editor
  explorer->SetPath(path);
  ASSERT_TRUE(QTest::qWaitFor([explorer, &path] { return explorer->GetPath() == path; }, 5000));
  ASSERT_TRUE(WaitCalcThreads());
  TkvCalculation* opened = explorer->Calculation();
  ASSERT_NE(opened, nullptr);
  auto* shown = dynamic_cast<TFr_kv_EteIt_ModelEdit*>(opened->Control());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->CalcName->GetText(), QStringLiteral("Локальный"));
  EXPECT_EQ(shown->T0->GetText(), kvDouble(2.5).ToText());
}

// The user's atrium copied in the working directory and pasted into the local explorer: a
// ".kreteit" file that opens there with the atrium's data.
TEST_F(EteItEditorTest, ServerCalculationPastedIntoTheLocalExplorer) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const TkvSaveAsChooser old = SetKvSaveAsChooser([&dir](QWidget*, const TkvSaveAsRequest&, TkvSaveAsDestination& d) {
    d.Source = kvSourceLocal;
    d.LocalFolder = dir.path();
    return true;
  });
  const auto restore = qScopeGuard([old] { SetKvSaveAsChooser(old); });
  MakeFrame();
  const QString id = FDemo->Id(kvtest::kDemoAtrium);
  TFr_kv_EteIt_ModelEdit* source = OpenInWorkDir(id);
  ASSERT_NE(source, nullptr);
  const int plots = source->GetModel()->Plots->GetCount();
  FFrame->ActDBFileCopy->trigger();
  FFrame->Tabs->setCurrentWidget(FFrame->TabLocalFiles);
  TFr_kv_LocalFileExplorer* explorer = FFrame->LocalFiles;
  explorer->SetPath(dir.path());
  ASSERT_TRUE(QTest::qWaitFor([explorer, &dir] { return explorer->GetPath() == dir.path(); }, 5000));
  explorer->UpdateActions();
  ASSERT_TRUE(explorer->ActPaste->isEnabled());
  explorer->ActPaste->trigger();
  ASSERT_TRUE(WaitCalcThreads());
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
  const QStringList files = QDir(dir.path()).entryList({QStringLiteral("*.kreteit")}, QDir::Files);
  ASSERT_EQ(files.size(), 1) << files.join(' ').toStdString();
  const QString path = QDir(dir.path()).filePath(files[0]);
  ASSERT_TRUE(QTest::qWaitFor([explorer] { return explorer->Calculation() != nullptr; }, 5000));
  TkvCalculation* pasted = explorer->Calculation();
  EXPECT_EQ(pasted->FileName(), path);
  auto* editor = dynamic_cast<TFr_kv_EteIt_ModelEdit*>(pasted->Control());
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(WaitServing([pasted] { return pasted->State() == csReady; }, 20000));
  EXPECT_EQ(editor->GetModel()->Plots->GetCount(), plots);
  EXPECT_TRUE(editor->CalcName->GetText().startsWith(QStringLiteral("Эвакуация из атриума")));
}

// The checks' entries lead to the editor of their row: a plot's own editor, an opening's
// through the link that leads into it, a link's from its start plot.
TEST_F(EteItEditorTest, CheckEntriesOpenTheRightEditor) {
  MakeFrame();
  TFr_kv_EteIt_ModelEdit* editor = OpenInWorkDir(FDemo->Id(kvtest::kDemoAtrium));
  ASSERT_NE(editor, nullptr);
  TkvEteItModel* calc = editor->GetModel();
  // what the modal editor shows, then closed as the user closes it
  QString shownPlot, shownLink;
  QTimer closer;
  closer.setInterval(30);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    if (auto* plotEdit = modal->findChild<TFr_kv_PlotEdit*>(); plotEdit && plotEdit->Plot())
      shownPlot = plotEdit->Plot()->GetName();
    if (auto* linkEdit = modal->findChild<TFr_kv_PlotLinkEdit*>(); linkEdit && linkEdit->Link()) {
      T_kv_EteItPlotLink* link = linkEdit->Link();
      shownLink = (link->GetFromPlot() ? link->GetFromPlot()->GetName() : QString()) + QStringLiteral("->") +
                  (link->GetToPlot() ? link->GetToPlot()->GetName() : QString());
    }
    modal->close();
  });
  closer.start();
  const auto plotNamed = [calc](const QString& name) -> T_kv_EteItPlot* {
    for (int i = 0; i < calc->Plots->GetCount(); ++i)
      if (calc->Plots->GetItem(i)->GetName() == name) return static_cast<T_kv_EteItPlot*>(calc->Plots->GetItem(i));
    return nullptr;
  };

  // an entry of the check on the ramp: its plot's editor
  TkvError* entry = nullptr;
  for (int i = 0; i < calc->Errors()->Count(); ++i) {
    const QString section = calc->Errors()->GetItem(i)->SectionText();
    if ((section == QStringLiteral("Участок 6") || section.startsWith(QStringLiteral("Участок 6 ("))) &&
        calc->Errors()->GetItem(i)->OnGoTo())
      entry = calc->Errors()->GetItem(i);
  }
  ASSERT_NE(entry, nullptr);
  entry->GoToControl();
  EXPECT_EQ(shownPlot, QStringLiteral("6"));
  EXPECT_EQ(editor->Tabs->currentWidget(), editor->TabPlots);

  // the exit doorway: the link that leads into it
  T_kv_EteItPlot* exit = plotNamed(QStringLiteral("Выход 1"));
  ASSERT_NE(exit, nullptr);
  shownPlot.clear();
  editor->GoToPlot(exit);
  EXPECT_TRUE(shownPlot.isEmpty());
  EXPECT_EQ(shownLink, QStringLiteral("2->Выход 1"));

  // a link: from its start plot
  T_kv_EteItPlot* stairs = plotNamed(QStringLiteral("5"));
  ASSERT_NE(stairs, nullptr);
  ASSERT_NE(stairs->GetFirstOutputLink(), nullptr);
  shownLink.clear();
  editor->GoToLink(stairs->GetFirstOutputLink());
  EXPECT_EQ(shownLink, QStringLiteral("5->2"));
  EXPECT_EQ(editor->PlotsPage->PlotsTableView->GetDataLink()->GetCurrent(), stairs);
}

// The editors reached from the frame's pages in edit mode, each opened and closed as the
// user does: a person, a plot, a rescue plot, the typical projections catalogue.
TEST_F(EteItEditorTest, EditorsOpenFromThePages) {
  MakeFrame();
  TFr_kv_EteIt_ModelEdit* editor = OpenForEditing(FDemo->Id(kvtest::kDemoAtrium));
  ASSERT_NE(editor, nullptr);
  TkvEteItModel* calc = editor->GetModel();
  QStringList opened;
  QTimer closer;
  closer.setInterval(30);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    if (modal->findChild<TFr_kv_EteIt_PeopleEdit*>()) opened << QStringLiteral("person");
    if (modal->findChild<TFr_kv_PlotEdit*>()) opened << QStringLiteral("plot");
    if (modal->findChild<TFr_kv_SalvationPlotEdit*>()) opened << QStringLiteral("rescue plot");
    if (modal->findChild<TFr_kv_TypicalPeopleProjectionsTableView*>()) opened << QStringLiteral("projections");
    modal->close();
  });
  closer.start();

  editor->Tabs->setCurrentWidget(editor->TabPeoples);
  editor->AllPeoples->TableControl()->SetSelectedIndex(0);
  ASSERT_NE(editor->AllPeoples->SelectedPerson(), nullptr);
  QTest::mouseClick(editor->AllPeoples->BtnEditPeople, Qt::LeftButton);
  editor->Tabs->setCurrentWidget(editor->TabPlots);
  editor->PlotsPage->PlotsTableView->ActEdit->trigger();
  ASSERT_TRUE(editor->IsPageVisible(editor->TabSalvation));
  editor->Tabs->setCurrentWidget(editor->TabSalvation);
  ASSERT_NE(editor->SalvationEdit, nullptr);
  editor->SalvationEdit->PlotsTableView->ActEdit->trigger();
  editor->Tabs->setCurrentWidget(editor->th_calc);
  QTest::mouseClick(editor->TypicalProjections->BtnOpenTable(), Qt::LeftButton);
  EXPECT_EQ(opened, QStringList({QStringLiteral("person"), QStringLiteral("plot"), QStringLiteral("rescue plot"),
                                 QStringLiteral("projections")}));
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
  closer.stop();
  calc->CancelEdit();
  ASSERT_TRUE(WaitCalcThreads());
}

// An entry of the rescue checks leads to the rescue plot's editor on the rescue page, as a
// plot's entry leads to the plot's; "Перейти" on it went nowhere.
TEST_F(EteItEditorTest, RescueCheckEntriesOpenTheRescuePlotsEditor) {
  MakeFrame();
  TFr_kv_EteIt_ModelEdit* editor = OpenForEditing(FDemo->Id(kvtest::kDemoAtrium));
  ASSERT_NE(editor, nullptr);
  TkvEteItModel* calc = editor->GetModel();
  ASSERT_TRUE(calc->Rescue && !calc->Rescue->IsEmpty());
  ASSERT_GT(calc->Rescue->Plots()->GetCount(), 0);
  auto* plot = static_cast<TkvEtsPlot*>(calc->Rescue->Plots()->GetItem(0));
  plot->GetStaff()->Clear();
  editor->ExecuteCheckErrors();
  TkvError* entry = nullptr;
  for (int i = 0; i < calc->Errors()->Count(); ++i)
    if (calc->Errors()->GetItem(i)->Text() == QStringLiteral("На участке начала спасения отсутствует персонал"))
      entry = calc->Errors()->GetItem(i);
  ASSERT_NE(entry, nullptr);
  QStringList opened;
  QTimer closer;
  closer.setInterval(30);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    if (modal->findChild<TFr_kv_SalvationPlotEdit*>()) opened << QStringLiteral("rescue plot");
    modal->close();
  });
  closer.start();
  EXPECT_TRUE(entry->GoToControl());
  closer.stop();
  EXPECT_EQ(editor->Tabs->currentWidget(), editor->TabSalvation);
  EXPECT_EQ(editor->SalvationEdit->PlotsTableView->GetDataLink()->GetCurrent(), plot);
  EXPECT_EQ(opened, QStringList{QStringLiteral("rescue plot")});
  calc->CancelEdit();
  ASSERT_TRUE(WaitCalcThreads());
}

class EteItExportTest : public EteItEditorTest {
protected:
  void SetUp() override {
    EteItEditorTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (const char* type : {"TF_CALC_NET", "TF_CALC_NET_MS"}) FAccess->SetFileTypeByName(QString::fromLatin1(type));
    RegisterNetModelKind();
    RegisterNetMsModelKind();
  }
  void TearDown() override {
    if (FConn) {
      FFrame.reset();
      UnregisterKvLegacyCalcKind(5);
      UnregisterKvLegacyCalcKind(6);
    }
    EteItEditorTest::TearDown();
  }
};

// Export through the strip's menu into both network models: each target is made in the
// folder and opens in its network viewer.
TEST_F(EteItExportTest, ExportsIntoBothNetworkModels) {
  const QString id = CinemaCopy();
  MakeFrame();
  struct Case {
    bool Multi;
    int Type;
  } cases[] = {{false, 5}, {true, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Type);
    TFr_kv_EteIt_ModelEdit* editor = OpenInWorkDir(id);
    ASSERT_NE(editor, nullptr);
    QPushButton* button = editor->CalcStatusStrip->bb_export;
    ASSERT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([editor] { return editor->ExportMenu->isVisible(); }, 3000));
    // the menu opens below the button
    EXPECT_EQ(editor->ExportMenu->pos().y(),
              button->mapToGlobal(QPoint(0, button->y() + button->height() + 2)).y());
    EXPECT_GT(button->y(), 0);  // else the two readings of the offset agree and nothing is shown
    QAction* item = c.Multi ? editor->MenuExportToETMS : editor->MenuExportToET;
    editor->ExportMenu->hide();
    item->trigger();
    ASSERT_TRUE(WaitCalcThreads());
    EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
    const QString target = Value(QStringLiteral("SELECT id FROM sh_computing.tbl_kv_files WHERE id_user = '%1' AND "
                                                "i_id_file_type = %2 AND name = '%3'")
                                     .arg(FUser)
                                     .arg(c.Type)
                                     .arg(QStringLiteral("Кинотеатр, копия ( экспорт из ЭВ ИПМ)")));
    ASSERT_FALSE(target.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([this, target] { return FFrame->SelectedId() == target; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !FFrame->TimerShowFile->isActive(); }, 3000));
    if (!FFrame->ShownControl && FFrame->BtnOpenCurrentFile->isVisible())
      QTest::mouseClick(FFrame->BtnOpenCurrentFile, Qt::LeftButton);
    ASSERT_TRUE(WaitCalcThreads());
    ASSERT_TRUE(QTest::qWaitFor([this] { return FFrame->ShownControl != nullptr; }, 5000));
    EXPECT_EQ(dynamic_cast<TFr_kv_EteIt_ModelEdit*>(FFrame->ShownControl), nullptr);
    EXPECT_TRUE(QString::fromLatin1(FFrame->ShownControl->metaObject()->className()).contains(QStringLiteral("net")))
        << FFrame->ShownControl->metaObject()->className();
    FErrors.clear();
    if (c.Multi) continue;
    // and back: the network editor's export into this kind opens here with its plots
    auto* viewer = qobject_cast<Tfr_net_model_*>(FFrame->ShownControl);
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(viewer->Export_ETE_IT->isVisible());
    viewer->Export_ETE_IT->trigger();
    ASSERT_TRUE(WaitCalcThreads());
    EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
    const QString back = Value(QStringLiteral("SELECT id FROM sh_computing.tbl_kv_files WHERE id_user = '%1' AND "
                                              "i_id_file_type = 8 AND id <> '%2' ORDER BY time_change_calc DESC LIMIT 1")
                                   .arg(FUser, id));
    ASSERT_FALSE(back.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([this, back] { return FFrame->SelectedId().toLower() == back.toLower(); }, 5000));
    TFr_kv_EteIt_ModelEdit* imported = OpenInWorkDir(FFrame->SelectedId());
    ASSERT_NE(imported, nullptr);
    EXPECT_GT(imported->GetModel()->Plots->GetCount(), 0);
    EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
  }
}

}  // namespace eteit_workdir_test
