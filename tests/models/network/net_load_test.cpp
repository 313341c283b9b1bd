// Loading both network models on a spy connection under a thread runner: the statements as
// written, progress, roles with lags, crowd flags, linked results and routes, the failures
// (a cycle from the server, an unknown calculation, a failed statement, a bad number), and
// the multi-stream rows (start times, crowding times, their order).

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>
#include <random>
#include <cmath>
#include <thread>
#include <utility>
#include <vector>

#include <libpq-fe.h>

#include "calc/kv_cat_mobilitygroups.h"
#include "models/common/kv_modelloader.h"
#include "models/common/kv_test_load_spy.h"
#include "models/legacy/u_j_functions.h"
#include "models/network/u_rudoded_net_model.h"
#include "models/network/u_rudoded_net_ms_model.h"

namespace net_load_test {

using kvtest::Cell;
using TRows = kvtest::Rows;
using kvtest::make_result;

using TSpy = kvtest::KeySpy;

// 17 digits bring the same double back, so the exact comparisons below hold.
Cell num(double v) { return QString::number(v, 'g', 17); }
Cell txt(const char* v) { return QString::fromUtf8(v); }
const Cell kNull;

// Upper-case on purpose: the statements must carry the id as it was passed in. The served row has
// the id "x", so a model that took its id from the row would be noticed.
const QString kId = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");

TFileChanges stamps() { return {QStringLiteral("c1"), QStringLiteral("r1"), QStringLiteral("d1"), QStringLiteral("p1"), QString()}; }

// Status and group are left to the caller: the status decides whether results are read, and the
// group may be NULL. The report format is a small XML text whose values the load has to pick out.
TRows calc_row(Cell status, Cell group) {
  return {{"id", "id_parent", "name", "description", "after_calc_mode", "report_format", "id_mobility_group",
           "people_projection", "has_crowd", "calc_time_second", "id_last_status", "oper_type"},
          {{txt("x"), txt("P-1"), txt("Корпус 'А'"), kNull, txt("NONE"),
            txt("<model><fileFormat>PDF</fileFormat><lastPlotType>SOME</lastPlotType>"
                "<lastPlotProvider><_.e>E</_.e></lastPlotProvider></model>"),
            group, num(0.125), txt("t"), kNull, status, num(0)}}};
}

// e (end) <- o (opening) <- m <- (s1, s2); lone; r: results per segment row.
TRows plot_rows(const char* m_parent = "o") {
  // Six rows that between them give roles 1 to 5. m_parent redirects the one link from m, which is
  // enough to make a cycle ("s1", itself below m) or a parent that does not exist ("zz").
  TRows t{{"id", "type_plot", "number", "autocad_data", "people_count", "people_projection", "width", "length",
           "id_parent", "res_transit_time", "res_lag_time", "res_intensity", "res_speed", "res_flux_density",
           "res_people_count", "res_people_projection", "res_exit_time", "res_id_plot_start", "sort"},
          {}};
  // Fills the columns that do not matter to a test with fixed values and turns an empty parent
  // into NULL. The people count 3.9 and the start "s1" are the same in each row and are checked
  // after the load.
  auto row = [&](const char* id, const char* type, const char* number, Cell people, const char* parent, Cell transit,
                 Cell lag, Cell exit) {
    t.rows.push_back({txt(id), txt(type), txt(number), txt("cad"), people, num(0.1), num(2), num(10),
                      *parent ? txt(parent) : kNull, transit, lag, num(1), num(1), num(1), num(3.9), num(0.1), exit,
                      txt("s1"), num(0)});
  };
  // Transit and lag decide the crowd flag together: 4.5 + 1.5 is exactly 6 and makes a crowd,
  // while m below, with 4.5 + 1.4 = 5.9, just misses it.
  row("e", "PTP_HORIZONTAL", "1", num(0), "", num(4.5), num(1.5), num(9));   // end with a lag, a crowd
  row("o", "PTP_EMBRASURE", "1д", num(0), "e", num(1), num(0), num(3));
  row("m", "PTP_LADDER_DOWN", "2", num(0), m_parent, num(4.5), num(1.4), num(2));  // lag, no crowd
  row("s1", "PTP_HORIZONTAL", "10", num(20), "m", num(1), num(2), num(1));   // a start keeps role 1
  // An unknown type and a NULL count must both be read as -1 and not stop the load; the NULL
  // results must not be taken for zeros.
  row("s2", "PTP_UNKNOWN", "3", kNull, "m", kNull, kNull, kNull);
  row("lone", "PTP_HORIZONTAL", "4", num(5), "", num(0), num(0), num(5));
  return t;
}

// r1 and r2 tie on the full time and differ in the number of their start, r2 has no lag, and r4
// begins at a segment that is not among the rows.
TRows route_rows() {
  return {{"id", "full_evac_time", "path_begin", "path_end", "lag_time"},
          {{txt("r1"), num(7), txt("s1"), txt("e"), num(1)},
           {txt("r2"), num(7), txt("s2"), txt("e"), kNull},
           {txt("r3"), num(3), txt("lone"), txt("lone"), num(0)},
           {txt("r4"), num(2), txt("gone"), txt("e"), num(0)}}};
}

// The size comes with a decimal comma and the generation time as NULL, the two awkward forms the
// order reader has to cope with.
TRows order_rows() {
  return {{"id", "data", "status", "filename", "filepath", "send_email", "size", "generation_time", "oper_date"},
          {{txt("o1"), txt("<model><fileFormat>PDF</fileFormat></model>"), txt("READY"), txt("r.docx"), txt(""),
            txt("f"), txt("1234,9"), kNull, txt("2026-01-01 10:00:00.123")}}};
}

// The order of the answers matters: the failure test changes answers[0] as the calculation and
// answers[1] as the segments.
void serve(TSpy& spy, Cell status, Cell group = num(2), const char* m_parent = "o") {
  spy.answers = {{QStringLiteral("tbl_calcs_c"), calc_row(std::move(status), std::move(group))},
                 {QStringLiteral("tbl_plots_c"), plot_rows(m_parent)},
                 {QStringLiteral("tbl_sys_result"), route_rows()},
                 {QStringLiteral("tbl_files_report_options_c"), order_rows()}};
}

// Ids 1 to 4 are in range but just group 2 is described, so a test can choose between a known
// group and one without a description. This group may not go down stairs, and m is a stair segment
// going down.
TkvNetMobility one_group() {
  TkvNetMobility m;
  m.min_id = 1;
  m.max_id = 4;
  auto g = std::make_shared<TkvMobilityGroup>();
  g->GroupID = 2;
  g->ShortName = QStringLiteral("М2");
  g->PassStairsDown = false;
  m.groups.push_back(g);
  return m;
}

class NetLoad : public ::testing::Test {
protected:
  void SetUp() override {
    FPrevious = set_legacy_error_box([this](const QString& text) { boxes << text; });
  }
  void TearDown() override { set_legacy_error_box(FPrevious); }
  template <class C>
  void prepare(C& c) {
    // Notes the thread that asks for the catalogue, so a test can tell whether it was taken on the
    // caller's thread or on the worker.
    c.mobility_source = [this] {
      catalogue_thread = std::this_thread::get_id();
      return one_group();
    };
  }

