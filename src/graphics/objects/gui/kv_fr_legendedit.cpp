/*
 * Loads a legend's position, display mode and entry visibility into widgets and writes them back
 * on save. LoadFromObject keeps the legend as a weak reference inside FPoint, an adapter that lets
 * the general point editor work on the legend's position. SaveToObject reaches the legend through
 * that same reference, so it needs an earlier load and returns false if the legend has been
 * destroyed since.
 */
#include "graphics/objects/gui/kv_fr_legendedit.h"

#include "core/kv_classfactory.h"
#include "graphics/engine/kv_gupdate.h"
#include "graphics/objects/gui/kv_fr_mapview.h"
#include "graphics/objects/kv_legend.h"
#include "ui/kv_checklistbox.h"
#include "ui/kv_fr_objecteditpoint.h"
#include "ui/kv_pointbase.h"

#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

// The legend's position point as the point editor sees it; reads none once the legend is gone.
class TkvLegendPositionPoint : public TkvPointBase {
public:
  TkvWeakRef<TkvGraphicObject> Legend;
  double GetX() const override { return Legend ? Legend->GetPosition()->GetX() : 0; }
  double GetY() const override { return Legend ? Legend->GetPosition()->GetY() : 0; }
  void SetX(double value) override {
    // The position is written as a whole, so the other two coordinates are read back and passed on
    // unchanged. An equal value is skipped, which spares the legend a needless write.
    if (Legend && value != GetX()) Legend->GetPosition()->SetXYZ(value, GetY(), Legend->GetPosition()->GetZ());
  }
  void SetY(double value) override {
    if (Legend && value != GetY()) Legend->GetPosition()->SetXYZ(GetX(), value, Legend->GetPosition()->GetZ());
  }
};

namespace {

QLabel* SectionLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor(0, 0x80, 0));
  label->setPalette(palette);
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  return label;
}

}  // namespace

TFr_kv_LegendEdit::TFr_kv_LegendEdit(QWidget* parent)
    : TFr_kv_ObjectEdit(parent), FPoint(std::make_unique<TkvLegendPositionPoint>()) {
  setObjectName(QStringLiteral("Fr_kv_LegendEdit"));
  setWindowTitle(QStringLiteral("Настройка отображения условных обозначений"));
  setMinimumSize(400, 400);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(SectionLabel(QStringLiteral(" Позиция"), this));
  Position = new TFr_kv_PointEdit(this);
  Position->setObjectName(QStringLiteral("Position"));
  layout->addWidget(Position);
  layout->addWidget(SectionLabel(QStringLiteral("Содержимое"), this));
  BtnAutomaticMode = new QRadioButton(QStringLiteral("Отображать объекты присутствующие на схеме"), this);
  BtnAutomaticMode->setObjectName(QStringLiteral("BtnAutomaticMode"));
  BtnAutomaticMode->setChecked(true);
  BtnFromListMode = new QRadioButton(QStringLiteral("Отображать объекты из списка"), this);
  BtnFromListMode->setObjectName(QStringLiteral("BtnFromListMode"));
  layout->addWidget(BtnAutomaticMode);
  layout->addWidget(BtnFromListMode);
  layout->addWidget(SectionLabel(QStringLiteral("Отображаемые типы объектов"), this));
  ItemsEdit = new TkvCheckListBox(this);
  ItemsEdit->setObjectName(QStringLiteral("ItemsEdit"));
  layout->addWidget(ItemsEdit, 1);
}

// Defined here because the unique_ptr needs the complete TkvLegendPositionPoint to delete it, and
// the header only declares that class.
TFr_kv_LegendEdit::~TFr_kv_LegendEdit() = default;

// The static cast rests on LoadFromObject, which stores only what CheckObjectClass<TkvLegend>
// returned.
TkvLegend* TFr_kv_LegendEdit::GetLegend() const { return static_cast<TkvLegend*>(FPoint->Legend.Get()); }

void TFr_kv_LegendEdit::LoadFromObject() {
  auto* target = Object().Checked<TkvGraphicEditTarget>();
  TkvLegend* legend = CheckObjectClass<TkvLegend>(target->Graphic());
  // Set before Position is given the point and reloaded; without a legend the adapter reads 0 for
  // both coordinates.
  FPoint->Legend = legend;
  ItemsEdit->setUpdatesEnabled(false);
  ItemsEdit->clear();
  for (int i = 0; i < legend->Items()->Count(); ++i) {
    TkvLegendItem* item = legend->Items()->GetItem(i);
    ItemsEdit->addItem(item->GetCaption());
    // The entry's id goes with the row, since SaveToObject finds entries by id and not by row
    // number.
    ItemsEdit->SetItemData(i, qintptr(item->ID()));
    ItemsEdit->SetChecked(i, item->GetVisible());
  }
  ItemsEdit->setUpdatesEnabled(true);
  Position->SetPoint(FPoint.get());
  Position->Reload();
  (legend->GetDisplayMode() == 1 ? BtnAutomaticMode : BtnFromListMode)->setChecked(true);
}

bool TFr_kv_LegendEdit::SaveToObject() {
  TkvLegend* legend = GetLegend();
  if (!legend) return false;
  // All the writes run inside one update of the legend. If row 0 was loaded with id 7 and that
  // entry now stands at index 2, its check mark goes to index 2. Rows whose entry is gone match
  // nothing, and entries added since the load keep their visibility.
  KvInUpdate(*legend, [&] {
    Position->Save(true);
    // entries by their id: the list may have changed since it was loaded
    TkvLegendItems* items = legend->Items();
    for (int row = 0; row < ItemsEdit->count(); ++row)
      for (int i = 0; i < items->Count(); ++i)
        if (items->GetItem(i)->ID() == int(ItemsEdit->GetItemData(row)))
          items->GetItem(i)->SetVisible(ItemsEdit->IsChecked(row));
    // Mode 1 is the automatic one. Loading shows any other value as the list mode, which is saved
    // as 0.
    legend->SetDisplayMode(BtnAutomaticMode->isChecked() ? 1 : 0);
  });
  return true;
}

// The point editor has a read-only state of its own; the other controls are simply disabled.
void TFr_kv_LegendEdit::ReadOnlyChanged() {
  Position->SetReadOnly(ReadOnly());
  BtnAutomaticMode->setEnabled(!ReadOnly());
  BtnFromListMode->setEnabled(!ReadOnly());
  ItemsEdit->setEnabled(!ReadOnly());
}
