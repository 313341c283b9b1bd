// Downloads and the download queue: checks before a start, failures that keep an existing
// local file, abort and stall time-outs, the events' threads, the limit of three running
// downloads and the order by priority. A silent listener (accepts, never answers) keeps
// downloads running as long as a test needs; the web stand-in serves real files.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/kv_mainthread.h"
#include "db/kv_http.h"
#include "platform/sysutils.h"
#include "support/kv_test_errors.h"

#if __has_include("support/kv_web_stub.h")
#include "support/kv_db_fixture.h"
#include "support/kv_web_stub.h"
#define KV_HTTP_TEST_WEB 1
#endif

namespace kv_http_test {

// Until `done` or the time is up, serving the main thread's events.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs)
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ServeMainThreadHandOffs();
    QThread::msleep(1);
  }
  return true;
}

// A TCP port that takes connections (the kernel completes them) and never answers.
class SilentListener {
public:
  SilentListener() {
    FSocket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(FSocket, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(FSocket, 128) == 0 &&
        getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      FPort = ntohs(address.sin_port);
  }
  ~SilentListener() { close(FSocket); }
  int Port() const { return FPort; }
  QString Url(const QString& path = QStringLiteral("/rudoded-war/getreport/tempFile?id=silent")) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(path);
  }

private:
  int FSocket = -1;
  int FPort = 0;
};

// A port nobody listens on.
int ClosedPort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  bind(s, reinterpret_cast<sockaddr*>(&address), length);
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  close(s);
  return ntohs(address.sin_port);
}

// Counts the events and remembers where they ran.
struct Recorder {
  std::mutex Lock;
  int Begins = 0, Progresses = 0, Completed = 0, Errors = 0;
  int64_t BeginTotal = -1, LastReceived = -1;
  std::vector<QThread*> Threads;
  bool ManagerInEventThread = true;

  void Attach(TkvHTTPFile& d) {
    d.OnBegin = [this](TkvHTTPFile* s, int64_t total) {
      Note(s);
      std::lock_guard<std::mutex> g(Lock);
      ++Begins;
      BeginTotal = total;
    };
    d.OnProgress = [this](TkvHTTPFile* s, int64_t, int64_t received) {
      Note(s);
      std::lock_guard<std::mutex> g(Lock);
      ++Progresses;
      LastReceived = received;
    };
    d.OnCompleted = [this](TkvHTTPFile* s) {
      Note(s);
      std::lock_guard<std::mutex> g(Lock);
      ++Completed;
    };
    d.OnError = [this](TkvHTTPFile* s) {
      Note(s);
      std::lock_guard<std::mutex> g(Lock);
      ++Errors;
    };
  }
  void Note(TkvHTTPFile* s) {
    std::lock_guard<std::mutex> g(Lock);
    Threads.push_back(QThread::currentThread());
    // The manager lives in the worker; with synchronised events the event runs elsewhere.
    if (!s->SyncEvents() && s->HTTP() && s->HTTP()->thread() != QThread::currentThread())
      ManagerInEventThread = false;
  }
  bool AllOn(QThread* thread) {
    std::lock_guard<std::mutex> g(Lock);
    for (QThread* t : Threads)
      if (t != thread)
        return false;
    return !Threads.empty();
  }
  bool NoneOn(QThread* thread) {
    std::lock_guard<std::mutex> g(Lock);
    for (QThread* t : Threads)
      if (t == thread)
        return false;
    return !Threads.empty();
  }
};

// Counts destructions: shows which downloads the master frees.
struct CountedDownload : TkvHTTPFile {
  explicit CountedDownload(std::atomic<int>* freed) : Freed(freed) {}
  ~CountedDownload() override { ++*Freed; }
  std::atomic<int>* Freed;
};

