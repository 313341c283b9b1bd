// A 100 MB download from the web stand-in to disk: throughput and how much the process's
// peak resident memory grows (the body must stream to disk, not pile up in memory). The
// stored variant reads a 100 MB row of sh_web.tbl_temp_files as the real videos are; the
// generated one takes the database out of the way. Needs the test server's KV_TEST_PG*
// variables and the built web stand-in.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <libpq-fe.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "db/kv_http.h"

namespace kv_bench_download {

// Times TkvHTTPFile fetching one body from a web server process that Setup starts, using the same
// RunDownload for both variants. Setup reads the environment, connects to the database and learns
// the server's port from its output; a failing step leaves its reason in Error, and RunDownload
// then skips instead of timing. The stored variant also inserts its row before the loop. Setup's
// destructor removes the row and stops the server, so Setup has to outlive the downloads.
constexpr int64_t kSize = 100LL * 1024 * 1024;

void EnsureApplication() {
  // QCoreApplication keeps a reference to argc and uses argv for its whole life, so all three are
  // static like the application itself.
  static int argc = 1;
  static char name[] = "bench_download";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string Quote(const std::string& v) {
  std::string s = "'";
  for (char c : v) {
    // Both characters are special inside a quoted conninfo value: it's becomes 'it\'s'. An empty
    // value becomes '', which keeps the key=value pairs readable.
    if (c == '\'' || c == '\\')
      s += '\\';
    s += c;
  }
  return s + "'";
}

std::string ConnInfo() {
  // Only host, port and database decide whether there is a test server; user and password may be
  // empty and are then passed as ''.
  if (Env("KV_TEST_PGHOST").empty() || Env("KV_TEST_PGPORT").empty() || Env("KV_TEST_PGDATABASE").empty())
    return std::string();
  return "host=" + Quote(Env("KV_TEST_PGHOST")) + " port=" + Quote(Env("KV_TEST_PGPORT")) +
         " dbname=" + Quote(Env("KV_TEST_PGDATABASE")) + " user=" + Quote(Env("KV_TEST_PGUSER")) +
         " password=" + Quote(Env("KV_TEST_PGPASSWORD"));
}

// Peak resident set of this process so far, in kB.
int64_t PeakRssKb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly))
    return 0;
  // For a line such as "VmHWM: 51200 kB", the six characters of the label are cut off, the blanks
  // trimmed and the first word, 51200, is converted.
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmHWM:"))
      return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return 0;
}

// The web stand-in on a free port, and a 100 MB stored file it serves.
struct Setup {
  std::string Error;
  std::unique_ptr<QProcess> Web;
  QString BaseUrl;
  PGconn* Conn = nullptr;
  // The process id keeps the rows of two simultaneous runs apart and lets the destructor delete
  // just its own.
  std::string Id = "bench_download_" + std::to_string(getpid());

  Setup() {
#ifndef KV_WEB_STUB_PATH
    Error = "web stand-in not built";
    return;
#else
    const std::string conninfo = ConnInfo();
    if (conninfo.empty()) {
      Error = "no test server (KV_TEST_PG* not set)";
      return;
    }
    EnsureApplication();
    Conn = PQconnectdb(conninfo.c_str());
    // A failed connect still yields a PGconn holding the message, so Conn stays set and the
    // destructor finishes it.
    if (PQstatus(Conn) != CONNECTION_OK) {
      Error = PQerrorMessage(Conn);
      return;
    }
    Web = std::make_unique<QProcess>();
    Web->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Port 0 lets the system choose a free port, so the number has to be read back from the
    // server's standard output; its error output goes straight to this process's.
    Web->start(QStringLiteral(KV_WEB_STUB_PATH),
               {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--conninfo"),
                QString::fromStdString(conninfo)});
    if (!Web->waitForStarted(10000)) {
      Error = "web stand-in did not start";
      return;
    }
    QByteArray out;
    // The announcement may arrive in pieces, so reading goes on until a line end; each wait gives
    // up after 10 seconds.
    while (!out.contains('\n') && Web->waitForReadyRead(10000))
      out += Web->readAllStandardOutput();
    // "listening 40123" splits into two words, the second of which becomes the port in BaseUrl.
    // Any other form is reported together with the text received.
    const QList<QByteArray> words = out.trimmed().split(' ');
    if (words.size() != 2 || words[0] != "listening") {
      Error = "web stand-in did not listen: " + out.toStdString();
      return;
    }
    BaseUrl = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(words[1]);
#endif
  }

