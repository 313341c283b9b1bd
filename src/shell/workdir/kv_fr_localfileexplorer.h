#pragma once
// The local file system as a tree that lists folders and the calculation files of the
// file-based models; opens the selected file as a calculation of the application's
// collection and reports it to its host, which shows the editor.

#include <QMetaObject>
#include <QString>
#include <QStyledItemDelegate>

#include <functional>

#include "ui/kv_fr_titled.h"

class QAction;
class QFileSystemModel;
class QMenu;
class QModelIndex;
class QTimer;
class QToolButton;
class QTabWidget;
class QTreeView;
class TkvCalcCollection;
class TkvCalculation;

// Rows of one fixed height (the trees of the explorers).
class TkvRowHeightDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  TkvRowHeightDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), FHeight(height) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
  int FHeight;
};

class TFr_kv_LocalFileExplorer : public TFr_kv_TitledControl {
  Q_OBJECT
public:
  explicit TFr_kv_LocalFileExplorer(QWidget* parent = nullptr);
  ~TFr_kv_LocalFileExplorer() override;

  TkvCalcCollection* Collection() const { return FCollection; }
  void SetCollection(TkvCalcCollection* collection);
  TkvCalculation* Calculation() const { return FCalculation; }
  void SetCalculation(TkvCalculation* calculation);
  // Called whenever Calculation changes (with the new one or none).
  std::function<void(TkvCalculation* calculation)> OnCalculationChanged;

  bool FoldersOnly() const { return FFoldersOnly; }
  void SetFoldersOnly(bool value);

  // The selected folder or file, empty when none.
  QString GetPath() const;
  // Selects the path once its folder has been listed; reports the change and expands the
  // selected node one level.
  void SetPath(const QString& path);
  // The selected folder (a file's folder), else the offline work folder; ends with "/".
  QString GetTargetFolder() const;
  void SelectFile(const QString& fileName);
  void Reselect();
  TkvCalculation* NewFieldModel(bool select, bool edit);
  TkvCalculation* NewEteItModel(bool select, bool edit);

  QTreeView* Tree() const { return FTree; }
  QFileSystemModel* Model() const { return FModel; }
  bool Initialized() const { return FInitialized; }
  // The work folder: ini "Files"/"WorkPath" when it exists, else the offline work folder
  // (made when missing); ends with "/".
  static QString WorkFolder();
  // Fixes the tree's row height (pixels, scaled).
  void SetRowHeight(int pixels);
  // Sets the actions' enabled states (also done every few hundred ms while shown).
  void UpdateActions();

  // A file of this size or more (a drawing of a couple of thousand rooms) is read under the
  // wait form, which shows how far the read has come while the windows stay alive; a
  // smaller one is read before the form would be seen.
  static constexpr qint64 DefaultWaitFormBytes = qint64(128) << 10;
  qint64 WaitFormBytes = DefaultWaitFormBytes;
  // The wait form's bar runs to this.
  static constexpr int ProgressSteps = 1000;
  // Told each new position of the bar, on the reading thread.
  std::function<void(int position)> OnReadProgress;

  // Tool bar and actions (named after the frame's own).
  QWidget* ToolBarPanel = nullptr;
  QToolButton* BtnAddCalc = nullptr;
  QMenu* AddFileMenu = nullptr;
  QAction* ActAddFieldModel = nullptr;
  QAction* ActAddEteItModel = nullptr;
  QAction* ActEditCalc = nullptr;
  QAction* ActGotoHome = nullptr;
  QAction* ActCopy = nullptr;
  QAction* ActCut = nullptr;
  QAction* ActPaste = nullptr;
  QAction* ActRefresh = nullptr;
  QAction* ActDelete = nullptr;

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  // ---- the implementation's own members below ----
  TkvCalcCollection* FCollection = nullptr;
  TkvCalculation* FCalculation = nullptr;
  bool FFoldersOnly = false;
  bool FInitialized = false;
  bool FSelectionPending = false;
  // A place was set before the start-up navigation: it keeps it.
  bool FPlaceGiven = false;
  QTreeView* FTree = nullptr;
  QFileSystemModel* FModel = nullptr;
  QTimer* FActionTimer = nullptr;
  TkvRowHeightDelegate* FRowDelegate = nullptr;
  // The path selected by the frame, selected again once its folder is listed; a choice of
  // the user forgets it.
  QString FWantedPath;
  bool FSelecting = false;
  // A file is being read (the wait form's loop may deliver a selection meanwhile).
  bool FOpening = false;
  // The current node is being removed from the model.
  bool FLosingCurrent = false;
  // The folder whose listing is refreshed by the posted refresh, and the item to select.
  QString FPendingFolder;
  QString FPendingSelect;
  QMetaObject::Connection FCollectionWatch;
  QMetaObject::Connection FCalculationWatch;

  void ApplyFilter();
  void StartupNavigation();
  void CurrentChanged();
  void RowsRemoving(const QModelIndex& parent, int first, int last);
  void SelectionChanged();
  void PostSelection();
  void ProcessSelection();
  void PostRefresh(const QString& folder, const QString& select);
  void ProcessRefresh();
  // Selects the path's node; false when there is none.
  bool SelectPath(const QString& path);
  void DirectoryLoaded(const QString& folder);
  // Drops the nodes of entries gone from the folder and adds the listed ones that appeared.
  void RefreshFolder(const QString& folder);
  void OpenFile(const QString& path);
  // Reads the file into the new calculation, a large one under the wait form.
  void ReadCalcFile(TkvCalculation* calculation, const QString& path);
  TkvCalculation* FindLocalCalc(const QString& path) const;
  TkvCalculation* NewLocalCalc(int code, bool select, bool edit);
  void UpdateAddMenu();
  void EditCalc();
  void CopyCalc(bool cut);
  void Paste();
  void Refresh();
  void DeleteCalc();
  // A file typed without a listed extension keeps its old one.
  bool RenameItem(const QModelIndex& index, const QString& typedName);
  // Calculations with a file or local folder at or under oldPath follow it to newPath.
  void MoveCalcPaths(const QString& oldPath, const QString& newPath);
};

// Adds the page "Мой компьютер" holding a new local explorer that fills it; returns the page.
QWidget* AddKvLocalFilesTab(QTabWidget* tabs, TFr_kv_LocalFileExplorer*& explorer);
