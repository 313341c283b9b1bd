// Exports between the fire models on the stand-in server (a mend: the copy used to leave the
// target's own inputs empty): a calculation as the editor makes a new one, exported to the
// other model, loads there without a message for a user without the step and time rights,
// and its start is accepted.

#include <gtest/gtest.h>

#include <QStringList>
#include <QUuid>

#include "models/integral/int_model_support.h"
#include "models/integral/u_rudoded_int_model.h"
#include "models/kv_test_fire_server.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/zone/u_rudoded_zon_model.h"

namespace fire_export_server_test {

using kvtest::ErrorTexts;

// Takes a calculation the whole way between the two fire models: fill the source, validate and
// save it, export it, load the copy by the returned id, then validate and start the copy. SetUp
// builds the catalogue by hand, and source and copy share it by address, so both sides see the
// same single load. The fill helpers use the model's own defaults for the inputs that have one, so
// a message on the copy points to the export or the load.
class FireExportServer : public kvtest::FireServerTest {
protected:
  void SetUp() override {
    FireServerTest::SetUp();
    // The base set-up may skip or fail the test, which does not end this method by itself, so the
    // check has to come before any further work.
    if (IsSkipped() || HasFatalFailure()) return;
    // a solid load as the catalogue holds it (J/kg)
    Catalogue.items.resize(1);
    auto& load = Catalogue.items[0];
    load.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    load.name = QStringLiteral("Мебель + бытовые изделия");
    load.q = 13800000;
    load.lin_speed = 0.0108;
    load.psi_ud = 0.0145;
    load.dm = 270;
    load.l_o2 = 1.03;
    load.l_co = 0.0022;
    load.l_co2 = 0.203;
    load.l_hcl = 0.014;
    load.number = 0;
    // The count is kept apart from the vector, so it has to follow the resize by hand.
    Catalogue.item_count = 1;
  }
  void TearDown() override {
    // The saved sources and exported copies are removed while the connection still exists, before
    // the base class tears down. A skipped test may have no connection, hence the check.
    if (FConn) Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '" + id_user.toStdString() + "'");
    FireServerTest::TearDown();
  }
  // The rooms of both models: a hall with the fire and a lobby joined by a door, a window of
  // the lobby to the street; the openings carry the editor's defaults.
  template <class Calc>
  static void AddRooms(Calc& calc, double free_volume, double work_zone, double illumination, double door,
                       double window, double opening_temperature) {
    calc.add_placements(2);
    for (int32_t i = 0; i < 2; ++i) {
      auto& r = calc.placements[i];
      r.name = i == 0 ? QStringLiteral("Зал") : QStringLiteral("Вестибюль");
      r.width = 4;
      r.length = 5;
      r.height = 3;
      r.floor_level = 0;
      r.free_volume_percent = free_volume;
      r.work_zone_level = work_zone;
      r.start_illumination = illumination;
    }
    calc.add_embrasures(2);
    for (int32_t e = 0; e < 2; ++e) {
      auto& o = calc.embrasures[e];
      o.name = e == 0 ? QStringLiteral("Дверь") : QStringLiteral("Окно");
      o.width = 1;
      o.height = e == 0 ? 2.1 : 1.2;
      // Both openings fit the 3 m high room: the door spans 0 to 2.1 m and the window 0.9 to 2.1
      // m.
      o.level = e == 0 ? 0 : 0.9;
      o.consumption_coeff = e == 0 ? door : window;
      if (e == 1) o.opening_temperature = opening_temperature;
      // Openings refer to rooms by number, not by index. With e = 0 the door joins the hall and
      // the lobby; with e = 1 the window starts from the lobby and -1 stands for the street.
      o.placement1_number = calc.placements[e].number;
      o.placement2_number = e == 0 ? calc.placements[1].number : -1;
    }
  }
  // An integral calculation as the editor fills a new one; `empirical` leaves the two
  // coefficients the model may compute itself empty.
  void FillIntegral(Raraduru_int_model_calc& calc, bool empirical) {
    calc.db = FDb.get();
    calc.combustible_substances = &Catalogue;
    auto& p = calc.params;
    const auto& d = calc.defaults;
    p.name = QStringLiteral("Пожар в зале");
    p.combustible_substance_number = 0;
    p.id_combustible_substance = Catalogue.items[0].id;
    p.q = Catalogue.items[0].q;
    p.lin_speed = Catalogue.items[0].lin_speed;
    p.psi_ud = Catalogue.items[0].psi_ud;
    p.dm = Catalogue.items[0].dm;
    int_model_support::set_defaults(calc);
    // This has to follow set_defaults, which would otherwise fill the coefficients again.
    if (empirical) p.heat_loss_coeff = p.completeness_combustion_coeff = legacy_null_double;
    p.max_calc_time_second = static_cast<int32_t>(d.max_calc_time_second);
    calc.report_format_default(p.report_options);
    AddRooms(calc, d.free_volume_percent, d.work_zone_level, d.start_illumination, d.door_consumption_coeff,
             d.window_consumption_coeff, d.opening_temperature);
    p.fire_placement_number = calc.placements[0].number;
    // The links are updated last, when the rooms, the openings and the number of the fire room are
    // all in place.
    calc.update_links();
  }
  void FillZone(Raraduru_zon_model_calc& calc) {
    calc.db = FDb.get();
    calc.substances = &Catalogue;
    calc.calc_flags = [] { return TkvModelCalcFlags{}; };
    auto& p = calc.param;
    p.name = QStringLiteral("Пожар в зале");
    // Position 0 and the id below name the same catalogue entry; the two have to agree.
    p.combustible_substance_index = 0;
    p.id_combustible_substance = Catalogue.items[0].id;
    p.q = Catalogue.items[0].q;
    p.lin_speed = Catalogue.items[0].lin_speed;
    p.psi_ud = Catalogue.items[0].psi_ud;
    p.dm = Catalogue.items[0].dm;
    // From here each input is copied from its def_ member by hand; an input left out would keep
    // the value of a new object and might raise a message.
    p.mass_combust_subst_m2 = calc.def_mass_combust_subst_m2;
    p.flame_height = calc.def_flame_height;
    p.absorption_part = calc.def_absorption_part;
    p.adiabat_value = calc.def_adiabat_value;
    p.begin_temperature = calc.def_begin_temperature;
    p.atmospheric_temperature = calc.def_atmospheric_temperature;
    p.pressure_at_zero = calc.def_pressure_at_zero;
    p.specific_heat_isobaric = calc.def_specific_heat_isobaric;
    p.heat_loss_coeff = calc.def_heat_loss_coeff;
    p.min_oxygen_concentration = calc.def_min_oxygen_concentration;
    p.count_step = calc.def_count_step;
    p.max_calc_time_second = static_cast<int32_t>(calc.def_max_calc_time_second);
    p.extraction_vent_delay = calc.def_extraction_vent_delay;
    p.forced_vent_delay = calc.def_forced_vent_delay;
    p.critical_temperature = calc.def_critical_temperature;
    p.critical_o2 = calc.def_critical_o2;
    p.critical_co2 = calc.def_critical_co2;
    p.critical_hcl = calc.def_critical_hcl;
    p.critical_co = calc.def_critical_co;
    p.reflection_coeff = calc.def_reflection_coeff;
    p.visibility_threshold = calc.def_visibility_threshold;
    p.max_smoke_visibility_distance = calc.def_max_smoke_visibility_distance;
    calc.report_format_default(p.report_format_record);
    AddRooms(calc, calc.def_free_volume_percent, calc.def_work_zone_level, calc.def_start_illumination,
             calc.def_consumption_coeff_door, calc.def_consumption_coeff_window, calc.def_opening_temperature);
    p.fire_placement_number = calc.placements[0].number;
    calc.relink();
  }
  // The source validates without a message and is saved.
  template <class Calc>
  void SaveClean(Calc& source) {
    // The source has to be free of messages first, otherwise a message on the copy could not be
    // put down to the export. A failed ASSERT leaves only this helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    source.validate();
    ASSERT_EQ(ErrorTexts(source), QStringList());
    ASSERT_TRUE(source.save()) << FBoxes.join('\n').toStdString();
  }
  // The loaded copy has no message, before and after its validation, and its start is
  // accepted.
  template <class Calc>
  void ExpectCleanAndStarted(Calc& copy, const QString& id) {
    // Checked before validate() too, since loading may already have put errors on the list.
    EXPECT_EQ(ErrorTexts(copy), QStringList());
    copy.validate();
    EXPECT_EQ(ErrorTexts(copy), QStringList());
    ASSERT_TRUE(copy.start_calc()) << FBoxes.join('\n').toStdString();
    EXPECT_TRUE(Status(id) == "3" || Status(id) == "5") << Status(id);
    EXPECT_TRUE(FBoxes.isEmpty()) << FBoxes.join('\n').toStdString();
  }

