// The rescue drawing commands in a map view under Xvfb, driven by clicks and keys at
// drawing coordinates: a chain of paths, free and rectangle plots with the chain leaving
// them, too short segments refused, right clicks ignored, what is unfinished deleted at the
// end, the floor information, and items deleted while the command runs.

#include "models/evacuation/rescue/gui/kv_etscommands.h"

#include "models/evacuation/rescue/kv_etsitems.h"
#include "models/evacuation/rescue/kv_etsmodel.h"

#include "graphics/objects/gui/mapview/kv_mapview_fixture.h"
#include "support/kv_test_errors.h"

#include <QLabel>

#include <cmath>

namespace etscommands_test {

using kvmapviewtest::ExpectNear;
using kvtest::ErrorOf;

// The id that Start() gives each command; tests compare the layer of the drawn items with it.
const QString Layer = QStringLiteral("{floor-1}");

// A command that counts its refusals rather than beeping.
template <class C>
class TBeeping : public C {
public:
  using C::C;
  // The default initializer also runs for the inherited constructors, so counting starts at 0
  // whichever of C's constructors is used.
  int Beeps = 0;

protected:
  // With override the build fails if C has no matching virtual Beep(), so the count can't silently
  // stay at 0.
  void Beep() override { ++Beeps; }
};

class EtsCommandsTest : public kvmapviewtest::MapViewTest {
protected:
  void SetUp() override {
    MapViewTest::SetUp();
    Model = std::make_unique<TkvEtsModel>();
  }
  void TearDown() override {
    // the command deletes its unfinished items from the model: it ends first
    View->SetGraphicCommand(nullptr);
    // Events still queued are handled here, while the model is alive.
    QApplication::processEvents();
    // Reverse of SetUp: the model goes before the base fixture takes down the map view, as the
    // graphics of its items have the fixture's Map as parent.
    Model.reset();
    MapViewTest::TearDown();
  }
  // C can't be deduced from the arguments, so this is called as Start<C>(...); a plain Start(path)
  // finds the overload below, which returns a path's first point.
  template <class C, class... Args>
  C* Start(Args... args) {
    // Nothing here deletes the command: the pointer is handed to the view. Use the returned
    // pointer only while the command runs, that is before End().
    auto* command = new C(nullptr, args...);
    // Model, layer and target are set before the view gets the command, because creating an item
    // without any of the three is an error.
    command->SetModel(Model.get());
    command->SetLayerID(Layer);
    command->SetTarget(Map);
    View->SetGraphicCommand(command);
    return command;
  }
  // Moves first, as a user would, so that the button is what sets this apart from a left click at
  // the same place.
  void RightClickAt(double x, double y) {
    MoveTo(At(x, y));
    QTest::mouseClick(Window(), Qt::RightButton, {}, At(x, y));
    QApplication::processEvents();
  }
  // Escape is the way a user ends a command; the view must then hold none. Counts taken after this
  // no longer include unfinished items.
  void End() {
    Key(Qt::Key_Escape);
    EXPECT_EQ(View->GetGraphicCommand(), nullptr);
  }
  // While a command is drawing, this also counts its rubber path: one finished path and one being
  // drawn give 2.
  int Paths() const { return Model->Paths()->GetCount(); }
  int Plots() const { return Model->Plots()->GetCount(); }
  TkvEtsPath* Path(int i) const { return Model->Paths()->GetPath(i); }
  TkvEtsPlot* Plot(int i) const { return Model->Plots()->GetPlot(i); }
  // A drawn path has two points: item 0 is its start and item 1 its end.
  static TPoint3 Start(TkvEtsPath* path) { return path->GetPoints()->GetItem(0)->GetPoint(); }
  static TPoint3 EndOf(TkvEtsPath* path) { return path->GetPoints()->GetItem(1)->GetPoint(); }
  // a click lands within a pixel or so
  double Pixel() const { return 1.5 * Scene()->PixelsToScene(1.0); }
  // The hint's text up to the first carriage return; without one, section() returns the whole
  // text.
  QString Prompt() const { return View->CommandHintLabel->text().section(QLatin1Char('\r'), 0, 0); }

