/*
 * Sets up the kinds of site-plan object with their colours, equipment and situations, and adds
 * what sets each apart. A building passes its changes, plan notices and saves on to its fire risk
 * and its inclusion table. A pipeline hands its vertices, width and fill to a separate band, which
 * is what shows on the plan. Circle objects take their radius from the equipment's area when drawn
 * to scale, and from the circle itself otherwise. Constructors create the equipment before they
 * touch its parameters or substance.
 */
#include "models/industrial/kv_indkinds.h"

#include <cmath>
#include <numbers>

#include "db/kv_query.h"
#include "graphics/engine/kv_gupdate.h"
#include "graphics/engine/kv_pens.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/kv_arrow.h"
#include "graphics/objects/kv_lines.h"
#include "models/industrial/kv_indequipment.h"
#include "models/industrial/kv_indfirerisk.h"
#include "models/industrial/kv_indinclusions.h"
#include "models/industrial/kv_indmap.h"
#include "models/industrial/kv_indsubstance.h"

// With red in the lowest byte, 0x0080FF is red 255, green 128, blue 0, an orange. Kinds not listed
// share the light blue default.
quint32 SubstanceKindColor(int substanceKind) {
  switch (substanceKind) {
    case kvCsLiquid: return 0x00C000;
    case kvCsLiquefied: return 0x0080FF;
    case kvCsTwoPhase: return 0x356A9F;
    default: return 0xFF6A6A;
  }
}

namespace {

// A closed outline filled with its own colour and drawn in black.
void MakeArea(TkvGraphicObject* object, quint32 fill) {
  object->SetOption(goClosed, true);
  object->NeedBrush()->SetColor(fill);
  object->NeedPen()->SetColor(0x000000);
}

}  // namespace

// --- T_kv_Building

T_kv_Building::T_kv_Building(TkvGraphicObject* owner)
    : T_kv_IndastrialObject(owner),
      FFireRisk(std::make_unique<T_kv_FireRisk>()),
      FInclusions(std::make_unique<T_kv_IncludingBuildingTable>()) {
  // The table ignores objects until it knows its building, so this link comes before any notice
  // can have effect.
  FInclusions->SetBuilding(this);
  MakeArea(this, 0xffcdff);
}

T_kv_Building::~T_kv_Building() = default;

void T_kv_Building::AssignGraphic(const TkvGraphicObject* source) {
  T_kv_IndastrialObject::AssignGraphic(source);
  // The cast is unchecked: the source must be a building. The inclusion rows are not copied, as
  // they follow from where the building lies on its own plan.
  FFireRisk->AssignFrom(static_cast<const T_kv_Building*>(source)->FFireRisk.get());
}

void T_kv_Building::DoChanged() {
  T_kv_IndastrialObject::DoChanged();
  // A changed outline can gain or lose objects that did not move themselves. Without a plan the
  // call returns at once.
  FInclusions->UpdateAllIncludes();
}

void T_kv_Building::MarkSaved(int index) {
  T_kv_IndastrialObject::MarkSaved(index);
  FInclusions->MarkUnchanged();
}

void T_kv_Building::AppendSaveStatements(TkvQuery* query) {
  T_kv_IndastrialObject::AppendSaveStatements(query);
  // The fire risk refuses to write without the building's id, so SettleForSave has to run before
  // the statements are collected.
  query->SQL() << FFireRisk->GetSaveStatement();
}

void T_kv_Building::SettleForSave() {
  T_kv_IndastrialObject::SettleForSave();
  // Comes after the base has settled the object, so that the id handed on is the one the building
  // is saved under.
  FFireRisk->SettleForSave(GetID());
}

void T_kv_Building::ObjectNotify(T_kv_IndastrialObject* sender, int kind) { FInclusions->ObjectNotify(sender, kind); }

// --- T_kv_ResidentialArea

T_kv_ResidentialArea::T_kv_ResidentialArea(TkvGraphicObject* owner) : T_kv_IndastrialObject(owner) {
  MakeArea(this, 0x9BFFFF);
  // Population and density start as 0, not null.
  Population = 0.0;
  Density = 0.0;
}

