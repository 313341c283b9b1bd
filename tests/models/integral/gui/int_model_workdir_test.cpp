// The integral model's editor through the working directory: the insert menu, a new
// calculation in the write panel, a failed load in edit and view mode, the page state kept
// per calculation, and the scheme view of a calculation read from the cache.

#include <QFile>
#include <QPushButton>
#include <QScopeGuard>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextEdit>

#include "models/common/gui/kv_test_schemeview.h"
#include "models/common/gui/kv_uistatefile.h"
#include "models/integral/gui/u_fr_int_model.h"
#include "models/integral/gui/u_fr_int_model_report.h"
#include "models/integral/u_rudoded_int_model.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/integral/gui/u_rudoded_mem_int_model.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_clb.h"
#include "models/legacy/gui/u_fr_gb_cb.h"
#include "models/legacy/gui/u_fr_gb_clb.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_gb_edit_cb.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/gui/u_fr_gb_richedit.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "shell/plugin/kv_calckinds.h"
#include "shell/plugin/kv_fr_nve_calc_control.h"
#include <QLabel>
#include "shell/workdir/kv_test_workdir.h"
#include "kv_test_int_workdir.h"
#include "shell/workdir/u_fr_files_shared.h"
#include "db/kv_clusterlist.h"

#include <QComboBox>
#include <QToolButton>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeView>
#include <QApplication>
#include <QChartView>
#include <QTimer>
#include <QTemporaryDir>

#include "core/kv_application.h"
#include "support/kv_test_download.h"
#include "support/kv_web_stub.h"
#include "ui/kv_f_httpdownloadfile.h"
#include <QCheckBox>

#include "models/common/gui/kv_modeldialogs.h"
#include "models/integral/gui/u_f_int_model_report.h"
#include "ui/kv_stringgrid.h"

namespace {

TEST_F(IntModelWorkDirTest, NewCalculationOpensInTheWritePanelWithTheDefaults) {
  MakeFrame();
  ASSERT_TRUE(FFrame->InsertItem(1));
  EXPECT_TRUE(FFrame->InsertItem(1)->isVisible());
  Select(FSub);
  FFrame->NewLegacyCalc(1);
  EXPECT_FALSE(FFrame->p_write->isHidden());
  Tfr_int_model_* editor = WriteEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->calc_id.isEmpty());
  EXPECT_FALSE(editor->read_only);
  EXPECT_TRUE(editor->e_name->e_text->text().isEmpty());
  EXPECT_FALSE(editor->e_name->e_text->isReadOnly());
  EXPECT_TRUE(editor->re_description->re_text->toPlainText().isEmpty());
  EXPECT_TRUE(editor->rb_after_calc_mode_NOTIFY->isChecked());
  // the defaults; heat loss and completeness are worked out unless given
  EXPECT_EQ(editor->e_adiabat_value->e_text->text(), float_to_str(1.4));
  EXPECT_EQ(editor->e_critical_co->e_text->text(), float_to_str(0.00116));
  EXPECT_FALSE(editor->e_critical_co->e_text->isReadOnly());
  EXPECT_TRUE(editor->e_heat_loss_coeff->e_text->text().isEmpty());
  EXPECT_TRUE(editor->e_completeness_combustion_coeff->e_text->text().isEmpty());
  EXPECT_EQ(editor->e_count_step->e_text->text(), float_to_str(1e-05));
  EXPECT_TRUE(editor->e_count_step->e_text->isReadOnly());  // the user lacks the step right
  EXPECT_EQ(editor->pc_int_model->currentWidget(), editor->th_calc);
  EXPECT_EQ(editor->pc_calc->currentWidget(), editor->th_fire);
  EXPECT_FALSE(editor->bb_yes_no->isHidden());
  EXPECT_TRUE(editor->calc_control->isHidden());
  for (QWidget* page : {editor->th_data_ofp, editor->th_data_res, editor->th_event, editor->th_files_report_options,
                        editor->th_shared})
    EXPECT_FALSE(editor->pc_int_model->isTabVisible(editor->pc_int_model->indexOf(page)));
  Tj_fr_sb_control_* bar = editor->sg_placement->j_fr_sb_control_1;
  EXPECT_FALSE(bar->sb_insert->isHidden());
  EXPECT_TRUE(bar->sb_select->isHidden());
  // cancel returns to the directory
  QTest::mouseClick(editor->bb_yes_no->bb_no, Qt::LeftButton);
  EXPECT_TRUE(FFrame->p_write->isHidden());
}

