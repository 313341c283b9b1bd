// The report orders of the network editors without a server: the options frames, the order
// dialogs' shows and refusals, the order list's buttons and refusals, the download address
// and the editor's own segment list of the report.

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

#include <gtest/gtest.h>

#include "calc/kv_test_mobilitygroups.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/network/gui/u_f_net_model_report.h"
#include "models/network/gui/u_fr_net_model.h"
#include "models/network/gui/u_fr_net_model_childrens.h"
#include "models/network/gui/u_fr_net_model_report.h"
#include "models/network/gui/u_fr_net_ms_model.h"
#include "support/kv_test_messages.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_stringgrid.h"

namespace net_reports_test {

// Segments "1", "5", "5" with ids a, b, c (two equal numbers on purpose).
void AddSegments(Raraduru_net_model_calc& calc, const QStringList& ids = {"a", "b", "c"}) {
  // The caller's ids must have at least three entries; an empty entry makes a segment without an
  // id, which the refusal test relies on.
  const char* numbers[] = {"1", "5", "5"};
  for (int i = 0; i < 3; ++i) {
    auto p = std::make_unique<_RARADURU_NET_MODEL_PLOT_>();
    p->id = ids[i];
    p->number = QString::fromLatin1(numbers[i]);
    p->type_index = 0;
    p->type_plot = kv_net_type_code(0);
    p->people_count = 10;
    p->width = 2.0;
    p->length = 5.0;
    // The calculation takes the segment over, so p is empty from here on and a test reaches the
    // segment through calc.segment(i).
    calc.append_segment(std::move(p));
  }
  calc.rebuild_ordinary_list();
}

// Works for any order record with these fields. The options stay at the record's defaults, so a
// test that needs a format sets it afterwards. The date carries a fraction of a second on purpose:
// the grid is expected to cut it off.
template <class Order>
Order MakeOrder(const QString& id, const QString& name, const QString& status) {
  Order o;
  o.id = id;
  o.filename = name;
  o.status = status;
  o.status_text = status;
  o.oper_date = QStringLiteral("2026-12-01 10:20:30.123456");
  return o;
}

// Puts a row into one string, so that order, number and check mark are compared at once: "2:5+" is
// the second row, segment number "5", checked. The first figure is the place in the list and not
// the segment's index, so the same segment can be "3:5" in a full list and "2:5" in a shorter one.
QStringList Items(QTreeWidget* list) {
  QStringList out;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = list->topLevelItem(i);
    out << item->text(0) + QLatin1Char(':') + item->text(1) + (item->checkState(0) == Qt::Checked ? "+" : "-");
  }
  return out;
}

class NetReports : public ::testing::Test {
protected:
  void SetUp() override {
    // Messages are recorded instead of shown, as a real message box would wait for a user and
    // block the test. The lists grow through the whole test unless it clears them.
    FOldAnswerer = SetKvMessageAnswerer(kvtest::RecordingAnswerer(FErrors, FInfos, FQuestions, FAnswerYes));
    FOwner = std::make_unique<QWidget>();
  }
  void TearDown() override {
    // The owner given to the dialogs goes while the recording answerer is still in place.
    FOwner.reset();
    SetKvMessageAnswerer(FOldAnswerer);
  }
  // Asks whether the tab is offered at all, not whether it is the current page.
  static bool PlotsPageShown(Tfr_net_model_report_* f) {
    return f->pc_level_options->isTabVisible(f->pc_level_options->indexOf(f->th_selected_plots));
  }

  TkvMessageAnswerer FOldAnswerer;
  QStringList FErrors, FInfos, FQuestions;
  bool FAnswerYes = true;
  std::unique_ptr<QWidget> FOwner;
};

