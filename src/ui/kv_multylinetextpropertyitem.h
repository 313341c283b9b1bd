#pragma once
// Property-grid row for multi-line texts (key "mltext"): a text row with a "..." button
// that opens a multi-line text dialog.

#include "ui/kv_propertyitem.h"

class TkvMultyLineTextPropertyItem : public TkvPropertyItem {
public:
  explicit TkvMultyLineTextPropertyItem(TkvPropertyItems* owner = nullptr);

  void CreateEditor(TkvInplacePropEdit*& editor) override;
  // The "..." click: the property's text in a multi-line dialog, written back when
  // confirmed; a cancelled dialog changes nothing, a refused text is reported.
  void EditButtonClick(TkvInplacePropEdit* editor);
};

// Registers this row for the key "mltext"; once at start-up.
void RegisterMultiLineTextEditor();
