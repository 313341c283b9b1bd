/*
 * Supplies the geometry fields of the four equipment editors on top of the common editor: radius
 * and area for containers and reservoirs, diameter and length for pipelines and valves. Loading
 * and saving run the common part first and then move the extra values between the fields and the
 * object's parameter sets, so a refused common save leaves these values unwritten. Values set by
 * program pass through Filling or an edit's update state, which the change handlers test before
 * reacting. Each editor also narrows the classifier entries to its own kind and hands its fields
 * to the validator, while pipelines and valves fill the situations by diameter.
 */
#include "models/industrial/gui/kv_fr_indequipmentkinds.h"

#include "core/kv_convert.h"
#include "core/kv_datavalidator.h"
#include "core/kv_errorlist.h"
#include "graphics/engine/kv_points.h"
#include "models/industrial/gui/kv_fr_indequipmentparams.h"
#include "models/industrial/gui/kv_fr_indfireriskcalc.h"
#include "models/industrial/gui/kv_fr_indplancoordsedit.h"
#include "models/industrial/kv_indclassifier.h"
#include "models/industrial/kv_indequipment.h"
#include "models/industrial/kv_indobject.h"
#include "models/industrial/kv_indsubstance.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_textedit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTabWidget>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kv_fr_indequipmentkinds_impl {

const QString EqkDiameterTitle = QStringLiteral("Диаметр, м:");
const QString EqkLengthTitle = QStringLiteral("Длина, м:");

template <class T>
T* EqkNewMainRow(QWidget* parent, const char* name, const QString& title) {
  auto* row = new T(parent);
  row->setObjectName(QString::fromLatin1(name));
  row->SetTitle(title);
  row->SetValueKind(2);
  return row;
}

// The update bracket is what Convert tests with IsUpdating: the partner's textChanged still fires,
// but it does not convert back. Without it, a typed radius would set the area, which would then
// rewrite the radius under the cursor.
void EqkShowNumber(TFr_kv_Edit* edit, double value) {
  edit->BeginUpdate();
  edit->SetText(FloatToText(value));
  edit->EndUpdate();
}

// Turns a null field value into 0, for callers that need a plain double.
double EqkNumberOr0(const TFr_kv_Edit* edit) {
  const kvDouble value = KvIndEditNumber(edit);
  return value.IsNull() ? 0.0 : value.Value();
}

}  // namespace kv_fr_indequipmentkinds_impl
using namespace kv_fr_indequipmentkinds_impl;

// ---------------------------------------------------------------- radius and area

TFr_kv_AreaEquipmentEdit::TFr_kv_AreaEquipmentEdit(QWidget* parent, const QString& areaTitle, bool strictNumbers)
    : TFr_kv_EquipmentEdit(parent), FStrictNumbers(strictNumbers) {
  Diameter->SetTitle(EqkDiameterTitle);
  Radius = EqkNewMainRow<TFr_kv_Edit>(this, "Radius", QStringLiteral("Радиус, м:"));
  Area = EqkNewMainRow<TFr_kv_Edit>(this, "Area", areaTitle);
  // Diameter serves as the anchor even though it stays hidden here. Radius has to be added before
  // Area, because Area is placed after it.
  AddMainRow(Radius, Diameter);
  AddMainRow(Area, Radius);
  // textChanged fires for typing and for program changes alike, so the filtering is left to
  // Convert.
  connect(Radius->Edit(), &QLineEdit::textChanged, this, [this] { RadiusEditChange(); });
  connect(Area->Edit(), &QLineEdit::textChanged, this, [this] { AreaEditChange(); });
}

// EquipmentObject() must be set once the base load returns, as it is used at once. Without primary
// parameters both fields are left as they are.
void TFr_kv_AreaEquipmentEdit::LoadFromObject() {
  TFr_kv_EquipmentEdit::LoadFromObject();
  T_kv_EquipmentParams* params = EquipmentObject()->PrimaryParams();
  if (!params) return;
  Filling([&] {
    Area->SetDoubleValue(params->Area);
    const double area = params->Area.IsNull() ? 0.0 : params->Area.Value();
    // The radius is not read from the parameters but derived as sqrt(area / pi): an area of 12.566
    // shows a radius of about 2. A null or negative area gives 0, and the clamp keeps sqrt from
    // returning NaN.
    Radius->SetValueText(kvDouble(std::sqrt(std::max(0.0, area) / std::numbers::pi)));
  });
}

