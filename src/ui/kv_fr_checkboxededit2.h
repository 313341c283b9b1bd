#pragma once
// The check-boxed edit with a second check box. With Exclusive on, at most one box is
// checked (checking one unchecks the other); with OneRequired on as well, the last
// checked box cannot be unchecked by a click.

#include "ui/kv_fr_checkboxededit.h"

class TFr_kv_CheckBoxedEdit2 : public TFr_kv_CheckBoxedEdit {
  Q_OBJECT

public:
  explicit TFr_kv_CheckBoxedEdit2(QWidget* parent = nullptr);

  QCheckBox* CheckBox2() const { return FCheckBox2; }
  bool IsChecked2() const;
  // Nothing when unchanged; otherwise the second box's click handling follows.
  void SetChecked2(bool value);
  bool OneRequired() const { return FOneRequired; }
  // On: checks the first box when neither is checked.
  void SetOneRequired(bool value);
  bool Exclusive() const { return FExclusive; }
  // On: unchecks the second box when both are checked.
  void SetExclusive(bool value);

  void SetReadOnly(bool value) override;
  void ArrangeControls(TkvEditorArea& area) override;
  int ControlsMinWidth() const override;

protected:
  void CheckBoxClick() override;
  virtual void CheckBox2Click();

private:
  void PairRules(QCheckBox* clicked, QCheckBox* other);

  QCheckBox* FCheckBox2 = nullptr;
  bool FOneRequired = false;
  bool FExclusive = false;
  bool FPairGuard = false;
};