  QStringList boxes;
  std::thread::id catalogue_thread;
  TkvNetThreadRunner runner;

private:
  TLegacyErrorBox FPrevious;
};

// The main path of a finished calculation, from the statements sent to the values derived from
// them. The statements are compared character by character, runs of blanks included, so
// reformatting the SQL in the model breaks this test.
TEST_F(NetLoad, FinishedCalculationLoadsOnTheWorkerWithTheStatementsAsWritten) {
  TSpy spy;
  serve(spy, num(3), kNull);  // a NULL group, as a save writes for an id outside the catalogue
  Raraduru_net_model_calc c;
  prepare(c);
  ASSERT_TRUE(c.open_calc(kId, QStringLiteral("F"), true, stamps(), runner, spy)) << c.load_error.toStdString();
  EXPECT_TRUE(boxes.isEmpty());

  const QString id = QStringLiteral("'") + kId + QStringLiteral("'");
  // Four statements in a fixed order: calculation, segments, routes, orders. Segment results have
  // none of their own, as they come in the columns of the segment rows.
  ASSERT_EQ(spy.sent.size(), 4);
  EXPECT_EQ(spy.sent[0], "SELECT * FROM sh_computing_evac_time.tbl_calcs_c WHERE id=" + id + " AND oper_type!=3;");
  EXPECT_EQ(spy.sent[1],
            "SELECT id, type_plot, number, autocad_data, people_count,           people_projection, width, length, "
            "id_parent, res_transit_time, res_lag_time, res_intensity,           res_speed, res_flux_density, "
            "res_people_count, res_people_projection, res_exit_time, res_id_plot_start           , "
            "CAST(COALESCE(NULLIF(regexp_replace(substr(number,1,9),'[^0-9]','','g'),''),'0') AS INTEGER) AS sort   "
            "        FROM sh_computing_evac_time.tbl_plots_c WHERE id_calc = " +
                id + " AND oper_type<>3 ORDER BY sort ASC;");
  EXPECT_EQ(spy.sent[2],
            "SELECT id,full_evac_time, path_begin, path_end, lag_time FROM sh_computing_evac_time.tbl_sys_result "
            "WHERE id_calc = " +
                id + " ORDER BY path_end ASC, full_evac_time DESC;");
  EXPECT_EQ(spy.sent[3], "SELECT * FROM sh_systems.tbl_files_report_options_c WHERE id_file=" + id + " AND oper_type!=3;");

  // the job ran on another thread; the catalogue was taken on this one
  EXPECT_NE(spy.thread, std::this_thread::get_id());
  // The source may belong to the caller's thread, so it is asked before the job is handed to the
  // worker.
  EXPECT_EQ(catalogue_thread, std::this_thread::get_id());
  EXPECT_EQ(runner.caption, QStringLiteral("Идёт загрузка данных расчёта, подождите ..."));
  EXPECT_EQ(runner.maximum, 100);
  // The full list of positions is compared, so a step added, dropped or moved in the load shows up
  // here. The last one is 95, not the maximum.
  EXPECT_EQ(runner.positions, (std::vector<int32_t>{5, 10, 15, 20, 30, 50, 70, 80, 95}));

  EXPECT_EQ(c.id, kId);
  // NULL becomes 0 for the group and for the calculation time, while for counts and indices the
  // "nothing" value is -1.
  EXPECT_EQ(c.id_mobility_group, 0);
  EXPECT_EQ(c.calc_time_second, 0);
  EXPECT_TRUE(c.has_crowd);
  EXPECT_EQ(c.name, QStringLiteral("Корпус 'А'"));
  EXPECT_EQ(c.id_last_status, 3);
  ASSERT_EQ(c.count(), 6);
  // The opening o is the one segment left out of the ordinary list.
  EXPECT_EQ(c.ordinary.size(), 5u);
  // In row order: e is an end with a lag (4), o an opening (5), m an inner segment with a lag (3),
  // s1 and s2 are starts (1) and lone is an end without a lag (2). The lag of 2 on s1 changes
  // nothing, as being a start comes first.
  const int32_t expected_roles[] = {4, 5, 3, 1, 1, 2};
  const bool expected_crowd[] = {true, false, false, false, false, false};
  for (int32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(c.segment(i)->role, expected_roles[i]) << i;
    EXPECT_EQ(c.segment(i)->crowd, expected_crowd[i]) << i;
  }
  EXPECT_EQ(c.segment(4)->type_index, -1);
  EXPECT_EQ(c.segment(4)->people_count, -1);
  EXPECT_EQ(c.segment(0)->autocad_data, QStringLiteral("cad"));
  // segment results by exit time, linked by id
  ASSERT_EQ(c.segment_results.count(), 6);
  EXPECT_EQ(c.segment_results[0].id, QStringLiteral("s2"));  // NULL exit time first
  EXPECT_EQ(c.segment_results[1].id, QStringLiteral("s1"));
  // s1 is second among the results but fourth among the segments: the index points into the
  // segment list and is found by id, not by position.
  EXPECT_EQ(c.segment_results[1].segment_index, 3);
  EXPECT_EQ(c.segment_results[1].start_index, 3);
  // The served 3.9 is cut to 3, not rounded to 4.
  EXPECT_EQ(c.segment_results[1].res_people_count, 3);
  // routes: full time descending, equal times by the start's number ("3" before "10")
  ASSERT_EQ(c.routes.count(), 4);
  // r2 starts at s2 with number "3", r1 at s1 with number "10". Compared as texts, "10" would come
  // first; compared as numbers, r2 does.
  const char* route_order[] = {"r2", "r1", "r3", "r4"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c.routes[i].id, QString::fromLatin1(route_order[i])) << i;
  EXPECT_EQ(c.routes[0].exit_max, 7.0);
  // r4 itself takes 2, but it ends at e like r1 and r2, so its maximum is their 7. The unknown
  // start does not exclude it; it merely gives the index -1.
  EXPECT_EQ(c.routes[3].exit_max, 7.0);
  EXPECT_EQ(c.routes[3].start_index, -1);
  EXPECT_EQ(c.routes[2].exit_max, 3.0);
  EXPECT_EQ(c.routes[1].lag_time, 1.0);
  // A NULL lag keeps the NULL marker, so it can still be told from a lag of 0.
  EXPECT_EQ(c.routes[0].lag_time, legacy_null_double);
  // options and orders
  EXPECT_EQ(c.report_options.fileFormat, QStringLiteral("PDF"));
  // The stored "E" comes out in lower case inside brackets, and segment e is then found selected
  // for the report.
  EXPECT_EQ(c.report_options.lastPlotProvider, QStringLiteral("(e),"));
  EXPECT_TRUE(c.segment(0)->selected_for_report);
  ASSERT_EQ(c.reports.count(), 1);
  // The part after the comma is dropped: "1234,9" gives 1234.
  EXPECT_EQ(c.reports[0].size, 1234);
  EXPECT_EQ(c.reports[0].generation_time, -1);
  EXPECT_EQ(c.reports[0].status_text, QStringLiteral("Отчёт создан"));
  EXPECT_EQ(c.loaded_stamps.Calc, QStringLiteral("c1"));
  EXPECT_EQ(c.loaded_stamps.Report, QStringLiteral("p1"));
  EXPECT_TRUE(c.modified);
  // validated on the worker with the catalogue taken before: no group 0, so no type check
  EXPECT_FALSE(c.errors.empty());
  EXPECT_EQ(spy.closes >= 1, true);
}

// One broken thing per case, the rest being served as in a good load. An empty `box` means the
// text is not fixed and has to name the offending value.
TEST_F(NetLoad, FailuresEndTheLoadWithTheirText) {
  struct TCase {
    const char* name;
    const char* m_parent;
    QString fail;
    Cell status;
    bool calc_rows;
    bool bad_number;
    QString box;
  } cases[] = {
      {"a cycle from the server", "s1", {}, num(3), true, false, QStringLiteral("Ошибка при построении дерева.")},
      {"an unknown parent", "zz", {}, num(3), true, false, QStringLiteral("Ошибка при построении дерева.")},
      {"no such calculation", "o", {}, num(3), false, false,
       QStringLiteral("Ошибка! Расчёт не найден, обратитесь в службу технической поддержки Vizedavа.")},
      {"a failed statement", "o", QStringLiteral("tbl_sys_result"), num(3), true, false, QStringLiteral("ошибка сервера")},
      {"a count that is no number", "o", {}, num(3), true, true, {}},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.name);
    boxes.clear();
    TSpy spy;
    serve(spy, t.status, num(2), t.m_parent);
    spy.fail_statement = t.fail;
    // Answer 0 keeps its columns but loses its row: the statement succeeds and finds nothing,
    // which is a different failure from a statement that fails.
    if (!t.calc_rows) spy.answers[0].second.rows.clear();
    // Row 2 is m and column 4 is people_count, so a change to the layout of plot_rows must be
    // followed here.
    if (t.bad_number) spy.answers[1].second.rows[2][4] = txt("много");
    Raraduru_net_model_calc c;
    prepare(c);
    EXPECT_FALSE(c.open_calc(kId, QString(), true, stamps(), runner, spy));
    // Exactly one message: the failure must neither pass in silence nor be reported a second time
    // on its way out.
    ASSERT_EQ(boxes.size(), 1);
    if (!t.box.isEmpty()) EXPECT_EQ(boxes[0], t.box);
    else EXPECT_TRUE(boxes[0].contains(QStringLiteral("много"))) << boxes[0].toStdString();
    // The connection has to be given back on the failing path too.
    EXPECT_GE(spy.closes, 1);
    // whatever was linked can be walked: no segment is its own ancestor
    for (int32_t i = 0; i < c.count(); ++i) EXPECT_FALSE(c.is_descendant(c.segment(i), c.segment(i)));
  }
}

