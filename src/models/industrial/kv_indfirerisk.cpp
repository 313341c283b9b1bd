/*
 * Computes the individual fire risk of an object from evacuation times, the fire systems present
 * and the building's probability, and carries the inputs and results to and from the database.
 * CalculateIndividualRisk stores its intermediate results in the same fields that are loaded and
 * saved, so it has to run after the inputs change and before a save that should contain the new
 * risk. Loading, writing and copying share three column tables. A write needs the owner object's
 * id, which SettleForSave can supply beforehand.
 */
#include "models/industrial/kv_indfirerisk.h"
#include "models/industrial/kv_indcolumns.h"

#include "core/kv_application.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "models/industrial/kv_indstatements.h"
#include "platform/sysutils.h"

namespace kv_indfirerisk_impl {

// Inputs and computed results stand side by side: ProbEvacuation, ProbPz and IndRisk are loaded
// and saved like the rest. The rows leave the validator name out, as nothing here fills a
// validator.
constexpr TkvIndColumn<T_kv_FireRisk, kvDouble> DoubleColumns[] = {
    {&T_kv_FireRisk::ProbSoue, u"prob_soue"},
    {&T_kv_FireRisk::ProbPz, u"prob_pz"},
    {&T_kv_FireRisk::TimeToEvacuate, u"time_to_evacuate"},
    {&T_kv_FireRisk::TimeToBlock, u"time_to_block"},
    {&T_kv_FireRisk::TimeInside, u"time_inside"},
    {&T_kv_FireRisk::TimeEvacuationStarts, u"time_evacuation_starts"},
    {&T_kv_FireRisk::TimeCongestion, u"time_congestion"},
    {&T_kv_FireRisk::ProbSps, u"prob_sps"},
    {&T_kv_FireRisk::ProbPerson, u"prob_person"},
    {&T_kv_FireRisk::ProbPdz, u"prob_pdz"},
    {&T_kv_FireRisk::ProbInside, u"prob_inside"},
    {&T_kv_FireRisk::ProbEvacuation, u"prob_evacuation"},
    {&T_kv_FireRisk::ProbBuilding, u"prob_building"},
    {&T_kv_FireRisk::ProbAupt, u"prob_aupt"},
    {&T_kv_FireRisk::IndRisk, u"ind_risk"},
};

constexpr TkvIndColumn<T_kv_FireRisk, kvInt> IntColumns[] = {
    {&T_kv_FireRisk::PersonCount, u"person_count"},
    {&T_kv_FireRisk::IdBuildingType, u"id_building_type"},
};

constexpr TkvIndColumn<T_kv_FireRisk, kvBool> BoolColumns[] = {
    {&T_kv_FireRisk::HasAupt, u"has_aupt"},
    {&T_kv_FireRisk::HasPdz, u"has_pdz"},
    {&T_kv_FireRisk::HasSoue, u"has_soue"},
    {&T_kv_FireRisk::HasSps, u"has_sps"},
    {&T_kv_FireRisk::DefaultEvacuationProbability, u"default_evacuation_probability"},
    {&T_kv_FireRisk::EmergencyExits, u"emergency_exits"},
    {&T_kv_FireRisk::UsePersonProbability, u"use_prob_person"},
};

// These columns have no row in the tables and are handled one by one in loading and writing.
const QString ColumnID = QStringLiteral("id");
const QString ColumnIDObject = QStringLiteral("id_object");
const QString ColumnProbUnit = QStringLiteral("prob_unit");
const QString ColumnOperIDUser = QStringLiteral("oper_id_user");

// The arguments of fnw_fire_risk_iu.
constexpr TkvFieldDef SaveArguments[] = {
    {u"oper_id_user", kvftUUID, false},
    {u"id", kvftUUID, false},
    {u"id_object", kvftUUID, false},
    {u"has_aupt", kvftBoolean, false},
    {u"has_pdz", kvftBoolean, false},
    {u"has_soue", kvftBoolean, false},
    {u"has_sps", kvftBoolean, false},
    {u"ind_risk", kvftDouble, false},
    {u"id_building_type", kvftInteger, false},
    {u"person_count", kvftInteger, false},
    {u"prob_aupt", kvftDouble, false},
    {u"prob_building", kvftDouble, false},
    {u"prob_evacuation", kvftDouble, false},
    {u"prob_inside", kvftDouble, false},
    {u"prob_pdz", kvftDouble, false},
    {u"prob_person", kvftDouble, false},
    {u"prob_pz", kvftDouble, false},
    {u"prob_soue", kvftDouble, false},
    {u"prob_sps", kvftDouble, false},
    {u"prob_unit", kvftText, false},
    {u"time_congestion", kvftDouble, false},
    {u"time_evacuation_starts", kvftDouble, false},
    {u"time_inside", kvftDouble, false},
    {u"time_to_block", kvftDouble, false},
    {u"time_to_evacuate", kvftDouble, false},
    {u"emergency_exits", kvftBoolean, false},
    {u"use_prob_person", kvftBoolean, false},
    {u"default_evacuation_probability", kvftBoolean, false},
    {nullptr, kvftNone, false},
};

// Both bounds inclusive, no caption.
void SetProbabilityRange(kvDouble& value) { value.GetLimits(false)->SetRange(0.0, true, 1.0, true); }

// The effectiveness of a system that is present; 0 for one that is not.
double Effectiveness(const kvBool& present, const kvDouble& value) { return present.Value() ? value.Value() : 0.0; }

}  // namespace kv_indfirerisk_impl

