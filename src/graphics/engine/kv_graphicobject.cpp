/*
 * Links graphic objects into an ownership tree and a display tree and carries their changes up the
 * display tree to the scene bound at its root. A geometry edit goes through GeometryChanged, which
 * marks the object and its ancestors dirty, then through Changed, which runs the class hook,
 * notifies listeners and repeats on the parent until the root asks for a redraw. The state bits,
 * the update count and the lock count decide whether a change is dropped, deferred or passed on,
 * and EndUpdate and UnlockChanges replay what was deferred. Both trees refuse rings, and
 * destruction unlinks an object from both before its members go.
 */
#include "graphics/engine/kv_graphicobject.h"

#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_gupdate.h"
#include "graphics/engine/kv_pens.h"
#include "platform/sysutils.h"

#include <algorithm>
#include <cmath>

namespace {

[[noreturn]] void Raise(const char* text) { throw Exception(QString::fromUtf8(text)); }

[[noreturn]] void RaiseIndex(int index) { throw Exception(Format(QString::fromUtf8(KVG_ERR_INVALID_INDEX), {index})); }

// Removes entry `index` (or the object, when index < 0) from a list that must hold it;
// the list goes when it becomes empty.
void TakeFromList(std::unique_ptr<TkvObjectList>& list, TkvGraphicObject* object, int index) {
  if (index >= 0) {
    list->erase(list->begin() + index);
  } else {
    // The search must succeed: callers first check that the object's owner or parent link points
    // to the holder of this list.
    list->erase(std::find(list->begin(), list->end(), object));
  }
  // A list that exists is therefore never empty. The loops in Destroy rely on it: they run while
  // the pointer is set and take front() without a further test.
  if (list->empty()) list.reset();
}

// Index must hold the object; checked before anything changes.
void CheckListIndex(const TkvObjectList* list, TkvGraphicObject* object, int index) {
  if (index < 0) return;
  // A stale index raises here, while the list and the object's link are still untouched.
  if (!list || index >= int(list->size()) || (*list)[size_t(index)] != object) Raise(KVG_ERR_INVALID_OBJECT_INDEX);
}

void Append(std::unique_ptr<TkvObjectList>& list, TkvGraphicObject* object) {
  if (!list) list = std::make_unique<TkvObjectList>();
  list->push_back(object);
}

}  // namespace

// --- TkvObjectList

void TkvObjectList::erase(iterator position) {
  // Only the front is taken by moving FHead; an entry further back is erased from the vector,
  // which shifts whatever follows it.
  if (position != begin()) {
    FItems.erase(position);
    return;
  }
  ++FHead;
  // Taken entries go once they fill half the storage: draining moves each entry a bounded
  // number of times.
  if (FHead * 2 >= FItems.size()) {
    // With 8 entries the fourth front removal gives FHead 4, and 4 * 2 >= 8 moves the remaining 4
    // down. The next moves carry 2 and then 1, so draining all 8 moves 7 entries in total.
    FItems.erase(FItems.begin(), FItems.begin() + ptrdiff_t(FHead));
    FHead = 0;
  }
}

// --- TkvTransformationPoint

TkvTransformationPoint::TkvTransformationPoint(TkvGraphicObject* owner) : TkvOwnedPoint(owner), FObject(owner) {}

void TkvTransformationPoint::Changed() {
  // Calls the TkvPoint version directly, past TkvOwnedPoint; the owner hears of the change through
  // UpdateTransformFlags instead.
  TkvPoint::Changed();
  FObject->UpdateTransformFlags();
}

// --- TkvGraphicObject: life

TkvGraphicObject::TkvGraphicObject(TkvGraphicObject* owner) : FFinishPending(std::exchange(GMaking, false)) {
  // Joins the ownership tree only. The display parent is set separately, by InsertChild or
  // SetParent.
  if (owner) owner->InsertOwned(this);
}

TkvGraphicObject::~TkvGraphicObject() {
  // Deleted directly: the derived parts are gone, the base still runs the whole order.
  if (!HasState(gsDestroying)) {
    BeforeDestruction();
    Destroy();
  }
}

// Until this runs Changed returns at once, so edits made inside constructors neither call
// DoChanged nor notify anyone.
void TkvGraphicObject::AfterConstruction() {
  FState &= quint16(~(1u << gsConstructing));
  FBlockers &= quint8(~gbConstructing);
}

