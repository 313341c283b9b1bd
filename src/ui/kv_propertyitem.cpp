#include "ui/kv_propertyitem.h"

#include "ui/kv_propedittext.h"

TkvPropertyItem* TkvPropertyItems::Row(int index) const {
  return static_cast<TkvPropertyItem*>(GetItem(index));
}

TkvPropertyItem::TkvPropertyItem(TkvPropertyItems* owner) : TCollectionItem(owner) {}

TkvPropertyItem::~TkvPropertyItem() { SetProperty(nullptr); }

QWidget* TkvPropertyItem::Owner() const {
  auto* rows = dynamic_cast<TkvPropertyItems*>(Collection());
  return rows ? rows->Owner() : nullptr;
}

void TkvPropertyItem::SetProperty(TkvProperty* property) {
  if (FProperty == property) return;
  // Cleared first: the row's own leaving is no change to report.
  TkvProperty* old = FProperty;
  FProperty = nullptr;
  if (old) old->RemoveListener(this);
  FProperty = property;
  if (FProperty) FProperty->AddListener(this);
}

QString TkvPropertyItem::ValueText() const { return FProperty ? FProperty->GetValueText() : QString(); }

void TkvPropertyItem::CreateInplaceEditor(TkvInplacePropEdit*& editor) {
  editor = new TkvPropEditText(Owner());
}

void TkvPropertyItem::UnbindProperty(TkvProperty* property) {
  if (property != FProperty) return;
  FProperty = nullptr;
  if (auto* rows = dynamic_cast<TkvPropertyItems*>(Collection())) rows->RowChanged(this);
}

void TkvPropertyItem::PropertyNotify(TkvProperty* property, int kind) {
  if (property != FProperty) return;
  if (kind == 3 || kind == 4 || kind == 5 || kind == 8)
    if (auto* rows = dynamic_cast<TkvPropertyItems*>(Collection())) rows->RowChanged(this);
}
