#pragma once
// One PostgreSQL server and a libpq connection per thread and owner key (the own server
// or a further cluster), opened on demand and closed again when idle.
//
// Handles: a statement acquires the calling thread's handle (opening one with an idle
// lifetime of DefaultLifetime ms when the thread has none) and releases it afterwards.
// One reaper on the main thread (a 3000 ms timer serving every connection) closes
// handles that nobody holds, that are outside a transaction and have been idle longer
// than their lifetime. Threads that keep the raw libpq connection (binary COPY,
// calculation threads) open a shared handle with lifetime 0, which the reaper never
// closes; a raw exchange that spans several libpq calls holds the handle through
// TkvHandleGuard for its whole length. A thread's handles are freed when it ends.
//
// A change of Host, UserName, Password, DataBase or Port closes the handles nobody
// uses at once; a handle in use, in an open transaction or kept raw by another thread
// is marked and closed when it is next released or acquired on its own thread.
//
// Every read or change of the handle list, the settings, the variables and the error
// texts happens under the connection's recursive lock; libpq work on a handle runs
// outside the lock and only on the handle's thread. CancelQuery is the one call that
// reaches another thread's connection (through libpq's thread-safe cancel object).

#include "core/kv_threadid.h"
#include <QObject>
#include <QString>
#include <QStringList>

#include <QByteArray>
#include <QList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <libpq-fe.h>

struct TkvDBCluster;
class T_kv_Cache;
class TkvCustomQuery;
class TkvConnection;

// One libpq connection of one thread. Fields are read and changed under the owning
// connection's lock; Conn is used only on ThreadID's thread.
class TPGHandle {
public:
  TPGHandle(TkvThreadId threadId, uint32_t lifetime, const TkvDBCluster* ownerKey, bool shared);
  ~TPGHandle();  // closes the libpq connection
  TPGHandle(const TPGHandle&) = delete;
  TPGHandle& operator=(const TPGHandle&) = delete;

  // Appends " connect_timeout=20" and the application name to the connect string and
  // connects; on failure keeps libpq's message in ErrorText and drops the connection.
  bool Connect(const QString& connectString, const QString& applicationName);
  // libpq's current message, decoded from UTF-8; empty without a connection.
  QString GetErrorMessage() const;

  PGconn* Conn = nullptr;
  TkvThreadId ThreadID = 0;
  QString ErrorText;
  int32_t UseCount = 0;
  uint32_t Lifetime = 0;  // ms; 0: never closed when idle
  uint32_t LastUse = 0;   // tick count of the last acquire, release or connect
  bool Shared = true;     // serves every owner key of its thread
  const TkvDBCluster* OwnerKey = nullptr;

  // Close as soon as nobody holds it (settings changed while it was in use).
  bool CloseOnRelease = false;
  // The connection's session-user generation this session was last given.
  uint64_t SessionUserGeneration = 0;
  // The last statement left a transaction open (as libpq reported after it).
  bool InTransaction = false;

private:
  friend class TkvConnection;
  PGcancel* FCancel = nullptr;  // for CancelQuery from other threads; under the lock
};

class TkvConnection : public QObject {
  Q_OBJECT
public:
  using TNotifyEvent = std::function<void(QObject* sender)>;
  using TErrorEvent = std::function<void(QObject* sender, const QString& text)>;
  using TkvQueryLog = std::function<void(TkvCustomQuery* query, const QString& sql)>;

  static constexpr uint32_t DefaultLifetime = 10000;
  static constexpr int IdleTimerInterval = 3000;
  static constexpr int ConnectTimeout = 20;  // seconds

  explicit TkvConnection(QObject* owner = nullptr);
  ~TkvConnection() override;  // closes every handle

  // Settings
  QString ApplicationName() const;
  void SetApplicationName(const QString& value);  // used by handles opened afterwards
  QString Host() const;
  void SetHost(const QString& value);
  QString UserName() const;
  void SetUserName(const QString& value);
  QString Password() const;
  void SetPassword(const QString& value);
  QString DataBase() const;
  void SetDataBase(const QString& value);
  uint16_t Port() const;
  void SetPort(uint16_t value);

  // The calling thread has a handle for its own server; setting true opens one, false
  // closes it.
  bool Connected() const;
  void SetConnected(bool value);
  int ConnectionsCount() const;  // handles of all threads

  T_kv_Cache* Cache() const { return FCache; }
  void SetCache(T_kv_Cache* cache) { FCache = cache; }

  // Template variables: "name=value" lines, the name a whole variable with its
  // delimiters ("$USER_ID$=42"); lookups ignore case. A copy taken under the lock.
  QStringList Variables() const;
  void SetVariables(const QStringList& lines);
  QString VariableValue(const QString& name) const;
  // Replaces the line of `name` (ignoring case) or appends one.
  void SetVariable(const QString& name, const QString& value);

