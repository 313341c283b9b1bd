// The room model's save and start texts, whole: argument order, NULL rules, quotes (the
// core's literal writer: E'' when a text holds a quote), and the id of a new calculation.

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <utility>

#include "models/legacy/u_j_functions.h"
#include "models/room/u_rudoded_6m_model.h"

namespace room_save_test {

// Checks the SQL text that save_sql and start_sql build, character for character where it matters,
// with no database behind it. SetUp fills one calculation with two loads whose values hit the
// NULL, -1 and quoting rules, and calc_args and load_args spell out the argument lists those
// values must give. A value changed in SetUp therefore has to be changed in the expected lists
// too.
constexpr double kNull = legacy_null_double;

class RoomSaveText : public ::testing::Test {
protected:
  void SetUp() override {
    // The user and address are globals that the statements quote, so fixed values are swapped in
    // and the old ones kept for TearDown to put back; otherwise they would leak into later tests
    // of the same program.
    FUser = std::exchange(id_user, QStringLiteral("11111111-1111-1111-1111-111111111111"));
    FIp = std::exchange(ip, QStringLiteral("10.0.0.5"));
    auto& p = Calc.params;
    p.id = QStringLiteral("C-1");
    p.id_parent = QStringLiteral("P-1");
    p.name = QStringLiteral("Склад 'А'");
    p.description = QStringLiteral("O'B");
    p.after_calc_mode = QStringLiteral("NONE");
    p.spill_square = 0;          // not above 0: NULL
    p.begin_temperature = -20;
    p.heat_loss_coeff = 0.55;
    p.is_linear_speed_crop2_10min = true;
    p.reflection_coeff = kNull;
    p.max_smoke_visibility_distance = 20;
    p.is_geometry = true;
    p.free_volume = 48;
    p.is_rectangular = true;
    p.width = 4;
    p.height = 3;
    p.length = 5;
    p.area = 0;                  // NULL
    p.platform_height = 0;       // 0 is sent
    p.level_difference = kNull;  // NULL
    p.work_zone_level = 1.7;
    p.start_illumination = 50;
    p.fire_type_radial = false;
    p.fire_zone = 2.5;
    p.calc_work_zone = 2;
    p.specific_heat_isobaric_flue_gas = 1003.4;
    p.free_volume_percent = 80;
    p.fire_extinguishing_device = false;
    auto& wood = Calc.loads[Calc.loads.add(1)];
    wood.id = QStringLiteral("L-1");
    wood.name = QStringLiteral("Дерево");
    wood.q = 13.8;
    wood.lin_speed = 0;  // not above 0: -1
    wood.psi_ud = 0.0145;
    wood.dm = 53;
    wood.l_o2 = 1.15;
    wood.l_co = 0.024;
    wood.l_co2 = 1.57;
    wood.l_hcl = kNull;
    auto& oil = Calc.loads[Calc.loads.add(1)];
    oil.id = QStringLiteral("L-2");
    oil.name = QStringLiteral("Масло");
    oil.q = kNull;
    oil.lin_speed = -1;
    oil.psi_ud = 0.03;
    // Zero smoke and gas yields go out as 0, unlike the spill and room areas, where 0 becomes
    // NULL. A missing yield is kNull, as in wood's l_hcl.
    oil.dm = 0;
    oil.l_o2 = 0;
    oil.l_co = 0;
    oil.l_co2 = 0;
    oil.l_hcl = 0;
  }
  void TearDown() override {
    id_user = FUser;
    ip = FIp;
  }

  // The order is the stored function's, not SetUp's: width, height and length give 4,3,5. The
  // two-argument arg fills both places in one pass, so text put in for the first is not searched
  // for further place markers.
  static QString calc_args(const QString& id, const QString& report_format) {
    return QStringLiteral(
               "'11111111-1111-1111-1111-111111111111','10.0.0.5','%1',E'Склад ''А''',NULL,-20,0.55,TRUE,NULL,20,"
               "'P-1',E'O''B',TRUE,48,TRUE,4,3,5,NULL,0,NULL,1.7,50,'BOTH_WAY',2.5,'CALCULATE','%2','NONE',1003.4,80,"
               "FALSE")
        .arg(id, report_format);
  }
  // One arg call fills %1 in both statements. The loads come in the order they were added, with
  // the load's own id ahead of the user and address.
  static QString load_args(const QString& id) {
    return QStringLiteral(
               "SELECT sh_computing_crit_time_6m.fnw_calc_cs_iu('%1','L-1','11111111-1111-1111-1111-111111111111',"
               "'10.0.0.5','Дерево',13.8,-1,0.0145,53,1.15,0.024,1.57,NULL);"
               "SELECT sh_computing_crit_time_6m.fnw_calc_cs_iu('%1','L-2','11111111-1111-1111-1111-111111111111',"
               "'10.0.0.5','Масло',NULL,-1,0.03,0,0,0,0,0);")
        .arg(id);
  }

