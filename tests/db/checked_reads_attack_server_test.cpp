// Reads of calculation rows and pictures by whoever holds the shipped client password: a
// session bound to a user the calculations are not shared with, and one bound to nobody.
// The tables themselves refuse the client role; the views and functions the program and
// the developers' viewers read through show only what the bound user may read, and the
// owner, and a user a calculation is shared with, still read it all.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <string>
#include <vector>

#include "support/kv_client_session.h"
#include "support/kv_db_fixture.h"

namespace checked_reads_attack_server_test {

using kvtest::TClientSession;

std::string NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

// A function of a client's own, cheap enough for the planner to run it first, that shows
// every value it is given.
const char* const kProbe =
    "CREATE FUNCTION pg_temp.kv_probe(t text) RETURNS boolean LANGUAGE plpgsql COST 0.0000001 "
    "AS $$ BEGIN RAISE NOTICE 'probe: %', t; RETURN true; END $$";

// The schemas whose rows belong to calculations and pictures: the client role reads them
// through views and functions only, so a table added there later is caught too.
const char* const kCheckedSchemas[] = {"sh_computing_ete_it", "sh_computing_ete_it_part", "sh_computing_field",
                                       "sh_computing_field_test", "sh_systems"};

// The owner's individual-flow calculation with two plots and its people table, a debug
// field calculation with its cell tables, and an industrial calculation showing a picture
// of his.
class CheckedReadsAttackTest : public kvtest::DbTest {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Tag = QUuid::createUuid().toString(QUuid::Id128).left(10).toStdString();
    Owner = NewId();
    Sharee = NewId();
    Stranger = NewId();
    Ete = NewId();
    Field = NewId();
    Ind = NewId();
    Picture = NewId();
    Scalar("INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type) VALUES ('" + Ete + "', '" +
           Owner + "', 'ИП " + Tag + "', 8), ('" + Field + "', '" + Owner + "', 'Поле " + Tag + "', 3), ('" + Ind +
           "', '" + Owner + "', 'Риск " + Tag + "', 7)");
    Scalar("INSERT INTO sh_computing_ete_it.tbl_calcs_c (id, acad_data, evac_time_second) VALUES ('" + Ete +
           "', '{\"Scale\":1000,\"Tag\":\"" + Tag + "\"}', 60)");
    Scalar("INSERT INTO sh_computing_ete_it.tbl_plots_c (id_calc, id, autocad_data, number, i_id) VALUES ('" + Ete +
           "', '" + NewId() + "', '" + Tag + "', '1', 1), ('" + Ete + "', '" + NewId() + "', '" + Tag + "', '2', 2)");
    Scalar("SELECT sh_computing_ete_it_part.fn_kv_people_table('" + Ete + "')");
    Scalar("INSERT INTO " + People() + " (evac_time_second, x, i_id_plots) VALUES (0.5, 1, 1), (1.5, 2, 1)");
    Scalar("INSERT INTO sh_computing_field.tbl_calcs_c (id, name, debug) VALUES ('" + Field + "', 'Поле " + Tag +
           "', true)");
    Scalar("SELECT sh_computing_field_test.fn_kv_cell_tables('" + Field + "')");
    Scalar("INSERT INTO " + Cells("mv_t_") + " (t) VALUES (0), (10)");
    Scalar("INSERT INTO " + Cells("sys_data_cell_") + " (t, x, y, z, \"T\") VALUES (10, 0.5, 0.5, 0.5, 20)");
    Scalar("SELECT sh_systems.fn_binary_iu('" + Owner + "', '10.1.2.3', '" + Picture + "', 'jpg', '\\xffd8'::bytea)");
    Scalar("INSERT INTO sh_computing_industrial_accident.tbl_calc_imgs_s (id_calc, id, id_bin) VALUES ('" + Ind +
           "', '" + NewId() + "', '" + Picture + "')");
    Es = NewId();
    Scalar("INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type) VALUES ('" + Es + "', '" + Owner +
           "', 'Экспертиза " + Tag + "', 9)");
    AddModelRows(Tag, Ind, Ete, Es);
    // a neighbour's own calculations of each kind, one row in each view
    Neighbour = NewId();
    NeighbourTag = QUuid::createUuid().toString(QUuid::Id128).left(10).toStdString();
    NeighbourInd = NewId();
    NeighbourEte = NewId();
    NeighbourEs = NewId();
    Scalar("INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type) VALUES ('" + NeighbourInd +
           "', '" + Neighbour + "', 'Риск', 7), ('" + NeighbourEte + "', '" + Neighbour + "', 'ИП', 8), ('" + NeighbourEs +
           "', '" + Neighbour + "', 'Экспертиза', 9)");
    Scalar("INSERT INTO sh_computing_ete_it.tbl_calcs_c (id, acad_data, evac_time_second) VALUES ('" + NeighbourEte +
           "', '" + NeighbourTag + "', 60)");
    Scalar("INSERT INTO sh_computing_ete_it.tbl_plots_c (id_calc, id, autocad_data, number, i_id) VALUES ('" +
           NeighbourEte + "', '" + NewId() + "', '" + NeighbourTag + "', '1', 1)");
    AddModelRows(NeighbourTag, NeighbourInd, NeighbourEte, NeighbourEs);
  }
  // A row tagged in each view of the industrial, rescue and expert calculations.
  void AddModelRows(const std::string& tag, const std::string& ind, const std::string& ete, const std::string& es) {
    const std::string object = NewId();
    Scalar("INSERT INTO sh_computing_industrial_accident.tbl_calcs_s (id, description) VALUES ('" + ind + "', '" +
           tag + "')");
    Scalar("INSERT INTO sh_computing_industrial_accident.tbl_objects_s (id_calc, id, name, object_type) VALUES ('" +
           ind + "', '" + object + "', '" + tag + "', 'Reservoir')");
    Scalar("INSERT INTO sh_computing_industrial_accident.tbl_situations_s (id_calc, id, id_object, code, type) "
           "VALUES ('" + ind + "', '" + NewId() + "', '" + object + "', '" + tag + "', 'CompleteDestruction')");
    Scalar("INSERT INTO sh_computing_industrial_accident.tbl_object_points_s (id_calc, id, id_object, x, y) VALUES ('" +
           ind + "', '" + NewId() + "', '" + object + "', 1, 2)");
    Scalar("INSERT INTO sh_computing_ete_it.tbl_kv_staffs (id_calc, id, name) VALUES ('" + ete + "', '" + NewId() +
           "', '" + tag + "')");
    Scalar("INSERT INTO sh_computing.tbl_kv_es_results (id_calc, res) VALUES ('" + es + "', '" + tag + "')");
  }
  void TearDown() override {
    if (FConn && !Tag.empty()) {
      Scalar("DROP TABLE IF EXISTS " + People());
      for (const char* t : {"mv_t_", "mv_x_", "mv_y_", "mv_z_", "sys_data_cell_"})
        Scalar("DROP TABLE IF EXISTS " + Cells(t));
      Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id_user IN ('" + Owner + "', '" + Neighbour + "')");
      Scalar("DELETE FROM sh_computing_field.tbl_calcs_c WHERE id = '" + Field + "'");
      Scalar("DELETE FROM sh_systems.tbl_binary_c WHERE id = '" + Picture + "'");
      for (const std::string& id : {Owner, Sharee, Stranger, Neighbour})
        Scalar("DELETE FROM sh_admin.tbl_kv_sessions WHERE id_user = '" + id + "'");
    }
    kvtest::DbTest::TearDown();
  }

