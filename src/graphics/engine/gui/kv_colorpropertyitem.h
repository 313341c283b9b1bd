#pragma once
// The property-grid row of colours: a swatch of the colour before the value text and
// before each entry of the drop-down list, and a "..." button that opens the colour
// dialog.

#include "ui/kv_propertyitem.h"

#include <QColor>
#include <QRect>

class QPainter;

// A colour value (red in the low byte) as a QColor.
QColor KvColorOfValue(quint32 color);
quint32 KvValueOfColor(const QColor& color);

// Draws a swatch of the colour at the left of the rect and moves the rect's left edge
// past it: a square as high as the rect (or as wide, when narrower), the colour inside
// a margin of 2 (none below 12 pixels) framed in black, the rest in the painter's brush.
void KvDrawColorSwatch(QPainter& painter, QRect& rect, quint32 color);

class TkvColorPropertyItem : public TkvPropertyItem {
public:
  explicit TkvColorPropertyItem(TkvPropertyItems* owner = nullptr);

  // A drop-down of the colours with a "..." button for any colour.
  void CreateEditor(TkvInplacePropEdit*& editor) override;
  void Draw(QPainter& painter, QRect& rect, TkvDrawState state, bool& drawDefault) override;
  void DrawListItem(QPainter& painter, QComboBox* list, int index, TkvDrawState state, QRect& rect) override;

  // The colour dialog preset with the property's colour; the chosen one is written on OK.
  void ChooseColor();
};

// Registers the colour row (class TkvPropertyColor, key "color"), then the multi-line
// text row; once at program start.
void RegisterKvPropertyGridRows();
