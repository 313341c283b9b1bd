#pragma once
// The report orders of one calculation: order (at most three), view, delete, and fetch a
// finished document from the server's web application.

#include <QString>

#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_reporturl.h"

class TkvReport;

class TFr_kv_ReportsTableView : public TFr_kv_DataBaseTableView {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_ReportsTableView(QWidget* parent = nullptr);
  ~TFr_kv_ReportsTableView() override;

  TkvAction* ActDownloadReport = nullptr;
  TkvToolButton* BtnDownloadReport = nullptr;

  // The cells of one order, in column order.
  void LoadItemData(TkvDBItem* item, TGridItemStrings* cells) override;
  void RebuildPopupMenu() override;

  // Enabled for a current order whose document is ready.
  void ActDownloadReportUpdate(TkvAction* sender);
  void ActDownloadReportExecute(TkvAction* sender);
  // A fourth order is refused before any editor opens.
  void ActAddItemExecute(TkvAction* sender);

  // The current order; none without one.
  TkvReport* SelectedReport() const;

  // Where the web application serves the order's document: base + "/rudoded-war/getreport/"
  // + the safe file name (percent-encoded: "#", "%", "+" and blanks are part of the name,
  // not of the address) + "." + the format + "?id=" + the order's id.
  static QString ReportURL(const QString& base, TkvReport* report);
};
