// The plan graphics of the drawing's objects: what the settings switch per kind, labels that
// follow until placed, bounds with heights, the floor filter, the kinds' symbols as drawn
// and the record that travels through the clipboard.

#include "graphics/engine/kv_cursorsnap.h"
#include "graphics/engine/kv_edithandles.h"
#include "graphics/engine/kv_gstream.h"
#include "graphics/engine/kv_handles.h"
#include "graphics/engine/kv_inputhandler.h"
#include "graphics/engine/kv_pens.h"
#include "graphics/engine/kv_propmodel.h"
#include "graphics/objects/kv_arrow.h"
#include "graphics/objects/kv_hatching.h"
#include "kv_polgraphic2d_testutil.h"
#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_polfireplane.h"
#include "models/field/drawing/kv_polfloors.h"
#include "models/field/drawing/kv_polhandles.h"
#include "models/field/drawing/kv_polobstacles.h"
#include "models/field/drawing/kv_polrooms.h"
#include "models/field/drawing/kv_polsensors.h"
#include "models/field/drawing/kv_polventilation.h"
#include "support/kv_test_errors.h"
#include "platform/sysutils.h"

#include <QBuffer>
#include <QFile>
#include <QtEndian>

#include <functional>

#include <cmath>

namespace polgraphic2d_test {

using namespace kvpoltest;
using kvtest::ErrorOf;

// An empty subclass of PolPlan, so these tests form a suite under their own name. PolPlanRecord
// further down derives from the same PolPlan and adds helpers for reading and writing bytes, which
// the plan tests have no use for.
class PolGraphic2D : public PolPlan {};

// ---------------------------------------------------------------- settings

TEST_F(PolGraphic2D, SettingsShowLabelsSizesAndHatchingPerKind) {
  // An object's label, sizes or hatching shows only when two masks agree: the bit for the thing in
  // Display and the bit for the object's kind in NameKinds, SizeKinds or HatchKinds. The cases
  // switch off one mask at a time and leave the others at -1, which has each bit set.
  TkvPolDBGItem* room = Add("PolRoom", Square(0, 0, 2));
  TkvPolDBGItem* opening = Add("PolEmbrasure", Square(3, 0, 1));
  TkvPolDBGItem* plot = Add("PolPlot", Square(6, 0, 2));
  // The door is made with nullptr and not through Add, so Apply() for the drawing is followed by
  // Apply(door), and the test frees it itself at the end.
  auto* door = KvNewGraphic<TkvPolDoor>(nullptr);
  struct {
    const char* what;
    int32_t display, names, sizes, hatch;
    bool roomName, openingName, doorName, roomSizes, plotSizes, plotHatch;
  } const cases[] = {
      {"everything", -1, -1, -1, -1, true, true, true, true, true, true},
      {"names off", pmsSizes | pmsHatching, -1, -1, -1, false, false, false, true, true, true},
      {"rooms left out of the names", -1, ~pkfRoom, -1, -1, false, true, true, true, true, true},
      {"sizes only of plots", -1, -1, pkfPlot, -1, true, true, true, false, true, true},
      {"hatching of rooms only", -1, -1, -1, pkfRoom, true, true, true, true, true, false},
      {"hatching off", pmsNames | pmsSizes, -1, -1, -1, true, true, true, true, true, false},
  };
  // All four masks are written in each round, so no case inherits a mask from the one before. In
  // "sizes only of plots" SizeKinds holds just pkfPlot: the room loses its sizes, the plot keeps
  // them, and names and hatching stay on because their masks are -1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Settings.Values.Display = c.display;
    Settings.Values.NameKinds = c.names;
    Settings.Values.SizeKinds = c.sizes;
    Settings.Values.HatchKinds = c.hatch;
    Apply();
    Apply(door);
    EXPECT_EQ(GraphicOf(room)->GetLabel()->GetVisible(), c.roomName);
    EXPECT_EQ(GraphicOf(opening)->GetLabel()->GetVisible(), c.openingName);
    EXPECT_EQ(door->GetLabel()->GetVisible(), c.doorName);
    EXPECT_EQ(static_cast<TkvPolCustomPolyLine*>(GraphicOf(room))->GetSizeText()->GetVisible(), c.roomSizes);
    auto* hatched = static_cast<TkvPolHatchedPolyLine*>(GraphicOf(plot));
    EXPECT_EQ(hatched->GetSizeText()->GetVisible(), c.plotSizes);
    EXPECT_EQ(hatched->GetHatching()->GetVisible(), c.plotHatch);
  }
  TkvGraphicObject::Free(door);
}

TEST_F(PolGraphic2D, SettingsSetTextHeightsHatchStepsAndSymbolScales) {
  auto* plot = static_cast<TkvPolHatchedPolyLine*>(GraphicOf(Add("PolPlot", Square(0, 0, 2))));
  auto* vent = static_cast<TkvPolHorisontalVentilationGraphic*>(GraphicOf(Add("PolVentHoriz", Square(3, 0, 2))));
  auto* plane = KvNewGraphic<TkvPolFirePlaneGraphic>(nullptr);
  // The six values differ from one another, so a setting handed to the wrong hatching, sign or
  // text fails a check. Of the three hatch steps, each must reach only its own kind: 0.3 the plot,
  // 0.4 the ventilation, 0.9 the fire plane.
  Settings.Values.TextHeight = 0.75;
  Settings.Values.PlotHatchStep = 0.3;
  Settings.Values.VentHatchStep = 0.4;
  Settings.Values.FirePlaneHatchStep = 0.9;
  Settings.Values.FirePointSize = 1.25;
  Settings.Values.VentSignScale = 2.5;
  Apply();
  Apply(plane);
  EXPECT_FLOAT_EQ(plot->GetLabel()->GetFontHeight(), 0.75f);
  // the sizes lay out again only when drawn
  EXPECT_FLOAT_EQ(plot->GetSizeText()->GetFontHeight(), 0.3f);
  // Drawing is the step that carries the new height over to the size labels: they still hold 0.3
  // before it, the height they start with, and 0.75 after it. The name label above has the new
  // height as soon as the settings are applied.
  DrawAlone(plot);
  EXPECT_FLOAT_EQ(plot->GetSizeText()->GetFontHeight(), 0.75f);
  EXPECT_DOUBLE_EQ(plot->GetHatching()->GetStep(), 0.3);
  EXPECT_DOUBLE_EQ(vent->GetHatching()->GetStep(), 0.4);
  EXPECT_DOUBLE_EQ(plane->GetHatching()->GetStep(), 0.9);
  EXPECT_DOUBLE_EQ(plane->GetFirePointScale(), 1.25);
  EXPECT_DOUBLE_EQ(vent->GetSignScale(), 2.5);
  // hatching at 45 degrees in the outline's pen colour, on the outline's points
  EXPECT_DOUBLE_EQ(plot->GetHatching()->GetAngle(), 45);
  // Colours hold blue in the high byte and red in the low one, as the tests below that log red as
  // 0000ff and blue as ff0000 show. So the plot's 0xFF0000 is blue, and the fire plane's 0x3FFF
  // has full red, some green and no blue.
  EXPECT_EQ(plot->GetHatching()->GetPen()->GetColor(), 0xFF0000u);
  EXPECT_EQ(plane->GetHatching()->GetPen()->GetColor(), 0x3FFFu);
  EXPECT_EQ(plot->GetHatching()->GetPointCount(), 4);
  TkvGraphicObject::Free(plane);
}

// Brings only the inherited constructors and supplies no hatch step, which the concrete hatched
// kinds do. The error expected below therefore carries the name TkvPolHatchedPolyLine and not the
// name of this class.
class TBareHatched : public TkvPolHatchedPolyLine {
public:
  using TkvPolHatchedPolyLine::TkvPolHatchedPolyLine;
};

TEST_F(PolGraphic2D, AHatchedClassWithoutItsStepRaisesItsName) {
  auto* bare = KvNewGraphic<TBareHatched>(nullptr);
  // ApplySettings is called on the graphic directly, inside ErrorOf, which gives back the text of
  // the error raised. A new hatched kind that forgets its step is thus found the first time
  // settings reach it.
  EXPECT_EQ(ErrorOf([&] { bare->ApplySettings(Settings.Values); }), "TkvPolHatchedPolyLine шаг штриховки не определён");
  TkvGraphicObject::Free(bare);
}

TEST_F(PolGraphic2D, SizeLabelsAreGreyAndSmallAndFollowTheOutline) {
  auto* room = static_cast<TkvPolCustomPolyLine*>(GraphicOf(Add("PolRoom", Square(0, 0, 2))));
  auto* wall = static_cast<TkvPolCustomPolyLine*>(GraphicOf(Add("PolWallVert", {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}})));
  auto* door = KvNewGraphic<TkvPolDoor>(nullptr);
  TkvSizeText* sizes = room->GetSizeText();
  // An ASSERT, because the lines below dereference the pointer. Not each kind has size labels: the
  // door further down gives nullptr, so code that handles graphics of mixed kinds has to test the
  // result of GetSizeText.
  ASSERT_NE(sizes, nullptr);
  EXPECT_EQ(sizes->GetColor(), 0xC0C0C0u);
  EXPECT_FLOAT_EQ(sizes->GetFontHeight(), 0.3f);
  EXPECT_EQ(sizes->GetSelectMode(), 0);
  EXPECT_TRUE(sizes->HasOption(goService));
  EXPECT_EQ(sizes->GetParent(), room);
  // a closed outline has its closing side too, an open one not
  EXPECT_EQ(sizes->GetItemCount(), 4);
  // The wall has three points and stays open, so it has two sides, 4 and 3 long, and two labels.
  // The room's four points give four labels because the side from the last point back to the first
  // is counted.
  EXPECT_EQ(wall->GetSizeText()->GetItemCount(), 2);
  EXPECT_EQ(door->GetSizeText(), nullptr);
  TkvGraphicObject::Free(door);
}

