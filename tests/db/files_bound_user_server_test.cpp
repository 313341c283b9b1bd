// The users' files, folders, shares, queue, report orders and pictures answer only the
// user a login bound to the session. The client role's password ships with the program:
// anyone may open a session, name the owner in var.oper_id_user or in a function's
// acting-user argument, or put a function of his own into a query's WHERE. Sessions here:
// one that names the owner without his key, one bound to a stranger, the sharee's and the
// owner's own.

#include <gtest/gtest.h>

#include <QUuid>

#include <functional>
#include <string>

#include "support/kv_client_session.h"
#include "support/kv_db_fixture.h"

namespace files_bound_user_server_test {

using kvtest::TClientSession;

std::string NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

enum class TWho { Unbound, Stranger, Sharee, Owner };

const char* Name(TWho who) {
  switch (who) {
    case TWho::Unbound: return "unbound, naming the owner";
    case TWho::Stranger: return "bound to a stranger";
    case TWho::Sharee: return "bound to the sharee";
    case TWho::Owner: return "bound to the owner";
  }
  return "";
}

// The owner's tree: a folder with a calculation shared (view only) with the sharee and
// ordered as a report, a queued calculation, a spare one, a picture; the owner holds a
// feature key of his own.
class FilesBoundUserServerTest : public kvtest::DbTest {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Tag = QUuid::createUuid().toString(QUuid::Id128).left(10).toStdString();
    Owner = NewId();
    Sharee = NewId();
    Stranger = NewId();
    Scalar("INSERT INTO sh_admin.tbl_users (id, login) VALUES ('" + Owner + "', 'owner_" + Tag + "'), ('" + Sharee +
           "', 'sharee_" + Tag + "'), ('" + Stranger + "', 'stranger_" + Tag + "')");
    Folder = NewId();
    Calc = NewId();
    Queued = NewId();
    Spare = NewId();
    Scalar("INSERT INTO sh_computing.tbl_kv_files (id, id_parent, id_user, name, i_id_file_type, id_last_status) "
           "VALUES ('" + Folder + "', NULL, '" + Owner + "', 'Папка " + Tag + "', 0, NULL), ('" + Calc + "', '" +
           Folder + "', '" + Owner + "', 'Склад " + Tag + "', 3, NULL), ('" + Queued + "', '" + Folder + "', '" +
           Owner + "', 'Очередь " + Tag + "', 3, 1), ('" + Spare + "', '" + Folder + "', '" + Owner + "', 'Лишний " +
           Tag + "', 3, NULL)");
    Share = Scalar("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user) VALUES ('" + Calc + "', '" +
                   Sharee + "') RETURNING id");
    Order = Scalar("INSERT INTO sh_systems.tbl_files_report_options_s (id_user_owner, id_file, filename, data) VALUES ('" +
                   Owner + "', '" + Calc + "', 'Отчёт " + Tag + "', '<model/>') RETURNING id");
    // the report server leaves the orders waiting
    Scalar("INSERT INTO sh_computing.tbl_stub_calc_hold (id_calc) VALUES ('" + Calc + "')");
    Picture = NewId();
    Scalar("SELECT sh_systems.fn_binary_iu('" + Owner + "', '127.0.0.1', '" + Picture + "', 'jpg', '\\xffd8'::bytea)");
    Scalar("INSERT INTO sh_admin.tbl_af_user_ff_access (id_user, name) VALUES ('" + Owner + "', 'FF_KEY_" + Tag + "')");
  }
  void TearDown() override {
    if (FConn && !Tag.empty()) {
      for (const std::string& id : {Owner, Sharee, Stranger}) {
        Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '" + id + "'");
        Scalar("DELETE FROM sh_admin.tbl_af_user_ff_access WHERE id_user = '" + id + "'");
        Scalar("DELETE FROM sh_admin.tbl_kv_sessions WHERE id_user = '" + id + "'");
        Scalar("DELETE FROM sh_admin.tbl_users WHERE id = '" + id + "'");
      }
      Scalar("DELETE FROM sh_systems.tbl_binary_c WHERE id = '" + Picture + "'");
    }
    kvtest::DbTest::TearDown();
  }

