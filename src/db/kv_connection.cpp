/*
 * Gives each thread its own libpq connection to the main server or to a listed cluster. A
 * statement goes through TkvHandleGuard, which acquires the calling thread's handle, reconnects it
 * after a loss, presents the session user and releases it at the end. A handle that cannot be
 * closed at once is marked and closed later. Settings, handles and lost-transaction marks share
 * one recursive lock, while connecting and reconnecting happen outside it. A registry of live
 * connections serves the idle timer and the thread exit hook; its mutex comes before any
 * connection's lock.
 */
#include "db/kv_connection.h"

#include "core/kv_textutils.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>

#include "core/kv_sharedtexts.h"
#include "db/kv_dbfieldtext.h"
#include "db/kv_sqlstatements.h"
#include "platform/sysutils.h"

namespace kv_connection_impl {

// Every live connection, for the reaper and the thread-exit hook. Never freed, so that
// thread exit hooks running at process end still find it. Lock order: this mutex
// before any connection's lock.
struct TRegistry {
  std::mutex Mutex;
  std::vector<TkvConnection*> Items;
  QPointer<QTimer> Timer;  // touched on the main thread only
  bool Requested = false;
  bool Started = false;  // readable from any thread, unlike Timer
  // Kept apart from the timer so that it can be set before the timer exists.
  int Interval = TkvConnection::IdleTimerInterval;
};

TRegistry& Registry() {
  static TRegistry* registry = new TRegistry;
  return *registry;
}

void ReaperTick() {
  TRegistry& r = Registry();
  // Held for the whole pass: a connection's destructor needs this mutex to unregister, so none of
  // the items can vanish while its handles are looked at.
  std::lock_guard<std::mutex> guard(r.Mutex);
  for (TkvConnection* c : r.Items) c->CloseIdleHandles();
}

// Runs on the application's thread.
void StartReaperHere() {
  TRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.Mutex);
  r.Requested = false;
  // A repeated request ends here. The QPointer turns null when the application object takes its
  // timer along, so a later application object gets a new one.
  if (r.Timer) return;
  auto* timer = new QTimer(QCoreApplication::instance());
  timer->setInterval(r.Interval);
  QObject::connect(timer, &QTimer::timeout, timer, &ReaperTick);
  // Started mirrors the timer's life for other threads, which may not read the QPointer; without
  // this reset they would never ask for a new timer.
  QObject::connect(timer, &QObject::destroyed, [] {
    TRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.Mutex);
    registry.Started = false;
  });
  timer->start();
  r.Timer = timer;
  r.Started = true;
}

// A timer in a thread without an event loop never fires, so there is one reaper and it
// lives on the main thread.
void EnsureReaper() {
  QCoreApplication* app = QCoreApplication::instance();
  // Without an application object no timer can run; Connect asks again when it opens a handle.
  if (!app) return;
  TRegistry& r = Registry();
  if (QThread::currentThread() == app->thread()) {
    StartReaperHere();
    return;
  }
  {
    std::lock_guard<std::mutex> guard(r.Mutex);
    // Requested covers the time between posting the call and its run, so several worker threads
    // queue it only once.
    if (r.Requested || r.Started) return;
    r.Requested = true;
  }
  QMetaObject::invokeMethod(app, &StartReaperHere, Qt::QueuedConnection);
}

// Frees the thread's handles in every connection when the thread ends.
struct TThreadExitHook {
  TkvThreadId Id = 0;
  ~TThreadExitHook() {
    // 0 means that no handle was opened on this thread, so there is nothing to free.
    if (!Id) return;
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.Mutex);
    for (TkvConnection* c : r.Items) c->FreeThreadHandles(Id);
  }
};
thread_local TThreadExitHook tThreadExitHook;

// Touching the thread-local object is what creates it and so arranges for its destructor at the
// thread's end. It has to run on the thread that owns the handle.
void ArmThreadExitHook() { tThreadExitHook.Id = KvCurrentThreadId(); }

bool IsNumericAddress(const QString& host) {
  const QByteArray text = host.toLatin1();
  unsigned char buffer[16];
  // inet_pton gives 1 only for a complete numeric address; the 16 bytes have room for the longer
  // IPv6 form.
  return inet_pton(AF_INET, text.constData(), buffer) == 1 || inet_pton(AF_INET6, text.constData(), buffer) == 1;
}

