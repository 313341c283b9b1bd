#include "ui/kv_multylinetextpropertyitem.h"

#include "platform/sysutils.h"
#include "ui/kv_dialoghelpers.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_propedittext.h"
#include "ui/kv_propitemclassfactory.h"

TkvMultyLineTextPropertyItem::TkvMultyLineTextPropertyItem(TkvPropertyItems* owner) : TkvPropertyItem(owner) {}

void TkvMultyLineTextPropertyItem::CreateInplaceEditor(TkvInplacePropEdit*& editor) {
  editor = new TkvPropEditText(Owner());
  editor->AddEllipsisButton();
  editor->SetOnButtonClick([this](TkvInplacePropEdit* sender) { EditButtonClick(sender); });
}

void TkvMultyLineTextPropertyItem::EditButtonClick(TkvInplacePropEdit* editor) {
  TkvProperty* property = Property();
  if (!property || property->IsReadOnly()) return;
  QString text = property->GetValueText();
  if (!InputQueryMemo(QString(), QString(), text)) return;
  // The dialog may have outlived the property.
  if (Property() != property) return;
  try {
    property->SetValueText(text);
  } catch (const std::exception& e) {
    ShowErrorMessage(ExceptionMessage(e));
  }
  if (editor) editor->LoadValue();
}

void RegisterMultiLineTextEditor() {
  RegisterColorPropertyItem();
  KvgPropClassFactory()->Register(nullptr, QStringLiteral("mltext"), [](TkvPropertyItems* owner) {
    return new TkvMultyLineTextPropertyItem(owner);
  });
}