void TkvGraphicObject::BeforeDestruction() {
  // Set before anything is taken apart: it keeps the destruction from running twice and silences
  // Changed, GeometryChanged and MarkDirty for the rest of the object's life.
  FState |= quint16(1u << gsDestroying);
  FBlockers |= gbDestroying;
  // Weak holders see nothing half-destroyed.
  ReleaseWeak();
}

void TkvGraphicObject::Free(TkvGraphicObject* object) {
  if (!object) return;
  if (!object->HasState(gsDestroying)) {
    // Run before delete so that virtual hooks still reach the derived class. The destructor then
    // finds gsDestroying set and skips both steps.
    object->BeforeDestruction();
    object->Destroy();
  }
  delete object;
}

void TkvGraphicObject::EnsureDestroyed() {
  if (HasState(gsDestroying)) return;
  BeforeDestruction();
  Destroy();
}

void TkvGraphicObject::Destroy() {
  // The order matters from here on. The selection is cleared and gnDestroying sent while FParent
  // is still set, so ancestors can correct their counters and the scene above can hear of it; only
  // then are the links cut.
  if (FSelected || FSelectedCount > 0) ClearSelection(nullptr, true);
  Notify(gnDestroying);
  if (FParent) SetParent(nullptr);
  if (FOwner) FOwner->RemoveOwned(this);
  while (FChildren) RemoveChild(FChildren->front(), 0);
  while (FOwned) {
    TkvGraphicObject* object = FOwned->front();
    // Unlinked before it is freed: its own Destroy then finds no owner and does not reach back
    // into this list.
    RemoveOwned(object, 0);
    Free(object);
  }
  FPosition.reset();
  FRotation.reset();
  FScaleFactor.reset();
  FPen.reset();
  FBrush.reset();
  FPoints.reset();
  FName.clear();
}

void TkvGraphicObject::NeedNotDestroying() const {
  if (HasState(gsDestroying)) Raise(KVG_ERR_DESTROYING);
}

void TkvGraphicObject::NeedConstructed() const {
  if (HasState(gsConstructing) && !FFinishPending)
    throw Exception(Format(QString::fromUtf8(KvgErrNotConstructed), {ClassName()}));
}

// --- Ownership tree

bool TkvGraphicObject::ChainHas(TkvGraphicObject* TkvGraphicObject::*link, const TkvGraphicObject* object) const {
  if (!object) return false;
  for (const TkvGraphicObject* o = this->*link; o; o = o->*link) {
    if (o == object) return true;
  }
  return false;
}

void TkvGraphicObject::InsertOwned(TkvGraphicObject* object) {
  if (!object || object->FOwner == this) return;
  // An owner of this one made its owned object would free itself through the cycle.
  if (object == this || ChainHas(&TkvGraphicObject::FOwner, object)) Raise(KVG_ERR_SELF_REFERENCE);
  // The old owner lets go first, so an object is never in two owned lists.
  if (object->FOwner) object->FOwner->RemoveOwned(object);
  Append(FOwned, object);
  object->FOwner = this;
}

// An index of -1 searches for the object. A caller that knows the position passes it and saves the
// search, as Clear does.
void TkvGraphicObject::RemoveOwned(TkvGraphicObject* object, int index) {
  if (!object || object->FOwner != this) return;
  CheckListIndex(FOwned.get(), object, index);
  object->FOwner = nullptr;
  TakeFromList(FOwned, object, index);
}

void TkvGraphicObject::SetOwner(TkvGraphicObject* owner) {
  if (owner == FOwner) return;
  if (owner && (owner == this || owner->ChainHas(&TkvGraphicObject::FOwner, this))) Raise(KVG_ERR_SELF_REFERENCE);
  // RemoveOwned also sets FOwner to null, so a call with a null owner is finished after this line.
  if (FOwner) FOwner->RemoveOwned(this);
  if (!owner) return;
  // The chain was walked above: InsertOwned would walk it again.
  Append(owner->FOwned, this);
  FOwner = owner;
}

TkvGraphicObject* TkvGraphicObject::GetOwned(int index) const {
  if (index < 0 || index >= GetOwnedCount()) RaiseIndex(index);
  return (*FOwned)[size_t(index)];
}

// --- Display tree