  std::string People() const { return "sh_computing_ete_it_part.\"tbl_sys_people_data_" + Ete + "\""; }
  std::string Cells(const char* kind) const { return "sh_computing_field_test.\"tbl_" + std::string(kind) + Field + "\""; }

  // The reads the program and the viewers send, by id, and how many rows the owner gets.
  struct TRead {
    std::string Sql;
    const char* Rows;
  };
  std::vector<TRead> CheckedReads() const {
    return {
        {"SELECT count(*) FROM sh_computing_ete_it.vw_kv_calc_state WHERE id = '" + Ete + "'", "1"},
        {"SELECT count(*) FROM sh_computing_ete_it.vw_kv_plot_outlines WHERE id_calc = '" + Ete + "'", "2"},
        {"SELECT count(*) FROM sh_computing_field.vw_kv_viewer_calcs WHERE id = '" + Field + "'", "1"},
        {"SELECT count(*) FROM sh_systems.vw_kv_binary_c WHERE id = '" + Picture + "'", "1"},
        {"SELECT count(*) FROM sh_computing_ete_it_part.fn_kv_people_data_s('" + Ete + "')", "2"},
        {"SELECT count(*) FROM sh_computing_field_test.fn_kv_cell_axis_s('" + Field + "', 't')", "2"},
        {"SELECT count(*) FROM sh_computing_field_test.fn_kv_cells_s('" + Field + "')", "1"},
    };
  }

