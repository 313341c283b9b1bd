/*
 * Puts the local file system and the server's file list on two tabs and shows the calculation
 * opened from either beside them, or over the whole frame while it is edited. A change of
 * selection in the server tree clears the right side and starts a short timer; ShowFile then finds
 * or opens the calculation, and ShowControl decides which panel its widget sits in. The tree's
 * nodes are bare pointers into the shared file list, so they are dropped before the list frees its
 * files. After a server change the list is loaded anew and the item is found again by its ID.
 */
#include "shell/workdir/u_fr_files.h"

#include <QAction>
#include <algorithm>
#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QAbstractItemModel>
#include <QTreeView>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QVBoxLayout>

#include "calc/kv_calcclipboard.h"
#include "calc/kv_calccollection.h"
#include "calc/kv_calcfile.h"
#include "calc/kv_calculation.h"
#include "core/gui/kv_data.h"
#include "core/kv_appparams.h"
#include "core/kv_application.h"
#include "core/kv_filetypes.h"
#include "core/kv_filetypetitles.h"
#include "db/kv_useraccess.h"
#include "shell/plugin/kv_calckinds.h"
#include "ui/kv_foldsplitter.h"
#include "shell/workdir/kv_fr_localfileexplorer.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "shell/workdir/u_fr_folder.h"
#include "ui/kv_filedialog.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_fr_titled.h"
#include "ui/kv_helpcontext.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_search.h"
#include "ui/kv_uiscale.h"

// ---- the tree's model: the file list itself, so a reload of many thousand files makes no
// item per file ------------------------------------------------------------------------------

class TkvDBFilesModel : public QAbstractItemModel {
public:
  // Read by TFilesDelegate: 0 for a shared file, -1 for one without the mark.
  static constexpr int StateRole = Qt::UserRole + 1;

  explicit TkvDBFilesModel(QObject* parent) : QAbstractItemModel(parent) {}

  // Takes the roots of the list anew (the files must stay until Clear).
  void Rebuild(const TkvDBFileTable* table) {
    beginResetModel();
    FRoots.clear();
    FRow.clear();
    if (table) {
      FRow.reserve(table->GetCount());
      for (int i = 0; i < table->GetRootCount(); ++i) {
        TkvDBFile* root = table->GetRoot(i);
        FRow.insert(root, i);
        FRoots.push_back(root);
      }
      // Every file lists its children, so one pass over the table gives each child its row. With a
      // folder at root row 2 holding A and B, FRow ends as folder 2, A 0, B 1; parent() and
      // IndexOf then need no search among siblings.
      for (int i = 0; i < table->GetCount(); ++i) {
        const TkvDBFile* file = table->GetFile(i);
        for (int c = 0; c < file->GetChildCount(); ++c) FRow.insert(file->Children[size_t(c)], c);
      }
    }
    endResetModel();
  }
  void Clear() {
    // An empty model makes no reset. RebuildTree clears first, so the list's own notice during the
    // load finds nothing left to do here.
    if (FRoots.empty() && FRow.isEmpty()) return;
    beginResetModel();
    FRoots.clear();
    FRow.clear();
    endResetModel();
  }
  bool Empty() const { return FRoots.empty(); }

  // The index carries the file's address itself. It may be followed only while the list still
  // holds the file, which is why a reload clears the model first.
  static TkvDBFile* FileOf(const QModelIndex& index) {
    return index.isValid() ? static_cast<TkvDBFile*>(index.internalPointer()) : nullptr;
  }
  QModelIndex IndexOf(const TkvDBFile* file) const {
    // The address serves only as a hash key, so a null or unknown file is looked up without being
    // read and gives an invalid index.
    const auto it = FRow.constFind(file);
    return it == FRow.constEnd() ? QModelIndex() : createIndex(it.value(), 0, const_cast<TkvDBFile*>(file));
  }

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override {
    if (column != 0 || row < 0) return {};
    const TkvDBFile* up = FileOf(parent);
    // An invalid parent stands for the invisible top of the tree, whose children are the roots.
    const std::vector<TkvDBFile*>& list = up ? up->Children : FRoots;
    if (row >= int(list.size())) return {};
    return createIndex(row, 0, list[size_t(row)]);
  }
  QModelIndex parent(const QModelIndex& child) const override {
    const TkvDBFile* file = FileOf(child);
    // A root has no Parent and answers with the invalid index, which tells the view that it has
    // reached the top.
    return file && file->Parent ? IndexOf(file->Parent) : QModelIndex();
  }
  int rowCount(const QModelIndex& parent = {}) const override {
    if (parent.column() > 0) return 0;
    const TkvDBFile* up = FileOf(parent);
    return int(up ? up->Children.size() : FRoots.size());
  }
  int columnCount(const QModelIndex& = {}) const override { return 1; }
  bool hasChildren(const QModelIndex& parent = {}) const override { return rowCount(parent) > 0; }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    if (!index.isValid()) return Qt::NoItemFlags;
    // whether a label may really be edited is the view's switch (its edit triggers)
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
  }
  // The edited label goes to the frame, which renames on the server and reloads; the label
  // itself keeps its text.
  std::function<void(const QModelIndex& node, const QString& text)> OnEdited;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (role == Qt::EditRole && index.isValid() && OnEdited) OnEdited(index, value.toString());
    // False tells the view that nothing was stored; the new name appears only when the reload
    // after the rename brings it.
    return false;
  }
  static inline const QString DragFormat = QStringLiteral("application/x-kv-dbfiles");
  QStringList mimeTypes() const override { return {DragFormat}; }
  QMimeData* mimeData(const QModelIndexList&) const override {
    auto* data = new QMimeData;
    // The payload stays empty: the format name alone marks a drag of this tree, and dropEvent
    // reads nothing from the data.
    data->setData(DragFormat, QByteArray());
    return data;
  }
  Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
  Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
  QVariant data(const QModelIndex& index, int role) const override {
    const TkvDBFile* file = FileOf(index);
    if (!file) return {};
    switch (role) {
      case Qt::DisplayRole:
      case Qt::EditRole:
        return file->Name;
      case Qt::DecorationRole:
        return Icon(file->FileType);
      case Qt::UserRole:
        return QVariant::fromValue(reinterpret_cast<quintptr>(file));
      case StateRole:
        return file->IsShared ? 0 : -1;
      default:
        return {};
    }
  }

private:
  QIcon Icon(int type) const {
    auto it = FIcons.constFind(type);
    if (it != FIcons.constEnd()) return it.value();
    TKvData* images = KvData();
    // Icons are kept by type code, so painting a long list fetches each one once. The cache is
    // mutable because data() is const.
    return FIcons.insert(type, images ? images->FileTypeImages.Icon(type) : QIcon()).value();
  }

  std::vector<TkvDBFile*> FRoots;
  QHash<const TkvDBFile*, int> FRow;  // each file's row under its parent
  mutable QHash<int, QIcon> FIcons;
};

// The server tree: items move only through the frame's question and the server, never by
// the view's own move.
class TkvDBFilesTree : public QTreeView {
public:
  using QTreeView::QTreeView;
  // Set by the frame. Without CanStartDrag no drag starts, and without CanDropOn no target is
  // accepted.
  std::function<bool()> CanStartDrag;
  std::function<bool(const QModelIndex& target)> CanDropOn;
  std::function<void(const QModelIndex& target)> DropOn;
  // The id of the file whose label is being edited, taken when the edit begins: by the
  // time the rename runs the selection may be on the item whose click ended the edit.
  std::function<QString(const QModelIndex& node)> IdOf;
  QString EditedId;

protected:
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override {
    const bool started = QTreeView::edit(index, trigger, event);
    // Taken only when an editor has really opened; edit() is also called for triggers that start
    // nothing.
    if (started && IdOf) EditedId = IdOf(index);
    return started;
  }
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
    QTreeView::closeEditor(editor, hint);
    // The commit reaches setData before the editor closes, so OnEdited has already copied the id
    // when it is cleared here.
    EditedId.clear();
  }
  void startDrag(Qt::DropActions actions) override {
    if (CanStartDrag && CanStartDrag()) QTreeView::startDrag(actions);
  }
  void dragEnterEvent(QDragEnterEvent* e) override {
    // Only a drag begun in this very tree is taken; files from the desktop or from another widget
    // are ignored.
    if (e->source() == this && e->mimeData()->hasFormat(TkvDBFilesModel::DragFormat))
      e->acceptProposedAction();
    else
      e->ignore();
  }
  void dragMoveEvent(QDragMoveEvent* e) override {
    // The base class does the auto-scrolling and the drop indicator; its own answer is then
    // overruled by CanDropOn.
    QTreeView::dragMoveEvent(e);
    const QModelIndex target = indexAt(e->position().toPoint());
    if (e->source() == this && CanDropOn && CanDropOn(target))
      e->acceptProposedAction();
    else
      e->ignore();
  }
  void dropEvent(QDropEvent* e) override {
    const QModelIndex target = indexAt(e->position().toPoint());
    // After a drag that ends as a move the view would remove the dragged rows itself. Reporting
    // IgnoreAction prevents that, and as the base handler is not called, its clean-up (scrolling,
    // state, repaint of the indicator) is done here.
    e->setDropAction(Qt::IgnoreAction);
    e->accept();
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
    // the drag's own loop is still running: the question and the reload come after it
    const QPersistentModelIndex kept(target);
    // The persistent index turns invalid when the model is reset, so a reload before the timer
    // fires cannot leave it pointing at a freed file.
    if (DropOn) QTimer::singleShot(0, this, [this, kept] { DropOn(kept); });
  }
};

