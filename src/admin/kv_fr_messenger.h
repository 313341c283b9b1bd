#pragma once
// The messages tab: the user's dialogs, newest activity first, with the tools to start a
// personal dialog or a chat room, to delete or leave one and to search the list; on the
// right the conversation of the selected dialog (one view per row, made on first show).

#include <QFrame>
#include <QIcon>

#include <memory>
#include <vector>

#include "admin/kv_messenger.h"

class QAction;
class QLabel;
class QListWidget;
class QToolBar;
class QToolButton;
class QStackedLayout;
class Tfr_kv_Search;
class TFr_kv_MessengerDialogView;

// A row of the list: its dialog and, once shown, its conversation view.
class TkvMDControl {
public:
  explicit TkvMDControl(TkvMessageDialog* dialog) : Dialog(dialog) {}
  ~TkvMDControl();
  TFr_kv_MessengerDialogView* EnsureView();

  TkvMessageDialog* Dialog;
  TFr_kv_MessengerDialogView* View = nullptr;  // owned
};

class TFr_kv_Messenger : public QFrame, public TkvMessengerClient {
public:
  static constexpr int ItemHeight = 21;

  explicit TFr_kv_Messenger(QWidget* parent = nullptr);
  ~TFr_kv_Messenger() override;

  // Whether the user looks at the messages (the tab shows and the program is active).
  void SetActive(bool value);
  bool Active() const { return FActive; }

  void ActAddDialogExecute();
  void ActAddChatRoomExecute();
  void ActDeleteDialogExecute();
  void ActSearchExecute();
  void ActionListUpdate();
  void ShowSelectedDialog();
  void SelectDialog(TkvMessageDialog* dialog);
  // The conversation's exit button: the deletion runs after the click has returned.
  void PostDeleteDialog(TkvMessageDialog* dialog);
  void DeleteDialogConfirmed(TkvMessageDialog* dialog);

  int RowCount() const;
  TkvMessageDialog* RowDialog(int row) const;
  TkvMessageDialog* SelectedDialog() const;
  TFr_kv_MessengerDialogView* CurrentView() const { return FCurrentView; }
  int FindInsertPos(TkvMessageDialog* dialog, int count) const;
  // The row icons: 0 unread marker, 1 personal dialog, 2 chat room, 3 closed dialog.
  const QIcon& RowIcon(int index) const { return FImages[static_cast<size_t>(index)]; }

  void DialogNotify(TkvMessageDialog* dialog, int kind) override;
  void MessageNotify(TkvMessage* message, int kind) override;

  // Parts the tests drive.
  QWidget* PanelDialogs = nullptr;
  QWidget* PanelMessages = nullptr;
  QLabel* DialogsEmptyLabel = nullptr;
  QLabel* MessagesEmptyLabel = nullptr;
  QToolBar* ToolBar = nullptr;
  QToolButton* BtnAddDialog = nullptr;
  QToolButton* BtnDeleteDialog = nullptr;
  QToolButton* BtnSearch = nullptr;
  QListWidget* DialogsView = nullptr;
  QAction* ActAddDialog = nullptr;
  QAction* ActDeleteDialog = nullptr;
  QAction* ActAddChatRoom = nullptr;
  QAction* ActSearch = nullptr;
  Tfr_kv_Search* Search = nullptr;

protected:
  void MessengerChanged(int code) override;

private:
  void AddDialogRow(TkvMessageDialog* dialog);
  void RemoveDialogRow(TkvMessageDialog* dialog);
  void MoveDialogUp(TkvMessageDialog* dialog);
  void FillRows();
  void ClearRows();
  void ShowView(TFr_kv_MessengerDialogView* view);
  int RowOf(const TkvMessageDialog* dialog) const;
  TkvMDControl* RowObject(int row) const;
  void UpdateListVisibility();

  TFr_kv_MessengerDialogView* FCurrentView = nullptr;
  QStackedLayout* FMessagesLayout = nullptr;
  std::vector<QIcon> FImages;
  bool FActive = false;
};
