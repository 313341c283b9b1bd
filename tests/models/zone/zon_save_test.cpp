// The zone model's save text, report options, start and export; offline and against the
// stand-in server.

#include <gtest/gtest.h>

#include <QStringList>
#include <QUuid>

#include <utility>

#include "calc/kv_calculation.h"
#include "models/legacy/kv_test_pg_db.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/zone/u_rudoded_zon_model.h"

namespace zon_save_test {

// Checks the SQL and XML that a zone calculation builds for saving, starting, exporting and
// ordering reports, then performs the same operations on a server. Both fixtures start from the
// calculation built here: two rooms, one opening and a catalogue with one load. The text fixture
// replaces the global user and address with fixed values and collects the error boxes; the server
// fixture binds the calculation to the test connection and collects the error dialogs. The server
// test depends on its order: save, start, a refused second start, export, then the report orders.
void fill(Raraduru_zon_model_calc& calc, Raraduru_combustible_substances& catalogue, const QString& load_id) {
  catalogue.items.resize(1);
  catalogue.items[0].id = load_id;
  catalogue.items[0].number = 0;
  catalogue.item_count = 1;
  // The calculation keeps the catalogue's address, so the catalogue must stay alive while texts
  // are built.
  calc.substances = &catalogue;
  _RARADURU_ZON_MODEL_CALC_PARAMETR_& p = calc.param;
  p.name = QStringLiteral("Склад");
  p.combustible_substance_index = 0;
  p.max_calc_time_second = 1800;
  p.begin_temperature = 20;
  p.heat_loss_coeff = 0;  // sent as it is
  p.flame_height = 0.5;
  p.absorption_part = 0.25;
  p.lin_speed = 0.01;
  calc.report_format_default(p.report_format_record);
  calc.add_placements(2);
  for (int32_t i = 0; i < 2; ++i) {
    _RARADURU_ZON_MODEL_PLACEMENT_& r = calc.placements[i];
    r.id = i == 0 ? QUuid::createUuid().toString(QUuid::WithoutBraces) : QString();
    // The quote and the backslash force the escaped literal form in the save text, while the
    // second name needs plain quotes.
    r.name = i == 0 ? QStringLiteral("Зал 'A' \\ ²") : QStringLiteral("Холл");
    r.area = 20;
    r.height = 3;
    // 20 x 3 x 80 / 100 gives the 48 expected in the room's statement.
    r.free_volume_percent = 80;
    r.h_ofp_t2 = 2.5;
    r.ofp_t2 = -273.15;
  }
  // The fire room is named by its number, not by its index in the array.
  p.fire_placement_number = calc.placements[0].number;
  calc.add_embrasures(1);
  _RARADURU_ZON_MODEL_EMBRESURE_& o = calc.embrasures[0];
  o.name = QStringLiteral("Д1");
  o.square = 2;
  o.consumption_coeff = 0.64;
  o.level = 3;
  o.close_time = 0;
  o.placement1_number = calc.placements[0].number;
  // Linking comes last, when the rooms and the opening that refers to one of them by number are
  // both in place.
  calc.relink();
}

class ZonSaveText : public ::testing::Test {
protected:
  void SetUp() override {
    FUser = std::exchange(id_user, QStringLiteral("11111111-1111-1111-1111-111111111111"));
    FIp = std::exchange(ip, QStringLiteral("10.0.0.5"));
    // The setter hands back the previous handler, which TearDown needs. The new one captures this
    // fixture and must not outlive it.
    FBox = set_legacy_error_box([this](const QString& text) { Boxes << text; });
    fill(Calc, Catalogue, QStringLiteral("LOAD-1"));
  }
  void TearDown() override {
    id_user = FUser;
    ip = FIp;
    set_legacy_error_box(FBox);
  }
  Raraduru_zon_model_calc Calc;
  Raraduru_combustible_substances Catalogue;
  QStringList Boxes;

private:
  QString FUser, FIp;
  TLegacyErrorBox FBox;
};

// The ids are read after save_sql has run, so whatever the call fills in is part of the expected
// text.
TEST_F(ZonSaveText, WholeText) {
  const QString sql = Calc.save_sql();
  const _RARADURU_ZON_MODEL_CALC_PARAMETR_& p = Calc.param;
  const QString u = QStringLiteral("'11111111-1111-1111-1111-111111111111','10.0.0.5'");
  const QString id = QLatin1Char('\'') + p.id + QLatin1Char('\'');
  const QString ra = QLatin1Char('\'') + Calc.placements[0].id + QLatin1Char('\'');
  const QString rb = QLatin1Char('\'') + Calc.placements[1].id + QLatin1Char('\'');
  const QString o = QLatin1Char('\'') + Calc.embrasures[0].id + QLatin1Char('\'');
  // Inputs left unset are expected as NULL, while a zero that was set stays 0.
  QString expected =
      QStringLiteral("BEGIN;SELECT sh_computing_zone.fnw_calcs_iu(") +
      QStringList{u, id, "''", "'Склад'", "''", ra, "FALSE", "'LOAD-1'", "''",
                  QLatin1Char('\'') + Calc.report_format_to_xml(p.report_format_record) + QLatin1Char('\''), "NULL",
                  "NULL", "NULL", "NULL", "NULL", "20", "NULL", "0", "NULL", "NULL", "FALSE", "NULL", "1800", "NULL",
                  "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "0.5",
                  "0.25", "NULL", "NULL", "NULL", "NULL", "0.01", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL"}
          .join(',') +
      ");";
  for (const QString& room : {ra, rb}) {
    // Quote and backslash are both doubled inside an E'' literal; a name without a backslash or
    // quote gets ordinary quotes.
    const QString name = room == ra ? QStringLiteral("E'Зал ''A'' \\\\ ²'") : QStringLiteral("'Холл'");
    expected += QStringLiteral("SELECT sh_computing_zone.fnw_placement_iu(") +
                QStringList{u, room, id, name, "48", "NULL", "3", "NULL", "20", "NULL", "NULL", "NULL", "NULL", "NULL",
                            "20", "NULL", "NULL", "80", "2.5", "-273.15", "NULL", "NULL", "FALSE", "FALSE"}
                    .join(',') +
                ");";
  }
  // The second room was never given, so NULL follows the first room's id. The close time 0 is sent
  // as 0 and not as NULL.
  expected += QStringLiteral("SELECT sh_computing_zone.fnw_embrasure_iu(") +
              QStringList{u, o, id, ra, "NULL", "2", "NULL", "NULL", "3", "1", "NULL", "0", "NULL", "NULL", "NULL",
                          "NULL", "'Д1'"}
                  .join(',') +
              ");";
  // The whole save stands between BEGIN and COMMIT, so an error raised by one statement keeps the
  // earlier ones from being committed.
  expected += QStringLiteral("SELECT sh_computing_zone.fnw_placement_subgroup_iu(") + u + ',' + id +
              ");SELECT sh_computing_zone.fn_calcs_find_error(" + id + ");COMMIT;";
  EXPECT_EQ(sql, expected);
  EXPECT_TRUE(Boxes.isEmpty());
  // A second text from the same object keeps the id and first clears the calculation, which the
  // first text did not do.
  EXPECT_TRUE(Calc.save_sql().startsWith(QStringLiteral("BEGIN;SELECT sh_computing_zone.fnw_calc_clear_d(") + u +
                                         ',' + id + ");SELECT sh_computing_zone.fnw_calcs_iu("));

  // No room has number 99, so the save is refused: the text is empty and exactly one box is shown.
  Calc.param.fire_placement_number = 99;
  EXPECT_TRUE(Calc.save_sql().isEmpty());
  ASSERT_EQ(Boxes.size(), 1);
  EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("В действие отказано!")));
}