QString QuoteAlways(const QString& value) {
  QString s = value;
  // Backslashes are doubled first; in the other order the one put before a quote would be doubled
  // too and the quote would end the value early. So a'b becomes 'a\'b'.
  s.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
  return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// Neither idle nor inside a transaction block (a lost connection counts as idle).
bool TransactionIdle(const TPGHandle* handle) {
  if (!handle->Conn) return true;
  const PGTransactionStatusType status = PQtransactionStatus(handle->Conn);
  return status == PQTRANS_IDLE || status == PQTRANS_UNKNOWN;
}

void DropNotice(void*, const char*) {}

constexpr Oid ByteaOid = 17;
// Atomic because the key touch thread reads it while another thread may set it.
std::atomic<int> gKeyTouchInterval{TkvConnection::KeyTouchInterval};

QString VariableName(const QString& line) {
  const qsizetype eq = line.indexOf(QLatin1Char('='));
  return eq < 0 ? line : line.left(eq);
}

}  // namespace kv_connection_impl

// ---------------------------------------------------------------------------------------

TPGHandle::TPGHandle(TkvThreadId threadId, uint32_t lifetime, const TkvDBCluster* ownerKey, bool shared)
    : ThreadID(threadId), Lifetime(lifetime), Shared(shared), OwnerKey(ownerKey) {}

TPGHandle::~TPGHandle() {
  // The cancel object is an allocation of its own that PQfinish does not free.
  if (FCancel) PQfreeCancel(FCancel);
  FCancel = nullptr;
  if (Conn) PQfinish(Conn);
  Conn = nullptr;
}

bool TPGHandle::Connect(const QString& connectString, const QString& applicationName) {
  const QString text = connectString + TkvConnection::SessionConnectOptions(applicationName);
  Conn = PQconnectdb(text.toUtf8().constData());
  if (PQstatus(Conn) != CONNECTION_OK) {
    // Copied before PQfinish, which frees the message together with the connection.
    ErrorText = QString::fromUtf8(PQerrorMessage(Conn));
    PQfinish(Conn);
    Conn = nullptr;
  } else {
    // Server notices ("no transaction in progress") have no reader: drop them.
    PQsetNoticeProcessor(Conn, &kv_connection_impl::DropNotice, nullptr);
    // Taken on the owning thread; PQcancel on it is safe from any thread.
    FCancel = PQgetCancel(Conn);
  }
  // Starts the idle clock from which CloseIdleHandles measures Lifetime.
  LastUse = TkvConnection::TickCount();
  return Conn != nullptr;
}

QString TPGHandle::GetErrorMessage() const {
  if (!Conn) return QString();
  return QString::fromUtf8(PQerrorMessage(Conn));
}

// ---------------------------------------------------------------------------------------

TkvConnection::TkvConnection(QObject* owner) : QObject(owner) {
  kv_connection_impl::TRegistry& r = kv_connection_impl::Registry();
  {
    std::lock_guard<std::mutex> guard(r.Mutex);
    r.Items.push_back(this);
  }
  // Called after the registry mutex is released, because StartReaperHere locks the same
  // non-recursive mutex.
  kv_connection_impl::EnsureReaper();
}

TkvConnection::~TkvConnection() {
  // its handle is freed by its exit hook, while this connection is still registered
  StopKeyTouch();
  // Unregistering comes before the handles go: once it is done, neither the reaper nor a thread
  // exit hook can reach this object. The two locks are not held together here, which keeps the
  // lock order.
  kv_connection_impl::TRegistry& r = kv_connection_impl::Registry();
  {
    std::lock_guard<std::mutex> guard(r.Mutex);
    std::erase(r.Items, this);
  }
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // Frees the handles of all threads, whether in use or not, so no other thread may still be
  // running a statement on this connection.
  FHandles.clear();
  FLostMarks.clear();
}

uint32_t TkvConnection::TickCount() {
  using namespace std::chrono;
  // A steady clock is not moved by changes of the system time. Cut to 32 bits it wraps after about
  // 49.7 days, so two values may only be compared by their unsigned difference.
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

QString TkvConnection::ApplicationName() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FApplicationName;
}

void TkvConnection::SetApplicationName(const QString& value) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  FApplicationName = value;
}

QString TkvConnection::Host() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FHost;
}

QString TkvConnection::UserName() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FUserName;
}

QString TkvConnection::Password() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FPassword;
}

QString TkvConnection::DataBase() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FDataBase;
}

uint16_t TkvConnection::Port() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FPort;
}

void TkvConnection::ChangeSetting(QString& field, const QString& value) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (field == value) return;
  // Closing, the new settings generation and the new value belong under one lock: a Connect that
  // copied the old settings then finds a different generation and marks its handle. An equal value
  // returns above and leaves the handles open.
  CloseAll();
  field = value;
}

