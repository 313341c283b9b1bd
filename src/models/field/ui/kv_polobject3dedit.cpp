/*
 * Edits the solid of a field-model object through a list of script lines: a line is added, altered
 * or deleted, and the solid is then rebuilt from the whole list. Rebuild feeds the list and the
 * running command's pending text to the mesh, remakes the tree of vertices and faces, and restores
 * the selection. The script actions read that selection from FSelectionOrder, and static text
 * builders turn it into script lines. Tree nodes hold bare pointers into the model, so the tree
 * has to be remade with it. The object's stored script changes only in SaveToObject, which the
 * dialog calls on apply.
 */
#include "models/field/ui/kv_polobject3dedit.h"

#include "graphics/engine/gui/kv_scenewindow.h"
#include "graphics/engine/kv_geometryutils.h"
#include "graphics/engine/kv_gformat.h"
#include "graphics/engine/kv_graphicupdatescope.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_scenecursor.h"
#include "graphics/engine/kv_sceneselection.h"
#include "graphics/engine/kv_weakref.h"
#include "graphics/objects/gui/kv_fr_obj3deditsplitedge.h"
#include "graphics/objects/gui/kv_fr_vertexedit3d.h"
#include "graphics/objects/solids/kv_model3d.h"
#include "graphics/objects/solids/kv_script3d.h"
#include "models/field/calc/kv_polfreevolume.h"
#include "models/field/drawing/kv_politems.h"
#include "models/field/drawing/kv_polsolid.h"
#include "models/field/modeller/kv_polcuts.h"
#include "models/field/ui/kv_polsceneview3d.h"
#include "platform/sysutils.h"
#include "ui/kv_f_inputquery.h"
#include "ui/kv_f_load.h"
#include "ui/kv_f_standarddialog.h"
#include "ui/kv_msgbox.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace kv_polobject3dedit_impl {

const QString kSelectVertices = QStringLiteral("Выберите одну или несколько вершин.");
const QString kSelectEdge = QStringLiteral("Выберите ребро грани.");
const QString kSelectFace = QStringLiteral("Выберите грань.");
const QString kSelectSplitVertices = QStringLiteral("Выберите две вершины одной грани.");
const QString kEnterDistance = QStringLiteral("Введите расстояние.");
const QString kOffsetCaption = QStringLiteral("Введите смещение");
const QString kSplitEdgeCaption = QStringLiteral("Разрезать ребро");
// Used for joining only; SetObject and AddCommands also accept a lone CR or LF when they split a
// text.
const QString kLineBreak = QStringLiteral("\r\n");
const QString kScriptWaitCaption = QStringLiteral("Построение 3D объекта по скрипту");

// Offsets below the position tolerance are written as 0.
double Component(double value) { return std::fabs(value) < 1e-6 ? 0.0 : value; }

// Used for numbers that go into the script. Coordinate rounds to 4 places and serves the tree
// labels, so a label is not an exact source for a script value.
QString Real(double value) { return KvgFloatToStr(value); }

QString Coordinate(double value) { return KvgFloatToStrRounded(value, 4); }

// The offset typed into the X/Y/Z panel; false when a text is no number (raised with validate).
bool ReadOffset(TkvModeller3DCommand* command, bool validate, TPoint3& offset) {
  auto* panel = dynamic_cast<TFr_kv_VertexEdit3d*>(command->GetPanel());
  if (!panel) return false;
  if (!ReadVertex(panel, offset, validate)) return false;
  // IsZero compares with == and relies on this rounding. An offset of (0.0000004, 0, 0) becomes a
  // plain zero and is treated as no move at all.
  offset = TPoint3(Component(offset.X), Component(offset.Y), Component(offset.Z));
  return true;
}

QString OffsetText(const TPoint3& d) {
  return Real(d.X) + QStringLiteral(", ") + Real(d.Y) + QStringLiteral(", ") + Real(d.Z);
}

bool IsZero(const TPoint3& d) { return d.X == 0 && d.Y == 0 && d.Z == 0; }

// False (or the message raised, with validate) when the condition does not hold.
bool Require(bool condition, bool validate, const QString& message) {
  if (condition) return true;
  if (validate) throw Exception(message);
  return false;
}

// --- highlights

void DrawVertexHighlight(TkvScene* scene, const TkvMdlTreeNode* node) {
  if (!node->Vertex) return;
  scene->SetBlending(false);
  scene->SetPointSize(8);
  scene->SetPenColorAlpha(0xFFFFFF, 230);
  scene->BeginPrimitive(0);
  const TPoint3 p = node->Vertex->GetPoint();
  scene->Vertex3DV(&p);
  scene->EndPrimitive();
}

void DrawFaceHighlight(TkvScene* scene, const TkvMdlTreeNode* node) {
  if (!node->Face) return;
  scene->SetLineWidth(3);
  scene->SetLineStipple(0x3333, 1);
  scene->SetPenColorOpaque(0xFF0000);
  scene->BeginPrimitive(2);
  for (TkvMdlVertex* v : node->Face->Vertices.Items()) {
    const TPoint3 p = v->GetPoint();
    scene->Vertex3DV(&p);
  }
  scene->EndPrimitive();
  // The dash pattern and the width are scene state, so they are put back for whatever is drawn
  // next.
  scene->SetLineStipple(0xFFFF, 1);
  scene->SetLineWidth(1);
}

void DrawEdgeHighlight(TkvScene* scene, const TkvMdlTreeNode* node) {
  if (!node->Vertex || !node->SecondVertex) return;
  scene->SetLineWidth(3);
  scene->SetLineStipple(0xFFFF, 1);
  scene->SetPenColorOpaque(0x00FF00);
  scene->BeginPrimitive(1);
  const TPoint3 a = node->Vertex->GetPoint(), b = node->SecondVertex->GetPoint();
  scene->Vertex3DV(&a);
  scene->Vertex3DV(&b);
  scene->EndPrimitive();
  scene->SetLineWidth(1);
}

}  // namespace kv_polobject3dedit_impl

// Nodes made in one go and handed to their parent at once (much faster than one by one).
class TkvMdlNodeBatch {
public:
  // The node belongs to no tree until MoveTo hands it to a parent. The batch does not free what it
  // holds, so a filled batch has to reach MoveTo.
  TkvMdlTreeNode* Add(const QString& text, qint32 kind, qint32 number) {
    auto* node = new TkvMdlTreeNode(text);
    node->Kind = kind;
    node->Number = number;
    FItems.append(node);
    return node;
  }
  void MoveTo(QTreeWidgetItem* parent) {
    parent->addChildren(FItems);
    FItems.clear();
  }

private:
  QList<QTreeWidgetItem*> FItems;
};

using namespace kv_polobject3dedit_impl;

// --- TkvObj3dEditorMap

void TkvObj3dEditorMap::DrawChildren(TkvScene* scene, bool force) {
  // The backdrop is borrowed for one draw. The guard puts its own opacity back even when
  // DrawObject raises, and its scope ends before the map's children are drawn.
  if (TkvPolFreeVolume* backdrop = FFrame ? FFrame->GetBackdrop() : nullptr) {
    struct TRestore {
      TkvPolFreeVolume* Backdrop;
      float Opacity;
      ~TRestore() { Backdrop->SetOpacity(Opacity); }
    } restore{backdrop, backdrop->GetOpacity()};
    backdrop->SetOpacity(BackdropOpacity);
    backdrop->DrawObject(scene, force, false);
  }
  TkvMap::DrawChildren(scene, force);
}

// --- TkvMdlTreeNode

