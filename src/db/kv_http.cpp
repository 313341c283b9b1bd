/*
 * Downloads http and https addresses into a file or a given stream, and runs a priority queue of
 * such downloads with a limit on how many run at once. A run passes from Start to Execute, which
 * performs the transfer, raises the closing event, notifies the master and clears FBusy last.
 * FLock guards what a run shares with its callers, while atomics carry state and counters. The
 * master hears of an ended run through a call tagged with that run's serial, frees the slot and
 * starts the next waiting download. Code that waits on the main thread must keep serving events
 * and hand-offs, because workers may depend on them.
 */
#include "db/kv_http.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/kv_mainthread.h"
#include "platform/sysutils.h"

namespace kv_http_impl {

// Data the network layer may hold for us before readyRead is served: keeps memory flat
// when the disk is slower than the network.
constexpr qint64 ReadBufferSize = 1 << 20;

// Gives each run its own number, so a late notice from run 7 is not taken for the end of run 8 of
// the same object.
std::atomic<uint64_t> NextRunSerial{1};

bool IsWebUrl(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QNetworkRequest MakeRequest(const QUrl& url, int timeoutMs) {
  QNetworkRequest request(url);
  // A redirect is the server's answer, not a place to go on to.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  // Qt takes a timeout of 0 as no timeout, so 0 or a negative value becomes 1 ms and the limit
  // stays on.
  request.setTransferTimeout(std::max(timeoutMs, 1));
  return request;
}

template <class T>
bool Contains(const std::vector<T*>& list, T* item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

template <class T>
void Erase(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// Until `done`, serving the event loop and the hand-offs on the main thread; elsewhere
// plain polling.
void WaitUntil(const std::function<bool()>& done) {
  if (!IsMainThread()) {
    while (!done())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return;
  }
  while (!done()) {
    if (QCoreApplication::instance())
      QCoreApplication::processEvents(QEventLoop::AllEvents);
    // A worker may be blocked in RunInMainThread at this moment; without this call both threads
    // would wait for each other.
    ServeMainThreadHandOffs();
    WaitServing(done, 1);
  }
}

}  // namespace kv_http_impl

// The worker of one download.
class TkvHTTPThread : public QThread {
public:
  explicit TkvHTTPThread(TkvHTTPFile* download) : FDownload(download) {}

protected:
  // An exception leaving a thread function would end the whole process, so nothing gets past this
  // point.
  void run() override {
    try {
      FDownload->Execute();
    } catch (...) {
    }
  }

private:
  TkvHTTPFile* FDownload;
};

// ---------------------------------------------------------------------------------------
// TkvHTTPFile

TkvHTTPFile::TkvHTTPFile() = default;

// The order matters. FDestroying comes first, so that Execute notifies the master with a blocking
// call and nobody deletes the object a second time. Stop then waits for FBusy to fall, and
// JoinThread for the worker to leave run(), which happens slightly later. The master is told last
// to drop its pointers.
TkvHTTPFile::~TkvHTTPFile() {
  FDestroying.store(true);
  try {
    Stop();
  } catch (...) {
  }
  JoinThread();
  if (TkvDownloadMaster* master = Master())
    master->Remove(this);
}

// Raises unless there is an address and somewhere to write: a local file name or a stream.
void TkvHTTPFile::Check() const {
  if (URL().isEmpty())
    throw Exception(kvsHTTPNoURL);
  if (LocalFile().isEmpty() && !FStream)
    throw Exception(kvsHTTPNoLocalFile);
}

// Makes the download eligible for StartNext again, which picks hsWaiting only. It clears FBusy
// without looking, so the run must have been stopped before.
void TkvHTTPFile::ResetState() {
  {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    FAbortRequested.store(false);
    FTransferEnded = false;
    FErrorText.clear();
  }
  FTotal.store(0);
  FReceived.store(0);
  FState.store(hsWaiting);
  FResultCode.store(hrNone);
  FBusy.store(false);
}

void TkvHTTPFile::Start(bool inThread) {
  if (FBusy.load())
    return;
  Check();
  bool idle = false;
  // Two threads may both pass the first test; the exchange lets one of them through. Check ran
  // before it, so a raised error leaves FBusy untouched.
  if (!FBusy.compare_exchange_strong(idle, true))
    return;
  {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    FAbortRequested.store(false);
    FTransferEnded = false;
    FErrorText.clear();
  }
  FTotal.store(0);
  FReceived.store(0);
  FResultCode.store(hrNone);
  FOwnsStream.store(false);
  FSerial.store(kv_http_impl::NextRunSerial.fetch_add(1));
  FState.store(hsRunning);
  if (!inThread) {
    Execute();
    return;
  }
  // The previous worker clears FBusy before its run() returns, so it may still be alive here, and
  // destroying a running QThread is fatal.
  JoinThread();
  FThread = std::make_unique<TkvHTTPThread>(this);
  FThread->start();
}

void TkvHTTPFile::JoinThread() {
  if (!FThread)
    return;
  QThread* thread = FThread.get();
  // Polls instead of going straight to wait(), so the main thread goes on serving the hand-offs
  // that the worker may need in order to end.
  kv_http_impl::WaitUntil([thread] { return thread->isFinished() || !thread->isRunning(); });
  FThread->wait();
  FThread.reset();
}

// Only asks for the end and returns at once; Stop also waits. Once FTransferEnded is set the
// request is ignored, and the result already reached stands.
void TkvHTTPFile::Abort() {
  if (!FBusy.load())
    return;
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (FState.load() != hsRunning || FTransferEnded)
    return;
  FAbortRequested.store(true);
  // The reply lives in the worker: it closes the connection from there. A reply deleted
  // before the call runs takes the call with it.
  if (QNetworkReply* reply = FReply)
    QMetaObject::invokeMethod(reply, [reply] { reply->abort(); }, Qt::QueuedConnection);
}

void TkvHTTPFile::Stop() {
  if (!FBusy.load())
    return;
  Abort();
  Wait();
}

void TkvHTTPFile::Wait() {
  // From its own events a download cannot wait for itself.
  if (FThread && QThread::currentThread() == FThread.get())
    return;
  // Waits for FBusy and not for the thread, so it also covers a run that another thread executes
  // without a worker.
  kv_http_impl::WaitUntil([this] { return !FBusy.load(); });
}

TkvDownloadMaster* TkvHTTPFile::Master() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FMaster;
}

void TkvHTTPFile::SetMaster(TkvDownloadMaster* master) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  FMaster = master;
}

QString TkvHTTPFile::LocalFile() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FLocalFile;
}

