/*
 * Shows one question at a time above an editor made for its answer type, and sends the user's
 * confirmation back through the save action. ShowQuestion loads the HTML, lets SetAnswerType keep
 * or replace the editor, then fills it. FAnswerType and FAnswerView change together: an empty type
 * means there is no editor, and the methods that read or check the answer allow for that. The
 * editors come from a process-wide factory, which has to be installed before the first question
 * with an answer type is shown.
 */
#include "calc/gui/kv_fr_esquestionview.h"

#include <QLayout>
#include <QPointer>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/kv_errorlist.h"
#include "core/kv_mainthread.h"
#include "platform/sysutils.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_fr_titled.h"
#include "ui/kv_fr_tools.h"
#include "ui/kv_htmlview.h"
#include "ui/kv_uiscale.h"

namespace {

// A local static is created on the first call, so the slot can be used whatever the order in which
// other files' statics are initialised. It holds an empty function until a factory is set.
TkvAnswerEditorFactory& FactorySlot() {
  static TkvAnswerEditorFactory factory;
  return factory;
}

const QString kUnknownAnswerType = QStringLiteral("Не удалось распознать тип ответа '%s'");

}  // namespace

// Setting another factory leaves an editor already on screen alone; the new one is asked at the
// next change of answer type.
void SetKvAnswerEditorFactory(TkvAnswerEditorFactory factory) { FactorySlot() = std::move(factory); }
const TkvAnswerEditorFactory& KvAnswerEditorFactory() { return FactorySlot(); }

TFr_kv_EsQuestionView::TFr_kv_EsQuestionView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Fr_kv_EsQuestionView"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  Splitter = new QSplitter(Qt::Vertical, this);
  Splitter->setObjectName(QStringLiteral("Splitter"));
  Splitter->setHandleWidth(KvScaled(5, this));
  Splitter->setChildrenCollapsible(false);
  Question = new TFr_kv_TitledControl(Splitter);
  Question->setObjectName(QStringLiteral("Question"));
  Question->SetTitle(QStringLiteral("Вопрос"));
  FHtmlView = new TkvHTMLView(Question->Container);
  Question->Container->layout()->addWidget(FHtmlView);
  AnswerControl = new TFr_kv_TitledControl(Splitter);
  AnswerControl->setObjectName(QStringLiteral("AnswerControl"));
  AnswerControl->SetTitle(QStringLiteral("Ответ"));
  Splitter->addWidget(Question);
  Splitter->addWidget(AnswerControl);
  // Index 1 is the answer pane, so extra height goes to it when the view grows.
  Splitter->setStretchFactor(1, 1);
  Splitter->setSizes({KvScaled(200, this), KvScaled(200, this)});
  layout->addWidget(Splitter, 1);

  NavigationPanel = new QWidget(this);
  NavigationPanel->setObjectName(QStringLiteral("NavigationPanel"));
  NavigationPanel->setFixedHeight(KvScaled(25, this));
  layout->addWidget(NavigationPanel);

  ActSave = new TkvAction(QStringLiteral("ActSave"), QStringLiteral("Ответить"),
                          QStringLiteral("Сохранить ответ на вопрос"), -1, QKeySequence(Qt::CTRL | Qt::Key_S), this);
  ActPrevios = new TkvAction(QStringLiteral("ActPrevios"), QStringLiteral("Назад"),
                             QStringLiteral("Перейти к предыдущему  вопросу из списка пройденных"), -1,
                             QKeySequence(Qt::CTRL | Qt::Key_B), this);
  ActNext = new TkvAction(QStringLiteral("ActNext"), QStringLiteral("Вперёд"),
                          QStringLiteral("Перейти к следующему вопросу из списка пройденных"), -1,
                          QKeySequence(Qt::CTRL | Qt::Key_N), this);
  ActCurrent = new TkvAction(QStringLiteral("ActCurrent"), QStringLiteral("К текущему"),
                             QStringLiteral("Перейти к текущему вопросу"), -1, QKeySequence(Qt::CTRL | Qt::Key_D), this);
  int left = 5;
  for (TkvAction* action : {ActSave, ActPrevios, ActNext, ActCurrent}) {
    // Adding the action to the view as well ties its shortcut to the view itself and not only to
    // the button.
    addAction(action);
    auto* button = new QToolButton(NavigationPanel);
    // Drops the three letters "Act", so ActSave gets the button BtnSave.
    button->setObjectName(QStringLiteral("Btn") + action->objectName().mid(3));
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setDefaultAction(action);
    button->setGeometry(KvScaled(left, this), KvScaled(2, this), KvScaled(115, this), KvScaled(21, this));
    // Positions are counted unscaled and scaled one by one: 5, 122, 239, 356. A button 115 wide in
    // a step of 117 leaves a gap of 2.
    left += 117;
  }
  // Has to come after FHtmlView is created, because the empty state clears and hides it.
  ShowEmpty();
}