// ---- the tree's search: a pasted id finds its file ----------------------------------------

class TkvDBFilesSeachHandler : public TkvSeachHandlerTreeView {
public:
  using TkvSeachHandlerTreeView::TkvSeachHandlerTreeView;

  // 36 characters shaped like "00000000-0000-0000-0000-000000000000".
  static bool IdShaped(const QString& text) {
    // Groups of 8, 4, 4, 4 and 12 characters put the dashes at 8, 13, 18 and 23. The letters a to
    // f count in lower case only.
    if (text.size() != 36) return false;
    for (int i = 0; i < 36; ++i) {
      const QChar c = text[i];
      if (i == 8 || i == 13 || i == 18 || i == 23) {
        if (c != QLatin1Char('-')) return false;
      } else if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')))) {
        return false;
      }
    }
    return true;
  }

  void Search(TkvSearchData& data) override {
    // Judged once per search, so MatchItem only has to read the flag for a node.
    FIdText = IdShaped(data.Text());
    TkvSeachHandlerTreeView::Search(data);
  }

protected:
  bool MatchItem(TkvSearchData& data, const QModelIndex& node) override {
    if (FIdText) {
      const TkvDBFile* file = TkvDBFilesModel::FileOf(node);
      // A file whose ID does not match still goes on to the ordinary comparison below, since such
      // a text may also stand in a name.
      if (file && file->ID.contains(data.Text(), Qt::CaseInsensitive)) return true;
    }
    return TkvSeachHandlerTreeView::MatchItem(data, node);
  }

private:
  bool FIdText = false;
};

namespace u_fr_files_impl {

// The ini section that keeps the splitter width and the opened tab.
const QString Section = QStringLiteral("Files");
const QString SelectFileCaption = QStringLiteral("Выберите файл");
// In design pixels; the constructor scales it, unlike the stored width.
const int TabsDesignWidth = 300;
const int StateRole = TkvDBFilesModel::StateRole;

// Rows of the given height with the shared mark drawn over the right edge of the icon.
class TFilesDelegate : public QStyledItemDelegate {
public:
  explicit TFilesDelegate(QObject* parent) : QStyledItemDelegate(parent) {}
  // Set by UpdateItemHeights. The view measures one row for all of them, so a change shows only
  // after a new layout.
  int RowHeight = 18;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(RowHeight);
    return size;
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    if (index.data(StateRole).toInt() < 0) return;
    // a narrow mark at the icon's right edge: the item is shared
    const int h = qMin(option.rect.height(), 16);
    const QRect mark(option.rect.left() + 13, option.rect.top() + (option.rect.height() - h) / 2, 7, h);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(QColor(0, 100, 0), 1));
    painter->setBrush(QColor(60, 170, 60));
    // In an 18-pixel row h is 16 and the mark starts 1 pixel below the row's top, so bottom() is
    // 16 and the 6-pixel dot reaches from 9.5 to 15.5.
    painter->drawEllipse(QRectF(mark.left() + 0.5, mark.bottom() - 6.5, 6, 6));
    painter->restore();
  }
};

bool Permitted(const QString& typeName) {
  // Without an application or its access rights nothing is permitted, and neither is a type name
  // that the rights do not know.
  const TkvUserAccess* access = KvApplication() ? KvApplication()->UserAccess() : nullptr;
  if (!access) return false;
  for (int t = 0; t < TkvUserAccess::ftCount; ++t)
    if (TkvUserAccess::FileTypeName(TkvUserAccess::TFileType(t)).compare(typeName, Qt::CaseInsensitive) == 0)
      return access->FileTypePermitted(TkvUserAccess::TFileType(t));
  return false;
}

bool Online() { return KvApplication() && KvApplication()->Online(); }
bool Offline() { return KvApplication() && KvApplication()->Offline(); }

QAction* MakeAction(QWidget* owner, const char* name, const QString& caption, const QString& hint, int image,
                    const QKeySequence& shortcut = {}) {
  auto* action = new QAction(caption, owner);
  action->setObjectName(QString::fromLatin1(name));
  action->setToolTip(hint);
  if (TKvData* data = KvData()) action->setIcon(data->Images16x16.Icon(image));
  if (!shortcut.isEmpty()) {
    action->setShortcut(shortcut);
    // The shortcut works only while the focus is inside the owner, and it needs the action to be
    // added to that widget, as happens below.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  }
  owner->addAction(action);
  return action;
}

}  // namespace u_fr_files_impl

// ---- the file list tells the frame before it frees its files ----------------------------

class Tfr_files_::TFileTableLink : public IkvDBFileTableNotification {
public:
  explicit TFileTableLink(Tfr_files_* frame) : FFrame(frame) {}
  // Set while RebuildTree loads the list, which then fills the model itself; the after-load notice
  // would do the same work a second time.
  bool OwnReload = false;
  void Notify(TkvDBFileTable* table, int, int kind) override {
    // FileTable becomes null once the list has let the frame go, so later notices of that list end
    // here.
    if (table != FFrame->FileTable) return;
    if (kind == fnCleared || kind == fnBeforeLoad || kind == fnUnregistered) {
      FFrame->ClearNodes();
      // told when the list goes (or lets us go): never touch it again
      if (kind == fnUnregistered) FFrame->FileTable = nullptr;
    } else if (kind == fnAfterLoad && !OwnReload) {
      // another view reloaded the shared list: show what it holds now
      FFrame->FModel->Rebuild(table);
      // A model reset empties the selection without sending the selection signals, so the handler
      // is called by hand.
      FFrame->DBFileTreeViewChange();
    }
  }

private:
  Tfr_files_* FFrame;
};

// ---------------------------------------------------------------------------------------

Tfr_files_::Tfr_files_(QWidget* parent) : QWidget(parent) {
  using namespace u_fr_files_impl;
  setObjectName(QStringLiteral("fr_files_"));
  setProperty(kv_help_property, 1016);
  TkvApplication* app = KvApplication();
  // The order matters: the tool bar and menus of BuildLayout take the actions made here, and
  // BuildInsertMenu hangs its menu on the button made by BuildLayout.
  BuildActions();
  BuildLayout();
  BuildInsertMenu();

  // 1. the application's file list
  FileTable = app ? app->GetFileTable() : nullptr;
  if (FileTable) {
    FileTable->SetFileTypeFilter(FileTypeFilter);
    FTableLink = std::make_unique<TFileTableLink>(this);
    FileTable->AddListener(FTableLink.get());
  }
  // 2. the calculation collection
  Calculations = app ? app->Calculations() : nullptr;
  if (Calculations) {
    // by then only its QObject part is left: nothing of it may be called
    connect(Calculations, &QObject::destroyed, this, [this] {
      // Nulled first, so that Unbind passes over the block that resets the collection's hooks.
      Calculations = nullptr;
      Unbind();
    });
    // Each hook holds a single function, so the frame has these slots to itself until Unbind
    // empties them.
    Calculations->OnEditModeChanged = [this](TkvCalculation* c) { CalcShowRequest(c); };
    Calculations->OnStateChanged = [this](TkvCalculation*) { UpdateActions(); };
    Calculations->OnNotify = [this](TkvCalculation* c, int code, void* data) { CalcNotify(c, code, data); };
  }
  LocalFiles->SetCollection(Calculations);
  LocalFiles->OnCalculationChanged = [this](TkvCalculation* c) { LocalCalcChanged(c); };
  // 4. the own editors and the viewer pools
  FolderEditor = new Tfr_folder_(p_write);
  FolderEditor->hide();
  // Between uses the editor has no parent: ShowWritePanel adopts it, ReturnFromWritePanel releases
  // it, and the destructor deletes it.
  FolderEditor->setParent(nullptr);
  FolderEditor->OnClose = [this](Tfr_folder_* sender) { FolderEditorDone(sender); };
  MakeLegacyKinds();
  // 5.
  NewCalcStamps = {QStringLiteral("-1"), QStringLiteral("-1"), QStringLiteral("-1"), QStringLiteral("-1"), QString()};
  // 6.
  UpdateInsertMenu();
  RestoreOpenedTab();
  // 7.
  // the ini keeps the width on screen; only the designed default is scaled
  const int designed = KvScaled(TabsDesignWidth, this);
  int width = designed;
  if (app && app->Params()) {
    // An ini value that cannot be read must not keep the frame from opening; the designed width
    // stands in for it.
    try {
      width = app->Params()->ReadInteger(Section, QStringLiteral("Width"), designed);
    } catch (...) {
      width = designed;
    }
  }
  // The two shares add up to the scaled design width of 1073: at scale 1, 300 on the left leaves
  // 773 on the right. A stored width above the total still leaves the right side 1 pixel, as 0
  // would collapse it.
  Splitter1->setSizes({width, qMax(1, KvScaled(1073, this) - width)});
  // 8.
  FSearchHandler = new TkvDBFilesSeachHandler(this);
  FSearchHandler->SetTree(DBFiles);
  DBSearch->SetHandler(FSearchHandler);
  // From here on a change of tab runs TabsChange, which also stores the choice.
  FBuilding = false;
  UpdateConnectionState();
}

Tfr_files_::~Tfr_files_() {
  // Turns the selection, notification and display handlers into no-ops, since the calls below can
  // still reach them while the frame's parts are going.
  FDestroying = true;
  TimerShowFile->stop();
  Unbind();
  // The list was given the plain address of the link, so it has to drop it before the link is
  // freed together with the frame.
  if (FileTable && FTableLink) FileTable->RemoveListener(FTableLink.get());
  ClearNodes();
  delete FolderEditor;
  FolderEditor = nullptr;
  // The frame owns what MakeLegacyKinds stored here. The editors' widgets were detached from it,
  // so no parent widget would delete them.
  for (TLegacyKind& kind : FLegacy) {
    delete kind.Pool;
    kind.Pool = nullptr;
  }
  for (TLegacyKind& kind : FLegacy) {
    delete kind.Editor;
    kind.Editor = nullptr;
  }
}

