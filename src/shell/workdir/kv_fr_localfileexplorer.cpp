/*
 * Shows this computer's files in a tree and turns the selected file into the current calculation
 * of a collection. A change of the current node only raises FSelectionPending and posts
 * ProcessSelection, which later reads the path, stores it and opens the file or lets the
 * calculation go. The file model lists folders asynchronously, so a path chosen by code is kept in
 * FWantedPath and selected again if a listing drops its node. Operations that change files on disk
 * refresh the folder afterwards, so that the tree follows. Without a collection the frame only
 * picks files and folders.
 */
#include "shell/workdir/kv_fr_localfileexplorer.h"

#include <QAbstractFileIconProvider>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>
#include <utility>

#include "calc/gui/kv_calcsavedestination.h"
#include "calc/kv_calcclipboard.h"
#include "calc/kv_calccollection.h"
#include "calc/kv_calcfile.h"
#include "calc/kv_calculation.h"
#include "core/gui/kv_data.h"
#include "core/kv_application.h"
#include "core/kv_appparams.h"
#include "core/kv_sharedtexts.h"
#include "core/kv_textutils.h"
#include "platform/sysutils.h"
#include "shell/plugin/kv_calckinds.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_f_load.h"
#include "ui/kv_fr_tools.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_localfileexplorer_impl {

const QString Title = QStringLiteral("Локальные файлы");
const QString FieldExtension = QStringLiteral(".krrtef");
const QString EteItExtension = QStringLiteral(".kreteit");
const QString RomExtension = QStringLiteral(".krom");
const QString OpenError = QStringLiteral(
    "Во время открытия файла\r\n'%s'\r\nПроизошла ошибка:\r\n'%s'.\r\n"
    "Обратитесь в службу технической поддержки Vizedav.");
const QString NoCollection = QStringLiteral("Для навигатора расчётов не установлена коллекция расчётов.");
const QString AskDelete = QStringLiteral("Вы уверенны, что хотите удалить файл \"%s\"?");
const QString AskRenameFolder = QStringLiteral("Вы действительно хотите переименовать папку \"%s\" в \"%s\"?");
const QString AskRenameFile = QStringLiteral("Вы действительно хотите переименовать файл \"%s\" в \"%s\"?");
const QString RenameFailed = QStringLiteral("Не удалось переименовать \"%s\" в \"%s\"!");
const QString DefaultBaseName = QStringLiteral("Расчёт");
// The bracket is left open on purpose: Paste closes it, with a number before it when the plain
// name is taken.
const QString CopyMark = QStringLiteral("(Копия");
// This code and the next serve twice: as the picture index in FileTypeImages and as the
// calculation kind given to MakeKvCalculation. Changing one changes both uses.
constexpr int FieldCode = 3;
constexpr int EteItCode = 8;
// Picture for a file of any other extension, .krom included.
constexpr int UnknownImage = 12;
constexpr int ActionUpdatePeriod = 300;  // ms

// Pictures by extension and a type text without asking the MIME database: asking it for
// every file made listing a folder of ten thousand files take seconds.
class TIconProvider : public QAbstractFileIconProvider {
public:
  QIcon icon(IconType type) const override { return Picture(type == File ? UnknownImage : 0); }
  // The folder test comes first, so a folder named "a.krrtef" still gets the folder picture.
  QIcon icon(const QFileInfo& info) const override {
    if (info.isDir()) return Picture(0);
    const QString name = info.fileName();
    if (name.endsWith(FieldExtension, Qt::CaseInsensitive)) return Picture(FieldCode);
    if (name.endsWith(EteItExtension, Qt::CaseInsensitive)) return Picture(EteItCode);
    return Picture(UnknownImage);
  }
  // The model takes an empty type for a file it knows nothing of yet.
  QString type(const QFileInfo& info) const override {
    return info.isDir() ? QStringLiteral("Папка") : QStringLiteral("Файл");
  }

private:
  // Gives an empty icon while the shared data module does not exist, so the model can be used
  // without it.
  static QIcon Picture(int index) {
    TKvData* data = KvData();
    return data ? data->FileTypeImages.Icon(index) : QIcon();
  }
};

// A rename typed into the tree goes through the frame, which asks first.
class TFileModel : public QFileSystemModel {
public:
  using QFileSystemModel::QFileSystemModel;
  std::function<bool(const QModelIndex& index, const QString& name)> OnRename;
  // With a handler set, an edit never reaches the disk from here: the handler decides and its
  // result tells the view whether the edit was taken. Other roles go straight to the base class.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (role == Qt::EditRole && OnRename) return OnRename(index, value.toString());
    return QFileSystemModel::setData(index, value, role);
  }
  // Calls the base class directly. Going through the override would call OnRename again, and
  // RenameItem, which calls this, would ask without end.
  bool Rename(const QModelIndex& index, const QString& name) {
    return QFileSystemModel::setData(index, name, Qt::EditRole);
  }
  // The model does not take ownership of the provider it is given, so the provider is held here.
  TIconProvider Icons;
};

// The result has no trailing slash except for the root: "/a/b.krrtef" gives "/a" and "/a" gives
// "/". DirectoryLoaded compares it with the folder the model reports.
QString FolderOf(const QString& path) { return QFileInfo(path).absolutePath(); }

// A file renamed without an extension the tree lists would drop out of the tree (and its
// calculation with it): it keeps its old one.
QString WithListedExtension(const QString& name, const QString& oldName) {
  // Any listed extension is accepted, so a change from .krrtef to .krom goes through. Otherwise
  // "a.krrtef" renamed to "b" becomes "b.krrtef", and to "b.txt" becomes "b.txt.krrtef".
  for (const QString& extension : {FieldExtension, EteItExtension, RomExtension})
    if (name.endsWith(extension, Qt::CaseInsensitive)) return name;
  const QString suffix = QFileInfo(oldName).suffix();
  return suffix.isEmpty() ? name : name + QLatin1Char('.') + suffix;
}

