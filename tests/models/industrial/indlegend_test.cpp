// The plan's legend: its fixed list of kinds, the rows it shows for what the plan holds,
// the settings record it travels with; and the safe-radius zones of an equipment object.

#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>
#include <functional>
#include <initializer_list>

#include "graphics/objects/kv_lines.h"
#include "graphics/engine/kv_pens.h"
#include "graphics/engine/kv_weakref.h"
#include "models/industrial/kv_indequipment.h"
#include "models/industrial/kv_indkinds.h"
#include "models/industrial/kv_indlegend.h"
#include "models/industrial/kv_indmap.h"
#include "models/industrial/kv_indsituations.h"
#include "kv_indkinds_testutil.h"
#include "support/kv_test_errors.h"

namespace kv_indlegend_test {

// The sixteen state names in the order of the list.
const QStringList StateKeys = {
    "ResidentialArea", "Building",           "MeasuringPoint",     "Pipeline_gas",
    "Pipeline_liquid", "Pipeline_liquefied", "Pipeline_twophase",  "Reservoir_liquid",
    "Container_gas",   "Container_liquid",   "Container_liquefied", "Container_twophase",
    "Valves_gas",      "Valves_liquid",      "Valves_liquefied",   "Valves_twophase",
};

// Empty parts are dropped, so the line end that closes a record does not add an empty last entry.
QStringList Lines(const QString& record) { return record.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts); }

// Reads the rows as the last rebuild left them, so a test rebuilds the legend before asking.
QStringList RowCaptions(T_kv_Legend* legend) {
  QStringList captions;
  for (int i = 0; i < legend->Rows().Count(); ++i) captions << legend->Rows()[i]->Caption;
  return captions;
}

class IndLegendTest : public kvindkindstest::TKindsPlanTest {
protected:
  // Asked from the plan each time, because clearing the plan replaces its legend and an older
  // pointer must not be used after that. The result is null if the plan's legend is missing or of
  // another class.
  T_kv_Legend* Legend() const { return dynamic_cast<T_kv_Legend*>(FPlan->GetLegend()); }

  template <class T>
  T* Place(double x, double y, int substanceKind = -1) {
    return kvindkindstest::PlaceOn<T>(FPlan, x, y, substanceKind);
  }
};

TEST_F(IndLegendTest, ANewLegendListsEveryKindAndSavesItsDefaults) {
  T_kv_Legend* legend = Legend();
  ASSERT_NE(legend, nullptr);
  EXPECT_EQ(legend->GetParent(), FPlan->FindLayer(QStringLiteral("legend")));
  EXPECT_EQ(legend->GetTypeCode(), 1100);
  EXPECT_EQ(legend->GetMode(), 0);
  // A new legend starts marked for building, so its rows are made before they are first shown.
  EXPECT_TRUE(legend->IsDirty());
  // selectable and movable, but a deleted or rotated selection leaves it
  EXPECT_FALSE(legend->HasOption(goDeletable));
  EXPECT_FALSE(legend->HasOption(goRotatable));
  EXPECT_TRUE(legend->HasOption(goMovable));
  EXPECT_EQ(legend->Types().Count(), 16);
  // Two spot checks that the list runs in the order of StateKeys: item 7 is Reservoir_liquid and
  // item 12 is Valves_gas. Other tests pick types by these positions.
  EXPECT_EQ(legend->Types()[7]->Caption, QStringLiteral("Резервуар с ЛВЖ/ГЖ"));
  EXPECT_EQ(legend->Types()[12]->Caption, QStringLiteral("ЗРА с газом"));

  // The whole record is compared, so the order of the names counts too: four settings first, then
  // the sixteen types, twenty lines in all.
  QStringList expected = {"Visible=TRUE", "Mode=0", "X=0", "Y=0"};
  for (const QString& key : StateKeys) expected << key + QStringLiteral("=TRUE");
  EXPECT_EQ(Lines(legend->SaveState()), expected);
}