// --- T_kv_Pipeline

T_kv_Pipeline::T_kv_Pipeline(TkvGraphicObject* owner) : T_kv_IndastrialObject(owner) {
  NeedBrush();
  NeedPen()->SetWidth(1);
  CreateEquipment();
  CreateSituations();
  FBand = KvNewGraphic<TkvPolyLineEx>(this);
  FBand->NeedPen();
  FBand->NeedBrush();
  FBand->SetStartCap(1);
  FBand->SetEndCap(1);
  // Clearing the pipeline would otherwise free the band while FBand still points to it.
  FBand->SetOption(goKeepOnClear, true);
}

// Gives 0 both without equipment and with a null diameter, so callers cannot tell the two apart.
double T_kv_Pipeline::Diameter() const {
  const T_kv_EquipmentParams* params = PrimaryParams();
  return params && !params->Diameter.IsNull() ? params->Diameter.Value() : 0.0;
}

// The diameter and substance are pushed into the band here, so a change to either shows only after
// this has run again.
void T_kv_Pipeline::UpdateBand() {
  FBand->SetWidth(float(Diameter()));
  FBand->SetPen(GetPen());
  FBand->NeedBrush()->SetColor(SubstanceKindColor(GetSubstanceKind()));
}

void T_kv_Pipeline::FreeFill() {
  T_kv_IndastrialObject::FreeFill();
  // FBand is still null during the constructor's first steps. Emptying the band keeps it from
  // showing old vertices until BuildFill hands over the current ones.
  if (FBand) FBand->GetPoints()->Clear();
}

bool T_kv_Pipeline::BuildFill() {
  FBand->SetPoints(GetPoints());
  return true;
}

void T_kv_Pipeline::PlaceCodeText(TkvCodeText* text) {
  if (!text) return;
  KvInUpdate(*text, [&] {
    // The base's placement comes first because its position serves as the reference point for the
    // search below; with fewer than two vertices it also stays the final one.
    T_kv_IndastrialObject::PlaceCodeText(text);
    TkvPoints* points = GetPoints();
    if (points->Count() <= 1) return;
    const TPoint3 centre = text->GetPosition()->GetPoint();
    int nearest = 0;
    double best = points->GetItem(0)->GetPoint().DistanceTo(centre);
    for (int i = 1; i < points->Count(); ++i) {
      // The strict comparison lets the first of several equally near vertices win.
      const double d = points->GetItem(i)->GetPoint().DistanceTo(centre);
      if (d < best) {
        best = d;
        nearest = i;
      }
    }
    const double diameter = Diameter();
    TPoint3 at = points->GetItem(nearest)->GetPoint();
    // A diameter of 1 lifts the text by 0.5 + 0.1 = 0.6; a diameter of 0 leaves it on the vertex.
    at.Y += diameter / 2 + diameter / 10;
    text->GetPosition()->SetPoint(at);
  });
}

// --- T_kv_IndastrialCircleObject

T_kv_IndastrialCircleObject::T_kv_IndastrialCircleObject(TkvGraphicObject* owner) : T_kv_IndastrialObject(owner) {
  FCircle = KvNewGraphic<TkvCircle>(this);
  // the object's Clear must not free it
  FCircle->SetOption(goKeepOnClear, true);
  // Unit 1 is the screen-size mode, in which the radius stays the circle's own even when equipment
  // exists. Kinds drawn to scale switch to unit 0 through MakeScaledCircle.
  FCircle->SetRadiusUnit(1);
  FCircle->SetRadius(2);
}

double T_kv_IndastrialCircleObject::GetRadius() const {
  const T_kv_EquipmentParams* params = PrimaryParams();
  if (FCircle->GetRadiusUnit() == 0 && params) return std::sqrt(params->Area.Value() / std::numbers::pi);
  return FCircle->GetRadius();
}

