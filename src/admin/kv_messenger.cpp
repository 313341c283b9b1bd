/*
 * Keeps the main thread's model of one user's conversations (dialogs, messages and people) and
 * reports its changes to registered clients. Start creates the own user and the worker thread; the
 * worker leaves results in shared lists, and the Apply methods take them over, merge them into the
 * model and free duplicates. User actions call SQL functions on the messenger's connection or
 * queue work for the worker. Dialogs own their messages and the messenger owns dialogs and users,
 * while other links are raw pointers, so Stop waits for the worker before it frees the model.
 */
#include "admin/kv_messenger.h"

#include <QDebug>

#include <algorithm>
#include <utility>

#include "admin/kv_messengerthread.h"
#include "core/kv_application.h"
#include "core/kv_convert.h"
#include "db/kv_connection.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "ui/data/kv_useroptiontable.h"

namespace {

// Server calls (main thread); $VALUES$ takes the query's fields in the order they are set.
const QString SqlCreateDialog = QStringLiteral("SELECT * FROM sh_messages.fn_kv_dialog_tp1_i($VALUES$) as id;");
const QString SqlCreateChatRoom = QStringLiteral("SELECT * FROM sh_messages.fn_kv_dialog_tp2_i($VALUES$) as id;");
const QString SqlAddChatUser = QStringLiteral("SELECT * FROM sh_messages.fn_kv_dialog_tp2_add_user_i($VALUES$);");
const QString SqlRemoveChatUser = QStringLiteral("SELECT * FROM sh_messages.fn_kv_dialogs_users_tp2_d($VALUES$);");
const QString SqlDeleteDialog = QStringLiteral("SELECT * FROM sh_messages.fn_kv_dialog_tp1_d($VALUES$);");
const QString SqlDeleteChatRoom = QStringLiteral("SELECT * FROM sh_messages.fn_kv_dialog_tp2_d($VALUES$);");
const QString SqlSendText = QStringLiteral("SELECT * FROM sh_messages.fn_kv_msg_3_i($VALUES$);");
const QString SqlAccept = QStringLiteral("SELECT * FROM sh_messages.fn_kv_dialog_tp1_accept_u($VALUES$);");

// Ids are indexed in lower case, so the same id written in different case finds the same object.
// Every lookup and insert has to go through this key.
QString MsgIdKey(const QString& id) { return id.toLower(); }

template <class T>
bool MsgListHas(const std::vector<T*>& list, const T* item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// A transaction on the main thread's handle: rolled back unless committed.
class TMsgTransaction {
public:
  explicit TMsgTransaction(TkvConnection* connection) : Query(nullptr, connection) { Query.StartTransaction(); }
  ~TMsgTransaction() {
    // Runs when an exception leaves the scope before Commit. A failing rollback is swallowed,
    // because an exception thrown from a destructor during unwinding would end the program.
    if (!FDone) {
      try {
        Query.Rollback();
      } catch (...) {
      }
    }
  }
  void Commit() {
    // Set before the commit, so a commit that throws is not followed by a rollback.
    FDone = true;
    Query.Commit();
  }
  TkvQuery Query;

private:
  bool FDone = false;
};

// What the worker handed over, taken out of its list.
template <class T>
std::vector<T> TakeUnderLock(std::mutex& lock, std::vector<T>& list) {
  // The list is swapped for an empty one, so the lock is held just for the exchange. Merging and
  // client callbacks then run without it and cannot hold up the worker.
  std::lock_guard<std::mutex> guard(lock);
  return std::exchange(list, {});
}

// An exception with the message of the one caught (what the forms show).
[[noreturn]] void Reraise(const std::exception& e, const QString& prefix = QString()) {
  throw Exception(prefix + ExceptionMessage(e));
}

}  // namespace

// ---- clients ----

TkvMessengerClient::~TkvMessengerClient() { SetMessenger(nullptr); }

// FMessenger is not assigned here: RemoveClient and AddClient call back into Notify, which sets or
// clears it. The old messenger is left first, so a client is never registered with both.
void TkvMessengerClient::SetMessenger(TkvMessenger* messenger) {
  if (messenger == FMessenger) return;
  if (FMessenger) FMessenger->RemoveClient(this);
  if (messenger) messenger->AddClient(this);
}

void TkvMessengerClient::Notify(TkvMessenger* messenger, int code) {
  // A Detached from a messenger other than the current one leaves the link alone, but
  // MessengerChanged still hears of it.
  if (code == KvMessengerCode::Attached)
    FMessenger = messenger;
  else if (code == KvMessengerCode::Detached && messenger == FMessenger)
    FMessenger = nullptr;
  MessengerChanged(code);
}

// ---- users ----

void TkvMsgUser::ReadFrom(TkvCustomQuery* row) {
  UserId = row->GetString(QStringLiteral("id_user"));
  Name = row->GetString(QStringLiteral("name"));
  Accepted = row->GetBool(QStringLiteral("is_accept"));
  DialogId = row->GetString(QStringLiteral("id_dlg"));
}

// Another user with the system login is shown under the support name; the own user keeps the real
// login.
QString TkvMsgUser::GetDisplayName() const { return !Own && Name == msgsSystemLogin ? msgsSupport : Name; }

TkvMsgUser* TkvMsgUserCollection::FindUser(const QString& id) const { return FById.value(MsgIdKey(id), nullptr); }

bool TkvMsgUserCollection::Contains(const TkvMsgUser* user) const {
  return std::any_of(FItems.begin(), FItems.end(), [user](const auto& u) { return u.get() == user; });
}

// Takes ownership. UserId must be filled in beforehand, because it is the index key and the index
// is not updated later.
TkvMsgUser* TkvMsgUserCollection::Add(std::unique_ptr<TkvMsgUser> user) {
  TkvMsgUser* result = user.get();
  FById.insert(MsgIdKey(result->UserId), result);
  FItems.push_back(std::move(user));
  return result;
}

// Returns the one object that stands for this user id, so that dialogs and messages can share it
// and compare by pointer. A new user passes into the collection's ownership. A duplicate is
// deleted when freeDuplicate is set and otherwise stays with the caller; either way the caller
// must go on with the returned pointer.
TkvMsgUser* TkvMsgUserCollection::MergeUser(TkvMsgUser* user, bool freeDuplicate) {
  if (!user) return nullptr;
  // Without this test a user already held would be found as its own duplicate and deleted.
  if (Contains(user)) return user;
  if (TkvMsgUser* existing = FindUser(user->UserId)) {
    if (freeDuplicate) delete user;
    return existing;
  }
  return Add(std::unique_ptr<TkvMsgUser>(user));
}

TkvMsgUserArray TkvMsgUserCollection::GetContacts() const {
  TkvMsgUserArray result;
  for (const auto& u : FItems)
    if (u->Accepted && !u->Own) result.push_back(u.get());
  return result;
}

void TkvMsgUserCollection::Clear() {
  FById.clear();
  FItems.clear();
}

// ---- messages ----

void TkvMessage::ReadFrom(TkvCustomQuery* row) {
  Id = row->GetString(QStringLiteral("id_msg"));
  DialogId = row->GetString(QStringLiteral("id_dlg"));
  SenderId = row->GetString(QStringLiteral("id_user_owner"));
  Body = row->GetString(QStringLiteral("body"));
  Type = row->GetInt(QStringLiteral("type_msg")).Value();
  Created = row->GetDate(QStringLiteral("time_created"));
  OperDate = row->GetTimestamp(QStringLiteral("oper_date"));
  Readed = row->GetBool(QStringLiteral("readed"));
}

// Copies what Send needs, so the result no longer depends on the message or dialog staying alive.
// The linked objects win over the stored ids, since ApplyMessages clears those ids once the links
// are made. A message without a dialog counts as dialog type 1.
TkvMessageValues TkvMessage::Values() const {
  TkvMessageValues v;
  v.Type = Type;
  v.Id = Id;
  v.Body = Body;
  v.SenderId = Sender ? Sender->UserId : SenderId;
  v.DialogId = Dialog ? Dialog->Id : DialogId;
  v.DialogType = Dialog ? Dialog->Type : 1;
  v.UserId = Dialog && Dialog->Messenger ? Dialog->Messenger->UserId() : QString();
  return v;
}

// The server functions take their arguments by position, so the order of the Set calls is part of
// each call. Types other than 3 and 4 cannot be sent and raise an error.
void TkvMessageValues::Send(TkvQuery* query) const {
  TkvDBFields* fields = query->Fields();
  // Fields left from an earlier call on the same query would become extra arguments.
  fields->Clear();
  switch (Type) {
    case 3:
      fields->SetUUID(QStringLiteral("oper_id_user"), SenderId);
      fields->SetText(QStringLiteral("body"), Body);
      fields->SetUUID(QStringLiteral("id_dlg"), DialogId);
      fields->SetSmallInt(QStringLiteral("tp"), kvInt(DialogType));
      query->ExecValues(SqlSendText);
      break;
    case 4:
      fields->SetUUID(QStringLiteral("oper_id_user"), UserId);
      fields->SetText(QStringLiteral("id"), Id);
      fields->SetUUID(QStringLiteral("body"), QString());
      query->ExecValues(SqlAccept);
      break;
    default:
      throw Exception(msgsUnsupportedType + QString::number(Type));
  }
}

// Queues the mark for the server and sets the flag at once, so a second call does nothing. The
// dialog's counter follows later, when ApplyMarkedRead calls SetReaded.
void TkvMessage::MarkRead() {
  if (Readed || !Dialog) return;
  if (Dialog->Messenger) Dialog->Messenger->QueueMarkRead(this);
  Readed = true;
}

void TkvMessage::SetReaded(bool value) {
  Readed = value;
  if (!Dialog) return;
  Dialog->RecountUnread();
  if (Dialog->Messenger) Dialog->Messenger->NotifyMessage(this, KvMessageCode::Changed);
}

// Without links just the body, type, read flag and operation date are taken over, so an existing
// message keeps its identity and its place in the dialog. That is how AddMessage updates a message
// that arrives again.
void TkvMessage::Assign(const TkvMessage* other, bool withLinks) {
  if (!other || other == this) return;
  // Compared before copying, as afterwards both sides are equal. The notification below is
  // unguarded, so a client's exception reaches the caller.
  const bool changed = Body != other->Body || Type != other->Type || Readed != other->Readed;
  Body = other->Body;
  Type = other->Type;
  Readed = other->Readed;
  OperDate = other->OperDate;
  if (withLinks) {
    Dialog = other->Dialog;
    Sender = other->Sender;
    Id = other->Id;
    DialogId = other->DialogId;
    SenderId = other->SenderId;
    Created = other->Created;
    Own = other->Own;
  }
  if (changed && Dialog && !Outgoing && Dialog->Messenger)
    Dialog->Messenger->NotifyMessage(this, KvMessageCode::Changed, false);
}

// ---- dialogs ----

TkvMessageDialog::~TkvMessageDialog() {
  // The dialog leaves its messenger while its messages still exist, so clients told of the removal
  // can still read them.
  if (Messenger) Messenger->RemoveDialog(this);
  FreeMessages();
}

void TkvMessageDialog::FreeMessages() {
  for (TkvMessage* m : FMessages) delete m;
  FMessages.clear();
  FMessageIndex.clear();
}

TkvMessage* TkvMessageDialog::FindMessage(const QString& id) const { return FMessageIndex.value(MsgIdKey(id), nullptr); }

void TkvMessageDialog::ReadFrom(TkvCustomQuery* row) {
  Id = row->GetString(QStringLiteral("id"));
  Name = row->GetString(QStringLiteral("name"));
  Type = row->GetInt(QStringLiteral("tp")).Value();
  OwnerId = row->GetString(QStringLiteral("id_user_owner"));
  LastMessageDate = row->GetDate(QStringLiteral("last_message_date"));
}

// An unnamed dialog of type 1 takes the name of its first user who is not the own one. An unnamed
// type 2 joins all its users, the own one included, as "a, b, c". If that gives nothing either,
// the no-name text is returned.
QString TkvMessageDialog::GetCaption() const {
  QString result = Name;
  if (Type == 1) {
    if (result == msgsSystemLogin) {
      result = msgsSupport;
    } else if (result.isEmpty()) {
      for (const TkvMsgUser* u : FUsers)
        if (!u->Own) {
          result = u->GetDisplayName();
          break;
        }
    }
  } else if (Type == 2 && result.isEmpty()) {
    QStringList names;
    for (const TkvMsgUser* u : FUsers) names << u->GetDisplayName();
    result = names.join(QStringLiteral(", "));
  }
  return result.isEmpty() ? msgsNoName : result;
}

// Once the owner is resolved the pointers decide; until then the stored owner id is compared with
// the current user's id.
bool TkvMessageDialog::IsOwn() const {
  if (Owner) return Messenger && Owner == Messenger->OwnUser();
  return Messenger && !OwnerId.isEmpty() && OwnerId.compare(Messenger->UserId(), Qt::CaseInsensitive) == 0;
}

bool TkvMessageDialog::HasUser(const TkvMsgUser* user) const { return MsgListHas(FUsers, user); }

void TkvMessageDialog::Changed(int kind) {
  if (Messenger) Messenger->NotifyDialog(this, kind);
}

// Adding a user twice has no effect. If the owner is known just by id and this user has that id,
// the link is made here and the id cleared, so Owner and OwnerId are not both kept.
void TkvMessageDialog::AddUser(TkvMsgUser* user, bool atHead) {
  if (!user || HasUser(user)) return;
  if (!Owner && !OwnerId.isEmpty() && OwnerId.compare(user->UserId, Qt::CaseInsensitive) == 0) {
    Owner = user;
    OwnerId.clear();
  }
  if (atHead)
    FUsers.insert(FUsers.begin(), user);
  else
    FUsers.push_back(user);
  if (Requested && !LoadingMessages) Changed();
}

void TkvMessageDialog::RemoveUser(TkvMsgUser* user) {
  if (Owner == user) Owner = nullptr;
  const auto found = std::find(FUsers.begin(), FUsers.end(), user);
  if (found == FUsers.end()) return;
  FUsers.erase(found);
  if (Requested && !LoadingMessages) Changed();
}

// Returns true when the dialog has taken the message over. With replaced set, a stored message
// with the same id was updated and the caller still owns the new one. If both are false, the
// messages were not requested yet: the message is just counted and also stays with the caller.
bool TkvMessageDialog::AddMessage(TkvMessage* message, bool& replaced) {
  replaced = false;
  bool result = false;
  if (Requested || LoadingMessages) {
    if (TkvMessage* existing = FindMessage(message->Id)) {
      existing->Assign(message, false);
      RecountUnread();
      replaced = true;
      return false;
    }
    // Up to now Unread counted messages that were not kept. With the first stored one the count
    // starts again, so that it matches the list.
    if (FMessages.empty()) Unread = 0;
    FMessages.push_back(message);
    FMessageIndex.insert(MsgIdKey(message->Id), message);
    message->Dialog = this;
    if (message->Created > LastMessageDate) LastMessageDate = message->Created;
    result = true;
  }
  // During loading nothing is counted one by one; ApplyLoadedDialogs recounts once at the end.
  if (!message->Readed && !LoadingMessages) {
    ++Unread;
    Changed();
  }
  return result;
}

void TkvMessageDialog::RecountUnread() {
  // A half-loaded list would give a wrong count and a notification for each step.
  if (LoadingMessages) return;
  const int count = static_cast<int>(std::count_if(FMessages.begin(), FMessages.end(), [](const TkvMessage* m) { return !m->Readed; }));
  if (count == Unread) return;
  Unread = count;
  Changed();
}

void TkvMessageDialog::SetClosed(bool value) {
  if (Closed == value) return;
  Closed = value;
  // Clients get two calls: one says which way the state went, the other is the general change.
  // Setting the same value again sends neither.
  Changed(value ? KvDialogCode::Closed : KvDialogCode::Reopened);
  Changed();
}

// The flag sits on the shared user object, so it also decides whether GetContacts lists that
// person. Dialogs of other types are left alone.
void TkvMessageDialog::SetAccepted(bool value) {
  if (Type != 1) return;
  for (TkvMsgUser* u : FUsers)
    if (!u->Own) u->Accepted = value;
}

// Replaces the user list with the one given, then makes sure that the owner and the own user are
// in it. A null source keeps the name and owner id the dialog already has. The users must be
// merged into the messenger's collection beforehand, because the owner is looked up there by id.
void TkvMessageDialog::UpdateFrom(const TkvMessageDialog* source, const TkvMsgUserArray& users) {
  if (source) Name = source->Name;
  FUsers = users;
  if (!Owner && Messenger) {
    if (source) OwnerId = source->OwnerId;
    Owner = Messenger->Users().FindUser(OwnerId);
  }
  if (Owner) {
    if (!HasUser(Owner)) FUsers.insert(FUsers.begin(), Owner);
    OwnerId.clear();
  }
  if (Messenger) {
    TkvMsgUser* own = Messenger->OwnUser();
    if (own && own != Owner && !HasUser(own)) FUsers.push_back(own);
  }
  Changed();
}

// Loads the history once: Requested blocks a second call. LoadingMessages is raised before the
// request goes out, so AddMessage stores what arrives without counting it, and ApplyLoadedDialogs
// lowers it again.
void TkvMessageDialog::RequestMessages() {
  if (Requested || !Messenger) return;
  LoadingMessages = true;
  Requested = Messenger->RequestDialogMessages(this);
}

bool TkvMessageDialog::SendText(const QString& text, bool queued) {
  if (!Messenger || text.isEmpty()) return false;
  const int limit = Messenger->MaxMessageLength();
  // A limit of 0 means no limit. With 2048, a text of 2048 UTF-16 units passes and 2049 raises the
  // error.
  if (limit > 0 && text.length() > limit) throw Exception(msgsTooLong);
  auto* message = new TkvMessage();
  message->Type = 3;
  message->Sender = Messenger->OwnUser();
  message->Outgoing = true;
  message->Dialog = this;
  message->Body = text;
  return SendMessage(message, queued);
}

// An outgoing message is used up by this call: it is deleted after a direct send or an error, and
// handed to the worker when queued. A message that belongs to the dialog, such as one being
// accepted, is not deleted. Direct sending passes errors to the caller; queued sending turns them
// into false.
bool TkvMessageDialog::SendMessage(TkvMessage* message, bool queued) {
  if (!message || message->Dialog != this) return false;
  try {
    if (queued) {
      if (!Messenger) throw Exception(msgsNotActive);
      Messenger->QueueMessage(message);
    } else {
      if (!Messenger) throw Exception(msgsNotActive);
      {
        // The inner block ends the query before the worker is woken.
        TkvQuery query(nullptr, Messenger->Connection());
        message->Send(&query);
      }
      Messenger->WakeUp();
      if (message->Outgoing) delete message;
    }
  } catch (const std::exception& e) {
    if (message->Outgoing) delete message;
    if (!queued) Reraise(e);
    return false;
  }
  return true;
}

void TkvMessageDialog::AddUsers(const TkvMsgUserArray& users) {
  if (users.empty() || !Messenger || !Messenger->Started()) return;
  try {
    // All users go in one transaction. If the call for one fails, the earlier ones are rolled
    // back, and the dialog's own list is untouched because it is filled after this loop. The error
    // carries that user's display name.
    TMsgTransaction tr(Messenger->Connection());
    for (TkvMsgUser* user : users) {
      TkvDBFields* fields = tr.Query.Fields();
      fields->Clear();
      fields->SetUUID(QStringLiteral("oper_id_user"), Messenger->UserId());
      fields->SetUUID(QStringLiteral("id"), Id);
      fields->SetText(QStringLiteral("login"), user->Name);
      fields->SetText(QStringLiteral("name"), user->Name);
      try {
        tr.Query.ExecValues(SqlAddChatUser);
      } catch (const std::exception& e) {
        Reraise(e, user->GetDisplayName() + QStringLiteral(": "));
      }
    }
    for (TkvMsgUser* user : users) AddUser(user);
    Changed();
    tr.Commit();
  } catch (const std::exception& e) {
    Reraise(e);
  }
}

// Only the dialog's owner may remove others; for anyone else the call returns without doing
// anything. The owner's own entry is skipped in both loops. The local list changes after the
// commit, so a server error leaves it as it was.
void TkvMessageDialog::RemoveUsers(const TkvMsgUserArray& users) {
  if (users.empty() || !Messenger || !Messenger->Started() || !Owner || Owner != Messenger->OwnUser()) return;
  try {
    TMsgTransaction tr(Messenger->Connection());
    for (TkvMsgUser* user : users) {
      if (user == Owner) continue;
      TkvDBFields* fields = tr.Query.Fields();
      fields->Clear();
      fields->SetUUID(QStringLiteral("oper_id_user"), Messenger->UserId());
      fields->SetUUID(QStringLiteral("id_dlg"), Id);
      fields->SetUUID(QStringLiteral("id_user"), user->UserId);
      fields->SetText(QStringLiteral("name"), user->Name);
      tr.Query.ExecValues(SqlRemoveChatUser);
    }
    tr.Commit();
  } catch (const std::exception& e) {
    Reraise(e);
  }
  for (TkvMsgUser* user : users) {
    if (user == Owner) continue;
    RemoveUser(user);
    // RemoveUser is silent while the messages are unrequested or loading, so the change is
    // reported here as well.
    Changed();
  }
}

// Leaves a room by removing the own user from it on the server. The owner cannot leave this way
// and gets an error. True tells DeleteDialog that the local dialog may go too.
bool TkvMessageDialog::ExitChat() {
  if (!Messenger || !Messenger->OwnUser()) return false;
  TkvMsgUser* own = Messenger->OwnUser();
  if (Owner == own) throw Exception(msgsOnlyInvitedExit);
  try {
    TMsgTransaction tr(Messenger->Connection());
    TkvDBFields* fields = tr.Query.Fields();
    fields->SetUUID(QStringLiteral("oper_id_user"), Messenger->UserId());
    fields->SetUUID(QStringLiteral("id_dlg"), Id);
    fields->SetUUID(QStringLiteral("id_user"), Messenger->UserId());
    fields->SetText(QStringLiteral("name"), Messenger->Login());
    tr.Query.ExecValues(SqlRemoveChatUser);
    tr.Commit();
  } catch (const std::exception& e) {
    Reraise(e);
  }
  RemoveUser(own);
  return true;
}

// Touches just the server; DeleteDialog frees the local object after true comes back.
bool TkvMessageDialog::DeleteOnServer() {
  if (!Messenger) return false;
  try {
    TMsgTransaction tr(Messenger->Connection());
    TkvDBFields* fields = tr.Query.Fields();
    fields->SetUUID(QStringLiteral("oper_id_user"), Messenger->UserId());
    fields->SetUUID(QStringLiteral("id_dlg"), Id);
    tr.Query.ExecValues(Type == 2 ? SqlDeleteChatRoom : SqlDeleteDialog);
    tr.Commit();
  } catch (const std::exception& e) {
    Reraise(e);
  }
  return true;
}

// ---- messenger ----

int KvReadMaxMessageLength() {
  TkvApplication* app = KvApplication();
  TkvUserOptionTable* options = app ? app->UserOptions() : nullptr;
  if (!options) return 0;
  try {
    if (!options->GetActive()) options->Open(false);
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("MSG_MAX_LENGTH: ") + ExceptionMessage(e);
    return 0;
  }
  const kvInt value = options->GetIntByKey(msgsMaxLengthOption);
  if (value.IsNull()) return 0;
  return value.Value() < 0 ? 2048 : value.Value();
}

// Pairs a server error key with the text shown to the user; Start registers them with the
// connection.
const std::vector<std::pair<QString, QString>>& TkvMessenger::ErrorKeys() {
  static const std::vector<std::pair<QString, QString>> keys = {
      {QStringLiteral("CONTACT_ALREADY_EXISTS"), QStringLiteral("Пользователь уже учавствует в беседе")},
      {QStringLiteral("USER_NOT_ACCEPT"), QStringLiteral("Пользователь еще не принял запрос на участие в беседе")},
      {QStringLiteral("INCORRECT_DIALOG_TYPE"), QStringLiteral("Ошибочный тип беседы")},
      {QStringLiteral("INCORRECT_DIALOG"), QStringLiteral("Беседа не зарегистрирована")},
      {QStringLiteral("DIALOG_NOT_EXISTS"), QStringLiteral("Беседа не существует либо уже удалена")},
      {QStringLiteral("USER_NOT_OWNER"), QStringLiteral("Вы не являетесь владельцем беседы")},
      {QStringLiteral("INCORRECT_CONTACT_USER"), QStringLiteral("Ошибочный контакт")},
      {QStringLiteral("SYS_CONTACT_IS_NOT_REMOVABLE"), QStringLiteral("Данную беседу нельзя удалить")},
  };
  return keys;
}

TkvMessenger::TkvMessenger(QObject* owner) : QObject(owner) {
  FMaxMessageLength = KvReadMaxMessageLength();
}

TkvMessenger::~TkvMessenger() {
  // clients outlive a messenger freed first: they see it detach
  while (!FClients.empty()) RemoveClient(FClients.back());
  Stop();
}

void TkvMessenger::DoError(const QString& text) {
  if (OnError)
    OnError(text);
  else
    qWarning().noquote() << QStringLiteral("Messenger: ") + text;
}

void TkvMessenger::SetInactive(bool value) {
  if (FInactive == value) return;
  FInactive = value;
  if (FThread) FThread->UpdateInterval(!value);
}

// Calling it again while started does nothing. The connection and the user id must be set
// beforehand, otherwise it raises an error.
bool TkvMessenger::Start() {
  if (FStarted) return true;
  if (!FConnection) throw Exception(msgsNoConnection);
  if (FUserId.isEmpty()) throw Exception(msgsNoUserId);
  for (const auto& [key, text] : ErrorKeys()) FConnection->AddErrorText(key, text);
  FUnreadCache = -1;
  FUsers.Clear();
  auto own = std::make_unique<TkvMsgUser>();
  own->Own = true;
  own->Accepted = true;
  own->UserId = FUserId;
  own->Name = FLogin;
  FOwnUser = FUsers.Add(std::move(own));
  // Both flags are set before the worker exists, so its first results meet a started messenger.
  // While FLoading is set, UnreadCount returns 0.
  FLoading = true;
  FStarted = true;
  FThread = std::make_unique<TkvMessengerThread>(this);
  return true;
}

// FStarted falls first, so ApplyMessages does nothing from here on. The worker is then waited for
// and destroyed before ClearModel, since it may still hold pointers to dialogs and messages.
void TkvMessenger::Stop() {
  if (!FStarted) return;
  FStarted = false;
  FLoading = false;
  FUnreadCache = -1;
  if (FThread) {
    FThread->WaitFor();
    FThread.reset();
  }
  ClearModel();
}

void TkvMessenger::ClearModel() {
  const std::vector<TkvMessageDialog*> dialogs = std::move(FDialogs);
  FDialogs.clear();
  FDialogIndex.clear();
  for (TkvMessageDialog* d : dialogs) {
    // With the link cut, the dialog's destructor does not call RemoveDialog, so clients get no
    // removal notice for each dialog. Dialogs go before the users they point to.
    d->Messenger = nullptr;
    delete d;
  }
  FOwnUser = nullptr;
  FUsers.Clear();
  FRemovedDialogs.clear();
}

// The sum is cached, with -1 meaning unknown. A change to a dialog's Unread does not reset it, so
// RecountUnread has to follow.
int TkvMessenger::UnreadCount() {
  if (!FStarted || FLoading) return 0;
  if (FUnreadCache < 0) {
    int sum = 0;
    for (const TkvMessageDialog* d : FDialogs) sum += d->Unread;
    FUnreadCache = sum;
  }
  return FUnreadCache;
}

void TkvMessenger::RecountUnread() {
  // An unknown cache counts as 0 here. Going from 3 to 5 notifies the clients; 3 to 3 stays
  // silent.
  const int old = std::max(FUnreadCache, 0);
  FUnreadCache = -1;
  UnreadCount();
  if (FUnreadCache != old) NotifyClients(KvMessengerCode::UnreadChanged);
}

// Clients are not owned. A null or already registered client is ignored, so Attached is sent once
// per registration.
void TkvMessenger::AddClient(IkvMessengerClient* client) {
  if (!client || MsgListHas(FClients, client)) return;
  FClients.push_back(client);
  client->Notify(this, KvMessengerCode::Attached);
}

void TkvMessenger::RemoveClient(IkvMessengerClient* client) {
  const auto found = std::find(FClients.begin(), FClients.end(), client);
  if (found == FClients.end()) return;
  FClients.erase(found);
  client->Notify(this, KvMessengerCode::Detached);
}

// A client may detach while told; one client's exception must not keep the others
// from hearing.
void TkvMessenger::NotifyClients(int code) {
  // The loop runs over a copy, as a callback may change FClients. Each client is looked up again
  // before its call, because one that has left may already be destroyed.
  const std::vector<IkvMessengerClient*> clients = FClients;
  for (IkvMessengerClient* client : clients) {
    if (!MsgListHas(FClients, client)) continue;
    try {
      client->Notify(this, code);
    } catch (const std::exception& e) {
      DoError(ExceptionMessage(e));
    }
  }
}

void TkvMessenger::NotifyDialog(TkvMessageDialog* dialog, int kind) {
  const std::vector<IkvMessengerClient*> clients = FClients;
  for (IkvMessengerClient* client : clients) {
    if (!MsgListHas(FClients, client)) continue;
    try {
      client->DialogNotify(dialog, kind);
    } catch (const std::exception& e) {
      DoError(ExceptionMessage(e));
    }
  }
}

// Without guarded, a client's exception stops the round and goes to the caller instead of DoError.
void TkvMessenger::NotifyMessage(TkvMessage* message, int kind, bool guarded) {
  const std::vector<IkvMessengerClient*> clients = FClients;
  for (IkvMessengerClient* client : clients) {
    if (!MsgListHas(FClients, client)) continue;
    if (!guarded) {
      client->MessageNotify(message, kind);
      continue;
    }
    try {
      client->MessageNotify(message, kind);
    } catch (const std::exception& e) {
      DoError(ExceptionMessage(e));
    }
  }
}

TkvMessageDialog* TkvMessenger::FindDialog(const QString& id) const { return FDialogIndex.value(MsgIdKey(id), nullptr); }

void TkvMessenger::IndexDialog(TkvMessageDialog* dialog, bool add) {
  if (add)
    FDialogIndex.insert(MsgIdKey(dialog->Id), dialog);
  else if (FDialogIndex.value(MsgIdKey(dialog->Id)) == dialog)
    FDialogIndex.remove(MsgIdKey(dialog->Id));
}

void TkvMessenger::AddDialog(TkvMessageDialog* dialog) { AddDialogWithOwnUser(dialog, false); }

// The messenger takes ownership, and a dialog held by another messenger is moved. The own user is
// added before the link is set, so AddUser cannot notify and the first thing clients hear is
// Added.
void TkvMessenger::AddDialogWithOwnUser(TkvMessageDialog* dialog, bool withOwnUser) {
  if (!dialog || dialog->Messenger == this) return;
  if (dialog->Messenger) dialog->Messenger->RemoveDialog(dialog);
  if (withOwnUser && FOwnUser) dialog->AddUser(FOwnUser, true);
  FDialogs.push_back(dialog);
  IndexDialog(dialog, true);
  dialog->Messenger = this;
  NotifyDialog(dialog, KvDialogCode::Added);
}

// Unlinks the dialog without freeing it; from here it belongs to the caller. Clients are told
// last, when lookups no longer find it.
void TkvMessenger::RemoveDialog(TkvMessageDialog* dialog) {
  if (!dialog || dialog->Messenger != this) return;
  const auto found = std::find(FDialogs.begin(), FDialogs.end(), dialog);
  if (found != FDialogs.end()) FDialogs.erase(found);
  IndexDialog(dialog, false);
  dialog->Messenger = nullptr;
  NotifyDialog(dialog, KvDialogCode::Removed);
}

// Starts a type 1 dialog with another login and a first text. Returns null if the server answers
// without a row. The partner is not filled in here; the refresh requested at the end brings the
// users.
TkvMessageDialog* TkvMessenger::CreateDialog(const QString& login, const QString& body) {
  if (!FStarted) throw Exception(msgsNotActive);
  if (login.isEmpty()) throw Exception(msgsNoUserName);
  if (login == FLogin) throw Exception(msgsSelfDialog);
  TkvMessageDialog* dialog = nullptr;
  {
    TkvQuery query(nullptr, FConnection);
    TkvDBFields* fields = query.Fields();
    fields->SetUUID(QStringLiteral("oper_id_user"), FUserId);
    // the login is text: a uuid field would refuse any real login
    fields->SetText(QStringLiteral("login"), login);
    fields->SetText(QStringLiteral("body"), body);
    query.ExecValues(SqlCreateDialog);
    if (!query.Eof()) {
      auto made = std::make_unique<TkvMessageDialog>();
      made->Type = 1;
      made->Id = query.GetString(QStringLiteral("id"));
      made->LastMessageDate = NowAsDateTime();  // the newest activity: its row goes first
      made->Name = login;
      // A new dialog has no history to fetch, so it counts as requested and stores messages at
      // once.
      made->Requested = true;
      made->Owner = FOwnUser;
      made->AddUser(FOwnUser);
      dialog = made.release();
      AddDialog(dialog);
      // If the server returns the id of a dialog deleted earlier, ApplyMessages would otherwise go
      // on dropping its messages.
      ForgetRemovedDialog(dialog->Id);
    }
  }
  if (dialog) {
    RequestDialogRefresh(dialog->Id);
    WakeUp();
  }
  return dialog;
}

// Creates the room and adds its users in one transaction, so an error on any user leaves no room
// behind. The new object is in nobody's list until the commit and is freed by its unique_ptr on
// failure. An empty name or user list gives null.
TkvMessageDialog* TkvMessenger::CreateChatRoom(const QString& name, const TkvMsgUserArray& users) {
  if (!FStarted) throw Exception(msgsNotActive);
  if (name.isEmpty() || users.empty()) return nullptr;
  std::unique_ptr<TkvMessageDialog> made;
  try {
    TMsgTransaction tr(FConnection);
    TkvDBFields* fields = tr.Query.Fields();
    fields->SetUUID(QStringLiteral("oper_id_user"), FUserId);
    fields->SetText(QStringLiteral("name"), name);
    tr.Query.ExecValues(SqlCreateChatRoom);
    if (!tr.Query.Eof()) {
      made = std::make_unique<TkvMessageDialog>();
      made->Type = 2;
      made->Id = tr.Query.GetString(QStringLiteral("id"));
      made->LastMessageDate = NowAsDateTime();
      made->Name = name;
      made->Requested = true;
      made->Owner = FOwnUser;
      made->AddUser(FOwnUser);
      for (TkvMsgUser* user : users) {
        // The field list is reused for each user and has to be emptied, since arguments go by
        // position.
        fields->Clear();
        fields->SetUUID(QStringLiteral("oper_id_user"), FUserId);
        fields->SetUUID(QStringLiteral("id"), made->Id);
        fields->SetText(QStringLiteral("login"), user->Name);
        fields->SetText(QStringLiteral("name"), user->Name);
        try {
          tr.Query.ExecValues(SqlAddChatUser);
        } catch (const std::exception& e) {
          Reraise(e, user->GetDisplayName() + QStringLiteral(": "));
        }
        made->AddUser(user);
      }
    }
    tr.Commit();
  } catch (const std::exception& e) {
    Reraise(e);
  }
  if (!made) return nullptr;
  TkvMessageDialog* dialog = made.release();
  AddDialog(dialog);
  RequestDialogRefresh(dialog->Id);
  WakeUp();
  return dialog;
}

void TkvMessenger::DeleteDialog(TkvMessageDialog* dialog) {
  if (!FStarted) throw Exception(msgsNotActive);
  if (!dialog || dialog->Messenger != this) return;
  if (!dialog->Closed) {
    // In a type 2 dialog owned by someone else the user merely leaves; an own room or a type 1
    // dialog is deleted. A closed dialog skips the server and is removed locally.
    const bool done = dialog->Type == 2 && !dialog->IsOwn() ? dialog->ExitChat() : dialog->DeleteOnServer();
    if (!done) return;
  }
  if (dialog->Type == 1) dialog->SetAccepted(false);
  // The worker must drop its requests for this dialog before the object is freed below. The id is
  // remembered, so that late messages do not bring the dialog back.
  if (FThread) FThread->CancelDialogRequests(dialog);
  if (!IsRemovedDialog(dialog->Id)) FRemovedDialogs << MsgIdKey(dialog->Id);
  delete dialog;
}

bool TkvMessenger::IsRemovedDialog(const QString& id) const { return FRemovedDialogs.contains(MsgIdKey(id)); }

void TkvMessenger::ForgetRemovedDialog(const QString& id) { FRemovedDialogs.removeAll(MsgIdKey(id)); }

// Returns true or throws; RequestMessages stores the result as its Requested flag.
bool TkvMessenger::RequestDialogMessages(TkvMessageDialog* dialog) {
  if (!FStarted || !FThread) throw Exception(msgsNotActive);
  FThread->RequestMessages(dialog);
  return true;
}

void TkvMessenger::RequestDialogRefresh(const QString& id) {
  if (FThread) FThread->RequestRefresh(id);
}

void TkvMessenger::QueueMessage(TkvMessage* message) {
  if (!FStarted || !FThread) throw Exception(msgsNotActive);
  FThread->QueueMessage(message);
}

// Without a worker the mark is silently skipped, whereas QueueMessage raises an error.
void TkvMessenger::QueueMarkRead(TkvMessage* message) {
  if (FThread) FThread->QueueMarkRead(message);
}

void TkvMessenger::WakeUp() {
  if (FThread) FThread->WakeUp();
}

// ---- hand-overs ----

void TkvMessenger::ApplyFirstLoad() {
  ApplyNewDialogsAndUsers();
  // Lowered before the counting below, because UnreadCount gives 0 while loading.
  FLoading = false;
  NotifyClients(KvMessengerCode::Delivered);
  if (UnreadCount() > 0) NotifyClients(KvMessengerCode::MessagesChanged);
}

// Dialogs are added before users, since a user row finds its dialog by id. Both lists leave the
// worker here, so from now on this method must place or free each entry.
void TkvMessenger::ApplyNewDialogsAndUsers() {
  TkvMessengerThread* t = FThread.get();
  if (!t) return;
  std::vector<TkvMessageDialog*> dialogs = TakeUnderLock(t->Lock, t->NewDialogs);
  std::vector<TkvMsgUser*> users = TakeUnderLock(t->Lock, t->NewUsers);
  for (size_t i = 0; i < dialogs.size(); ++i) {
    try {
      // a first load tried again brings the dialogs the failed one already added
      if (FindDialog(dialogs[i]->Id)) {
        delete dialogs[i];
        continue;
      }
      AddDialogWithOwnUser(dialogs[i], true);
    } catch (...) {
      // the rest still belong to nobody: free them before passing the error on
      for (size_t j = i + 1; j < dialogs.size(); ++j) delete dialogs[j];
      for (TkvMsgUser* u : users) delete u;
      throw;
    }
  }
  RecountUnread();
  for (TkvMsgUser* row : users) {
    // Read before the merge, which may delete the row. A person in two dialogs comes as two rows:
    // the second is freed, and the shared user joins both dialogs.
    const QString dialogId = row->DialogId;
    row->DialogId.clear();
    TkvMsgUser* user = FUsers.MergeUser(row, true);
    if (TkvMessageDialog* d = FindDialog(dialogId)) d->AddUser(user);
  }
}

// Moves received messages into their dialogs. A message whose dialog or sender is still unknown
// waits in the list for a later pass, after a refresh has brought them.
void TkvMessenger::ApplyMessages() {
  TkvMessengerThread* t = FThread.get();
  if (!FStarted || !t) return;
  bool newUnread = false;
  try {
    std::vector<TkvMessage*>& received = t->Received;
    TkvMessageDialog* dialog = nullptr;
    size_t i = 0;
    const auto drop = [&](size_t index) {
      std::lock_guard<std::mutex> lock(t->Lock);
      received.erase(received.begin() + static_cast<std::ptrdiff_t>(index));
    };
    // a message freed here may have been queued for a read mark meanwhile
    const auto dropAndFree = [&](size_t index, TkvMessage* m) {
      drop(index);
      t->ForgetMessage(m);
      delete m;
    };
    // The index advances only past messages that stay. After an erase the next message sits in the
    // same slot: in a, b, c, dropping a puts b at 0.
    while (i < received.size()) {
      TkvMessage* m = received[i];
      // Also catches a message kept by an earlier pass that was only counted: its ids were cleared
      // then, so it is freed here instead of being counted twice.
      if (m->DialogId.isEmpty()) {
        dropAndFree(i, m);
        continue;
      }
      m->Own = m->SenderId.compare(FUserId, Qt::CaseInsensitive) == 0;
      // An unread message of type 4 or 7 from someone else can bring back a deleted or closed
      // dialog. For a deleted one, a type 3 message is dropped below, while type 4 first clears
      // the removed mark and then waits for a refresh to supply the dialog.
      bool reopen = (m->Type == 4 || m->Type == 7) && !m->Own && !m->Readed;
      if (reopen) ForgetRemovedDialog(m->DialogId);
      // Neighbouring messages often share a dialog, so the last one found is tried before the
      // index.
      if (!dialog || dialog->Id.compare(m->DialogId, Qt::CaseInsensitive) != 0) dialog = FindDialog(m->DialogId);
      if (!dialog && IsRemovedDialog(m->DialogId)) {
        dropAndFree(i, m);
        continue;
      }
      if (dialog && reopen && dialog->Closed) dialog->SetClosed(false);
      if (!m->Sender) m->Sender = m->Own ? FOwnUser : FUsers.FindUser(m->SenderId);
      if (!dialog || !m->Sender) {
        // The flag limits this to one refresh request per waiting message, however many passes it
        // waits through.
        if (!m->RefreshRequested) {
          m->RefreshRequested = true;
          t->RequestRefresh(m->DialogId);
        }
        ++i;
        continue;
      }
      m->RefreshRequested = false;
      m->DialogId.clear();
      m->SenderId.clear();
      if (m->Own && m->Type == 5) dialog->SetAccepted(true);
      if (m->Own) m->Readed = true;
      // Linked just for the next call, because MarkRead ignores a message without a dialog.
      // AddMessage sets the link for good if it stores the message.
      m->Dialog = dialog;
      ProcessSystemMessage(m, dialog);
      m->Dialog = nullptr;
      bool replaced = false;
      const bool attached = dialog->AddMessage(m, replaced);
      if (!m->Readed && !replaced) newUnread = true;
      if (attached) {
        drop(i);
        NotifyMessage(m, KvMessageCode::Added);
      } else if (replaced) {
        dropAndFree(i, m);
      } else {
        ++i;
      }
    }
  } catch (const std::exception& e) {
    DoError(ExceptionMessage(e));
  }
  if (newUnread) {
    RecountUnread();
    // During the first load ApplyFirstLoad sends this notification itself, once everything is in
    // place.
    if (!FLoading) NotifyClients(KvMessengerCode::MessagesChanged);
  }
}

// Applies the effect of types 5 to 9 on the dialog. Read messages are skipped, so history and own
// messages, which ApplyMessages has just marked read, change nothing.
void TkvMessenger::ProcessSystemMessage(TkvMessage* message, TkvMessageDialog* dialog) {
  if (message->Readed) return;
  switch (message->Type) {
    case 5:
      if (dialog->Type == 1) dialog->SetAccepted(true);
      break;
    case 6:
      // Closes the dialog but keeps it in the list. The message is marked read even if the history
      // was never requested.
      dialog->SetClosed(true);
      message->MarkRead();
      if (dialog->Type == 1) dialog->SetAccepted(false);
      break;
    case 7:
      // The body holds a login. If it is the own one, a closed room opens again. If it is already
      // among the users, a plain change notice is enough; otherwise a refresh fetches the new
      // user.
      if (dialog->Type == 2 && message->Body == FLogin && dialog->Closed) dialog->SetClosed(false);
      if (!dialog->LoadingMessages) {
        const bool known = std::any_of(dialog->Users().begin(), dialog->Users().end(),
                                       [&](const TkvMsgUser* u) { return u->Name == message->Body; });
        if (known)
          dialog->Changed();
        else
          RequestDialogRefresh(dialog->Id);
      }
      if (dialog->Requested) message->MarkRead();
      break;
    case 8:
      if (dialog->Requested) message->MarkRead();
      RequestDialogRefresh(dialog->Id);
      break;
    case 9:
      // The own login closes the dialog for this user and leaves the message unread. Any other
      // login means the user list has changed and is fetched again.
      if (message->Body == FLogin) {
        dialog->SetClosed(true);
      } else {
        if (dialog->Requested) message->MarkRead();
        RequestDialogRefresh(dialog->Id);
      }
      break;
    default:
      break;
  }
}

void TkvMessenger::ApplyDialogRefresh() {
  TkvMessengerThread* t = FThread.get();
  if (!t) return;
  std::vector<std::unique_ptr<TkvUpdateDialog>> records = TakeUnderLock(t->Lock, t->Refreshed);
  bool added = false;
  for (auto& record : records) {
    try {
      TkvMsgUserArray users;
      // Merged first, because UpdateFrom looks for the owner in this collection. The release hands
      // the row over, and duplicates are freed there.
      for (auto& row : record->Users) users.push_back(FUsers.MergeUser(row.release(), true));
      record->Users.clear();
      if (TkvMessageDialog* existing = FindDialog(record->Id)) {
        existing->UpdateFrom(record->Dialog.get(), users);
      } else if (record->Dialog) {
        TkvMessageDialog* d = record->Dialog.release();
        d->Messenger = this;  // UpdateFrom resolves the owner through the messenger
        d->UpdateFrom(nullptr, users);
        // Cleared again because AddDialogWithOwnUser returns at once for a dialog that already has
        // this messenger.
        d->Messenger = nullptr;
        AddDialogWithOwnUser(d, true);
        added = true;
      }
    } catch (const std::exception& e) {
      DoError(ExceptionMessage(e));
    }
  }
  if (added) RecountUnread();
}

void TkvMessenger::ApplyLoadedDialogs() {
  TkvMessengerThread* t = FThread.get();
  if (!t) return;
  try {
    for (TkvMessageDialog* d : TakeUnderLock(t->Lock, t->LoadedDialogs)) {
      if (!d->LoadingMessages) continue;
      // Lowered before the recount, which does nothing while the flag is set. A dialog handed over
      // a second time is skipped by the test above.
      d->LoadingMessages = false;
      d->RecountUnread();
      d->Changed(KvDialogCode::Loaded);
    }
  } catch (const std::exception& e) {
    DoError(ExceptionMessage(e));
  }
  RecountUnread();
}

void TkvMessenger::ApplyMarkedRead() {
  TkvMessengerThread* t = FThread.get();
  if (!t) return;
  try {
    // SetReaded updates each dialog's counter and tells the clients; the total over all dialogs is
    // refreshed once after the loop.
    for (TkvMessage* m : TakeUnderLock(t->Lock, t->ReadDone)) m->SetReaded(true);
  } catch (const std::exception& e) {
    DoError(ExceptionMessage(e));
  }
  RecountUnread();
}
