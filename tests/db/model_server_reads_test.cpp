// The fire models' reads on the stand-in server as the load sends them: the columns it
// reads in its order, rows only for the owner and the users a calculation is shared
// with (each client session bound to its user as after his login), NULL
// columns of a saved calculation, the series grouped by room and second, and a
// calculation that has gone. Fixtures go through the owner; reads as the client role.

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <QUuid>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/kv_db_fixture.h"

namespace model_server_reads_test {

// WithoutBraces gives lowercase hyphenated text, the same form in which PostgreSQL prints a uuid,
// so ids made here can be compared as plain strings with what Value returns.
std::string NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

// One run of the suite. Schema is put in front of every table and function name, FileType goes
// into the file entry, and Zone picks the columns in which the two models differ.
struct Kind {
  const char* Schema;
  int FileType;
  bool Zone;
};
// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Kind;
// without it a failure would print the struct as raw bytes.
void PrintTo(const Kind& kind, std::ostream* os) { *os << kind.Schema; }

// The order here fixes the positions in the vector of RowCounts, such as {1, 3, 3, 0, 0, 0} for a
// saved calculation. A new entry also needs a branch in Expected and a change of the row counts
// written out as six values.
const char* const kReads[] = {"fnw_calcs_s", "fnw_placements_s", "fnw_embrasures_s", "fnw_sys_calc_data_res_s",
                              "fnw_sys_calc_events_s", "fnw_sys_calc_data_s"};

// Type oids of the columns.
constexpr Oid kUuid = 2950, kText = 25, kReal = 701, kInt = 23, kBool = 16;
using Columns = std::vector<std::pair<std::string, Oid>>;

// Builds the column list by position, and the caller compares it as a whole, so a renamed, moved,
// retyped or extra column fails alike. A name that matches no branch falls through to the columns
// of fnw_sys_calc_data_s.
Columns Expected(const std::string& read, bool zone) {
  if (read == "fnw_calcs_s") {
    Columns c = {{"id_last_status", kInt}, {"id_parent", kUuid}, {"name", kText}, {"description", kText},
                 {"id_fire_placement", kUuid}, {"fire_extinguishing_device", kBool},
                 {"id_combustible_substance", kUuid}, {"after_calc_mode", kText}, {"report_format", kText}};
    for (const char* n : {"geom_comb_subst_w", "geom_comb_subst_l", "geom_comb_subst_radius", "spill_square",
                          "mass_combust_subst_m2", "begin_temperature", "specific_heat_isobaric", "heat_loss_coeff",
                          "completeness_combustion_coeff", "min_oxygen_concentration"})
      c.emplace_back(n, kReal);
    c.emplace_back("is_linear_speed_crop2_10min", kBool);
    c.emplace_back("count_step", kReal);
    c.emplace_back("max_calc_time_second", kInt);
    for (const char* n : {"pressure_at_zero", "atmospheric_temperature", "forced_ventilation_time",
                          "extraction_ventilation_time", "critical_temperature", "critical_o2", "critical_co2",
                          "critical_hcl", "critical_co", "reflection_coeff", "visibility_threshold",
                          "max_smoke_visibility_distance"})
      c.emplace_back(n, kReal);
    // The two zone columns sit in the middle of the row, not at its end: adiabat_value has index
    // 34 for the integral model and 36 for the zone model, and the totals are 48 and 50.
    if (zone) c.insert(c.end(), {{"flame_height", kReal}, {"absorption_part", kReal}});
    for (const char* n : {"adiabat_value", "extraction_vent_delay", "forced_vent_delay", "q", "lin_speed", "psi_ud",
                          "dm", "l_o2", "l_co", "l_co2", "l_hcl"})
      c.emplace_back(n, kReal);
    c.insert(c.end(), {{"fire_time_second", kInt}, {"calc_time_second", kInt}, {"name_combustible_substance", kText}});
    return c;
  }
  if (read == "fnw_placements_s") {
    Columns c = {{"id", kUuid}, {"name", kText}};
    for (const char* n : {"free_volume_percent", "width", "height", "length", "area", "work_zone_level",
                          "platform_height", "level_difference", "floor_level", "start_illumination",
                          "start_temperature_atmosphere", "vent_in_consumption_coeff", "vent_out_consumption_coeff"})
      c.emplace_back(n, kReal);
    // The zone read gives these two columns other names at the same positions. The table column
    // that Saved fills is h_ofp_t in both schemas.
    c.insert(c.end(), {{zone ? "h_ofp_t2" : "h_ofp_t", kReal}, {zone ? "ofp_t2" : "ofp_t", kReal},
                       {"h_ofp_nu", kReal}, {"ofp_nu", kReal}, {"is_old_in_cc_unit", kBool},
                       {"is_old_out_cc_unit", kBool}});
    return c;
  }
  if (read == "fnw_embrasures_s") {
    Columns c = {{"id", kUuid}, {"name", kText}, {"id_placement1", kUuid}, {"id_placement2", kUuid}};
    for (const char* n : {"square", "height", "width", "level", "consumption_coeff", "opening_temperature",
                          "close_time", "slit_h1", "slit_h2", "slit_w1", "slit_w2"})
      c.emplace_back(n, kReal);
    return c;
  }
  if (read == "fnw_sys_calc_data_res_s")
    return {{"id", kUuid}, {"id_placement", kUuid}, {"dff_name", kText}, {"fire_time_sec", kReal},
            {"danger_factor_value", kReal}};
  if (read == "fnw_sys_calc_events_s")
    return {{"id", kUuid}, {"id_embrasure", kUuid}, {"id_placement", kUuid}, {"id_type_event", kInt},
            {"firetime_second", kReal}};
  // What is left is the time series; its seconds are integers, while fire_time_sec and
  // firetime_second in the two reads above are reals.
  Columns c = {{"id_placement", kUuid}, {"fire_time_second", kInt}};
  for (const char* n : {"temperature", "o2", "co2", "hcl", "dm", "co"}) c.emplace_back(n, kReal);
  if (zone) c.emplace_back("zd", kReal);
  return c;
}

// libpq allocates its results itself, so they must go back through PQclear; the default deleter of
// unique_ptr would call delete on them.
struct ResultFree {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

// Holds three client sessions that differ only in the user they are bound to, so one calculation
// can be read from each point of view. Rows are prepared and removed through Scalar of the base
// class, not through these sessions.
class ModelReadsTest : public kvtest::DbTest, public ::testing::WithParamInterface<Kind> {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    // A skip or fatal failure inside the base SetUp only returns from that function, so it has to
    // be checked here before any session is opened.
    if (IsSkipped() || HasFatalFailure()) return;
    FOwner = NewId();
    FStranger = NewId();
    FOwnerConn = ClientSession(FOwner);
    FStrangerConn = ClientSession(FStranger);
    FNobodyConn = ClientSession(std::string());
    // Checked only after all three are stored in their fields: if one is missing, TearDown still
    // finds and closes the others.
    ASSERT_TRUE(FOwnerConn && FStrangerConn && FNobodyConn);
    FFolder = NewId();
    Scalar("INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type) VALUES ('" + FFolder + "', '" +
           FOwner + "', 'Папка', 0)");
  }
  void TearDown() override {
    // FOwner is still empty when SetUp returned early, and then there is nothing to delete. This
    // must come before the base TearDown, since Scalar needs the base connection. The folder and
    // the calculations all carry the owner's id, so one statement covers them.
    if (FConn && !FOwner.empty()) Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '" + FOwner + "'");
    for (PGconn* c : {FOwnerConn, FStrangerConn, FNobodyConn})
      if (c) PQfinish(c);
    kvtest::DbTest::TearDown();
  }


