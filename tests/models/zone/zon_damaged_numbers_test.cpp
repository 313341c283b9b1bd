// Numbers no writer puts in the zone model's cache files: a file the model wrote, with one
// number made NaN or infinite or one text given U+0000, is a damaged file whose part comes
// from the server again; 1e308 is read as it is. A hazard time that is NaN or outside the
// series never marks a second of it.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

#include "calc/kv_calcstatus.h"
#include "core/kv_application.h"
#include "models/cache_bytes.h"
#include "models/common/kv_modelcache.h"
#include "models/common/kv_test_load_spy.h"
#include "models/zone/u_rudoded_zon_model.h"

namespace zon_damaged_numbers_test {

using cache_bytes::patched;
using cache_bytes::real_bytes;
using cache_bytes::unit_bytes;
using kvtest::Cell;
using kvtest::Rows;

const QString kId = QStringLiteral("5e6f7a8b-9c0d-4e1f-8a2b-3c4d5e6f7a8b");
constexpr double kInf = std::numeric_limits<double>::infinity();

// Numbers each found once in its file.
constexpr double kFlameHeight = 0.625;  // CPE
constexpr double kHazardTime = 1.375;   // RES
constexpr double kStepZd = 2.0625;      // DATA

Cell num(double value) { return QString::number(value, 'g', 17); }
Cell text(const char* value) { return QString::fromUtf8(value); }

void serve(kvtest::LoadSpy& spy) {
  Rows calc{{"id_last_status", "name", "id_fire_placement", "flame_height"}, {}};
  calc.add({num(5), text("Цех"), text("room-b"), num(kFlameHeight)});
  spy.answers[QStringLiteral("sh_computing_zone.fnw_calcs_s")] = calc;
  Rows rooms{{"id", "name", "width", "height", "length"}, {}};
  rooms.add({text("room-a"), text("Зал"), num(4), num(3), num(5)})
      .add({text("room-b"), text("Склад"), num(2), num(3), num(2)});
  spy.answers[QStringLiteral("sh_computing_zone.fnw_placements_s")] = rooms;
  Rows openings{{"id", "name", "id_placement1", "id_placement2", "width", "height"}, {}};
  openings.add({text("door"), text("Д1"), text("room-a"), text("room-b"), num(1), num(2)});
  spy.answers[QStringLiteral("sh_computing_zone.fnw_embrasures_s")] = openings;
  Rows hazards{{"id", "id_placement", "dff_name", "fire_time_sec", "danger_factor_value"}, {}};
  hazards.add({text("h1"), text("room-b"), text("OFP_T"), num(kHazardTime), num(70)});
  spy.answers[QStringLiteral("sh_computing_zone.fnw_sys_calc_data_res_s")] = hazards;
  Rows orders{{"id", "data", "status", "filename", "filepath", "send_email", "size", "generation_time", "oper_date"},
              {}};
  orders.add({text("o1"), text(""), text("START"), text("отчёт.docx"), text(""), text("f"), Cell(), Cell(),
              text("2026-01-01 10:00:00")});
  spy.answers[QStringLiteral("sh_systems.tbl_files_report_options_c")] = orders;
  Rows series{{"id_placement", "fire_time_second", "temperature", "o2", "co2", "hcl", "dm", "co", "zd"}, {}};
  for (const char* room : {"room-a", "room-b"})
    for (int s = 0; s < 3; ++s)
      series.add({text(room), num(s), num(293.15), num(0.23), num(0.001), num(0), num(0.01), num(0.0001),
                  num(s == 2 && room[5] == 'a' ? kStepZd : 2.5)});
  spy.answers[QStringLiteral("sh_computing_zone.fnw_sys_calc_data_s")] = series;
}

std::array<QString, 5> stamps() {
  return {QStringLiteral("c1"), QStringLiteral("r1"), QStringLiteral("r1"), QStringLiteral("p1"), QString()};
}

QStringList functions(const kvtest::LoadSpy& spy) {
  QStringList out;
  for (const QString& sql : spy.sent) {
    const QString name = sql.section(QLatin1Char('.'), 1).section(QLatin1Char('('), 0, 0).trimmed();
    out << name.section(QLatin1Char(' '), 0, 0);
  }
  return out;
}

class ZonDamagedNumbers : public ::testing::Test {
protected:
  void SetUp() override {
    FMadeApp = KvApplicationIfExists() == nullptr;
    GetCalcEventTypes()->Open(true);  // no server: every type unknown
    FPrevious = set_legacy_error_box([this](const QString& text) { boxes << text; });
    ASSERT_TRUE(FCache.isValid());
  }
  void TearDown() override {
    set_legacy_error_box(FPrevious);
    if (FMadeApp) FreeKvApplication();
  }
  std::unique_ptr<Raraduru_zon_model_calc> make() {
    auto calc = std::make_unique<Raraduru_zon_model_calc>();
    calc->cache_folder = FCache.path();
    calc->calc_flags = [] { return TkvModelCalcFlags{}; };
    calc->param.id = kId;  // names the files
    return calc;
  }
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
  bool FMadeApp = false;
};

TEST_F(ZonDamagedNumbers, ANonFiniteNumberOrANulTextIsADamagedFile) {
  write_files();
  const QStringList cpe = {"fnw_calcs_s", "fnw_placements_s", "fnw_embrasures_s"};
  const QStringList res = {"fnw_sys_calc_data_res_s", "fnw_sys_calc_events_s"};
  struct Part {
    const char* what;
    TkvCachePart part;
    QByteArray from;
    bool real;
    QStringList server;
  };
  const Part parts[] = {
      {"flame height", TkvCachePart::Cpe, real_bytes(kFlameHeight), true, cpe},
      {"hazard time", TkvCachePart::Res, real_bytes(kHazardTime), true, res},
      {"step zd", TkvCachePart::Data, real_bytes(kStepZd), true, {"fnw_sys_calc_data_s"}},
      {"calculation name", TkvCachePart::Cpe, unit_bytes(QStringLiteral("Цех")), false, cpe},
      {"hazard key", TkvCachePart::Res, unit_bytes(QStringLiteral("OFP_T")), false, res},
      {"order file name", TkvCachePart::Report, unit_bytes(QStringLiteral("отчёт.docx")), false,
       {"tbl_files_report_options_c"}},
  };
  for (const Part& p : parts) {
    std::vector<std::pair<QString, QByteArray>> damages;
    if (p.real) {
      for (double v : {std::nan(""), kInf, -kInf}) damages.push_back({QString::number(v), real_bytes(v)});
    } else {
      QByteArray to = p.from;
      to[2] = to[3] = '\0';  // U+0000 in place of the second unit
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
      EXPECT_EQ(calc->param.flame_height, kFlameHeight);
      EXPECT_EQ(calc->param.name, QStringLiteral("Цех"));
      ASSERT_EQ(calc->data_res_count(), 1);
      EXPECT_EQ(calc->data_res[0].fire_time_sec, kHazardTime);
      ASSERT_EQ(calc->placements[0].data_count(), 3);
      EXPECT_EQ(calc->placements[0].data[2].zd, kStepZd);
      EXPECT_TRUE(calc->placements[1].data[1].is_critical);
      ASSERT_EQ(calc->report_order_count(), 1);
      EXPECT_EQ(calc->report_orders[0].filename, QStringLiteral("отчёт.docx"));
      // written again from the server's values (the scheme's layout may differ: it is drawn anew)
      kvtest::LoadSpy none;
      ASSERT_TRUE(make()->load(kId, true, stamps(), none));
      EXPECT_EQ(none.opens, 0);
      if (p.part != TkvCachePart::Cpe) {
        EXPECT_EQ(cache_bytes::load(name), whole);
      }
    }
  }
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}

TEST_F(ZonDamagedNumbers, AHugeFiniteNumberIsReadAsItIs) {
  write_files();
  for (const auto& [part, from] : {std::pair{TkvCachePart::Cpe, kFlameHeight},
                                   std::pair{TkvCachePart::Res, kHazardTime}, std::pair{TkvCachePart::Data, kStepZd}}) {
    auto calc = make();
    const QString name = calc->cache_file_name(part);
    const QByteArray whole = cache_bytes::load(name);
    ASSERT_TRUE(cache_bytes::save(name, patched(whole, real_bytes(from), real_bytes(1e308))));
    kvtest::LoadSpy none;
    ASSERT_TRUE(calc->load(kId, true, stamps(), none));
    EXPECT_EQ(none.opens, 0);
    EXPECT_EQ(calc->param.flame_height, part == TkvCachePart::Cpe ? 1e308 : kFlameHeight);
    EXPECT_EQ(calc->data_res[0].fire_time_sec, part == TkvCachePart::Res ? 1e308 : kHazardTime);
    EXPECT_EQ(calc->placements[0].data[2].zd, part == TkvCachePart::Data ? 1e308 : kStepZd);
    ASSERT_TRUE(cache_bytes::save(name, whole));
  }
}

TEST_F(ZonDamagedNumbers, ANaNHazardTimeInTheResultsFileReachesNoSeries) {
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
  EXPECT_TRUE(calc->placements[1].data[1].is_critical);
}

TEST_F(ZonDamagedNumbers, ANaNHazardTimeFromTheServerFailsTheLoad) {
  for (const char* value : {"NaN", "Infinity", "-Infinity"}) {
    SCOPED_TRACE(value);
    boxes.clear();
    kvtest::LoadSpy server;
    serve(server);
    server.answers[QStringLiteral("sh_computing_zone.fnw_sys_calc_data_res_s")].rows[0][3] = text(value);
    auto calc = make();
    EXPECT_FALSE(calc->load(kId, true, stamps(), server));
    EXPECT_EQ(boxes.size(), 1);
  }
}

// A first hazard marks the second trunc(time) only for a time below the series length whose
// truncation is not negative (so -0.5 marks second 0).
TEST(ZonHazardSeconds, OnlyATimeInsideTheSeriesMarksASecond) {
  struct Case {
    const char* what;
    double time;
    int marked;  // -1 none
  };
  const Case cases[] = {
      {"NaN", std::nan(""), -1}, {"-inf", -kInf, -1},      {"+inf", kInf, -1},   {"-1", -1.0, -1},
      {"-0.5", -0.5, 0},         {"2.999", 2.999, 2},      {"3 (the length)", 3.0, -1},
      {"1e308", 1e308, -1},      {"-1e308", -1e308, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Raraduru_zon_model_calc calc;
    calc.add_placements(1);
    calc.placements[0].id = QStringLiteral("a");
    calc.data_res.add(1);
    calc.data_res[0].id_placement = QStringLiteral("a");
    calc.data_res[0].dff_name = QStringLiteral("OFP_DM");
    calc.data_res[0].fire_time_sec = c.time;
    calc.derive_data_res();
    ASSERT_TRUE(calc.data_res[0].is_first);
    Rows series{{"id_placement", "fire_time_second", "temperature", "o2", "co2", "hcl", "dm", "co", "zd"}, {}};
    for (int s = 0; s < 3; ++s)
      series.add({text("a"), num(s), num(300), num(0.23), num(0), num(0), num(0), num(0), num(1)});
    const std::unique_ptr<PGresult, decltype(&PQclear)> rows(kvtest::make_result(series), &PQclear);
    calc.load_data(rows.get());
    ASSERT_EQ(calc.placements[0].data_count(), 3);
    for (int s = 0; s < 3; ++s) {
      const auto& second = calc.placements[0].data[static_cast<size_t>(s)];
      EXPECT_EQ(second.is_critical, s == c.marked) << s;
      EXPECT_EQ(second.critical_kinds, s == c.marked ? QStringLiteral("1") : QString()) << s;
    }
  }
}

}  // namespace zon_damaged_numbers_test
