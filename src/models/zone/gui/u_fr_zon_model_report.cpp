/*
 * Builds a three-tab settings page for a zone model report and moves its values between the
 * widgets and a report format record. The constructor creates and wires the widgets, load_format
 * copies a record and a calculation into them, and save_format writes the widget state back. In
 * between, small click handlers show or hide dependent panels and turn the check marks of the two
 * room lists into an "all" flag plus a string of room keys. Those flags and keys are shared state:
 * filling the lists reads them, the list handlers rewrite them, and saving stores them. The
 * reacting flag keeps the page's own changes to check marks from being taken for the user's
 * choice.
 */
#include "models/zone/gui/u_fr_zon_model_report.h"

#include "models/common/gui/kv_legacyeditorframe.h"
#include "models/legacy/gui/u_fr_clb.h"
#include "models/legacy/gui/u_fr_gb_clb.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_gb_edit_cb.h"
#include "models/zone/u_rudoded_zon_model.h"
#include "ui/kv_uiscale.h"
#include "models/common/gui/kv_editfields.h"
#include "ui/kv_readonlylook.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// set_help, pc_level_optionsChange and help_context must agree on this property name, because Qt
// returns an invalid value, read here as 0, for a name that was not set.
const char* const kReportHelpProperty = kv_help_property;

void set_help(QWidget* w, int context) { w->setProperty(kReportHelpProperty, context); }

// The box starts checked, and this runs before any signal is connected, so the initial state
// triggers no handler. The parent owns the box; the layout just places it.
QCheckBox* add_check(QWidget* parent, QVBoxLayout* box, const char* name, const QString& caption) {
  auto* cb = new QCheckBox(caption, parent);
  cb->setObjectName(QString::fromLatin1(name));
  cb->setChecked(true);
  box->addWidget(cb);
  return cb;
}

// W needs a constructor that takes a parent widget. The parent, not the caller, deletes the
// result.
template <class W>
W* add_named(QWidget* parent, QVBoxLayout* box, const char* name) {
  auto* w = new W(parent);
  w->setObjectName(QString::fromLatin1(name));
  box->addWidget(w);
  return w;
}

// Room 12 gives "(12),". The brackets keep a substring search exact: looking for "(2)," in
// "(1),(12)," finds nothing, whereas a bare "2" would match inside 12. Filling and reading the
// lists both depend on this form, and so do the key strings stored in the format.
QString room_key(int32_t number) { return QStringLiteral("(%1),").arg(number); }

// A whole number from an edit; 0 for anything else (the owner checked the edit first).
int32_t edit_int(const QLineEdit* e) { return e->text().trimmed().toInt(); }

// Setting a check state is also what gives a list item its visible check box. A changed state
// makes the list emit itemChanged, so code that calls this for its own purposes must clear
// reacting first.
void set_list_check(QListWidgetItem* item, bool checked) {
  item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

}  // namespace

