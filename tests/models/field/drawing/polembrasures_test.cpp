// Openings: the field set and the old row form, the rooms' lists kept by the room links,
// a second room taking the first place, automatic linking with its z test, and the door
// leaf drawn across closable openings in a wall.

#include "kv_polrooms_testutil.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polsolid.h"
#include "support/kv_test_errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace polembrasures_test {

using kvpoltest::MoveOutline;
using kvpoltest::Rect;
using kvpoltest::TRoomsHost;
using kvpoltest::TRowData;

using TRooms = std::vector<TkvPolRoom*>;
using TOpenings = TkvPolEmbrasureList;

// gtest builds a new fixture for every test, so each test starts with its own host. The
// table-driven tests that delete rooms or change host flags call Fresh() between cases, because
// their cases share one test body.
class PolEmbrasures : public ::testing::Test {
protected:
  static void SetUpTestSuite() { kvpoltest::EnsureFontManager(); }
  // The new host is built before the assignment destroys the old one, so two exist for a moment.
  // Pointers taken from the old host must be fetched again afterwards.
  void Fresh() { Host = std::make_unique<TRoomsHost>(); }
  std::unique_ptr<TRoomsHost> Host = std::make_unique<TRoomsHost>();
};

// Copies the coordinates out, so the result does not change when the graphic's points are later
// edited or rebuilt.
std::vector<TPoint3> PointsOf(TkvGraphicObject* graphic) {
  std::vector<TPoint3> points;
  TkvPoints* own = graphic->GetPoints();
  for (int i = 0; i < own->Count(); ++i) points.push_back(own->GetItem(i)->GetPoint());
  return points;
}

// The size check must come first, as the loop indexes expected with the graphic's count. ASSERT_EQ
// returns only from this helper, so the calling test carries on after a mismatch. Order matters:
// the same leaf drawn in the opposite direction fails.
void ExpectPoints(TkvGraphicObject* graphic, const std::vector<TPoint3>& expected) {
  const std::vector<TPoint3> points = PointsOf(graphic);
  ASSERT_EQ(points.size(), expected.size());
  for (size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(points[i].X, expected[i].X, 1e-9);
    EXPECT_NEAR(points[i].Y, expected[i].Y, 1e-9);
    EXPECT_NEAR(points[i].Z, expected[i].Z, 1e-9);
  }
}

// ---------------------------------------------------------------- fields

