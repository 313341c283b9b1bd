/*
 * Shows three trees side by side and turns drags, renames and button presses into changes of a
 * TkvSharedPropList. Selection notices fill GraphicTree; its current node decides which properties
 * are built and shown in SelectedObjProps; dropping those on SharedPropTree adds them to the list,
 * after which FillSharedTree rebuilds that tree. Nodes of the two property trees carry raw
 * pointers to the items they show, so nodes and items have to go or be rebuilt together. Two flags
 * mute the trees' own signals while code changes them: FFilling for SharedPropTree and
 * FRemovingNodes for GraphicTree.
 */
#include "graphics/objects/gui/kv_fr_sharedpropsedit.h"

#include "core/gui/kv_appgui.h"
#include "core/kv_application.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_propmodel.h"
#include "graphics/engine/kv_sceneselection.h"
#include "graphics/engine/kv_sharedprops.h"
#include "ui/kv_f_inputquery.h"
#include "ui/kv_msgbox.h"

#include <QAction>
#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

// NewNode stores the item's address under DataRole as an integer and its TkvSharedNodeKind under
// KindRole. The kind is what tells a reader which type the address may be cast back to, so the two
// must be set together.
constexpr int DataRole = Qt::UserRole + 1;
constexpr int KindRole = Qt::UserRole + 2;

// A node of the object tree: the object held weakly, its address kept for deselection
// notices, which come when the object is already on its way out.
class TObjectNode : public QTreeWidgetItem {
public:
  explicit TObjectNode(TkvGraphicObject* object) : Address(object), Ref(object) {}
  // Used as a key for comparison and lookup, not to reach the object, which may no longer exist.
  // Go through Ref for that.
  const TkvGraphicObject* Address;
  TkvWeakRef<TkvGraphicObject> Ref;
};

// The node does not own data. Whoever deletes the item must also remove the node or refill the
// tree, or NodeData hands out a dangling pointer.
QTreeWidgetItem* NewNode(int kind, void* data, const QString& text) {
  auto* node = new QTreeWidgetItem();
  node->setText(0, text);
  node->setData(0, DataRole, QVariant::fromValue(quintptr(data)));
  node->setData(0, KindRole, kind);
  return node;
}

QString ObjectText(TkvGraphicObject* object) {
  QString text = object->GetClassCaption();
  if (!object->GetName().isEmpty()) text += QStringLiteral(" [") + object->GetName() + QStringLiteral("]");
  return text;
}

// An entry whose object cannot be found still gets a text, with the error word in place of the
// object's name, so it stays visible and can be relinked or deleted.
QString EntryText(TkvPropEntry* entry) {
  TkvGraphicObject* object = entry->GetObject();
  return entry->GetDisplayName() + QStringLiteral(" - [") +
         (object ? object->GetDisplayName() : QStringLiteral("Ошибка")) + QStringLiteral("]");
}

// The icons of the four node images: object, group, property, object not found.
QIcon NodeIcon(int image) {
  // made once: each standard icon is decoded from its picture, thousands of nodes would
  // decode it thousands of times
  static const auto* icons = [] {
    // The first call needs a running QApplication for its style. The array is not freed, so no
    // QIcon is destroyed during static teardown, after the application object has gone.
    QStyle* style = QApplication::style();
    return new std::array<QIcon, 4>{style->standardIcon(QStyle::SP_FileIcon), style->standardIcon(QStyle::SP_DirIcon),
                                    style->standardIcon(QStyle::SP_FileDialogDetailedView),
                                    style->standardIcon(QStyle::SP_MessageBoxCritical)};
  }();
  // An image number out of range takes the nearest valid icon: -1 gives the object icon, 7 the
  // not-found one.
  return (*icons)[size_t(std::clamp(image, 0, 3))];
}

// On a node already in SharedPropTree both writes emit itemChanged, so callers there set FFilling
// first.
void SetImage(QTreeWidgetItem* node, int image) {
  node->setIcon(0, NodeIcon(image));
  node->setData(0, Qt::UserRole + 3, image);
}

// The test is strict: it starts at the parent, so a node is not under itself, and a null node is
// under nothing.
bool IsUnder(const QTreeWidgetItem* node, const QTreeWidgetItem* ancestor) {
  for (const QTreeWidgetItem* p = node ? node->parent() : nullptr; p; p = p->parent())
    if (p == ancestor) return true;
  return false;
}

}  // namespace

