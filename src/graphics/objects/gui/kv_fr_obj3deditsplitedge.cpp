/*
 * Stacks a direction list, a distance field and a read-only length, and passes the user's edits to
 * the host through OnChange. Both change signals end in NotifyChange, which stays silent while
 * FUpdating is set. SetValues and SetEdgeLength set that flag for the time of their writes, so the
 * host can call them from its own OnChange handler without starting another round.
 */
#include "graphics/objects/gui/kv_fr_obj3deditsplitedge.h"

#include "core/kv_nullable.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_textedit.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QVBoxLayout>

TFr_kv_Obj3dEditSplitEdge::TFr_kv_Obj3dEditSplitEdge(QWidget* parent)
    : QFrame(parent),
      FDirectionEdit(new TFr_kv_ComboBox(this)),
      FDistanceEdit(new TFr_kv_Edit(this)),
      FEdgeLength(new TFr_kv_Edit(this)) {
  const QString hint = QStringLiteral(
      "Используйте знак % после значения если требуется указать в процентном отношении, например 50%");
  FDirectionEdit->setObjectName(QStringLiteral("DirectionEdit"));
  FDirectionEdit->Title()->setText(QStringLiteral("Направление:"));
  FDirectionEdit->SetDropDownList(true);
  FDirectionEdit->SetItemTexts({QStringLiteral("От начала ребра"), QStringLiteral("От конца ребра")});
  FDirectionEdit->SetItemIndex(0);
  FDistanceEdit->setObjectName(QStringLiteral("DistanceEdit"));
  FDistanceEdit->Title()->setText(QStringLiteral("Расстояние:"));
  FEdgeLength->setObjectName(QStringLiteral("EdgeLength"));
  FEdgeLength->Title()->setText(QStringLiteral("Текущая длина ребра:"));
  FEdgeLength->SetReadOnly(true);
  for (TFr_kv_Edit* edit : {FDistanceEdit, FEdgeLength}) {
    edit->setToolTip(hint);
    edit->Edit()->setToolTip(hint);
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(FDirectionEdit);
  layout->addWidget(FDistanceEdit);
  layout->addWidget(FEdgeLength);
  layout->addStretch(1);
  // after the editors' own change handling, which they connected first
  connect(FDirectionEdit->ComboBox(), &QComboBox::activated, this, [this] { NotifyChange(); });
  // QLineEdit::textChanged also fires for text set from code, while QComboBox::activated reports
  // only a choice made by the user; this connection is what makes the FUpdating guard in SetValues
  // necessary.
  connect(FDistanceEdit->Edit(), &QLineEdit::textChanged, this, [this] { NotifyChange(); });
}

// An index other than 1, such as -1 for no choice, reads as from the start.
bool TFr_kv_Obj3dEditSplitEdge::IsFromEnd() const { return GetDirectionIndex() == 1; }

int TFr_kv_Obj3dEditSplitEdge::GetDirectionIndex() const { return FDirectionEdit->GetItemIndex(); }

QString TFr_kv_Obj3dEditSplitEdge::GetDistanceText() const { return FDistanceEdit->GetText(); }

void TFr_kv_Obj3dEditSplitEdge::SetValues(bool fromEnd, const QString& distanceText) {
  // The rollback restores the earlier value rather than plain false, so a nested call does not
  // unmute the outer one.
  QScopedValueRollback<bool> updating(FUpdating, true);
  FDirectionEdit->SetItemIndex(fromEnd ? 1 : 0);
  FDistanceEdit->SetText(distanceText);
}

void TFr_kv_Obj3dEditSplitEdge::SetEdgeLength(double length) {
  QScopedValueRollback<bool> updating(FUpdating, true);
  FEdgeLength->SetDoubleValue(kvDouble(length));
}

void TFr_kv_Obj3dEditSplitEdge::NotifyChange() {
  if (!FUpdating && OnChange) OnChange(this);
}
