// What a user sees while drawing: the outline being clicked with its fill and side lengths,
// and an opening by length and width with its axis and the line to the cursor, against
// reference pictures.

#include "kv_mapcommands_fixture.h"

#include "support/kv_test_widgets.h"

namespace commandpictures_test {

using namespace kvmapcmdtest;

class CommandPicturesTest : public MapCommandsTest {
protected:
  static kvtest::ImageTolerance Tolerance() {
    kvtest::ImageTolerance tolerance;
    tolerance.Channel = 24;
    tolerance.Fraction = 0.002;
    tolerance.MaxCluster = 12;
    return tolerance;
  }
  // Close enough for the 0.3 m side lengths to be read: the area round the origin as the
  // running command's hint leaves it (the hint no longer rescales the plan under it).
  void ZoomIn() {
    QApplication::processEvents();
    Scene()->SetExtents2D(8, 8);
    TkvPoint centre;
    centre.SetXYZ(0, 0, 0);
    Scene()->SetCenterPoint(&centre);
    QApplication::processEvents();
  }
  TCreatorLog Log;
};

TEST_F(CommandPicturesTest, ARoomOutlineBeingDrawn) {
  auto* creator = new TRecordingCreator(&Log);
  creator->PenColor = 0x005ABE;
  creator->BrushColor = 0x0080FF;
  creator->BrushAlpha = 100;
  Start(new TkvPolCommandAddPolyLineObject(creator));
  ZoomIn();
  for (const TPoint2& p : {TPoint2(-3, -2.5), TPoint2(2.5, -2.5), TPoint2(2.5, 2)}) ClickAt(p.X, p.Y);
  MoveTo(-1.2, 3);
  EXPECT_TRUE(kvtest::CompareWithReference(Picture(), QStringLiteral("mapcommands_room_outline"), Tolerance()));
}

TEST_F(CommandPicturesTest, AnOpeningByLengthAndWidth) {
  auto* creator = new TRecordingCreator(&Log);
  creator->PenColor = 0x0000FF;
  creator->BrushColor = 0x0000FF;
  creator->BrushAlpha = 50;
  Start(new TkvPolCommandAddObjectWithLengthAndWidth(creator));
  ZoomIn();
  ClickAt(-3, -1);
  ClickAt(3, 1);
  MoveTo(0.6, 1.6);
  EXPECT_TRUE(kvtest::CompareWithReference(Picture(), QStringLiteral("mapcommands_length_width"), Tolerance()));
}

}  // namespace commandpictures_test
