// The integral model against the stand-in server: save, a refusal of the error finder,
// report orders, start and the export into the zone model.

#include <gtest/gtest.h>

#include <QUuid>

#include "models/integral/u_rudoded_int_model.h"
#include "models/legacy/kv_test_pg_db.h"
#include "models/legacy/u_j_combustible_substances.h"

namespace int_save_server_test {

// Runs the integral calculation's save, report orders, start and export against a test database,
// and checks the returned values, the messages collected in FBoxes and the rows read back with
// SQL. SetUp builds one complete calculation with a single-item catalogue, two rooms and an
// opening between them. Tests that look at stored rows save first, because Calc.params.id is the
// key for their queries. TearDown uses the same id, together with those gathered in Made, to
// delete what was stored.
class IntServer : public kvtest::LegacyDbTest {
protected:
  void SetUp() override {
    kvtest::LegacyDbTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so this one has
    // to stop as well before it uses FDb.
    if (IsSkipped() || HasFatalFailure()) return;
    // the order list is read for the session's user
    kvtest::BindLegacyDb(FDb.get(), id_user);
    // The catalogue is filled by hand, so item_count must agree with the size of items, and the
    // item's number 0 is what combustible_substance_number refers to below.
    Catalogue.items.resize(1);
    Catalogue.items[0].id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Catalogue.items[0].number = 0;
    Catalogue.item_count = 1;
    Calc.db = FDb.get();
    Calc.combustible_substances = &Catalogue;
    _RARADURU_INT_MODEL_CALC_PARAMETR_& p = Calc.params;
    p.name = Name;
    p.combustible_substance_number = 0;
    p.max_calc_time_second = 1800;
    p.begin_temperature = 20;
    p.lin_speed = 0.01;
    Calc.report_format_default(p.report_options);
    Calc.add_placements(2);
    for (int32_t i = 0; i < 2; ++i) {
      // The quote, backslash, angle brackets and non-ASCII character check that a name reaches the
      // table unchanged through the SQL text.
      Calc.placements[i].name = i == 0 ? QStringLiteral("Зал 'A' \\ <b> ²") : QStringLiteral("Холл");
      Calc.placements[i].width = 4;
      Calc.placements[i].length = 5;
      Calc.placements[i].height = 3;
      Calc.placements[i].free_volume_percent = 80;
    }
    // The fire room is given by its number, not its index, so the rooms have to be added first.
    p.fire_placement_number = Calc.placements[0].number;
    Calc.add_embrasures(1);
    Calc.embrasures[0].name = QStringLiteral("Д1");
    Calc.embrasures[0].width = 1;
    Calc.embrasures[0].height = 2;
    Calc.embrasures[0].level = 0;
    Calc.embrasures[0].consumption_coeff = 0.64;
    Calc.embrasures[0].placement1_number = Calc.placements[0].number;
    Calc.embrasures[0].placement2_number = Calc.placements[1].number;
    Calc.update_links();
  }
  void TearDown() override {
    // With no connection or no saved calculation there is nothing to delete. The stream operator
    // appends the main id to Made and returns the list, so one loop covers the extra calculations
    // too. It runs before the base TearDown because Scalar still needs the connection.
    if (FConn && !Calc.params.id.isEmpty())
      for (const QString& id : Made << Calc.params.id) Scalar(("DELETE FROM sh_computing.tbl_kv_files WHERE id = '" + id + "'").toStdString());
    kvtest::LegacyDbTest::TearDown();
  }
  // Puts the calculation's id in place of %1 and returns the single value as text, which is why
  // counts are compared with strings such as "2".
  std::string Of(const QString& sql) { return Scalar(sql.arg(Calc.params.id).toStdString()); }

