// The zone editor's commands without a server: the save's checks in order on their pages
// (a save that passes them fails at the server), the start's refusals, the report-order
// limit and download refusals, the download address and the report-order dialog.

#include "kv_test_zon_rooms.h"

#include "calc/gui/kv_fr_reportstableview.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_gb_cb.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_gb_edit_cb.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/legacy/u_j_functions.h"
#include "models/zone/gui/u_f_zon_model_report.h"
#include "models/zone/gui/u_fr_zon_model.h"
#include "models/zone/gui/u_fr_zon_model_report.h"
#include "models/zone/u_rudoded_zon_model.h"
#include "ui/kv_msgbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QUuid>

#include <gtest/gtest.h>

namespace zon_commands_test {

// Runs the editor's commands on a live frame that has no server and judges them by what they leave
// behind. The fixture hooks the error box and the message answerer, so each shown text lands in
// Texts and replies come from Answers. A test fills the widgets or the calculation, calls a
// command, then reads the texts, the open page and the refused control. The support message below
// is how a save is recognised as past its checks: it appears once the attempt to store fails. The
// address and report dialog tests work on their own objects, without the save path.
const QString kSupport = QStringLiteral("Не закрывайте программу. Обратитесь в службу технической поддержки Vizedavа.");

class ZonCommands : public ::testing::Test {
protected:
  void SetUp() override {
    // The cases write numbers such as "2.5" and "0.25", so the separator is fixed to a point
    // before the frame exists on screen; TearDown hands it back with QChar(0).
    set_decimal_separator(QChar('.'));
    // Both hooks capture this fixture, so they have to be put back in TearDown, while it is still
    // alive.
    FOldBox = set_legacy_error_box([this](const QString& text) { Texts << text; });
    FOldAnswerer = SetKvMessageAnswerer(
        [this](TkvMessageKind, const QString& text, const QString&, QMessageBox::StandardButtons) {
          Texts << text;
          // A question with no queued reply gets Ok, which is neither Yes nor No; a test that
          // cares about the choice must queue it before the command runs.
          return Answers.isEmpty() ? int(QMessageBox::Ok) : Answers.takeFirst();
        });
    _RARADURU_COMBUSTIBLE_SUBSTANCE_ load;
    load.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    load.name = QStringLiteral("Древесина");
    load.lin_speed = 0.01;
    load.psi_ud = 0.02;
    load.q = 13.8;
    load.number = 0;
    kvtest::ShowZonFrame(Frame, Catalogue, load);
  }
  void TearDown() override {
    // The hooks go back before the members are destroyed, so nothing shown while the frame is torn
    // down can write into Texts.
    SetKvMessageAnswerer(FOldAnswerer);
    set_legacy_error_box(FOldBox);
    set_decimal_separator(QChar(0));
  }

public:
  // A new calculation whose inputs pass every check: a room 5 m wide, 10 m long and 3 m
  // high without an area, a circle of radius 2.5.
  void edit_valid() {
    // Starting a new calculation comes first: the room below is written at index 0, which is the
    // added one as long as the calculation begins without rooms.
    Frame.edit_calc(QString(), QStringLiteral("folder"), {});
    Raraduru_zon_model_calc& c = *Frame.calc;
    c.add_placements(1);
    c.placements[0].name = QStringLiteral("Зал");
    c.placements[0].width = 5;
    c.placements[0].length = 10;
    c.placements[0].height = 3;
    // With the area unset, width and length describe the room, so the fire's size is held against
    // 5 m and 10 m.
    c.placements[0].area = legacy_null_double;
    // The room lists are refreshed before the fire room is chosen, because index 0 of that combo
    // has to be the room just added. Choosing it again also undoes the case that cleared the
    // choice.
    Frame.sg_placement_select();
    Frame.e_name->e_text->setText(QStringLiteral("Склад"));
    Frame.cb_name_fire_placement->cb->setCurrentIndex(0);
    QComboBox* loads = Frame.cb_name_combustible_substance->cb;
    loads->setCurrentIndex(loads->findText(QStringLiteral("Древесина")));
    // QComboBox emits activated for a user's choice and not for setCurrentIndex, so it is emitted
    // by hand to run the handlers a real choice would run.
    Q_EMIT loads->activated(loads->currentIndex());
    // A click on a disabled button does nothing in Qt, so the radio button is enabled before it is
    // clicked.
    Frame.rb_geom_comb_subst_is_radius->setEnabled(true);
    Frame.rb_geom_comb_subst_is_radius->click();
    // Radius 2.5 gives a diameter of 5 m, exactly the room's width: the largest circle that still
    // passes.
    Frame.e_r->e_text->setText(QStringLiteral("2.5"));
    // what earlier cases changed
    const char* texts[][2] = {{"e_flame_height", "0.5"},          {"e_heat_loss_coeff", "0.25"},
                              {"e_completeness_combustion_coeff", ""}, {"e_max_calc_time_second", "1800"}};
    // One frame serves the whole table of cases, so values typed by an earlier case would stay.
    // Without this, the 1801 s of one case would still be there for the table cases after it,
    // which expect a different field to be refused.
    for (const auto& t : texts) Frame.parameter_edit(t[0])->e_text->setText(QString::fromUtf8(t[1]));
    Frame.fr_zon_model_report_1->cb_includeTables->setChecked(false);
  }
  // Looks the edit up among the frame's parameter edits first and falls back to a child widget of
  // that object name, so a case can name either kind. An unknown name fails the test and changes
  // nothing.
  void set(const char* edit, const char* text) {
    if (Tfr_gb_edit_cb_* e = Frame.parameter_edit(edit)) {
      e->e_text->setText(QString::fromUtf8(text));
      return;
    }
    Tj_fr_gb_edit* plain = Frame.findChild<Tj_fr_gb_edit*>(QLatin1String(edit));
    ASSERT_NE(plain, nullptr) << edit;
    plain->e_text->setText(QString::fromUtf8(text));
  }
  // Report tables with a step and a range of their own.
  void set_table(const char* step, const char* first, const char* last) {
    Tfr_zon_model_report_* r = Frame.fr_zon_model_report_1;
    // The tables are switched on and the custom mode chosen before the edits are filled, since the
    // three values matter to the save just in that mode.
    r->cb_includeTables->setChecked(true);
    r->rb_table_set->click();
    const std::pair<Tfr_gb_edit_cb_*, const char*> edits[] = {
        {r->e_tableStep, step}, {r->e_startSecond, first}, {r->e_endSecond, last}};
    for (const auto& [edit, text] : edits) {
      // For the last second, a ticked box means that the edit follows the fire time, as the
      // section title test shows. Each box is unticked before writing, so the range is the case's
      // own.
      if (edit->cb->isChecked()) edit->cb->click();
      edit->e_text->setText(QString::fromUtf8(text));
    }
  }
  // The save run; true when its checks passed (the save then fails without a server).
  bool save() {
    // Texts from filling the form or from an earlier save are dropped, so what is found afterwards
    // belongs to this run.
    Texts.clear();
    Frame.bb_yes_no->bb_yes->click();
    // Both conditions are needed: no refused control alone could also mean a save that stopped
    // without naming a field, and the support text shows that the storing was really attempted.
    return Frame.refused_control == nullptr && Texts.contains(kSupport);
  }
  // Translates the control that was refused into the name used in the case table. The walk starts
  // at the parent, so the inner edit's own name is returned only if no ancestor has one of the
  // three prefixes; with nothing refused the result is empty.
  QString refused_owner() const {
    QWidget* c = Frame.refused_control;
    if (!c) return QString();
    // the line edit of a titled edit: name the titled edit
    for (QWidget* w = c->parentWidget(); w; w = w->parentWidget())
      if (w->objectName().startsWith(QLatin1String("e_")) || w->objectName().startsWith(QLatin1String("cb_")) ||
          w->objectName().startsWith(QLatin1String("rb_")))
        return w->objectName();
    return c->objectName();
  }