TEST_F(IndLegendTest, AnEmptyRecordChangesNothing) {
  T_kv_Legend* legend = Legend();
  // Each setting is moved off its default first; otherwise a load that reset the legend would look
  // the same as one that did nothing.
  legend->SetVisible(false);
  legend->SetMode(1);
  legend->GetPosition()->SetXYZ(12.5, -3, 0);
  legend->Types()[8]->SetVisible(false);
  const QString before = legend->SaveState();
  legend->LoadState(QString());
  EXPECT_EQ(legend->SaveState(), before);
  EXPECT_FALSE(legend->GetVisible());
  EXPECT_EQ(legend->GetMode(), 1);
}

// A record with even one name counts as complete: whatever it leaves out goes back to its default.
// Only the empty record leaves the legend as it was.
TEST_F(IndLegendTest, MissingNamesTakeTheirDefaults) {
  T_kv_Legend* legend = Legend();
  legend->SetVisible(false);
  legend->GetPosition()->SetXYZ(12.5, -3, 0);
  // All types are hidden beforehand, so finding them visible afterwards shows that the load did
  // it.
  for (int i = 0; i < legend->Types().Count(); ++i) legend->Types()[i]->SetVisible(false);
  legend->LoadState(QStringLiteral("Mode=1"));
  EXPECT_TRUE(legend->GetVisible());
  EXPECT_EQ(legend->GetMode(), 1);
  EXPECT_EQ(legend->GetPosition()->GetX(), 0);
  EXPECT_EQ(legend->GetPosition()->GetY(), 0);
  for (int i = 0; i < legend->Types().Count(); ++i) EXPECT_TRUE(legend->Types()[i]->GetVisible()) << i;
}

TEST_F(IndLegendTest, ARecordComesBackAsSaved) {
  T_kv_Legend* legend = Legend();
  legend->SetVisible(false);
  legend->SetMode(1);
  legend->GetPosition()->SetXYZ(12.5, -3.25, 0);
  legend->Types()[3]->SetVisible(false);  // gas pipelines
  // The last type of the list, Valves_twophase, is hidden so that the closing line of the record
  // differs from its default as well.
  legend->Types()[15]->SetVisible(false);
  const QString record = legend->SaveState();
  EXPECT_TRUE(Lines(record).contains(QStringLiteral("Pipeline_gas=FALSE")));

  FPlan->Clear();  // a fresh legend
  T_kv_Legend* fresh = Legend();
  ASSERT_NE(fresh, nullptr);
  // The new legend must differ before the load, or the equality after it would prove nothing.
  EXPECT_NE(fresh->SaveState(), record);
  // An unknown name is passed over and not written back. It is appended with no line end before
  // it, so this also relies on the record closing its own last line: otherwise the value of
  // Valves_twophase would be spoiled and come back as TRUE.
  fresh->LoadState(record + QStringLiteral("Unknown=1\r\n"));
  EXPECT_EQ(fresh->SaveState(), record);
  EXPECT_FALSE(fresh->Types()[3]->GetVisible());
  EXPECT_TRUE(fresh->Types()[4]->GetVisible());
}