// Recomputes the partner field from the typed one. A radius of 2 gives an area of about 12.566,
// and that area gives back 2. With strict numbers, text that does not parse leaves the partner
// unchanged; otherwise it counts as 0 and the partner becomes 0.
void TFr_kv_AreaEquipmentEdit::Convert(TFr_kv_Edit* typed, TFr_kv_Edit* partner, bool fromRadius) {
  if (FilledByProgram() || typed->IsUpdating()) return;
  double value = 0;
  if (!TryTextToFloat(typed->GetText().trimmed(), value)) {
    if (FStrictNumbers) return;
    value = 0;
  }
  EqkShowNumber(partner, fromRadius ? std::numbers::pi * value * value : std::sqrt(std::max(0.0, value) / std::numbers::pi));
}

void TFr_kv_AreaEquipmentEdit::RadiusEditChange() { Convert(Radius, Area, true); }

void TFr_kv_AreaEquipmentEdit::AreaEditChange() { Convert(Area, Radius, false); }

void TFr_kv_AreaEquipmentEdit::AddValidatorValues(TFr_kv_EquipmentParamsEdit* frame, T_kv_DataValidator* values) {
  TFr_kv_EquipmentEdit::AddValidatorValues(frame, values);
  values->AddValue(Area, KvIndEditNumber(Area));
}

// ---------------------------------------------------------------- container

TFr_kv_ContainerEdit::TFr_kv_ContainerEdit(QWidget* parent)
    : TFr_kv_AreaEquipmentEdit(parent, QStringLiteral("Площадь горизонтального сечения ёмкости, м²:"), false) {
  setObjectName(QStringLiteral("Fr_kv_ContainerEdit"));
  SetParamsFrameClass(&TFr_kv_ContainerParamsEdit::staticMetaObject);
}

// The area is written after the base save, which puts the edited copy of the second parameter set
// back into the object; written earlier, it could be replaced by that copy. A two-phase container
// keeps the same area in both sets.
bool TFr_kv_ContainerEdit::SaveToObject() {
  if (!TFr_kv_EquipmentEdit::SaveToObject()) return false;
  T_kv_IndastrialObject* object = EquipmentObject();
  const kvDouble area = KvIndEditNumber(Area);
  if (object->PrimaryParams()) object->PrimaryParams()->Area = area;
  if (object->GetSubstanceKind() == kvCsTwoPhase && object->SecondaryParams()) object->SecondaryParams()->Area = area;
  return true;
}

// Overwrites whatever accept held before; a null classifier is rejected.
void TFr_kv_ContainerEdit::IsClassifierApplicable(T_kv_EquipmentClassefier* classifier, bool& accept) {
  accept = classifier && classifier->IsTank.Value();
}

// ---------------------------------------------------------------- reservoir

TFr_kv_ReservoirEdit::TFr_kv_ReservoirEdit(QWidget* parent)
    : TFr_kv_AreaEquipmentEdit(parent, QStringLiteral("Площадь, м²:"), true) {
  setObjectName(QStringLiteral("Fr_kv_ReservoirEdit"));
  SetParamsFrameClass(&TFr_kv_ReservoirParamsEdit::staticMetaObject);
  // The substance kind of a reservoir cannot be changed by the user.
  EditCombustibleType->setEnabled(false);
}

bool TFr_kv_ReservoirEdit::SaveToObject() {
  if (!TFr_kv_EquipmentEdit::SaveToObject()) return false;
  if (T_kv_EquipmentParams* params = EquipmentObject()->PrimaryParams()) params->Area = KvIndEditNumber(Area);
  return true;
}

void TFr_kv_ReservoirEdit::ReadOnlyChanged() {
  TFr_kv_EquipmentEdit::ReadOnlyChanged();
  // Repeated after the base call so that the box ends up disabled whatever the base does with it
  // when read-only changes.
  EditCombustibleType->setEnabled(false);
}

