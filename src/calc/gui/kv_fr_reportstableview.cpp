/*
 * Lists a calculation's report orders in a grid and adds a download action to the table view it
 * derives from. The constructor sets up the editor class, the actions and the columns;
 * LoadItemData then supplies the cells for each order. Adding passes through a limit check before
 * the base's own add runs, and downloading builds an address from the selected order and hands it
 * to the download dialog. The column order in the constructor and the cell order in LoadItemData
 * form one contract and must change together.
 */
#include "calc/gui/kv_fr_reportstableview.h"

#include <QMenu>
#include <QUrl>

#include "ui/kv_uiscale.h"
#include "calc/gui/kv_fr_reportitemedit.h"
#include "calc/kv_reportorders.h"
#include "core/kv_application.h"
#include "core/kv_convert.h"
#include "core/kv_sharedtexts.h"
#include "platform/sysutils.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_f_httpdownloadfile.h"
#include "ui/kv_gridview.h"
#include "ui/kv_msgbox.h"

namespace kv_fr_reportstableview_impl {
const QString Download = QStringLiteral("Загрузить отчёт");
const QString OrderCaption = QStringLiteral("Заказ отчёта");
const QString EditCaption = QStringLiteral("Параметры заказа расчёта");

// Keeps "not known yet" apart from zero: a null value gives an empty cell, a stored 0 gives "0".
QString NumberText(const kvInt& value) { return value.IsNull() ? QString() : QString::number(value.Value()); }
}  // namespace kv_fr_reportstableview_impl

TFr_kv_ReportsTableView::TFr_kv_ReportsTableView(QWidget* parent) : TFr_kv_DataBaseTableView(parent) {
  using namespace kv_fr_reportstableview_impl;
  SetTitle(QStringLiteral("Список заказанных отчётов"));
  BtnEdit->hide();
  // The editor is named by its meta-object, so the base view needs no knowledge of the concrete
  // class.
  EditorClass = &TFr_kv_ReportItemEdit::staticMetaObject;
  for (QString& caption : EditCaptions) caption = EditCaption;

  ActDownloadReport = new TkvAction(QStringLiteral("ActDownloadReport"), Download, Download, -1, QKeySequence(), this);
  ActionList.push_back(ActDownloadReport);
  addAction(ActDownloadReport);
  ActDownloadReport->OnUpdate = [this](TkvAction* a) { ActDownloadReportUpdate(a); };
  ActDownloadReport->OnExecute = [this](TkvAction* a) { RunShowingErrors([&] { ActDownloadReportExecute(a); }); };
  BtnDownloadReport = AddToolButton(QStringLiteral("BtnDownloadReport"), ActDownloadReport);
  // Replaces the add action's handler so that the limit check of this class comes first; that
  // method then calls the base's version.
  ActAdd->OnExecute = [this](TkvAction* a) { RunShowingErrors([&] { ActAddItemExecute(a); }); };

  // Six columns, matched by position with the six cells added in LoadItemData. A caption inserted
  // here without its cell shifts every value after it.
  TGridColumns* columns = GetGrid()->Columns();
  columns->BeginUpdate();
  columns->AddCaption(QStringLiteral("Имя файла"))->SetWidth(KvScaled(250));
  columns->AddCaption(QStringLiteral("Выслать\nна E-mail"))->SetAutoSize(casBoth);
  columns->AddCaption(QStringLiteral("Статус"))->SetWidth(KvScaled(200));
  // the columns without a width of their own fit caption and content
  columns->AddCaption(QStringLiteral("Размер,\nбайт"))->SetAutoSize(casBoth);
  columns->AddCaption(QStringLiteral("Дата и время\nсоздания"))->SetAutoSize(casBoth);
  columns->AddCaption(QStringLiteral("Длительность\nсоздания, c"))->SetAutoSize(casBoth);
  columns->EndUpdate();
  // Comes last, when the handlers are in place, so the download action starts with a state that
  // fits the selection.
  UpdateActionState();
}

TFr_kv_ReportsTableView::~TFr_kv_ReportsTableView() {
  // the base's teardown updates the actions once more: the handlers must not reach this part
  ActDownloadReport->OnUpdate = nullptr;
  ActDownloadReport->OnExecute = nullptr;
  ActAdd->OnExecute = nullptr;
}

void TFr_kv_ReportsTableView::LoadItemData(TkvDBItem* item, TGridItemStrings* cells) {
  using namespace kv_fr_reportstableview_impl;
  // A null item or one of another type fails the cast and is left to the base view.
  auto* report = dynamic_cast<TkvReport*>(item);
  if (!report) {
    TFr_kv_DataBaseTableView::LoadItemData(item, cells);
    return;
  }
  cells->Add(report->FileName);
  cells->Add(BoolToText(report->SendEmail.Value()));
  // an order still in its dialog is nobody's work yet: it gets its status once written
  cells->Add(report->HasState(TkvDBItem::isNew) ? QString() : TkvReport::GetReportStatusText(report));
  cells->Add(NumberText(report->Size));
  cells->Add(report->OperDate());
  cells->Add(NumberText(report->GenerationTime));
}

void TFr_kv_ReportsTableView::RebuildPopupMenu() {
  // The base has to build the menu first, since the loop below looks for the entry it made for the
  // download button.
  TFr_kv_DataBaseTableView::RebuildPopupMenu();
  // the download entry stands apart from the editing ones
  const QList<QAction*> items = PopupMenu->actions();
  // Starts at 1 because an entry at the very top has nothing above it to be separated from. The
  // list is a copy, so inserting into the menu does not disturb it, and the loop ends at the first
  // match.
  for (int i = 1; i < items.size(); ++i)
    if (items[i]->objectName().startsWith(QStringLiteral("Menu") + BtnDownloadReport->objectName())) {
      QAction* separator = new QAction(PopupMenu);
      separator->setSeparator(true);
      PopupMenu->insertAction(items[i], separator);
      break;
    }
}

// The cast gives null both for no selection and for an item that is no report.
TkvReport* TFr_kv_ReportsTableView::SelectedReport() const { return dynamic_cast<TkvReport*>(GetSelectedItem()); }

void TFr_kv_ReportsTableView::ActDownloadReportUpdate(TkvAction* sender) {
  const TkvReport* report = SelectedReport();
  sender->setEnabled(report && report->IsReady());
}

QString TFr_kv_ReportsTableView::ReportURL(const QString& base, TkvReport* report) {
  return kv_report_file_url(base, report->FileName, report->FileFormat, report->GetID());
}

void TFr_kv_ReportsTableView::ActDownloadReportExecute(TkvAction*) {
  TkvReport* report = SelectedReport();
  // Asked again although the action is disabled in this case: the selection or the order's state
  // may have changed since the last update of the action.
  if (!report || !report->IsReady())
    return;
  TkvApplication* app = KvApplication();
  ShowHttpDownloadDialog(ReportURL(app ? app->ServerURL() : QString(), report), report->GetID());
}

void TFr_kv_ReportsTableView::ActAddItemExecute(TkvAction* sender) {
  using namespace kv_fr_reportstableview_impl;
  TkvTable* table = GetTable();
  // Compared before the new order exists: with a limit of 3, two orders let a third through and
  // three stop the next. Without a table the check is skipped and the base decides.
  if (table && table->GetCount() >= TkvReportTable::MaxOrders) {
    ShowErrorListCaption(OrderCaption, kvsMaxThreeReports);
    return;
  }
  TFr_kv_DataBaseTableView::ActAddItemExecute(sender);
}
