/*
 * Declares a form that copies an underlay's values into its controls and back, and a grid whose
 * first column toggles one of those values directly. The grid names the form by its meta-object
 * and does not create it itself.
 */
#pragma once
// The 2D editor's underlay list and the editor of one underlay.

#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_fr_objectedititem.h"

class TFr_kv_CheckBox;
class TFr_kv_Edit;
class TFr_kv_TitledCheckListBox;
class TkvPolImage;

class TFr_kv_PolImageEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  // Q_INVOKABLE lets the form be created through its meta-object, which is all that the grid's
  // EditorClass holds.
  Q_INVOKABLE explicit TFr_kv_PolImageEdit(QWidget* parent = nullptr);

  TFr_kv_Edit* ImageName = nullptr;
  TFr_kv_CheckBox* AlwaysDraw = nullptr;
  TFr_kv_Edit* ZCoord = nullptr;
  TFr_kv_TitledCheckListBox* DrawLayers = nullptr;

  void ReadOnlyChanged() override;
  void LoadFromItem() override;
  bool SaveToItem() override;
};

class TFr_kv_PolImagesTableView : public TFr_kv_DataBaseTableView {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_PolImagesTableView(QWidget* parent = nullptr);

  void LoadGridItem(QObject* sender, TDBGridItem* row) override;
  void LoadItemData(TkvDBItem* item, TGridItemStrings* cells) override;

private:
  void AlwaysDrawClick(TDBGridItem* row);
};
