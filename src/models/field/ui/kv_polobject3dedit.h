#pragma once
// The object 3D geometry editor: a modal window in which the user refines a drawing
// object's solid by a script of geometry commands without typing it. The solid is shown in
// a 3D view with the building faintly behind it; its vertices, faces and edges are listed
// in a tree; seven actions turn a tree selection and a few numbers into one command line;
// the list of lines can be edited and cut back, and the solid is rebuilt after each change.

#include "graphics/objects/gui/kv_fr_mapview.h"
#include "graphics/engine/kv_map.h"
#include "graphics/objects/solids/kv_script3d.h"
#include "models/field/ui/kv_modeller3dcommands.h"
#include "ui/kv_dialoghelpers.h"

#include <QString>
#include <QTreeWidgetItem>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QGroupBox;
class QLabel;
class QListWidget;
class QSplitter;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class TkvMdlFace;
class TkvMdlNodeBatch;
class TkvMdlVertex;
class TkvObject3dModel;
class TkvPolDBGItem;
class TkvPolFreeVolume;
class TkvPolSceneView3D;
class TkvPolSolidObject;
class TkvScene;
class Tfr_kv_PolObject3dEdit;

// The editor's drawing: the backdrop first (faint), then its own children.
class TkvObj3dEditorMap : public TkvMap {
public:
  explicit TkvObj3dEditorMap(Tfr_kv_PolObject3dEdit* frame) : FFrame(frame) {}

  QString ClassName() const override { return QStringLiteral("TkvObj3dEditorMap"); }
  Tfr_kv_PolObject3dEdit* GetFrame() const { return FFrame; }

  static constexpr float BackdropOpacity = 0.2f;

  void DrawChildren(TkvScene* scene, bool force) override;

private:
  Tfr_kv_PolObject3dEdit* FFrame;
};

// One node of the geometry tree.
class TkvMdlTreeNode : public QTreeWidgetItem {
public:
  enum TKind : qint32 {
    nkNone = 0,
    nkVertexGroup = 1,
    nkEdgeGroup = 2,
    nkFaceGroup = 3,
    nkVertex = 4,
    nkEdge = 5,
    nkFace = 6,
    nkX = 7,
    nkY = 8,
    nkZ = 9,
  };
  static constexpr int NodeType = QTreeWidgetItem::UserType + 183;
  using TDrawHandler = std::function<void(TkvScene* scene, const TkvMdlTreeNode* node)>;

  explicit TkvMdlTreeNode(const QString& text) : QTreeWidgetItem(QStringList{text}, NodeType) {}

  qint32 Kind = nkNone;
  qint32 Number = -1;
  TkvMdlFace* Face = nullptr;
  TkvMdlVertex* Vertex = nullptr;
  TkvMdlVertex* SecondVertex = nullptr;
  TDrawHandler DrawHandler;
  // False while the children are still to be made (on the first expansion or walk): a
  // solid of thousands of vertices would otherwise make a row for every coordinate at once.
  bool Populated = true;
  void Defer() {
    Populated = false;
    setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  }

  // The fields after the base's.
  void Assign(const TkvMdlTreeNode& other);
  TkvMdlTreeNode* ParentNode() const { return static_cast<TkvMdlTreeNode*>(parent()); }
  TkvMdlTreeNode* ChildNode(int index) const { return static_cast<TkvMdlTreeNode*>(child(index)); }
};

// The path of one selected node: the kind of its root, then per level below the root the
// node's kind, number and position among its siblings.
class TkvMdlTreeViewHelper;

struct TkvMdlTreeBranch {
  struct TStep {
    qint32 Kind;
    qint32 Number;
    int Position;
  };
  qint32 RootKind = 0;
  std::vector<TStep> Steps;

  static TkvMdlTreeBranch Of(const TkvMdlTreeNode* node);
  // The node the path leads to, or the last one matched; null when the root is gone.
  TkvMdlTreeNode* Find(TkvMdlTreeViewHelper* helper) const;
};

using TkvMdlTreeSnapShot = std::vector<TkvMdlTreeBranch>;