// Null when there is no application object; callers then fall back to their defaults.
TkvAppParams* Params() {
  TkvApplication* app = KvApplicationIfExists();
  return app ? app->Params() : nullptr;
}

// Ends with a slash in the fallback case too, where the home folder stands in for the
// application's folder.
QString OfflineWorkFolder() {
  TkvApplication* app = KvApplicationIfExists();
  return app ? app->OfflineWorkFolder() : WithTrailingSlash(QDir::homePath());
}

}  // namespace kv_fr_localfileexplorer_impl

// Only the height is replaced; the width stays as measured from the text. FHeight is already
// scaled by SetRowHeight.
QSize TkvRowHeightDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  size.setHeight(FHeight);
  return size;
}

TFr_kv_LocalFileExplorer::TFr_kv_LocalFileExplorer(QWidget* parent) : TFr_kv_TitledControl(parent) {
  using namespace kv_fr_localfileexplorer_impl;
  setObjectName(QStringLiteral("Fr_kv_LocalFileExplorer"));
  SetTitle(Title);

  auto* model = new TFileModel(this);
  model->setIconProvider(&model->Icons);
  model->setReadOnly(false);
  model->setNameFilters({QLatin1Char('*') + FieldExtension, QLatin1Char('*') + EteItExtension,
                         QLatin1Char('*') + RomExtension});
  // Files that do not match the name filters are left out of the tree; by default the model would
  // show them greyed.
  model->setNameFilterDisables(false);
  model->OnRename = [this](const QModelIndex& index, const QString& name) { return RenameItem(index, name); };
  FModel = model;
  // Works on FModel, so the field has to be set first.
  ApplyFilter();
  // Starts the model's listing and watching. The tree gets no root index of its own, so it shows
  // everything from the model's top.
  FModel->setRootPath(QStringLiteral("/"));
  connect(FModel, &QFileSystemModel::directoryLoaded, this, [this](const QString& folder) { DirectoryLoaded(folder); });

  // before the tree's selection model, which moves the current node away from removed rows
  connect(FModel, &QAbstractItemModel::rowsAboutToBeRemoved, this,
          [this](const QModelIndex& parent, int first, int last) { RowsRemoving(parent, first, last); });
  // FLosingCurrent is up only between the two signals of one removal, which is when the selection
  // model moves the current node off the doomed rows. Left up, it would make CurrentChanged ignore
  // the user's next choice.
  connect(FModel, &QAbstractItemModel::rowsRemoved, this, [this] { FLosingCurrent = false; });

  FTree = new QTreeView(Container);
  FTree->setObjectName(QStringLiteral("Tree"));
  FTree->setModel(FModel);
  FTree->setHeaderHidden(true);
  // Only the name column stays; the model's others are hidden.
  for (int column = 1; column < FModel->columnCount(); ++column) FTree->hideColumn(column);
  FTree->setSortingEnabled(true);
  FTree->sortByColumn(0, Qt::AscendingOrder);
  // Holds because the row delegate gives every row the same height; the view then need not measure
  // each row of a large folder.
  FTree->setUniformRowHeights(true);
  // An edit begins with the edit key or a click on an already selected node, and ends in
  // RenameItem through the model's OnRename.
  FTree->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  FTree->setDragDropMode(QAbstractItemView::NoDragDrop);
  FTree->setSelectionMode(QAbstractItemView::SingleSelection);
  Container->layout()->addWidget(FTree);
  // The delegate is made as a child of FTree, so the tree must exist by now.
  SetRowHeight(18);
  // setModel gave the tree a new selection model, so this connection has to come after it.
  connect(FTree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { CurrentChanged(); });

  // tool bar
  ToolBarPanel = new QWidget(this);
  ToolBarPanel->setObjectName(QStringLiteral("ToolBarPanel"));
  ToolBarPanel->setFixedHeight(KvScaled(26, this));
  FrameLayout()->insertWidget(0, ToolBarPanel);
  auto* bar = new QHBoxLayout(ToolBarPanel);
  const int margin = KvScaled(1, this);
  bar->setContentsMargins(margin, margin, margin, margin);
  bar->setSpacing(margin);

  // The action is added to the frame itself so that its shortcut works without a button or menu;
  // ActGotoHome gets no button here. Handlers may throw, as DeleteCalc does when a file cannot be
  // removed, and an exception must not escape into Qt's event loop, hence RunShowingErrors.
  auto makeAction = [this](const char* name, const QString& caption, const QString& hint, int image,
                           const QKeySequence& shortcut, std::function<void()> run) {
    auto* action = new TkvAction(QString::fromLatin1(name), caption, hint, image, shortcut, this);
    addAction(action);
    connect(action, &QAction::triggered, this, [run = std::move(run)] { RunShowingErrors(run); });
    return action;
  };
  ActEditCalc = makeAction("ActEditCalc", QStringLiteral("Редактировать файл"), QStringLiteral("Редактировать выбранный файл"),
                           1, QKeySequence(Qt::CTRL | Qt::Key_E), [this] { EditCalc(); });
  ActGotoHome = makeAction("ActGotoHome", QStringLiteral("Рабочий каталог"), QStringLiteral("Перейти в рабочий каталог"), 12,
                           QKeySequence(Qt::CTRL | Qt::Key_H), [this] { SetPath(WorkFolder()); });
  ActCopy = makeAction("ActCopy", QStringLiteral("Копировать"), QStringLiteral("Копировать выделенный файл"), 16,
                       QKeySequence(Qt::CTRL | Qt::Key_C), [this] { CopyCalc(false); });
  ActCut = makeAction("ActCut", QStringLiteral("Вырезать"), QStringLiteral("Вырезать выделенный файл"), 17,
                      QKeySequence(Qt::CTRL | Qt::Key_X), [this] { CopyCalc(true); });
  ActPaste = makeAction("ActPaste", QStringLiteral("Вставить"), QStringLiteral("Вставить файл из буфера обмена"), 18,
                        QKeySequence(Qt::CTRL | Qt::Key_V), [this] { Paste(); });
  ActRefresh = makeAction("ActRefresh", QStringLiteral("Обновить"), QStringLiteral("Обновить список файлов"), 4,
                          QKeySequence(Qt::Key_F5), [this] { Refresh(); });
  ActDelete = makeAction("ActDelete", QStringLiteral("Удалить"), QStringLiteral("Удалить"), 3, QKeySequence(),
                         [this] { DeleteCalc(); });

  AddFileMenu = new QMenu(this);
  AddFileMenu->setObjectName(QStringLiteral("AddFileMenu"));
  ActAddFieldModel = AddFileMenu->addAction(QStringLiteral("Vizedav-ОП (полевая модель)"));
  ActAddEteItModel = AddFileMenu->addAction(QStringLiteral("Vizedav-ЭВ (индивидуально-поточная модель)"));
  connect(ActAddFieldModel, &QAction::triggered, this, [this] { RunShowingErrors([this] { NewFieldModel(true, true); }); });
  connect(ActAddEteItModel, &QAction::triggered, this, [this] { RunShowingErrors([this] { NewEteItModel(true, true); }); });
  connect(AddFileMenu, &QMenu::aboutToShow, this, [this] { UpdateAddMenu(); });

  BtnAddCalc = new QToolButton(ToolBarPanel);
  BtnAddCalc->setObjectName(QStringLiteral("BtnAddCalc"));
  BtnAddCalc->setText(QStringLiteral("Добавить файл"));
  BtnAddCalc->setToolTip(QStringLiteral("Создать новый файл"));
  if (TKvData* data = KvData()) BtnAddCalc->setIcon(data->Images16x16.Icon(0));
  BtnAddCalc->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  BtnAddCalc->setMenu(AddFileMenu);
  // a click on the button itself drops the menu down as well
  BtnAddCalc->setPopupMode(QToolButton::InstantPopup);
  // A click on a tool button leaves the keyboard focus where it was, normally in the tree.
  BtnAddCalc->setFocusPolicy(Qt::NoFocus);
  bar->addWidget(BtnAddCalc);
  const std::pair<const char*, QAction*> buttons[] = {{"BtnEditCalc", ActEditCalc}, {"BtnDelete", ActDelete},
                                                      {"BtnCopy", ActCopy},         {"BtnCut", ActCut},
                                                      {"BtnPaste", ActPaste},       {"BtnRefresh", ActRefresh}};
  // Each button takes its icon, hint and enabled state from its action, so UpdateActions has to
  // deal with actions only.
  for (const auto& [name, action] : buttons) {
    auto* button = new QToolButton(ToolBarPanel);
    button->setObjectName(QString::fromLatin1(name));
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(button);
  }
  bar->addStretch(1);

  // Only prepared here: showEvent starts it and hideEvent stops it, so a hidden frame does no
  // polling.
  FActionTimer = new QTimer(this);
  FActionTimer->setInterval(ActionUpdatePeriod);
  connect(FActionTimer, &QTimer::timeout, this, [this] { UpdateActions(); });
  UpdateAddMenu();
  UpdateActions();

  // Queued, so that the host can still set the collection and a path after construction.
  // StartupNavigation looks at both when it runs.
  QMetaObject::invokeMethod(this, [this] { StartupNavigation(); }, Qt::QueuedConnection);
}

