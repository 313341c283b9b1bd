/*
 * Joins a text box with a check box that stands for its default value and keeps the two in step. A
 * change of the box goes through CheckBoxClick and may change the text; a change of the text goes
 * through EditChange and may change the box. FDefaultMode picks the link: the box is on while the
 * text equals the default, or disables the text box, or is on while the text is empty. FCheckGuard
 * lets the box follow the text without writing the text back.
 */
#include "ui/kv_fr_checkboxededit.h"

#include "core/kv_convert.h"
#include "ui/kv_layout.h"
#include "ui/kv_uiscale.h"

#include <QCheckBox>
#include <QLineEdit>

TFr_kv_CheckBoxedEdit::TFr_kv_CheckBoxedEdit(QWidget* parent) : TFr_kv_Edit(parent) {
  FCheckBox = new QCheckBox(QStringLiteral("CheckBox"), this);
  FCheckBox->setObjectName(QStringLiteral("CheckBox"));
  FCheckBox->resize(KvScaled(81, this), KvScaled(17, this));
  FCheckBox->setFixedHeight(KvScaled(17, this));
  SetKvAlign(FCheckBox, TkvAlign::alRight);
  SetKvAlignWithMargins(FCheckBox, true, QMargins(2, 0, 2, 0));
  DetachAlign(FCheckBox);
  // a state set by program is handled like a click, as the default modes expect
  connect(FCheckBox, &QCheckBox::toggled, this, [this] { CheckBoxClick(); });
  Realign();
}

bool TFr_kv_CheckBoxedEdit::IsChecked() const { return FCheckBox->isChecked(); }

void TFr_kv_CheckBoxedEdit::SetChecked(bool value) {
  if (FCheckBox->isChecked() == value) return;
  FCheckBox->setChecked(value);
}

void TFr_kv_CheckBoxedEdit::SetCheckedGuarded(bool value) {
  // The old value is restored rather than false, so a nested call does not end the outer guard.
  const bool old = FCheckGuard;
  FCheckGuard = true;
  FCheckBox->setChecked(value);
  FCheckGuard = old;
}

void TFr_kv_CheckBoxedEdit::SetCaptionFormat(const QString& format, const QString& a, const QString& b) {
  FCheckBox->setText(FormatText(format, {a, b}));
  // The caption's length changes the width the box needs.
  Realign();
}

// Switches the frame to dmDefaultValue whatever mode it had. An empty caption keeps the current
// one.
void TFr_kv_CheckBoxedEdit::SetDefault(const QString& caption, const QString& text, bool apply) {
  if (!caption.isEmpty()) {
    FCheckBox->setText(caption);
    Realign();
  }
  FDefaultText = text;
  FDefaultMode = dmDefaultValue;
  // The new default and mode must be stored before this, because EditChange compares the text with
  // them. The call after it covers a text that was not applied or did not change.
  if (apply) SetText(text);
  UpdateCheckState();
}

void TFr_kv_CheckBoxedEdit::SetDefaultValue(const QString& text) { SetDefaultValueApply(text, false); }

void TFr_kv_CheckBoxedEdit::SetDefaultValueApply(const QString& text, bool apply) {
  SetDefault(FormatText(QStringLiteral("По умолчанию (%s)"), {text}), text, apply);
}

void TFr_kv_CheckBoxedEdit::SetDefaultValueMode(const QString& text, int rule) {
  bool apply = false;
  switch (rule) {
    case 1: apply = true; break;
    case 2: apply = GetText().isEmpty(); break;
    // Replaces a text the user has not altered: with old default 10 and new default 20, the text
    // 10 becomes 20 and 15 stays. It must be decided before SetDefault overwrites FDefaultText.
    case 3: apply = GetText().isEmpty() || GetText() == FDefaultText; break;
    default: break;
  }
  SetDefaultValueApply(text, apply);
}

void TFr_kv_CheckBoxedEdit::SetDefaultValueUnit(const QString& text, const QString& unit, bool apply) {
  SetDefault(FormatText(QStringLiteral("По умолчанию (%s %s)"), {text, unit}), text, apply);
}

void TFr_kv_CheckBoxedEdit::SetDefaultValueFormat(const QString& format, const QString& text, bool apply,
                                                  const QString& second) {
  SetDefault(FormatText(format, {text, second}), text, apply);
}

void TFr_kv_CheckBoxedEdit::ApplyDefaultValue() { SetText(FDefaultText); }

