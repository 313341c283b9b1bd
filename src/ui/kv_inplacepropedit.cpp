/*
 * Places a frame over a grid cell and shares its width between one inner control and an optional
 * button at the right. ShowAt, resizing, AddButton and SetInnerControl each end in AdjustEditRect,
 * so the split follows a change of size or content. Keys pressed in the inner control reach
 * EditKeyDown through the event filter that SetInnerControl installs, so a derived editor has to
 * call that before its keys and focus work.
 */
#include "ui/kv_inplacepropedit.h"

#include "ui/kv_propertylisteditor.h"
#include "ui/kv_uiscale.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QToolButton>

TkvInplacePropEdit::TkvInplacePropEdit(QWidget* owner) : QFrame(owner) {
  setFrameShape(QFrame::NoFrame);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);
  setFocusPolicy(Qt::NoFocus);
}

QToolButton* TkvInplacePropEdit::AddButton() {
  if (FButton) return FButton;
  FButton = new QToolButton(this);
  FButton->setObjectName(QStringLiteral("Button"));
  FButton->setText(QStringLiteral("..."));
  // Without a focus policy a click leaves the focus in the inner control.
  FButton->setFocusPolicy(Qt::NoFocus);
  connect(FButton, &QToolButton::clicked, this, [this] { ButtonClick(); });
  AdjustEditRect();
  FButton->show();
  return FButton;
}

void TkvInplacePropEdit::ButtonClick() {
  // the action may run a dialog, during which the grid may close this editor
  QPointer<TkvInplacePropEdit> self(this);
  try {
    if (OnButtonClick) OnButtonClick(this);
    if (self) LoadValue();
  } catch (...) {
  }
}

void TkvInplacePropEdit::ShowAt(const QRect& rect) {
  if (rect.width() <= 0 || rect.height() <= 0) {
    HideEditor();
    return;
  }
  setGeometry(rect);
  show();
  AdjustEditRect();
  update();
  QWidget* focus = QApplication::focusWidget();
  // The editor takes the focus just when the grid or a child of it already has it, so showing a
  // row does not pull the focus from elsewhere.
  if (FGrid && focus && (focus == FGrid || FGrid->isAncestorOf(focus))) FocusEditor();
}

void TkvInplacePropEdit::HideEditor() {
  if (!isVisible()) return;
  update();
  QWidget* focus = QApplication::focusWidget();
  // Read before hide(), because Qt moves the focus off a widget that is being hidden.
  const bool hadFocus = focus && (focus == this || isAncestorOf(focus));
  hide();
  if (hadFocus && FGrid) FGrid->setFocus(Qt::OtherFocusReason);
}

bool TkvInplacePropEdit::EditKeyDown(QObject*, QKeyEvent* event) {
  const int key = event->key();
  // With Alt the arrows stay with the inner control.
  if ((key != Qt::Key_Up && key != Qt::Key_Down) || (event->modifiers() & Qt::AltModifier)) return false;
  // posted, as the grid would hear it from the keyboard: the move may close this editor
  if (FGrid) QCoreApplication::postEvent(FGrid, new QKeyEvent(QEvent::KeyPress, key, event->modifiers()));
  return true;
}

void TkvInplacePropEdit::AdjustEditRect() {
  const int m = KvScaled(2, this);
  int right = width();
  if (FButton) {
    const int side = height() - 2 * m;
    // The button is square unless its text needs more: with m = 2, height 22, width 200 and a text
    // 12 wide, side is 18 and w = max(18, 16) = 18, so the button starts at 180 and the inner
    // control gets 178.
    const int w = qMax(side, FButton->fontMetrics().horizontalAdvance(FButton->text()) + 2 * m);
    FButton->setGeometry(width() - m - w, m, w, side);
    right = width() - w - 2 * m;
  }
  if (FInner) FInner->setGeometry(0, 0, qMax(0, right), height());
}

void TkvInplacePropEdit::FocusEditor() {
  if (FInner) FInner->setFocus(Qt::OtherFocusReason);
}

void TkvInplacePropEdit::SetInnerControl(QWidget* control) {
  FInner = control;
  control->installEventFilter(this);
  setFocusProxy(control);
  AdjustEditRect();
}

bool TkvInplacePropEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FInner && event->type() == QEvent::KeyPress && EditKeyDown(watched, static_cast<QKeyEvent*>(event)))
    return true;
  return QFrame::eventFilter(watched, event);
}

void TkvInplacePropEdit::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  AdjustEditRect();
}
