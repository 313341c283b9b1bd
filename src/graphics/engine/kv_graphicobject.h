#pragma once
// The base of everything the engine draws. Every object sits in two trees: the
// ownership tree (an owner frees what it owns) and the display tree (drawing,
// notifications and ids follow it; it frees nothing). A drawing holds many thousands
// of objects, so the object is no QObject and everything beyond its plain fields is
// made on first use.

#include "core/kv_xmlpool.h"
#include "graphics/engine/kv_geometry.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_weakref.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

class TkvGraphicObject;
class TkvEditHistory;
class TkvPen;
class TkvBrush;
struct TkvCreateDesc;
struct TkvgObjectEntry;
class TkvgStream;
class TkvPropertySet;
class TkvSharedPropList;
class TkvScene;
class TKvHandleContainer;
class TkvCustomCursorSnap;
class QIODevice;

// --- Export

// Receives geometry handed down a tree by ExportTo; colours apply to what follows them.
class TkvGeometryConsumer {
public:
  virtual ~TkvGeometryConsumer() = default;
  virtual void ExportPolyline(const TPoint3* points, qint32 count, bool closed) = 0;
  virtual void ExportPolygon(const TPoint3* points, qint32 count) = 0;
  virtual void ExportColor(quint32 color) = 0;
  virtual void ExportSegment(const TPoint3& p1, const TPoint3& p2) = 0;
};

// --- The scene seam

// What the object tree needs of the scene its root is bound to.
class IkvObjectScene {
public:
  virtual void ObjectNotify(TkvGraphicObject* object, int kind) = 0;
  virtual void Redraw(bool force) = 0;
  // The object joins (selected) or leaves the scene's selection list.
  virtual void SelectionChanged(TkvGraphicObject* object, bool selected) = 0;

protected:
  ~IkvObjectScene() = default;
};

// --- Sets and records

// Option bits (GetOptions).
enum TkvGraphicOption : int {
  goKeepOnClear = 0,
  goShowChildren = 1,
  goChildrenInBounds = 2,
  goInParentBounds = 3,
  goDeletable = 4,
  goMovable = 5,
  goRotatable = 6,
  goScalable = 7,
  goSnapToPoints = 8,
  goSnapToChildren = 9,
  goService = 10,
  goBlockOption = 11,
  goClosed = 12,
};
using TkvGraphicOptions = quint16;
constexpr TkvGraphicOptions KvgOption(int bit) { return TkvGraphicOptions(1u << bit); }
constexpr TkvGraphicOptions KvgDefaultOptions = 0x02FE;  // {1 .. 7, 9}
constexpr TkvGraphicOptions KvgAllOptions = 0x1FFF;

// State bits.
enum TkvGraphicStateBit : int {
  gsConstructing = 0,
  gsChanging = 1,
  gsMoving = 2,
  gsLoading = 4,
  gsPasteMoving = 5,
  gsGeometryPending = 6,
  gsCalculatingBounds = 7,
  gsCopying = 8,
  gsPasting = 9,
  gsDestroying = 10,
};

// Dirty kinds.
enum : quint8 { gdGeometry = 1, gdTransform = 2, gdChild = 4 };
// Blockers: while any is set the object is not drawn nor searched for snap points.
enum : quint8 { gbConstructing = 1, gbDestroying = 2, gbHidden = 4, gbUpdating = 8, gbChanging = 16 };
// Transformation points in effect.
enum : quint8 { gtPosition = 1, gtRotation = 2, gtScale = 4 };

// Kinds passed to Notify, ChildNotify and the scene's ObjectNotify.
enum : int { gnChildInserted = 0, gnChildRemoved = 1, gnChanged = 2, gnDestroying = 3, gnParentChanged = 4 };

struct TkvGraphicMessage {
  qint32 Msg = 0;
  qint32 Result = 0;
  qint32 Args[3] = {0, 0, 0};
  void* Data = nullptr;
};
// Broadcast by a drawing when its settings changed; Data is the settings object.
constexpr qint32 KVG_MSG_SETTINGS_CHANGED = 100;

// --- TkvTransformationPoint

// Position, rotation angles or scale factors of a graphic object. A change updates the
// owner's transform flags instead of reporting a point change.
class TkvTransformationPoint : public TkvOwnedPoint {
public:
  explicit TkvTransformationPoint(TkvGraphicObject* owner);
  void Changed() override;

private:
  TkvGraphicObject* FObject;
};

