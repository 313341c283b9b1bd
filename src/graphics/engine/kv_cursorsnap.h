#pragma once
// Cursor snapping: while a client (a command, a captured handle) needs points, every
// mouse move runs one cycle in which the objects near the cursor offer candidates
// (vertices, nearest points of segments, crossings, the ortho line through a base
// point); the best one by kind, then by distance, becomes the cursor position.
// All tests work in the x-y plane and a snapped point has z = 0.

#include "graphics/engine/kv_geometry.h"
#include "graphics/engine/kv_matrix3d.h"

#include <QtGlobal>

#include <memory>
#include <utility>
#include <vector>

class TkvCustomCursorSnap;
class TkvGraphicObject;
class TkvScene;

// Candidate kinds: a lower number always wins.
enum : qint32 { ksVertex = 1, ksIntersection = 3, ksLine = 4, ksOrtho = 5 };

// Whoever activates snapping; only its identity counts.
using TkvSnapClient = const void*;

// --- Markers

class TkvSnapDraw {
public:
  TkvSnapDraw(const TPoint3* points, int count, qint32 kind);
  qint32 GetKind() const { return FKind; }
  int GetCount() const { return int(FPoints.size()); }
  const TPoint3* GetPoints() const { return FPoints.data(); }

private:
  qint32 FKind;
  std::vector<TPoint3> FPoints;
};

class TKvSnapDrawList {
public:
  // Kind 0 adds nothing and answers null; the points are copied.
  TkvSnapDraw* Add(const TPoint3* points, int count, qint32 kind);
  void Clear() { FItems.clear(); }
  int GetCount() const { return int(FItems.size()); }
  TkvSnapDraw* GetItem(int index) const { return FItems.at(size_t(index)).get(); }

private:
  std::vector<std::unique_ptr<TkvSnapDraw>> FItems;
};

// --- Methods

// A way of finding candidates. A method made with a snap as owner joins its method list
// and is freed with it.
class TkvSnapMethod {
public:
  explicit TkvSnapMethod(TkvCustomCursorSnap* owner);
  TkvSnapMethod(const TkvSnapMethod&) = delete;
  TkvSnapMethod& operator=(const TkvSnapMethod&) = delete;
  virtual ~TkvSnapMethod();

  TkvCustomCursorSnap* GetSnap() const { return FSnap; }
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool on) { FEnabled = on; }

  virtual void ClientReleased(TkvSnapClient /*client*/) {}
  virtual void Reset() {}
  virtual void Prepare() {}
  virtual void Finish() {}
  // Enabled, owned by an enabled and active snap whose search is not locked.
  virtual bool IsActive() const;

private:
  friend class TkvCustomCursorSnap;
  TkvCustomCursorSnap* FSnap;
  bool FEnabled = true;
};

class TkvSnapVertex : public TkvSnapMethod {
public:
  using TkvSnapMethod::TkvSnapMethod;
  // x and y of the point through the snap's transform; only inside the search box.
  bool AddVertex(const TPoint3& point, qint32 kind);

private:
  bool TestVertex(qint32 kind);

  TPoint2 FVertex;
  bool FInside = false;
  TPoint2 FOffset;
  double FDistance = 0;
};

class TkvSnapLine : public TkvSnapMethod {
public:
  using TkvSnapMethod::TkvSnapMethod;
  // False when A equals B exactly.
  bool AddLine(const TPoint3& a, const TPoint3& b);
  // vertices: x, y pairs; indices: pairs of vertex numbers (indexCount even). True when
  // any segment gave an accepted candidate; a bad index raises, keeping what came before.
  bool AddLines(const float* vertices, int vertexCount, int indexCount, const quint16* indices);

private:
  // A and B already transformed.
  bool TestLine(const TPoint2& a, const TPoint2& b);

  TPoint2 FA;
  TPoint2 FB;
  double FT = 0;
  double FLength = 0;
  double FU = 0;
  TPoint2 FAB;
  TPoint2 FAC;
  TPoint2 FFootToCursor;
  TPoint2 FFoot;
  double FDistance = 0;
};

class TkvSnapOrtho : public TkvSnapMethod {
public:
  using TkvSnapMethod::TkvSnapMethod;
  // The horizontal or vertical line through the base point nearer to the cursor: a guide
  // within the ortho range, a candidate within the snap radius.
  void Track(const TPoint3& base);
  void Reset() override;
  void Finish() override;

  bool GetFound() const { return FFound; }
  double GetBestDistance() const { return FBestDistance; }
  const TPoint3* GetGuide() const { return FGuide; }

private:
  double FHalfLength = 1000000;
  double FBestDistance = 0;
  bool FFound = false;
  TPoint3 FGuide[2];
  double FCandidate = 0;
  double FDx = 0;
  double FDy = 0;
  TPoint3 FSnapped;
};

