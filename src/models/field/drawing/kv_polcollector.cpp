/*
 * Gathers the vertices, triangles and faces of solids into the database tables and, when the
 * duplicate search is on, lets equal points share a vertex. A solid goes through AddVertices,
 * AddTriangles and AddFaces in that order, because the later steps look up the database objects
 * that the earlier ones stored in the modelling objects. Equal vertices are found through a volume
 * of hash buckets. Vertices, triangles and faces have a lock each, held for a whole batch and
 * never together with another. Vertices, triangles and triangle links can be made ahead in a
 * stock, outside the locks.
 */
#include "models/field/drawing/kv_polcollector.h"

#include "db/kv_dbitem.h"
#include "graphics/engine/kv_points.h"
#include "models/field/primitives/kv_pollinks.h"
#include "platform/sysutils.h"

#include <cmath>

namespace {

// A neighbour is looked for a little beyond the tolerance, so rounding of the search box
// never leaves out a bucket holding an equal vertex.
constexpr double kCollectorNeighbourReach = 2 * KvSolidPositionTolerance;
// Buckets of the hash: a millionth of the extent, never so small that the reach spans more
// than two of them per axis.
constexpr double kCollectorBucketsPerExtent = 1048576;
constexpr double kCollectorMinBucket = 1e-5;
// Far-off points share the end buckets instead of overflowing the keys.
constexpr double kCollectorKeyLimit = 1e15;
// Has to be a power of two, as SlotOf masks the hash with the size minus one; AddEntry keeps it so
// by doubling.
constexpr size_t kCollectorFirstSlots = 1024;

// Spreads a small change of a key over the 64 bits: SlotOf takes the slot from the low bits and
// the tag from the high 32, so both should differ for neighbouring buckets.
uint64_t CollectorMix(uint64_t h) {
  h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
  h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
  return h ^ (h >> 31);
}

// The mixing is nested so that the order of the axes counts: keys (1, 2, 3) and (3, 2, 1) are
// mixed differently, where a plain XOR would make them equal.
uint64_t CollectorHash(const int64_t key[3]) {
  return CollectorMix(uint64_t(key[0]) ^ CollectorMix(uint64_t(key[1]) ^ CollectorMix(uint64_t(key[2]))));
}

bool CollectorFinite(const TPoint3& p) { return std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z); }

// The collector's locks are never nested: a call that holds one must not wait for another.
thread_local int tCollectorLocksHeld = 0;

// Holds one of the collector's mutexes for a scope and counts it for the thread, so that a debug
// build stops at a nested lock.
class TkvPolCollectorLock {
public:
  explicit TkvPolCollectorLock(std::mutex& mutex) : FMutex(mutex) {
    Q_ASSERT_X(tCollectorLocksHeld == 0, "TkvPolDataCollector", "a second lock taken");
    FMutex.lock();
    ++tCollectorLocksHeld;
  }
  ~TkvPolCollectorLock() {
    --tCollectorLocksHeld;
    FMutex.unlock();
  }
  TkvPolCollectorLock(const TkvPolCollectorLock&) = delete;
  TkvPolCollectorLock& operator=(const TkvPolCollectorLock&) = delete;

private:
  std::mutex& FMutex;
};

double CollectorAxis(const TPoint3& p, int axis) { return axis == 0 ? p.X : axis == 1 ? p.Y : p.Z; }

// A modelling vertex's database vertex; a database vertex is its own (a face collected
// again after a failure holds some already).
TkvPolDBVertex* CollectedDBVertex(TkvVertex* vertex) {
  if (auto* modelled = dynamic_cast<TkvModVertex*>(vertex)) return modelled->DBVertex;
  return dynamic_cast<TkvPolDBVertex*>(vertex);
}

TkvPolDBTriangle* CollectedDBTriangle(TkvTriangle* triangle) {
  if (auto* modelled = dynamic_cast<TkvModTriangle*>(triangle)) return modelled->DBTriangle;
  return dynamic_cast<TkvPolDBTriangle*>(triangle);
}

QString CollectorObjectName(const TkvDBItem* object) { return object ? object->GetDisplayName() : QString(); }

// The work deferred by the AddFaces running on this thread; null outside one.
thread_local std::vector<std::function<void()>>* tDeferredAfterFaceLock = nullptr;

}  // namespace

