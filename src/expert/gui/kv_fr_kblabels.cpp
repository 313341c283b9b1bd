/*
 * Shows labels as a tree of links, edits labels and links, and attaches labels to other entries.
 * In the tree a node leads to its link through LinkOf: a drop changes the link's LabelFrom, while
 * renaming in place changes the label its LabelTo names, and both are posted and followed by a
 * reload. The label and link editors only fill in their row and leave the posting to their caller.
 * The list of one entry's labels makes its changes through ChangeLabel of its table. Reloads can
 * free rows and nodes, so pointers to them must not be used afterwards without checking.
 */
#include "expert/gui/kv_fr_kblabels.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

#include "core/kv_application.h"
#include "core/kv_errorlist.h"
#include "core/kv_exception.h"
#include "core/kv_mainthread.h"
#include "expert/gui/kv_fr_kblistsupport.h"
#include "expert/gui/kv_treenodetexteditor.h"
#include "expert/kv_kblabels.h"
#include "expert/kv_knowledgebase.h"
#include "platform/sysutils.h"
#include "shell/plugin/kv_framefactory.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgriditem.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_dbtreeview.h"
#include "ui/kv_dbtreeviewlink.h"
#include "ui/kv_f_dbdialog.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_kblabels_impl {

// Null for no node, for a node that carries no row and for a row of another class, so callers need
// only one test.
T_kv_LabelLink* LinkOf(const TTreeNode* node) {
  auto* rowNode = dynamic_cast<const T_kv_DBTreeNode*>(node);
  return rowNode ? dynamic_cast<T_kv_LabelLink*>(rowNode->Item()) : nullptr;
}

// Compares pointers only: the row may have been freed by a reload.
bool Holds(const TkvTable* table, const TkvDBItem* item) {
  for (int i = 0; i < table->GetCount(); ++i)
    if (table->GetItem(i) == item) return true;
  return false;
}

// A node without a link counts as pseudo, so one test keeps both kinds from being dragged, dropped
// on or renamed.
bool IsPseudo(const TTreeNode* node) {
  const T_kv_LabelLink* link = LinkOf(node);
  return !link || link->Pseudo;
}

}  // namespace kv_fr_kblabels_impl

using namespace kv_fr_kblabels_impl;

T_kv_LabelLink* TLabelLinkNode::Link() const { return LinkOf(this); }

// ---------------------------------------------------------------- labels tree

TFr_kv_KnowledgeBaseLabelsTreeView::TFr_kv_KnowledgeBaseLabelsTreeView(QWidget* parent)
    : TFr_kv_DBTreeControl(parent) {
  SetTitle(QStringLiteral("Метки"));
  EditorClass = &TFr_kv_KnowledgeLabelLinkEdit::staticMetaObject;
  EditCaption = QStringLiteral("Связь меток");
  T_kv_DBTreeView* tree = GetTreeView();
  // Set before SetTable below, so that the nodes made for its rows are TLabelLinkNode and the
  // casts in NodeAt and SelectedNode succeed.
  tree->SetNodeClass([](TTreeNodes* owner) -> TTreeNode* { return new TLabelLinkNode(owner); });
  tree->setDragEnabled(true);
  // the drop asks and writes through the server; the tree never moves nodes by itself
  tree->SetMoveOptions(moConfirmMove);
  tree->OnDragOver = [this](T_kv_DBTreeView*, QObject* source, const QPoint& pos, bool& accept) {
    TreeDragOver(source, pos, accept);
  };
  tree->OnDragDrop = [this](T_kv_DBTreeView*, QObject* source, const QPoint& pos) {
    RunShowingErrors([&] { TreeDragDrop(source, pos); });
  };
  // LinkOf gives null for a node without a link, so receivers of NodeChanged must accept null.
  tree->OnChange = [this](T_kv_DBTreeView*, TTreeNode* node) { Q_EMIT NodeChanged(LinkOf(node)); };
  // the tree table is shared by every labels tree; a node is current only once chosen
  // here (the workspace loads no list before that)
  GetDataLink()->SetFollowTable(false);
  GetDataLink()->SetSelectsFirst(false);
  FNodeEditor = new TkvTreeNodeTextEditor(tree);
  FNodeEditor->CanEdit = [this](TTreeNode* node) { return CanEditLabelName(node); };
  FNodeEditor->OnDone = [this](TTreeNode* node, const QString& text, bool accepted) {
    if (!accepted) return CancelLabelNameEdit(node);
    // The node takes the new text before the question is asked; SaveLabelName puts the stored name
    // back when the user refuses or the write fails.
    node->SetText(text);
    RunShowingErrors([&] { SaveLabelName(node, text); });
  };
  ExpandDargTimer = new QTimer(this);
  ExpandDargTimer->setObjectName(QStringLiteral("ExpandDargTimer"));
  ExpandDargTimer->setInterval(T_kv_DBTreeView::ExpandDelay);
  connect(ExpandDargTimer, &QTimer::timeout, this, [this] { ExpandDargTimerTimer(); });
  GetDataLink()->OnAdd = [this](TkvTable*, TkvDBItem* item, bool&) { LinkAdded(item); };
  // The table writes the confirmed link itself: a link the dialog had written already
  // would count as unchanged (the table keeps modified rows only) and so as cancelled,
  // and a cancelled add takes the stored link back off the server.
  GetDataLink()->OnEditItem = [this](TkvDBItem* item, int& result, bool& post) {
    // Takes the dialog's own wish to post and drops it. Only the result decides, and for any
    // result but 2 the caller's post is left as it was.
    bool dialogPost = false;
    EditTreeItem(item, result, dialogPost);
    if (result == 2) post = true;
  };
  // The table comes last, when the node class and the callbacks are in place for its rows.
  SetTable(KnowledgeBase()->LabelLinks());
}