void TkvGraphicObject::InsertChild(TkvGraphicObject* child) {
  NeedNotDestroying();
  if (!child || child->FParent == this) return;
  // An ancestor made a child of its descendant would close the tree into a ring.
  if (child == this || HasAncestor(child)) Raise(KVG_ERR_SELF_REFERENCE);
  child->NeedConstructed();
  AttachChild(child);
}

void TkvGraphicObject::AttachChild(TkvGraphicObject* child) {
  bool allow = true;
  CanInsertChild(child, allow);
  // A refusal by the class hook is silent: no error is raised, and this method has changed nothing
  // yet.
  if (!allow) return;
  if (child->FParent) child->FParent->RemoveChild(child);
  Append(FChildren, child);
  child->FParent = this;
  if (!IsLoading() && !child->IsLoading()) {
    // The counter is lifted to the child's old id before a new one is drawn. With a last id of 4,
    // a child arriving with id 7 becomes 8, while one arriving with id 2 becomes 5. During loading
    // ids and counter stay as they are, so stored ids survive.
    if (child->FId >= 0 && child->FId >= FLastChildId) FLastChildId = child->FId;
    child->FId = NextChildId();
  }
  MarkDirty(gdChild);
  ChildNotify(child, gnChildInserted);
  child->ParentChanged(this);
  child->Notify(gnParentChanged);
  Invalidate();
}

void TkvGraphicObject::RemoveChild(TkvGraphicObject* child, int index) {
  if (!child || child->FParent != this) return;
  CheckListIndex(FChildren.get(), child, index);
  // Called while FParent still points here, so an override can reach the old parent through
  // GetParent. On insertion the hook runs after the link is set.
  child->ParentChanged(nullptr);
  child->FParent = nullptr;
  TakeFromList(FChildren, child, index);
  MarkDirty(gdChild);
  ChildNotify(child, gnChildRemoved);
  // The parent link is already cleared, so this reaches the child's own scene but not the old
  // ancestors; they were told by gnChildRemoved above.
  child->Notify(gnParentChanged);
  if (!HasState(gsDestroying)) Invalidate();
}

void TkvGraphicObject::SetParent(TkvGraphicObject* parent) {
  if (parent == FParent) return;
  if (parent && (parent == this || parent->HasAncestor(this))) Raise(KVG_ERR_SELF_REFERENCE);
  if (parent) NeedConstructed();
  // True when clearing the selection or leaving the old parent will run hooks and notifications.
  // It is read before those steps because they reset the very fields it looks at.
  const bool heard = FSelected || FSelectedCount > 0 || FParent;
  // The old ancestors' counters drop too: left alone they would count a selection
  // that is no longer below them.
  if (FSelected || FSelectedCount > 0) ClearSelection(nullptr, true);
  if (FParent) FParent->RemoveChild(this);
  if (!parent) return;
  // Whoever heard of the removal may have changed the tree since the checks above.
  if (heard) {
    parent->InsertChild(this);
    return;
  }
  // Nothing has run since the ring and construction checks above, so only the one InsertChild test
  // not yet made is needed, and a second walk up the ancestors is saved.
  parent->NeedNotDestroying();
  parent->AttachChild(this);
}

TkvGraphicObject* TkvGraphicObject::GetChild(int index) const {
  if (index < 0 || index >= GetChildCount()) RaiseIndex(index);
  return (*FChildren)[size_t(index)];
}

int TkvGraphicObject::GetIndexInParent() const {
  if (!FParent) return -1;
  const TkvObjectList& list = *FParent->FChildren;
  return int(std::find(list.begin(), list.end(), this) - list.begin());
}

TkvGraphicObject* TkvGraphicObject::GetRoot() {
  TkvGraphicObject* o = this;
  while (o->FParent) o = o->FParent;
  return o;
}

TkvGraphicObject* TkvGraphicObject::FindChildById(qint32 id) const {
  if (!FChildren) return nullptr;
  for (TkvGraphicObject* child : *FChildren) {
    if (child->FId == id) return child;
  }
  return nullptr;
}

TkvGraphicObject* TkvGraphicObject::FindChildByName(const QString& name) const {
  // An empty name finds nothing, although unnamed children carry one. Otherwise the first match in
  // list order wins, ignoring case.
  if (name.isEmpty() || !FChildren) return nullptr;
  for (TkvGraphicObject* child : *FChildren) {
    if (child->FName.compare(name, Qt::CaseInsensitive) == 0) return child;
  }
  return nullptr;
}