void TkvMdlTreeNode::Assign(const TkvMdlTreeNode& other) {
  // The item's texts and flags are copied but not its children. The face and vertex pointers set
  // below are shared with the original, so the copy is good only as long as the model they point
  // into.
  QTreeWidgetItem::operator=(other);
  Kind = other.Kind;
  Number = other.Number;
  Face = other.Face;
  Vertex = other.Vertex;
  SecondVertex = other.SecondVertex;
  DrawHandler = other.DrawHandler;
  // the copy has no children of its own: made on demand when the original had or would have some
  if (!other.Populated || other.childCount() > 0)
    Defer();
  else
    Populated = true;
}

// --- TkvMdlTreeBranch

TkvMdlTreeBranch TkvMdlTreeBranch::Of(const TkvMdlTreeNode* node) {
  // Stores the way from the root down as kinds, numbers and positions, without node pointers, so
  // that it outlives a cleared tree. The second vertex of face 3 becomes the face group root and
  // the steps face 2, vertex group -1, vertex 1.
  TkvMdlTreeBranch branch;
  std::vector<const TkvMdlTreeNode*> path;
  for (const TkvMdlTreeNode* n = node; n; n = n->ParentNode()) path.push_back(n);
  if (path.empty()) return branch;
  branch.RootKind = path.back()->Kind;
  for (auto it = path.rbegin() + 1; it != path.rend(); ++it) {
    const TkvMdlTreeNode* n = *it;
    branch.Steps.push_back({n->Kind, n->Number, n->parent()->indexOfChild(const_cast<TkvMdlTreeNode*>(n))});
  }
  return branch;
}

TkvMdlTreeNode* TkvMdlTreeBranch::Find(TkvMdlTreeViewHelper* helper) const {
  QTreeWidget* tree = helper->Tree;
  TkvMdlTreeNode* node = nullptr;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    auto* root = static_cast<TkvMdlTreeNode*>(tree->topLevelItem(i));
    if (root->Kind == RootKind) {
      node = root;
      break;
    }
  }
  if (!node) return nullptr;
  for (const TStep& step : Steps) {
    // Rows are made on demand, so a level has to be filled before it can be searched.
    helper->EnsureChildren(node);
    TkvMdlTreeNode* next = nullptr;
    // The remembered position is tried first and saves a scan in a tree of the same shape. When
    // another node stands there, the loop below looks for the kind and number among the siblings.
    if (step.Position >= 0 && step.Position < node->childCount()) {
      TkvMdlTreeNode* at = node->ChildNode(step.Position);
      if (at->Kind == step.Kind && at->Number == step.Number) next = at;
    }
    for (int i = 0; !next && i < node->childCount(); ++i) {
      TkvMdlTreeNode* child = node->ChildNode(i);
      if (child->Kind == step.Kind && child->Number == step.Number) next = child;
    }
    // When a step no longer exists, the deepest node found so far is the answer. An edge that its
    // face has lost falls back to that face's edge group.
    if (!next) break;
    node = next;
  }
  return node;
}

// --- TkvMdlTreeViewHelper

TkvMdlTreeSnapShot TkvMdlTreeViewHelper::TakeSnapShot(const std::vector<TkvMdlTreeNode*>& nodes) {
  TkvMdlTreeSnapShot shot;
  for (const TkvMdlTreeNode* node : nodes) shot.push_back(TkvMdlTreeBranch::Of(node));
  return shot;
}

// The result keeps the order of the snapshot, because BuildTree takes it as the new selection
// order, where the last entry counts as the latest choice.
std::vector<TkvMdlTreeNode*> TkvMdlTreeViewHelper::RestoreSnapShot(const TkvMdlTreeSnapShot& shot) {
  std::vector<TkvMdlTreeNode*> restored;
  for (const TkvMdlTreeBranch& branch : shot)
    if (TkvMdlTreeNode* node = branch.Find(this)) {
      node->setSelected(true);
      // Two branches can end at the same ancestor once their own steps are gone, so a node is
      // listed once.
      if (std::find(restored.begin(), restored.end(), node) == restored.end()) restored.push_back(node);
      // the rows were made anew, closed: the selection is shown where it was
      for (QTreeWidgetItem* parent = node->parent(); parent; parent = parent->parent()) parent->setExpanded(true);
    }
  // the node chosen last is the current one again, as the user left it
  if (!restored.empty()) Tree->setCurrentItem(restored.back(), 0, QItemSelectionModel::NoUpdate);
  return restored;
}

