#pragma once
// The shared-properties editor: the selected objects with their children, the properties
// of the one chosen there, and the drawing's shared properties by group. Properties are
// dragged into groups, groups and shared properties renamed in place, items deleted and
// an entry relinked to another object. Changes act on the list at once; nothing is
// recorded for undo.
//
// The object tree keeps weak references: an object destroyed while listed loses its node
// before anything touches it.

#include "graphics/engine/kv_weakref.h"
#include "graphics/objects/gui/kv_fr_graphicselectionclient.h"
#include "ui/kv_form.h"

#include <QTreeWidget>

#include <memory>
#include <unordered_set>

class QAction;
class QToolBar;
class TkvPropertySet;
class TkvSharedPropList;
class TFr_kv_SharedPropsEdit;

// Node kinds of the property trees (the node's state index).
enum TkvSharedNodeKind { snkGroup = 0, snkProperty = 1, snkEntry = 2 };

// A tree that hands its drags and drops to the editor.
class TkvSharedPropTree : public QTreeWidget {
public:
  TkvSharedPropTree(TFr_kv_SharedPropsEdit* editor, QWidget* parent);

protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  TFr_kv_SharedPropsEdit* FEditor;
};

class TFr_kv_SharedPropsEdit : public TFr_kv_GraphicSelectionClient {
public:
  explicit TFr_kv_SharedPropsEdit(QWidget* parent = nullptr);
  ~TFr_kv_SharedPropsEdit() override;

  QTreeWidget* GraphicTree = nullptr;
  QTreeWidget* SelectedObjProps = nullptr;
  TkvSharedPropTree* SharedPropTree = nullptr;
  QToolBar* PropSetToolBar = nullptr;
  QAction* ActAddGroup = nullptr;
  QAction* ActDeleteSelectedItems = nullptr;
  QAction* ActAddProperties = nullptr;
  QAction* ActChangePropGraphic = nullptr;

  TkvSharedPropList* GetSharedProps() const { return FSharedProps; }
  void SetSharedPropList(TkvSharedPropList* list);
  void ReloadAll();
  TkvPropertySet* GetObjectProperties() const { return FObjectProperties.get(); }
  // The object of GraphicTree's current node, null when none or gone.
  TkvGraphicObject* GetSelectedObject() const;
  static TkvGraphicObject* NodeObject(const QTreeWidgetItem* node);
  static int NodeKind(const QTreeWidgetItem* node);
  static void* NodeData(const QTreeWidgetItem* node);
  // The first node whose data is the item, in the tree's order.
  static QTreeWidgetItem* FindNode(QTreeWidget* tree, const void* data);
  void FillPropertyTree();
  void FillSharedTree();
  void UpdateActions();

  // Drag and drop: checkOnly answers whether anything could be dropped.
  bool DropProperties(QTreeWidgetItem* target, bool checkOnly);
  bool CanMoveNodes(QTreeWidgetItem* target) const;
  void MoveNodes(QTreeWidgetItem* target);

  void ActAddGroupExecute();
  void ActDeleteSelectedItemsExecute();
  void ActAddPropertiesExecute();
  void ActChangePropGraphicExecute();

  void DoObjectSelected(TkvGraphicObject* object) override;
  void DoSelectionCleared() override;
  void DoObjectDeselected(TkvGraphicObject* object) override;

private:
  QTreeWidgetItem* AddObjectNode(QTreeWidgetItem* parent, TkvGraphicObject* object);
  void GraphicTreeChange();
  void SharedPropTreeEdited(QTreeWidgetItem* node, int column);
  void DeleteNode(QTreeWidgetItem* node, std::vector<QTreeWidgetItem*>& work);
  // Drops the nodes of objects destroyed since they were listed.
  void DropDeadObjectNodes();

  TkvSharedPropList* FSharedProps = nullptr;
  std::unique_ptr<TkvPropertySet> FObjectProperties;
  TkvWeakRef<TkvGraphicObject> FPropertiesOf;
  bool FFilling = false;
  bool FRemovingNodes = false;
  // the objects of the top nodes, for the membership test of each selection notice
  std::unordered_set<const TkvGraphicObject*> FTopObjects;
};

// The tool window that holds the editor; it stays on top of its owner.
class TF_kv_SharedPropsForm : public T_kv_Form {
public:
  explicit TF_kv_SharedPropsForm(QWidget* parent = nullptr);
  TFr_kv_SharedPropsEdit* Editor() const { return FEditor; }
  void ShowEditor();

protected:
  // The placement is kept under the class name.
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  TFr_kv_SharedPropsEdit* FEditor;
};
