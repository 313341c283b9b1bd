// Detectors put under the ceiling by one click, and underlays placed on the current floor.

#include "kv_mapcreators_fixture.h"

#include "../../../graphics/objects/db/kv_dbimages_testutil.h"
#include "graphics/objects/db/kv_dbimages.h"
#include "graphics/objects/opengl/kv_bitmappicture.h"
#include "graphics/objects/kv_pictures.h"
#include "models/field/drawing/kv_polimages.h"
#include "models/field/drawing/kv_polsensors.h"
#include "models/field/primitives/kv_polconsts.h"
#include "support/kv_test_errors.h"

namespace kvmapcreatorstest {

class MapSensors : public MapCreators {
protected:
  static void SetUpTestSuite() {
    MapCreators::SetUpTestSuite();
    KvRegisterBitmapPicture();
  }
  TkvPolSensor* Sensor(int index) const {
    return static_cast<TkvPolSensor*>(Map()->GetSensors()->GetItem(index));
  }
};

// Mend: the detector binds the last-edit values to the current floor, as the outline commands
// do; with no room drawn yet the ceiling is then the floor's own room height (3.0 + 2.8), not
// the default of no floor (3.0 + 3.0).
TEST_F(MapSensors, DetectorLiesUnderTheCurrentFloorsCeilingWithItsThreshold) {
  const struct {
    bool Heat;
    double Threshold;
  } cases[] = {{true, 70.0}, {false, 0.2}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Heat);
    const int steps = UndoCount();
    Start(new TkvPolAddSensorCommand(c.Heat));
    ClickAt(2, 3, Qt::RightButton);
    EXPECT_EQ(Map()->GetSensors()->GetCount(), n) << "the left button only";
    ASSERT_TRUE(CommandRunning());
    ClickAt(2, 3);
    EXPECT_FALSE(CommandRunning()) << "one detector per start";
    ASSERT_EQ(Map()->GetSensors()->GetCount(), n + 1);
    TkvPolSensor* sensor = Sensor(n++);
    EXPECT_EQ(sensor->IsHeatSensor(), c.Heat);
    EXPECT_DOUBLE_EQ(sensor->GetThreshold().Value(), c.Threshold);
    ASSERT_EQ(VertexCount(sensor), 1);
    const TPoint3 at = sensor->GetPosition();
    EXPECT_NEAR(at.X, 2, 0.2);
    EXPECT_NEAR(at.Y, 3, 0.2);
    EXPECT_NEAR(at.Z, 5.8, 1e-9);
    EXPECT_EQ(sensor->CurrentGraphic()->GetParent(), Map()->GetSensorsLayer());
    EXPECT_TRUE(Settings()->ObjectKinds().Contains(pkfSensor));
    EXPECT_EQ(UndoCount(), steps + 1);
  }
  ASSERT_TRUE(History()->Undo());
  EXPECT_EQ(Map()->GetSensors()->GetCount(), 1);
  ASSERT_TRUE(History()->Redo());
  EXPECT_EQ(Map()->GetSensors()->GetCount(), 2);
}

TEST_F(MapSensors, DetectorWithoutFloorRaises) {
  auto* command = Start(new TkvPolAddSensorCommand(true));
  Map()->GetFloors()->SetCurrent(nullptr);
  EXPECT_EQ(kvtest::ErrorOf([&] {
              command->Button = mbLeft;
              command->MouseDown();
            }),
            "Чёртёж полевой модели не содержит этажа.");
  EXPECT_EQ(Map()->GetSensors()->GetCount(), 0);
}

TEST_F(MapSensors, ImageCommandNeedsTheDrawingAndShowsUnderlays) {
  EXPECT_EQ(kvtest::ErrorOf([] { TkvPolAddImageCommand command(nullptr); }), "Команда не связана с чертежом.");
  TkvPolAddImageCommand command(Map());
  EXPECT_EQ(command.GetDrawing(), Map());
  EXPECT_TRUE(Settings()->ObjectKinds().Contains(pkfImages));
}

// The row as the editor adds it for the command: under the underlays, its add not recorded
// unless asked.
TkvPolImage* MapSensorsAddImageRow(TkvPolMap* map, bool recorded = false) {
  TkvPolNewObjectStep step(map->GetImages()->GetHistory());
  auto* row = static_cast<TkvPolImage*>(map->GetImages()->AddItem());
  if (recorded)
    step.Commit();
  else
    step.Drop();
  row->GetImage()->ImportFromStream(kvdbimgtest::Picture("PNG", 40, 20).get(), false);
  row->GetImage()->SetParent(map->GetImagesLayer());
  return row;
}