void Tfr_files_::BuildActions() {
  using namespace u_fr_files_impl;
  ActDBAddFile = MakeAction(this, "ActDBAddFile", QStringLiteral("Добавить файл"), QStringLiteral("Добавить файл"), 0,
                            QKeySequence(Qt::CTRL | Qt::Key_N));
  ActDBFileEdit = MakeAction(this, "ActDBFileEdit", QStringLiteral("Редактировать "), QStringLiteral("Редактировать "), 1,
                             QKeySequence(Qt::CTRL | Qt::Key_E));
  ActDBDeleteFile = MakeAction(this, "ActDBDeleteFile", QStringLiteral("Удалить"), QStringLiteral("Удалить"), 3,
                               QKeySequence(Qt::CTRL | Qt::Key_D));
  ActDBFileCopy = MakeAction(this, "ActDBFileCopy", QStringLiteral("Копировать"),
                             QStringLiteral("Копировать в буфер обмена"), 5, QKeySequence(Qt::CTRL | Qt::Key_C));
  ActDBFileCut = MakeAction(this, "ActDBFileCut", QStringLiteral("Вырезать"), QStringLiteral("Вырезать в буфер обмена"), 6,
                            QKeySequence(Qt::CTRL | Qt::Key_X));
  ActDBFilePaste = MakeAction(this, "ActDBFilePaste", QStringLiteral("Вставить"),
                              QStringLiteral("Вставить из буфера обмена"), 7, QKeySequence(Qt::CTRL | Qt::Key_V));
  ActDBFileReload = MakeAction(this, "ActDBFileReload", QStringLiteral("Обновить"), QStringLiteral("Обновить"), 4,
                               QKeySequence(Qt::CTRL | Qt::Key_R));
  ActDBFileShare = MakeAction(this, "ActDBFileShare", QStringLiteral("Доступ к файлу"), QStringLiteral("Доступ к файлу"), 21);
  ActCopyFileInfo = MakeAction(this, "ActCopyFileInfo", QStringLiteral("Копировать информацию о файле"),
                               QStringLiteral("Копировать информацию о файле"), 5);
  ActSearch = MakeAction(this, "ActSearch", QStringLiteral("Поиск файлов"), QStringLiteral("Поиск файлов"), 8,
                         QKeySequence(Qt::CTRL | Qt::Key_F));

  // Creates nothing itself: it opens the list of file types at the button, and only where
  // CanAddFile finds a writable folder.
  connect(ActDBAddFile, &QAction::triggered, this, [this] {
    if (CanAddFile() && BtnAddCalc) BtnAddCalc->showMenu();
  });
  // The slots do their work inside RunShowingErrors because an exception must not travel out
  // through Qt's signal delivery.
  connect(ActDBFileEdit, &QAction::triggered, this, [this] { RunShowingErrors([this] { OpenEditor(); }); });
  connect(ActDBFileReload, &QAction::triggered, this, [this] {
    if (!u_fr_files_impl::Online()) return;
    RunShowingErrors([this] {
      // With an item selected the reload returns to it by ID; without one the tree comes back with
      // nothing selected.
      const TkvDBFile* file = SelectedFile();
      if (file && !file->ID.isEmpty())
        ReloadAndSelect(file->ID);
      else
        Reload();
    });
  });
  connect(ActDBDeleteFile, &QAction::triggered, this, [this] { RunShowingErrors([this] { ActDBDeleteFileExecute(); }); });
  connect(ActDBFileCopy, &QAction::triggered, this, [this] { RunShowingErrors([this] { ActDBFileCopyExecute(); }); });
  connect(ActDBFileCut, &QAction::triggered, this, [this] { RunShowingErrors([this] { ActDBFileCutExecute(); }); });
  connect(ActDBFilePaste, &QAction::triggered, this, [this] { RunShowingErrors([this] { ActDBFilePasteExecute(); }); });
  connect(ActDBFileShare, &QAction::triggered, this, [this] { RunShowingErrors([this] { ActDBFileShareExecute(); }); });
  connect(ActCopyFileInfo, &QAction::triggered, this, [this] { RunShowingErrors([this] { ActCopyFileInfoExecute(); }); });
  connect(ActSearch, &QAction::triggered, this, [this] {
    if (u_fr_files_impl::Online() && DBSearch && DBSearch->isHidden()) DBSearch->ShowSearch();
  });
}

