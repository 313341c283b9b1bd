// The three kinds of substance editor: their rows, loads, saves and validator values.

#include "models/industrial/gui/kv_fr_indcombustibleedit.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

#include "core/kv_datavalidator.h"
#include "models/industrial/kv_indcombustibles.h"
#include "models/industrial/kv_indsubstance.h"
#include "platform/sysutils.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_memo.h"
#include "ui/kv_fr_temperature.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_stringgrid.h"

namespace kv_fr_indcombustibleedit_kinds {

// The strings below are shared by several kinds, so a title or unit changed here changes in each
// editor that uses it. Being const at namespace scope they are local to this source file, and they
// are set up before the program builds an editor in its normal run.
const QString kUnitSeconds = QStringLiteral("c");
const QString kUnitRadiation = QStringLiteral("кВт/м²");

const QString kMolarMass = QStringLiteral("Молярная масса, г/моль:");
const QString kHeatOfCombustion = QStringLiteral("Удельная теплота сгорания, МДж/кг:");
const QString kDensity = QStringLiteral("Плотность, кг/м³:");
const QString kFlash = QStringLiteral("Температура вспышки:");
const QString kAntoineA = QStringLiteral("Константа Антуана: A:");
const QString kAntoineB = QStringLiteral("Константа Антуана: B:");
const QString kAntoineCa = QStringLiteral("Константа Антуана: Ca:");
const QString kVapourPressure = QStringLiteral("Давление насыщенного пара, кПа:");
const QString kCalculate = QStringLiteral("Рассчитать");
const QString kFireballTime = QStringLiteral("Максимальное время образования огненного шара, с:");
const QString kEvaporation = QStringLiteral("Коэффициент интенсивности испарения:");
const QString kBurnout = QStringLiteral("Удельная массовая скорость выгорания, кг/(м²с)*:");
// The checked box stands for a null burnout speed in the entry; see StoredBurnoutSpeed for the way
// back.
const QString kBurnoutBox = QStringLiteral("Рассчитать для однокомпонентной жидкости");
const QString kBurnoutNote = QStringLiteral(
    "*Для многокомпонентных смесей жидкостей допускается определение значения m' по компонентам, для которых "
    "велечина m' максимальна");
const QString kRadiationNote = QStringLiteral(
    "**Для многокомпонентных смесей жидкостей допускается определение значения Ef по компонентам, для которых "
    "велечина Ef максимальна\n");
const QString kBoiling = QStringLiteral("Нормальная температура кипения:");
const QString kSpecificHeat = QStringLiteral("Удельная теплоёмкость жидкости, кДж/(кг*К):");
const QString kExpansion = QStringLiteral("Степень расширения продуктов сгорания:");
const QString kCoeffZ = QStringLiteral("Коэффициент участия во взрыве (z):");
// The line break is part of the title. FinishRows measures each line separately, so a long title
// split this way does not push the shared title column wider than its longest line.
const QString kIgnition = QStringLiteral("НКПР, нижний концентрационный предел \nраспространения пламени, %:");
const QString kFireballRadiation =
    QStringLiteral(" Среднеповерхностная плотность теплового \nизлучения огненного шара, кВт/м²:");
const QString kPoolRadiation =
    QStringLiteral(" Среднеповерхностная плотность теплового \nизлучения пожара пролива, кВт/м² **:");

// The value a number row shows; null for an empty text or one that is no number.
kvDouble ShownValue(const TFr_kv_Edit* edit) {
  // GetValue can throw on text it cannot read. BindValidator runs over many rows, and one bad text
  // must not end the registration of the rest, so the failure becomes a null here. StoreValues
  // calls GetValue directly instead, because there the exception is what refuses the save.
  try {
    return edit->GetValue();
  } catch (const std::exception&) {
    return kvDouble();
  }
}

kvDouble ShownKelvinValue(const TFr_kv_TemperatureEdit* edit) {
  // Same rule as ShownValue, for a temperature: the result is in kelvin, the unit the entries are
  // stored in, and unreadable text gives null.
  try {
    return edit->GetKelvin();
  } catch (const std::exception&) {
    return kvDouble();
  }
}

// Shows a value kept in another unit: range and required flag from the value, the text
// scaled by 10^power.
void ShowScaledValue(TFr_kv_Edit* edit, const kvDouble& value, int power) {
  // The two calls must stay in this order. The first gives the editor the stored value and its own
  // text, the second replaces that text with the scaled one; swapped, the field would show the
  // stored unit. For a specific heat of 2010 J/(kg·K) and power -3 the text becomes 2.01. Each
  // save reverses this with the opposite power.
  edit->SetDoubleValue(value);
  edit->SetValueText(KvShiftDecimal(value, power));
}

// For rows that offer a default. The value goes in first, because the check state is then worked
// out anew for what the field holds.
void ShowDefaultedValue(TFr_kv_CheckBoxedEdit* edit, const kvDouble& value) {
  edit->SetDoubleValue(value);
  edit->UpdateCheckState();
}

}  // namespace kv_fr_indcombustibleedit_kinds

using namespace kv_fr_indcombustibleedit_kinds;

// ---------------------------------------------------------------- gas

