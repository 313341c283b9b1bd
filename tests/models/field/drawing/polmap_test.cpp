// The drawing: its layers, objects made by kind key, the load lock and the 3D state, the
// floor filter of its layers, relinking, clearing and the thread it belongs to.

#include "kv_polrooms_testutil.h"
#include "models/field/drawing/kv_polkinds.h"
#include "models/field/drawing/kv_polmap.h"

#include "core/kv_mainthread.h"
#include "graphics/engine/kv_drawparams.h"
#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/engine/kv_sceneadapter.h"
#include "graphics/objects/kv_dbgraphicintf.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace polmap_test {

using kvpoltest::Rect;

// Deleter for the fixture's smart pointer. The drawing goes out through TkvGraphicObject::Free
// instead of a plain delete, at the end of a test or at Map.reset().
struct TFreeGraphic {
  void operator()(TkvGraphicObject* object) const { TkvGraphicObject::Free(object); }
};

// The drawing as the cut command reaches it.
class TMapProbe : public TkvPolMap {
public:
  using TkvPolMap::DestroyObject;
  using TkvPolMap::TkvPolMap;
};

// The test framework builds this fixture anew for each test, so rows, floors and lock counts never
// pass from one test to the next. Only the registrations in SetUpTestSuite are shared.
class PolMap : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    kvpoltest::EnsureFontManager();
    KvgRegisterEngineClasses();
  }

  // Without an owner the drawing itself picks the layer from the key; with one, the object is
  // meant to go under that owner.
  TkvGraphicObject* Create(const QString& key, TkvGraphicObject* owner = nullptr) {
    TkvCreateDesc desc;
    desc.ClassKey = key;
    desc.Owner = owner;
    return Map->CreateObject(desc);
  }
  // Goes from a graphic to its table row through the database interface. The result is null when
  // the graphic is bound to nothing or its row is of another type, so callers that know their key
  // may cast further, and others must check.
  TkvPolDBGItem* RowOf(TkvGraphicObject* graphic) {
    IkvDBGraphic* bound = KvDBGraphicOf(graphic);
    return bound ? dynamic_cast<TkvPolDBGItem*>(bound->GetDBItem()) : nullptr;
  }
  // The static cast rests on the PolRoom key making a TkvPolRoom row. The outline carries the
  // floor z in its points, and the height is counted up from there: z 3 with height 3 spans 3 to
  // 6.
  TkvPolRoom* AddRoom(const std::vector<TPoint3>& outline, double height) {
    auto* room = static_cast<TkvPolRoom*>(RowOf(Create(QStringLiteral("PolRoom"))));
    room->SetOutline(outline, 1);
    room->SetHeight(height);
    return room;
  }
  // The level is set after the row is in the table, so floors may be added in any order of levels;
  // one test below adds 3 before 0.
  TkvPolLayer* AddFloor(double level) {
    auto* floor = static_cast<TkvPolLayer*>(Map->GetFloors()->AddItem());
    floor->SetLevel(level);
    return floor;
  }

  std::unique_ptr<TMapProbe, TFreeGraphic> Map{KvNewGraphic<TMapProbe>(nullptr, QStringLiteral("sh_computing_field"))};
};

