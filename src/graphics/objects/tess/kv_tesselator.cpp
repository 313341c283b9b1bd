/*
 * Feeds polygon contours to GLU's tessellator and collects what its callbacks emit, as triangle or
 * boundary lists of pointers into one vertex pool. Callers bracket their vertices with
 * BeginPolygon, BeginContour, EndContour and EndPolygon, and FState records which of these GLU is
 * inside. The callbacks run within those GLU calls and park an exception in FError; RaisePending
 * rethrows it once GLU has returned. BeginPolygon clears no results, so they add up over polygons
 * until Clear. A small per-thread stock at the end lends out tessellators and resets them when
 * they come back.
 */
#include "graphics/objects/tess/kv_tesselator.h"

#include "graphics/engine/kv_points.h"
#include "platform/sysutils.h"

#include <GL/glu.h>

#include <cmath>

namespace {

const char KErrUnknownResultType[] = "Неизвестный тип объекта результата тесселяции (%d).";
const char KErrBadCoordinate[] = "Недопустимые координаты вершины тесселяции (%s; %s; %s).";
const char KErrTooManyVertices[] =
    "Слишком много вершин тесселяции (%d): 16-битные индексы допускают не более %d вершин.";

Exception GluError(GLenum code) { return Exception(KvTessErrorText(code)); }

TPoint3 UnitDirection(const TkvTessVertex* from, const TkvTessVertex* to) {
  TPoint3 d(to->X - from->X, to->Y - from->Y, to->Z - from->Z);
  d.Normalize();
  return d;
}

// Both vectors must have unit length, since the dot product is then the cosine of the angle
// between them. A tolerance of 0.0001 accepts angles up to about 0.8 degrees. Opposite directions
// give -1, a difference of 2, so the tip of a spike does not count as straight.
bool Parallel(const TPoint3& a, const TPoint3& b, double tolerance) { return std::fabs(a.Dot(b) - 1.0) <= tolerance; }

}  // namespace

// GLU's own texts are English and reach the user's error window.
QString KvTessErrorText(unsigned code) {
  static const struct {
    GLenum Code;
    const char* Text;
  } texts[] = {
      {GLU_TESS_MISSING_BEGIN_POLYGON, "Ошибка тесселяции: контур передан вне многоугольника."},
      {GLU_TESS_MISSING_BEGIN_CONTOUR, "Ошибка тесселяции: вершина передана вне контура."},
      {GLU_TESS_MISSING_END_POLYGON, "Ошибка тесселяции: многоугольник не завершён."},
      {GLU_TESS_MISSING_END_CONTOUR, "Ошибка тесселяции: контур не завершён."},
      {GLU_TESS_COORD_TOO_LARGE, "Ошибка тесселяции: координата вершины слишком велика."},
      {GLU_TESS_NEED_COMBINE_CALLBACK, "Ошибка тесселяции: контуры пересекаются, а точка пересечения не получена."},
      {GLU_OUT_OF_MEMORY, "Ошибка тесселяции: недостаточно памяти."},
  };
  for (const auto& t : texts)
    if (t.Code == code) return QString::fromUtf8(t.Text);
  return QStringLiteral("Ошибка тесселяции (код GLU %1).").arg(code);
}

// GLU calls these through C function pointers: nothing may leave them by exception.
struct TkvTessCallbacks {
  // Begin and Vertex need no try here because the members they forward to catch everything
  // themselves; End, Error and Combine catch in the callback.
  static void GLAPIENTRY Begin(GLenum type, void* self) noexcept {
    static_cast<TkvTesselator*>(self)->Begin(int(type));
  }

  static void GLAPIENTRY Vertex(void* vertex, void* self) noexcept {
    static_cast<TkvTesselator*>(self)->Vertex(static_cast<TkvTessVertex*>(vertex));
  }

  static void GLAPIENTRY End(void* self) noexcept {
    auto* t = static_cast<TkvTesselator*>(self);
    if (t->FError || t->FDiscard) return;
    try {
      t->OnEnd();
    } catch (...) {
      t->Fail(std::current_exception());
    }
  }