// Works in a fixed order: widgets with their starting values, then defaults for the number edits,
// then connections, then one run of the visibility handlers. Connecting earlier would let the
// starting values call handlers that touch panels not yet created.
Tfr_zon_model_report_::Tfr_zon_model_report_(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("fr_zon_model_report"));
  resize(KvScaled(593, this), KvScaled(617, this));
  pc_level_options = TkvLegacyEditorFrame::add_page_control(this, "pc_level_options");

  // "Основное"
  th_main = new QWidget(pc_level_options);
  th_main->setObjectName(QStringLiteral("th_main"));
  set_help(th_main, 1215);
  auto* main_box = new QVBoxLayout(th_main);
  e_sectionTitle = add_named<Tj_fr_gb_edit>(th_main, main_box, "e_sectionTitle");
  e_sectionTitle->gb_caption->setTitle(QStringLiteral("Название раздела"));
  e_sectionNumber = add_named<Tj_fr_gb_edit>(th_main, main_box, "e_sectionNumber");
  e_sectionNumber->gb_caption->setTitle(QStringLiteral("Номер раздела"));
  p_methodicSection = add_named<QWidget>(th_main, main_box, "p_methodicSection");
  auto* methodic_box = new QVBoxLayout(p_methodicSection);
  cb_methodicSection = add_check(p_methodicSection, methodic_box, "cb_methodicSection",
                                 QStringLiteral("Включить методическую часть"));
  set_help(cb_methodicSection, 1210);
  cb_showSchema = add_check(p_methodicSection, methodic_box, "cb_showSchema",
                            QStringLiteral("Включить схему расположения помещений и проёмов"));
  set_help(cb_showSchema, 1221);
  cb_includeCombustibleData = add_check(p_methodicSection, methodic_box, "cb_includeCombustibleData",
                                        QStringLiteral("Включить таблицы с параметрами горючей нагрузки"));
  set_help(cb_includeCombustibleData, 1222);
  p_fileFormat = add_named<QWidget>(th_main, main_box, "p_fileFormat");
  set_help(p_fileFormat, 1156);
  auto* format_panel = new QVBoxLayout(p_fileFormat);
  // the group boxes stay 10 px narrower than their panels
  const int side = KvScaled(5, this);
  format_panel->setContentsMargins(side, 0, side, 0);
  gb_fileFormat = new QGroupBox(QStringLiteral("Формат отчёта"), p_fileFormat);
  gb_fileFormat->setObjectName(QStringLiteral("gb_fileFormat"));
  format_panel->addWidget(gb_fileFormat);
  auto* format_box = new QVBoxLayout(gb_fileFormat);
  // Radio buttons exclude one another among siblings, so both format buttons need gb_fileFormat as
  // their parent. The table mode pair has a group box of its own for the same reason; under one
  // shared parent the four buttons would form a single choice.
  rb_fileFormat_doc = add_named<QRadioButton>(gb_fileFormat, format_box, "rb_fileFormat_doc");
  rb_fileFormat_doc->setText(QStringLiteral("Microsoft Word 97-2003 (.doc)"));
  rb_fileFormat_docx = add_named<QRadioButton>(gb_fileFormat, format_box, "rb_fileFormat_docx");
  rb_fileFormat_docx->setText(QStringLiteral("Microsoft Word 2007 (.docx)"));
  rb_fileFormat_docx->setChecked(true);
  main_box->addStretch(1);
  pc_level_options->addTab(th_main, QStringLiteral("Основное"));

  // "Таблицы динамики"
  th_data = new QWidget(pc_level_options);
  th_data->setObjectName(QStringLiteral("th_data"));
  set_help(th_data, 1217);
  auto* data_box = new QVBoxLayout(th_data);
  p_includeTables = add_named<QWidget>(th_data, data_box, "p_includeTables");
  auto* include_box = new QVBoxLayout(p_includeTables);
  include_box->setContentsMargins(side, 0, side, 0);
  cb_includeTables = add_check(p_includeTables, include_box, "cb_includeTables",
                               QStringLiteral("Включить таблицы динамики ОФП"));
  gb_properties_mode = new QGroupBox(QStringLiteral("Настройки таблиц:"), p_includeTables);
  gb_properties_mode->setObjectName(QStringLiteral("gb_properties_mode"));
  include_box->addWidget(gb_properties_mode);
  auto* mode_box = new QVBoxLayout(gb_properties_mode);
  rb_table_auto = add_named<QRadioButton>(gb_properties_mode, mode_box, "rb_table_auto");
  rb_table_auto->setText(QStringLiteral("Подобрать автоматически"));
  rb_table_auto->setChecked(true);
  rb_table_set = add_named<QRadioButton>(gb_properties_mode, mode_box, "rb_table_set");
  rb_table_set->setText(QStringLiteral("Задать вручную"));
  // The time range and the table room list share this panel, so rb_table_rb_table_changeClick can
  // hide them together when the tables are set automatically.
  p_include_tables_true = add_named<QWidget>(gb_properties_mode, mode_box, "p_include_tables_true");
  auto* range_box = new QVBoxLayout(p_include_tables_true);
  e_startSecond = add_named<Tfr_gb_edit_cb_>(p_include_tables_true, range_box, "e_startSecond");
  e_startSecond->gb_caption->setTitle(QStringLiteral("Первая секунда в отчёте, с"));
  e_startSecond->e_text->setText(QStringLiteral("0"));
  e_endSecond = add_named<Tfr_gb_edit_cb_>(p_include_tables_true, range_box, "e_endSecond");
  e_endSecond->gb_caption->setTitle(QStringLiteral("Последняя секунда в отчёте, с"));
  e_tableStep = add_named<Tfr_gb_edit_cb_>(p_include_tables_true, range_box, "e_tableStep");
  e_tableStep->gb_caption->setTitle(QStringLiteral("Шаг в таблицах, с"));
  e_tableStep->e_text->setText(QStringLiteral("1"));
  clb_placement_table = add_named<Tj_fr_gb_clb_>(p_include_tables_true, range_box, "clb_placement_table");
  clb_placement_table->gb->setTitle(QStringLiteral("Создать таблицы динамики ОФП для:"));
  set_help(clb_placement_table, 1223);
  data_box->addStretch(1);
  pc_level_options->addTab(th_data, QStringLiteral("Таблицы динамики"));

  // "Графики"
  th_chart = new QWidget(pc_level_options);
  th_chart->setObjectName(QStringLiteral("th_chart"));
  set_help(th_chart, 1220);
  auto* chart_page = new QVBoxLayout(th_chart);
  cb_includeChart = add_check(th_chart, chart_page, "cb_includeChart", QStringLiteral("Включить графики динамики ОФП"));
  p_includeChart_true = add_named<QWidget>(th_chart, chart_page, "p_includeChart_true");
  auto* chart_box = new QVBoxLayout(p_includeChart_true);
  e_roomCountOnChart = add_named<Tfr_gb_edit_cb_>(p_includeChart_true, chart_box, "e_roomCountOnChart");
  e_roomCountOnChart->gb_caption->setTitle(
      QStringLiteral("Максимальное количество помещений на одном графике"));
  e_roomCountOnChart->e_text->setText(QStringLiteral("1"));
  p_char_insert = add_named<QWidget>(p_includeChart_true, chart_box, "p_char_insert");
  set_help(p_char_insert, 1224);
  auto* insert_box = new QVBoxLayout(p_char_insert);
  cb_showTemperatureChart = add_check(p_char_insert, insert_box, "cb_showTemperatureChart",
                                      QStringLiteral("Включить график температуры"));
  cb_showDmChart = add_check(p_char_insert, insert_box, "cb_showDmChart",
                             QStringLiteral("Включить график оптической плотности дыма"));
  cb_showO2Chart = add_check(p_char_insert, insert_box, "cb_showO2Chart", QStringLiteral("Включить график O2"));
  cb_showCoChart = add_check(p_char_insert, insert_box, "cb_showCoChart", QStringLiteral("Включить график CO"));
  cb_showCo2Chart = add_check(p_char_insert, insert_box, "cb_showCo2Chart", QStringLiteral("Включить график CO2"));
  cb_showHClChart = add_check(p_char_insert, insert_box, "cb_showHClChart", QStringLiteral("Включить график HCl"));
  cb_showSmokeLevelChart =
      add_check(p_char_insert, insert_box, "cb_showSmokeLevelChart",
                QStringLiteral("Включить график динамики растояния от пола до нижней границы дыма"));
  clb_placement_chart = add_named<Tj_fr_gb_clb_>(p_includeChart_true, chart_box, "clb_placement_chart");
  clb_placement_chart->gb->setTitle(QStringLiteral("Построить графики динамики ОФП для:"));
  set_help(clb_placement_chart, 1225);
  chart_page->addStretch(1);
  pc_level_options->addTab(th_chart, QStringLiteral("Графики"));

  // the legacy edits' defaults and checks
  const QString seconds = QStringLiteral(" с");
  e_tableStep->set_default(seconds, 1);
  e_tableStep->check_kind = 11;
  e_tableStep->cb->setChecked(true);
  // No default is given to this edit here, because it is the length of the calculation, which
  // becomes known in load_format.
  e_endSecond->check_kind = 11;
  e_startSecond->set_default(seconds, 0);
  e_startSecond->check_kind = 14;
  e_roomCountOnChart->set_default(QString(), 5);
  e_roomCountOnChart->check_kind = 11;
  for (Tj_fr_gb_clb_* list : {clb_placement_table, clb_placement_chart}) {
    // the titled list lays itself out by hand: the page's layout needs its height
    list->setMinimumHeight(KvScaled(140, this));
    // The lists start empty and hidden; fill_placement_lists shows them once there is a
    // calculation with rooms.
    list->j_fr_clb_1->clb->clear();
    list->j_fr_clb_1->clb->hide();
    list->j_fr_clb_1->p_sel_all->hide();
  }
  set_help(e_sectionTitle, 1149);
  set_help(e_sectionNumber, 1150);
  set_help(e_startSecond, 1154);
  set_help(e_endSecond, 1155);
  set_help(e_tableStep, 1153);
  set_help(e_roomCountOnChart, 1152);

  connect(pc_level_options, &QTabWidget::currentChanged, this, [this] { pc_level_optionsChange(); });
  connect(cb_includeTables, &QCheckBox::toggled, this, [this] { cb_includeTablesClick(); });
  // Watching one button of the pair is enough: they exclude each other, so choosing either one
  // toggles rb_table_auto.
  connect(rb_table_auto, &QRadioButton::toggled, this, [this] { rb_table_rb_table_changeClick(); });
  connect(cb_includeChart, &QCheckBox::toggled, this, [this] { cb_includeChartClick(); });
  // an item's check mark and the select-all box both end in the list's handler
  clb_placement_table->j_fr_clb_1->OnClickCheck = [this] { clb_placement_tableClickCheck(); };
  clb_placement_chart->j_fr_clb_1->OnClickCheck = [this] { clb_placement_ChartClickCheck(); };
  // The reacting test lets the page change marks in bulk without running the handler for each
  // item. The OnClickCheck callbacks above go straight to the handler and do not look at the flag.
  connect(clb_placement_table->j_fr_clb_1->clb, &QListWidget::itemChanged, this, [this] {
    if (reacting) clb_placement_tableClickCheck();
  });
  connect(clb_placement_chart->j_fr_clb_1->clb, &QListWidget::itemChanged, this, [this] {
    if (reacting) clb_placement_ChartClickCheck();
  });
  // The starting values were set before the connections existed, so these calls bring panel
  // visibility and the current help number into line with them.
  cb_includeTablesClick();
  cb_includeChartClick();
  pc_level_optionsChange();
}