QByteArray ReadAll(const QString& name) {
  QFile f(name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteFile(const QString& name, const QByteArray& data) {
  QFile f(name);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(data);
}

// ---------------------------------------------------------------------------------------
// Checks before anything starts

TEST(HttpCheck, MissingAddressOrTargetRaisesAndQueuesNothing) {
  QBuffer buffer;
  struct Case {
    QString Url, LocalFile;
    QIODevice* Stream;
    QString Error;
  } cases[] = {
      {QString(), QStringLiteral("/tmp/x"), nullptr, kvsHTTPNoURL},
      {QString(), QString(), nullptr, kvsHTTPNoURL},
      {QStringLiteral("http://127.0.0.1:1/a"), QString(), nullptr, kvsHTTPNoLocalFile},
      {QStringLiteral("http://127.0.0.1:1/a"), QString(), &buffer, QStringLiteral("<no error>")},
      {QStringLiteral("http://127.0.0.1:1/a"), QStringLiteral("/tmp/x"), nullptr, QStringLiteral("<no error>")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.Url + " | " + c.LocalFile).toStdString());
    TkvHTTPFile d;
    d.SetURL(c.Url);
    d.SetLocalFile(c.LocalFile);
    d.SetStream(c.Stream);
    EXPECT_EQ(kvtest::ErrorOf([&] { d.Check(); }), c.Error);
    if (c.Error == QStringLiteral("<no error>"))
      continue;
    EXPECT_EQ(kvtest::ErrorOf([&] { d.Start(); }), c.Error);
    EXPECT_FALSE(d.Busy());
    EXPECT_EQ(d.State(), TkvHTTPFile::hsWaiting);
    TkvDownloadMaster master;
    EXPECT_EQ(kvtest::ErrorOf([&] { master.Enqueue(&d); }), c.Error);
    EXPECT_TRUE(master.Queue().empty());
    EXPECT_EQ(d.Master(), nullptr);
  }
}

TEST(HttpCheck, FreshDownloadDefaults) {
  TkvHTTPFile d;
  EXPECT_EQ(d.Priority(), 1000);
  EXPECT_EQ(d.TimeoutMs(), 30000);
  EXPECT_FALSE(d.SyncEvents());
  EXPECT_EQ(d.ResultCode(), TkvHTTPFile::hrNone);
  TkvDownloadMaster master;
  EXPECT_TRUE(master.Active());
  EXPECT_EQ(master.MaxThreads(), 3);
  EXPECT_EQ(master.RunningCount(), 0);
}

// Addresses that cannot give a file: no size, and a download fails without making a file.
TEST(HttpAddress, UnusableAddressesGiveNoSizeAndNoFile) {
  QTemporaryDir dir;
  const QString closed = QStringLiteral("http://127.0.0.1:%1/x").arg(ClosedPort());
  const QString local = QStringLiteral("/etc/hostname");
  const QString cases[] = {closed, QStringLiteral("file://") + local, QStringLiteral("no address"),
                           QStringLiteral("ftp://127.0.0.1/x")};
  for (const QString& url : cases) {
    SCOPED_TRACE(url.toStdString());
    EXPECT_EQ(GetRemoteSize(url), -1);
    TkvHTTPFile d;
    Recorder events;
    events.Attach(d);
    d.SetURL(url);
    d.SetLocalFile(dir.filePath(QStringLiteral("out.bin")));
    d.Start();
    d.Wait();
    EXPECT_EQ(d.ResultCode(), TkvHTTPFile::hrException);
    EXPECT_FALSE(d.ErrorText().isEmpty());
    EXPECT_EQ(d.State(), TkvHTTPFile::hsFinished);
    EXPECT_EQ(events.Errors, 1);
    EXPECT_EQ(events.Completed, 0);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
  }
}

// A download can run on the calling thread as well.
TEST(HttpAddress, RunsOnTheCallingThreadWhenAsked) {
  TkvHTTPFile d;
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  d.SetURL(QStringLiteral("http://127.0.0.1:%1/x").arg(ClosedPort()));
  d.SetStream(&buffer);
  Recorder events;
  events.Attach(d);
  d.Start(false);
  EXPECT_FALSE(d.Busy());
  EXPECT_EQ(d.ResultCode(), TkvHTTPFile::hrException);
  EXPECT_TRUE(events.AllOn(QThread::currentThread()));
}

// ---------------------------------------------------------------------------------------
// Against a server that never answers

class HttpSilent : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    ASSERT_NE(FServer.Port(), 0);
  }
  QString Local(const QString& name = QStringLiteral("report.pdf")) const { return FDir.filePath(name); }
  QStringList Files() const { return QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden); }
  void Prepare(TkvHTTPFile& d, const QString& name, int timeoutMs = 60000) {
    d.SetURL(FServer.Url());
    d.SetLocalFile(Local(name));
    d.SetTimeoutMs(timeoutMs);
  }
  QTemporaryDir FDir;
  SilentListener FServer;
};

