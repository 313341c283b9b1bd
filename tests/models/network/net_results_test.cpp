// What the network editors' result views show, without widgets: the route rows with the
// largest delay of each route, the crowd filter that only hides rows, the number texts, and the
// multi-stream marks, summary rows, stream order and compositions.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "models/network/kv_netresults.h"
#include "net_results_data.h"

namespace net_results_test {

using namespace net_results_data;

// "route:segment(largest delay/its segment's number)" per row, "*" before hidden rows.
std::string Describe(const Raraduru_net_model_calc& c, const TkvNetRouteRows& rows) {
  std::string out;
  for (const auto& r : rows) {
    if (!out.empty()) out += ' ';
    if (!r.shown) out += '*';
    out += std::to_string(r.ordinal) + ':' + r.result->id.toStdString() + '(' +
           QString::number(r.largest_delay).toStdString() + '/' +
           (r.largest_segment < 0 ? std::string("-") : c.segment(r.largest_segment)->number.toStdString()) + ')';
  }
  return out;
}

std::string Sums(const std::vector<TkvNetRouteSegment>& rows) {
  std::string out;
  for (const auto& r : rows)
    out += (out.empty() ? "" : " ") + r.row->result->id.toStdString() + '=' + QString::number(r.path_time).toStdString() +
           '/' + QString::number(r.path_with_delay).toStdString();
  return out;
}

struct TRouteCase {
  const char* name;
  std::vector<TSeg> segs;
  std::vector<TRoute> routes;
  bool crowds_only;
  std::string rows;
};

TEST(NetRouteRows, WalkEachRouteKeepingItsOwnLargestDelay) {
  const std::vector<TSeg> fork = {{"e", "", "1", 4.5, 1.5, 20, 9},
                                  {"a", "e", "2", 1, 1, 20, 4},
                                  {"b", "a", "3", 2, 2, 10, 2},
                                  {"c", "a", "4", 0.5, 0, 10, 0.5}};
  const std::vector<TRoute> forkRoutes = {{"b", "e", 9.5, 4.5}, {"c", "e", 6, 2.5}};
  const std::vector<TRouteCase> cases = {
      // the shared a and e show 2 (from b) under b's route and their own delays under c's
      {"shared segments", fork, forkRoutes, false,
       "0:b(2/-) 0:a(2/3) 0:e(2/3) 1:c(0/-) 1:a(1/2) 1:e(1.5/1)"},
      // only e crowds (6.0): it stays once, and c's route has nothing left
      {"crowds only", fork, forkRoutes, true, "*-1:b(2/-) *-1:a(2/3) 0:e(2/3) *-1:c(0/-) *-1:a(1/2) *-1:e(1.5/1)"},
      // equal delays: the one nearer the start is named
      {"equal delays", {{"z", "", "7", 1, 1}, {"y", "z", "8", 1, 1}, {"x", "y", "9", 1, 0}}, {{"x", "z", 3}}, false,
       "0:x(0/-) 0:y(1/8) 0:z(1/8)"},
      // the first row's own delay is the largest, yet it names none
      {"first row", {{"z", "", "7", 1, 0}, {"x", "z", "9", 1, 3}}, {{"x", "z", 2}}, false, "0:x(3/-) 0:z(3/9)"},
      // a route from an unknown segment is left out; the others still come
      {"unknown start", fork, {{"zz", "e", 20}, {"b", "e", 9.5}}, false, "0:b(2/-) 0:a(2/3) 0:e(2/3)"},
      // a segment without a result is passed over
      {"no result", {{"z", "", "7", 1, 1}, {"x", "z", "9", 1, 0}}, {{"x", "z", 2}}, false, "0:x(0/-)"},
      // NULL times: no delay, no crowd
      {"null times", {{"z", "", "7", N, N}, {"x", "z", "9", 9, N}}, {{"x", "z", 2}}, true, "*-1:x(0/-) *-1:z(0/-)"},
  };
  for (const TRouteCase& t : cases) {
    SCOPED_TRACE(t.name);
    Raraduru_net_model_calc c;
    BuildNet(c, t.segs, t.routes);
    if (std::string(t.name) == "no result") c.segment_results.remove(0);  // z's
    const TkvNetRouteRows rows = kv_net_route_rows(c, t.crowds_only);
    EXPECT_EQ(Describe(c, rows), t.rows);
  }
}

TEST(NetRouteRows, TheFilterHidesRowsButTheSumsCoverTheWholeRoute) {
  Raraduru_net_model_calc c;
  BuildFork(c);
  const TkvNetRouteRows all = kv_net_route_rows(c, false);
  ASSERT_EQ(kv_net_routes_shown(all), 2);
  EXPECT_EQ(Sums(kv_net_route_segments(all, 0)), "b=2/4 a=3/5 e=7.5/9.5");
  EXPECT_EQ(Sums(kv_net_route_segments(all, 1)), "c=0.5/0.5 a=1.5/2.5 e=6/7.5");
  const TkvNetRouteRows crowds = kv_net_route_rows(c, true);
  ASSERT_EQ(kv_net_routes_shown(crowds), 1);
  // e alone, with the same sums as without the filter
  EXPECT_EQ(Sums(kv_net_route_segments(crowds, 0)), "e=7.5/9.5");
  EXPECT_TRUE(kv_net_route_segments(crowds, 1).empty());
  EXPECT_TRUE(kv_net_route_segments(crowds, -1).empty());
  // the filter leaves the scheme's marks as the load set them
  EXPECT_TRUE(c.segment(0)->crowd);
  EXPECT_FALSE(c.segment(2)->crowd);
}

TEST(NetRouteRows, NullTransitTimesAreNotSummed) {
  Raraduru_net_model_calc c;
  BuildNet(c, {{"z", "", "7", 2, 0}, {"y", "z", "8", N, 1}, {"x", "y", "9", 1, N}}, {{"x", "z", 3}});
  EXPECT_EQ(Sums(kv_net_route_segments(kv_net_route_rows(c, false), 0)), "x=1/1 y=1/2 z=3/4");
}

TEST(NetRouteRows, MaxTimeRoutesAndIntermediateResults) {
  Raraduru_net_model_calc c;
  BuildNet(c, {{"e", "", "1", 1, 0, 5, 3}, {"f", "", "2", 1, 0, 0, 2}, {"b", "e", "3", 1, 0, 4, 1}, {"c", "f", "4", 1, 0, 2, 1.5}},
           {{"b", "e", 4}, {"c", "f", 2.5}, {"b", "f", 2}});
  // by time, each route against the largest of its own end
  std::vector<int32_t> max = kv_net_max_time_routes(c);
  ASSERT_EQ(max.size(), 2u);
  EXPECT_EQ(c.routes[max[0]].path_begin, "b");
  EXPECT_EQ(c.routes[max[1]].path_begin, "c");
  EXPECT_EQ(c.routes[max[1]].path_end, "f");
  c.sort_segment_results();
  std::vector<QString> ids;
  for (int32_t i : kv_net_intermediate_results(c)) ids.push_back(c.segment_results[i].id);
  EXPECT_EQ(ids, (std::vector<QString>{"b", "c", "e"}));
}

TEST(NetResultTexts, TimesInMinutesAndSecondsWithTheLocalSeparator) {
  struct TCase {
    double value;
    bool seconds;
    int precision;
    QChar separator;
    QString text;
  };
  const std::vector<TCase> cases = {
      {4.5, false, 15, ',', "4,500"},    {4.5, true, 15, ',', "270,0"},   {4.5, false, 15, '.', "4.500"},
      {6, true, 15, ',', "360,0"},       {N, false, 15, ',', "-"},        {N, true, 6, ',', "-"},
      {0.0004, false, 15, ',', "0,000"}, {1234.5678, false, 6, ',', "1234,568"}, {-1.25, false, 15, ',', "-1,250"},
  };
  for (const TCase& t : cases) {
    set_decimal_separator(t.separator);
    EXPECT_EQ(kv_net_time_text(t.value, t.seconds, t.precision), t.text) << t.value;
    // the colouring reads the cell back in minutes
    if (t.text != "-") {
      EXPECT_DOUBLE_EQ(kv_net_cell_minutes(t.text, t.seconds), std::round(t.value * 1000) / 1000);
    }
  }
  set_decimal_separator(',');
  EXPECT_EQ(kv_net_cell_minutes("-", true), N);
  EXPECT_EQ(kv_net_fixed(2, 2), "2,00");
  EXPECT_EQ(kv_net_fixed(N, 2, 15, QString()), QString());
  set_decimal_separator(QChar());
}

// Segments 1 <- 2 <- 3 (start), 5 and another 5 (roots without inflows), 9 a root with an inflow.
const std::vector<TMsSeg> kMsSegs = {{"s1", "", "1"}, {"s2", "s1", "2"}, {"s3", "s2", "3"},
                                     {"s5", "", "5"},  {"t5", "", "5"},   {"s9", "", "9"}, {"s8", "s9", "8"}};

std::string Roles(const Raraduru_net_ms_model_calc& c) {
  std::string out;
  for (int32_t i = 0; i < c.count(); ++i)
    out += std::to_string(c.segment(i)->role) + (c.segment(i)->crowd ? "!" : "");
  return out;
}

TEST(NetMsResults, MarksAreResetThenTakenFromEveryRow) {
  Raraduru_net_ms_model_calc c;
  // s2's second row crowds and lags; s3 (a start) lags; s1 lags; s9 nothing
  BuildMs(c, kMsSegs,
          {{"s1", "A", 1, 0, 2, 0.5},
           {"s2", "A", 2, 0, 1},
           {"s2", "B", 3, 0, 7, 1},
           {"s3", "C", 4, 0, 1, 3},
           {"s5", "D", 5, N, 9, 4}});
  // marks left from before: a lag role on s9 and a crowd on t5
  c.segment(5)->role = kv_net_role_end_lag;
  c.segment(4)->crowd = true;
  kv_net_ms_mark_results(c);
  EXPECT_EQ(Roles(c), "43!1422" "1");
  // a second load's marks replace the first's
  c.stream_results[2].time_exit = 1;
  c.stream_results[2].crowding_time = 1;
  c.stream_results[2].time_lag = N;
  kv_net_ms_mark_results(c);
  EXPECT_EQ(Roles(c), "4014221");
}

TEST(NetMsResults, SummaryRowsOnePerSegmentOrEveryCrowdedOne) {
  Raraduru_net_ms_model_calc c;
  BuildMs(c, kMsSegs,
          {{"s2", "A", 1, 0, 7}, {"s2", "B", 2, 0, 6}, {"s2", "C", 3, 0, 5.999}, {"s1", "D", 4, 0, 1}, {"zz", "E", 5, 0, 8}});
  EXPECT_EQ(kv_net_ms_summary_rows(c, false), (std::vector<int32_t>{0, 3, 4}));
  EXPECT_EQ(kv_net_ms_summary_rows(c, true), (std::vector<int32_t>{0, 1, 4}));
  // the unknown segment's row has no number
  EXPECT_EQ(c.stream_results[4].segment_number, QString());
}

TEST(NetMsResults, ExitStreamsAndCompositionsCrowdedFirstThenByName) {
  Raraduru_net_ms_model_calc c;
  // on s5: Б and А (not crowded), В (crowded); on t5, the other "5": Я alone
  BuildMs(c, kMsSegs,
          {{"s5", "Б", 1, 0, 1}, {"s5", "А", 2, 0, 2}, {"s5", "В", 3, 0, 6}, {"t5", "Я", 4, 0, 1},
           {"s2", "b", 5, 0, 1}, {"s2", "B", 6, 0, 1}, {"s2", "Ba", 7, 0, 1}, {"s2", "a", 8, 0, 7}},
          {{3, 2}, {3, 99}, {3, 1}, {3, 8}, {4, 6}});
  const auto names = [&](const std::vector<int32_t>& rows) {
    QStringList out;
    for (int32_t i : rows) out << c.stream_results[i].name;
    return out.join(' ');
  };
  EXPECT_EQ(names(kv_net_ms_exit_streams(c, 3)), QStringLiteral("В А Б"));
  EXPECT_EQ(names(kv_net_ms_exit_streams(c, 4)), QStringLiteral("Я"));
  // code units: upper case before lower, a name before its longer forms
  EXPECT_EQ(names(kv_net_ms_exit_streams(c, 1)), QStringLiteral("a B Ba b"));
  EXPECT_EQ(names(kv_net_ms_exit_streams(c, -1)), QString());
  // stream 3's parts: 99 has no row and is left out
  EXPECT_EQ(names(kv_net_ms_composition(c, 2)), QStringLiteral("a А Б"));
  EXPECT_EQ(names(kv_net_ms_composition(c, 3)), QStringLiteral("B"));
  EXPECT_EQ(names(kv_net_ms_composition(c, 0)), QString());
  EXPECT_EQ(names(kv_net_ms_composition(c, 100)), QString());
}

}  // namespace net_results_test
