// The zone model's editor through the working directory, with the integral model registered
// beside it: the insert menu by the user's permitted types, a new calculation in the write
// panel, the demo calculation read-only, reselecting without a statement, a failed edit
// load, the pages kept across a restart and the scheme view the first time its page is in
// front.

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>

#include "models/common/gui/kv_test_schemeview.h"
#include "models/common/gui/kv_uistatefile.h"
#include "models/integral/gui/u_rudoded_mem_int_model.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_gb_cb.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_gb_edit_cb.h"
#include "models/legacy/gui/u_fr_gb_richedit.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/u_j_functions.h"
#include "models/zone/gui/kv_zonmodelkind.h"
#include "models/zone/gui/u_fr_zon_model.h"
#include "models/zone/gui/u_rudoded_mem_zon_model.h"
#include "models/zone/u_rudoded_zon_model.h"
#include "shell/plugin/kv_calckinds.h"
#include "shell/plugin/kv_fr_nve_calc_control.h"
#include "shell/workdir/kv_test_workdir.h"
#include "shell/workdir/u_fr_files_shared.h"
#include "db/kv_clusterlist.h"
#include "ui/kv_uiscale.h"
#include "support/kv_test_env.h"
#include "ui/kv_stringgrid.h"

namespace zon_model_workdir_test {

class ZonModelWorkDirTest : public kvtest::WorkDirTest {
protected:
  void SetUp() override {
    WorkDirTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    set_decimal_separator(QChar('.'));
    // the model's reads see the user's files only
    kvtest::BindLegacyDb(FDb.get(), FUser);
    // a failed load asks to retry: Cancel, so a failure ends the test rather than loops
    FAnswerYes = false;
    RegisterIntModelKind();
    RegisterZonModelKind();
  }
  void TearDown() override {
    for (const QString& file : FStateFiles) QFile::remove(file);
    UnregisterKvLegacyCalcKind(1);
    UnregisterKvLegacyCalcKind(2);
    set_decimal_separator(QChar(0));
    WorkDirTest::TearDown();
  }
  void Permit(std::initializer_list<const char*> types) {
    for (const char* type : types) FAccess->SetFileTypeByName(QString::fromLatin1(type));
  }
  // The demo zone calculation of ./run.sh (the warehouse, saved, not started), written by the
  // demo script itself into this user's folder under a new id; its id as the tree spells it.
  QString AddDemoCalculation(const QString& owner = QString(), const QString& folder = QString()) {
    QFile file(kvtest::SourceDir() + QStringLiteral("/server/demo/60_fire_models.sql"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString sql = QString::fromUtf8(file.readAll());
    sql.replace(QStringLiteral("de000000-0000-4000-8000-000000000001"), owner.isEmpty() ? FUser : owner);
    sql.replace(QStringLiteral("df000000-0000-4000-8000-000000000005"), folder.isEmpty() ? FSub : folder);
    sql.replace(QStringLiteral("df000000-0000-4000-8000-000000000061"), id);
    Sql(sql);
    return id;
  }
  Tfr_zon_model_* ShownViewer() const { return qobject_cast<Tfr_zon_model_*>(FFrame->ShownControl); }
  Tfr_zon_model_* WriteEditor() const { return FFrame->p_write->findChild<Tfr_zon_model_*>(); }
  static bool PageShown(const Tfr_zon_model_* f, QWidget* page) {
    return f->pc_zon_model->isTabVisible(f->pc_zon_model->indexOf(page));
  }

  QStringList FStateFiles;
};

TEST_F(ZonModelWorkDirTest, InsertMenuOffersTheKindsTheUserMayCreate) {
  const struct {
    std::initializer_list<const char*> types;
    bool integral, zone;
  } cases[] = {{{"TF_CALC_NET_IM", "TF_CALC_OFP_ZONE"}, true, true},
               {{"TF_CALC_OFP_ZONE"}, false, true},
               {{"TF_CALC_NET_IM"}, true, false}};
  for (const auto& c : cases) {
    FAccess->SetFileTypeByName(QStringLiteral("TF_CALC_NET_IM"), false);
    FAccess->SetFileTypeByName(QStringLiteral("TF_CALC_OFP_ZONE"), false);
    Permit(c.types);
    MakeFrame();
    ASSERT_TRUE(FFrame->InsertItem(1) && FFrame->InsertItem(2));
    EXPECT_EQ(FFrame->InsertItem(1)->objectName(), QStringLiteral("MenuAddIntModel"));
    EXPECT_EQ(FFrame->InsertItem(2)->objectName(), QStringLiteral("MenuAddZonModel"));
    EXPECT_EQ(FFrame->InsertItem(1)->isVisible(), c.integral);
    EXPECT_EQ(FFrame->InsertItem(2)->isVisible(), c.zone);
    FFrame.reset();
  }
}

TEST_F(ZonModelWorkDirTest, NewCalculationOpensInTheWritePanelWithTheDefaults) {
  Permit({"TF_CALC_NET_IM", "TF_CALC_OFP_ZONE"});
  MakeFrame();
  Select(FSub);
  FFrame->InsertItem(2)->trigger();
  EXPECT_FALSE(FFrame->p_write->isHidden());
  Tfr_zon_model_* editor = WriteEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->calc_id.isEmpty());
  EXPECT_EQ(editor->calc->param.id_parent, FSub);
  EXPECT_FALSE(editor->read_only);
  EXPECT_TRUE(editor->e_name->e_text->text().isEmpty());
  EXPECT_FALSE(editor->e_name->e_text->isReadOnly());
  EXPECT_TRUE(editor->rb_after_calc_mode_NOTIFY->isChecked());
  EXPECT_EQ(editor->parameter_edit("e_max_calc_time_second")->e_text->text(), QStringLiteral("1800"));
  EXPECT_EQ(editor->parameter_edit("e_critical_co")->e_text->text(), QStringLiteral("0.00116"));
  EXPECT_TRUE(editor->parameter_edit("e_completeness_combustion_coeff")->e_text->text().isEmpty());
  EXPECT_TRUE(editor->parameter_edit("e_count_step")->e_text->isReadOnly());  // no step right
  // the copy of a new calculation's controls ran: the errors page lists what is missing
  EXPECT_EQ(editor->calc->param.max_calc_time_second, 1800);
  EXPECT_GT(editor->calc->error_count(), 0);
  EXPECT_TRUE(PageShown(editor, editor->th_error));
  for (QWidget* page : {editor->th_data_ofp, editor->th_data_res, editor->th_event, editor->th_files_report_options,
                        editor->th_shared})
    EXPECT_FALSE(PageShown(editor, page)) << page->objectName().toStdString();
  EXPECT_FALSE(editor->bb_yes_no->isHidden());
  EXPECT_TRUE(editor->calc_control->isHidden());
  // edit mode: the editing buttons of the lists and the scheme
  EXPECT_FALSE(editor->sg_placement->j_fr_sb_control_1->sb_insert->isHidden());
  EXPECT_FALSE(editor->sb_placement_shema->sb_insert->isHidden());
  EXPECT_TRUE(editor->sg_placement->j_fr_sb_control_1->sb_select->isHidden());
  QTest::mouseClick(editor->bb_yes_no->bb_no, Qt::LeftButton);
  EXPECT_TRUE(FFrame->p_write->isHidden());
}

TEST_F(ZonModelWorkDirTest, DemoCalculationOpensReadOnlyAndReselectingSendsNoStatement) {
  Permit({"TF_CALC_NET_IM", "TF_CALC_OFP_ZONE"});
  const QString id = AddDemoCalculation();
  MakeFrame();
  Select(id);
  FFrame->ShowFile(FFrame->DBFiles->currentIndex(), false);
  Tfr_zon_model_* viewer = ShownViewer();
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(FQuestions.isEmpty()) << FQuestions.join('\n').toStdString();
  EXPECT_EQ(viewer->calc_id, id);
  EXPECT_TRUE(viewer->read_only);
  EXPECT_EQ(viewer->e_name->e_text->text(), QStringLiteral("Пожар на складе картона"));
  EXPECT_TRUE(viewer->e_name->e_text->isReadOnly());
  EXPECT_EQ(viewer->parameter_edit("e_max_calc_time_second")->e_text->text(), QStringLiteral("900"));
  EXPECT_EQ(viewer->sg_placement->sg()->Cells(1, 1), QStringLiteral("Склад"));
  EXPECT_EQ(viewer->cb_name_fire_placement->cb->currentText(), QStringLiteral("Склад"));
  EXPECT_FALSE(viewer->cb_name_fire_placement->isEnabled());
  // saved, never started: no results and no reports; the owner sees the access page
  for (QWidget* page : {viewer->th_data_ofp, viewer->th_data_res, viewer->th_event, viewer->th_files_report_options})
    EXPECT_FALSE(PageShown(viewer, page)) << page->objectName().toStdString();
  EXPECT_TRUE(PageShown(viewer, viewer->th_shared));
  EXPECT_FALSE(viewer->calc_control->isHidden());
  // view mode: only the view buttons
  for (Tj_fr_sb_control_* bar : {viewer->sg_placement->j_fr_sb_control_1, viewer->sg_embrasure->j_fr_sb_control_1,
                                 viewer->sb_placement_shema}) {
    EXPECT_TRUE(bar->sb_insert->isHidden());
    EXPECT_TRUE(bar->sb_delete->isHidden());
    EXPECT_FALSE(bar->sb_view->isHidden());
  }

  // unchanged stamps: nothing is read, so neither a changed object nor a dead connection
  // is noticed
  viewer->calc->param.name = QStringLiteral("в памяти");
  Tj_pg_db dead;
  viewer->calc->db = &dead;
  FFrame->ShowFile(FFrame->DBFiles->currentIndex(), false);
  EXPECT_EQ(ShownViewer(), viewer);
  EXPECT_TRUE(FQuestions.isEmpty());
  EXPECT_EQ(viewer->calc->param.name, QStringLiteral("в памяти"));
  // forgotten stamps read again
  viewer->calc->db = FDb.get();
  viewer->forget_stamps();
  FFrame->ShowFile(FFrame->DBFiles->currentIndex(), false);
  EXPECT_EQ(viewer->calc->param.name, QStringLiteral("Пожар на складе картона"));
}

// A calculation row without the model's data: every load of it fails.
TEST_F(ZonModelWorkDirTest, FailedEditLoadReturnsToTheDirectory) {
  Permit({"TF_CALC_NET_IM", "TF_CALC_OFP_ZONE"});
  const QString broken = AddRow(QStringLiteral("Без данных"), FSub, 2);
  MakeFrame();
  Select(broken);
  FAnswerYes = false;  // the view load's retry question: Cancel
  FFrame->OpenEditor();
  EXPECT_FALSE(FQuestions.isEmpty());
  EXPECT_EQ(ShownViewer(), nullptr);
  // nothing of another calculation stays in the write panel
  EXPECT_TRUE(FFrame->p_write->isHidden());
  EXPECT_EQ(WriteEditor(), nullptr);
}

TEST_F(ZonModelWorkDirTest, PagesAndWidthComeBackAfterARestart) {
  Permit({"TF_CALC_NET_IM", "TF_CALC_OFP_ZONE"});
  const QString id = AddDemoCalculation();
  MakeFrame();
  Select(id);
  FFrame->ShowFile(FFrame->DBFiles->currentIndex(), false);
  Tfr_zon_model_* viewer = ShownViewer();
  ASSERT_NE(viewer, nullptr);
  viewer->pc_zon_model->setCurrentWidget(viewer->th_embrasure);
  viewer->pc_calc->setCurrentWidget(viewer->th_ofp_const);
  viewer->apply_ui_state({viewer->pc_zon_model->currentIndex(), viewer->pc_calc->currentIndex(), 2, 180});
  const QString file = kv_ui_state_file_name(KvApplication()->DataFolder(), kv_zon_ui_state_tag, id);
  ASSERT_FALSE(file.isEmpty());
  FStateFiles << file;
  // the program ends: the pool writes the state of its frames
  FFrame.reset();
  ASSERT_EQ(QFile(file).size(), 16);

  MakeFrame();
  Select(id);
  FFrame->ShowFile(FFrame->DBFiles->currentIndex(), false);
  viewer = ShownViewer();
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->pc_zon_model->currentWidget(), viewer->th_embrasure);
  EXPECT_EQ(viewer->pc_calc->currentWidget(), viewer->th_ofp_const);
  EXPECT_EQ(viewer->pc_data_ofp->currentIndex(), 2);
  EXPECT_EQ(viewer->ui_state().value(3), 180);
}

// The scheme page shows the calculation's scheme the first time it comes to the front in a
// session, whether the user turns to it or the last run left it in front; the load built the
// scheme already, so only the view is missing then.
TEST_F(ZonModelWorkDirTest, SchemePageShowsTheViewTheFirstTimeItIsInFront) {
  Permit({"TF_CALC_NET_IM", "TF_CALC_OFP_ZONE"});
  const QString id = AddDemoCalculation();
  kvtest::TkvFakeSchemeViews views(2);
  const auto expect_view = [&](Tfr_zon_model_* viewer, const char* how) {
    SCOPED_TRACE(how);
    QCoreApplication::processEvents();  // a view made on a shown page shows on the next turn
    ASSERT_NE(viewer, nullptr);
    ASSERT_EQ(viewer->pc_zon_model->currentWidget(), viewer->th_shema);
    ASSERT_NE(views.made, nullptr);
    EXPECT_EQ(viewer->scheme_view, views.made);
    EXPECT_EQ(views.made->parentWidget(), viewer->th_shema);
    EXPECT_TRUE(views.made->isVisible());
    EXPECT_TRUE(viewer->i_shema->isHidden());
    EXPECT_TRUE(viewer->sb_save_shema->sb_dop2->isEnabled());
  };
  MakeFrame();
  Select(id);
  FFrame->ShowFile(FFrame->DBFiles->currentIndex(), false);
  Tfr_zon_model_* viewer = ShownViewer();
  ASSERT_NE(viewer, nullptr);
  viewer->pc_zon_model->setCurrentWidget(viewer->th_shema);
  expect_view(viewer, "the user turns to the page");
  const QString file = kv_ui_state_file_name(KvApplication()->DataFolder(), kv_zon_ui_state_tag, id);
  ASSERT_FALSE(file.isEmpty());
  FStateFiles << file;
  FFrame.reset();  // the program ends on the scheme page
  views.made = nullptr;

  MakeFrame();
  Select(id);
  FFrame->ShowFile(FFrame->DBFiles->currentIndex(), false);
  expect_view(ShownViewer(), "the page restored in front at the open");
}

// Another user's zone calculation shared with the user, opened in the view of files shared
// with him: read-only, without start, export or the access page.
TEST_F(ZonModelWorkDirTest, SharedCalculationHidesStartAndExport) {
  Permit({"TF_CALC_NET_IM", "TF_CALC_OFP_ZONE"});
  TkvClusterList clusters;
  clusters.Add({QStringLiteral("db"), QStringLiteral("127.0.0.1"), 5432, 1});
  KvApplication()->SetClustersService(&clusters);
  const QString owner = QUuid::createUuid().toString(QUuid::WithoutBraces);
  Sql(QStringLiteral("INSERT INTO sh_admin.tbl_users (id, login, name) VALUES ('%1', 'zs_a_%2', 'Владелец')")
          .arg(owner, owner.left(8)));
  const QString folder = AddRow(QStringLiteral("Объекты"), QString(), 0, owner);
  const QString id = AddDemoCalculation(owner, folder);
  Sql(QStringLiteral("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user, can_copy) VALUES ('%1', '%2', "
                     "false)")
          .arg(id, FUser));
  {
    Tfr_files_shared_ shared;
    shared.resize(KvScaled(1000, &shared), KvScaled(474, &shared));
    shared.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shared));
    shared.SelectFile(id);
    auto* viewer = qobject_cast<Tfr_zon_model_*>(shared.ShownControl);
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(FQuestions.isEmpty()) << FQuestions.join('\n').toStdString();
    EXPECT_EQ(viewer->e_name->e_text->text(), QStringLiteral("Пожар на складе картона"));
    EXPECT_TRUE(viewer->read_only);
    EXPECT_TRUE(viewer->calc_control->bb_start->isHidden());
    EXPECT_TRUE(viewer->calc_control->bb_export->isHidden());
    EXPECT_FALSE(PageShown(viewer, viewer->th_shared));
    // a strip without start and export stays only for a status to show
    EXPECT_EQ(viewer->calc_control->isHidden(), viewer->calc_control->l_last_status->isHidden());
  }
  KvApplication()->SetClustersService(nullptr);
  Sql(QStringLiteral("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '%1'").arg(owner));
  Sql(QStringLiteral("DELETE FROM sh_admin.tbl_users WHERE id = '%1'").arg(owner));
}

}  // namespace zon_model_workdir_test