  // The user the program acts for. Only the statements that start with the user prelude
  // name him, so every handle also sets him for its whole session: once connected and,
  // when he changes, at its next statement outside a transaction. A calculation's own
  // thread thus loads and saves as him. Empty: nobody (after a logout).
  // The key is the one his login was handed (var.oper_session_key): the server believes
  // the user only beside it. A server that hands out none gets an empty key.
  QString SessionUser() const;
  QString SessionKey() const;
  void SetSessionUser(const QString& userId, const QString& sessionKey = QString());
  // The start-up statement that makes a session act for the user with his login's key
  // (empty id: for nobody), for connections the program opens without this class. Id and
  // key travel beside the text (SessionUserParams), never in it: every program shares the
  // database role and could read the key in the server's activity view.
  static QString SessionUserSQL();
  static QList<QByteArray> SessionUserParams(const QString& userId, const QString& sessionKey = QString());
  // Runs it on a raw connection; true when the server took it.
  static bool ExecSessionUser(PGconn* conn, const QString& userId, const QString& sessionKey);
  // A statement on a raw connection, its "$n" the bytes given, bound in binary as the
  // query class binds them (SQLBoundText reads one as a text).
  static PGresult* ExecParams(PGconn* conn, const QString& sql, const QList<QByteArray>& params);
  // The key binds only while it is used: a thread of the connection touches it on the
  // server every KeyTouchInterval ms while a key is set (tests shorten the interval).
  static constexpr int KeyTouchInterval = 60000;
  static void SetKeyTouchInterval(int ms);
  // Touches the key now on the calling thread's handle (opened silently when missing);
  // false when the server no longer binds it (expired, ended) or could not be asked.
  bool TouchSessionKey();
  // Ends the login's session on the server (its key binds no handle any more) and acts
  // for nobody from then on. Only when the login was handed a key: a server that hands
  // out none is not asked.
  void EndSession();
  // Supplies the key for a user given without one; the program leaves it unset (tests
  // that act for a user without logging in record a key through the schema's owner).
  using TSessionKeySource = std::function<QString(const QString& userId)>;
  static void SetSessionKeySource(TSessionKeySource source);

  TNotifyEvent OnConnected;
  TErrorEvent OnError;
  TkvQueryLog OnLogQuery;

  // Gives the calling thread a handle for the key, opening one when it has none. Not
  // silent: reports success through DoConnected (own server only), failure through
  // DoError. A lifetime of 0 asked of an existing handle makes it permanent.
  bool Connect(bool silent, uint32_t lifetime, bool shared, const TkvDBCluster* ownerKey);
  bool Open(const TkvDBCluster* ownerKey = nullptr) { return Connect(false, DefaultLifetime, false, ownerKey); }
  // Frees the calling thread's handle for the key (at its release when it is held).
  void Disconnect(const TkvDBCluster* ownerKey = nullptr);
  // Asks the server to cancel the statement running on that thread's handle for the
  // own server; errors are ignored.
  void CancelQuery(TkvThreadId threadId);
  // Frees the handles of every thread that nobody uses; the others are marked and close
  // when released.
  void CloseAll();

  // threadId 0: the calling thread. The thread's first shared handle, else its handle
  // for the key.
  TPGHandle* FindHandle(TkvThreadId threadId, const TkvDBCluster* ownerKey) const;
  // Raise / lower the use count of the calling thread's handle for the key. Acquire gives
  // none when the thread has no handle (or only one marked to close, which it frees).
  TPGHandle* AcquireHandle(const TkvDBCluster* ownerKey = nullptr);
  void ReleaseHandle(const TkvDBCluster* ownerKey = nullptr);
  // Acquire, opening a handle (Open) when there is none and openIfMissing is set. A
  // handle whose server connection was lost is reconnected first; when it was lost inside
  // a transaction, the next COMMIT of the thread fails (TakeLostTransaction).
  TPGHandle* AcquireForStatement(const TkvDBCluster* ownerKey, bool openIfMissing);
  // After a statement on an acquired handle: notes whether a transaction is open.
  void StatementDone(TPGHandle* handle);
  // True once after the calling thread's connection for the key was lost or closed
  // inside a transaction; clears the mark.
  bool TakeLostTransaction(const TkvDBCluster* ownerKey);
  void ClearLostTransaction(const TkvDBCluster* ownerKey);

  // The calling thread's libpq connection to the own server, or none.
  PGconn* GetPGConn() const;

