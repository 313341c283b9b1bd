#pragma once
// The OpenGL scheme views' frame alone, for the view benchmarks: paintGL and glFinish with
// the view's context current (the widget's composition into its window is not ours), and
// the wheel turned at the view's top-left corner.

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>

#include <GL/gl.h>

namespace kvbench {

template <class TView>
class TFramedView : public TView {
public:
  using TView::TView;
  void frame() {
    this->makeCurrent();
    this->paintGL();
    glFinish();
    this->doneCurrent();
  }
};

// notches < 0 turn the wheel down (zoom out).
inline void WheelAtOrigin(QWidget& view, int notches) {
  for (int i = 0; i < (notches < 0 ? -notches : notches); ++i) {
    QWheelEvent e(QPointF(0, 0), view.mapToGlobal(QPointF(0, 0)), QPoint(), QPoint(0, notches < 0 ? -120 : 120),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &e);
  }
}

}  // namespace kvbench
