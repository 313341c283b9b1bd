/*
 * Builds the report option controls of the two network models and carries their values between the
 * widgets and a report format record. Each constructor lays out its page with build_top, its own
 * controls and build_format; show_options then fills the controls from a record and read_options
 * writes them back. The read_only flag takes effect inside show_options, so it has to be set
 * before that call. Setting a box from code does not emit clicked, so the show functions bring
 * dependent controls into line themselves.
 */
#include "models/network/gui/u_fr_net_model_report.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "models/common/gui/kv_editfields.h"
#include "models/common/gui/kv_editorpanels.h"
#include "models/common/gui/kv_legacyeditorframe.h"
#include "models/legacy/gui/u_j_edit.h"
#include "models/network/gui/kv_netframe.h"
#include "models/network/u_rudoded_net_model.h"
#include "models/network/u_rudoded_net_ms_model.h"

namespace {

// Goes to kv_make_plain_edit for the subsection and table numbers, the two fields read back with
// toInt; the free-text edits pass -1 in the same place.
constexpr int kNetReportNonNegativeInt = 14;

}  // namespace

// The brackets and comma are part of the search text so that one id cannot match inside another:
// in "(12),(7)," the id "7" is found, but "2" is not, because "(2)," does not occur.
bool kv_net_provider_has(const QString& provider, const QString& id) {
  return provider.contains(QLatin1Char('(') + id + QStringLiteral("),"));
}

TkvNetReportOptions::TkvNetReportOptions(QWidget* parent) : QWidget(parent) {}

// The panel belongs to page and the box to the panel, so disabling the panel in the show functions
// also disables the box. panel_out is written unconditionally and must not be null.
QCheckBox* TkvNetReportOptions::boxed_check(QWidget* page, QVBoxLayout* layout, const char* panel, const char* name,
                                            const QString& caption, int help, QWidget** panel_out) {
  auto* p = new QWidget(page);
  p->setObjectName(QLatin1String(panel));
  kv_set_help_context(p, help);
  auto* row = new QHBoxLayout(p);
  row->setContentsMargins(4, 0, 0, 0);
  auto* box = new QCheckBox(caption, p);
  box->setObjectName(QLatin1String(name));
  row->addWidget(box);
  row->addStretch(1);
  layout->addWidget(p);
  *panel_out = p;
  return box;
}

// Creates the edits and boxes that show_shared, read_shared and set_owner_form dereference without
// a check, so a constructor must run it before any of those can be called.
void TkvNetReportOptions::build_top(QWidget* page, QVBoxLayout* layout, const THelp& help) {
  cb_methodicSection = boxed_check(page, layout, "p_methodicSection", "cb_methodicSection",
                                   QStringLiteral("Включить методическую часть"), help.methodic, &p_methodicSection);
  cb_methodicSection->setChecked(true);
  e_sectionNumber = kv_make_plain_edit(page, "e_sectionNumber", QStringLiteral("Номер раздела"), -1, help.section);
  e_subSectionNumber = kv_make_plain_edit(page, "e_subSectionNumber", QStringLiteral("Номер подраздела"),
                                          kNetReportNonNegativeInt, help.subsection);
  e_tabNumber = kv_make_plain_edit(page, "e_tabNumber", QStringLiteral("Порядковый номер таблицы"),
                                   kNetReportNonNegativeInt, help.tab);
  e_mark = kv_make_plain_edit(page, "e_mark", QStringLiteral("Отметка этажа"), -1, help.mark);
  for (Tj_fr_gb_edit* e : {e_sectionNumber, e_subSectionNumber, e_tabNumber, e_mark}) layout->addWidget(e);
  cb_timeInMinutes = boxed_check(page, layout, "p_timeInMinutes", "cb_timeInMinutes", QStringLiteral("Время в минутах"),
                                 help.minutes, &p_timeInMinutes);
  cb_isPrintSchema = boxed_check(page, layout, "p_isPrintSchema", "cb_isPrintSchema",
                                 QStringLiteral("Включить схему в отчет"), help.schema, &p_isPrintSchema);
  cb_printBlankPages = new QCheckBox(QStringLiteral("Печатать пустые страницы"), p_isPrintSchema);
  cb_printBlankPages->setObjectName(QStringLiteral("cb_printBlankPages"));
  // boxed_check left the row as box, stretch; index 1 puts the second box between them, next to
  // the first. The cast relies on boxed_check giving its panel a QHBoxLayout.
  static_cast<QHBoxLayout*>(p_isPrintSchema->layout())->insertWidget(1, cb_printBlankPages);
  // The scheme box starts unchecked, so its dependent box starts hidden, the same state
  // cb_isPrintSchemaClick would give.
  cb_printBlankPages->hide();
  connect(cb_isPrintSchema, &QCheckBox::clicked, this, [this] { cb_isPrintSchemaClick(); });
}

