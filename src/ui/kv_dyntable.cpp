/*
 * Shows a list of structured rows in a grid and lets the user add, edit, view and delete them
 * through a dialog. FRowValues owns the data, while each grid row holds a plain pointer to its
 * value and displays the texts of that value's sub-items. Grid rows must therefore go before the
 * values they point at, and a changed value has to be written into its cells again by FillGridRow.
 * Adding, editing and viewing share the one FRowEditor that LoadDescription creates.
 */
#include "ui/kv_dyntable.h"

#include "core/kv_xmlattr.h"
#include "core/kv_xmlnode.h"
#include "ui/data/kv_dynvalue.h"
#include "ui/kv_f_objectedit.h"
#include "ui/kv_fr_dynvaluesedit.h"
#include "ui/kv_gridview.h"
#include "ui/kv_layout.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

namespace kv_dyntable_impl {

// The attribute itself, so a present but empty one can be told from a missing one.
static TkvXMLAttr* FindAttrCI(const TkvXMLNode* node, const QString& name) {
  if (!node) return nullptr;
  for (int i = 0; i < node->GetAttributeCount(); ++i) {
    TkvXMLAttr* attr = node->GetAttribute(i);
    if (attr && attr->Name().compare(name, Qt::CaseInsensitive) == 0) return attr;
  }
  return nullptr;
}

}  // namespace kv_dyntable_impl

// FRowValues exists from the start and is only ever replaced by another array, so the methods here
// use it without a null check.
TkvDynTable::TkvDynTable(QWidget* parent) : TFr_kv_TableControl(parent), FRowValues(std::make_unique<TkvDynArray>()) {
  setObjectName(QStringLiteral("TkvDynTable"));
  resize(KvScaled(406, this), KvScaled(249, this));
  BtnAddRow = AddToolButton(QStringLiteral("BtnAddRow"), ActAdd);
  BtnDelete = AddToolButton(QStringLiteral("BtnDelete"), ActDelete);
  BtnEditItem = AddToolButton(QStringLiteral("BtnEditItem"), ActEdit);
  BtnView = AddToolButton(QStringLiteral("BtnView"), ActView);
  ActAdd->OnExecute = [this](TkvAction* a) { ActAddExecute(a); };
  ActEdit->OnExecute = [this](TkvAction* a) { EditRow(a); };
  ActEdit->OnUpdate = [this](TkvAction* a) { ActEditUpdate(a); };
  // Shares EditRow with ActEdit; the sender tells the two apart.
  ActView->OnExecute = [this](TkvAction* a) { EditRow(a); };
  ActDelete->OnExecute = [this](TkvAction* a) { ActDeleteExecute(a); };
  ActDelete->OnUpdate = [this](TkvAction* a) { ActDeleteUpdate(a); };
  SetKvAlign(this, TkvAlign::alClient);
  TkvGridView* grid = TableControl();
  grid->OnItemDblClick = [this](TkvGridView*, TGridItem*) {
    // Viewing is the fallback when ActEdit reports that it did not run; ActEditUpdate disables it
    // in a read-only table.
    if (!ActEdit->Execute()) ActView->Execute();
  };
  // Qt has no idle update: the edit and delete states follow the selection.
  grid->OnSelected = [this](TkvGridView*) { Update(); };
  grid->OnDeSelecting = [this](TkvGridView*) { Update(); };
  Update();
}

TkvDynTable::~TkvDynTable() {
  // Set before the grid is cleared, because losing the selection may call back into Update, which
  // must do nothing during destruction.
  FDestroying = true;
  // The grid's rows point at the row values: they go first.
  TableControl()->Items()->Clear();
}

QWidget* TkvDynTable::GetControl() { return this; }

QString TkvDynTable::GetTitle() const { return TFr_kv_TitledControl::GetTitle(); }

void TkvDynTable::SetTitle(const QString& title) { TFr_kv_TitledControl::SetTitle(title); }

QString TkvDynTable::GetName() const { return FName; }

void TkvDynTable::SetName(const QString& name) { FName = name; }