  // The calculations keep a pointer to it; as a fixture member it outlives the ones local to a
  // test body.
  Raraduru_combustible_substances Catalogue;
};

TEST_F(FireExportServer, IntegralCalculationExportedToTheZoneModelOpensCleanAndStarts) {
  for (const bool empirical : {false, true}) {
    SCOPED_TRACE(empirical ? "coefficients left to the formulas" : "every coefficient given");
    Raraduru_int_model_calc source;
    FillIntegral(source, empirical);
    ASSERT_NO_FATAL_FAILURE(SaveClean(source));

    // The id returned is that of the new file, and the copy is loaded by it; an empty one counts
    // as a failed export.
    const QString id = source.export_to_zon();
    ASSERT_FALSE(id.isEmpty()) << FBoxes.join('\n').toStdString();
    Raraduru_zon_model_calc copy;
    copy.db = FDb.get();
    copy.substances = &Catalogue;
    copy.cache_folder = Cache.path();
    copy.calc_flags = [] { return TkvModelCalcFlags{}; };
    ASSERT_TRUE(copy.load(id, true, ZonStamps(id))) << FBoxes.join('\n').toStdString();
    EXPECT_EQ(copy.param.name, source.params.name + QStringLiteral(" (экспорт из интегральной модели)"));
    ASSERT_EQ(copy.placement_count(), 2);
    // The fire must be in the copy's first room, compared by the copy's own number, so the test
    // does not require the source's numbering to be kept.
    EXPECT_EQ(copy.param.fire_placement_number, copy.placements[0].number);
    // the zone model's own inputs as a new zone calculation has them
    EXPECT_EQ(copy.param.flame_height, copy.def_flame_height);
    EXPECT_EQ(copy.param.absorption_part, copy.def_absorption_part);
    // A given coefficient travels with the export. With empirical = true the source holds
    // legacy_null_double, and the copy must have the zone model's default instead.
    EXPECT_EQ(copy.param.heat_loss_coeff, empirical ? copy.def_heat_loss_coeff : source.defaults.heat_loss_coeff);
    ASSERT_NO_FATAL_FAILURE(ExpectCleanAndStarted(copy, id));
  }
}

TEST_F(FireExportServer, ZoneCalculationExportedToTheIntegralModelOpensCleanAndStarts) {
  Raraduru_zon_model_calc source;
  FillZone(source);
  ASSERT_NO_FATAL_FAILURE(SaveClean(source));

  const QString id = source.export_to_int();
  ASSERT_FALSE(id.isEmpty()) << FBoxes.join('\n').toStdString();
  Raraduru_int_model_calc copy;
  copy.db = FDb.get();
  copy.combustible_substances = &Catalogue;
  copy.cache_folder = Cache.path();
  ASSERT_TRUE(copy.load(id, true, Stamps(id))) << FBoxes.join('\n').toStdString();
  EXPECT_EQ(copy.params.name, source.param.name + QStringLiteral(" (экспорт из зонной модели)"));
  ASSERT_EQ(copy.placement_count(), 2);
  ExpectCleanAndStarted(copy, id);
}

}  // namespace fire_export_server_test
