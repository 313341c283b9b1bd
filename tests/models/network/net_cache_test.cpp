// The cache files of both network models: byte for byte as their layouts give them (written
// by an independent writer), the stamps that guard them, the load's choice between file and
// server on a spy connection, and damaged files (cut, implausible counts, a tree that does
// not build) that must read as missing and leave the object as it was.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>
#include <utility>
#include <vector>

#include <libpq-fe.h>

#include "models/cache_bytes.h"
#include "models/common/kv_modelloader.h"
#include "models/common/kv_test_load_spy.h"
#include "models/legacy/u_j_functions.h"
#include "models/network/u_rudoded_net_model.h"
#include "models/network/u_rudoded_net_ms_model.h"

namespace net_cache_test {

using cache_bytes::Bytes;
using kvtest::Cell;
using TRows = kvtest::Rows;
using kvtest::make_result;
// The null real goes into the files as it is: a segment whose length was never set has this value
// in the expected bytes, not a zero or a gap.
constexpr double kNull = legacy_null_double;
// This id names the calculation in the served rows, stands right after the stamp in the CPE file
// and ends the cache file names, so objects opened with it in one folder share their files.
const QString kId = QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff");
// The three segment ids are used as tree links too: a segment's parent is the next one on the way
// out, so kS leads to kM and kM to kE, which has no parent.
const QString kE = QStringLiteral("aaaaaaaa-0000-4000-8000-00000000000e");
const QString kM = QStringLiteral("aaaaaaaa-0000-4000-8000-00000000000f");
const QString kS = QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001");

using TSpy = kvtest::KeySpy;

// Seventeen significant digits bring a double back from text unchanged. With fewer, a value such
// as 0.1 could come back slightly different after the trip through the served cell.
Cell num(double v) { return QString::number(v, 'g', 17); }
Cell txt(const QString& v) { return v; }
const Cell kNone;

// The arguments are not in the order of the fields: the report stamp is the second argument but
// the fourth field, and the data stamp is last here but third there. Calc guards the CPE file,
// Data the RES file and Report the REPORT file.
TFileChanges stamps(const char* calc, const char* report, const char* data = "d1") {
  return {QLatin1String(calc), QStringLiteral("r1"), QLatin1String(data), QLatin1String(report), QString()};
}

// e <- m <- s (s starts with 20 people; m and e have lags, e a crowd)
void serve_net(TSpy& spy, int status, const QString& name = QStringLiteral("Склад")) {
  // One answer for each of the four statements of a full load. The tag inside report_format
  // carries the id of m, which is how m comes back selected for the report. Segment rows arrive
  // with exit times 9, 4, 1, so a first result of 1 after the load proves the sorting. The lags
  // 1.5, 0.5 and 0 give e, m and s their roles 4, 3 and 1.
  spy.answers = {
      {QStringLiteral("tbl_calcs_c"),
       {{"id", "id_parent", "name", "description", "after_calc_mode", "report_format", "id_mobility_group",
         "people_projection", "has_crowd", "calc_time_second", "id_last_status"},
        {{txt(kId), txt(QStringLiteral("f")), txt(name), kNone, txt(QStringLiteral("NONE")),
          txt(QStringLiteral("<model><lastPlotType>SOME</lastPlotType><lastPlotProvider><_.") + kM +
              QStringLiteral(">x</_.") + kM + QStringLiteral("></lastPlotProvider></model>")),
          num(1), num(0.125), txt(QStringLiteral("t")), num(30), num(status)}}}},
      {QStringLiteral("tbl_plots_c"),
       {{"id", "type_plot", "number", "autocad_data", "people_count", "people_projection", "width", "length",
         "id_parent", "res_transit_time", "res_lag_time", "res_intensity", "res_speed", "res_flux_density",
         "res_people_count", "res_people_projection", "res_exit_time", "res_id_plot_start"},
        {{txt(kE), txt(QStringLiteral("PTP_HORIZONTAL")), txt(QStringLiteral("1")), kNone, num(0), num(0.1), num(2),
          num(10), kNone, num(5), num(1.5), num(1), num(1), num(1), num(20), num(0.1), num(9), txt(kS)},
         {txt(kM), txt(QStringLiteral("PTP_LADDER_DOWN")), txt(QStringLiteral("2")), kNone, num(0), num(0.1), num(2),
          num(10), txt(kE), num(1), num(0.5), num(1), num(1), num(1), num(20), num(0.1), num(4), txt(kS)},
         {txt(kS), txt(QStringLiteral("PTP_HORIZONTAL")), txt(QStringLiteral("3")), kNone, num(20), num(0.1), num(2),
          num(10), txt(kM), num(1), num(0), num(1), num(1), num(1), num(20), num(0.1), num(1), txt(kS)}}}},
      {QStringLiteral("tbl_sys_result"),
       {{"id", "full_evac_time", "path_begin", "path_end", "lag_time"},
        {{txt(QStringLiteral("r1")), num(9), txt(kS), txt(kE), num(2)}}}},
      {QStringLiteral("tbl_files_report_options_c"),
       {{"id", "data", "status", "filename", "filepath", "send_email", "size", "generation_time", "oper_date"},
        {{txt(QStringLiteral("o1")), txt(QStringLiteral("<model><fileFormat>PDF</fileFormat></model>")),
          txt(QStringLiteral("READY")), txt(QStringLiteral("r.docx")), txt(QString()), txt(QStringLiteral("f")),
          num(12), kNone, txt(QStringLiteral("2026-01-01"))}}}},
  };
}

// Serves a tree of two segments, s under e, with two stream rows and one composition. The
// time_start of s is served as 1.5 and is 90 in the loaded segment, so the load multiplies it by
// 60. The stream rows and the compositions have separate keys because they are read by separate
// statements.
void serve_ms(TSpy& spy, int status) {
  spy.answers = {
      {QStringLiteral("tbl_calcs_c"),
       {{"id", "id_parent", "name", "description", "after_calc_mode", "report_format", "id_mobility_group",
         "people_projection", "has_crowd", "calc_time_second", "id_last_status", "result_stream_name",
         "result_stream_composition_name"},
        {{txt(kId), txt(QStringLiteral("f")), txt(QStringLiteral("Склад")), kNone, txt(QStringLiteral("NONE")),
          kNone, num(1), num(0.125), txt(QStringLiteral("f")), num(0), num(status), txt(QStringLiteral("Поток")),
          txt(QStringLiteral("Слияние"))}}}},
      {QStringLiteral("tbl_plots_c"),
       {{"id", "type_plot", "number", "id_calc", "people_count", "people_projection", "width", "length", "id_parent",
         "time_start", "id_res_stream"},
        {{txt(kE), txt(QStringLiteral("PTP_HORIZONTAL")), txt(QStringLiteral("1")), txt(kId), num(0), num(0.1),
          num(2), num(10), kNone, num(0), kNone},
         {txt(kS), txt(QStringLiteral("PTP_HORIZONTAL")), txt(QStringLiteral("2")), txt(kId), num(20), num(0.1),
          num(2), num(10), txt(kE), num(1.5), txt(QStringLiteral("поток-1"))}}}},
      {QStringLiteral("fnw_sys_result_stream_s"),
       {{"id_plot", "time_coming", "time_transit", "time_lag", "flux_density", "intensity", "speed", "people_count",
         "people_projection", "time_exit", "name", "int_id"},
        {{txt(kS), num(0), num(1), num(0), num(1), num(1), num(1), num(20), num(0.1), num(7), txt(QStringLiteral("Поток №1")), num(1)},
         {txt(kE), num(1), num(1), num(0), num(1), num(1), num(1), num(20), num(0.1), num(2), txt(QStringLiteral("Поток №1")), num(1)}}}},
      {QStringLiteral("fnw_sys_result_stream_composition_s"),
       {{"int_id_stream", "int_id_stream_child"}, {{num(2), num(1)}}}},
      {QStringLiteral("tbl_files_report_options_c"),
       {{"id", "data", "status", "filename", "filepath", "send_email", "size", "generation_time", "oper_date"},
        {{txt(QStringLiteral("o1")), kNone, txt(QStringLiteral("START")), kNone, kNone, txt(QStringLiteral("t")),
          kNone, kNone, kNone}}}},
  };
}

// Gives an object the test's cache folder and a mobility source of its own. Objects that are to
// find each other's files must be prepared with the same folder, and the source is set before the
// load so that the statements counted on the spy are those of the calculation alone.
template <class C>
void prepare(C& c, const QTemporaryDir& dir) {
  c.cache_folder = dir.path();
  c.mobility_source = [] { return kv_net_mobility_of(nullptr); };
}

// Gives each test its own empty cache folder and collects the texts of error boxes instead of
// showing them, so that a test can demand at its end that a damaged or missing file was handled
// without a message.
class NetCache : public ::testing::Test {
protected:
  void SetUp() override {
    // The handler is global and captures this fixture, so the previous one is kept and put back in
    // TearDown; otherwise a later error would call into a destroyed object.
    FPrevious = set_legacy_error_box([this](const QString& text) { boxes << text; });
  }
  void TearDown() override { set_legacy_error_box(FPrevious); }

