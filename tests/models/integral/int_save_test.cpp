// The integral model's save text, whole, and the refusals before anything is sent.

#include <gtest/gtest.h>

#include <QStringList>

#include <utility>

#include "core/kv_guid.h"
#include "models/integral/u_rudoded_int_model.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/legacy/u_j_functions.h"

namespace int_save_test {

// Pins the whole SQL text that save_sql returns for a small calculation, character by character,
// and the cases in which it returns nothing. Fill builds the calculation with values chosen so
// that one text shows kept, dropped and replaced ones. save_sql gives an id to whatever has none
// and stores it in the calculation, and Expected reads those ids back to compose its text, so it
// must run after the first save_sql. The user id, the address and the error box are global: SetUp
// swaps them and TearDown puts them back.
constexpr double kNull = legacy_null_double;

// The globals and the error box taken for the test.
class IntSaveText : public ::testing::Test {
protected:
  void SetUp() override {
    FUser = std::exchange(id_user, QStringLiteral("11111111-1111-1111-1111-111111111111"));
    FIp = std::exchange(ip, QStringLiteral("10.0.0.5"));
    // The lambda holds this, so TearDown has to put the previous box back before the fixture is
    // gone. Messages are appended, which lets a test count them.
    FBox = set_legacy_error_box([this](const QString& text) { Boxes << text; });
    Catalogue.items.resize(1);
    Catalogue.items[0].id = QStringLiteral("LOAD-1");
    // Fill selects the load by this number, and the text carries the id that belongs to it: 0
    // becomes 'LOAD-1'.
    Catalogue.items[0].number = 0;
    Catalogue.item_count = 1;
    Fill(Calc);
  }
  void TearDown() override {
    id_user = FUser;
    ip = FIp;
    set_legacy_error_box(FBox);
  }