bool TFr_kv_CheckBoxedEdit::UpdateCheckState() {
  bool equal = false;
  const QString text = GetText();
  // An empty text or an empty default never counts as equal, so the box is then off.
  if (!FDefaultText.isEmpty() && !text.isEmpty()) {
    // a text that is no number never equals the default, whatever the numbers hold
    if (ValueKind() == 1) {
      int a = 0, b = 0;
      equal = TryTextToInt(FDefaultText, a) && TryTextToInt(text, b) && a == b;
    } else if (ValueKind() == 2) {
      double a = 0, b = 0;
      equal = TryTextToFloat(FDefaultText, a) && TryTextToFloat(text, b) && a == b;
    } else {
      equal = FDefaultText == text;
    }
  }
  // Guarded, because a plain change would run CheckBoxClick and overwrite an equal number written
  // differently with the default's own spelling.
  SetCheckedGuarded(equal);
  return equal;
}

kvDouble TFr_kv_CheckBoxedEdit::GetDefaultDouble() const {
  double v = 0;
  // No default, or one that is no number, gives an empty value rather than 0.
  if (FDefaultText.isEmpty() || !TryTextToFloat(FDefaultText, v)) return kvDouble();
  return kvDouble(v);
}

// A checked box hides the value in every mode here, while GetValue does so only in dmDisable.
kvDouble TFr_kv_CheckBoxedEdit::GetValueUnlessChecked() const { return IsChecked() ? kvDouble() : GetValue(); }

kvDouble TFr_kv_CheckBoxedEdit::GetValue() const {
  if (FDefaultMode == dmDisable && IsChecked()) return kvDouble();
  return TFr_kv_Edit::GetValue();
}

void TFr_kv_CheckBoxedEdit::SetValueText(const kvDouble& value) {
  if (FDefaultMode != dmDisable) {
    TFr_kv_Edit::SetValueText(value);
    return;
  }
  // the box first: its click handling shows the default, which the value then replaces
  SetChecked(value.IsNull());
  // Needed for a null value too: SetChecked does nothing when the box is already on, and the click
  // handling leaves the text alone when the default is empty.
  SetText(value.IsNull() ? FDefaultText : value.ToText());
}

void TFr_kv_CheckBoxedEdit::SetReadOnly(bool value) {
  TFr_kv_Edit::SetReadOnly(value);
  FCheckBox->setEnabled(!GetReadOnly());
}

void TFr_kv_CheckBoxedEdit::ArrangeControls(TkvEditorArea& area) {
  QLineEdit* edit = Edit();
  DetachAlign(edit);
  DetachAlign(FCheckBox);
  area.Height = edit->height();
  // a default value in the caption, a wider face than the form's
  FitBoxToCaption(FCheckBox);
  edit->move(area.Left, area.Top);
  // Centred on the text box: at top 0, heights 21 and 17 give 10 - 8 = 2.
  FCheckBox->move(area.Left + area.Width, edit->y() + edit->height() / 2 - FCheckBox->height() / 2);
  ArrangeInRow(QRect(area.Left, area.Top, area.Width, area.Height), ControlsSpacing(), {edit, FCheckBox});
}

int TFr_kv_CheckBoxedEdit::ControlsMinWidth() const { return RowMinWidth({FCheckBox}, ControlsSpacing()); }

void TFr_kv_CheckBoxedEdit::CheckBoxClick() {
  if (FCheckGuard) return;
  const bool checked = FCheckBox->isChecked();
  switch (FDefaultMode) {
    // The box cannot be cleared while the text still equals the default: the comparison turns it
    // on again. Changing the text is what clears it.
    case dmDefaultValue:
      if (checked)
        SetText(FDefaultText);
      else
        UpdateCheckState();
      break;
    case dmDisable:
      Edit()->setEnabled(!checked);
      // Runs on clearing as well, so the text box is enabled again with the default as its
      // starting text.
      if (!FDefaultText.isEmpty()) SetText(FDefaultText);
      break;
    case dmEmpty:
      if (checked) SetText(QString());
      // Clearing the box over an empty text turns it on again. That re-enters this method once and
      // stops there, since the box then agrees with the text.
      SetChecked(GetText().isEmpty());
      break;
    default: break;
  }
}

void TFr_kv_CheckBoxedEdit::EditChange() {
  TFr_kv_Edit::EditChange();
  // In dmDisable, typing leaves the box alone. In dmEmpty, deleting the last character checks it,
  // and the click handling that follows finds the text already empty.
  if (FDefaultMode == dmDefaultValue)
    UpdateCheckState();
  else if (FDefaultMode == dmEmpty)
    SetChecked(GetText().isEmpty());
}
