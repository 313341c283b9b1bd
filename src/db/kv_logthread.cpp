#include "db/kv_logthread.h"

#include <chrono>
#include <memory>

#include "db/kv_connection.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"

TkvLogThread::TkvLogThread(TkvLog& log, int intervalMs) : FLog(log), FIntervalMs(intervalMs) {
  FThread = std::thread([this] { Execute(); });
}

TkvLogThread::~TkvLogThread() {
  Terminate();
  if (FThread.joinable()) FThread.join();
}

void TkvLogThread::Terminate() {
  FTerminated.store(true);
  Wake();
}

void TkvLogThread::Wake() {
  {
    std::lock_guard<std::mutex> guard(FLock);
    FSignalled = true;
  }
  FCond.notify_all();
}

int TkvLogThread::PassCount() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FPassCount;
}

TkvLogPassStats TkvLogThread::LastPass() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FLastPass;
}

bool TkvLogThread::WaitForPasses(int count, int timeoutMs) const {
  std::unique_lock<std::mutex> guard(FLock);
  return FCond.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return FPassCount >= count; });
}

void TkvLogThread::Execute() {
  while (!Terminated()) {
    // Reset before the pass rather than before the wait: a wake that comes during the
    // pass then starts the next pass instead of being lost.
    {
      std::lock_guard<std::mutex> guard(FLock);
      FSignalled = false;
    }
    TkvLogPassStats stats;
    try {
      stats = SendPass(FLog, [this] { return Terminated(); });
    } catch (...) {
    }
    {
      std::lock_guard<std::mutex> guard(FLock);
      ++FPassCount;
      FLastPass = stats;
    }
    FCond.notify_all();
    if (Terminated()) break;
    std::unique_lock<std::mutex> guard(FLock);
    // The terminated flag is part of the wait, so a terminate between the check above
    // and this wait is not lost.
    FCond.wait_for(guard, std::chrono::milliseconds(FIntervalMs), [this] { return FSignalled || Terminated(); });
  }
}

QString TkvLogThread::RecordStatement(const TkvLogRecord& record) {
  TkvDBFields fields;
  fields.SetText(QStringLiteral("id_user"), record.IdUser);
  fields.SetText(QStringLiteral("id_calc"), record.IdCalc);
  fields.SetText(QStringLiteral("par"), record.Par);
  fields.SetText(QStringLiteral("subpar"), record.Subpar);
  fields.SetText(QStringLiteral("message"), record.Message);
  fields.SetText(QStringLiteral("sql_text"), record.SqlText);
  return ReplaceSQLVariable(sqlLogInsert, sqlvValues, fields.GetValuesText());
}

void TkvLogThread::SendRecords(std::vector<TkvLogRecord>& records, TkvQuery& query, TkvLogPassStats* stats) {
  const size_t count = records.size();
  size_t first = 0;
  while (first < count) {
    query.SQL().clear();
    std::vector<size_t> statementOf;  // record index of each statement
    qsizetype total = 0;
    size_t last = first;
    for (; last < count; ++last) {
      TkvLogRecord& record = records[last];
      if (!record.LoadFile() || record.Message.isEmpty()) {
        // damaged or foreign: nothing to send, the file goes
        record.Sent = true;
        continue;
      }
      const QString statement = RecordStatement(record);
      query.SQL().append(statement);
      statementOf.push_back(last);
      total += statement.size();
      if (total >= TkvLog::BatchTextLength) break;
    }
    if (last == count) --last;
    if (!query.SQL().isEmpty()) {
      bool ok = false;
      try {
        ok = query.Open();
      } catch (...) {
        ok = false;
      }
      query.CloseResult();
      if (stats) {
        ++stats->Batches;
        if (!ok) ++stats->FailedBatches;
      }
      if (ok) {
        for (size_t i = first; i <= last; ++i) records[i].Sent = true;
      } else if (statementOf.size() > 1) {
        // One refused record must not hold its batch back on every pass: the batch ran
        // as one transaction, so try its statements one by one and keep only the refused.
        const QStringList statements = query.SQL();
        for (int i = 0; i < statements.size(); ++i) {
          query.SQL() = QStringList{statements[i]};
          bool one = false;
          try {
            one = query.Open();
          } catch (...) {
            one = false;
          }
          query.CloseResult();
          if (one) records[statementOf[static_cast<size_t>(i)]].Sent = true;
        }
      }
    }
    first = last + 1;
  }
  query.SQL().clear();
  for (TkvLogRecord& record : records) {
    if (!record.Sent) continue;
    if (stats) ++stats->Sent;
    if (record.DeleteFile() && stats) ++stats->Deleted;
  }
}

TkvLogPassStats TkvLogThread::SendPass(TkvLog& log, const std::function<bool()>& terminated) {
  TkvLogPassStats stats;
  TkvConnection* connection = log.Connection();
  if (!connection) return stats;
  try {
    // Silent: a worker must not fire the connection's events, which belong to the main thread.
    if (!connection->Connect(true, TkvConnection::DefaultLifetime, false, nullptr)) return stats;
  } catch (...) {
    return stats;
  }
  stats.Connected = true;
  try {
    TkvQuery query(nullptr, connection);
    query.AutoConnect = false;
    query.OnError = [](QObject*, const QString&) {};
    QSet<QString> skip;
    while (!(terminated && terminated())) {
      std::vector<TkvLogRecord> records = log.CollectFiles(skip, TkvLog::MaxFilesPerCycle, terminated);
      if (records.empty()) break;
      ++stats.Cycles;
      SendRecords(records, query, &stats);
      for (const TkvLogRecord& record : records)
        if (!record.Deleted) skip.insert(record.FileName);
    }
  } catch (...) {
  }
  return stats;
}

void InstallKvLogSender() {
  SetKvLogSenderFactory([](TkvLog& log) -> std::unique_ptr<TkvLogSender> { return std::make_unique<TkvLogThread>(log); });
}
