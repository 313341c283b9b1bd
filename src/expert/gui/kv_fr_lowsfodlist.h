#pragma once
// The documents of the chosen legislation label: view and download, nothing written.

#include <QString>

#include "ui/kv_fr_dbtableview.h"

class TFr_kv_LowSfodTable;

class TFr_kv_LowSfodListView : public TFr_kv_DataBaseTableView {
  Q_OBJECT
public:
  explicit TFr_kv_LowSfodListView(QWidget* parent = nullptr);

  TkvAction* ActReport = nullptr;
  TkvToolButton* BtnReport = nullptr;

  // Reloads the list with the documents of the label.
  void ShowLabel(const QString& labelId);
  void LoadItemData(TkvDBItem* item, TGridItemStrings* cells) override;
  // Fetches the current document through the download dialog; nothing without one.
  void BtnReportClick(QObject* sender);

private:
  TFr_kv_LowSfodTable* FTable = nullptr;
};
