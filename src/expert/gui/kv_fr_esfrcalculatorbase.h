#pragma once
// The base of the two fire-risk calculator frames that stand as "form" answers of an
// expert-system question: the answer's value (the individual risk), the store of the
// inputs and report values in the knowledge base through the question's context, the
// Loading guard and the state of the last recalculation.

#include "core/kv_nullable.h"
#include "ui/kv_fr_dyncontrol.h"

#include <QStringList>

#include <functional>
#include <initializer_list>

class QColor;
class QPlainTextEdit;
class TFr_kv_CheckBoxedEdit;
class TkvDynArray;
class TkvErrorList;

class Tfr_kv_EsFRCalculatorBase : public Tfr_kv_DynamicControlFrame {
  Q_OBJECT
public:
  enum TWriteMode { wmInput = 0, wmReport = 1 };

  explicit Tfr_kv_EsFRCalculatorBase(QWidget* parent = nullptr);
  ~Tfr_kv_EsFRCalculatorBase() override;

  bool Loading() const { return FLoading; }
  // The last calculated individual risk; null before the first calculation and after a
  // failed one.
  const kvDouble& IndividualRisk() const { return FIndividualRisk; }
  // The last recalculation stopped on invalid inputs or an error.
  bool CalculationFailed() const { return FCalculationFailed; }
  const QStringList& Problems() const { return FProblems; }

  // The editors' checks and the calculator's own (ValidateOwn).
  bool Validate(TkvErrorList* errorList) override;
  // The calculator's own checks only: its rules (CheckInputs) and, after a failed
  // recalculation, a fatal entry - so a stale risk is never taken as the answer.
  bool ValidateOwn(TkvErrorList* errorList);

  // The answer's value: the individual risk ("0" before anything was calculated).
  void SaveValue(TkvDynValue* item) override;
  // The answer cannot be pushed into a calculator.
  void LoadValue(TkvDynValue*) override {}

  // Reads the inputs text of the context and restores the calculator from it; a context
  // without stored data leaves the calculator as it is.
  void LoadCalculationData(TkvCalculationDataRecord* context) override;
  // One batch: configuration, a delete per clearing id, a set per report item (the
  // inputs text among them).
  void SaveCalculationData(TkvCalculationDataRecord* context) override;

  // The two arrays that SaveCalculationData stores (report array with the inputs text).
  void BuildStoreArrays(TkvDynArray& inputs, TkvDynArray& report);
  // Restores from an inputs text as LoadCalculationData does (no server).
  void ApplyInputsText(const QString& text);

  // Green and red of the conclusion.
  static QColor ComplyColor(bool complies);
  // Sets a widget's text colour.
  static void SetTextColor(QWidget* widget, const QColor& color);
  // Fits the default boxes to their captions, which name defaults that change with the choices.
  static void FitDefaultBoxes(std::initializer_list<TFr_kv_CheckBoxedEdit*> editors);

protected:
  virtual QString InputsTextId() const = 0;
  virtual QStringList ClearingIds() const = 0;
  virtual void WriteValues(TkvDynArray& array, TWriteMode mode) = 0;
  virtual void ReadValues(const TkvDynArray& array) = 0;
  // After ReadValues (Loading already cleared): refresh the layout and recalculate.
  virtual void AfterLoad() = 0;
  // The calculator's own rules beside its editors'.
  virtual void CheckInputs(TkvErrorList*) {}

  // Runs the frame's checks and then calculate(); any problem (a check above warning
  // level or an exception's message) is collected, the result reset and false answered.
  // On success the risk calculate() produced is kept.
  bool RunRecalculation(const std::function<kvDouble()>& calculate);

  void SetLoading(bool value) { FLoading = value; }

private:
  kvDouble FIndividualRisk;
  bool FLoading = false;
  bool FCalculationFailed = false;
  QStringList FProblems;
};
