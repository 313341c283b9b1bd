// The messenger: taking over 10,000 polled messages of 1,000 opened dialogs; an empty poll
// cycle of the worker on the stand-in server (reconnect included, KV_TEST_PG* set); a
// conversation of 5,000 messages shown in one page load and one more appended to it.

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <libpq-fe.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "admin/kv_fr_messengerdialogview.h"
#include "admin/kv_messengerthread.h"
#include "core/kv_mainthread.h"
#include "db/kv_connection.h"
#include "ui/kv_htmlview.h"
#include "kv_bench_app.h"

namespace bench_admin_messenger {

// Times three parts of the messenger with its own clock, so that building users, dialogs and
// messages stays out of the figures. Two benches use a connection that leads nowhere and hand the
// messages in directly; the poll bench talks to a real server and is skipped without one. In each,
// the messenger is set up before Start and stopped before it goes out of scope, and its connection
// is declared first so that it is destroyed last. Two fixed user ids decide who sent a message:
// this one is the colleague, the one ending in b1 is the own user.
const QString Other = QStringLiteral("be000000-0000-4000-8000-0000000000b2");

// Only host and port are set, to a loopback port where no database is expected. The caller owns
// the connection and has to keep it while the messenger runs.
std::unique_ptr<TkvConnection> Nowhere() {
  auto c = std::make_unique<TkvConnection>();
  c->SetHost(QStringLiteral("127.0.0.1"));
  c->SetPort(9);
  return c;
}

// Pads n to five digits so the first group has its eight: Guid(1, 42) gives
// be100042-0000-4000-8000-000000000000. From n = 100000 on the group would grow too long.
QString Guid(int kind, int n) { return QStringLiteral("be%1%2-0000-4000-8000-000000000000").arg(kind).arg(n, 5, 10, QLatin1Char('0')); }

// A started messenger (its worker finds no server) with `dialogs` opened dialogs.
void Prepare(TkvMessenger& m, TkvConnection* c, int dialogs) {
  // Connection, user id and login have to be in place before Start. Dialog ids come from Guid(1,
  // i), the same formula NewMessage uses for DialogId, so message and dialog meet by id.
  m.SetConnection(c);
  m.SetUserId(QStringLiteral("be000000-0000-4000-8000-0000000000b1"));
  m.SetLogin(QStringLiteral("bench"));
  m.Start();
  m.ApplyFirstLoad();
  auto* other = new TkvMsgUser();
  other->UserId = Other;
  other->Name = QStringLiteral("colleague");
  m.Users().MergeUser(other);
  for (int i = 0; i < dialogs; ++i) {
    auto* d = new TkvMessageDialog();
    d->Id = Guid(1, i);
    d->Requested = true;
    m.AddDialog(d);
  }
}

// The ids start with be2 and those of the dialogs with be1, so the two never clash. Created moves
// on by 1/86400 per number, one second of a day, which keeps the messages in order. Only the
// colleague's messages come in unread.
TkvMessage* NewMessage(int dialog, int n, bool own) {
  auto* msg = new TkvMessage();
  msg->Id = QStringLiteral("be2%1-0000-4000-8000-000000000000").arg(n, 5, 10, QLatin1Char('0'));
  msg->DialogId = Guid(1, dialog);
  msg->SenderId = own ? QStringLiteral("be000000-0000-4000-8000-0000000000b1") : Other;
  msg->Body = QStringLiteral("Сообщение номер %1: проверьте, пожалуйста, ширину выходов на этаже.").arg(n);
  msg->Type = 3;
  msg->Created = 46000 + n / 86400.0;
  msg->Readed = own;
  return msg;
}

void BM_ApplyMessages(benchmark::State& state) {
  kvbench::OffscreenApp();
  for (auto _ : state) {
    auto c = Nowhere();
    TkvMessenger m;
    Prepare(m, c.get(), 1000);
    {
      // Received is shared with the worker thread, hence the lock. Each dialog gets ten messages:
      // dialog 7 gets numbers 7, 1007 and so on up to 9007. Every third number is the user's own,
      // which leaves 6,666 unread ones.
      std::lock_guard<std::mutex> lock(m.Thread()->Lock);
      for (int i = 0; i < 10000; ++i) m.Thread()->Received.push_back(NewMessage(i % 1000, i, i % 3 == 0));
    }
    QElapsedTimer clock;
    clock.start();
    m.ApplyMessages();
    state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    // An empty queue alone would not show that the messages arrived, so the unread count is
    // checked too. The error does not leave the loop body, so Stop still runs.
    if (!m.Thread()->Received.empty() || m.UnreadCount() == 0) state.SkipWithError("not applied");
    m.Stop();
  }
}
// The round count is fixed because the untimed set-up of each round would otherwise be repeated
// until enough measured time had built up.
BENCHMARK(BM_ApplyMessages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The worker's cycle with nothing new: connect, poll, disconnect.
void BM_EmptyPollCycle(benchmark::State& state) {
  kvbench::OffscreenApp();
  const QByteArray host = qgetenv("KV_TEST_PGHOST");
  if (host.isEmpty()) {
    state.SkipWithError("no stand-in server (KV_TEST_PG*)");
    // After SkipWithError the library runs no rounds of this loop.
    for (auto _ : state) {
    }
    return;
  }
  // a user of the bench's own, made by the schema owner
  const std::string owner = "host=" + host.toStdString() + " port=" + qgetenv("KV_TEST_PGPORT").toStdString() +
                            " dbname=" + qgetenv("KV_TEST_PGDATABASE").toStdString() + " user=" +
                            qgetenv("KV_TEST_PGOWNER").toStdString() + " password=" +
                            qgetenv("KV_TEST_PGOWNERPASSWORD").toStdString();
  PGconn* raw = PQconnectdb(owner.c_str());
  const char* user = "be000000-0000-4000-8000-0000000000b9";
  // The row stays in the table after the run; ON CONFLICT lets the next run find it there. Its id
  // has to equal the one given to SetUserId below.
  PQclear(PQexec(raw, "INSERT INTO sh_admin.tbl_users (id, login) VALUES ('be000000-0000-4000-8000-0000000000b9', "
                      "'bench_messenger') ON CONFLICT DO NOTHING"));
  TkvConnection c;
  c.SetHost(QString::fromUtf8(host));
  c.SetPort(static_cast<uint16_t>(qgetenv("KV_TEST_PGPORT").toInt()));
  c.SetDataBase(QString::fromUtf8(qgetenv("KV_TEST_PGDATABASE")));
  c.SetUserName(QString::fromUtf8(qgetenv("KV_TEST_PGUSER")));
  c.SetPassword(QString::fromUtf8(qgetenv("KV_TEST_PGPASSWORD")));
  TkvMessenger m;
  m.SetConnection(&c);
  m.SetUserId(QString::fromLatin1(user));
  m.SetInactive(true);  // cycles only when woken
  m.Start();
  // The first load has to be over before timing starts, or the first round would include it.
  WaitServing([&m] { return !m.Loading(); }, 15000);
  for (auto _ : state) {
    // The count is taken before WakeUp, so a cycle that ends at once is still noticed.
    const int cycles = m.Thread()->Cycles();
    QElapsedTimer clock;
    clock.start();
    m.WakeUp();
    WaitServing([&m, cycles] { return m.Thread()->Cycles() > cycles; }, 15000);
    state.SetIterationTime(clock.nsecsElapsed() / 1e9);
  }
  m.Stop();
  // the part of it that is the connection alone (authentication included)
  QElapsedTimer connectClock;
  connectClock.start();
  for (int i = 0; i < 10; ++i) {
    c.Connect(true, TkvConnection::DefaultLifetime, false, nullptr);
    c.Disconnect();
  }
  // Nanoseconds over ten rounds: 50,000,000 ns / 1e7 gives 5 ms for one connect and disconnect.
  state.counters["connect_ms"] = connectClock.nsecsElapsed() / 1e7;
  PQfinish(raw);
}
BENCHMARK(BM_EmptyPollCycle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// A dialog of 5,000 messages shown (one page load), then one more appended.
void BM_ConversationOf5000(benchmark::State& state) {
  kvbench::OffscreenApp(true);
  const bool append = state.range(0) == 1;
  for (auto _ : state) {
    auto c = Nowhere();
    TkvMessenger m;
    Prepare(m, c.get(), 1);
    TkvMessageDialog* d = m.Dialog(0);
    for (int i = 0; i < 5000; ++i) {
      TkvMessage* msg = NewMessage(0, i, i % 2 == 0);
      // The messages go straight into the dialog without ApplyMessages, so sender and ownership
      // are filled in here.
      msg->Sender = msg->SenderId == Other ? m.Users().FindUser(Other) : m.OwnUser();
      msg->Own = msg->Sender == m.OwnUser();
      bool replaced = false;
      d->AddMessage(msg, replaced);
    }
    TFr_kv_MessengerDialogView view;
    view.resize(700, 500);
    view.show();
    QElapsedTimer clock;
    clock.start();
    view.SetDialog(d);
    // shown = laid out to its end (the text browser lays out a long page lazily)
    QTextDocument* doc = view.HTMLView->document();
    doc->documentLayout()->blockBoundingRect(doc->lastBlock());
    if (append) {
      // Drops the page load from the clock, so this variant reports the append alone. Number 5000
      // follows 0 to 4999 and is therefore a new id. The layout is not forced again afterwards.
      clock.restart();
      TkvMessage* msg = NewMessage(0, 5000, false);
      msg->Sender = m.Users().FindUser(Other);
      bool replaced = false;
      d->AddMessage(msg, replaced);
      m.NotifyMessage(msg, KvMessageCode::Added);
    }
    state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    // The view lets go of the dialog while the messenger that holds it is still running.
    view.SetDialog(nullptr);
    m.Stop();
  }
}
BENCHMARK(BM_ConversationOf5000)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace bench_admin_messenger
