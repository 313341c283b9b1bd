/*
 * Joins a button bar, a titled string grid and an initially hidden search panel into one table
 * frame. Grid callbacks, bar buttons and popup entries end in the handlers here, so a command
 * takes the same path however it is given. Sorting moves the cell texts inside the grid and
 * permutes row_map with them, which lets row_to_index and select_index translate between shown
 * rows and fill rows. After the grid is filled, set_data_visible(true) has to run: it drops the
 * old map and hands the grid and its layout to the search panel.
 */
#include "models/legacy/gui/u_fr_sg_control.h"

#include "docs/kv_stringgridexport.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg.h"
#include "models/legacy/gui/u_fr_sg_search.h"
#include "models/legacy/gui/u_j_cols.h"
#include "models/legacy/gui/u_j_edit.h"
#include "models/legacy/u_j_layout.h"
#include "models/legacy/u_j_sort.h"
#include "ui/kv_uiscale.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

Tj_fr_sg_control_::Tj_fr_sg_control_(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("j_fr_sg_control"));
  resize(KvScaled(480, this), KvScaled(240, this));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  j_fr_sb_control_1 = new Tj_fr_sb_control_(this);
  j_fr_sb_control_1->setObjectName(QStringLiteral("j_fr_sb_control_1"));
  j_fr_gb_sg_1 = new Tj_fr_gb_sg_(this);
  j_fr_gb_sg_1->setObjectName(QStringLiteral("j_fr_gb_sg_1"));
  j_fr_sg_search_1 = new Tj_fr_sg_search_(this);
  j_fr_sg_search_1->setObjectName(QStringLiteral("j_fr_sg_search_1"));
  j_fr_sg_search_1->hide();
  layout->addWidget(j_fr_sb_control_1);
  layout->addWidget(j_fr_gb_sg_1, 1);
  layout->addWidget(j_fr_sg_search_1);

  Tj_fr_sb_control_* bar = j_fr_sb_control_1;
  bar->sb_find->setHidden(false);
  bar->arrange_buttons();
  connect(bar->sb_word, &QToolButton::clicked, this, [this] { j_fr_sb_control_1sb_wordClick(); });
  connect(bar->sb_excel, &QToolButton::clicked, this, [this] { j_fr_sb_control_1sb_excelClick(); });
  connect(bar->sb_find, &QToolButton::clicked, this, [this] { j_fr_sb_control_1sb_findClick(); });

  TStringGrid* grid = sg();
  // Or-ed in, so the options the grid already has stay set.
  grid->SetOptions(grid->Options() | sgoFixedCellClick);
  grid->OnFixedCellClick = [this](TStringGrid*, int col, int row) { j_fr_sg_1sgFixedCellClick(col, row); };
  grid->OnDblClick = [this](TStringGrid*) { j_fr_sg_1sgDblClick(); };
  grid->OnKeyPress = [this](TStringGrid*, QChar& key) { j_fr_sg_1sgKeyPress(key); };
  grid->OnDrawCell = [this](TStringGrid* sender, int col, int row, const QRect& rect, TStringGridDrawState state) {
    j_fr_sg_1sgDrawCell(sender, col, row, rect, state);
  };
  pm_control = new QMenu(this);
  pm_control->setObjectName(QStringLiteral("pm_control"));
  connect(pm_control, &QMenu::aboutToShow, this, [this] { pm_controlPopup(); });
  grid->SetPopupMenu(pm_control);
}

Tj_fr_sg_control_::~Tj_fr_sg_control_() {
  // the search panel may still point at the layout while the children go
  if (j_fr_sg_search_1) j_fr_sg_search_1->cols = nullptr;
  // This body runs before QWidget deletes the children, so the panel is still alive above;
  // deleting a null layout does nothing.
  delete cols;
}

// The fixed counts are copied, so this must run again whenever the grid's fixed rows or columns,
// or the cols pointer, change. Both callers follow it with fill_columns, which reads these fields.
void Tj_fr_sg_control_::point_search() {
  TStringGrid* grid = sg();
  Tj_fr_sg_search_* search = j_fr_sg_search_1;
  search->grid = grid;
  search->cols = cols;
  search->fixed_cols = grid->FixedCols();
  search->fixed_rows = grid->FixedRows();
}