// Abort and stall both fail the download; the file that was there before stays as it was
// and no temporary file is left behind.
TEST_F(HttpSilent, AbortAndStallKeepTheExistingFile) {
  struct Case {
    bool Abort;
    int Code;
    QString Text;
  } cases[] = {
      {true, TkvHTTPFile::hrAborted, kvsHTTPAborted},
      {false, TkvHTTPFile::hrException, kvsHTTPTimeout},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text.toStdString());
    WriteFile(Local(), "old contents");
    TkvHTTPFile d;
    Recorder events;
    events.Attach(d);
    Prepare(d, QStringLiteral("report.pdf"), c.Abort ? 60000 : 300);
    QElapsedTimer timer;
    timer.start();
    d.Start();
    EXPECT_TRUE(d.Busy());
    EXPECT_EQ(d.State(), TkvHTTPFile::hsRunning);
    if (c.Abort) {
      // the request is out and waiting for the answer
      EXPECT_TRUE(WaitFor([&] { return timer.elapsed() > 150; }));
      d.Abort();
      EXPECT_TRUE(d.AbortRequested());
    }
    d.Wait();
    EXPECT_LT(timer.elapsed(), 10000);
    if (!c.Abort) {
      EXPECT_GE(timer.elapsed(), 250);
    }
    EXPECT_EQ(d.ResultCode(), c.Code);
    EXPECT_EQ(d.ErrorText(), c.Text);
    EXPECT_EQ(d.State(), TkvHTTPFile::hsFinished);
    EXPECT_EQ(events.Errors, 1);
    EXPECT_EQ(events.Completed, 0);
    EXPECT_EQ(events.Begins, 0);
    EXPECT_EQ(ReadAll(Local()), QByteArray("old contents"));
    EXPECT_EQ(Files(), QStringList{QStringLiteral("report.pdf")});
  }
}

// Events run on the download's worker, whose manager lives there; with SyncEvents on
// the main thread, which meanwhile stays free.
TEST_F(HttpSilent, EventsRunOnTheWorkerUnlessSynchronised) {
  for (bool sync : {false, true}) {
    SCOPED_TRACE(sync ? "SyncEvents" : "worker");
    TkvHTTPFile d;
    Recorder events;
    events.Attach(d);
    d.OnError = [&events](TkvHTTPFile* s) {
      events.Note(s);
      EXPECT_EQ(IsMainThread(), s->SyncEvents());
    };
    Prepare(d, QStringLiteral("a.bin"), 200);
    d.SetSyncEvents(sync);
    d.Start();
    d.Wait();
    EXPECT_EQ(d.ResultCode(), TkvHTTPFile::hrException);
    if (sync) {
      EXPECT_TRUE(events.AllOn(QThread::currentThread()));
    } else {
      EXPECT_TRUE(events.NoneOn(QThread::currentThread()));
    }
    EXPECT_TRUE(events.ManagerInEventThread);
    EXPECT_EQ(d.HTTP(), nullptr);  // freed with the worker's run
  }
}

