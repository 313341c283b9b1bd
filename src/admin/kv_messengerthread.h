#pragma once
// The messenger's polling worker: reads the user's dialogs, members and unread counts,
// then in cycles the messages stamped since the last seen, the histories the user asked
// for and single dialogs a message refers to; sends queued messages and read marks.
// It never touches the messenger's model: it fills its own lists and hands them over on
// the main thread (RunInMainThread), blocking meanwhile. Its statements run on its own
// thread's handle of the messenger's connection, closed at the end of every cycle.

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "admin/kv_messenger.h"

// A dialog read again: its row and its members.
struct TkvUpdateDialog {
  QString Id;
  std::unique_ptr<TkvMessageDialog> Dialog;
  std::vector<std::unique_ptr<TkvMsgUser>> Users;
};

// Statements
inline const QString sqlMsgPrelude = QStringLiteral("SET var.oper_id_user = '$USER_ID$';");
inline const QString sqlMsgDialogs = QStringLiteral("SELECT * FROM sh_messages.vw_kv_dialogs;");
inline const QString sqlMsgDialogsById = QStringLiteral("SELECT * FROM sh_messages.vw_kv_dialogs WHERE id in (%MSG_VAR_IDS%);");
inline const QString sqlMsgUsers = QStringLiteral("SELECT * FROM sh_messages.vw_kv_dialogs_users;");
inline const QString sqlMsgUsersById =
    QStringLiteral("SELECT * FROM sh_messages.vw_kv_dialogs_users WHERE id_dlg in (%MSG_VAR_IDS%);");
inline const QString sqlMsgServerTime = QStringLiteral("SELECT now()::timestamp as oper_date;");
inline const QString sqlMsgSetDate = QStringLiteral("SET var.oper_date = '$DATE$';");
inline const QString sqlMsgUnreadCounts = QStringLiteral(
    "SELECT mnr.id_dlg, MAX(mnr.oper_date) AS oper_date,COUNT(mnr.id_msg) AS cnt_msg FROM "
    "sh_messages.vw_kv_msg_my_not_read mnr GROUP BY mnr.id_dlg;");
inline const QString sqlMsgRangeBegin = QStringLiteral("SELECT set_config('var.oper_date_begin','$DATE$', FALSE);");
inline const QString sqlMsgRangeEnd =
    QStringLiteral("SELECT set_config('var.oper_date_end'::TEXT,clock_timestamp()::TEXT, FALSE);");
inline const QString sqlMsgPoll = QStringLiteral("SELECT * FROM sh_messages.vwkv_user_messages_by_dtrange;");
inline const QString sqlMsgSetDialog = QStringLiteral("SET var.id_dlg = '$ITEM_ID$';");
inline const QString sqlMsgHistory = QStringLiteral("SELECT * FROM sh_messages.vw_kv_msg_my_by_dlg;");
inline const QString sqlMsgSetReader = QStringLiteral("SELECT * FROM sh_messages.fn_kv_msg_set_reader($VALUES$);");

// "%MSG_VAR_IDS%" takes the ids as quoted literals joined by ", "; the prelude's
// "$USER_ID$" the user id. Ids that are no GUID raise (they come from the server and
// the model, never from typing, so one that is not a GUID is a fault).
QString KvMessengerIdsSQL(const QString& sqlTemplate, const QStringList& ids);
QString KvMessengerPrelude(const QString& userId);

class TkvMessengerThread {
public:
  // Starts at once.
  explicit TkvMessengerThread(TkvMessenger* messenger);
  // Terminates, waits (serving hand-overs) and frees what the lists still own.
  ~TkvMessengerThread();
  TkvMessengerThread(const TkvMessengerThread&) = delete;
  TkvMessengerThread& operator=(const TkvMessengerThread&) = delete;

  void Terminate();
  bool Terminated() const { return FTerminated.load(); }
  // Terminates and joins, serving the hand-overs meanwhile.
  void WaitFor();

  // Main thread, each under Lock.
  void UpdateInterval(bool wake);
  void WakeUp();
  void RequestMessages(TkvMessageDialog* dialog);
  void QueueMessage(TkvMessage* message);
  void QueueMarkRead(TkvMessage* message);
  void RequestRefresh(const QString& id);
  void CancelDialogRequests(TkvMessageDialog* dialog);

  int Interval() const { return FInterval.load(); }
  TkvTimeStamp LastStamp() const;
  int Cycles() const { return FCycles.load(); }
  int FirstLoads() const { return FFirstLoads.load(); }

  // What the hand-overs take (main thread, while the worker waits in a hand-over).
  std::vector<TkvMessageDialog*> NewDialogs;
  std::vector<TkvMessage*> Received;
  std::vector<TkvMsgUser*> NewUsers;
  std::vector<TkvMessageDialog*> LoadedDialogs;
  std::vector<TkvMessage*> ReadDone;
  std::vector<std::unique_ptr<TkvUpdateDialog>> Refreshed;
  std::mutex Lock;

  // Drops a message about to be freed from the read requests (main thread).
  void ForgetMessage(TkvMessage* message);
  // The last errors the worker's steps caught (most recent last, at most 50).
  QStringList Errors() const;

private:
  void Execute();
  bool WaitConnected();
  void Wait(int ms);
  bool FirstLoad();
  void LoadDialogs();
  void LoadDialogUsers(const QStringList& ids, std::vector<TkvMsgUser*>& target);
  void LoadUnreadCounts();
  void Poll(bool checkConnection);
  void ReadMessages(bool raiseStamp);
  void LoadRequestedMessages();
  void LoadDialogMessages(const QString& id);
  void SendQueued();
  // Takes the first queued message (its values copied under Lock); false when none.
  bool TakeQueued(TkvMessage*& message, TkvMessageValues& values);
  void MarkReadOnServer();
  void MarkLeftoversRead();
  void RefreshDialogs();
  // Runs a hand-over on the main thread unless the worker was told to end meanwhile.
  void Synchronize(void (TkvMessenger::*handler)());
  void DoError(const QString& text);

  TkvMessageDialog* FLoadingDialog = nullptr;  // history being read; cleared by a cancel
  QStringList FErrors;
  TkvMessenger* FMessenger;
  TkvConnection* FConnection;
  QString FUserId;
  std::unique_ptr<TkvQuery> FQuery;
  std::vector<TkvMessageDialog*> FMessageRequests;
  std::vector<TkvMessage*> FSendQueue;
  std::vector<TkvMessage*> FReadRequests;
  QStringList FRefreshRequests;  // lower-case ids
  TkvTimeStamp FLastStamp;
  mutable std::mutex FStampLock;
  std::atomic<uint32_t> FLastPollTick{0};
  std::atomic<int> FInterval{0};
  std::atomic<bool> FTerminated{false};
  std::atomic<int> FCycles{0};
  std::atomic<int> FFirstLoads{0};
  std::mutex FWakeLock;
  std::condition_variable FWakeEvent;
  bool FWakeSet = false;
  std::thread FThread;
};
