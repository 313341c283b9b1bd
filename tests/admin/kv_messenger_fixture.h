#pragma once
// Messengers of users of the test's own against the stand-in server: the users are made
// by the schema owner for each test (logins with Cyrillic letters and a quote, as real
// logins may be) and dropped afterwards with everything they wrote.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include "admin/kv_messenger.h"
#include "core/kv_mainthread.h"
#include "db/kv_connection.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"

namespace kvtest {

// Every notification a messenger sends, as "M<code>", "D<kind>" or "G<kind>:<body>".
class TMsgRecorder : public IkvMessengerClient {
public:
  void Notify(TkvMessenger*, int code) override { Events << QStringLiteral("M%1").arg(code); }
  void DialogNotify(TkvMessageDialog*, int kind) override { Events << QStringLiteral("D%1").arg(kind); }
  void MessageNotify(TkvMessage* m, int kind) override { Events << QStringLiteral("G%1:%2").arg(kind).arg(m->Body); }
  QStringList Events;
};

struct TMsgUserRow {
  QString Id;
  QString Login;
};

class MessengerServerTest : public DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped()) return;
    const std::string pid = std::to_string(::getpid());
    A = MakeUser("msg_a_" + pid);
    B = MakeUser("Колле'га_" + pid);  // the login fault: Cyrillic and a quote arrive whole
    C = MakeUser("msg_c_" + pid);
  }

  void TearDown() override {
    for (auto& m : FMessengers) m->Stop();
    FMessengers.clear();
    FConnections.clear();
    if (FConn)
      for (const TMsgUserRow* u : {&A, &B, &C})
        if (!u->Id.isEmpty()) Scalar("DELETE FROM sh_admin.tbl_users WHERE id = '" + u->Id.toStdString() + "'");
    DbTest::TearDown();
  }

  static std::string Literal(const QString& text) {
    QString body = text;
    body.replace(QLatin1Char('\''), QStringLiteral("''"));
    return "'" + body.toStdString() + "'";
  }

  TMsgUserRow MakeUser(const std::string& login) {
    const QString l = QString::fromStdString(login);
    Scalar("DELETE FROM sh_admin.tbl_users WHERE login = " + Literal(l));
    const std::string id = Scalar("INSERT INTO sh_admin.tbl_users (login) VALUES (" + Literal(l) + ") RETURNING id");
    return {QString::fromStdString(id), l};
  }

  // A personal dialog the two accepted; its id.
  QString Befriend(const TMsgUserRow& from, const TMsgUserRow& to) {
    const std::string dlg = Scalar("SELECT sh_messages.fn_kv_dialog_tp1_i('" + from.Id.toStdString() + "', " +
                                   Literal(to.Login) + ", 'Здравствуйте!')");
    const std::string msg =
        Scalar("SELECT id FROM sh_messages.tbl_kv_msg WHERE id_dlg = '" + dlg + "' AND type_msg = 4");
    Scalar("SELECT sh_messages.fn_kv_dialog_tp1_accept_u('" + to.Id.toStdString() + "', '" + msg + "', NULL)");
    return QString::fromStdString(dlg);
  }

  // A text message written on the server, as another program would.
  void Write(const TMsgUserRow& from, const QString& dialogId, const QString& text, int dialogType = 1) {
    Scalar("SELECT sh_messages.fn_kv_msg_3_i('" + from.Id.toStdString() + "', " + Literal(text) + ", '" +
           dialogId.toStdString() + "', " + std::to_string(dialogType) + "::smallint)");
  }

  TkvConnection* MakeConnection() {
    FConnections.push_back(MakeTestConnection(FParams, QStringLiteral("messenger test")));
    return FConnections.back().get();
  }

  TkvMessenger* MakeMessenger(const TMsgUserRow& user, bool start = true) {
    auto m = std::make_unique<TkvMessenger>();
    TkvConnection* connection = MakeConnection();
    connection->SetSessionUser(user.Id);  // the messenger's statements name him, the session is his
    m->SetConnection(connection);
    m->SetUserId(user.Id);
    m->SetLogin(user.Login);
    m->SetInactive(false);
    m->OnError = [this](const QString& text) { Errors << text; };
    if (start) m->Start();
    FMessengers.push_back(std::move(m));
    return FMessengers.back().get();
  }

  // Serves the messengers' hand-overs and the event loop (timers, queued calls) until
  // `done`; false on time-out.
  static bool Until(const std::function<bool()>& done, int timeoutMs = 15000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
      if (clock.elapsed() > timeoutMs) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      WaitServing(done, 10);
    }
    return true;
  }

  static bool Loaded(TkvMessenger* m) { return Until([m] { return !m->Loading(); }); }

  static TkvMessage* MessageOfType(TkvMessageDialog* d, int type) {
    for (TkvMessage* m : d->Messages())
      if (m->Type == type) return m;
    return nullptr;
  }

  // Opens the dialog's history and waits for it.
  static bool Open(TkvMessageDialog* d) {
    d->RequestMessages();
    return Until([d] { return !d->LoadingMessages; });
  }

  TMsgUserRow A, B, C;
  QStringList Errors;

private:
  std::vector<std::unique_ptr<TkvConnection>> FConnections;
  std::vector<std::unique_ptr<TkvMessenger>> FMessengers;
};

}  // namespace kvtest