// A calculation row without the model's data: every load of it fails.
TEST_F(IntModelWorkDirTest, FailedEditLoadEndsTheEditAndAFailedViewLoadForgetsItsStamps) {
  const QString broken = AddRow(QStringLiteral("Без данных"), FSub, 1);
  MakeFrame();
  Select(broken);
  FAnswerYes = false;  // the view load's retry question: Cancel
  FFrame->OpenEditor();
  // the view load failed and asked; Cancel leaves nothing half loaded on show
  EXPECT_FALSE(FQuestions.isEmpty());
  EXPECT_EQ(ShownViewer(), nullptr);
  // the edit load failed too: nothing of another calculation stays in the write panel
  EXPECT_TRUE(FFrame->p_write->isHidden());
  EXPECT_EQ(WriteEditor(), nullptr);

  // reselecting loads again rather than showing what the failed load left
  const int asked = FQuestions.size();
  FFrame->ShowFile(FFrame->DBFiles->currentIndex(), false);
  EXPECT_EQ(FQuestions.size(), asked + 1);
}

// A calculation opened again in a new run reads its scheme built from the input cache file
// the first run wrote; the scheme page must still make its view when the user turns to it.
TEST_F(IntModelWorkDirTest, SchemePageShowsTheViewWhenTheCacheBroughtTheSchemeBuilt) {
  const QString id = SaveCalculation(QStringLiteral("Склад №1"));
  ASSERT_FALSE(id.isEmpty());
  const QString state = kv_ui_state_file_name(KvApplication()->DataFolder(), kv_int_ui_state_tag, id);
  ASSERT_FALSE(state.isEmpty());
  const auto removeState = qScopeGuard([&state] { QFile::remove(state); });
  kvtest::TkvFakeSchemeViews views(1);
  const auto open = [&]() -> Tfr_int_model_* {
    views.made = nullptr;
    MakeFrame();
    Select(id);
    FFrame->ShowFile(FFrame->DBFiles->currentIndex(), false);
    return ShownViewer();
  };
  const auto expect_view = [&](Tfr_int_model_* viewer, const char* how) {
    SCOPED_TRACE(how);
    QCoreApplication::processEvents();  // a view made on a shown page shows on the next turn
    ASSERT_NE(viewer, nullptr);
    ASSERT_EQ(viewer->pc_int_model->currentWidget(), viewer->th_shema);
    ASSERT_NE(views.made, nullptr);
    EXPECT_EQ(viewer->gl_shema, views.made);
    EXPECT_TRUE(views.made->isVisible());
    EXPECT_TRUE(viewer->sb_save_shema->sb_dop2->isEnabled());
  };
  // the first run builds the scheme on its page and keeps it in the cache file
  Tfr_int_model_* viewer = open();
  ASSERT_NE(viewer, nullptr);
  viewer->pc_int_model->setCurrentWidget(viewer->th_shema);
  expect_view(viewer, "first run");
  viewer->pc_int_model->setCurrentWidget(viewer->th_calc);
  FFrame.reset();

  viewer = open();
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->calc->scheme_built);  // read from the cache file, not built again
  viewer->pc_int_model->setCurrentWidget(viewer->th_shema);
  expect_view(viewer, "the user turns to the page");
}

