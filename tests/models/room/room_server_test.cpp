// The room model against the stand-in server: save and reload field for field, the
// error finder's refusal rolled back, a held start walked through its statuses, report
// orders, and the file operations that reach the model's rows.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QUuid>

#include "models/legacy/kv_test_pg_db.h"
#include "models/room/u_rudoded_6m_model.h"

namespace room_server_test {

// Drives the room model through saving, loading, starting and ordering reports against a test
// database, and checks the rows behind it with plain SQL. SetUp adds two catalogue loads under new
// ids and names and fills Calc; Fresh gives a second model on the same connection and cache
// folder, so what it shows did not come from Calc's memory. A load needs the file entry's change
// stamps, which ServerStamps reads just before the call. Ids of further file entries go into Made,
// and TearDown deletes them together with Calc's.
class RoomServer : public kvtest::LegacyDbTest {
protected:
  void SetUp() override {
    kvtest::LegacyDbTest::SetUp();
    // A GoogleTest skip or ASSERT only leaves the base SetUp, not this one, so without the check
    // the inserts below would run with no database ready.
    if (IsSkipped() || HasFatalFailure()) return;
    // the reads answer the session's user
    kvtest::BindLegacyDb(FDb.get(), id_user);
    // The tag keeps the catalogue names apart from rows of other runs. Petrol's Б sorts before
    // wood's Д, which is why a reloaded calculation lists index 1 first.
    const QString tag = QUuid::createUuid().toString(QUuid::WithoutBraces);
    for (int i = 0; i < 2; ++i) {
      Loads[i] = QUuid::createUuid().toString(QUuid::WithoutBraces);
      Names[i] = (i == 0 ? QStringLiteral("Дерево ") : QStringLiteral("Бензин ")) + tag;
    }
    // Petrol has no flame speed in the catalogue (NULL); the model holds the same state as -1,
    // which is what Fill gives it.
    Scalar(QStringLiteral("INSERT INTO sh_computing.tbl_combustible_substance_c (id, name, q, lin_speed, psi_ud, dm, "
                          "l_o2, l_co, l_co2, l_hcl, id_user_owner) VALUES ('%1', '%2', 13800000, 0.0108, 0.0145, 270, "
                          "1.03, 0.0022, 0.203, 0.014, '%5'), ('%3', '%4', 43600000, NULL, 0.059, 256, 3.35, 0.0311, "
                          "2.8, 0, '%5')")
               .arg(Loads[0], Names[0], Loads[1], Names[1], id_user)
               .toStdString());
    Calc.db = FDb.get();
    Calc.cache_folder = FCache.path();
    Fill(Calc);
  }
  void TearDown() override {
    // GoogleTest calls TearDown even after a skipped SetUp, when there is no connection to delete
    // through.
    if (FConn) {
      // Calc's id joins the list only here because save makes it during the test; it is still
      // empty if no save got that far. Deleting the file entry takes the calculation's own rows
      // with it.
      for (const QString& id : Made << Calc.params.id)
        if (!id.isEmpty()) Scalar(("DELETE FROM sh_computing.tbl_kv_files WHERE id = '" + id + "'").toStdString());
      // The name is matched besides the ids because the copy test adds a second catalogue row
      // under Names[0] and does not keep its id.
      Scalar(QStringLiteral("DELETE FROM sh_computing.tbl_combustible_substance_c WHERE id IN ('%1', '%2') OR "
                            "name = '%3'")
                 .arg(Loads[0], Loads[1], Names[0])
                 .toStdString());
    }
    // The base goes last, since the deletes above still need its connection.
    kvtest::LegacyDbTest::TearDown();
  }

