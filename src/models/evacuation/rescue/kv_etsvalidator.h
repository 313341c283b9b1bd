#pragma once
// The rescue model's checks before the individual-flow calculation is saved or started:
// the root checks that there are start plots and paths, its two children check each plot
// (path, people, staff) and each path (reached from a plot or another path). Every rescue
// message is level 3 (a save goes on, a start is blocked); the name checks are the
// framework's level 4.

#include "calc/kv_calculation.h"  // the validator's QPointer needs it whole
#include "calc/kv_calcvalidator.h"

class TkvEtsModel;

class TkvEtsValidator : public TkvCalcValidator {
  Q_OBJECT
public:
  static constexpr int ErrorLevel = 3;

  // With a model as owner it checks that model; the plot and path validators are made as
  // its children, in that order.
  explicit TkvEtsValidator(QObject* owner = nullptr);

  TkvEtsModel* Model() const { return FModel; }
  void SetModel(TkvEtsModel* model) { FModel = model; }

  // The model is the validated object; there is no calculation.
  void CheckCalculation() override;

protected:
  void DoValidate() override;

private:
  TkvEtsModel* FModel = nullptr;
};

// The children find the model through the root they hang under.
class TkvEtsValidatorPlots : public TkvCalcValidator {
  Q_OBJECT
public:
  explicit TkvEtsValidatorPlots(QObject* owner = nullptr);
  void CheckCalculation() override;

protected:
  void DoValidate() override;
  void ValidateItem(TkvDBItem* item) override;
};

class TkvEtsValidatorPaths : public TkvCalcValidator {
  Q_OBJECT
public:
  explicit TkvEtsValidatorPaths(QObject* owner = nullptr);
  void CheckCalculation() override;

protected:
  void DoValidate() override;
  void ValidateItem(TkvDBItem* item) override;
};
