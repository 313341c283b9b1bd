#pragma once
// The search strip under a table: text, area (whole table or one column), next,
// previous, close. Searches a string grid (whose frame paints the hit) or a grid view.

#include <QWidget>

#include <functional>

#include "ui/kv_gridview.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class TStringGrid;
class Tcols;

class Tj_fr_sg_search_ : public QWidget {
  Q_OBJECT
public:
  explicit Tj_fr_sg_search_(QWidget* parent = nullptr);

  QWidget* Panel1 = nullptr;
  QToolButton* sb_close = nullptr;
  QLabel* Label1 = nullptr;
  QLineEdit* edit = nullptr;
  QToolButton* sb_down = nullptr;
  QToolButton* sb_up = nullptr;
  QLabel* l_where = nullptr;
  QComboBox* cb_cols = nullptr;

  TStringGrid* grid = nullptr;
  Tcols* cols = nullptr;
  int fixed_cols = 0;
  int fixed_rows = 0;
  int search_col = -1;
  int found_row = -1;
  int found_col = -1;
  int found_pos = -1;  // 1-based
  TkvGridView* view = nullptr;
  TGridSearchState view_pos{-1, -1, 1};
  int backward = 0;
  std::function<void(QObject* sender)> OnFound;

  void bind(TStringGrid* grid, Tcols* cols, int column);
  void fill_columns();
  void bind_view(TkvGridView* view, int column);
  void add_view_column(const QString& caption, int column);
  int view_column() const;
  void show_search();
  // Called first by every search; setting `handled` ends it there. `buttons` is false
  // for the search while typing.
  virtual void before_search(bool& handled, bool buttons);

  // The edit's text trimmed and in small letters.
  QString search_text() const;

  void editChange();
  void cb_colsChange();
  void sb_downClick();
  void sb_upClick();
  void sb_closeClick();
  void Panel1Resize();

protected:
  void resizeEvent(QResizeEvent* e) override;

private:
  // The grid column of the chosen area; below fixed_cols for the whole table.
  int selected_grid_col() const;
  void clear_hit();
  void notify_found();
  // The area list's name of grid column c; false when the column gets no entry.
  bool column_name(int c, QString& name) const;
  // Next (step 1) or previous (step −1).
  void button_search(int step);
  void step_grid(const QString& text, int step);
  void step_view(const QString& text, int step);
};
