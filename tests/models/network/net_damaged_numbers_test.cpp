// Numbers no writer puts in the network models' cache files: a file the model wrote, with one
// number made NaN or infinite or one text (8-bit ones too) given U+0000, is a damaged file
// whose part comes from the server again; 1e308 is read as it is. And the edges of the
// network CPE file: a stored index must name a segment (or be -1), and only a lag above 0
// gives a segment its lag role.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <limits>

#include "models/common/kv_modelloader.h"
#include "models/common/kv_test_load_spy.h"
#include "models/kv_test_damaged.h"
#include "models/legacy/u_j_functions.h"
#include "models/network/u_rudoded_net_model.h"
#include "models/network/u_rudoded_net_ms_model.h"

namespace net_damaged_numbers_test {

using cache_bytes::Bytes;
using cache_bytes::patched;
using cache_bytes::real_bytes;
using cache_bytes::unit_bytes;
using kvtest::Cell;
using kvtest::TCacheValue;
using TRows = kvtest::Rows;
using TDamage = kvtest::TCacheDamage<TkvCachePart>;

const QString kId = QStringLiteral("9d8c7b6a-5f4e-4d3c-8b2a-190817263544");
const QString kE = QStringLiteral("bbbbbbbb-0000-4000-8000-00000000000e");
const QString kS = QStringLiteral("bbbbbbbb-0000-4000-8000-000000000001");

// Numbers each found once in their file.
constexpr double kSegmentWidth = 2.375;  // network CPE
// The sample numbers are sums of a few powers of two (1.3125 is 21/16), so they are exact as
// doubles. The trip through the text of the server's answer and into the file keeps their bits,
// which lets the test find them in the file by byte pattern and compare them with EXPECT_EQ.
constexpr double kResultSpeed = 1.3125;  // network CPE, a segment result
constexpr double kRouteLag = 2.4375;     // network CPE, a route
// The product 1.5625 * 60 = 93.75 is exact too, so the bytes the test looks for are the bytes the
// model stores.
constexpr double kTimeStart = 1.5625;    // multi-stream CPE, in minutes (the file holds seconds)
constexpr double kTimeExit = 7.125;      // multi-stream RES

using TSpy = kvtest::KeySpy;

// 17 significant digits are enough to get the same double back from its text, so the value the
// model parses has the bits the damage search expects.
Cell num(double v) { return QString::number(v, 'g', 17); }
Cell txt(const QString& v) { return v; }
// A cell without a text stands for SQL NULL. As the parent of e it makes e the root of the tree.
const Cell kNone;

// Both models are served this one row. Its file name is the text the Report damage looks for, so a
// change to it must be made in the damage lists and the checks as well.
TRows orders() {
  return {{"id", "data", "status", "filename", "filepath", "send_email", "size", "generation_time", "oper_date"},
          {{txt(QStringLiteral("o1")), kNone, txt(QStringLiteral("READY")), txt(QStringLiteral("отчёт.docx")), kNone,
            txt(QStringLiteral("f")), num(12), kNone, txt(QStringLiteral("2026-01-01"))}}};
}

// s -> e: s starts with 20 people, e is the exit.
void serve_net(TSpy& spy) {
  // Cells follow the order of the column names above them. The row of e comes first and that of s
  // second, so s is segment(1) in the checks. The damaged width belongs to s and the damaged
  // result speed to e.
  spy.answers = {
      {QStringLiteral("tbl_calcs_c"),
       {{"id", "id_parent", "name", "id_mobility_group", "people_projection", "has_crowd", "id_last_status"},
        {{txt(kId), txt(QStringLiteral("f")), txt(QStringLiteral("Склад")), num(1), num(0.125),
          txt(QStringLiteral("f")), num(3)}}}},
      {QStringLiteral("tbl_plots_c"),
       {{"id", "type_plot", "number", "people_count", "people_projection", "width", "length", "id_parent",
         "res_transit_time", "res_lag_time", "res_intensity", "res_speed", "res_flux_density", "res_people_count",
         "res_people_projection", "res_exit_time", "res_id_plot_start"},
        {{txt(kE), txt(QStringLiteral("PTP_HORIZONTAL")), txt(QStringLiteral("1")), num(0), num(0.1), num(2), num(10),
          kNone, num(5), num(1.5), num(1), num(kResultSpeed), num(1), num(20), num(0.1), num(9), txt(kS)},
         {txt(kS), txt(QStringLiteral("PTP_HORIZONTAL")), txt(QStringLiteral("2")), num(20), num(0.1),
          num(kSegmentWidth), num(10), txt(kE), num(1), num(0), num(1), num(1), num(1), num(20), num(0.1), num(1),
          txt(kS)}}}},
      {QStringLiteral("tbl_sys_result"),
       {{"id", "full_evac_time", "path_begin", "path_end", "lag_time"},
        {{txt(QStringLiteral("r1")), num(9), txt(kS), txt(kE), num(kRouteLag)}}}},
      {QStringLiteral("tbl_files_report_options_c"), orders()},
  };
}

// Same two segments for the multi-stream model. Here time_start is in minutes, the results come as
// stream rows rather than as segment columns, and the list of stream compositions is empty on
// purpose: a column list with no rows.
void serve_ms(TSpy& spy) {
  spy.answers = {
      {QStringLiteral("tbl_calcs_c"),
       {{"id", "id_parent", "name", "id_mobility_group", "people_projection", "has_crowd", "id_last_status",
         "result_stream_name", "result_stream_composition_name"},
        {{txt(kId), txt(QStringLiteral("f")), txt(QStringLiteral("Склад")), num(1), num(0.125),
          txt(QStringLiteral("f")), num(3), txt(QStringLiteral("Поток")), txt(QStringLiteral("Слияние"))}}}},
      {QStringLiteral("tbl_plots_c"),
       {{"id", "type_plot", "number", "id_calc", "people_count", "people_projection", "width", "length", "id_parent",
         "time_start", "id_res_stream"},
        {{txt(kE), txt(QStringLiteral("PTP_HORIZONTAL")), txt(QStringLiteral("1")), txt(kId), num(0), num(0.1),
          num(2), num(10), kNone, num(0), kNone},
         {txt(kS), txt(QStringLiteral("PTP_HORIZONTAL")), txt(QStringLiteral("2")), txt(kId), num(20), num(0.1),
          num(2), num(10), txt(kE), num(kTimeStart), txt(QStringLiteral("поток-1"))}}}},
      {QStringLiteral("fnw_sys_result_stream_s"),
       {{"id_plot", "time_coming", "time_transit", "time_lag", "flux_density", "intensity", "speed", "people_count",
         "people_projection", "time_exit", "name", "int_id"},
        {{txt(kS), num(0.5), num(1), num(0), num(1), num(1), num(1), num(20), num(0.1), num(kTimeExit),
          txt(QStringLiteral("Поток №1")), num(1)}}}},
      {QStringLiteral("fnw_sys_result_stream_composition_s"), {{"int_id_stream", "int_id_stream_child"}, {}}},
      {QStringLiteral("tbl_files_report_options_c"), orders()},
  };
}

// The same stamps are given at each opening, so a file written by an earlier opening still counts
// as current. A read from the server after that can be put down to the damage and not to a changed
// calculation.
TFileChanges stamps() {
  return {QStringLiteral("c1"), QStringLiteral("r1"), QStringLiteral("d1"), QStringLiteral("p1"), QString()};
}

// Gives a new model over the test's folder. Nothing is carried over in memory, so what it shows
// after opening came from a file or from the spy. The id is set here already because
// cache_file_name is asked of models that have not been opened.
template <class C>
std::unique_ptr<C> make(const QTemporaryDir& dir) {
  auto c = std::make_unique<C>();
  c->cache_folder = dir.path();
  c->mobility_source = [] { return kv_net_mobility_of(nullptr); };
  c->id = kId;  // names the files
  return c;
}

// The `true` asks for the results as well, without which the result part would not be read. The
// runner lives just for this call, so the load has to be over when open_calc returns.
template <class C>
bool open(C& c, TSpy& spy) {
  TkvNetThreadRunner runner;
  return c.open_calc(kId, QStringLiteral("f"), true, stamps(), runner, spy);
}

// Each value of `damages` damaged in turn, then the calculation opened: the damaged part
// read from the server and the file written again as it was.
template <class C, class Serve, class Check>
void expect_damage_read_from_server(const QTemporaryDir& dir, const std::vector<TDamage>& damages, Serve serve,
                                    Check check) {
  {
    // The first opening finds an empty folder, takes everything from the spy and leaves the cache
    // files behind. The block ends the life of this model before the files are damaged.
    TSpy spy;
    serve(spy);
    auto first = make<C>(dir);
    ASSERT_TRUE(open(*first, spy));
  }
  // The helper gets the damages, a way to find the file of a damage, and the check to run after a
  // file was damaged. The file name depends on the part, so a throwaway model is asked for it by
  // d.part.
  kvtest::ExpectEachDamageReadAgain(
      damages, [&](const TDamage& d) { return make<C>(dir)->cache_file_name(d.part); },
      [&](const TDamage& d) {
        // Model and spy are both new for each pass: values left from an earlier pass could hide a
        // missed read, and the count of connections has to start from zero.
        auto c = make<C>(dir);
        TSpy server;
        serve(server);
        ASSERT_TRUE(open(*c, server));
        // One connection shows that the damage was noticed, since an intact set of files is opened
        // with none (the last opening test below expects 0).
        EXPECT_EQ(server.opens, 1);
        // The names in d.server must turn up among the sent statements. Further statements do not
        // fail the test.
        for (const QString& read : d.server)
          EXPECT_TRUE(server.sent_any(read.toLatin1().constData()))
              << server.sent.join(QLatin1Char('\n')).toStdString();
        // The values are checked as well, so a model that asked the server but kept something of
        // the damaged file would fail.
        check(*c);
      });
}

// The folder is new for each test and shared by the models within it, which is how one model finds
// the files another has written.
class NetDamagedNumbers : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // The message handler is global to the program. The lambda holds `this`, so TearDown has to
    // put the old handler back before the fixture is destroyed.
    FPrevious = set_legacy_error_box([this](const QString& text) { boxes << text; });
  }
  void TearDown() override {
    set_legacy_error_box(FPrevious);
    // A damaged cache file is no matter for the user: the load must go on without a message, so
    // one box is enough to fail the test.
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
  }

  QTemporaryDir dir;
  QStringList boxes;