  QString FUser, FIp;
  Raraduru_6m_model_calc Calc;
};

const QString kXml =
    QStringLiteral("<model><fileFormat>DOCX</fileFormat><methodicSection>true</methodicSection></model>");

TEST_F(RoomSaveText, SavedBeforeClearsFirst) {
  // The stale text shows that save_sql rebuilds report_format from the report options before it
  // sends it.
  Calc.params.report_format = QStringLiteral("stale");
  const QString sql = Calc.save_sql();
  EXPECT_EQ(Calc.params.report_format, kXml);
  EXPECT_EQ(sql, QStringLiteral("BEGIN;SELECT sh_computing_crit_time_6m.fnw_calc_clear_d("
                                "'11111111-1111-1111-1111-111111111111','10.0.0.5','C-1');"
                                "SELECT sh_computing_crit_time_6m.fnw_calcs_iu(") +
                     calc_args(QStringLiteral("C-1"), kXml) + QStringLiteral(");") + load_args(QStringLiteral("C-1")) +
                     QStringLiteral("SELECT sh_computing_crit_time_6m.fn_find_error('C-1');COMMIT;"));
}

TEST_F(RoomSaveText, NewCalculationGetsOneGuidEverywhere) {
  // An empty id marks a calculation not saved before: save_sql makes a GUID, stores it in
  // params.id and leaves out the clear call.
  Calc.params.id.clear();
  Calc.params.begin_temperature = -273.15;  // not above absolute zero: NULL
  const QString sql = Calc.save_sql();
  const QString id = Calc.params.id;
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                  .match(id)
                  .hasMatch())
      << id.toStdString();
  // The pair is the spill area followed by the temperature. It occurs once in the list, so the
  // replacement touches no other argument.
  QString args = calc_args(id, kXml);
  args.replace(QStringLiteral("NULL,-20,"), QStringLiteral("NULL,NULL,"));
  EXPECT_EQ(sql, QStringLiteral("BEGIN;SELECT sh_computing_crit_time_6m.fnw_calcs_iu(") + args + QStringLiteral(");") +
                     load_args(id) + QStringLiteral("SELECT sh_computing_crit_time_6m.fn_find_error('") + id +
                     QStringLiteral("');COMMIT;"));
  // a failed first save keeps the id: the next one clears it
  EXPECT_TRUE(Calc.save_sql().contains(QStringLiteral("fnw_calc_clear_d(") + QStringLiteral(
                                           "'11111111-1111-1111-1111-111111111111','10.0.0.5','") + id));
}

TEST_F(RoomSaveText, KeywordsAndStart) {
  struct {
    int32_t mode;
    bool radial;
    const char* expected;
  } const cases[] = {{0, true, "'RADIAL',2.5,'DEFAULT'"}, {1, false, "'BOTH_WAY',2.5,'HANDLE'"},
                     {7, true, "'RADIAL',2.5,'DEFAULT'"}};
  // Mode 2 from SetUp gives CALCULATE, 0 and 1 give DEFAULT and HANDLE, and 7, which is none of
  // these, falls back to DEFAULT. The expected piece spans fire type, zone size and mode, so it
  // fixes their order as well.
  for (const auto& tc : cases) {
    Calc.params.calc_work_zone = tc.mode;
    Calc.params.fire_type_radial = tc.radial;
    EXPECT_TRUE(Calc.save_sql().contains(QString::fromUtf8(tc.expected))) << tc.mode;
  }
  EXPECT_EQ(Calc.start_sql(), QStringLiteral("SELECT sh_computing_crit_time_6m.fn_calcs_start_u("
                                             "'11111111-1111-1111-1111-111111111111','10.0.0.5','C-1');"));
}

}  // namespace room_save_test
