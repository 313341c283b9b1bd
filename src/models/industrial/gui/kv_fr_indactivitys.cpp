/*
 * Shows the measures as document nodes under a single folder root and lets one of its trees tick
 * them. Ticks live in two places: a flag on each node, which drives the picture, and a list of ids
 * in the calculation's tree, which outlives the nodes. A click or action changes both; after the
 * link fills or refreshes, the flags are rebuilt from the list. LoadChoice seeds the list from a
 * calculation and StoreChoice writes the ticked and required measures back. The edit frame at the
 * end changes a single measure's name and required flag.
 */
#include "models/industrial/gui/kv_fr_indactivitys.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

#include <vector>

#include "core/gui/kv_data.h"
#include "core/kv_classfactory.h"
#include "core/kv_textutils.h"
#include "models/industrial/kv_indmeasures.h"
#include "ui/kv_dbtreeview.h"
#include "ui/kv_dbtreeviewlink.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_fr_tools.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_indactivitys_impl {
const QString kRoot = QStringLiteral("Мероприятия");
// The state picture is drawn first in the node's decoration; a little slack around it.
constexpr int kStateIconSlack = 4;
}  // namespace kv_fr_indactivitys_impl

// ---------------------------------------------------------------- node

T_kv_Activity* T_kv_ActivityNode::Activity() const { return static_cast<T_kv_Activity*>(Item()); }

// The class check comes before the item is stored because Activity() casts without checking. The
// picture depends on the measure's required flag, so it is worked out again for each new item.
void T_kv_ActivityNode::SetItem(TkvDBItem* item) {
  if (item == Item()) return;
  T_kv_DBTreeNode::SetItem(item ? CheckObjectClass<T_kv_Activity>(item) : nullptr);
  UpdateStateImage();
}

// A required measure never takes the flag, so its node stays at Chosen() == false although its
// picture is ticked. Code that collects the applicable measures has to test Required as well, as
// StoreChoice does.
void T_kv_ActivityNode::SetChosen(bool value) {
  T_kv_Activity* measure = Activity();
  if (value == FChosen || !measure || measure->Required.Value()) return;
  FChosen = value;
  UpdateStateImage();
}

void T_kv_ActivityNode::UpdateStateImage() {
  T_kv_Activity* measure = Activity();
  // A node without a measure, such as the root folder, keeps -1 instead of a tick box index. A
  // required measure is greyed in choice mode, where the user can't change it, and plainly ticked
  // in the catalogue.
  int index = -1;
  if (measure) {
    if (measure->Required.Value())
      index = FChoiceMode ? kvsiCheckedGrey : kvsiChecked;
    else
      index = FChosen ? kvsiChecked : kvsiUnchecked;
  }
  SetStateIndex(index);
}

// ---------------------------------------------------------------- catalogue tree

TFr_kv_ActivitysTableView::TFr_kv_ActivitysTableView(QWidget* parent) : TFr_kv_DBTreeControl(parent) {
  setObjectName(QStringLiteral("Fr_kv_ActivitysTableView"));
  SetTitle(QStringLiteral("Перечень мероприятий расчёта"));
  T_kv_DBTreeView* tree = GetTreeView();
  // This must be in place before any node is added: CreateActivityNode casts the new nodes to
  // T_kv_ActivityNode without a check.
  tree->SetNodeClass([](TTreeNodes* owner) -> TTreeNode* { return new T_kv_ActivityNode(owner); });
  tree->viewport()->installEventFilter(this);
  if (TKvData* data = KvData()) {
    tree->SetImages(&data->TreeViewStateImages);
    tree->SetStateImages(&data->TreeViewStateImages);
  }
  T_kv_TreeViewDataLink* link = GetDataLink();
  link->OnCreateItemNode = [this](T_kv_TreeViewDataLink*, TkvDBItem* item, TTreeNode*& node) {
    CreateActivityNode(item, node);
  };
  link->OnUpdateNodeState = [this](T_kv_TreeViewDataLink*, TkvDBItem*, TTreeNode* node) { UpdateNodeImage(node); };
  EditorClass = &TFr_kv_ActivityEdit::staticMetaObject;
  EditCaption = QStringLiteral("Редактирование параметров мероприятия");
  resize(KvScaled(386, this), KvScaled(297, this));
}

TFr_kv_ActivitysTableView::~TFr_kv_ActivitysTableView() {
  // the base unbinds later: the link's handlers must not reach this part
  T_kv_TreeViewDataLink* link = GetDataLink();
  link->OnCreateItemNode = nullptr;
  link->OnUpdateNodeState = nullptr;
  GetTreeView()->viewport()->removeEventFilter(this);
}

