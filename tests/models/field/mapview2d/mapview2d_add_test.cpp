// Every add action of the plan editor, run from its tool button or drop-down item and drawn
// with clicks at drawing coordinates: confirmed, the object lies on the current floor and is
// one undo step; cancelled, nothing is left and nothing recorded.

#include "kv_mapview2d_fixture.h"

#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_polfireplane.h"
#include "models/field/drawing/kv_polobstacles.h"
#include "models/field/drawing/kv_polsensors.h"
#include "models/field/drawing/kv_polventilation.h"

namespace mapview2d_add_test {

using kvmapview2dtest::MapView2D;

struct TStep {
  double X = 0, Y = 0;
  bool Esc = false;
};
const TStep kEsc{0, 0, true};

// The rows of one kind and the newest of them.
using TRows = std::function<std::vector<TkvDBGItem*>(TkvPolMap*)>;

template <class TTable>
TRows RowsOf(TTable* (TkvPolMap::*table)() const) {
  return [table](TkvPolMap* map) {
    std::vector<TkvDBGItem*> rows;
    TTable* t = (map->*table)();
    for (int i = 0; i < t->GetCount(); ++i) rows.push_back(static_cast<TkvDBGItem*>(t->GetItem(i)));
    return rows;
  };
}
TRows FirePlanes() {
  return [](TkvPolMap* map) {
    std::vector<TkvDBGItem*> rows;
    if (map->GetFirePlane()) rows.push_back(map->GetFirePlane());
    return rows;
  };
}

struct TAddCase {
  const char* Name;
  QAction* Tfr_kv_PolMapView2D::*Action;
  std::vector<TStep> Steps;  // a dialog is answered at the last step
  TRows Rows;
  bool Dialog = true;
};

std::vector<TAddCase> Cases() {
  using F = Tfr_kv_PolMapView2D;
  const std::vector<TStep> triangle{{2, 2}, {6, 2}, {6, 5}, kEsc};
  const std::vector<TStep> rect{{2, 2}, {6, 5}};
  const std::vector<TStep> line{{2, 2}, {6, 2}, kEsc};
  return {
      {"room rect", &F::ActAddRoomRect, rect, RowsOf(&TkvPolMap::GetRooms)},
      {"room free", &F::ActAddRoom, triangle, RowsOf(&TkvPolMap::GetRooms)},
      {"opening rect", &F::ActAddEmbrasureRect, {{2, 2}, {3, 2.2}}, RowsOf(&TkvPolMap::GetOpenings)},
      {"opening free", &F::ActAddEmbrasurePolyLine, triangle, RowsOf(&TkvPolMap::GetOpenings)},
      {"opening by length", &F::ActAddEmbrasureWithLengthAndWidth, {{2, 2}, {5, 2}, {5, 2.2}},
       RowsOf(&TkvPolMap::GetOpenings)},
      {"removed free", &F::ActAddRemovedVolume, triangle, RowsOf(&TkvPolMap::GetRemovedVolumes)},
      {"removed rect", &F::ActAddRemovedVolumeRect, rect, RowsOf(&TkvPolMap::GetRemovedVolumes)},
      // the fourth click completes a section
      {"section free", &F::ActAddPlotPolyline, {{2, 2}, {6, 2}, {6, 5}, {2, 5}}, RowsOf(&TkvPolMap::GetPlots)},
      {"section rect", &F::ActAddPlotRect, rect, RowsOf(&TkvPolMap::GetPlots)},
      {"ventilation free", &F::ActAddHorizontalVentilation, triangle, RowsOf(&TkvPolMap::GetVentilation)},
      {"ventilation rect", &F::ActAddHorisontalVentilationRect, rect, RowsOf(&TkvPolMap::GetVentilation)},
      {"ventilation vertical", &F::ActAddVerticalVentilation, line, RowsOf(&TkvPolMap::GetVentilation)},
      {"obstacle free", &F::ActAddWallHorisontal, triangle, RowsOf(&TkvPolMap::GetWalls)},
      {"obstacle rect", &F::ActAddWallHorisontalRect, rect, RowsOf(&TkvPolMap::GetWalls)},
      {"obstacle vertical", &F::ActAddWallVertical, line, RowsOf(&TkvPolMap::GetWalls)},
      // Esc ends the outline, the next click inside puts the fire point
      {"fire plane free", &F::ActAddFirePlane, {{2, 2}, {6, 2}, {6, 5}, kEsc, {5, 3}}, FirePlanes()},
      {"fire plane rect", &F::ActAddFirePlaneRect, {{2, 2}, {6, 5}, {4, 4}}, FirePlanes()},
      {"heat detector", &F::ActAddHeatSensor, {{4, 4}}, RowsOf(&TkvPolMap::GetSensors), false},
      {"smoke detector", &F::ActAddSmokeSensor, {{4, 4}}, RowsOf(&TkvPolMap::GetSensors), false},
  };
}

class MapView2DAdd : public MapView2D {
protected:
  void Run(const TAddCase& c, bool ok) {
    RunFromToolBar(Frame.get()->*c.Action);
    ASSERT_TRUE(Frame->CommandRunning());
    EXPECT_EQ(Frame->GetLastAction(), Frame.get()->*c.Action);
    for (size_t i = 0; i < c.Steps.size(); ++i) {
      if (i + 1 == c.Steps.size() && c.Dialog) AnswerDialog(ok);
      if (c.Steps[i].Esc)
        Key(Qt::Key_Escape);
      else
        ClickAt(c.Steps[i].X, c.Steps[i].Y);
    }
    QApplication::processEvents();
  }
};

TEST_F(MapView2DAdd, ConfirmedObjectLiesOnTheCurrentFloorAndIsOneUndoStep) {
  for (const TAddCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    const size_t before = c.Rows(Map()).size();
    const int steps = UndoCount();
    const int dialogs = DialogsShown;
    Run(c, true);
    EXPECT_FALSE(Frame->CommandRunning());
    EXPECT_EQ(DialogsShown - dialogs, c.Dialog ? 1 : 0);
    const std::vector<TkvDBGItem*> rows = c.Rows(Map());
    ASSERT_EQ(rows.size(), before + 1);
    TkvGraphicObject* graphic = rows.back()->GetGraphic();
    ASSERT_NE(graphic, nullptr);
    EXPECT_EQ(Map()->GetFloors()->FindFloorOf(graphic, false), Upper);
    EXPECT_TRUE(Map()->IsOnCurrentFloor(graphic, false));
    EXPECT_EQ(UndoCount(), steps + 1);
    // the one step takes the object away again
    Frame->ActUndo->trigger();
    QApplication::processEvents();
    EXPECT_EQ(c.Rows(Map()).size(), before);
    EXPECT_EQ(UndoCount(), steps);
  }
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

TEST_F(MapView2DAdd, CancelledObjectLeavesNoRowAndNoStep) {
  for (const TAddCase& c : Cases()) {
    if (!c.Dialog) continue;
    SCOPED_TRACE(c.Name);
    const size_t before = c.Rows(Map()).size();
    const int steps = UndoCount();
    Run(c, false);
    EXPECT_FALSE(Frame->CommandRunning());
    EXPECT_EQ(c.Rows(Map()).size(), before);
    EXPECT_EQ(UndoCount(), steps);
  }
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

// A drawing command replaced by the next action records nothing; the one that ran last is
// what Space starts again.
TEST_F(MapView2DAdd, SpaceStartsTheVerticalVentilationAgain) {
  RunFromToolBar(Frame->ActAddVerticalVentilation);
  ASSERT_TRUE(Frame->CommandRunning());
  Key(Qt::Key_Escape);  // nothing drawn: the command ends without an object
  ASSERT_FALSE(Frame->CommandRunning());
  Key(Qt::Key_Space);
  auto* command = dynamic_cast<TkvPolCommandAddPolyLineObject*>(Frame->GetGraphicCommand());
  ASSERT_NE(command, nullptr);
  auto* creator = dynamic_cast<TkvPolVentilationCreator*>(command->GetCreator());
  ASSERT_NE(creator, nullptr);
  EXPECT_TRUE(creator->GetVertical());
  EXPECT_EQ(command->GetDrawing(), Map());
  // and it draws what the action draws: a vertical ventilation of two points
  const int before = Map()->GetVentilation()->GetCount();
  AnswerDialog(true);
  ClickAll({{2, 2}, {6, 2}});
  Key(Qt::Key_Escape);
  ASSERT_EQ(Map()->GetVentilation()->GetCount(), before + 1);
  EXPECT_TRUE(static_cast<TkvPolVentilation*>(Map()->GetVentilation()->GetItem(before))->IsVertical());
}

}  // namespace mapview2d_add_test