void Tfr_files_::BuildLayout() {
  using namespace u_fr_files_impl;
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  // p_write takes the whole frame while something is edited, and p_read holds the tabs and the
  // viewer. Code that shows one of them hides the other.
  p_write = new QWidget(this);
  p_write->setObjectName(QStringLiteral("p_write"));
  auto* writeLayout = new QVBoxLayout(p_write);
  writeLayout->setContentsMargins(0, 0, 0, 0);
  p_write->hide();
  root->addWidget(p_write, 1);

  p_read = new QWidget(this);
  p_read->setObjectName(QStringLiteral("p_read"));
  auto* readLayout = new QHBoxLayout(p_read);
  readLayout->setContentsMargins(0, 0, 0, 0);
  root->addWidget(p_read, 1);

  auto* splitter = new TkvFoldSplitter(Qt::Horizontal, p_read);
  Splitter1 = splitter;
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  readLayout->addWidget(Splitter1);

  // the two sources
  Tabs = new QTabWidget(Splitter1);
  Tabs->setObjectName(QStringLiteral("Tabs"));
  Tabs->setMinimumWidth(1);
  TabLocalFiles = AddKvLocalFilesTab(Tabs, LocalFiles);
  TabDBFiles = new QWidget;
  TabDBFiles->setObjectName(QStringLiteral("TabDBFiles"));
  auto* dbLayout = new QVBoxLayout(TabDBFiles);
  dbLayout->setContentsMargins(0, 0, 0, 0);
  dbLayout->setSpacing(0);
  TKvData* data = KvData();
  // The local page was added first and this one second. The saved OpenedTab is a bare index, so
  // another order would change what stored values mean.
  Tabs->addTab(TabDBFiles, data ? data->FileTypeImages.Icon(0) : QIcon(), QStringLiteral("vuveduv.ru"));
  Splitter1->addWidget(Tabs);

  ToolBar = new QToolBar(TabDBFiles);
  ToolBar->setObjectName(QStringLiteral("ToolBar"));
  ToolBar->setIconSize(QSize(16, 16));
  ToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  ToolBar->setFixedHeight(KvScaled(26, this));
  BtnAddCalc = new QToolButton(ToolBar);
  BtnAddCalc->setObjectName(QStringLiteral("BtnAddCalc"));
  BtnAddCalc->setDefaultAction(ActDBAddFile);
  BtnAddCalc->setPopupMode(QToolButton::MenuButtonPopup);
  ToolBar->addWidget(BtnAddCalc);
  for (QAction* action : {ActDBFileEdit, ActDBDeleteFile, ActDBFileCopy, ActDBFileCut, ActDBFilePaste, ActDBFileReload,
                          ActDBFileShare, ActSearch})
    ToolBar->addAction(action);
  dbLayout->addWidget(ToolBar);

  FilesControl = new TFr_kv_TitledControl(TabDBFiles);
  FilesControl->setObjectName(QStringLiteral("FilesControl"));
  FilesControl->SetTitle(QStringLiteral("Проводник"));
  dbLayout->addWidget(FilesControl, 1);
  auto* tree = new TkvDBFilesTree(FilesControl->Container);
  DBFiles = tree;
  DBFiles->setObjectName(QStringLiteral("DBFiles"));
  DBFiles->setHeaderHidden(true);
  FModel = new TkvDBFilesModel(DBFiles);
  DBFiles->setModel(FModel);
  DBFiles->setDragEnabled(true);
  DBFiles->setAcceptDrops(true);
  DBFiles->setDropIndicatorShown(true);
  DBFiles->setDragDropMode(QAbstractItemView::DragDrop);
  DBFiles->setDefaultDropAction(Qt::MoveAction);
  tree->CanStartDrag = [this] { return CanStartDrag(); };
  tree->CanDropOn = [this](const QModelIndex& target) { return CanDropOn(target); };
  tree->DropOn = [this](const QModelIndex& target) { RunShowingErrors([this, target] { DropOn(target); }); };
  tree->IdOf = [this](const QModelIndex& node) { return GetFile(node) ? GetFile(node)->ID : QString(); };
  FModel->OnEdited = [this, tree](const QModelIndex& node, const QString& text) {
    // The id taken at the start of the edit wins; the node's own is the fallback when none was
    // taken.
    QString id = tree->EditedId;
    if (id.isEmpty()) id = tree->IdOf(node);
    // the editor is still closing: the question and the reload come after it
    QTimer::singleShot(0, this, [this, id, text] {
      RunShowingErrors([this, id, text] {
        // Looked up when the timer fires, as the list may have been reloaded by then; a file gone
        // in the meantime gives an invalid node.
        if (FileTable) DBFileTreeViewEdited(NodeOf(FileTable->FindByID(id)), text);
      });
    });
  };
  // One height for all rows spares the view from asking for the size of every file in a long list.
  DBFiles->setUniformRowHeights(true);
  // Several files can be selected, and UpdateActions looks at all of them for deletion;
  // SelectedFile still means the current one alone.
  DBFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Renaming starts switched off; DBFileTreeViewChange turns it on for an item that is not
  // read-only.
  DBFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBFiles->setIndentation(19);
  DBFiles->setIconSize(QSize(16, 16));
  DBFiles->setContextMenuPolicy(Qt::CustomContextMenu);
  DBFiles->setProperty(kv_help_property, 1016);
  // UpdateItemHeights finds this delegate by its type, so another class here would stop the rows
  // from following the font.
  DBFiles->setItemDelegate(new TFilesDelegate(DBFiles));
  auto* containerLayout = FilesControl->Container->layout() ? FilesControl->Container->layout()
                                                              : new QVBoxLayout(FilesControl->Container);
  containerLayout->setContentsMargins(0, 0, 0, 0);
  containerLayout->addWidget(DBFiles);
  // The panel is in no layout: it floats over the tree's place, and DBFilesResize centres it and
  // lifts it to the top whenever the container changes its size.
  ConnectPanel = new QWidget(FilesControl->Container);
  ConnectPanel->setObjectName(QStringLiteral("ConnectPanel"));
  ConnectPanel->resize(KvScaled(197, this), KvScaled(74, this));
  Label1 = new QLabel(QStringLiteral("Подключитесь к vuveduv.ru"), ConnectPanel);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Label1->setStyleSheet(QStringLiteral("color: navy; font-weight: bold;"));
  Label1->setGeometry(0, 0, ConnectPanel->width(), Label1->sizeHint().height());
  ConnectButton = new QPushButton(QStringLiteral("Подключиться"), ConnectPanel);
  ConnectButton->setObjectName(QStringLiteral("ConnectButton"));
  ConnectButton->setGeometry(0, ConnectPanel->height() - KvScaled(39, this), KvScaled(143, this), KvScaled(39, this));
  ConnectPanel->hide();
  FilesControl->Container->installEventFilter(this);
  connect(ConnectButton, &QPushButton::clicked, this, [this] { ConnectButtonClick(); });

  DBSearch = new Tfr_kv_Search(TabDBFiles);
  DBSearch->setObjectName(QStringLiteral("DBSearch"));
  // A font taller than 16 pixels adds its surplus: at a height of 20 the bar grows by 4.
  DBSearch->setFixedHeight(KvScaled(25, this) + (fontMetrics().height() > 16 ? fontMetrics().height() - 16 : 0));
  DBSearch->hide();
  dbLayout->addWidget(DBSearch);

  // the right side
  p_calc = MakeKvCalcPanel(Splitter1);
  auto* calcLayout = static_cast<QVBoxLayout*>(p_calc->layout());
  calcLayout->setSpacing(0);
  Splitter1->addWidget(p_calc);
  // Extra width goes to the calculation; the tabs keep theirs when the window grows.
  Splitter1->setStretchFactor(0, 0);
  Splitter1->setStretchFactor(1, 1);

  PanelFileInfo = new QWidget(p_calc);
  PanelFileInfo->setObjectName(QStringLiteral("PanelFileInfo"));
  PanelFileInfo->setAutoFillBackground(true);
  auto* info = new QVBoxLayout(PanelFileInfo);
  info->setContentsMargins(KvScaledMargins(8, 8, 8, 8, this));
  LabelFileInfo = new QLabel(QStringLiteral("Информация о файле"), PanelFileInfo);
  LabelFileInfo->setObjectName(QStringLiteral("LabelFileInfo"));
  LabelFileInfo->setStyleSheet(QStringLiteral("color: green; font-weight: bold;"));
  info->addWidget(LabelFileInfo);
  const auto makeEdit = [this, info](const char* name, const QString& title) {
    auto* edit = new TFr_kv_Edit(PanelFileInfo);
    edit->setObjectName(QString::fromLatin1(name));
    edit->SetTitle(title);
    edit->SetReadOnly(true);
    info->addWidget(edit);
    return edit;
  };
  FileInfoName = makeEdit("FileInfoName", QStringLiteral("Имя файла:"));
  FileInfoPath = makeEdit("FileInfoPath", QStringLiteral("Полный путь:"));
  FileInfoStatusText = makeEdit("FileInfoStatusText", QStringLiteral("Статус расчёта:"));
  PanelFileTools = new QWidget(PanelFileInfo);
  PanelFileTools->setObjectName(QStringLiteral("PanelFileTools"));
  auto* tools = new QHBoxLayout(PanelFileTools);
  tools->setContentsMargins(0, 0, 0, 0);
  auto* copyInfo = new QToolButton(PanelFileTools);
  copyInfo->setDefaultAction(ActCopyFileInfo);
  copyInfo->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  copyInfo->setMinimumWidth(KvScaled(225, this));
  tools->addWidget(copyInfo);
  tools->addStretch(1);
  info->addWidget(PanelFileTools);
  PanelOpenFile = new QWidget(PanelFileInfo);
  PanelOpenFile->setObjectName(QStringLiteral("PanelOpenFile"));
  auto* open = new QVBoxLayout(PanelOpenFile);
  open->setContentsMargins(0, 0, 0, 0);
  LabelOpenFile = new QLabel(
      QStringLiteral("Для полной загрузки расчёта нажмите два раза на название расчёта в Рабочем каталоге либо нажмите кнопку"),
      PanelOpenFile);
  LabelOpenFile->setWordWrap(true);
  LabelOpenFile->setStyleSheet(QStringLiteral("font-weight: bold;"));
  open->addWidget(LabelOpenFile);
  BtnOpenCurrentFile = new QPushButton(QStringLiteral("Открыть"), PanelOpenFile);
  BtnOpenCurrentFile->setObjectName(QStringLiteral("BtnOpenCurrentFile"));
  BtnOpenCurrentFile->setToolTip(QStringLiteral("Открыть выбранный файл"));
  BtnOpenCurrentFile->setMinimumWidth(KvScaled(225, this));
  open->addWidget(BtnOpenCurrentFile, 0, Qt::AlignLeft);
  LabelNotAvailable = new QLabel(kvsKindNotAvailable, PanelOpenFile);
  LabelNotAvailable->setObjectName(QStringLiteral("LabelNotAvailable"));
  LabelNotAvailable->setWordWrap(true);
  LabelNotAvailable->setStyleSheet(QStringLiteral("color: maroon;"));
  open->addWidget(LabelNotAvailable);
  info->addWidget(PanelOpenFile);
  // The information panel goes in before the stretch. ShowControl inserts a shown control at
  // position 1, counting on this panel being the first item.
  calcLayout->addWidget(PanelFileInfo);
  calcLayout->addStretch(1);
  PanelFileInfo->hide();
  connect(BtnOpenCurrentFile, &QPushButton::clicked, this, [this] { BtnOpenCurrentFileClick(); });

  // menus and the timer
  PopupMenuDBTreeView = new QMenu(this);
  PopupMenuDBTreeView->setObjectName(QStringLiteral("PopupMenuDBTreeView"));
  PopupMenuDBTreeView->addAction(ActDBFileEdit);
  PopupMenuDBTreeView->addAction(ActDBDeleteFile);
  PopupMenuDBTreeView->addSeparator();
  PopupMenuDBTreeView->addAction(ActDBFileCopy);
  PopupMenuDBTreeView->addAction(ActDBFileCut);
  PopupMenuDBTreeView->addAction(ActDBFilePaste);
  PopupMenuDBTreeView->addSeparator();
  PopupMenuDBTreeView->addAction(ActDBFileShare);
  PopupMenuDBTreeView->addSeparator();
  PopupMenuDBTreeView->addAction(ActCopyFileInfo);

  TimerShowFile = new QTimer(this);
  TimerShowFile->setObjectName(QStringLiteral("TimerShowFile"));
  // Each change of selection restarts this half second, so running through the tree with the arrow
  // keys looks up only the file where it stops.
  TimerShowFile->setInterval(500);
  TimerShowFile->setSingleShot(true);
  connect(TimerShowFile, &QTimer::timeout, this, [this] { RunShowingErrors([this] { TimerShowFileTimer(); }); });

  // a click makes the item current before it selects it: both changes count
  connect(DBFiles->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { DBFileTreeViewChange(); });
  connect(DBFiles->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { DBFileTreeViewChange(); });
  connect(DBFiles, &QTreeView::doubleClicked, this, [this] { RunShowingErrors([this] { DBFileTreeViewDblClick(); }); });
  connect(DBFiles, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { DBFileTreeViewMouseDown(pos); });
  connect(Tabs, &QTabWidget::currentChanged, this, [this] {
    if (!FBuilding) TabsChange();
  });
  connect(Splitter1, &QSplitter::splitterMoved, this, [this] { Splitter1Moved(); });
  splitter->OnToggled = [this, splitter] {
    TabsCollapsed = splitter->Collapsed();
    SavedTabsWidth = splitter->SavedWidth();
  };
}

