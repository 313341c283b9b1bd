/*
 * Implements an object of the site plan: a polyline that holds substances, equipment parameters
 * and situations, and carries its own labels. The plain row values are listed in three column
 * tables, which loading, saving, copying and streaming loop over. Saving first settles the ids and
 * links of the parts, then builds the statements for the object, its components, its vertices and
 * its situations. A geometry change refreshes the labels, clears the safe radius display and makes
 * the cached vertex box stale. The last function measures the distance between two objects from
 * plain copies of their shapes.
 */
#include "models/industrial/kv_indobject.h"

#include <cmath>

#include <typeinfo>

#include "core/kv_application.h"
#include "core/kv_datavalidator.h"
#include "core/kv_errorlist.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "db/kv_dbfieldtext.h"
#include "db/kv_query.h"
#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_gstream.h"
#include "graphics/engine/kv_gupdate.h"
#include "models/industrial/kv_indcalculation.h"
#include "models/industrial/kv_indcolumns.h"
#include "models/industrial/kv_inddistances.h"
#include "models/industrial/kv_indequipment.h"
#include "models/industrial/kv_indmap.h"
#include "models/industrial/kv_indsituations.h"
#include "models/industrial/kv_indstatements.h"
#include "models/industrial/kv_indvalidator.h"
#include "platform/sysutils.h"

// AssignGraphic fills in the source's class first, then the class of the object copied into.
const char* const kvIndErrCopyClass = "Невозможно копировать данные из класса %s в класс %s";
const char* const kvIndErrTwoPhaseContents =
    "Для двухфазной смеси содержание жидкости (%) и содержание газа (%) должны быть больше 0";
const char* const kvIndErrTwoPhaseMass = "Не указана масса двухфазной смеси на участке";
const char* const kvIndRemarkNoSituations = "У объекта нет ситуаций, а следовательно и аварий.";
const char* const kvIndSqlObjectPointsIU =
    "SELECT sh_computing_industrial_accident.fvw_object_points_iu(%VAR_FIELDS%);";
const char* const kvIndSqlObjectsIU = "SELECT sh_computing_industrial_accident.fnw_objects_iu(%VAR_FIELDS%);";

namespace kvindobj {

// The stream block of an object's own fields.
constexpr qint32 kObjectDataVersion = 1;

// Writes the new id back into the caller's member, so the first call makes it and later calls
// return the same one.
const QString& EnsureGUID(QString& id) {
  if (id.isEmpty()) id = NewGUIDText();
  return id;
}

using TObject = T_kv_IndastrialObject;

// Every text, flag and number of the row with its column, in one order for the copy,
// the stream and the row.
const TkvIndColumn<TObject, QString> kTexts[] = {
    {&TObject::Data, u"data"},
    {&TObject::Uid, u"uid"},
    {&TObject::IdPrimaryEquipment, u"id_primary_equipment"},
    {&TObject::IdPrimaryCombustible, u"id_primary_combustible"},
    {&TObject::IdSecondaryEquipment, u"id_secondary_equipment"},
    {&TObject::IdSecondaryCombustible, u"id_secondary_combustible"},
};

// The stream stores values by position without names, so adding, removing or moving an entry in
// any of these three tables changes its layout and needs a new kObjectDataVersion.
const TkvIndColumn<TObject, kvBool> kFlags[] = {
    {&TObject::FlameOn, u"flame_on"},
    {&TObject::SplintersOn, u"splinters_on"},
    {&TObject::FireballOn, u"fireball_on"},
    {&TObject::PressureOn, u"pressure_on"},
    {&TObject::HeatWaveOn, u"heat_wave_on"},
    {&TObject::FlashOn, u"flash_on"},
    {&TObject::UsingNeighborRisk, u"using_neighbor_risk"},
    {&TObject::UsingAccidentRisk, u"using_accident_risk"},
    {&TObject::DensitySet, u"density_set"},
    {&TObject::AbovePremises, u"above_premises"},
    {&TObject::UsingFireRisk, u"using_fire_risk"},
    {&TObject::CalculateDestruction, u"calculate_destruction"},
    {&TObject::Mobile, u"mobile"},
    {&TObject::VerticalJetOn, u"vertical_jet_on"},
    {&TObject::HorizontalJetOn, u"horizontal_jet_on"},
};

// Includes the two contents and the three risks the server computes. FillDBFields writes them from
// this list like the rest and then overwrites them by name.
const TkvIndColumn<TObject, kvDouble> kNumbers[] = {
    {&TObject::AccidentRiskValueOvr, u"accident_risk_value_ovr"},
    {&TObject::NeighborRiskValueOvr, u"neighbor_risk_value_ovr"},
    {&TObject::FireRiskValueOvr, u"fire_risk_value_ovr"},
    {&TObject::TwoPhaseMass, u"two_phase_mass"},
    {&TObject::TwoPhaseConsumption, u"two_phase_consumption"},
    {&TObject::LiquidContents, u"liquid_contents"},
    {&TObject::GasContents, u"gas_contents"},
    {&TObject::DispositionProbability, u"disposition_probability"},
    {&TObject::NeighborRiskValue, u"neighbor_risk_value"},
    {&TObject::FireRiskValue, u"fire_risk_value"},
    {&TObject::SocialRisk, u"social_risk"},
    {&TObject::Population, u"population"},
    {&TObject::Density, u"density"},
    {&TObject::AverageDeathToll, u"average_death_toll"},
    {&TObject::AccidentRiskValue, u"accident_risk_value"},
    {&TObject::AccidentRisk, u"accident_risk"},
    {&TObject::Risk, u"risk"},
};

QString Column(const char16_t* name) { return QString::fromUtf16(name); }

// The whole value list replaces the placeholder at once, so the order of the fields is the order
// of the server function's arguments.
QString FillVarFields(const char* sql, const TkvDBFields& fields) {
  return QString::fromUtf8(sql).replace(QStringLiteral("%VAR_FIELDS%"), fields.GetValuesText());
}

// Per cent in the object, a fraction on the server; null stays null.
kvDouble Scaled(const kvDouble& value, double factor) { return value.IsNull() ? value : value * factor; }

}  // namespace kvindobj

