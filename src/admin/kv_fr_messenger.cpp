/*
 * Keeps a list of dialogs in step with the messenger and shows the selected one's conversation
 * beside it. Attach, detach, dialog and message notifications add, remove, move or repaint rows; a
 * selection goes through ShowSelectedDialog, which requests the messages, to ShowView, which
 * switches the stacked page. A list item stores a bare pointer to its TkvMDControl, which owns the
 * view, so taking a row out means freeing item and control both. FCurrentView must be moved off a
 * view before that view is deleted.
 */
#include "admin/kv_fr_messenger.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "admin/kv_f_messengerdialogs.h"
#include "admin/kv_fr_messengerdialogview.h"
#include "core/kv_application.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_search.h"

namespace {

// The rows' own pictures, drawn once.
QIcon RowPicture(int index) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // The case numbers are the indexes given to RowIcon. The constructor draws 0 to 3, so the
  // default branch is picture 3.
  switch (index) {
    case 0:  // unread marker
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0xD3, 0x2F, 0x2F));
      p.drawEllipse(QRectF(3, 3, 10, 10));
      break;
    case 1:  // personal dialog: one person
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0x1E, 0x6F, 0xB8));
      p.drawEllipse(QRectF(5, 1, 6, 6));
      p.drawRoundedRect(QRectF(2, 8, 12, 7), 3, 3);
      break;
    case 2:  // chat room: two people
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0x2E, 0x7D, 0x32));
      p.drawEllipse(QRectF(1, 2, 5, 5));
      p.drawEllipse(QRectF(9, 2, 5, 5));
      p.drawRoundedRect(QRectF(0, 8, 7, 7), 2, 2);
      p.drawRoundedRect(QRectF(8, 8, 7, 7), 2, 2);
      break;
    default:  // closed dialog
      p.setPen(QPen(QColor(0x80, 0x80, 0x80), 2));
      p.drawLine(QPointF(3, 3), QPointF(13, 13));
      p.drawLine(QPointF(13, 3), QPointF(3, 13));
      break;
  }
  return QIcon(pixmap);
}

// Null for no item and for an item without a stored pointer, so callers can pass on a failed
// lookup.
TkvMDControl* ObjectOf(const QListWidgetItem* item) {
  return item ? static_cast<TkvMDControl*>(item->data(Qt::UserRole).value<void*>()) : nullptr;
}

// Draws a row: icon, current caption (bold on a sky-blue band when selected), unread marker.
class TMessengerRowDelegate : public QStyledItemDelegate {
public:
  TMessengerRowDelegate(TFr_kv_Messenger* frame, QListWidget* list) : QStyledItemDelegate(list), FFrame(frame), FList(list) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), TFr_kv_Messenger::ItemHeight);
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The control is read through the list item, so a repaint shows the dialog's present state and
    // not the text stored at insertion.
    const TkvMDControl* row = ObjectOf(FList->item(index.row()));
    if (!row || !row->Dialog) return;
    const TkvMessageDialog* d = row->Dialog;
    QRect r = option.rect;
    painter->save();
    painter->fillRect(r, FList->palette().base());
    // Closed outranks the type: a closed chat room gets picture 3, not 2.
    const int iconIndex = d->Closed ? 3 : d->Type == 2 ? 2 : 1;
    // Centres the 16-pixel icon: in a row 21 high, 10 minus 8 puts it 2 pixels below the top.
    const int y = r.top() + TFr_kv_Messenger::ItemHeight / 2 - 16 / 2;
    FFrame->RowIcon(iconIndex).paint(painter, QRect(4, y, 16, 16));
    // The selection band starts right of the icon: for a row beginning at 0 the band starts at 24
    // and the caption at 28.
    r.setLeft(r.left() + 16 + 8);
    QFont font = option.font;
    if (option.state & QStyle::State_Selected) {
      painter->fillRect(r, QColor(0xA6, 0xCA, 0xF0));
      font.setBold(true);
    }
    painter->setFont(font);
    painter->setPen(Qt::black);
    // An unread dialog gives up 24 pixels on the right, so the caption is cut short before the
    // marker. The width is measured with the final font, as bold text runs wider.
    QRect text = r.adjusted(4, 0, d->Unread > 0 ? -(16 + 8) : -2, 0);
    const QString caption = QFontMetrics(font).elidedText(d->GetCaption(), Qt::ElideRight, text.width());
    painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, caption);
    if (d->Unread > 0) FFrame->RowIcon(0).paint(painter, QRect(r.right() - (16 + 4), y, 16, 16));
    painter->restore();
  }

