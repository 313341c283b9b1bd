// The older table frame with 10,000 rows of 12 columns: filling, sorting by a number and
// a text column and back to the fill order, fitting the columns, and a search whose only
// hit is in the last row.

#include <QApplication>
#include <QFont>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include "kv_bench_app.h"

#include <memory>

#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/gui/u_fr_sg_search.h"
#include "models/legacy/gui/u_j_cols.h"
#include "ui/kv_stringgrid.h"

namespace bench_legacy_grid {

// Times a table frame filled with deterministic data, so that runs can be compared. Each benchmark
// gets its own frame from MakeFrame before its timed loop, and Fill copies the cells from Texts, a
// table built once and shared by them all. The frame is reused across the runs of a loop, so the
// sort and the search each undo or clear their last result to give the next run the same work.
constexpr int Rows = 10000;
constexpr int Columns = 12;

QApplication& App() { return kvbench::OffscreenApp(true); }

// Every value follows from row and column. The factor 7919 shares no divisor with 10,000, so
// columns 3, 6 and 9 hold each number once in scattered order: row 2 gives 15838 % 10000 = 5838,
// times 0.125 = 729.75. The default case repeats its values every 977 rows.
QString Cell(int row, int col) {
  if (col == 0) return QString::number(row);
  switch (col % 3) {
    case 0: return QString::number(((row * 7919) % Rows) * 0.125, 'g', 10);
    case 1: return QStringLiteral("Нагрузка %1, вариант %2").arg(row * 31 % 9973).arg(col);
    default: return QString::number((row * 13) % 977);
  }
}

const std::vector<std::vector<QString>>& Texts() {
  static const std::vector<std::vector<QString>> texts = [] {
    // Row 0 stays empty because the grid's row 0 is the header; data row r then has the same index
    // in both.
    std::vector<std::vector<QString>> result(Rows + 1, std::vector<QString>(Columns));
    for (int r = 1; r <= Rows; ++r)
      for (int c = 0; c < Columns; ++c) result[r][c] = Cell(r, c);
    return result;
  }();
  return texts;
}

void Fill(Tj_fr_sg_control_* frame) {
  TStringGrid* grid = frame->sg();
  grid->SetColCount(Columns);
  grid->SetRowCount(Rows + 1);
  for (int c = 0; c < Columns; ++c) grid->SetCells(c, 0, QString::number(c));
  // The frame holds a plain pointer that is overwritten next, so the old columns are deleted
  // first; BM_Fill comes through here on each run.
  delete frame->cols;
  frame->cols = new Tcols(grid->Canvas());
  frame->cols->set_col_count(Columns);
  for (int c = 0; c < Columns; ++c) {
    frame->cols->set_line_count(c, 2);
    frame->cols->cols[c].lines[0].text = QStringLiteral("Столбец");
    frame->cols->cols[c].lines[1].text = QStringLiteral("номер %1").arg(c);
    frame->cols->cols[c].sort_kind = c % 3 == 1 ? 0 : 2;
  }
  frame->cols->calc();
  const auto& texts = Texts();
  for (int r = 1; r <= Rows; ++r)
    for (int c = 0; c < Columns; ++c) grid->SetCells(c, r, texts[r][c]);
  frame->set_data_visible(true);
}

std::unique_ptr<Tj_fr_sg_control_> MakeFrame() {
  // Qt needs the application object before the first widget is constructed.
  App();
  auto frame = std::make_unique<Tj_fr_sg_control_>();
  frame->resize(1000, 700);
  Fill(frame.get());
  return frame;
}

void BM_Fill(benchmark::State& state) {
  auto frame = MakeFrame();
  Texts();
  for (auto _ : state) {
    Fill(frame.get());
    // Events queued by the fill are handled inside the timed run instead of piling up over the
    // runs.
    QApplication::processEvents();
  }
}
BENCHMARK(BM_Fill)->Unit(benchmark::kMillisecond);

// data column 2 holds numbers, 0 texts; then back to the fill order by the map
void BM_SortAndBack(benchmark::State& state) {
  auto frame = MakeFrame();
  const int column = static_cast<int>(state.range(0));
  for (auto _ : state) {
    frame->sort_rows(column, true);
    // Without the way back, every run after the first would sort rows already in order.
    frame->sort_rows(-1, true);
  }
}
BENCHMARK(BM_SortAndBack)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_AutoSizeColumns(benchmark::State& state) {
  auto frame = MakeFrame();
  for (auto _ : state) frame->auto_size_columns();
}
BENCHMARK(BM_AutoSizeColumns)->Unit(benchmark::kMillisecond);

void BM_SearchToLastRow(benchmark::State& state) {
  auto frame = MakeFrame();
  TStringGrid* grid = frame->sg();
  grid->SetCells(Columns - 1, Rows, QStringLiteral("единственное совпадение"));
  Tj_fr_sg_search_* search = frame->j_fr_sg_search_1;
  frame->j_fr_sb_control_1sb_findClick();
  for (auto _ : state) {
    // QLineEdit reports a change only when the text differs, so setting the same word again
    // without clearing would start no new search.
    search->edit->setText(QString());
    // Upper case against the lower-case cell: the hit depends on case being ignored.
    search->edit->setText(QStringLiteral("ЕДИНСТВЕННОЕ"));
    if (search->found_row != Rows) state.SkipWithError("the hit was not found in the last row");
  }
}
BENCHMARK(BM_SearchToLastRow)->Unit(benchmark::kMillisecond);

}  // namespace bench_legacy_grid
