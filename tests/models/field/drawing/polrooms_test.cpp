// Rooms: groups of rooms joined by openings, the groups-changed notice, the order by
// group, renames reaching the openings, the field set and the rooms an outline touches.

#include "kv_polrooms_testutil.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace polrooms_test {

using kvpoltest::Rect;
using kvpoltest::TRecordingLink;
using kvpoltest::TRoomsHost;
using kvpoltest::TRowData;

// The tests work on the tables of a small host, where the load lock is a plain flag they can set.
// Rooms remembers the rows in the order they were made, whatever the table does later.
class PolRooms : public ::testing::Test {
protected:
  static void SetUpTestSuite() { kvpoltest::EnsureFontManager(); }

  // Rooms of 10 x 10 side by side along x, from x = 0.
  void AddRooms(int count) {
    // Neighbours share a wall: three rooms cover x 0 to 30 with common walls at 10 and 20.
    for (int i = 0; i < count; ++i) Rooms.push_back(Host->AddRoom(Rect(10 * i, 0, 10 * i + 10, 10)));
  }
  // An opening across the wall at x = 10 * wall; -1 leaves a room unset.
  TkvPolEmbrasure* Join(int wall, int first, int second) {
    // The opening reaches 0.2 to each side of the wall, so wall 1 gives x from 9.8 to 10.2. The
    // rooms are linked by hand below, so an opening may lie across a wall and still join nothing.
    TkvPolEmbrasure* opening = Host->AddOpening(Rect(10 * wall - 0.2, 4, 10 * wall + 0.2, 6));
    if (first >= 0) opening->SetFirstRoom(Rooms[size_t(first)]);
    if (second >= 0) opening->SetSecondRoom(Rooms[size_t(second)]);
    return opening;
  }
  std::vector<int> Groups() {
    std::vector<int> groups;
    for (int i = 0; i < Host->Rooms->GetCount(); ++i) {
      const kvInt& group = static_cast<TkvPolRoom*>(Host->Rooms->GetItem(i))->GetGroupNumber();
      // A room without a number shows as 0, which can't be mistaken for a group, as those start at
      // 1.
      groups.push_back(group.IsNull() ? 0 : group.Value());
    }
    return groups;
  }
  QStringList Names() {
    QStringList names;
    for (int i = 0; i < Host->Rooms->GetCount(); ++i) names << Host->Rooms->GetItem(i)->GetName();
    return names;
  }

  void Fresh() {
    // The pointers belong to rows of the old host, so they are dropped before that host is
    // destroyed.
    Rooms.clear();
    Host = std::make_unique<TRoomsHost>();
  }

  std::unique_ptr<TRoomsHost> Host = std::make_unique<TRoomsHost>();
  std::vector<TkvPolRoom*> Rooms;
};

// ---------------------------------------------------------------- groups

struct TJoin {
  // The arguments of Join in the same order, with -1 again for a room left unset.
  int wall, first, second;
};

struct TGroupCase {
  const char* what;
  int rooms;
  std::vector<TJoin> joins;
  int deleted;  // index of a room deleted before counting, -1 none
  int count;
  std::vector<int> groups;  // of the remaining rooms in table order
};

