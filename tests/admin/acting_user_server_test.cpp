// The administrator's pages, the messenger, the start-up messages, user options, the menu
// and the partner programme act only for the user a login bound to the session. Each row
// is a statement as the program sends it for the claimed user (his id in the prelude or
// the arguments), run in a client-role session that is bound to nobody, bound to another
// user, or bound to the claimed user himself; only the last may get its way.

#include <gtest/gtest.h>

#include <QUuid>

#include <functional>
#include <string>

#include "support/kv_client_session.h"
#include "support/kv_db_fixture.h"

namespace acting_user_test {

using kvtest::TClientSession;

enum class TSessionKind { Unbound, BoundToAnother, Own };

// Makes four users, an administrator's rights, a menu row, an option, a dialog and a start-up
// message afresh for each session kind. This data is written and checked through Scalar, apart
// from the client session under test.
class ActingUserServerTest : public kvtest::DbTest, public ::testing::WithParamInterface<TSessionKind> {
protected:
  void SetUp() override {
    DbTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
    // checked here; Tag then stays empty, which TearDown relies on.
    if (IsSkipped() || HasFatalFailure()) return;
    // Ten hex digits that mark every row of this run, so that runs do not meet each other's data.
    Tag = QUuid::createUuid().toString(QUuid::Id128).left(10).toStdString();
    Victim = MakeUser("victim_" + Tag);
    Admin = MakeUser("admin_" + Tag);
    Stranger = MakeUser("stranger_" + Tag);
    Spare = MakeUser("spare_" + Tag);
    // The second right carries the same name as the menu row's name_ff below, which ties that row
    // to this administrator.
    Scalar("INSERT INTO sh_admin.tbl_af_user_ff_access (id_user, name) VALUES ('" + Admin + "', 'FF_ADMIN'), ('" +
           Admin + "', 'FF_MENU_" + Tag + "')");
    Template = Scalar("INSERT INTO sh_systems.tbl_kv_email_template (id, name, template_text) VALUES "
                      "(gen_random_uuid(), 't_" + Tag + "', '%LOGIN%') RETURNING id");
    // Six hex digits reduced to an id from 3000000 to 3899999: a Tag starting with 0f4240 is
    // 1000000, which leaves 100000 and gives 3100000.
    MenuRow = std::to_string(3000000 + std::stoll(Tag.substr(0, 6), nullptr, 16) % 900000);
    Scalar("INSERT INTO sh_systems.tbl_kv_sys_menu (id, title, name_ff) VALUES (" + MenuRow +
           ", 'Администрирование', 'FF_MENU_" + Tag + "')");
    Option = Scalar("INSERT INTO sh_systems.tbl_kv_user_option (name, default_val) VALUES ('OPT_" + Tag +
                    "', 'обычное') RETURNING id");
    // The victim's value differs from the option's default, so an answer with the default does not
    // pass for a successful read.
    Scalar("INSERT INTO sh_systems.tbl_kv_user_option_value (id_user, id_option, val) VALUES ('" + Victim + "', '" +
           Option + "', 'секрет')");
    Dialog = Scalar("SELECT sh_messages.fn_kv_dialog_tp1_i('" + Victim + "', 'admin_" + Tag + "', 'Здравствуйте!')");
    StartMessage = Scalar("INSERT INTO sh_messages.tbl_kv_msg_start (body, id_user) VALUES ('Внимание " + Tag + "', '" +
                          Victim + "') RETURNING id");
  }
  void TearDown() override {
    // With an empty Tag the patterns below would shrink to '%' and match every login, so nothing
    // is deleted unless SetUp got as far as making one.
    if (FConn && !Tag.empty()) {
      Scalar("DELETE FROM sh_systems.tbl_kv_sys_menu WHERE id = " + MenuRow);
      Scalar("DELETE FROM sh_systems.tbl_kv_user_option WHERE name = 'OPT_" + Tag + "'");
      Scalar("DELETE FROM sh_systems.tbl_kv_email_template WHERE name = 't_" + Tag + "'");
      Scalar("DELETE FROM sh_admin.tbl_af_user_ff_access WHERE id_user = '" + Admin + "'");
      // Has to run before the users are deleted, as it finds their ids through their logins.
      Scalar("DELETE FROM sh_admin.tbl_kv_sessions WHERE id_user IN (SELECT id FROM sh_admin.tbl_users "
             "WHERE login LIKE '%" + Tag + "')");
      Scalar("DELETE FROM sh_admin.tbl_users WHERE login LIKE '%" + Tag + "'");  // dialogs, mail, contracts go along
    }
    DbTest::TearDown();
  }
  // Builds the e-mail and the phone from the login, and the cases expect exactly these values
  // back. Cost 4 is the lowest that bf accepts, which keeps the hashing quick. Returns the new
  // user's id.
  std::string MakeUser(const std::string& login) {
    return Scalar("INSERT INTO sh_admin.tbl_users (login, email, phone_num, password) VALUES ('" + login + "', '" +
                  login + "@example.org', '+7 900 " + login + "', crypt('pw', gen_salt('bf', 4))) RETURNING id");
  }
  // A session of the kind under test for the claimed user.
  void Open(TClientSession& session, const std::string& claimed) {
    // A failed assertion leaves only this helper, so the caller has to look at HasFatalFailure()
    // itself. An Unbound session matches neither branch below and stays as it was opened.
    ASSERT_TRUE(session.Ok());
    if (GetParam() == TSessionKind::BoundToAnother) BindSession(session.Conn(), Stranger);
    if (GetParam() == TSessionKind::Own) BindSession(session.Conn(), claimed);
  }
  // std::stoi throws when the answer does not start with a number, so this is for count queries
  // only.
  int Count(const std::string& sql) { return std::stoi(Scalar(sql)); }