TFr_kv_KnowledgeBaseLabelsTreeView::~TFr_kv_KnowledgeBaseLabelsTreeView() {
  // The callbacks hold this object, but the tree is destroyed later by the base class, when the
  // members here are already gone. They are cleared first so that no late event reaches them.
  if (T_kv_DBTreeView* tree = GetTreeView()) {
    tree->OnDragOver = nullptr;
    tree->OnDragDrop = nullptr;
    tree->OnChange = nullptr;
    tree->DataLink()->OnAdd = nullptr;
    tree->DataLink()->OnEditItem = nullptr;
  }
  // the editor calls back into this part, and the tree goes with the base frame
  delete FNodeEditor;
}

TLabelLinkNode* TFr_kv_KnowledgeBaseLabelsTreeView::NodeAt(const QPoint& pos) const {
  return dynamic_cast<TLabelLinkNode*>(GetTreeView()->GetNodeAt(pos));
}

TLabelLinkNode* TFr_kv_KnowledgeBaseLabelsTreeView::SelectedNode() const {
  return dynamic_cast<TLabelLinkNode*>(GetTreeView()->Selected());
}

T_kv_LabelLink* TFr_kv_KnowledgeBaseLabelsTreeView::SelectedLink() const { return LinkOf(SelectedNode()); }

bool TFr_kv_KnowledgeBaseLabelsTreeView::CanDropOn(const QPoint& pos, TTreeNode** target) const {
  TTreeNode* selected = GetTreeView()->Selected();
  TTreeNode* node = GetTreeView()->GetNodeAt(pos);
  // Filled in even when the drop is refused, and null when there is no node at the point.
  if (target) *target = node;
  if (!selected || !node) return false;
  // A drop on the node itself or on its present parent would change nothing, and pseudo nodes have
  // no link to move or to move under.
  if (node == selected || IsPseudo(node) || node == selected->Parent() || IsPseudo(selected)) return false;
  // A node cannot go below its own descendant. With A over B over C, A may not be dropped on C, as
  // that would cut the branch off in a loop; C may be dropped on A, because its present parent is
  // B.
  return !node->HasAsParent(selected);
}

