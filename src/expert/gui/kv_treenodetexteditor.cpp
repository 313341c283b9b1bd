#include "expert/gui/kv_treenodetexteditor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>

#include "ui/kv_dbtreeview.h"

TkvTreeNodeTextEditor::TkvTreeNodeTextEditor(T_kv_DBTreeView* tree)
    : QObject(tree), FTree(tree), FTreeObject(tree), FViewport(tree->viewport()) {
  const auto forgetNode = [this] { FNode = nullptr; };
  connect(tree->Items(), &QAbstractItemModel::modelAboutToBeReset, this, forgetNode);
  connect(tree->Items(), &QAbstractItemModel::rowsAboutToBeRemoved, this, forgetNode);
  connect(tree->Items(), &QAbstractItemModel::layoutAboutToBeChanged, this, forgetNode);
  tree->installEventFilter(this);
  tree->viewport()->installEventFilter(this);
}

TkvTreeNodeTextEditor::~TkvTreeNodeTextEditor() {
  if (FEditorObject) FEditorObject->removeEventFilter(this);
}

bool TkvTreeNodeTextEditor::Start() {
  TTreeNode* node = FTree->Selected();
  if (FEditor || !node || (CanEdit && !CanEdit(node))) return false;
  FNode = node;
  FEditor = new QLineEdit(FTree->viewport());
  FEditorObject = FEditor.data();
  FEditor->setObjectName(QStringLiteral("NodeTextEditor"));
  FEditor->setGeometry(FTree->visualRect(FTree->Items()->IndexOf(node)));
  FEditor->setText(node->Text());
  FEditor->selectAll();
  FEditor->installEventFilter(this);
  FEditor->show();
  FEditor->setFocus();
  return true;
}

void TkvTreeNodeTextEditor::Finish(bool accept) {
  if (!FEditor) return;
  QLineEdit* editor = FEditor;
  FEditor = nullptr;
  FEditorObject = nullptr;
  const QString text = editor->text();
  editor->removeEventFilter(this);
  editor->hide();
  editor->deleteLater();
  TTreeNode* node = FNode;
  FNode = nullptr;
  if (!node) return;
  FTree->setFocus();
  if (OnDone) OnDone(node, text, accept);
}

bool TkvTreeNodeTextEditor::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (FEditorObject && watched == FEditorObject.data()) {
    if (type == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        Finish(key != Qt::Key_Escape);
        return true;
      }
    } else if (type == QEvent::FocusOut) {
      // on the next turn: a focus lost because the tree is going away ends nothing (this
      // object goes with the tree and the call with it)
      QTimer::singleShot(0, this, [this] { Finish(true); });
    }
    return false;
  }
  if (watched == FTreeObject && (type == QEvent::ShortcutOverride || type == QEvent::KeyPress) &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_F2) {
    // in the tree F2 edits the node rather than running a shortcut of the frame
    if (type == QEvent::ShortcutOverride)
      event->accept();
    else
      Start();
    return true;
  }
  if (FViewport && watched == FViewport) {
    // a click on the node already selected edits it once the double-click time passed
    if (type == QEvent::MouseButtonPress) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      TTreeNode* node = FTree->GetNodeAt(mouse->position().toPoint());
      FClickOnSelected = mouse->button() == Qt::LeftButton && node && node == FTree->Selected();
    } else if (type == QEvent::MouseButtonDblClick || type == QEvent::DragEnter) {
      // a double click or a drag is no edit, also when the first click armed one
      FClickOnSelected = false;
      ++FClicks;
    } else if (type == QEvent::MouseButtonRelease && FClickOnSelected) {
      FClickOnSelected = false;
      TTreeNode* node = FTree->Selected();
      const int click = ++FClicks;
      QTimer::singleShot(QApplication::doubleClickInterval(), this, [this, node, click] {
        if (click == FClicks && FTree->Selected() == node) Start();
      });
    }
  }
  return false;
}