namespace kvfrisk = kv_indfirerisk_impl;

T_kv_FireRisk::T_kv_FireRisk(TCollection* collection) : TkvDBItem(collection) {
  SetState(isAutoID, true);
  // These probabilities get limits but no value, so they start null, which the calculation counts
  // as 0.
  for (kvDouble* probability : {&ProbPz, &ProbSps, &ProbPerson, &ProbPdz, &ProbEvacuation, &ProbBuilding, &ProbAupt})
    kvfrisk::SetProbabilityRange(*probability);
  PersonCount = 0;
  // The count is required and may be 0, the value it starts with; negative counts lie outside the
  // limits.
  TIntLimits* limits = PersonCount.GetLimits(true);
  limits->SetLower(0);
  limits->LowerInclusive = true;
  IdBuildingType = 0;
  // Called only for the required flag; no bounds are set on the building type.
  IdBuildingType.GetLimits(true);
  for (const auto& column : kvfrisk::BoolColumns)
    this->*column.Value = false;
}

T_kv_FireRisk::~T_kv_FireRisk() = default;

double T_kv_FireRisk::GetEvacuationProbability() const {
  // The flag bypasses the times and the emergency exits altogether.
  if (DefaultEvacuationProbability.Value())
    return 0.999;
  // null values hold 0
  const double c = 0.8 * TimeToBlock.Value();
  const double tp = TimeToEvacuate.Value();
  const double tne = TimeEvacuationStarts.Value();
  // Stays 0 when c does not exceed tp and tne is positive, that is, when there is too little time.
  double pe = 0.0;
  // Between the two limits the probability grows in a straight line. With TimeToBlock 10, c is 8;
  // tp 6 and tne 4 then give (8 - 6) / 4 = 0.5. The condition implies tne > 0, so the division is
  // sound.
  if (tp < c && c < tp + tne)
    pe = (c - tp) / tne;
  else if (c >= tp + tne)
    pe = 0.999;
  const double pd = EmergencyExits.Value() ? 0.03 : 0.001;
  // Joins two independent ways out: with pe 0.5 and emergency exits the result is 1 - 0.97 * 0.5 =
  // 0.515, without them 1 - 0.999 * 0.5 = 0.5005.
  return 1.0 - (1.0 - pd) * (1.0 - pe);
}

// Overwrites ProbEvacuation, ProbPz and IndRisk, whatever was loaded or entered there. The first
// two must be set before the last line, which reads them back.
double T_kv_FireRisk::CalculateIndividualRisk() {
  ProbEvacuation = GetEvacuationProbability();
  // Multiplies the chances that each system fails; one that is absent contributes a factor of 1
  // and changes nothing. With only HasSoue at 0.8 and HasPdz at 0.5 the result is 1 - 0.2 * 0.5 =
  // 0.9.
  ProbPz = 1.0 - (1.0 - kvfrisk::Effectiveness(HasSoue, ProbSoue)) * (1.0 - kvfrisk::Effectiveness(HasPdz, ProbPdz)) *
                     (1.0 - kvfrisk::Effectiveness(HasSps, ProbSps)) *
                     (1.0 - kvfrisk::Effectiveness(HasAupt, ProbAupt));
  // The risk is what remains when neither evacuation nor the systems help: evacuation 0.5,
  // building 0.04 and systems 0.9 give 0.5 * 0.04 * 0.1 = 0.002.
  IndRisk = (1.0 - ProbEvacuation.Value()) * ProbBuilding.Value() * (1.0 - ProbPz.Value());
  return IndRisk.Value();
}

