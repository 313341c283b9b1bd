/*
 * Adds a check box at the right of the combo box whose checked state makes the selected id read as
 * empty. The constructor takes the combo box out of the base's alignment and hides the tool bar,
 * then ArrangeControls places the combo box, the check box and a shown tool bar by hand. A new
 * caption changes the width the check box needs, so setting it ends in Realign.
 */
#include "ui/kv_fr_dbcomboboxcheckbox.h"

#include <QCheckBox>
#include <QComboBox>

#include <algorithm>

#include "platform/sysutils.h"
#include "ui/kv_layout.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_dbcomboboxcheckbox_impl {
constexpr int kFrameWidth = 523;
constexpr int kCheckWidth = 71;
constexpr int kCheckHeight = 17;
}  // namespace kv_fr_dbcomboboxcheckbox_impl

TFr_kv_DBComboBoxCheckBox::TFr_kv_DBComboBoxCheckBox(QWidget* parent) : TFr_kv_DBComboBox(parent) {
  namespace impl = kv_fr_dbcomboboxcheckbox_impl;
  setObjectName(QStringLiteral("Fr_kv_DBComboBoxCheckBox"));
  resize(KvScaled(impl::kFrameWidth, this), height());
  SetKvAlign(ComboBox(), TkvAlign::alNone);
  SetKvAnchors(ComboBox(), TkvAnchors(akLeft | akTop | akRight));
  ToolBarPanel()->hide();
  FCheckBox = new QCheckBox(QStringLiteral("CheckBox"), this);
  FCheckBox->setObjectName(QStringLiteral("CheckBox"));
  FCheckBox->resize(KvScaled(impl::kCheckWidth, this), KvScaled(impl::kCheckHeight, this));
  SetKvAlign(FCheckBox, TkvAlign::alRight);
  SetKvAlignWithMargins(FCheckBox, true, QMargins(2, 3, 2, 3));
  Realign();
}

bool TFr_kv_DBComboBoxCheckBox::IsChecked() const { return FCheckBox->isChecked(); }

void TFr_kv_DBComboBoxCheckBox::SetChecked(bool value) { FCheckBox->setChecked(value); }

void TFr_kv_DBComboBoxCheckBox::SetCheckBoxCaptionFormat(const QString& format, const QString& text) {
  FCheckBox->setText(Format(format, {text}));
  Realign();
}

QString TFr_kv_DBComboBoxCheckBox::GetSelectedIdUnlessChecked() const {
  return IsChecked() ? QString() : GetSelectedId();
}

int TFr_kv_DBComboBoxCheckBox::ControlsMinWidth() const {
  // FCheckBox is null until the constructor creates it, after the first resize and alignment
  // calls. A layout query in that time gets the plain combo box's answer.
  if (!FCheckBox) return TFr_kv_DBComboBox::ControlsMinWidth();
  const QWidget* bar = ToolBarPanel();
  return RowMinWidth({FCheckBox}, ControlsSpacing()) + (bar->isVisibleTo(this) ? bar->width() : 0);
}

void TFr_kv_DBComboBoxCheckBox::ArrangeControls(TkvEditorArea& area) {
  if (!FCheckBox) {
    TFr_kv_DBComboBox::ArrangeControls(area);
    return;
  }
  QComboBox* box = ComboBox();
  DetachAlign(box);
  DetachAlign(FCheckBox);
  area.Height = ContentHeight();
  FitBoxToCaption(FCheckBox);
  int width = area.Width;
  // a shown tool bar keeps the right end, as in the plain box
  if (QWidget* bar = ToolBarPanel(); !bar->isHidden()) {
    DetachAlign(bar);
    // With an area 300 wide and a bar of 60, the bar starts at Left + 240 and the row keeps 240. A
    // bar wider than the area leaves a row of 0, not a negative width.
    width = std::max(0, width - bar->width());
    bar->move(area.Left + width, area.Top);
  }
  box->move(area.Left, area.Top);
  // Centres the check box on the combo box: heights 24 and 17 give y + 12 - 8, so 4 below its top.
  FCheckBox->move(area.Left + width, box->y() + box->height() / 2 - FCheckBox->height() / 2);
  ArrangeInRow(QRect(area.Left, area.Top, width, area.Height), ControlsSpacing(), {box, FCheckBox});
}

void TFr_kv_DBComboBoxCheckBox::SetReadOnly(bool value) {
  TFr_kv_DBComboBox::SetReadOnly(value);
  // Reads the state back from the base instead of using value, so both controls follow the same
  // flag.
  FCheckBox->setEnabled(!GetReadOnly());
}

void TFr_kv_DBComboBoxCheckBox::CurrentItemChanged() { TFr_kv_DBComboBox::CurrentItemChanged(); }
