/*
 * Fills a square string grid with the distances between a plan's objects and paints its cells
 * itself. ShowMap writes the names into row 0 and column 0, then measures the pairs on several
 * threads that write straight into the grid's strings, and shows the grid once they have finished.
 * Painting goes from the grid's draw callback through DrawCell to CellColors, which works from the
 * current cell, so a selection change needs only a repaint.
 */
#include "models/industrial/gui/kv_fr_indobjectsdistance.h"

#include <QLayout>

#include <algorithm>
#include <thread>
#include <vector>

#include "graphics/engine/gui/kv_colorpropertyitem.h"
#include "models/industrial/kv_indmap.h"
#include "models/industrial/kv_indobject.h"
#include "core/kv_convert.h"
#include "ui/kv_stringgrid.h"

namespace kv_fr_indobjectsdistance_impl {
// The plan's colours as stored, 0x00BBGGRR.
constexpr quint32 kHighlight = 0x800000;
constexpr quint32 kHighlightFont = 0xFFFFFF;
constexpr quint32 kHeader = 0xFFFFFF;
constexpr quint32 kDiagonal = 0x808180;
constexpr quint32 kOddRow = 0xF0F0F0;
constexpr quint32 kEvenRow = 0xFFE0C8;
constexpr int kNameMargin = 5;
constexpr int kMaxWorkers = 8;
}  // namespace kv_fr_indobjectsdistance_impl

TFr_kv_ObjectsDistance::TFr_kv_ObjectsDistance(QWidget* parent) : TFr_kv_TitledControl(parent) {
  setObjectName(QStringLiteral("Fr_kv_ObjectsDistance"));
  SetTitle(QStringLiteral("Расстояния между объектами расчёта"));
  Grid = new TStringGrid(Container);
  Grid->setObjectName(QStringLiteral("Grid"));
  Container->layout()->addWidget(Grid);
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(8);
  Grid->SetGridFont(font);
  // ShowMap measures names and DrawCell places text with the canvas, so its font has to match the
  // grid's.
  Grid->Canvas()->Font = font;
  Grid->SetDefaultColWidth(75);
  Grid->SetDefaultRowHeight(16);
  Grid->SetDefaultDrawing(false);
  Grid->SetFixedCols(0);
  Grid->SetFixedRows(1);
  Grid->SetOptions(sgoFixedVertLine | sgoFixedHorzLine | sgoVertLine | sgoHorzLine | sgoColSizing);
  Grid->hide();
  Grid->OnDrawCell = [this](TStringGrid*, int col, int row, const QRect& rect, TStringGridDrawState) {
    DrawCell(col, row, rect);
  };
  // the highlighted cross follows the current cell
  const auto repaint = [this](TStringGrid*, Qt::MouseButtons, Qt::KeyboardModifiers, const QPoint&) {
    Grid->Invalidate();
  };
  Grid->OnClick = [this](TStringGrid*) { Grid->Invalidate(); };
  Grid->OnMouseUp = repaint;
  Grid->OnSelectCell = [this](QObject*, int, int, bool&) { Grid->Invalidate(); };
}

