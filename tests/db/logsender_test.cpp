// The error log's sender against the stand-in server: draining the folder in cycles and
// batches, damaged records, refused batches and stopping the thread.

#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <chrono>
#include <memory>
#include <thread>

#include "core/kv_log.h"
#include "core/kv_logrecord.h"
#include "db/kv_connection.h"
#include "db/kv_logthread.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"

namespace {

class LogSenderTest : public kvtest::DbTest {
 protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(FDir.isValid());
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-logsender-%1").arg(getpid()));
    FLog = std::make_unique<TkvLog>(FDir.path() + QStringLiteral("/Log"));
    FLog->SetConnection(FConnection.get());
    FLog->SetUserId(QStringLiteral("9d0c1a52-7a55-4c44-a7a3-3b1b1b1b0001"));
    // Rows of this test carry its own tag in id_calc.
    FTag = QUuid::createUuid().toString(QUuid::WithoutBraces);
    FConnection->OnLogQuery = [this](TkvCustomQuery*, const QString& sql) {
      std::lock_guard<std::mutex> guard(FSqlLock);
      FSql.append(sql);
    };
  }
  void TearDown() override {
    if (FConn && !FTag.isEmpty())
      Scalar("DELETE FROM sh_systems.tbl_kv_sys_error_log WHERE id_calc = '" + FTag.toStdString() + "'");
    FLog.reset();
    FConnection.reset();
    SetKvLogSenderFactory({});
    kvtest::DbTest::TearDown();
  }

