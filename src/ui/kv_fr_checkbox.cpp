/*
 * Puts one or two check boxes into an editor frame. States set through the frame act only on a
 * change and are wrapped in BeginUpdate/EndUpdate. The pair's rules run from the boxes' toggled
 * signals, so a user's click and a call by program take the same path. Turning a rule on also
 * corrects a pair that already breaks it.
 */
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_uiscale.h"

#include <QCheckBox>
#include <QScopedValueRollback>

namespace kv_fr_checkbox_impl {

constexpr int kBoxHeight = 17;

QCheckBox* NewCheckBox(QWidget* parent, const QString& name, int width) {
  auto* box = new QCheckBox(parent);
  box->setObjectName(name);
  box->setFixedHeight(KvScaled(kBoxHeight, parent));
  box->resize(KvScaled(width, parent), KvScaled(kBoxHeight, parent));
  return box;
}

// The box at the area's left, centred vertically in it.
void PlaceCentred(QWidget* control, int left, const TkvEditorArea& area) {
  TFr_kv_CustomEditor::DetachAlign(control);
  // An area at top 0 with height 25 puts a box 17 high at 12 - 8 = 4.
  control->move(left, area.Top + area.Height / 2 - control->height() / 2);
}

}  // namespace kv_fr_checkbox_impl

// --- TFr_kv_CheckBox ---

TFr_kv_CheckBox::TFr_kv_CheckBox(QWidget* parent) : TFr_kv_CustomEditor(parent) {
  FCheckBox = kv_fr_checkbox_impl::NewCheckBox(this, QStringLiteral("CheckBox"), 17);
  // out of grey the box goes back to two states, so a click never leads into grey
  connect(FCheckBox, &QCheckBox::stateChanged, this, [this](int state) {
    if (state != Qt::PartiallyChecked) FCheckBox->setTristate(false);
  });
  Realign();
}

bool TFr_kv_CheckBox::GetChecked() const { return FCheckBox->isChecked(); }

// States are compared, not the checked flag, so SetChecked(true) on a grey box still turns it into
// a plainly checked one.
void TFr_kv_CheckBox::SetChecked(bool value) { SetState(value ? Qt::Checked : Qt::Unchecked); }

Qt::CheckState TFr_kv_CheckBox::GetState() const { return FCheckBox->checkState(); }

void TFr_kv_CheckBox::SetState(Qt::CheckState value) {
  if (FCheckBox->checkState() == value) return;
  BeginUpdate();
  try {
    // Setting the grey state switches Qt's tristate on by itself; the handler from the constructor
    // switches it off when the box leaves grey.
    FCheckBox->setCheckState(value);
  } catch (...) {
    // Every BeginUpdate needs its EndUpdate, also when a connected handler throws.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TFr_kv_CheckBox::ArrangeControls(TkvEditorArea& area) {
  kv_fr_checkbox_impl::PlaceCentred(FCheckBox, area.Left, area);
  // Set after the placing, which centres the box in the height that came in.
  area.Height = FCheckBox->height();
}

// the box's own flag: an owner disabling the whole frame does not make it read-only
bool TFr_kv_CheckBox::GetReadOnly() const { return !FCheckBox->isEnabledTo(this); }

void TFr_kv_CheckBox::SetReadOnly(bool value) {
  TFr_kv_CustomEditor::SetReadOnly(value);
  FCheckBox->setEnabled(!value);
}

// --- TFr_kv_CheckBox2 ---

TFr_kv_CheckBox2::TFr_kv_CheckBox2(QWidget* parent) : TFr_kv_CustomEditor(parent) {
  FCheckBox1 = kv_fr_checkbox_impl::NewCheckBox(this, QStringLiteral("CheckBox1"), 25);
  FCheckBox2 = kv_fr_checkbox_impl::NewCheckBox(this, QStringLiteral("CheckBox2"), 25);
  connect(FCheckBox1, &QCheckBox::toggled, this, [this] { CheckBoxClick(FCheckBox1); });
  connect(FCheckBox2, &QCheckBox::toggled, this, [this] { CheckBoxClick(FCheckBox2); });
  Realign();
}

bool TFr_kv_CheckBox2::IsChecked1() const { return FCheckBox1->isChecked(); }
bool TFr_kv_CheckBox2::IsChecked2() const { return FCheckBox2->isChecked(); }

void TFr_kv_CheckBox2::SetChecked1(bool value) {
  if (FCheckBox1->isChecked() == value) return;
  BeginUpdate();
  try {
    FCheckBox1->setChecked(value);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TFr_kv_CheckBox2::SetChecked2(bool value) {
  if (FCheckBox2->isChecked() == value) return;
  BeginUpdate();
  try {
    FCheckBox2->setChecked(value);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TFr_kv_CheckBox2::SetOneRequired(bool value) {
  if (FOneRequired == value) return;
  FOneRequired = value;
  // Without Exclusive the rule acts only here: CheckBoxClick then returns early, and both boxes
  // can be cleared later.
  if (value && !IsChecked1() && !IsChecked2()) SetChecked1(true);
}

void TFr_kv_CheckBox2::SetExclusive(bool value) {
  if (FExclusive == value) return;
  FExclusive = value;
  // The flag is already on, so clearing CheckBox2 runs CheckBoxClick; CheckBox1 is still checked,
  // so OneRequired does not put CheckBox2 back.
  if (value && IsChecked1() && IsChecked2()) SetChecked2(false);
}

void TFr_kv_CheckBox2::CheckBoxClick(QCheckBox* sender) {
  if (FPairGuard || !FExclusive) return;
  // setChecked emits toggled before it returns, so the calls below come back into this method and
  // must leave at once. The guard resets itself on every way out.
  const QScopedValueRollback<bool> guard(FPairGuard, true);
  QCheckBox* other = sender == FCheckBox1 ? FCheckBox2 : FCheckBox1;
  // With CheckBox1 on, checking CheckBox2 turns CheckBox1 off. Clearing CheckBox2 then leaves none
  // checked, so under OneRequired it is turned on again.
  if (sender->isChecked())
    other->setChecked(false);
  else if (FOneRequired && !other->isChecked())
    sender->setChecked(true);
}

void TFr_kv_CheckBox2::ArrangeControls(TkvEditorArea& area) {
  kv_fr_checkbox_impl::PlaceCentred(FCheckBox1, area.Left, area);
  TFr_kv_CustomEditor::DetachAlign(FCheckBox2);
  FCheckBox2->move(FCheckBox1->x() + FCheckBox1->width() + ControlsSpacing(), FCheckBox1->y());
  area.Height = FCheckBox1->height();
}

void TFr_kv_CheckBox2::SetReadOnly(bool value) {
  if (value == GetReadOnly()) return;
  TFr_kv_CustomEditor::SetReadOnly(value);
  // Read back rather than taken from the argument, so the boxes follow the state the base class
  // reports.
  const bool enabled = !GetReadOnly();
  FCheckBox1->setEnabled(enabled);
  FCheckBox2->setEnabled(enabled);
}
