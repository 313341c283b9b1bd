/*
 * Picks the point the cursor jumps to in a scene. SnapCursor opens a cycle with Begin, asks the
 * overlay's children and then the model for their geometry, and closes it with FinishSnap.
 * Vertices, lines, guides and crossings are each tested by a method object, and all of them pass
 * candidates to Offer, which keeps a single best one and can lock the cycle. Distances are
 * compared squared and in plan. The methods share the snap's cursor point, radii and transform, so
 * nothing may be offered before Begin has set them. DrawMarkers later paints what the last cycle
 * left.
 */
#include "graphics/engine/kv_cursorsnap.h"

#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_primitives.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_scenesettings.h"
#include "platform/sysutils.h"

#include <algorithm>
#include <cmath>

namespace {

const char* const KErrSnapWithoutScene = "Объект привязки должен принадлежать сцене.";

// The guide lines: blue as a colour reference, dashed.
constexpr quint32 KGuideColor = 0xFF0000;
constexpr quint16 KGuideStipple = 0x3333;

// Ranking of a found kind: 0 for none, a lower kind ranks higher.
int SnapKindRank(qint32 kind) { return kind == 0 ? 0 : 1000 - kind; }

}  // namespace

// --- Markers

TkvSnapDraw::TkvSnapDraw(const TPoint3* points, int count, qint32 kind) : FKind(kind) {
  // Null points or a count of zero or less leave the marker without points; DrawMarkers passes
  // over such a marker.
  if (points && count > 0) FPoints.assign(points, points + count);
}

// Kind 0 stores nothing and gives null. The list owns the marker, so the returned pointer is good
// only until the list is cleared, which every Reset does.
TkvSnapDraw* TKvSnapDrawList::Add(const TPoint3* points, int count, qint32 kind) {
  if (kind == 0) return nullptr;
  FItems.push_back(std::make_unique<TkvSnapDraw>(points, count, kind));
  return FItems.back().get();
}

// --- TkvSnapMethod

TkvSnapMethod::TkvSnapMethod(TkvCustomCursorSnap* owner) : FSnap(owner) {
  // Joining the list also hands over ownership: the snap deletes its methods in its destructor, so
  // a method with an owner must be allocated with new.
  if (FSnap) FSnap->FMethods.push_back(this);
}

TkvSnapMethod::~TkvSnapMethod() {
  if (!FSnap || FSnap->FDestroying) return;
  auto& methods = FSnap->FMethods;
  methods.erase(std::remove(methods.begin(), methods.end(), this), methods.end());
}

// A locked snap makes its methods inactive, which is how the rest of a cycle's geometry is dropped
// cheaply once a vertex has been hit closely enough.
bool TkvSnapMethod::IsActive() const {
  return FEnabled && FSnap && FSnap->GetEnabled() && FSnap->IsActive() && !FSnap->GetLocked();
}

// --- TkvSnapVertex

bool TkvSnapVertex::AddVertex(const TPoint3& point, qint32 kind) {
  if (kind == 0 || !IsActive()) return false;
  // Z is dropped before the transform and again after it, so the match is made in plan only.
  TPoint3 p(point.X, point.Y, 0);
  GetSnap()->Transform().TransformPoint(p);
  FVertex = TPoint2(p.X, p.Y);
  return TestVertex(kind);
}

bool TkvSnapVertex::TestVertex(qint32 kind) {
  TkvCustomCursorSnap* snap = GetSnap();
  const TkvBounds& box = snap->GetSearchBox();
  // A cheap first test, edges included. The box has corners outside the snap circle, and Offer
  // turns those away: with radius 5 an offset of (4, 4) is inside the box, but its squared
  // distance 32 exceeds 25.
  FInside = FVertex.X >= box.Min.X && FVertex.X <= box.Max.X && FVertex.Y >= box.Min.Y && FVertex.Y <= box.Max.Y;
  if (!FInside) return false;
  const TPoint3& cursor = snap->GetCursorPoint();
  FOffset = TPoint2(FVertex.X - cursor.X, FVertex.Y - cursor.Y);
  FDistance = FOffset.X * FOffset.X + FOffset.Y * FOffset.Y;
  // Of the methods here only this one offers a lockable point, so only a vertex can end the search
  // early.
  return snap->Offer(kind, TPoint3(FVertex.X, FVertex.Y, 0), true, FDistance);
}

// --- TkvSnapLine

