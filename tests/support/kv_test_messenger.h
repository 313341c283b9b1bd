#pragma once
// A messenger with unread messages and no server, for the clients of its unread count:
// its connection leads nowhere (the worker keeps trying, harmlessly), the first load is
// taken over by hand and one dialog of its own holds the unread messages.

#include <memory>

#include "admin/kv_messenger.h"
#include "db/kv_connection.h"

namespace kvtest {

// Refused at once: nothing listens on the discard port of the loopback address.
inline std::unique_ptr<TkvConnection> UnreachableConnection() {
  auto c = std::make_unique<TkvConnection>();
  c->SetHost(QStringLiteral("127.0.0.1"));
  c->SetPort(9);
  return c;
}

// Starts the messenger when needed (it must have a connection and a user id).
inline void GiveMessengerUnread(TkvMessenger& messenger, int unread) {
  const QString id = QStringLiteral("0e000000-0000-4000-8000-0000000000aa");
  if (!messenger.Started()) messenger.Start();
  if (messenger.Loading()) messenger.ApplyFirstLoad();
  TkvMessageDialog* dialog = messenger.FindDialog(id);
  if (!dialog) {
    dialog = new TkvMessageDialog();  // the messenger owns it
    dialog->Id = id;
    messenger.AddDialog(dialog);
  }
  dialog->Unread = unread;
  messenger.RecountUnread();
}

}  // namespace kvtest