// Queues the work until AddFaces has released the face lock. False means that no AddFaces is
// collecting on this thread and nothing was queued, so the caller has to do the work itself.
bool KvPolDeferAfterFaceLock(std::function<void()> work) {
  if (!tDeferredAfterFaceLock) return false;
  tDeferredAfterFaceLock->push_back(std::move(work));
  return true;
}

// --- TkvPolCollectorVolume

void TkvPolCollectorVolume::Init(const TkvBounds& bounds) {
  Clear();
  FBounds = bounds;
  for (int axis = 0; axis < 3; ++axis) {
    const double extent = CollectorAxis(bounds.Max, axis) - CollectorAxis(bounds.Min, axis);
    FSize[axis] = extent / CellsPerAxis;
    FCount[axis] = FSize[axis] > 0 ? CellsPerAxis : 1;
    // An extent of 20 gives buckets of 20 / 1048576, about 1.9e-5; an extent of 5 would give
    // 4.8e-6 and is raised to 1e-5.
    const double bucket = extent / kCollectorBucketsPerExtent;
    FBucket[axis] = bucket > kCollectorMinBucket ? bucket : kCollectorMinBucket;
  }
  const int cells = FCount[0] * FCount[1] * FCount[2];
  // With more than one cell, sector 0 is an extra one for points outside the bounds and the cells
  // follow from 1; a single cell serves both.
  FSectors.resize(size_t(cells > 1 ? cells + 1 : cells));
  FSlots.assign(kCollectorFirstSlots, TSlot{0, 0});
  FActive = true;
}

void TkvPolCollectorVolume::Clear() {
  FActive = false;
  std::vector<TkvPol3dSector>().swap(FSectors);
  std::vector<TEntry>().swap(FEntries);
  std::vector<TSlot>().swap(FSlots);
}

int TkvPolCollectorVolume::CellIndex(int axis, double coordinate) const {
  if (!(FSize[axis] > 0)) return 0;
  const double cell = std::floor((coordinate - CollectorAxis(FBounds.Min, axis)) / FSize[axis]);
  // NaN and far-off coordinates land on an end cell instead of overflowing the cast.
  if (!(cell > 0)) return 0;
  return cell >= FCount[axis] - 1 ? FCount[axis] - 1 : int(cell);
}

int TkvPolCollectorVolume::SectorOf(const TPoint3& point) const {
  if (FSectors.size() <= 1) return 0;
  for (int axis = 0; axis < 3; ++axis) {
    const double c = CollectorAxis(point, axis);
    if (!(c >= CollectorAxis(FBounds.Min, axis) && c <= CollectorAxis(FBounds.Max, axis))) return 0;
  }
  // Z runs fastest, then Y, then X. With 4 cells per axis, the cell X 1, Y 2, Z 3 is 2 · 4 + 1 ·
  // 16 + 3 + 1 = 28; the added 1 leaves sector 0 free.
  const int index =
      CellIndex(1, point.Y) * FCount[2] + CellIndex(0, point.X) * (FCount[1] * FCount[2]) + CellIndex(2, point.Z) + 1;
  return index > 0 && index < SectorCount() ? index : 0;
}

int64_t TkvPolCollectorVolume::BucketKey(int axis, double coordinate) const {
  // Monotonic in the coordinate, so the keys of a range hold every point within it.
  const double key = std::floor((coordinate - CollectorAxis(FBounds.Min, axis)) / FBucket[axis]);
  // The negated test also catches NaN, whose cast to an integer would be undefined.
  if (!(key > -kCollectorKeyLimit)) return int64_t(-kCollectorKeyLimit);
  return key < kCollectorKeyLimit ? int64_t(key) : int64_t(kCollectorKeyLimit);
}

bool TkvPolCollectorVolume::InBucket(const TPoint3& point, const int64_t key[3]) const {
  return BucketKey(0, point.X) == key[0] && BucketKey(1, point.Y) == key[1] && BucketKey(2, point.Z) == key[2];
}

// Walks on from the hashed slot until it meets the bucket's own slot or an empty one, where Insert
// can start a new chain. The tag rules out most other buckets cheaply, and InBucket settles the
// rest by the first entry's point. The loop ends because AddEntry keeps at least half of the slots
// empty.
size_t TkvPolCollectorVolume::SlotOf(const int64_t key[3], uint64_t hash) const {
  const size_t mask = FSlots.size() - 1;
  const auto tag = uint32_t(hash >> 32);
  for (size_t slot = size_t(hash) & mask;; slot = (slot + 1) & mask) {
    const TSlot& s = FSlots[slot];
    if (s.Head == 0 || (s.Tag == tag && InBucket(FEntries[size_t(s.Head - 1)].Point, key))) return slot;
  }
}

