// The network model's editor through the working directory and the stand-in: the insert
// menu, a new calculation saved with its checks, a computed calculation read-only with its
// stamps deciding the reloads, failed loads, the start, the mobility groups' conversions
// of stairs and ramps, the export and the pool without the write right.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>

#include "calc/gui/kv_fr_mobilityradiogroup.h"
#include "calc/kv_cat_mobilitygroups.h"
#include "calc/kv_calcstatus.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_gb_edit_cb.h"
#include "models/legacy/gui/u_fr_gb_richedit.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/network/gui/u_fr_net_model.h"
#include "models/network/gui/u_rudoded_mem_net_model.h"
#include "models/network/u_rudoded_net_model.h"
#include "models/network/u_rudoded_net_ms_model.h"
#include "shell/plugin/kv_calckinds.h"
#include "shell/plugin/kv_fr_nve_calc_control.h"
#include "shell/workdir/kv_test_workdir.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_checklistbox.h"
#include "ui/kv_stringgrid.h"

namespace net_workdir_test {

// One row of a calculation to be saved by SaveCalculation. The rows form trees through parent,
// which may point at any index of the same list because links are made only after every segment
// exists. In the tests type 0 shows as a horizontal path, type 1 is an opening and type 2 is
// stairs down.
struct TSegment {
  const char* number;
  int32_t type;
  int32_t people;
  double width;
  double length;
  int parent;  // index into the list; -1: a root
};

// Two exits: a hall through a door, and stairs down behind a second door.
const std::vector<TSegment> kWarehouse = {
    {"1", 0, 0, 2.0, 3.0, -1},   {"2д", 1, 0, 0.8, 0.0, 0},  {"2", 0, 40, 2.0, 30.0, 1},
    {"5", 0, 0, 2.0, 4.0, -1},   {"6д", 1, 0, 1.2, 0.0, 3},  {"6", 2, 20, 1.5, 9.0, 4}};

// Fixture shared by both models' tests. SaveCalculation writes through the calculation classes
// without an editor, View and Reselect go through the files frame as a selection does, and the
// rest drive an open editor or read its grid. FInfos, FErrors and FQuestions collect the messages
// shown, so a test that checks their size has to take out what it has already checked.
class NetWorkDirTest : public kvtest::WorkDirTest {
protected:
  void SetUp() override {
    WorkDirTest::SetUp();
    // A skip or a fatal failure in the base set-up returns only from that function, so it has to
    // be checked here before the access object and the database are used.
    if (IsSkipped() || HasFatalFailure()) return;
    // The export test relies on this list: the item for TF_CALC_ETE_IT is expected to be visible
    // there, while Export_ETE_IS, whose type is not set here, is expected to be hidden.
    for (const char* type : {"TF_CALC_NET", "TF_CALC_NET_MS", "TF_CALC_ETE_IT"})
      FAccess->SetFileTypeByName(QString::fromLatin1(type));
    // The two registrations stand for the kinds 5 and 6 used by number throughout the tests;
    // TearDown removes both again.
    RegisterNetModelKind();
    RegisterNetMsModelKind();
    kvtest::BindLegacyDb(FDb.get(), FUser);
    // the usual groups; M4 takes no stairs
    Sql(QStringLiteral(
        "INSERT INTO sh_computing_evac_time.tbl_sys_mobility_group (id, short_name, description, f_def, sort, "
        "horisontal, embrasure, ladder_down, ladder_up, ramp_down, ramp_up) VALUES "
        "(1, 'М1', 'Без ограничений', 0.1, 1, true, true, true, true, true, true), "
        "(4, 'М4', 'На креслах-колясках', 0.96, 4, true, true, false, false, true, true) "
        "ON CONFLICT (id) DO NOTHING"));
    // Comes after the insert so that a list read here finds the two groups. A null list ends the
    // set-up with a fatal failure, since the editors' group choice is built on it.
    ASSERT_NE(GetMobilityGroups(true), nullptr);
  }
  void TearDown() override {
    // GoogleTest runs TearDown even when SetUp was skipped or failed, so the clean-up depends on
    // the connection. The frame goes first, while its calculation kinds are still registered and
    // the base class still holds the database.
    if (FConn) {
      FFrame.reset();
      UnregisterKvLegacyCalcKind(5);
      UnregisterKvLegacyCalcKind(6);
    }
    WorkDirTest::TearDown();
  }