  // The statement as the load writes it (a blank before the parenthesis of some).
  Result Read(PGconn* conn, const std::string& read, const std::string& id) const {
    const bool blank = read == "fnw_placements_s" || read == "fnw_embrasures_s" || read == "fnw_sys_calc_events_s";
    // The star leaves the choice and order of the columns to the server's function, which is what
    // the column test compares with Expected.
    const std::string sql =
        "SELECT * FROM " + std::string(GetParam().Schema) + "." + read + (blank ? " ('" : "('") + id + "');";
    Result r(PQexec(conn, sql.c_str()));
    EXPECT_EQ(PQresultStatus(r.get()), PGRES_TUPLES_OK) << sql << ": " << PQerrorMessage(conn);
    return r;
  }
  std::vector<int> RowCounts(PGconn* conn, const std::string& id) const {
    std::vector<int> counts;
    // The temporary Result lives until the end of the full expression, so the raw pointer is still
    // valid while PQntuples reads it.
    for (const char* read : kReads) counts.push_back(PQntuples(Read(conn, read, id).get()));
    return counts;
  }
  static std::string Value(const PGresult* r, int row, const char* column) {
    const int col = PQfnumber(r, column);
    if (col < 0 || row >= PQntuples(r)) return "<none>";
    return PQgetisnull(r, row, col) ? "<NULL>" : PQgetvalue(r, row, col);
  }