// Covers the openings that read less than everything, and what they clear or keep of the model's
// earlier contents.
TEST_F(NetLoad, QueuedCalculationReadsNoResultsAndEmptyIdReadsNothing) {
  TSpy spy;
  serve(spy, num(1));
  Raraduru_net_model_calc c;
  prepare(c);
  // These rows stand for a former calculation. The load must drop them although the new one brings
  // no results to put in their place.
  c.routes.add(3);  // from an earlier calculation
  ASSERT_TRUE(c.open_calc(kId, QString(), true, stamps(), runner, spy));
  EXPECT_EQ(spy.sent.size(), 3);  // the routes statement runs, the orders one does not
  EXPECT_TRUE(c.segment_results.empty());
  EXPECT_TRUE(c.routes.empty());
  // The served row of e does have a lag of 1.5, yet with status 1 the result columns are not used,
  // so e stays a plain end.
  EXPECT_EQ(c.segment(0)->role, 2);  // no lag role without results
  EXPECT_FALSE(c.segment(0)->crowd);

  TSpy idle;
  // An empty id is a success that sends nothing: a calculation not saved yet has nothing to read.
  ASSERT_TRUE(c.open_calc(QString(), QString(), true, stamps(), runner, idle));
  EXPECT_TRUE(idle.sent.isEmpty());
  EXPECT_EQ(c.count(), 6);  // the segments stay
  EXPECT_TRUE(c.reports.empty());
}

