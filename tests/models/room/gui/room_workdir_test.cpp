// The room model's editor through the working directory and the stand-in: the insert menu,
// a new calculation in the write panel saved, a computed calculation read-only with its
// stamps deciding the reloads, failed loads, the start, the report orders with their
// limit and a download from the web stand-in, and the pool without the write right.

#include <QCheckBox>
#include <QScopeGuard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>

#include "db/kv_clusterlist.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/legacy/u_j_functions.h"
#include "models/room/gui/u_fr_6m_model.h"
#include "models/room/gui/u_fr_6m_model_report.h"
#include "models/room/gui/u_rudoded_mem_6m_model.h"
#include "models/room/u_rudoded_6m_model.h"
#include "shell/plugin/kv_calckinds.h"
#include "shell/plugin/kv_fr_nve_calc_control.h"
#include "shell/workdir/kv_test_workdir.h"
#include "shell/workdir/u_fr_files_shared.h"
#include "support/kv_test_download.h"
#include "support/kv_test_widgets.h"
#include "support/kv_web_stub.h"
#include "ui/kv_f_httpdownloadfile.h"
#include "ui/kv_stringgrid.h"

namespace room_workdir_test {

// Drives the room model's editor in the working directory, the shared-files tree and the frame
// pool against a real database. The fixture registers calculation kind 4, inserts two loads and
// points the global catalogue at its own copy; teardown undoes this. Tests usually save a
// calculation through the model class, show it in the frame and check widgets against stored rows.
// What a frame reloads depends on the stamps in the file row, so tests change rows with SQL and
// select the file again. Refusals and notices are read from the message lists the base class
// collects.
class RoomWorkDirTest : public kvtest::WorkDirTest {
protected:
  void SetUp() override {
    WorkDirTest::SetUp();
    // A skip or fatal failure inside the base SetUp only returns from that call, so without this
    // check the lines below would run against a missing database.
    if (IsSkipped() || HasFatalFailure()) return;
    FAccess->SetFileTypeByName(QStringLiteral("TF_CRIT_TIME_6M"));
    RegisterRoomModelKind();
    kvtest::BindLegacyDb(FDb.get(), FUser);
    // Eight characters of a fresh UUID keep the load names distinct between runs, so a lookup by
    // exact name in the grid finds this run's load even when the catalogue already holds others.
    const QString tag = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    for (int i = 0; i < 2; ++i) {
      FLoads[i] = QUuid::createUuid().toString(QUuid::WithoutBraces);
      FNames[i] = (i == 0 ? QStringLiteral("Дерево ") : QStringLiteral("Бензин ")) + tag;
    }
    // The two loads differ on purpose: the first has a linear speed, the second has NULL there.
    // The first one's psi_ud of 0.0145 is the figure the halved rate in the save test is worked
    // from.
    Sql(QStringLiteral("INSERT INTO sh_computing.tbl_combustible_substance_c (id, name, q, lin_speed, psi_ud, dm, "
                       "l_o2, l_co, l_co2, l_hcl, id_user_owner) VALUES ('%1', '%2', 13800000, 0.0108, 0.0145, 270, "
                       "1.03, 0.0022, 0.203, 0.014, '%5'), ('%3', '%4', 43600000, NULL, 0.059, 256, 3.35, 0.0311, "
                       "2.8, 0, '%5')")
            .arg(FLoads[0], FNames[0], FLoads[1], FNames[1], FUser));
    FCatalogue.db = FDb.get();
    // The catalogue is a global pointer. The old value is kept because FCatalogue dies with the
    // fixture, and the pointer must not outlive it.
    FSavedCatalogue = combustible_substances;
    combustible_substances = &FCatalogue;
    ASSERT_TRUE(FCatalogue.load());
  }
  void TearDown() override {
    if (FConn) {
      // The frame goes first, while the catalogue and the calculation kind that its editors were
      // built with are still in place.
      FFrame.reset();
      combustible_substances = FSavedCatalogue;
      UnregisterKvLegacyCalcKind(4);
      // The loads are deleted before the base TearDown, since the statement still needs the
      // connection and FUser's data.
      Sql(QStringLiteral("DELETE FROM sh_computing.tbl_combustible_substance_c WHERE id IN ('%1', '%2')")
              .arg(FLoads[0], FLoads[1]));
    }
    WorkDirTest::TearDown();
  }

