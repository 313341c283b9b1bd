// The zone model's cache files: hand-written files of each kind (the inputs with
// flame_height and absorption_part, series rows with zd), write then read giving equal
// records, truncated and damaged files read as misses, and a Data folder that cannot be
// written.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "calc/kv_calcstatus.h"
#include "core/kv_application.h"
#include "models/cache_bytes.h"
#include "models/common/kv_modelcache.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/zone/u_rudoded_zon_model.h"

namespace zon_cache_test {

using cache_bytes::Bytes;
using cache_bytes::same_bits;
// Tests compare this value through same_bits, which checks the stored bits and not numeric
// equality.
constexpr double null = legacy_null_double;
const QString kId = QStringLiteral("a0b1c2d3-e4f5-4607-8809-1a2b3c4d5e6f");

using ZP = _RARADURU_ZON_MODEL_CALC_PARAMETR_;
using ZR = _RARADURU_ZON_MODEL_PLACEMENT_;

// The 25 doubles after count_step and max_calc_time_second, in the file's order.
const std::vector<double ZP::*> kLaterReals = {
    &ZP::pressure_at_zero, &ZP::atmospheric_temperature, &ZP::forced_ventilation_time,
    &ZP::extraction_ventilation_time, &ZP::critical_temperature, &ZP::critical_o2, &ZP::critical_co2,
    &ZP::critical_hcl, &ZP::critical_co, &ZP::reflection_coeff, &ZP::visibility_threshold,
    &ZP::max_smoke_visibility_distance, &ZP::flame_height, &ZP::absorption_part, &ZP::adiabat_value,
    &ZP::extraction_vent_delay, &ZP::forced_vent_delay, &ZP::q, &ZP::lin_speed, &ZP::psi_ud, &ZP::dm, &ZP::l_o2,
    &ZP::l_co, &ZP::l_co2, &ZP::l_hcl};

// Rooms "A" and "B" (B the fire room), an opening A to the street.
QByteArray cpe_bytes() {
  // The order and type of these writes are the file format: the reader has no field names to go
  // by, so a value added or left out here shifts what follows it. Most numbers count up from a
  // base (10, 100, 200, 300), so a field read from the wrong place shows a wrong value.
  Bytes b;
  b.text(QStringLiteral("C1")).text(kId);
  for (int k = 0; k < 3; ++k) b.text(QString());
  b.text(QStringLiteral("B")).text(QString()).text(QString()).text(QString());
  b.flag(false);
  // Writes 10 to 19; the last of them is min_oxygen_concentration, which the read test expects to
  // be 19.
  for (int k = 0; k < 10; ++k) b.real(10 + k);
  b.flag(false).real(1e-5).i32(1800);
  // Position k holds 100 + k in the order of kLaterReals. Position 12 is flame_height, so it reads
  // as 112, and position 13 is absorption_part, written as null to show that an unset value
  // survives.
  for (int k = 0; k < 25; ++k) b.real(k == 13 ? null : 100 + k);
  b.i32(5).i32(600).i32(30).text(QStringLiteral("Бумага"));
  b.i32(2);
  for (const char* id : {"A", "B"}) {
    b.text(QString::fromLatin1(id)).text(QStringLiteral("Комната ") + QString::fromLatin1(id));
    // Seventeen numbers, 200 to 216, for each room; ofp_nu is the last and reads as 216.
    for (int k = 0; k < 17; ++k) b.real(200 + k);
    b.flag(false).flag(true);
  }
  b.i32(1).text(QStringLiteral("E")).text(QStringLiteral("Окно")).text(QStringLiteral("A")).text(QString());
  // Eleven numbers, 300 to 310; the last is slit_w2.
  for (int k = 0; k < 11; ++k) b.real(300 + k);
  b.i32(-1).flag(false);
  return b.data();
}

// After the stamp and a zero comes the number of rooms, then for each room its row count and rows.
// Room A has no rows and room B has two. A row is its second, seven numbers ending with zd, the
// critical flag and the critical kinds as text.
QByteArray data_bytes() {
  Bytes b;
  b.text(QStringLiteral("C3")).i32(0).i32(2);
  b.i32(0).reals({20, 0.23, 0.0, 0.0, 0.1, 0.0, 2.5}).flag(false).text(QString());
  b.i32(1).reals({25, 0.22, 0.01, null, 0.2, 0.001, 2.25}).flag(true).text(QStringLiteral("0"));
  return b.data();
}

// Calc is the reading side in most tests, while a second calculation prepared in the same way
// writes the files. They meet through the shared folder, the same id and the same server stamps.
class ZonCache : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    GetCalcEventTypes()->Open(true);  // marked open: no server
    prepare(Calc);
  }
  // Gives a calculation what it needs to name its files and to accept them: folder, id and server
  // stamps. Two calculations prepared here use the same file names, so one can read what the other
  // wrote.
  void prepare(Raraduru_zon_model_calc& calc) {
    calc.cache_folder = Dir.path();
    calc.param.id = kId;
    calc.substances = &Loads;
    calc.calc_flags = [] { return TkvModelCalcFlags{}; };
    // The first four stamps stand in the order of the cache parts: inputs, results, series,
    // report. The written files begin with the matching one, as "C1" and "C3" do in the
    // hand-written bytes.
    calc.server_stamp = {QStringLiteral("C1"), QStringLiteral("C2"), QStringLiteral("C3"), QStringLiteral("C4"),
                         QString()};
    calc.want_data = true;
  }
  QString file(TkvCachePart part) const { return Calc.cache_file_name(part); }
  void put(TkvCachePart part, const QByteArray& bytes) { ASSERT_TRUE(cache_bytes::save(file(part), bytes)); }

  // Sets at least one record of each kind that the four files hold, so that a write followed by a
  // read has something to compare in each part. Values that are derived, such as captions and
  // links, are computed here by the calculation's own methods and must come out the same after
  // reading.
  void fill_full(Raraduru_zon_model_calc& calc) {
    calc.add_placements(2);
    calc.placements[0].id = QStringLiteral("A");
    calc.placements[1].id = QStringLiteral("B");
    calc.placements[1].name = QStringLiteral("Склад");
    calc.placements[0].ofp_t2 = 71.5;
    calc.param.flame_height = 0.75;
    calc.param.absorption_part = null;
    calc.param.id_last_status = 5;
    calc.param.id_fire_placement = QStringLiteral("B");
    calc.add_embrasures(1);
    calc.embrasures[0].id = QStringLiteral("E");
    calc.embrasures[0].id_placement1 = QStringLiteral("A");
    calc.embrasures[0].id_placement2 = QStringLiteral("B");
    // The ids and the room numbers are both set and name the same rooms; relink then turns them
    // into the indexes that the tests check as placement1 and placement2.
    calc.embrasures[0].placement1_number = calc.placements[0].number;
    calc.embrasures[0].placement2_number = calc.placements[1].number;
    calc.embrasures[0].link_index = 0;
    calc.relink();
    calc.data_res.add(1);
    calc.data_res[0].id = QStringLiteral("H");
    calc.data_res[0].id_placement = QStringLiteral("B");
    calc.data_res[0].dff_name = QStringLiteral("OFP_O2");
    calc.data_res[0].fire_time_sec = 42;
    calc.derive_data_res();
    calc.events.add(1);
    calc.events[0].id_placement = QStringLiteral("A");
    calc.events[0].id_type_event = 9;
    calc.derive_event(0);
    for (int32_t s = 0; s < 4; ++s) {
      _RARADURU_ZON_MODEL_DATA_ row;
      row.fire_time_second = s;
      // The four zd values are 3, 2.5, null and 1.5, so an unset number stands in the middle of a
      // series. Just the last second is critical, with kind "2".
      row.zd = s == 2 ? null : 3.0 - 0.5 * s;
      row.is_critical = s == 3;
      row.critical_kinds = s == 3 ? QStringLiteral("2") : QString();
      calc.placements[1].data.push_back(row);
    }
    auto& order = calc.report_orders[calc.report_orders.add(1)];
    order.id = QStringLiteral("O");
    order.status = QStringLiteral("READY");
    order.size = 5;
    calc.scheme_built = true;
    calc.draw.canvas_object.resize(1);
    calc.draw.n_canvas_object = 1;
    calc.draw.canvas_object[0].caption = QStringLiteral("2");
    calc.draw.label.caption = QStringLiteral("Условные обозначения");
    calc.draw.scheme_height = 120;
    calc.draw.scheme_width = 240;
    // Marks all four parts as loaded with the server's stamps. Since cache_stamp still differs
    // from them, the next cache_write has files to write.
    calc.loaded_stamp = {QStringLiteral("C1"), QStringLiteral("C2"), QStringLiteral("C3"), QStringLiteral("C4")};
  }

  QTemporaryDir Dir;
  Raraduru_combustible_substances Loads;
  Raraduru_zon_model_calc Calc;
};

