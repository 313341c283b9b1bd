/*
 * A file browser with a tab of local files and a tab of server files, the latter showing a
 * TkvDBFileTable through TDBFileModel. The table reports clears and loads to its listener;
 * TableNotify drops the model's nodes before the files are freed and builds them again after a
 * load. The selection is the tree's current index: the getters map it back to a TkvDBFile, and a
 * change of it calls OnChange. UpdateConnectState shows the tree when the application is online
 * and a connect panel when it is offline.
 */
#include "shell/workdir/kv_fr_fileexplorer.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <deque>
#include <vector>

#include "calc/gui/kv_calcsavedestination.h"
#include "core/gui/kv_data.h"
#include "core/kv_application.h"
#include "shell/workdir/kv_fr_localfileexplorer.h"
#include "ui/kv_fr_tools.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_fileexplorer_impl {

const QString FilesTitle = QStringLiteral("Проводник");
const QString ConnectText = QStringLiteral("Подключитесь к ");
const QString ConnectCaption = QStringLiteral("Подключиться");
// Used for the share action and for the mark drawn on shared entries.
constexpr int ShareImage = 21;

// The shown entries of the table: a node per entry, children in the table's order. Nodes
// point at the table's files and are dropped before the table frees them.
class TDBFileModel : public QAbstractItemModel {
public:
  using QAbstractItemModel::QAbstractItemModel;

  // The reset brackets make attached views discard their indexes. These hold raw node pointers, so
  // the nodes may be freed only between the two calls.
  void Clear() {
    beginResetModel();
    Forget();
    endResetModel();
  }

  // Replaces the whole tree in one reset; a null table gives an empty model. Expansion and the
  // current entry do not survive it.
  void Build(TkvDBFileTable* table, bool foldersOnly) {
    beginResetModel();
    Forget();
    if (table)
      for (int i = 0; i < table->GetRootCount(); ++i) Add(table->GetRoot(i), nullptr, foldersOnly, FRoots);
    endResetModel();
  }

  int RootCount() const { return static_cast<int>(FRoots.size()); }

  TkvDBFile* FileOf(const QModelIndex& index) const {
    // The index's internal pointer is the TNode, so only indexes made by this model may be passed
    // in.
    return index.isValid() ? static_cast<TNode*>(index.internalPointer())->File : nullptr;
  }

  // Gives an invalid index for an entry the model does not show, such as a plain file while
  // foldersOnly is on.
  QModelIndex IndexOf(const TkvDBFile* file) const {
    const TNode* node = FByFile.value(file, nullptr);
    return node ? createIndex(node->Row, 0, const_cast<TNode*>(node)) : QModelIndex();
  }

  QModelIndex index(int row, int column, const QModelIndex& parent) const override {
    const std::vector<TNode*>& list = ChildrenOf(parent);
    if (column != 0 || row < 0 || row >= static_cast<int>(list.size())) return {};
    return createIndex(row, 0, list[static_cast<size_t>(row)]);
  }
  QModelIndex parent(const QModelIndex& child) const override {
    if (!child.isValid()) return {};
    TNode* parent = static_cast<TNode*>(child.internalPointer())->Parent;
    // Each node keeps its place in its parent's list, so the parent's index is made without a
    // search.
    return parent ? createIndex(parent->Row, 0, parent) : QModelIndex();
  }
  int rowCount(const QModelIndex& parent) const override { return static_cast<int>(ChildrenOf(parent).size()); }
  int columnCount(const QModelIndex&) const override { return 1; }
  QVariant data(const QModelIndex& index, int role) const override {
    const TkvDBFile* file = FileOf(index);
    if (!file) return {};
    if (role == Qt::DisplayRole) return file->Name;
    if (role == Qt::DecorationRole) return Icon(file->FileType, file->IsShared);
    return {};
  }

private:
  struct TNode {
    TkvDBFile* File = nullptr;
    TNode* Parent = nullptr;
    int Row = 0;
    std::vector<TNode*> Children;
  };

