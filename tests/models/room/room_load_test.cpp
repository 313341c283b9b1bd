// Loading a room-model calculation on a spy connection with real cache files in a folder
// of the test: the statements as written, the columns' rules, reopening from the cache
// without a connection, and the cache files that must never pass for the server's version.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <libpq-fe.h>

#include "models/common/kv_modelloader.h"
#include "models/common/kv_test_load_spy.h"
#include "models/legacy/u_j_functions.h"
#include "models/room/u_rudoded_6m_model.h"

namespace room_load_test {

using kvtest::Cell;
using TRows = kvtest::Rows;
using kvtest::make_result;

using TSpy = kvtest::KeySpy;

const QString kId = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
// Seventeen significant digits let a double go through text and come back as the same value, so
// the tests can compare with `EXPECT_EQ`.
Cell num(double v) { return QString::number(v, 'g', 17); }
Cell txt(const char* v) { return QString::fromUtf8(v); }

// Prepares the spy's answers, each keyed by a table or view name that occurs in its statement. A
// negative status is served as NULL. The rows hold awkward values on purpose of the tests below:
// lower-case words, NULLs, a row without an id and a date with milliseconds.
void serve(TSpy& spy, int status) {
  TRows calc{{"id_last_status", "id_parent", "name", "fire_type", "calc_work_zone", "is_rectangular", "width",
              "length", "height", "free_volume_percent", "free_volume", "spill_square", "report_format",
              "max_smoke_visibility_distance", "begin_temperature", "fire_extinguishing_device"},
             {}};
  // The stored free volume of 999 contradicts the sizes, which give 4 × 5 × 3 × 0.8 = 48, so the
  // test can tell a recomputed value from a copied one.
  calc.rows.push_back({status < 0 ? Cell() : num(status), txt("P-1"), txt("Склад"), txt("radial"),
                       txt("calculate"), txt("t"), num(4), num(5), num(3), num(80), num(999), Cell(),
                       txt("<model><fileFormat>PDF</fileFormat></model>"), num(20), num(38), txt("t")});
  TRows loads{{"id", "time_temperature", "time_o2", "time_co2", "time_hcl", "time_co", "time_visible",
               "can_decrease_linear_speed", "name", "q", "lin_speed", "psi_ud", "dm", "l_o2", "l_co", "l_co2",
               "l_hcl", "description"},
              {}};
  loads.rows.push_back({txt("L-1"), num(120), num(90), Cell(), Cell(), Cell(), Cell(), txt("f"), txt("Бумага"),
                        num(13.4), num(0.02), num(0.011), num(53), num(1.15), num(0.03), num(0.6), Cell(), txt("")});
  // The empty id marks a row that must appear neither among the loads nor among the results: three
  // rows served, two kept.
  loads.rows.push_back({txt(""), Cell(), Cell(), Cell(), Cell(), Cell(), Cell(), txt("f"), txt("Удалённая"),
                        num(1), num(1), num(1), num(1), num(1), num(1), num(1), num(1), txt("")});
  // The NULL here is the linear speed, which loads as -1. The column `can_decrease_linear_speed`
  // says false, yet the result must say true because there is no spread.
  loads.rows.push_back({txt("L-2"), num(60.04), Cell(), Cell(), Cell(), Cell(), Cell(), txt("f"), txt("Масло"),
                        num(43), Cell(), num(0.03), num(0), num(0), num(0), num(0), num(0), txt("")});
  TRows orders{{"id", "data", "status", "filename", "filepath", "send_email", "size", "generation_time",
                "oper_date"},
               {}};
  orders.rows.push_back({txt("o1"), txt("<model><methodicSection>false</methodicSection></model>"), txt("READY"),
                         txt("r.docx"), txt(""), txt("f"), num(10), Cell(), txt("2026-01-01 10:00:00.123")});
  spy.answers = {{QStringLiteral("vw_kv_calcs_c"), calc},
                 {QStringLiteral("tbl_calc_cs_c"), loads},
                 {QStringLiteral("tbl_files_report_options_c"), orders}};
}

// `TFileChanges` is filled by position: the calculation stamp is first and the report stamp
// fourth. The other three stay empty.
TFileChanges stamps(const char* calc, const char* report) {
  return {QString::fromUtf8(calc), QString(), QString(), QString::fromUtf8(report), QString()};
}

// Gives each test its own cache folder and collects error messages in `boxes`. Models from `make`
// share the folder but nothing else, so what a second model knows without asking the server can
// only have come from the files.
class RoomLoad : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FCache.isValid());
    // The handler captures this fixture, so `TearDown` has to put the previous one back; otherwise
    // a later message would call into a destroyed object.
    FPrevious = set_legacy_error_box([this](const QString& text) { boxes << text; });
  }
  void TearDown() override { set_legacy_error_box(FPrevious); }
  std::unique_ptr<Raraduru_6m_model_calc> make() {
    auto calc = std::make_unique<Raraduru_6m_model_calc>();
    calc->cache_folder = FCache.path();
    return calc;
  }
  // Asks a throwaway model for the name, which depends only on the folder, the id and the kind of
  // file: true for the orders, false for the inputs with loads and results.
  QString file(bool report) const {
    Raraduru_6m_model_calc c;
    c.cache_folder = FCache.path();
    c.params.id = kId;
    return c.cache_file_name(report);
  }

  QStringList boxes;

