/*
 * Builds the tabbed form for the settings of a report and moves them between its widgets and a
 * format record. fill copies a record into the widgets and store reads them back, so fill has to
 * run first, with read_only already set, because it also supplies the calculation whose rooms and
 * time limit are used. Room choices live in an all flag and an id string for tables and another
 * pair for charts; list_click keeps these in step with the check lists. FListsFilling marks
 * changes made by the code, so that the item handlers ignore them. Small click handlers only show
 * or hide the parts that depend on a check box or radio button.
 */
#include "models/integral/gui/u_fr_int_model_report.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "models/common/gui/kv_legacyeditorframe.h"
#include "models/common/gui/kv_editfields.h"
#include "models/integral/u_rudoded_int_model.h"
#include "models/legacy/gui/u_fr_clb.h"
#include "models/legacy/gui/u_fr_gb_clb.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_gb_edit_cb.h"
#include "ui/kv_readonlylook.h"
#include "ui/kv_uiscale.h"

namespace {

QCheckBox* check(QWidget* parent, QVBoxLayout* layout, const char* name, const QString& caption) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(QLatin1String(name));
  layout->addWidget(box);
  return box;
}

QRadioButton* radio(QWidget* parent, QVBoxLayout* layout, const char* name, const QString& caption) {
  auto* button = new QRadioButton(caption, parent);
  button->setObjectName(QLatin1String(name));
  layout->addWidget(button);
  return button;
}

// Returns the panel and hands its empty layout back through the reference argument, so the caller
// can go on adding children. The panel is placed in the outer layout at once, so the order of
// calls is the order on screen.
QWidget* panel(QWidget* parent, QVBoxLayout* into, const char* name, QVBoxLayout*& layout) {
  auto* p = new QWidget(parent);
  p->setObjectName(QLatin1String(name));
  layout = new QVBoxLayout(p);
  layout->setContentsMargins(0, 0, 0, 0);
  into->addWidget(p);
  return p;
}

// Room 7 becomes "(7),". The brackets make a plain substring search exact: looking for "(1)," does
// not find room 11, whose entry is "(11),".
QString room_entry(int32_t number) { return QLatin1Char('(') + QString::number(number) + QStringLiteral("),"); }

// Empty text or text that is not a whole number gives 0, as toInt does on failure.
int32_t int_of(Tfr_gb_edit_cb_* edit) { return edit->e_text->text().trimmed().toInt(); }

}  // namespace

