/*
 * Shows the payments of a partner contract in a grid and lets the user mark some of them and fix
 * them with a date. The grid view has two modes: its ticks show what is paid, or, after
 * SetFixMode, what is marked. The marks live in the records, and the dialog's three check boxes
 * are computed from them. Row loads and clicks are gathered into one queued OnChange, which makes
 * the dialog recompute the boxes. The yes button collects the marked ids, asks if paid ones are
 * among them, writes them and closes the dialog.
 */
#include "admin/kv_fr_partnerpayments.h"

#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/kv_partnerfiles.h"
#include "core/gui/kv_data.h"
#include "core/kv_application.h"
#include "core/kv_convert.h"
#include "db/kv_dataset.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgriditem.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_date.h"
#include "ui/kv_gridview.h"
#include "ui/kv_msgbox.h"

namespace kv_fr_partnerpayments_impl {

const QString sFixCaption = QStringLiteral("Фиксировать платежи");
const QString sPaidAmongMarked =
    QStringLiteral("В выбранных платежах присутствуют уже зафиксированные. Вы уверены, что хотите продолжить?");

// A null amount gives an empty cell, so it can be told from a real zero.
QString AmountText(const kvDouble& value) { return value.IsNull() ? QString() : FloatToText(value.Value()); }

}  // namespace kv_fr_partnerpayments_impl

using namespace kv_fr_partnerpayments_impl;

void TkvPartnerBuhPay::ReadFields(TkvDataSet* row) {
  // Reset first because a record can be read again: a null "cashe_date" then leaves 0 and not the
  // date of the previous read. Marked is not assigned here.
  PaidDate = 0;
  SetID(row->GetString(QStringLiteral("id")));
  AccountType = row->GetString(QStringLiteral("type_account"));
  AccountDescription = row->GetString(QStringLiteral("account_description"));
  AccountantNote = row->GetString(QStringLiteral("bh_description"));
  Amount = row->GetDouble(QStringLiteral("bh_amount"));
  Bonus = row->GetDouble(QStringLiteral("bonus"));
  Tax = row->GetDouble(QStringLiteral("nalog"));
  ToPay = row->GetDouble(QStringLiteral("pctb_amount"));
  if (!row->IsNull(QStringLiteral("cashe_date"))) PaidDate = row->GetDate(QStringLiteral("cashe_date"));
}

void TkvPartnerBuhPay::SetMarked(bool value) {
  // Bulk marking relies on this: with 10 records of which 4 are marked, marking all notifies for
  // the other 6.
  if (value == Marked) return;
  Marked = value;
  NotifyChanged(true);
}

// ---------------------------------------------------------------- grid

TFr_kv_PartnerAmountDetailsView::TFr_kv_PartnerAmountDetailsView(QWidget* parent) : TFr_kv_DataBaseTableView(parent) {
  SetTitle(QStringLiteral("Детализация суммы вознаграждения "));
  // Payments are not edited in this list, so the buttons that change or open rows are hidden.
  for (TkvToolButton* b : {BtnAdd, BtnEdit, BtnView, BtnDelete, BtnCopy, BtnPaste}) b->hide();
  ActFixPayments = new TkvAction(QStringLiteral("ActFixPayments"), sFixCaption, sFixCaption, 12, QKeySequence(), this);
  ActFixPayments->OnUpdate = [this](TkvAction* a) { ActFixPaymentsUpdate(a); };
  BtnFixPayments = AddToolButton(QStringLiteral("BtnFixPayments"), ActFixPayments);
  ArrangeToolBar();

  T_kv_DataBaseGrid* grid = GetGrid();
  if (KvData()) grid->SetStateImages(&KvData()->TreeViewStateImages);
  TGridColumns* columns = grid->Columns();
  columns->BeginUpdate();
  // The order must match the cells added by LoadItemData, nine in both. The first column has the
  // state type: its tick comes from the row state set in LoadGridItem.
  const struct {
    const char16_t* Caption;
    TColumnDataType Type;
  } captions[] = {
      {u"Выплачен", cdtItemState},
      {u"Дата\r\nфактической\r\nвыплаты.", cdtText},
      {u"Сумма\r\nначисления,\r\nруб.", cdtFloat},
      {u"Сумма\r\nвознаграждения,\r\nруб.", cdtFloat},
      {u"НДФЛ,\r\nруб.", cdtFloat},
      {u"Сумма\r\nк выплате,\r\nруб.", cdtFloat},
      {u"Описание\r\nбухгалтера", cdtText},
      {u"Тип\r\nЛС", cdtText},
      {u"Описание\r\nЛС", cdtText},
  };
  for (const auto& c : captions)
    columns->AddCaptionDataType(QString::fromUtf16(c.Caption), c.Type)->SetAutoSize(casBoth);
  columns->EndUpdate();
  // Needs the columns to exist, so it comes after the loop. A row of another type becomes null in
  // the cast, and CheckImageClick ignores it.
  columns->GetItem(0)->OnItemImageClick = [this](TkvGridView*, TGridColumn*, TGridItem* item, int, int) {
    CheckImageClick(dynamic_cast<TDBGridItem*>(item));
  };
}

