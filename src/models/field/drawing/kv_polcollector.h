#pragma once
// The one way the 3D build and the drawing's 2D collection put geometry into the drawing's
// primitive tables. Vertices within 1e-6 of each other become one, so neighbouring solids
// share them; a grid of 16 cells per axis over the drawing keeps that search short.
// Each table has a lock of its own and no call holds two, so many build threads can add
// vertices, triangles and faces at once.

#include "models/field/modeller/kv_polsolidmesh.h"
#include "models/field/primitives/kv_polprims.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

class TkvDBItem;
class TkvPoints;
class TkvPolFaceLinkTable;
class TkvPolTriangleLinkTable;
class TkvPolVertexLinkTable;

// One cell of the grid: the vertices that fell into it (not owned), in the order they were added.
class TkvPol3dSector {
public:
  int Count() const { return int(FVertices.size()); }
  TkvPolDBVertex* Vertex(int index) const { return FVertices[size_t(index)]; }
  void Add(TkvPolDBVertex* vertex) { FVertices.push_back(vertex); }

private:
  std::vector<TkvPolDBVertex*> FVertices;
};

// The duplicate-vertex grid: 16 cells per axis over the drawing, sector 0 for what lies
// outside. A lookup finds the earliest-added vertex within 1e-6 wherever it lies, also in a
// neighbouring cell or outside the box, through a hash of buckets far smaller than a cell
// (about 1/2^20 of the extent, at least 1e-5), so its cost does not grow with the cell's
// vertices. Positions are copied in: the grid lives only while a build runs, when vertices
// do not move. Not locked itself: the collector's vertex lock guards it.
class TkvPolCollectorVolume {
public:
  static constexpr int CellsPerAxis = 16;

  // Not owned; the collector keeps it equal to its own.
  TkvPolVertexTable* VertexTable = nullptr;

  // Cells of (max - min) / 16 per axis with extent, one cell on an axis without; sector 0
  // takes what lies outside the box.
  void Init(const TkvBounds& bounds);
  // Inactive, without sectors.
  void Clear();
  bool IsActive() const { return FActive; }
  int SectorCount() const { return int(FSectors.size()); }
  const TkvPol3dSector& Sector(int index) const { return FSectors[size_t(index)]; }
  const TkvBounds& Bounds() const { return FBounds; }
  int CellCount(int axis) const { return FCount[axis]; }
  // The sector the point is kept in: its cell inside the box (the maximum corner in the last
  // cell), sector 0 outside.
  int SectorOf(const TPoint3& point) const;

  // Inactive: the table's own merging. Active: the earliest-added vertex within 1e-6 on
  // every axis (when search is on), else a new vertex kept in SectorOf. A new vertex is made,
  // when given (owned by the table then). Raises for an active volume without sectors.
  TkvPolDBVertex* FindOrAdd(const TPoint3& point, bool search, TkvPolDBVertex* made = nullptr);

private:
  struct TEntry {
    TPoint3 Point;
    TkvPolDBVertex* Vertex;
    // The bucket's entry added before this one; -1 for none.
    int32_t Next;
  };
  // A bucket: its last entry + 1 (0 for an empty slot) and bits of its key's hash, so most
  // probes of other buckets end without reading their entries.
  struct TSlot {
    int32_t Head;
    uint32_t Tag;
  };
  int CellIndex(int axis, double coordinate) const;
  int64_t BucketKey(int axis, double coordinate) const;
  bool InBucket(const TPoint3& point, const int64_t key[3]) const;
  // The slot of the bucket with the key, or the empty slot where it would go.
  size_t SlotOf(const int64_t key[3], uint64_t hash) const;
  // The earliest entry of the bucket within 1e-6 of the point; -1 for none.
  int32_t FindInBucket(const int64_t key[3], const TPoint3& point) const;
  // Links the entry into its bucket as the bucket's newest.
  void Insert(size_t index);
  void AddEntry(TkvPolDBVertex* vertex, const TPoint3& point);

  std::vector<TkvPol3dSector> FSectors;
  double FSize[3] = {0, 0, 0};
  TkvBounds FBounds;
  bool FActive = false;
  int32_t FCount[3] = {1, 1, 1};
  double FBucket[3] = {1, 1, 1};
  // Entries in the order added, so the lower index is the earlier vertex.
  std::vector<TEntry> FEntries;
  // Open addressing, a power of two long.
  std::vector<TSlot> FSlots;
};

// What a collection makes before its turn, on any worker: a database vertex for each vertex
// and a database triangle for each triangle that has none yet, and a link for each triangle.
// The turns, taken one after the other, then only number, name and file them instead of
// allocating (and first touching) them. What a turn leaves is freed with the stock.
class TkvPolCollectorStock {
public:
  TkvPolCollectorStock() = default;
  ~TkvPolCollectorStock() { Clear(); }
  TkvPolCollectorStock(const TkvPolCollectorStock&) = delete;
  TkvPolCollectorStock& operator=(const TkvPolCollectorStock&) = delete;

