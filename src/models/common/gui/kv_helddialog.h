#pragma once
// A model dialog shared by every editor frame: the holder's slot keeps it (made on first
// need); without a holder (tests, tools) it is a child dialog of owner.

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include "models/common/gui/kv_modeldialogs.h"

template <class TDialog>
TDialog* kv_held_dialog(QPointer<QDialog> TkvModelDialogs::*slot, QWidget* owner) {
  if (kv_model_dialogs) {
    QPointer<QDialog>& held = kv_model_dialogs->*slot;
    if (auto* dialog = qobject_cast<TDialog*>(held.data())) return dialog;
    auto* made = new TDialog();
    held = made;
    return made;
  }
  if (auto* own = owner->findChild<TDialog*>(QString(), Qt::FindDirectChildrenOnly)) return own;
  auto* made = new TDialog(owner);
  made->setWindowFlag(Qt::Dialog);
  return made;
}