  // A saved calculation: three rooms (the first the fire room, written last so that the
  // rooms' order is not their ids'), openings between them and to the street, every
  // input the save may leave NULL left NULL.
  std::string Saved() {
    const Kind& k = GetParam();
    const std::string id = NewId(), s = k.Schema;
    // Each call replaces FRooms, so it describes only the calculation saved last in the test.
    FRooms = {NewId(), NewId(), NewId()};
    // The file entry and the model's calculation row share one id, and the entry holds the owner
    // and the folder. No status is written, which is why a calculation that was not started reads
    // id_last_status as NULL.
    Scalar("INSERT INTO sh_computing.tbl_kv_files (id, id_parent, id_user, name, i_id_file_type, time_change_calc) "
           "VALUES ('" + id + "', '" + FFolder + "', '" + FOwner + "', 'Расчёт', " + std::to_string(k.FileType) +
           ", localtimestamp)");
    // The begin temperature of 20 comes back in the series test as 293.15, and the critical
    // temperature of 70 is read back as it is. Columns not named here keep their table defaults.
    Scalar("INSERT INTO " + s + ".tbl_calcs_c (id, id_fire_placement, id_combustible_substance, begin_temperature, "
           "critical_temperature) VALUES ('" + id + "', '" + FRooms[0] + "', 'c0000000-0000-4000-8000-000000000001', "
           "20, 70)");
    // One INSERT per room makes the order of writing definite: FRooms 1, 2, 0. The arrays written
    // and order in the tests below repeat it and must change with it. Only the fire room gets
    // h_ofp_t, so that value also marks its row.
    for (const std::string& room : {FRooms[1], FRooms[2], FRooms[0]})
      Scalar("INSERT INTO " + s + ".tbl_placements_c (id_calc, id, name, height, h_ofp_t) VALUES ('" + id + "', '" +
             room + "', 'Помещение', 3, " + (room == FRooms[0] ? "2.5" : "NULL") + ")");
    // The openings form the chain 0 to 1, 1 to 2, 2 to the street. The one to the street comes
    // last, so the NULL test looks for it in row 2.
    Scalar("INSERT INTO " + s + ".tbl_embrasures_c (id_calc, id, name, id_placement1, id_placement2, height) VALUES "
           "('" + id + "', '" + NewId() + "', 'Дверь', '" + FRooms[0] + "', '" + FRooms[1] + "', 2), "
           "('" + id + "', '" + NewId() + "', 'Дверь', '" + FRooms[1] + "', '" + FRooms[2] + "', 2), "
           "('" + id + "', '" + NewId() + "', 'Выход', '" + FRooms[2] + "', NULL, 2)");
    return id;
  }
  std::string Started() {
    const std::string id = Saved();
    // Run in the owner's client session, not through Scalar, so the start is made under the client
    // role.
    Result r(PQexec(FOwnerConn, ("SELECT " + std::string(GetParam().Schema) + ".fn_calcs_start_u('" + FOwner +
                                 "', '127.0.0.1', '" + id + "', NULL)").c_str()));
    EXPECT_EQ(PQresultStatus(r.get()), PGRES_TUPLES_OK) << PQerrorMessage(FOwnerConn);
    // PostgreSQL names the column of a bare function call after the function, hence the lookup by
    // that name. EXPECT is used because the ASSERT macros return without a value and would not
    // compile in a function returning a string.
    EXPECT_EQ(Value(r.get(), 0, "fn_calcs_start_u"), "3");
    return id;
  }