private:
  QTemporaryDir FCache;
  TLegacyErrorBox FPrevious;
};

TEST_F(RoomLoad, FinishedCalculationSendsTheStatementsAsWritten) {
  TSpy spy;
  serve(spy, 3);
  auto calc = make();
  ASSERT_TRUE(calc->load(kId, stamps("c1", "r1"), spy));
  // Status 3 takes all three statements, in this order: the calculation, its loads with results,
  // the report orders. They share a single opening of the connection.
  ASSERT_EQ(spy.sent.size(), 3);
  // The id reaches the view through the setting `var.id_calc`, not a WHERE clause, so SET and
  // SELECT travel in one string.
  EXPECT_EQ(spy.sent[0], QStringLiteral("SET var.id_calc='") + kId +
                             QStringLiteral("'; SELECT * FROM sh_computing_crit_time_6m.vw_kv_calcs_c;"));
  EXPECT_TRUE(spy.sent[1].startsWith(QStringLiteral("SELECT           DISTINCT ON (cs.id, CASE WHEN")));
  EXPECT_TRUE(spy.sent[1].endsWith(QStringLiteral("(cs.oper_type <> 3 OR c.id_last_status IS NOT NULL)WHERE "
                                                  "ccs.id_calc = '") +
                                   kId + QStringLiteral("' AND ccs.oper_type<>3 ORDER BY name ASC;")));
  EXPECT_EQ(spy.sent[2], QStringLiteral("SELECT * FROM sh_systems.tbl_files_report_options_c WHERE id_file='") + kId +
                             QStringLiteral("' AND oper_type!=3;"));
  EXPECT_EQ(spy.opens, 1);
  EXPECT_TRUE(boxes.isEmpty());

  const auto& p = calc->params;
  EXPECT_DOUBLE_EQ(p.free_volume, 48.0);  // recomputed, whatever the column held
  EXPECT_TRUE(p.fire_type_radial);       // any case
  // The served word is lower-case `calculate`, which is not recognised and leaves 0, whereas
  // lower-case `radial` above is accepted.
  EXPECT_EQ(p.calc_work_zone, 0);        // exact case only
  EXPECT_EQ(p.spill_square, legacy_null_double);
  EXPECT_TRUE(p.fire_extinguishing_device);
  EXPECT_EQ(p.report_options.fileFormat, QStringLiteral("PDF"));
  ASSERT_EQ(calc->loads.count(), 2);  // the row without an id is left out
  EXPECT_EQ(calc->loads[1].name, QStringLiteral("Масло"));
  EXPECT_EQ(calc->loads[1].lin_speed, -1);
  ASSERT_EQ(calc->results.count(), 2);
  EXPECT_FALSE(calc->results.rows[0].can_decrease_linear_speed);
  EXPECT_TRUE(calc->results.rows[1].can_decrease_linear_speed);  // no spread: always true
  EXPECT_EQ(calc->results.rows[0].time_o2, 90);
  ASSERT_EQ(calc->reports.count(), 1);
  // The served time ends in .123; the fraction is cut off.
  EXPECT_EQ(calc->reports[0].oper_date, QStringLiteral("2026-01-01 10:00:00"));
  EXPECT_EQ(calc->reports[0].status_text, QStringLiteral("Отчёт создан"));
  EXPECT_FALSE(calc->reports[0].format.methodicSection);
  EXPECT_EQ(calc->reports[0].generation_time, -1);
  EXPECT_EQ(calc->loaded_stamps.Calc, QStringLiteral("c1"));
  EXPECT_EQ(calc->loaded_stamps.Report, QStringLiteral("r1"));
}

