/*
 * Places a combo box to the right of the titled edit. The combo box is not tied to the edit's
 * value here: its owner fills it and reads its index.
 */
#include "ui/kv_fr_comboboxededit.h"

#include "ui/kv_layout.h"
#include "ui/kv_uiscale.h"

#include <QComboBox>
#include <QLineEdit>

#include <algorithm>

TFr_kv_ComboBoxedEdit::TFr_kv_ComboBoxedEdit(QWidget* parent) : TFr_kv_Edit(parent) {
  FComboBox = new QComboBox(this);
  FComboBox->setObjectName(QStringLiteral("ComboBox"));
  FComboBox->resize(KvScaled(103, this), KvScaled(21, this));
  FComboBox->setFixedHeight(KvScaled(21, this));
  SetKvAlign(FComboBox, TkvAlign::alRight);
  SetKvAlignWithMargins(FComboBox, true, QMargins(2, 1, 2, 1));
  // LayoutAt takes the width of a right-aligned child off the free area. Left aligned, the combo
  // box would lose its room there and again in ArrangeControls.
  DetachAlign(FComboBox);
  Realign();
}

int TFr_kv_ComboBoxedEdit::GetComboItemIndex() const { return FComboBox->currentIndex(); }

void TFr_kv_ComboBoxedEdit::SetReadOnly(bool value) {
  // Repeating the same state returns early, so an enabled state set directly on the combo box is
  // kept.
  if (value == GetReadOnly()) return;
  TFr_kv_Edit::SetReadOnly(value);
  FComboBox->setEnabled(!GetReadOnly());
}

int TFr_kv_ComboBoxedEdit::ControlsMinWidth() const { return RowMinWidth({FComboBox}, ControlsSpacing()); }

void TFr_kv_ComboBoxedEdit::ArrangeControls(TkvEditorArea& area) {
  QLineEdit* edit = Edit();
  DetachAlign(edit);
  DetachAlign(FComboBox);
  area.Height = std::max(edit->height(), FComboBox->height());
  edit->move(area.Left, area.Top);
  FComboBox->move(area.Left + area.Width, area.Top);
  ArrangeInRow(QRect(area.Left, area.Top, area.Width, area.Height), ControlsSpacing(), {edit, FComboBox});
}