void TkvHTTPFile::SetLocalFile(const QString& name) {
  // The file the download writes is its own and closed when the transfer ends, so there
  // is no open stream to close here.
  std::lock_guard<std::recursive_mutex> guard(FLock);
  FLocalFile = name;
}

QString TkvHTTPFile::URL() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FURL;
}

void TkvHTTPFile::SetURL(const QString& url) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  FURL = url;
}

QString TkvHTTPFile::ErrorText() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FErrorText;
}

QNetworkAccessManager* TkvHTTPFile::HTTP() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FHTTP;
}

// Takes the lock itself; since the lock is recursive, callers may already hold it, as Transfer
// does.
void TkvHTTPFile::SetResult(int code, const QString& text) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  FErrorText = text;
  FResultCode.store(code);
}

void TkvHTTPFile::DoBegin(int64_t total) {
  if (OnBegin)
    OnBegin(this, total);
}

void TkvHTTPFile::DoCompleted() {
  if (OnCompleted)
    OnCompleted(this);
}

void TkvHTTPFile::DoError() {
  if (OnError)
    OnError(this);
}

void TkvHTTPFile::DoProgress(int64_t total, int64_t received) {
  if (OnProgress)
    OnProgress(this, total, received);
}

// With FSyncEvents the handler runs on the main thread; otherwise it runs in the thread executing
// the download, and must cope with that.
void TkvHTTPFile::RunEvent(const std::function<void()>& event) {
  if (FSyncEvents.load())
    RunInMainThread(event);
  else
    event();
}

void TkvHTTPFile::Execute() {
  std::unique_ptr<QNetworkAccessManager> http;
  try {
    {
      std::lock_guard<std::recursive_mutex> guard(FLock);
      // Created here because a network manager belongs to the thread that made it and has to be
      // used there.
      http = std::make_unique<QNetworkAccessManager>();
      FHTTP = http.get();
    }
    Transfer(*http);
  } catch (const std::exception& e) {
    SetResult(hrException, ExceptionMessage(e));
  } catch (...) {
    SetResult(hrFailure, kvsHTTPUnknownError);
  }
  // An error in a handler is dropped, so that the notice to the master and the clearing of FBusy
  // below are still reached.
  try {
    RunEvent([this] { Finish(); });
  } catch (...) {
  }
  {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    FHTTP = nullptr;
    http.reset();
  }
  // Read while FBusy is still set; after that a new Start could replace it.
  const uint64_t serial = FSerial.load();
  if (FDestroying.load()) {
    // The one destroying us waits for Busy and serves hand-offs meanwhile.
    if (TkvDownloadMaster* master = Master())
      master->NotifyDone(this, serial, true);
  } else {
    // Under the lock: a master that lets go of us (Clear, Remove) waits for the post.
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (FMaster)
      FMaster->NotifyDone(this, serial, false);
  }
  // Comes last: from here a waiting thread may restart or destroy the object, so no member is
  // touched afterwards.
  FBusy.store(false);
  WakeMainThreadWaiters();
}

