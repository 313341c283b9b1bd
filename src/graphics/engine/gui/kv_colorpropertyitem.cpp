/*
 * Shows colour properties in the property grid and lets the user pick any colour through a dialog.
 * Colour values travel as integers with red in the low byte and are turned into QColor only for
 * painting and for the dialog. The row's own drawing and the drop-down entries share one swatch
 * routine, which shrinks the rectangle it is given so that what follows lands to the right of the
 * swatch.
 */
#include "graphics/engine/gui/kv_colorpropertyitem.h"

#include "graphics/engine/kv_graphicobject.h"  // the weak references of the standard properties
#include "graphics/engine/kv_propmodel.h"
#include "graphics/engine/kv_stdprops.h"
#include "ui/kv_multylinetextpropertyitem.h"
#include "ui/kv_propeditcombo.h"
#include "ui/kv_propertylisteditor.h"
#include "ui/kv_propitemclassfactory.h"
#include "ui/kv_uiscale.h"

#include <QColorDialog>
#include <QPainter>

// For example 0xFF8000 gives red 0, green 128 and blue 255, the reverse of the usual RRGGBB
// reading. The top byte is ignored and the result is opaque.
QColor KvColorOfValue(quint32 color) {
  return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

// The alpha of the colour is dropped, so a round trip keeps just the low 24 bits.
quint32 KvValueOfColor(const QColor& color) {
  return quint32(color.red()) | (quint32(color.green()) << 8) | (quint32(color.blue()) << 16);
}

void KvDrawColorSwatch(QPainter& painter, QRect& rect, quint32 color) {
  const int size = qMin(rect.width(), rect.height());
  const QPaintDevice* device = painter.device();
  const QWidget* widget = device && device->devType() == QInternal::Widget ? static_cast<const QWidget*>(device)
                                                                           : nullptr;
  // At scale 1 a rect of 100 by 20 gives size 20, margin 2 and a coloured area of 16 by 16, and
  // the left edge moves by 20. The widget serves only for scaling and is null when painting on
  // something else, such as a pixmap.
  const int margin = size < KvScaled(12, widget) ? 0 : KvScaled(2, widget);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillRect(rect, painter.brush());
  const QRect square(rect.left() + margin, rect.top() + margin, size - 2 * margin, rect.height() - 2 * margin);
  if (square.width() > 0 && square.height() > 0) {
    painter.fillRect(square, KvColorOfValue(color));
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline is drawn one pixel beyond the given width and height, so the rect is
    // reduced by one to keep the frame inside the coloured area.
    painter.drawRect(square.adjusted(0, 0, -1, -1));
  }
  painter.restore();
  rect.setLeft(rect.left() + size);
}

namespace {

// The choice property behind a row: a combined property lists the choices of its first.
const TkvPropertySelectRec* ChoiceSource(const TkvProperty* property) {
  while (const auto* multi = dynamic_cast<const TkvMultiProperty*>(property)) property = multi->GetPropertyAt(0);
  // Null when the property is missing or offers no choices; the list entries then get no swatch.
  return dynamic_cast<const TkvPropertySelectRec*>(property);
}

}  // namespace

TkvColorPropertyItem::TkvColorPropertyItem(TkvPropertyItems* owner) : TkvPropertyItem(owner) {}

void TkvColorPropertyItem::CreateEditor(TkvInplacePropEdit*& editor) {
  auto* combo = new TkvPropEditCombo(Grid());
  combo->AddButton();
  // The callback holds this row, so the row must outlive the editor's button.
  combo->OnButtonClick = [this](TkvInplacePropEdit*) { ChooseColor(); };
  editor = combo;
}

void TkvColorPropertyItem::Draw(QPainter& painter, QRect& rect, TkvDrawState state, bool& drawDefault) {
  TkvPropertyItem::Draw(painter, rect, state, drawDefault);
  TkvProperty* property = Property();
  // The base class draws first and may clear drawDefault, in which case the row gets no swatch.
  // Otherwise the swatch moves the left edge of the caller's rect.
  if (!drawDefault || !property || property->IsDetached()) return;
  TkvPropValue value;
  property->GetValue(value);
  KvDrawColorSwatch(painter, rect, value.AsColor());
}

void TkvColorPropertyItem::DrawListItem(QPainter& painter, QComboBox* list, int index, TkvDrawState, QRect& rect) {
  const TkvPropertySelectRec* source = ChoiceSource(Property());
  const auto* combo = dynamic_cast<const TkvPropComboBox*>(list);
  if (!source || !combo) return;
  // The index refers to the values held by the editor that owns the list, so the record is looked
  // up through them; an entry without a record stays without a swatch.
  if (const TkvPropRec* record = source->RecordAt(combo->OwnerEditor()->Values(), index))
    KvDrawColorSwatch(painter, rect, record->Value.AsColor());
}

void TkvColorPropertyItem::ChooseColor() {
  TkvProperty* property = Property();
  if (!property || property->IsReadOnly()) return;
  TkvPropValue value;
  property->GetValue(value);
  QColorDialog dialog(KvColorOfValue(value.AsColor()));
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  // exec() runs its own event loop, so the grid can change while the dialog is open. Cancelling
  // leaves the property untouched.
  if (dialog.exec() != QDialog::Accepted) return;
  // the dialog may have outlived the property
  if (Property() != property) return;
  property->SetValue(TkvPropValue::FromColor(KvValueOfColor(dialog.selectedColor())));
}

void RegisterKvPropertyGridRows() {
  KvgPropClassFactory()->Register(&TkvPropertyColor::PropClass(), QStringLiteral("color"),
                                  [](TkvPropertyListEditor* grid, TkvProperty*) {
                                    // Without a grid the row is created with no owner.
                                    return new TkvColorPropertyItem(grid ? grid->Items() : nullptr);
                                  });
  RegisterMultiLineTextEditor();
}