void TFr_kv_KnowledgeBaseLabelsTreeView::TreeDragOver(QObject* source, const QPoint& pos, bool& accept) {
  // Kept even for a refused position, since the timer tests the last point and not the one where
  // it was started.
  FDragPos = pos;
  TTreeNode* target = nullptr;
  // CanDropOn answers true only with a node found, so target is not null wherever accept is true.
  accept = source == GetTreeView() && CanDropOn(pos, &target);
  if (accept && target->HasChildren() && !target->Expanded()) {
    // hovering on over the same node keeps the time already waited
    if (ExpandDargTimer->isActive() && FExpandNode == target) return;
    FExpandNode = target;
    // Starting a running timer begins its interval again, so moving to another folded node needs
    // the full wait there.
    ExpandDargTimer->start();
    return;
  }
  ExpandDargTimer->stop();
  FExpandNode = nullptr;
}

void TFr_kv_KnowledgeBaseLabelsTreeView::ExpandDargTimerTimer() {
  // QTimer repeats by default; stopping it makes this one expansion per hover.
  ExpandDargTimer->stop();
  FExpandNode = nullptr;
  TTreeNode* node = nullptr;
  // The node is looked up again from the last position. FExpandNode is only compared, never
  // followed, as the node it points to may have gone.
  if (CanDropOn(FDragPos, &node)) node->Expand(false);
}

void TFr_kv_KnowledgeBaseLabelsTreeView::TreeDragDrop(QObject*, const QPoint& pos) {
  ExpandDargTimer->stop();
  FExpandNode = nullptr;
  TTreeNode* selected = GetTreeView()->Selected();
  TTreeNode* target = GetTreeView()->GetNodeAt(pos);
  T_kv_LabelLink* link = LinkOf(selected);
  T_kv_LabelLink* targetLink = LinkOf(target);
  // Both ends need a link: one is rewritten and the other supplies the new parent.
  if (!link || !targetLink) return;
  if (!MessageYesNo(MoveCaption, Format(MoveQuestion, {selected->Text(), target->Text()}))) return;
  TkvTable* table = GetTable();
  try {
    TkvCursorScope cursor;
    // The new parent is the label the target node stands for, its LabelTo. Dropping the link 1 to
    // 5 on the node of the link 2 to 3 makes it 3 to 5.
    link->SetLabelFrom(targetLink->LabelTo());
    link->Post();
    // The reload may free the rows, so link and targetLink are not used after it.
    table->Refresh();
  } catch (const std::exception& e) {
    // Caught here and not left to the drop handler, because a failure also needs its own prefix
    // and a reload of the tree.
    ShowErrorMessage(MoveError + ExceptionMessage(e));
    // the tree shows what the server keeps once the error box is gone
    GetTreeView()->RefreshTable(true);
  }
}

bool TFr_kv_KnowledgeBaseLabelsTreeView::CanEditLabelName(TTreeNode* node) const {
  return !IsPseudo(node) && !ReadOnly() && !OwnReadOnly();
}

void TFr_kv_KnowledgeBaseLabelsTreeView::CancelLabelNameEdit(TTreeNode* node) {
  if (T_kv_LabelLink* link = LinkOf(node)) node->SetText(link->Name);
}

void TFr_kv_KnowledgeBaseLabelsTreeView::SaveLabelName(TTreeNode* node, const QString& text) {
  T_kv_LabelLink* link = LinkOf(node);
  // An unchanged name ends the edit without a question or a write.
  if (!link || text == link->Name) return;
  // Blank text is refused at once: the left side of the test is already true, so no question is
  // asked and the stored name returns.
  if (text.trimmed().isEmpty() ||
      !MessageYesNo(RenameCaption, Format(RenameQuestion, {link->Name, text}))) {
    node->SetText(link->Name);
    return;
  }
  T_kv_LabelTable* labels = KnowledgeBase()->Labels();
  // The name belongs to the label and not to the link, so the label row is found by the link's
  // LabelTo and that row is written.
  auto* label = dynamic_cast<T_kv_Label*>(labels->FindByID(link->LabelTo()));
  if (!label) return;
  // SetName changes the row before Post can fail, so the old name is kept aside to undo it.
  const QString oldName = label->Name;
  try {
    TkvCursorScope cursor;
    label->SetName(text);
    label->Post();
  } catch (const std::exception& e) {
    // the list keeps the stored name; the node too
    label->Name = oldName;
    node->SetText(link->Name);
    // Thrown on with a prefix; the OnDone handler shows it, after the busy cursor has been
    // restored by leaving the try block.
    throw Exception(RenameError + ExceptionMessage(e));
  }
  // Closing makes the next user load the names afresh: the link editor and PickLabel open the
  // table when they find it inactive.
  labels->Close();
  GetTreeView()->RefreshTable(true);
}

