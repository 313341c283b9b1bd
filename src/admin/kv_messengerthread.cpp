/*
 * Runs the messenger's server work on its own thread: a first load of dialogs, members and unread
 * counts, then cycles that read requested histories, send queued messages, poll for new ones,
 * refresh dialogs and mark messages read. The main thread puts requests into shared lists and
 * wakes the worker; results go into other lists, which the messenger's Apply methods take over
 * through Synchronize. Lock guards those lists, FStampLock the poll stamp and the error log,
 * FWakeLock the wake flag. The cycle work starts only once the first load was taken over, and the
 * connection is given back before each pause.
 */
#include "admin/kv_messengerthread.h"

#include <QDebug>

#include <algorithm>
#include <chrono>

#include "core/kv_guid.h"
#include "core/kv_mainthread.h"
#include "db/kv_connection.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"

namespace {

const QString VarIds = QStringLiteral("%MSG_VAR_IDS%");

// Lower bound for "everything so far": the first load counts unread messages from it and a history
// is read from it.
TkvTimeStamp StartStamp() {
  TkvTimeStamp s;
  s.Year = 1900;
  s.Month = 1;
  s.Day = 1;
  return s;
}

QString StampLine(const QString& sqlTemplate, const TkvTimeStamp& stamp) {
  return ReplaceSQLVariable(sqlTemplate, sqlvDate, TimeStampToText(stamp));
}

// Takes out the first match only and frees nothing; an item that is not in the list is no error.
template <class T>
void EraseOne(std::vector<T*>& list, const T* item) {
  const auto found = std::find(list.begin(), list.end(), item);
  if (found != list.end()) list.erase(found);
}

}  // namespace

QString KvMessengerPrelude(const QString& userId) { return ReplaceSQLID(sqlMsgPrelude, sqlvUserID, userId); }

// Each id must pass the GUID check before it becomes part of the statement, so one bad id raises
// and nothing is executed. Two ids give two literals joined by a comma. An empty list would put
// nothing in place of the variable, which is why LoadDialogUsers picks another statement for it.
QString KvMessengerIdsSQL(const QString& sqlTemplate, const QStringList& ids) {
  QStringList literals;
  for (const QString& id : ids) {
    if (!IsGUIDText(id)) throw Exception(QString(sqlsBadItemID).replace(QStringLiteral("%s"), id));
    literals << SQLTextLiteral(id);
  }
  QString result = sqlTemplate;
  return result.replace(VarIds, literals.join(QStringLiteral(", ")));
}

// Connection and user id are taken once: changing them in the messenger later does not reach a
// running worker.
TkvMessengerThread::TkvMessengerThread(TkvMessenger* messenger)
    : FMessenger(messenger), FConnection(messenger->Connection()), FUserId(messenger->UserId()) {
  FLastStamp = StartStamp();
  FInterval = messenger->Interval();
  // Must stay the last step: Execute starts at once and reads the stamp and the interval set
  // above.
  FThread = std::thread([this] { Execute(); });
}

// The worker is ended first, so the lists can be walked without Lock. What was never handed over
// is freed here. The send queue may also hold messages owned by dialogs; their Outgoing flag is
// still read, so the dialogs have to outlive this object.
TkvMessengerThread::~TkvMessengerThread() {
  WaitFor();
  for (TkvMessageDialog* d : NewDialogs) delete d;
  for (TkvMessage* m : Received) delete m;
  for (TkvMsgUser* u : NewUsers) delete u;
  for (TkvMessage* m : FSendQueue)
    if (m->Outgoing) delete m;
}

void TkvMessengerThread::Terminate() {
  {
    // The flags change under the lock Wait tests them with; otherwise the notification could fall
    // between its test and its sleep and be missed.
    std::lock_guard<std::mutex> lock(FWakeLock);
    FTerminated = true;
    FWakeSet = true;
  }
  FWakeEvent.notify_all();
}

// A plain join could hang forever: the worker may be blocked in Synchronize, waiting for the very
// thread that waits here. JoinServing runs such calls while it joins.
void TkvMessengerThread::WaitFor() {
  Terminate();
  // a hand-over the worker is blocked in runs now and does nothing
  JoinServing(FThread);
}

