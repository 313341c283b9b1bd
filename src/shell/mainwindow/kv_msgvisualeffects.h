#pragma once
// Shows the messenger's unread count in the caption of the messages item and tab.

#include <QString>

#include "admin/kv_messenger.h"

class Tf_kv_MainForm;

class TkvMsgVisualEffects : public TkvMessengerClient {
public:
  // The form must have its messages item already.
  explicit TkvMsgVisualEffects(Tf_kv_MainForm* form);
  ~TkvMsgVisualEffects() override;

  void Refresh();
  void Apply(bool detached);
  bool Detached() const { return FDetached; }
  QString Caption() const { return FCaption; }
  int ImageIndex() const { return FImageIndex; }

protected:
  void MessengerChanged(int code) override;

private:
  Tf_kv_MainForm* FForm;
  QString FCaption;
  int FImageIndex = -1;
  bool FDetached = true;
};