  void Fill(Raraduru_6m_model_calc& c) {
    auto& p = c.params;
    // The apostrophe and the backslash both need escaping in an SQL literal, so a wrong escape
    // shows up when the name is compared after the reload.
    p.name = QStringLiteral("Кладовая O'Brien \\ <x>");
    p.description = QStringLiteral("Заметка 'в кавычках'");
    p.after_calc_mode = QStringLiteral("NONE");
    p.is_rectangular = true;
    p.width = 4;
    p.length = 5;
    p.height = 3;
    p.free_volume_percent = 80;
    p.free_volume = 1;  // the load recomputes it
    p.work_zone_level = 1.7;
    p.platform_height = 0;
    p.level_difference = 0;
    p.start_illumination = 50;
    p.begin_temperature = 38;
    p.heat_loss_coeff = 0.55;
    p.specific_heat_isobaric_flue_gas = 1003.4;
    p.reflection_coeff = 0.3;
    p.max_smoke_visibility_distance = 20;
    p.fire_type_radial = false;
    p.fire_zone = 2;
    p.spill_square = 6;
    p.calc_work_zone = 1;
    p.fire_extinguishing_device = true;
    p.report_options.fileFormat = QStringLiteral("PDF");
    for (int i = 0; i < 2; ++i) {
      auto& load = c.loads[c.loads.add(1)];
      load.id = Loads[i];
      load.name = Names[i];
      load.q = i == 0 ? 13800000 : 43600000;
      load.lin_speed = i == 0 ? 0.0108 : -1;
      load.psi_ud = i == 0 ? 0.0145 : 0.059;
      load.dm = 270;
      load.l_o2 = 1.03;
      load.l_co = 0.0022;
      load.l_co2 = 0.203;
      load.l_hcl = i == 0 ? 0.014 : 0;
    }
  }
  std::string Of(const QString& sql) { return Scalar(sql.arg(Calc.params.id).toStdString()); }
  // Just the calculation and report stamps are filled, first and fourth in the list; the other
  // three stay empty. A NULL stamp is turned into an empty string.
  TFileChanges ServerStamps(const QString& id) {
    const std::string where = " FROM sh_computing.tbl_kv_files WHERE id = '" + id.toStdString() + "'";
    return {QString::fromStdString(Scalar("SELECT coalesce(time_change_calc::text, '')" + where)), QString(), QString(),
            QString::fromStdString(Scalar("SELECT coalesce(time_change_report::text, '')" + where)), QString()};
  }
  // The model borrows the connection from FDb, so it must not be used after the fixture is torn
  // down.
  std::unique_ptr<Raraduru_6m_model_calc> Fresh() {
    auto c = std::make_unique<Raraduru_6m_model_calc>();
    c->db = FDb.get();
    c->cache_folder = FCache.path();
    return c;
  }

