/*
 * Lists user accounts in a seven-column grid and names the editor used to add, change or view one.
 * The constructor sets the captions, columns and action handlers, and LoadItemData later turns an
 * account into a row. Cells match columns by position alone, so both orders must change together.
 */
#include "admin/kv_fr_usertableview.h"

#include "admin/kv_fr_useredit.h"
#include "admin/kv_users.h"
#include "core/kv_convert.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_gridview.h"
#include "ui/kv_msgbox.h"

TFr_kv_UserTableView::TFr_kv_UserTableView(QWidget* parent) : TFr_kv_DataBaseTableView(parent) {
  SetTitle(QStringLiteral("Список пользователей"));
  EditorClass = &TFr_kv_UserEdit::staticMetaObject;
  EditCaptions[1] = QStringLiteral("Добавление пользоваетля");
  EditCaptions[2] = QStringLiteral("Редактирование пользователя");
  EditCaptions[3] = QStringLiteral("Просмотр пользователя");
  TGridColumns* columns = GetGrid()->Columns();
  columns->BeginUpdate();
  for (const char16_t* caption : {u"id", u"Имя пользователя\r(Login)", u"E-mail", u"Активный", u"Тип создания",
                                  u"Код подтверждения", u"Описание"})
    columns->AddCaptionDataType(QString::fromUtf16(caption), cdtText)->SetAutoSize(casBoth);
  columns->EndUpdate();
  // the server's refusals (deleting oneself) are shown here, not raised through the signal
  ActDelete->OnExecute = [this](TkvAction* a) { RunShowingErrors([&] { ActDeleteItemExecute(a); }); };
  ActRefresh->OnExecute = [this](TkvAction* a) { RunShowingErrors([&] { ActRefreshTableExecute(a); }); };
  UpdateActionState();
}

// Null when there is no selected item or it is of another type.
TkvUser* TFr_kv_UserTableView::SelectedUser() const { return dynamic_cast<TkvUser*>(GetSelectedItem()); }

void TFr_kv_UserTableView::LoadItemData(TkvDBItem* item, TGridItemStrings* cells) {
  auto* user = dynamic_cast<TkvUser*>(item);
  // Items of any other type keep the cells of the base view.
  if (!user) {
    TFr_kv_DataBaseTableView::LoadItemData(item, cells);
    return;
  }
  cells->Add(user->GetID());
  cells->Add(user->Login);
  cells->Add(user->Email);
  // A null flag shows as inactive; IsNull is tested before Value is read.
  cells->Add(BoolToText(!user->Active.IsNull() && user->Active.Value()));
  TkvTypeCreateUser* type = user->GetTypeCreateItem();
  // An account without a creation type still adds an empty cell, or the code and description would
  // shift one column left.
  cells->Add(type ? type->GetDisplayName() : QString());
  cells->Add(user->ActivationCode);
  cells->Add(user->Description);
}