  std::string FOwner, FStranger, FFolder;
  std::vector<std::string> FRooms;  // in the order of the fire's spread
  // Null until opened, so TearDown can tell which sessions exist.
  PGconn* FOwnerConn = nullptr;
  PGconn* FStrangerConn = nullptr;
  PGconn* FNobodyConn = nullptr;
};

TEST_P(ModelReadsTest, ColumnsInTheOrderAndTypesTheLoadReads) {
  // Started, not just saved: the three result reads have rows only after a start, and each read
  // here must return some.
  const std::string id = Started();
  for (const char* read : kReads) {
    SCOPED_TRACE(read);
    const Result r = Read(FOwnerConn, read, id);
    EXPECT_GT(PQntuples(r.get()), 0);
    Columns got;
    for (int i = 0; i < PQnfields(r.get()); ++i) got.emplace_back(PQfname(r.get(), i), PQftype(r.get(), i));
    EXPECT_EQ(got, Expected(read, GetParam().Zone));
  }
}

// Another user's calculation is not found until it is shared with him; a session
// without a user sees nothing.
TEST_P(ModelReadsTest, OnlyTheOwnerAndUsersItIsSharedWith) {
  const std::string id = Started();
  // The owner's counts are the yardstick for the other sessions. Each must be above 0, or an empty
  // read by a stranger would prove nothing.
  const std::vector<int> owner = RowCounts(FOwnerConn, id);
  for (int n : owner) EXPECT_GT(n, 0);
  const std::vector<int> none(owner.size(), 0);
  EXPECT_EQ(RowCounts(FStrangerConn, id), none);
  EXPECT_EQ(RowCounts(FNobodyConn, id), none);

  Scalar("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user) VALUES ('" + id + "', '" + FStranger + "')");
  EXPECT_EQ(RowCounts(FStrangerConn, id), owner);
  EXPECT_EQ(RowCounts(FNobodyConn, id), none);
  // sharing the folder alone does not share what is in it
  Scalar("DELETE FROM sh_computing.tbl_kv_files_shared WHERE id_file = '" + id + "'");
  // The calculation lies in this folder through id_parent. Its own share has to be deleted first,
  // otherwise the stranger would still see the rows through that.
  Scalar("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user) VALUES ('" + FFolder + "', '" + FStranger +
         "')");
  EXPECT_EQ(RowCounts(FStrangerConn, id), none);
}

// A saved calculation that was never started: the status and the results' columns NULL,
// the inputs NULL where the save left them, no results.
TEST_P(ModelReadsTest, SavedCalculationReadsItsNulls) {
  const std::string id = Saved();
  const Result calc = Read(FOwnerConn, "fnw_calcs_s", id);
  ASSERT_EQ(PQntuples(calc.get()), 1);
  // None of these columns is set by Saved; the first three belong to a start, the others are
  // inputs.
  for (const char* column : {"id_last_status", "fire_time_second", "calc_time_second", "max_calc_time_second",
                             "description", "spill_square"})
    EXPECT_EQ(Value(calc.get(), 0, column), "<NULL>") << column;
  EXPECT_EQ(Value(calc.get(), 0, "id_parent"), FFolder);
  EXPECT_EQ(Value(calc.get(), 0, "name"), "Расчёт");
  // Saved does not set this column either, yet it reads false and not NULL, so the expected value
  // rests on a default on the server side.
  EXPECT_EQ(Value(calc.get(), 0, "fire_extinguishing_device"), "f");
  EXPECT_EQ(Value(calc.get(), 0, "critical_temperature"), "70");
  // the load's name from the catalogue (the demo data has it, a bare server may not)
  EXPECT_EQ(Value(calc.get(), 0, "name_combustible_substance"),
            Scalar("SELECT coalesce((SELECT name FROM sh_computing.tbl_combustible_substance_c "
                   "WHERE id = 'c0000000-0000-4000-8000-000000000001'), '<NULL>')"));

  const Result rooms = Read(FOwnerConn, "fnw_placements_s", id);
  ASSERT_EQ(PQntuples(rooms.get()), 3);
  // The value was written to h_ofp_t in both schemas; the zone read returns it as h_ofp_t2.
  const char* heat = GetParam().Zone ? "h_ofp_t2" : "h_ofp_t";
  const std::string written[] = {FRooms[1], FRooms[2], FRooms[0]};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Value(rooms.get(), i, "id"), written[i]);
    EXPECT_EQ(Value(rooms.get(), i, "free_volume_percent"), "<NULL>");
    // Row 2 is FRooms[0], the room written last and the only one with 2.5.
    EXPECT_EQ(Value(rooms.get(), i, heat), i == 2 ? "2.5" : "<NULL>");
  }
  const Result openings = Read(FOwnerConn, "fnw_embrasures_s", id);
  ASSERT_EQ(PQntuples(openings.get()), 3);
  EXPECT_EQ(Value(openings.get(), 2, "id_placement2"), "<NULL>");
  EXPECT_EQ(Value(openings.get(), 2, "opening_temperature"), "<NULL>");
  EXPECT_EQ(RowCounts(FOwnerConn, id), (std::vector<int>{1, 3, 3, 0, 0, 0}));
}

