/*
 * Provides an editor for one literature reference, a grid view of the catalogue, and a variant of
 * that view in which a calculation picks its references by ticking rows. In the picking view the
 * row states hold the current choice, and FChecked carries it as a list of ids between the rows
 * and a T_kv_CalcLiteratureTable. The same list bridges a grid refresh: ids are collected before
 * it and applied to the rows after it. Required references are shown grey, cannot be toggled and
 * are added to the list on saving.
 */
#include "models/industrial/gui/kv_fr_indliterature.h"

#include <QVBoxLayout>

#include "core/gui/kv_data.h"
#include "core/kv_convert.h"
#include "db/kv_datalink.h"
#include "models/industrial/kv_indliterature.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgriditem.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_f_dbdialog.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_memo.h"
#include "ui/kv_fr_tools.h"
#include "ui/kv_gridview.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_indliterature_impl {
// Gives null for a row that is not a database row. Callers here use the result directly, so the
// grid must hold literature rows.
T_kv_Literature* LiteratureOf(TGridItem* row) {
  auto* dbRow = dynamic_cast<TDBGridItem*>(row);
  return dbRow ? CheckObjectClass<T_kv_Literature>(dbRow->DBItem()) : nullptr;
}
}  // namespace kv_fr_indliterature_impl

// ---------------------------------------------------------------- one reference

TFr_kv_LiteratureEdit::TFr_kv_LiteratureEdit(QWidget* parent) : TFr_kv_DataBaseItemEdit(parent) {
  setObjectName(QStringLiteral("Fr_kv_LiteratureEdit"));
  QWidget* content = ContainerWidget();
  QVBoxLayout* rows = ContainerRows();
  // Clearing the alignment lets the layout fill its whole area, so that the memo's stretch of 1
  // below can take the spare height.
  rows->setAlignment(Qt::Alignment());
  NameEdit = new TFr_kv_MemoEdit(content);
  NameEdit->setObjectName(QStringLiteral("NameEdit"));
  NameEdit->SetTitle(QStringLiteral("Наименование:"));
  NameEdit->SetRequired(true);
  Required = new TFr_kv_CheckBox(content);
  Required->setObjectName(QStringLiteral("Required"));
  Required->SetTitle(QStringLiteral("Обязательный:"));
  rows->addWidget(NameEdit, 1);
  rows->addWidget(Required);
  resize(KvScaled(646, this), KvScaled(136, this));
}

void TFr_kv_LiteratureEdit::LoadFromItem() {
  auto* literature = Object().Checked<T_kv_Literature>();
  NameEdit->SetText(literature->Reference);
  Required->SetChecked(literature->Required.Value());
}

// Writes both fields and reports success unconditionally; no check for an empty name is made here.
bool TFr_kv_LiteratureEdit::SaveToItem() {
  auto* literature = Object().Checked<T_kv_Literature>();
  literature->Reference = NameEdit->GetText();
  literature->Required = Required->GetChecked();
  return true;
}

void TFr_kv_LiteratureEdit::ReadOnlyChanged() {
  NameEdit->SetReadOnly(ReadOnly());
  Required->SetReadOnly(ReadOnly());
}

// ---------------------------------------------------------------- the catalogue

TFr_kv_LiteraturesTableView::TFr_kv_LiteraturesTableView(QWidget* parent) : TFr_kv_DataBaseTableView(parent) {
  setObjectName(QStringLiteral("Fr_kv_LiteraturesTableView"));
  SetTitle(QStringLiteral("Перечень литературы"));
  BtnCopy->setVisible(false);
  BtnPaste->setVisible(false);
  T_kv_DataBaseGrid* grid = GetGrid();
  // KvData() may return null, in which case the grid simply gets no state images.
  if (TKvData* data = KvData()) grid->SetStateImages(&data->TreeViewStateImages);
  TGridColumns* columns = grid->Columns();
  // The column order must match the order in which LoadGridItem adds its cells: the required mark
  // first, then the reference text.
  columns->AddCaptionDataType(QStringLiteral("Обязательный"), cdtItemState);
  columns->AddCaption(QStringLiteral("Наименование"))->SetAutoSize(casBoth);
  EditorClass = &TFr_kv_LiteratureEdit::staticMetaObject;
  EditCaptions[0] = QStringLiteral("Редактирование параметров литературы");
  grid->resize(KvScaled(1000, this), grid->height());
  UpdateActionState();
}

