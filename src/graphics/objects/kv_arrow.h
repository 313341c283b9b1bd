#pragma once
// Two small drawn objects without a stored form: the arrow between two points with a
// triangular head (at the end, the start or the middle; open, or closed and filled) and
// the circle, arc or sector around the local origin with a radius in drawing units or
// in screen pixels (point markers).

#include "graphics/engine/kv_graphicobject.h"

// --- TkvArrow

class TkvArrow : public TkvGraphicObject {
public:
  explicit TkvArrow(TkvGraphicObject* owner = nullptr);

  QString ClassName() const override { return QStringLiteral("TkvArrow"); }

  // Vertex 0 / vertex 1; the points grow to two first.
  TkvPoint* GetStartPoint();
  TkvPoint* GetEndPoint();

  double GetHeadWidth() const { return FHeadWidth; }
  double GetHeadLength() const { return FHeadLength; }
  void SetHeadWidth(double width);
  void SetHeadLength(double length);
  void SetHeadSize(double width, double length);
  // 0 head at the start, 1 at the end, 2 in the middle.
  qint32 GetPlacement() const { return FPlacement; }
  void SetPlacement(qint32 placement);

  // The shape as last rebuilt from the vertices.
  const TPoint2& GetStart() const { return FStart; }
  const TPoint2& GetEnd() const { return FEnd; }
  const TPoint2& GetTip() const { return FTip; }
  const TPoint2& GetBase() const { return FBase; }
  const TPoint2& GetCorner1() const { return FCorner1; }
  const TPoint2& GetCorner2() const { return FCorner2; }
  // The option Closed as it was at the last rebuild: it picks the head outline's kind.
  bool GetClosedHead() const { return FClosedHead; }

protected:
  void DoGeometryChanged() override;
  void DoDraw(TkvScene* scene) override;
  void DoExportTo(TkvGeometryConsumer* consumer, TkvMatrix3D* matrix) override;

private:
  void NeedTwoPoints();
  bool FillsHead() const;

  TPoint2 FStart;
  TPoint2 FEnd;
  double FHeadWidth = 1.0;
  double FHeadLength = 1.0;
  bool FClosedHead = false;
  qint32 FPlacement = 1;
  TPoint2 FTip;
  TPoint2 FBase;
  TPoint2 FCorner1;
  TPoint2 FCorner2;
};

// --- TkvCircle

// No vertices and no bounds of its own: placed by its position or its parent's transform.
class TkvCircle : public TkvGraphicObject {
public:
  explicit TkvCircle(TkvGraphicObject* owner = nullptr);

  QString ClassName() const override { return QStringLiteral("TkvCircle"); }

  // The most steps an arc is drawn with (one per two pixels below that).
  static constexpr int KMaxSteps = 500;

  double GetRadius() const { return FRadius; }
  void SetRadius(double radius);
  // 0 drawing units, 1 screen pixels.
  qint32 GetRadiusUnit() const { return FRadiusUnit; }
  void SetRadiusUnit(qint32 unit);

  // Plain fields set by the owner; degrees.
  double StartAngle = 0;
  double EndAngle = 360;
  // The chord from the last arc point back to the first is drawn too.
  bool CloseArc = true;
  // Where the arc is drawn about, within the object's own frame. Circles placed by their
  // owner here rather than by a position share the matrix of what is drawn around them,
  // so a plan of many circles gathers into few draws.
  TPoint3 Centre;

protected:
  void DoDraw(TkvScene* scene) override;

private:
  void DrawSlice(TkvScene* scene, const TPoint3& p, const TPoint3& q);

  double FRadius = 1.0;
  qint32 FRadiusUnit = 0;
};
