/*
 * Builds the forms and grids through which knowledge-base variables and the values of a test run
 * are listed and edited. The forms copy between their controls and the item from GetItem() in a
 * load and save pair, while the grids turn one item into one cell per column. The value form
 * embeds the variable list as a picker: the row current there, not typed text, supplies the
 * VariableID that is stored. Filter text and row changes reach that form through callbacks on the
 * list's data link, which have to be taken off before the list lets go of its table.
 */
#include "expert/gui/kv_fr_kbvariableedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/kv_errorlist.h"
#include "expert/gui/kv_fr_kblistsupport.h"
#include "expert/kv_kbitems.h"
#include "expert/kv_kbtestruns.h"
#include "expert/kv_knowledgebase.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_dbgriditem.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_memo.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_kbvariableedit_impl {

// Letter case is ignored, so "AGE" is found in "Average". An empty part is found in any text.
bool TextContains(const QString& text, const QString& part) { return text.contains(part, Qt::CaseInsensitive); }

}  // namespace kv_fr_kbvariableedit_impl

using namespace kv_fr_kbvariableedit_impl;

// ---------------------------------------------------------------- variable editor

TFr_kv_KnowledgeBaseVariableEdit::TFr_kv_KnowledgeBaseVariableEdit(QWidget* parent) : TFr_kv_DataBaseItemEdit(parent) {
  QVBoxLayout* rows = ContainerRows();
  VarName = kblist::AddRow<TFr_kv_Edit>(this, rows, "VarName",
                                QStringLiteral("Наименование пременной\r\n (на любом языке, любые символы):"));
  VarName->SetRequired(true);
  DataType = kblist::AddRow<TFr_kv_ComboBox>(this, rows, "DataType",
                                     QStringLiteral("Тип переменной \r\n(этот параметр носит описательный характер):"));
  DataType->SetDropDownList(true);
  DataType->SetRequired(true);
  QStringList types;
  FillDataTypes(&types);
  // LoadFromObject searches these same texts for the variable's type, so they have to be in place
  // before an item is loaded.
  DataType->SetItemTexts(types);
  DefaultValue = kblist::AddRow<TFr_kv_CheckBoxedEdit>(this, rows, "DefaultValue", QStringLiteral("Значение неучастия:"));
  DefaultValue->SetDefaultValue(KBNullValue);
  Sort = kblist::AddRow<TFr_kv_Edit>(this, rows, "Sort", QStringLiteral("Сортировка:"));
  Sort->SetValueKind(2);
  Description = kblist::AddRow<TFr_kv_MemoEdit>(this, rows, "Description", QStringLiteral("Описание (то, что видит пользователь):"), 1);
  UseInQuestions = kblist::AddRow<TFr_kv_CheckBox>(this, rows, "UseInQuestions", QStringLiteral("Используется в вопросах:"));
  UseInExperts = kblist::AddRow<TFr_kv_CheckBox>(this, rows, "UseInExperts", QStringLiteral("Используется в экспертных системах:"));
  UserVisible = kblist::AddRow<TFr_kv_CheckBox>(this, rows, "UserVisible", QStringLiteral("Видимая для пользователя:"));
  // The two usage boxes only display: SaveToObject does not write them back, so a tick made here
  // would be lost.
  UseInQuestions->SetReadOnly(true);
  UseInExperts->SetReadOnly(true);
  resize(KvScaled(560, this), KvScaled(420, this));
}