// The root is made along with the first measure, when the tree is still empty. It comes from the
// same node class but gets no item, which is why other methods test Activity() for null.
void TFr_kv_ActivitysTableView::CreateActivityNode(TkvDBItem* item, TTreeNode*& node) {
  TTreeNodes* nodes = GetTreeView()->Items();
  if (nodes->Count() == 0) {
    TTreeNode* root = nodes->Add(nullptr, kv_fr_indactivitys_impl::kRoot);
    root->SetImageIndex(kvsiFolder);
    root->SetSelectedIndex(kvsiFolder);
  }
  TTreeNode* root = nodes->GetFirstNode();
  auto* activityNode = static_cast<T_kv_ActivityNode*>(nodes->AddChild(root, RemoveLineBreaks(item->GetDisplayName())));
  // The mode goes in before the item, because SetItem draws the state picture and SetChoiceMode
  // doesn't redraw it. In the other order a required measure would show the plain tick instead of
  // the grey one.
  activityNode->SetChoiceMode(FChoiceMode);
  activityNode->SetItem(item);
  root->Expand(false);
  node = activityNode;
}

void TFr_kv_ActivitysTableView::UpdateNodeImage(TTreeNode* node) {
  if (!node) return;
  const int index = node->HasChildren() ? kvsiFolder : kvsiDocument;
  node->SetImageIndex(index);
  node->SetSelectedIndex(index);
}

// Only the node flags are cleared. SetChosen doesn't call ChoiceChanged, so a list of ids kept by
// a descendant survives, and ApplyChoice relies on that.
void TFr_kv_ActivitysTableView::ClearChoice() {
  TTreeNodes* nodes = GetTreeView()->Items();
  nodes->BeginUpdate();
  for (TTreeNode* node = nodes->GetFirstNode(); node; node = node->GetNext())
    if (auto* activityNode = dynamic_cast<T_kv_ActivityNode*>(node)) activityNode->SetChosen(false);
  nodes->EndUpdate();
}

T_kv_ActivityNode* TFr_kv_ActivitysTableView::GetSelectedNode() const {
  return dynamic_cast<T_kv_ActivityNode*>(GetTreeView()->Selected());
}

T_kv_ActivityNode* TFr_kv_ActivitysTableView::NodeOf(T_kv_Activity* measure) const {
  return dynamic_cast<T_kv_ActivityNode*>(GetDataLink()->FindNode(measure));
}

bool TFr_kv_ActivitysTableView::StateIconClick(const QPoint& at) {
  if (!FChoiceMode || OwnReadOnly()) return false;
  T_kv_DBTreeView* tree = GetTreeView();
  auto* node = dynamic_cast<T_kv_ActivityNode*>(tree->GetNodeAt(at));
  if (!node || !node->Activity() || node->Activity()->Required.Value()) return false;
  const QRect rect = tree->visualRect(tree->Items()->IndexOf(node));
  const int iconSize = tree->StateImages() ? tree->StateImages()->Size().width() : 16;
  // With the node's left edge at 20, icons 16 wide and a slack of 4, clicks from x = 20 to x = 40
  // toggle the tick; further right they don't.
  if (at.x() < rect.left() || at.x() > rect.left() + iconSize + kv_fr_indactivitys_impl::kStateIconSlack)
    return false;
  node->SetChosen(!node->Chosen());
  // Chosen() is read again after the toggle, so the descendant is told the state the node really
  // has.
  ChoiceChanged(node->Activity(), node->Chosen());
  Update();
  return true;
}

bool TFr_kv_ActivitysTableView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && watched == GetTreeView()->viewport()) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) StateIconClick(mouse->position().toPoint());
  }
  // The event goes on to the base whether or not the tick was toggled.
  return TFr_kv_DBTreeControl::eventFilter(watched, event);
}

// ---------------------------------------------------------------- calculation's choice

TFr_kv_CalcActivitys::TFr_kv_CalcActivitys(QWidget* parent) : TFr_kv_ActivitysTableView(parent) {
  setObjectName(QStringLiteral("Fr_kv_CalcActivitys"));
  // The base constructor has already run with the mode off; nodes created from here on pick up the
  // new value in CreateActivityNode.
  FChoiceMode = true;
  BtnEdit->setVisible(false);
  ActAdd->OnExecute = [this](TkvAction*) { ActSelectActivityExecute(true); };
  ActDelete->OnExecute = [this](TkvAction*) { ActSelectActivityExecute(false); };
  ActAdd->OnUpdate = [this](TkvAction* a) { ActAddUpdate(a); };
  ActDelete->OnUpdate = [this](TkvAction* a) { ActAddUpdate(a); };
  T_kv_TreeViewDataLink* link = GetDataLink();
  // New nodes start unticked, so the ticks are put back from the ids after each fill and refresh.
  link->OnFilled = [this](TkvDataLink*) { ApplyChoice(); };
  link->OnAfterRefresh = [this](TkvDataLink*) { ApplyChoice(); };
  Update();
}

TFr_kv_CalcActivitys::~TFr_kv_CalcActivitys() {
  for (TkvAction* action : {ActAdd, ActDelete}) action->OnUpdate = nullptr;
  T_kv_TreeViewDataLink* link = GetDataLink();
  link->OnFilled = nullptr;
  link->OnAfterRefresh = nullptr;
}

