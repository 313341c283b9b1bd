// The demo calculations of the fire models (integral and zone), written by the demo scripts
// of ./run.sh, open clean: loaded with the program's models for a user without the step and
// time rights they raise no message, and a load they name reads the catalogue's heat of
// combustion in the same unit as the catalogue.

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

#include <optional>

#include "calc/kv_calcstatus.h"
#include "core/kv_application.h"
#include "models/integral/u_rudoded_int_model.h"
#include "models/kv_test_demo.h"
#include "models/legacy/kv_test_pg_db.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/zone/u_rudoded_zon_model.h"

namespace fire_demo_server_test {

class FireDemoServer : public kvtest::LegacyDbTest {
protected:
  void SetUp() override {
    kvtest::LegacyDbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    kvtest::BindLegacyDb(FDb.get(), id_user);
    FMadeApp = KvApplicationIfExists() == nullptr;
    GetCalcEventTypes()->Open(true);  // event names need no server here
    ASSERT_TRUE(Cache.isValid());
    Demo.emplace(FConn, id_user);
    ASSERT_TRUE(Demo->Load(kvtest::kLegacyKindDemo));
    Catalogue.db = FDb.get();
    ASSERT_TRUE(Catalogue.load());
  }
  void TearDown() override {
    Demo.reset();
    if (FMadeApp) FreeKvApplication();
    kvtest::LegacyDbTest::TearDown();
  }
  std::array<QString, 5> Stamps(const QString& id) {
    const std::string where = " FROM sh_computing.tbl_kv_files WHERE id = '" + id.toStdString() + "'";
    const auto stamp = [&](const char* column) {
      return QString::fromStdString(Scalar(std::string("SELECT coalesce(") + column + "::text, '')" + where));
    };
    const QString res = stamp("time_change_res");
    return {stamp("time_change_calc"), res, res, stamp("time_change_report"), QString()};
  }
  template <class Calc>
  static QStringList Messages(const Calc& calc) {
    QStringList out;
    for (int32_t i = 0; i < calc.error_count(); ++i) out << calc.errors[i].text;
    return out;
  }
  // The catalogue's heat of combustion of the load the calculation names (none: -1e300).
  double CatalogueQ(const QString& loadId) const {
    const int k = Catalogue.index_of_id(loadId);
    return k < 0 ? -1e300 : Catalogue.items[k].q;
  }

  QTemporaryDir Cache;
  Raraduru_combustible_substances Catalogue;
  std::optional<kvtest::TDemoData> Demo;
  bool FMadeApp = false;
};

TEST_F(FireDemoServer, EveryDemoCalculationOpensWithoutAMessage) {
  const std::vector<kvtest::TDemoCalc> calcs = Demo->Calculations(QStringLiteral("1, 2"));
  ASSERT_GE(calcs.size(), 2u);
  for (const kvtest::TDemoCalc& c : calcs) {
    SCOPED_TRACE(c.Name.toStdString());
    FBoxes.clear();
    if (c.Type == 1) {
      Raraduru_int_model_calc calc;
      calc.db = FDb.get();
      calc.combustible_substances = &Catalogue;
      calc.cache_folder = Cache.path();
      const auto s = Stamps(c.Id);
      ASSERT_TRUE(calc.load(c.Id, true, {s[0], s[1], s[2], s[3], s[4]})) << FBoxes.join('\n').toStdString();
      EXPECT_EQ(calc.params.name, c.Name);
      EXPECT_GT(calc.placement_count(), 0);
      EXPECT_EQ(Messages(calc), QStringList());
      calc.validate();
      EXPECT_EQ(Messages(calc), QStringList());
      // the editor shows a computed calculation's stored value and a new one's catalogue value
      EXPECT_EQ(calc.params.q, CatalogueQ(calc.params.id_combustible_substance));
    } else {
      Raraduru_zon_model_calc calc;
      calc.db = FDb.get();
      calc.substances = &Catalogue;
      calc.cache_folder = Cache.path();
      calc.calc_flags = [] { return TkvModelCalcFlags{}; };
      ASSERT_TRUE(calc.load(c.Id, true, Stamps(c.Id))) << FBoxes.join('\n').toStdString();
      EXPECT_EQ(calc.param.name, c.Name);
      EXPECT_GT(calc.placement_count(), 0);
      EXPECT_EQ(Messages(calc), QStringList());
      calc.validate();
      EXPECT_EQ(Messages(calc), QStringList());
      EXPECT_EQ(calc.param.q, CatalogueQ(calc.param.id_combustible_substance));
    }
    EXPECT_TRUE(FBoxes.isEmpty()) << FBoxes.join('\n').toStdString();
  }
}

}  // namespace fire_demo_server_test