// Outlines set while the drawing loads get their size labels when first drawn or asked
// for: the same labels as outside a load, and catching up is no change of the drawing.
TEST_F(PolGraphic2D, SizeLabelsOfALoadedOutlineAreTheSameWhenDrawnOrAskedFor) {
  // The last corner is at 2.5 and not at 2, so the four sides differ: 3, 2, about 3.04 and 2.5. A
  // label put on the wrong side would then change the logged texts, which a plain rectangle with
  // equal opposite sides could hide.
  const std::vector<TPoint3> outline = {{0, 0, 0}, {3, 0, 0}, {3, 2, 0}, {0, 2.5, 0}};
  // Draws the row's graphic and keeps only the logged texts in c0c0c0, the grey of the size
  // labels. The blanks on both sides tie the match to the colour field of the log line, and the
  // black name label drops out.
  const auto sizes = [&](TkvPolDBGItem* row) {
    DrawAlone(row->GetGraphic());
    return Scene.Texts().filter(QStringLiteral(" c0c0c0 "));
  };
  TkvPolDBGItem* plain = Add("PolRoom", outline);
  const QStringList expected = sizes(plain);
  ASSERT_EQ(expected.size(), 4);
  struct {
    const char* what;
    bool asked, movedAfter;
  } const cases[] = {{"drawn", false, false}, {"asked for", true, false}, {"moved after the load", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The object is added between BeginLoadLock and EndLoadLock, which puts off its size labels.
    // The modified mark is cleared afterwards, so if it is set again at the end of the round,
    // making the labels has set it.
    Map->BeginLoadLock();
    TkvPolDBGItem* loaded = Add("PolRoom", outline);
    Map->EndLoadLock();
    Map->SetModified(false);
    auto* graphic = static_cast<TkvPolCustomPolyLine*>(GraphicOf(loaded));
    if (c.asked) {
      EXPECT_EQ(graphic->GetSizeText()->GetItemCount(), 4);
    }
    if (c.movedAfter) {
      // Moving by 1 and back by 1 leaves the outline exactly where it was, so the expected texts
      // still hold, while the pending labels have gone through two moves. The moves are real
      // changes of the drawing, hence the mark is cleared again before the labels are checked.
      graphic->Move(TPoint3(1, 0, 0), true);
      graphic->Move(TPoint3(-1, 0, 0), true);
      Map->SetModified(false);
    }
    EXPECT_EQ(sizes(loaded), expected);
    EXPECT_EQ(graphic->GetSizeText()->GetItemCount(), 4);
    EXPECT_FALSE(Map->IsModified());
  }
}

// An object loaded with its drawing makes its labels when first drawn, asked for or snapped
// to: the labels it had when it made them with its outline, first among its children (an
// opening's door after them), and making them is no change of the drawing.
TEST_F(PolGraphic2D, LabelsAreMadeOnFirstNeedAsTheyWereMadeWithTheOutline) {
  // A strip 0.4 wide and 2 long around (10, 5). With the height of 2 given to Add, its centre is
  // (10, 5, 1), the place where the label is expected below, and the door line runs along x = 10.
  const std::vector<TPoint3> outline = {{9.8, 4, 0}, {10.2, 4, 0}, {10.2, 6, 0}, {9.8, 6, 0}};
  Settings.Values.TextHeight = 0.6;
  Settings.Values.SizeKinds = ~pkfEmbrasure;
  // Runs one whole snap in the order it needs: client, begin with the cursor and tolerances,
  // collect from the graphic, finish, and only then read the result. When nothing is found it
  // gives (-1, -1, -1), a point far from the outline that can't be mistaken for a hit.
  const auto snapAt = [&](TkvGraphicObject* graphic, const TPoint3& cursor) {
    TkvCustomCursorSnap snap;
    snap.ActivateClient(this);
    snap.BeginSnap(cursor, 1e-6, 0.01, 0.05);
    graphic->CollectSnapPoints(&snap);
    snap.FinishSnap();
    return snap.HasSnap() ? snap.GetFoundPoint() : TPoint3(-1, -1, -1);
  };
  struct {
    const char* what;
    std::function<void(TkvPolCustomPolyLine*)> need;
  } const ways[] = {
      {"drawn", [&](TkvPolCustomPolyLine* graphic) { DrawAlone(graphic); }},
      {"its label asked for", [&](TkvPolCustomPolyLine* graphic) { graphic->GetLabel(); }},
      {"its sizes asked for", [&](TkvPolCustomPolyLine* graphic) { graphic->GetSizeText(); }},
      // a label offers no snap points of its own (no goSnapToPoints): the walk makes it, the
      // door line under the cursor is what is found
      {"snapped to", [&](TkvPolCustomPolyLine* graphic) {
         // The cursor is 0.01 beside the door line at x = 10 and 1 above it. The point found lies
         // on the line itself, so x becomes 10, y stays 4.99 and z drops to the line's 0.
         EXPECT_EQ(snapAt(graphic, TPoint3(10.01, 4.99, 1)), TPoint3(10, 4.99, 0));
       }},
  };
  QStringList drawn;
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    Map->BeginLoadLock();
    auto* opening = static_cast<TkvPolEmbrasure*>(Add("PolEmbrasure", outline, 2));
    opening->SetName(QStringLiteral("Дверь в склад"));
    opening->SetAlwaysOpen(false);
    Map->EndLoadLock();
    auto* graphic = static_cast<TkvPolCustomPolyLine*>(GraphicOf(opening));
    // The settings reach the graphic while it still has no labels. They must be kept until the
    // labels are made, which the checks below show by the 0.6 text height and by the size labels
    // hidden through SizeKinds.
    Apply(graphic);
    Map->SetModified(false);
    // CurrentLabel gives the label only if it is there already, while GetLabel makes it on demand.
    // Checking with GetLabel here would create the very thing that has to be absent. The one child
    // at this point is the door symbol.
    ASSERT_EQ(graphic->CurrentLabel(), nullptr) << "loaded without";
    ASSERT_EQ(graphic->GetChildCount(), 1);
    // Whichever way is taken, the name label and the size labels come together: asking for the
    // sizes alone has to make the name label as well. The child count goes from 1 to 3, with the
    // two labels put in front of the door that was there first.
    way.need(graphic);
    TkvPolText* label = graphic->CurrentLabel();
    ASSERT_NE(label, nullptr);
    ASSERT_EQ(graphic->GetChildCount(), 3);
    EXPECT_EQ(graphic->GetChild(0), label);
    EXPECT_EQ(graphic->GetChild(1), graphic->GetSizeText());
    EXPECT_EQ(graphic->GetChild(2), opening->GetDoorSymbol());
    EXPECT_GE(label->GetId(), 0);
    EXPECT_EQ(label->GetText(), "Дверь в склад");
    EXPECT_FLOAT_EQ(label->GetFontHeight(), 0.6f);
    EXPECT_TRUE(label->GetVisible());
    EXPECT_TRUE(label->GetFollowsObject());
    EXPECT_EQ(label->GetPosition()->GetPoint(), TPoint3(10, 5, 1));
    EXPECT_FALSE(graphic->GetSizeText()->GetVisible()) << "the settings' kinds";
    EXPECT_EQ(graphic->GetSizeText()->GetItemCount(), 4);
    EXPECT_FALSE(Map->IsModified());
    DrawAlone(graphic);
    // The log of the first way becomes the reference, and the later ways must draw exactly the
    // same lines. The check after the loop makes sure that this common log does hold the label's
    // text, since logs without a label would be equal too.
    if (drawn.isEmpty()) drawn = Scene.Log;
    EXPECT_EQ(Scene.Log, drawn);
  }
  EXPECT_TRUE(drawn.join(QLatin1Char('\n')).contains(QStringLiteral("Дверь в склад")));
}