// The type is chosen by position: the loop compares without regard to case and stops at the first
// match through its index < 0 condition. With the texts {"A", "B"} a variable of type "b" gives
// index 1; a type that is not in the list leaves -1, meaning no entry is chosen.
void TFr_kv_KnowledgeBaseVariableEdit::LoadFromObject() {
  auto* variable = CheckObjectClass<T_kv_Variable>(GetItem());
  int index = -1;
  const QStringList types = DataType->GetItemTexts();
  for (int i = 0; i < types.size() && index < 0; ++i)
    if (types[i].compare(variable->DataType(), Qt::CaseInsensitive) == 0) index = i;
  DataType->SetItemIndex(index);
  DefaultValue->SetText(variable->DefaultValue);
  // Has to follow SetText, so that the check box is brought in line with the text just loaded.
  DefaultValue->UpdateCheckState();
  VarName->SetText(variable->GetName());
  Description->SetText(variable->Description);
  Sort->SetDoubleValue(variable->Sort);
  UserVisible->SetChecked(variable->UserVisible);
  UseInQuestions->SetChecked(variable->UsedInQuestions);
  UseInExperts->SetChecked(variable->UsedInSolutions);
}

// No input is checked here and the result is always true; VarName and DataType were marked as
// required in the constructor instead.
bool TFr_kv_KnowledgeBaseVariableEdit::SaveToObject() {
  auto* variable = CheckObjectClass<T_kv_Variable>(GetItem());
  variable->SetDataType(DataType->GetText());
  variable->SetName(VarName->GetText());
  variable->DefaultValue = DefaultValue->GetText();
  variable->Description = Description->GetText();
  variable->Sort = Sort->GetDouble();
  variable->UserVisible = UserVisible->GetChecked();
  return true;
}

void TFr_kv_KnowledgeBaseVariableEdit::ReadOnlyChanged() {
  // This switches the form's controls together, the usage boxes among them, so those two are
  // locked again afterwards. In the opposite order they would become editable with the rest.
  SetDynamicControlsReadOnly(this, ReadOnly(), true);
  UseInQuestions->SetReadOnly(true);
  UseInExperts->SetReadOnly(true);
}

// ---------------------------------------------------------------- variable list

TFr_kv_KnowledgeBaseVariableTableView::TFr_kv_KnowledgeBaseVariableTableView(QWidget* parent)
    : TFr_kv_DataBaseTableView(parent) {
  SetTitle(QStringLiteral("Список переменных"));
  // The order of the columns is a contract with LoadItemData, which adds its six cells in the same
  // order. A column inserted or moved here needs the same change there.
  kblist::AddColumns(this, {{u"Видимая для\r\nпользователя", true},
                            {u"Наименование"},
                            {u"Тип"},
                            {u"Значение\r\nнеучастия"},
                            {u"Сортировка"},
                            {u"Описание"}});
  GetDataLink()->SetFollowTable(false);
  // The form is given as a meta-object; Qt can create an instance from that only because the
  // form's constructor is Q_INVOKABLE.
  EditorClass = &TFr_kv_KnowledgeBaseVariableEdit::staticMetaObject;
  kblist::SetCaptions(this, QStringLiteral("Добавление переменной"), QStringLiteral("Редактирование переменной"),
                      QStringLiteral("Просмотр переменной"));
  kblist::PaintRedRows(this, &IsUnused);
}

// A null item or one of another class gives false, and so does a variable that is not stored yet,
// so a newly added row is not painted as unused. For a stored variable one usage flag is enough to
// give false; both have to be clear for true.
bool TFr_kv_KnowledgeBaseVariableTableView::IsUnused(TkvDBItem* item) {
  auto* variable = dynamic_cast<T_kv_Variable*>(item);
  return variable && kblist::IsStored(variable) && !variable->UsedInQuestions && !variable->UsedInSolutions;
}

void TFr_kv_KnowledgeBaseVariableTableView::LoadGridItem(QObject* sender, TDBGridItem* row) {
  // The row's state follows UserVisible; an item of another class skips this and gets only the
  // inherited loading.
  if (auto* variable = dynamic_cast<T_kv_Variable*>(row->DBItem())) kblist::SetRowState(row, variable->UserVisible);
  TFr_kv_DataBaseTableView::LoadGridItem(sender, row);
}