  // Replaces the stock; links only with a link table (the one the turn must be given).
  void Fill(const TkvVertexList* vertices, const TkvTriangleList* triangles, TkvPolTriangleLinkTable* links);
  void Clear();

private:
  friend class TkvPolDataCollector;
  template <class T>
  struct TShelf {
    std::vector<T*> Items;
    size_t Next = 0;
    // The next item, taken over by the caller; null when none is left.
    T* Take() { return Next < Items.size() ? std::exchange(Items[Next++], nullptr) : nullptr; }
    // The taken item was not used after all.
    void PutBack(T* item) { Items[--Next] = item; }
  };
  TShelf<TkvPolDBVertex> FVertices;
  TShelf<TkvPolDBTriangle> FTriangles;
  TShelf<TkvPolDBLink> FLinks;
  TkvPolTriangleLinkTable* FLinkTable = nullptr;
};

class TkvPolDataCollector {
public:
  TkvPolDataCollector() = default;
  TkvPolDataCollector(const TkvPolDataCollector&) = delete;
  TkvPolDataCollector& operator=(const TkvPolDataCollector&) = delete;

  // On after construction. Cleared by a drawing object around its AddOutlineVertices, so
  // 2D outline points always become vertices of their own (TkvPolDuplicateSearchOff).
  // Changed only while no build runs.
  bool DuplicateSearch = true;

  // Tables are not owned; set by the drawing before any build.
  TkvPolVertexTable* GetVertexTable() const { return FVertexTable; }
  void SetVertexTable(TkvPolVertexTable* table);
  TkvPolTriangleTable* TriangleTable = nullptr;
  TkvPolFaceTable* FaceTable = nullptr;

  // Only while no build runs.
  void InitSearchVolume(const TkvBounds& bounds);
  void ClearSearchVolume();
  const TkvPolCollectorVolume& SearchVolume() const { return FVolume; }

  // The vertex at the point, found or new.
  TkvPolDBVertex* FindOrAddVertexLocked(const TPoint3& point);
  // The vertices at the points, in order, under one hold of the vertex lock.
  std::vector<TkvPolDBVertex*> FindOrAddVerticesLocked(const std::vector<TPoint3>& points);
  // One vertex per point in order and, with a link table, a link of the object to it with
  // the point's ordinal. Nothing for null or no points.
  void AddOutlineVertices(TkvDBItem* object, const TkvPoints* points, TkvPolVertexLinkTable* links);
  // Every TkvModVertex without a database vertex gets one, a new one from the stock while it
  // lasts.
  void AddVertices(const TkvVertexList* vertices, TkvPolCollectorStock* stock = nullptr);
  // Every TkvModTriangle without a database triangle gets one; with a link table, a link of
  // the object to each, also to triangles collected before (a second collection only links).
  // New triangles and links come from the stock while it lasts (links when it was filled for
  // this link table). A triangle whose vertex has none ends the loop and raises with the
  // object's class and name.
  void AddTriangles(TkvDBItem* object, const TkvTriangleList* triangles, TkvPolTriangleLinkTable* links,
                    TkvPolCollectorStock* stock = nullptr);
  // Every new face takes its database vertices and triangles (which take its id), goes into
  // the face table and, with a link table, is linked to the object. The face table owns the
  // faces added. A triangle without database triangle raises at once; a vertex without
  // database vertex ends the loops and raises with the object's class and name.
  void AddFaces(TkvDBItem* object, const std::vector<TkvPolFace*>* faces, TkvPolFaceLinkTable* links);

  // Whether no thread holds any of the three locks. Ask from a thread that holds none.
  bool LocksFree() const;

private:
  void CheckVertexTable() const;
  void CheckTriangleTable() const;
  void CheckFaceTable() const;

  mutable std::mutex FVertexLock;
  mutable std::mutex FTriangleLock;
  mutable std::mutex FFaceLock;
  TkvPolVertexTable* FVertexTable = nullptr;
  TkvPolCollectorVolume FVolume;
};

// Work a face link asks for while AddFaces holds the face lock (a vertex lookup, which takes
// the vertex lock, may never run inside it): kept and run by AddFaces on the same thread
// once the face lock is released. False outside AddFaces: the caller does the work itself.
bool KvPolDeferAfterFaceLock(std::function<void()> work);

// Switches the collector's duplicate search off for its lifetime, back as it was after.
class TkvPolDuplicateSearchOff {
public:
  explicit TkvPolDuplicateSearchOff(TkvPolDataCollector* collector)
      : FCollector(collector), FWas(collector && collector->DuplicateSearch) {
    if (FCollector) FCollector->DuplicateSearch = false;
  }
  ~TkvPolDuplicateSearchOff() {
    if (FCollector) FCollector->DuplicateSearch = FWas;
  }
  TkvPolDuplicateSearchOff(const TkvPolDuplicateSearchOff&) = delete;
  TkvPolDuplicateSearchOff& operator=(const TkvPolDuplicateSearchOff&) = delete;

private:
  TkvPolDataCollector* FCollector;
  bool FWas;
};