private:
  TFr_kv_Messenger* FFrame;
  QListWidget* FList;
};

QLabel* NoDataLabel(QWidget* parent) {
  auto* label = new QLabel(QStringLiteral("Нет данных"), parent);
  label->setAlignment(Qt::AlignCenter);
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  label->setStyleSheet(QStringLiteral("color: maroon;"));
  return label;
}

}  // namespace

// Showing the view also makes it a child of the messages panel. Deleting it here takes it out of
// that parent and its layout, so it is not freed a second time.
TkvMDControl::~TkvMDControl() { delete View; }

// The view is made without a parent and bound to the dialog once; ShowView puts it into the layout
// later.
TFr_kv_MessengerDialogView* TkvMDControl::EnsureView() {
  if (!View) {
    View = new TFr_kv_MessengerDialogView();
    View->SetDialog(Dialog);
  }
  return View;
}

TFr_kv_Messenger::TFr_kv_Messenger(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("Fr_kv_Messenger"));
  for (int i = 0; i < 4; ++i) FImages.push_back(RowPicture(i));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setHandleWidth(5);
  layout->addWidget(splitter);

  PanelDialogs = new QWidget(splitter);
  auto* dialogs = new QVBoxLayout(PanelDialogs);
  dialogs->setContentsMargins(0, 0, 0, 0);
  dialogs->setSpacing(0);
  ToolBar = new QToolBar(PanelDialogs);
  ToolBar->setIconSize(QSize(16, 16));
  ActAddDialog = new QAction(KvMessengerImage(0), QStringLiteral("Создать беседу"), this);
  ActDeleteDialog = new QAction(KvMessengerImage(3), QStringLiteral("Удалить беседу"), this);
  ActAddChatRoom = new QAction(KvMessengerImage(0), QStringLiteral("Создать многопользовательскую беседу"), this);
  ActSearch = new QAction(KvMessengerImage(8), QStringLiteral("Поиск"), this);
  ActSearch->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  ActSearch->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  // The shortcut is tied to the widget holding the action, so the frame itself needs it: Ctrl+F
  // then works with the focus anywhere inside the frame.
  addAction(ActSearch);
  auto* popup = new QMenu(this);
  popup->addAction(ActAddDialog);
  popup->addAction(ActAddChatRoom);
  BtnAddDialog = new QToolButton(ToolBar);
  BtnAddDialog->setDefaultAction(ActAddDialog);
  BtnAddDialog->setMenu(popup);
  BtnAddDialog->setPopupMode(QToolButton::MenuButtonPopup);
  ToolBar->addWidget(BtnAddDialog);
  BtnDeleteDialog = new QToolButton(ToolBar);
  BtnDeleteDialog->setDefaultAction(ActDeleteDialog);
  ToolBar->addWidget(BtnDeleteDialog);
  BtnSearch = new QToolButton(ToolBar);
  BtnSearch->setDefaultAction(ActSearch);
  ToolBar->addWidget(BtnSearch);
  // pictures when the shared list has them, else the captions
  for (QToolButton* b : {BtnAddDialog, BtnDeleteDialog, BtnSearch})
    b->setToolButtonStyle(b->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
  // With the width ignored, the splitter can make the pane narrower than the row of buttons.
  ToolBar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  dialogs->addWidget(ToolBar);
  DialogsView = new QListWidget(PanelDialogs);
  DialogsView->setItemDelegate(new TMessengerRowDelegate(this, DialogsView));
  DialogsView->setUniformItemSizes(true);
  DialogsView->setVisible(false);
  dialogs->addWidget(DialogsView, 1);
  DialogsEmptyLabel = NoDataLabel(PanelDialogs);
  dialogs->addWidget(DialogsEmptyLabel, 1);

  PanelMessages = new QWidget(splitter);
  // one page at a time: the conversation shown, or "Нет данных"
  FMessagesLayout = new QStackedLayout(PanelMessages);
  FMessagesLayout->setContentsMargins(0, 0, 0, 0);
  MessagesEmptyLabel = NoDataLabel(PanelMessages);
  FMessagesLayout->addWidget(MessagesEmptyLabel);
  splitter->addWidget(PanelDialogs);
  splitter->addWidget(PanelMessages);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({305, 600});

  connect(ActAddDialog, &QAction::triggered, this, [this] { ActAddDialogExecute(); });
  connect(ActAddChatRoom, &QAction::triggered, this, [this] { ActAddChatRoomExecute(); });
  connect(ActDeleteDialog, &QAction::triggered, this, [this] { ActDeleteDialogExecute(); });
  connect(ActSearch, &QAction::triggered, this, [this] { ActSearchExecute(); });
  // A click opens the conversation, while a change of the current row just refreshes the actions.
  // Code that sets the row itself therefore has to call ShowSelectedDialog afterwards.
  connect(DialogsView, &QListWidget::itemClicked, this, [this] { ShowSelectedDialog(); });
  connect(DialogsView, &QListWidget::currentRowChanged, this, [this] { ActionListUpdate(); });
  ActionListUpdate();
}