  // A deque, because emplace_back leaves the addresses of existing elements unchanged. FRoots,
  // Children, FByFile and the model indexes all keep pointers to these nodes, and a growing vector
  // would break them.
  std::deque<TNode> FNodes;
  std::vector<TNode*> FRoots;
  // Lets IndexOf find an entry without walking the tree.
  QHash<const TkvDBFile*, TNode*> FByFile;
  // Mutable because data() is const yet fills it on demand. Forget leaves it alone, as an icon
  // depends on the type and the sharing flag, not on the nodes.
  mutable QHash<int, QIcon> FIcons;

  void Forget() {
    FByFile.clear();
    FRoots.clear();
    FNodes.clear();
  }

  const std::vector<TNode*>& ChildrenOf(const QModelIndex& parent) const {
    return parent.isValid() ? static_cast<TNode*>(parent.internalPointer())->Children : FRoots;
  }

  // Hidden entries take their children with them.
  void Add(TkvDBFile* file, TNode* parent, bool foldersOnly, std::vector<TNode*>& list) {
    // Returning before the recursion is what hides the children of a skipped entry.
    if (!file || (foldersOnly && !file->IsFolder())) return;
    TNode& node = FNodes.emplace_back();
    node.File = file;
    node.Parent = parent;
    // Taken before the push, so it equals the position the node is about to get: the first entry
    // of an empty list has row 0.
    node.Row = static_cast<int>(list.size());
    list.push_back(&node);
    FByFile.insert(file, &node);
    // The children are appended to this node's own list. The reference to node stays good while
    // the recursion adds further nodes, thanks to the deque.
    for (TkvDBFile* child : file->Children) Add(child, &node, foldersOnly, node.Children);
  }

  // The type's picture; a shared entry carries the sharing mark in its corner.
  QIcon Icon(int fileType, bool shared) const {
    // Gives each pair of type and flag its own key: type 3 is 6 when not shared and 7 when shared.
    const int key = fileType * 2 + (shared ? 1 : 0);
    auto it = FIcons.constFind(key);
    if (it != FIcons.constEnd()) return *it;
    TKvData* data = KvData();
    QIcon icon;
    if (data) {
      QPixmap picture = data->FileTypeImages.Pixmap(fileType);
      if (shared && !picture.isNull()) {
        QPainter painter(&picture);
        const QSize size = picture.size() / 2;
        // The mark takes the lower left quarter: on a 16 x 16 picture it is drawn 8 x 8 at (0, 8).
        painter.drawPixmap(QRect(QPoint(0, size.height()), size), data->Images16x16.Pixmap(ShareImage));
      }
      icon = QIcon(picture);
    }
    FIcons.insert(key, icon);
    return icon;
  }
};

}  // namespace kv_fr_fileexplorer_impl