  // Made by the server, so this process never holds the 100 MB itself.
  bool StoreFile() {
    // The 32 hex digits decode to 16 bytes, so 104,857,600 / 16 = 6,553,600 repeats give exactly
    // kSize bytes.
    const std::string sql = "INSERT INTO sh_web.tbl_temp_files (id, content) VALUES ('" + Id +
                            "', decode(repeat('00112233445566778899aabbccddeeff', " + std::to_string(kSize / 16) +
                            "), 'hex'))";
    PGresult* r = PQexec(Conn, sql.c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok)
      Error = PQresultErrorMessage(r);
    PQclear(r);
    return ok;
  }

  ~Setup() {
    // Conn and Web are tested separately because the constructor can return before either exists.
    if (Conn) {
      const std::string sql = "DELETE FROM sh_web.tbl_temp_files WHERE id = '" + Id + "'";
      PQclear(PQexec(Conn, sql.c_str()));
      PQfinish(Conn);
    }
    if (Web) {
      Web->terminate();
      if (!Web->waitForFinished(5000))
        Web->kill();
    }
  }
};

void RunDownload(benchmark::State& state, bool stored) {
  Setup setup;
  // The return value is not needed here: a failed insert fills Error, which the next check reads.
  if (setup.Error.empty() && stored)
    setup.StoreFile();
  if (!setup.Error.empty()) {
    state.SkipWithError(setup.Error.c_str());
    return;
  }
  const QString url = stored ? setup.BaseUrl + QStringLiteral("/rudoded-war/getreport/tempFile?id=") +
                                   QString::fromStdString(setup.Id)
                             : setup.BaseUrl + QStringLiteral("/rudoded-war/getreport/tempFile?id=x&kv_size=") +
                                   QString::number(kSize);
  QTemporaryDir dir;
  // The peak is a process-wide high-water mark that does not fall, so this counts only growth
  // beyond what earlier work reached. The second benchmark starts from the peak the first one
  // left, and a result of 0 means that peak was not exceeded.
  const int64_t rssBefore = PeakRssKb();
  int64_t bytes = 0;
  for (auto _ : state) {
    TkvHTTPFile download;
    download.SetURL(url);
    download.SetLocalFile(dir.filePath(QStringLiteral("video.mp4")));
    download.Start();
    download.Wait();
    // The size is compared as well as the result code, so a body of another length is not counted
    // as 100 MB of throughput.
    if (download.ResultCode() != TkvHTTPFile::hrSuccess || download.Received() != kSize) {
      state.SkipWithError(download.ErrorText().toStdString().c_str());
      return;
    }
    bytes += kSize;
  }
  state.SetBytesProcessed(bytes);
  // kIsRate divides by the elapsed time: three downloads make 300 MB, which over 6 seconds is
  // reported as 50.
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) / (1024.0 * 1024.0),
                                              benchmark::Counter::kIsRate);
  state.counters["peak_rss_growth_MB"] = static_cast<double>(PeakRssKb() - rssBefore) / 1024.0;
}

void BM_DownloadStored100MB(benchmark::State& state) { RunDownload(state, true); }
void BM_DownloadGenerated100MB(benchmark::State& state) { RunDownload(state, false); }

}  // namespace kv_bench_download

// Real time is used because CPU time would leave out the waiting for the server and the disk.
BENCHMARK(kv_bench_download::BM_DownloadGenerated100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(kv_bench_download::BM_DownloadStored100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
