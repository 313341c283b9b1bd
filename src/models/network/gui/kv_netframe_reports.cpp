// The report orders of the network editors and their embedded report options.

#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "calc/gui/kv_fr_reportstableview.h"
#include "core/kv_application.h"
#include "models/common/gui/kv_editfields.h"
#include "models/common/gui/kv_editorcommands.h"
#include "models/common/gui/kv_editorlists.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/network/gui/kv_netframe.h"
#include "models/network/gui/u_f_net_model_report.h"
#include "models/network/gui/u_fr_net_model_childrens.h"
#include "models/network/gui/u_fr_net_model_report.h"
#include "models/network/u_rudoded_net_model.h"
#include "models/network/u_rudoded_net_ms_model.h"
#include "ui/kv_f_httpdownloadfile.h"

namespace {

// Lists the report orders of a calculation and carries out the user's requests on them. Create,
// copy and view set calc->report_index and then share run_report_dialog; delete and download work
// on the index from current_order directly. A change sets reload_tree and closes the editor, which
// hands the reloading to the owner. The network kind also has a tick list of segments, tied to
// selected_for_report and guarded by plots_guard while it is being filled.
template <class Calc>
constexpr bool kNetReportNetwork = std::is_same_v<Calc, Raraduru_net_model_calc>;

// The two dialogs may differ in type: if constexpr drops the other branch, so auto deduces the
// return type from the one that stays.
template <class Calc>
auto* net_report_dialog(QWidget* owner) {
  if constexpr (kNetReportNetwork<Calc>) return kv_net_dialog(f_net_model_report, owner);
  else return kv_net_dialog(f_net_ms_model_report, owner);
}

}  // namespace

// Builds the options frame inside the scroll area. The plot list and its signals are wired for the
// network kind alone, hence the if constexpr around them.
template <class Calc>
void TkvNetFrame<Calc>::build_report_options(QVBoxLayout* layout) {
  // scrolled: the options are taller than the editor may be
  auto* scroll = new QScrollArea(th_report);
  scroll->setObjectName(QStringLiteral("sb_report_options"));
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the frame follow the width of the scroll area; without it the frame would keep its own
  // size.
  scroll->setWidgetResizable(true);
  fr_report = new TReportFrame(scroll);
  fr_report->setObjectName(kNetReportNetwork<Calc> ? QStringLiteral("fr_net_model_report_1")
                                                   : QStringLiteral("fr_net_ms_model_report_1"));
  scroll->setWidget(fr_report);
  layout->addWidget(scroll, 1);
  if constexpr (kNetReportNetwork<Calc>) {
    QObject::connect(fr_report, &Tfr_net_model_report_::plot_checked, this,
                     [this](QTreeWidgetItem* item) { fr_report_lv_plotsChange(item); });
    // The list is rebuilt each time its tab comes to the front, here and through pc_calc below, so
    // segments edited on other pages show up in it.
    QObject::connect(fr_report->pc_level_options, &QTabWidget::currentChanged, this, [this] {
      if (fr_report->pc_level_options->currentWidget() == fr_report->th_selected_plots) th_selected_plotsShow();
    });
    QObject::connect(pc_calc, &QTabWidget::currentChanged, this, [this] {
      if (pc_calc->currentWidget() == th_report) th_selected_plotsShow();
    });
  }
}

template <class Calc>
void TkvNetFrame<Calc>::connect_report_actions() {
  // orders: download, order, delete, view; copy and refresh stay unoffered
  Tj_fr_sb_control_* bar = sg_files_report_options->j_fr_sb_control_1;
  bar->sb_ok->setToolTip(QStringLiteral("Выбрать (Enter)"));
  for (QToolButton* b : {bar->sb_ok, bar->sb_insert, bar->sb_delete, bar->sb_view}) b->show();
  for (QToolButton* b : {bar->sb_update, bar->sb_copy, bar->sb_select}) b->hide();
  bar->arrange_buttons();
  QObject::connect(bar->sb_ok, &QToolButton::clicked, this, [this] { sg_files_report_options_getClick(); });
  QObject::connect(bar->sb_insert, &QToolButton::clicked, this, [this] { sg_files_report_options_insert_Click(); });
  QObject::connect(bar->sb_delete, &QToolButton::clicked, this, [this] { sg_files_report_options_delete_Click(); });
  QObject::connect(bar->sb_view, &QToolButton::clicked, this, [this] { sg_files_report_options_view_Click(); });
}