// Exercises order_routes without a load: the maximum must be gathered over the whole list before
// it is set, since routes to one end may stand apart.
TEST(NetRoutes, ExitMaximumIsTakenOverEveryRouteToTheSameEnd) {
  Raraduru_net_model_calc c;
  for (const char* n : {"10", "2", "x", "3"}) {
    auto s = std::make_unique<_RARADURU_NET_MODEL_PLOT_>();
    s->number = QString::fromLatin1(n);
    c.append_segment(std::move(s));
  }
  // not grouped by end, as after a reorder: runs of equal ends would give 5 to route b
  struct R {
    const char* id;
    double time;
    const char* end;
    int32_t start;
  } rows[] = {{"a", 5, "E1", 0}, {"b", 4, "E2", 1}, {"c", 9, "E1", 2}, {"d", 4, "E2", 3}, {"e", 4, "E2", 0}};
  for (const R& r : rows) {
    auto& route = c.routes[c.routes.add(1)];
    route.id = QString::fromLatin1(r.id);
    route.full_evac_time = r.time;
    route.path_end = QString::fromLatin1(r.end);
    route.start_index = r.start;
  }
  c.order_routes();
  QStringList order;
  for (const auto& r : c.routes) order << r.id + QLatin1Char(':') + QString::number(r.exit_max);
  // E1 has the times 5 and 9, so a and c both show 9, and c goes first by its own time. The three
  // routes of time 4 follow their starts' numbers 2, 3 and 10, which gives b, d, e.
  EXPECT_EQ(order.join(QLatin1Char(' ')), QStringLiteral("c:9 a:9 b:4 d:4 e:4"));
}

