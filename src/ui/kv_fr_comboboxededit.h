#pragma once
// The titled edit with a combo box beside it (typically the value's unit). The row is
// as high as the taller control; the combo box is disabled while the frame is read-only.

#include "ui/kv_fr_textedit.h"

class QComboBox;

class TFr_kv_ComboBoxedEdit : public TFr_kv_Edit {
  Q_OBJECT

public:
  explicit TFr_kv_ComboBoxedEdit(QWidget* parent = nullptr);

  QComboBox* ComboBox() const { return FComboBox; }
  int GetComboItemIndex() const;

  void SetReadOnly(bool value) override;
  void ArrangeControls(TkvEditorArea& area) override;
  int ControlsMinWidth() const override;

private:
  QComboBox* FComboBox = nullptr;
};
