/*
 * Reverts and repeats recorded edits to vertices, graphic objects and layers. Links are resolved
 * before anything is changed, so a false answer leaves the drawing as it was. Vertex value items
 * write absolute values, while move and rotate items apply the recorded step or its negative
 * through one shared helper. Items that add or delete save the links they cut and hang the object
 * back from them. The deleting items need Execute to run before Undo, since it is Execute that
 * records where the object hung.
 */
#include "graphics/engine/kv_historyitems.h"

#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_gupdate.h"
#include "graphics/engine/kv_map.h"
#include "graphics/engine/kv_points.h"

#include <unordered_set>

namespace {

// A link that was set must still lead to a living object.
bool LinkAlive(bool wasSet, const TkvWeakRef<TkvGraphicObject>& link) { return !wasSet || link.Get() != nullptr; }

}  // namespace

// --- TkvSetVertexValue

TkvSetVertexValue::TkvSetVertexValue(TkvEditHistory* owner, TkvPoint* point)
    : TkvHistoryItem(owner), FPoint(point), FOldValue(point ? point->GetPoint() : TPoint3()) {}

// Writes the value the constructor captured, so the item must be made before the vertex is
// changed. The write is absolute: whatever the point holds by now is replaced.
bool TkvSetVertexValue::Undo() {
  TkvPoint* point = FPoint.Get();
  if (!point) return false;
  point->SetValue(FOldValue);
  return true;
}

bool TkvSetVertexValue::Redo() {
  TkvPoint* point = FPoint.Get();
  if (!point) return false;
  point->SetValue(FNewValue);
  return true;
}

// --- TkvActionMoveVertices

TkvActionMoveVertices::TkvActionMoveVertices(TkvEditHistory* owner, TkvPoints* points)
    : TkvHistoryItem(owner), FPoints(points) {}

bool TkvActionMoveVertices::MoveBy(const TPoint3& offset) {
  TkvPoints* points = FPoints.Get();
  if (!points) return false;
  points->Offset(offset);
  return true;
}

// Relative, unlike the vertex value items: with an offset of (5, 0, 0) this shifts the collection
// by (-5, 0, 0), so changes made to single vertices in between are kept.
bool TkvActionMoveVertices::Undo() { return MoveBy(-FOffset); }

bool TkvActionMoveVertices::Redo() { return MoveBy(FOffset); }

// --- TkvSetLineVertexValue

TkvSetLineVertexValue::TkvSetLineVertexValue(TkvEditHistory* owner, TkvPoint* point1, TkvPoint* point2)
    : TkvHistoryItem(owner),
      FPoint1(point1),
      FPoint2(point2),
      FOldValue1(point1 ? point1->GetPoint() : TPoint3()),
      FOldValue2(point2 ? point2->GetPoint() : TPoint3()) {}

bool TkvSetLineVertexValue::SetValues(const TPoint3& value1, const TPoint3& value2) {
  TkvPoint* point1 = FPoint1.Get();
  TkvPoint* point2 = FPoint2.Get();
  // both or neither: half a segment put back is worse than a refused undo
  if (!point1 || !point2) return false;
  point1->SetValue(value1);
  point2->SetValue(value2);
  return true;
}

bool TkvSetLineVertexValue::Undo() { return SetValues(FOldValue1, FOldValue2); }

bool TkvSetLineVertexValue::Redo() { return SetValues(FNewValue1, FNewValue2); }

// --- TkvHistoryAddGraphic

TkvHistoryAddGraphic::TkvHistoryAddGraphic(TkvEditHistory* owner, TkvGraphicObject* graphic)
    : TkvHistoryItem(owner), FGraphic(graphic) {}

// State 0 leaves the object alone, because it then hangs in the drawing and must outlive the item.
TkvHistoryAddGraphic::~TkvHistoryAddGraphic() {
  // undone, the object hangs in no tree: nobody else would free it
  if (GetState() == 1) TkvGraphicObject::Free(FGraphic.Get());
}

bool TkvHistoryAddGraphic::Undo() {
  TkvGraphicObject* graphic = FGraphic.Get();
  if (!graphic) return false;
  FSavedOwner = graphic->GetOwner();
  FSavedParent = graphic->GetParent();
  // A weak link reads null both when there was no owner and when the owner has died. The flags
  // keep the two apart, so Redo accepts the first case and refuses the second.
  FHadOwner = graphic->GetOwner() != nullptr;
  FHadParent = graphic->GetParent() != nullptr;
  // Only after the links are saved, since these calls clear what was read above.
  graphic->SetOwner(nullptr);
  graphic->SetParent(nullptr);
  return true;
}

bool TkvHistoryAddGraphic::Redo() {
  TkvGraphicObject* graphic = FGraphic.Get();
  if (!graphic || !LinkAlive(FHadOwner, FSavedOwner) || !LinkAlive(FHadParent, FSavedParent)) return false;
  graphic->SetOwner(FSavedOwner.Get());
  graphic->SetParent(FSavedParent.Get());
  FSavedOwner.Reset();
  FSavedParent.Reset();
  FHadOwner = FHadParent = false;
  return true;
}

// --- TkvActionDeleteGraphic

TkvActionDeleteGraphic::TkvActionDeleteGraphic(TkvEditHistory* owner, TkvGraphicObject* graphic)
    : TkvHistoryItem(owner), FGraphic(graphic) {}

void TkvActionDeleteGraphic::Execute() {
  TkvGraphicObject* graphic = FGraphic.Get();
  if (!graphic) return;
  // Read afresh on every run, so a redo after the object was given another parent saves that one
  // for the next undo.
  FSavedParent = graphic->GetParent();
  FHadParent = graphic->GetParent() != nullptr;
  graphic->SetParent(nullptr);
}

