// What a messenger user may reach of other people's dialogs, tried through a client-role
// session bound to him: a cheap function of his own in a condition on the messenger's
// views (the planner runs it before the views' own filters unless they are barriers), and
// marking messages read. A and B talk privately and in a chat room; C is A's contact and
// was in the room until A removed him.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

#include "support/kv_client_session.h"
#include "support/kv_db_fixture.h"

namespace messenger_access_test {

using kvtest::TClientSession;

// Checks on the server what a user can read, mark and post in dialogs of others. SetUp builds one
// scene for each test: a private dialog, a room with a message from each side of C's removal, and
// two start-up messages. The tests then act through client-role sessions bound to one user, while
// setup and the checks of stored rows go through the fixture's Scalar. Ids made in SetUp feed the
// case tables and the list of texts C must not see, so the order of its steps matters.
class MessengerAccessServerTest : public kvtest::DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string pid = std::to_string(::getpid());
    A = MakeUser("acc_a_" + pid);
    B = MakeUser("acc_b_" + pid);
    C = MakeUser("acc_c_" + pid);
    // C needs a dialog with A as well: the server takes only accepted contacts of the owner into a
    // room.
    Private = Befriend(A, B, "acc_b_" + pid, "Здравствуй, Б");
    Befriend(C, A, "acc_a_" + pid, "Привет от В");
    PrivateText = Post(A, Private, "Тайна переписки А и Б", 1);
    Room = Scalar("SELECT sh_messages.fn_kv_dialog_tp2_i('" + A + "', 'Закрытая комната " + pid + "')");
    for (const char* who : {"acc_b_", "acc_c_"})
      Scalar("SELECT sh_messages.fn_kv_dialog_tp2_add_user_i('" + A + "', '" + Room + "', '" + who + pid + "', '')");
    // The order of post, removal and post gives C one room message he may read and one he may not.
    RoomBefore = Post(A, Room, "Ещё при В", 2);
    Scalar("SELECT sh_messages.fn_kv_dialogs_users_tp2_d('" + A + "', '" + Room + "', '" + C + "', '')");
    RoomAfter = Post(A, Room, "Уже без В", 2);
    // A start-up message with id_user is for that user alone; the next one leaves the column out
    // and so is for everybody.
    ToB = Scalar("INSERT INTO sh_messages.tbl_kv_msg_start (body, id_user) VALUES ('Лично Б', '" + B +
                 "') RETURNING id");
    ToAll = Scalar("INSERT INTO sh_messages.tbl_kv_msg_start (body) VALUES ('Всем " + pid + "') RETURNING id");
    // Ids are listed beside the texts because the poll case passes id_msg to the function too.
    // "Ещё при В" stays out, since C was a member when it was posted.
    Secrets = {"Здравствуй, Б", "Тайна переписки А и Б", "Уже без В", PrivateText, RoomAfter};
  }
  void TearDown() override {
    // A is the first user made, so an empty A means SetUp left nothing to delete.
    if (FConn && !A.empty()) {
      Scalar("DELETE FROM sh_messages.tbl_kv_msg_start WHERE id IN ('" + ToB + "', '" + ToAll + "')");
      Scalar("DELETE FROM sh_admin.tbl_kv_sessions WHERE id_user IN ('" + A + "', '" + B + "', '" + C + "')");
      Scalar("DELETE FROM sh_admin.tbl_users WHERE id IN ('" + A + "', '" + B + "', '" + C + "')");
    }
    DbTest::TearDown();
  }
  std::string MakeUser(const std::string& login) {
    // Process ids repeat, so a run that ended before TearDown may have left this login behind.
    Scalar("DELETE FROM sh_admin.tbl_users WHERE login = '" + login + "'");
    return Scalar("INSERT INTO sh_admin.tbl_users (login) VALUES ('" + login + "') RETURNING id");
  }
  // Makes an accepted personal dialog: `from` sends the request, its message is found by type 4,
  // and `to` accepts that message. `toLogin` must be the login of `to`, as the request goes by
  // login and the acceptance by id.
  std::string Befriend(const std::string& from, const std::string& to, const std::string& toLogin,
                       const std::string& text) {
    const std::string dlg =
        Scalar("SELECT sh_messages.fn_kv_dialog_tp1_i('" + from + "', '" + toLogin + "', '" + text + "')");
    const std::string msg =
        Scalar("SELECT id FROM sh_messages.tbl_kv_msg WHERE id_dlg = '" + dlg + "' AND type_msg = 4");
    Scalar("SELECT sh_messages.fn_kv_dialog_tp1_accept_u('" + to + "', '" + msg + "', NULL)");
    return dlg;
  }
  // Returns the new message's id. The type must match the dialog, 1 for personal and 2 for a room,
  // or the server refuses the post.
  std::string Post(const std::string& from, const std::string& dlg, const std::string& text, int type) {
    return Scalar("SELECT sh_messages.fn_kv_msg_3_i('" + from + "', '" + text + "', '" + dlg + "', " +
                  std::to_string(type) + "::smallint)");
  }
  // A client-role session bound to the user.
  void Bind(TClientSession& session, const std::string& user) {
    // ASSERT_TRUE returns from the enclosing function, so Bind has to stay void.
    ASSERT_TRUE(session.Ok());
    BindSession(session.Conn(), user);
  }

  std::string A, B, C, Private, Room, PrivateText, RoomBefore, RoomAfter, ToB, ToAll;
  std::vector<std::string> Secrets;  // what C may not learn
};

