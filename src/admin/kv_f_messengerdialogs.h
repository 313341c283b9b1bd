#pragma once
// The messenger's two modal forms: a personal dialog with its first message, and a chat
// room made or its members added or removed.

#include "ui/kv_f_standarddialog.h"

#include "admin/kv_messenger.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QWidget;

inline const QString msgsNoMessenger = QStringLiteral("Не установлен объект мессенджер");

class TF_kv_MessengerAddDialog : public TkvStandartDialog {
  Q_OBJECT

public:
  explicit TF_kv_MessengerAddDialog(QWidget* parent = nullptr);
  // Checks the input and creates the dialog; raises the input and server errors.
  void ButtonsBtnYesClick();

  TkvMessenger* Messenger = nullptr;
  TkvMessageDialog* Dialog = nullptr;  // the created dialog
  QComboBox* UserName = nullptr;
  QPlainTextEdit* Message = nullptr;
};

class TF_kv_MessengerEditChatRoom : public TkvStandartDialog {
  Q_OBJECT

public:
  // mode 0: a new chat room; 1: add members; 2: remove members
  TF_kv_MessengerEditChatRoom(QWidget* parent, int mode);
  void FormShow();
  void ButtonsBtnYesClick();

  int Mode = 0;
  TkvMessageDialog* Dialog = nullptr;
  TkvMessenger* Messenger = nullptr;
  QLineEdit* DialogName = nullptr;
  QWidget* DialogNameRow = nullptr;
  QListWidget* Users = nullptr;

protected:
  void showEvent(QShowEvent* event) override;
};
