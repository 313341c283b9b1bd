#pragma once
// In-place editing of a node's text in a data-bound tree (whose node model has no
// editing of its own): a line editor over the node, opened by F2 on the tree or by a
// click on the node already selected. Enter and leaving the editor save, Esc cancels.
// A rebuild of the nodes while the editor is open drops the edit.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QLineEdit;
class TTreeNode;
class T_kv_DBTreeView;

class TkvTreeNodeTextEditor : public QObject {
  Q_OBJECT
public:
  explicit TkvTreeNodeTextEditor(T_kv_DBTreeView* tree);
  ~TkvTreeNodeTextEditor() override;

  // Whether the node's text may be edited; none: every node.
  std::function<bool(TTreeNode* node)> CanEdit;
  // The edit closed on a node still in the tree; accepted false for Esc.
  std::function<void(TTreeNode* node, const QString& text, bool accepted)> OnDone;

  // Opens the editor on the selected node; false when there is none, it may not be
  // edited or an edit is open already.
  bool Start();
  void Finish(bool accept);
  QLineEdit* Editor() const { return FEditor; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  T_kv_DBTreeView* FTree;
  // compared in the filter, which also sees the events of a tree being destroyed
  QObject* FTreeObject;
  QPointer<QWidget> FViewport;
  QPointer<QLineEdit> FEditor;
  // The same editor as a plain object: the filter also sees the events of an editor being
  // destroyed, which is no longer a line edit then.
  QPointer<QObject> FEditorObject;
  TTreeNode* FNode = nullptr;
  bool FClickOnSelected = false;
  int FClicks = 0;
};