// A stored value that is not of its type (a damaged calculation row) takes the value it
// has when missing, and the others of the record still come: mended, the conversion error
// escaped and the plan's whole load was undone.
TEST_F(IndLegendTest, AValueNotOfItsTypeTakesItsDefault) {
  // The fields after Record are what the legend must answer after the load, whether a value was
  // read, was missing or could not be converted.
  struct TCase {
    const char* Name;
    QString Record;
    bool Visible;
    int Mode;
    double X, Y;
    bool Building;
  } cases[] = {
      {"a byte that is no UTF-8", QString::fromUtf8("Mode=1\r\nX=\xD9=\r\nY=7"), true, 1, 0, 7, true},
      {"a word for a number", "Visible=FALSE\r\nX=3\r\nY=left", false, 0, 3, 0, true},
      {"a word for a flag", "Visible=maybe\r\nMode=1\r\nBuilding=FALSE", true, 1, 0, 0, false},
      {"a word for the mode", "Mode=two\r\nX=2.5\r\nBuilding=sometimes", true, 0, 2.5, 0, true},
  };
  // In the second case X=3 is read, "left" is no number and gives 0, and the missing Mode and
  // Building give 0 and TRUE. The first case places its bad byte before Y=7 to show that the lines
  // after a bad value are still read.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    T_kv_Legend* legend = Legend();
    legend->SetVisible(!c.Visible);
    // Each setting starts at something the case does not expect: the other of modes 0 and 1, the
    // opposite flags, and -1 for both coordinates. A value left untouched by the load would
    // therefore fail.
    legend->SetMode(1 - c.Mode);
    legend->GetPosition()->SetXYZ(-1, -1, 0);
    legend->Types()[1]->SetVisible(!c.Building);
    EXPECT_EQ(kvtest::ErrorOf([&] { legend->LoadState(c.Record); }), QStringLiteral("<no error>"));
    EXPECT_EQ(legend->GetVisible(), c.Visible);
    EXPECT_EQ(legend->GetMode(), c.Mode);
    EXPECT_EQ(legend->GetPosition()->GetX(), c.X);
    EXPECT_EQ(legend->GetPosition()->GetY(), c.Y);
    EXPECT_EQ(legend->Types()[1]->GetVisible(), c.Building);
  }
}

TEST_F(IndLegendTest, ALegendNeedsAPlan) {
  EXPECT_EQ(kvtest::ErrorOf([] { KvNewGraphic<T_kv_Legend>(nullptr); }), kvsLegendNoPlan);
}

TEST_F(IndLegendTest, RowsFollowThePlansObjectsInOrderOfTheirFirstOfAKind) {
  T_kv_Legend* legend = Legend();
  // Rebuild answers whether there is anything to show, so an empty plan gives false in the
  // starting mode.
  EXPECT_FALSE(legend->Rebuild());  // nothing on the plan
  Place<T_kv_Pipeline>(0, 0, 1);
  Place<T_kv_Building>(5, 5);
  Place<T_kv_Pipeline>(9, 9, 1);
  // no type for a reservoir holding gas
  Place<T_kv_Reservoir>(1, 1, 1);
  EXPECT_TRUE(legend->Rebuild());
  // The two gas pipelines share one row. It comes before the buildings because a pipeline was
  // placed first, although the building stands earlier in the list of types.
  EXPECT_EQ(RowCaptions(legend), QStringList({"Трубопровод с газом", "Здания"}));

  // The building stays on the plan; hiding its type is enough to take the row away.
  legend->Types()[1]->SetVisible(false);  // buildings
  legend->Rebuild();
  EXPECT_EQ(RowCaptions(legend), QStringList({"Трубопровод с газом"}));
}

