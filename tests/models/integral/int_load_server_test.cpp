// Loading integral-model calculations from the stand-in server: a saved and computed one comes
// back as saved with its results and series, then opens from the cache alone; another user's
// calculation is not found until it is shared; a Data folder that cannot be written still loads.

#include <gtest/gtest.h>

#include <QFile>
#include <QUuid>

#include "models/common/kv_test_load_spy.h"
#include "models/integral/u_rudoded_int_model.h"
#include "models/kv_test_fire_server.h"
#include "models/legacy/u_j_combustible_substances.h"

namespace int_load_server_test {

// Each test starts from a two-room calculation that SetUp has saved through Saved on the
// connection of the base class. The tests then load it by its id into separate objects from Make,
// so nothing left in Saved's memory can pass for loaded data, and compare the result with Saved.
// Catalogue is shared by pointer among these objects. TearDown deletes the saved row before the
// base class closes down.
class IntLoadServer : public kvtest::FireServerTest {
protected:
  void SetUp() override {
    FireServerTest::SetUp();
    // A skip or a fatal failure in the base SetUp only returns from that function, so it has to be
    // checked here, or the code below would go on without a usable connection.
    if (IsSkipped() || HasFatalFailure()) return;
    Catalogue.items.resize(1);
    Catalogue.items[0].id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Catalogue.items[0].number = 0;
    Catalogue.item_count = 1;
    Saved.db = FDb.get();
    Saved.combustible_substances = &Catalogue;
    auto& p = Saved.params;
    // The apostrophe here, and the quotes, backslash and superscript in the first room's name,
    // must survive the SQL text of the save; the first test compares both names after loading.
    p.name = QStringLiteral("Склад O'Brien");
    p.combustible_substance_number = 0;
    p.max_calc_time_second = 120;
    p.begin_temperature = 20;
    p.lin_speed = 0.01;
    Saved.report_format_default(p.report_options);
    Saved.add_placements(2);
    for (int32_t i = 0; i < 2; ++i) {
      auto& room = Saved.placements[i];
      room.name = i == 0 ? QStringLiteral("Зал 'A' \\ ²") : QStringLiteral("Холл");
      room.width = 4;
      room.length = 5;
      room.height = 3;
      room.free_volume_percent = 80;
    }
    // The fire room is held by number, not by index, so it can be set only after add_placements
    // has numbered the rooms.
    p.fire_placement_number = Saved.placements[0].number;
    Saved.add_embrasures(2);
    for (int32_t e = 0; e < 2; ++e) {
      auto& o = Saved.embrasures[e];
      o.name = e == 0 ? QStringLiteral("Д1") : QStringLiteral("О1");
      o.width = 1;
      o.height = 2;
      o.level = 0;
      o.consumption_coeff = 0.64;
      o.placement1_number = Saved.placements[e].number;
      // The first opening joins rooms 0 and 1; the second leads from room 1 to -1, the street.
      o.placement2_number = e == 0 ? Saved.placements[1].number : -1;
    }
    // The room numbers set above become indices here, so this comes after the last change to rooms
    // and openings and before the save.
    Saved.update_links();
    ASSERT_TRUE(Saved.save()) << FBoxes.join('\n').toStdString();
  }
  void TearDown() override {
    // SetUp may have stopped before there was a connection or an id, and TearDown still runs then.
    if (FConn && !Saved.params.id.isEmpty())
      Scalar(("DELETE FROM sh_computing.tbl_kv_files WHERE id = '" + Saved.params.id + "'").toStdString());
    FireServerTest::TearDown();
  }
  // This name hides the base class's function, so the call has to be qualified.
  TFileChanges Stamps() { return FireServerTest::Stamps(Saved.params.id); }
  std::unique_ptr<Raraduru_int_model_calc> Make(const QString& folder) {
    auto calc = std::make_unique<Raraduru_int_model_calc>();
    calc->db = FDb.get();
    calc->combustible_substances = &Catalogue;
    calc->cache_folder = folder;
    return calc;
  }

