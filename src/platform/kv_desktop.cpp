/*
 * Asks a replaceable probe whether a program opens a MIME type, and runs xdg-mime when no probe is
 * set. A question about a file is first turned into its MIME type and then takes the same path.
 * The probe is shared between threads under gLock.
 */
#include "platform/kv_desktop.h"

#include <QMimeDatabase>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QStandardPaths>

#include <utility>

namespace kv_desktop_impl {

QMutex gLock;
TkvDesktopProbe gProbe;

bool XdgMimeDefault(const QString& mimeType) {
  if (mimeType.isEmpty()) return false;
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
  if (tool.isEmpty()) return false;
  QProcess process;
  process.start(tool, {QStringLiteral("query"), QStringLiteral("default"), mimeType});
  if (!process.waitForFinished(10000)) {
    process.kill();
    process.waitForFinished(1000);
    return false;
  }
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
         !process.readAllStandardOutput().trimmed().isEmpty();
}

}  // namespace kv_desktop_impl

TkvDesktopProbe SetKvDesktopProbe(TkvDesktopProbe probe) {
  QMutexLocker lock(&kv_desktop_impl::gLock);
  std::swap(kv_desktop_impl::gProbe, probe);
  return probe;
}

bool KvDesktopHasProgramFor(const QString& mimeType) {
  TkvDesktopProbe probe;
  {
    // The probe is copied under the lock and called after it, so a slow probe holds nobody up and
    // may itself call SetKvDesktopProbe.
    QMutexLocker lock(&kv_desktop_impl::gLock);
    probe = kv_desktop_impl::gProbe;
  }
  return probe ? probe(mimeType) : kv_desktop_impl::XdgMimeDefault(mimeType);
}

bool KvDesktopHasProgramForFile(const QString& fileName) {
  return KvDesktopHasProgramFor(QMimeDatabase().mimeTypeForFile(fileName).name());
}