void TkvConnection::SetHost(const QString& value) { ChangeSetting(FHost, value); }
void TkvConnection::SetUserName(const QString& value) { ChangeSetting(FUserName, value); }
void TkvConnection::SetPassword(const QString& value) { ChangeSetting(FPassword, value); }
void TkvConnection::SetDataBase(const QString& value) { ChangeSetting(FDataBase, value); }

void TkvConnection::SetPort(uint16_t value) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (FPort == value) return;
  CloseAll();
  FPort = value;
}

// Tells whether the calling thread has a handle for the main server, or a shared one; the link
// itself is not tested, so it may have been lost meanwhile.
bool TkvConnection::Connected() const { return FindHandle(0, nullptr) != nullptr; }

void TkvConnection::SetConnected(bool value) {
  if (value)
    Open(nullptr);
  else
    Disconnect(nullptr);
}

int TkvConnection::ConnectionsCount() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return static_cast<int>(FHandles.size());
}

QStringList TkvConnection::Variables() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FVariables;
}

void TkvConnection::SetVariables(const QStringList& lines) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  FVariables = lines;
}

QString TkvConnection::VariableValue(const QString& name) const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return NameValueOf(FVariables, name);
}

void TkvConnection::SetVariable(const QString& name, const QString& value) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  const QString line = name + QLatin1Char('=') + value;
  // The name matches whatever its case, and the whole line is replaced in place: with "Lang=ru",
  // setting LANG to en leaves "LANG=en".
  for (QString& existing : FVariables)
    if (kv_connection_impl::VariableName(existing).compare(name, Qt::CaseInsensitive) == 0) {
      existing = line;
      return;
    }
  FVariables.append(line);
}

// ---------------------------------------------------------------------------------------

TPGHandle* TkvConnection::FindHandle(TkvThreadId threadId, const TkvDBCluster* ownerKey) const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // 0 stands for the calling thread.
  const TkvThreadId id = threadId ? threadId : KvCurrentThreadId();
  TPGHandle* byKey = nullptr;
  for (const auto& h : FHandles) {
    if (h->ThreadID != id) continue;
    // A shared handle serves every owner key and wins even over an exact match found earlier in
    // the list, which is why the match is only remembered until the loop ends.
    if (h->Shared) return h.get();
    if (!byKey && h->OwnerKey == ownerKey) byKey = h.get();
  }
  return byKey;
}

int TkvConnection::IndexOfHandle(const TPGHandle* handle) const {
  // Call it with FLock held, and use the index before letting go: another thread's close would
  // shift the positions.
  for (size_t i = 0; i < FHandles.size(); ++i)
    if (FHandles[i].get() == handle) return static_cast<int>(i);
  return -1;
}

bool TkvConnection::CanCloseNow(const TPGHandle* handle) const {
  if (handle->UseCount > 0) return false;
  // Closing inside a transaction block would roll the user's work back.
  if (!kv_connection_impl::TransactionIdle(handle)) return false;
  // A permanent handle may be in raw use by its thread without an acquire: only that
  // thread closes it.
  return handle->Lifetime > 0 || handle->ThreadID == KvCurrentThreadId();
}

void TkvConnection::FreeHandleAt(int index) {
  TPGHandle* h = FHandles[static_cast<size_t>(index)].get();
  // Once the link is broken libpq reports an unknown state, so the flag kept by StatementDone is
  // asked first and the live state only adds to it.
  bool inTransaction = h->InTransaction;
  if (!inTransaction && h->Conn) {
    const PGTransactionStatusType status = PQtransactionStatus(h->Conn);
    inTransaction = status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
  }
  // Leaves a mark from which a later COMMIT can learn, through TakeLostTransaction, that its
  // transaction is gone.
  if (inTransaction) FLostMarks.push_back({h->ThreadID, h->OwnerKey, h->Shared});
  FHandles.erase(FHandles.begin() + index);
}