TFr_kv_CombustibleEditGas::TFr_kv_CombustibleEditGas(QWidget* parent) : TFr_kv_CombustibleEdit(parent) {
  setObjectName(QStringLiteral("Fr_kv_CombustibleEditGas"));
  // The gas description is cut at 15000 characters; the liquid and liquefied editors pass 0 and
  // have no limit.
  AddNameRows(15000);
  Density = AddNumber(QStringLiteral("Density"), kDensity);
  // Must follow the creation of the row, as WatchDensity connects to its line edit at once.
  WatchDensity(Density);
  MolarMass = AddNumber(QStringLiteral("MolarMass"), kMolarMass);
  HeatOfCombustion = AddNumber(QStringLiteral("HeatOfCombustion"), kHeatOfCombustion);
  // The last argument is false here and in the next two rows: the default is offered by the box
  // but not filled in, so an entry without the value shows an empty field. Rows passing true are
  // filled by ShowCreationDefaults when the loaded entry has nothing for them.
  AdiabatValue = AddDefaultNumber(QStringLiteral("AdiabatValue"), QStringLiteral("Показатель адиабаты:"),
                                  QStringLiteral("3"), QString(), false);
  ExpansionDegree = AddDefaultNumber(QStringLiteral("ExpansionDegree"), kExpansion, QStringLiteral("7"), QString(), false);
  CoeffZValue = AddDefaultNumber(QStringLiteral("CoeffZValue"), kCoeffZ, QStringLiteral("0.1"), QString(), false);
  FireballGenerationTime =
      AddDefaultNumber(QStringLiteral("FireballGenerationTime"), kFireballTime, QStringLiteral("120"), kUnitSeconds, true);
  // In the gas editor this name is a plain number with a default of 200; the fluid editors use the
  // same name for the composite with three modes.
  JetRadiationDensity = AddDefaultNumber(
      QStringLiteral("JetRadiationDensity"),
      QStringLiteral("Среднеповерхностная плотность теплового\nизлучения факела, кВт/м²:"), QStringLiteral("200"),
      kUnitRadiation, true);
  FireballRadiationDensity = AddDefaultNumber(
      QStringLiteral("FireballRadiationDensity"),
      QStringLiteral("Среднеповерхностная плотность теплового\nизлучения огненного шара, кВт/м²:"),
      QStringLiteral("350"), kUnitRadiation, true);
  IgnitionConcentration = AddNumber(QStringLiteral("IgnitionConcentration"), kIgnition);
  // Last, because it measures the titles of the rows added so far and closes the column with a
  // stretch.
  FinishRows();
}

// The caller takes ownership: the base wraps the result in a unique_ptr both for the working copy
// and for the scratch copy of a save.
T_kv_Combustible* TFr_kv_CombustibleEditGas::NewEntry() const { return new T_kv_CombustibleGas; }

bool TFr_kv_CombustibleEditGas::IsOwnKind(const TkvDBItem* item) const {
  // The test is on the dynamic type, so a class derived from the gas entry also counts as its
  // kind, and a null item gives false.
  return dynamic_cast<const T_kv_CombustibleGas*>(item) != nullptr;
}

void TFr_kv_CombustibleEditGas::CopyFromSubstance(const T_kv_CombustibleInstance* substance,
                                                  T_kv_Combustible* entry) const {
  // The cast holds because the base passes an entry it has just received from this class's
  // NewEntry.
  substance->AssignToGas(static_cast<T_kv_CombustibleGas*>(entry));
}

void TFr_kv_CombustibleEditGas::CopyToSubstance(const T_kv_Combustible* entry,
                                                T_kv_CombustibleInstance* substance) const {
  // Runs at the end of a save in substance mode, where the entry is the working copy made by
  // NewEntry, so its type is known.
  substance->AssignFromGas(static_cast<const T_kv_CombustibleGas*>(entry));
}

// EntryToShow hands over either an item that passed IsOwnKind or a copy made by NewEntry, which is
// what makes the static cast valid. ShowCommon fills the rows all kinds share, and the rest are
// the gas rows. Density and the radiation values are shown in the unit they are stored in, so no
// scaling is applied.
void TFr_kv_CombustibleEditGas::ShowEntry(const T_kv_Combustible* entry) {
  const auto* gas = static_cast<const T_kv_CombustibleGas*>(entry);
  ShowCommon(gas);
  Density->SetDoubleValue(gas->Density);
  ShowDefaultedValue(AdiabatValue, gas->AdiabatValue);
  ShowDefaultedValue(ExpansionDegree, gas->ExpansionDegree);
  ShowDefaultedValue(JetRadiationDensity, gas->JetRadiationDensity);
  ShowDefaultedValue(FireballRadiationDensity, gas->FireballRadiationDensity);
}

// The counterpart of ShowEntry for the rows outside StoreCommon. The entry is the scratch copy of
// SaveToItem, so a GetValue that throws halfway leaves a partly filled scratch that is simply
// dropped. A row added to ShowEntry needs its line here too, or edits to it would be lost on save.
void TFr_kv_CombustibleEditGas::StoreValues(T_kv_Combustible* entry) {
  auto* gas = static_cast<T_kv_CombustibleGas*>(entry);
  gas->Density = Density->GetValue();
  gas->AdiabatValue = AdiabatValue->GetValue();
  gas->ExpansionDegree = ExpansionDegree->GetValue();
  gas->JetRadiationDensity = JetRadiationDensity->GetValue();
  gas->FireballRadiationDensity = FireballRadiationDensity->GetValue();
}

