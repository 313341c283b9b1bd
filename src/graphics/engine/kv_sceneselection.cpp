/*
 * Keeps a scene's list of selected objects in step with the objects' own selected flags, lets a
 * rubber band change many flags at once, and finds the object under a point by bounds. Select
 * first raises the object's flag; the object calls Select again, and that second pass lists it,
 * adds handles and tells the clients. FObjects keeps the order and FListed the same objects for
 * lookup, so both must change together. SetBand stores the band, DrawBand paints it and FinishBand
 * applies it. Pick prepares a search box, and Walk passes candidates to the selector's virtual
 * methods.
 */
#include "graphics/engine/kv_sceneselection.h"

#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_gupdate.h"
#include "graphics/engine/kv_handles.h"
#include "graphics/engine/kv_scene.h"
#include "platform/sysutils.h"

#include <algorithm>

// --- TkvSceneSelection

TkvSceneSelection::TkvSceneSelection(TkvScene* owner) : FScene(owner) {
  if (!owner) throw Exception(QStringLiteral("Объект выделения должен принадлежать сцене."));
}

TkvSceneSelection::~TkvSceneSelection() {
  // Set first, so that Select, Deselect and Clear do nothing if the scene or a client calls them
  // from here on.
  FDestroying = true;
  if (FScene) FScene->SelectionDestroyed(this);
  // the clients learn that the pointer they keep is gone
  std::vector<std::shared_ptr<IkvSelectionNotification>> clients;
  // Emptied before the calls, so a client that answers with RemoveClient finds nothing to erase
  // and the loop stays valid.
  clients.swap(FClients);
  for (const auto& client : clients) client->SelectionDetached(this);
}

TkvGraphicObject* TkvSceneSelection::GetItem(int index) const {
  if (index < 0 || index >= GetCount())
    throw Exception(Format(QString::fromUtf8(KVG_ERR_INVALID_INDEX), {index}));
  return FObjects[size_t(index)];
}

// Asks the list, not the object's flag; the two differ for a moment while Select or Clear is at
// work.
bool TkvSceneSelection::IsSelected(const TkvGraphicObject* object) const {
  return FListed.count(object) > 0;
}

void TkvSceneSelection::AdoptFrom(TkvSceneSelection* old) {
  const std::vector<TkvGraphicObject*> objects = old->FObjects;
  for (TkvGraphicObject* object : objects) {
    if (IsSelected(object) || !object->GetSelected()) continue;
    InvalidateCounters();
    FObjects.push_back(object);
    FListed.insert(object);
    DoObjectAdded(object);
  }
}

void TkvSceneSelection::InvalidateCounters() {
  FObjectCount = FDeletableCount = FMovableCount = FRotatableCount = -1;
}

int TkvSceneSelection::CountCached(int& cache, int option, bool withService) {
  // A negative cache means not counted yet, a negative option means no option is asked for. With
  // three objects listed, one of them goService, GetObjectCount counts 2 and then answers 2
  // without a loop until InvalidateCounters.
  if (cache < 0) {
    cache = 0;
    for (TkvGraphicObject* object : FObjects) {
      if (!withService && object->HasOption(goService)) continue;
      if (option < 0 || object->HasOption(option)) ++cache;
    }
  }
  return cache;
}

int TkvSceneSelection::GetObjectCount() { return CountCached(FObjectCount, -1, false); }
int TkvSceneSelection::GetDeletableCount() { return CountCached(FDeletableCount, goDeletable, false); }
int TkvSceneSelection::GetMovableCount() { return CountCached(FMovableCount, goMovable, true); }
int TkvSceneSelection::GetRotatableCount() { return CountCached(FRotatableCount, goRotatable, true); }

int TkvSceneSelection::CountWithOption(int option) const {
  return int(std::count_if(FObjects.begin(), FObjects.end(), [&](TkvGraphicObject* o) { return o->HasOption(option); }));
}

int TkvSceneSelection::CollectWithOption(std::vector<TkvGraphicObject*>& list, int option) const {
  int count = 0;
  for (TkvGraphicObject* object : FObjects) {
    if (!object->HasOption(option)) continue;
    list.push_back(object);
    ++count;
  }
  return count;
}