TFr_kv_Messenger::~TFr_kv_Messenger() {
  // detach while this class still answers the notification
  SetMessenger(nullptr);
  // Frees the controls and their views while the list and the stacked layout still exist. If
  // detaching has already cleared the rows, there is nothing left to delete.
  ClearRows();
}

void TFr_kv_Messenger::SetActive(bool value) {
  if (FActive == value) return;
  FActive = value;
  // Only the view on show is told; ShowView passes the flag on to the next one and switches the
  // former off.
  if (FCurrentView) FCurrentView->SetActive(value);
}

int TFr_kv_Messenger::RowCount() const { return DialogsView->count(); }

// A row out of range gives null, so the -1 of a list without a current row can be passed straight
// in.
TkvMDControl* TFr_kv_Messenger::RowObject(int row) const {
  return row >= 0 && row < DialogsView->count() ? ObjectOf(DialogsView->item(row)) : nullptr;
}

TkvMessageDialog* TFr_kv_Messenger::RowDialog(int row) const {
  const TkvMDControl* o = RowObject(row);
  return o ? o->Dialog : nullptr;
}

TkvMessageDialog* TFr_kv_Messenger::SelectedDialog() const { return RowDialog(DialogsView->currentRow()); }

int TFr_kv_Messenger::RowOf(const TkvMessageDialog* dialog) const {
  for (int i = 0; i < DialogsView->count(); ++i)
    if (RowDialog(i) == dialog) return i;
  return -1;
}

// Below every row with the same or a later date: a dialog as recent as others goes under them.
int TFr_kv_Messenger::FindInsertPos(TkvMessageDialog* dialog, int count) const {
  // A negative count means the whole list; MoveDialogUp passes a row's own index to compare it
  // with the rows above alone. The rows must already be in date order. With days 10, 8, 8, 5 a
  // dialog of day 8 climbs past the 5 and stops at position 3.
  if (count < 0) count = DialogsView->count();
  if (count == 0) return 0;
  int pos = count;
  while (pos > 0 && RowDialog(pos - 1)->LastMessageDate < dialog->LastMessageDate) --pos;
  return pos;
}

void TFr_kv_Messenger::UpdateListVisibility() {
  const bool rows = DialogsView->count() > 0;
  DialogsView->setVisible(rows);
  DialogsEmptyLabel->setVisible(!rows);
}

void TFr_kv_Messenger::AddDialogRow(TkvMessageDialog* dialog) {
  if (!dialog) return;
  auto* item = new QListWidgetItem(dialog->GetCaption());
  // The item does not own the control; RemoveDialogRow and ClearRows delete it.
  item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(new TkvMDControl(dialog))));
  DialogsView->insertItem(FindInsertPos(dialog, -1), item);
  UpdateListVisibility();
  // During loading no row is selected, or the first dialog to arrive would be opened and its
  // messages requested. MessengerChanged picks the top row on Delivered.
  if (Messenger() && Messenger()->Loading()) return;
  if (DialogsView->currentRow() < 0) {
    DialogsView->setCurrentRow(0);
    ShowSelectedDialog();
  }
  ActionListUpdate();
}

void TFr_kv_Messenger::RemoveDialogRow(TkvMessageDialog* dialog) {
  const int row = RowOf(dialog);
  if (row < 0) return;
  // Noted before takeItem, which makes the list choose another current row.
  const bool wasSelected = DialogsView->currentRow() == row;
  QListWidgetItem* item = DialogsView->takeItem(row);
  // The control is taken over before the item goes, as the item holds the pointer to it.
  std::unique_ptr<TkvMDControl> object(ObjectOf(item));
  delete item;
  // Control and view let go of the dialog before another conversation is shown, so neither refers
  // to it during the switch.
  object->Dialog = nullptr;
  if (object->View) object->View->SetDialog(nullptr);
  if (wasSelected || DialogsView->currentRow() < 0) {
    // The row that slid into the gap is selected, or the last one: removing row 2 of three leaves
    // two, and min(2, 1) gives row 1.
    if (DialogsView->count() > 0) DialogsView->setCurrentRow(std::min(row, DialogsView->count() - 1));
    ShowSelectedDialog();
  }
  // Has to come before the reset, which deletes the view and would leave FCurrentView dangling.
  if (FCurrentView == object->View) ShowView(nullptr);
  object.reset();
  UpdateListVisibility();
  ActionListUpdate();
}

