#pragma once
// The input check of one piece of equipment of the site plan before a calculation is
// saved or started. It never looks at the objects: its caller fills four named value
// sets (substance and technical parameters, for a two-phase mixture both sides), gives
// the object's code, type and substance kind and the calculation, and the check adds
// its findings to an error list. Made for one check and thrown away.

#include <QSet>
#include <QString>

#include "core/kv_component.h"

class TkvErrorList;
class T_kv_DataValidator;
class TValidatorValue;
class T_kv_IndastrialRiskCalculation;

class T_kv_IndastrialObjectValidator : public T_kv_Component {
  Q_OBJECT
 public:
  Q_INVOKABLE explicit T_kv_IndastrialObjectValidator(QObject* owner = nullptr);
  ~T_kv_IndastrialObjectValidator() override;

  QString Code;           // prefix of the section texts; the equipment editor leaves it empty
  int TypeCode = 0;       // 1000 building ... 1007 valves
  int SubstanceKind = 0;  // 1 gas, 2 liquid, 3 liquefied gas, 4 two-phase mixture
  T_kv_IndastrialRiskCalculation* Calculation = nullptr;  // gives the design air temperature

  // For kind 4 the primary sets hold the gas side, the secondary ones the liquid side.
  T_kv_DataValidator* PrimarySubstance() const { return FPrimarySubstance; }
  T_kv_DataValidator* SecondarySubstance() const { return FSecondarySubstance; }
  T_kv_DataValidator* PrimaryParams() const { return FPrimaryParams; }
  T_kv_DataValidator* SecondaryParams() const { return FSecondaryParams; }

  // Never raises. A missing calculation or a value a rule needs ends the check with one
  // severity-4 entry saying so, under the section the list had on entry: an object that
  // could not be checked must not pass as valid. The list's section is restored.
  void Validate(TkvErrorList* errors);

  // "code (text)", or the text alone without a code.
  QString SectionText(const QString& text) const;
  // Raises without a calculation.
  void CheckCalculation() const;
  // The rules raise when a value they need is missing from its set.
  void CheckSubstance(T_kv_DataValidator* substance, T_kv_DataValidator* params, int kind);
  void CheckEquipment(T_kv_DataValidator* params, T_kv_DataValidator* substance, bool twoPhase, int kind);

 private:
  // A message about the value; a rule that looks at it says why it is wrong.
  void Name(T_kv_DataValidator* set, int level, const QString& name, const QString& text);
  // A value that is no number and that no rule of this check has named: plainly, by its caption.
  void NameNonFinite(T_kv_DataValidator* set);

  QSet<const TValidatorValue*> FNamed;  // by the rules of this check
  // Owned through QObject ownership.
  T_kv_DataValidator* FPrimarySubstance;
  T_kv_DataValidator* FSecondarySubstance;
  T_kv_DataValidator* FPrimaryParams;
  T_kv_DataValidator* FSecondaryParams;
};
