#pragma once
// A tree view that follows a table through its data link: a node per row, children under
// their parent row's node. The selected node is the link's current row. Nodes can be
// dragged under other nodes; the move is written back to the row (its reference) and,
// when the table saves moves, to the database.
//
// Qt keeps a widget's contents without a native window, but the nodes are still built
// only once the view has been created (first shown, or HandleNeeded): until then the
// link ignores the table, and the creation fills it. Dragging is off until the owner
// turns it on (setDragEnabled), as with a manual drag mode.

#include <QPoint>
#include <QPointer>
#include <QTreeView>

#include <cstdint>
#include <functional>

#include "ui/kv_dbtreemodel.h"

class QTimer;
class TkvDBItem;
class T_kv_TreeViewDataLink;

// Move options (a set of bits).
enum TkvMoveOption : uint32_t {
  moAllowRootDrop = 1u << 0,     // a node may be dropped on empty space (becomes top-level)
  moConfirmMove = 1u << 1,       // ask before a move
  moSaveMovedItem = 1u << 2,     // write a moved row to the database
  moSaveInMemoryTable = 1u << 3  // write also when the table is memory-only
};
using TkvMoveOptions = uint32_t;

class T_kv_DBTreeView : public QTreeView {
  Q_OBJECT
public:
  static constexpr int ExpandDelay = 800;  // ms a drag waits over a collapsed node

  using TNodeEvent = std::function<void(T_kv_DBTreeView* sender, TTreeNode* node)>;
  using TCanMoveEvent = std::function<void(T_kv_DBTreeView* sender, TkvDBItem* item, TkvDBItem* target, bool& allow)>;
  using TDragOverEvent = std::function<void(T_kv_DBTreeView* sender, QObject* source, const QPoint& pos, bool& accept)>;
  using TDragDropEvent = std::function<void(T_kv_DBTreeView* sender, QObject* source, const QPoint& pos)>;

  explicit T_kv_DBTreeView(QWidget* parent = nullptr);
  ~T_kv_DBTreeView() override;

  TTreeNodes* Items() const { return FItems; }
  T_kv_TreeViewDataLink* DataLink() const { return FDataLink; }
  // Node and state pictures (not owned); owners set the indices in OnUpdateNodeState.
  TkvImageList* Images() const { return FItems->Images(); }
  void SetImages(TkvImageList* images) { FItems->SetImages(images); }
  TkvImageList* StateImages() const { return FItems->StateImages(); }
  void SetStateImages(TkvImageList* images) { FItems->SetStateImages(images); }
  TkvMoveOptions MoveOptions() const { return FMoveOptions; }
  void SetMoveOptions(TkvMoveOptions value) { FMoveOptions = value; }
  // The nodes the tree makes for rows (T_kv_DBTreeNode).
  const TTreeNodeClass& NodeClass() const { return FItems->NodeClass; }
  void SetNodeClass(TTreeNodeClass value) { FItems->NodeClass = std::move(value); }

  TTreeNode* Selected() const;
  void SetSelected(TTreeNode* node);
  // The node under a point of the viewport; none on empty space.
  TTreeNode* GetNodeAt(const QPoint& pos) const;

  // The view has its window: the link builds nodes.
  bool HandleAllocated() const { return FHandleAllocated; }
  // Creates the window now (without showing the view).
  void HandleNeeded();

  // Deferred (and with a window): once, later, on the main thread; else at once.
  void RefreshTable(bool deferred);
  bool RefreshPosted() const { return FRefreshPosted; }

  // The expand timer (none before the first drag over a collapsed node).
  QTimer* ExpandTimer() const { return FExpandTimer; }
  TTreeNode* ExpandNode() const { return FExpandNode; }

  // The drag-and-drop steps as a drag runs them (viewport coordinates).
  virtual void DragOver(QObject* source, const QPoint& pos, bool& accept);
  virtual void DragDrop(QObject* source, const QPoint& pos);
  virtual void DoEndDrag();
  virtual void CanMove(TkvDBItem* item, TkvDBItem* target, bool& allow);

  TNodeEvent OnChange;
  TCanMoveEvent OnCanMove;
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;

protected:
  // The selection changed to `node` (none when nothing is selected).
  virtual void Change(TTreeNode* node);
  virtual void CreateWnd();

  void showEvent(QShowEvent* event) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
  void mousePressEvent(QMouseEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  void StartExpandTimer(TTreeNode* node);
  void StopExpandTimer();
  void ExpandTimerTick();
  QObject* DragSource(const QDropEvent* event) const;
  void AcceptDrag(QDragMoveEvent* event);

  TTreeNodes* FItems;
  T_kv_TreeViewDataLink* FDataLink = nullptr;
  TkvMoveOptions FMoveOptions = moConfirmMove | moSaveMovedItem;
  QTimer* FExpandTimer = nullptr;
  TTreeNode* FExpandNode = nullptr;
  QPoint FDragPos;
  TTreeNode* FLastChanged = nullptr;
  bool FHandleAllocated = false;
  bool FRefreshPosted = false;
};