// The frame learns read_only and its owner window before the options are shown. The segment list
// comes last, since th_selected_plotsShow returns at once while the frame has no calc.
template <class Calc>
void TkvNetFrame<Calc>::show_report_options() {
  fr_report->read_only = read_only;
  fr_report->set_owner_form(window());
  if constexpr (kNetReportNetwork<Calc>) {
    fr_report->show_options(calc->report_options, calc.get());
    th_selected_plotsShow();
  } else {
    fr_report->show_options(calc->report_options);
  }
}

// Refills the segment list. An editable calculation lists every segment with its own mark; a
// read-only one lists just the segments whose id is in lastPlotProvider, each ticked.
template <class Calc>
void TkvNetFrame<Calc>::th_selected_plotsShow() {
  if constexpr (kNetReportNetwork<Calc>) {
    if (!fr_report || !fr_report->calc) return;
    // Items are added with a check state, and a change signal from that must not be taken for a
    // user's tick. fr_report_lv_plotsChange ignores changes until the flag is true again, so no
    // return may be put between the two assignments.
    plots_guard = false;
    fr_report->lv_plots->clear();
    const QString& provider = calc->report_options.lastPlotProvider;
    for (int32_t i = 0; i < calc->count(); ++i) {
      auto* s = calc->segment(i);
      if (!read_only) fr_report->add_plot_item(s, s->selected_for_report);
      else if (kv_net_provider_has(provider, s->id)) fr_report->add_plot_item(s, true);
    }
    plots_guard = true;
  }
}

// Writes a user's tick back to the segment. Any state other than fully checked clears the mark.
template <class Calc>
void TkvNetFrame<Calc>::fr_report_lv_plotsChange(QTreeWidgetItem* item) {
  if constexpr (kNetReportNetwork<Calc>) {
    if (!fr_report->calc || !plots_guard || !item) return;
    // the item carries its segment: equal numbers never mark another one
    if (auto* s = Tfr_net_model_report_::item_segment(item)) s->selected_for_report = item->checkState(0) == Qt::Checked;
  }
}

template <class Calc>
void TkvNetFrame<Calc>::fill_report_grid() {
  kv_fill_order_list(sg_files_report_options, calc->reports);
  const bool any = calc->reports.count() > 0;
  Tj_fr_sb_control_* bar = sg_files_report_options->j_fr_sb_control_1;
  // Downloading and deleting need both an order and the write right, a new order needs the right
  // alone, and viewing needs just an order.
  kv_set_enabled(bar->sb_ok, any && write_right);
  kv_set_enabled(bar->sb_delete, any && write_right);
  kv_set_enabled(bar->sb_insert, write_right);
  kv_set_enabled(bar->sb_view, any);
}

// Gives the zero-based index of the chosen order, or -1 when the grid is hidden or the row matches
// no order. row_to_index counts from 1, so the first order comes back as 1 and becomes index 0.
template <class Calc>
int32_t TkvNetFrame<Calc>::current_order() {
  if (sg_files_report_options->sg()->isHidden()) return -1;
  const int32_t index = sg_files_report_options->row_to_index(-1) - 1;
  return calc->reports.valid(index) ? index : -1;
}

// Runs the dialog for the order in calc->report_index, which the callers set beforehand. Viewing
// changes nothing and leaves the editor open. Any mode other than view and create is treated as a
// copy.
template <class Calc>
void TkvNetFrame<Calc>::run_report_dialog(int32_t mode) {
  auto* dialog = net_report_dialog<Calc>(this);
  dialog->calc = calc.get();
  if (mode == TkvReportOrderDialog::kModeView) {
    dialog->execute_view();
    return;
  }
  if (mode == TkvReportOrderDialog::kModeCreate) {
    dialog->execute_create();
    // A cancelled creation leaves reload_tree false and the editor open, while a copy requests the
    // reload whatever the dialog's outcome.
    reload_tree = dialog->accepted();
  } else {
    dialog->execute_copy();
    reload_tree = true;
  }
  // the owner reloads the calculation's files
  if (reload_tree) close_editor();
}

template <class Calc>
void TkvNetFrame<Calc>::sg_files_report_options_insert_Click() {
  if (!kv_below_order_limit(calc->reports.count())) return;
  // A new order starts from no existing one, so the index left by an earlier view or copy is
  // dropped.
  calc->report_index = -1;
  run_report_dialog(TkvReportOrderDialog::kModeCreate);
}