TStringGrid* Tj_fr_sg_control_::sg() const { return j_fr_gb_sg_1->j_fr_sg_1->sg; }

QGroupBox* Tj_fr_sg_control_::gb() const { return j_fr_gb_sg_1->gb; }

void Tj_fr_sg_control_::set_data_visible(bool shown) {
  TStringGrid* grid = sg();
  Tj_fr_sb_control_* bar = j_fr_sb_control_1;
  grid->setVisible(shown);
  bar->sb_excel->setEnabled(shown);
  bar->sb_word->setEnabled(shown);
  bar->sb_find->setEnabled(shown);
  if (!shown) {
    j_fr_sg_search_1->hide();
    return;
  }
  point_search();
  if (cols) {
    cols->current_col = 0;
    cols->apply_to_grid(grid);
  }
  // An empty map stands for the fill order itself: row_to_index then returns data rows unchanged,
  // and the next sort builds a new map.
  row_map.clear();
  j_fr_sg_search_1->fill_columns();
  grid->Invalidate();
}

// Unlike auto_size_grid, this also narrows columns. With an unscaled pad of 5 and a header
// max_width of 60, least is 65; if the cell texts are short, w stays 65, so column 0 normally gets
// 75 and another column 65.
void Tj_fr_sg_control_::auto_size_columns() {
  TStringGrid* grid = sg();
  const int pad = KvScaled(5, this);
  // A layout with fewer entries than the grid has columns is ignored as a whole here, because
  // indexing it by grid column could run past its end.
  const bool described = cols && cols->col_count >= grid->ColCount();
  for (int c = 0; c < grid->ColCount(); ++c) {
    int least = pad;
    if (described) least = std::max(pad, cols->cols[c].max_width + pad);
    const int w = fitted_column_width(grid, c, least);
    if (c == 0)
      fit_first_column(grid, w);
    else if (grid->ColWidths(c) != w)
      grid->SetColWidths(c, w);
  }
  // a column narrower than its header lines would cut them
  if (cols) cols->apply_to_grid(grid);
}

// The result is a grid row number that still counts the fixed rows. With one fixed row and row_map
// {3, 1, 2}, row 1 gives 3 and row 2 gives 1; a header row, or a row beyond the map, gives the
// first data row.
int Tj_fr_sg_control_::row_to_index(int row) {
  TStringGrid* grid = sg();
  if (row < 0) row = grid->Row();
  const int fixed = grid->FixedRows();
  if (row < fixed) return fixed;
  if (row_map.empty()) return row;
  if (row >= fixed + row_map_count()) return fixed;
  return row_map[row - fixed];
}

// The inverse of row_to_index, by a linear search of the map. An index that is not found leaves
// row at -1, so the grid keeps its current row.
void Tj_fr_sg_control_::select_index(int index) {
  TStringGrid* grid = sg();
  int row = -1;
  if (row_map.empty()) {
    row = index;
  } else {
    const auto at = std::find(row_map.begin(), row_map.end(), index);
    if (at != row_map.end()) row = grid->FixedRows() + static_cast<int>(at - row_map.begin());
  }
  if (row >= grid->FixedRows() && row < grid->RowCount()) grid->SetRow(row);
  // Called even when the row did not move, because after a sort the same row may show another
  // record. The answer in `can` is not used.
  if (grid->OnSelectCell) {
    bool can = true;
    grid->OnSelectCell(this, 0, grid->Row(), can);
  }
}