// The tree view and its two roots.
class TkvMdlTreeViewHelper {
public:
  TkvMdlTreeViewHelper(QTreeWidget* tree, Tfr_kv_PolObject3dEdit* frame) : Tree(tree), Frame(frame) {}

  QTreeWidget* Tree;
  Tfr_kv_PolObject3dEdit* Frame;
  TkvMdlTreeNode* VertexRoot = nullptr;
  TkvMdlTreeNode* FaceRoot = nullptr;

  // The nodes' paths, in the order given (the order of selection).
  static TkvMdlTreeSnapShot TakeSnapShot(const std::vector<TkvMdlTreeNode*>& nodes);
  // Selects the nodes the paths still reach; returns them in the paths' order.
  std::vector<TkvMdlTreeNode*> RestoreSnapShot(const TkvMdlTreeSnapShot& shot);
  void Clear();
  // Makes the node's children when they are still to be made.
  void EnsureChildren(TkvMdlTreeNode* node);
};

class Tfr_kv_PolObject3dEdit : public Tfr_kv_MapView {
public:
  // The posted message that ends the running modeller command.
  static constexpr int MsgEndCommand = 5025;
  // A script of this many lines or more replays under the wait form (about a second's work).
  static constexpr int LongScriptLines = 20000;

  explicit Tfr_kv_PolObject3dEdit(QWidget* parent = nullptr);
  ~Tfr_kv_PolObject3dEdit() override;

  // Published components
  QWidget* ObjectPanel = nullptr;
  QLabel* LabelObjectName = nullptr;
  QToolBar* ScriptToolBar = nullptr;
  QTabWidget* Pages = nullptr;
  QWidget* PageGeometry = nullptr;
  QWidget* PageCommands = nullptr;
  QGroupBox* GroupGeometry = nullptr;
  QTreeWidget* TreeView = nullptr;
  QToolBar* CommandsToolBar = nullptr;
  QGroupBox* GroupCommands = nullptr;
  QListWidget* Commands = nullptr;
  QSplitter* Splitter = nullptr;

  QAction* ActVertexMove = nullptr;
  QAction* ActMoveEdge = nullptr;
  QAction* ActMoveFace = nullptr;
  QAction* ActAddNewVertex = nullptr;
  QAction* AddNewFace = nullptr;
  QAction* ActSplitEdge = nullptr;
  QAction* ActSplitFace = nullptr;
  QAction* ActEditCommandParams = nullptr;
  QAction* ActDeleteCommand = nullptr;
  std::vector<QAction*> ScriptActions() const;

  TkvPolDBGItem* GetObject() const { return FObject; }
  void SetObject(TkvPolDBGItem* object);
  TkvPolFreeVolume* GetBackdrop() const { return FBackdrop; }
  void SetBackdrop(TkvPolFreeVolume* backdrop) { FBackdrop = backdrop; }
  TkvObj3dEditorMap* GetEditorMap() const { return FEditorMap; }
  TkvPolSolidObject* GetSolid() const { return FSolid; }
  TkvPolSceneView3D* GetSceneView() const { return FSceneView; }
  TkvMdlTreeViewHelper* GetTreeHelper() const { return FTreeHelper.get(); }
  // The solid's engine model.
  TkvObject3dModel* GetModel() const;
  bool IsDestroying() const { return FDestroying; }
  // Posts the message that ends the command once the current event is over.
  void PostEndCommand(TkvModeller3DCommand* command);

  void SaveToObject();
  void AddCommands(const QString& text);
  // The list's lines joined by line breaks.
  QString CommandListText() const;
  // Raises the engine's message for a line it refuses; the tree shows what was built.
  void Rebuild();
  void ApplyCommands();
  // Replays a script of so many lines, a long one on the wait form's thread with its progress.
  void RunLongScript(int lines, const TkvScriptReplay& replay);
  void BuildTree(TkvObject3dModel* model);
  // The children of a node made on demand (TkvMdlTreeNode::Populated).
  void PopulateNode(TkvMdlTreeNode* node);
  void DrawOverlay(TkvScene* scene);

