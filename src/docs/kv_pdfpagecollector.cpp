/*
 * Turns the stroke and fill nodes of a PDF page into drawing objects and sorts them by place into
 * nested grid cells. Nodes arrive through NodeCallback; AddNode replays the path letters into
 * FPoints, Flush maps a finished subpath to drawing coordinates, and FindCell picks the cell that
 * takes the resulting polygon or multiline. Strokes of one colour within a cell share a multiline
 * where possible. BuildObjects comes last: it drops the empty cells and hands the objects to a
 * parent; until then the collector owns them.
 */
#include "docs/kv_pdfpagecollector.h"

#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_pens.h"
#include "graphics/objects/kv_lines.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kv_pdfpagecollector_impl {

// Three levels of 5 x 5 below the root give at most 1 + 25 + 625 + 15625 = 16276 cells.
constexpr int KLevels = 3;
constexpr int KDivisions = 5;
constexpr int KGroupAbove = 5;
// a multiline's index pairs are 16-bit: one batch holds at most this many points
constexpr int KBatchPoints = 65536;

bool Finite(const TPoint2F& p) { return std::isfinite(p.X) && std::isfinite(p.Y); }

// The number of operands a letter takes; -1 for letters outside the table.
int OperandsOf(char letter) {
  // A lower-case letter takes as many operands as its capital and also closes the subpath.
  switch (letter) {
    case 'M':
    case 'L':
    case 'l':
      return 2;
    case 'H':
    case 'h':
    case 'I':
    case 'i':
      return 1;
    case 'D':
    case 'd':
      return 0;
    case 'C':
    case 'c':
      return 6;
    case 'V':
    case 'v':
    case 'Y':
    case 'y':
    case 'R':
      return 4;
    default:
      return -1;
  }
}

}  // namespace kv_pdfpagecollector_impl

using namespace kv_pdfpagecollector_impl;

TkvPDFPageCollector::TkvPDFPageCollector(float pageWidth, float pageHeight)
    : FPageWidth(pageWidth), FPageHeight(pageHeight) {
  FBounds.Min = TPoint3(0, 0, 0);
  FBounds.Max = TPoint3(pageWidth, pageHeight, 0);
  FBounds.Empty = pageWidth == 0 && pageHeight == 0;
  FLevels = KLevels;
}

TkvPDFPageCollector::TkvPDFPageCollector(TkvPDFPageCollector* parent, const TkvBounds& bounds, float pageWidth,
                                         float pageHeight, int depth, int levels)
    : FParent(parent), FBounds(bounds), FPageWidth(pageWidth), FPageHeight(pageHeight), FDepth(depth),
      FLevels(levels) {}

TkvPDFPageCollector::~TkvPDFPageCollector() {
  // a cancelled or failed load never built them
  for (TkvGraphicObject* object : FObjects)
    if (object) TkvGraphicObject::Free(object);
}

// Runs once per cell: FLevels falls by one with each generation and stops the split at 0, and a
// cell that already has children is left as it is.
void TkvPDFPageCollector::Subdivide() {
  if (FLevels <= 0 || !FCells.empty()) return;
  const double w = FBounds.Width() / KDivisions, h = FBounds.Height() / KDivisions;
  FCells.reserve(size_t(KDivisions * KDivisions));
  for (int row = 0; row < KDivisions; ++row)
    for (int column = 0; column < KDivisions; ++column) {
      TkvBounds box;
      box.Min = TPoint3(FBounds.Min.X + column * w, FBounds.Min.Y + row * h, 0);
      box.Max = TPoint3(box.Min.X + w, box.Min.Y + h, 0);
      box.Empty = FBounds.Empty;
      FCells.push_back(std::unique_ptr<TkvPDFPageCollector>(
          new TkvPDFPageCollector(this, box, FPageWidth, FPageHeight, FDepth + 1, FLevels - 1)));
    }
}

void TkvPDFPageCollector::NodeCallback(void* user, const kvpdf::TPageNode* node) {
  if (user && node) static_cast<TkvPDFPageCollector*>(user)->AddNode(*node);
}

