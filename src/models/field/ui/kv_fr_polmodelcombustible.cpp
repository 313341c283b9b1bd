/*
 * Adds one row, the stabilisation time, to the base fire-load editor and keeps it in step with the
 * base's own rows. The overrides run the base step first and then treat the row; loading alone
 * clears the row's default beforehand. The second type button decides whether the row shows, and
 * both the check and the save go by the row's hidden state, so visibility has to be settled before
 * either runs.
 */
#include "models/field/ui/kv_fr_polmodelcombustible.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

#include "calc/kv_cat_combustiblesubstances.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_radio.h"
#include "ui/kv_layout.h"
#include "ui/kv_uiscale.h"

TFr_kv_PolModelCombustibleEdit::TFr_kv_PolModelCombustibleEdit(QWidget* parent)
    : TFr_kv_CombustibleInstanceEdit(parent) {
  setObjectName(QStringLiteral("Fr_kv_PolModelCombustibleEdit"));
  QWidget* content = ContainerWidget();
  StabilisationTime = new TFr_kv_CheckBoxedEdit(content);
  StabilisationTime->setObjectName(QStringLiteral("StabilisationTime"));
  StabilisationTime->SetTitle(QStringLiteral("Время стабилизации горения поверхности жидкости, с"));
  StabilisationTime->SetTitleWidth(KvScaled(TitleWidth, this));
  StabilisationTime->SetValueKind(2);
  StabilisationTime->CheckBox()->setVisible(false);
  ContainerRows()->addWidget(StabilisationTime);
  // connected after the base's own handler, so the base has placed its rows first
  for (QRadioButton* button : {CombustibleType->Button1(), CombustibleType->Button2()})
    connect(button, &QRadioButton::toggled, this, [this] { CombustibleTypeButtonClick(); });
  // No toggled signal comes for a state that is already set, so the row's first visibility is
  // settled by a direct call.
  CombustibleTypeButtonClick();
  // room for the extra row with every row shown
  const int width = KvScaled(FrameWidth, this);
  resize(width, std::max(height(), content->heightForWidth(width) + StabilisationTime->heightForWidth(width)));
}

bool TFr_kv_PolModelCombustibleEdit::LiquidChosen() const { return CombustibleType->GetSecondChecked(); }

void TFr_kv_PolModelCombustibleEdit::LoadFromItem() {
  // the previous load's default belongs to no entry of this one
  StabilisationTime->SetDefault(QString(), QString(), false);
  TFr_kv_CombustibleInstanceEdit::LoadFromItem();
  if (Instance) StabilisationTime->SetDoubleValue(Instance->TSt);
  // A load that leaves the type buttons as they were sends no signal, so the row is brought in
  // line here.
  CombustibleTypeButtonClick();
}

void TFr_kv_PolModelCombustibleEdit::CheckNumbers() const {
  TFr_kv_CombustibleInstanceEdit::CheckNumbers();
  // The value is dropped; the read is made for the exception it raises on bad text.
  if (!StabilisationTime->isHidden()) StabilisationTime->GetValue();
}

bool TFr_kv_PolModelCombustibleEdit::SaveToItem() {
  TFr_kv_CombustibleInstanceEdit::SaveToItem();
  auto* instance = Object().Checked<TkvCombustibleInstance>();
  // isHidden is the row's own flag. A row inside a window that is not on screen still counts as
  // shown and keeps its value, where isVisible would make it store 0.
  instance->TSt = StabilisationTime->isHidden() ? kvDouble(0.0) : StabilisationTime->GetValue();
  return true;
}

void TFr_kv_PolModelCombustibleEdit::ShowDefaultCheckBoxes(bool visible) {
  TFr_kv_CombustibleInstanceEdit::ShowDefaultCheckBoxes(visible);
  // Returns when the box is already as asked: with visible true and a box not hidden, false !=
  // true holds and no realign is done.
  if (!StabilisationTime || StabilisationTime->CheckBox()->isHidden() != visible) return;
  StabilisationTime->CheckBox()->setVisible(visible);
  StabilisationTime->Realign();
}

void TFr_kv_PolModelCombustibleEdit::CopyFromCatalogue(int applyMode) {
  TFr_kv_CombustibleInstanceEdit::CopyFromCatalogue(applyMode);
  TkvCombustibleSubstance* entry = GetSelectedSubstance();
  if (!entry) return;
  StabilisationTime->SetDefaultValueMode(entry->TSt.ToText(), applyMode);
  // as wide as the base's default boxes, so the edits line up
  const int width = PsiUd->CheckBox()->width();
  if (StabilisationTime->CheckBox()->width() != width) {
    StabilisationTime->CheckBox()->resize(width, StabilisationTime->CheckBox()->height());
    StabilisationTime->Realign();
  }
  CombustibleTypeButtonClick();
}

void TFr_kv_PolModelCombustibleEdit::CombustibleTypeButtonClick() {
  TFr_kv_CombustibleInstanceEdit::CombustibleTypeButtonClick();
  if (StabilisationTime) SetVisibleBelow(StabilisationTime, IsLinearSpeedCrop210min, LiquidChosen());
}
