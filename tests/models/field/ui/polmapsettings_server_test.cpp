// A stored calculation opened: its drawing reads the settings cached under its id.

#include "models/field/calc/kv_polcalc_server_testutil.h"

#include "core/kv_cache.h"
#include "models/field/graphic/kv_polmapsettings.h"
#include "models/field/graphic/kv_polmapsettingsmaker.h"
#include "models/field/primitives/kv_polconsts.h"

#include <gtest/gtest.h>

namespace polmapsettings_server_test {

// Saves map settings to the cache under the calculation's id, stores the calculation, loads it
// into a second model and compares that model's map with what was cached.
class PolMapSettingsServer : public kvpoltest::PolCalcServer {
protected:
  PolMapSettingsServer() : PolCalcServer({"tbl_kv_layer_group"}) {}
  // Runs once, before the suite's first test, so it precedes every model made here.
  static void SetUpTestSuite() { InstallKvPolMapSettings(); }
};

TEST_F(PolMapSettingsServer, ALoadedCalculationReadsTheSettingsCachedUnderItsId) {
  const QString id = QString::fromStdString(FCalc);
  TkvPolMapSettings cached(nullptr);
  cached.SetKey(id);
  cached.ObjectKinds().SetValue(pkfRoom);
  cached.NameKinds().SetValue(pkfPlot);
  cached.SetScale(2.5);
  ASSERT_TRUE(cached.SaveToCache());

  // the calculation's row is stored with its first save
  Save(NewModel().get());
  // A fresh model, so what the checks see comes from loading and not from the model just saved.
  auto model = NewModel();
  TkvQuery query(nullptr, model->Connection());
  model->LoadData(&query);
  auto* settings = dynamic_cast<TkvPolMapSettings*>(model->GetMap()->GetSettings());
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->GetKey(), id);
  EXPECT_EQ(settings->GetScale(), 2.5);
  EXPECT_EQ(settings->NameKinds().GetValue(), pkfPlot);
  // Only pkfRoom was set as an object kind, so rooms show and walls stay hidden.
  EXPECT_TRUE(model->GetMap()->GetRoomsLayer()->GetVisible());
  EXPECT_FALSE(model->GetMap()->GetWallsLayer()->GetVisible());
  // The cache belongs to the application, not the fixture, so the entry is removed by hand.
  KvApplication()->Cache()->RemoveEntry(cached.GetCacheKey());
}

}  // namespace polmapsettings_server_test