  // A storeroom of 4 × 5 × 3 m with both loads under "Склады"; its id as the list spells it.
  QString SaveCalculation(const QString& name, bool start, const QString& parent = QStringLiteral("sub")) {
    Raraduru_6m_model_calc calc;
    calc.db = FDb.get();
    calc.catalogue = &FCatalogue;
    auto& p = calc.params;
    p.name = name;
    p.description = QStringLiteral("Заметка");
    // The default word "sub" stands for the fixture's folder FSub, which cannot be a default
    // argument itself. Any other value is used as it is, so an empty string saves the calculation
    // without a parent folder.
    p.id_parent = parent == QLatin1String("sub") ? FSub : parent;
    p.after_calc_mode = QStringLiteral("FULL");
    p.is_rectangular = true;
    p.width = 4;
    p.length = 5;
    p.height = 3;
    p.free_volume_percent = 80;
    p.work_zone_level = 1.7;
    p.platform_height = 0;
    p.level_difference = 0;
    p.start_illumination = 50;
    p.begin_temperature = 38;
    p.heat_loss_coeff = 0.55;
    p.specific_heat_isobaric_flue_gas = 1003.4;
    p.reflection_coeff = 0.3;
    p.max_smoke_visibility_distance = 20;
    p.fire_type_radial = true;
    p.spill_square = 6;
    p.calc_work_zone = 0;
    calc.report_format_default(p.report_options);
    for (int i = 0; i < 2; ++i) {
      // The position is looked up by id because the catalogue may hold other loads besides these
      // two, in an order the test does not control.
      const int k = FCatalogue.index_of_id(FLoads[i]);
      // This has to be EXPECT rather than ASSERT: the fatal form returns without a value and does
      // not compile in a function returning QString.
      EXPECT_GE(k, 0);
      const auto& s = FCatalogue.items[k];
      auto& load = calc.loads[calc.loads.add(1)];
      load.id = s.id;
      load.name = s.name;
      load.q = s.q;
      load.lin_speed = s.lin_speed;
      load.psi_ud = s.psi_ud;
      load.dm = s.dm;
      load.l_o2 = s.l_o2;
      load.l_co = s.l_co;
      load.l_co2 = s.l_co2;
      load.l_hcl = s.l_hcl;
    }
    // Runs once the dimensions and the free share are set and before save, so that the stored row
    // is consistent with its inputs.
    calc.compute_free_volume();
    EXPECT_TRUE(calc.save()) << FErrors.join('\n').toStdString();
    // Tests that pass true go straight on to expect status 3, with no waiting step of their own.
    if (start) {
      EXPECT_TRUE(calc.start_calc()) << FErrors.join('\n').toStdString();
    }
    return calc.params.id.toLower();
  }
  // Null when nothing is shown or when the shown control is another kind of frame, so tests use it
  // to check for failed loads too.
  Tfr_6m_model_* ShownViewer() const { return qobject_cast<Tfr_6m_model_*>(FFrame->ShownControl); }
  Tfr_6m_model_* WriteEditor() const { return FFrame->p_write->findChild<Tfr_6m_model_*>(); }
  // Shows the selected file again, as a click on it does.
  Tfr_6m_model_* Reselect(const QString& id) {
    // The tree is reloaded first so that ShowFile compares fresh stamps with those the open frame
    // was loaded with. The returned pointer lets a test tell a reused frame from a new one.
    FFrame->Reload();
    FFrame->SelectById(id);
    FFrame->ShowFile(FFrame->DBFiles->currentIndex(), false);
    return ShownViewer();
  }
  static bool PageShown(Tfr_6m_model_* f, QWidget* page) {
    // Tells whether the tab is offered, not whether it is the current page. A page that is not in
    // the tab widget has index -1, for which Qt also answers false.
    return f->pc_6m_model->isTabVisible(f->pc_6m_model->indexOf(page));
  }
  // The column name is pasted into the statement because an SQL identifier cannot be a quoted
  // value. clock_timestamp() advances even within one transaction, and the added second makes the
  // new stamp differ from one written a moment ago.
  void Touch(const QString& id, const char* column) {
    Sql(QStringLiteral("UPDATE sh_computing.tbl_kv_files SET %1 = clock_timestamp() + interval '1 second' WHERE id = '%2'")
            .arg(QLatin1String(column), id));
  }