// Supplies the DOC and DOCX buttons that the show and read functions use, so it too has to run in
// the constructor.
void TkvNetReportOptions::build_format(QWidget* page, QVBoxLayout* layout, const THelp& help) {
  kv_take_widgets(*this, kv_build_report_format(page, layout, help.format));
}

void TkvNetReportOptions::set_owner_form(QWidget* form) {
  for (Tj_fr_gb_edit* e : {e_sectionNumber, e_subSectionNumber, e_tabNumber, e_mark}) e->owner_form = form;
}

// Only the visibility changes: a hidden box keeps its check mark, and read_shared still stores it
// in printBlankPages.
void TkvNetReportOptions::cb_isPrintSchemaClick() { cb_printBlankPages->setVisible(cb_isPrintSchema->isChecked()); }

// When the text matches neither format, both buttons stay unchecked and read_shared then leaves
// the record's fileFormat as it was.
void TkvNetReportOptions::show_format(const QString& format) {
  kv_show_report_format(rb_fileFormat_doc, rb_fileFormat_docx, format);
}

// The network model.

Tfr_net_model_report_::Tfr_net_model_report_(QWidget* parent) : TkvNetReportOptions(parent) {
  setObjectName(QStringLiteral("fr_net_model_report_"));
  pc_level_options = TkvLegacyEditorFrame::add_page_control(this, "pc_level_options");
  th_main = new QWidget(pc_level_options);
  th_main->setObjectName(QStringLiteral("th_main"));
  th_selected_plots = new QWidget(pc_level_options);
  th_selected_plots->setObjectName(QStringLiteral("th_selected_plots"));
  kv_set_help_context(th_selected_plots, 1277);
  pc_level_options->addTab(th_main, QStringLiteral("Настройки отчёта"));
  pc_level_options->addTab(th_selected_plots, QStringLiteral("Пути эвакуации"));

  auto* main = new QVBoxLayout(th_main);
  // Filled by position in the field order of THelp, so the numbers cannot be rearranged freely;
  // 1277 is absent because the segment choice panel and its tab use it.
  const THelp help{1270, 1271, 1272, 1273, 1274, 1275, 1276, 1278};
  build_top(th_main, main, help);
  p_lastPlotType = new QWidget(th_main);
  p_lastPlotType->setObjectName(QStringLiteral("p_lastPlotType"));
  kv_set_help_context(p_lastPlotType, 1277);
  auto* plotType = new QVBoxLayout(p_lastPlotType);
  plotType->setContentsMargins(0, 0, 0, 0);
  gb_lastPlotType = new QGroupBox(QStringLiteral("Включить данные по путям эвакуации"), p_lastPlotType);
  gb_lastPlotType->setObjectName(QStringLiteral("gb_lastPlotType"));
  plotType->addWidget(gb_lastPlotType);
  auto* radios = new QHBoxLayout(gb_lastPlotType);
  rb_plots_all = new QRadioButton(QStringLiteral("по всем"), gb_lastPlotType);
  rb_plots_all->setObjectName(QStringLiteral("rb_plots_all"));
  rb_plots_all->setChecked(true);
  rb_plots_manual = new QRadioButton(QStringLiteral("выборочно"), gb_lastPlotType);
  rb_plots_manual->setObjectName(QStringLiteral("rb_plots_manual"));
  radios->addWidget(rb_plots_all);
  radios->addWidget(rb_plots_manual);
  radios->addStretch(1);
  main->addWidget(p_lastPlotType);
  cb_showSertificate = boxed_check(th_main, main, "p_showSertificate", "cb_showSertificate",
                                   QStringLiteral("Включить сертификат в отчёт"), 1279, &p_showSertificate);
  build_format(th_main, main, help);
  main->addStretch(1);

  auto* plots = new QVBoxLayout(th_selected_plots);
  lv_plots = new QTreeWidget(th_selected_plots);
  lv_plots->setObjectName(QStringLiteral("lv_plots"));
  lv_plots->setColumnCount(2);
  lv_plots->setHeaderLabels({QStringLiteral("№"), QStringLiteral("Номер участка")});
  lv_plots->setRootIsDecorated(false);
  lv_plots->setSelectionBehavior(QAbstractItemView::SelectRows);
  lv_plots->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lv_plots->setStyleSheet(QStringLiteral("QTreeWidget { background: white; }"));
  plots->addWidget(lv_plots);
  // Matches the initial choice "по всем"; rb_plotsClick keeps the tab in step from then on.
  pc_level_options->setTabVisible(pc_level_options->indexOf(th_selected_plots), false);

  connect(rb_plots_all, &QRadioButton::clicked, this, [this] { rb_plotsClick(); });
  connect(rb_plots_manual, &QRadioButton::clicked, this, [this] { rb_plotsClick(); });
  // itemChanged reports a change to any data of a row, so only column 0, which holds the check
  // mark, is passed on. That column also holds the row number and the segment pointer, which is
  // why add_plot_item fills rows with signals blocked.
  connect(lv_plots, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    if (column == 0) Q_EMIT plot_checked(item);
  });
}

