/*
 * Shows errors in a modal dialog, either as text or as a table of list entries, and reports how
 * the user left it. The dialog starts in text form; the first ShowList swaps the text panel for a
 * table, and from then on copying and going to a control work on the selected row. Closing goes
 * through done() with mrGoTo, mrContinue or mrCancel, and ShowList returns an entry only for
 * mrGoTo. The free functions fill in title and content before running the dialog, because exec()
 * blocks until it is closed.
 */
#include "ui/kv_f_errors.h"

#include "core/gui/kv_data.h"
#include "core/kv_errorlist.h"
#include "platform/sysutils.h"
#include "ui/kv_errorsview.h"
#include "ui/kv_fr_errorstable.h"
#include "ui/kv_fr_titled.h"
#include "ui/kv_uiscale.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <memory>

namespace kv_f_errors_impl {

QAction* MakeAction(QObject* owner, const char* name, const QString& caption, const QString& hint, int image) {
  auto* action = new QAction(caption, owner);
  action->setObjectName(QString::fromLatin1(name));
  action->setToolTip(hint.isEmpty() ? caption : hint);
  if (TKvData* data = KvData()) action->setIcon(data->Images16x16.Icon(image));
  return action;
}

// The button mirrors the action's enabled state and runs it.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, QAction* action) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  // Qt makes push buttons in a dialog auto-default, which would let Enter press one; this turns
  // that off.
  button->setAutoDefault(false);
  if (action) {
    button->setIcon(action->icon());
    button->setToolTip(action->toolTip());
    button->setEnabled(action->isEnabled());
    // Only the enabled state is kept in step. Icon and tooltip are copied once, so the action must
    // be complete before its button is made. With the button as context, the connection ends when
    // the button is destroyed.
    QObject::connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
    QObject::connect(button, &QPushButton::clicked, action, [action] {
      if (action->isEnabled()) action->trigger();
    });
  }
  return button;
}

// The rich edit of the error text: plain, read-only, navy bold.
class TTitledRichEdit : public TFr_kv_TitledControl {
public:
  explicit TTitledRichEdit(QWidget* parent) : TFr_kv_TitledControl(parent) {
    Edit = new QTextEdit(Container);
    Edit->setObjectName(QStringLiteral("Edit"));
    Edit->setReadOnly(true);
    Edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font(QStringLiteral("Tahoma"));
    font.setBold(true);
    Edit->setFont(font);
    QPalette palette = Edit->palette();
    palette.setColor(QPalette::Text, QColor(0, 0, 128));
    Edit->setPalette(palette);
    QLayout* layout = Container->layout();
    // Qt refuses a second layout on a widget, so one is made only when the container has none.
    if (!layout) {
      layout = new QVBoxLayout(Container);
      layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(Edit);
  }
  QTextEdit* Edit = nullptr;
};

// Every dialog of the free functions is freed when it returns or raises.
std::unique_ptr<TKv_ErrorDialog> NewDialog() { return std::make_unique<TKv_ErrorDialog>(nullptr); }

}  // namespace kv_f_errors_impl