void TFr_kv_CalcActivitys::ChoiceChanged(T_kv_Activity* measure, bool chosen) {
  if (!measure) return;
  const QString id = measure->GetID();
  // Removing before appending keeps an id in the list once and moves a repeated choice to the end:
  // A, B with A chosen again becomes B, A.
  FChoice.removeAll(id);
  if (chosen) FChoice.append(id);
}

void TFr_kv_CalcActivitys::ApplyChoice() {
  TTreeNodes* nodes = GetTreeView()->Items();
  nodes->BeginUpdate();
  ClearChoice();
  TkvTable* table = GetTable();
  // The walk runs backwards because removeAt shifts the later entries. With A, B, C and no node
  // for B, dropping index 1 leaves A at index 0, still to be visited. Ids without a measure or
  // node are forgotten, so without a table the list ends up empty.
  for (int i = int(FChoice.size()) - 1; i >= 0; --i) {
    auto* measure = table ? dynamic_cast<T_kv_Activity*>(table->FindByID(FChoice[i])) : nullptr;
    T_kv_ActivityNode* node = measure ? NodeOf(measure) : nullptr;
    if (node)
      node->SetChosen(true);
    else
      FChoice.removeAt(i);
  }
  nodes->EndUpdate();
}

void TFr_kv_CalcActivitys::LoadChoice(T_kv_CalculationActivitys* chosen) {
  FChoice.clear();
  TkvTable* table = GetTable();
  if (chosen && table)
    for (int i = 0; i < chosen->Count(); ++i) {
      auto* measure = dynamic_cast<T_kv_Activity*>(table->FindByID(chosen->GetItem(i)->IDActivity));
      // Required measures are left out of the list, as they count without being chosen. Ids the
      // table doesn't know are skipped too.
      if (measure && !measure->Required.Value()) ChoiceChanged(measure, true);
    }
  ApplyChoice();
}

// The result follows the order of the tree, not the order of ticking, and takes in required
// measures whatever their node flag says.
void TFr_kv_CalcActivitys::StoreChoice(T_kv_CalculationActivitys* chosen) {
  if (!chosen) return;
  std::vector<T_kv_Activity*> measures;
  TTreeNodes* nodes = GetTreeView()->Items();
  for (TTreeNode* node = nodes->GetFirstNode(); node; node = node->GetNext()) {
    auto* activityNode = dynamic_cast<T_kv_ActivityNode*>(node);
    T_kv_Activity* measure = activityNode ? activityNode->Activity() : nullptr;
    if (measure && (measure->Required.Value() || activityNode->Chosen())) measures.push_back(measure);
  }
  chosen->SetSelection(measures);
}

void TFr_kv_CalcActivitys::ActSelectActivityExecute(bool chosen) {
  T_kv_ActivityNode* node = GetSelectedNode();
  // The root folder can be selected too; it has no measure, so both calls below do nothing for it.
  if (!node || ReadOnly()) return;
  node->SetChosen(chosen);
  ChoiceChanged(node->Activity(), chosen);
}

void TFr_kv_CalcActivitys::ActAddUpdate(TkvAction* sender) {
  T_kv_ActivityNode* node = GetSelectedNode();
  sender->setEnabled(!ReadOnly() && node && node->Activity() && !node->Activity()->Required.Value());
}

// ---------------------------------------------------------------- one measure

TFr_kv_ActivityEdit::TFr_kv_ActivityEdit(QWidget* parent) : TFr_kv_DataBaseItemEdit(parent) {
  setObjectName(QStringLiteral("Fr_kv_ActivityEdit"));
  QWidget* content = ContainerWidget();
  QVBoxLayout* rows = ContainerRows();
  NameEdit = new TFr_kv_Edit(content);
  NameEdit->setObjectName(QStringLiteral("NameEdit"));
  NameEdit->SetTitle(QStringLiteral("Наименование:"));
  NameEdit->Edit()->setMaxLength(255);
  NameEdit->SetRequired(true);
  Required = new TFr_kv_CheckBox(content);
  Required->setObjectName(QStringLiteral("Required"));
  Required->SetTitle(QStringLiteral("Обязательный:"));
  rows->addWidget(NameEdit);
  rows->addWidget(Required);
  resize(KvScaled(400, this), KvScaled(60, this));
}

void TFr_kv_ActivityEdit::LoadFromItem() {
  auto* measure = Object().Checked<T_kv_Activity>();
  NameEdit->SetText(RemoveLineBreaks(measure->Label));
  Required->SetChecked(measure->Required.Value());
}

bool TFr_kv_ActivityEdit::SaveToItem() {
  auto* measure = Object().Checked<T_kv_Activity>();
  // Line breaks are stripped on loading and again on saving, so the stored name is a single line.
  measure->Label = RemoveLineBreaks(NameEdit->GetText());
  measure->Required = Required->GetChecked();
  return true;
}

void TFr_kv_ActivityEdit::ReadOnlyChanged() {
  NameEdit->SetReadOnly(ReadOnly());
  Required->SetReadOnly(ReadOnly());
}
