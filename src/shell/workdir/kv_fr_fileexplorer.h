#pragma once
// A place for a calculation file: a folder or file of the user's server tree, drawn from
// the server file table and redrawn whenever the table reports a change, or a folder or
// file on this computer (the local file explorer).

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include "db/kv_dbfiletable.h"

class QAction;
class QLabel;
class QPushButton;
class QTabWidget;
class QTreeView;
class TFr_kv_LocalFileExplorer;
class TFr_kv_TitledControl;

// The service's site name (the main window shows the same).
inline const QString kvsFileExplorerSiteName = QStringLiteral("vuveduv.ru");

namespace kv_fr_fileexplorer_impl {
class TDBFileModel;
}

class TFr_kv_FileExplorer : public QWidget, public IkvDBFileTableNotification {
  Q_OBJECT
public:
  explicit TFr_kv_FileExplorer(QWidget* parent = nullptr);
  // Detaches from the table.
  ~TFr_kv_FileExplorer() override;

  QTabWidget* Tabs = nullptr;
  QWidget* TabLocalFiles = nullptr;
  TFr_kv_LocalFileExplorer* LocalFiles = nullptr;
  QWidget* TabDBFiles = nullptr;
  QWidget* ToolBarPanel = nullptr;
  TFr_kv_TitledControl* FilesControl = nullptr;
  QTreeView* DBFileTree = nullptr;
  QWidget* ConnectPanel = nullptr;
  QLabel* Label1 = nullptr;
  QPushButton* ConnectButton = nullptr;

  // Without handlers: hosts give them theirs.
  QAction* ActDBAddFile = nullptr;
  QAction* ActDBFileEdit = nullptr;
  QAction* ActDBDeleteFile = nullptr;
  QAction* ActDBFileCopy = nullptr;
  QAction* ActDBFileCut = nullptr;
  QAction* ActDBFilePaste = nullptr;
  QAction* ActDBFileReload = nullptr;
  QAction* ActDBFileShare = nullptr;

  // The selection of the server tree changed (to the file given, or none).
  std::function<void(TkvDBFile* file)> OnChange;

  TkvDBFileTable* Table() const { return FTable; }
  void SetTable(TkvDBFileTable* table);
  bool FoldersOnly() const { return FFoldersOnly; }
  void SetFoldersOnly(bool value);
  void SetServerTabVisible(bool value);
  void SetLocalTabVisible(bool value);
  // kvSourceLocal (1) when the local tab is active, else kvSourceServer (2).
  int GetActiveSource() const;
  // Activates the source's tab when it is visible.
  void SetActiveSource(int source);

  TkvDBFile* GetSelectedFile() const;
  QString GetSelectedId() const;
  // The selected folder, else the selected file's nearest folder; null when none.
  TkvDBFile* GetSelectedFolder() const;
  void SelectFile(TkvDBFile* file);
  void SelectById(const QString& id);

  void TableNotify(TkvDBFileTable* table, int code);
  void Notify(TkvDBFileTable* table, int reserved, int kind) override;
  virtual void UpdateConnectState();
  void ConnectButtonClick();

protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  TkvDBFileTable* FTable = nullptr;
  bool FFoldersOnly = false;
  bool FDestroying = false;
  kv_fr_fileexplorer_impl::TDBFileModel* FModel = nullptr;

  void Rebuild();
  void CenterConnectPanel();
};
