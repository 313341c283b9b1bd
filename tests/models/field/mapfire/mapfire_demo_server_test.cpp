// The fire plane drawn over the plane of a drawing loaded from the stand-in (the demo's
// draft warehouse): a cancelled dialog keeps the loaded plane as it was.

#include "kv_mapfire_fixture.h"

#include "../mapcommands/kv_mapcommands_demo.h"
#include "models/field/drawing/kv_polfireplane.h"
#include "models/field/ui/kv_polfireplanecommand.h"

namespace kvmapfiretest {
namespace {

using MapFireDemo = kvmapcmdtest::TMapOnDemo<MapFireOn<kvpoltest::PolCalcServer>>;

// Both passes work on the one loaded plane, and cancel goes first: the confirmed pass replaces the
// outline, so the loaded values can only be compared before it.
TEST_F(MapFireDemo, CancelKeepsTheLoadedPlaneAndOkRedrawsIt) {
  TkvPolFirePlane* plane = Map()->GetFirePlane();
  ASSERT_NE(plane, nullptr);
  TkvPolLayer* floor = Map()->GetFloors()->FindFloorOf(plane->GetGraphic(), false);
  ASSERT_NE(floor, nullptr);
  // The plane's own floor is made current because the command draws on the current floor, and the
  // heights expected below are counted from this floor's level.
  Map()->GetFloors()->SetCurrent(floor);
  const std::vector<TPoint3> loaded = Outline(plane->GetGraphic());
  const TPoint3 loadedFirePoint = plane->FirePoint;
  ASSERT_GE(loaded.size(), 3u);
  // Without a flame height in the model the plane is expected 0.5 above the floor.
  const double height = Model->GetFlameHeight().IsNull() ? 0.5 : Model->GetFlameHeight().Value();

  for (const bool confirm : {false, true}) {
    SCOPED_TRACE(confirm);
    auto* command = new TkvPolAddFirePlaneCommand();
    Start(command);
    AnswerDialog(confirm);
    ClickAt(-9, -9);
    ClickAt(9, -9);
    ClickAt(0, 9);
    Key(Qt::Key_Escape);
    // At y = -3 the drawn triangle spans x from -6 to 6, so this click is inside and opens the
    // dialog.
    ClickAt(0, -3);
    EXPECT_FALSE(CommandRuns());
    ASSERT_EQ(Map()->GetFirePlane(), plane) << "the loaded plane is reused";
    const std::vector<TPoint3> outline = Outline(plane->GetGraphic());
    if (!confirm) {
      ASSERT_EQ(outline.size(), loaded.size());
      // Restored values are not clicked ones, so they must match to 1e-9.
      for (size_t i = 0; i < loaded.size(); ++i) ExpectPoint(outline[i], loaded[i].X, loaded[i].Y, loaded[i].Z, 1e-9);
      ExpectPoint(plane->FirePoint, loadedFirePoint.X, loadedFirePoint.Y, loadedFirePoint.Z, 1e-9);
      continue;
    }
    ASSERT_EQ(outline.size(), 3u);
    for (const TPoint3& p : outline) EXPECT_NEAR(p.Z, floor->GetLevel() + height, 1e-9);
    EXPECT_NEAR(plane->FirePoint.Z, floor->GetLevel() + height, 1e-9);
  }
  EXPECT_EQ(DialogCaptions.size(), 2);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

}  // namespace
}  // namespace kvmapfiretest