// ---------------------------------------------------------------- T_kv_DataBasePoint

T_kv_DataBasePoint::T_kv_DataBasePoint(TCollection* collection) : TkvPoint(collection) {}

const QString& T_kv_DataBasePoint::GetID() { return kvindobj::EnsureGUID(FID); }

bool T_kv_DataBasePoint::LoadFromDataSet(TkvDataSet* dataSet) {
  FID = dataSet->GetString(QStringLiteral("id"));
  IdObject = dataSet->GetString(QStringLiteral("id_object"));
  IdParent = dataSet->GetString(QStringLiteral("id_parent"));
  // a null coordinate reads as 0 (kvDouble's value)
  SetXYZ(dataSet->GetDouble(QStringLiteral("x")).Value(), dataSet->GetDouble(QStringLiteral("y")).Value(),
         dataSet->GetDouble(QStringLiteral("z")).Value());
  return true;
}

// IdParent goes out as it stands, so SettleForSave must have chained the vertices before. The
// fields are cleared here, which lets a caller reuse one set for several points.
QString T_kv_DataBasePoint::AppendSaveStatement(const QString& objectID, TkvDBFields* fields) {
  KvIndSettle(IdObject, objectID);
  fields->Clear();
  fields->SetUUID(QStringLiteral("oper_id_user"), KvCurrentUserId());
  fields->SetUUID(QStringLiteral("id_object"), objectID);
  fields->SetUUID(QStringLiteral("id_parent"), IdParent);
  fields->SetDouble(QStringLiteral("x"), GetX());
  fields->SetDouble(QStringLiteral("y"), GetY());
  fields->SetDouble(QStringLiteral("z"), GetZ());
  fields->SetUUID(QStringLiteral("id"), GetID());
  return kvindobj::FillVarFields(kvIndSqlObjectPointsIU, *fields);
}

// Copies the ids as well, so the result still names the source's records; AssignGraphic drops the
// vertex ids afterwards for that reason. A destination of another point class gets the base values
// alone.
void T_kv_DataBasePoint::AssignTo(TCollectionItem* dest) const {
  TkvPoint::AssignTo(dest);
  if (auto* point = dynamic_cast<T_kv_DataBasePoint*>(dest)) {
    point->FID = FID;
    point->IdObject = IdObject;
    point->IdParent = IdParent;
  }
}

// ---------------------------------------------------------------- T_kv_IndastrialObject

T_kv_IndastrialObject::T_kv_IndastrialObject(TkvGraphicObject* owner) : TkvPolyLine(owner) {
  TwoPhaseMass.GetLimits(true);
  // Both contents are per cent here but fractions in the database, so their range ends at 100,
  // while the disposition probability stays a fraction and ends at 1.
  LiquidContents.GetLimits()->SetRange(0, true, 100, true);
  GasContents.GetLimits()->SetRange(0, true, 100, true);
  DispositionProbability.GetLimits()->SetRange(0, true, 1, true);
}

T_kv_IndastrialObject::~T_kv_IndastrialObject() {
  // the owned graphics still reach the equipment while they go
  EnsureDestroyed();
}