TEST_F(PolMap, LayersInDrawingOrderKeptByClear) {
  const std::vector<TkvGraphicObject*> expected = {
      Map->GetCommonLayer(),          Map->GetRoomsLayer(),     Map->GetWallsLayer(),
      Map->GetOpeningsLayer(),        Map->GetRemovedVolumesLayer(), Map->GetPlotsLayer(),
      Map->GetFirePlaneLayer(),       Map->GetVentilationLayer(), Map->GetSensorsLayer()};
  // The expected pointers are taken once, before the first Clear. The second pass therefore proves
  // that Clear kept the very same layer objects in the same order, and did not make equal ones
  // again.
  for (int pass = 0; pass < 2; ++pass) {
    // One child more than the layers in the list: the info object comes last, after the nine
    // layers.
    ASSERT_EQ(Map->GetChildCount(), int(expected.size()) + 1) << pass;
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(Map->GetChild(int(i)), expected[i]) << i;
      // Both bits of the mask must be set. Comparing the masked value leaves the other options of
      // the layer free.
      EXPECT_EQ(expected[i]->GetOptions() & 0x401, 0x401u) << i;
    }
    TkvGraphicObject* info = Map->GetChild(int(expected.size()));
    EXPECT_NE(dynamic_cast<TkvPolMapLayersInfo*>(info), nullptr);
    EXPECT_TRUE(info->HasOption(goKeepOnClear));
    // The images and user layers hang under the common layer, not directly under the drawing,
    // which is why they are missing from the list above.
    ASSERT_EQ(Map->GetCommonLayer()->GetChildCount(), 2);
    EXPECT_EQ(Map->GetCommonLayer()->GetChild(0), Map->GetImagesLayer());
    EXPECT_EQ(Map->GetCommonLayer()->GetChild(1), Map->GetUserLayer());
    EXPECT_EQ(Map->GetUserLayer()->GetOptions() & 0x401, 0x401u);
    // Gives Clear something to remove, so the zero counts below don't pass on a drawing that was
    // empty anyway.
    AddRoom(Rect(0, 0, 1, 1), 3);
    Map->Clear();
    EXPECT_EQ(Map->GetRoomTable()->GetCount(), 0);
    EXPECT_EQ(Map->GetRoomsLayer()->GetChildCount(), 0);
  }
}

TEST_F(PolMap, KindKeysInAnyCaseGoToTheirTablesAndLayers) {
  // One row per spelling of a key: the table and layer it must reach, the class key its graphic
  // must report, and the flag that tells two kinds sharing one table apart.
  struct TCase {
    const char* Key;
    TkvTable* Table;
    TkvPolMapLayer* Layer;
    const char* GraphicKey;
    int Vertical;  // -1: no such flag
  };
  const TCase cases[] = {
      {"PolRoom", Map->GetRoomTable(), Map->GetRoomsLayer(), "PolRoom", -1},
      {"polroom", Map->GetRoomTable(), Map->GetRoomsLayer(), "PolRoom", -1},
      {"POLEMBRASURE", Map->GetOpenings(), Map->GetOpeningsLayer(), "PolEmbrasure", -1},
      {"PolRemVolume", Map->GetRemovedVolumes(), Map->GetRemovedVolumesLayer(), "PolRemVolume", -1},
      {"polPlot", Map->GetPlots(), Map->GetPlotsLayer(), "PolPlot", -1},
      {"PolVentHoriz", Map->GetVentilation(), Map->GetVentilationLayer(), "PolVentHoriz", 0},
      {"polventvert", Map->GetVentilation(), Map->GetVentilationLayer(), "PolVentVert", 1},
      {"PolSensor", Map->GetSensors(), Map->GetSensorsLayer(), "PolSensor", -1},
      {"POLWALLHORIZ", Map->GetWalls(), Map->GetWallsLayer(), "PolWallHoriz", 0},
      {"PolWallVert", Map->GetWalls(), Map->GetWallsLayer(), "PolWallVert", 1},
  };
  for (const TCase& c : cases) {
    // Counted anew for each case because several keys share a table: the second room spelling
    // takes the room table from 1 to 2, not from 0 to 1.
    const int before = c.Table->GetCount();
    TkvGraphicObject* graphic = Create(QString::fromLatin1(c.Key));
    ASSERT_NE(graphic, nullptr) << c.Key;
    EXPECT_EQ(c.Table->GetCount(), before + 1) << c.Key;
    EXPECT_EQ(graphic->GetParent(), c.Layer) << c.Key;
    // The graphic reports the registered spelling of its key, whatever case was asked for:
    // POLEMBRASURE comes back as PolEmbrasure.
    EXPECT_EQ(graphic->GetClassKey(), QString::fromLatin1(c.GraphicKey)) << c.Key;
    TkvPolDBGItem* row = RowOf(graphic);
    ASSERT_NE(row, nullptr) << c.Key;
    EXPECT_EQ(row->GetTable(), c.Table) << c.Key;
    // Stays at -1 for a row that is neither ventilation nor wall; otherwise the bool becomes 0 or
    // 1 and can be compared with the table.
    int vertical = -1;
    if (auto* vent = dynamic_cast<TkvPolVentilation*>(row)) vertical = vent->IsVertical();
    if (auto* wall = dynamic_cast<TkvPolWall*>(row)) vertical = wall->IsVertical();
    EXPECT_EQ(vertical, c.Vertical) << c.Key;
  }
  EXPECT_EQ(Map->GetRebuild3D(), true);

  // the fire plane has no table: a new one replaces the old
  TkvGraphicObject* plane = Create(QStringLiteral("polfireplane"));
  ASSERT_NE(Map->GetFirePlane(), nullptr);
  EXPECT_EQ(plane->GetParent(), Map->GetFirePlaneLayer());
  EXPECT_EQ(Map->GetFirePlane()->GetGraphic(), plane);
  Create(QStringLiteral("PolFirePlane"));
  // Still one child after the second call, so the old graphic has left the layer and not just lost
  // its link to the drawing.
  EXPECT_EQ(Map->GetFirePlaneLayer()->GetChildCount(), 1);
  EXPECT_NE(Map->GetFirePlane()->GetGraphic(), plane);

  // any other key: the base makes it, in the user layer
  TkvGraphicObject* other = Create(QStringLiteral("layer"));
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->GetParent(), Map->GetUserLayer());
  // A given owner wins over the user layer that the same key got just above.
  TkvGraphicObject* owned = Create(QStringLiteral("layer"), Map->GetRoomsLayer());
  EXPECT_EQ(owned->GetParent(), Map->GetRoomsLayer());
}