// Creates the widgets first and connects their signals last, so setting up the initial state
// triggers no handlers. The form is not ready to show settings until fill has run.
Tfr_int_model_report_::Tfr_int_model_report_(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("fr_int_model_report_"));
  pc_level_options = TkvLegacyEditorFrame::add_page_control(this, "pc_level_options");
  th_main = new QWidget(pc_level_options);
  th_tables = new QWidget(pc_level_options);
  th_charts = new QWidget(pc_level_options);
  pc_level_options->addTab(th_main, QStringLiteral("Основное"));
  pc_level_options->addTab(th_tables, QStringLiteral("Таблицы динамики"));
  pc_level_options->addTab(th_charts, QStringLiteral("Графики"));
  kv_set_help_context(th_main, 1211);
  kv_set_help_context(th_tables, 1212);
  kv_set_help_context(th_charts, 1213);

  // main page
  auto* main = new QVBoxLayout(th_main);
  e_sectionTitle = new Tj_fr_gb_edit(th_main);
  e_sectionTitle->setObjectName(QStringLiteral("e_sectionTitle"));
  e_sectionTitle->gb_caption->setTitle(QStringLiteral("Название раздела"));
  kv_set_help_context(e_sectionTitle->e_text, 1066);
  main->addWidget(e_sectionTitle);
  e_sectionNumber = new Tj_fr_gb_edit(th_main);
  e_sectionNumber->setObjectName(QStringLiteral("e_sectionNumber"));
  e_sectionNumber->gb_caption->setTitle(QStringLiteral("Номер раздела"));
  kv_set_help_context(e_sectionNumber->e_text, 1065);
  main->addWidget(e_sectionNumber);
  QVBoxLayout* methodic = nullptr;
  p_methodic = panel(th_main, main, "p_methodic", methodic);
  cb_methodicSection = check(p_methodic, methodic, "cb_methodicSection", QStringLiteral("Включить методическую часть"));
  // Qt makes radio buttons exclusive among those with the same parent. This pair, the file formats
  // and the table modes each have a parent of their own, so a choice in one group does not clear
  // another.
  rb_isMethodicGost_t = radio(p_methodic, methodic, "rb_isMethodicGost_t", QStringLiteral("По ГОСТ 12.1.004-91*"));
  rb_isMethodicGost_f =
      radio(p_methodic, methodic, "rb_isMethodicGost_f", QStringLiteral("По приказу МЧС России № 382"));
  cb_showSchema =
      check(th_main, main, "cb_showSchema", QStringLiteral("Включить схему расположения помещений и проёмов"));
  cb_includeCombustibleData = check(th_main, main, "cb_includeCombustibleData",
                                    QStringLiteral("Включить таблицы с параметрами горючей нагрузки"));
  cb_showSertificate = check(th_main, main, "cb_showSertificate", QStringLiteral("Включить сертификат"));
  QVBoxLayout* format = nullptr;
  p_file_format = panel(th_main, main, "p_file_format", format);
  auto* formatBox = new QGroupBox(QStringLiteral("Формат отчёта"), p_file_format);
  format->addWidget(formatBox);
  auto* formatLayout = new QVBoxLayout(formatBox);
  rb_fileFormat_doc =
      radio(formatBox, formatLayout, "rb_fileFormat_doc", QStringLiteral("Microsoft Word 97-2003 (.doc)"));
  rb_fileFormat_docx =
      radio(formatBox, formatLayout, "rb_fileFormat_docx", QStringLiteral("Microsoft Word 2007 (.docx)"));
  main->addStretch(1);

  // tables
  auto* tables = new QVBoxLayout(th_tables);
  QVBoxLayout* tablePanel = nullptr;
  p_tables = panel(th_tables, tables, "p_tables", tablePanel);
  cb_includeTables = check(p_tables, tablePanel, "cb_includeTables", QStringLiteral("Включить таблицы динамики ОФП"));
  auto* settings = new QGroupBox(QStringLiteral("Настройки таблиц:"), p_tables);
  gb_table_settings = settings;
  tablePanel->addWidget(settings);
  auto* settingsLayout = new QVBoxLayout(settings);
  rb_table_auto = radio(settings, settingsLayout, "rb_table_auto", QStringLiteral("Подобрать автоматически"));
  rb_table_set = radio(settings, settingsLayout, "rb_table_set", QStringLiteral("Задать вручную"));
  QVBoxLayout* tableSet = nullptr;
  // A sibling of p_tables, not a child, so it can be hidden on its own and is not disabled
  // together with it.
  p_table_set = panel(th_tables, tables, "p_table_set", tableSet);
  e_tableStep = kv_make_default_edit(p_table_set, {"e_tableStep", QStringLiteral("Шаг в таблицах, с"),
                                                   QStringLiteral(" с"), 1, 11, 1062, {}});
  e_startSecond = kv_make_default_edit(p_table_set, {"e_startSecond", QStringLiteral("Первая секунда в отчёте, с"),
                                                     QStringLiteral(" с"), 0, 14, 1061, {}});
  e_endSecond = kv_make_default_edit(p_table_set, {"e_endSecond", QStringLiteral("Последняя секунда в отчёте, с"),
                                                   QStringLiteral(" с"), 1800, 11, 1060, {}});
  for (QWidget* w : {static_cast<QWidget*>(e_tableStep), static_cast<QWidget*>(e_startSecond),
                     static_cast<QWidget*>(e_endSecond)})
    tableSet->addWidget(w);
  clb_placement_table = new Tj_fr_gb_clb_(p_table_set);
  clb_placement_table->setObjectName(QStringLiteral("clb_placement_table"));
  clb_placement_table->gb->setTitle(QStringLiteral("Создать таблицы динамики ОФП для:"));
  tableSet->addWidget(clb_placement_table, 1);

  // charts
  auto* charts = new QVBoxLayout(th_charts);
  QVBoxLayout* chartPanel = nullptr;
  p_charts = panel(th_charts, charts, "p_charts", chartPanel);
  cb_includeChart = check(p_charts, chartPanel, "cb_includeChart", QStringLiteral("Включить графики динамики ОФП"));
  QVBoxLayout* chartSet = nullptr;
  p_chart_set = panel(th_charts, charts, "p_chart_set", chartSet);
  e_roomCountOnChart = kv_make_default_edit(
      p_chart_set,
      {"e_roomCountOnChart", QStringLiteral("Максимальное количество помещений на одном графике"), {}, 5, 11, 1063, {}});
  chartSet->addWidget(e_roomCountOnChart);
  QVBoxLayout* boxes = nullptr;
  // The six chart boxes share a panel so that fill can lock them together by disabling one widget.
  p_chart_boxes = panel(p_chart_set, chartSet, "p_chart_boxes", boxes);
  cb_showTemperatureChart =
      check(p_chart_boxes, boxes, "cb_showTemperatureChart", QStringLiteral("Включить график температуры"));
  cb_showDmChart =
      check(p_chart_boxes, boxes, "cb_showDmChart", QStringLiteral("Включить график оптической плотности дыма"));
  cb_showO2Chart = check(p_chart_boxes, boxes, "cb_showO2Chart", QStringLiteral("Включить график O2"));
  cb_showCoChart = check(p_chart_boxes, boxes, "cb_showCoChart", QStringLiteral("Включить график CO"));
  cb_showCo2Chart = check(p_chart_boxes, boxes, "cb_showCo2Chart", QStringLiteral("Включить график CO2"));
  cb_showHClChart = check(p_chart_boxes, boxes, "cb_showHClChart", QStringLiteral("Включить график HCl"));
  clb_placement_chart = new Tj_fr_gb_clb_(p_chart_set);
  clb_placement_chart->setObjectName(QStringLiteral("clb_placement_chart"));
  clb_placement_chart->gb->setTitle(QStringLiteral("Построить графики динамики ОФП для:"));
  chartSet->addWidget(clb_placement_chart, 1);

  e_tableStep->cb->setChecked(true);
  // The lists stay empty and hidden until fill_room_lists finds rooms to offer.
  for (Tj_fr_gb_clb_* list : {clb_placement_table, clb_placement_chart}) {
    list->j_fr_clb_1->clb->clear();
    list->j_fr_clb_1->clb->hide();
    list->j_fr_clb_1->p_sel_all->hide();
  }

  connect(cb_methodicSection, &QCheckBox::toggled, this, [this] { cb_methodicSectionClick(); });
  connect(cb_includeTables, &QCheckBox::toggled, this, [this] { cb_includeTablesClick(); });
  // Watching one button of the pair is enough: the two are exclusive, so any switch between them
  // toggles this one.
  connect(rb_table_auto, &QRadioButton::toggled, this, [this] { rb_table_rb_table_changeClick(); });
  connect(cb_includeChart, &QCheckBox::toggled, this, [this] { cb_includeChartClick(); });
  // itemChanged also fires when the code sets a check state, hence the flag. Without it, filling
  // the list would recompute the selection from a half-filled list and overwrite the stored ids.
  connect(clb_placement_table->j_fr_clb_1->clb, &QListWidget::itemChanged, this, [this] {
    if (!FListsFilling) clb_placement_tableClickCheck();
  });
  connect(clb_placement_chart->j_fr_clb_1->clb, &QListWidget::itemChanged, this, [this] {
    if (!FListsFilling) clb_placement_ChartClickCheck();
  });
}

