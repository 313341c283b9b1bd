/*
 * Lays out and drives a pair of radio buttons that may both be unchecked, and a variant with a
 * check box tied to a default choice. The buttons hold the selection; captions, compared without
 * regard to case, link it to the default. In the variant, a button change updates the box and a
 * click on the box selects the default button. FDefaultGuard keeps the box changes made by the
 * code from being taken for clicks.
 */
#include "ui/kv_fr_radio.h"

#include "platform/sysutils.h"
#include "ui/kv_uiscale.h"

#include <QCheckBox>
#include <QRadioButton>

namespace kv_fr_radio_impl {

constexpr int kControlHeight = 17;

// The name serves as both object name and first caption, so an owner is expected to set its own
// text.
QRadioButton* NewRadioButton(QWidget* parent, const QString& name) {
  auto* button = new QRadioButton(name, parent);
  button->setObjectName(name);
  button->setFixedHeight(KvScaled(kControlHeight, parent));
  button->resize(KvScaled(65, parent), KvScaled(kControlHeight, parent));
  return button;
}

bool SameCaption(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace kv_fr_radio_impl

// --- TFr_kv_RadioButton ---

TFr_kv_RadioButton::TFr_kv_RadioButton(QWidget* parent) : TFr_kv_CustomEditor(parent) {
  FButton1 = kv_fr_radio_impl::NewRadioButton(this, QStringLiteral("Button1"));
  FButton2 = kv_fr_radio_impl::NewRadioButton(this, QStringLiteral("Button2"));
  Realign();
}

void TFr_kv_RadioButton::SetButtonChecked(QRadioButton* button, bool value) {
  if (button->isChecked() == value) return;
  if (value || !button->autoExclusive()) {
    button->setChecked(value);
    return;
  }
  // an auto-exclusive group keeps its checked button; clearing it needs the rule off
  button->setAutoExclusive(false);
  // Handlers of toggled run inside setChecked and may throw; exclusivity is restored on that path
  // too, or both buttons could later be checked together.
  try {
    button->setChecked(false);
  } catch (...) {
    button->setAutoExclusive(true);
    throw;
  }
  button->setAutoExclusive(true);
}

bool TFr_kv_RadioButton::GetFirstChecked() const { return FButton1->isChecked(); }
void TFr_kv_RadioButton::SetFirstChecked(bool value) { SetButtonChecked(FButton1, value); }
bool TFr_kv_RadioButton::GetSecondChecked() const { return FButton2->isChecked(); }
void TFr_kv_RadioButton::SetSecondChecked(bool value) { SetButtonChecked(FButton2, value); }

QString TFr_kv_RadioButton::GetSelectedCaption() const {
  if (FButton1->isChecked()) return FButton1->text();
  if (FButton2->isChecked()) return FButton2->text();
  return QString();
}

void TFr_kv_RadioButton::SelectByCaption(const QString& caption) {
  // With captions "Да" and "Нет", the text "нет" first clears Button1 and then checks Button2, so
  // handlers can briefly see no selection.
  SetButtonChecked(FButton1, kv_fr_radio_impl::SameCaption(FButton1->text(), caption));
  SetButtonChecked(FButton2, kv_fr_radio_impl::SameCaption(FButton2->text(), caption));
}

void TFr_kv_RadioButton::ArrangeControls(TkvEditorArea& area) {
  DetachAlign(FButton1);
  DetachAlign(FButton2);
  // Centres the button on the row: with Top 0, Height 30 and a 17-pixel button, y is 15 - 8 = 7.
  FButton1->move(area.Left, area.Top + area.Height / 2 - FButton1->height() / 2);
  FButton2->move(FButton1->x() + FButton1->width() + ControlsSpacing(), FButton1->y());
  if (area.Height < FButton1->height()) area.Height = FButton1->height();
}

void TFr_kv_RadioButton::SetReadOnly(bool value) {
  if (value == GetReadOnly()) return;
  TFr_kv_CustomEditor::SetReadOnly(value);
  const bool enabled = !GetReadOnly();
  FButton1->setEnabled(enabled);
  FButton2->setEnabled(enabled);
}

// --- TFr_kv_CheckBoxedRadioButton ---

TFr_kv_CheckBoxedRadioButton::TFr_kv_CheckBoxedRadioButton(QWidget* parent) : TFr_kv_RadioButton(parent) {
  FCheckBox = new QCheckBox(QStringLiteral("CheckBox"), this);
  FCheckBox->setObjectName(QStringLiteral("CheckBox"));
  FCheckBox->setFixedHeight(KvScaled(kv_fr_radio_impl::kControlHeight, this));
  FCheckBox->resize(KvScaled(97, this), KvScaled(kv_fr_radio_impl::kControlHeight, this));
  // both directions: a button cleared by program leaves the default unchosen too
  connect(Button1(), &QRadioButton::toggled, this, [this] { ButtonClick(); });
  connect(Button2(), &QRadioButton::toggled, this, [this] { ButtonClick(); });
  connect(FCheckBox, &QCheckBox::toggled, this, [this] { CheckBoxClick(); });
  // The base constructor aligned the row before the check box existed, so it is done again.
  Realign();
}

void TFr_kv_CheckBoxedRadioButton::SetDefaultChoice(const QString& caption, const QString& defaultCaption) {
  FDefaultCaption = defaultCaption;
  FHasDefault = !defaultCaption.isEmpty();
  if (caption.isEmpty() && FHasDefault)
    FCheckBox->setText(Format(QStringLiteral("По умолчанию (%s)"), {defaultCaption}));
  else
    FCheckBox->setText(caption);
  // Without a default the box is left alone: an empty default would equal the empty caption of an
  // unchosen pair and tick it.
  if (FHasDefault) UpdateDefaultCheck();
}

void TFr_kv_CheckBoxedRadioButton::SetDefaultChoiceAuto(const QString& defaultCaption) {
  SetDefaultChoice(QString(), defaultCaption);
}

// The caption is copied now, so call this after setting the button texts; a later change of text
// does not move the default along.
void TFr_kv_CheckBoxedRadioButton::SetDefaultToButton1() { SetDefaultChoiceAuto(Button1()->text()); }
void TFr_kv_CheckBoxedRadioButton::SetDefaultToButton2() { SetDefaultChoiceAuto(Button2()->text()); }

void TFr_kv_CheckBoxedRadioButton::SetDefaultToChecked() {
  if (!GetFirstChecked() && !GetSecondChecked()) SetFirstChecked(true);
  SetDefaultChoiceAuto(GetSelectedCaption());
}

// The guard is a counter because this also runs inside CheckBoxClick: it goes from 1 to 2 and back
// to 1, where a plain flag would be cleared too early.
void TFr_kv_CheckBoxedRadioButton::UpdateDefaultCheck() {
  ++FDefaultGuard;
  try {
    FCheckBox->setChecked(kv_fr_radio_impl::SameCaption(GetSelectedCaption(), FDefaultCaption));
  } catch (...) {
    --FDefaultGuard;
    throw;
  }
  --FDefaultGuard;
}

void TFr_kv_CheckBoxedRadioButton::ButtonClick() {
  if (FHasDefault) UpdateDefaultCheck();
}

void TFr_kv_CheckBoxedRadioButton::CheckBoxClick() {
  if (!FHasDefault || FDefaultGuard != 0) return;
  ++FDefaultGuard;
  try {
    // Unticking the box by hand arrives here too, and the tick is put back. Selecting the default
    // then reaches UpdateDefaultCheck through the buttons' toggled signals.
    FCheckBox->setChecked(true);
    SelectByCaption(FDefaultCaption);
  } catch (...) {
    --FDefaultGuard;
    throw;
  }
  --FDefaultGuard;
}

void TFr_kv_CheckBoxedRadioButton::ArrangeControls(TkvEditorArea& area) {
  TFr_kv_RadioButton::ArrangeControls(area);
  DetachAlign(FCheckBox);
  FCheckBox->move(Button2()->x() + Button2()->width() + 2 * ControlsSpacing(), Button2()->y());
}

void TFr_kv_CheckBoxedRadioButton::SetReadOnly(bool value) {
  // Compared before the base call, since that call already changes what GetReadOnly returns.
  if (value == GetReadOnly()) return;
  TFr_kv_RadioButton::SetReadOnly(value);
  FCheckBox->setEnabled(!GetReadOnly());
}
