/*
 * Keeps two drawing aids of the plan: a legend whose rows are chosen from a fixed table of kinds,
 * and the radius bands around an equipment object. A change to the legend sets a dirty flag, and
 * Rebuild refills the rows by handing keys to Offer, which drops hidden, unknown and repeated
 * ones. The bands are made on demand by NeedZone: it first compares the situations' revision with
 * the last one seen, then caches either the outline or the fact that no radius exists.
 */
#include "models/industrial/kv_indlegend.h"

#include <algorithm>

#include "db/kv_dbfields.h"
#include "graphics/engine/kv_gupdate.h"
#include "graphics/engine/kv_pens.h"
#include "graphics/objects/kv_lines.h"
#include "models/industrial/kv_indmap.h"
#include "models/industrial/kv_indobject.h"
#include "models/industrial/kv_indsituations.h"

namespace {

// Key and SubstanceKind identify an entry together, since a key such as Pipeline occurs once per
// substance. Kind 0 stands with the keys that are not split by substance.
struct TLegendTypeDef {
  const char16_t* Key;
  int SubstanceKind;
  const char16_t* Caption;
};

// The order here is the order of the rows in mode 1. Each pair of key and kind must stay unique,
// because FindType returns the first match. The pair also forms the name in the saved text, so
// renaming a key loses the visibility stored under the old one. A pair missing here gets no row: a
// Reservoir of kind 1 is not shown.
constexpr TLegendTypeDef KLegendTypes[] = {
    {u"ResidentialArea", 0, u"Области селитебной зоны"},
    {u"Building", 0, u"Здания"},
    {u"MeasuringPoint", 0, u"Точки риска"},
    {u"Pipeline", 1, u"Трубопровод с газом"},
    {u"Pipeline", 2, u"Трубопровод с ЛВЖ/ГЖ"},
    {u"Pipeline", 3, u"Трубопровод со сжиженным газом"},
    {u"Pipeline", 4, u"Трубопровод с двухфазной смесью"},
    {u"Reservoir", 2, u"Резервуар с ЛВЖ/ГЖ"},
    {u"Container", 1, u"Ёмкость с газом"},
    {u"Container", 2, u"Ёмкость с ЛВЖ/ГЖ"},
    {u"Container", 3, u"Ёмкость со сжиженным газом"},
    {u"Container", 4, u"Ёмкость с двухфазной смесью"},
    {u"Valves", 1, u"ЗРА с газом"},
    {u"Valves", 2, u"ЗРА с ЛВЖ/ГЖ"},
    {u"Valves", 3, u"ЗРА со сжиженным газом"},
    {u"Valves", 4, u"ЗРА с двухфазной смесью"},
};

// The situation field each safe-radius identifier 1 to 12 shows.
const kvDouble T_kv_Situation::*const KZoneFields[] = {
    &T_kv_Situation::SafeRadiusMaximum,        &T_kv_Situation::SafeRadiusHeatWaveNoWind,
    &T_kv_Situation::SafeRadiusHorizontalJet,  &T_kv_Situation::SafeRadiusFlame,
    &T_kv_Situation::SafeRadiusSplinters,      &T_kv_Situation::SafeRadiusFireball,
    &T_kv_Situation::SafeRadiusPressure,       &T_kv_Situation::SafeRadiusHeatWave,
    &T_kv_Situation::SafeRadiusVerticalJet,    &T_kv_Situation::SafeRadiusFlash,
    &T_kv_Situation::EquipmentRadiusShockwave, &T_kv_Situation::EquipmentRadiusHeat,
};

// Runs as the argument of the base constructor, so a null plan raises before any part of the
// legend is built.
TkvGraphicObject* LegendOwner(T_kv_IndastrialMap* plan) {
  if (!plan) throw Exception(kvsLegendNoPlan);
  return plan;
}

}  // namespace

// --- TLegendTypeItem

void TLegendTypeItem::SetVisible(bool visible) {
  if (visible == FVisible) return;
  FVisible = visible;
  // Legend is null until the legend's constructor sets it; without it the flag changes and nothing
  // is redrawn.
  if (Legend) Legend->Invalidate(true);
}

QString TLegendTypeItem::GetStateKey() const {
  static const char* const suffixes[] = {"_gas", "_liquid", "_liquefied", "_twophase"};
  // Pipeline with kind 2 takes suffixes[1] and gives Pipeline_liquid; Building with kind 0 stays
  // Building.
  if (SubstanceKind >= 1 && SubstanceKind <= 4) return Key + QLatin1String(suffixes[SubstanceKind - 1]);
  return Key;
}

// --- T_kv_Legend

