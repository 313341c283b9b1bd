#pragma once
// The sender of the error log: a thread that uploads the log's pending record files
// to the server, deletes what the server accepted and repeats after an interval.
//
// A pass: open the thread's own connection; then, until no file is left, collect up to
// TkvLog::MaxFilesPerCycle files (passing over those that failed in this pass), send
// them in batches of statements that end once their text reaches
// TkvLog::BatchTextLength characters, and delete the files of every accepted batch
// and every damaged record. A refused batch is tried again statement by statement, so
// only the refused records keep their files, for the next pass.

#include <QSet>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/kv_log.h"

class TkvQuery;

// One statement per record; $VALUES$ takes the six texts as literals.
inline const QString sqlLogInsert = QStringLiteral("SELECT  sh_systems.fn_kv_sys_error_log_i($VALUES$);");

// What one pass did (for tests and diagnostics).
struct TkvLogPassStats {
  bool Connected = false;
  int Cycles = 0;        // collection cycles that found files
  int Batches = 0;       // batches executed
  int FailedBatches = 0; // of those, refused or failed
  int Sent = 0;          // records marked sent (accepted or damaged)
  int Deleted = 0;       // files deleted
};

class TkvLogThread : public TkvLogSender {
 public:
  // Starts at once: one pass, then one every intervalMs.
  explicit TkvLogThread(TkvLog& log, int intervalMs = TkvLog::SendIntervalMs);
  // Terminates, wakes and waits for the end.
  ~TkvLogThread() override;
  TkvLogThread(const TkvLogThread&) = delete;
  TkvLogThread& operator=(const TkvLogThread&) = delete;

  void Terminate();
  bool Terminated() const { return FTerminated.load(); }
  // Ends the current wait early: the next pass starts now.
  void Wake();

  int PassCount() const;
  TkvLogPassStats LastPass() const;
  // Waits until at least `count` passes have finished; false on time-out.
  bool WaitForPasses(int count, int timeoutMs) const;

  // One sending pass on the calling thread with the calling thread's connection.
  static TkvLogPassStats SendPass(TkvLog& log, const std::function<bool()>& terminated = {});
  // Sends the records of one collection cycle through the query (see the file comment);
  // marks Sent and Deleted.
  static void SendRecords(std::vector<TkvLogRecord>& records, TkvQuery& query, TkvLogPassStats* stats = nullptr);
  // The statement of one record.
  static QString RecordStatement(const TkvLogRecord& record);

 private:
  void Execute();

  TkvLog& FLog;
  const int FIntervalMs;
  std::atomic<bool> FTerminated{false};
  // the manual-reset event
  mutable std::mutex FLock;
  mutable std::condition_variable FCond;
  bool FSignalled = false;
  int FPassCount = 0;
  TkvLogPassStats FLastPass;
  std::thread FThread;
};

// Makes the log's sender a TkvLogThread; called once by the start-up code.
void InstallKvLogSender();