  // Two rooms (by area; rectangular), a door between them and a hatch to the street.
  void Fill(Raraduru_int_model_calc& calc) {
    // Only the address is stored, so a calculation filled in a test shares the fixture's
    // catalogue.
    calc.combustible_substances = &Catalogue;
    _RARADURU_INT_MODEL_CALC_PARAMETR_& p = calc.params;
    p.id_parent = QStringLiteral("P-1");
    p.name = QStringLiteral("Склад");
    p.fire_extinguishing_device = true;
    p.after_calc_mode = QStringLiteral("A");
    p.geom_comb_subst_w = 2;
    p.geom_comb_subst_l = 3;
    p.geom_comb_subst_radius = 1;  // the rectangle wins
    // Gives way to the rectangle as well: the text has 2 and 3 for the sides, then NULL for both
    // the radius and this.
    p.spill_square = 4;
    p.mass_combust_subst_m2 = 200;
    p.begin_temperature = 38;
    p.specific_heat_isobaric = 1003.4;
    p.heat_loss_coeff = 0;  // not above 0: NULL
    p.completeness_combustion_coeff = 0.9;
    p.min_oxygen_concentration = 0.5;
    p.count_step = 0.25;
    // Goes out as -1, unlike the negative extraction_vent_delay and dm below, which are sent as
    // NULL.
    p.max_calc_time_second = -1;
    p.pressure_at_zero = 101325;
    p.atmospheric_temperature = 20;
    p.extraction_ventilation_time = 0;
    p.critical_temperature = 70;
    p.critical_o2 = 0.226;
    p.critical_co2 = 0.11;
    p.critical_hcl = 0.5;
    p.critical_co = 0.1;
    p.reflection_coeff = 0.3;
    p.visibility_threshold = 0.3;
    p.max_smoke_visibility_distance = 20;
    p.adiabat_value = 1.4;
    p.extraction_vent_delay = -1;
    p.forced_vent_delay = 1;
    p.psi_ud = 0.5;
    p.dm = -2;
    p.l_o2 = 1;
    p.l_co = 2;
    p.l_co2 = 3;
    p.l_hcl = 4;
    p.combustible_substance_number = 0;
    calc.report_format_default(p.report_options);

    calc.add_placements(2);
    _RARADURU_INT_MODEL_PLACEMENT_& a = calc.placements[0];
    // This room and the door bring their own ids, the other room and the hatch have none, so one
    // text covers both kept and generated ids.
    a.id = QStringLiteral("RA");
    a.name = QStringLiteral("Зал");
    a.area = 20;
    // Dropped because the room has an area: the width is sent as NULL and the volume comes from
    // the area, 20 * 3 * 80 / 100 = 48.
    a.width = 7;
    a.height = 3;
    a.free_volume_percent = 80;
    a.work_zone_level = 1.7;
    // Not sent either: this room has a work zone level of its own, 1.7, and its platform height
    // and level difference are NULL. The second room has no such level and sends 0.5 and 1.
    a.platform_height = 1;
    a.level_difference = 0;
    a.floor_level = 0;
    a.start_illumination = 33;
    a.start_temperature_atmosphere = 99;  // never sent
    a.vent_in_consumption_coeff = 0;
    a.vent_out_consumption_coeff = 2;
    // A height and its limit travel as a pair. Here 2.5 goes with -273.15, while 2.9 with the
    // limit 0 becomes NULL, NULL. In the second room 2.5 has no ofp_t and is dropped, and 2.9 goes
    // with 0.2.
    a.h_ofp_t = 2.5;
    a.ofp_t = -273.15;
    a.h_ofp_nu = 2.9;
    a.ofp_nu = 0;
    a.is_old_in_cc_unit = true;
    _RARADURU_INT_MODEL_PLACEMENT_& b = calc.placements[1];
    b.name = QStringLiteral("Холл");
    b.width = 4;
    b.length = 5;
    b.height = 3;
    b.free_volume_percent = 100;
    b.platform_height = 0.5;
    b.level_difference = 1;
    b.floor_level = 3;
    b.h_ofp_t = 2.5;
    b.h_ofp_nu = 2.9;
    b.ofp_nu = 0.2;
    p.fire_placement_number = a.number;

    calc.add_embrasures(2);
    _RARADURU_INT_MODEL_EMBRESURE_& door = calc.embrasures[0];
    door.id = QStringLiteral("O1");
    door.name = QStringLiteral("Д1");
    door.height = 2;
    door.width = 1;
    door.level = 0;
    door.consumption_coeff = 0.64;
    door.opening_temperature = 350;
    // Left out while an opening temperature is set: the door sends 350, NULL and the hatch, which
    // has no temperature, sends NULL, 60.
    door.close_time = 60;
    door.slit_h1 = 0.1;
    door.placement1_number = a.number;
    door.placement2_number = b.number;
    _RARADURU_INT_MODEL_EMBRESURE_& hatch = calc.embrasures[1];
    hatch.name = QStringLiteral("Люк");
    // The square replaces the sides, so 2 is sent and the height and width of 1 become NULL.
    hatch.square = 2;
    hatch.height = 1;
    hatch.width = 1;
    hatch.level = 3;
    hatch.consumption_coeff = 0.64;  // horizontal: 1
    hatch.close_time = 60;
    hatch.placement1_number = a.number;
    // Links are worked out from the room numbers, so this has to follow the last change to them.
    calc.update_links();
  }