  // Builds and saves a calculation of either model and returns its id in lower case. Failures are
  // reported with EXPECT because ASSERT needs a function returning void; a caller therefore gets
  // an id even after a failed save. With start set the calculation is also launched, which the
  // tests then see as status 3.
  template <class Calc = Raraduru_net_model_calc>
  QString SaveCalculation(const QString& name, bool start, const std::vector<TSegment>& segments = kWarehouse,
                          int32_t group = 1) {
    Calc calc;
    calc.db = FDb.get();
    calc.name = name;
    calc.description = QStringLiteral("Заметка");
    calc.id_parent = FSub;
    calc.after_calc_mode = QStringLiteral("FULL");
    calc.id_mobility_group = group;
    calc.people_projection = 0.125;
    calc.report_format_default(calc.report_options);
    // Keeps plain pointers to the segments after append_segment has taken them over. They are
    // indexed like the input list, which is what the second loop needs to turn a parent index into
    // a segment.
    std::vector<typename Calc::TPlot*> made;
    for (const TSegment& s : segments) {
      auto p = std::make_unique<typename Calc::TPlot>();
      // Compiles the assignment only for a TPlot that has time_start, so one template serves both
      // models. The stairs get 90 and everything else 0, which the multi-stream test reads back
      // from its grid.
      if constexpr (requires { p->time_start; }) p->time_start = s.type == 2 ? 90 : 0;
      p->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
      p->number = QString::fromUtf8(s.number);
      p->type_index = s.type;
      // The text code is derived from the index so that both describe the same type. The unknown
      // type test breaks this pair on purpose.
      p->type_plot = kv_net_type_code(s.type);
      p->people_count = s.people;
      p->width = s.width;
      p->length = s.length;
      made.push_back(calc.segment(calc.append_segment(std::move(p))));
    }
    // Links are made in a second pass, parent first and inflow second. For kWarehouse this gives 2
    // into 2д into 1, and 6 into 6д into 5: two separate trees with 1 and 5 as roots.
    for (size_t i = 0; i < segments.size(); ++i) {
      if (segments[i].parent >= 0) {
        EXPECT_TRUE(calc.add_inflow(made[segments[i].parent], made[i]));
      }
    }
    EXPECT_TRUE(calc.save()) << FErrors.join('\n').toStdString();
    // The start follows the save, since the calculation must be stored under its id before it can
    // be launched.
    if (start) {
      EXPECT_TRUE(calc.start_calc()) << FErrors.join('\n').toStdString();
    }
    return calc.id.toLower();
  }
  // The cast gives null both when nothing is shown and when the control shown is another kind of
  // frame; the failed load test relies on the first case.
  Tfr_net_model_* ShownViewer() const { return qobject_cast<Tfr_net_model_*>(FFrame->ShownControl); }
  // Gives null when the write panel holds no network editor, which is how a test sees that an edit
  // was refused. Fetch it again after each opening instead of keeping an old pointer.
  Tfr_net_model_* WriteEditor() const { return FFrame->p_write->findChild<Tfr_net_model_*>(); }
  // Repeats a user's reselection after a change in the database. The reload comes first so that
  // the row carries its current stamps when ShowFile compares them. The returned pointer can be
  // compared with the earlier viewer to see that the same frame was used again.
  Tfr_net_model_* Reselect(const QString& id) {
    FFrame->Reload();
    FFrame->SelectById(id);
    FFrame->ShowFile(FFrame->DBFiles->currentIndex(), false);
    return ShownViewer();
  }
  Tfr_net_model_* View(const QString& id) {
    MakeFrame();
    Select(id);
    FFrame->ShowFile(FFrame->DBFiles->currentIndex(), false);
    return ShownViewer();
  }
  // A page that is not in the tab widget has index -1, for which Qt reports not visible, so a
  // removed page and a hidden one both count as not shown.
  static bool PageShown(Tfr_net_model_* f, QWidget* page) {
    return f->pc_net_model->isTabVisible(f->pc_net_model->indexOf(page));
  }
  // Moves one stamp of the file row. clock_timestamp() advances even inside a transaction, unlike
  // now(), and the extra second keeps the new value apart from a stamp written just before. The
  // column name goes into the statement as it is, so pass only a fixed name.
  void Touch(const QString& id, const char* column) {
    Sql(QStringLiteral("UPDATE sh_computing.tbl_kv_files SET %1 = clock_timestamp() + interval '1 second' WHERE id = '%2'")
            .arg(QLatin1String(column), id));
  }
  // Reads one grid column from row 1 down, leaving out the header in row 0. The position in the
  // list is thus the grid row minus one.
  static QStringList Column(Tfr_net_model_* f, int col) {
    QStringList texts;
    TStringGrid* g = f->sg_plots->sg();
    for (int r = 1; r < g->RowCount(); ++r) texts << g->Cells(col, r);
    return texts;
  }
  // Clicks the group's check box with the mouse rather than setting it, so that the choice runs as
  // the user's own, with its question. An item may have no group, hence the null check. An id not
  // found is a failure of the test, not a silent return.
  static void ClickGroup(Tfr_net_model_* f, int32_t id) {
    TkvCheckListBox* list = f->MobilityGroups->CheckList;
    for (int i = 0; i < list->count(); ++i) {
      const TkvMobilityGroup* g = f->MobilityGroups->GroupOfItem(i);
      if (g && g->GroupID == id) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->CheckRect(i).center());
        return;
      }
    }
    ADD_FAILURE() << "no group " << id;
  }
  // Appends a segment straight to the open editor's calculation and refills the grid. It links
  // nothing, so each one added is a root. The number is the count plus one, so the first added to
  // an empty calculation is "1". Only openings get length 0. The total of people is not refreshed
  // here, which is why a test calls show_people_total itself.
  static void AddSegment(Tfr_net_model_* f, int32_t type, int32_t people, double width = 1.0) {
    auto p = std::make_unique<_RARADURU_NET_MODEL_PLOT_>();
    p->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    p->number = QString::number(f->calc->count() + 1);
    p->type_index = type;
    p->type_plot = kv_net_type_code(type);
    p->people_count = people;
    p->width = width;
    p->length = type == 1 ? 0.0 : 5.0;
    f->calc->append_segment(std::move(p));
    f->fill_segment_grid();
  }
  // Clears the check box before writing the text, so that the typed value is the one checked and
  // saved. The click on Yes starts the editor's own checks; whether the save went through shows in
  // FInfos and in the write panel being hidden.
  void SaveWithProjection(Tfr_net_model_* f, const QString& text) {
    f->e_people_projection->cb->setChecked(false);
    f->e_people_projection->e_text->setText(text);
    QTest::mouseClick(f->bb_yes_no->bb_yes, Qt::LeftButton);
  }
};