bool TkvSnapLine::AddLine(const TPoint3& a, const TPoint3& b) {
  if (!IsActive() || a == b) return false;
  TPoint3 pa(a.X, a.Y, 0);
  TPoint3 pb(b.X, b.Y, 0);
  const TkvMatrix3D& matrix = GetSnap()->Transform();
  matrix.TransformPoint(pa);
  matrix.TransformPoint(pb);
  return TestLine(TPoint2(pa.X, pa.Y), TPoint2(pb.X, pb.Y));
}

bool TkvSnapLine::AddLines(const float* vertices, int vertexCount, int indexCount, const quint16* indices) {
  TkvCustomCursorSnap* snap = GetSnap();
  if (!GetEnabled() || !snap || snap->GetLocked() || !vertices || !indices) return false;
  const TkvMatrix3D& matrix = snap->Transform();
  bool accepted = false;
  // Indices are taken in pairs, one segment each; with 5 indices the last one is ignored.
  for (int i = 0; i + 1 < indexCount; i += 2) {
    TPoint3 ends[2];
    for (int k = 0; k < 2; ++k) {
      const int index = indices[i + k];
      // Segments before the bad index have already been offered, and their effect on the cycle
      // stays when this raises.
      if (index >= vertexCount) throw Exception(Format(QString::fromUtf8(KVG_ERR_INVALID_INDEX), {index}));
      ends[k] = TPoint3(vertices[2 * index], vertices[2 * index + 1], 0);
      matrix.TransformPoint(ends[k]);
    }
    if (TestLine(TPoint2(ends[0].X, ends[0].Y), TPoint2(ends[1].X, ends[1].Y))) accepted = true;
  }
  return accepted;
}

bool TkvSnapLine::TestLine(const TPoint2& a, const TPoint2& b) {
  TkvCustomCursorSnap* snap = GetSnap();
  const TPoint3& cursor = snap->GetCursorPoint();
  FA = a;
  FB = b;
  FAB = TPoint2(b.X - a.X, b.Y - a.Y);
  FAC = TPoint2(cursor.X - a.X, cursor.Y - a.Y);
  // Projects the cursor onto the segment. For a = (0, 0), b = (10, 0) and cursor (4, 3), FT is 40,
  // FLength 100 and FU 0.4, so the foot is (4, 0) and the squared distance 9. A negative FT means
  // a foot before a, an FU above 1 a foot past b; neither is a candidate.
  FT = FAB.X * FAC.X + FAB.Y * FAC.Y;
  if (FT < 0) return false;
  FLength = FAB.X * FAB.X + FAB.Y * FAB.Y;
  // Distinct ends can still coincide once Z is dropped and the transform applied; this keeps the
  // division below from dividing by zero.
  if (FLength == 0) return false;
  FU = FT / FLength;
  if (FU > 1) return false;
  FFoot = TPoint2(FAB.X * FU, FAB.Y * FU);
  FFootToCursor = TPoint2(FAC.X - FFoot.X, FAC.Y - FFoot.Y);
  FDistance = FFootToCursor.X * FFootToCursor.X + FFootToCursor.Y * FFootToCursor.Y;
  if (FDistance > snap->GetSquaredSnapRadius()) return false;
  const bool accepted = snap->Offer(ksLine, TPoint3(a.X + FFoot.X, a.Y + FFoot.Y, 0), false, FDistance);
  // Kept even when the offer lost to a better candidate, since its crossing with another segment
  // may still win.
  snap->Intersection()->AddSegment(TPoint3(a.X, a.Y, 0), TPoint3(b.X, b.Y, 0));
  return accepted;
}

// --- TkvSnapOrtho

void TkvSnapOrtho::Track(const TPoint3& base) {
  if (!IsActive()) return;
  TkvCustomCursorSnap* snap = GetSnap();
  const TPoint3& cursor = snap->GetCursorPoint();
  // The smaller offset picks the axis. With base (10, 20) and cursor (17, 22) the offsets are 7
  // and 2, so the guide is horizontal, FCandidate is 2 and the snapped point is (17, 20). The base
  // is compared as given, without the snap's transform.
  FDx = std::fabs(base.X - cursor.X);
  FDy = std::fabs(base.Y - cursor.Y);
  if (FDx == 0 || FDy == 0) return;
  const bool horizontal = FDy < FDx;
  FCandidate = horizontal ? FDy : FDx;
  // The nearest base of the cycle keeps the guide; on a tie the earlier one stays, unlike in
  // Offer, where the later candidate wins.
  if (FFound && FCandidate >= FBestDistance) return;
  // A range of zero or less means no limit.
  if (snap->GetOrthoRange() > 0 && FCandidate > snap->GetOrthoRange()) return;
  FFound = true;
  FBestDistance = FCandidate;
  FGuide[0] = base;
  FGuide[1] = base;
  FSnapped = cursor;
  if (horizontal) {
    FGuide[1].X = cursor.X >= base.X ? base.X + FHalfLength : base.X - FHalfLength;
    FSnapped.Y = base.Y;
  } else {
    FGuide[1].Y = cursor.Y >= base.Y ? base.Y + FHalfLength : base.Y - FHalfLength;
    FSnapped.X = base.X;
  }
  FSnapped.Z = 0;
  const double d = FCandidate * FCandidate;
  // The guide found above is kept even when the cursor is too far from it to snap, so Finish can
  // still show it. FCandidate is a plain length and has to be squared for this test.
  if (d > snap->GetSquaredSnapRadius()) return;
  snap->Offer(ksOrtho, FSnapped, false, d);
  snap->Intersection()->AddSegment(FGuide[0], FGuide[1]);
}