void Tfr_int_model_report_::set_owner_form(QWidget* form) {
  for (Tfr_gb_edit_cb_* edit : {e_tableStep, e_startSecond, e_endSecond}) edit->owner_form = form;
}

// Gives 0 while no calculation is attached, which makes the default end second 0 as well.
int Tfr_int_model_report_::max_calc_time() const { return calc ? calc->params.max_calc_time_second : 0; }

// Shows a record in the form. The calculation pointer is kept, not copied, so the calculation has
// to outlive the form's use of it. The current read_only value is applied here, so a later change
// of it needs another fill to reach the widgets.
void Tfr_int_model_report_::fill(const _RARADURU_INT_MODEL_REPORT_FORMAT_& o, Raraduru_int_model_calc* calculation) {
  calc = calculation;
  // 1.
  cb_includeTables->setChecked(o.table_shown);
  rb_table_auto->setChecked(o.table_auto);
  // An exclusive radio button that is checked ignores setChecked(false), so its partner gets the
  // opposite value and takes the check over. The same holds for the methodic pair below.
  rb_table_set->setChecked(!o.table_auto);
  cb_includeChart->setChecked(o.chart_shown);
  e_sectionTitle->e_text->setText(o.sectionTitle);
  e_sectionNumber->e_text->setText(o.sectionNumber);
  cb_showSchema->setChecked(o.showSchema);
  cb_includeCombustibleData->setChecked(o.includeCombustibleData);
  cb_showSertificate->setChecked(o.showSertificate);
  rb_isMethodicGost_t->setChecked(o.isMethodicGost);
  rb_isMethodicGost_f->setChecked(!o.isMethodicGost);
  cb_methodicSection->setChecked(o.methodicSection);
  cb_showTemperatureChart->setChecked(o.showTemperatureChart);
  cb_showDmChart->setChecked(o.showDmChart);
  cb_showO2Chart->setChecked(o.showO2Chart);
  cb_showCoChart->setChecked(o.showCoChart);
  cb_showCo2Chart->setChecked(o.showCo2Chart);
  cb_showHClChart->setChecked(o.showHClChart);
  // 2.-4.
  e_tableStep->e_text->setText(QString::number(o.tableStep));
  e_startSecond->e_text->setText(QString::number(o.startSecond));
  // The default box is ticked when the stored value is the default one, here 0.
  e_startSecond->cb->setChecked(o.startSecond == 0);
  // The limit belongs to the calculation, so the default given in the constructor is replaced
  // before the comparison. With a limit of 600, a stored 600 ticks the box and 450 does not.
  e_endSecond->set_default(QStringLiteral(" с"), max_calc_time());
  e_endSecond->e_text->setText(QString::number(o.endSecond));
  e_endSecond->cb->setChecked(o.endSecond == max_calc_time());
  e_roomCountOnChart->e_text->setText(QString::number(o.roomCountOnChart));
  // 5.
  rb_fileFormat_doc->setChecked(o.fileFormat.compare(QLatin1String("DOC"), Qt::CaseInsensitive) == 0);
  // Each comparison takes the whole word, so "DOCX" does not match "DOC". A format that is neither
  // checks nothing here, and store writes DOC unless the docx button is checked.
  rb_fileFormat_docx->setChecked(o.fileFormat.compare(QLatin1String("DOCX"), Qt::CaseInsensitive) == 0);
  // 6.-7.
  table_all = o.table_all;
  chart_all = o.chart_all;
  table_ids = o.idsPlacementsTable;
  chart_ids = o.idsPlacementsChart;
  // Showing the stored state must not count as a click on the box, so its signals are off for the
  // moment.
  clb_placement_table->j_fr_clb_1->cb_all->blockSignals(true);
  clb_placement_table->j_fr_clb_1->cb_all->setChecked(table_all);
  clb_placement_table->j_fr_clb_1->cb_all->blockSignals(false);
  clb_placement_chart->j_fr_clb_1->cb_all->blockSignals(true);
  clb_placement_chart->j_fr_clb_1->cb_all->setChecked(chart_all);
  clb_placement_chart->j_fr_clb_1->cb_all->blockSignals(false);
  // Has to follow the assignments of the flags and id strings, since the check marks are worked
  // out from them.
  fill_room_lists();
  // 8. the schema, load-data and certificate boxes are never locked
  const bool R = read_only;
  // Read-only instead of disabled, so the text can still be selected and copied.
  for (Tj_fr_gb_edit* edit : {e_sectionTitle, e_sectionNumber}) edit->e_text->setReadOnly(R);
  for (Tfr_gb_edit_cb_* edit : {e_tableStep, e_startSecond, e_endSecond, e_roomCountOnChart})
    edit->e_text->setReadOnly(R);
  // Disabling a panel disables its children too. The room lists themselves stay enabled and can be
  // scrolled; list_click undoes clicks on them.
  for (QWidget* w : {p_tables, p_charts, p_file_format, p_methodic, p_chart_boxes,
                     static_cast<QWidget*>(clb_placement_table->j_fr_clb_1->p_sel_all),
                     static_cast<QWidget*>(clb_placement_chart->j_fr_clb_1->p_sel_all)})
    w->setEnabled(!R);
  // Mend: a report viewed only shows it: the default boxes of the number edits are locked
  // with them, and read-only edits look so (the main page's three boxes stay as they are).
  for (Tfr_gb_edit_cb_* edit : {e_tableStep, e_startSecond, e_endSecond, e_roomCountOnChart}) edit->cb->setEnabled(!R);
  KvShowReadOnlyEdits(this);
  // 9.
  cb_includeTablesClick();
  // The handlers are called outright because setChecked emits toggled only on a change: a box that
  // already had the stored value would leave its panels as they were.
  cb_includeChartClick();
  cb_methodicSectionClick();
}

