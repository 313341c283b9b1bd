/*
 * Picks the object whose outline runs nearest the pick point, among those of the current floor and
 * labels. BeginSearch clears the last pick, CheckObject filters by floor, ObjectFound measures the
 * objects reported and GetResult takes the smallest distance. Objects of another floor that may
 * hold a label are let through but kept on a stack, and ObjectFound pops them instead of counting
 * them. For this to work an inner object must be reported before the one around it.
 */
#include "models/field/ui/kv_polsceneselector.h"

#include "graphics/engine/kv_geometryutils.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_map.h"
#include "graphics/engine/kv_points.h"
#include "models/field/drawing/kv_polgraphic2d.h"
#include "models/field/drawing/kv_polmap.h"

#include <algorithm>
#include <memory>

namespace {

// Stays as the distance when no segment has a foot for the point; the object is still a hit but
// ranks behind those with a measured distance.
constexpr double KNoFoot = 1e300;

bool InBox(const TkvBounds& box, double x, double y) {
  return x >= box.Min.X && x <= box.Max.X && y >= box.Min.Y && y <= box.Max.Y;
}

bool SegmentTouchesBox(const TPoint3& a, const TPoint3& b, const TkvBounds& box) {
  // An end inside settles it; otherwise the sides are tried, since a long segment can cross the
  // box with both ends outside: (-1,1) to (3,1) through a box from 0 to 2.
  if (InBox(box, a.X, a.Y) || InBox(box, b.X, b.Y)) return true;
  const double x1 = box.Min.X, y1 = box.Min.Y, x2 = box.Max.X, y2 = box.Max.Y;
  return SegmentsIntersect(a.X, a.Y, b.X, b.Y, x1, y1, x2, y1) ||
         SegmentsIntersect(a.X, a.Y, b.X, b.Y, x2, y1, x2, y2) ||
         SegmentsIntersect(a.X, a.Y, b.X, b.Y, x2, y2, x1, y2) || SegmentsIntersect(a.X, a.Y, b.X, b.Y, x1, y2, x1, y1);
}

// Squared distance to the foot of the perpendicular when the foot lies on the segment.
void NearerFoot(const TPoint3& a, const TPoint3& b, const TPoint2& p, double& best) {
  TPoint2 foot;
  // For the segment (0,0) to (10,0), the point (3,4) gives 16, while (12,4) has no foot on it and
  // leaves best as it was.
  if (ProjectPointOnSegment2(TPoint2(a.X, a.Y), TPoint2(b.X, b.Y), p, pmSegment, foot))
    best = std::min(best, DistanceSquared2(p, foot));
}

}  // namespace

TkvPolSceneSelector::TkvPolSceneSelector(TkvScene* scene) : TkvSceneSelector(scene) {}

TkvPolMap* TkvPolSceneSelector::GetDrawing() const { return static_cast<TkvPolMap*>(FDrawing.Get()); }

void TkvPolSceneSelector::SetDrawing(TkvPolMap* drawing) { FDrawing = drawing; }

void TkvPolSceneSelector::Reset() {
  FCandidates.clear();
  FOffFloor.clear();
  FPickDrawing = nullptr;
  FPickDrawingSought = false;
}

TkvPolMap* TkvPolSceneSelector::DrawingOf(TkvGraphicObject* object) {
  if (TkvPolMap* drawing = GetDrawing()) return drawing;
  // The flag is kept apart from the pointer so that a failed climb is remembered too. The first
  // object asked about decides for the whole pick, until Reset.
  if (!FPickDrawingSought) {
    FPickDrawingSought = true;
    for (TkvGraphicObject* up = object; up && !FPickDrawing; up = up->GetParent())
      FPickDrawing = dynamic_cast<TkvPolMap*>(up);
  }
  return FPickDrawing;
}

void TkvPolSceneSelector::BeginSearch() { Reset(); }