TkvBounds TkvSceneSelection::GetBounds() const {
  TkvBounds bounds;
  for (TkvGraphicObject* object : FObjects) bounds.Union(object->GetBounds());
  return bounds;
}

void TkvSceneSelection::SetEnabled(bool enabled) {
  if (enabled == FEnabled) return;
  FEnabled = enabled;
  // Clear does not test FEnabled, so it still works after the switch is off.
  if (!enabled) Clear();
}

void TkvSceneSelection::Select(TkvGraphicObject* object) {
  if (!FEnabled || !object || FDestroying || IsSelected(object)) return;
  if (!object->GetSelected()) {
    object->SetSelected(true);  // comes back here
    return;
  }
  KvInUpdate(*FScene, [&] {
    InvalidateCounters();
    FObjects.push_back(object);
    FListed.insert(object);
    if (TKvHandleContainer* handles = FScene->GetHandles()) handles->AddObject(object);
    DoObjectAdded(object);
    FScene->Redraw(false);
  });
}

void TkvSceneSelection::Deselect(TkvGraphicObject* object) {
  // The object's flag must already be off; an object still flagged is refused.
  if (!object || object->GetSelected() || FDestroying) return;
  KvInUpdate(*FScene, [&] {
    if (TKvHandleContainer* handles = FScene->GetHandles()) handles->DeleteHandlesOf(object, nullptr);
    const bool listed = FListed.erase(object) > 0;
    if (listed) FObjects.erase(std::find(FObjects.begin(), FObjects.end(), object));
    if (!object->HasState(gsDestroying)) object->SetSelected(false);
    // Clients hear only of objects that were listed, so a repeated call sends no second notice.
    if (listed) {
      InvalidateCounters();
      DoObjectRemoved(object);
    }
  });
}

void TkvSceneSelection::Clear() {
  if (FDestroying) return;
  InvalidateCounters();
  KvInUpdate(*FScene, [&] {
    DoCleared();
    if (TKvHandleContainer* handles = FScene->GetHandles()) handles->Clear();
    // Each object leaves both containers before its flag drops, so a Deselect coming from
    // SetSelected finds it unlisted and sends no ObjectDeselected. Taking the front each time
    // keeps the loop valid if the list changes meanwhile.
    while (!FObjects.empty()) {
      TkvGraphicObject* object = FObjects.front();
      FObjects.erase(FObjects.begin());
      FListed.erase(object);
      object->SetSelected(false);
    }
  });
}

void TkvSceneSelection::AddClient(const std::shared_ptr<IkvSelectionNotification>& client) {
  if (!client) return;
  for (const auto& c : FClients)
    if (c == client) return;
  FClients.push_back(client);
  client->SelectionAttached(this);
}

void TkvSceneSelection::RemoveClient(IkvSelectionNotification* client) {
  const auto at = std::find_if(FClients.begin(), FClients.end(), [&](const auto& c) { return c.get() == client; });
  if (at == FClients.end()) return;
  // held until it has been told
  const std::shared_ptr<IkvSelectionNotification> kept = *at;
  FClients.erase(at);
  kept->SelectionDetached(this);
}

// Walks a copy of the client list: clients may register or leave during the call, and the copied
// references keep them alive until the loop ends.
void TkvSceneSelection::DoObjectAdded(TkvGraphicObject* object) {
  for (const auto& client : std::vector(FClients)) client->ObjectSelected(object);
}

void TkvSceneSelection::DoCleared() {
  for (const auto& client : std::vector(FClients)) client->SelectionCleared();
}

void TkvSceneSelection::DoObjectRemoved(TkvGraphicObject* object) {
  for (const auto& client : std::vector(FClients)) client->ObjectDeselected(object);
}

// --- Rubber band

void TkvSceneSelection::SetBand(const TRect2& band) {
  if (!FEnabled || (FBandVisible && band == FBand)) return;
  FBand = band;
  FBandVisible = true;
  // A band from X1 = 10 to X2 = 4 is crossing, and so is one of zero width; 4 to 10 is not.
  FCrossing = !(band.X1 < band.X2);
  FScene->Redraw(false);
}

void TkvSceneSelection::HideBand() {
  if (!FBandVisible) return;
  FBandVisible = false;
  FScene->Redraw(false);
}

