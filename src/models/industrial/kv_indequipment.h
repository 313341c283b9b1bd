#pragma once
// The technical parameters of one piece of equipment on the site plan: size, operating
// state, banking and spill, safeguard, the underlying surface under a spill and the
// destruction by heat. The client computes nothing from them; it keeps their defaults,
// ranges and required flags and carries them between the server, the objects, the
// editors and the object validator. Values are kept in the stored units (temperatures
// in the unit each field names).

#include <QString>

#include "core/kv_nullable.h"
#include "db/kv_dbitem.h"

class TkvDataSet;
class TkvDBFields;
class T_kv_DataValidator;

class T_kv_EquipmentParams : public TkvDBItem {
public:
  // Defaults, ranges and required flags; a new GUID as id.
  explicit T_kv_EquipmentParams(TCollection* collection = nullptr);
  ~T_kv_EquipmentParams() override;

  QString IdObject;      // the owner object
  QString UnderlayerId;  // an entry of the underlying-surface catalogue
  QString IdTankType;
  QString UnderlayerName;
  QString BankingType;

  kvDouble LiquidPhaseShare;
  kvDouble GasPhaseShare;
  kvDouble LiquefiedGasPressure;
  kvDouble SpillCoeff;
  kvDouble UnderlayerHeatConductivityCoeff;
  kvDouble UnderlayerSpecificHeat;
  kvDouble UnderlayerDensity;
  kvDouble SafeguardActivationPressure;
  kvDouble PressureAfterShutdown;
  kvDouble ExcessPressure;
  kvDouble Mass;
  kvDouble Consumption;
  kvDouble Diameter;
  kvDouble Length;
  kvDouble TimeToShutdown;
  kvDouble WarmupTime;
  kvDouble EmergencyDumpingDiameter;
  kvDouble BankingSpillCoeff;
  kvDouble Volume;
  kvDouble VentExplosionProbability;
  kvDouble MaxSpillArea;
  kvDouble FillingHeight;
  kvDouble DistanceToBanking;
  kvDouble CircularFireRisk;
  kvDouble Area;
  kvDouble DrainageDiameter;
  kvDouble HeadAfterShutdown;
  kvDouble BankingNeighborsArea;
  kvDouble BankingGrossVolume;
  kvDouble BankingArea;
  kvDouble BankingHeight;
  kvDouble BankingDrainageDiameter;
  kvDouble CriticalHeatTransferrate;
  kvDouble DamageProbability;
  kvDouble DeltaPressure;

  // kelvin
  kvTemperature UnderlayerStartTemperature;
  kvTemperature LiquefiedGasTemperature;
  kvTemperature LiquidPhaseTemperature;
  // degrees Celsius
  kvTemperature OperatingTemperature;
  kvTemperature DestructionTemperature;

  kvBool CustomJetFormula;
  kvBool Slave;
  kvBool HasBanking;
  kvBool WithSafeguard;
  kvBool CalculateDestruction;
  kvBool CalculateLength;

  // A row of vw_equipment_c; temperatures are taken in the field's unit as they stand.
  void LoadFromDataSet(TkvDataSet* dataSet) override;
  // The 53 arguments of fnw_equipment_iu; a missing banking drainage diameter becomes 0
  // (also in the set), null booleans go as false.
  void WriteFields(TkvDBFields* fields) override;
  void DoAssign(TkvDBItem* source) override;
  // What WriteFields stores, and the object's id, set before the save's thread writes.
  void SettleForSave(const QString& objectID);

  // The fnw_equipment_iu call.
  QString GetSaveStatement();
  // Every field except the id and IdObject.
  void AssignFrom(const T_kv_EquipmentParams* other);
  // Clears the validator and gives it the values by name (temperatures in kelvin).
  void FillValidator(T_kv_DataValidator* validator) const;
};
