// The seven kinds of site-plan object: what each answers and owns, how they number
// themselves on a plan, the circle objects' size, the reservoir's single substance and
// the pipeline's band.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "graphics/engine/kv_pens.h"
#include "graphics/engine/kv_weakref.h"
#include "graphics/objects/kv_arrow.h"
#include "graphics/objects/kv_lines.h"
#include "graphics/objects/kv_textobjects.h"
#include "kv_indkinds_testutil.h"
#include "models/industrial/kv_indequipment.h"
#include "models/industrial/kv_indfirerisk.h"
#include "models/industrial/kv_indinclusions.h"
#include "models/industrial/kv_indkinds.h"
#include "models/industrial/kv_indsituations.h"
#include "support/kv_test_errors.h"

namespace kv_indkinds_test {

using kvindkindstest::PlaceOn;
using TMaker = std::function<T_kv_IndastrialObject*()>;

// Expected answers for one kind. Make returns an object without a parent, so each caller must
// either free it or hand it to the plan, which takes it over.
struct TKindCase {
  const char* Class;
  TMaker Make;
  qint32 Code;
  const char* Key;
  const char* Caption;
  const char* DefaultCode;
  const char* DefaultName;
  // Outline and SizeText agree in each of the seven rows, yet they are checked apart: one against
  // IsOutline(), the other against whether GetSizeText() is null.
  bool Outline;
  bool SizeText;
  bool Equipment;  // substance, parameters, situations and the safe-radius display
  // 0 stands for a kind without a substance, 1 for gas and 2 for the liquid of a reservoir.
  int SubstanceKind;  // a new substance holds gas
};

// The list is built on the first call and shared by reference. The lambdas run only when a test
// calls Make, so building the list creates no graphic object.
const std::vector<TKindCase>& KindCases() {
  // The type codes skip 1003, and the key of a kind need not match its class: T_kv_RiskPoint
  // answers "MeasuringPoint". Layers are found by this key, so changing one here means the same
  // change in the kind itself.
  static const std::vector<TKindCase> cases = {
      {"T_kv_Building", [] { return KvNewGraphic<T_kv_Building>(); }, 1000, "Building", "Помещение", "П", "Помещение",
       true, true, false, 0},
      {"T_kv_ResidentialArea", [] { return KvNewGraphic<T_kv_ResidentialArea>(); }, 1001, "ResidentialArea",
       "Селитебная зона", "СЗ", "Селитебная зона", true, true, false, 0},
      {"T_kv_Pipeline", [] { return KvNewGraphic<T_kv_Pipeline>(); }, 1002, "Pipeline", "Трубопровод", "Т",
       "Трубопровод", true, true, true, 1},
      {"T_kv_Reservoir", [] { return CreateReservoir(); }, 1004, "Reservoir", "Резервуар", "Р", "Резервуар", false,
       false, true, 2},
      {"T_kv_Container", [] { return CreateContainer(); }, 1005, "Container", "Ёмкость", "ЁМК", "Ёмкость", false, false,
       true, 1},
      {"T_kv_RiskPoint", [] { return CreateRiskPoint(); }, 1006, "MeasuringPoint", "Точка риска", "ТР", "Точка риска",
       false, false, false, 0},
      {"T_kv_Valves", [] { return CreateValves(); }, 1007, "Valves", "Запорно-регулирующая арматура", "ЗРА",
       "Запорная арматура", false, false, true, 1},
  };
  return cases;
}

// What an object owns besides its rows: freed with it.
std::vector<TkvWeakRef<TkvGraphicObject>> OwnedParts(T_kv_IndastrialObject* object) {
  // Weak references turn empty when their object is destroyed, so the parts can still be asked
  // about after the object is freed. Plain pointers would dangle.
  std::vector<TkvWeakRef<TkvGraphicObject>> parts;
  for (int i = 0; i < object->GetOwnedCount(); ++i) parts.emplace_back(object->GetOwned(i));
  return parts;
}

using IndKindsTest = kvindkindstest::TKindsPlanTest;

// Each object is made outside the plan, so the test owns it and frees it at the end of its turn.
// That last step doubles as the ownership check.
TEST_F(IndKindsTest, EachKindAnswersItsCodesAndOwnsItsParts) {
  for (const TKindCase& c : KindCases()) {
    SCOPED_TRACE(c.Class);
    T_kv_IndastrialObject* object = c.Make();
    EXPECT_EQ(object->ClassName(), QString::fromUtf8(c.Class));
    EXPECT_EQ(object->GetParent(), nullptr);
    EXPECT_EQ(object->GetTypeCode(), c.Code);
    EXPECT_EQ(object->GetTypeKey(), QString::fromUtf8(c.Key));
    EXPECT_EQ(object->GetTypeCaption(), QString::fromUtf8(c.Caption));
    EXPECT_EQ(object->GetDefaultCode(), QString::fromUtf8(c.DefaultCode));
    EXPECT_EQ(object->GetDefaultName(), QString::fromUtf8(c.DefaultName));
    EXPECT_EQ(object->IsOutline(), c.Outline);
    // Comparing "is not null" with the flag lets one loop check both presence and absence: a
    // building must have a size text and a reservoir must have none.
    EXPECT_EQ(object->GetSizeText() != nullptr, c.SizeText);
    EXPECT_EQ(object->PrimarySubstance() != nullptr, c.Equipment);
    EXPECT_EQ(object->PrimaryParams() != nullptr, c.Equipment);
    EXPECT_EQ(object->Situations() != nullptr, c.Equipment);
    EXPECT_EQ(object->SafeRadiusDisplay() != nullptr, c.Equipment);
    // A second substance comes only with a two-phase first one, so no freshly made kind has it,
    // equipment or not.
    EXPECT_EQ(object->SecondarySubstance(), nullptr);
    EXPECT_EQ(object->GetSubstanceKind(), c.SubstanceKind);
    // Three kinds have no display and skip this block. The display is a child of its object,
    // unlike the circle and the band, which have an owner but no parent.
    if (TkvGraphicObject* display = object->SafeRadiusDisplay()) {
      EXPECT_EQ(display->GetParent(), object);
      EXPECT_TRUE(display->HasOption(goKeepOnClear));
      EXPECT_TRUE(display->HasOption(goService));  // never copied with the object
    }

    // the plan makes the kind from its type key in any letter case
    TkvGraphicObject* made = FPlan->CreateObjectForTypeKey(QString::fromUtf8(c.Key).toUpper());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->ClassName(), object->ClassName());
    TkvGraphicObject::Free(made);

    // The references have to be collected before Free, because GetOwned() needs a living object.
    const std::vector<TkvWeakRef<TkvGraphicObject>> parts = OwnedParts(object);
    // Without at least one part the loop below would check nothing and still pass.
    EXPECT_GE(parts.size(), 1u);
    TkvGraphicObject::Free(object);
    for (const auto& part : parts) EXPECT_FALSE(part) << "an owned part outlived its object";
  }
}

