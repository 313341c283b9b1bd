#pragma once
// The administrator's user page: the user list on the left; on the right the server's
// summary of the selected user and that user's options.

#include <QFrame>

class QSplitter;
class QTabWidget;
class TFr_kv_HtmlDataView;
class TFr_kv_UserOptions;
class TFr_kv_UserTableView;

class TFr_kv_AdminUser : public QFrame {
  Q_OBJECT
public:
  explicit TFr_kv_AdminUser(QWidget* parent = nullptr);
  ~TFr_kv_AdminUser() override;

  static constexpr int ListWidth = 383;

  TFr_kv_UserTableView* User = nullptr;
  QSplitter* Splitter = nullptr;
  QTabWidget* Tabs = nullptr;
  TFr_kv_HtmlDataView* UserInfo = nullptr;
  TFr_kv_UserOptions* UserOptions = nullptr;

  // Opens the application's user table once (a reopened page shows the rows already read).
  void LoadUsers();
  void UserChanged();
  // The server's summary of the current user; with none the view keeps what it shows.
  void UserInfoActRefreshExecute();
  // The options of the selected user, when the options tab is shown.
  void MainTabChange();

private:
  bool FDestroying = false;
};