  std::string Tag, Owner, Sharee, Stranger, Ete, Field, Ind, Picture, Es;
  std::string Neighbour, NeighbourTag, NeighbourInd, NeighbourEte, NeighbourEs;
};

// Mend: before, the client role read every user's rows from the tables themselves.
TEST_F(CheckedReadsAttackTest, TheTablesRefuseTheClientRoleBoundOrNot) {
  const std::string tables[] = {
      "SELECT acad_data, id FROM sh_computing_ete_it.tbl_calcs_c",
      "SELECT autocad_data, id_calc FROM sh_computing_ete_it.tbl_plots_c",
      "SELECT id, name FROM sh_computing_field.tbl_calcs_c",
      "SELECT id, id_user_owner, oper_ip FROM sh_systems.tbl_binary_c",
      "SELECT x FROM " + People(),
      "SELECT t FROM " + Cells("mv_t_"),
      "SELECT \"T\" FROM " + Cells("sys_data_cell_"),
  };
  for (const std::string& who : {Stranger, std::string(), Owner}) {
    SCOPED_TRACE(who.empty() ? "bound to nobody" : who == Owner ? "bound to the owner" : "bound to a stranger");
    TClientSession session(FParams);
    ASSERT_TRUE(session.Ok());
    if (!who.empty()) session.ActAs(who, true);
    for (const std::string& sql : tables) {
      SCOPED_TRACE(sql);
      EXPECT_EQ(session.Exec(sql + " LIMIT 1").substr(0, 6), "!42501");
    }
  }
}

// The checked reads give a stranger and a session of nobody none of the owner's rows, by
// id or as a whole; the owner and the sharee read them all.
TEST_F(CheckedReadsAttackTest, CheckedReadsShowOnlyWhatTheBoundUserMayRead) {
  Scalar("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user) VALUES ('" + Ete + "', '" + Sharee +
         "'), ('" + Field + "', '" + Sharee + "'), ('" + Ind + "', '" + Sharee + "')");
  const struct {
    const char* Who;
    std::string User;
    bool LoggedIn, Reads;
  } sessions[] = {
      {"bound to a stranger", Stranger, true, false},
      {"bound to nobody", "", false, false},
      {"naming the owner without his key", Owner, false, false},
      {"bound to the sharee", Sharee, true, true},
      {"bound to the owner", Owner, true, true},
  };
  for (const auto& s : sessions) {
    SCOPED_TRACE(s.Who);
    TClientSession session(FParams);
    ASSERT_TRUE(session.Ok());
    if (!s.User.empty()) session.ActAs(s.User, s.LoggedIn);
    for (const TRead& read : CheckedReads()) {
      SCOPED_TRACE(read.Sql);
      EXPECT_EQ(session.Exec(read.Sql), s.Reads ? read.Rows : "0");
    }
    if (s.Reads) continue;
    // nothing of anybody's as a whole either: the views filter, they are not only keyed
    for (const char* view : {"sh_computing_ete_it.vw_kv_calc_state", "sh_computing_ete_it.vw_kv_plot_outlines",
                             "sh_computing_field.vw_kv_viewer_calcs", "sh_systems.vw_kv_binary_c"}) {
      SCOPED_TRACE(view);
      EXPECT_EQ(session.Exec(std::string("SELECT count(*) FROM ") + view), "0");
    }
  }
}

// A function of the stranger's own in the WHERE runs only on rows the view lets him see.
TEST_F(CheckedReadsAttackTest, AProbeInTheWhereNeverMeetsTheOwnersRows) {
  TClientSession session(FParams);
  ASSERT_TRUE(session.Ok());
  session.ActAs(Stranger, true);
  ASSERT_EQ(session.Exec(kProbe), "");
  const struct {
    const char* View;
    const char* Column;
  } cases[] = {
      {"sh_computing_ete_it.vw_kv_calc_state", "acad_data"},
      {"sh_computing_ete_it.vw_kv_plot_outlines", "autocad_data"},
      {"sh_computing_field.vw_kv_viewer_calcs", "name"},
      {"sh_systems.vw_kv_binary_c", "id"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.View);
    session.Notices.clear();
    const std::string answer = session.Exec(std::string("SELECT count(*) FROM ") + c.View + " v WHERE pg_temp.kv_probe(v." +
                                            c.Column + "::text)");
    EXPECT_NE(answer.substr(0, 1), "!") << answer;
    for (const std::string& notice : session.Notices) {
      EXPECT_EQ(notice.find(Tag), std::string::npos) << notice;
      EXPECT_EQ(notice.find(Picture), std::string::npos) << notice;
    }
  }
}

