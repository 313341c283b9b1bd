#pragma once
// TkvTesselator: one GLU polygon tessellator. Contours of 3D points go in; out come
// independent triangles (three records per triangle in the triangle list) or, in
// boundary-only mode, the boundary contours of their union. Needs no OpenGL context.
//
// Every record the wrapper hands out lives in its vertex pool until Clear or the
// destructor, so result lists stay valid in between. Nothing is ever thrown through
// GLU's C callbacks: a callback keeps the error (a GLU error, an unknown result type,
// an exception of a subclass's OnBegin/OnVertex/OnEnd), the rest of that polygon does
// nothing, and the wrapper raises the same exception once the GLU call returns; GLU's
// polygon is then closed and the wrapper can be used again. A non-finite coordinate is
// refused before GLU sees it. One wrapper per thread; separate wrappers are independent.

#include "core/kv_array.h"
#include "graphics/engine/kv_geometry.h"

#include <QString>
#include <QtGlobal>

#include <deque>
#include <exception>
#include <memory>
#include <vector>

class GLUtesselator;
class TkvPoints;

// The Russian text of a GLU tessellation error code (GLU_TESS_COORD_TOO_LARGE and the
// others); an unknown code is named by its number.
QString KvTessErrorText(unsigned code);

// One record of the vertex pool.
struct TkvTessVertex {
  double X = 0;
  double Y = 0;
  double Z = 0;
  // Position in the pool when made (16 bits: GetIndices refuses larger pools).
  quint16 Index = 0;
  // The caller's pointer given with the vertex (a TkvPoint, say); null for points the
  // tessellator made at intersections.
  void* Data = nullptr;
  // Free for the caller; the wrapper never reads it.
  qint32 Tag = 0;
};

// Plain lists of records; the pool owns the records.
using TkvTessVertexList = std::vector<TkvTessVertex*>;
using TkvTessCountourList = std::vector<TkvTessVertexList>;

class TkvTesselator {
public:
  // Result modes (OpenGL primitive numbers).
  static constexpr int ResultNone = -1;
  static constexpr int ResultContour = 2;    // GL_LINE_LOOP
  static constexpr int ResultTriangles = 4;  // GL_TRIANGLES
  // Most records GetIndices can number in 16 bits.
  static constexpr int MaxIndexedVertices = 65536;

  TkvTesselator();
  virtual ~TkvTesselator();
  TkvTesselator(const TkvTesselator&) = delete;
  TkvTesselator& operator=(const TkvTesselator&) = delete;

  // Null when gluNewTess failed: then the operations do nothing or return false.
  GLUtesselator* Handle() const { return FTess; }

  // Drops the results and every pool record.
  void Clear();
  // Clear, and every setting back to what a new wrapper has (an open polygon is closed
  // without results).
  void Reset();

  void SetBoundaryOnly(bool value);
  // GLU_TESS_TOLERANCE.
  void SetTolerance(double value);
  // GLU_TESS_WINDING_* (GLU's default is the odd rule; the engine uses non-zero).
  void SetWindingRule(int rule);
  // gluTessNormal: the plane's normal when the caller knows it; (0, 0, 0) lets GLU find it.
  void SetNormal(const TPoint3& normal);

  // Used only when GLU asks for a point at an intersection (combine): the first pool
  // record whose x, y and z each differ by at most this value is reused, so 0 reuses
  // only exactly equal records.
  double MergeTolerance() const { return FMergeTolerance; }
  void SetMergeTolerance(double value) { FMergeTolerance = value; }

  void BeginPolygon();
  void EndPolygon();
  void BeginContour();
  void EndContour();
  // A new pool record (never merged), passed to GLU as coordinates and vertex data.
  // Raises "Недопустимые координаты вершины тесселяции" for a non-finite coordinate;
  // the open polygon is abandoned.
  TkvTessVertex* AddVertex(void* data, double x, double y, double z);
  TkvTessVertex* AddVertexV(const TPoint3& point, void* data) { return AddVertex(data, point.X, point.Y, point.Z); }

  // One contour as one polygon. False without a handle or below 3 points (nothing changes).
  bool TessellateArray(const TkvArray<TPoint3>& points);
  bool TessellateArray(const TPoint3* points, int count);
  // The same for a collection; each record carries its TkvPoint.
  bool TessellatePoints(const TkvPoints* points, bool reverse);

  // ResultNone, ResultContour or ResultTriangles (of the last primitive begun).
  int ResultMode() const { return FResultMode; }
  // Every vertex the tessellator emitted, in order (the base OnVertex).
  const TkvArray<TPoint3>& ResultPoints() const { return FResultPoints; }

