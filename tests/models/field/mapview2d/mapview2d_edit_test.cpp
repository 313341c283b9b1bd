// The plan editor's clipboard, its lists' double click, its enabling and the selection per
// tool page, driven as a user drives them.

#include "kv_mapview2d_fixture.h"

#include "graphics/objects/kv_lines.h"
#include "models/field/drawing/kv_polsensors.h"
#include "models/field/primitives/kv_polconsts.h"
#include "models/field/ui/kv_fr_poltables.h"
#include "ui/kv_dbgrid.h"

#include <QClipboard>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

namespace mapview2d_edit_test {

using kvmapview2dtest::MapView2D;

double MinZ(TkvGraphicObject* graphic) { return graphic->GetBounds().Min.Z; }

// Objects copied on one floor and pasted on another stand as high above it as they stood
// above the first: a room on the floor and a detector under its ceiling.
TEST_F(MapView2D, PasteOnAnotherFloorKeepsTheHeightAboveTheFloor) {
  TkvPolDBGItem* room = AddRow("PolRoom", Square(2, 2, 4, 3));
  RunFromToolBar(Frame->ActAddHeatSensor);
  ClickAt(4, 4);
  ASSERT_EQ(Map()->GetSensors()->GetCount(), 1);
  auto* sensor = static_cast<TkvPolDBGItem*>(Map()->GetSensors()->GetItem(0));
  ASSERT_NEAR(MinZ(sensor->GetGraphic()), 3 + 2.8, 0.2);
  const double sensorAbove = MinZ(sensor->GetGraphic()) - 3;

  room->GetGraphic()->SetSelected(true);
  sensor->GetGraphic()->SetSelected(true);
  QApplication::processEvents();
  ASSERT_TRUE(Frame->ActCopy->isEnabled());
  Key(Qt::Key_C, Qt::ControlModifier);
  // copying leaves the objects where they are
  EXPECT_EQ(Map()->GetRooms()->GetCount(), 1);

  Map()->GetFloors()->SetCurrent(Ground);
  QApplication::processEvents();
  Selection()->Clear();
  Frame->UpdateActions();
  ASSERT_TRUE(Frame->ActPaste->isEnabled());
  Key(Qt::Key_V, Qt::ControlModifier);
  ASSERT_TRUE(Frame->CommandRunning());
  ClickAt(-10, -10);
  EXPECT_FALSE(Frame->CommandRunning());
  ASSERT_EQ(Map()->GetRooms()->GetCount(), 2);
  ASSERT_EQ(Map()->GetSensors()->GetCount(), 2);
  TkvGraphicObject* pastedRoom = static_cast<TkvDBGItem*>(Map()->GetRooms()->GetItem(1))->GetGraphic();
  TkvGraphicObject* pastedSensor = static_cast<TkvDBGItem*>(Map()->GetSensors()->GetItem(1))->GetGraphic();
  EXPECT_NEAR(MinZ(pastedRoom), 0, 1e-9);
  EXPECT_NEAR(MinZ(pastedSensor), sensorAbove, 1e-9);
  // where the click put them (a pixel is about 0.04 m here)
  EXPECT_NEAR(pastedRoom->GetBounds().Min.X, -10, 0.1);
  EXPECT_NEAR(pastedRoom->GetBounds().Min.Y, -10, 0.1);
  // the originals stay on their floor
  EXPECT_NEAR(MinZ(room->GetGraphic()), 3, 1e-9);
  EXPECT_EQ(Map()->GetFloors()->FindFloorOf(pastedRoom, false), Ground);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

// A double click on a list row makes the object's floor current, shows its kind and fits
// the view to it; an object of one point is shown in a 1.2 x 1.2 box round it.
TEST_F(MapView2D, ListDoubleClickSwitchesTheFloorAndZooms) {
  TkvPolDBGItem* big = AddRow("PolRoom", Square(-12, -12, 4, 0));
  TkvPolDBGItem* dot = AddRow("PolRoom", {TPoint3(7, 8, 0)});
  ASSERT_EQ(Map()->GetFloors()->Current(), Upper);
  Settings()->ObjectKinds().Include(pkfRoom, false);
  ASSERT_EQ(Frame->TabsObjects->currentWidget(), Frame->Rooms);
  T_kv_DataBaseGrid* grid = Frame->Rooms->GetGrid();
  QApplication::processEvents();
  ASSERT_EQ(grid->model()->rowCount(), 2);

  struct Case {
    TkvPolDBGItem* Row;
    TPoint3 Centre;
    double Height;  // of the view (the window is wider than high)
  };
  for (const Case& c : {Case{big, TPoint3(-10, -10, 0), 4}, Case{dot, TPoint3(7, 8, 0), 1.2}}) {
    Map()->GetFloors()->SetCurrent(Upper);
    Settings()->ObjectKinds().Include(pkfRoom, false);
    ShowArea(0, 0, 30);
    int row = -1;
    for (int i = 0; i < grid->Items()->Count(); ++i)
      if (T_kv_DataBaseGrid::DBItemOf(grid->Items()->GetItem(i)) == c.Row) row = i;
    ASSERT_GE(row, 0);
    const QPoint at = grid->visualRect(grid->model()->index(row, 0)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
    EXPECT_EQ(Map()->GetFloors()->Current(), Ground);
    EXPECT_TRUE(Settings()->ObjectKinds().Contains(pkfRoom));
    const TPoint3 centre = Scene()->GetCenterPoint()->GetPoint();
    EXPECT_NEAR(centre.X, c.Centre.X, 1e-6);
    EXPECT_NEAR(centre.Y, c.Centre.Y, 1e-6);
    EXPECT_NEAR(Scene()->GetExtents().Y, c.Height, 1e-6);
    // no editor opens
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

// A detector's graphic reaches 0.15 round its point: it is shown in that 0.3 x 0.3 box, not
// in the 1.2 box of an object whose bounds are one point.
TEST_F(MapView2D, LocatingADetectorFitsItsSymbolBox) {
  TkvPolDBGItem* sensor = AddRow("PolSensor", {TPoint3(4, 5, 2.5)});
  ASSERT_NE(sensor, nullptr);
  Frame->LocateObject(sensor, false);
  QApplication::processEvents();
  const TPoint3 centre = Scene()->GetCenterPoint()->GetPoint();
  EXPECT_NEAR(centre.X, 4, 1e-6);
  EXPECT_NEAR(centre.Y, 5, 1e-6);
  EXPECT_NEAR(Scene()->GetExtents().Y, 0.3, 1e-6);
}

// Shown with its editor, each kind opens its own edit frame.
TEST_F(MapView2D, LocateObjectOpensTheKindsEditor) {
  struct Case {
    const char* Key;
    const char* Frame;
  };
  const Case cases[] = {{"PolRoom", "TFr_kv_PolVolumeEdit"},        {"PolEmbrasure", "TFr_kv_PolEmbrasureEdit"},
                        {"PolRemVolume", "TFr_kv_PolVolumeEdit"},   {"PolPlot", "TFr_kv_PolPlotEdit"},
                        {"PolVentHoriz", "TFr_kv_PolVentilationEdit"}, {"PolSensor", "TFr_kv_PolSensorEdit"},
                        {"PolWallHoriz", "TFr_kv_PolWallEdit"},     {"PolFirePlane", "TFr_kv_PolFirePlaneEdit"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Key);
    TkvPolDBGItem* row = AddRow(c.Key, std::string(c.Key) == "PolSensor" ? std::vector<TPoint3>{TPoint3(4, 4, 5)}
                                                                          : Square(2, 2, 4, 3));
    ASSERT_NE(row, nullptr);
    const int shown = DialogsShown;
    AnswerDialog(false);
    Frame->LocateObject(row, true);
    QApplication::processEvents();
    ASSERT_EQ(DialogsShown, shown + 1);
    EXPECT_EQ(DialogFrames.back(), QString::fromLatin1(c.Frame));
  }
}

// Read-only: nothing is added or changed, a cut only copies, the view's settings stay.
TEST_F(MapView2D, ReadOnlyEnabling) {
  TkvPolDBGItem* room = AddRow("PolRoom", Square(2, 2, 4, 3));
  room->GetGraphic()->SetSelected(true);
  Frame->SetReadOnly(true);
  QApplication::processEvents();
  const std::vector<QAction*> off = {
      Frame->ActAddRoom,          Frame->ActAddRoomRect,         Frame->ActAddEmbrasureRect,
      Frame->ActAddEmbrasurePolyLine, Frame->ActAddEmbrasureWithLengthAndWidth, Frame->ActAddRemovedVolume,
      Frame->ActAddRemovedVolumeRect, Frame->ActAddPlotPolyline,   Frame->ActAddPlotRect,
      Frame->ActAddHorizontalVentilation, Frame->ActAddHorisontalVentilationRect, Frame->ActAddVerticalVentilation,
      Frame->ActAddWallHorisontal, Frame->ActAddWallHorisontalRect, Frame->ActAddWallVertical,
      Frame->ActAddFirePlane,     Frame->ActAddFirePlaneRect,    Frame->ActAddHeatSensor,
      Frame->ActAddSmokeSensor,   Frame->ActAddImage,            Frame->ActSetZeroPoint,
      Frame->ActScaleLayer,       Frame->ActScaleMap,            Frame->ActRebuildLinks,
      Frame->ActRebuild3DModel,   Frame->ActAddObjectFromCatalog, Frame->ActCut,
      Frame->ActPaste,            Frame->ActMoveObjects,         Frame->ActRotateObjects,
      Frame->ActDeleteSelectedObjects, Frame->ActEditObject3D,   Frame->ActScaleImage};
  for (QAction* action : off) EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
  for (QAction* action : {Frame->ActMapSettings, Frame->ActScaleElements, Frame->ActScaleHatching,
                          Frame->ActScaleFirePoint, Frame->ActScaleVentilation, Frame->ActCopy, Frame->ActSaveMap})
    EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();

  // a cut's key removes nothing; a copy's key copies
  QApplication::clipboard()->clear();
  Key(Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(Map()->GetRooms()->GetCount(), 1);
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Map()->GetRooms()->GetCount(), 1);
  EXPECT_TRUE(Map()->CanPaste());
  // and an add action run anyway starts nothing
  Frame->ActAddRoom->trigger();
  EXPECT_FALSE(Frame->CommandRunning());

  // editable again: the same selection enables the editing actions
  Frame->SetReadOnly(false);
  QApplication::processEvents();
  for (QAction* action : {Frame->ActAddRoom, Frame->ActCut, Frame->ActPaste, Frame->ActMoveObjects,
                          Frame->ActDeleteSelectedObjects, Frame->ActEditObject3D})
    EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
}

// On "Черчение" only the drawing's objects can be picked, on "Подложка" only what lies in
// its common layer (underlays, free lines and texts); a change of page drops the selection.
TEST_F(MapView2D, ToolPageDecidesWhatCanBeSelected) {
  TkvPolDBGItem* room = AddRow("PolRoom", Square(2, 2, 4, 3));
  auto* line = KvNewGraphic<TkvLine>(Map()->GetUserLayer());
  line->SetParent(Map()->GetUserLayer());
  line->GetPoints()->GetItem(0)->SetXYZ(-8, -8, 3);
  line->GetPoints()->GetItem(1)->SetXYZ(-4, -8, 3);
  TPoint3 min, max;
  Map()->GetExtent(min, max, true);  // the bounds of the tree, as a drawing command leaves them
  QApplication::processEvents();
  TkvGraphicObject* roomGraphic = room->GetGraphic();

  ASSERT_EQ(Frame->ToolTabs->currentWidget(), Frame->TabDrawing);
  // inside the room, away from its label
  ClickAt(2.5, 2.5);
  EXPECT_TRUE(roomGraphic->GetSelected());
  ClickAt(-6, -8);
  EXPECT_FALSE(line->GetSelected());

  QTest::mouseClick(Frame->ToolTabs->tabBar(), Qt::LeftButton, {},
                    Frame->ToolTabs->tabBar()->tabRect(Frame->ToolTabs->indexOf(Frame->TabImages)).center());
  QApplication::processEvents();
  ASSERT_EQ(Frame->ToolTabs->currentWidget(), Frame->TabImages);
  EXPECT_EQ(Selection()->GetCount(), 0);
  EXPECT_EQ(Map()->GetShowMode(), 1);
  ClickAt(4, 4);
  EXPECT_FALSE(roomGraphic->GetSelected());
  // right under the cursor: the pick area is centred on it
  ClickAt(-6, -8);
  EXPECT_TRUE(line->GetSelected());

  QTest::mouseClick(Frame->ToolTabs->tabBar(), Qt::LeftButton, {},
                    Frame->ToolTabs->tabBar()->tabRect(Frame->ToolTabs->indexOf(Frame->TabDrawing)).center());
  QApplication::processEvents();
  EXPECT_EQ(Selection()->GetCount(), 0);
  EXPECT_EQ(Map()->GetShowMode(), 0);
}

}  // namespace mapview2d_edit_test