TEST_F(NetReports, NewOrderProposesTheCalculationsNameAndTheDefaults) {
  Raraduru_net_model_calc calc;
  calc.name = QStringLiteral("Склад");
  AddSegments(calc);
  // An index of -1 means that no stored order is chosen.
  calc.report_index = -1;
  auto* d = kv_net_dialog(f_net_model_report, FOwner.get());
  // The dialog only borrows the calculation, which is a local here, so the pointer has to be set
  // again by each test before a dialog is run.
  d->calc = &calc;
  Tfr_net_model_report_* f = d->fr_net_model_report_1;
  bool seen = false;
  // Has to be set up before execute_create, which does not return until the dialog is closed; the
  // checks therefore run while it is open, and the last of them must close it.
  kvtest::WhenShown(d, [&] {
    seen = true;
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Создание заказа на отчёт"));
    EXPECT_EQ(d->e_filename->e_text->text(), QStringLiteral("Склад"));
    EXPECT_FALSE(d->cb_send_email->isChecked());
    EXPECT_EQ(f->e_sectionNumber->e_text->text(), QStringLiteral("2.1"));
    EXPECT_EQ(f->e_subSectionNumber->e_text->text(), QStringLiteral("1"));
    EXPECT_EQ(f->e_mark->e_text->text(), QString());
    EXPECT_EQ(f->e_tabNumber->e_text->text(), QStringLiteral("1"));
    EXPECT_TRUE(f->rb_fileFormat_docx->isChecked());
    EXPECT_FALSE(f->rb_fileFormat_doc->isChecked());
    EXPECT_FALSE(f->cb_timeInMinutes->isChecked());
    EXPECT_TRUE(f->rb_plots_all->isChecked());
    // blank pages on, but shown only with the scheme
    EXPECT_TRUE(f->cb_printBlankPages->isChecked());
    EXPECT_TRUE(f->cb_printBlankPages->isHidden());
    EXPECT_FALSE(f->cb_isPrintSchema->isChecked());
    EXPECT_FALSE(f->cb_showSertificate->isChecked());
    EXPECT_TRUE(f->cb_methodicSection->isChecked());
    EXPECT_FALSE(PlotsPageShown(f));
    EXPECT_TRUE(d->j_fr_bb_yes_no1->bb_yes->isEnabled());
    EXPECT_FALSE(d->e_filename->e_text->isReadOnly());
    // the scheme shows the blank pages; "выборочно" the segments, all of them, none checked
    QTest::mouseClick(f->cb_isPrintSchema, Qt::LeftButton);
    EXPECT_FALSE(f->cb_printBlankPages->isHidden());
    // click() emits clicked as a user's click does, which setChecked() would not.
    f->rb_plots_manual->click();
    EXPECT_TRUE(PlotsPageShown(f));
    EXPECT_EQ(Items(f->lv_plots), QStringList({"1:1-", "2:5-", "3:5-"}));
    f->rb_plots_all->click();
    EXPECT_FALSE(PlotsPageShown(f));
    d->j_fr_bb_yes_no1->bb_no->click();
  });
  d->execute_create();
  // Without this flag a dialog that never appeared would pass, since none of the checks inside the
  // callback would have run.
  EXPECT_TRUE(seen);
  EXPECT_FALSE(d->accepted());
}

