#pragma once
// Downloads of one URL into a local file or a stream, each in a worker thread of its own
// with its own network manager, and the application's queue that runs a few at once.
//
// A download into LocalFile writes a temporary file beside it and renames it into place
// only when the transfer succeeded, before DoDownloaded runs: a failed or aborted
// download never touches an existing file of that name. Redirects are not followed (a 3xx
// is a protocol error like any status of 400 and above); a transfer that receives nothing
// for TimeoutMs fails with kvsHTTPTimeout. The body goes to disk as it arrives.

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;
class QThread;
class TkvDownloadMaster;
class TkvHTTPFile;
class TkvHTTPThread;

inline const QString kvsHTTPNoURL = QStringLiteral("Не указан URL");
inline const QString kvsHTTPNoLocalFile = QStringLiteral("Не указан локальный файл");
inline const QString kvsHTTPAborted = QStringLiteral("Операция прервана пользователем");
inline const QString kvsHTTPUnknownError = QStringLiteral("Неизвестная ошибка");
inline const QString kvsHTTPTimeout = QStringLiteral("Превышено время ожидания ответа сервера");

using TkvHTTPBegin = std::function<void(TkvHTTPFile* sender, int64_t total)>;
using TkvHTTPProgress = std::function<void(TkvHTTPFile* sender, int64_t total, int64_t received)>;
using TkvHTTPNotify = std::function<void(TkvHTTPFile* sender)>;

class TkvHTTPFile {
public:
  // State
  static constexpr int hsWaiting = 0;
  static constexpr int hsRunning = 1;
  static constexpr int hsFinished = 2;
  // ResultCode
  static constexpr int hrNone = 0;
  static constexpr int hrSuccess = 1;
  static constexpr int hrFailure = -1;
  static constexpr int hrAborted = -2;
  static constexpr int hrProtocol = -3;
  static constexpr int hrException = -4;

  static constexpr int DefaultPriority = 1000;
  static constexpr int DefaultTimeoutMs = 30000;

  TkvHTTPFile();
  // Stops a running download (waiting while serving the main thread's hand-offs), then
  // leaves the master. Never from the download's own events.
  virtual ~TkvHTTPFile();
  TkvHTTPFile(const TkvHTTPFile&) = delete;
  TkvHTTPFile& operator=(const TkvHTTPFile&) = delete;

  // Runs the download in a new worker thread, or on the calling thread when inThread is
  // false. Nothing while Busy. Raises Exception from Check.
  void Start(bool inThread = true);
  // Asks a running download to end; it finishes with hrAborted.
  void Abort();
  // Abort and Wait.
  void Stop();
  // Until the download is no longer Busy; on the main thread the event loop and the
  // hand-offs are served meanwhile.
  void Wait();
  // Raises kvsHTTPNoURL / kvsHTTPNoLocalFile.
  void Check() const;
  void ResetState();

  TkvDownloadMaster* Master() const;
  int State() const { return FState.load(); }
  // The download wrote into a file of its own made from LocalFile.
  bool OwnsStream() const { return FOwnsStream.load(); }
  QString LocalFile() const;
  void SetLocalFile(const QString& name);
  bool FreeOnDone() const { return FFreeOnDone.load(); }
  void SetFreeOnDone(bool value) { FFreeOnDone.store(value); }
  // A stream of the caller's (not owned; takes precedence over LocalFile). The worker
  // writes into it: leave it alone while the download runs.
  QIODevice* Stream() const { return FStream; }
  void SetStream(QIODevice* stream) { FStream = stream; }
  QString URL() const;
  void SetURL(const QString& url);
  QString ErrorText() const;
  // Size announced when the transfer began (0 when the server announced none).
  int64_t Total() const { return FTotal.load(); }
  int64_t Received() const { return FReceived.load(); }
  bool SyncEvents() const { return FSyncEvents.load(); }
  void SetSyncEvents(bool value) { FSyncEvents.store(value); }
  int ResultCode() const { return FResultCode.load(); }
  // The network manager of the running download (it lives in the worker thread), else null.
  QNetworkAccessManager* HTTP() const;
  bool AbortRequested() const { return FAbortRequested.load(); }
  int32_t Priority() const { return FPriority.load(); }
  void SetPriority(int32_t value) { FPriority.store(value); }
  bool Busy() const { return FBusy.load(); }
  // Longest time without any data from the server before the transfer fails.
  int TimeoutMs() const { return FTimeoutMs.load(); }
  void SetTimeoutMs(int value) { FTimeoutMs.store(value); }