// Takes the computed fields as they were stored; nothing is recalculated from the loaded inputs.
void T_kv_FireRisk::LoadFromDataSet(TkvDataSet* dataSet) {
  SetID(dataSet->GetString(kvfrisk::ColumnID));
  IdObject = dataSet->GetString(kvfrisk::ColumnIDObject);
  ProbUnit = dataSet->GetString(kvfrisk::ColumnProbUnit);
  for (const auto& column : kvfrisk::DoubleColumns)
    this->*column.Value = dataSet->GetDouble(QString::fromUtf16(column.Column));
  for (const auto& column : kvfrisk::IntColumns)
    this->*column.Value = dataSet->GetInt(QString::fromUtf16(column.Column));
  for (const auto& column : kvfrisk::BoolColumns)
    this->*column.Value = dataSet->GetBool(QString::fromUtf16(column.Column));
}

// An empty objectID, as WriteFields passes, keeps the present IdObject. Running it twice is
// harmless, since the count is already valid the second time.
void T_kv_FireRisk::SettleForSave(const QString& objectID) {
  (void)GetID();
  if (!objectID.isEmpty()) KvIndSettle(IdObject, objectID);
  // A null or a negative count such as -3 is stored as 0; other counts stay.
  if (PersonCount.IsNull() || PersonCount.Value() < 0)
    PersonCount = 0;
}

void T_kv_FireRisk::WriteFields(TkvDBFields* fields) {
  // Refuses before the set or the field list is touched, so a failed write leaves both as they
  // were.
  if (IdObject.isEmpty())
    throw Exception(NoObjectID);
  SettleForSave(QString());
  // The row with a null name ends the argument list. Before it stand 28 arguments: the four set by
  // hand below, 15 doubles, 2 integers and 7 booleans.
  fields->DefineFields(kvfrisk::SaveArguments);
  fields->SetUUID(kvfrisk::ColumnOperIDUser, KvCurrentUserId());
  fields->SetUUID(kvfrisk::ColumnID, GetID());
  fields->SetUUID(kvfrisk::ColumnIDObject, IdObject);
  fields->SetText(kvfrisk::ColumnProbUnit, ProbUnit);
  for (const auto& column : kvfrisk::DoubleColumns)
    fields->SetDouble(QString::fromUtf16(column.Column), this->*column.Value);
  for (const auto& column : kvfrisk::IntColumns)
    fields->SetInteger(QString::fromUtf16(column.Column), this->*column.Value);
  // Value() turns the nullable flag into a plain one, so a null is written as false.
  for (const auto& column : kvfrisk::BoolColumns)
    fields->SetBoolean(QString::fromUtf16(column.Column), (this->*column.Value).Value());
}

void T_kv_FireRisk::DoAssign(TkvDBItem* source) {
  auto* other = dynamic_cast<T_kv_FireRisk*>(source);
  // A source of another class, or none, goes to the base class.
  if (!other)
    return TkvDBItem::DoAssign(source);
  AssignFrom(other);
}

// Raises the same error as WriteFields when IdObject is empty, and may likewise correct
// PersonCount in the set.
QString T_kv_FireRisk::GetSaveStatement() {
  TkvDBFields fields;
  WriteFields(&fields);
  return iasql::FillValues(iasql::FireRiskIU, &fields);
}

// Copies the inputs and the computed results but neither the id nor IdObject, so the target
// remains a record of its own for its own object.
void T_kv_FireRisk::AssignFrom(const T_kv_FireRisk* other) {
  if (!other || other == this)
    return;
  // The only text that is copied; it needs its own line because there is no table for texts.
  ProbUnit = other->ProbUnit;
  for (const auto& column : kvfrisk::DoubleColumns)
    this->*column.Value = other->*column.Value;
  for (const auto& column : kvfrisk::IntColumns)
    this->*column.Value = other->*column.Value;
  for (const auto& column : kvfrisk::BoolColumns)
    this->*column.Value = other->*column.Value;
}
