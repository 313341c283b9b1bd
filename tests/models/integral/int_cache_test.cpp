// The integral model's cache files: hand-written files of each kind read field by field,
// write then read giving equal records, damaged and truncated files read as misses that
// leave the calculation as it was, the writing rules, names only for GUID ids, and a Data
// folder that cannot be written.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "calc/kv_calcstatus.h"
#include "core/kv_application.h"
#include "models/cache_bytes.h"
#include "models/common/kv_modelcache.h"
#include "models/integral/int_model_support.h"

namespace int_cache_test {

using cache_bytes::Bytes;
using cache_bytes::same_bits;
// The NULL mark for doubles. Tests compare it with same_bits, so the exact bit pattern has to
// survive the file, not just some similar value.
constexpr double null = legacy_null_double;
// A bare GUID with no braces, the form cache_file_name accepts. It is both the id stored in the
// CPE file and the tail of the file names.
const QString kId = QStringLiteral("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");

using P = _RARADURU_INT_MODEL_CALC_PARAMETR_;
using R = _RARADURU_INT_MODEL_PLACEMENT_;
using E = _RARADURU_INT_MODEL_EMBRESURE_;

// The doubles of the CPE file in the order of its layout.
const std::vector<double P::*> kParamReals = {
    &P::geom_comb_subst_w, &P::geom_comb_subst_l, &P::geom_comb_subst_radius, &P::spill_square,
    &P::mass_combust_subst_m2, &P::begin_temperature, &P::specific_heat_isobaric, &P::heat_loss_coeff,
    &P::completeness_combustion_coeff, &P::min_oxygen_concentration,
    // count_step between these and the next ones
    &P::pressure_at_zero, &P::atmospheric_temperature, &P::forced_ventilation_time,
    &P::extraction_ventilation_time, &P::critical_temperature, &P::critical_o2, &P::critical_co2, &P::critical_hcl,
    &P::critical_co, &P::reflection_coeff, &P::visibility_threshold, &P::max_smoke_visibility_distance,
    &P::adiabat_value, &P::extraction_vent_delay, &P::forced_vent_delay, &P::q, &P::lin_speed, &P::psi_ud, &P::dm,
    &P::l_o2, &P::l_co, &P::l_co2, &P::l_hcl};
// The doubles of a room in file order, indexed by the same k that cpe_bytes writes. Index 4,
// free_volume_percent, is the one written as NULL. A new field goes in at its place in the layout,
// and the loop bound 17 in cpe_bytes changes with it.
const std::vector<double R::*> kRoomReals = {
    &R::width, &R::height, &R::length, &R::area, &R::free_volume_percent, &R::floor_level, &R::work_zone_level,
    &R::platform_height, &R::level_difference, &R::start_illumination, &R::start_temperature_atmosphere,
    &R::vent_in_consumption_coeff, &R::vent_out_consumption_coeff, &R::h_ofp_t, &R::ofp_t, &R::h_ofp_nu, &R::ofp_nu};
// The doubles of an opening in file order, written as 3000 to 3010. None of them is NULL, so the
// test can compare them with plain equality.
const std::vector<double E::*> kOpeningReals = {&E::square,  &E::height,  &E::width,   &E::level,
                                                &E::consumption_coeff, &E::opening_temperature, &E::close_time,
                                                &E::slit_h1, &E::slit_h2, &E::slit_w1, &E::slit_w2};

// A CPE file of one room "R1" (the fire room) and one opening from it to the street; the
// k-th double of a list holds 1000 × list + k, but null_at of the parameters is NULL.
QByteArray cpe_bytes(bool scheme = false, int null_at = 3) {
  Bytes b;
  // The change stamp comes first in the file. It equals the server stamp that prepare sets; with
  // another one the reader would treat the file as stale.
  b.text(QStringLiteral("S1"));
  b.text(kId).text(QString()).text(QStringLiteral("Расчёт")).text(QString());
  // "R1" is the id of the fire room and must match the room written below. "LOAD-7" is looked up
  // in the catalogue, and "mode" is after_calc_mode.
  b.text(QStringLiteral("R1")).text(QStringLiteral("LOAD-7")).text(QStringLiteral("mode")).text(QString());
  b.flag(true);
  // The first run of ten doubles, k from 0 to 9; null_at takes effect only here. By default k = 3,
  // spill_square, is NULL and its neighbours are 1002 and 1004.
  for (int k = 0; k < 10; ++k) b.real(k == null_at ? null : 1000 + k);
  // is_linear_speed_crop2_10min, count_step and max_calc_time_second sit between the two runs of
  // doubles, so the numbering of k goes on across them.
  b.flag(true).real(0.5).i32(900);
  for (int k = 10; k < 33; ++k) b.real(1000 + k);
  // id_last_status, fire_time_second, calc_time_second and the name of the substance.
  // DamagedCountsAndTrailingBytesAreMisses finds the room count by this name, so the count has to
  // follow it directly.
  b.i32(3).i32(120).i32(60).text(QStringLiteral("Дерево"));
  // One room: the count, then its id and its name. The id is what the fire room, the opening, the
  // hazards and the event refer to.
  b.i32(1).text(QStringLiteral("R1")).text(QStringLiteral("Зал"));
  for (int k = 0; k < 17; ++k) b.real(k == 4 ? null : 2000 + k);
  // The two flags differ, so a reader that swapped is_old_in_cc_unit and is_old_out_cc_unit would
  // be noticed.
  b.flag(true).flag(false);
  // One opening: the third text is the id of its first room, and the empty fourth one stands for
  // the street.
  b.i32(1).text(QStringLiteral("E1")).text(QStringLiteral("Д1")).text(QStringLiteral("R1")).text(QString());
  for (int k = 0; k < 11; ++k) b.real(3000 + k);
  b.i32(7);
  // This flag tells the reader whether a scheme follows. Without one the file ends here.
  b.flag(scheme);
  if (scheme) {
    // The legend: item count, title and six numbers, of which the last, 4, is read as
    // table_bottom.
    b.i32(1).text(QStringLiteral("Схема")).i32(5).i32(6).i32(1).i32(2).i32(3).i32(4);
    // The numbers of the legend item run on without repeats, so a field read from a wrong place
    // shows a wrong value: number_bottom is 13, the fourth of 10 to 15.
    b.text(QStringLiteral("1")).text(QStringLiteral(" - Зал")).i32(10).i32(11).i32(12).i32(13).i32(14).i32(15);
    // The leading 1 is is_fire of the item; the six numbers after it end with cell_bottom, 21.
    b.i32(1).i32(16).i32(17).i32(18).i32(19).i32(20).i32(21);
    b.i32(1).text(QStringLiteral("Уровень, м:0")).i32(30).i32(31);
    // Eight coordinates of the level, 32 to 39, from line_x1 to area_bottom.
    for (int k = 0; k < 8; ++k) b.i32(32 + k);
    // One link: after the count come n_embresure 1 and style 2, and at the end the indexes 0 and 1
    // of the objects it joins. Those objects are written only after the links.
    b.i32(1).i32(1).i32(2).i32(50).i32(51).i32(0).i32(1);
    b.i32(2);
    // Object o has the coordinates 60 + 10 × o + k. For o = 1 rect_left is 70 (k = 0) and center_y
    // is 77 (k = 7).
    for (int o = 0; o < 2; ++o) {
      b.text(o ? QString() : QStringLiteral("1")).i32(o ? 2 : 1);
      for (int k = 0; k < 8; ++k) b.i32(60 + 10 * o + k);
      b.i32(o ? 0 : 0);
    }
    // Six descriptions in one run: d = 0 to 2 go to description1 and d = 3 to 5 to description2.
    // Number k of description d is 100 × (d + 1) + k.
    for (int d = 0; d < 6; ++d) {
      b.text(QStringLiteral("s%1").arg(d)).text(QStringLiteral("t%1").arg(d));
      for (int k = 0; k < 13; ++k) b.i32(100 * (d + 1) + k);
    }
    b.text(QStringLiteral("Условные обозначения")).i32(7).i32(8).i32(9).i32(10).i32(11).i32(12);
    // The canvas size closes the file, height before width.
    b.i32(480).i32(640);
  }
  return b.data();
}

// Results of the calculation: two hazards of room R1, each with id, room, key, time and value,
// then one event. H2 has a NULL value but the earlier time, 95 against 120. The event has type -1,
// which lets the test check that a negative type is kept.
QByteArray res_bytes() {
  Bytes b;
  b.text(QStringLiteral("S2")).i32(2);
  b.text(QStringLiteral("H1")).text(QStringLiteral("R1")).text(QStringLiteral("OFP_T")).real(120).real(70);
  b.text(QStringLiteral("H2")).text(QStringLiteral("R1")).text(QStringLiteral("OFP_DM")).real(95).real(null);
  b.i32(1).text(QStringLiteral("V1")).text(QStringLiteral("E1")).text(QStringLiteral("R1")).i32(-1).real(30.5);
  return b.data();
}

// Time series of one room: the data_changing flag, the step count, then for each step its second,
// six doubles, a flag and a text. Among the doubles temperature is the first, hcl the fourth and
// co the last. The file names no room, so series belong to rooms by their order in the CPE file.
QByteArray data_bytes() {
  Bytes b;
  b.text(QStringLiteral("S3")).flag(true).i32(2);
  b.i32(0).reals({20.0, 0.23, 0.001, null, 0.5, 0.002}).flag(false).text(QString());
  b.i32(1).reals({21.5, 0.22, 0.002, 0.0, 0.6, 0.003}).flag(true).text(QStringLiteral("01"));
  return b.data();
}

// One report order. It holds the status key "READY" but not the status text shown to the user,
// which the reader has to derive.
QByteArray report_bytes() {
  Bytes b;
  b.text(QStringLiteral("S4")).i32(1);
  b.text(QStringLiteral("O1")).text(QStringLiteral("<options/>")).text(QStringLiteral("READY"));
  b.text(QStringLiteral("r.docx")).text(QStringLiteral("/files")).flag(true).i32(1024).i32(7);
  b.text(QStringLiteral("2026-01-02 03:04:05"));
  return b.data();
}

// Gives each test its own temporary folder and an empty calculation, Calc, that reads from it.
// Tests put files there by hand or let a second calculation, source, write them. Since prepare
// gives both the same folder and id, they meet in the same files.
class IntCache : public ::testing::Test {
protected:
  void SetUp() override {
    // A failed ASSERT in SetUp keeps the test body from running, so no test works with an invalid
    // folder.
    ASSERT_TRUE(Dir.isValid());
    GetCalcEventTypes()->Open(true);  // marked open: no server
    prepare(Calc);
  }
  // Sets what the cache depends on: folder, id, server stamps and the wish for time series. The
  // stamps S1 to S4 are those in the hand-written files, so these count as up to date until a test
  // changes a stamp.
  void prepare(Raraduru_int_model_calc& calc) {
    calc.cache_folder = Dir.path();
    calc.params.id = kId;
    calc.combustible_substances = &Catalogue;
    calc.server_changes.Calc = QStringLiteral("S1");
    calc.server_changes.Res = QStringLiteral("S2");
    calc.server_changes.Data = QStringLiteral("S3");
    calc.server_changes.Report = QStringLiteral("S4");
    calc.load_data_series = true;
  }
  // Asks Calc for the name each time, so a test that changes the folder or id of Calc also changes
  // what file and put point to.
  QString file(TkvCachePart part) const { return Calc.cache_file_name(part); }
  // Replaces the file of the part. A failed ASSERT leaves only this helper: the test is marked as
  // failed but goes on.
  void put(TkvCachePart part, const QByteArray& bytes) { ASSERT_TRUE(cache_bytes::save(file(part), bytes)); }