  Raraduru_combustible_substances FCatalogue;
  Raraduru_combustible_substances* FSavedCatalogue = nullptr;
  // Index 0 is the load with a linear speed, index 1 the one without; both arrays share this order
  // and the tests rely on it.
  QString FLoads[2], FNames[2];
};

// Follows a new calculation from the insert menu to its stored rows. Input goes through mouse and
// key events, so the editor's own handlers derive the fire zone and the halved rate, and the
// result is then read back with SQL rather than from the editor.
TEST_F(RoomWorkDirTest, NewCalculationIsEditedInTheWritePanelAndSaved) {
  MakeFrame();
  ASSERT_TRUE(FFrame->InsertItem(4));
  EXPECT_TRUE(FFrame->InsertItem(4)->isVisible());
  // The selected folder becomes the parent of the new calculation; the query after saving looks
  // for the row under FSub.
  Select(FSub);
  FFrame->NewLegacyCalc(4);
  EXPECT_FALSE(FFrame->p_write->isHidden());
  Tfr_6m_model_* editor = WriteEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->calc_id.isEmpty());
  EXPECT_FALSE(editor->read_only);
  EXPECT_FALSE(editor->bb_yes_no->isHidden());
  EXPECT_TRUE(editor->calc_control->isHidden());
  // Results, report orders and access belong to a stored calculation, so these pages stay hidden
  // while the id is still empty.
  for (QWidget* page : {editor->th_data_res, editor->th_files_report_options, editor->th_shared})
    EXPECT_FALSE(PageShown(editor, page)) << page->objectName().toStdString();
  // the whole catalogue with the selection column, nothing chosen
  TStringGrid* grid = editor->sg_combustible_substances->sg();
  // The extra row is the header, which is why the loops over this grid start at 1.
  ASSERT_EQ(grid->RowCount(), FCatalogue.item_count + 1);
  for (int r = 1; r < grid->RowCount(); ++r) EXPECT_TRUE(grid->Cells(1, r).isEmpty());

  // a room 8 × 5 × 3 with the solid load: 8 into the fire zone
  int solid = -1;
  for (int r = 1; r < grid->RowCount(); ++r)
    if (grid->Cells(2, r) == FNames[0]) solid = r;
  // The search leaves -1 when the name is missing, and row 0 is the header, so only a positive row
  // is usable.
  ASSERT_GT(solid, 0);
  editor->pc_calc->setCurrentWidget(editor->th_comb);
  // The page is made current first, because the click is aimed at the cell's rectangle and needs
  // the grid to be shown. A double click in column 1 selects the load.
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(1, solid).center());
  ASSERT_EQ(editor->calc->loads.count(), 1);
  EXPECT_FALSE(editor->p_fire_type->isHidden());
  EXPECT_FALSE(editor->p_cb_is_linear_speed_crop2_10min->isHidden());
  editor->pc_calc->setCurrentWidget(editor->th_fire);
  editor->e_name->e_text->setText(QStringLiteral("Склад №8"));
  // Selecting the text first makes the typed digit replace the old value instead of extending it.
  // Key events are used because QLineEdit does not emit textEdited for setText.
  editor->e_length->e_text->selectAll();
  QTest::keyClicks(editor->e_length->e_text, QStringLiteral("8"));
  editor->e_width->e_text->selectAll();
  QTest::keyClicks(editor->e_width->e_text, QStringLiteral("5"));
  EXPECT_EQ(editor->e_fire_zone->e_text->text(), QStringLiteral("8"));
  // with extinguishing the load is saved with half its burn-out rate
  editor->pc_calc->setCurrentWidget(editor->th_comb);
  editor->FirePlacementContainsAUP->click();
  QTest::mouseClick(editor->bb_yes_no->bb_yes, Qt::LeftButton);
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
  EXPECT_TRUE(FInfos.contains(QStringLiteral("Расчёт успешно сохранён в БД Vizedavа.")))
      << FInfos.join('\n').toStdString();
  // the edit ended and the tree holds the new calculation
  EXPECT_TRUE(FFrame->p_write->isHidden());
  // The editor does not hand out the id it saved under, so the row is found by its name and parent
  // folder.
  const QString id = QString::fromStdString(
      Scalar(QStringLiteral("SELECT id FROM sh_computing.tbl_kv_files WHERE name = 'Склад №8' AND id_parent = '%1'")
                 .arg(FSub)
                 .toStdString()));
  ASSERT_FALSE(id.isEmpty());
  FFrame->SelectById(id);
  EXPECT_EQ(FFrame->SelectedId(), id);
  // Width 5 and length 8 were typed and the fire zone 8 was derived from them. The height was
  // never entered, so the 3 checks the value a new calculation starts with.
  EXPECT_EQ(Scalar(QStringLiteral("SELECT width || 'x' || length || 'x' || height || ':' || fire_zone FROM "
                                  "sh_computing_crit_time_6m.tbl_calcs_s WHERE id = '%1'")
                       .arg(id)
                       .toStdString()),
            "5x8x3:8");
  // 0.0145 / 2 = 0.00725. Only one load was selected, so the query yields a single row.
  EXPECT_EQ(Scalar(QStringLiteral("SELECT psi_ud FROM sh_computing_crit_time_6m.tbl_calc_cs_s WHERE id_calc = '%1'")
                       .arg(id)
                       .toStdString()),
            "0.00725");
}

