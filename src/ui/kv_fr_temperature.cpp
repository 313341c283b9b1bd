/*
 * Edits a temperature shown in Celsius or kelvins while the caller exchanges it in a unit of its
 * own. FValueUnit is the caller's unit, set in SetDoubleValue; DisplayUnit is read from the radio
 * buttons. Text and limits are kept in the shown unit, GetValue and SetValueText convert between
 * the two, and a switch of the buttons shifts text and limits together. The default temperature
 * carries its own unit, and the check box is set again after edits to tell whether the text equals
 * it.
 */
#include "ui/kv_fr_temperature.h"

#include "core/kv_convert.h"
#include "core/kv_sharedtexts.h"
#include "ui/kv_layout.h"
#include "ui/kv_uiscale.h"

#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>
#include <cmath>

namespace kv_fr_temperature_impl {

constexpr double kKelvinOffset = 273.15;
constexpr int kCheckBoxWidth = 151;

// A sum with 273.15 is exact only to the 15 digits of the larger operand: 0.1 taken to
// kelvins and back is 0.100000000000023. The result is cut to those digits, so a
// value or a bound shown, switched and switched back stays what it was.
double Cut(double operand, double sum) {
  if (!std::isfinite(sum)) return sum;
  // The offset takes part, so the scale is at least 273.15 and at most 12 decimals remain. Going
  // back from 273.25 to 0.1, the scale 273.25 has 3 integer digits, 15 - 3 = 12 decimals are kept,
  // and the stray 0.000000000000023 is rounded away.
  const double scale = std::max({std::fabs(operand), std::fabs(sum), kKelvinOffset});
  const int decimals = 15 - (static_cast<int>(std::floor(std::log10(scale))) + 1);
  // From a scale of 1e14 upwards no decimals are left to cut, so the sum is returned as it is.
  if (decimals <= 0) return sum;
  bool ok = false;
  const double cut = QString::number(sum, 'f', decimals).toDouble(&ok);
  return ok ? cut : sum;
}

double Shift(double value, double delta) { return Cut(value, value + delta); }

// Numbers that print alike count as equal, since a value parsed from the edit has only the digits
// FloatToText wrote.
bool SameNumber(double a, double b) { return a == b || FloatToText(a) == FloatToText(b); }

void MoveLimits(TDoubleLimits& limits, double delta) {
  // A missing bound stays missing; shifting it regardless would create a limit the caller never
  // set.
  if (limits.HasLower()) limits.SetLower(Shift(limits.Lower(), delta));
  if (limits.HasUpper()) limits.SetUpper(Shift(limits.Upper(), delta));
}

}  // namespace kv_fr_temperature_impl

TFr_kv_TemperatureEdit::TFr_kv_TemperatureEdit(QWidget* parent) : TFr_kv_Edit(parent) {
  resize(KvScaled(534, this), height());
  Edit()->resize(KvScaled(129, this), Edit()->height());

  // a temperature is a number whatever the caller sets later
  SetValueKind(2);

  FRBPanel = new QFrame(this);
  FRBPanel->setObjectName(QStringLiteral("RBPanel"));
  FRBPanel->setFrameShape(QFrame::NoFrame);
  FRBPanel->resize(KvScaled(252, this), KvScaled(21, this));
  FRBPanel->setFixedHeight(KvScaled(21, this));
  SetKvAlign(FRBPanel, TkvAlign::alRight);
  SetKvAlignWithMargins(FRBPanel, true, QMargins(3, 1, 3, 1));
  DetachAlign(FRBPanel);

  FRBC = new QRadioButton(kvsCelsius, FRBPanel);
  FRBC->setObjectName(QStringLiteral("RBC"));
  // Checked before the handlers are connected, so starting in Celsius does not trigger a
  // conversion.
  FRBC->setChecked(true);
  FRBC->resize(FRBC->sizeHint());
  FRBK = new QRadioButton(kvsKelvin, FRBPanel);
  FRBK->setObjectName(QStringLiteral("RBK"));
  FRBK->resize(FRBK->sizeHint());
  FCheckBox = new QCheckBox(QStringLiteral("По умолчанию (000.00 °C)"), FRBPanel);
  FCheckBox->setObjectName(QStringLiteral("CheckBox"));
  FCheckBox->resize(KvScaled(kv_fr_temperature_impl::kCheckBoxWidth, this), FCheckBox->sizeHint().height());
  FCheckBox->hide();

  // the buttons are exclusive: exactly one of them turns on per switch
  connect(FRBC, &QRadioButton::toggled, this, [this](bool on) {
    if (on) RecalcTemperatureUnit();
  });
  connect(FRBK, &QRadioButton::toggled, this, [this](bool on) {
    if (on) RecalcTemperatureUnit();
  });
  connect(FCheckBox, &QCheckBox::toggled, this, [this] { CheckBoxClick(); });
  Realign();
}