void T_kv_IndastrialObject::AfterConstruction() {
  TkvPolyLine::AfterConstruction();
  // An object without a size text leaves FSizeText null, so every later use has to test it.
  if (!HasSizeText()) return;
  // the plan's size font styles it once the object is on a plan
  FSizeText = KvNewGraphic<TkvSizeText>(this);
  FSizeText->SetLayout(1);
  FSizeText->SetOption(goKeepOnClear, true);
}

void T_kv_IndastrialObject::BeforeDestruction() {
  // The pointers between the object and its code label are cut in both directions before the base
  // class tears down, so neither can be followed to the other from then on.
  if (FCodeText) FCodeText->FObject = nullptr;
  FCodeText = nullptr;
  TkvPolyLine::BeforeDestruction();
}

// A type key of "Tank" gives "ia_tank", and an empty one gives "ia_object".
QString T_kv_IndastrialObject::GetClassKey() const {
  const QString key = GetTypeKey();
  return QStringLiteral("ia_") + (key.isEmpty() ? QStringLiteral("object") : key.toLower());
}

const QString& T_kv_IndastrialObject::GetID() { return kvindobj::EnsureGUID(FID); }

// An unchanged code returns early and causes no change notice. Setting an empty code removes the
// label, through UpdateCodeText.
void T_kv_IndastrialObject::SetCode(const QString& code) {
  if (code == FCode) return;
  FCode = code;
  Changed();
  UpdateCodeText();
}

QString T_kv_IndastrialObject::GetCalcID() const { return FPlan ? FPlan->GetCalcID() : QString(); }

// Keeps the label in step with the object: it exists while there is a code, a plan and at least
// one vertex, and is freed as soon as one of these is gone. During destruction it does nothing, so
// no new label can appear then.
void T_kv_IndastrialObject::UpdateCodeText() {
  if (HasState(gsDestroying)) return;
  if (FCode.isEmpty() || !FPlan || GetPointCount() == 0) {
    TkvGraphicObject::Free(FCodeText);  // clears FCodeText on its way
    return;
  }
  if (FCodeText) {
    FCodeText->SetText(FCode);
  } else {
    auto* text = KvNewGraphic<TkvCodeText>(this);
    FCodeText = text;
    text->SetFont(FPlan->GetCodeFont());
    text->SetAlignment(1);
    text->SetText(FCode);
    // The label hangs in the plan's code layer and not under this object, so PlaceCodeText has to
    // set its position whenever the outline changes.
    text->SetParent(FPlan->GetCodeLayer());
    text->SetOption(goKeepOnClear, true);
  }
  PlaceCodeText(FCodeText);
}

void T_kv_IndastrialObject::CodeTextDestroyed(TkvCodeText* text) {
  // The comparison keeps a notice about some other label from clearing the pointer to the current
  // one.
  if (text == FCodeText) FCodeText = nullptr;
}

void T_kv_IndastrialObject::PlaceCodeText(TkvCodeText* text) {
  if (!text || GetPointCount() == 0) return;
  TPoint3 place = GetPoints()->GetFirst()->GetPoint();
  // the centre of the outline itself, whatever labels stand beside it
  TkvBounds outline;
  // An outline from (0, 0) to (10, 4) puts the label at (5, 2). The base version is called by name
  // because the override below would add the extent of the size text and shift the centre. With a
  // single vertex the label stays on that vertex.
  if (GetPointCount() > 1 && TkvPolyLine::CalcPointsBounds(outline)) place = outline.Min + (outline.Max - outline.Min) / 2;
  text->NeedPosition()->SetPoint(place);
}

void T_kv_IndastrialObject::Notify(int kind) {
  TkvPolyLine::Notify(kind);
  // Numbering happens on the first parent alone: FNumbered stays set, so moving the object later
  // does not rename it. A code or name that is already there, such as a loaded one, is kept.
  if (kind != gnParentChanged || HasState(gsDestroying)) return;
  if (GetParent() && !FNumbered) {
    FNumbered = true;
    const QString number = QString::number(GetParent()->GetChildCount());
    if (FCode.isEmpty()) {
      // The default goes in first and the number is added when it is not empty: a default "T"
      // under a parent with 3 children ends as "T3", while an object with no default code stays
      // without one.
      SetCode(GetDefaultCode());
      if (!FCode.isEmpty()) SetCode(FCode + number);
    }
    if (GetName().isEmpty()) {
      SetName(GetDefaultName());
      if (!GetName().isEmpty()) SetName(GetName() + QLatin1Char(' ') + number);
    }
  }
  // Done on every change of parent, not just the first, because the fonts and the code layer
  // belong to the plan.
  if (FSizeText && FPlan) FSizeText->SetFont(FPlan->GetSizeFont());
  UpdateCodeText();
}