void TFr_kv_ReservoirEdit::IsClassifierApplicable(T_kv_EquipmentClassefier* classifier, bool& accept) {
  accept = classifier && classifier->IsReservoir.Value();
}

// ---------------------------------------------------------------- pipeline

TFr_kv_PipelineEdit::TFr_kv_PipelineEdit(QWidget* parent) : TFr_kv_EquipmentEdit(parent) {
  setObjectName(QStringLiteral("Fr_kv_PipelineEdit"));
  SetParamsFrameClass(&TFr_kv_PipelineParamsEdit::staticMetaObject);
  Diameter->SetTitle(EqkDiameterTitle);
  Diameter->setVisible(true);
  Length = EqkNewMainRow<TFr_kv_CheckBoxedEdit>(this, "Length", EqkLengthTitle);
  Length->CheckBox()->setText(QStringLiteral("Рассчитать"));
  AddMainRow(Length, Diameter);
  // Ticking by program during loading is ignored here; LoadFromObject calls the handler itself
  // afterwards.
  connect(Length->CheckBox(), &QCheckBox::toggled, this, [this] {
    if (!FilledByProgram()) LengthCheckBoxClick();
  });
  // currentChanged arrives when the new page is already current, so the page being left has to be
  // remembered from the previous switch.
  FCurrentPage = Tabs->currentWidget();
  connect(Tabs, &QTabWidget::currentChanged, this, [this] {
    QWidget* leaving = FCurrentPage;
    FCurrentPage = Tabs->currentWidget();
    TabsChanging(leaving);
  });
}

void TFr_kv_PipelineEdit::LoadFromObject() {
  TFr_kv_EquipmentEdit::LoadFromObject();
  T_kv_EquipmentParams* params = EquipmentObject()->PrimaryParams();
  if (!params) return;
  Filling([&] {
    Length->SetDoubleValue(params->Length);
    Length->CheckBox()->setChecked(params->CalculateLength.Value());
  });
  // Called outside Filling because the toggled signal was held off there. It sets the enabled
  // state and, when the box is ticked, replaces the loaded length with the one computed from the
  // points.
  LengthCheckBoxClick();
  Length->SetRequired(true);
}

// Unticking leaves the last computed number in the field as a starting value for manual input.
void TFr_kv_PipelineEdit::LengthCheckBoxClick() {
  const bool calculate = Length->CheckBox()->isChecked();
  Length->Edit()->setEnabled(!calculate);
  if (calculate) SetCalculatedLength();
}

// Without a point list the shown length stays as it is.
void TFr_kv_PipelineEdit::SetCalculatedLength() {
  if (!CoordinatesEdit->Points()) return;
  EqkShowNumber(Length, CoordinatesEdit->Points()->GetLength(false));
}

// Leaving the coordinates page is the moment when edited points reach the shown length; while that
// page is open, the field may lag behind them.
void TFr_kv_PipelineEdit::TabsChanging(QWidget* leaving) {
  if (leaving == TabCoordinates && Length->CheckBox()->isChecked()) SetCalculatedLength();
}

bool TFr_kv_PipelineEdit::SaveToObject() {
  if (!TFr_kv_EquipmentEdit::SaveToObject()) return false;
  T_kv_IndastrialObject* object = EquipmentObject();
  T_kv_EquipmentParams* params = object->PrimaryParams();
  if (!params) return true;
  const bool calculate = Length->CheckBox()->isChecked();
  params->CalculateLength = calculate;
  if (calculate) {
    // the stored length carries the precision of its text
    TkvPoints* points = object->GetPoints();
    // Computed from the object's points after the base save, not taken from the field, which may
    // be out of date if the coordinates page is still open. A missing point list gives 0.
    params->Length = TextToFloat(FloatToText(points ? points->GetLength(false) : 0.0));
  } else {
    params->Length = KvIndEditNumber(Length);
  }
  // The second set takes its length from the primary one, so both hold the same value, computed or
  // typed. Its diameter comes from the field.
  if (object->GetSubstanceKind() == kvCsTwoPhase && object->SecondaryParams()) {
    object->SecondaryParams()->Diameter = KvIndEditNumber(Diameter);
    object->SecondaryParams()->Length = params->Length;
  }
  return true;
}