private:
  TLegacyErrorBox FPrevious;
};

// Calculation, segment, result and route values share the Cpe file, so damage to one of them must
// bring a statement on tbl_calcs_c. The orders have a file of their own, and damage there is
// expected to ask for the orders table.
TEST_F(NetDamagedNumbers, NetworkFilesWithANonFiniteNumberOrANulTextAreDamaged) {
  const std::vector<TDamage> damages = {
      {"segment width", TkvCachePart::Cpe, real_bytes(kSegmentWidth), TCacheValue::Real, {"tbl_calcs_c"}},
      {"result speed", TkvCachePart::Cpe, real_bytes(kResultSpeed), TCacheValue::Real, {"tbl_calcs_c"}},
      {"route lag", TkvCachePart::Cpe, real_bytes(kRouteLag), TCacheValue::Real, {"tbl_calcs_c"}},
      {"calculation name", TkvCachePart::Cpe, unit_bytes(QStringLiteral("Склад")), TCacheValue::Text, {"tbl_calcs_c"}},
      {"order file name", TkvCachePart::Report, unit_bytes(QStringLiteral("отчёт.docx")), TCacheValue::Text,
       {"tbl_files_report_options_c"}},
  };
  expect_damage_read_from_server<Raraduru_net_model_calc>(dir, damages, serve_net, [](Raraduru_net_model_calc& c) {
    EXPECT_EQ(c.name, QStringLiteral("Склад"));
    ASSERT_EQ(c.count(), 2);
    // Segments keep the order of the served rows: index 0 is e, index 1 is s.
    EXPECT_EQ(c.segment(1)->width, kSegmentWidth);
    ASSERT_EQ(c.segment_results.count(), 2);
    // Results need not stand in the order of the segments, so the speed is accepted in either of
    // the two.
    EXPECT_TRUE(c.segment_results[0].res_speed == kResultSpeed || c.segment_results[1].res_speed == kResultSpeed);
    ASSERT_EQ(c.routes.count(), 1);
    EXPECT_EQ(c.routes[0].lag_time, kRouteLag);
    ASSERT_EQ(c.reports.count(), 1);
    EXPECT_EQ(c.reports[0].filename, QStringLiteral("отчёт.docx"));
  });
}