// Builds the text form; the table is added later by CreateErrorsTable. The actions come before the
// buttons because MakeButton copies their icon, tooltip and state.
TKv_ErrorDialog::TKv_ErrorDialog(QWidget* parent) : T_kv_Form(parent) {
  using namespace kv_f_errors_impl;
  setObjectName(QStringLiteral("Kv_ErrorDialog"));
  setWindowTitle(QStringLiteral("Сообщение об ошибке"));
  resize(KvScaled(698, this), KvScaled(357, this));
  setMinimumSize(KvScaled(405, this), KvScaled(310, this));

  ActClose = MakeAction(this, "ActClose", QStringLiteral("Закрыть"), QString(), 13);
  ActCopyToClipboard = MakeAction(this, "ActCopyToClipboard", QStringLiteral("Копировать текст"),
                                  QStringLiteral("Копировать текст сообщения в буфер обмена"), 5);
  ActGoToControl = MakeAction(this, "ActGoToControl", QStringLiteral("Перейти"),
                              QStringLiteral("Перейти к элементу управления для которого вызвана ошибка"), 12);
  connect(ActClose, &QAction::triggered, this, [this] { ActCloseExecute(); });
  connect(ActCopyToClipboard, &QAction::triggered, this, [this] { ActCopyToClipboardExecute(); });
  connect(ActGoToControl, &QAction::triggered, this, [this] { ActGoToControlExecute(); });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  MessagePanel = new QWidget(this);
  MessagePanel->setObjectName(QStringLiteral("MessagePanel"));
  auto* messageLayout = new QVBoxLayout(MessagePanel);
  messageLayout->setContentsMargins(KvScaledMargins(10, 10, 10, 10, this));
  MessageLabel = new QLabel(QStringLiteral("Дополнительное сообщение"), MessagePanel);
  MessageLabel->setObjectName(QStringLiteral("MessageLabel"));
  MessageLabel->setAlignment(Qt::AlignCenter);
  MessageLabel->setWordWrap(true);
  messageLayout->addWidget(MessageLabel);
  MessagePanel->setVisible(false);
  layout->addWidget(MessagePanel);

  auto* textPanel = new TTitledRichEdit(this);
  textPanel->setObjectName(QStringLiteral("TextPanel"));
  textPanel->SetTitle(QStringLiteral("Ошибка"));
  TextPanel = textPanel;
  // The stretch of 1 gives the spare height to the text, while the message and button rows keep
  // theirs.
  layout->addWidget(TextPanel, 1);

  BottomPanel = new QWidget(this);
  BottomPanel->setObjectName(QStringLiteral("BottomPanel"));
  BottomPanel->setFixedHeight(KvScaled(25, this));
  auto* bottom = new QHBoxLayout(BottomPanel);
  bottom->setContentsMargins(KvScaledMargins(2, 1, 2, 1, this));
  bottom->setSpacing(KvScaled(4, this));
  CopyToClipboard = MakeButton(BottomPanel, "CopyToClipboard", QStringLiteral("Копировать текст"), ActCopyToClipboard);
  BtnGpTo = MakeButton(BottomPanel, "BtnGpTo", QStringLiteral("Перейти"), ActGoToControl);
  // Has no action behind it, so its click is connected directly, and it stays hidden until
  // SetContinueAllowed(true).
  BtnContinue = MakeButton(BottomPanel, "BtnContinue", QStringLiteral("Продолжить"), nullptr);
  BtnContinue->setVisible(false);
  connect(BtnContinue, &QPushButton::clicked, this, [this] { BtnContinueClick(); });
  CloseBtn = MakeButton(BottomPanel, "CloseBtn", QStringLiteral("Закрыть"), ActClose);
  bottom->addWidget(CopyToClipboard);
  bottom->addWidget(BtnGpTo);
  bottom->addWidget(BtnContinue);
  bottom->addStretch(1);
  bottom->addWidget(CloseBtn);
  layout->addWidget(BottomPanel);

  // No table exists yet, so this disables the go-to action and hides its button.
  ActGoToControlUpdate();
  CloseBtn->setFocus();
}

TKv_ErrorDialog::~TKv_ErrorDialog() = default;

QTextEdit* TKv_ErrorDialog::TextEdit() const {
  return static_cast<kv_f_errors_impl::TTitledRichEdit*>(TextPanel)->Edit;
}

void TKv_ErrorDialog::ShowException(const std::exception& e) {
  SetText(ExceptionMessage(e));
  exec();
}

QString TKv_ErrorDialog::GetText() const { return TextEdit()->toPlainText(); }

void TKv_ErrorDialog::SetText(const QString& text) { TextEdit()->setPlainText(text); }

// An empty message hides the whole panel, margins included, so no gap is left in the layout.
void TKv_ErrorDialog::SetMessage(const QString& message) {
  MessageLabel->setText(message);
  MessagePanel->setVisible(!message.isEmpty());
}

void TKv_ErrorDialog::SetContinueAllowed(bool allowed) { BtnContinue->setVisible(allowed); }

