#pragma once
// The property grid's in-place text editor: Enter writes the text to the property,
// Escape restores the property's value. Read-only while the property is.

#include "ui/kv_inplacepropedit.h"

class QLineEdit;

class TkvPropEditText : public TkvInplacePropEdit {
  Q_OBJECT

public:
  explicit TkvPropEditText(QWidget* owner = nullptr);

  QLineEdit* Edit() const { return FEdit; }

  void LoadValue() override;
  bool CommitValue() override;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QLineEdit* FEdit;
};