void Tfr_files_::BuildInsertMenu() {
  pm_insert = new QMenu(this);
  pm_insert->setObjectName(QStringLiteral("pm_insert"));
  TKvData* data = KvData();
  const auto add = [this, data](const char* name, int code) {
    QAction* item = pm_insert->addAction(data ? data->FileTypeImages.Icon(code) : QIcon(), GetFileTypeTitle(code));
    item->setObjectName(QString::fromLatin1(name));
    return item;
  };
  n_folder = add("n_folder", 0);
  connect(n_folder, &QAction::triggered, this, [this] { RunShowingErrors([this] { NewFolder(); }); });
  pm_insert->addSeparator();
  struct TItem {
    const char* Name;
    int Code;
  };
  // A null name ends a group early; the last group fills all four places and ends with the array.
  // The numbers are file type codes, which are also the keys UpdateInsertMenu uses to show or hide
  // the items.
  const TItem groups[][4] = {{{"MenuAdd6mModel", 4}, {"MenuAddIntModel", 1}, {"MenuAddZonModel", 2}, {nullptr, 0}},
                             {{"MenuAddNetModel", 5}, {"MenuAddNetMsModel", 6}, {"MenuAddEteItModel", 8}, {nullptr, 0}},
                             {{"MenuAddIndastrialRiskModel", 7}, {nullptr, 0}},
                             {{"MenuAddExpertSystemFSR", 9}, {"MenuAddExpertSystemFSD", 10},
                              {"MenuAddExpertSystemFSAP", 11}, {"MenuAddExpertSystemCalc", 14}}};
  for (const auto& group : groups) {
    for (const TItem& row : group) {
      if (!row.Name) break;
      QAction* item = add(row.Name, row.Code);
      FInsertItems.insert(row.Code, item);
      // Copied, because the lambda lives on after the table of this method is gone.
      const int code = row.Code;
      connect(item, &QAction::triggered, this, [this, code] {
        RunShowingErrors([this, code] {
          // A type registered as legacy is created in its own editor; the others go through
          // NewCalc.
          if (FindKvLegacyCalcKind(code))
            NewLegacyCalc(code);
          else
            NewCalc(code, QString());
        });
      });
      // the field models follow the zone model
      if (row.Code == 2) {
        // Hidden here and again in UpdateInsertMenu. It is not entered in FInsertItems, so the
        // loop over the user's rights does not touch it.
        n_calc_pol_model = add("n_calc_pol_model", 3);
        n_calc_pol_model->setVisible(false);
        for (const TItem& field : {TItem{"MenuAddPolModel", 3}, TItem{"MenuAddFdslModel", 15}}) {
          QAction* fieldItem = add(field.Name, field.Code);
          FInsertItems.insert(field.Code, fieldItem);
          const int fieldCode = field.Code;
          connect(fieldItem, &QAction::triggered, this,
                  [this, fieldCode] { RunShowingErrors([this, fieldCode] { NewCalc(fieldCode, QString()); }); });
        }
      }
    }
    pm_insert->addSeparator();
  }
  MenuCreateFromFile = pm_insert->addAction(QStringLiteral("Создать расчёт из файла..."));
  MenuCreateFromFile->setObjectName(QStringLiteral("MenuCreateFromFile"));
  connect(MenuCreateFromFile, &QAction::triggered, this, [this] { RunShowingErrors([this] { MenuCreateFromFileClick(); }); });
  BtnAddCalc->setMenu(pm_insert);
}

void Tfr_files_::MakeLegacyKinds() {
  // A code added here must also go into the list in OpenEditor, which opens these editors for
  // existing files.
  for (int code : {4, 2, 1, 5, 6}) {
    const TkvLegacyCalcKind* kind = FindKvLegacyCalcKind(code);
    // A kind that is not registered is skipped, and LegacyEditor and LegacyPool then answer null
    // for it.
    if (!kind) continue;
    TLegacyKind made;
    made.Code = code;
    // One set of callbacks serves both the editor and the pool of a kind. Their widgets reach the
    // screen through ShowControl, and a saved file is selected again after a reload.
    TkvLegacyCallbacks callbacks;
    callbacks.OnDone = [this, code](IkvLegacyCalcFrame* sender) {
      RunShowingErrors([this, code, sender] { LegacyEditorDone(code, sender); });
    };
    callbacks.OnSaved = [this](const QString& id) { RunShowingErrors([this, id] { CalcSaved(id); }); };
    callbacks.OnShare = [this] { ActDBFileShare->trigger(); };
    callbacks.OnShow = [this](QWidget* control, bool editing) { ShowControl(control, editing); };
    callbacks.OnSelect = [this](const QString& id) { RunShowingErrors([this, id] { ReloadAndSelect(id); }); };
    if (kind->MakeEditor) {
      made.Editor = kind->MakeEditor(this);
      if (made.Editor) {
        made.Editor->SetCallbacks(callbacks);
        if (QWidget* widget = made.Editor->Widget()) {
          widget->hide();
          // Detached like the folder editor, until ShowControl or ShowWritePanel gives it a
          // parent.
          widget->setParent(nullptr);
        }
      }
    }
    if (kind->MakePool) {
      made.Pool = kind->MakePool(this);
      if (made.Pool) made.Pool->SetCallbacks(callbacks);
    }
    FLegacy.push_back(made);
  }
}

IkvLegacyCalcEditor* Tfr_files_::LegacyEditor(int code) const {
  for (const TLegacyKind& kind : FLegacy)
    if (kind.Code == code) return kind.Editor;
  return nullptr;
}

IkvLegacyCalcPool* Tfr_files_::LegacyPool(int code) const {
  for (const TLegacyKind& kind : FLegacy)
    if (kind.Code == code) return kind.Pool;
  return nullptr;
}

void Tfr_files_::Unbind() {
  // SetCurrentCalc changes the display only on the server tab, so the second call is needed to
  // take down a calculation shown from the local one.
  SetCurrentCalc(nullptr);
  ShowCalculation(nullptr);
  if (LocalFiles) LocalFiles->SetCollection(nullptr);
  if (Calculations) {
    // A collection in the middle of its destruction is only forgotten; its hooks are left
    // untouched.
    if (!Calculations->Destroying()) {
      disconnect(Calculations, nullptr, this, nullptr);
      Calculations->OnEditModeChanged = nullptr;
      Calculations->OnStateChanged = nullptr;
      Calculations->OnNotify = nullptr;
    }
    Calculations = nullptr;
  }
}

// ---- the tree --------------------------------------------------------------------------------

TkvDBFile* Tfr_files_::GetFile(const QModelIndex& node) const { return TkvDBFilesModel::FileOf(node); }

QModelIndex Tfr_files_::NodeOf(const TkvDBFile* file) const { return FModel->IndexOf(file); }

TkvDBFile* Tfr_files_::SelectedFile() const {
  const QModelIndex node = DBFiles->currentIndex();
  // A click with Ctrl can leave the current item unselected; that counts as no selection.
  return node.isValid() && DBFiles->selectionModel()->isSelected(node) ? GetFile(node) : nullptr;
}

QString Tfr_files_::SelectedId() const {
  const TkvDBFile* file = SelectedFile();
  return file ? file->ID : QString();
}

TkvDBFile* Tfr_files_::SelectedFolder() const {
  // A folder stands for itself and a file for the nearest folder above it. Without a selection the
  // answer is null, and new files then have no place to go.
  TkvDBFile* file = SelectedFile();
  while (file && !file->IsFolder()) file = file->Parent;
  return file;
}

QString Tfr_files_::SelectedPath() const {
  if (!SelectedFile()) return QString();
  QString path;
  // Built from the item upwards by prepending: for file B in the root folder A the text is first
  // "\B" and then "\A\B".
  for (QModelIndex node = DBFiles->currentIndex(); node.isValid(); node = node.parent())
    path.prepend(QLatin1Char('\\') + GetFile(node)->Name);
  return path;
}

bool Tfr_files_::ServerTabActive() const { return Tabs->currentWidget() == TabDBFiles; }

void Tfr_files_::ClearNodes() {
  // The search's place in the tree would otherwise refer to a node that is about to go.
  if (FSearchHandler) FSearchHandler->ResetPosition();
  // Handlers must not ask for the selection halfway through the reset; Reload reports the change
  // once the new list stands.
  const QSignalBlocker block(DBFiles->selectionModel());
  FModel->Clear();
}

void Tfr_files_::RebuildTree() {
  if (DBSearch) DBSearch->ResetSearch();
  // the nodes go before the list frees its files, so a failed load leaves none behind
  ClearNodes();
  if (!FileTable) return;
  // Keeps the link from answering the after-load notice of this very load. The guard takes the
  // flag back even when Load throws, or reloads by other views would go unnoticed.
  FTableLink->OwnReload = true;
  const auto reset = qScopeGuard([this] { FTableLink->OwnReload = false; });
  FileTable->Load();
  {
    const QSignalBlocker block(DBFiles->selectionModel());
    FModel->Rebuild(FileTable);
  }
  // The remembered file may have been deleted meanwhile, even by another user. Forgetting it here
  // keeps ActDBFilePaste from offering a file that is gone.
  if (!PendingId.isEmpty() && !FileTable->FindByID(PendingId)) {
    PendingId.clear();
    PendingName.clear();
    PendingCluster.clear();
    PendingType = -1;
  }
}

void Tfr_files_::Reload() {
  TkvCursorScope hourGlass;
  DBFiles->setUpdatesEnabled(false);
  // Also runs when Load throws: the tree is then empty, painting is on again and the actions match
  // the missing selection.
  const auto resume = qScopeGuard([this] {
    DBFiles->setUpdatesEnabled(true);
    DBFileTreeViewChange();
  });
  RebuildTree();
}

// The id is taken by value: callers hand over the ID of a file object, which the reload may free
// before SelectById reads it.
void Tfr_files_::ReloadAndSelect(QString id) {
  Reload();
  SelectById(id);
}

void Tfr_files_::SelectById(const QString& id) {
  // An item that is selected already is left alone, so its viewer is not taken down and the timer
  // not restarted.
  if (id.isEmpty() || id == SelectedId() || !FileTable) return;
  if (TkvDBFile* file = FileTable->FindByID(id)) SelectFile(file);
}

