#pragma once
// Point items and the vertex collection of graphic objects, with the two value types
// points travel in between the engine's parts: the copy-on-write point list and the
// transforming enumerator scenes draw from. A drawing holds many thousands of
// collections, so a collection's caches and a list's storage are made on first use.

#include "core/kv_xmlpool.h"
#include "graphics/engine/kv_geometry.h"
#include "graphics/engine/kv_matrix3d.h"
#include "graphics/engine/kv_weakref.h"
#include "platform/collection.h"

#include <QtGlobal>

#include <memory>
#include <type_traits>
#include <vector>

class QIODevice;
class TkvPoint;
class TkvPoints;

// What a point collection or an owned point tells the graphic object it belongs to.
class IkvPointOwner {
public:
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  // point: the changed point, or null after adds, deletes and other structural changes.
  virtual void PointChanged(TkvPoint* point) = 0;

protected:
  ~IkvPointOwner() = default;
};

// The scene side of a scene's point (the view centre): a change recomputes the view.
class IkvViewPointOwner {
public:
  virtual void UpdateView() = 0;

protected:
  ~IkvViewPointOwner() = default;
};

// The vertex calls of a scene that point runs are drawn with; the caller opens and
// closes the primitive.
class IkvVertexSink {
public:
  virtual void Vertex3D(double x, double y, double z) = 0;
  virtual void Vertex3DV(const TPoint3* point) = 0;

protected:
  ~IkvVertexSink() = default;
};

// --- TPointList

// List of points whose copies share one storage until one of them writes. An empty
// list holds no storage.
class TPointList {
public:
  TPointList() = default;
  explicit TPointList(const TPoint3& point);
  TPointList(const TPointList& other) = default;
  TPointList& operator=(const TPointList& other) {
    Assign(other);
    return *this;
  }

  void Assign(const TPointList& other);
  void Clear() { FData.reset(); }

  int GetCount() const { return FData ? int(FData->size()) : 0; }
  void Get(int index, TPoint3& out) const;
  // Unshares first; valid until the count changes.
  TPoint3* GetItem(int index);
  // Does not unshare: never write through it.
  const TPoint3* GetItemPtr(int index) const;
  TPoint3* Add(double x, double y, double z = 0);
  TPoint3* Add(const TPoint3& point) { return Add(point.X, point.Y, point.Z); }
  void Offset(const TPoint3& vector);
  bool Contains(const TPoint3& point) const;

  // Lists sharing this list's storage, itself included (0 for an empty list).
  long ShareCount() const { return FData.use_count(); }

private:
  void CheckIndex(int index) const;
  std::vector<TPoint3>& Unique();

  std::shared_ptr<std::vector<TPoint3>> FData;
};

// --- TkvPoint and its kinds

// Vertices may be held weakly (TkvWeakRef<TkvPoint>): links to them outlive the point.
class TkvPoint : public TCollectionItem, public TkvWeakTarget {
public:
  explicit TkvPoint(TCollection* collection = nullptr);
  // In no collection yet, holding the value as given.
  explicit TkvPoint(const TPoint3& value) : FValue(value) {}
  ~TkvPoint() override { ReleaseWeak(); }

  // Vertices come in hundreds of thousands with a drawing, as its objects do.
  static void* operator new(size_t size) { return KvXMLPool::AllocateAligned(size); }
  static void operator delete(void* p, size_t size) noexcept { KvXMLPool::FreeAligned(p, size); }

  // Tells the collection and, in the kinds below, the point's owner.
  virtual void Changed();
  // Where the coordinates live; a kind may keep them elsewhere.
  virtual TPoint3* GetValuePtr() { return &FValue; }
  const TPoint3* GetValuePtr() const { return const_cast<TkvPoint*>(this)->GetValuePtr(); }
  // Null sets the origin; the point itself does nothing.
  virtual void AssignPoint(const TkvPoint* other);
  // Copies into another point; anything else raises.
  virtual void AssignTo(TCollectionItem* dest) const;
  void Assign(const TkvPoint* source) { AssignPoint(source); }

  double GetX() const { return GetValuePtr()->X; }
  double GetY() const { return GetValuePtr()->Y; }
  double GetZ() const { return GetValuePtr()->Z; }
  TPoint3 GetPoint() const { return *GetValuePtr(); }
  TPoint2 GetPoint2() const { return {GetX(), GetY()}; }

