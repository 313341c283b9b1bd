#pragma once
// The in-place text editor: Enter writes the text and moves to the next row; Escape
// brings the property's text back. An editor the user did not type into writes nothing.

#include "ui/kv_inplacepropedit.h"

#include <QLineEdit>

class TkvPropEditText;

// The borderless edit that fills the text editor.
class TkvInplaceEdit : public QLineEdit {
  Q_OBJECT

public:
  explicit TkvInplaceEdit(TkvPropEditText* owner);
  TkvPropEditText* OwnerEditor() const { return FOwnerEditor; }

private:
  TkvPropEditText* FOwnerEditor;
};

class TkvPropEditText : public TkvInplacePropEdit {
  Q_OBJECT

public:
  explicit TkvPropEditText(QWidget* owner = nullptr);

  TkvInplaceEdit* Edit() const { return FEdit; }

  // The value text, all of it selected; read-only while the property is.
  void LoadValue() override;
  // SetValueText with the typed text; nothing when nothing was typed.
  void SaveValue() override;
  void AdjustEditRect() override;
  bool EditKeyDown(QObject* sender, QKeyEvent* event) override;

private:
  TkvInplaceEdit* FEdit;
};