TEST_F(IntModelWorkDirTest, SavedCalculationOpensReadOnlyAndUnchangedStampsReloadNothing) {
  const QString id = SaveCalculation(QStringLiteral("Склад №1"));
  ASSERT_FALSE(id.isEmpty());
  MakeFrame();
  Select(id);
  FFrame->ShowFile(FFrame->DBFiles->currentIndex(), false);
  Tfr_int_model_* viewer = ShownViewer();
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(FQuestions.isEmpty()) << FQuestions.join('\n').toStdString();
  EXPECT_EQ(viewer->calc_id, id);
  EXPECT_TRUE(viewer->read_only);
  EXPECT_EQ(viewer->e_name->e_text->text(), QStringLiteral("Склад №1"));
  EXPECT_TRUE(viewer->e_name->e_text->isReadOnly());
  EXPECT_EQ(viewer->re_description->re_text->toPlainText(), QStringLiteral("Заметка"));
  EXPECT_TRUE(viewer->rb_after_calc_mode_FULL->isChecked());
  EXPECT_EQ(viewer->e_critical_temperature->e_text->text(), QStringLiteral("65"));
  EXPECT_TRUE(viewer->e_critical_temperature->e_text->isReadOnly());
  EXPECT_TRUE(viewer->e_critical_co->e_text->text().isEmpty());
  EXPECT_EQ(viewer->e_max_calc_time_second->e_text->text(), QStringLiteral("120"));
  // the report page shows the calculation's own options, locked
  EXPECT_TRUE(viewer->fr_int_model_report_1->read_only);
  EXPECT_EQ(viewer->fr_int_model_report_1->e_endSecond->default_value, 120);
  EXPECT_EQ(viewer->fr_int_model_report_1->clb_placement_table->j_fr_clb_1->clb->count(), 2);
  EXPECT_FALSE(viewer->p_after_calc_mode->isEnabled());
  EXPECT_TRUE(viewer->bb_yes_no->isHidden());
  EXPECT_FALSE(viewer->calc_control->isHidden());
  // never started: no result pages; the owner sees the access page
  const auto pageShown = [viewer](QWidget* page) {
    return viewer->pc_int_model->isTabVisible(viewer->pc_int_model->indexOf(page));
  };
  EXPECT_FALSE(pageShown(viewer->th_data_ofp));
  EXPECT_FALSE(pageShown(viewer->th_files_report_options));
  EXPECT_TRUE(pageShown(viewer->th_shared));
  Tj_fr_sb_control_* bar = viewer->sg_placement->j_fr_sb_control_1;
  EXPECT_TRUE(bar->sb_insert->isHidden());
  EXPECT_TRUE(bar->sb_dop1->isHidden());
  EXPECT_FALSE(bar->sb_view->isHidden());

  // reselecting with the same stamps reads nothing again
  viewer->calc->params.name = QStringLiteral("в памяти");
  FFrame->ShowFile(FFrame->DBFiles->currentIndex(), false);
  EXPECT_EQ(ShownViewer(), viewer);
  EXPECT_EQ(viewer->calc->params.name, QStringLiteral("в памяти"));
  // forgotten stamps: read again
  viewer->forget_stamps();
  FFrame->ShowFile(FFrame->DBFiles->currentIndex(), false);
  EXPECT_EQ(viewer->calc->params.name, QStringLiteral("Склад №1"));
}

TEST_F(IntModelWorkDirTest, ComputedCalculationShowsItsResultPagesAndStatus) {
  const QString id = SaveCalculation(QStringLiteral("Склад №2"), true);
  ASSERT_FALSE(id.isEmpty());
  MakeFrame();
  Select(id);
  FFrame->ShowFile(FFrame->DBFiles->currentIndex(), false);
  Tfr_int_model_* viewer = ShownViewer();
  ASSERT_NE(viewer, nullptr);
  const int32_t status = viewer->calc->params.id_last_status;
  ASSERT_TRUE(status == 3 || status == 5) << status;
  const auto pageShown = [viewer](QWidget* page) {
    return viewer->pc_int_model->isTabVisible(viewer->pc_int_model->indexOf(page));
  };
  for (QWidget* page : {viewer->th_data_ofp, viewer->th_data_res, viewer->th_event, viewer->th_files_report_options})
    EXPECT_TRUE(pageShown(page)) << page->objectName().toStdString();
  EXPECT_FALSE(viewer->calc_control->l_last_status->text().isEmpty());
  EXPECT_EQ(viewer->calc_control->LastStatus, status);
  // the load it ran with is not in this run's catalogue: only its stored name shows
  QComboBox* loads = viewer->cb_name_combustible_substance->cb;
  ASSERT_EQ(loads->count(), 1);
  EXPECT_EQ(loads->currentText(), viewer->calc->params.name_combustible_substance);
}

