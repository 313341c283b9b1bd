#pragma once
// The string grid frame ("Нет данных" shows while the grid is hidden), the titled grid
// frame around it, and the plain column fitting of a string grid.

#include <QWidget>

class QFrame;
class QGroupBox;
class QLabel;
class TStringGrid;

class Tj_fr_sg_ : public QWidget {
  Q_OBJECT
public:
  explicit Tj_fr_sg_(QWidget* parent = nullptr);
  QLabel* p_sg = nullptr;
  // default column width 5, row height 16, grid lines, row and column sizing, whole-row
  // selection
  TStringGrid* sg = nullptr;
};

class Tj_fr_gb_sg_ : public QWidget {
  Q_OBJECT
public:
  explicit Tj_fr_gb_sg_(QWidget* parent = nullptr);
  QFrame* p_gb = nullptr;
  QGroupBox* gb = nullptr;
  Tj_fr_sg_* j_fr_sg_1 = nullptr;

  void FrameResize();

protected:
  void resizeEvent(QResizeEvent* e) override;
};

// Per column w = max(5, widest cell text + 5); column 0 becomes w + 10 unless it is
// exactly w + 11 already; the other columns are widened to w, never narrowed.
void auto_size_grid(TStringGrid* grid);
// The widest cell text of a column (fixed rows included) + 5, at least `least`.
// Above kExactFitRows rows the texts are measured by their characters' advances (never
// narrower than the shaped text).
inline constexpr int kExactFitRows = 2000;
int fitted_column_width(const TStringGrid* grid, int col, int least);
// Column 0 takes w + 10, unless it is exactly w + 11 already.
void fit_first_column(TStringGrid* grid, int w);
