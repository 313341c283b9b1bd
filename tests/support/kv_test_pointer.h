#pragma once
// Synthetic pointer and key events sent straight to a widget (no window system in between),
// for views driven at their own coordinates: a move, wheel notches, a typed text.

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <cstdlib>

namespace kvtest {

inline void SendMove(QWidget* w, const QPoint& p, Qt::MouseButtons held = Qt::NoButton) {
  QMouseEvent e(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// One event per notch; notches < 0 turn the wheel toward the user.
inline void SendWheel(QWidget* w, int notches, const QPoint& p) {
  for (int i = 0; i < std::abs(notches); ++i) {
    QWheelEvent e(p, w->mapToGlobal(p), QPoint(), QPoint(0, notches > 0 ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
  }
}

// A key press carrying the text only (key code 0), as a keyboard layout would produce it.
inline void SendText(QWidget* w, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
  QApplication::sendEvent(w, &press);
}

}  // namespace kvtest