  QString Expected(bool clear) const {
    const _RARADURU_INT_MODEL_CALC_PARAMETR_& p = Calc.params;
    // One list entry that holds two arguments, the user and the address. Counting positions in the
    // calls below therefore starts with id as the third, which makes the heat loss number 19.
    const QString u = QStringLiteral("'11111111-1111-1111-1111-111111111111','10.0.0.5'");
    const QString id = QLatin1Char('\'') + p.id + QLatin1Char('\'');
    const QString rb = Calc.placements[1].id;
    const QString o2 = Calc.embrasures[1].id;
    QString sql = QStringLiteral("BEGIN;");
    if (clear) sql += QStringLiteral("SELECT sh_computing_integral.fnw_calc_clear_d(") + u + ',' + id + ");";
    sql += QStringLiteral("SELECT sh_computing_integral.fnw_calcs_iu(") +
           QStringList{u, id, "'P-1'", "'Склад'", "''", "'RA'", "TRUE", "'LOAD-1'", "'A'",
                       QLatin1Char('\'') + Calc.report_format_to_xml(p.report_options) + QLatin1Char('\''), "2", "3",
                       "NULL", "NULL", "200", "38", "1003.4", "NULL", "0.9", "0.5", "FALSE", "0.25", "-1", "101325",
                       "20", "NULL", "0", "70", "0.226", "0.11", "0.5", "0.1", "0.3", "0.3", "20", "1.4", "NULL", "1",
                       "NULL", "-1.0", "0.5", "NULL", "1", "2", "3", "4"}
               .join(',') +
           ");";
    sql += QStringLiteral("SELECT sh_computing_integral.fnw_placement_iu(") +
           QStringList{u, "'RA'", id, "'Зал'", "48", "NULL", "3", "NULL", "20", "1.7", "NULL", "NULL", "0", "33",
                       "38", "NULL", "2", "80", "2.5", "-273.15", "NULL", "NULL", "TRUE", "FALSE"}
               .join(',') +
           ");";
    // The volume is 4 * 5 * 3 = 60 at 100 percent free. Both rooms send 38, the calculation's
    // begin_temperature, as their start temperature.
    sql += QStringLiteral("SELECT sh_computing_integral.fnw_placement_iu(") +
           QStringList{u, "'" + rb + "'", id, "'Холл'", "60", "4", "3", "5", "NULL", "NULL", "0.5", "1", "3", "NULL",
                       "38", "NULL", "NULL", "100", "NULL", "NULL", "2.9", "0.2", "FALSE", "FALSE"}
               .join(',') +
           ");";
    sql += QStringLiteral("SELECT sh_computing_integral.fnw_embrasure_iu(") +
           QStringList{u, "'O1'", id, "'RA'", "'" + rb + "'", "NULL", "2", "1", "0", "0.64", "350", "NULL", "0.1",
                       "NULL", "NULL", "NULL", "'Д1'"}
               .join(',') +
           ");";
    sql += QStringLiteral("SELECT sh_computing_integral.fnw_embrasure_iu(") +
           QStringList{u, "'" + o2 + "'", id, "'RA'", "NULL", "2", "NULL", "NULL", "3", "1", "NULL", "60", "NULL",
                       "NULL", "NULL", "NULL", "'Люк'"}
               .join(',') +
           ");";
    // The closing calls stand inside the same transaction, after the rooms and openings they
    // follow.
    sql += QStringLiteral("SELECT sh_computing_integral.fnw_placement_subgroup_iu(") + u + ',' + id +
           ");SELECT sh_computing_integral.fn_calcs_find_error(" + id + ");COMMIT;";
    return sql;
  }

