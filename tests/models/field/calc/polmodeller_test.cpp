// The field model's 3D build: the actions it queues and their order, the cuts it chooses,
// its failures, and a build that numbers its primitives the same way on any number of
// workers.

#include "kv_polmodeller_testutil.h"

#include "models/field/calc/kv_polmodelleractions.h"
#include "models/field/drawing/kv_polcollector.h"
#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_polsolid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace polmodeller_test {

using namespace kvpolmodellertest;
using kvtest::TPolBuilding;
using Rect = std::vector<TPoint3>;

// Builds small drawings in memory, runs the 3D build over them and compares the captions of the
// queued actions, the solids' geometry and the error text. Objects are placed with Add, which goes
// through Building into Map; Captions or BuildOnce then builds that map and returns the captions
// with the state. Building works on the raw pointer of Map, so a test that swaps the map must bind
// Building again before it adds anything. Caption lists are compared in order, so the order of
// adding objects of one kind is part of what a test expects.
class PolModeller : public ::testing::Test {
protected:
  // gtest calls this once, before the first fixture of the suite is constructed, so the
  // application is there when the member initialisers make the first map.
  static void SetUpTestSuite() { EnsureDrawingApp(); }

  // The class asked for must fit the key: dynamic_cast gives null when the row is of another
  // class, and the tests use the result without checking it.
  template <class T = TkvPolDBGItem>
  T* Add(const char* key, const QString& name, const Rect& outline, double height = 0) {
    TkvPolDBGItem* row = Building.Add(key, outline, height);
    row->SetName(name);
    return dynamic_cast<T*>(row);
  }
  // z is the level at which the outline lies; the height above it goes separately to Add, so a
  // volume spans z to z + height.
  static Rect Box(double x1, double y1, double x2, double y2, double z = 0) {
    return TPolBuilding::Rect(x1, y1, x2, y2, z);
  }
  // EXPECT is used because gtest's ASSERT macros return without a value and do not compile here. A
  // failed build is reported with its text, and the captions still go back to the caller for
  // comparison.
  std::vector<QString> Captions(int threads = 2) {
    const TBuildResult r = BuildOnce(Map.get(), threads);
    EXPECT_EQ(r.State, 0) << r.Error.toStdString();
    return r.Captions;
  }

  // Must stay declared before Building: members are initialised in the order of declaration, and
  // Building's initialiser reads this pointer.
  TMapPtr Map = NewMap();
  TPolBuilding Building{Map.get()};
};