void TkvPDFPageCollector::AddNode(const kvpdf::TPageNode& node) {
  if (node.Kind != kvpdf::kvPageNodeStroke && node.Kind != kvpdf::kvPageNodeFill) return;
  const bool fill = node.Kind == kvpdf::kvPageNodeFill;
  FPoints.clear();
  FClose = false;
  FColor = node.Color;
  std::copy(node.Matrix, node.Matrix + 6, FMatrix);
  const int count = node.Commands ? std::max(node.CommandCount, 0) : 0;
  const int available = node.Operands ? std::max(node.OperandCount, 0) : 0;
  int next = 0;
  for (int i = 0; i < count; ++i) {
    const char letter = node.Commands[i];
    const int wanted = OperandsOf(letter);
    // Operands cut short end the walk, but the points gathered so far are still flushed after the
    // loop. The -1 of an unknown letter never exceeds the remainder, so it reaches the default
    // branch.
    if (wanted > available - next) break;  // the node carries no more
    const float* o = node.Operands + next;
    switch (letter) {
      case 'M':
        // The colour is kept, since further subpaths of the same node use it too.
        Flush(fill, false);
        // a single pending point would join this subpath by a false segment
        FPoints.clear();
        FClose = false;
        FCurrent = TPoint2F(o[0], o[1]);
        FPoints.push_back(FCurrent);
        break;
      case 'L':
      case 'l':
        FCurrent = TPoint2F(o[0], o[1]);
        FPoints.push_back(FCurrent);
        FClose = letter == 'l';
        break;
      case 'H':
      case 'h':
        FCurrent.X = o[0];
        FPoints.push_back(FCurrent);
        FClose = letter == 'h';
        break;
      case 'I':
      case 'i':
        FCurrent.Y = o[0];
        FPoints.push_back(FCurrent);
        FClose = letter == 'i';
        break;
      case 'D':
      case 'd':
        // Repeats the current point, so an M followed by D or d has the two points Flush asks for
        // and is not dropped.
        FPoints.push_back(FCurrent);
        FClose = letter == 'd';
        break;
      case 'C':
      case 'c':
        AddCurve(TPoint2F(o[0], o[1]), TPoint2F(o[2], o[3]), TPoint2F(o[4], o[5]));
        FCurrent = TPoint2F(o[4], o[5]);
        FClose = letter == 'c';
        break;
      case 'V':
      case 'v':
        if (FPoints.empty()) continue;  // operands untouched
        AddCurve(FPoints.back(), TPoint2F(o[0], o[1]), TPoint2F(o[2], o[3]));
        FCurrent = TPoint2F(o[2], o[3]);
        FClose = letter == 'v';
        break;
      case 'Y':
      case 'y':
        if (FPoints.empty()) continue;
        // the end is its own second control point
        AddCurve(TPoint2F(o[0], o[1]), TPoint2F(o[2], o[3]), TPoint2F(o[2], o[3]));
        FCurrent = TPoint2F(o[2], o[3]);
        FClose = letter == 'y';
        break;
      case 'R':
        Flush(fill, false);
        FPoints.clear();
        // The operands are two opposite corners, not a corner and a size: 10 20 110 70 gives
        // (10,20), (10,70), (110,70), (110,20).
        FPoints.push_back(TPoint2F(o[0], o[1]));
        FPoints.push_back(TPoint2F(o[0], o[3]));
        FPoints.push_back(TPoint2F(o[2], o[3]));
        FPoints.push_back(TPoint2F(o[2], o[1]));
        FCurrent = TPoint2F(o[0], o[1]);
        FClose = true;
        break;
      default:
        // An unknown letter ends the subpath; if that had two points or more, the colour goes back
        // to 0 for what follows in the node. The continue keeps the -1 from being added to next.
        Flush(fill, true);
        FPoints.clear();
        FClose = false;
        continue;
    }
    next += wanted;
    if (FClose) {
      // Closing moves the current point back to the subpath's start. It has to be read before
      // Flush, which empties FPoints.
      if (!FPoints.empty()) FCurrent = FPoints.front();
      Flush(fill, false);
      FClose = false;
    }
  }
  Flush(fill, true);
  FPoints.clear();
}

