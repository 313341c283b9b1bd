// Obstacles and removed volumes: their field sets and defaults, the heights the setter mends
// and the rows keep, the areas of strips and plates, the graphic following the vertical
// flag, which objects a removed volume cuts, and their outlines collected as vertex links.

#include "kv_polmap_testutil.h"
#include "kv_polrooms_testutil.h"
#include "models/field/drawing/kv_polobstacles.h"

#include <gtest/gtest.h>

namespace polobstacles_test {

using kvpoltest::Rect;
using kvpoltest::TRowData;

// Builds on the shared drawing fixture. The helpers below only choose the kind key and cast the
// row, so key and type must stay matched.
class PolObstacles : public kvpoltest::PolDrawing {
protected:
  TkvPolWall* AddWall(bool vertical, const std::vector<TPoint3>& outline) {
    return static_cast<TkvPolWall*>(Add(vertical ? "PolWallVert" : "PolWallHoriz", outline));
  }
  TkvPolRemovedVolume* AddRemoved(const std::vector<TPoint3>& outline, double height) {
    return static_cast<TkvPolRemovedVolume*>(Add("PolRemVolume", outline, height));
  }
};

TEST_F(PolObstacles, NewRowsWriteTheirDefaultsInFieldOrder) {
  TkvPolWall* wall = AddWall(false, Rect(0, 0, 2, 3, 1.5));
  TRowData row;
  // Names() gives the columns in the order they were written, which makes the comparison below a
  // check of order as well as content.
  wall->WriteFields(row.Fields());
  EXPECT_EQ(row.Names(), (QStringList{"id", "height", "name", "is_vertical", "i_id", "build3dscript"}));
  EXPECT_FALSE(row.GetString("id").isEmpty());
  EXPECT_EQ(row.GetDouble("height").Value(), 1.0);
  EXPECT_FALSE(row.GetBool("is_vertical"));
  EXPECT_EQ(row.GetString("name"), QStringLiteral("Преграда 1"));

  // Added straight to the table, past the helper that sets outline and height, so the untouched
  // defaults show.
  auto* removed = static_cast<TkvPolRemovedVolume*>(Map->GetRemovedVolumes()->AddItem());
  EXPECT_EQ(removed->GetHeight(), 0.0);
  EXPECT_EQ(removed->GetName(), QStringLiteral("Удал. объем 1"));
  removed->SetOutline({{0, 0, 2.5}, {4, 0, 2}, {4, 4, 3}}, 1);
  TRowData volume;
  removed->WriteFields(volume.Fields());
  EXPECT_EQ(volume.Names(), (QStringList{"id", "name", "level", "height", "i_id", "build3dscript"}));
  EXPECT_FALSE(volume.GetString("id").isEmpty());
  EXPECT_EQ(volume.GetDouble("level").Value(), 2.0);  // the lowest z of the outline
  // The name counts on within the removed volumes: the row made above was number 1.
  EXPECT_EQ(AddRemoved(Rect(5, 5, 6, 6), 1)->GetName(), QStringLiteral("Удал. объем 2"));
}

TEST_F(PolObstacles, TheSetterMendsHeightsAtOrBelowZeroARowKeepsThem) {
  // The given height, what the setter makes of it, and what a loaded row holds. Zero and -2 become
  // 1.0 in the setter but load unchanged; 0.001 shows that small positive heights are left alone.
  const struct {
    double given, set, read;
  } cases[] = {{2.5, 2.5, 2.5}, {0, 1.0, 0}, {-2, 1.0, -2}, {1e-3, 1e-3, 1e-3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    TkvPolWall* wall = AddWall(true, {{0, 0, 0}, {1, 0, 0}});
    // A height other than the default comes first, so 1.0 afterwards means the bad value was
    // replaced: ignoring it would leave 7.
    wall->SetHeight(7);
    wall->SetHeight(c.given);
    EXPECT_EQ(wall->GetHeight(), c.set);

    TRowData row;
    wall->WriteFields(row.Fields());
    // Put into the row by hand, because the wall's own setter has already mended the value and
    // would never write 0 or -2.
    row.Fields()->SetDouble(QStringLiteral("height"), c.given);
    // The source wall is vertical, so reading false proves that the flag came from the row.
    row.Fields()->SetBoolean(QStringLiteral("is_vertical"), false);
    auto* read = static_cast<TkvPolWall*>(Map->GetWalls()->AddItem());
    read->LoadFrom(&row);
    EXPECT_EQ(read->GetHeight(), c.read);
    EXPECT_EQ(read->GetID(), wall->GetID());
    EXPECT_FALSE(read->IsVertical());
  }
}

TEST_F(PolObstacles, AreasOfStripsAndPlates) {
  // A strip's area is the length of its line times its height: (1 + 3) x 2.5 = 10. The line is
  // open, so there is no closing side.
  TkvPolWall* strip = AddWall(true, {{0, 0, 0}, {1, 0, 0}, {1, 3, 0}});
  strip->SetHeight(2.5);
  EXPECT_DOUBLE_EQ(strip->GetArea(), 10.0);
  // A plate's area is that of its outline, 2 x 3 = 6; the height of 5 plays no part.
  TkvPolWall* plate = AddWall(false, Rect(1, 1, 3, 4));
  plate->SetHeight(5);
  EXPECT_DOUBLE_EQ(plate->GetArea(), 6.0);
}

TEST_F(PolObstacles, SwitchingVerticalRemakesTheGraphicInItsPlace) {
  TkvPolWall* wall = AddWall(false, Rect(0, 0, 2, 2));
  TkvGraphicObject* parent = wall->GetGraphic()->GetParent();
  // Index among the children of the parent, or -1 when the graphic isn't there. The parent is
  // captured once because it must stay the same while the graphic is replaced.
  auto positionOf = [parent](TkvGraphicObject* child) {
    for (int i = 0; i < parent->GetChildCount(); ++i)
      if (parent->GetChild(i) == child) return i;
    return -1;
  };
  const int position = positionOf(wall->GetGraphic());
  ASSERT_GE(position, 0);
  EXPECT_EQ(wall->GetGraphic()->ClassName(), QStringLiteral("TkvPolHorisontalWallGraphic"));
  // A copy of the points, since the graphic that holds them is replaced by the next step.
  const std::vector<TPoint3> outline = wall->GetGraphic()->GetPoints()->GetValues();
  wall->SetVertical(true);
  EXPECT_EQ(wall->GetGraphic()->ClassName(), QStringLiteral("TkvPolVerticalWallGraphic"));
  EXPECT_EQ(wall->GetGraphic()->GetParent(), parent);
  // The same index, not just the same parent: a graphic put at the end would change the drawing
  // order among its neighbours.
  EXPECT_EQ(positionOf(wall->GetGraphic()), position);
  // the drawn outline goes over to the new graphic, both ways
  EXPECT_EQ(wall->GetGraphic()->GetPoints()->GetValues(), outline);
  wall->SetVertical(false);
  EXPECT_EQ(wall->GetGraphic()->GetPoints()->GetValues(), outline);
}

TEST_F(PolObstacles, RemovedVolumeRowsReadTheirLevelOnlyForTheOldForm) {
  TkvPolRemovedVolume* source = AddRemoved(Rect(0, 0, 1, 1, 4), 2);
  for (bool readLevels : {false, true}) {
    SCOPED_TRACE(readLevels);
    TRowData row;
    source->WriteFields(row.Fields());
    // The switch sits on the table and has to be set before LoadFrom, which takes its form from
    // there.
    Map->GetRemovedVolumes()->SetReadLevels(readLevels);
    auto* read = static_cast<TkvPolRemovedVolume*>(Map->GetRemovedVolumes()->AddItem());
    // A marker value. The current form must clear it to null and not merely skip it; the old form
    // must replace it with the level of 4 written from the outline.
    read->SetZOffset(kvDouble(9.0));
    read->LoadFrom(&row);
    EXPECT_EQ(read->GetID(), source->GetID());
    EXPECT_EQ(read->GetName(), source->GetName());
    EXPECT_EQ(read->GetHeight(), 2.0);
    EXPECT_EQ(read->GetZOffset(), readLevels ? kvDouble(4.0) : kvDouble());
  }
}

TEST_F(PolObstacles, ARemovedVolumeCutsWhatItLiesInOrCrosses) {
  TkvPolDBGItem* room = Add("PolRoom", Rect(0, 0, 10, 10), 3);
  // The room fills 0 to 10 in x and y and 0 to 3 in z. Sharing a wall counts as a cut. The
  // triangle's box touches the room at (10, 10), but its slanted side runs from (10, 11) to (12,
  // 10) and misses that corner, so boxes alone can't decide.
  const struct {
    const char* what;
    std::vector<TPoint3> outline;
    int expected;
  } cases[] = {
      {"inside the room", Rect(2, 2, 4, 4), 1},
      {"across the room's wall", Rect(8, 2, 12, 4), 1},
      {"sharing the room's wall", Rect(10, 2, 12, 4), 1},
      {"boxes touching at a corner the outline misses", {{10, 11, 0}, {12, 10, 0}, {12, 11, 0}}, 0},
      {"beside the room", Rect(11, 2, 12, 4), 0},
      {"above the room", Rect(2, 2, 4, 4, 5), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TkvPolRemovedVolume* removed = AddRemoved(c.outline, 1);
    EXPECT_EQ(removed->Overlaps(room), c.expected);
    // A volume never cuts itself, though its outline coincides with its own, and a null object
    // gives 0.
    EXPECT_EQ(removed->Overlaps(removed), 0);
    EXPECT_EQ(removed->Overlaps(nullptr), 0);
  }
}

TEST_F(PolObstacles, OutlinesAreCollectedAsOrderedVertexLinks) {
  TkvPolWall* wall = AddWall(true, {{0, 0, 1}, {3, 0, 1}, {3, 2, 1}});
  TkvPolRemovedVolume* removed = AddRemoved(Rect(5, 5, 6, 7), 1);
  // Removed volumes keep no triangle or face links, only the vertex links checked below.
  EXPECT_EQ(Map->GetRemovedVolumes()->GetTriangleLinks(), nullptr);
  EXPECT_EQ(Map->GetRemovedVolumes()->GetFaceLinks(), nullptr);
  // Has to run before the links are read: it is the step that collects the outlines into them.
  Map->Collect2DData();
  const struct {
    TkvPolMapTable* table;
    TkvPolDBGItem* row;
    std::vector<TPoint3> points;
  } cases[] = {{Map->GetWalls(), wall, {{0, 0, 1}, {3, 0, 1}, {3, 2, 1}}},
               {Map->GetRemovedVolumes(), removed, Rect(5, 5, 6, 7)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row->GetName().toStdString());
    std::vector<TkvPolDBLink*> links;
    c.table->GetVertexLinks()->GetObjectLinks(c.row->GetID(), links);
    // Stops the test on a wrong count, as the loop below uses the same index for links and
    // expected points.
    ASSERT_EQ(links.size(), c.points.size());
    for (size_t i = 0; i < links.size(); ++i) {
      // Ordinals start at 0 and follow the outline. The point itself isn't in the link, which only
      // holds the ID of a vertex to look up.
      EXPECT_EQ(links[i]->Ordinal, int(i));
      TkvPolDBVertex* vertex = VertexByID(links[i]->PrimitiveID);
      ASSERT_NE(vertex, nullptr);
      EXPECT_TRUE(vertex->GetPoint().SameValue(c.points[i], 1e-9)) << i;
    }
  }
}

}  // namespace polobstacles_test