// Hands the validator each editor together with what it shows at this moment. The base is called
// first, then the texts, the numbers and the class index are added.
void TFr_kv_CombustibleEditGas::BindValidator(T_kv_DataValidator* validator) {
  TFr_kv_CombustibleEdit::BindValidator(validator);
  validator->AddValue(QStringLiteral("LongName"), LongName, LongName->GetText());
  validator->AddValue(QStringLiteral("Name"), CombustibleName, CombustibleName->GetText());
  validator->AddValue(QStringLiteral("Description"), Description, Description->GetText());
  // The casts bring the check-boxed editors to their base class, since a braced list in a range
  // loop needs one element type. The numbers are registered with an empty name and as shown, so
  // the heat of combustion goes in as MJ/kg and not as the stored J/kg.
  for (TFr_kv_Edit* edit : {static_cast<TFr_kv_Edit*>(JetRadiationDensity), static_cast<TFr_kv_Edit*>(FireballRadiationDensity),
                            HeatOfCombustion, IgnitionConcentration, static_cast<TFr_kv_Edit*>(AdiabatValue), MolarMass,
                            Density, static_cast<TFr_kv_Edit*>(CoeffZValue), static_cast<TFr_kv_Edit*>(ExpansionDegree)})
    validator->AddValue(QString(), edit, ShownValue(edit));
  validator->AddValue(QStringLiteral("CombustibleClass"), CombustibleClass, kvInt(CombustibleClass->GetItemIndex()));
  validator->AddValue(QString(), FireballGenerationTime, ShownValue(FireballGenerationTime));
}

// ---------------------------------------------------------------- liquid and liquefied gas

TFr_kv_CombustibleEditFluid::TFr_kv_CombustibleEditFluid(QWidget* parent) : TFr_kv_CombustibleEdit(parent) {}

void TFr_kv_CombustibleEditFluid::ReadOnlyChanged() {
  // The base pass covers the frame's controls; the composite is then told separately, because it
  // has its own rule for its buttons, table and value editor. The composite is created in the
  // constructors of the two kinds, so this must not be called before they have built it.
  TFr_kv_CombustibleEdit::ReadOnlyChanged();
  JetRadiationDensity->SetReadOnly(ReadOnly());
}

void TFr_kv_CombustibleEditFluid::ShowFluid(const kvDouble& vapourPressure, const kvDouble& burnoutSpeed,
                                           const kvDouble& jetRadiation, const kvInt& liquidType, bool oilProduct) {
  // a null value checks its box and disables the text
  ShowScaledValue(SaturatedVapourPressure, vapourPressure, -3);
  // Set after the value, so that the box has the last word: a null pressure means "calculate" and
  // must come back as null through StoredVapourPressure. A stored 101325 Pa shows as 101.325 with
  // the box clear.
  SaturatedVapourPressure->SetChecked(vapourPressure.IsNull());
  SpecificBurnoutSpeed->SetDoubleValue(burnoutSpeed);
  // The same convention as the pressure, without a change of unit.
  SpecificBurnoutSpeed->SetChecked(burnoutSpeed.IsNull());

  TFr_kv_JetRadiationDensityEdit* jet = JetRadiationDensity;
  // Cleared first, so that a tick left from the entry shown before does not survive into the two
  // modes that do not set it.
  jet->IsOilProduct->setChecked(false);
  // The mode is not stored but derived, in this order: a radiation value means it was given, else
  // a liquid type means a table row, else it is calculated. If an entry holds both a value and a
  // type, the value wins. The controls of the modes not chosen keep their old contents, which does
  // no harm because StoreComposite reads by mode.
  if (!jetRadiation.IsNull()) {
    jet->SetMode(TFr_kv_JetRadiationDensityEdit::jmSetValue);
    jet->JetRDValue->SetDoubleValue(jetRadiation);
    jet->JetRDValue->UpdateCheckState();
  } else if (liquidType.IsNull()) {
    jet->SetMode(TFr_kv_JetRadiationDensityEdit::jmCalculate);
    jet->IsOilProduct->setChecked(oilProduct);
  } else {
    jet->SetMode(TFr_kv_JetRadiationDensityEdit::jmFromTable);
    // The stored type code is not a row number; each kind maps its own codes to rows 1 and 2.
    jet->SetChosenRow(RowOfLiquidType(liquidType));
  }
}

kvDouble TFr_kv_CombustibleEditFluid::StoredVapourPressure() const {
  // The text is not read while the box is checked, so whatever stands in the disabled field can
  // neither be stored nor refuse the save.
  if (SaturatedVapourPressure->IsChecked()) return kvDouble();
  // Back from kPa to Pa: 101.325 becomes 101325.
  return KvShiftDecimal(SaturatedVapourPressure->GetValue(), 3);
}

kvDouble TFr_kv_CombustibleEditFluid::StoredBurnoutSpeed() const {
  // Null is how the entry says that the speed is to be calculated, and ShowFluid checks the box
  // again from it.
  if (SpecificBurnoutSpeed->IsChecked()) return kvDouble();
  return SpecificBurnoutSpeed->GetValue();
}