int TFr_kv_TemperatureEdit::DisplayUnit() const {
  return FRBC->isChecked() ? kvTemperature::unitCelsius : kvTemperature::unitKelvin;
}

// --- values ---

void TFr_kv_TemperatureEdit::SetDoubleValue(const kvDouble& value) {
  // Set before the inherited call, because SetValueText takes a plain number to be in this unit.
  FValueUnit = value.IsTemperature() ? static_cast<const kvTemperature&>(value).Unit() : kvTemperature::unitCelsius;
  TFr_kv_Edit::SetDoubleValue(value);
  const int shown = DisplayUnit();
  // The limits arrive in the caller's unit and are moved into the shown one: 0 to 100 Celsius
  // become 273.15 to 373.15 while kelvins are shown.
  if (FValueUnit == kvTemperature::unitKelvin && shown == kvTemperature::unitCelsius)
    kv_fr_temperature_impl::MoveLimits(DoubleLimits(), -kv_fr_temperature_impl::kKelvinOffset);
  else if (FValueUnit == kvTemperature::unitCelsius && shown == kvTemperature::unitKelvin)
    kv_fr_temperature_impl::MoveLimits(DoubleLimits(), kv_fr_temperature_impl::kKelvinOffset);
}

kvDouble TFr_kv_TemperatureEdit::GetValue() const {
  kvDouble result = TFr_kv_Edit::GetValue();
  // Null leaves before the conversion, so an empty edit does not turn into a number. Otherwise 300
  // typed in kelvins reaches a Celsius caller as 26.85.
  if (result.IsNull()) return result;
  const int shown = DisplayUnit();
  if (shown == kvTemperature::unitCelsius && FValueUnit == kvTemperature::unitKelvin)
    result = kv_fr_temperature_impl::Shift(result.Value(), kv_fr_temperature_impl::kKelvinOffset);
  else if (shown == kvTemperature::unitKelvin && FValueUnit == kvTemperature::unitCelsius)
    result = kv_fr_temperature_impl::Shift(result.Value(), -kv_fr_temperature_impl::kKelvinOffset);
  return result;
}

void TFr_kv_TemperatureEdit::SetValueText(const kvDouble& value) {
  if (value.IsNull()) {
    TFr_kv_Edit::SetValueText(value);
    return;
  }
  const int shown = DisplayUnit();
  const int from = value.IsTemperature() ? static_cast<const kvTemperature&>(value).Unit() : FValueUnit;
  double v = value.Value();
  if (from != shown)
    v = kv_fr_temperature_impl::Shift(v, shown == kvTemperature::unitCelsius ? -kv_fr_temperature_impl::kKelvinOffset
                                                                            : kv_fr_temperature_impl::kKelvinOffset);
  // Passed on as a plain number because it is already in the shown unit; 0 Celsius is written as
  // 273.15 while kelvins are shown.
  TFr_kv_Edit::SetValueText(kvDouble(v));
}

