#pragma once
// The people of one individual-flow plot in a grid: add, edit, delete them through the
// person editor, and place them along the plot anew. People caught in a crowd show on a
// yellow row.

#include "ui/kv_fr_dbtableview.h"

class T_kv_PeopleTable;

class TFr_kv_EteIt_PeoplesTableView : public TFr_kv_DataBaseTableView {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_EteIt_PeoplesTableView(QWidget* parent = nullptr);

  static constexpr int FrameWidth = 560;
  static constexpr int FrameHeight = 300;
  // The background of a person caught in a crowd.
  static inline const QColor CrowdColor{255, 255, 0};

  T_kv_PeopleTable* GetPeopleTable() const;

  // Name, x (empty when null), the effective group's name, a, c and projection.
  void LoadItemData(TkvDBItem* item, TGridItemStrings* cells) override;
  // The people shown are placed along their plot anew.
  void ArrangePeoplesOnPlot();
};
