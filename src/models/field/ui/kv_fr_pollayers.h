#pragma once
// The floors of a field-model drawing: the 2D editor's floor chooser with its add, edit
// and delete actions, and the editor of one floor with the floors and underlays it shows
// besides its own objects.

#include "ui/kv_fr_dbcombobox.h"
#include "ui/kv_fr_objectedititem.h"

#include <unordered_set>

class QGroupBox;
class QTabWidget;
class TDBGridItem;
class TFr_kv_DataBaseTableView;
class TFr_kv_Edit;
class TkvAction;
class TkvDBItem;
class TkvPolLayer;
class TkvPolLayerTable;
class TkvToolButton;

// Choosing a floor makes it the floor table's current floor, which the drawing's floor
// filter and the add-object commands use.
class TFr_kv_PolLayersComboBox : public TFr_kv_DBComboBox {
  Q_OBJECT

public:
  Q_INVOKABLE explicit TFr_kv_PolLayersComboBox(QWidget* parent = nullptr);
  ~TFr_kv_PolLayersComboBox() override;

  TkvAction* ActAddLayer = nullptr;
  TkvAction* ActEditLayer = nullptr;
  TkvAction* ActDeleteLayer = nullptr;
  TkvToolButton* BtnAddLayer = nullptr;
  TkvToolButton* BtnEditLayer = nullptr;
  TkvToolButton* BtnDeleteLayer = nullptr;

  // The table as floors; none for another table.
  TkvPolLayerTable* GetFloors() const;
  void UpdateActions();

  // A new floor edited at once: kept (the list sorted by level, the floor current) when
  // confirmed, deleted again when cancelled.
  void AddLayer();
  // The current floor edited; the list sorted by level when confirmed.
  void EditLayer();
  // The current floor deleted with the table's confirmation; never the last one.
  void DeleteLayer();

  // The choice stays open read-only: only the actions follow the state.
  void SetReadOnly(bool value) override;
  void Realign() override;

protected:
  void CurrentItemChanged() override;

private:
  TkvToolButton* AddActionButton(TkvAction* action);
};

class TFr_kv_PolLayerEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT

public:
  Q_INVOKABLE explicit TFr_kv_PolLayerEdit(QWidget* parent = nullptr);
  ~TFr_kv_PolLayerEdit() override;

  QTabWidget* Pages = nullptr;
  TFr_kv_Edit* NameEdit = nullptr;
  TFr_kv_Edit* ZCoord = nullptr;
  QGroupBox* DefaultsPanel = nullptr;
  TFr_kv_Edit* RoomHeight = nullptr;
  TFr_kv_Edit* EmbrasureZ = nullptr;
  TFr_kv_Edit* EmbrasureHeight = nullptr;
  TFr_kv_Edit* MeasurePlotZ = nullptr;
  TFr_kv_DataBaseTableView* DrawsLayers = nullptr;
  TFr_kv_DataBaseTableView* DrawsImages = nullptr;

  // The object as a floor, or the checked-cast error.
  TkvPolLayer* Floor() const;
  // Whether a row of either list is checked; the floor learns it on saving.
  bool IsChecked(const TkvDBItem* row) const { return FChecked.count(row) > 0; }
  void ToggleRow(TDBGridItem* row);

  void LoadFromItem() override;
  bool SaveToItem() override;
  void ReadOnlyChanged() override;

private:
  void LoadRow(TDBGridItem* row, bool isFloor);
  // The rows checked so far, kept apart from the grids, whose rows a reload makes again.
  std::unordered_set<const TkvDBItem*> FChecked;
  TkvPolLayer* FShown = nullptr;
};
