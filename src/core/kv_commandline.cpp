/*
 * Turns the program's parameters into calls on the target, which holds all resulting state. The
 * checks run in a fixed order, and the first two end the parsing: update preparation, then an
 * existing file, then the free-standing switches.
 */
#include "core/kv_commandline.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdlib>

namespace kv_commandline_impl {

bool IsSwitch(const QString& arg, const QString& name) { return arg.compare(name, Qt::CaseInsensitive) == 0; }

}  // namespace kv_commandline_impl

void ParseCommandLine(const QStringList& args, TkvCommandLineTarget& target, const QString& launchDir) {
  using kv_commandline_impl::IsSwitch;
  if (args.isEmpty()) return;
  const QString& first = args.first();
  if (IsSwitch(first, kvsSwitchPrepareUpdate)) {
    target.RunUpdatePreparation();
    target.TerminateNow();
    // Needed for a target whose TerminateNow returns.
    return;
  }
  if (!first.isEmpty()) {
    // QFileInfo ignores the folder when the parameter is already an absolute path.
    const QFileInfo file(QDir(launchDir.isEmpty() ? QDir::currentPath() : launchDir), first);
    if (file.isFile()) {
      target.SetOfflineDirect(true);
      target.SetOfflineFile(file.absoluteFilePath());
      return;
    }
  }
  // Starts again at the first parameter, which may itself be a switch.
  for (const QString& arg : args) {
    if (IsSwitch(arg, kvsSwitchOffline))
      target.SetOffline(true);
    else if (IsSwitch(arg, kvsSwitchDisableAutoUpdate))
      target.SetAutoUpdate(false);
  }
}

void ParseCommandLine(TkvCommandLineTarget& target, const QString& launchDir) {
  ParseCommandLine(QCoreApplication::arguments().mid(1), target, launchDir);
}

void KvTerminateProcess(int exitCode) { std::_Exit(exitCode); }
