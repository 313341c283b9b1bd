/*
 * Edits a knowledge base function, that is its name, description and two algorithm texts, and
 * lists functions in a grid that paints faulty ones red. The editor accepts a function or a
 * function result; BeforeSetObject swaps a result for its function, so loading and saving deal
 * with a TkvFunction only. CheckErrors adds a search for another function of the same name, and
 * SaveToItem asks for confirmation before it writes. The list names the editor through EditorClass
 * and judges rows by the same verification flags that the editor shows as error boxes.
 */
#include "expert/gui/kv_fr_kbfunctionedit.h"

#include <QLayout>

#include "core/kv_errorlist.h"
#include "expert/gui/kv_fr_kblistsupport.h"
#include "expert/kv_kbitems.h"
#include "expert/kv_kbrows.h"
#include "expert/kv_knowledgebase.h"
#include "ui/kv_dbgriditem.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_memo.h"
#include "ui/kv_fr_sqledit.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_uiscale.h"

TFr_kv_KnowledgeBaseFunctionEdit::TFr_kv_KnowledgeBaseFunctionEdit(QWidget* parent)
    : TFr_kv_KnowledgeBaseAlgorithmEdit(parent) {
  // The code below adds to content->layout() without creating it, so it relies on the base
  // constructor having set up the layout.
  QWidget* content = ContainerWidget();
  NameEdit = new TFr_kv_Edit(content);
  NameEdit->setObjectName(QStringLiteral("NameEdit"));
  NameEdit->SetTitle(QStringLiteral("Наименование:"));
  NameEdit->SetRequired(true);
  content->layout()->addWidget(NameEdit);
  Description = new TFr_kv_MemoEdit(content);
  Description->setObjectName(QStringLiteral("Description"));
  Description->SetTitle(QStringLiteral("Описание:"));
  content->layout()->addWidget(Description);
  AlgIn = AddAlgorithmEditor(QStringLiteral("AlgIn"), QStringLiteral("Проверка истинности:"), true);
  AlgExec = AddAlgorithmEditor(QStringLiteral("AlgExec"), QStringLiteral("Алгоритм выполнения:"), true);
  AlgExecError = AddErrorCheck(QStringLiteral("AlgExecError"), QStringLiteral("Ошибка в коде алгоритма:"));
  AlgInError = AddErrorCheck(QStringLiteral("AlgInError"), QStringLiteral("Ошибка в коде проверке истинности:"));
  FinishSetup();
}

// Gives null if the edited object is not a function, so callers must test the result; loading and
// saving use Checked instead.
TkvFunction* TFr_kv_KnowledgeBaseFunctionEdit::GetFunction() const { return Object().As<TkvFunction>(); }

void TFr_kv_KnowledgeBaseFunctionEdit::BeforeSetObject(TkvEditObject& object) {
  // object is a reference, so the replacement reaches the caller. Anything other than a function
  // result passes through unchanged.
  if (auto* result = object.As<TkvFunctionResult>()) object = TkvEditObject(result->GetFunction());
}

void TFr_kv_KnowledgeBaseFunctionEdit::LoadFromItem() {
  TkvFunction* function = Object().Checked<TkvFunction>();
  NameEdit->SetText(function->Name);
  Description->SetText(function->Description);
  AlgIn->SetSQL(function->AlgIn);
  AlgExec->SetSQL(function->AlgExec);
  // The flags record success and the boxes show errors, so the values are inverted: AlgInVerified
  // false ticks AlgInError.
  AlgInError->SetChecked(!function->AlgInVerified);
  AlgExecError->SetChecked(!function->AlgExecVerified);
  IsUsed->SetChecked(function->InUse);
  ShowVariables();
}

bool TFr_kv_KnowledgeBaseFunctionEdit::SaveToItem() {
  TkvFunction* function = Object().Checked<TkvFunction>();
  // Asked before a field is touched, so a refusal leaves the function as it was, and false reports
  // that nothing was saved.
  if (!ConfirmChange(function->InUse)) return false;
  // The in-use box and the two error boxes filled by LoadFromItem are not read back here.
  function->Name = NameEdit->GetText();
  function->Description = Description->GetText();
  function->AlgIn = AlgIn->GetSQL();
  function->AlgExec = AlgExec->GetSQL();
  function->Changed();
  return true;
}