void TkvHTTPFile::Transfer(QNetworkAccessManager& http) {
  const QUrl url(URL());
  if (!kv_http_impl::IsWebUrl(url))
    throw Exception(Format(QStringLiteral("Неверный адрес: %s"), {URL()}));

  // A given stream takes precedence over the local file name. Bytes go straight into it and stay
  // there if the download fails.
  QIODevice* target = FStream;
  std::unique_ptr<QSaveFile> own;
  if (!target) {
    // Written beside the target and renamed into place on success only.
    own = std::make_unique<QSaveFile>(LocalFile());
    if (!own->open(QIODevice::WriteOnly))
      throw Exception(Format(QStringLiteral("Не удалось создать файл \"%s\": %s"), {LocalFile(), own->errorString()}));
    FOwnsStream.store(true);
    target = own.get();
  }

  QNetworkReply* reply = nullptr;
  {
    // Testing the flag and publishing FReply under one lock leaves no gap for Abort: it either
    // sets the flag before the request is made or finds the reply to cancel.
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (!FAbortRequested.load()) {
      reply = http.get(kv_http_impl::MakeRequest(url, FTimeoutMs.load()));
      FReply = reply;
    }
  }
  if (!reply) {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    FTransferEnded = true;
    SetResult(hrAborted, kvsHTTPAborted);
    return;
  }
  std::unique_ptr<QNetworkReply> replyOwner(reply);
  reply->setReadBufferSize(kv_http_impl::ReadBufferSize);

  bool headersSeen = false;
  bool statusBad = false;
  QString statusText;
  QString writeError;
  int64_t announced = -1;

  // Called from both signals but acts once, as soon as a status is known. A 302 sets statusBad
  // with a text such as "302 Found". Without a Content-Length, announced stays -1 and the total is
  // reported as 0.
  auto onHeaders = [&] {
    if (headersSeen)
      return;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
      return;
    headersSeen = true;
    const int code = status.toInt();
    if (code < 200 || code > 299) {
      // Anything but success, redirects included, is the server's refusal.
      statusBad = true;
      const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().trimmed();
      statusText = reason.isEmpty() ? QString::number(code) : QString::number(code) + QLatin1Char(' ') + reason;
      // The short body of the refusal is read and dropped; aborting here would clash with
      // the error the reply raises by itself.
      return;
    }
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid())
      announced = length.toLongLong();
    const int64_t total = std::max<int64_t>(announced, 0);
    FTotal.store(total);
    if (!FAbortRequested.load())
      RunEvent([this, total] { DoBegin(total); });
  };

  auto onData = [&] {
    // Keeps the begin event ahead of the first progress event, whichever signal arrives first.
    onHeaders();
    // Reads even when the data will be dropped, since a full read buffer would stall the reply.
    const QByteArray data = reply->readAll();
    if (statusBad || !writeError.isEmpty() || data.isEmpty())
      return;
    // A short write counts as a failure too. The abort it causes ends the event loop, and
    // writeError keeps the real reason.
    if (target->write(data) != data.size()) {
      writeError = Format(QStringLiteral("Ошибка записи в файл \"%s\": %s"),
                          {own ? LocalFile() : QStringLiteral("поток"), target->errorString()});
      reply->abort();
      return;
    }
    // fetch_add returns the old value: with 4096 bytes received and 1024 arriving, the event
    // reports 5120.
    const int64_t received = FReceived.fetch_add(data.size()) + data.size();
    if (!FAbortRequested.load()) {
      const int64_t total = FTotal.load();
      RunEvent([this, total, received] { DoProgress(total, received); });
    }
  };

  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, onHeaders);
  QObject::connect(reply, &QNetworkReply::readyRead, reply, onData);
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // If the reply has already finished, its signal will not come again and the loop would never
  // quit.
  if (!reply->isFinished())
    loop.exec();
  // Takes whatever is still buffered. For an empty body this also makes sure the headers are
  // handled.
  if (reply->error() == QNetworkReply::NoError)
    onData();

  bool aborted = false;
  {
    // From here Abort has no effect, and with FReply cleared it cannot reach the reply that is
    // deleted below.
    std::lock_guard<std::recursive_mutex> guard(FLock);
    FTransferEnded = true;
    aborted = FAbortRequested.load();
    FReply = nullptr;
  }
  const QNetworkReply::NetworkError error = reply->error();
  const QString errorString = reply->errorString();
  replyOwner.reset();

  // The order of these tests decides the result. Our own abort and a write error both show up as a
  // cancelled reply, so they are tested before the timeout. A refusal such as 404 also sets a
  // reply error, so the status is tested before the general error. Leaving without commit discards
  // the temporary file.
  if (aborted) {
    SetResult(hrAborted, kvsHTTPAborted);
    return;
  }
  if (!writeError.isEmpty())
    throw Exception(writeError);
  if (statusBad) {
    SetResult(hrProtocol, statusText);
    return;
  }
  if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
    throw Exception(kvsHTTPTimeout);  // the only cancel that is not ours is the transfer timeout
  if (error != QNetworkReply::NoError)
    throw Exception(errorString);
  if (!headersSeen)
    throw Exception(Format(QStringLiteral("Сервер не ответил по протоколу HTTP: %s"), {URL()}));
  // Catches a cut connection: 1000 bytes announced and 900 received is an error. With no announced
  // length there is nothing to compare.
  if (announced >= 0 && FReceived.load() != announced)
    throw Exception(QStringLiteral("Соединение закрыто до окончания передачи"));
  if (own) {
    if (!own->commit())
      throw Exception(Format(QStringLiteral("Не удалось записать файл \"%s\": %s"), {LocalFile(), own->errorString()}));
    own.reset();
  }
  // Set before DoDownloaded, but not final: if that raises, Execute replaces it with hrException.
  FResultCode.store(hrSuccess);
  DoDownloaded();
}