// Queued, running and computed calculations show the result pages their status allows.
TEST_F(IntModelWorkDirTest, EachStatusShowsItsResultPages) {
  const QString id = SaveCalculation(QStringLiteral("Склад №3"), true);
  ASSERT_FALSE(id.isEmpty());
  struct Case {
    int status;
    bool results, reports;
  };
  const Case cases[] = {{1, false, false}, {7, true, false}, {3, true, true}, {5, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    Sql(QStringLiteral("UPDATE sh_computing.tbl_kv_files SET id_last_status = %1, "
                       "time_change_calc = localtimestamp + interval '%1 minute' WHERE id = '%2'")
            .arg(c.status)
            .arg(id));
    MakeFrame();
    Select(id);
    FFrame->ShowFile(FFrame->DBFiles->currentIndex(), false);
    Tfr_int_model_* viewer = ShownViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->read_only);
    EXPECT_EQ(viewer->calc->params.id_last_status, c.status);
    QTabWidget* pages = viewer->pc_int_model;
    for (QWidget* page : {viewer->th_data_ofp, viewer->th_data_res, viewer->th_event})
      EXPECT_EQ(pages->isTabVisible(pages->indexOf(page)), c.results) << page->objectName().toStdString();
    EXPECT_EQ(pages->isTabVisible(pages->indexOf(viewer->th_files_report_options)), c.reports);
    // the inputs stay locked and the scheme bars show viewing only
    EXPECT_TRUE(viewer->e_name->e_text->isReadOnly());
    EXPECT_TRUE(viewer->sb_placement_shema->sb_insert->isHidden());
    EXPECT_FALSE(viewer->sb_placement_shema->sb_view->isHidden());
    FFrame.reset();
  }
}

// A calculation another user shares: the shared-files view opens it read only, without
// start or export, and without the access page.
TEST_F(IntModelWorkDirTest, ASharedCalculationHidesStartAndExport) {
  FAccess->SetFileTypeByName(QStringLiteral("TF_CALC_OFP_ZONE"));  // export would show for the owner
  const QString id = SaveCalculation(QStringLiteral("Общий склад"), true);
  ASSERT_FALSE(id.isEmpty());
  const QString owner = QUuid::createUuid().toString(QUuid::WithoutBraces);
  Sql(QStringLiteral("INSERT INTO sh_admin.tbl_users (id, login, name) VALUES ('%1', 'int_sh_%2', 'Владелец')")
          .arg(owner, owner.left(8)));
  const auto cleanup = qScopeGuard([this, owner] {
    Sql(QStringLiteral("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '%1'").arg(owner));
    Sql(QStringLiteral("DELETE FROM sh_admin.tbl_users WHERE id = '%1'").arg(owner));
  });
  Sql(QStringLiteral("UPDATE sh_computing.tbl_kv_files SET id_user = '%1' WHERE id = '%2'").arg(owner, id));
  Sql(QStringLiteral("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user, can_copy) VALUES ('%1', '%2', "
                     "false)")
          .arg(id, FUser));
  TkvClusterList clusters;
  clusters.Add({QStringLiteral("db"), QStringLiteral("127.0.0.1"), 5432, 1});
  KvApplication()->SetClustersService(&clusters);
  const auto unset = qScopeGuard([] { KvApplication()->SetClustersService(nullptr); });
  {
    Tfr_files_shared_ shared;
    shared.resize(1000, 474);
    shared.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shared));
    shared.SelectFile(id);
    ASSERT_EQ(shared.SelectedId(), id);
    auto* viewer = qobject_cast<Tfr_int_model_*>(shared.ShownControl);
    ASSERT_NE(viewer, nullptr) << FErrors.join('\n').toStdString();
    EXPECT_EQ(viewer->calc->params.name, QStringLiteral("Общий склад"));
    EXPECT_TRUE(viewer->read_only);
    EXPECT_FALSE(viewer->write_right);
    EXPECT_TRUE(viewer->calc_control->bb_start->isHidden());
    EXPECT_TRUE(viewer->calc_control->bb_export->isHidden());
    EXPECT_FALSE(viewer->pc_int_model->isTabVisible(viewer->pc_int_model->indexOf(viewer->th_shared)));
  }
  // the owner's own view shows export
  Sql(QStringLiteral("UPDATE sh_computing.tbl_kv_files SET id_user = '%1' WHERE id = '%2'").arg(FUser, id));
  MakeFrame();
  Select(id);
  FFrame->ShowFile(FFrame->DBFiles->currentIndex(), false);
  ASSERT_NE(ShownViewer(), nullptr);
  EXPECT_FALSE(ShownViewer()->calc_control->bb_export->isHidden());
}