// Labels made on their first drawing are laid out again after every change, as an object
// made in the changed state and drawn for the first time lays them out; their bounds too.
TEST_F(PolGraphic2D, LabelsMadeWhenFirstDrawnAreLaidOutAgainAfterEveryChange) {
  const std::vector<TPoint3> outline = {{0, 0, 0}, {3, 0, 0}, {3, 2, 0}, {0, 2.5, 0}};
  struct {
    const char* what;
    std::function<void(TkvPolDBGItem*)> change;
  } const cases[] = {
      {"renamed", [](TkvPolDBGItem* row) { row->SetName(QStringLiteral("Коридор")); }},
      {"resized", [](TkvPolDBGItem* row) { row->GetGraphic()->Scale(TPoint3(1.5, 2, 1), true); }},
      {"raised", [](TkvPolDBGItem* row) { static_cast<TkvPolVolume*>(row)->SetHeight(4.5); }},
      {"moved", [](TkvPolDBGItem* row) { row->GetGraphic()->Move(TPoint3(2, -1, 0), true); }},
      {"a vertex moved", [](TkvPolDBGItem* row) { row->GetGraphic()->GetPoint(2)->SetXYZ(4, 3, 0); }},
      {"label font", [this](TkvPolDBGItem* row) {
         // This is the one change that goes through the fixture's settings and not through the
         // row, and it leaves 0.8 behind there. That is why TextHeight is set back to 0.5 at the
         // start of a round and again before the idle object.
         Settings.Values.TextHeight = 0.8;
         Apply(row->GetGraphic());
       }},
  };
  // Gives the drawing log with the boxes of both labels added as text, so one list comparison
  // covers the picture and the bounds. The numbers are written with six significant digits, so
  // rounding noise from scaling or moving does not make two results differ.
  const auto drawing = [&](TkvPolDBGItem* row) {
    auto* graphic = static_cast<TkvPolCustomPolyLine*>(GraphicOf(row));
    DrawAlone(graphic);
    QStringList log = Scene.Log;
    const TkvBounds label = graphic->GetLabel()->GetBounds();
    const TkvBounds sizes = graphic->GetSizeText()->GetBounds();
    for (const TkvBounds& box : {label, sizes})
      log << QStringLiteral("bounds %1 %2 %3 %4").arg(box.Min.X).arg(box.Min.Y).arg(box.Max.X).arg(box.Max.Y);
    return log;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Settings.Values.TextHeight = 0.5;
    TkvPolDBGItem* row = Add("PolRoom", outline);
    row->SetName(QStringLiteral("Склад"));
    Apply(row->GetGraphic());
    const QStringList before = drawing(row);
    c.change(row);
    const QStringList after = drawing(row);
    // Guards the comparisons that follow: a change that left the picture as it was would let them
    // pass without showing that anything is laid out again.
    EXPECT_NE(after, before);
    std::vector<TPoint3> now;
    for (int i = 0; i < row->GetGraphic()->GetPointCount(); ++i) now.push_back(row->GetGraphic()->GetPoint(i)->GetPoint());
    // Built from the changed row's points, height and name while the settings still have the
    // changed text height, then drawn for the first time. Its log shows what a layout from scratch
    // gives, and the label that was laid out a second time has to match it.
    TkvPolDBGItem* fresh = Add("PolRoom", now, static_cast<TkvPolVolume*>(row)->GetHeight());
    fresh->SetName(row->GetName());
    Apply(fresh->GetGraphic());
    EXPECT_EQ(after, drawing(fresh));

    // the same change made before the labels are, then the first drawing
    Settings.Values.TextHeight = 0.5;
    TkvPolDBGItem* idle = Add("PolRoom", outline);
    idle->SetName(QStringLiteral("Склад"));
    Apply(idle->GetGraphic());
    // Applying settings must not make the label. If it did, the change below would act on labels
    // that exist already, and this part would only repeat the one above.
    ASSERT_EQ(static_cast<TkvPolGraphic2D*>(GraphicOf(idle))->CurrentLabel(), nullptr);
    c.change(idle);
    EXPECT_EQ(drawing(idle), after);
  }
}

// A label or size labels asked for before their object was first drawn are laid out: the
// bounds they give then are those they give once drawn, holding the texts whole.
TEST_F(PolGraphic2D, BoundsAskedBeforeTheFirstDrawingHoldTheLabels) {
  Map->BeginLoadLock();
  auto* graphic = static_cast<TkvPolCustomPolyLine*>(GraphicOf(Add("PolRoom", Square(0, 0, 4))));
  graphic->GetDBGItem()->SetName(QStringLiteral("Помещение с очень длинным именем"));
  Map->EndLoadLock();
  // Both boxes are asked for before anything is drawn, so the text has to be measured without a
  // drawing. They are kept as copies, because the same calls after DrawAlone have to give exactly
  // these corners again.
  const TkvBounds label = graphic->GetLabel()->GetBounds();
  const TkvBounds sizes = graphic->GetSizeText()->GetBounds();
  ASSERT_FALSE(label.Empty);
  ASSERT_FALSE(sizes.Empty);
  // centred on the outline, as wide as its text, which is wider than the room
  EXPECT_NEAR((label.Min.X + label.Max.X) / 2, 2, 1e-6);
  EXPECT_NEAR((label.Min.Y + label.Max.Y) / 2, 2, 0.2);
  EXPECT_GT(label.Max.X - label.Min.X, 4);
  // the size labels beside the sides reach past them
  EXPECT_LT(sizes.Min.X, 0);
  EXPECT_GT(sizes.Max.Y, 4);
  DrawAlone(graphic);
  const TkvBounds labelDrawn = graphic->GetLabel()->GetBounds();
  const TkvBounds sizesDrawn = graphic->GetSizeText()->GetBounds();
  EXPECT_EQ(labelDrawn.Min, label.Min);
  EXPECT_EQ(labelDrawn.Max, label.Max);
  EXPECT_EQ(sizesDrawn.Min, sizes.Min);
  EXPECT_EQ(sizesDrawn.Max, sizes.Max);
}

// ---------------------------------------------------------------- labels

TEST_F(PolGraphic2D, TheLabelShowsTheRowsNameCentred) {
  TkvPolDBGItem* room = Add("PolRoom", Square(0, 0, 2));
  room->SetName(QStringLiteral("Склад"));
  TkvPolText* label = LabelOf(room);
  EXPECT_EQ(label->GetText(), "Склад");
  EXPECT_FLOAT_EQ(label->GetFontHeight(), 0.4f);
  EXPECT_EQ(label->GetAlignment(), 1);
  EXPECT_EQ(label->GetLayout(), 2);
  EXPECT_EQ(label->GetColor(), 0u);
  // With these options off the label does not widen its object's box and is no target of its own
  // for deleting, moving, turning or scaling. It gets a place of its own through its position
  // point or its handle, and that ends the following.
  for (int bit : {goInParentBounds, goDeletable, goMovable, goRotatable, goScalable}) EXPECT_FALSE(label->HasOption(bit));
}