QWidget* TkvDynTable::GetParentControl() const { return parentWidget(); }

void TkvDynTable::SetParent(QWidget* parent) {
  if (parent == parentWidget()) return;
  // Read before setParent, which changes the hidden state.
  const bool hiddenOnPurpose = testAttribute(Qt::WA_WState_ExplicitShowHide) && testAttribute(Qt::WA_WState_Hidden);
  setParent(parent);
  // Qt hides a widget whose parent changes; the table shows wherever it is put.
  if (parent && !hiddenOnPurpose) show();
}

// Drops the rows, columns and row editor of an earlier description. The title stays if the new one
// brings no caption.
void TkvDynTable::LoadDescription(TkvXMLNode* description) {
  ClearRows();
  TkvGridView* grid = TableControl();
  grid->Columns()->Clear();
  FRowEditor.reset();

  if (TkvXMLAttr* caption = kv_dyntable_impl::FindAttrCI(description, QStringLiteral("caption")))
    SetTitle(caption->Value());
  // A non-empty caption attribute wins over a caption element. With the attribute present but
  // empty and an element reading "Prices", the title is first set to empty, then to "Prices".
  if (!kv_dyntable_impl::FindAttrCI(description, QStringLiteral("caption")) || GetTitle().isEmpty())
    if (TkvXMLNode* caption = FindXMLNode(description, QStringLiteral("caption"))) SetTitle(caption->Text());

  TkvXMLNode* columns = FindXMLNode(description, QStringLiteral("columns"));
  // Without a columns element FRowEditor stays null, and ActAddExecute and EditRow then return at
  // once.
  if (columns) {
    grid->Columns()->BeginUpdate();
    for (int i = 0; i < columns->GetChildCount(); ++i) {
      TkvXMLNode* item = columns->GetChild(i);
      if (!XMLNodeNameIs(item, QStringLiteral("item"))) continue;
      // Columns and values meet by position alone: FillGridRow puts sub-item 0 into the first
      // cell, so the order here has to match that of the row values.
      grid->Columns()->AddCaption(item->Text())->SetAutoSize(casBoth);
    }
    grid->Columns()->EndUpdate();
    FRowEditor = std::make_unique<TkvDynamicControl>(nullptr);
    FRowEditor->LoadDescription(FindXMLNode(description, QStringLiteral("form")));
  }

  if (TkvXMLNode* rows = FindXMLNode(description, QStringLiteral("rows"))) {
    // A malformed text keeps the rows read before the error.
    try {
      FRowValues->FromText(rows->Text());
    } catch (...) {
      // Brings the grid in line with the rows that were read before the error goes on to the
      // caller.
      RebuildGridRows();
      throw;
    }
    RebuildGridRows();
  }
  UpdateTableVisibility();
  Update();
}

void TkvDynTable::SaveValue(TkvDynValue* item) {
  if (!item) return;
  item->SetIsArray(true);
  // Copied first: the item may be one of the row values themselves.
  TkvDynArray copy;
  for (int i = 0; i < FRowValues->Count(); ++i) copy.AddItem()->Assign(FRowValues->GetItem(i));
  for (int i = 0; i < copy.Count(); ++i) item->AddSubItem()->Assign(copy.GetItem(i));
}

void TkvDynTable::LoadValue(TkvDynValue* item) {
  // Built aside: the item may lie inside the row values being replaced.
  auto values = std::make_unique<TkvDynArray>();
  // A null item or one that is not an array gives an empty table.
  if (item && item->IsArray())
    for (int i = 0; i < item->SubCount(); ++i) values->AddItem()->Assign(item->SubItems()->GetItem(i));
  ClearRows();
  // The assignment frees the old array, so the grid rows pointing into it had to be removed by
  // ClearRows first.
  FRowValues = std::move(values);
  RebuildGridRows();
  UpdateTableVisibility();
  Update();
}

// Leaves the table empty; rows that came with the description are not restored.
void TkvDynTable::ResetValue() {
  ClearRows();
  UpdateTableVisibility();
  Update();
}