  static void GLAPIENTRY Error(GLenum code, void* self) noexcept {
    auto* t = static_cast<TkvTesselator*>(self);
    if (t->FError || t->FDiscard) return;
    try {
      // Thrown inside the try so that a failure while building the message is kept too, instead of
      // ending the program at noexcept.
      throw GluError(code);
    } catch (...) {
      t->Fail(std::current_exception());
    }
  }

  // Registered only so that GLU hands out independent triangles, never fans or strips.
  static void GLAPIENTRY EdgeFlag(GLboolean, void*) noexcept {}

  // The weights go unused: a point made here takes only its coordinates, and the neighbours' Data
  // is not blended into it.
  static void GLAPIENTRY Combine(GLdouble coords[3], void* neighbours[4], GLfloat[4], void** out, void* self) noexcept {
    auto* t = static_cast<TkvTesselator*>(self);
    // GLU stops with an error of its own when combine gives nothing back.
    *out = neighbours[0];
    if (t->FError || t->FDiscard) return;
    try {
      *out = t->Combine(coords);
    } catch (...) {
      t->Fail(std::current_exception());
    }
  }
};

TkvTesselator::TkvTesselator() {
  FTess = gluNewTess();
  if (!FTess) return;
  using Fn = _GLUfuncptr;
  // The _DATA variants pass the pointer given to gluTessBeginPolygon as the last argument, which
  // is how a static function finds its wrapper. The cast hides the signatures from the compiler,
  // so each must match what GLU calls for that callback.
  gluTessCallback(FTess, GLU_TESS_BEGIN_DATA, reinterpret_cast<Fn>(&TkvTessCallbacks::Begin));
  gluTessCallback(FTess, GLU_TESS_VERTEX_DATA, reinterpret_cast<Fn>(&TkvTessCallbacks::Vertex));
  gluTessCallback(FTess, GLU_TESS_END_DATA, reinterpret_cast<Fn>(&TkvTessCallbacks::End));
  gluTessCallback(FTess, GLU_TESS_ERROR_DATA, reinterpret_cast<Fn>(&TkvTessCallbacks::Error));
  // Without this one GLU may emit fans and strips, which TkvTesselator::Begin rejects as an
  // unknown result type.
  gluTessCallback(FTess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Fn>(&TkvTessCallbacks::EdgeFlag));
  gluTessCallback(FTess, GLU_TESS_COMBINE_DATA, reinterpret_cast<Fn>(&TkvTessCallbacks::Combine));
}

TkvTesselator::~TkvTesselator() {
  if (FTess) {
    // A subclass's part is already destroyed here, so the polygon is closed with callbacks
    // discarded and no results or hooks are run.
    if (FState != 0) Abandon();
    gluDeleteTess(FTess);
  }
}

void TkvTesselator::Clear() {
  FTriangles.clear();
  for (TkvTessVertexList& contour : FContours) {
    // clear() keeps the list's capacity, which is what makes the spare worth moving over.
    contour.clear();
    FSpareContours.push_back(std::move(contour));
  }
  FContours.clear();
  FHasContours = false;
  // The lists above point into the pool and have to be emptied with it. Clear does not belong
  // inside an open polygon, because GLU still holds pointers to the records it was fed.
  FPool.clear();
  FResultPoints.SetCount(0);
  FResultMode = ResultNone;
}

void TkvTesselator::Reset() {
  // Comes before Clear so that GLU lets go of the pool records before they are freed.
  Abandon();
  FError = nullptr;
  Clear();
  FMergeTolerance = 0;
  // only what differs from GLU's defaults goes back to GLU
  if (FBoundaryOnly) SetBoundaryOnly(false);
  if (FTolerance != 0) SetTolerance(0);
  if (FWindingRule != 0) SetWindingRule(GLU_TESS_WINDING_ODD);
  // SetWindingRule stores the constant it is given, so the field returns to 0 here, the mark of a
  // rule never set.
  FWindingRule = 0;
  if (FNormal.X != 0 || FNormal.Y != 0 || FNormal.Z != 0) SetNormal({0, 0, 0});
}