TEST_F(NetWorkDirTest, NewCalculationIsCheckedSavedAndEditedAgain) {
  MakeFrame();
  ASSERT_TRUE(FFrame->InsertItem(5));
  EXPECT_TRUE(FFrame->InsertItem(5)->isVisible());
  Select(FSub);
  FFrame->NewLegacyCalc(5);
  Tfr_net_model_* editor = WriteEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(FFrame->p_write->isHidden());
  // An empty id marks a calculation that has no row in the database yet; it is the save that gives
  // it one.
  EXPECT_TRUE(editor->calc_id.isEmpty());
  EXPECT_FALSE(editor->read_only);
  EXPECT_TRUE(editor->e_name->e_text->text().isEmpty());
  EXPECT_TRUE(editor->re_description->re_text->toPlainText().isEmpty());
  EXPECT_TRUE(editor->rb_after_calc_mode_NOTSEND->isChecked());
  EXPECT_EQ(editor->e_people_projection->e_text->text(), float_to_str(0.125));
  EXPECT_TRUE(editor->sg_plots->sg()->isHidden());
  EXPECT_FALSE(editor->l_no_data->isHidden());
  for (QWidget* page : {editor->th_data_res, editor->th_files_report_options, editor->th_shared, editor->th_acad})
    EXPECT_FALSE(PageShown(editor, page)) << page->objectName().toStdString();

  // From here the checks are met one at a time: no segments, then no people, then the projection's
  // range. Each refusal gives one message, and takeLast empties the list so that the next size
  // check starts from zero. The editor stays open with what was entered.
  editor->e_name->e_text->setText(QStringLiteral("Склад №9"));
  QTest::mouseClick(editor->bb_yes_no->bb_yes, Qt::LeftButton);
  ASSERT_EQ(FInfos.size(), 1);
  EXPECT_EQ(FInfos.takeLast(), QStringLiteral("Ошибка в параметрах расчёта. В расчете нет ни одного участка эвакуации."));
  // openings only: segments there, people not
  AddSegment(editor, 1, 0);
  QTest::mouseClick(editor->bb_yes_no->bb_yes, Qt::LeftButton);
  ASSERT_EQ(FInfos.size(), 1);
  EXPECT_EQ(FInfos.takeLast(), QStringLiteral("Ошибка в параметрах расчёта. В расчете нет людей."));
  // an unset count (-1) is no people either
  AddSegment(editor, 0, -1);
  EXPECT_EQ(editor->l_people_total->text(), QStringLiteral("0"));
  // The counts are now 0 and -1. A check that only compared their plain sum with zero would see -1
  // and let the calculation through.
  QTest::mouseClick(editor->bb_yes_no->bb_yes, Qt::LeftButton);
  ASSERT_EQ(FInfos.size(), 1);
  EXPECT_EQ(FInfos.takeLast(), QStringLiteral("Ошибка в параметрах расчёта. В расчете нет людей."));
  AddSegment(editor, 0, 25);
  editor->show_people_total();
  // The three counts are 0, -1 and 25. A plain sum would be 24, so 25 shows that the unset count
  // is left out instead of subtracted.
  EXPECT_EQ(editor->l_people_total->text(), QStringLiteral("25"));
  // openings never in the grid
  EXPECT_EQ(editor->sg_plots->sg()->RowCount(), 3);

  const QString range = QStringLiteral(
      "Ошибка в параметрах расчёта. Площадь горизонтальной проекции людей должна быть от 0.022 до 1.58");
  // Both values lie just outside the range, 0.0219 below 0.022 and 1.5801 above 1.58. They are
  // written with float_to_str so that the text has the number format the editor itself uses.
  for (const char* refused : {"0.0219", "1.5801"}) {
    SaveWithProjection(editor, float_to_str(QString::fromLatin1(refused).toDouble()));
    ASSERT_EQ(FInfos.size(), 1) << refused;
    EXPECT_EQ(FInfos.takeLast(), range) << refused;
    EXPECT_FALSE(FFrame->p_write->isHidden());
  }
  // The upper bound itself is accepted, so the comparison has to be inclusive. Going through text
  // and back must not push 1.58 over the limit.
  SaveWithProjection(editor, float_to_str(1.58));
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
  ASSERT_TRUE(FInfos.contains(QStringLiteral("Расчёт успешно сохранён в БД Vizedavа."))) << FInfos.join('\n').toStdString();
  FInfos.clear();
  EXPECT_TRUE(FFrame->p_write->isHidden());
  // The editor made the id itself, so it is looked up by name and parent folder.
  const QString id = QString::fromStdString(
      Scalar(QStringLiteral("SELECT id FROM sh_computing.tbl_kv_files WHERE name = 'Склад №9' AND id_parent = '%1'")
                 .arg(FSub)
                 .toStdString()));
  ASSERT_FALSE(id.isEmpty());
  FFrame->SelectById(id);
  EXPECT_EQ(FFrame->SelectedId(), id);
  // One query checks two fields at once. NOTHING is the stored form of the radio button NOTSEND,
  // which the new editor had checked by default and nobody changed.
  EXPECT_EQ(Scalar(QStringLiteral("SELECT people_projection || ':' || after_calc_mode FROM "
                                  "sh_computing_evac_time.tbl_calcs_s WHERE id = '%1'")
                       .arg(id)
                       .toStdString()),
            "1.58:NOTHING");

  // Edit: the lower bound is taken too
  FFrame->OpenEditor();
  editor = WriteEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->calc_id.toLower(), id.toLower());
  EXPECT_EQ(editor->e_name->e_text->text(), QStringLiteral("Склад №9"));
  // Column 4 holds the people. The unset count comes back as -1 and not as 0, so saving and
  // loading keep the difference between unset and nobody.
  EXPECT_EQ(Column(editor, 4), QStringList({QStringLiteral("-1"), QStringLiteral("25")}));
  // Collects the segments' ids into one text ordered by number, so that two calls can be compared.
  // Rows with oper_type 3 are left out; counting them would spoil the comparison of the number of
  // segments before and after the save.
  const auto stored_ids = [this, &id] {
    return QString::fromStdString(Scalar(QStringLiteral("SELECT string_agg(id::text, ',' ORDER BY number) FROM "
                                                        "sh_computing_evac_time.tbl_plots_s WHERE id_calc = '%1' AND oper_type <> 3")
                                             .arg(id)
                                             .toStdString()));
  };
  const QString before = stored_ids();
  ASSERT_FALSE(before.isEmpty());
  SaveWithProjection(editor, float_to_str(0.022));
  ASSERT_TRUE(FInfos.contains(QStringLiteral("Расчёт успешно сохранён в БД Vizedavа."))) << FInfos.join('\n').toStdString();
  EXPECT_EQ(Scalar(QStringLiteral("SELECT people_projection FROM sh_computing_evac_time.tbl_calcs_s WHERE id = '%1'")
                       .arg(id)
                       .toStdString()),
            "0.022");
  // every segment saved under a fresh identity, the tree kept
  const QString after = stored_ids();
  // Comparing the commas compares the number of segments: three ids, for the opening and the two
  // paths, give two commas both times. The loop then makes sure that no old id is still among the
  // new ones.
  EXPECT_EQ(after.count(QLatin1Char(',')), before.count(QLatin1Char(',')));
  for (const QString& old : before.split(QLatin1Char(','))) EXPECT_FALSE(after.contains(old)) << old.toStdString();
}