void Tfr_net_model_report_::rb_plotsClick() {
  pc_level_options->setTabVisible(pc_level_options->indexOf(th_selected_plots), !rb_plots_all->isChecked());
}

QTreeWidgetItem* Tfr_net_model_report_::add_plot_item(_RARADURU_NET_MODEL_PLOT_* s, bool checked) {
  // Without the blocker, setting the number, the pointer and the check mark would each raise
  // plot_checked as if the user had clicked.
  const QSignalBlocker quiet(lv_plots);
  auto* item = new QTreeWidgetItem(lv_plots);
  // The item joined the tree in its constructor, so the count already includes it and the first
  // row gets 1.
  item->setText(0, QString::number(lv_plots->topLevelItemCount()));
  item->setText(1, s->number);
  // the segment itself: numbers may repeat
  item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(s)));
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
  return item;
}

// Gives null for a null item or one that carries no pointer. The pointer is not owned and is valid
// only while the calculation keeps that segment, so the rows have to be refilled after segments
// are deleted.
_RARADURU_NET_MODEL_PLOT_* Tfr_net_model_report_::item_segment(const QTreeWidgetItem* item) {
  return item ? reinterpret_cast<_RARADURU_NET_MODEL_PLOT_*>(item->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

void Tfr_net_model_report_::show_options(const _RARADURU_net_model_REPORT_FORMAT_& o,
                                         Raraduru_net_model_calc* calculation) {
  show_shared(o);
  // Only the exact text "ALL" selects every segment; any other value, an empty one included,
  // selects "выборочно".
  if (o.lastPlotType == QLatin1String("ALL")) rb_plots_all->setChecked(true);
  else rb_plots_manual->setChecked(true);
  cb_showSertificate->setChecked(o.isPrintSertificate);
  calc = calculation;
  pc_level_options->setCurrentWidget(th_main);
  // setChecked above does not emit clicked, so the tab's visibility is updated by hand.
  rb_plotsClick();
  lv_plots->clear();
  if (calc) {
    for (int32_t i = 0; i < calc->count(); ++i) {
      _RARADURU_NET_MODEL_PLOT_* s = calc->segment(i);
      const bool in = kv_net_provider_has(o.lastPlotProvider, s->id);
      // A read-only list shows just the chosen segments and numbers them by row: with the second
      // and fourth of five chosen, the rows read 1 and 2.
      if (read_only && !in) continue;
      add_plot_item(s, in);
    }
  }
  for (QWidget* p : {p_lastPlotType, p_showSertificate, static_cast<QWidget*>(lv_plots)}) p->setEnabled(!read_only);
}

// Leaves lastPlotProvider and provider_count alone; read_options fills those.
void Tfr_net_model_report_::read_settings(_RARADURU_net_model_REPORT_FORMAT_& o) const {
  read_shared(o);
  o.lastPlotType = rb_plots_all->isChecked() ? QStringLiteral("ALL") : QStringLiteral("SOME");
  o.isPrintSertificate = cb_showSertificate->isChecked();
}

_RARADURU_NET_MODEL_PLOT_* Tfr_net_model_report_::chosen_without_id() const {
  // With "по всем" the check marks do not count, so a segment without an id is no obstacle.
  if (rb_plots_all->isChecked()) return nullptr;
  for (int i = 0; i < lv_plots->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = lv_plots->topLevelItem(i);
    _RARADURU_NET_MODEL_PLOT_* s = item_segment(item);
    if (item->checkState(0) == Qt::Checked && s && s->id.isEmpty()) return s;
  }
  return nullptr;
}

bool Tfr_net_model_report_::read_options(_RARADURU_net_model_REPORT_FORMAT_& o) const {
  // Runs before anything is written, which is what keeps o unchanged on failure.
  if (chosen_without_id()) {
    net_error_box(QStringLiteral("ID участка - пустой."));
    return false;
  }
  read_settings(o);
  // Cleared first because the loop appends; otherwise a second read into the same record would
  // double the list. With "по всем" the list stays empty and the count 0.
  o.provider_count = 0;
  o.lastPlotProvider.clear();
  if (rb_plots_all->isChecked()) return true;
  for (int i = 0; i < lv_plots->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = lv_plots->topLevelItem(i);
    const _RARADURU_NET_MODEL_PLOT_* s = item_segment(item);
    if (item->checkState(0) != Qt::Checked || !s) continue;
    // Writes the form kv_net_provider_has searches for, trailing comma included: checked ids "a1"
    // and "b2" give "(a1),(b2)," and a count of 2. No checked rows give an empty list and still
    // return true.
    o.lastPlotProvider += QLatin1Char('(') + s->id + QStringLiteral("),");
    ++o.provider_count;
  }
  return true;
}

// The multi-stream model.

Tfr_net_ms_model_report_::Tfr_net_ms_model_report_(QWidget* parent) : TkvNetReportOptions(parent) {
  setObjectName(QStringLiteral("fr_net_ms_model_report_"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  p_main = new QWidget(this);
  p_main->setObjectName(QStringLiteral("p_main"));
  outer->addWidget(p_main);
  auto* main = new QVBoxLayout(p_main);
  // Positional as well, in THelp's field order: 1326 goes to the scheme box and 1317 to the file
  // format, so the run is not strictly descending.
  const THelp help{1323, 1322, 1321, 1320, 1319, 1318, 1326, 1317};
  build_top(p_main, main, help);
  cb_isPrintStreamsTable =
      boxed_check(p_main, main, "p_isPrintStreamsTable", "cb_isPrintStreamsTable",
                  QStringLiteral("Включить в отчёт таблицу данных о потоках"), 1325, &p_isPrintStreamsTable);
  build_format(p_main, main, help);
  main->addStretch(1);
  connect(cb_isPrintStreamsTable, &QCheckBox::clicked, this, [this] { cb_isPrintStreamsTableClick(); });
}

void Tfr_net_ms_model_report_::cb_isPrintStreamsTableClick() {
  if (cb_isPrintStreamsTable->isChecked()) {
    rb_fileFormat_doc->setEnabled(false);
    // Disabling a radio button does not uncheck it, so DOCX is selected explicitly; otherwise
    // read_shared would still store "DOC". Clearing the table box later makes DOC available again
    // but leaves DOCX selected.
    rb_fileFormat_docx->setChecked(true);
  } else {
    rb_fileFormat_doc->setEnabled(true);
  }
}

void Tfr_net_ms_model_report_::show_options(const _RARADURU_NET_MS_MODEL_REPORT_FORMAT_& o) {
  show_shared(o);
  cb_isPrintStreamsTable->setChecked(o.isPrintStreamsTable);
  // a stored table keeps DOC out as its box does
  rb_fileFormat_doc->setEnabled(!o.isPrintStreamsTable);
  p_isPrintStreamsTable->setEnabled(!read_only);
}

// Unlike the network model's version there is no segment list to check, so this cannot fail and
// returns nothing.
void Tfr_net_ms_model_report_::read_options(_RARADURU_NET_MS_MODEL_REPORT_FORMAT_& o) const {
  read_shared(o);
  o.isPrintStreamsTable = cb_isPrintStreamsTable->isChecked();
}