template <class Calc>
void TkvNetFrame<Calc>::sg_files_report_options_copy_Click() {
  // The limit is tested before the choice, so a full list ends the action without looking at the
  // row.
  if (!kv_below_order_limit(calc->reports.count())) return;
  const int32_t index = current_order();
  if (!kv_order_chosen(index, QStringLiteral("копировать"))) return;
  calc->report_index = index;
  run_report_dialog(TkvReportOrderDialog::kModeCopy);
}

template <class Calc>
void TkvNetFrame<Calc>::sg_files_report_options_view_Click() {
  const int32_t index = current_order();
  if (!kv_order_chosen(index, QStringLiteral("посмотреть"))) return;
  calc->report_index = index;
  run_report_dialog(TkvReportOrderDialog::kModeView);
}

template <class Calc>
void TkvNetFrame<Calc>::sg_files_report_options_delete_Click() {
  const int32_t index = current_order();
  if (!kv_order_chosen(index, QStringLiteral("удалить"))) return;
  // The deletion itself is the callback, run by kv_delete_order. When that returns false the
  // editor stays open and nothing is reloaded.
  if (!kv_delete_order(calc->reports[index].filename, [&] { return calc->delete_report_options(index); })) return;
  // refused by the server or not, the owner reloads
  reload_tree = true;
  close_editor();
}

// Builds the download address of one order; index must be valid, as it is not checked here.
template <class Calc>
QString TkvNetFrame<Calc>::report_url(const QString& server, int32_t index) const {
  const auto& order = calc->reports[index];
  // the report server takes these five as underscores too; the shared rule then makes the
  // rest safe and encodes it, so no name ends the path or starts the query
  QString name = order.filename;
  // Works on a copy, so the order keeps its own name. For example, "a?b;c" goes into the address
  // as "a_b_c".
  for (const QChar c : {u'?', u'*', u'"', u';', u','}) name.replace(c, QLatin1Char('_'));
  return kv_report_file_url(server, name, order.options.fileFormat, order.id);
}

template <class Calc>
void TkvNetFrame<Calc>::sg_files_report_options_getClick() {
  // An empty list gives -1 without asking the grid, and kv_order_chosen then stops the download.
  const int32_t index = calc->reports.count() > 0 ? current_order() : -1;
  if (!kv_order_chosen(index, QStringLiteral("загрузить"))) return;
  TkvApplication* app = KvApplication();
  const auto& order = calc->reports[index];
  // Without an application object the server part is passed empty.
  kv_download_order(order.status, report_url(app ? app->ServerURL() : QString(), index), order.id);
}

template <class Calc>
void TkvNetFrame<Calc>::sg_files_report_options_select_Click() {
  // Reads the orders again before the grid is filled, since fill_report_grid takes both rows and
  // button states from calc->reports.
  calc->load_report_options();
  fill_report_grid();
}

// the class itself is instantiated with the frame; these are its members defined here
#define KV_NET_REPORT_ACTIONS(C)                                                 \
  template void TkvNetFrame<C>::build_report_options(QVBoxLayout*);            \
  template void TkvNetFrame<C>::connect_report_actions();                      \
  template void TkvNetFrame<C>::show_report_options();                         \
  template void TkvNetFrame<C>::th_selected_plotsShow();                       \
  template void TkvNetFrame<C>::fr_report_lv_plotsChange(QTreeWidgetItem*);    \
  template void TkvNetFrame<C>::fill_report_grid();                            \
  template int32_t TkvNetFrame<C>::current_order();                            \
  template void TkvNetFrame<C>::run_report_dialog(int32_t);                    \
  template void TkvNetFrame<C>::sg_files_report_options_insert_Click();        \
  template void TkvNetFrame<C>::sg_files_report_options_copy_Click();          \
  template void TkvNetFrame<C>::sg_files_report_options_view_Click();          \
  template void TkvNetFrame<C>::sg_files_report_options_delete_Click();        \
  template QString TkvNetFrame<C>::report_url(const QString&, int32_t) const; \
  template void TkvNetFrame<C>::sg_files_report_options_getClick();            \
  template void TkvNetFrame<C>::sg_files_report_options_select_Click();
// The members are defined in this source file, so each calculation type needs them instantiated
// here. A member added above also needs its line in the macro, or calls from other sources will
// not link.
KV_NET_REPORT_ACTIONS(Raraduru_net_model_calc)
KV_NET_REPORT_ACTIONS(Raraduru_net_ms_model_calc)
#undef KV_NET_REPORT_ACTIONS
