/*
 * Gives a grid row a text editor whose button edits the value in a memo dialog, and registers that
 * row under its key. CreateEditor wires the button to EditButtonClick, which works on a local copy
 * of the text and writes it back after confirmation.
 */
#include "ui/kv_multylinetextpropertyitem.h"

#include "platform/sysutils.h"
#include "ui/kv_dialoghelpers.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_propedittext.h"
#include "ui/kv_propertylisteditor.h"
#include "ui/kv_propitemclassfactory.h"

TkvMultyLineTextPropertyItem::TkvMultyLineTextPropertyItem(TkvPropertyItems* owner) : TkvPropertyItem(owner) {}

void TkvMultyLineTextPropertyItem::CreateEditor(TkvInplacePropEdit*& editor) {
  editor = new TkvPropEditText(Grid());
  editor->AddButton();
  editor->OnButtonClick = [this](TkvInplacePropEdit* sender) { EditButtonClick(sender); };
}

void TkvMultyLineTextPropertyItem::EditButtonClick(TkvInplacePropEdit*) {
  TkvProperty* property = Property();
  // A read-only property opens no dialog, so nobody types a text that could not be stored.
  if (!property || property->IsReadOnly()) return;
  QString text = property->GetValueText();
  if (!InputQueryMemo(QString(), QString(), text)) return;
  // the dialog may have outlived the property
  if (Property() != property) return;
  // reported here: the button itself swallows what its action raises
  RunShowingErrors([&] { property->SetValueText(text); });
}

void RegisterMultiLineTextEditor() {
  KvgPropClassFactory()->Register(nullptr, QStringLiteral("mltext"), [](TkvPropertyListEditor* grid, TkvProperty*) {
    // Without a grid the row is created with no owner.
    return new TkvMultyLineTextPropertyItem(grid ? grid->Items() : nullptr);
  });
}