// A drawing of every kind: the queue in the fixed order, with its captions.
TEST_F(PolModeller, FillsTheActionsInOrderWithTheirCaptions) {
  auto* r1 = Add<TkvPolRoom>("PolRoom", "R1", Box(0, 0, 4, 4), 3);
  auto* r2 = Add<TkvPolRoom>("PolRoom", "R2", Box(4, 0, 8, 4), 3);
  // The door spans x from 3.9 to 4.1, across the wall the rooms share at x = 4, and is linked to
  // both, so the list below has a pair of cuts for each room. The window, linked to R1 alone, has
  // one pair.
  auto* door = Add<TkvPolEmbrasure>("PolEmbrasure", "D1", Box(3.9, 1.5, 4.1, 2.5), 2);
  door->SetFirstRoom(r1);
  door->SetSecondRoom(r2);
  door->SetAlwaysOpen(false);
  auto* window = Add<TkvPolEmbrasure>("PolEmbrasure", "W1", Box(-0.1, 1, 0.1, 3, 1), 1.2);
  window->SetWindow(true);
  window->SetFirstRoom(r1);
  window->SetAlwaysOpen(false);
  Add("PolRemVolume", "V1", Box(2.5, 2.5, 3, 3, -0.5), 4);     // through R1: cut in plan
  Add("PolRemVolume", "V2", Box(4.5, 0.5, 7.5, 1, 2.5), 0.5);  // under R2's ceiling: in 3D
  Add<TkvPolPlot>("PolPlot", "S1", Box(0.5, 0.5, 2, 2, 1.5))->SetRoom(r1);
  Add<TkvPolVentilation>("PolVentVert", "VE1", {{5, 0, 2}, {7, 0, 2}})->SetRoom(r2);
  Add<TkvPolWall>("PolWallVert", "O1", {{5, 3, 0}, {7, 3, 0}})->SetHeight(1.5);
  auto* plane = Add<TkvPolFirePlane>("PolFirePlane", "F", Box(1, 2.5, 2, 3.5, 0.01));
  plane->GetRoomLink()->SetTarget(r1);

  // The queue goes by kind, not by the order of adding: solids of removed volumes, sections,
  // openings, rooms, ventilation, obstacles and the fire plane, then the 3D cut, then the first
  // collection. V1 is absent because it spans -0.5 to 3.5 and so covers R1's 0 to 3; V2 spans 2.5
  // to 3 and leaves the floor uncovered. The rooms are collected again after the openings are cut.
  const std::vector<QString> expected = {
      "Создание 3D объекта 'V2'",
      "Создание 3D объекта 'S1'",
      "Создание 3D объекта 'D1'",
      "Создание 3D объекта 'W1'",
      "Создание 3D объекта 'R1'",
      "Создание 3D объекта 'R2'",
      "Создание 3D объекта 'VE1'",
      "Создание 3D объекта 'O1'",
      "Создание 3D объекта '" + plane->GetDisplayName() + "'",
      "Удаление объёма 'V2' из 'R2'",
      "Сбор данных объекта 'R1'",
      "Сбор данных объекта 'R2'",
      "Сбор данных объекта 'D1'",
      "Сбор данных объекта 'W1'",
      "Сбор данных объекта 'VE1'",
      "Сбор данных объекта 'O1'",
      "Удаление объёма 'R1' из плоскости 'S1'",
      "Удаление объёма 'R1' из плоскости '" + plane->GetDisplayName() + "'",
      "Сбор данных объекта 'S1'",
      "Сбор данных объекта '" + plane->GetDisplayName() + "'",
      "Обработка закрытия проёма 'D1'",
      "Обработка закрытия проёма 'W1'",
      "Удаление проёма 'D1' из помещения 'R1'",
      "Удаление помешения 'R1' из проёма 'D1'",
      "Удаление проёма 'D1' из помещения 'R2'",
      "Удаление помешения 'R2' из проёма 'D1'",
      "Удаление проёма 'W1' из помещения 'R1'",
      "Удаление помешения 'R1' из проёма 'W1'",
      "Сбор данных объекта 'R1'",
      "Сбор данных объекта 'R2'",
      "Сбор данных проёма 'D1'",
      "Сбор данных проёма 'W1'",
      "Сбор данных объекта 'O1'",
  };
  // The whole list is compared, so an extra, missing or swapped action fails the test, not just a
  // wrong text.
  EXPECT_EQ(Captions(), expected);
  EXPECT_GT(Map->GetTriangleTable()->Count(), 0);
  EXPECT_GT(Map->GetFaceTable()->Count(), 0);
}

// Without removed volumes, openings and fire plane only the solids and the collections come.
TEST_F(PolModeller, APlainDrawingQueuesOnlySolidsAndCollections) {
  Add("PolRoom", "R1", Box(0, 0, 4, 4), 3);
  Add<TkvPolWall>("PolWallHoriz", "O1", Box(1, 1, 2, 2, 1));
  // Both objects are collected twice even though nothing is cut between the two passes, so the
  // second pass does not depend on there being openings.
  EXPECT_EQ(Captions(), (std::vector<QString>{
                            "Создание 3D объекта 'R1'",
                            "Создание 3D объекта 'O1'",
                            "Сбор данных объекта 'R1'",
                            "Сбор данных объекта 'O1'",
                            "Сбор данных объекта 'R1'",
                            "Сбор данных объекта 'O1'",
                        }));
}

