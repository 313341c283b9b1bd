#pragma once
// Reads a written .xlsx or .docx back through Debian's python3-openpyxl / python3-docx
// (tests/docs/read_xlsx.py, read_docx.py) and checks its parts (check_ooxml.py).

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <gtest/gtest.h>

#include "support/kv_test_env.h"

namespace kvtest_ooxml {

// Debian's python3 carries the readers; another one on PATH may not.
inline QString Python() {
  QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
  if (python.isEmpty()) python = QStandardPaths::findExecutable(QStringLiteral("python3"));
  return python;
}

// What the script prints for the file; an empty object (and a test failure) when it
// cannot run.
inline QJsonObject ReadBack(const QString& script, const QString& fileName) {
  const QString python = Python();
  if (python.isEmpty()) {
    ADD_FAILURE() << "python3 is not available (scripts/install-deps.sh installs it)";
    return {};
  }
  QProcess process;
  process.start(python, {kvtest::SourceDir() + QStringLiteral("/tests/docs/") + script, fileName});
  if (!process.waitForFinished(60000)) {
    ADD_FAILURE() << "the reader did not end";
    return {};
  }
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

inline QJsonObject ReadXlsx(const QString& fileName) { return ReadBack(QStringLiteral("read_xlsx.py"), fileName); }
inline QJsonObject ReadDocx(const QString& fileName) { return ReadBack(QStringLiteral("read_docx.py"), fileName); }

// The parts hold their elements in the order and counts the schemas require.
inline void ExpectValidPackage(const QString& fileName) {
  const QJsonObject result = ReadBack(QStringLiteral("check_ooxml.py"), fileName);
  EXPECT_FALSE(result[QStringLiteral("checked")].toArray().isEmpty());
  EXPECT_EQ(result[QStringLiteral("problems")].toArray(), QJsonArray()) << QJsonDocument(result).toJson().toStdString();
}

// A cell's value as read_xlsx.py gives it ("" for an empty cell).
inline QString XlsxCell(const QJsonObject& book, const QString& ref) {
  return book[QStringLiteral("cells")][ref][QStringLiteral("value")].toString();
}

}  // namespace kvtest_ooxml