void TkvDynTable::ActAddExecute(TkvAction*) {
  if (!FRowEditor || ReadOnly()) return;
  TkvDynamicControl* editor = FRowEditor.get();
  if (ShowObjectEditForm(QStringLiteral("Добавление значений"), &TFr_kv_DynValuesEdit::staticMetaObject, editor,
                         false)) {
    // The value is created after the dialog is accepted, so cancelling leaves no empty row. It is
    // filled before AddGridRow, which copies its texts into the cells.
    TkvDynValue* value = FRowValues->AddItem();
    editor->WriteValues(value, true);
    AddGridRow(value);
  }
  UpdateTableVisibility();
  Update();
}

void TkvDynTable::EditRow(TkvAction* sender) {
  TGridItem* selected = TableControl()->Selected();
  if (!selected || !FRowEditor) return;
  auto* value = static_cast<TkvDynValue*>(selected->Data());
  if (!value) return;
  TkvDynamicControl* editor = FRowEditor.get();
  editor->ReadValues(value);
  const bool edit = sender == ActEdit;
  const QString caption = edit ? QStringLiteral("Редактирование значений") : QStringLiteral("Просмотр значений");
  // Viewing is read-only even in a table that can be edited.
  const bool readOnly = ReadOnly() || !edit;
  if (ShowObjectEditForm(caption, &TFr_kv_DynValuesEdit::staticMetaObject, editor, readOnly)) {
    editor->WriteValues(value, true);
    FillGridRow(selected, value);
  }
}

void TkvDynTable::ActDeleteExecute(TkvAction*) {
  if (ReadOnly()) return;
  TGridItem* selected = TableControl()->Selected();
  if (!selected) return;
  if (!QuestionYesNo(QStringLiteral("Вы действительно хотите удалить запись?"))) return;
  // The question may have let events run: the row is looked up again.
  selected = TableControl()->Selected();
  if (!selected) return;
  auto* value = static_cast<TkvDynValue*>(selected->Data());
  // The two indexes can differ in a sorted grid. With values A, B, C shown as C, B, A, deleting C
  // removes grid row 0 but row value 2. The grid row goes first, as it points at the value.
  TableControl()->Items()->Delete(selected->Index());
  if (value) FRowValues->Delete(value->Index());
  UpdateTableVisibility();
  Update();
}

void TkvDynTable::ActEditUpdate(TkvAction* sender) {
  sender->setEnabled(!ReadOnly() && TableControl()->Selected() != nullptr);
}

void TkvDynTable::ActDeleteUpdate(TkvAction* sender) {
  sender->setEnabled(!ReadOnly() && TableControl()->Selected() != nullptr);
}

void TkvDynTable::Update() {
  if (FDestroying) return;
  TFr_kv_TableControl::Update();
}

int TkvDynTable::SelectedIndex() const { return TableControl()->SelectedIndex(); }

void TkvDynTable::ClearRows() {
  ClearTable();
  FRowValues->Clear();
}

void TkvDynTable::AddGridRow(TkvDynValue* rowValue) {
  TGridItem* item = TableControl()->Items()->Add();
  item->SetData(rowValue);
  FillGridRow(item, rowValue);
}

void TkvDynTable::FillGridRow(TGridItem* item, TkvDynValue* rowValue) {
  TGridItemStrings* cells = item->SubItems();
  cells->BeginUpdate();
  // Edited rows pass through here as well as new ones, so old cells are removed before filling.
  cells->Clear();
  if (TkvDynArray* sub = rowValue->SubItems())
    for (int i = 0; i < sub->Count(); ++i) cells->Add(sub->GetItem(i)->Value());
  cells->EndUpdate();
}

void TkvDynTable::RebuildGridRows() {
  TkvGridView* grid = TableControl();
  grid->BeginUpdate();
  // ClearTable rather than ClearRows, which would also empty the values about to be shown.
  ClearTable();
  for (int i = 0; i < FRowValues->Count(); ++i) AddGridRow(FRowValues->GetItem(i));
  grid->EndUpdate();
}
