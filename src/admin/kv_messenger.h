#pragma once
// The messenger: the current user's dialogs (personal dialogs and chat rooms), their
// members and the messages of the dialogs he opened. Everything the server sends is read
// by the polling worker (kv_messengerthread.h) and handed over on the main thread; the
// user's operations call the sh_messages functions at once on the main thread's handle.
// Observers (IkvMessengerClient) hear of every change; all of it lives on the main thread.

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "db/kv_dbfieldtext.h"

class TkvConnection;
class TkvCustomQuery;
class TkvQuery;
class TkvMessenger;
class TkvMessageDialog;
class TkvMessage;
class TkvMessengerThread;

// Kinds a messenger tells its clients.
namespace KvMessengerCode {
constexpr int Attached = 0;         // the client was registered
constexpr int Detached = 1;         // the client was removed (or the messenger goes)
constexpr int Delivered = 2;        // the first load was taken over
constexpr int MessagesChanged = 3;  // new unread messages arrived
constexpr int UnreadChanged = 4;    // the unread total changed
}  // namespace KvMessengerCode

namespace KvDialogCode {
constexpr int Added = 0;
constexpr int Removed = 1;
constexpr int Changed = 2;
constexpr int Loaded = 3;  // its history was handed over
constexpr int Closed = 4;
constexpr int Reopened = 5;
}  // namespace KvDialogCode

namespace KvMessageCode {
constexpr int Added = 0;
constexpr int Changed = 2;
}  // namespace KvMessageCode

// Texts
inline const QString msgsNotActive = QStringLiteral("Месенджер не активен");
inline const QString msgsTooLong = QStringLiteral("Слишком длинное сообщение");
inline const QString msgsNoConnection = QStringLiteral("Отсутствует подключение к базе данных.");
inline const QString msgsNoUserId = QStringLiteral("Не указан идентификатор пользователя");
inline const QString msgsNoUserName = QStringLiteral("Не указано имя пользователя");
inline const QString msgsSelfDialog = QStringLiteral("Нельзя создать беседу с самим собой");
inline const QString msgsOnlyInvitedExit = QStringLiteral("Выйти из чата могут только приглашённые пользователи");
inline const QString msgsUnsupportedType = QStringLiteral("Сообщение такого типа не поддерживаются ");
inline const QString msgsSupport = QStringLiteral("Техническая поддержка");
inline const QString msgsNoName = QStringLiteral("Без имени");
inline const QString msgsSystemLogin = QStringLiteral("admin");
inline const QString msgsMaxLengthOption = QStringLiteral("MSG_MAX_LENGTH");

class IkvMessengerClient {
public:
  virtual ~IkvMessengerClient() = default;
  virtual void Notify(TkvMessenger* messenger, int code) = 0;
  virtual void DialogNotify(TkvMessageDialog* dialog, int kind) {}
  virtual void MessageNotify(TkvMessage* message, int kind) {}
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

class TkvMsgUser {
public:
  bool Own = false;
  bool Accepted = false;  // "is_accept"
  QString UserId;
  QString DialogId;  // of the row, until it was attached to its dialog
  QString Name;      // the login

  void ReadFrom(TkvCustomQuery* row);
  // Name, or "Техническая поддержка" for somebody else's "admin".
  QString GetDisplayName() const;
};

using TkvMsgUserArray = std::vector<TkvMsgUser*>;

// Every person met in any dialog, one entry per user id.
class TkvMsgUserCollection {
public:
  int Count() const { return static_cast<int>(FItems.size()); }
  TkvMsgUser* Items(int index) const { return FItems[static_cast<size_t>(index)].get(); }
  TkvMsgUser* FindUser(const QString& id) const;
  // The entry for the user's id: the user itself moved in, or the existing entry (the
  // given object then freed when freeDuplicate).
  TkvMsgUser* MergeUser(TkvMsgUser* user, bool freeDuplicate = true);
  TkvMsgUser* Add(std::unique_ptr<TkvMsgUser> user);
  bool Contains(const TkvMsgUser* user) const;
  // The accepted people other than the current user, in collection order.
  TkvMsgUserArray GetContacts() const;
  void Clear();

private:
  std::vector<std::unique_ptr<TkvMsgUser>> FItems;
  QHash<QString, TkvMsgUser*> FById;  // lower-case ids
};

// What sending a message needs, copied on the main thread: the worker must not reach
// into a dialog the user may delete meanwhile.
struct TkvMessageValues {
  int Type = 3;
  QString Id;
  QString Body;
  QString SenderId;
  QString DialogId;
  int DialogType = 1;
  QString UserId;  // the messenger's user

