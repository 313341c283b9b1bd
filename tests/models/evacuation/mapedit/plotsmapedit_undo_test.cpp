// The plot-map editor's undo by keys: plots drawn, moved and deleted (with their links,
// doorways and people) and a floor deleted from the chooser go back with Ctrl+Z and come
// again with Ctrl+Y or Ctrl+Shift+Z.

#include "plotsmapedit_fixture.h"

#include "graphics/objects/gui/kv_fr_layerscombobox.h"
#include "models/evacuation/mapedit/kv_eteitcommands.h"
#include "support/kv_test_widgets.h"

#include <cmath>

namespace plotsmapedit_test {

class PlotsMapUndoTest : public PlotsMapEditTest {
protected:
  // The network as a user reads it: each plot in table order with its number, type, people,
  // outline and the links it leaves by, in their order, with their values.
  QStringList Network() const {
    QStringList rows;
    const auto number = [](double v) { return QString::number(std::round(v * 1000) / 1000); };
    for (int i = 0; i < Plots(); ++i) {
      T_kv_EteItPlot* plot = Plot(i);
      QString row = QStringLiteral("%1 type %2 people %3 at").arg(plot->GetName()).arg(plot->GetPlotType()).arg(
          plot->people_count.IsNull() ? -1 : plot->people_count.Value());
      if (TkvPoints* points = plot->GetPoints())
        for (const TPoint3& p : points->GetValues()) row += QLatin1Char(' ') + number(p.X) + QLatin1Char(',') + number(p.Y);
      for (TkvPlotLink* link : plot->OutputLinks())
        row += QStringLiteral(" -> %1 merge %2 groups %3%4")
                   .arg(link->GetToPlot() ? link->GetToPlot()->GetName() : QStringLiteral("?"))
                   .arg(number(link->GetMergeCoordinate().IsNull() ? -1 : link->GetMergeCoordinate().Value()))
                   .arg(link->GetExcludedGroups())
                   .arg(link->GetSecondary() ? QStringLiteral(" secondary") : QString());
      rows << row;
    }
    rows << QStringLiteral("links %1").arg(Links());
    return rows;
  }
  void Undo() { Key(Qt::Key_Z, Qt::ControlModifier); }
  void Redo(bool shift) { shift ? Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier) : Key(Qt::Key_Y, Qt::ControlModifier); }
};

// Moved, then deleted with its links, its doorway and its people: each step goes back by
// keys, and the plot comes back as the same outline, so the move before it still undoes.
TEST_F(PlotsMapUndoTest, ADeletedPlotComesBackWithItsNumberLinksAndPeople) {
  T_kv_EteItPlot* a = AddPlot("1", -10, 0, -6, 3);
  T_kv_EteItPlot* b = AddPlot("2", -4, 0, 0, 3);
  T_kv_EteItPlot* c = AddPlot("3", 2, 0, 6, 3);
  T_kv_EteItPlot* d = AddPlot("4", 2, 6, 6, 9);
  TkvPlotLink* ab = a->LinkTo(b, false, 0);
  ab->SetMergeCoordinate(1.5);
  ab->SetGroupAllowed(2, false);
  b->LinkTo(c, true, 1.2);
  b->LinkTo(d, false, 0);
  b->SetPeopleCount(kvInt(30));
  QApplication::processEvents();
  const QStringList drawn = Network();
  ASSERT_EQ(Plots(), 5) << "with the doorway of 2 -> 3";
  TkvGraphicObject* outline = b->GetGraphic();

  Select({b});
  Run(Frame->ActMoveObjects);
  ClickAt(-2, 1);
  ClickAt(-2, 2);
  ASSERT_FALSE(Frame->CommandRunning());
  const QStringList moved = Network();
  ASSERT_NE(moved, drawn);
  Select({b});
  Answer = true;
  Key(Qt::Key_Delete);
  const QStringList deleted = Network();
  ASSERT_EQ(Names(), (QStringList{"1", "3", "4"})) << "the doorway goes with its plot";
  ASSERT_EQ(Links(), 0);

  Undo();
  EXPECT_TRUE(kvtest::Snapshot(Frame.get()).save(kvtest::ScreenshotDir() + QStringLiteral("/plotsmap_deleted_plot_undone.png")));
  EXPECT_EQ(Network(), moved);
  EXPECT_EQ(Named(QStringLiteral("2")), b) << "the plot itself is back";
  EXPECT_EQ(b->GetGraphic(), outline);
  EXPECT_EQ(outline->GetParent(), Floor()->GetPlotsGroup());
  Undo();
  EXPECT_EQ(Network(), drawn) << "the move recorded before the deletion undoes";
  Redo(false);
  EXPECT_EQ(Network(), moved);
  Redo(true);
  EXPECT_EQ(Network(), deleted);
  Undo();
  EXPECT_EQ(Network(), moved);
  EXPECT_TRUE(Messages.isEmpty()) << Messages.join(", ").toStdString();
}