TEST_F(NetWorkDirTest, ComputedCalculationShowsReadOnlyAndItsStampsDecideTheReload) {
  const QString id = SaveCalculation(QStringLiteral("Склад готовой продукции"), true);
  Tfr_net_model_* viewer = View(id);
  ASSERT_NE(viewer, nullptr);
  // A failed load asks whether to retry, so an empty list means that the view was loaded at the
  // first attempt.
  EXPECT_TRUE(FQuestions.isEmpty()) << FQuestions.join('\n').toStdString();
  EXPECT_TRUE(viewer->read_only);
  EXPECT_EQ(viewer->calc->id_last_status, 3);
  EXPECT_EQ(viewer->e_name->e_text->text(), QStringLiteral("Склад готовой продукции"));
  EXPECT_TRUE(viewer->e_name->e_text->isReadOnly());
  EXPECT_FALSE(viewer->MobilityGroups->isEnabled());
  EXPECT_FALSE(viewer->p_after_calc_mode->isEnabled());
  EXPECT_TRUE(viewer->rb_after_calc_mode_FULL->isChecked());
  EXPECT_TRUE(viewer->bb_yes_no->isHidden());
  EXPECT_FALSE(viewer->calc_control->isHidden());
  EXPECT_EQ(viewer->calc_control->l_last_status_caption->text(), QStringLiteral(" Статус расчёта:"));
  EXPECT_EQ(viewer->calc_control->l_fire_time_second_caption->text(), QStringLiteral("Смена статуса:"));
  EXPECT_EQ(viewer->calc_control->l_last_status->text(), GetCalcStatusText(5, 3, false));
  // The label shows the result stamp down to the seconds: ten characters of date, a separator and
  // eight of time make 19.
  EXPECT_EQ(viewer->calc_control->l_fire_time_second->text(), viewer->stamps.Res.left(19));
  // Needed beside the comparison above, because left(19) of an empty or short stamp would equal an
  // equally empty label.
  EXPECT_EQ(viewer->calc_control->l_fire_time_second->text().size(), 19);
  EXPECT_TRUE(viewer->calc_control->l_calc_time_second->isHidden());
  for (QWidget* page : {viewer->th_data_res, viewer->th_files_report_options, viewer->th_shared})
    EXPECT_TRUE(PageShown(viewer, page)) << page->objectName().toStdString();
  EXPECT_FALSE(PageShown(viewer, viewer->th_acad));
  // four segments, the doors not listed; each takes its door's width
  EXPECT_EQ(Column(viewer, 1), QStringList({"1", "2", "5", "6"}));
  // Column 5 shows the width of the opening a segment flows through, not its own. Segment 2 is 2.0
  // wide but leaves by 2д and shows 0.8; segment 6 shows the 1.2 of 6д. The roots 1 and 5 have no
  // opening and show 0.
  EXPECT_EQ(Column(viewer, 5), QStringList({float_to_str(0), float_to_str(0.8), float_to_str(0), float_to_str(1.2)}));
  EXPECT_EQ(Column(viewer, 6), QStringList({"Горизонтальный путь", "Горизонтальный путь", "Горизонтальный путь",
                                            "Лестница вниз"}));
  // Only segments 2 and 6 hold people: 40 + 20 = 60.
  EXPECT_EQ(viewer->l_people_total->text(), QStringLiteral("60"));
  Tj_fr_sb_control_* bar = viewer->sg_plots->j_fr_sb_control_1;
  EXPECT_TRUE(bar->sb_insert->isHidden());
  EXPECT_FALSE(bar->sb_view->isHidden());

  // the choices of the results stay with a calculation reloaded
  viewer->cb_show_by_seconds->setChecked(true);
  viewer->cb_show_all_crowds->setChecked(true);
  // the same stamps read nothing; a new video stamp neither
  viewer->calc->name = QStringLiteral("в памяти");
  // The name set in memory is a marker. Reading the inputs again would replace it with the stored
  // name, so its survival shows that nothing was read.
  EXPECT_EQ(Reselect(id), viewer);
  EXPECT_EQ(viewer->calc->name, QStringLiteral("в памяти"));
  Touch(id, "time_change_video_res");
  EXPECT_EQ(Reselect(id), viewer);
  EXPECT_EQ(viewer->calc->name, QStringLiteral("в памяти"));
  // The starting point for the next step: no report orders are held before one is made elsewhere.
  EXPECT_EQ(viewer->calc->reports.count(), 0);
  // an order made elsewhere moves the report stamp: the orders are read again
  {
    // A separate calculation object plays the part of another session. It knows only the database
    // and the id, so the viewer can learn of the order only through the stamp in the file row.
    Raraduru_net_model_calc other;
    other.db = FDb.get();
    other.id = id;
    Raraduru_net_model_calc::TOrder order;
    order.filename = QStringLiteral("Записка");
    other.report_format_default(order.options);
    ASSERT_TRUE(other.insert_report_options(order)) << FErrors.join('\n').toStdString();
  }
  EXPECT_EQ(Reselect(id), viewer);
  EXPECT_EQ(viewer->calc->reports.count(), 1);
  // a new calculation stamp reads the inputs again
  Touch(id, "time_change_calc");
  EXPECT_EQ(Reselect(id), viewer);
  // The marker is gone, so the inputs were read. The two check boxes below must survive this,
  // because they belong to the viewer and not to the stored data.
  EXPECT_EQ(viewer->calc->name, QStringLiteral("Склад готовой продукции"));
  EXPECT_TRUE(viewer->cb_show_by_seconds->isChecked());
  EXPECT_TRUE(viewer->cb_show_all_crowds->isChecked());
  // another calculation in the same frame starts them off
  const QString other = SaveCalculation(QStringLiteral("Холл"), true);
  // The stamps passed are the ones the viewer already holds, so only the different id can cause
  // this load. A comparison of stamps alone would leave the first calculation on the screen.
  viewer->open(other, viewer->stamps);
  EXPECT_EQ(viewer->calc->name, QStringLiteral("Холл"));
  EXPECT_FALSE(viewer->cb_show_by_seconds->isChecked());
  EXPECT_FALSE(viewer->cb_show_all_crowds->isChecked());
}