TFr_kv_FileExplorer::TFr_kv_FileExplorer(QWidget* parent) : QWidget(parent) {
  using namespace kv_fr_fileexplorer_impl;
  setObjectName(QStringLiteral("Fr_kv_FileExplorer"));
  resize(KvScaled(398, this), KvScaled(594, this));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Tabs = new QTabWidget(this);
  Tabs->setObjectName(QStringLiteral("Tabs"));
  layout->addWidget(Tabs);

  // Also sets LocalFiles, which this constructor and the setters use later.
  TabLocalFiles = AddKvLocalFilesTab(Tabs, LocalFiles);

  TabDBFiles = new QWidget;
  TabDBFiles->setObjectName(QStringLiteral("TabDBFiles"));
  auto* dbLayout = new QVBoxLayout(TabDBFiles);
  dbLayout->setContentsMargins(0, 0, 0, 0);
  dbLayout->setSpacing(0);
  Tabs->addTab(TabDBFiles, kvsFileExplorerSiteName);
  // The server page has index 1 because the local page was added before it.
  if (TKvData* data = KvData()) Tabs->setTabIcon(1, data->FileTypeImages.Icon(0));

  ToolBarPanel = new QWidget(TabDBFiles);
  ToolBarPanel->setObjectName(QStringLiteral("ToolBarPanel"));
  ToolBarPanel->setFixedHeight(KvScaled(26, this));
  dbLayout->addWidget(ToolBarPanel);
  auto* bar = new QHBoxLayout(ToolBarPanel);
  const int margin = KvScaled(1, this);
  bar->setContentsMargins(margin, margin, margin, margin);
  bar->setSpacing(margin);
  struct TActionRow {
    // Address of the member that receives the action once the loop below has made it.
    QAction** Slot;
    const char* Name;
    QString Caption, Hint;
    int Image;
    QKeySequence Shortcut;
  };
  const TActionRow actions[] = {
      {&ActDBAddFile, "ActDBAddFile", QStringLiteral("Добавить файл"), QStringLiteral("Добавить файл"), 0,
       QKeySequence(Qt::CTRL | Qt::Key_N)},
      {&ActDBFileEdit, "ActDBFileEdit", QStringLiteral("Редактировать "), QStringLiteral("Редактировать "), 1,
       QKeySequence(Qt::CTRL | Qt::Key_E)},
      {&ActDBDeleteFile, "ActDBDeleteFile", QStringLiteral("Удалить"), QStringLiteral("Удалить"), 3,
       QKeySequence(Qt::CTRL | Qt::Key_D)},
      {&ActDBFileCopy, "ActDBFileCopy", QStringLiteral("Копировать"), QStringLiteral("Копировать в буфер обмена"), 16,
       QKeySequence(Qt::CTRL | Qt::Key_C)},
      {&ActDBFileCut, "ActDBFileCut", QStringLiteral("Вырезать"), QStringLiteral("Вырезать в буфер обмена"), 17,
       QKeySequence(Qt::CTRL | Qt::Key_X)},
      {&ActDBFilePaste, "ActDBFilePaste", QStringLiteral("Вставить"), QStringLiteral("Вставить из буфера обмена"), 18,
       QKeySequence(Qt::CTRL | Qt::Key_V)},
      {&ActDBFileReload, "ActDBFileReload", QStringLiteral("Обновить"), QStringLiteral("Обновить"), 4,
       QKeySequence(Qt::CTRL | Qt::Key_R)},
      {&ActDBFileShare, "ActDBFileShare", QStringLiteral("Доступ к файлу"), QStringLiteral("Доступ к файлу"), ShareImage,
       QKeySequence()},
  };
  for (const TActionRow& row : actions) {
    auto* action = new TkvAction(QString::fromLatin1(row.Name), row.Caption, row.Hint, row.Image, row.Shortcut, TabDBFiles);
    // Added to the page as well as to the button, so the shortcut does not depend on the button,
    // which disappears when a caller hides ToolBarPanel.
    TabDBFiles->addAction(action);
    auto* button = new QToolButton(ToolBarPanel);
    button->setDefaultAction(action);
    // A click on a button leaves the keyboard focus where it was, for instance in the tree.
    button->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(button);
    *row.Slot = action;
  }
  bar->addStretch(1);

  FilesControl = new TFr_kv_TitledControl(TabDBFiles);
  FilesControl->setObjectName(QStringLiteral("FilesControl"));
  FilesControl->SetTitle(FilesTitle);
  dbLayout->addWidget(FilesControl, 1);

  FModel = new TDBFileModel(this);
  DBFileTree = new QTreeView(FilesControl->Container);
  DBFileTree->setObjectName(QStringLiteral("DBFileTree"));
  DBFileTree->setModel(FModel);
  DBFileTree->setHeaderHidden(true);
  // Lets the view measure one row for all; the row height delegate set below must therefore keep
  // the heights equal.
  DBFileTree->setUniformRowHeights(true);
  DBFileTree->setIndentation(KvScaled(19, this));
  DBFileTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
  DBFileTree->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBFileTree->setAllColumnsShowFocus(true);
  DBFileTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBFileTree->setItemDelegate(new TkvRowHeightDelegate(KvScaled(18, this), DBFileTree));
  LocalFiles->SetRowHeight(18);
  FilesControl->Container->layout()->addWidget(DBFileTree);
  // This has to follow setModel, which gives the view a new selection model. OnChange receives
  // null when no entry is current.
  connect(DBFileTree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
    if (OnChange) OnChange(GetSelectedFile());
  });

  // Not part of the container's layout: it floats over the place of the tree, and
  // CenterConnectPanel sets its position.
  ConnectPanel = new QWidget(FilesControl->Container);
  ConnectPanel->setObjectName(QStringLiteral("ConnectPanel"));
  ConnectPanel->resize(KvScaled(197, this), KvScaled(74, this));
  Label1 = new QLabel(ConnectText + kvsFileExplorerSiteName, ConnectPanel);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Label1->setStyleSheet(QStringLiteral("color: navy; font-weight: bold;"));
  Label1->setGeometry(0, 0, ConnectPanel->width(), Label1->sizeHint().height());
  ConnectButton = new QPushButton(ConnectCaption, ConnectPanel);
  ConnectButton->setObjectName(QStringLiteral("ConnectButton"));
  ConnectButton->resize(KvScaled(143, this), KvScaled(39, this));
  ConnectButton->move(0, ConnectPanel->height() - ConnectButton->height());
  if (TKvData* data = KvData()) ConnectButton->setIcon(data->Images16x16.Icon(12));
  connect(ConnectButton, &QPushButton::clicked, this, [this] { RunShowingErrors([this] { ConnectButtonClick(); }); });
  ConnectPanel->hide();
  // The container gets its size from the layout and can change without a resize of the explorer
  // itself, so its own resize events are watched too.
  FilesControl->Container->installEventFilter(this);

  UpdateConnectState();
}