// Adds the size text's extent when the plan shows sizes, so the result can be true for the text
// alone, even if the base class found no bounds.
bool T_kv_IndastrialObject::CalcPointsBounds(TkvBounds& bounds) {
  bool any = TkvPolyLine::CalcPointsBounds(bounds);
  TPoint3 min, max;
  if (FSizeText && FPlan && FPlan->GetShowSizes() && FSizeText->GetExtent(min, max, false)) {
    bounds.Add(min);
    bounds.Add(max);
    any = true;
  }
  return any;
}

void T_kv_IndastrialObject::DoGeometryChanged() {
  if (FSizeText) FSizeText->SetFromGraphic(this, false);
  UpdateCodeText();
  // A safe radius drawn for the old geometry no longer fits the object. It is cleared here and not
  // computed again.
  if (TkvGraphicObject* display = FSafeRadiusDisplay.Get()) display->Clear();
  TkvPolyLine::DoGeometryChanged();
}

void T_kv_IndastrialObject::DoMarkDirty(quint8 kinds) {
  TkvPolyLine::DoMarkDirty(kinds);
  // The kinds are bit flags. A change without the geometry flag, such as one of appearance, keeps
  // the cached box and does not trouble the plan.
  if (!(kinds & gdGeometry)) return;
  FVertexBoxState = TBoxState::Unknown;
  if (FPlan) FPlan->VertexBoxChanged(this);
}

// Computes the box on the first request after a geometry change and keeps it. None remembers that
// there was nothing to measure, so that case is not computed again either; the caller's box is
// then left untouched.
bool T_kv_IndastrialObject::GetVertexBox(TkvBounds& box) {
  if (FVertexBoxState == TBoxState::Unknown)
    FVertexBoxState = HasPoints() && GetPoints()->GetBounds(FVertexBox) ? TBoxState::Kept : TBoxState::None;
  if (FVertexBoxState == TBoxState::None) return false;
  box = FVertexBox;
  return true;
}

// Takes the safe radius display out while the base class clears, then puts it back, so that it
// survives. A display that hangs under another parent is left where it is.
void T_kv_IndastrialObject::Clear() {
  KvInUpdate(*this, [&] {
    TkvGraphicObject* display = FSafeRadiusDisplay.Get();
    const bool attached = display && display->GetParent() == this;
    if (attached) display->SetParent(nullptr);
    TkvPolyLine::Clear();
    if (attached) display->SetParent(this);
  });
}

void T_kv_IndastrialObject::MarkSaved(int /*index*/) { FNew = false; }

// An object without a primary substance gives 0.
int T_kv_IndastrialObject::GetSubstanceKind() const {
  return FPrimarySubstance ? int(FPrimarySubstance->IdCsType) : 0;
}

// A calculation whose status is 0 counts as having no results, as does an object with no plan or a
// plan with no calculation.
bool T_kv_IndastrialObject::HasResults() const {
  return FPlan && FPlan->GetCalculation() && FPlan->GetCalculation()->StatusValue() != 0;
}

// The substance and its parameters are made together, so the substance alone tells whether the
// work is done and a second call changes nothing.
void T_kv_IndastrialObject::CreateEquipment() {
  if (FPrimarySubstance) return;
  FPrimarySubstance = std::make_unique<T_kv_CombustibleInstance>(nullptr, this);
  FPrimaryParams = std::make_unique<T_kv_EquipmentParams>();
  InitEquipmentParams(FPrimaryParams.get());
}

void T_kv_IndastrialObject::CreateSituations() {
  if (FSituations) return;
  FSituations = TkvTable::Create<T_kv_SituationsTable>();
  TkvGraphicObject* display = KvIndNewSafeRadiusDisplay(this);
  FSafeRadiusDisplay = display;
  // No display was made for this object: the situations table is kept, and the users of
  // FSafeRadiusDisplay test it for null.
  if (!display) return;
  display->SetOwner(this);
  display->SetParent(this);
  display->SetOption(goKeepOnClear, true);
}

// Needs the primary substance and does nothing without it. Switching off destroys the secondary
// part together with its values, while switching on again keeps a part that already exists.
void T_kv_IndastrialObject::SetSecondaryComponent(bool on) {
  if (!FPrimarySubstance) return;
  if (!on) {
    FSecondarySubstance.reset();
    FSecondaryParams.reset();
    return;
  }
  if (FSecondarySubstance) return;
  FSecondarySubstance = std::make_unique<T_kv_CombustibleInstance>(nullptr, this);
  FSecondarySubstance->IdCsType = kvCsLiquid;
  FSecondaryParams = std::make_unique<T_kv_EquipmentParams>();
  InitEquipmentParams(FSecondaryParams.get());
}