// Three run at once; a finished one makes room for the waiting one of the highest
// priority, among equals the first queued. A finished download is not started again.
TEST_F(HttpSilent, MasterRunsThreeAndStartsByPriority) {
  TkvDownloadMaster master;
  std::vector<std::unique_ptr<TkvHTTPFile>> blockers;
  for (int i = 0; i < 3; ++i) {
    blockers.push_back(std::make_unique<TkvHTTPFile>());
    Prepare(*blockers.back(), QStringLiteral("block%1").arg(i));
    master.Enqueue(blockers.back().get());
  }
  EXPECT_EQ(master.RunningCount(), 3);
  struct Waiting {
    const char* Name;
    int Priority;
  } waiting[] = {{"low", 1000}, {"equalA", 1500}, {"high", 2000}, {"equalB", 1500}};
  std::vector<std::unique_ptr<TkvHTTPFile>> queued;
  for (const Waiting& w : waiting) {
    queued.push_back(std::make_unique<TkvHTTPFile>());
    Prepare(*queued.back(), QString::fromLatin1(w.Name));
    queued.back()->SetPriority(w.Priority);
    master.Enqueue(queued.back().get());
    EXPECT_EQ(queued.back()->State(), TkvHTTPFile::hsWaiting);
  }
  EXPECT_EQ(master.RunningCount(), 3);
  EXPECT_EQ(master.Queue().size(), 7u);

  // Running ones in start order; each abort lets exactly the next one in.
  std::vector<TkvHTTPFile*> running = {blockers[0].get(), blockers[1].get(), blockers[2].get()};
  const int expectedOrder[] = {2, 1, 3, 0};  // high, equalA, equalB, low
  int maxRunning = 0;
  QTimer sampler;
  QObject::connect(&sampler, &QTimer::timeout, [&] { maxRunning = std::max(maxRunning, master.RunningCount()); });
  sampler.start(1);
  for (int step = 0; step < 4; ++step) {
    SCOPED_TRACE(step);
    TkvHTTPFile* next = queued[expectedOrder[step]].get();
    TkvHTTPFile* victim = running.front();
    running.erase(running.begin());
    victim->Abort();
    ASSERT_TRUE(WaitFor([&] { return next->State() == TkvHTTPFile::hsRunning; }));
    EXPECT_EQ(victim->ResultCode(), TkvHTTPFile::hrAborted);
    for (int other = step + 1; other < 4; ++other)
      EXPECT_EQ(queued[expectedOrder[other]]->State(), TkvHTTPFile::hsWaiting);
    EXPECT_EQ(master.RunningCount(), 3);
    running.push_back(next);
  }
  master.AbortAll();
  EXPECT_FALSE(master.Active());
  master.WaitAll();
  EXPECT_EQ(master.RunningCount(), 0);
  EXPECT_LE(maxRunning, 3);
  for (auto& d : queued)
    EXPECT_EQ(d->ResultCode(), TkvHTTPFile::hrAborted);
  // Finished downloads stay queued and are not started again.
  EXPECT_EQ(master.Queue().size(), 7u);
  EXPECT_FALSE(master.StartNext());
}

// After AbortAll nothing more starts, not even a freshly queued download.
TEST_F(HttpSilent, AbortAllStopsTheQueueForGood) {
  TkvDownloadMaster master;
  TkvHTTPFile running, later;
  Prepare(running, QStringLiteral("r"));
  Prepare(later, QStringLiteral("l"));
  master.Enqueue(&running);
  master.AbortAll();
  master.WaitAll();
  master.Enqueue(&later);
  EXPECT_EQ(later.State(), TkvHTTPFile::hsWaiting);
  EXPECT_EQ(master.RunningCount(), 0);
  // StartNow ignores the limit and the stop.
  master.StartNow(&later);
  EXPECT_EQ(later.State(), TkvHTTPFile::hsRunning);
  EXPECT_EQ(master.RunningCount(), 1);
  later.Stop();
  EXPECT_TRUE(WaitFor([&] { return master.RunningCount() == 0; }));
}

