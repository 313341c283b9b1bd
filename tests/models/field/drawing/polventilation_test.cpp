// Ventilation: its defaults and field set, what forced and other types write, the heights
// and operating face a row gives, the directions it works in, its room, and the half-space
// point its face links carry.

#include "kv_polmap_testutil.h"
#include "kv_polrooms_testutil.h"
#include "models/field/drawing/kv_polventilation.h"
#include "support/kv_test_errors.h"

#include <gtest/gtest.h>

namespace polventilation_test {

using kvpoltest::Rect;
using kvpoltest::TRowData;

// Covers what a ventilation writes and reads and what it derives from its operating face,
// orientation and room. The tests add ventilations to the drawing behind Map, and those about
// storage pass their state through a TRowData. The face is the value that ties the later tests
// together: with the orientation it decides the working directions, and these in turn the side on
// which a face link places its half-space point. Changing the orientation resets the face, so
// tests choose the orientation first.
class PolVentilation : public kvpoltest::PolDrawing {
protected:
  TkvPolVentilation* AddVent(bool vertical, const std::vector<TPoint3>& outline) {
    return static_cast<TkvPolVentilation*>(Add(vertical ? "PolVentVert" : "PolVentHoriz", outline));
  }
};

// The count is asserted before any element is indexed. That assertion leaves only this helper, so
// the calling test carries on after a failure.
void ExpectDirections(TkvPolVentilation* vent, const std::vector<TPoint3>& expected) {
  const TkvArray<TPoint3>& directions = vent->GetDirections();
  ASSERT_EQ(directions.GetCount(), int(expected.size()));
  for (int i = 0; i < directions.GetCount(); ++i)
    EXPECT_TRUE(directions[i].SameValue(expected[size_t(i)], 1e-12))
        << i << ": " << directions[i].X << ", " << directions[i].Y << ", " << directions[i].Z;
}

TEST_F(PolVentilation, ANewVentilationExtractsAndWritesItsDefaults) {
  // The row comes straight from the table and gets nothing but an outline, so the values below are
  // the object's own defaults.
  auto* vent = static_cast<TkvPolVentilation*>(Map->GetVentilation()->AddItem());
  vent->SetOutline(Rect(0, 0, 1, 1, 2), 1);
  EXPECT_EQ(vent->GetName(), QStringLiteral("Вентиляция 1"));
  EXPECT_EQ(vent->GetTypeRow()->Name, QStringLiteral("Вытяжная"));
  EXPECT_FALSE(vent->IsVertical());
  EXPECT_EQ(vent->GetOperatingFace(), 0);
  EXPECT_EQ(vent->GetVerticalHeight(), 0.3);
  EXPECT_EQ(vent->GetRoom(), nullptr);
  EXPECT_TRUE(vent->GetDelay().IsNull());
  ASSERT_NE(vent->GetConsumption().Limits(), nullptr);
  EXPECT_TRUE(vent->GetConsumption().RangeCheck());
  // Zero lies outside the limits, yet a new ventilation writes 0.0 as its consumption below.
  EXPECT_FALSE(vent->GetConsumption().Limits()->Contains(0.0));

  TRowData row;
  vent->WriteFields(row.Fields());
  EXPECT_EQ(row.Names(), (QStringList{"id", "consumption_coeff", "delay", "from_level", "to_level",
                                      "id_ventilation_type", "operating_face_idx", "name", "is_old_cc_unit",
                                      "id_layer_group", "id_room", "is_vertical", "i_id"}));
  EXPECT_FALSE(row.GetString("id").isEmpty());
  EXPECT_EQ(row.GetDouble("consumption_coeff"), kvDouble(0.0));
  EXPECT_TRUE(row.IsNull("delay"));
  EXPECT_EQ(row.GetDouble("from_level").Value(), 2.0);
  // The foot is the outline's level of 2 and the top adds the default height of 0.3, even though
  // this ventilation is horizontal.
  EXPECT_DOUBLE_EQ(row.GetDouble("to_level").Value(), 2.3);
  EXPECT_EQ(row.GetInt("id_ventilation_type").Value(), 2);
  EXPECT_EQ(row.GetString("id_room"), QString());
}

// A type the list does not know writes as natural ventilation; the validator names it.
TEST_F(PolVentilation, OnlyForcedTypesWriteTheirConsumptionAndUnitFlag) {
  const struct {
    int type;
    bool forced;
  } cases[] = {{2, true}, {1, true}, {3, false}, {0, false}, {99, false}};
  TkvPolVentilation* vent = AddVent(false, Rect(0, 0, 1, 1));
  // The consumption and the flag are set once, before the loop, so the nulls and false values
  // written for types 3, 0 and 99 come from the type at the time of writing.
  vent->SetConsumption(kvDouble(4.5));
  vent->SetOldConsumptionUnit(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    vent->SetTypeID(c.type);
    EXPECT_EQ(vent->GetTypeRow() != nullptr, c.type >= 1 && c.type <= 3);
    TRowData row;
    vent->WriteFields(row.Fields());
    // The number is written as it was set, even for 0 and 99, which have no type row.
    EXPECT_EQ(row.GetInt("id_ventilation_type").Value(), c.type);
    EXPECT_EQ(row.GetDouble("consumption_coeff"), c.forced ? kvDouble(4.5) : kvDouble());
    EXPECT_EQ(row.GetBool("is_old_cc_unit"), c.forced);
  }
  // The last case left the type at 99; the search compares numbers and does not need a known type.
  EXPECT_TRUE(KvPolHasVentilationOfType(Map->GetVentilation(), 99));
  EXPECT_FALSE(KvPolHasVentilationOfType(Map->GetVentilation(), 2));
  vent->SetTypeRow(nullptr);
  // Setting no type row falls back to 2, the type a new ventilation starts with.
  EXPECT_EQ(vent->GetTypeID(), 2);
}

TEST_F(PolVentilation, SwitchingVerticalResetsTheOperatingFace) {
  TkvPolVentilation* vent = AddVent(false, {{0, 0, 0}, {2, 0, 0}});
  // Face 1 must survive neither switch: going vertical gives 2 and going back gives 0, not the
  // earlier 1.
  vent->SetOperatingFace(1);
  vent->SetVertical(true);
  EXPECT_EQ(vent->GetOperatingFace(), 2);
  EXPECT_EQ(vent->GetGraphic()->ClassName(), QStringLiteral("TkvPolVerticalVentilationGraphic"));
  vent->SetVertical(false);
  EXPECT_EQ(vent->GetOperatingFace(), 0);
  EXPECT_EQ(vent->GetGraphic()->ClassName(), QStringLiteral("TkvPolHorisontalVentilationGraphic"));
}

TEST_F(PolVentilation, RowsGiveTheHeightFromTheLevelsAndKeepTheStoredFace) {
  TkvPolDBGItem* room = Add("PolRoom", Rect(-5, -5, 5, 5, 1), 3);
  TkvPolVentilation* source = AddVent(true, {{0, 0, 0}, {2, 0, 0}});
  source->SetDelay(kvDouble(12.0));
  source->SetRoom(room);
  // The height is the distance between the levels in either order, so 3.0 to 2.5 gives 0.5, and
  // equal levels give the default 0.3. With level reading on, from_level counts from the room's
  // floor: 0.5 above a room at 1 gives an offset of 1.5, and without a room it stays 0.5. With
  // reading off, the offset is null.
  const struct {
    const char* what;
    kvDouble from, to;
    int face;
    bool vertical;
    const char* roomID;  // null: the source's room
    double height;
    bool readLevels;
    kvDouble zOffset;
    bool linked;
  } cases[] = {
      {"3.0 to 2.5", 3.0, 2.5, 7, true, nullptr, 0.5, false, kvDouble(), true},
      {"equal levels", 3.0, 3.0, 0, false, nullptr, 0.3, false, kvDouble(), true},
      {"old form: the foot above the room", 0.5, 1.5, 1, true, nullptr, 1.0, true, kvDouble(1.5), true},
      {"old form without a room", 0.5, 1.5, 2, true, "", 1.0, true, kvDouble(0.5), false},
      {"an unknown room", 1.0, 2.0, 2, true, "00000000-0000-0000-0000-000000000001", 1.0, false, kvDouble(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TRowData row;
    source->WriteFields(row.Fields());
    TkvDBFields* fields = row.Fields();
    fields->SetDouble(QStringLiteral("from_level"), c.from);
    fields->SetDouble(QStringLiteral("to_level"), c.to);
    fields->SetInteger(QStringLiteral("operating_face_idx"), c.face);
    fields->SetBoolean(QStringLiteral("is_vertical"), c.vertical);
    // A null keeps the source's room id in the row, while an empty string overwrites it with no
    // room.
    if (c.roomID) fields->SetUUID(QStringLiteral("id_room"), QString::fromLatin1(c.roomID));
    // The switch belongs to the table and must be set before LoadFrom, which acts on it.
    Map->GetVentilation()->SetReadLevels(c.readLevels);

    auto* read = static_cast<TkvPolVentilation*>(Map->GetVentilation()->AddItem());
    // The room is linked beforehand, so a row with an empty or unknown room id must actively clear
    // the link.
    read->SetRoom(room);
    read->LoadFrom(&row);
    EXPECT_EQ(read->GetID(), source->GetID());
    EXPECT_EQ(read->IsVertical(), c.vertical);
    // Loading must not apply the reset that SetVertical makes: a vertical row with face 1 keeps 1
    // instead of getting 2, and even 7 comes back unchanged.
    EXPECT_EQ(read->GetOperatingFace(), c.face);
    EXPECT_DOUBLE_EQ(read->GetVerticalHeight(), c.height);
    EXPECT_EQ(read->GetDelay(), kvDouble(12.0));
    EXPECT_EQ(read->GetRoom(), c.linked ? room : nullptr);
    EXPECT_EQ(read->GetZOffset(), c.zOffset);
  }
  Map->GetVentilation()->SetReadLevels(false);
}

TEST_F(PolVentilation, DirectionsFollowTheOperatingFace) {
  // For a vertical ventilation, face 2 works to the left of the drawing direction and face 0 to
  // the right. The segment from (2, 0) to (2, 3) runs along +Y, so its left is (-1, 0, 0). A
  // horizontal one has a single direction, up for face 1 and down for 0. A lone point has no
  // segment and so no direction.
  const struct {
    const char* what;
    bool vertical;
    int face;
    std::vector<TPoint3> outline, directions;
  } cases[] = {
      {"left of (0,0)-(2,0)", true, 2, {{0, 0, 0}, {2, 0, 0}}, {{0, 1, 0}}},
      {"right of (0,0)-(2,0)", true, 0, {{0, 0, 0}, {2, 0, 0}}, {{0, -1, 0}}},
      {"one per segment", true, 2, {{0, 0, 0}, {2, 0, 0}, {2, 3, 0}}, {{0, 1, 0}, {-1, 0, 0}}},
      {"horizontal upwards", false, 1, Rect(0, 0, 1, 1), {{0, 0, 1}}},
      {"horizontal downwards", false, 0, Rect(0, 0, 1, 1), {{0, 0, -1}}},
      {"a single point", true, 2, {{0, 0, 0}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TkvPolVentilation* vent = AddVent(c.vertical, c.outline);
    vent->SetOperatingFace(c.face);
    ExpectDirections(vent, c.directions);
  }
  // the cache goes with the face and the outline
  TkvPolVentilation* vent = AddVent(true, {{0, 0, 0}, {2, 0, 0}});
  // This call fills the cache, so the two changes after it have an old result to discard.
  ExpectDirections(vent, {{0, 1, 0}});
  vent->SetOperatingFace(0);
  ExpectDirections(vent, {{0, -1, 0}});
  vent->SetOutline({{0, 0, 0}, {0, 2, 0}}, 1);
  // Face 0 is still set, and the right-hand side of a segment along +Y is +X.
  ExpectDirections(vent, {{1, 0, 0}});
}

TEST_F(PolVentilation, AutoLinkFindsTheOneRoomAndLeavesTwo) {
  TkvPolDBGItem* left = Add("PolRoom", Rect(0, 0, 5, 5), 3);
  TkvPolDBGItem* right = Add("PolRoom", Rect(5, 0, 10, 5), 3);
  TkvPolVentilation* inLeft = AddVent(false, Rect(1, 1, 2, 2));
  // The rooms meet at X = 5 and this outline runs from 4 to 6, so it lies in both and no single
  // room can be chosen.
  TkvPolVentilation* onBoth = AddVent(false, Rect(4, 1, 6, 2));
  Map->GetVentilation()->AutoLink();
  EXPECT_EQ(inLeft->GetRoom(), left);
  EXPECT_EQ(onBoth->GetRoom(), nullptr);
  EXPECT_NE(right, nullptr);
  Map->GetVentilation()->ClearLinks();
  EXPECT_EQ(inLeft->GetRoom(), nullptr);
  // Only the link goes; the 1 by 1 outline still has its area.
  EXPECT_TRUE(inLeft->GetOpeningArea() > 0.99);
}

TEST_F(PolVentilation, FaceLinksCarryThePointOneMetreOutOnTheWorkingSide) {
  TkvBounds space;
  space.Add(TPoint3(-10, -10, -10));
  space.Add(TPoint3(10, 10, 10));
  Map->GetCollector()->InitSearchVolume(space);
  // The face's outline starts at this corner, and the expected points are measured from it.
  TkvPolDBVertex* corner = Map->GetVertexTable()->AddVertex(TPoint3(1, 2, 3), false);
  // From the corner (1, 2, 3), a vertical ventilation with face 0 adds the normal (0, -1, 0) and
  // gets (1, 1, 3); face 2 subtracts it and gets (1, 3, 3). A horizontal one ignores the sign of
  // the normal: face 1 gives Z = 4 although the normal points down, and face 0 gives Z = 2
  // although it points up.
  const struct {
    const char* what;
    bool vertical;
    int face;
    TPoint3 normal, point;
  } cases[] = {
      {"vertical, right side: along the normal", true, 0, {0, -1, 0}, {1, 1, 3}},
      {"vertical, left side: against the normal", true, 2, {0, -1, 0}, {1, 3, 3}},
      {"horizontal, up", false, 1, {0, 0, -1}, {1, 2, 4}},
      {"horizontal, down", false, 0, {0, 0, 1}, {1, 2, 2}},
  };
  TkvPolFaceLinkTable* links = Map->GetVentilation()->GetFaceLinks();
  ASSERT_NE(links, nullptr);
  QStringList columns;
  links->GetColumnNames(columns, true);
  EXPECT_EQ(columns, (QStringList{"id_ventilation", "id_face", "id_half_space_point"}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TkvPolVentilation* vent = AddVent(c.vertical, {{0, 0, 0}, {2, 0, 0}});
    vent->SetOperatingFace(c.face);
    // The normal and the outline are filled in before AddFaceLink, since the link's point is
    // worked out from them.
    auto* face = new TkvPolFace();
    face->Normal = c.normal;
    face->Outline.Add(corner);
    Map->GetFaceTable()->AddFace(face);
    auto* link = dynamic_cast<TkvPolVentFaceLink*>(links->AddFaceLink(vent, face));
    ASSERT_NE(link, nullptr);
    // The link stores only an id, so the point must also exist as a row in the vertex table.
    TkvPolDBVertex* point = VertexByID(link->HalfSpacePointID);
    ASSERT_NE(point, nullptr);
    EXPECT_TRUE(point->GetPoint().SameValue(c.point, 1e-9))
        << point->GetPoint().X << ", " << point->GetPoint().Y << ", " << point->GetPoint().Z;
  }
}

}  // namespace polventilation_test