  // Loads kId through the spy as the program would, choosing between file and server by the given
  // stamps. The runner lives only for this call, so nothing started by the load may use it
  // afterwards. With results false the multi-stream model leaves its RES file alone.
  template <class C>
  bool open(C& c, TSpy& spy, const TFileChanges& s, bool results = true) {
    TkvNetThreadRunner runner;
    return c.open_calc(kId, QStringLiteral("f"), results, s, runner, spy);
  }

  QTemporaryDir dir;
  QStringList boxes;

private:
  TLegacyErrorBox FPrevious;
};

// Appends a text in the eight-bit form of the multi-stream files: a 32-bit count of UTF-8 bytes,
// then the bytes without a terminator. The count is of bytes, not characters: "поток-1" has 7
// characters but is headed by 12, two for each of its five Cyrillic letters. The builder is
// returned so that calls can be chained or nested.
Bytes& ansi(Bytes& b, const QString& text) {
  const QByteArray u = text.toUtf8();
  b.i32(static_cast<int32_t>(u.size()));
  return b.raw(u);
}

// Fills an object by hand, without a load, and compares what cache_write puts on disk with bytes
// assembled field by field. Fields left unset matter as much as the set ones, since their defaults
// are part of the expected layout. A change of field order, width or default shows up here.
TEST_F(NetCache, NetworkFilesByteForByte) {
  Raraduru_net_model_calc c;
  prepare(c, dir);
  c.id = kId;
  c.name = QStringLiteral("Склад");
  c.report_format = QStringLiteral("<x/>");
  c.id_mobility_group = 2;
  c.people_projection = 0.125;
  c.has_crowd = true;
  c.id_last_status = 3;
  std::vector<std::unique_ptr<_RARADURU_NET_MODEL_PLOT_>> list;
  auto s = std::make_unique<_RARADURU_NET_MODEL_PLOT_>();
  s->id = kE;
  s->type_plot = QStringLiteral("PTP_HORIZONTAL");
  s->number = QStringLiteral("1");
  s->people_count = 7;
  s->people_projection = 0.1;
  s->width = 2;
  s->length = kNull;
  s->crowd = true;
  s->geometry.points = {{1, 2, 3}};
  s->geometry.arrow_edge = 5;
  s->geometry.flags = -2;
  s->geometry.values[3] = 0.5;
  list.push_back(std::move(s));
  // The list is moved in and the model owns the segments from here on; they are reached through
  // segment(i) afterwards.
  c.set_segments(std::move(list));
  // add(1) gives the index of the new row. The row points at its segment by position as well as by
  // id: 0 is the first segment, and -1 means no such segment.
  auto& r = c.segment_results[c.segment_results.add(1)];
  r.id = kE;
  r.res_transit_time = 1;
  r.res_lag_time = 2;
  r.res_people_count = 7;
  r.segment_index = 0;
  r.start_index = -1;
  auto& t = c.routes[c.routes.add(1)];
  t.id = QStringLiteral("r");
  t.full_evac_time = 9;
  t.path_begin = kE;
  t.exit_max = 9;
  t.start_index = 0;
  auto& o = c.reports[c.reports.add(1)];
  o.id = QStringLiteral("o");
  o.status = QStringLiteral("READY");
  o.send_email = true;
  o.size = 12;
  // These stamps, not the server's, head the written files: Calc goes first in the CPE file and
  // Report first in the REPORT file. "-1" marks orders that were not read.
  c.loaded_stamps.Calc = QStringLiteral("c1");
  c.loaded_stamps.Report = QStringLiteral("-1");
  c.cache_write();

  // The CPE layout is the stamp, the fields of the calculation, then three lists: segments,
  // segment results and routes. Each list is preceded by its 32-bit count, and an empty one would
  // still have its zero.
  Bytes cpe;
  cpe.text(QStringLiteral("c1")).text(kId).text(QString()).text(QStringLiteral("Склад")).text(QString()).text(QString());
  cpe.text(QStringLiteral("<x/>")).i32(2).real(0.125).flag(true).i32(3);
  cpe.i32(1).text(kE).text(QString()).text(QStringLiteral("PTP_HORIZONTAL")).text(QStringLiteral("1"));
  // After the reals and the crowd flag comes the point count, here 1, then three doubles for that
  // point, the arrow edge, the flags and four values, of which only the last was set. No role is
  // stored, so a reader has to work it out again.
  cpe.i32(7).reals({0.1, 2, kNull}).flag(true).i32(1).reals({1, 2, 3}).i32(5).i32(-2).reals({0, 0, 0, 0.5});
  cpe.i32(1).text(kE).reals({1, 2, kNull, kNull, kNull}).i32(7).reals({kNull, kNull}).text(QString()).i32(0).i32(-1);
  // The last two numbers are the positions of the route's first and last segment: 0 was set above,
  // and the end was left at -1, none.
  cpe.i32(1).text(QStringLiteral("r")).real(9).text(kE).text(QString()).real(kNull).real(9).i32(0).i32(-1);
  Bytes report;
  report.text(QStringLiteral("-1")).i32(1).text(QStringLiteral("o")).text(QString()).text(QStringLiteral("READY"));
  report.text(QString()).text(QString()).flag(true).i32(12).i32(-1).text(QString());

  // The program version is part of the file name, so a program with another exe_version looks for
  // other files and does not read these.
  const QString base = dir.path() + QLatin1Char('/') + exe_version;
  EXPECT_EQ(c.cache_file_name(TkvCachePart::Cpe), base + QStringLiteral("_TF_CALC_OFP_NET_CPE_") + kId);
  EXPECT_EQ(c.cache_file_name(TkvCachePart::Report), base + QStringLiteral("_TF_CALC_OFP_NET_REPORT_") + kId);
  EXPECT_EQ(cache_bytes::load(c.cache_file_name(TkvCachePart::Cpe)), cpe.data());
  EXPECT_EQ(cache_bytes::load(c.cache_file_name(TkvCachePart::Report)), report.data());
  // an empty point list: count 0 and no point bytes
  c.segment(0)->geometry.points.clear();
  // One point is three doubles, 3 × 8 = 24 bytes. The four bytes of the count stay, so the file
  // shrinks by 24 and not by 28.
  EXPECT_EQ(c.cache_cpe_bytes().size(), cpe.data().size() - 24);
}

// The multi-stream layout mixes two forms of text: the fields of the calculation and the segment
// number are written by text(), while ids, the type and the stream name have the eight-bit form.
// The test fixes which field has which, then reads the files back into a second object and writes
// them again.
TEST_F(NetCache, MultiStreamFilesByteForByteWithEightBitTexts) {
  Raraduru_net_ms_model_calc c;
  prepare(c, dir);
  c.id = kId;
  c.result_stream_name = QStringLiteral("П");
  c.id_last_status = 3;
  // Without this wish cache_write would leave out the RES file, and the comparison below would
  // have nothing to load.
  c.want_results = true;
  std::vector<std::unique_ptr<_RARADURU_NET_MS_MODEL_PLOT_>> list;
  auto s = std::make_unique<_RARADURU_NET_MS_MODEL_PLOT_>();
  s->id = kS;
  s->type_plot = QStringLiteral("PTP_HORIZONTAL");
  s->number = QStringLiteral("2а");
  s->people_count = 20;
  // The file holds the value as the object has it, 90, and not the 1.5 that the server sends for
  // the same time.
  s->time_start = 90;
  s->id_res_stream = QStringLiteral("поток-1");
  list.push_back(std::move(s));
  c.set_segments(std::move(list));
  auto& st = c.stream_results[c.stream_results.add(1)];
  st.id_plot = kS;
  st.people_count = 20;
  // The name mixes characters of one, two and three bytes: 12 characters make 22 bytes. Code that
  // took one length for the other would cut the name or misplace the fields after it.
  st.name = QStringLiteral("Поток №1 «А»");
  st.int_id = 4;
  st.first_row = true;
  st.crowding_time = 6.5;
  st.segment_index = 0;
  auto& p = c.compositions[c.compositions.add(1)];
  p.int_id_stream = 5;
  p.int_id_stream_child = 4;
  c.loaded_stamps.Calc = QStringLiteral("c1");
  c.loaded_stamps.Data = QStringLiteral("d1");
  c.loaded_stamps.Report = QStringLiteral("-1");
  c.cache_write();

  Bytes cpe;
  cpe.text(QStringLiteral("c1")).text(kId);
  // The same five texts as in the other model's head, from the parent to the report format, all
  // unset here.
  for (int i = 0; i < 5; ++i) cpe.text(QString());
  cpe.i32(0).real(kNull).flag(false).i32(3).text(QStringLiteral("П")).text(QString()).i32(1);
  // The zero is the empty parent in the eight-bit form: a count of 0 and no bytes after it.
  ansi(cpe, kS).i32(0);
  ansi(cpe, QStringLiteral("PTP_HORIZONTAL")).text(QStringLiteral("2а")).i32(20).reals({kNull, kNull, kNull, 90});
  ansi(cpe, QStringLiteral("поток-1"));
  Bytes res;
  // The nested call writes in reading order: the inner chain puts down the stamp and the row count
  // first, then ansi adds the segment id behind them. The segment number has no place in the row.
  ansi(res.text(QStringLiteral("d1")).i32(1), kS).reals({kNull, kNull, kNull, kNull, kNull, kNull}).i32(20);
  ansi(res.reals({kNull, kNull}), QStringLiteral("Поток №1 «А»")).i32(4).flag(true).real(6.5).i32(0);
  res.i32(1).i32(5).i32(4);

  const QString base = dir.path() + QLatin1Char('/') + exe_version;
  EXPECT_EQ(c.cache_file_name(TkvCachePart::Cpe), base + QStringLiteral("_TF_CALC_OFP_NET_MS_CPE_") + kId);
  EXPECT_EQ(c.cache_file_name(TkvCachePart::Res), base + QStringLiteral("_TF_CALC_OFP_NET_MS_RES_") + kId);
  EXPECT_EQ(c.cache_file_name(TkvCachePart::Report), base + QStringLiteral("_TF_CALC_OFP_NET_MS_REPORT_") + kId);
  EXPECT_EQ(cache_bytes::load(c.cache_file_name(TkvCachePart::Cpe)), cpe.data());
  EXPECT_EQ(cache_bytes::load(c.cache_file_name(TkvCachePart::Res)), res.data());
  EXPECT_EQ(cache_bytes::load(c.cache_file_name(TkvCachePart::Report)), Bytes().text(QStringLiteral("-1")).i32(0).data());

  // read back: the stream name survives whole, the number comes from the segment
  Raraduru_net_ms_model_calc back;
  prepare(back, dir);
  back.id = kId;
  back.want_results = true;
  // The stamps are set as the load would set them, then cache_read_stamps takes the heads of the
  // files, and only then are the parts read. CPE goes before RES, because a stream row gets its
  // segment number from a segment that must already be there.
  back.server_stamps = stamps("c1", "-1");
  back.cache_read_stamps();
  ASSERT_TRUE(back.cache_read_cpe());
  ASSERT_TRUE(back.cache_read_res());
  ASSERT_EQ(back.stream_results.count(), 1);
  EXPECT_EQ(back.stream_results[0].name, QStringLiteral("Поток №1 «А»"));
  EXPECT_EQ(back.stream_results[0].segment_number, QStringLiteral("2а"));
  EXPECT_EQ(back.segment(0)->id_res_stream, QStringLiteral("поток-1"));
  // Writing what was read gives the same bytes, head included, so the read also has to take over
  // the stamps of the files and not just their data.
  EXPECT_EQ(back.cache_res_bytes(), res.data());
  EXPECT_EQ(back.cache_cpe_bytes(), cpe.data());
}

// First open from the server writes the files; an unchanged second open (a new object)
// connects to nothing; a changed report stamp reads the data from the file, the orders from
// the server; a missing file or an empty stamp never matches.
TEST_F(NetCache, NetworkLoadTakesPartsFromFilesByStamp) {
  TSpy first;
  serve_net(first, 3);
  Raraduru_net_model_calc a;
  prepare(a, dir);
  ASSERT_TRUE(open(a, first, stamps("c1", "p1")));
  // One statement each for the calculation, the segments, the routes and the orders.
  EXPECT_EQ(first.sent.size(), 4);
  EXPECT_EQ(kv_cache_read_stamp(a.cache_file_name(TkvCachePart::Cpe)), QStringLiteral("c1"));
  EXPECT_EQ(kv_cache_read_stamp(a.cache_file_name(TkvCachePart::Report)), QStringLiteral("p1"));

  // This spy has no answers at all, so whatever b holds after the open can have come only from the
  // files.
  TSpy none;
  Raraduru_net_model_calc b;
  prepare(b, dir);
  ASSERT_TRUE(open(b, none, stamps("c1", "p1")));
  EXPECT_EQ(none.opens, 0);
  EXPECT_EQ(b.name, QStringLiteral("Склад"));
  ASSERT_EQ(b.count(), 3);
  // Roles are not in the file: they are worked out again from the tree and the lag times. e has no
  // parent and a lag of 1.5, m has a parent and a lag of 0.5, and s has no lag.
  EXPECT_EQ(b.segment(0)->role, 4);  // an end with a lag
  EXPECT_EQ(b.segment(1)->role, 3);  // a lag in between
  EXPECT_EQ(b.segment(2)->role, 1);
  EXPECT_TRUE(b.segment(0)->crowd);
  // The selection is also derived after the read, from the id inside the stored report format.
  EXPECT_TRUE(b.segment(1)->selected_for_report);
  EXPECT_FALSE(b.segment(0)->selected_for_report);
  // The file has only the parent's id; the pointer is set again when the tree is built.
  EXPECT_EQ(b.segment(2)->parent, b.segment(1));
  ASSERT_EQ(b.routes.count(), 1);
  EXPECT_EQ(b.routes[0].exit_max, 9.0);
  ASSERT_EQ(b.reports.count(), 1);
  // The REPORT file keeps the order's raw data and status. The parsed options and the status text
  // are made from them after a read, so they must be present in an order that came from a file
  // too.
  EXPECT_EQ(b.reports[0].options.fileFormat, QStringLiteral("PDF"));
  EXPECT_FALSE(b.reports[0].status_text.isEmpty());
  EXPECT_EQ(b.segment_results.count(), 3);
  EXPECT_EQ(b.segment_results[0].res_exit_time, 1.0);  // sorted after the read
  EXPECT_EQ(b.loaded_stamps.Calc, QStringLiteral("c1"));
  EXPECT_TRUE(b.errors.count() > 0 || b.validate());

  TSpy orders;
  serve_net(orders, 3);
  Raraduru_net_model_calc d;
  prepare(d, dir);
  // The CPE file is still headed "c1" and matches; the REPORT file is headed "p1" and does not
  // match "p2". One connection is opened for the orders alone.
  ASSERT_TRUE(open(d, orders, stamps("c1", "p2")));
  EXPECT_EQ(orders.opens, 1);
  ASSERT_EQ(orders.sent.size(), 1);
  EXPECT_TRUE(orders.sent_any("tbl_files_report_options_c"));
  EXPECT_EQ(d.count(), 3);
  EXPECT_EQ(kv_cache_read_stamp(d.cache_file_name(TkvCachePart::Report)), QStringLiteral("p2"));

  // a missing CPE file: its empty stamp matches nothing, the data comes from the server
  ASSERT_TRUE(QFile::remove(a.cache_file_name(TkvCachePart::Cpe)));
  TSpy again;
  serve_net(again, 3);
  Raraduru_net_model_calc e;
  prepare(e, dir);
  // The previous open left the REPORT file headed "p2", so with this stamp the orders come from
  // the file while the data is asked from the server.
  ASSERT_TRUE(open(e, again, stamps("c1", "p2")));
  EXPECT_TRUE(again.sent_any("tbl_calcs_c"));
  EXPECT_FALSE(again.sent_any("tbl_files_report_options_c"));

  // a missing file's empty stamp does not match an empty server stamp
  e.server_stamps = TFileChanges{};
  ASSERT_TRUE(QFile::remove(a.cache_file_name(TkvCachePart::Report)));
  e.cache_read_stamps();
  EXPECT_FALSE(e.cache_matches(TkvCachePart::Report));
  // The CPE file exists again, headed "c1", and that does not equal the empty server stamp either.
  EXPECT_TRUE(e.cache_matches(TkvCachePart::Cpe) == false);

  // empty server stamps: the first open reads the server (no file matches), then the files
  // headed by the empty stamps serve
  QDir(dir.path()).removeRecursively();
  TSpy blank;
  serve_net(blank, 3);
  Raraduru_net_model_calc f;
  prepare(f, dir);
  ASSERT_TRUE(open(f, blank, TFileChanges{}));
  EXPECT_EQ(blank.opens, 1);
  Raraduru_net_model_calc g;
  prepare(g, dir);
  // The same spy is used again: its count staying at 1 shows that this open did not connect. An
  // empty stamp does match when a file headed by it really exists.
  ASSERT_TRUE(open(g, blank, TFileChanges{}));
  EXPECT_EQ(blank.opens, 1);
  EXPECT_EQ(g.count(), 3);
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}

// Orders never read from the server (status below 3) leave a REPORT file headed "-1"; each
// later load connects but takes the data from the CPE file.
TEST_F(NetCache, UnfinishedCalculationKeepsReportHeadedMinusOne) {
  TSpy first;
  serve_net(first, 1);
  Raraduru_net_model_calc a;
  prepare(a, dir);
  ASSERT_TRUE(open(a, first, stamps("c1", "p1")));
  EXPECT_FALSE(first.sent_any("tbl_files_report_options_c"));
  // The whole file is the stamp "-1" and a count of zero orders.
  EXPECT_EQ(cache_bytes::load(a.cache_file_name(TkvCachePart::Report)), Bytes().text(QStringLiteral("-1")).i32(0).data());
  TSpy second;
  serve_net(second, 1);
  Raraduru_net_model_calc b;
  prepare(b, dir);
  ASSERT_TRUE(open(b, second, stamps("c1", "p1")));
  // "-1" does not equal "p1", so the load connects. The CPE file matches, and with status 1 no
  // orders are asked for, which leaves a connection with no statement sent.
  EXPECT_EQ(second.opens, 1);
  EXPECT_TRUE(second.sent.isEmpty());
  EXPECT_EQ(b.count(), 3);
  EXPECT_EQ(b.id_last_status, 1);
}

// A file cut at any offset reads as missing: the reader changes nothing and the load takes
// that data from the server (every offset through the reader, some through the whole load).
TEST_F(NetCache, CutFilesFallBackToTheServer) {
  TSpy first;
  serve_net(first, 3);
  Raraduru_net_model_calc a;
  prepare(a, dir);
  ASSERT_TRUE(open(a, first, stamps("c1", "p1")));
  for (const TkvCachePart part : {TkvCachePart::Cpe, TkvCachePart::Report}) {
    const QString name = a.cache_file_name(part);
    const QByteArray whole = cache_bytes::load(name);
    ASSERT_GT(whole.size(), 8);
    for (qsizetype cut = 0; cut < whole.size(); ++cut) {
      // The first cut is 0, an empty file; the last one lacks a single byte. Cuts beyond the head
      // leave a stamp that still matches, so there the damage can be found only by reading on.
      ASSERT_TRUE(cache_bytes::save(name, whole.left(cut)));
      Raraduru_net_model_calc b;
      prepare(b, dir);
      b.id = kId;
      // A name set beforehand would be overwritten by a reader that filled the object as it went,
      // before it met the end of the file.
      b.name = QStringLiteral("прежнее");
      b.server_stamps = stamps("c1", "p1");
      b.cache_read_stamps();
      const bool read = part == TkvCachePart::Cpe ? b.cache_read_cpe() : b.cache_read_report();
      ASSERT_FALSE(read) << cut;
      EXPECT_EQ(b.name, QStringLiteral("прежнее"));
      EXPECT_EQ(b.count(), 0);
      EXPECT_EQ(b.reports.count(), 0);
      // A failed read must also withdraw the match, for the load decides by it which parts to ask
      // from the server.
      EXPECT_FALSE(b.cache_matches(part)) << cut;
      // A whole load is run at the offsets 5, 102, 199 and so on, which keeps the test short while
      // the reader alone is tried at each offset.
      if (cut % 97 != 5) continue;
      TSpy server;
      serve_net(server, 3);
      Raraduru_net_model_calc c;
      prepare(c, dir);
      ASSERT_TRUE(open(c, server, stamps("c1", "p1"))) << cut;
      EXPECT_EQ(server.opens, 1);
      // Only the damaged part is fetched: a cut CPE file brings the calculation's statement, a cut
      // REPORT file does not.
      EXPECT_EQ(server.sent_any("tbl_calcs_c"), part == TkvCachePart::Cpe) << cut;
      EXPECT_EQ(c.count(), 3);
      EXPECT_EQ(c.reports.count(), 1);
      // and the file is whole again
      EXPECT_EQ(cache_bytes::load(name), whole) << cut;
    }
    // The last cuts leave the file short. It must be whole before the other part is tried, since
    // that part's checks count on an undamaged CPE file.
    ASSERT_TRUE(cache_bytes::save(name, whole));
  }
}

// Counts the bytes cannot hold, indices outside the list and a cached tree that does not
// build: each a damaged file.
TEST_F(NetCache, ImplausibleFilesAreDamaged) {
  // A correct head, up to but not including the segment count. Its stamp is the one the server
  // gives below, so the reader gets as far as the lists, where the damage is.
  auto head = [] {
    Bytes b;
    b.text(QStringLiteral("c1")).text(kId);
    for (int i = 0; i < 5; ++i) b.text(QString());
    b.i32(1).real(0.125).flag(false).i32(3);
    return b;
  };
  // A plain segment without points, so that the cases differ only in ids, parents and what
  // follows.
  auto segment = [](Bytes& b, const QString& id, const QString& parent) {
    b.text(id).text(parent).text(QStringLiteral("PTP_HORIZONTAL")).text(QStringLiteral("1"));
    b.i32(5).reals({0.1, 2, 10}).flag(false).i32(0).i32(0).i32(0).reals({0, 0, 0, 0});
  };
  Bytes huge = head();
  // 2147483647 segments are announced and no byte follows. The count has to be held against the
  // bytes left before room is made for it.
  huge.i32(0x7fffffff);
  Bytes points = head();
  points.i32(1).text(kE).text(QString()).text(QString()).text(QString()).i32(5).reals({0, 0, 0}).flag(false);
  // 0x10000000 points of 24 bytes are 6442450944 bytes, more than 32 bits hold. A product cut to
  // 32 signed bits would be -2147483648 and would pass a plain "not more than what is left" test.
  points.i32(0x10000000);
  // e names m as its parent and m names e, so there is no end to start the tree from. The bytes
  // themselves are well formed.
  Bytes cycle = head();
  cycle.i32(2);
  segment(cycle, kE, kM);
  segment(cycle, kM, kE);
  cycle.i32(0).i32(0);
  Bytes orphan = head();
  orphan.i32(1);
  segment(orphan, kE, kM);
  orphan.i32(0).i32(0);
  Bytes index = head();
  index.i32(1);
  segment(index, kE, QString());
  // With one segment the only valid position is 0. The route starts at 0 but ends at 1, just
  // outside the list.
  index.i32(0).i32(1).text(QStringLiteral("r")).real(1).text(kE).text(kE).real(0).real(1).i32(0).i32(1);
  Bytes tail = head();
  // Three empty lists are a complete file; the flag behind them is left over, and a reader must
  // end exactly at the last byte.
  tail.i32(0).i32(0).i32(0).flag(true);
  // The same head and segment without damage. That this file is accepted shows that the cases
  // above fail for their own fault and not for a mistake in the helpers.
  Bytes good = head();
  good.i32(1);
  segment(good, kE, QString());
  good.i32(0).i32(0);

  const std::pair<const char*, QByteArray> cases[] = {
      {"huge segment count", huge.data()}, {"huge point count", points.data()}, {"cycle", cycle.data()},
      {"unknown parent", orphan.data()},   {"route end index", index.data()},   {"bytes after the end", tail.data()},
  };
  // This object only supplies the file name.
  Raraduru_net_model_calc probe;
  prepare(probe, dir);
  probe.id = kId;
  for (const auto& [what, bytes] : cases) {
    ASSERT_TRUE(cache_bytes::save(probe.cache_file_name(TkvCachePart::Cpe), bytes));
    Raraduru_net_model_calc b;
    prepare(b, dir);
    b.id = kId;
    b.server_stamps = stamps("c1", "p1");
    b.cache_read_stamps();
    // The stamp alone still matches here; the next call finds the damage. Afterwards the cached
    // stamp is empty and the loaded one stays at "-1", so nothing passes for loaded.
    EXPECT_TRUE(b.cache_matches(TkvCachePart::Cpe)) << what;
    EXPECT_FALSE(b.cache_read_cpe()) << what;
    EXPECT_EQ(b.count(), 0) << what;
    EXPECT_TRUE(b.cache_stamps.Calc.isEmpty()) << what;
    EXPECT_EQ(b.loaded_stamps.Calc, QStringLiteral("-1")) << what;
  }
  ASSERT_TRUE(cache_bytes::save(probe.cache_file_name(TkvCachePart::Cpe), good.data()));
  Raraduru_net_model_calc b;
  prepare(b, dir);
  b.id = kId;
  b.server_stamps = stamps("c1", "p1");
  b.cache_read_stamps();
  EXPECT_TRUE(b.cache_read_cpe());
  EXPECT_EQ(b.count(), 1);
  EXPECT_EQ(b.segment(0)->role, 2);  // alone: an end
}

// Multi-stream: results not wanted neither read nor write the RES file and a changed DATA
// stamp forces no server load; wanted, a changed DATA stamp reads only the stream results.
TEST_F(NetCache, MultiStreamResultsFollowTheWish) {
  TSpy first;
  serve_ms(first, 3);
  Raraduru_net_ms_model_calc a;
  prepare(a, dir);
  // Status 3 means there are results on the server, so their absence here comes from the wish
  // alone.
  ASSERT_TRUE(open(a, first, stamps("c1", "p1"), false));
  EXPECT_FALSE(first.sent_any("fnw_sys_result_stream_s"));
  EXPECT_FALSE(QFile::exists(a.cache_file_name(TkvCachePart::Res)));
  EXPECT_TRUE(QFile::exists(a.cache_file_name(TkvCachePart::Cpe)));

  TSpy none;
  Raraduru_net_ms_model_calc b;
  prepare(b, dir);
  // The data stamp is "d2" now, yet with results not wanted it is not compared, and the CPE and
  // REPORT files still match.
  ASSERT_TRUE(open(b, none, stamps("c1", "p1", "d2"), false));
  EXPECT_EQ(none.opens, 0);
  EXPECT_EQ(b.count(), 2);
  EXPECT_EQ(b.segment(1)->time_start, 90.0);
  EXPECT_EQ(b.result_stream_composition_name, QStringLiteral("Слияние"));

  TSpy results;
  serve_ms(results, 3);
  // The same object is loaded again, now with results. CPE and REPORT match and the RES file does
  // not exist, so only the two result statements are sent.
  ASSERT_TRUE(open(b, results, stamps("c1", "p1", "d2"), true));
  EXPECT_EQ(results.opens, 1);
  EXPECT_EQ(results.sent.size(), 2);  // the stream rows and their compositions only
  ASSERT_EQ(b.stream_results.count(), 2);
  EXPECT_EQ(kv_cache_read_stamp(b.cache_file_name(TkvCachePart::Res)), QStringLiteral("d2"));

  TSpy cached;
  Raraduru_net_ms_model_calc c;
  prepare(c, dir);
  // The RES file was written under "d2" by the previous open, so now three files serve the load
  // together.
  ASSERT_TRUE(open(c, cached, stamps("c1", "p1", "d2"), true));
  EXPECT_EQ(cached.opens, 0);
  ASSERT_EQ(c.stream_results.count(), 2);
  EXPECT_EQ(c.stream_results[0].name, QStringLiteral("Поток №1"));
  EXPECT_EQ(c.compositions.count(), 1);
  ASSERT_EQ(c.reports.count(), 1);
  EXPECT_TRUE(c.reports[0].send_email);

  // a cut CPE file reads as missing and changes nothing
  const QString cpe = c.cache_file_name(TkvCachePart::Cpe);
  const QByteArray cpe_whole = cache_bytes::load(cpe);
  for (qsizetype cut = 0; cut < cpe_whole.size(); ++cut) {
    ASSERT_TRUE(cache_bytes::save(cpe, cpe_whole.left(cut)));
    Raraduru_net_ms_model_calc d;
    prepare(d, dir);
    d.id = kId;
    d.server_stamps = stamps("c1", "p1", "d2");
    d.cache_read_stamps();
    ASSERT_FALSE(d.cache_read_cpe()) << cut;
    EXPECT_EQ(d.count(), 0);
    EXPECT_TRUE(d.name.isEmpty());
  }
  // The next loop needs a good CPE file, for it reads that part first and expects it to succeed.
  ASSERT_TRUE(cache_bytes::save(cpe, cpe_whole));

  // a cut RES file: the stream rows come from the server again
  const QString res = c.cache_file_name(TkvCachePart::Res);
  const QByteArray whole = cache_bytes::load(res);
  for (qsizetype cut = 0; cut < whole.size(); ++cut) {
    ASSERT_TRUE(cache_bytes::save(res, whole.left(cut)));
    Raraduru_net_ms_model_calc d;
    prepare(d, dir);
    d.id = kId;
    d.want_results = true;
    d.server_stamps = stamps("c1", "p1", "d2");
    d.cache_read_stamps();
    ASSERT_TRUE(d.cache_read_cpe());
    ASSERT_FALSE(d.cache_read_res()) << cut;
    EXPECT_EQ(d.stream_results.count(), 0);
    // Whole loads run at the offsets 3, 64, 125 and so on.
    if (cut % 61 != 3) continue;
    TSpy server;
    serve_ms(server, 3);
    Raraduru_net_ms_model_calc e;
    prepare(e, dir);
    ASSERT_TRUE(open(e, server, stamps("c1", "p1", "d2"), true));
    EXPECT_FALSE(server.sent_any("tbl_calcs_c"));
    EXPECT_TRUE(server.sent_any("fnw_sys_result_stream_s")) << cut;
    EXPECT_EQ(e.stream_results.count(), 2);
    // The served rows are those the file was first written from, under the same stamp, so the new
    // file has to equal the old one byte for byte.
    EXPECT_EQ(cache_bytes::load(res), whole);
  }
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}

// A file is replaced whole, never rewritten in place: a reader that had the old file open
// still reads all of it, and the new file is whole too.
TEST_F(NetCache, FilesAreReplacedNotWrittenInPlace) {
  TSpy first;
  serve_net(first, 3);
  Raraduru_net_model_calc a;
  prepare(a, dir);
  ASSERT_TRUE(open(a, first, stamps("c1", "p1")));
  const QString name = a.cache_file_name(TkvCachePart::Cpe);
  const QByteArray old_bytes = cache_bytes::load(name);
  // The handle is opened before the reload and read only after it. Had the new data been written
  // into the same file, this handle would see the new bytes.
  QFile old_file(name);
  ASSERT_TRUE(old_file.open(QIODevice::ReadOnly));
  TSpy second;
  serve_net(second, 3, QStringLiteral("Склад, новое имя подлиннее"));
  // Only the calculation stamp moves, from "c1" to "c2", which makes the CPE file be written
  // again. The longer name makes the new content differ in length as well.
  ASSERT_TRUE(open(a, second, stamps("c2", "p1")));
  EXPECT_EQ(old_file.readAll(), old_bytes);
  EXPECT_EQ(kv_cache_read_stamp(name), QStringLiteral("c2"));
  Raraduru_net_model_calc b;
  prepare(b, dir);
  b.id = kId;
  b.server_stamps = stamps("c2", "p1");
  b.cache_read_stamps();
  ASSERT_TRUE(b.cache_read_cpe());
  EXPECT_EQ(b.name, QStringLiteral("Склад, новое имя подлиннее"));
  // The two files are the CPE and the REPORT file of the one calculation.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);  // no temporary left behind
}

// The cycle check for the multi-stream model, through the whole load: two segments that name each
// other as parent are saved under a matching stamp, and the load has to turn to the server instead
// of failing or keeping the broken tree.
TEST_F(NetCache, MultiStreamCachedCycleIsDamaged) {
  Raraduru_net_ms_model_calc c;
  prepare(c, dir);
  c.id = kId;
  std::vector<std::unique_ptr<_RARADURU_NET_MS_MODEL_PLOT_>> list;
  for (const auto& [id, parent] : {std::pair{kE, kS}, std::pair{kS, kE}}) {
    auto s = std::make_unique<_RARADURU_NET_MS_MODEL_PLOT_>();
    s->id = id;
    s->id_parent = parent;
    list.push_back(std::move(s));
  }
  c.set_segments(std::move(list));
  c.loaded_stamps.Calc = QStringLiteral("c1");
  // The bytes are saved directly, so only a CPE file exists, headed by the "c1" set above.
  ASSERT_TRUE(cache_bytes::save(c.cache_file_name(TkvCachePart::Cpe), c.cache_cpe_bytes()));
  TSpy server;
  serve_ms(server, 3);
  Raraduru_net_ms_model_calc b;
  prepare(b, dir);
  TkvNetThreadRunner runner;
  ASSERT_TRUE(b.open_calc(kId, QString(), false, stamps("c1", "-1"), runner, server));
  EXPECT_TRUE(server.sent_any("tbl_calcs_c"));
  EXPECT_EQ(b.count(), 2);
  // In the served tree s lies under e and e has no parent, so this link shows that the tree came
  // from the server's rows.
  EXPECT_EQ(b.segment(1)->parent, b.segment(0));
}

}  // namespace net_cache_test
