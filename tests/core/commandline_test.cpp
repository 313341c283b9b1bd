/*
 * Tests how command line arguments become calls on a target object, and how the process is ended
 * at once. Parsing runs inside the test program against a target that writes its calls into a
 * list, so both the calls and their order are compared. Ending the process would take the test
 * program with it, so that part starts the same program again as a child. The mode and the path of
 * a marker file travel in environment variables, and the parent judges the exit code and what the
 * marker holds.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>

#include "core/kv_commandline.h"
#include "platform/sysutils.h"

namespace commandline_test {

// Records every call as one line.
class RecordingTarget : public TkvCommandLineTarget {
 public:
  void RunUpdatePreparation() override {
    // Recorded before the throw, so the list shows the call even when it fails.
    Calls << QStringLiteral("RunUpdatePreparation");
    if (FailPreparation) throw Exception(QStringLiteral("Не установлен метод подготовки обновлений"));
  }
  // The bool is printed as 1 or 0, hence expected lines such as SetOffline(1) and
  // SetAutoUpdate(0).
  void SetOfflineDirect(bool value) override { Calls << QStringLiteral("SetOfflineDirect(%1)").arg(value); }
  void SetOfflineFile(const QString& fileName) override { Calls << QStringLiteral("SetOfflineFile(%1)").arg(fileName); }
  void SetOffline(bool value) override { Calls << QStringLiteral("SetOffline(%1)").arg(value); }
  void SetAutoUpdate(bool value) override { Calls << QStringLiteral("SetAutoUpdate(%1)").arg(value); }
  // Returns to the parser, unlike the real ending, so any call made after it would show up in the
  // list.
  void TerminateNow() override { Calls << QStringLiteral("TerminateNow"); }

  QStringList Calls;
  bool FailPreparation = false;
};

// The real ending, as the application object does it.
class TerminatingTarget : public RecordingTarget {
 public:
  // The marker is closed when it goes out of scope, so its text is written out before TerminateNow
  // ends the process.
  void RunUpdatePreparation() override {
    QFile marker(qEnvironmentVariable("KV_CMDLINE_MARKER"));
    if (marker.open(QIODevice::WriteOnly)) marker.write("prepared");
  }
  void TerminateNow() override { KvTerminateProcess(0); }
};

// Writes the marker from an exit handler: must not run when the process is terminated.
void MarkNormalExit() {
  QFile marker(qEnvironmentVariable("KV_CMDLINE_MARKER"));
  // Appends, so a handler that ran after the preparation would leave "prepared+atexit" and not
  // hide the first part.
  if (marker.open(QIODevice::Append)) marker.write("+atexit");
}

}  // namespace commandline_test

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    FFile = FDir.filePath(QStringLiteral("calc.krrtef"));
    QFile f(FFile);
    // Opening for writing creates the empty file; the cases need one that really exists next to a
    // missing one.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QDir().mkpath(FDir.filePath(QStringLiteral("folder")));
  }
  // Uses a new target for each run, so calls of one case cannot leak into the next.
  QStringList Run(const QStringList& args, const QString& launchDir = QString()) {
    commandline_test::RecordingTarget target;
    ParseCommandLine(args, target, launchDir);
    return target.Calls;
  }
  QTemporaryDir FDir;
  QString FFile;
};

TEST_F(CommandLineTest, SwitchesAndFiles) {
  const QString folder = FDir.filePath(QStringLiteral("folder"));
  const QString missing = FDir.filePath(QStringLiteral("missing.krrtef"));
  const QString offlineFile = QStringLiteral("SetOfflineFile(%1)").arg(FFile);
  struct Case {
    const char* name;
    QStringList args;
    QStringList calls;
  };
  // "--mu" counts only as the first argument and makes the rest ignored. An existing file in first
  // place also wins: FFile, "--disableAU", "--offline" gives just SetOfflineDirect(1) and
  // SetOfflineFile. Otherwise the two switches are found at any position and in any case, and
  // unknown words, folders, missing files and later files are passed over.
  const Case cases[] = {
      {"none", {}, {}},
      {"mu", {QStringLiteral("--mu")}, {QStringLiteral("RunUpdatePreparation"), QStringLiteral("TerminateNow")}},
      {"MU first, rest ignored",
       {QStringLiteral("--MU"), QStringLiteral("--offline")},
       {QStringLiteral("RunUpdatePreparation"), QStringLiteral("TerminateNow")}},
      {"mu later has no effect",
       {QStringLiteral("--offline"), QStringLiteral("--mu")},
       {QStringLiteral("SetOffline(1)")}},
      {"file first wins",
       {FFile, QStringLiteral("--disableAU"), QStringLiteral("--offline")},
       {QStringLiteral("SetOfflineDirect(1)"), offlineFile}},
      {"both switches, any case, any order",
       {QStringLiteral("--DISABLEau"), QStringLiteral("junk"), QStringLiteral("--OffLine")},
       {QStringLiteral("SetAutoUpdate(0)"), QStringLiteral("SetOffline(1)")}},
      {"empty first", {QString(), QStringLiteral("--offline")}, {QStringLiteral("SetOffline(1)")}},
      {"a folder is no file", {folder, QStringLiteral("--disableAU")}, {QStringLiteral("SetAutoUpdate(0)")}},
      {"missing file", {missing, QStringLiteral("--offline")}, {QStringLiteral("SetOffline(1)")}},
      {"file not first", {QStringLiteral("--offline"), FFile}, {QStringLiteral("SetOffline(1)")}},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.args), c.calls) << c.name;
}

// After start-up the current folder is the program's: a relative name on the command
// line must still mean the file in the folder the program was started from.
TEST_F(CommandLineTest, RelativeFileIsTakenFromTheLaunchFolder) {
  EXPECT_EQ(Run({QStringLiteral("calc.krrtef")}, FDir.path()),
            (QStringList{QStringLiteral("SetOfflineDirect(1)"), QStringLiteral("SetOfflineFile(%1)").arg(FFile)}));
  const QString saved = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(FDir.path()));
  // Without a launch folder the name is resolved against the current one, and the leading "./"
  // must be gone from the resulting path.
  const QStringList calls = Run({QStringLiteral("./calc.krrtef")});
  // The current folder belongs to the whole process, so it is put back before the check and before
  // the temporary folder is removed.
  QDir::setCurrent(saved);
  EXPECT_EQ(calls,
            (QStringList{QStringLiteral("SetOfflineDirect(1)"), QStringLiteral("SetOfflineFile(%1)").arg(FFile)}));
}

TEST_F(CommandLineTest, PreparationErrorReachesTheCallerWithoutTerminating) {
  commandline_test::RecordingTarget target;
  target.FailPreparation = true;
  EXPECT_THROW(ParseCommandLine({QStringLiteral("--mu"), QStringLiteral("--offline")}, target), Exception);
  // Neither TerminateNow nor SetOffline may follow: the exception leaves the parser straight after
  // the failed call.
  EXPECT_EQ(target.Calls, QStringList{QStringLiteral("RunUpdatePreparation")});
}

// Runs in a child process started by the tests below; does nothing in a normal run.
TEST(CommandLineChild, Helper) {
  const QString mode = qEnvironmentVariable("KV_CMDLINE_CHILD");
  if (mode.isEmpty()) return;
  // Registered only after the mode check, so a normal test run never gets this handler.
  std::atexit(commandline_test::MarkNormalExit);
  if (mode == QLatin1String("mu")) {
    commandline_test::TerminatingTarget target;
    ParseCommandLine({QStringLiteral("--Mu"), QStringLiteral("--offline")}, target);
  } else if (mode == QLatin1String("terminate")) {
    KvTerminateProcess(0);
  }
  // Runs the exit handlers, and its code 3 cannot be mistaken for the 0 of a termination.
  std::exit(3);  // reached only when nothing ended the process
}

class CommandLineProcessTest : public ::testing::Test {
 protected:
  // Runs the helper in a child; returns its exit code (-1 when it crashed or hung).
  int RunChild(const QString& mode) {
    EXPECT_TRUE(FDir.isValid());
    FMarker = FDir.filePath(QStringLiteral("marker"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KV_CMDLINE_CHILD"), mode);
    env.insert(QStringLiteral("KV_CMDLINE_MARKER"), FMarker);
    child.setProcessEnvironment(env);
    // The filter keeps the child to the helper; without it the child would run the process tests
    // as well and start children of its own.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=CommandLineChild.Helper")});
    // Also false when the child could not be started, which gives -1 too.
    if (!child.waitForFinished(60000)) {
      child.kill();
      child.waitForFinished();
      return -1;
    }
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
  }
  QByteArray Marker() const {
    QFile f(FMarker);
    // A marker that was never written reads as empty, which the terminate test relies on.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QTemporaryDir FDir;
  QString FMarker;
};

TEST_F(CommandLineProcessTest, MuPreparesAndEndsTheProcessWithCodeZero) {
  EXPECT_EQ(RunChild(QStringLiteral("mu")), 0);
  EXPECT_EQ(Marker(), QByteArray("prepared"));  // no exit handler ran
}

TEST_F(CommandLineProcessTest, TerminateEndsAtOnceWithoutFinalisation) {
  EXPECT_EQ(RunChild(QStringLiteral("terminate")), 0);
  EXPECT_EQ(Marker(), QByteArray());
}

// The counter-check for the two tests above: a mode that matches no branch ends normally and the
// handler does write, so a marker without "+atexit" really means that no handler ran.
TEST_F(CommandLineProcessTest, HelperWithoutTerminationWouldExitThree) {
  EXPECT_EQ(RunChild(QStringLiteral("nothing")), 3);
  EXPECT_EQ(Marker(), QByteArray("+atexit"));
}
