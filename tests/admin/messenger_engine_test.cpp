// The messenger engine and its polling worker against the stand-in server: two (or
// three) users talking, each through a messenger of his own.

#include <gtest/gtest.h>

#include <QThread>

#include "admin/kv_messengerthread.h"
#include "kv_messenger_fixture.h"

namespace messenger_engine_test {

using kvtest::MessengerServerTest;
using kvtest::TMsgRecorder;

// The first load: the dialogs with their members and unread counts, told in order.
TEST_F(MessengerServerTest, TheFirstLoadBringsDialogsMembersAndUnreadCounts) {
  const QString dialogId = Befriend(B, A);
  Write(B, dialogId, QStringLiteral("первое"));
  Write(B, dialogId, QStringLiteral("второе"));
  TMsgRecorder recorder;
  TkvMessenger* m = MakeMessenger(A, false);
  m->AddClient(&recorder);
  m->AddClient(&recorder);  // a second registration adds nothing and tells nothing
  m->Start();
  EXPECT_EQ(m->UnreadCount(), 0);  // still loading
  ASSERT_TRUE(Loaded(m));
  ASSERT_EQ(m->DialogCount(), 1);
  TkvMessageDialog* d = m->Dialog(0);
  EXPECT_EQ(d->Id, dialogId);
  EXPECT_EQ(d->GetCaption(), B.Login);
  ASSERT_EQ(d->Users().size(), 2u);
  EXPECT_EQ(d->Users()[0], m->OwnUser());
  EXPECT_EQ(d->Users()[1]->Name, B.Login);
  EXPECT_TRUE(d->Users()[1]->Accepted);
  EXPECT_EQ(d->Unread, 2);
  EXPECT_EQ(m->UnreadCount(), 2);
  // attached, the dialog added, the unread total (counted while loading), delivered, new messages
  EXPECT_EQ(recorder.Events.join(QLatin1Char(' ')), QStringLiteral("M0 D0 M4 M2 M3"));
  m->RemoveClient(&recorder);
}

// A request from somebody the messenger does not know: the first pass asks for the
// dialog, the second finds it and counts the message; accepting it tells the requester.
TEST_F(MessengerServerTest, AContactRequestFromAStrangerIsFoundInTheSecondPassAndAccepted) {
  TkvMessenger* a = MakeMessenger(A);
  TkvMessenger* b = MakeMessenger(B);
  ASSERT_TRUE(Loaded(a));
  ASSERT_TRUE(Loaded(b));
  TMsgRecorder recorder;
  a->AddClient(&recorder);
  // the requester's login has a quote and Cyrillic letters: sent as text, it arrives whole
  TkvMessageDialog* fromB = b->CreateDialog(A.Login, QStringLiteral("Здравствуйте!"));
  ASSERT_NE(fromB, nullptr);
  EXPECT_TRUE(fromB->IsOwn());
  ASSERT_TRUE(Until([a] { return a->DialogCount() == 1 && a->UnreadCount() == 1; }));
  TkvMessageDialog* atA = a->Dialog(0);
  EXPECT_EQ(atA->Id, fromB->Id);
  EXPECT_EQ(atA->GetCaption(), B.Login);
  EXPECT_TRUE(recorder.Events.contains(QStringLiteral("D0")));
  EXPECT_TRUE(recorder.Events.contains(QStringLiteral("M3")));
  a->RemoveClient(&recorder);
  // never opened: only counted, nothing attached
  EXPECT_TRUE(atA->Messages().empty());
  ASSERT_TRUE(Open(atA));
  TkvMessage* request = MessageOfType(atA, 4);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->Body, QStringLiteral("Здравствуйте!"));
  EXPECT_EQ(request->Sender->Name, B.Login);
  EXPECT_FALSE(request->Own);
  // accepting is sending the request back; the requester sees the acceptance
  ASSERT_TRUE(atA->SendMessage(request, false));
  ASSERT_TRUE(Until([fromB] {
    return std::any_of(fromB->Users().begin(), fromB->Users().end(), [](const TkvMsgUser* u) { return !u->Own && u->Accepted; });
  }));
  ASSERT_TRUE(Until([atA] { return MessageOfType(atA, 5) != nullptr; }));
  EXPECT_TRUE(MessageOfType(atA, 5)->Own);
  // a second request between the two is refused with the registered text
  try {
    b->CreateDialog(A.Login, QStringLiteral("ещё раз"));
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_EQ(ExceptionMessage(e), QStringLiteral("Пользователь уже учавствует в беседе"));
  }
  EXPECT_EQ(b->DialogCount(), 1);
}