// Turns a record into the bytes its field table writes. Comparing these covers all the fields in
// the table at once and also works for null values.
template <class T>
QByteArray cached_bytes(const TkvFieldTable<T>& table, const T& record) {
  TkvCacheWriter w;
  w.fields(table, record);
  return w.bytes();
}

TEST_F(ZonCache, NamesOnlyForGuidIds) {
  EXPECT_EQ(file(TkvCachePart::Data), Dir.path() + "/" + exe_version + "_TF_CALC_OFP_ZONE_DATA_" + kId);
  // An id that is not a GUID gives an empty file name, so text such as "..\\x" cannot lead out of
  // the cache folder.
  Calc.param.id = QStringLiteral("..\\x");
  EXPECT_TRUE(file(TkvCachePart::Cpe).isEmpty());
}

TEST_F(ZonCache, HandWrittenInputsAndSeriesAreReadFieldByField) {
  put(TkvCachePart::Cpe, cpe_bytes());
  put(TkvCachePart::Data, data_bytes());
  // The inputs are read first because the series file holds rows by room, and the rooms come from
  // the inputs.
  ASSERT_TRUE(Calc.cache_read_cpe());
  const ZP& p = Calc.param;
  EXPECT_EQ(p.id_fire_placement, QStringLiteral("B"));
  EXPECT_EQ(p.min_oxygen_concentration, 19);
  EXPECT_EQ(p.count_step, 1e-5);
  EXPECT_EQ(p.max_calc_time_second, 1800);
  for (size_t k = 0; k < kLaterReals.size(); ++k)
    EXPECT_TRUE(same_bits(p.*kLaterReals[k], k == 13 ? null : 100.0 + k)) << k;
  EXPECT_EQ(p.flame_height, 112);
  EXPECT_EQ(p.id_last_status, 5);
  EXPECT_EQ(p.name_combustible_substance, QStringLiteral("Бумага"));
  EXPECT_EQ(p.combustible_substance_index, -1);
  ASSERT_EQ(Calc.placement_count(), 2);
  EXPECT_EQ(Calc.placements[1].name, QStringLiteral("Комната B"));
  EXPECT_EQ(Calc.placements[1].ofp_nu, 216);
  EXPECT_TRUE(Calc.placements[1].is_old_out_cc_unit);
  // The file stores the fire room as the id "B"; the number is found by matching that id to a room
  // after reading.
  EXPECT_EQ(p.fire_placement_number, Calc.placements[1].number);
  ASSERT_EQ(Calc.embrasure_count(), 1);
  EXPECT_EQ(Calc.embrasures[0].slit_w2, 310);
  EXPECT_EQ(Calc.embrasures[0].link_index, -1);
  EXPECT_EQ(Calc.embrasures[0].placement1, 0);
  // The opening's second room id is empty in the file, which becomes index -1, the street side.
  EXPECT_EQ(Calc.embrasures[0].placement2, -1);
  EXPECT_FALSE(Calc.scheme_built);
  EXPECT_EQ(Calc.draw.scheme_width, -1);

  ASSERT_TRUE(Calc.cache_read_data());
  // Room A has a row count of zero in the file, and that reads as an empty series, not as a
  // failure.
  EXPECT_EQ(Calc.placements[0].data_count(), 0);
  ASSERT_EQ(Calc.placements[1].data_count(), 2);
  const auto& row = Calc.placements[1].data[1];
  EXPECT_EQ(row.temperature, 25);
  EXPECT_TRUE(same_bits(row.hcl, null));
  EXPECT_EQ(row.co, 0.001);
  EXPECT_EQ(row.zd, 2.25);
  EXPECT_TRUE(row.is_critical);
  EXPECT_EQ(row.critical_kinds, QStringLiteral("0"));
  EXPECT_EQ(Calc.loaded_stamp[2], QStringLiteral("C3"));
}

