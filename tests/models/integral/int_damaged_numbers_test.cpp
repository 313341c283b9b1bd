// Numbers no writer puts in the integral model's cache files: a file the model wrote, with
// one number made NaN or infinite or one text given U+0000, is a damaged file whose part
// comes from the server again; 1e308 is a number and is read as it is. A hazard time that is
// NaN or outside the series never marks a second of it.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <limits>

#include "calc/kv_calcstatus.h"
#include "core/kv_application.h"
#include "int_model_support.h"
#include "models/cache_bytes.h"
#include "models/common/kv_modelcache.h"
#include "models/common/kv_test_load_spy.h"
#include "models/integral/u_rudoded_int_model.h"

namespace int_damaged_numbers_test {

using cache_bytes::patched;
using cache_bytes::real_bytes;
using cache_bytes::unit_bytes;
using kvtest::Cell;
using kvtest::Rows;

const QString kId = QStringLiteral("3c1d5e7f-9a0b-4c2d-8e4f-6a7b8c9d0e1f");
constexpr double kInf = std::numeric_limits<double>::infinity();

// Numbers each found once in its file: a room's width (CPE), a hazard time (RES), one step's
// CO (DATA).
constexpr double kWidth = 4.375;
constexpr double kHazardTime = 1.625;
constexpr double kStepCo = 0.000777;

Cell num(double value) { return QString::number(value, 'g', 17); }
Cell text(const char* value) { return QString::fromUtf8(value); }

// Two rooms, a door, a hazard of room-a at kHazardTime, an order, three steps per room.
void serve(kvtest::LoadSpy& spy) {
  Rows calc{{"id_last_status", "name", "id_fire_placement", "lin_speed", "calc_time_second"}, {}};
  calc.add({num(3), text("Склад"), text("room-a"), num(0.01), num(60)});
  spy.answers[QStringLiteral("sh_computing_integral.fnw_calcs_s")] = calc;
  Rows rooms{{"id", "name", "width", "height", "length"}, {}};
  rooms.add({text("room-a"), text("Зал"), num(kWidth), num(3), num(5)})
      .add({text("room-b"), text("Холл"), num(2), num(3), num(2)});
  spy.answers[QStringLiteral("sh_computing_integral.fnw_placements_s")] = rooms;
  Rows openings{{"id", "name", "id_placement1", "id_placement2", "width", "height"}, {}};
  openings.add({text("door"), text("Д1"), text("room-a"), text("room-b"), num(1), num(2)});
  spy.answers[QStringLiteral("sh_computing_integral.fnw_embrasures_s")] = openings;
  Rows hazards{{"id", "id_placement", "dff_name", "fire_time_sec", "danger_factor_value"}, {}};
  hazards.add({text("h1"), text("room-a"), text("OFP_T"), num(kHazardTime), num(70)});
  spy.answers[QStringLiteral("sh_computing_integral.fnw_sys_calc_data_res_s")] = hazards;
  spy.answers[QStringLiteral("sh_computing_integral.fnw_sys_calc_events_s")] =
      Rows{{"id", "id_embrasure", "id_placement", "id_type_event", "firetime_second"}, {}};
  Rows orders{{"id", "data", "status", "filename", "filepath", "send_email", "size", "generation_time", "oper_date"},
              {}};
  orders.add({text("o1"), text(""), text("READY"), text("отчёт.docx"), text(""), text("f"), num(10), num(2),
              text("2026-01-01 10:00:00")});
  spy.answers[QStringLiteral("sh_systems.fnw_files_report_options_s")] = orders;
  Rows series{{"id_placement", "fire_time_second", "temperature", "o2", "co2", "hcl", "dm", "co"}, {}};
  for (const char* room : {"room-a", "room-b"})
    for (int s = 0; s < 3; ++s)
      series.add({text(room), num(s), num(300), num(0.23), num(0.001), num(0), num(0.01),
                  num(s == 2 && room[5] == 'b' ? kStepCo : 0.0001)});
  spy.answers[QStringLiteral("sh_computing_integral.fnw_sys_calc_data_s")] = series;
}

TFileChanges stamps() {
  return {QStringLiteral("c1"), QStringLiteral("r1"), QStringLiteral("r1"), QStringLiteral("p1"), QString()};
}

// The server functions a load sent, by name.
QStringList functions(const kvtest::LoadSpy& spy) {
  QStringList out;
  for (const QString& sql : spy.sent)
    out << sql.section(QLatin1Char('.'), 1).section(QLatin1Char('('), 0, 0).trimmed();
  return out;
}

class IntDamagedNumbers : public ::testing::Test {
protected:
  void SetUp() override {
    FMadeApp = KvApplicationIfExists() == nullptr;
    GetCalcEventTypes()->Open(true);  // no server: every type unknown
    FPrevious = set_legacy_error_box([this](const QString& text) { boxes << text; });
    FAccess = std::make_unique<int_model_support::TestAccess>();
    ASSERT_TRUE(FCache.isValid());
  }
  void TearDown() override {
    FAccess.reset();
    set_legacy_error_box(FPrevious);
    if (FMadeApp) FreeKvApplication();
  }
  std::unique_ptr<Raraduru_int_model_calc> make() {
    auto calc = std::make_unique<Raraduru_int_model_calc>();
    calc->cache_folder = FCache.path();
    calc->params.id = kId;  // names the files
    return calc;
  }
  // The four files as the model writes them after a load from the server.
  void write_files() {
    kvtest::LoadSpy spy;
    serve(spy);
    ASSERT_TRUE(make()->load(kId, true, stamps(), spy));
    ASSERT_TRUE(boxes.isEmpty());
  }

