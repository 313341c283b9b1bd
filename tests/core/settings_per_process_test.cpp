// Test processes keep the program's settings to themselves: two processes of one test program
// that write the same ini key and the same cached placement each read back only their own,
// and a process's folder is gone once it has ended, or, when it could not remove it (a
// crash, a kill), once another test process ends.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdio>

#include <unistd.h>

#include "core/kv_application.h"
#include "core/kv_appparams.h"

namespace {

// The value the child writes; a child reports what it found before writing.
const char* const kChildValueVar = "KV_SETTINGS_TEST_VALUE";
const QString kSection = QStringLiteral("SettingsPerProcess");
const QString kKey = QStringLiteral("Value");
const QString kNothing = QStringLiteral("<none>");

struct TChildReport {
  QString Ini, Placement, DataFolder;
};

TChildReport RunChild(int value) {
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(kChildValueVar), QString::number(value));
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SettingsPerProcess.ChildWritesAndReadsBack")});
  const bool finished = child.waitForFinished(60000);
  const QString output = QString::fromLocal8Bit(child.readAll());
  EXPECT_TRUE(finished);
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("^found ini=(.*) placement=(.*) data=(.*)$"), QRegularExpression::MultilineOption)
          .match(output);
  EXPECT_TRUE(m.hasMatch()) << output.toStdString();
  return {m.captured(1), m.captured(2), m.captured(3)};
}

}  // namespace

TEST(SettingsPerProcess, ChildWritesAndReadsBack) {
  const QString value = qEnvironmentVariable(kChildValueVar);
  if (value.isEmpty()) GTEST_SKIP() << "runs only as a child of TwoProcessesDoNotSeeEachOthersValues";
  TkvApplication* app = KvApplication();
  TkvFormPlacement placement;
  const QString foundPlacement = app->ReadFormPlacement(kSection, placement) ? QString::number(placement.Left) : kNothing;
  std::printf("found ini=%s placement=%s data=%s\n", qPrintable(app->Params()->ReadString(kSection, kKey, kNothing)),
              qPrintable(foundPlacement), qPrintable(app->DataFolder()));
  std::fflush(stdout);
  app->Params()->WriteString(kSection, kKey, value);
  app->SaveFormPlacement(kSection, TkvFormPlacement{value.toInt(), 1, 2, 3, -1});
  EXPECT_EQ(app->Params()->ReadString(kSection, kKey, kNothing), value);
  ASSERT_TRUE(app->ReadFormPlacement(kSection, placement));
  EXPECT_EQ(placement.Left, value.toInt());
  FreeKvApplication();
}

TEST(SettingsPerProcess, TwoProcessesDoNotSeeEachOthersValues) {
  // values of this run only: what an earlier run left cannot pass for them
  const int first = static_cast<int>(QRandomGenerator::global()->bounded(1000000, 2000000));
  const int second = first + 1;
  const TChildReport a = RunChild(first);
  const TChildReport b = RunChild(second);
  // each starts with nothing stored, though the other wrote the same key and entry
  EXPECT_EQ(a.Ini, kNothing);
  EXPECT_EQ(a.Placement, kNothing);
  EXPECT_EQ(b.Ini, kNothing);
  EXPECT_EQ(b.Placement, kNothing);
  // folders of their own, not this process's, and removed when each ended
  const bool ownApp = !KvApplicationIfExists();
  TkvApplication* app = KvApplication();
  EXPECT_NE(a.DataFolder, b.DataFolder);
  for (const QString& folder : {a.DataFolder, b.DataFolder}) {
    EXPECT_NE(folder, app->DataFolder());
    EXPECT_FALSE(QFileInfo::exists(folder)) << folder.toStdString();
  }
  EXPECT_EQ(app->Params()->ReadString(kSection, kKey, kNothing), kNothing);
  TkvFormPlacement placement;
  EXPECT_FALSE(app->ReadFormPlacement(kSection, placement));
  if (ownApp) FreeKvApplication();
}

TEST(SettingsPerProcess, FoldersOfEndedProcessesGoWhenAnotherEnds) {
  const QDir temp(QDir::tempPath());
  const QString suffix = QString::number(QRandomGenerator::global()->generate(), 16);
  // no process has this id (above any pid_max); this process is alive
  const QString ended = temp.filePath(QStringLiteral("kv-work-test_core-2147483600-") + suffix);
  const QString alive = temp.filePath(QStringLiteral("kv-work-test_core-%1-").arg(::getpid()) + suffix);
  const QString other = temp.filePath(QStringLiteral("kv-work-of-another-kind-") + suffix);
  for (const QString& folder : {ended, alive, other}) ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Data")));
  RunChild(1);
  EXPECT_FALSE(QFileInfo::exists(ended));
  EXPECT_TRUE(QFileInfo::exists(alive));
  EXPECT_TRUE(QFileInfo::exists(other));
  for (const QString& folder : {ended, alive, other}) QDir(folder).removeRecursively();
}