  int ServerRows(const QString& extra = QString()) {
    return std::stoi(Scalar("SELECT count(*) FROM sh_systems.tbl_kv_sys_error_log WHERE id_calc = '" +
                            FTag.toStdString() + "'" + extra.toStdString()));
  }
  QStringList PendingFiles() const {
    return QDir(FLog->LogFolder()).entryList({QStringLiteral("*.kvl")}, QDir::Files, QDir::Name);
  }
  QStringList Batches() {
    std::lock_guard<std::mutex> guard(FSqlLock);
    return FSql;
  }
  void WriteRaw(const QString& name, const QByteArray& bytes) {
    QFile f(FLog->LogFolder() + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  QByteArray RecordBytes(const QString& message) {
    TkvLogRecord r;
    r.IdCalc = FTag;
    r.Message = message;
    QTemporaryDir dir;
    QFile f(dir.path() + QStringLiteral("/r"));
    EXPECT_TRUE(f.open(QIODevice::ReadWrite));
    r.WriteTo(&f);
    f.seek(0);
    return f.readAll();
  }

  // Statements of a batch text (lines end with CR LF).
  static QStringList StatementsOf(const QString& batch) {
    QStringList lines = batch.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
  }

  QTemporaryDir FDir;
  std::unique_ptr<TkvConnection> FConnection;
  std::unique_ptr<TkvLog> FLog;
  QString FTag;
  std::mutex FSqlLock;
  QStringList FSql;
};

TEST_F(LogSenderTest, DrainsTheFolderInCyclesOfAtMostAHundredAndBatchesOfTheTextLimit) {
  for (int i = 0; i < 250; ++i)
    FLog->Write(FTag, QStringLiteral("par %1").arg(i), QStringLiteral("SELECT 'x';"),
                QStringLiteral("Сообщение %1 с 'кавычкой' и \\").arg(i), i % 2 ? QStringLiteral("sub") : QString());
  ASSERT_EQ(PendingFiles().size(), 250);

  const TkvLogPassStats stats = TkvLogThread::SendPass(*FLog);
  EXPECT_TRUE(stats.Connected);
  EXPECT_EQ(stats.Cycles, 3);
  EXPECT_EQ(stats.FailedBatches, 0);
  EXPECT_EQ(stats.Sent, 250);
  EXPECT_EQ(stats.Deleted, 250);
  EXPECT_TRUE(PendingFiles().isEmpty());
  EXPECT_EQ(ServerRows(), 250);
  EXPECT_EQ(ServerRows(QStringLiteral(" AND message = 'Сообщение 17 с ''кавычкой'' и \\' AND par = 'par 17'"
                                      " AND subpar = 'sub' AND sql_text = 'SELECT ''x'';'"
                                      " AND id_user = '9d0c1a52-7a55-4c44-a7a3-3b1b1b1b0001'")),
            1);
  // an empty text travels as NULL
  EXPECT_EQ(ServerRows(QStringLiteral(" AND par = 'par 16' AND subpar IS NULL")), 1);

  // Every batch ends with the statement that brings it to the limit, unless its cycle
  // ran out of records first; no cycle's batch holds more than 100 statements.
  const QStringList batches = Batches();
  ASSERT_EQ(batches.size(), stats.Batches);
  int statements = 0, shortBatches = 0;
  for (const QString& batch : batches) {
    const QStringList lines = StatementsOf(batch);
    ASSERT_FALSE(lines.isEmpty());
    qsizetype total = 0;
    for (const QString& line : lines) {
      EXPECT_TRUE(line.startsWith(QStringLiteral("SELECT  sh_systems.fn_kv_sys_error_log_i('"))) << line.left(80).toStdString();
      EXPECT_LT(total, TkvLog::BatchTextLength);  // the limit was not reached before this one
      total += line.size();
    }
    if (total < TkvLog::BatchTextLength) ++shortBatches;
    statements += lines.size();
  }
  EXPECT_EQ(statements, 250);
  EXPECT_LE(shortBatches, 3);  // at most the last batch of each cycle
  EXPECT_GE(stats.Batches, 5);  // 100 statements of ~190 characters need two batches
}

TEST_F(LogSenderTest, DamagedForeignAndEmptyRecordsAreDeletedWithoutAStatement) {
  FLog->Write(FTag, QString(), QString(), QStringLiteral("Годная запись"));
  const QByteArray good = RecordBytes(QStringLiteral("Ещё одна"));
  WriteRaw(QStringLiteral("garbage.kvl"), QByteArray("not a record at all"));
  WriteRaw(QStringLiteral("truncated.kvl"), good.left(good.size() - 3));
  WriteRaw(QStringLiteral("foreign.kvl"), QByteArray::fromHex("0199fcfa02000000") + good.mid(8));  // version 2
  WriteRaw(QStringLiteral("empty-message.kvl"), RecordBytes(QString()));
  WriteRaw(QStringLiteral("empty.kvl"), QByteArray());
  WriteRaw(QStringLiteral("other.txt"), good);  // not a record file: untouched
  ASSERT_EQ(PendingFiles().size(), 6);

  const TkvLogPassStats stats = TkvLogThread::SendPass(*FLog);
  EXPECT_EQ(stats.Batches, 1);
  EXPECT_EQ(stats.Sent, 6);
  EXPECT_TRUE(PendingFiles().isEmpty());
  EXPECT_TRUE(QFile::exists(FLog->LogFolder() + QStringLiteral("other.txt")));
  EXPECT_EQ(ServerRows(), 1);
  ASSERT_EQ(Batches().size(), 1);
  EXPECT_EQ(StatementsOf(Batches().first()).size(), 1);
}

TEST_F(LogSenderTest, ARefusedBatchKeepsItsFilesIsNotRetriedInThePassAndTheOthersAreSent) {
  // Each statement is longer than the batch limit, so each goes alone.
  const QString filler(TkvLog::BatchTextLength + 100, QLatin1Char('x'));
  for (int i = 0; i < 5; ++i)
    FLog->Write(FTag, QString::number(i), QString(),
                (i == 2 ? QStringLiteral("KV_LOG_REFUSED ") : QString()) + filler + QString::number(i));
  ASSERT_EQ(PendingFiles().size(), 5);

  const TkvLogPassStats stats = TkvLogThread::SendPass(*FLog);
  EXPECT_EQ(stats.Batches, 5);
  EXPECT_EQ(stats.FailedBatches, 1);
  EXPECT_EQ(stats.Cycles, 1);  // the second cycle found only the refused file, on the skip list
  EXPECT_EQ(ServerRows(), 4);
  EXPECT_EQ(ServerRows(QStringLiteral(" AND par = '2'")), 0);
  ASSERT_EQ(PendingFiles().size(), 1);
  int refusedTries = 0;
  for (const QString& batch : Batches()) {
    EXPECT_EQ(StatementsOf(batch).size(), 1);
    if (batch.contains(QStringLiteral("KV_LOG_REFUSED"))) ++refusedTries;
  }
  EXPECT_EQ(refusedTries, 1);

  // The next pass tries it again (and the server refuses again).
  const TkvLogPassStats again = TkvLogThread::SendPass(*FLog);
  EXPECT_EQ(again.Batches, 1);
  EXPECT_EQ(again.FailedBatches, 1);
  EXPECT_EQ(PendingFiles().size(), 1);
}

TEST_F(LogSenderTest, ARefusedRecordDoesNotHoldBackTheOthersOfItsBatch) {
  // Small records share one batch; the server rolls the whole batch back for one
  // refusal, so the sender tries them one by one and only the refused file stays.
  for (int i = 0; i < 3; ++i)
    FLog->Write(FTag, QString::number(i), QString(), i == 1 ? QStringLiteral("KV_LOG_REFUSED") : QStringLiteral("ok"));
  const TkvLogPassStats stats = TkvLogThread::SendPass(*FLog);
  EXPECT_EQ(stats.Batches, 1);
  EXPECT_EQ(stats.FailedBatches, 1);
  EXPECT_EQ(ServerRows(), 2);
  EXPECT_EQ(ServerRows(QStringLiteral(" AND par = '1'")), 0);
  ASSERT_EQ(PendingFiles().size(), 1);
  EXPECT_EQ(Batches().size(), 4);  // the batch, then each statement alone
  EXPECT_EQ(StatementsOf(Batches().first()).size(), 3);
}

TEST_F(LogSenderTest, UnreachableServerEndsThePassAndKeepsTheFiles) {
  FConnection->SetHost(QStringLiteral("127.0.0.1"));
  FConnection->SetPort(1);
  FLog->Write(FTag, QString(), QString(), QStringLiteral("stays"));
  const TkvLogPassStats stats = TkvLogThread::SendPass(*FLog);
  EXPECT_FALSE(stats.Connected);
  EXPECT_EQ(stats.Cycles, 0);
  EXPECT_EQ(PendingFiles().size(), 1);
}

TEST_F(LogSenderTest, ThreadSendsAtOnceWakesEarlyAndStopsAtOnceWhileWaiting) {
  FLog->Write(FTag, QString(), QString(), QStringLiteral("first"));
  auto thread = std::make_unique<TkvLogThread>(*FLog);
  ASSERT_TRUE(thread->WaitForPasses(1, 30000));
  EXPECT_TRUE(PendingFiles().isEmpty());
  EXPECT_EQ(ServerRows(), 1);

  FLog->Write(FTag, QString(), QString(), QStringLiteral("second"));
  thread->Wake();
  ASSERT_TRUE(thread->WaitForPasses(2, 30000));
  EXPECT_EQ(ServerRows(), 2);

  // now waiting for ten minutes
  QElapsedTimer timer;
  timer.start();
  thread.reset();
  EXPECT_LT(timer.elapsed(), 2000);
}

TEST_F(LogSenderTest, SwitchingTheLogOnAndOffRunsAndStopsTheInstalledSender) {
  InstallKvLogSender();
  FLog->Write(FTag, QString(), QString(), QStringLiteral("через SetActive"));
  FLog->SetActive(true);
  EXPECT_TRUE(FLog->Active());
  for (int i = 0; i < 300 && ServerRows() < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(ServerRows(), 1);
  QElapsedTimer timer;
  timer.start();
  FLog->SetActive(false);
  EXPECT_LT(timer.elapsed(), 2000);
  EXPECT_FALSE(FLog->Active());
  EXPECT_TRUE(PendingFiles().isEmpty());
}

TEST_F(LogSenderTest, TerminatedBeforeThePassSendsNothing) {
  FLog->Write(FTag, QString(), QString(), QStringLiteral("later"));
  const TkvLogPassStats stats = TkvLogThread::SendPass(*FLog, [] { return true; });
  EXPECT_EQ(stats.Cycles, 0);
  EXPECT_EQ(PendingFiles().size(), 1);
}

}  // namespace