void TkvMdlTreeViewHelper::EnsureChildren(TkvMdlTreeNode* node) {
  if (!node || node->Populated) return;
  // Marked before the call, so that a node for which PopulateNode adds nothing is not tried again
  // at each expansion. The indicator policy set afterwards removes the arrow from such a node.
  node->Populated = true;
  Frame->PopulateNode(node);
  node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void TkvMdlTreeViewHelper::Clear() {
  Tree->clear();
  // The tree owned both roots and has just deleted them. FSelectionOrder points at the same nodes
  // but is not reset here; SetObject, Rebuild and BuildTree clear it themselves.
  VertexRoot = nullptr;
  FaceRoot = nullptr;
}

// --- Tfr_kv_PolObject3dEdit

class Tfr_kv_PolObject3dEdit::TEndCommandEvent : public QEvent {
public:
  explicit TEndCommandEvent(TkvModeller3DCommand* command)
      : QEvent(QEvent::Type(Tfr_kv_PolObject3dEdit::MsgEndCommand)), Command(command) {}
  // Held weakly, because the command may be gone by the time the event is delivered.
  TkvWeakRef<TkvModeller3DCommand> Command;
};

Tfr_kv_PolObject3dEdit::Tfr_kv_PolObject3dEdit(QWidget* parent) : Tfr_kv_MapView(parent) {
  setObjectName(QStringLiteral("fr_kv_PolObject3dEdit"));
  BuildLayout();
  FEditorMap = KvNewGraphic<TkvObj3dEditorMap>(this);
  FSolid = KvNewGraphic<TkvPolSolidObject>(FEditorMap);
  FSolid->Mesh().UseModel = true;
  FSolid->SetParent(FEditorMap);
  SetMap(FEditorMap);
  TkvScene* scene = GetScene();
  FSceneView = new TkvPolSceneView3D(scene);
  scene->SetView(FSceneView);
  scene->SetBackgroundColor(0);
  if (scene->GetCursor()) scene->GetCursor()->SetVisible(false);
  if (scene->GetSelection()) scene->GetSelection()->SetEnabled(false);
  // culling tests the plan's visible area, which a perspective camera does not have
  scene->SetCulling(false);
  // the plan's ruler and axes mean nothing in a perspective view
  if (TkvGraphicObject* overlay = scene->GetOverlayRoot()) overlay->Clear();
  scene->SetOnDraw([this](TkvScene* sender) { DrawOverlay(sender); });
  GetSceneWindow()->SetWindowCursor(KvCursorDefault);
  Pages->setCurrentIndex(0);
  // Created after BuildLayout, which makes the TreeView it works on. The signal handlers connected
  // there use the helper only when they fire.
  FTreeHelper = std::make_unique<TkvMdlTreeViewHelper>(TreeView, this);
  UpdateActions();
}

Tfr_kv_PolObject3dEdit::~Tfr_kv_PolObject3dEdit() {
  FDestroying = true;
  // The order matters: the command ends while the scene, map and tree still exist, then the draw
  // callback that captures this is dropped. The tree goes before the map, since its nodes point
  // into the solid's model.
  EndCommand();
  GetScene()->SetOnDraw(nullptr);
  FTreeHelper->Clear();
  SetMap(nullptr);
  // the solid is the drawing's child and goes with it
  TkvGraphicObject::Free(FEditorMap);
  FEditorMap = nullptr;
  FSolid = nullptr;
  FTreeHelper.reset();
}

QAction* Tfr_kv_PolObject3dEdit::AddScriptAction(const char* name, const QString& caption, const QString& instruction,
                                                 void (Tfr_kv_PolObject3dEdit::*execute)()) {
  auto* action = new QAction(caption, this);
  action->setObjectName(QString::fromLatin1(name));
  action->setProperty("category", QStringLiteral("Скрипт"));
  const QString hint = caption + QStringLiteral("\n\n") + instruction;
  action->setToolTip(hint);
  action->setStatusTip(hint);
  // The slot runs inside RunShowingErrors because Qt does not support exceptions that leave a
  // slot, and the execute methods can raise on a refused script.
  connect(action, &QAction::triggered, this, [this, execute] { RunShowingErrors([this, execute] { (this->*execute)(); }); });
  return action;
}

void Tfr_kv_PolObject3dEdit::BuildLayout() {
  // Relies on the base class having installed a QVBoxLayout; the cast is not checked.
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  ObjectPanel = new QWidget(this);
  ObjectPanel->setObjectName(QStringLiteral("ObjectPanel"));
  auto* objectRow = new QHBoxLayout(ObjectPanel);
  objectRow->setContentsMargins(4, 4, 4, 4);
  auto* caption = new QLabel(QStringLiteral("Наименование объекта:"), ObjectPanel);
  caption->setObjectName(QStringLiteral("LabelObjectCaption"));
  LabelObjectName = new QLabel(QStringLiteral("Объект"), ObjectPanel);
  LabelObjectName->setObjectName(QStringLiteral("LabelObjectName"));
  QFont bold = LabelObjectName->font();
  bold.setBold(true);
  LabelObjectName->setFont(bold);
  objectRow->addWidget(caption);
  objectRow->addWidget(LabelObjectName, 1);
  layout->insertWidget(0, ObjectPanel);

  // the base's tool bar carries the script actions
  ScriptToolBar = ToolBar;
  ScriptToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  ActVertexMove = AddScriptAction("ActVertexMove", QStringLiteral("Сместить вершину"),
                                  QStringLiteral("Выберите одну или несколько вершин"), &Tfr_kv_PolObject3dEdit::ActVertexMoveExecute);
  ActMoveEdge = AddScriptAction("ActMoveEdge", QStringLiteral("Сместить ребро"), QStringLiteral("Требуется выбрать ребро грани"),
                                &Tfr_kv_PolObject3dEdit::ActMoveEdgeExecute);
  ActMoveFace = AddScriptAction("ActMoveFace", QStringLiteral("Сместить грань"), QStringLiteral("Необходимо выбрать грань"),
                                &Tfr_kv_PolObject3dEdit::ActMoveFaceExecute);
  ActAddNewVertex = AddScriptAction("ActAddNewVertex", QStringLiteral("Добавить  новую вершину"),
                                    QStringLiteral("Требуется выбрать ребро грани"), &Tfr_kv_PolObject3dEdit::ActAddNewVertexExecute);
  AddNewFace = AddScriptAction("AddNewFace", QStringLiteral("Добавить новую грань"),
                               QStringLiteral("Требуется выбрать ребро грани на основе которой будет создана новая грань"),
                               &Tfr_kv_PolObject3dEdit::AddNewFaceExecute);
  ActSplitEdge = AddScriptAction("ActSplitEdge", QStringLiteral("Разрезать ребро"), QStringLiteral("Необходимо выбрать ребро грани"),
                                 &Tfr_kv_PolObject3dEdit::ActSplitEdgeExecute);
  ActSplitFace = AddScriptAction("ActSplitFace", QStringLiteral("Разрезать грань"),
                                 QStringLiteral("Требуется выбрать две точки одной грани не лежащих на одном ребре"),
                                 &Tfr_kv_PolObject3dEdit::ActSplitFaceExecute);
  // its hint starts with the caption and a trailing blank
  const QString splitFaceHint = QStringLiteral("Разрезать грань \n\nТребуется выбрать две точки одной грани не лежащих на одном ребре");
  ActSplitFace->setToolTip(splitFaceHint);
  ActSplitFace->setStatusTip(splitFaceHint);
  ScriptToolBar->addActions({ActVertexMove, ActMoveEdge, ActMoveFace});
  ScriptToolBar->addSeparator();
  ScriptToolBar->addActions({ActAddNewVertex, AddNewFace});
  ScriptToolBar->addSeparator();
  ScriptToolBar->addActions({ActSplitEdge, ActSplitFace});

  // These two actions work on the command list rather than the tree. They are left out of
  // ScriptActions, and ActionListCommandsUpdate enables them from the list's own selection.
  ActEditCommandParams = new QAction(QStringLiteral("Редактировать параметры команды"), this);
  ActEditCommandParams->setObjectName(QStringLiteral("ActEditCommandParams"));
  ActEditCommandParams->setToolTip(ActEditCommandParams->text());
  connect(ActEditCommandParams, &QAction::triggered, this, [this] { RunShowingErrors([this] { ActEditCommandParamsExecute(); }); });
  ActDeleteCommand = new QAction(QStringLiteral("Удалить команду"), this);
  ActDeleteCommand->setObjectName(QStringLiteral("ActDeleteCommand"));
  ActDeleteCommand->setToolTip(ActDeleteCommand->text());
  connect(ActDeleteCommand, &QAction::triggered, this, [this] { RunShowingErrors([this] { ActDeleteCommandExecute(); }); });

  Pages = new QTabWidget(this);
  Pages->setObjectName(QStringLiteral("Pages"));
  PageGeometry = new QWidget(Pages);
  PageGeometry->setObjectName(QStringLiteral("PageGeometry"));
  auto* geometryLayout = new QVBoxLayout(PageGeometry);
  geometryLayout->setContentsMargins(2, 2, 2, 2);
  GroupGeometry = new QGroupBox(QStringLiteral("Геометрия объекта"), PageGeometry);
  GroupGeometry->setObjectName(QStringLiteral("GroupGeometry"));
  auto* treeLayout = new QVBoxLayout(GroupGeometry);
  treeLayout->setContentsMargins(2, 2, 2, 2);
  TreeView = new QTreeWidget(GroupGeometry);
  TreeView->setObjectName(QStringLiteral("TreeView"));
  TreeView->setHeaderHidden(true);
  // Several rows must be selectable at once: a vertex move takes any number of vertices, and
  // splitting a face needs exactly two.
  TreeView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeView->setIndentation(19);
  // Lets Qt skip measuring each row, which counts in a tree with many vertices.
  TreeView->setUniformRowHeights(true);
  treeLayout->addWidget(TreeView);
  geometryLayout->addWidget(GroupGeometry);
  Pages->addTab(PageGeometry, QStringLiteral("Геометрия"));

  PageCommands = new QWidget(Pages);
  PageCommands->setObjectName(QStringLiteral("PageCommands"));
  auto* commandsLayout = new QVBoxLayout(PageCommands);
  commandsLayout->setContentsMargins(2, 2, 2, 2);
  CommandsToolBar = new QToolBar(PageCommands);
  CommandsToolBar->setObjectName(QStringLiteral("CommandsToolBar"));
  CommandsToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  CommandsToolBar->addActions({ActEditCommandParams, ActDeleteCommand});
  commandsLayout->addWidget(CommandsToolBar);
  GroupCommands = new QGroupBox(QStringLiteral("Список команд"), PageCommands);
  GroupCommands->setObjectName(QStringLiteral("GroupCommands"));
  auto* listLayout = new QVBoxLayout(GroupCommands);
  listLayout->setContentsMargins(2, 2, 2, 2);
  Commands = new QListWidget(GroupCommands);
  Commands->setObjectName(QStringLiteral("Commands"));
  listLayout->addWidget(Commands);
  commandsLayout->addWidget(GroupCommands, 1);
  Pages->addTab(PageCommands, QStringLiteral("Команды"));

  // the pages left of the scene, a splitter between them
  Splitter = new QSplitter(Qt::Horizontal, this);
  Splitter->setObjectName(QStringLiteral("Splitter"));
  Splitter->setChildrenCollapsible(false);
  // The row is looked up while it still holds GraphicWndPanel; once the splitter has taken the
  // panel, no row would match. Without such a row the splitter goes into the outer layout.
  QBoxLayout* clientRow = nullptr;
  for (int i = 0; i < layout->count() && !clientRow; ++i)
    if (auto* row = qobject_cast<QBoxLayout*>(layout->itemAt(i)->layout()); row && row->indexOf(GraphicWndPanel) >= 0)
      clientRow = row;
  Splitter->addWidget(Pages);
  Splitter->addWidget(GraphicWndPanel);  // leaves the client row
  Splitter->setStretchFactor(1, 1);
  Pages->resize(385, Pages->height());
  Splitter->setSizes({385, 600});
  if (clientRow)
    clientRow->insertWidget(0, Splitter, 1);
  else
    layout->addWidget(Splitter, 1);

  connect(TreeView, &QTreeWidget::itemExpanded, this,
          [this](QTreeWidgetItem* item) { FTreeHelper->EnsureChildren(static_cast<TkvMdlTreeNode*>(item)); });
  connect(TreeView, &QTreeWidget::itemSelectionChanged, this, [this] {
    // While BuildTree runs, the order comes from its snapshot, and tracking the signals in between
    // would record rows of a half-made tree.
    if (FTreeBusy == 0) TrackSelectionOrder();
    RunShowingErrors([this] { TreeViewChange(); });
  });
  // Both signals are needed, because the two actions depend on the current row and on whether that
  // row is selected, and either can change without the other.
  connect(Commands, &QListWidget::itemSelectionChanged, this, [this] { ActionListCommandsUpdate(); });
  connect(Commands, &QListWidget::currentRowChanged, this, [this] { ActionListCommandsUpdate(); });
}

std::vector<QAction*> Tfr_kv_PolObject3dEdit::ScriptActions() const {
  return {ActVertexMove, ActMoveEdge, ActMoveFace, ActAddNewVertex, AddNewFace, ActSplitEdge, ActSplitFace};
}

TkvObject3dModel* Tfr_kv_PolObject3dEdit::GetModel() const { return FSolid ? FSolid->Mesh().GetModel() : nullptr; }

// Left to the event loop, so that a command can ask for its own end from inside its methods
// without being ended while they still run.
void Tfr_kv_PolObject3dEdit::PostEndCommand(TkvModeller3DCommand* command) {
  QCoreApplication::postEvent(this, new TEndCommandEvent(command));
}

bool Tfr_kv_PolObject3dEdit::event(QEvent* event) {
  if (event->type() == QEvent::Type(MsgEndCommand)) {
    // only the command that asked: a later one keeps running
    auto* end = dynamic_cast<TEndCommandEvent*>(event);
    TkvModeller3DCommand* command = end ? end->Command.Get() : nullptr;
    if (command && command == GetSceneCommand()) EndCommand();
    return true;
  }
  return Tfr_kv_MapView::event(event);
}

void Tfr_kv_PolObject3dEdit::showEvent(QShowEvent* event) {
  Tfr_kv_MapView::showEvent(event);
  if (FTreeShown) return;
  // Limits the work below to the first showing; later changes of the model reach the tree through
  // Rebuild.
  FTreeShown = true;
  if (FObject) BuildTree(GetModel());
  GetScene()->Redraw(false);
}

TkvModeller3DCommand* Tfr_kv_PolObject3dEdit::RunningModellerCommand() const {
  return dynamic_cast<TkvModeller3DCommand*>(GetSceneCommand());
}

void Tfr_kv_PolObject3dEdit::SetObject(TkvPolDBGItem* object) {
  // Setting the same object again keeps the list as it stands, with edits not yet saved.
  if (object == FObject) return;
  // Ends before the list and tree change, so that the pending line of a command begun on the
  // former object is not replayed on the new one.
  EndCommand();
  FTreeHelper->Clear();
  FSelectionOrder.clear();
  Commands->clear();
  FObject = object;
  LabelObjectName->setText(object ? object->GetDisplayName() : QString());
  if (object) {
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    for (const QString& line : object->GetBuild3DScript().split(lineBreak)) {
      const QString trimmed = line.trimmed();
      if (!trimmed.isEmpty()) Commands->addItem(trimmed);
    }
  }
  // Trimming and dropping blank lines can make the list differ from the stored text. The list's
  // own form is remembered, so that SaveToObject sees edits and not this tidying.
  FLoadedListText = CommandListText();
  struct TFit {
    Tfr_kv_PolObject3dEdit* Frame;
    // also after a refused line: the camera frames what was built
    ~TFit() { Frame->FSceneView->SetModelBounds(Frame->FSolid->GetBounds()); }
  } fit{this};
  // Raises when a line is refused, but only after the list and tree are filled, so the caller can
  // report it and still show the editor.
  Rebuild();
}

void Tfr_kv_PolObject3dEdit::SaveToObject() {
  // an unchanged list leaves the stored text as it was written (its breaks and blanks)
  if (FObject && CommandListText() != FLoadedListText) FObject->SetBuild3DScript(CommandListText());
}

QString Tfr_kv_PolObject3dEdit::CommandListText() const {
  QStringList lines;
  for (int i = 0; i < Commands->count(); ++i) lines << Commands->item(i)->text();
  return lines.join(kLineBreak);
}

void Tfr_kv_PolObject3dEdit::AddCommands(const QString& text) {
  if (text.isEmpty()) return;
  static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
  int added = 0;
  for (const QString& line : text.split(lineBreak)) {
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty()) continue;
    Commands->addItem(trimmed);
    ++added;
  }
  // One rebuild serves the whole text, however many lines it holds, and a text of blank lines
  // causes none.
  if (added > 0) Rebuild();
}