  void SetX(double value);
  void SetY(double value);
  void SetZ(double value);
  void SetXYZ(double x, double y, double z) { SetXYZNotify(true, x, y, z); }
  void SetXYZNotify(bool notify, double x, double y, double z);
  void SetPoint(const TPoint3& p) { SetXYZ(p.X, p.Y, p.Z); }
  void SetPoint2(const TPoint2& p) { SetXYZ(p.X, p.Y, 0); }
  void SetValue(const TPoint3& p) { SetPoint(p); }
  void SetValue2(const TPoint2& p) { SetPoint2(p); }
  void Offset(double dx, double dy, double dz);
  void Offset(const TPoint3& d) { Offset(d.X, d.Y, d.Z); }

  bool IsZero() const { return GetValuePtr()->IsZero(); }
  double DistanceTo(const TkvPoint* other) const;
  // Direction to other from the x axis, 0 up to 360 degrees.
  double AngleTo(const TkvPoint* other) const;

private:
  TPoint3 FValue;
};

// A single point of a graphic object (its position, a block's base point).
class TkvOwnedPoint : public TkvPoint {
public:
  // A null owner raises.
  explicit TkvOwnedPoint(IkvPointOwner* owner);

  IkvPointOwner* Owner() const { return FOwner; }
  void Changed() override;

private:
  IkvPointOwner* FOwner;
};

class TkvScenePoint : public TkvPoint {
public:
  explicit TkvScenePoint(IkvViewPointOwner* scene) : FScene(scene) {}

  IkvViewPointOwner* Scene() const { return FScene; }
  void Changed() override;

private:
  IkvViewPointOwner* FScene;
};

// --- TkvPoints

// The kind of point a collection makes: KvPointClass<T>() for a point kind T
// constructible from its collection.
using TkvPointClass = TkvPoint* (*)(TkvPoints* collection);
template <class T>
TkvPointClass KvPointClass() {
  return [](TkvPoints* collection) -> TkvPoint* { return new T(collection); };
}

// Held weakly by undo items that move a whole collection.
class TkvPoints : public TCollection, public TkvWeakTarget {
public:
  TkvPoints() : TkvPoints(nullptr, KvPointClass<TkvPoint>()) {}
  explicit TkvPoints(TkvPointClass itemClass) : TkvPoints(nullptr, itemClass) {}
  TkvPoints(IkvPointOwner* owner, TkvPointClass itemClass);
  ~TkvPoints() override;

  static void* operator new(size_t size) { return KvXMLPool::AllocateAligned(size); }
  static void operator delete(void* p, size_t size) noexcept { KvXMLPool::FreeAligned(p, size); }

  IkvPointOwner* Owner() const { return FOwner; }

  int GetCount() const { return Count(); }
  // The collection's index error outside 0 .. count - 1.
  TkvPoint* GetItem(int index) const { return static_cast<TkvPoint*>(TCollection::GetItem(index)); }
  TkvPoint* operator[](int index) const { return GetItem(index); }
  TkvPoint* GetFirst() const { return GetItem(0); }
  TkvPoint* GetLast() const { return GetItem(Count() - 1); }
  // The values in order, for the walks over arrays.
  std::vector<TPoint3> GetValues() const;

  TkvPoint* Add() { return static_cast<TkvPoint*>(TCollection::Add()); }
  // Appends n points holding valueAt(0) .. valueAt(n - 1) bit for bit, as Add and a write
  // through each point would; plain points are made here, not one by one through the
  // collection's item class.
  template <class F>
  void AddValues(int n, F&& valueAt);
  TkvPoint* AddXYZ(double x, double y, double z);
  TkvPoint* AddPoint(const TPoint3& p) { return AddXYZ(p.X, p.Y, p.Z); }
  // A negative count counts as 0.
  void SetCount(int n);

  TPointList ToPointList() const;
  void AssignPointList(const TPointList& list);
  void Offset(const TPoint3& vector);
  // Corners (x1, y1), (x2, y1), (x2, y2), (x1, y2) at height z.
  void SetRect(double x1, double y1, double x2, double y2, double z);
  void SetRect2D(double x1, double y1, double x2, double y2) { SetRect(x1, y1, x2, y2, 0); }
  void SetRectFrom(const TRect2& r) { SetRect2D(r.X1, r.Y1, r.X2, r.Y2); }
  void SetSize(double width, double height) { SetRect2D(0, height, width, 0); }

