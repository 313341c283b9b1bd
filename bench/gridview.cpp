// The grid view with 100,000 rows of 10 columns: filling, automatic column widths (first
// measure and after one changed row), sorting by a column and back, and a text search.

#include <QApplication>
#include <QFont>

#include <benchmark/benchmark.h>

#include "kv_bench_app.h"

#include <memory>

#include "ui/kv_gridview.h"

namespace bench_gridview {

// Times a grid widget holding 100,000 rows under five loads: filling, sizing columns, resizing
// after one edit, sorting and searching. MakeGrid builds an empty grid with typed columns, and
// FillGrid copies in the shared texts, which are built on first use and then kept. BM_Fill makes a
// new grid for each pass, while the other benchmarks fill one before their loop and reuse it, so
// changes from one pass carry into the next.
constexpr int Rows = 100000;
constexpr int Columns = 10;

QApplication& App() { return kvbench::OffscreenApp(true); }

// The text depends only on row and column, so runs are comparable. In case 0, 7919 shares no
// factor with 100000, so each number from 0 to 99999 appears once, in scattered order: row 1 gives
// 7919, row 13 gives 2947.
QString Cell(int row, int col) {
  switch (col % 4) {
    case 0: return QString::number((row * 7919) % Rows);
    case 1: return QStringLiteral("Помещение %1, этаж %2").arg(row).arg(row % 17);
    case 2: return QString::number((row % 1000) * 0.125 + col, 'f', 3);
    default: return QStringLiteral("Item %1 of column %2").arg(row * 31 % 99991).arg(col);
  }
}

std::unique_ptr<TkvGridView> MakeGrid(TColumnAutoSize size) {
  // The application must exist before any widget is constructed.
  App();
  auto grid = std::make_unique<TkvGridView>();
  grid->resize(1000, 700);
  for (int c = 0; c < Columns; ++c) {
    TGridColumn* column = grid->Columns()->AddCaption(QStringLiteral("Столбец %1").arg(c));
    column->SetAutoSize(size);
    // These remainders must match the switch in Cell: columns 0, 4 and 8 hold integers, 2 and 6
    // fractions.
    if (c % 4 == 0) column->SetDataType(cdtInteger);
    if (c % 4 == 2) column->SetDataType(cdtFloat);
  }
  return grid;
}

// Texts are made once: the benchmarks measure the grid, not QString::arg.
const std::vector<QStringList>& Texts() {
  static const std::vector<QStringList> texts = [] {
    std::vector<QStringList> result(Rows);
    for (int r = 0; r < Rows; ++r)
      for (int c = 0; c < Columns; ++c) result[static_cast<size_t>(r)] << Cell(r, c);
    return result;
  }();
  return texts;
}

void FillGrid(TkvGridView& grid) {
  grid.BeginUpdate();
  for (const QStringList& row : Texts()) grid.Items()->Add()->SubItems()->Assign(row);
  grid.EndUpdate();
}

void BM_Fill(benchmark::State& state) {
  // Builds the million strings before timing starts; otherwise the first pass would pay for them.
  Texts();
  for (auto _ : state) {
    state.PauseTiming();
    auto grid = MakeGrid(casHeader);
    state.ResumeTiming();
    FillGrid(*grid);
    state.PauseTiming();
    // Destroyed while the clock is stopped, since leaving the scope would free the full grid in
    // timed code.
    grid.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Fill)->Unit(benchmark::kMillisecond);

void BM_AutoWidths(benchmark::State& state) {
  auto grid = MakeGrid(casHeader);
  FillGrid(*grid);
  for (auto _ : state) {
    state.PauseTiming();
    // a new font: every text is measured again
    QFont f = grid->font();
    // Size 9 becomes 10 and any other becomes 9, so the size differs on every pass.
    f.setPointSize(f.pointSize() == 9 ? 10 : 9);
    grid->setFont(f);
    state.ResumeTiming();
    grid->BeginUpdate();
    for (int c = 0; c < Columns; ++c) grid->Columns()->GetItem(c)->SetAutoSize(casBoth);
    grid->EndUpdate();
    benchmark::DoNotOptimize(grid->Columns()->GetItem(1)->Width());
  }
}
BENCHMARK(BM_AutoWidths)->Unit(benchmark::kMillisecond);

void BM_AutoWidthsAfterOneRowChanged(benchmark::State& state) {
  auto grid = MakeGrid(casBoth);
  FillGrid(*grid);
  int i = 0;
  for (auto _ : state) {
    grid->BeginUpdate();
    // The counter makes the text new on each pass, so the cell really changes.
    grid->Items()->GetItem(Rows / 2)->SubItems()->Put(1, QStringLiteral("changed %1").arg(++i));
    grid->EndUpdate();
    benchmark::DoNotOptimize(grid->Columns()->GetItem(1)->Width());
  }
}
BENCHMARK(BM_AutoWidthsAfterOneRowChanged)->Unit(benchmark::kMillisecond);

void BM_SortAndBack(benchmark::State& state) {
  auto grid = MakeGrid(casHeader);
  FillGrid(*grid);
  const int column = static_cast<int>(state.range(0));
  for (auto _ : state) {
    grid->Columns()->GetItem(column)->SortBy(true);
    grid->SortByColumn(nullptr);
  }
}
// Column 0 has unique integers, 1 text, and 2 fractions where 100 rows share each value.
BENCHMARK(BM_SortAndBack)->Arg(0)->Arg(1)->Arg(2)->ArgName("column")->Unit(benchmark::kMillisecond);

void BM_FindText(benchmark::State& state) {
  auto grid = MakeGrid(casHeader);
  FillGrid(*grid);
  // only the last row holds it: every cell is looked at
  grid->Items()->GetItem(Rows - 1)->SubItems()->Put(9, QStringLiteral("Искомый Текст"));
  // The search word is lower case but the stored one starts with a capital, so matching it means
  // ignoring case.
  for (auto _ : state) benchmark::DoNotOptimize(grid->FindText(QStringLiteral("искомый"), true, 0, -1, nullptr));
}
BENCHMARK(BM_FindText)->Unit(benchmark::kMillisecond);

}  // namespace bench_gridview