TFr_kv_LocalFileExplorer::~TFr_kv_LocalFileExplorer() {
  // the host may already be half gone (its children go after its own destructor)
  OnCalculationChanged = nullptr;
  SetCollection(nullptr);
  // SetCollection returns early when there was no collection, so the calculation is let go
  // separately; this also cuts its destroyed connection.
  SetCalculation(nullptr);
  // The model is a child and is deleted only after this destructor has run, so the handler that
  // captured this frame is removed now.
  static_cast<kv_fr_localfileexplorer_impl::TFileModel*>(FModel)->OnRename = nullptr;
}

void TFr_kv_LocalFileExplorer::showEvent(QShowEvent* event) {
  TFr_kv_TitledControl::showEvent(event);
  // Brings the buttons up to date at once instead of after the first tick.
  UpdateActions();
  FActionTimer->start();
}

void TFr_kv_LocalFileExplorer::hideEvent(QHideEvent* event) {
  FActionTimer->stop();
  TFr_kv_TitledControl::hideEvent(event);
}

// ---- properties --------------------------------------------------------------------------

void TFr_kv_LocalFileExplorer::SetCollection(TkvCalcCollection* collection) {
  if (collection == FCollection) return;
  // A collection already being destroyed counts as none: nothing may be opened into it.
  if (collection && collection->Destroying()) collection = nullptr;
  // The current calculation goes with the old collection, and is dropped while FCollection still
  // points there.
  SetCalculation(nullptr);
  // Otherwise the later end of the old collection would clear the new one.
  disconnect(FCollectionWatch);
  FCollection = collection;
  if (collection)
    FCollectionWatch = connect(collection, &QObject::destroyed, this, [this] {
      // The object is past use when destroyed arrives, so the pointer is only forgotten. The
      // calculation is dropped too, and the host hears of that through OnCalculationChanged.
      FCollection = nullptr;
      SetCalculation(nullptr);
    });
  UpdateActions();
}

void TFr_kv_LocalFileExplorer::SetCalculation(TkvCalculation* calculation) {
  // The host is not told again when the same calculation is set, for instance when its file is
  // selected once more.
  if (calculation == FCalculation) return;
  // Only the current calculation is watched; the end of a former one must not clear the field.
  disconnect(FCalculationWatch);
  FCalculation = calculation;
  // hosts hear of a closed calculation from the collection; this only forgets it
  if (calculation)
    FCalculationWatch = connect(calculation, &QObject::destroyed, this, [this] { FCalculation = nullptr; });
  // FCalculation and the actions are already up to date when the host's handler runs, so it may
  // read them or call back into the frame.
  UpdateActions();
  if (OnCalculationChanged) OnCalculationChanged(calculation);
}