// The scheme bar of a view and of an edit, and a reload while "Схема" is the page shown
// (offscreen no panel is made; the tab still takes the change).
TEST_F(NetWorkDirTest, SchemeBarFollowsTheModeAndAReloadOnTheSchemePageTakesTheChange) {
  const QString id = SaveCalculation(QStringLiteral("Склад"), true);
  Tfr_net_model_* viewer = View(id);
  ASSERT_NE(viewer, nullptr);
  Tj_fr_sb_control_* bar = viewer->sb_plots_shema;
  for (QToolButton* b : {bar->sb_insert, bar->sb_update, bar->sb_copy, bar->sb_delete})
    EXPECT_TRUE(b->isHidden()) << b->objectName().toStdString();
  for (QToolButton* b : {bar->sb_insert, bar->sb_view, bar->sb_dop1})
    EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
  EXPECT_FALSE(bar->sb_dop1->isHidden());
  EXPECT_FALSE(bar->sb_find->isHidden());
  EXPECT_TRUE(viewer->sb_save_shema->sb_dop2->isEnabled());
  // After a load modified stays set until the scheme page has taken the change; showing that page
  // clears it. The loading itself does not draw the scheme.
  EXPECT_TRUE(viewer->calc->modified);
  viewer->pc_net_model->setCurrentWidget(viewer->th_chart);
  EXPECT_FALSE(viewer->calc->modified);
  EXPECT_TRUE(viewer->p_shema->isHidden());
  EXPECT_TRUE(bar->sb_find->isEnabled());
  // reopened on "Схема": the tab is refreshed at once
  Touch(id, "time_change_calc");
  EXPECT_EQ(Reselect(id), viewer);
  // The scheme page stays the current one during the reload, so no page change comes to refresh
  // it. The open has to do that itself, and modified being false below shows that it did.
  EXPECT_EQ(viewer->pc_net_model->currentWidget(), viewer->th_chart);
  EXPECT_FALSE(viewer->calc->modified);

  // a new calculation: add visible and on, the others visible and off, nothing to save
  Select(FSub);
  FFrame->NewLegacyCalc(5);
  Tfr_net_model_* editor = WriteEditor();
  ASSERT_NE(editor, nullptr);
  bar = editor->sb_plots_shema;
  EXPECT_TRUE(bar->sb_insert->isEnabled());
  for (QToolButton* b : {bar->sb_insert, bar->sb_update, bar->sb_copy, bar->sb_delete, bar->sb_dop1})
    EXPECT_FALSE(b->isHidden()) << b->objectName().toStdString();
  for (QToolButton* b : {bar->sb_update, bar->sb_copy, bar->sb_delete, bar->sb_view, bar->sb_dop1})
    EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
  EXPECT_FALSE(editor->sb_save_shema->sb_dop2->isEnabled());
}

TEST_F(NetWorkDirTest, TypeColumnShowsAnUnknownCodeAsStored) {
  const QString id = SaveCalculation(QStringLiteral("Коридор"), false);
  Tfr_net_model_* viewer = View(id);
  ASSERT_NE(viewer, nullptr);
  // Changes the first listed segment in memory only. Index 9 has no name in the type column, so
  // the grid must fall back to the text code instead of showing an empty cell or a neighbouring
  // type's name.
  auto* s = viewer->calc->ordinary[0];
  s->type_index = 9;
  s->type_plot = QStringLiteral("PTP_ESCALATOR");
  viewer->fill_segment_grid();
  EXPECT_EQ(viewer->sg_plots->sg()->Cells(6, 1), QStringLiteral("PTP_ESCALATOR"));
}

