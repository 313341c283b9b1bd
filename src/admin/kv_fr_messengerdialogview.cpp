/*
 * Shows one messenger dialog as an HTML page above an input box and follows the messenger's
 * notifications. SetDialog picks the dialog and registers the view as a client of its messenger;
 * after that the notify methods decide whether to rebuild the page, patch one message or refresh
 * the header. Text is sent through BtnSendClick, reached from the button and, by way of the event
 * filter, from Enter. UpdateReadTimer derives from the current state whether the mark-as-read
 * delay runs. FDialog and FMessenger are borrowed, so they are dropped when a notification says
 * the object is going away.
 */
#include "admin/kv_fr_messengerdialogview.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "admin/kv_msghtml.h"
#include "core/gui/kv_data.h"
#include "core/kv_application.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_htmlview.h"

std::function<void(const QString&)> TFr_kv_MessengerDialogView::ShowSendErrorHook;

// The index is checked against the list, so a wrong one gives an empty icon instead of reading
// past the end: with 16 images, 15 is the last index that yields a picture.
QIcon KvMessengerImage(int index) {
  TKvData* data = KvData();
  return data && index >= 0 && index < data->Images16x16.Count() ? data->Images16x16.Icon(index) : QIcon();
}

namespace {

// The action returned by addWidget is kept on the button as a void pointer under "kvBarAction".
// UpdateHeader reads it back with the same name and casts it to QAction, so the two places must
// change together.
QToolButton* ChatButton(QToolBar* bar, const QString& caption, const QString& hint, int image) {
  auto* button = new QToolButton(bar);
  button->setText(caption);
  button->setToolTip(hint);
  button->setIcon(KvMessengerImage(image));
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setMinimumWidth(77);
  // a tool bar shows or hides its widgets through their actions
  button->setProperty("kvBarAction", QVariant::fromValue(static_cast<void*>(bar->addWidget(button))));
  return button;
}

}  // namespace

