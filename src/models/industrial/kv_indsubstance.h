#pragma once
// The substance held in one piece of equipment of the site plan: a private copy of a
// catalogue entry's physical properties plus the flags telling the server which values
// it is to calculate itself. Before it is written the client computes two values: the
// saturated vapour pressure by Antoine's equation at the calculation's design air
// temperature, and the specific burnout speed of a liquid or liquefied gas.
//
// Heats are kept in joules, critical_pressure in Pa; flash_temperature in degrees
// Celsius, the other temperatures in kelvin.

#include <QString>

#include "core/kv_nullable.h"
#include "db/kv_dbitem.h"

class TkvDataSet;
class TkvDBFields;
class TkvErrorList;
class T_kv_DataValidator;
class T_kv_CombustibleGas;
class T_kv_CombustibleLiquid;
class T_kv_CombustibleLiquefied;

// What a substance needs of the site-plan object holding it; the object implements it.
class IkvIndSubstanceOwner {
public:
  virtual ~IkvIndSubstanceOwner() = default;
  // The object lies on a plan that belongs to a calculation.
  virtual bool SubstanceCalcExists() const = 0;
  // That calculation's design air temperature; null without one.
  virtual kvTemperature SubstanceCalcTemperature() const = 0;
  // The object's code: the section text of its findings.
  virtual QString SubstanceOwnerCode() const = 0;
  // What findings about the substance name as their owner object.
  virtual void* SubstanceErrorOwner() = 0;
};

// Substance types (id_cs_type).
enum : int { kvCsGas = 1, kvCsLiquid = 2, kvCsLiquefied = 3, kvCsTwoPhase = 4 };

inline const QString kvsAntoineOverflow = QStringLiteral(
    "Некорректно заданы константы Антуана и температура расчёта %s для горючей нагрузки '%s', так как "
    "величина давления насыщенного пара превышает 10 в степени 150 Па.");

class T_kv_CombustibleInstance : public TkvDBItem {
public:
  // The owner is not owned and may be none. The id is made on first request.
  explicit T_kv_CombustibleInstance(TCollection* collection = nullptr, IkvIndSubstanceOwner* owner = nullptr);
  ~T_kv_CombustibleInstance() override;

  IkvIndSubstanceOwner* Owner() const { return FOwner; }

  kvBool CalculateHeatRadiationDensity;
  kvBool CalculateSpecificBurnoutSpeed;
  kvBool IsOilProduct;
  kvBool CalculateVapourPressure;

  kvDouble CriticalPressure;  // Pa
  kvDouble SpecificHeat;      // J/(kg·K)
  kvDouble AntoineConstantA;
  kvDouble AntoineConstantB;
  kvDouble AntoineConstantCa;
  kvDouble FireballRadiationDensity;
  kvDouble VaporizationHeat;  // J/kg
  kvDouble VapourDensity;
  kvDouble LiquidDensity;
  kvDouble EvaporationRate;
  kvDouble JetRadiationDensity;
  kvDouble IgnitionConcentration;  // required
  kvDouble HeatOfCombustion;       // J/kg
  kvDouble SaturatedVapourDensity;
  kvDouble FireballGenerationTime;
  kvDouble ExpansionDegree;
  kvDouble CoeffZValue;
  kvDouble AdiabatValue;
  kvDouble Density;  // required
  kvDouble MolarMass;
  kvDouble SpillCoeff;
  kvDouble SpecificBurnoutSpeed;
  kvDouble SaturatedVapourPressure;  // Pa

  // kelvin
  kvTemperature CriticalTemperature;
  kvTemperature NormalBoilingPoint;
  // degrees Celsius
  kvTemperature FlashTemperature;

  kvInt CombustibleClass;
  kvInt IdCsType;

  QString LongName;
  QString LiquidType;  // a liquid type key, or empty
  QString Name;
  QString IdCombustibleSubstance;  // the catalogue entry the values came from
  QString IdObject;

  QString GetName() const override { return Name; }
  void SetName(const QString& name) override { Name = name; }

  // The row tying the substance to the calculation; made by the first link statement.
  const QString& LinkID() const { return FLinkID; }
  void SetLinkID(const QString& id) { FLinkID = id; }

  // The fnw_combustible_instance_iu call (computes as WriteFields does).
  QString GetSaveStatement();
  // The fnw_calc_cs_iu call tying the substance to the calculation.
  QString GetLinkStatement(const QString& calcID);

  // Degrees Celsius; null off a plan or without a calculation. Raises the class check
  // error without an owner.
  kvTemperature GetCalcTemperature() const;
  // The stored value unless the pressure is to be calculated and the calculation has a
  // design temperature: then 10^(A − B / (Ca + t)), Ca and Ca + t not 0. An exponent
  // above 150 keeps the stored value and reports into the list, when given.
  kvDouble GetSaturatedVapourPressure(TkvErrorList* errors = nullptr) const;
  // Only the vapour pressure's finding, if any.
  void Validate(TkvErrorList* errors) const;
  // Adds the values by name, temperatures in kelvin; the validator is not cleared.
  void FillValidator(T_kv_DataValidator* validator) const;

  // Every field except the id, the link id and the owner; temperatures keep their units.
  void AssignFrom(const T_kv_CombustibleInstance* other);
  void AssignFromGas(const T_kv_CombustibleGas* entry);
  void AssignFromLiquid(const T_kv_CombustibleLiquid* entry);
  void AssignFromLiquefied(const T_kv_CombustibleLiquefied* entry);
  // The entry's name and class go through its checks and may raise; the fields set
  // before the failing one stay set.
  void AssignToGas(T_kv_CombustibleGas* entry) const;
  void AssignToLiquid(T_kv_CombustibleLiquid* entry) const;
  void AssignToLiquefied(T_kv_CombustibleLiquefied* entry) const;

  // A row of vw_combustible_instance_c; temperatures taken in the field's unit as they
  // stand. A liquefied gas keeps its density as the liquid density; a burnout speed
  // that is to be calculated is dropped.
  void LoadFromDataSet(TkvDataSet* dataSet) override;
  // The 39 arguments of fnw_combustible_instance_iu; null flags go as false. Stores the
  // computed vapour pressure and the burnout flag (a set flag stays set); a computed
  // burnout speed is written but never stored, so that each write computes it anew.
  void WriteFields(TkvDBFields* fields) override;
  void DoAssign(TkvDBItem* source) override;
  // What WriteFields stores, and the ids, set on the main thread before the save's thread
  // writes; a second call changes nothing.
  void SettleForSave(const QString& objectID);

private:
  // The specific burnout speed of a liquid from its heats and the air temperature.
  kvDouble ComputeBurnoutSpeed() const;

  IkvIndSubstanceOwner* FOwner = nullptr;
  QString FLinkID;
};