// Freeing a running download stops it and makes room at once; the master frees finished
// downloads handed over with FreeOnDone, and at its end the queued ones as well.
TEST_F(HttpSilent, DownloadsFreedWhileRunningAndByTheMaster) {
  std::atomic<int> freed{0};
  {
    TkvDownloadMaster master;
    std::vector<CountedDownload*> all;
    for (int i = 0; i < 5; ++i) {
      all.push_back(new CountedDownload(&freed));
      Prepare(*all.back(), QStringLiteral("d%1").arg(i));
      all.back()->SetFreeOnDone(i != 0);
      master.Enqueue(all.back());
    }
    EXPECT_EQ(master.RunningCount(), 3);
    // Not FreeOnDone: freed by its owner while it runs; the fourth takes its place.
    delete all[0];
    EXPECT_EQ(freed.load(), 1);
    EXPECT_TRUE(WaitFor([&] { return all[3]->State() == TkvHTTPFile::hsRunning; }));
    EXPECT_EQ(master.RunningCount(), 3);
    EXPECT_EQ(master.Queue().size(), 4u);
    // FreeOnDone: the master frees it once it finished.
    all[1]->Abort();
    EXPECT_TRUE(WaitFor([&] { return freed.load() == 2; }));
    EXPECT_EQ(master.Queue().size(), 3u);
    EXPECT_TRUE(WaitFor([&] { return master.RunningCount() == 3; }));
  }
  // The master's end stops the rest and frees them: nothing leaks.
  EXPECT_EQ(freed.load(), 5);
}

// A download moved to another master leaves the first one's lists.
TEST_F(HttpSilent, AddMovesBetweenMasters) {
  TkvDownloadMaster first, second;
  TkvHTTPFile d;
  Prepare(d, QStringLiteral("m"));
  first.Enqueue(&d);
  EXPECT_EQ(first.RunningCount(), 1);
  second.Add(&d);
  EXPECT_FALSE(d.Busy());
  EXPECT_EQ(d.Master(), &second);
  EXPECT_TRUE(first.Queue().empty());
  EXPECT_EQ(first.RunningCount(), 0);
  EXPECT_EQ(second.Queue().size(), 1u);
  second.Remove(&d);
  EXPECT_EQ(d.Master(), nullptr);
  EXPECT_TRUE(second.Queue().empty());
}

// ---------------------------------------------------------------------------------------
// Against the web stand-in

#ifdef KV_HTTP_TEST_WEB

// Content whose every 64 KB chunk differs, so a lost or repeated chunk shows.
QByteArray Content(int size, int seed) {
  QByteArray data(size, Qt::Uninitialized);
  uint32_t x = 2463534242u + static_cast<uint32_t>(seed);
  for (int i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    data[i] = static_cast<char>(x);
  }
  return data;
}

// Downloads that finish: on success only the downloaded file is there, when DoDownloaded runs.
struct CheckingDownload : TkvHTTPFile {
  QByteArray SeenInDownloaded = "<not run>";
  void DoDownloaded() override {
    if (!Stream())
      SeenInDownloaded = ReadAll(LocalFile());
  }
};