// A started calculation through the directory: its hazard times and events at opening,
// the series read on the dynamics page's first showing, and its report orders placed up
// to the limit, viewed and deleted, each change reloading the tree.
TEST_F(IntModelWorkDirTest, StartedCalculationShowsDynamicsAndTakesOrdersUpToTheLimit) {
  const QString id = SaveCalculation(QStringLiteral("Отчёты"), true);
  ASSERT_FALSE(id.isEmpty());
  TkvModelDialogs dialogs;
  MakeFrame();
  const auto reselect = [this, &id] {
    Select(id);
    FFrame->ShowFile(FFrame->DBFiles->currentIndex(), false);
    return ShownViewer();
  };
  Tfr_int_model_* viewer = reselect();
  ASSERT_NE(viewer, nullptr);
  ASSERT_TRUE(viewer->calc->params.id_last_status == 3 || viewer->calc->params.id_last_status == 5);
  // hazard times and events are filled at opening, the series only when shown
  EXPECT_EQ(viewer->sg_data_res->sg()->RowCount(), viewer->calc->data_res_count() + 1);
  EXPECT_FALSE(viewer->data_loaded);
  viewer->pc_int_model->setCurrentWidget(viewer->th_data_ofp);
  EXPECT_TRUE(viewer->data_loaded) << FErrors.join('\n').toStdString();
  EXPECT_TRUE(viewer->data_table_filled);
  EXPECT_GT(viewer->clp_placement->j_fr_clb_1->clb->count(), 0);

  QString name;
  int dialogs_run = 0;
  QTimer answer;
  answer.setInterval(20);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<Tf_int_model_report*>(QApplication::activeModalWidget());
    if (!dialog) return;
    ++dialogs_run;
    if (dialog->mode == TkvReportOrderDialog::kModeView) {
      EXPECT_FALSE(dialog->j_fr_bb_yes_no1->bb_yes->isEnabled());
      dialog->j_fr_bb_yes_no1->bb_no->click();
      return;
    }
    dialog->e_filename->e_text->setText(name);
    dialog->j_fr_bb_yes_no1->bb_yes->click();
  });
  answer.start();
  for (const char* order : {"Первый", "A/B: test? #1", "Третий"}) {
    name = QString::fromUtf8(order);
    viewer->sg_files_report_options->j_fr_sb_control_1->sb_insert->click();
    viewer = reselect();
    ASSERT_NE(viewer, nullptr);
  }
  ASSERT_EQ(viewer->calc->report_count(), 3) << FErrors.join('\n').toStdString();
  EXPECT_EQ(FInfos.count(QStringLiteral("Заказ на отчёт успешно сохранён в БД Vizedavа.")), 3);
  EXPECT_EQ(viewer->sg_files_report_options->sg()->RowCount(), 4);
  // the fourth is refused before any dialog
  const int before = dialogs_run;
  viewer->sg_files_report_options->j_fr_sb_control_1->sb_insert->click();
  EXPECT_TRUE(FErrors.last().startsWith(QStringLiteral("В действие отказано!  По 1 расчёту можно заказать максимум 3")));
  EXPECT_EQ(dialogs_run, before);
  // viewed: nothing written
  viewer->sg_files_report_options->sg()->SetRow(2);
  viewer->sg_files_report_options->j_fr_sb_control_1->sb_view->click();
  EXPECT_EQ(dialogs_run, before + 1);
  // "A/B: test? #1" from the web stand-in, its name encoded in the address
  {
    kvtest::WebStub stub(FParams);
    QString error;
    if (stub.Start(&error)) {
      KvApplication()->SetServerURL(stub.BaseUrl());
      QTemporaryDir cache;
      const QString oldCache = SetHttpDownloadCacheFolder(cache.path() + QLatin1Char('/'));
      const QString oldOpen = SetHttpDownloadOpenFolder(cache.path() + QStringLiteral("/open/"));
      const TkvFileOpener oldOpener = SetHttpDownloadOpener([](const QString&) { return true; });
      TStringGrid* grid = viewer->sg_files_report_options->sg();
      int row = -1;
      for (int r = 1; r < grid->RowCount(); ++r)
        if (grid->Cells(1, r) == QStringLiteral("A/B: test? #1")) row = r;
      ASSERT_GT(row, 0);
      grid->SetRow(row);
      const auto& order = viewer->calc->reports[viewer->current_order()];
      EXPECT_EQ(order.status, QStringLiteral("READY"));
      kvtest::TDownloadCatcher downloaded;
      viewer->sg_files_report_options->j_fr_sb_control_1->sb_ok->click();
      downloaded.Stop();
      const QString url = downloaded.Url, state = downloaded.State;
      EXPECT_EQ(url, stub.BaseUrl() + QStringLiteral("/rudoded-war/getreport/A_B-%20test_%20%231.docx?id=") +
                         order.id);
      EXPECT_EQ(state, kvsHttpDownloadLoaded);
      SetHttpDownloadOpener(oldOpener);
      SetHttpDownloadCacheFolder(oldCache);
      SetHttpDownloadOpenFolder(oldOpen);
      KvApplication()->SetServerURL(QString());
    } else {
      ADD_FAILURE() << "web stand-in: " << error.toStdString();
    }
  }
  // deleted after Yes: two left
  FAnswerYes = true;
  viewer->sg_files_report_options->sg()->SetRow(1);
  viewer->sg_files_report_options->j_fr_sb_control_1->sb_delete->click();
  answer.stop();
  EXPECT_EQ(FInfos.count(QStringLiteral("Заказ на отчёт успешно удалён из БД Vizedavа.")), 1);
  viewer = reselect();
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->calc->report_count(), 2);
}