// The pointer is passed on to the edits of the time range; the page itself keeps no copy.
void Tfr_zon_model_report_::set_owner_form(QWidget* form) {
  e_tableStep->owner_form = form;
  e_startSecond->owner_form = form;
  e_endSecond->owner_form = form;
}

// The calculation may be null, which gives empty room lists and an end time of -1. The pointer is
// kept in calc and used later by the list handlers and save_format, so it must stay valid until
// another load replaces it. read_only has to be set before the call, since its effect on the edits
// and panels is applied here.
void Tfr_zon_model_report_::load_format(const _RARADURU_ZON_MODEL_REPORT_FORMAT_& format,
                                        Raraduru_zon_model_calc* calculation) {
  {
    // the handlers run once, at the end
    const QSignalBlocker b1(cb_includeTables), b2(rb_table_auto), b3(cb_includeChart);
    cb_includeTables->setChecked(format.includeTables);
    // Both buttons are set because Qt refuses to uncheck the checked button of an exclusive pair.
    // When autoTable is false and rb_table_auto is on, this line changes nothing, and checking
    // rb_table_set on the next one is what switches it off.
    rb_table_auto->setChecked(format.autoTable);
    rb_table_set->setChecked(!format.autoTable);
    cb_includeChart->setChecked(format.includeChart);
  }
  e_sectionTitle->e_text->setText(format.sectionTitle);
  e_sectionNumber->e_text->setText(format.sectionNumber);
  cb_includeCombustibleData->setChecked(format.includeCombustibleData);
  cb_showSchema->setChecked(format.showSchema);
  cb_methodicSection->setChecked(format.methodicSection);
  cb_showTemperatureChart->setChecked(format.showTemperatureChart);
  cb_showDmChart->setChecked(format.showDmChart);
  cb_showO2Chart->setChecked(format.showO2Chart);
  cb_showCoChart->setChecked(format.showCoChart);
  cb_showCo2Chart->setChecked(format.showCo2Chart);
  cb_showHClChart->setChecked(format.showHClChart);
  cb_showSmokeLevelChart->setChecked(format.showSmokeLevelChart);
  e_tableStep->e_text->setText(QString::number(format.tableStep));
  e_startSecond->e_text->setText(QString::number(format.startSecond));
  // A stored start equal to the edit's default, 0 as set in the constructor, is shown as the
  // default choice by ticking its box. save_format later reads that box to fill useStartSecond.
  if (format.startSecond == e_startSecond->default_value) e_startSecond->cb->setChecked(true);
  e_endSecond->e_text->setText(QString::number(format.endSecond));
  // With a calculation of 600 seconds, a stored end of 600 ticks the default box, while 300 does
  // not. Without a calculation the default is -1, the same value save_format writes in that case,
  // so such a record also loads as the default.
  const int32_t max_seconds = calculation ? calculation->param.max_calc_time_second : -1;
  e_endSecond->set_default(QStringLiteral(" с"), max_seconds);
  if (format.endSecond == max_seconds) e_endSecond->cb->setChecked(true);
  e_roomCountOnChart->e_text->setText(QString::number(format.roomCountOnChart));
  // Exclusion is lifted so that both buttons can end up unchecked. "docx" in any letter case
  // selects the second button; a string that is neither DOC nor DOCX selects none, and save_format
  // then leaves the stored string as it was.
  rb_fileFormat_doc->setAutoExclusive(false);
  rb_fileFormat_docx->setAutoExclusive(false);
  rb_fileFormat_doc->setChecked(format.fileFormat.compare(QLatin1String("DOC"), Qt::CaseInsensitive) == 0);
  rb_fileFormat_docx->setChecked(format.fileFormat.compare(QLatin1String("DOCX"), Qt::CaseInsensitive) == 0);
  rb_fileFormat_doc->setAutoExclusive(true);
  rb_fileFormat_docx->setAutoExclusive(true);
  calc = calculation;
  {
    // The select-all boxes lead to the list handlers. Without the blockers, these could run while
    // calc already points to the new calculation but the lists still show the previous rooms.
    const QSignalBlocker b1(clb_placement_table->j_fr_clb_1->cb_all), b2(clb_placement_chart->j_fr_clb_1->cb_all);
    clb_placement_table->j_fr_clb_1->cb_all->setChecked(format.allPlacementsTable);
    clb_placement_chart->j_fr_clb_1->cb_all->setChecked(format.allPlacementsChart);
  }
  // The flags and keys, like calc above, must be in place before fill_placement_lists, which takes
  // the rooms and their check marks from them.
  all_tables = format.allPlacementsTable;
  all_charts = format.allPlacementsChart;
  table_keys = format.placementsTableKeys;
  chart_keys = format.placementsChartKeys;
  fill_placement_lists();
  for (Tj_fr_gb_edit* e : {e_sectionTitle, e_sectionNumber}) e->e_text->setReadOnly(read_only);
  for (Tfr_gb_edit_cb_* e : {e_tableStep, e_startSecond, e_endSecond, e_roomCountOnChart})
    e->e_text->setReadOnly(read_only);
  // Disabling a panel disables its child widgets too. Passing !read_only, not a plain false, lets
  // a later editable load bring the controls back.
  for (QWidget* p : {p_includeTables, p_includeChart_true, p_fileFormat, p_methodicSection, p_char_insert,
                     static_cast<QWidget*>(clb_placement_table->j_fr_clb_1->cb_all),
                     static_cast<QWidget*>(clb_placement_chart->j_fr_clb_1->cb_all)})
    p->setEnabled(!read_only);
  // Mend: a report viewed only shows it: the default boxes of the number edits are locked
  // with them, and read-only edits look so.
  for (Tfr_gb_edit_cb_* e : {e_tableStep, e_startSecond, e_endSecond, e_roomCountOnChart})
    e->cb->setEnabled(!read_only);
  KvShowReadOnlyEdits(this);
  cb_includeTablesClick();
  cb_includeChartClick();
  pc_level_optionsChange();
}