void Tfr_files_::SelectFile(TkvDBFile* file) {
  if (!file || file == SelectedFile()) return;
  const QModelIndex node = FModel->IndexOf(file);
  if (!node.isValid()) return;
  for (QModelIndex up = node.parent(); up.isValid(); up = up.parent()) DBFiles->expand(up);
  {
    // Moving the current item sends both currentChanged and selectionChanged; with the signals
    // held back, the one call at the end does the work once.
    const QSignalBlocker block(DBFiles->selectionModel());
    DBFiles->selectionModel()->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect);
  }
  DBFiles->scrollTo(node);
  DBFileTreeViewChange();
}

QStringList Tfr_files_::StampsOf(const TkvDBFile* file) {
  // The order is fixed for the legacy editors and pools that receive the list: Calc, Res, Report,
  // shared files, VideoRes. NewCalcStamps fills the same five places, so a change here must be
  // made there too.
  return {file->Changes.Calc, file->Changes.Res, file->Changes.Report, file->SharedFilesChanged, file->Changes.VideoRes};
}

void Tfr_files_::UpdateItemHeights() {
  if (auto* delegate = dynamic_cast<u_fr_files_impl::TFilesDelegate*>(DBFiles->itemDelegate())) {
    // The scaled 18 pixels are a minimum: at scale 1 a font 20 pixels high gives rows of 22.
    const int height = qMax(KvScaled(18, this), fontMetrics().height() + 2);
    if (delegate->RowHeight != height) {
      delegate->RowHeight = height;
      DBFiles->doItemsLayout();
    }
    if (LocalFiles) LocalFiles->SetRowHeight(height);
  }
}

// ---- selection and the right side -------------------------------------------------------------

void Tfr_files_::DBFileTreeViewChange() {
  if (FDestroying) return;
  // Takes the viewer down at once, so that the information on the new item shows. ShownCalc keeps
  // its value, which is why ShowFile calls ShowControl itself even when the calculation stays the
  // same.
  if (ServerTabActive()) ShowControl(nullptr, false);
  TimerShowFile->stop();
  if (SelectedFile()) TimerShowFile->start();
  const TkvDBFile* file = SelectedFile();
  // No selection counts as read-only, which also switches off renaming just below.
  DBFilesReadOnly = !file || file->ReadOnly;
  DBFiles->setEditTriggers(DBFilesReadOnly ? QAbstractItemView::NoEditTriggers
                                           : QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  UpdateActions();
}

void Tfr_files_::TimerShowFileTimer() {
  TimerShowFile->stop();
  // `true` limits the timer to files that are open already: selecting brings a viewer back but
  // opens nothing new. That takes a double click, the button or the edit action.
  if (ServerTabActive()) ShowFile(DBFiles->currentIndex(), true);
}

void Tfr_files_::ShowControl(QWidget* control, bool editing) {
  // Only an existing control in editing mode goes to p_write; no control at all counts as reading.
  QWidget* target = control && editing ? p_write : p_calc;
  target->setUpdatesEnabled(false);
  QWidget* old = nullptr;
  {
    // Painting is off while the widgets change places, to spare the user the intermediate states;
    // the guard turns it on again at the end of this block.
    const auto resume = qScopeGuard([target] { target->setUpdatesEnabled(true); });
    const bool writing = control && editing;
    p_write->setVisible(writing);
    p_read->setVisible(!writing);
    if (control != ShownControl) {
      old = ShownControl;
      ShownControl = control;
      if (control) {
        control->setParent(target);
        static_cast<QVBoxLayout*>(target->layout())->insertWidget(target == p_calc ? 1 : 0, control, 1);
        control->show();
      }
    } else if (control && control->parentWidget() != target) {
      // The control stays the same and only changes its panel, as when viewing turns into editing.
      control->setParent(target);
      static_cast<QVBoxLayout*>(target->layout())->insertWidget(target == p_calc ? 1 : 0, control, 1);
      control->show();
    }
    // the stretch under the file information would take half the height from a shown editor
    auto* calcLayout = static_cast<QVBoxLayout*>(p_calc->layout());
    const bool calcShown = ShownControl && ShownControl->parentWidget() == p_calc;
    for (int i = 0; i < calcLayout->count(); ++i)
      if (calcLayout->itemAt(i)->spacerItem()) calcLayout->setStretch(i, calcShown ? 0 : 1);
    p_calc->setFrameShadow(ShownControl ? QFrame::Plain : QFrame::Raised);
    p_calc->setFrameShape(ShownControl ? QFrame::NoFrame : QFrame::Panel);
    // Reads ShownControl, so it has to come after the change above.
    UpdateFileInfo();
  }
  if (old && old != control) {
    // The former control is only hidden and released, not deleted, so it can be shown again later.
    // Without a parent it is also not destroyed together with the panel.
    old->hide();
    old->setParent(nullptr);
  }
  UpdateActions();
}

void Tfr_files_::ShowCalculation(TkvCalculation* calculation) {
  if (calculation == ShownCalc) return;
  IkvCalculationControl* editor = calculation ? calculation->Control() : nullptr;
  TkvCalculation* previous = ShownCalc;
  // A calculation without an editor is not recorded as shown, so a later call is not turned away
  // by the first line once it has one.
  ShownCalc = editor ? calculation : nullptr;
  if (editor) {
    ShowControl(qobject_cast<QWidget*>(editor->GetControl()), calculation->Editing());
    return;
  }
  // Something else, such as a legacy viewer, has taken the place by now; it must not be cleared
  // away on behalf of a calculation that is no longer on screen.
  if (previous && previous->Control() && previous->Control()->GetControl() != ShownControl) return;
  ShowControl(nullptr, false);
}

void Tfr_files_::SetCurrentCalc(TkvCalculation* calculation) {
  if (calculation == CurrentCalc) return;
  CurrentCalc = calculation;
  // CurrentCalc belongs to the server tab. While the local tab is in front the change is only
  // remembered, and TabsChange uses it on the return.
  if (ServerTabActive()) ShowCalculation(calculation);
}

void Tfr_files_::LocalCalcChanged(TkvCalculation* calculation) {
  if (!ServerTabActive()) ShowCalculation(calculation);
}

void Tfr_files_::CalcShowRequest(TkvCalculation* calculation) {
  // For a calculation that is not on screen a change of mode only refreshes the actions.
  if (calculation && calculation == ShownCalc && calculation->Control()) {
    ShowControl(qobject_cast<QWidget*>(calculation->Control()->GetControl()), calculation->Editing());
    // Brings the calculation's own tab forward without running TabsChange, which would work on the
    // control just shown and store the tab as the user's choice.
    const QSignalBlocker block(Tabs);
    Tabs->setCurrentWidget(calculation->IsLocal() ? TabLocalFiles : TabDBFiles);
  }
  UpdateActions();
}

void Tfr_files_::CalcNotify(TkvCalculation* calculation, int code, void* data) {
  if (!calculation || FDestroying) return;
  switch (code) {
    case cnDestroying:
      // The pointer may be held in three places. All are emptied during this notice, because
      // ShowCalculation still asks the outgoing calculation for its control.
      if (LocalFiles && LocalFiles->Calculation() == calculation) LocalFiles->SetCalculation(nullptr);
      if (calculation == CurrentCalc) SetCurrentCalc(nullptr);
      if (calculation == ShownCalc) ShowCalculation(nullptr);
      break;
    case cnStarted:
    case cnSaved:
    case cnDataChanged:
      // Local calculations have no node in the server list and need no reload.
      if (!calculation->IsLocal()) RunShowingErrors([this, id = calculation->ID()] { ReloadAndSelect(id); });
      break;
    case cnEditCancelled:
      // An existing calculation stays in the frame when its editing is cancelled; a new one has
      // nothing to go back to and is taken out.
      if (!calculation->IsNew()) break;
      if (calculation == ShownCalc) ShowCalculation(nullptr);
      if (calculation == CurrentCalc) {
        SetCurrentCalc(nullptr);
        DBFileTreeViewChange();
      } else if (LocalFiles && LocalFiles->Calculation() == calculation) {
        LocalFiles->SetCalculation(nullptr);
        LocalFiles->Reselect();
      }
      break;
    case cnIDChanged:
      if (data) {
        // The list knows the file under the new id only after a reload, so the id is taken from
        // the notice and selected afterwards.
        const QString id = static_cast<TCalcNotifyData*>(data)->Text;
        RunShowingErrors([this, id] { ReloadAndSelect(id); });
      }
      break;
    case cnSavedToNewFile:
      if (LocalFiles) LocalFiles->SelectFile(calculation->FileName());
      break;
    default:
      break;
  }
  UpdateActions();
}

void Tfr_files_::UpdateFileInfo() {
  using namespace u_fr_files_impl;
  if (FDestroying) return;
  // The information panel and a viewer share the right side, so the panel needs a selected server
  // file and no control on show.
  const TkvDBFile* file = ServerTabActive() && !ShownControl ? SelectedFile() : nullptr;
  if (file) {
    p_calc->SetCaption(QString());
    QString shown = file->Name;
    // An administrator sees the ID and, unless it is null, the version in front of the name, as in
    // "[ID: 12  Версия: 3]  name".
    if (KvApplication() && KvApplication()->IsAdmin()) {
      QString head = QStringLiteral("[ID: ") + file->ID;
      if (!file->Version.IsNull()) head += QStringLiteral("  Версия: ") + QString::number(file->Version.Value());
      shown = head + QStringLiteral("]  ") + file->Name;
    }
    LabelFileInfo->setText(QStringLiteral("Информация о файле - ") + GetFileTypeTitle(file->FileType));
    FileInfoName->SetText(shown);
    QString path;
    // A path that cannot be built falls back to the bare name. This method also runs from
    // resizeEvent, where an exception would escape into Qt.
    try {
      path = file->GetPath();
    } catch (const std::exception&) {
      path = file->Name;
    }
    FileInfoPath->SetText(path);
    const QString status = file->GetStatusText();
    FileInfoStatusText->SetText(status);
    FileInfoStatusText->setVisible(!status.isEmpty());
    PanelOpenFile->setVisible(!file->IsFolder());
    // Either registry will do. Without a kind for the type, the button gives way to the notice
    // that it is not available.
    const bool available = FindKvCalcKind(file->FileType) || FindKvLegacyCalcKind(file->FileType);
    LabelOpenFile->setVisible(available);
    BtnOpenCurrentFile->setVisible(available);
    LabelNotAvailable->setVisible(!available);
  } else {
    FileInfoName->SetText(QString());
    FileInfoPath->SetText(QString());
    FileInfoStatusText->SetText(QString());
    p_calc->SetCaption(SelectFileCaption);
  }
  PanelFileInfo->setVisible(file != nullptr);
}

void Tfr_files_::UpdateConnectionState() {
  // Without an application both questions are answered with false, and neither the tree nor the
  // panel shows.
  DBFiles->setVisible(u_fr_files_impl::Online());
  ConnectPanel->setVisible(u_fr_files_impl::Offline());
  // isVisibleTo disregards whether the frame itself is on screen yet, so the panel is also placed
  // when the constructor calls this.
  if (ConnectPanel->isVisibleTo(this)) DBFilesResize();
  UpdateItemHeights();
  UpdateInsertMenu();
  DBFileTreeViewChange();
  UpdateFileInfo();
}

void Tfr_files_::DBFilesResize() {
  const QWidget* parent = ConnectPanel->parentWidget();
  ConnectPanel->move(parent->width() / 2 - ConnectPanel->width() / 2, parent->height() / 2 - ConnectPanel->height() / 2);
  // Only the horizontal place changes; the button keeps the height given to it in BuildLayout.
  ConnectButton->move(ConnectPanel->width() / 2 - ConnectButton->width() / 2, ConnectButton->y());
  ConnectPanel->raise();
}

void Tfr_files_::ConnectButtonClick() {
  TkvApplication* app = KvApplication();
  if (app && app->OnPrepareConnection) app->OnPrepareConnection(this);
}

void Tfr_files_::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  UpdateFileInfo();
}