void Tfr_kv_PolObject3dEdit::Rebuild() {
  // Kept until the tree is remade and the scene redrawn. A failed script then leaves a tree that
  // matches what was built, and the caller still gets the exception.
  std::exception_ptr failure;
  {
    // The block closes this scope before Redraw, so that the drawing happens after the map's
    // update has ended.
    TkvGraphicUpdateScope update(FEditorMap);
    FSolid->Clear();
    if (FObject) {
      try {
        ApplyCommands();
      } catch (...) {
        failure = std::current_exception();
      }
      // the model was made anew: no node may keep a vertex or face of the old one
      BuildTree(GetModel());
    } else {
      FTreeHelper->Clear();
      FSelectionOrder.clear();
    }
  }
  GetScene()->Redraw(false);
  if (failure) std::rethrow_exception(failure);
}

void Tfr_kv_PolObject3dEdit::ApplyCommands() {
  QString script = CommandListText();
  // The running command's line is replayed after the stored ones without entering the list. This
  // is what makes a preview: dropping the command is enough to be rid of the line at the next
  // rebuild. A command marked deleted no longer counts.
  if (TkvModeller3DCommand* command = RunningModellerCommand();
      command && !command->GetDeleted() && !command->GetPendingText().isEmpty()) {
    if (!script.isEmpty()) script += kLineBreak;
    script += command->GetPendingText();
  }
  FSolid->Mesh().CommandText = script;
  // Leaves it to RunLongScript to replay in place or behind a progress window, depending on the
  // number of lines.
  FSolid->Mesh().ScriptRunner = [this](int lines, const TkvScriptReplay& replay) { RunLongScript(lines, replay); };
  FObject->BuildSolid(FSolid);
  TkvPolSolidCutter(FSolid->Mesh()).BuildFaces();
  FSolid->GeometryChanged();
  // Bounds are recomputed before the camera takes them. A refused script does not get this far,
  // which is why SetObject sets the camera with a guard of its own.
  FSolid->UpdateBounds(true);
  FSceneView->SetModelBounds(FSolid->GetBounds());
}