  // "hostaddr=... dbname=... user=... password=... port=..."; values quoted by libpq's
  // rules where needed (blanks, quotes, backslashes, empty values). A host that is not a
  // numeric address is given as "host=" so that libpq looks it up.
  QString BuildConnectString(const TkvDBCluster* ownerKey) const;
  QString GetConnectString() const { return BuildConnectString(nullptr); }
  // The same text from given settings (host or hostaddr as above, values quoted).
  static QString ComposeConnectString(const QString& host, const QString& database, const QString& user,
                                      const QString& password, const QString& port);
  // What every connection of the program appends: " connect_timeout=20", the
  // application name (when given), client_encoding=UTF8 and the session options.
  static QString SessionConnectOptions(const QString& applicationName);

  // Server error codes: a message that contains a registered code (case-sensitive) is
  // replaced by the text of the first such code in registration order. A code already
  // registered (ignoring case) keeps its first text.
  void AddErrorText(const QString& code, const QString& text);
  QString MapErrorText(const QString& message) const;

  void Lock() const { FLock.lock(); }
  void Unlock() const { FLock.unlock(); }

  // What the reaper does on each tick: closes this connection's idle handles. Returns
  // how many were closed.
  int CloseIdleHandles();
  // Interval of the one reaper (ms); tests shorten it. Call on the main thread.
  static void SetIdleTimerInterval(int ms);
  static int IdleTimerIntervalNow();

  virtual void DoConnected();
  virtual void DoError(const QString& message);
  // OnLogQuery, then the calling thread's own statement log (SetThreadLogQuery).
  virtual void DoLogQuery(TkvCustomQuery* query, const QString& sql);

  // A statement log of the calling thread alone (a save logs what its own thread runs,
  // whatever other threads run on the same connection). Returns the previous hook, which
  // the caller puts back when it is done.
  static TkvQueryLog SetThreadLogQuery(TkvQueryLog hook);

  // Quotes a connect-string value by libpq's rules when it needs it.
  static QString QuoteConnectValue(const QString& value);
  static uint32_t TickCount();

  // Frees every handle of a thread that ends (called by the thread's exit hook).
  void FreeThreadHandles(TkvThreadId threadId);

private:
  struct TLostMark {
    TkvThreadId ThreadID;
    const TkvDBCluster* OwnerKey;
    bool Shared;
  };

  int IndexOfHandle(const TPGHandle* handle) const;
  // May the handle be closed now by the calling thread?
  bool CanCloseNow(const TPGHandle* handle) const;
  void FreeHandleAt(int index);
  void ChangeSetting(QString& field, const QString& value);
  // On the handle's thread, with the handle held or not yet listed.
  void ApplySessionUser(TPGHandle* handle);
  // Starts the thread that keeps the key alive, once.
  void StartKeyTouch();
  void KeyTouchLoop();
  void StopKeyTouch();

  mutable std::recursive_mutex FLock;
  QString FApplicationName = QStringLiteral("Vuveduv Aduzod");
  QString FHost, FUserName, FPassword, FDataBase;
  uint16_t FPort = 5432;
  T_kv_Cache* FCache = nullptr;
  QStringList FVariables;
  std::vector<std::pair<QString, QString>> FErrorTexts;
  std::vector<std::unique_ptr<TPGHandle>> FHandles;
  std::vector<TLostMark> FLostMarks;
  uint64_t FSettingsGeneration = 0;  // raised by every change that closes handles
  QString FSessionUser;
  QString FSessionKey;
  uint64_t FSessionUserGeneration = 0;  // raised by every change of the session user

  std::mutex FKeyTouchLock;  // guards the stop signal; never taken with FLock held
  std::condition_variable FKeyTouchWake;
  bool FKeyTouchStop = false;
  std::thread FKeyTouchThread;  // started and joined on the owner's thread
};

// Holds the calling thread's handle for a raw libpq exchange that spans several calls
// (COPY): acquired in the constructor (opened when missing and allowed), released in
// the destructor. While held, neither the reaper nor a change of settings closes it.
class TkvHandleGuard {
public:
  explicit TkvHandleGuard(TkvConnection* connection, const TkvDBCluster* ownerKey = nullptr,
                          bool openIfMissing = true);
  ~TkvHandleGuard();
  TkvHandleGuard(const TkvHandleGuard&) = delete;
  TkvHandleGuard& operator=(const TkvHandleGuard&) = delete;

  TPGHandle* Handle() const { return FHandle; }
  PGconn* Conn() const { return FHandle ? FHandle->Conn : nullptr; }
  explicit operator bool() const { return FHandle != nullptr; }
  // Releases early (the destructor then does nothing).
  void Release();

private:
  TkvConnection* FConnection;
  const TkvDBCluster* FOwnerKey;
  TPGHandle* FHandle = nullptr;
};