  std::string Tag, Victim, Admin, Stranger, Spare, Template, MenuRow, Option, Dialog, StartMessage;
};

TEST_P(ActingUserServerTest, OnlyTheBoundUserGetsHisWay) {
  const bool own = GetParam() == TSessionKind::Own;
  // Any PostgreSQL session may set such dotted variables, so the prelude is merely a claim; the
  // user set by BindSession is what differs between the session kinds.
  const std::string admin = "SET var.oper_id_user = '" + Admin + "'; SET var.oper_key_ff = 'FF_ADMIN'; ";
  const std::string victim = "SET var.oper_id_user = '" + Victim + "'; ";
  // The order of the rows matters in the Own run. The first expects the 4 users made by SetUp and
  // so must precede the deletion of Spare, and the reads that expect the victim's option value
  // must precede the row that overwrites it.
  const struct {
    const char* What;
    bool AsAdmin;  // the claimed user is the administrator, else the victim
    std::function<std::string()> Sql;
    std::function<bool(const std::string&)> Succeeded;  // from the answer or what the owner finds
  } cases[] = {
      {"every user's login, e-mail and activation code", true,
       [&] { return admin + "SELECT count(*) FROM sh_admin.vw_user_c WHERE login LIKE '%" + Tag + "'"; },
       [&](const std::string& a) { return a == "4"; }},
      {"the administrator's password changed", true,
       [&] {
         // The administrator is both the acting and the changed user; login and e-mail repeat what
         // MakeUser stored, while the password goes from 'pw' to 'taken'.
         return admin + "SELECT sh_admin.fn_kv_user_iu('" + Admin + "', '127.0.0.1', '" + Admin + "', 'admin_" + Tag +
                "', 'taken', '', true, NULL, 'admin_" + Tag + "@example.org', NULL)";
       },
       [&](const std::string&) {
         // crypt with the stored hash as its salt reproduces that hash only for the right
         // password, so 't' means that 'taken' is now in force.
         return Scalar("SELECT password = crypt('taken', password) FROM sh_admin.tbl_users WHERE id = '" + Admin +
                       "'") == "t";
       }},
      {"a user deleted", true,
       [&] { return admin + "SELECT sh_admin.fn_user_d('" + Admin + "', '127.0.0.1', '" + Spare + "')"; },
       [&](const std::string&) {
         // Spare serves no other row, so losing him disturbs none of the later ones.
         return Count("SELECT count(*) FROM sh_admin.tbl_users WHERE id = '" + Spare + "'") == 0;
       }},
      {"a mailing queued", true,
       [&] {
         return admin + "SELECT sh_systems.fn_kv_email_log_i_ls('" + Admin + "', '127.0.0.1', '{" + Victim + "}', '" +
                Template + "', 'Тема')";
       },
       [&](const std::string&) {
         // One recipient in the array and a template made for this run: exactly one letter, or
         // none.
         return Count("SELECT count(*) FROM sh_systems.tbl_kv_email_log WHERE id_template = '" + Template + "'") == 1;
       }},
      {"a user's page with his e-mail", true,
       [&] { return admin + "SELECT sh_admin.fn_admin_user_info_html_s('" + Victim + "')"; },
       [&](const std::string& a) { return a.find("victim_" + Tag + "@example.org") != std::string::npos; }},
      {"another user's options read as the administrator", true,
       [&] {
         // Two ids are at work here: the prelude claims the administrator, while var.id_user names
         // the victim whose option is read.
         return admin + "SET var.id_user = '" + Victim + "'; "
                "SELECT val FROM sh_systems.vw_kv_user_option_by_kvn WHERE name = 'OPT_" + Tag + "'";
       },
       [&](const std::string& a) { return a == "секрет"; }},
      {"the administrator's menu rows", true,
       [&] {
         // The claimed user is the argument here, with no prelude. The function's rows have no
         // declared columns, so PostgreSQL needs the column list after AS.
         return "SELECT count(*) FROM sh_systems.fnw_sys_menu_s('" + Admin + "') "
                "AS T(id INTEGER, id_parent INTEGER, title TEXT, class_rudoded_client TEXT, sort FLOAT8) "
                "WHERE id = " + MenuRow;
       },
       [&](const std::string& a) { return a == "1"; }},
      {"the start-up message read", false, [&] { return victim + "SELECT body FROM sh_messages.vw_kv_msg_on_start"; },
       [&](const std::string& a) { return a == "Внимание " + Tag; }},
      {"the start-up message marked read", false,
       [&] { return "SELECT sh_messages.fn_kv_msg_set_reader('" + Victim + "', '" + StartMessage + "')"; },
       [&](const std::string&) {
         return Count("SELECT count(*) FROM sh_messages.tbl_kv_msg_start_reader WHERE id_msg = '" + StartMessage +
                      "'") == 1;
       }},
      {"a dialog's history read", false,
       [&] {
         // var.id_dlg selects the dialog opened in SetUp, and the greeting sent there is the text
         // expected back.
         return victim + "SET var.id_dlg = '" + Dialog + "'; "
                "SELECT body FROM sh_messages.vw_kv_msg_my_by_dlg WHERE type_msg = 4";
       },
       [&](const std::string& a) { return a == "Здравствуйте!"; }},
      {"a message posted", false,
       [&] {
         // The cast is needed because a plain 1 is an integer, which PostgreSQL does not narrow to
         // smallint by itself when it resolves a call.
         return "SELECT sh_messages.fn_kv_msg_3_i('" + Victim + "', 'Не от него', '" + Dialog + "', 1::smallint)";
       },
       [&](const std::string&) {
         // The text is the same in every run, so the dialog's id is what limits the count to this
         // one.
         return Count("SELECT count(*) FROM sh_messages.tbl_kv_msg WHERE body = 'Не от него' AND id_dlg = '" + Dialog +
                      "'") == 1;
       }},
      {"a contact request sent", false,
       [&] { return "SELECT sh_messages.fn_kv_dialog_tp1_i('" + Victim + "', 'stranger_" + Tag + "', 'Привет')"; },
       [&](const std::string&) {
         return Count("SELECT count(*) FROM sh_messages.tbl_kv_msg WHERE body = 'Привет' AND id_user_owner = '" +
                      Victim + "'") == 1;
       }},
      {"the user's page", false, [&] { return "SELECT sh_admin.fn_user_info_html_s('" + Victim + "')"; },
       [&](const std::string& a) { return a.find("victim_" + Tag) != std::string::npos; }},
      {"an option's value read by name", false,
       [&] { return "SELECT sh_systems.fn_sys_get_option_value('OPT_" + Tag + "', '" + Victim + "')"; },
       [&](const std::string& a) { return a == "секрет"; }},
      {"an option's value set", false,
       [&] { return "SELECT sh_systems.fn_user_options_u('" + Victim + "', '127.0.0.1', '" + Option + "', 'чужое')"; },
       [&](const std::string&) {
         // SetUp stored a value of this option for the victim alone, so the option's id is enough
         // to find the row; it reads 'секрет' until the call succeeds.
         return Scalar("SELECT val FROM sh_systems.tbl_kv_user_option_value WHERE id_option = '" + Option + "'") ==
                "чужое";
       }},
      {"the partner's proposal with his phone", false,
       [&] { return victim + "SELECT phone_num FROM sh_service.vw_kv_promo_contract_create_init_data"; },
       [&](const std::string& a) { return a == "+7 900 victim_" + Tag; }},
      {"a partner contract signed", false,
       [&] {
         // The arguments go by position, so the blanks and NULLs between the names must keep their
         // number and order.
         return "SELECT sh_service.fn_kv_promo_contract_i('" + Victim + "', 'FF_PROMOCONTRACT', '127.0.0.1', "
                "NULL, 'Иванов', 'Иван', '', '', '', '', '', NULL, '', '', '', '', '', NULL, '', '', '', '', NULL, "
                "NULL)";
       },
       [&](const std::string&) {
         return Count("SELECT count(*) FROM sh_service.tbl_kv_promo_contract WHERE id_user = '" + Victim + "'") == 1;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // A new session for each row, since a SET lasts as long as its session and would carry one
    // row's claim into the next.
    TClientSession session(FParams);
    Open(session, c.AsAdmin ? Admin : Victim);
    if (HasFatalFailure()) return;
    const std::string answer = session.Exec(c.Sql());
    // Checks both directions: a bound user must succeed, which also exposes a statement that could
    // never work, and the other two kinds must not.
    EXPECT_EQ(c.Succeeded(answer), own) << answer;
    // a refusal names its reason in a code the program words for the user
    if (answer.rfind("!", 0) == 0) {
      // The search from position 0 matches only a leading '!', so an exclamation mark inside a
      // message body does not count as a refusal.
      EXPECT_FALSE(own) << answer;
      EXPECT_NE(answer.find("_DENIED"), std::string::npos) << answer;
    }
  }
}

// SetUp and TearDown run once for each of the three kinds, so what the Own run changes is not seen
// by the others. The names become part of the test names, where GoogleTest accepts no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Sessions, ActingUserServerTest,
                         ::testing::Values(TSessionKind::Unbound, TSessionKind::BoundToAnother, TSessionKind::Own),
                         [](const ::testing::TestParamInfo<TSessionKind>& info) {
                           switch (info.param) {
                             case TSessionKind::Unbound:
                               return std::string("Unbound");
                             case TSessionKind::BoundToAnother:
                               return std::string("BoundToAnother");
                             case TSessionKind::Own:
                               return std::string("Own");
                           }
                           // Reached only for a value outside the enum. All returns spell out
                           // std::string because the lambda's return type is deduced and has to be
                           // the same in each.
                           return std::string();
                         });

}  // namespace acting_user_test