  QStringList boxes;

private:
  QTemporaryDir FCache;
  TLegacyErrorBox FPrevious;
  std::unique_ptr<int_model_support::TestAccess> FAccess;
  bool FMadeApp = false;
};

TEST_F(IntDamagedNumbers, ANonFiniteNumberOrANulTextIsADamagedFile) {
  write_files();
  struct Part {
    const char* what;
    TkvCachePart part;
    QByteArray from;     // a value of the file
    bool real;           // a number: patched with each of the table below
    QStringList server;  // the functions that read the part
  };
  const QStringList cpe = {"fnw_calcs_s", "fnw_placements_s", "fnw_embrasures_s"};
  const QStringList res = {"fnw_sys_calc_data_res_s", "fnw_sys_calc_events_s"};
  const Part parts[] = {
      {"room width", TkvCachePart::Cpe, real_bytes(kWidth), true, cpe},
      {"hazard time", TkvCachePart::Res, real_bytes(kHazardTime), true, res},
      {"step co", TkvCachePart::Data, real_bytes(kStepCo), true, {"fnw_sys_calc_data_s"}},
      {"room name", TkvCachePart::Cpe, unit_bytes(QStringLiteral("Холл")), false, cpe},
      {"hazard key", TkvCachePart::Res, unit_bytes(QStringLiteral("OFP_T")), false, res},
      {"order file name", TkvCachePart::Report, unit_bytes(QStringLiteral("отчёт.docx")), false,
       {"fnw_files_report_options_s"}},
  };
  for (const Part& p : parts) {
    std::vector<std::pair<QString, QByteArray>> damages;
    if (p.real) {
      for (double v : {std::nan(""), kInf, -kInf}) damages.push_back({QString::number(v), real_bytes(v)});
    } else {
      // U+0000 in place of the second unit
      QByteArray to = p.from;
      to[2] = to[3] = '\0';
      damages.push_back({QStringLiteral("U+0000"), to});
    }
    for (const auto& [damage, to] : damages) {
      SCOPED_TRACE(std::string(p.what) + " " + damage.toStdString());
      auto calc = make();
      const QString name = calc->cache_file_name(p.part);
      const QByteArray whole = cache_bytes::load(name);
      const QByteArray bad = patched(whole, p.from, to);
      ASSERT_FALSE(bad.isEmpty());
      ASSERT_TRUE(cache_bytes::save(name, bad));
      kvtest::LoadSpy server;
      serve(server);
      ASSERT_TRUE(calc->load(kId, true, stamps(), server));
      EXPECT_EQ(functions(server), p.server);
      EXPECT_EQ(calc->placements[0].width, kWidth);
      ASSERT_EQ(calc->data_res_count(), 1);
      EXPECT_EQ(calc->data_res[0].fire_time_sec, kHazardTime);
      EXPECT_EQ(calc->placements[1].name, QStringLiteral("Холл"));
      ASSERT_EQ(calc->placements[1].data_count(), 3);
      EXPECT_EQ(calc->placements[1].data[2].co, kStepCo);
      EXPECT_TRUE(calc->placements[0].data[1].data_flag);
      ASSERT_EQ(calc->report_count(), 1);
      EXPECT_EQ(calc->reports[0].filename, QStringLiteral("отчёт.docx"));
      EXPECT_EQ(cache_bytes::load(name), whole);  // written again from the server's values
    }
  }
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}

// 1e308 is finite: the part is read from its file as it stands, nothing from the server.
TEST_F(IntDamagedNumbers, AHugeFiniteNumberIsReadAsItIs) {
  write_files();
  for (const auto& [part, from] : {std::pair{TkvCachePart::Cpe, kWidth}, std::pair{TkvCachePart::Res, kHazardTime},
                                   std::pair{TkvCachePart::Data, kStepCo}}) {
    auto calc = make();
    const QString name = calc->cache_file_name(part);
    const QByteArray whole = cache_bytes::load(name);
    ASSERT_TRUE(cache_bytes::save(name, patched(whole, real_bytes(from), real_bytes(1e308))));
    kvtest::LoadSpy none;
    ASSERT_TRUE(calc->load(kId, true, stamps(), none));
    EXPECT_EQ(none.opens, 0);
    EXPECT_EQ(calc->placements[0].width, part == TkvCachePart::Cpe ? 1e308 : kWidth);
    EXPECT_EQ(calc->data_res[0].fire_time_sec, part == TkvCachePart::Res ? 1e308 : kHazardTime);
    EXPECT_EQ(calc->placements[1].data[2].co, part == TkvCachePart::Data ? 1e308 : kStepCo);
    ASSERT_TRUE(cache_bytes::save(name, whole));
  }
}

// The results from a file whose stamp matches, the series from the server: a NaN hazard time
// in the file once reached the marking of the series' seconds.
TEST_F(IntDamagedNumbers, ANaNHazardTimeInTheResultsFileReachesNoSeries) {
  write_files();
  auto calc = make();
  ASSERT_TRUE(QFile::remove(calc->cache_file_name(TkvCachePart::Data)));
  const QString res = calc->cache_file_name(TkvCachePart::Res);
  ASSERT_TRUE(
      cache_bytes::save(res, patched(cache_bytes::load(res), real_bytes(kHazardTime), real_bytes(std::nan("")))));
  kvtest::LoadSpy server;
  serve(server);
  ASSERT_TRUE(calc->load(kId, true, stamps(), server));
  // the series first, as its file is missing; again after the results, so that it takes their marks
  EXPECT_EQ(functions(server), (QStringList{"fnw_sys_calc_data_s", "fnw_sys_calc_data_res_s", "fnw_sys_calc_events_s",
                                            "fnw_sys_calc_data_s"}));
  EXPECT_EQ(calc->data_res[0].fire_time_sec, kHazardTime);
  EXPECT_TRUE(calc->placements[0].data[1].data_flag);
}

// The server cannot send a NaN time through the loaders either: the load fails with the
// conversion's message and marks nothing.
TEST_F(IntDamagedNumbers, ANaNHazardTimeFromTheServerFailsTheLoad) {
  for (const char* value : {"NaN", "Infinity", "-Infinity"}) {
    SCOPED_TRACE(value);
    boxes.clear();
    kvtest::LoadSpy server;
    serve(server);
    server.answers[QStringLiteral("sh_computing_integral.fnw_sys_calc_data_res_s")].rows[0][3] = text(value);
    auto calc = make();
    EXPECT_FALSE(calc->load(kId, true, stamps(), server));
    EXPECT_EQ(boxes.size(), 1);
  }
}

// A hazard marks the second trunc(time) only for 0 <= time < the room's series length.
TEST(IntHazardSeconds, OnlyATimeInsideTheSeriesMarksASecond) {
  struct Case {
    const char* what;
    double time;
    int marked;  // the step marked, -1 none
  };
  const Case cases[] = {
      {"NaN", std::nan(""), -1},        {"-inf", -kInf, -1},          {"+inf", kInf, -1},
      {"-0.5", -0.5, -1},               {"0", 0.0, 0},                {"2.999", 2.999, 2},
      {"3 (the length)", 3.0, -1},      {"1e308", 1e308, -1},         {"-1e308", -1e308, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Raraduru_int_model_calc calc;
    calc.add_placements(1);
    calc.placements[0].id = QStringLiteral("a");
    calc.data_res.add(1);
    calc.data_res[0].id_placement = QStringLiteral("a");
    calc.data_res[0].dff_name = QStringLiteral("OFP_DM");
    calc.data_res[0].fire_time_sec = c.time;
    calc.derive_data_res();
    ASSERT_TRUE(calc.data_res[0].is_room_min);
    Rows series{{"id_placement", "fire_time_second", "temperature", "o2", "co2", "hcl", "dm", "co"}, {}};
    for (int s = 0; s < 3; ++s) series.add({text("a"), num(s), num(300), num(0.23), num(0), num(0), num(0), num(0)});
    const std::unique_ptr<PGresult, decltype(&PQclear)> rows(kvtest::make_result(series), &PQclear);
    calc.load_data(rows.get());
    ASSERT_EQ(calc.placements[0].data_count(), 3);
    for (int s = 0; s < 3; ++s) {
      EXPECT_EQ(calc.placements[0].data[s].data_flag, s == c.marked) << s;
      EXPECT_EQ(calc.placements[0].data[s].data_text, s == c.marked ? QStringLiteral("1") : QString()) << s;
    }
  }
}

// Rounded steps exactly 0.1 apart are a change: at least 0.1, not only above it. Near 0 °C
// the difference of the rounded values is the double 0.1 itself.
TEST(IntSeriesChanging, ATenthOfADegreeAfterRoundingIsAChange) {
  struct Case {
    const char* what;
    double t1, t2;  // kelvin
    bool changing;
  };
  const Case cases[] = {
      {"0.0 to 0.1", 273.15, 273.25, true},
      {"0.2 to 0.1", 273.35, 273.25, true},
      {"0.04 to 0.06: 0.0 to 0.1", 273.19, 273.21, true},
      {"0.01 to 0.04: both 0.0", 273.16, 273.19, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Raraduru_int_model_calc calc;
    calc.add_placements(1);
    calc.placements[0].id = QStringLiteral("a");
    Rows series{{"id_placement", "fire_time_second", "temperature", "o2", "co2", "hcl", "dm", "co"}, {}};
    series.add({text("a"), num(0), num(c.t1), num(0.23), num(0), num(0), num(0), num(0)})
        .add({text("a"), num(1), num(c.t2), num(0.23), num(0), num(0), num(0), num(0)});
    const std::unique_ptr<PGresult, decltype(&PQclear)> rows(kvtest::make_result(series), &PQclear);
    calc.load_data(rows.get());
    EXPECT_EQ(calc.placements[0].data_changing, c.changing);
  }
}

}  // namespace int_damaged_numbers_test