  // Type 3: the text; type 4: accepts the request; any other type raises.
  void Send(TkvQuery* query) const;
};

class TkvMessage {
public:
  TkvMessage() = default;
  TkvMessage(const TkvMessage&) = delete;
  TkvMessage& operator=(const TkvMessage&) = delete;

  TkvMessageDialog* Dialog = nullptr;
  TkvMsgUser* Sender = nullptr;
  QString Id;
  QString SenderId;  // until attached
  QString DialogId;  // until attached
  QString Body;
  int Type = 3;
  TDateTime Created = 0;
  TkvTimeStamp OperDate;
  bool Own = false;
  bool Outgoing = false;  // made here to be sent; in no dialog's list
  bool Readed = false;
  bool RefreshRequested = false;

  void ReadFrom(TkvCustomQuery* row);
  TkvMessageValues Values() const;
  void Send(TkvQuery* query) const { Values().Send(query); }
  // Asks the worker to mark it read on the server; Readed at once, without a notification.
  void MarkRead();
  // The server confirmed: its dialog recounts, clients hear MessageNotify 2.
  void SetReaded(bool value);
  // Copies body, type, read flag and stamp (with links also the rest); clients hear
  // MessageNotify 2 when body, type or read flag changed. Not guarded.
  void Assign(const TkvMessage* other, bool withLinks);
};

class TkvMessageDialog {
public:
  TkvMessageDialog() = default;
  virtual ~TkvMessageDialog();  // leaves its messenger (DialogNotify 1), frees its messages
  TkvMessageDialog(const TkvMessageDialog&) = delete;
  TkvMessageDialog& operator=(const TkvMessageDialog&) = delete;

  bool Requested = false;
  bool LoadingMessages = false;
  bool Closed = false;
  TkvMessenger* Messenger = nullptr;
  QString Name;
  QString Id;
  int Type = 1;
  int Unread = 0;
  TkvMsgUser* Owner = nullptr;
  QString OwnerId;
  TDateTime LastMessageDate = 0;

  const std::vector<TkvMessage*>& Messages() const { return FMessages; }
  const std::vector<TkvMsgUser*>& Users() const { return FUsers; }
  TkvMessage* FindMessage(const QString& id) const;

  void ReadFrom(TkvCustomQuery* row);
  virtual QString GetCaption() const;
  bool IsOwn() const;
  bool HasUser(const TkvMsgUser* user) const;
  void AddUser(TkvMsgUser* user, bool atHead = false);
  void RemoveUser(TkvMsgUser* user);
  // Attaches an incoming message (see the source); true when it was attached.
  bool AddMessage(TkvMessage* message, bool& replaced);
  void RecountUnread();
  void SetClosed(bool value);
  void SetAccepted(bool value);
  void UpdateFrom(const TkvMessageDialog* source, const TkvMsgUserArray& users);
  void Changed(int kind = KvDialogCode::Changed);

  void RequestMessages();
  bool SendText(const QString& text, bool queued);
  bool SendMessage(TkvMessage* message, bool queued);
  void AddUsers(const TkvMsgUserArray& users);
  void RemoveUsers(const TkvMsgUserArray& users);
  bool ExitChat();
  bool DeleteOnServer();

private:
  friend class TkvMessenger;
  friend class TkvMessengerThread;
  void FreeMessages();

  std::vector<TkvMessage*> FMessages;  // owned
  QHash<QString, TkvMessage*> FMessageIndex;  // lower-case ids
  std::vector<TkvMsgUser*> FUsers;     // entries of the messenger's Users
};

class TkvMessenger : public QObject {
public:
  static constexpr int ActiveInterval = 1000;
  static constexpr int InactiveInterval = 30000;

  explicit TkvMessenger(QObject* owner = nullptr);
  ~TkvMessenger() override;

  // Poll every 30000 ms when inactive, 1000 ms when active (switching to active polls at once).
  void SetInactive(bool value);
  bool Inactive() const { return FInactive; }
  int Interval() const { return FInactive ? InactiveInterval : ActiveInterval; }