// As above for the multi-stream model, with two differences. Its results are in a separate Res
// file, and some of its texts are stored in 8 bits: those are searched for as UTF-8 bytes, the
// others as 16-bit units. With the wrong form the search would not match the file.
TEST_F(NetDamagedNumbers, MultiStreamFilesWithANonFiniteNumberOrANulTextAreDamaged) {
  const std::vector<TDamage> damages = {
      {"time start", TkvCachePart::Cpe, real_bytes(kTimeStart * 60), TCacheValue::Real, {"tbl_calcs_c"}},
      {"stream of a segment (8-bit)", TkvCachePart::Cpe, QStringLiteral("поток-1").toUtf8(), TCacheValue::Ansi,
       {"tbl_calcs_c"}},
      {"result stream name", TkvCachePart::Cpe, unit_bytes(QStringLiteral("Слияние")), TCacheValue::Text,
       {"tbl_calcs_c"}},
      {"time exit", TkvCachePart::Res, real_bytes(kTimeExit), TCacheValue::Real, {"fnw_sys_result_stream_s"}},
      {"stream name (8-bit)", TkvCachePart::Res, QStringLiteral("Поток №1").toUtf8(), TCacheValue::Ansi,
       {"fnw_sys_result_stream_s"}},
      {"order file name", TkvCachePart::Report, unit_bytes(QStringLiteral("отчёт.docx")), TCacheValue::Text,
       {"tbl_files_report_options_c"}},
  };
  expect_damage_read_from_server<Raraduru_net_ms_model_calc>(
      dir, damages, serve_ms, [](Raraduru_net_ms_model_calc& c) {
        EXPECT_EQ(c.result_stream_composition_name, QStringLiteral("Слияние"));
        ASSERT_EQ(c.count(), 2);
        // The server's 1.5625 minutes must arrive as 93.75 seconds. A load that mixed up the units
        // between server and file would give 1.5625 or 5625 here.
        EXPECT_EQ(c.segment(1)->time_start, kTimeStart * 60);
        EXPECT_EQ(c.segment(1)->id_res_stream, QStringLiteral("поток-1"));
        ASSERT_EQ(c.stream_results.count(), 1);
        EXPECT_EQ(c.stream_results[0].time_exit, kTimeExit);
        EXPECT_EQ(c.stream_results[0].name, QStringLiteral("Поток №1"));
        ASSERT_EQ(c.reports.count(), 1);
        EXPECT_EQ(c.reports[0].filename, QStringLiteral("отчёт.docx"));
      });
}

