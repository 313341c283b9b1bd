/*
 * Shows the report orders of one calculation as a list and lets the user create, copy, view,
 * delete and download them. The calculation holds the orders and this page only displays them, so
 * a row is turned into an index into that collection by SelectedOrder. Creating, copying and
 * viewing go through a shared dialog that is told its subject by the calculation's
 * CurrentReportOrder, which must be set before the dialog is started. Operations that can change
 * the set of orders end in Reload, which reads them again before the list is drawn.
 */
#include "models/evacuation/editor/kv_fr_eteitreportspage.h"

#include <QToolButton>
#include <QVBoxLayout>

#include "core/kv_application.h"
#include "models/common/gui/kv_editfields.h"
#include "models/common/gui/kv_editorcommands.h"
#include "models/common/gui/kv_editorlists.h"
#include "models/evacuation/editor/kv_f_eteitreportorder.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "ui/kv_reporturl.h"
#include "ui/kv_stringgrid.h"

TFr_kv_EteIt_ReportsPage::TFr_kv_EteIt_ReportsPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Fr_kv_EteIt_ReportsPage"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  ReportFilesOptions = kv_add_list(this, layout, "ReportFilesOptions", QStringLiteral("Список отчётов"));
  kv_set_grid_header(ReportFilesOptions, kv_report_list_header());
  kv_set_view_only_list(ReportFilesOptions);
  Tj_fr_sb_control_* bar = ReportFilesOptions->j_fr_sb_control_1;
  bar->sb_ok->setToolTip(QStringLiteral("Выбрать (Enter)"));
  for (QToolButton* b : {bar->sb_ok, bar->sb_insert, bar->sb_delete, bar->sb_select, bar->sb_copy, bar->sb_view})
    b->show();
  bar->sb_update->hide();
  // Comes after the buttons are shown and hidden, so that the layout takes the final set into
  // account.
  bar->arrange_buttons();
  connect(bar->sb_select, &QToolButton::clicked, this, [this] { sg_files_report_options_select_Click(); });
  connect(bar->sb_insert, &QToolButton::clicked, this, [this] { sg_files_report_options_insert_Click(); });
  connect(bar->sb_delete, &QToolButton::clicked, this, [this] { sg_files_report_options_delete_Click(); });
  connect(bar->sb_ok, &QToolButton::clicked, this, [this] { sg_files_report_options_getClick(); });
  connect(bar->sb_copy, &QToolButton::clicked, this, [this] { sg_files_report_options_copy_Click(); });
  connect(bar->sb_view, &QToolButton::clicked, this, [this] { sg_files_report_options_view_Click(); });
  // With no calculation yet this draws the empty list and disables the buttons that need orders.
  FillReportList();
}

void TFr_kv_EteIt_ReportsPage::SetCalculation(TkvEteItModel* calc) {
  FCalc = calc;
  FillReportList();
}

// Without a calculation nothing is read and the list is only emptied.
void TFr_kv_EteIt_ReportsPage::Reload() {
  if (FCalc) FCalc->LoadReportOrders();
  FillReportList();
}

// Also sets the buttons, as their state depends on the number of orders just listed.
void TFr_kv_EteIt_ReportsPage::FillReportList() {
  if (FCalc)
    kv_fill_order_list(ReportFilesOptions, FCalc->ReportOrders);
  else
    kv_show_order_rows(ReportFilesOptions, {});
  UpdateControls();
}

// Download, delete and view need at least one order, while a new order needs only a calculation. A
// first order can therefore be created from an empty list.
void TFr_kv_EteIt_ReportsPage::UpdateControls() {
  const bool filled = FCalc && FCalc->ReportOrders.count() > 0;
  Tj_fr_sb_control_* bar = ReportFilesOptions->j_fr_sb_control_1;
  kv_set_enabled(bar->sb_ok, filled);
  kv_set_enabled(bar->sb_delete, filled);
  kv_set_enabled(bar->sb_view, filled);
  kv_set_enabled(bar->sb_insert, FCalc != nullptr);
}