// The guide points keep their old values; they are read only while FFound is set.
void TkvSnapOrtho::Reset() {
  FFound = false;
  FBestDistance = 0;
}

void TkvSnapOrtho::Finish() {
  // Kind 1 is the one DrawMarkers paints as a guide. Adding it here rather than in Track leaves
  // one guide, the best, however many bases were tracked.
  if (FFound && GetSnap()) GetSnap()->GetMarkers().Add(FGuide, 2, 1);
}

// --- TkvSnapIntersection

bool TkvSnapIntersection::IsActive() const {
  // Goes inactive as soon as the found kind ranks level with an intersection or higher; from then
  // on segments are neither stored nor tested.
  return TkvSnapMethod::IsActive() && SnapKindRank(GetSnap()->GetFoundKind()) < SnapKindRank(ksIntersection);
}

void TkvSnapIntersection::AddSegment(const TPoint3& a, const TPoint3& b) {
  if (!IsActive() || a == b) return;
  TkvCustomCursorSnap* snap = GetSnap();
  const TPoint3& cursor = snap->GetCursorPoint();
  const TPoint2 p(a.X, a.Y);
  const TPoint2 r(b.X - a.X, b.Y - a.Y);
  for (const auto& [q, qEnd] : FSegments) {
    const TPoint2 s(qEnd.X - q.X, qEnd.Y - q.Y);
    // Solves p + t·r = q + u·s; the segments meet when both t and u lie in 0 .. 1. For p = (0, 0),
    // r = (10, 0), q = (4, -2), s = (0, 8): denom is 80, t is 0.4, u is 0.25 and the crossing is
    // (4, 0).
    const double denom = r.X * s.Y - r.Y * s.X;
    if (denom == 0) continue;  // parallel segments never meet
    const double qpx = q.X - p.X;
    const double qpy = q.Y - p.Y;
    const double t = (qpx * s.Y - qpy * s.X) / denom;
    const double u = (qpx * r.Y - qpy * r.X) / denom;
    if (t < 0 || t > 1 || u < 0 || u > 1) continue;
    FPoint = TPoint2(p.X + r.X * t, p.Y + r.Y * t);
    const double dx = FPoint.X - cursor.X;
    const double dy = FPoint.Y - cursor.Y;
    FDistance = dx * dx + dy * dy;
    FOffset = std::sqrt(FDistance);
    snap->Offer(ksIntersection, TPoint3(FPoint.X, FPoint.Y, 0), false, FDistance);
  }
  // Stored after the loop, so a segment is never tested against itself.
  FSegments.emplace_back(p, TPoint2(b.X, b.Y));
}

// --- TkvCustomCursorSnap

TkvCustomCursorSnap::TkvCustomCursorSnap()
    : FVertex(new TkvSnapVertex(this)),
      FLine(new TkvSnapLine(this)),
      FOrtho(new TkvSnapOrtho(this)),
      FIntersection(new TkvSnapIntersection(this)) {}

TkvCustomCursorSnap::~TkvCustomCursorSnap() {
  FDestroying = true;
  // detached first: a method freed later must not reach back into a dead snap
  std::vector<TkvSnapMethod*> methods;
  methods.swap(FMethods);
  for (TkvSnapMethod* method : methods) method->FSnap = nullptr;
  for (TkvSnapMethod* method : methods) delete method;
}

