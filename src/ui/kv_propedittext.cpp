#include "ui/kv_propedittext.h"

#include "platform/sysutils.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_propertyitem.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>

TkvPropEditText::TkvPropEditText(QWidget* owner) : TkvInplacePropEdit(owner), FEdit(new QLineEdit(this)) {
  FEdit->setFrame(false);
  FEdit->installEventFilter(this);
  EditorLayout()->insertWidget(0, FEdit, 1);
  setFocusProxy(FEdit);
}

void TkvPropEditText::LoadValue() {
  TkvProperty* property = Item() ? Item()->Property() : nullptr;
  FEdit->setText(property ? property->GetValueText() : QString());
  FEdit->setReadOnly(!property || property->IsReadOnly());
  FEdit->setModified(false);
}

bool TkvPropEditText::CommitValue() {
  TkvProperty* property = Item() ? Item()->Property() : nullptr;
  if (!property || property->IsReadOnly()) return false;
  try {
    property->SetValueText(FEdit->text());
  } catch (const std::exception& e) {
    ShowErrorMessage(ExceptionMessage(e));
    FEdit->setFocus();
    return false;
  }
  LoadValue();
  return true;
}

bool TkvPropEditText::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FEdit && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      if (CommitValue()) Q_EMIT Committed();
      return true;
    }
    if (key->key() == Qt::Key_Escape) {
      LoadValue();
      Q_EMIT Cancelled();
      return true;
    }
  }
  return TkvInplacePropEdit::eventFilter(watched, event);
}