// In drawing units only the area is stored and GetRadius derives the radius back: 5 is kept as 25π
// ≈ 78.54, and sqrt(78.54 / π) gives 5 again. The circle's own radius is then left alone.
void T_kv_IndastrialCircleObject::SetRadius(double radius) {
  if (radius == GetRadius()) return;
  T_kv_EquipmentParams* params = PrimaryParams();
  if (FCircle->GetRadiusUnit() != 0 || !params)
    FCircle->SetRadius(radius);
  else
    params->Area = radius * radius * std::numbers::pi;
  Changed();
}

// A vertex at (10, 20, 0) with radius 3 gives (7, 17, -3) to (13, 23, 3). Without vertices the
// bounds stay untouched and the result is false.
bool T_kv_IndastrialCircleObject::CalcPointsBounds(TkvBounds& bounds) {
  TkvPoints* points = GetPoints();
  if (points->Count() == 0) return false;
  const TPoint3 p = points->GetItem(0)->GetPoint();
  const double r = GetRadius();
  bounds.Min = {p.X - r, p.Y - r, p.Z - r};
  bounds.Max = {p.X + r, p.Y + r, p.Z + r};
  return true;
}

// --- The circle kinds

namespace {

// Equipment drawn to scale: the circle in drawing units, framed in black.
void MakeScaledCircle(TkvCircle* circle) {
  circle->NeedPen()->SetColor(0x000000);
  circle->SetRadiusUnit(0);
  // Counts only while there are no equipment parameters; after that GetRadius goes by their area.
  circle->SetRadius(1);
}

void InitTankParams(T_kv_EquipmentParams* params) {
  // An area of 1 gives a radius of sqrt(1 / π) ≈ 0.56, so a tank drawn to scale starts with a
  // visible size.
  params->Area = 1.0;
  params->MaxSpillArea = 1e9;
}

}  // namespace

T_kv_Reservoir::T_kv_Reservoir(TkvGraphicObject* owner) : T_kv_IndastrialCircleObject(owner) {
  MakeScaledCircle(GetCircle());
  CreateEquipment();
  PrimarySubstance()->IdCsType = kvCsLiquid;
  CreateSituations();
}

void T_kv_Reservoir::InitEquipmentParams(T_kv_EquipmentParams* params) {
  InitTankParams(params);
  params->MaxSpillArea.GetLimits(true);
}

T_kv_Container::T_kv_Container(TkvGraphicObject* owner) : T_kv_IndastrialCircleObject(owner) {
  MakeScaledCircle(GetCircle());
  CreateEquipment();
  CreateSituations();
}

void T_kv_Container::InitEquipmentParams(T_kv_EquipmentParams* params) { InitTankParams(params); }

T_kv_RiskPoint::T_kv_RiskPoint(TkvGraphicObject* owner) : T_kv_IndastrialCircleObject(owner) {
  // A risk point creates no equipment, so this sets the circle's own radius, in screen pixels.
  SetRadius(3);
  GetCircle()->NeedBrush()->SetColor(0x0000FF);
  GetCircle()->NeedPen()->SetColor(0x000000);
}

T_kv_Valves::T_kv_Valves(TkvGraphicObject* owner) : T_kv_IndastrialCircleObject(owner) {
  SetRadius(3);
  GetCircle()->NeedPen()->SetColor(0x000000);
  GetCircle()->NeedBrush()->SetColor(0x000000);
  CreateEquipment();
  CreateSituations();
  // Needs the parameters made by CreateEquipment above. The length starts as a given 0, not as
  // null.
  PrimaryParams()->Length = 0.0;
}

T_kv_Reservoir* CreateReservoir() { return KvNewGraphic<T_kv_Reservoir>(); }
T_kv_Container* CreateContainer() { return KvNewGraphic<T_kv_Container>(); }
T_kv_Valves* CreateValves() { return KvNewGraphic<T_kv_Valves>(); }
T_kv_RiskPoint* CreateRiskPoint() { return KvNewGraphic<T_kv_RiskPoint>(); }