// --- TkvObjectList

// An object's owned or display list. Freeing an object empties its lists from the front,
// one entry at a time with hooks running in between, so taking the front moves nothing.
class TkvObjectList {
public:
  static void* operator new(size_t size) { return KvXMLPool::Allocate(size); }
  static void operator delete(void* p, size_t size) noexcept { KvXMLPool::Free(p, size); }

  using iterator = std::vector<TkvGraphicObject*>::iterator;
  using const_iterator = std::vector<TkvGraphicObject*>::const_iterator;

  size_t size() const { return FItems.size() - FHead; }
  bool empty() const { return size() == 0; }
  TkvGraphicObject*& operator[](size_t index) { return FItems[FHead + index]; }
  TkvGraphicObject* operator[](size_t index) const { return FItems[FHead + index]; }
  TkvGraphicObject* front() const { return FItems[FHead]; }
  TkvGraphicObject* back() const { return FItems.back(); }
  iterator begin() { return FItems.begin() + ptrdiff_t(FHead); }
  iterator end() { return FItems.end(); }
  const_iterator begin() const { return FItems.begin() + ptrdiff_t(FHead); }
  const_iterator end() const { return FItems.end(); }
  void push_back(TkvGraphicObject* object) { FItems.push_back(object); }
  void erase(iterator position);

private:
  std::vector<TkvGraphicObject*> FItems;
  size_t FHead = 0;  // entries before it are taken
};

// --- TkvGraphicObject

using TkvChildCompare = int (*)(TkvGraphicObject* a, TkvGraphicObject* b, void* context);

// Free objects with Free (or delete): it runs the whole destruction while the object
// is still whole. Made objects become live with AfterConstruction: make them with
// KvNewGraphic, which does both steps. One made with plain new stays unfinished, never
// drawn nor notified, so trees and scenes refuse it.
class TkvGraphicObject : public TkvWeakTarget, public IkvPointOwner {
public:
  explicit TkvGraphicObject(TkvGraphicObject* owner = nullptr);
  virtual ~TkvGraphicObject();

  // A drawing makes and frees its objects by the hundred thousand: they are cut from the
  // thread's blocks of small objects, not asked of the heap one by one.
  static void* operator new(size_t size) { return KvXMLPool::AllocateAligned(size); }
  static void operator delete(void* p, size_t size) noexcept { KvXMLPool::FreeAligned(p, size); }

  virtual void AfterConstruction();
  virtual void BeforeDestruction();
  // Null does nothing.
  static void Free(TkvGraphicObject* object);
  // Raises for an object that will never finish its construction (made without
  // KvNewGraphic); an object KvNewGraphic is still building passes.
  void NeedConstructed() const;

  // The class's own name, for texts and captions.
  virtual QString ClassName() const { return QStringLiteral("TkvGraphicObject"); }

  // Ownership tree
  TkvGraphicObject* GetOwner() const { return FOwner; }
  void InsertOwned(TkvGraphicObject* object);
  void RemoveOwned(TkvGraphicObject* object, int index = -1);
  void SetOwner(TkvGraphicObject* owner);
  int GetOwnedCount() const { return FOwned ? int(FOwned->size()) : 0; }
  TkvGraphicObject* GetOwned(int index) const;
  bool HasOwnedList() const { return FOwned != nullptr; }

  // Display tree
  TkvGraphicObject* GetParent() const { return FParent; }
  void InsertChild(TkvGraphicObject* child);
  void RemoveChild(TkvGraphicObject* child, int index = -1);
  void SetParent(TkvGraphicObject* parent);
  int GetChildCount() const { return FChildren ? int(FChildren->size()) : 0; }
  TkvGraphicObject* GetChild(int index) const;
  bool HasChildList() const { return FChildren != nullptr; }
  int GetIndexInParent() const;
  TkvGraphicObject* GetRoot();
  TkvGraphicObject* FindChildById(qint32 id) const;
  TkvGraphicObject* FindChildByName(const QString& name) const;
  bool HasAncestor(const TkvGraphicObject* object) const;
  qint32 NextChildId() { return ++FLastChildId; }
  void SortChildren(TkvChildCompare compare, void* context = nullptr);

