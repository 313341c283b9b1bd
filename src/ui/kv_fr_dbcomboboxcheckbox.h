#pragma once
// The table-bound combo box with a check box on its right that stands for choosing no
// row (the owner reads GetSelectedIdUnlessChecked). The tool buttons are hidden.

#include "ui/kv_fr_dbcombobox.h"

#include <QString>

class QCheckBox;

class TFr_kv_DBComboBoxCheckBox : public TFr_kv_DBComboBox {
  Q_OBJECT

public:
  explicit TFr_kv_DBComboBoxCheckBox(QWidget* parent = nullptr);

  QCheckBox* CheckBox() const { return FCheckBox; }

  bool IsChecked() const;
  void SetChecked(bool value);
  // The caption is the format applied to the text.
  void SetCheckBoxCaptionFormat(const QString& format, const QString& text);
  // Empty while the box is checked.
  QString GetSelectedIdUnlessChecked() const;

  void ArrangeControls(TkvEditorArea& area) override;
  int ControlsMinWidth() const override;
  void SetReadOnly(bool value) override;

protected:
  void CurrentItemChanged() override;

private:
  QCheckBox* FCheckBox = nullptr;
};