TEST_F(MessengerAccessServerTest, ACheapFunctionOfTheCallerSeesNoOtherDialogsRows) {
  // the caller's function: it tells what it was given, and the planner runs it first
  const std::string schema = OwnSchema("kv_peek");
  // RAISE NOTICE carries each argument out to the client even when the query itself returns only a
  // count; returning true keeps the condition from filtering any row.
  Scalar("CREATE FUNCTION " + schema + ".peek(p text) RETURNS boolean LANGUAGE plpgsql COST 0.0000001 AS "
         "$$ BEGIN RAISE NOTICE 'peek:%', p; RETURN true; END $$");
  Scalar("GRANT EXECUTE ON FUNCTION " + schema + ".peek(text) TO \"" + FParams.User.toStdString() + "\"");
  const std::string peek = schema + ".peek";
  const struct {
    const char* View;
    std::string Sql;
  } cases[] = {
      {"poll", "SET var.oper_date_begin = '2000-01-01'; SET var.oper_date_end = '2100-01-01'; "
                   "SELECT count(*) FROM sh_messages.vwkv_user_messages_by_dtrange "
                   "WHERE " + peek + "(body) AND " + peek + "(id_msg::text)"},
      {"history of the room he left", "SET var.id_dlg = '" + Room + "'; "
                                          "SELECT count(*) FROM sh_messages.vw_kv_msg_my_by_dlg "
                                          "WHERE " + peek + "(body)"},
  };
  TClientSession session(FParams);
  Bind(session, C);
  // Gathers the notices of both cases for the checks after the loop, while session.Notices is
  // emptied before each case.
  std::string seen;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.View);
    session.Notices.clear();
    const std::string answer = session.Exec(c.Sql);
    // Exec's answer starts with "!" on an error. A failed query would give no notices and so pass
    // the search for secrets without testing anything.
    ASSERT_EQ(answer.rfind("!", 0), std::string::npos) << answer;
    for (const std::string& notice : session.Notices) {
      seen += notice;
      for (const std::string& secret : Secrets) EXPECT_EQ(notice.find(secret), std::string::npos) << notice;
    }
  }
  // the function did run on what C may read: his own dialog and the room's message from before
  EXPECT_NE(seen.find("peek:Привет от В"), std::string::npos) << seen;
  EXPECT_NE(seen.find("peek:Ещё при В"), std::string::npos) << seen;
}

