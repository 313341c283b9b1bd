#pragma once
// The label editors of the knowledge base: the labels tree (drag a label under another,
// rename in place), the editor of one tree link with its cycle check, the flat label
// list with its one-field editor, and the labels that own one entry.

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTreeView>

#include "ui/kv_dbtreenode.h"
#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_fr_objectedititem.h"
#include "ui/kv_fr_tree.h"

class QCheckBox;
class QLineEdit;
class QSplitter;
class QTimer;
class TFr_kv_Edit;
class TkvTreeNodeTextEditor;
class TkvErrorList;
class T_kv_LabelLink;
class T_kv_OwnerLabel;
class T_kv_OwnerLabelTable;

// A node of the labels tree; its row is one T_kv_LabelLink.
class TLabelLinkNode : public T_kv_DBTreeNode {
public:
  using T_kv_DBTreeNode::T_kv_DBTreeNode;
  T_kv_LabelLink* Link() const;
};

class TFr_kv_KnowledgeBaseLabelsTreeView : public TFr_kv_DBTreeControl {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_KnowledgeBaseLabelsTreeView(QWidget* parent = nullptr);
  ~TFr_kv_KnowledgeBaseLabelsTreeView() override;

  static inline const QString MoveCaption = QStringLiteral("Перемещение метки");
  static inline const QString MoveQuestion = QStringLiteral("Вы уверенны, что хотите переместить метку '%s' в метку '%s'");
  static inline const QString MoveError = QStringLiteral("Ошибка перемещения метки.\r\n");
  static inline const QString RenameCaption = QStringLiteral("Переименование метки");
  static inline const QString RenameQuestion = QStringLiteral("Вы уверенны, что хотите переименовать метку '%s' в '%s'");
  static inline const QString RenameError = QStringLiteral("Ошибка переименования метки.\r\n");

  QTimer* ExpandDargTimer = nullptr;

  // The node under a point of the tree's viewport onto which the selected node may be
  // dropped (none when it may not).
  bool CanDropOn(const QPoint& pos, TTreeNode** target = nullptr) const;
  TLabelLinkNode* NodeAt(const QPoint& pos) const;
  TLabelLinkNode* SelectedNode() const;
  // The link of the selected node (a pseudo one for "Показать всё" and "Без метки").
  T_kv_LabelLink* SelectedLink() const;

  void TreeDragOver(QObject* source, const QPoint& pos, bool& accept);
  void TreeDragDrop(QObject* source, const QPoint& pos);
  void ExpandDargTimerTimer();
  bool CanEditLabelName(TTreeNode* node) const;
  void CancelLabelNameEdit(TTreeNode* node);
  // The node's text after the edit; raises when the label could not be written.
  void SaveLabelName(TTreeNode* node, const QString& text);
  void LinkAdded(TkvDBItem* item);

  // In-place editing of the selected node's text (F2, or a click on the selected node).
  bool StartLabelEdit();
  QLineEdit* LabelEditor() const;
  TTreeNode* ExpandNode() const { return FExpandNode; }

Q_SIGNALS:
  // The selected node changed (none: nothing selected).
  void NodeChanged(T_kv_LabelLink* link);

private:
  TkvTreeNodeTextEditor* FNodeEditor = nullptr;
  TTreeNode* FExpandNode = nullptr;
  QPoint FDragPos;
};

class TFr_kv_KnowledgeBaseLabelTableView : public TFr_kv_DataBaseTableView {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_KnowledgeBaseLabelTableView(QWidget* parent = nullptr);
  void LoadItemData(TkvDBItem* item, TGridItemStrings* cells) override;
};

class TFr_kv_KnowledgeBaseLabelEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_KnowledgeBaseLabelEdit(QWidget* parent = nullptr);
  TFr_kv_Edit* LabelName = nullptr;
  void LoadFromItem() override;
  bool SaveToItem() override;
  void ReadOnlyChanged() override;
};

class TFr_kv_KnowledgeLabelLinkEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_KnowledgeLabelLinkEdit(QWidget* parent = nullptr);
  ~TFr_kv_KnowledgeLabelLinkEdit() override;

  static inline const QString SelfLink = QStringLiteral("Попытка создать связь на самого себя");
  static inline const QString CycleLink = QStringLiteral("Попытка создать зацикленную связь");

  QCheckBox* TopLevelLink = nullptr;
  TFr_kv_KnowledgeBaseLabelTableView* ParentLabels = nullptr;
  QSplitter* Splitter = nullptr;
  TFr_kv_KnowledgeBaseLabelTableView* Labels = nullptr;
  // The parent list's share of the width of both lists.
  double ParentShare() const { return FShare; }

  void LoadFromItem() override;
  bool SaveToItem() override;
  bool CheckErrors(TkvErrorList* errorList) override;
  void ReadOnlyChanged() override {}
  void SplitterMoved();
  void ResizeTables();
  void UpdateParentLinks();

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  int ListsWidth() const;
  double FShare = 0.5;
};

class TFr_kv_KnowledgeBaseOwnerLabelsTableView : public TFr_kv_DataBaseTableView {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_KnowledgeBaseOwnerLabelsTableView(QWidget* parent = nullptr);

  static inline const QString DeleteCaption = QStringLiteral("Удаление метки");
  static inline const QString DeleteQuestion =
      QStringLiteral("Вы уверенны, что хотите удалить метку %s из списка владеющих меток %s");

  void ActAddItemExecute(TkvAction* sender);
  void ActEditItemExecute(TkvAction* sender);
  void ActViewItemExecute(TkvAction* sender);
  void ActDeleteItemExecute(TkvAction* sender);
  bool PickLabel(T_kv_OwnerLabel* label, bool readOnly);
  void LoadItemData(TkvDBItem* item, TGridItemStrings* cells) override;

private:
  T_kv_OwnerLabelTable* OwnerTable() const;
};

// The frame of the main menu's labels item: the label list, its table opened.
QWidget* MakeKnowledgeBaseLabelsPage(QWidget* tab);