// data_column counts from the first column after the fixed ones. Without a layout, without a
// layout entry for the column, or with kind sk_none, nothing is changed.
void Tj_fr_sg_control_::sort_rows(int data_column, bool ascending) {
  if (!cols) return;
  TStringGrid* grid = sg();
  const int fixedCols = grid->FixedCols();
  const int fixedRows = grid->FixedRows();
  int kind = sk_none;
  if (data_column >= 0) {
    const int l = cols->layout_col(grid, data_column + fixedCols, data_column);
    if (l < 0) return;
    kind = cols->cols[l].sort_kind;
    if (kind == sk_none) return;
  }
  const int n = std::max(0, grid->RowCount() - fixedRows);
  // a map made for another number of rows would be read past its end
  if (row_map_count() != n) {
    // The present order is taken as the fill order: three data rows under one fixed row get 1, 2,
    // 3.
    row_map.resize(n);
    std::iota(row_map.begin(), row_map.end(), fixedRows);
  }
  // order[k] is the zero-based data row that moves to place k, so {2, 0, 1} brings the third row
  // to the top.
  std::vector<int> order;
  if (data_column >= 0) {
    std::vector<QString> keys;
    keys.reserve(n);
    for (int k = 0; k < n; ++k) keys.push_back(grid->Cells(data_column + fixedCols, fixedRows + k));
    order = legacy_sort_order(keys, kind, ascending);
  } else {
    order = legacy_sort_order(row_map, ascending);
  }
  // the data cells and the two hidden ones travel with their row; fixed columns stay
  const int width = grid->ColCount() + 2 - fixedCols;
  if (width > 0) {
    // The rows go through a buffer because writing them in place would overwrite rows not yet
    // read. Row k takes the entries from k * width up to (k + 1) * width.
    std::vector<QString> moved(static_cast<size_t>(n) * width);
    for (int k = 0; k < n; ++k) {
      QString* from = grid->RowCells(fixedRows + order[k]) + fixedCols;
      std::move(from, from + width, moved.begin() + static_cast<ptrdiff_t>(k) * width);
    }
    for (int k = 0; k < n; ++k) {
      QString* to = grid->RowCells(fixedRows + k) + fixedCols;
      std::move(moved.begin() + static_cast<ptrdiff_t>(k) * width, moved.begin() + static_cast<ptrdiff_t>(k + 1) * width,
                to);
    }
  }
  std::vector<int> map(n);
  // The map is permuted like the cells, so it keeps naming fill rows over repeated sorts: {1, 2,
  // 3} with order {2, 0, 1} becomes {3, 1, 2}.
  for (int k = 0; k < n; ++k) map[k] = row_map[order[k]];
  row_map = std::move(map);
  grid->Invalidate();
}

