/*
 * Runs the web server program as a child process for a test and builds SQL that prepares rows for
 * it. Start launches the program, waits for the line that names its port and stores that port,
 * from which BaseUrl makes the address, so Start must succeed before the address is of use. The
 * child's error output goes to a temporary log that both a failed Start and the destructor quote.
 * The SQL builders only return text; the caller runs it.
 */
#include "support/kv_web_stub.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>

namespace kvtest {

namespace kv_web_stub_impl {

QString ReadLog(QTemporaryFile* log) {
  if (!log) return {};
  QFile f(log->fileName());
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll()).trimmed();
}

}  // namespace kv_web_stub_impl

QString WebStubPath() { return QStringLiteral(KV_WEB_STUB_PATH); }

// the web application is the server's: it reads what the client role may not
WebStub::WebStub(const DbParams& params, bool testHooks) : FParams(params.AsOwner()), FTestHooks(testHooks) {}

// Asks with SIGTERM first and kills after 10 s. A kill also counts as a failed ending, so the log
// is printed then too.
WebStub::~WebStub() {
  if (!FProcess) return;
  if (FProcess->state() != QProcess::NotRunning) {
    FProcess->terminate();
    if (!FProcess->waitForFinished(10000)) {
      std::fprintf(stderr, "WebStub: rudoded-web did not end on SIGTERM, killed\n");
      FProcess->kill();
      FProcess->waitForFinished(5000);
    }
  }
  // A failed ending (a crash, a sanitizer report) must not pass unseen.
  if (!FStartFailed && (FProcess->exitStatus() != QProcess::NormalExit || FProcess->exitCode() != 0))
    std::fprintf(stderr, "WebStub: rudoded-web ended with code %d:\n%s\n", FProcess->exitCode(),
                 qPrintable(kv_web_stub_impl::ReadLog(FLog.get())));
}

bool WebStub::Start(QString* error) {
  // Reads the log before killing the child, and sets FStartFailed so that the destructor does not
  // report this kill a second time.
  auto fail = [&](const QString& why) {
    FStartFailed = true;
    if (error) {
      const QString log = kv_web_stub_impl::ReadLog(FLog.get());
      *error = log.isEmpty() ? why : why + QStringLiteral(": ") + log;
    }
    if (FProcess && FProcess->state() != QProcess::NotRunning) {
      FProcess->kill();
      FProcess->waitForFinished(5000);
    }
    return false;
  };
  // A repeated call while the child runs keeps the same process and port.
  if (FPort > 0 && FProcess && FProcess->state() == QProcess::Running) return true;

  FStartFailed = false;
  FLog = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/kv_web_stub_XXXXXX.log"));
  if (!FLog->open()) return fail(QStringLiteral("cannot make the log file"));
  FProcess = std::make_unique<QProcess>();
  FProcess->setProgram(WebStubPath());
  // a test process that ends without its destructors (a sanitizer's halt, a crash, a
  // kill) takes the stub with it: no test leaves a process behind
  const pid_t owner = ::getpid();
  FProcess->setChildProcessModifier([owner] {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may die between the fork and the prctl call, and then no death signal would come;
    // a changed parent id reveals that.
    if (::getppid() != owner) ::_exit(1);
  });
  QStringList arguments{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--conninfo"),
                        QString::fromStdString(FParams.ConnInfo())};
  if (FTestHooks) arguments << QStringLiteral("--test-hooks");
  FProcess->setArguments(arguments);
  // Keeps error output apart from standard output, whose first line must be the port announcement.
  FProcess->setStandardErrorFile(FLog->fileName());
  FProcess->start();
  if (!FProcess->waitForStarted(10000)) return fail(QStringLiteral("cannot start ") + WebStubPath());

  const QDeadlineTimer deadline(10000);
  // Waits for a whole line, so a port number that arrives in pieces is not read half.
  while (!FProcess->canReadLine()) {
    if (FProcess->state() == QProcess::NotRunning) return fail(QStringLiteral("rudoded-web ended before listening"));
    if (deadline.hasExpired()) return fail(QStringLiteral("rudoded-web did not listen within 10 s"));
    FProcess->waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
  }
  const QString line = QString::fromUtf8(FProcess->readLine()).trimmed();
  bool ok = false;
  // "listening " is 10 characters long, so "listening 43127" gives 43127; any other text leaves ok
  // false and fails the start.
  const int port = line.startsWith(QStringLiteral("listening ")) ? line.mid(10).toInt(&ok) : 0;
  if (!ok || port <= 0) return fail(QStringLiteral("unexpected first line of rudoded-web: ") + line);
  FPort = port;
  return true;
}

namespace kv_web_stub_impl {

// The calculation entry, made unless there, then the statement.
std::string WithEntry(const std::string& fileId, const std::string& insert) {
  // PostgreSQL runs the INSERT inside WITH even though nothing reads f, so one statement makes
  // both rows, and an entry already there is left as it is.
  return "WITH f AS (INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type) VALUES ('" + fileId +
         "', '" + fileId + "', 'web', 3) ON CONFLICT (id) DO NOTHING) " + insert;
}

}  // namespace kv_web_stub_impl

std::string WebReportOrderSQL(const std::string& fileId, const std::string& reportId) {
  return kv_web_stub_impl::WithEntry(
      fileId, "INSERT INTO sh_systems.tbl_files_report_options_s (id, id_user_owner, id_file) VALUES ('" + reportId +
                  "', '" + fileId + "', '" + fileId + "') ON CONFLICT (id) DO NOTHING");
}

std::string WebTempFileSQL(const std::string& fileId, const std::string& tempId) {
  // The id is cut to 64 characters: a temp id of 70 is stored, and must be looked up, by its first
  // 64.
  return kv_web_stub_impl::WithEntry(fileId, "INSERT INTO sh_web.tbl_video_files (id, id_calc) VALUES (left('" +
                                                 tempId + "', 64), '" + fileId + "') ON CONFLICT (id) DO NOTHING");
}

qint64 WebStub::ProcessId() const { return FProcess ? FProcess->processId() : 0; }

QString WebStub::BaseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(FPort); }

int WebStub::Port() const { return FPort; }

}  // namespace kvtest