bool TkvGraphicObject::HasAncestor(const TkvGraphicObject* object) const {
  return ChainHas(&TkvGraphicObject::FParent, object);
}

// Sorts in place around a middle pivot, recursing into the left part and looping on the right.
// Keys 3, 1, 2 take pivot 1 and become 1, 3, 2; the right part then takes pivot 3 and gives 1, 2,
// 3. The scans have no bounds test and stop only on the answers of compare, which must therefore
// be a consistent ordering.
void TkvGraphicObject::QuickSort(int left, int right, TkvChildCompare compare, void* context, bool& exchanged) {
  TkvObjectList& list = *FChildren;
  do {
    int i = left;
    int j = right;
    TkvGraphicObject* pivot = list[size_t((left + right) / 2)];
    do {
      while (compare(list[size_t(i)], pivot, context) < 0) ++i;
      while (compare(list[size_t(j)], pivot, context) > 0) --j;
      if (i <= j) {
        // Entries that compare equal are swapped too, so the sort is not stable and two equal
        // children already count as an exchange.
        if (i != j) {
          std::swap(list[size_t(i)], list[size_t(j)]);
          exchanged = true;
        }
        ++i;
        --j;
      }
    } while (i <= j);
    if (left < j) QuickSort(left, j, compare, context, exchanged);
    left = i;
  } while (left < right);
}

void TkvGraphicObject::SortChildren(TkvChildCompare compare, void* context) {
  // Also guarantees that FChildren exists, which QuickSort dereferences unchecked.
  if (GetChildCount() < 2) return;
  bool exchanged = false;
  QuickSort(0, GetChildCount() - 1, compare, context, exchanged);
  if (exchanged) Changed();
}

// --- Scene and history

void TkvGraphicObject::SetScene(IkvObjectScene* scene) {
  if (scene) NeedConstructed();
  FScene = scene;
}

IkvObjectScene* TkvGraphicObject::FindScene() const {
  // Takes the nearest scene on the way up, whereas Invalidate asks only the root's.
  for (const TkvGraphicObject* o = this; o; o = o->FParent) {
    if (IkvObjectScene* scene = o->GetScene()) return scene;
  }
  return nullptr;
}

TkvEditHistory* TkvGraphicObject::GetHistory() const { return FParent ? FParent->GetHistory() : nullptr; }

void TkvGraphicObject::Invalidate() {
  TkvGraphicObject* root = GetRoot();
  if (IkvObjectScene* scene = root->GetScene()) scene->Redraw(false);
}

// --- Names and types

void TkvGraphicObject::SetName(const QString& name) {
  if (name == FName) return;
  FName = name;
  DoNameChanged(name);
}

void TkvGraphicObject::SetName(QString&& name) {
  if (name == FName) return;
  FName = std::move(name);
  // The text has been moved out of name by now, so the hook gets FName.
  DoNameChanged(FName);
}

QString TkvGraphicObject::GetDisplayName() const {
  if (!FName.isEmpty()) return FName;
  // The base caption already falls back to the class name; the further steps serve overrides that
  // return an empty caption.
  QString text = GetClassCaption();
  if (text.isEmpty()) text = GetClassKey();
  return text.isEmpty() ? ClassName() : text;
}

QString TkvGraphicObject::GetClassCaption() const {
  const QString key = GetClassKey();
  return key.isEmpty() ? ClassName() : key;
}

// --- Options and state

void TkvGraphicObject::SetOptions(TkvGraphicOptions options) {
  // Bits 13 to 15 have no option and are dropped before the comparison.
  options &= KvgAllOptions;
  if (options == GetOptions()) return;
  FOptions = options;
  Invalidate();
}

void TkvGraphicObject::SetOption(int bit, bool on) {
  if (bit < 0 || bit > goClosed || HasOption(bit) == on) return;
  if (on) FOptions |= KvgOption(bit);
  else FOptions &= TkvGraphicOptions(~KvgOption(bit));
  Invalidate();
}

void TkvGraphicObject::SetVisible(bool visible) {
  if (visible == FVisible) return;
  FVisible = visible;
  // A hidden object cannot stay selected.
  DeselectAll();
  if (visible) FBlockers &= quint8(~gbHidden);
  else FBlockers |= gbHidden;
  // Marks the bounds for recomputing without GeometryChanged, so neither DoGeometryChanged nor
  // Changed runs for a visibility switch; only a redraw is asked for.
  MarkDirty(gdGeometry);
  Invalidate();
}

