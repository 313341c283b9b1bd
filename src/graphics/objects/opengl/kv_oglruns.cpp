/*
 * Groups primitives into runs by kind while those that overlap keep their order. Place looks up
 * the latest run in the cells a primitive touches, takes the first run of its kind that is no
 * earlier, or opens one, and records the choice in the cells for later calls.
 */
#include "graphics/objects/opengl/kv_oglruns.h"

#include <algorithm>

void TkvGLRunPlanner::Begin(int width, int height) {
  const int columns = std::max(width, 1) / CellSize + 1;
  const int rows = std::max(height, 1) / CellSize + 1;
  if (columns != FColumns || rows != FRows) {
    FColumns = columns;
    FRows = rows;
    FCells.assign(size_t(columns) * size_t(rows), TCell());
  }
  Clear();
}

void TkvGLRunPlanner::Clear() {
  // A new epoch outdates the whole grid without rewriting it.
  if (++FEpoch == 0) {
    // the stamps wrapped: none may pass for the new epoch
    std::fill(FCells.begin(), FCells.end(), TCell());
    FEpoch = 1;
  }
  FFloor = -1;
  FRunKinds.clear();
  for (std::vector<qint32>& runs : FKindRuns) runs.clear();
}

template <class TVisit>
void TkvGLRunPlanner::ForCells(const TkvGLPixelRect& rect, TVisit visit) {
  const auto column = [this](int x) { return std::clamp(x < 0 ? 0 : x / CellSize, 0, FColumns - 1); };
  const auto row = [this](int y) { return std::clamp(y < 0 ? 0 : y / CellSize, 0, FRows - 1); };
  const int c0 = column(rect.X0), c1 = column(rect.X1), r0 = row(rect.Y0), r1 = row(rect.Y1);
  for (int r = r0; r <= r1; ++r) {
    TCell* cell = FCells.data() + size_t(r) * size_t(FColumns) + size_t(c0);
    for (int c = c0; c <= c1; ++c, ++cell) visit(*cell);
  }
}

bool TkvGLRunPlanner::CoversAll(const TkvGLPixelRect* rect) const {
  // Before Begin the grid is empty, so everything is taken to cover the frame.
  if (!rect || FCells.empty()) return true;
  const qint64 columns = std::min<qint64>(qint64(rect->X1) / CellSize - qint64(rect->X0) / CellSize + 1, FColumns);
  const qint64 rows = std::min<qint64>(qint64(rect->Y1) / CellSize - qint64(rect->Y0) / CellSize + 1, FRows);
  return columns * rows > MaxCells;
}

int TkvGLRunPlanner::Place(int kind, const TkvGLPixelRect* rect) {
  const bool all = CoversAll(rect);
  // the last run holding anything the primitive overlaps
  qint32 after = all ? qint32(FRunKinds.size()) - 1 : FFloor;
  if (!all)
    ForCells(*rect, [&](const TCell& cell) {
      if (cell.Epoch == FEpoch && cell.Run > after) after = cell.Run;
    });
  if (size_t(kind) >= FKindRuns.size()) FKindRuns.resize(size_t(kind) + 1);
  std::vector<qint32>& runs = FKindRuns[size_t(kind)];
  // Runs are numbered as they open, so each kind's list is sorted. Say kind 0 opens run 0 and an
  // overlapping kind 1 opens run 1: another kind 0 over the latter needs run 2, but one touching
  // neither joins run 0.
  const auto found = std::lower_bound(runs.begin(), runs.end(), std::max(after, 0));
  qint32 run;
  if (found != runs.end()) {
    run = *found;
  } else {
    run = qint32(FRunKinds.size());
    FRunKinds.push_back(kind);
    runs.push_back(run);
  }
  if (all) {
    // Raising the floor stands in for stamping every cell.
    FFloor = std::max(FFloor, run);
  } else {
    ForCells(*rect, [&](TCell& cell) {
      if (cell.Epoch != FEpoch) cell = {FEpoch, run};
      else if (cell.Run < run) cell.Run = run;
    });
  }
  return run;
}