  qint32 GetId() const { return FId; }
  void SetId(qint32 id) { FId = id; }
  qint32 GetLastChildId() const { return FLastChildId; }
  void SetLastChildId(qint32 id) { FLastChildId = id; }

  // Scene and history
  virtual IkvObjectScene* GetScene() const { return FScene; }
  void SetScene(IkvObjectScene* scene);
  IkvObjectScene* FindScene() const;
  virtual TkvEditHistory* GetHistory() const;
  void Invalidate();

  // Names and types
  const QString& GetName() const { return FName; }
  void SetName(const QString& name);
  // The text itself is taken: a load hands each record's name over without counting it twice.
  void SetName(QString&& name);
  virtual QString GetDisplayName() const;
  virtual QString GetClassKey() const { return {}; }
  virtual QString GetClassCaption() const;
  virtual quint16 GetClassVersion() const { return 1; }
  virtual qint32 GetTypeCode() const { return 0; }
  virtual QString GetTypeKey() const { return QString::number(GetTypeCode()); }
  virtual bool IsRegular() const { return true; }

  // Options and state
  virtual TkvGraphicOptions GetOptions() const { return FOptions; }
  bool HasOption(int bit) const { return (GetOptions() & KvgOption(bit)) != 0; }
  void SetOptions(TkvGraphicOptions options);
  void SetOption(int bit, bool on);
  quint16 GetState() const { return FState; }
  bool HasState(int bit) const { return (FState & (1u << bit)) != 0; }
  // Set by the file, copy and move operations around their work.
  void SetStateBit(int bit, bool on) {
    if (on) FState |= quint16(1u << bit);
    else FState &= quint16(~(1u << bit));
  }
  bool IsLoading() const { return HasState(gsLoading); }
  quint8 GetBlockers() const { return FBlockers; }
  quint8 GetDirty() const { return FDirty; }
  void ClearDirty(quint8 kinds) { FDirty &= quint8(~kinds); }
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool visible);
  bool GetCullByView() const { return FCullByView; }
  void SetCullByView(bool on) { FCullByView = on; }
  // 0 not selectable, 1 or 2 selectable as a whole, 3 selection goes to the children.
  virtual qint32 GetSelectMode() const { return FSelectMode; }
  void SetSelectMode(qint32 mode) { FSelectMode = mode; }
  qint32 GetTag() const { return FTag; }
  void SetTag(qint32 tag) { FTag = tag; }
  bool GetDrawing() const { return FDrawing; }
  void SetDrawing(bool on) { FDrawing = on; }
  TkvBounds& Bounds() { return FBounds; }

  // Bounds, in the frame of the root; recomputed only along dirty branches.
  const TkvBounds& GetBounds();
  void UpdateBounds(bool force);
  // fromRoot: recompute the whole tree first. False when the bounds are empty.
  bool GetExtent(TPoint3& min, TPoint3& max, bool fromRoot);
  TPoint3 GetCenter();
  // The object's own transform, composed as the scene draws it.
  void MultiplyTransform(TkvMatrix3D& matrix) const;

  // Drawing. Draw: a blocked object only marks its redraw pending.
  void Draw(TkvScene* scene);
  // force: bounds recomputed before culling; test: cull against the visible area.
  void DrawObject(TkvScene* scene, bool force, bool test);
  virtual void DrawChildren(TkvScene* scene, bool force);
  // Classes that make some children only when first needed (the labels of a plan outline)
  // make them here; the walks of the children that do not draw them first call it.
  virtual void NeedChildren() {}
  // False without a transform; push: the scene's matrix is pushed first.
  bool ApplyTransform(TkvScene* scene, bool push);
  // Select mode 1 or 2: the object itself when hit (into the list when one is given);
  // 3: its children.
  bool SelectInRect(TkvScene* scene, std::vector<TkvGraphicObject*>* list, bool inside, const TRect2& rect);

  // Export: nothing for an invisible object; a missing matrix is made for the walk.
  void ExportTo(TkvGeometryConsumer* consumer, TkvMatrix3D* matrix);
  // An enumerator over the points; withTransform: through the object's own transform.
  std::unique_ptr<TPointEnum> GetPointEnum(bool withTransform) const;
  // The rectangle in root coordinates. inside: the bounds within it (window selection);
  // else any point or segment in it (crossing selection). Only x and y count.
  virtual bool HitTestRect(const TRect2& rect, bool inside);

  // Snapping: the object and, with goSnapToChildren, its children offer their points.
  void CollectSnapPoints(TkvCustomCursorSnap* snap);

  // Transforms, with the children that allow them.
  virtual void Move(const TPoint3& offset, bool withChildren);
  void MoveTo(const TPoint3& point, bool withChildren);
  // Degrees, about the z direction through the centre; the axis is handed on.
  virtual void Rotate(const TPoint3& centre, const TPoint3& axis, bool withChildren, double angle);
  virtual void Scale(const TPoint3& factors, bool withChildren);

  // Selection
  bool GetSelected() const { return FSelected; }
  // Selected objects below this one.
  qint32 GetSelectedCount() const { return FSelectedCount; }
  void SetSelected(bool select);
  void DoSetSelected(bool value, bool updateAncestors, IkvObjectScene* scene);
  // The number of objects deselected.
  int ClearSelection(IkvObjectScene* scene, bool updateAncestors);
  void DeselectAll();
  // redirect may be null; a class that selects itself instead of its child sets it.
  virtual void CanSelectChild(TkvGraphicObject* child, bool& allow, TkvGraphicObject** redirect, bool select);

  // Points
  TkvPoints* GetPoints();
  bool HasPoints() const { return FPoints != nullptr; }
  void SetPoints(const TkvPoints* points);
  TkvPoint* GetPoint(int index);
  void SetPoint(int index, const TkvPoint* point);
  virtual int GetPointCount() const;
  virtual TkvPointClass GetPointClass() const { return KvPointClass<TkvPoint>(); }

  // Transformation points
  TkvTransformationPoint* NeedPosition();
  TkvTransformationPoint* GetPosition() { return NeedPosition(); }
  TkvTransformationPoint* NeedRotation();
  TkvTransformationPoint* GetRotation() { return NeedRotation(); }
  TkvTransformationPoint* NeedScale();
  bool HasPosition() const { return FPosition != nullptr; }
  bool HasRotation() const { return FRotation != nullptr; }
  bool HasScale() const { return FScaleFactor != nullptr; }
  void SetPosition(const TkvPoint* point);
  void SetRotation(const TkvPoint* point);
  quint8 GetTransformFlags() const { return FTransformFlags; }
  void UpdateTransformFlags();

  // Pen and brush, made on first use and never shared: setting copies into the own one.
  TkvPen* GetPen() const { return FPen.get(); }
  TkvPen* NeedPen();
  // What the own pen draws with: black and 1 pixel without one.
  quint32 GetPenColor() const;
  double GetPenWidth() const;
  // Null frees the own pen.
  void SetPen(const TkvPen* pen);
  TkvBrush* GetBrush() const { return FBrush.get(); }
  TkvBrush* NeedBrush();
  void SetBrush(const TkvBrush* brush);
  // The pen's alpha as 0 .. 1; 1 without pen. Setting needs a pen and changes nothing otherwise.
  double GetOpacity() const;
  void SetOpacity(double opacity);

  // Appearance; classes with colours, weights and print styles override these.
  virtual quint32 GetColor() const { return 0x1FFFFFFF; }
  virtual void SetColor(quint32) {}
  virtual float GetLineWeight() const { return 0; }
  virtual void SetLineWeight(float) {}
  // -1: not printed.
  virtual qint32 GetPrintStyle() const { return 0; }
  virtual void SetPrintStyle(qint32) {}
  // How far the object's own drawing reaches beyond its bounds, in drawing units, its pen
  // and line weight aside; negative where the class cannot tell (a text kept to a least
  // height on screen). Pixel hit tests skip an object whose widened bounds miss the cursor.
  virtual double GetDrawOverhang() const { return -1; }

  // Brackets and notification
  void BeginUpdate() override;
  void EndUpdate() override;
  int GetUpdateCount() const { return FUpdateCount; }
  void LockChanges() { ++FLockCount; }
  void UnlockChanges();
  bool IsChangeLocked() const { return FLockCount > 0; }
  void BeginEdit() { DoBeginEdit(); }
  void EndEdit() { DoEndEdit(); }
  void Changed();
  void GeometryChanged();
  void MarkDirty(quint8 kinds);
  bool IsChangePending() const { return FChangePending; }
  bool IsRedrawPending() const { return FRedrawPending; }
  void PointChanged(TkvPoint* point) override;
  virtual void Notify(int kind);
  virtual void ChildNotify(TkvGraphicObject* child, int kind);

  // Messages
  qint32 SendMessage(TkvGraphicMessage& message);
  void BroadcastMessage(TkvGraphicMessage& message);

  // Content
  virtual void Clear();

  // Persistence: the children go into an engine container, depth-first; this object
  // itself is not stored. A failed save leaves no readable container behind.
  virtual void SaveToStream(QIODevice* stream);
  // Clears, then reads; a failed read removes what it made.
  virtual void LoadFromStream(QIODevice* stream);
  void WriteToFile(TkvgStream* container, TkvgObjectEntry* parent, bool withThis);
  // list: receives the objects of top-level records. newIds: those get fresh ids (paste).
  void ReadFromFile(TkvgStream* container, std::vector<TkvGraphicObject*>* list, bool newIds);
  // The object's own fields; the base writes and reads nothing.
  virtual void WriteData(TkvgObjectEntry* /*record*/) {}
  virtual void ReadData(TkvgObjectEntry* /*record*/) {}
  // The vertex block: a 10-byte header, then x, y, z of every point.
  virtual void WritePoints(TkvgObjectEntry* record, TkvPoints* points);
  virtual void ReadPoints(TkvgObjectEntry* record, TkvPoints* points);

  // Copy of the base content (transformation points, points, tag); classes add theirs.
  virtual void AssignGraphic(const TkvGraphicObject* source);
  // Adds the object's properties to a set shown by the property grid; none in the base.
  virtual void CreateProperties(TkvPropertySet* /*set*/) {}
  // A shared-property list of the object's own (a block keeps the one stored with it);
  // none in the base.
  virtual TkvSharedPropList* GetOwnSharedProps() { return nullptr; }
  // The object's edit handles; none in the base.
  virtual void CreateHandles(TKvHandleContainer* /*container*/) {}
  // Each child's handles, then its children's; answers the number of children.
  virtual int CreateChildHandles(TKvHandleContainer* container);
  // For CreateHandles overrides. mode: -1 keeps the container's default follow-cursor,
  // 0 switches it off, 1 on.
  // A vertex handle per point; answers the number of points.
  int CreatePointHandles(TKvHandleContainer* container, int mode);
  // On the position point when there is one, else a move-points handle at the centre.
  void CreateMoveHandle(TKvHandleContainer* container, int mode);
  // A segment handle per segment of non-zero length, the closing one of a closed outline
  // included; answers the number of points.
  int CreateLineHandles(TKvHandleContainer* container, int mode);

  // Bit 0: taken into the clipboard list when the selection is copied.
  virtual quint8 GetClipboardOptions() const { return 0x03; }
  bool HasClipboardOption(int bit) const { return bit >= 0 && bit <= 1 && (GetClipboardOptions() & (1u << bit)); }

  // Making objects from a class key and version: a parent answers for its children
  // (a drawing makes its own classes), only the root asks the class factory.
  virtual TkvGraphicObject* CreateObject(const TkvCreateDesc& desc);
  // raise: nothing made is an error.
  TkvGraphicObject* CreateObjectChecked(const TkvCreateDesc& desc, bool raise);
  // Made for this object as owner and parent.
  TkvGraphicObject* CreateObjectByClass(const QString& classKey, qint32 version, bool raise);