// The report list's file names sort as texts (sorted as numbers they kept the fill order).
TEST_F(NetWorkDirTest, ReportListSortsFileNamesAsTexts) {
  const QString id = SaveCalculation(QStringLiteral("Коридор"), false);
  Tfr_net_model_* viewer = View(id);
  ASSERT_NE(viewer, nullptr);
  Tj_fr_sg_control_* list = viewer->sg_files_report_options;
  TStringGrid* g = list->sg();
  // One header row and two file rows, filled in the opposite of alphabetical order so that a sort
  // that does nothing is noticed.
  g->SetRowCount(3);
  g->SetCells(1, 1, QStringLiteral("Склад.rtf"));
  g->SetCells(1, 2, QStringLiteral("Анализ.pdf"));
  // sort_rows counts columns without the fixed ones, while Cells counts them all, hence the
  // subtraction for grid column 1. With true the order is ascending, so "Анализ.pdf" moves above
  // "Склад.rtf".
  list->sort_rows(1 - g->FixedCols(), true);
  EXPECT_EQ(g->Cells(1, 1), QStringLiteral("Анализ.pdf"));
}

// A calculation row without the model's data: every load of it fails.
TEST_F(NetWorkDirTest, FailedLoadsCloseTheEditAndCancelLoadsAgainOnReselection) {
  // The good calculation is edited and closed first, so that the frame has already had an editor
  // with real segments when the broken one is opened. Without this step the check for leftovers of
  // another calculation would prove nothing.
  const QString good = SaveCalculation(QStringLiteral("Коридор"), false);
  const QString broken = AddRow(QStringLiteral("Без данных"), FSub, 5);
  MakeFrame();
  Select(good);
  FFrame->OpenEditor();
  ASSERT_NE(WriteEditor(), nullptr);
  QTest::mouseClick(WriteEditor()->bb_yes_no->bb_no, Qt::LeftButton);
  ASSERT_TRUE(FFrame->p_write->isHidden());

  Select(broken);
  // Answering yes would ask for another try at a load that cannot succeed.
  FAnswerYes = false;  // the view load's retry question: Cancel
  FFrame->OpenEditor();
  EXPECT_FALSE(FQuestions.isEmpty());
  EXPECT_EQ(ShownViewer(), nullptr);
  // the edit load failed: no editor with another calculation's segments under this id
  EXPECT_TRUE(FFrame->p_write->isHidden());
  EXPECT_EQ(WriteEditor(), nullptr);
  // the same unchanged calculation again: loaded (and asked) again
  const int asked = FQuestions.size();
  FFrame->ShowFile(FFrame->DBFiles->currentIndex(), false);
  // Exactly one more question means one more attempt. The failed load must not be remembered as
  // done, or the unchanged id and stamps would make this selection do nothing.
  EXPECT_EQ(FQuestions.size(), asked + 1);
  EXPECT_EQ(ShownViewer(), nullptr);
}

TEST_F(NetWorkDirTest, StartIsRefusedWithErrorsAndAcceptedWithWarningsOnly) {
  const QString id = SaveCalculation(QStringLiteral("Коридор"), false);
  Tfr_net_model_* viewer = View(id);
  ASSERT_NE(viewer, nullptr);
  ASSERT_FALSE(viewer->calc_control->bb_start->isHidden());
  // Drops what the load found by itself, so that the two entries below are the whole list. Both
  // are added in the same way and differ only in text: the one starting with "Предупреждение"
  // counts as a warning, the other as an error that stops the start.
  viewer->calc->errors.clear();
  viewer->calc->errors[viewer->calc->errors.add(1)].text = QStringLiteral("Предупреждение: участок 1 пуст");
  viewer->calc->errors[viewer->calc->errors.add(1)].text = QStringLiteral("Участок 2 без ширины");
  // Puts the calculation page in front so that the jump to the error page after the refusal can be
  // seen.
  viewer->pc_net_model->setCurrentWidget(viewer->th_calc);
  QTest::mouseClick(viewer->calc_control->bb_start, Qt::LeftButton);
  ASSERT_EQ(FErrors.size(), 1);
  EXPECT_EQ(FErrors.takeLast(), QStringLiteral("В действие отказано! Исправьте ошибки в расчёте."));
  EXPECT_EQ(viewer->pc_net_model->currentWidget(), viewer->th_error);
  // The status is null until the first start, and coalesce turns that into -1. The refusal must
  // therefore leave the row untouched and not merely show a message.
  EXPECT_EQ(Scalar(QStringLiteral("SELECT coalesce(id_last_status, -1) FROM sh_computing.tbl_kv_files WHERE id = '%1'")
                       .arg(id)
                       .toStdString()),
            "-1");
  // warnings alone let it go
  viewer->calc->errors.clear();
  viewer->calc->errors[viewer->calc->errors.add(1)].text = QStringLiteral("Предупреждение: участок 1 пуст");
  QTest::mouseClick(viewer->calc_control->bb_start, Qt::LeftButton);
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
  EXPECT_TRUE(viewer->reload_tree);
  EXPECT_EQ(Scalar(QStringLiteral("SELECT id_last_status FROM sh_computing.tbl_kv_files WHERE id = '%1'")
                       .arg(id)
                       .toStdString()),
            "3");
}

