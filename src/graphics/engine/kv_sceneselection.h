#pragma once
// What the user has selected on a scene, the rubber band that selects by area, and the
// pluggable object finder a scene may use instead of pixel hit testing.

#include "graphics/engine/kv_geometry.h"

#include <QPoint>
#include <QSize>
#include <QtGlobal>

#include <memory>
#include <unordered_set>
#include <vector>

class TkvGraphicObject;
class TkvScene;
class TkvSceneSelection;

// --- IkvSelectionNotification

// A client of a selection (the graphic properties panel); the selection holds a
// reference to each registered client.
class IkvSelectionNotification {
public:
  virtual ~IkvSelectionNotification() = default;
  virtual void SelectionAttached(TkvSceneSelection* selection) = 0;
  virtual void SelectionDetached(TkvSceneSelection* selection) = 0;
  virtual void ObjectSelected(TkvGraphicObject* object) = 0;
  virtual void SelectionCleared() = 0;
  virtual void ObjectDeselected(TkvGraphicObject* object) = 0;
};

// --- TkvSceneSelection

// Owned by its scene. Objects are listed in selection order; the counters are counted
// on first request after a change.
class TkvSceneSelection {
public:
  // A null scene raises.
  explicit TkvSceneSelection(TkvScene* owner);
  TkvSceneSelection(const TkvSceneSelection&) = delete;
  TkvSceneSelection& operator=(const TkvSceneSelection&) = delete;
  // Destroying the scene's current selection makes the scene install a new one.
  virtual ~TkvSceneSelection();

  TkvScene* GetScene() const { return FScene; }
  bool IsDestroying() const { return FDestroying; }

  int GetCount() const { return int(FObjects.size()); }
  // Raises KVG_ERR_INVALID_INDEX outside the list.
  TkvGraphicObject* GetItem(int index) const;
  bool IsSelected(const TkvGraphicObject* object) const;

  // Service objects apart.
  int GetObjectCount();
  // Service objects apart, with option 4.
  int GetDeletableCount();
  int GetMovableCount();
  int GetRotatableCount();
  int CountWithOption(int option) const;
  // Appends to the list; answers how many were appended.
  int CollectWithOption(std::vector<TkvGraphicObject*>& list, int option) const;
  // Empty when nothing is selected.
  TkvBounds GetBounds() const;

  bool GetEnabled() const { return FEnabled; }
  // Switching off clears the list.
  void SetEnabled(bool enabled);

  // The scene-side halves of the object's SetSelected.
  void Select(TkvGraphicObject* object);
  void Deselect(TkvGraphicObject* object);
  void Clear();

  // Null or a present client does nothing.
  void AddClient(const std::shared_ptr<IkvSelectionNotification>& client);
  void RemoveClient(IkvSelectionNotification* client);
  int GetClientCount() const { return int(FClients.size()); }

  // Rubber band: (X1, Y1) where the drag began, (X2, Y2) the current point.
  const TRect2& GetBand() const { return FBand; }
  bool GetBandVisible() const { return FBandVisible; }
  // Drawn from right to left: everything it touches is taken.
  bool GetCrossing() const { return FCrossing; }
  void SetBand(const TRect2& band);
  void HideBand();
  // root: null takes the scene's model object.
  void FinishBand(bool deselect, TkvGraphicObject* root);
  void DrawBand();

protected:
  virtual void DoObjectAdded(TkvGraphicObject* object);
  virtual void DoCleared();
  virtual void DoObjectRemoved(TkvGraphicObject* object);

private:
  friend class TkvScene;

  void InvalidateCounters();
  // Takes over what a replaced selection listed: those objects keep their selected
  // flag, and a flag nobody lists could never be cleared or set again.
  void AdoptFrom(TkvSceneSelection* old);
  int CountCached(int& cache, int option, bool withService);

  std::vector<std::shared_ptr<IkvSelectionNotification>> FClients;
  bool FEnabled = true;
  TkvScene* FScene;
  std::vector<TkvGraphicObject*> FObjects;
  // The same objects, for the membership test selecting many objects one by one asks.
  std::unordered_set<const TkvGraphicObject*> FListed;
  TRect2 FBand;
  int FObjectCount = -1;
  int FDeletableCount = -1;
  int FMovableCount = -1;
  int FRotatableCount = -1;
  bool FBandVisible = false;
  bool FCrossing = false;
  bool FDestroying = false;
};

// --- TkvSceneSelector

// Finds the object under the mouse by bounds instead of pixels; subclasses keep the
// best candidate in ObjectFound and hand it out in GetResult. The base finds nothing.
class TkvSceneSelector {
public:
  explicit TkvSceneSelector(TkvScene* scene = nullptr);
  TkvSceneSelector(const TkvSceneSelector&) = delete;
  TkvSceneSelector& operator=(const TkvSceneSelector&) = delete;
  virtual ~TkvSceneSelector();

  TkvScene* GetScene() const { return FScene; }
  // Both sides keep each other in step.
  void SetScene(TkvScene* scene);
  bool GetSearching() const { return FSearching; }
  const TPoint3& GetPickCenter() const { return FPickCenter; }
  const TkvBounds& GetPickBox() const { return FPickBox; }

  // Null for a null or childless root; without a scene raises KVG_ERR_NO_SCENE.
  TkvGraphicObject* Pick(TkvGraphicObject* root, const QPoint& windowPoint, const QSize& aperture);

  // --- Virtual interface, in slot order
  virtual void CheckObject(TkvGraphicObject* /*object*/, bool& /*accept*/) {}
  virtual void GetResult(TkvGraphicObject*& /*object*/) {}
  virtual void BeginSearch() {}
  virtual void ObjectFound(TkvGraphicObject* /*object*/, bool& /*keepSearching*/) {}

private:
  void Walk(TkvGraphicObject* object);

  TkvScene* FScene = nullptr;
  bool FSearching = false;
  TPoint3 FPickCenter;
  TkvBounds FPickBox;
};