bool TkvActionDeleteGraphic::Undo() {
  TkvGraphicObject* graphic = FGraphic.Get();
  if (!graphic || !LinkAlive(FHadParent, FSavedParent)) return false;
  graphic->SetParent(FSavedParent.Get());
  return true;
}

bool TkvActionDeleteGraphic::Redo() {
  // Execute returns silently when the object is gone, so the failure has to be reported from here.
  if (!FGraphic) return false;
  Execute();
  return true;
}

// --- TkvActionDeleteLayer

TkvActionDeleteLayer::TkvActionDeleteLayer(TkvEditHistory* owner, TkvLayer* layer)
    : TkvHistoryItem(owner), FLayer(layer) {}

TkvActionDeleteLayer::~TkvActionDeleteLayer() {
  // still deleted: nobody else will bring it back
  TkvLayer* layer = GetLayer();
  // State 0 means the deletion is in effect, the reverse of the test in TkvHistoryAddGraphic. A
  // layer that hangs in a map or under a parent again is left to them.
  if (GetState() == 0 && layer && !layer->GetMap() && !layer->GetParent()) TkvGraphicObject::Free(layer);
}

// The downcast holds because the constructor accepts nothing but a TkvLayer.
TkvLayer* TkvActionDeleteLayer::GetLayer() const { return static_cast<TkvLayer*>(FLayer.Get()); }

TkvMap* TkvActionDeleteLayer::GetSavedMap() const { return static_cast<TkvMap*>(FSavedMap.Get()); }

void TkvActionDeleteLayer::Execute() {
  TkvLayer* layer = GetLayer();
  TkvMap* map = layer ? layer->GetMap() : nullptr;
  // With no map nothing is saved, and a first Undo then answers false for want of one.
  if (!map) return;
  FSavedMap = map;
  // Must be asked while the layer is still attached; Undo uses it to make the layer current again.
  FWasWork = map->GetWorkLayer() == layer;
  KvInUpdate(*map, [&] { layer->AttachTo(nullptr); });
}

bool TkvActionDeleteLayer::Undo() {
  TkvLayer* layer = GetLayer();
  TkvMap* map = GetSavedMap();
  if (!layer || !map) return false;
  // The layer has to be back in the map before the map can sort it or take it as its work layer.
  KvInUpdate(*map, [&] {
    layer->AttachTo(map);
    map->SortLayers();
    if (FWasWork) map->SetWorkLayer(layer);
  });
  return true;
}

bool TkvActionDeleteLayer::Redo() {
  if (!GetLayer() || !GetSavedMap()) return false;
  Execute();
  return true;
}

// --- TkvHistoryEditObjects

void TkvHistoryEditObjects::AddObject(TkvGraphicObject* object) {
  if (!object) return;
  // against the living entries: a freed object's address may come back
  for (const TkvWeakRef<TkvGraphicObject>& watched : FWatch) {
    if (watched.Get() == object) return;
  }
  // Both lists grow together, so an index means the same object in each. Entries of destroyed
  // objects stay in place, which keeps the later indexes valid.
  FObjects.Add(object);
  FWatch.emplace_back(object);
}

void TkvHistoryEditObjects::AddObjects(const std::vector<TkvGraphicObject*>& objects) {
  std::unordered_set<const TkvGraphicObject*> known;
  known.reserve(FWatch.size() + objects.size());
  for (const TkvWeakRef<TkvGraphicObject>& watched : FWatch)
    if (const TkvGraphicObject* object = watched.Get()) known.insert(object);
  for (TkvGraphicObject* object : objects) {
    // The insert also catches repeats within the input: with A and B in the set, adding B, null,
    // C, C appends C once.
    if (!object || !known.insert(object).second) continue;
    FObjects.Add(object);
    FWatch.emplace_back(object);
  }
}

TkvGraphicObject* TkvHistoryEditObjects::GetObject(int index) const {
  if (index < 0 || index >= int(FWatch.size())) return nullptr;
  return FWatch[size_t(index)].Get();
}

// On false the vector holds just the objects before the missing one, so callers must not use it.
bool TkvHistoryEditObjects::LiveObjects(std::vector<TkvGraphicObject*>& objects) const {
  objects.clear();
  objects.reserve(FWatch.size());
  for (const TkvWeakRef<TkvGraphicObject>& watched : FWatch) {
    TkvGraphicObject* object = watched.Get();
    if (!object) return false;
    objects.push_back(object);
  }
  return true;
}

// --- TkvHistoryMoveObjects

bool TkvHistoryMoveObjects::MoveBy(const TPoint3& offset) {
  std::vector<TkvGraphicObject*> objects;
  // all or none, so a refused step leaves the set as it was
  if (!LiveObjects(objects)) return false;
  for (TkvGraphicObject* object : objects) object->Move(offset, true);
  return true;
}

bool TkvHistoryMoveObjects::Undo() { return MoveBy(-FOffset); }

bool TkvHistoryMoveObjects::Redo() { return MoveBy(FOffset); }

// --- TkvHistoryRotateObjects

bool TkvHistoryRotateObjects::RotateBy(double angle) {
  std::vector<TkvGraphicObject*> objects;
  if (!LiveObjects(objects)) return false;
  // Turning back by the negative angle restores the positions only about the same centre, so
  // FCentre must not change once the rotation is recorded. For 30 degrees, Undo passes -30 and
  // Redo 30.
  for (TkvGraphicObject* object : objects) object->Rotate(FCentre, TPoint3(0, 0, 1), true, angle);
  return true;
}

bool TkvHistoryRotateObjects::Undo() { return RotateBy(-FAngle); }

bool TkvHistoryRotateObjects::Redo() { return RotateBy(FAngle); }