void TFr_kv_LocalFileExplorer::SetFoldersOnly(bool value) {
  if (value == FFoldersOnly) return;
  FFoldersOnly = value;
  ApplyFilter();
}

void TFr_kv_LocalFileExplorer::ApplyFilter() {
  // AllDirs exempts folders from the name filters; with plain Dirs only folders named like
  // "*.krrtef" would be listed. Hidden is not asked for, so hidden entries stay out.
  QDir::Filters filter = QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives;
  if (!FFoldersOnly) filter |= QDir::Files;
  FModel->setFilter(filter);
}

void TFr_kv_LocalFileExplorer::SetRowHeight(int pixels) {
  // The view does not own its delegate, so the former one is deleted here. A delegate's height is
  // fixed when it is made, hence a new one for each change. The argument is in unscaled pixels.
  delete FRowDelegate;
  FRowDelegate = new TkvRowHeightDelegate(KvScaled(pixels, this), FTree);
  FTree->setItemDelegate(FRowDelegate);
}

QString TFr_kv_LocalFileExplorer::WorkFolder() {
  using namespace kv_fr_localfileexplorer_impl;
  const QString offline = OfflineWorkFolder();
  TkvAppParams* params = Params();
  // The configured folder counts only if it exists as a folder. Otherwise the offline folder is
  // used, and created if need be. A setting of "/home/u//calc" comes back as "/home/u/calc/".
  QString folder = params ? params->ReadString(kvsIniSectionFiles, kvsIniKeyFilesWorkPath, offline) : offline;
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
    folder = offline;
    QDir().mkpath(folder);
  }
  return WithTrailingSlash(QDir::cleanPath(folder));
}

// ---- navigation ------------------------------------------------------------------------

QString TFr_kv_LocalFileExplorer::GetPath() const {
  // An empty path means that no node is current; callers test for that.
  const QModelIndex index = FTree->currentIndex();
  return index.isValid() ? FModel->filePath(index) : QString();
}

void TFr_kv_LocalFileExplorer::SetPath(const QString& path) {
  // Before the start-up navigation has run, a call from the host marks the place as given, so the
  // stored path does not replace it.
  if (!FInitialized) FPlaceGiven = true;
  QString clean = path.isEmpty() ? path : QDir::cleanPath(path);
  // a tree of folders has no node for a file: its folder stands in
  if (FFoldersOnly && QFileInfo(clean).isFile()) clean = kv_fr_localfileexplorer_impl::FolderOf(clean);
  // Already there: nothing is reported, expanded or scrolled.
  if (clean == GetPath()) return;
  if (SelectPath(clean)) {
    // SelectPath opened only the parents; a folder selected this way is opened as well.
    const QModelIndex index = FTree->currentIndex();
    if (FModel->isDir(index)) FTree->expand(index);
  }
}

// Returns false, leaving the selection and FWantedPath alone, when the path is empty or the model
// has no node for it. Unlike SetPath it neither cleans the path nor opens the selected folder.
bool TFr_kv_LocalFileExplorer::SelectPath(const QString& path) {
  const QModelIndex index = path.isEmpty() ? QModelIndex() : FModel->index(path);
  if (!index.isValid()) return false;
  for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent()) FTree->expand(parent);
  // Set before the node is made current, since a listing still under way may drop that node and
  // DirectoryLoaded then needs the path.
  FWantedPath = path;
  // Setting the same index again would emit no currentChanged, so the selection is reported by
  // hand.
  if (FTree->currentIndex() == index) {
    SelectionChanged();
  } else {
    // Tells CurrentChanged that code made this change, so FWantedPath is kept and not taken for a
    // user's move.
    FSelecting = true;
    FTree->setCurrentIndex(index);  // reports through currentChanged
    FSelecting = false;
  }
  FTree->scrollTo(index);
  return true;
}

void TFr_kv_LocalFileExplorer::CurrentChanged() {
  // The selection model has moved to a neighbour of a removed node. Reporting that would open a
  // file nobody chose.
  if (FLosingCurrent && !FWantedPath.isEmpty()) return;  // put back once the folder is listed
  // From here on a listing must not pull the selection back to a path chosen earlier by code.
  if (!FSelecting && !FLosingCurrent) FWantedPath.clear();  // the user's choice
  SelectionChanged();
}

void TFr_kv_LocalFileExplorer::RowsRemoving(const QModelIndex& parent, int first, int last) {
  // The current node is lost also when a folder above it goes. With "/a/b/c.krrtef" current and
  // the row of "b" removed from "/a", the second step of the walk finds "b" in the range.
  for (QModelIndex each = FTree->currentIndex(); each.isValid(); each = each.parent())
    if (each.parent() == parent && each.row() >= first && each.row() <= last) {
      FLosingCurrent = true;
      return;
    }
}

void TFr_kv_LocalFileExplorer::DirectoryLoaded(const QString& folder) {
  // Only the listing of the folder that directly holds the wanted path can bring its node back;
  // others are ignored.
  if (FWantedPath.isEmpty() || kv_fr_localfileexplorer_impl::FolderOf(FWantedPath) != folder) return;
  // a listing begun before a file was made drops the node made for it: the file is selected
  // again; else the listing moved the rows and the selected one is shown again
  if (GetPath() != FWantedPath && QFileInfo::exists(FWantedPath)) {
    // Taken only if the path still exists on disk, so a deleted file is not asked for again.
    SelectPath(FWantedPath);
    return;
  }
  const QModelIndex index = FTree->currentIndex();
  if (index.isValid()) FTree->scrollTo(index);
}

QString TFr_kv_LocalFileExplorer::GetTargetFolder() const {
  using namespace kv_fr_localfileexplorer_impl;
  // A file stands for the folder that holds it, and no selection for the offline folder. The
  // result ends with a slash.
  const QString path = GetPath();
  if (path.isEmpty()) return OfflineWorkFolder();
  const QFileInfo info(path);
  if (info.isDir()) return WithTrailingSlash(path);
  return WithTrailingSlash(info.absolutePath());
}