TEST_F(PolMap, LoadLockHoldsTheRebuildFlagDown) {
  struct TCase {
    bool Error3D;
    bool Rebuild;
  };
  // All four pairs of error state and requested flag, so that neither can stand in for the other
  // in the checks after the lock.
  for (const TCase c : {TCase{false, true}, TCase{true, true}, TCase{true, false}, TCase{false, false}}) {
    AddRoom(Rect(0, 0, 2, 2), 3);
    // Starts from the opposite of the flag requested later. When that request is false the flag is
    // up before the lock, and the lock itself must bring it down.
    Map->Invalidate3D(!c.Rebuild);
    // 2 x 2 x 3 = 12. Asking for the volume also makes the drawing keep it, which HasTotalVolume
    // relies on below.
    EXPECT_EQ(Map->GetTotalVolume(), 12.0);
    Map->SetError3D(c.Error3D);
    Map->BeginLoadLock();
    // The lock is a counter: two begins need two ends.
    Map->BeginLoadLock();
    // Inside the lock the request is lost, not put off: with Rebuild true the flag still reads
    // false, and the last EndLoadLock doesn't bring it back.
    Map->Invalidate3D(c.Rebuild);
    EXPECT_FALSE(Map->GetRebuild3D());
    EXPECT_EQ(Map->GetError3D(), c.Error3D);    // nothing else changes
    EXPECT_TRUE(Map->HasTotalVolume());
    Map->EndLoadLock();
    EXPECT_TRUE(Map->IsLoadLocked());
    EXPECT_FALSE(Map->GetRebuild3D());
    Map->EndLoadLock();
    EXPECT_FALSE(Map->IsLoadLocked());
    EXPECT_EQ(Map->GetRebuild3D(), c.Error3D);  // a failed build is built again
    Map->EndLoadLock();                         // one too many changes nothing
    EXPECT_EQ(Map->GetLoadLock(), 0);
    // Outside the lock the same call takes the flag as given, and also drops the error state and
    // the kept volume, even when the flag is false.
    Map->Invalidate3D(c.Rebuild);
    EXPECT_EQ(Map->GetRebuild3D(), c.Rebuild);
    EXPECT_FALSE(Map->GetError3D());
    EXPECT_FALSE(Map->HasTotalVolume());
    // The next pass adds the same room again; without this its total would no longer be 12.
    Map->Clear();
  }
}