  // A client-role session of the kind; the unbound one names the owner as the program's
  // statements do, without a key.
  void Open(TClientSession& session, TWho who) {
    ASSERT_TRUE(session.Ok());
    const std::string set = who == TWho::Unbound    ? "SET var.oper_id_user = '" + Owner + "'"
                            : who == TWho::Stranger ? kvtest::BindSessionSQL(Stranger)
                            : who == TWho::Sharee   ? kvtest::BindSessionSQL(Sharee)
                                                    : kvtest::BindSessionSQL(Owner);
    ASSERT_EQ(session.Exec(set + "; SET var.oper_key_ff = 'FF_FILES'").substr(0, 1), "");
  }

  std::string Tag, Owner, Sharee, Stranger, Folder, Calc, Queued, Spare, Share, Order, Picture;
};

// Report orders carry file ids, names and options: the view of the client's name and the
// program's function show them to the calculation's owner and its sharees only.
TEST_F(FilesBoundUserServerTest, ReportOrdersAreReadByTheOwnerAndTheShareesOnly) {
  const struct {
    TWho Who;
    const char* Rows;
  } cases[] = {
      {TWho::Owner, "1"}, {TWho::Sharee, "1"}, {TWho::Stranger, "0"}, {TWho::Unbound, "0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Name(c.Who));
    TClientSession session(FParams);
    Open(session, c.Who);
    EXPECT_EQ(session.Exec("SELECT count(*) FROM sh_systems.tbl_files_report_options_c WHERE id_file = '" + Calc +
                           "' AND oper_type != 3"),
              c.Rows);
    EXPECT_EQ(session.Exec("SELECT count(*) FROM sh_systems.tbl_files_report_options_c WHERE filename = 'Отчёт " +
                           Tag + "'"),
              c.Rows);
    EXPECT_EQ(session.Exec("SELECT count(*) FROM sh_systems.fnw_files_report_options_s('" + Calc + "')"), c.Rows);
    // the orders themselves stay the owner's
    EXPECT_EQ(session.Exec("SELECT count(*) FROM sh_systems.tbl_files_report_options_s").substr(0, 6), "!42501");
  }
  // a share taken back takes the orders with it
  Scalar("DELETE FROM sh_computing.tbl_kv_files_shared WHERE id = '" + Share + "'");
  TClientSession session(FParams);
  Open(session, TWho::Sharee);
  EXPECT_EQ(session.Exec("SELECT count(*) FROM sh_systems.tbl_files_report_options_c WHERE id_file = '" + Calc + "'"),
            "0");
}

// The queue lists the owner's waiting calculation to him, with its place among everybody's;
// nobody else finds it, whatever id he filters by, nor the running ones.
TEST_F(FilesBoundUserServerTest, TheQueueShowsOthersNothing) {
  const std::string own = "SELECT count(*) FROM sh_computing.vw_files_queue WHERE id_user_owner = '" + Owner + "'";
  const std::string any = "SELECT count(*) FROM sh_computing.vw_files_queue WHERE id = '" + Queued + "'";
  const std::string running =
      "SELECT count(*) FROM sh_computing.fnw_files_get_counter_stat_s('" + Owner + "')";
  const struct {
    TWho Who;
    const char* Rows;
  } cases[] = {
      {TWho::Owner, "1"}, {TWho::Sharee, "0"}, {TWho::Stranger, "0"}, {TWho::Unbound, "0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Name(c.Who));
    TClientSession session(FParams);
    Open(session, c.Who);
    EXPECT_EQ(session.Exec(own), c.Rows);
    EXPECT_EQ(session.Exec(any), c.Rows);
    const std::string answer = session.Exec(running);
    if (c.Who == TWho::Owner)
      EXPECT_EQ(answer, "0");
    else
      EXPECT_NE(answer.find("SESSION_USER_DENIED"), std::string::npos) << answer;
  }
  // the owner's place counts the calculations queued before his, whoever's they are
  Scalar("INSERT INTO sh_computing.tbl_kv_files (id_user, name, i_id_file_type, id_last_status, oper_date) SELECT '" +
         Stranger + "', 'Раньше', 3, 1, oper_date - interval '1 second' FROM sh_computing.tbl_kv_files WHERE id = '" +
         Queued + "'");
  TClientSession session(FParams);
  Open(session, TWho::Owner);
  EXPECT_EQ(session.Exec("SELECT num_order > 1 AND pth = 'Папка " + Tag +
                         "' FROM sh_computing.vw_files_queue WHERE id = '" + Queued + "'"),
            "t");
}

// Each change names the owner as the acting user. Only his own session makes it; the
// others are refused with the code the program words, and nothing changes.
TEST_F(FilesBoundUserServerTest, ChangesInTheOwnersNameAreHisOwnSessionsOnly) {
  const std::string ip = "'127.0.0.1'";
  const struct {
    const char* What;
    std::function<std::string()> Sql;
    std::function<bool()> Done;
  } cases[] = {
      {"calculation renamed",
       [&] {
         return "SELECT sh_computing.fn_files_u('" + Owner + "', " + ip + ", '" + Calc + "', 3, '" + Folder +
                "', 'Переименован')";
       },
       [&] {
         return Scalar("SELECT name FROM sh_computing.tbl_kv_files WHERE id = '" + Calc + "'") == "Переименован";
       }},
      {"folder made in his tree",
       [&] {
         return "SELECT sh_computing.fn_folders_i('" + Owner + "', " + ip + ", '" + Folder + "', 'Подброшенная')";
       },
       [&] {
         return Scalar("SELECT count(*) FROM sh_computing.tbl_kv_files WHERE id_parent = '" + Folder +
                         "' AND name = 'Подброшенная'") == "1";
       }},
      {"folder renamed",
       [&] {
         return "SELECT sh_computing.fn_folders_u('" + Owner + "', " + ip + ", '" + Folder +
                "', NULL, 'Новое имя " + Tag + "')";
       },
       [&] {
         return Scalar("SELECT name FROM sh_computing.tbl_kv_files WHERE id = '" + Folder + "'") ==
                "Новое имя " + Tag;
       }},
      {"calculation copied out of his folder",
       [&] {
         return "SELECT sh_computing.fnw_files_copy('" + Owner + "', " + ip + ", '" + Calc + "', 3, '" + Folder +
                "', 'Копия')";
       },
       [&] {
         return Scalar("SELECT count(*) FROM sh_computing.tbl_kv_files WHERE id_parent = '" + Folder +
                         "' AND name = 'Копия'") == "1";
       }},
      {"calculation deleted",
       [&] {
         return "SELECT sh_computing.fn_files_d('" + Owner + "', " + ip + ", 'FF_FILES', '" + Spare + "')";
       },
       [&] {
         return Scalar("SELECT count(*) FROM sh_computing.tbl_kv_files WHERE id = '" + Spare + "'") == "0";
       }},
      {"report ordered",
       [&] {
         return "SELECT sh_systems.fn_files_report_options_i('" + Owner + "', " + ip + ", '" + Calc +
                "', 'TF_CALC_OFP_ZONE', NULL, 'START', NULL, 'Заказ', false)";
       },
       [&] {
         return Scalar("SELECT count(*) FROM sh_systems.tbl_files_report_options_s WHERE id_file = '" + Calc +
                         "' AND filename = 'Заказ'") == "1";
       }},
      {"report order deleted",
       [&] {
         return "SELECT sh_systems.fn_files_report_options_d('" + Owner + "', " + ip + ", '" + Order + "')";
       },
       [&] {
         return Scalar("SELECT oper_type FROM sh_systems.tbl_files_report_options_s WHERE id = '" + Order + "'") ==
                "3";
       }},
      {"copy right of a share changed",
       [&] {
         return "SELECT sh_computing.fn_shared_files_u('" + Owner + "', " + ip + ", '" + Share + "', true)";
       },
       [&] {
         return Scalar("SELECT can_copy FROM sh_computing.tbl_kv_files_shared WHERE id = '" + Share + "'") == "t";
       }},
      {"file shared with the stranger",
       [&] {
         return "SELECT sh_computing.fn_shared_files_i('" + Calc + "', '" + Owner + "', " + ip + ", 'stranger_" +
                Tag + "', true)";
       },
       [&] {
         return Scalar("SELECT count(*) FROM sh_computing.tbl_kv_files_shared WHERE id_file = '" + Calc +
                         "' AND id_user = '" + Stranger + "'") == "1";
       }},
      {"share taken back",
       [&] {
         return "SELECT sh_computing.fn_shared_files_d('" + Calc + "', '" + Owner + "', " + ip + ", '" + Sharee +
                "')";
       },
       [&] {
         return Scalar("SELECT count(*) FROM sh_computing.tbl_kv_files_shared WHERE id = '" + Share + "'") == "0";
       }},
      {"picture replaced",
       [&] {
         return "SELECT sh_systems.fn_binary_iu('" + Owner + "', " + ip + ", '" + Picture +
                "', 'pdf', '\\x2550'::bytea)";
       },
       [&] {
         return Scalar("SELECT ext FROM sh_systems.tbl_binary_c WHERE id = '" + Picture + "'") == "pdf";
       }},
  };
  // the refused sessions first: the owner's changes come last
  for (const TWho who : {TWho::Unbound, TWho::Stranger, TWho::Owner}) {
    SCOPED_TRACE(Name(who));
    TClientSession session(FParams);
    Open(session, who);
    if (HasFatalFailure()) return;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.What);
      const std::string answer = session.Exec(c.Sql());
      if (who == TWho::Owner) {
        EXPECT_EQ(answer.substr(0, 1) == "!", false) << answer;
        EXPECT_TRUE(c.Done());
      } else {
        EXPECT_NE(answer.find("SESSION_USER_DENIED"), std::string::npos) << answer;
        EXPECT_FALSE(c.Done());
      }
    }
  }
}