// The routes come out exactly as the two-step exchange sort orders them, ties, equal
// numbers and times that do not compare included.
TEST(NetRoutes, OrderIsTheTwoStepExchangeSorts) {
  // The seed is fixed and the generator's sequence is set by the C++ standard, so a failing round
  // comes back on the next run.
  std::mt19937 random(20261213);
  for (int round = 0; round < 200; ++round) {
    Raraduru_net_model_calc c;
    const int segments = 1 + static_cast<int>(random() % 6);
    for (int s = 0; s < segments; ++s) {
      auto plot = std::make_unique<_RARADURU_NET_MODEL_PLOT_>();
      // Just four different numbers, so ties are frequent. The letter makes the model take the
      // leading digits rather than convert the whole text.
      plot->number = QString::number(static_cast<int>(random() % 4)) + QStringLiteral("a");
      c.append_segment(std::move(plot));
    }
    const int n = static_cast<int>(random() % 40);
    std::vector<int32_t> key;
    std::vector<double> time;
    for (int i = 0; i < n; ++i) {
      auto& route = c.routes[c.routes.add(1)];
      route.id = QString::number(i);
      const int pick = static_cast<int>(random() % 12);
      // About one time in twelve is NaN and the rest are 0 to 3. A NaN compares false with
      // everything, so it breaks the ordering a library sort would rely on; the expected result is
      // therefore defined by the exchanges themselves.
      route.full_evac_time = pick == 0 ? std::nan("") : static_cast<double>(random() % 4);
      // The remainder may equal `segments`, one past the last index. segment() then gives null and
      // the key is 0, the same as for a number that begins with 0.
      route.start_index = static_cast<int32_t>(random() % static_cast<unsigned>(segments + 1));  // one past: no segment
      const auto* start = c.segment(route.start_index);
      key.push_back(start ? kv_net_leading_int(start->number) : 0);
      time.push_back(route.full_evac_time);
    }
    // the literal algorithm on positions
    std::vector<int> literal(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) literal[static_cast<size_t>(i)] = i;
    // The position, key and time of a route move together; otherwise later comparisons would use
    // the values of another route.
    const auto swap = [&](size_t a, size_t b) {
      std::swap(literal[a], literal[b]);
      std::swap(key[a], key[b]);
      std::swap(time[a], time[b]);
    };
    // Written as r + 1 < size because size() - 1 would wrap round to a huge number for an empty
    // list, and n can be 0.
    for (size_t r = 0; r + 1 < literal.size(); ++r)
      for (size_t i = r + 1; i < literal.size(); ++i) {
        // The two tests are not alternatives: the second sees the outcome of the first. With key
        // 3, time 2 at r and key 1, time 1 at i, the first test swaps them and the second swaps
        // them back, so the time outranks the number. With equal times the first swap stands.
        if (key[i] < key[r]) swap(r, i);
        if (time[i] > time[r]) swap(r, i);
      }
    c.order_routes();
    QStringList got, want;
    for (const auto& r : c.routes) got << r.id;
    for (const int i : literal) want << QString::number(i);
    // The ids are the original positions, so this compares the full order, including which of two
    // equal routes comes first.
    ASSERT_EQ(got, want) << "round " << round;
  }
}

