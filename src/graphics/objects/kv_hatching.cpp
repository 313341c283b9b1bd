/*
 * Turns a closed outline and an angle into pairs of points, each pair one hatch line inside the
 * shape. The calculation turns the outline so that the hatch lines become level, cuts it with
 * evenly spaced horizontal lines, pairs the sorted hits and turns the segments back. The drawing
 * object only marks itself as pending when its angle, step or geometry changes; the next drawing
 * recalculates once and then reuses the cached segments.
 */
#include "graphics/objects/kv_hatching.h"

#include "graphics/engine/kv_geometryutils.h"
#include "graphics/engine/kv_primitives.h"
#include "graphics/engine/kv_scene.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

double Cross(const TPoint2& a, const TPoint2& b) { return a.X * b.Y - a.Y * b.X; }

TPoint2 Rotated(const TPoint2& p, double cosA, double sinA) {
  return {p.X * cosA - p.Y * sinA, p.X * sinA + p.Y * cosA};
}

}  // namespace

// --- TkvHatchingCalc

void TkvHatchingCalc::Compute(const std::vector<TPoint2>& outline) {
  FResult.clear();
  FEdges.clear();
  // The candidates point into FEdges, so they are dropped with it, and FEdges must not grow while
  // lines are being scanned.
  FCandidates.clear();
  FUsedStep = Step;
  const int n = int(outline.size());
  if (n < 3) return;
  FOrigin = outline.front();
  for (const TPoint2& p : outline) FOrigin.MinWith(p);
  FFrame.clear();
  for (const TPoint2& p : outline) FFrame.push_back(p - FOrigin);
  const double radians = Angle * std::numbers::pi / 180;
  if (Angle != 0) {
    // Turning by minus the angle makes the hatch direction level. At 90 degrees the point (0, 1)
    // becomes (1, 0), so an upright hatch line runs along X.
    const double c = std::cos(-radians);
    const double s = std::sin(-radians);
    for (TPoint2& p : FFrame) p = Rotated(p, c, s);
    FFrameMin = FFrameMax = FFrame.front();
    for (const TPoint2& p : FFrame) {
      FFrameMin.MinWith(p);
      FFrameMax.MaxWith(p);
    }
    // Moves the turned frame to start at zero. FFrameMin keeps the offset, which ScanLine adds
    // back to each segment.
    for (TPoint2& p : FFrame) p = p - FFrameMin;
  } else {
    FFrameMin = TPoint2();
    FFrameMax = FFrame.front();
    for (const TPoint2& p : FFrame) FFrameMax.MaxWith(p);
  }
  const double w = std::fabs(FFrameMax.X - FFrameMin.X);
  const double h = std::fabs(FFrameMax.Y - FFrameMin.Y);
  for (int i = 0; i < n; ++i) {
    TkvCLine e;
    e.A = FFrame[i];
    e.B = FFrame[(i + 1) % n];
    // Repeated points, including a last point equal to the first, make no edge. Index counts only
    // the kept edges, so true neighbours still differ by 1.
    if (e.A == e.B) continue;
    e.D = e.B - e.A;
    e.Index = qint32(FEdges.size());
    FEdges.push_back(e);
  }
  if (FEdges.size() < 3 || FFrameMin == FFrameMax) return;
  // Written as a negation so that a NaN step is refused as well.
  if (!(Step > 0) || !std::isfinite(h) || !std::isfinite(w)) return;
  // With a height of 50000 and a step of 1, the spacing becomes 50000 / 10000 = 5.
  if (h / Step > KMaxScanLines) FUsedStep = h / KMaxScanLines;
  FScanDir = TPoint2(w, 0);
  // The scan direction is the same on every line, so are the vertices it passes through.
  FCrossingVertices.clear();
  for (int i = 0; i < n; ++i) {
    const TPoint2& v = FFrame[i];
    const TPoint2& prev = FFrame[(i + n - 1) % n];
    const TPoint2& next = FFrame[(i + 1) % n];
    // The scan direction is level, so the product is positive only when both neighbours lie above
    // the vertex or both below. Such peaks are left out; vertices the outline passes through, or
    // with a level edge, are kept.
    if (Cross(next - v, FScanDir) * Cross(prev - v, FScanDir) <= 0) FCrossingVertices.push_back(v);
  }
  // by index: an accumulated y would stop moving when the step is tiny against it
  for (int i = 1; i <= KMaxScanLines; ++i) {
    const double y = i * FUsedStep;
    // Neither the bottom edge nor the top is scanned: height 10 with step 3 gives lines at 3, 6
    // and 9.
    if (!(y < h)) break;
    ScanLine(y);
  }
  if (Angle != 0) {
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    for (TPoint2& p : FResult) p = Rotated(p, c, s) + FOrigin;
  } else {
    for (TPoint2& p : FResult) p = p + FOrigin;
  }
}

