#pragma once
// The editors of one combustible substance: a gas, a liquid and a liquefied gas. Each
// edits either an entry of its catalogue (the catalogue views' dialog) or the substance
// held in a piece of equipment, through a working copy of the catalogue kind that the
// editor owns; a catalogue entry shown in that setting (LoadFromOther) is only read.
// The controls show MJ/kg, kJ/kg, kJ/(kg·K), MPa, kPa and per cent; the entries keep
// J/kg, J/(kg·K) and Pa.
//
// A save is all or nothing: the values are gathered and checked (name, class, numbers)
// before the edited entry is touched, so a refused save leaves the entry as it was.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "core/kv_nullable.h"
#include "ui/kv_fr_customeditor.h"
#include "ui/kv_fr_objectedititem.h"

class QCheckBox;
class QFrame;
class QLabel;
class QRadioButton;
class TkvDBItem;
class TFr_kv_CheckBoxedEdit;
class TFr_kv_ComboBox;
class TFr_kv_Edit;
class TFr_kv_MemoEdit;
class TFr_kv_TemperatureEdit;
class TStringGrid;
class T_kv_Combustible;
class T_kv_CombustibleGas;
class T_kv_CombustibleInstance;
class T_kv_CombustibleLiquefied;
class T_kv_CombustibleLiquid;

// value × 10^power, scaled from the shortest decimal text of the value, so that 2.01 MJ/kg
// becomes exactly 2010000 J/kg; null stays null.
kvDouble KvShiftDecimal(const kvDouble& value, int power);

inline const QString kvsNotGasCombustible = QStringLiteral("Элемент не является горючей нагрузкой газа.");
inline const QString kvsNotLiquidCombustible = QStringLiteral("Элемент не является горючей нагрузкой жидкости.");

// The pool-fire radiation of a liquid or liquefied gas: calculated (optionally as an oil
// product), given, or taken from a table row of fuels; exactly one control shows below
// the three radio buttons.
class TFr_kv_JetRadiationDensityEdit : public TFr_kv_CustomEditor {
  Q_OBJECT
public:
  enum TMode { jmCalculate = 0, jmSetValue = 1, jmFromTable = 2 };

  explicit TFr_kv_JetRadiationDensityEdit(QWidget* parent = nullptr);

  QFrame* JetRadiationDensityContainer = nullptr;
  QRadioButton* ButtonCalculate = nullptr;
  QRadioButton* ButtonSetValue = nullptr;
  QRadioButton* ButtonFromTable = nullptr;
  QCheckBox* IsOilProduct = nullptr;
  TFr_kv_CheckBoxedEdit* JetRDValue = nullptr;
  TStringGrid* Table = nullptr;

  // Header row then two fuel rows of six cells each.
  void SetTableRows(const QStringList& first, const QStringList& second);
  TMode Mode() const;
  // Checks the mode's button; the layout follows.
  void SetMode(TMode mode);
  // The chosen fuel row, 1 or 2 (a row below 1 counts as 1).
  int ChosenRow() const;
  void SetChosenRow(int row);

  void SetReadOnly(bool value) override;

private:
  void ArrangeComposite(TkvEditorArea& area);
};

// What the three editors share: the frame, the name, description, class and the values
// every kind has, the two events and the two settings (catalogue entry or substance).
class TFr_kv_CombustibleEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  // sender: the name editor.
  using TNameChangeEvent = std::function<void(QObject* sender)>;
  // sender: the editor frame; the density as read with the range hint.
  using TDensityChangeEvent = std::function<void(QObject* sender, const kvDouble& density)>;

  ~TFr_kv_CombustibleEdit() override;

  TFr_kv_Edit* CombustibleName = nullptr;
  TFr_kv_MemoEdit* Description = nullptr;
  TFr_kv_Edit* LongName = nullptr;
  TFr_kv_ComboBox* CombustibleClass = nullptr;
  TFr_kv_Edit* MolarMass = nullptr;
  TFr_kv_Edit* HeatOfCombustion = nullptr;  // MJ/kg
  TFr_kv_CheckBoxedEdit* FireballGenerationTime = nullptr;
  TFr_kv_CheckBoxedEdit* ExpansionDegree = nullptr;
  TFr_kv_CheckBoxedEdit* CoeffZValue = nullptr;
  TFr_kv_Edit* IgnitionConcentration = nullptr;  // per cent
  TFr_kv_CheckBoxedEdit* FireballRadiationDensity = nullptr;

  TNameChangeEvent OnNameChange;
  TDensityChangeEvent OnDensityChange;

  // The entry being edited: the catalogue entry itself, or the working copy in
  // substance mode; none before an item was set.
  T_kv_Combustible* GetEntry() const { return FEntry; }
  // The substance in substance mode, else none.
  T_kv_CombustibleInstance* GetSubstance() const { return FSubstance; }
  bool SubstanceMode() const { return FSubstance != nullptr; }

  void LoadFromItem() override;
  bool SaveToItem() override;
  // Shows a catalogue entry of the editor's kind (or a substance) without making it the
  // target of the next save; the description keeps its visibility.
  void LoadFromOther(const TkvEditObject& other) override;
  void ReadOnlyChanged() override;