// Shows a computed calculation and then changes its row from outside step by step. After each
// change the same frame must come back, and whether its contents were read again shows which
// stamps count.
TEST_F(RoomWorkDirTest, FinishedCalculationShowsReadOnlyAndItsStampsDecideTheReload) {
  const QString id = SaveCalculation(QStringLiteral("Кладовая"), true);
  MakeFrame();
  Select(id);
  FFrame->ShowFile(FFrame->DBFiles->currentIndex(), false);
  Tfr_6m_model_* viewer = ShownViewer();
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(FQuestions.isEmpty()) << FQuestions.join('\n').toStdString();
  EXPECT_TRUE(viewer->read_only);
  EXPECT_EQ(viewer->calc->params.id_last_status, 3);
  EXPECT_EQ(viewer->e_name->e_text->text(), QStringLiteral("Кладовая"));
  EXPECT_TRUE(viewer->e_name->e_text->isReadOnly());
  EXPECT_FALSE(viewer->gb_area_or_length->isEnabled());
  EXPECT_TRUE(viewer->rb_after_calc_mode_FULL->isChecked());
  EXPECT_TRUE(viewer->bb_yes_no->isHidden());
  EXPECT_FALSE(viewer->calc_control->isHidden());
  EXPECT_EQ(viewer->calc_control->l_last_status->text(), QStringLiteral("Успешно завершён"));
  // The expected text comes from the frame's own formatter, so this checks that the critical time
  // is shown, not how it is written.
  EXPECT_EQ(viewer->calc_control->l_fire_time_second->text(),
            Tfr_6m_model_::fire_time_text(viewer->calc->results.critical_time));
  for (QWidget* page : {viewer->th_data_res, viewer->th_files_report_options, viewer->th_shared})
    EXPECT_TRUE(PageShown(viewer, page)) << page->objectName().toStdString();
  // the calculation's own loads without the selection and description columns
  TStringGrid* loads = viewer->sg_combustible_substances->sg();
  EXPECT_EQ(loads->ColCount(), 11);
  // The header and the calculation's two loads. The grid here lists only what was saved with the
  // calculation, not the whole catalogue.
  EXPECT_EQ(loads->RowCount(), 3);
  Tj_fr_sb_control_* bar = viewer->sg_combustible_substances->j_fr_sb_control_1;
  EXPECT_TRUE(bar->sb_insert->isHidden());
  EXPECT_FALSE(bar->sb_view->isHidden());
  // viewing a load gone from the catalogue is refused
  {
    const QString loadId = viewer->calc->loads[0].id;
    const int k = FCatalogue.index_of_id(loadId);
    ASSERT_GE(k, 0);
    // A full copy, put back right after the click and before the assertions, so that a failing
    // ASSERT cannot leave the catalogue with the replaced id.
    const _RARADURU_COMBUSTIBLE_SUBSTANCE_ kept = FCatalogue.items[k];
    FCatalogue.items[k].id = QStringLiteral("00000000-0000-4000-8000-000000000000");
    // Row 1 is the first load under the header, that is loads[0], whose id was just replaced in
    // the catalogue.
    loads->SetRow(1);
    bar->sb_view->click();
    FCatalogue.items[k] = kept;
    ASSERT_EQ(FErrors.size(), 1);
    EXPECT_EQ(FErrors[0], QStringLiteral("В действие отказано!  Выбранная горючая нагрузка, которую хотите посмотреть "
                                         "была удалена из общего справочника."));
    FErrors.clear();
  }
  // results: the critical load, factor and time
  EXPECT_EQ(viewer->combustible_substance_label->text(), FNames[1]);
  EXPECT_EQ(viewer->critical_factor_label->text(), QStringLiteral("Оптическая плотность дыма"));
  EXPECT_FALSE(viewer->critical_time_label->text().isEmpty());

  // the same stamps read nothing; a new video stamp neither
  viewer->calc->params.name = QStringLiteral("в памяти");
  EXPECT_EQ(Reselect(id), viewer);
  EXPECT_EQ(viewer->calc->params.name, QStringLiteral("в памяти"));
  Touch(id, "time_change_video_res");
  EXPECT_EQ(Reselect(id), viewer);
  EXPECT_EQ(viewer->calc->params.name, QStringLiteral("в памяти"));
  EXPECT_EQ(viewer->calc->reports.count(), 0);
  // an order made elsewhere moves the report stamp: reloaded, and the orders with it
  {
    // A second model object with only the id set stores the order, so the viewer can learn of it
    // only through the changed stamp.
    Raraduru_6m_model_calc other;
    other.db = FDb.get();
    other.params.id = id;
    _RARADURU_6M_MODEL_FILES_REPORT_OPTIONS order;
    order.filename = QStringLiteral("Записка");
    other.report_format_default(order.format);
    ASSERT_TRUE(other.insert_report_options(order)) << FErrors.join('\n').toStdString();
  }
  // The pointer is unchanged while the order count goes from 0 to 1: the data is reloaded into the
  // existing frame and no new one is made.
  EXPECT_EQ(Reselect(id), viewer);
  ASSERT_EQ(viewer->calc->reports.count(), 1);
  EXPECT_EQ(viewer->sg_files_report_options->sg()->Cells(1, 1), QStringLiteral("Записка"));
  EXPECT_FALSE(viewer->sg_files_report_options->sg()->isHidden());

  // status 5 has its own text
  Sql(QStringLiteral("SELECT sh_computing.fn_kv_calc_set_status('%1', 5)").arg(id));
  EXPECT_EQ(Reselect(id), viewer);
  EXPECT_EQ(viewer->calc_control->l_last_status->text(),
            QStringLiteral("Завершён по достижению максимального времени расчёта"));
  EXPECT_TRUE(PageShown(viewer, viewer->th_files_report_options));
}