void Tfr_kv_PolObject3dEdit::RunLongScript(int lines, const TkvScriptReplay& replay) {
  // A short script is replayed in place, with no progress callback, so ordinary edits do not flash
  // a window.
  if (lines < LongScriptLines) {
    replay(nullptr);
    return;
  }
  // the replay writes only the engine model, which nothing draws: the window stays
  // alive and shows how far it has come
  Tj_f_load wait(this);
  wait.RememberPlacement = false;
  wait.setWindowTitle(kScriptWaitCaption);
  // The replay reports the lines done before the total, while SetProgress takes the total first,
  // hence the swapped arguments.
  wait.ExecuteOperation(
      [&](void*, TOperationThread*) { replay([&wait](int done, int total) { wait.SetProgress(total, done); }); }, nullptr);
}

void Tfr_kv_PolObject3dEdit::BuildTree(TkvObject3dModel* model) {
  // While the count is above 0, selection signals neither change FSelectionOrder nor refresh a
  // command's preview. The guard below lowers it again and re-enables painting even when something
  // raises.
  ++FTreeBusy;
  TreeView->setUpdatesEnabled(false);
  struct TDone {
    Tfr_kv_PolObject3dEdit* Frame;
    ~TDone() {
      Frame->TreeView->setUpdatesEnabled(true);
      --Frame->FTreeBusy;
    }
  } done{this};
  // Taken before the tree is cleared, because it reads the very nodes that Clear deletes.
  const TkvMdlTreeSnapShot shot = TkvMdlTreeViewHelper::TakeSnapShot(FSelectionOrder);
  FSelectionOrder.clear();
  FTreeHelper->Clear();
  auto* vertexRoot = new TkvMdlTreeNode(QStringLiteral("Вершины"));
  vertexRoot->Kind = TkvMdlTreeNode::nkVertexGroup;
  auto* faceRoot = new TkvMdlTreeNode(QStringLiteral("Грани"));
  faceRoot->Kind = TkvMdlTreeNode::nkFaceGroup;
  FTreeHelper->VertexRoot = vertexRoot;
  FTreeHelper->FaceRoot = faceRoot;
  if (model) {
    TkvMdlNodeBatch vertices;
    const auto& items = model->BaseVertices()->Items();
    // Labels count from 1 and Number from 0, for faces as well: the row labelled 1 has number 0.
    // Snapshots match on Number.
    for (size_t i = 0; i < items.size(); ++i)
      AddVertexNode(vertices, QStringLiteral("Вершина ") + QString::number(i + 1), qint32(i), items[i]);
    vertices.MoveTo(vertexRoot);
    TkvMdlFaceTable* faces = model->Faces();
    TkvMdlNodeBatch faceNodes;
    for (int f = 0; f < faces->Count(); ++f) {
      TkvMdlTreeNode* node = faceNodes.Add(QStringLiteral("Грань ") + QString::number(f + 1), TkvMdlTreeNode::nkFace, f);
      node->Face = faces->Get(f);
      node->DrawHandler = &DrawFaceHighlight;
      // Only the face row itself is made here. Its vertex and edge groups follow on first
      // expansion, which keeps a large model quick to list.
      node->Defer();
    }
    faceNodes.MoveTo(faceRoot);
  }
  // The roots join the tree already filled, so the view is not told of single rows. Expanding
  // comes afterwards, as it has no effect on an item outside a tree.
  TreeView->addTopLevelItems({vertexRoot, faceRoot});
  vertexRoot->setExpanded(true);
  faceRoot->setExpanded(true);
  FSelectionOrder = FTreeHelper->RestoreSnapShot(shot);
}

// The number is the place in the list the row belongs to: the base vertex index under the root,
// the outline position under a face, 0 or 1 under an edge. The builders therefore look the vertex
// pointer up instead of using this number.
void Tfr_kv_PolObject3dEdit::AddVertexNode(TkvMdlNodeBatch& batch, const QString& head, qint32 number, TkvMdlVertex* vertex) {
  const QString coordinates = QStringLiteral("   (") + Coordinate(vertex->GetX()) + QStringLiteral("; ") +
                              Coordinate(vertex->GetY()) + QStringLiteral("; ") + Coordinate(vertex->GetZ()) + QLatin1Char(')');
  TkvMdlTreeNode* node = batch.Add(head + coordinates, TkvMdlTreeNode::nkVertex, number);
  node->Vertex = vertex;
  node->DrawHandler = &DrawVertexHighlight;
  node->Defer();
}

void Tfr_kv_PolObject3dEdit::PopulateNode(TkvMdlTreeNode* node) {
  TkvMdlNodeBatch children;
  switch (node->Kind) {
    case TkvMdlTreeNode::nkVertex: {
      if (!node->Vertex) return;
      // Coordinate rows carry no pointer of their own. VertexOfNode maps them to the vertex row
      // above, so selecting one counts as selecting the vertex.
      children.Add(QStringLiteral("X: ") + Coordinate(node->Vertex->GetX()), TkvMdlTreeNode::nkX, -1);
      children.Add(QStringLiteral("Y: ") + Coordinate(node->Vertex->GetY()), TkvMdlTreeNode::nkY, -1);
      children.Add(QStringLiteral("Z: ") + Coordinate(node->Vertex->GetZ()), TkvMdlTreeNode::nkZ, -1);
      break;
    }
    case TkvMdlTreeNode::nkFace: {
      children.Add(QStringLiteral("Вершины"), TkvMdlTreeNode::nkVertexGroup, -1)->Defer();
      children.Add(QStringLiteral("Рёбра"), TkvMdlTreeNode::nkEdgeGroup, -1)->Defer();
      break;
    }
    case TkvMdlTreeNode::nkVertexGroup:
    case TkvMdlTreeNode::nkEdgeGroup: {
      const TkvMdlTreeNode* faceNode = node->ParentNode();
      TkvMdlFace* face = faceNode ? faceNode->Face : nullptr;
      // The top-level vertex group has this same kind but no face above it. Its rows come from
      // BuildTree, so nothing is added here.
      if (!face) return;
      const auto& outline = face->Vertices.Items();
      const int n = int(outline.size());
      for (int j = 0; j < n; ++j) {
        if (node->Kind == TkvMdlTreeNode::nkVertexGroup) {
          AddVertexNode(children, QStringLiteral("Вершина ") + QString::number(j + 1), j, outline[size_t(j)]);
          continue;
        }
        TkvMdlTreeNode* edge = children.Add(QStringLiteral("Ребро ") + QString::number(j + 1), TkvMdlTreeNode::nkEdge, j);
        edge->Face = face;
        edge->Vertex = outline[size_t(j)];
        // The last edge closes the outline: with four vertices, edge 3 runs from vertex 3 to
        // vertex 0.
        edge->SecondVertex = outline[size_t(j + 1 < n ? j + 1 : 0)];
        edge->DrawHandler = &DrawEdgeHighlight;
        edge->Defer();
      }
      break;
    }
    case TkvMdlTreeNode::nkEdge: {
      if (!node->Vertex || !node->SecondVertex) return;
      AddVertexNode(children, QStringLiteral("Начало"), 0, node->Vertex);
      AddVertexNode(children, QStringLiteral("Конец"), 1, node->SecondVertex);
      break;
    }
    default:
      return;
  }
  children.MoveTo(node);
}

// --- overlay

