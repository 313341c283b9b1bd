#pragma once
// The program's command line: a calculation file to open offline, "--offline",
// "--disableAU" (no automatic update) and "--mu" (prepare update files, then end).

#include <QString>
#include <QStringList>

inline const QString kvsSwitchPrepareUpdate = QStringLiteral("--mu");
inline const QString kvsSwitchOffline = QStringLiteral("--offline");
inline const QString kvsSwitchDisableAutoUpdate = QStringLiteral("--disableAU");

// What the command line changes; the application object implements it.
class TkvCommandLineTarget {
 public:
  virtual ~TkvCommandLineTarget() = default;
  // May raise; the error reaches ParseCommandLine's caller.
  virtual void RunUpdatePreparation() = 0;
  // Offline mode chosen by a file on the command line, stored without the setter.
  virtual void SetOfflineDirect(bool value) = 0;
  virtual void SetOfflineFile(const QString& fileName) = 0;
  // Offline mode through its setter (clears the online state).
  virtual void SetOffline(bool value) = 0;
  virtual void SetAutoUpdate(bool value) = 0;
  // Ends the process at once with exit code 0; does not return in the program.
  virtual void TerminateNow() = 0;
};

// args: the parameters without the program name. With "--mu" first (any case) the
// update preparation runs and then the target terminates the process. Else a first
// parameter naming an existing file chooses offline mode with that file (as an
// absolute path; a relative one is taken from `launchDir`, default the current
// folder) and nothing else is looked at. Else "--offline" and "--disableAU" count
// anywhere, in any case; other texts are ignored.
void ParseCommandLine(const QStringList& args, TkvCommandLineTarget& target, const QString& launchDir = QString());
// The same over QCoreApplication::arguments() without the program.
void ParseCommandLine(TkvCommandLineTarget& target, const QString& launchDir = QString());

// Ends the process at once: no destructors, no handlers, no buffers flushed.
[[noreturn]] void KvTerminateProcess(int exitCode = 0);
