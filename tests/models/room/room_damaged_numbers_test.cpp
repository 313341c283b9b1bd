// Numbers no writer puts in the room model's cache files: a file the model wrote, with one
// number made NaN or infinite or one text given U+0000, is a damaged file read from the
// server again; 1e308 is read as it is. The free volume is the exception: the load derives
// it from the room's sizes, unset ones give an infinite or NaN product, and the file keeps
// it so.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <limits>

#include "models/cache_bytes.h"
#include "models/common/kv_modelloader.h"
#include "models/common/kv_test_load_spy.h"
#include "models/legacy/u_j_functions.h"
#include "models/room/u_rudoded_6m_model.h"

namespace room_damaged_numbers_test {

using cache_bytes::patched;
using cache_bytes::real_bytes;
using cache_bytes::unit_bytes;
using kvtest::Cell;
using TRows = kvtest::Rows;

const QString kId = QStringLiteral("7A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9");
constexpr double kInf = std::numeric_limits<double>::infinity();

// Numbers each found once in the CPE file.
constexpr double kBeginTemperature = 38.625;
constexpr double kLoadQ = 13.375;
constexpr double kTimeO2 = 90.5;

// Answers a statement by the first key it contains; counts connections.
class TSpy final : public TkvLoadLink {
public:
  std::vector<std::pair<QString, TRows>> answers;
  QStringList sent;
  int opens = 0;

  bool open(QString&) override {
    ++opens;
    return true;
  }
  PGresult* exec(const QString& sql) override {
    sent << sql;
    for (const auto& [key, rows] : answers)
      if (sql.contains(key)) return kvtest::make_result(rows);
    return kvtest::make_result({});
  }
  QString error_message() const override { return QStringLiteral("ошибка сервера"); }
  void close() override {}
};

Cell num(double v) { return QString::number(v, 'g', 17); }
Cell txt(const char* v) { return QString::fromUtf8(v); }

// A finished calculation of a 4 × 5 × 3 m room (unset sizes: NULL), one load with results,
// one order.
void serve(TSpy& spy, bool sized = true, double percent = 80) {
  TRows calc{{"id_last_status", "name", "is_rectangular", "width", "length", "height", "free_volume_percent",
              "begin_temperature"},
             {}};
  calc.add({num(3), txt("Склад"), txt("t"), sized ? num(4) : Cell(), sized ? num(5) : Cell(),
            sized ? num(3) : Cell(), num(percent), num(kBeginTemperature)});
  TRows loads{{"id", "time_temperature", "time_o2", "can_decrease_linear_speed", "name", "q", "lin_speed", "psi_ud",
               "dm"},
              {}};
  loads.add({txt("L-1"), num(120), num(kTimeO2), txt("f"), txt("Бумага"), num(kLoadQ), num(0.02), num(0.011),
             num(53)});
  TRows orders{{"id", "data", "status", "filename", "filepath", "send_email", "size", "generation_time", "oper_date"},
               {}};
  orders.add({txt("o1"), txt(""), txt("READY"), txt("отчёт.docx"), txt(""), txt("f"), num(10), Cell(),
              txt("2026-01-01 10:00:00")});
  spy.answers = {{QStringLiteral("vw_kv_calcs_c"), calc},
                 {QStringLiteral("tbl_calc_cs_c"), loads},
                 {QStringLiteral("tbl_files_report_options_c"), orders}};
}

TFileChanges stamps() { return {QStringLiteral("c1"), QString(), QString(), QStringLiteral("r1"), QString()}; }

class RoomDamagedNumbers : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FCache.isValid());
    FPrevious = set_legacy_error_box([this](const QString& text) { boxes << text; });
  }
  void TearDown() override { set_legacy_error_box(FPrevious); }
  std::unique_ptr<Raraduru_6m_model_calc> make() {
    auto calc = std::make_unique<Raraduru_6m_model_calc>();
    calc->cache_folder = FCache.path();
    calc->params.id = kId;  // names the files
    return calc;
  }

  QStringList boxes;

private:
  QTemporaryDir FCache;
  TLegacyErrorBox FPrevious;
};