TkvFunction* TFr_kv_KnowledgeBaseFunctionEdit::FindOtherByName(const QString& name) const {
  TkvFunction* self = GetFunction();
  // An empty name is not treated as a duplicate; the required mark on NameEdit covers that case.
  if (!self || name.isEmpty()) return nullptr;
  // A new row leaves selfID empty, which switches off the ID comparison below, so it is recognised
  // by its pointer alone.
  const QString selfID = self->HasState(TkvDBItem::isNew) ? QString() : self->GetID();
  auto other = [&](TkvFunctionTable* table) -> TkvFunction* {
    if (!table || !table->GetActive()) return nullptr;
    for (int i = 0; i < table->GetCount(); ++i) {
      auto* row = static_cast<TkvFunction*>(table->GetItem(i));
      if (row == self || !KbSameText(row->Name, name)) continue;
      // Two tables may hold the same function as separate objects, and the pointer test would miss
      // that. If the rows in a label's table and in the full table both have ID 7, the second is
      // skipped and not reported as a duplicate of itself.
      if (!selfID.isEmpty() && KbSameText(row->GetID(), selfID)) continue;
      return row;
    }
    return nullptr;
  };
  auto* own = dynamic_cast<TkvFunctionTable*>(self->GetTable());
  if (TkvFunction* found = other(own)) return found;
  // a table of one label lists only that label's functions; the names are unique over all
  TkvFunctionTable* all = KnowledgeBase()->Functions();
  // The full table is searched only when the own one is limited to a label; own != all avoids a
  // second pass over the same rows.
  if (own && own->LabelMode() && own != all) {
    // Without opening it, other() would return null for the inactive table and a duplicate would
    // go unnoticed.
    if (!all->GetActive()) all->Open(false);
    return other(all);
  }
  return nullptr;
}

bool TFr_kv_KnowledgeBaseFunctionEdit::CheckErrors(TkvErrorList* errorList) {
  // The base check's result is kept, so a duplicate name is reported along with its findings.
  bool ok = TFr_kv_KnowledgeBaseAlgorithmEdit::CheckErrors(errorList);
  if (FindOtherByName(NameEdit->GetText())) {
    errorList->AddError(DuplicateName, elFatal, NameEdit);
    ok = false;
  }
  return ok;
}

// ---------------------------------------------------------------- the list

TFr_kv_KnowledgeBaseFunctionTableView::TFr_kv_KnowledgeBaseFunctionTableView(QWidget* parent)
    : TFr_kv_DataBaseTableView(parent) {
  SetTitle(QStringLiteral("Список функций"));
  EditorClass = &TFr_kv_KnowledgeBaseFunctionEdit::staticMetaObject;
  kblist::SetCaptions(this, QStringLiteral("Добавление функции"), QStringLiteral("Редактирование функции"),
                      QStringLiteral("Просмотр функции"));
  kblist::AddColumns(this, {{u"Внедрено", true}, {u"Наименование"}, {u"Описание"}, {u"Алгоритм"}, {u"Результат"}});
  kblist::PaintRedRows(this, &IsFaulty);
}

bool TFr_kv_KnowledgeBaseFunctionTableView::IsFaulty(TkvDBItem* item) {
  auto* function = dynamic_cast<TkvFunction*>(item);
  // Rows not yet stored are never marked, whatever their flags. For a stored row one unverified
  // algorithm is enough: true and false give !(true && false), which is true.
  return function && kblist::IsStored(item) && !(function->AlgInVerified && function->AlgExecVerified);
}

void TFr_kv_KnowledgeBaseFunctionTableView::LoadGridItem(QObject* sender, TDBGridItem* row) {
  // The in-use state is set before the base class loads the row; a row of another type skips this
  // and goes straight to the base.
  if (auto* function = dynamic_cast<TkvFunction*>(row->DBItem())) kblist::SetRowState(row, function->InUse);
  TFr_kv_DataBaseTableView::LoadGridItem(sender, row);
}

void TFr_kv_KnowledgeBaseFunctionTableView::LoadItemData(TkvDBItem* item, TGridItemStrings* cells) {
  auto* function = dynamic_cast<TkvFunction*>(item);
  if (!function) return TFr_kv_DataBaseTableView::LoadItemData(item, cells);
  // The order must match the columns added in the constructor, as cells are placed by position.
  cells->Add(kblist::YesNo(function->InUse));
  cells->Add(function->Name);
  cells->Add(function->Description);
  cells->Add(function->AlgIn);
  cells->Add(function->AlgExec);
}
