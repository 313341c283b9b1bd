/*
 * Builds a two-pane page in which picking a node in the label tree reloads the document list
 * beside it. LoadTree reads the label links in one query, lets the tree list work out the
 * placement and creates model nodes that carry their label id. A change of the tree's current node
 * goes through LowSfodTreeChange, which reads that id back and passes it to the list's ShowLabel.
 * MakeLowSfodPage places the page in its tab first and loads the tree afterwards.
 */
#include "expert/gui/kv_fr_lowsfodpage.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTreeView>

#include "core/kv_application.h"
#include "db/kv_query.h"
#include "expert/gui/kv_fr_lowsfodlist.h"
#include "expert/kv_sfodcommons.h"
#include "shell/plugin/kv_framefactory.h"
#include "ui/kv_fr_tree.h"
#include "ui/kv_msgbox.h"

namespace {
constexpr int LabelIdRole = Qt::UserRole + 1;
}

TFr_kv_LowSfod::TFr_kv_LowSfod(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Fr_kv_LowSfod"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Splitter = new QSplitter(Qt::Horizontal, this);
  Splitter->setHandleWidth(5);
  Splitter->setChildrenCollapsible(false);
  layout->addWidget(Splitter);
  LowSfodTree = new TFr_kv_TreeControl(Splitter);
  LowSfodTree->setObjectName(QStringLiteral("LowSfodTree"));
  LowSfodTree->SetTitle(QStringLiteral("Законодательство"));
  LowSfodTree->ToolBarPanel->hide();
  LowSfodList = new TFr_kv_LowSfodListView(Splitter);
  LowSfodList->setObjectName(QStringLiteral("LowSfodList"));
  Splitter->addWidget(LowSfodTree);
  Splitter->addWidget(LowSfodList);
  Splitter->setStretchFactor(0, 0);
  Splitter->setStretchFactor(1, 1);
  Splitter->setSizes({283, 600});
  FModel = new QStandardItemModel(this);
  QTreeView* tree = LowSfodTree->TreeControl();
  tree->setModel(FModel);
  tree->setHeaderHidden(true);
  // long captions scroll sideways rather than being cut
  tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  tree->header()->setStretchLastSection(false);
  // the chosen label stays marked while the list has the focus
  QPalette palette = tree->palette();
  for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
    palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
  tree->setPalette(palette);
  tree->setSelectionMode(QAbstractItemView::SingleSelection);
  // Setting a model gives the view a new selection model, so this connection has to come after
  // setModel; made earlier, it would listen to the wrong object.
  connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { LowSfodTreeChange(current); });
}

QString TFr_kv_LowSfod::NodeLabelId(const QModelIndex& node) { return node.data(LabelIdRole).toString(); }

void TFr_kv_LowSfod::LoadTree() {
  // Emptying the model first keeps a second call from adding the labels twice.
  FModel->clear();
  TkvCursorScope wait;
  TkvTreeDataList list;
  {
    TkvQuery query(nullptr, KvApplication()->Connection());
    query.ExecSQL(MakeLabelTreeSQL(kvSfodId));
    while (!query.Eof()) {
      list.Add(query.GetString(QStringLiteral("id_label_from")), query.GetString(QStringLiteral("id_label_to")),
               query.GetString(QStringLiteral("name")));
      query.Next();
    }
  }
  std::vector<QStandardItem*> nodes;
  // A parent has to be placed before its children, as ParentNode indexes the nodes made so far.
  // With parents -1, 0, 0 the first node becomes a root and the next two its children; nodes grows
  // by one per placement to keep the numbering in step.
  for (const TkvTreeDataList::TPlacement& p : list.Place()) {
    const TkvNodeData& row = list.At(p.Row);
    auto* node = new QStandardItem(row.Name);
    node->setEditable(false);
    node->setData(row.LabelId, LabelIdRole);
    if (p.ParentNode < 0)
      FModel->appendRow(node);
    else
      nodes[static_cast<size_t>(p.ParentNode)]->appendRow(node);
    nodes.push_back(node);
  }
}

// An invalid index, which means no current node, leaves the list as it was.
void TFr_kv_LowSfod::LowSfodTreeChange(const QModelIndex& node) {
  if (node.isValid())
    LowSfodList->ShowLabel(NodeLabelId(node));
}

QWidget* MakeLowSfodPage(QWidget* tab) {
  auto* page = KvPlaceFrame(tab, new TFr_kv_LowSfod(tab));
  // the page stays in its tab when the tree cannot be loaded: the error is shown
  RunShowingErrors([page] { page->LoadTree(); });
  return page;
}