// A user acting for himself gets no further into another user's calculation than before:
// the sharee, who only views it, neither replaces its picture nor writes its history.
TEST_F(FilesBoundUserServerTest, TheShareeActingForHimselfChangesNothingOfTheOwners) {
  TClientSession session(FParams);
  Open(session, TWho::Sharee);
  const struct {
    const char* What;
    std::string Sql;
    std::string Unchanged;
    const char* Value;
  } cases[] = {
      {"picture replaced",
       "SELECT sh_systems.fn_binary_iu('" + Sharee + "', '127.0.0.1', '" + Picture + "', 'pdf', '\\x2550'::bytea)",
       "SELECT ext || ':' || oper_type FROM sh_systems.tbl_binary_c WHERE id = '" + Picture + "'", "jpg:1"},
      {"origin recorded",
       "SELECT sh_computing.fn_sys_user_calc_files_i('" + Calc + "', NULL, '" + Sharee + "', '" + Sharee +
           "', 3::smallint, 3::smallint, 'ws', 'ws')",
       "SELECT count(*) FROM sh_computing.tbl_sys_user_calc_files WHERE id_calc = '" + Calc + "'", "0"},
      {"editing period recorded",
       "SELECT sh_computing.fn_sys_user_calc_files_hist_i('" + Calc + "', '" + Owner +
           "', 3::smallint, '2024-01-01 10:00', '2024-01-01 11:00', 'ws')",
       "SELECT count(*) FROM sh_computing.tbl_sys_user_calc_files_hist WHERE id_calc = '" + Calc + "'", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string answer = session.Exec(c.Sql);
    EXPECT_NE(answer.find("CALC_CHANGE_DENIED"), std::string::npos) << answer;
    EXPECT_EQ(Scalar(c.Unchanged), c.Value);
  }
}

// A function of the caller's own in the WHERE runs only on rows the view lets him see
// (security_barrier): the stranger's probe never meets the owner's names.
TEST_F(FilesBoundUserServerTest, AProbeInTheWhereSeesOnlyTheCallersRows) {
  TClientSession session(FParams);
  Open(session, TWho::Stranger);
  ASSERT_EQ(session.Exec("CREATE FUNCTION pg_temp.kv_probe(t text) RETURNS boolean LANGUAGE plpgsql COST 0.0000001 "
                         "AS $$ BEGIN RAISE NOTICE 'probe: %', t; RETURN true; END $$"),
            "");
  const struct {
    const char* View;
    const char* Column;
  } cases[] = {
      {"sh_computing.vw_kv_files_c", "name"},
      {"sh_computing.tbl_folders_c", "name"},
      {"sh_computing.vw_files_queue", "name"},
      {"sh_systems.tbl_files_report_options_c", "filename"},
      {"sh_computing.vw_shared_files_c", "name"},
      {"sh_computing.vw_shared_files_user_c", "login"},
      {"sh_computing.vw_shared_files_user_list_c", "login"},
      {"sh_admin.vw_af_type_ff_access", "name"},
  };
  // the owner's file named in var.id_file, as his list of shares asks
  session.Exec("SET var.id_file = '" + Calc + "'");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.View);
    session.Notices.clear();
    const std::string answer = session.Exec(std::string("SELECT count(*) FROM ") + c.View +
                                            " v WHERE pg_temp.kv_probe(v." + c.Column + "::text)");
    EXPECT_NE(answer.substr(0, 1), "!") << answer;
    for (const std::string& notice : session.Notices) EXPECT_EQ(notice.find(Tag), std::string::npos) << notice;
  }
}