// Puts the new link under the node that is current when the add begins, before the dialog shows
// it.
void TFr_kv_KnowledgeBaseLabelsTreeView::LinkAdded(TkvDBItem* item) {
  auto* link = dynamic_cast<T_kv_LabelLink*>(item);
  if (!link) return;
  // a link's id is its label's
  link->SetLabelFrom(GetDataLink()->GetCurrentID());
}

bool TFr_kv_KnowledgeBaseLabelsTreeView::StartLabelEdit() { return FNodeEditor->Start(); }

QLineEdit* TFr_kv_KnowledgeBaseLabelsTreeView::LabelEditor() const { return FNodeEditor->Editor(); }

// ---------------------------------------------------------------- label list and editor

TFr_kv_KnowledgeBaseLabelTableView::TFr_kv_KnowledgeBaseLabelTableView(QWidget* parent)
    : TFr_kv_DataBaseTableView(parent) {
  SetTitle(QStringLiteral("Список меток"));
  kblist::AddColumns(this, {{u"Наименование"}});
  GetDataLink()->SetFollowTable(false);
  EditorClass = &TFr_kv_KnowledgeBaseLabelEdit::staticMetaObject;
  kblist::SetCaptions(this, QStringLiteral("Добавление метки"), QStringLiteral("Редактирование метки"),
                      QStringLiteral("Просмотр метки"));
}

void TFr_kv_KnowledgeBaseLabelTableView::LoadItemData(TkvDBItem* item, TGridItemStrings* cells) {
  cells->BeginUpdate();
  // No item still gives one empty cell, which matches the single column.
  cells->Add(item ? item->GetName() : QString());
  cells->EndUpdate();
}

TFr_kv_KnowledgeBaseLabelEdit::TFr_kv_KnowledgeBaseLabelEdit(QWidget* parent) : TFr_kv_DataBaseItemEdit(parent) {
  QVBoxLayout* rows = ContainerRows();
  LabelName = new TFr_kv_Edit(ContainerWidget());
  LabelName->setObjectName(QStringLiteral("LabelName"));
  LabelName->SetTitle(QStringLiteral("Наименование:"));
  LabelName->SetRequired(true);
  rows->addWidget(LabelName);
  setFixedHeight(KvScaled(40, this));
  setMinimumWidth(KvScaled(300, this));
}

void TFr_kv_KnowledgeBaseLabelEdit::LoadFromItem() {
  LabelName->SetText(CheckObjectClass<T_kv_Label>(GetItem())->Name);
}

bool TFr_kv_KnowledgeBaseLabelEdit::SaveToItem() {
  // Only the row in memory changes here; Post is not called.
  CheckObjectClass<T_kv_Label>(GetItem())->SetName(LabelName->GetText());
  return true;
}

void TFr_kv_KnowledgeBaseLabelEdit::ReadOnlyChanged() { LabelName->SetReadOnly(ReadOnly()); }

// ---------------------------------------------------------------- link editor