TEST_F(NetWorkDirTest, GroupsConvertStairsOnlyByTheUsersChoiceOrTheStoredGroup) {
  // stored under M4 with stairs the group does not allow (written behind the editor's back)
  const QString wheelchair = SaveCalculation(QStringLiteral("Лестница М4"), false, kWarehouse, 4);
  // The same segments under M1, which allows stairs; only the group differs between the two
  // calculations.
  const QString walking = SaveCalculation(QStringLiteral("Лестница М1"), false, kWarehouse, 1);
  // a view shows what the server holds
  Tfr_net_model_* viewer = View(wheelchair);
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->MobilityGroups->GetSelectedGroupID(), 4);
  EXPECT_EQ(Column(viewer, 6).last(), QStringLiteral("Лестница вниз"));
  EXPECT_EQ(viewer->calc->ordinary.back()->type_plot, QStringLiteral("PTP_LADDER_DOWN"));

  // the edit under M4 converts once, by the stored group
  FFrame->OpenEditor();
  Tfr_net_model_* editor = WriteEditor();
  ASSERT_NE(editor, nullptr);
  // The conversion happens on opening the edit, without a click on the group. It is left with No,
  // so the stored stairs are not overwritten.
  EXPECT_EQ(Column(editor, 6).last(), QStringLiteral("Пандус вниз"));
  QTest::mouseClick(editor->bb_yes_no->bb_no, Qt::LeftButton);

  // the same editor then opens an M1 calculation: its stairs stay
  Select(walking);
  FFrame->OpenEditor();
  editor = WriteEditor();
  ASSERT_NE(editor, nullptr);
  // Setting the group while loading must not count as the user's choice, or the question about
  // converting would appear here.
  EXPECT_TRUE(FQuestions.isEmpty()) << FQuestions.join('\n').toStdString();
  EXPECT_EQ(editor->MobilityGroups->GetSelectedGroupID(), 1);
  EXPECT_EQ(Column(editor, 6).last(), QStringLiteral("Лестница вниз"));

  // the user's choice of M4: No keeps M1 and the stairs, Yes converts
  FAnswerYes = false;
  ClickGroup(editor, 4);
  ASSERT_EQ(FQuestions.size(), 1);
  EXPECT_EQ(FQuestions.takeLast(),
            QStringLiteral("Изменение группы мобильности на М4 приведет к преобразованию лестниц в пандусы. Продолжить?"));
  // After No both the check mark and the segments are back as they were; restoring only one of
  // them would leave stairs under a group that does not allow them.
  EXPECT_EQ(editor->MobilityGroups->GetSelectedGroupID(), 1);
  EXPECT_EQ(Column(editor, 6).last(), QStringLiteral("Лестница вниз"));
  FAnswerYes = true;
  ClickGroup(editor, 4);
  EXPECT_EQ(FQuestions.size(), 1);
  EXPECT_EQ(editor->MobilityGroups->GetSelectedGroupID(), 4);
  EXPECT_EQ(Column(editor, 6).last(), QStringLiteral("Пандус вниз"));
  // 0.96 is the f_def given to M4 in SetUp, so the text beside the projection follows the newly
  // chosen group.
  EXPECT_EQ(editor->e_people_projection->cb->text().contains(float_to_str(0.96)), true);
}

TEST_F(NetWorkDirTest, ExportIntoTheMultiStreamModelSelectsTheNewFile) {
  const QString id = SaveCalculation(QStringLiteral("Склад"), true);
  Tfr_net_model_* viewer = View(id);
  ASSERT_NE(viewer, nullptr);
  EXPECT_FALSE(viewer->calc_control->bb_export->isHidden());
  EXPECT_TRUE(viewer->Export_RVplus->isVisible());
  EXPECT_TRUE(viewer->Export_ETE_IS != nullptr);
  EXPECT_TRUE(viewer->Export_ETE_IT->isVisible());
  EXPECT_FALSE(viewer->Export_ETE_IS->isVisible());
  // Triggers the menu action directly, as choosing it in the export menu would. The result is
  // looked up by the name with its export suffix and by file type 6, the multi-stream kind.
  viewer->Export_RVplus->trigger();
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
  const QString made = QString::fromStdString(
      Scalar(QStringLiteral("SELECT id FROM sh_computing.tbl_kv_files WHERE name = 'Склад (экспорт из Vizedav-ЭВ)' "
                            "AND i_id_file_type = 6")
                 .toStdString()));
  ASSERT_FALSE(made.isEmpty());
  EXPECT_EQ(FFrame->SelectedId().toLower(), made.toLower());
}

TEST_F(NetWorkDirTest, PoolWithoutWriteRightHidesStartExportAndAccess) {
  const QString id = SaveCalculation(QStringLiteral("Коридор"), false);
  Raraduru_mem_net_model pool(nullptr);
  pool.write_right = false;
  QWidget* shown = nullptr;
  // Stands in for the owner of the pool: it only notes which frame is to be shown and does not
  // place it in any window.
  pool.on_show = [&shown](QWidget* frame, bool) { shown = frame; };
  // The same four marks and an empty fifth are used for every open in this test, so coming back to
  // an id brings no changed stamp and no reason to load anew.
  pool.open(id, {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), {}});
  Tfr_net_model_* f = pool.active();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(shown, f);
  EXPECT_TRUE(f->calc_control->bb_start->isHidden());
  EXPECT_TRUE(f->calc_control->bb_export->isHidden());
  EXPECT_FALSE(PageShown(f, f->th_shared));
  // a second id, then the first again: two frames, the first reused
  const QString other = SaveCalculation(QStringLiteral("Холл"), false);
  pool.open(other, {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), {}});
  pool.open(id, {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), {}});
  EXPECT_EQ(pool.count(), 2);
  EXPECT_EQ(pool.active(), f);
  // An id that is not open gives false and must leave the active frame as it was; the next line
  // checks the second half.
  EXPECT_FALSE(pool.show_if_open(QStringLiteral("00000000-0000-4000-8000-000000000000"), {}));
  EXPECT_EQ(pool.active(), f);
  EXPECT_EQ(pool.frame(1)->parentWidget(), nullptr);
  // never started: the status label is hidden, and with it the whole strip
  EXPECT_TRUE(f->calc_control->isHidden());
  pool.hide_active();
  EXPECT_EQ(pool.active_index, -1);
  // Hiding again with nothing active must change nothing. The index stays -1, and both frames
  // remain in the pool to be used again.
  pool.hide_active();
  EXPECT_EQ(pool.active_index, -1);
  EXPECT_EQ(pool.count(), 2);
}


