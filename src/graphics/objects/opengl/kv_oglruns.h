#pragma once
// Where a gathered primitive may be drawn so that fewer draws change the picture in nothing.
// Primitives of one kind (draw state and primitive type) go into runs, each run drawn in one
// go, runs in the order they were opened. A primitive joins the earliest run of its kind
// that is drawn after every run holding something it overlaps on screen: whatever overlaps
// keeps its order, and what does not overlap cannot tell the order it was drawn in.
//
// Overlap is told by cells of the frame: each remembers the last run drawn into it.

#include <QtGlobal>

#include <vector>

// Pixels of the frame a primitive may touch, bounds included; any part beyond the frame
// counts at its edge.
struct TkvGLPixelRect {
  int X0 = 0;
  int Y0 = 0;
  int X1 = 0;
  int Y1 = 0;
};

class TkvGLRunPlanner {
public:
  // Pixels a side of a cell.
  static constexpr int CellSize = 8;
  // A primitive over more cells than this is taken to cover the whole frame.
  static constexpr int MaxCells = 4096;

  // A new frame of width x height pixels without runs.
  void Begin(int width, int height);
  // Forgets the runs, keeping the frame.
  void Clear();
  // The run a primitive of `kind` (0 or more) goes into, opened when none fits; null
  // `rect`: it may touch any pixel.
  int Place(int kind, const TkvGLPixelRect* rect);
  int RunCount() const { return int(FRunKinds.size()); }
  int RunKind(int run) const { return FRunKinds[size_t(run)]; }

private:
  struct TCell {
    quint32 Epoch = 0;
    qint32 Run = -1;
  };
  // Calls `visit` for every cell of the rectangle, clamped to the grid.
  template <class TVisit>
  void ForCells(const TkvGLPixelRect& rect, TVisit visit);
  bool CoversAll(const TkvGLPixelRect* rect) const;

  int FColumns = 0;
  int FRows = 0;
  std::vector<TCell> FCells;
  // cells of another epoch hold no run of the frame
  quint32 FEpoch = 1;
  // every cell counts as holding at least this run
  qint32 FFloor = -1;
  std::vector<qint32> FRunKinds;
  // the runs of each kind, in order
  std::vector<std::vector<qint32>> FKindRuns;
};