void TFr_kv_Messenger::MoveDialogUp(TkvMessageDialog* dialog) {
  // A dialog whose messages were not requested yet, or are still loading, keeps its place, so
  // messages that arrive as history do not reorder the list.
  if (!dialog || DialogsView->count() == 0 || !dialog->Requested || dialog->LoadingMessages) return;
  const int a = RowOf(dialog);
  if (a <= 0) return;
  // The result is at most a, so the row can only climb, and the index stays valid after the item
  // is taken out.
  const int b = FindInsertPos(dialog, a);
  if (b == a) return;
  TkvMessageDialog* selected = SelectedDialog();
  // Taking the item out changes the current row for a moment. The signals stay blocked until the
  // former selection is restored, and as the same dialog ends up selected, the conversation and
  // the actions need no update.
  const QSignalBlocker blocker(DialogsView);
  QListWidgetItem* item = DialogsView->takeItem(a);
  DialogsView->insertItem(b, item);
  const int row = RowOf(selected);
  if (row >= 0) DialogsView->setCurrentRow(row);
}

void TFr_kv_Messenger::SelectDialog(TkvMessageDialog* dialog) {
  if (DialogsView->count() == 0 || !dialog) return;
  const int row = RowOf(dialog);
  // A dialog without a row is ignored, and one already current is not opened again.
  if (row < 0 || row == DialogsView->currentRow()) return;
  DialogsView->setCurrentRow(row);
  ShowSelectedDialog();
}

void TFr_kv_Messenger::FillRows() {
  ClearRows();
  if (TkvMessenger* m = Messenger()) {
    DialogsView->setUpdatesEnabled(false);
    // AddDialogRow finds each place by date, so the messenger's own order matters only between
    // equal dates.
    for (TkvMessageDialog* d : m->Dialogs()) AddDialogRow(d);
    DialogsView->setUpdatesEnabled(true);
  }
  UpdateListVisibility();
}

void TFr_kv_Messenger::ClearRows() {
  // The shown view is left first, since the loop deletes the controls together with their views.
  ShowView(nullptr);
  while (DialogsView->count() > 0) {
    QListWidgetItem* item = DialogsView->takeItem(0);
    delete ObjectOf(item);
    delete item;
  }
  UpdateListVisibility();
  ActionListUpdate();
}

void TFr_kv_Messenger::ShowSelectedDialog() {
  TkvMDControl* row = RowObject(DialogsView->currentRow());
  if (!row || !row->Dialog) {
    ShowView(nullptr);
    return;
  }
  TFr_kv_MessengerDialogView* view = row->EnsureView();
  // The exit button sits in the view that a deletion would free, so the request is posted and not
  // carried out inside the view's own handler.
  view->OnExitChat = [this](TkvMessageDialog* d) { PostDeleteDialog(d); };
  // A failed request is reported, and the conversation is still shown with what it has.
  try {
    row->Dialog->RequestMessages();
  } catch (const std::exception& e) {
    ShowErrorMessage(ExceptionMessage(e));
  }
  ShowView(view);
}

void TFr_kv_Messenger::ShowView(TFr_kv_MessengerDialogView* view) {
  if (view == FCurrentView) return;
  TFr_kv_MessengerDialogView* previous = FCurrentView;
  FCurrentView = view;
  if (view) {
    // A view joins the layout the first time it is shown and stays there until its control is
    // deleted.
    if (FMessagesLayout->indexOf(view) < 0) FMessagesLayout->addWidget(view);
    FMessagesLayout->setCurrentWidget(view);
    view->SetActive(FActive);
  } else {
    FMessagesLayout->setCurrentWidget(MessagesEmptyLabel);
  }
  // The former view is still used here, so callers may delete it only after ShowView has returned.
  if (previous) previous->SetActive(false);
}

void TFr_kv_Messenger::PostDeleteDialog(TkvMessageDialog* dialog) {
  if (!dialog) return;
  // found again by id when it runs: a dialog freed meanwhile is skipped
  const QString id = dialog->Id;
  // With the frame as context, Qt drops the queued call if the frame is destroyed first. An id no
  // longer found gives null, which DeleteDialogConfirmed ignores.
  QMetaObject::invokeMethod(
      this,
      [this, id] {
        if (TkvMessenger* m = Messenger()) DeleteDialogConfirmed(m->FindDialog(id));
      },
      Qt::QueuedConnection);
}