void TFr_kv_LocalFileExplorer::SelectFile(const QString& fileName) {
  // Unlike SetPath, a name that is no existing file is silently ignored.
  if (fileName.isEmpty() || !QFileInfo(fileName).isFile()) return;
  const QString path = QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
  // A file just written may have no node yet, so its folder is refreshed before the selection.
  RefreshFolder(kv_fr_localfileexplorer_impl::FolderOf(path));
  SelectPath(path);
}

// Handles the present selection as if it had just changed, for example to open its file again.
void TFr_kv_LocalFileExplorer::Reselect() { SelectionChanged(); }

void TFr_kv_LocalFileExplorer::StartupNavigation() {
  using namespace kv_fr_localfileexplorer_impl;
  if (FInitialized) return;
  try {
    if (!FPlaceGiven) {
      TkvApplication* app = KvApplicationIfExists();
      QString path;
      // the file named on the command line is for the explorer that opens files
      if (app && FCollection) {
        // The name is taken once and cleared, so another explorer or a later start does not open
        // it again. A relative name is resolved against the launch folder, as the current folder
        // may be a different one.
        path = app->OfflineFile();
        app->SetOfflineFile(QString());
        if (!path.isEmpty() && QFileInfo(path).isRelative()) path = QDir(app->LaunchFolder()).absoluteFilePath(path);
      }
      if (path.isEmpty() || !QFileInfo(path).isFile()) {
        TkvAppParams* params = Params();
        // The last path stored by ProcessSelection, which may be a file or a folder; the work
        // folder if there is none.
        path = params ? params->ReadString(kvsIniSectionFiles, kvsIniKeyFilesPath, WorkFolder()) : WorkFolder();
      }
      // The stored path may have been deleted since.
      if (path.isEmpty() || !QFileInfo::exists(path)) {
        path = OfflineWorkFolder();
        QDir().mkpath(path);
      }
      SetPath(path);
    }
    // Makes sure the first selection is handled even if SetPath reported nothing. If SetPath has
    // already posted a call, the first to run clears the flag and the second does nothing.
    FSelectionPending = true;
    QMetaObject::invokeMethod(this, [this] { ProcessSelection(); }, Qt::QueuedConnection);
  } catch (const std::exception&) {
    // the frame opens somewhere in any case
  }
  // Set after a failure too. Until then ProcessSelection returns at once, so queued calls wait for
  // this point.
  FInitialized = true;
}

void TFr_kv_LocalFileExplorer::SelectionChanged() {
  // Several changes before the queued call runs give one call: with three of them, only the third
  // path is read and opened. Without a collection there is nothing to open into.
  if (!FCollection || FSelectionPending) return;
  PostSelection();
}

void TFr_kv_LocalFileExplorer::PostSelection() {
  FSelectionPending = true;
  // Queued, so that reading a file or showing a message does not happen inside the selection
  // model's signal.
  QMetaObject::invokeMethod(this, [this] { RunShowingErrors([this] { ProcessSelection(); }); }, Qt::QueuedConnection);
}

void TFr_kv_LocalFileExplorer::ProcessSelection() {
  // a file being read keeps the selection for afterwards
  if (!FInitialized || !FSelectionPending || FOpening) return;
  const QString path = GetPath();
  // the last path is the one of the explorer that opens files (not a dialog's)
  if (TkvAppParams* params = kv_fr_localfileexplorer_impl::Params(); params && FCollection)
    params->WriteString(kvsIniSectionFiles, kvsIniKeyFilesPath, path);
  // Lowered before the file is opened, so that a selection made during the read can raise it
  // again.
  FSelectionPending = false;
  if (!path.isEmpty() && QFileInfo(path).isFile()) {
    OpenFile(path);
    return;
  }
  // Reached for a folder or no selection; a file went to OpenFile above. A calculation not being
  // edited is let go but stays in the collection.
  if (!FCalculation || !FCalculation->Editing()) {
    SetCalculation(nullptr);
    return;
  }
  // the selection may not leave a calculation that is being edited
  const QString fileName = FCalculation->FileName();
  // Going back selects the file, whose calculation OpenFile finds already current. A calculation
  // without a file yet stays current while the tree stays on the folder.
  if (!fileName.isEmpty() && QFileInfo(fileName).isFile()) SetPath(fileName);
}

TkvCalculation* TFr_kv_LocalFileExplorer::FindLocalCalc(const QString& path) const {
  // file names compare exactly: two names that differ in case are two files here
  if (!FCollection || path.isEmpty()) return nullptr;
  const QString clean = QDir::cleanPath(path);
  // Calculations that are not local or have no file name yet are passed over, so they never match
  // a path.
  for (int i = 0; i < FCollection->Count(); ++i) {
    TkvCalculation* calculation = FCollection->Items(i);
    if (calculation->IsLocal() && !calculation->FileName().isEmpty() &&
        QDir::cleanPath(calculation->FileName()) == clean)
      return calculation;
  }
  return nullptr;
}