TEST_F(PolMap, LayerVisibilityFollowsKindsAndShowMode) {
  // Only rooms and walls are asked for. The other layers can then be visible only through the show
  // mode.
  Map->SetVisibleKinds(pkfRoom | pkfWall);
  const struct {
    TkvPolMapLayer* Layer;
    bool Normal, Underlays;
  } cases[] = {
      {Map->GetRoomsLayer(), true, true},      {Map->GetWallsLayer(), true, true},
      {Map->GetOpeningsLayer(), false, false}, {Map->GetSensorsLayer(), false, false},
      {Map->GetUserLayer(), false, true},      {Map->GetImagesLayer(), false, true},
  };
  // Going back to 0 shows that mode 1 leaves nothing behind. In mode 1 the user and image layers
  // appear although their kinds are off, while openings and sensors stay hidden.
  for (int mode : {0, 1, 0}) {
    Map->SetShowMode(mode);
    for (const auto& c : cases) EXPECT_EQ(c.Layer->GetVisible(), mode ? c.Underlays : c.Normal) << mode;
  }
  // The loop ended in mode 0, so it is the kind flags alone that bring the images layer back here.
  Map->SetVisibleKinds(kvPolAllKindFlags);
  EXPECT_TRUE(Map->GetImagesLayer()->GetVisible());
}

TEST_F(PolMap, LayersDrawOnlyWhatIsOnTheCurrentFloor) {
  // The two rooms span z 0 to 3 and 3 to 6. They only touch at z 3, and the checks below need the
  // low one to count as off the floor at level 3.
  TkvGraphicObject* low = AddRoom(Rect(0, 0, 1, 1, 0), 3)->GetGraphic();
  TkvGraphicObject* high = AddRoom(Rect(0, 0, 1, 1, 3), 3)->GetGraphic();
  EXPECT_TRUE(Map->IsOnCurrentFloor(high));  // no floors: everything
  TkvPolLayer* ground = AddFloor(0);
  TkvPolLayer* upper = AddFloor(3);
  Map->GetFloors()->SetCurrent(upper);
  EXPECT_EQ(Map->GetCurrentLevel(), 3.0);

  TkvDrawParams params(nullptr);
  // Starts from allowed, so a false result is the layer's own refusal. All calls share one params
  // object, so a state set by one call reaches the next.
  auto filter = [&](TkvPolMapLayer* layer, TkvGraphicObject* object) {
    bool allow = true;
    layer->FilterChild(&params, object, allow);
    return allow;
  };
  EXPECT_FALSE(filter(Map->GetRoomsLayer(), low));
  EXPECT_TRUE(filter(Map->GetRoomsLayer(), high));
  EXPECT_TRUE(filter(Map->GetImagesLayer(), low));  // underlays show on every floor
  // A floor can list others to be drawn with it. With the ground floor listed, the low room passes
  // while the upper floor stays current.
  upper->AddDrawnFloor(ground);
  EXPECT_TRUE(filter(Map->GetRoomsLayer(), low));
  upper->RemoveDrawnFloor(ground);
  // A service object passes on any floor.
  low->SetOption(goService, true);
  EXPECT_TRUE(filter(Map->GetRoomsLayer(), low));
  low->SetOption(goService, false);
  // a block lifts the filter below it, itself still filtered
  low->SetOption(goBlockOption, true);
  EXPECT_FALSE(filter(Map->GetRoomsLayer(), low));
  EXPECT_TRUE(params.GetNoFloorFilter());
  low->SetOption(goBlockOption, false);
  // The room is no longer a block and is still on the wrong floor. It passes only because the
  // block of the previous call left the no-filter state in params.
  EXPECT_TRUE(filter(Map->GetRoomsLayer(), low));
  params.SetNoFloorFilter(false);
  // the export asks the same of every object but the drawing
  bool allow = true;
  Map->ExportFilter(nullptr, low, allow);
  EXPECT_FALSE(allow);
  // The refusal from the call before is carried in on purpose: for the drawing itself the filter
  // leaves the answer as it was and doesn't turn it into true.
  Map->ExportFilter(nullptr, Map.get(), allow);
  EXPECT_FALSE(allow);
  Map->GetFloors()->SetCurrent(ground);
  EXPECT_TRUE(Map->IsOnCurrentFloor(low));
  EXPECT_FALSE(Map->IsOnCurrentFloor(high));
  // the first floor in level order that holds it
  EXPECT_EQ(Map->GetFloors()->FindFloorOf(low, false), ground);
  EXPECT_EQ(Map->GetFloors()->FindFloorOf(high, false), upper);
  // With the second argument true, drawn floors count too. The ground floor now draws the upper
  // one and comes first by level, so it is found for the high room although that room stands on
  // the upper floor.
  ground->AddDrawnFloor(upper);
  EXPECT_EQ(Map->GetFloors()->FindFloorOf(high, true), ground);
}