void Tfr_kv_PolObject3dEdit::DrawOverlay(TkvScene* scene) {
  TkvObject3dModel* model = FObject ? GetModel() : nullptr;
  // With depth testing off, edges and vertices behind the solid show through it. It is switched on
  // again at the end for the next drawing.
  scene->SetDepthTest(false);
  scene->SetBlending(true);
  scene->SetLineWidth(1.0);
  scene->SetLineStipple(0xFFFF, 1);
  if (model) {
    TkvMdlFaceTable* faces = model->Faces();
    for (int f = 0; f < faces->Count(); ++f) {
      TkvMdlFace* face = faces->Get(f);
      scene->SetPenColorOpaque(0x00FFFF);
      scene->BeginPrimitive(2);
      for (TkvMdlVertex* v : face->Vertices.Items()) {
        const TPoint3 p = v->GetPoint();
        scene->Vertex3DV(&p);
      }
      scene->EndPrimitive();
      const auto& corners = face->Triangles.Items();
      // Corners lie in one flat list, three to a triangle. Rounding down keeps k + 2 in range: 8
      // corners give 6, that is two triangles.
      const size_t count = corners.size() / 3 * 3;
      scene->SetBrushColorAlpha(0xC0C0C0, 70);
      scene->BeginPrimitive(4);
      for (size_t k = 0; k < count; ++k) {
        const TPoint3 p = corners[k]->GetPoint();
        scene->Vertex3DV(&p);
      }
      scene->EndPrimitive();
      scene->SetPenColorOpaque(0x0000FF);
      scene->BeginPrimitive(1);
      for (size_t k = 0; k < count; k += 3) {
        const TPoint3 a = corners[k]->GetPoint(), b = corners[k + 1]->GetPoint(), c = corners[k + 2]->GetPoint();
        // The stroke starts at the mean of the three corners and runs along the normal, showing
        // which way the triangle faces.
        const TPoint3 centre = (a + b + c) * (1.0 / 3.0);
        const TPoint3 tip = centre + TriangleNormal(a, b, c);
        scene->Vertex3DV(&centre);
        scene->Vertex3DV(&tip);
      }
      scene->EndPrimitive();
    }
    scene->SetPointSize(4);
    scene->SetPenColorOpaque(0x00FFFF);
    scene->BeginPrimitive(0);
    for (TkvMdlVertex* v : model->BaseVertices()->Items()) {
      const TPoint3 p = v->GetPoint();
      scene->Vertex3DV(&p);
    }
    scene->EndPrimitive();
  }
  scene->SetBlending(false);
  // Drawn last and with depth testing still off, so that the highlights lie over the outlines and
  // fills.
  if (model) DrawSelection(scene);
  scene->SetDepthTest(true);
}

void Tfr_kv_PolObject3dEdit::DrawSelection(TkvScene* scene) {
  for (QTreeWidgetItem* item : TreeView->selectedItems()) {
    std::vector<const TkvMdlTreeNode*> path;
    for (auto* node = static_cast<const TkvMdlTreeNode*>(item); node; node = node->ParentNode()) path.push_back(node);
    // Runs from the root down, so the finer highlight lands on top. Selecting an end vertex under
    // an edge marks the face first, then the edge, then the vertex.
    for (auto it = path.rbegin(); it != path.rend(); ++it)
      if ((*it)->DrawHandler) (*it)->DrawHandler(scene, *it);
  }
}

// --- selection queries

TkvMdlVertex* Tfr_kv_PolObject3dEdit::VertexOfNode(const TkvMdlTreeNode* node) {
  if (!node) return nullptr;
  if (node->Kind == TkvMdlTreeNode::nkVertex) return node->Vertex;
  // The range test needs nkX, nkY and nkZ to stay neighbours in the enumeration, in that order.
  if (node->Kind >= TkvMdlTreeNode::nkX && node->Kind <= TkvMdlTreeNode::nkZ) {
    const TkvMdlTreeNode* parent = node->ParentNode();
    if (parent && parent->Kind == TkvMdlTreeNode::nkVertex) return parent->Vertex;
  }
  return nullptr;
}

// One vertex can be selected in several places, such as the root list and two faces. It is kept
// once, at its first choice, or its index would enter the script twice.
std::vector<TkvMdlVertex*> Tfr_kv_PolObject3dEdit::SelectedVertices() const {
  std::vector<TkvMdlVertex*> result;
  std::unordered_set<const TkvMdlVertex*> seen;
  for (TkvMdlTreeNode* node : FSelectionOrder)
    if (TkvMdlVertex* v = VertexOfNode(node); v && seen.insert(v).second) result.push_back(v);
  return result;
}

void Tfr_kv_PolObject3dEdit::TrackSelectionOrder() {
  const QList<QTreeWidgetItem*> selected = TreeView->selectedItems();
  const std::unordered_set<const QTreeWidgetItem*> now(selected.begin(), selected.end());
  // Deselected rows leave while the others keep their order, which the tree's own selection does
  // not record. Only addresses are compared.
  std::erase_if(FSelectionOrder, [&](const TkvMdlTreeNode* node) { return !now.count(node); });
  const std::unordered_set<const QTreeWidgetItem*> known(FSelectionOrder.begin(), FSelectionOrder.end());
  // a range comes in row order, its clicked end (the current row) last
  QTreeWidgetItem* current = TreeView->currentItem();
  // With vertex 4 chosen first and the range then extended up to vertex 1, the order becomes 4, 2,
  // 3, 1.
  for (QTreeWidgetItem* item : selected)
    if (item != current && !known.count(item)) FSelectionOrder.push_back(static_cast<TkvMdlTreeNode*>(item));
  if (current && now.count(current) && !known.count(current)) FSelectionOrder.push_back(static_cast<TkvMdlTreeNode*>(current));
}

TkvMdlTreeNode* Tfr_kv_PolObject3dEdit::SelectedEdgeNode() const {
  // Searched from the end, so the latest choice wins. A row below an edge, such as its end vertex
  // or a coordinate, counts as that edge, because both helpers climb the tree.
  for (auto it = FSelectionOrder.rbegin(); it != FSelectionOrder.rend(); ++it)
    if (FaceNodeOf(*it) && EdgeOfNode(*it) >= 0) return *it;
  return nullptr;
}

TkvMdlTreeNode* Tfr_kv_PolObject3dEdit::SelectedFaceNode() const {
  // The returned row may be the face itself or something below it; callers that need the face pass
  // it through FaceNodeOf.
  for (auto it = FSelectionOrder.rbegin(); it != FSelectionOrder.rend(); ++it)
    if (FaceNodeOf(*it)) return *it;
  return nullptr;
}

TkvMdlTreeNode* Tfr_kv_PolObject3dEdit::FaceNodeOf(const TkvMdlTreeNode* node) {
  for (auto* n = const_cast<TkvMdlTreeNode*>(node); n; n = n->ParentNode())
    if (n->Kind == TkvMdlTreeNode::nkFace) return n;
  return nullptr;
}

int Tfr_kv_PolObject3dEdit::EdgeOfNode(const TkvMdlTreeNode* node) {
  // Edges count from 0, so 0 is a valid answer and callers test for >= 0; -1 means that the row
  // does not lie on an edge.
  for (const TkvMdlTreeNode* n = node; n; n = n->ParentNode())
    if (n->Kind == TkvMdlTreeNode::nkEdge) return n->Number;
  return -1;
}

int Tfr_kv_PolObject3dEdit::FaceIndex(const TkvMdlFace* face) const { return face ? face->Index() : -1; }

// --- command texts

bool Tfr_kv_PolObject3dEdit::VertexMoveText(Tfr_kv_PolObject3dEdit* frame, TkvModeller3DCommand* command, bool validate,
                                            QString& text) {
  // The builders share one contract. False means that the input is not complete, raised as an
  // exception with validate for wrong values or a missing choice. True with an empty text means
  // valid input that changes nothing, as with a zero offset.
  text.clear();
  TPoint3 d;
  if (!ReadOffset(command, validate, d)) return false;
  const std::vector<TkvMdlVertex*> vertices = frame->SelectedVertices();
  if (!Require(!vertices.empty(), validate, kSelectVertices)) return false;
  if (IsZero(d)) return true;
  // The offset comes first and the indices follow: (0, 0, 2) on vertices 0 and 3 gives the
  // arguments 0, 0, 2, 0, 3. The indices are those in the base vertex list, wherever in the tree
  // the vertex was picked.
  text = QStringLiteral("СместитьВершины(") + OffsetText(d);
  TkvMdlBaseVertices* base = frame->GetModel()->BaseVertices();
  for (TkvMdlVertex* v : vertices) text += QStringLiteral(", ") + QString::number(base->IndexOf(v));
  text += QStringLiteral(");");
  return true;
}