TEST_F(ZonSaveText, StartExportAndOrderTexts) {
  Calc.param.id = QStringLiteral("C-1");
  Calc.param.id_parent = QStringLiteral("F-1");
  Calc.param.name = QStringLiteral("Склад");
  EXPECT_EQ(Calc.start_sql(), QStringLiteral("SELECT sh_computing_zone.fn_calcs_start_u("
                                             "'11111111-1111-1111-1111-111111111111','10.0.0.5','C-1',NULL);"));
  // The export suffix goes inside the quoted name, so name and suffix form one literal.
  EXPECT_EQ(Calc.export_sql(), QStringLiteral("SELECT sh_computing_integral.fn_calc_export_zone_to_intmodel_i("
                                              "'11111111-1111-1111-1111-111111111111','10.0.0.5','C-1','F-1',"
                                              "'Склад (экспорт из зонной модели)')AS id"));
  // An apostrophe alone is enough to switch to the E'' form, and the suffix still ends up inside
  // it.
  Calc.param.name = QStringLiteral("O'B");
  EXPECT_TRUE(Calc.export_sql().endsWith(QStringLiteral(",E'O''B (экспорт из зонной модели)')AS id")));
  EXPECT_EQ(Calc.report_options_sql(), QStringLiteral("SELECT * FROM sh_systems.fnw_files_report_options_s('C-1');"));
  Calc.param.name = QStringLiteral("Склад");
  _RARADURU_ZON_MODEL_FILES_REPORT_OPTIONS order;
  Calc.report_format_default(order.format);
  order.filename = QStringLiteral("Отчёт");
  EXPECT_EQ(Calc.insert_report_options_sql(order),
            QStringLiteral("SELECT sh_systems.fn_files_report_options_i('11111111-1111-1111-1111-111111111111',"
                           "'10.0.0.5','C-1','TF_CALC_OFP_ZONE','") +
                Calc.report_format_to_xml(order.format) + QStringLiteral("','START','F-1','Отчёт',false);"));
}