TEST_F(NetReports, ViewedOrdersAreReadOnlyAndListOnlyTheirSegments) {
  Raraduru_net_model_calc calc;
  AddSegments(calc);
  auto some = MakeOrder<_RARADURU_NET_MODEL_FILES_REPORT_OPTIONS>("o1", "Выборка", "READY");
  calc.report_format_default(some.options);
  some.options.lastPlotType = QStringLiteral("SOME");
  // The stored choice is a text of ids, each in brackets and followed by a comma. It names c
  // before a, so the expected list shows that rows follow the calculation's order; and it names
  // the second "5", so a search by number would find b instead.
  some.options.lastPlotProvider = QStringLiteral("(c),(a),");
  // Small letters on purpose: the DOC button is still expected to be checked, so the format is
  // compared without regard to case.
  some.options.fileFormat = QStringLiteral("doc");
  some.send_email = true;
  auto all = MakeOrder<_RARADURU_NET_MODEL_FILES_REPORT_OPTIONS>("o2", "Все", "READY");
  calc.report_format_default(all.options);
  all.options.fileFormat = QStringLiteral("PDF");
  // The records are copied into the list, so a later change to some or all would not reach the
  // calculation.
  calc.reports.items().push_back(some);
  calc.reports.items().push_back(all);
  auto* d = kv_net_dialog(f_net_model_report, FOwner.get());
  d->calc = &calc;
  Tfr_net_model_report_* f = d->fr_net_model_report_1;

  // execute_view and execute_copy take the order from this index, so it is set before each run.
  calc.report_index = 0;
  kvtest::WhenShown(d, [&] {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Просмотр заказа на отчёт"));
    EXPECT_EQ(d->e_filename->e_text->text(), QStringLiteral("Выборка"));
    EXPECT_TRUE(d->cb_send_email->isChecked());
    EXPECT_TRUE(f->rb_fileFormat_doc->isChecked());
    EXPECT_TRUE(PlotsPageShown(f));
    // in list order, the second "5" (c) and not the first (b)
    EXPECT_EQ(Items(f->lv_plots), QStringList({"1:1+", "2:5+"}));
    // The text "2:5" fits both b and c; only the segment behind the row tells which one is listed.
    EXPECT_EQ(Tfr_net_model_report_::item_segment(f->lv_plots->topLevelItem(1))->id, QStringLiteral("c"));
    EXPECT_FALSE(d->j_fr_bb_yes_no1->bb_yes->isEnabled());
    EXPECT_TRUE(d->e_filename->e_text->isReadOnly());
    // Text fields become read-only, while the choices are disabled through the panels that hold
    // them, so the two groups are checked differently.
    for (Tj_fr_gb_edit* e : {f->e_sectionNumber, f->e_subSectionNumber, f->e_tabNumber, f->e_mark})
      EXPECT_TRUE(e->e_text->isReadOnly()) << e->objectName().toStdString();
    for (QWidget* w : {f->p_fileFormat, f->p_timeInMinutes, f->p_lastPlotType, f->p_isPrintSchema,
                       f->p_methodicSection, f->p_showSertificate, static_cast<QWidget*>(f->lv_plots)})
      EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    d->j_fr_bb_yes_no1->bb_no->click();
  });
  d->execute_view();

  // "ALL" hides the segments; an unknown format checks neither
  calc.report_index = 1;
  kvtest::WhenShown(d, [&] {
    EXPECT_FALSE(PlotsPageShown(f));
    EXPECT_FALSE(f->rb_fileFormat_doc->isChecked());
    EXPECT_FALSE(f->rb_fileFormat_docx->isChecked());
    d->j_fr_bb_yes_no1->bb_no->click();
  });
  d->execute_view();

  // a copy is editable and lists every segment with the stored choice
  calc.report_index = 0;
  // This is the same dialog object that has just been shown twice for viewing, so the copy also
  // proves that a show undoes the read-only state and the shortened list left by the one before.
  kvtest::WhenShown(d, [&] {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Копирование заказа на отчёт"));
    EXPECT_TRUE(d->j_fr_bb_yes_no1->bb_yes->isEnabled());
    EXPECT_EQ(Items(f->lv_plots), QStringList({"1:1+", "2:5-", "3:5+"}));
    d->j_fr_bb_yes_no1->bb_no->click();
  });
  d->execute_copy();
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
}