TEST_F(RoomLoad, UnchangedStampsReopenFromTheCacheWithoutConnection) {
  {
    TSpy spy;
    serve(spy, 3);
    ASSERT_TRUE(make()->load(kId, stamps("c1", "r1"), spy));
  }
  // This spy has no answers, so the load can succeed only from the files the first model wrote.
  TSpy spy;
  auto calc = make();
  ASSERT_TRUE(calc->load(kId, stamps("c1", "r1"), spy));
  EXPECT_EQ(spy.opens, 0);
  // every load, known to any catalogue or not, and the analysed results
  ASSERT_EQ(calc->loads.count(), 2);
  EXPECT_EQ(calc->loads[0].q, 13.4);
  EXPECT_DOUBLE_EQ(calc->params.free_volume, 48.0);
  EXPECT_TRUE(calc->params.fire_extinguishing_device);
  EXPECT_EQ(calc->params.id_last_status, 3);
  ASSERT_EQ(calc->results.count(), 2);
  // L-1 is blocked first at 90 and L-2 at 60.04, so L-2 is the critical load, and its time is
  // given as 60.0.
  EXPECT_EQ(calc->results.critical_load_id, QStringLiteral("L-2"));
  EXPECT_DOUBLE_EQ(calc->results.critical_time, 60.0);
  EXPECT_EQ(calc->reports.count(), 1);
  EXPECT_EQ(calc->reports[0].status_text, QStringLiteral("Отчёт создан"));

  // a new report stamp: the order query only
  TSpy again;
  serve(again, 3);
  // The calculation stamp is still c1, so only the part whose stamp moved from r1 to r2 is asked
  // for again.
  ASSERT_TRUE(calc->load(kId, stamps("c1", "r2"), again));
  EXPECT_EQ(again.opens, 1);
  ASSERT_EQ(again.sent.size(), 1);
  EXPECT_TRUE(again.sent[0].contains(QStringLiteral("tbl_files_report_options_c")));
}

// A missing report file never matches the server's empty report stamp (no order ever).
TEST_F(RoomLoad, MissingReportFileIsNoMatchForAnEmptyStamp) {
  {
    TSpy spy;
    serve(spy, 3);
    ASSERT_TRUE(make()->load(kId, stamps("c1", ""), spy));
  }
  // With the file gone there is no stamp to read, and an empty one would look equal to the
  // server's empty stamp. The load must tell a missing file from a file with an empty stamp.
  ASSERT_TRUE(QFile::remove(file(true)));
  TSpy spy;
  serve(spy, 3);
  auto calc = make();
  calc->reports.add(2);  // a previous calculation's orders must not stay
  ASSERT_TRUE(calc->load(kId, stamps("c1", ""), spy));
  EXPECT_EQ(spy.opens, 1);
  EXPECT_EQ(spy.sent.size(), 1);  // inputs from the cache, orders from the server
  EXPECT_EQ(calc->reports.count(), 1);
}