class HttpWeb : public kvtest::DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    ASSERT_TRUE(FDir.isValid());
    FStub = std::make_unique<kvtest::WebStub>(FParams);
    QString error;
    ASSERT_TRUE(FStub->Start(&error)) << error.toStdString();
    // ids of the test's own in the shape of the orders' ids: a uuid's first 24 characters
    FPrefix = QUuid::createUuid().toString(QUuid::WithoutBraces).left(24);
    FFile = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  }
  void TearDown() override {
    if (FConn) {
      const std::string like = " WHERE id LIKE '" + FPrefix.toStdString() + "%'";
      Scalar("DELETE FROM sh_web.tbl_reports" + like);
      const std::string hex = QString(FPrefix).remove(QLatin1Char('-')).toStdString();
      Scalar("DELETE FROM sh_web.tbl_temp_files WHERE id LIKE '" + hex + "%'");
      Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id = '" + FFile + "'");
    }
    FStub.reset();
    DbTest::TearDown();
  }
  // A new id of the test's own, a uuid.
  QString NextId() { return FPrefix + QStringLiteral("%1").arg(++FNext, 12, 10, QLatin1Char('0')); }
  // A stored report of a live order; its address with extra query parameters.
  QString PutReport(const QByteArray& content, const QString& extra = QString()) {
    const QString id = NextId();
    Scalar(kvtest::WebReportOrderSQL(FFile, id.toStdString()));
    Scalar("INSERT INTO sh_web.tbl_reports (id, fmt, name, content) VALUES ('" + id.toStdString() +
           "', 'pdf', 'Отчёт', decode('" + content.toHex().toStdString() + "', 'hex'))");
    return FStub->BaseUrl() + QStringLiteral("/rudoded-war/getreport/Отчёт.pdf?id=") + id + extra;
  }
  // A temporary file under an id made for it; its address with extra query parameters.
  QString PutTempFile(const QByteArray& content, const QString& extra = QString()) {
    const QString id = QString(FPrefix).remove(QLatin1Char('-')) +
                       QStringLiteral("%1.zip").arg(++FNext, 44, 10, QLatin1Char('0'));
    Scalar(kvtest::WebTempFileSQL(FFile, id.toStdString()));
    Scalar("INSERT INTO sh_web.tbl_temp_files (id, content) VALUES ('" + id.toStdString() + "', decode('" +
           content.toHex().toStdString() + "', 'hex'))");
    return FStub->BaseUrl() + QStringLiteral("/rudoded-war/getreport/tempFile?id=") + id + extra;
  }
  QString Local(const QString& name = QStringLiteral("report.pdf")) const { return FDir.filePath(name); }
  QStringList Files() const { return QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden); }

  QTemporaryDir FDir;
  std::unique_ptr<kvtest::WebStub> FStub;
  QString FPrefix;
  std::string FFile;  // the calculation entry the orders are of
  int FNext = 0;
};

// A file of several chunks arrives byte for byte, into a file (replacing the old one, in
// place before DoDownloaded) or into the caller's stream, with the events on the right
// thread. Its size is known beforehand from any thread.
TEST_F(HttpWeb, DownloadsAreByteExact) {
  struct Case {
    bool Report, ToStream, Sync;
  } cases[] = {{true, false, false}, {false, true, true}, {false, false, true}};
  int seed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "report " << c.Report << " stream " << c.ToStream << " sync " << c.Sync);
    const QByteArray content = Content(300000 + seed, seed);
    ++seed;
    // small pauses between the pieces: progress comes in several steps
    const QString pace = QStringLiteral("&kv_delay_ms=5");
    const QString url = c.Report ? PutReport(content, pace) : PutTempFile(content, pace);
    EXPECT_EQ(GetRemoteSize(url), content.size());
    int64_t sizeOnWorker = 0;
    std::thread([&] { sizeOnWorker = GetRemoteSize(url); }).join();
    EXPECT_EQ(sizeOnWorker, content.size());

    WriteFile(Local(), "old contents");
    CheckingDownload d;
    Recorder events;
    events.Attach(d);
    d.SetURL(url);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (c.ToStream)
      d.SetStream(&buffer);
    else
      d.SetLocalFile(Local());
    d.SetSyncEvents(c.Sync);
    d.Start();
    d.Wait();
    EXPECT_EQ(d.ResultCode(), TkvHTTPFile::hrSuccess) << d.ErrorText().toStdString();
    EXPECT_EQ(d.ErrorText(), QString());
    EXPECT_EQ(d.Total(), content.size());
    EXPECT_EQ(d.Received(), content.size());
    EXPECT_EQ(events.Begins, 1);
    EXPECT_EQ(events.BeginTotal, content.size());
    EXPECT_GE(events.Progresses, 2);
    EXPECT_EQ(events.LastReceived, content.size());
    EXPECT_EQ(events.Completed, 1);
    EXPECT_EQ(events.Errors, 0);
    EXPECT_TRUE(events.ManagerInEventThread);
    if (c.Sync) {
      EXPECT_TRUE(events.AllOn(QThread::currentThread()));
    } else {
      EXPECT_TRUE(events.NoneOn(QThread::currentThread()));
    }
    if (c.ToStream) {
      EXPECT_TRUE(buffer.data() == content);
      EXPECT_EQ(ReadAll(Local()), QByteArray("old contents"));
      EXPECT_FALSE(d.OwnsStream());
    } else {
      EXPECT_TRUE(ReadAll(Local()) == content);
      EXPECT_TRUE(d.SeenInDownloaded == content);
      EXPECT_TRUE(d.OwnsStream());
    }
    EXPECT_EQ(Files(), QStringList{QStringLiteral("report.pdf")});
  }
}