bool Tfr_files_::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FilesControl->Container && event->type() == QEvent::Resize && ConnectPanel->isVisibleTo(this))
    DBFilesResize();
  // The filter only watches; the resize still reaches the container.
  return QWidget::eventFilter(watched, event);
}

void Tfr_files_::DBFileTreeViewMouseDown(const QPoint& pos) {
  const QModelIndex node = DBFiles->indexAt(pos);
  if (!node.isValid()) return;
  // A right click on the current item keeps a multiple selection; on another item it selects that
  // one alone, so the menu acts on what was clicked.
  if (GetFile(node) != SelectedFile())
    DBFiles->selectionModel()->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect);
  UpdateActions();
  PopupMenuDBTreeView->popup(DBFiles->viewport()->mapToGlobal(pos));
}

// ---- tabs and splitter ------------------------------------------------------------------------

void Tfr_files_::RestoreOpenedTab() {
  // Restoring must not run TabsChange and store the tab again, above all not the local one forced
  // below when there is no connection.
  const QSignalBlocker block(Tabs);
  const int serverTab = Tabs->indexOf(TabDBFiles);
  if (!u_fr_files_impl::Online()) {
    Tabs->setCurrentWidget(TabLocalFiles);
    return;
  }
  int index = serverTab;
  if (TkvAppParams* params = KvApplication()->Params()) {
    try {
      index = params->ReadInteger(u_fr_files_impl::Section, QStringLiteral("OpenedTab"), serverTab);
    } catch (...) {
      index = serverTab;
    }
  }
  // A stored number outside the present tabs, say 5 with two tabs, or -1, falls back to the server
  // page.
  if (index < 0 || index >= Tabs->count()) index = serverTab;
  Tabs->setCurrentIndex(index);
}

void Tfr_files_::TabsChange() {
  if (ServerTabActive()) {
    UpdateItemHeights();
    DBFilesResize();
    // Each tab has its own calculation: CurrentCalc for the server, the one held by LocalFiles for
    // the other.
    ShowCalculation(CurrentCalc);
    DBFileTreeViewChange();
  } else {
    ShowCalculation(LocalFiles->Calculation());
  }
  // Stored only online: without a connection the local tab is forced, and saving it would
  // overwrite the tab chosen for work with the server.
  if (u_fr_files_impl::Online()) {
    if (TkvAppParams* params = KvApplication()->Params()) {
      // A choice that cannot be saved does not hinder the switch itself, so a failure ends here
      // without a message.
      try {
        params->WriteInteger(u_fr_files_impl::Section, QStringLiteral("OpenedTab"), Tabs->currentIndex());
      } catch (...) {
      }
    }
  }
  UpdateFileInfo();
  UpdateActions();
}

void Tfr_files_::Splitter1Moved() {
  if (TkvApplication* app = KvApplication(); app && app->Params()) {
    try {
      // Stored in real screen pixels, which is why the constructor reads it back without scaling.
      app->Params()->WriteInteger(u_fr_files_impl::Section, QStringLiteral("Width"), Tabs->width());
    } catch (...) {
    }
  }
  UpdateFileInfo();
}

// BuildLayout makes the splitter as a TkvFoldSplitter, so the cast holds.
void Tfr_files_::i_Splitter1Click() { static_cast<TkvFoldSplitter*>(Splitter1)->Toggle(); }

// ---- actions -----------------------------------------------------------------------------------

bool Tfr_files_::CanEditSelected() const {
  const TkvDBFile* file = SelectedFile();
  // A folder can be edited straight away, while a file must first be open on the right.
  return !p_write->isVisibleTo(this) && file && !file->ReadOnly && file->GetCanEdit() && ServerTabActive() &&
         (file->IsFolder() || ShownControl != nullptr);
}

bool Tfr_files_::CanAddFile() const {
  const TkvDBFile* folder = SelectedFolder();
  return u_fr_files_impl::Online() && folder && !folder->ReadOnly;
}

void Tfr_files_::UpdateActions() {
  if (FDestroying) return;
  const bool online = u_fr_files_impl::Online();
  ActDBAddFile->setEnabled(CanAddFile());
  ActDBFileEdit->setEnabled(CanEditSelected());
  ActDBFileReload->setEnabled(online);
  ActSearch->setEnabled(online);
  const std::vector<TkvDBFile*> selected = SelectedFiles();
  // Deleting is offered as soon as one of the selected files may go; copying, cutting and sharing
  // look at the current file alone.
  ActDBDeleteFile->setEnabled(online && std::any_of(selected.begin(), selected.end(), [](const TkvDBFile* f) { return f->CanDelete; }));
  const TkvDBFile* file = SelectedFile();
  ActDBFileCopy->setEnabled(online && file && !file->IsFolder());
  ActDBFileCut->setEnabled(online && file && !file->IsFolder() && file->CanMove);
  const TkvCalcClipBoard* clipboard = KvCalcClipBoard();
  const TkvDBFile* folder = SelectedFolder();
  // Either source will do: the remembered server file (PendingId) or the calculation clipboard.
  // The target is the selected folder, or the one that holds the selected file.
  ActDBFilePaste->setEnabled(online && (!PendingId.isEmpty() || (clipboard && !clipboard->IsEmpty())) && folder &&
                             !folder->ReadOnly);
  ActDBFileShare->setEnabled(online && file);
  ActCopyFileInfo->setEnabled(online && file);
}

void Tfr_files_::UpdateInsertMenu() {
  for (auto it = FInsertItems.cbegin(); it != FInsertItems.cend(); ++it) {
    const int code = it.key();
    // An item needs both: a registered kind that can make the calculation and the user's right to
    // the file type.
    const bool registered = FindKvCalcKind(code) || FindKvLegacyCalcKind(code);
    it.value()->setVisible(registered && u_fr_files_impl::Permitted(GetFileTypeName(code)));
  }
  n_folder->setVisible(u_fr_files_impl::Permitted(QStringLiteral("TF_FOLDER")));
  n_calc_pol_model->setVisible(false);
}

// ---- opening and editing -------------------------------------------------------------------

void Tfr_files_::HideLegacyViewersExcept(IkvLegacyCalcPool* keep) {
  // With a null `keep` every pool hides its viewer.
  for (const TLegacyKind& kind : FLegacy)
    if (kind.Pool && kind.Pool != keep) kind.Pool->hide_active();
}