void TkvMessengerThread::WakeUp() {
  // Tick 0 means "poll now", whatever the interval. Without it the woken cycle would do its other
  // work but skip the poll until the interval had passed.
  FLastPollTick = 0;
  {
    std::lock_guard<std::mutex> lock(FWakeLock);
    FWakeSet = true;
  }
  FWakeEvent.notify_all();
}

// Ends on a wake, on termination or after ms. Only the wake flag is reset: FTerminated stays set,
// so a later Wait returns at once during shutdown.
void TkvMessengerThread::Wait(int ms) {
  std::unique_lock<std::mutex> lock(FWakeLock);
  FWakeEvent.wait_for(lock, std::chrono::milliseconds(ms), [this] { return FWakeSet || FTerminated.load(); });
  // a wake that came while the cycle ran is kept for this wait, not lost by a reset
  FWakeSet = false;
}

void TkvMessengerThread::UpdateInterval(bool wake) {
  const int interval = FMessenger->Interval();
  // exchange stores the new value and returns the old one, so an unchanged interval causes no
  // wake. Without wake, a pause already begun still runs its old length.
  if (FInterval.exchange(interval) == interval) return;
  if (wake) WakeUp();
}

void TkvMessengerThread::RequestMessages(TkvMessageDialog* dialog) {
  {
    std::lock_guard<std::mutex> lock(Lock);
    // Put at the front: the dialog asked for last is loaded first.
    FMessageRequests.insert(FMessageRequests.begin(), dialog);
  }
  WakeUp();
}

void TkvMessengerThread::QueueMessage(TkvMessage* message) {
  {
    std::lock_guard<std::mutex> lock(Lock);
    FSendQueue.push_back(message);
  }
  WakeUp();
}

void TkvMessengerThread::QueueMarkRead(TkvMessage* message) {
  // A message already flagged Readed is refused, so a caller has to queue it before setting that
  // flag.
  if (!message || message->Readed) return;
  {
    std::lock_guard<std::mutex> lock(Lock);
    // Both lists are searched: the message may be waiting for the server or, already marked there,
    // for ApplyMarkedRead.
    if (std::find(FReadRequests.begin(), FReadRequests.end(), message) != FReadRequests.end() ||
        std::find(ReadDone.begin(), ReadDone.end(), message) != ReadDone.end())
      return;
    FReadRequests.push_back(message);
  }
  // Wakes without clearing the poll tick, unlike WakeUp: the mark goes out at once but does not
  // force a poll.
  std::lock_guard<std::mutex> lock(FWakeLock);
  FWakeSet = true;
  FWakeEvent.notify_all();
}

void TkvMessengerThread::RequestRefresh(const QString& id) {
  {
    std::lock_guard<std::mutex> lock(Lock);
    // Lower case makes the duplicate test independent of how the id was written.
    const QString key = id.toLower();
    if (FRefreshRequests.contains(key)) return;
    FRefreshRequests << key;
  }
  std::lock_guard<std::mutex> lock(FWakeLock);
  FWakeSet = true;
  FWakeEvent.notify_all();
}

// For a message about to go. MarkReadOnServer may be working on it right now; it uses a copied id
// and looks the pointer up again afterwards, so removing it here is enough.
void TkvMessengerThread::ForgetMessage(TkvMessage* message) {
  std::lock_guard<std::mutex> lock(Lock);
  EraseOne(FReadRequests, message);
  EraseOne(ReadDone, message);
}

