// Loading a zone-model calculation from the stand-in server: saved and computed, it comes back
// as saved with its results and series (zd included), then opens from the cache alone.

#include <gtest/gtest.h>

#include <QUuid>

#include "models/common/kv_test_load_spy.h"
#include "models/kv_test_fire_server.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/zone/kv_test_zon_saved.h"
#include "models/zone/u_rudoded_zon_model.h"

namespace zon_load_server_test {

// Saved is the calculation stored on the server by SetUp, and each test loads it into a new object
// from Make. Both use the same catalogue, so indexes into it can be compared directly.
class ZonLoadServer : public kvtest::FireServerTest {
protected:
  void SetUp() override {
    FireServerTest::SetUp();
    // The base SetUp returns normally even when it has skipped or failed, so this must stop here
    // before using the database.
    if (IsSkipped() || HasFatalFailure()) return;
    Saved.db = FDb.get();
    kvtest::FillZonTwoRooms(Saved, Catalogue, QStringLiteral("Зал 'A'"));
    ASSERT_TRUE(Saved.save()) << FBoxes.join('\n').toStdString();
  }
  void TearDown() override {
    // TearDown also runs after a skipped or failed SetUp, so it needs both a connection and an id
    // before it deletes. The delete comes before the base TearDown, while the connection is still
    // there.
    if (FConn && !Saved.param.id.isEmpty())
      Scalar(("DELETE FROM sh_computing.tbl_kv_files WHERE id = '" + Saved.param.id + "'").toStdString());
    FireServerTest::TearDown();
  }
  // The new calculation has no data, but shares the database and the cache folder with the others
  // made here. That lets a second one open from the files the first one left.
  std::unique_ptr<Raraduru_zon_model_calc> Make() {
    auto calc = std::make_unique<Raraduru_zon_model_calc>();
    calc->db = FDb.get();
    calc->substances = &Catalogue;
    calc->cache_folder = Cache.path();
    calc->calc_flags = [] { return TkvModelCalcFlags{}; };
    return calc;
  }

  Raraduru_combustible_substances Catalogue;
  Raraduru_zon_model_calc Saved;
};

TEST_F(ZonLoadServer, ComputedCalculationComesBackThenOpensFromTheCache) {
  ASSERT_TRUE(Saved.start_calc());
  _RARADURU_ZON_MODEL_FILES_REPORT_OPTIONS order;
  Saved.report_format_default(order.format);
  // The quotes in the name check that the insert statement escapes them; the name must come back
  // unchanged.
  order.filename = QStringLiteral("Отчёт 'зона'");
  ASSERT_TRUE(Saved.insert_report_options(order)) << FBoxes.join('\n').toStdString();
  ASSERT_TRUE(Saved.load_report_options());  // through the orders' read function
  // Taken after the calculation and the report order, so the stamps describe the final state on
  // the server. The same stamps are passed to both loads, which is what makes the cached files
  // valid for the second.
  const std::array<QString, 5> stamps = ZonStamps(Saved.param.id);

  auto calc = Make();
  ASSERT_TRUE(calc->load(Saved.param.id, true, stamps)) << FBoxes.join('\n').toStdString();
  EXPECT_TRUE(FBoxes.isEmpty());
  EXPECT_EQ(calc->param.name, Saved.param.name);
  EXPECT_EQ(calc->param.flame_height, 0.5);
  EXPECT_EQ(calc->param.combustible_substance_index, 0);
  EXPECT_TRUE(calc->scheme_built);
  ASSERT_EQ(calc->placement_count(), 2);
  EXPECT_EQ(calc->placements[0].name, Saved.placements[0].name);
  EXPECT_EQ(calc->embrasures[0].placement2_number, calc->placements[1].number);
  EXPECT_GT(calc->data_res_count(), 0);
  // the load reads the orders' table: the same orders as the read function gives
  ASSERT_EQ(calc->report_order_count(), Saved.report_order_count());
  ASSERT_EQ(calc->report_order_count(), 1);
  EXPECT_EQ(calc->report_orders[0].id, Saved.report_orders[0].id);
  EXPECT_EQ(calc->report_orders[0].filename, order.filename);
  EXPECT_EQ(calc->report_orders[0].status_text, Saved.report_orders[0].status_text);
  EXPECT_EQ(calc->report_orders[0].oper_date, Saved.report_orders[0].oper_date);
  // The series starts at second 0, so it has one row more than the last second: 90 would give 91
  // rows.
  const int32_t seconds = calc->param.fire_time_second + 1;
  ASSERT_EQ(calc->placements[1].data_count(), seconds);
  EXPECT_GT(calc->placements[1].data[0].zd, 0);
  // Second 0 still has the starting temperature of 20 set by the fill function.
  EXPECT_NEAR(calc->placements[1].data[0].temperature, 20.0, 1e-9);

  kvtest::LoadSpy no_server;
  auto again = Make();
  ASSERT_TRUE(again->load(Saved.param.id, true, stamps, no_server));
  // No query was opened, so all the data below came from the cache files.
  EXPECT_EQ(no_server.opens, 0) << no_server.sent.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(again->data_res_count(), calc->data_res_count());
  ASSERT_EQ(again->placements[1].data_count(), seconds);
  EXPECT_EQ(again->placements[1].data[seconds - 1].zd, calc->placements[1].data[seconds - 1].zd);
}

TEST_F(ZonLoadServer, AnotherUsersCalculationIsNotFound) {
  // Binds the same database object to a random new user id, so the saved calculation belongs to
  // someone else when the load asks for it.
  kvtest::BindLegacyDb(FDb.get(), QUuid::createUuid().toString(QUuid::WithoutBraces));
  auto calc = Make();
  EXPECT_FALSE(calc->load(Saved.param.id, false, {QStringLiteral("c"), QString(), QString(), QString(), QString()}));
  // The load reports the failure in exactly one message box.
  EXPECT_EQ(FBoxes, QStringList{kv_load_not_found_text()});
}

}  // namespace zon_load_server_test