void TKv_ErrorDialog::CreateErrorsTable() {
  ErrorsTable = new TFr_kv_ErrorsTable(this);
  ErrorsTable->BtnRefresh->setVisible(false);
  if (T_kv_ErrorsView* view = ErrorsTable->GetErrorsView()) {
    // A selection handler already set on the view is kept and run first; simply overwriting it
    // would cut its owner off from selection changes.
    auto tableUpdate = view->OnSelected;
    view->OnSelected = [this, tableUpdate](TkvGridView* sender) {
      if (tableUpdate) tableUpdate(sender);
      ActGoToControlUpdate();
    };
    view->OnItemDblClick = [this](TkvGridView*, TGridItem*) {
      // Brings the action up to date with the selected row before its enabled state is tested;
      // when no entry is selected the dialog stays open.
      ActGoToControlUpdate();
      if (ActGoToControl->isEnabled()) ActGoToControl->trigger();
    };
  }
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  // Takes the text panel's place: with message, text and buttons at 0, 1 and 2, the table goes in
  // at 1 and moves the text panel to 2.
  layout->insertWidget(layout->indexOf(TextPanel), ErrorsTable, 1);
  // The message line goes beneath the table.
  layout->removeWidget(MessagePanel);
  // A box layout can take the message as its last row. With any other layout the message stays in
  // the dialog's own, right after the table.
  if (QBoxLayout* frameLayout = qobject_cast<QBoxLayout*>(ErrorsTable->layout())) {
    MessagePanel->setParent(ErrorsTable);
    frameLayout->addWidget(MessagePanel);
  } else {
    layout->insertWidget(layout->indexOf(ErrorsTable) + 1, MessagePanel);
  }
  // Hidden, not deleted, because TextEdit() still reaches into it.
  TextPanel->setVisible(false);
}

TkvError* TKv_ErrorDialog::ShowList(TkvErrorList* list) {
  if (!ErrorsTable) CreateErrorsTable();
  // Uses isHidden because isVisible would be false for every child until the dialog itself is
  // shown. The state is read before LoadErrors and set again after it, so loading the table cannot
  // change whether the message shows.
  const bool messageShown = !MessageLabel->text().isEmpty() && !MessagePanel->isHidden();
  ErrorsTable->LoadErrors(list);
  MessagePanel->setVisible(messageShown);
  ActGoToControlUpdate();
  // The entry comes from the caller's list, not from the dialog, so callers use it after the
  // dialog is gone. Any other way of closing gives null, even with a row selected.
  if (exec() == mrGoTo) return ErrorsTable->GetSelectedError();
  return nullptr;
}

// Has to run after a change of selection or table contents: MakeButton mirrors just the enabled
// state, and the button's visibility is set only here.
void TKv_ErrorDialog::ActGoToControlUpdate() {
  const bool enabled = ErrorsTable && ErrorsTable->GetSelectedError();
  ActGoToControl->setEnabled(enabled);
  BtnGpTo->setVisible(enabled);
}

void TKv_ErrorDialog::ActGoToControlExecute() { done(mrGoTo); }

void TKv_ErrorDialog::BtnContinueClick() { done(mrContinue); }

void TKv_ErrorDialog::ActCloseExecute() { done(mrCancel); }

// 0 would read as "no list" to the callers of ShowErrorListDialog.
void TKv_ErrorDialog::reject() { done(mrCancel); }

void TKv_ErrorDialog::ActCopyToClipboardExecute() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!ErrorsTable) {
    clipboard->setText(GetText());
    return;
  }
  T_kv_ErrorsView* view = ErrorsTable->GetErrorsView();
  // With nothing selected the clipboard keeps its old contents.
  if (!view || !ErrorsTable->GetSelectedError()) return;
  const int row = view->SelectedIndex();
  QString text;
  TGridColumns* columns = view->Columns();
  // Each column adds one bracketed part with no separator: captions A and B over cells 1 and 2
  // give "[A: 1][B: 2]".
  for (int i = 0; i < columns->Count(); ++i) {
    TGridColumn* column = columns->GetItem(i);
    text += QLatin1Char('[') + column->Caption() + QStringLiteral(": ") + column->GetCellText(row) +
            QLatin1Char(']');
  }
  clipboard->setText(text);
}