void TFr_kv_Messenger::DeleteDialogConfirmed(TkvMessageDialog* dialog) {
  TkvMessenger* m = Messenger();
  if (!dialog || !m) return;
  QString question;
  // Three questions for one call: a type other than 2 or an own chat room is deleted for
  // everybody, while someone else's room is merely left.
  if (dialog->Type != 2)
    question = QStringLiteral("При удалении беседы Вы и Ваш собеседник потеряете историю переписки.\r\nВы действительно хотите удалить беседу?");
  else if (dialog->IsOwn())
    question = QStringLiteral("При удалении беседы Вы и Ваши собеседники потеряете историю переписки.\r\nВы действительно хотите удалить беседу?");
  else
    question = QStringLiteral("При выходе из беседы Вы потеряете историю переписки.\r\nВы действительно хотите выйти из беседы?");
  if (!QuestionYesNo(question)) return;
  try {
    // Begins after the question is answered, so the wait cursor covers the deletion alone. The row
    // is not touched here; it goes when DialogNotify receives Removed.
    TkvCursorScope hourGlass;
    m->DeleteDialog(dialog);
  } catch (const std::exception& e) {
    ShowErrorMessage(ExceptionMessage(e));
  }
}

void TFr_kv_Messenger::ActionListUpdate() {
  const bool started = Messenger() && Messenger()->Started();
  ActAddDialog->setEnabled(started);
  ActAddChatRoom->setEnabled(started);
  ActDeleteDialog->setEnabled(started && DialogsView->currentRow() >= 0);
}

void TFr_kv_Messenger::ActAddDialogExecute() {
  TF_kv_MessengerAddDialog form(this);
  form.Messenger = Messenger();
  // The selection works only if the new dialog already has its row, as SelectDialog skips a dialog
  // it cannot find.
  if (form.Execute() && form.Dialog) SelectDialog(form.Dialog);
}

void TFr_kv_Messenger::ActAddChatRoomExecute() {
  TkvMessenger* m = Messenger();
  if (!m || !m->Started()) return;
  if (m->Users().GetContacts().empty()) {
    ShowErrorMessage(QStringLiteral("У Вас ещё нет авторизованных контактов"));
    return;
  }
  TF_kv_MessengerEditChatRoom form(this, 0);
  form.Messenger = m;
  if (form.Execute() && form.Dialog) SelectDialog(form.Dialog);
}

void TFr_kv_Messenger::ActDeleteDialogExecute() { DeleteDialogConfirmed(SelectedDialog()); }

void TFr_kv_Messenger::ActSearchExecute() {
  // Built on the first search and kept below the list; later calls just show it again.
  if (!Search) {
    Search = new Tfr_kv_Search(PanelDialogs);
    auto* handler = new TkvSeachHandlerListBox(Search);
    handler->SetListBox(DialogsView);
    Search->SetHandler(handler);
    PanelDialogs->layout()->addWidget(Search);
  }
  Search->ShowSearch();
}

void TFr_kv_Messenger::MessengerChanged(int code) {
  switch (code) {
    case KvMessengerCode::Attached: FillRows(); break;
    case KvMessengerCode::Detached: ClearRows(); break;
    // Rows that came in during loading were left unselected, so the top one, with the newest
    // activity, is opened now.
    case KvMessengerCode::Delivered:
      if (DialogsView->count() > 0) {
        DialogsView->setCurrentRow(0);
        ShowSelectedDialog();
      }
      break;
    default: break;
  }
  // Runs for the codes not handled above as well, since any of them may go with a change in
  // Started.
  ActionListUpdate();
}

void TFr_kv_Messenger::DialogNotify(TkvMessageDialog* dialog, int kind) {
  switch (kind) {
    case KvDialogCode::Added: AddDialogRow(dialog); break;
    case KvDialogCode::Removed: RemoveDialogRow(dialog); break;
    // A repaint is enough: the delegate reads caption, unread count and closed state from the
    // dialog itself.
    case KvDialogCode::Changed: DialogsView->viewport()->update(); break;
    default: break;
  }
}

void TFr_kv_Messenger::MessageNotify(TkvMessage* message, int kind) {
  // New messages alone can lift a dialog; other message changes leave the order as it is.
  if (kind == KvMessageCode::Added && message) MoveDialogUp(message->Dialog);
}