// What TkvNetFormRunner needs of the wait form: Execute on a thread, the timer fields.
struct TFakeForm {
  // The starting values differ from what the test expects at the end (1000 against 100, false
  // against true), so the checks show that the runner has set them. The fields are atomic because
  // the job reports from the worker thread.
  std::atomic<int32_t> TimerMax{1000};
  std::atomic<int32_t> TimerPosition{0};
  std::atomic<bool> Finished{false};
  QString caption;
  bool cancel = true;
  int Execute(bool cancel_enabled, const QString& text, const std::function<void(void*)>& callback, void* data) {
    cancel = cancel_enabled;
    caption = text;
    // The lambda refers to the arguments of Execute, which is sound because the thread is joined
    // before the call returns.
    std::thread worker([&] { callback(data); });
    worker.join();
    return 1;
  }
};

TEST_F(NetLoad, WaitFormRunnerReportsProgressAndFinishes) {
  TSpy spy;
  serve(spy, num(3));
  TFakeForm form;
  // The runner is given a pointer to the form, so the form is declared first and outlives it.
  TkvNetFormRunner<TFakeForm> form_runner(&form);
  Raraduru_net_model_calc c;
  prepare(c);
  ASSERT_TRUE(c.open_calc(kId, QString(), true, stamps(), form_runner, spy));
  EXPECT_FALSE(form.cancel);
  EXPECT_EQ(form.caption, QStringLiteral("Идёт загрузка данных расчёта, подождите ..."));
  EXPECT_EQ(form.TimerMax.load(), 100);
  EXPECT_EQ(form.TimerPosition.load(), 95);
  EXPECT_TRUE(form.Finished.load());
  // a failing load marks the form done too
  TSpy down;
  serve(down, num(3));
  down.fail_statement = QStringLiteral("tbl_calcs_c");
  // The first load has left this true and must not be allowed to answer for the second.
  form.Finished = false;
  // The very first statement fails here, so the form is marked done even though the job breaks off
  // at once. Otherwise a real wait form would have no sign that the work is over.
  EXPECT_FALSE(c.open_calc(kId, QString(), true, stamps(), form_runner, down));
  EXPECT_TRUE(form.Finished.load());
}

// The row has no id column, so the model cannot depend on one, and it carries the two stream names
// that belong to this model.
TRows ms_calc_row(Cell status) {
  return {{"id_parent", "name", "description", "after_calc_mode", "report_format", "id_mobility_group",
           "people_projection", "has_crowd", "calc_time_second", "id_last_status", "result_stream_name",
           "result_stream_composition_name"},
          {{txt("P"), txt("Потоки"), txt(""), txt("NONE"), txt(""), num(2), num(0.125), txt("f"), num(30), status,
            txt("rs"), txt("rc")}}};
}