TFr_kv_KnowledgeLabelLinkEdit::TFr_kv_KnowledgeLabelLinkEdit(QWidget* parent) : TFr_kv_DataBaseItemEdit(parent) {
  QVBoxLayout* rows = ContainerRows();
  TopLevelLink = new QCheckBox(QStringLiteral("В корень:"), ContainerWidget());
  TopLevelLink->setObjectName(QStringLiteral("TopLevelLink"));
  TopLevelLink->hide();
  rows->addWidget(TopLevelLink);
  Splitter = new QSplitter(Qt::Horizontal, ContainerWidget());
  Splitter->setObjectName(QStringLiteral("Splitter"));
  Splitter->setHandleWidth(KvScaled(5, this));
  Splitter->setChildrenCollapsible(false);
  ParentLabels = new TFr_kv_KnowledgeBaseLabelTableView(Splitter);
  ParentLabels->setObjectName(QStringLiteral("ParentLabels"));
  ParentLabels->SetTitle(QStringLiteral("Родительская метка"));
  Labels = new TFr_kv_KnowledgeBaseLabelTableView(Splitter);
  Labels->setObjectName(QStringLiteral("Labels"));
  Labels->SetTitle(QStringLiteral("Дочерняя метка"));
  for (TFr_kv_KnowledgeBaseLabelTableView* list : {ParentLabels, Labels}) {
    // choosing, not editing: the lists' own add and edit stay off
    list->SetReadOnly(true);
    // Both lists show the same labels table, yet each must stand on its own row, one for the
    // parent and one for the child.
    list->GetDataLink()->SetIndependent(true);
  }
  rows->addWidget(Splitter, 1);
  Container()->setWidgetResizable(true);
  connect(Splitter, &QSplitter::splitterMoved, this, [this] { SplitterMoved(); });
  connect(TopLevelLink, &QCheckBox::clicked, this, [this] { UpdateParentLinks(); });
  resize(KvScaled(600, this), KvScaled(420, this));
  ResizeTables();
}

TFr_kv_KnowledgeLabelLinkEdit::~TFr_kv_KnowledgeLabelLinkEdit() {
  // The lists let go of the shared table while they and this editor are still whole.
  ParentLabels->SetTable(nullptr);
  Labels->SetTable(nullptr);
}

// The width the two lists share, without the handle: 605 with a handle of 5 gives 600.
int TFr_kv_KnowledgeLabelLinkEdit::ListsWidth() const { return Splitter->width() - Splitter->handleWidth(); }

void TFr_kv_KnowledgeLabelLinkEdit::SplitterMoved() {
  const int width = ListsWidth();
  // Remembers the user's division as a fraction, so it survives resizing: 240 of 600 is 0.4. A
  // width of zero is skipped, as it would be a division by zero.
  if (width > 0) FShare = static_cast<double>(ParentLabels->width()) / width;
}

void TFr_kv_KnowledgeLabelLinkEdit::ResizeTables() {
  if (ParentLabels->isHidden() || FShare <= 0) return;
  const int width = ListsWidth();
  // The fraction is cut off and the right list takes the rest, so the sum stays exact: 601 at 0.4
  // gives 240 and 361.
  const int parentWidth = static_cast<int>(width * FShare);
  Splitter->setSizes({parentWidth, width - parentWidth});
}

void TFr_kv_KnowledgeLabelLinkEdit::resizeEvent(QResizeEvent* event) {
  // The base class lays out its contents first; the shares are then taken from the splitter.
  TFr_kv_DataBaseItemEdit::resizeEvent(event);
  ResizeTables();
}

void TFr_kv_KnowledgeLabelLinkEdit::UpdateParentLinks() {
  const bool show = !TopLevelLink->isChecked();
  ParentLabels->setVisible(show);
  // The parent list returns with its remembered share instead of whatever the splitter would give
  // it.
  if (show) ResizeTables();
}

void TFr_kv_KnowledgeLabelLinkEdit::LoadFromItem() {
  auto* link = CheckObjectClass<T_kv_LabelLink>(GetItem());
  T_kv_LabelTable* labels = KnowledgeBase()->Labels();
  if (!labels->GetActive()) {
    TkvCursorScope cursor;
    labels->Open(false);
  }
  // Each list needs its table before a row of it can be made current. The left list then stands on
  // the link's LabelFrom and the right one on its LabelTo.
  ParentLabels->SetTable(labels);
  Labels->SetTable(labels);
  ParentLabels->GetDataLink()->SetCurrent(labels->FindByID(link->LabelFrom()));
  Labels->GetDataLink()->SetCurrent(labels->FindByID(link->LabelTo()));
}

bool TFr_kv_KnowledgeLabelLinkEdit::SaveToItem() {
  auto* link = CheckObjectClass<T_kv_LabelLink>(GetItem());
  link->SetLabelFrom(TopLevelLink->isChecked() ? QString() : ParentLabels->GetSelectedId());
  link->SetLabelTo(Labels->GetSelectedId());
  return true;
}