// A picture nobody's calculation shows any more, or that a deleted row showed, is its
// user's alone.
TEST_F(CheckedReadsAttackTest, APictureFollowsTheCalculationsThatShowIt) {
  Scalar("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user) VALUES ('" + Ind + "', '" + Sharee + "')");
  const std::string read = "SELECT count(*) FROM sh_systems.vw_kv_binary_c WHERE id = '" + Picture + "'";
  TClientSession sharee(FParams), owner(FParams);
  ASSERT_TRUE(sharee.Ok() && owner.Ok());
  sharee.ActAs(Sharee, true);
  owner.ActAs(Owner, true);
  EXPECT_EQ(sharee.Exec(read), "1");
  Scalar("UPDATE sh_computing_industrial_accident.tbl_calc_imgs_s SET oper_type = 3 WHERE id_calc = '" + Ind + "'");
  EXPECT_EQ(sharee.Exec(read), "0");
  EXPECT_EQ(owner.Exec(read), "1");
}

// Catalog: the client role holds SELECT on no table (nor any column of one) in the
// calculations' and pictures' schemas, only on their views, in the main database as in the
// cluster database; the tables made per calculation get no right by default either.
TEST_F(CheckedReadsAttackTest, TheClientRoleReadsNoTableOfTheseSchemas) {
  const std::string role = FParams.User.toStdString();
  std::string schemas;
  for (const char* s : kCheckedSchemas) schemas += std::string(schemas.empty() ? "" : ", ") + "'" + s + "'";
  ASSERT_FALSE(FParams.ClusterDatabase.isEmpty());
  for (const QString& database : {FParams.Database, FParams.ClusterDatabase}) {
    SCOPED_TRACE(database.toStdString());
    kvtest::DbParams params = FParams;
    params.Database = database;
    TClientSession session(params);
    ASSERT_TRUE(session.Ok());
    EXPECT_EQ(session.Exec("SELECT string_agg(c.oid::regclass::text, ', ' ORDER BY c.oid::regclass::text) "
                           "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                           "WHERE n.nspname IN (" + schemas + ") AND c.relkind IN ('r', 'p', 'f', 'm') "
                           "AND (has_table_privilege(c.oid, 'SELECT') OR has_any_column_privilege(c.oid, 'SELECT'))"),
              "");
    // the owner's default rights in these schemas hand the client nothing to read
    EXPECT_EQ(session.Exec("SELECT string_agg(n.nspname || ':' || d.defaclacl::text, ', ') FROM pg_default_acl d "
                           "JOIN pg_namespace n ON n.oid = d.defaclnamespace WHERE n.nspname IN (" + schemas + ") "
                           "AND d.defaclobjtype = 'r' AND d.defaclacl::text LIKE '%" + role + "=%'"),
              "");
  }
  // and a table made for a calculation now is no exception
  EXPECT_EQ(Scalar("SELECT has_table_privilege('" + role + "', '" + People() + "', 'SELECT')::text"), "false");
  // the views the program reads are there for it
  for (const char* view : {"sh_computing_ete_it.vw_kv_calc_state", "sh_computing_ete_it.vw_kv_plot_outlines",
                           "sh_computing_field.vw_kv_viewer_calcs", "sh_computing_field_test.vw_kv_cell_quantities",
                           "sh_systems.vw_kv_binary_c"})
    EXPECT_EQ(Scalar("SELECT has_table_privilege('" + role + "', '" + view + "', 'SELECT')::text"), "true") << view;
}

