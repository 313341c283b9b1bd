// The video restart on the stand-in as the client role calls it: the owner and a sharer who
// may write queue the video again and count the restart; everybody else, an unknown id and
// a session acting for someone else are refused and the row stays as it was.

#include <gtest/gtest.h>

#include <QUuid>

#include <memory>
#include <string>

#include "support/kv_client_session.h"
#include "support/kv_db_fixture.h"

namespace view3d_restart_server_test {

std::string NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

class View3dRestartServer : public kvtest::DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Owner = NewId();
    Writer = NewId();
    Reader = NewId();
    Stranger = NewId();
    Calc = NewId();
    Folder = NewId();
    Scalar("INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type) VALUES ('" + Folder + "', '" +
           Owner + "', 'Папка', 0), ('" + Calc + "', '" + Owner + "', 'Поле', 3)");
    Scalar("INSERT INTO sh_computing_field.tbl_calcs_c (id, name, id_stage_video) VALUES ('" + Calc +
           "', 'Поле', 120)");
    Scalar("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user, write) VALUES ('" + Calc + "', '" +
           Writer + "', true), ('" + Calc + "', '" + Reader + "', false)");
  }
  void TearDown() override {
    if (FConn && !Owner.empty()) Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '" + Owner + "'");
    DbTest::TearDown();
  }

  std::unique_ptr<kvtest::TClientSession> Session(const std::string& user, bool loggedIn = true) {
    auto session = std::make_unique<kvtest::TClientSession>(FParams);
    EXPECT_TRUE(session->Ok());
    session->ActAs(user, loggedIn);
    return session;
  }
  // The program's statement with its values as literals; a NULL id as the literal NULL.
  static std::string Restart(kvtest::TClientSession& s, const std::string& calc, const std::string& user) {
    const std::string id = calc.empty() ? "NULL" : "'" + calc + "'";
    return s.Exec("SELECT sh_computing_field.fn_kv_restart_video(" + id + ", '" + user + "') AS id;");
  }
  // "stage/count" of the row, NULL spelt out.
  std::string Row() {
    return Scalar("SELECT coalesce(id_stage_video::text, 'NULL') || '/' || coalesce(count_restart_video::text, 'NULL') "
                  "FROM sh_computing_field.tbl_calcs_c WHERE id = '" + Calc + "'");
  }

  std::string Owner, Writer, Reader, Stranger, Calc, Folder;
};

// No restart so far counts as 0; each call queues the video again and counts one more (the
// limit is the program's to keep), for the owner and for a sharer who may write.
TEST_F(View3dRestartServer, EachRestartQueuesTheVideoAndCountsOne) {
  auto owner = Session(Owner);
  EXPECT_EQ(Row(), "120/NULL");
  EXPECT_EQ(Restart(*owner, Calc, Owner), Calc);
  EXPECT_EQ(Row(), "1/1");
  // the stand-in leaves it queued; a later failure asks again
  Scalar("UPDATE sh_computing_field.tbl_calcs_c SET id_stage_video = 101 WHERE id = '" + Calc + "'");
  EXPECT_EQ(Restart(*owner, Calc, Owner), Calc);
  EXPECT_EQ(Row(), "1/2");
  auto writer = Session(Writer);
  EXPECT_EQ(Restart(*writer, Calc, Writer), Calc);
  EXPECT_EQ(Row(), "1/3");
  // the owner's view of the row reads the new values back
  owner->Exec("SELECT set_config('var.id_calc', '" + Calc + "', false)");
  EXPECT_EQ(owner->Exec("SELECT id_stage_video || '/' || count_restart_video FROM sh_computing_field.vw_kv_calcs"),
            "1/3");
}

// Each refusal raises its code with a Russian text and leaves the row untouched.
TEST_F(View3dRestartServer, RefusalsChangeNothing) {
  const std::string unknown = NewId();
  const struct {
    const char* name;
    std::string sessionUser;
    bool loggedIn;
    std::string calc, user;
    const char* code;
    const char* text;
  } cases[] = {
      {"a user without any right", Stranger, true, Calc, Stranger, "CALC_CHANGE_DENIED", "нет права"},
      {"a sharer who may only read", Reader, true, Calc, Reader, "CALC_CHANGE_DENIED", "нет права"},
      {"the owner's id claimed without his login", Owner, false, Calc, Owner, "SESSION_USER_DENIED", "Отказ"},
      {"a session acting for another user", Stranger, true, Calc, Owner, "SESSION_USER_DENIED", "Отказ"},
      {"an unknown id", Owner, true, unknown, Owner, "CALC_NOT_FOUND", "не найден"},
      {"no id", Owner, true, "", Owner, "CALC_NOT_FOUND", "не найден"},
      {"a folder's id", Owner, true, Folder, Owner, "CALC_NOT_FOUND", "не найден"},
  };
  for (const auto& c : cases) {
    auto session = Session(c.sessionUser, c.loggedIn);
    const std::string answer = Restart(*session, c.calc, c.user);
    EXPECT_NE(answer.find(c.code), std::string::npos) << c.name << ": " << answer;
    EXPECT_NE(answer.find(c.text), std::string::npos) << c.name << ": " << answer;
    EXPECT_EQ(Row(), "120/NULL") << c.name;
  }
  // an FDS calculation has no video of this kind
  const std::string fds = NewId();
  Scalar("INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type) VALUES ('" + fds + "', '" + Owner +
         "', 'FDS', 15)");
  Scalar("INSERT INTO sh_computing_fds.tbl_calcs_c (id, name, id_stage_video) VALUES ('" + fds + "', 'FDS', 120)");
  auto owner = Session(Owner);
  EXPECT_NE(Restart(*owner, fds, Owner).find("CALC_NOT_FOUND"), std::string::npos);
  EXPECT_EQ(Scalar("SELECT id_stage_video FROM sh_computing_fds.tbl_calcs_c WHERE id = '" + fds + "'"), "120");
}

}  // namespace view3d_restart_server_test
