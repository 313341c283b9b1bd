/*
 * Gives line edits a background that tells read-only from editable, one at a time or for a whole
 * container. The state is read at the call, so call again after it changes.
 */
#include "ui/kv_readonlylook.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

void KvShowReadOnlyLook(QLineEdit* edit) {
  if (!edit) return;
  QPalette palette = edit->palette();
  const QPalette::ColorRole role = edit->isReadOnly() ? QPalette::Window : QPalette::Base;
  // The brush comes from the application palette, since the edit's own Base may hold the window
  // colour from an earlier call.
  palette.setBrush(QPalette::Base, QApplication::palette(edit).brush(role));
  edit->setPalette(palette);
}

void KvShowReadOnlyEdits(QWidget* container) {
  if (!container) return;
  for (QLineEdit* edit : container->findChildren<QLineEdit*>())
    if (!qobject_cast<QComboBox*>(edit->parentWidget())) KvShowReadOnlyLook(edit);
}
