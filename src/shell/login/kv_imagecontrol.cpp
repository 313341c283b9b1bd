/*
 * Shows a picture unscaled from the control's top-left corner and emits clicked when a left press
 * is followed by a left release inside its bounds; FPressed carries the press from one mouse event
 * to the next.
 */
#include "shell/login/kv_imagecontrol.h"

#include <QMouseEvent>
#include <QPainter>

TkvImageControl::TkvImageControl(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::PointingHandCursor);
}

QImage& TkvImageControl::Picture() {
  return FPicture;
}

void TkvImageControl::SetPictureSize(int w, int h) {
  w = qMax(w, 0);
  h = qMax(h, 0);
  setFixedSize(w, h);
  // A zero width or height gives a null image, which paintEvent skips.
  FPicture = QImage(w, h, QImage::Format_RGB32);
  FPicture.fill(Qt::white);
  update();
}

void TkvImageControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!FPicture.isNull()) painter.drawImage(QPoint(0, 0), FPicture);
}

void TkvImageControl::mousePressEvent(QMouseEvent* event) {
  FPressed = event->button() == Qt::LeftButton;
}

void TkvImageControl::mouseReleaseEvent(QMouseEvent* event) {
  // a click: pressed and released over the control
  const bool click = FPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  FPressed = false;
  if (click) Q_EMIT clicked();
}