// The multi-stream counterpart of ShownViewer; null when nothing or another kind of frame is
// shown.
Tfr_net_ms_model_* MsViewer(Tfr_files_* files) { return qobject_cast<Tfr_net_ms_model_*>(files->ShownControl); }

TEST_F(NetWorkDirTest, MultiStreamNewCalculationTakesTheGroupsDefault) {
  MakeFrame();
  ASSERT_TRUE(FFrame->InsertItem(6));
  EXPECT_TRUE(FFrame->InsertItem(6)->isVisible());
  Select(FSub);
  FFrame->NewLegacyCalc(6);
  auto* editor = FFrame->p_write->findChild<Tfr_net_ms_model_*>();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->pc_net_model->objectName(), QStringLiteral("pc_net_ms_model"));
  // This frame has no such page at all, whereas the network frame has it and hides it, so the
  // pointer must be checked before it is used in code common to both.
  EXPECT_EQ(editor->th_acad, nullptr);
  EXPECT_EQ(editor->sg_plots->sg()->ColCount(), 8);
  EXPECT_EQ(editor->e_people_projection->e_text->text(), float_to_str(0.125));
  // the checked group's default, not the fixed one
  const TkvMobilityGroup* group = editor->MobilityGroups->GetSelectedGroup(false);
  ASSERT_NE(group, nullptr);
  // The expected text is taken from the group that is checked, not written as a number, so the
  // test holds whichever group the new calculation starts with.
  EXPECT_TRUE(editor->e_people_projection->cb->text().contains(float_to_str(group->FDef.Value())))
      << editor->e_people_projection->cb->text().toStdString();
  EXPECT_TRUE(editor->rb_after_calc_mode_NOTSEND->isChecked());
}

TEST_F(NetWorkDirTest, MultiStreamReadsResultsOnlyOnTheirPage) {
  const QString id = SaveCalculation<Raraduru_net_ms_model_calc>(QStringLiteral("Цех сборки"), true);
  MakeFrame();
  Select(id);
  FFrame->ShowFile(FFrame->DBFiles->currentIndex(), false);
  Tfr_net_ms_model_* viewer = MsViewer(FFrame.get());
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->calc->id_last_status, 3);
  EXPECT_EQ(viewer->calc_control->l_last_status->text(), GetCalcStatusText(6, 3, false));
  // Column 7 is the start time, the eighth and last column. Row 4 is segment 6, the fourth one
  // listed once the openings are left out, and its stairs were saved with 90; segment 1 in row 1
  // has 0.
  EXPECT_EQ(viewer->sg_plots->sg()->Cells(7, 4), QStringLiteral("90"));
  EXPECT_EQ(viewer->sg_plots->sg()->Cells(7, 1), QStringLiteral("0"));
  // "Расчёт" active: no results read
  EXPECT_FALSE(viewer->results_asked);
  EXPECT_EQ(viewer->calc->stream_results.count(), 0);
  viewer->pc_net_model->setCurrentWidget(viewer->th_data_res);
  // The results are read on entering their page, not on opening the calculation, so code that
  // needs stream_results must not count on them before that.
  EXPECT_TRUE(viewer->results_asked);
  EXPECT_GT(viewer->calc->stream_results.count(), 0);
  // export: into the network model and the individual-flow one, never the simulation model
  EXPECT_TRUE(viewer->Export_RV->isVisible());
  EXPECT_TRUE(viewer->Export_ETE_IT->isVisible());
  EXPECT_EQ(viewer->export_items.size(), 2u);
  // a later open with "Результаты" active reads them at once
  Touch(id, "time_change_calc");
  FFrame->Reload();
  FFrame->SelectById(id);
  FFrame->ShowFile(FFrame->DBFiles->currentIndex(), false);
  EXPECT_EQ(MsViewer(FFrame.get()), viewer);
  // The results page stayed in front through the reload, so no page change could start the
  // reading; the open has to look at the current page itself.
  EXPECT_TRUE(viewer->results_asked);
}

// The segments page and the notification page of both frames against their references.
TEST_F(NetWorkDirTest, FramesLookAsBefore) {
  const QString net = SaveCalculation(QStringLiteral("Склад"), false);
  const QString ms = SaveCalculation<Raraduru_net_ms_model_calc>(QStringLiteral("Цех"), false);
  MakeFrame();
  // Generic because the two editors are different types with equally named members. It takes the
  // segments page first, then the report page inside the calculation page, and leaves with No so
  // that the write panel is closed before the next editor opens. The name becomes a prefix:
  // "net_frame" is compared with "net_frame_segments" and "net_frame_report".
  const auto shoot = [](auto* editor, const char* name) {
    ASSERT_NE(editor, nullptr);
    editor->pc_net_model->setCurrentWidget(editor->th_sources);
    EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(editor), QStringLiteral("%1_segments").arg(name)));
    editor->pc_net_model->setCurrentWidget(editor->th_calc);
    editor->pc_calc->setCurrentWidget(editor->th_report);
    EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(editor), QStringLiteral("%1_report").arg(name)));
    QTest::mouseClick(editor->bb_yes_no->bb_no, Qt::LeftButton);
  };
  Select(net);
  FFrame->OpenEditor();
  shoot(WriteEditor(), "net_frame");
  Select(ms);
  FFrame->OpenEditor();
  shoot(FFrame->p_write->findChild<Tfr_net_ms_model_*>(), "net_ms_frame");
}

}  // namespace net_workdir_test
