// The 3D build of a generated building with every kind: the same rows on one worker and on
// sixteen, every time; workers that use only what the fill copied; an outer opening's face
// states; a ventilation face's half-space point taken outside the face lock.

#include "kv_polmodeller_testutil.h"

#include "models/field/drawing/kv_polcollector.h"
#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_polrooms.h"
#include "models/field/drawing/kv_polventilation.h"
#include "models/field/drawing/kv_polsolid.h"
#include "models/field/modeller/kv_polcuts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <map>
#include <vector>

namespace polmodeller_build_test {

using namespace kvpolmodellertest;
using kvtest::TPolBuilding;
using kvtest::TPolBuildingPlan;

class PolModellerBuild : public ::testing::Test {
protected:
  static void SetUpTestSuite() { EnsureDrawingApp(); }

  static TPolBuildingPlan Plan() {
    TPolBuildingPlan plan;
    plan.Floors = 2;
    plan.Columns = 3;
    plan.Rows = 2;
    return plan;
  }
  // A fresh drawing of the plan, built; GUIDs counted from 1 for each.
  static TBuildResult BuildFresh(int threads, const std::function<void(TkvPolModeller&)>& beforeRun = nullptr,
                                 const TPolBuildingPlan& plan = Plan()) {
    TCounterGUIDs guids;
    TMapPtr map = NewMap();
    TPolBuilding(map.get()).Build(plan);
    return BuildOnce(map.get(), threads, beforeRun);
  }
};

// Steps on one solid in creation order and collections by ticket: twenty builds on one
// worker and twenty on sixteen store the same rows, byte for byte.
TEST_F(PolModellerBuild, EveryBuildStoresTheSameRowsOnOneAndOnSixteenWorkers) {
  const TBuildResult first = BuildFresh(1);
  ASSERT_EQ(first.State, 0) << first.Error.toStdString();
  std::map<QString, int> kinds;
  for (const QString& row : first.Rows) ++kinds[row.section(QLatin1Char(' '), 0, 0)];
  for (const char* kind : {"v", "t", "f", "lv", "lt", "lf", "lp", "lfv"}) EXPECT_GT(kinds[kind], 0) << kind;
  for (int threads : {1, 16}) {
    for (int run = 0; run < 20; ++run) {
      SCOPED_TRACE(testing::Message() << threads << " workers, run " << run);
      const TBuildResult again = BuildFresh(threads);
      ASSERT_EQ(again.State, 0) << again.Error.toStdString();
      ASSERT_EQ(again.Rows.size(), first.Rows.size());
      for (qsizetype i = 0; i < first.Rows.size(); ++i) ASSERT_EQ(again.Rows[i], first.Rows[i]) << "row " << i;
    }
  }
}

// The bench's building (five floors of 8 x 5 rooms with every kind) on the bench's eight
// workers, and a grid of rooms whose walls and doors are shared by neighbours on 2, 8 and 16:
// the same rows as on one, whatever order the ready steps are handed out in.
TEST_F(PolModellerBuild, TheSameRowsOnAnyNumberOfWorkers) {
  TPolBuildingPlan bench;
  bench.Floors = 5;
  bench.Columns = 8;
  bench.Rows = 5;
  TPolBuildingPlan grid;
  grid.Columns = 9;
  grid.Rows = 9;
  grid.RoomSize = 3;
  grid.Features = false;
  const struct {
    const char* what;
    TPolBuildingPlan plan;
    std::vector<int> workers;
  } cases[] = {{"the bench's building", bench, {8}}, {"a grid of shared walls and doors", grid, {2, 8, 16}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TBuildResult first = BuildFresh(1, nullptr, c.plan);
    ASSERT_EQ(first.State, 0) << first.Error.toStdString();
    for (int threads : c.workers) {
      SCOPED_TRACE(testing::Message() << threads << " workers");
      const TBuildResult again = BuildFresh(threads, nullptr, c.plan);
      ASSERT_EQ(again.State, 0) << again.Error.toStdString();
      ASSERT_EQ(again.Rows.size(), first.Rows.size());
      for (qsizetype i = 0; i < first.Rows.size(); ++i) ASSERT_EQ(again.Rows[i], first.Rows[i]) << "row " << i;
    }
  }
}

// A step failing on one of many workers ends the build with its caption and message, and
// what waited for it never runs: no collection of the first room, so none at all.
TEST_F(PolModellerBuild, AStepFailingOnAWorkerEndsTheBuildWithItsText) {
  for (int threads : {1, 8}) {
    SCOPED_TRACE(testing::Message() << threads << " workers");
    TCounterGUIDs guids;
    TMapPtr map = NewMap();
    TPolBuilding(map.get()).Build(Plan());
    auto* first = dynamic_cast<TkvPolDBGItem*>(map->GetRooms()->GetItem(0));
    ASSERT_NE(first, nullptr);
    first->SetBuild3DScript(QStringLiteral("no such command"));
    const TBuildResult r = BuildOnce(map.get(), threads);
    EXPECT_EQ(r.State, TkvMultiThreadActions::ResultFailed);
    EXPECT_TRUE(r.Error.startsWith(QStringLiteral("Создание 3D объекта '") + first->GetDisplayName() +
                                   QStringLiteral("'-[Execute]\r\nОшибка генерации 3D объекта на основе 2D модели: ")))
        << r.Error.toStdString();
    EXPECT_EQ(r.Error.count(QStringLiteral("-[Execute]")), 1);
    EXPECT_EQ(map->GetTriangleTable()->Count(), 0);
    EXPECT_TRUE(map->GetCollector()->LocksFree());
  }
}

// A stop from a worker's progress report ends the build as stopped: the steps still waiting
// are freed unrun and the build returns instead of waiting for them.
TEST_F(PolModellerBuild, AStopEndsTheBuild) {
  for (int threads : {1, 8}) {
    SCOPED_TRACE(testing::Message() << threads << " workers");
    std::atomic<bool> stopped{false};
    int queued = 0;
    const TBuildResult r = BuildFresh(threads, [&](TkvPolModeller& modeller) {
      modeller.OnProgress = [&](TkvMultiThreadActions* pool, int, int done) {
        if (done >= 20 && !stopped.exchange(true)) pool->Stop();
      };
      modeller.OnStart = [&](TkvMultiThreadActions* pool) { queued = pool->Queue()->Count(); };
    });
    EXPECT_TRUE(stopped.load());
    EXPECT_EQ(r.State, TkvMultiThreadActions::ResultStopped) << r.Error.toStdString();
    EXPECT_GT(queued, 100);
  }
}

// Mend: the workers build from what the fill copied on the main thread. Outlines, heights
// and names changed once the queue is filled (before any worker starts) change nothing.
TEST_F(PolModellerBuild, WorkersUseWhatTheFillCopied) {
  const TBuildResult plain = BuildFresh(4);
  ASSERT_EQ(plain.State, 0) << plain.Error.toStdString();
  const TBuildResult moved = BuildFresh(4, [](TkvPolModeller& modeller) {
    modeller.OnStart = [&modeller](TkvMultiThreadActions*) {
      TkvPolMap* map = modeller.GetMap();
      for (TkvPolMapTable* table : map->GetObjectTables())
        for (int i = 0; i < table->GetCount(); ++i) {
          auto* row = dynamic_cast<TkvPolDBGItem*>(table->GetItem(i));
          if (!row || !row->GetGraphic() || !row->GetGraphic()->HasPoints()) continue;
          TkvPoints* points = row->GetGraphic()->GetPoints();
          for (int k = 0; k < points->GetCount(); ++k) points->GetItem(k)->SetX(points->GetItem(k)->GetX() + 100);
          if (auto* volume = dynamic_cast<TkvPolVolume*>(row)) volume->SetHeight(volume->GetHeight() + 1);
          if (auto* opening = dynamic_cast<TkvPolEmbrasure*>(row); opening && opening->GetDoorSymbol())
            opening->GetDoorSymbol()->GetPoints()->Clear();
        }
    };
  });
  ASSERT_EQ(moved.State, 0) << moved.Error.toStdString();
  EXPECT_EQ(moved.Rows, plain.Rows);
}

// An outer window: faces touching the room (within 1 mm) and faces not standing as the
// window does are of the room (1); the others lead outside (2). A face 1.1 mm away does
// not touch. With no face away from the room every face leads outside.
TEST_F(PolModellerBuild, AnOuterWindowsFacesLeadOutside) {
  const auto prism = [](double x1, double y1, double x2, double y2, double z, double h) {
    auto mesh = std::make_unique<TkvPolSolidMesh>();
    TkvPoints outline;
    for (const TPoint3& p : TPolBuilding::Rect(x1, y1, x2, y2, z)) outline.AddPoint(p);
    mesh->Extrude(&outline, h);
    TkvPolSolidCutter(*mesh).BuildFaces();
    return mesh;
  };
  struct TFaceType {
    TPoint3 normal;
    int type;
  };
  struct TCase {
    const char* what;
    double room[6], window[6];  // x1, y1, x2, y2, z, height
    bool vertical;
    std::vector<TFaceType> faces;
  };
  // The room's wall (x = 0) has vertices at the window's corners, as the aperture cut leaves.
  const TCase cases[] = {
      {"touching", {0, 1, 4, 3, 1, 1.2}, {-0.2, 1, 0, 3, 1, 1.2}, true,
       {{{1, 0, 0}, 1}, {{-1, 0, 0}, 2}, {{0, 0, 1}, 1}}},
      {"within a millimetre", {0, 1, 4, 3, 1, 1.2}, {-0.2, 1, -0.0009, 3, 1, 1.2}, true,
       {{{1, 0, 0}, 1}, {{-1, 0, 0}, 2}, {{0, 0, 1}, 1}}},
      {"1.1 mm off", {0, 1, 4, 3, 1, 1.2}, {-0.2, 1, -0.0011, 3, 1, 1.2}, true,
       {{{1, 0, 0}, 2}, {{-1, 0, 0}, 2}, {{0, 0, 1}, 1}}},
      {"a hatch on the ceiling", {1, 1, 2, 2, 0, 3}, {1, 1, 2, 2, 3, 0.2}, false,
       {{{0, 0, -1}, 1}, {{0, 0, 1}, 2}, {{1, 0, 0}, 1}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto room = prism(c.room[0], c.room[1], c.room[2], c.room[3], c.room[4], c.room[5]);
    auto window = prism(c.window[0], c.window[1], c.window[2], c.window[3], c.window[4], c.window[5]);
    window->VerticalOpening = c.vertical;
    ClassifyOuterOpeningFaces(window.get(), room.get());
    for (const TFaceType& f : c.faces) {
      int type = -99;
      for (TkvPolFace* face : window->Faces)
        if (face->Normal.SameValue(f.normal, 1e-9)) type = face->TriangleType;
      EXPECT_EQ(type, f.type) << f.normal.X << " " << f.normal.Y << " " << f.normal.Z;
    }
  }
  // nothing away from the room: all lead outside
  auto room = prism(0, 0, 4, 4, 0, 3);
  auto inside = prism(0, 0, 4, 4, 0, 3);
  ClassifyOuterOpeningFaces(inside.get(), room.get());
  for (TkvPolFace* face : inside->Faces) EXPECT_EQ(face->TriangleType, 2);
  // an empty room's solid changes nothing
  TkvPolSolidMesh empty;
  auto window = prism(-0.2, 1, 0, 3, 1, 1.2);
  for (TkvPolFace* face : window->Faces) face->SetTriangleType(1);
  ClassifyOuterOpeningFaces(window.get(), &empty);
  for (TkvPolFace* face : window->Faces) EXPECT_EQ(face->TriangleType, 1);
}

// Mend: a ventilation face's half-space point takes the vertex lock; AddFaces holds the
// face lock, so the point is looked up after AddFaces released it (the collector asserts
// that no call holds two of its locks).
TEST_F(PolModellerBuild, AVentilationFaceGetsItsPointAfterTheFaceLock) {
  TMapPtr map = NewMap();
  TPolBuilding building(map.get());
  auto* vent = static_cast<TkvPolVentilation*>(building.Add("PolVentVert", {{0, 0, 1}, {2, 0, 1}}));
  vent->SetOperatingFace(0);
  TkvPolOwnedSolidObject* solid = vent->GetSolid();
  vent->BuildSolid(solid);
  TkvPolSolidMesh& mesh = solid->Mesh();
  TkvPolSolidCutter(mesh).BuildFaces();
  ASSERT_FALSE(mesh.Faces.empty());
  TkvPolDataCollector* collector = map->GetCollector();
  TkvBounds box;
  box.Add({-5, -5, -5});
  box.Add({5, 5, 5});
  collector->InitSearchVolume(box);
  collector->AddVertices(&mesh.Vertices());
  collector->AddTriangles(vent, &mesh.Triangles(), nullptr);
  TkvPolFaceLinkTable* links = map->GetVentilation()->GetFaceLinks();
  collector->AddFaces(vent, &mesh.Faces, links);
  ASSERT_EQ(links->Count(), int(mesh.Faces.size()));
  for (int i = 0; i < links->Count(); ++i) {
    auto* link = dynamic_cast<TkvPolVentFaceLink*>(links->Get(i));
    ASSERT_NE(link, nullptr);
    TkvPolDBVertex* point = map->GetVertexTable()->FindVertexByID(link->HalfSpacePointID);
    ASSERT_NE(point, nullptr) << "face " << i;
    EXPECT_NEAR(std::fabs(point->GetPoint().Y), 1, 1e-9) << "a metre off the strip";
  }
  EXPECT_TRUE(collector->LocksFree());
  collector->ClearSearchVolume();
}

// Two rooms one above the other joined by a hole in the ceiling, with a ventilation grille
// in the lower ceiling: the types of the stored triangles, by the object they belong to.
class PolModellerTypes : public PolModellerBuild {
protected:
  struct TBuilt {
    std::map<QString, int> TypeOf;                  // triangle id → type
    std::map<QString, std::vector<QString>> Owned;  // object id → its triangles
  };
  static TBuilt BuildStairs(bool closed) {
    TMapPtr map = NewMap();
    TPolBuilding building(map.get());
    building.Add("PolRoom", TPolBuilding::Rect(0, 0, 4, 4, 0), 3);
    building.Add("PolRoom", TPolBuilding::Rect(0, 0, 4, 4, 3), 3);
    auto* stairs = static_cast<TkvPolEmbrasure*>(building.Add("PolEmbrasure", TPolBuilding::Rect(1, 1, 2, 2, 2.9), 0.2));
    stairs->SetVertical(false);
    if (closed) {
      stairs->SetClosingLevel(0.1);
      stairs->SetAlwaysOpen(false);
    }
    auto* vent = static_cast<TkvPolVentilation*>(building.Add("PolVentHoriz", TPolBuilding::Rect(2.8, 0.5, 3.5, 1.2, 3)));
    vent->SetOperatingFace(1);
    vent->SetRoom(static_cast<TkvPolRoom*>(map->GetRooms()->GetItem(0)));
    const TBuildResult result = BuildOnce(map.get(), 2);
    EXPECT_EQ(result.State, 0) << result.Error.toStdString();
    TBuilt built;
    for (const QString& row : result.Rows) {
      const QStringList f = row.split(QLatin1Char(' '));
      if (f[0] == QLatin1String("t")) built.TypeOf[f[1]] = f[4].toInt();
      if (f[0] == QLatin1String("lt")) built.Owned[f[1]].push_back(f[2]);
    }
    const QString stairsID = stairs->GetID(), ventID = vent->GetID();
    // the map goes with this scope: keep the ids only
    built.Owned[QStringLiteral("stairs")] = built.Owned[stairsID];
    built.Owned[QStringLiteral("vent")] = built.Owned[ventID];
    return built;
  }
  static int CountTypes(const TBuilt& built, std::initializer_list<int> types) {
    int n = 0;
    for (const auto& [id, type] : built.TypeOf)
      for (const int t : types) n += type == t;
    return n;
  }
};

// A hole that is always open (a stair well) gets no closed membrane, of type 4 or 7, in
// the build: the server would compute a shut ceiling. A closable one gets it.
TEST_F(PolModellerTypes, AnAlwaysOpenStairHoleGetsNoClosedMembrane) {
  EXPECT_EQ(CountTypes(BuildStairs(false), {4, 7}), 0);
  EXPECT_GT(CountTypes(BuildStairs(true), {4, 7}), 0);
}

// Every triangle of a ventilation is of type 6, whatever else is built around it.
TEST_F(PolModellerTypes, EveryVentilationTriangleIsOfType6) {
  const TBuilt built = BuildStairs(false);
  const std::vector<QString>& vent = built.Owned.at(QStringLiteral("vent"));
  ASSERT_FALSE(vent.empty());
  for (const QString& id : vent) {
    ASSERT_EQ(built.TypeOf.count(id), 1u) << id.toStdString();
    EXPECT_EQ(built.TypeOf.at(id), 6) << id.toStdString();
  }
  EXPECT_EQ(CountTypes(built, {6}), int(vent.size())) << "nothing else is of type 6";
}

}  // namespace polmodeller_build_test
