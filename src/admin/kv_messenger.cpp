#include "admin/kv_messenger.h"

#include <algorithm>

TkvMessengerClient::~TkvMessengerClient() { SetMessenger(nullptr); }

void TkvMessengerClient::SetMessenger(TkvMessenger* messenger) {
  if (messenger == FMessenger) return;
  if (FMessenger) FMessenger->RemoveClient(this);
  if (messenger) messenger->AddClient(this);
}

void TkvMessengerClient::Notify(TkvMessenger* messenger, int code) {
  if (code == KvMessengerCode::Attached)
    FMessenger = messenger;
  else if (code == KvMessengerCode::Detached && messenger == FMessenger)
    FMessenger = nullptr;
  MessengerChanged(code);
}

TkvMessenger::TkvMessenger(QObject* owner) : QObject(owner) {}

TkvMessenger::~TkvMessenger() {
  Stop();
  // clients outlive a messenger freed first: they see it detach
  while (!FClients.empty()) RemoveClient(FClients.back());
}

void TkvMessenger::SetInactive(bool value) { FInactive = value; }

bool TkvMessenger::Start() {
  if (FUserId.isEmpty()) return false;
  if (!FStarted) {
    FStarted = true;
    NotifyClients(KvMessengerCode::MessagesChanged);
  }
  return true;
}

void TkvMessenger::Stop() {
  if (!FStarted) return;
  FStarted = false;
  if (FUnread != 0) {
    FUnread = 0;
    NotifyClients(KvMessengerCode::UnreadChanged);
  }
}

void TkvMessenger::SetUnreadCount(int count) {
  count = std::max(count, 0);
  if (count == FUnread) return;
  FUnread = count;
  NotifyClients(KvMessengerCode::UnreadChanged);
}

void TkvMessenger::AddClient(IkvMessengerClient* client) {
  if (!client || std::find(FClients.begin(), FClients.end(), client) != FClients.end()) return;
  FClients.push_back(client);
  client->Notify(this, KvMessengerCode::Attached);
}

void TkvMessenger::RemoveClient(IkvMessengerClient* client) {
  const auto found = std::find(FClients.begin(), FClients.end(), client);
  if (found == FClients.end()) return;
  FClients.erase(found);
  client->Notify(this, KvMessengerCode::Detached);
}

void TkvMessenger::NotifyClients(int code) {
  // a client may detach while notified
  const std::vector<IkvMessengerClient*> clients = FClients;
  for (IkvMessengerClient* client : clients)
    if (std::find(FClients.begin(), FClients.end(), client) != FClients.end()) client->Notify(this, code);
}