void TFr_kv_CombustibleEditFluid::StoreComposite(kvDouble& jetRadiation, kvInt& liquidType, bool& oilProduct) const {
  const TFr_kv_JetRadiationDensityEdit* jet = JetRadiationDensity;
  // All three results are reset or assigned before the mode is looked at, so a value from an
  // earlier mode cannot remain in the entry. At most one of them ends up set, which is what lets
  // ShowFluid derive the mode again.
  jetRadiation = kvDouble();
  liquidType = kvInt();
  // The tick counts in calculate mode alone; the box is hidden in the others but may still be
  // checked.
  oilProduct = jet->ButtonCalculate->isChecked() && jet->IsOilProduct->isChecked();
  if (jet->ButtonSetValue->isChecked())
    jetRadiation = jet->JetRDValue->GetValue();
  else if (jet->ButtonFromTable->isChecked())
    liquidType = kvInt(LiquidTypeOfRow(jet->ChosenRow()));
}

// Both fluid kinds call this at the end of their BindValidator, after their own rows. It adds the
// values that depend on a box or on the composite's mode, besides the class and the heat of
// vaporization.
void TFr_kv_CombustibleEditFluid::BindFluidValues(T_kv_DataValidator* validator) {
  const TFr_kv_JetRadiationDensityEdit* jet = JetRadiationDensity;
  validator->AddValue(QStringLiteral("CombustibleClass"), CombustibleClass, kvInt(CombustibleClass->GetItemIndex()));
  validator->AddValue(QStringLiteral("IsOilProduct"), jet->IsOilProduct, kvBool(jet->IsOilProduct->isChecked()));
  // The box state is registered under its own name, in addition to the number that the kind's
  // BindValidator registers for the same editor.
  validator->AddValue(QStringLiteral("CalculateVapourPressure"), SaturatedVapourPressure,
                      kvBool(SaturatedVapourPressure->IsChecked()));
  validator->AddValue(QStringLiteral("CalculateSpecificBurnoutSpeed"), SpecificBurnoutSpeed,
                      kvBool(SpecificBurnoutSpeed->IsChecked()));
  validator->AddValue(QStringLiteral("CalculateHeatRadiationDensity"), jet->ButtonCalculate,
                      kvBool(jet->ButtonCalculate->isChecked()));
  // Bound in J/kg, the stored unit, unlike the rows registered as they are shown: 300 in the field
  // goes in as 300000. Unreadable text is null from ShownValue, and KvShiftDecimal keeps it null.
  validator->AddValue(QStringLiteral("VaporizationHeat"), VaporizationHeat, KvShiftDecimal(ShownValue(VaporizationHeat), 3));
  // Outside the given-value mode the number is reported as null, even if the hidden field still
  // holds a text.
  validator->AddValue(QStringLiteral("JetRadiationDensity"), jet->JetRDValue,
                      jet->ButtonSetValue->isChecked() ? ShownValue(jet->JetRDValue) : kvDouble());
  // The type is passed as a key text instead of its code, and as an empty string when the table is
  // not in use.
  validator->AddValue(QStringLiteral("LiquidType"), jet->Table,
                      jet->ButtonFromTable->isChecked() ? LiquidTypeKey(kvInt(LiquidTypeOfRow(jet->ChosenRow())))
                                                        : QString());
}

// ---------------------------------------------------------------- liquid

TFr_kv_CombustibleEditLiquid::TFr_kv_CombustibleEditLiquid(QWidget* parent) : TFr_kv_CombustibleEditFluid(parent) {
  setObjectName(QStringLiteral("Fr_kv_CombustibleEditLiquid"));
  // Zero leaves the description without a length limit. The name rows come first, because the
  // order of these calls is the order on the form.
  AddNameRows(0);
  Density = AddNumber(QStringLiteral("Density"), kDensity);
  WatchDensity(Density);
  MolarMass = AddNumber(QStringLiteral("MolarMass"), kMolarMass);
  HeatOfCombustion = AddNumber(QStringLiteral("HeatOfCombustion"), kHeatOfCombustion);
  // A temperature has an editor of its own type; it is read through GetKelvin instead of GetValue
  // when the entry is stored.
  FlashTemperature = AddTemperature(QStringLiteral("FlashTemperature"), kFlash);
  AntoineConstantA = AddNumber(QStringLiteral("AntoineConstantA"), kAntoineA);
  AntoineConstantB = AddNumber(QStringLiteral("AntoineConstantB"), kAntoineB);
  AntoineConstantCa = AddNumber(QStringLiteral("AntoineConstantCa"), kAntoineCa);
  VaporizationHeat =
      AddNumber(QStringLiteral("VaporizationHeat"), QStringLiteral("Удельная теплота парообразования, кДж/кг:"));
  // No default is offered here: the box means that the pressure is calculated, and the entry then
  // holds null.
  SaturatedVapourPressure = AddCalculatedNumber(QStringLiteral("SaturatedVapourPressure"), kVapourPressure, kCalculate);
  FireballGenerationTime =
      AddDefaultNumber(QStringLiteral("FireballGenerationTime"), kFireballTime, QStringLiteral("120"), kUnitSeconds, true);
  // A default of 1 is offered but not applied, so a missing rate stays visibly empty until the
  // user fills it in or checks the box.
  EvaporationRate = AddDefaultNumber(QStringLiteral("EvaporationRate"), kEvaporation, QStringLiteral("1"), QString(), false);
  SpecificBurnoutSpeed = AddCalculatedNumber(QStringLiteral("SpecificBurnoutSpeed"), kBurnout, kBurnoutBox);
  Label1 = AddNote(QStringLiteral("Label1"), kBurnoutNote);
  NormalBoilingPoint = AddTemperature(QStringLiteral("NormalBoilingPoint"), kBoiling);
  SpecificHeat = AddNumber(QStringLiteral("SpecificHeat"), kSpecificHeat);
  ExpansionDegree = AddDefaultNumber(QStringLiteral("ExpansionDegree"), kExpansion, QStringLiteral("7"), QString(), false);
  CoeffZValue = AddDefaultNumber(QStringLiteral("CoeffZValue"), kCoeffZ, QStringLiteral("0.1"), QString(), false);
  IgnitionConcentration = AddNumber(QStringLiteral("IgnitionConcentration"), kIgnition);
  FireballRadiationDensity = AddDefaultNumber(QStringLiteral("FireballRadiationDensity"), kFireballRadiation,
                                              QStringLiteral("350"), kUnitRadiation, true);
  JetRadiationDensity = new TFr_kv_JetRadiationDensityEdit(ContainerWidget());
  JetRadiationDensity->setObjectName(QStringLiteral("JetRadiationDensity"));
  JetRadiationDensity->SetTitle(kPoolRadiation);
  // The order of the two fuels is fixed by RowOfLiquidType and LiquidTypeOfRow below: petrol in
  // row 1 is code 3 and diesel in row 2 is code 4. Swapping the lists would change the meaning of
  // stored entries. The five numbers stand under the header columns 10 to 50.
  JetRadiationDensity->SetTableRows(
      {QStringLiteral("Бензин"), QStringLiteral("60"), QStringLiteral("47"), QStringLiteral("35"), QStringLiteral("28"),
       QStringLiteral("25")},
      {QStringLiteral("Дизельное топливо"), QStringLiteral("40"), QStringLiteral("32"), QStringLiteral("25"),
       QStringLiteral("21"), QStringLiteral("18")});
  // The composite is a custom editor as well, so AddRow registers its title for the common width;
  // the note added after it is a label and is left out.
  AddRow(JetRadiationDensity);
  Label2 = AddNote(QStringLiteral("Label2"), kRadiationNote);
  FinishRows();
}