// Adds a vertex to an empty object, so callers can place an object that has not been drawn yet.
TkvPoint* T_kv_IndastrialObject::EnsureFirstVertex() {
  TkvPoints* points = GetPoints();
  if (points->GetCount() == 0) points->Add();
  return points->GetFirst();
}

bool T_kv_IndastrialObject::SubstanceCalcExists() const { return FPlan && FPlan->GetCalculation(); }

kvTemperature T_kv_IndastrialObject::SubstanceCalcTemperature() const {
  if (!SubstanceCalcExists()) return kvTemperature();
  return FPlan->GetCalculation()->Temperature;
}

// Checks an object that has a primary substance, in three steps: its own two-phase values and
// situations, then the substances, then a validator that sees substances and parameters together.
// An object without a substance passes with no message.
void T_kv_IndastrialObject::Validate(TkvErrorList* errors) {
  if (!errors || !FPrimarySubstance) return;
  const int kind = GetSubstanceKind();
  const bool twoPhase = kind == kvCsTwoPhase;
  if (twoPhase) {
    // an unset share counts as 0; a share or mass that is no number (from a file or the
    // server) is as good as none
    const auto given = [](double share) { return share > 0 && std::isfinite(share); };
    // Both shares must be above 0: 60 % liquid with 0 % gas is an error, and so is 60 % liquid
    // with the gas left unset.
    if (!given(LiquidContents.Value()) || !given(GasContents.Value()))
      errors->AddObjectError(this, FCode, QString::fromUtf8(kvIndErrTwoPhaseContents), {});
    if (TwoPhaseMass.IsNull() || !std::isfinite(TwoPhaseMass.Value()))
      errors->AddObjectError(this, FCode, QString::fromUtf8(kvIndErrTwoPhaseMass), {});
  }
  // A null table means the object has no situations to speak of and gives no remark; an existing
  // but empty one does.
  if (FSituations && FSituations->GetCount() == 0)
    errors->AddObjectRemark(this, FCode, QString::fromUtf8(kvIndRemarkNoSituations), {});
  FPrimarySubstance->Validate(errors);
  if (FSecondarySubstance) FSecondarySubstance->Validate(errors);

  // The error list is shared with the caller, so its owner and section are remembered here and put
  // back at the end, also when a check throws.
  void* const owner = errors->OwnerObject();
  const QString section = errors->SectionText();
  const auto restore = [&] {
    errors->SetOwnerObject(owner);
    errors->SetSectionText(section);
  };
  try {
    T_kv_IndastrialObjectValidator validator;
    validator.Calculation = FPlan ? FPlan->GetCalculation() : nullptr;
    validator.Code = FCode;
    validator.TypeCode = GetTypeCode();
    validator.SubstanceKind = kind;
    FPrimarySubstance->FillValidator(validator.PrimarySubstance());
    if (FPrimaryParams) FPrimaryParams->FillValidator(validator.PrimaryParams());
    // The secondary part counts for a two-phase mixture alone, even if one is still present under
    // another substance kind.
    if (twoPhase) {
      if (FSecondarySubstance) FSecondarySubstance->FillValidator(validator.SecondarySubstance());
      if (FSecondaryParams) FSecondaryParams->FillValidator(validator.SecondaryParams());
      const QString consumption = QStringLiteral("TwoPhaseConsumption");
      // The consumption belongs to the mixture as a whole and is kept on the object, so both sets
      // of parameters receive the same value.
      validator.PrimaryParams()->AddValue(consumption, TwoPhaseConsumption);
      validator.SecondaryParams()->AddValue(consumption, TwoPhaseConsumption);
    }
    // Set before the situations and the validator run, so that their messages are filed under this
    // object. Its code stands in for an empty name.
    errors->SetOwnerObject(this);
    errors->SetSectionText(GetName().isEmpty() ? FCode : GetName());
    if (FSituations && FSituations->GetCount() > 0) FSituations->Validate(errors);
    validator.Validate(errors);
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

// ---- rows

bool T_kv_IndastrialObject::LoadFromDataSet(TkvDataSet* dataSet) {
  FID = dataSet->GetString(QStringLiteral("id"));
  SetName(dataSet->GetString(QStringLiteral("name")));
  // Goes through the setter so that the label follows the loaded code.
  SetCode(dataSet->GetString(QStringLiteral("code")));
  for (const auto& c : kvindobj::kTexts) this->*c.Value = dataSet->GetString(kvindobj::Column(c.Column));
  IdApparatusClass = dataSet->GetInt(QStringLiteral("id_apparatus_class"));
  for (const auto& c : kvindobj::kNumbers) this->*c.Value = dataSet->GetDouble(kvindobj::Column(c.Column));
  for (const auto& c : kvindobj::kFlags) this->*c.Value = dataSet->GetBool(kvindobj::Column(c.Column));
  // The loop above has read the raw fractions, so this must follow it and run once: 0.6 from the
  // server becomes 60 here, and null stays null.
  GasContents = kvindobj::Scaled(GasContents, 100);
  LiquidContents = kvindobj::Scaled(LiquidContents, 100);
  FNew = false;
  return true;
}

// DefineFields has to come first, as it sets up the argument list; the values are then set by
// name, so a later call replaces an earlier one. A null two-phase mass becomes 0 in the object
// itself, not just in the fields.
void T_kv_IndastrialObject::FillDBFields(TkvDBFields* fields) {
  fields->DefineFields(iasql::SiteObjectArgs);
  if (TwoPhaseMass.IsNull()) TwoPhaseMass = 0.0;
  const bool twoPhase = GetSubstanceKind() == kvCsTwoPhase;
  // A secondary part left over from another substance kind is not sent: both of its ids go out
  // empty.
  const bool withSecondary = twoPhase && FSecondarySubstance;
  const auto uuid = [fields](const char* name, const QString& value) {
    fields->SetUUID(QString::fromUtf8(name), value);
  };
  uuid("id", GetID());
  uuid("id_calc", GetCalcID());
  fields->SetText(QStringLiteral("name"), GetName());
  fields->SetText(QStringLiteral("data"), Data);
  uuid("oper_id_user", KvCurrentUserId());
  fields->SetText(QStringLiteral("code"), FCode);
  fields->SetText(QStringLiteral("object_type"), GetTypeKey());
  uuid("uid", Uid);
  fields->SetSmallInt(QStringLiteral("id_apparatus_class"), IdApparatusClass);
  // a null flag goes as false
  for (const auto& c : kvindobj::kFlags) fields->SetBoolean(kvindobj::Column(c.Column), (this->*c.Value).Value());
  for (const auto& c : kvindobj::kNumbers) fields->SetDouble(kvindobj::Column(c.Column), this->*c.Value);
  // the server computes these
  for (const char* computed : {"accident_risk_value", "fire_risk_value", "neighbor_risk_value"})
    fields->SetDouble(QString::fromUtf8(computed), kvDouble());
  // Must follow the loop over kNumbers, which has just written the per cent values: 60 in the
  // object is replaced by 0.6.
  fields->SetDouble(QStringLiteral("gas_contents"), kvindobj::Scaled(GasContents, 0.01));
  fields->SetDouble(QStringLiteral("liquid_contents"), kvindobj::Scaled(LiquidContents, 0.01));
  // The ids come from the parts themselves and not from the IdPrimary and IdSecondary texts, which
  // hold what was last read or copied.
  uuid("id_primary_combustible", FPrimarySubstance ? FPrimarySubstance->GetID() : QString());
  uuid("id_secondary_combustible", withSecondary ? FSecondarySubstance->GetID() : QString());
  uuid("id_primary_equipment", FPrimarySubstance && FPrimaryParams ? FPrimaryParams->GetID() : QString());
  uuid("id_secondary_equipment", withSecondary && FSecondaryParams ? FSecondaryParams->GetID() : QString());
}

// Gives the object and its parts their ids and links before any statement is built. The conditions
// for the secondary part must match those in FillDBFields and AppendSaveStatements, or rows would
// go out with unsettled links.
void T_kv_IndastrialObject::SettleForSave() {
  const QString id = GetID();
  if (TwoPhaseMass.IsNull()) TwoPhaseMass = 0.0;
  // the parts the writer sends, no other
  const auto part = [&](T_kv_CombustibleInstance* substance, T_kv_EquipmentParams* params) {
    substance->SettleForSave(id);
    if (params) params->SettleForSave(id);
  };
  if (FPrimarySubstance) {
    part(FPrimarySubstance.get(), FPrimaryParams.get());
    if (GetSubstanceKind() == kvCsTwoPhase && FSecondarySubstance) part(FSecondarySubstance.get(), FSecondaryParams.get());
  }
  if (HasPoints()) {
    TkvPoints* points = GetPoints();
    // Chains the vertices in drawing order: for A, B and C the parents are empty, A and B. Points
    // that are not database points are skipped without breaking the chain.
    QString previous;
    for (int i = 0; i < points->GetCount(); ++i) {
      auto* point = dynamic_cast<T_kv_DataBasePoint*>(points->GetItem(i));
      if (!point) continue;
      KvIndSettle(point->IdObject, id);
      KvIndSettle(point->IdParent, previous);
      previous = point->GetID();
    }
  }
  if (FSituations)
    for (int i = 0; i < FSituations->GetCount(); ++i) {
      // GetID is called for its effect, as it makes the id if the situation has none yet.
      T_kv_Situation* situation = FSituations->GetSituation(i);
      (void)situation->GetID();
      KvIndSettle(situation->ObjectID, id);
    }
}

// Replaces the query's text, despite the name. The object's own statement comes first, followed by
// those of its components, vertices and situations, which refer to it by id.
void T_kv_IndastrialObject::AppendSaveStatements(TkvQuery* query) {
  QStringList& sql = query->SQL();
  sql.clear();
  SettleForSave();
  TkvDBFields fields;
  FillDBFields(&fields);
  sql << kvindobj::FillVarFields(kvIndSqlObjectsIU, fields);
  const QString id = GetID();
  // Each substance is saved and then linked to the calculation; its equipment parameters follow if
  // there are any.
  const auto component = [&](T_kv_CombustibleInstance* substance, T_kv_EquipmentParams* params) {
    sql << substance->GetSaveStatement() << substance->GetLinkStatement(GetCalcID());
    if (params) sql << params->GetSaveStatement();
  };
  if (FPrimarySubstance) {
    component(FPrimarySubstance.get(), FPrimaryParams.get());
    if (GetSubstanceKind() == kvCsTwoPhase && FSecondarySubstance)
      component(FSecondarySubstance.get(), FSecondaryParams.get());
  }
  if (HasPoints()) {
    TkvPoints* points = GetPoints();
    for (int i = 0; i < points->GetCount(); ++i) {
      auto* point = dynamic_cast<T_kv_DataBasePoint*>(points->GetItem(i));
      if (!point) continue;
      TkvDBFields pointFields;
      sql << point->AppendSaveStatement(id, &pointFields);
    }
  }
  if (FSituations) {
    for (int i = 0; i < FSituations->GetCount(); ++i) sql << FSituations->GetSituation(i)->GetSaveStatement(id);
  }
}

// Sends all statements in one go. FNew is not touched here; MarkSaved clears it.
void T_kv_IndastrialObject::SaveToDatabase(TkvQuery* query) {
  query->SQL().clear();
  AppendSaveStatements(query);
  query->Open();
}

// ---- copy

void T_kv_IndastrialObject::CopyRowValues(const T_kv_IndastrialObject& source) {
  // This also takes over the source's equipment and combustible id texts, which does no harm to a
  // save, since FillDBFields reads those ids from the parts.
  for (const auto& c : kvindobj::kTexts) this->*c.Value = source.*c.Value;
  for (const auto& c : kvindobj::kFlags) this->*c.Value = source.*c.Value;
  for (const auto& c : kvindobj::kNumbers) this->*c.Value = source.*c.Value;
  IdApparatusClass = source.IdApparatusClass;
}

// An emptied id is made anew by the next GetID, so copied vertices are saved as records of their
// own and do not overwrite the source's.
void T_kv_IndastrialObject::ForgetVertexIDs() {
  if (!HasPoints()) return;
  TkvPoints* points = GetPoints();
  for (int i = 0; i < points->GetCount(); ++i) {
    if (auto* point = dynamic_cast<T_kv_DataBasePoint*>(points->GetItem(i))) point->SetID(QString());
  }
}

void T_kv_IndastrialObject::AssignGraphic(const TkvGraphicObject* source) {
  if (!source) return;
  // The classes must be exactly the same, a base or derived class is refused too. This is also
  // what makes the cast below valid.
  if (typeid(*source) != typeid(*this)) {
    throw Exception(Format(QString::fromUtf8(kvIndErrCopyClass), {source->ClassName(), ClassName()}));
  }
  const auto& from = static_cast<const T_kv_IndastrialObject&>(*source);
  KvInUpdate(*this, [&] {
    TkvPolyLine::AssignGraphic(source);
    ForgetVertexIDs();
    // The source's code is not taken over. The empty code drops the label, and Notify gives a
    // default one if the object has not been numbered yet. The object's own id stays as well.
    SetCode(QString());
    CopyRowValues(from);
    const bool twoPhase = from.GetSubstanceKind() == kvCsTwoPhase;
    if (FPrimarySubstance && from.FPrimarySubstance) {
      FPrimarySubstance->AssignFrom(from.FPrimarySubstance.get());
      // Creates or removes the secondary part to match the source, before the copying below needs
      // it.
      SetSecondaryComponent(twoPhase);
      if (twoPhase && FSecondarySubstance && from.FSecondarySubstance)
        FSecondarySubstance->AssignFrom(from.FSecondarySubstance.get());
    }
    if (FPrimaryParams && from.FPrimaryParams) {
      FPrimaryParams->AssignFrom(from.FPrimaryParams.get());
      if (twoPhase && FSecondaryParams && from.FSecondaryParams) FSecondaryParams->AssignFrom(from.FSecondaryParams.get());
    }
    if (FSituations) FSituations->CopyFrom(from.FSituations.get(), true);
  });
}

// ---- stream

void T_kv_IndastrialObject::WriteData(TkvgObjectEntry* record) {
  TkvgStreamHelper& w = *record->Writer;
  // ReadData must read in exactly this order. The version stands first, so an unknown layout is
  // refused before anything in the object has changed.
  w.WriteInt32(kvindobj::kObjectDataVersion);
  w.WriteString(GetID(), true);
  w.WriteString(FCode, true);
  for (const auto& c : kvindobj::kTexts) w.WriteString(this->*c.Value, true);
  for (const auto& c : kvindobj::kFlags) {
    // The value is written even when it is null, so each entry takes the same two reads whatever
    // it holds.
    w.WriteBool((this->*c.Value).IsNull());
    w.WriteBool((this->*c.Value).Value());
  }
  for (const auto& c : kvindobj::kNumbers) {
    w.WriteBool((this->*c.Value).IsNull());
    w.WriteDouble((this->*c.Value).Value());
  }
  w.WriteBool(IdApparatusClass.IsNull());
  w.WriteInt32(IdApparatusClass.Value());
  TkvPoints* points = GetPoints();
  WritePoints(record, points);
  // One id per point follows the points, empty for a point that is not a database point, so that
  // ids and points stay paired on reading.
  for (int i = 0; i < points->GetCount(); ++i) {
    auto* point = dynamic_cast<T_kv_DataBasePoint*>(points->GetItem(i));
    w.WriteString(point ? point->GetID() : QString(), true);
  }
}

void T_kv_IndastrialObject::ReadData(TkvgObjectEntry* record) {
  TkvgStreamHelper& r = *record->Writer;
  if (r.ReadInt32() != kvindobj::kObjectDataVersion) throw Exception(QString::fromUtf8(KVG_ERR_READ));
  // a pasted object is a new one: it keeps the id and the code it has
  const bool pasting = HasState(gsPasting);
  // Read even when pasting, where they are thrown away, because the stream has to move past them.
  const QString id = r.ReadString();
  const QString code = r.ReadString();
  if (!pasting) {
    FID = id;
    SetCode(code);
  }
  for (const auto& c : kvindobj::kTexts) this->*c.Value = r.ReadString();
  for (const auto& c : kvindobj::kFlags) {
    // Both parts are read before the null test; skipping the value of a null entry would shift
    // everything after it.
    const bool isNull = r.ReadBool();
    const bool value = r.ReadBool();
    if (isNull) (this->*c.Value).SetNull();
    else (this->*c.Value) = value;
  }
  for (const auto& c : kvindobj::kNumbers) {
    const bool isNull = r.ReadBool();
    const double value = r.ReadDouble();
    if (isNull) (this->*c.Value).SetNull();
    else (this->*c.Value) = value;
  }
  const bool classNull = r.ReadBool();
  const qint32 apparatusClass = r.ReadInt32();
  if (classNull) IdApparatusClass.SetNull();
  else IdApparatusClass = apparatusClass;
  TkvPoints* points = GetPoints();
  ReadPoints(record, points);
  for (int i = 0; i < points->GetCount(); ++i) {
    // The id is read for every point, used or not, to keep the stream in step. Pasted vertices do
    // not take it, so they do not claim the records of the originals.
    const QString pointID = r.ReadString();
    auto* point = dynamic_cast<T_kv_DataBasePoint*>(points->GetItem(i));
    if (point && !pasting) point->SetID(pointID);
  }
}

// ---------------------------------------------------------------- distance

namespace kvindobj {

// Copies the shape into plain data, so the distance is computed without touching the objects. An
// object without points gives an empty point list.
TkvIndShapePoints ShapeOf(T_kv_IndastrialObject* object) {
  TkvIndShapePoints shape;
  if (object->HasPoints()) shape.Points = object->GetPoints()->GetValues();
  shape.Outline = object->IsOutline();
  shape.Closed = object->HasOption(goClosed);
  shape.Pipeline = object->GetTypeCode() == kvIndPipeline;
  return shape;
}

}  // namespace kvindobj

// An object measured against itself gives null, not 0, which keeps it apart from two objects that
// touch. A null argument gives null too.
kvDouble IndastrialObjectsDistance(T_kv_IndastrialObject* a, T_kv_IndastrialObject* b) {
  if (!a || !b || a == b) return kvDouble();
  return IndastrialShapesDistance(kvindobj::ShapeOf(a), kvindobj::ShapeOf(b));
}