void TkvCustomCursorSnap::ActivateClient(TkvSnapClient client) {
  if (!client) throw Exception(QString::fromUtf8(KVG_ERR_UNKNOWN_CLIENT));
  for (auto& entry : FClients)
    if (entry.first == client) {
      // Activations are counted: a client activated twice stays until its second release.
      ++entry.second;
      return;
    }
  FClients.emplace_back(client, 1);
}

void TkvCustomCursorSnap::ReleaseClient(TkvSnapClient client) {
  if (!client) throw Exception(QString::fromUtf8(KVG_ERR_UNKNOWN_CLIENT));
  auto entry = std::find_if(FClients.begin(), FClients.end(), [client](const auto& e) { return e.first == client; });
  if (entry == FClients.end()) throw Exception(QString::fromUtf8(KVG_ERR_SNAP_CLIENT_NOT_ACTIVE));
  if (--entry->second > 0) return;
  FClients.erase(entry);
  // a copy: a method may free itself or others when told
  const std::vector<TkvSnapMethod*> methods = FMethods;
  for (TkvSnapMethod* method : methods) method->ClientReleased(client);
  // With the last client gone, the exclusions go too; Reset alone keeps them.
  if (FClients.empty()) {
    FExcluded.clear();
    Reset();
  }
}

void TkvCustomCursorSnap::SetEnabled(bool on) {
  if (on == FEnabled) return;
  FEnabled = on;
  if (!on && IsActive()) Reset();
}

// Clears the result, the markers and the transform, but not the clients, exclusions, cursor or
// radii. BeginSnap calls it, so a transform has to be set after the cycle begins.
void TkvCustomCursorSnap::Reset() {
  FMarkers.Clear();
  for (TkvSnapMethod* method : FMethods) method->Reset();
  FTransform.Reset();
  FLocked = false;
  FFoundPoint = TPoint3();
  FFoundDistance = 0;
  FFoundKind = 0;
}

bool TkvCustomCursorSnap::BeginSnap(const TPoint3& cursor, double lockRadius, double orthoRange, double snapRadius) {
  if (!FEnabled || !IsActive()) return false;
  FCursorPoint = cursor;
  FOrthoRange = orthoRange;
  FSnapRadius = snapRadius;
  FSquaredSnapRadius = snapRadius * snapRadius;
  // Holds the square despite its name, ready to compare with the squared distance in Offer.
  FLockRadius = lockRadius * lockRadius;
  const TPoint3 r(snapRadius, snapRadius, snapRadius);
  FSearchBox.Min = cursor - r;
  FSearchBox.Max = cursor + r;
  FSearchBox.Empty = false;
  Reset();
  for (TkvSnapMethod* method : FMethods) method->Prepare();
  return true;
}

void TkvCustomCursorSnap::FinishSnap() {
  if (!FEnabled || !IsActive()) return;
  for (TkvSnapMethod* method : FMethods) method->Finish();
}

// The ranking: a lower kind always wins whatever its distance; within a kind the nearer
// (or an equally near later) candidate. A lockable candidate within the lock radius ends
// the search of the cycle.
bool TkvCustomCursorSnap::Offer(qint32 kind, const TPoint3& point, bool lockable, double d) {
  // The distance d is squared. With snap radius 10 the limit is 100: a kind 3 candidate held at d
  // = 4 gives way to a kind 2 one at d = 81, and no kind 3 candidate can take the place back.
  if (FLocked || kind == 0 || d > FSquaredSnapRadius) return false;
  if (FFoundKind != 0) {
    if (kind > FFoundKind) return false;
    if (kind == FFoundKind && d > FFoundDistance) return false;
  }
  FFoundKind = kind;
  FFoundPoint = point;
  FFoundDistance = d;
  // A lock radius of zero or less turns locking off.
  if (lockable && FLockRadius > 0) FLocked = d <= FLockRadius;
  return true;
}

bool TkvCustomCursorSnap::IsExcluded(const TkvGraphicObject* object) const {
  return std::find(FExcluded.begin(), FExcluded.end(), object) != FExcluded.end();
}

bool TkvCustomCursorSnap::AcceptObject(TkvGraphicObject* object) {
  if (!IsActive() || !object || !object->GetVisible() || IsExcluded(object)) return false;
  const TkvBounds& bounds = object->Bounds();
  // An object with empty bounds can't be ruled out by position, so it is let through.
  return bounds.Empty || bounds.Intersects2D(FSearchBox);
}

// --- TkvCursorSnap

TkvCursorSnap::TkvCursorSnap(TkvScene* scene) : FScene(scene) {
  if (!scene) throw Exception(QString::fromUtf8(KErrSnapWithoutScene));
}