// A removed volume reaching from the room's floor to its top is cut in plan; shorter by a
// centimetre, or with a script on either, it gets a solid and a 3D cut.
TEST_F(PolModeller, CutThroughInPlanAgainstSubtractionIn3D) {
  struct TCase {
    const char* what;
    double level, height;
    const char* script;
    bool through;
  };
  // The room spans 0 to 3. A top at 0 + 2.99 falls short of it, and a start at 0.01 leaves a layer
  // at the floor even though the top reaches 3.01. The last volume covers the full height and is
  // kept out of the plan cut by its script alone.
  const TCase cases[] = {
      {"floor to top", 0, 3, "", true},
      {"below and above", -0.5, 4, "", true},
      {"a centimetre shorter", 0, 2.99, "", false},
      {"starting a centimetre up", 0.01, 3, "", false},
      {"a script on the volume", 0, 3, "no such command", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    Map = NewMap();
    // Between the assignment of the new map and this line Building still refers to the previous
    // one, so nothing may be added in between.
    Building = TPolBuilding(Map.get());
    auto* room = Add<TkvPolRoom>("PolRoom", "R", Box(0, 0, 4, 4), 3);
    auto* volume = Add<TkvPolRemovedVolume>("PolRemVolume", "V", Box(1, 1, 2, 2, c.level), c.height);
    volume->SetBuild3DScript(QString::fromUtf8(c.script));
    EXPECT_EQ(KvPolCutsThrough(volume, room), c.through);
    TkvPolModeller modeller;
    modeller.SetMap(Map.get());
    TPolBuilding::Prepare(Map.get());
    // The state of the build is not examined here; the case compares which actions were queued and
    // which way the volume was cut.
    modeller.BuildModel();
    const std::vector<QString>& captions = modeller.FilledCaptions();
    const bool cut3D = std::count(captions.begin(), captions.end(), QStringLiteral("Удаление объёма 'V' из 'R'")) == 1;
    const bool solid = std::count(captions.begin(), captions.end(), QStringLiteral("Создание 3D объекта 'V'")) == 1;
    EXPECT_EQ(cut3D, !c.through);
    EXPECT_EQ(solid, !c.through);
    EXPECT_EQ(volume->GetSolid()->Mesh().UsedIn3D, !c.through);
    if (c.through && c.script[0] == 0) {
      // the room's prism has the hole: 48 - 3 m³
      double volume3 = 0;
      // Each triangle forms a tetrahedron with the origin whose signed volume is a determinant
      // divided by 6; over a closed mesh of one orientation the parts outside cancel. The sign of
      // the sum depends on that orientation, hence fabs below. The room gives 4 * 4 * 3 = 48 and
      // the hole 1 * 1 * 3 = 3, also for the volume of height 4, since only its part inside the
      // room counts.
      for (TkvTriangle* t : room->GetSolid()->Mesh().Triangles().Items()) {
        const TPoint3 a = t->Vertex(0)->GetPoint(), b = t->Vertex(1)->GetPoint(), d = t->Vertex(2)->GetPoint();
        volume3 += (a.X * (b.Y * d.Z - b.Z * d.Y) - a.Y * (b.X * d.Z - b.Z * d.X) + a.Z * (b.X * d.Y - b.Y * d.X)) / 6;
      }
      EXPECT_NEAR(std::fabs(volume3), 45, 1e-6);
    }
  }
}

// The largest plan box first; equal boxes keep the table's order; a volume cutting nothing
// is ordered but gets no solid.
TEST_F(PolModeller, RemovedVolumesLargestBoxFirstEqualInTableOrder) {
  auto* room = Add<TkvPolRoom>("PolRoom", "R", Box(0, 0, 10, 10), 3);
  Add("PolRemVolume", "small A", Box(1, 1, 2, 2, 1), 0.5);
  // Its box of 9 m² beats the 1 m² of the small ones, so it must come first although it is added
  // second. All the volumes span 1 to 1.5, inside the room's 0 to 3, and are therefore cut in 3D.
  Add("PolRemVolume", "large", Box(3, 3, 6, 6, 1), 0.5);
  Add("PolRemVolume", "small B", Box(7, 7, 8, 8, 1), 0.5);
  Add("PolRemVolume", "outside", Box(20, 20, 21, 21, 1), 0.5);
  (void)room;
  const std::vector<QString> captions = Captions();
  TkvPolModeller modeller;
  std::vector<QString> cuts;
  for (const QString& c : captions)
    if (c.startsWith(QStringLiteral("Удаление объёма"))) cuts.push_back(c);
  EXPECT_EQ(cuts, (std::vector<QString>{"Удаление объёма 'large' из 'R'", "Удаление объёма 'small A' из 'R'",
                                        "Удаление объёма 'small B' из 'R'"}));
  EXPECT_EQ(std::count(captions.begin(), captions.end(), QStringLiteral("Создание 3D объекта 'outside'")), 0);
}

// A closed window's membrane is of type 4, a closed door's of type 7; an open opening has
// none. The membrane's triangles link to the opening.
TEST_F(PolModeller, ClosedOpeningsGetMembranesOfTheirType) {
  auto* r1 = Add<TkvPolRoom>("PolRoom", "R1", Box(0, 0, 4, 4), 3);
  auto* r2 = Add<TkvPolRoom>("PolRoom", "R2", Box(4, 0, 8, 4), 3);
  struct TCase {
    const char* name;
    bool window, open, vertical;
    Rect outline;
    double height;
    int membraneType;  // 0: none
  };
  const TCase cases[] = {
      {"closed window", true, false, true, Box(-0.1, 1, 0.1, 3, 1), 1.2, 4},
      {"closed door", false, false, true, Box(3.9, 1.5, 4.1, 2.5), 2, 7},
      {"open door", false, true, true, Box(3.9, 3, 4.1, 3.8), 2, 0},
      {"closed hatch", false, false, false, Box(5, 1, 6, 2, 2.9), 0.2, 7},
  };
  for (const TCase& c : cases) {
    auto* opening = Add<TkvPolEmbrasure>("PolEmbrasure", QString::fromUtf8(c.name), c.outline, c.height);
    opening->SetWindow(c.window);
    opening->SetVertical(c.vertical);
    // The outline's place chooses the rooms: the window at x = 0 and the doors at x = 4 start from
    // r1, the hatch from x = 5 lies in r2. The next line gives the doors r2 as their second room.
    opening->SetFirstRoom(c.outline[0].X < 0 ? r1 : c.outline[0].X < 4.5 ? r1 : r2);
    if (c.outline[0].X > 3 && c.outline[0].X < 4.5) opening->SetSecondRoom(r2);
    if (!c.vertical) opening->SetClosingLevel(0.1);
    opening->SetAlwaysOpen(c.open);
  }
  const TBuildResult r = BuildOnce(Map.get(), 4);
  ASSERT_EQ(r.State, 0) << r.Error.toStdString();
  TkvPolTriangleTable* triangles = Map->GetTriangleTable();
  TkvPolTriangleLinkTable* links = Map->GetOpenings()->GetTriangleLinks();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Openings were added in the order of the array, so the position of a case is also its row in
    // the table. The loop must take c by reference: the address of a copy would give no valid
    // index.
    auto* opening = static_cast<TkvPolEmbrasure*>(
        Map->GetOpenings()->GetItem(int(&c - cases)));
    std::map<int, int> types;
    for (int i = 0; i < links->Count(); ++i) {
      TkvPolDBLink* link = links->Get(i);
      if (link->ObjectID != opening->GetID()) continue;
      ++types[(*triangles)[link->PrimitiveIndex]->Type()];
    }
    // Indexing the map gives 0 for a type that was not met. The open door has membraneType 0,
    // which equals neither 4 nor 7, so it must have no triangles of either type.
    for (int type : {4, 7}) EXPECT_EQ(types[type] > 0, type == c.membraneType) << "type " << type;
  }
}