TEST_F(PolMap, DestroyingAGraphicDeletesItsRow) {
  TkvPolRoom* room = AddRoom(Rect(0, 0, 1, 1), 3);
  // A plain layer has no table row, so it takes the other way through DestroyObject.
  TkvGraphicObject* free = Create(QStringLiteral("layer"));
  EXPECT_EQ(Map->GetUserLayer()->GetChildCount(), 1);
  // Lowers the flag raised by making the room, so that finding it up again below is the doing of
  // DestroyObject.
  Map->Invalidate3D(false);
  Map->DestroyObject(room->GetGraphic());
  EXPECT_EQ(Map->GetRoomTable()->GetCount(), 0);
  EXPECT_EQ(Map->GetRoomsLayer()->GetChildCount(), 0);
  EXPECT_TRUE(Map->GetRebuild3D());
  Map->DestroyObject(free);
  EXPECT_EQ(Map->GetUserLayer()->GetChildCount(), 0);
}

TEST_F(PolMap, RelinkFindsEachObjectsOneRoom) {
  TkvPolRoom* room = AddRoom(Rect(0, 0, 10, 10), 3);
  AddRoom(Rect(20, 0, 30, 10), 3);
  auto* plot = static_cast<TkvPolPlot*>(RowOf(Create(QStringLiteral("PolPlot"))));
  // The plot lies at z 1.7, off the room's floor but within its height of 3, and must still be
  // linked.
  plot->SetOutline(Rect(1, 1, 2, 2, 1.7), 1);
  auto* vent = static_cast<TkvPolVentilation*>(RowOf(Create(QStringLiteral("PolVentVert"))));
  vent->SetOutline({{12, 1, 0}, {12, 2, 0}}, 1);  // between the rooms, in neither
  Create(QStringLiteral("PolFirePlane"));
  Map->GetFirePlane()->SetOutline(Rect(3, 3, 4, 4), 1);
  Map->RelinkObjects(false);
  EXPECT_EQ(plot->GetRoom(), room);
  EXPECT_EQ(vent->GetRoom(), nullptr);
  EXPECT_EQ(Map->GetFirePlane()->GetRoom(), room);
  // Breaks the links without touching outlines, so the next relink can find the same room again
  // from the geometry.
  Map->ResetLinks();
  EXPECT_EQ(plot->GetRoom(), nullptr);
  EXPECT_EQ(Map->GetFirePlane()->GetRoom(), nullptr);
  Map->RelinkObjects(true);
  EXPECT_EQ(plot->GetRoom(), room);
  // deleting the room lets both go
  Map->GetRoomTable()->DeleteItemEx(room, TkvTable::dmFree, true, TkvTable::cmNoAsk);
  // The plot and the fire plane outlive the room, so a link left in place would point to a deleted
  // row.
  EXPECT_EQ(plot->GetRoom(), nullptr);
  EXPECT_EQ(Map->GetFirePlane()->GetRoom(), nullptr);
}