  // A full calculation: two rooms, an opening, results, events, series, orders, a scheme.
  void fill_full(Raraduru_int_model_calc& calc) {
    int_model_support::fill_valid(calc, Catalogue);
    int_model_support::add_door(calc);
    // Set again after the support fill, so that the files written are the ones Calc will look for.
    calc.params.id = kId;
    calc.params.description = QStringLiteral("описание \"в кавычках\"");
    calc.params.spill_square = null;
    // The time series are written only for statuses 3 to 6; with a status outside them there would
    // be no DATA file to read back.
    calc.params.id_last_status = 3;
    // Openings, hazards and events name rooms by id. The reader can restore the links only if
    // these ids are distinct and match.
    calc.placements[0].id = QStringLiteral("R1");
    calc.placements[1].id = QStringLiteral("R2");
    calc.placements[1].platform_height = null;
    calc.placements[1].is_old_out_cc_unit = true;
    calc.params.id_fire_placement = QStringLiteral("R1");
    calc.embrasures[0].id = QStringLiteral("E1");
    calc.embrasures[0].id_placement1 = QStringLiteral("R1");
    calc.embrasures[0].id_placement2 = QStringLiteral("R2");
    calc.embrasures[0].scheme_link = 0;
    calc.data_res.add(2);
    const auto hazard = [&](int32_t i, const char* id, const char* room, const char* key, double time, double value) {
      calc.data_res[i].id = QString::fromLatin1(id);
      calc.data_res[i].id_placement = QString::fromLatin1(room);
      calc.data_res[i].dff_name = QString::fromLatin1(key);
      calc.data_res[i].fire_time_sec = time;
      calc.data_res[i].danger_factor_value = value;
    };
    // The hazards are listed against the order of the rooms, one with a NULL value, the other with
    // a NULL time and the key "XX", which is no known hazard.
    hazard(0, "H1", "R2", "OFP_CO", 300.5, null);
    hazard(1, "H2", "R1", "XX", null, 0.25);
    // Works out the fields that follow from the rows, so it runs once all rows are filled. The
    // round trip compares them with what the reader derives.
    calc.derive_data_res();
    calc.events.add(1);
    calc.events[0].id = QStringLiteral("V1");
    calc.events[0].id_embrasure = QStringLiteral("E1");
    calc.events[0].id_type_event = 2;
    calc.events[0].firetime_second = null;
    calc.derive_event(0);
    for (int32_t r = 0; r < 2; ++r) {
      // Only the second room has changing data, so a flag stored for the wrong room would be seen.
      calc.placements[r].data_changing = r == 1;
      for (int32_t s = 0; s < 3; ++s) {
        // The index returned by add(1) is that of the new step, so each pass fills its own record.
        auto& step = calc.placements[r].data[calc.placements[r].data.add(1)];
        step.fire_time_second = s;
        step.temperature = 20 + r + 0.1 * s;
        // Step 0 has 0, step 1 has NULL and step 2 has 0.02, so NULL and a true zero must stay
        // apart in the file.
        step.co = s == 1 ? null : 0.01 * s;
        step.data_flag = s == 2;
        step.data_text = s == 2 ? QStringLiteral("3") : QString();
      }
    }
    auto& order = calc.reports[calc.reports.add(1)];
    order.id = QStringLiteral("O1");
    order.data = QStringLiteral("<x/>");
    order.status = QStringLiteral("SENT");
    order.generation_time = 12;
    order.oper_date = QStringLiteral("2026-05-06 07:08:09");
    // The scheme below is filled by hand, so the mark that it exists has to be set by hand too.
    calc.scheme_built = true;
    TkvSchemeData& s = calc.scheme;
    s.legends.items.resize(2);
    // The scheme keeps counts next to its vectors. Each resize here is paired with its count, and
    // the two must agree.
    s.legends.count = 2;
    s.legends.title = QStringLiteral("Схема размещения помещений и проёмов");
    s.legends.items[1].name_text = QStringLiteral(" - Холл");
    s.legends.items[1].cell_bottom = 77;
    s.canvas_level.resize(1);
    s.n_canvas_level = 1;
    s.canvas_level[0].caption = QStringLiteral("Уровень, м:0");
    s.canvas_level[0].area_bottom = 99;
    s.canvas_object.resize(2);
    s.n_canvas_object = 2;
    s.canvas_object[0].center_x = 10;
    s.canvas_object[1].center_x = 50;
    s.canvas_object[1].center_y = 40;
    s.canvas_object[1].room_index = 1;
    s.canvas_link.resize(1);
    s.n_canvas_link = 1;
    s.canvas_link[0] = {};
    s.canvas_link[0].object1 = 0;
    s.canvas_link[0].object2 = 1;
    // Needs the centres of both objects, so it comes after they are set. The reader's own hit box
    // is compared with this one.
    kv_scheme_link_hit_box(s.canvas_link[0], s.canvas_object);
    s.description2[2].back_color = 0xff00ffu;
    s.label.caption = QStringLiteral("Условные обозначения");
    s.scheme_height = 300;
    s.scheme_width = 400;
    // Marks all four parts as loaded. A new calculation has "-1" as its cache stamps, and the
    // difference makes cache_write write the files.
    calc.loaded_changes.Calc = QStringLiteral("S1");
    calc.loaded_changes.Res = QStringLiteral("S2");
    calc.loaded_changes.Data = QStringLiteral("S3");
    calc.loaded_changes.Report = QStringLiteral("S4");
  }