// e starts after 1.5 minutes, which the model keeps as 90 seconds; a has no start time. The number
// "12a" is there for the sorting of streams by leading digits.
TRows ms_plot_rows() {
  return {{"id", "type_plot", "number", "id_calc", "people_count", "people_projection", "width", "length", "id_parent",
           "time_start", "id_res_stream", "sort"},
          {{txt("e"), txt("PTP_HORIZONTAL"), txt("1"), txt("c"), num(0), num(0.1), num(2), num(5), kNull, num(1.5),
            txt("st1"), num(1)},
           {txt("a"), txt("PTP_HORIZONTAL"), txt("12a"), txt("c"), num(10), num(0.1), num(2), num(5), txt("e"), kNull,
            kNull, num(12)}}};
}

// The crowding time is the exit less the coming. The rows of e and a are deliberately not all
// adjacent, because the first-row flag depends on the order in which the server sends them.
TRows ms_stream_rows() {
  TRows t{{"id_plot", "time_coming", "time_transit", "time_lag", "flux_density", "intensity", "speed", "people_count",
           "people_projection", "time_exit", "name", "int_id"},
          {}};
  auto row = [&](const char* plot, Cell coming, Cell exit, const char* name) {
    t.rows.push_back({txt(plot), coming, num(2.5), num(0), num(1), num(1), num(1), num(4), num(0.1), exit, txt(name),
                      num(7)});
  };
  row("e", num(1), num(3), "p1");       // 2 minutes
  row("e", num(0), num(6), "p2");       // exactly 6: a crowd
  // Read as 0, the missing coming would give 9 minutes and a crowd, so the NULL has to be kept
  // apart from zero.
  row("a", kNull, num(9), "p3");        // NULL coming: no crowd
  row("gone", num(0), num(8), "p4");    // crowd at an unknown segment
  row("a", num(1), kNull, "p5");        // NULL exit: no crowd
  return t;
}

