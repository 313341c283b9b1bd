// The program starts and stops as a user would see it.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct ProgramRun {
  int exitCode = -1;
  QString out, err;
};

// Runs the program with its files kept out of the real home folder.
ProgramRun RunProgram(const QStringList& args, const QTemporaryDir& home, int exitAfterMs = 300) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  // With a display the offscreen platform makes its GL context through GLX, and the GL driver
  // it loads and unloads again leaves a block the leak checker can no longer name.
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  env.insert(QStringLiteral("KV_EXIT_AFTER_MS"), QString::number(exitAfterMs));
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
  // the program's own folders beside it, not this test process's
  env.remove(QStringLiteral("KV_WORK_ROOT"));
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(KV_APP_EXE), args);
  ProgramRun r;
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

TEST(Program, VersionPrintsAndExits) {
  QTemporaryDir home;
  const ProgramRun r = RunProgram({QStringLiteral("--version")}, home);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.trimmed(), QStringLiteral("vuveduv-aduzod " KV_VERSION_TEXT));
}

// Offline, so that the window shows without a server.
TEST(Program, StartMakesItsFoldersRegistersFileTypesAndClosesCleanly) {
  QTemporaryDir home;
  const ProgramRun r = RunProgram({QStringLiteral("--offline")}, home);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QString data = QFileInfo(QStringLiteral(KV_APP_EXE)).absolutePath() + QStringLiteral("/Data/");
  EXPECT_TRUE(QFileInfo(data + QStringLiteral("Users/AllUsers")).isDir());
  EXPECT_TRUE(QFileInfo(data + QStringLiteral("Index.cif")).isFile());
  QFile placement(data + QStringLiteral("f_kv_MainForm_size"));
  ASSERT_TRUE(placement.open(QIODevice::ReadOnly));
  EXPECT_EQ(placement.size(), 16);
  const QDir apps(home.path() + QStringLiteral("/data/applications"));
  EXPECT_EQ(apps.entryList({QStringLiteral("*.desktop")}, QDir::Files).size(), 2) << apps.path().toStdString();
}

// The offline notice is a page of the program's own folder: the build puts it there.
TEST(Program, TheOfflineNoticeLiesBesideTheProgram) {
  QFile page(QFileInfo(QStringLiteral(KV_APP_EXE)).absolutePath() + QStringLiteral("/Kvm.Omw.html"));
  ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << page.fileName().toStdString();
  const QString html = QString::fromUtf8(page.readAll());
  EXPECT_TRUE(html.contains(QStringLiteral("<h3 id=\"offline-notice\">Автономный режим</h3>"))) << html.toStdString();
}

// Without a login the update files cannot be made: the failure is shown and the program ends.
TEST(Program, UpdatePreparationWithoutALoginIsShownAndTheProgramEnds) {
  QTemporaryDir home;
  const ProgramRun r = RunProgram({QStringLiteral("--MU")}, home);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.err.contains(QStringLiteral("Ошибка создания пользовательских файлов: "))) << r.err.toStdString();
}

// A login form closed at start-up ends the program with code 0; the window never shows.
TEST(Program, LoginClosedAtStartEndsTheProgram) {
  QTemporaryDir home;
  const ProgramRun r = RunProgram({}, home);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
}

}  // namespace
