// The order of the 3D build's steps on one solid, by the solid's counters: writers one at a
// time in creation order, readers after the last writer before them, the aperture cuts one
// after the other in creation order; and the outer opening's collection that reads its
// room's solid.

#include "kv_polmodeller_testutil.h"

#include "models/field/calc/kv_polmodelleractions.h"
#include "models/field/drawing/kv_polembrasures.h"
#include "graphics/objects/solids/kv_model3d.h"
#include "models/field/drawing/kv_polsolid.h"

#include <gtest/gtest.h>

#include <string>

namespace polmodeller_slots_test {

using namespace kvpolmodellertest;

struct TSolidFree {
  void operator()(TkvPolSolidObject* solid) const { TkvGraphicObject::Free(solid); }
};

TkvPolSolidSlot Writer(TkvPolSolidObject* solid) {
  TkvPolSolidSlot slot;
  slot.Solid = solid;
  return slot;
}
TkvPolSolidSlot Reader(TkvPolSolidObject* solid) {
  TkvPolSolidSlot slot = Writer(solid);
  slot.SetReader();
  return slot;
}
// An aperture cut on the room: exclusive, counted, ordered, not a writer.
TkvPolSolidSlot Aperture(TkvPolSolidObject* solid) {
  TkvPolSolidSlot slot = Writer(solid);
  slot.Writer = false;
  slot.Ordered = true;
  return slot;
}

// Mend: the aperture cuts on one room run in creation order (the second waits for the
// first even when both could start), and readers made after them still wait only for the
// last writer.
TEST(PolModellerSlots, StepsOnOneSolidKeepTheirOrder) {
  std::unique_ptr<TkvPolSolidObject, TSolidFree> room(KvNewGraphic<TkvPolSolidObject>(nullptr));
  // creation order: collect (writer), cut A, cut B, a plane reading the source, final collect
  TkvPolSolidSlot slots[] = {Writer(room.get()), Aperture(room.get()), Aperture(room.get()), Reader(room.get()),
                             Writer(room.get())};
  const char* names[] = {"collect", "cut A", "cut B", "reader", "final"};
  for (TkvPolSolidSlot& slot : slots) slot.Register();
  const auto allowed = [&] {
    std::string text;
    for (int i = 0; i < 5; ++i)
      if (slots[i].Allows()) text += std::string(text.empty() ? "" : ", ") + names[i];
    return text;
  };
  struct TStep {
    int start;   // -1: none
    int finish;  // -1: none
    const char* allowedAfter;
  };
  const TStep steps[] = {
      {-1, -1, "collect"},
      {0, -1, ""},  // a running writer excludes everyone counted as running
      {-1, 0, "cut A, reader"},
      {1, -1, "reader"},
      {-1, 1, "cut B, reader"},
      {2, 2, "reader, final"},
  };
  for (const TStep& s : steps) {
    if (s.start >= 0) slots[s.start].Started();
    if (s.finish >= 0) slots[s.finish].Finished();
    SCOPED_TRACE(testing::Message() << "after start " << s.start << " finish " << s.finish);
    EXPECT_EQ(allowed(), s.allowedAfter);
  }
  // a clear also empties the engine model a scripted build left behind
  TkvPoints outline;
  for (const TPoint3& p : kvtest::TPolBuilding::Rect(0, 0, 1, 1, 0)) outline.AddPoint(p);
  room->Mesh().GetModel()->BaseVertices()->AddPoints(&outline, nullptr, false);
  room->Clear();
  EXPECT_EQ(room->Mesh().GetModel()->BaseVertices()->Count(), 0);
  EXPECT_EQ(room->Counters.Done, 0);
  EXPECT_EQ(room->Counters.Planned, 0);
  EXPECT_EQ(room->Counters.LastWriter, 0);
}

class PolModellerQueue : public ::testing::Test {
protected:
  static void SetUpTestSuite() { EnsureDrawingApp(); }
};

// Mend: an outer opening's final collection reads its room's solid, so it waits for the
// room's final collection; an opening between two rooms reads none.
TEST_F(PolModellerQueue, AnOuterOpeningsCollectionReadsItsRoomAfterTheRoomsCollection) {
  TMapPtr map = NewMap();
  kvtest::TPolBuilding building(map.get());
  auto* r1 = static_cast<TkvPolRoom*>(building.Add("PolRoom", kvtest::TPolBuilding::Rect(0, 0, 4, 4, 0), 3));
  auto* r2 = static_cast<TkvPolRoom*>(building.Add("PolRoom", kvtest::TPolBuilding::Rect(4, 0, 8, 4, 0), 3));
  auto* door = static_cast<TkvPolEmbrasure*>(building.Add("PolEmbrasure", kvtest::TPolBuilding::Rect(3.9, 1, 4.1, 2, 0), 2));
  auto* window = static_cast<TkvPolEmbrasure*>(building.Add("PolEmbrasure", kvtest::TPolBuilding::Rect(-0.1, 1, 0.1, 3, 1), 1));
  door->SetFirstRoom(r1);
  door->SetSecondRoom(r2);
  window->SetFirstRoom(r1);
  bool checked = false;
  const TBuildResult r = BuildOnce(map.get(), 2, [&](TkvPolModeller& modeller) {
    modeller.OnStart = [&](TkvMultiThreadActions* pool) {
      TkvPolModellerAction* roomFinal = nullptr;
      for (TmtaAction* a = pool->Queue()->Head(); a; a = a->Next()) {
        auto* action = dynamic_cast<TkvPolModellerAction*>(a);
        if (!action) continue;
        if (action->GetCaption() == QStringLiteral("Сбор данных объекта '") + r1->GetDisplayName() + "'" &&
            action->Collector && action->FirstSlot.ExpectedStep > 0)
          roomFinal = action;
        if (!dynamic_cast<TkvPolActionCollectEmbrasureData*>(action)) continue;
        if (action->FirstSlot.Solid == window->GetSolid()) {
          ASSERT_NE(roomFinal, nullptr);
          EXPECT_EQ(action->SecondSlot.Solid, r1->GetSolid());
          EXPECT_FALSE(action->SecondSlot.Writer);
          EXPECT_EQ(action->SecondSlot.ExpectedStep, roomFinal->FirstSlot.ExpectedStep);
          EXPECT_FALSE(action->SecondSlot.Allows());
          checked = true;
        } else {
          EXPECT_EQ(action->SecondSlot.Solid, nullptr);
        }
      }
    };
  });
  EXPECT_EQ(r.State, 0) << r.Error.toStdString();
  EXPECT_TRUE(checked);
}

}  // namespace polmodeller_slots_test
