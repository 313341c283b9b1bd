// The update installer step:
//   kvupdinst <program executable> <update folder> <list file name> [--pid N]
// Waits until process N (the program that started it) has ended, replaces the program
// folder's files named in the list by their new copies in the update folder, then
// starts the program again. Its log goes to <update folder>/kvupdinst.log.
// Exit codes: 0 done, 1 nothing or not everything replaced, 2 wrong arguments,
// 3 files replaced but the program did not start.

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStringList>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include <signal.h>

#include "core/kv_textutils.h"
#include "db/kv_updatelist.h"

namespace kvupdinst_main {

// How long the program may take to end.
constexpr auto WaitLimit = std::chrono::seconds(120);

bool ProcessAlive(qint64 pid) {
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
  // an ended child nobody has reaped yet still answers
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (stat.open(QIODevice::ReadOnly)) {
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    if (close >= 0 && close + 2 < text.size() && text[close + 2] == 'Z') return false;
  }
  return true;
}

bool WaitForProcess(qint64 pid) {
  const auto until = std::chrono::steady_clock::now() + WaitLimit;
  while (ProcessAlive(pid)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

void WriteLog(const QString& updateFolder, const QStringList& lines, bool failed) {
  QString text;
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
  for (const QString& line : lines) text += stamp + QLatin1Char(' ') + line + QLatin1Char('\n');
  if (failed) std::fputs(text.toLocal8Bit().constData(), stderr);
  if (updateFolder.isEmpty()) return;
  QSaveFile file(WithTrailingSlash(updateFolder) + kvUpdateInstallerLogName);
  if (file.open(QIODevice::WriteOnly)) {
    file.write(text.toUtf8());
    file.commit();
  }
}

}  // namespace kvupdinst_main

int main(int argc, char** argv) {
  using namespace kvupdinst_main;
  QCoreApplication app(argc, argv);
  QStringList positional;
  qint64 waitPid = 0;
  const QStringList args = QCoreApplication::arguments();
  bool argumentsOk = true;
  for (qsizetype i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--pid")) {
      bool ok = false;
      if (i + 1 < args.size()) waitPid = args[++i].toLongLong(&ok);
      argumentsOk = argumentsOk && ok && waitPid > 0;
    } else {
      positional << args[i];
    }
  }
  if (positional.size() != 3 || !argumentsOk) {
    std::fputs("kvupdinst <program executable> <update folder> <list file name> [--pid N]\n", stderr);
    WriteLog(positional.size() >= 2 ? positional[1] : QString(),
             {QStringLiteral("Неверные параметры запуска программы установки обновлений: %1")
                  .arg(args.mid(1).join(QLatin1Char(' ')))},
             true);
    return 2;
  }
  const QString executable = QFileInfo(positional[0]).absoluteFilePath();
  const QString programFolder = QFileInfo(executable).absolutePath() + QLatin1Char('/');
  const QString updateFolder = positional[1];
  QStringList log;
  if (waitPid > 0 && !WaitForProcess(waitPid)) {
    log << QStringLiteral("Программа (процесс %1) не завершилась. Файлы программы не изменены.").arg(waitPid);
    WriteLog(updateFolder, log, true);
    return 1;
  }
  if (!KvInstallUpdateList(programFolder, updateFolder, positional[2], log)) {
    WriteLog(updateFolder, log, true);
    return 1;
  }
  QProcess program;
  program.setProgram(executable);
  program.setWorkingDirectory(programFolder);
  if (!program.startDetached()) {
    log << QStringLiteral("Не удалось запустить программу '%1': %2").arg(executable, program.errorString());
    WriteLog(updateFolder, log, true);
    return 3;
  }
  log << QStringLiteral("Программа '%1' запущена.").arg(executable);
  WriteLog(updateFolder, log, false);
  return 0;
}
