#include "ui/kv_focus.h"

#include "core/kv_errorlist.h"

#include <QStackedWidget>
#include <QTabWidget>
#include <QWidget>

namespace kv_focus_impl {

bool IsTabStop(const QWidget* w) { return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus; }

bool CanFocus(const QWidget* w) {
  return w->focusPolicy() != Qt::NoFocus && w->isEnabled() && w->isVisibleTo(w->window());
}

void FocusHook(QObject* control) { FocusControl(qobject_cast<QWidget*>(control)); }

}  // namespace kv_focus_impl

QWidget* FindFirstFocusable(QWidget* control) {
  if (!control) return nullptr;
  // the focus chain is circular over the whole window; stop when it comes back
  for (QWidget* w = control->nextInFocusChain(); w && w != control; w = w->nextInFocusChain()) {
    if (!control->isAncestorOf(w)) continue;
    if (kv_focus_impl::IsTabStop(w) && kv_focus_impl::CanFocus(w) && w->parentWidget()) return w;
  }
  return nullptr;
}

void FocusControl(QWidget* control) {
  if (!control) return;
  try {
    for (QWidget* child = control, *parent = control->parentWidget(); parent;
         child = parent, parent = parent->parentWidget()) {
      auto* stack = qobject_cast<QStackedWidget*>(parent);
      if (!stack) continue;
      // a tab widget's pages sit in its private stack: select through the tab widget
      // so that the tab bar follows
      if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()); tabs && tabs->indexOf(child) >= 0)
        tabs->setCurrentWidget(child);
      else if (stack->indexOf(child) >= 0)
        stack->setCurrentWidget(child);
    }
    if (!control->window()->windowHandle()) return;  // never shown: nothing can take the focus yet
    QWidget* target = control;
    if (!kv_focus_impl::IsTabStop(control) || !kv_focus_impl::CanFocus(control))
      if (QWidget* first = FindFirstFocusable(control)) target = first;
    target->setFocus(Qt::OtherFocusReason);
  } catch (...) {
    // focusing is a courtesy to the user; it must not break the caller
  }
}

void InstallKvFocusControl() { SetFocusControlHook(&kv_focus_impl::FocusHook); }