// Messages both ways; an opened dialog attaches them, the read marks reach the server and
// come back as changes; a text over the limit is refused before anything is sent.
TEST_F(MessengerServerTest, MessagesGoBothWaysAndReadMarksComeBack) {
  const QString dialogId = Befriend(A, B);
  TkvMessenger* a = MakeMessenger(A);
  TkvMessenger* b = MakeMessenger(B);
  ASSERT_TRUE(Loaded(a) && Loaded(b));
  TkvMessageDialog* da = a->FindDialog(dialogId);
  TkvMessageDialog* db = b->FindDialog(dialogId);
  ASSERT_TRUE(da && db);
  ASSERT_TRUE(Open(da));
  ASSERT_TRUE(Open(db));
  TMsgRecorder recorder;
  b->AddClient(&recorder);
  ASSERT_TRUE(da->SendText(QStringLiteral("Привет, <b>коллега</b> & 'друг'"), false));
  ASSERT_TRUE(Until([db] { return db->Messages().size() == 3; }));  // request, acceptance, text
  TkvMessage* got = db->Messages().back();
  EXPECT_EQ(got->Body, QStringLiteral("Привет, <b>коллега</b> & 'друг'"));
  EXPECT_FALSE(got->Own);
  EXPECT_FALSE(got->Readed);
  EXPECT_EQ(db->Unread, 1);
  EXPECT_EQ(b->UnreadCount(), 1);
  EXPECT_TRUE(recorder.Events.contains(QStringLiteral("G0:Привет, <b>коллега</b> & 'друг'")));
  // the sender's own copy arrives read
  ASSERT_TRUE(Until([da] { return da->Messages().size() == 3; }));
  EXPECT_TRUE(da->Messages().back()->Own);
  EXPECT_TRUE(da->Messages().back()->Readed);
  // read here, confirmed by the server: the unread count drops, clients see the change
  recorder.Events.clear();
  got->MarkRead();
  EXPECT_TRUE(got->Readed);
  ASSERT_TRUE(Until([b] { return b->UnreadCount() == 0; }));
  EXPECT_TRUE(recorder.Events.contains(QStringLiteral("G2:Привет, <b>коллега</b> & 'друг'")));
  EXPECT_EQ(Scalar("SELECT count(*) FROM sh_messages.tbl_kv_msg_reader WHERE id_msg = '" + got->Id.toStdString() +
                   "' AND id_user = '" + B.Id.toStdString() + "'"),
            "1");
  b->RemoveClient(&recorder);
  // the length limit: the limit itself goes, one more is refused
  b->SetMaxMessageLength(5);
  EXPECT_TRUE(db->SendText(QStringLiteral("12345"), false));
  try {
    db->SendText(QStringLiteral("123456"), false);
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_EQ(ExceptionMessage(e), QStringLiteral("Слишком длинное сообщение"));
  }
  ASSERT_TRUE(Until([da] { return da->Messages().size() == 4; }));
  EXPECT_EQ(da->Messages().back()->Body, QStringLiteral("12345"));
}