// A calculation row without the model's data: every load of it fails.
TEST_F(RoomWorkDirTest, FailedLoadsCloseTheEditAndCancelLoadsAgainOnReselection) {
  const QString good = SaveCalculation(QStringLiteral("Кладовая"), false);
  // AddRow gives the tree a file of kind 4, but nothing is written to the model's own tables.
  const QString broken = AddRow(QStringLiteral("Без данных"), FSub, 4);
  MakeFrame();
  // the write panel's editor held a good calculation before
  Select(good);
  FFrame->OpenEditor();
  ASSERT_NE(WriteEditor(), nullptr);
  // Answering no closes the write panel without saving, which leaves a used editor behind as the
  // starting state for the broken file.
  QTest::mouseClick(WriteEditor()->bb_yes_no->bb_no, Qt::LeftButton);
  ASSERT_TRUE(FFrame->p_write->isHidden());

  Select(broken);
  FAnswerYes = false;  // the view load's retry question: Cancel
  FFrame->OpenEditor();
  EXPECT_FALSE(FQuestions.isEmpty());
  EXPECT_EQ(ShownViewer(), nullptr);
  // the edit load failed: no editor with another calculation's inputs under this id
  EXPECT_TRUE(FFrame->p_write->isHidden());
  EXPECT_EQ(WriteEditor(), nullptr);
  // the same unchanged calculation again: loaded (and asked) again, not shown as current
  const int asked = FQuestions.size();
  FFrame->ShowFile(FFrame->DBFiles->currentIndex(), false);
  EXPECT_EQ(FQuestions.size(), asked + 1);
  EXPECT_EQ(ShownViewer(), nullptr);
}

// Starts one calculation with an invalid height and one valid calculation from the same control.
// The first must stay without a status, the second must reach its results.
TEST_F(RoomWorkDirTest, StartIsRefusedWithErrorsAndAcceptedWithout) {
  const QString bad = SaveCalculation(QStringLiteral("Высокая"), false);
  const QString good = SaveCalculation(QStringLiteral("Низкая"), false);
  // a height the editor's checks would refuse, written behind its back
  Sql(QStringLiteral("UPDATE sh_computing_crit_time_6m.tbl_calcs_s SET height = 7 WHERE id = '%1'").arg(bad));
  MakeFrame();
  Select(bad);
  FFrame->ShowFile(FFrame->DBFiles->currentIndex(), false);
  Tfr_6m_model_* viewer = ShownViewer();
  ASSERT_NE(viewer, nullptr);
  // The errors are present as soon as the file is shown, before anyone presses start; this is what
  // the refusal below is based on.
  ASSERT_GT(viewer->calc->errors.count(), 0);
  EXPECT_TRUE(PageShown(viewer, viewer->th_error));
  QTest::mouseClick(viewer->calc_control->bb_start, Qt::LeftButton);
  ASSERT_EQ(FErrors.size(), 1);
  EXPECT_EQ(FErrors[0], QStringLiteral("В действие отказано! Исправьте ошибки в расчёте."));
  EXPECT_EQ(viewer->pc_6m_model->currentWidget(), viewer->th_error);
  // An empty status means the refusal came before anything was started in the database.
  EXPECT_EQ(Scalar(QStringLiteral("SELECT id_last_status FROM sh_computing.tbl_kv_files WHERE id = '%1'")
                       .arg(bad)
                       .toStdString()),
            "");

  Select(good);
  FFrame->ShowFile(FFrame->DBFiles->currentIndex(), false);
  viewer = ShownViewer();
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->calc->errors.count(), 0);
  EXPECT_FALSE(PageShown(viewer, viewer->th_data_res));
  // never started: the loads keep their description column
  EXPECT_EQ(viewer->sg_combustible_substances->sg()->ColCount(), 12);
  QTest::mouseClick(viewer->calc_control->bb_start, Qt::LeftButton);
  // The one error is the refusal of the first calculation, still in the list; a second entry would
  // mean that this start failed as well.
  EXPECT_EQ(FErrors.size(), 1) << FErrors.join('\n').toStdString();
  // the directory reloads and shows the results
  viewer = Reselect(good);
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->calc->params.id_last_status, 3);
  EXPECT_TRUE(PageShown(viewer, viewer->th_data_res));
  EXPECT_GT(viewer->sg_data_res->sg()->RowCount(), 1);
}