// Follows the multi-stream load from its five statements to the sorted streams, then opens the
// same model without results.
TEST_F(NetLoad, MultiStreamReadsStartTimesStreamsAndPairs) {
  TSpy spy;
  spy.answers = {{QStringLiteral("tbl_calcs_c"), ms_calc_row(num(3))},
                 {QStringLiteral("tbl_plots_c"), ms_plot_rows()},
                 {QStringLiteral("tbl_files_report_options_c"), order_rows()},
                 {QStringLiteral("fnw_sys_result_stream_s"), ms_stream_rows()},
                 {QStringLiteral("fnw_sys_result_stream_composition_s"),
                  {{"int_id_stream", "int_id_stream_child"}, {{num(7), kNull}}}}};
  Raraduru_net_ms_model_calc c;
  prepare(c);
  ASSERT_TRUE(c.open_calc(kId, QString(), true, stamps(), runner, spy)) << c.load_error.toStdString();
  const QString id = QStringLiteral("'") + kId + QStringLiteral("'");
  // Here the orders are read before the streams, unlike in the network model, where they come
  // last.
  ASSERT_EQ(spy.sent.size(), 5);
  EXPECT_TRUE(spy.sent[0].startsWith("SELECT * FROM sh_computing_evac_time_multistream.tbl_calcs_c WHERE id="));
  EXPECT_EQ(spy.sent[1],
            "SELECT id, type_plot, number, id_calc, people_count,           people_projection, width, length, "
            "id_parent, time_start, id_res_stream           , "
            "CAST(COALESCE(NULLIF(regexp_replace(substr(number,1,9),'[^0-9]','','g'),''),'0') AS INTEGER) AS sort   "
            "        FROM sh_computing_evac_time_multistream.tbl_plots_c WHERE id_calc = " +
                id + " AND oper_type<>3 ORDER BY sort ASC;");
  EXPECT_TRUE(spy.sent[2].contains("tbl_files_report_options_c"));
  EXPECT_EQ(spy.sent[3],
            "SELECT r.* FROM             sh_computing_evac_time_multistream.fnw_sys_result_stream_s (" + id +
                ")AS r(id_plot UUID,time_coming DOUBLE PRECISION,time_transit DOUBLE PRECISION,time_lag DOUBLE "
                "PRECISION,flux_density DOUBLE PRECISION,intensity DOUBLE PRECISION,speed DOUBLE PRECISION,"
                "people_count INTEGER,people_projection  DOUBLE PRECISION,time_exit  DOUBLE PRECISION,name TEXT,int_id "
                "INTEGER);");
  EXPECT_EQ(spy.sent[4],
            "SELECT int_id_stream,int_id_stream_child           FROM "
            "sh_computing_evac_time_multistream.fnw_sys_result_stream_composition_s(" +
                id + ") AS r(int_id_stream INTEGER,int_id_stream_child  INTEGER);");
  EXPECT_EQ(runner.positions, (std::vector<int32_t>{5, 10, 15, 20, 30, 40, 45, 50, 60, 80, 90}));

  EXPECT_EQ(c.result_stream_name, QStringLiteral("rs"));
  EXPECT_EQ(c.calc_time_second, 30);
  ASSERT_EQ(c.count(), 2);
  EXPECT_EQ(c.segment(0)->time_start, 90.0);
  EXPECT_EQ(c.segment(0)->id_res_stream, QStringLiteral("st1"));
  // a has a parent and no inflow, which makes it a start.
  EXPECT_EQ(c.segment(1)->role, 1);
  EXPECT_FALSE(c.segment(0)->crowd);  // the results view sets crowds in this model
  // crowds first (by segment number, an unknown segment's empty number as 0), then the rest
  QStringList order;
  for (const auto& s : c.stream_results) order << s.name;
  // p4 (8 minutes, no segment, so number 0) and p2 (6 minutes, number 1) are the crowds. The rest
  // follow by number: p1 at segment 1, then p3 and p5, both at "12a" and so in the order they
  // came.
  EXPECT_EQ(order.join(QLatin1Char(' ')), QStringLiteral("p4 p2 p1 p3 p5"));
  const auto& p4 = c.stream_results[0];
  // A stream at an unknown segment is kept with index -1, so whoever uses the index must check it
  // before looking up the segment.
  EXPECT_EQ(p4.segment_index, -1);
  EXPECT_TRUE(p4.segment_number.isEmpty());
  EXPECT_EQ(c.stream_results[3].crowding_time, legacy_null_double);
  EXPECT_EQ(c.stream_results[4].crowding_time, legacy_null_double);
  EXPECT_EQ(c.stream_results[3].segment_number, QStringLiteral("12a"));
  EXPECT_EQ(c.stream_results[2].transit_time, 2.5);
  // first-row flags follow the server's grouping: e, e, a, gone, a
  EXPECT_TRUE(c.stream_results[2].first_row);   // p1, first row
  EXPECT_FALSE(c.stream_results[1].first_row);  // p2 follows p1 at e
  EXPECT_TRUE(c.stream_results[4].first_row);   // p5 follows "gone"
  ASSERT_EQ(c.compositions.count(), 1);
  EXPECT_EQ(c.compositions[0].int_id_stream, 7);
  // A stream without a child has NULL there and is read as -1.
  EXPECT_EQ(c.compositions[0].int_id_stream_child, -1);
  EXPECT_EQ(c.loaded_stamps.Data, QStringLiteral("d1"));

  // results not wanted: the stream statements are not sent, the rows stay
  TSpy again;
  // The answers for the streams are still on offer, so their absence from the sent statements is
  // the model's own choice.
  again.answers = spy.answers;
  ASSERT_TRUE(c.open_calc(kId, QString(), false, stamps(), runner, again));
  EXPECT_EQ(again.sent.size(), 3);
  EXPECT_EQ(c.stream_results.count(), 5);
}

// The links are checked before the results are asked for: a broken tree ends the load with its
// message and no stream statement goes out.
TEST_F(NetLoad, MultiStreamCycleFromTheServerFailsTheLoad) {
  TSpy spy;
  TRows plots = ms_plot_rows();
  // Column 8 is id_parent. The second row already names e as the parent of a, so this one change
  // closes the loop.
  plots.rows[0][8] = txt("a");  // e below a, a below e
  spy.answers = {{QStringLiteral("tbl_calcs_c"), ms_calc_row(num(3))}, {QStringLiteral("tbl_plots_c"), plots}};
  Raraduru_net_ms_model_calc c;
  prepare(c);
  EXPECT_FALSE(c.open_calc(kId, QString(), true, stamps(), runner, spy));
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_EQ(boxes[0], QStringLiteral("Ошибка при построении дерева."));
  EXPECT_FALSE(spy.sent.join(QString()).contains(QStringLiteral("fnw_sys_result_stream_s")));
  // Neither of the two links is left in place, so a later walk up from either segment comes to an
  // end.
  EXPECT_EQ(c.segment(0)->parent, nullptr);
  EXPECT_EQ(c.segment(1)->parent, nullptr);
}

}  // namespace net_load_test