class TkvSnapIntersection : public TkvSnapMethod {
public:
  using TkvSnapMethod::TkvSnapMethod;
  // Offers the crossings with the segments stored in this cycle, then stores this one.
  void AddSegment(const TPoint3& a, const TPoint3& b);
  void Reset() override { FSegments.clear(); }
  void Finish() override { FSegments.clear(); }
  // Also: no vertex or crossing found yet.
  bool IsActive() const override;
  int GetSegmentCount() const { return int(FSegments.size()); }

private:
  std::vector<std::pair<TPoint2, TPoint2>> FSegments;
  TPoint2 FPoint;
  double FDistance = 0;
  double FOffset = 0;
};

// --- The snap

class TkvCustomCursorSnap {
public:
  TkvCustomCursorSnap();
  TkvCustomCursorSnap(const TkvCustomCursorSnap&) = delete;
  TkvCustomCursorSnap& operator=(const TkvCustomCursorSnap&) = delete;
  virtual ~TkvCustomCursorSnap();

  // A client may activate several times and releases as often.
  void ActivateClient(TkvSnapClient client);
  void ReleaseClient(TkvSnapClient client);
  bool IsActive() const { return !FClients.empty(); }
  bool HasSnap() const { return FFoundKind != 0; }
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool on);

  void Reset();
  // All in scene units. False when disabled or without a client.
  bool BeginSnap(const TPoint3& cursor, double lockRadius, double orthoRange, double snapRadius);
  void FinishSnap();
  // d: the squared distance to the cursor. See the ranking in the .cpp.
  bool Offer(qint32 kind, const TPoint3& point, bool lockable, double d);

  // Whether an object takes part in the walk (it is not blocked and its bounds are up to date).
  virtual bool AcceptObject(TkvGraphicObject* object);

  bool GetLocked() const { return FLocked; }
  const TPoint3& GetCursorPoint() const { return FCursorPoint; }
  // Never offered; emptied when the last client leaves. Pointers are only compared.
  std::vector<const TkvGraphicObject*>& ExcludedObjects() { return FExcluded; }
  bool IsExcluded(const TkvGraphicObject* object) const;
  const std::vector<TkvSnapMethod*>& GetMethods() const { return FMethods; }
  TKvSnapDrawList& GetMarkers() { return FMarkers; }
  // The transform of the object being visited.
  TkvMatrix3D& Transform() { return FTransform; }

  TkvSnapVertex* Vertex() const { return FVertex; }
  TkvSnapLine* Line() const { return FLine; }
  TkvSnapOrtho* Ortho() const { return FOrtho; }
  TkvSnapIntersection* Intersection() const { return FIntersection; }

  double GetOrthoRange() const { return FOrthoRange; }
  double GetSnapRadius() const { return FSnapRadius; }
  double GetSquaredSnapRadius() const { return FSquaredSnapRadius; }
  // Squared.
  double GetLockRadius() const { return FLockRadius; }
  const TkvBounds& GetSearchBox() const { return FSearchBox; }
  const TPoint3& GetFoundPoint() const { return FFoundPoint; }
  qint32 GetFoundKind() const { return FFoundKind; }
  double GetFoundDistance() const { return FFoundDistance; }
  int GetClientCount() const { return int(FClients.size()); }

private:
  friend class TkvSnapMethod;

  std::vector<std::pair<TkvSnapClient, int>> FClients;
  bool FLocked = false;
  TPoint3 FCursorPoint;
  std::vector<const TkvGraphicObject*> FExcluded;
  bool FEnabled = true;
  bool FDestroying = false;
  std::vector<TkvSnapMethod*> FMethods;
  TKvSnapDrawList FMarkers;
  TkvMatrix3D FTransform;
  TkvSnapVertex* FVertex;
  TkvSnapLine* FLine;
  TkvSnapOrtho* FOrtho;
  TkvSnapIntersection* FIntersection;
  double FOrthoRange = 0;
  double FSnapRadius = 0;
  TPoint3 FFoundPoint;
  qint32 FFoundKind = 0;
  double FFoundDistance = 0;
  double FSquaredSnapRadius = 0;
  TkvBounds FSearchBox;
  double FLockRadius = 0;
};

// The snap of a scene: radii in pixels at the scene's current zoom.
class TkvCursorSnap : public TkvCustomCursorSnap {
public:
  // A null scene raises.
  explicit TkvCursorSnap(TkvScene* scene);

  TkvScene* GetScene() const { return FScene; }
  // Pixels: the snap radius is half the aperture, the ortho range half the ortho aperture.
  int GetAperture() const { return FAperture; }
  void SetAperture(int pixels) { FAperture = pixels; }
  int GetOrthoAperture() const { return FOrthoAperture; }
  void SetOrthoAperture(int pixels) { FOrthoAperture = pixels; }

  // BeginSnap at the cursor point with a 2-pixel lock radius.
  bool Begin(const TPoint3& cursor);
  // Also: bounds meeting the scene's visible area.
  bool AcceptObject(TkvGraphicObject* object) override;
  // One whole cycle for a cursor point: the overlay root's children, then the model
  // object unless locked. True with the snapped point in result; otherwise result is
  // left alone.
  bool SnapCursor(const TPoint3& cursor, TPoint3& result);
  // The found-point marker and the guide lines of the last cycle; at every paint.
  void DrawMarkers();

private:
  TkvScene* FScene;
  int FAperture = 10;
  int FOrthoAperture = 50;
};