void TkvHTTPFile::Finish() {
  // An abort requested before the transfer ended outranks the error it led to; a success is kept.
  if (FAbortRequested.load() && FResultCode.load() != hrSuccess)
    SetResult(hrAborted, kvsHTTPAborted);
  // Set before the handler runs, so the handler sees a finished download. FBusy is still set then,
  // so a Start from the handler does nothing.
  FState.store(hsFinished);
  if (FResultCode.load() == hrSuccess)
    DoCompleted();
  else
    DoError();
}

// ---------------------------------------------------------------------------------------

int64_t GetRemoteSize(const QString& url, int timeoutMs) {
  // Asks with a HEAD request and blocks in a local event loop. The result is -1 for every failure,
  // for a redirect and for an answer without a length.
  try {
    const QUrl address(url);
    if (!kv_http_impl::IsWebUrl(address))
      return -1;
    QNetworkAccessManager http;
    std::unique_ptr<QNetworkReply> reply(http.head(kv_http_impl::MakeRequest(address, timeoutMs)));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
      loop.exec();
    if (reply->error() != QNetworkReply::NoError)
      return -1;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299)
      return -1;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() ? length.toLongLong() : -1;
  } catch (...) {
    return -1;
  }
}

// ---------------------------------------------------------------------------------------
// TkvDownloadMaster

TkvDownloadMaster::TkvDownloadMaster(QObject* parent) : QObject(parent) {}

TkvDownloadMaster::~TkvDownloadMaster() {
  {
    // Stops StartNext from filling the slots that StopAll is about to free.
    std::lock_guard<std::recursive_mutex> guard(FLock);
    FDestroying = true;
  }
  StopAll();
  // Downloads handed over with FreeOnDone would have no owner left.
  std::vector<TkvHTTPFile*> orphans;
  for (TkvHTTPFile* download : Queue())
    if (download->FreeOnDone())
      orphans.push_back(download);
  // Detaches the downloads before the orphans are deleted, so their destructors find no master to
  // call back. The orphans were collected first because this empties the queue.
  Clear();
  for (TkvHTTPFile* download : orphans)
    delete download;
}

void TkvDownloadMaster::Enqueue(TkvHTTPFile* download) {
  if (!download)
    return;
  // Stop, check and reset run in this order: ResetState needs an idle download, and a failing
  // Check raises before the state is changed.
  download->Stop();
  download->Check();
  download->ResetState();
  Add(download);
  while (StartNext()) {
  }
}

void TkvDownloadMaster::Add(TkvHTTPFile* download) {
  if (!download)
    return;
  // This also covers a download already queued here, so it cannot appear twice.
  if (TkvDownloadMaster* master = download->Master()) {
    download->Stop();
    master->Remove(download);
  }
  std::lock_guard<std::recursive_mutex> guard(FLock);
  FQueue.push_back(download);
  download->SetMaster(this);
}