// The title and the end second 1800 in the expected XML equal the name and the fire time set by
// fill.
TEST_F(ZonSaveText, ReportXmlDefaultsAndMissingSchema) {
  _RARADURU_ZON_MODEL_REPORT_FORMAT_ f;
  Calc.report_format_default(f);
  const QString xml = Calc.report_format_to_xml(f);
  EXPECT_EQ(xml, QStringLiteral(
                     "<model><includeCombustibleData>true</includeCombustibleData><showSchema>true</showSchema>"
                     "<sectionNumber>2.2.1</sectionNumber><sectionTitle>Склад</sectionTitle><fileFormat>DOCX"
                     "</fileFormat><tableStep>1</tableStep><methodicSection>true</methodicSection><startSecond>0"
                     "</startSecond><endSecond>1800</endSecond><useStartSecond>false</useStartSecond><useEndSecond>"
                     "false</useEndSecond><showCoChart>true</showCoChart><showCo2Chart>true</showCo2Chart>"
                     "<showO2Chart>true</showO2Chart><showHClChart>true</showHClChart><showTemperatureChart>true"
                     "</showTemperatureChart><showDmChart>true</showDmChart><showSmokeLevelChart>true"
                     "</showSmokeLevelChart><roomCountOnChart>5</roomCountOnChart><showPlacementsTable>AUTO"
                     "</showPlacementsTable><idsPlacementsTable></idsPlacementsTable><showPlacementsChart>ALL"
                     "</showPlacementsChart><idsPlacementsChart></idsPlacementsChart></model>"));
  _RARADURU_ZON_MODEL_REPORT_FORMAT_ empty;
  // An empty text is accepted, but a missing element does not mean the same for both flags: one
  // reads as false, the other as true.
  Calc.report_format_from_xml(QString(), empty);
  EXPECT_FALSE(empty.showSchema);
  EXPECT_TRUE(empty.showSmokeLevelChart);
  // The title imitates the closing of its own element and a second file format. Unless it is
  // escaped on writing, the title would be cut and DOC could be read as the format.
  f.sectionTitle = QStringLiteral("</sectionTitle><fileFormat>DOC</fileFormat>&");
  // 900 differs from the default 1800, so reading it back shows that the value came from the text.
  f.endSecond = 900;
  _RARADURU_ZON_MODEL_REPORT_FORMAT_ back;
  Calc.report_format_from_xml(Calc.report_format_to_xml(f), back);
  EXPECT_EQ(back.sectionTitle, f.sectionTitle);
  EXPECT_EQ(back.fileFormat, QStringLiteral("DOCX"));
  EXPECT_EQ(back.endSecond, 900);
}

class ZonServer : public kvtest::LegacyDbTest {
protected:
  void SetUp() override {
    kvtest::LegacyDbTest::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function alone, so it has to be
    // checked here before the connection is used.
    if (IsSkipped() || HasFatalFailure()) return;
    kvtest::BindLegacyDb(FDb.get(), id_user);
    fill(Calc, Catalogue, QUuid::createUuid().toString(QUuid::WithoutBraces));
    Calc.db = FDb.get();
    FPresenter = [this](const QString&, const QString& text) { Dialogs << text; };
    SetCalcErrorPresenter(FPresenter);
  }
  void TearDown() override {
    // The presenter captures this fixture, so it is removed before the fixture is destroyed.
    SetCalcErrorPresenter(nullptr);
    // Without a connection there is nothing to delete. The calculation's own id joins the list and
    // is passed over when nothing was saved.
    if (FConn)
      for (const QString& id : Made << Calc.param.id)
        if (!id.isEmpty()) Scalar(("DELETE FROM sh_computing.tbl_kv_files WHERE id = '" + id + "'").toStdString());
    // The base class goes last, since the deletions above still need its connection.
    kvtest::LegacyDbTest::TearDown();
  }
  Raraduru_zon_model_calc Calc;
  Raraduru_combustible_substances Catalogue;
  QStringList Made, Dialogs;
  TCalcErrorPresenter FPresenter;
};

