#pragma once
// One dialog of the messenger: its caption (and, for a chat room, its members and tool
// bar), the messages as an HTML page, and a text box with the send button. Messages the
// user is looking at are marked read 2 s after the view became active.

#include <QFrame>
#include <QIcon>

#include <functional>

#include "admin/kv_messenger.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QToolBar;
class QToolButton;
class TkvHTMLView;

inline const QString msgsDialogDeleted = QStringLiteral("Беседа удалена");

class TFr_kv_MessengerDialogView : public QFrame, public IkvMessengerClient {
public:
  explicit TFr_kv_MessengerDialogView(QWidget* parent = nullptr);
  ~TFr_kv_MessengerDialogView() override;

  void SetDialog(TkvMessageDialog* dialog);
  TkvMessageDialog* Dialog() const { return FDialog; }
  void SetMessenger(TkvMessenger* messenger);
  TkvMessenger* Messenger() const { return FMessenger; }
  void SetActive(bool value);
  bool Active() const { return FActive; }
  // The messenger frame asks for confirmation and deletes or leaves the dialog.
  std::function<void(TkvMessageDialog*)> OnExitChat;
  // Where a failed send or acceptance is shown (the error dialog by default).
  static std::function<void(const QString&)> ShowSendErrorHook;

  void BtnSendClick();
  void MarkNewMessagesAsReaded();
  void BtnAddUsersClick();
  void BtnDeleteUsersClick();
  void BtnExitFromChatClick();
  void AcceptRequest(TkvMessage* message);
  void Reload();
  void UpdateHeader();
  void UpdateReadTimer();

  void Notify(TkvMessenger* messenger, int code) override;
  void DialogNotify(TkvMessageDialog* dialog, int kind) override;
  void MessageNotify(TkvMessage* message, int kind) override;

  // Parts the tests drive.
  QLabel* LabelDialogName = nullptr;
  QWidget* PanelChatRoom = nullptr;
  QLabel* LabelUsers = nullptr;
  QToolBar* ToolBarChatRoom = nullptr;
  QToolButton* BtnExitFromChat = nullptr;
  QToolButton* BtnAddUsers = nullptr;
  QToolButton* BtnDeleteUsers = nullptr;
  TkvHTMLView* HTMLView = nullptr;
  QPlainTextEdit* MessageText = nullptr;
  QPushButton* BtnSend = nullptr;
  QTimer* TimerReaded = nullptr;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void RenderAll();
  void AppendMessage(TkvMessage* message, bool scrollCheck);
  void ReplaceMessage(TkvMessage* message);
  QString BuildBlock(TkvMessage* message, bool innerOnly);
  void ShowSendError(const std::exception& e);
  void LimitText();

  TkvMessenger* FMessenger = nullptr;
  TkvMessageDialog* FDialog = nullptr;
  bool FActive = false;
  bool FDestroying = false;
};

// A picture of the shared 16x16 list; none without the list.
QIcon KvMessengerImage(int index);

// Opens the chat-room form for a dialog (1: add members, 2: remove them); true on OK.
bool EditChatRoom(TkvMessageDialog* dialog, int mode);