TEST_F(IndLegendTest, ModeOneShowsEveryVisibleType) {
  T_kv_Legend* legend = Legend();
  // The plan is empty here, so the sixteen rows can come only from the list of types and not from
  // objects.
  legend->SetMode(1);
  ASSERT_TRUE(legend->Rebuild());
  ASSERT_EQ(legend->Rows().Count(), 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(legend->Rows()[i]->Caption, legend->Types()[i]->Caption) << i;

  // Item 8 is Container_gas. Hidden types are left out in this mode too, which leaves 16 - 1 = 15
  // rows.
  legend->Types()[8]->SetVisible(false);
  legend->Rebuild();
  const QStringList captions = RowCaptions(legend);
  EXPECT_EQ(captions.size(), 15);
  EXPECT_FALSE(captions.contains(QStringLiteral("Ёмкость с газом")));
}

TEST_F(IndLegendTest, ChangesMarkTheLegendForRebuilding) {
  T_kv_Legend* legend = Legend();
  struct Case {
    const char* What;
    std::function<void()> Change;
  };
  // The first three cases share this object: the first places it, the second changes it and the
  // third frees it. The lambdas capture it by reference and depend on running in this order.
  T_kv_Building* building = nullptr;
  const Case cases[] = {
      {"an object added", [&] { building = Place<T_kv_Building>(0, 0); }},
      {"an object changed", [&] { building->SetCode(QStringLiteral("X")); }},
      {"an object removed", [&] { TkvGraphicObject::Free(building); }},
      {"the mode", [&] { legend->SetMode(1); }},
      {"a type hidden", [&] { legend->Types()[0]->SetVisible(false); }},
  };
  for (const Case& c : cases) {
    // Building takes the mark off, so each change is tried on a legend that is up to date and has
    // to set the mark by itself.
    legend->Build();
    ASSERT_FALSE(legend->IsDirty()) << c.What;
    c.Change();
    EXPECT_TRUE(legend->IsDirty()) << c.What;
  }
  // the same mode again is no change
  legend->Build();
  // The mode is already 1 from the fourth case above.
  legend->SetMode(1);
  EXPECT_FALSE(legend->IsDirty());
}

// --- safe-radius zones

// A pipeline of two vertices on the plan whose situations give these flame radii (NAN: unset).
T_kv_Pipeline* FlamePipeline(T_kv_IndastrialMap* plan, std::initializer_list<double> radii) {
  // The pipeline runs from (0, 0) to (10, 0) and is left on the plan; the caller frees it or
  // leaves it to the plan.
  T_kv_Pipeline* pipeline = kvindkindstest::PlaceOn<T_kv_Pipeline>(plan, 0, 0);
  pipeline->GetPoints()->AddXYZ(10, 0, 0);
  for (double radius : radii) {
    // Each radius adds a situation, an unset one too, so a NAN still makes a row that has no flame
    // radius. An empty list gives a pipeline without situations.
    auto* situation = static_cast<T_kv_Situation*>(pipeline->Situations()->AddItem());
    if (!std::isnan(radius)) situation->SafeRadiusFlame = radius;
  }
  return pipeline;
}

T_kv_SafeRadiusDisplay* DisplayOf(T_kv_IndastrialObject* object) {
  return dynamic_cast<T_kv_SafeRadiusDisplay*>(object->SafeRadiusDisplay());
}

TEST_F(IndLegendTest, AZoneRunsAtTheLargestRadiusOfTheSituations) {
  constexpr int flame = 4;
  struct Case {
    const char* What;
    std::initializer_list<double> Radii;
    double Radius;
  };
  // The smallest radius counted lies above 0.00005 and no higher than 0.0001, since the second
  // case drops one and keeps the other. Unset and negative radii are passed over as well, and 5e6
  // is cut to 1e6.
  const Case cases[] = {
      {"the largest", {12.5, 30, NAN}, 30},
      {"tiny values left out", {0.00005, 0.0001}, 0.0001},
      {"none given", {0.00005, NAN, -3}, 0},
      {"no situations", {}, 0},
      {"cut at a million", {5e6}, 1e6},
  };
  // The colour is set before any zone exists, so the zones made below must take their pen from the
  // plan's settings.
  FPlan->GetSafeRadiusSettings()->GetEntry(flame).Color = 0x123456;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    T_kv_Pipeline* pipeline = FlamePipeline(FPlan, c.Radii);
    T_kv_SafeRadiusDisplay* display = DisplayOf(pipeline);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->GetObject(), pipeline);
    EXPECT_EQ(display->ZoneRadius(flame), c.Radius);
    // NeedZone makes the zone if there is a radius for it and none exists yet; GetZone only looks.
    // With a radius of 0 both answer null.
    TkvPolyLineEx* zone = display->NeedZone(flame);
    if (c.Radius == 0) {
      EXPECT_EQ(zone, nullptr);
      EXPECT_EQ(display->GetZone(flame), nullptr);
    } else {
      ASSERT_NE(zone, nullptr);
      EXPECT_EQ(display->GetZone(flame), zone);
      EXPECT_EQ(display->NeedZone(flame), zone);  // kept
      // The zone is a line along the pipeline that reaches the radius to either side, so its width
      // is twice the radius: 30 gives 60.
      EXPECT_EQ(zone->GetWidth(), float(2 * c.Radius));
      EXPECT_EQ(zone->GetStartCap(), 1);
      EXPECT_EQ(zone->GetEndCap(), 1);
      ASSERT_NE(zone->GetPen(), nullptr);
      EXPECT_EQ(zone->GetPen()->GetColor(), 0x123456u);
      EXPECT_EQ(zone->GetBrush(), nullptr);  // an outline, not a filled band
      EXPECT_EQ(zone->GetPoints()->GetValues(), pipeline->GetPoints()->GetValues());
      EXPECT_EQ(zone->GetOwner(), display);
      EXPECT_EQ(zone->GetParent(), nullptr);
    }
    // The situations give a flame radius only, so the other eleven identifiers must stay at zero
    // and not borrow it.
    for (int other = 1; other <= 12; ++other) {
      if (other != flame) {
        EXPECT_EQ(display->ZoneRadius(other), 0) << other;
      }
    }
    TkvGraphicObject::Free(pipeline);
  }
}