// Orders through the dialog up to the limit, and one downloaded from the web stand-in.
TEST_F(RoomWorkDirTest, OrdersUpToTheLimitAndDownloadFromTheWebStandIn) {
  kvtest::WebStub stub(FParams);
  QString error;
  // Without the local web server the download cannot be tested, so the test is skipped rather than
  // failed.
  if (!stub.Start(&error)) GTEST_SKIP() << error.toStdString();
  KvApplication()->SetServerURL(stub.BaseUrl());
  QTemporaryDir cache;
  // Each setter returns the previous value. These are kept and put back at the end, since the
  // settings are global and outlive the test.
  const QString oldCache = SetHttpDownloadCacheFolder(cache.path() + QLatin1Char('/'));
  const QString oldOpen = SetHttpDownloadOpenFolder(cache.path() + QStringLiteral("/open/"));
  QStringList opened;
  // The opener only records the name and reports success, so no outside program is launched for
  // the downloaded file.
  const TkvFileOpener oldOpener = SetHttpDownloadOpener([&opened](const QString& name) {
    opened << name;
    return true;
  });

  const QString id = SaveCalculation(QStringLiteral("Кладовая"), true);
  MakeFrame();
  Select(id);
  FFrame->ShowFile(FFrame->DBFiles->currentIndex(), false);
  Tfr_6m_model_* viewer = ShownViewer();
  ASSERT_NE(viewer, nullptr);
  ASSERT_TRUE(viewer->sg_files_report_options->sg()->isHidden());
  // the dialog, answered by the file name given
  QString name;
  QTimer answer;
  answer.setInterval(20);
  // The click on insert does not return until the modal dialog closes, so the dialog has to be
  // answered from inside its own event loop. The timer ticks every 20 ms and does nothing until
  // the active modal window is the order dialog.
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<Tf_6m_model_report*>(QApplication::activeModalWidget());
    if (!dialog) return;
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Создание заказа на отчёт"));
    // The dialog proposes the calculation's name each time, whatever the earlier orders were
    // called.
    EXPECT_EQ(dialog->e_filename->e_text->text(), QStringLiteral("Кладовая"));
    dialog->e_filename->e_text->setText(name);
    dialog->j_fr_bb_yes_no1->bb_yes->click();
  });
  answer.start();
  for (const char* order : {"Первый", "a?b*c #1", "Третий"}) {
    // The timer's lambda holds this variable by reference, so it must be set before the click that
    // opens the dialog.
    name = QString::fromUtf8(order);
    viewer->sg_files_report_options->j_fr_sb_control_1->sb_insert->click();
    // Selecting the file again brings the new order into the viewer's list and grid before the
    // next one is added.
    viewer = Reselect(id);
    ASSERT_NE(viewer, nullptr);
  }
  answer.stop();
  ASSERT_EQ(viewer->calc->reports.count(), 3);
  EXPECT_EQ(viewer->sg_files_report_options->sg()->RowCount(), 4);
  EXPECT_FALSE(viewer->sg_files_report_options->sg()->isHidden());
  const int infos = FInfos.count(QStringLiteral("Заказ на отчёт успешно сохранён в БД Vizedavа."));
  EXPECT_EQ(infos, 3);
  // the fourth is refused before any dialog
  viewer->sg_files_report_options->j_fr_sb_control_1->sb_insert->click();
  ASSERT_FALSE(FErrors.isEmpty());
  EXPECT_TRUE(FErrors.last().startsWith(QStringLiteral("В действие отказано!  По 1 расчёту можно заказать максимум 3")));

  // "a?b*c #1": the name made safe, then encoded in the address
  TStringGrid* grid = viewer->sg_files_report_options->sg();
  int row = -1;
  for (int r = 1; r < grid->RowCount(); ++r)
    if (grid->Cells(1, r) == QStringLiteral("a?b*c #1")) row = r;
  ASSERT_GT(row, 0);
  grid->SetRow(row);
  // The catcher is created before the click so that it sees the download from its start; its
  // address and state are read after Stop.
  kvtest::TDownloadCatcher downloaded;
  viewer->sg_files_report_options->j_fr_sb_control_1->sb_ok->click();
  downloaded.Stop();
  const QString url = downloaded.Url, state = downloaded.State;
  // current_order() gives the index of the order behind the selected grid row, which ties the
  // checked id to the row clicked.
  const auto& order = viewer->calc->reports[viewer->current_order()];
  EXPECT_EQ(order.filename, QStringLiteral("a?b*c #1"));
  // "?" and "*" become "_", giving "a_b_c #1"; then the space is encoded as %20 and "#" as %23. An
  // unencoded "#" would begin the fragment and cut off the id parameter after it. The .docx ending
  // follows from the default format.
  EXPECT_EQ(url, stub.BaseUrl() + QStringLiteral("/rudoded-war/getreport/a_b_c%20%231.docx?id=") + order.id);
  EXPECT_EQ(state, kvsHttpDownloadLoaded);

  SetHttpDownloadOpener(oldOpener);
  SetHttpDownloadCacheFolder(oldCache);
  SetHttpDownloadOpenFolder(oldOpen);
  KvApplication()->SetServerURL(QString());
}