TFr_kv_MessengerDialogView::TFr_kv_MessengerDialogView(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("Fr_kv_MessengerDialogView"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(5);

  auto* panelTools = new QWidget(this);
  auto* tools = new QVBoxLayout(panelTools);
  tools->setContentsMargins(0, 0, 0, 0);
  LabelDialogName = new QLabel(panelTools);
  QFont bold = LabelDialogName->font();
  bold.setBold(true);
  LabelDialogName->setFont(bold);
  LabelDialogName->setStyleSheet(QStringLiteral("color: green;"));
  LabelDialogName->setWordWrap(true);
  tools->addWidget(LabelDialogName);
  PanelChatRoom = new QWidget(panelTools);
  auto* chat = new QVBoxLayout(PanelChatRoom);
  chat->setContentsMargins(0, 0, 0, 0);
  LabelUsers = new QLabel(PanelChatRoom);
  LabelUsers->setWordWrap(true);
  // Display names are user data: with the label's automatic format, a name that looks like markup
  // would be rendered as rich text. The caption label gets the same setting below.
  LabelUsers->setTextFormat(Qt::PlainText);
  chat->addWidget(LabelUsers);
  ToolBarChatRoom = new QToolBar(PanelChatRoom);
  ToolBarChatRoom->setIconSize(QSize(16, 16));
  BtnExitFromChat = ChatButton(ToolBarChatRoom, QStringLiteral("Выйти"), QStringLiteral("Выйти из групповой беседы"), 13);
  BtnAddUsers =
      ChatButton(ToolBarChatRoom, QStringLiteral("Добавить"), QStringLiteral("Добавить пользователя в групповую беседу"), 0);
  BtnDeleteUsers =
      ChatButton(ToolBarChatRoom, QStringLiteral("Удалить"), QStringLiteral("Удалить пользователя из групповой беседы"), 3);
  chat->addWidget(ToolBarChatRoom);
  tools->addWidget(PanelChatRoom);
  // The header may not grow beyond its size hint, so spare height goes to the splitter.
  panelTools->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  layout->addWidget(panelTools);
  LabelDialogName->setTextFormat(Qt::PlainText);

  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->setHandleWidth(5);
  HTMLView = new TkvHTMLView(splitter);
  HTMLView->SetIdAnchors(false);  // one id per message: anchors would make a long history slow
  auto* panelMessageEdit = new QWidget(splitter);
  auto* edit = new QVBoxLayout(panelMessageEdit);
  edit->setContentsMargins(0, 0, 0, 0);
  MessageText = new QPlainTextEdit(panelMessageEdit);
  MessageText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Key presses in the box pass through eventFilter first, which is what lets Enter send.
  MessageText->installEventFilter(this);
  edit->addWidget(MessageText);
  auto* panelBtnSend = new QHBoxLayout();
  panelBtnSend->addStretch(1);
  BtnSend = new QPushButton(QStringLiteral("Отправить"), panelMessageEdit);
  BtnSend->setMinimumSize(108, 27);
  BtnSend->setToolTip(QStringLiteral("Enter        - Отправить сообщение\r\nCtrl-Enter - Новая строка"));
  panelBtnSend->addWidget(BtnSend);
  edit->addLayout(panelBtnSend);
  // Both widgets already have the splitter as parent; adding them here fixes their order, history
  // above and input below.
  splitter->addWidget(HTMLView);
  splitter->addWidget(panelMessageEdit);
  // Extra height goes to the history, while the input pane keeps its size when the window grows.
  splitter->setStretchFactor(0, 1);
  splitter->setSizes({400, 174});
  layout->addWidget(splitter, 1);

  TimerReaded = new QTimer(this);
  // Single shot: after firing, the timer stays idle until UpdateReadTimer starts it again.
  TimerReaded->setSingleShot(true);
  TimerReaded->setInterval(2000);

  connect(BtnSend, &QPushButton::clicked, this, [this] { BtnSendClick(); });
  connect(TimerReaded, &QTimer::timeout, this, [this] { MarkNewMessagesAsReaded(); });
  connect(BtnAddUsers, &QToolButton::clicked, this, [this] { BtnAddUsersClick(); });
  connect(BtnDeleteUsers, &QToolButton::clicked, this, [this] { BtnDeleteUsersClick(); });
  connect(BtnExitFromChat, &QToolButton::clicked, this, [this] { BtnExitFromChatClick(); });
  // LimitText changes the text itself and so re-enters through this signal; the second pass finds
  // the length within the limit and returns.
  connect(MessageText, &QPlainTextEdit::textChanged, this, [this] { LimitText(); });
  // Must stay last: Reload uses the page, the labels and the timer created above.
  Reload();
}

// FDestroying turns Reload into a no-op, so SetDialog only lets go of the pointers and deregisters
// the view. The second call covers a messenger that was set without a dialog, where SetDialog
// returns at once. Without deregistering, the messenger would keep a pointer to a dead client.
TFr_kv_MessengerDialogView::~TFr_kv_MessengerDialogView() {
  FDestroying = true;
  SetDialog(nullptr);
  SetMessenger(nullptr);
}

// The messenger follows the dialog: passing null also detaches the view from its messenger.
// Passing the current dialog does nothing, so a forced redraw has to go through Reload.
void TFr_kv_MessengerDialogView::SetDialog(TkvMessageDialog* dialog) {
  if (dialog == FDialog) return;
  FDialog = dialog;
  SetMessenger(dialog ? dialog->Messenger : nullptr);
  Reload();
}

void TFr_kv_MessengerDialogView::SetMessenger(TkvMessenger* messenger) {
  if (messenger == FMessenger) return;
  if (TkvMessenger* old = FMessenger) {
    // Cleared before RemoveClient, so a Detached notification arriving during that call would no
    // longer match in Notify and could not reset the view halfway through the switch.
    FMessenger = nullptr;
    old->RemoveClient(this);
  }
  FMessenger = messenger;
  if (messenger) messenger->AddClient(this);
  // The new messenger may allow less text than the old one, so what is already typed is cut now,
  // not at the next key press.
  LimitText();
}

// Activation starts the delay and deactivation stops it, so a view shown for less than two seconds
// does not get its messages marked by the timer.
void TFr_kv_MessengerDialogView::SetActive(bool value) {
  if (FActive == value) return;
  FActive = value;
  UpdateReadTimer();
}

// The memo has no length limit of its own: a longer text is cut as it is typed.
void TFr_kv_MessengerDialogView::LimitText() {
  // No messenger, or a limit of zero or less, means no cutting. With a limit of 5, "abcdefg"
  // becomes "abcde". The length counts UTF-16 units, as QString does.
  const int limit = FMessenger ? FMessenger->MaxMessageLength() : 0;
  if (limit <= 0) return;
  const QString text = MessageText->toPlainText();
  if (text.length() <= limit) return;
  MessageText->setPlainText(text.left(limit));
  // setPlainText puts the caret at the start; it is moved to the end so that typing goes on where
  // the text was cut.
  QTextCursor cursor = MessageText->textCursor();
  cursor.movePosition(QTextCursor::End);
  MessageText->setTextCursor(cursor);
}

void TFr_kv_MessengerDialogView::Reload() {
  if (FDestroying) return;
  HTMLView->RemoveEvent(QString());
  if (FDialog) {
    RenderAll();
    UpdateHeader();
  } else {
    HTMLView->LoadHTML(QString());
    LabelDialogName->clear();
    PanelChatRoom->setVisible(false);
  }
  UpdateReadTimer();
}

// The link of the event has to be in the HTML before it is known whether the message needs an
// accept link. KvBuildMessageHTML reports that through withAccept, and the event is registered
// with the page only then.
QString TFr_kv_MessengerDialogView::BuildBlock(TkvMessage* message, bool innerOnly) {
  auto event = std::make_shared<TkvHTMLEvent>();
  event->ElementId = KvAcceptElementId(message);
  bool withAccept = false;
  const QString block = KvBuildMessageHTML(message, innerOnly, event->Href(), withAccept);
  if (withAccept) {
    // the message is looked up again when clicked: it may be gone by then
    const QString id = message->Id;
    event->OnInvoke = [this, id](TkvHTMLEvent*) {
      if (FDialog)
        if (TkvMessage* m = FDialog->FindMessage(id)) AcceptRequest(m);
    };
    HTMLView->AddEvent(event);
  }
  return block;
}

// One page load for the whole history.
void TFr_kv_MessengerDialogView::RenderAll() {
  QString page = KvMessengerPageHTML();
  // The blocks are joined first and inserted once, because the range found here describes the page
  // as it was before the insertion. If the container is missing, the page is shown without
  // messages.
  const TkvHTMLElementRange container = FindHTMLElementById(page, msgsContainerId);
  if (FDialog && container.Found && !FDialog->Messages().empty()) {
    QString blocks;
    for (TkvMessage* m : FDialog->Messages()) blocks += BuildBlock(m, false);
    page.insert(container.InnerEnd, blocks);
  }
  HTMLView->LoadHTML(page);
  HTMLView->ScrollToBottom();
}

void TFr_kv_MessengerDialogView::AppendMessage(TkvMessage* message, bool scrollCheck) {
  const QString block = BuildBlock(message, false);
  if (block.isEmpty()) return;
  // Asked before the append, since the new block changes where the bottom is. A reader who has
  // scrolled up is left in place.
  const bool atBottom = scrollCheck && HTMLView->IsScrolledToBottom();
  const int at = HTMLView->AppendHTML(msgsContainerId, block);
  // the page keeps no anchors (see the constructor): the new block is found by its position
  if (atBottom) {
    if (at >= 0)
      HTMLView->ScrollToPosition(at);
    else
      HTMLView->ScrollToBottom();
  }
}

// A message that is not on the page is skipped before BuildBlock runs, so no click handler is
// registered for a block that is not shown. The outer element stays, hence the inner HTML alone is
// built.
void TFr_kv_MessengerDialogView::ReplaceMessage(TkvMessage* message) {
  if (!HTMLView->GetElementById(message->Id).Found) return;
  HTMLView->SetInnerHTML(message->Id, BuildBlock(message, true));
}

void TFr_kv_MessengerDialogView::UpdateHeader() {
  if (!FDialog) return;
  LabelDialogName->setText(FDialog->GetCaption());
  // Type 2 is treated as a chat room: the member list and tool bar are shown for it and hidden for
  // other types.
  const bool room = FDialog->Type == 2;
  PanelChatRoom->setVisible(room);
  QStringList names;
  if (room)
    for (const TkvMsgUser* u : FDialog->Users()) names << u->GetDisplayName();
  LabelUsers->setText(names.join(QStringLiteral(", ")));
  const bool own = FDialog->IsOwn();
  const bool closed = FDialog->Closed;
  // Hides the action rather than the button, because the tool bar controls the visibility of its
  // widgets through it.
  const auto show = [](QToolButton* b, bool visible) {
    static_cast<QAction*>(b->property("kvBarAction").value<void*>())->setVisible(visible);
  };
  // In an open dialog the owner sees the add and delete buttons and other members see the exit
  // button; in a closed one all three are hidden.
  show(BtnExitFromChat, !own && !closed);
  show(BtnAddUsers, own && !closed);
  show(BtnDeleteUsers, own && !closed);
  for (QToolButton* b : {BtnExitFromChat, BtnAddUsers, BtnDeleteUsers}) b->setEnabled(!closed);
  BtnSend->setEnabled(!closed);
  MessageText->setReadOnly(closed);
  // The notice goes into the input box only if that holds nothing but blanks, so an unsent draft
  // survives the closing. On reopening, DialogNotify recognises the notice by its exact text and
  // clears it.
  if (closed && KvTrimMessageText(MessageText->toPlainText()).trimmed().isEmpty())
    MessageText->setPlainText(msgsDialogDeleted);
}

// Can be called after any change of state. A running timer is left alone, so repeated calls do not
// push the two seconds further away.
void TFr_kv_MessengerDialogView::UpdateReadTimer() {
  const bool run = FDialog && FActive && FDialog->Requested && !FDialog->LoadingMessages;
  if (!run)
    TimerReaded->stop();
  else if (!TimerReaded->isActive())
    TimerReaded->start();
}

void TFr_kv_MessengerDialogView::MarkNewMessagesAsReaded() {
  TimerReaded->stop();
  // The state is checked again because this method is public and can be called without the timer.
  if (!FDialog || !FDialog->Requested || FDialog->LoadingMessages) return;
  for (TkvMessage* m : FDialog->Messages())
    if (!m->Readed) m->MarkRead();
}

void TFr_kv_MessengerDialogView::ShowSendError(const std::exception& e) {
  const QString text = QStringLiteral(
                           "Во время отправки сообщения произошла ошибка:\r\n\r\n%1\r\n\r\nПовторите попытку позже "
                           "либо обратитесь в службу технической поддержки Vizedav.")
                           .arg(ExceptionMessage(e));
  if (ShowSendErrorHook)
    ShowSendErrorHook(text);
  else
    ShowErrorList(text);
}

void TFr_kv_MessengerDialogView::BtnSendClick() {
  if (!FDialog) return;
  const QString text = KvTrimMessageText(MessageText->toPlainText());
  if (text.isEmpty()) return;
  try {
    bool sent;
    {
      // The inner block ends the scope before the box is cleared; when SendText throws, unwinding
      // ends it before the error is shown. The text stays in the box after an exception or a false
      // result, so it can be sent again.
      TkvCursorScope hourGlass;
      sent = FDialog->SendText(text, false);
    }
    if (sent) MessageText->clear();
  } catch (const std::exception& e) {
    ShowSendError(e);
  }
}

bool TFr_kv_MessengerDialogView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == MessageText && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // Only Ctrl is looked at, so Shift+Enter sends as well. Returning true consumes the key;
      // otherwise the text box would add a line break of its own.
      if (key->modifiers() & Qt::ControlModifier) {
        MessageText->insertPlainText(QStringLiteral("\n"));
      } else {
        BtnSendClick();
      }
      return true;
    }
  }
  return QFrame::eventFilter(watched, event);
}

