/*
 * Runs an external program on a saved file and turns its exit code and output into test
 * expectations, so a missing tool or a run past 60 seconds is reported as a failure and does not
 * throw.
 */
#pragma once
// qpdf and poppler-utils run on saved files: the test machines install both.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace pdf_test_tools {

struct TToolRun {
  // Stays -1 when the program is not found, so a caller that compares it with 0 fails as well.
  int ExitCode = -1;
  QByteArray Output;
  QByteArray Errors;
};

inline TToolRun RunTool(const QString& name, const QStringList& arguments) {
  TToolRun run;
  const QString program = QStandardPaths::findExecutable(name);
  EXPECT_FALSE(program.isEmpty()) << name.toStdString() << " not found";
  if (program.isEmpty()) return run;
  QProcess process;
  process.start(program, arguments);
  EXPECT_TRUE(process.waitForFinished(60000));
  run.ExitCode = process.exitCode();
  run.Output = process.readAllStandardOutput();
  run.Errors = process.readAllStandardError();
  return run;
}

inline void ExpectQpdfCheck(const QString& file) {
  const TToolRun run = RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), file});
  // Both streams are searched as one, so a text is found whichever of them carries it.
  const QByteArray output = run.Output + run.Errors;
  EXPECT_EQ(run.ExitCode, 0) << output.constData();
  EXPECT_TRUE(output.contains("No syntax or stream encoding errors found")) << output.constData();
  EXPECT_FALSE(output.contains("WARNING")) << output.constData();
}

}  // namespace pdf_test_tools