T_kv_Legend::T_kv_Legend(T_kv_IndastrialMap* plan) : TkvImage(LegendOwner(plan)), FPlan(plan) {
  SetOption(goDeletable, false);
  SetOption(goRotatable, false);
  FTypes.Reserve(int(std::size(KLegendTypes)));
  for (const TLegendTypeDef& def : KLegendTypes) {
    TLegendTypeItem* type = FTypes.Add();
    type->Legend = this;
    type->Key = QString::fromUtf16(def.Key);
    type->SubstanceKind = def.SubstanceKind;
    type->Caption = QString::fromUtf16(def.Caption);
  }
}

T_kv_Legend::~T_kv_Legend() = default;

TLegendTypeItem* T_kv_Legend::FindType(const QString& key, int substanceKind) const {
  for (int i = 0; i < FTypes.Count(); ++i) {
    TLegendTypeItem* type = FTypes[i];
    if (type->SubstanceKind == substanceKind && type->Key.compare(key, Qt::CaseInsensitive) == 0) return type;
  }
  return nullptr;
}

void T_kv_Legend::SetMode(int mode) {
  if (mode == FMode) return;
  // The value is stored unchecked; Rebuild treats every nonzero mode as the full list.
  FMode = mode;
  Invalidate(true);
}

void T_kv_Legend::Invalidate(bool redraw) {
  // Set even without a redraw, so the rows are made anew at the next drawing whatever causes it.
  FDirty = true;
  // The qualified name is needed because Invalidate(bool) hides the base method without arguments.
  if (redraw) TkvGraphicObject::Invalidate();
}

// Twenty gas pipelines offer the same pair twenty times and leave one row. The visibility test
// sits here, so a hidden kind disappears in both modes.
void T_kv_Legend::Offer(const QString& key, int substanceKind) {
  if (key.isEmpty()) return;
  for (int i = 0; i < FRows.Count(); ++i) {
    const TLegendItem* row = FRows[i];
    if (row->SubstanceKind == substanceKind && row->Key.compare(key, Qt::CaseInsensitive) == 0) return;
  }
  const TLegendTypeItem* type = FindType(key, substanceKind);
  if (!type || !type->GetVisible()) return;
  TLegendItem* row = FRows.Add();
  row->Key = key;
  row->SubstanceKind = substanceKind;
  row->Caption = type->Caption;
}

void T_kv_Legend::DoMessage(TkvGraphicMessage& message) {
  if (message.Msg == KvIndMsgLegendInvalidate) Invalidate(message.Args[0] != 0);
}

bool T_kv_Legend::Rebuild() {
  FRows.Clear();
  if (FMode != 0) {
    for (int i = 0; i < FTypes.Count(); ++i) Offer(FTypes[i]->Key, FTypes[i]->SubstanceKind);
  } else {
    // The rows stand in the order in which the objects first bring each pair, not in the order of
    // the table.
    for (T_kv_IndastrialObject* object : FPlan->Objects()) Offer(object->GetTypeKey(), object->GetSubstanceKind());
  }
  return FRows.Count() > 0;
}

QString T_kv_Legend::SaveState() const {
  TkvDBFields fields;
  fields.SetBoolean(QStringLiteral("Visible"), GetVisible());
  fields.SetInteger(QStringLiteral("Mode"), FMode);
  TkvImage* self = const_cast<T_kv_Legend*>(this);
  fields.SetDouble(QStringLiteral("X"), self->GetPosition()->GetX());
  fields.SetDouble(QStringLiteral("Y"), self->GetPosition()->GetY());
  // LoadState asks for the same GetStateKey names; the two loops must stay in step.
  for (int i = 0; i < FTypes.Count(); ++i) fields.SetBoolean(FTypes[i]->GetStateKey(), FTypes[i]->GetVisible());
  return fields.SaveToText();
}

void T_kv_Legend::LoadState(const QString& text) {
  // Without this return every name would count as missing, which would show all kinds and move the
  // legend to 0, 0.
  if (text.isEmpty()) return;
  // a stored value that is not of its type takes the one it has when missing: a damaged
  // record never keeps the plan from loading
  const auto orDefault = [](auto read, auto fallback) -> decltype(fallback) {
    try {
      return read();
    } catch (const Exception&) {  // the conversion's, numbers' and flags' alike
      return fallback;
    }
  };
  KvInUpdate(*this, [&] {
    TkvDBFields fields;
    fields.LoadFromText(text);
    // The default is true, so a kind added to the table after the text was saved appears as
    // visible.
    const auto flag = [&](const QString& name) { return orDefault([&] { return fields.GetBoolDef(name, true); }, true); };
    const auto number = [&](const QString& name) {
      return orDefault([&] { return fields.GetDoubleDef(name, 0.0).Value(); }, 0.0);
    };
    SetVisible(flag(QStringLiteral("Visible")));
    SetMode(orDefault([&] { return fields.GetInt(QStringLiteral("Mode")).Value(); }, 0));
    const double x = number(QStringLiteral("X"));
    const double y = number(QStringLiteral("Y"));
    TkvTransformationPoint* position = GetPosition();
    // Z is not in the saved text and is therefore kept as it is.
    position->SetXYZ(x, y, position->GetZ());
    for (int i = 0; i < FTypes.Count(); ++i) FTypes[i]->SetVisible(flag(FTypes[i]->GetStateKey()));
  });
}