void TFr_kv_LocalFileExplorer::OpenFile(const QString& path) {
  using namespace kv_fr_localfileexplorer_impl;
  if (!FCollection) return;
  // A file already open is not read twice: its calculation, with any unsaved changes, becomes
  // current again.
  if (TkvCalculation* open = FindLocalCalc(path)) {
    SetCalculation(open);
    return;
  }
  // The former calculation is let go before the read, so after a failure none is current rather
  // than one that does not match the selection.
  SetCalculation(nullptr);
  if (!QFileInfo(path).isFile()) return;
  // files of this extension open no calculation
  if (path.endsWith(RomExtension, Qt::CaseInsensitive)) return KvTellFileNotOpened(path, kvsKindNotAvailable);
  TkvCalculation* calculation = nullptr;
  QString whyNot;
  // a selection made while the file was read is taken afterwards, however the read ended
  const auto later = qScopeGuard([this] {
    // Covers every way out below, exceptions included. FOpening is restored by the inner block
    // first, so the posted call finds it down.
    if (FSelectionPending) PostSelection();
  });
  {
    // Keeps ProcessSelection from starting a second read while the wait form handles events.
    const QScopedValueRollback<bool> opening(FOpening, true);
    try {
      const TkvCalcKind* kind = nullptr;
      {
        TkvCursorScope hourGlass;
        kind = KvCalcKindOfFile(path, &whyNot);
      }
      // No kind means the file is not opened and whyNot is shown below.
      if (kind) {
        calculation = MakeKvCalculation(kind->Code, FCollection);
        if (!calculation) return;
        ReadCalcFile(calculation, path);
        calculation->SetFileName(path);
      }
    } catch (const std::exception& e) {
      // The partly read calculation must not stay in the collection. The error goes on with the
      // file's path added.
      TkvCalculation::Free(calculation);
      throw Exception(Format(OpenError, {path, ExceptionMessage(e)}));
    }
  }
  if (!calculation) return KvTellFileNotOpened(path, whyNot);
  // Set only after the whole file is read, so hosts never get a half-read calculation from here.
  SetCalculation(calculation);
}

void TFr_kv_LocalFileExplorer::ReadCalcFile(TkvCalculation* calculation, const QString& path) {
  std::unique_ptr<TkvCalcFile> file(calculation->NewCalcFile());
  // Files below the limit are read on this thread under an hourglass; a wait form would only flash
  // by.
  if (QFileInfo(path).size() < WaitFormBytes) {
    TkvCursorScope hourGlass;
    file->LoadFromFile(path);
    return;
  }
  // The entries are read on the wait form's thread, the window alive and the bar moving;
  // the calculation's state and its editor change on this thread, before and after.
  Tj_f_load wait(this);
  wait.RememberPlacement = false;
  wait.setWindowTitle(kvsCalcLoading);
  // a read cannot be left half way: the form must not close before it ends
  wait.bb_no->setEnabled(false);
  // Starts below the range so that the first report, 0, is not taken for a repeat.
  int told = -1;  // the reading thread's own
  // Passes on only a changed step, however often the file reports. OnReadProgress is called from
  // the operation's thread, so a handler that touches widgets has to hand the value over to the
  // window's thread.
  const auto tell = [this, &wait, &told](int permille) {
    if (permille == told) return;
    told = permille;
    wait.SetProgress(ProgressSteps, permille);
    if (OnReadProgress) OnReadProgress(permille);
  };
  file->OnProgress = [&tell](uint64_t done, uint64_t total) {
    // An empty total gives 0 instead of a division by zero. With 1 byte of 4 done the value is a
    // quarter of ProgressSteps, rounded down.
    tell(total == 0 ? 0 : int(double(done) / double(total) * ProgressSteps));
  };
  // LoadFromFile passes its reading part to this function, which runs it as the wait form's
  // operation.
  file->LoadFromFile(path, [&wait, &tell](const std::function<void()>& read) {
    wait.ExecuteOperation(
        [&read, &tell](void*, TOperationThread*) {
          read();
          // entries a model does not read count as done
          tell(ProgressSteps);
        },
        nullptr);
  });
}

// ---- new calculations ------------------------------------------------------------------

TkvCalculation* TFr_kv_LocalFileExplorer::NewFieldModel(bool select, bool edit) {
  return NewLocalCalc(kv_fr_localfileexplorer_impl::FieldCode, select, edit);
}

TkvCalculation* TFr_kv_LocalFileExplorer::NewEteItModel(bool select, bool edit) {
  return NewLocalCalc(kv_fr_localfileexplorer_impl::EteItCode, select, edit);
}

TkvCalculation* TFr_kv_LocalFileExplorer::NewLocalCalc(int code, bool select, bool edit) {
  // Thrown to the caller; the menu handlers show it through RunShowingErrors.
  if (!FCollection) throw Exception(kv_fr_localfileexplorer_impl::NoCollection);
  TkvCalculation* calculation = MakeKvCalculation(code, FCollection);
  if (!calculation) return nullptr;  // a kind this build does not have
  // The folder of the selection, or the offline folder when nothing is selected.
  calculation->SetLocalFolder(GetTargetFolder());
  calculation->NewLocal();
  // Editing implies selecting, as the tool bar acts on the current calculation. With both false,
  // as in Paste, the current calculation is left alone.
  if (select || edit) SetCalculation(calculation);
  if (edit) calculation->BeginEdit();
  return calculation;
}

// ---- actions -------------------------------------------------------------------------------

void TFr_kv_LocalFileExplorer::UpdateAddMenu() {
  using namespace kv_fr_localfileexplorer_impl;
  // Only kinds this build has are offered.
  ActAddFieldModel->setVisible(FindKvCalcKind(FieldCode) != nullptr);
  ActAddEteItModel->setVisible(FindKvCalcKind(EteItCode) != nullptr);
}

// Called on every tick as well as after changes made here, since the clipboard and the
// calculation's state can change without a signal to this frame.
void TFr_kv_LocalFileExplorer::UpdateActions() {
  const bool current = FCalculation != nullptr;
  ActEditCalc->setEnabled(current && FCalculation->CanBeginEdit());
  ActCopy->setEnabled(current);
  ActCut->setEnabled(current);
  ActDelete->setEnabled(current);
  TkvCalcClipBoard* clipboard = KvCalcClipBoardIfAny();
  // The clipboard or its content may be missing; both count as nothing to paste.
  TkvCalculation* held = clipboard ? clipboard->Calculation() : nullptr;
  ActPaste->setEnabled(FCollection && held && held->HasData());
  UpdateAddMenu();
}

void TFr_kv_LocalFileExplorer::EditCalc() {
  // Tested again, because the action's state may be up to one timer period old.
  if (FCalculation && FCalculation->CanBeginEdit()) FCalculation->BeginEdit();
}

// Cutting moves nothing yet: the source and its file go only after Paste has written and opened
// the copy.
void TFr_kv_LocalFileExplorer::CopyCalc(bool cut) {
  if (!FCalculation) return;
  if (cut)
    KvCalcClipBoard()->Cut(FCalculation);
  else
    KvCalcClipBoard()->Copy(FCalculation);
  UpdateActions();
}

