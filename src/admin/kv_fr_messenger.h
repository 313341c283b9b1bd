#pragma once
// The messages frame: shows the messenger's state; its dialogs arrive with the transport.

#include <QFrame>

#include "admin/kv_messenger.h"

class QLabel;

class TFr_kv_Messenger : public QFrame, public TkvMessengerClient {
public:
  explicit TFr_kv_Messenger(QWidget* parent = nullptr);
  ~TFr_kv_Messenger() override;
  // Whether the messenger polls actively (the tab shows, the program is active).
  void SetActive(bool value);
  bool Active() const { return FActive; }
  QString StateText() const;

protected:
  void MessengerChanged(int code) override;

private:
  void UpdateText();
  QLabel* FLabel = nullptr;
  bool FActive = false;
};