int32_t TkvPolCollectorVolume::FindInBucket(const int64_t key[3], const TPoint3& point) const {
  int32_t found = -1;
  // Newest first: the last match is the earliest.
  for (int32_t i = FSlots[SlotOf(key, CollectorHash(key))].Head - 1; i >= 0; i = FEntries[size_t(i)].Next)
    if (FEntries[size_t(i)].Point.SameValue(point, KvSolidPositionTolerance)) found = i;
  return found;
}

void TkvPolCollectorVolume::Insert(size_t index) {
  TEntry& entry = FEntries[index];
  const int64_t key[3] = {BucketKey(0, entry.Point.X), BucketKey(1, entry.Point.Y), BucketKey(2, entry.Point.Z)};
  const uint64_t hash = CollectorHash(key);
  TSlot& slot = FSlots[SlotOf(key, hash)];
  // Head holds the entry's index plus 1, so that 0 can mean an empty slot; less 1 it gives the
  // former first entry, or -1 to end the chain.
  entry.Next = slot.Head - 1;
  slot.Head = int32_t(index + 1);
  slot.Tag = uint32_t(hash >> 32);
}

void TkvPolCollectorVolume::AddEntry(TkvPolDBVertex* vertex, const TPoint3& point) {
  // A coordinate that is not finite equals nothing.
  if (!CollectorFinite(point)) return;
  // Doubles the table before it is more than half full: with 1024 slots, the 513th entry gives 513
  // · 2 = 1026 and moves to 2048. The chains are built again in index order, which keeps the
  // newest entry first.
  if ((FEntries.size() + 1) * 2 > FSlots.size()) {
    FSlots.assign(FSlots.size() * 2, TSlot{0, 0});
    for (size_t i = 0; i < FEntries.size(); ++i) Insert(i);
  }
  FEntries.push_back(TEntry{point, vertex, -1});
  Insert(FEntries.size() - 1);
}

// Returns the earliest entered vertex that equals the point within the tolerance, or adds a new
// one. While the volume is active, a new vertex is entered even with the search off, so later
// searches can find it. The volume has no lock of its own: the collector calls this under the
// vertex lock.
TkvPolDBVertex* TkvPolCollectorVolume::FindOrAdd(const TPoint3& point, bool search, TkvPolDBVertex* made) {
  if (!FActive) return VertexTable->AddVertex(point, true, made);
  if (FSectors.empty()) throw Exception(QStringLiteral("Объём поиска дубликатов вершин не инициализирован."));
  if (search && CollectorFinite(point)) {
    int64_t low[3];
    int64_t high[3];
    for (int axis = 0; axis < 3; ++axis) {
      // Near a bucket's edge an equal vertex can lie in the next bucket, so a range of keys is
      // searched on each axis; away from an edge low and high are the same.
      low[axis] = BucketKey(axis, CollectorAxis(point, axis) - kCollectorNeighbourReach);
      high[axis] = BucketKey(axis, CollectorAxis(point, axis) + kCollectorNeighbourReach);
    }
    int32_t found = -1;
    int64_t key[3];
    for (key[0] = low[0]; key[0] <= high[0]; ++key[0])
      for (key[1] = low[1]; key[1] <= high[1]; ++key[1])
        for (key[2] = low[2]; key[2] <= high[2]; ++key[2]) {
          const int32_t i = FindInBucket(key, point);
          if (i >= 0 && (found < 0 || i < found)) found = i;
        }
    // The lowest index wins across the buckets too, so the result does not depend on the order in
    // which they are visited.
    if (found >= 0) return FEntries[size_t(found)].Vertex;
  }
  TkvPolDBVertex* vertex = VertexTable->AddVertex(point, false, made);
  FSectors[size_t(SectorOf(point))].Add(vertex);
  AddEntry(vertex, point);
  return vertex;
}

// --- TkvPolCollectorStock