  QTemporaryDir Dir;
  int_model_support::TestAccess Access;
  // Calculations hold a pointer to this catalogue. It is declared before Calc and so outlives it.
  Raraduru_combustible_substances Catalogue;
  Raraduru_int_model_calc Calc;
};

// Turns a record into the bytes the cache would store, so one comparison covers every field of the
// table, NULL doubles included. Fields outside the table are not covered, which is why derived
// ones are compared separately.
template <class T>
QByteArray cached_bytes(const TkvFieldTable<T>& table, const T& record) {
  TkvCacheWriter w;
  w.fields(table, record);
  return w.bytes();
}
// The same for a scheme: two schemes count as equal when their stored bytes are.
QByteArray scheme_bytes(const TkvSchemeData& s) {
  TkvCacheWriter w;
  kv_cache_write_scheme(w, s);
  return w.bytes();
}

TEST_F(IntCache, NamesOnlyForGuidIdsInTheDataFolder) {
  EXPECT_EQ(file(TkvCachePart::Cpe), Dir.path() + "/" + exe_version + "_TF_CALC_OFP_INT_CPE_" + kId);
  EXPECT_EQ(file(TkvCachePart::Report), Dir.path() + "/" + exe_version + "_TF_CALC_OFP_INT_REPORT_" + kId);
  Calc.cache_folder.clear();
  // With no cache_folder the name falls back to the application's data folder. No slash is added
  // here, so DataFolder must end with one.
  EXPECT_EQ(file(TkvCachePart::Data), KvApplication()->DataFolder() + exe_version + "_TF_CALC_OFP_INT_DATA_" + kId);
  Calc.cache_folder = Dir.path();
  // No id, a path upwards, a GUID in braces and a GUID followed by a path. Each must give an empty
  // name, since the id becomes part of a file path.
  for (const QString& id : std::vector<QString>{QString(), QStringLiteral("../x"), "{" + kId + "}", kId + "/.."}) {
    Calc.params.id = id;
    EXPECT_TRUE(file(TkvCachePart::Cpe).isEmpty()) << id.toStdString();
    // A stamp unlike the cached one makes a write due. The empty folder checked at the end is then
    // owed to the refused name, not to equal stamps.
    Calc.loaded_changes.Calc = QStringLiteral("S9");
    Calc.cache_write();
    EXPECT_FALSE(Calc.cache_read_cpe());
  }
  EXPECT_TRUE(QDir(Dir.path()).isEmpty());
}

TEST_F(IntCache, HandWrittenCpeIsReadFieldByField) {
  put(TkvCachePart::Cpe, cpe_bytes(true));
  // "LOAD-7" is the second entry, so the expected number 1 can come only from a search by id and
  // not from a default of 0.
  Catalogue.items.resize(2);
  Catalogue.item_count = 2;
  Catalogue.items[1].id = QStringLiteral("LOAD-7");
  // Numbers are given out from this counter, while indexes start at 0. With 5 the room gets number
  // 5 at index 0, the counter moves to 6, and a mix-up of number and index shows.
  Calc.next_placement_number = 5;
  ASSERT_TRUE(Calc.cache_read_cpe());
  const P& p = Calc.params;
  EXPECT_EQ(p.id, kId);
  EXPECT_EQ(p.name, QStringLiteral("Расчёт"));
  EXPECT_EQ(p.after_calc_mode, QStringLiteral("mode"));
  EXPECT_TRUE(p.fire_extinguishing_device);
  EXPECT_TRUE(p.is_linear_speed_crop2_10min);
  EXPECT_EQ(p.count_step, 0.5);
  EXPECT_EQ(p.max_calc_time_second, 900);
  for (size_t k = 0; k < kParamReals.size(); ++k)
    EXPECT_TRUE(same_bits(p.*kParamReals[k], k == 3 ? null : 1000.0 + k)) << k;
  EXPECT_EQ(p.id_last_status, 3);
  EXPECT_EQ(p.fire_time_second, 120);
  EXPECT_EQ(p.calc_time_second, 60);
  EXPECT_EQ(p.name_combustible_substance, QStringLiteral("Дерево"));
  EXPECT_EQ(p.combustible_substance_number, 1);
  ASSERT_EQ(Calc.placement_count(), 1);
  const R& room = Calc.placements[0];
  EXPECT_EQ(room.name, QStringLiteral("Зал"));
  for (size_t k = 0; k < kRoomReals.size(); ++k)
    EXPECT_TRUE(same_bits(room.*kRoomReals[k], k == 4 ? null : 2000.0 + k)) << k;
  EXPECT_TRUE(room.is_old_in_cc_unit);
  EXPECT_FALSE(room.is_old_out_cc_unit);
  EXPECT_EQ(room.number, 5);
  EXPECT_EQ(Calc.next_placement_number, 6);
  // The file holds only the id "R1"; the number is found through the room just read.
  EXPECT_EQ(p.fire_placement_number, 5);
  ASSERT_EQ(Calc.embrasure_count(), 1);
  const E& opening = Calc.embrasures[0];
  for (size_t k = 0; k < kOpeningReals.size(); ++k) EXPECT_EQ(opening.*kOpeningReals[k], 3000.0 + k) << k;
  EXPECT_EQ(opening.scheme_link, 7);
  EXPECT_EQ(opening.placement1_number, 5);
  // The street has no room, so its number is -1.
  EXPECT_EQ(opening.placement2_number, -1);
  EXPECT_EQ(opening.placement1, 0);
  // Links from rooms to openings are not in the file. The reader rebuilds them from the room ids
  // of the opening.
  EXPECT_EQ(room.embrasure_link_count(), 1);
  ASSERT_TRUE(Calc.scheme_built);
  const TkvSchemeData& s = Calc.scheme;
  EXPECT_EQ(s.legends.title, QStringLiteral("Схема"));
  EXPECT_EQ(s.legends.table_bottom, 4);
  ASSERT_EQ(s.legends.items.size(), 1u);
  EXPECT_EQ(s.legends.items[0].name_text, QStringLiteral(" - Зал"));
  EXPECT_EQ(s.legends.items[0].number_bottom, 13);
  EXPECT_EQ(s.legends.items[0].is_fire, 1);
  EXPECT_EQ(s.legends.items[0].cell_bottom, 21);
  ASSERT_EQ(s.canvas_level.size(), 1u);
  EXPECT_EQ(s.canvas_level[0].line_x1, 32);
  EXPECT_EQ(s.canvas_level[0].area_bottom, 39);
  ASSERT_EQ(s.canvas_link.size(), 1u);
  EXPECT_EQ(s.canvas_link[0].n_embresure, 1);
  EXPECT_EQ(s.canvas_link[0].style, 2);
  EXPECT_EQ(s.canvas_link[0].object2, 1);
  ASSERT_EQ(s.n_canvas_object, 2);
  EXPECT_EQ(s.canvas_object[1].kind, 2);
  EXPECT_EQ(s.canvas_object[1].rect_left, 70);
  EXPECT_EQ(s.canvas_object[1].center_y, 77);
  EXPECT_EQ(s.description1[0].symbol, QStringLiteral("s0"));
  EXPECT_EQ(s.description2[2].text, QStringLiteral("t5"));
  // The sixth description, d = 5, at k = 6: 100 × 6 + 6 = 606. Its text_bottom is k = 12, hence
  // 612.
  EXPECT_EQ(s.description2[2].fill_color, 606u);
  EXPECT_EQ(s.description2[2].text_bottom, 612);
  EXPECT_EQ(s.label.spare2, 8);
  EXPECT_EQ(s.label.caption_bottom, 12);
  EXPECT_EQ(s.scheme_height, 480);
  EXPECT_EQ(s.scheme_width, 640);
  EXPECT_EQ(Calc.loaded_changes.Calc, QStringLiteral("S1"));
  EXPECT_EQ(Calc.cache_changes.Calc, QStringLiteral("S1"));

  // already held with that stamp: nothing beyond the stamp is read
  Calc.placements[0].name = QStringLiteral("изменено");
  EXPECT_TRUE(Calc.cache_read_cpe());
  EXPECT_EQ(Calc.placements[0].name, QStringLiteral("изменено"));
}

TEST_F(IntCache, CpeWithoutSchemeHasNoCanvasSize) {
  // A size left from before, so that the -1 below proves the reader resets it.
  Calc.scheme.scheme_height = 10;
  put(TkvCachePart::Cpe, cpe_bytes(false));
  ASSERT_TRUE(Calc.cache_read_cpe());
  EXPECT_FALSE(Calc.scheme_built);
  EXPECT_EQ(Calc.scheme.scheme_height, -1);
  EXPECT_EQ(Calc.scheme.scheme_width, -1);
}

TEST_F(IntCache, HandWrittenResultsDataAndOrdersAreReadAndDerived) {
  put(TkvCachePart::Cpe, cpe_bytes());
  put(TkvCachePart::Res, res_bytes());
  put(TkvCachePart::Data, data_bytes());
  put(TkvCachePart::Report, report_bytes());
  // The CPE part has to be read first: hazards, events and time series attach to its rooms and
  // openings.
  ASSERT_TRUE(Calc.cache_read_cpe());
  ASSERT_TRUE(Calc.cache_read_res());
  ASSERT_EQ(Calc.data_res_count(), 2);
  EXPECT_EQ(Calc.data_res[0].dff_name, QStringLiteral("OFP_T"));
  EXPECT_EQ(Calc.data_res[0].danger_factor_value, 70);
  EXPECT_TRUE(same_bits(Calc.data_res[1].danger_factor_value, null));
  // Derived from the hazard time: 76 is 0.8 × 95.
  EXPECT_EQ(Calc.data_res[1].evacuation_time, 76);
  EXPECT_EQ(Calc.data_res[1].danger_factor_kind, 1);
  EXPECT_FALSE(Calc.data_res[0].is_room_min);
  // Within R1 the time 95 of H2 is less than the 120 of H1, so H2 is the room's earliest hazard
  // although its value is NULL.
  EXPECT_TRUE(Calc.data_res[1].is_room_min);
  EXPECT_EQ(Calc.data_res[0].placement, 0);
  // The room keeps the hazard time itself, not the evacuation time 76.
  EXPECT_EQ(Calc.placements[0].min_fire_time_sec, 95);
  ASSERT_EQ(Calc.event_count(), 1);
  EXPECT_EQ(Calc.events[0].id_type_event, -1);
  EXPECT_EQ(Calc.events[0].firetime_second, 30.5);
  EXPECT_EQ(Calc.events[0].embrasure, 0);
  EXPECT_EQ(Calc.events[0].placement, 0);
  EXPECT_EQ(Calc.events[0].event_name, GetCalcEventTypes()->GetName(-1, true, false));
  EXPECT_EQ(Calc.loaded_changes.Res, QStringLiteral("S2"));

  ASSERT_TRUE(Calc.cache_read_data());
  const R& room = Calc.placements[0];
  EXPECT_TRUE(room.data_changing);
  ASSERT_EQ(room.data_count(), 2);
  EXPECT_EQ(room.data[1].fire_time_second, 1);
  EXPECT_EQ(room.data[1].temperature, 21.5);
  EXPECT_TRUE(same_bits(room.data[0].hcl, null));
  EXPECT_EQ(room.data[1].co, 0.003);
  EXPECT_TRUE(room.data[1].data_flag);
  // Kept as text: read as a number it would lose the leading zero.
  EXPECT_EQ(room.data[1].data_text, QStringLiteral("01"));

  ASSERT_TRUE(Calc.cache_read_report());
  ASSERT_EQ(Calc.report_count(), 1);
  const auto& order = Calc.reports[0];
  EXPECT_EQ(order.data, QStringLiteral("<options/>"));
  EXPECT_EQ(order.filepath, QStringLiteral("/files"));
  EXPECT_TRUE(order.send_email);
  EXPECT_EQ(order.size, 1024);
  EXPECT_EQ(order.generation_time, 7);
  EXPECT_EQ(order.oper_date, QStringLiteral("2026-01-02 03:04:05"));
  // Derived by the reader from the status key "READY".
  EXPECT_EQ(order.status_text, QStringLiteral("Отчёт создан и высылается на Ваш E-mail"));
  EXPECT_EQ(Calc.loaded_changes.Report, QStringLiteral("S4"));
}

TEST_F(IntCache, StaleOrUnwantedFilesAreNotRead) {
  put(TkvCachePart::Cpe, cpe_bytes());
  put(TkvCachePart::Res, res_bytes());
  put(TkvCachePart::Data, data_bytes());
  ASSERT_TRUE(Calc.cache_read_cpe());
  // The file still has S2, so it is older than the server's results.
  Calc.server_changes.Res = QStringLiteral("newer");
  Calc.data_res.add(1);
  EXPECT_FALSE(Calc.cache_read_res());
  EXPECT_EQ(Calc.data_res_count(), 0);  // the results are dropped anyway
  // The stamp found in a stale file is still noted, unlike that of a damaged file, which is
  // emptied.
  EXPECT_EQ(Calc.cache_changes.Res, QStringLiteral("S2"));
  // The DATA file is current; only the lack of a wish for time series keeps it from being read.
  Calc.load_data_series = false;
  EXPECT_FALSE(Calc.cache_read_data());
  EXPECT_EQ(Calc.placements[0].data_count(), 0);
  EXPECT_EQ(Calc.cache_changes.Data, QStringLiteral("S3"));
  // cache_read_stamps looks at the files again: the stamp of the removed part becomes empty, as
  // does that of the report, which was never written.
  QFile::remove(file(TkvCachePart::Res));
  Calc.cache_read_stamps();
  EXPECT_EQ(Calc.cache_changes.Calc, QStringLiteral("S1"));
  EXPECT_EQ(Calc.cache_changes.Res, QString());
  EXPECT_EQ(Calc.cache_changes.Data, QStringLiteral("S3"));
  EXPECT_EQ(Calc.cache_changes.Report, QString());
}

TEST_F(IntCache, WriteThenReadGivesEqualRecords) {
  // A separate object writes, so whatever Calc holds afterwards came from the files.
  Raraduru_int_model_calc source;
  prepare(source);
  fill_full(source);
  source.cache_write();
  EXPECT_EQ(source.cache_changes.Calc, QStringLiteral("S1"));
  EXPECT_EQ(source.cache_changes.Data, QStringLiteral("S3"));

  ASSERT_TRUE(Calc.cache_read_cpe());
  ASSERT_TRUE(Calc.cache_read_res());
  ASSERT_TRUE(Calc.cache_read_data());
  ASSERT_TRUE(Calc.cache_read_report());
  EXPECT_EQ(cached_bytes(int_model_param_fields(), Calc.params), cached_bytes(int_model_param_fields(), source.params));
  EXPECT_TRUE(same_bits(Calc.params.spill_square, null));
  EXPECT_EQ(Calc.params.description, source.params.description);
  ASSERT_EQ(Calc.placement_count(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(cached_bytes(int_model_placement_fields(), Calc.placements[i]),
              cached_bytes(int_model_placement_fields(), source.placements[i]));
    EXPECT_EQ(Calc.placements[i].data_changing, source.placements[i].data_changing);
    ASSERT_EQ(Calc.placements[i].data_count(), 3);
    for (int32_t s = 0; s < 3; ++s)
      EXPECT_EQ(cached_bytes(int_model_data_fields(), Calc.placements[i].data[s]),
                cached_bytes(int_model_data_fields(), source.placements[i].data[s]));
    EXPECT_EQ(Calc.placements[i].min_fire_time_sec, source.placements[i].min_fire_time_sec);
  }
  EXPECT_TRUE(same_bits(Calc.placements[1].platform_height, null));
  EXPECT_TRUE(same_bits(Calc.placements[0].data[1].co, null));
  ASSERT_EQ(Calc.embrasure_count(), 1);
  EXPECT_EQ(cached_bytes(int_model_embrasure_fields(), Calc.embrasures[0]),
            cached_bytes(int_model_embrasure_fields(), source.embrasures[0]));
  // Index 1 is found from the stored id "R2".
  EXPECT_EQ(Calc.embrasures[0].placement2, 1);
  ASSERT_EQ(Calc.data_res_count(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    const auto& a = Calc.data_res[i];
    const auto& b = source.data_res[i];
    EXPECT_EQ(cached_bytes(int_model_data_res_fields(), a), cached_bytes(int_model_data_res_fields(), b));
    EXPECT_EQ(a.placement, b.placement);
    EXPECT_EQ(a.danger_factor_kind, b.danger_factor_kind);
    EXPECT_EQ(a.danger_factor_name, b.danger_factor_name);
    EXPECT_EQ(a.is_room_min, b.is_room_min);
    EXPECT_TRUE(same_bits(a.evacuation_time, b.evacuation_time));
  }
  // The unknown key "XX" must stay outside the known kinds 0 to 5 after reading.
  EXPECT_FALSE(Calc.data_res[1].danger_factor_kind >= 0 && Calc.data_res[1].danger_factor_kind <= 5);
  ASSERT_EQ(Calc.event_count(), 1);
  EXPECT_EQ(cached_bytes(int_model_event_fields(), Calc.events[0]),
            cached_bytes(int_model_event_fields(), source.events[0]));
  EXPECT_EQ(Calc.events[0].event_name, source.events[0].event_name);
  EXPECT_EQ(Calc.events[0].embrasure, 0);
  ASSERT_EQ(Calc.report_count(), 1);
  EXPECT_EQ(Calc.reports[0].oper_date, source.reports[0].oper_date);
  EXPECT_EQ(Calc.reports[0].generation_time, 12);
  EXPECT_EQ(Calc.reports[0].status_text, QStringLiteral("Отчёт создан и отправлен на Ваш E-mail"));
  ASSERT_TRUE(Calc.scheme_built);
  EXPECT_EQ(scheme_bytes(Calc.scheme), scheme_bytes(source.scheme));
  // Compared on its own, because scheme_bytes covers only what the writer stores.
  EXPECT_EQ(Calc.scheme.canvas_link[0].hit_bottom, source.scheme.canvas_link[0].hit_bottom);
  EXPECT_EQ(Calc.scheme.description2[2].back_color, 0xff00ffu);
}

TEST_F(IntCache, WritingRules) {
  fill_full(Calc);
  Calc.cache_write();
  // equal stamps: nothing is written again
  for (TkvCachePart part : {TkvCachePart::Cpe, TkvCachePart::Res, TkvCachePart::Data, TkvCachePart::Report}) {
    ASSERT_TRUE(QFile::exists(file(part)));
    QFile::remove(file(part));
  }
  Calc.cache_write();
  EXPECT_TRUE(QDir(Dir.path()).isEmpty());
  // the view-mode rewrite: the CPE file again under the same stamp, with the scheme
  Calc.cache_changes.Calc = QStringLiteral("test");
  Calc.cache_write();
  EXPECT_EQ(Calc.cache_changes.Calc, QStringLiteral("S1"));
  EXPECT_EQ(kv_cache_read_stamp(file(TkvCachePart::Cpe)), QStringLiteral("S1"));
  EXPECT_FALSE(QFile::exists(file(TkvCachePart::Res)));

  // time series only when asked for and for statuses 3 to 6
  struct Case {
    bool wanted;
    int32_t status;
    bool written;
  };
  // Statuses 2 and 7 lie just outside the range and 3 and 6 are its ends. Status 5 would be
  // written, but the series are not wanted.
  for (const Case& c : {Case{true, 2, false}, Case{true, 3, true}, Case{true, 6, true}, Case{true, 7, false},
                        Case{false, 5, false}}) {
    QFile::remove(file(TkvCachePart::Data));
    // Makes a write due in each round, so a missing file can be explained only by the wish or the
    // status.
    Calc.cache_changes.Data = QStringLiteral("old");
    Calc.load_data_series = c.wanted;
    Calc.params.id_last_status = c.status;
    Calc.cache_write();
    EXPECT_EQ(QFile::exists(file(TkvCachePart::Data)), c.written) << c.status;
  }
}

// Every proper prefix of each file, and files damaged in their counts, are misses: the
// reader answers false, empties the part's cache stamp and leaves the calculation as it
// was, so the part comes from the server and the file is rewritten.
TEST_F(IntCache, TruncatedFilesAreMissesAtEveryByte) {
  Raraduru_int_model_calc source;
  prepare(source);
  fill_full(source);
  source.cache_write();
  const QByteArray cpe = cache_bytes::load(file(TkvCachePart::Cpe));
  const QByteArray res = cache_bytes::load(file(TkvCachePart::Res));
  const QByteArray data = cache_bytes::load(file(TkvCachePart::Data));
  const QByteArray report = cache_bytes::load(file(TkvCachePart::Report));
  // Makes sure there is a real file to cut; with an empty one the loop below would pass without
  // checking anything.
  ASSERT_GT(cpe.size(), 500);

  // Lengths run from 0, an empty file, to one byte short of the whole. ASSERT stops at the first
  // bad length instead of reporting each one after it.
  for (qsizetype n = 0; n < cpe.size(); ++n) {
    put(TkvCachePart::Cpe, cpe.left(n));
    ASSERT_FALSE(Calc.cache_read_cpe()) << n;
    ASSERT_EQ(Calc.placement_count(), 0) << n;
    ASSERT_FALSE(Calc.scheme_built) << n;
    ASSERT_EQ(Calc.loaded_changes.Calc, QStringLiteral("-1"));
    ASSERT_TRUE(Calc.cache_changes.Calc.isEmpty()) << n;
  }
  // The whole file again: the series and results below need its two rooms.
  put(TkvCachePart::Cpe, cpe);
  ASSERT_TRUE(Calc.cache_read_cpe());
  for (qsizetype n = 0; n < data.size(); ++n) {
    put(TkvCachePart::Data, data.left(n));
    ASSERT_FALSE(Calc.cache_read_data()) << n;
    // The sum covers cuts inside the second room as well: the steps of the first room, already
    // complete in the file, must not be left behind.
    ASSERT_EQ(Calc.placements[0].data_count() + Calc.placements[1].data_count(), 0) << n;
    ASSERT_TRUE(Calc.cache_changes.Data.isEmpty()) << n;
  }
  for (qsizetype n = 0; n < res.size(); ++n) {
    put(TkvCachePart::Res, res.left(n));
    ASSERT_FALSE(Calc.cache_read_res()) << n;
    ASSERT_EQ(Calc.data_res_count() + Calc.event_count(), 0) << n;
    ASSERT_NE(Calc.loaded_changes.Res, QStringLiteral("S2")) << n;
  }
  for (qsizetype n = 0; n < report.size(); ++n) {
    put(TkvCachePart::Report, report.left(n));
    ASSERT_FALSE(Calc.cache_read_report()) << n;
    ASSERT_EQ(Calc.report_count(), 0) << n;
  }
  // After all the failed reads the same object must still accept a whole file.
  put(TkvCachePart::Data, data);
  EXPECT_TRUE(Calc.cache_read_data());
}

TEST_F(IntCache, DamagedCountsAndTrailingBytesAreMisses) {
  // One room is held, so a DATA file with a second series has one too many.
  put(TkvCachePart::Cpe, cpe_bytes());
  ASSERT_TRUE(Calc.cache_read_cpe());
  struct Case {
    const char* what;
    TkvCachePart part;
    QByteArray bytes;
  };
  const QByteArray data = data_bytes();
  const std::vector<Case> cases = {
      {"huge hazard count", TkvCachePart::Res, Bytes().text("S2").i32(0x7fffffff).data()},
      {"negative event count", TkvCachePart::Res, Bytes().text("S2").i32(0).i32(-1).data()},
      {"text longer than the file", TkvCachePart::Res, Bytes().text("S2").i32(1).i32(0x40000000).data()},
      {"huge step count", TkvCachePart::Data, Bytes().text("S3").flag(false).i32(0x7ffffff0).data()},
      {"series of a room too many", TkvCachePart::Data, Bytes().raw(data).flag(false).i32(0).data()},
      {"one byte after the last room", TkvCachePart::Data, Bytes().raw(data).flag(false).data()},
      {"huge order count", TkvCachePart::Report, Bytes().text("S4").i32(0x10000000).data()},
  };
  for (const Case& c : cases) {
    put(c.part, c.bytes);
    switch (c.part) {
      case TkvCachePart::Res: EXPECT_FALSE(Calc.cache_read_res()) << c.what; break;
      case TkvCachePart::Data: EXPECT_FALSE(Calc.cache_read_data()) << c.what; break;
      default: EXPECT_FALSE(Calc.cache_read_report()) << c.what; break;
    }
  }
  EXPECT_EQ(Calc.placements[0].data_count(), 0);
  EXPECT_TRUE(Calc.cache_changes.Data.isEmpty());

  // a CPE file whose room count lies: held inputs stay
  QByteArray cpe = cpe_bytes();
  // Finds the stored name, then skips its 4 bytes of length and 12 bytes of text (six letters of
  // two bytes each). That is the first byte of the room count.
  const qsizetype at = cpe.indexOf(Bytes().text(QStringLiteral("Дерево")).data()) + 4 + 12;
  // The count was 1; the file holds far fewer rooms than the changed byte claims.
  cpe[at] = '\x50';
  put(TkvCachePart::Cpe, cpe);
  // With the stamp S1 already held the reader would answer true at once without reaching the
  // damaged count.
  Calc.loaded_changes.Calc = QStringLiteral("older");
  EXPECT_FALSE(Calc.cache_read_cpe());
  EXPECT_EQ(Calc.placement_count(), 1);
  EXPECT_EQ(Calc.placements[0].name, QStringLiteral("Зал"));
}

TEST_F(IntCache, DataFolderThatCannotBeWrittenIsSkipped) {
  fill_full(Calc);
  // An ordinary file where a folder is expected: nothing can be created below it, so each write to
  // blocker/Data fails.
  QFile blocker(Dir.filePath("blocker"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  Calc.cache_folder = Dir.filePath("blocker/Data");
  // Unlike the loaded stamps, so both parts are due and the write is really tried.
  Calc.cache_changes.Calc = Calc.cache_changes.Res = QStringLiteral("-1");
  EXPECT_NO_THROW(Calc.cache_write());
  EXPECT_EQ(Calc.cache_changes.Calc, QStringLiteral("-1"));  // tried again next time
  EXPECT_EQ(Calc.cache_changes.Data, QStringLiteral("-1"));
  EXPECT_FALSE(Calc.cache_read_cpe());
  Calc.cache_read_stamps();
  // No file can be found there, so the stamp becomes empty instead of staying at "-1".
  EXPECT_TRUE(Calc.cache_changes.Calc.isEmpty());
  // Neither the failed write nor the failed read may touch the rooms already held.
  EXPECT_EQ(Calc.placement_count(), 2);
}

}  // namespace int_cache_test