bool TkvConnection::Connect(bool silent, uint32_t lifetime, bool shared, const TkvDBCluster* ownerKey) {
  TPGHandle* handle = nullptr;
  std::unique_ptr<TPGHandle> fresh;
  QString connectString, applicationName;
  uint64_t generation = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    handle = FindHandle(0, ownerKey);
    // A handle marked for closing has outdated settings or was given up, so it is replaced now if
    // nothing holds it; otherwise it is used further.
    if (handle && handle->CloseOnRelease && CanCloseNow(handle)) {
      FreeHandleAt(IndexOfHandle(handle));
      handle = nullptr;
    }
    // A reused handle's lifetime can only grow, with 0 as the longest: asking for 1000 on a handle
    // with 5000 keeps 5000, and a permanent one stays permanent.
    if (handle) {
      // A raw user asking for a permanent handle must not lose it to the reaper.
      if (lifetime == 0)
        handle->Lifetime = 0;
      else if (handle->Lifetime > 0 && lifetime > handle->Lifetime)
        handle->Lifetime = lifetime;
    } else {
      fresh = std::make_unique<TPGHandle>(KvCurrentThreadId(), lifetime, ownerKey, shared);
      // The settings and their generation are copied under the same lock, so that a change made
      // during the connect can be noticed afterwards.
      connectString = BuildConnectString(ownerKey);
      applicationName = FApplicationName;
      generation = FSettingsGeneration;
    }
  }

  QString message;
  if (fresh) {
    // Connecting may take up to the connect time-out: outside the lock.
    const bool ok = fresh->Connect(connectString, applicationName);
    // The new handle is not in the list yet, so no other thread can reach it while the user is
    // presented.
    if (ok) ApplySessionUser(fresh.get());
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (ok) {
      // Settings changed while connecting: this handle has the old ones.
      if (generation != FSettingsGeneration) fresh->CloseOnRelease = true;
      // The plain pointer survives the move and later growth of the vector, since the vector holds
      // pointers and not the handles themselves.
      handle = fresh.get();
      FHandles.push_back(std::move(fresh));
      kv_connection_impl::ArmThreadExitHook();
    } else {
      message = kvsServerConnectFailed + fresh->ErrorText.trimmed();
      fresh.reset();
    }
  }

  // Connections made before the application object get their reaper now (outside the
  // lock: the reaper takes the registry before any connection).
  if (handle && !connectString.isEmpty()) kv_connection_impl::EnsureReaper();

  if (!silent) {
    if (handle) {
      // A reused handle reports success too, while a handle for a cluster opens without the event.
      if (!ownerKey) DoConnected();
    } else {
      // Raises when no OnError is set, so false is returned only in silent mode or after a handler
      // has run.
      DoError(message);
    }
  }
  return handle != nullptr;
}

void TkvConnection::Disconnect(const TkvDBCluster* ownerKey) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  TPGHandle* h = FindHandle(0, ownerKey);
  if (!h) return;
  // Only the calling thread's handle is concerned. In use, it waits for ReleaseHandle; otherwise
  // it goes even inside a transaction, which FreeHandleAt then marks as lost.
  if (h->UseCount > 0)
    h->CloseOnRelease = true;
  else
    FreeHandleAt(IndexOfHandle(h));
}

void TkvConnection::CancelQuery(TkvThreadId threadId) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // Looks under the main server's key, so a handle opened for a cluster is found only when it is
  // shared.
  TPGHandle* h = FindHandle(threadId, nullptr);
  if (!h || !h->FCancel) return;
  char message[256];
  // The lock keeps the cancel object alive during the call, since AcquireForStatement exchanges it
  // under the same lock. The call only asks the server to stop; the statement's own thread still
  // gets its result or error.
  PQcancel(h->FCancel, message, sizeof message);
}

void TkvConnection::CloseAll() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // Raised even when there is no handle to close, for the sake of a Connect still under way.
  ++FSettingsGeneration;
  // Backwards, because FreeHandleAt erases the entry and would otherwise shift those not yet
  // visited.
  for (int i = static_cast<int>(FHandles.size()) - 1; i >= 0; --i) {
    TPGHandle* h = FHandles[static_cast<size_t>(i)].get();
    if (CanCloseNow(h))
      FreeHandleAt(i);
    else
      h->CloseOnRelease = true;
  }
}

TPGHandle* TkvConnection::AcquireHandle(const TkvDBCluster* ownerKey) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  TPGHandle* h = FindHandle(0, ownerKey);
  if (!h) return nullptr;
  // Giving null here lets AcquireForStatement open a new handle with the current settings.
  if (h->CloseOnRelease && CanCloseNow(h)) {
    FreeHandleAt(IndexOfHandle(h));
    return nullptr;
  }
  h->LastUse = TickCount();
  // While the count is above zero, neither the reaper nor CloseAll nor Disconnect frees the
  // handle.
  ++h->UseCount;
  return h;
}

void TkvConnection::ReleaseHandle(const TkvDBCluster* ownerKey) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // The handle is looked up again by thread and key, so the release has to come from the acquiring
  // thread with the same key.
  TPGHandle* h = FindHandle(0, ownerKey);
  if (!h) return;
  h->LastUse = TickCount();
  // Acquires nest: with two guards on one handle the count goes from 2 to 1 at the inner release,
  // and a pending close waits for the outer one.
  --h->UseCount;
  // With a transaction still open the handle stays marked, and a later release, acquire or reaper
  // pass tries again.
  if (h->CloseOnRelease && CanCloseNow(h)) FreeHandleAt(IndexOfHandle(h));
}