// --- Points

TkvPoints* TkvGraphicObject::CreatePoints() { return new TkvPoints(this, GetPointClass()); }

TkvPoints* TkvGraphicObject::GetPoints() {
  if (!FPoints) FPoints.reset(CreatePoints());
  return FPoints.get();
}

void TkvGraphicObject::SetPoints(const TkvPoints* points) {
  if (points == FPoints.get()) return;
  // The points are copied into the object's own list. A null argument empties that list but keeps
  // it allocated.
  if (points) GetPoints()->AssignPointList(points->ToPointList());
  else if (FPoints) FPoints->Clear();
}

TkvPoint* TkvGraphicObject::GetPoint(int index) {
  if (index < 0) RaiseIndex(index);
  TkvPoints* points = GetPoints();
  // Asking for a point beyond the end makes it: with 2 points, GetPoint(4) leaves 5. Use
  // GetPointCount first where a read must not grow the object.
  if (index >= points->GetCount()) points->SetCount(index + 1);
  return points->GetItem(index);
}

void TkvGraphicObject::SetPoint(int index, const TkvPoint* point) {
  TkvPoint* own = GetPoint(index);
  if (own != point) own->AssignPoint(point);
}

int TkvGraphicObject::GetPointCount() const { return FPoints ? FPoints->GetCount() : 0; }

// --- Transformation points

TkvTransformationPoint* TkvGraphicObject::NeedTransformPoint(std::unique_ptr<TkvTransformationPoint>& point,
                                                             double value) {
  if (!point) {
    point = std::make_unique<TkvTransformationPoint>(this);
    // Starts from the value that transforms nothing, 0 for position and rotation and 1 for scale,
    // so merely asking for the point does not move or resize the object.
    point->SetXYZNotify(false, value, value, value);
  }
  return point.get();
}

TkvTransformationPoint* TkvGraphicObject::NeedPosition() { return NeedTransformPoint(FPosition, 0); }
TkvTransformationPoint* TkvGraphicObject::NeedRotation() { return NeedTransformPoint(FRotation, 0); }
TkvTransformationPoint* TkvGraphicObject::NeedScale() { return NeedTransformPoint(FScaleFactor, 1); }

void TkvGraphicObject::SetTransformPoint(std::unique_ptr<TkvTransformationPoint>& point, const TkvPoint* value) {
  if (value) {
    if (!point) NeedTransformPoint(point, 0);
    if (point.get() != value) point->AssignPoint(value);
    return;
  }
  point.reset();
  // No point is left to report its removal, so the flags are refreshed here.
  UpdateTransformFlags();
}

void TkvGraphicObject::SetPosition(const TkvPoint* point) { SetTransformPoint(FPosition, point); }
void TkvGraphicObject::SetRotation(const TkvPoint* point) { SetTransformPoint(FRotation, point); }

// A point that exists but has no effect sets no flag: a position of 0, 0, 0 counts as none, while
// a scale of 1, 2, 1 sets gtScale.
void TkvGraphicObject::UpdateTransformFlags() {
  quint8 flags = 0;
  if (FPosition && !FPosition->IsZero()) flags |= gtPosition;
  if (FRotation && !FRotation->IsZero()) flags |= gtRotation;
  if (FScaleFactor) {
    const TPoint3 s = FScaleFactor->GetPoint();
    if (s.X != 1 || s.Y != 1 || s.Z != 1) flags |= gtScale;
  }
  FTransformFlags = flags;
  FDirty |= gdTransform;
  GeometryChanged();
}

// --- Pen and brush

TkvPen* TkvGraphicObject::NeedPen() {
  if (!FPen) FPen = std::make_unique<TkvPen>(this);
  return FPen.get();
}

quint32 TkvGraphicObject::GetPenColor() const { return FPen ? FPen->GetColor() : 0; }

double TkvGraphicObject::GetPenWidth() const { return FPen ? FPen->GetWidth() : 1.0; }

TkvBrush* TkvGraphicObject::NeedBrush() {
  if (!FBrush) FBrush = std::make_unique<TkvBrush>(this);
  return FBrush.get();
}