int TFr_kv_LiteraturesTableView::GetItemState(T_kv_Literature* literature) const {
  return literature->Required.Value() ? kvsiChecked : kvsiUnchecked;
}

// The state is set on the row and also written as text in cell 0. Anything but unchecked reads as
// yes, so a grey required row does too.
void TFr_kv_LiteraturesTableView::LoadGridItem(QObject*, TDBGridItem* row) {
  T_kv_Literature* literature = CheckObjectClass<T_kv_Literature>(row->DBItem());
  const int state = GetItemState(literature);
  TGridItemStrings* cells = row->SubItems();
  cells->BeginUpdate();
  cells->Add(BoolToText(state != kvsiUnchecked));
  cells->Add(literature->Reference);
  cells->EndUpdate();
  row->SetState(state);
}

// ---------------------------------------------------------------- the calculation's choice

TFr_kv_CalcLiteraturesEditNew::TFr_kv_CalcLiteraturesEditNew(QWidget* parent) : TFr_kv_LiteraturesTableView(parent) {
  setObjectName(QStringLiteral("Fr_kv_CalcLiteraturesEditNew"));
  ActEdit->setText(QStringLiteral("Открыть справочник"));
  ActEdit->setToolTip(QStringLiteral("Открыть справочник литературы"));
  ActivateMode = 2;
  // Adding and deleting are redirected here to ticking and unticking the current row, so the
  // catalogue's records are left alone. Editing opens the catalogue instead.
  ActAdd->OnExecute = [this](TkvAction* a) { ActAddItemExecute(a); };
  ActDelete->OnExecute = [this](TkvAction* a) { ActDeleteItemExecute(a); };
  ActEdit->OnExecute = [this](TkvAction* a) { ActEditItemExecute(a); };
  ActAdd->OnUpdate = [this](TkvAction* a) { UpdateCheckStateActions(a); };
  ActDelete->OnUpdate = [this](TkvAction* a) { UpdateCheckStateActions(a); };
  ActEdit->OnUpdate = [this](TkvAction* a) { a->setEnabled(GetDataLink()->GetActive()); };
  TkvGridViewDataLink* link = GetDataLink();
  // the catalogue is shared with other views
  link->SetFollowTable(false);
  // The choice lives in the row states, which a refresh can reset, so it is saved to FChecked
  // first and put back afterwards. Required rows are left out because their mark comes from the
  // record itself.
  link->OnBeforeRefresh = [this](TkvDataLink*) { CollectChecked(false); };
  link->OnAfterRefresh = [this](TkvDataLink*) { ApplyChecks(); };
  // Column 0 holds the check mark, so a click there toggles the row unless the view is read-only.
  GetGrid()->Columns()->GetItem(0)->OnItemClick = [this](TkvGridView*, TGridColumn*, TGridItem* row, int, int) {
    if (!ReadOnly()) ToggleRow(row);
  };
  UpdateActionState();
}

TFr_kv_CalcLiteraturesEditNew::~TFr_kv_CalcLiteraturesEditNew() {
  // the base unbinds later and runs the actions' updates: none of them may reach this part
  for (TkvAction* action : {ActAdd, ActDelete, ActEdit}) action->OnUpdate = nullptr;
  // The callbacks are cleared before the table is released, so that a refresh during unbinding
  // cannot call back into this object.
  TkvGridViewDataLink* link = GetDataLink();
  link->OnBeforeRefresh = nullptr;
  link->OnAfterRefresh = nullptr;
  SetTable(nullptr);
}

// Required references get the grey state, which SetRowChecked and ToggleRow refuse to change. The
// others start unchecked until ApplyChecks restores the choice.
int TFr_kv_CalcLiteraturesEditNew::GetItemState(T_kv_Literature* literature) const {
  return literature->Required.Value() ? kvsiCheckedGrey : kvsiUnchecked;
}

// A null row is accepted and ignored, so the action handlers can pass SelectedRow() straight in.
// State and cell text are changed together to keep them in agreement.
void TFr_kv_CalcLiteraturesEditNew::SetRowChecked(TGridItem* row, bool on) {
  if (!row || row->State() == kvsiCheckedGrey) return;
  row->SetState(on ? kvsiChecked : kvsiUnchecked);
  row->SubItems()->Put(0, BoolToText(on));
}

void TFr_kv_CalcLiteraturesEditNew::ToggleRow(TGridItem* row) {
  if (!row) return;
  if (row->State() == kvsiUnchecked)
    SetRowChecked(row, true);
  else if (row->State() == kvsiChecked)
    SetRowChecked(row, false);
}