void TkvPolCollectorStock::Fill(const TkvVertexList* vertices, const TkvTriangleList* triangles,
                                TkvPolTriangleLinkTable* links) {
  Clear();
  // at most one of each per item: the shelves grow once
  if (vertices) FVertices.Items.reserve(size_t(vertices->Count()));
  if (triangles) FTriangles.Items.reserve(size_t(triangles->Count()));
  if (triangles && links) FLinks.Items.reserve(size_t(triangles->Count()));
  if (vertices)
    for (TkvVertex* item : vertices->Items()) {
      auto* vertex = dynamic_cast<TkvModVertex*>(item);
      if (vertex && !vertex->DBVertex) FVertices.Items.push_back(new TkvPolDBVertex());
    }
  if (!triangles) return;
  // Remembered so that AddTriangles uses these links only with the table that made them.
  FLinkTable = links;
  for (TkvTriangle* item : triangles->Items()) {
    auto* triangle = dynamic_cast<TkvModTriangle*>(item);
    if (!triangle) continue;
    if (!triangle->DBTriangle) FTriangles.Items.push_back(new TkvPolDBTriangle());
    // A link is made even for a triangle that is collected already, because AddTriangles links
    // that one as well.
    if (links) FLinks.Items.push_back(links->MakeLink());
  }
}

void TkvPolCollectorStock::Clear() {
  for (TkvPolDBVertex* vertex : FVertices.Items) delete vertex;
  for (TkvPolDBTriangle* triangle : FTriangles.Items) delete triangle;
  for (TkvPolDBLink* link : FLinks.Items) delete link;
  FVertices = {};
  FTriangles = {};
  FLinks = {};
  FLinkTable = nullptr;
}

// --- TkvPolDataCollector

void TkvPolDataCollector::SetVertexTable(TkvPolVertexTable* table) {
  TkvPolCollectorLock lock(FVertexLock);
  if (table == FVertexTable) return;
  FVertexTable = table;
  // The volume has its own pointer to the table, so both are changed under the one lock.
  FVolume.VertexTable = table;
}

void TkvPolDataCollector::InitSearchVolume(const TkvBounds& bounds) {
  TkvPolCollectorLock lock(FVertexLock);
  FVolume.Init(bounds);
}

void TkvPolDataCollector::ClearSearchVolume() {
  TkvPolCollectorLock lock(FVertexLock);
  FVolume.Clear();
}

void TkvPolDataCollector::CheckVertexTable() const {
  if (!FVertexTable) throw Exception(QStringLiteral("TkvPolDataCollector: Не указана таблица вершин."));
}

void TkvPolDataCollector::CheckTriangleTable() const {
  if (!TriangleTable) throw Exception(QStringLiteral("TkvPolDataCollector: Не указана таблица треугольников."));
}

void TkvPolDataCollector::CheckFaceTable() const {
  if (!FaceTable) throw Exception(QStringLiteral("TkvPolDataCollector: Не указана таблица граней."));
}

TkvPolDBVertex* TkvPolDataCollector::FindOrAddVertexLocked(const TPoint3& point) {
  CheckVertexTable();
  TkvPolCollectorLock lock(FVertexLock);
  return FVolume.FindOrAdd(point, DuplicateSearch);
}

std::vector<TkvPolDBVertex*> TkvPolDataCollector::FindOrAddVerticesLocked(const std::vector<TPoint3>& points) {
  CheckVertexTable();
  std::vector<TkvPolDBVertex*> vertices;
  vertices.reserve(points.size());
  TkvPolCollectorLock lock(FVertexLock);
  for (const TPoint3& point : points) vertices.push_back(FVolume.FindOrAdd(point, DuplicateSearch));
  return vertices;
}

void TkvPolDataCollector::AddOutlineVertices(TkvDBItem* object, const TkvPoints* points,
                                             TkvPolVertexLinkTable* links) {
  if (!points || points->GetCount() == 0) return;
  CheckVertexTable();
  TkvPolCollectorLock lock(FVertexLock);
  for (int i = 0; i < points->GetCount(); ++i) {
    TkvPolDBVertex* vertex = FVolume.FindOrAdd(points->GetItem(i)->GetPoint(), DuplicateSearch);
    // The link carries the point's position, so the outline keeps its order even if two points
    // share a vertex.
    if (links) links->AddVertexLink(object, vertex, i);
  }
}

void TkvPolDataCollector::AddVertices(const TkvVertexList* vertices, TkvPolCollectorStock* stock) {
  if (!vertices || vertices->Count() == 0) return;
  CheckVertexTable();
  TkvPolCollectorLock lock(FVertexLock);
  for (TkvVertex* item : vertices->Items()) {
    auto* vertex = dynamic_cast<TkvModVertex*>(item);
    // Vertices collected before are passed over, so a repeated call adds only what is missing.
    if (!vertex || vertex->DBVertex) continue;
    TkvPolDBVertex* made = stock ? stock->FVertices.Take() : nullptr;
    vertex->DBVertex = FVolume.FindOrAdd(vertex->GetPoint(), DuplicateSearch, made);
    // An equal vertex was found and the prepared one was not needed; back on the shelf it can
    // serve a later point.
    if (made && vertex->DBVertex != made) stock->FVertices.PutBack(made);
    if (!vertex->DBVertex) throw Exception(QStringLiteral("Не удалось добавить вершину в БД"));
  }
}