TPGHandle* TkvConnection::AcquireForStatement(const TkvDBCluster* ownerKey, bool openIfMissing) {
  TPGHandle* h = AcquireHandle(ownerKey);
  if (!h && openIfMissing) {
    Open(ownerKey);
    // The second acquire decides: it still gives null when opening failed without raising.
    h = AcquireHandle(ownerKey);
  }
  if (!h || !h->Conn) return h;
  // libpq learns of a lost link only when it uses it, so the statement that meets the loss fails
  // itself and the next one reconnects here.
  if (PQstatus(h->Conn) == CONNECTION_BAD) {
    // The server connection was lost: reconnect in place (the handle is held, so nobody
    // else touches it). A transaction that was open is gone; remember that for COMMIT.
    PQreset(h->Conn);
    // The old cancel object points at the former server process, so a new one is made. The
    // exchange happens under the lock because CancelQuery may be using the old one on another
    // thread.
    PGcancel* cancel = PQstatus(h->Conn) == CONNECTION_OK ? PQgetCancel(h->Conn) : nullptr;
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (h->FCancel) PQfreeCancel(h->FCancel);
    h->FCancel = cancel;
    if (h->InTransaction) {
      FLostMarks.push_back({h->ThreadID, h->OwnerKey, h->Shared});
      h->InTransaction = false;
    }
    h->SessionUserGeneration = 0;  // a new session knows no user
  }
  ApplySessionUser(h);
  return h;
}

QString TkvConnection::SessionUser() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FSessionUser;
}

QString TkvConnection::SessionKey() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FSessionKey;
}

namespace {
TkvConnection::TSessionKeySource& SessionKeySource() {
  // One source for the whole process, empty until it is set.
  static TkvConnection::TSessionKeySource source;
  return source;
}
}  // namespace

void TkvConnection::SetSessionKeySource(TSessionKeySource source) { SessionKeySource() = std::move(source); }

void TkvConnection::SetSessionUser(const QString& userId, const QString& sessionKey) {
  QString key = sessionKey;
  // Asked only for a real user without a key, and before the lock is taken, so a slow source holds
  // up no other thread.
  if (key.isEmpty() && !userId.isEmpty() && SessionKeySource()) key = SessionKeySource()(userId);
  {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    // An unchanged user keeps the generation, so no handle presents it again.
    if (FSessionUser == userId && FSessionKey == key) return;
    FSessionUser = userId;
    FSessionKey = key;
    // Nothing is sent here: each handle compares its own generation before its next statement and
    // presents the new user then, because a handle belongs to its thread.
    ++FSessionUserGeneration;
  }
  if (!key.isEmpty()) StartKeyTouch();
}

QString TkvConnection::SessionUserSQL() {
  // The false in set_config makes the value last for the session instead of the current
  // transaction.
  return QStringLiteral("SELECT set_config('var.oper_id_user', ") + SQLBoundText(1) +
         QStringLiteral(", false), set_config('var.oper_session_key', ") + SQLBoundText(2) +
         QStringLiteral(", false);");
}

QList<QByteArray> TkvConnection::SessionUserParams(const QString& userId, const QString& sessionKey) {
  return {userId.toUtf8(), sessionKey.toUtf8()};
}

bool TkvConnection::ExecSessionUser(PGconn* conn, const QString& userId, const QString& sessionKey) {
  PGresult* result = ExecParams(conn, SessionUserSQL(), SessionUserParams(userId, sessionKey));
  const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK;
  PQclear(result);
  return ok;
}

PGresult* TkvConnection::ExecParams(PGconn* conn, const QString& sql, const QList<QByteArray>& params) {
  const QByteArray text = sql.toUtf8();
  const auto count = static_cast<size_t>(params.size());
  // Each value goes as binary bytea with its length, so zero bytes, quotes and backslashes need no
  // escaping. An empty QByteArray still has a non-null data pointer and arrives as an empty value,
  // not as NULL. The final 0 asks for results as text, and the caller frees the result with
  // PQclear.
  std::vector<const char*> values(count);
  std::vector<int> lengths(count);
  const std::vector<int> formats(count, 1);
  const std::vector<Oid> types(count, kv_connection_impl::ByteaOid);
  for (size_t i = 0; i < count; ++i) {
    values[i] = params[qsizetype(i)].constData();
    lengths[i] = int(params[qsizetype(i)].size());
  }
  return PQexecParams(conn, text.constData(), int(count), types.data(), values.data(), lengths.data(),
                      formats.data(), 0);
}

// At least 1 ms, so that a zero or negative value cannot make the loop spin. A wait already begun
// keeps its old length.
void TkvConnection::SetKeyTouchInterval(int ms) { kv_connection_impl::gKeyTouchInterval = ms > 0 ? ms : 1; }