// A chat room is made in one transaction: a member the server refuses leaves no room.
// Then members are added and removed, and one leaves.
TEST_F(MessengerServerTest, AChatRoomIsMadeInOneTransactionAndItsMembersChange) {
  Befriend(A, B);
  TkvMessenger* a = MakeMessenger(A);
  TkvMessenger* b = MakeMessenger(B);
  ASSERT_TRUE(Loaded(a) && Loaded(b));
  TkvMsgUserArray contacts = a->Users().GetContacts();
  ASSERT_EQ(contacts.size(), 1u);
  // C is no contact of A's: the server refuses him, the room made before him goes too
  TkvMsgUser stranger;
  stranger.UserId = C.Id;
  stranger.Name = C.Login;
  try {
    a->CreateChatRoom(QStringLiteral("Отказ"), {contacts[0], &stranger});
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_EQ(ExceptionMessage(e), C.Login + QStringLiteral(": Пользователь еще не принял запрос на участие в беседе"));
  }
  EXPECT_EQ(Scalar("SELECT count(*) FROM sh_messages.tbl_kv_dialogs WHERE tp = 2 AND id_user_owner = '" +
                   A.Id.toStdString() + "'"),
            "0");
  EXPECT_EQ(a->DialogCount(), 1);

  TkvMessageDialog* room = a->CreateChatRoom(QStringLiteral("Проект"), contacts);
  ASSERT_NE(room, nullptr);
  EXPECT_TRUE(room->IsOwn());
  EXPECT_EQ(room->Users().size(), 2u);
  ASSERT_TRUE(Until([b] { return b->DialogCount() == 2; }));
  TkvMessageDialog* atB = b->FindDialog(room->Id);
  ASSERT_NE(atB, nullptr);
  EXPECT_EQ(atB->GetCaption(), QStringLiteral("Проект"));
  EXPECT_FALSE(atB->IsOwn());
  // only the owner removes; he may not remove himself
  atB->RemoveUsers({a->OwnUser()});
  ASSERT_TRUE(Open(atB));
  // B leaves: A is told and the member goes from A's room
  ASSERT_TRUE(Open(room));
  b->DeleteDialog(atB);
  EXPECT_EQ(b->FindDialog(room->Id), nullptr);
  EXPECT_TRUE(b->IsRemovedDialog(room->Id));
  ASSERT_TRUE(Until([room] { return room->Users().size() == 1; }));
  ASSERT_NE(MessageOfType(room, 8), nullptr);
  EXPECT_EQ(MessageOfType(room, 8)->Body, B.Login);
  // invited again: the room comes back to B
  room->AddUsers(contacts);
  ASSERT_TRUE(Until([b, room] { return b->FindDialog(room->Id) != nullptr; }));
  EXPECT_FALSE(b->IsRemovedDialog(room->Id));
  ASSERT_TRUE(Until([room] { return room->Users().size() == 2; }));
  // removed by the owner: B's room closes
  TkvMessageDialog* again = b->FindDialog(room->Id);
  ASSERT_TRUE(Open(again));
  room->RemoveUsers(contacts);
  EXPECT_EQ(room->Users().size(), 1u);
  ASSERT_TRUE(Until([again] { return again->Closed; }));
}

// Messages of a dialog that cannot be found are marked read together, in one text
// between BEGIN and COMMIT, and dropped.
TEST_F(MessengerServerTest, LeftoverMessagesAreMarkedReadInOneTransaction) {
  TkvMessenger* a = MakeMessenger(A, false);
  QStringList sent;
  std::mutex sentLock;
  a->Connection()->OnLogQuery = [&](TkvCustomQuery*, const QString& sql) {
    std::lock_guard<std::mutex> lock(sentLock);
    sent << sql;
  };
  a->Start();
  ASSERT_TRUE(Loaded(a));
  // a chat room A is in, deleted before A ever saw it: its messages reach the poll, the
  // dialog never comes back
  const std::string room = Scalar("SELECT sh_messages.fn_kv_dialog_tp2_i('" + C.Id.toStdString() + "', 'Пусто')");
  Scalar("INSERT INTO sh_messages.tbl_kv_dialogs_users (id_dlg, id_user, is_accept) VALUES ('" + room + "', '" +
         A.Id.toStdString() + "', true)");
  Write(C, QString::fromStdString(room), QStringLiteral("раз"), 2);
  Write(C, QString::fromStdString(room), QStringLiteral("два"), 2);
  Scalar("UPDATE sh_messages.tbl_kv_dialogs SET is_deleted = true WHERE id = '" + room + "'");
  const std::string readers = "SELECT count(*) FROM sh_messages.tbl_kv_msg_reader r JOIN sh_messages.tbl_kv_msg m "
                              "ON m.id = r.id_msg WHERE m.id_dlg = '" + room + "' AND r.id_user = '" +
                              A.Id.toStdString() + "'";
  a->WakeUp();
  ASSERT_TRUE(Until([&] { return Scalar(readers) == "2"; }));
  EXPECT_EQ(a->DialogCount(), 0);
  EXPECT_EQ(a->UnreadCount(), 0);
  std::lock_guard<std::mutex> lock(sentLock);
  const QStringList marks = sent.filter(QStringLiteral("fn_kv_msg_set_reader"));
  ASSERT_EQ(marks.size(), 1) << marks.join(QStringLiteral("\n")).toStdString();
  EXPECT_TRUE(marks[0].startsWith(QStringLiteral("BEGIN;")));
  EXPECT_TRUE(marks[0].trimmed().endsWith(QStringLiteral("COMMIT;")));
  EXPECT_EQ(marks[0].count(QStringLiteral("fn_kv_msg_set_reader")), 2);
  a->Connection()->OnLogQuery = nullptr;
}