void TkvHatchingCalc::ScanLine(double y) {
  FScanStart = TPoint2(0, y);
  FScanEnd = TPoint2(FScanDir.X, y);
  FCandidates.clear();
  FHits.clear();
  for (const TkvCLine& e : FEdges)
    if (FScanDir.Y * e.D.X - FScanDir.X * e.D.Y != 0) FCandidates.push_back(&e);
  const int count = int(FCandidates.size());
  if (count < 2) return;
  for (int s = 0; s < count; ++s) {
    const TkvCLine* e = FCandidates[s];
    // ending on the line, not followed by its neighbour: the next candidate stands in
    if (s + 1 < count && y == e->B.Y && FCandidates[s + 1]->Index - e->Index != 1) e = FCandidates[++s];
    double x = 0, hy = 0;
    if (SegmentsIntersect(e->A.X, e->A.Y, e->B.X, e->B.Y, FScanStart.X, FScanStart.Y, FScanEnd.X, FScanEnd.Y, &x, &hy))
      FHits.emplace_back(x, hy);
  }
  for (size_t i = 0; i < FHits.size(); ++i) {
    for (size_t j = i + 1; j < FHits.size(); ++j) {
      if (FHits[j] != FHits[i]) continue;
      // A vertex on the line can be hit by both its edges. Where the outline crosses there, one
      // hit must go or the pairing below would shift; at a peak both stay and form a pair of zero
      // length. For the diamond (0,2), (2,0), (4,2), (2,4) at y = 2, the doubled hits at each side
      // shrink to one, leaving the segment from (0,2) to (4,2).
      if (std::find(FCrossingVertices.begin(), FCrossingVertices.end(), FHits[j]) != FCrossingVertices.end())
        FHits.erase(FHits.begin() + ptrdiff_t(j));
      break;
    }
  }
  // neighbour swaps until a pass swaps nothing
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (size_t i = 1; i < FHits.size(); ++i) {
      if (FHits[i].X < FHits[i - 1].X) {
        std::swap(FHits[i], FHits[i - 1]);
        swapped = true;
      }
    }
  }
  // Between an odd hit and the next one the line is inside the shape. Hits at x = 0, 2, 5, 7 give
  // 0 to 2 and 5 to 7, leaving the notch open; a last hit without a partner is dropped.
  for (size_t i = 0; i + 1 < FHits.size(); i += 2) {
    FResult.push_back(FHits[i] + FFrameMin);
    FResult.push_back(FHits[i + 1] + FFrameMin);
  }
}

// --- TkvHatching

TkvHatching::TkvHatching(TkvGraphicObject* owner) : TkvGraphicObject(owner) {
  SetOption(goClosed, true);
  NeedPen();
}

void TkvHatching::SetAngle(double angle) {
  if (angle == FAngle) return;
  FAngle = angle;
  FRecalcPending = true;
  Changed();
}

void TkvHatching::SetStep(double step) {
  // The negated test turns NaN into 1 too.
  if (!(step > 0)) step = 1;
  if (step == FStep) return;
  FStep = step;
  FRecalcPending = true;
  Changed();
}

void TkvHatching::DoGeometryChanged() {
  TkvGraphicObject::DoGeometryChanged();
  FRecalcPending = true;
}

void TkvHatching::DoDraw(TkvScene* scene) {
  if (FRecalcPending) {
    FRecalcPending = false;
    std::vector<TPoint2> outline;
    outline.reserve(size_t(GetPointCount()));
    for (int i = 0; i < GetPointCount(); ++i) {
      const TPoint3 p = GetPoint(i)->GetPoint();
      outline.emplace_back(p.X, p.Y);
    }
    TkvHatchingCalc calc;
    calc.Step = FStep;
    calc.Angle = FAngle;
    calc.Compute(outline);
    // An outline of fewer than three points gives an empty result, which also clears segments
    // cached from an earlier shape.
    FSegments = calc.GetResult();
  }
  scene->ApplyPen(GetPen());
  scene->BeginPrimitive(kvpLines);
  // Every two vertices make one separate line, which relies on the cache holding whole pairs.
  for (const TPoint2& p : FSegments) scene->Vertex2DV(&p);
  scene->EndPrimitive();
}