// Must run while the dialog and its messages still exist, since the filters below read both.
void TkvMessengerThread::CancelDialogRequests(TkvMessageDialog* dialog) {
  if (!dialog) return;
  std::lock_guard<std::mutex> lock(Lock);
  EraseOne(FMessageRequests, dialog);
  EraseOne(LoadedDialogs, dialog);
  EraseOne(NewDialogs, dialog);
  // Tells LoadRequestedMessages, which reads the history without holding Lock, to drop the dialog
  // when it is done.
  if (FLoadingDialog == dialog) FLoadingDialog = nullptr;
  // A received message has no Dialog pointer until it is attached, so it is recognised by its
  // dialog id as well.
  const auto ofDialog = [dialog](const TkvMessage* m) {
    return m->Dialog == dialog || (!m->DialogId.isEmpty() && m->DialogId.compare(dialog->Id, Qt::CaseInsensitive) == 0);
  };
  // the dialog frees its messages: none may stay behind in a request list
  const auto notOfDialog = [dialog](const TkvMessage* m) { return m->Dialog != dialog; };
  FReadRequests.erase(std::remove_if(FReadRequests.begin(), FReadRequests.end(), [&](TkvMessage* m) { return !notOfDialog(m); }),
                      FReadRequests.end());
  ReadDone.erase(std::remove_if(ReadDone.begin(), ReadDone.end(), [&](TkvMessage* m) { return !notOfDialog(m); }),
                 ReadDone.end());
  for (auto it = Received.begin(); it != Received.end();) {
    if (ofDialog(*it)) {
      EraseOne(FReadRequests, *it);
      delete *it;
      it = Received.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = FSendQueue.begin(); it != FSendQueue.end();) {
    if (ofDialog(*it)) {
      // Only messages made for sending belong to the queue; the others are freed by their dialog.
      if ((*it)->Outgoing) delete *it;
      it = FSendQueue.erase(it);
    } else {
      ++it;
    }
  }
}

TkvTimeStamp TkvMessengerThread::LastStamp() const {
  std::lock_guard<std::mutex> lock(FStampLock);
  return FLastStamp;
}

QStringList TkvMessengerThread::Errors() const {
  std::lock_guard<std::mutex> lock(FStampLock);
  return FErrors;
}

void TkvMessengerThread::DoError(const QString& text) {
  std::lock_guard<std::mutex> lock(FStampLock);
  FErrors << text;
  // Keeps the latest 50 errors: the 51st pushes out the oldest.
  if (FErrors.size() > 50) FErrors.removeFirst();
}

// Blocks the worker until the handler has run, and an exception of the handler comes back to the
// caller. Never call it holding Lock: the main thread takes Lock in methods such as QueueMarkRead,
// and both threads would wait for each other.
void TkvMessengerThread::Synchronize(void (TkvMessenger::*handler)()) {
  RunInMainThread([this, handler] {
    // Stop began: the model is about to go, nothing is applied any more
    if (FTerminated.load()) return;
    (FMessenger->*handler)();
  });
}

void TkvMessengerThread::Execute() {
  FQuery = std::make_unique<TkvQuery>(nullptr, FConnection);
  try {
    if (!WaitConnected()) {
      FQuery.reset();
      return;
    }
    bool loaded = FirstLoad();
    // The first load counts as a poll, so the next one is due an interval later.
    FLastPollTick = TkvConnection::TickCount();
    // The loop is inside the try, so an exception that escapes a cycle ends the worker. The
    // loading and sending steps therefore log their own server errors and go on.
    while (!Terminated()) {
      if (!loaded) {
        if (WaitConnected()) loaded = FirstLoad();
      } else {
        LoadRequestedMessages();
        if (!Terminated()) SendQueued();
        if (!Terminated()) {
          const uint32_t last = FLastPollTick.load();
          // With an interval of 1000 and the last poll at tick 5000, a cycle at 5999 skips the
          // poll and one at 6000 makes it. A poll made by SendQueued just before counts too.
          if (last == 0 || TkvConnection::TickCount() - last >= static_cast<uint32_t>(FInterval.load())) Poll(true);
        }
        RefreshDialogs();
        const auto hasReceived = [this] {
          std::lock_guard<std::mutex> lock(Lock);
          return !Received.empty();
        };
        if (!Terminated() && hasReceived()) {
          Synchronize(&TkvMessenger::ApplyMessages);
          if (!Terminated() && hasReceived()) {
            // the dialogs and members the first pass asked for
            RefreshDialogs();
            if (!Terminated()) Synchronize(&TkvMessenger::ApplyMessages);
          }
        }
        bool loadedAny;
        {
          // Lock is held for the test only and released before the hand-over.
          std::lock_guard<std::mutex> lock(Lock);
          loadedAny = !LoadedDialogs.empty();
        }
        if (!Terminated() && loadedAny) {
          Synchronize(&TkvMessenger::ApplyLoadedDialogs);
          std::lock_guard<std::mutex> lock(Lock);
          LoadedDialogs.clear();
        }
        MarkReadOnServer();
        if (!Terminated() && hasReceived()) {
          // Messages still here after two passes found no place in the model. They are marked read
          // on the server while the list still holds them, then dropped.
          MarkLeftoversRead();
          std::vector<TkvMessage*> left;
          {
            std::lock_guard<std::mutex> lock(Lock);
            left.swap(Received);
            // The read requests may point to the same messages; they must be gone from there
            // before the messages are freed.
            for (TkvMessage* m : left) EraseOne(FReadRequests, m);
          }
          for (TkvMessage* m : left) delete m;
          DoError(QStringLiteral("Во время загрузки сообщений не удалось получить необходимые данные"));
        }
      }
      FConnection->Disconnect();
      ++FCycles;
      WakeMainThreadWaiters();  // whoever waits on the main thread for a cycle sees it now
      if (!Terminated()) Wait(FInterval.load());
    }
  } catch (const std::exception& e) {
    DoError(ExceptionMessage(e));
  } catch (...) {
    DoError(QStringLiteral("Execute(): unknown error"));
  }
  FConnection->Disconnect();
  FQuery.reset();
}

// Returns true once connected, false only on termination. The pause grows by 100 ms after every
// second failure: 50 ms after the first, 150 after the second and third, 250 after the fourth, up
// to 1050. A wake cuts the current pause short.
bool TkvMessengerThread::WaitConnected() {
  int pause = 50;
  int failures = 0;
  while (!Terminated()) {
    bool connected = false;
    try {
      connected = FConnection->Connected() || FConnection->Connect(true, TkvConnection::DefaultLifetime, false, nullptr);
    } catch (const std::exception& e) {
      DoError(ExceptionMessage(e));
    }
    if (connected) break;
    if (++failures >= 2) {
      failures = 0;
      if (pause < 1000) pause += 100;
    }
    Wait(pause);
  }
  return !Terminated();
}

// Dialogs come first because LoadUnreadCounts writes into them. A server error in these loads is
// only logged, and what was read is still handed over; false means that the hand-over itself
// failed and the load has to be repeated.
bool TkvMessengerThread::FirstLoad() {
  LoadDialogs();
  std::vector<TkvMsgUser*> users;
  LoadDialogUsers({}, users);
  {
    std::lock_guard<std::mutex> lock(Lock);
    NewUsers.insert(NewUsers.end(), users.begin(), users.end());
  }
  if (!Terminated()) LoadUnreadCounts();
  // Reported as loaded, but the caller's loop ends on termination anyway.
  if (Terminated()) return true;
  ++FFirstLoads;
  try {
    Synchronize(&TkvMessenger::ApplyFirstLoad);
  } catch (const std::exception& e) {
    // the messenger would hear nothing more in this run: log it and load again next cycle
    qWarning().noquote() << QStringLiteral("Messenger: the first load failed: ") + ExceptionMessage(e);
    DoError(QStringLiteral("ApplyFirstLoad(): ") + ExceptionMessage(e));
    return false;
  } catch (...) {
    qWarning().noquote() << QStringLiteral("Messenger: the first load failed");
    DoError(QStringLiteral("ApplyFirstLoad(): unknown error"));
    return false;
  }
  return true;
}

void TkvMessengerThread::LoadDialogs() {
  try {
    FQuery->ExecSQL(KvMessengerPrelude(FUserId) + QStringLiteral("\r\n") + sqlMsgDialogs);
    std::lock_guard<std::mutex> lock(Lock);
    while (!FQuery->Eof()) {
      auto d = std::make_unique<TkvMessageDialog>();
      d->ReadFrom(FQuery.get());
      NewDialogs.push_back(d.release());
      FQuery->Next();
    }
  } catch (const std::exception& e) {
    DoError(QStringLiteral("LoadDialogs(): ") + ExceptionMessage(e));
  }
  FQuery->Close();
}

// No ids means the members of all dialogs. The caller owns what lands in target, including the
// rows read before an error.
void TkvMessengerThread::LoadDialogUsers(const QStringList& ids, std::vector<TkvMsgUser*>& target) {
  try {
    const QString statement = ids.isEmpty() ? sqlMsgUsers : KvMessengerIdsSQL(sqlMsgUsersById, ids);
    FQuery->ExecSQL(KvMessengerPrelude(FUserId) + QStringLiteral("\r\n") + statement);
    while (!FQuery->Eof()) {
      auto u = std::make_unique<TkvMsgUser>();
      u->ReadFrom(FQuery.get());
      target.push_back(u.release());
      FQuery->Next();
    }
  } catch (const std::exception& e) {
    DoError(QStringLiteral("LoadDialogUsers(): ") + ExceptionMessage(e));
  }
  FQuery->Close();
}

void TkvMessengerThread::LoadUnreadCounts() {
  try {
    // Built before the server time replaces the stamp: on the first attempt it still holds the
    // 1900 start, so old unread messages are counted. Built later, it would count from now on
    // only.
    const QString stampLine = StampLine(sqlMsgSetDate, LastStamp());
    FQuery->ExecSQL(sqlMsgServerTime);
    if (!FQuery->Eof()) {
      const TkvTimeStamp now = FQuery->GetTimestamp(QStringLiteral("oper_date"));
      std::lock_guard<std::mutex> lock(FStampLock);
      // Polling starts from the server's clock, not the local one. It is read before the counts,
      // so a message arriving in between is not skipped by the first poll.
      FLastStamp = now;
    }
    FQuery->Close();
    std::lock_guard<std::mutex> lock(Lock);
    if (!NewDialogs.empty()) {
      QHash<QString, TkvMessageDialog*> byId;
      for (TkvMessageDialog* d : NewDialogs) byId.insert(d->Id.toLower(), d);
      FQuery->ExecSQL(KvMessengerPrelude(FUserId) + QStringLiteral("\r\n") + stampLine + QStringLiteral("\r\n") +
                      sqlMsgUnreadCounts);
      while (!FQuery->Eof()) {
        if (TkvMessageDialog* d = byId.value(FQuery->GetString(QStringLiteral("id_dlg")).toLower()))
          d->Unread = FQuery->GetInt(QStringLiteral("cnt_msg")).Value();
        const TkvTimeStamp stamp = FQuery->GetTimestamp(QStringLiteral("oper_date"));
        {
          // FStampLock may be taken inside Lock, as here, but never the other way round, or the
          // two threads could block each other.
          std::lock_guard<std::mutex> stampLock(FStampLock);
          if (CompareTimeStamps(stamp, FLastStamp)) FLastStamp = stamp;
        }
        FQuery->Next();
      }
    }
  } catch (const std::exception& e) {
    DoError(QStringLiteral("LoadUnreadCounts(): ") + ExceptionMessage(e));
  }
  FQuery->Close();
}

// SendQueued passes false because it has just used the connection.
void TkvMessengerThread::Poll(bool checkConnection) {
  if (checkConnection && !WaitConnected()) return;
  try {
    FQuery->SQL().clear();
    FQuery->SQL() << KvMessengerPrelude(FUserId) << StampLine(sqlMsgRangeBegin, LastStamp()) << sqlMsgRangeEnd
                  << sqlMsgPoll;
    FQuery->Open();
    ReadMessages(true);
  } catch (const std::exception& e) {
    DoError(QStringLiteral("Poll(): ") + ExceptionMessage(e));
  }
  FQuery->Close();
  // Set after a failed poll too, so the retry waits for the interval. At least 1, because 0 would
  // ask for a poll at once.
  FLastPollTick = std::max<uint32_t>(TkvConnection::TickCount(), 1);
}

// A row that cannot be read is logged and skipped, and the rest still arrive. Only a poll raises
// the stamp. If a history did, with the stamp at 12:00 and its newest message at 12:05, the next
// poll would start at 12:05 and miss a message of 12:03 in another dialog.
void TkvMessengerThread::ReadMessages(bool raiseStamp) {
  while (!FQuery->Eof()) {
    auto m = std::make_unique<TkvMessage>();
    bool read = false;
    try {
      m->ReadFrom(FQuery.get());
      read = true;
    } catch (const std::exception& e) {
      DoError(QStringLiteral("ReadMessages(): ") + ExceptionMessage(e));
    }
    if (read) {
      if (raiseStamp) {
        std::lock_guard<std::mutex> lock(FStampLock);
        if (CompareTimeStamps(m->OperDate, FLastStamp)) FLastStamp = m->OperDate;
      }
      std::lock_guard<std::mutex> lock(Lock);
      Received.push_back(m.release());
    }
    FQuery->Next();
  }
}

void TkvMessengerThread::LoadRequestedMessages() {
  while (!Terminated()) {
    QString id;
    {
      std::lock_guard<std::mutex> lock(Lock);
      if (FMessageRequests.empty()) return;
      FLoadingDialog = FMessageRequests.front();
      FMessageRequests.erase(FMessageRequests.begin());
      // Copied under Lock, because the dialog may be deleted while its history is being read.
      id = FLoadingDialog->Id;
    }
    LoadDialogMessages(id);
    std::lock_guard<std::mutex> lock(Lock);
    // a dialog deleted while its history was read is no longer ours to hand over
    if (FLoadingDialog) LoadedDialogs.push_back(FLoadingDialog);
    FLoadingDialog = nullptr;
  }
}

void TkvMessengerThread::LoadDialogMessages(const QString& id) {
  try {
    TkvTimeStamp start = StartStamp();
    FQuery->ExecSQL(KvMessengerPrelude(FUserId) + StampLine(sqlMsgSetDate, start) +
                    ReplaceSQLID(sqlMsgSetDialog, sqlvItemID, id) + sqlMsgHistory);
    ReadMessages(false);
  } catch (const std::exception& e) {
    DoError(QStringLiteral("LoadDialogMessages(): ") + ExceptionMessage(e));
  }
  FQuery->Close();
}

// Copies everything the sending needs under Lock, since the dialog may go right afterwards. True
// with a null message still means there are values to send; a non-null message now belongs to the
// caller.
bool TkvMessengerThread::TakeQueued(TkvMessage*& message, TkvMessageValues& values) {
  std::lock_guard<std::mutex> lock(Lock);
  if (FSendQueue.empty()) return false;
  message = FSendQueue.front();
  FSendQueue.erase(FSendQueue.begin());
  values = message->Values();
  if (!message->Outgoing) message = nullptr;  // a dialog's own message (an acceptance) stays its dialog's
  return true;
}

void TkvMessengerThread::SendQueued() {
  bool any = false;
  while (!Terminated()) {
    TkvMessage* outgoing = nullptr;
    TkvMessageValues values;
    {
      // Looked at first so that an empty queue opens no connection. TakeQueued tests again, as a
      // deleted dialog may empty the queue while the connection is awaited.
      std::lock_guard<std::mutex> lock(Lock);
      if (FSendQueue.empty()) break;
    }
    if (!WaitConnected()) break;
    if (!TakeQueued(outgoing, values)) break;
    any = true;
    try {
      values.Send(FQuery.get());
    } catch (const std::exception& e) {
      // A failed message is logged and dropped, not queued again.
      DoError(QStringLiteral("SendQueued(): ") + ExceptionMessage(e));
    }
    delete outgoing;
  }
  // One poll for the whole batch fetches its effects without waiting for the interval.
  if (any && !Terminated()) Poll(false);
  FQuery->Close();
}

void TkvMessengerThread::MarkReadOnServer() {
  bool first = true;
  bool moved = false;
  while (!Terminated()) {
    TkvMessage* message = nullptr;
    QString id;
    {
      std::lock_guard<std::mutex> lock(Lock);
      if (FReadRequests.empty()) break;
      // Stays in the list while the server is asked, so that a deletion meanwhile can be noticed.
      // After Lock is released the pointer is only compared, never followed.
      message = FReadRequests.front();
      id = message->Id;
    }
    if (first) {
      if (!WaitConnected()) break;
      first = false;
    }
    try {
      TkvDBFields* fields = FQuery->Fields();
      fields->Clear();
      fields->SetUUID(QStringLiteral("oper_id_user"), FUserId);
      fields->SetUUID(QStringLiteral("id_msg"), id);
      FQuery->ExecValues(sqlMsgSetReader);
    } catch (const std::exception& e) {
      // The message still leaves the list below; otherwise the loop would take the same one again
      // and again.
      DoError(QStringLiteral("MarkReadOnServer(): ") + ExceptionMessage(e));
    }
    FQuery->Close();
    std::lock_guard<std::mutex> lock(Lock);
    // a message whose dialog was deleted meanwhile is gone from the list: not ours any more
    const auto found = std::find(FReadRequests.begin(), FReadRequests.end(), message);
    if (found != FReadRequests.end()) {
      FReadRequests.erase(found);
      ReadDone.push_back(message);
      moved = true;
    }
  }
  if (moved && !Terminated()) Synchronize(&TkvMessenger::ApplyMarkedRead);
}

// Sends all marks as one transaction. Of three leftovers with one already read, the text is BEGIN,
// two statements and COMMIT; with nothing to mark, nothing is sent.
void TkvMessengerThread::MarkLeftoversRead() {
  if (!WaitConnected()) return;
  QString text;
  {
    std::lock_guard<std::mutex> lock(Lock);
    for (const TkvMessage* m : Received) {
      if (m->Readed || m->DialogId.isEmpty()) continue;
      TkvDBFields* fields = FQuery->Fields();
      fields->Clear();
      fields->SetUUID(QStringLiteral("oper_id_user"), FUserId);
      fields->SetUUID(QStringLiteral("id_msg"), m->Id);
      if (text.isEmpty()) text = QStringLiteral("BEGIN;\r\n");
      text += ReplaceSQLVariable(sqlMsgSetReader, sqlvValues, fields->GetValuesText()) + QStringLiteral("\r\n");
    }
  }
  if (text.isEmpty()) return;
  text += QStringLiteral("COMMIT;");
  try {
    FQuery->ExecSQL(text);
  } catch (const std::exception& e) {
    try {
      // Ends the transaction the failed batch may have left open. An error here is swallowed, so
      // that the log shows the one that caused it.
      FQuery->Rollback();
    } catch (const std::exception&) {
    }
    DoError(QStringLiteral("MarkLeftoversRead(): ") + ExceptionMessage(e));
  }
  FQuery->Close();
}

void TkvMessengerThread::RefreshDialogs() {
  while (!Terminated()) {
    QString id;
    {
      std::lock_guard<std::mutex> lock(Lock);
      if (FRefreshRequests.isEmpty()) break;
      // Removed before loading: a request arriving meanwhile is queued anew, and a failing id is
      // not retried endlessly.
      id = FRefreshRequests.takeFirst();
    }
    try {
      FQuery->ExecSQL(KvMessengerPrelude(FUserId) + QStringLiteral("\r\n") + KvMessengerIdsSQL(sqlMsgDialogsById, {id}));
      // No row, no record: the messenger hears nothing about this id.
      if (!FQuery->Eof()) {
        auto record = std::make_unique<TkvUpdateDialog>();
        record->Id = id;
        record->Dialog = std::make_unique<TkvMessageDialog>();
        record->Dialog->ReadFrom(FQuery.get());
        // LoadDialogUsers runs on the same query, so the dialog's row must be read completely
        // before.
        FQuery->Close();
        std::vector<TkvMsgUser*> users;
        LoadDialogUsers({id}, users);
        for (TkvMsgUser* u : users) record->Users.emplace_back(u);
        std::lock_guard<std::mutex> lock(Lock);
        Refreshed.push_back(std::move(record));
      }
    } catch (const std::exception& e) {
      DoError(QStringLiteral("RefreshDialogs(): ") + ExceptionMessage(e));
    }
    FQuery->Close();
  }
  bool any;
  {
    std::lock_guard<std::mutex> lock(Lock);
    any = !Refreshed.empty();
  }
  // One hand-over for all refreshed dialogs, made after Lock was released.
  if (any && !Terminated()) Synchronize(&TkvMessenger::ApplyDialogRefresh);
}
