#pragma once
// Parallel hatch lines across a closed outline (the object's own vertices, kept equal to
// the hatched shape by its owner), at an angle and a spacing. The segments come from a
// scan-line pass made at the first drawing after a change and kept until the next.

#include "graphics/engine/kv_graphicobject.h"

#include <vector>

// One outline edge: from A to B, D = B - A, Index its place among the edges.
struct TkvCLine {
  TPoint2 A;
  TPoint2 B;
  TPoint2 D;
  qint32 Index = -1;
};

// The scan-line pass over one outline.
class TkvHatchingCalc {
public:
  // More scan lines than this widen the step to fit: a tiny step on a large outline
  // would otherwise make millions of lines.
  static constexpr int KMaxScanLines = 10000;

  double Angle = 0;
  double Step = 1;

  // Fills Result with segments as point pairs in the outline's coordinates.
  void Compute(const std::vector<TPoint2>& outline);
  const std::vector<TPoint2>& GetResult() const { return FResult; }
  // The spacing the last Compute used (Step, or wider past KMaxScanLines).
  double GetUsedStep() const { return FUsedStep; }

private:
  void ScanLine(double y);

  std::vector<TkvCLine> FEdges;
  std::vector<TPoint2> FFrame;
  std::vector<TPoint2> FResult;
  std::vector<TPoint2> FHits;
  std::vector<TPoint2> FCrossingVertices;
  std::vector<const TkvCLine*> FCandidates;
  TPoint2 FScanStart;
  TPoint2 FScanEnd;
  TPoint2 FScanDir;
  TPoint2 FFrameMin;
  TPoint2 FFrameMax;
  TPoint2 FOrigin;
  double FUsedStep = 0;
};

class TkvHatching : public TkvGraphicObject {
public:
  explicit TkvHatching(TkvGraphicObject* owner = nullptr);

  QString ClassName() const override { return QStringLiteral("TkvHatching"); }

  // Degrees counter-clockwise from +X.
  double GetAngle() const { return FAngle; }
  void SetAngle(double angle);
  // A value <= 0 becomes 1.
  double GetStep() const { return FStep; }
  void SetStep(double step);
  bool GetRecalcPending() const { return FRecalcPending; }
  // The cached segments as point pairs.
  const std::vector<TPoint2>& GetSegments() const { return FSegments; }

protected:
  void DoGeometryChanged() override;
  void DoDraw(TkvScene* scene) override;

private:
  double FAngle = 45;
  bool FRecalcPending = true;
  double FStep = 1;
  std::vector<TPoint2> FSegments;
};