TFr_kv_FileExplorer::~TFr_kv_FileExplorer() {
  // With the flag set, SetTable below just stops listening and skips rebuilding the widgets. The
  // filter is removed so that events of the container do not reach a half-destroyed explorer.
  FDestroying = true;
  FilesControl->Container->removeEventFilter(this);
  SetTable(nullptr);
}

void TFr_kv_FileExplorer::SetTable(TkvDBFileTable* table) {
  if (table == FTable) return;
  // FTable is emptied before the listener is removed and set before the new one is added. A
  // notification sent from within either call then finds matching state in TableNotify and does
  // not enter SetTable again.
  if (TkvDBFileTable* old = std::exchange(FTable, nullptr)) old->RemoveListener(this);
  FTable = table;
  if (table) table->AddListener(this);
  if (FDestroying) return;
  Rebuild();
  UpdateConnectState();
}

void TFr_kv_FileExplorer::Notify(TkvDBFileTable* table, int, int kind) { TableNotify(table, kind); }

void TFr_kv_FileExplorer::TableNotify(TkvDBFileTable* table, int code) {
  switch (code) {
    case IkvDBFileTableNotification::fnRegistered:
      // A table that registers while another is shown takes its place.
      if (table != FTable) SetTable(table);
      break;
    case IkvDBFileTableNotification::fnUnregistered:
      if (table == FTable) SetTable(nullptr);
      break;
    case IkvDBFileTableNotification::fnCleared:
    // a load frees the files right after telling 3, without telling 2 first
    case IkvDBFileTableNotification::fnBeforeLoad:
      if (table != FTable) break;
      // The model lets go of the files while they still exist. FTable stays set, so the coming
      // fnAfterLoad is still recognised as ours.
      FModel->Clear();
      UpdateConnectState();
      break;
    case IkvDBFileTableNotification::fnAfterLoad:
      if (table != FTable) break;
      Rebuild();
      UpdateConnectState();
      break;
    default:
      break;
  }
}

void TFr_kv_FileExplorer::Rebuild() {
  // The reset collapses the tree and loses the current entry, so callers select after a rebuild,
  // not before.
  FModel->Build(FTable, FFoldersOnly);
  // one root shows its content at once
  if (FTable && FTable->GetRootCount() == 1 && FModel->RootCount() == 1)
    DBFileTree->expand(FModel->index(0, 0, QModelIndex()));
}

// The filter applies to both tabs. With no table there is nothing to rebuild; a table set later is
// built with the new value.
void TFr_kv_FileExplorer::SetFoldersOnly(bool value) {
  if (value == FFoldersOnly) return;
  FFoldersOnly = value;
  LocalFiles->SetFoldersOnly(value);
  if (FTable) Rebuild();
  UpdateConnectState();
}

void TFr_kv_FileExplorer::SetServerTabVisible(bool value) { Tabs->setTabVisible(Tabs->indexOf(TabDBFiles), value); }

void TFr_kv_FileExplorer::SetLocalTabVisible(bool value) { Tabs->setTabVisible(Tabs->indexOf(TabLocalFiles), value); }

int TFr_kv_FileExplorer::GetActiveSource() const {
  // Any page other than the local one counts as the server.
  return Tabs->currentWidget() == TabLocalFiles ? kvSourceLocal : kvSourceServer;
}