// Overwrites the record from the widgets, and also refreshes the page's own room flags and keys on
// the way. The numbers are not checked here: text that is not a whole number, such as "2.5" or an
// empty string, is stored as 0.
void Tfr_zon_model_report_::save_format(_RARADURU_ZON_MODEL_REPORT_FORMAT_& format) {
  format.includeTables = cb_includeTables->isChecked();
  format.autoTable = rb_table_auto->isChecked();
  format.includeChart = cb_includeChart->isChecked();
  format.sectionTitle = e_sectionTitle->e_text->text();
  format.sectionNumber = e_sectionNumber->e_text->text();
  format.includeCombustibleData = cb_includeCombustibleData->isChecked();
  format.showSchema = cb_showSchema->isChecked();
  format.methodicSection = cb_methodicSection->isChecked();
  format.showTemperatureChart = cb_showTemperatureChart->isChecked();
  format.showDmChart = cb_showDmChart->isChecked();
  format.showO2Chart = cb_showO2Chart->isChecked();
  format.showCoChart = cb_showCoChart->isChecked();
  format.showCo2Chart = cb_showCo2Chart->isChecked();
  format.showHClChart = cb_showHClChart->isChecked();
  format.showSmokeLevelChart = cb_showSmokeLevelChart->isChecked();
  // The edits count only when tables are on and set by hand. Otherwise fixed values cover the
  // whole run: for a 600 second calculation, step 1 from 0 to 600, whatever text is left in the
  // hidden edits.
  if (cb_includeTables->isChecked() && rb_table_set->isChecked()) {
    format.tableStep = edit_int(e_tableStep->e_text);
    format.startSecond = edit_int(e_startSecond->e_text);
    format.endSecond = edit_int(e_endSecond->e_text);
  } else {
    format.tableStep = 1;
    format.startSecond = 0;
    format.endSecond = calc ? calc->param.max_calc_time_second : -1;
  }
  // These flags have the opposite sense to the boxes: a ticked default box means that the user's
  // own second is not used. They are taken from the boxes in automatic mode as well.
  format.useStartSecond = !e_startSecond->cb->isChecked();
  format.useEndSecond = !e_endSecond->cb->isChecked();
  // There is no final else: with neither button checked, the record keeps the format string it
  // came with.
  if (rb_fileFormat_doc->isChecked()) format.fileFormat = QStringLiteral("DOC");
  else if (rb_fileFormat_docx->isChecked()) format.fileFormat = QStringLiteral("DOCX");
  format.roomCountOnChart = edit_int(e_roomCountOnChart->e_text);
  // Running the handler first makes all_tables and table_keys match the marks now on screen. On a
  // read-only page it works the other way, putting the marks back and leaving the stored choice
  // alone.
  clb_placement_tableClickCheck();
  format.allPlacementsTable = all_tables;
  format.placementsTableKeys.clear();
  // Keys are written just for a partial choice; when all rooms are chosen the flag says so and the
  // string stays empty. A choice of no rooms at all turns the tables off, even though
  // cb_includeTables is checked, so this must come after includeTables was copied from the box.
  if (!all_tables) {
    format.placementsTableKeys = table_keys;
    if (table_keys.isEmpty()) format.includeTables = false;
  }
  clb_placement_ChartClickCheck();
  format.allPlacementsChart = all_charts;
  format.placementsChartKeys.clear();
  if (!all_charts) {
    format.placementsChartKeys = chart_keys;
    if (chart_keys.isEmpty()) format.includeChart = false;
  }
}

