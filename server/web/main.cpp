// rudoded-web --port N --conninfo "<libpq conninfo>" [--verbose] [--test-hooks]
// Serves the reports and temporary files of the sh_web tables on 127.0.0.1 (port 0: any
// free port), prints "listening <port>" once ready and ends on SIGTERM or SIGINT.
// --test-hooks: the kv_* query parameters (delays, statuses, redirects, generated bodies)
// take effect; without it they are ignored, so a served application never obeys them.

#include "kv_web_server.h"

#include <libpq-fe.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

namespace kv_web_main {

int SignalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char c = 1;
  [[maybe_unused]] const ssize_t n = ::write(SignalPipe[1], &c, 1);
}

int Usage() {
  std::fprintf(stderr, "usage: rudoded-web --port N --conninfo \"<libpq conninfo>\" [--verbose] [--test-hooks]\n");
  return 2;
}

}  // namespace kv_web_main

int main(int argc, char** argv) {
  long port = -1;
  QByteArray connInfo;
  bool verbose = false;
  bool testHooks = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--port") == 0 && i + 1 < argc) {
      char* end = nullptr;
      port = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || port < 0 || port > 65535) return kv_web_main::Usage();
    } else if (std::strcmp(a, "--conninfo") == 0 && i + 1 < argc) {
      connInfo = argv[++i];
    } else if (std::strcmp(a, "--verbose") == 0) {
      verbose = true;
    } else if (std::strcmp(a, "--test-hooks") == 0) {
      testHooks = true;
    } else {
      return kv_web_main::Usage();
    }
  }
  if (port < 0) return kv_web_main::Usage();

  std::signal(SIGPIPE, SIG_IGN);
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, kv_web_main::SignalPipe) != 0) {
    std::perror("rudoded-web: socketpair");
    return 1;
  }
  QCoreApplication app(argc, argv);
  QSocketNotifier notifier(kv_web_main::SignalPipe[0], QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
  struct sigaction sa {};
  sa.sa_handler = kv_web_main::OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);

  // A wrong conninfo is better told at once than on the first download.
  PGconn* probe = PQconnectdb(connInfo.constData());
  if (PQstatus(probe) != CONNECTION_OK) {
    std::fprintf(stderr, "rudoded-web: cannot connect to the database: %s", PQerrorMessage(probe));
    PQfinish(probe);
    return 1;
  }
  PQfinish(probe);

  TkvWebServer server(connInfo, verbose, testHooks);
  if (!server.listen(QHostAddress::LocalHost, static_cast<quint16>(port))) {
    std::fprintf(stderr, "rudoded-web: cannot listen on port %ld: %s\n", port, qPrintable(server.errorString()));
    return 1;
  }
  std::printf("listening %d\n", static_cast<int>(server.serverPort()));
  std::fflush(stdout);

  const int rc = app.exec();
  server.Shutdown();
  ::close(kv_web_main::SignalPipe[0]);
  ::close(kv_web_main::SignalPipe[1]);
  return rc;
}
