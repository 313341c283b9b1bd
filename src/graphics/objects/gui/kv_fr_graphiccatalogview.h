#pragma once
// The graphic catalogue browser: the interface chooser, the label tree, the files under
// the chosen label, the labels of the chosen file and a read-only preview of its drawing.
// A user with "FF_CGE_EDIT" edits (chooser, file labels, editing buttons and the pseudo
// nodes "Показать всё" and "Без метки"); everybody else browses. On a main-window tab and
// inside the map view's add-from-catalogue dialog.

#include <QWidget>

#include <functional>
#include <vector>

#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_fr_tree.h"

class QSplitter;
class TFr_kv_DBComboBox;
class TkvCgeLabel;
class TkvCgeLabelLink;
class TkvGraphicFile;
class TkvMap;
class Tfr_kv_MapView;

class TFr_kv_GraphicCatalogTree : public TFr_kv_DBTreeControl {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_GraphicCatalogTree(QWidget* parent = nullptr);
  TkvCgeLabelLink* GetSelectedLink() const;
  TkvCgeLabel* GetSelectedLabel() const;
};

class TFr_kv_CgeLabelTableView : public TFr_kv_DataBaseTableView {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_CgeLabelTableView(QWidget* parent = nullptr);
  // Sort (empty when none), name.
  void LoadItemData(TkvDBItem* item, TGridItemStrings* cells) override;
};

class TFr_kv_GraphicCatalogFileTableView : public TFr_kv_DataBaseTableView {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_GraphicCatalogFileTableView(QWidget* parent = nullptr);
  // Name, description.
  void LoadItemData(TkvDBItem* item, TGridItemStrings* cells) override;
};

class TFr_kv_GraphicCatalogView : public QWidget {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_GraphicCatalogView(QWidget* parent = nullptr);
  ~TFr_kv_GraphicCatalogView() override;

  TFr_kv_DBComboBox* Interfaces = nullptr;
  QWidget* LeftPanel = nullptr;
  TFr_kv_GraphicCatalogTree* CatalogTree = nullptr;
  QWidget* FilesPanel = nullptr;
  TFr_kv_GraphicCatalogFileTableView* FileTable = nullptr;
  TFr_kv_DataBaseTableView* FileLabels = nullptr;
  Tfr_kv_MapView* Preview = nullptr;
  TkvMap* PreviewMap() const { return FPreviewMap; }

  // Binds the browser to the catalogue, loads it once per run (a failure reaches the
  // caller) and applies the user's mode.
  void Open();
  bool EditMode() const { return FEditMode; }
  TkvGraphicFile* GetSelectedFile() const;

private:
  void InterfaceChosen();
  void NodeChosen();
  void FileChosen();
  void FilterFile(TkvDBItem* item, bool& accept);
  void FileAdding(TkvDBItem* item, bool& cancel);
  void FileDoubleClicked(TkvDBItem* item);
  void FileLinkAdding(TkvDBItem* item, bool& cancel);
  void FilterFileLink(TkvDBItem* item, bool& accept);
  void TreeNodeAdding(TkvDBItem* item, bool& cancel);

  // Puts the chained link events back: the frames outlive this object's members.
  std::vector<std::function<void()>> FRestore;
  TkvMap* FPreviewMap = nullptr;
  bool FEditMode = false;
  bool FDestroying = false;
};

// The browser's maker for a main-window tab: the frame fills the tab and is opened (a load
// failure is shown, not raised).
QWidget* MakeGraphicCatalogPage(QWidget* tab);