void TkvTesselator::SetBoundaryOnly(bool value) {
  FBoundaryOnly = value;
  if (FTess) gluTessProperty(FTess, GLU_TESS_BOUNDARY_ONLY, value ? 1.0 : 0.0);
}

void TkvTesselator::SetTolerance(double value) {
  FTolerance = value;
  if (FTess) gluTessProperty(FTess, GLU_TESS_TOLERANCE, value);
}

void TkvTesselator::SetWindingRule(int rule) {
  FWindingRule = rule;
  if (FTess) gluTessProperty(FTess, GLU_TESS_WINDING_RULE, rule);
}

void TkvTesselator::SetNormal(const TPoint3& normal) {
  FNormal = normal;
  if (FTess) gluTessNormal(FTess, normal.X, normal.Y, normal.Z);
}

// --- GLU calls

void TkvTesselator::BeginPolygon() {
  if (!FTess) return;
  // A polygon an exception left open is closed without results first.
  if (FState != 0) Abandon();
  FError = nullptr;
  // `this` is the polygon data that comes back to each callback as self.
  gluTessBeginPolygon(FTess, this);
  FState = 1;
  RaisePending();
}

void TkvTesselator::EndPolygon() {
  if (!FTess) return;
  if (FState == 0)
    Fail(std::make_exception_ptr(GluError(GLU_TESS_MISSING_BEGIN_POLYGON)));
  else {
    // The sweep runs inside this call, so this is where the results arrive and where intersections
    // are combined.
    gluTessEndPolygon(FTess);  // GLU is dormant afterwards, whatever happened inside
    // Set before RaisePending, whose Abandon would otherwise end the same polygon a second time.
    FState = 0;
  }
  RaisePending();
}

void TkvTesselator::BeginContour() {
  if (!FTess) return;
  // GLU would begin a polygon of its own without our polygon data.
  if (FState == 0)
    Fail(std::make_exception_ptr(GluError(GLU_TESS_MISSING_BEGIN_POLYGON)));
  else {
    gluTessBeginContour(FTess);
    FState = 2;
  }
  RaisePending();
}

void TkvTesselator::EndContour() {
  if (!FTess) return;
  if (FState != 2)
    Fail(std::make_exception_ptr(GluError(GLU_TESS_MISSING_BEGIN_CONTOUR)));
  else {
    gluTessEndContour(FTess);
    FState = 1;
  }
  RaisePending();
}

TkvTessVertex* TkvTesselator::AddVertex(void* data, double x, double y, double z) {
  // GLU's sweep is undefined on NaN and infinities.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
    Fail(std::make_exception_ptr(Exception(Format(
        QString::fromUtf8(KErrBadCoordinate),
        {FloatToStrF(x, ffGeneral, 15, 0), FloatToStrF(y, ffGeneral, 15, 0), FloatToStrF(z, ffGeneral, 15, 0)}))));
    // Fail has just left an error, so this always throws and a refused vertex never gets a pool
    // record.
    RaisePending();
  }
  // Made even without a GLU handle, so the caller still gets a valid record to work with.
  TkvTessVertex* record = NewRecord(x, y, z, data);
  if (!FTess) return record;
  if (FState != 2) {
    Fail(std::make_exception_ptr(
        GluError(FState == 0 ? GLU_TESS_MISSING_BEGIN_POLYGON : GLU_TESS_MISSING_BEGIN_CONTOUR)));
  } else {
    // The record goes in twice. &record->X is read as GLU's array of three doubles, so X, Y and Z
    // must stay adjacent and in this order in TkvTessVertex; the second pointer is what GLU hands
    // back to Vertex.
    gluTessVertex(FTess, &record->X, record);
  }
  RaisePending();
  return record;
}