  // Queries on the tree selection.
  std::vector<TkvMdlVertex*> SelectedVertices() const;
  // The selected node chosen last of those inside an edge / inside a face.
  TkvMdlTreeNode* SelectedEdgeNode() const;
  TkvMdlTreeNode* SelectedFaceNode() const;
  static TkvMdlTreeNode* FaceNodeOf(const TkvMdlTreeNode* node);
  static int EdgeOfNode(const TkvMdlTreeNode* node);
  // The vertex a vertex node or one of its X/Y/Z children stands for.
  static TkvMdlVertex* VertexOfNode(const TkvMdlTreeNode* node);
  int FaceIndex(const TkvMdlFace* face) const;

  // The command texts of the Part's table; see TkvModellerTextBuilder.
  static bool VertexMoveText(Tfr_kv_PolObject3dEdit* frame, TkvModeller3DCommand* command, bool validate, QString& text);
  static bool EdgeMoveText(Tfr_kv_PolObject3dEdit* frame, TkvModeller3DCommand* command, bool validate, QString& text);
  static bool FaceMoveText(Tfr_kv_PolObject3dEdit* frame, TkvModeller3DCommand* command, bool validate, QString& text);
  static bool AddVertexText(Tfr_kv_PolObject3dEdit* frame, TkvModeller3DCommand* command, bool validate, QString& text);
  static bool SplitEdgeText(Tfr_kv_PolObject3dEdit* frame, TkvModeller3DCommand* command, bool validate, QString& text);
  // "РазрезатьГрань" of the selection; false (and an empty text) when it does not fit.
  bool SplitFaceText(QString& text) const;

  void ActionListCommandsUpdate();
  void UpdateActionsEnabled();
  void UpdateActions() override;

  void ActVertexMoveExecute();
  void ActMoveEdgeExecute();
  void ActMoveFaceExecute();
  void ActAddNewVertexExecute();
  void AddNewFaceExecute();
  void ActSplitEdgeExecute();
  void ActSplitFaceExecute();
  void ActEditCommandParamsExecute();
  void ActDeleteCommandExecute();
  void TreeViewChange();

protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  class TEndCommandEvent;
  void BuildLayout();
  QAction* AddScriptAction(const char* name, const QString& caption, const QString& instruction,
                           void (Tfr_kv_PolObject3dEdit::*execute)());
  TkvModeller3DCommand* RunningModellerCommand() const;
  // The X/Y/Z command with its caption and builder, made the view's command and started.
  void StartVertexPosCommand(const TkvModellerTextBuilder& builder, qint32 mode);
  void StartSplitEdgeCommand();
  void DrawSelection(TkvScene* scene);
  void AddVertexNode(TkvMdlNodeBatch& batch, const QString& head, qint32 number, TkvMdlVertex* vertex);

  TkvObj3dEditorMap* FEditorMap = nullptr;
  TkvPolDBGItem* FObject = nullptr;
  TkvPolSolidObject* FSolid = nullptr;
  TkvPolSceneView3D* FSceneView = nullptr;
  TkvPolFreeVolume* FBackdrop = nullptr;
  qint32 FTreeBusy = 0;
  // The selected nodes in the order the user chose them (the tree keeps only row order).
  std::vector<TkvMdlTreeNode*> FSelectionOrder;
  void TrackSelectionOrder();
  // The list's text as it was read from the object: an unchanged list is not written back.
  QString FLoadedListText;
  std::unique_ptr<TkvMdlTreeViewHelper> FTreeHelper;
  bool FDestroying = false;
  bool FTreeShown = false;
};

class TkvPolObject3dEditDialog : public TkvCustomDialog {
public:
  explicit TkvPolObject3dEditDialog(QObject* owner = nullptr);

  static constexpr double ScreenShare = 0.75;

  Tfr_kv_PolObject3dEdit* GetFrame() const { return FFrame; }

protected:
  void DoApply() override;

private:
  Tfr_kv_PolObject3dEdit* FFrame;
};

// Nothing for a null object. The object's command text changes only on Yes.
void EditObject3D(TkvPolDBGItem* object, TkvPolFreeVolume* backdrop);
