// The demo's field-model calculations, loaded by the demo script into the stand-in, open
// through the model as their owner (or sharer): the draft not started, "Склад" finished with
// its results bound, the colleague's shared one.

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "models/field/calc/kv_polmodel.h"
#include "models/field/calc/kv_polmodelparams.h"
#include "calc/kv_calcsnapshot.h"
#include "models/field/calc/kv_polmodelresult.h"
#include "models/field/calc/kv_polreport.h"
#include "models/field/calc/kv_polvalidator.h"
#include "core/kv_errorlist.h"
#include "models/field/drawing/kv_polfireplane.h"
#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_polfloors.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polrooms.h"
#include "../../kv_test_demo.h"
#include "kv_polcalc_server_testutil.h"

namespace polcalc_demo_test {

class PolCalcDemo : public kvpoltest::PolCalcServer {
protected:
  PolCalcDemo() : kvpoltest::PolCalcServer(std::vector<const char*>{}) {}

  void SetUp() override {
    kvpoltest::PolCalcServer::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Scalar("SET client_min_messages = warning");
    FDemo.emplace(FConn, QString::fromStdString(FOwner));
    ASSERT_TRUE(FDemo->Load({QStringLiteral("40_computing_files.sql"), QStringLiteral("58_shared_grants.sql"),
                             QStringLiteral("89_field_calc.sql"), QStringLiteral("89_field_shared.sql")}));
  }
  void TearDown() override {
    FDemo.reset();
    kvpoltest::PolCalcServer::TearDown();
  }

  std::unique_ptr<TkvPolModel> Open(const char* demoId) {
    auto model = std::make_unique<TkvPolModel>();
    model->SetConnection(FConnection.get());
    model->SetID(FDemo->Id(QString::fromLatin1(demoId)));
    model->ClearData();
    TkvQuery query(nullptr, FConnection.get());
    model->LoadData(&query);
    model->EndLoad(true);
    return model;
  }

  std::optional<kvtest::TDemoData> FDemo;
};

// The draft is ready to be started as it stands: its check finds nothing that blocks a
// start (level 3 and above); the 3D model is built by the check as before a save.
TEST_F(PolCalcDemo, TheDraftPassesTheStartCheck) {
  std::unique_ptr<TkvPolModel> model = Open("df000000-0000-4000-8000-000000000006");
  model->Build3D(true);
  TkvPolModelValidator validator;
  TkvErrorList errors;
  validator.Validate(model.get(), &errors);
  QStringList found;
  for (int i = 0; i < errors.Count(); ++i) found << errors[i]->Text();
  EXPECT_LT(errors.MaxLevel(), TkvPolCustomValidator::ErrorLevel) << found.join('\n').toStdString();
}

TEST_F(PolCalcDemo, DraftAndFinishedCalculationsLoad) {
  struct Case {
    const char* Id;
    const char* Name;
    int Status;
    bool Results;
  };
  const Case cases[] = {
      {"df000000-0000-4000-8000-000000000006", "Пожар на складе (черновик)", 0, false},
      {"df000000-0000-4000-8000-000000000008", "Склад", 3, true},
      // the colleague's, shared with the demo user for copying: listed, so it must open
      {"df000000-0000-4000-8000-000000000060", "Пожар на складе сырья", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<TkvPolModel> model;
    ASSERT_NO_THROW(model = Open(c.Id));
    EXPECT_EQ(model->Name(), c.Name);
    EXPECT_EQ(model->StatusValue(), c.Status);
    // report options as a new calculation has them: the editor requires the section's title
    EXPECT_EQ(model->GetReport()->SectionTitle, c.Name);
    EXPECT_EQ(model->GetResults() != nullptr, c.Results);
    if (c.Results) {
      EXPECT_EQ(model->GetResults()->GetModel(), model.get());
      EXPECT_EQ(model->GetResults()->LoadedParts(), 0);
      EXPECT_FALSE(model->GetParams()->fire_time_second.IsNull());
    }
    TkvPolMap* map = model->GetMap();
    EXPECT_EQ(map->GetFloors()->GetCount(), 2);
    EXPECT_EQ(map->GetRooms()->GetCount(), 12);
    EXPECT_GT(map->GetOpenings()->GetCount(), 0);
    EXPECT_GT(map->GetVertexTable()->Count(), 0);
    EXPECT_NE(map->GetFirePlane(), nullptr);
    EXPECT_FALSE(model->IsOldFormat());
    EXPECT_DOUBLE_EQ(model->GetParams()->critical_q.Value(), 1.4);
    EXPECT_DOUBLE_EQ(model->GetParams()->ef.Value(), 40);
    EXPECT_NEAR(model->GetParams()->free_volume.Value(), 907.72, 0.01);
    ASSERT_NE(model->Snapshots(), nullptr);
    EXPECT_GE(model->Snapshots()->GetCount(), 1);
  }
}

}  // namespace polcalc_demo_test