void TkvTesselator::Fail(std::exception_ptr error) {
  if (!FError) FError = error;
}

// Only for use after a GLU call has returned: from a callback it would throw through GLU's C
// frames. Abandon runs while FError is still set, and the local copy lets the field be emptied
// before the throw, so the next polygon starts without an error. Triangles or contours gathered
// before the failure stay in their lists until Clear.
void TkvTesselator::RaisePending() {
  if (!FError) return;
  std::exception_ptr error = FError;
  Abandon();
  FError = nullptr;
  std::rethrow_exception(error);
}

void TkvTesselator::Abandon() {
  if (!FTess || FState == 0) return;
  FDiscard = true;
  // GLU expects the contour to end before its polygon, so state 2 needs both calls and state 1
  // only the second.
  if (FState == 2) gluTessEndContour(FTess);
  gluTessEndPolygon(FTess);
  FDiscard = false;
  FState = 0;
}

// --- convenience

bool TkvTesselator::TessellateArray(const TkvArray<TPoint3>& points) {
  return TessellateArray(points.begin(), points.GetCount());
}

bool TkvTesselator::TessellateArray(const TPoint3* points, int count) {
  if (!FTess || count < 3) return false;
  // Nothing is cleared first: a second call adds its triangles and records to those of the first.
  BeginPolygon();
  BeginContour();
  for (int i = 0; i < count; ++i) AddVertexV(points[i], nullptr);
  EndContour();
  EndPolygon();
  return true;
}

bool TkvTesselator::TessellatePoints(const TkvPoints* points, bool reverse) {
  if (!FTess || !points || points->GetCount() < 3) return false;
  const int count = points->GetCount();
  BeginPolygon();
  BeginContour();
  for (int k = 0; k < count; ++k) {
    // Reversal flips the winding direction: with count 4 the items go in as 3, 2, 1, 0. This
    // matters for winding rules that look at the sign.
    TkvPoint* point = points->GetItem(reverse ? count - 1 - k : k);
    AddVertexV(point->GetPoint(), point);
  }
  EndContour();
  EndPolygon();
  return true;
}

// --- results

TkvTessVertex* TkvTesselator::GetVertex(int index) const {
  if (index < 0 || index >= GetVertexCount())
    throw Exception(QStringLiteral("Invalid index ") + QString::number(index));
  return FTriangles[size_t(index)];
}

TkvTessVertex* TkvTesselator::GetPoolVertex(int index) const {
  if (index < 0 || index >= GetPoolCount()) throw Exception(QStringLiteral("Invalid index ") + QString::number(index));
  return const_cast<TkvTessVertex*>(&FPool[size_t(index)]);
}

TkvTessVertexList& TkvTesselator::GetContour(int index) {
  if (index < 0 || index >= GetContourCount())
    throw Exception(QStringLiteral("Invalid index ") + QString::number(index));
  return FContours[size_t(index)];
}

void TkvTesselator::GetIndices(TkvArray<unsigned short>& indices) const {
  // Past 65536 records the 16-bit indices have wrapped: wrong triangles, not an error.
  if (GetPoolCount() > MaxIndexedVertices)
    throw Exception(Format(QString::fromUtf8(KErrTooManyVertices), {GetPoolCount(), MaxIndexedVertices}));
  indices.SetCount(0);
  indices.SetCapacity(GetVertexCount());
  // Index is the record's place in the pool, the same order GetVertexPoints writes, so the two
  // arrays fit together. A plain square gives 4 points and 6 indices.
  for (const TkvTessVertex* v : FTriangles) indices.Add(v->Index);
}

void TkvTesselator::GetVertexPoints(TkvArray<TPoint3>& points) const {
  // Each pool record gets a slot, even one no triangle uses; skipping any would shift the later
  // points away from their Index.
  points.SetCount(GetPoolCount());
  int i = 0;
  for (const TkvTessVertex& v : FPool) *points.ItemPtr(i++) = TPoint3(v.X, v.Y, v.Z);
}

