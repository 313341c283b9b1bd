/*
 * Builds the editor for a question and converts between what the user enters and the answer text.
 * CreateAnswerView picks a view by the type keyword and hands it the condition as its restriction.
 * TAnswerView carries the common course: loading options, delayed focus, submitting on Enter and
 * collecting errors, while the derived views supply the editor, the text form of the answer and
 * further checks. Set the options before the answer: option lists can only tick rows that exist,
 * and in the text edits the options overwrite the content.
 */
#include "expert/gui/kv_answerviews.h"

#include "expert/gui/kv_fr_esfrcalculatorbase.h"

#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "core/kv_errorlist.h"
#include "expert/kv_esanswertext.h"
#include "expert/kv_kbitems.h"
#include "platform/sysutils.h"
#include "ui/data/kv_dynvalue.h"
#include "ui/data/kv_prologparser.h"
#include "ui/kv_checklistbox.h"
#include "ui/kv_dyncontrol.h"
#include "ui/kv_fr_customeditor.h"
#include "ui/kv_fr_date.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_uiscale.h"

namespace {

const QString kNoAnswer = QStringLiteral("Введите ответ на вопрос.");

// An answer the server keeps apostrophe-quoted, as the views write it.
QString Unquoted(const QString& text) { return TkvPrologParser::DequotedStr(text.trimmed(), u'\''); }

}  // namespace

// ---------------------------------------------------------------- TAnswerView

TAnswerView::TAnswerView(QWidget* owner) : TkvAnswerEditor(owner) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  FContent = new QWidget(this);
  auto* layout = new QVBoxLayout(FContent);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  setWidget(FContent);
}

void TAnswerView::SetOptions(const QString& options) {
  // Setting the same options again changes nothing, so what the user has entered stays. New
  // options first clear the old ones, because filling a list appends to it.
  if (options == FOptions) return;
  ClearOptions();
  FOptions = options;
  FillOptions(options);
}

void TAnswerView::SetRestriction(const QString& restriction) {
  if (restriction == FRestriction) return;
  FRestriction = restriction;
  RestrictionChanged();
}

// While the view is hidden the request is only noted, and showEvent carries it out once. Calling
// FocusEditor at once would lose it in the option lists, which ignore focus while not visible.
void TAnswerView::FocusAnswer() {
  if (isVisible()) {
    FFocusPending = false;
    FocusEditor();
  } else {
    FFocusPending = true;
  }
}

void TAnswerView::showEvent(QShowEvent* event) {
  TkvAnswerEditor::showEvent(event);
  if (!FFocusPending) return;
  FFocusPending = false;
  FocusEditor();
}

// Null means the answer passed; otherwise the caller owns a list with at least one error.
std::unique_ptr<TkvErrorList> TAnswerView::ValidateAnswer() {
  auto errors = std::make_unique<TkvErrorList>();
  Validate(errors.get());
  if (errors->Count() == 0) return nullptr;
  return errors;
}

// The common rule that an answer must not be empty. Overrides call it first and then add their own
// checks.
void TAnswerView::Validate(TkvErrorList* errors) {
  if (GetAnswer().isEmpty()) errors->AddError(kNoAnswer, 4);
}

// No check runs here; ValidateAnswer is a separate call.
void TAnswerView::DoAnswer() {
  if (OnSubmit) OnSubmit();
}

// Key presses go to the widget with the focus, so pass the inner editor that takes the typing, not
// the frame around it.
void TAnswerView::WatchEnter(QWidget* editor) { editor->installEventFilter(this); }

bool TAnswerView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      DoAnswer();
      // The key is consumed, so the editor does not also act on it.
      return true;
    }
  }
  return TkvAnswerEditor::eventFilter(watched, event);
}

void TAnswerView::wheelEvent(QWheelEvent* event) {
  // whole notches of 120 move 20 pixels; a positive delta scrolls up
  const int pixels = event->angleDelta().y() / 120 * 20;
  // The division comes first and drops the remainder: a delta of 240 gives 40 pixels, -120 gives
  // -20, and 60 gives 0, which is left to the base class.
  if (pixels == 0) return TkvAnswerEditor::wheelEvent(event);
  verticalScrollBar()->setValue(verticalScrollBar()->value() - pixels);
  event->accept();
}

// ---------------------------------------------------------------- edits

TAnswerEdit::TAnswerEdit(QWidget* owner) : TAnswerView(owner) {
  FEdit = new TFr_kv_Edit(Content());
  FEdit->setObjectName(QStringLiteral("Edit"));
  FEdit->Title()->setText(QStringLiteral("Значение:"));
  FEdit->SetTitleWidth(KvScaled(100, this));
  Content()->layout()->addWidget(FEdit);
  // The stretch takes the spare height and keeps the edit at the top. The cast holds because the
  // TAnswerView constructor gives Content a QVBoxLayout.
  static_cast<QVBoxLayout*>(Content()->layout())->addStretch(1);
  WatchEnter(FEdit->Edit());
}