// A saved calculation edited in the write panel and saved again: the checks pass, the
// success box, the edit ends, the tree reloads and the viewer shows what was stored.
TEST_F(IntModelWorkDirTest, EditedCalculationSavesAndReopensWithTheNewName) {
  const QString id = SaveCalculation(QStringLiteral("До правки"));
  ASSERT_FALSE(id.isEmpty());
  FCatalogue.items[0].name = QStringLiteral("Мебель");
  FCatalogue.items[0].lin_speed = 0.0108;
  Raraduru_combustible_substances* const saved = combustible_substances;
  combustible_substances = &FCatalogue;
  const auto restore = qScopeGuard([saved] { combustible_substances = saved; });
  MakeFrame();
  Select(id);
  FFrame->OpenEditor();
  Tfr_int_model_* editor = WriteEditor();
  ASSERT_NE(editor, nullptr);
  ASSERT_FALSE(editor->read_only);
  editor->cb_name_combustible_substance->cb->setCurrentIndex(0);
  editor->e_name->e_text->setText(QStringLiteral("После правки"));
  // the fields the stored calculation left NULL take their defaults, as the user would
  for (Tfr_gb_edit_cb_* edit : editor->findChildren<Tfr_gb_edit_cb_*>())
    if (edit->e_text->text().isEmpty() && edit->has_default() && edit->cb->text().contains(QLatin1Char('('))
        && edit != editor->e_heat_loss_coeff && edit != editor->e_completeness_combustion_coeff)
      edit->e_text->setText(edit->default_text());
  editor->pc_calc->setCurrentWidget(editor->th_const);
  editor->bb_yes_no->bb_yes->click();
  EXPECT_TRUE(FInfos.contains(QStringLiteral("Расчёт успешно сохранён в БД Vizedavа.")))
      << FErrors.join('\n').toStdString() << " refused at "
      << (editor->refused_control ? editor->refused_control->parentWidget()->parentWidget()->objectName().toStdString()
                                  : std::string("-"));
  EXPECT_TRUE(FFrame->p_write->isHidden());
  Select(id);
  FFrame->ShowFile(FFrame->DBFiles->currentIndex(), false);
  Tfr_int_model_* viewer = ShownViewer();
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->calc->params.name, QStringLiteral("После правки"));
  EXPECT_EQ(viewer->e_name->e_text->text(), QStringLiteral("После правки"));
}


