#pragma once
// The links between plots of an individual-flow calculation, optionally only those of one
// plot: one row per path (a path through an opening is one row, from its first link), with
// the mobility groups each path lets through.

#include "ui/kv_fr_dbtableview.h"

class T_kv_Plot;
class TkvPlotLink;

class TFr_kv_EteIt_LinksTableView : public TFr_kv_DataBaseTableView {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_EteIt_LinksTableView(QWidget* parent = nullptr);

  static constexpr int FrameWidth = 600;
  static constexpr int FrameHeight = 300;
  static constexpr int GroupColumnWidth = 30;

  T_kv_Plot* Plot() const { return FPlot; }
  // Nothing when unchanged; otherwise the rows are filtered anew.
  void SetPlot(T_kv_Plot* plot);
  // Both plots, a source that is no opening, and the filter plot at one of its ends.
  bool Shows(TkvPlotLink* link) const;

  void LoadGridItem(QObject* sender, TDBGridItem* row) override;

private:
  T_kv_Plot* FPlot = nullptr;
};
