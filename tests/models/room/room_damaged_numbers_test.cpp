// Numbers no writer puts in the room model's cache files: a file the model wrote, with one
// number made NaN or infinite or one text given U+0000, is a damaged file read from the
// server again; 1e308 is read as it is. The free volume is the exception: the load derives
// it from the room's sizes, unset ones give an infinite or NaN product, and the file keeps
// it so.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>

#include "models/common/kv_modelloader.h"
#include "models/common/kv_test_load_spy.h"
#include "models/kv_test_damaged.h"
#include "models/legacy/u_j_functions.h"
#include "models/room/u_rudoded_6m_model.h"

namespace room_damaged_numbers_test {

using cache_bytes::patched;
using cache_bytes::real_bytes;
using cache_bytes::unit_bytes;
using kvtest::Cell;
using kvtest::TCacheValue;
using TRows = kvtest::Rows;

const QString kId = QStringLiteral("7A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9");

// Numbers each found once in the CPE file.
constexpr double kBeginTemperature = 38.625;
constexpr double kLoadQ = 13.375;
constexpr double kTimeO2 = 90.5;

using TSpy = kvtest::KeySpy;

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

// The part named by `report` (the orders, or the inputs with the loads) read again.
TEST_F(RoomDamagedNumbers, ANonFiniteNumberOrANulTextIsADamagedFile) {
  {
    TSpy spy;
    serve(spy);
    ASSERT_TRUE(make()->load(kId, stamps(), spy));
  }
  const QStringList inputs = {"vw_kv_calcs_c", "tbl_calc_cs_c"};
  const QStringList orders = {"tbl_files_report_options_c"};
  kvtest::ExpectEachDamageReadAgain<kvtest::TCacheDamage<bool>>(
      {
          {"begin temperature", false, real_bytes(kBeginTemperature), TCacheValue::Real, inputs},
          {"load's q", false, real_bytes(kLoadQ), TCacheValue::Real, inputs},
          {"result's O2 time", false, real_bytes(kTimeO2), TCacheValue::Real, inputs},
          {"calculation name", false, unit_bytes(QStringLiteral("Склад")), TCacheValue::Text, inputs},
          {"order file name", true, unit_bytes(QStringLiteral("отчёт.docx")), TCacheValue::Text, orders},
      },
      [this](const auto& d) { return make()->cache_file_name(d.part); },
      [this](const auto& d) {
        auto calc = make();
        TSpy server;
        serve(server);
        ASSERT_TRUE(calc->load(kId, stamps(), server));
        EXPECT_EQ(server.opens, 1);
        ASSERT_EQ(server.sent.size(), d.server.size());
        for (qsizetype i = 0; i < d.server.size(); ++i) EXPECT_TRUE(server.sent[i].contains(d.server[i])) << i;
        EXPECT_EQ(calc->params.name, QStringLiteral("Склад"));
        EXPECT_EQ(calc->params.begin_temperature, kBeginTemperature);
        ASSERT_EQ(calc->loads.count(), 1);
        EXPECT_EQ(calc->loads[0].q, kLoadQ);
        ASSERT_EQ(calc->results.count(), 1);
        EXPECT_EQ(calc->results.rows[0].time_o2, kTimeO2);
        ASSERT_EQ(calc->reports.count(), 1);
        EXPECT_EQ(calc->reports[0].filename, QStringLiteral("отчёт.docx"));
      });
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