// Each refusal keeps the dialog open and stores nothing (the calculation has no server).
TEST_F(NetReports, OkRefusesInOrderAndKeepsTheDialogOpen) {
  // Each row gives the texts typed into the dialog and the start of the expected refusal. The
  // second row breaks everything at once, with no name, subsection or table number and a segment
  // without an id, and still expects the message about the name, which is how the order of the
  // checks is pinned down.
  struct TCase {
    const char* name;
    const char* subsection;
    const char* table;
    bool unsaved_segment_chosen;
    QString message;
  } cases[] = {
      {"", "1", "1", false, QStringLiteral("Имя отчёта не может быть пустым.")},
      {"", "", "", true, QStringLiteral("Имя отчёта не может быть пустым.")},
      {"Отчёт", "", "1", false, QStringLiteral("В действие отказано! Поле 'Номер подраздела'")},
      {"Отчёт", "1", "-1", false, QStringLiteral("В действие отказано! Поле 'Порядковый номер таблицы'")},
      {"Отчёт", "1", "2", true, QStringLiteral("ID участка - пустой.")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.message.toStdString());
    // The lists collect over the whole test, and each case below expects exactly one error of its
    // own.
    FErrors.clear();
    FInfos.clear();
    Raraduru_net_model_calc calc;
    // The middle segment gets no id, as if it had not been saved; it is row 1 of the list ticked
    // below.
    AddSegments(calc, {"a", "", "c"});
    calc.report_index = -1;
    auto* d = kv_net_dialog(f_net_model_report, FOwner.get());
    d->calc = &calc;
    Tfr_net_model_report_* f = d->fr_net_model_report_1;
    bool open_after = false;
    kvtest::WhenShown(d, [&] {
      d->e_filename->e_text->setText(QString::fromUtf8(c.name));
      f->e_subSectionNumber->e_text->setText(QString::fromUtf8(c.subsection));
      f->e_tabNumber->e_text->setText(QString::fromUtf8(c.table));
      if (c.unsaved_segment_chosen) {
        // The choice by hand comes first, because with "all" the ticks in the list are not read.
        f->rb_plots_manual->click();
        f->lv_plots->topLevelItem(1)->setCheckState(0, Qt::Checked);
      }
      d->j_fr_bb_yes_no1->bb_yes->click();
      // The click on Yes is handled before it returns, so the dialog's visibility here is the
      // direct result of the refusal. The click on No then ends the dialog, without which
      // execute_create would not return.
      open_after = d->isVisible();
      d->j_fr_bb_yes_no1->bb_no->click();
    });
    d->execute_create();
    EXPECT_TRUE(open_after);
    EXPECT_FALSE(d->accepted());
    EXPECT_TRUE(FInfos.isEmpty()) << FInfos.join('\n').toStdString();
    const QStringList all = FErrors + FInfos;
    // Exactly one message: the checks stop at the first fault instead of reporting them all.
    ASSERT_EQ(FErrors.size(), 1) << FErrors.join('\n').toStdString();
    EXPECT_TRUE(FErrors[0].startsWith(c.message)) << FErrors[0].toStdString();
  }
}