void TkvPolDataCollector::AddTriangles(TkvDBItem* object, const TkvTriangleList* triangles,
                                       TkvPolTriangleLinkTable* links, TkvPolCollectorStock* stock) {
  if (!triangles || triangles->Count() == 0) return;
  CheckTriangleTable();
  const bool stockedLinks = stock && links && stock->FLinkTable == links;
  bool failed = false;
  {
    TkvPolCollectorLock lock(FTriangleLock);
    for (TkvTriangle* item : triangles->Items()) {
      auto* triangle = dynamic_cast<TkvModTriangle*>(item);
      if (!triangle) continue;
      if (!triangle->DBTriangle) {
        TkvPolDBTriangle* made = stock ? stock->FTriangles.Take() : nullptr;
        triangle->DBTriangle = TriangleTable->AddTriangle(CollectedDBVertex(triangle->V1()), CollectedDBVertex(triangle->V2()),
                                                          CollectedDBVertex(triangle->V3()), triangle->Type(), made);
        if (!triangle->DBTriangle) {
          if (made) stock->FTriangles.PutBack(made);
          // The exception is raised after the block, so that building its text, which asks the
          // object for its name, happens outside the lock.
          failed = true;
          break;
        }
      }
      if (links) links->AddTriangleLink(object, triangle->DBTriangle, stockedLinks ? stock->FLinks.Take() : nullptr);
    }
  }
  if (failed)
    throw Exception(QStringLiteral("Ошибка сбора треугольников 3D модели (ClassName: %1; Name: %2).")
                        .arg(ClassNameOf(object), CollectorObjectName(object)));
}

void TkvPolDataCollector::AddFaces(TkvDBItem* object, const std::vector<TkvPolFace*>* faces,
                                   TkvPolFaceLinkTable* links) {
  if (!faces || faces->empty()) return;
  CheckFaceTable();
  bool vertexMissing = false;
  std::vector<std::function<void()>> deferred;
  {
    struct TDeferScope {
      explicit TDeferScope(std::vector<std::function<void()>>* list) { tDeferredAfterFaceLock = list; }
      ~TDeferScope() { tDeferredAfterFaceLock = nullptr; }
      TDeferScope(const TDeferScope&) = delete;
      TDeferScope& operator=(const TDeferScope&) = delete;
    } scope(&deferred);
    TkvPolCollectorLock lock(FFaceLock);
    for (TkvPolFace* face : *faces) {
      if (!face || !face->New) continue;
      const QString id = face->GetIDText();
      for (int i = 0; i < face->Outline.Count(); ++i) {
        TkvPolDBVertex* vertex = CollectedDBVertex(face->Outline[i]);
        if (!vertex) {
          vertexMissing = true;
          break;
        }
        face->Outline.Put(i, vertex);
      }
      if (vertexMissing) break;
      for (int i = 0; i < face->Triangles.Count(); ++i) {
        TkvPolDBTriangle* triangle = CollectedDBTriangle(face->Triangles[i]);
        if (!triangle) throw Exception(QStringLiteral("Треугольника нет в БД."));
        face->ReplaceTriangle(i, triangle);
        triangle->FaceID = id;
      }
      FaceTable->AddFace(face);
      if (links) links->AddFaceLink(object, face);
    }
  }
  // Runs without the face lock, and also when a vertex was missing, so that work queued before the
  // failure is still done.
  for (const std::function<void()>& work : deferred) work();
  if (vertexMissing)
    throw Exception(QStringLiteral("Ошибка сбора граней 3D модели (ClassName: %1; Name: %2; Error: %3).")
                        .arg(ClassNameOf(object), CollectorObjectName(object), QStringLiteral("Вершины нет в БД")));
}

// Tries the locks one after another, so the answer holds only for that moment. The calling thread
// must hold none of them, as try_lock on a mutex it already owns is undefined.
bool TkvPolDataCollector::LocksFree() const {
  for (std::mutex* mutex : {&FVertexLock, &FTriangleLock, &FFaceLock}) {
    if (!mutex->try_lock()) return false;
    mutex->unlock();
  }
  return true;
}