// Flattens a cubic Bezier from the last pending point into line segments. The start is already in
// FPoints, so just the later points are added; with no pending point there is nothing to start
// from.
void TkvPDFPageCollector::AddCurve(TPoint2F c1, TPoint2F c2, TPoint2F end) {
  if (FPoints.empty()) return;
  const TPoint2F s = FPoints.back();
  const double side = std::min(FPageWidth, FPageHeight);
  const double percent = std::hypot(double(end.X) - s.X, double(end.Y) - s.Y) / side * 100;
  // a page of no size or values of no size: the end point only, nothing to flatten by
  if (!(side > 0) || !std::isfinite(percent) || !Finite(c1) || !Finite(c2)) {
    FPoints.push_back(end);
    return;
  }
  // The step count grows with the chord as a percentage of the page's shorter side, within 10 to
  // 30. On a side of 600 a chord of 1.5 is 0.25 %, times 50 is 12.5, so 12 steps. The cap at 1e6
  // keeps the conversion to int in range.
  const int steps = std::clamp(int(std::min(percent * 50, 1e6)), 10, 30);
  for (int k = 1; k < steps; ++k) {
    const double t = double(k) / steps, u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    FPoints.push_back(TPoint2F(float(a * s.X + b * c1.X + c * c2.X + d * end.X),
                               float(a * s.Y + b * c1.Y + c * c2.Y + d * end.Y)));
  }
  FPoints.push_back(end);
}

// Fewer than two points make no object; they stay pending and the colour is not reset, so callers
// that start afresh clear FPoints themselves.
void TkvPDFPageCollector::Flush(bool fill, bool resetColor) {
  if (FPoints.size() < 2) return;
  const int n = int(FPoints.size());
  TkvArray<TPoint2F> mapped;
  mapped.SetCount(n);
  TPoint2F* p = mapped.ItemPtr(0);
  const float* m = FMatrix;
  bool finite = true;
  for (int i = 0; i < n; ++i) {
    const TPoint2F& q = FPoints[size_t(i)];
    // Applies the node's matrix, then flips Y, as PDF counts up from the bottom: with an identity
    // matrix and a page height of 800, (10, 100) becomes (10, 700).
    p[i] = TPoint2F(m[0] * q.X + m[2] * q.Y + m[4], FPageHeight - (m[1] * q.X + m[3] * q.Y + m[5]));
    finite = finite && Finite(p[i]);
  }
  // The closing flag and the colour are copied before the reset, because the object is built from
  // them further down.
  const bool closed = FClose;
  FPoints.clear();
  FClose = false;
  const quint32 color = FColor;
  if (resetColor) FColor = 0;
  if (!finite) return;  // no object can be placed nor drawn
  TkvBounds bounds;
  bounds.AddPoints2F(p, n);
  TkvPDFPageCollector* cell = FindCell(bounds);
  if (fill) {
    auto* polygon = KvNewGraphic<TkvPolygon2D>();
    polygon->SetPoints(mapped);
    polygon->SetColor(color);
    polygon->SetOption(goSnapToPoints, true);
    cell->AddObject(polygon, nullptr);
    return;
  }
  AddSegments(cell, p, n, closed, color);
}

// Batches of at most 65,536 points, each starting on the last point of the one before,
// so a long path keeps every segment.
void TkvPDFPageCollector::AddSegments(TkvPDFPageCollector* cell, const TPoint2F* points, int count, bool closed,
                                      quint32 color) {
  auto addBatch = [&](const TPoint2F* from, int n, bool closeBatch) {
    TkvMultiLine2D* line = cell->FindLine(color);
    if (!line) {
      line = KvNewGraphic<TkvMultiLine2D>();
      line->NeedPen()->SetColor(color);
      line->SetOption(goSnapToPoints, true);
      cell->AddObject(line, line);
    }
    TkvArray<TPoint2F> batch;
    batch.SetCount(n);
    std::copy(from, from + n, batch.ItemPtr(0));
    TkvArray<quint16> pairs;
    // Two indices per segment, plus two for the closing one: four closed points give 0 1, 1 2, 2
    // 3, 3 0.
    pairs.SetCount(2 * (n - 1) + (closeBatch ? 2 : 0));
    quint16* index = pairs.ItemPtr(0);
    for (int i = 0; i + 1 < n; ++i) {
      *index++ = quint16(i);
      *index++ = quint16(i + 1);
    }
    if (closeBatch) {
      *index++ = quint16(n - 1);
      *index++ = 0;
    }
    line->AddLines(batch, pairs);
  };
  if (count <= KBatchPoints) {
    // Closing a path of two points would only draw the same segment back again.
    addBatch(points, count, closed && count > 2);
    return;
  }
  // The step is one less than the batch size, so neighbouring batches share a point. 100,000
  // points go as 0 to 65535 and 65535 to 99999.
  for (int start = 0; start + 1 < count; start += KBatchPoints - 1)
    addBatch(points + start, std::min(KBatchPoints, count - start), false);
  // The first and last points lie in different batches here, so no index pair can join them; the
  // closing segment gets a batch of its own.
  if (closed) {
    const TPoint2F back[2] = {points[count - 1], points[0]};
    addBatch(back, 2, false);
  }
}