template <class T>
void TkvGraphicObject::SetColorObj(std::unique_ptr<T>& own, const T* value) {
  if (value == own.get()) return;
  if (!value) {
    // The outline or fill the object had is gone: that is a change to draw.
    own.reset();
    Changed();
    return;
  }
  // Equal settings end here, so assigning the same pen or brush again is no change.
  if (own && own->SameAs(*value)) return;
  if (!own) own = std::make_unique<T>(this);
  own->Assign(value);
}

void TkvGraphicObject::SetPen(const TkvPen* pen) { SetColorObj(FPen, pen); }
void TkvGraphicObject::SetBrush(const TkvBrush* brush) { SetColorObj(FBrush, brush); }

double TkvGraphicObject::GetOpacity() const { return FPen ? FPen->GetAlpha() / 255.0 : 1.0; }

void TkvGraphicObject::SetOpacity(double opacity) {
  // NaN passes clamp and cannot be converted: taken as opaque.
  opacity = std::isnan(opacity) ? 1.0 : std::clamp(opacity, 0.0, 1.0);
  if (opacity == GetOpacity() || !FPen) return;
  // The fraction is cut off: 0.5 gives 127, which GetOpacity reads back as about 0.498.
  FPen->SetAlpha(quint8(opacity * 255));
}

// --- Brackets and notification

void TkvGraphicObject::BeginUpdate() {
  // Brackets nest; only the outermost one sets the blocker and calls the hook.
  if (++FUpdateCount != 1) return;
  FBlockers |= gbUpdating;
  DoUpdating(true);
}

void TkvGraphicObject::EndUpdate() {
  // A surplus EndUpdate is ignored, so the count never goes below zero.
  if (FUpdateCount <= 0 || --FUpdateCount != 0) return;
  FBlockers &= quint8(~gbUpdating);
  // This calls Changed itself, which clears FChangePending when it goes through. The test below
  // then finds nothing left, and the whole bracket reports one change.
  if (HasState(gsGeometryPending)) GeometryChanged();
  if (FChangePending) {
    Changed();
  } else if (FRedrawPending) {
    FRedrawPending = false;
    Invalidate();
  }
  DoUpdating(false);
}

void TkvGraphicObject::UnlockChanges() {
  if (FLockCount <= 0 || --FLockCount != 0) return;
  // If an update bracket is still open, Changed only records the change again and EndUpdate
  // delivers it.
  if (FChangePending) Changed();
}

void TkvGraphicObject::Changed() {
  // gsChanging stops recursion: a DoChanged that edits its own object does not start another
  // round.
  if (FState & ((1u << gsConstructing) | (1u << gsDestroying) | (1u << gsChanging))) return;
  if (IsLoading()) {
    FRedrawPending = true;
    return;
  }
  if (FUpdateCount != 0 || FLockCount != 0) {
    FChangePending = true;
    // A locked object still gets redrawn; a bracket defers everything.
    if (FLockCount > 0) Invalidate();
    return;
  }
  FChangePending = false;
  SetStateBit(gsChanging, true);
  FBlockers |= gbChanging;
  try {
    DoChanged();
  } catch (...) {
    SetStateBit(gsChanging, false);
    FBlockers &= quint8(~gbChanging);
    throw;
  }
  SetStateBit(gsChanging, false);
  FBlockers &= quint8(~gbChanging);
  // Sent after gsChanging is cleared, so a listener that edits the object starts a new change
  // instead of having it dropped.
  Notify(gnChanged);
  // A change made while the object is being drawn stops here: the parent is not told and no redraw
  // is requested.
  if (FDrawing) return;
  // Each ancestor applies its own bracket, lock and loading state, so one open bracket higher up
  // holds back the redraw for everything below it.
  if (FParent) FParent->Changed();
  else Invalidate();
}

void TkvGraphicObject::GeometryChanged() {
  if (HasState(gsDestroying) || HasState(gsCalculatingBounds)) return;
  MarkDirty(gdGeometry);
  if (FUpdateCount > 0) {
    // Remembered apart from FChangePending, because EndUpdate must also run DoGeometryChanged for
    // it.
    SetStateBit(gsGeometryPending, true);
    return;
  }
  SetStateBit(gsGeometryPending, false);
  DoGeometryChanged();
  Changed();
}