void TFr_kv_KnowledgeBaseVariableTableView::LoadItemData(TkvDBItem* item, TGridItemStrings* cells) {
  auto* variable = dynamic_cast<T_kv_Variable*>(item);
  if (!variable) return TFr_kv_DataBaseTableView::LoadItemData(item, cells);
  // BeginUpdate and EndUpdate have to stay paired, so there must be no early return between them;
  // the class check is therefore done before.
  cells->BeginUpdate();
  cells->Add(kblist::YesNo(variable->UserVisible));
  cells->Add(variable->GetName());
  cells->Add(variable->DataType());
  cells->Add(variable->DefaultValue);
  cells->Add(variable->Sort.ToText());
  cells->Add(variable->Description);
  cells->EndUpdate();
}

// ---------------------------------------------------------------- value editor

TFr_kv_KnowledgeBaseValueEdit::TFr_kv_KnowledgeBaseValueEdit(QWidget* parent) : TFr_kv_DataBaseItemEdit(parent) {
  QVBoxLayout* rows = ContainerRows();
  Variables = new TFr_kv_KnowledgeBaseVariableTableView(ContainerWidget());
  Variables->setObjectName(QStringLiteral("Variables"));
  rows->addWidget(Variables, 1);
  Filter = kblist::AddRow<TFr_kv_CheckBoxedEdit>(this, rows, "Filter", QStringLiteral("Поиск:"));
  Filter->CheckBox()->setText(QStringLiteral("Искать только в именах"));
  SelectedVariable = kblist::AddRow<TFr_kv_Edit>(this, rows, "SelectedVariable", QStringLiteral("Выбранная переменная:"));
  // This box only mirrors the list's current row. It takes no focus either, so the Tab key passes
  // it by.
  SelectedVariable->SetReadOnly(true);
  SelectedVariable->Edit()->setFocusPolicy(Qt::NoFocus);
  SelectedVariable->setFocusPolicy(Qt::NoFocus);
  Value = kblist::AddRow<TFr_kv_ComboBox>(this, rows, "Value", QStringLiteral("Значение:"));
  // These are two ready choices; LoadFromItem sets the run's text as it stands, without looking it
  // up among them.
  Value->SetItemTexts({QStringLiteral("TRUE"), QStringLiteral("FALSE")});
  Container()->setWidgetResizable(true);

  TkvGridViewDataLink* link = Variables->GetDataLink();
  link->SetIndependent(true);
  // The answer goes back through accept, a reference the link reads after the call.
  link->OnFilter = [this](TkvDataLink*, TkvDBItem* item, bool& accept) { accept = Passes(item); };
  // the list's own handler keeps its buttons current
  auto listCurrentChanged = link->OnCurrentChanged;
  link->OnCurrentChanged = [this, listCurrentChanged](TkvDataLink* sender) {
    if (listCurrentChanged) listCurrentChanged(sender);
    ShowSelectedVariable();
  };
  connect(Filter->Edit(), &QLineEdit::textChanged, this, [this] { FilterChanged(); });
  connect(Filter->CheckBox(), &QCheckBox::toggled, this, [this] { FilterModeChanged(); });
  resize(KvScaled(640, this), KvScaled(520, this));
}

TFr_kv_KnowledgeBaseValueEdit::~TFr_kv_KnowledgeBaseValueEdit() {
  // the list's link calls back into this frame while it lets go of the table
  TkvGridViewDataLink* link = Variables->GetDataLink();
  link->OnFilter = nullptr;
  link->OnCurrentChanged = nullptr;
  // Done here and not left to the child list's own destruction, which comes only after this
  // class's part of the form is gone.
  Variables->SetTable(nullptr);
}

// An empty filter accepts every item, even one that is no variable; any other filter rejects
// those. The name is tried first, and the description and type count only while the box is clear.
// Filter "num" on a variable named "Age" of type "Number" passes with the box clear and fails with
// it ticked.
bool TFr_kv_KnowledgeBaseValueEdit::Passes(TkvDBItem* item) const {
  const QString filter = Filter->GetText();
  if (filter.isEmpty()) return true;
  auto* variable = dynamic_cast<T_kv_Variable*>(item);
  if (!variable) return false;
  if (TextContains(variable->GetName(), filter)) return true;
  return !Filter->IsChecked() && (TextContains(variable->Description, filter) || TextContains(variable->DataType(), filter));
}