TEST_F(PolGraphic2D, APlacedLabelMovesByTheOffsetAndStaysOnRotation) {
  struct {
    const char* what;
    bool placed;
    TPoint3 afterMove, afterRotate;
  } const cases[] = {
      // the follower goes to the centre each time
      {"following", false, {6, 1, 1.5}, {6, 1, 1.5}},
      // the placed one moves with the offset, then keeps its place; z follows the centre
      {"placed", true, {15, 10, 1.5}, {15, 10, 1.5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TkvPolDBGItem* room = Add("PolRoom", {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}});
    // The room is 2 by 2 with its centre at (1, 1, 1.5), so moving it by 5 in x takes a follower
    // to (6, 1, 1.5). The placed label starts at (10, 10) and takes the same offset to x = 15,
    // while its z comes from the object.
    if (c.placed) Place(room, TPoint3(10, 10, 0));
    TkvGraphicObject* graphic = room->GetGraphic();
    graphic->Move(TPoint3(5, 0, 0), true);
    EXPECT_EQ(LabelOf(room)->GetPosition()->GetPoint(), c.afterMove);
    // The turn is about (6, 1), the centre of the outline after the move, so a follower does not
    // shift either and both cases expect the point they had before.
    graphic->Rotate(TPoint3(6, 1, 0), TPoint3(0, 0, 1), true, 90);
    EXPECT_EQ(LabelOf(room)->GetPosition()->GetPoint(), c.afterRotate);
  }
}

TEST_F(PolGraphic2D, EveryChangeOfAPlacedLabelMarksTheDrawingsLabels) {
  TkvPolDBGItem* room = Add("PolRoom", Square(0, 0, 2));
  TkvPolText* label = LabelOf(room);
  // CollectLabels clears the dirty mark first, so the value returned comes from this one change
  // and not from an earlier one.
  const auto marked = [&](const std::function<void()>& change) {
    Map->CollectLabels();
    EXPECT_FALSE(Map->AreLabelsDirty());
    change();
    return Map->AreLabelsDirty();
  };
  // These calls build on one another and can't be reordered: the label starts as a follower, is
  // placed, moves with the room, gets a new position and follows again. The first move must leave
  // the mark clear, and the same move after placing must set it.
  EXPECT_FALSE(marked([&] { room->GetGraphic()->Move(TPoint3(1, 0, 0), true); })) << "a follower";
  EXPECT_TRUE(marked([&] { label->SetFollowsObject(false); }));
  EXPECT_TRUE(marked([&] { room->GetGraphic()->Move(TPoint3(1, 0, 0), true); }));
  EXPECT_TRUE(marked([&] { label->GetPosition()->SetPoint(TPoint3(7, 7, 0)); }));
  EXPECT_TRUE(marked([&] { label->SetFollowsObject(true); }));
  Map->BeginLoadLock();
  EXPECT_FALSE(marked([&] { label->SetFollowsObject(false); })) << "while loading";
  Map->EndLoadLock();
}

TEST_F(PolGraphic2D, ASelectedLabelsPointsAreOutlinedInRed) {
  TkvPolDBGItem* room = Add("PolRoom", Square(0, 0, 2));
  TkvPolText* label = LabelOf(room);
  label->SetText(QStringLiteral("А"));
  label->SetBoxOutline(true);
  // Layout is called by hand so that the label has its box points before anything is drawn.
  // Without points there would be nothing to outline, and the selected case could not show the red
  // pen.
  label->Layout();
  ASSERT_GE(label->GetPointCount(), 2);
  for (bool selected : {false, true}) {
    SCOPED_TRACE(selected);
    label->SetSelected(selected);
    DrawAlone(label);
    EXPECT_EQ(Scene.Log.contains(QStringLiteral("SetPenColor 0000ff 255")), selected);
  }
}

TEST_F(PolGraphic2D, AnOpeningMovesTurnsAndScalesItsDoor) {
  auto* opening = static_cast<TkvPolEmbrasure*>(Add("PolEmbrasure", {{9.8, 4, 0}, {10.2, 4, 0}, {10.2, 6, 0}, {9.8, 6, 0}}));
  // An opening that is not always open has a door symbol, so the flag is cleared before the symbol
  // is asked for.
  opening->SetAlwaysOpen(false);
  TkvGraphicObject* graphic = opening->GetGraphic();
  TkvPolEmbrasureDoor* door = opening->GetDoorSymbol();
  ASSERT_NE(door, nullptr);
  EXPECT_TRUE(door->HasOption(goService)) << "carried in its opening's record";
  // Copies taken before the changes, since the door's own points move along with the opening. The
  // scaling is measured from the origin and comes after the move: a door point at x = 10 goes to
  // 11 and then to 22.
  const TPoint3 a = door->GetPoint(0)->GetPoint(), b = door->GetPoint(1)->GetPoint();
  graphic->Move(TPoint3(1, 2, 0), true);
  EXPECT_EQ(door->GetPoint(0)->GetPoint(), a + TPoint3(1, 2, 0));
  EXPECT_EQ(door->GetPoint(1)->GetPoint(), b + TPoint3(1, 2, 0));
  graphic->Scale(TPoint3(2, 2, 1), true);
  EXPECT_EQ(door->GetPoint(0)->GetPoint(), TPoint3((a.X + 1) * 2, (a.Y + 2) * 2, 0));
  // The expected point is worked out before Rotate is called, because it is read from the door
  // that is about to turn. The comparison allows 1e-9 since turning by 30 degrees rounds.
  TPoint3 turned = door->GetPoint(1)->GetPoint();
  turned.RotateXYAround(TPoint3(0, 0, 0), 30);
  graphic->Rotate(TPoint3(0, 0, 0), TPoint3(0, 0, 1), true, 30);
  EXPECT_TRUE(door->GetPoint(1)->GetPoint().SameValue(turned, 1e-9));
}

TEST_F(PolGraphic2D, AClickInsideADetectorsSymbolPicksIt) {
  // 800 by 400 pixels over 40 by 20 units give 20 pixels per unit, so a symbol reaching 0.15 from
  // its centre is only 3 pixels from centre to edge. The clicks inside keep more than a pixel away
  // from the outline, and the one beside it is 0.4 units, or 8 pixels, from the centre.
  kvscenetest::RasterScene raster(800, 400);
  raster.SetExtents2D(40, 20);
  auto* smoke = static_cast<TkvPolSensor*>(Add("PolSensor", {{5, 5, 0}}));
  auto* heat = static_cast<TkvPolSensor*>(Add("PolSensor", {{-5, -5, 0}}));
  heat->SetHeatSensor(true);
  raster.SetModelObject(Map.get());
  struct {
    const char* what;
    TPoint3 at;
    TkvGraphicObject* picked;
  } const cases[] = {
      {"inside the square, off its outline", {5.07, 4.93, 0}, smoke->GetGraphic()},
      {"inside the circle, off its outline", {-5.05, -4.95, 0}, heat->GetGraphic()},
      {"beside the square", {5.4, 5, 0}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QPoint pixel;
    raster.SceneToScreen(&c.at, pixel);
    EXPECT_EQ(raster.PickObject(pixel.x(), pixel.y(), 1, 1, Map.get()), c.picked);
  }
  // The raster scene is a local while the map belongs to the fixture, so the scene lets go of the
  // map before it is destroyed.
  raster.SetModelObject(nullptr);
}

// ---------------------------------------------------------------- handles

TEST_F(PolGraphic2D, HandlesAreVerticesACentreMoveAndSegmentsAndTheLabelsPosition) {
  // The scene has to hold the map before anything is selected: handles are read from the scene,
  // and they come and go with the selection of the map's objects.
  Scene.SetModelObject(Map.get());
  TkvPolDBGItem* room = Add("PolRoom", Square(0, 0, 2));
  room->GetGraphic()->SetSelected(true);
  TKvHandleContainer* handles = Scene.GetHandles();
  int vertices = 0, moves = 0, segments = 0;
  for (int i = 0; i < handles->Count(); ++i) {
    TKvGraphicHandle* handle = handles->Handle(i);
    if (dynamic_cast<TkvPolVertexHandle*>(handle)) {
      ++vertices;
      EXPECT_FALSE(handle->GetFollowCursor());
    } else if (dynamic_cast<TkvHandleMoveObject*>(handle)) {
      ++moves;
      EXPECT_TRUE(handle->GetFollowCursor());
      // The move handle sits in the middle of the volume and not on the floor: the room stands on
      // z = 0 and is 3 high, which puts the handle at 1.5.
      EXPECT_EQ(handle->GetPosition()->GetPoint(), TPoint3(1, 1, 1.5));
    } else if (dynamic_cast<TKvMoveLineHandle*>(handle)) {
      ++segments;
    }
  }
  EXPECT_EQ(vertices, 4);
  EXPECT_EQ(moves, 1);
  EXPECT_EQ(segments, 4);
  // The room is deselected first, so that the single handle expected below can only be the
  // label's. Otherwise the room's nine would still be counted.
  room->GetGraphic()->SetSelected(false);

  // the label's handle, only while it is selected; dragging it places the label
  TkvPolText* label = LabelOf(room);
  label->SetSelected(true);
  ASSERT_EQ(handles->Count(), 1);
  auto* position = dynamic_cast<TkvPolTextPosHandle*>(handles->Handle(0));
  ASSERT_NE(position, nullptr);
  // Sends one full click at a place in the plan. ScenePoint and the move come before the button,
  // because the handle under the cursor has to be known when the button goes down.
  const auto click = [&](double x, double y) {
    handles->ScenePoint = TPoint3(x, y, 0);
    handles->MouseMove();
    handles->Button = mbLeft;
    handles->MouseDown();
    handles->MouseUp();
  };
  // Dragging takes two clicks. The first one, on the label at the room's centre, captures the
  // handle, which stays captured after the button is released. The second one drops the label at
  // (6, 4), and from then on it no longer follows its object.
  click(1, 1);
  ASSERT_EQ(handles->GetCapturedHandle(), position);
  click(6, 4);
  EXPECT_FALSE(label->GetFollowsObject());
  EXPECT_TRUE(Map->AreLabelsDirty());
  EXPECT_DOUBLE_EQ(label->GetPosition()->GetPoint().X, 6);
  EXPECT_DOUBLE_EQ(label->GetPosition()->GetPoint().Y, 4);
  label->SetSelected(false);
  EXPECT_EQ(handles->Count(), 0);
  Scene.SetModelObject(nullptr);
}

TEST_F(PolGraphic2D, TheGraphicShowsItsRowsPropertiesAndNoneUnbound) {
  TkvPropertySet bound;
  Add("PolRoom", Square(0, 0, 2))->GetGraphic()->CreateProperties(&bound);
  for (const char* key : {"pol_z", "pol_ul_z", "pol_height"}) EXPECT_NE(bound.FindByKey(QString::fromLatin1(key)), nullptr) << key;
  // A graphic without a row has nothing to show: the property set stays empty and the call must
  // not fail. The room above has a row, and its three keys come from there.
  auto* loose = KvNewGraphic<TkvPolRoomGraphic>(nullptr);
  TkvPropertySet none;
  loose->CreateProperties(&none);
  EXPECT_EQ(none.GetCount(), 0);
  TkvGraphicObject::Free(loose);
}

// ---------------------------------------------------------------- bounds and floors

TEST_F(PolGraphic2D, BoundsReachUpByTheRowsHeightAndAroundADetector) {
  auto* vent = static_cast<TkvPolVentilation*>(Add("PolVentVert", {{0, 0, 1}, {4, 0, 1}}));
  vent->SetVerticalHeight(0.7);
  auto* wall = static_cast<TkvPolWall*>(Add("PolWallVert", {{0, 0, 2}, {4, 0, 2}}));
  wall->SetHeight(2.5);
  TkvPolDBGItem* sensor = Add("PolSensor", {{5, 6, 3}});
  struct {
    const char* what;
    TkvPolDBGItem* row;
    TPoint3 min, max;
  } const cases[] = {
      {"vertical ventilation", vent, {0, 0, 1}, {4, 0, 1.7}},
      {"vertical obstacle", wall, {0, 0, 2}, {4, 0, 4.5}},
      {"detector", sensor, {4.85, 5.85, 3}, {5.15, 6.15, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TkvBounds& bounds = c.row->GetGraphic()->GetBounds();
    EXPECT_NEAR(bounds.Min.X, c.min.X, 1e-12);
    EXPECT_NEAR(bounds.Min.Y, c.min.Y, 1e-12);
    EXPECT_NEAR(bounds.Min.Z, c.min.Z, 1e-12);
    EXPECT_NEAR(bounds.Max.X, c.max.X, 1e-12);
    EXPECT_NEAR(bounds.Max.Y, c.max.Y, 1e-12);
    EXPECT_NEAR(bounds.Max.Z, c.max.Z, 1e-12);
  }
}

TEST_F(PolGraphic2D, DrawnFloorsCountForDrawingButNotForPicking) {
  auto* ground = static_cast<TkvPolLayer*>(Map->GetFloors()->AddItem());
  ground->SetLevel(0);
  auto* upper = static_cast<TkvPolLayer*>(Map->GetFloors()->AddItem());
  upper->SetLevel(3);
  // The low room spans z 0 to 2 and lies on the ground floor, the high one spans 3 to 5 and lies
  // on the upper floor. With the upper floor current, the low room can be seen only because the
  // ground floor is among its drawn floors.
  TkvGraphicObject* low = Add("PolRoom", Square(0, 0, 2), 2)->GetGraphic();
  TkvGraphicObject* high = Add("PolRoom", {{0, 0, 3}, {2, 0, 3}, {2, 2, 3}, {0, 2, 3}}, 2)->GetGraphic();
  Map->GetFloors()->SetCurrent(upper);
  upper->AddDrawnFloor(ground);
  // The rectangle takes in both rooms in x and y, so a miss can come only from the floor filter
  // and not from the place clicked.
  const TRect2 all(-1, -1, 3, 3);
  struct {
    TkvGraphicObject* graphic;
    bool drawn, hit;
  } const cases[] = {{low, true, false}, {high, true, true}};
  for (const auto& c : cases) {
    DrawAlone(c.graphic);
    EXPECT_EQ(Scene.Count(QStringLiteral("Begin")) > 0, c.drawn);
    EXPECT_EQ(c.graphic->HitTestRect(all, false), c.hit);
  }
  upper->RemoveDrawnFloor(ground);
  DrawAlone(low);
  EXPECT_EQ(Scene.Count(QStringLiteral("Begin")), 0);
}

// ---------------------------------------------------------------- drawing

// The primitives of one kind drawn last.
std::vector<kvscenetest::RecordedPrimitive> Of(const PlanScene& scene, qint32 kind) {
  // The copies keep the order of drawing. The sign test below relies on that when it takes the
  // last lines and the last loop as parts of the sign.
  std::vector<kvscenetest::RecordedPrimitive> found;
  for (const auto& p : scene.Primitives)
    if (p.Kind == kind) found.push_back(p);
  return found;
}

TEST_F(PolGraphic2D, HatchingIsDrawnInsteadOfTheFillExceptWhilePicking) {
  TkvGraphicObject* plot = Add("PolPlot", Square(0, 0, 2))->GetGraphic();
  struct {
    const char* what;
    bool selected, picking;
    bool hatched, filled, dashed;
  } const cases[] = {
      {"plain", false, false, true, false, false},
      {"selected", true, false, true, false, true},
      {"picking", false, true, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    plot->SetSelected(c.selected);
    // While picking, the plot is filled and has no hatching, so a click between two hatch lines
    // still finds it.
    DrawAlone(plot, c.picking);
    EXPECT_EQ(!Of(Scene, kvpLines).empty(), c.hatched);
    EXPECT_EQ(!Of(Scene, kvpTriangles).empty(), c.filled);
    // The dash pattern has to be set twice, for the hatching and for the outline. The last pattern
    // in the log must be ffff, a solid line, or what is drawn next would come out dashed too.
    const int dashes = Scene.Count(QStringLiteral("SetLineStipple 000f0f 1"));
    EXPECT_EQ(dashes, c.dashed ? 2 : 0) << "the hatching and the outline";
    if (c.dashed) {
      EXPECT_EQ(Scene.Log.filter(QStringLiteral("SetLineStipple")).last(), "SetLineStipple 00ffff 1");
    }
  }
}

TEST_F(PolGraphic2D, OutlinesTakeThePensWidthAndASelectedOneIsDashed) {
  TkvGraphicObject* wall = Add("PolWallVert", {{0, 0, 0}, {4, 0, 0}})->GetGraphic();
  for (bool selected : {false, true}) {
    SCOPED_TRACE(selected);
    wall->SetSelected(selected);
    DrawAlone(wall);
    EXPECT_TRUE(Scene.Log.contains(QStringLiteral("SetLineWidth 3")));
    EXPECT_EQ(Scene.Log.contains(QStringLiteral("SetLineStipple 000f0f 1")), selected);
    // This holds for the unselected wall as well, so a drawing ends with the solid pattern whether
    // or not it used the dashes.
    EXPECT_EQ(Scene.Log.filter(QStringLiteral("SetLineStipple")).last(), "SetLineStipple 00ffff 1");
  }
}

TEST_F(PolGraphic2D, TheFirePointIsAStaffWithAFlag) {
  Scene.ClearLog();
  // With sizes 2 and 4 at (1, 2, 3) the foot reaches 1 to each side of x = 1, the staff rises by 2
  // to y = 4, and the flag hangs from its top, 3 wide and 1 high. The symbol lies flat in the
  // plan: z stays 3 throughout.
  KvPolDrawFirePoint(&Scene, TPoint3(1, 2, 3), 2, 4);
  ASSERT_EQ(Scene.Primitives.size(), 3u);
  const std::vector<TPoint3> foot{{0, 2, 3}, {2, 2, 3}}, staff{{1, 2, 3}, {1, 4, 3}},
      flag{{1, 4, 3}, {4, 4, 3}, {4, 3, 3}, {1, 3, 3}};
  EXPECT_EQ(Scene.Primitives[0].Vertices, foot);
  EXPECT_EQ(Scene.Primitives[1].Vertices, staff);
  EXPECT_EQ(Scene.Primitives[2].Kind, kvpPolygon);
  EXPECT_EQ(Scene.Primitives[2].Vertices, flag);
  EXPECT_TRUE(Scene.Log.contains(QStringLiteral("SetPenColor 0000ff 255")));
  EXPECT_TRUE(Scene.Log.contains(QStringLiteral("SetBrushColor 0000ff 255")));
  // A zero in either size draws nothing at all, not even the foot or the staff alone, and a null
  // scene is simply passed over.
  for (auto sizes : {std::pair{0.0, 4.0}, std::pair{2.0, 0.0}}) {
    Scene.ClearLog();
    KvPolDrawFirePoint(&Scene, TPoint3(1, 2, 3), sizes.first, sizes.second);
    KvPolDrawFirePoint(nullptr, TPoint3(), 1, 1);
    EXPECT_TRUE(Scene.Primitives.empty());
  }
  // the fire plane draws it at its fire point with the settings' size
  TkvGraphicObject* graphic = Map->CreateObject({QStringLiteral("PolFirePlane")});
  graphic->GetPoints()->AddXYZ(0, 0, 0);
  graphic->GetPoints()->AddXYZ(4, 0, 0);
  graphic->GetPoints()->AddXYZ(4, 4, 0);
  // The fire point is kept by the map's fire plane row and not by the graphic. At size 1 the staff
  // ends at y = 3, and the flag runs to x = 2.75 and down to 2.5. The outline makes no polygon
  // primitive, so the flag is the only one found.
  Map->GetFirePlane()->FirePoint = TPoint3(2, 2, 0);
  Settings.Values.FirePointSize = 1;
  Apply();
  DrawAlone(graphic);
  const std::vector<TPoint3> scaled{{2, 3, 0}, {2.75, 3, 0}, {2.75, 2.5, 0}, {2, 2.5, 0}};
  ASSERT_EQ(Of(Scene, kvpPolygon).size(), 1u);
  EXPECT_EQ(Of(Scene, kvpPolygon)[0].Vertices, scaled);
}

TEST_F(PolGraphic2D, TheVentilationSignIsACrossOrAnInnerCircle) {
  struct {
    const char* what;
    int32_t type, face;
    const char* pen;
    bool cross;
  } const cases[] = {
      {"supply on the floor face", 1, 0, "SetPenColor 008000 255", true},
      {"supply upwards", 1, 1, "SetPenColor 008000 255", false},
      {"exhaust on the floor face", 2, 0, "SetPenColor 0000ff 255", false},
      {"exhaust upwards", 2, 1, "SetPenColor 0000ff 255", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The square runs from (10, 4) to (14, 8), which puts the sign's centre at (12, 6), and a
    // scale of 1 gives the sign's circle a radius of 1. The type alone picks the pen, while type
    // and face together choose between cross and inner circle.
    auto* vent = static_cast<TkvPolVentilation*>(Add("PolVentHoriz", Square(10, 4, 4)));
    vent->SetTypeID(c.type);
    vent->SetOperatingFace(c.face);
    Settings.Values.VentSignScale = 1;
    Apply(vent->GetGraphic());
    DrawAlone(vent->GetGraphic());
    EXPECT_TRUE(Scene.Log.contains(QString::fromLatin1(c.pen)));
    // the outline's loop, the sign's circle and either the inner circle or two diameters
    const auto loops = Of(Scene, kvpLineLoop);
    const auto lines = Of(Scene, kvpLines);
    ASSERT_EQ(loops.size(), c.cross ? 2u : 3u);
    // Hatching is made of kvpLines as well, so the two diameters are taken from the end of the
    // list, where the sign drawn after it puts them. Without a cross the range is empty and the
    // loop below has nothing to check.
    const std::vector<kvscenetest::RecordedPrimitive> diameters(lines.end() - (c.cross ? 2 : 0), lines.end());
    for (const auto& d : diameters) {
      ASSERT_EQ(d.Vertices.size(), 2u);
      EXPECT_NEAR(d.Vertices[0].DistanceTo(TPoint3(12, 6, 0)), 1, 1e-12);
      EXPECT_NEAR(std::fabs(d.Vertices[0].X - 12), std::sqrt(0.5), 1e-12) << "at 45 degrees";
    }
    if (!c.cross) {
      EXPECT_NEAR(loops.back().Vertices.front().DistanceTo(TPoint3(12, 6, 0)), 0.25, 1e-9);
    }
  }
}

TEST_F(PolGraphic2D, DetectorsAreCirclesOrSquaresWithABlueFrameWhenSelected) {
  struct {
    const char* what;
    bool heat, selected, picking;
    qint32 symbol;
    bool frame;
  } const cases[] = {
      {"heat", true, false, false, kvpLineLoop, false},
      {"smoke", false, false, false, kvpLineLoop, false},
      {"smoke selected", false, true, false, kvpLineLoop, true},
      {"smoke picked", false, false, true, kvpQuads, false},
      {"heat picked", true, false, true, kvpTriangleFan, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto* sensor = static_cast<TkvPolSensor*>(Add("PolSensor", {{5, 5, 1}}));
    sensor->SetHeatSensor(c.heat);
    sensor->GetGraphic()->SetSelected(c.selected);
    DrawAlone(sensor->GetGraphic(), c.picking);
    ASSERT_FALSE(Scene.Primitives.empty());
    // The symbol comes first and the frame after it, so front() is the symbol in each case. The
    // last case is selected and picked at once and expects no frame: picking leaves it out, and a
    // click on the frame does not count as one on the detector.
    const auto& symbol = Scene.Primitives.front();
    EXPECT_EQ(symbol.Kind, c.symbol);
    if (!c.heat) {
      const std::vector<TPoint3> square{{4.85, 4.85, 1}, {5.15, 4.85, 1}, {5.15, 5.15, 1}, {4.85, 5.15, 1}};
      ASSERT_EQ(symbol.Vertices.size(), 4u);
      for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(symbol.Vertices[i].DistanceTo(square[i]), 0, 1e-12);
    } else {
      // This holds for the filled triangle fan too: its first vertex lies on the rim, 0.15 from
      // the centre, and not in the centre itself.
      EXPECT_NEAR(symbol.Vertices.front().DistanceTo(TPoint3(5, 5, 1)), 0.15, 1e-6);
    }
    EXPECT_TRUE(Scene.Log.contains(QStringLiteral("SetLineWidth 2")));
    EXPECT_EQ(Scene.Log.filter(QStringLiteral("SetLineWidth")).last(), "SetLineWidth 1");
    EXPECT_EQ(Scene.Log.contains(QStringLiteral("SetPenColor ff0000 255")), c.frame);
    if (c.frame) {
      // 4 pixels of 1/20 unit outside the symbol
      ASSERT_EQ(Scene.Primitives.size(), 2u);
      // The symbol reaches 0.15 from its centre and 4 pixels at 20 per unit add 0.2, so the frame
      // starts 0.35 to the left, at x = 4.65. Its distance is set in pixels, so in units it
      // depends on the zoom.
      EXPECT_NEAR(Scene.Primitives.back().Vertices.front().X, 5 - 0.35, 1e-12);
    }
  }
}

TEST_F(PolGraphic2D, ArrowsFollowTheDirectionsAndAreRebuiltAfterAScaleChange) {
  for (int32_t type : {1, 2}) {
    SCOPED_TRACE(type);
    auto* vent = static_cast<TkvPolVentilation*>(Add("PolVentVert", {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}}));
    vent->SetTypeID(type);
    auto* graphic = static_cast<TkvPolVerticalVentilationGraphic*>(vent->GetGraphic());
    for (double scale : {1.0, 2.0}) {
      Settings.Values.VentArrowScale = scale;
      Apply(graphic);
      // Applying the settings drops the arrows, and the next drawing makes one for each side of
      // the open line. Code that reads the arrows between these two steps finds none.
      EXPECT_EQ(graphic->GetArrows()->GetChildCount(), 0) << "rebuilt at the next draw";
      DrawAlone(graphic);
      ASSERT_EQ(graphic->GetArrows()->GetChildCount(), 2);
      const TkvArray<TPoint3>& directions = vent->GetDirections();
      const TPoint3 middles[] = {{2, 0, 0}, {4, 1.5, 0}};
      for (int i = 0; i < 2; ++i) {
        auto* arrow = static_cast<TkvArrow*>(graphic->GetArrows()->GetChild(i));
        EXPECT_DOUBLE_EQ(arrow->GetHeadWidth(), 0.15 * scale);
        EXPECT_DOUBLE_EQ(arrow->GetHeadLength(), 0.4 * scale);
        EXPECT_FALSE(arrow->HasOption(goClosed));
        EXPECT_EQ(arrow->GetPenColor(), type == 1 ? 0x8000u : 255u);
        // An arrow joins the middle of its side with a point one direction vector times the scale
        // away. For type 1 it starts at the side and points outwards along the direction, for type
        // 2 the two ends change places. For the second side at scale 2 the far end is (4, 1.5)
        // plus twice its direction.
        const TPoint3 tip = middles[i] + directions[i] * scale;
        EXPECT_EQ(arrow->GetStartPoint()->GetPoint(), type == 1 ? middles[i] : tip);
        EXPECT_EQ(arrow->GetEndPoint()->GetPoint(), type == 1 ? tip : middles[i]);
      }
    }
  }
}

TEST_F(PolGraphic2D, TheFloorLegendWritesTheFloorAndItsDrawnFloorsAtWindowPlaces) {
  auto* info = KvNewGraphic<TkvPolMapLayersInfo>(Map.get());
  DrawAlone(info);
  EXPECT_TRUE(Scene.Texts().isEmpty()) << "no current floor";
  auto* ground = static_cast<TkvPolLayer*>(Map->GetFloors()->AddItem());
  ground->SetName(QStringLiteral("Подвал"));
  auto* first = static_cast<TkvPolLayer*>(Map->GetFloors()->AddItem());
  first->SetName(QStringLiteral("Первый"));
  first->SetLevel(3);
  auto* second = static_cast<TkvPolLayer*>(Map->GetFloors()->AddItem());
  second->SetName(QStringLiteral("Второй"));
  second->SetLevel(6);
  Map->GetFloors()->SetCurrent(second);
  second->AddDrawnFloor(ground);
  second->AddDrawnFloor(first);
  DrawAlone(info);
  // The legend keeps its place in the window and not in the plan, so the expected positions are
  // given in pixels and turned into scene points here.
  const auto at = [&](int x, int y) { return Scene.ScreenToScenePoint(x, y); };
  // Builds a line in the form in which the scene logs a text. Heights are logged in scene units at
  // 20 pixels per unit, so the current floor's 12 pixels appear as 0.600 and the drawn floors' 10
  // as 0.500.
  const auto line = [&](const TPoint3& p, double pixels, const char* colour, const QString& name) {
    return QStringLiteral("Text %1 %2 %3 %4 %5")
        .arg(p.X, 0, 'f', 3)
        .arg(p.Y, 0, 'f', 3)
        .arg(pixels / 20, 0, 'f', 3)
        .arg(QLatin1String(colour), name);
  };
  EXPECT_EQ(Scene.Texts(), (QStringList{line(at(10, 15), 12, "ff0000", second->GetDisplayName()),
                                        line(at(20, 27), 10, "000000", ground->GetDisplayName()),
                                        line(at(20, 37), 10, "000000", first->GetDisplayName())}));
}

// ---------------------------------------------------------------- the record

class PolPlanRecord : public PolPlan {
protected:
  // The bare record of one object, as Paste takes it. Block below writes the same kind of
  // container with two integers in front of it, the form that ReadClipboardBlock takes, so the two
  // results can't be swapped.
  static QByteArray Record(TkvGraphicObject* graphic) {
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    KvgWriteContainer(&buffer, [&](TkvgStream& container) { graphic->WriteToFile(&container, nullptr, true); });
    return buffer.data();
  }
  // The pasted objects; raises as the paste does.
  std::vector<TkvGraphicObject*> Paste(const QByteArray& bytes) {
    // QBuffer needs a byte array it may change, so it gets a copy and the caller's bytes stay as
    // they are. The copy also has to live until the loading is done.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    std::vector<TkvGraphicObject*> list;
    Map->LoadObjectsFromStream(&buffer, &list);
    return list;
  }
  // The objects as the drawing's clipboard block.
  static QByteArray Block(const std::vector<TkvGraphicObject*>& objects) {
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    TkvgStreamHelper header(&buffer);
    header.WriteInt32(0);
    header.WriteInt32(-1);
    // The objects share one container and are written one after another behind the two integers,
    // so a block with seven objects still has a single header.
    KvgWriteContainer(&buffer, [&](TkvgStream& container) {
      for (TkvGraphicObject* object : objects) object->WriteToFile(&container, nullptr, true);
    });
    return buffer.data();
  }
  // With KV_FIELD_PLAN_FUZZ_CORPUS naming the fuzz target's corpus folder, the blocks are
  // stored there by name.
  static void StoreInCorpus(const std::vector<std::pair<QString, QByteArray>>& files) {
    const QString corpus = qEnvironmentVariable("KV_FIELD_PLAN_FUZZ_CORPUS");
    // Without the variable nothing is written, so an ordinary run leaves no files. With it the
    // folder must exist already, since QFile does not make one, and files of the same name are
    // overwritten. A failed ASSERT ends only this function, not the test that called it.
    if (corpus.isEmpty()) return;
    for (const auto& [file, data] : files) {
      QFile out(corpus + u'/' + file + QStringLiteral(".bin"));
      ASSERT_TRUE(out.open(QIODevice::WriteOnly));
      out.write(data);
    }
  }
  // Where the row's text begins (its UTF-16 count): the first "<?" or "<I" in the data.
  static qsizetype TextCountAt(const QByteArray& bytes) {
    // Looks for the four bytes of two UTF-16 characters, low byte first. It steps by single bytes
    // because the text may begin at an odd offset. The count is a 32-bit number just before the
    // text, hence i - 4, and callers that damage a record check that the result is above 0.
    for (qsizetype i = 0; i + 4 <= bytes.size(); i += 1)
      if (bytes[i] == '<' && bytes[i + 1] == 0 && (bytes[i + 2] == '?' || bytes[i + 2] == 'I') && bytes[i + 3] == 0)
        return i - 4;
    return -1;
  }
  // Overwrites four bytes in place, low byte first, and leaves the length as it is, so offsets
  // found earlier stay valid. The offset must have four bytes after it. data() gives the array its
  // own copy if it is shared, so the good record it was copied from is not touched.
  static void PutInt(QByteArray& bytes, qsizetype at, qint32 value) { qToLittleEndian(value, bytes.data() + at); }
  int RowCount() const {
    int n = 0;
    // Counts over the tables of all object kinds, so a row that lands in the wrong table or is
    // left behind after a failed paste shows up too.
    for (TkvPolMapTable* table : Map->GetObjectTables()) n += table->GetCount();
    return n;
  }
};

TEST_F(PolPlanRecord, APastedObjectIsANewRowWithItsFieldsPointsAndAFreshName) {
  auto* room = static_cast<TkvPolVolume*>(Add("PolRoom", Square(0, 0, 2), 7.5));
  room->SetName(QStringLiteral("Склад"));
  auto* vent = static_cast<TkvPolVentilation*>(Add("PolVentVert", {{0, 0, 0}, {4, 0, 0}}));
  vent->SetTypeID(1);
  vent->SetVerticalHeight(1.25);
  auto* sensor = static_cast<TkvPolSensor*>(Add("PolSensor", {{5, 5, 2}}));
  sensor->SetHeatSensor(true);
  auto* opening = static_cast<TkvPolEmbrasure*>(Add("PolEmbrasure", {{9.8, 4, 0}, {10.2, 4, 0}, {10.2, 6, 0}, {9.8, 6, 0}}));
  opening->SetAlwaysOpen(false);
  ASSERT_NE(opening->GetDoorSymbol(), nullptr);
  // Compares the fields that belong to the source's kind and takes the second row to be of the
  // same class, which the class key check before it stands for. A kind with no branch here gives
  // false, so a new source in the loop fails until its fields are added.
  const auto same = [](TkvDBItem* a, TkvDBItem* b) {
    if (auto* v = dynamic_cast<TkvPolVolume*>(a)) return v->GetHeight() == static_cast<TkvPolVolume*>(b)->GetHeight();
    if (auto* v = dynamic_cast<TkvPolVentilation*>(a)) {
      auto* w = static_cast<TkvPolVentilation*>(b);
      return v->GetTypeID() == w->GetTypeID() && v->GetVerticalHeight() == w->GetVerticalHeight() &&
             v->IsVertical() == w->IsVertical();
    }
    if (auto* v = dynamic_cast<TkvPolSensor*>(a)) return v->IsHeatSensor() == static_cast<TkvPolSensor*>(b)->IsHeatSensor();
    return false;
  };
  for (TkvPolDBGItem* source : std::vector<TkvPolDBGItem*>{room, vent, sensor, opening}) {
    SCOPED_TRACE(source->GetGraphic()->GetClassKey().toStdString());
    // The ID and the row count are taken before the paste, because the new row has to differ from
    // the one and add exactly one to the other.
    const QString id = source->GetID();
    const int rows = RowCount();
    const std::vector<TkvGraphicObject*> pasted = Paste(Record(source->GetGraphic()));
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(RowCount(), rows + 1);
    auto* graphic = dynamic_cast<TkvPolGraphic2D*>(pasted.front());
    ASSERT_NE(graphic, nullptr);
    EXPECT_EQ(graphic->GetClassKey(), source->GetGraphic()->GetClassKey());
    auto* row = dynamic_cast<TkvPolDBGItem*>(graphic->GetDBGItem());
    ASSERT_NE(row, nullptr);
    EXPECT_NE(row, source);
    EXPECT_TRUE(same(source, row));
    EXPECT_TRUE(row->HasState(TkvDBItem::isNew));
    EXPECT_NE(row->GetID(), id);
    // Compared in lower case, because names that differ only in the case of their letters count as
    // the same name.
    EXPECT_NE(row->GetName().toLower(), source->GetName().toLower());
    ASSERT_EQ(graphic->GetPointCount(), source->GetGraphic()->GetPointCount());
    for (int i = 0; i < graphic->GetPointCount(); ++i)
      EXPECT_EQ(graphic->GetPoint(i)->GetPoint(), source->GetGraphic()->GetPoint(i)->GetPoint());
    if (source == opening) {
      // The door is not a pasted object of its own, as the list holds a single entry. It travels
      // inside the opening's record and has to come back with both its points.
      TkvPolEmbrasureDoor* door = static_cast<TkvPolEmbrasure*>(row)->GetDoorSymbol();
      ASSERT_NE(door, nullptr);
      for (int i = 0; i < 2; ++i) EXPECT_EQ(door->GetPoint(i)->GetPoint(), opening->GetDoorSymbol()->GetPoint(i)->GetPoint());
    }
  }
}

TEST_F(PolPlanRecord, TheFirePlaneCarriesItsFirePoint) {
  TkvGraphicObject* graphic = Map->CreateObject({QStringLiteral("PolFirePlane")});
  for (const TPoint3& p : Square(0, 0, 4)) graphic->GetPoints()->AddXYZ(p.X, p.Y, p.Z);
  Map->GetFirePlane()->FirePoint = TPoint3(1.5, 2.5, 0);
  const QByteArray record = Record(graphic);
  // The point is cleared after the record is written, so the value checked below can only have
  // come out of the record.
  Map->GetFirePlane()->FirePoint = TPoint3();
  Paste(record);
  EXPECT_EQ(Map->GetFirePlane()->FirePoint, TPoint3(1.5, 2.5, 0));
  // and moves, turns and scales it with the outline
  TkvGraphicObject* plane = Map->GetFirePlane()->GetGraphic();
  // The offset takes the point from (1.5, 2.5) to (2.5, 3.5). The scaling then doubles its
  // distance from the origin, not from the outline's centre, and gives (5, 7).
  plane->Move(TPoint3(1, 1, 0), true);
  EXPECT_EQ(Map->GetFirePlane()->FirePoint, TPoint3(2.5, 3.5, 0));
  plane->Scale(TPoint3(2, 2, 1), true);
  EXPECT_EQ(Map->GetFirePlane()->FirePoint, TPoint3(5, 7, 0));
}

TEST_F(PolPlanRecord, AnUnreadableTextKeepsTheRowsValuesAndStillReadsThePoints) {
  auto* room = static_cast<TkvPolVolume*>(Add("PolRoom", Square(3, 3, 2), 7.5));
  const QByteArray good = Record(room->GetGraphic());
  const qsizetype at = TextCountAt(good);
  ASSERT_GT(at, 0);
  struct {
    const char* what;
    // The points stand before the text in the record, so none of these changes shifts them. That
    // is why the outline can still be read when the text can't.
    std::function<void(QByteArray&)> damage;
  } const cases[] = {
      {"empty", [&](QByteArray& b) { PutInt(b, at, 0); }},
      {"not XML", [&](QByteArray& b) { b[at + 4] = 'x'; }},
      {"another root", [&](QByteArray& b) {
         // The length is given because the literal holds zero bytes, at the first of which it
         // would otherwise end. Two bytes on from '<' stands the 'I', so the root becomes "Jtem":
         // still well-formed at its start, but not the name the row looks for.
         const qsizetype item = b.indexOf(QByteArray("<\0I\0t\0e\0m\0", 10));
         ASSERT_GT(item, 0);
         b[item + 2] = 'J';
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QByteArray bytes = good;
    c.damage(bytes);
    const std::vector<TkvGraphicObject*> pasted = Paste(bytes);
    ASSERT_EQ(pasted.size(), 1u);
    auto* row = static_cast<TkvPolVolume*>(static_cast<TkvPolGraphic2D*>(pasted.front())->GetDBGItem());
    // The source was 7.5 high, so 0 shows that nothing of the unreadable text was taken over,
    // while the third corner of the square, (5, 5), comes through.
    EXPECT_DOUBLE_EQ(row->GetHeight(), 0) << "a new row's";
    EXPECT_EQ(pasted.front()->GetPoint(2)->GetPoint(), TPoint3(5, 5, 0));
  }
}

TEST_F(PolPlanRecord, ADamagedRecordPastesNothing) {
  TkvPolDBGItem* room = Add("PolRoom", Square(3, 3, 2), 7.5);
  const QByteArray good = Record(room->GetGraphic());
  const qsizetype text = TextCountAt(good);
  ASSERT_GT(text, 0);
  // Four vertices of three doubles take 4 * 24 = 96 bytes, and 10 more bytes lie between this
  // offset and the text count. The assert proves the sum by finding the vertex count, 4, two bytes
  // in: if the record's layout changes, the test stops here and does not damage some other field.
  const qsizetype vertices = text - 10 - 4 * 24;
  ASSERT_EQ(qFromLittleEndian<qint32>(good.constData() + vertices + 2), 4);
  struct {
    const char* what;
    qsizetype at;
    // Doubled to bytes, 0x3FFFFFFF still fits a signed 32-bit number, so a check against the data
    // that is left has to refuse it. 1 << 28 vertices of 24 bytes come to about 6.4 thousand
    // million, which 32 bits no longer hold.
    qint32 value;
  } const cases[] = {
      {"a text longer than the record", text, 0x3FFFFFFF},
      {"a text one unit too long", text, qFromLittleEndian<qint32>(good.constData() + text) + 1000},
      {"a negative text length", text, -2},
      {"more vertices than the record", vertices + 2, 1 << 28},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QByteArray bytes = good;
    PutInt(bytes, c.at, c.value);
    // Both counts are taken before the paste, as an object has two traces: a graphic in the rooms
    // layer and a row in a table. After the error neither may be left, however far the reading
    // got.
    const int rows = RowCount();
    const int objects = Map->GetRoomsLayer()->GetChildCount();
    EXPECT_THROW(Paste(bytes), Exception);
    EXPECT_EQ(Map->GetRoomsLayer()->GetChildCount(), objects);
    EXPECT_EQ(RowCount(), rows);
  }
}

// A horizontal wall's or ventilation's record whose row text says "vertical" (a damaged
// block): the row would make a graphic of the other class in place of the one still reading
// it. Mended: the paste read on in the freed graphic; now it pastes nothing.
TEST_F(PolPlanRecord, ARecordWhoseRowAsksForTheOtherKindPastesNothing) {
  const QByteArray element = QByteArray("<is_vertical>");
  const auto utf16 = [](const QByteArray& latin) {
    QByteArray out;
    // A zero byte after each character gives UTF-16 with the low byte first, which is enough for
    // the plain letters of the tags sought here.
    for (char c : latin) out.append(c).append('\0');
    return out;
  };
  std::vector<std::pair<QString, QByteArray>> files;
  for (const char* kind : {"PolWallHoriz", "PolVentHoriz"}) {
    SCOPED_TRACE(kind);
    QByteArray block = Block({Add(kind, Square(3, 3, 2))->GetGraphic()});
    // the flag's value turned, padded with a blank to the same length
    const qsizetype from = block.indexOf(utf16(element));
    ASSERT_GT(from, 0);
    const qsizetype to = block.indexOf(utf16("</is_vertical>"), from);
    ASSERT_GT(to, from);
    // The value is what stands between the two tags. The opening tag has 13 characters: with "0"
    // the distance between the tags is 28 bytes, or 14 characters, and 14 - 13 leaves 1.
    const QString value = QString::fromUtf16(reinterpret_cast<const char16_t*>(block.constData() + from) + element.size(),
                                             (to - from) / 2 - element.size());
    // The replacement must be as long as what it replaces, or the text count in front of it would
    // be wrong and the paste would fail for another reason. "false" with its 14-character closing
    // tag makes 19, and so does "true" with the tag and a blank. Another spelling gives an empty
    // string and stops at the assert.
    const QByteArray turned = value == "0" ? "1</is_vertical>" : value.compare("false", Qt::CaseInsensitive) == 0 ? "true</is_vertical> " : "";
    ASSERT_FALSE(turned.isEmpty()) << value.toStdString();
    block.replace(from + 2 * element.size(), 2 * (value.size() + 14), utf16(turned));
    const int rows = RowCount();
    const int objects = Map->GetObjectTables().size();
    std::vector<TkvGraphicObject*> pasted;
    // The error has to come before anything is handed over: the list stays empty and no row is
    // added, although the record is whole apart from the flag.
    EXPECT_THROW(Map->ReadClipboardBlock(block, &pasted, nullptr), Exception);
    EXPECT_TRUE(pasted.empty());
    EXPECT_EQ(RowCount(), rows);
    EXPECT_EQ(int(Map->GetObjectTables().size()), objects);
    files.push_back({QString::fromLatin1(kind).toLower() + QStringLiteral("_turned_vertical"), block});
  }
  StoreInCorpus(files);
}

// The clipboard blocks the fuzz target starts from: with KV_FIELD_PLAN_FUZZ_CORPUS naming
// its corpus folder they are stored there, with a cut copy and one whose text is too long.
TEST_F(PolPlanRecord, ClipboardBlocksOfEveryKindPasteBack) {
  auto* opening = static_cast<TkvPolEmbrasure*>(Add("PolEmbrasure", {{9.8, 4, 0}, {10.2, 4, 0}, {10.2, 6, 0}, {9.8, 6, 0}}));
  opening->SetAlwaysOpen(false);
  TkvGraphicObject* plane = Map->CreateObject({QStringLiteral("PolFirePlane")});
  for (const TPoint3& p : Square(0, 0, 4)) plane->GetPoints()->AddXYZ(p.X, p.Y, p.Z);
  Map->GetFirePlane()->FirePoint = TPoint3(1, 1, 0);
  // The first three blocks hold one object each, the last one seven of different kinds, so reading
  // has to find the start of each next record within one container.
  const std::vector<std::pair<QString, std::vector<TkvGraphicObject*>>> blocks = {
      {QStringLiteral("room"), {Add("PolRoom", Square(0, 0, 2), 3)->GetGraphic()}},
      {QStringLiteral("opening_door"), {opening->GetGraphic()}},
      {QStringLiteral("fire_plane"), {plane}},
      {QStringLiteral("kinds"),
       {Add("PolPlot", Square(0, 0, 1))->GetGraphic(), Add("PolVentHoriz", Square(2, 0, 1))->GetGraphic(),
        Add("PolVentVert", {{0, 0, 0}, {3, 0, 0}})->GetGraphic(), Add("PolSensor", {{1, 1, 1}})->GetGraphic(),
        Add("PolWallHoriz", Square(4, 0, 1))->GetGraphic(), Add("PolWallVert", {{0, 5, 0}, {3, 5, 0}})->GetGraphic(),
        Add("PolRemVolume", Square(6, 0, 1), 1)->GetGraphic()}},
  };
  std::vector<std::pair<QString, QByteArray>> files;
  for (const auto& [name, objects] : blocks) {
    SCOPED_TRACE(name.toStdString());
    const QByteArray block = Block(objects);
    std::vector<TkvGraphicObject*> pasted;
    EXPECT_TRUE(Map->ReadClipboardBlock(block, &pasted, nullptr));
    EXPECT_EQ(pasted.size(), objects.size());
    QByteArray huge = block;
    // Only the whole block is pasted in this test. This copy and the one cut to two thirds are
    // just gathered for storing. As a count of UTF-16 units the number fits 32 bits, but its size
    // in bytes does not fit a signed one.
    PutInt(huge, TextCountAt(huge), 0x7FFFFFF0);
    files.push_back({name, block});
    files.push_back({name + QStringLiteral("_cut"), block.left(block.size() * 2 / 3)});
    files.push_back({name + QStringLiteral("_huge_text"), huge});
  }
  StoreInCorpus(files);
}

}  // namespace polgraphic2d_test