// A section linked to no room is collected as built; a linked one is clipped by its room.
TEST_F(PolModeller, AnUnlinkedSectionIsCollectedAsBuilt) {
  auto* room = Add<TkvPolRoom>("PolRoom", "R", Box(0, 0, 4, 4), 3);
  auto* linked = Add<TkvPolPlot>("PolPlot", "in", Box(-1, -1, 2, 2, 1.5));
  auto* unlinked = Add<TkvPolPlot>("PolPlot", "out", Box(10, 10, 13, 13, 1.5));
  linked->SetRoom(room);
  const std::vector<QString> captions = Captions();
  EXPECT_EQ(std::count(captions.begin(), captions.end(), QStringLiteral("Удаление объёма 'R' из плоскости 'in'")), 1);
  EXPECT_EQ(std::count_if(captions.begin(), captions.end(),
                          [](const QString& c) { return c.endsWith(QStringLiteral("'out'")) && c.contains("плоскости"); }),
            0);
  // Sums the plan areas of the triangles, which is the section's true area because it is
  // horizontal. The unlinked one keeps 3 * 3 = 9; of the linked one, from -1 to 2 both ways, the
  // room leaves 2 * 2 = 4.
  const auto area = [](TkvPolDBGItem* item) {
    double a = 0;
    for (TkvTriangle* t : item->GetSolid()->Mesh().Triangles().Items()) {
      const TPoint3 p = t->Vertex(0)->GetPoint(), q = t->Vertex(1)->GetPoint(), s = t->Vertex(2)->GetPoint();
      a += std::fabs((q.X - p.X) * (s.Y - p.Y) - (s.X - p.X) * (q.Y - p.Y)) / 2;
    }
    return a;
  };
  EXPECT_NEAR(area(unlinked), 9, 1e-6);
  EXPECT_NEAR(area(linked), 4, 1e-6);
  for (TkvVertex* v : linked->GetSolid()->Mesh().Vertices().Items()) EXPECT_DOUBLE_EQ(v->GetZ(), 0) << "at the room's level";
}

