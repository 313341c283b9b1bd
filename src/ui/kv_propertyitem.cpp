/*
 * Ties a row to one property and passes its changes to the collection holding the row. SetProperty
 * registers the row as a listener; the property's notices arrive in PropertyNotify and
 * UnbindProperty, which ignore a property other than the current one, and go on through Changed to
 * the collection's RowChanged.
 */
#include "ui/kv_propertyitem.h"

#include "ui/kv_propertylisteditor.h"

TkvPropertyItem* TkvPropertyItems::Row(int index) const { return static_cast<TkvPropertyItem*>(GetItem(index)); }

TCollectionItem* TkvPropertyItems::CreateItem() { return new TkvPropertyItem(this); }

TkvPropertyItem::TkvPropertyItem(TkvPropertyItems* owner) : TCollectionItem(owner) {}

// A destroyed row must not stay among its property's listeners.
TkvPropertyItem::~TkvPropertyItem() { SetProperty(nullptr); }

TkvPropertyListEditor* TkvPropertyItem::Grid() const {
  // Null for a row in no collection, or in one that is not a grid's.
  auto* rows = dynamic_cast<TkvPropertyItems*>(Collection());
  return rows ? rows->Grid() : nullptr;
}

void TkvPropertyItem::SetGrid(TkvPropertyListEditor* grid) {
  TCollection* rows = grid ? grid->Items() : nullptr;
  if (rows != Collection()) SetCollection(rows);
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

QString TkvPropertyItem::CaptionText() const { return FProperty ? FProperty->GetCaption() : QString(); }

QString TkvPropertyItem::ValueText() const { return FProperty ? FProperty->GetValueText() : QString(); }

void TkvPropertyItem::CreateEditor(TkvInplacePropEdit*& editor) {
  if (OnCreateEditor) OnCreateEditor(Grid(), this, editor);
}

void TkvPropertyItem::Draw(QPainter& painter, QRect& rect, TkvDrawState state, bool& drawDefault) {
  if (OnDrawCell) OnDrawCell(this, painter, rect, drawDefault, state);
}

void TkvPropertyItem::DrawListItem(QPainter&, QComboBox*, int, TkvDrawState, QRect&) {}

void TkvPropertyItem::UnbindProperty(TkvProperty* property) {
  if (property != FProperty) return;
  // No RemoveListener here: the property itself is ending the tie.
  FProperty = nullptr;
  Changed();
}

void TkvPropertyItem::PropertyNotify(TkvProperty* property, int kind) {
  if (property != FProperty) return;
  // Notices of other kinds leave the row as it is shown.
  if (kind == 3 || kind == 4 || kind == 5 || kind == 8) Changed();
}

void TkvPropertyItem::Changed() {
  if (auto* rows = dynamic_cast<TkvPropertyItems*>(Collection())) rows->RowChanged(this);
}
