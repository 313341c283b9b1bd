#pragma once
// The messenger as far as the main window uses it: its polling mode, the connection and
// user it works for, and the unread total it tells its clients. This build has no message
// transport of its own; SetUnreadCount stands where the polling thread delivers.

#include <QObject>
#include <QString>

#include <vector>

class TkvConnection;
class TkvMessenger;

// Notification codes a messenger sends its clients.
namespace KvMessengerCode {
constexpr int Attached = 0;
constexpr int Detached = 1;
constexpr int Delivered = 2;
constexpr int MessagesChanged = 3;
constexpr int UnreadChanged = 4;
}  // namespace KvMessengerCode

class IkvMessengerClient {
public:
  virtual ~IkvMessengerClient() = default;
  virtual void Notify(TkvMessenger* messenger, int code) = 0;
};

// Base of messenger observers: keeps the attached messenger, then calls MessengerChanged.
class TkvMessengerClient : public IkvMessengerClient {
public:
  ~TkvMessengerClient() override;
  TkvMessenger* Messenger() const { return FMessenger; }
  // Attaches (null: detaches); the messenger notifies code 0 or 1.
  void SetMessenger(TkvMessenger* messenger);
  void Notify(TkvMessenger* messenger, int code) final;

protected:
  virtual void MessengerChanged(int code) {}

private:
  TkvMessenger* FMessenger = nullptr;
};

class TkvMessenger : public QObject {
public:
  static constexpr int ActiveInterval = 1000;
  static constexpr int InactiveInterval = 30000;

  explicit TkvMessenger(QObject* owner = nullptr);
  ~TkvMessenger() override;

  // Poll every 30000 ms when inactive, 1000 ms when active.
  void SetInactive(bool value);
  bool Inactive() const { return FInactive; }
  int Interval() const { return FInactive ? InactiveInterval : ActiveInterval; }

  void SetConnection(TkvConnection* connection) { FConnection = connection; }
  TkvConnection* Connection() const { return FConnection; }
  void SetUserId(const QString& id) { FUserId = id; }
  QString UserId() const { return FUserId; }
  void SetLogin(const QString& login) { FLogin = login; }
  QString Login() const { return FLogin; }

  // Needs a user id (false without one).
  bool Start();
  void Stop();
  bool Started() const { return FStarted; }

  // The sum of the dialogs' unread messages; 0 while not started.
  int UnreadCount() const { return FStarted ? FUnread : 0; }
  // The delivered unread total; clients hear code 4 when it changes.
  void SetUnreadCount(int count);

  void AddClient(IkvMessengerClient* client);
  void RemoveClient(IkvMessengerClient* client);
  void NotifyClients(int code);

private:
  std::vector<IkvMessengerClient*> FClients;
  TkvConnection* FConnection = nullptr;
  QString FUserId;
  QString FLogin;
  bool FInactive = true;
  bool FStarted = false;
  int FUnread = 0;
};