bool TFr_kv_KnowledgeLabelLinkEdit::CheckErrors(TkvErrorList* errorList) {
  bool result = TFr_kv_DataBaseItemEdit::CheckErrors(errorList);
  const QString parent = ParentLabels->GetSelectedId();
  const QString child = Labels->GetSelectedId();
  // Both missing sides are reported in one pass, so the user sees them together.
  if (parent.isEmpty()) {
    errorList->AddSectionError(QStringLiteral("Родительская метка"), QStringLiteral("Не выбрана родительская метка"),
                               ParentLabels, 4);
    result = false;
  }
  if (child.isEmpty()) {
    errorList->AddSectionError(QStringLiteral("Дочерняя метка"), QStringLiteral("Не выбрана дочерняя метка"), Labels,
                               4);
    result = false;
  }
  // The checks below compare the two ids and make sense only when both are chosen.
  if (parent.isEmpty() || child.isEmpty()) return result;
  const QString section = QStringLiteral("Связь меток");
  if (parent.compare(child, Qt::CaseInsensitive) == 0) {
    errorList->AddSectionError(section, SelfLink, Labels, 4);
    return false;
  }
  // Refuses a link that would close a loop. With the links 1 to 2 and 2 to 3, choosing parent 3
  // and child 1 fails, because 1 is already above 3.
  if (HasAncestorLabel(KnowledgeBase()->LabelLinks(), parent, child)) {
    errorList->AddSectionError(section, CycleLink, Labels, 4);
    return false;
  }
  return result;
}

// ---------------------------------------------------------------- labels of one entry

TFr_kv_KnowledgeBaseOwnerLabelsTableView::TFr_kv_KnowledgeBaseOwnerLabelsTableView(QWidget* parent)
    : TFr_kv_DataBaseTableView(parent) {
  SetTitle(QStringLiteral("Список меток"));
  kblist::AddColumns(this, {{u"Метка"}});
  BtnCopy->hide();
  BtnPaste->hide();
  // Adding and editing here mean choosing an existing label, so the four actions get handlers of
  // their own.
  ActAdd->OnExecute = [this](TkvAction* a) { ActAddItemExecute(a); };
  ActEdit->OnExecute = [this](TkvAction* a) { ActEditItemExecute(a); };
  ActView->OnExecute = [this](TkvAction* a) { ActViewItemExecute(a); };
  ActDelete->OnExecute = [this](TkvAction* a) { ActDeleteItemExecute(a); };
  UpdateActionState();
}

// Null without a table or with one of another class; the callers then do nothing.
T_kv_OwnerLabelTable* TFr_kv_KnowledgeBaseOwnerLabelsTableView::OwnerTable() const {
  return dynamic_cast<T_kv_OwnerLabelTable*>(GetTable());
}

void TFr_kv_KnowledgeBaseOwnerLabelsTableView::LoadItemData(TkvDBItem* item, TGridItemStrings* cells) {
  cells->BeginUpdate();
  cells->Add(item ? item->GetName() : QString());
  cells->EndUpdate();
}

// Lets the user choose a label for the row. True comes only from ChangeLabel; a cancelled dialog,
// viewing only, or no choice answers false and changes nothing.
bool TFr_kv_KnowledgeBaseOwnerLabelsTableView::PickLabel(T_kv_OwnerLabel* label, bool readOnly) {
  T_kv_OwnerLabelTable* owner = OwnerTable();
  if (!label || !owner) return false;
  owner->SetCurrent(label);
  T_kv_LabelTable* labels = KnowledgeBase()->Labels();
  if (!labels->GetActive()) {
    TkvCursorScope cursor;
    labels->Open(false);
  }
  // A new row has no label of its own to keep on offer, so its id is not let past the filter.
  const QString present = label->HasState(TkvDBItem::isNew) ? QString() : label->GetID();
  auto dialog = std::make_unique<Tkv_DataBaseDialog>(nullptr);
  dialog->RequireSelection = true;
  dialog->SetReadOnly(readOnly);
  dialog->SetViewClass(&TFr_kv_KnowledgeBaseLabelTableView::staticMetaObject);
  TkvDataLink* link = dialog->Link();
  link->SetIndependent(true);
  // Offers the free labels and the one the row has now. For an entry with labels 3 and 7, editing
  // 3 still lists 3 but not 7, so a label cannot be attached twice.
  link->OnFilter = [owner, present](TkvDataLink*, TkvDBItem* item, bool& accept) {
    accept = (!present.isEmpty() && item->GetID().compare(present, Qt::CaseInsensitive) == 0) ||
             owner->IsLabelFree(item->GetID());
  };
  // Set after the filter, so the list is filtered from its first filling.
  link->SetTable(labels);
  link->SetCurrent(labels->FindByID(label->GetID()));
  if (!dialog->ShowTable(nullptr, nullptr)) return false;
  TkvDBItem* chosen = link->GetCurrent();
  // The id is copied because the chosen row belongs to the labels table and is not followed after
  // the dialog closes.
  const QString id = chosen ? chosen->GetID() : QString();
  link->OnFilter = nullptr;
  // The dialog and its link are gone before ChangeLabel, which may reload the table.
  dialog.reset();
  if (readOnly || id.isEmpty()) return false;
  return owner->ChangeLabel(label, id);
}

