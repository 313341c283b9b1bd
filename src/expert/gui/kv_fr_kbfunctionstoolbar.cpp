/*
 * Turns a table of variables into category buttons and runs the pick that carries one button's
 * snippet into an editor. Rebuild reads the rows, makes a TFunctionInfo for each button and hands
 * the button a plain pointer to it, while FInfos keeps ownership. SetPick alone grabs and releases
 * the mouse and keyboard, so whatever destroys the buttons must call it with null first. The
 * grabbed events come back through the callbacks of Buttons to TryInsert, which asks the host
 * through OnCanInsert and passes it the text through OnInsertText.
 */
#include "expert/gui/kv_fr_kbfunctionstoolbar.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "core/kv_application.h"
#include "expert/gui/kv_categorybuttons.h"
#include "expert/gui/kv_fr_kbvariableedit.h"
#include "expert/kv_kbitems.h"
#include "expert/kv_kbrows.h"
#include "ui/kv_f_dbdialog.h"
#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_fr_tools.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

namespace kv_kbfunctionstoolbar_impl {

enum class TSnippet { IsDefined, Getter, Setter, DocPart };

// One heading of the list: which variables fall under it and which of their snippets the buttons
// insert.
struct TCategory {
  QString Caption;
  QString DataType;  // empty: every variable
  TSnippet Snippet;
};

// The order here is the order of the headings. Each data type adds one getter and one setter
// heading, so five types would give 1 + 5 + 5 + 1 = 12 entries. A variable can appear under
// several of them.
std::vector<TCategory> Categories() {
  std::vector<TCategory> list;
  list.push_back({SnippetFunctionName(KBIsDefinedSnippet), QString(), TSnippet::IsDefined});
  for (const TkvKBDataType& type : KBDataTypes)
    list.push_back({SnippetFunctionName(QString::fromUtf16(type.Getter)), QString::fromUtf16(type.Name), TSnippet::Getter});
  for (const TkvKBDataType& type : KBDataTypes)
    list.push_back({SnippetFunctionName(QString::fromUtf16(type.Setter)), QString::fromUtf16(type.Name), TSnippet::Setter});
  list.push_back({SnippetFunctionName(KBDocPartSnippet), QStringLiteral("DATE"), TSnippet::DocPart});
  return list;
}

QString SnippetOf(const T_kv_Variable* variable, TSnippet kind) {
  switch (kind) {
    case TSnippet::IsDefined: return variable->IsDefinedSnippet();
    case TSnippet::Getter: return variable->GetterSnippet();
    case TSnippet::Setter: return variable->SetterSnippet();
    case TSnippet::DocPart: return variable->FormatSnippet(KBDocPartSnippet);
  }
  return QString();
}

QString HintOf(const T_kv_Variable* variable) {
  QString hint = variable->GetName();
  // A description equal to the name is left out, as the hint would only say the same thing twice.
  if (!variable->Description.isEmpty() && variable->Description != variable->GetName())
    hint += QStringLiteral("\r\n\r\nОписание:\r\n") + variable->Description;
  return hint;
}

}  // namespace kv_kbfunctionstoolbar_impl

using namespace kv_kbfunctionstoolbar_impl;

TFunctionInfo::TFunctionInfo(const QString& text) : Text(text), FunctionName(SnippetFunctionName(text)) {}

const QMetaObject* TFr_kv_KnowledgeBaseFunctionsToolBar::VariableTableViewClass =
    &TFr_kv_KnowledgeBaseVariableTableView::staticMetaObject;