// A click on another column sorts it in its stored direction; a second click on the same data
// column flips the direction. A fixed column gives a negative data column, which sorts by fill
// order and is never flipped.
void Tj_fr_sg_control_::j_fr_sg_1sgFixedCellClick(int col, int row) {
  TStringGrid* grid = sg();
  if (!cols || col < 0 || col >= cols->col_count || !cols->cols[col].sortable || row >= grid->FixedRows()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Taken before the sort and selected again after it, so the cursor follows the record and not
  // the row number.
  const int record = row_to_index(-1);
  const int step = KvScaled(10, this);
  // The current column is kept 10 scaled pixels wider. At scale 1, a column of width 70 with
  // max_width 60 grows to 80 and returns to 70 when another is chosen; it never goes below its
  // max_width.
  if (col != cols->current_col) {
    const int old = cols->current_col;
    if (old >= 0 && old < cols->col_count && old < grid->ColCount())
      grid->SetColWidths(old, std::max(grid->ColWidths(old) - step, cols->cols[old].max_width));
    cols->current_col = col;
    grid->SetColWidths(col, std::max(grid->ColWidths(col) + step, cols->cols[col].max_width + step));
  } else if (col >= grid->FixedCols()) {
    cols->cols[col].ascending = cols->cols[col].ascending ? 0 : 1;
  }
  sort_rows(col - grid->FixedCols(), cols->cols[col].ascending != 0);
  select_index(record);
  QApplication::restoreOverrideCursor();
}

// The first button not hidden decides, in the order update, ok, view. If that one is disabled
// nothing happens; the next is not tried.
void Tj_fr_sg_control_::j_fr_sg_1sgDblClick() {
  Tj_fr_sb_control_* bar = j_fr_sb_control_1;
  if (bar->isHidden()) return;
  QToolButton* button = nullptr;
  if (!bar->sb_update->isHidden())
    button = bar->sb_update;
  else if (!bar->sb_ok->isHidden())
    button = bar->sb_ok;
  else if (!bar->sb_view->isHidden())
    button = bar->sb_view;
  if (button && button->isEnabled()) button->click();
}

// Code 6 opens the search and still goes on to the bar like other keys.
void Tj_fr_sg_control_::j_fr_sg_1sgKeyPress(QChar& key) {
  if (key.unicode() == 6) j_fr_sb_control_1sb_findClick();
  j_fr_sb_control_1->dispatch_key(key.unicode());
}

void Tj_fr_sg_control_::j_fr_sg_1sgDrawCell(TStringGrid* sender, int col, int row, const QRect& rect,
                                            TStringGridDrawState state) {
  Q_UNUSED(state);
  if (row == 0 && cols) cols->draw_header(sender, col, row, rect);
  const Tj_fr_sg_search_* search = j_fr_sg_search_1;
  if (search->found_row != row || search->found_col != col || search->found_pos < 1) return;
  TStringGridCanvas* cv = sender->Canvas();
  const QString text = sender->Cells(col, row);
  const QString before = text.left(search->found_pos - 1);
  // found_pos is 1-based: for "Иванов" and "ан" it is 3, so `before` is "Ив" and the hit is "ан".
  // The letters come from the cell, which keeps their case although the search ignores it.
  const QString hit = text.mid(search->found_pos - 1, search->edit->text().trimmed().size());
  const QColor font = cv->FontColor;
  const QColor brush = cv->BrushColor;
  const Qt::BrushStyle style = cv->BrushStyle;
  const QColor yellow(255, 255, 0);
  // On a cell that is already yellow the colours are swapped, or the mark would not stand out.
  const bool onYellow = brush == yellow || brush == QColor(221, 221, 0);
  cv->BrushStyle = Qt::SolidPattern;
  cv->BrushColor = onYellow ? QColor(Qt::black) : yellow;
  cv->FontColor = onYellow ? yellow : QColor(Qt::black);
  const int x = rect.left() + 1 + cv->TextWidth(before);
  const int y = rect.y() + rect.height() - 1 - cv->TextHeight(hit);
  cv->TextOut(x, y, hit);
  // Put back so that later drawing on this canvas does not inherit the mark's colours.
  cv->FontColor = font;
  cv->BrushColor = brush;
  cv->BrushStyle = style;
}

// Rebuilt at each opening, so it follows the buttons' present state; hidden and disabled ones are
// left out.
void Tj_fr_sg_control_::pm_controlPopup() {
  pm_control->clear();
  Tj_fr_sb_control_* bar = j_fr_sb_control_1;
  if (bar->isHidden()) return;
  // the menu's order puts "Отмена" before the model's own buttons, unlike the bar
  const QToolButton* order[] = {bar->sb_ok,   bar->sb_insert, bar->sb_update, bar->sb_copy,  bar->sb_cut,
                                bar->sb_paste, bar->sb_delete, bar->sb_view,   bar->sb_select, bar->sb_word,
                                bar->sb_excel, bar->sb_exit,   bar->sb_dop1,   bar->sb_dop2,  bar->sb_find};
  for (const QToolButton* b : order) {
    if (b->isHidden() || !b->isEnabled()) continue;
    QAction* item = pm_control->addAction(QIcon(b->icon().pixmap(16, 16)), b->toolTip());
    QToolButton* button = const_cast<QToolButton*>(b);
    // The button is the connection's context object, so the link ends with it, and the entry runs
    // whatever a click on the bar runs.
    connect(item, &QAction::triggered, button, [button] { button->click(); });
  }
}

void Tj_fr_sg_control_::j_fr_sb_control_1sb_wordClick() {
  // isHidden reads the grid's own flag, set through set_data_visible, so a grid inside a window
  // not yet shown is not mistaken for an empty one.
  if (sg()->isHidden()) {
    legacy_error_box(QStringLiteral("В действие отказано!  В таблице нет данных для экспорта в MS Word."));
    return;
  }
  Tword exporter;
  exporter.export_grid(sg(), gb()->title(), cols);
}

void Tj_fr_sg_control_::j_fr_sb_control_1sb_excelClick() {
  if (sg()->isHidden()) {
    legacy_error_box(QStringLiteral("В действие отказано!  В таблице нет данных для экспорта в MS Excel."));
    return;
  }
  Texcel exporter;
  exporter.export_grid(sg(), gb()->title(), cols);
}

// Opening the panel rebinds it and clears the old text and hit; if it is already open, the text
// and area are kept and only the focus moves.
void Tj_fr_sg_control_::j_fr_sb_control_1sb_findClick() {
  Tj_fr_sg_search_* search = j_fr_sg_search_1;
  if (search->isHidden()) {
    point_search();
    search->fill_columns();
    search->show();
  }
  if (search->edit->isEnabled() && search->edit->isVisibleTo(this)) search->edit->setFocus(Qt::OtherFocusReason);
}
