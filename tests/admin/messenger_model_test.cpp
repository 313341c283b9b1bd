// The messenger's model without a server: polling mode, start conditions, clients,
// captions and the ids that enter its statements.

#include <gtest/gtest.h>

#include <memory>

#include "admin/kv_messengerthread.h"
#include "support/kv_test_messenger.h"

namespace messenger_model_test {

// The messenger goes through its start conditions and then one start and stop on a connection that
// cannot be reached, so no server reply takes part in the values checked.
TEST(MessengerTest, PollsFasterWhenActiveAndStartsOnlyWithAConnectionAndAUser) {
  TkvMessenger messenger;
  EXPECT_EQ(messenger.Interval(), 30000);
  messenger.SetInactive(false);
  EXPECT_EQ(messenger.Interval(), 1000);
  // Start has to throw: a normal return reaches ADD_FAILURE, which records the failure without
  // throwing, so the Started check still runs in both cases.
  const auto refused = [&](const QString& text) {
    try {
      messenger.Start();
      ADD_FAILURE() << "started";
    } catch (const std::exception& e) {
      EXPECT_EQ(ExceptionMessage(e), text);
    }
    EXPECT_FALSE(messenger.Started());
  };
  // Neither the connection nor the user id is set yet, so this text also fixes the order of the
  // checks: connection first, then user.
  refused(QStringLiteral("Отсутствует подключение к базе данных."));
  const auto connection = kvtest::UnreachableConnection();
  messenger.SetConnection(connection.get());
  refused(QStringLiteral("Не указан идентификатор пользователя"));
  EXPECT_EQ(messenger.UnreadCount(), 0);  // not started
  messenger.SetUserId(QStringLiteral("de000000-0000-4000-8000-000000000001"));
  // Start succeeds although the database cannot be reached, and Loading is still true afterwards:
  // the call does not wait for the dialogs.
  EXPECT_TRUE(messenger.Start());
  EXPECT_TRUE(messenger.Loading());
  kvtest::GiveMessengerUnread(messenger, 3);
  EXPECT_EQ(messenger.UnreadCount(), 3);
  // The fast interval was set before Start, so the thread must pick it up when created; the switch
  // back below must reach it while it runs.
  EXPECT_EQ(messenger.Thread()->Interval(), 1000);
  messenger.SetInactive(true);
  EXPECT_EQ(messenger.Thread()->Interval(), 30000);
  messenger.Stop();
  EXPECT_EQ(messenger.UnreadCount(), 0);
  EXPECT_EQ(messenger.DialogCount(), 0);
}

// Keeps the codes in order of arrival, so a test can compare the whole sequence and notice a
// missing, extra or misplaced notification.
class TCountingClient : public TkvMessengerClient {
public:
  QList<int> Codes;

protected:
  void MessengerChanged(int code) override { Codes << code; }
};

// A client freed before the messenger is no longer told; one that outlives it sees it go.
TEST(MessengerTest, AClientFreedBeforeOrAfterTheMessengerIsDetached) {
  const auto connection = kvtest::UnreachableConnection();
  // Held by pointer so that the reset below can destroy it while the client is still alive.
  auto messenger = std::make_unique<TkvMessenger>();
  messenger->SetConnection(connection.get());
  messenger->SetUserId(QStringLiteral("de000000-0000-4000-8000-000000000002"));
  TCountingClient client;
  client.SetMessenger(messenger.get());
  EXPECT_EQ(client.Messenger(), messenger.get());
  {
    // Goes out of scope still attached, so its destruction must take it off the messenger's list;
    // otherwise the next notification would go through a dangling pointer.
    TCountingClient second;
    second.SetMessenger(messenger.get());
  }
  kvtest::GiveMessengerUnread(*messenger, 2);  // the freed client must not be told
  // attached; the recount while loading; delivered; the new total
  EXPECT_EQ(client.Codes, (QList<int>{0, 4, 2, 4}));
  messenger.reset();
  EXPECT_EQ(client.Messenger(), nullptr);
  EXPECT_EQ(client.Codes.last(), 1);
}

// One client's exception is dropped; the others are still told.
TEST(MessengerTest, AClientsExceptionDoesNotKeepTheOthersFromHearing) {
  // Implements the bare interface, hence the AddClient call below instead of SetMessenger. It
  // throws on code 4 alone, so one delivery gives two errors, one for each recount.
  struct TThrowing : public IkvMessengerClient {
    void Notify(TkvMessenger*, int code) override {
      if (code == 4) throw Exception(QStringLiteral("сбой"));
    }
  } throwing;
  TCountingClient counting;
  const auto connection = kvtest::UnreachableConnection();
  TkvMessenger messenger;
  QStringList errors;
  messenger.OnError = [&](const QString& text) { errors << text; };
  messenger.SetConnection(connection.get());
  messenger.SetUserId(QStringLiteral("de000000-0000-4000-8000-000000000002"));
  messenger.AddClient(&throwing);
  counting.SetMessenger(&messenger);
  kvtest::GiveMessengerUnread(messenger, 1);
  EXPECT_TRUE(counting.Codes.contains(4));
  EXPECT_EQ(errors, (QStringList{QStringLiteral("сбой"), QStringLiteral("сбой")}));  // both recounts
  messenger.RemoveClient(&throwing);
}

// A dialog's own name wins, with "admin" replaced in type 1 only. Without a name, type 1 shows the
// member not marked Own, and type 2 joins the members in the order they were added.
TEST(MessengerTest, CaptionsNameTheDialogOrItsPeople) {
  TkvMsgUser own;
  own.Own = true;
  own.Name = QStringLiteral("admin");  // the user's own entry is never replaced
  TkvMsgUser support;
  support.Name = QStringLiteral("admin");
  TkvMsgUser colleague;
  colleague.Name = QStringLiteral("Иванов");
  struct Case {
    const char* name;
    int type;
    QString dialogName;
    std::vector<TkvMsgUser*> users;
    QString caption;
  };
  const Case cases[] = {
      {"personal, named", 1, QStringLiteral("Петров"), {}, QStringLiteral("Петров")},
      {"personal with support", 1, QStringLiteral("admin"), {}, QStringLiteral("Техническая поддержка")},
      {"chat room named admin keeps it", 2, QStringLiteral("admin"), {}, QStringLiteral("admin")},
      {"personal, unnamed: the other member", 1, QString(), {&own, &colleague}, QStringLiteral("Иванов")},
      {"personal, unnamed, support", 1, QString(), {&own, &support}, QStringLiteral("Техническая поддержка")},
      {"chat room, unnamed: every member", 2, QString(), {&own, &support, &colleague},
       QStringLiteral("admin, Техническая поддержка, Иванов")},
      {"chat room, unnamed, nobody", 2, QString(), {}, QStringLiteral("Без имени")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TkvMessageDialog d;
    d.Type = c.type;
    d.Name = c.dialogName;
    // The users live on the test's stack and appear in several cases, so the dialog must not
    // delete them.
    for (TkvMsgUser* u : c.users) d.AddUser(u);
    EXPECT_EQ(d.GetCaption(), c.caption);
  }
}

// Ids enter the statements only as checked literals.
TEST(MessengerTest, IdsEnterTheStatementsAsCheckedLiterals) {
  const QString a = QStringLiteral("de000000-0000-4000-8000-000000000001");
  const QString b = QStringLiteral("DE000000-0000-4000-8000-0000000000FF");
  EXPECT_EQ(KvMessengerIdsSQL(sqlMsgDialogsById, {a, b}),
            QStringLiteral("SELECT * FROM sh_messages.vw_kv_dialogs WHERE id in ('%1', '%2');").arg(a, b));
  // The first value would close the quote and comment out the rest of the statement. Each bad id
  // follows a valid one, so a single bad id must refuse the whole list, not just be skipped.
  for (const QString& bad : {QStringLiteral("x') OR true --"), QStringLiteral("1"), QString()}) {
    SCOPED_TRACE(bad.toStdString());
    EXPECT_THROW(KvMessengerIdsSQL(sqlMsgUsersById, {a, bad}), std::exception);
  }
  // the user prelude: the quotes and the variable become one literal
  EXPECT_EQ(KvMessengerPrelude(QStringLiteral("o'x")), QStringLiteral("SET var.oper_id_user = E'o''x';"));
  EXPECT_EQ(KvMessengerPrelude(a), QStringLiteral("SET var.oper_id_user = '%1';").arg(a));
}

}  // namespace messenger_model_test