TFr_kv_KnowledgeBaseFunctionsToolBar::TFr_kv_KnowledgeBaseFunctionsToolBar(QWidget* parent)
    : TFr_kv_TitledControl(parent) {
  setObjectName(QStringLiteral("FunctionsToolBar"));
  SetTitle(QStringLiteral("Список функций"));
  Container->SetCaption(QString());

  ToolBarPanel = new QWidget(Container);
  ToolBarPanel->setObjectName(QStringLiteral("ToolBarPanel"));
  ToolBarPanel->setFixedHeight(KvScaled(26, this));
  auto* bar = new QHBoxLayout(ToolBarPanel);
  bar->setContentsMargins(KvScaled(2, this), 0, KvScaled(2, this), 0);
  bar->setSpacing(KvScaled(2, this));
  FilterText = new QLineEdit(ToolBarPanel);
  FilterText->setObjectName(QStringLiteral("FilterText"));
  bar->addWidget(FilterText, 1, Qt::AlignVCenter);
  ToolBar = new QWidget(ToolBarPanel);
  ToolBar->setObjectName(QStringLiteral("ToolBar"));
  auto* tools = new QHBoxLayout(ToolBar);
  tools->setContentsMargins(0, 0, 0, 0);
  tools->setSpacing(0);
  bar->addWidget(ToolBar, 0, Qt::AlignVCenter);

  // The action and button are references to the members, which the call fills in. The button's
  // name swaps the three-letter prefix: "ActReloadTable" gives "BtnReloadTable".
  auto makeAction = [&](TkvAction*& action, TkvToolButton*& button, const char* name, const QString& caption,
                        int image, void (TFr_kv_KnowledgeBaseFunctionsToolBar::*run)()) {
    action = new TkvAction(QString::fromLatin1(name), caption, caption, image, QKeySequence(), this);
    // run is captured by value because the handler outlives this call. Errors are shown here
    // rather than thrown on into the Qt event loop.
    action->OnExecute = [this, run](TkvAction*) { RunShowingErrors([&] { (this->*run)(); }); };
    button = new TkvToolButton(QStringLiteral("Btn") + QString::fromLatin1(name).mid(3), ToolBar);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(true);
    button->SetAction(action);
    button->setFixedSize(KvScaled(23, this), KvScaled(22, this));
    tools->addWidget(button);
  };
  makeAction(ActClearFilterText, BtnClearFilterText, "ActClearFilterText", QStringLiteral("Очистить фильтр"), 13,
             &TFr_kv_KnowledgeBaseFunctionsToolBar::ActClearFilterTextExecute);
  makeAction(ActEditVariablesTable, BtnEditVariablesTable, "ActEditVariablesTable",
             QStringLiteral("Редактировать таблицу переменных"), 1,
             &TFr_kv_KnowledgeBaseFunctionsToolBar::ActEditVariablesTableExecute);
  makeAction(ActReloadTable, BtnReloadTable, "ActReloadTable", QStringLiteral("Обновить таблицу переменных"), 4,
             &TFr_kv_KnowledgeBaseFunctionsToolBar::ActReloadTableExecute);

  Buttons = new TkvCategoryButtons(Container);
  Container->layout()->addWidget(ToolBarPanel);
  Container->layout()->addWidget(Buttons);
  Buttons->OnButtonClicked = [this](TkvCategoryButtonItem* item) { ButtonClicked(item); };
  Buttons->OnMouseDown = [this](const QPoint& p) { return ButtonsMouseDown(p); };
  Buttons->OnMouseMove = [this](const QPoint& p) { return ButtonsMouseMove(p); };
  Buttons->OnKeyDown = [this](QKeyEvent* e) { return ButtonsKeyDown(e); };
  // textChanged also fires for changes made by code, so clearing the text rebuilds the list with
  // no further call.
  connect(FilterText, &QLineEdit::textChanged, this, [this] { FilterTextChange(); });
  UpdateActions();
}

TFr_kv_KnowledgeBaseFunctionsToolBar::~TFr_kv_KnowledgeBaseFunctionsToolBar() {
  SetPick(nullptr);
  // The callbacks hold this object, so they are dropped before Clear can set any of them off.
  Buttons->OnButtonClicked = nullptr;
  Buttons->OnMouseDown = nullptr;
  Buttons->OnMouseMove = nullptr;
  Buttons->OnKeyDown = nullptr;
  // Buttons go before FInfos because their Data points into it.
  Buttons->Clear();
  FInfos.clear();
}