// Rebuilds both lists from calc and marks the rooms according to the stored flags and keys, which
// it does not change.
void Tfr_zon_model_report_::fill_placement_lists() {
  QListWidget* tables = clb_placement_table->j_fr_clb_1->clb;
  QListWidget* charts = clb_placement_chart->j_fr_clb_1->clb;
  const bool was = reacting;
  // Marking an item emits itemChanged, and the handler would read a half-filled list as the user's
  // choice. With keys "(1),(3),", marking room 1 while it is the sole row would look like "all
  // rooms": the flag would become true, the keys would be cleared, and room 2 would then be
  // checked as well. The previous value is restored on both ways out.
  reacting = false;
  tables->clear();
  charts->clear();
  const bool no_rooms = !calc || calc->placement_count() == 0;
  if (no_rooms) {
    for (Tj_fr_gb_clb_* list : {clb_placement_table, clb_placement_chart}) {
      list->j_fr_clb_1->clb->hide();
      list->j_fr_clb_1->p_sel_all->hide();
    }
    reacting = was;
    return;
  }
  // Rows are added in the order of calc->placements, and room_list_clicked relies on that to get
  // from a row to its room number. A stored key whose room is no longer in the calculation gets no
  // row, so it drops out when an editable list is next read.
  for (const _RARADURU_ZON_MODEL_PLACEMENT_& room : calc->placements) {
    const QString key = room_key(room.number);
    auto* t = new QListWidgetItem(room.name, tables);
    set_list_check(t, all_tables || table_keys.contains(key));
    auto* c = new QListWidgetItem(room.name, charts);
    set_list_check(c, all_charts || chart_keys.contains(key));
  }
  for (Tj_fr_gb_clb_* list : {clb_placement_table, clb_placement_chart}) {
    list->j_fr_clb_1->clb->show();
    list->j_fr_clb_1->p_sel_all->show();
  }
  reacting = was;
}

