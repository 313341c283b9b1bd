/*
 * Builds a split frame, fields and server verdicts on the left and the functions toolbar on the
 * right, and routes the toolbar's text into the registered text controls. Registration fills
 * FTargets, the one list that insertion, the variable names and the read-only state go through, so
 * editors have to be registered before FinishSetup applies the state. SetObject keeps FRowLock in
 * step with the row being edited.
 */
#include "expert/gui/kv_fr_kbalgorithmedit.h"

#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QStringList>
#include <QTextCursor>
#include <QVBoxLayout>

#include "expert/gui/kv_fr_kbfunctionstoolbar.h"
#include "expert/kv_kbcatalogue.h"
#include "expert/kv_kbitems.h"
#include "expert/kv_kblabels.h"
#include "expert/kv_knowledgebase.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_sqledit.h"
#include "ui/kv_sqlhighlighter.h"
#include "ui/kv_uiscale.h"

TFr_kv_KnowledgeBaseAlgorithmEdit::TFr_kv_KnowledgeBaseAlgorithmEdit(QWidget* parent) : TFr_kv_DataBaseItemEdit(parent) {
  QWidget* content = ContainerWidget();
  // the algorithm editors share the free height
  content->layout()->setAlignment(Qt::Alignment());

  auto* left = new QWidget(this);
  left->setObjectName(QStringLiteral("AlgorithmPanel"));
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->setSpacing(0);
  // The inherited container moves from the frame's own layout into the left panel, so that the
  // splitter can hold it beside the toolbar.
  layout()->removeWidget(Container());
  Container()->setParent(left);
  leftLayout->addWidget(Container(), 1);

  ErrorsPanel = new QWidget(left);
  ErrorsPanel->setObjectName(QStringLiteral("ErrorsPanel"));
  auto* errors = new QVBoxLayout(ErrorsPanel);
  errors->setContentsMargins(KvScaled(4, this), KvScaled(2, this), KvScaled(4, this), KvScaled(2, this));
  errors->setSpacing(0);
  ErrorsCaption = new QLabel(QStringLiteral("Ошибки в исходных данных"), ErrorsPanel);
  ErrorsCaption->setObjectName(QStringLiteral("ErrorsCaption"));
  QFont bold = ErrorsCaption->font();
  bold.setBold(true);
  ErrorsCaption->setFont(bold);
  errors->addWidget(ErrorsCaption);
  leftLayout->addWidget(ErrorsPanel, 0);
  IsUsed = new TFr_kv_CheckBox(ErrorsPanel);
  IsUsed->setObjectName(QStringLiteral("IsUsed"));
  IsUsed->SetTitle(QStringLiteral("Внедрено:"));
  errors->addWidget(IsUsed);

  ToolBar = new TFr_kv_KnowledgeBaseFunctionsToolBar(this);
  ToolBar->setMinimumWidth(KvScaled(200, this));
  Splitter = new QSplitter(Qt::Horizontal, this);
  Splitter->setObjectName(QStringLiteral("Splitter"));
  Splitter->setChildrenCollapsible(false);
  Splitter->addWidget(left);
  Splitter->addWidget(ToolBar);
  // Width gained by a resize goes to the fields; the toolbar keeps its own.
  Splitter->setStretchFactor(0, 1);
  Splitter->setStretchFactor(1, 0);
  Splitter->setSizes({KvScaled(600, this), KvScaled(250, this)});
  layout()->addWidget(Splitter);

  ToolBar->OnCanInsert = [this](QWidget* control) { return CanInsert(control); };
  ToolBar->OnInsertText = [this](QWidget* control, const QString& text, const QPoint& point) {
    InsertText(control, text, point);
  };
  ToolBar->OnListRebuilt = [this] { ListRebuilt(); };
  resize(KvScaled(900, this), KvScaled(600, this));
}

TFr_kv_KnowledgeBaseAlgorithmEdit::~TFr_kv_KnowledgeBaseAlgorithmEdit() {
  // the row goes out of the frame before the hold on its table ends
  SetObject(nullptr);
  // The toolbar is a child widget, deleted only after this body by QWidget's destructor. Its
  // callbacks capture this, so they are dropped while the object is still whole.
  ToolBar->OnCanInsert = nullptr;
  ToolBar->OnInsertText = nullptr;
  ToolBar->OnListRebuilt = nullptr;
}

void TFr_kv_KnowledgeBaseAlgorithmEdit::PrepareHighlighter(T_kv_SQLHighlighter* highlighter) {
  if (!highlighter) return;
  // the placeholder must be known before the templates are parsed
  highlighter->SetVarNamesExArgName(KBVarName);
  QStringList templates;
  FillFunctionSnippets(&templates, true);
  highlighter->SetFunctionNames(templates);
}

TFr_kv_EditSQL* TFr_kv_KnowledgeBaseAlgorithmEdit::AddAlgorithmEditor(const QString& name, const QString& title,
                                                                      bool required) {
  QWidget* content = ContainerWidget();
  auto* editor = new TFr_kv_EditSQL(content);
  editor->setObjectName(name);
  editor->SetTitle(title);
  editor->SetRequired(required);
  editor->setMinimumHeight(KvScaled(90, this));
  if (auto* box = qobject_cast<QBoxLayout*>(content->layout()))
    box->addWidget(editor, 1);
  else
    content->layout()->addWidget(editor);
  RegisterAlgorithmEditor(editor);
  return editor;
}

void TFr_kv_KnowledgeBaseAlgorithmEdit::RegisterAlgorithmEditor(TFr_kv_EditSQL* editor) {
  if (!editor) return;
  // A target with its Editor set is written through InsertTextAt; RegisterAlgorithmText leaves
  // Editor null, and then InsertText and ReadOnlyChanged work on the text control directly.
  FTargets.push_back({editor->SqlEditor(), editor->Highlighter(), editor});
  PrepareHighlighter(editor->Highlighter());
}