// The series come grouped by room in the rooms' order, each room second by second from
// 0, whatever order the server stored them in; temperatures in kelvin.
TEST_P(ModelReadsTest, SeriesGroupedByRoomSecondBySecond) {
  const std::string id = Started();
  const std::string s = GetParam().Schema;
  // Negating ord turns the stored order round, so a read that sorted by ord alone would deliver
  // the seconds backwards and fail in the loop below.
  Scalar("UPDATE " + s + ".tbl_calc_data SET ord = -ord WHERE id_calc = '" + id + "'");
  const Result calc = Read(FOwnerConn, "fnw_calcs_s", id);
  EXPECT_EQ(Value(calc.get(), 0, "id_last_status"), "3");
  // fire_time_second is the last second and the series starts at 0, so a room has one row more: a
  // value of 600 would mean 601 rows per room and 1803 in all.
  const int seconds = std::stoi(Value(calc.get(), 0, "fire_time_second")) + 1;

  const Result data = Read(FOwnerConn, "fnw_sys_calc_data_s", id);
  const std::string order[] = {FRooms[1], FRooms[2], FRooms[0]};
  ASSERT_EQ(PQntuples(data.get()), 3 * seconds);
  // The quotient is the room and the remainder the second: with 601 rows per room, row 602 is room
  // 1, second 1. The size check above keeps the quotient within order, and ASSERT stops at the
  // first wrong row instead of reporting thousands.
  for (int row = 0; row < PQntuples(data.get()); ++row) {
    ASSERT_EQ(Value(data.get(), row, "id_placement"), order[row / seconds]) << row;
    ASSERT_EQ(Value(data.get(), row, "fire_time_second"), std::to_string(row % seconds)) << row;
  }
  // 20 degrees Celsius from Saved plus 273.15.
  EXPECT_EQ(Value(data.get(), 0, "temperature"), "293.15");
  if (GetParam().Zone) {
    // At second 0 this equals the height of 3 that Saved gives the rooms.
    EXPECT_EQ(Value(data.get(), 0, "zd"), "3");
  }

  // hazard times and events name rooms of the calculation; the fire starts in the fire room
  const Result events = Read(FOwnerConn, "fnw_sys_calc_events_s", id);
  EXPECT_EQ(Value(events.get(), 0, "id_type_event"), "1");
  EXPECT_EQ(Value(events.get(), 0, "id_placement"), FRooms[0]);
  EXPECT_EQ(Value(events.get(), 0, "id_embrasure"), "<NULL>");
  EXPECT_EQ(Value(events.get(), 0, "firetime_second"), "0");
  // The join drops an event whose type is not in the type table, so the count would then fall
  // short of the rows read.
  EXPECT_EQ(Scalar("SELECT count(*) FROM sh_computing.tbl_sys_calc_event_types t JOIN " + s +
                   ".tbl_calc_events e ON e.id_type_event = t.id WHERE e.id_calc = '" + id + "'"),
            std::to_string(PQntuples(events.get())));
  const Result hazards = Read(FOwnerConn, "fnw_sys_calc_data_res_s", id);
  ASSERT_GT(PQntuples(hazards.get()), 0);
  // The first row belongs to the room written first, not to the fire room: the hazard times follow
  // the rooms' order, not the spread of the fire.
  EXPECT_EQ(Value(hazards.get(), 0, "id_placement"), FRooms[1]);
}

// A calculation the server no longer has reads no row anywhere.
TEST_P(ModelReadsTest, VanishedCalculationReadsNothing) {
  const std::string id = Started();
  // Only the file entry is deleted, and the session stays that of the owner, so the empty reads
  // below do not come from a lack of access.
  Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id = '" + id + "'");
  EXPECT_EQ(RowCounts(FOwnerConn, id), std::vector<int>(6, 0));
  // An id that never existed must look the same as a deleted one: six empty results and no error,
  // since Read expects each query to succeed.
  EXPECT_EQ(RowCounts(FOwnerConn, NewId()), std::vector<int>(6, 0));
}

// Runs every TEST_P above once for each schema.
INSTANTIATE_TEST_SUITE_P(Models, ModelReadsTest,
                         ::testing::Values(Kind{"sh_computing_integral", 1, false}, Kind{"sh_computing_zone", 2, true}),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           // Becomes the last part of the test name, so it must be unique within
                           // the suite and made of letters, digits or underscores.
                           return std::string(info.param.Zone ? "Zone" : "Integral");
                         });

}  // namespace model_server_reads_test
