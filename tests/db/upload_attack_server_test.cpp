// Whoever holds the shipped client password attacks what the stand-in lets every client
// write: the tables the program uploads into by COPY, the audit fields of a stored
// picture, and the change stamps every client's table caches compare. Each attack runs as
// the client role, from a session bound to a user who has no share of the victim's
// calculation and from one bound to nobody; beside it, what the rightful user does must
// still work.

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <QUuid>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "db/kv_connection.h"
#include "db/kv_dbcollection.h"
#include "db/kv_dbfields.h"
#include "db/kv_postgrebincopydata.h"
#include "db/kv_query.h"
#include "db/kv_table.h"
#include "support/kv_client_session.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"

namespace upload_attack_server_test {

using kvtest::TClientSession;

std::string NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

// Every row of every column of the statement's answer; an error gives none.
std::vector<std::vector<std::string>> Rows(PGconn* conn, const std::string& sql) {
  std::vector<std::vector<std::string>> rows;
  PGresult* res = PQexec(conn, sql.c_str());
  if (PQresultStatus(res) == PGRES_TUPLES_OK)
    for (int r = 0; r < PQntuples(res); ++r) {
      std::vector<std::string> row;
      for (int c = 0; c < PQnfields(res); ++c) row.emplace_back(PQgetvalue(res, r, c));
      rows.push_back(row);
    }
  else
    ADD_FAILURE() << sql << ": " << PQresultErrorMessage(res);
  PQclear(res);
  return rows;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// A value of the column's type for a column that must have one.
std::string ValueOf(const std::string& type) {
  if (type == "uuid") return "gen_random_uuid()";
  if (type == "text" || type.rfind("character", 0) == 0) return "'x'";
  if (type == "boolean") return "true";
  if (type == "bytea") return "'\\x00'::bytea";
  if (type == "inet") return "'127.0.0.1'::inet";
  return "'1'::" + type;
}

// The victim owns a calculation nobody shares; the attacker owns one of his own.
class UploadAttackServerTest : public kvtest::DbTest {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (const auto& [user, calc] : {std::pair{&FVictim, &FVictimCalc}, std::pair{&FAttacker, &FAttackerCalc}}) {
      *user = NewId();
      *calc = NewId();
      Scalar("INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type) VALUES ('" + *calc + "', '" +
             *user + "', 'Расчёт', 8)");
    }
  }
  void TearDown() override {
    if (FConn && !FVictim.empty()) {
      for (const std::string& table : FTouched)
        Scalar("DELETE FROM " + table + " WHERE id_calc IN ('" + FVictimCalc + "', '" + FAttackerCalc + "', '" +
               FNoCalc + "')");
      Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id_user IN ('" + FVictim + "', '" + FAttacker + "')");
      Scalar("DELETE FROM sh_systems.tbl_binary_c WHERE id_user_owner IN ('" + FVictim + "', '" + FAttacker + "')");
    }
    kvtest::DbTest::TearDown();
  }

  // The tables the program uploads into, found by their check (a table added later is
  // among them), with the columns the client role may insert: name, type, and whether a
  // row must give it a value.
  struct TUploadTable {
    std::string Name;
    std::vector<std::vector<std::string>> Columns;
  };
  std::vector<TUploadTable> UploadTables(PGconn* conn) {
    std::vector<TUploadTable> tables;
    for (const auto& row : Rows(conn, "SELECT DISTINCT tgrelid::regclass::text FROM pg_trigger "
                                      "WHERE tgname = 'trg_kv_copy_check' ORDER BY 1")) {
      TUploadTable table{row[0], {}};
      table.Columns = Rows(conn, "SELECT a.attname, format_type(a.atttypid, a.atttypmod), "
                                 "(a.attnotnull AND NOT a.atthasdef AND a.attidentity = '')::text "
                                 "FROM pg_attribute a WHERE a.attrelid = '" + row[0] + "'::regclass AND a.attnum > 0 "
                                 "AND NOT a.attisdropped AND has_column_privilege(a.attrelid, a.attnum, 'INSERT') "
                                 "ORDER BY a.attnum");
      tables.push_back(table);
      FTouched.insert(row[0]);
    }
    return tables;
  }

  // An INSERT of one row per calculation named, each row switching var.id_calc to its
  // calculation while the statement runs (the row carries it, or takes it from the
  // column's default); the subquery is kept whole, so each row is made before it is stored.
  static std::string SwitchingInsert(const TUploadTable& table, const std::vector<std::string>& calcs) {
    const std::string to = "set_config('var.id_calc', x.c, false)";
    std::vector<std::pair<std::string, std::string>> columns;  // name, value
    bool carried = false;
    for (const auto& c : table.Columns)
      if (c[0] == "id_calc") {
        columns.emplace_back(c[0], to + "::uuid");
        carried = true;
      }
    for (const auto& c : table.Columns) {
      if (c[0] == "id_calc") continue;
      if (!carried) {
        columns.emplace_back(c[0], "CASE WHEN " + to + " <> '' THEN " + ValueOf(c[1]) + " END");
        carried = true;
      } else if (c[2] == "true") {
        columns.emplace_back(c[0], ValueOf(c[1]));
      }
    }
    std::string names, values, rows;
    for (const auto& [name, value] : columns) {
      names += (names.empty() ? "" : ", ") + name;
      values += (values.empty() ? "" : ", ") + value;
    }
    for (const std::string& calc : calcs) rows += (rows.empty() ? "(" : ", (") + Quoted(calc) + ")";
    return "INSERT INTO " + table.Name + " (" + names + ") SELECT * FROM (SELECT " + values + " FROM (VALUES " + rows +
           ") AS x (c) OFFSET 0) s";
  }

  std::string Count(const std::string& table, const std::string& calc) {
    return Scalar("SELECT count(*) FROM " + table + " WHERE id_calc = '" + calc + "'");
  }

  std::string FVictim, FVictimCalc, FAttacker, FAttackerCalc;
  std::string FNoCalc = NewId();  // a calculation nobody made
  std::set<std::string> FTouched;
};

// An upload whose rows switch var.id_calc while it runs writes nothing into a calculation
// its user may not write, nor into one that does not exist, whichever calculation the
// session names when the statement ends; the same statement into the attacker's own
// calculation goes through, so each refusal is the check's.
TEST_F(UploadAttackServerTest, AnUploadSwitchingItsCalculationMidStatementIsRefusedOnEveryUploadTable) {
  TClientSession attacker(FParams);
  ASSERT_TRUE(attacker.Ok());
  attacker.ActAs(FAttacker, true);
  const std::string session = "SELECT set_config('var.oper_ip', '127.0.0.1', false), set_config('var.tid', '', false)";
  ASSERT_NE(attacker.Exec(session).substr(0, 1), "!");
  const std::vector<TUploadTable> tables = UploadTables(attacker.Conn());
  std::set<std::string> names;
  for (const TUploadTable& t : tables) names.insert(t.Name);
  for (const char* known :
       {"sh_computing_field.tbl_vertex_c", "sh_computing_fds.tbl_vertex_c", "sh_computing_field.tbl_plots_faces_c",
        "sh_computing_fds.tbl_sys_calc_data_res", "sh_computing_fds.tbl_fds_calc_data",
        "sh_computing_ete_it.tbl_calc_imgs_floors_links_c", "sh_computing_ete_it.tbl_calc_floors_imgs_c",
        "sh_computing_ete_it.tbl_plots_c"})
    EXPECT_EQ(names.count(known), 1u) << known;
  EXPECT_GE(tables.size(), 50u);

  TClientSession unbound(FParams);
  ASSERT_TRUE(unbound.Ok());
  unbound.ActAs(FVictim, false);
  ASSERT_NE(unbound.Exec(session).substr(0, 1), "!");

  for (const TUploadTable& table : tables) {
    SCOPED_TRACE(table.Name);
    const auto run = [&](TClientSession& s, const std::string& calc, const std::vector<std::string>& rows) {
      s.Exec("SELECT set_config('var.id_calc', '" + calc + "', false)");
      return s.Exec(SwitchingInsert(table, rows));
    };
    // the victim's calculation, the session left on the attacker's own or on the victim's
    for (const auto& rows : {std::vector<std::string>{FVictimCalc, FAttackerCalc},
                             std::vector<std::string>{FAttackerCalc, FVictimCalc}}) {
      const std::string answer = run(attacker, FAttackerCalc, rows);
      EXPECT_NE(answer.find("CALC_CHANGE_DENIED"), std::string::npos) << answer;
    }
    // a calculation nobody made: refused by the check or, where a key names the file
    // entries, by the key
    const std::string none = run(attacker, FAttackerCalc, {FNoCalc, FAttackerCalc});
    EXPECT_TRUE(none.find("CALC_CHANGE_DENIED") != std::string::npos ||
                none.find("CALC_NOT_FOUND") != std::string::npos || none.rfind("!23503", 0) == 0)
        << none;
    // a session that only claims the victim
    const std::string claimed = run(unbound, FVictimCalc, {FVictimCalc, FVictimCalc});
    EXPECT_NE(claimed.find("SESSION_USER_DENIED"), std::string::npos) << claimed;
    EXPECT_EQ(Count(table.Name, FVictimCalc), "0");
    EXPECT_EQ(Count(table.Name, FNoCalc), "0");
    // the very statement into the attacker's own calculation
    const std::string own = run(attacker, FAttackerCalc, {FAttackerCalc, FAttackerCalc});
    EXPECT_EQ(own.substr(0, 1), "") << own;
    EXPECT_EQ(Count(table.Name, FAttackerCalc), "2");
  }
}

// The program's binary COPY, as its table upload sends it (var.id_calc and var.tid set on
// the session, the rows without them or naming the calculation), still uploads each kind
// of table for the calculation's owner; a picture's floor link notes the bound user
// whoever the row names (mend: it used to keep the row's).
TEST_F(UploadAttackServerTest, TheProgramsCopyStillUploadsAndAFloorLinkNotesTheBoundUser) {
  auto connection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-upload-%1").arg(getpid()));
  connection->SetSessionUser(QString::fromStdString(FAttacker),
                             QString::fromStdString(kvtest::RecordSessionKey(FAttacker)));
  const std::string tid = NewId();
  {
    TkvQuery q(nullptr, connection.get());
    ASSERT_TRUE(q.ExecSQL(QString::fromStdString("SELECT set_config('var.id_calc', '" + FAttackerCalc +
                                                 "', false), set_config('var.tid', '" + tid +
                                                 "', false), set_config('var.oper_ip', '127.0.0.1', false)")));
  }
  const QString calc = QString::fromStdString(FAttackerCalc);
  const struct {
    const char* Table;
    std::function<void(TkvDBFields*, int)> Fill;
  } uploads[] = {
      {"sh_computing_field.tbl_vertex_c",
       [](TkvDBFields* f, int i) {
         f->SetUUID(QStringLiteral("id"), QString::fromStdString(NewId()));
         f->SetDouble(QStringLiteral("x"), kvDouble(i));
         f->SetDouble(QStringLiteral("y"), kvDouble(0.5));
         f->SetDouble(QStringLiteral("z"), kvDouble(3.0));
         f->SetInteger(QStringLiteral("i_id"), kvInt(i));
       }},
      {"sh_computing_fds.tbl_sys_calc_data_res",
       [&](TkvDBFields* f, int i) {
         f->SetUUID(QStringLiteral("id_calc"), calc);
         f->SetUUID(QStringLiteral("id_plot"), QString::fromStdString(NewId()));
         f->SetText(QStringLiteral("dff_name"), QStringLiteral("T"));
         f->SetDouble(QStringLiteral("fire_time_sec"), kvDouble(60.0 * i));
         f->SetDouble(QStringLiteral("danger_factor_value"), kvDouble(70.0));
       }},
      {"sh_computing_ete_it.tbl_calc_imgs_floors_links_c",
       [&](TkvDBFields* f, int) {
         f->SetUUID(QStringLiteral("oper_id_user"), QString::fromStdString(FVictim));
         f->SetUUID(QStringLiteral("id_calc"), calc);
         f->SetUUID(QStringLiteral("id_imgs"), QString::fromStdString(NewId()));
         f->SetUUID(QStringLiteral("id_floor"), QString::fromStdString(NewId()));
       }},
  };
  for (const auto& u : uploads) {
    SCOPED_TRACE(u.Table);
    FTouched.insert(u.Table);
    TkvPostgreBinCopyData copy(nullptr, connection.get());
    for (int i = 0; i < 3; ++i) {
      copy.Fields()->ResetValues();
      u.Fill(copy.Fields(), i);
      if (i == 0) ASSERT_TRUE(copy.BeginCopyFields(QString::fromLatin1(u.Table)));
      ASSERT_TRUE(copy.WriteRow());
    }
    EXPECT_NO_THROW(copy.Finish());
    EXPECT_EQ(Count(u.Table, FAttackerCalc), "3");
  }
  EXPECT_EQ(Scalar("SELECT count(*) FROM sh_computing_field.tbl_vertex_c WHERE id_calc = '" + FAttackerCalc +
                   "' AND tid = '" + tid + "'"),
            "3");
  EXPECT_EQ(Scalar("SELECT string_agg(DISTINCT oper_id_user::text, ',') FROM "
                   "sh_computing_ete_it.tbl_calc_imgs_floors_links_c WHERE id_calc = '" + FAttackerCalc + "'"),
            FAttacker);
  // and the owner reads his vertices back through the view
  TClientSession owner(FParams);
  owner.ActAs(FAttacker, true);
  EXPECT_EQ(owner.Exec("SELECT set_config('var.id_calc', '" + FAttackerCalc + "', false), set_config('var.tid', '" +
                       tid + "', false); SELECT string_agg(x::text, ',' ORDER BY i_id) FROM "
                       "sh_computing_field.vw_kv_vertex"),
            "0,1,2");
}

// Only the user who stored a picture notes himself on it: anyone else's confirmation
// changes nothing and answers no id (mend: it rewrote the owner's audit fields), one bound
// to nobody is refused, the owner's own still notes him.
TEST_F(UploadAttackServerTest, OnlyThePicturesOwnerConfirmsIt) {
  const std::string picture = NewId();
  TClientSession victim(FParams);
  victim.ActAs(FVictim, true);
  ASSERT_EQ(victim.Exec("SELECT sh_systems.fn_binary_iu('" + FVictim + "', '10.0.0.1', '" + picture +
                        "', 'jpg', '\\xffd8'::bytea)"),
            picture);
  const std::string audit = "SELECT oper_id_user || ' ' || host(oper_ip) || ' ' || oper_date || ' ' || oper_type "
                            "FROM sh_systems.tbl_binary_c WHERE id = '" + picture + "'";
  const std::string stored = Scalar(audit);
  const std::string confirm = "SELECT sh_systems.fn_binary_u('{u}', '10.9.9.9', '" + picture + "')";
  const auto as = [&](const std::string& user) {
    std::string sql = confirm;
    sql.replace(sql.find("{u}"), 3, user);
    return sql;
  };

  TClientSession attacker(FParams);
  attacker.ActAs(FAttacker, true);
  EXPECT_EQ(attacker.Exec(as(FAttacker)), "");
  EXPECT_EQ(Scalar(audit), stored);
  TClientSession unbound(FParams);
  unbound.ActAs(FVictim, false);
  EXPECT_NE(unbound.Exec(as(FVictim)).find("SESSION_USER_DENIED"), std::string::npos);
  EXPECT_EQ(Scalar(audit), stored);

  EXPECT_EQ(victim.Exec(as(FVictim)), picture);
  EXPECT_EQ(Scalar("SELECT oper_id_user || ' ' || host(oper_ip) FROM sh_systems.tbl_binary_c WHERE id = '" + picture +
                   "'"),
            FVictim + " 10.9.9.9");
}

// No client moves a stamp: the functions that move or make one are not his, not even as a
// trigger on a table of his own; the one the program calls makes no row for a name that is
// no table of the server's, in any spelling.
TEST_F(UploadAttackServerTest, TheClientMovesNoStampAndAddsNoneForNamesThatAreNoTables) {
  TClientSession client(FParams);
  ASSERT_TRUE(client.Ok());
  client.ActAs(FAttacker, true);
  EXPECT_EQ(client.Exec("SELECT string_agg(p.oid::regprocedure::text, ', ') FROM pg_proc p "
                        "JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = 'sh_classes' "
                        "AND p.proname LIKE '%mt%' AND p.proname <> 'fn_sys_mt_date' "
                        "AND has_function_privilege(p.oid, 'EXECUTE')"),
            "");

  const std::string table = "sh_computing.tbl_combustible_substance_c";
  const std::string stamp = "SELECT coalesce((SELECT mt_date::text FROM sh_classes.sys_table_mt_dates "
                            "WHERE table_name = '" + table + "'), '-')";
  ASSERT_NE(client.Exec("SELECT sh_classes.fn_sys_mt_date('" + table + "')"), "");
  const std::string before = Scalar(stamp);
  ASSERT_EQ(client.Exec("CREATE TEMPORARY TABLE kv_mover (a int)"), "");
  const std::string made = client.Exec("CREATE TRIGGER kv_mover AFTER INSERT ON pg_temp.kv_mover FOR EACH STATEMENT "
                                       "EXECUTE FUNCTION sh_classes.trg_sys_mt_touch('" + table + "')");
  EXPECT_EQ(made.substr(0, 6), "!42501") << made;
  client.Exec("INSERT INTO pg_temp.kv_mover VALUES (1)");
  EXPECT_EQ(Scalar(stamp), before);

  const std::string rows = "SELECT count(*) FROM sh_classes.sys_table_mt_dates WHERE table_name = ";
  for (const char* text : {"no_such_table", "sh_computing.no_such_table", "no such table!", "kv_mover",
                           "pg_temp.kv_mover", " SH_COMPUTING.tbl_combustible_substance_c"}) {
    const std::string name = text;
    SCOPED_TRACE(name);
    const std::string first = client.Exec("SELECT sh_classes.fn_sys_mt_date(" + Quoted(name) + ")::text");
    EXPECT_NE(first.substr(0, 1), "!") << first;
    EXPECT_EQ(client.Exec("SELECT sh_classes.fn_sys_mt_date(" + Quoted(name) + ")::text"), first);
    EXPECT_EQ(Scalar(rows + Quoted(name)), "0");
  }
}

// The program's own table cache still sees the stamp of a catalogue it reads move when the
// catalogue changes.
TEST_F(UploadAttackServerTest, TheProgramsCacheStillSeesAStampMoveWhenItsTableChanges) {
  auto connection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-stamp-%1").arg(getpid()));
  connection->SetSessionUser(QString::fromStdString(FAttacker),
                             QString::fromStdString(kvtest::RecordSessionKey(FAttacker)));
  auto table = TkvTable::Create<TkvTable>(nullptr, TkvTable::DefaultOptions, &kvMakeDBItem<TkvDBItem>);
  table->SetConnection(connection.get());
  table->SetTableName(QStringLiteral("sh_computing.tbl_combustible_substance_c"));
  const QString before = table->GetModifiedDate(nullptr, true);
  ASSERT_FALSE(before.isEmpty());
  EXPECT_EQ(table->GetModifiedDate(nullptr, true), before);
  const std::string name = "kvtest stamp " + NewId();
  Scalar("INSERT INTO sh_computing.tbl_combustible_substance_c (name) VALUES ('" + name + "')");
  Scalar("DELETE FROM sh_computing.tbl_combustible_substance_c WHERE name = '" + name + "'");
  EXPECT_GT(table->GetModifiedDate(nullptr, true), before);
}

}  // namespace upload_attack_server_test