  void SetConnection(TkvConnection* connection) { FConnection = connection; }
  TkvConnection* Connection() const { return FConnection; }
  void SetUserId(const QString& id) { FUserId = id; }
  QString UserId() const { return FUserId; }
  void SetLogin(const QString& login) { FLogin = login; }
  QString Login() const { return FLogin; }
  int MaxMessageLength() const { return FMaxMessageLength; }
  void SetMaxMessageLength(int value) { FMaxMessageLength = value; }

  // Raises without a connection or a user id; the worker starts at once.
  bool Start();
  // Ends and waits for the worker (serving its hand-overs), then drops the model.
  void Stop();
  bool Started() const { return FStarted; }
  bool Loading() const { return FLoading; }

  // The sum of the dialogs' unread messages; 0 while not started or loading.
  int UnreadCount();
  void RecountUnread();

  void AddClient(IkvMessengerClient* client);
  void RemoveClient(IkvMessengerClient* client);
  void NotifyClients(int code);
  void NotifyDialog(TkvMessageDialog* dialog, int kind);
  void NotifyMessage(TkvMessage* message, int kind, bool guarded = true);

  int DialogCount() const { return static_cast<int>(FDialogs.size()); }
  TkvMessageDialog* Dialog(int index) const { return FDialogs[static_cast<size_t>(index)]; }
  const std::vector<TkvMessageDialog*>& Dialogs() const { return FDialogs; }
  TkvMessageDialog* FindDialog(const QString& id) const;
  void AddDialog(TkvMessageDialog* dialog);
  void AddDialogWithOwnUser(TkvMessageDialog* dialog, bool withOwnUser);
  void RemoveDialog(TkvMessageDialog* dialog);

  TkvMsgUser* OwnUser() const { return FOwnUser; }
  TkvMsgUserCollection& Users() { return FUsers; }

  // The user's operations (main thread, server errors raised with their registered text).
  TkvMessageDialog* CreateDialog(const QString& login, const QString& body);
  TkvMessageDialog* CreateChatRoom(const QString& name, const TkvMsgUserArray& users);
  void DeleteDialog(TkvMessageDialog* dialog);

  bool IsRemovedDialog(const QString& id) const;
  void ForgetRemovedDialog(const QString& id);

  // Calls into the worker.
  bool RequestDialogMessages(TkvMessageDialog* dialog);
  void RequestDialogRefresh(const QString& id);
  void QueueMessage(TkvMessage* message);
  void QueueMarkRead(TkvMessage* message);
  void WakeUp();
  TkvMessengerThread* Thread() const { return FThread.get(); }

  // Hand-overs of the worker (main thread).
  void ApplyFirstLoad();
  void ApplyNewDialogsAndUsers();
  void ApplyMessages();
  void ApplyDialogRefresh();
  void ApplyLoadedDialogs();
  void ApplyMarkedRead();
  void ProcessSystemMessage(TkvMessage* message, TkvMessageDialog* dialog);

  // Where the errors the hand-overs catch go (and the worker's); logged by default.
  std::function<void(const QString&)> OnError;
  void DoError(const QString& text);

  // The server's error keys and the texts shown for them.
  static const std::vector<std::pair<QString, QString>>& ErrorKeys();

private:
  void ClearModel();
  void IndexDialog(TkvMessageDialog* dialog, bool add);

  std::vector<IkvMessengerClient*> FClients;
  std::vector<TkvMessageDialog*> FDialogs;  // owned
  QHash<QString, TkvMessageDialog*> FDialogIndex;  // lower-case ids
  TkvConnection* FConnection = nullptr;
  QString FUserId;
  QString FLogin;
  TkvMsgUser* FOwnUser = nullptr;
  TkvMsgUserCollection FUsers;
  std::unique_ptr<TkvMessengerThread> FThread;
  QStringList FRemovedDialogs;  // lower-case ids
  int FUnreadCache = 0;
  int FMaxMessageLength = 0;
  bool FInactive = true;
  bool FStarted = false;
  bool FLoading = false;
};

// Reads "MSG_MAX_LENGTH" from the application's user options: absent or empty 0 (no
// limit), negative 2048.
int KvReadMaxMessageLength();