namespace {

// One room list's handler: a read-only list is set back, an editable one gives its choice.
void room_list_clicked(QListWidget* list, const Raraduru_zon_model_calc* calc, bool read_only, bool& all,
                       QString& keys, bool& reacting) {
  // Row i stands for placement i, so the smaller of the two counts keeps both lookups in range if
  // the list and the calculation differ in length. A null calculation gives 0, and no placement is
  // touched.
  const int n = calc ? std::min(list->count(), static_cast<int>(calc->placement_count())) : 0;
  if (read_only) {
    const bool was = reacting;
    // Putting a mark back changes the item and would call this handler again through itemChanged.
    reacting = false;
    for (int i = 0; i < n; ++i)
      set_list_check(list->item(i), all || keys.contains(room_key(calc->placements[i].number)));
    reacting = was;
    return;
  }
  // With rooms 1, 2 and 3, marks on 1 and 3 give all = false and keys "(1),(3),"; marks on all
  // three give all = true and empty keys. An empty list counts as all checked, since the loop
  // finds no unchecked row, so saving an editable page without rooms stores the "all" flag.
  bool every = true;
  for (int i = 0; i < list->count(); ++i) every = every && list->item(i)->checkState() == Qt::Checked;
  all = every;
  keys.clear();
  if (every) return;
  for (int i = 0; i < n; ++i)
    if (list->item(i)->checkState() == Qt::Checked) keys += room_key(calc->placements[i].number);
}

}  // namespace