// Writes the clipboard's calculation to a new file in a folder the user picks, opens that file as
// a separate calculation and selects it. After a cut the source is then closed and its local file
// deleted.
void TFr_kv_LocalFileExplorer::Paste() {
  using namespace kv_fr_localfileexplorer_impl;
  TkvCalcClipBoard* clipboard = KvCalcClipBoardIfAny();
  TkvCalculation* source = clipboard ? clipboard->Calculation() : nullptr;
  if (!FCollection || !source || !source->HasData()) return;
  const bool cut = clipboard->IsCut();

  TkvSaveAsRequest request;
  // The dialog asks only for a folder on this computer, starting from the present selection.
  request.FoldersOnly = true;
  request.ServerTabVisible = false;
  request.LocalTabVisible = true;
  request.ActiveSource = kvSourceLocal;
  request.LocalPath = GetPath();
  TkvSaveAsDestination destination;
  if (!ChooseSaveAsDestination(this, request, destination) || destination.Source != kvSourceLocal ||
      destination.LocalFolder.isEmpty())
    return;
  SetPath(destination.LocalFolder);
  // the chosen folder, not whatever the tree managed to select
  const QString folder = WithTrailingSlash(QDir::cleanPath(destination.LocalFolder));

  TkvCursorScope hourGlass;
  // If this still yields "..a", the loop below makes it "__a".
  QString base = ToValidFileName(source->Name());
  // a leading dot hides a file here, and the tree lists no hidden files
  for (qsizetype i = 0; i < base.size() && base[i] == QLatin1Char('.'); ++i) base[i] = QLatin1Char('_');
  // A calculation without a usable name still gets a file name.
  if (base.isEmpty()) base = DefaultBaseName;
  TkvCalcTypeInfo info;
  source->GetFileType(info);
  QString target = folder + base + CopyMark + QLatin1Char(')') + info.Extension;
  // Never overwrites: for base "A" the names tried are "A(Копия)", "A(Копия 1)", "A(Копия 2)" and
  // so on, up to the first free one.
  for (int n = 1; QFileInfo::exists(target); ++n)
    target = folder + base + CopyMark + QLatin1Char(' ') + QString::number(n) + QLatin1Char(')') + info.Extension;

  // Writing a copy must not change whether the source itself counts as new, so the flag is put
  // back afterwards.
  const bool wasNew = source->IsNew();
  source->SaveToFile(target, false);
  source->SetIsNew(wasNew);

  const TkvCalcKind* kind = FindKvCalcKind(info.Code);
  // The file is written, but without a kind to open it there is no copy to select, and a cut
  // leaves its source in place.
  if (!kind || kind->FileTypeText.isEmpty()) return;
  TkvCalculation* copy = NewLocalCalc(info.Code, false, false);
  if (!copy) return;
  try {
    copy->LoadFromFile(target);
    // With the name set, the selection below finds this copy through FindLocalCalc and does not
    // read the file a second time.
    copy->SetFileName(target);
    copy->SetIsNew(false);
  } catch (...) {
    // The written file stays; only the calculation that failed to load is removed, and the source
    // is untouched.
    TkvCalculation::Free(copy);
    throw;
  }
  SelectFile(target);
  if (!cut) return;

  // the copy is written and open: only now the source goes
  const QString sourceFile = source->IsLocal() ? source->FileName() : QString();
  // Hosts are told to let go before the object is freed.
  if (source == FCalculation) SetCalculation(nullptr);
  TkvCalculation::Free(source);
  // Nothing to delete for a source that is not local or was never saved; nor may the file just
  // written be removed.
  if (sourceFile.isEmpty() || !QFileInfo(sourceFile).isFile() || QDir::cleanPath(sourceFile) == QDir::cleanPath(target))
    return;
  QFile file(sourceFile);
  // On failure both files remain, though the source calculation is already closed.
  if (!file.remove()) throw Exception(file.errorString());
  RefreshFolder(FolderOf(sourceFile));
}

void TFr_kv_LocalFileExplorer::Refresh() {
  if (!FTree->currentIndex().isValid()) return;
  // every listed folder, from the top
  std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
    if (!FModel->isDir(parent)) return;
    // Refreshed before its rows are walked, so that the loop sees the rows as they are now.
    RefreshFolder(FModel->filePath(parent));
    // A collapsed folder is refreshed itself, but its subfolders are not visited.
    if (parent.isValid() && !FTree->isExpanded(parent)) return;
    for (int row = 0; row < FModel->rowCount(parent); ++row) walk(FModel->index(row, 0, parent));
  };
  for (int row = 0; row < FModel->rowCount(); ++row) walk(FModel->index(row, 0));
}

// Brings the model in line with the disk at once, without waiting for its own watcher: first
// entries that are gone are dropped, then new ones get nodes.
void TFr_kv_LocalFileExplorer::RefreshFolder(const QString& folder) {
  const QDir dir(folder);
  if (!dir.exists()) return;
  const QModelIndex index = FModel->index(folder);
  if (!index.isValid()) return;
  // the model's own reaction to a changed folder: drops the nodes of entries gone
  const QStringList present = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  // A slot called by name, so the argument types must match its signature. The list includes
  // hidden and system entries, since whatever is missing from it is dropped. The direct call
  // finishes before new entries are added below.
  QMetaObject::invokeMethod(FModel, "_q_directoryChanged", Qt::DirectConnection, Q_ARG(QString, folder),
                            Q_ARG(QStringList, present));
  // A folder not listed yet needs nothing: its entries are read when it is first opened.
  if (!FModel->canFetchMore(index)) {
    // asking for a path makes the node of an entry the model has not seen yet
    QDir::Filters filter = QDir::AllDirs | QDir::NoDotAndDotDot;
    // The same choice as in ApplyFilter, so that no nodes are requested for files a folders-only
    // tree does not show.
    if (!FFoldersOnly) filter |= QDir::Files;
    QDir listed(folder);
    listed.setNameFilters(FModel->nameFilters());
    for (const QFileInfo& entry : listed.entryInfoList(filter)) FModel->index(entry.absoluteFilePath());
  }
}