// The views of the industrial, individual-flow, rescue and expert calculations, read by a
// neighbour with calculations of his own: by the session's calculation (var.id_calc, or the
// expert context) or by id, with a cheap probe of his in the WHERE and, by id, through a
// join that makes the planner scan the view once per key. The probe never meets a row of
// the owner's; the neighbour's own rows come out (and pass the probe).
TEST_F(CheckedReadsAttackTest, NeitherAProbeNorAJoinMeetsAnotherUsersRowsOnlyTheUsersOwn) {
  TClientSession session(FParams);
  ASSERT_TRUE(session.Ok());
  session.ActAs(Neighbour, true);
  ASSERT_EQ(session.Exec(kProbe), "");
  // a nested loop: the view once per key, the key's filter inside it
  ASSERT_EQ(session.Exec("SET enable_hashjoin = off; SET enable_mergejoin = off; SET enable_material = off"), "");
  enum TKey { ById, ByCalc, ByExpertContext };
  const struct {
    const char* View;
    TKey Key;
    const char* Column;  // the id column, by id
    std::string Theirs, Mine;
    const char* MyRows;
  } cases[] = {
      {"sh_computing_industrial_accident.tbl_calcs_c", ById, "id", Ind, NeighbourInd, "1"},
      {"sh_computing_industrial_accident.tbl_objects_c", ById, "id_calc", Ind, NeighbourInd, "1"},
      {"sh_computing_industrial_accident.tbl_situations_c", ById, "id_calc", Ind, NeighbourInd, "1"},
      {"sh_computing_industrial_accident.vw_situations_c", ByCalc, "", Ind, NeighbourInd, "1"},
      {"sh_computing_industrial_accident.vw_object_points_c", ByCalc, "", Ind, NeighbourInd, "1"},
      {"sh_computing_ete_it.vw_kv_calc_state", ById, "id", Ete, NeighbourEte, "1"},
      {"sh_computing_ete_it.vw_kv_plot_outlines", ById, "id_calc", Ete, NeighbourEte, "1"},
      {"sh_computing_ete_it.vw_kv_calcs_c", ByCalc, "", Ete, NeighbourEte, "1"},
      {"sh_computing_ete_it.vw_kv_plots_c", ByCalc, "", Ete, NeighbourEte, "1"},
      {"sh_computing_ete_it.vw_kv_staffs", ByCalc, "", Ete, NeighbourEte, "1"},
      {"sh_computing_es_fsr.vw_kv_result", ByExpertContext, "", Es, NeighbourEs, "1"},
  };
  // the call that names the calculation the session reads
  const auto naming = [](TKey key, const std::string& calc) {
    return key == ByCalc ? "set_config('var.id_calc', '" + calc + "', false)"
                         : "sh_computing_es_fsr.fn_set_contecst('" + calc + "', NULL)";
  };
  const auto probed = [&](const std::string& answer) {
    bool mine = false;
    for (const std::string& notice : session.Notices) {
      for (const std::string& theirs : {Tag, Ind, Ete, Es})
        EXPECT_EQ(notice.find(theirs), std::string::npos) << notice;
      mine = mine || notice.find(NeighbourTag) != std::string::npos || notice.find(NeighbourInd) != std::string::npos;
    }
    session.Notices.clear();
    EXPECT_EQ(answer.substr(0, 1) == "!", false) << answer;
    return mine;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.View);
    const std::string probe = " v WHERE pg_temp.kv_probe(v::text)";
    session.Notices.clear();
    if (c.Key == ById) {
      const std::string answer = session.Exec(
          "SELECT count(*) FROM (VALUES ('" + c.Theirs + "'::uuid), ('" + c.Mine + "'::uuid)) k (id) "
          "CROSS JOIN LATERAL (SELECT * FROM " + c.View + " t WHERE t." + c.Column + " = k.id) v "
          "WHERE pg_temp.kv_probe(v::text)");
      EXPECT_EQ(answer, c.MyRows);
      EXPECT_TRUE(probed(answer));
      continue;
    }
    session.Exec("SELECT " + naming(c.Key, c.Theirs));
    std::string answer = session.Exec(std::string("SELECT count(*) FROM ") + c.View + probe);
    EXPECT_EQ(answer, "0");
    EXPECT_FALSE(probed(answer));
    session.Exec("SELECT " + naming(c.Key, c.Mine));
    answer = session.Exec(std::string("SELECT count(*) FROM ") + c.View + probe);
    EXPECT_EQ(answer, c.MyRows);
    EXPECT_TRUE(probed(answer));
    // the statement names the owner's calculation itself, before or while the view is read
    answer = session.Exec("WITH s AS MATERIALIZED (SELECT " + naming(c.Key, c.Theirs) + " AS c) SELECT count(*) FROM s, " +
                          c.View + probe + " AND s.c IS NOT NULL");
    probed(answer);
    session.Exec("SELECT " + naming(c.Key, c.Mine));
    answer = session.Exec(std::string("SELECT count(*) FROM ") + c.View + probe + " AND " + naming(c.Key, c.Theirs) +
                          " IS NOT NULL");
    probed(answer);
  }
}