T_kv_Combustible* TFr_kv_CombustibleEditLiquid::NewEntry() const { return new T_kv_CombustibleLiquid; }

bool TFr_kv_CombustibleEditLiquid::IsOwnKind(const TkvDBItem* item) const {
  return dynamic_cast<const T_kv_CombustibleLiquid*>(item) != nullptr;
}

void TFr_kv_CombustibleEditLiquid::CopyFromSubstance(const T_kv_CombustibleInstance* substance,
                                                     T_kv_Combustible* entry) const {
  // Fills the whole working copy from the substance; the base then shows and edits the copy and
  // leaves the substance alone until a save.
  substance->AssignToLiquid(static_cast<T_kv_CombustibleLiquid*>(entry));
}

void TFr_kv_CombustibleEditLiquid::CopyToSubstance(const T_kv_Combustible* entry,
                                                   T_kv_CombustibleInstance* substance) const {
  // The way back after a save, called once the working copy holds the checked values.
  substance->AssignFromLiquid(static_cast<const T_kv_CombustibleLiquid*>(entry));
}

int TFr_kv_CombustibleEditLiquid::RowOfLiquidType(const kvInt& type) const {
  // Codes 3 and 4 give rows 1 and 2. A null or a code of another kind falls back to row 1, so the
  // table has a fuel row selected in any case.
  return !type.IsNull() && (type.Value() == 3 || type.Value() == 4) ? type.Value() - 2 : 1;
}

// The inverse for the two fuel rows: row 1 gives 3 and row 2 gives 4. A row below 1 counts as 1,
// while the upper end relies on the table having two fuel rows.
int TFr_kv_CombustibleEditLiquid::LiquidTypeOfRow(int row) const { return std::max(1, row) + 2; }

// Shows the common rows, then those of the liquid, and ends with ShowFluid for the values whose
// null has a meaning. Heats are stored per joule and shown per kilojoule, hence the power -3,
// which StoreValues undoes with 3.
void TFr_kv_CombustibleEditLiquid::ShowEntry(const T_kv_Combustible* entry) {
  const auto* liquid = static_cast<const T_kv_CombustibleLiquid*>(entry);
  ShowCommon(liquid);
  Density->SetDoubleValue(liquid->Density);
  FlashTemperature->SetDoubleValue(liquid->FlashTemperature);
  AntoineConstantA->SetDoubleValue(liquid->AntoineConstantA);
  AntoineConstantB->SetDoubleValue(liquid->AntoineConstantB);
  AntoineConstantCa->SetDoubleValue(liquid->AntoineConstantCA);
  ShowScaledValue(VaporizationHeat, liquid->VaporizationHeat, -3);
  ShowDefaultedValue(EvaporationRate, liquid->EvaporationRate);
  NormalBoilingPoint->SetDoubleValue(liquid->NormalBoilingPoint);
  ShowScaledValue(SpecificHeat, liquid->SpecificHeat, -3);
  ShowDefaultedValue(ExpansionDegree, liquid->ExpansionDegree);
  ShowDefaultedValue(FireballRadiationDensity, liquid->FireballRadiationDensity);
  ShowFluid(liquid->SaturatedVapourPressure, liquid->SpecificBurnoutSpeed, liquid->JetRadiationDensity,
            liquid->IdLiquidType, liquid->IsOilProduct);
}