// Writes the form into the record, including values derived from several controls. The room
// selections are recomputed first and may then switch the tables or charts off again, so the order
// at the end matters.
void Tfr_int_model_report_::store(_RARADURU_INT_MODEL_REPORT_FORMAT_& o) {
  o.table_shown = cb_includeTables->isChecked();
  o.table_auto = rb_table_auto->isChecked();
  o.chart_shown = cb_includeChart->isChecked();
  o.sectionTitle = e_sectionTitle->e_text->text();
  o.sectionNumber = e_sectionNumber->e_text->text();
  o.showSchema = cb_showSchema->isChecked();
  o.includeCombustibleData = cb_includeCombustibleData->isChecked();
  o.showSertificate = cb_showSertificate->isChecked();
  o.isMethodicGost = rb_isMethodicGost_t->isChecked();
  o.methodicSection = cb_methodicSection->isChecked();
  o.showTemperatureChart = cb_showTemperatureChart->isChecked();
  o.showDmChart = cb_showDmChart->isChecked();
  o.showO2Chart = cb_showO2Chart->isChecked();
  o.showCoChart = cb_showCoChart->isChecked();
  o.showCo2Chart = cb_showCo2Chart->isChecked();
  o.showHClChart = cb_showHClChart->isChecked();
  // The typed range counts only when tables are included and set by hand. Otherwise the record
  // gets the full range: with a limit of 600, step 1 from 0 to 600.
  if (cb_includeTables->isChecked() && rb_table_set->isChecked()) {
    o.tableStep = int_of(e_tableStep);
    o.startSecond = int_of(e_startSecond);
    o.endSecond = int_of(e_endSecond);
  } else {
    o.tableStep = 1;
    o.startSecond = 0;
    o.endSecond = max_calc_time();
  }
  // The opposite of the default box, taken from it whichever branch ran above.
  o.useStartSecond = !e_startSecond->cb->isChecked();
  o.useEndSecond = !e_endSecond->cb->isChecked();
  o.fileFormat = rb_fileFormat_docx->isChecked() ? QStringLiteral("DOCX") : QStringLiteral("DOC");
  o.roomCountOnChart = int_of(e_roomCountOnChart);
  // Brings table_all and table_ids up to date with the check marks before they are copied.
  clb_placement_tableClickCheck();
  o.table_all = table_all;
  // An id string is stored only for a partial choice; the flag alone stands for all rooms.
  o.idsPlacementsTable = table_all ? QString() : table_ids;
  // Tables for no room at all would be empty, so this overrides the check box value stored at the
  // start. The charts below follow the same rule.
  if (!table_all && table_ids.isEmpty()) o.table_shown = false;
  clb_placement_ChartClickCheck();
  o.chart_all = chart_all;
  o.idsPlacementsChart = chart_all ? QString() : chart_ids;
  if (!chart_all && chart_ids.isEmpty()) o.chart_shown = false;
}