void TFr_kv_KnowledgeBaseAlgorithmEdit::RegisterAlgorithmText(QPlainTextEdit* text, T_kv_SQLHighlighter* highlighter) {
  if (!text) return;
  FTargets.push_back({text, highlighter, nullptr});
  PrepareHighlighter(highlighter);
}

TFr_kv_CheckBox* TFr_kv_KnowledgeBaseAlgorithmEdit::AddErrorCheck(const QString& name, const QString& title) {
  auto* check = new TFr_kv_CheckBox(ErrorsPanel);
  check->setObjectName(name);
  check->SetTitle(title);
  auto* box = static_cast<QBoxLayout*>(ErrorsPanel->layout());
  // New boxes go in just before IsUsed, so they stand in the order of the calls with IsUsed last.
  box->insertWidget(box->indexOf(IsUsed), check);
  FErrorChecks.push_back(check);
  // Widths are measured again over all boxes, since a new caption may be the widest: fitted widths
  // of 60, 90 and 140 give every box 140.
  int width = IsUsed->FitCaptionWidth(0);
  for (TFr_kv_CheckBox* c : FErrorChecks) width = std::max(width, c->FitCaptionWidth(0));
  IsUsed->SetTitleWidth(width);
  for (TFr_kv_CheckBox* c : FErrorChecks) c->SetTitleWidth(width);
  return check;
}

// Called from a descendant's constructor, this reaches the override of the class under
// construction, not one of a class derived further.
void TFr_kv_KnowledgeBaseAlgorithmEdit::FinishSetup() { ReadOnlyChanged(); }

// A QPlainTextEdit shows its text in a separate viewport widget, so either of the two may be the
// control passed in; both lead to the same text control.
QPlainTextEdit* TFr_kv_KnowledgeBaseAlgorithmEdit::TargetText(QWidget* control) const {
  if (!control) return nullptr;
  for (const TTarget& target : FTargets)
    if (control == target.Text || control == target.Text->viewport()) return target.Text;
  return nullptr;
}

bool TFr_kv_KnowledgeBaseAlgorithmEdit::CanInsert(QWidget* control) const {
  return !ReadOnly() && TargetText(control) != nullptr;
}

void TFr_kv_KnowledgeBaseAlgorithmEdit::InsertText(QWidget* control, const QString& text, const QPoint& point) {
  QPlainTextEdit* edit = TargetText(control);
  if (!edit || ReadOnly()) return;
  // cursorForPosition needs viewport coordinates. With the viewport at (1, 1) inside the control,
  // a point (11, 21) given for the control becomes (10, 20).
  const QPoint viewportPoint = control == edit->viewport() ? point : edit->viewport()->mapFrom(edit, point);
  for (const TTarget& target : FTargets)
    if (target.Text == edit) {
      if (target.Editor) {
        target.Editor->InsertTextAt(viewportPoint, text);
      } else if (!edit->isReadOnly()) {
        // The text goes in at the point, not at the caret; this cursor has no selection, so
        // nothing is replaced. Setting it back leaves the caret behind the inserted text.
        QTextCursor cursor = edit->cursorForPosition(viewportPoint);
        cursor.insertText(text);
        edit->setTextCursor(cursor);
      }
      return;
    }
}

void TFr_kv_KnowledgeBaseAlgorithmEdit::ListRebuilt() {
  QStringList names;
  T_kv_VariableTable* variables = KnowledgeBase()->Variables();
  // An inactive table still sends an empty list to the highlighters instead of skipping them.
  if (variables->GetActive()) variables->GetNames(&names);
  for (const TTarget& target : FTargets)
    if (target.Highlighter) target.Highlighter->SetVariableNamesEx(names);
}

void TFr_kv_KnowledgeBaseAlgorithmEdit::ShowVariables() { ToolBar->SetVariables(KnowledgeBase()->Variables()); }

// The short circuit lets an entry that is not deployed pass without a question.
bool TFr_kv_KnowledgeBaseAlgorithmEdit::ConfirmChange(bool deployed) { return !deployed || ConfirmDeployedChange(); }

void TFr_kv_KnowledgeBaseAlgorithmEdit::SetObject(const TkvEditObject& object) {
  // the new row is held before the old one is let go: a waiting reset of a table they
  // share must not free the new row
  std::unique_ptr<TkvKbRowEditLock> previous = std::move(FRowLock);
  try {
    TFr_kv_DataBaseItemEdit::SetObject(object);
  } catch (...) {
    // After a failure the hold is taken on whatever item the frame has now, so the frame does not
    // go on without one.
    FRowLock = std::make_unique<TkvKbRowEditLock>(GetItem());
    throw;
  }
  // GetItem() is read only after the inherited call, so it gives the new row. The old hold ends
  // when `previous` goes out of scope: going from row A to row B, B is held first and A is
  // released after.
  FRowLock = std::make_unique<TkvKbRowEditLock>(GetItem());
}

void TFr_kv_KnowledgeBaseAlgorithmEdit::ReadOnlyChanged() {
  // The general pass has to come first: the check boxes are set read-only after it, so an editable
  // frame does not open the server's verdicts to the user.
  SetDynamicControlsReadOnly(this, ReadOnly(), true);
  for (const TTarget& target : FTargets)
    if (!target.Editor) target.Text->setReadOnly(ReadOnly());
  for (TFr_kv_CheckBox* check : FErrorChecks) check->SetReadOnly(true);
  IsUsed->SetReadOnly(true);
}