bool TkvConnection::TouchSessionKey() {
  if (SessionKey().isEmpty()) return false;
  // silent: nobody waits for this on a worker, and the next touch tries again
  if (!Connect(true, DefaultLifetime, false, nullptr)) return false;
  // The guard holds the handle against the reaper and presents the session user before the touch.
  TkvHandleGuard guard(this, nullptr, false);
  PGconn* conn = guard.Conn();
  // Outside an idle state the session user may not have been presented, so the touch is left out.
  if (!conn || PQtransactionStatus(conn) != PQTRANS_IDLE) return false;
  PGresult* result = PQexec(conn, "SELECT sh_systems.fn_kv_key_touch()");
  // "t" is the text form of true; a NULL reads as an empty string and so counts as not alive.
  const bool alive = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1 &&
                     qstrcmp(PQgetvalue(result, 0, 0), "t") == 0;
  PQclear(result);
  return alive;
}

void TkvConnection::StartKeyTouch() {
  std::lock_guard<std::mutex> guard(FKeyTouchLock);
  // One thread per connection, and none once stopping has begun.
  if (FKeyTouchThread.joinable() || FKeyTouchStop) return;
  FKeyTouchThread = std::thread([this] { KeyTouchLoop(); });
}

void TkvConnection::KeyTouchLoop() {
  for (;;) {
    {
      std::unique_lock<std::mutex> guard(FKeyTouchLock);
      // The first touch comes a full interval after the start. The predicate ends the wait early
      // on a stop and ignores false wake-ups, and the lock is free again before the touch goes to
      // the server.
      FKeyTouchWake.wait_for(guard, std::chrono::milliseconds(kv_connection_impl::gKeyTouchInterval.load()),
                             [this] { return FKeyTouchStop; });
      if (FKeyTouchStop) return;
    }
    try {
      TouchSessionKey();
    } catch (...) {
      // tried again at the next turn
    }
  }
}

void TkvConnection::StopKeyTouch() {
  {
    std::lock_guard<std::mutex> guard(FKeyTouchLock);
    // Set under the lock, so the loop cannot miss it between testing the flag and going to sleep.
    FKeyTouchStop = true;
  }
  FKeyTouchWake.notify_all();
  // Waits for a touch in progress, which needs FLock; the destructor therefore calls this before
  // taking that lock.
  if (FKeyTouchThread.joinable()) FKeyTouchThread.join();
}

void TkvConnection::EndSession() {
  if (SessionKey().isEmpty()) {
    SetSessionUser(QString());
    return;
  }
  {
    // on the calling thread's handle, which presents the key; a failure leaves the key to
    // its age on the server, while the program forgets it all the same
    TkvHandleGuard guard(this);
    // Logs out only outside a transaction, where the handle has been able to present the key.
    if (PGconn* conn = guard.Conn(); conn && PQtransactionStatus(conn) == PQTRANS_IDLE)
      PQclear(PQexec(conn, "SELECT sh_admin.fnw_logout();"));
  }
  // Comes after the logout: cleared earlier, the guard would present an empty user and the server
  // would not learn whose session ends.
  SetSessionUser(QString());
}

void TkvConnection::ApplySessionUser(TPGHandle* handle) {
  QString user, key;
  uint64_t generation = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    // The usual case: this handle already knows the current user and nothing is sent.
    if (handle->SessionUserGeneration == FSessionUserGeneration) return;
    generation = FSessionUserGeneration;
    user = FSessionUser;
    key = FSessionKey;
  }
  // a setting made inside a transaction would be undone by its rollback: wait for its end
  if (!handle->Conn || PQtransactionStatus(handle->Conn) != PQTRANS_IDLE) return;
  // a failure is tried again at the next statement
  if (!ExecSessionUser(handle->Conn, user, key)) return;
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // Stores the number copied with the values, not the current one: if the user changed from
  // generation 3 to 4 during the call, the handle keeps 3 and presents the new user at the next
  // statement.
  handle->SessionUserGeneration = generation;
}

void TkvConnection::StatementDone(TPGHandle* handle) {
  if (!handle || !handle->Conn) return;
  // Remembers the transaction state after each statement, so that a later loss of the link can be
  // told from one that cost no work.
  const PGTransactionStatusType status = PQtransactionStatus(handle->Conn);
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (status == PQTRANS_INTRANS || status == PQTRANS_INERROR)
    handle->InTransaction = true;
  else if (status == PQTRANS_IDLE)
    handle->InTransaction = false;
  // PQTRANS_UNKNOWN: the connection is gone; keep what was known.
}