bool TkvCursorSnap::Begin(const TPoint3& cursor) {
  if (!GetEnabled() || !IsActive()) return false;
  // The apertures are full widths in pixels, hence the halves; 2.0 keeps the half pixel of an odd
  // width (15 gives 7.5). Converting at each Begin keeps the reach constant on the screen when the
  // zoom changes.
  return BeginSnap(cursor, FScene->PixelsToScene(2), FScene->PixelsToScene(FOrthoAperture / 2.0),
                   FScene->PixelsToScene(FAperture / 2.0));
}

bool TkvCursorSnap::AcceptObject(TkvGraphicObject* object) {
  if (!TkvCustomCursorSnap::AcceptObject(object)) return false;
  const TkvBounds& bounds = object->Bounds();
  if (bounds.Empty) return true;
  TkvBounds visible;
  visible.Min = FScene->GetVisibleMin();
  visible.Max = FScene->GetVisibleMax();
  visible.Empty = false;
  return bounds.Intersects2D(visible);
}

bool TkvCursorSnap::SnapCursor(const TPoint3& cursor, TPoint3& result) {
  // Comes before every early return, so a failed call leaves no point or markers of the previous
  // cycle to draw.
  Reset();
  TkvGraphicObject* model = FScene->GetModelObject();
  if (!model) return false;
  FScene->BeginUpdate();
  struct TUpdate {
    TkvScene* Scene;
    // Balances BeginUpdate on each way out, including an exception raised while objects hand over
    // their geometry.
    ~TUpdate() { Scene->EndUpdate(); }
  } update{FScene};
  if (!Begin(cursor)) return false;
  if (TkvGraphicObject* overlay = FScene->GetOverlayRoot()) {
    // The overlay goes first, so a lock on one of its vertices spares the walk through the model.
    for (int i = 0; i < overlay->GetChildCount() && !GetLocked(); ++i) overlay->GetChild(i)->CollectSnapPoints(this);
  }
  if (!GetLocked()) model->CollectSnapPoints(this);
  // Runs even when nothing was snapped, as a guide may still have to be shown. On a false answer
  // result is left untouched.
  FinishSnap();
  if (!HasSnap()) return false;
  result = GetFoundPoint();
  return true;
}

void TkvCursorSnap::DrawMarkers() {
  if (HasSnap()) {
    // Half the aperture, the same reach Begin searches with, so the marker covers the searched
    // square around the found point.
    const double h = FScene->PixelsToScene(FAperture) / 2;
    const TPoint3& p = GetFoundPoint();
    const TPoint3 bl(p.X - h, p.Y - h, p.Z);
    const TPoint3 br(p.X + h, p.Y - h, p.Z);
    const TPoint3 tr(p.X + h, p.Y + h, p.Z);
    const TPoint3 tl(p.X - h, p.Y + h, p.Z);
    TkvSceneSettings* settings = FScene->GetSettings();
    FScene->SetPenColorOpaque(0);
    FScene->SetLineStipple(0xFFFF, 1);
    settings->SetLineWidth(2);
    switch (GetFoundKind()) {
      case ksIntersection:
        FScene->DrawLine(bl, tr);
        FScene->DrawLine(tl, br);
        break;
      case ksLine:
      case ksOrtho:
        FScene->DrawLine(bl, br);
        FScene->DrawLine(tl, tr);
        settings->SetLineWidth(1);
        FScene->DrawLine(bl, tr);
        FScene->DrawLine(tl, br);
        break;
      default:
        FScene->DrawRect(TRect2(bl.X, tr.Y, tr.X, bl.Y));
        break;
    }
  }
  // Outside the HasSnap test on purpose of the cycle's rules: a guide within the ortho range is
  // drawn even if the cursor didn't snap to it.
  TKvSnapDrawList& markers = GetMarkers();
  for (int i = 0; i < markers.GetCount(); ++i) {
    const TkvSnapDraw* marker = markers.GetItem(i);
    if (marker->GetKind() != 1 || marker->GetCount() < 2) continue;
    FScene->SetLineWidth(1);
    FScene->SetPenColorOpaque(KGuideColor);
    FScene->SetLineStipple(KGuideStipple, 1);
    FScene->BeginPrimitive(kvpLines);
    for (int k = 0; k < marker->GetCount(); ++k) FScene->Vertex3DV(&marker->GetPoints()[k]);
    FScene->EndPrimitive();
    // Back to a solid line, so the dashes don't carry over into what is drawn next.
    FScene->SetLineStipple(0xFFFF, 1);
  }
}
