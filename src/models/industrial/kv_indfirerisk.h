#pragma once
// The individual fire risk of one building of the site plan: its fire-protection
// systems with their effectiveness, the evacuation times, the persons and the yearly
// fire frequency, and from them the probability of evacuation, the protection factor
// and the individual risk, which the client computes itself.

#include <QString>

#include "core/kv_nullable.h"
#include "db/kv_dbitem.h"

class TkvDataSet;
class TkvDBFields;

class T_kv_FireRisk : public TkvDBItem {
public:
  static inline const QString NoObjectID =
      QStringLiteral("Для калькулятора пожарного риска не указан идентификатор объекта.");

  // Everything null or false, the counts 0; the id is made when first asked for.
  explicit T_kv_FireRisk(TCollection* collection = nullptr);
  ~T_kv_FireRisk() override;

  QString IdObject;  // the building
  QString ProbUnit;  // as the calculator chose it

  kvDouble ProbSoue;  // warning and evacuation management (СОУЭ)
  kvDouble ProbPz;    // protection factor (result)
  kvDouble TimeToEvacuate;        // min
  kvDouble TimeToBlock;           // min, without the factor 0.8
  kvDouble TimeInside;
  kvDouble TimeEvacuationStarts;  // min
  kvDouble TimeCongestion;
  kvDouble ProbSps;  // fire alarm (СПС)
  kvDouble ProbPerson;
  kvDouble ProbPdz;  // smoke protection (ПДЗ)
  kvDouble ProbInside;
  kvDouble ProbEvacuation;  // result
  kvDouble ProbBuilding;    // yearly frequency of a fire
  kvDouble ProbAupt;        // automatic extinguishing (АУПТ)
  kvDouble IndRisk;         // result

  kvInt PersonCount;
  kvInt IdBuildingType;

  kvBool HasAupt;
  kvBool HasPdz;
  kvBool HasSoue;
  kvBool HasSps;
  kvBool DefaultEvacuationProbability;
  kvBool EmergencyExits;
  kvBool UsePersonProbability;  // use_prob_person

  // The calculator's warning-system choice; memory only.
  int WarningSystemTypeIndex = 0;

  // A null value counts as 0.
  double GetEvacuationProbability() const;
  // Stores the probability of evacuation, the protection factor and the risk; gives the risk.
  double CalculateIndividualRisk();

  // A row of vw_fire_risk_c.
  void LoadFromDataSet(TkvDataSet* dataSet) override;
  // The 28 arguments of fnw_fire_risk_iu. Raises NoObjectID without a building; a
  // missing or negative person count becomes 0 (also in the set).
  void WriteFields(TkvDBFields* fields) override;
  void DoAssign(TkvDBItem* source) override;
  // What WriteFields stores, the id and the building's, set before the save's thread writes.
  void SettleForSave(const QString& objectID);

  // The fnw_fire_risk_iu call.
  QString GetSaveStatement();
  // The inputs and results; not the ids or the warning-system choice. Nothing without another.
  void AssignFrom(const T_kv_FireRisk* other);
};
