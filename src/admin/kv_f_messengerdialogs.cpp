/*
 * Lets the user start a personal dialog with a first message, or create a chat room and change its
 * members. In both forms TakeYesButton routes the Yes button to ButtonsBtnYesClick, which checks
 * the input, calls the messenger and closes the form only when nothing was raised. The caller has
 * to set Messenger before the form is used, and for adding or removing members Dialog as well,
 * because the user list is built from them when the form is shown. The result is left in Dialog.
 */
#include "admin/kv_f_messengerdialogs.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/kv_fr_messengerdialogview.h"
#include "admin/kv_msghtml.h"
#include "core/kv_application.h"
#include "ui/kv_msgbox.h"

namespace {

// The Yes button does the form's work; the form stays open when that raises.
template <class TForm>
void TakeYesButton(TForm* form) {
  QPushButton* yes = form->GetYesButton();
  // Drops every handler already connected to the button, so a click runs the form's own work and
  // nothing that could close the form first. The exception is caught inside the handler because it
  // must not travel through Qt's event loop.
  yes->disconnect();
  QObject::connect(yes, &QPushButton::clicked, form, [form] {
    try {
      form->ButtonsBtnYesClick();
    } catch (const std::exception& e) {
      ShowErrorMessage(ExceptionMessage(e));
    }
  });
}

QLabel* MsgFormTitle(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  return label;
}

}  // namespace

TF_kv_MessengerAddDialog::TF_kv_MessengerAddDialog(QWidget* parent) : TkvStandartDialog(parent) {
  setWindowTitle(QStringLiteral("Создание беседы"));
  auto* body = new QWidget(this);
  body->setObjectName(QStringLiteral("MessengerAddDialogBody"));
  auto* layout = new QVBoxLayout(body);
  layout->addWidget(MsgFormTitle(QStringLiteral("Имя пользователя:"), body));
  UserName = new QComboBox(body);
  UserName->setEditable(true);
  UserName->addItem(QStringLiteral("Администратор"));
  // Adding the first item to an empty combo box selects it, so the selection is cleared to let the
  // field start empty.
  UserName->setCurrentIndex(-1);
  // the administrator writes to anybody: a plain edit without the list
  if (TkvApplication* app = KvApplicationIfExists(); app && app->IsAdmin()) UserName->clear();
  layout->addWidget(UserName);
  layout->addWidget(MsgFormTitle(QStringLiteral("Текст сообщения:"), body));
  Message = new QPlainTextEdit(body);
  Message->setPlainText(QStringLiteral("Здравствуйте!\nЯ хочу начать с Вами беседу."));
  layout->addWidget(Message, 1);
  body->setMinimumSize(380, 220);
  SetControl(body);
  GetYesButton()->setText(QStringLiteral("Добавить"));
  TakeYesButton(this);
  UserName->setFocus();
}

void TF_kv_MessengerAddDialog::ButtonsBtnYesClick() {
  // Reset first, so that after a failed attempt Dialog is null and not the result of an earlier
  // one.
  Dialog = nullptr;
  if (!Messenger) throw Exception(msgsNoMessenger);
  UserName->setEditText(UserName->currentText().trimmed());
  QString name = UserName->currentText();
  if (name.isEmpty()) throw Exception(QStringLiteral("Укажите имя пользователя"));
  const QString text = KvTrimMessageText(Message->toPlainText());
  if (text.isEmpty()) throw Exception(QStringLiteral("Введите текст сообщения"));
  // The support name shown to users is replaced by the system login in any letter case. Only the
  // local copy changes; the field keeps what the user typed.
  if (name.compare(msgsSupport, Qt::CaseInsensitive) == 0) name = msgsSystemLogin;
  {
    // The inner block ends the wait cursor before the form closes, and also when CreateDialog
    // raises.
    TkvCursorScope hourGlass;
    Dialog = Messenger->CreateDialog(name, text);
  }
  ClosedByButton = true;
  done(1);
}

