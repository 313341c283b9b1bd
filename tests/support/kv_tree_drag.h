#pragma once
// A drag of a data-bound tree's selected node as the platform delivers it: enter, moves,
// then a drop or (when dropped nowhere) a leave. Qt sends moves and the drop only to the
// widget that let the drag in.

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

#include <memory>

#include "ui/kv_dbtreeview.h"

namespace kvtest {

class TreeDragSim {
public:
  TreeDragSim(T_kv_DBTreeView* tree, const QPoint& start) : FTree(tree) {
    FMime.reset(tree->Items()->mimeData({tree->Items()->IndexOf(tree->Selected())}));
    QDragEnterEvent enter(start, Qt::MoveAction, FMime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(tree->viewport(), &enter);
    FEntered = enter.isAccepted();
  }
  ~TreeDragSim() {
    if (!FEntered || FDone) return;
    QDragLeaveEvent leave;
    QApplication::sendEvent(FTree->viewport(), &leave);
  }
  TreeDragSim(const TreeDragSim&) = delete;
  TreeDragSim& operator=(const TreeDragSim&) = delete;
  bool Entered() const { return FEntered; }
  bool Move(const QPoint& pos) {
    QDragMoveEvent move(pos, Qt::MoveAction, FMime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(FTree->viewport(), &move);
    return move.isAccepted();
  }
  bool Drop(const QPoint& pos) {
    FDone = true;
    QDropEvent drop(pos, Qt::MoveAction, FMime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(FTree->viewport(), &drop);
    return drop.isAccepted();
  }

private:
  T_kv_DBTreeView* FTree;
  std::unique_ptr<QMimeData> FMime;
  bool FEntered = false;
  bool FDone = false;
};

}  // namespace kvtest