  const QString Name = QStringLiteral("Склад O'Brien \\ <x> ²");
  Raraduru_int_model_calc Calc;
  Raraduru_combustible_substances Catalogue;
  QStringList Made;
};

TEST_F(IntServer, SaveNewThenAgainKeepsIdsAndTexts) {
  ASSERT_TRUE(Calc.save()) << FBoxes.join('\n').toStdString();
  EXPECT_TRUE(FBoxes.isEmpty());
  const QString room = Calc.placements[0].id;
  EXPECT_EQ(Of("SELECT name FROM sh_computing.tbl_kv_files WHERE id = '%1'"), Name.toStdString());
  EXPECT_EQ(Of("SELECT count(*) FROM sh_computing_integral.tbl_placements_c WHERE id_calc = '%1'"), "2");
  EXPECT_EQ(Scalar(("SELECT name FROM sh_computing_integral.tbl_placements_c WHERE id = '" + room + "'").toStdString()),
            Calc.placements[0].name.toStdString());
  // PostgreSQL prints a uuid in lower case, so the id held here is lowered before comparing.
  EXPECT_EQ(Of("SELECT id_fire_placement::text FROM sh_computing_integral.tbl_calcs_c WHERE id = '%1'"),
            room.toLower().toStdString());

  // cleared and written again under the same ids
  Calc.placements[1].height = 4;
  ASSERT_TRUE(Calc.save()) << FBoxes.join('\n').toStdString();
  EXPECT_EQ(Calc.placements[0].id, room);
  EXPECT_EQ(Of("SELECT count(*) FROM sh_computing_integral.tbl_placements_c WHERE id_calc = '%1'"), "2");
  EXPECT_EQ(Of("SELECT count(*) FROM sh_computing_integral.tbl_embrasures_c WHERE id_calc = '%1'"), "1");
  // 3 for the first room plus the new 4 for the second.
  EXPECT_EQ(Of("SELECT sum(height) FROM sh_computing_integral.tbl_placements_c WHERE id_calc = '%1'"), "7");

  // the error finder refuses (a load without an id): rolled back, its text shown
  Calc.placements[1].height = 5;
  // Calc holds a pointer to this catalogue, so the next save sees the load without its id.
  Catalogue.items[0].id.clear();
  EXPECT_FALSE(Calc.save());
  ASSERT_EQ(FBoxes.size(), 1);
  EXPECT_TRUE(FBoxes[0].contains(QStringLiteral("CALC_COMBUSTIBLE_SUBSTANCE"))) << FBoxes[0].toStdString();
  EXPECT_TRUE(FBoxes[0].contains(QStringLiteral("не задана пожарная нагрузка")));
  // Had the refused save left its height of 5 behind, the sum would be 8.
  EXPECT_EQ(Of("SELECT sum(height) FROM sh_computing_integral.tbl_placements_c WHERE id_calc = '%1'"), "7");
}

TEST_F(IntServer, OrdersMadeListedRefusedDeleted) {
  ASSERT_TRUE(Calc.save());
  ASSERT_TRUE(Calc.load_report_options());
  EXPECT_EQ(Calc.report_count(), 0);
  _RARADURU_INT_MODEL_FILES_REPORT_OPTIONS order;
  Calc.report_format_default(order.report_options);
  order.report_options.sectionTitle = QStringLiteral("Раздел <1> & 'кавычки'");
  for (int i = 0; i < 3; ++i) {
    order.filename = QStringLiteral("Отчёт '%1' \\").arg(i);
    // Only the middle order asks for mail, so a flag that is lost or stuck at one value is noticed
    // in the listing.
    order.send_email = i == 1;
    ASSERT_TRUE(Calc.insert_report_options(order)) << FBoxes.join('\n').toStdString();
    ASSERT_TRUE(Calc.load_report_options());
  }
  ASSERT_EQ(Calc.report_count(), 3);
  for (int i = 0; i < 3; ++i) {
    const _RARADURU_INT_MODEL_FILES_REPORT_OPTIONS& o = Calc.reports[i];
    EXPECT_EQ(o.filename, QStringLiteral("Отчёт '%1' \\").arg(i));
    EXPECT_EQ(o.report_options.sectionTitle, order.report_options.sectionTitle);
    // A date and time to the whole second has 19 characters: 14 digits and 5 separators.
    EXPECT_EQ(o.oper_date.size(), 19) << o.oper_date.toStdString();
    EXPECT_EQ(o.send_email, i == 1);
    EXPECT_FALSE(o.status_text.isEmpty()) << o.status.toStdString();
  }
  EXPECT_EQ(Calc.loaded_changes.Report, Calc.server_changes.Report);

  // the fourth: refused here, and by the server when the list here is stale
  EXPECT_FALSE(Calc.insert_report_options(order));
  ASSERT_EQ(FBoxes.size(), 1);
  EXPECT_TRUE(FBoxes[0].startsWith(QStringLiteral("В действие отказано!")));
  // Emptying the local list gets past the refusal made here, so the order reaches the server and
  // its own limit answers.
  Calc.clear_reports();
  EXPECT_FALSE(Calc.insert_report_options(order));
  ASSERT_EQ(FBoxes.size(), 2);
  EXPECT_TRUE(FBoxes[1].contains(QStringLiteral("TOO_MANY_REPORTS"))) << FBoxes[1].toStdString();

  // Deleting takes an index into the reports list, which was just emptied, so it is read again
  // first. The id is copied before the later reload replaces the list.
  ASSERT_TRUE(Calc.load_report_options());
  const QString gone = Calc.reports[0].id;
  ASSERT_TRUE(Calc.delete_report_options(0));
  ASSERT_TRUE(Calc.load_report_options());
  ASSERT_EQ(Calc.report_count(), 2);
  EXPECT_NE(Calc.reports[0].id, gone);
}

TEST_F(IntServer, StartFillsResultsOrStaysQueuedWhenHeld) {
  ASSERT_TRUE(Calc.save());
  // The stamp may be NULL before the first start; coalesce turns that into an empty text that can
  // be compared with the later one.
  const std::string before = Of("SELECT coalesce(time_change_res::text, '') FROM sh_computing.tbl_kv_files WHERE id = '%1'");
  ASSERT_TRUE(Calc.start_calc()) << FBoxes.join('\n').toStdString();
  EXPECT_EQ(Of("SELECT id_last_status FROM sh_computing.tbl_kv_files WHERE id = '%1'"), "3");
  EXPECT_NE(Of("SELECT count(*) FROM sh_computing_integral.tbl_calc_data_res WHERE id_calc = '%1'"), "0");
  EXPECT_NE(Of("SELECT coalesce(time_change_res::text, '') FROM sh_computing.tbl_kv_files WHERE id = '%1'"), before);
  // a second start is refused with the server's text
  EXPECT_FALSE(Calc.start_calc());
  ASSERT_EQ(FBoxes.size(), 1);
  EXPECT_TRUE(FBoxes[0].contains(QStringLiteral("CALC_ALREADY_STARTED")));

  Raraduru_int_model_calc held;
  held.db = FDb.get();
  held.combustible_substances = &Catalogue;
  held.params.name = QStringLiteral("Удержанный");
  held.add_placements(1);
  held.placements[0].height = 3;
  held.placements[0].area = 10;
  held.placements[0].free_volume_percent = 80;
  held.params.fire_placement_number = held.placements[0].number;
  held.params.combustible_substance_number = 0;
  ASSERT_TRUE(held.save());
  // Noted straight after the save, so TearDown removes this calculation even if a later assertion
  // ends the test.
  Made << held.params.id;
  // The hold row needs the saved id and has to be there before the start. Starting still succeeds,
  // but the status ends at 1 instead of the 3 seen above.
  Scalar(("INSERT INTO sh_computing.tbl_stub_calc_hold (id_calc) VALUES ('" + held.params.id + "')").toStdString());
  ASSERT_TRUE(held.start_calc());
  EXPECT_EQ(Scalar(("SELECT id_last_status FROM sh_computing.tbl_kv_files WHERE id = '" + held.params.id + "'").toStdString()), "1");
}

TEST_F(IntServer, ExportMakesAZoneCalculationInTheFolder) {
  ASSERT_TRUE(Calc.save());
  const QString id = Calc.export_to_zon();
  ASSERT_FALSE(id.isEmpty()) << FBoxes.join('\n').toStdString();
  Made << id;
  const std::string where = " FROM sh_computing.tbl_kv_files WHERE id = '" + id.toStdString() + "'";
  EXPECT_EQ(Scalar("SELECT name" + where), (Name + QStringLiteral(" (экспорт из интегральной модели)")).toStdString());
  EXPECT_EQ(Scalar("SELECT i_id_file_type" + where), "2");
  // Both sides use coalesce, so a calculation without a parent folder compares as equal empty
  // texts.
  EXPECT_EQ(Scalar("SELECT coalesce(id_parent::text, '')" + where), Of("SELECT coalesce(id_parent::text, '') FROM sh_computing.tbl_kv_files WHERE id = '%1'"));
  EXPECT_EQ(Scalar("SELECT count(*) FROM sh_computing_zone.tbl_placements_c WHERE id_calc = '" + id.toStdString() + "'"), "2");
  EXPECT_TRUE(FBoxes.isEmpty());
}

TEST_F(IntServer, NullIdGivesEmptyTextWithoutMessage) {
  ASSERT_TRUE(Calc.save());
  // a stand-in answering NULL, never committed: it ends with the statement's connection
  kvtest::PointAtTestServer(FDb.get(), FParams.AsOwner());
  // The replacement needs the owner's rights and the same argument types as the existing function.
  // Other types would add an overload beside it, and the export could still call the original.
  FDb->set_startup_sql(QStringLiteral(
      "BEGIN; CREATE OR REPLACE FUNCTION sh_computing_zone.fn_calc_import_from_intmodel_i("
      "p_oper_id_user uuid, p_oper_ip inet, p_id uuid, p_id_parent text, p_name text) "
      "RETURNS uuid LANGUAGE sql AS 'SELECT NULL::uuid';"));
  // An empty id with no message sets this apart from a failed call, such as the export without a
  // connection in the next test.
  EXPECT_TRUE(Calc.export_to_zon().isEmpty());
  EXPECT_TRUE(FBoxes.isEmpty()) << FBoxes.join('\n').toStdString();
}

TEST_F(IntServer, NoConnectionShowsItsText) {
  // The changed port makes connecting fail, and the three calls leave three messages in total.
  // Nothing was saved, so TearDown has no row to delete.
  FDb->set_port(QStringLiteral("1"));
  EXPECT_FALSE(Calc.start_calc());
  EXPECT_TRUE(Calc.export_to_zon().isEmpty());
  EXPECT_FALSE(Calc.load_report_options());
  EXPECT_EQ(FBoxes.size(), 3);
}

}  // namespace int_save_server_test