// There is no way back to the other mode. Rows already loaded are not refreshed here, so call it
// before the table is set, as the dialog does in its constructor.
void TFr_kv_PartnerAmountDetailsView::SetFixMode() {
  FFixMode = true;
  GetGrid()->Columns()->GetItem(0)->SetCaption(QStringLiteral("Фиксировать"));
}

void TFr_kv_PartnerAmountDetailsView::PostChange() {
  // While a call is queued, further ones are dropped: loading 50 rows asks 50 times and delivers
  // once. With the view as context object, a call still pending when the view is destroyed is
  // discarded.
  if (FChangePending) return;
  FChangePending = true;
  // queued: the rows of one click or one reload are told once, after it
  QMetaObject::invokeMethod(this, [this] { DeliverChange(); }, Qt::QueuedConnection);
}

void TFr_kv_PartnerAmountDetailsView::DeliverChange() {
  // Cleared before the handler runs, so that a change made inside the handler can queue another
  // delivery.
  FChangePending = false;
  if (OnChange) OnChange(this);
}

void TFr_kv_PartnerAmountDetailsView::LoadGridItem(QObject* sender, TDBGridItem* row) {
  // Safe to ask for before the row is filled, since the delivery is queued and runs after this
  // load has finished.
  PostChange();
  auto* record = dynamic_cast<TkvPartnerBuhPay*>(row->DBItem());
  if (!record) {
    TFr_kv_DataBaseTableView::LoadGridItem(sender, row);
    return;
  }
  const bool ticked = FFixMode ? record->Marked : record->IsPaid();
  row->SetState(ticked ? kvsiChecked : kvsiUnchecked);
  // LoadItemData appends, so without clearing, a reloaded row would get its nine cells twice.
  row->SubItems()->Clear();
  LoadItemData(record, row->SubItems());
}

void TFr_kv_PartnerAmountDetailsView::LoadItemData(TkvDBItem* item, TGridItemStrings* cells) {
  auto* record = dynamic_cast<TkvPartnerBuhPay*>(item);
  if (!record) return;
  // Same rule as in LoadGridItem, so that the text of the first cell agrees with its tick. In fix
  // mode a paid but unmarked record reads "Нет" and still shows its payment date.
  const bool ticked = FFixMode ? record->Marked : record->IsPaid();
  cells->Add(ticked ? QStringLiteral("Да") : QStringLiteral("Нет"));
  cells->Add(record->IsPaid() ? DateToText(record->PaidDate) : QString());
  for (const kvDouble* value : {&record->Amount, &record->Bonus, &record->Tax, &record->ToPay})
    cells->Add(AmountText(*value));
  cells->Add(record->AccountantNote);
  cells->Add(record->AccountType);
  cells->Add(record->AccountDescription);
}

void TFr_kv_PartnerAmountDetailsView::ActFixPaymentsUpdate(TkvAction* sender) {
  // An empty list leaves nothing to fix, so the action is disabled.
  sender->setEnabled(GetGrid()->Items()->Count() > 0);
}

