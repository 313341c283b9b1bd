/*
 * Edits the two coordinates of a point in a pair of number fields stacked vertically.
 * LoadFromObject and SaveToObject move the values between point and fields, while CheckErrors sets
 * the allowed range; saving itself does not test that range.
 */
#include "ui/kv_fr_objecteditpoint.h"

#include "core/kv_nullable.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_pointbase.h"
#include "ui/kv_uiscale.h"

#include <QLabel>
#include <QVBoxLayout>

TFr_kv_PointEdit::TFr_kv_PointEdit(QWidget* parent)
    : TFr_kv_ObjectEdit(parent), FXEdit(new TFr_kv_Edit(this)), FYEdit(new TFr_kv_Edit(this)) {
  FXEdit->setObjectName(QStringLiteral("XEdit"));
  FYEdit->setObjectName(QStringLiteral("YEdit"));
  FXEdit->Title()->setText(QStringLiteral("X:"));
  FYEdit->Title()->setText(QStringLiteral("Y:"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, KvScaled(3, this));
  layout->setSpacing(0);
  layout->addWidget(FXEdit);
  layout->addWidget(FYEdit);
  layout->setSizeConstraint(QLayout::SetMinimumSize);
}

// The cast needs the full definition of the point class, which the header only declares.
void TFr_kv_PointEdit::SetPoint(TkvPointBase* point) { SetObject(static_cast<TCollectionItem*>(point)); }

TkvPointBase* TFr_kv_PointEdit::Point() const { return Object().As<TkvPointBase>(); }

void TFr_kv_PointEdit::LoadFromObject() {
  TkvPointBase* point = Object().Checked<TkvPointBase>();
  FXEdit->SetDoubleValue(kvDouble(point->GetX()));
  FYEdit->SetDoubleValue(kvDouble(point->GetY()));
}

bool TFr_kv_PointEdit::SaveToObject() {
  TkvPointBase* point = Object().Checked<TkvPointBase>();
  // Both fields are read before either coordinate is written, so a failure while reading leaves
  // the point as it was. An empty field is saved as 0.
  const kvDouble x = FXEdit->GetValue();
  const kvDouble y = FYEdit->GetValue();
  point->SetX(x.IsNull() ? 0.0 : x.Value());
  point->SetY(y.IsNull() ? 0.0 : y.Value());
  return true;
}

void TFr_kv_PointEdit::ReadOnlyChanged() {
  FXEdit->SetReadOnly(ReadOnly());
  FYEdit->SetReadOnly(ReadOnly());
}

// Clears the fields only; the point keeps its coordinates.
void TFr_kv_PointEdit::CancelEdit() {
  FXEdit->SetText(QString());
  FYEdit->SetText(QString());
}

bool TFr_kv_PointEdit::CheckErrors(TkvErrorList* errorList) {
  for (TFr_kv_Edit* edit : {FXEdit, FYEdit}) {
    TDoubleLimits& limits = edit->DoubleLimits();
    // The limits are set on each check, before the inherited check runs: 1000000 is still
    // accepted, 1000000.5 is not.
    limits.SetRange(-CoordinateLimit, true, CoordinateLimit, true);
    limits.Check = true;
    limits.MessageText.clear();
  }
  return TFr_kv_ObjectEdit::CheckErrors(errorList);
}