  std::unique_ptr<TkvEtsModel> Model;
};

TEST_F(EtsCommandsTest, EachClickEndsAPathAndStartsTheNextOfTheChain) {
  auto* command = Start<TkvEtsCmdAddSalvationPath>();
  EXPECT_EQ(Prompt(), QStringLiteral("Укажите первую точку"));
  ClickAt(-10, -10);
  EXPECT_EQ(Prompt(), QStringLiteral("Укажите следующую точку"));
  // The first click already puts a path into the model, and its end stays loose until the next
  // click.
  ASSERT_EQ(Paths(), 1);
  // the rubber path's end follows the cursor
  MoveTo(At(-5, -10));
  ExpectNear(EndOf(Path(0)), -5, -10, Pixel());
  ClickAt(0, -10);
  ClickAt(0, 0);
  // Three clicks: the second ends path 0 and starts path 1, the third ends path 1 and starts path
  // 2, which is still the rubber one.
  ASSERT_EQ(Paths(), 3);
  EXPECT_EQ(command->GetCurrentPath(), Path(2));
  End();
  ASSERT_EQ(Paths(), 2) << "the rubber path goes with the command";
  TkvEtsPath* a = Path(0);
  TkvEtsPath* b = Path(1);
  ExpectNear(Start(a), -10, -10, Pixel());
  ExpectNear(EndOf(a), 0, -10, Pixel());
  ExpectNear(Start(b), 0, -10, Pixel());
  ExpectNear(EndOf(b), 0, 0, Pixel());
  EXPECT_EQ(a->GetNextPath(), b);
  EXPECT_EQ(b->GetNextPath(), nullptr) << "the deleted rubber path left the chain";
  EXPECT_TRUE(b->IsFinal());
  for (TkvEtsPath* path : {a, b}) {
    EXPECT_EQ(path->GetLayerID(), Layer);
    EXPECT_EQ(path->GetGraphic()->GetParent(), Map);
  }
}

TEST_F(EtsCommandsTest, PlotsTakeTheirCornersThenTheChainLeavesThem) {
  struct TCase {
    const char* name;
    int shape;
    std::vector<TPoint2> corners;  // the clicks of the plot phase
    // The corners expected in the model, in order. For the rectangle the clicks (-10, -10) and
    // (-2, -4) give four, going along x from the first click.
    std::vector<TPoint2> outline;
  };
  const TCase cases[] = {
      {"free: four clicks", TkvEtsAddPlotCommand::ShapeFree,
       {{-10, -10}, {-2, -10}, {-2, -4}, {-10, -2}},
       {{-10, -10}, {-2, -10}, {-2, -4}, {-10, -2}}},
      {"rectangle: two clicks", TkvEtsAddPlotCommand::ShapeRectangle,
       {{-10, -10}, {-2, -4}},
       {{-10, -10}, {-2, -10}, {-2, -4}, {-10, -4}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto* command = Start<TkvEtsAddPlotCommand>(c.shape);
    EXPECT_EQ(Prompt(), QStringLiteral("Укажите первую точку"));
    for (const TPoint2& p : c.corners) {
      // Asked before each click, so the phase must last until the final corner and not end on an
      // earlier one.
      EXPECT_TRUE(command->InPlotPhase());
      ClickAt(p.X, p.Y);
    }
    EXPECT_FALSE(command->InPlotPhase());
    EXPECT_EQ(command->GetCurrentPlot(), nullptr);
    // The one click after the plot ends the path that leaves it; the rubber path this starts is
    // gone after End(), hence a single path below.
    ClickAt(8, -6);
    End();
    ASSERT_EQ(Plots(), 1);
    ASSERT_EQ(Paths(), 1);
    TkvEtsPlot* plot = Plot(0);
    ASSERT_EQ(plot->GetPoints()->GetCount(), 4);
    for (int i = 0; i < 4; ++i) ExpectNear(plot->GetPoints()->GetItem(i)->GetPoint(), c.outline[i].X, c.outline[i].Y, Pixel());
    // Its start follows from the outline: x runs from -10 to -2, so the middle is -6. For the free
    // plot y runs from -10 to -2, middle -6; for the rectangle from -10 to -4, middle -7.
    TkvEtsPath* path = Path(0);
    EXPECT_EQ(path->GetPlot(), plot);
    EXPECT_EQ(plot->GetPath(), path);
    // from the centre of the plot's bounds
    ExpectNear(Start(path), -6, c.shape == TkvEtsAddPlotCommand::ShapeFree ? -6 : -7, Pixel());
    ExpectNear(EndOf(path), 8, -6, Pixel());
    EXPECT_EQ(plot->GetLayerID(), Layer);
    EXPECT_EQ(plot->GetGraphic()->GetParent(), Map);
    // The next case expects exactly one plot and one path and reads them at index 0.
    Model->Clear();
  }
}

TEST_F(EtsCommandsTest, ARectanglePlotAndItsFirstPathLieAtTheCursorsLevel) {
  auto* command = Start<TkvEtsAddPlotCommand>(TkvEtsAddPlotCommand::ShapeRectangle);
  ClickAt(-10, -10);
  ASSERT_NE(command->GetCurrentPlot(), nullptr);
  // the plan at z 3: the cursor carries it
  const TPoint3 corner(-2, -4, 3);
  // ClickAt takes only x and y, so the handlers are called directly to pass a point with a z.
  command->DoMouseMove(Window(), 0, At(-2, -4), corner);
  command->DoMouseDown(Window(), mbLeft, 0, At(-2, -4), corner);
  ASSERT_EQ(Plots(), 1);
  // The first corner is included, though it was clicked before the cursor carried z 3.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Plot(0)->GetPoints()->GetItem(i)->GetPoint().Z, 3) << i;
  TkvEtsPath* path = command->GetCurrentPath();
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(Start(path).Z, 3);
  command->DoMouseMove(Window(), 0, At(8, -7), TPoint3(8, -7, 3));
  const TPoint3 s = Start(path);
  // Both ends are at z 3, so x and y alone give the length: about 14, from (-6, -7) to (8, -7).
  // The start is read from the path because the first corner came from a click, exact only to a
  // pixel or so.
  EXPECT_NEAR(path->GetLength(), std::hypot(8 - s.X, -7 - s.Y), 1e-3) << "its length in the plan";
}

TEST_F(EtsCommandsTest, TooShortSegmentsAndRightClicksAddNothing) {
  {
    SCOPED_TRACE("a path shorter than 0.01");
    auto* command = Start<TBeeping<TkvEtsCmdAddSalvationPath>>();
    RightClickAt(-10, 0);
    EXPECT_EQ(Paths(), 0);
    ClickAt(-10, 0);
    TkvEtsPath* rubber = command->GetCurrentPath();
    // The same point again makes a segment of no length, which is refused with one beep.
    ClickAt(-10, 0);
    EXPECT_EQ(Paths(), 1);
    EXPECT_EQ(command->GetCurrentPath(), rubber) << "drawing goes on with the same path";
    EXPECT_EQ(command->Beeps, 1);
    RightClickAt(5, 0);
    EXPECT_EQ(Paths(), 1);
    // 15 units from the start, so this is accepted: the path ends here and a new rubber path
    // brings the count to 2.
    ClickAt(5, 0);
    EXPECT_EQ(Paths(), 2);
    End();
    EXPECT_EQ(Paths(), 1);
    Model->Clear();
  }
  {
    SCOPED_TRACE("a plot side shorter than 0.1");
    auto* command = Start<TBeeping<TkvEtsAddPlotCommand>>(TkvEtsAddPlotCommand::ShapeRectangle);
    RightClickAt(-10, -10);
    EXPECT_EQ(Plots(), 0);
    ClickAt(-10, -10);
    ClickAt(-10, -10);
    EXPECT_TRUE(command->InPlotPhase());
    EXPECT_EQ(command->Beeps, 1);
    // A left click here would finish the rectangle, as the next step shows, so it is the button
    // that makes this one do nothing.
    RightClickAt(-2, -4);
    EXPECT_TRUE(command->InPlotPhase());
    ClickAt(-2, -4);
    EXPECT_FALSE(command->InPlotPhase());
    // Still 1: neither the ignored right click nor the accepted corner beeps.
    EXPECT_EQ(command->Beeps, 1);
    End();
    EXPECT_EQ(Plots(), 1);
    Model->Clear();
  }
}

TEST_F(EtsCommandsTest, EndingTheCommandDeletesWhatIsUnfinished) {
  {
    SCOPED_TRACE("three clicks of a free plot leave nothing");
    Start<TkvEtsAddPlotCommand>(TkvEtsAddPlotCommand::ShapeFree);
    ClickAt(-10, -10);
    ClickAt(-2, -10);
    ClickAt(-2, -4);
    // The unfinished plot is already in the model while it is drawn, so ending the command has to
    // remove it.
    EXPECT_EQ(Plots(), 1);
    End();
    EXPECT_EQ(Plots(), 0);
    EXPECT_EQ(Paths(), 0);
  }
  {
    SCOPED_TRACE("a finished plot is left without a path");
    Start<TkvEtsAddPlotCommand>(TkvEtsAddPlotCommand::ShapeRectangle);
    ClickAt(-10, -10);
    ClickAt(-2, -4);
    // The last corner starts a rubber path from the plot at once, without another click.
    EXPECT_EQ(Paths(), 1);
    End();
    ASSERT_EQ(Plots(), 1);
    EXPECT_EQ(Paths(), 0);
    EXPECT_EQ(Plot(0)->GetPath(), nullptr);
    // The plot must not keep the id of the deleted path either. An empty string equals QString()
    // whether or not it is null.
    EXPECT_EQ(Plot(0)->PendingPathID(), QString());
  }
}

// What the command deleted unfinished was never the user's: its number goes to the next
// item, so the first plot after a cancelled one is "НС 1"; a finished plot deleted keeps
// its number used.
TEST_F(EtsCommandsTest, WhatIsDeletedUnfinishedGivesItsNumberBack) {
  Start<TkvEtsAddPlotCommand>(TkvEtsAddPlotCommand::ShapeFree);
  ClickAt(-10, -10);
  ClickAt(-2, -10);
  End();
  ASSERT_EQ(Plots(), 0);
  Start<TkvEtsAddPlotCommand>(TkvEtsAddPlotCommand::ShapeRectangle);
  ClickAt(-10, -10);
  ClickAt(-2, -4);
  ClickAt(8, -6);
  End();
  ASSERT_EQ(Plots(), 1);
  EXPECT_EQ(Plot(0)->GetName(), QStringLiteral("НС 1"));
  ASSERT_EQ(Paths(), 1);
  EXPECT_EQ(Path(0)->GetName(), QStringLiteral("ПС 1"));
  // the rubber path the last command ended with gave its number back
  Start<TkvEtsCmdAddSalvationPath>();
  ClickAt(0, 0);
  ClickAt(5, 0);
  End();
  ASSERT_EQ(Paths(), 2);
  EXPECT_EQ(Path(1)->GetName(), QStringLiteral("ПС 2"));
  // a finished plot deleted: its number is not handed out again
  Plot(0)->Delete(false);
  ASSERT_EQ(Plots(), 0);
  Start<TkvEtsAddPlotCommand>(TkvEtsAddPlotCommand::ShapeRectangle);
  ClickAt(-10, -10);
  ClickAt(-2, -4);
  End();
  ASSERT_EQ(Plots(), 1);
  // No plot was left in the model, yet the number is 2: it doesn't come from counting the plots
  // present.
  EXPECT_EQ(Plot(0)->GetName(), QStringLiteral("НС 2"));
}

TEST_F(EtsCommandsTest, TheFloorInformationPlacesTheItems) {
  // Any graphic object other than Map will do as the parent; this line only stands in for a floor.
  TkvGraphicObject* floor = AddLine({20, 20, 0}, {21, 21, 0});
  auto* command = Start<TkvEtsCmdAddSalvationPath>();
  int asked = 0;
  // Both arguments are references: they arrive holding the command's own target and layer, and
  // what is written to them decides where the item goes. The checks run on every call, so an
  // earlier answer must not come back as input.
  command->OnFloorInfo = [&](TkvGraphicObject*& target, QString& layerID) {
    ++asked;
    EXPECT_EQ(target, Map);
    EXPECT_EQ(layerID, Layer);
    target = floor;
    layerID = QStringLiteral("{floor-2}");
  };
  ClickAt(-10, 0);
  MoveTo(At(0, 0));
  ASSERT_EQ(Paths(), 1);
  EXPECT_EQ(Path(0)->GetLayerID(), QStringLiteral("{floor-2}"));
  EXPECT_EQ(Path(0)->GetGraphic()->GetParent(), floor);
  EXPECT_GE(asked, 2) << "asked again as the cursor moves";
}

TEST_F(EtsCommandsTest, CreatingItemsNeedsModelLayerAndTarget) {
  struct TCase {
    const char* name;
    bool model, layer, target;
    const char* error;
  };
  // Each case leaves out exactly one of the three, so the message can be tied to what is missing.
  const TCase cases[] = {
      {"no model", false, true, true, "Для команды не установлен объект модели спасения."},
      {"no layer id", true, false, true, "Для команды не установлен идентификатор слоя."},
      {"no target", true, true, false, "Не установлен родительский графический объект."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Never given to the view: the create methods are called directly, with no clicks involved.
    TkvEtsAddPlotCommand command;
    if (c.model) command.SetModel(Model.get());
    if (c.layer) command.SetLayerID(Layer);
    if (c.target) command.SetTarget(Map);
    EXPECT_EQ(ErrorOf([&] { command.CreatePath({0, 0, 0}, {1, 0, 0}); }), QString::fromUtf8(c.error));
    EXPECT_EQ(ErrorOf([&] { command.CreatePlot({0, 0, 0}, 0); }), QString::fromUtf8(c.error));
    // A refused creation must not leave a half-made item in the model.
    EXPECT_EQ(Paths() + Plots(), 0);
  }
}

// The items being drawn deleted under the command (the Del key, a reload): the next click
// starts anew and the end deletes nothing twice (ASan).
TEST_F(EtsCommandsTest, ItemsDeletedMeanwhileAreForgotten) {
  {
    SCOPED_TRACE("the rubber path deleted");
    auto* command = Start<TkvEtsCmdAddSalvationPath>();
    ClickAt(-10, 0);
    ClickAt(0, 0);
    ASSERT_EQ(Paths(), 2);
    Model->Paths()->DeleteItemEx(Path(1), TkvTable::dmFree, true, TkvTable::cmNoAsk);
    // The command must drop its pointer as soon as the item is deleted, not at the next click.
    EXPECT_EQ(command->GetCurrentPath(), nullptr);
    MoveTo(At(5, 5));
    ClickAt(5, 5);
    ASSERT_EQ(Paths(), 2) << "a new rubber path from the click";
    ExpectNear(Start(Path(1)), 5, 5, Pixel());
    Model->Paths()->DeleteItemEx(Path(1), TkvTable::dmFree, true, TkvTable::cmNoAsk);
    // The second rubber path was deleted just before, so the command ends with nothing of its own
    // to delete, and the finished path stays.
    End();
    EXPECT_EQ(Paths(), 1);
    Model->Clear();
  }
  {
    SCOPED_TRACE("the plot deleted while drawn, then the model reloaded");
    auto* command = Start<TkvEtsAddPlotCommand>(TkvEtsAddPlotCommand::ShapeFree);
    ClickAt(-10, -10);
    ClickAt(-2, -10);
    Model->Plots()->DeleteItemEx(Plot(0), TkvTable::dmFree, true, TkvTable::cmNoAsk);
    EXPECT_EQ(command->GetCurrentPlot(), nullptr);
    MoveTo(At(-2, -4));
    // The two corners clicked before the deletion are forgotten: this is the first of four new
    // ones, and (-2, 5) is the last.
    ClickAt(-2, -4);
    ASSERT_EQ(Plots(), 1) << "a new plot from the click";
    ClickAt(5, -4);
    ClickAt(5, 5);
    ClickAt(-2, 5);
    ASSERT_EQ(Paths(), 1);
    // Takes away the finished plot and the rubber path together, while the command is still in its
    // path phase.
    Model->Clear();
    MoveTo(At(8, 8));
    ClickAt(8, 8);
    End();
    EXPECT_EQ(Paths() + Plots(), 0);
  }
  {
    SCOPED_TRACE("the rubber path deleted for undo");
    TkvEditHistory history;
    // The history is a local and the model outlives it, so it is detached again before this block
    // ends.
    Model->Paths()->SetHistory(&history);
    auto* command = Start<TkvEtsCmdAddSalvationPath>();
    ClickAt(-10, 0);
    TkvEtsPath* rubber = Path(0);
    rubber->Delete(false);
    EXPECT_EQ(command->GetCurrentPath(), nullptr) << "kept for undo, yet no longer drawn";
    End();
    Model->Paths()->SetHistory(nullptr);
  }
}

}  // namespace etscommands_test
