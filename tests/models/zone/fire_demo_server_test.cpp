// The demo calculations of the fire models (integral and zone), written by the demo scripts
// of ./run.sh, open clean: loaded with the program's models for a user without the step and
// time rights they raise no message, and a load they name reads the catalogue's heat of
// combustion in the same unit as the catalogue.

#include <gtest/gtest.h>

#include <QStringList>

#include <optional>

#include "models/integral/u_rudoded_int_model.h"
#include "models/kv_test_demo.h"
#include "models/kv_test_fire_server.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/zone/u_rudoded_zon_model.h"

namespace fire_demo_server_test {

using kvtest::ErrorTexts;

class FireDemoServer : public kvtest::FireServerTest {
protected:
  void SetUp() override {
    FireServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Demo.emplace(FConn, id_user);
    ASSERT_TRUE(Demo->Load(kvtest::kLegacyKindDemo));
    Catalogue.db = FDb.get();
    ASSERT_TRUE(Catalogue.load());
  }
  void TearDown() override {
    Demo.reset();
    FireServerTest::TearDown();
  }
  // The catalogue's heat of combustion of the load the calculation names (none: -1e300).
  double CatalogueQ(const QString& loadId) const {
    const int k = Catalogue.index_of_id(loadId);
    return k < 0 ? -1e300 : Catalogue.items[k].q;
  }

  Raraduru_combustible_substances Catalogue;
  std::optional<kvtest::TDemoData> Demo;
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
      ASSERT_TRUE(calc.load(c.Id, true, Stamps(c.Id))) << FBoxes.join('\n').toStdString();
      EXPECT_EQ(calc.params.name, c.Name);
      EXPECT_GT(calc.placement_count(), 0);
      EXPECT_EQ(ErrorTexts(calc), QStringList());
      calc.validate();
      EXPECT_EQ(ErrorTexts(calc), QStringList());
      // the editor shows a computed calculation's stored value and a new one's catalogue value
      EXPECT_EQ(calc.params.q, CatalogueQ(calc.params.id_combustible_substance));
    } else {
      Raraduru_zon_model_calc calc;
      calc.db = FDb.get();
      calc.substances = &Catalogue;
      calc.cache_folder = Cache.path();
      calc.calc_flags = [] { return TkvModelCalcFlags{}; };
      ASSERT_TRUE(calc.load(c.Id, true, ZonStamps(c.Id))) << FBoxes.join('\n').toStdString();
      EXPECT_EQ(calc.param.name, c.Name);
      EXPECT_GT(calc.placement_count(), 0);
      EXPECT_EQ(ErrorTexts(calc), QStringList());
      calc.validate();
      EXPECT_EQ(ErrorTexts(calc), QStringList());
      EXPECT_EQ(calc.param.q, CatalogueQ(calc.param.id_combustible_substance));
    }
    EXPECT_TRUE(FBoxes.isEmpty()) << FBoxes.join('\n').toStdString();
  }
}

// Mend: "Картон гофрированный" came without its heat of combustion, so a model that chose
// it could not be saved. Every demo load carries each number a model takes from it.
TEST_F(FireDemoServer, EveryDemoLoadCarriesTheNumbersAModelNeeds) {
  int seen = 0;
  for (int n = 1; n <= 5; ++n) {
    const QString id = Demo->Id(QStringLiteral("c0000000-0000-4000-8000-00000000000%1").arg(n));
    const int k = Catalogue.index_of_id(id);
    if (k < 0) continue;
    ++seen;
    const _RARADURU_COMBUSTIBLE_SUBSTANCE_& load = Catalogue.items[k];
    SCOPED_TRACE(load.name.toStdString());
    for (const double value : {load.q, load.psi_ud, load.dm, load.l_o2, load.l_co, load.l_co2, load.l_hcl})
      EXPECT_NE(value, legacy_null_double);
    EXPECT_GT(load.q, 0);
    EXPECT_NE(load.lin_speed, legacy_null_double) << "solid or liquid, the speed says which";
  }
  EXPECT_EQ(seen, 5);
}

}  // namespace fire_demo_server_test