void TFr_kv_PartnerAmountDetailsView::CheckImageClick(TDBGridItem* row) {
  // Outside fix mode the tick shows whether the record is paid, which a click must not change.
  if (!FFixMode || !row) return;
  if (auto* record = dynamic_cast<TkvPartnerBuhPay*>(row->DBItem())) {
    record->SetMarked(!record->Marked);
    // Asked for explicitly so that the dialog hears of the click; if the row is loaded again as
    // well, both requests merge into one delivery.
    PostChange();
  }
}

// ---------------------------------------------------------------- fixing dialog

Tf_kv_PartnerFixPaymentsDialog::Tf_kv_PartnerFixPaymentsDialog(QWidget* parent) : TkvStandartDialog(parent) {
  setObjectName(QStringLiteral("f_kv_PartnerFixPaymentsDialog"));
  setWindowTitle(QStringLiteral("Фиксация платежей по партнёрскому договору"));
  auto* body = new QWidget(this);
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* top = new QWidget(body);
  auto* topLayout = new QVBoxLayout(top);
  FixateDate = new TFr_kv_DateTimePicker(top);
  FixateDate->setObjectName(QStringLiteral("FixateDate"));
  FixateDate->SetTitle(QStringLiteral("Дата фиксации:"));
  // Starts at the current moment; the user can change it, and BtnFixateClick passes on whatever
  // the editor then holds.
  FixateDate->SetDate(NowAsDateTime());
  // Adds the box to the layout at once, so the order of the calls below is the order on the
  // screen.
  auto box = [top, topLayout](const char* name, const QString& title) {
    auto* b = new TFr_kv_CheckBox(top);
    b->setObjectName(QLatin1String(name));
    b->SetTitle(title);
    topLayout->addWidget(b);
    return b;
  };
  topLayout->addWidget(FixateDate);
  CheckAll = box("CheckAll", QStringLiteral("Выделить все:"));
  CheckOnlyNew = box("CheckOnlyNew", QStringLiteral("Выделить все незафиксированные:"));
  UncheckAll = box("UncheckAll", QStringLiteral("Отменить всё:"));
  // Two passes, because the widest title must be known before any width is set. With titles 90 and
  // 200 pixels wide, all get 208, and the editors line up in one column.
  int titleWidth = 0;
  for (TFr_kv_CustomEditor* e : std::initializer_list<TFr_kv_CustomEditor*>{FixateDate, CheckAll, CheckOnlyNew, UncheckAll})
    titleWidth = std::max(titleWidth, e->Title()->fontMetrics().horizontalAdvance(e->Title()->text()) + 8);
  for (TFr_kv_CustomEditor* e : std::initializer_list<TFr_kv_CustomEditor*>{FixateDate, CheckAll, CheckOnlyNew, UncheckAll})
    e->SetTitleWidth(titleWidth);
  layout->addWidget(top);
  TableView = new TFr_kv_PartnerAmountDetailsView(body);
  TableView->setObjectName(QStringLiteral("TableView"));
  TableView->BtnRefresh->hide();
  TableView->BtnFixPayments->hide();
  // Done here, before SetTable can load rows, so that they show their marks from the start.
  TableView->SetFixMode();
  TableView->OnChange = [this](TFr_kv_PartnerAmountDetailsView*) { SyncCheckBoxes(); };
  // however small the dialog is made, some records stay in sight to be ticked
  TableView->setMinimumHeight(TableView->fontMetrics().height() * 12);
  layout->addWidget(TableView, 1);
  body->resize(1057, 531);
  SetControl(body);
  // clicked, not toggled: a box set by SyncCheckBoxes runs no handler
  connect(CheckAll->CheckBox(), &QCheckBox::clicked, this, [this] { CheckAllCheckBoxClick(); });
  connect(CheckOnlyNew->CheckBox(), &QCheckBox::clicked, this, [this] { CheckOnlyNewCheckBoxClick(); });
  connect(UncheckAll->CheckBox(), &QCheckBox::clicked, this, [this] { UncheckAllCheckBoxClick(); });
  // the yes button fixes; the dialog closes only when something was written
  QPushButton* yes = GetYesButton();
  yes->setText(QStringLiteral("Фиксировать"));
  // A null receiver removes all handlers of the click, including the dialog's own. If fixing
  // throws, BtnFixateClick is left before done, so the dialog stays open with its marks.
  disconnect(yes, &QPushButton::clicked, nullptr, nullptr);
  connect(yes, &QPushButton::clicked, this, [this] { RunShowingErrors([this] { BtnFixateClick(); }); });
}