  Raraduru_int_model_calc Calc;
  Raraduru_combustible_substances Catalogue;
  QStringList Boxes;

private:
  QString FUser, FIp;
  TLegacyErrorBox FBox;
};

TEST_F(IntSaveText, NewCalculationThenSecondSave) {
  // Kept in a variable because Expected needs the ids this call creates; inside one EXPECT_EQ the
  // two sides could be evaluated in either order.
  const QString first = Calc.save_sql();
  ASSERT_TRUE(IsGUIDText(Calc.params.id)) << Calc.params.id.toStdString();
  ASSERT_TRUE(IsGUIDText(Calc.placements[1].id));
  ASSERT_TRUE(IsGUIDText(Calc.embrasures[1].id));
  EXPECT_EQ(first, Expected(false));
  EXPECT_EQ(Calc.params.id_fire_placement, QStringLiteral("RA"));
  EXPECT_EQ(Calc.params.id_combustible_substance, QStringLiteral("LOAD-1"));
  EXPECT_EQ(Calc.embrasures[0].id_placement2, Calc.placements[1].id);
  EXPECT_TRUE(Calc.embrasures[1].id_placement2.isEmpty());
  EXPECT_TRUE(Boxes.isEmpty());

  // the ids stay: the second text clears first and sends the same ids
  const QString id = Calc.params.id, room = Calc.placements[1].id, opening = Calc.embrasures[1].id;
  EXPECT_EQ(Calc.save_sql(), Expected(true));
  EXPECT_EQ(Calc.params.id, id);
  EXPECT_EQ(Calc.placements[1].id, room);
  EXPECT_EQ(Calc.embrasures[1].id, opening);
}

TEST_F(IntSaveText, OpeningTemperatureNullSendsCloseTimeAndLinSpeedSet) {
  Calc.embrasures[0].opening_temperature = kNull;
  Calc.params.lin_speed = 0.02;
  // Zero is a real value for q and is sent as 0, while an unset q is NULL. For heat_loss_coeff 0
  // means NULL, so the next line needs a positive number to show up.
  Calc.params.q = 0;
  Calc.params.heat_loss_coeff = 0.55;
  const QString sql = Calc.save_sql();
  EXPECT_TRUE(sql.contains(QStringLiteral(",'Д1');")));
  EXPECT_TRUE(sql.contains(QStringLiteral(",0,0.64,NULL,60,0.1,NULL,NULL,NULL,'Д1');"))) << sql.toStdString();
  // 19 heat loss, 40 q, 41 lin_speed
  EXPECT_TRUE(sql.contains(QStringLiteral(",1003.4,0.55,0.9,")));
  EXPECT_TRUE(sql.contains(QStringLiteral(",1.4,NULL,1,0,0.02,0.5,NULL,")));
}

// Values a user types reach the server as literals of their own; ids and the address too.
TEST_F(IntSaveText, EveryValueIsOneLiteral) {
  Calc.params.name = QStringLiteral("O'Brien\\ <x> ²");
  Calc.placements[0].name = QStringLiteral("Зал 'A'");
  Calc.placements[0].id = QStringLiteral("R'A");
  Calc.params.fire_placement_number = Calc.placements[0].number;
  ip = QStringLiteral("10.0.0.5'); DROP TABLE x; --");
  const QString sql = Calc.save_sql();
  // A quote is doubled and so is a backslash, and the literal gets the E prefix; a text with
  // neither, such as 'Склад', stays plain. The four backslashes in this source are two in the SQL.
  EXPECT_TRUE(sql.contains(QStringLiteral(",E'O''Brien\\\\ <x> ²',"))) << sql.toStdString();
  EXPECT_TRUE(sql.contains(QStringLiteral(",E'Зал ''A''',")));
  EXPECT_TRUE(sql.contains(QStringLiteral(",E'R''A',")));
  EXPECT_TRUE(sql.contains(QStringLiteral("E'10.0.0.5''); DROP TABLE x; --'")));
  // This is what the text would contain if the quote inside the address ended its literal.
  EXPECT_FALSE(sql.contains(QStringLiteral("'10.0.0.5');")));
}

struct TRefusal {
  const char* name;
  // A plain function pointer, so the lambdas in the table must not capture anything. It changes a
  // calculation that Fill has just completed.
  void (*spoil)(Raraduru_int_model_calc& calc);
  const char* text;
};

TEST_F(IntSaveText, RefusedBeforeAnythingChanges) {
  const TRefusal cases[] = {
      {"no fire room", [](Raraduru_int_model_calc& c) { c.params.fire_placement_number = 77; },
       "Не выбрано помещение"},
      {"no load", [](Raraduru_int_model_calc& c) { c.params.combustible_substance_number = 5; },
       "Не выбрана горючая нагрузка"},
      {"no catalogue", [](Raraduru_int_model_calc& c) { c.combustible_substances = nullptr; },
       "Не выбрана горючая нагрузка"},
      {"opening without its first room",
       [](Raraduru_int_model_calc& c) {
         c.embrasures[1].placement1_number = 42;
         // The number alone is not enough: the links still name the old room until they are worked
         // out again.
         c.update_links();
       },
       "У проёма 'Люк' не задано первое помещение"},
  };
  for (const TRefusal& t : cases) {
    SCOPED_TRACE(t.name);
    Raraduru_int_model_calc calc;
    Fill(calc);
    t.spoil(calc);
    Boxes.clear();
    EXPECT_TRUE(calc.save_sql().isEmpty());
    EXPECT_FALSE(calc.save());
    // One box from save_sql and one from save, so each entry point reports the refusal once.
    ASSERT_EQ(Boxes.size(), 2);
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("В действие отказано!")));
    EXPECT_TRUE(Boxes[0].contains(QString::fromUtf8(t.text))) << Boxes[0].toStdString();
    // The checks come before ids are handed out and the report format is stored, so a refused
    // calculation is left as new and can be corrected and saved later.
    EXPECT_TRUE(calc.params.id.isEmpty());
    EXPECT_TRUE(calc.placements[1].id.isEmpty());
    EXPECT_TRUE(calc.embrasures[1].id.isEmpty());
    EXPECT_TRUE(calc.params.report_format.isEmpty());
  }
}

}  // namespace int_save_test
