#pragma once
// The field model's checks before a save or a start: the model's own (3D build, rooms,
// sections, ventilation times, fire plane), then rooms, openings, sections and
// ventilations each by a child. Level 2 warns; level 3 lets a save go on but blocks a
// start; the framework's name checks are level 4.

#include "calc/kv_calculation.h"  // the validator's QPointer needs it whole
#include "calc/kv_calcvalidator.h"

class TkvPolModel;

// Air's molar mass in kg/mol and the gas constant in J/(mol·K), for the density of a
// flow given in kg/s.
inline constexpr double kvPolAirMolarMass = 0.029;
inline constexpr double kvPolGasConstant = 8.314459848484848;

// ρ = M·p / (R·T), T in K; 0 when the denominator is 0.
double KvPolAirDensity(double pressure, double kelvin);

class TkvPolCustomValidator : public TkvCalcValidator {
  Q_OBJECT
public:
  static constexpr int WarningLevel = 2;
  static constexpr int ErrorLevel = 3;

  explicit TkvPolCustomValidator(QObject* owner = nullptr);

  // The calculation as the field model; null for none or another kind.
  TkvPolModel* Model() const;
  // Raises "Валидатор данных полевой модели не связан с расчётом." without a model.
  void CheckCalculation() override;
};

class TkvPolRoomValidator;
class TkvPolEmbrasureValidator;
class TkvPolPlotValidator;
class TkvPolVentilationValidator;

class TkvPolModelValidator : public TkvPolCustomValidator {
  Q_OBJECT
public:
  // Makes its four children, in this order: rooms, openings, sections, ventilations.
  explicit TkvPolModelValidator(QObject* owner = nullptr);

  // Set from the calculation's edit mode before each run: the ventilation times are not
  // checked while the calculation is edited.
  bool SkipTimeChecks = false;

  TkvPolRoomValidator* Rooms() const { return FRooms; }
  TkvPolEmbrasureValidator* Embrasures() const { return FEmbrasures; }
  TkvPolPlotValidator* Plots() const { return FPlots; }
  TkvPolVentilationValidator* Ventilations() const { return FVentilations; }

protected:
  void DoValidate() override;

private:
  void CheckVentilationTimes();

  TkvPolRoomValidator* FRooms;
  TkvPolEmbrasureValidator* FEmbrasures;
  TkvPolPlotValidator* FPlots;
  TkvPolVentilationValidator* FVentilations;
};

class TkvPolRoomValidator : public TkvPolCustomValidator {
  Q_OBJECT
public:
  explicit TkvPolRoomValidator(QObject* owner = nullptr);

protected:
  void DoValidate() override;
  void ValidateItem(TkvDBItem* item) override;
};

class TkvPolEmbrasureValidator : public TkvPolCustomValidator {
  Q_OBJECT
public:
  explicit TkvPolEmbrasureValidator(QObject* owner = nullptr);

protected:
  void DoValidate() override;
  void ValidateItem(TkvDBItem* item) override;
};

class TkvPolPlotValidator : public TkvPolCustomValidator {
  Q_OBJECT
public:
  explicit TkvPolPlotValidator(QObject* owner = nullptr);

protected:
  void DoValidate() override;
  void ValidateItem(TkvDBItem* item) override;
};

class TkvPolVentilationValidator : public TkvPolCustomValidator {
  Q_OBJECT
public:
  explicit TkvPolVentilationValidator(QObject* owner = nullptr);

  // Flow over the opening's area in m/s; 0 without an area. A flow in kg/s goes through
  // the air's density at the model's initial pressure and temperature.
  double AirSpeed(TkvDBItem* item) const;

protected:
  void DoValidate() override;
  void ValidateItem(TkvDBItem* item) override;
};