  QString Loads[2];
  QString Names[2];
  Raraduru_6m_model_calc Calc;
  QStringList Made;
  QTemporaryDir FCache;
};

TEST_F(RoomServer, NewCalculationSavesAndReloadsFieldForField) {
  ASSERT_TRUE(Calc.save()) << FBoxes.join('\n').toStdString();
  EXPECT_TRUE(FBoxes.isEmpty());
  // 32 hex digits and 4 hyphens: a GUID without braces, made by the save.
  EXPECT_EQ(Calc.params.id.size(), 36);
  EXPECT_EQ(Of("SELECT name FROM sh_computing.tbl_kv_files WHERE id = '%1'"), Calc.params.name.toStdString());
  EXPECT_EQ(Of("SELECT i_id_file_type FROM sh_computing.tbl_kv_files WHERE id = '%1'"), "4");

  auto back = Fresh();
  ASSERT_TRUE(back->load(Calc.params.id, ServerStamps(Calc.params.id))) << FBoxes.join('\n').toStdString();
  const auto& a = Calc.params;
  const auto& b = back->params;
  EXPECT_EQ(b.name, a.name);
  EXPECT_EQ(b.description, a.description);
  EXPECT_EQ(b.after_calc_mode, a.after_calc_mode);
  EXPECT_EQ(b.report_format, a.report_format);
  EXPECT_EQ(b.report_options.fileFormat, QStringLiteral("PDF"));
  // Exact comparison on purpose: the numbers must survive the trip through SQL text unrounded.
  // free_volume is left out because Fill sends 1 and the load works out 4 × 5 × 3 × 80 % = 48.
  for (const auto member :
       {&_RARADURU_6M_MODEL_CALC_PARAMETR_::width, &_RARADURU_6M_MODEL_CALC_PARAMETR_::length,
        &_RARADURU_6M_MODEL_CALC_PARAMETR_::height, &_RARADURU_6M_MODEL_CALC_PARAMETR_::free_volume_percent,
        &_RARADURU_6M_MODEL_CALC_PARAMETR_::work_zone_level, &_RARADURU_6M_MODEL_CALC_PARAMETR_::platform_height,
        &_RARADURU_6M_MODEL_CALC_PARAMETR_::level_difference, &_RARADURU_6M_MODEL_CALC_PARAMETR_::start_illumination,
        &_RARADURU_6M_MODEL_CALC_PARAMETR_::begin_temperature, &_RARADURU_6M_MODEL_CALC_PARAMETR_::heat_loss_coeff,
        &_RARADURU_6M_MODEL_CALC_PARAMETR_::specific_heat_isobaric_flue_gas,
        &_RARADURU_6M_MODEL_CALC_PARAMETR_::reflection_coeff,
        &_RARADURU_6M_MODEL_CALC_PARAMETR_::max_smoke_visibility_distance,
        &_RARADURU_6M_MODEL_CALC_PARAMETR_::fire_zone, &_RARADURU_6M_MODEL_CALC_PARAMETR_::spill_square})
    EXPECT_EQ(b.*member, a.*member);
  EXPECT_DOUBLE_EQ(b.free_volume, 48.0);
  EXPECT_EQ(b.calc_work_zone, 1);
  EXPECT_FALSE(b.fire_type_radial);
  EXPECT_TRUE(b.fire_extinguishing_device);
  EXPECT_TRUE(b.is_rectangular);
  // -1 stands for a calculation that has not been started.
  EXPECT_EQ(b.id_last_status, -1);
  ASSERT_EQ(back->loads.count(), 2);
  EXPECT_EQ(back->loads[0].name, Names[1]);  // by name
  EXPECT_EQ(back->loads[0].lin_speed, -1);   // the spill
  EXPECT_EQ(back->loads[1].q, 13800000);
  EXPECT_EQ(back->results.count(), 0);

  // the keywords in lower case
  Scalar(("UPDATE sh_computing_crit_time_6m.tbl_calcs_s SET fire_type = 'radial', calc_work_zone = 'calculate' "
          "WHERE id = '" + Calc.params.id + "'").toStdString());
  // The UPDATE above went past the model, so the stamp is moved by hand and the second load is
  // given a different one from the first.
  Scalar(("UPDATE sh_computing.tbl_kv_files SET time_change_calc = clock_timestamp() WHERE id = '" + Calc.params.id +
          "'").toStdString());
  ASSERT_TRUE(back->load(Calc.params.id, ServerStamps(Calc.params.id)));
  // The fire type is recognised in lower case too, while a lower-case 'calculate' is not taken for
  // mode 2 and reads as 0.
  EXPECT_TRUE(back->params.fire_type_radial);
  EXPECT_EQ(back->params.calc_work_zone, 0);

  // saved again: cleared and written, the name travels through the file entry
  Calc.loads.remove(1);
  // One load row must be left, not two or three: a repeated save clears the earlier rows before it
  // writes the remaining load.
  ASSERT_TRUE(Calc.save()) << FBoxes.join('\n').toStdString();
  EXPECT_EQ(Of("SELECT count(*) FROM sh_computing_crit_time_6m.tbl_calc_cs_s WHERE id_calc = '%1'"), "1");
}

TEST_F(RoomServer, ErrorFinderRefusalRollsBack) {
  ASSERT_TRUE(Calc.save());
  const std::string before = Of("SELECT width FROM sh_computing_crit_time_6m.tbl_calcs_s WHERE id = '%1'");
  // Width 7 breaks no rule checked here, so finding the old width afterwards shows that the whole
  // transaction was undone and not just the height refused. validate is not called, which lets 6.5
  // reach the server's check.
  Calc.params.width = 7;
  Calc.params.height = 6.5;  // the server refuses above 6 m
  EXPECT_FALSE(Calc.save());
  ASSERT_EQ(FBoxes.size(), 1);
  EXPECT_TRUE(FBoxes[0].contains(QStringLiteral("CALC_HEIGHT"))) << FBoxes[0].toStdString();
  EXPECT_EQ(Of("SELECT width FROM sh_computing_crit_time_6m.tbl_calcs_s WHERE id = '%1'"), before);
  // The refused save had also cleared and rewritten the loads; after the rollback the first save's
  // two rows stand, neither lost nor doubled.
  EXPECT_EQ(Of("SELECT count(*) FROM sh_computing_crit_time_6m.tbl_calc_cs_s WHERE id_calc = '%1'"), "2");
}

TEST_F(RoomServer, HeldStartWalksItsStatusesWithResults) {
  Calc.compute_free_volume();  // the stand-in computes from the volume sent
  ASSERT_TRUE(Calc.save());
  Scalar(("INSERT INTO sh_computing.tbl_stub_calc_hold (id_calc) VALUES ('" + Calc.params.id + "')").toStdString());
  ASSERT_TRUE(Calc.start_calc()) << FBoxes.join('\n').toStdString();
  QString stamp;
  // The start itself leaves status 1; 7 and 3 are set through the server's function. Results
  // appear with 3 alone, one for each of the two loads.
  for (const int status : {1, 7, 3}) {
    SCOPED_TRACE(status);
    if (status != 1)
      Scalar(QStringLiteral("SELECT sh_computing.fn_kv_calc_set_status('%1', %2)").arg(Calc.params.id).arg(status)
                 .toStdString());
    const TFileChanges stamps = ServerStamps(Calc.params.id);
    // stamp begins empty, so the first pass only proves that a stamp exists; the later ones
    // compare it with the status before.
    EXPECT_NE(stamps.Calc, stamp);  // every move of the status moves the inputs' stamp
    stamp = stamps.Calc;
    ASSERT_TRUE(Calc.load(Calc.params.id, stamps)) << FBoxes.join('\n').toStdString();
    EXPECT_EQ(Calc.params.id_last_status, status);
    EXPECT_EQ(Calc.results.count(), status == 3 ? 2 : 0);
  }
  // Works on the results that the last pass loaded at status 3, so it has to come after the loop.
  Calc.analyse_results();
  EXPECT_EQ(Calc.results.critical_load_id, Loads[1]);  // petrol burns faster
  EXPECT_EQ(Calc.results.critical_factor, 1);          // visibility first
  EXPECT_DOUBLE_EQ(Calc.results.critical_time, 4.5);
  EXPECT_FALSE(Of("SELECT time_change_res FROM sh_computing.tbl_kv_files WHERE id = '%1'").empty());

  // orders: listed, refused at the fourth, deleted
  _RARADURU_6M_MODEL_FILES_REPORT_OPTIONS order;
  Calc.report_format_default(order.format);
  for (int i = 0; i < 3; ++i) {
    order.filename = QStringLiteral("Отчёт '%1'").arg(i);
    ASSERT_TRUE(Calc.insert_report_options(order)) << FBoxes.join('\n').toStdString();
    ASSERT_TRUE(Calc.load_report_options());
  }
  ASSERT_EQ(Calc.reports.count(), 3);
  // orders placed within one second share their stamp: the server's order among them is open
  QStringList names;
  for (int i = 0; i < Calc.reports.count(); ++i) names << Calc.reports[i].filename;
  names.sort();
  EXPECT_EQ(names, (QStringList{QStringLiteral("Отчёт '0'"), QStringLiteral("Отчёт '1'"), QStringLiteral("Отчёт '2'")}));
  // Ten characters of date, a separator and eight of time: there is no fraction of a second, hence
  // the ties mentioned above.
  EXPECT_EQ(Calc.reports[0].oper_date.size(), 19);
  EXPECT_FALSE(Calc.insert_report_options(order));
  ASSERT_EQ(FBoxes.size(), 1);
  EXPECT_TRUE(FBoxes[0].startsWith(QStringLiteral("В действие отказано!")));
  ASSERT_TRUE(Calc.delete_report_options(0));
  // The list is fetched again, so the count shows the order gone on the server and not just from
  // the model's list.
  ASSERT_TRUE(Calc.load_report_options());
  EXPECT_EQ(Calc.reports.count(), 2);
}

TEST_F(RoomServer, CopyTakesTheLoadsAndDeleteLeavesNoRow) {
  const std::string folder = Scalar(
      ("INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type) VALUES (gen_random_uuid(), '" +
       id_user + "', 'Папка', 0) RETURNING id").toStdString());
  // Noted at once, so TearDown removes the folder even if a later ASSERT ends the test.
  Made << QString::fromStdString(folder);
  Calc.params.id_parent = QString::fromStdString(folder);
  ASSERT_TRUE(Calc.save()) << FBoxes.join('\n').toStdString();
  // Started with no hold row, unlike the test above: the copy must come out not started and
  // without results although its source has been run.
  ASSERT_TRUE(Calc.start_calc());
  const std::string copy = Scalar("SELECT sh_computing.fnw_files_copy('" + id_user.toStdString() + "', '127.0.0.1', '" +
                                  Calc.params.id.toStdString() + "', 4, '" + folder + "', 'Копия')");
  Made << QString::fromStdString(copy);
  auto c = Fresh();
  // The id is passed in upper case, the form the save makes, while PostgreSQL prints a uuid in
  // lower case; the load must find the row all the same.
  ASSERT_TRUE(c->load(QString::fromStdString(copy).toUpper(), ServerStamps(QString::fromStdString(copy))))
      << FBoxes.join('\n').toStdString();
  EXPECT_EQ(c->params.name, QStringLiteral("Копия"));
  EXPECT_EQ(c->params.id_last_status, -1);
  EXPECT_EQ(c->loads.count(), 2);
  EXPECT_EQ(c->results.count(), 0);
  EXPECT_EQ(Scalar("SELECT count(*) FROM sh_computing_crit_time_6m.tbl_calc_cs_s WHERE id_calc = '" + copy +
                   "' AND time_temperature IS NOT NULL"),
            "0");

  // a catalogue load deleted: the run calculation keeps its own, the copy loses it
  Scalar(QStringLiteral("SELECT sh_computing.fn_combustible_substance_d('%1', '127.0.0.1', '%2')")
             .arg(id_user, Loads[0])
             .toStdString());
  // The catalogue row is still in the table after the delete, only marked with oper_type 3.
  EXPECT_EQ(Scalar(QStringLiteral("SELECT oper_type FROM sh_computing.tbl_combustible_substance_c WHERE id = '%1'")
                       .arg(Loads[0])
                       .toStdString()),
            "3");
  // its name is free again
  Scalar(QStringLiteral("SELECT sh_computing.fn_combustible_substance_i('%1', '127.0.0.1', '%2', 1, 1, 1, 1, 1, 1, 1, "
                        "1, '')")
             .arg(id_user, Names[0])
             .toStdString());
  // Both entries get new stamps, so the two loads below are given stamps later than the catalogue
  // delete.
  Scalar(("UPDATE sh_computing.tbl_kv_files SET time_change_calc = clock_timestamp() WHERE id IN ('" + copy + "', '" +
          Calc.params.id.toStdString() + "')"));
  ASSERT_TRUE(c->load(c->params.id, ServerStamps(QString::fromStdString(copy))));
  EXPECT_EQ(c->loads.count(), 1);
  auto run = Fresh();
  ASSERT_TRUE(run->load(Calc.params.id, ServerStamps(Calc.params.id)));
  EXPECT_EQ(run->loads.count(), 2);

  // Only the file entry is deleted here; the calculation and its load rows must go with it.
  // TearDown's delete of the same id then matches no row.
  Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id = '" + copy + "'");
  EXPECT_EQ(Scalar("SELECT count(*) FROM sh_computing_crit_time_6m.tbl_calcs_s WHERE id = '" + copy + "'"), "0");
  EXPECT_EQ(Scalar("SELECT count(*) FROM sh_computing_crit_time_6m.tbl_calc_cs_s WHERE id_calc = '" + copy + "'"), "0");
}

TEST_F(RoomServer, AnotherUsersCalculationIsNotFound) {
  ASSERT_TRUE(Calc.save());
  const QString stranger = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // Bound only after the save, so the calculation belongs to id_user while the reads now ask for
  // the stranger. ServerStamps selects by id alone, so the refusal comes from the load itself.
  kvtest::BindLegacyDb(FDb.get(), stranger);
  auto other = Fresh();
  EXPECT_FALSE(other->load(Calc.params.id, ServerStamps(Calc.params.id)));
  ASSERT_EQ(FBoxes.size(), 1);
  EXPECT_TRUE(FBoxes[0].startsWith(QStringLiteral("Ошибка! Расчёт не найден")));
}

}  // namespace room_server_test