TF_kv_MessengerEditChatRoom::TF_kv_MessengerEditChatRoom(QWidget* parent, int mode) : TkvStandartDialog(parent), Mode(mode) {
  auto* body = new QWidget(this);
  body->setObjectName(QStringLiteral("MessengerEditChatRoomBody"));
  auto* layout = new QVBoxLayout(body);
  DialogNameRow = new QWidget(body);
  auto* nameRow = new QVBoxLayout(DialogNameRow);
  nameRow->setContentsMargins(0, 0, 0, 0);
  nameRow->addWidget(MsgFormTitle(QStringLiteral("Наименование беседы:"), DialogNameRow));
  DialogName = new QLineEdit(DialogNameRow);
  nameRow->addWidget(DialogName);
  layout->addWidget(DialogNameRow);
  auto* group = new QGroupBox(QStringLiteral("Пользователи беседы"), body);
  auto* groupLayout = new QVBoxLayout(group);
  Users = new QListWidget(group);
  groupLayout->addWidget(Users);
  layout->addWidget(group, 1);
  body->setMinimumSize(420, 300);
  SetControl(body);
  // Only a new room needs a name, so the label and the edit are hidden together through their
  // common row.
  DialogNameRow->setVisible(mode == 0);
  static const char16_t* const captions[3][2] = {
      {u"Создание многопользовательской беседы", u"Создать"},
      {u"Добавление пользователей в многопользовательскую беседу", u"Добавить"},
      {u"Удаление пользователей из многопользовательской беседы", u"Удалить"}};
  // Guards the array index only. Mode keeps the value passed in, so with mode 5 FormShow lists
  // nobody and disables the Yes button.
  const int m = mode >= 0 && mode <= 2 ? mode : 0;
  setWindowTitle(QString::fromUtf16(captions[m][0]));
  GetYesButton()->setText(QString::fromUtf16(captions[m][1]));
  TakeYesButton(this);
  if (mode == 0) DialogName->setFocus();
}

void TF_kv_MessengerEditChatRoom::showEvent(QShowEvent* event) {
  // The list is filled here and not in the constructor, since Messenger and Dialog are assigned
  // after construction, as EditChatRoom does.
  FormShow();
  TkvStandartDialog::showEvent(event);
}

void TF_kv_MessengerEditChatRoom::FormShow() {
  Users->clear();
  // Collects who can be picked. With contacts A, B and C and a room holding A and the own user,
  // mode 0 offers A, B and C, mode 1 offers B and C, and mode 2 offers A. The own user is left out
  // of removal.
  TkvMsgUserArray people;
  if (Messenger) {
    if (Mode == 0) {
      people = Messenger->Users().GetContacts();
    } else if (Mode == 1 && Dialog) {
      for (TkvMsgUser* u : Messenger->Users().GetContacts())
        if (!Dialog->HasUser(u)) people.push_back(u);
    } else if (Mode == 2 && Dialog) {
      for (TkvMsgUser* u : Dialog->Users())
        if (u != Messenger->OwnUser()) people.push_back(u);
    }
  }
  for (TkvMsgUser* u : people) {
    auto* item = new QListWidgetItem(u->GetDisplayName(), Users);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    // The item holds a bare pointer without owning the user, so the user objects must outlive the
    // open form. ButtonsBtnYesClick reads it back through the same void pointer type.
    item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(u)));
  }
  Users->setVisible(Users->count() > 0);
  // With nobody to pick, which includes a missing Messenger, the form cannot be confirmed.
  GetYesButton()->setEnabled(Users->count() > 0);
}

void TF_kv_MessengerEditChatRoom::ButtonsBtnYesClick() {
  if (!Messenger) throw Exception(msgsNoMessenger);
  TkvMsgUserArray users;
  for (int i = 0; i < Users->count(); ++i)
    if (Users->item(i)->checkState() == Qt::Checked)
      users.push_back(static_cast<TkvMsgUser*>(Users->item(i)->data(Qt::UserRole).value<void*>()));
  if (users.empty()) throw Exception(QStringLiteral("Вы должны выбрать одного или несколько пользователей"));
  if (Mode == 0) {
    Dialog = nullptr;
    // Trimming serves this check alone; the name is passed on as typed.
    if (DialogName->text().trimmed().isEmpty()) throw Exception(QStringLiteral("Введите наименование беседы"));
    TkvCursorScope hourGlass;
    Dialog = Messenger->CreateChatRoom(DialogName->text(), users);
  } else if (Dialog) {
    TkvCursorScope hourGlass;
    if (Mode == 1)
      Dialog->AddUsers(users);
    else
      Dialog->RemoveUsers(users);
  }
  ClosedByButton = true;
  done(1);
}

bool EditChatRoom(TkvMessageDialog* dialog, int mode) {
  if (!dialog) return false;
  TF_kv_MessengerEditChatRoom form(nullptr, mode);
  form.Dialog = dialog;
  // Both fields must be set before Execute, because showing the form already reads them. A form
  // that is closed without Yes leaves the room as it was.
  form.Messenger = dialog->Messenger;
  return form.Execute();
}