void TFr_kv_LocalFileExplorer::DeleteCalc() {
  using namespace kv_fr_localfileexplorer_impl;
  TkvCalculation* calculation = FCalculation;
  if (!calculation) return;
  // the current calculation's own file, which the selection normally shows
  QString path = GetPath();
  // While a calculation is being edited the tree can stand on a folder, or on another
  // calculation's file. Then the calculation's own file is the one to delete.
  if (!QFileInfo(path).isFile() || (!calculation->FileName().isEmpty() && FindLocalCalc(path) != calculation))
    path = calculation->FileName();
  // A calculation that was never saved has no file: nothing is asked and it stays open.
  if (path.isEmpty() || !QFileInfo(path).isFile()) return;
  if (!QuestionYesNo(Format(AskDelete, {path}))) return;
  const QString folder = FolderOf(path);
  // The selection moves to the folder first. Otherwise the removal of the node would move it to a
  // neighbouring file, which would then be opened.
  SelectPath(folder);
  QFile file(path);
  // Thrown before the calculation is closed, so it stays open and current as long as its file
  // exists.
  if (!file.remove()) throw Exception(file.errorString());
  // Let go first, so that hosts drop the pointer before the object is freed.
  SetCalculation(nullptr);
  TkvCalculation::Free(calculation);
  RefreshFolder(folder);
}

// ---- rename -------------------------------------------------------------------------------

bool TFr_kv_LocalFileExplorer::RenameItem(const QModelIndex& index, const QString& typedName) {
  using namespace kv_fr_localfileexplorer_impl;
  // Runs inside the model's setData: the result tells the view whether the edit was accepted.
  const QString oldName = FModel->fileName(index);
  if (typedName.isEmpty()) return false;
  const bool folder = FModel->isDir(index);
  const QString newName = folder ? typedName : WithListedExtension(typedName, oldName);
  // Compared after the extension is added: typing "a" for "a.krrtef" changes nothing and asks
  // nothing.
  if (newName == oldName) return true;
  if (!QuestionYesNo(Format(folder ? AskRenameFolder : AskRenameFile, {oldName, newName}))) return false;
  // Read before the rename, after which the index gives the new path.
  const QString oldPath = FModel->filePath(index);
  const QString parentFolder = FolderOf(oldPath);
  const bool renamed = static_cast<TFileModel*>(FModel)->Rename(index, newName);
  // Open calculations must follow at once, or the next selection would not find them by path and
  // would read the file again.
  if (renamed)
    MoveCalcPaths(oldPath, parentFolder + QLatin1Char('/') + newName);
  else
    ShowErrorList(Format(RenameFailed, {oldName, newName}));
  // Posted rather than done here, because a refresh may drop nodes while the tree's editor is
  // still finishing with this index. After a failure the old path is selected.
  PostRefresh(parentFolder, renamed ? parentFolder + QLatin1Char('/') + newName : oldPath);
  return renamed;
}

void TFr_kv_LocalFileExplorer::MoveCalcPaths(const QString& oldPath, const QString& newPath) {
  if (!FCollection) return;
  const QString oldClean = QDir::cleanPath(oldPath);
  // The slash keeps a folder "/w/a" from matching "/w/ab/x.krrtef".
  const QString oldPrefix = oldClean + QLatin1Char('/');
  // Covers the renamed item and everything below it. For "/w/a" renamed to "/w/b", the path
  // "/w/a/x.krrtef" keeps its part from position 4, "/x.krrtef", and becomes "/w/b/x.krrtef".
  // Returns false for paths elsewhere.
  auto moved = [&](const QString& path, QString& result) {
    const QString clean = QDir::cleanPath(path);
    if (clean == oldClean)
      result = newPath;
    else if (clean.startsWith(oldPrefix))
      result = newPath + clean.mid(oldClean.size());
    else
      return false;
    return true;
  };
  // Goes through the whole collection, as a renamed folder may hold several open files.
  for (int i = 0; i < FCollection->Count(); ++i) {
    TkvCalculation* calculation = FCollection->Items(i);
    QString path;
    if (!calculation->FileName().isEmpty() && moved(calculation->FileName(), path)) calculation->SetFileName(path);
    // The folder is checked on its own: a calculation not saved yet has no file name but may still
    // belong under the renamed folder.
    if (!calculation->LocalFolder().isEmpty() && moved(calculation->LocalFolder(), path))
      calculation->SetLocalFolder(path);
  }
}

void TFr_kv_LocalFileExplorer::PostRefresh(const QString& folder, const QString& select) {
  // Holds one request; a later one replaces it before it is processed.
  FPendingFolder = folder;
  FPendingSelect = select;
  QMetaObject::invokeMethod(this, [this] { ProcessRefresh(); }, Qt::QueuedConnection);
}

void TFr_kv_LocalFileExplorer::ProcessRefresh() {
  // Taken and cleared in one step, so a second queued call finds an empty folder and returns.
  const QString folder = std::exchange(FPendingFolder, QString());
  const QString select = std::exchange(FPendingSelect, QString());
  if (folder.isEmpty()) return;
  RefreshFolder(folder);
  // the renamed item stays selected (its calculation stays current)
  if (!select.isEmpty() && select != GetPath()) SelectPath(select);
}

// The tab widget takes over the page, and the page owns the explorer, so the caller deletes
// neither. The explorer comes back through the reference, the page as the result.
QWidget* AddKvLocalFilesTab(QTabWidget* tabs, TFr_kv_LocalFileExplorer*& explorer) {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabLocalFiles"));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  explorer = new TFr_kv_LocalFileExplorer(page);
  layout->addWidget(explorer);
  tabs->addTab(page, QStringLiteral("Мой компьютер"));
  return page;
}