// The base result is ignored because the verdict is taken from the whole list: any entry already
// in it makes the check fail. The base errors and the point error can thus be reported together. A
// missing list counts as 0 points; 1 point is an error and 2 are enough.
bool TFr_kv_PipelineEdit::CheckErrors(TkvErrorList* errorList) {
  TFr_kv_EquipmentEdit::CheckErrors(errorList);
  const int points = CoordinatesEdit->Points() ? CoordinatesEdit->Points()->GetCount() : 0;
  if (points < 2)
    errorList->AddSectionError(QStringLiteral("Координаты"), QStringLiteral("Трубопровод должна содержать не менее 2-х точек."),
                               CoordinatesEdit, elFatal);
  return errorList->Count() == 0;
}

void TFr_kv_PipelineEdit::IsClassifierApplicable(T_kv_EquipmentClassefier* classifier, bool& accept) {
  accept = classifier && classifier->IsPipeline.Value();
}

// The situations depend on the diameter currently in the field, not on the saved one; a null value
// is passed as 0.
void TFr_kv_PipelineEdit::FillSituations(T_kv_SituationsTable* table, T_kv_EquipmentClassefier* classifier) {
  FillSituationsWithDiameter(table, classifier, EqkNumberOr0(Diameter));
}

void TFr_kv_PipelineEdit::AddValidatorValues(TFr_kv_EquipmentParamsEdit* frame, T_kv_DataValidator* values) {
  TFr_kv_EquipmentEdit::AddValidatorValues(frame, values);
  values->AddValue(Length, KvIndEditNumber(Length));
  values->AddValue(Diameter, KvIndEditNumber(Diameter));
  // The tick has no row of its own, so it goes in under an explicit name and is tied to the Length
  // control.
  values->AddValue(QStringLiteral("CalculateLength"), Length, kvBool(Length->CheckBox()->isChecked()));
}

// ---------------------------------------------------------------- valves

TFr_kv_ValvesEdit::TFr_kv_ValvesEdit(QWidget* parent) : TFr_kv_EquipmentEdit(parent) {
  setObjectName(QStringLiteral("Fr_kv_ValvesEdit"));
  SetParamsFrameClass(&TFr_kv_ValvesParamsEdit::staticMetaObject);
  Diameter->SetTitle(EqkDiameterTitle);
  Diameter->setVisible(true);
  Length = EqkNewMainRow<TFr_kv_Edit>(this, "Length", EqkLengthTitle);
  AddMainRow(Length, Diameter);
}

void TFr_kv_ValvesEdit::LoadFromObject() {
  TFr_kv_EquipmentEdit::LoadFromObject();
  if (T_kv_EquipmentParams* params = EquipmentObject()->PrimaryParams())
    Filling([&] { Length->SetDoubleValue(params->Length); });
}

// The length is always the typed one here. Like the container's area, it goes in after the base
// save and into both sets for a two-phase mixture.
bool TFr_kv_ValvesEdit::SaveToObject() {
  if (!TFr_kv_EquipmentEdit::SaveToObject()) return false;
  T_kv_IndastrialObject* object = EquipmentObject();
  const kvDouble length = KvIndEditNumber(Length);
  if (object->PrimaryParams()) object->PrimaryParams()->Length = length;
  if (object->GetSubstanceKind() == kvCsTwoPhase && object->SecondaryParams()) object->SecondaryParams()->Length = length;
  return true;
}

void TFr_kv_ValvesEdit::IsClassifierApplicable(T_kv_EquipmentClassefier* classifier, bool& accept) {
  accept = classifier && classifier->IsValves.Value();
}

// Uses the diameter in the field, with null taken as 0, as for a pipeline.
void TFr_kv_ValvesEdit::FillSituations(T_kv_SituationsTable* table, T_kv_EquipmentClassefier* classifier) {
  FillSituationsWithDiameter(table, classifier, EqkNumberOr0(Diameter));
}

void TFr_kv_ValvesEdit::AddValidatorValues(TFr_kv_EquipmentParamsEdit* frame, T_kv_DataValidator* values) {
  TFr_kv_EquipmentEdit::AddValidatorValues(frame, values);
  values->AddValue(Length, KvIndEditNumber(Length));
  values->AddValue(Diameter, KvIndEditNumber(Diameter));
}