// Mirrors ShowEntry into the scratch entry, with temperatures in kelvin and heats in joules. Any
// getter may throw and so refuse the save. The pressure, the burnout speed and the composite go
// through their helpers, because a checked box or the chosen mode decides whether their text
// counts.
void TFr_kv_CombustibleEditLiquid::StoreValues(T_kv_Combustible* entry) {
  auto* liquid = static_cast<T_kv_CombustibleLiquid*>(entry);
  liquid->Density = Density->GetValue();
  liquid->FlashTemperature = FlashTemperature->GetKelvin();
  liquid->AntoineConstantA = AntoineConstantA->GetValue();
  liquid->AntoineConstantB = AntoineConstantB->GetValue();
  liquid->AntoineConstantCA = AntoineConstantCa->GetValue();
  liquid->VaporizationHeat = KvShiftDecimal(VaporizationHeat->GetValue(), 3);
  liquid->SaturatedVapourPressure = StoredVapourPressure();
  liquid->EvaporationRate = EvaporationRate->GetValue();
  liquid->SpecificBurnoutSpeed = StoredBurnoutSpeed();
  liquid->NormalBoilingPoint = NormalBoilingPoint->GetKelvin();
  liquid->SpecificHeat = KvShiftDecimal(SpecificHeat->GetValue(), 3);
  liquid->ExpansionDegree = ExpansionDegree->GetValue();
  liquid->FireballRadiationDensity = FireballRadiationDensity->GetValue();
  // Passed by reference, so the three fields are written directly, including the nulls for the
  // modes not chosen.
  StoreComposite(liquid->JetRadiationDensity, liquid->IdLiquidType, liquid->IsOilProduct);
}

// Binds the liquid's rows as they are shown at the time of the call, with temperatures in kelvin.
// The heat of vaporization is missing from the lists here because BindFluidValues adds it.
void TFr_kv_CombustibleEditLiquid::BindValidator(T_kv_DataValidator* validator) {
  TFr_kv_CombustibleEdit::BindValidator(validator);
  validator->AddValue(QStringLiteral("Name"), CombustibleName, CombustibleName->GetText());
  validator->AddValue(QStringLiteral("Description"), Description, Description->GetText());
  validator->AddValue(QStringLiteral("LongName"), LongName, LongName->GetText());
  validator->AddValue(QString(), FlashTemperature, ShownKelvinValue(FlashTemperature));
  for (TFr_kv_Edit* edit : {IgnitionConcentration, static_cast<TFr_kv_Edit*>(EvaporationRate)})
    validator->AddValue(QString(), edit, ShownValue(edit));
  // ShownValue takes the text even if the box is checked; the box itself is reported by
  // BindFluidValues under a separate name.
  validator->AddValue(QString(), SaturatedVapourPressure, ShownValue(SaturatedVapourPressure));
  validator->AddValue(QString(), SpecificBurnoutSpeed, ShownValue(SpecificBurnoutSpeed));
  for (TFr_kv_Edit* edit : {AntoineConstantCa, AntoineConstantB, AntoineConstantA, SpecificHeat})
    validator->AddValue(QString(), edit, ShownValue(edit));
  validator->AddValue(QString(), NormalBoilingPoint, ShownKelvinValue(NormalBoilingPoint));
  for (TFr_kv_Edit* edit :
       {MolarMass, Density, static_cast<TFr_kv_Edit*>(CoeffZValue), static_cast<TFr_kv_Edit*>(ExpansionDegree),
        static_cast<TFr_kv_Edit*>(FireballGenerationTime), static_cast<TFr_kv_Edit*>(FireballRadiationDensity),
        HeatOfCombustion})
    validator->AddValue(QString(), edit, ShownValue(edit));
  BindFluidValues(validator);
}

// ---------------------------------------------------------------- liquefied gas