// Deleting a dialog whose messages wait for their read marks: the worker must not reach
// the freed messages (AddressSanitizer reports it when it does).
TEST_F(MessengerServerTest, DeletingADialogDropsItsPendingReadMarks) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const QString dialogId = Befriend(B, A);
    for (int i = 0; i < 20; ++i) Write(B, dialogId, QStringLiteral("сообщение %1").arg(i));
    TkvMessenger* a = MakeMessenger(A);
    ASSERT_TRUE(Loaded(a));
    TkvMessageDialog* d = a->FindDialog(dialogId);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(Open(d));
    ASSERT_GE(d->Unread, 20);
    for (TkvMessage* m : d->Messages()) m->MarkRead();
    // the worker is now marking them; the dialog goes at once
    a->DeleteDialog(d);
    EXPECT_EQ(a->FindDialog(dialogId), nullptr);
    // let the worker finish its cycle and hand over what it marked
    const int cycles = a->Thread()->Cycles();
    ASSERT_TRUE(Until([a, cycles] { return a->Thread()->Cycles() >= cycles + 2; }));
    a->Stop();
  }
}

// A first-load hand-over that fails is logged and tried again in the next cycle.
TEST_F(MessengerServerTest, AFailedFirstLoadIsTriedAgain) {
  Befriend(B, A);
  struct TThrowOnce : public IkvMessengerClient {
    void Notify(TkvMessenger*, int) override {}
    void DialogNotify(TkvMessageDialog*, int kind) override {
      // not a std::exception: nothing on the way catches it
      if (kind == KvDialogCode::Added && Throws-- > 0) throw 42;
    }
    int Throws = 1;
  } client;
  TkvMessenger* a = MakeMessenger(A, false);
  a->AddClient(&client);
  a->Start();
  ASSERT_TRUE(Loaded(a));
  EXPECT_EQ(client.Throws, 0);  // thrown once; the dialog it stopped at is not added again
  EXPECT_EQ(a->DialogCount(), 1);  // not twice
  EXPECT_GE(a->Thread()->FirstLoads(), 2);
  EXPECT_TRUE(a->Thread()->Errors().join(QLatin1Char('\n')).contains(QStringLiteral("ApplyFirstLoad()")));
  a->RemoveClient(&client);
}

// Stop during the first load and during a poll: nothing applied after it, nothing left.
TEST_F(MessengerServerTest, StopDuringTheFirstLoadOrAPollEndsCleanly) {
  const QString dialogId = Befriend(B, A);
  Write(B, dialogId, QStringLiteral("ожидает"));
  TkvMessenger* a = MakeMessenger(A, false);
  TMsgRecorder recorder;
  a->AddClient(&recorder);
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    recorder.Events.clear();
    a->Start();
    if (round % 2) {
      // in a poll: loaded, then woken and stopped a moment later
      ASSERT_TRUE(Loaded(a));
      a->WakeUp();
      QThread::usleep(static_cast<unsigned long>(200 * (round % 7)));
    }
    a->Stop();
    EXPECT_FALSE(a->Started());
    EXPECT_EQ(a->DialogCount(), 0);
    EXPECT_EQ(a->UnreadCount(), 0);
    // nothing is handed over once Stop began
    const int told = static_cast<int>(recorder.Events.size());
    ServeMainThreadHandOffs();
    EXPECT_EQ(static_cast<int>(recorder.Events.size()), told);
  }
  a->RemoveClient(&recorder);
}

}  // namespace messenger_engine_test