TEST_F(PolRooms, GroupsAreTheRoomsJoinedByOpeningsWithBothRooms) {
  // Groups are numbered by their first room in table order: with only B and C joined, A is 1 and
  // both others are 2. Deleting B from the chain A-B-C takes away the second room of one opening
  // and the first of the other, so A and C fall into groups 1 and 2.
  const TGroupCase cases[] = {
      {"empty table", 0, {}, -1, 0, {}},
      {"rooms without openings", 3, {}, -1, 3, {1, 2, 3}},
      {"A-B and B-C", 3, {{1, 0, 1}, {2, 1, 2}}, -1, 1, {1, 1, 1}},
      {"A-B and B-C, B deleted", 3, {{1, 0, 1}, {2, 1, 2}}, 1, 2, {1, 2}},
      {"reached through second rooms only", 3, {{1, 1, 0}, {2, 2, 1}}, -1, 1, {1, 1, 1}},
      {"an opening with a first room only", 3, {{1, 0, -1}}, -1, 3, {1, 2, 3}},
      {"an opening with a second room only", 3, {{1, -1, 1}}, -1, 3, {1, 2, 3}},
      {"B-C only", 3, {{2, 1, 2}}, -1, 2, {1, 2, 2}},
  };
  for (const TGroupCase& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    AddRooms(c.rooms);
    for (size_t i = 0; i < c.joins.size(); ++i) {
      const TJoin& j = c.joins[i];
      TkvPolEmbrasure* opening = Join(j.wall, j.first, j.second);
      // The kind of opening does not matter.
      opening->SetAlwaysOpen(i % 2 == 1);
      opening->SetWindow(i % 3 == 2);
    }
    if (c.deleted >= 0) Host->Delete(Host->Rooms.get(), Rooms[size_t(c.deleted)]);
    EXPECT_EQ(Host->Rooms->GetGroupCount(), c.count);
    EXPECT_EQ(Groups(), c.groups);
  }
}

TEST_F(PolRooms, GroupsChangedNoticeGoesOutOncePerInvalidation) {
  AddRooms(3);
  // Attached after the rooms are made, so it hears only what the steps cause.
  TRecordingLink link(Host->Rooms.get());
  // Lives outside the steps because they capture it by reference: the first one makes the opening
  // and later ones change its rooms.
  TkvPolEmbrasure* opening = nullptr;
  struct TStep {
    const char* what;
    bool countFirst;
    std::function<void()> act;
    int notices;
  };
  // The steps run in this order on one host, and each builds on what the last one left. A change
  // sends the notice only if a count was in place to become invalid; InvalidateGroupsAndNotify
  // sends it regardless.
  const TStep steps[] = {
      {"linking both rooms of a new opening", true, [&] { opening = Join(1, 0, 1); }, 1},
      {"unlinking a room", true, [&] { opening->SetSecondRoom(nullptr); }, 1},
      {"relinking while not counted", false, [&] { opening->SetSecondRoom(Rooms[1]); }, 0},
      {"adding a room", true, [&] { Rooms.push_back(Host->AddRoom(Rect(30, 0, 40, 10))); }, 1},
      {"adding a room while not counted", false, [&] { Host->AddRoom(Rect(50, 0, 60, 10)); }, 0},
      {"deleting a room", true, [&] { Host->Delete(Host->Rooms.get(), Rooms[3]); }, 1},
      {"forced while not counted", false, [&] { Host->Rooms->InvalidateGroupsAndNotify(); }, 1},
      {"not forced while not counted", false, [&] { Host->Rooms->InvalidateGroups(false); }, 0},
      {"not forced while counted", true, [&] { Host->Rooms->InvalidateGroups(false); }, 1},
      {"a count asked inside the load lock counts nothing",
       false,
       [&] {
         Host->LoadLocked = true;
         // Inside the lock the answer is 0 and no count is kept. The link change after the lock is
         // lifted therefore has nothing to invalidate and sends no notice.
         EXPECT_EQ(Host->Rooms->GetGroupCount(), 0);
         Host->LoadLocked = false;
         opening->SetFirstRoom(Rooms[2]);
       },
       0},
  };
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.countFirst) {
      // Asking for the count is what puts a valid one in place, so the step that follows can
      // invalidate it.
      EXPECT_GT(Host->Rooms->GetGroupCount(), 0);
    }
    link.Notices.clear();
    s.act();
    EXPECT_EQ(link.NoticesOf(kvPolGroupsChangedNotice), s.notices);
    // The total equals the count of this one notice, so no other kind was sent along with it.
    EXPECT_EQ(int(link.Notices.size()), s.notices);
  }
}