bool TkvConnection::TakeLostTransaction(const TkvDBCluster* ownerKey) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  const TkvThreadId id = KvCurrentThreadId();
  const size_t before = FLostMarks.size();
  // A shared handle's mark matches any key, as in FindHandle. Matching marks are removed, so a
  // loss is reported once and a second call gives false.
  std::erase_if(FLostMarks,
                [&](const TLostMark& m) { return m.ThreadID == id && (m.Shared || m.OwnerKey == ownerKey); });
  return FLostMarks.size() != before;
}

void TkvConnection::ClearLostTransaction(const TkvDBCluster* ownerKey) { TakeLostTransaction(ownerKey); }

PGconn* TkvConnection::GetPGConn() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // Does not raise UseCount, so only a permanent handle keeps the returned pointer from being
  // closed by the reaper.
  TPGHandle* h = FindHandle(0, nullptr);
  return h ? h->Conn : nullptr;
}

void TkvConnection::FreeThreadHandles(TkvThreadId threadId) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // Runs as the thread ends, so the use count no longer matters. The marks go too, or a later
  // thread with the same id would inherit them.
  std::erase_if(FHandles, [&](const std::unique_ptr<TPGHandle>& h) { return h->ThreadID == threadId; });
  std::erase_if(FLostMarks, [&](const TLostMark& m) { return m.ThreadID == threadId; });
}

int TkvConnection::CloseIdleHandles() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  const uint32_t now = TickCount();
  int closed = 0;
  for (int i = static_cast<int>(FHandles.size()) - 1; i >= 0; --i) {
    TPGHandle* h = FHandles[static_cast<size_t>(i)].get();
    // A permanent handle is skipped even when marked, since its own thread may be using it without
    // an acquire.
    if (h->Lifetime == 0 || h->UseCount > 0) continue;
    // Unsigned difference: the tick count may wrap.
    const bool expired = static_cast<uint32_t>(now - h->LastUse) > h->Lifetime;
    // For example, LastUse 4294967290 and now 4 are 10 ms apart. An expired handle inside a
    // transaction stays until that has ended.
    if ((expired || h->CloseOnRelease) && kv_connection_impl::TransactionIdle(h)) {
      FreeHandleAt(i);
      ++closed;
    }
  }
  return closed;
}

void TkvConnection::SetIdleTimerInterval(int ms) {
  kv_connection_impl::TRegistry& r = kv_connection_impl::Registry();
  std::lock_guard<std::mutex> guard(r.Mutex);
  r.Interval = ms;
  // The timer lives on the main thread, so call this there once it runs; before that only the
  // stored value changes, and StartReaperHere takes it over.
  if (r.Timer) r.Timer->setInterval(ms);
}

int TkvConnection::IdleTimerIntervalNow() {
  kv_connection_impl::TRegistry& r = kv_connection_impl::Registry();
  std::lock_guard<std::mutex> guard(r.Mutex);
  return r.Interval;
}

// ---------------------------------------------------------------------------------------

QString TkvConnection::QuoteConnectValue(const QString& value) {
  // An empty value has to be quoted as well, or libpq would take the following text for it.
  bool plain = !value.isEmpty();
  for (QChar c : value)
    if (c.isSpace() || c == QLatin1Char('\'') || c == QLatin1Char('\\')) {
      plain = false;
      break;
    }
  return plain ? value : kv_connection_impl::QuoteAlways(value);
}

QString TkvConnection::SessionConnectOptions(const QString& applicationName) {
  // Begins with a space because the text is appended to a finished connect string.
  QString text = QStringLiteral(" connect_timeout=%1").arg(ConnectTimeout);
  if (!applicationName.isEmpty())
    text += QStringLiteral(" application_name=") + kv_connection_impl::QuoteAlways(applicationName);
  // Statements and results are UTF-8 whatever the server's default is.
  text += QStringLiteral(" client_encoding=UTF8");
  // Every program shares the database role, and a role may give itself defaults (ALTER
  // ROLE ... SET) that would break every later session: what the program relies on is
  // set here, where it outranks the role's and the database's defaults. PGOPTIONS, which
  // this key replaces, comes after them: the user's own environment may still change
  // them. TimeZone is left to the server: the program reads the session's zone.
  QString options = QStringLiteral(
      "-c default_transaction_read_only=off -c default_transaction_isolation=read\\ committed "
      "-c search_path=public -c DateStyle=ISO,DMY -c IntervalStyle=postgres -c bytea_output=hex "
      "-c extra_float_digits=1 -c row_security=on -c statement_timeout=0 -c lock_timeout=0 "
      "-c idle_in_transaction_session_timeout=0");
  // Put after the settings above, since for a repeated -c the later one wins.
  const QString environment = qEnvironmentVariable("PGOPTIONS").trimmed();
  if (!environment.isEmpty()) options += QLatin1Char(' ') + environment;
  // Literals are written for standard_conforming_strings = on: a server, database or
  // role default of off would let a backslash end a literal early. Last, so it wins.
  options += QStringLiteral(" -c standard_conforming_strings=on");
  return text + QStringLiteral(" options=") + kv_connection_impl::QuoteAlways(options);
}