// The dialog walks the records through FTable while the grid shows them through TableView, so both
// must point to the same table.
void Tf_kv_PartnerFixPaymentsDialog::SetTable(TkvTable* table) {
  if (table == FTable) return;
  FTable = table;
  TableView->SetTable(table);
}

// Calls f for the payment records in table order and skips rows of other types. Without a table
// nothing is called.
template <class F>
void Tf_kv_PartnerFixPaymentsDialog::ForEachRecord(F&& f) {
  if (!FTable) return;
  for (int i = 0; i < FTable->GetCount(); ++i)
    if (auto* record = dynamic_cast<TkvPartnerBuhPay*>(FTable->GetItem(i))) f(record);
}

// Derives the boxes from the marks. With 5 records, 2 of them paid, marking just the 3 unpaid ones
// ticks CheckOnlyNew alone. If none is paid and all are marked, CheckAll and CheckOnlyNew are both
// ticked; an empty table ticks UncheckAll.
void Tf_kv_PartnerFixPaymentsDialog::SyncCheckBoxes() {
  if (!FTable) return;
  int marked = 0, count = 0;
  bool exact = true;
  ForEachRecord([&](TkvPartnerBuhPay* r) {
    ++count;
    if (r->Marked) ++marked;
    // In an exact selection a record is either marked or paid. Equal values mean a marked paid
    // record or an unmarked unpaid one, and a single such record breaks it.
    if (r->Marked == r->IsPaid()) exact = false;
  });
  // Makes the click handlers return at once should setting a box call them.
  FSyncing = true;
  CheckAll->SetChecked(count > 0 && marked == count);
  CheckOnlyNew->SetChecked(marked > 0 && exact);
  UncheckAll->SetChecked(marked == 0);
  FSyncing = false;
}

void Tf_kv_PartnerFixPaymentsDialog::CheckAllCheckBoxClick() {
  if (FSyncing) return;
  // Only ticking acts. Unticking changes no mark, so the sync below puts the tick back while all
  // records are still marked.
  if (CheckAll->GetChecked()) ForEachRecord([](TkvPartnerBuhPay* r) { r->SetMarked(true); });
  SyncCheckBoxes();
}

void Tf_kv_PartnerFixPaymentsDialog::UncheckAllCheckBoxClick() {
  if (FSyncing) return;
  if (UncheckAll->GetChecked()) ForEachRecord([](TkvPartnerBuhPay* r) { r->SetMarked(false); });
  SyncCheckBoxes();
}

void Tf_kv_PartnerFixPaymentsDialog::CheckOnlyNewCheckBoxClick() {
  if (FSyncing) return;
  if (CheckOnlyNew->GetChecked())
    ForEachRecord([](TkvPartnerBuhPay* r) {
      // Marks are added but not removed: one already set on a paid record stays, and the sync then
      // leaves this box unticked.
      if (!r->IsPaid()) r->SetMarked(true);
    });
  SyncCheckBoxes();
}

void Tf_kv_PartnerFixPaymentsDialog::BtnFixateClick() {
  if (!FTable) return;
  QStringList ids;
  bool paidAmong = false;
  ForEachRecord([&](TkvPartnerBuhPay* r) {
    if (!r->Marked) return;
    ids << r->GetID();
    // One paid record among the marked is enough for a single question covering the whole
    // selection.
    paidAmong = paidAmong || r->IsPaid();
  });
  // With nothing marked, or after a "no" below, the method returns before anything is written, and
  // the dialog stays open for changes.
  if (ids.isEmpty()) return;
  if (paidAmong && !QuestionYesNo(sPaidAmongMarked)) return;
  {
    // The inner block ends the wait scope before the dialog closes.
    TkvCursorScope wait;
    FixPartnerPayments(ids, FixateDate->GetDate());
  }
  // Set before done, which ends the dialog; the result 1 equals QDialog::Accepted, so the caller
  // can tell that payments were written.
  ClosedByButton = true;
  done(1);
}
