#pragma once
// The titled edit for temperatures. The user sees and types the value in °C or in
// kelvins (two radio buttons); the caller gives and takes it in its own unit
// (ValueUnit: a kvTemperature's unit, or Celsius for a plain kvDouble) and the frame
// converts both ways, its limits included, always by 273.15. The limits are held in the
// unit shown. An optional check box offers a default temperature.

#include "core/kv_nullable.h"
#include "ui/kv_fr_textedit.h"

class QCheckBox;
class QFrame;
class QRadioButton;

class TFr_kv_TemperatureEdit : public TFr_kv_Edit {
  Q_OBJECT

public:
  explicit TFr_kv_TemperatureEdit(QWidget* parent = nullptr);

  QFrame* RBPanel() const { return FRBPanel; }
  QRadioButton* RBC() const { return FRBC; }
  QRadioButton* RBK() const { return FRBK; }
  QCheckBox* CheckBox() const { return FCheckBox; }

  const kvTemperature& DefaultTemperature() const { return FDefaultTemperature; }
  // Unit of the values exchanged with the caller: 0 Celsius, 1 Kelvin.
  int ValueUnit() const { return FValueUnit; }
  bool AutoCaption() const { return FAutoCaption; }
  bool DefaultGuard() const { return FDefaultGuard; }
  // The unit shown: RBC checked means Celsius.
  int DisplayUnit() const;

  // TFr_kv_Edit: ValueUnit from the value, then the inherited configuration with the
  // limits moved into the unit shown.
  void SetDoubleValue(const kvDouble& value) override;
  // The text's value in ValueUnit (null when empty; raises when it is no number).
  kvDouble GetValue() const override;
  // A temperature converts by its own unit, a plain value counts as ValueUnit.
  void SetValueText(const kvDouble& value) override;
  void SetReadOnly(bool value) override;
  void ArrangeControls(TkvEditorArea& area) override;
  int ControlsMinWidth() const override;

  kvTemperature GetCelsius() const;
  kvTemperature GetKelvin() const;
  // A null default hides the check box; an empty caption makes one from the default
  // in the unit shown (and keeps it up to date across unit switches).
  void SetDefaultTemperature(const QString& caption, const kvTemperature& value);
  void ApplyDefaultTemperature(bool onlyIfEmpty);
  // Checks the box exactly when the edit holds the default (in the unit shown).
  virtual void UpdateDefaultCheck();

protected:
  void EditChange() override;
  // After the radio selection changed: text and limits move into the new unit.
  void RecalcTemperatureUnit();
  void UpdateDefaultCaption();
  void CheckBoxClick();

private:
  // The default in the unit shown.
  double DisplayedDefault() const;
  bool EditHoldsDefault() const;

  QFrame* FRBPanel = nullptr;
  QRadioButton* FRBC = nullptr;
  QRadioButton* FRBK = nullptr;
  QCheckBox* FCheckBox = nullptr;
  kvTemperature FDefaultTemperature;
  int FValueUnit = kvTemperature::unitCelsius;
  bool FAutoCaption = false;
  bool FDefaultGuard = false;
};
