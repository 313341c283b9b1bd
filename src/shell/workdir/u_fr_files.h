#pragma once
// The working directory: the local calculation files and the user's server tree of folders
// and calculation files on the left, the information about the selected file or the editor
// of the selected calculation on the right. Creating, opening and editing live here too.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

#include "db/kv_dbfiletable.h"

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QModelIndex;
class QTreeView;
class TFr_kv_Edit;
class TFr_kv_LocalFileExplorer;
class TFr_kv_TitledControl;
class TkvCalcCollection;
class TkvCalculation;
class TkvCaptionPanel;
class TkvDBFilesSeachHandler;
class Tfr_folder_;
class Tfr_kv_Search;
class IkvLegacyCalcEditor;
class IkvLegacyCalcFrame;
class IkvLegacyCalcPool;

class Tfr_files_ : public QWidget {
  Q_OBJECT
  // The main window keeps the selection in the tabs file.
  Q_PROPERTY(QString SelectedId READ SelectedId)
public:
  explicit Tfr_files_(QWidget* parent = nullptr);
  ~Tfr_files_() override;

  // The file types the tree asks for.
  static inline const QString FileTypeFilter = QStringLiteral("0,1,2,3,4,5,6,7,8,9,10,11,14,15");

  // ---- layout ----
  QWidget* p_write = nullptr;
  QWidget* p_read = nullptr;
  QSplitter* Splitter1 = nullptr;
  QTabWidget* Tabs = nullptr;
  QWidget* TabLocalFiles = nullptr;
  QWidget* TabDBFiles = nullptr;
  TFr_kv_LocalFileExplorer* LocalFiles = nullptr;
  QToolBar* ToolBar = nullptr;
  QToolButton* BtnAddCalc = nullptr;
  TFr_kv_TitledControl* FilesControl = nullptr;
  QTreeView* DBFiles = nullptr;  // over the file list itself (TkvDBFilesModel)
  QWidget* ConnectPanel = nullptr;
  QLabel* Label1 = nullptr;
  QPushButton* ConnectButton = nullptr;
  Tfr_kv_Search* DBSearch = nullptr;
  TkvCaptionPanel* p_calc = nullptr;
  QWidget* PanelFileInfo = nullptr;
  QLabel* LabelFileInfo = nullptr;
  TFr_kv_Edit* FileInfoName = nullptr;
  TFr_kv_Edit* FileInfoPath = nullptr;
  TFr_kv_Edit* FileInfoStatusText = nullptr;
  QWidget* PanelFileTools = nullptr;
  QWidget* PanelOpenFile = nullptr;
  QLabel* LabelOpenFile = nullptr;
  QPushButton* BtnOpenCurrentFile = nullptr;
  // Shown instead of the open button for a kind this build cannot open.
  QLabel* LabelNotAvailable = nullptr;
  QMenu* pm_insert = nullptr;
  QMenu* PopupMenuDBTreeView = nullptr;
  QTimer* TimerShowFile = nullptr;

  QAction* ActDBAddFile = nullptr;
  QAction* ActDBFileEdit = nullptr;
  QAction* ActDBDeleteFile = nullptr;
  QAction* ActDBFileCopy = nullptr;
  QAction* ActDBFileCut = nullptr;
  QAction* ActDBFilePaste = nullptr;
  QAction* ActDBFileReload = nullptr;
  QAction* ActDBFileShare = nullptr;
  QAction* ActCopyFileInfo = nullptr;
  QAction* ActSearch = nullptr;

  // Insert menu items, by file type code; n_calc_pol_model is the stored hidden twin.
  QAction* n_folder = nullptr;
  QAction* n_calc_pol_model = nullptr;
  QAction* MenuCreateFromFile = nullptr;
  QAction* InsertItem(int code) const { return FInsertItems.value(code); }

  // ---- state ----
  TkvDBFileTable* FileTable = nullptr;
  TkvCalcCollection* Calculations = nullptr;
  QWidget* ShownControl = nullptr;
  TkvCalculation* CurrentCalc = nullptr;
  TkvCalculation* ShownCalc = nullptr;
  bool TabsCollapsed = false;
  int SavedTabsWidth = 0;
  QStringList NewCalcStamps;
  QWidget* MainForm = nullptr;
  Tfr_folder_* FolderEditor = nullptr;
  // The pending file reference of a later paste.
  QString PendingId, PendingName, PendingCluster;
  int PendingType = -1;
  bool PendingCut = false;
  // In-place renaming is allowed only on a writable selection.
  bool DBFilesReadOnly = true;