// Every failure, whatever its kind, leaves the existing file as it was and no temporary
// file; redirects are not followed.
TEST_F(HttpWeb, FailuresKeepTheExistingFile) {
  const QByteArray content = Content(200000, 7);
  const QString good = PutTempFile(content);
  struct Case {
    QString Extra;
    int Code;
    QString Text;  // the start of ErrorText
  } cases[] = {
      {QStringLiteral("&kv_status=404"), TkvHTTPFile::hrProtocol, QStringLiteral("404 Not Found")},
      {QStringLiteral("&kv_status=500"), TkvHTTPFile::hrProtocol, QStringLiteral("500")},
      {QStringLiteral("&kv_status=403"), TkvHTTPFile::hrProtocol, QStringLiteral("403")},
      {QStringLiteral("&kv_redirect=") + QString::fromLatin1(QUrl::toPercentEncoding(good)), TkvHTTPFile::hrProtocol,
       QStringLiteral("302")},
      {QStringLiteral("&kv_drop_after=70000"), TkvHTTPFile::hrException, QString()},
      {QStringLiteral("&kv_stall_after=70000"), TkvHTTPFile::hrException, kvsHTTPTimeout},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Extra.toStdString());
    WriteFile(Local(), "old contents");
    TkvHTTPFile d;
    Recorder events;
    events.Attach(d);
    d.SetURL(PutTempFile(content, c.Extra));
    d.SetLocalFile(Local());
    d.SetTimeoutMs(500);
    d.Start();
    d.Wait();
    EXPECT_EQ(d.ResultCode(), c.Code);
    EXPECT_TRUE(d.ErrorText().startsWith(c.Text)) << d.ErrorText().toStdString();
    EXPECT_FALSE(d.ErrorText().isEmpty());
    EXPECT_EQ(events.Completed, 0);
    EXPECT_EQ(events.Errors, 1);
    EXPECT_EQ(ReadAll(Local()), QByteArray("old contents"));
    EXPECT_EQ(Files(), QStringList{QStringLiteral("report.pdf")});
  }
  // A file the server does not have.
  TkvHTTPFile missing;
  missing.SetURL(FStub->BaseUrl() + QStringLiteral("/rudoded-war/getreport/tempFile?id=") + FPrefix + "none");
  missing.SetLocalFile(Local());
  missing.Start();
  missing.Wait();
  EXPECT_EQ(missing.ResultCode(), TkvHTTPFile::hrProtocol);
  EXPECT_EQ(missing.ErrorText(), QStringLiteral("404 Not Found"));
  EXPECT_EQ(GetRemoteSize(missing.URL()), -1);
  EXPECT_EQ(ReadAll(Local()), QByteArray("old contents"));
}

// An empty answer is a file too: the old one is replaced by an empty one.
TEST_F(HttpWeb, EmptyAnswerGivesAnEmptyFile) {
  WriteFile(Local(), "old contents");
  TkvHTTPFile d;
  d.SetURL(PutTempFile(QByteArray("ignored"), QStringLiteral("&kv_empty=1")));
  d.SetLocalFile(Local());
  d.Start();
  d.Wait();
  EXPECT_EQ(d.ResultCode(), TkvHTTPFile::hrSuccess) << d.ErrorText().toStdString();
  EXPECT_EQ(ReadAll(Local()), QByteArray());
  EXPECT_EQ(Files(), QStringList{QStringLiteral("report.pdf")});
}

