#pragma once
// Property-grid row for properties of the editor kind "mltext": a text row with a "..."
// button that opens a multi-line text dialog.

#include "ui/kv_propertyitem.h"

class TkvMultyLineTextPropertyItem : public TkvPropertyItem {
public:
  explicit TkvMultyLineTextPropertyItem(TkvPropertyItems* owner);

  void CreateInplaceEditor(TkvInplacePropEdit*& editor) override;
  // The "..." click: the property's text in a multi-line dialog, written back when
  // confirmed; a cancelled dialog changes nothing.
  void EditButtonClick(TkvInplacePropEdit* editor);
};

// Registers the colour row for "color", then this row for "mltext"; once at start-up.
void RegisterMultiLineTextEditor();