// Cleared, then destroyed, with every link in place (ASan: nothing reads a row already gone).
TEST_F(PolMap, ClearedAndDestroyedWithEveryLinkInPlace) {
  // The first pass ends in Clear and checks that all is gone. The second builds the same scene on
  // the cleared drawing and leaves it standing for the destruction after the loop.
  for (int pass = 0; pass < 2; ++pass) {
    TkvPolRoom* left = AddRoom(Rect(0, 0, 10, 10), 3);
    TkvPolRoom* right = AddRoom(Rect(10, 0, 20, 10), 3);
    auto* opening = static_cast<TkvPolEmbrasure*>(RowOf(Create(QStringLiteral("PolEmbrasure"))));
    // Reaches from x 9 to 11 across the shared wall at x 10, so it touches both rooms.
    opening->SetOutline(Rect(9, 4, 11, 5), 1);
    opening->SetHeight(2);
    auto* plot = static_cast<TkvPolPlot*>(RowOf(Create(QStringLiteral("PolPlot"))));
    plot->SetOutline(Rect(1, 1, 2, 2), 1);
    Create(QStringLiteral("PolFirePlane"));
    Map->GetFirePlane()->SetOutline(Rect(11, 1, 12, 2), 1);
    TkvPolLayer* floor = AddFloor(0);
    AddFloor(3)->AddDrawnFloor(floor);
    Map->RelinkObjects(false);
    // Which room becomes the first isn't fixed, only that it is one of the two and that a second
    // is set.
    EXPECT_TRUE(opening->GetFirstRoom() == left || opening->GetFirstRoom() == right);
    EXPECT_NE(opening->GetSecondRoom(), nullptr);
    EXPECT_EQ(plot->GetRoom(), left);
    EXPECT_EQ(Map->GetFirePlane()->GetRoom(), right);
    // Two rooms of 10 x 10 x 3 give 600, and the opening of 2 x 1 with height 2 adds 4.
    EXPECT_EQ(Map->GetTotalVolume(), 600.0 + 4.0);
    if (pass == 1) break;
    Map->Clear();
    EXPECT_EQ(Map->GetFirePlane(), nullptr);
    for (TkvPolMapTable* table : Map->GetObjectTables()) EXPECT_EQ(table->GetCount(), 0);
    EXPECT_EQ(Map->GetFloors()->GetCount(), 0);
  }
  // Destroys the drawing here, inside the test body, while rooms, opening, plot, fire plane and
  // floors still refer to each other.
  Map.reset();
}

TEST_F(PolMap, SaveStepsGiveFreshIdsAndNumbers) {
  TkvPolLayer* floor = AddFloor(0);
  TkvPolRoom* a = AddRoom(Rect(0, 0, 1, 1), 3);
  TkvPolRoom* b = AddRoom(Rect(2, 0, 3, 1), 3);
  Create(QStringLiteral("PolFirePlane"));
  // Copies taken before the change. The fire plane is listed by itself because it has no table
  // that could renew its ID.
  const QString ids[] = {floor->GetID(), a->GetID(), Map->GetFirePlane()->GetID()};
  Map->ClearObjectIDs();
  EXPECT_NE(floor->GetID(), ids[0]);
  EXPECT_NE(a->GetID(), ids[1]);
  EXPECT_NE(Map->GetFirePlane()->GetID(), ids[2]);
  EXPECT_TRUE(Map->GetFirePlane()->HasState(TkvDBItem::isNew));
  Map->RenumberObjects();
  // Numbers start at 0 and follow the order of the rows in the table.
  EXPECT_EQ(a->GetIntValue(), 0);
  EXPECT_EQ(b->GetIntValue(), 1);
}

TEST_F(PolMap, AssignKindLayersMovesLoadedGraphics) {
  TkvPolRoom* room = AddRoom(Rect(0, 0, 1, 1), 3);
  // Made through the table, not by a kind key, so this row never went through the drawing's choice
  // of layer.
  auto* sensor = Map->GetSensors()->AddItem();
  // Leaves the room's graphic without a parent. AssignKindLayers has to find the layer from the
  // row's kind, as there is no old place to go by.
  room->GetGraphic()->SetParent(nullptr);
  Map->AssignKindLayers();
  EXPECT_EQ(room->GetGraphic()->GetParent(), Map->GetRoomsLayer());
  EXPECT_EQ(static_cast<TkvPolSensor*>(sensor)->GetGraphic()->GetParent(), Map->GetSensorsLayer());
}

// What the floors' views hear comes on the main thread, whichever thread changes the table.
class TThreadLink : public kvpoltest::TRecordingLink {
public:
  using TRecordingLink::TRecordingLink;
  // Notes the thread of each call; the main thread reads the list only after the worker has been
  // joined.
  void ItemAdded(TkvDBItem*) override { OnMain.push_back(IsMainThread()); }
  std::vector<bool> OnMain;
};

