/*
 * Shows a point's three coordinates in stacked edits and writes them back. LoadFromObject passes
 * the TkvPoint's value to ShowVertex, and SaveToObject returns what ReadEdits collects. Text
 * changes go to NotifyChange, which stays silent while FUpdating is set, so filling the edits does
 * not look like typing. ReadVertex parses the same three texts for callers outside the frame.
 */
#include "graphics/objects/gui/kv_fr_vertexedit3d.h"

#include "core/kv_convert.h"
#include "core/kv_nullable.h"
#include "graphics/engine/kv_points.h"
#include "ui/kv_fr_customeditor.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_uiscale.h"

#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QVBoxLayout>

TFr_kv_VertexEdit3d::TFr_kv_VertexEdit3d(QWidget* parent)
    : TFr_kv_ObjectEdit(parent),
      FXEdit(new TFr_kv_Edit(this)),
      FYEdit(new TFr_kv_Edit(this)),
      FZEdit(new TFr_kv_Edit(this)) {
  setFixedHeight(KvScaled(81, this));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  const struct {
    TFr_kv_Edit* Edit;
    const char* Name;
    const char* Title;
  } edits[] = {{FXEdit, "XEdit", "X:"}, {FYEdit, "YEdit", "Y:"}, {FZEdit, "ZEdit", "Z:"}};
  for (const auto& e : edits) {
    e.Edit->setObjectName(QLatin1String(e.Name));
    e.Edit->Title()->setText(QLatin1String(e.Title));
    e.Edit->SetRequired(true);
    layout->addWidget(e.Edit);
    // after the edit's own change handling, which it connected first
    connect(e.Edit->Edit(), &QLineEdit::textChanged, this, [this] { NotifyChange(); });
  }
  layout->addStretch(1);
}

void TFr_kv_VertexEdit3d::LoadFromObject() { ShowVertex(Object().Checked<TkvPoint>()->GetPoint()); }

bool TFr_kv_VertexEdit3d::SaveToObject() {
  TkvPoint* point = Object().Checked<TkvPoint>();
  TPoint3 vector;
  ReadEdits(vector);
  // Written last: if ReadEdits raises on a bad text, the point still has its old value.
  point->SetValue(vector);
  return true;
}

void TFr_kv_VertexEdit3d::ReadOnlyChanged() { SetDynamicControlsReadOnly(this, ReadOnly(), true); }

void TFr_kv_VertexEdit3d::ShowVertex(const TPoint3& vector) {
  // The rollback restores the previous flag on every exit, so an exception cannot leave the frame
  // mute. Without the flag, showing (1, 2, 3) would announce X = 1 together with the old Y and Z.
  QScopedValueRollback<bool> updating(FUpdating, true);
  const double values[3] = {vector.X, vector.Y, vector.Z};
  TFr_kv_Edit* edits[3] = {FXEdit, FYEdit, FZEdit};
  for (int i = 0; i < 3; ++i) {
    edits[i]->SetDoubleValue(kvDouble(values[i]));
    edits[i]->SetRequired(true);  // a plain value clears the flag the frame set
  }
}

void TFr_kv_VertexEdit3d::ReadEdits(TPoint3& vector) const {
  const auto value = [](const TFr_kv_Edit* edit) {
    const kvDouble v = edit->GetValue();
    return v.IsNull() ? 0.0 : v.Value();
  };
  vector.X = value(FXEdit);
  vector.Y = value(FYEdit);
  vector.Z = value(FZEdit);
}

void TFr_kv_VertexEdit3d::NotifyChange() {
  if (!FUpdating && OnChange) OnChange(this);
}

bool ReadVertex(const TFr_kv_VertexEdit3d* frame, TPoint3& point, bool strict) {
  const QString texts[3] = {frame->XEdit()->GetText(), frame->YEdit()->GetText(), frame->ZEdit()->GetText()};
  double values[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    if (strict) values[i] = TextToFloat(texts[i]);
    else if (!TryTextToFloat(texts[i], values[i])) return false;
  }
  // Results gather in a local array until all three have parsed: with "1", "x", "3" the non-strict
  // loop leaves at i = 1 and never gets here.
  point = TPoint3(values[0], values[1], values[2]);
  return true;
}