// Turns the grid's current row into an index into ReportOrders. The grid counts from 1 and the
// collection from 0, so grid index 3 gives order 2. A hidden grid means there are no rows, and
// anything that valid refuses comes back as -1.
int32_t TFr_kv_EteIt_ReportsPage::SelectedOrder() const {
  if (!FCalc || ReportFilesOptions->sg()->isHidden()) return -1;
  const int32_t index = ReportFilesOptions->row_to_index(-1) - 1;
  return FCalc->ReportOrders.valid(index) ? index : -1;
}

void TFr_kv_EteIt_ReportsPage::sg_files_report_options_select_Click() { Reload(); }

void TFr_kv_EteIt_ReportsPage::sg_files_report_options_insert_Click() {
  if (!FCalc || !kv_below_order_limit(FCalc->ReportOrders.count())) return;
  Tf_ete_it_model_report* dialog = ete_it_model_report_dialog(this);
  dialog->calc = FCalc;
  // -1 stands for no existing order, so an index left from an earlier copy or view does not reach
  // the dialog.
  FCalc->CurrentReportOrder = -1;
  dialog->CreateOrder();
  // Here, unlike after a copy, the orders are read again only if the dialog was accepted.
  if (dialog->accepted()) Reload();
}

void TFr_kv_EteIt_ReportsPage::sg_files_report_options_copy_Click() {
  // A copy adds an order, so it obeys the same limit as a new one.
  if (!FCalc || !kv_below_order_limit(FCalc->ReportOrders.count())) return;
  const int32_t index = SelectedOrder();
  if (!kv_order_chosen(index, QStringLiteral("копировать"))) return;
  Tf_ete_it_model_report* dialog = ete_it_model_report_dialog(this);
  dialog->calc = FCalc;
  FCalc->CurrentReportOrder = index;
  dialog->CopyOrder();
  Reload();
}

// A missing calculation shows up as index -1, so FCalc is used only after kv_order_chosen has let
// the index through. The list is not read again, as viewing is not meant to change it.
void TFr_kv_EteIt_ReportsPage::sg_files_report_options_view_Click() {
  const int32_t index = SelectedOrder();
  if (!kv_order_chosen(index, QStringLiteral("посмотреть"))) return;
  Tf_ete_it_model_report* dialog = ete_it_model_report_dialog(this);
  dialog->calc = FCalc;
  FCalc->CurrentReportOrder = index;
  dialog->ViewOrder();
}

void TFr_kv_EteIt_ReportsPage::sg_files_report_options_delete_Click() {
  const int32_t index = SelectedOrder();
  if (!kv_order_chosen(index, QStringLiteral("удалить"))) return;
  // The deletion callback captures this pointer and the index by value, so it does not depend on
  // the page's FCalc.
  TkvEteItModel* calc = FCalc;
  if (!kv_delete_order(calc->ReportOrders[index].filename, [calc, index] { return calc->DeleteReportOrder(index); }))
    return;
  // refused by the server or not, the list shows what the server holds
  Reload();
}

// Needs a calculation and a valid index; neither is checked here, so callers test them first.
QString TFr_kv_EteIt_ReportsPage::ReportURL(const QString& base, int32_t index) const {
  const TkvEteItReportOrder& order = FCalc->ReportOrders[index];
  // the report server takes these five as underscores; the shared rule then makes the rest
  // safe and encodes it, so no name ends the path or starts the query
  QString name = order.filename;
  // For example, a name \"a?b;c\" becomes \"a_b_c\". The order itself keeps its name, as only a
  // copy is changed.
  for (const QChar c : {u'?', u'*', u'"', u';', u','}) name.replace(c, QLatin1Char('_'));
  return kv_report_file_url(base, name, order.options.fileFormat, order.id);
}

void TFr_kv_EteIt_ReportsPage::sg_files_report_options_getClick() {
  // An empty list is treated as no choice without asking the grid.
  const int32_t index = FCalc && FCalc->ReportOrders.count() > 0 ? SelectedOrder() : -1;
  if (!kv_order_chosen(index, QStringLiteral("загрузить"))) return;
  TkvApplication* app = KvApplication();
  const TkvEteItReportOrder& order = FCalc->ReportOrders[index];
  // The order's status goes along with the address, and without an application object the base of
  // the address is empty.
  kv_download_order(order.status, ReportURL(app ? app->ServerURL() : QString(), index), order.id);
}