bool Tfr_kv_PolObject3dEdit::EdgeMoveText(Tfr_kv_PolObject3dEdit* frame, TkvModeller3DCommand* command, bool validate,
                                          QString& text) {
  text.clear();
  TPoint3 d;
  if (!ReadOffset(command, validate, d)) return false;
  const TkvMdlTreeNode* node = frame->SelectedEdgeNode();
  // Both helpers accept a null node, so a missing selection needs no test of its own and fails in
  // Require below.
  const TkvMdlTreeNode* face = FaceNodeOf(node);
  const int edge = EdgeOfNode(node);
  if (!Require(face && edge >= 0, validate, kSelectEdge)) return false;
  if (IsZero(d)) return true;
  // Face and edge are both written counting from 0, one less than their labels in the tree. The
  // edge number is the outline position of its starting vertex.
  text = QStringLiteral("СместитьРебро(") + QString::number(frame->FaceIndex(face->Face)) + QStringLiteral(", ") +
         QString::number(edge) + QStringLiteral(", ") + OffsetText(d) + QStringLiteral(");");
  return true;
}

bool Tfr_kv_PolObject3dEdit::FaceMoveText(Tfr_kv_PolObject3dEdit* frame, TkvModeller3DCommand* command, bool validate,
                                          QString& text) {
  text.clear();
  TPoint3 d;
  if (!ReadOffset(command, validate, d)) return false;
  const TkvMdlTreeNode* face = FaceNodeOf(frame->SelectedFaceNode());
  if (!Require(face != nullptr, validate, kSelectFace)) return false;
  if (IsZero(d)) return true;
  text = QStringLiteral("СместитьГрань(") + QString::number(frame->FaceIndex(face->Face)) + QStringLiteral(", ") +
         OffsetText(d) + QStringLiteral(");");
  return true;
}

bool Tfr_kv_PolObject3dEdit::AddVertexText(Tfr_kv_PolObject3dEdit* frame, TkvModeller3DCommand* command, bool validate,
                                           QString& text) {
  text.clear();
  TPoint3 d;
  if (!ReadOffset(command, validate, d)) return false;
  const TkvMdlTreeNode* node = frame->SelectedEdgeNode();
  const TkvMdlTreeNode* face = FaceNodeOf(node);
  const int edge = EdgeOfNode(node);
  if (!Require(face && edge >= 0, validate, kSelectEdge)) return false;
  if (IsZero(d)) return true;
  // Both statements take the same arguments, so Mode alone decides between them. AddNewFaceExecute
  // starts the command with 1, ActAddNewVertexExecute with 0.
  text = (command->Mode == 1 ? QStringLiteral("ДобавитьГрань(") : QStringLiteral("ДобавитьВершину(")) +
         QString::number(frame->FaceIndex(face->Face)) + QStringLiteral(", ") + QString::number(edge) + QStringLiteral(", ") +
         OffsetText(d) + QStringLiteral(");");
  return true;
}

bool Tfr_kv_PolObject3dEdit::SplitEdgeText(Tfr_kv_PolObject3dEdit* frame, TkvModeller3DCommand* command, bool validate,
                                           QString& text) {
  text.clear();
  auto* panel = dynamic_cast<TFr_kv_Obj3dEditSplitEdge*>(command->GetPanel());
  if (!panel) return false;
  const TkvMdlTreeNode* node = frame->SelectedEdgeNode();
  const TkvMdlTreeNode* face = FaceNodeOf(node);
  const int edge = EdgeOfNode(node);
  if (!Require(face && edge >= 0, validate, kSelectEdge)) return false;
  QString distance = panel->GetDistanceText();
  // Blanks go first, so that "25 %" becomes "25%" and the percent sign is found at the end.
  distance.remove(QRegularExpression(QStringLiteral("\\s")));
  // the number before an optional percent sign, as the engine reads it
  const QString number = distance.endsWith(QLatin1Char('%')) ? distance.chopped(1) : distance;
  // A percent sign with nothing before it also ends here, reported as a missing distance.
  if (!Require(!number.isEmpty(), validate, kEnterDistance)) return false;
  double value = 0;
  // A comma separates arguments in the script, so a number written with one would be read as two;
  // it is refused before parsing. Infinite values and NaN parse as numbers but are no distance.
  if (number.contains(QLatin1Char(',')) || !TryTextToFloat(number, value) || !std::isfinite(value)) {
    if (validate) throw EConvertError(Format(kvsNotAFloat, {number}));
    return false;
  }
  // The text itself is written, percent sign included, and not the parsed value, which served only
  // as a check.
  text = QStringLiteral("РазрезатьРебро(") + QString::number(frame->FaceIndex(face->Face)) + QStringLiteral(", ") +
         QString::number(edge) + QStringLiteral(", ") + distance + QStringLiteral(", ") +
         QString::number(panel->GetDirectionIndex()) + QStringLiteral(");");
  return true;
}

bool Tfr_kv_PolObject3dEdit::SplitFaceText(QString& text) const {
  text.clear();
  const std::vector<TkvMdlTreeNode*>& selected = FSelectionOrder;
  // Rows are counted here, not vertices, so any further selected row makes the split unavailable.
  if (selected.size() != 2) return false;
  const TkvMdlFace* face = nullptr;
  int positions[2] = {-1, -1};
  for (int k = 0; k < 2; ++k) {
    const TkvMdlTreeNode* node = selected[k];
    const TkvMdlTreeNode* faceNode = FaceNodeOf(node);
    TkvMdlVertex* vertex = VertexOfNode(node);
    if (!faceNode || !faceNode->Face || !vertex) return false;
    // A vertex can belong to several faces, so it is the branch it was picked in that names the
    // face. Vertices from the root list have no face above them and were refused just before.
    if (k == 1 && faceNode->Face != face) return false;
    face = faceNode->Face;
    // The script addresses the corners by their position in this face's outline, not by base
    // vertex index.
    positions[k] = face->Vertices.IndexOf(vertex);
    if (positions[k] < 0) return false;
  }
  text = QStringLiteral("РазрезатьГрань(") + QString::number(FaceIndex(face)) + QStringLiteral(", ") +
         QString::number(positions[0]) + QStringLiteral(", ") + QString::number(positions[1]) + QStringLiteral(");");
  return true;
}

// --- actions

void Tfr_kv_PolObject3dEdit::StartVertexPosCommand(const TkvModellerTextBuilder& builder, qint32 mode) {
  auto* command = new TkvMdlCommandVertexPos(GetScene(), this);
  command->Mode = mode;
  command->TextBuilder = builder;
  command->GetDialog()->setWindowTitle(kOffsetCaption);
  // Until SetSceneCommand succeeds, nothing else holds the command, so a failure has to delete it
  // here. Start comes afterwards, so that RunningModellerCommand already finds the command when
  // its first preview is built.
  try {
    SetSceneCommand(command);
  } catch (...) {
    delete command;
    throw;
  }
  command->Start();
}