void TkvPolSceneSelector::CheckObject(TkvGraphicObject* object, bool& accept) {
  // layers are searched through; a label shows on its object's floor and any other
  if (!object || dynamic_cast<TkvLayer*>(object) || dynamic_cast<TkvPolText*>(object)) return;
  TkvPolMap* drawing = DrawingOf(object);
  if (!drawing || drawing->IsOnCurrentFloor(object, false)) return;
  // an object of another floor is searched only for its label, made here when never drawn
  if (object->GetSelectMode() == 2) object->NeedChildren();
  // The count is read only after NeedChildren, or an object never drawn would look childless and
  // be refused along with its label.
  if (object->GetSelectMode() == 2 && object->GetChildCount() > 0)
    FOffFloor.push_back(object);
  else
    accept = false;
}

bool TkvPolSceneSelector::HitObject(TkvGraphicObject* object, const TPoint3& point, const TkvBounds& pickBox,
                                    double& distance) {
  if (!object) return false;
  std::vector<TPoint3> points;
  bool closed = object->HasOption(goClosed);
  if (object->HasPoints()) {
    std::unique_ptr<TPointEnum> source = object->GetPointEnum(true);
    // A negative count is raised to 0 first, as the conversion to size_t would turn it into a huge
    // size.
    points.resize(static_cast<size_t>(std::max(source->GetCount(), 0)));
    for (size_t i = 0; i < points.size(); ++i) source->GetPoint(int(i), points[i]);
  }
  if (points.empty() && dynamic_cast<TkvPolText*>(object)) {
    // a label keeps no outline points: its laid-out text box stands in
    const TkvBounds& box = object->GetBounds();
    if (box.Empty) return false;
    points = {TPoint3(box.Min.X, box.Min.Y, 0), TPoint3(box.Max.X, box.Min.Y, 0), TPoint3(box.Max.X, box.Max.Y, 0),
              TPoint3(box.Min.X, box.Max.Y, 0)};
    closed = true;
  }
  const int count = int(points.size());
  if (count < 1) return false;
  // A single point has no outline to test, so the object's bounds decide the hit.
  if (count == 1) {
    if (!InBox(object->GetBounds(), point.X, point.Y)) return false;
    distance = Distance2D(point, points[0]);
    return true;
  }
  const TPoint2 p(point.X, point.Y);
  // A closed outline is hit anywhere inside it and ignores pickBox; an open line must touch
  // pickBox.
  if (closed) {
    if (!PointInPolygon2(p, points.data(), count)) return false;
  } else {
    bool touched = false;
    for (int i = 0; i + 1 < count && !touched; ++i)
      touched = SegmentTouchesBox(points[size_t(i)], points[size_t(i) + 1], pickBox);
    if (!touched) return false;
  }
  // In a room 10 by 10 clicked at its centre each wall is 5 away, giving 25; a square detector 1
  // wide at the same spot gives 0.25 and so wins over the room.
  double best = KNoFoot;
  for (int i = 0; i + 1 < count; ++i) NearerFoot(points[size_t(i)], points[size_t(i) + 1], p, best);
  // The closing side is not among the pairs above; with two points it would only repeat the one
  // segment.
  if (closed && count >= 3) NearerFoot(points.back(), points.front(), p, best);
  distance = best;
  return true;
}

void TkvPolSceneSelector::ObjectFound(TkvGraphicObject* object, bool& /*keepSearching*/) {
  // Comparing with the top alone is enough, because the innermost object is pushed last.
  if (!FOffFloor.empty() && FOffFloor.back() == object) {
    FOffFloor.pop_back();
    return;
  }
  double distance = 0;
  if (HitObject(object, GetPickCenter(), GetPickBox(), distance)) FCandidates.push_back({object, distance});
}

// The first candidate is taken whatever its distance; after that only a strictly smaller one
// replaces it, so a tie goes to the object met first. No candidates leave the result null.
void TkvPolSceneSelector::GetResult(TkvGraphicObject*& object) {
  object = nullptr;
  double best = 0;
  for (const TCandidate& each : FCandidates)
    if (!object || each.Distance < best) {
      object = each.Object;
      best = each.Distance;
    }
}