TEST_F(NetReports, ReadOptionsNamesTheCheckedSegmentsThemselves) {
  Raraduru_net_model_calc calc;
  AddSegments(calc);
  // Declared after the calculation and so destroyed before it, as its list rows refer to the
  // calculation's segments.
  Tfr_net_model_report_ f;
  _RARADURU_net_model_REPORT_FORMAT_ o;
  o.lastPlotType = QStringLiteral("SOME");
  f.show_options(o, &calc);
  // the second "5" checked: its own id, not the first "5"'s
  f.lv_plots->topLevelItem(2)->setCheckState(0, Qt::Checked);
  // Ticked after the third row, yet "(a)," is expected first: the ids are written in list order,
  // not in the order of the ticks.
  f.lv_plots->topLevelItem(0)->setCheckState(0, Qt::Checked);
  f.e_subSectionNumber->e_text->setText(QStringLiteral("7"));
  f.rb_fileFormat_doc->setChecked(true);
  ASSERT_TRUE(f.read_options(o));
  EXPECT_EQ(o.lastPlotType, QStringLiteral("SOME"));
  EXPECT_EQ(o.lastPlotProvider, QStringLiteral("(a),(c),"));
  EXPECT_EQ(o.provider_count, 2);
  EXPECT_EQ(o.subSectionNumber, 7);
  EXPECT_EQ(o.fileFormat, QStringLiteral("DOC"));
  // "по всем" names none
  f.rb_plots_all->setChecked(true);
  ASSERT_TRUE(f.read_options(o));
  EXPECT_EQ(o.lastPlotType, QStringLiteral("ALL"));
  EXPECT_EQ(o.lastPlotProvider, QString());
  EXPECT_EQ(o.provider_count, 0);
  // a chosen segment without an id: refused, the record untouched
  calc.segment(0)->id.clear();
  // The id was cleared after the list was filled, and the read still notices it, so the rows look
  // at the segments themselves and keep no copy of their ids.
  f.rb_plots_manual->setChecked(true);
  // No segment has this id, so the value can survive only if the refused read wrote nothing.
  o.lastPlotProvider = QStringLiteral("(x),");
  EXPECT_FALSE(f.read_options(o));
  EXPECT_EQ(o.lastPlotProvider, QStringLiteral("(x),"));
  EXPECT_EQ(FErrors, QStringList({QStringLiteral("ID участка - пустой.")}));
}

TEST_F(NetReports, StreamsTableForcesDocxAndLocksDoc) {
  Tfr_net_ms_model_report_ f;
  f.show();
  _RARADURU_NET_MS_MODEL_REPORT_FORMAT_ o;
  // Starts with the table off and DOC chosen, the one state in which ticking the table has to
  // change the format as well as lock it.
  o.isPrintStreamsTable = false;
  o.fileFormat = QStringLiteral("DOC");
  f.show_options(o);
  EXPECT_TRUE(f.rb_fileFormat_doc->isChecked());
  EXPECT_TRUE(f.rb_fileFormat_doc->isEnabled());
  QTest::mouseClick(f.cb_isPrintStreamsTable, Qt::LeftButton);
  EXPECT_TRUE(f.rb_fileFormat_docx->isChecked());
  EXPECT_FALSE(f.rb_fileFormat_doc->isEnabled());
  QTest::mouseClick(f.cb_isPrintStreamsTable, Qt::LeftButton);
  EXPECT_TRUE(f.rb_fileFormat_doc->isEnabled());
  // Unlocking DOC does not bring the earlier choice back: the order began as DOC and is read below
  // as DOCX.
  EXPECT_TRUE(f.rb_fileFormat_docx->isChecked());
  f.read_options(o);
  EXPECT_FALSE(o.isPrintStreamsTable);
  EXPECT_EQ(o.fileFormat, QStringLiteral("DOCX"));
}

TEST_F(NetReports, OrderDialogsLookWhole) {
  Raraduru_net_model_calc calc;
  calc.name = QStringLiteral("Склад готовой продукции");
  AddSegments(calc);
  calc.report_index = -1;
  auto* d = kv_net_dialog(f_net_model_report, FOwner.get());
  d->calc = &calc;
  kvtest::WhenShown(d, [&] {
    // The tick brings up the blank pages box, so the picture and the search for cut texts cover it
    // too.
    QTest::mouseClick(d->fr_net_model_report_1->cb_isPrintSchema, Qt::LeftButton);
    EXPECT_TRUE(kvtest::ClippedTexts(d).isEmpty()) << kvtest::ClippedTexts(d).join('|').toStdString();
    EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(d), QStringLiteral("net_order_dialog")));
    d->j_fr_bb_yes_no1->bb_no->click();
  });
  d->execute_create();
  // The multi-stream dialog has its own calculation type and is compared with its own reference
  // picture.
  Raraduru_net_ms_model_calc ms;
  ms.name = QStringLiteral("Склад");
  ms.report_index = -1;
  auto* m = kv_net_dialog(f_net_ms_model_report, FOwner.get());
  m->calc = &ms;
  kvtest::WhenShown(m, [&] {
    EXPECT_TRUE(kvtest::ClippedTexts(m).isEmpty()) << kvtest::ClippedTexts(m).join('|').toStdString();
    EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(m), QStringLiteral("net_ms_order_dialog")));
    m->j_fr_bb_yes_no1->bb_no->click();
  });
  m->execute_create();
}