TEST_F(IndLegendTest, ZonesGoWhenTheObjectMovesAndWithIt) {
  T_kv_Pipeline* pipeline = FlamePipeline(FPlan, {12.5});
  T_kv_SafeRadiusDisplay* display = DisplayOf(pipeline);
  TkvWeakRef<TkvGraphicObject> zone(display->NeedZone(4));
  ASSERT_TRUE(zone);
  // Moving a vertex drops the zone instead of adjusting it. The weak reference shows that the old
  // one is really gone, and the next NeedZone makes another from the present vertices.
  pipeline->GetPoints()->GetFirst()->SetXYZ(1, 1, 0);
  EXPECT_FALSE(zone) << "a moved object keeps a stale zone";
  EXPECT_EQ(display->GetZone(4), nullptr);
  ASSERT_NE(display->NeedZone(4), nullptr);
  EXPECT_EQ(display->GetZone(4)->GetPoints()->GetFirst()->GetX(), 1);

  // the object's clear keeps the display
  const TkvWeakRef<TkvGraphicObject> kept(display);
  // The reference is pointed at the new zone, since the one it held is gone. Clear must then free
  // this zone but keep the display that owned it.
  zone = display->GetZone(4);
  pipeline->Clear();
  EXPECT_TRUE(kept);
  EXPECT_FALSE(zone);
  EXPECT_EQ(pipeline->SafeRadiusDisplay(), display);

  zone = display->NeedZone(4);
  TkvGraphicObject::Free(pipeline);
  EXPECT_FALSE(kept);
  EXPECT_FALSE(zone);
}

