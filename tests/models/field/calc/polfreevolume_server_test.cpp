// The free volume in the field model's save and load against the stand-in: the pre-save
// step builds the 3D model through it, its triangle links go out after the 3D lists and
// come back into a new model, where they name the same triangles and the closed doors
// blink again.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "calc/kv_calcthread.h"
#include "core/kv_mainthread.h"
#include "db/kv_query.h"
#include "kv_polcalc_server_testutil.h"
#include "kv_test_scenes.h"
#include "models/field/calc/kv_polfreevolume.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/primitives/kv_polconsts.h"
#include "support/kv_statement_log.h"
#include "support/kv_test_polbuilding.h"

namespace polfreevolume_server_test {

const char* const kStoredTables[] = {
    "tbl_kv_layer_group",      "tbl_kv_rooms",          "tbl_kv_embrasure",        "tbl_vertex_c",
    "tbl_triangle_c",          "tbl_faces_c",           "tbl_faces_vertices_c",    "tbl_free_volume_triangles_c",
    "tbl_rooms_vertices_2d_c", "tbl_rooms_triangles_c", "tbl_rooms_faces_c",       "tbl_embrasures_vertices_2d_c",
    "tbl_embrasure_triangles_c", "tbl_embrasure_faces_c", "tbl_kv_calc_labels",
};

class PolFreeVolumeServer : public kvpoltest::PolCalcServer {
protected:
  PolFreeVolumeServer() : PolCalcServer({std::begin(kStoredTables), std::end(kStoredTables)}) {}

  void SetUp() override {
    PolCalcServer::SetUp();
    TkvPolFreeVolume::SetErrorPresenter([this](const QString& text) { FShown << text; });
  }
  void TearDown() override {
    TkvPolFreeVolume::SetErrorPresenter(nullptr);
    PolCalcServer::TearDown();
  }

  // The triangle ids the free volume's links name, in order.
  static QStringList LinkedIDs(TkvPolFreeVolume* volume) {
    QStringList ids;
    TkvPolTriangleLinkTable* links = volume->GetLinks();
    for (int i = 0; i < links->Count(); ++i) {
      TkvPolDBTriangle* triangle = static_cast<TkvPolTriangleLink*>(links->Get(i))->GetTriangle();
      ids << (triangle ? triangle->GetIDText().toLower() : QString());
    }
    return ids;
  }