// ---------------------------------------------------------------- the editors

class NetReportFrames : public NetReports {
protected:
  void SetUp() override {
    // The base goes first, so a message raised while the groups are loaded is already recorded.
    NetReports::SetUp();
    // A fatal failure here keeps the test body from running; the group cache below is written into
    // this folder.
    ASSERT_TRUE(FDir.isValid());
    kvtest::LoadGroupsFromCache(GetMobilityGroups(false), FDir.filePath(QStringLiteral("groups.kvc")),
                                {{1, QStringLiteral("М1"), QString(), 0.1, 1, {true, true, true, true, true, true}}});
  }
  QTemporaryDir FDir;
};

TEST_F(NetReportFrames, OrderListButtonsRefusalsAndTheDownloadAddress) {
  Tfr_net_model_ frame;
  frame.resize(1073, 474);
  frame.show();
  frame.edit_calc(QString(), QStringLiteral("folder"), {});
  // Taken after edit_calc, so that it refers to the calculation the editor now works on.
  auto& calc = *frame.calc;
  using TOrder = _RARADURU_NET_MODEL_FILES_REPORT_OPTIONS;
  calc.reports.items().push_back(MakeOrder<TOrder>("11", "a?b*c;d,e #1", "READY"));
  calc.reports.items().push_back(MakeOrder<TOrder>("12", "Второй", "START"));
  calc.reports.items().push_back(MakeOrder<TOrder>("13", "Третий", "SENT"));
  calc.reports[0].options.fileFormat = QStringLiteral("DOCX");
  // Only the second order gets a size and a generation time; the first keeps the record's
  // defaults, which the grid is expected to show as "-1" and "-".
  calc.reports[1].size = 2048;
  calc.reports[1].generation_time = 12;
  Tj_fr_sb_control_* bar = frame.sg_files_report_options->j_fr_sb_control_1;
  TStringGrid* g = frame.sg_files_report_options->sg();

  // All four combinations of the right to write and having orders. A new order needs only the
  // right, viewing needs only an order, deleting and downloading need both, and the grid is hidden
  // when there is nothing to list.
  struct TCase {
    bool write_right;
    bool orders;
  } cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
  // A copy, because the loop empties the calculation's own list in two of its cases.
  const std::vector<TOrder> kept = calc.reports.items();
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "write " << c.write_right << " orders " << c.orders);
    frame.write_right = c.write_right;
    calc.reports.items() = c.orders ? kept : std::vector<TOrder>{};
    // The test sets the right and the orders directly, and the buttons follow only when the grid
    // is filled again.
    frame.fill_report_grid();
    EXPECT_EQ(bar->sb_insert->isEnabled(), c.write_right);
    EXPECT_EQ(bar->sb_delete->isEnabled(), c.write_right && c.orders);
    EXPECT_EQ(bar->sb_ok->isEnabled(), c.write_right && c.orders);
    EXPECT_EQ(bar->sb_view->isEnabled(), c.orders);
    EXPECT_EQ(g->isHidden(), !c.orders);
    for (QToolButton* b : {bar->sb_copy, bar->sb_select, bar->sb_update}) EXPECT_TRUE(b->isHidden());
  }
  frame.write_right = true;
  calc.reports.items() = kept;
  frame.fill_report_grid();
  // Three orders and the header row.
  ASSERT_EQ(g->RowCount(), 4);
  // Cells takes the column first, so Cells(5, 1) is the first order's date, cut before ".123456".
  EXPECT_EQ(g->Cells(2, 1), QStringLiteral("Нет"));
  EXPECT_EQ(g->Cells(4, 1), QStringLiteral("-1"));
  EXPECT_EQ(g->Cells(5, 1), QStringLiteral("2026-12-01 10:20:30"));
  EXPECT_EQ(g->Cells(6, 1), QStringLiteral("-"));
  EXPECT_EQ(g->Cells(4, 2), QStringLiteral("2048"));
  EXPECT_EQ(g->Cells(6, 2), QStringLiteral("12"));

  // the limit, before any dialog
  QTest::mouseClick(bar->sb_insert, Qt::LeftButton);
  ASSERT_EQ(FErrors.size(), 1);
  EXPECT_TRUE(FErrors[0].startsWith(QStringLiteral("В действие отказано!  По 1 расчёту можно заказать максимум 3 отчёта.")))
      << FErrors[0].toStdString();
  // an order not ready is not downloaded (row 2: START)
  g->SetRow(2);
  QTest::mouseClick(bar->sb_ok, Qt::LeftButton);
  // The limit's refusal is still the first entry, so this one is the second.
  ASSERT_EQ(FErrors.size(), 2);
  EXPECT_EQ(FErrors[1], QStringLiteral("В действие отказано!  Отчёт который Вы хотите загрузить ещё не готов."));
  // the name made safe, then encoded
  EXPECT_EQ(frame.report_url(QStringLiteral("http://h:8080"), 0),
            QStringLiteral("http://h:8080/rudoded-war/getreport/a_b_c_d_e%20%231.docx?id=11"));
  // after a header sort the row still names its own order
  frame.sg_files_report_options->sort_rows(1 - g->FixedCols(), true);
  // Compares by name, so it holds for whatever order the sort gives. Row r is order r - 1 only as
  // long as the grid is unsorted; current_order has to find the order behind the row.
  for (int r = 1; r <= 3; ++r) {
    g->SetRow(r);
    const int32_t i = frame.current_order();
    ASSERT_GE(i, 0);
    EXPECT_EQ(calc.reports[i].filename, g->Cells(1, r));
  }
}

