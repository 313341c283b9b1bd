#pragma once
// The knowledge-base workspace's background loader: one thread loads queued tables one
// at a time (the label lists of the current entries), so moving through a list never
// waits for the database. Its queue and current table are guarded by one lock, never
// held while a table loads; the loader sleeps on a condition while the queue is empty.

#include <QString>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

class TkvConnection;
class TkvTable;

struct TLoaderItem {
  QString Group;
  TkvTable* Table = nullptr;  // not owned
};

class TDownloadTablesThread {
public:
  // Raises "Для загрузчика таблиц не указан объект соединения." without a connection.
  explicit TDownloadTablesThread(TkvConnection* connection);
  // Clear, then ends the thread; hand-offs of a running load are served meanwhile.
  ~TDownloadTablesThread();
  TDownloadTablesThread(const TDownloadTablesThread&) = delete;
  TDownloadTablesThread& operator=(const TDownloadTablesThread&) = delete;

  TkvConnection* Connection() const { return FConnection; }

  // Queues the table; true when a new entry was made. Nothing for a null table or one
  // loading now; an urgent request for a queued table moves it to the front.
  bool Enqueue(TkvTable* table, bool urgent, const QString& group);
  // Drops every queued entry of the group (exact text), from the end of the queue; the
  // table loading now is left alone.
  void RemoveGroup(const QString& group);
  // Drops every queued entry, then waits for the running load.
  void Clear();
  // Waits until the table (null: any table) is not being loaded, serving the main
  // thread's hand-offs meanwhile.
  void WaitForTable(TkvTable* table);
  // Before a table is freed: its queued entries dropped and its load waited for.
  void Release(TkvTable* table);
  // Release on every loader alive (main thread): a table's owner calls it before freeing
  // a table some loader may hold.
  static void ReleaseEverywhere(TkvTable* table);

  // The queue's tables in loading order and the table loading now (null when idle).
  std::deque<TLoaderItem> Queue() const;
  TkvTable* Current() const;

private:
  void Execute();
  bool IsCurrent(TkvTable* table) const;

  TkvConnection* FConnection;
  mutable std::mutex FLock;
  std::condition_variable FWake;
  std::deque<std::unique_ptr<TLoaderItem>> FQueue;
  TkvTable* FCurrent = nullptr;
  bool FTerminated = false;
  std::thread FThread;
};