// Rebuilds FChecked from the rows, so an id without a row is dropped. With A checked, B grey and C
// unchecked, the result is A, or A and B when withRequired is true.
void TFr_kv_CalcLiteraturesEditNew::CollectChecked(bool withRequired) {
  FChecked.clear();
  TGridItems* items = GetGrid()->Items();
  for (int i = 0; i < items->Count(); ++i) {
    TGridItem* row = items->GetItem(i);
    const int state = row->State();
    if (state == kvsiChecked || (withRequired && state == kvsiCheckedGrey))
      FChecked.append(kv_fr_indliterature_impl::LiteratureOf(row)->GetID());
  }
}

void TFr_kv_CalcLiteraturesEditNew::ApplyChecks() {
  TGridItems* items = GetGrid()->Items();
  for (int i = 0; i < items->Count(); ++i) {
    TGridItem* row = items->GetItem(i);
    T_kv_Literature* literature = kv_fr_indliterature_impl::LiteratureOf(row);
    // Required rows keep their grey mark whether or not their id is in the list.
    if (literature->Required.Value()) continue;
    SetRowChecked(row, FChecked.contains(literature->GetID()));
  }
  UpdateActionState();
}

// Call this once the grid holds the catalogue rows: the next refresh collects the choice from the
// rows, and ids that found no row would be lost. A null list clears the choice.
void TFr_kv_CalcLiteraturesEditNew::LoadFromCalcLiterature(T_kv_CalcLiteratureTable* list) {
  FChecked.clear();
  if (list)
    for (int i = 0; i < list->GetCount(); ++i) FChecked.append(list->GetItem(i)->IDLiterature);
  ApplyChecks();
}

void TFr_kv_CalcLiteraturesEditNew::SaveToCalcLiterature(T_kv_CalcLiteratureTable* list) {
  // Required references are included, so the saved list holds them without the user ticking them.
  // Leaving them in FChecked does no harm, since ApplyChecks skips required rows.
  CollectChecked(true);
  if (list) list->SyncWithList(FChecked);
}

// Searches the rows one by one and returns null when no row has the id.
TGridItem* TFr_kv_CalcLiteraturesEditNew::RowOf(const QString& id) const {
  TGridItems* items = GetGrid()->Items();
  for (int i = 0; i < items->Count(); ++i) {
    TGridItem* row = items->GetItem(i);
    if (kv_fr_indliterature_impl::LiteratureOf(row)->GetID() == id) return row;
  }
  return nullptr;
}

// Null when the link is inactive or its current record is not a literature record; the callers
// test for this.
T_kv_Literature* TFr_kv_CalcLiteraturesEditNew::CurrentLiterature() const {
  TkvGridViewDataLink* link = GetDataLink();
  return link->GetActive() ? dynamic_cast<T_kv_Literature*>(link->GetCurrent()) : nullptr;
}

// Goes from the link's current record to its grid row by id, because the check state belongs to
// the row and not to the record.
TGridItem* TFr_kv_CalcLiteraturesEditNew::SelectedRow() const {
  T_kv_Literature* literature = CurrentLiterature();
  return literature ? RowOf(literature->GetID()) : nullptr;
}

void TFr_kv_CalcLiteraturesEditNew::ActAddItemExecute(TkvAction*) {
  if (!ReadOnly()) SetRowChecked(SelectedRow(), true);
}

void TFr_kv_CalcLiteraturesEditNew::ActDeleteItemExecute(TkvAction*) {
  if (!ReadOnly()) SetRowChecked(SelectedRow(), false);
}

void TFr_kv_CalcLiteraturesEditNew::ActEditItemExecute(TkvAction*) {
  // Opens the plain catalogue view on the same table this view is bound to.
  ViewTable(&TFr_kv_LiteraturesTableView::staticMetaObject, GetTable(), false);
}

// Shared by the add and delete actions, with sender being the one to update. Both are disabled for
// a required reference, whose mark cannot be changed here.
void TFr_kv_CalcLiteraturesEditNew::UpdateCheckStateActions(TkvAction* sender) {
  T_kv_Literature* literature = CurrentLiterature();
  sender->setEnabled(!ReadOnly() && literature && !literature->Required.Value());
}

void TFr_kv_CalcLiteraturesEditNew::UpdateActionState() { TFr_kv_LiteraturesTableView::UpdateActionState(); }