// Adds one checkable item per room, in room order, so an item's row equals the room's index;
// list_click depends on that. The caller clears the list and raises FListsFilling first, because
// setting flags and check states emits itemChanged.
void Tfr_int_model_report_::fill_list(QListWidget* list, bool all, const QString& ids) {
  const int n = calc ? calc->placement_count() : 0;
  for (int i = 0; i < n; ++i) {
    const auto& room = calc->placements[i];
    auto* item = new QListWidgetItem(room.name, list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    const bool checked = all || ids.contains(room_entry(room.number));
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  }
}

// Rebuilds both lists from the stored flags and ids. Without a calculation or rooms, the lists and
// their select-all panels are hidden.
void Tfr_int_model_report_::fill_room_lists() {
  FListsFilling = true;
  QListWidget* tableList = clb_placement_table->j_fr_clb_1->clb;
  QListWidget* chartList = clb_placement_chart->j_fr_clb_1->clb;
  tableList->clear();
  chartList->clear();
  const bool rooms = calc && calc->placement_count() > 0;
  if (rooms) {
    fill_list(tableList, table_all, table_ids);
    fill_list(chartList, chart_all, chart_ids);
  }
  for (Tj_fr_gb_clb_* list : {clb_placement_table, clb_placement_chart}) {
    list->j_fr_clb_1->clb->setVisible(rooms);
    list->j_fr_clb_1->p_sel_all->setVisible(rooms);
  }
  FListsFilling = false;
}

// Turns the check marks of one list into its flag and id string. For rooms 3, 5 and 8 with 3 and 8
// checked, all is false and ids is "(3),(8),"; with the three checked, all is true and ids is
// empty.
void Tfr_int_model_report_::list_click(QListWidget* list, bool& all, QString& ids) {
  const int n = list->count();
  if (read_only) {
    // a click in a read-only frame is undone at once
    FListsFilling = true;
    // The marks are put back from the stored choice, which is left unchanged. Setting them emits
    // itemChanged again, and the raised flag keeps that from coming back here. The second bound
    // stops the loop if the calculation has fewer rooms than the list has items.
    for (int i = 0; i < n && calc && i < calc->placement_count(); ++i)
      list->item(i)->setCheckState(all || ids.contains(room_entry(calc->placements[i].number)) ? Qt::Checked
                                                                                                : Qt::Unchecked);
    FListsFilling = false;
    return;
  }
  // Starting from true means an empty list counts as all rooms, so store does not switch tables or
  // charts off when there are no rooms.
  all = true;
  for (int i = 0; i < n; ++i) all = all && list->item(i)->checkState() == Qt::Checked;
  ids.clear();
  if (all) return;
  for (int i = 0; i < n && calc && i < calc->placement_count(); ++i)
    if (list->item(i)->checkState() == Qt::Checked) ids += room_entry(calc->placements[i].number);
}

void Tfr_int_model_report_::clb_placement_tableClickCheck() {
  list_click(clb_placement_table->j_fr_clb_1->clb, table_all, table_ids);
}

void Tfr_int_model_report_::clb_placement_ChartClickCheck() {
  list_click(clb_placement_chart->j_fr_clb_1->clb, chart_all, chart_ids);
}

// The fixed height has to change with the radio buttons, or the panel would keep their empty space
// when they are hidden. Both heights are scaled to the interface.
void Tfr_int_model_report_::cb_methodicSectionClick() {
  const bool on = cb_methodicSection->isChecked();
  rb_isMethodicGost_t->setVisible(on);
  rb_isMethodicGost_f->setVisible(on);
  p_methodic->setFixedHeight(KvScaled(on ? 52 : 18, this));
}

// The manual settings depend on this box as well as on the table mode, so their handler is called
// too.
void Tfr_int_model_report_::cb_includeTablesClick() {
  gb_table_settings->setVisible(cb_includeTables->isChecked());
  rb_table_rb_table_changeClick();
}

void Tfr_int_model_report_::rb_table_rb_table_changeClick() {
  // Both conditions are tested here, so either handler can call this in any order and get the same
  // result.
  p_table_set->setVisible(cb_includeTables->isChecked() && !rb_table_auto->isChecked());
}

void Tfr_int_model_report_::cb_includeChartClick() { p_chart_set->setVisible(cb_includeChart->isChecked()); }

// Collects pointers for code that works on the range controls; the form still owns the widgets.
// The values fill the structure by position, so their order has to match its fields.
TkvReportRangeControls Tfr_int_model_report_::range_controls() const {
  return {pc_level_options, th_tables,   th_charts,     cb_includeTables,  rb_table_set,
          e_tableStep,      e_startSecond, e_endSecond, e_roomCountOnChart};
}
