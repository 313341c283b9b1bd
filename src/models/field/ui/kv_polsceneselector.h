#pragma once
// The field-model editor's object finder: objects of the current floor (and any label) by
// their outline, the nearest one winning, so that a detector inside a room can be picked.

#include "graphics/engine/kv_sceneselection.h"
#include "graphics/engine/kv_weakref.h"

#include <vector>

class TkvPolMap;

class TkvPolSceneSelector : public TkvSceneSelector {
 public:
  explicit TkvPolSceneSelector(TkvScene* scene = nullptr);

  // The drawing whose current floor filters the objects. Unset: the drawing above the
  // objects met, found once per pick.
  TkvPolMap* GetDrawing() const;
  void SetDrawing(TkvPolMap* drawing);

  // Forgets the candidates of the last pick.
  void Reset();
  struct TCandidate {
    TkvGraphicObject* Object;
    double Distance;
  };
  // The hit objects of the last pick in the order they were met.
  const std::vector<TCandidate>& GetCandidates() const { return FCandidates; }

  // The distance rule alone: false when the point misses the object. pickBox: x and y of
  // the pick rectangle.
  static bool HitObject(TkvGraphicObject* object, const TPoint3& point, const TkvBounds& pickBox, double& distance);

  void CheckObject(TkvGraphicObject* object, bool& accept) override;
  void GetResult(TkvGraphicObject*& object) override;
  void BeginSearch() override;
  void ObjectFound(TkvGraphicObject* object, bool& keepSearching) override;

 private:
  TkvPolMap* DrawingOf(TkvGraphicObject* object);

  TkvWeakRef<TkvGraphicObject> FDrawing;
  TkvPolMap* FPickDrawing = nullptr;  // found during one pick
  bool FPickDrawingSought = false;
  std::vector<TCandidate> FCandidates;
  // Objects of another floor walked for their labels, innermost last.
  std::vector<TkvGraphicObject*> FOffFloor;
};