void TkvTesselator::GetVertexPoints2F(TkvArray<TPoint2F>& points) const {
  points.SetCount(GetPoolCount());
  int i = 0;
  for (const TkvTessVertex& v : FPool) *points.ItemPtr(i++) = TPoint2F(float(v.X), float(v.Y));
}

// --- contours

void TkvTesselator::SimplifyContour(TkvTessVertexList& contour, double tolerance) {
  if (contour.size() < 4) return;
  auto count = [&contour] { return int(contour.size()); };
  for (int i = 0; i < count() - 1; ++i) {
    const TPoint3 d1 = UnitDirection(contour[size_t(i)], contour[size_t(i + 1)]);
    int j = i + 2;
    bool wrapped = false;
    // Never below a triangle.
    while (count() > 3) {
      if (j >= count()) {
        j = 0;
        wrapped = true;
      }
      if (j == i + 1) break;
      const TPoint3 d2 = UnitDirection(contour[size_t(i + 1)], contour[size_t(j)]);
      if (!Parallel(d1, d2, tolerance)) break;
      contour.erase(contour.begin() + (i + 1));
      // After a wrap the erased point was the last one, so nothing follows i in the list any more.
      if (wrapped) break;
      // the point that was at j now sits at i + 1; the next one is at i + 2 again
      j = i + 2;
      if (j > count()) break;
    }
  }
  // The loop erases at i + 1 only and so never judges point 0. That is done here, across the
  // closing edge, and only when at least 3 points would remain.
  if (count() >= 4) {
    const TPoint3 dLast = UnitDirection(contour.back(), contour.front());
    const TPoint3 dFirst = UnitDirection(contour[0], contour[1]);
    if (Parallel(dLast, dFirst, tolerance)) contour.erase(contour.begin());
  }
}

void TkvTesselator::AddContoursFrom(TkvTesselator& source, bool simplify, bool keepData, double tolerance) {
  for (TkvTessVertexList& contour : source.FContours) {
    if (simplify) SimplifyContour(contour, tolerance);
    BeginContour();
    // The coordinates are copied into this wrapper's own pool, so its results stay valid when
    // source is cleared later.
    for (TkvTessVertex* v : contour) AddVertex(keepData ? v->Data : nullptr, v->X, v->Y, v->Z);
    EndContour();
  }
}

void TkvTesselator::RebuildFrom(TkvTesselator& source, bool simplify, double tolerance) {
  // source must be a different wrapper, since this would empty its contours before they are read.
  // If source has no contours, this wrapper is left empty.
  Clear();
  if (!source.HasContours()) return;
  BeginPolygon();
  AddContoursFrom(source, simplify, true, tolerance);
  EndPolygon();
}

void TkvTesselator::FeedContours(bool simplify, double tolerance) {
  if (!FTess) return;
  // A boundary-only pass appends to the contour list while it is walked.
  const int count = GetContourCount();
  for (int c = 0; c < count; ++c) {
    if (simplify) SimplifyContour(FContours[size_t(c)], tolerance);
    // A copy, because a growing FContours moves its lists and would leave a reference dangling.
    const TkvTessVertexList contour = FContours[size_t(c)];
    BeginContour();
    for (TkvTessVertex* v : contour) {
      // The existing records go straight to GLU rather than through AddVertex, so the pool does
      // not grow and Index, Data and Tag are kept.
      if (FState == 2) gluTessVertex(FTess, &v->X, v);
      RaisePending();
    }
    EndContour();
  }
}

bool TkvTesselator::TriangulateContours() {
  if (!FTess || FContours.empty()) return false;
  // The contours are the input here, so only the triangles are emptied; ResultPoints keeps what it
  // had and grows further.
  FTriangles.clear();
  BeginPolygon();
  FeedContours(false, 0);
  EndPolygon();
  return !FTriangles.empty();
}

// --- callbacks