void TFr_kv_ObjectsDistance::ShowMap(T_kv_IndastrialMap* map) {
  using namespace kv_fr_indobjectsdistance_impl;
  const int n = map ? map->GetObjectCount() : 0;
  if (n == 0) {
    Grid->hide();
    Grid->SetRowCount(2);
    Grid->SetColCount(2);
    return;
  }
  Grid->SetRowCount(n + 1);
  Grid->SetColCount(n + 1);
  Grid->SetCells(0, 0, QString());
  int widest = 0;
  for (int i = 0; i < n; ++i) {
    const QString name = map->GetObject(i)->GetDisplayName();
    Grid->SetCells(i + 1, 0, name);
    Grid->SetCells(0, i + 1, name);
    const int width = Grid->Canvas()->TextWidth(name) + kNameMargin;
    widest = std::max(widest, width);
    // At the default width of 75, a name needing 85 widens its column by 10; one needing 105 would
    // take 30, more than MaxWidening, and the column stays at 75.
    const int grow = width - Grid->ColWidths(i + 1);
    if (grow >= 1 && grow <= MaxWidening) Grid->SetColWidths(i + 1, width);
  }
  const int first = std::min(widest, MaxFirstColumnWidth);
  if (Grid->ColWidths(0) < first) Grid->SetColWidths(0, first);
  // The pairs only read the objects' vertices: several threads measure them, rows dealt
  // out in turn. The distance does not depend on the order of the two objects: each pair
  // is measured once and written into both of its cells.
  const std::vector<T_kv_IndastrialObject*>& objects = map->Objects();
  std::vector<QString*> rows(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    // Skips the name column, so rows[i][j] is the cell at column j + 1, row i + 1. The grid must
    // not be resized while the threads use these pointers.
    rows[size_t(i)] = Grid->RowCells(i + 1) + 1;
    // The pair loop starts at j = i + 1 and never reaches the diagonal, which may hold text from
    // an earlier plan.
    rows[size_t(i)][i].clear();
  }
  const auto measureRows = [&](int first, int step) {
    // Row i has n - 1 - i pairs, so early rows cost more and are spread out: of 4 workers, worker
    // 1 takes rows 1, 5, 9. The worker of the smaller index writes both cells of a pair, so no two
    // threads write the same string and no lock is needed.
    for (int i = first; i < n; i += step)
      for (int j = i + 1; j < n; ++j) {
        const kvDouble distance = IndastrialObjectsDistance(objects[size_t(i)], objects[size_t(j)]);
        QString text = distance.IsNull() ? QString() : FloatToTextF(distance.Value(), ffNumber, 4, 2);
        rows[size_t(j)][i] = text;
        rows[size_t(i)][j] = std::move(text);
      }
  };
  // hardware_concurrency may return 0 for an unknown count; the calling thread then does all the
  // work.
  const int workers = std::clamp(int(std::thread::hardware_concurrency()), 1, kMaxWorkers);
  std::vector<std::thread> threads;
  for (int w = 1; w < workers; ++w) threads.emplace_back(measureRows, w, workers);
  measureRows(0, workers);
  // The threads use this call's locals by reference and fill strings the grid will paint, so they
  // must end first.
  for (std::thread& t : threads) t.join();
  Grid->show();
  Grid->Invalidate();
}

void TFr_kv_ObjectsDistance::CellColors(int col, int row, QColor& background, QColor& font) const {
  using namespace kv_fr_indobjectsdistance_impl;
  const int currentCol = Grid->Col();
  const int currentRow = Grid->Row();
  // With the current cell at column 3, row 2, this covers rows 0 to 2 of column 3 and columns 0 to
  // 3 of row 2.
  const bool cross = (col == currentCol && row <= currentRow) || (row == currentRow && col <= currentCol);
  if (cross) {
    background = KvColorOfValue(kHighlight);
    font = KvColorOfValue(kHighlightFont);
    return;
  }
  font = Qt::black;
  quint32 value = kEvenRow;
  // Tested before the diagonal, so the corner cell (0, 0) counts as header.
  if (row == 0)
    value = kHeader;
  else if (col == row)
    value = kDiagonal;
  else if (row % 2 == 1)
    value = kOddRow;
  background = KvColorOfValue(value);
}

void TFr_kv_ObjectsDistance::DrawCell(int col, int row, const QRect& rect) {
  QColor background;
  QColor font;
  CellColors(col, row, background, font);
  TStringGridCanvas* canvas = Grid->Canvas();
  canvas->BrushColor = background;
  canvas->FontColor = font;
  canvas->FillRect(rect);
  const QRect text = rect.adjusted(2, 0, -2, 0);
  const QString s = Grid->Cells(col, row);
  const int y = text.top() + (text.height() - canvas->TextHeight(s)) / 2;
  canvas->TextRect(text, text.left(), y, s);
}