// Every client installs the program files published on the server: only the
// administrator's own session publishes or withdraws one.
TEST_F(FilesBoundUserServerTest, OnlyTheAdministratorPublishesProgramFiles) {
  const std::string admin = NewId();
  Scalar("INSERT INTO sh_admin.tbl_af_user_ff_access (id_user, name) VALUES ('" + admin + "', 'FF_ADMIN')");
  const std::string tp = std::to_string(800000 + static_cast<int>(std::hash<std::string>{}(Tag) % 90000));
  const std::string rows = "SELECT count(*) FROM sh_systems.tbl_kv_client_binary WHERE tp = " + tp;
  const std::string publish = "SELECT sh_systems.fn_sys_kv_binary_iu(NULL, 'kv_" + Tag +
                              ".exe', md5('x'), '', '\\x00'::bytea, 'ZLib', false, '', " + tp + ")";
  const std::string withdraw =
      "SELECT sum(sh_systems.fn_sys_kv_binary_d(id, tp)) FROM sh_systems.vw_kv_rudoded_client_binary WHERE tp = " + tp;
  Scalar("INSERT INTO sh_systems.tbl_kv_client_binary (filename, md5, tp) VALUES ('kv_" + Tag + ".dll', md5('y'), " +
         tp + ")");
  const struct {
    const char* Who;
    std::string Bind;
    bool Admin;
  } cases[] = {
      {"unbound, naming the administrator", "SET var.oper_id_user = '" + admin + "'", false},
      {"bound to a user", kvtest::BindSessionSQL(Stranger), false},
      {"bound to the administrator", kvtest::BindSessionSQL(admin), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Who);
    TClientSession session(FParams);
    ASSERT_TRUE(session.Ok());
    session.Exec(c.Bind);
    const std::string published = session.Exec(publish);
    if (c.Admin) {
      EXPECT_NE(published.substr(0, 1), "!") << published;
      EXPECT_EQ(Scalar(rows), "2");
      EXPECT_EQ(session.Exec(withdraw), "2");
      EXPECT_EQ(Scalar(rows), "0");
    } else {
      EXPECT_NE(published.find("ADMIN_ACCESS_DENIED"), std::string::npos) << published;
      EXPECT_NE(session.Exec(withdraw).find("ADMIN_ACCESS_DENIED"), std::string::npos);
      EXPECT_EQ(Scalar(rows), "1");
    }
  }
  Scalar("DELETE FROM sh_systems.tbl_kv_client_binary WHERE tp = " + tp);
  Scalar("DELETE FROM sh_admin.tbl_af_user_ff_access WHERE id_user = '" + admin + "'");
  Scalar("DELETE FROM sh_admin.tbl_kv_sessions WHERE id_user = '" + admin + "'");
}

}  // namespace files_bound_user_server_test
