#pragma once
// The engine's standard undo items: vertex values, moved vertex collections, added and
// deleted objects, moved and rotated object sets. Each registers itself with the history
// it is made for and reverts or repeats its edit.
//
// Items watch what they edit through weak references: when a vertex or an object was
// destroyed outside the history, Undo and Redo answer false (the history then raises)
// instead of touching freed memory.

#include "core/kv_array.h"
#include "core/kv_history.h"
#include "graphics/engine/kv_geometry.h"
#include "graphics/engine/kv_weakref.h"

#include <vector>

class TkvGraphicObject;
class TkvLayer;
class TkvMap;
class TkvPoint;
class TkvPoints;

// --- TkvSetVertexValue

// Handles keep their pending item weakly, so the items they make are weak targets too.
class TkvSetVertexValue : public TkvHistoryItem, public TkvWeakTarget {
public:
  // OldValue: the point's value now; NewValue is written by the creator.
  TkvSetVertexValue(TkvEditHistory* owner, TkvPoint* point);
  ~TkvSetVertexValue() override { ReleaseWeak(); }

  bool Undo() override;
  bool Redo() override;

  TkvPoint* GetPoint() const { return FPoint.Get(); }
  const TPoint3& GetOldValue() const { return FOldValue; }
  const TPoint3& GetNewValue() const { return FNewValue; }
  void SetNewValue(const TPoint3& value) { FNewValue = value; }

private:
  TkvWeakRef<TkvPoint> FPoint;
  TPoint3 FOldValue;
  TPoint3 FNewValue;
};

// --- TkvActionMoveVertices

class TkvActionMoveVertices : public TkvHistoryItem, public TkvWeakTarget {
public:
  TkvActionMoveVertices(TkvEditHistory* owner, TkvPoints* points);
  ~TkvActionMoveVertices() override { ReleaseWeak(); }

  bool Undo() override;
  bool Redo() override;

  TkvPoints* GetPoints() const { return FPoints.Get(); }
  const TPoint3& GetOffset() const { return FOffset; }
  void SetOffset(const TPoint3& offset) { FOffset = offset; }

private:
  bool MoveBy(const TPoint3& offset);

  TkvWeakRef<TkvPoints> FPoints;
  TPoint3 FOffset;
};

// --- TkvSetLineVertexValue

class TkvSetLineVertexValue : public TkvHistoryItem, public TkvWeakTarget {
public:
  TkvSetLineVertexValue(TkvEditHistory* owner, TkvPoint* point1, TkvPoint* point2);
  ~TkvSetLineVertexValue() override { ReleaseWeak(); }

  bool Undo() override;
  bool Redo() override;

  TkvPoint* GetPoint1() const { return FPoint1.Get(); }
  TkvPoint* GetPoint2() const { return FPoint2.Get(); }
  const TPoint3& GetOldValue1() const { return FOldValue1; }
  const TPoint3& GetOldValue2() const { return FOldValue2; }
  const TPoint3& GetNewValue1() const { return FNewValue1; }
  const TPoint3& GetNewValue2() const { return FNewValue2; }
  void SetNewValues(const TPoint3& value1, const TPoint3& value2) {
    FNewValue1 = value1;
    FNewValue2 = value2;
  }

private:
  bool SetValues(const TPoint3& value1, const TPoint3& value2);

  TkvWeakRef<TkvPoint> FPoint1;
  TkvWeakRef<TkvPoint> FPoint2;
  TPoint3 FOldValue1;
  TPoint3 FOldValue2;
  TPoint3 FNewValue1;
  TPoint3 FNewValue2;
};

// --- TkvHistoryAddGraphic

// Made after the object was inserted. Once undone the object belongs to the item, which
// destroys it with itself unless it is redone first.
class TkvHistoryAddGraphic : public TkvHistoryItem {
public:
  TkvHistoryAddGraphic(TkvEditHistory* owner, TkvGraphicObject* graphic);
  ~TkvHistoryAddGraphic() override;

  bool Undo() override;
  bool Redo() override;

  TkvGraphicObject* GetGraphic() const { return FGraphic.Get(); }
  TkvGraphicObject* GetSavedOwner() const { return FSavedOwner.Get(); }
  TkvGraphicObject* GetSavedParent() const { return FSavedParent.Get(); }

private:
  TkvWeakRef<TkvGraphicObject> FGraphic;
  TkvWeakRef<TkvGraphicObject> FSavedOwner;
  TkvWeakRef<TkvGraphicObject> FSavedParent;
  // A saved link that was set: its object must still live for a redo.
  bool FHadOwner = false;
  bool FHadParent = false;
};

