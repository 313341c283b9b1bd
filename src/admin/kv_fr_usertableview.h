#pragma once
// The administrator's list of user accounts; the item dialog edits one with the user editor.

#include "ui/kv_fr_dbtableview.h"

class TkvUser;

class TFr_kv_UserTableView : public TFr_kv_DataBaseTableView {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_UserTableView(QWidget* parent = nullptr);

  // id, login, e-mail, "Да"/"Нет", the creation type's description (empty for none),
  // activation code, description.
  void LoadItemData(TkvDBItem* item, TGridItemStrings* cells) override;
  TkvUser* SelectedUser() const;
};
