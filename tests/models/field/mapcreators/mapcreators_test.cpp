// The object creators driven through the outline command by clicks on the drawing: each
// object's table, layer, kind bit, dialog and undo step, and what each takes from and gives
// back to the last-edit values.

#include "kv_mapcreators_fixture.h"

#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_polobstacles.h"
#include "models/field/drawing/kv_polsensors.h"
#include "models/field/drawing/kv_polventilation.h"
#include "models/field/primitives/kv_polconsts.h"
#include "models/field/ui/kv_fr_polobjedit.h"
#include "ui/kv_fr_textedit.h"

#include <QLineEdit>

namespace kvmapcreatorstest {

namespace {

// One row describes a creator together with everything its finished object must show, so both the
// confirmed and the cancelled run can use the same table.
struct TCreatorCase {
  const char* Name;
  // A factory and not a creator, because the command takes its creator over and each run needs a
  // new one.
  std::function<TkvPolObjectCreator*()> Make;
  std::function<TkvPolMapTable*(TkvPolMap*)> Table;
  std::function<TkvPolMapLayer*(TkvPolMap*)> Layer;
  // The bit that the creator adds to the object kinds shown once its object is confirmed.
  int32_t Kind;
  const char* Caption;
  const char* Frame;
  // clicks; Esc after them unless the command ends by itself
  std::vector<std::pair<double, double>> Clicks;
  bool EscAfter;
};

// The drawing's table and layer getters as the case table keeps them.
template <class R>
std::function<TkvPolMapTable*(TkvPolMap*)> TableOf(R* (TkvPolMap::*getter)() const) {
  // The getters return pointers to different table classes. The stated return type turns them into
  // the common base, so they all fit one field.
  return [getter](TkvPolMap* map) -> TkvPolMapTable* { return (map->*getter)(); };
}
// The layer getters share one return type, so no template is needed.
std::function<TkvPolMapLayer*(TkvPolMap*)> LayerOf(TkvPolMapLayer* (TkvPolMap::*getter)() const) {
  return [getter](TkvPolMap* map) { return (map->*getter)(); };
}

// Three points are the least a closed outline accepts; the section needs exactly four and takes
// the square.
const std::vector<std::pair<double, double>> kTriangle = {{1, 1}, {6, 1}, {6, 5}};
const std::vector<std::pair<double, double>> kSquare = {{1, 1}, {6, 1}, {6, 5}, {1, 5}};

std::vector<TCreatorCase> Cases() {
  return {
      {"room", [] { return new TkvPolRoomCreator(); }, TableOf(&TkvPolMap::GetRooms),
       LayerOf(&TkvPolMap::GetRoomsLayer), pkfRoom, "Добавление помещения", "TFr_kv_PolVolumeEdit", kTriangle, true},
      {"opening", [] { return new TkvPolEmbrasureCreator(); }, TableOf(&TkvPolMap::GetOpenings),
       LayerOf(&TkvPolMap::GetOpeningsLayer), pkfEmbrasure, "Добавление проёма", "TFr_kv_PolEmbrasureEdit", kTriangle,
       true},
      {"removed volume", [] { return new TkvPolRemovedVolumeCreator(); }, TableOf(&TkvPolMap::GetRemovedVolumes),
       LayerOf(&TkvPolMap::GetRemovedVolumesLayer), pkfRemVolume, "Добавление удаляемого объёма",
       "TFr_kv_PolVolumeEdit", kTriangle, true},
      // four points complete a section by themselves
      {"section", [] { return new TkvPolPlotCreator(); }, TableOf(&TkvPolMap::GetPlots),
       LayerOf(&TkvPolMap::GetPlotsLayer), pkfPlot, "Добавление участка замера", "TFr_kv_PolPlotEdit", kSquare, false},
      {"ventilation", [] { return new TkvPolVentilationCreator(); }, TableOf(&TkvPolMap::GetVentilation),
       LayerOf(&TkvPolMap::GetVentilationLayer), pkfVentilation, "Добавление вентиляции", "TFr_kv_PolVentilationEdit",
       kTriangle, true},
      {"obstacle", [] { return new TkvPolWallCreator(); }, TableOf(&TkvPolMap::GetWalls),
       LayerOf(&TkvPolMap::GetWallsLayer), pkfWall, "Добавление преграду", "TFr_kv_PolWallEdit", kTriangle, true},
  };
}

}  // namespace

// Confirmed: a row of the kind with its graphic in the kind's layer, the kind shown, one
// undo step that takes the row and its graphic away and brings them back.
TEST_F(MapCreators, EachCreatorsConfirmedObjectIsOneUndoStep) {
  // The objects of earlier passes stay in the drawing, so rows and steps are compared with the
  // counts taken at the start of each pass.
  for (const TCreatorCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    TkvPolMapTable* table = c.Table(Map());
    TkvPolMapLayer* layer = c.Layer(Map());
    const int rows = table->GetCount();
    const int steps = UndoCount();
    Dialog = {};
    // The answer must be waiting before the outline is finished, because the dialog opens during
    // the click or the Esc that completes it.
    AnswerDialog(true);
    StartOutline(c.Make());
    ClickAll(c.Clicks);
    if (c.EscAfter) Escape();
    EXPECT_FALSE(CommandRunning());
    EXPECT_EQ(Dialog.Shown, 1);
    EXPECT_EQ(Dialog.Caption, QString::fromUtf8(c.Caption));
    EXPECT_EQ(Dialog.Frame, QString::fromLatin1(c.Frame));
    ASSERT_EQ(table->GetCount(), rows + 1);
    // A new row goes to the end of the table, so its index is the count taken before.
    auto* item = static_cast<TkvPolDBGItem*>(table->GetItem(rows));
    ASSERT_NE(item->CurrentGraphic(), nullptr);
    EXPECT_EQ(item->CurrentGraphic()->GetParent(), layer);
    // One vertex for each click: the rubber point must not reach the object.
    EXPECT_EQ(VertexCount(item), int(c.Clicks.size()));
    EXPECT_TRUE(Settings()->ObjectKinds().Contains(c.Kind));
    EXPECT_TRUE(Map()->IsOnCurrentFloor(item->CurrentGraphic()));
    EXPECT_EQ(UndoCount(), steps + 1) << "one step for the row, its outline and its dialog";

    ASSERT_TRUE(History()->Undo());
    EXPECT_EQ(table->GetCount(), rows);
    // The row is read after the undo took it out of the table, so the history has to keep it
    // alive. A row without a graphic counts as one without a parent.
    EXPECT_EQ(item->CurrentGraphic() ? item->CurrentGraphic()->GetParent() : nullptr, nullptr);
    ASSERT_TRUE(History()->Redo());
    ASSERT_EQ(table->GetCount(), rows + 1);
    // Redo puts the same object back, not a copy, so pointers taken before the undo still point to
    // the row.
    EXPECT_EQ(table->GetItem(rows), item);
    EXPECT_EQ(item->CurrentGraphic()->GetParent(), layer);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join("; ").toStdString();
  }
}

TEST_F(MapCreators, EachCreatorsCancelledObjectLeavesNoRowAndNoStep) {
  for (const TCreatorCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    TkvPolMapTable* table = c.Table(Map());
    const int rows = table->GetCount();
    const int steps = UndoCount();
    const int children = c.Layer(Map())->GetChildCount();
    // Cleared in each pass, so a kind found at the end could only come from the cancelled object.
    Settings()->ObjectKinds().SetValue(0);
    Dialog = {};
    AnswerDialog(false);
    StartOutline(c.Make());
    ClickAll(c.Clicks);
    if (c.EscAfter) Escape();
    EXPECT_EQ(Dialog.Shown, 1);
    EXPECT_EQ(table->GetCount(), rows);
    EXPECT_EQ(table->DeletedCount(), 0) << "freed, not kept for an undo";
    // The graphic drawn for the dialog has to leave its layer together with the row.
    EXPECT_EQ(c.Layer(Map())->GetChildCount(), children);
    EXPECT_EQ(UndoCount(), steps);
    // Nothing to redo either: the cancelled object was taken back outside the history and not as
    // an undone step.
    EXPECT_FALSE(History()->CanRedo());
    EXPECT_FALSE(Settings()->ObjectKinds().Contains(c.Kind));
    EXPECT_TRUE(Questions.isEmpty()) << "deleted without confirmation";
  }
}

TEST_F(MapCreators, CreatorsCarryTheirColoursPointsAndVerticalSwitch) {
  struct {
    const char* Name;
    // These creators are never given to a command, so the table owns them itself.
    std::unique_ptr<TkvPolObjectCreator> Creator;
    bool Closed;
    // A maximum of 0 means no limit. Only the section has one, and with 4 for both numbers it
    // completes on the fourth click.
    int Min, Max;
    // Red is in the lowest byte: 0x0080FF is red 255, green 128, blue 0, the room's orange.
    quint32 Pen, Brush;
    quint8 Alpha;
  } cases[] = {
      {"room", std::make_unique<TkvPolRoomCreator>(), true, 3, 0, 0x005ABE, 0x0080FF, 100},
      {"opening", std::make_unique<TkvPolEmbrasureCreator>(), true, 3, 0, 0x0000FF, 0x0000FF, 50},
      {"removed", std::make_unique<TkvPolRemovedVolumeCreator>(), true, 3, 0, 0x008000, 0x008000, 20},
      {"section", std::make_unique<TkvPolPlotCreator>(), true, 4, 4, 0xFF0000, 0xFF0000, 50},
      {"ventilation", std::make_unique<TkvPolVentilationCreator>(), true, 3, 0, 0x00FF00, 0x00FF00, 50},
      {"obstacle", std::make_unique<TkvPolWallCreator>(), true, 3, 0, 0, 0xC0C0C0, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Creator->Closed, c.Closed);
    EXPECT_EQ(c.Creator->MinPoints, c.Min);
    EXPECT_EQ(c.Creator->MaxPoints, c.Max);
    EXPECT_EQ(c.Creator->PenColor, c.Pen);
    EXPECT_EQ(c.Creator->BrushColor, c.Brush);
    EXPECT_EQ(c.Creator->BrushAlpha, c.Alpha);
  }
  TkvPolVentilationCreator vent;
  TkvPolWallCreator wall;
  // The switch is turned on and then off again, so the second pass shows that a closed outline
  // with a minimum of 3 comes back.
  for (bool vertical : {true, false}) {
    SCOPED_TRACE(vertical);
    vent.SetVertical(vertical);
    wall.SetVertical(vertical);
    for (TkvPolObjectCreator* creator : std::initializer_list<TkvPolObjectCreator*>{&vent, &wall}) {
      EXPECT_EQ(creator->Closed, !vertical);
      EXPECT_EQ(creator->MinPoints, vertical ? 2 : 3);
    }
    EXPECT_EQ(vent.GetVertical(), vertical);
    EXPECT_EQ(wall.GetVertical(), vertical);
  }
}

// The room takes the floor's room height (the last-edit values bound to the current floor);
// what the user typed is the next room's height.
TEST_F(MapCreators, RoomTakesTheFloorsHeightAndGivesBackTheTypedOne) {
  AnswerDialog(true, [](Tkv_ObjectEditForm* form) {
    auto* frame = qobject_cast<TFr_kv_PolVolumeEdit*>(form->Frame());
    // An ASSERT inside the lambda leaves only the lambda; the dialog is still confirmed and the
    // test goes on.
    ASSERT_NE(frame, nullptr);
    // 2.8 is the room height the fixture sets on Upper; it reaches the dialog through the
    // last-edit values.
    EXPECT_EQ(frame->VolumeHeight->Edit()->text().toDouble(), 2.8);
    // With the old text selected, the typed 3.2 replaces 2.8 instead of being added to it.
    frame->VolumeHeight->Edit()->selectAll();
    QTest::keyClicks(frame->VolumeHeight->Edit(), QStringLiteral("3.2"));
  });
  StartOutline(new TkvPolRoomCreator());
  ClickAll(kTriangle);
  Escape();
  ASSERT_EQ(Map()->GetRooms()->GetCount(), 1);
  auto* room = static_cast<TkvPolRoom*>(Map()->GetRooms()->GetItem(0));
  EXPECT_DOUBLE_EQ(room->GetHeight(), 3.2);
  EXPECT_NEAR(room->GetLevel(), 3.0, 1e-9) << "on the current floor's level";
  EXPECT_EQ(Map()->GetLastEdit().GetFloor(), Upper);
  EXPECT_DOUBLE_EQ(Map()->GetLastEdit().Values.DefRoomHeight.Value(), 3.2);
  EXPECT_DOUBLE_EQ(Upper->Defaults.DefRoomHeight.Value(), 2.8) << "the floor's own default stays";
  // the typed height belongs to the room's one step: a single undo takes the room away
  EXPECT_EQ(UndoCount(), 1);
  ASSERT_TRUE(History()->Undo());
  EXPECT_EQ(Map()->GetRooms()->GetCount(), 0);
  ASSERT_TRUE(History()->Redo());
  ASSERT_EQ(Map()->GetRooms()->GetCount(), 1);
  // The typed height returns with the row, so redo restores what was confirmed and not the 2.8 the
  // room started with.
  EXPECT_DOUBLE_EQ(room->GetHeight(), 3.2);

  // the next removed volume starts from the typed height and gives its own back
  AnswerDialog(true);
  StartOutline(new TkvPolRemovedVolumeCreator());
  ClickAll(kTriangle);
  Escape();
  ASSERT_EQ(Map()->GetRemovedVolumes()->GetCount(), 1);
  // A removed volume reads the same height value as a room. The current floor has not changed, so
  // the last-edit 3.2 goes before the floor's 2.8.
  EXPECT_DOUBLE_EQ(static_cast<TkvPolVolume*>(Map()->GetRemovedVolumes()->GetItem(0))->GetHeight(), 3.2);
}

TEST_F(MapCreators, OpeningTakesAndGivesBackTheOpeningHeight) {
  // Confirmed without typing, so the opening must keep the floor's own 2.1 and hand the same value
  // back.
  AnswerDialog(true);
  StartOutline(new TkvPolEmbrasureCreator());
  ClickAll(kTriangle);
  Escape();
  ASSERT_EQ(Map()->GetOpenings()->GetCount(), 1);
  auto* opening = static_cast<TkvPolEmbrasure*>(Map()->GetOpenings()->GetItem(0));
  EXPECT_DOUBLE_EQ(opening->GetHeight(), 2.1);
  EXPECT_DOUBLE_EQ(Map()->GetLastEdit().Values.DefEmbrasureHeight.Value(), 2.1);
  EXPECT_DOUBLE_EQ(Map()->GetLastEdit().Values.DefRoomHeight.Value(), 2.8) << "an opening leaves the room height";
}

TEST_F(MapCreators, SectionIsRaisedByTheWorkingZone) {
  AnswerDialog(true);
  StartOutline(new TkvPolPlotCreator());
  ClickAll(kSquare);
  EXPECT_FALSE(CommandRunning()) << "the fourth point completes the section";
  ASSERT_EQ(Map()->GetPlots()->GetCount(), 1);
  auto* plot = static_cast<TkvPolDBGItem*>(Map()->GetPlots()->GetItem(0));
  ASSERT_EQ(VertexCount(plot), 4);
  // The floor's level 3.0 plus its plot level 1.5 puts all four vertices at 4.5, although the
  // clicks were made on the floor itself.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(Vertex(plot, i).Z, 3.0 + 1.5, 1e-9) << i;
}

TEST_F(MapCreators, VentilationHangsFromTheCeiling) {
  // horizontal: at the ceiling of the floor
  AnswerDialog(true);
  StartOutline(new TkvPolVentilationCreator());
  ClickAll(kTriangle);
  Escape();
  ASSERT_EQ(Map()->GetVentilation()->GetCount(), 1);
  auto* flat = static_cast<TkvPolVentilation*>(Map()->GetVentilation()->GetItem(0));
  EXPECT_FALSE(flat->IsVertical());
  // The floor's level 3.0 plus its room height 2.8 gives a ceiling at 5.8.
  EXPECT_NEAR(flat->GetLevel(), 3.0 + 2.8, 1e-9);

  // vertical: an open line of two points hanging below the ceiling by its own height (0.3)
  auto* creator = new TkvPolVentilationCreator();
  // The switch has to come before StartOutline: the command takes closed or open and the minimum
  // from the creator when it is constructed.
  creator->SetVertical(true);
  AnswerDialog(true);
  StartOutline(creator);
  // Two points are enough for the open line, whose minimum is 2; a closed outline would be dropped
  // at Esc.
  ClickAll({{1, 1}, {6, 1}});
  Escape();
  ASSERT_EQ(Map()->GetVentilation()->GetCount(), 2);
  auto* strip = static_cast<TkvPolVentilation*>(Map()->GetVentilation()->GetItem(1));
  EXPECT_TRUE(strip->IsVertical());
  EXPECT_EQ(VertexCount(strip), 2);
  // The strip's top is at the ceiling, 5.8, so with a height of 0.3 its lower edge lies at 5.5.
  EXPECT_NEAR(strip->GetLevel(), 3.0 + 2.8 - 0.3, 1e-9);
  EXPECT_NEAR(strip->GetUpperLevel(), 3.0 + 2.8, 1e-9);
}

TEST_F(MapCreators, VerticalObstacleOfTwoPointsStandsAsHighAsTheRoom) {
  auto* creator = new TkvPolWallCreator();
  creator->SetVertical(true);
  AnswerDialog(true);
  StartOutline(creator);
  ClickAll({{1, 1}, {6, 1}});
  Escape();
  ASSERT_EQ(Map()->GetWalls()->GetCount(), 1);
  auto* wall = static_cast<TkvPolWall*>(Map()->GetWalls()->GetItem(0));
  EXPECT_TRUE(wall->IsVertical());
  EXPECT_EQ(VertexCount(wall), 2);
  // The height is the floor's room height. Standing at level 3.0, the obstacle reaches 5.8, the
  // ceiling at which flat ventilation lies.
  EXPECT_DOUBLE_EQ(wall->GetHeight(), 2.8);
  EXPECT_NEAR(wall->GetLevel(), 3.0, 1e-9);
}

// An object drawn outside the current floor's range asks to switch to its floor.
TEST_F(MapCreators, ObjectOnAnotherFloorAsksToSwitch) {
  Map()->GetFloors()->SetCurrent(Ground);
  // Ground is at 0, so the section comes to lie at 4.0, above the level 3 of Upper.
  Ground->Defaults.DefPlotLevel = 4.0;  // the section lands on the upper floor
  // The question is asked while the last click is being handled, so the answer is set beforehand.
  AnswerYes = true;
  AnswerDialog(true);
  StartOutline(new TkvPolPlotCreator());
  ClickAll(kSquare);
  ASSERT_EQ(Map()->GetPlots()->GetCount(), 1);
  ASSERT_EQ(Questions.size(), 1);
  // Only the fixed end of the question is compared, because the text before it carries the display
  // names of the object and the floor.
  EXPECT_TRUE(Questions[0].contains(QStringLiteral("Переключиться на этот этаж?")));
  EXPECT_EQ(Map()->GetCurrentFloor(), Upper);
}

}  // namespace kvmapcreatorstest