TFr_kv_CombustibleEditLiquefied::TFr_kv_CombustibleEditLiquefied(QWidget* parent)
    : TFr_kv_CombustibleEditFluid(parent) {
  setObjectName(QStringLiteral("Fr_kv_CombustibleEditLiquefied"));
  AddNameRows(0);
  VapourDensity = AddNumber(QStringLiteral("VapourDensity"), QStringLiteral("Плотность паровой фазы, кг/м³:"));
  // There are two densities in this kind, and the vapour one feeds the density event; edits to the
  // liquid density do not raise it.
  WatchDensity(VapourDensity);
  LiquidDensity = AddNumber(QStringLiteral("LiquidDensity"), QStringLiteral("Плотность жидкой фазы, кг/м³:"));
  AntoineConstantA = AddNumber(QStringLiteral("AntoineConstantA"), kAntoineA);
  AntoineConstantB = AddNumber(QStringLiteral("AntoineConstantB"), kAntoineB);
  AntoineConstantCa = AddNumber(QStringLiteral("AntoineConstantCa"), kAntoineCa);
  MolarMass = AddNumber(QStringLiteral("MolarMass"), kMolarMass);
  HeatOfCombustion = AddNumber(QStringLiteral("HeatOfCombustion"), kHeatOfCombustion);
  FlashTemperature = AddTemperature(QStringLiteral("FlashTemperature"), kFlash);
  SaturatedVapourPressure = AddCalculatedNumber(QStringLiteral("SaturatedVapourPressure"), kVapourPressure, kCalculate);
  // Entered in MPa and stored in Pa, so the load shifts by -6 and the save by 6: 4.25 in the field
  // is 4250000 in the entry.
  CriticalPressure =
      AddNumber(QStringLiteral("CriticalPressure"), QStringLiteral("Критическое давление сжиженного газа, МПа:"));
  CriticalTemperature =
      AddTemperature(QStringLiteral("CriticalTemperature"), QStringLiteral("Критическая температура сжиженного газа:"));
  FireballGenerationTime =
      AddDefaultNumber(QStringLiteral("FireballGenerationTime"), kFireballTime, QStringLiteral("120"), kUnitSeconds, true);
  EvaporationRate = AddDefaultNumber(QStringLiteral("EvaporationRate"), kEvaporation, QStringLiteral("1"), QString(), false);
  SpecificBurnoutSpeed = AddCalculatedNumber(QStringLiteral("SpecificBurnoutSpeed"), kBurnout, kBurnoutBox);
  Label1 = AddNote(QStringLiteral("Label1"), kBurnoutNote);
  NormalBoilingPoint = AddTemperature(QStringLiteral("NormalBoilingPoint"), kBoiling);
  VaporizationHeat = AddNumber(QStringLiteral("VaporizationHeat"),
                               QStringLiteral("Удельная теплота парообразования \nсжиженного газа, кДж/кг:"));
  SpecificHeat = AddNumber(QStringLiteral("SpecificHeat"), kSpecificHeat);
  ExpansionDegree = AddDefaultNumber(QStringLiteral("ExpansionDegree"), kExpansion, QStringLiteral("7"), QString(), false);
  CoeffZValue = AddDefaultNumber(QStringLiteral("CoeffZValue"), kCoeffZ, QStringLiteral("0.1"), QString(), false);
  IgnitionConcentration = AddNumber(QStringLiteral("IgnitionConcentration"), kIgnition);
  FireballRadiationDensity = AddDefaultNumber(QStringLiteral("FireballRadiationDensity"), kFireballRadiation,
                                              QStringLiteral("350"), kUnitRadiation, true);
  JetRadiationDensity = new TFr_kv_JetRadiationDensityEdit(ContainerWidget());
  JetRadiationDensity->setObjectName(QStringLiteral("JetRadiationDensity"));
  JetRadiationDensity->SetTitle(kPoolRadiation);
  // Here row 1, natural gas, is code 1 and row 2, propane-butane, is code 2. As in the liquid
  // editor, the order of the lists must agree with the mapping functions below.
  JetRadiationDensity->SetTableRows(
      {QStringLiteral("Сжиженный природный газ"), QStringLiteral("220"), QStringLiteral("180"), QStringLiteral("150"),
       QStringLiteral("130"), QStringLiteral("120")},
      {QStringLiteral("СУГ (пропан-бутан)"), QStringLiteral("80"), QStringLiteral("63"), QStringLiteral("50"),
       QStringLiteral("43"), QStringLiteral("40")});
  AddRow(JetRadiationDensity);
  // Needs the composite to be in place, since its two-line title also counts for the common width.
  FinishRows();
}

T_kv_Combustible* TFr_kv_CombustibleEditLiquefied::NewEntry() const { return new T_kv_CombustibleLiquefied; }

bool TFr_kv_CombustibleEditLiquefied::IsOwnKind(const TkvDBItem* item) const {
  // A liquid entry does not pass this test unless its class derives from the liquefied one, so
  // EntryToShow refuses it with the shared message for fluids.
  return dynamic_cast<const T_kv_CombustibleLiquefied*>(item) != nullptr;
}

void TFr_kv_CombustibleEditLiquefied::CopyFromSubstance(const T_kv_CombustibleInstance* substance,
                                                        T_kv_Combustible* entry) const {
  // Called on a new entry of this kind, before the first control is filled.
  substance->AssignToLiquefied(static_cast<T_kv_CombustibleLiquefied*>(entry));
}

void TFr_kv_CombustibleEditLiquefied::CopyToSubstance(const T_kv_Combustible* entry,
                                                      T_kv_CombustibleInstance* substance) const {
  // Writes the working copy back to the substance as the last step of a save.
  substance->AssignFromLiquefied(static_cast<const T_kv_CombustibleLiquefied*>(entry));
}

int TFr_kv_CombustibleEditLiquefied::RowOfLiquidType(const kvInt& type) const {
  // Codes and rows coincide for this kind. Null and codes outside 1 and 2, such as the liquid's 3
  // and 4, select row 1.
  return !type.IsNull() && (type.Value() == 1 || type.Value() == 2) ? type.Value() : 1;
}

// The clamp keeps the result within this kind's own codes, whatever row comes in: 0 gives 1 and 3
// gives 2.
int TFr_kv_CombustibleEditLiquefied::LiquidTypeOfRow(int row) const { return std::clamp(row, 1, 2); }