// Guards the other side of the damage rule: the reader may refuse NaN and infinity but not a
// number for being large. 1e308 is still below the largest double, about 1.8e308.
TEST_F(NetDamagedNumbers, AHugeFiniteNumberIsReadAsItIs) {
  {
    // Both models write into one folder under the same id, and the network file is patched after
    // the multi-stream model has written. The test therefore also relies on the two models naming
    // their files differently.
    TSpy spy;
    serve_net(spy);
    auto first = make<Raraduru_net_model_calc>(dir);
    ASSERT_TRUE(open(*first, spy));
    TSpy ms;
    serve_ms(ms);
    auto second = make<Raraduru_net_ms_model_calc>(dir);
    ASSERT_TRUE(open(*second, ms));
  }
  auto net = make<Raraduru_net_model_calc>(dir);
  const QString cpe = net->cache_file_name(TkvCachePart::Cpe);
  // The eight bytes of 2.4375 give way to the eight bytes of 1e308, so the length of the file and
  // the place of whatever follows stay the same.
  ASSERT_TRUE(cache_bytes::save(cpe, patched(cache_bytes::load(cpe), real_bytes(kRouteLag), real_bytes(1e308))));
  // This spy has no answers. Were the file refused, the value could not come from the server, and
  // the count of opens would show the attempt.
  TSpy none;
  ASSERT_TRUE(open(*net, none));
  EXPECT_EQ(none.opens, 0);
  ASSERT_EQ(net->routes.count(), 1);
  EXPECT_EQ(net->routes[0].lag_time, 1e308);

  auto ms = make<Raraduru_net_ms_model_calc>(dir);
  const QString res = ms->cache_file_name(TkvCachePart::Res);
  // The negative value checks that size is accepted on both sides of zero.
  ASSERT_TRUE(cache_bytes::save(res, patched(cache_bytes::load(res), real_bytes(kTimeExit), real_bytes(-1e308))));
  ASSERT_TRUE(open(*ms, none));
  EXPECT_EQ(none.opens, 0);
  ASSERT_EQ(ms->stream_results.count(), 1);
  EXPECT_EQ(ms->stream_results[0].time_exit, -1e308);
}