// The picture follows the cursor at the current floor's level and is placed there. Mend: the
// placed underlay is one undo step of its row, which takes the picture along (the map view's
// record of the bare picture left the row behind).
TEST_F(MapSensors, UnderlayIsPlacedAtTheCurrentFloorsLevel) {
  TkvPolImage* row = MapSensorsAddImageRow(Map());
  auto* command = new TkvPolAddImageCommand(Map());
  command->SetImage(row->GetImage());
  FocusScene();
  View->SetGraphicCommand(command);
  MoveTo(2, 2);
  TkvImage* image = row->GetImage();
  EXPECT_NEAR(image->GetPosition()->GetPoint().Z, 3.0, 1e-9);
  Map()->GetFloors()->SetCurrent(Ground);
  ClickAt(2, 2);
  EXPECT_NEAR(image->GetPosition()->GetPoint().Z, 0.0, 1e-9) << "the level at the click";
  EXPECT_NEAR(image->GetPosition()->GetPoint().X, 2, 0.2);
  ClickAt(8, 2);
  EXPECT_FALSE(CommandRunning());
  EXPECT_EQ(Map()->GetImages()->GetCount(), 1);
  EXPECT_NEAR(image->GetWidth(), 6, 0.3);
  EXPECT_EQ(image->GetParent(), Map()->GetImagesLayer());
  EXPECT_EQ(UndoCount(), 1);
  ASSERT_TRUE(History()->Undo());
  EXPECT_EQ(Map()->GetImages()->GetCount(), 0);
  EXPECT_EQ(image->GetParent(), nullptr) << "the picture leaves with its row";
  ASSERT_TRUE(History()->Redo());
  EXPECT_EQ(Map()->GetImages()->GetCount(), 1);
  EXPECT_EQ(image->GetParent(), Map()->GetImagesLayer());
}

// A row whose add the editor recorded already is not recorded twice.
TEST_F(MapSensors, UnderlayRecordedByTheEditorStaysOneStep) {
  TkvPolImage* row = MapSensorsAddImageRow(Map(), true);
  ASSERT_EQ(UndoCount(), 1);
  auto* command = new TkvPolAddImageCommand(Map());
  command->SetImage(row->GetImage());
  FocusScene();
  View->SetGraphicCommand(command);
  ClickAt(2, 2);
  ClickAt(8, 2);
  EXPECT_FALSE(CommandRunning());
  EXPECT_EQ(UndoCount(), 1);
  ASSERT_TRUE(History()->Undo());
  EXPECT_EQ(Map()->GetImages()->GetCount(), 0);
  EXPECT_EQ(row->GetImage()->GetParent(), nullptr);
  EXPECT_FALSE(History()->CanUndo());
}

// Mend: cancelled after the first click (Esc), or ended before any, the row is freed and no
// step is left (the inherited cancel recorded the row's delete).
TEST_F(MapSensors, CancelledUnderlayLeavesNoRowAndNoStep) {
  for (bool clicked : {true, false}) {
    SCOPED_TRACE(clicked);
    TkvPolImage* row = MapSensorsAddImageRow(Map());
    auto* command = new TkvPolAddImageCommand(Map());
    command->SetImage(row->GetImage());
    FocusScene();
    View->SetGraphicCommand(command);
    if (clicked) {
      ClickAt(2, 2);
      Escape();
    }
    View->EndCommand();
    QApplication::processEvents();
    EXPECT_EQ(Map()->GetImages()->GetCount(), 0);
    EXPECT_EQ(Map()->GetImages()->DeletedCount(), 0);
    EXPECT_EQ(UndoCount(), 0);
    EXPECT_TRUE(Questions.isEmpty());
  }
}

// A row whose add the editor recorded goes with a recorded delete: no record outlives its row,
// and both steps undo and redo.
TEST_F(MapSensors, CancelledUnderlayRecordedByTheEditorKeepsItsStepsWhole) {
  TkvPolImage* row = MapSensorsAddImageRow(Map(), true);
  auto* command = new TkvPolAddImageCommand(Map());
  command->SetImage(row->GetImage());
  FocusScene();
  View->SetGraphicCommand(command);
  View->EndCommand();
  QApplication::processEvents();
  EXPECT_EQ(Map()->GetImages()->GetCount(), 0);
  EXPECT_EQ(UndoCount(), 2);
  ASSERT_TRUE(History()->Undo());
  EXPECT_EQ(Map()->GetImages()->GetCount(), 1);
  ASSERT_TRUE(History()->Undo());
  EXPECT_EQ(Map()->GetImages()->GetCount(), 0);
  ASSERT_TRUE(History()->Redo());
  ASSERT_TRUE(History()->Redo());
  EXPECT_EQ(Map()->GetImages()->GetCount(), 0);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join("; ").toStdString();
}

}  // namespace kvmapcreatorstest