TEST_F(NetReportFrames, EditorsListMarksTheSegmentsThemselves) {
  Tfr_net_model_ frame;
  frame.resize(1073, 474);
  frame.show();
  frame.edit_calc(QString(), QStringLiteral("folder"), {});
  AddSegments(*frame.calc);
  // The segments were added straight to the calculation, so the editor's grid has to be told.
  frame.fill_segment_grid();
  auto* f = frame.fr_report;
  // The outer page is opened before the inner one, so that the report page really comes into view
  // and its list is filled.
  frame.pc_net_model->setCurrentWidget(frame.th_calc);
  frame.pc_calc->setCurrentWidget(frame.th_report);
  f->rb_plots_manual->click();
  EXPECT_TRUE(PlotsPageShown(f));
  EXPECT_EQ(Items(f->lv_plots), QStringList({"1:1-", "2:5-", "3:5-"}));
  // the second "5" checked by the user marks that segment only
  f->lv_plots->topLevelItem(2)->setCheckState(0, Qt::Checked);
  // The tick is written at once to the segment behind the row; b carries the same number "5" and
  // must stay unmarked.
  EXPECT_FALSE(frame.calc->segment(1)->selected_for_report);
  EXPECT_TRUE(frame.calc->segment(2)->selected_for_report);
  // the list follows the marks when shown again
  frame.calc->segment(0)->selected_for_report = true;
  // A mark set in code does not reach the list by itself. Leaving the page and coming back shows
  // it again, and that rereads the marks.
  frame.pc_calc->setCurrentWidget(frame.th_calc_settings);
  frame.pc_calc->setCurrentWidget(frame.th_report);
  EXPECT_EQ(Items(f->lv_plots), QStringList({"1:1+", "2:5-", "3:5+"}));
  // the inputs take the choice
  frame.take_inputs = true;
  frame.collect_and_validate();
  // The choice by hand is still active from the click above, hence "SOME".
  EXPECT_EQ(frame.calc->report_options.lastPlotType, QStringLiteral("SOME"));
  // in view mode only the stored choice, checked
  frame.read_only = true;
  // The marks are on a and c while the stored text names only b, so the result tells which of the
  // two the view mode reads.
  frame.calc->report_options.lastPlotProvider = QStringLiteral("(b),");
  // Called directly, because the report page is already open and no new show would come.
  frame.th_selected_plotsShow();
  EXPECT_EQ(Items(f->lv_plots), QStringList({"1:5+"}));
  // The row "1:5+" would look the same for c, so the segment itself is compared.
  EXPECT_EQ(Tfr_net_model_report_::item_segment(f->lv_plots->topLevelItem(0)), frame.calc->segment(1));
}