  // Declared before Saved and so destroyed after it, which keeps Saved's pointer to it valid to
  // the end.
  Raraduru_combustible_substances Catalogue;
  Raraduru_int_model_calc Saved;
};

TEST_F(IntLoadServer, ComputedCalculationComesBackThenOpensFromTheCache) {
  ASSERT_TRUE(Saved.start_calc()) << FBoxes.join('\n').toStdString();
  // Taken after the calculation has run, so that the stamps belong to the stored results.
  const TFileChanges stamps = Stamps();

  auto calc = Make(Cache.path());
  ASSERT_TRUE(calc->load(Saved.params.id, true, stamps)) << FBoxes.join('\n').toStdString();
  EXPECT_TRUE(FBoxes.isEmpty());
  const int32_t status = calc->params.id_last_status;
  EXPECT_TRUE(status == 3 || status == 5) << status;
  EXPECT_EQ(calc->params.name, Saved.params.name);
  EXPECT_EQ(calc->params.combustible_substance_number, 0);
  ASSERT_EQ(calc->placement_count(), 2);
  EXPECT_EQ(calc->placements[0].name, Saved.placements[0].name);
  EXPECT_EQ(calc->params.fire_placement_number, calc->placements[0].number);
  ASSERT_EQ(calc->embrasure_count(), 2);
  EXPECT_EQ(calc->embrasures[0].placement2_number, calc->placements[1].number);
  EXPECT_EQ(calc->embrasures[1].placement2_number, -1);
  EXPECT_GT(calc->data_res_count(), 0);
  EXPECT_GT(calc->event_count(), 0);
  // The series has a row for second 0 as well: a fire time of 120 gives 121 rows, the last at
  // index 120.
  const int32_t seconds = calc->params.fire_time_second + 1;
  for (const auto& room : calc->placements) {
    ASSERT_EQ(room.data_count(), seconds);
    EXPECT_EQ(room.data[seconds - 1].fire_time_second, seconds - 1);
  }
  EXPECT_NEAR(calc->placements[0].data[0].temperature, 20.0, 1e-9);  // kelvin on the server

  // This spy has no answers to give, so the load below can succeed only from the files the first
  // load left in the folder.
  kvtest::LoadSpy no_server;
  auto again = Make(Cache.path());
  ASSERT_TRUE(again->load(Saved.params.id, true, stamps, no_server));
  EXPECT_EQ(no_server.opens, 0) << no_server.sent.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(again->data_res_count(), calc->data_res_count());
  EXPECT_EQ(again->placements[1].data_count(), seconds);
  // Compared exactly, without a tolerance: the cache must return the very double that the server
  // load produced.
  EXPECT_EQ(again->placements[1].data[seconds - 1].co, calc->placements[1].data[seconds - 1].co);
}

TEST_F(IntLoadServer, AnotherUsersCalculationIsNotFoundUntilShared) {
  const QString other = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // From here on the fixture's connection acts for a user who does not own the saved calculation.
  kvtest::BindLegacyDb(FDb.get(), other);
  auto calc = Make(Cache.path());
  EXPECT_FALSE(calc->load(Saved.params.id, false, Stamps()));
  EXPECT_EQ(FBoxes, QStringList{kv_load_not_found_text()});

  Scalar(("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user) VALUES ('" + Saved.params.id + "', '" +
          other + "')")
             .toStdString());
  // The message of the refused load is still in the list and would be printed with a failure of
  // the next one.
  FBoxes.clear();
  auto shared = Make(Cache.path());
  EXPECT_TRUE(shared->load(Saved.params.id, false, Stamps())) << FBoxes.join('\n').toStdString();
  EXPECT_EQ(shared->placement_count(), 2);
}

TEST_F(IntLoadServer, ADataFolderThatCannotBeWrittenStillLoads) {
  // A plain file takes the name that the cache path needs as a folder, so creating the folder
  // fails whatever rights the test runs with.
  QFile blocker(Cache.filePath(QStringLiteral("file")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  auto calc = Make(Cache.filePath(QStringLiteral("file/data")));  // no folder can be made there
  EXPECT_TRUE(calc->load(Saved.params.id, false, Stamps())) << FBoxes.join('\n').toStdString();
  // The failed cache write must not show the user a message either.
  EXPECT_TRUE(FBoxes.isEmpty());
  EXPECT_EQ(calc->placement_count(), 2);
}

}  // namespace int_load_server_test
