/*
 * Puts a second check box to the right of the first and keeps the pair consistent. A change of the
 * second box reaches PairRules through its toggled signal, one of the first through CheckBoxClick
 * after the base class has done its own work. PairRules acts only while Exclusive is on, and
 * SetOneRequired and SetExclusive correct the boxes once at the moment a rule is switched on.
 */
#include "ui/kv_fr_checkboxededit2.h"

#include "ui/kv_layout.h"
#include "ui/kv_uiscale.h"

#include <QCheckBox>
#include <QLineEdit>

TFr_kv_CheckBoxedEdit2::TFr_kv_CheckBoxedEdit2(QWidget* parent) : TFr_kv_CheckBoxedEdit(parent) {
  CheckBox()->setFixedHeight(KvScaled(19, this));
  FCheckBox2 = new QCheckBox(QStringLiteral("CheckBox2"), this);
  FCheckBox2->setObjectName(QStringLiteral("CheckBox2"));
  FCheckBox2->resize(KvScaled(81, this), KvScaled(19, this));
  FCheckBox2->setFixedHeight(KvScaled(19, this));
  SetKvAlign(FCheckBox2, TkvAlign::alRight);
  DetachAlign(FCheckBox2);
  connect(FCheckBox2, &QCheckBox::toggled, this, [this] { CheckBox2Click(); });
  Realign();
}

bool TFr_kv_CheckBoxedEdit2::IsChecked2() const { return FCheckBox2->isChecked(); }

void TFr_kv_CheckBoxedEdit2::SetChecked2(bool value) {
  if (FCheckBox2->isChecked() == value) return;
  FCheckBox2->setChecked(value);
}

void TFr_kv_CheckBoxedEdit2::SetOneRequired(bool value) {
  FOneRequired = value;
  if (value && !IsChecked() && !IsChecked2()) SetChecked(true);
}

void TFr_kv_CheckBoxedEdit2::SetExclusive(bool value) {
  FExclusive = value;
  // The first box wins. The second one's toggled handler then runs PairRules, which finds the
  // first box still checked and changes nothing more.
  if (value && IsChecked() && IsChecked2()) SetChecked2(false);
}

void TFr_kv_CheckBoxedEdit2::SetReadOnly(bool value) {
  TFr_kv_CheckBoxedEdit::SetReadOnly(value);
  FCheckBox2->setEnabled(!GetReadOnly());
}

int TFr_kv_CheckBoxedEdit2::ControlsMinWidth() const {
  return RowMinWidth({CheckBox(), FCheckBox2}, ControlsSpacing());
}

void TFr_kv_CheckBoxedEdit2::ArrangeControls(TkvEditorArea& area) {
  QLineEdit* edit = Edit();
  DetachAlign(edit);
  DetachAlign(CheckBox());
  DetachAlign(FCheckBox2);
  area.Height = edit->height();
  for (QCheckBox* box : {CheckBox(), FCheckBox2}) FitBoxToCaption(box);
  edit->move(area.Left, area.Top);
  // Centres the boxes on the edit: with the edit at 0 and 21 high, a box 19 high goes to 10 - 9 =
  // 1.
  const int top = edit->y() + edit->height() / 2 - CheckBox()->height() / 2;
  CheckBox()->move(area.Left + area.Width, top);
  FCheckBox2->move(area.Left + area.Width + 1, top);
  ArrangeInRow(QRect(area.Left, area.Top, area.Width, area.Height), ControlsSpacing(), {edit, CheckBox(), FCheckBox2});
}

void TFr_kv_CheckBoxedEdit2::CheckBoxClick() {
  TFr_kv_CheckBoxedEdit::CheckBoxClick();
  PairRules(CheckBox(), FCheckBox2);
}

void TFr_kv_CheckBoxedEdit2::CheckBox2Click() { PairRules(FCheckBox2, CheckBox()); }

void TFr_kv_CheckBoxedEdit2::PairRules(QCheckBox* clicked, QCheckBox* other) {
  // setChecked below emits toggled before it returns, so this method is entered again for the box
  // just changed; the guard ends that nested call at once.
  if (!FExclusive || FPairGuard) return;
  FPairGuard = true;
  try {
    // With both rules on and only the first box checked, unchecking it finds the other unchecked
    // too and checks it again.
    if (clicked->isChecked())
      other->setChecked(false);
    else if (FOneRequired && !other->isChecked())
      clicked->setChecked(true);
  } catch (...) {
    FPairGuard = false;
    throw;
  }
  FPairGuard = false;
}
