/*
 * Models the accident situations of an object: rows with a type, a code and numeric figures, and
 * the table that holds them. One column list drives loading, writing and copying of the figures,
 * so the three stay in step. Setting the type also refreshes its caption and decides whether the
 * opening diameter is required. The table numbers rows from a code prefix, raises a revision
 * counter in its change hooks and checks rows for a missing outflow coefficient. A free function
 * at the end fills a row from a typical situation.
 */
#include "models/industrial/kv_indsituations.h"
#include "models/industrial/kv_indcolumns.h"

#include "core/kv_application.h"
#include "core/kv_exception.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "models/industrial/kv_indclassifier.h"
#include "models/industrial/kv_indstatements.h"
#include "platform/sysutils.h"

namespace kv_indsituations_impl {

// Key is the text kept in the row and written to the database; Caption is what the user sees.
struct TSituationType {
  const char16_t* Key;
  const char16_t* Caption;
};
// The position in this array is the index TypeKey takes, so reordering changes which key an index
// gives. TypeCount must match the number of rows, as a larger value would leave entries with null
// text.
constexpr TSituationType SituationTypes[T_kv_Situation::TypeCount] = {
    {u"Opening", u"Отверстие"},
    {u"CompleteDestruction", u"Полное разрушение"},
    {u"VentValvesFire", u"Пожар на дыхательной арматуре"},
    {u"SurfaceFire", u"Пожар по всей поверхности"},
    {u"CircularFire", u"Пожар в кольцевом зазоре"},
    {u"VapourLeak", u"Утечка паров"},
};

// The doubles with their columns, in the order a row of the view is read.
constexpr TkvIndColumn<T_kv_Situation, kvDouble> DoubleColumns[] = {
    {&T_kv_Situation::Multiplier, u"multiplier"},
    {&T_kv_Situation::SecondaryAccidentMass, u"secondary_accident_mass"},
    {&T_kv_Situation::SafeRadiusHeatWaveNoWind, u"safe_radius_heat_wave_no_wind"},
    {&T_kv_Situation::SafeRadiusHorizontalJet, u"safe_radius_horizontal_jet"},
    {&T_kv_Situation::SafeRadiusFlame, u"safe_radius_flame"},
    {&T_kv_Situation::SafeRadiusSplinters, u"safe_radius_splinters"},
    {&T_kv_Situation::SafeRadiusFireball, u"safe_radius_fireball"},
    {&T_kv_Situation::SafeRadiusPressure, u"safe_radius_pressure"},
    {&T_kv_Situation::SafeRadiusHeatWave, u"safe_radius_heat_wave"},
    {&T_kv_Situation::Outflow, u"outflow"},
    {&T_kv_Situation::OpeningDiameter, u"opening_diameter"},
    {&T_kv_Situation::AccidentMass, u"accident_mass"},
    {&T_kv_Situation::VerticalJetWidth, u"vertical_jet_width"},
    {&T_kv_Situation::SafeRadiusFlash, u"safe_radius_flash"},
    {&T_kv_Situation::SafeRadiusMaximum, u"safe_radius_maximum"},
    {&T_kv_Situation::Frequency, u"frequency"},
    {&T_kv_Situation::ConsumptionBeforeShutdown, u"consumption_before_shutdown"},
    {&T_kv_Situation::EquipmentRadiusShockwave, u"equipment_radius_shockwave"},
    {&T_kv_Situation::EquipmentRadiusHeat, u"equipment_radius_heat"},
    {&T_kv_Situation::SafeRadiusVerticalJet, u"safe_radius_vertical_jet"},
};

const QString ColumnIDObject = QStringLiteral("id_object");
const QString ColumnID = QStringLiteral("id");
const QString ColumnType = QStringLiteral("type");
const QString ColumnCode = QStringLiteral("code");
const QString ColumnIsOn = QStringLiteral("is_on");
const QString ColumnStandart = QStringLiteral("standart");
const QString ColumnOperIDUser = QStringLiteral("oper_id_user");

// The id as it stands: asking GetID would give an empty one a new GUID.
QString StoredID(TkvDBItem* item) {
  // The flag is restored to its earlier state, so a source row without an id can still get one
  // later, for example when it is written.
  const bool autoID = item->HasState(TkvDBItem::isAutoID);
  item->SetState(TkvDBItem::isAutoID, false);
  const QString id = item->GetID();
  item->SetState(TkvDBItem::isAutoID, autoID);
  return id;
}

const QString NoOutflow = QStringLiteral("Для ситуации %s не указан коэффициент истечения.");
const QString SectionSituation = QStringLiteral("Ситуация ");

}  // namespace kv_indsituations_impl