QString TAnswerEdit::GetAnswer() const { return FEdit->GetText(); }
void TAnswerEdit::SetAnswer(const QString& answer) { FEdit->SetText(answer); }

void TAnswerEdit::Validate(TkvErrorList* errors) {
  TAnswerView::Validate(errors);
  // An empty text has already been reported by the base check, so testing its format as well could
  // add a second error for the same cause.
  if (!FEdit->GetReadOnly() && !FEdit->GetText().isEmpty()) FEdit->Validate(errors, true);
}

void TAnswerEdit::FocusEditor() { FEdit->Edit()->setFocus(); }
// The options of a text question serve as its preset text and replace what the edit holds.
void TAnswerEdit::FillOptions(const QString& options) { FEdit->SetText(AnswerOptionsToText(options)); }

namespace {

// The sign restriction of the numeric views as limits on the edit.
template <class L>
void ApplySignRestriction(L& limits, const QString& restriction) {
  // Old limits go first, so an empty or unknown restriction leaves the value unlimited and
  // changing ">0" to "<0" does not keep both bounds. The comparison is exact apart from outer
  // blanks: "<0" sets an exclusive upper limit of 0, so -1 fits and 0 does not.
  limits.ClearLower();
  limits.ClearUpper();
  limits.MessageText.clear();
  const QString r = restriction.trimmed();
  if (r == u"<0") {
    limits.SetUpper(0);
    limits.UpperInclusive = false;
  } else if (r == u"<=0") {
    limits.SetUpper(0);
    limits.UpperInclusive = true;
  } else if (r == u">0") {
    limits.SetLower(0);
    limits.LowerInclusive = false;
  } else if (r == u">=0") {
    limits.SetLower(0);
    limits.LowerInclusive = true;
  }
}

}  // namespace

TAnswerEditInt::TAnswerEditInt(QWidget* owner) : TAnswerEdit(owner) { FEdit->SetValueKind(1); }
void TAnswerEditInt::RestrictionChanged() { ApplySignRestriction(FEdit->IntLimits(), Restriction()); }

TAnswerEditFloat::TAnswerEditFloat(QWidget* owner) : TAnswerEdit(owner) { FEdit->SetValueKind(2); }
void TAnswerEditFloat::RestrictionChanged() { ApplySignRestriction(FEdit->DoubleLimits(), Restriction()); }

// ---------------------------------------------------------------- option lists

TAnswerStringsView::TAnswerStringsView(QWidget* owner) : TAnswerView(owner) {
  FList = new TkvCheckListBox(Content());
  FList->setObjectName(QStringLiteral("List"));
  FList->SetWordWrap(true);
  Content()->layout()->addWidget(FList);
  WatchEnter(FList);
}

bool TAnswerStringsView::IsOptionChecked(int index) const { return FList->IsChecked(index); }
void TAnswerStringsView::SetOptionChecked(int index, bool state) { FList->SetChecked(index, state); }

void TAnswerStringsView::SetAnswer(const QString& answer) {
  // Ticks from an earlier answer would otherwise mix with the new ones.
  for (int i = 0; i < FList->count(); ++i) FList->SetChecked(i, false);
  for (int number : AnswerOptionNumbers(answer, static_cast<int>(FOptionList.size()))) {
    // Option numbers count from 1 and rows from 0, so the numbers 1 and 3 tick rows 0 and 2.
    if (number <= FList->count()) FList->SetChecked(number - 1, true);
  }
}

// The texts and the rows are emptied together, since an option number refers to the same position
// in both.
void TAnswerStringsView::ClearOptions() {
  FOptionList.clear();
  FList->clear();
}

void TAnswerStringsView::FocusEditor() {
  if (FList->isVisible() && FList->focusPolicy() != Qt::NoFocus) FList->setFocus();
}

void TAnswerStringsView::FillOptions(const QString& options) {
  ParseAnswerOptions(options, FOptionList);
  FList->addItems(FOptionList);
}

TAnswerCheckGroup::TAnswerCheckGroup(QWidget* owner) : TAnswerStringsView(owner) {
  FList->SetCheckMode(kvmCheckBox);
}

// Ticked rows 0 and 2 give "{1,3}". With nothing ticked the result is an empty text rather than
// "{}", so that the base check reports a missing answer.
QString TAnswerCheckGroup::GetAnswer() const {
  QStringList numbers;
  for (int i = 0; i < FList->count(); ++i)
    if (FList->IsChecked(i)) numbers.append(QString::number(i + 1));
  if (numbers.isEmpty()) return QString();
  return QStringLiteral("{") + numbers.join(u',') + QStringLiteral("}");
}

TAnswerRadioGroup::TAnswerRadioGroup(QWidget* owner) : TAnswerStringsView(owner) {
  FList->SetCheckMode(kvmRadioButton);
}