// --- TkvActionDeleteGraphic

// Only takes the object out of the display tree: its owner still frees it.
class TkvActionDeleteGraphic : public TkvHistoryItem {
public:
  TkvActionDeleteGraphic(TkvEditHistory* owner, TkvGraphicObject* graphic);

  bool Undo() override;
  bool Redo() override;
  // Performs the deletion.
  void Execute();

  TkvGraphicObject* GetGraphic() const { return FGraphic.Get(); }
  TkvGraphicObject* GetSavedParent() const { return FSavedParent.Get(); }

private:
  TkvWeakRef<TkvGraphicObject> FGraphic;
  TkvWeakRef<TkvGraphicObject> FSavedParent;
  bool FHadParent = false;
};

// --- TkvActionDeleteLayer

// Takes a layer with its objects out of the drawing but keeps it, so that an undo brings
// it back and the items recorded before still find their objects. While the deletion is
// in effect the item frees the layer with itself.
class TkvActionDeleteLayer : public TkvHistoryItem {
public:
  TkvActionDeleteLayer(TkvEditHistory* owner, TkvLayer* layer);
  ~TkvActionDeleteLayer() override;

  bool Undo() override;
  bool Redo() override;
  // Performs the deletion.
  void Execute();

  TkvLayer* GetLayer() const;
  TkvMap* GetSavedMap() const;

private:
  TkvWeakRef<TkvGraphicObject> FLayer;
  TkvWeakRef<TkvGraphicObject> FSavedMap;
  bool FWasWork = false;
};

// --- TkvHistoryEditObjects

// The object sets of the move and rotate items.
class TkvHistoryEditObjects : public TkvHistoryItem {
public:
  explicit TkvHistoryEditObjects(TkvEditHistory* owner) : TkvHistoryItem(owner) {}

  // Null and objects already in the set are ignored.
  void AddObject(TkvGraphicObject* object);
  // The same for many at once, in one pass (one by one is quadratic in a large set).
  void AddObjects(const std::vector<TkvGraphicObject*>& objects);
  int GetObjectCount() const { return FObjects.GetCount(); }
  // Null for an object destroyed since it was added.
  TkvGraphicObject* GetObject(int index) const;
  // As added; may name objects destroyed since.
  const TkvArray<TkvGraphicObject*>& GetObjects() const { return FObjects; }

protected:
  // The objects in order, or false when one of them is gone.
  bool LiveObjects(std::vector<TkvGraphicObject*>& objects) const;

private:
  TkvArray<TkvGraphicObject*> FObjects;
  std::vector<TkvWeakRef<TkvGraphicObject>> FWatch;
};

// --- TkvHistoryMoveObjects

class TkvHistoryMoveObjects : public TkvHistoryEditObjects {
public:
  explicit TkvHistoryMoveObjects(TkvEditHistory* owner) : TkvHistoryEditObjects(owner) {}

  bool Undo() override;
  bool Redo() override;

  const TPoint3& GetOffset() const { return FOffset; }
  void SetOffset(const TPoint3& offset) { FOffset = offset; }
  // Kept for the record layout's sake; never filled.
  const TkvArray<TkvGraphicObject*>& GetExtraObjects() const { return FExtraObjects; }

private:
  bool MoveBy(const TPoint3& offset);

  TkvArray<TkvGraphicObject*> FExtraObjects;
  TPoint3 FOffset;
};

// --- TkvHistoryRotateObjects

class TkvHistoryRotateObjects : public TkvHistoryEditObjects {
public:
  explicit TkvHistoryRotateObjects(TkvEditHistory* owner) : TkvHistoryEditObjects(owner) {}

  bool Undo() override;
  bool Redo() override;

  // Degrees, as passed to the objects' Rotate.
  double GetAngle() const { return FAngle; }
  void SetAngle(double angle) { FAngle = angle; }
  const TPoint3& GetCentre() const { return FCentre; }
  void SetCentre(const TPoint3& centre) { FCentre = centre; }
  const TkvArray<TkvGraphicObject*>& GetExtraObjects() const { return FExtraObjects; }

private:
  bool RotateBy(double angle);

  TkvArray<TkvGraphicObject*> FExtraObjects;
  double FAngle = 0;
  TPoint3 FCentre;
};