void TFr_kv_KnowledgeBaseFunctionsToolBar::SetVariables(T_kv_VariableTable* table) {
  if (table == FVariables) return;
  FVariables = table;
  if (table && !table->GetActive()) {
    TkvCursorScope busy;
    table->Open(false);
  }
  UpdateActions();
  Rebuild(true);
}

void TFr_kv_KnowledgeBaseFunctionsToolBar::Rebuild(bool notify) {
  // The picked item is about to be destroyed by Clear, and FPick must not outlive it.
  SetPick(nullptr);
  const QString filter = FilterText->text();
  Buttons->BeginUpdate();
  try {
    Buttons->Clear();
    FInfos.clear();
    if (FVariables && FVariables->GetActive()) {
      for (const TCategory& kind : Categories()) {
        // Created at the first matching variable, so a heading without variables never appears.
        TkvButtonCategory* category = nullptr;
        for (int i = 0; i < FVariables->GetCount(); ++i) {
          const T_kv_Variable* variable = FVariables->Variable(i);
          if (!kind.DataType.isEmpty() && !KbSameText(kind.DataType, variable->DataType())) continue;
          // The filter matches any part of the name in any letter case: "age" keeps both "Age" and
          // "PackageCount".
          if (!filter.isEmpty() && !variable->GetName().contains(filter, Qt::CaseInsensitive)) continue;
          if (!category) {
            category = Buttons->AddCategory(kind.Caption);
            // Without a filter the headings start folded; with one they start open, so the matches
            // can be seen at once.
            category->Collapsed = filter.isEmpty();
          }
          // Each info is allocated on its own, so the pointer given to the button stays valid
          // while the vector grows. It holds text rather than the row, so a later reload of the
          // table leaves it intact.
          FInfos.push_back(std::make_unique<TFunctionInfo>(SnippetOf(variable, kind.Snippet)));
          Buttons->AddItem(category, variable->GetName(), HintOf(variable), FInfos.back().get());
        }
      }
    }
  } catch (...) {
    // Balances BeginUpdate on the failing path too, or the button list would stay in its updating
    // state.
    Buttons->EndUpdate();
    throw;
  }
  Buttons->EndUpdate();
  // The host is told only after the update has ended and the list is complete. Typing in the
  // filter passes false, since the variables themselves have not changed.
  if (notify && OnListRebuilt) OnListRebuilt();
}

void TFr_kv_KnowledgeBaseFunctionsToolBar::ButtonClicked(TkvCategoryButtonItem* item) { SetPick(item); }

void TFr_kv_KnowledgeBaseFunctionsToolBar::SetPick(TkvCategoryButtonItem* item) {
  if (item == FPick) return;
  QWidget* canvas = Buttons->Canvas();
  // Moving from one picked item to another keeps the grab and the cursor. Picking A, then B, then
  // null pushes one override cursor and pops one, which keeps Qt's cursor stack balanced.
  const bool wasPicking = FPick != nullptr;
  FPick = item;
  if (item && !wasPicking) {
    canvas->setFocus(Qt::OtherFocusReason);
    // With the grabs, Qt sends clicks and keys to the canvas even when the pointer is over an
    // editor, which lets the pick see the click that ends it.
    canvas->grabMouse();
    canvas->grabKeyboard();
    QGuiApplication::setOverrideCursor(QCursor(Qt::ForbiddenCursor));
  } else if (!item && wasPicking) {
    canvas->releaseKeyboard();
    canvas->releaseMouse();
    QGuiApplication::restoreOverrideCursor();
  }
  UpdateActions();
}

QWidget* TFr_kv_KnowledgeBaseFunctionsToolBar::ControlAt(const QPoint& screenPoint) const {
  QWidget* control = QApplication::widgetAt(screenPoint);
  // A widget of another window, such as a second editor, counts as no control.
  return control && control->window() == window() ? control : nullptr;
}