void TkvGraphicObject::MarkDirty(quint8 kinds) {
  if (HasState(gsDestroying) || HasState(gsCalculatingBounds)) return;
  FDirty |= kinds;
  DoMarkDirty(kinds);
  // A parent that already has gdChild ends the climb, so marking many children in a row walks the
  // ancestors once until the flag is cleared.
  if (FParent && !(FParent->FDirty & gdChild)) FParent->MarkDirty(gdChild);
}

void TkvGraphicObject::PointChanged(TkvPoint* /*point*/) { GeometryChanged(); }

void TkvGraphicObject::Notify(int kind) {
  if (IkvObjectScene* scene = GetScene()) scene->ObjectNotify(this, kind);
  if (FParent) FParent->ChildNotify(this, kind);
}

void TkvGraphicObject::ChildNotify(TkvGraphicObject* child, int kind) {
  // The object that started the notification is handed on unchanged, so a scene at any level
  // learns the source and not the branch it came through.
  if (IkvObjectScene* scene = GetScene()) scene->ObjectNotify(child, kind);
  if (FParent) FParent->ChildNotify(child, kind);
}

// --- Messages

qint32 TkvGraphicObject::SendMessage(TkvGraphicMessage& message) {
  DoMessage(message);
  return message.Result;
}

void TkvGraphicObject::BroadcastMessage(TkvGraphicMessage& message) {
  KvInUpdate(*this, [&] {
    SendMessage(message);
    // The object handles the message before its children. The count is read again at each step
    // because a handler may add or remove children.
    for (int i = 0; i < GetChildCount(); ++i) GetChild(i)->BroadcastMessage(message);
  });
}

// --- Handles

int TkvGraphicObject::CreateChildHandles(TKvHandleContainer* container) {
  // Read once: children added by a hook during the walk are not visited.
  const int count = GetChildCount();
  for (int i = 0; i < count; ++i) {
    TkvGraphicObject* child = GetChild(i);
    child->CreateHandles(container);
    child->CreateChildHandles(container);
  }
  return count;
}

// --- Content

void TkvGraphicObject::Clear() {
  const bool destroying = HasState(gsDestroying);
  KvInUpdate(*this, [&] {
    // Going backwards keeps the remaining indices valid when an entry is removed. During
    // destruction goKeepOnClear is disregarded and everything goes.
    for (int i = GetChildCount() - 1; i >= 0; --i) {
      TkvGraphicObject* child = GetChild(i);
      if (destroying || !child->HasOption(goKeepOnClear)) RemoveChild(child, i);
    }
    for (int i = GetOwnedCount() - 1; i >= 0; --i) {
      TkvGraphicObject* object = GetOwned(i);
      if (!destroying && object->HasOption(goKeepOnClear)) {
        // A kept object stays owned but is emptied in turn.
        object->Clear();
      } else {
        RemoveOwned(object, i);
        Free(object);
      }
    }
    if (FPoints) FPoints->Clear();
  });
}

// --- Making objects

TkvGraphicObject* TkvGraphicObject::CreateObject(const TkvCreateDesc& desc) {
  // The request climbs to the root, yet desc.Owner is unchanged, so the new object still lands
  // under the one that asked.
  if (FParent) return FParent->CreateObject(desc);
  TkvGraphicClassFactory* factory = KvgClassFactoryInstance();
  if (!factory) return nullptr;
  TkvGraphicObject* object = factory->Create(desc, desc.Version);
  if (!object) return nullptr;
  try {
    object->SetOwner(desc.Owner);
    object->SetParent(desc.Owner);
  } catch (...) {
    // Raising leaves the caller without a pointer, so the object is freed here; Free also takes it
    // off the owner's list if SetOwner had already succeeded.
    Free(object);
    throw;
  }
  return object;
}

TkvGraphicObject* TkvGraphicObject::CreateObjectChecked(const TkvCreateDesc& desc, bool raise) {
  TkvGraphicObject* object = CreateObject(desc);
  if (!object && raise)
    throw Exception(Format(QString::fromUtf8(KVG_ERR_CREATE_BY_CLASS_VERSION), {desc.ClassKey, desc.Version}));
  return object;
}

TkvGraphicObject* TkvGraphicObject::CreateObjectByClass(const QString& classKey, qint32 version, bool raise) {
  return CreateObjectChecked({classKey, version, 0, this}, raise);
}