TEST_F(RoomDamagedNumbers, ANonFiniteNumberOrANulTextIsADamagedFile) {
  {
    TSpy spy;
    serve(spy);
    ASSERT_TRUE(make()->load(kId, stamps(), spy));
  }
  struct Part {
    const char* what;
    bool report;
    QByteArray from;
    bool real;
  };
  const Part parts[] = {
      {"begin temperature", false, real_bytes(kBeginTemperature), true},
      {"load's q", false, real_bytes(kLoadQ), true},
      {"result's O2 time", false, real_bytes(kTimeO2), true},
      {"calculation name", false, unit_bytes(QStringLiteral("Склад")), false},
      {"order file name", true, unit_bytes(QStringLiteral("отчёт.docx")), false},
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
      const QString name = calc->cache_file_name(p.report);
      const QByteArray whole = cache_bytes::load(name);
      const QByteArray bad = patched(whole, p.from, to);
      ASSERT_FALSE(bad.isEmpty());
      ASSERT_TRUE(cache_bytes::save(name, bad));
      TSpy server;
      serve(server);
      ASSERT_TRUE(calc->load(kId, stamps(), server));
      EXPECT_EQ(server.opens, 1);
      ASSERT_EQ(server.sent.size(), p.report ? 1 : 2);  // the orders, or the inputs with the loads
      EXPECT_TRUE(server.sent[0].contains(p.report ? QStringLiteral("tbl_files_report_options_c")
                                                   : QStringLiteral("vw_kv_calcs_c")));
      EXPECT_EQ(calc->params.name, QStringLiteral("Склад"));
      EXPECT_EQ(calc->params.begin_temperature, kBeginTemperature);
      ASSERT_EQ(calc->loads.count(), 1);
      EXPECT_EQ(calc->loads[0].q, kLoadQ);
      ASSERT_EQ(calc->results.count(), 1);
      EXPECT_EQ(calc->results.rows[0].time_o2, kTimeO2);
      ASSERT_EQ(calc->reports.count(), 1);
      EXPECT_EQ(calc->reports[0].filename, QStringLiteral("отчёт.docx"));
      EXPECT_EQ(cache_bytes::load(name), whole);  // written again from the server's values
    }
  }
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}

TEST_F(RoomDamagedNumbers, AHugeFiniteNumberIsReadAsItIs) {
  {
    TSpy spy;
    serve(spy);
    ASSERT_TRUE(make()->load(kId, stamps(), spy));
  }
  auto calc = make();
  const QString name = calc->cache_file_name(false);
  ASSERT_TRUE(cache_bytes::save(name, patched(cache_bytes::load(name), real_bytes(kLoadQ), real_bytes(1e308))));
  TSpy none;
  ASSERT_TRUE(calc->load(kId, stamps(), none));
  EXPECT_EQ(none.opens, 0);
  ASSERT_EQ(calc->loads.count(), 1);
  EXPECT_EQ(calc->loads[0].q, 1e308);
}

// Unset sizes make the derived free volume infinite (or NaN with no free share): the file the
// model wrote so still serves the next opening.
TEST_F(RoomDamagedNumbers, AFreeVolumeOfUnsetSizesIsReadAsStored) {
  struct Case {
    const char* what;
    double percent;
  };
  for (const Case& c : {Case{"infinite", 80}, Case{"NaN", 0}}) {
    SCOPED_TRACE(c.what);
    TSpy spy;
    serve(spy, false, c.percent);
    auto first = make();
    first->params.id = QStringLiteral("1A1B2C3D-4E5F-4061-8273-94A5B6C7D8E") + QString::number(c.percent == 0);
    ASSERT_TRUE(first->load(first->params.id, stamps(), spy));
    ASSERT_FALSE(std::isfinite(first->params.free_volume));
    ASSERT_EQ(std::isnan(first->params.free_volume), c.percent == 0);

    TSpy none;
    auto again = make();
    again->params.id = first->params.id;
    ASSERT_TRUE(again->load(first->params.id, stamps(), none));
    EXPECT_EQ(none.opens, 0);
    EXPECT_TRUE(cache_bytes::same_bits(again->params.free_volume, first->params.free_volume));
    EXPECT_EQ(again->params.width, legacy_null_double);
  }
}

}  // namespace room_damaged_numbers_test