// Two plots drawn one after the other (the second linked from the first): Ctrl+Z takes
// the last one with its link, then the first; Ctrl+Y brings them back as drawn.
TEST_F(PlotsMapUndoTest, DrawnPlotsGoAndComeBackByKeys) {
  Run(Frame->ActAddOrtogonalPlot);
  ClickAt(-10, -10);
  ClickAt(-6, -7);
  const QStringList one = Network();
  ClickAt(-4, -10);
  ClickAt(0, -7);
  for (int i = 0; i < 3 && Frame->CommandRunning(); ++i) Key(Qt::Key_Escape);
  ASSERT_FALSE(Frame->CommandRunning());
  const QStringList two = Network();
  ASSERT_EQ(Plots(), 2);
  ASSERT_EQ(Links(), 1);

  Undo();
  EXPECT_EQ(Network(), one);
  Undo();
  EXPECT_EQ(Plots(), 0);
  EXPECT_EQ(Floor()->GetPlotsGroup()->GetChildCount(), 0);
  Redo(false);
  EXPECT_EQ(Network(), one);
  Redo(true);
  EXPECT_EQ(Network(), two);
  EXPECT_TRUE(Messages.isEmpty()) << Messages.join(", ").toStdString();
}

TEST_F(PlotsMapEditTest, AMovedPlotAndADeletedFloorAreUndoneAndRedoneByKeys) {
  T_kv_EteItPlot* plot = AddPlot("1", -10, 0, -6, 3);
  T_kv_PlotsLayer* second = AddFloor(QStringLiteral("Этаж 2"));
  ASSERT_EQ(Map()->GetLayerCount(), 2);
  const auto left = [plot] { return plot->GetPoints()->GetItem(0)->GetPoint().X; };
  const double pixel = Scene()->PixelsToScene(1.5);

  // the plot's floor made current, the plot moved by the view's move command
  Frame->LayersEdit->SelectLayer(Floor(0));
  QApplication::processEvents();
  const double drawn = left();
  Select({plot});
  Run(Frame->ActMoveObjects);
  ClickAt(-10, 0);
  ClickAt(-5, 0);
  ASSERT_FALSE(Frame->CommandRunning());
  const double moved = left();
  EXPECT_NEAR(moved, drawn + 5, pixel);
  // the second floor deleted from the chooser, confirmed
  Frame->LayersEdit->SelectLayer(second);
  Answer = true;
  QTest::mouseClick(Frame->LayersEdit->BtnDelete, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_EQ(Map()->GetLayerCount(), 1);

  const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
  Key(Qt::Key_Z, ctrl);
  EXPECT_EQ(Map()->GetLayerCount(), 2) << "the floor back";
  Key(Qt::Key_Z, ctrl);
  EXPECT_NEAR(left(), drawn, 1e-9) << "the plot back in place";
  Key(Qt::Key_Y, ctrl);
  EXPECT_NEAR(left(), moved, 1e-9);
  Key(Qt::Key_Z, ctrlShift);
  EXPECT_EQ(Map()->GetLayerCount(), 1);
  EXPECT_TRUE(Messages.isEmpty()) << Messages.join(", ").toStdString();
}

// A plot linked on to another plot by the link command: the links it had (straight or through
// a doorway, which stays as an exit) give way to the new one; Ctrl+Z brings them back and
// takes the new one, Ctrl+Y the other way.
TEST_F(PlotsMapUndoTest, LinksReplacedByTheLinkCommandComeBackByKeys) {
  for (const bool throughDoorway : {false, true}) {
    SCOPED_TRACE(throughDoorway ? "through a doorway" : "straight");
    T_kv_EteItPlot* a = AddPlot("1", -10, 0, -6, 3);
    T_kv_EteItPlot* b = AddPlot("2", -4, 0, 0, 3);
    T_kv_EteItPlot* c = AddPlot("3", -10, 6, -6, 9);
    a->LinkTo(b, throughDoorway, 1.2);
    QApplication::processEvents();
    const QStringList before = Network();
    Select({a});
    Run(Frame->ActAddLinks);
    ClickAt(c->GetCenter().X + 1, c->GetCenter().Y + 0.7);
    for (int i = 0; i < 3 && Frame->CommandRunning(); ++i) Key(Qt::Key_Escape);
    ASSERT_FALSE(Frame->CommandRunning());
    ASSERT_EQ(a->OutputLinks().size(), 1u);
    ASSERT_EQ(a->OutputLinks()[0]->GetTargetPlot(), c);
    const QStringList after = Network();

    Undo();
    EXPECT_EQ(Network(), before);
    Redo(false);
    EXPECT_EQ(Network(), after);
    Undo();
    EXPECT_EQ(Network(), before);
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(", ").toStdString();
    // a clean drawing for the next case
    Selection()->Clear();
    Select({a, b, c});
    for (int i = 0; i < Plots(); ++i)
      if (Plot(i)->IsDoorway()) Plot(i)->GetGraphic()->SetSelected(true);
    Key(Qt::Key_Delete);
    ASSERT_EQ(Plots(), 0);
  }
}

}  // namespace plotsmapedit_test