protected:
  // For destructors of classes whose own members the destruction still needs: runs the
  // whole destruction now, while the object is whole (Free has done it already).
  void EnsureDestroyed();
  virtual void CanInsertChild(TkvGraphicObject* /*child*/, bool& /*allow*/) {}
  virtual TkvPoints* CreatePoints();
  // The object's own points' bounds; false when it has none.
  virtual bool CalcPointsBounds(TkvBounds& bounds);
  // Asks the scene; classes refuse here or prepare (a picture starts loading).
  virtual void DoCanDraw(TkvScene* scene, bool& allow);
  virtual void DoDraw(TkvScene* /*scene*/) {}
  // The position point, then every point, to the vertex method; stops once locked.
  virtual void DoAddSnapPoints(TkvCustomCursorSnap* snap);
  virtual void ApplyTranslation(TkvScene* scene, double x, double y, double z);
  virtual void ApplyRotation(TkvScene* scene, double x, double y, double z);
  // The children's geometry; classes pass their own first, then call this.
  virtual void DoExportTo(TkvGeometryConsumer* consumer, TkvMatrix3D* matrix);
  virtual void DoMove(const TPoint3& offset);
  virtual void DoRotate(const TPoint3& centre, const TPoint3& axis, double angle);
  virtual void DoScale(const TPoint3& factors);
  void CalcBounds(TkvMatrix3D& matrix, bool force);
  virtual void DoBeginEdit() {}
  virtual void DoEndEdit() {}
  virtual void DoChanged() {}
  virtual void DoGeometryChanged() {}
  virtual void DoMarkDirty(quint8 /*kinds*/) {}
  virtual void DoNameChanged(const QString& /*name*/) { Changed(); }
  // parent: the new parent, or null after removal.
  virtual void ParentChanged(TkvGraphicObject* /*parent*/) {}
  virtual void DoUpdating(bool /*starting*/) {}
  virtual void DoMessage(TkvGraphicMessage& /*message*/) {}