TkvTessVertex* TkvTesselator::NewRecord(double x, double y, double z, void* data) {
  TkvTessVertex& v = FPool.emplace_back();
  v.X = x;
  v.Y = y;
  v.Z = z;
  // The 65536th record gets 65535, the largest value that fits, and the one after it wraps to 0.
  v.Index = quint16(FPool.size() - 1);
  v.Data = data;
  return &v;
}

// The first match in pool order wins, and it may be a caller's own vertex with its Data. Each axis
// is tested separately: with t = 0.01 a record off by 0.009 in both x and y is taken, although it
// lies about 0.0127 away. Each intersection may walk the whole pool.
TkvTessVertex* TkvTesselator::Combine(const double coords[3]) {
  const double t = FMergeTolerance;
  for (TkvTessVertex& v : FPool) {
    if (std::fabs(v.X - coords[0]) <= t && std::fabs(v.Y - coords[1]) <= t && std::fabs(v.Z - coords[2]) <= t)
      return &v;
  }
  return NewRecord(coords[0], coords[1], coords[2], nullptr);
}

void TkvTesselator::Begin(int type) {
  if (FError || FDiscard) return;
  try {
    FResultMode = ResultNone;
    if (type == ResultContour) {
      FResultMode = ResultContour;
      FHasContours = true;
      if (FSpareContours.empty()) {
        FContours.emplace_back();
      } else {
        FContours.push_back(std::move(FSpareContours.back()));
        FSpareContours.pop_back();
      }
    } else if (type == ResultTriangles) {
      FResultMode = ResultTriangles;
    } else {
      throw Exception(Format(QString::fromUtf8(KErrUnknownResultType), {type}));
    }
    // Called last so that an override already sees the new ResultMode and, for a boundary, its new
    // empty contour.
    OnBegin(FResultMode);
  } catch (...) {
    Fail(std::current_exception());
  }
}

void TkvTesselator::Vertex(TkvTessVertex* vertex) {
  if (FError || FDiscard) return;
  try {
    if (FResultMode == ResultTriangles)
      FTriangles.push_back(vertex);
    else if (FResultMode == ResultContour)
      FContours.back().push_back(vertex);
    // The record is already listed by now, so an override that skips the base leaves ResultPoints
    // unfilled but still gets its triangles or contours.
    OnVertex(vertex->X, vertex->Y, vertex->Z);
  } catch (...) {
    Fail(std::current_exception());
  }
}

void TkvTesselator::OnBegin(int) {}

void TkvTesselator::OnEnd() {}

void TkvTesselator::OnVertex(double x, double y, double z) {
  // TkvArray grows by four elements: doubling keeps large results linear
  const int count = FResultPoints.GetCount();
  if (count == FResultPoints.GetCapacity()) FResultPoints.SetCapacity(count < 16 ? 16 : count * 2);
  FResultPoints.Add(TPoint3(x, y, z));
}

// --- leases

namespace {

// A few are enough: leases nest only as deep as one build step's helpers.
constexpr size_t MaxSpareTessellators = 8;
// Separate for each thread, so lending needs no lock. A tessellator joins the stock of the thread
// on which its lease ends.
thread_local std::vector<std::unique_ptr<TkvTesselator>> tSpareTessellators;

}  // namespace

TkvTessLease::TkvTessLease() {
  if (tSpareTessellators.empty()) {
    FTess = std::make_unique<TkvTesselator>();
    return;
  }
  FTess = std::move(tSpareTessellators.back());
  tSpareTessellators.pop_back();
}

TkvTessLease::~TkvTessLease() {
  // A wrapper without a GLU handle is not kept, so a later lease can try gluNewTess again.
  if (!FTess->Handle() || tSpareTessellators.size() >= MaxSpareTessellators) return;
  try {
    // Reset comes before the return to stock, so the next borrower meets no settings, results or
    // open polygon of this one.
    FTess->Reset();
    tSpareTessellators.push_back(std::move(FTess));
  } catch (...) {
    // not kept: freed with the lease
  }
}