kvTemperature TFr_kv_TemperatureEdit::GetCelsius() const {
  const kvDouble v = GetValue();
  if (v.IsNull()) return kvTemperatureC();
  double c = v.Value();
  // GetValue has already converted to FValueUnit, so the shift depends on that unit and not on the
  // radio buttons.
  if (FValueUnit == kvTemperature::unitKelvin) c = kv_fr_temperature_impl::Shift(c, -kv_fr_temperature_impl::kKelvinOffset);
  return kvTemperature(c, kvTemperature::unitCelsius);
}

kvTemperature TFr_kv_TemperatureEdit::GetKelvin() const {
  const kvDouble v = GetValue();
  if (v.IsNull()) return kvTemperatureK();
  double k = v.Value();
  // The reverse of GetCelsius: 25 from a Celsius caller gives 298.15.
  if (FValueUnit == kvTemperature::unitCelsius) k = kv_fr_temperature_impl::Shift(k, kv_fr_temperature_impl::kKelvinOffset);
  return kvTemperature(k, kvTemperature::unitKelvin);
}

void TFr_kv_TemperatureEdit::RecalcTemperatureUnit() {
  // The button has already changed, so DisplayUnit() is the new unit and gives the direction. Call
  // this exactly once per switch, since a second call would shift everything again.
  const double delta = DisplayUnit() == kvTemperature::unitKelvin ? kv_fr_temperature_impl::kKelvinOffset
                                                                  : -kv_fr_temperature_impl::kKelvinOffset;
  const QString text = GetText().trimmed();
  if (!text.isEmpty()) {
    double v = 0;
    // 20 becomes 293.15 on the switch to kelvins; text that is not a number is cleared, as it
    // cannot be converted.
    SetText(TryTextToFloat(text, v) ? FloatToText(kv_fr_temperature_impl::Shift(v, delta)) : QString());
  }
  // Done for an empty edit as well, because the limits must match the unit of whatever is typed
  // next.
  kv_fr_temperature_impl::MoveLimits(DoubleLimits(), delta);
  UpdateDefaultCaption();
}

// --- default offer ---

double TFr_kv_TemperatureEdit::DisplayedDefault() const {
  const double v = FDefaultTemperature.Value();
  if (FDefaultTemperature.Unit() == DisplayUnit()) return v;
  return kv_fr_temperature_impl::Shift(v, DisplayUnit() == kvTemperature::unitCelsius
                                              ? -kv_fr_temperature_impl::kKelvinOffset
                                              : kv_fr_temperature_impl::kKelvinOffset);
}

bool TFr_kv_TemperatureEdit::EditHoldsDefault() const {
  double v = 0;
  // Empty or unreadable text never holds the default.
  return !FDefaultTemperature.IsNull() && TryTextToFloat(GetText(), v) &&
         kv_fr_temperature_impl::SameNumber(v, DisplayedDefault());
}

void TFr_kv_TemperatureEdit::SetDefaultTemperature(const QString& caption, const kvTemperature& value) {
  FDefaultTemperature.SetUnit(value.Unit());
  FDefaultTemperature = value;
  const bool offered = !FDefaultTemperature.IsNull();
  // True exactly when the box is in the wrong state: hidden though a default is offered, or shown
  // though there is none. Realign is needed only then, as the box changes the panel's width.
  if (FCheckBox->isHidden() == offered) {
    FCheckBox->setHidden(!offered);
    Realign();
  }
  // the default counts in the unit shown, whatever unit the caller exchanges values in
  FCheckBox->setChecked(offered && EditHoldsDefault());
  // Must be set before UpdateDefaultCaption, which leaves the caption alone while the flag is
  // false.
  FAutoCaption = caption.isEmpty();
  if (!FAutoCaption)
    FCheckBox->setText(caption);
  else
    UpdateDefaultCaption();
}