void TkvDownloadMaster::Remove(TkvHTTPFile* download) {
  if (!download || download->Master() != this)
    return;
  std::lock_guard<std::recursive_mutex> guard(FLock);
  kv_http_impl::Erase(FQueue, download);
  kv_http_impl::Erase(FRunning, download);
  download->SetMaster(nullptr);
}

// Lets the downloads go without stopping them; a running one carries on without a master.
void TkvDownloadMaster::Clear() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  for (TkvHTTPFile* download : FQueue)
    download->SetMaster(nullptr);
  FQueue.clear();
  FRunning.clear();
}

bool TkvDownloadMaster::StartNext() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (!FActive.load() || FDestroying || static_cast<int32_t>(FRunning.size()) >= FMaxThreads)
    return false;
  TkvHTTPFile* next = nullptr;
  // Finished downloads stay in the queue and are skipped by state. The strict comparison keeps
  // queue order among equals: of priorities 1, 5, 5 the second is chosen.
  for (TkvHTTPFile* download : FQueue)
    if (download->State() == TkvHTTPFile::hsWaiting && !download->Busy() &&
        (!next || download->Priority() > next->Priority()))
      next = download;
  if (!next)
    return false;
  StartOne(next);
  // True even if the start failed. That download is now hsFinished, so the caller's loop moves on
  // to the next one instead of stopping.
  return true;
}

bool TkvDownloadMaster::StartOne(TkvHTTPFile* download) {
  if (!kv_http_impl::Contains(FRunning, download))
    FRunning.push_back(download);
  try {
    download->Start();
    return true;
  } catch (const std::exception& e) {
    // Changed after it was queued: it fails instead of being chosen again and again.
    kv_http_impl::Erase(FRunning, download);
    download->SetResult(TkvHTTPFile::hrFailure, ExceptionMessage(e));
    download->FState.store(TkvHTTPFile::hsFinished);
    return false;
  }
}

// Ignores both FActive and FMaxThreads, so more downloads than the limit may run; StartNext then
// waits until the number falls below it.
void TkvDownloadMaster::StartNow(TkvHTTPFile* download) {
  if (!download || download->Master() != this || download->Busy())
    return;
  std::lock_guard<std::recursive_mutex> guard(FLock);
  StartOne(download);
}

void TkvDownloadMaster::AbortAll() {
  // Keeps DownloadFinished from starting waiting downloads in place of the aborted ones.
  FActive.store(false);
  for (TkvHTTPFile* download : Running())
    download->Abort();
}

void TkvDownloadMaster::WaitAll() {
  // The count falls when DownloadFinished runs, normally from the event loop, which WaitUntil
  // serves on the main thread.
  kv_http_impl::WaitUntil([this] { return RunningCount() == 0; });
}

void TkvDownloadMaster::StopAll() {
  // With nothing running, FActive is left as it was, so the queue is not paused.
  if (RunningCount() == 0)
    return;
  AbortAll();
  WaitAll();
}

int32_t TkvDownloadMaster::RunningCount() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return static_cast<int32_t>(FRunning.size());
}

std::vector<TkvHTTPFile*> TkvDownloadMaster::Queue() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FQueue;
}

std::vector<TkvHTTPFile*> TkvDownloadMaster::Running() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FRunning;
}

void TkvDownloadMaster::DownloadDone(TkvHTTPFile* download) {
  if (download)
    NotifyDone(download, download->FSerial.load(), download->FDestroying.load());
}

void TkvDownloadMaster::NotifyDone(TkvHTTPFile* download, uint64_t serial, bool blocking) {
  // The blocking form is for a download being destroyed: its pointer must stay valid until the
  // master has handled it. The queued form is dropped by Qt if the master is gone first.
  if (blocking)
    RunInMainThread([this, download, serial] { DownloadFinished(download, serial); });
  else
    QMetaObject::invokeMethod(this, [this, download, serial] { DownloadFinished(download, serial); },
                              Qt::QueuedConnection);
}

void TkvDownloadMaster::DownloadFinished(TkvHTTPFile* download, uint64_t serial) {
  {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    // Only a download still ours, and only for the run that sent this: the object may
    // be gone or running again by now.
    if (!kv_http_impl::Contains(FQueue, download) && !kv_http_impl::Contains(FRunning, download))
      return;
    if (download->FSerial.load() != serial)
      return;
    kv_http_impl::Erase(FRunning, download);
  }
  // Done outside the lock. The worker may still be finishing Execute; the destructor waits for it
  // and removes the download from the queue. One already being destroyed is left to its destroyer.
  if (download->FreeOnDone() && !download->FDestroying.load())
    delete download;
  if (FActive.load())
    while (StartNext()) {
    }
}
