#pragma once
// The graphic catalogue's row editors: a label, a file with its drawing, a tree node (a
// parent-to-child label link) and a file's label.

#include "ui/kv_fr_objectedititem.h"

class QTabWidget;
class TFr_kv_CgeLabelTableView;
class TFr_kv_Edit;
class TFr_kv_MemoEdit;
class Tfr_kv_MapFileEdit;
class TkvCgeFileLabelLink;

class TFr_kv_GraphicCatalogFolderEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_GraphicCatalogFolderEdit(QWidget* parent = nullptr);
  TFr_kv_Edit* FolderName = nullptr;
  TFr_kv_Edit* FolderSort = nullptr;
  void LoadFromItem() override;
  bool SaveToItem() override;
  void ReadOnlyChanged() override;
};

class TFr_kv_GraphicCatalogFileEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_GraphicCatalogFileEdit(QWidget* parent = nullptr);
  QTabWidget* Tabs = nullptr;
  TFr_kv_Edit* FileName = nullptr;
  TFr_kv_Edit* Sort = nullptr;
  TFr_kv_MemoEdit* FileDescription = nullptr;
  Tfr_kv_MapFileEdit* DrawingEdit = nullptr;
  // A drawing that cannot be read leaves the editor's drawing empty.
  void LoadFromItem() override;
  // The drawing goes into the file's data as its SaveToStream writes it.
  bool SaveToItem() override;
  void ReadOnlyChanged() override;
};

class TFr_kv_CgeLabelLinkEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_CgeLabelLinkEdit(QWidget* parent = nullptr);
  TFr_kv_CgeLabelTableView* LabelFrom = nullptr;
  TFr_kv_CgeLabelTableView* LabelTo = nullptr;
  void LoadFromItem() override;
  bool SaveToItem() override;
  void ReadOnlyChanged() override;
  // No parent, no child, a self link or a cycle in the loaded tree.
  bool CheckErrors(TkvErrorList* errorList) override;
};

class TFr_kv_CgeFileLinkEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_CgeFileLinkEdit(QWidget* parent = nullptr);
  ~TFr_kv_CgeFileLinkEdit() override;
  // Lists every label the file does not carry yet, and the link's own.
  TFr_kv_CgeLabelTableView* Labels = nullptr;
  TkvCgeFileLabelLink* Link = nullptr;
  void LoadFromItem() override;
  bool SaveToItem() override;
  void ReadOnlyChanged() override;
  bool CheckErrors(TkvErrorList* errorList) override;
};
