#pragma once
// The choice above the site-plan drawing of which safe radius the equipment shows: every
// zone, one of them or none.

#include "ui/kv_fr_combobox.h"

class T_kv_SafeRadiusSettings;

class TFr_kv_SafeRadiusDisplayEdit : public TFr_kv_ComboBox {
  Q_OBJECT

public:
  Q_INVOKABLE explicit TFr_kv_SafeRadiusDisplayEdit(QWidget* parent = nullptr);

  T_kv_SafeRadiusSettings* Settings() const { return FSettings; }
  // Nothing when unchanged; selects the item of the settings' displayed radius (none
  // without settings or without such an item).
  void SetSettings(T_kv_SafeRadiusSettings* settings);

protected:
  // The chosen item's radius into the bound settings.
  void ComboBoxChange() override;

private:
  T_kv_SafeRadiusSettings* FSettings = nullptr;
};