TEST_F(PolRooms, LinkingAnOpeningChangesItsRoomsOutsideTheLoadLock) {
  for (bool locked : {false, true}) {
    SCOPED_TRACE(locked ? "locked" : "not locked");
    Fresh();
    AddRooms(2);
    // Ticks from before the linking; a different value later means the room was told of a change.
    const uint64_t first = Rooms[0]->ChangeTick(), second = Rooms[1]->ChangeTick();
    Host->LoadLocked = locked;
    TkvPolEmbrasure* opening = Join(1, 0, 1);
    EXPECT_EQ(Rooms[0]->ChangeTick() != first, !locked);
    EXPECT_EQ(Rooms[1]->ChangeTick() != second, !locked);
    // Read again, because outside the lock the linking above has already moved the tick.
    const uint64_t before = Rooms[1]->ChangeTick();
    opening->SetSecondRoom(nullptr);
    EXPECT_EQ(Rooms[1]->ChangeTick() != before, true);  // removing signals in any case
  }
}

TEST_F(PolRooms, SortPutsHigherGroupsFirst) {
  AddRooms(4);  // A B C D
  for (int i = 0; i < 4; ++i) Rooms[size_t(i)]->SetName(QString(QChar('A' + i)));
  Join(1, 0, 1);  // A and B: group 1; C: 2; D: 3
  Host->Rooms->SortByGroups();
  const QStringList names = Names();
  ASSERT_EQ(names.size(), 4);
  EXPECT_EQ(names.mid(0, 2), (QStringList{"D", "C"}));
  // Rooms of one group compare equal, so the order of A and B between themselves is left open.
  EXPECT_EQ(QSet<QString>(names.begin() + 2, names.end()), (QSet<QString>{"A", "B"}));
  // Sorting moves the rows but keeps their numbers, which is why the table now reads downwards
  // from 3.
  EXPECT_EQ(Groups(), (std::vector<int>{3, 2, 1, 1}));

  // Joined into one group, the rooms compare equal.
  Join(2, 1, 2);
  Join(3, 2, 3);
  Host->Rooms->SortByGroups();
  EXPECT_EQ(Host->Rooms->GetGroupCount(), 1);
  EXPECT_EQ(Groups(), (std::vector<int>{1, 1, 1, 1}));
}

TEST_F(PolRooms, RenamingARoomSignalsTheOpeningsThatUseIt) {
  // The middle room is the second room of one opening and the first of another, so both roles are
  // covered; the third opening doesn't use it.
  AddRooms(3);
  TkvPolEmbrasure* asSecond = Join(1, 0, 1);
  TkvPolEmbrasure* asFirst = Join(2, 1, 2);
  TkvPolEmbrasure* other = Join(3, 2, -1);
  TRecordingLink link(Host->Openings.get());
  Rooms[1]->SetName(QStringLiteral("Коридор"));
  EXPECT_EQ(link.ChangesOf(asSecond), 1);
  EXPECT_EQ(link.ChangesOf(asFirst), 1);
  EXPECT_EQ(link.ChangesOf(other), 0);
  link.Changed.clear();
  // Setting the same name again is no change, so the openings hear nothing.
  Rooms[1]->SetName(QStringLiteral("Коридор"));
  EXPECT_TRUE(link.Changed.empty());
}

// ---------------------------------------------------------------- fields