// A network CPE file of one segment (an end, so role 2), one result with the given lag and
// indices, and one route with the given indices.
QByteArray one_segment_cpe(double lag, int32_t segment_index, int32_t start_index, int32_t route_start = 0,
                           int32_t route_end = 0) {
  // Writes the file by hand, field by field in the order the reader takes them, so a change of the
  // file's layout must be repeated here. The model itself would not write the bad indices these
  // tests need.
  Bytes b;
  // The first text is the calculation stamp and must equal the first one in stamps(); the second
  // is the id of the calculation.
  b.text(QStringLiteral("c1")).text(kId);
  for (int i = 0; i < 5; ++i) b.text(QString());
  b.i32(1).real(0.125).flag(false).i32(3);
  // The 1 that opens this line, and those opening the result and route lines, are the counts of
  // the records that follow. With one segment in the file the valid indices are 0 and -1.
  b.i32(1).text(kE).text(QString()).text(QStringLiteral("PTP_HORIZONTAL")).text(QStringLiteral("1"));
  b.i32(5).reals({0.1, 2, 10}).flag(false).i32(0).i32(0).i32(0).reals({0, 0, 0, 0});
  // The numbers run as the result columns do: transit, lag, intensity, speed, density, then the
  // people count, projection and exit time. The two indices come after the id of the start
  // segment.
  b.i32(1).text(kE).reals({1, lag, 1, 1, 1}).i32(5).reals({0.1, 9}).text(kE).i32(segment_index).i32(start_index);
  b.i32(1).text(QStringLiteral("r")).real(9).text(kE).text(kE).real(0).real(9).i32(route_start).i32(route_end);
  return b.data();
}

// The result's lag decides the role of its segment: an end with a lag (4) only for a lag above 0.
TEST_F(NetDamagedNumbers, OnlyALagAboveZeroMakesALagRole) {
  struct Case {
    const char* what;
    double lag;
    int32_t role;
  };
  // Role 2 is an end without a lag, 4 an end with one. -0.0 > 0 is false, while the smallest
  // denormal is above 0, so the rule is a plain comparison with no tolerance.
  const Case cases[] = {
      {"0", 0.0, 2},
      {"-0", -0.0, 2},
      {"the NULL marker", legacy_null_double, 2},
      {"smallest above 0", std::numeric_limits<double>::denorm_min(), 4},
      {"0.001", 0.001, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto net = make<Raraduru_net_model_calc>(dir);
    ASSERT_TRUE(cache_bytes::save(net->cache_file_name(TkvCachePart::Cpe), one_segment_cpe(c.lag, 0, -1)));
    // The test calls the readers directly and so prepares them itself: the server's stamps are set
    // and the file's stamps read before cache_read_cpe.
    net->server_stamps = stamps();
    net->cache_read_stamps();
    ASSERT_TRUE(net->cache_read_cpe());
    ASSERT_EQ(net->count(), 1);
    EXPECT_EQ(net->segment(0)->role, c.role);
  }
}

// Every stored index must name one of the file's segments or be -1 (none); any other makes
// the file damaged, whatever the reader would have done with it.
TEST_F(NetDamagedNumbers, AStoredIndexOutsideTheSegmentsIsADamagedFile) {
  struct Case {
    const char* what;
    int32_t segment, start, route_start, route_end;
    bool read;
  };
  // The cases stand on both sides of the valid range: 0 and -1 pass, 1 is one past the end, -2 one
  // below the marker. At 0x7fffffff a check written as index + 1 would overflow.
  const Case cases[] = {
      {"all in range", 0, 0, 0, 0, true},
      {"none (-1)", -1, -1, -1, -1, true},
      {"result's segment past the end", 1, 0, 0, 0, false},
      {"result's segment -2", -2, 0, 0, 0, false},
      {"result's segment huge", 0x7fffffff, 0, 0, 0, false},
      {"result's start past the end", 0, 1, 0, 0, false},
      {"result's start negative", 0, -5, 0, 0, false},
      {"route start past the end", 0, 0, 1, 0, false},
      {"route start -2", 0, 0, -2, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto net = make<Raraduru_net_model_calc>(dir);
    ASSERT_TRUE(cache_bytes::save(net->cache_file_name(TkvCachePart::Cpe),
                                  one_segment_cpe(1.5, c.segment, c.start, c.route_start, c.route_end)));
    net->server_stamps = stamps();
    net->cache_read_stamps();
    EXPECT_EQ(net->cache_read_cpe(), c.read);
    // A refused file leaves nothing half read: neither the segment nor its result stays in the
    // model, although both stand in the file before the route.
    EXPECT_EQ(net->count(), c.read ? 1 : 0);
    EXPECT_EQ(net->segment_results.count(), c.read ? 1 : 0);
    // After a refusal the loaded stamp is "-1", which differs from the server's "c1", so the part
    // does not pass for loaded.
    EXPECT_EQ(net->loaded_stamps.Calc, c.read ? QStringLiteral("c1") : QStringLiteral("-1"));
    if (c.read) {
      EXPECT_EQ(net->segment_results[0].segment_index, c.segment);
      EXPECT_EQ(net->segment(0)->role, 4);  // found by the index or, for -1, by the id
    }
  }
}

}  // namespace net_damaged_numbers_test
