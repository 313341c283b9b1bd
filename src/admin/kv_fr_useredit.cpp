/*
 * Edits one user account: the constructor builds the fields, LoadFromItem fills them, CheckErrors
 * judges them and SaveToItem writes them back. The creation type needs the most care, because a
 * new account must have one while an older one may lack it; both the check and the save enforce
 * this. The password is not shown: its field starts blank at each load.
 */
#include "admin/kv_fr_useredit.h"

#include <QComboBox>
#include <QScrollArea>
#include <QVBoxLayout>

#include "admin/kv_users.h"
#include "core/kv_errorlist.h"
#include "platform/sysutils.h"
#include "ui/kv_dblinkcombobox.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_dbcombobox.h"
#include "ui/kv_fr_memo.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_uiscale.h"

TFr_kv_UserEdit::TFr_kv_UserEdit(QWidget* parent) : TFr_kv_DataBaseItemEdit(parent) {
  QWidget* content = ContainerWidget();
  auto* rows = static_cast<QVBoxLayout*>(content->layout());
  rows->setContentsMargins(KvScaledMargins(2, 2, 2, 2, this));
  rows->setSpacing(0);
  // Generic over the editor classes and returns the same pointer type it was given, so each field
  // is created, named and stored in one expression.
  auto named = [](auto* editor, const char* name, const QString& title) {
    editor->setObjectName(QString::fromLatin1(name));
    editor->SetTitle(title);
    return editor;
  };
  Login = named(new TFr_kv_Edit(content), "Login", QStringLiteral("Имя пользователя (Login):"));
  Login->SetRequired(true);
  Password = named(new TFr_kv_Edit(content), "Password",
                   QStringLiteral("Пароль (ВНИМАНИЕ!!! водить, только если перезадаётся):"));
  Email = named(new TFr_kv_Edit(content), "Email", QStringLiteral("E-mail:"));
  Active = named(new TFr_kv_CheckBox(content), "Active", QStringLiteral("Активный:"));
  Description = named(new TFr_kv_MemoEdit(content), "Description", QStringLiteral("Описание:"));
  ActivationCode = named(new TFr_kv_Edit(content), "ActivationCode", QStringLiteral("Код подтверждения:"));
  TypeCreateUser = named(new TFr_kv_DBComboBox(content), "TypeCreateUser", QStringLiteral("Тип создания:"));
  TypeCreateUser->SetDropDownList(true);
  TypeCreateUser->ComboBox()->setMaxVisibleItems(25);
  // The entry for "no type" carries an invalid QVariant as its id; SaveToItem depends on that id
  // not converting to a number.
  TypeCreateUser->Link()->SetEmptyItem(kv_fr_useredit_impl::sNoType, QVariant(), true);
  TypeCreateUser->Link()->SetFollowTable(false);
  TypeCreateUser->SetButtonsVisible(true, false, true);

  // One width for all seven titles, so that the input parts line up.
  const int titleWidth = KvScaled(TitleWidth, this);
  Login->SetTitleWidth(titleWidth);
  Password->SetTitleWidth(titleWidth);
  Email->SetTitleWidth(titleWidth);
  Active->SetTitleWidth(titleWidth);
  Description->SetTitleWidth(titleWidth);
  ActivationCode->SetTitleWidth(titleWidth);
  TypeCreateUser->SetTitleWidth(titleWidth);
  rows->addWidget(Login);
  rows->addWidget(Password);
  rows->addWidget(Email);
  rows->addWidget(Active);
  rows->addWidget(Description, 1);
  rows->addWidget(ActivationCode);
  rows->addWidget(TypeCreateUser);
  resize(KvScaled(760, this), KvScaled(330, this));
}

TkvUser* TFr_kv_UserEdit::GetUser() const { return Object().As<TkvUser>(); }

void TFr_kv_UserEdit::LoadFromItem() {
  TkvUser* user = Object().Checked<TkvUser>();
  // The table has to be set before SelectById, which looks for the id among its items. The number
  // travels as text: type 3 is selected as "3", and SaveToItem turns it back into 3.
  TypeCreateUser->SetTable(user->GetTypeCreateTable());
  TypeCreateUser->SelectById(QString::number(user->TypeCreate()));
  Login->SetText(user->Login);
  Description->SetText(user->Description);
  Email->SetText(user->Email);
  ActivationCode->SetText(user->ActivationCode);
  // A null flag shows as unchecked; saving then stores a plain false, so the difference is not
  // kept.
  Active->SetChecked(!user->Active.IsNull() && user->Active.Value());
  Password->SetText(QString());
}

bool TFr_kv_UserEdit::CheckErrors(TkvErrorList* errorList) {
  // The base check runs first and its outcome is kept, so a missing type is reported along with
  // the other errors.
  bool ok = TFr_kv_DataBaseItemEdit::CheckErrors(errorList);
  // how an account came to exist is said when it is made; older accounts may have none
  TkvUser* user = GetUser();
  if (user && user->HasState(TkvDBItem::isNew) && !TypeCreateUser->GetSelectedItem()) {
    errorList->AddError(kv_fr_useredit_impl::sNoTypeChosen, elFatal, TypeCreateUser);
    ok = false;
  }
  return ok;
}

bool TFr_kv_UserEdit::SaveToItem() {
  TkvUser* user = Object().Checked<TkvUser>();
  // the pseudo item has no number: a clear stop instead of a conversion error
  bool isNumber = false;
  // The type is settled before any other field is written, so the exception below leaves the item
  // as it was. An id of "3" gives isNumber true and type 3; with nothing selected, or an id that
  // is no number, isNumber stays false and the branches below decide by the account's state.
  const int type = TypeCreateUser->GetSelectedItem() ? TypeCreateUser->GetSelectedId().toInt(&isNumber) : 0;
  if (isNumber)
    user->SetTypeCreate(type);
  else if (user->HasState(TkvDBItem::isNew))
    throw Exception(kv_fr_useredit_impl::sNoTypeChosen);
  else if (user->GetTypeCreateItem())
    user->SetTypeCreate(0);  // the administrator took the type away
  // an account with no known type keeps what it has
  user->Login = Login->GetText();
  user->Password = Password->GetText();
  user->Email = Email->GetText();
  user->Active = kvBool(Active->GetChecked());
  user->Description = Description->GetText();
  user->ActivationCode = ActivationCode->GetText();
  // Comes last, so that whatever it triggers finds all the fields already written.
  user->DoChanged();
  return true;
}

void TFr_kv_UserEdit::ReadOnlyChanged() { SetDynamicControlsReadOnly(this, ReadOnly(), true); }