// A short or damaged file counts as missing: nothing is read from it.
TEST_F(RoomLoad, DamagedCacheFileIsReadFromTheServer) {
  {
    TSpy spy;
    serve(spy, 3);
    ASSERT_TRUE(make()->load(kId, stamps("c1", "r1"), spy));
  }
  // Each cut removes that many bytes from the end. The load in each round writes the file again
  // whole, which gives the next round an undamaged file to cut.
  for (const int cut : {1, 40, 200}) {
    SCOPED_TRACE(cut);
    QFile f(file(false));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray whole = f.readAll();
    f.close();
    // Opening for writing only empties the file first, so the shorter content really leaves a
    // shorter file.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(whole.left(whole.size() - cut));
    f.close();
    TSpy spy;
    serve(spy, 3);
    auto calc = make();
    ASSERT_TRUE(calc->load(kId, stamps("c1", "r1"), spy));
    EXPECT_EQ(spy.opens, 1);
    // The two statements are the calculation and its loads, which share one file and are therefore
    // read again together.
    EXPECT_EQ(spy.sent.size(), 2);  // inputs; the orders file was whole
    EXPECT_EQ(calc->loads.count(), 2);
    // the file was written again whole
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The same answers and the same stamps must give the same bytes as the first writing.
    EXPECT_EQ(f.readAll(), whole);
    f.close();
  }
  // a count that cannot fit in the bytes left
  QFile f(file(true));
  // Opening for both reading and writing keeps the content, and the changed bytes go back over the
  // old ones from position 0. The file keeps its length, so only the count is wrong.
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  QByteArray bytes = f.readAll();
  // A text is a 4-byte length and 2 bytes per character, so the stamp takes 4 + 2 × 2 = 8 bytes
  // and the count fills bytes 8 to 11. Changing the outer two turns 1 into 7F 00 00 7F, which is
  // 2130706559 in either byte order: positive, but far more orders than the file could hold.
  bytes[4 + 2 * 2] = '\x7f';  // K after the stamp "r1"
  bytes[4 + 2 * 2 + 3] = '\x7f';
  f.seek(0);
  f.write(bytes);
  f.close();
  TSpy spy;
  serve(spy, 3);
  auto calc = make();
  ASSERT_TRUE(calc->load(kId, stamps("c1", "r1"), spy));
  EXPECT_EQ(spy.sent.size(), 1);
  EXPECT_EQ(calc->reports.count(), 1);
}

// The spy offers results and an order for every status, so a zero below means the load left them
// out. Statuses 2 and 5 take results, but of these only 5 also asks for the orders, the third
// statement. A NULL status loads as -1 and is treated like 0 and 7.
TEST_F(RoomLoad, StatusDecidesWhatIsRead) {
  struct {
    int status;
    int statements;
    int results;
  } const cases[] = {{-1, 2, 0}, {0, 2, 0}, {2, 2, 2}, {7, 2, 0}, {5, 3, 2}};
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.status);
    TSpy spy;
    serve(spy, tc.status);
    // A folder for each case: the id and stamps repeat, so in a shared folder the files of the
    // first case would answer the later ones and no statement would be sent.
    QTemporaryDir folder;
    Raraduru_6m_model_calc calc;
    calc.cache_folder = folder.path();
    ASSERT_TRUE(calc.load(kId, stamps("c1", "r1"), spy));
    EXPECT_EQ(spy.sent.size(), tc.statements);
    EXPECT_EQ(calc.results.count(), tc.results);
    EXPECT_EQ(calc.params.id_last_status, tc.status);
  }
}