// Export to the zone model: the directory selects the new zone calculation.
TEST_F(IntModelWorkDirTest, ExportSelectsTheNewZoneCalculation) {
  const QString id = SaveCalculation(QStringLiteral("К экспорту"));
  ASSERT_FALSE(id.isEmpty());
  MakeFrame();
  Select(id);
  FFrame->ShowFile(FFrame->DBFiles->currentIndex(), false);
  Tfr_int_model_* viewer = ShownViewer();
  ASSERT_NE(viewer, nullptr);
  QString exported;
  const auto chained = viewer->on_new_calc;
  ASSERT_TRUE(chained);
  viewer->on_new_calc = [&exported, chained](const QString& newId) {
    exported = newId;
    chained(newId);
  };
  const QModelIndex before = FFrame->DBFiles->currentIndex();
  viewer->calc_controlbb_exportClick();
  ASSERT_FALSE(exported.isEmpty()) << FErrors.join('\n').toStdString();
  EXPECT_NE(FFrame->DBFiles->currentIndex(), before);
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
}


// A start with remarks only asks; Yes starts, and the directory reopens it started.
TEST_F(IntModelWorkDirTest, StartWithRemarksAsksAndYesStarts) {
  const QString id = SaveCalculation(QStringLiteral("К запуску"));
  ASSERT_FALSE(id.isEmpty());
  MakeFrame();
  Select(id);
  FFrame->ShowFile(FFrame->DBFiles->currentIndex(), false);
  Tfr_int_model_* viewer = ShownViewer();
  ASSERT_NE(viewer, nullptr);
  ASSERT_LE(viewer->calc->params.id_last_status, 1);
  auto& c = *viewer->calc;
  c.clear_errors();
  c.error_level = 2;
  c.errors[c.add_errors(1, 2)].text = QStringLiteral("замечание");
  FAnswerYes = true;
  const int asked = FQuestions.size();
  viewer->calc_control->bb_start->click();
  EXPECT_EQ(FQuestions.size(), asked + 1);
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
  Select(id);
  FFrame->ShowFile(FFrame->DBFiles->currentIndex(), false);
  viewer = ShownViewer();
  ASSERT_NE(viewer, nullptr);
  EXPECT_GT(viewer->calc->params.id_last_status, 1);
}

}  // namespace
