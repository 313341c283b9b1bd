/*
 * Edits a fire detector's kind and its threshold on top of the base object rows. The exclusive
 * pair of boxes drives the threshold's unit and default: a toggle by the user goes through
 * SensorTypeChecked, while loading ignores toggles and updates once at its end. Saving puts the
 * base fields, the kind and the threshold into one update of the sensor.
 */
#include "models/field/ui/kv_fr_polobjsensor.h"

#include "models/field/drawing/kv_polkinds.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_uiscale.h"

#include <QCheckBox>

TFr_kv_PolSensorEdit::TFr_kv_PolSensorEdit(QWidget* parent) : TFr_kv_PolObjectEdit(parent) {
  QWidget* content = ContainerWidget();
  SensorType = new TFr_kv_CheckBox2(content);
  SensorType->setObjectName(QStringLiteral("SensorType"));
  SensorType->SetTitle(QStringLiteral("Тип пожарного извещателя:"));
  SensorType->CheckBox1()->setText(QStringLiteral("Тепловой или спринклерный ороситель"));
  SensorType->CheckBox2()->setText(QStringLiteral("Дымовой"));
  // the frame places the boxes at their own sizes
  SensorType->CheckBox1()->adjustSize();
  SensorType->CheckBox2()->adjustSize();
  // the dialog hosts the frame at the frame's width: wide enough for both kinds side by side
  const int pairWidth = SensorType->GetTitleWidth() + SensorType->CheckBox1()->width() + SensorType->ControlsSpacing() +
                        SensorType->CheckBox2()->width() + KvScaled(40, this);
  // Only widens: a frame that is already wide enough keeps its width.
  if (width() < pairWidth) resize(pairWidth, height());
  SensorType->SetExclusive(true);
  // With exactly one box on, the first box alone tells the kind; off means smoke.
  SensorType->SetOneRequired(true);
  Threshold = new TFr_kv_CheckBoxedEdit(content);
  Threshold->setObjectName(QStringLiteral("Threshold"));
  Threshold->SetTitle(QStringLiteral("Порог срабатывания:"));
  Threshold->SetValueKind(2);
  // after the pair's own rules
  for (QCheckBox* box : {SensorType->CheckBox1(), SensorType->CheckBox2()})
    connect(box, &QCheckBox::toggled, this, [this] { SensorTypeChecked(); });
  SetRowOrder({SensorType, NameEdit, ZOverLayer, Z, Threshold});
}

void TFr_kv_PolSensorEdit::LoadFromItem() {
  TFr_kv_PolObjectEdit::LoadFromItem();
  auto* sensor = dynamic_cast<TkvPolSensor*>(PolObject());
  if (!sensor) return;
  // Only the matching box is set; the exclusive pair clears the other.
  if (sensor->IsHeatSensor())
    SensorType->SetChecked1(true);
  else
    SensorType->SetChecked2(true);
  Threshold->SetValueText(sensor->GetThreshold());
  // Needed here because the toggles above came while loading and were skipped.
  UpdateThresholdDefault();
}

void TFr_kv_PolSensorEdit::UpdateThresholdDefault() {
  const bool heat = SensorType->IsChecked1();
  Threshold->SetTitle(QStringLiteral("Порог срабатывания, ") +
                      (heat ? QStringLiteral("°C:") : QStringLiteral("дБ/м:")));
  // The default is in the unit just put into the title: 70 for °C, 0.2 for dB/m.
  Threshold->SetDefaultValueMode(heat ? QStringLiteral("70") : QStringLiteral("0.2"), 3);
}

void TFr_kv_PolSensorEdit::SensorTypeChecked() {
  // Switching the kind can toggle both boxes and so run this twice; the outcome depends on the
  // first box alone, so the last run settles it.
  if (!Loading()) UpdateThresholdDefault();
}

bool TFr_kv_PolSensorEdit::SaveToItem() {
  auto* sensor = dynamic_cast<TkvPolSensor*>(PolObject());
  if (!sensor) return TFr_kv_PolObjectEdit::SaveToItem();
  sensor->BeginUpdate();
  bool result = false;
  try {
    result = TFr_kv_PolObjectEdit::SaveToItem();
    // When the base save refuses, kind and threshold stay as they were, but the update is still
    // closed below.
    if (result) {
      sensor->SetHeatSensor(SensorType->IsChecked1());
      sensor->SetThreshold(KvPolEditNumber(Threshold));
    }
  } catch (...) {
    // The update has to be closed on this path too, or the sensor would stay in its batch.
    sensor->EndUpdate();
    throw;
  }
  sensor->EndUpdate();
  return result;
}