// A load failing halfway holds no version: calculation A, then B failing after its inputs
// came from B's cache file, then A again shows A (from its own cache files).
TEST_F(RoomLoad, FailedLoadForgetsItsVersion) {
  const QString b_id = QStringLiteral("11111111-2222-4333-8444-555555555555");
  {
    TSpy spy;
    serve(spy, 3);
    // Answer 0 is the calculation and column 2 its name, the mark that tells B from A. Everything
    // else, the stamps included, is the same for both.
    spy.answers[0].second.rows[0][2] = txt("Расчёт Б");
    auto b = make();
    ASSERT_TRUE(b->load(b_id, stamps("c1", "r1"), spy));
  }
  TSpy spy;
  serve(spy, 3);
  auto calc = make();
  ASSERT_TRUE(calc->load(kId, stamps("c1", "r1"), spy));
  EXPECT_EQ(calc->params.name, QStringLiteral("Склад"));

  TSpy failing;
  serve(failing, 3);
  failing.fail_statement = QStringLiteral("tbl_files_report_options_c");
  // Stamp c1 matches B's file while r2 does not match r1, so the inputs are replaced from the file
  // before the order query fails. The model is left with B's inputs and no valid orders.
  EXPECT_FALSE(calc->load(b_id, stamps("c1", "r2"), failing));
  EXPECT_EQ(failing.sent.size(), 1);  // B's inputs came from its file
  EXPECT_EQ(calc->params.name, QStringLiteral("Расчёт Б"));
  EXPECT_EQ(boxes, QStringList{QStringLiteral("ошибка сервера")});
  // After the failure the model must not claim the version it held before. The stamps c1 and r1
  // are valid for A as well, so keeping them could make the next load take B's inputs for A's.
  EXPECT_EQ(calc->loaded_stamps.Calc, QStringLiteral("-1"));
  EXPECT_EQ(calc->loaded_stamps.Report, QStringLiteral("-1"));

  // With no answers to give, this spy proves that A comes back whole from its own files.
  TSpy none;
  ASSERT_TRUE(calc->load(kId, stamps("c1", "r1"), none));
  EXPECT_EQ(none.opens, 0);
  EXPECT_EQ(calc->params.name, QStringLiteral("Склад"));
  EXPECT_EQ(calc->params.id, kId);
  EXPECT_EQ(calc->loaded_stamps.Calc, QStringLiteral("c1"));

  // and B after A, both loads good, stamps alike: B's own data
  TSpy again;
  // The stamps equal those already loaded for A, so a comparison of stamps alone would leave A on
  // display; the id has to count too.
  ASSERT_TRUE(calc->load(b_id, stamps("c1", "r1"), again));
  EXPECT_EQ(again.opens, 0);
  EXPECT_EQ(calc->params.name, QStringLiteral("Расчёт Б"));

  TSpy missing;
  // The view answers with columns but no row. Stamp c3 differs from the c1 in the file, which
  // forces the query; with c1 the cache would have answered and the missing calculation would go
  // unnoticed.
  missing.answers = {{QStringLiteral("vw_kv_calcs_c"), TRows{{"id_last_status"}, {}}}};
  EXPECT_FALSE(calc->load(kId, stamps("c3", "r1"), missing));
  EXPECT_EQ(boxes.last(),
            QStringLiteral("Ошибка! Расчёт не найден, обратитесь в службу технической поддержки Vizedavа."));
}

TEST_F(RoomLoad, EmptyIdClearsWithoutAnyAccess) {
  TSpy spy;
  auto calc = make();
  // The model is filled first, since an empty one could not show that the load clears it.
  calc->loads.add(1);
  calc->results.rows.add(1);
  calc->reports.add(1);
  calc->params.spill_square_by_hand = true;
  // An empty id is not an error: the load returns true, and even the flag `spill_square_by_hand`
  // goes back to false.
  ASSERT_TRUE(calc->load(QString(), stamps("c1", "r1"), spy));
  EXPECT_EQ(spy.opens, 0);
  EXPECT_EQ(calc->loads.count() + calc->results.count() + calc->reports.count(), 0);
  EXPECT_FALSE(calc->params.spill_square_by_hand);
}

}  // namespace room_load_test