protected:
  explicit TFr_kv_CombustibleEdit(QWidget* parent);

  // Builds the rows shared by every kind, in the order the kind asks for them.
  TFr_kv_Edit* AddNumber(const QString& name, const QString& title);
  TFr_kv_CheckBoxedEdit* AddDefaultNumber(const QString& name, const QString& title, const QString& value,
                                           const QString& unit, bool apply);
  TFr_kv_CheckBoxedEdit* AddCalculatedNumber(const QString& name, const QString& title, const QString& box);
  TFr_kv_TemperatureEdit* AddTemperature(const QString& name, const QString& title);
  QLabel* AddNote(const QString& name, const QString& text);
  void AddNameRows(int descriptionLength);
  void AddRow(QWidget* row);
  // One title width for every row; called at the end of the constructor.
  void FinishRows();
  // The density editor whose change fires the density event.
  void WatchDensity(TFr_kv_Edit* edit);

  // Per kind.
  virtual T_kv_Combustible* NewEntry() const = 0;
  virtual bool IsOwnKind(const TkvDBItem* item) const = 0;
  virtual const QString& NotOwnKindMessage() const = 0;
  virtual void CopyFromSubstance(const T_kv_CombustibleInstance* substance, T_kv_Combustible* entry) const = 0;
  virtual void CopyToSubstance(const T_kv_Combustible* entry, T_kv_CombustibleInstance* substance) const = 0;
  // Steps 4 to 6 of a load: every control from the entry.
  virtual void ShowEntry(const T_kv_Combustible* entry) = 0;
  // Every value but the name and the class into the entry (a scratch copy).
  virtual void StoreValues(T_kv_Combustible* entry) = 0;

  // Shared parts of ShowEntry / StoreValues.
  void ShowCommon(const T_kv_Combustible* entry);
  void StoreCommon(T_kv_Combustible* entry);

private:
  void NameChanged();
  void DensityChanged(TFr_kv_Edit* edit);
  // The defaults shown at creation stand in for values the shown entry lacks.
  void ShowCreationDefaults();
  // The entry shown from an item of the kind or a substance (a fresh copy then).
  T_kv_Combustible* EntryToShow(const TkvDBItem* item, std::unique_ptr<T_kv_Combustible>& copy) const;

  T_kv_Combustible* FEntry = nullptr;
  std::unique_ptr<T_kv_Combustible> FWorkingCopy;
  T_kv_CombustibleInstance* FSubstance = nullptr;
  QList<TFr_kv_CustomEditor*> FRows;
  QList<TFr_kv_CheckBoxedEdit*> FCreationDefaults;
};

class TFr_kv_CombustibleEditGas : public TFr_kv_CombustibleEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_CombustibleEditGas(QWidget* parent = nullptr);

  TFr_kv_Edit* Density = nullptr;
  TFr_kv_CheckBoxedEdit* AdiabatValue = nullptr;
  TFr_kv_CheckBoxedEdit* JetRadiationDensity = nullptr;

  void BindValidator(T_kv_DataValidator* validator) override;

protected:
  T_kv_Combustible* NewEntry() const override;
  bool IsOwnKind(const TkvDBItem* item) const override;
  const QString& NotOwnKindMessage() const override { return kvsNotGasCombustible; }
  void CopyFromSubstance(const T_kv_CombustibleInstance* substance, T_kv_Combustible* entry) const override;
  void CopyToSubstance(const T_kv_Combustible* entry, T_kv_CombustibleInstance* substance) const override;
  void ShowEntry(const T_kv_Combustible* entry) override;
  void StoreValues(T_kv_Combustible* entry) override;
};