TEST_F(PolMap, BelongsToItsThreadAndHandsNotificationsToTheMainThread) {
  ASSERT_TRUE(IsMainThread());
  EXPECT_TRUE(Map->GetThreadCheck());
  TThreadLink link(Map->GetFloors());
  std::atomic<bool> done = false;
  // A plain bool is enough: the worker writes it before ending, and it is read only after join.
  bool refused = false;
  std::thread worker([&] {
    // Adding a row from another thread is allowed, with the notification handed over, while Clear
    // on the next step must throw because the drawing belongs to the main thread.
    Map->GetFloors()->AddItem();
    try {
      Map->Clear();
    } catch (const std::exception&) {
      refused = true;
    }
    done = true;
  });
  QElapsedTimer timer;
  timer.start();
  // The main thread must keep serving hand-offs while the worker runs; joining straight away would
  // block the thread that has to deliver the notification. The time limit ends only this loop, and
  // join still waits for the worker.
  while (!done && timer.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ServeMainThreadHandOffs();
    QThread::msleep(1);
  }
  worker.join();
  EXPECT_TRUE(refused);
  EXPECT_EQ(link.OnMain, std::vector<bool>{true});
  // The row added by the worker is still there, so the refused Clear failed before removing
  // anything.
  EXPECT_EQ(Map->GetFloors()->GetCount(), 1);
}

// Keeps the x of every point drawn.
class TPointScene : public TkvSceneAdapter {
public:
  void SetPenColor(quint32, quint8) override {}
  void SetBrushColor(quint32, quint8) override {}
  void SetLineWidth(double) override {}
  void SetLineStipple(quint16, qint32) override {}
  void PushMatrix() override {}
  void PopMatrix() override {}
  // Transforms are dropped, so the x values kept are those handed to DoDrawPrimitive.
  void Translate(double, double, double) override {}
  void Rotate(double, double, double, double) override {}
  void Scale(double, double, double) override {}
  // Labels and sizes are texts: only the outlines' points count here.
  void BeginText(const TPoint3*, const TPoint3*) override {}
  void DrawText(const TPoint3*, const TPoint3*, int, const QChar*) override {}
  void EndText() override {}
  void DoDrawPrimitive(qint32, const TkvArray<TPoint2>& points) override {
    for (int i = 0; i < points.GetCount(); ++i) X.push_back(points[i].X);
  }
  // Both ends count as inside, and a scene with nothing drawn gives false.
  bool Drew(double from, double to) const {
    return std::any_of(X.begin(), X.end(), [&](double x) { return x >= from && x <= to; });
  }
  std::vector<double> X;
};

TEST_F(PolMap, DrawingShowsTheCurrentFloorAndWhatABlockLifts) {
  // The three objects lie in separate x ranges, 0 to 1, 10 to 11 and 20 to 21, so the x of a drawn
  // point tells which one it came from.
  TkvPolRoom* low = AddRoom(Rect(0, 0, 1, 1, 0), 3);
  AddRoom(Rect(10, 0, 11, 1, 3), 3);
  auto* wall = static_cast<TkvPolWall*>(RowOf(Create(QStringLiteral("PolWallHoriz"))));
  wall->SetOutline({{20, 0, 0}, {21, 0, 0}}, 1);
  TkvPolLayer* upper = AddFloor(3);
  AddFloor(0);
  Map->GetFloors()->SetCurrent(upper);
  TPointScene scene;
  // Forgets the points of the last drawing, draws again and answers in the order low room, high
  // room, wall.
  auto draw = [&] {
    scene.X.clear();
    Map->Draw(&scene);
    return std::vector<bool>{scene.Drew(0, 1), scene.Drew(10, 11), scene.Drew(20, 21)};
  };
  EXPECT_EQ(draw(), (std::vector<bool>{false, true, false}));
  // a low room made a block: itself filtered, what it holds drawn from any floor
  TkvGraphicObject* holder = low->GetGraphic();
  holder->SetOption(goBlockOption, true);
  // The wall at z 0 now hangs under the low room's graphic, so it is reached only if that graphic
  // is let through.
  wall->GetGraphic()->SetParent(holder);
  holder->SetOption(goShowChildren, true);
  EXPECT_EQ(draw(), (std::vector<bool>{false, true, false}));
  // Raises the holder to z 3. It passes the filter itself and lifts it for its children, so the
  // wall is drawn although its own z is still 0.
  low->SetOutline(Rect(0, 0, 1, 1, 3), 1);
  EXPECT_EQ(draw(), (std::vector<bool>{true, true, true}));
  // What the block changed in the draw parameters has been put back by the end of the drawing, so
  // it can't leak into the next one.
  EXPECT_TRUE(scene.GetDrawParams()->IsEmpty());
}

}  // namespace polmap_test