  TkvHTTPBegin OnBegin;
  TkvHTTPNotify OnCompleted;
  TkvHTTPNotify OnError;
  TkvHTTPProgress OnProgress;

protected:
  // Runs in the worker after a successful transfer, once the file is in place.
  virtual void DoDownloaded() {}
  virtual void DoBegin(int64_t total);
  virtual void DoCompleted();
  virtual void DoError();
  virtual void DoProgress(int64_t total, int64_t received);

private:
  friend class TkvDownloadMaster;
  friend class TkvHTTPThread;

  // The download itself (on the worker).
  void Execute();
  // Steps of Execute; Transfer raises on failures of its own.
  void Transfer(QNetworkAccessManager& http);
  void Finish();
  void RunEvent(const std::function<void()>& event);
  void SetResult(int code, const QString& text);
  void SetMaster(TkvDownloadMaster* master);
  void JoinThread();

  mutable std::recursive_mutex FLock;  // guards the client, the reply, the abort and the texts
  TkvDownloadMaster* FMaster = nullptr;
  std::atomic<int> FState{hsWaiting};
  std::atomic<bool> FOwnsStream{false};
  QString FLocalFile;
  std::atomic<bool> FFreeOnDone{false};
  QIODevice* FStream = nullptr;
  QString FURL;
  QString FErrorText;
  std::atomic<int64_t> FTotal{0};
  std::atomic<int64_t> FReceived{0};
  std::atomic<bool> FSyncEvents{false};
  std::atomic<int> FResultCode{hrNone};
  QNetworkAccessManager* FHTTP = nullptr;
  QNetworkReply* FReply = nullptr;
  bool FTransferEnded = false;  // the outcome is fixed; a later abort changes nothing
  std::atomic<bool> FAbortRequested{false};
  std::atomic<int32_t> FPriority{DefaultPriority};
  std::atomic<bool> FBusy{false};
  std::atomic<int> FTimeoutMs{DefaultTimeoutMs};
  std::atomic<bool> FDestroying{false};
  // The current run: tells its completion from that of an earlier run or of another
  // object at the same address.
  std::atomic<uint64_t> FSerial{0};
  std::unique_ptr<TkvHTTPThread> FThread;
};

// Size of the resource at URL from a HEAD request made with a manager of its own (any
// thread); -1 when the request fails or no length is announced.
int64_t GetRemoteSize(const QString& url, int timeoutMs = TkvHTTPFile::DefaultTimeoutMs);

// The application's download queue: at most MaxThreads downloads run at once, the waiting
// one of the highest Priority (among equals the first queued) starts next. Lives on the
// main thread; completions reach it as queued calls there.
class TkvDownloadMaster : public QObject {
public:
  explicit TkvDownloadMaster(QObject* parent = nullptr);
  // Stops every running download and frees the queued downloads handed over with
  // FreeOnDone; others only leave the master.
  ~TkvDownloadMaster() override;

  bool Active() const { return FActive.load(); }
  int32_t MaxThreads() const { return FMaxThreads; }

  // Stops, checks (raises like TkvHTTPFile::Check, queuing nothing) and resets the
  // download, adds it and starts what the limit allows.
  void Enqueue(TkvHTTPFile* download);
  void Add(TkvHTTPFile* download);
  void Remove(TkvHTTPFile* download);
  void Clear();
  bool StartNext();
  // Starts a waiting or finished download of this master at once, whatever the limit.
  void StartNow(TkvHTTPFile* download);
  // Aborts the running downloads; the master starts nothing more.
  void AbortAll();
  void StopAll();
  // Until no download runs, serving the event loop and the hand-offs on the main thread.
  void WaitAll();
  int32_t RunningCount() const;
  // From the worker of a finished download: a queued call to the master on the main
  // thread, a blocking hand-off while the download is being destroyed.
  void DownloadDone(TkvHTTPFile* download);

  // The queue in order (for tests and lists).
  std::vector<TkvHTTPFile*> Queue() const;
  std::vector<TkvHTTPFile*> Running() const;

private:
  friend class TkvHTTPFile;

  void NotifyDone(TkvHTTPFile* download, uint64_t serial, bool blocking);
  void DownloadFinished(TkvHTTPFile* download, uint64_t serial);
  bool StartOne(TkvHTTPFile* download);

  std::atomic<bool> FActive{true};
  mutable std::recursive_mutex FLock;
  std::vector<TkvHTTPFile*> FQueue;
  std::vector<TkvHTTPFile*> FRunning;
  const int32_t FMaxThreads = 3;
  bool FDestroying = false;
};
