#pragma once
// Helpers of the industrial editor's tests: modal windows answered from the event loop,
// grid rows and tree nodes found and clicked as the user does.

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>

#include "ui/kv_gridview.h"

namespace kvindguitest {

// Answers the next modal windows in turn: each step gets the window once it is the active
// modal one (and differs from the one the previous step answered).
class TModalSteps {
public:
  using TStep = std::function<void(QWidget* window)>;
  explicit TModalSteps(std::deque<TStep> steps) : FSteps(std::move(steps)) { Poll(); }
  ~TModalSteps() { *FAlive = false; }
  bool Done() const { return FSteps.empty(); }

private:
  void Poll() {
    QTimer::singleShot(20, [this, alive = FAlive] {
      if (!*alive || FSteps.empty()) return;
      // armed first: a step may open the next window and wait in it
      Poll();
      QWidget* window = QApplication::activeModalWidget();
      if (window && window != FLast && window->isVisible()) {
        FLast = window;
        TStep step = std::move(FSteps.front());
        FSteps.pop_front();
        step(window);
      }
    });
  }
  std::deque<TStep> FSteps;
  QWidget* FLast = nullptr;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// The grid position of a row (the header is row 0) and its centre in the viewport.
inline QPoint RowPoint(TkvGridView* grid, int item, int col = 1) {
  return grid->CellRect(col, item + 1).center() - grid->viewport()->geometry().topLeft();
}

inline void ClickRow(TkvGridView* grid, int item, int col = 1) {
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, RowPoint(grid, item, col));
}

}  // namespace kvindguitest
