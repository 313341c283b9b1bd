#pragma once
// The editor of one user account in the user list's item dialog. The stored password is
// never shown: an empty box keeps it on the server.

#include "ui/kv_fr_objectedititem.h"

class TFr_kv_CheckBox;
class TFr_kv_DBComboBox;
class TFr_kv_Edit;
class TFr_kv_MemoEdit;
class TkvUser;

namespace kv_fr_useredit_impl {
inline const QString sNoType = QStringLiteral("Не выбран");
inline const QString sNoTypeChosen = QStringLiteral("Не выбран тип создания.");
}  // namespace kv_fr_useredit_impl

class TFr_kv_UserEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_UserEdit(QWidget* parent = nullptr);

  static constexpr int TitleWidth = 420;

  TFr_kv_Edit* Login = nullptr;
  TFr_kv_Edit* Password = nullptr;
  TFr_kv_Edit* Email = nullptr;
  TFr_kv_CheckBox* Active = nullptr;
  TFr_kv_MemoEdit* Description = nullptr;
  TFr_kv_Edit* ActivationCode = nullptr;
  TFr_kv_DBComboBox* TypeCreateUser = nullptr;

  TkvUser* GetUser() const;
  void LoadFromItem() override;
  // Raises "Не выбран тип создания." for a new account without a creation type: nothing is written.
  bool SaveToItem() override;
  void ReadOnlyChanged() override;
  // The required login, and for a new account a creation type (a stop, level 4) before the save.
  bool CheckErrors(TkvErrorList* errorList) override;
};