TEST_F(PolEmbrasures, ANewOpeningIsCompleteWhenAddedAndWritesItsDefaults) {
  // Expectations inside a callback that is not called would pass unnoticed; this flag proves that
  // the handler ran.
  bool seen = false;
  Host->Openings->OnAdd = [&](TkvTable*, TkvDBItem* item, bool&) {
    auto* opening = dynamic_cast<TkvPolEmbrasure*>(item);
    ASSERT_NE(opening, nullptr);
    EXPECT_NE(opening->GetFirstRoomLink(), nullptr);
    EXPECT_NE(opening->GetSecondRoomLink(), nullptr);
    EXPECT_EQ(opening->GetHeight(), 2.0);
    seen = true;
  };
  // The last argument of Rect is the outline's z, which comes back below as the row's level, 1.5.
  // The handler above has run by the time this returns.
  TkvPolEmbrasure* opening = Host->AddOpening(Rect(0, 0, 1, 0.2, 1.5));
  EXPECT_TRUE(seen);
  EXPECT_TRUE(opening->GetName().startsWith(QStringLiteral("Проём ")));
  EXPECT_TRUE(opening->GetAlwaysOpen());
  EXPECT_TRUE(opening->GetVertical());
  EXPECT_FALSE(opening->GetWindow());
  // A new opening is always open, so it has no door leaf until SetAlwaysOpen(false).
  EXPECT_EQ(opening->GetDoorSymbol(), nullptr);

  TRowData row;
  opening->WriteFields(row.Fields());
  // The names are compared as an ordered list, so a field that is added, dropped or merely moved
  // fails here.
  EXPECT_EQ(row.Names(), (QStringList{"id", "name", "id_room1", "id_room2", "is_window", "level", "height", "has_2d",
                                      "id_layer_group", "id_vertex_from", "id_vertex_to", "id_embrasure_type",
                                      "close_time", "plane_level", "is_vertical", "opening_temperature",
                                      "door_horizontal_level", "i_id", "build3dscript"}));
  EXPECT_FALSE(row.GetString("id").isEmpty());
  // Unlinked rooms still write their columns. QString treats null and empty as equal, so this
  // accepts either.
  EXPECT_EQ(row.GetString("id_room1"), QString());
  EXPECT_EQ(row.GetString("id_room2"), QString());
  EXPECT_EQ(row.GetInt("id_embrasure_type").Value(), 0);
  EXPECT_TRUE(row.GetBool("has_2d"));
  EXPECT_EQ(row.GetDouble("level").Value(), 1.5);
  EXPECT_EQ(row.GetDouble("height").Value(), 2.0);
  // These four values were not set, yet their columns are in the list above: an unset value is
  // written as null, not left out.
  for (const char* name : {"close_time", "plane_level", "opening_temperature", "door_horizontal_level"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(row.IsNull(QString::fromLatin1(name)));
  }
}

// The values' ranges are made when first asked for, whether the values were set, read or
// asked for before: an editor sees the same ranges either way.
TEST_F(PolEmbrasures, ValuesCarryTheirRangesWhenAskedAfterASetOrARead) {
  // The source only serves to fill a complete row; the two values under test are then overwritten
  // in it.
  TkvPolEmbrasure* source = Host->AddOpening(Rect(0, 0, 1, 0.2));
  TRowData row;
  source->WriteFields(row.Fields());
  row.Fields()->SetDouble("close_time", 12.5);
  row.Fields()->SetDouble("door_horizontal_level", 0.5);
  // Three routes to the same values: loaded into an untouched opening, loaded after a read, and
  // set directly. The expectations after the loop head are the same for all three.
  const std::function<void(TkvPolEmbrasure*)> steps[] = {
      [&](TkvPolEmbrasure* opening) { opening->LoadFrom(&row); },
      [&](TkvPolEmbrasure* opening) {
        (void)opening->GetCloseTime();
        // The close time was read just before, so this load has to replace the value without
        // losing the range that the read made.
        opening->LoadFrom(&row);
      },
      [&](TkvPolEmbrasure* opening) {
        opening->SetCloseTime(kvDouble(12.5));
        opening->SetClosingLevel(kvDouble(0.5));
      },
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    // A new opening for each route, since one that had already been asked for its values would
    // hide a route that fails to make the ranges.
    auto* opening = static_cast<TkvPolEmbrasure*>(Host->Openings->AddItem());
    steps[i](opening);
    EXPECT_EQ(opening->GetCloseTime(), kvDouble(12.5));
    EXPECT_EQ(opening->GetClosingLevel(), kvDouble(0.5));
    // The cast gives the braced list a single element type, which the range-based loop needs to
    // deduce it. The opening temperature is not set by any route, so its range is checked on a
    // value nobody assigned.
    for (const kvDouble* value : {&opening->GetCloseTime(), static_cast<const kvDouble*>(&opening->GetOpeningTemperature()),
                                  &opening->GetClosingLevel()}) {
      EXPECT_TRUE(value->RangeCheck());
      ASSERT_NE(value->Limits(), nullptr);
      EXPECT_FALSE(value->Limits()->HasUpper());
    }
    // The close time has to be positive: the bound 0.001 itself is accepted, while 0 is refused.
    const TDoubleLimits* close = opening->GetCloseTime().Limits();
    EXPECT_EQ(close->Lower(), 0.001);
    EXPECT_TRUE(close->LowerInclusive);
    EXPECT_FALSE(close->Contains(0));
    // With no upper bound either, as checked in the loop, the temperature is unbounded on both
    // sides.
    EXPECT_FALSE(opening->GetOpeningTemperature().Limits()->HasLower());
    // Unlike the close time, the closing level may be exactly 0; only negative values such as -0.1
    // fall outside.
    const TDoubleLimits* level = opening->GetClosingLevel().Limits();
    EXPECT_EQ(level->Lower(), 0.0);
    EXPECT_TRUE(level->Contains(0));
    EXPECT_FALSE(level->Contains(-0.1));
  }
}

// Each case takes a full row from a source opening, overwrites the columns of interest and loads
// it into a blank one. Type 0 alone makes an opening always open. For other types the window flag
// decides what is written back, so type 1 without the flag returns as 2. The level column becomes
// the z offset only in the old form: 3 with height 2 gives offset 3, while 3 with height -2 gives
// offset 3 - 2 = 1 and height 2.
TEST_F(PolEmbrasures, RowsReadTheTypeTheLevelsAndTheRooms) {
  struct TCase {
    const char* what;
    int type;
    bool window;
    bool readLevels;
    kvDouble level;  // null: no column
    double height;
    bool alwaysOpen;
    int writtenType;
    double readHeight;
    kvDouble zOffset;
  } cases[] = {
      {"type 0 is always open whatever the window flag", 0, true, false, 3.0, 2, true, 0, 2, kvDouble()},
      {"window", 1, true, false, 3.0, 2, false, 1, 2, kvDouble()},
      {"door", 2, false, false, 3.0, 2, false, 2, 2, kvDouble()},
      {"type 1 without the window flag writes a door", 1, false, false, 3.0, 2, false, 2, 2, kvDouble()},
      {"old form: level becomes the offset", 2, false, true, 3.0, 2, false, 2, 2, kvDouble(3.0)},
      {"old form: a negative height hangs down", 2, false, true, 3.0, -2, false, 2, 2, kvDouble(1.0)},
      {"old form without a level column", 0, false, true, kvDouble(), 2, true, 0, 2, kvDouble()},
  };
  TkvPolRoom* room = Host->AddRoom(Rect(0, 0, 10, 10));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TRowData row;
    TkvDBFields* fields = row.Fields();
    // The source stays in the table while its row is loaded, so two openings share one id until
    // both are deleted at the end of the case.
    TkvPolEmbrasure* source = Host->AddOpening(Rect(9.8, 4, 10.2, 6));
    source->WriteFields(fields);
    fields->SetBoolean("is_window", c.window);
    fields->SetInteger("id_embrasure_type", c.type);
    fields->SetDouble("level", c.level);
    fields->SetDouble("height", c.height);
    fields->SetDouble("close_time", 12.5);
    fields->SetDouble("opening_temperature", 300.0);
    fields->SetUUID("id_room1", room->GetID());
    // An id that finds no room leaves the second room null, and the load still succeeds.
    fields->SetUUID("id_room2", QStringLiteral("00000000-0000-0000-0000-000000000001"));
    // A null value alone would leave the column in the row; hiding it is what makes the row lack
    // it.
    if (c.level.IsNull()) row.Hidden = {"level"};
    // The mode belongs to the table and outlives the case, so every case sets it, including those
    // that want it off.
    Host->Openings->SetReadLevels(c.readLevels);

    auto* opening = static_cast<TkvPolEmbrasure*>(Host->Openings->AddItem());
    // A value that no case expects. It shows that loading overwrites an earlier offset, even where
    // the result is null.
    opening->SetZOffset(kvDouble(99.0));
    opening->LoadFrom(&row);
    EXPECT_EQ(opening->GetID(), source->GetID());
    EXPECT_EQ(opening->GetAlwaysOpen(), c.alwaysOpen);
    EXPECT_EQ(opening->GetWindow(), c.window);
    EXPECT_EQ(opening->GetHeight(), c.readHeight);
    EXPECT_EQ(opening->GetZOffset(), c.zOffset);
    EXPECT_EQ(opening->GetCloseTime(), kvDouble(12.5));
    EXPECT_EQ(opening->GetOpeningTemperature().Value(), 300.0);
    EXPECT_EQ(opening->GetFirstRoom(), room);  // no outline yet: linked unchecked
    EXPECT_EQ(opening->GetSecondRoom(), nullptr);
    EXPECT_EQ(room->GetFirstRoomOpenings().back(), opening);

    TRowData written;
    opening->WriteFields(written.Fields());
    EXPECT_EQ(written.GetInt("id_embrasure_type").Value(), c.writtenType);
    // Deleting the loaded opening also has to take it out of the room's list, which the check
    // after the loop relies on.
    Host->Delete(Host->Openings.get(), opening);
    Host->Delete(Host->Openings.get(), source);
  }
  EXPECT_TRUE(room->GetFirstRoomOpenings().empty());
}

