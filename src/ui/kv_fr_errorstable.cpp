/*
 * Lists errors in a grid and lets the user jump to the control behind the selected one or open its
 * details. Loading starts by clearing, and the grid is shown just when it has rows. The view
 * action must match the selection, so its state is set again after clearing, after loading and
 * whenever the grid reports a selection.
 */
#include "ui/kv_fr_errorstable.h"

#include "core/kv_errorlist.h"
#include "ui/kv_errorsview.h"
#include "ui/kv_f_errors.h"

TFr_kv_ErrorsTable::TFr_kv_ErrorsTable(QWidget* parent) : TFr_kv_TableControl(parent) {
  setObjectName(QStringLiteral("Fr_kv_ErrorsTable"));
  SetTitle(QStringLiteral("Список ошибок"));
  BtnRefresh = AddToolButton(QStringLiteral("BtnRefresh"), ActRefresh);
  BtnView = AddToolButton(QStringLiteral("BtnView"), ActView);
  ActView->OnExecute = [this](TkvAction* sender) { ActViewExecute(sender); };
  ActView->OnUpdate = [this](TkvAction* sender) { ActViewUpdate(sender); };
  InitTableControl();
  // Needs InitTableControl to have run, because GetErrorsView returns null without a table
  // control.
  if (T_kv_ErrorsView* view = GetErrorsView()) {
    // The action follows the selection: Qt has no idle update.
    view->OnSelected = [this](TkvGridView*) { ActViewUpdate(ActView); };
  }
  ActViewUpdate(ActView);
}

TFr_kv_ErrorsTable::~TFr_kv_ErrorsTable() = default;

TkvGridView* TFr_kv_ErrorsTable::CreateTableControl() { return new T_kv_ErrorsView(this); }

T_kv_ErrorsView* TFr_kv_ErrorsTable::GetErrorsView() const {
  return qobject_cast<T_kv_ErrorsView*>(TableControl());
}

TkvError* TFr_kv_ErrorsTable::GetSelectedError() const {
  T_kv_ErrorsView* view = GetErrorsView();
  return view ? view->GetSelectedError() : nullptr;
}

void TFr_kv_ErrorsTable::SetShowErrorOnDblClick(bool value) {
  if (T_kv_ErrorsView* view = GetErrorsView()) view->ShowErrorOnDblClick = value;
}

void TFr_kv_ErrorsTable::ClearTable() {
  if (T_kv_ErrorsView* view = GetErrorsView()) {
    view->ShowErrors(nullptr);
    view->setVisible(false);
  }
  ActViewUpdate(ActView);
}

void TFr_kv_ErrorsTable::LoadErrors(const TkvErrorList* list) {
  // Clearing first also settles a null list: nothing is loaded after it, and the grid stays hidden
  // with the view action's state already refreshed.
  ClearTable();
  T_kv_ErrorsView* view = GetErrorsView();
  if (!view) return;
  if (list) view->ShowErrors(list);
  view->setVisible(view->Items()->Count() > 0);
  ActViewUpdate(ActView);
}

void TFr_kv_ErrorsTable::ActViewExecute(TkvAction*) {
  if (TkvError* error = GetSelectedError()) error->GoToControl();
}

void TFr_kv_ErrorsTable::ActViewUpdate(TkvAction* sender) {
  // With no view or no selection GetSelectedError gives null and the action goes off.
  if (sender) sender->setEnabled(GetSelectedError() != nullptr);
}

void TFr_kv_ErrorsTable::ViewDetailsClick() {
  if (TkvError* error = GetSelectedError()) ShowErrorDetails(error);
}