  // ---- used by the main window and the file operations ----
  void UpdateConnectionState();
  QString SelectedId() const;
  TkvDBFile* SelectedFile() const;
  TkvDBFile* GetFile(const QModelIndex& node) const;
  // The node of a file; invalid when it has none.
  QModelIndex NodeOf(const TkvDBFile* file) const;
  class TkvDBFilesModel* FilesModel() const { return FModel; }
  TkvDBFile* SelectedFolder() const;
  QString SelectedPath() const;
  void SelectFile(TkvDBFile* file);
  void SelectById(const QString& id);
  void Reload();
  // Takes the id by value: a caller's id often lives in a file the reload frees.
  void ReloadAndSelect(QString id);
  void ShowControl(QWidget* control, bool editing);
  void ShowCalculation(TkvCalculation* calculation);
  void SetCurrentCalc(TkvCalculation* calculation);
  void UpdateFileInfo();
  void UpdateInsertMenu();
  // Enables the actions for the present state (the original polled them at idle).
  void UpdateActions();
  bool ServerTabActive() const;

  // ---- opening and editing ----
  void ShowFile(const QModelIndex& node, bool onlyIfOpen);
  void OpenEditor();
  bool CanEditSelected() const;
  void DBFileTreeViewDblClick();
  void BtnOpenCurrentFileClick();
  void CalcSaved(const QString& id);
  void LegacyEditorDone(int code, IkvLegacyCalcFrame* sender);
  void FolderEditorDone(Tfr_folder_* sender);

  // ---- creating ----
  bool CanAddFile() const;
  void NewFolder();
  void NewLegacyCalc(int code);
  // A newer kind's calculation in the selected folder; empty path: a new one, else read from
  // the local file. Null when nothing was made.
  TkvCalculation* NewCalc(int code, const QString& path);
  void MenuCreateFromFileClick();
  void CreateFromFile(const QString& path);
  // The open-file question of MenuCreateFromFileClick (folder, proposed name, filter) -> the
  // chosen path; tests replace it.
  static inline std::function<QString(QWidget*, const QString&, const QString&, const QString&)> OnAskOpenFile;

  // ---- file operations ----
  struct TkvFileCopyData {
    int FileType = -1;
    QString ID, Name, Cluster, VersionId;
  };
  void ActDBDeleteFileExecute();
  // The selected items that go (a folder takes what it holds along); false when the user
  // says no or nothing can go.
  bool ConfirmDelete(std::vector<TkvDBFile*>& list);
  void ActDBFileCopyExecute();
  void ActDBFileCutExecute();
  void ActDBFilePasteExecute();
  void PasteReference(TkvDBFile* folder, TkvFileCopyData data, bool cut);
  bool CopyOnClient(TkvDBFile* source, TkvDBFile* folder, const TkvFileCopyData& data);
  void CopyLoaded(TkvCalculation* calculation, const QString& name, const QString& parentId);
  void ActDBFileShareExecute();
  void ActCopyFileInfoExecute();
  // The selected files, in selection order.
  std::vector<TkvDBFile*> SelectedFiles() const;
  // Drag and drop onto a node (the events call these).
  bool CanStartDrag() const;
  bool CanDropOn(const QModelIndex& target) const;
  void DropOn(const QModelIndex& target);
  // In-place rename of the selected node to the text.
  void DBFileTreeViewEdited(const QModelIndex& node, const QString& text);
  // The sharing dialog (frame, file id) -> the chosen file's index in the file list or -1,
  // and whether sharing changed; the shell installs it.
  static inline std::function<void(Tfr_files_* frame, const QString& id, int& chosen, bool& changed)> OnShareFile;

  // ---- events ----
  void DBFileTreeViewChange();
  void TimerShowFileTimer();
  void TabsChange();
  void CalcShowRequest(TkvCalculation* calculation);
  void CalcNotify(TkvCalculation* calculation, int code, void* data);
  void LocalCalcChanged(TkvCalculation* calculation);
  void ConnectButtonClick();
  void DBFilesResize();
  void i_Splitter1Click();
  void Splitter1Moved();

  // The legacy editors and pools made at construction for the registered kinds.
  IkvLegacyCalcEditor* LegacyEditor(int code) const;
  IkvLegacyCalcPool* LegacyPool(int code) const;

protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void BuildLayout();
  void BuildActions();
  void BuildInsertMenu();
  void MakeLegacyKinds();
  void RebuildTree();
  void ClearNodes();
  void RestoreOpenedTab();
  void UpdateItemHeights();
  void Unbind();
  void HideLegacyViewersExcept(IkvLegacyCalcPool* keep);
  void ShowWritePanel(QWidget* editor);
  void ReturnFromWritePanel(QWidget* editor);
  void DBFileTreeViewMouseDown(const QPoint& pos);
  static QStringList StampsOf(const TkvDBFile* file);

  class TFileTableLink;
  std::unique_ptr<TFileTableLink> FTableLink;
  class TkvDBFilesModel* FModel = nullptr;
  QHash<int, QAction*> FInsertItems;
  struct TLegacyKind {
    int Code = -1;
    IkvLegacyCalcEditor* Editor = nullptr;
    IkvLegacyCalcPool* Pool = nullptr;
  };
  std::vector<TLegacyKind> FLegacy;
  TkvDBFilesSeachHandler* FSearchHandler = nullptr;
  class TkvSplitterButton* FSplitterButton = nullptr;
  bool FDestroying = false;
  bool FBuilding = true;
};
