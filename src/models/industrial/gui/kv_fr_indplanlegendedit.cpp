/*
 * Edits a legend's position, content mode and the visibility of its types. LoadFromObject fills
 * the widgets, keeping the address of each type item in its list row, and SaveToObject writes them
 * back inside one KvInUpdate call. The position goes through FPoint, an adapter on the legend's
 * own vertex, not on a copy as in the coordinates table.
 */
#include "models/industrial/gui/kv_fr_indplanlegendedit.h"

#include "core/kv_classfactory.h"
#include "graphics/engine/kv_gupdate.h"
#include "models/industrial/gui/kv_fr_indplancoordsedit.h"
#include "models/industrial/gui/kv_indplaneditors.h"
#include "models/industrial/kv_indlegend.h"
#include "ui/kv_checklistbox.h"
#include "ui/kv_fr_objecteditpoint.h"

#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kv_fr_indplanlegendedit_impl {

QLabel* SectionLabel(const QString& text, QWidget* parent, bool green) {
  auto* label = new QLabel(text, parent);
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  if (green) {
    QPalette palette = label->palette();
    // WindowText is the palette role a QLabel draws its text with.
    palette.setColor(QPalette::WindowText, QColor(0, 0x80, 0));
    label->setPalette(palette);
  }
  return label;
}

}  // namespace kv_fr_indplanlegendedit_impl
using namespace kv_fr_indplanlegendedit_impl;

TFr_kv_ia_LegendEdit::TFr_kv_ia_LegendEdit(QWidget* parent)
    : TFr_kv_ObjectEdit(parent), FPoint(std::make_unique<TkvIndVertexPoint>()) {
  setObjectName(QStringLiteral("Fr_kv_ia_LegendEdit"));
  setWindowTitle(QStringLiteral("Настройка отображения условных обозначений"));
  setMinimumSize(400, 400);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(SectionLabel(QStringLiteral(" Позиция"), this, true));
  Position = new TFr_kv_PointEdit(this);
  Position->setObjectName(QStringLiteral("Position"));
  layout->addWidget(Position);
  layout->addWidget(SectionLabel(QStringLiteral("Содержимое"), this, false));
  BtnAutomaticMode = new QRadioButton(QStringLiteral("Отображать объекты присутствующие на схеме"), this);
  BtnAutomaticMode->setObjectName(QStringLiteral("BtnAutomaticMode"));
  // Radio buttons with the same parent exclude each other, so checking one clears the other.
  BtnAutomaticMode->setChecked(true);
  BtnFromListMode = new QRadioButton(QStringLiteral("Отображать объекты из списка"), this);
  BtnFromListMode->setObjectName(QStringLiteral("BtnFromListMode"));
  layout->addWidget(BtnAutomaticMode);
  layout->addWidget(BtnFromListMode);
  layout->addWidget(SectionLabel(QStringLiteral("Отображаемые типы объектов"), this, false));
  Types = new TkvCheckListBox(this);
  Types->setObjectName(QStringLiteral("Types"));
  layout->addWidget(Types, 1);
}

// FPoint is destroyed with the members, before QWidget deletes the child Position, so the point
// editor must let go of it first.
TFr_kv_ia_LegendEdit::~TFr_kv_ia_LegendEdit() { Position->SetPoint(nullptr); }

T_kv_Legend* TFr_kv_ia_LegendEdit::GetLegend() const { return dynamic_cast<T_kv_Legend*>(KvIndEditedGraphic(Object())); }

void TFr_kv_ia_LegendEdit::LoadFromObject() {
  T_kv_Legend* legend = CheckObjectClass<T_kv_Legend>(KvIndEditedGraphic(Object()));
  Types->setUpdatesEnabled(false);
  Types->clear();
  TTypedCollection<TLegendTypeItem>& types = legend->Types();
  for (int i = 0; i < types.Count(); ++i) {
    Types->addItem(types.GetItem(i)->GetDisplayName());
    Types->SetItemData(i, qintptr(types.GetItem(i)));
    Types->SetChecked(i, types.GetItem(i)->GetVisible());
  }
  Types->setUpdatesEnabled(true);
  FPoint->SetVertex(legend->GetPosition());
  // FPoint is the same object at each load and only its vertex changes, so the editor is detached
  // and attached again rather than left to notice the new vertex.
  Position->SetPoint(nullptr);
  Position->SetPoint(FPoint.get());
  (legend->GetMode() == 1 ? BtnFromListMode : BtnAutomaticMode)->setChecked(true);
}

bool TFr_kv_ia_LegendEdit::SaveToObject() {
  T_kv_Legend* legend = GetLegend();
  if (!legend) return false;
  KvInUpdate(*legend, [&] {
    // Writes through FPoint into the legend's vertex; a coordinate equal to the displayed one
    // leaves the stored value alone.
    Position->Save(true);
    TTypedCollection<TLegendTypeItem>& types = legend->Types();
    for (int row = 0; row < Types->count(); ++row) {
      // The stored address is only compared until it matches one of the legend's present items; a
      // row without a match changes nothing.
      auto* item = reinterpret_cast<TLegendTypeItem*>(Types->GetItemData(row));
      // the list is the legend's own fixed one: its items live as long as the legend
      for (int i = 0; i < types.Count(); ++i)
        if (types.GetItem(i) == item) item->SetVisible(Types->IsChecked(row));
    }
    // Loading reads 1 as the list and any other value as automatic.
    legend->SetMode(BtnAutomaticMode->isChecked() ? 0 : 1);
  });
  return true;
}

void TFr_kv_ia_LegendEdit::ReadOnlyChanged() {
  Position->SetReadOnly(ReadOnly());
  BtnAutomaticMode->setEnabled(!ReadOnly());
  BtnFromListMode->setEnabled(!ReadOnly());
  Types->setEnabled(!ReadOnly());
}