bool TFr_kv_KnowledgeBaseFunctionsToolBar::TryInsert(const QPoint& screenPoint, bool probe) {
  if (!FPick) return false;
  QWidget* control = ControlAt(screenPoint);
  if (!control) return false;
  const bool accepted = OnCanInsert && OnCanInsert(control);
  // A refusal or a probe leaves the pick running; ending it after a refused click is the caller's
  // part.
  if (!accepted || probe) return accepted;
  try {
    const auto* info = static_cast<const TFunctionInfo*>(FPick->Data);
    if (info && OnInsertText) OnInsertText(control, info->Text, control->mapFromGlobal(screenPoint));
    // the focus moves once the click that ends the pick is done with
    // a text view's viewport gives the focus to the view itself
    auto* area = qobject_cast<QAbstractScrollArea*>(control->parentWidget());
    // The call is queued, so the widget may be deleted before it runs; QPointer then turns null
    // and the focus stays where it is.
    QPointer<QWidget> target(area && area->viewport() == control ? area : control);
    QMetaObject::invokeMethod(
        this, [target] { if (target) target->setFocus(Qt::MouseFocusReason); }, Qt::QueuedConnection);
  } catch (...) {
    // A failed insertion must end the pick as well, so that the mouse and keyboard are free before
    // the caller shows the error.
    SetPick(nullptr);
    throw;
  }
  SetPick(nullptr);
  return true;
}

void TFr_kv_KnowledgeBaseFunctionsToolBar::UpdateActions() {
  // All three actions lead to a rebuild, which would end a running pick, so they are disabled
  // until it is over.
  const bool idle = !FPick;
  ActClearFilterText->setEnabled(idle && !FilterText->text().isEmpty());
  ActEditVariablesTable->setEnabled(idle && FVariables);
  ActReloadTable->setEnabled(idle && FVariables);
}

void TFr_kv_KnowledgeBaseFunctionsToolBar::FilterTextChange() {
  UpdateActions();
  Rebuild(false);
}

void TFr_kv_KnowledgeBaseFunctionsToolBar::ActClearFilterTextExecute() {
  FilterText->clear();
  UpdateActions();
}

void TFr_kv_KnowledgeBaseFunctionsToolBar::ActEditVariablesTableExecute() {
  if (!FVariables) return;
  ViewTable(VariableTableViewClass ? VariableTableViewClass : &TFr_kv_DataBaseTableView::staticMetaObject, FVariables,
            false);
  // The dialog may have changed the variables, so the buttons are made anew from the table.
  Rebuild(true);
  UpdateActions();
}

void TFr_kv_KnowledgeBaseFunctionsToolBar::ActReloadTableExecute() {
  if (!FVariables) return;
  {
    TkvCursorScope busy;
    FVariables->Refresh();
  }
  Rebuild(true);
  UpdateActions();
}

bool TFr_kv_KnowledgeBaseFunctionsToolBar::ButtonsKeyDown(QKeyEvent* event) {
  // Returning false leaves the key to the caller; during a pick only Escape is taken.
  if (!FPick || event->key() != Qt::Key_Escape) return false;
  SetPick(nullptr);
  return true;
}

bool TFr_kv_KnowledgeBaseFunctionsToolBar::ButtonsMouseMove(const QPoint& screenPoint) {
  if (!FPick) return false;
  bool accepted = false;
  // If the probe throws, accepted stays false and the forbidden cursor is shown.
  RunShowingErrors([&] { accepted = TryInsert(screenPoint, true); });
  // Replaces the cursor SetPick pushed instead of pushing another, so its single restore is
  // enough.
  QGuiApplication::changeOverrideCursor(QCursor(accepted ? Qt::DragMoveCursor : Qt::ForbiddenCursor));
  return true;
}

bool TFr_kv_KnowledgeBaseFunctionsToolBar::ButtonsMouseDown(const QPoint& screenPoint) {
  if (!FPick) return false;
  RunShowingErrors([&] { TryInsert(screenPoint, false); });
  // Ends the pick after a refused click. After an insertion FPick is already null and this does
  // nothing.
  SetPick(nullptr);
  return true;
}
