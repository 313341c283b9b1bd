#pragma once
// The lists of the field-model drawing's objects, one per kind. The rooms and openings
// lists show a column only when some row needs it; after many row changes they decide
// once, in one queued call.

#include "ui/kv_fr_dbtableview.h"

class TGridColumn;

class TFr_kv_PolRoomsTableView : public TFr_kv_DataBaseTableView {
  Q_OBJECT
 public:
  Q_INVOKABLE explicit TFr_kv_PolRoomsTableView(QWidget* parent = nullptr);

  TGridColumn* SubgroupColumn = nullptr;

  void LoadItemData(TkvDBItem* item, TGridItemStrings* cells) override;
  // One queued refresh per burst of requests.
  void RequestSubgroupRefresh();
  void RefreshSubgroups();
  bool RefreshPending() const { return FRefreshPending; }
  // Refreshes done, for the views' owners and their checks.
  int RefreshCount() const { return FRefreshCount; }

 private:
  bool FRefreshPending = false;
  int FRefreshCount = 0;
};

class TFr_kv_PolEmbrasuresTableView : public TFr_kv_DataBaseTableView {
  Q_OBJECT
 public:
  Q_INVOKABLE explicit TFr_kv_PolEmbrasuresTableView(QWidget* parent = nullptr);

  TGridColumn* CloseTimeColumn = nullptr;
  TGridColumn* GlassColumn = nullptr;

  void LoadItemData(TkvDBItem* item, TGridItemStrings* cells) override;
  void RequestColumnsRefresh();
  void RefreshColumns();
  bool RefreshPending() const { return FRefreshPending; }
  int RefreshCount() const { return FRefreshCount; }

 private:
  bool FRefreshPending = false;
  int FRefreshCount = 0;
};

class TFr_kv_PolRemovedVolumesTableView : public TFr_kv_DataBaseTableView {
  Q_OBJECT
 public:
  Q_INVOKABLE explicit TFr_kv_PolRemovedVolumesTableView(QWidget* parent = nullptr);
  void LoadItemData(TkvDBItem* item, TGridItemStrings* cells) override;
};

class TFr_kv_PolPlotsTableView : public TFr_kv_DataBaseTableView {
  Q_OBJECT
 public:
  Q_INVOKABLE explicit TFr_kv_PolPlotsTableView(QWidget* parent = nullptr);
  void LoadItemData(TkvDBItem* item, TGridItemStrings* cells) override;
};

class TFr_kv_PolSensorTableView : public TFr_kv_DataBaseTableView {
  Q_OBJECT
 public:
  Q_INVOKABLE explicit TFr_kv_PolSensorTableView(QWidget* parent = nullptr);
  void LoadItemData(TkvDBItem* item, TGridItemStrings* cells) override;
};

class TFr_kv_PolVentilationTableView : public TFr_kv_DataBaseTableView {
  Q_OBJECT
 public:
  Q_INVOKABLE explicit TFr_kv_PolVentilationTableView(QWidget* parent = nullptr);
  void LoadItemData(TkvDBItem* item, TGridItemStrings* cells) override;
};

class TFr_kv_PolWallsTableView : public TFr_kv_DataBaseTableView {
  Q_OBJECT
 public:
  Q_INVOKABLE explicit TFr_kv_PolWallsTableView(QWidget* parent = nullptr);
  void LoadItemData(TkvDBItem* item, TGridItemStrings* cells) override;
};