// ---------------------------------------------------------------- rooms

TEST_F(PolEmbrasures, LosingTheFirstRoomMovesTheSecondIntoItsPlace) {
  // In moves, the second room is expected to step into the first place. When keepsA is false, the
  // action has freed room a and the test must not touch it again. The moved room ends at x = -40,
  // far from the opening at 9.8, so its link drops without anyone calling SetFirstRoom.
  struct TCase {
    const char* what;
    std::function<void(TRoomsHost&, TkvPolRoom* a, TkvPolEmbrasure*)> lose;
    bool moves;
    bool keepsA;
  } cases[] = {
      {"unlinked", [](TRoomsHost&, TkvPolRoom*, TkvPolEmbrasure* o) { o->SetFirstRoom(nullptr); }, true, true},
      {"deleted", [](TRoomsHost& h, TkvPolRoom* a, TkvPolEmbrasure*) { h.Delete(h.Rooms.get(), a); }, true, false},
      {"moved away", [](TRoomsHost&, TkvPolRoom* a, TkvPolEmbrasure*) { MoveOutline(a, -50, 0); }, true, true},
      {"deleted while the drawing clears",
       [](TRoomsHost& h, TkvPolRoom* a, TkvPolEmbrasure*) {
         // While the host is clearing, losing the first room leaves its place empty and b stays
         // second, so links are not rearranged during a teardown.
         h.Clearing = true;
         h.Delete(h.Rooms.get(), a);
       },
       false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases delete or move rooms, and one leaves Clearing set, so none can reuse the host of
    // another.
    Fresh();
    TkvPolRoom* a = Host->AddRoom(Rect(0, 0, 10, 10));
    TkvPolRoom* b = Host->AddRoom(Rect(10, 0, 20, 10));
    // The opening reaches 0.2 to each side of the shared wall at x = 10, so it touches both rooms
    // and neither link is refused.
    TkvPolEmbrasure* opening = Host->AddOpening(Rect(9.8, 4, 10.2, 6));
    opening->SetFirstRoom(a);
    opening->SetSecondRoom(b);
    EXPECT_EQ(a->GetFirstRoomOpenings(), TOpenings{opening});
    EXPECT_EQ(b->GetSecondRoomOpenings(), TOpenings{opening});
    c.lose(*Host, a, opening);
    if (c.moves) {
      EXPECT_EQ(opening->GetFirstRoom(), b);
      EXPECT_EQ(opening->GetSecondRoom(), nullptr);
      EXPECT_TRUE(opening->IsOuter());
      // Moving up has to change b's lists as well as the opening's links: the opening leaves the
      // second-room list and enters the first-room one.
      EXPECT_EQ(b->GetFirstRoomOpenings(), TOpenings{opening});
      EXPECT_TRUE(b->GetSecondRoomOpenings().empty());
    } else {
      EXPECT_EQ(opening->GetFirstRoom(), nullptr);
      EXPECT_EQ(opening->GetSecondRoom(), b);
    }
    if (c.keepsA) {
      EXPECT_TRUE(a->GetFirstRoomOpenings().empty());
      EXPECT_TRUE(a->GetSecondRoomOpenings().empty());
    }
  }
}

// A room keeps separate lists for the openings that have it as first and as second room. The steps
// change links through the openings alone and read the outcome from the rooms.
TEST_F(PolEmbrasures, RoomListsFollowTheLinksAndTheOpeningsLeavingThem) {
  TkvPolRoom* a = Host->AddRoom(Rect(0, 0, 10, 10));
  TkvPolRoom* b = Host->AddRoom(Rect(10, 0, 20, 10));
  TkvPolEmbrasure* same = Host->AddOpening(Rect(9.8, 4, 10.2, 6));
  same->SetFirstRoom(a);
  same->SetSecondRoom(a);  // listed once, as first room
  EXPECT_EQ(a->GetFirstRoomOpenings(), TOpenings{same});
  EXPECT_TRUE(a->GetSecondRoomOpenings().empty());

  TkvPolEmbrasure* opening = Host->AddOpening(Rect(9.8, 2, 10.2, 3));
  opening->SetFirstRoom(b);
  opening->SetSecondRoom(a);
  EXPECT_EQ(a->GetSecondRoomOpenings(), TOpenings{opening});
  EXPECT_EQ(b->GetFirstRoomOpenings(), TOpenings{opening});
  // A room that does not touch is refused.
  TkvPolRoom* far = Host->AddRoom(Rect(50, 0, 60, 10));
  // The refused room does not leave the old link standing: room a is dropped as second room and
  // its list is emptied.
  opening->SetSecondRoom(far);
  EXPECT_EQ(opening->GetSecondRoom(), nullptr);
  EXPECT_TRUE(a->GetSecondRoomOpenings().empty());

  // Linked again, so that the delete below has an entry to remove from both rooms' lists.
  opening->SetSecondRoom(a);
  Host->Delete(Host->Openings.get(), opening);
  EXPECT_TRUE(a->GetSecondRoomOpenings().empty());
  EXPECT_TRUE(b->GetFirstRoomOpenings().empty());
  // Only the opening named same is left in the table here, with room a in both places; both links
  // must go, together with the list entry.
  Host->Openings->ClearLinks();
  EXPECT_EQ(same->GetFirstRoom(), nullptr);
  EXPECT_EQ(same->GetSecondRoom(), nullptr);
  EXPECT_TRUE(a->GetFirstRoomOpenings().empty());
}

// Room A is added before B, so A wins the first place when both are free. Rooms set beforehand
// keep their places and only empty places are filled: with A already second, B becomes first. An
// opening that touches only its second room keeps it there, and the first place stays empty.
TEST_F(PolEmbrasures, AutoLinkGivesTheTouchingRoomsInTableOrder) {
  struct TCase {
    const char* what;
    std::vector<TPoint3> outline;
    int first, second;  // set before; indexes of A, B (0, 1), -1 none
    int linkedFirst, linkedSecond;
  } cases[] = {
      {"crossing two rooms", Rect(9.8, 4, 10.2, 6), -1, -1, 0, 1},
      {"touching one room", Rect(4, 4, 6, 6), -1, -1, 0, -1},
      {"first room kept, the other becomes second", Rect(9.8, 4, 10.2, 6), 0, -1, 0, 1},
      {"second room kept, the other becomes first", Rect(9.8, 4, 10.2, 6), -1, 0, 1, 0},
      {"only a second room, touching only it", Rect(14, 4, 16, 6), -1, 1, -1, 1},
      {"touching none", Rect(40, 4, 42, 6), -1, -1, -1, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    const TRooms rooms = {Host->AddRoom(Rect(0, 0, 10, 10)), Host->AddRoom(Rect(10, 0, 20, 10))};
    // Turns a case's index into a room of the current host; -1 gives null, which the setters take
    // as no room.
    auto room = [&](int i) { return i < 0 ? nullptr : rooms[size_t(i)]; };
    TkvPolEmbrasure* opening = Host->AddOpening(c.outline);
    opening->SetFirstRoom(room(c.first));
    opening->SetSecondRoom(room(c.second));
    Host->Openings->AutoLink();
    EXPECT_EQ(opening->GetFirstRoom(), room(c.linkedFirst));
    EXPECT_EQ(opening->GetSecondRoom(), room(c.linkedSecond));
  }
  // A table made without a drawing refuses to link and raises an error, rather than quietly doing
  // nothing.
  auto loose = TkvTable::Create<TkvPolEmbrasureTable>(nullptr, QString());
  EXPECT_EQ(kvtest::ErrorOf([&] { loose->AutoLink(); }), "Таблица не связана с чертежом.");
}

// For a wall opening, sharing just a height boundary with a room is not enough; for a floor hole
// it is. With height 2, a wall opening at level 1 spans 1 to 3 and finds only the lower room,
// while a floor hole there finds both. At level 2.5 it spans 2.5 to 4.5 and finds both, at 3 only
// the upper one, and at 7 it is above the top at 6.
TEST_F(PolEmbrasures, RoomsTouchingAVerticalOpeningMustReachIntoItsHeight) {
  // The same room on two floors: 0 .. 3 and 3 .. 6.
  const TRooms rooms = {Host->AddRoom(Rect(0, 0, 10, 10, 0)), Host->AddRoom(Rect(0, 0, 10, 10, 3))};
  struct TCase {
    const char* what;
    bool vertical;
    double level;
    TRooms found;
  } cases[] = {
      {"wall, up to the ceiling", true, 1, {rooms[0]}},
      {"floor hole, up to the ceiling", false, 1, {rooms[0], rooms[1]}},
      {"wall, across the ceiling", true, 2.5, {rooms[0], rooms[1]}},
      {"wall, from the upper floor", true, 3, {rooms[1]}},
      {"floor hole, from the upper floor", false, 3, {rooms[0], rooms[1]}},
      {"wall, above both", true, 7, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TkvPoints outline;
    for (const TPoint3& p : Rect(4, 4, 6, 6, c.level)) outline.AddXYZ(p.X, p.Y, p.Z);
    // The search is called directly with a bare outline and the height 2, so no opening or link
    // takes part. The result is compared in table order, lower room first.
    EXPECT_EQ(FindTouchingRooms(Host->Rooms.get(), c.vertical, &outline, 2), c.found);
  }
}

// In the drawing itself: relinking, clearing and freeing it with linked openings (ASan).
TEST_F(PolEmbrasures, TheDrawingRelinksClearsAndFreesLinkedOpenings) {
  // Both orders of teardown are run: the tables emptied first, and the drawing freed while rooms
  // and openings are still linked.
  for (bool clearFirst : {true, false}) {
    SCOPED_TRACE(clearFirst ? "cleared, then freed" : "freed");
    auto* map = KvNewGraphic<TkvPolMap>(nullptr, QStringLiteral("sh_computing_field"));
    // Returns the common base type, so each caller casts to the class that its table makes.
    auto add = [](TkvPolMapTable* table, const std::vector<TPoint3>& outline) {
      auto* row = static_cast<TkvPolDBGItem*>(table->AddItem());
      row->SetOutline(outline, 1);
      return row;
    };
    auto* a = static_cast<TkvPolRoom*>(add(map->GetRooms(), Rect(0, 0, 10, 10)));
    auto* b = static_cast<TkvPolRoom*>(add(map->GetRooms(), Rect(10, 0, 20, 10)));
    // The heights come before relinking because the openings are vertical, and such an opening
    // must reach into a room's height to be linked.
    a->SetHeight(3);
    b->SetHeight(3);
    auto* between = static_cast<TkvPolEmbrasure*>(add(map->GetOpenings(), Rect(9.8, 4, 10.2, 6)));
    // Lies on the far wall of b at x = 20, so it touches b alone and ends with one room.
    auto* outer = static_cast<TkvPolEmbrasure*>(add(map->GetOpenings(), Rect(19.8, 4, 20.2, 6)));
    // A closable opening has a door leaf, so clearing and freeing also have to deal with one.
    between->SetAlwaysOpen(false);
    map->RelinkObjects(true);
    EXPECT_EQ(between->GetFirstRoom(), a);
    EXPECT_EQ(between->GetSecondRoom(), b);
    EXPECT_TRUE(outer->IsOuter());
    // For the opening between the rooms b is the second room, so only the outer one appears in
    // this list.
    EXPECT_EQ(b->GetFirstRoomOpenings(), TOpenings{outer});
    EXPECT_EQ(map->GetRooms()->GetGroupCount(), 1);
    if (clearFirst) {
      // Clear empties the tables but leaves the drawing itself alive, so it still has to be freed
      // below.
      map->Clear();
      EXPECT_EQ(map->GetRooms()->GetCount(), 0);
      EXPECT_EQ(map->GetOpenings()->GetCount(), 0);
    }
    TkvGraphicObject::Free(map);
  }
}

// ---------------------------------------------------------------- door leaf

TEST_F(PolEmbrasures, TheDoorLeafSpansTheOpeningAcrossItsWall) {
  // A notched outline: the ray up from the centre crosses the notch before the far edge.
  const std::vector<TPoint3> notched = {{0, 0, 3}, {4, 0, 3}, {4, 10, 3}, {0, 10, 3},
                                        {0, 8, 3}, {3, 8, 3}, {3, 7, 3}, {0, 7, 3}};
  struct TCase {
    const char* what;
    std::vector<TPoint3> second;  // the second room's outline; empty for none
    bool rooms;
    std::vector<TPoint3> outline;
    std::vector<TPoint3> leaf;
  } cases[] = {
      {"a thick wall: across the passage", Rect(10.4, 0, 20, 10, 3), true, Rect(9.8, 4, 10.6, 6, 3),
       {{10.2, 6, 3}, {10.2, 4, 3}}},
      {"rooms meeting at one line: along y, upwards", Rect(10, 0, 20, 10, 3), true, Rect(9.8, 4, 10.2, 6, 3),
       {{10, 4, 3}, {10, 6, 3}}},
      {"no rooms: from the centre along +y", {}, false, Rect(9.8, 4, 10.2, 6, 3), {{10, 6, 3}, {10, 4, 3}}},
      {"the farthest crossing", {}, false, notched, {{2, 10, 3}, {2, 0, 3}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    TkvPolEmbrasure* opening = Host->AddOpening(c.outline);
    // The rooms have to be linked before SetAlwaysOpen(false), because that call builds the leaf
    // and its direction depends on them.
    if (c.rooms) {
      opening->SetFirstRoom(Host->AddRoom(Rect(0, 0, 10, 10, 3)));
      opening->SetSecondRoom(Host->AddRoom(c.second));
      // If the second room had been refused, the leaf would be placed by another rule and the
      // points below would mislead.
      ASSERT_NE(opening->GetSecondRoom(), nullptr);
    }
    opening->SetAlwaysOpen(false);
    TkvPolEmbrasureDoor* leaf = opening->GetDoorSymbol();
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->GetParent(), opening->GetGraphic());
    EXPECT_FALSE(leaf->HasOption(goInParentBounds));
    ExpectPoints(leaf, c.leaf);
    EXPECT_FALSE(leaf->MissesOpening());
  }
}

// One leaf object lives through every change here: it loses its parent while not wanted and gets
// the same outline back as parent later. Comparing pointers shows that it is reused, not made
// again.
TEST_F(PolEmbrasures, TheDoorLeafIsDetachedAndKeptWhileNotWanted) {
  TkvPolEmbrasure* opening = Host->AddOpening(Rect(9.8, 4, 10.2, 6));
  opening->SetAlwaysOpen(false);
  TkvPolEmbrasureDoor* leaf = opening->GetDoorSymbol();
  ASSERT_NE(leaf, nullptr);
  TkvGraphicObject* outline = opening->GetGraphic();

  opening->SetVertical(false);
  EXPECT_EQ(opening->GetDoorSymbol(), leaf);
  EXPECT_EQ(leaf->GetParent(), nullptr);
  EXPECT_FALSE(opening->GetSolid()->GetVerticalOpening());
  // Even when called directly, the update reports false, because an opening in a floor gets no
  // leaf.
  EXPECT_FALSE(opening->UpdateDoorSymbol(true));

  opening->SetVertical(true);
  EXPECT_EQ(opening->GetDoorSymbol(), leaf);
  EXPECT_EQ(leaf->GetParent(), outline);

  // The leaf follows the opening's level.
  opening->SetLevel(5);
  // The leaf is attached at this point; its x and y stay as built and only z follows, from 0 to 5.
  ExpectPoints(leaf, {{10, 6, 5}, {10, 4, 5}});

  opening->SetAlwaysOpen(true);
  EXPECT_EQ(leaf->GetParent(), nullptr);
  // Freed with its opening although detached (ASan).
  Host->Delete(Host->Openings.get(), opening);
}

TEST_F(PolEmbrasures, AKeptDoorLeafIsRebuiltOnlyWhenItNoLongerFits) {
  const std::vector<TPoint3> built = {{10, 6, 0}, {10, 4, 0}};
  // The expected misses value is the answer before the update. The shrunk leaf shows that missing
  // the opening is not the only reason to rebuild: it lies on the opening, but its length of 0.005
  // is too short to keep. In the last case x and y fit and only z, 9 against 0, sets it apart.
  struct TCase {
    const char* what;
    std::vector<TPoint3> moved;
    bool misses;
    std::vector<TPoint3> after;
  } cases[] = {
      {"still on the opening: kept", {{9.9, 5.5, 0}, {10.1, 4.5, 0}}, false, {{9.9, 5.5, 0}, {10.1, 4.5, 0}}},
      {"shrunk to a point: rebuilt", {{10, 5, 0}, {10, 5.005, 0}}, false, built},
      {"off the opening: rebuilt", {{50, 50, 0}, {51, 51, 0}}, true, built},
      {"beside the opening, bounds apart in z", {{10, 6, 9}, {10, 4, 9}}, true, built},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A leaf is checked on two routes: by an explicit update while attached, and when it is put
    // back after being detached. Both must decide alike.
    for (bool attached : {true, false}) {
      SCOPED_TRACE(attached ? "attached" : "kept detached");
      Fresh();
      TkvPolEmbrasure* opening = Host->AddOpening(Rect(9.8, 4, 10.2, 6));
      opening->SetAlwaysOpen(false);
      TkvPolEmbrasureDoor* leaf = opening->GetDoorSymbol();
      // The leaf was built just above, so this detaches an existing one and leaves the pointer
      // valid.
      if (!attached) opening->SetAlwaysOpen(true);
      TkvPoints* points = leaf->GetPoints();
      points->Clear();
      for (const TPoint3& p : c.moved) points->AddXYZ(p.X, p.Y, p.Z);
      // Has to be asked before the update, since a rebuilt leaf fits again.
      EXPECT_EQ(leaf->MissesOpening(), c.misses);
      if (attached)
        EXPECT_TRUE(opening->UpdateDoorSymbol(false));
      else
        opening->SetAlwaysOpen(false);
      EXPECT_EQ(leaf->GetParent(), opening->GetGraphic());
      ExpectPoints(leaf, c.after);
    }
  }
}

}  // namespace polembrasures_test