  // 1 clockwise, -1 counter-clockwise (y up), 0 degenerate or below 3 points.
  int GetOrientation() const;
  double GetLength(bool closed) const;
  double GetArea() const;
  // False without points (bounds untouched).
  bool GetBounds(TkvBounds& bounds) const;
  TPoint3 GetCenter() const;
  // In xy; touching counts.
  bool IntersectsOutline(const TkvPoints* other, bool closed) const;
  // 2 outlines cross, 1 a vertex of this one lies inside other (with testInside), else 0.
  int CompareOutline(const TkvPoints* other, bool closed, bool testInside) const;
  // Proper crossings only: segments meeting at an end or running parallel do not count.
  bool SelfIntersects(bool closed) const;
  void DrawVertices(IkvVertexSink* scene, bool closed) const;

  // The "TPVK" block: tag, version 1, count, then x, y, z of every point. A block that
  // does not read whole raises and leaves the collection as it was.
  void WriteToStream(QIODevice* stream) const;
  void ReadFromStream(QIODevice* stream);

  void LockNotify() { ++FNotifyLock; }
  void UnlockNotify() {
    if (FNotifyLock > 0) --FNotifyLock;
  }
  bool IsNotifyLocked() const { return FNotifyLock > 0; }
  // Brackets the owner's update around the collection's own.
  void BeginUpdate();
  void EndUpdate();

protected:
  TCollectionItem* CreateItem() override { return FItemClass(this); }
  // Structural changes: adds, deletes, moves.
  void Update(TCollectionItem* item) override;
  void ItemInserted(TCollectionItem* item) override;
  void ItemRemoved(TCollectionItem* item) override;
  virtual void ItemChanged(TkvPoint* point);

private:
  friend class TkvPoint;
  void PointChanged(TkvPoint* point);
  // Also inside update brackets, so a read in the middle of an edit is never stale.
  void DropCaches() const;

  IkvPointOwner* FOwner;
  TkvPointClass FItemClass;
  // Asked for by most outlines of a drawing: cut from the thread's small-object blocks.
  struct TBoundsFree {
    static_assert(std::is_trivially_destructible_v<TkvBounds>);
    void operator()(TkvBounds* bounds) const noexcept { KvXMLPool::FreeAligned(bounds, sizeof(TkvBounds)); }
  };
  mutable std::unique_ptr<TkvBounds, TBoundsFree> FBounds;
  mutable quint8 FOrientation = 255;
  quint16 FNotifyLock = 0;
};

template <class F>
void TkvPoints::AddValues(int n, F&& valueAt) {
  if (FItemClass != KvPointClass<TkvPoint>()) {
    for (int i = 0; i < n; ++i) *Add()->GetValuePtr() = valueAt(i);
    return;
  }
  for (int i = 0; i < n; ++i) {
    std::unique_ptr<TkvPoint> point(new TkvPoint(valueAt(i)));
    AppendMade(point.get());
    point.release();
  }
}

// --- TPointEnum

// Walks a collection or a list, handing out each point through the transform.
class TPointEnum {
public:
  explicit TPointEnum(const TPointList& list) : FList(list) {}
  explicit TPointEnum(const TkvPoints* points) : FPoints(points) {}

  // Identity unless the creator sets it.
  TkvMatrix3D& Transform() { return FTransform; }

  int GetCount() const;
  void GetPoint(int index, TPoint3& out);
  void GetLast(TPoint3& out) { GetPoint(GetCount() - 1, out); }
  void Reset();
  bool IsFirst() const { return FIndex == 0; }
  bool Next();
  void DrawVertices(IkvVertexSink* scene);

  int Index() const { return FIndex; }
  const TPoint3& Current() const { return FCurrent; }
  const TPoint3& Previous() const { return FPrevious; }
  // Only for a collection source.
  TkvPoint* CurrentItem() const { return FItem; }

private:
  const TkvPoints* FPoints = nullptr;
  TPointList FList;
  TPoint3 FCurrent;
  TPoint3 FPrevious;
  int FIndex = -1;
  TkvPoint* FItem = nullptr;
  TkvMatrix3D FTransform;
};