void Tfr_kv_PolObject3dEdit::StartSplitEdgeCommand() {
  const TkvMdlTreeNode* node = SelectedEdgeNode();
  const TkvMdlTreeNode* face = FaceNodeOf(node);
  TkvMdlVertex *p = nullptr, *q = nullptr;
  // Needs an edge to be selected, which the calling action has checked; without one, face would be
  // null here.
  face->Face->GetEdge(EdgeOfNode(node), &p, &q);
  auto* command = new TkvModeller3DCommand(GetScene(), this);
  auto* panel = new TFr_kv_Obj3dEditSplitEdge();
  // Rounded to 4 places by way of text, so the panel works with the number a reader would see:
  // 3.3333 rather than 3.33333333.
  panel->SetEdgeLength(KvgStrToFloat(KvgFloatToStrRounded(Distance(p->GetPoint(), q->GetPoint()), 4)));
  // Keeps the bare command pointer, so the panel must not outlive the command.
  panel->OnChange = [command](QObject*) { RunShowingErrors([command] { command->RefreshPreview(); }); };
  command->TextBuilder = &SplitEdgeText;
  command->EnsureDialog(panel);
  command->GetDialog()->setWindowTitle(kSplitEdgeCaption);
  try {
    SetSceneCommand(command);
  } catch (...) {
    delete command;
    throw;
  }
  command->Start();
}

void Tfr_kv_PolObject3dEdit::ActVertexMoveExecute() {
  if (GetReadOnly()) return;
  // Asked before the dialog opens, so that the user is told at once. The builder asks again,
  // because the selection can change while the command runs.
  if (SelectedVertices().empty()) return ShowErrorMessage(kSelectVertices);
  StartVertexPosCommand(&VertexMoveText, 0);
}

void Tfr_kv_PolObject3dEdit::ActMoveEdgeExecute() {
  if (GetReadOnly()) return;
  if (!SelectedEdgeNode()) return ShowErrorMessage(kSelectEdge);
  StartVertexPosCommand(&EdgeMoveText, 0);
}

void Tfr_kv_PolObject3dEdit::ActMoveFaceExecute() {
  if (GetReadOnly()) return;
  if (!SelectedFaceNode()) return ShowErrorMessage(kSelectFace);
  StartVertexPosCommand(&FaceMoveText, 0);
}

void Tfr_kv_PolObject3dEdit::ActAddNewVertexExecute() {
  if (GetReadOnly()) return;
  if (!SelectedEdgeNode()) return ShowErrorMessage(kSelectEdge);
  StartVertexPosCommand(&AddVertexText, 0);
}

void Tfr_kv_PolObject3dEdit::AddNewFaceExecute() {
  if (GetReadOnly()) return;
  if (!SelectedEdgeNode()) return ShowErrorMessage(kSelectEdge);
  StartVertexPosCommand(&AddVertexText, 1);
}

void Tfr_kv_PolObject3dEdit::ActSplitEdgeExecute() {
  if (GetReadOnly()) return;
  if (!SelectedEdgeNode()) return ShowErrorMessage(kSelectEdge);
  StartSplitEdgeCommand();
}

void Tfr_kv_PolObject3dEdit::ActSplitFaceExecute() {
  if (GetReadOnly()) return;
  QString text;
  // Two vertices say all there is to say, so no command or panel is needed and the line goes
  // straight into the list.
  if (!SplitFaceText(text)) return ShowErrorMessage(kSelectSplitVertices);
  AddCommands(text);
}

void Tfr_kv_PolObject3dEdit::ActEditCommandParamsExecute() {
  QListWidgetItem* item = Commands->currentItem();
  // An item can be current without being selected, for instance after clearSelection, and then
  // there is nothing the user has pointed at.
  if (GetReadOnly() || !item || !item->isSelected()) return;
  QString name, arguments;
  ParseScriptLine(item->text(), name, arguments, true);
  if (!InputQueryString(QStringLiteral("Параметры команды"),
                        QStringLiteral("Укажите параметры команды (не изменяйте количество и последовательность аргументов)"),
                        arguments))
    return;
  // Only the arguments are offered for editing; the parsed name is put back around them, so the
  // kind of command stays the same.
  item->setText(name + QLatin1Char('(') + arguments + QStringLiteral(");"));
  Rebuild();
}

void Tfr_kv_PolObject3dEdit::ActDeleteCommandExecute() {
  QListWidgetItem* item = Commands->currentItem();
  if (GetReadOnly() || !item || !item->isSelected()) return;
  if (!QuestionYesNo(QStringLiteral("Вы действительно хотите удалить выбранную и все последующие команды?"))) return;
  // Later lines address vertices, edges and faces by index, and those depend on what the earlier
  // lines built, so the rest goes too. Deleting from row 2 of five lines removes three and keeps
  // two.
  const int row = Commands->row(item);
  while (Commands->count() > row) delete Commands->takeItem(row);
  // The line before becomes current, so a repeated delete works its way back. Row 0 means that the
  // list is now empty, and nothing stays selected.
  if (row > 0) {
    Commands->setCurrentRow(row - 1);
  } else {
    Commands->setCurrentRow(-1);
    Commands->clearSelection();
  }
  ActionListCommandsUpdate();
  Rebuild();
}

void Tfr_kv_PolObject3dEdit::TreeViewChange() {
  // A selection restored by BuildTree is no new choice of the user's, and passing it on would
  // refresh a preview from inside a rebuild.
  if (FTreeBusy > 0) return;
  GetScene()->Redraw(false);
  // The pending line names the selected vertices, edge or face, so a new selection changes it even
  // when the panel's values stay the same.
  if (TkvModeller3DCommand* command = RunningModellerCommand(); command && !command->GetDeleted()) command->RefreshPreview();
}

void Tfr_kv_PolObject3dEdit::ActionListCommandsUpdate() {
  if (!Commands) return;
  QListWidgetItem* item = Commands->currentItem();
  const bool enabled = !GetReadOnly() && item && item->isSelected();
  ActEditCommandParams->setEnabled(enabled);
  ActDeleteCommand->setEnabled(enabled);
}

void Tfr_kv_PolObject3dEdit::UpdateActionsEnabled() {
  // One command at a time: the script actions stay off until the running one has ended.
  const bool enabled = !GetReadOnly() && !CommandRunning();
  for (QAction* action : ScriptActions())
    if (action) action->setEnabled(enabled);
}

void Tfr_kv_PolObject3dEdit::UpdateActions() {
  Tfr_kv_MapView::UpdateActions();
  // Without the script actions in place there is nothing more to enable here.
  if (!ActVertexMove) return;
  UpdateActionsEnabled();
  ActionListCommandsUpdate();
}

// --- TkvPolObject3dEditDialog

TkvPolObject3dEditDialog::TkvPolObject3dEditDialog(QObject* owner)
    : TkvCustomDialog(owner), FFrame(new Tfr_kv_PolObject3dEdit()) {
  TkvStandartDialog* form = Form();
  // the size is the screen's share, not one remembered
  form->RememberSize = false;
  form->SetControl(FFrame);
  QScreen* screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
  // Without any screen to measure, the form keeps its default size.
  if (screen) {
    const QRect area = screen->geometry();
    form->resize(int(area.width() * ScreenShare), int(area.height() * ScreenShare));
  }
}

void TkvPolObject3dEditDialog::DoApply() {
  // The base goes first, so that if it raises, the object's script is left unchanged.
  TkvCustomDialog::DoApply();
  FFrame->SaveToObject();
}

// The object is altered only through the dialog's apply, so closing it otherwise leaves the stored
// script as it was. A null object opens nothing.
void EditObject3D(TkvPolDBGItem* object, TkvPolFreeVolume* backdrop) {
  if (!object) return;
  TkvPolObject3dEditDialog dialog;
  dialog.GetFrame()->SetBackdrop(backdrop);
  try {
    dialog.GetFrame()->SetObject(object);
  } catch (const std::exception& e) {
    // a stored line the engine refuses: the editor opens all the same, to mend it
    ShowErrorMessage(ExceptionMessage(e));
  }
  dialog.Execute();
}