namespace kvsit = kv_indsituations_impl;

// ---------------------------------------------------------------- situation

QString T_kv_Situation::TypeKey(int index) {
  // The check covers both ends because the index goes straight into the array. Index 0 gives
  // "Opening".
  if (index < 0 || index >= TypeCount)
    throw KvExceptionInvalidIndex(index);
  return QString::fromUtf16(kvsit::SituationTypes[index].Key);
}

// Ignores case. An unknown key gives an empty string, which SetType takes as the signal to show
// the key itself.
QString T_kv_Situation::CaptionOfType(const QString& key) {
  for (const kvsit::TSituationType& type : kvsit::SituationTypes)
    if (key.compare(QString::fromUtf16(type.Key), Qt::CaseInsensitive) == 0)
      return QString::fromUtf16(type.Caption);
  return QString();
}

// Decides whether the opening diameter is required; the comparison ignores case, as in
// CaptionOfType.
bool T_kv_Situation::TypeHasOpening(const QString& key) {
  for (const QString& withOpening : {TypeOpening, TypeCircularFire, TypeVapourLeak})
    if (key.compare(withOpening, Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

// Sets the limits first and the type last, because SetType then adjusts the requirement on the
// already prepared opening diameter. A new row is switched on, with a multiplier of 1 and an
// outflow of 0.8, and an outflow of exactly 0 is within its limits.
T_kv_Situation::T_kv_Situation(TCollection* collection) : TkvDBItem(collection) {
  SetState(isAutoID, true);
  Multiplier = 1.0;
  Multiplier.GetLimits(true);
  SecondaryAccidentMass = 0.0;
  SecondaryAccidentMass.GetLimits(true);
  SafeRadiusHeatWaveNoWind = 0.0;
  SafeRadiusHeatWaveNoWind.GetLimits(true);
  Outflow = 0.8;
  TDoubleLimits* limits = Outflow.GetLimits(true);
  limits->SetLower(0.0);
  limits->LowerInclusive = true;
  // 1e-300: greater than zero; whether it is required goes with the type
  OpeningDiameter.GetLimits(false)->SetRange(1e-300, true, 1e300, true);
  Frequency.GetLimits(true);
  IsOn = true;
  SetType(TypeOpening);
}

T_kv_Situation::~T_kv_Situation() = default;

// An empty key becomes TypeOpening, and an unknown one is kept with the key as its caption. The
// early test is case-sensitive, so a key differing only in case is stored anew but finds the same
// caption. No change signal is sent; AssignFrom and ApplyTypicalSituation send their own
// afterwards.
void T_kv_Situation::SetType(const QString& key) {
  if (key == FType)
    return;
  FType = key.isEmpty() ? TypeOpening : key;
  const QString caption = CaptionOfType(FType);
  FTypeCaption = caption.isEmpty() ? FType : caption;
  // Called for its effect on the required flag; the range set in the constructor is not touched
  // here.
  OpeningDiameter.GetLimits(TypeHasOpening(FType));
}

void T_kv_Situation::SetCode(const QString& code) {
  if (code == FCode)
    return;
  FCode = code;
  DoChanged();
}

QString T_kv_Situation::GetTypeCaption() const { return FTypeCaption.isEmpty() ? FType : FTypeCaption; }

// Null when the row is in no table or in a table of another class.
T_kv_SituationsTable* T_kv_Situation::GetTable() const {
  return dynamic_cast<T_kv_SituationsTable*>(TkvDBItem::GetTable());
}

// The default code depends on the row's index, so the row must already have its place in the
// table. Without a situations table the code is left as it was.
void T_kv_Situation::InitNew() {
  TkvDBItem::InitNew();
  if (T_kv_SituationsTable* table = GetTable())
    FCode = table->GetDefaultCode(Index());
}

// The type goes through SetType so that the caption and the diameter requirement follow it. The
// code is set directly, without the change signal SetCode would send.
void T_kv_Situation::LoadFromDataSet(TkvDataSet* dataSet) {
  ObjectID = dataSet->GetString(kvsit::ColumnIDObject);
  SetID(dataSet->GetString(kvsit::ColumnID));
  SetType(dataSet->GetString(kvsit::ColumnType));
  FCode = dataSet->GetString(kvsit::ColumnCode);
  // Values are fetched by column name, so a new figure needs just one more line in DoubleColumns
  // to be read, written and copied.
  for (const auto& column : kvsit::DoubleColumns)
    this->*column.Value = dataSet->GetDouble(QString::fromUtf16(column.Column));
  IsOn = dataSet->GetBool(kvsit::ColumnIsOn);
  Standart = dataSet->GetBool(kvsit::ColumnStandart);
}

// Asking for the id has a side effect: with isAutoID set, a row that has none gets a new one here
// and keeps it for later saves. ObjectID is written as it stands.
void T_kv_Situation::WriteFields(TkvDBFields* fields) {
  fields->DefineFields(iasql::SituationArgs);
  fields->SetUUID(kvsit::ColumnOperIDUser, KvCurrentUserId());
  fields->SetUUID(kvsit::ColumnID, GetID());
  fields->SetUUID(kvsit::ColumnIDObject, ObjectID);
  fields->SetText(kvsit::ColumnCode, FCode);
  fields->SetText(kvsit::ColumnType, FType);
  for (const auto& column : kvsit::DoubleColumns)
    fields->SetDouble(QString::fromUtf16(column.Column), this->*column.Value);
  fields->SetBoolean(kvsit::ColumnIsOn, IsOn.Value());
  fields->SetBoolean(kvsit::ColumnStandart, Standart.Value());
}

void T_kv_Situation::DoAssign(TkvDBItem* source) {
  auto* other = dynamic_cast<T_kv_Situation*>(source);
  if (!other)
    return TkvDBItem::DoAssign(source);
  AssignFrom(other);
}

// Copies the id as well, so source and copy name the same database row until one of them is
// changed. An empty id stays empty because StoredID reads it without making one. The const_cast is
// needed since StoredID switches a flag on the source for a moment.
void T_kv_Situation::AssignFrom(const T_kv_Situation* other) {
  if (!other || other == this)
    return;
  ObjectID = other->ObjectID;
  SetID(kvsit::StoredID(const_cast<T_kv_Situation*>(other)));
  SetType(other->FType);
  FCode = other->FCode;
  for (const auto& column : kvsit::DoubleColumns)
    this->*column.Value = other->*column.Value;
  IsOn = other->IsOn;
  Standart = other->Standart;
  FTypeCaption = other->FTypeCaption;
  // Not part of DoubleColumns, so it needs a line of its own here.
  DamageProbabilities = other->DamageProbabilities;
  Changed();
}

// ObjectID has to be settled before WriteFields, which puts it into the statement.
QString T_kv_Situation::GetSaveStatement(const QString& objectID) {
  TkvDBFields fields;
  KvIndSettle(ObjectID, objectID);
  WriteFields(&fields);
  return iasql::FillValues(iasql::SituationsIU, &fields);
}

// ---------------------------------------------------------------- table

T_kv_SituationsTable::T_kv_SituationsTable(QObject* owner)
    : TkvTable(owner, DefaultOptions | (1u << toVirtual), &kvMakeDBItem<T_kv_Situation>) {}

T_kv_SituationsTable::~T_kv_SituationsTable() = default;

T_kv_Situation* T_kv_SituationsTable::GetSituation(int index) const {
  return static_cast<T_kv_Situation*>(GetItem(index));
}

// Numbers start at one: prefix "T1" with index 0 gives "T1.1". An empty prefix gives an empty
// code, not ".1".
QString T_kv_SituationsTable::MakeCode(const QString& prefix, int index) {
  if (prefix.isEmpty())
    return QString();
  return prefix + QLatin1Char('.') + QString::number(index + 1);
}

// Replaces just the codes that are empty or equal the one the old prefix would give in that place.
// Going from "A" to "B", the second row's "A.2" becomes "B.2", while "X7" stays. The new prefix is
// stored even with renumber false; the old codes then no longer match on a later call and are kept
// like hand-written ones.
void T_kv_SituationsTable::SetCodePrefix(const QString& prefix, bool renumber) {
  if (prefix == FCodePrefix)
    return;
  const QString oldPrefix = FCodePrefix;
  FCodePrefix = prefix;
  if (!renumber || GetCount() == 0)
    return;
  BeginUpdate();
  try {
    for (int i = 0; i < GetCount(); ++i) {
      T_kv_Situation* row = GetSituation(i);
      if (row->Code().isEmpty() || row->Code() == MakeCode(oldPrefix, i))
        row->SetCode(MakeCode(prefix, i));
    }
  } catch (...) {
    // The update must be closed on this path too, or the table would stay inside it after the
    // exception.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void T_kv_SituationsTable::ItemChanged(TkvDBItem* item) {
  // before the base: a row signalled inside an update still changed
  ++FRevision;
  TkvTable::ItemChanged(item);
}

// This and the hooks below raise the same counter as ItemChanged. One operation may pass through
// several of them, so compare revisions for being different and do not read them as a number of
// edits.
void T_kv_SituationsTable::DoAdded(TkvDBItem* item) {
  ++FRevision;
  TkvTable::DoAdded(item);
}

void T_kv_SituationsTable::RowRemoved(TkvDBItem* row) {
  ++FRevision;
  TkvTable::RowRemoved(row);
}

void T_kv_SituationsTable::BeforeClear() {
  ++FRevision;
  TkvTable::BeforeClear();
}

void T_kv_SituationsTable::DoListChanged() {
  ++FRevision;
  TkvTable::DoListChanged();
}

// The target is cleared before the source is read, so the source must be another table. A null
// source leaves the table empty, and listeners are still notified.
void T_kv_SituationsTable::CopyFrom(const T_kv_SituationsTable* source, bool forgetIDs) {
  Clear();
  if (source) {
    for (int i = 0; i < source->GetCount(); ++i) {
      auto* row = static_cast<T_kv_Situation*>(AddItem());
      row->AssignFrom(source->GetSituation(i));
      // Must follow AssignFrom, which copies the source's id. With the id emptied, the next GetID
      // makes a new one, so the copy is saved as a separate row.
      if (forgetIDs)
        row->SetID(QString());
    }
  }
  ListChanged();
  NotifyState();
}

// Only a null outflow is reported; a value of 0 passes. The error list is used without a null
// test, so the caller must supply one. With a goTo handler the message is tied to the row and its
// section, otherwise it is plain text.
void T_kv_SituationsTable::Validate(TkvErrorList* errors, const TkvErrorGoToEvent& goTo) const {
  for (int i = 0; i < GetCount(); ++i) {
    T_kv_Situation* row = GetSituation(i);
    if (!row->Outflow.IsNull())
      continue;
    const QString text = Format(kvsit::NoOutflow, {row->Code()});
    if (goTo)
      errors->AddObjectError(row, kvsit::SectionSituation + row->Code(), text, goTo);
    else
      errors->AddError(text, 4);
  }
}

// ---------------------------------------------------------------- typical situations

void ApplyTypicalSituation(const T_kv_EquipmentSituation* typical, T_kv_Situation* situation) {
  if (!situation || !typical)
    return;
  situation->OpeningDiameter = typical->OpeningDiameter;
  situation->Outflow = typical->Outflow;
  situation->Frequency = typical->Frequency;
  situation->SetType(typical->Type);
  // SetType sends no signal, so this one call announces the whole set of new values, after the
  // last of them is in place.
  situation->Changed();
}