void TFr_kv_FileExplorer::SetActiveSource(int source) {
  QWidget* page = source == kvSourceLocal ? TabLocalFiles : source == kvSourceServer ? TabDBFiles : nullptr;
  // An unknown source is ignored, and so is a source whose tab is hidden; the current tab then
  // stays.
  if (!page) return;
  const int index = Tabs->indexOf(page);
  if (Tabs->isTabVisible(index)) Tabs->setCurrentIndex(index);
}

// The tree allows several selected rows, but the current one alone decides what this returns.
TkvDBFile* TFr_kv_FileExplorer::GetSelectedFile() const { return FModel->FileOf(DBFileTree->currentIndex()); }

QString TFr_kv_FileExplorer::GetSelectedId() const {
  TkvDBFile* file = GetSelectedFile();
  return file ? file->ID : QString();
}

// Climbs from the current entry to the nearest folder, which may be the entry itself. A file
// inside a folder gives that folder; a file without a parent gives null.
TkvDBFile* TFr_kv_FileExplorer::GetSelectedFolder() const {
  TkvDBFile* file = GetSelectedFile();
  while (file && !file->IsFolder()) file = file->Parent;
  return file;
}

void TFr_kv_FileExplorer::SelectFile(TkvDBFile* file) {
  if (!file || file == GetSelectedFile()) return;
  const QModelIndex index = FModel->IndexOf(file);
  // The entry may exist in the table and still be filtered out of the model; the selection then
  // stays as it was.
  if (!index.isValid()) return;
  // Opens the entry and all its ancestors up to the root, so that the row is visible to scroll to.
  for (QModelIndex each = index; each.isValid(); each = each.parent()) DBFileTree->expand(each);
  // OnChange follows from the tree's change of the current node
  DBFileTree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  DBFileTree->scrollTo(index);
}

void TFr_kv_FileExplorer::SelectById(const QString& id) {
  if (!FTable || id.isEmpty()) return;
  TkvDBFile* selected = GetSelectedFile();
  // An entry that is already current is left alone, without another OnChange or a scroll.
  if (selected && selected->ID == id) return;
  if (TkvDBFile* file = FTable->FindByID(id)) SelectFile(file);
}

// Tree and panel are asked for separately, so without an application both stay hidden. The panel
// is centred last because CenterConnectPanel skips it while it is hidden.
void TFr_kv_FileExplorer::UpdateConnectState() {
  TkvApplication* app = KvApplicationIfExists();
  DBFileTree->setVisible(app && app->Online());
  ConnectPanel->setVisible(app && app->Offline());
  CenterConnectPanel();
}

void TFr_kv_FileExplorer::CenterConnectPanel() {
  // isHidden, unlike a test for visibility, is already false for a shown panel whose window is not
  // on screen yet, so the panel is placed before it first appears.
  if (ConnectPanel->isHidden()) return;
  const QWidget* host = ConnectPanel->parentWidget();
  // In a host of 400 x 300 a panel of 197 x 74 goes to (200 - 98, 150 - 37), that is (102, 113).
  // The halves are rounded down.
  ConnectPanel->move(host->width() / 2 - ConnectPanel->width() / 2, host->height() / 2 - ConnectPanel->height() / 2);
  // The button moves within the panel, so its position does not depend on the host.
  ConnectButton->move(ConnectPanel->width() / 2 - ConnectButton->width() / 2, ConnectButton->y());
}

void TFr_kv_FileExplorer::ConnectButtonClick() {
  TkvApplication* app = KvApplicationIfExists();
  if (!app || app->Online()) return;
  app->PrepareConnection(this);
  // The state is asked again, since the attempt may have left the application offline. A table
  // already loaded is not loaded twice; a load reports back through TableNotify, which rebuilds
  // the tree.
  if (app->Online() && FTable && !FTable->Loaded()) FTable->Load();
  UpdateConnectState();
}

void TFr_kv_FileExplorer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Covers a resize of the explorer itself; eventFilter covers the container.
  CenterConnectPanel();
}

bool TFr_kv_FileExplorer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FilesControl->Container && event->type() == QEvent::Resize) CenterConnectPanel();
  // The event is watched, not consumed, so the container still handles its own resize.
  return QWidget::eventFilter(watched, event);
}
