/*
 * Edits the name and level of one floor, both reached through the graphic of the edit target.
 * Loading copies the two values into the edits, and saving writes them back to the same floor
 * within one update. The floor is looked up afresh for each load and save, so the editor keeps no
 * pointer to it that could go stale.
 */
#include "models/evacuation/eteit/gui/kv_fr_eteitfloor.h"

#include "core/kv_classfactory.h"
#include "graphics/engine/kv_gupdate.h"
#include "graphics/objects/gui/kv_fr_mapview.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_uiscale.h"

#include <QVBoxLayout>

#include <algorithm>

TFr_kv_EteIt_LayerEdit::TFr_kv_EteIt_LayerEdit(QWidget* parent) : TFr_kv_ObjectEdit(parent) {
  setObjectName(QStringLiteral("Fr_kv_EteIt_LayerEdit"));
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  LayerName = new TFr_kv_Edit(this);
  LayerName->setObjectName(QStringLiteral("LayerName"));
  LayerName->SetTitle(QStringLiteral("Наименование этажа:"));
  LayerZ = new TFr_kv_Edit(this);
  LayerZ->setObjectName(QStringLiteral("LayerZ"));
  LayerZ->SetTitle(QStringLiteral("Уровень этажа (Z):"));
  // a floor may lie below the zero mark
  LayerZ->SetValueKind(2);
  // Both titles get the width of the longer caption, so the two edits begin at the same place.
  const int titles = std::max(LayerName->FitCaptionWidth(-1), LayerZ->FitCaptionWidth(-1));
  for (TFr_kv_Edit* edit : {LayerName, LayerZ}) {
    edit->SetTitleWidth(titles);
    rows->addWidget(edit);
  }
  // by the program's font factor, as the other fixed frames
  setFixedHeight(KvScaled(54));
  setMinimumWidth(KvScaled(150));
}

TkvEteItLayer* TFr_kv_EteIt_LayerEdit::Floor() const {
  return CheckObjectClass<TkvEteItLayer>(Object().Checked<TkvGraphicEditTarget>()->Graphic());
}

void TFr_kv_EteIt_LayerEdit::LoadFromObject() {
  TkvEteItLayer* floor = Floor();
  LayerName->SetText(floor->GetCaption());
  LayerZ->SetDoubleValue(floor->GetZ());
  // the value sets the edit's rule: a level must be given
  LayerZ->SetRequired(true);
}

bool TFr_kv_EteIt_LayerEdit::SaveToObject() {
  TkvEteItLayer* floor = Floor();
  KvInUpdate(*floor, [&] {
    floor->SetCaption(LayerName->GetText());
    const kvDouble z = LayerZ->GetDouble();
    // A null level leaves the floor at its present Z, while the name is written whatever it holds.
    if (!z.IsNull()) floor->SetZ(z.Value());
  });
  return true;
}

void TFr_kv_EteIt_LayerEdit::ReadOnlyChanged() { SetDynamicControlsReadOnly(this, ReadOnly(), true); }