void TkvSceneSelection::FinishBand(bool deselect, TkvGraphicObject* root) {
  if (!FEnabled || !FBandVisible) return;
  FBandVisible = false;
  const bool inside = !FCrossing;
  // Normalizing loses the drag direction, which from then on only FCrossing records.
  FBand.Normalize();
  KvInUpdate(*FScene, [&] {
    if (!root) root = FScene->GetModelObject();
    if (root) {
      std::vector<TkvGraphicObject*> found;
      root->SelectInRect(FScene, &found, inside, FBand);
      // Objects are gathered first and flagged afterwards, so the search is over before these
      // flags change.
      for (TkvGraphicObject* object : found) object->SetSelected(!deselect);
    }
    FScene->Redraw(false);
  });
}

void TkvSceneSelection::DrawBand() {
  if (!FBandVisible) return;
  FScene->SetBlending(true);
  FScene->SetBrushColorAlpha(FCrossing ? 0x8000 : 0xFF0000, 70);
  FScene->FillRect(FBand);
  FScene->SetBlending(false);
  FScene->SetPenColorOpaque(0);
  FScene->SetLineStipple(FCrossing ? 0x3333 : 0xFFFF, 1);
  FScene->SetLineWidth(1.0);
  FScene->DrawRect(FBand);
}

// --- TkvSceneSelector

TkvSceneSelector::TkvSceneSelector(TkvScene* scene) { SetScene(scene); }

TkvSceneSelector::~TkvSceneSelector() { SetScene(nullptr); }

void TkvSceneSelector::SetScene(TkvScene* scene) {
  if (scene == FScene) return;
  TkvScene* old = FScene;
  // Changed before either scene is told, so a nested call with the same scene ends at the first
  // test.
  FScene = scene;
  if (old && old->FSelector == this) old->SetSelector(nullptr);
  if (scene && scene->FSelector != this) scene->SetSelector(this);
}

TkvGraphicObject* TkvSceneSelector::Pick(TkvGraphicObject* root, const QPoint& windowPoint, const QSize& aperture) {
  if (!root || root->GetChildCount() == 0) return nullptr;
  if (!FScene) throw Exception(QString::fromUtf8(KVG_ERR_NO_SCENE));
  FPickCenter = FScene->ScreenToScenePoint(windowPoint.x(), windowPoint.y());
  // An aperture side below one pixel counts as one. If a pixel is 0.5 scene units, a width of 4
  // becomes 2 and hx ends as 1, the reach to each side of the centre.
  double hx = std::max(aperture.width(), 1), hy = std::max(aperture.height(), 1);
  FScene->PixelsToSceneXY(hx, hy);
  hx /= 2;
  hy /= 2;
  FPickBox.Min = TPoint3(FPickCenter.X - hx, FPickCenter.Y - hy, -1e300);
  FPickBox.Max = TPoint3(FPickCenter.X + hx, FPickCenter.Y + hy, 1e300);
  FPickBox.Empty = false;
  FSearching = true;
  BeginSearch();
  Walk(root);
  FSearching = false;
  TkvGraphicObject* result = nullptr;
  GetResult(result);
  if (result && result->GetParent()) {
    bool allow = true;
    result->GetParent()->CanSelectChild(result, allow, &result, false);
  }
  return result;
}

// Goes through the children from last to first. Mode 0 skips a child with all below it, 1 offers
// the child alone, 2 its descendants and then the child, 3 only the descendants. ObjectFound may
// clear FSearching, which ends the loops at every level.
void TkvSceneSelector::Walk(TkvGraphicObject* object) {
  object->NeedChildren();
  for (int i = object->GetChildCount() - 1; i >= 0 && FSearching; --i) {
    TkvGraphicObject* child = object->GetChild(i);
    if (!child->GetVisible()) continue;
    const qint32 mode = child->GetSelectMode();
    if (mode == 0 || !child->GetBounds().Intersects(FPickBox)) continue;
    bool accept = true;
    FScene->CanSelectObject(child, accept);
    if (accept) CheckObject(child, accept);
    if (!accept) continue;
    if (mode == 2) {
      Walk(child);
      if (FSearching) ObjectFound(child, FSearching);
    } else if (mode == 1) {
      ObjectFound(child, FSearching);
    } else if (mode == 3) {
      Walk(child);
    }
  }
}
