// The room model's cache files byte for byte as their layouts give them, written by an
// independent writer: what the program writes, and what it reads from such a file.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "models/cache_bytes.h"
#include "models/room/u_rudoded_6m_model.h"

namespace room_cache_test {

using cache_bytes::Bytes;
// An unset number. The files store it as an ordinary real, so it must come back exactly equal, as
// `spill_square` and `l_hcl` do below.
constexpr double kNull = legacy_null_double;
const QString kId = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");

// Sets the values that `cpe_bytes` and `report_bytes` spell out by hand, so a value changed here
// must be changed there too. Fields left alone here, such as the row's other times, are expected
// in the files as unset or empty.
void fill(Raraduru_6m_model_calc& c) {
  auto& p = c.params;
  p.id = kId;
  p.id_parent = QStringLiteral("P-1");
  p.name = QStringLiteral("Склад 'А'");
  p.after_calc_mode = QStringLiteral("NONE");
  p.report_format = QStringLiteral("<model/>");
  p.begin_temperature = 38;
  p.heat_loss_coeff = 0.55;
  p.specific_heat_isobaric_flue_gas = 1003.4;
  p.width = 4;
  p.height = 3;
  p.length = 5;
  p.area = kNull;
  p.free_volume_percent = 80;
  p.is_geometry = true;
  // Agrees with the sizes: 4 × 5 × 3 = 60, and 80 % of it is 48.
  p.free_volume = 48;
  p.is_rectangular = true;
  p.work_zone_level = 1.7;
  p.platform_height = 0;
  p.level_difference = 0.5;
  p.calc_work_zone = 2;
  p.start_illumination = 50;
  p.has_spill_load = false;
  p.has_spread_load = true;
  p.spill_square = kNull;
  p.fire_type_radial = true;
  p.fire_zone = 2.5;
  p.is_linear_speed_crop2_10min = false;
  p.reflection_coeff = 0.3;
  p.max_smoke_visibility_distance = 20;
  p.id_last_status = 3;
  p.fire_extinguishing_device = true;
  auto& load = c.loads[c.loads.add(1)];
  load.id = QStringLiteral("L-1");
  load.name = QStringLiteral("Бумага");
  load.q = 13.4;
  // A speed of -1 is what loading gives for a NULL column, and the file must keep it as it is.
  load.lin_speed = -1;
  load.psi_ud = 0.011;
  load.dm = 53;
  load.l_o2 = 1.15;
  load.l_co = 0.03;
  load.l_co2 = 0.6;
  load.l_hcl = kNull;
  load.description = QStringLiteral("описание");
  auto& row = c.results.rows[c.results.rows.add(1)];
  row.id = QStringLiteral("L-1");
  row.name = QStringLiteral("Бумага");
  row.time_temperature = 120;
  row.time_o2 = 90.5;
  row.can_decrease_linear_speed = false;
  auto& order = c.reports[c.reports.add(1)];
  order.id = QStringLiteral("o1");
  order.data = QStringLiteral("<model><fileFormat>PDF</fileFormat></model>");
  order.status = QStringLiteral("SENT");
  order.filename = QStringLiteral("r.docx");
  order.send_email = true;
  order.size = 10;
  order.generation_time = -1;
  order.oper_date = QStringLiteral("2026-01-01 10:00:00");
}

// The expected CPE file, built without the model's own writer so that a mistake shared by its
// writing and reading cannot hide. The version stamp comes first, then the inputs, then the loads
// and the result rows, each list after its count. Order matters: height goes before length, so the
// sizes read 4, 3, 5.
QByteArray cpe_bytes() {
  Bytes b;
  b.text(QStringLiteral("c1")).text(kId).text(QStringLiteral("P-1")).text(QStringLiteral("Склад 'А'")).text(QString());
  b.text(QStringLiteral("NONE")).text(QStringLiteral("<model/>"));
  b.reals({38, 0.55, 1003.4, 4, 3, 5, kNull, 80}).flag(true).real(48).flag(true).reals({1.7, 0, 0.5}).i32(2);
  b.real(50).flag(false).flag(true).real(kNull).flag(true).real(2.5).flag(false).reals({0.3, 20}).i32(3);
  b.i32(0).flag(true);  // reserved, then the extinguishing device
  b.i32(1).text(QStringLiteral("L-1")).text(QStringLiteral("Бумага"));
  b.reals({13.4, -1, 0.011, 53, 1.15, 0.03, 0.6, kNull}).text(QStringLiteral("описание"));
  b.i32(1).text(QStringLiteral("L-1")).text(QStringLiteral("Бумага"));
  // The six times are 120, unset, 90.5 and three unset: the O2 time stands at position 2 counted
  // from zero, and the temperature time at 0.
  b.reals({120, kNull, 90.5, kNull, kNull, kNull}).flag(false);
  return b.data();
}

// The expected report file: its own stamp, the count of orders, then the orders. Unlike the CPE
// file it holds no calculation id, so only the file name ties it to its calculation.
QByteArray report_bytes() {
  Bytes b;
  b.text(QStringLiteral("r1")).i32(1).text(QStringLiteral("o1"));
  b.text(QStringLiteral("<model><fileFormat>PDF</fileFormat></model>")).text(QStringLiteral("SENT"));
  b.text(QStringLiteral("r.docx")).text(QString()).flag(true).i32(10).i32(-1);
  b.text(QStringLiteral("2026-01-01 10:00:00"));
  return b.data();
}

TEST(RoomCache, WrittenByteForByte) {
  QTemporaryDir dir;
  Raraduru_6m_model_calc c;
  c.cache_folder = dir.path();
  fill(c);
  // `cache_write` puts the loaded stamps at the head of the files: `Calc` opens the CPE file and
  // `Report` the report file.
  c.loaded_stamps.Calc = QStringLiteral("c1");
  c.loaded_stamps.Report = QStringLiteral("r1");
  c.cache_write();
  EXPECT_TRUE(c.cache_file_name(false).endsWith(QStringLiteral("_TF_CALC_OFP_6M_CPE_") + kId));
  EXPECT_TRUE(c.cache_file_name(true).endsWith(QStringLiteral("_TF_CALC_OFP_6M_REPORT_") + kId));
  EXPECT_EQ(cache_bytes::load(c.cache_file_name(false)), cpe_bytes());
  EXPECT_EQ(cache_bytes::load(c.cache_file_name(true)), report_bytes());

  // only a GUID names a file
  c.params.id = QStringLiteral("../x");
  EXPECT_TRUE(c.cache_file_name(false).isEmpty());
}

TEST(RoomCache, ReadFromAnIndependentFile) {
  QTemporaryDir dir;
  Raraduru_6m_model_calc c;
  c.cache_folder = dir.path();
  // The id must be set before the names are asked for, since they are made from it.
  c.params.id = kId;
  ASSERT_TRUE(cache_bytes::save(c.cache_file_name(false), cpe_bytes()));
  ASSERT_TRUE(cache_bytes::save(c.cache_file_name(true), report_bytes()));
  // The files are accepted only for the server's version, so these stamps have to equal the ones
  // inside the files before the reads below.
  c.server_stamps.Calc = QStringLiteral("c1");
  c.server_stamps.Report = QStringLiteral("r1");
  c.cache_read_stamps();
  EXPECT_EQ(c.cache_stamps.Calc, QStringLiteral("c1"));
  EXPECT_EQ(c.cache_stamps.Report, QStringLiteral("r1"));
  ASSERT_TRUE(c.cache_read_cpe());
  ASSERT_TRUE(c.cache_read_report());
  EXPECT_EQ(c.params.level_difference, 0.5);
  EXPECT_EQ(c.params.calc_work_zone, 2);
  EXPECT_EQ(c.params.id_last_status, 3);
  EXPECT_TRUE(c.params.fire_extinguishing_device);
  EXPECT_TRUE(c.params.fire_type_radial);
  EXPECT_EQ(c.params.spill_square, kNull);
  ASSERT_EQ(c.loads.count(), 1);
  EXPECT_EQ(c.loads[0].description, QStringLiteral("описание"));
  EXPECT_EQ(c.loads[0].l_hcl, kNull);
  ASSERT_EQ(c.results.count(), 1);
  EXPECT_EQ(c.results.rows[0].first_factor, 2);  // analysed after reading
  // The earliest time that is set wins: 90.5 against 120. The unset times must not take part.
  EXPECT_DOUBLE_EQ(c.results.critical_time, 90.5);
  EXPECT_EQ(c.results.critical_row, 0);
  EXPECT_EQ(c.loaded_stamps.Calc, QStringLiteral("c1"));
  ASSERT_EQ(c.reports.count(), 1);
  // Neither the status text nor the parsed format is stored; reading derives them from the status
  // `SENT` and from the order's XML.
  EXPECT_EQ(c.reports[0].status_text, QStringLiteral("Отчёт создан и отправлен на Ваш E-mail"));
  EXPECT_EQ(c.reports[0].format.fileFormat, QStringLiteral("PDF"));

  // another version's file is not read
  Raraduru_6m_model_calc other;
  other.cache_folder = dir.path();
  other.params.id = kId;
  other.server_stamps.Calc = QStringLiteral("c2");
  EXPECT_FALSE(other.cache_read_cpe());
  EXPECT_EQ(other.loads.count(), 0);
}

}  // namespace room_cache_test