// The crowd warning opens the results with every long crowd shown, in both editors.
template <class Frame>
void ExpectWarningOpensTheCrowds(bool multi_stream) {
  // Both editors have the members used here under the same names, so one template serves them. The
  // flag only says which results page the warning should open: th_total in the multi-stream
  // editor, th_analysis in the other.
  Frame frame;
  frame.resize(1073, 474);
  frame.show();
  frame.edit_calc(QString(), QStringLiteral("folder"), {});
  // Nothing has been computed, so the results page and the warning's panel are made visible by
  // hand.
  TkvLegacyEditorFrame::set_page_visible(frame.pc_net_model, frame.th_data_res, true);
  frame.p_has_crowd->show();
  frame.pc_net_model->setCurrentWidget(frame.th_calc);
  // Starts on the page that is not the expected one; otherwise the later check would pass even if
  // the click switched nothing.
  frame.pc_res->setCurrentWidget(multi_stream ? frame.th_analysis : frame.th_total);
  int clicks = 0;
  // setChecked() does not emit clicked, so the count proves that the box was really clicked for
  // the user and not merely ticked.
  QObject::connect(frame.cb_show_all_crowds, &QCheckBox::clicked, [&clicks](bool checked) {
    EXPECT_TRUE(checked);
    ++clicks;
  });
  QLabel* l = frame.l_warning;
  QEvent enter(QEvent::Enter);
  // sendEvent delivers at once and does not take the event over, so an event on the stack will do
  // and the underline can be checked on the next line.
  QApplication::sendEvent(l, &enter);
  EXPECT_TRUE(l->font().underline());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(l, &leave);
  EXPECT_FALSE(l->font().underline());
  QTest::mouseClick(l, Qt::LeftButton);
  EXPECT_EQ(frame.pc_net_model->currentWidget(), frame.th_data_res);
  EXPECT_EQ(frame.pc_res->currentWidget(), multi_stream ? frame.th_total : frame.th_analysis);
  EXPECT_TRUE(frame.cb_show_all_crowds->isChecked());
  EXPECT_EQ(clicks, 1);
  // a second click keeps the filter on
  QTest::mouseClick(l, Qt::LeftButton);
  EXPECT_TRUE(frame.cb_show_all_crowds->isChecked());
  // The box was already checked, so clicked has to arrive again with true: the filter is applied
  // anew and not switched off.
  EXPECT_EQ(clicks, 2);
}

TEST_F(NetReportFrames, CrowdWarningOpensTheFilteredResults) {
  {
    // Names the editor in a failure message, as both runs fail on the same lines of the template;
    // the block ends the note before the next run.
    SCOPED_TRACE("network");
    ExpectWarningOpensTheCrowds<Tfr_net_model_>(false);
  }
  {
    SCOPED_TRACE("multi-stream");
    ExpectWarningOpensTheCrowds<Tfr_net_ms_model_>(true);
  }
}

}  // namespace net_reports_test