QString TkvConnection::ComposeConnectString(const QString& host, const QString& database, const QString& user,
                                            const QString& password, const QString& port) {
  // hostaddr spares libpq the name lookup, which a numeric address does not need; a name has to go
  // as host. An empty host takes the hostaddr key too.
  const QString hostKey = host.isEmpty() || kv_connection_impl::IsNumericAddress(host) ? QStringLiteral("hostaddr")
                                                                                      : QStringLiteral("host");
  return hostKey + QLatin1Char('=') + QuoteConnectValue(host) + QStringLiteral(" dbname=") +
         QuoteConnectValue(database) + QStringLiteral(" user=") + QuoteConnectValue(user) +
         QStringLiteral(" password=") + QuoteConnectValue(password) + QStringLiteral(" port=") +
         QuoteConnectValue(port);
}

QString TkvConnection::BuildConnectString(const TkvDBCluster* ownerKey) const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  QString host = FHost, database = FDataBase;
  int port = FPort;
  // A cluster replaces only what it states: a port of -1 or 0 keeps the connection's own, and user
  // and password are taken from the connection in either case.
  if (ownerKey) {
    if (!ownerKey->IP.isEmpty()) host = ownerKey->IP;
    if (!ownerKey->Name.isEmpty()) database = ownerKey->Name;
    if (ownerKey->Port > 0) port = ownerKey->Port;
  }
  return ComposeConnectString(host, database, FUserName, FPassword, QString::number(port));
}

void TkvConnection::AddErrorText(const QString& code, const QString& text) {
  // An empty code would be found in any message and so replace them all.
  if (code.isEmpty()) return;
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // The text added first for a code stays; a later one is ignored.
  for (const auto& entry : FErrorTexts)
    if (entry.first.compare(code, Qt::CaseInsensitive) == 0) return;
  FErrorTexts.emplace_back(code, text);
}

QString TkvConnection::MapErrorText(const QString& message) const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // The code may stand anywhere in the message, and the earliest entry that fits decides, so a
  // specific code has to be added before a shorter one it contains.
  for (const auto& entry : FErrorTexts)
    if (message.contains(entry.first, Qt::CaseSensitive)) return entry.second;
  return message;
}

void TkvConnection::DoConnected() {
  if (OnConnected) OnConnected(this);
}

void TkvConnection::DoError(const QString& message) {
  const QString text = MapErrorText(message);
  // Callers must be ready for both ways out: a return after the handler, or an exception.
  if (OnError)
    OnError(this, text);
  else
    throw Exception(text);
}

namespace kv_connection_impl {
// Belongs to the thread and not to a connection, so it sees this thread's statements on all of
// them.
thread_local TkvConnection::TkvQueryLog tThreadLogQuery;
}

void TkvConnection::DoLogQuery(TkvCustomQuery* query, const QString& sql) {
  if (OnLogQuery) OnLogQuery(query, sql);
  if (kv_connection_impl::tThreadLogQuery) kv_connection_impl::tThreadLogQuery(query, sql);
}

TkvConnection::TkvQueryLog TkvConnection::SetThreadLogQuery(TkvQueryLog hook) {
  TkvQueryLog previous = std::move(kv_connection_impl::tThreadLogQuery);
  kv_connection_impl::tThreadLogQuery = std::move(hook);
  // Returned so that a caller can put it back afterwards, which lets such hooks nest.
  return previous;
}

// ---------------------------------------------------------------------------------------

TkvHandleGuard::TkvHandleGuard(TkvConnection* connection, const TkvDBCluster* ownerKey, bool openIfMissing)
    : FConnection(connection), FOwnerKey(ownerKey) {
  // Without a connection the guard stays empty and its release does nothing.
  if (FConnection) FHandle = FConnection->AcquireForStatement(ownerKey, openIfMissing);
}

TkvHandleGuard::~TkvHandleGuard() { Release(); }

void TkvHandleGuard::Release() {
  if (!FHandle) return;
  // Cleared first, so that a Release by hand followed by the destructor lowers the use count only
  // once.
  FHandle = nullptr;
  FConnection->ReleaseHandle(FOwnerKey);
}