  // Triangle list: three records per triangle.
  int GetVertexCount() const { return int(FTriangles.size()); }
  TkvTessVertex* GetVertex(int index) const;
  const TkvTessVertexList& Triangles() const { return FTriangles; }
  static TPoint3 TessVertexToPoint3(const TkvTessVertex* vertex) { return {vertex->X, vertex->Y, vertex->Z}; }

  // Pool indices of the triangle list's records. Raises "Слишком много вершин
  // тесселяции..." when the pool holds more than MaxIndexedVertices records.
  void GetIndices(TkvArray<unsigned short>& indices) const;
  // All pool records in pool order.
  void GetVertexPoints(TkvArray<TPoint3>& points) const;
  void GetVertexPoints2F(TkvArray<TPoint2F>& points) const;
  int GetPoolCount() const { return int(FPool.size()); }
  TkvTessVertex* GetPoolVertex(int index) const;

  // Boundary contours (boundary-only results).
  bool HasContours() const { return FHasContours; }
  int GetContourCount() const { return int(FContours.size()); }
  TkvTessVertexList& GetContour(int index);
  const TkvTessCountourList& Contours() const { return FContours; }

  // Between BeginPolygon and EndPolygon: each contour of source (optionally thinned of
  // nearly collinear points in place, in source) as a contour of this wrapper, new
  // records carrying the source records' data when keepData, else null.
  void AddContoursFrom(TkvTesselator& source, bool simplify, bool keepData, double tolerance);
  // Clear, then source's contours as one polygon (data kept).
  void RebuildFrom(TkvTesselator& source, bool simplify, double tolerance);
  // This wrapper's own contours again (existing records); the caller brackets it with
  // BeginPolygon/EndPolygon.
  void FeedContours(bool simplify, double tolerance);
  // Empties the triangle list and tessellates the own contours as one polygon; true when
  // a triangle came out. For after a boundary-only pass with boundary-only switched off.
  bool TriangulateContours();

  // Drops nearly collinear points of a contour of at least 4 points: a point goes when
  // the unit directions into and out of it have |d1 · d2 - 1| <= tolerance.
  static void SimplifyContour(TkvTessVertexList& contour, double tolerance);

protected:
  // A result primitive begins (mode ResultContour or ResultTriangles) / ends.
  virtual void OnBegin(int mode);
  virtual void OnEnd();
  // Every emitted vertex; the base appends it to ResultPoints.
  virtual void OnVertex(double x, double y, double z);

private:
  friend struct TkvTessCallbacks;
  TkvTessVertex* NewRecord(double x, double y, double z, void* data);
  TkvTessVertex* Combine(const double coords[3]);
  void Begin(int type);
  void Vertex(TkvTessVertex* vertex);
  // Keeps the first error of the polygon; later callbacks then do nothing.
  void Fail(std::exception_ptr error);
  // After a GLU call: raises the kept error, closing GLU's polygon first.
  void RaisePending();
  void Abandon();

  GLUtesselator* FTess = nullptr;
  bool FBoundaryOnly = false;
  double FTolerance = 0;
  int FWindingRule = 0;  // GLU's default
  TPoint3 FNormal;
  std::deque<TkvTessVertex> FPool;  // stable addresses while it grows
  int FResultMode = ResultNone;
  double FMergeTolerance = 0;
  TkvArray<TPoint3> FResultPoints;
  TkvTessVertexList FTriangles;
  TkvTessCountourList FContours;
  // Emptied contours keep their memory for the next polygon: a face build tessellates
  // thousands of them on its worker.
  TkvTessCountourList FSpareContours;
  bool FHasContours = false;
  // GLU state as the wrapper left it: 0 dormant, 1 in a polygon, 2 in a contour.
  int FState = 0;
  // Set while an abandoned polygon is closed: every callback is ignored.
  bool FDiscard = false;
  std::exception_ptr FError;
};

// A base tessellator lent by the calling thread, set as a new one: making GLU's tessellator
// and its first records for every polygon cost a busy worker much of its time in the heap.
// Back to the thread's spares when the lease ends; a thread keeps them until it ends.
class TkvTessLease {
public:
  TkvTessLease();
  ~TkvTessLease();
  TkvTessLease(const TkvTessLease&) = delete;
  TkvTessLease& operator=(const TkvTessLease&) = delete;

  TkvTesselator* operator->() const { return FTess.get(); }
  TkvTesselator& operator*() const { return *FTess; }

private:
  std::unique_ptr<TkvTesselator> FTess;
};