private:
  template <class T, class... A>
  friend T* KvNewGraphic(A&&... args);

  // Set while KvNewGraphic makes an object; the next graphic constructor on the thread
  // takes it, so a nested KvNewGraphic in a constructor marks only its own object.
  static inline thread_local bool GMaking = false;
  class TMakingMark {
  public:
    TMakingMark() : FOuter(std::exchange(GMaking, true)) {}
    ~TMakingMark() { GMaking = FOuter; }
    TMakingMark(const TMakingMark&) = delete;
    TMakingMark& operator=(const TMakingMark&) = delete;

  private:
    bool FOuter;
  };

  void Destroy();
  // InsertChild once the child is known to make no ring and to be constructed.
  void AttachChild(TkvGraphicObject* child);
  // object is reached from this one by following link (parents or owners), itself excluded.
  bool ChainHas(TkvGraphicObject* TkvGraphicObject::*link, const TkvGraphicObject* object) const;
  void NeedNotDestroying() const;
  void FreeTransformPoint(std::unique_ptr<TkvTransformationPoint>& point);
  TkvTransformationPoint* NeedTransformPoint(std::unique_ptr<TkvTransformationPoint>& point, double value);
  void SetTransformPoint(std::unique_ptr<TkvTransformationPoint>& point, const TkvPoint* value);
  template <class T>
  void SetColorObj(std::unique_ptr<T>& own, const T* value);
  void QuickSort(int left, int right, TkvChildCompare compare, void* context, bool& exchanged);

  qint32 FId = -1;
  qint32 FLastChildId = -1;
  TkvGraphicObject* FOwner = nullptr;
  TkvGraphicObject* FParent = nullptr;
  std::unique_ptr<TkvObjectList> FOwned;
  std::unique_ptr<TkvObjectList> FChildren;
  IkvObjectScene* FScene = nullptr;
  std::unique_ptr<TkvPoints> FPoints;
  TkvGraphicOptions FOptions = KvgDefaultOptions;
  quint16 FState = 1u << gsConstructing;
  qint32 FSelectMode = 1;
  TkvBounds FBounds;
  qint32 FLockCount = 0;
  qint32 FUpdateCount = 0;
  qint32 FSelectedCount = 0;
  bool FSelected = false;
  bool FVisible = true;
  bool FCullByView = false;
  bool FChangePending = false;
  bool FRedrawPending = false;
  bool FDrawing = false;
  bool FFinishPending = false;  // made by KvNewGraphic: AfterConstruction follows
  quint8 FDirty = 0;
  quint8 FBlockers = gbConstructing;
  quint8 FTransformFlags = 0;
  std::unique_ptr<TkvTransformationPoint> FPosition;
  std::unique_ptr<TkvTransformationPoint> FRotation;
  std::unique_ptr<TkvTransformationPoint> FScaleFactor;
  std::unique_ptr<TkvPen> FPen;
  std::unique_ptr<TkvBrush> FBrush;
  qint32 FTag = 0;
  QString FName;
};

// Makes a T and ends its construction. While its constructors run the object may
// already join trees (a handle puts itself under its container).
template <class T, class... A>
T* KvNewGraphic(A&&... args) {
  static_assert(std::is_base_of_v<TkvGraphicObject, T>);
  T* object;
  {
    TkvGraphicObject::TMakingMark mark;
    object = new T(std::forward<A>(args)...);
  }
  object->AfterConstruction();
  return object;
}