  QStringList FShown;
};

// Two rooms on a floor with a closed door between two more: the save's pre-save step
// builds the model (rebuild3D goes off, no dialog), the links go out right after the face
// list, and a new model reads them back naming the very triangles, whose closed door
// blinks when drawn.
TEST_F(PolFreeVolumeServer, PreSaveBuildsAndTheLinksComeBack) {
  auto written = NewModel();
  TkvPolMap* a = written->GetMap();
  a->GetFloors()->AddItem();
  const kvtest::TPolBuildingCounts counts = kvtest::TPolBuilding(a).Build({1, 2, 2, 4, 3, false});
  ASSERT_GT(counts.ClosedOpenings, 0);
  ASSERT_TRUE(a->GetRebuild3D());
  kvtest::StatementLog log;
  Save(written.get());
  EXPECT_TRUE(FShown.isEmpty()) << FShown.join("\n").toStdString();
  EXPECT_FALSE(a->GetRebuild3D());
  EXPECT_FALSE(a->GetError3D());
  const QStringList ids = LinkedIDs(written->GetFreeVolume());
  ASSERT_FALSE(ids.isEmpty());
  EXPECT_FALSE(ids.contains(QString()));
  EXPECT_EQ(Count("tbl_free_volume_triangles_c"), std::to_string(ids.size()));
  const std::vector<int> order =
      kvpoltest::FirstPositions(log.Sql, {"tbl_faces_vertices_c", "tbl_free_volume_triangles_c", "fn_kv_rooms_iu"});
  for (size_t i = 0; i < order.size(); ++i) ASSERT_GE(order[i], 0) << i;
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << log.Sql.join("\n").toStdString();

  auto read = NewModel();
  {
    TkvQuery query(nullptr, FConnection.get());
    read->LoadData(&query);
  }
  TkvPolFreeVolume* volume = read->GetFreeVolume();
  EXPECT_FALSE(read->GetMap()->GetRebuild3D());
  EXPECT_EQ(LinkedIDs(volume), ids);
  kvscenetest::RecordingScene scene;
  scene.DrawTree(volume);
  EXPECT_GT(scene.Count("Begin 4"), 0);
  EXPECT_FALSE(volume->GetBlinkingTriangles().empty());
  for (TkvPolDBTriangle* triangle : volume->GetBlinkingTriangles()) EXPECT_EQ(triangle->Type(), pttDoorMembrane);
  EXPECT_TRUE(volume->IsBlinking());

  // cleared with the model's data: no links, nothing blinks
  read->ClearData();
  EXPECT_EQ(volume->GetLinks()->Count(), 0);
  EXPECT_FALSE(volume->IsBlinking());
}

// An editor that paints the free volume whenever the load shows its progress: the load's
// thread waits meanwhile, between two of its steps.
class TPaintingEditor : public IkvCalculationControl {
public:
  TkvCalculation* GetCalculation() override { return nullptr; }
  void SetCalculation(TkvCalculation*) override {}
  QObject* GetControl() override { return nullptr; }
  void Notify(int) override {}
  void ClearView() override {}
  void DataLoaded() override {}
  void ShowProgress(const QString& /*caption*/, const QString& text) override {
    FScene.ClearLog();
    FScene.DrawTree(FVolume);
    Paints << text + (FScene.Log.isEmpty() ? QStringLiteral(": nothing") : QStringLiteral(": drawn"));
  }
  void EditorShown() override {}
  void EditModeChanged(bool) override {}
  void SharedFilesChanged() override {}
  void StateChanged(int) override {}

  TkvPolFreeVolume* FVolume = nullptr;
  QStringList Paints;

private:
  kvscenetest::RecordingScene FScene;
};

// A model shown while it loads again on its thread: every paint after the load began, its
// lists freed and filled step by step, draws nothing (and reads no freed triangle); the
// paint after the load draws the model again.
TEST_F(PolFreeVolumeServer, PaintsDuringALoadOnItsThreadDrawNothing) {
  {
    auto written = NewModel();
    written->GetMap()->GetFloors()->AddItem();
    kvtest::TPolBuilding(written->GetMap()).Build({1, 2, 2, 4, 3, false});
    Save(written.get());
  }
  // outlives the model, which tells its editor when it goes
  TPaintingEditor editor;
  auto model = NewModel();
  {
    TkvQuery query(nullptr, FConnection.get());
    model->LoadData(&query);
  }
  editor.FVolume = model->GetFreeVolume();
  model->SetControl(&editor);
  editor.ShowProgress(QString(), QStringLiteral("before"));
  model->Load(true);
  ASSERT_TRUE(WaitServing([] { return TCalcThread::RunningCount() == 0; }, 20000));
  EXPECT_EQ(model->State(), csReady);
  const QStringList inside = {"Загружаем этажи: nothing", "Вершины: nothing",           "Треугольники: nothing",
                              "Грани: nothing",           "3D модель: nothing",         "Загружаем помещения: nothing",
                              "Загружаем проёмы: nothing", "Загружаем надписи: nothing"};
  for (const QString& paint : inside) EXPECT_TRUE(editor.Paints.contains(paint)) << paint.toStdString();
  for (const QString& paint : editor.Paints) {
    if (paint.startsWith(QStringLiteral("Загружаем")) || paint.startsWith(QStringLiteral("Вершины"))) {
      EXPECT_TRUE(paint.endsWith(QStringLiteral("nothing"))) << paint.toStdString();
    }
  }
  EXPECT_EQ(editor.Paints.first(), QStringLiteral("before: drawn"));
  editor.ShowProgress(QString(), QStringLiteral("after"));
  EXPECT_EQ(editor.Paints.last(), QStringLiteral("after: drawn"));
}

}  // namespace polfreevolume_server_test