void TFr_kv_TemperatureEdit::UpdateDefaultCaption() {
  if (FCheckBox->isHidden() || FDefaultTemperature.IsNull() || !FAutoCaption) return;
  const QString unit = DisplayUnit() == kvTemperature::unitCelsius ? kvsCelsius : kvsKelvin;
  FCheckBox->setText(FormatText(QStringLiteral("По умолчанию (%s %s)"), {FloatToText(DisplayedDefault()), unit}));
}

void TFr_kv_TemperatureEdit::ApplyDefaultTemperature(bool onlyIfEmpty) {
  if (onlyIfEmpty && !GetText().isEmpty()) return;
  SetValueText(FDefaultTemperature);
  // Brings the box in line with the text just written; with a null default it returns without
  // touching the box.
  UpdateDefaultCheck();
}

void TFr_kv_TemperatureEdit::CheckBoxClick() {
  // Changes made by UpdateDefaultCheck also arrive here through toggled; the guard tells them from
  // a user's click.
  if (FDefaultGuard || FDefaultTemperature.IsNull()) return;
  if (FCheckBox->isChecked())
    SetValueText(FDefaultTemperature);
  else
    UpdateDefaultCheck();
}

void TFr_kv_TemperatureEdit::UpdateDefaultCheck() {
  if (FCheckBox->isHidden() || FDefaultTemperature.IsNull()) return;
  const bool old = FDefaultGuard;
  // Without the guard, typing a text equal to the default would check the box, and CheckBoxClick
  // would then rewrite the text under the user's cursor. The earlier state is restored so that
  // nested calls keep an outer guard.
  FDefaultGuard = true;
  FCheckBox->setChecked(EditHoldsDefault());
  FDefaultGuard = old;
}

void TFr_kv_TemperatureEdit::EditChange() {
  TFr_kv_Edit::EditChange();
  UpdateDefaultCheck();
}

// --- read-only and layout ---

void TFr_kv_TemperatureEdit::SetReadOnly(bool value) {
  TFr_kv_Edit::SetReadOnly(value);
  // Read back from the base rather than taken from the argument, so the box follows the state
  // actually in force.
  FCheckBox->setEnabled(!GetReadOnly());
}

int TFr_kv_TemperatureEdit::ControlsMinWidth() const { return RowMinWidth({FRBPanel}, ControlsSpacing()); }

void TFr_kv_TemperatureEdit::ArrangeControls(TkvEditorArea& area) {
  QLineEdit* edit = Edit();
  DetachAlign(edit);
  DetachAlign(FRBPanel);
  const int spacing = ControlsSpacing();
  const int pad = InternalPadding().Right();
  area.Height = edit->height();
  edit->move(area.Left, area.Top);

  FRBC->resize(FRBC->sizeHint());
  FRBK->resize(FRBK->sizeHint());
  const bool withBox = !FCheckBox->isHidden();
  // The caption may be longer than the standard width, so the box grows with it but does not
  // shrink below that width.
  if (withBox)
    FCheckBox->resize(std::max(KvScaled(kv_fr_temperature_impl::kCheckBoxWidth, this), FCheckBox->sizeHint().width()),
                      FCheckBox->sizeHint().height());
  int w = FRBC->width() + FRBK->width() + spacing + 2 * pad;
  if (withBox) w += spacing + FCheckBox->width();
  // Put just past the row's right end for now; ArrangeInRow at the end sets out the edit and the
  // panel together.
  FRBPanel->setGeometry(area.Left + area.Width, area.Top, w, edit->height());

  const int ph = FRBPanel->height();
  // Halves are rounded down separately: a control 17 high in a panel of 21 sits at 10 - 8 = 2.
  const auto centred = [ph](QWidget* c) { return ph / 2 - c->height() / 2; };
  FRBC->move(pad, centred(FRBC));
  FRBK->move(FRBC->x() + FRBC->width() + spacing, centred(FRBK));
  if (withBox) FCheckBox->move(FRBK->x() + FRBK->width() + spacing, centred(FCheckBox));

  ArrangeInRow(QRect(area.Left, area.Top, area.Width, area.Height), spacing, {edit, FRBPanel});
}