// --- T_kv_SafeRadiusDisplay

T_kv_SafeRadiusDisplay::T_kv_SafeRadiusDisplay(T_kv_IndastrialObject* object) : TkvGraphicObject(object), FObject(object) {
  // drawn by the object, never stored or copied with it
  SetOption(goService, true);
  SetParent(object);
}

T_kv_SafeRadiusDisplay::~T_kv_SafeRadiusDisplay() = default;

// Looks at the cache alone: after the situations change it still returns the old outline until
// NeedZone or Clear runs.
TkvPolyLineEx* T_kv_SafeRadiusDisplay::GetZone(int identifier) const {
  return identifier >= 1 && identifier <= int(FZones.size()) ? FZones[size_t(identifier - 1)] : nullptr;
}

double T_kv_SafeRadiusDisplay::ZoneRadius(int identifier) const {
  const T_kv_SituationsTable* situations = FObject->Situations();
  if (!situations || identifier < 1 || identifier > int(std::size(KZoneFields))) return 0;
  // The position in KZoneFields must agree with the identifier used for the colour in the plan's
  // settings: 1 reads SafeRadiusMaximum, 12 reads EquipmentRadiusHeat.
  const kvDouble T_kv_Situation::*field = KZoneFields[identifier - 1];
  double radius = 0;
  for (int i = 0; i < situations->GetCount(); ++i) {
    const kvDouble& value = situations->GetSituation(i)->*field;
    // an unset value reads as 0 and is left out with the tiny ones
    if (!value.IsNull() && value.Value() >= 0.0001 && value.Value() > radius) radius = value.Value();
  }
  // Values 12.5, unset and 40 give 40; a lone 0.00005 gives 0; 2000000 is cut to 1000000.
  return std::min(radius, 1000000.0);
}

void T_kv_SafeRadiusDisplay::FollowSituations() {
  const T_kv_SituationsTable* situations = FObject->Situations();
  // A missing table counts as revision 0, which is also the starting value of FSituationsRevision.
  const quint64 revision = situations ? situations->Revision() : 0;
  if (revision == FSituationsRevision) return;
  FSituationsRevision = revision;
  if (std::any_of(FZones.begin(), FZones.end(), [](const TkvPolyLineEx* zone) { return zone; }))
    Clear();
  else
    FNoRadius = 0;
}

TkvPolyLineEx* T_kv_SafeRadiusDisplay::NeedZone(int identifier) {
  if (identifier < 1 || identifier > int(FZones.size())) throw Exception(QString::fromUtf8(kvIndErrSafeRadiusID));
  // Must come before the cache is read, since it may free the outlines.
  FollowSituations();
  TkvPolyLineEx*& zone = FZones[size_t(identifier - 1)];
  if (zone) return zone;
  // Identifier 12 gives 0x0800, so all twelve fit into the 16 bits.
  const quint16 bit = quint16(1u << (identifier - 1));
  if (FNoRadius & bit) return nullptr;
  const double radius = ZoneRadius(identifier);
  if (radius == 0) {
    FNoRadius |= bit;
    return nullptr;
  }
  T_kv_IndastrialMap* plan = FObject->GetPlan();
  zone = KvNewGraphic<TkvPolyLineEx>(this);
  zone->SetStartCap(1);
  zone->SetEndCap(1);
  // The radius is measured to each side of the vertices' line: 25 gives a band 50 wide.
  zone->SetWidth(float(2 * radius));
  // the band's rim alone: a wide band takes a brush of its own
  zone->SetBrush(nullptr);
  if (plan) zone->NeedPen()->SetColor(plan->GetSafeRadiusSettings()->GetEntry(identifier).Color);
  zone->SetPoints(FObject->GetPoints());
  return zone;
}

void T_kv_SafeRadiusDisplay::Clear() {
  TkvGraphicObject::Clear();
  // The base Clear has freed the outlines, so the pointers must go too, or NeedZone would return a
  // dead one.
  FZones.fill(nullptr);
  FNoRadius = 0;
}
