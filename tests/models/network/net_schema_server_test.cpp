// The stand-in server of both network evacuation models as the program meets it, at the
// level of the texts it sends: a save in one exchange, the error finder's refusals of a
// broken tree, the reads that answer only the owner and users the calculation is shared
// with, stream results grouped by segment, and copies and deletions in the file tree.
// Everything runs as the client role; fixtures go through the owner.

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <QUuid>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/kv_db_fixture.h"

namespace net_schema_server_test {

// Qt writes the GUID in lower case and PostgreSQL prints a uuid the same way, so these ids can be
// compared with read rows as plain text.
std::string NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

// Changes ASCII letters alone and leaves other bytes as they are. An upper-case id is the same
// uuid to the server but a different string here, so comparisons with a read id must convert one
// side.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// A literal as the program writes one: quotes doubled.
std::string Lit(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

// The test parameter: what differs between the two models on the server. FileType is the type
// number of the file entry, Key goes into a report order, and Multi selects the texts, columns and
// result tables of the multi-stream schema.
struct Kind {
  const char* Schema;
  int FileType;
  const char* Key;
  bool Multi;
};
const Kind Net{"sh_computing_evac_time", 5, "TF_CALC_NET", false};
const Kind Multi{"sh_computing_evac_time_multistream", 6, "TF_CALC_NET_MS", true};
// GoogleTest finds this overload by argument lookup and prints the schema name for a parameter
// instead of its raw bytes.
void PrintTo(const Kind& kind, std::ostream* os) { *os << kind.Schema; }

// An empty Parent is sent as NULL and makes a root. TimeStart is pasted into the SQL unquoted, so
// it must be a number or the word NULL; the single-flow model ignores it.
struct Segment {
  std::string Id, Parent, Number, Type = "PTP_HORIZONTAL";
  int People = 0;
  std::string TimeStart = "NULL";  // minutes, as the program writes it
};

// The load's segment read, word for word.
std::string PlotsRead(const Kind& k, const std::string& id) {
  // Both texts keep id, type, number, people and parent at columns 0, 1, 2, 4 and 8 and the sort
  // key last, which lets the tests index either result alike. Column 3 differs: id_calc here,
  // autocad_data in the other. The key takes the digits among the first nine characters: "1 2"
  // gives 12, "abc" gives 0, and "участок 12" gives 1 because its ninth character is the 1.
  if (k.Multi)
    return "SELECT id, type_plot, number, id_calc, people_count,           people_projection, width, length, "
           "id_parent, time_start, id_res_stream           , CAST(COALESCE(NULLIF(regexp_replace(substr(number,1,9),"
           "'[^0-9]','','g'),''),'0') AS INTEGER) AS sort           FROM "
           "sh_computing_evac_time_multistream.tbl_plots_c WHERE id_calc = '" + id +
           "' AND oper_type<>3 ORDER BY sort ASC;";
  return "SELECT id, type_plot, number, autocad_data, people_count,           people_projection, width, length, "
         "id_parent, res_transit_time, res_lag_time, res_intensity,           res_speed, res_flux_density, "
         "res_people_count, res_people_projection, res_exit_time, res_id_plot_start           , "
         "CAST(COALESCE(NULLIF(regexp_replace(substr(number,1,9),'[^0-9]','','g'),''),'0') AS INTEGER) AS sort        "
         "   FROM sh_computing_evac_time.tbl_plots_c WHERE id_calc = '" + id + "' AND oper_type<>3 ORDER BY sort ASC;";
}

std::string StreamsRead(const std::string& id) {
  // The function returns untyped records, so the caller has to list the columns with their types.
  // The tests rely on the positions in this list: 0 is the segment, 9 time_exit, 10 the stream's
  // name and 11 its int_id.
  return "SELECT r.* FROM             sh_computing_evac_time_multistream.fnw_sys_result_stream_s ('" + id +
         "')AS r(id_plot UUID,time_coming DOUBLE PRECISION,time_transit DOUBLE PRECISION,time_lag DOUBLE PRECISION,"
         "flux_density DOUBLE PRECISION,intensity DOUBLE PRECISION,speed DOUBLE PRECISION,people_count INTEGER,"
         "people_projection  DOUBLE PRECISION,time_exit  DOUBLE PRECISION,name TEXT,int_id INTEGER);";
}

std::string CompositionRead(const std::string& id) {
  return "SELECT int_id_stream,int_id_stream_child           FROM "
         "sh_computing_evac_time_multistream.fnw_sys_result_stream_composition_s('" + id +
         "') AS r(int_id_stream INTEGER,int_id_stream_child  INTEGER);";
}

using Rows = std::vector<std::vector<std::string>>;

// The segment ids of a read (first column), sorted: equal sort keys come in any order.
std::vector<std::string> Ids(const Rows& rows) {
  std::vector<std::string> ids;
  for (const auto& row : rows) ids.push_back(row[0]);
  std::sort(ids.begin(), ids.end());
  return ids;
}
std::vector<std::string> Ids(const std::vector<Segment>& segments) {
  std::vector<std::string> ids;
  for (const auto& g : segments) ids.push_back(g.Id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Works over two connections. Scalar goes through the owner and writes fixtures or looks at tables
// directly, while FClient sends the program's texts as the client role. A test usually saves a
// tree with Saved, alters it through the owner and then reads it back with Read.
class NetSchemaServer : public kvtest::DbTest, public ::testing::WithParamInterface<Kind> {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    // A skip or a fatal failure in the base ends only the base's SetUp, so it has to be checked
    // before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    FClient = PQconnectdb(FParams.ConnInfo().c_str());
    ASSERT_EQ(PQstatus(FClient), CONNECTION_OK) << PQerrorMessage(FClient);
    // A fresh user and folder per test keep its rows apart from other data and let TearDown find
    // its files by the user id alone.
    FUser = NewId();
    FFolder = NewId();
    Scalar("INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type) VALUES ('" + FFolder + "', '" +
           FUser + "', 'Папка', 0)");
    As(FUser);
  }
  void TearDown() override {
    // SetUp may have stopped before the connection or the user existed; then there is nothing to
    // delete.
    if (FConn && !FUser.empty()) {
      // The reports have to go first: they are found through the file entries, which the next
      // statement deletes.
      Scalar("DELETE FROM sh_web.tbl_reports WHERE id IN (SELECT r.id::text FROM "
             "sh_systems.tbl_files_report_options_s r JOIN sh_computing.tbl_kv_files f ON f.id = r.id_file "
             "WHERE f.id_user = '" + FUser + "')");
      Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '" + FUser + "'");
    }
    if (FClient) PQfinish(FClient);
    FClient = nullptr;
    kvtest::DbTest::TearDown();
  }

  // Sets whom the reads answer. The writes take their user from Head() instead, so a test that
  // acts as somebody else for both must change the session and FWriter.
  void As(const std::string& user) { BindSession(FClient, user); }

  // The text as the client role: its error message ("" when it ran) and its rows.
  std::pair<std::string, Rows> ClientRows(const std::string& sql) {
    // PQexec runs a whole chain of statements and returns the last result, or the error of the
    // first one that failed, after which the rest is not run. A good save therefore ends in
    // COMMIT's result without rows, and a refused one in the refusal's message.
    PGresult* res = PQexec(FClient, sql.c_str());
    std::pair<std::string, Rows> out;
    const ExecStatusType st = PQresultStatus(res);
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
      out.first = PQresultErrorMessage(res);
      // An empty error text means success to the callers, so a failure without a message gets a
      // placeholder.
      if (out.first.empty()) out.first = "?";
    } else if (st == PGRES_TUPLES_OK) {
      for (int r = 0; r < PQntuples(res); ++r) {
        out.second.emplace_back();
        for (int c = 0; c < PQnfields(res); ++c)
          out.second.back().push_back(PQgetisnull(res, r, c) ? "NULL" : PQgetvalue(res, r, c));
      }
    }
    // The message and the cells are already copied into strings, so the result can be released.
    // The rollback after it matters because an aborted transaction would reject the reads that
    // check what survived a refusal.
    PQclear(res);
    // as the program's save does after a refused text
    if (PQtransactionStatus(FClient) == PQTRANS_INERROR) PQclear(PQexec(FClient, "ROLLBACK"));
    return out;
  }
  // Gives the first cell of the first row, or "" when there is none, as after a save. The copy
  // test gets the new calculation's id this way.
  std::pair<std::string, std::string> Client(const std::string& sql) {
    auto r = ClientRows(sql);
    return {r.first, r.second.empty() || r.second[0].empty() ? std::string() : r.second[0][0]};
  }
  // A failed read is reported but does not stop the test: the caller receives no rows, so a size
  // should be asserted before a row is indexed.
  Rows Read(const std::string& sql) {
    auto r = ClientRows(sql);
    EXPECT_EQ(r.first, "") << sql;
    return r.second;
  }

  std::string Fn(const char* name) const { return std::string(GetParam().Schema) + "." + name; }
  // The user id and address that begin the argument list of the write functions; FWriter, when
  // set, replaces the owner here without touching the session.
  std::string Head() const { return Lit(FWriter.empty() ? FUser : FWriter) + "," + Lit("127.0.0.1"); }

  // The save text of the program: BEGIN, the clear for a saved calculation, the
  // calculation, its segments in the order given, the error finder, COMMIT.
  std::string SaveText(const std::string& id, const std::string& name, const std::vector<Segment>& segments,
                       bool clear, const std::string& folder) const {
    // The whole save is one transaction, so a refusal at a segment or in the error finder also
    // undoes the clear and the segments written before it. With clear left out, the id must be new
    // or have no segments that should disappear.
    std::string s = "BEGIN;";
    if (clear) s += "SELECT " + Fn("fnw_calc_clear_d") + "(" + Head() + "," + Lit(id) + ");";
    // An empty folder is sent as '' and not as NULL, which one test uses to place a calculation at
    // the top level. The doubled quote in the description reads back as O'Brien.
    s += "SELECT " + Fn("fnw_calc_iu") + "(" + Head() + "," + Lit(id) + "," + Lit(name) + ",'Описание O''Brien'," +
         Lit(folder) + ",1,0.125," + Lit("<model><mark>a &amp; b</mark></model>") + ",'');";
    for (const Segment& g : segments) {
      // The 0.125, 1.5 and 10 after the people count are projection, width and length, alike for
      // these segments. The parent is quoted only when present, since NULL must stay a bare word.
      s += "SELECT " + Fn("fnw_plots_iu") + "(" + Head() + "," + Lit(id) + "," + Lit(g.Id) + "," + Lit(g.Type) + "," +
           Lit(g.Number) + "," + std::to_string(g.People) + ",0.125,1.5,10," +
           (g.Parent.empty() ? std::string("NULL") : Lit(g.Parent));
      // The multi-stream function takes one argument more, the start time in minutes.
      s += GetParam().Multi ? "," + g.TimeStart + ");" : std::string(");");
    }
    // The check stands before COMMIT because a parent may be written after its child: the tree can
    // be judged only once the last segment is in.
    return s + "SELECT " + Fn("fn_find_error") + "(" + Lit(id) + ");COMMIT;";
  }

  // A small saved tree: an exit, an opening below it and two start segments below that.
  std::vector<Segment> Tree() const {
    // Ids are new on each call, so saving Tree() again replaces the segments instead of updating
    // them. Tests use the positions: 0 is the exit, 1 the opening, 2 and 3 the starts. The first
    // two share sort key 1, so their order in a read is open.
    const std::string exit = NewId(), door = NewId();
    return {{exit, "", "1"},
            {door, exit, "1д", "PTP_EMBRASURE"},
            {NewId(), door, "2", "PTP_HORIZONTAL", 10, "1.5"},
            {NewId(), door, "3", "PTP_LADDER_DOWN", 5, "0"}};
  }
  // Saves a new calculation in the test's folder and returns its id, handing out the tree on
  // request. A refused save is recorded as a failure, yet the id is still returned.
  std::string Saved(std::vector<Segment>* segments = nullptr) {
    const std::string id = NewId();
    const auto tree = Tree();
    if (segments) *segments = tree;
    const auto r = Client(SaveText(id, "Сеть", tree, false, FFolder));
    EXPECT_EQ(r.first, "");
    return id;
  }
  // Counts through the owner, so "0" means that no row exists and not merely that the client may
  // not see it.
  std::string Count(const std::string& table, const std::string& key, const std::string& id) {
    return Scalar("SELECT count(*) FROM " + std::string(GetParam().Schema) + "." + table + " WHERE " + key + " = '" +
                  id + "'");
  }

  PGconn* FClient = nullptr;
  std::string FUser, FFolder;
  std::string FWriter;  // the user id the writes pass; empty: the owner
};

TEST_P(NetSchemaServer, SaveWithAnUpperCaseIdReadsBackAsTheLoadAsks) {
  const Kind& k = GetParam();
  // The id goes out in upper case and comes back in lower case, so the comparison with calc[0][0]
  // converts first.
  const std::string id = Upper(NewId());
  const std::string exit = NewId();
  // the sort keys: digits among the first nine characters
  std::vector<Segment> tree{{exit, "", "12a"},
                            {NewId(), exit, "x12", "PTP_HORIZONTAL", 3, "1.5"},
                            {NewId(), exit, "1 2"},
                            {NewId(), exit, "abc", "PTP_RAMP_UP", 7},
                            {NewId(), exit, "участок 12", "PTP_LADDER_UP", 0, "0.25"}};
  ASSERT_EQ(Client(SaveText(id, "Сеть 'Склад'", tree, false, "")).first, "");
  EXPECT_EQ(Scalar("SELECT i_id_file_type FROM sh_computing.tbl_kv_files WHERE id = '" + id + "'"),
            std::to_string(k.FileType));
  // A NULL parent is turned into the word "top", which tells it apart from a folder id.
  EXPECT_EQ(Scalar("SELECT coalesce(id_parent::text, 'top') FROM sh_computing.tbl_kv_files WHERE id = '" + id + "'"),
            "top");  // '' is no folder

  const Rows calc = Read("SELECT id, name, description, id_mobility_group, people_projection, has_crowd, "
                         "calc_time_second, id_last_status, report_format FROM " +
                         Fn("tbl_calcs_c") + " WHERE id='" + id + "' AND oper_type!=3;");
  ASSERT_EQ(calc.size(), 1u);
  EXPECT_EQ(Upper(calc[0][0]), id);
  // The id is skipped because of its case. A calculation that has not run has no crowd, no
  // calculation time and no status, hence "f" and two NULLs.
  EXPECT_EQ(std::vector<std::string>(calc[0].begin() + 1, calc[0].end()),
            (std::vector<std::string>{"Сеть 'Склад'", "Описание O'Brien", "1", "0.125", "f", "NULL", "NULL",
                                      "<model><mark>a &amp; b</mark></model>"}));

  const Rows plots = Read(PlotsRead(k, id));
  ASSERT_EQ(plots.size(), tree.size());
  // The sort key is the last column in both reads, though their column counts differ.
  const size_t sort = plots[0].size() - 1;
  std::vector<std::string> keys;
  for (const auto& row : plots) keys.push_back(row[sort]);
  // "abc" has no digits and gives 0, "участок 12" is cut after its 1, and "12a", "x12" and "1 2"
  // all give 12.
  EXPECT_EQ(keys, (std::vector<std::string>{"0", "1", "12", "12", "12"}));
  EXPECT_EQ(plots[0][2], "abc");
  EXPECT_EQ(plots[1][2], "участок 12");
  for (const auto& row : plots) {
    // Three segments share the key 12 and may arrive in any order, so a row is matched to what was
    // sent by id and not by position.
    const Segment* g = nullptr;
    for (const Segment& s : tree)
      if (s.Id == row[0]) g = &s;
    ASSERT_NE(g, nullptr) << row[0];
    EXPECT_EQ(row[1], g->Type);
    EXPECT_EQ(row[8], g->Parent.empty() ? "NULL" : g->Parent) << g->Number;
    EXPECT_EQ(row[4], std::to_string(g->People));
    if (k.Multi) {
      // The text must match exactly: 1.5 and 0.25 come back as written, and an unset time as
      // "NULL", the same word ClientRows uses for a null cell.
      EXPECT_EQ(row[9], g->TimeStart) << g->Number;  // minutes as written: 90 s is 1.5
    }
  }

  // saved again under new segment ids: the old ones go, the name follows into the file entry
  tree = Tree();
  // clear is true now: the second tree has new ids, so without the clear the first tree's segments
  // would remain beside it.
  ASSERT_EQ(Client(SaveText(id, "Сеть 2", tree, true, "")).first, "");
  EXPECT_EQ(Ids(Read(PlotsRead(k, id))), Ids(tree));
  EXPECT_EQ(Scalar("SELECT name FROM sh_computing.tbl_kv_files WHERE id = '" + id + "'"), "Сеть 2");

  // a calculation on its way is not written: the whole text goes back
  Scalar("SELECT sh_computing.fn_kv_calc_set_status('" + id + "', 1)");
  const auto refused = Client(SaveText(id, "Сеть 3", Tree(), true, ""));
  EXPECT_NE(refused.first.find("CALC_CHANGE_DENIED"), std::string::npos) << refused.first;
  // The refused text held a different tree and a clear, so finding the second tree's ids proves
  // that neither had an effect.
  EXPECT_EQ(Ids(Read(PlotsRead(k, id))), Ids(tree));
  // nor emptied by a clear that comes alone
  const auto cleared = Client("SELECT " + Fn("fnw_calc_clear_d") + "(" + Head() + "," + Lit(id) + ")");
  EXPECT_NE(cleared.first.find("CALC_CHANGE_DENIED"), std::string::npos) << cleared.first;
  EXPECT_EQ(Ids(Read(PlotsRead(k, id))), Ids(tree));
}

// Broken trees the server refuses (the error finder, or the segment write for an id met
// twice); the transaction takes the segments already written with it, so the
// calculation keeps what it had.
TEST_P(NetSchemaServer, BrokenTreesAreRefusedAndRolledBack) {
  const Kind& k = GetParam();
  std::vector<Segment> before;
  const std::string id = Saved(&before);
  // The cases share these four ids. That works because a refused save leaves no row behind, so the
  // next case can write the same ids again.
  const std::string a = NewId(), b = NewId(), c = NewId(), d = NewId();
  struct Case {
    const char* What;
    std::vector<Segment> Segments;
    const char* Code;  // nullptr: accepted
  };
  // In the second case the parent did exist, but the clear at the start of the same save removed
  // it, so a parent must be among the segments sent. A segment hung below a ring counts as a cycle
  // too: d is not on the ring, yet its parents lead to no root. The last case shows that neither
  // the order of segments nor a second root is an error.
  const std::vector<Case> cases{
      {"parent unknown", {{a, "", "1"}, {b, NewId(), "2"}}, "PLOT_PARENT_NOT_FOUND"},
      {"parent cleared by the save", {{a, "", "1"}, {b, before[0].Id, "2"}}, "PLOT_PARENT_NOT_FOUND"},
      {"two in a ring", {{a, "", "1"}, {b, c, "2"}, {c, b, "3"}}, "PLOT_CYCLE"},
      {"its own parent", {{a, "", "1"}, {b, b, "2"}}, "PLOT_CYCLE"},
      {"hung below a ring", {{a, "", "1"}, {b, c, "2"}, {c, b, "3"}, {d, c, "4"}}, "PLOT_CYCLE"},
      {"only a ring", {{b, c, "2"}, {c, b, "3"}}, "PLOT_CYCLE"},
      {"one id twice", {{a, "", "1"}, {b, a, "2"}, {b, a, "3"}}, "PLOT_DUPLICATE"},
      {"child before its parent, two roots", {{b, a, "2"}, {a, "", "1"}, {c, "", "3"}}, nullptr},
  };
  // the refusals against the saved calculation, the accepted tree as a new one
  const std::string other = NewId();
  for (const Case& t : cases) {
    SCOPED_TRACE(t.What);
    // t.Code decides both arguments: refused trees overwrite the saved calculation after a clear,
    // while the accepted one creates another without it.
    const auto r = Client(SaveText(t.Code ? id : other, "Сеть", t.Segments, t.Code != nullptr, FFolder));
    if (!t.Code) {
      EXPECT_EQ(r.first, "");
      EXPECT_EQ(Ids(Read(PlotsRead(k, other))), Ids(t.Segments));
      continue;
    }
    EXPECT_NE(r.first.find(t.Code), std::string::npos) << r.first;
    // Checked after each refusal, so a partial write is pinned to the case that caused it.
    EXPECT_EQ(Ids(Read(PlotsRead(k, id))), Ids(before));
  }
}

TEST_P(NetSchemaServer, ReadsAnswerTheOwnerAndSharedUsersOnly) {
  const Kind& k = GetParam();
  std::vector<Segment> tree;
  const std::string id = Saved(&tree);
  // One result row is planted through the owner, as no save writes any. Without it the result
  // reads would be empty for the owner too, and an empty answer to the stranger would prove
  // nothing.
  if (k.Multi) {
    Scalar("INSERT INTO sh_computing_evac_time_multistream.tbl_sys_streams_s (id_calc, int_id, name) VALUES ('" + id +
           "', 1, 'Поток 1')");
    Scalar("INSERT INTO sh_computing_evac_time_multistream.tbl_sys_result_stream_s (id_calc, id_plot, int_id_stream, "
           "time_coming, time_exit) VALUES ('" + id + "', '" + tree[2].Id + "', 1, 0, 1.2)");
    Scalar("INSERT INTO sh_computing_evac_time_multistream.tbl_sys_result_stream_composition_s (id_calc, "
           "int_id_stream, int_id_stream_child) VALUES ('" + id + "', 2, 1)");
  } else {
    Scalar("INSERT INTO sh_computing_evac_time.tbl_sys_result_s (id_calc, full_evac_time, path_begin, path_end, "
           "lag_time) VALUES ('" + id + "', 1.25, '" + tree[2].Id + "', '" + tree[0].Id + "', NULL)");
  }
  // Four reads for either model. The single-flow one has no composition, so its fourth repeats the
  // calculation's read with an upper-case id, which must find the same row.
  const std::vector<std::string> reads{
      "SELECT * FROM " + Fn("tbl_calcs_c") + " WHERE id='" + id + "' AND oper_type!=3;", PlotsRead(k, id),
      k.Multi ? StreamsRead(id)
              : "SELECT id,full_evac_time, path_begin, path_end, lag_time FROM sh_computing_evac_time.tbl_sys_result "
                "WHERE id_calc = '" + id + "' ORDER BY path_end ASC, full_evac_time DESC;",
      k.Multi ? CompositionRead(id) : "SELECT * FROM " + Fn("tbl_calcs_c") + " WHERE id='" + Upper(id) + "'"};
  // Parallel to reads: one calculation, the whole tree, one result row, and one composition row or
  // the calculation again.
  const std::vector<size_t> rows{1, tree.size(), 1, 1};
  for (size_t i = 0; i < reads.size(); ++i) EXPECT_EQ(Read(reads[i]).size(), rows[i]) << reads[i];

  const std::string stranger = NewId();
  As(stranger);
  // A stranger gets an empty answer and no error, since Read also fails on an error message.
  for (const auto& sql : reads) EXPECT_EQ(Read(sql).size(), 0u) << sql;
  // The share takes effect at once: the session stays bound to the stranger and is not opened
  // anew.
  Scalar("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user) VALUES ('" + id + "', '" + stranger + "')");
  for (size_t i = 0; i < reads.size(); ++i) EXPECT_EQ(Read(reads[i]).size(), rows[i]) << reads[i];
  // reading is no right to write
  FWriter = stranger;
  // Session and writer are both the stranger here, and the share just granted does not let the
  // save through.
  const auto r = Client(SaveText(id, "Чужой", Tree(), true, ""));
  EXPECT_NE(r.first.find("CALC_CHANGE_DENIED"), std::string::npos) << r.first;
}

TEST_P(NetSchemaServer, CopyTakesTheSegmentsOnlyAndDeleteLeavesNoModelRow) {
  const Kind& k = GetParam();
  std::vector<Segment> tree;
  // The source is given results, a status and a report order first, so that their absence from the
  // copy means something.
  const std::string id = Saved(&tree);
  // what the computing server writes: status, results, a report order
  if (k.Multi) {
    Scalar("UPDATE sh_computing_evac_time_multistream.tbl_plots_s SET id_res_stream = '1' WHERE id_calc = '" + id +
           "'");
    Scalar("INSERT INTO sh_computing_evac_time_multistream.tbl_sys_streams_s (id_calc, int_id, name) VALUES ('" + id +
           "', 1, 'Поток 1')");
    Scalar("INSERT INTO sh_computing_evac_time_multistream.tbl_sys_result_stream_s (id_calc, id_plot, int_id_stream) "
           "VALUES ('" + id + "', '" + tree[2].Id + "', 1)");
    Scalar("INSERT INTO sh_computing_evac_time_multistream.tbl_sys_result_stream_composition_s (id_calc, "
           "int_id_stream, int_id_stream_child) VALUES ('" + id + "', 2, 1)");
    Scalar("UPDATE sh_computing_evac_time_multistream.tbl_calcs_s SET result_stream_name = 'r', "
           "result_stream_composition_name = 'c' WHERE id = '" + id + "'");
  } else {
    // One statement fills results and geometry together; the copy must drop the former and keep
    // the latter.
    Scalar("UPDATE sh_computing_evac_time.tbl_plots_s SET res_transit_time = 1, res_lag_time = 0.5, autocad_data = "
           "'<g/>' WHERE id_calc = '" + id + "'");
    Scalar("INSERT INTO sh_computing_evac_time.tbl_sys_result_s (id_calc, full_evac_time, path_begin, path_end) "
           "VALUES ('" + id + "', 1.25, '" + tree[2].Id + "', '" + tree[0].Id + "')");
  }
  // These values differ from those of a fresh calculation, so a copy that carried them over would
  // be noticed.
  Scalar("UPDATE " + std::string(k.Schema) + ".tbl_calcs_s SET has_crowd = true, calc_time_second = 12 WHERE id = '" +
         id + "'");
  Scalar("SELECT sh_computing.fn_kv_calc_set_status('" + id + "', 3)");
  // The order hangs on the source's file entry; the count for the copy further down has to be 0.
  ASSERT_EQ(Client("SELECT sh_systems.fn_files_report_options_i(" + Head() + ",'" + id + "','" + k.Key +
                   "','<model/>','START','" + FFolder + "','Отчёт',false);")
                .first,
            "");

  const auto copied = Client("SELECT sh_computing.fnw_files_copy(" + Head() + ",'" + id + "'," +
                             std::to_string(k.FileType) + ",'" + FFolder + "','Копия')");
  ASSERT_EQ(copied.first, "");
  // The copy function answers with the new calculation's id, on which the remaining checks depend;
  // hence the ASSERT before it.
  const std::string copy = copied.second;
  const Rows calc = Read("SELECT name, description, id_mobility_group, people_projection, has_crowd, "
                         "calc_time_second, id_last_status FROM " + Fn("tbl_calcs_c") + " WHERE id='" + copy + "'");
  ASSERT_EQ(calc.size(), 1u);
  // The name comes from the call, and the description, group and projection from the source. The
  // crowd mark, time and status are back to those of a calculation that has not run.
  EXPECT_EQ(calc[0], (std::vector<std::string>{"Копия", "Описание O'Brien", "1", "0.125", "f", "NULL", "NULL"}));
  // equal sort keys come in any order: compare by id
  Rows from = Read(PlotsRead(k, id)), to = Read(PlotsRead(k, copy));
  // Copied segments keep their ids, so sorting whole rows, whose first column is the id, pairs
  // each with its source.
  std::sort(from.begin(), from.end());
  std::sort(to.begin(), to.end());
  ASSERT_EQ(to.size(), tree.size());
  for (size_t i = 0; i < to.size(); ++i) {
    SCOPED_TRACE(to[i][2]);
    // id, type, number, people, projection, width, length, parent; the multi-stream start time
    for (size_t c : {0, 1, 2, 4, 5, 6, 7, 8}) EXPECT_EQ(to[i][c], from[i][c]) << c;
    if (k.Multi) {
      // Column 3 is id_calc in this read and so must name the copy; this is why the shared
      // comparison above leaves it out.
      EXPECT_EQ(to[i][3], copy);
      EXPECT_EQ(to[i][9], from[i][9]);
      EXPECT_EQ(to[i][10], "NULL");  // the result stream is a result
    } else {
      EXPECT_EQ(to[i][3], "<g/>");   // the geometry is an input
      EXPECT_EQ(to[i][9], "NULL");   // res_transit_time
      EXPECT_EQ(to[i][10], "NULL");  // res_lag_time
    }
  }
  // The source does have a result row, so zero here means that results were left behind.
  EXPECT_EQ(Read(k.Multi ? StreamsRead(copy)
                         : "SELECT id FROM sh_computing_evac_time.tbl_sys_result WHERE id_calc = '" + copy + "'")
                .size(),
            0u);
  EXPECT_EQ(Scalar("SELECT count(*) FROM sh_systems.tbl_files_report_options_s WHERE id_file = '" + copy + "'"), "0");
  // the copy is a calculation of its own: it saves and is checked
  EXPECT_EQ(Client(SaveText(copy, "Копия", Tree(), true, "")).first, "");

  // deleting in the file tree takes every row along; a run calculation goes with its owner's folder
  ASSERT_EQ(Client("SELECT sh_computing.fn_files_d(" + Head() + ",'FF_FILES','" + copy + "')").first, "");
  // The copy went through the client's delete function; the source's file entry is deleted
  // directly by the owner. Both ways have to clear the model's tables, which the loop checks for
  // the two ids.
  Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id = '" + id + "'");
  for (const std::string& calc_id : {copy, id}) {
    EXPECT_EQ(Count("tbl_calcs_s", "id", calc_id), "0");
    EXPECT_EQ(Count("tbl_plots_s", "id_calc", calc_id), "0");
    if (k.Multi) {
      for (const char* t : {"tbl_sys_streams_s", "tbl_sys_result_stream_s", "tbl_sys_result_stream_composition_s"})
        EXPECT_EQ(Count(t, "id_calc", calc_id), "0") << t;
    } else {
      EXPECT_EQ(Count("tbl_sys_result_s", "id_calc", calc_id), "0");
    }
  }
}

// Runs the tests above once per model and names the runs Multi and Net.
INSTANTIATE_TEST_SUITE_P(Both, NetSchemaServer, ::testing::Values(Net, Multi),
                         [](const auto& info) { return std::string(info.param.Multi ? "Multi" : "Net"); });

using NetMultiStreamServer = NetSchemaServer;

// The stream rows arrive grouped by segment in the segments' order, whatever order the
// computing server wrote them in; each row carries its stream's name.
TEST_P(NetMultiStreamServer, StreamResultsComeGroupedBySegment) {
  std::vector<Segment> tree;
  const std::string id = Saved(&tree);  // numbers 1, 1д, 2, 3
  // Three streams of one calculation; the result rows refer to them by int_id and take their names
  // from here.
  Scalar("INSERT INTO sh_computing_evac_time_multistream.tbl_sys_streams_s (id_calc, int_id, name) VALUES ('" + id +
         "', 1, 'Поток 1'), ('" + id + "', 2, 'Поток 2'), ('" + id + "', 3, 'Слияние')");
  // An id without a segment: its result row must still be returned, with sort key 0 and thus in
  // front.
  const std::string ghost = NewId();
  // The text holds int_id, time_coming and time_exit for the insert. The order is mixed
  // deliberately: rows of one segment lie apart, and the last segment has stream 2 arriving at 0.0
  // before stream 1 at 0.5.
  const std::vector<std::pair<std::string, std::string>> written{
      {tree[0].Id, "3, 2.0, 3.5"}, {tree[3].Id, "2, 0.0, 0.4"}, {tree[0].Id, "1, 1.0, 7.5"},
      {tree[2].Id, "1, 0.0, 0.5"}, {ghost, "1, 9.0, 9.5"},       {tree[3].Id, "1, 0.5, 0.9"}};
  for (const auto& [plot, values] : written)
    Scalar("INSERT INTO sh_computing_evac_time_multistream.tbl_sys_result_stream_s (id_calc, id_plot, int_id_stream, "
           "time_coming, time_exit) VALUES ('" + id + "', '" + plot + "', " + values + ")");
  const Rows rows = Read(StreamsRead(Upper(id)));
  ASSERT_EQ(rows.size(), written.size());
  std::vector<std::string> order;
  for (const auto& row : rows) order.push_back(row[0] + "/" + row[11] + "/" + row[10]);
  // Within a segment the rows go by time_coming and not by stream number: the last segment lists
  // stream 2 (0.0) before stream 1 (0.5), and the exit lists stream 1 (1.0) before stream 3 (2.0).
  EXPECT_EQ(order, (std::vector<std::string>{
                       ghost + "/1/Поток 1",  // no segment: sort key 0
                       tree[0].Id + "/1/Поток 1", tree[0].Id + "/3/Слияние", tree[2].Id + "/1/Поток 1",
                       tree[3].Id + "/2/Поток 2", tree[3].Id + "/1/Поток 1"}));
  // Row 1 is the exit's stream 1, written with 7.5; this ties the position of time_exit in the
  // column list to its value.
  EXPECT_EQ(rows[1][9], "7.5");  // time_exit

  Scalar("INSERT INTO sh_computing_evac_time_multistream.tbl_sys_result_stream_composition_s (id_calc, "
         "int_id_stream, int_id_stream_child) VALUES ('" + id + "', 3, 2), ('" + id + "', 3, 1), ('" + id +
         "', 2, NULL)");
  // Stream 2 comes first although it was written last, and its missing part stays a row with NULL.
  // Stream 3's parts are expected as 2, then 1.
  EXPECT_EQ(Read(CompositionRead(id)), (Rows{{"2", "NULL"}, {"3", "2"}, {"3", "1"}}));
}

// Restricted to the multi-stream schema, because the stream and composition tables used here
// belong to it.
INSTANTIATE_TEST_SUITE_P(Multi, NetMultiStreamServer, ::testing::Values(Multi),
                         [](const auto&) { return std::string("Multi"); });

}  // namespace net_schema_server_test
