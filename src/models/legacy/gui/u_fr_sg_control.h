#pragma once
// The older units' table frame: the button bar, a titled string grid with a multi-line
// header (Tcols), sorting by header clicks with a map back to the fill order, the search
// panel, keys and double clicks routed to the bar, Word and Excel export.

#include <QWidget>

#include <vector>

#include "ui/kv_stringgrid.h"

class QGroupBox;
class QMenu;
class Tcols;
class Tj_fr_gb_sg_;
class Tj_fr_sb_control_;
class Tj_fr_sg_search_;

class Tj_fr_sg_control_ : public QWidget {
  Q_OBJECT
public:
  explicit Tj_fr_sg_control_(QWidget* parent = nullptr);
  ~Tj_fr_sg_control_() override;

  Tj_fr_sb_control_* j_fr_sb_control_1 = nullptr;
  Tj_fr_gb_sg_* j_fr_gb_sg_1 = nullptr;
  Tj_fr_sg_search_* j_fr_sg_search_1 = nullptr;
  QMenu* pm_control = nullptr;

  // The grid and the group box that carries the table title.
  TStringGrid* sg() const;
  QGroupBox* gb() const;

  // The header layout, owned by the frame once assigned (the caller deletes an old one
  // before assigning a new one).
  Tcols* cols = nullptr;
  // Entry k: the grid row at which the record shown in data row k was filled.
  std::vector<int> row_map;
  int row_map_count() const { return static_cast<int>(row_map.size()); }

  void set_data_visible(bool shown);
  void auto_size_columns();
  // The record index shown in a grid row (a negative row: the current row).
  int row_to_index(int row);
  void select_index(int index);
  // data column < 0 sorts by the row map (fill order).
  void sort_rows(int data_column, bool ascending);

  // Handlers of the grid, the menu and the bar. Model frames that draw cells themselves
  // call j_fr_sg_1sgDrawCell at the end of their own drawing.
  void j_fr_sg_1sgFixedCellClick(int col, int row);
  void j_fr_sg_1sgDblClick();
  void j_fr_sg_1sgKeyPress(QChar& key);
  void j_fr_sg_1sgDrawCell(TStringGrid* sender, int col, int row, const QRect& rect, TStringGridDrawState state);
  void pm_controlPopup();
  void j_fr_sb_control_1sb_wordClick();
  void j_fr_sb_control_1sb_excelClick();
  void j_fr_sb_control_1sb_findClick();

private:
  // The search panel takes the grid, its layout and fixed counts.
  void point_search();
};