// Same scheme as the liquid, with two densities and the critical point added. The entry's oil flag
// can be null here, and a null is shown as an unchecked box.
void TFr_kv_CombustibleEditLiquefied::ShowEntry(const T_kv_Combustible* entry) {
  const auto* gas = static_cast<const T_kv_CombustibleLiquefied*>(entry);
  ShowCommon(gas);
  VapourDensity->SetDoubleValue(gas->VapourDensity);
  LiquidDensity->SetDoubleValue(gas->LiquidDensity);
  AntoineConstantA->SetDoubleValue(gas->AntoineConstantA);
  AntoineConstantB->SetDoubleValue(gas->AntoineConstantB);
  AntoineConstantCa->SetDoubleValue(gas->AntoineConstantCA);
  FlashTemperature->SetDoubleValue(gas->FlashTemperature);
  // Pa to MPa, undone by the power 6 in StoreValues; the two must be changed together.
  ShowScaledValue(CriticalPressure, gas->CriticalPressure, -6);
  CriticalTemperature->SetDoubleValue(gas->CriticalTemperature);
  ShowDefaultedValue(EvaporationRate, gas->EvaporationRate);
  NormalBoilingPoint->SetDoubleValue(gas->NormalBoilingPoint);
  ShowScaledValue(VaporizationHeat, gas->VaporizationHeat, -3);
  ShowScaledValue(SpecificHeat, gas->SpecificHeat, -3);
  ShowDefaultedValue(ExpansionDegree, gas->ExpansionDegree);
  ShowDefaultedValue(FireballRadiationDensity, gas->FireballRadiationDensity);
  ShowFluid(gas->SaturatedVapourPressure, gas->SpecificBurnoutSpeed, gas->JetRadiationDensity, gas->IdLiquidType,
            !gas->IsOilProduct.IsNull() && gas->IsOilProduct.Value());
}

// Reads the controls into the scratch entry, the reverse of ShowEntry. The helpers for pressure,
// burnout speed and the composite turn a checked box or an unused mode into null.
void TFr_kv_CombustibleEditLiquefied::StoreValues(T_kv_Combustible* entry) {
  auto* gas = static_cast<T_kv_CombustibleLiquefied*>(entry);
  gas->VapourDensity = VapourDensity->GetValue();
  gas->LiquidDensity = LiquidDensity->GetValue();
  gas->AntoineConstantA = AntoineConstantA->GetValue();
  gas->AntoineConstantB = AntoineConstantB->GetValue();
  gas->AntoineConstantCA = AntoineConstantCa->GetValue();
  gas->FlashTemperature = FlashTemperature->GetKelvin();
  gas->SaturatedVapourPressure = StoredVapourPressure();
  gas->CriticalPressure = KvShiftDecimal(CriticalPressure->GetValue(), 6);
  gas->CriticalTemperature = CriticalTemperature->GetKelvin();
  gas->EvaporationRate = EvaporationRate->GetValue();
  gas->SpecificBurnoutSpeed = StoredBurnoutSpeed();
  gas->NormalBoilingPoint = NormalBoilingPoint->GetKelvin();
  gas->VaporizationHeat = KvShiftDecimal(VaporizationHeat->GetValue(), 3);
  gas->SpecificHeat = KvShiftDecimal(SpecificHeat->GetValue(), 3);
  gas->ExpansionDegree = ExpansionDegree->GetValue();
  gas->FireballRadiationDensity = FireballRadiationDensity->GetValue();
  // StoreComposite needs a plain bool to write to, while this entry's flag is nullable, so the
  // result goes through a local. After a save the flag is therefore true or false, even if it was
  // null before.
  bool oil = false;
  StoreComposite(gas->JetRadiationDensity, gas->IdLiquidType, oil);
  gas->IsOilProduct = oil;
}

// Follows the liquid's pattern with this kind's rows. The critical pressure is bound in MPa as
// shown, the temperatures in kelvin.
void TFr_kv_CombustibleEditLiquefied::BindValidator(T_kv_DataValidator* validator) {
  TFr_kv_CombustibleEdit::BindValidator(validator);
  validator->AddValue(QStringLiteral("Name"), CombustibleName, CombustibleName->GetText());
  validator->AddValue(QStringLiteral("Description"), Description, Description->GetText());
  validator->AddValue(QStringLiteral("LongName"), LongName, LongName->GetText());
  for (TFr_kv_Edit* edit :
       {IgnitionConcentration, static_cast<TFr_kv_Edit*>(CoeffZValue), MolarMass,
        static_cast<TFr_kv_Edit*>(FireballGenerationTime), static_cast<TFr_kv_Edit*>(FireballRadiationDensity),
        HeatOfCombustion})
    validator->AddValue(QString(), edit, ShownValue(edit));
  validator->AddValue(QString(), FlashTemperature, ShownKelvinValue(FlashTemperature));
  validator->AddValue(QString(), ExpansionDegree, ShownValue(ExpansionDegree));
  validator->AddValue(QString(), SaturatedVapourPressure, ShownValue(SaturatedVapourPressure));
  validator->AddValue(QString(), SpecificHeat, ShownValue(SpecificHeat));
  validator->AddValue(QString(), NormalBoilingPoint, ShownKelvinValue(NormalBoilingPoint));
  for (TFr_kv_Edit* edit : {static_cast<TFr_kv_Edit*>(EvaporationRate), static_cast<TFr_kv_Edit*>(SpecificBurnoutSpeed),
                            AntoineConstantCa, AntoineConstantB, AntoineConstantA, CriticalPressure})
    validator->AddValue(QString(), edit, ShownValue(edit));
  validator->AddValue(QString(), CriticalTemperature, ShownKelvinValue(CriticalTemperature));
  validator->AddValue(QString(), VapourDensity, ShownValue(VapourDensity));
  validator->AddValue(QString(), LiquidDensity, ShownValue(LiquidDensity));
  // Adds the class, the box states and the composite's values, which the lists above leave out.
  BindFluidValues(validator);
}