void Tfr_zon_model_report_::clb_placement_tableClickCheck() {
  room_list_clicked(clb_placement_table->j_fr_clb_1->clb, calc, read_only, all_tables, table_keys, reacting);
}

void Tfr_zon_model_report_::clb_placement_ChartClickCheck() {
  room_list_clicked(clb_placement_chart->j_fr_clb_1->clb, calc, read_only, all_charts, chart_keys, reacting);
}

// The second call is needed because the manual panel depends on this box as well as on the table
// mode.
void Tfr_zon_model_report_::cb_includeTablesClick() {
  gb_properties_mode->setVisible(cb_includeTables->isChecked());
  rb_table_rb_table_changeClick();
}

// The manual range shows only when tables are included and the automatic mode is off. Hiding it
// keeps the entered text, so switching back brings the same values up again.
void Tfr_zon_model_report_::rb_table_rb_table_changeClick() {
  p_include_tables_true->setVisible(!rb_table_auto->isChecked() && cb_includeTables->isChecked());
}

void Tfr_zon_model_report_::cb_includeChartClick() { p_includeChart_true->setVisible(cb_includeChart->isChecked()); }

// Copies the help number of the current tab to the tab widget, or 0 if there is no current tab.
// This has to run after each tab change, or help_context would go on returning the previous tab's
// number.
void Tfr_zon_model_report_::pc_level_optionsChange() {
  const QWidget* page = pc_level_options->currentWidget();
  pc_level_options->setProperty(kReportHelpProperty, page ? page->property(kReportHelpProperty).toInt() : 0);
}

// Reads what pc_level_optionsChange last stored; after construction that is 1215, the number of
// the first tab.
int Tfr_zon_model_report_::help_context() const { return pc_level_options->property(kReportHelpProperty).toInt(); }


// Hands out pointers to live widgets that remain owned by this page, so the result must not be
// used after the page is destroyed. The values are matched to the struct's fields by position, and
// a change of order on either side has to be made on both.
TkvReportRangeControls Tfr_zon_model_report_::range_controls() const {
  return {pc_level_options, th_data,      th_chart,      cb_includeTables,  rb_table_set,
          e_tableStep,      e_startSecond, e_endSecond, e_roomCountOnChart};
}