TFr_kv_EsQuestionView::~TFr_kv_EsQuestionView() = default;

void TFr_kv_EsQuestionView::ShowEmpty() { ShowQuestion(nullptr, QString(), QString(), QString(), QString()); }

void TFr_kv_EsQuestionView::ShowQuestion(TkvCalculationDataRecord* context, const QString& html,
                                         const QString& options, const QString& value, const QString& answerType) {
  if (html.isEmpty() || answerType.isEmpty()) {
    SetAnswerType(QString());
    FHtmlView->Clear();
    FHtmlView->setVisible(false);
    return;
  }
  FHtmlView->setVisible(true);
  // The text is loaded before the editor is chosen, so when SetAnswerType raises for an unknown
  // type the question stays readable.
  FHtmlView->LoadHTML(html);
  SetAnswerType(answerType);
  if (!FAnswerView) return;
  // Options go first: setting them may reset the editor, which would wipe an answer set earlier.
  FAnswerView->SetOptions(options);
  FAnswerView->SetAnswer(value);
  if (context) FAnswerView->SetContext(context);
  FAnswerView->FocusWhenShown();
}

void TFr_kv_EsQuestionView::SetAnswerType(const QString& text) {
  // Two questions in a row with the same answer type share one editor; ShowQuestion then replaces
  // its options and answer.
  if (text == FAnswerType) return;
  delete FAnswerView;
  FAnswerView = nullptr;
  FAnswerType = text;
  if (text.isEmpty()) return;
  const TkvAnswerEditorFactory& factory = KvAnswerEditorFactory();
  TkvAnswerEditor* editor = factory ? factory(text, this) : nullptr;
  if (!editor) {
    // Forgets the refused type; otherwise a second try with the same text would pass for the
    // current type above and return without an editor or an error.
    FAnswerType.clear();
    throw Exception(Format(kUnknownAnswerType, {text}));
  }
  FAnswerView = editor;
  // Qt hides a widget when its parent changes, which is why show() is called once the editor is in
  // place.
  editor->setParent(AnswerControl->Container);
  AnswerControl->Container->layout()->addWidget(editor);
  editor->OnSubmit = [this] { PostSave(); };
  editor->show();
}

void TFr_kv_EsQuestionView::PostSave() {
  // queued, so that the key event that submitted ends before the answer is sent
  QPointer<TFr_kv_EsQuestionView> self(this);
  RunInMainThreadLater([self] {
    // The guard pointer is null if the view was destroyed while the call waited. The action's
    // state is read now, not at submit time, so an answer confirmed just before saving was
    // disabled is not sent.
    if (self && self->ActSave->isEnabled()) self->ActSave->trigger();
  });
}

QString TFr_kv_EsQuestionView::GetAnswer() const { return FAnswerView ? FAnswerView->GetAnswer() : QString(); }

void TFr_kv_EsQuestionView::PassContext(TkvCalculationDataRecord* context) {
  if (context && FAnswerView) FAnswerView->StoreContext(context);
}

void TFr_kv_EsQuestionView::SetNavigation(bool canSave, bool canBack, bool canCurrent, bool canForward) {
  // isHidden() asks about the panel's own flag, whereas isVisible() would also be false while a
  // parent is not yet shown. The actions can thus be set before the view appears. Hiding or
  // showing the panel later changes no action until this method is called again.
  const bool shown = !NavigationPanel->isHidden();
  ActSave->setEnabled(shown && canSave);
  ActPrevios->setEnabled(shown && canBack);
  ActCurrent->setEnabled(shown && canCurrent);
  ActNext->setEnabled(shown && canForward);
}

bool TFr_kv_EsQuestionView::CheckAnswer(bool showErrors) {
  if (!FAnswerView) return true;
  std::unique_ptr<TkvErrorList> errors = FAnswerView->ValidateAnswer();
  // No list and an empty list both count as a valid answer. The flag below decides only whether
  // the dialog appears, not the result.
  if (!errors || errors->Count() == 0) return true;
  if (showErrors) {
    TkvError* chosen = nullptr;
    ShowErrorListDialog(QStringLiteral("Ошибка ответа на вопрос"), QString(), errors.get(), chosen, false);
  }
  return false;
}
