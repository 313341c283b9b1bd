#include "app/startup/kv_screenfit.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace kv_screenfit_impl {

// Windows that place themselves (menus, tips) or are not the user's to move are left.
bool IsFitted(const QWidget* w) {
  if (!w->isWindow()) return false;
  switch (w->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
      return false;
    default:
      return !w->isMaximized() && !w->isFullScreen() && !w->isMinimized();
  }
}

class TScreenFit : public QObject {
public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if ((type != QEvent::Show && type != QEvent::Resize) || FFitting || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (!IsFitted(w) || (type == QEvent::Resize && !w->isVisible())) return false;
    FFitting = true;
    KvFitWindowToScreen(w);
    FFitting = false;
    return false;
  }

private:
  bool FFitting = false;
};

}  // namespace kv_screenfit_impl

void KvFitWindowToScreen(QWidget* window) {
  if (!window || !window->isWindow() || window->isMaximized() || window->isFullScreen()) return;
  const QScreen* screen = window->screen();
  if (!screen) return;
  const QRect work = screen->availableGeometry();
  // the frame counts against the work area; before the first show there is none
  const QSize frameExtra = window->frameGeometry().size() - window->size();
  const QSize room = (work.size() - frameExtra).expandedTo(QSize(1, 1));
  if (window->width() > room.width() || window->height() > room.height()) {
    // a minimum larger than the screen would keep the window past it: the page scrolls or
    // shrinks instead
    const QSize minimum = window->minimumSize();
    if (minimum.width() > room.width() || minimum.height() > room.height())
      window->setMinimumSize(minimum.boundedTo(room));
    window->resize(window->size().boundedTo(room));
  }
  const QRect frame = window->frameGeometry();
  QPoint topLeft = frame.topLeft();
  topLeft.setX(std::max(work.left(), std::min(topLeft.x(), work.right() + 1 - frame.width())));
  topLeft.setY(std::max(work.top(), std::min(topLeft.y(), work.bottom() + 1 - frame.height())));
  if (topLeft != frame.topLeft()) window->move(topLeft);
}

void InstallKvScreenFit() {
  static QPointer<QObject> installed;
  if (installed || !QCoreApplication::instance()) return;
  installed = new kv_screenfit_impl::TScreenFit(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(installed);
}