TEST_F(MessengerAccessServerTest, OnlyTheBoundUserMarksAndOnlyWhatHeMayRead) {
  // BoundTo and Marker differ only in the last case: C names B for a message B may read, so the
  // refusal can only concern the name.
  const struct {
    const char* What;
    std::string BoundTo, Marker, Message;
    const char* Refusal;  // nullptr: marked
    const char* ReaderTable;
  } cases[] = {
      {"a member marks his dialog's message", B, B, PrivateText, nullptr, "tbl_kv_msg_reader"},
      {"an outsider marks another dialog's message", C, C, PrivateText, "DIALOG_NOT_EXISTS", "tbl_kv_msg_reader"},
      {"a former member marks what came while he was in", C, C, RoomBefore, nullptr, "tbl_kv_msg_reader"},
      {"a former member marks what came after he left", C, C, RoomAfter, "DIALOG_NOT_EXISTS", "tbl_kv_msg_reader"},
      {"a user marks the start-up message to all", C, C, ToAll, nullptr, "tbl_kv_msg_start_reader"},
      {"a user marks another's start-up message", C, C, ToB, "MESSAGE_ACCESS_DENIED", "tbl_kv_msg_start_reader"},
      {"a user marks in another's name", C, B, ToB, "SESSION_USER_DENIED", "tbl_kv_msg_start_reader"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TClientSession session(FParams);
    Bind(session, c.BoundTo);
    const std::string answer =
        session.Exec("SELECT sh_messages.fn_kv_msg_set_reader('" + c.Marker + "', '" + c.Message + "')");
    // Counts by Marker as well as by message: B's mark on PrivateText from the first case does not
    // show when C tries the same message in the second.
    const std::string marked = Scalar(std::string("SELECT count(*) FROM sh_messages.") + c.ReaderTable +
                                      " WHERE id_msg = '" + c.Message + "' AND id_user = '" + c.Marker + "'");
    if (c.Refusal) {
      EXPECT_NE(answer.find(c.Refusal), std::string::npos) << answer;
      EXPECT_EQ(marked, "0");
    } else {
      EXPECT_EQ(answer.rfind("!", 0), std::string::npos) << answer;
      EXPECT_EQ(marked, "1");
    }
  }
}

// Writing is for the dialog's members only: an outsider, a member removed from a room and
// a deleted dialog's members are refused, and nothing of theirs lands in the dialog.
TEST_F(MessengerAccessServerTest, OnlyAMemberPostsIntoADialog) {
  // The login is put together again because SetUp's pid is local; it must match the one C was made
  // with.
  const std::string Deleted = Befriend(B, C, "acc_c_" + std::to_string(::getpid()), "Скоро удалим");
  Scalar("SELECT sh_messages.fn_kv_dialog_tp1_d('" + B + "', '" + Deleted + "')");
  const struct {
    const char* What;
    std::string Author, Dialog;
    int Type;
    const char* Refusal;  // nullptr: posted
  } cases[] = {
      {"a member of a personal dialog", B, Private, 1, nullptr},
      {"a member of a room", B, Room, 2, nullptr},
      {"an outsider into a personal dialog", C, Private, 1, "DIALOG_NOT_EXISTS"},
      {"a member removed from the room", C, Room, 2, "DIALOG_NOT_EXISTS"},
      {"a member of a deleted dialog", C, Deleted, 1, "DIALOG_NOT_EXISTS"},
      {"a member naming the wrong kind", A, Private, 2, "INCORRECT_DIALOG_TYPE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // The case name makes each body unique, so the three cases that post into Private count only
    // their own row. It goes into an SQL literal unescaped, so What must hold no apostrophe here.
    const std::string body = std::string("Вписано: ") + c.What;
    TClientSession session(FParams);
    Bind(session, c.Author);
    const std::string answer = session.Exec("SELECT sh_messages.fn_kv_msg_3_i('" + c.Author + "', '" + body + "', '" +
                                            c.Dialog + "', " + std::to_string(c.Type) + "::smallint)");
    // The table is read outside the client session, so a row written despite a refusal would still
    // be counted.
    const std::string posted = Scalar("SELECT count(*) FROM sh_messages.tbl_kv_msg WHERE id_dlg = '" + c.Dialog +
                                      "' AND body = '" + body + "'");
    if (c.Refusal) {
      EXPECT_NE(answer.find(c.Refusal), std::string::npos) << answer;
      EXPECT_EQ(posted, "0");
    } else {
      EXPECT_EQ(answer.rfind("!", 0), std::string::npos) << answer;
      EXPECT_EQ(posted, "1");
    }
  }
}

}  // namespace messenger_access_test
