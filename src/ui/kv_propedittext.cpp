/*
 * Edits a property's value as a line of text. LoadValue fills the edit and clears its modified
 * flag, typing sets the flag, and SaveValue writes only while it is set. Enter saves and then
 * passes a Down key to the base class; Escape loads again.
 */
#include "ui/kv_propedittext.h"

#include "core/kv_property.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

#include <QKeyEvent>

TkvInplaceEdit::TkvInplaceEdit(TkvPropEditText* owner) : QLineEdit(owner), FOwnerEditor(owner) {
  setFrame(false);
  setObjectName(QStringLiteral("Edit"));
}

TkvPropEditText::TkvPropEditText(QWidget* owner) : TkvInplacePropEdit(owner), FEdit(new TkvInplaceEdit(this)) {
  SetInnerControl(FEdit);
}

void TkvPropEditText::LoadValue() {
  TkvProperty* property = Property();
  FEdit->setText(property ? property->GetValueText() : QString());
  FEdit->setReadOnly(!property || property->IsReadOnly());
  FEdit->setModified(false);
  FEdit->selectAll();
}

void TkvPropEditText::SaveValue() {
  TkvProperty* property = Property();
  if (!property || property->IsReadOnly() || !FEdit->isModified()) return;
  property->SetValueText(FEdit->text());
  // Reached only when the property took the text; after an exception the flag stays set and the
  // next save tries again.
  FEdit->setModified(false);
}

void TkvPropEditText::AdjustEditRect() {
  TkvInplacePropEdit::AdjustEditRect();
  // the text starts where the grid draws its cells' texts (QLineEdit keeps 2 pixels itself)
  FEdit->setTextMargins(qMax(0, KvScaled(4, this) - 2), 0, 0, 0);
}

bool TkvPropEditText::EditKeyDown(QObject* sender, QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      // a refused text stays in the edit for correction
      bool saved = false;
      // An exception from SaveValue skips the assignment, so the Down key is sent only after a
      // save that went through.
      RunShowingErrors([&] {
        SaveValue();
        saved = true;
      });
      if (saved) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        TkvInplacePropEdit::EditKeyDown(sender, &down);
      }
      return true;
    }
    case Qt::Key_Escape:
      LoadValue();
      return true;
    default:
      return TkvInplacePropEdit::EditKeyDown(sender, event);
  }
}
