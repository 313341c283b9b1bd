// The field-model calculation's parameters as its drawing and editors see them.

#include <gtest/gtest.h>

#include "db/kv_sqltemplate.h"
#include "models/field/calc/kv_polmodel.h"
#include "db/kv_tablesql.h"
#include "models/field/drawing/kv_politems.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polrooms.h"

#include <memory>
#include <vector>

namespace {

kvDouble Null() { return kvDouble(); }

// A changed value reaches the editors once; setting the value it already has, or null
// over null, tells nobody; 0 and null are different values.
TEST(PolModel, FlameHeightNotifiesOnChange) {
  struct Step {
    kvDouble value;
    bool notifies;
  };
  const std::vector<Step> steps = {
      {Null(), false}, {0.5, true}, {0.5, false}, {0.75, true},  {0.0, true},
      {0.0, false},    {Null(), true}, {Null(), false}, {0.0, true},
  };
  TkvPolModel model;
  int calls = 0;
  model.OnFlameHeightChanged = [&](TkvPolModel* sender) {
    EXPECT_EQ(sender, &model);
    ++calls;
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    const int before = calls;
    model.SetFlameHeight(steps[i].value);
    EXPECT_EQ(calls - before, steps[i].notifies ? 1 : 0) << "step " << i;
    EXPECT_EQ(model.GetFlameHeight().IsNull(), steps[i].value.IsNull()) << "step " << i;
    if (!steps[i].value.IsNull()) {
      EXPECT_EQ(model.GetFlameHeight().Value(), steps[i].value.Value()) << "step " << i;
    }
  }
  // without a listener the value is still taken
  model.OnFlameHeightChanged = nullptr;
  model.SetFlameHeight(1.25);
  EXPECT_EQ(model.GetFlameHeight().Value(), 1.25);
}

class TNoMap : public IkvPolMapHost {
public:
  TkvPolMap* GetPolMap() override { return nullptr; }
  void Invalidate3D(bool) override {}
  double GetCurrentLevel() override { return 0; }
};

kvInt IntOrNull(int value, bool isNull) { return isNull ? kvInt() : kvInt(value); }
kvDouble DoubleOrNull(double value, bool isNull) { return isNull ? kvDouble() : kvDouble(value); }

// Null or 0 version: the old form, whose rows carry their levels; the outline scale is
// 1 / drawing_scale, 1 for null or 0. A table prepared before keeps nothing of it.
TEST(PolModel, VersionSetsReadLevels) {
  struct Case {
    int version;
    bool versionNull;
    double scale;
    bool scaleNull;
    bool readLevels;
    double outlineScale;
  };
  const std::vector<Case> cases = {
      {0, true, 0, true, true, 1.0},     {0, false, 0, false, true, 1.0}, {1, false, 2, false, false, 0.5},
      {2, false, 0.5, false, false, 2.0}, {-1, false, 4, false, false, 0.25}, {0, false, 100, false, true, 0.01},
  };
  TNoMap host;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << (c.versionNull ? -999 : c.version) << " scale "
                                    << (c.scaleNull ? -999 : c.scale));
    TkvPolModel model;
    model.SetVersion(IntOrNull(c.version, c.versionNull));
    model.SetDrawingScale(DoubleOrNull(c.scale, c.scaleNull));
    EXPECT_EQ(model.IsOldForm(), c.readLevels);
    EXPECT_DOUBLE_EQ(model.GetOutlineScale(), c.outlineScale);
    auto table = TkvTable::Create<TkvPolMapTable>(&host, &kvMakeDBItem<TkvPolDBGItem>);
    // the opposite of what the case expects, so a setter left out shows
    table->SetReadLevels(!c.readLevels);
    table->SetOutlineScale(c.outlineScale * 3);
    model.PrepareTableLoad(table.get());
    EXPECT_EQ(table->GetReadLevels(), c.readLevels);
    EXPECT_DOUBLE_EQ(table->GetOutlineScale(), c.outlineScale);
  }
}

// The drawing's SQL texts name the model's schema, whatever the placeholder's case; the
// drawing the model makes reads its parameters from it and its tables its schema.
TEST(PolModel, FillSchemeName) {
  TkvPolModel field;
  TkvPolModel fds(nullptr, QStringLiteral("sh_computing_fds"));
  const QString sql = QStringLiteral("SELECT * FROM $SCHEME_NAME$.vw_kv_rooms; SELECT $scheme_name$.fn_kv_rooms_iu($VALUES$);");
  EXPECT_EQ(field.FillSchemeName(sql),
            QStringLiteral("SELECT * FROM sh_computing_field.vw_kv_rooms; SELECT sh_computing_field.fn_kv_rooms_iu($VALUES$);"));
  EXPECT_EQ(fds.FillSchemeName(sql),
            QStringLiteral("SELECT * FROM sh_computing_fds.vw_kv_rooms; SELECT sh_computing_fds.fn_kv_rooms_iu($VALUES$);"));
  for (TkvPolModel* model : {&field, &fds}) {
    TkvPolMap* map = model->GetMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetModel(), static_cast<IkvPolModelLink*>(model));
    EXPECT_EQ(map->GetSchemaName(), model->GetSchemaName());
    EXPECT_TRUE(map->GetRooms()->GetSQL()->Select().contains(model->GetSchemaName() + QStringLiteral(".vw_kv_rooms")));
  }
  TkvCalcTypeInfo info;
  field.GetFileType(info);
  EXPECT_EQ(info.Key, QStringLiteral("TF_CALC_FIELD"));
  EXPECT_EQ(info.Code, 3);
}

// A new calculation gets one floor and a 3D model to build; a second call adds none.
TEST(PolModel, DefaultsGiveOneFloor) {
  TkvPolModel model;
  TkvPolMap* map = model.GetMap();
  model.SetDefaults();
  model.SetDefaults();
  ASSERT_EQ(map->GetFloors()->GetCount(), 1);
  EXPECT_EQ(map->GetFloors()->GetItem(0)->GetName(), QStringLiteral("Этаж 1"));
  EXPECT_TRUE(map->GetRebuild3D());
  model.ClearData();
  EXPECT_EQ(map->GetFloors()->GetCount(), 0);
}

}  // namespace