// A refused order keeps the dialog open with what the user typed; nothing is stored.
TEST_F(RoomWorkDirTest, RefusedOrderKeepsTheDialogOpen) {
  const QString id = SaveCalculation(QStringLiteral("Кладовая"), true);
  Raraduru_6m_model_calc calc;
  calc.db = FDb.get();
  calc.params.id = id;
  calc.params.name = QStringLiteral("Кладовая");
  // Together with mode 0 below this opens the dialog for a new order instead of an existing one.
  calc.report_index = -1;
  Tf_6m_model_report dialog;
  dialog.calc = &calc;
  dialog.mode = 0;
  // Shown with show() rather than run modally, so the test can operate the widgets directly and
  // needs no timer.
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(dialog.e_filename->e_text->text(), QStringLiteral("Кладовая"));
  EXPECT_TRUE(dialog.fr_6m_model_report_1->rb_fileFormat_docx->isChecked());
  EXPECT_TRUE(dialog.fr_6m_model_report_1->cb_methodicSection->isChecked());
  dialog.e_filename->e_text->setText(QStringLiteral("   "));  // the server wants a name
  dialog.fr_6m_model_report_1->rb_fileFormat_doc->setChecked(true);
  QStringList boxes;
  // A refusal may be reported through the legacy error box or through the fixture's list, so both
  // are watched and their sum must be exactly one message.
  const TLegacyErrorBox oldBox = set_legacy_error_box([&boxes](const QString& text) { boxes << text; });
  dialog.j_fr_bb_yes_no1->bb_yes->click();
  set_legacy_error_box(oldBox);
  EXPECT_EQ(boxes.size() + FErrors.size(), 1) << boxes.join('\n').toStdString();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.e_filename->e_text->text(), QStringLiteral("   "));
  // The format was switched from the default DOCX before the refusal, so this proves that the
  // choice is kept along with the name.
  EXPECT_TRUE(dialog.fr_6m_model_report_1->rb_fileFormat_doc->isChecked());
  EXPECT_EQ(Scalar(QStringLiteral("SELECT count(*) FROM sh_systems.tbl_files_report_options_s WHERE id_file = '%1'")
                       .arg(id)
                       .toStdString()),
            "0");
  // a name: stored as a DOC order, the dialog closes
  dialog.e_filename->e_text->setText(QStringLiteral("Записка"));
  dialog.j_fr_bb_yes_no1->bb_yes->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // The orders are read back from the database, which shows that the refused attempt left no row
  // and the accepted one left exactly one.
  ASSERT_TRUE(calc.load_report_options());
  ASSERT_EQ(calc.reports.count(), 1);
  EXPECT_EQ(calc.reports[0].filename, QStringLiteral("Записка"));
  EXPECT_EQ(calc.reports[0].format.fileFormat, QStringLiteral("DOC"));
}

