#pragma once
// The web stand-in: each connection is served on a thread of its own with blocking socket
// calls and a database connection of its own, so a slow or stalled client holds up nobody.

#include <QByteArray>
#include <QTcpServer>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TkvWebServer : public QTcpServer {
public:
  // testHooks: obey the tests' kv_* query parameters (ignored otherwise).
  TkvWebServer(QByteArray connInfo, bool verbose, bool testHooks);
  ~TkvWebServer() override;

  // Stops taking connections, tells the sessions to end and waits for them.
  void Shutdown();

protected:
  void incomingConnection(qintptr socketDescriptor) override;

private:
  struct Worker {
    std::thread Thread;
    std::shared_ptr<std::atomic<bool>> Done;
  };
  void ReapFinished();

  QByteArray FConnInfo;
  bool FVerbose;
  bool FTestHooks;
  std::atomic<bool> FStop{false};
  std::mutex FLock;
  std::vector<Worker> FWorkers;
};