// --- TkvSharedPropTree

TkvSharedPropTree::TkvSharedPropTree(TFr_kv_SharedPropsEdit* editor, QWidget* parent)
    : QTreeWidget(parent), FEditor(editor) {
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::DragDrop);
}

// Entering checks just where the drag comes from. Whether the node under the cursor can take it is
// decided anew on each move, since the target changes.
void TkvSharedPropTree::dragEnterEvent(QDragEnterEvent* event) {
  if (event->source() == FEditor->SelectedObjProps || event->source() == this)
    event->acceptProposedAction();
  else
    event->ignore();
}

void TkvSharedPropTree::dragMoveEvent(QDragMoveEvent* event) {
  // Over blank space itemAt gives null, which both editor checks refuse.
  QTreeWidgetItem* target = itemAt(event->position().toPoint());
  bool accept = false;
  if (event->source() == FEditor->SelectedObjProps)
    accept = FEditor->DropProperties(target, true);
  else if (event->source() == this)
    accept = FEditor->CanMoveNodes(target);
  if (accept) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void TkvSharedPropTree::dropEvent(QDropEvent* event) {
  QTreeWidgetItem* target = itemAt(event->position().toPoint());
  // DropProperties repeats its checks in the real run, so a drop that no longer fits changes
  // nothing. It may also rebuild this tree, which leaves target dangling; do not use target after
  // the call.
  if (event->source() == FEditor->SelectedObjProps)
    FEditor->DropProperties(target, false);
  else if (event->source() == this && target && !target->isSelected())
    FEditor->MoveNodes(target);
  // the nodes are the editor's to move: a move action would make the view remove them
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

// --- TFr_kv_SharedPropsEdit

TFr_kv_SharedPropsEdit::TFr_kv_SharedPropsEdit(QWidget* parent)
    : TFr_kv_GraphicSelectionClient(parent), FObjectProperties(std::make_unique<TkvPropertySet>()) {
  setObjectName(QStringLiteral("SharedPropsEdit"));
  // TF_kv_SharedPropsForm takes its initial size from this one.
  resize(445, 243);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  layout->addWidget(splitter);
  // Makes one titled column of the splitter and returns its layout. The splitter places children
  // in order of creation, so the order of these calls is the order on screen.
  const auto column = [&](const char* name, const QString& caption) {
    auto* panel = new QWidget(splitter);
    panel->setObjectName(QString::fromLatin1(name));
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(2, 2, 2, 2);
    panelLayout->addWidget(new QLabel(caption, panel));
    return panelLayout;
  };
  QVBoxLayout* graphics = column("PanelGraphics", QStringLiteral("Список объектов"));
  GraphicTree = new QTreeWidget();
  GraphicTree->setObjectName(QStringLiteral("GraphicTree"));
  graphics->addWidget(GraphicTree);
  QVBoxLayout* props = column("PanelProps", QStringLiteral("Свойства выбранных объектов"));
  SelectedObjProps = new QTreeWidget();
  SelectedObjProps->setObjectName(QStringLiteral("SelectedObjProps"));
  SelectedObjProps->setSelectionMode(QAbstractItemView::ExtendedSelection);
  SelectedObjProps->setDragEnabled(true);
  SelectedObjProps->setDragDropMode(QAbstractItemView::DragOnly);
  props->addWidget(SelectedObjProps);
  QVBoxLayout* result = column("PanelResult", QStringLiteral("Набор публичных свойств"));
  SharedPropTree = new TkvSharedPropTree(this, nullptr);
  SharedPropTree->setObjectName(QStringLiteral("SharedPropTree"));
  SharedPropTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
  SharedPropTree->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  result->addWidget(SharedPropTree);
  PropSetToolBar = new QToolBar();
  PropSetToolBar->setObjectName(QStringLiteral("PropSetToolBar"));
  PropSetToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  result->addWidget(PropSetToolBar);
  for (QTreeWidget* tree : {GraphicTree, SelectedObjProps, static_cast<QTreeWidget*>(SharedPropTree)}) {
    tree->setHeaderHidden(true);
    tree->setIconSize(QSize(16, 16));
  }
  splitter->setSizes({150, 150, 145});

  const auto action = [this](const char* name, const QString& caption, const QString& hint) {
    auto* a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(hint);
    a->setStatusTip(hint);
    // Adding the action to the widget as well as to the toolbar makes it available through
    // actions(). ActAddProperties, which is not put on the toolbar, relies on this.
    addAction(a);
    return a;
  };
  ActAddGroup = action("ActAddGroup", QStringLiteral("Добавить группу"), QStringLiteral("Добавить группу"));
  ActAddGroup->setProperty("category", QStringLiteral("Группы"));
  ActAddGroup->setIcon(NodeIcon(1));
  ActDeleteSelectedItems = action("ActDeleteSelectedItems", QStringLiteral("Удалить"), QStringLiteral("Удалить"));
  ActDeleteSelectedItems->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
  ActAddProperties =
      action("ActAddProperties", QStringLiteral("Добавить свойство"), QStringLiteral("Добавить выбранные свойства"));
  ActChangePropGraphic =
      action("ActChangePropGraphic", QStringLiteral("Изменить объект"),
             QStringLiteral("Изменить графический объект (Выделите один объект, вхождение свойства и нажмите кнопку)"));
  ActChangePropGraphic->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  PropSetToolBar->addAction(ActAddGroup);
  PropSetToolBar->addAction(ActDeleteSelectedItems);
  PropSetToolBar->addAction(ActChangePropGraphic);
  connect(ActAddGroup, &QAction::triggered, this, [this] { ActAddGroupExecute(); });
  connect(ActDeleteSelectedItems, &QAction::triggered, this, [this] { ActDeleteSelectedItemsExecute(); });
  connect(ActAddProperties, &QAction::triggered, this, [this] { ActAddPropertiesExecute(); });
  connect(ActChangePropGraphic, &QAction::triggered, this, [this] { ActChangePropGraphicExecute(); });
  connect(GraphicTree, &QTreeWidget::currentItemChanged, this, [this] { GraphicTreeChange(); });
  // itemChanged reports any change of a node's data, including icons and roles set by code, not
  // just a finished rename. SharedPropTreeEdited therefore depends on FFilling to tell them apart.
  connect(SharedPropTree, &QTreeWidget::itemChanged, this,
          [this](QTreeWidgetItem* node, int column) { SharedPropTreeEdited(node, column); });
  for (QTreeWidget* tree : {SelectedObjProps, static_cast<QTreeWidget*>(SharedPropTree)})
    connect(tree, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
  UpdateActions();
}

TFr_kv_SharedPropsEdit::~TFr_kv_SharedPropsEdit() {
  // Marking comes first so that selection notices arriving during teardown are ignored by the
  // handlers that test IsDestroying. The property nodes are cleared before the set whose
  // properties they point to.
  MarkDestroying();
  SelectedObjProps->clear();
  FObjectProperties.reset();
}

// Null for a null node, for a node that is not an object node and for one whose object has been
// destroyed, so one null test covers all three.
TkvGraphicObject* TFr_kv_SharedPropsEdit::NodeObject(const QTreeWidgetItem* node) {
  const auto* objectNode = dynamic_cast<const TObjectNode*>(node);
  return objectNode ? objectNode->Ref.Get() : nullptr;
}

// Ask this of nodes made by NewNode only. An object node has no kind stored and would read as 0,
// which is snkGroup; a null node gives -1, which matches no kind.
int TFr_kv_SharedPropsEdit::NodeKind(const QTreeWidgetItem* node) {
  return node ? node->data(0, KindRole).toInt() : -1;
}

void* TFr_kv_SharedPropsEdit::NodeData(const QTreeWidgetItem* node) {
  return node ? reinterpret_cast<void*>(node->data(0, DataRole).value<quintptr>()) : nullptr;
}

QTreeWidgetItem* TFr_kv_SharedPropsEdit::FindNode(QTreeWidget* tree, const void* data) {
  for (QTreeWidgetItemIterator it(tree); *it; ++it) {
    // Object nodes are matched by the stored address, because during a deselection notice the weak
    // reference may already be empty.
    if (auto* objectNode = dynamic_cast<TObjectNode*>(*it)) {
      if (objectNode->Address == data) return *it;
    } else if (NodeData(*it) == data) {
      return *it;
    }
  }
  return nullptr;
}

void TFr_kv_SharedPropsEdit::SetSharedPropList(TkvSharedPropList* list) {
  // Passing the list already held does not refresh anything; call ReloadAll when its contents were
  // changed elsewhere.
  if (list == FSharedProps) return;
  FSharedProps = list;
  ReloadAll();
}

void TFr_kv_SharedPropsEdit::ReloadAll() {
  if (!FSharedProps) return;
  {
    // Clearing the tree moves its current node, and each such move would rebuild the property set.
    // The flag holds that back, and one GraphicTreeChange after the block does the work. The old
    // value is restored, so these sections can nest.
    const bool old = std::exchange(FRemovingNodes, true);
    GraphicTree->clear();
    FTopObjects.clear();
    if (TkvSceneSelection* selection = GetSelection()) {
      GraphicTree->setUpdatesEnabled(false);
      // The set's insert reports whether the object is new, so an object listed twice in the
      // selection gets one top node.
      for (int i = 0; i < selection->GetCount(); ++i)
        if (FTopObjects.insert(selection->GetItem(i)).second) AddObjectNode(nullptr, selection->GetItem(i));
      GraphicTree->setUpdatesEnabled(true);
    }
    FRemovingNodes = old;
  }
  GraphicTreeChange();
  FillSharedTree();
}

// Adds the object with its whole subtree, calling itself for each child. Children are not entered
// in FTopObjects, so a child that is also selected itself still gets its own top node.
QTreeWidgetItem* TFr_kv_SharedPropsEdit::AddObjectNode(QTreeWidgetItem* parent, TkvGraphicObject* object) {
  auto* node = new TObjectNode(object);
  node->setText(0, ObjectText(object));
  SetImage(node, 0);
  if (parent)
    parent->addChild(node);
  else
    GraphicTree->addTopLevelItem(node);
  for (int i = 0; i < object->GetChildCount(); ++i) AddObjectNode(node, object->GetChild(i));
  return node;
}

void TFr_kv_SharedPropsEdit::DropDeadObjectNodes() {
  // deleting nodes moves the current node: that change is handled by the caller
  const bool old = std::exchange(FRemovingNodes, true);
  // Dead nodes are collected first, because deleting one while the iterator walks the tree would
  // disturb the walk.
  std::vector<QTreeWidgetItem*> dead;
  for (QTreeWidgetItemIterator it(GraphicTree); *it; ++it)
    if (!NodeObject(*it)) dead.push_back(*it);
  // a dead parent takes its children: delete from the last, skipping those already gone
  for (auto it = dead.rbegin(); it != dead.rend(); ++it) {
    // With a dead parent P and its dead child C the list is P, C. Walking back, C is found under P
    // and skipped, then deleting P takes C with it. An ancestor precedes its descendants in the
    // list, so a node is examined before any ancestor of it is deleted.
    bool underDead = false;
    for (QTreeWidgetItem* other : dead)
      if (other != *it && IsUnder(*it, other)) underDead = true;
    if (underDead) continue;
    // Without this a new object created at the same address would be taken for one already listed
    // and get no node. Child nodes were not entered in the set, so they need no removal.
    if (!(*it)->parent()) FTopObjects.erase(static_cast<TObjectNode*>(*it)->Address);
    delete *it;
  }
  FRemovingNodes = old;
}

TkvGraphicObject* TFr_kv_SharedPropsEdit::GetSelectedObject() const { return NodeObject(GraphicTree->currentItem()); }

void TFr_kv_SharedPropsEdit::DoObjectSelected(TkvGraphicObject* object) {
  if (!object || IsDestroying()) return;
  // A repeated notice for an object that already has a top node ends here.
  if (!FTopObjects.insert(object).second) return;
  AddObjectNode(nullptr, object);
  UpdateActions();
}

void TFr_kv_SharedPropsEdit::DoSelectionCleared() {
  TFr_kv_GraphicSelectionClient::DoSelectionCleared();
  if (IsDestroying()) return;
  {
    const bool old = std::exchange(FRemovingNodes, true);
    // The nodes and FTopObjects are emptied together; a leftover address would keep that object
    // from being listed when it is selected again.
    GraphicTree->clear();
    FTopObjects.clear();
    FRemovingNodes = old;
  }
  GraphicTreeChange();
}

void TFr_kv_SharedPropsEdit::DoObjectDeselected(TkvGraphicObject* object) {
  if (!object || IsDestroying()) return;
  // From here on the object serves as an address only, since it may be in the middle of its
  // destruction.
  FTopObjects.erase(object);
  if (QTreeWidgetItem* node = FindNode(GraphicTree, object)) {
    const bool old = std::exchange(FRemovingNodes, true);
    delete node;
    FRemovingNodes = old;
  }
  // the object shown may have gone with it, or been one of its children
  if (!FPropertiesOf || !GetSelectedObject()) GraphicTreeChange();
  UpdateActions();
}

// Rebuilds the property set for the current node. It runs on the tree's signal and is also called
// directly after a muted section, when the signal was ignored.
void TFr_kv_SharedPropsEdit::GraphicTreeChange() {
  if (IsDestroying() || FRemovingNodes) return;
  // This may delete the current node and make another one current, so it has to happen before
  // GetSelectedObject is asked.
  DropDeadObjectNodes();
  // The nodes point into the property set and must go before it is cleared.
  SelectedObjProps->clear();
  FObjectProperties->Clear();
  FPropertiesOf.Reset();
  if (TkvGraphicObject* object = GetSelectedObject()) {
    // Held weakly so that DoObjectDeselected can notice that the object shown has vanished, even
    // when the notice was about its parent.
    FPropertiesOf = object;
    object->CreateProperties(FObjectProperties.get());
    FObjectProperties->BuildGroups();
  }
  FillPropertyTree();
}

// The values are written into the captions as text at this moment, for instance "Width [10]"; a
// later change of the object shows only after the next GraphicTreeChange.
void TFr_kv_SharedPropsEdit::FillPropertyTree() {
  SelectedObjProps->setUpdatesEnabled(false);
  SelectedObjProps->clear();
  for (int g = 0; g < FObjectProperties->GetGroupCount(); ++g) {
    TkvPropertyGroup* group = FObjectProperties->GetGroupAt(g);
    QTreeWidgetItem* groupNode = NewNode(snkGroup, group, group->GetCaption());
    // A drag can start only from a property. A group may still be part of the selection, and
    // DropProperties then refuses the whole drag.
    groupNode->setFlags(groupNode->flags() & ~Qt::ItemIsDragEnabled);
    SetImage(groupNode, 1);
    SelectedObjProps->addTopLevelItem(groupNode);
    for (int i = 0; i < group->GetCount(); ++i) {
      TkvProperty* property = group->GetProperty(i);
      QTreeWidgetItem* node = NewNode(
          snkProperty, property, property->GetCaption() + QStringLiteral(" [") + property->GetValueText() + QStringLiteral("]"));
      SetImage(node, 2);
      groupNode->addChild(node);
    }
    groupNode->setExpanded(true);
  }
  SelectedObjProps->setUpdatesEnabled(true);
  UpdateActions();
}

// Rebuilds the tree from the list in three levels: group, shared property, entry. All earlier node
// pointers become invalid and the selection is lost; groups come back expanded, shared properties
// collapsed.
void TFr_kv_SharedPropsEdit::FillSharedTree() {
  FFilling = true;
  SharedPropTree->setUpdatesEnabled(false);
  SharedPropTree->clear();
  if (FSharedProps) {
    for (int g = 0; g < FSharedProps->GroupCount(); ++g) {
      TkvSharedPropGroup* group = FSharedProps->Groups(g);
      QTreeWidgetItem* groupNode = NewNode(snkGroup, group, group->Name);
      // Groups and shared properties can be renamed in place. Entries do not get this flag, as
      // their text is derived from the property and its object.
      groupNode->setFlags(groupNode->flags() | Qt::ItemIsEditable);
      SetImage(groupNode, 1);
      SharedPropTree->addTopLevelItem(groupNode);
      for (int m = 0; m < group->MemberCount(); ++m) {
        TkvSharedProp* prop = group->Members(m);
        QTreeWidgetItem* propNode = NewNode(snkProperty, prop, prop->Caption);
        propNode->setFlags(propNode->flags() | Qt::ItemIsEditable);
        SetImage(propNode, 2);
        groupNode->addChild(propNode);
        for (int e = 0; e < prop->EntryCount(); ++e) {
          TkvPropEntry* entry = prop->Entries(e);
          QTreeWidgetItem* entryNode = NewNode(snkEntry, entry, EntryText(entry));
          SetImage(entryNode, entry->GetObject() ? 0 : 3);
          propNode->addChild(entryNode);
        }
      }
      groupNode->setExpanded(true);
    }
  }
  SharedPropTree->setUpdatesEnabled(true);
  FFilling = false;
  UpdateActions();
}

void TFr_kv_SharedPropsEdit::UpdateActions() {
  ActDeleteSelectedItems->setEnabled(!SharedPropTree->selectedItems().isEmpty());
  ActAddProperties->setEnabled(!SelectedObjProps->selectedItems().isEmpty());
  TkvSceneSelection* selection = GetSelection();
  // Relinking needs exactly one object in the scene selection and an entry that is both current
  // and selected; after a Ctrl+click the current node can be unselected. With no current node
  // NodeKind gives -1, so isSelected is not called on null.
  ActChangePropGraphic->setEnabled(selection && selection->GetCount() == 1 &&
                                   NodeKind(SharedPropTree->currentItem()) == snkEntry &&
                                   SharedPropTree->currentItem()->isSelected());
}

// Writes a rename through to the list, or puts the node's text back to what the list holds.
// Clearing the name of group "A" is refused, for example: the group keeps "A" and the node shows
// it again.
void TFr_kv_SharedPropsEdit::SharedPropTreeEdited(QTreeWidgetItem* node, int column) {
  if (FFilling || column != 0 || !node) return;
  void* data = NodeData(node);
  const QString text = node->text(0);
  QString current;
  bool accepted = false;
  switch (NodeKind(node)) {
    case snkGroup:
      if (data) {
        auto* group = static_cast<TkvSharedPropGroup*>(data);
        current = group->Name;
        if (!text.isEmpty()) group->Name = text, accepted = true;
      }
      break;
    case snkProperty:
      if (data) {
        auto* prop = static_cast<TkvSharedProp*>(data);
        current = prop->Caption;
        if (!text.isEmpty()) prop->Caption = text, accepted = true;
      }
      break;
    case snkEntry:
      // An entry's text is not the user's to change, so accepted stays false and the derived text
      // is written back.
      if (data) current = EntryText(static_cast<TkvPropEntry*>(data));
      break;
    default:
      break;
  }
  if (accepted) return;
  // Without the flag this setText would emit itemChanged and enter the method again.
  FFilling = true;
  node->setText(0, current);
  FFilling = false;
}

void TFr_kv_SharedPropsEdit::ActAddGroupExecute() {
  if (!FSharedProps) return;
  QString name;
  if (!InputQueryString(QStringLiteral("Добавление группы свойств"), QStringLiteral("Введите имя группы свойств:"),
                        name) ||
      name.isEmpty())
    return;
  FSharedProps->FindOrAddGroup(name);
  FillSharedTree();
}

// Deletes the node, everything beneath it and the list items they stand for. Each deleted node is
// also struck from work, so the caller's loop does not meet a pointer that is already gone.
void TFr_kv_SharedPropsEdit::DeleteNode(QTreeWidgetItem* node, std::vector<QTreeWidgetItem*>& work) {
  work.erase(std::remove(work.begin(), work.end(), node), work.end());
  // Counting down keeps the remaining indexes valid while children disappear.
  for (int i = node->childCount() - 1; i >= 0; --i) DeleteNode(node->child(i), work);
  // The address was stored from the derived type and comes back through void*, so this cast needs
  // TkvSharedPropItem to lie at the very start of the group, shared property and entry objects.
  if (auto* item = static_cast<TkvSharedPropItem*>(NodeData(node))) {
    item->DeleteContents();
    delete item;
  }
  delete node;
}

void TFr_kv_SharedPropsEdit::ActDeleteSelectedItemsExecute() {
  const QList<QTreeWidgetItem*> selected = SharedPropTree->selectedItems();
  if (selected.isEmpty()) return;
  if (!MessageYesNo(QStringLiteral("Удаление свойств"), QStringLiteral("Вы действительно хотите удалить выбранные элементы?")))
    return;
  // Take group G and its property P, both selected: work is G, P. Deleting G removes G from work
  // and, on reaching its child, P as well, so the loop ends after one round.
  std::vector<QTreeWidgetItem*> work(selected.begin(), selected.end());
  FFilling = true;
  while (!work.empty()) DeleteNode(work.front(), work);
  FFilling = false;
  UpdateActions();
}

// Shares the selected properties without a drop target, leaving the choice of place to
// ShareProperty. Selected group nodes are passed over here, while DropProperties refuses a
// selection that contains one.
void TFr_kv_SharedPropsEdit::ActAddPropertiesExecute() {
  TkvGraphicObject* object = GetSelectedObject();
  if (!FSharedProps || !object) return;
  for (QTreeWidgetItem* node : SelectedObjProps->selectedItems())
    if (NodeKind(node) == snkProperty)
      FSharedProps->ShareProperty(object, static_cast<TkvProperty*>(NodeData(node)));
  FillSharedTree();
}

void TFr_kv_SharedPropsEdit::ActChangePropGraphicExecute() {
  TkvSceneSelection* selection = GetSelection();
  QTreeWidgetItem* node = SharedPropTree->currentItem();
  // The conditions are tested again rather than taken from the action's enabled state, because
  // this method is public and can be called directly.
  if (!selection || selection->GetCount() != 1 || NodeKind(node) != snkEntry || !NodeData(node)) return;
  auto* entry = static_cast<TkvPropEntry*>(NodeData(node));
  TkvGraphicObject* object = selection->GetItem(0);
  bool fits = false;
  {
    // A temporary set shows whether the new object has a property with the entry's key.
    // FObjectProperties stays untouched, since SelectedObjProps has nodes pointing into it.
    TkvPropertySet set;
    object->CreateProperties(&set);
    fits = set.FindByKey(entry->Key) != nullptr;
  }
  if (!fits) {
    InformationMessageBox(QString(), QStringLiteral("Объект не содержит свойства '") + entry->GetDisplayName() +
                                         QStringLiteral("'!"));
    return;
  }
  // Only the object is replaced; the entry keeps its key and its place under the shared property.
  entry->SetObject(object);
  // The node is updated in place, which keeps the selection, and the flag stops the new text from
  // being handled as a rename.
  FFilling = true;
  node->setText(0, EntryText(entry));
  SetImage(node, entry->GetObject() ? 0 : 3);
  FFilling = false;
}

// With checkOnly set, returns true at the first property that could be added and changes nothing.
// Otherwise it tries all of them and returns true if at least one was added, so one unsuitable
// property does not stop the rest.
bool TFr_kv_SharedPropsEdit::DropProperties(QTreeWidgetItem* target, bool checkOnly) {
  if (!FSharedProps || !target || !NodeData(target)) return false;
  const QList<QTreeWidgetItem*> dragged = SelectedObjProps->selectedItems();
  if (dragged.isEmpty()) return false;
  for (QTreeWidgetItem* node : dragged)
    if (NodeKind(node) != snkProperty) return false;
  TkvSharedPropGroup* group = nullptr;
  TkvSharedProp* prop = nullptr;
  // Finds the group and, unless the drop is on a group itself, the shared property meant. An entry
  // stands for the shared property above it, whose group is two levels up.
  switch (NodeKind(target)) {
    case snkGroup:
      group = static_cast<TkvSharedPropGroup*>(NodeData(target));
      break;
    case snkProperty:
      prop = static_cast<TkvSharedProp*>(NodeData(target));
      group = static_cast<TkvSharedPropGroup*>(NodeData(target->parent()));
      break;
    case snkEntry:
      prop = static_cast<TkvSharedProp*>(NodeData(target->parent()));
      group = prop ? static_cast<TkvSharedPropGroup*>(NodeData(target->parent()->parent())) : nullptr;
      break;
    default:
      break;
  }
  // A null prop is valid for a group target alone, where it means that a new shared property is to
  // be made.
  if (!group || (NodeKind(target) != snkGroup && !prop)) return false;
  TkvGraphicObject* object = GetSelectedObject();
  if (!object) return false;
  bool done = false;
  for (QTreeWidgetItem* node : dragged) {
    auto* property = static_cast<TkvProperty*>(NodeData(node));
    const QString key = property->GetKey();
    if (!prop) {
      // A group takes the same property of the same object once. If any of its shared properties
      // already has an entry for this object and key, the dragged one is skipped.
      bool linked = false;
      for (int m = 0; m < group->MemberCount() && !linked; ++m)
        linked = group->Members(m)->FindEntry(object, key) != nullptr;
      if (linked) continue;
      if (checkOnly) return true;
      if (FSharedProps->AddSharedProp(group, object, property)) done = true;
    } else {
      // On an existing shared property the dragged one becomes a further entry, provided CanAdd
      // agrees.
      if (!prop->CanAdd(object, key)) continue;
      if (checkOnly) return true;
      if (prop->AddEntry(object, property)) done = true;
    }
  }
  // The rebuild waits until the loop is over and deletes target with the rest of the tree. The
  // dragged nodes belong to SelectedObjProps and are not affected.
  if (done) FillSharedTree();
  return done;
}

// Asked on each drag move and changes nothing; one suitable node in the selection is enough for a
// yes.
bool TFr_kv_SharedPropsEdit::CanMoveNodes(QTreeWidgetItem* target) const {
  if (!target || !NodeData(target) || target->isSelected()) return false;
  for (QTreeWidgetItem* node : SharedPropTree->selectedItems()) {
    // A node already beneath the target gives no reason to accept the drop.
    if (node == target || IsUnder(node, target)) continue;
    const int kind = NodeKind(node);
    if (NodeKind(target) == snkGroup && (kind == snkGroup || kind == snkProperty)) return true;
    if (NodeKind(target) == snkProperty && kind == snkEntry) return true;
  }
  return false;
}

// Changes the list and the nodes in step instead of calling FillSharedTree, so both halves of each
// branch must stay matched.
void TFr_kv_SharedPropsEdit::MoveNodes(QTreeWidgetItem* target) {
  if (!target || target->isSelected() || NodeKind(target) != snkGroup || !NodeData(target)) return;
  auto* group = static_cast<TkvSharedPropGroup*>(NodeData(target));
  FFilling = true;
  for (QTreeWidgetItem* node : SharedPropTree->selectedItems()) {
    // This also covers a group selected along with its own property P. Once the group has been
    // emptied into the target, P already lies under the target and is skipped when its turn comes.
    if (node == target || IsUnder(node, target)) continue;
    if (NodeKind(node) == snkGroup) {
      // Dropping a group merges its contents into the target. The first loop takes member 0 each
      // time and ends only if SetGroup removes the member from its old group. The emptied group's
      // node is left in the tree.
      auto* from = static_cast<TkvSharedPropGroup*>(NodeData(node));
      while (from && from->MemberCount() > 0) from->Members(0)->SetGroup(group);
      while (node->childCount() > 0) target->addChild(node->takeChild(0));
    } else if (NodeKind(node) == snkProperty) {
      static_cast<TkvSharedProp*>(NodeData(node))->SetGroup(group);
      // The node must be taken from its old parent first, because addChild ignores an item that
      // still has one.
      if (QTreeWidgetItem* parent = node->parent()) target->addChild(parent->takeChild(parent->indexOfChild(node)));
    }
  }
  FFilling = false;
}

// --- TF_kv_SharedPropsForm

TF_kv_SharedPropsForm::TF_kv_SharedPropsForm(QWidget* parent)
    : T_kv_Form(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("F_kv_SharedPropsForm"));
  setWindowTitle(QStringLiteral("Редактор внешних свойств"));
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FEditor = new TFr_kv_SharedPropsEdit(this);
  layout->addWidget(FEditor);
  resize(FEditor->size());
}

// Showing a window that is already visible does nothing, so raise is what brings it forward on a
// second call.
void TF_kv_SharedPropsForm::ShowEditor() {
  show();
  raise();
}

void TF_kv_SharedPropsForm::showEvent(QShowEvent* event) {
  // the placement saved under the class name comes back on every show
  if (TkvApplication* app = KvApplicationIfExists()) RestoreFormPlacement(*app, QStringLiteral("TF_kv_SharedPropsForm"), this);
  T_kv_Form::showEvent(event);
}

void TF_kv_SharedPropsForm::closeEvent(QCloseEvent* event) {
  // The name must equal the one used in showEvent, or the saved placement is not found again.
  // Without an application object there is nowhere to save it, and the form just closes.
  if (TkvApplication* app = KvApplicationIfExists()) SaveFormPlacement(*app, QStringLiteral("TF_kv_SharedPropsForm"), this);
  T_kv_Form::closeEvent(event);
}
