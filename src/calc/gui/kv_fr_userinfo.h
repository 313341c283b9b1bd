#pragma once
// The logged-in user's summary page, built by the server and shown as it comes.

#include <QWidget>

class TFr_kv_HtmlDataView;
class TkvAction;

class TFr_kv_UserInfo : public QWidget {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_UserInfo(QWidget* parent = nullptr);

  TFr_kv_HtmlDataView* UserInfo = nullptr;

  // The refresh action under the hourglass.
  void Refresh();
  // Asks the server for the page anew each time; a failure passes to the caller and
  // leaves the page shown before.
  void UserInfoActRefreshExecute(TkvAction* sender);
};