void Tfr_files_::ShowFile(const QModelIndex& node, bool onlyIfOpen) {
  TimerShowFile->stop();
  if (!node.isValid()) return;
  // The node only has to be valid; the file is the selected one. A current item that is not
  // selected therefore opens nothing and leaves the right side empty.
  TkvDBFile* file = SelectedFile();
  TkvCalculation* calc = file && Calculations ? Calculations->FindByID(file->ID) : nullptr;
  bool shown = false;
  IkvLegacyCalcPool* shownBy = nullptr;
  QWidget* control = nullptr;
  if (ServerTabActive() && file) {
    // Types with a legacy pool come first. The pool puts its viewer up through the OnShow
    // callback, and `shown` keeps the ShowControl call below from replacing it.
    if (IkvLegacyCalcPool* pool = LegacyPool(file->FileType)) {
      if (onlyIfOpen) {
        shown = pool->show_if_open(file->ID, StampsOf(file));
      } else {
        pool->open(file->ID, StampsOf(file));
        shown = true;
      }
      if (shown) shownBy = pool;
    } else if (!calc && !onlyIfOpen && Calculations && FindKvCalcKind(file->FileType)) {
      // A new calculation object is made only on an explicit opening; the timer's call stops at
      // what FindByID has returned.
      calc = MakeKvCalculation(file->FileType, Calculations);
    }
  }
  if (calc && file) {
    if (calc->Control()) control = qobject_cast<QWidget*>(calc->Control()->GetControl());
    if (calc->Path().isEmpty()) calc->SetPath(SelectedPath());
    // Runs for a calculation that was open already too, handing it the read-only flag and the
    // change marks the list holds now.
    OpenKvCalculationOf(calc,
                        {file->ID, file->ReadOnly, file->Changes.Calc, file->Changes.Res, file->Changes.Report,
                         file->SharedFilesChanged, file->Changes.VideoRes, file->Cluster},
                        KvApplication()->Connection());
  }
  if (calc != CurrentCalc) SetCurrentCalc(calc);
  HideLegacyViewersExcept(shownBy);
  // Needed even when CurrentCalc did not change, as DBFileTreeViewChange has taken the control
  // down. A null control leaves the file information in view.
  if (!shown) ShowControl(control, false);
  if (CurrentCalc && CurrentCalc->Control()) CurrentCalc->Control()->EditorShown();
}

void Tfr_files_::DBFileTreeViewDblClick() {
  const TkvDBFile* file = SelectedFile();
  // An item with children is left to the tree, which expands or folds it on a double click.
  if (file && file->GetChildCount() == 0) ShowFile(DBFiles->currentIndex(), false);
}

void Tfr_files_::BtnOpenCurrentFileClick() { ShowFile(DBFiles->currentIndex(), false); }

void Tfr_files_::ShowWritePanel(QWidget* editor) {
  // Unlike ShowControl this leaves ShownControl alone, so the right side is as before when
  // ReturnFromWritePanel shows p_read again.
  p_write->show();
  p_read->hide();
  editor->setParent(p_write);
  static_cast<QVBoxLayout*>(p_write->layout())->addWidget(editor, 1);
  editor->show();
  UpdateActions();
}

void Tfr_files_::ReturnFromWritePanel(QWidget* editor) {
  p_write->hide();
  p_read->show();
  if (editor) {
    editor->hide();
    editor->setParent(nullptr);
  }
}

void Tfr_files_::OpenEditor() {
  TkvDBFile* file = SelectedFile();
  if (!file || !file->GetCanEdit()) return;
  // Copied, since the list may be reloaded while the file is opened; further down the file is
  // found again by this ID.
  const QString id = file->ID;
  ShowFile(DBFiles->currentIndex(), false);
  if (!CurrentCalc) {
    file = FileTable ? FileTable->FindByID(id) : nullptr;
    if (!file || file->ReadOnly) return;
    // No calculation object means a folder or a legacy type, each with an editor of its own; 0
    // stands for the folder. The loop visits all editors, not just the fitting one, to clear the
    // panel of the others.
    for (int code : {4, 2, 1, 5, 6, 0}) {
      QWidget* editorWidget = nullptr;
      IkvLegacyCalcEditor* editor = code == 0 ? nullptr : LegacyEditor(code);
      if (code == 0)
        editorWidget = FolderEditor;
      else if (editor)
        editorWidget = editor->Widget();
      if (!editorWidget) continue;
      if (file->FileType != code) {
        // An editor of another type left in p_write would share the space with the wanted one.
        if (editorWidget->parentWidget() == p_write) {
          editorWidget->hide();
          editorWidget->setParent(nullptr);
        }
        continue;
      }
      ShowWritePanel(editorWidget);
      if (code == 0) {
        FolderEditor->SetOwnerForm(MainForm);
        FolderEditor->e_name->e_text->setFocus();
        FolderEditor->Prepare(file->ID, file->GetParentID());
      } else {
        editor->SetMainForm(MainForm);
        editor->ForgetStamps();
        editor->OpenForEdit(file->ID, file->GetParentID(), StampsOf(file));
      }
    }
    return;
  }
  // The move to p_write is not made here; it comes through OnEditModeChanged and CalcShowRequest.
  if (CurrentCalc->CanBeginEdit()) CurrentCalc->BeginEdit();
}

void Tfr_files_::CalcSaved(const QString& id) { ReloadAndSelect(id); }

void Tfr_files_::LegacyEditorDone(int code, IkvLegacyCalcFrame* sender) {
  ReturnFromWritePanel(sender ? sender->Widget() : nullptr);
  const QString id = sender ? sender->CalculationId() : QString();
  TkvDBFile* file = FileTable && !id.isEmpty() ? FileTable->FindByID(id) : nullptr;
  // Setting `file` to null asks for a reload. With no id, or with a known file left unchanged,
  // only the selection is handled again; a changed file, or a new one the list does not know yet,
  // needs the list loaded anew.
  if (file && file->FileType == code && sender->ChangedOnServer()) file = nullptr;
  if (file || id.isEmpty())
    DBFileTreeViewChange();
  else
    ReloadAndSelect(id);
}

void Tfr_files_::FolderEditorDone(Tfr_folder_* sender) {
  ReturnFromWritePanel(sender);
  const QString id = sender ? sender->FolderId : QString();
  TkvDBFile* file = FileTable && !id.isEmpty() ? FileTable->FindByID(id) : nullptr;
  // The same choice as in LegacyEditorDone, with Saved in place of ChangedOnServer.
  if (file && file->IsFolder() && sender->Saved) file = nullptr;
  if (file || id.isEmpty())
    DBFileTreeViewChange();
  else
    ReloadAndSelect(id);
}

// ---- creating ------------------------------------------------------------------------------------

void Tfr_files_::NewFolder() {
  const TkvDBFile* folder = SelectedFolder();
  if (!folder || folder->ReadOnly) return;
  ShowWritePanel(FolderEditor);
  FolderEditor->SetOwnerForm(MainForm);
  FolderEditor->e_name->e_text->setFocus();
  // The empty id stands for a new folder; the selected one becomes its parent.
  FolderEditor->Prepare(QString(), folder->ID);
}

void Tfr_files_::NewLegacyCalc(int code) {
  const TkvDBFile* folder = SelectedFolder();
  IkvLegacyCalcEditor* editor = LegacyEditor(code);
  if (!folder || folder->ReadOnly || !editor) return;
  editor->SetMainForm(MainForm);
  ShowControl(editor->Widget(), true);
  // The empty id asks for a new calculation. NewCalcStamps has "-1" in its first four places and
  // an empty fifth, in the order of StampsOf.
  editor->OpenForEdit(QString(), folder->ID, NewCalcStamps);
}

TkvCalculation* Tfr_files_::NewCalc(int code, const QString& path) {
  const TkvDBFile* folder = SelectedFolder();
  const TkvCalcKind* kind = FindKvCalcKind(code);
  // a read-only folder takes no new calculation of any kind
  if (!folder || folder->ReadOnly || !kind || !kind->MakeCalculation || !Calculations) return nullptr;
  TkvCalculation* calc = kind->MakeCalculation(Calculations);
  // Given before NewOnServer or NewFromFile, so the calculation has its connection from the first
  // step on.
  calc->SetConnection(KvApplication()->Connection());
  if (path.isEmpty())
    calc->NewOnServer();
  else
    calc->NewFromFile(path);
  calc->BeginEdit();
  calc->SetParentID(folder->ID);
  // The editor must be attached before SetCurrentCalc, because ShowCalculation puts nothing on
  // screen for a calculation without a control. Editing has begun by then, so the control goes to
  // p_write at once.
  AttachKvCalcEditor(*kind, calc);
  SetCurrentCalc(calc);
  return calc;
}

void Tfr_files_::MenuCreateFromFileClick() {
  QString folder, proposed;
  // The dialog starts where the local explorer stands: in the selected folder, or with the
  // selected file proposed.
  const QString local = LocalFiles ? LocalFiles->GetPath() : QString();
  if (!local.isEmpty()) {
    const QFileInfo info(local);
    if (info.isDir()) {
      folder = local;
    } else {
      folder = info.absolutePath();
      proposed = local;
    }
  }
  QStringList patterns;
  if (TkvApplication* app = KvApplication(); app && app->FileTypes())
    for (int i = 0; i < app->FileTypes()->Count(); ++i) patterns << QStringLiteral("*") + app->FileTypes()->GetItem(i)->Extension();
  // Each extension follows its asterisk directly, so it has to bring its own dot.
  const QString filter = QStringLiteral("Расчёты Rudoded (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  QString chosen;
  // When set, this function replaces the file dialog. It gets the folder and the proposed file
  // apart, while the dialog takes a single starting path.
  if (OnAskOpenFile)
    chosen = OnAskOpenFile(this, folder, proposed, filter);
  else
    chosen = KvAskOpenFileName(this, QString(), proposed.isEmpty() ? folder : proposed, filter);
  // An empty name means that nothing was chosen.
  if (!chosen.isEmpty()) CreateFromFile(chosen);
}

void Tfr_files_::CreateFromFile(const QString& path) {
  // A folder or a file that has vanished ends here without a message.
  if (!QFileInfo(path).isFile()) return;
  QString why;
  const TkvCalcKind* kind = nullptr;
  try {
    kind = KvCalcKindOfFile(path, &why);
  } catch (const std::exception& e) {
    // A file that cannot be examined is treated like one of an unknown kind: `kind` stays null and
    // the user is told the reason.
    why = ExceptionMessage(e);
  }
  if (kind)
    NewCalc(kind->Code, path);
  else
    KvTellFileNotOpened(path, why);
}