// Four downloads through the master: three run at once, each on a worker of its own; one
// is cancelled, one refused, one stalls, one arrives whole; the main thread keeps
// serving its timers all along.
TEST_F(HttpWeb, FourDownloadsThroughTheMaster) {
  const QByteArray good = Content(400000, 11);
  struct Job {
    const char* Name;
    QString Url;
    int Code;
    QString Text;
    // only the stalled one waits for its timeout; a loaded machine must not time out the others
    int TimeoutMs = 20000;
  };
  std::vector<Job> jobs = {
      {"good", PutTempFile(good, QStringLiteral("&kv_delay_ms=40")), TkvHTTPFile::hrSuccess, QString()},
      {"refused", PutTempFile(good, QStringLiteral("&kv_status=404&kv_delay_ms=200")), TkvHTTPFile::hrProtocol,
       QStringLiteral("404 Not Found")},
      {"stalled", PutTempFile(good, QStringLiteral("&kv_stall_after=70000")), TkvHTTPFile::hrException,
       kvsHTTPTimeout, 700},
      {"cancelled", PutTempFile(Content(2000000, 12), QStringLiteral("&kv_delay_ms=100")), TkvHTTPFile::hrAborted,
       kvsHTTPAborted},
  };
  TkvDownloadMaster master;
  std::vector<std::unique_ptr<TkvHTTPFile>> downloads;
  std::vector<std::unique_ptr<Recorder>> events;
  for (const Job& job : jobs) {
    downloads.push_back(std::make_unique<TkvHTTPFile>());
    events.push_back(std::make_unique<Recorder>());
    events.back()->Attach(*downloads.back());
    downloads.back()->SetURL(job.Url);
    downloads.back()->SetLocalFile(Local(QString::fromLatin1(job.Name)));
    downloads.back()->SetTimeoutMs(job.TimeoutMs);
    master.Enqueue(downloads.back().get());
  }
  EXPECT_EQ(master.RunningCount(), 3);
  EXPECT_EQ(downloads[3]->State(), TkvHTTPFile::hsWaiting);

  int ticks = 0, maxBusy = 0, maxRunning = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    ++ticks;
    int busy = 0;
    for (auto& d : downloads)
      busy += d->Busy() ? 1 : 0;
    maxBusy = std::max(maxBusy, busy);
    maxRunning = std::max(maxRunning, master.RunningCount());
  });
  timer.start(10);

  // The fourth starts once one of the first three has finished; then it is cancelled.
  ASSERT_TRUE(WaitFor([&] { return downloads[3]->Received() > 0; }));
  EXPECT_NE(downloads[1]->State(), TkvHTTPFile::hsRunning);
  downloads[3]->Abort();
  const int ticksBefore = ticks;
  QElapsedTimer waited;
  waited.start();
  master.WaitAll();
  EXPECT_GE(ticks - ticksBefore, std::max<int>(1, waited.elapsed() / 10 / 4));
  EXPECT_EQ(master.RunningCount(), 0);
  EXPECT_EQ(maxBusy, 3);
  EXPECT_LE(maxRunning, 3);

  std::vector<QThread*> workers;
  for (size_t i = 0; i < jobs.size(); ++i) {
    SCOPED_TRACE(jobs[i].Name);
    EXPECT_FALSE(downloads[i]->Busy());
    EXPECT_EQ(downloads[i]->State(), TkvHTTPFile::hsFinished);
    EXPECT_EQ(downloads[i]->ResultCode(), jobs[i].Code);
    EXPECT_EQ(downloads[i]->ErrorText(), jobs[i].Text);
    EXPECT_EQ(events[i]->Completed + events[i]->Errors, 1);
    EXPECT_TRUE(events[i]->NoneOn(QThread::currentThread()));
    std::lock_guard<std::mutex> g(events[i]->Lock);
    workers.push_back(events[i]->Threads.front());
  }
  // The three that ran together had three workers.
  EXPECT_NE(workers[0], workers[1]);
  EXPECT_NE(workers[0], workers[2]);
  EXPECT_NE(workers[1], workers[2]);
  EXPECT_TRUE(ReadAll(Local(QStringLiteral("good"))) == good);
  EXPECT_EQ(Files(), QStringList{QStringLiteral("good")});
}

#endif  // KV_HTTP_TEST_WEB

}  // namespace kv_http_test