TEST_F(PolRooms, FieldsAreWrittenInOrderAndReadWithDefaults) {
  // The outline lies at z 3, which is where the written floor level comes from.
  TkvPolRoom* room = Host->AddRoom(Rect(0, 0, 4, 5, 3), 2.5);
  room->SetName(QStringLiteral("Зал"));
  room->SetIntValue(7);
  room->SetBuild3DScript(QStringLiteral("extrude"));
  TRowData row;
  room->WriteFields(row.Fields());
  EXPECT_EQ(row.Names(), (QStringList{"id", "name", "floor_level", "height", "id_layer_group", "free_volume", "i_id",
                                      "build3dscript"}));
  EXPECT_EQ(row.GetString("id"), room->GetID());
  EXPECT_FALSE(room->GetID().isEmpty());  // made on first request
  EXPECT_EQ(row.GetDouble("floor_level").Value(), 3.0);
  EXPECT_EQ(row.GetDouble("height").Value(), 2.5);
  EXPECT_EQ(row.GetString("id_layer_group"), QString());
  EXPECT_EQ(row.GetDouble("free_volume").Value(), 0.0);
  EXPECT_EQ(row.GetInt("i_id").Value(), 7);

  // Each case reads the same written row with some columns hidden. The level reaches the offset
  // only in the old form and only when its column is there: 3.0 in the second case, null in the
  // others.
  struct TReadCase {
    const char* what;
    bool readLevels;
    QSet<QString> hidden;
    kvDouble zOffset;
    QString script;
  } cases[] = {
      {"current form ignores the level", false, {}, kvDouble(), "extrude"},
      {"old form takes the level as offset", true, {}, kvDouble(3.0), "extrude"},
      {"old form without the level column", true, {"floor_level"}, kvDouble(), "extrude"},
      {"no script column", false, {"build3dscript"}, kvDouble(), ""},
  };
  for (const TReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    row.Hidden = c.hidden;
    Host->Rooms->SetReadLevels(c.readLevels);
    auto* read = static_cast<TkvPolRoom*>(Host->Rooms->AddItem());
    // A marker that no case expects, so an offset left untouched by LoadFrom would show as 99.
    read->SetZOffset(kvDouble(99.0));
    read->LoadFrom(&row);
    EXPECT_EQ(read->GetID(), room->GetID());
    EXPECT_EQ(read->GetName(), QStringLiteral("Зал"));
    EXPECT_EQ(read->GetHeight(), 2.5);
    EXPECT_EQ(read->GetIntValue(), 7);
    EXPECT_EQ(read->GetBuild3DScript(), c.script);
    EXPECT_EQ(read->GetZOffset(), c.zOffset);
    // The loaded row took over the ID of the original, so it is removed before the next case adds
    // another with that ID.
    Host->Delete(Host->Rooms.get(), read);
  }
}

// ---------------------------------------------------------------- rooms an outline touches

TEST_F(PolRooms, CollectRoomsKeepsTheAcceptedRelationsInTableOrder) {
  AddRooms(3);
  // Linked to no room, so what CollectRooms finds comes from the outline alone.
  TkvPolEmbrasure* across = Join(1, -1, -1);                     // crosses A and B
  TkvPolEmbrasure* inside = Host->AddOpening(Rect(24, 4, 26, 6));  // inside C
  TkvPolEmbrasure* above = Host->AddOpening(Rect(4, 4, 6, 6, 10));  // over A, above its height
  // The accepted relations are a set of bits, one for each relation, so several can be asked for
  // at once.
  const uint8_t touching = KvPolRelationBit(prVertexInside) | KvPolRelationBit(prCross);
  // Each room gets one relation to the outline, and crossing goes before a vertex inside: the
  // opening over the wall has corners in A and B, yet asking for inside only finds neither.
  // Without a graphic the relation is none for every room, so that mask returns all three.
  struct TCase {
    const char* what;
    TkvGraphicObject* graphic;
    uint8_t accepted;
    std::vector<TkvPolRoom*> rooms;
  } cases[] = {
      {"crossing two rooms", across->GetGraphic(), touching, {Rooms[0], Rooms[1]}},
      {"crossing only", across->GetGraphic(), KvPolRelationBit(prCross), {Rooms[0], Rooms[1]}},
      {"inside only", across->GetGraphic(), KvPolRelationBit(prVertexInside), {}},
      {"inside one room", inside->GetGraphic(), touching, {Rooms[2]}},
      {"the rest", inside->GetGraphic(), KvPolRelationBit(prNone), {Rooms[0], Rooms[1]}},
      {"bounds apart in z", above->GetGraphic(), touching, {}},
      {"a room's own outline counts as apart", Rooms[1]->GetGraphic(), KvPolRelationBit(prNone), {Rooms[1]}},
      {"neighbours share walls", Rooms[1]->GetGraphic(), KvPolRelationBit(prCross), {Rooms[0], Rooms[2]}},
      {"no graphic", nullptr, KvPolRelationBit(prNone), {Rooms[0], Rooms[1], Rooms[2]}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Comparing whole vectors checks the order too, which must be that of the table.
    EXPECT_EQ(CollectRooms(Host->Rooms.get(), c.graphic, c.accepted), c.rooms);
  }
  // Without a table there is nothing to search, and the result is empty.
  EXPECT_TRUE(CollectRooms(nullptr, across->GetGraphic(), touching).empty());
}

}  // namespace polrooms_test