// Continues the last paragraph instead of starting a new one, so a caller who wants a heading on
// its own line must open that line first.
void TKv_ErrorDialog::AppendColoredBold(QTextEdit* edit, const QString& text, const QColor& color) {
  if (!edit) return;
  QTextCursor cursor = edit->textCursor();
  cursor.movePosition(QTextCursor::End);
  QTextCharFormat format;
  format.setForeground(color);
  format.setFontWeight(QFont::Bold);
  cursor.insertText(text, format);
  // What follows is typed plain and black.
  QTextCharFormat plain;
  plain.setForeground(QColor(Qt::black));
  plain.setFontWeight(QFont::Normal);
  cursor.setCharFormat(plain);
  // append() takes its format from the edit's own cursor, so both the cursor and the plain format
  // are handed back; otherwise the text after a heading would come out bold and coloured too.
  edit->setTextCursor(cursor);
  edit->setCurrentCharFormat(plain);
}

void TKv_ErrorDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    done(mrCancel);
    return;
  }
  T_kv_Form::keyPressEvent(event);
}

void TKv_ErrorDialog::showEvent(QShowEvent* event) {
  T_kv_Form::showEvent(event);
  QApplication::beep();
  // The table is loaded after construction, so the go-to state and the focus are set again when
  // the dialog appears.
  ActGoToControlUpdate();
  CloseBtn->setFocus();
}

void ShowExceptionErrors(const std::exception& e) {
  auto dialog = kv_f_errors_impl::NewDialog();
  dialog->ShowException(e);
}

void ShowErrorList(const QString& text) {
  auto dialog = kv_f_errors_impl::NewDialog();
  dialog->SetText(text);
  dialog->exec();
}

void ShowErrorListCaption(const QString& caption, const QString& text) {
  auto dialog = kv_f_errors_impl::NewDialog();
  dialog->setWindowTitle(caption);
  dialog->SetText(text);
  dialog->exec();
}

// Returns the modal result, or 0 for a null list. In that case chosen is left untouched, which is
// why the callers below set it to null beforehand.
int ShowErrorListDialog(const QString& caption, const QString& message, TkvErrorList* list, TkvError*& chosen,
                        bool continueAllowed) {
  if (!list) return 0;
  chosen = nullptr;
  auto dialog = kv_f_errors_impl::NewDialog();
  dialog->setWindowTitle(caption.isEmpty() ? QStringLiteral("Список ошибок") : caption);
  dialog->SetMessage(message);
  dialog->SetContinueAllowed(continueAllowed);
  chosen = dialog->ShowList(list);
  return dialog->result();
}

TkvError* SelectErrorFromList(const QString& caption, const QString& message, TkvErrorList* list) {
  TkvError* chosen = nullptr;
  ShowErrorListDialog(caption, message, list, chosen, false);
  return chosen;
}

void ShowErrorListGoTo(const QString& caption, const QString& message, TkvErrorList* list, bool goTo) {
  TkvError* chosen = nullptr;
  ShowErrorListDialog(caption, message, list, chosen, false);
  // The dialog has already been destroyed here, so the control can take the focus with no modal
  // window in the way.
  if (goTo && chosen) chosen->GoToControl();
}

void ShowErrorDetails(TkvError* error) {
  if (!error) return;
  auto dialog = kv_f_errors_impl::NewDialog();
  dialog->setWindowTitle(error->SectionText());
  QTextEdit* edit = dialog->TextEdit();
  TKv_ErrorDialog::AppendColoredBold(edit, QStringLiteral("Ошибка:"), QColor(Qt::red));
  edit->append(error->Text());
  if (!error->SecondText().isEmpty()) {
    // Two empty lines, then the heading on a line of its own.
    edit->append(QString());
    edit->append(QString());
    // append() opens a new paragraph each time and AppendColoredBold does not, so the heading
    // lands in the third one and two stay empty above it.
    edit->append(QString());
    TKv_ErrorDialog::AppendColoredBold(edit, QStringLiteral("Детали:"), QColor(Qt::blue));
    edit->append(error->SecondText());
  }
  dialog->exec();
}