TEST_F(ZonServer, SaveStartRefusedStartAndExport) {
  ASSERT_TRUE(Calc.save()) << FBoxes.join('\n').toStdString();
  const std::string id = Calc.param.id.toStdString();
  EXPECT_EQ(Scalar("SELECT name FROM sh_computing_zone.tbl_placements_c WHERE id = '" +
                   Calc.placements[0].id.toStdString() + "'"),
            Calc.placements[0].name.toStdString());
  EXPECT_EQ(Scalar("SELECT flame_height FROM sh_computing_zone.tbl_calcs_c WHERE id = '" + id + "'"), "0.5");
  // Saving again replaces the rooms: the count stays 2 and does not become 4.
  ASSERT_TRUE(Calc.save());
  EXPECT_EQ(Scalar("SELECT count(*) FROM sh_computing_zone.tbl_placements_c WHERE id_calc = '" + id + "'"), "2");

  ASSERT_TRUE(Calc.start_calc()) << Dialogs.join('\n').toStdString();
  EXPECT_EQ(Scalar("SELECT id_last_status FROM sh_computing.tbl_kv_files WHERE id = '" + id + "'"), "3");
  EXPECT_NE(Scalar("SELECT count(*) FROM sh_computing_zone.tbl_calc_data WHERE id_calc = '" + id + "'"), "0");
  // the refused start goes to the error dialog, not to a box
  EXPECT_FALSE(Calc.start_calc());
  // One dialog in total also shows that the first, successful start raised none.
  ASSERT_EQ(Dialogs.size(), 1);
  EXPECT_TRUE(Dialogs[0].contains(QStringLiteral("CALC_ALREADY_STARTED")));
  EXPECT_TRUE(FBoxes.isEmpty());

  const QString copy = Calc.export_to_int();
  ASSERT_FALSE(copy.isEmpty()) << FBoxes.join('\n').toStdString();
  // The copy is noted before the checks on it, so TearDown deletes it even when one of them fails.
  Made << copy;
  const std::string where = " FROM sh_computing.tbl_kv_files WHERE id = '" + copy.toStdString() + "'";
  EXPECT_EQ(Scalar("SELECT name" + where), "Склад (экспорт из зонной модели)");
  EXPECT_EQ(Scalar("SELECT i_id_file_type" + where), "1");
  // Both rooms must arrive in the integral model's own table under the id of the copy.
  EXPECT_EQ(Scalar("SELECT count(*) FROM sh_computing_integral.tbl_placements_c WHERE id_calc = '" +
                   copy.toStdString() + "'"),
            "2");

  // orders: made, listed, refused at the fourth
  _RARADURU_ZON_MODEL_FILES_REPORT_OPTIONS order;
  Calc.report_format_default(order.format);
  order.filename = QStringLiteral("Отчёт 'зона'");
  for (int i = 0; i < 3; ++i) {
    // Three orders are accepted and a fourth is refused, so the list is filled up to its limit
    // here.
    ASSERT_TRUE(Calc.insert_report_options(order)) << FBoxes.join('\n').toStdString();
    ASSERT_TRUE(Calc.load_report_options());
  }
  EXPECT_EQ(Calc.report_order_count(), 3);
  // The file name contains quotes and must come back from the server unchanged.
  EXPECT_EQ(Calc.report_orders[0].filename, order.filename);
  EXPECT_FALSE(Calc.insert_report_options(order));
  ASSERT_TRUE(Calc.delete_report_options(2));
  // The list is read again before counting, so the 2 reflects what the server holds after the
  // deletion.
  ASSERT_TRUE(Calc.load_report_options());
  EXPECT_EQ(Calc.report_order_count(), 2);
}

}  // namespace zon_save_test