void TFr_kv_KnowledgeBaseValueEdit::ShowSelectedVariable() {
  TkvDBItem* current = Variables->GetSelectedItem();
  // With no current row the text is cleared, so the box does not go on naming a variable that
  // SaveToItem would not store.
  SelectedVariable->SetText(current ? current->GetDisplayName() : QString());
}

void TFr_kv_KnowledgeBaseValueEdit::FilterChanged() {
  if (ReadOnly()) return;
  Variables->GetDataLink()->Refresh();
  // a filter that hides every row leaves none current without a change being told
  ShowSelectedVariable();
}

void TFr_kv_KnowledgeBaseValueEdit::FilterModeChanged() {
  // With an empty filter Passes accepts before it looks at the box, so switching the mode cannot
  // change the rows.
  if (!Filter->GetText().isEmpty()) FilterChanged();
}

void TFr_kv_KnowledgeBaseValueEdit::LoadFromItem() {
  auto* value = CheckObjectClass<T_kv_Value>(GetItem());
  // The order matters: the table is attached, then opened, and only then can the row with the
  // value's VariableID be located.
  Variables->SetTable(KnowledgeBase()->Variables());
  Variables->OpenTable();
  Variables->GetDataLink()->Locate(value->VariableID);
  ShowSelectedVariable();
  Value->SetText(value->GetValue());
}

bool TFr_kv_KnowledgeBaseValueEdit::SaveToItem() {
  auto* value = CheckObjectClass<T_kv_Value>(GetItem());
  TkvDBItem* variable = Variables->GetSelectedItem();
  // Without a chosen row an empty ID is written; CheckErrors reports that case as an error.
  value->VariableID = variable ? variable->GetID() : QString();
  value->Value = Value->GetText();
  return true;
}

bool TFr_kv_KnowledgeBaseValueEdit::CheckErrors(TkvErrorList* errorList) {
  // The inherited checks run first and their errors stay in the list, so the user sees them
  // together with the missing variable. Without a chosen variable the result is false whatever
  // they returned.
  const bool inherited = TFr_kv_DataBaseItemEdit::CheckErrors(errorList);
  if (Variables->GetSelectedItem()) return inherited;
  errorList->AddSectionError(QStringLiteral("Список переменных"), QStringLiteral("Не выбранна переменная."),
                             Variables->GetGrid(), 4);
  return false;
}

void TFr_kv_KnowledgeBaseValueEdit::ReadOnlyChanged() {
  SelectedVariable->SetReadOnly(true);
  Value->SetReadOnly(ReadOnly());
  Filter->SetReadOnly(ReadOnly());
  Variables->SetReadOnly(ReadOnly());
  // The grid is disabled as well, because a click that moved its current row would change which
  // variable counts as chosen.
  Variables->GetGrid()->setEnabled(!ReadOnly());
}

// ---------------------------------------------------------------- values of a run

TFr_kv_KnowledgeBaseValuesTableView::TFr_kv_KnowledgeBaseValuesTableView(QWidget* parent)
    : TFr_kv_DataBaseTableView(parent) {
  SetTitle(QStringLiteral("Значения переменных"));
  // LoadItemData fills these two columns in this order: name, then value.
  kblist::AddColumns(this, {{u"Наименование"}, {u"Значение"}});
  EditorClass = &TFr_kv_KnowledgeBaseValueEdit::staticMetaObject;
}

void TFr_kv_KnowledgeBaseValuesTableView::LoadItemData(TkvDBItem* item, TGridItemStrings* cells) {
  auto* value = dynamic_cast<T_kv_Value*>(item);
  if (!value) return TFr_kv_DataBaseTableView::LoadItemData(item, cells);
  cells->BeginUpdate();
  cells->Add(value->GetName());
  cells->Add(value->GetValue());
  cells->EndUpdate();
}