// A failing step names itself and its message, and nothing queued after it runs; a bad
// aperture pair fails the fill with its own text.
TEST_F(PolModeller, AFailingActionGivesItsCaptionAndMessage) {
  auto* room = Add<TkvPolRoom>("PolRoom", "R1", Box(0, 0, 4, 4), 3);
  Add("PolRoom", "R2", Box(4, 0, 8, 4), 3);
  room->SetBuild3DScript(QStringLiteral("no such command"));
  // One worker, because with several another step could already be running when R1 fails.
  const TBuildResult r = BuildOnce(Map.get(), 1);
  EXPECT_EQ(r.State, TkvMultiThreadActions::ResultFailed);
  // Just the beginning is compared: the caption, the stage, a line break and the fixed message.
  // What follows the colon is the detail of the script's failure.
  EXPECT_TRUE(r.Error.startsWith(
      QStringLiteral("Создание 3D объекта 'R1'-[Execute]\r\nОшибка генерации 3D объекта на основе 2D модели: ")))
      << r.Error.toUtf8().toPercentEncoding(" '-[]:").toStdString();
  EXPECT_EQ(Map->GetTriangleTable()->Count(), 0) << "no collection ran after the failure";

  TkvPolModeller modeller;
  // The constructor itself must raise. The language frees the memory of a new expression whose
  // constructor throws, so the expected path leaves nothing to delete.
  EXPECT_EQ(kvtest::ErrorOf([&] { new TkvPolActionRemoveEmbrasureFromRoom(&modeller, nullptr, room); }),
            "Ошибочные параметры инициалицие действия.");
  EXPECT_EQ(kvtest::ErrorOf([&] { new TkvPolActionRemoveRoomFromEmbrasure(&modeller, room, nullptr); }),
            "Ошибочные параметры инициалицие действия.");
}

}  // namespace polmodeller_test