// A single choice is written as a bare number from 1, without braces; no choice gives an empty
// text.
QString TAnswerRadioGroup::GetAnswer() const {
  for (int i = 0; i < FList->count(); ++i)
    if (FList->IsChecked(i)) return QString::number(i + 1);
  return QString();
}

// ---------------------------------------------------------------- date

TAnswerDate::TAnswerDate(QWidget* owner) : TAnswerView(owner) {
  FPicker = new TFr_kv_DateTimePicker(Content());
  FPicker->setObjectName(QStringLiteral("Picker"));
  FPicker->Title()->setText(QStringLiteral("Дата:"));
  FPicker->SetTitleWidth(KvScaled(100, this));
  Content()->layout()->addWidget(FPicker);
  static_cast<QVBoxLayout*>(Content()->layout())->addStretch(1);
  WatchEnter(FPicker->Edit());
}

// Day and month are padded to two digits. The apostrophes belong to the answer text, and SetAnswer
// strips them on the way back.
QString TAnswerDate::GetAnswer() const {
  return QStringLiteral("'") + FPicker->Edit()->date().toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral("'");
}

void TAnswerDate::SetAnswer(const QString& answer) {
  try {
    FPicker->SetDateText(Unquoted(answer));
  } catch (const std::exception&) {
    // An answer the picker cannot read is replaced by an empty text, so the exception does not
    // reach the caller.
    FPicker->SetDateText(QString());
  }
}

void TAnswerDate::FocusEditor() { FPicker->Edit()->setFocus(); }

// ---------------------------------------------------------------- dynamic form

TAnswerDynamicForm::TAnswerDynamicForm(QWidget* owner) : TAnswerView(owner), FControl(new TkvDynamicControl()) {
  FControl->SetParent(Content());
}

// The control is deleted here, before the base destructors run, so Content still exists while it
// goes.
TAnswerDynamicForm::~TAnswerDynamicForm() { delete FControl; }

void TAnswerDynamicForm::FillOptions(const QString& options) {
  FControl->LoadFromText(Unquoted(options));
  FControl->SetParent(Content());
  // The loaded controls are not added to Content's layout here, so their height has to be set by
  // hand; without it the scroll area would not know how far to scroll.
  Content()->setMinimumHeight(FControl->NextTop());
}

// The entered values are gathered in a TkvDynValue and returned as its text. SetAnswer goes the
// opposite way with the same flag.
QString TAnswerDynamicForm::GetAnswer() const {
  TkvDynValue item;
  FControl->WriteValues(&item, true);
  return item.GetText();
}

void TAnswerDynamicForm::SetAnswer(const QString& answer) {
  TkvDynValue item;
  item.SetText(Unquoted(answer));
  FControl->ReadValues(&item, true);
}

void TAnswerDynamicForm::SetContext(TkvCalculationDataRecord* context) { FControl->LoadCalculationData(context); }
void TAnswerDynamicForm::WriteContext(TkvCalculationDataRecord* context) { FControl->SaveCalculationData(context); }

// Errors add up from three sources: the empty answer, the controls on Content and the calculators
// among the child objects. isHidden asks about the calculator itself and not its parents, so one
// on a form that is not on screen is still checked.
void TAnswerDynamicForm::Validate(TkvErrorList* errors) {
  TAnswerView::Validate(errors);
  CheckDynamicControls(Content(), errors, true, true);
  // a calculator's own rules lie beside its editors' (a stale result among them)
  for (int i = 0; i < FControl->ChildCount(); ++i)
    if (auto* calculator = qobject_cast<Tfr_kv_EsFRCalculatorBase*>(FControl->GetChildObject(i)))
      if (!calculator->isHidden()) calculator->ValidateOwn(errors);
}

// ---------------------------------------------------------------- factory

TAnswerView* CreateAnswerView(const QString& answerType, QWidget* owner) {
  // Case and outer blanks do not matter, but the keyword must match as a whole. An unknown one
  // gives null, which callers must expect.
  const QString keyword = QuestionTypeBase(answerType).trimmed().toUpper();
  TAnswerView* view = nullptr;
  if (keyword == u"EDIT")
    view = new TAnswerEdit(owner);
  else if (keyword == u"EDIT_INT")
    view = new TAnswerEditInt(owner);
  else if (keyword == u"EDIT_FLOAT")
    view = new TAnswerEditFloat(owner);
  else if (keyword == u"RADIO_GROUP")
    view = new TAnswerRadioGroup(owner);
  else if (keyword == u"CHECK_GROUP")
    view = new TAnswerCheckGroup(owner);
  else if (keyword == u"EDIT_DATE")
    view = new TAnswerDate(owner);
  else if (keyword == u"DYNAMIC_FORM")
    view = new TAnswerDynamicForm(owner);
  // Set only after construction, because RestrictionChanged is overridden and a call from a base
  // constructor would not reach the numeric views. An EDIT_INT question with the condition ">0"
  // thus gets an edit whose limits exclude 0.
  if (view) view->SetRestriction(QuestionTypeCondition(answerType));
  return view;
}