// The pool of the shared-files tree: no write right, so no start, no access page and no
// order or download buttons; one frame per calculation, at most one shown.
TEST_F(RoomWorkDirTest, PoolWithoutWriteRightAndItsFrames) {
  const QString a = SaveCalculation(QStringLiteral("Первая"), true);
  const QString b = SaveCalculation(QStringLiteral("Вторая"), false);
  // Reads the stamps as text, as the tree would pass them. coalesce turns a missing stamp into an
  // empty string, which is the case for results never computed. The result stamp fills two places
  // and the last one stays empty.
  const auto stamps = [this](const QString& id) {
    const std::string where = " FROM sh_computing.tbl_kv_files WHERE id = '" + id.toStdString() + "'";
    const QString res = QString::fromStdString(Scalar("SELECT coalesce(time_change_res::text, '')" + where));
    return TFileChanges{QString::fromStdString(Scalar("SELECT coalesce(time_change_calc::text, '')" + where)), res, res,
                        QString::fromStdString(Scalar("SELECT coalesce(time_change_report::text, '')" + where)),
                        QString()};
  };
  QWidget host;
  host.resize(800, 600);
  Raraduru_mem_6m_model pool(&host);
  // Set before the first open, so that both frames are built without the right to write.
  pool.write_right = false;
  QWidget* shown = nullptr;
  // The pool only announces the frame; placing it in a parent and showing it is left to the owner,
  // here the host widget.
  pool.on_show = [&](QWidget* frame, bool) {
    shown = frame;
    frame->setParent(&host);
    frame->show();
  };
  // For a calculation without a frame this answers false and creates none, which the count of 0
  // confirms.
  EXPECT_FALSE(pool.show_if_open(a, stamps(a)));
  EXPECT_EQ(pool.count(), 0);
  pool.hide_active();  // nothing shown: nothing happens
  pool.open(a, stamps(a));
  Tfr_6m_model_* first = pool.frame(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(shown, first);
  EXPECT_TRUE(first->calc_control->bb_start->isHidden());
  EXPECT_FALSE(PageShown(first, first->th_shared));
  EXPECT_TRUE(PageShown(first, first->th_files_report_options));
  Tj_fr_sb_control_* bar = first->sg_files_report_options->j_fr_sb_control_1;
  EXPECT_FALSE(bar->sb_insert->isEnabled());
  EXPECT_FALSE(bar->sb_ok->isEnabled());
  pool.open(b, stamps(b));
  // Opening the first calculation again reuses its frame: the count stays at 2, the active frame
  // is the earlier pointer, and the second frame is taken out of the host.
  pool.open(a, stamps(a));
  ASSERT_EQ(pool.count(), 2);
  EXPECT_EQ(pool.active(), first);
  EXPECT_EQ(pool.frame(1)->parentWidget(), nullptr);
  EXPECT_TRUE(pool.frame(1)->calc_control->bb_start->isHidden());
  // This time the frame exists, so it is brought back and becomes the active one.
  EXPECT_TRUE(pool.show_if_open(b, stamps(b)));
  EXPECT_EQ(pool.active_index, 1);
}

// A calculation another user shared: the shared-files tree shows it read-only, with neither
// start nor orders.
TEST_F(RoomWorkDirTest, SharedTreeGivesNoStartAndNoOrders) {
  TkvClusterList clusters;
  clusters.Add({QStringLiteral("db"), QStringLiteral("127.0.0.1"), 5432, 1});
  KvApplication()->SetClustersService(&clusters);
  const QString owner = QUuid::createUuid().toString(QUuid::WithoutBraces);
  Sql(QStringLiteral("INSERT INTO sh_admin.tbl_users (id, login, name) VALUES ('%1', 'rs_a_%2', 'Сидоров С. С.'), "
                     "('%3', 'rs_b_%4', 'Б')")
          .arg(owner, owner.left(8), FUser, FUser.left(8)));
  std::unique_ptr<Tfr_files_shared_> shared;
  // The guard also runs when an ASSERT leaves the test early. The tree is destroyed first, while
  // the cluster service it uses is still set, and file rows are deleted before the users they
  // belong to.
  const auto cleanup = qScopeGuard([&] {
    shared.reset();
    id_user = FUser;
    KvApplication()->SetClustersService(nullptr);
    Sql(QStringLiteral("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '%1'").arg(owner));
    Sql(QStringLiteral("DELETE FROM sh_admin.tbl_users WHERE id IN ('%1', '%2')").arg(owner, FUser));
  });
  // saved and computed by its owner
  id_user = owner;
  kvtest::BindLegacyDb(FDb.get(), owner);
  const QString id = SaveCalculation(QStringLiteral("Чужая кладовая"), true, QString());
  ASSERT_FALSE(id.isEmpty());
  id_user = FUser;
  kvtest::BindLegacyDb(FDb.get(), FUser);
  // The share even allows copying, yet start, export and the order buttons must still be
  // unavailable below. The row is written before the tree is created, so its first load already
  // contains the file.
  Sql(QStringLiteral("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user, can_copy) VALUES ('%1', '%2', true)")
          .arg(id, FUser));

  shared = std::make_unique<Tfr_files_shared_>();
  shared->resize(1000, 474);
  shared->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(shared.get()));
  shared->SelectFile(id);
  ASSERT_EQ(shared->SelectedId(), id);
  auto* viewer = qobject_cast<Tfr_6m_model_*>(shared->ShownControl);
  ASSERT_NE(viewer, nullptr) << FErrors.join('\n').toStdString();
  EXPECT_TRUE(viewer->read_only);
  EXPECT_EQ(viewer->calc->params.id_last_status, 3);
  EXPECT_TRUE(viewer->calc_control->bb_start->isHidden());
  EXPECT_TRUE(viewer->calc_control->bb_export->isHidden());
  EXPECT_FALSE(PageShown(viewer, viewer->th_shared));
  ASSERT_TRUE(PageShown(viewer, viewer->th_files_report_options));
  Tj_fr_sb_control_* bar = viewer->sg_files_report_options->j_fr_sb_control_1;
  EXPECT_FALSE(bar->sb_insert->isEnabled());
  EXPECT_FALSE(bar->sb_delete->isEnabled());
  EXPECT_FALSE(bar->sb_ok->isEnabled());
}

}  // namespace room_workdir_test