// Returns the deepest cell that takes the box, or this cell when no child does, so a box whose
// lower corner lies off the page normally stays at the root.
TkvPDFPageCollector* TkvPDFPageCollector::FindCell(const TkvBounds& box) {
  // the whole grid holds over 16,000 cells and a page fills few: a cell splits when first searched
  Subdivide();
  for (const auto& cell : FCells) {
    const TkvBounds& b = cell->FBounds;
    // A box may overhang its cell if it is no larger and its minimum corner lies inside. On a 500
    // x 500 page, a 15 x 15 box at (95, 10) goes to the 20-unit cell starting at (80, 0), though
    // it ends at X 110; the 4-unit cells below are too small.
    const bool holds = b.Contains(box) ||
                       (b.Width() >= box.Width() && b.Height() >= box.Height() && box.Min.X >= b.Min.X &&
                        box.Min.X <= b.Max.X && box.Min.Y >= b.Min.Y && box.Min.Y <= b.Max.Y &&
                        box.Min.Z >= b.Min.Z && box.Min.Z <= b.Max.Z);
    if (holds) return cell->FindCell(box);
  }
  return this;
}

TkvMultiLine2D* TkvPDFPageCollector::FindLine(quint32 color) const {
  if (FDepth < 1) return nullptr;  // the root never merges
  const TPoint3 centre = FBounds.Center();
  TkvMultiLine2D* found = nullptr;
  double best = 0;
  for (TkvMultiLine2D* line : FLines) {
    // The limit is tested before a batch is added, so a line just under it can still grow past it.
    if (line->GetPen()->GetColor() != color || line->GetPointCount() >= KLineLimit) continue;
    const TPoint3 d = line->GetBounds().Center() - centre;
    const double distance = d.X * d.X + d.Y * d.Y + d.Z * d.Z;
    if (!found || distance < best) {
      found = line;
      best = distance;
    }
  }
  return found;
}

void TkvPDFPageCollector::AddObject(TkvGraphicObject* object, TkvMultiLine2D* line) {
  FObjects.push_back(object);
  if (line) FLines.push_back(line);
  // Only the ancestors are counted, not the cell itself, so Prune and Build have to test FObjects
  // as well as FDescendants.
  for (TkvPDFPageCollector* up = FParent; up; up = up->FParent) ++up->FDescendants;
}

void TkvPDFPageCollector::Prune() {
  // Goes backwards, so an erase does not shift the cells still to be visited.
  for (size_t i = FCells.size(); i-- > 0;) {
    TkvPDFPageCollector* cell = FCells[i].get();
    if (cell->FDescendants == 0 && cell->FObjects.empty())
      FCells.erase(FCells.begin() + std::ptrdiff_t(i));
    else
      cell->Prune();
  }
}

void TkvPDFPageCollector::BuildObjects(TkvGraphicObject* parent) {
  if (!parent) return;
  Prune();
  Build(parent);
}

void TkvPDFPageCollector::Build(TkvGraphicObject* parent) {
  if (FDescendants == 0 && FObjects.empty()) return;
  // More than five objects in a cell below the root get a group of their own, which then also
  // holds whatever the child cells build.
  if (FDepth >= 1 && int(FObjects.size()) > KGroupAbove) {
    TkvGraphicObject* group = KvNewGraphic<TkvGraphicObject>(parent);
    group->SetParent(parent);
    parent = group;
  }
  parent->BeginUpdate();
  try {
    // handed over one by one: an object is either the parent's or still the collector's
    for (TkvGraphicObject*& object : FObjects) {
      // The entry is nulled before the handover, so the destructor does not free an object the
      // parent has taken, even if a later step throws.
      TkvGraphicObject* handed = std::exchange(object, nullptr);
      handed->SetOwner(parent);
      handed->SetParent(parent);
    }
    FObjects.clear();
    FLines.clear();
    for (const auto& cell : FCells) cell->Build(parent);
  } catch (...) {
    // BeginUpdate is matched on the failure path too, or the parent would be left in its update
    // state.
    parent->EndUpdate();
    throw;
  }
  parent->EndUpdate();
}