// An outline kind paints itself, while a circle kind paints through its circle. Painted therefore
// points at the object in the first two cases and at an owned part in the other two.
TEST_F(IndKindsTest, OutlinesAndCirclesTakeTheirColours) {
  struct Case {
    const char* What;
    TkvGraphicObject* Painted;
    bool Closed;
    quint32 Fill, Pen;
  };
  T_kv_Building* building = KvNewGraphic<T_kv_Building>(FPlan);
  T_kv_ResidentialArea* area = KvNewGraphic<T_kv_ResidentialArea>(FPlan);
  T_kv_RiskPoint* point = KvNewGraphic<T_kv_RiskPoint>(FPlan);
  T_kv_Valves* valves = KvNewGraphic<T_kv_Valves>(FPlan);
  // These are the colours as made, before any drawing. The valves start with 0x000000 here and
  // take the colour of their substance, 0xFF6A6A for gas, only when drawn.
  const Case cases[] = {
      {"building", building, true, 0xffcdff, 0x000000},
      {"residential area", area, true, 0x9BFFFF, 0x000000},
      {"risk point", point->GetCircle(), false, 0x0000FF, 0x000000},
      {"valves", valves->GetCircle(), false, 0x000000, 0x000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(c.Painted->HasOption(goClosed), c.Closed);
    ASSERT_NE(c.Painted->GetBrush(), nullptr);
    EXPECT_EQ(c.Painted->GetBrush()->GetColor(), c.Fill);
    ASSERT_NE(c.Painted->GetPen(), nullptr);
    EXPECT_EQ(c.Painted->GetPen()->GetColor(), c.Pen);
  }
  EXPECT_EQ(area->Population, 0.0);
  EXPECT_EQ(area->Density, 0.0);
  // An unset value is not the same as zero. A new area must start with a given zero, so IsNull()
  // is asked as well.
  EXPECT_FALSE(area->Density.IsNull());
}

TEST_F(IndKindsTest, SubstanceKindsHaveTheirColours) {
  // Kinds 2, 3 and 4 have colours of their own. Any other number tested, 0, 5 and -1 among them,
  // falls back to the colour of kind 1, so an out-of-range kind still gets a usable colour.
  const std::pair<int, quint32> cases[] = {
      {0, 0xFF6A6A}, {1, 0xFF6A6A}, {2, 0x00C000}, {3, 0x0080FF}, {4, 0x356A9F}, {5, 0xFF6A6A}, {-1, 0xFF6A6A},
  };
  for (const auto& [kind, color] : cases) EXPECT_EQ(SubstanceKindColor(kind), color) << kind;
}

TEST_F(IndKindsTest, KindsLandInTheirLayersAndNumberThemselves) {
  for (const TKindCase& c : KindCases()) {
    SCOPED_TRACE(c.Class);
    // An empty plan for each kind makes the numbering start afresh and keeps the object count at
    // the end independent of the kinds before.
    FPlan->Clear();
    T_kv_IndastrialObject* last = nullptr;
    for (int i = 0; i < 3; ++i) {
      last = c.Make();
      last->SetOwner(FPlan);
      last->EnsureFirstVertex()->SetXYZ(i, 2 * i, 0);
      // The object is given to the plan itself but ends up under the layer named by its type key,
      // so the plan passes it on. Its vertex is set first, so it joins with a position.
      last->SetParent(FPlan);
    }
    EXPECT_EQ(last->GetParent(), FPlan->FindLayer(QString::fromUtf8(c.Key)));
    // The third object gets number 3, joined to the code without a space and to the name with one:
    // a building becomes "П3" and "Помещение 3".
    EXPECT_EQ(last->GetCode(), QString::fromUtf8(c.DefaultCode) + QStringLiteral("3"));
    EXPECT_EQ(last->GetName(), QString::fromUtf8(c.DefaultName) + QStringLiteral(" 3"));
    ASSERT_NE(last->GetCodeText(), nullptr);
    EXPECT_EQ(last->GetCodeText()->GetParent(), FPlan->GetCodeLayer());

    // given codes and names stay
    T_kv_IndastrialObject* named = c.Make();
    named->SetOwner(FPlan);
    // Both are set before SetParent, so joining the plan, which gives numbers to the others, has
    // its chance to overwrite them and must not.
    named->SetCode(QStringLiteral("К-7"));
    named->SetName(QStringLiteral("Своё"));
    named->SetParent(FPlan);
    EXPECT_EQ(named->GetCode(), QStringLiteral("К-7"));
    EXPECT_EQ(named->GetName(), QStringLiteral("Своё"));
    // Three numbered objects and the named one. The code texts, which lie in the code layer, do
    // not add to this count.
    EXPECT_EQ(FPlan->GetObjectCount(), 4);
  }
}

// A tank stores its area, not its radius: the radius is worked out as the square root of area /
// pi, and setting a radius writes the area back.
TEST_F(IndKindsTest, TanksAreSizedByTheirArea) {
  struct Case {
    const char* What;
    std::function<T_kv_IndastrialCircleObject*()> Make;
    // Whether MaxSpillArea has its range check switched on. Both tanks start with the same limit
    // of 1e9, but only the reservoir has it checked.
    bool RangeCheck;
  };
  const Case cases[] = {
      {"reservoir", [] { return CreateReservoir(); }, true},
      {"container", [] { return CreateContainer(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    T_kv_IndastrialCircleObject* tank = c.Make();
    T_kv_EquipmentParams* params = tank->PrimaryParams();
    // Unit 0 measures the circle in plan units. Risk points and valves use unit 1, screen pixels.
    EXPECT_EQ(tank->GetCircle()->GetRadiusUnit(), 0);
    EXPECT_EQ(params->Area, 1.0);
    EXPECT_EQ(params->MaxSpillArea, 1e9);
    EXPECT_EQ(params->MaxSpillArea.RangeCheck(), c.RangeCheck);
    // The starting area of 1 gives sqrt(1 / 3.14159) = 0.5642.
    EXPECT_NEAR(tank->GetRadius(), 0.5642, 5e-5);

    tank->SetRadius(2);
    // A radius of 2 gives an area of pi * 2 * 2, about 12.566, and the next line takes it back to
    // 2.
    EXPECT_NEAR(params->Area.Value(), 4 * std::numbers::pi, 1e-12);
    EXPECT_NEAR(tank->GetRadius(), 2, 1e-12);
    EXPECT_EQ(tank->GetCircle()->GetRadius(), 1);  // the circle takes its radius at drawing

    // the bounds reach the radius around the first vertex
    tank->EnsureFirstVertex()->SetXYZ(10, 20, 0);
    // This far vertex must not widen the bounds. Were it counted, Max.Y would be at least 50
    // instead of 20 + 2 = 22.
    tank->GetPoints()->AddXYZ(50, 50, 0);
    const TkvBounds& bounds = tank->GetBounds();
    EXPECT_NEAR(bounds.Min.X, 8, 1e-9);
    EXPECT_NEAR(bounds.Max.Y, 22, 1e-9);

    // An empty tank answers a radius of exactly zero. Only drawing gives it a visible minimum of
    // two pixels, as the drawing test at the end of this file checks.
    params->Area = 0.0;
    EXPECT_EQ(tank->GetRadius(), 0);
    TkvGraphicObject::Free(tank);
  }
}

// Here the circle itself holds the radius, in pixels, and the area has no part in it. This is the
// opposite of the tanks above.
TEST_F(IndKindsTest, PointsAndValvesKeepAScreenSizedCircle) {
  struct Case {
    const char* What;
    std::function<T_kv_IndastrialCircleObject*()> Make;
  };
  const Case cases[] = {
      {"risk point", [] { return CreateRiskPoint(); }},
      {"valves", [] { return CreateValves(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    T_kv_IndastrialCircleObject* object = c.Make();
    TkvCircle* circle = object->GetCircle();
    EXPECT_EQ(circle->GetRadiusUnit(), 1);
    EXPECT_EQ(object->GetRadius(), 3);
    // A risk point has no equipment parameters, so its area is an unset value that is not used
    // later. For valves the area is remembered to show that SetRadius leaves it alone.
    const kvDouble area = object->PrimaryParams() ? object->PrimaryParams()->Area : kvDouble();
    object->SetRadius(5);
    // The new radius reaches the circle at once, while a tank's circle waits for the next drawing.
    EXPECT_EQ(circle->GetRadius(), 5);
    if (object->PrimaryParams()) {
      EXPECT_EQ(object->PrimaryParams()->Area, area);
    }

    // pixels count as drawing units in the bounds
    object->EnsureFirstVertex()->SetXYZ(1, 1, 0);
    // The vertex at 1 plus the radius of 5 gives 6, with no scene needed to convert pixels.
    EXPECT_NEAR(object->GetBounds().Max.X, 6, 1e-9);
    TkvGraphicObject::Free(object);
  }
  T_kv_Valves* valves = CreateValves();
  EXPECT_EQ(valves->PrimaryParams()->Length, 0.0);
  EXPECT_FALSE(valves->PrimaryParams()->Length.IsNull());
  TkvGraphicObject::Free(valves);
}

// The circle and the band hang on their object by ownership alone, with no parent. Clear takes the
// vertices away and must leave them; only freeing the object ends them.
TEST_F(IndKindsTest, TheCircleAndTheBandAreOwnedAndOutliveAClear) {
  T_kv_Reservoir* reservoir = PlaceOn<T_kv_Reservoir>(FPlan, 3, 4);
  T_kv_Pipeline* pipeline = PlaceOn<T_kv_Pipeline>(FPlan, 0, 0);
  pipeline->GetPoints()->AddXYZ(10, 0, 0);
  struct Case {
    const char* What;
    T_kv_IndastrialObject* Object;
    TkvGraphicObject* Part;
  };
  const Case cases[] = {
      {"circle", reservoir, reservoir->GetCircle()},
      {"band", pipeline, pipeline->GetBand()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(c.Part->GetOwner(), c.Object);
    EXPECT_EQ(c.Part->GetParent(), nullptr);
    // One weak reference serves both checks: it must still hold after Clear and be empty after
    // Free.
    const TkvWeakRef<TkvGraphicObject> part(c.Part);
    c.Object->Clear();
    EXPECT_TRUE(part);
    EXPECT_EQ(c.Object->GetPointCount(), 0);
    TkvGraphicObject::Free(c.Object);
    EXPECT_FALSE(part);
  }
}

TEST_F(IndKindsTest, AReservoirHoldsOneLiquidOnly) {
  T_kv_Reservoir* reservoir = CreateReservoir();
  EXPECT_EQ(reservoir->GetSubstanceKind(), kvCsLiquid);
  // The request is ignored without an error: both the second substance and its parameters stay
  // null.
  reservoir->SetSecondaryComponent(true);
  EXPECT_EQ(reservoir->SecondarySubstance(), nullptr);
  EXPECT_EQ(reservoir->SecondaryParams(), nullptr);

  // a two-phase source would give any other kind a second substance
  struct Case {
    const char* What;
    TMaker Make;
    bool Secondary;
  };
  const Case cases[] = {
      {"reservoir", [] { return CreateReservoir(); }, false},
      {"container", [] { return CreateContainer(); }, true},
      {"pipeline", [] { return KvNewGraphic<T_kv_Pipeline>(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    T_kv_IndastrialObject* source = c.Make();
    // The kind is written straight into the source's substance and the result is looked for on the
    // copy, so it is AssignGraphic that has to create the second substance and its parameters.
    source->PrimarySubstance()->IdCsType = kvCsTwoPhase;
    T_kv_IndastrialObject* copy = c.Make();
    copy->AssignGraphic(source);
    // The reservoir's copy takes over the two-phase kind as well. What it refuses is the second
    // substance, not the kind.
    EXPECT_EQ(copy->GetSubstanceKind(), kvCsTwoPhase);
    EXPECT_EQ(copy->SecondarySubstance() != nullptr, c.Secondary);
    EXPECT_EQ(copy->SecondaryParams() != nullptr, c.Secondary);
    TkvGraphicObject::Free(copy);
    TkvGraphicObject::Free(source);
  }
  TkvGraphicObject::Free(reservoir);
}

TEST_F(IndKindsTest, ACopiedBuildingTakesTheFireRiskInputs) {
  T_kv_Building* source = KvNewGraphic<T_kv_Building>();
  source->FireRisk()->TimeToBlock = 75.0;
  source->FireRisk()->EmergencyExits = true;
  T_kv_Building* copy = KvNewGraphic<T_kv_Building>();
  copy->AssignGraphic(source);
  EXPECT_EQ(copy->FireRisk()->TimeToBlock, 75.0);
  EXPECT_EQ(copy->FireRisk()->EmergencyExits, true);
  // Equal values could also come from two buildings sharing one set of inputs. Different addresses
  // show that the values were copied and that each building can be edited and freed alone.
  EXPECT_NE(copy->FireRisk(), source->FireRisk());
  // only from its own class
  T_kv_ResidentialArea* area = KvNewGraphic<T_kv_ResidentialArea>();
  // ErrorOf gives "<no error>" when nothing is thrown, so any error at all satisfies this check;
  // its wording is left open.
  EXPECT_NE(kvtest::ErrorOf([&] { copy->AssignGraphic(area); }), QStringLiteral("<no error>"));
  // The list type is spelled out because the three pointers have different types, and a plain
  // braced list could not settle on one.
  for (TkvGraphicObject* object : std::initializer_list<TkvGraphicObject*>{source, copy, area})
    TkvGraphicObject::Free(object);
}

TEST_F(IndKindsTest, ThePipelineBandIsAsWideAsThePipeAndColouredBySubstance) {
  T_kv_Pipeline* pipeline = KvNewGraphic<T_kv_Pipeline>(FPlan);
  TkvPolyLineEx* band = pipeline->GetBand();
  EXPECT_EQ(band->GetStartCap(), 1);
  EXPECT_EQ(band->GetEndCap(), 1);
  EXPECT_TRUE(band->HasOption(goKeepOnClear));
  struct Case {
    double Diameter;  // NAN: not given
    int Kind;
    float Width;
  };
  // The width is compared exactly and is a float, hence the f suffixes: 0.1 as a double differs
  // from 0.1f. One pipeline serves the four cases, so each update must also replace what the case
  // before left on the band.
  const Case cases[] = {{NAN, 1, 0}, {0.25, 2, 0.25f}, {1.5, 3, 1.5f}, {0.1, 4, 0.1f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Kind);
    if (std::isnan(c.Diameter))
      pipeline->PrimaryParams()->Diameter.SetNull();
    else
      pipeline->PrimaryParams()->Diameter = c.Diameter;
    pipeline->PrimarySubstance()->IdCsType = c.Kind;
    // Setting the diameter or the kind does not have to touch the band. UpdateBand carries both
    // over, and drawing does the same without being asked.
    pipeline->UpdateBand();
    EXPECT_EQ(band->GetWidth(), c.Width);
    ASSERT_NE(band->GetBrush(), nullptr);
    EXPECT_EQ(band->GetBrush()->GetColor(), SubstanceKindColor(c.Kind));
  }
}

TEST_F(IndKindsTest, APipelinesCodeSitsOverTheVertexNearestItsCentre) {
  struct Case {
    const char* What;
    std::vector<TPoint3> Vertices;
    double Diameter;
    TPoint3 Label;
  };
  // The code sits 0.6 of the diameter above the chosen vertex. In the first case (4, 0) is about
  // 5.1 from the centre and the two ends about 7.07, so a diameter of 2 gives (4, 1.2). In the
  // second the three vertices are equally far and the first wins. A single vertex gets no lift.
  const Case cases[] = {
      // the extent's centre is (5, 5)
      {"nearest", {{0, 0, 0}, {4, 0, 0}, {10, 10, 0}}, 2, {4, 1.2, 0}},
      {"the first of equal ones", {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, 1, {0, 0.6, 0}},
      {"one vertex", {{3, 7, 0}}, 2, {3, 7, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    T_kv_Pipeline* pipeline = KvNewGraphic<T_kv_Pipeline>(FPlan);
    // Diameter and vertices must be in place before SetParent, because the position of the code is
    // read right after it, with no drawing in between.
    pipeline->PrimaryParams()->Diameter = c.Diameter;
    for (const TPoint3& v : c.Vertices) pipeline->GetPoints()->AddPoint(v);
    pipeline->SetParent(FPlan);
    ASSERT_NE(pipeline->GetCodeText(), nullptr);
    const TPoint3 label = pipeline->GetCodeText()->GetPosition()->GetPoint();
    EXPECT_NEAR(label.X, c.Label.X, 1e-9);
    EXPECT_NEAR(label.Y, c.Label.Y, 1e-9);
  }
}

// The table of included objects is not told of any change by the test. Each check follows an edit
// on the plan directly, so the table has to keep up through the plan's notices alone.
TEST_F(IndKindsTest, ABuildingKeepsItsInclusionsFromThePlansNotices) {
  T_kv_Building* building = PlaceOn<T_kv_Building>(FPlan, 0, 0);
  // With the first vertex at (0, 0) these corners close a square of 10 by 10. The points placed
  // and moved below are judged against it.
  building->GetPoints()->AddXYZ(10, 0, 0);
  building->GetPoints()->AddXYZ(10, 10, 0);
  building->GetPoints()->AddXYZ(0, 10, 0);
  T_kv_IncludingBuildingTable* inclusions = building->Inclusions();
  EXPECT_EQ(inclusions->Building(), building);

  T_kv_Pipeline* inside = PlaceOn<T_kv_Pipeline>(FPlan, 2, 2);
  T_kv_Pipeline* moving = PlaceOn<T_kv_Pipeline>(FPlan, 20, 2);
  PlaceOn<T_kv_Building>(FPlan, 1, 1);  // buildings never lie in buildings
  // Only the pipeline at (2, 2) counts. The other one lies at x = 20, outside, and the building at
  // (1, 1) is left out for its kind although its point is inside.
  ASSERT_EQ(inclusions->GetCount(), 1);
  EXPECT_EQ(inclusions->GetIncluding(0)->Object(), inside);

  moving->GetPoints()->GetFirst()->SetXYZ(5, 5, 0);
  EXPECT_NE(inclusions->FindItem(moving), nullptr) << "moved in";
  // Marking the building saved must reach the rows of its table too. The row of the pipeline that
  // just moved in would otherwise still count as changed.
  building->MarkSaved(0);
  EXPECT_FALSE(inclusions->FindItem(moving)->IsChanged());
  EXPECT_FALSE(building->IsNew());

  moving->GetPoints()->GetFirst()->SetXYZ(50, 5, 0);
  EXPECT_EQ(inclusions->FindItem(moving), nullptr) << "moved out";
  TkvGraphicObject::Free(inside);
  EXPECT_EQ(inclusions->GetCount(), 0) << "removed";

  // the building's own outline moving over an object
  building->GetPoints()->GetItem(1)->SetXYZ(60, 0, 0);
  building->GetPoints()->GetItem(2)->SetXYZ(60, 10, 0);
  EXPECT_NE(inclusions->FindItem(moving), nullptr) << "outline grown";

  // The table still lists a pipeline when the plan is cleared, so this also covers freeing a
  // building together with an object it includes.
  const TkvWeakRef<TkvGraphicObject> gone(building);
  FPlan->Clear();
  EXPECT_FALSE(gone);
}

TEST(IndKindsDrawn, TheBandFollowsThePipelinesVertices) {
  kvindplantest::TPlanBoard board;
  T_kv_Pipeline* pipeline = board.Add<T_kv_Pipeline>({{0, 0, 0}, {10, 0, 0}});
  // UpdateBand is not called here: drawing alone must bring the diameter to the band as its width.
  pipeline->PrimaryParams()->Diameter = 0.5;
  pipeline->Draw(&board.Scene);
  TkvPolyLineEx* band = pipeline->GetBand();
  EXPECT_EQ(band->GetPoints()->GetValues(), pipeline->GetPoints()->GetValues());
  EXPECT_EQ(band->GetWidth(), 0.5f);

  // One vertex is added and another moved, so a band that only compared the number of points would
  // be caught out by the second drawing.
  pipeline->GetPoints()->AddXYZ(10, 10, 0);
  pipeline->GetPoints()->GetFirst()->SetXYZ(-4, 0, 0);
  pipeline->Draw(&board.Scene);
  EXPECT_EQ(band->GetPoints()->GetValues(), pipeline->GetPoints()->GetValues());
  // GetFill() is reached only if a fill was built, and a fill that was built but is null passes as
  // well.
  EXPECT_FALSE(pipeline->IsFillBuilt() && pipeline->GetFill()) << "the pipeline itself is never filled";
}

TEST(IndKindsDrawn, CirclesTakeTheirSizeAndColourAtEachVertex) {
  kvindplantest::TPlanBoard board;
  const double twoPixels = board.Scene.PixelsToScene(2);
  struct Case {
    const char* What;
    T_kv_IndastrialCircleObject* Object;
    double Area;  // NAN: left as made
    double Radius;
    quint32 Fill;
  };
  // The reservoir keeps its starting area of 1 and so a radius of 0.5642. The container with area
  // 0 gets the two-pixel minimum, and the last two keep 3 pixels. Fills follow the substance,
  // liquid or gas, except for the risk point, which holds none and keeps the colour it was made
  // with.
  const Case cases[] = {
      {"reservoir", board.Add<T_kv_Reservoir>({{1, 1, 0}, {4, 4, 0}}), NAN, std::sqrt(1 / std::numbers::pi), 0x00C000},
      {"empty container", board.Add<T_kv_Container>({{1, 1, 0}, {4, 4, 0}}), 0, twoPixels, 0xFF6A6A},
      {"valves", board.Add<T_kv_Valves>({{1, 1, 0}, {4, 4, 0}}), NAN, 3, 0xFF6A6A},
      {"risk point", board.Add<T_kv_RiskPoint>({{1, 1, 0}, {4, 4, 0}}), NAN, 3, 0x0000FF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // A risk point has no parameters, so its case must leave Area as NAN; a number there would go
    // through a null pointer.
    if (!std::isnan(c.Area)) c.Object->PrimaryParams()->Area = c.Area;
    c.Object->Draw(&board.Scene);
    TkvCircle* circle = c.Object->GetCircle();
    EXPECT_NEAR(circle->GetRadius(), c.Radius, 1e-12);
    ASSERT_NE(circle->GetBrush(), nullptr);
    EXPECT_EQ(circle->GetBrush()->GetColor(), c.Fill);
    // One circle is moved from vertex to vertex during a drawing, so afterwards it rests at the
    // last one, (4, 4).
    EXPECT_EQ(circle->Centre, TPoint3(4, 4, 0)) << "drawn at the last vertex last";
    EXPECT_EQ(circle->GetTransformFlags(), 0) << "about its centre, under the plan's own matrix";
  }
}

}  // namespace kv_indkinds_test