void TFr_kv_KnowledgeBaseOwnerLabelsTableView::ActAddItemExecute(TkvAction*) {
  T_kv_OwnerLabelTable* owner = OwnerTable();
  if (!owner) return;
  // the list may be loading in the background: the new row waits for its rows
  if (owner->HasState(TkvTable::tsLoading))
    WaitServing([owner] { return !owner->HasState(TkvTable::tsLoading); }, 60000);
  OpenTable();
  auto* label = static_cast<T_kv_OwnerLabel*>(owner->AddItem(false));
  if (!label) return;
  bool done = false;
  try {
    done = PickLabel(label, false);
  } catch (...) {
    // Takes back the row that was added for the failed pick. Holds comes first, since HasState on
    // a freed row would read dead memory; a row that is no longer new is stored and stays.
    if (Holds(owner, label) && label->HasState(TkvDBItem::isNew)) owner->DeleteItem(label, false);
    throw;
  }
  // a confirmed pick may have reloaded the table: the new row is gone then
  if (!done && Holds(owner, label)) owner->DeleteItem(label, false);
}

void TFr_kv_KnowledgeBaseOwnerLabelsTableView::ActEditItemExecute(TkvAction*) {
  // With nothing selected the cast gives null, and PickLabel returns at once.
  PickLabel(dynamic_cast<T_kv_OwnerLabel*>(GetSelectedItem()), false);
}

void TFr_kv_KnowledgeBaseOwnerLabelsTableView::ActViewItemExecute(TkvAction*) {
  // Uses the same dialog read-only; PickLabel returns before ChangeLabel, so viewing writes
  // nothing.
  PickLabel(dynamic_cast<T_kv_OwnerLabel*>(GetSelectedItem()), true);
}

void TFr_kv_KnowledgeBaseOwnerLabelsTableView::ActDeleteItemExecute(TkvAction*) {
  T_kv_OwnerLabelTable* owner = OwnerTable();
  auto* label = dynamic_cast<T_kv_OwnerLabel*>(GetSelectedItem());
  if (!owner || !label) return;
  // The entry only names itself in the question; without one the question is asked with an empty
  // name.
  const QString entry = owner->OwnerItem ? owner->OwnerItem->GetDisplayName() : QString();
  if (!MessageYesNo(DeleteCaption, Format(DeleteQuestion, {label->GetDisplayName(), entry}))) return;
  // An empty id takes the label off the entry, through the same method that adds or replaces one.
  owner->ChangeLabel(label, QString());
}

// ---------------------------------------------------------------- the menu's page

QWidget* MakeKnowledgeBaseLabelsPage(QWidget* tab) {
  // The tab is the page's Qt parent and deletes it, so the returned pointer is not the caller's to
  // free.
  auto* page = KvPlaceFrame(tab, new TFr_kv_KnowledgeBaseLabelTableView(tab));
  page->setObjectName(QStringLiteral("KnowledgeBaseLabels"));
  page->SetTable(KnowledgeBase()->Labels());
  // the page stays in its tab when the list cannot be loaded: the error is shown
  RunShowingErrors([page] { page->OpenTable(); });
  return page;
}
