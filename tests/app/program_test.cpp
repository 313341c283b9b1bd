// The program starts and stops as a user would see it.

#include <QProcess>

#include <gtest/gtest.h>

namespace {

TEST(Program, VersionPrintsAndExits) {
  QProcess p;
  p.start(QStringLiteral(KV_APP_EXE), {QStringLiteral("--version")});
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0);
  EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
            QStringLiteral("vuveduv-aduzod " KV_VERSION_TEXT));
}

TEST(Program, PlainStartOpensAndClosesCleanly) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("KV_EXIT_AFTER_MS"), QStringLiteral("300"));
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(KV_APP_EXE), {});
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

}  // namespace