TEST_F(ZonCache, WriteThenReadGivesEqualRecords) {
  Raraduru_zon_model_calc source;
  prepare(source);
  fill_full(source);
  // Writes all four parts, because none of them has been cached by this calculation yet.
  source.cache_write();
  ASSERT_TRUE(Calc.cache_read_cpe());
  ASSERT_TRUE(Calc.cache_read_res());
  ASSERT_TRUE(Calc.cache_read_data());
  ASSERT_TRUE(Calc.cache_read_report());
  EXPECT_EQ(cached_bytes(ZP::fields(), Calc.param), cached_bytes(ZP::fields(), source.param));
  EXPECT_TRUE(same_bits(Calc.param.absorption_part, null));
  EXPECT_EQ(Calc.param.flame_height, 0.75);
  ASSERT_EQ(Calc.placement_count(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(cached_bytes(ZR::fields(), Calc.placements[i]), cached_bytes(ZR::fields(), source.placements[i]));
    ASSERT_EQ(Calc.placements[i].data_count(), source.placements[i].data_count());
    for (int32_t s = 0; s < Calc.placements[i].data_count(); ++s)
      EXPECT_EQ(cached_bytes(_RARADURU_ZON_MODEL_DATA_::fields(), Calc.placements[i].data[s]),
                cached_bytes(_RARADURU_ZON_MODEL_DATA_::fields(), source.placements[i].data[s]));
    EXPECT_EQ(Calc.placements[i].min_fire_time, source.placements[i].min_fire_time);
  }
  // The bytes were already compared with the source; this checks that the value is still null and
  // was not turned into a number on both sides.
  EXPECT_TRUE(same_bits(Calc.placements[1].data[2].zd, null));
  EXPECT_EQ(cached_bytes(_RARADURU_ZON_MODEL_EMBRESURE_::fields(), Calc.embrasures[0]),
            cached_bytes(_RARADURU_ZON_MODEL_EMBRESURE_::fields(), source.embrasures[0]));
  EXPECT_EQ(Calc.embrasures[0].placement2, 1);
  ASSERT_EQ(Calc.data_res_count(), 1);
  EXPECT_EQ(Calc.data_res[0].kind, source.data_res[0].kind);
  EXPECT_EQ(Calc.data_res[0].caption, source.data_res[0].caption);
  EXPECT_TRUE(Calc.data_res[0].is_first);
  ASSERT_EQ(Calc.event_count(), 1);
  EXPECT_EQ(Calc.events[0].caption, source.events[0].caption);
  EXPECT_EQ(Calc.events[0].placement, 0);
  ASSERT_EQ(Calc.report_order_count(), 1);
  EXPECT_EQ(Calc.report_orders[0].size, 5);
  EXPECT_EQ(Calc.report_orders[0].status_text, QStringLiteral("Отчёт создан"));
  ASSERT_TRUE(Calc.scheme_built);
  ASSERT_EQ(Calc.draw.canvas_object.size(), 1u);
  EXPECT_EQ(Calc.draw.canvas_object[0].caption, QStringLiteral("2"));
  EXPECT_EQ(Calc.draw.label.caption, source.draw.label.caption);
  EXPECT_EQ(Calc.draw.scheme_width, 240);
  EXPECT_EQ(Calc.loaded_stamp, source.loaded_stamp);

  // a second write without a new load touches nothing; status 7 writes no series
  for (size_t i = 0; i < 4; ++i) QFile::remove(source.cache_file_name(static_cast<TkvCachePart>(i)));
  // After the first write the cache stamps equal the loaded ones, so nothing is due and the
  // removed files do not come back.
  source.cache_write();
  EXPECT_TRUE(QDir(Dir.path()).isEmpty());
  // Clearing the cache stamps makes the parts due again. The inputs file then appears, so the
  // absent series file is due to status 7 and not to an up-to-date stamp.
  source.cache_stamp = {};
  source.param.id_last_status = 7;
  source.cache_write();
  EXPECT_TRUE(QFile::exists(file(TkvCachePart::Cpe)));
  EXPECT_FALSE(QFile::exists(file(TkvCachePart::Data)));
}

TEST_F(ZonCache, TruncatedOrDamagedFilesAreMisses) {
  Raraduru_zon_model_calc source;
  prepare(source);
  fill_full(source);
  source.cache_write();
  QByteArray bytes[4];
  for (size_t i = 0; i < 4; ++i) bytes[i] = cache_bytes::load(file(static_cast<TkvCachePart>(i)));
  // Maps a part number to its read method, in the order of the file names used above.
  const auto read = [this](size_t part) {
    switch (part) {
      case 0: return Calc.cache_read_cpe();
      case 1: return Calc.cache_read_res();
      case 2: return Calc.cache_read_data();
      default: return Calc.cache_read_report();
    }
  };
  // The inputs go first, since the other parts are read against their rooms.
  for (size_t part : {0u, 2u, 1u, 3u}) {
    // Tries each length from 0 bytes to one byte short of the whole file, so a cut can fall inside
    // a number, a text or a count. A miss must also leave the part's cache stamp empty and its
    // loaded stamp different from the source's, or the part would pass for loaded.
    for (qsizetype n = 0; n < bytes[part].size(); ++n) {
      put(static_cast<TkvCachePart>(part), bytes[part].left(n));
      ASSERT_FALSE(read(part)) << part << " " << n;
      ASSERT_TRUE(Calc.cache_stamp[part].isEmpty()) << part << " " << n;
      ASSERT_NE(Calc.loaded_stamp[part], source.loaded_stamp[part]) << part << " " << n;
    }
    // the whole file reads, and the next part is read against these rooms
    put(static_cast<TkvCachePart>(part), bytes[part]);
    ASSERT_TRUE(read(part)) << part;
  }
  // the series of a room too many, or a byte after the last room
  Calc.loaded_stamp[2].clear();
  // The added zero reads as a row count for a third room, and the added flag is a single stray
  // byte. Both files hold complete data for the two rooms, so the failure comes from the surplus
  // alone.
  for (const QByteArray& damaged : {Bytes().raw(bytes[2]).i32(0).data(), Bytes().raw(bytes[2]).flag(false).data()}) {
    put(TkvCachePart::Data, damaged);
    EXPECT_FALSE(Calc.cache_read_data());
    EXPECT_EQ(Calc.placements[1].data_count(), 4);  // what was held stays
  }
}

TEST_F(ZonCache, DataFolderThatCannotBeWrittenIsSkipped) {
  fill_full(Calc);
  // A plain file takes the place of a parent folder, so "blocker/Data" can be neither created nor
  // opened.
  QFile blocker(Dir.filePath("blocker"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  Calc.cache_folder = Dir.filePath("blocker/Data");
  // The value "-1" differs from the loaded stamps, so all four parts are due and the write is
  // really tried.
  Calc.cache_stamp = {QStringLiteral("-1"), QStringLiteral("-1"), QStringLiteral("-1"), QStringLiteral("-1")};
  EXPECT_NO_THROW(Calc.cache_write());
  // A failed write must leave the stamp as it was; otherwise the part would count as cached with
  // no file behind it.
  for (const QString& stamp : Calc.cache_stamp) EXPECT_EQ(stamp, QStringLiteral("-1"));
  EXPECT_FALSE(Calc.cache_read_cpe());
  // The failed read keeps the two rooms already held.
  EXPECT_EQ(Calc.placement_count(), 2);
}

}  // namespace zon_cache_test
