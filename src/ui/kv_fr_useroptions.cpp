/*
 * Joins a tree of option groups to a grid of options and keeps the grid in step with the current
 * group. A change of node runs UpdateOptions, which opens the option table if it is closed and
 * hands the label, the label links and the table to the grid. A refresh requested by the grid
 * arrives through OnRefresh, reads the table again and ends in the same UpdateOptions.
 */
#include "ui/kv_fr_useroptions.h"

#include <QHBoxLayout>
#include <QSplitter>

#include "core/kv_application.h"
#include "db/kv_labeltree.h"
#include "ui/data/kv_useroptionstree.h"
#include "ui/data/kv_useroptiontable.h"
#include "ui/kv_dbtreeview.h"
#include "ui/kv_dbtreeviewlink.h"
#include "ui/kv_fr_tree.h"
#include "platform/sysutils.h"
#include "ui/kv_fr_useroptiontableview.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uoedit.h"
#include "ui/kv_uiscale.h"

TFr_kv_UserOptions::TFr_kv_UserOptions(QWidget* parent) : QFrame(parent) {
  resize(KvScaled(869, this), KvScaled(488, this));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FSplitter = new QSplitter(Qt::Horizontal, this);
  FSplitter->setObjectName(QStringLiteral("UOSplitterTree"));
  FSplitter->setHandleWidth(5);
  FSplitter->setChildrenCollapsible(false);
  layout->addWidget(FSplitter);

  FLabelTreeView = new TFr_kv_DBTreeControl(FSplitter);
  FLabelTreeView->setObjectName(QStringLiteral("LabelTreeView"));
  FLabelTreeView->SetTitle(QStringLiteral("Группы настроек"));
  // Hidden before SetTable, whose Update then disables the matching actions as well.
  for (TkvToolButton* b : {FLabelTreeView->BtnAdd, FLabelTreeView->BtnEdit, FLabelTreeView->BtnDelete,
                           FLabelTreeView->BtnView})
    b->hide();
  FOptionsView = new TFr_kv_UserOptionTableView(FSplitter);
  FOptionsView->setObjectName(QStringLiteral("OptionsView"));
  FSplitter->addWidget(FLabelTreeView);
  FSplitter->addWidget(FOptionsView);
  FSplitter->setStretchFactor(0, 0);
  FSplitter->setStretchFactor(1, 1);
  // The tree gets 241, the handle 5 and the options the rest, which is 623 for a width of 869.
  FSplitter->setSizes({241, width() - 241 - 5});

  FTree = TkvTable::Create<TkvUserOptionsTree>();
  FTree->SetShowAll(true);
  FLabelTreeView->SetTable(FTree.get());
  if (T_kv_TreeViewDataLink* link = FLabelTreeView->GetDataLink()) {
    // the tree control keeps its own reaction; the options follow after it
    auto previous = link->OnCurrentChanged;
    link->OnCurrentChanged = [this, previous](TkvDataLink* sender) {
      if (previous) previous(sender);
      if (FDestroying) return;
      try {
        UpdateOptions();
      } catch (const Exception& e) {
        ShowErrorMessage(e.Message());  // never into the event loop
      }
    };
  }
  FOptionsView->OnRefresh = [this](TFr_kv_UserOptionTableView*) { RefreshOptions(); };
}

// FTree is a member and would be destroyed before QFrame deletes its child widgets, so the views
// are deleted by hand while the tree still exists.
TFr_kv_UserOptions::~TFr_kv_UserOptions() {
  FDestroying = true;
  FOptionsView->OnRefresh = nullptr;
  // the views go before the tree they show
  delete FLabelTreeView;
  delete FOptionsView;
}

void TFr_kv_UserOptions::LoadTree() {
  if (FLoaded) return;
  {
    TkvCursorScope wait;
    FTree->SetConnection(UserOptionConnection(FTree->Connection()));
    FTree->Open(false);
  }
  // Set only after Open has returned, so a load that throws can be tried again.
  FLoaded = true;
}

void TFr_kv_UserOptions::SetOptionTable(TkvUserOptionTable* table) {
  if (table == FOptionTable) return;
  FOptionTable = table;
  // Without loaded groups there is no label to select by. The grid is cleared instead, because its
  // rows hold pointers to options of the previous table.
  if (table && FLoaded)
    UpdateOptions();
  else
    FOptionsView->ClearTable();
}

void TFr_kv_UserOptions::SetAdminMode(bool value) {
  if (value == FAdminMode) return;
  FAdminMode = value;
  FTree->SetShowWithoutLabel(value);
  FOptionsView->SetAdminMode(value);
  // The grid comes out of its SetAdminMode empty and with new columns, so it has to be filled
  // again.
  if (FLoaded) UpdateOptions();
}

void TFr_kv_UserOptions::UpdateOptions() {
  if (FDestroying || !FOptionTable) return;
  // With no current node, or one that is not a label, the grid keeps what it shows.
  auto* label = dynamic_cast<TkvDBLabel*>(FLabelTreeView->GetCurrent());
  if (!label) return;
  if (!FOptionTable->GetActive()) {
    TkvCursorScope wait;
    FOptionTable->SetAdminMode(FAdminMode);
    FOptionTable->SetConnection(UserOptionConnection(FOptionTable->Connection()));
    FOptionTable->Open(false);
  }
  FOptionsView->ShowForLabel(label, FTree->LabelLinks(), FOptionTable);
}

void TFr_kv_UserOptions::RefreshOptions() {
  if (FDestroying || !FOptionTable) return;
  {
    TkvCursorScope wait;
    FOptionTable->SetConnection(UserOptionConnection(FOptionTable->Connection()));
    FOptionTable->Refresh();
  }
  UpdateOptions();
}