void TFr_kv_MessengerDialogView::AcceptRequest(TkvMessage* message) {
  if (!message || !FDialog) return;
  try {
    TkvCursorScope hourGlass;
    FDialog->SendMessage(message, false);
  } catch (const std::exception& e) {
    ShowSendError(e);
  }
}

void TFr_kv_MessengerDialogView::BtnAddUsersClick() { EditChatRoom(FDialog, 1); }
void TFr_kv_MessengerDialogView::BtnDeleteUsersClick() { EditChatRoom(FDialog, 2); }

void TFr_kv_MessengerDialogView::BtnExitFromChatClick() {
  if (OnExitChat && FDialog) OnExitChat(FDialog);
}

void TFr_kv_MessengerDialogView::Notify(TkvMessenger* messenger, int code) {
  // The pointers are cleared directly instead of through SetMessenger, so RemoveClient is not
  // called on a messenger that is already detaching.
  if (code == KvMessengerCode::Detached && messenger == FMessenger) {
    FMessenger = nullptr;
    FDialog = nullptr;
    Reload();
  }
}

void TFr_kv_MessengerDialogView::DialogNotify(TkvMessageDialog* dialog, int kind) {
  if (dialog != FDialog || !dialog) return;
  switch (kind) {
    // Only the dialog is dropped: FMessenger stays set, so the view remains a client and can be
    // given another dialog.
    case KvDialogCode::Removed:
      // freed next: let go of it
      FDialog = nullptr;
      Reload();
      break;
    case KvDialogCode::Changed: UpdateHeader(); break;
    case KvDialogCode::Loaded:
      // the history came one message at a time: shown in one page load
      RenderAll();
      UpdateHeader();
      UpdateReadTimer();
      break;
    case KvDialogCode::Closed: UpdateReadTimer(); break;
    case KvDialogCode::Reopened:
      if (MessageText->toPlainText() == msgsDialogDeleted) MessageText->clear();
      UpdateReadTimer();
      break;
    default: break;
  }
}

void TFr_kv_MessengerDialogView::MessageNotify(TkvMessage* message, int kind) {
  if (!FDialog || !message || message->Dialog != FDialog) return;
  if (kind == KvMessageCode::Added) {
    if (FDialog->LoadingMessages) return;  // the end of the load shows them all
    AppendMessage(message, true);
    // With the view active, a new message is marked at once and does not wait for the timer, which
    // covers the messages present when the view was opened.
    if (FActive && !FDialog->LoadingMessages && !message->Readed) message->MarkRead();
  } else if (kind == KvMessageCode::Changed) {
    ReplaceMessage(message);
  }
}