// What the liquid and the liquefied gas share beyond the common rows.
class TFr_kv_CombustibleEditFluid : public TFr_kv_CombustibleEdit {
  Q_OBJECT
public:
  TFr_kv_TemperatureEdit* FlashTemperature = nullptr;
  TFr_kv_Edit* AntoineConstantA = nullptr;
  TFr_kv_Edit* AntoineConstantB = nullptr;
  TFr_kv_Edit* AntoineConstantCa = nullptr;
  TFr_kv_Edit* VaporizationHeat = nullptr;  // kJ/kg
  TFr_kv_CheckBoxedEdit* SaturatedVapourPressure = nullptr;  // kPa; box "Рассчитать"
  TFr_kv_CheckBoxedEdit* EvaporationRate = nullptr;
  TFr_kv_CheckBoxedEdit* SpecificBurnoutSpeed = nullptr;  // box: calculated
  QLabel* Label1 = nullptr;
  TFr_kv_TemperatureEdit* NormalBoilingPoint = nullptr;
  TFr_kv_Edit* SpecificHeat = nullptr;  // kJ/(kg·K)
  TFr_kv_JetRadiationDensityEdit* JetRadiationDensity = nullptr;

  void ReadOnlyChanged() override;

protected:
  explicit TFr_kv_CombustibleEditFluid(QWidget* parent);

  // The composite's table row of a liquid type code and back.
  virtual int RowOfLiquidType(const kvInt& type) const = 0;
  virtual int LiquidTypeOfRow(int row) const = 0;

  void ShowFluid(const kvDouble& vapourPressure, const kvDouble& burnoutSpeed, const kvDouble& jetRadiation,
                 const kvInt& liquidType, bool oilProduct);
  // Vapour pressure in Pa and burnout speed, null while their boxes are checked.
  kvDouble StoredVapourPressure() const;
  kvDouble StoredBurnoutSpeed() const;
  // The composite's three values.
  void StoreComposite(kvDouble& jetRadiation, kvInt& liquidType, bool& oilProduct) const;
  // The validator's shared fluid names.
  void BindFluidValues(T_kv_DataValidator* validator);
};

class TFr_kv_CombustibleEditLiquid : public TFr_kv_CombustibleEditFluid {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_CombustibleEditLiquid(QWidget* parent = nullptr);

  TFr_kv_Edit* Density = nullptr;
  QLabel* Label2 = nullptr;

  void BindValidator(T_kv_DataValidator* validator) override;

protected:
  T_kv_Combustible* NewEntry() const override;
  bool IsOwnKind(const TkvDBItem* item) const override;
  const QString& NotOwnKindMessage() const override { return kvsNotLiquidCombustible; }
  void CopyFromSubstance(const T_kv_CombustibleInstance* substance, T_kv_Combustible* entry) const override;
  void CopyToSubstance(const T_kv_Combustible* entry, T_kv_CombustibleInstance* substance) const override;
  void ShowEntry(const T_kv_Combustible* entry) override;
  void StoreValues(T_kv_Combustible* entry) override;
  int RowOfLiquidType(const kvInt& type) const override;
  int LiquidTypeOfRow(int row) const override;
};

class TFr_kv_CombustibleEditLiquefied : public TFr_kv_CombustibleEditFluid {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_CombustibleEditLiquefied(QWidget* parent = nullptr);

  TFr_kv_Edit* VapourDensity = nullptr;
  TFr_kv_Edit* LiquidDensity = nullptr;
  TFr_kv_Edit* CriticalPressure = nullptr;  // MPa
  TFr_kv_TemperatureEdit* CriticalTemperature = nullptr;

  void BindValidator(T_kv_DataValidator* validator) override;

protected:
  T_kv_Combustible* NewEntry() const override;
  bool IsOwnKind(const TkvDBItem* item) const override;
  const QString& NotOwnKindMessage() const override { return kvsNotLiquidCombustible; }
  void CopyFromSubstance(const T_kv_CombustibleInstance* substance, T_kv_Combustible* entry) const override;
  void CopyToSubstance(const T_kv_Combustible* entry, T_kv_CombustibleInstance* substance) const override;
  void ShowEntry(const T_kv_Combustible* entry) override;
  void StoreValues(T_kv_Combustible* entry) override;
  int RowOfLiquidType(const kvInt& type) const override;
  int LiquidTypeOfRow(int row) const override;
};