// Catalog: a view of calculation rows asks the read right (and the session's user) once per
// statement, in an InitPlan or a one-time filter, never in a filter or an output the plan
// evaluates per row: the views of these schemas by themselves and the model test's join.
TEST_F(CheckedReadsAttackTest, EveryViewOfCalculationRowsAsksTheRightOncePerStatement) {
  TClientSession session(FParams);
  ASSERT_TRUE(session.Ok());
  session.ActAs(Owner, true);
  session.Exec("SELECT set_config('var.id_calc', '" + Ind + "', false)");
  const std::string views = session.Exec(
      "SELECT string_agg(format('%I.%I', schemaname, viewname), ' ' ORDER BY schemaname, viewname) FROM pg_views "
      "WHERE (schemaname IN ('sh_computing_industrial_accident', 'sh_computing_ete_it', 'sh_computing_ete_it_tst') "
      "OR schemaname LIKE 'sh\\_computing\\_es\\_%' OR (schemaname, viewname) IN (('sh_systems', 'vw_kv_binary_c'), "
      "('sh_computing_field', 'vw_kv_viewer_calcs'))) "
      "AND has_table_privilege(format('%I.%I', schemaname, viewname), 'SELECT')");
  std::vector<std::string> reads;
  for (const QString& view : QString::fromStdString(views).split(u' ', Qt::SkipEmptyParts))
    reads.push_back("SELECT * FROM " + view.toStdString());
  ASSERT_GT(reads.size(), 40u) << views;
  const std::string ia = "sh_computing_industrial_accident.";
  reads.push_back("SELECT oc.name, sc.code, ec.mass, cic.density FROM " + ia + "tbl_situations_c sc, " + ia +
                  "tbl_objects_c oc, " + ia + "tbl_combustible_instance_c cic, " + ia +
                  "tbl_equipment_c ec WHERE oc.id_calc = '" + Ind + "' AND sc.id_object = oc.id AND cic.id_object = "
                  "oc.id AND ec.id_object = oc.id AND type = 'CompleteDestruction'");
  reads.push_back("SELECT cc.temperature, apc.prob_heat_wave FROM " + ia + "tbl_calcs_c cc, " + ia +
                  "tbl_acceptable_probability_c apc WHERE cc.id = '" + Ind + "' AND apc.id_calc = cc.id");
  const char* const rights[] = {"fn_kv_files_can_read", "fn_kv_files_user_can_read", "fn_kv_files_session_user",
                                "fn_kv_bound_user",     "fn_kv_readable",            "fn_kv_read_calc",
                                "fn_kv_key_binds",      "fn_kv_bound_has_ff"};
  for (const std::string& read : reads) {
    SCOPED_TRACE(read);
    const std::string plan = session.Exec("EXPLAIN (VERBOSE, FORMAT JSON) " + read);
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(plan));
    ASSERT_TRUE(doc.isArray()) << plan;
    // every node but an InitPlan's: its per-row expressions
    std::vector<QJsonObject> nodes = {doc.array().at(0).toObject().value("Plan").toObject()};
    while (!nodes.empty()) {
      const QJsonObject node = nodes.back();
      nodes.pop_back();
      if (node.value("Parent Relationship").toString() == "InitPlan") continue;
      for (const char* key : {"Filter", "Join Filter", "Output"}) {
        const QJsonValue value = node.value(QLatin1String(key));
        const QString text = value.isArray() ? QJsonDocument(value.toArray()).toJson() : value.toString();
        for (const char* right : rights)
          EXPECT_FALSE(text.contains(QLatin1String(right)))
              << node.value("Node Type").toString().toStdString() << " " << key << ": " << text.toStdString();
      }
      for (const QJsonValue& child : node.value("Plans").toArray()) nodes.push_back(child.toObject());
    }
  }
}

}  // namespace checked_reads_attack_server_test