  QStringList Texts;
  // Replies are taken from the front, in the order in which the questions are asked.
  QList<int> Answers;
  // The frame's calculation keeps a pointer to this catalogue. Members are destroyed in reverse
  // order, so it must stay declared before Frame.
  Raraduru_combustible_substances Catalogue;
  Tfr_zon_model_ Frame;

private:
  TLegacyErrorBox FOldBox;
  TkvMessageAnswerer FOldAnswerer;
};

// Each case starts from the valid input and changes one thing, so a refusal can be traced to that
// change. A pass must leave the page alone, a refusal must open the page of the failing field and
// name its control.
TEST_F(ZonCommands, SaveRefusesTheFirstFailingFieldOnItsPage) {
  struct Case {
    const char* what;
    std::function<void(ZonCommands&)> change;
    // The value "cb" is special: it means the fire room combo and is compared by pointer below.
    const char* refused;  // "" passes
    const char* page;
  };
  // The pairs sit on both sides of each limit. In the 5 x 10 m room a circle of radius 3 is 6 m
  // across and is refused, as is a 6 x 6 rectangle, while 4 x 9 fits. A flame of 2.9 m passes
  // under the 3 m ceiling but 3 m does not. An empty completeness is allowed although 0 is not.
  // The fire time may be 1800 s but not 1801. For tables, first second plus step must stay below
  // the last: 0 + 10 passes with 11 and fails with 10.
  const Case cases[] = {
      {"valid", [](ZonCommands&) {}, "", ""},
      {"radius 3 in 5 m", [](ZonCommands& t) { t.set("e_r", "3"); }, "e_r", "th_fire"},
      {"rectangle 4 x 9",
       [](ZonCommands& t) {
         t.Frame.rb_geom_comb_subst_is_w_l->setEnabled(true);
         t.Frame.rb_geom_comb_subst_is_w_l->click();
         t.set("e_l", "4");
         t.set("e_w", "9");
       },
       "", ""},
      {"rectangle 6 x 6",
       [](ZonCommands& t) {
         t.Frame.rb_geom_comb_subst_is_w_l->setEnabled(true);
         t.Frame.rb_geom_comb_subst_is_w_l->click();
         t.set("e_l", "6");
         t.set("e_w", "6");
       },
       "e_l", "th_fire"},
      {"flame at the ceiling", [](ZonCommands& t) { t.set("e_flame_height", "3"); }, "e_flame_height", "th_fire"},
      {"flame below it", [](ZonCommands& t) { t.set("e_flame_height", "2.9"); }, "", ""},
      {"no fire room", [](ZonCommands& t) { t.Frame.cb_name_fire_placement->cb->setCurrentIndex(-1); }, "cb",
       "th_fire"},
      {"heat loss empty", [](ZonCommands& t) { t.set("e_heat_loss_coeff", ""); }, "e_heat_loss_coeff", "th_const"},
      {"completeness empty", [](ZonCommands& t) { t.set("e_completeness_combustion_coeff", ""); }, "", ""},
      {"completeness 0", [](ZonCommands& t) { t.set("e_completeness_combustion_coeff", "0"); },
       "e_completeness_combustion_coeff", "th_const"},
      {"completeness -1", [](ZonCommands& t) { t.set("e_completeness_combustion_coeff", "-1"); },
       "e_completeness_combustion_coeff", "th_const"},
      {"completeness text", [](ZonCommands& t) { t.set("e_completeness_combustion_coeff", "abc"); },
       "e_completeness_combustion_coeff", "th_const"},
      {"1800 s", [](ZonCommands& t) { t.set("e_max_calc_time_second", "1800"); }, "", ""},
      {"1801 s", [](ZonCommands& t) { t.set("e_max_calc_time_second", "1801"); }, "e_max_calc_time_second",
       "th_const"},
      {"table 10 + 0 >= 10", [](ZonCommands& t) { t.set_table("10", "0", "10"); }, "e_startSecond", "th_report"},
      {"table 10 + 0 < 11", [](ZonCommands& t) { t.set_table("10", "0", "11"); }, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    edit_valid();
    // This page belongs to none of the refused fields, so a jump to the failing field's page, or
    // its absence, can be seen.
    Frame.pc_calc->setCurrentWidget(Frame.th_ofp_const);
    c.change(*this);
    const bool passed = save();
    if (!*c.refused) {
      EXPECT_TRUE(passed) << Texts.join(QLatin1Char('|')).toStdString();
      // the page the user was on comes back; the edit stays open after the failed save
      EXPECT_EQ(Frame.pc_calc->currentWidget(), Frame.th_ofp_const);
      EXPECT_TRUE(Frame.editing);
      continue;
    }
    EXPECT_FALSE(passed);
    // The support text must be missing here: it would mean the save went on to the server in spite
    // of the failed check.
    EXPECT_FALSE(Texts.contains(kSupport));
    EXPECT_FALSE(Texts.isEmpty());
    EXPECT_EQ(Frame.pc_calc->currentWidget()->objectName(), QLatin1String(c.page));
    // An editable combo takes the focus in its line edit and a plain one in itself, so the
    // expected widget depends on which it is.
    if (std::string(c.refused) == "cb")
      EXPECT_EQ(Frame.refused_control, Frame.cb_name_fire_placement->cb->lineEdit()
                                           ? static_cast<QWidget*>(Frame.cb_name_fire_placement->cb->lineEdit())
                                           : Frame.cb_name_fire_placement->cb);
    else
      EXPECT_EQ(refused_owner(), QLatin1String(c.refused));
  }
}

// Two derived fields are followed until the user takes them over: the section title copies the
// calculation's name, the last second copies the fire time.
TEST_F(ZonCommands, SectionTitleFollowsTheNameUntilEditedAndTheLastSecondTheFireTime) {
  edit_valid();
  Tfr_zon_model_report_* r = Frame.fr_zon_model_report_1;
  QLineEdit* title = r->e_sectionTitle->e_text;
  Frame.e_name->e_text->setText(QStringLiteral("Цех 1"));
  EXPECT_EQ(title->text(), QStringLiteral("Цех 1"));
  // leaving the title unchanged keeps it following
  Frame.e_sectionTitlee_textExit();
  Frame.e_name->e_text->setText(QStringLiteral("Цех 2"));
  EXPECT_EQ(title->text(), QStringLiteral("Цех 2"));
  title->setText(QStringLiteral("Раздел"));
  // The exit handler is called directly, as no focus moves here. After it the changed title counts
  // as the user's own and "Цех 3" no longer replaces it.
  Frame.e_sectionTitlee_textExit();
  Frame.e_name->e_text->setText(QStringLiteral("Цех 3"));
  EXPECT_EQ(title->text(), QStringLiteral("Раздел"));

  Tfr_gb_edit_cb_* end = r->e_endSecond;
  // The ticked box is the state in which the last second follows the fire time, so it is made sure
  // of first.
  if (!end->cb->isChecked()) end->cb->click();
  set("e_max_calc_time_second", "900");
  EXPECT_EQ(end->e_text->text(), QStringLiteral("900"));
  // The frame's own update must not untick the box, although a text put in by the test does so
  // further down.
  EXPECT_TRUE(end->cb->isChecked());
  set("e_max_calc_time_second", "x");
  // "x" is no number, so the last good value, 900, stays.
  EXPECT_EQ(end->e_text->text(), QStringLiteral("900"));
  // a last second of the user's own stays
  end->e_text->setText(QStringLiteral("500"));
  // Without this the final check would not tell whether the text stayed because it is the user's.
  ASSERT_FALSE(end->cb->isChecked());
  set("e_max_calc_time_second", "1200");
  EXPECT_EQ(end->e_text->text(), QStringLiteral("500"));
}

// The level decides the outcome: 3 refuses outright, 2 asks and goes on if the answer is Yes. Both
// a refusal and a No lead to the error page.
TEST_F(ZonCommands, StartRefusesErrorsAndAsksAboutRemarks) {
  edit_valid();
  Raraduru_zon_model_calc& c = *Frame.calc;
  const auto errorsPage = [this] { return Frame.pc_zon_model->currentWidget() == Frame.th_error; };
  c.errors.add(1);
  c.errors[0].text = QStringLiteral("ошибка");
  // The error record is written straight into the calculation, so the page's tab is made visible
  // by hand.
  Frame.pc_zon_model->setTabVisible(Frame.pc_zon_model->indexOf(Frame.th_error), true);

  c.error_level = 3;
  // Each run starts from the calculation page, so that a switch to the error page can be noticed.
  Frame.pc_zon_model->setCurrentWidget(Frame.th_calc);
  Texts.clear();
  Frame.calc_controlbb_startClick();
  // Comparing the whole list also proves that no question was asked after the refusal.
  EXPECT_EQ(Texts, QStringList{QStringLiteral("В действие отказано! Исправьте ошибки в расчёте.")});
  EXPECT_TRUE(errorsPage());

  c.error_level = 2;
  Frame.pc_zon_model->setCurrentWidget(Frame.th_calc);
  Texts.clear();
  Answers = {int(QMessageBox::No)};
  Frame.calc_controlbb_startClick();
  // Stops the test before Texts[0] is read from an empty list.
  ASSERT_EQ(Texts.size(), 1);
  EXPECT_TRUE(Texts[0].startsWith(QStringLiteral("В расчёте имеются замечания")));
  EXPECT_TRUE(errorsPage());

  // Yes goes on to the server (none here: its own refusal, nothing reloaded)
  Frame.pc_zon_model->setCurrentWidget(Frame.th_calc);
  Texts.clear();
  Answers = {int(QMessageBox::Yes)};
  int changed = 0;
  Frame.on_changed = [&](TkvLegacyEditorFrame*) { ++changed; };
  Frame.calc_controlbb_startClick();
  EXPECT_FALSE(errorsPage());
  EXPECT_EQ(changed, 0);
  EXPECT_FALSE(Frame.reload_tree);
}

// Three orders reach the limit whatever their state: the failed one counts as well. None of the
// three statuses permits a download either.
TEST_F(ZonCommands, OrdersStopAtTheLimitAndOnlyReadyOnesDownload) {
  Raraduru_zon_model_calc& c = *Frame.calc;
  c.report_orders.add(3);
  const char* statuses[] = {"START", "BUSY", "ERROR"};
  for (int i = 0; i < 3; ++i) c.report_orders[i].status = QLatin1String(statuses[i]);
  Frame.fill_report_orders();
  const QString limit = QStringLiteral(
      "В действие отказано!  По 1 расчёту можно заказать максимум 3 отчёта. Если Вам нужен новый отчёт, то удалите "
      "старый и повторите попытку.");
  int changed = 0;
  Frame.on_changed = [&](TkvLegacyEditorFrame*) { ++changed; };
  // Adding and copying both create an order, so both have to stop at the limit with the same text,
  // and neither may report a change to the frame's host.
  for (auto command : {&Tfr_zon_model_::sg_files_report_options_insert_Click,
                       &Tfr_zon_model_::sg_files_report_options_copy_Click}) {
    Texts.clear();
    (Frame.*command)();
    EXPECT_EQ(Texts, QStringList{limit});
  }
  EXPECT_EQ(changed, 0);
  // Grid rows are counted from 1, so row 1 holds the order at index 0.
  for (int row = 1; row <= 3; ++row) {
    Frame.sg_files_report_options->sg()->SetRow(row);
    Texts.clear();
    Frame.sg_files_report_options_getClick();
    EXPECT_EQ(Texts, QStringList{QStringLiteral("В действие отказано!  Отчёт который Вы хотите загрузить ещё не готов.")})
        << row;
  }
  // With the list emptied and the grid refilled no order is chosen, which is refused with a text
  // of its own instead of the "not ready" one.
  c.report_orders.clear();
  Frame.fill_report_orders();
  Texts.clear();
  Frame.sg_files_report_options_getClick();
  EXPECT_EQ(Texts, QStringList{QStringLiteral("В действие отказано!  Выберите отчёт, который хотите загрузить.")});
}

TEST(ZonReportUrl, NameIsEncodedAfterTheServersReplacements) {
  // In the name, "/", "?", "*" and the quote become "_" and ":" becomes "-" before the percent
  // encoding, so "A/B: test? #1" turns into "A_B-%20test_%20%231". The format is lowered to form
  // the extension, the id is encoded too, and a server given with or without its final slash
  // yields a single one.
  const struct {
    const char* server;
    const char* name;
    const char* format;
    const char* id;
    const char* url;
  } cases[] = {
      {"http://h:8080/", "A/B: test? #1", "DOCX", "7",
       "http://h:8080/rudoded-war/getreport/A_B-%20test_%20%231.docx?id=7"},
      {"http://h", "x*\"y\" 100%&z=1", "DOC", "a b",
       "http://h/rudoded-war/getreport/x__y_%20100%25%26z%3D1.doc?id=a%20b"},
      {"http://h", "Отчёт", "DOCX", "1", "http://h/rudoded-war/getreport/%D0%9E%D1%82%D1%87%D1%91%D1%82.docx?id=1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kv_report_file_url(QString::fromUtf8(c.server), QString::fromUtf8(c.name), QLatin1String(c.format),
                                  QLatin1String(c.id)),
              QLatin1String(c.url))
        << c.name;
}

TEST_F(ZonCommands, ReportDialogStartsFromDefaultsCopiesTheChosenOrderAndLocksInViewMode) {
  Raraduru_zon_model_calc& c = *Frame.calc;
  c.param.name = QStringLiteral("Склад");
  // Title and format in the calculation's own record differ from what create mode must show, so
  // taking them over by mistake would be caught.
  c.param.report_format_record.sectionTitle = QStringLiteral("своё");
  c.param.report_format_record.fileFormat = QStringLiteral("DOC");
  c.report_orders.add(1);
  c.report_orders[0].filename = QStringLiteral("Старый");
  c.report_orders[0].send_email = true;
  c.report_orders[0].format.sectionTitle = QStringLiteral("из заказа");
  c.report_orders[0].format.fileFormat = QStringLiteral("DOC");
  // The step is checked on the copied record instead of a widget, to show that the copy takes the
  // order's settings along.
  c.report_orders[0].format.tableStep = 7;
  Tf_zon_model_report dialog;
  dialog.calc = &c;
  Tfr_zon_model_report_* options = dialog.fr_zon_model_report_1;

  // Index -1 means no chosen order: the file name and title then come from the calculation's name
  // and the format is DOCX, though the stored record says DOC.
  c.report_order_index = -1;
  dialog.set_mode(TkvReportOrderDialog::kModeCreate);
  // FormShow is called directly, after set_mode, so the dialog is filled for that mode without a
  // modal loop.
  dialog.FormShow();
  EXPECT_EQ(dialog.e_filename->e_text->text(), QStringLiteral("Склад"));
  EXPECT_FALSE(dialog.cb_send_email->isChecked());
  EXPECT_EQ(options->e_sectionTitle->e_text->text(), QStringLiteral("Склад"));
  EXPECT_TRUE(options->rb_fileFormat_docx->isChecked());
  EXPECT_TRUE(dialog.j_fr_bb_yes_no1->bb_yes->isEnabled());

  // The same dialog object is used again, so this also shows that nothing of the create mode's
  // defaults survives.
  c.report_order_index = 0;
  dialog.set_mode(TkvReportOrderDialog::kModeCopy);
  dialog.FormShow();
  EXPECT_EQ(dialog.e_filename->e_text->text(), QStringLiteral("Старый"));
  EXPECT_TRUE(dialog.cb_send_email->isChecked());
  EXPECT_EQ(options->e_sectionTitle->e_text->text(), QStringLiteral("из заказа"));
  EXPECT_TRUE(options->rb_fileFormat_doc->isChecked());
  EXPECT_EQ(dialog.order.format.tableStep, 7);

  dialog.set_mode(TkvReportOrderDialog::kModeView);
  dialog.FormShow();
  EXPECT_FALSE(dialog.j_fr_bb_yes_no1->bb_yes->isEnabled());
  EXPECT_TRUE(dialog.e_filename->e_text->isReadOnly());
  EXPECT_FALSE(dialog.cb_send_email->isEnabled());
  EXPECT_TRUE(options->read_only);
}

}  // namespace zon_commands_test