// Each case changes the situations behind zones already drawn; the next draw shows the
// radii they give now (0: no zone).
TEST_F(IndLegendTest, TheNextDrawShowsTheZonesOfTheSituationsAsEdited) {
  constexpr int flame = 4;
  constexpr int splinters = 5;
  // as the equipment editor saves: its copy of the rows, edited, put back over the object's
  const auto editorSaves = [](const std::function<void(T_kv_Situation*)>& edit) {
    return [edit](T_kv_SituationsTable* situations) {
      const auto copy = TkvTable::Create<T_kv_SituationsTable>();
      copy->CopyFrom(situations, false);
      edit(copy->GetSituation(0));
      situations->CopyFrom(copy.get(), false);
    };
  };
  struct Case {
    const char* What;
    std::function<void(T_kv_SituationsTable*)> Edit;
    double Flame;
    double Splinters;
  };
  // Each case starts from one situation with a flame radius of 12.5 and none for splinters. Adding
  // a situation with splinters 7 therefore leaves the flame at 12.5, while removing the only
  // situation takes both to 0.
  const Case cases[] = {
      {"a radius edited in the editor", editorSaves([](T_kv_Situation* s) { s->SafeRadiusFlame = 20; }), 20, 0},
      {"a radius given where none was", editorSaves([](T_kv_Situation* s) { s->SafeRadiusSplinters = 6; }), 12.5, 6},
      {"a radius taken away in the editor", editorSaves([](T_kv_Situation* s) { s->SafeRadiusFlame.SetNull(); }), 0, 0},
      {"a row changed and signalled",
       [](T_kv_SituationsTable* situations) {
         T_kv_Situation* situation = situations->GetSituation(0);
         situation->SafeRadiusFlame = 3;
         situation->SafeRadiusSplinters = 4;
         // One signal after both assignments has to cover the two radii.
         situation->Changed();
       },
       3, 4},
      {"a situation added",
       [](T_kv_SituationsTable* situations) {
         static_cast<T_kv_Situation*>(situations->AddItem())->SafeRadiusSplinters = 7;
       },
       12.5, 7},
      {"the situation removed",
       [](T_kv_SituationsTable* situations) {
         situations->DeleteItemEx(situations->GetItem(0), TkvTable::dmFree, true, TkvTable::cmNoAsk);
       },
       0, 0},
      {"the situations cleared", [](T_kv_SituationsTable* situations) { situations->Clear(); }, 0, 0},
  };
  kvtest::TQuietSurface surface;
  kvtest::TQuietScene scene;
  scene.SetDC(&surface);
  scene.SetViewportSize(400, 400);
  // With all radii displayed, flame and splinter zones can both appear; the splinter checks depend
  // on it.
  FPlan->GetSafeRadiusSettings()->SetDisplayedRadius(T_kv_SafeRadiusSettings::kAll);
  const auto drawnRadius = [](T_kv_SafeRadiusDisplay* display, int identifier) {
    // GetZone does not make a missing zone, so this reads only what the last drawing left. The
    // width is halved to get the radius back.
    const TkvPolyLineEx* zone = display->GetZone(identifier);
    return zone ? double(zone->GetWidth()) / 2 : 0.0;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    T_kv_Pipeline* pipeline = FlamePipeline(FPlan, {12.5});
    T_kv_SafeRadiusDisplay* display = DisplayOf(pipeline);
    display->Draw(&scene);
    // The zone has to exist before the edit, or a stale one could not be told from a new one
    // afterwards.
    ASSERT_EQ(drawnRadius(display, flame), 12.5);
    ASSERT_EQ(drawnRadius(display, splinters), 0);
    c.Edit(pipeline->Situations());
    // Nothing asks the display to drop its zones between the edit and this drawing; it has to
    // notice the changed situations by itself.
    display->Draw(&scene);
    EXPECT_EQ(drawnRadius(display, flame), c.Flame);
    EXPECT_EQ(drawnRadius(display, splinters), c.Splinters);
    if (TkvPolyLineEx* zone = display->GetZone(flame))
      EXPECT_EQ(zone->GetPoints()->GetValues(), pipeline->GetPoints()->GetValues());
    TkvGraphicObject::Free(pipeline);
  }
}

TEST_F(IndLegendTest, ZonesExistOnlyForTheTwelveIdentifiers) {
  T_kv_Pipeline* pipeline = FlamePipeline(FPlan, {12.5});
  // 0 and 13 lie just outside the range of 1 to 12. For a wrong identifier NeedZone raises an
  // error, while GetZone quietly answers null.
  for (int identifier : {0, 13, -1, 255}) {
    EXPECT_EQ(kvtest::ErrorOf([&] { DisplayOf(pipeline)->NeedZone(identifier); }),
              QString::fromUtf8(kvIndErrSafeRadiusID))
        << identifier;
    EXPECT_EQ(DisplayOf(pipeline)->GetZone(identifier), nullptr);
  }
}

}  // namespace kv_indlegend_test
