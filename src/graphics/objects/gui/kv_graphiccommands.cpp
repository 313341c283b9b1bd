/*
 * Gives scene commands their common machinery: a list of picked objects, a preview graphic, a
 * rubber line, cursor snapping and the ways to end. Picking marks objects as selected and may lock
 * their changes, and unpicking reverses both. Cancel and Complete run the virtual DoCancel or
 * DoComplete first and end the command afterwards, inside one scene update. The preview graphic
 * and the command point at each other, and whichever is destroyed first cuts the link.
 */
#include "graphics/objects/gui/kv_graphiccommands.h"

#include "core/kv_classfactory.h"
#include "core/kv_exception.h"
#include "graphics/engine/kv_cursorsnap.h"
#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_gupdate.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_sceneselection.h"
#include "graphics/objects/kv_lines.h"
#include "ui/kv_f_inputquery.h"

#include <algorithm>

const char* const KvgCmdErrNoCreator = "Не установлен метод создания объектов";
const char* const KvgCmdErrNoParent = "Не установлен родительский графический объект.";
const char* const KvgCmdErrNoScene = "Для команды не установлен объект сцены.";
const char* const KvgCmdErrGraphicNoCommand = "Объекту отрисовки графики команды не указан объект команды.";
const char* const KvgCmdErrGraphicTwice = "Команды уже содержит графический объект.";

namespace {

// The message constants hold UTF-8 bytes, so they are decoded explicitly.
[[noreturn]] void RaiseText(const char* text) { throw Exception(QString::fromUtf8(text)); }
}  // namespace

// --- TKvCommandGraphic

namespace {
// Runs in the constructor's initializer list, so a refused command is not modified and keeps the
// preview it already has.
TkvGraphicCommand* CheckedPreviewCommand(TkvGraphicCommand* command) {
  if (!command) RaiseText(KvgCmdErrGraphicNoCommand);
  if (command->HasCommandGraphic()) RaiseText(KvgCmdErrGraphicTwice);
  return command;
}
}  // namespace

TKvCommandGraphic::TKvCommandGraphic(TkvGraphicCommand* command)
    : TkvGraphicObject(nullptr), FCommand(CheckedPreviewCommand(command)) {
  FCommand->FCommandGraphic = this;
}

TKvCommandGraphic::~TKvCommandGraphic() {
  // The preview may be destroyed before its command. Clearing the pointer lets GetCommandGraphic
  // build a new one later instead of returning a dead object.
  if (FCommand && FCommand->FCommandGraphic == this) FCommand->FCommandGraphic = nullptr;
  EnsureDestroyed();
}

void TKvCommandGraphic::DoDraw(TkvScene* scene) {
  if (FCommand) FCommand->DrawPreview(scene);
}

// --- TkvGraphicCommand

TkvGraphicCommand::TkvGraphicCommand(TkvSceneWindow* window) : TkvSceneEvents(window) {}

// Objects are deselected and unlocked before OnDestroy fires, so its handler finds nothing picked,
// while the preview and rubber line still exist.
TkvGraphicCommand::~TkvGraphicCommand() {
  UnpickAll();
  if (OnDestroy) OnDestroy(this);
  ReleaseSnap();
  TkvGraphicObject::Free(std::exchange(FRubberLine, nullptr));
  if (FCommandGraphic) {
    TKvCommandGraphic* graphic = FCommandGraphic;
    // Both directions are cut before Free, so the dying preview neither draws through this command
    // nor writes to it.
    graphic->FCommand = nullptr;
    FCommandGraphic = nullptr;
    TkvGraphicObject::Free(graphic);
  }
}

void TkvGraphicCommand::SetPrompt(const QString& text) {
  if (text == FPrompt) return;
  FPrompt = text;
  if (OnPromptChanged) OnPromptChanged(this);
}

TKvCommandGraphic* TkvGraphicCommand::GetCommandGraphic() {
  if (!FCommandGraphic) {
    // The constructor of the preview stores itself in FCommandGraphic, which is why no assignment
    // follows. Without a parent graphic the preview stays unattached until SetParentGraphic
    // supplies one.
    TKvCommandGraphic* graphic = KvNewGraphic<TKvCommandGraphic>(this);
    graphic->NeedPen();
    graphic->NeedBrush();
    graphic->SetOption(goService, true);
    if (TkvGraphicObject* parent = GetParentGraphic()) graphic->SetParent(parent);
  }
  return FCommandGraphic;
}

TkvPoints* TkvGraphicCommand::GetPoints() { return GetCommandGraphic()->GetPoints(); }

void TkvGraphicCommand::AddPoints(int count) {
  TKvCommandGraphic* graphic = GetCommandGraphic();
  KvInUpdate(*graphic, [&] {
    // All the new points lie at the current ScenePoint: AddPoints(2) gives two coincident points,
    // to be moved apart later.
    for (int i = 0; i < count; ++i) graphic->GetPoints()->AddPoint(ScenePoint);
  });
}

int TkvGraphicCommand::GetPointCount() const {
  // Asks only an existing preview, since GetPoints would create one just to count nothing.
  return FCommandGraphic && FCommandGraphic->HasPoints() ? FCommandGraphic->GetPoints()->GetCount() : 0;
}

void TkvGraphicCommand::ClearPoints() {
  if (GetPointCount() > 0) FCommandGraphic->GetPoints()->Clear();
}

void TkvGraphicCommand::Compact() const {
  // FPickedAt keeps the addresses of dead objects, so it may hold more entries than FObjects; Pick
  // allows for that.
  FObjects.erase(std::remove_if(FObjects.begin(), FObjects.end(), [](const auto& ref) { return !ref; }), FObjects.end());
}

int TkvGraphicCommand::GetObjectCount() const {
  Compact();
  return int(FObjects.size());
}

TkvGraphicObject* TkvGraphicCommand::GetObject(int index) const {
  // Compacting can shift positions, so an index holds only while no earlier object in the list
  // dies.
  Compact();
  if (index < 0 || index >= int(FObjects.size())) throw Exception(Format(QString::fromUtf8(KVG_ERR_INVALID_INDEX), {index}));
  return FObjects[size_t(index)].Get();
}

// The result is a snapshot, so the pick list may change while a caller walks it. The pointers are
// plain ones and do not notice an object's destruction.
std::vector<TkvGraphicObject*> TkvGraphicCommand::GetObjects() const {
  Compact();
  std::vector<TkvGraphicObject*> objects;
  objects.reserve(FObjects.size());
  for (const auto& ref : FObjects) objects.push_back(ref.Get());
  return objects;
}

TkvGraphicObject* TkvGraphicCommand::GetFirstObject() const { return GetObjectCount() > 0 ? GetObject(0) : nullptr; }

// Returns true for an object already picked, without locking or selecting it again. An object
// refused by CanPick is also deselected, whereas one refused by cls is left as it was.
bool TkvGraphicCommand::Pick(TkvGraphicObject* object, const std::function<bool(TkvGraphicObject*)>& cls) {
  if (!object || (cls && !cls(object))) return false;
  if (FPickedAt.count(object) > 0) {
    Compact();
    for (const auto& ref : FObjects) {
      if (ref.Get() == object) return true;
    }
  }
  if (!CanPick(object)) {
    object->SetSelected(false);
    return false;
  }
  // Both records are made before SetSelected, so a nested Pick of the same object ends at the
  // duplicate test above.
  FObjects.emplace_back(object);
  FPickedAt.insert(object);
  object->SetSelected(true);
  if (LockPickedChanges) object->LockChanges();
  return true;
}

void TkvGraphicCommand::PickList(const std::vector<TkvGraphicObject*>& list) {
  for (TkvGraphicObject* object : list) Pick(CheckObjectClass<TkvGraphicObject>(object));
}

void TkvGraphicCommand::PickSelection(TkvScene* scene) {
  if (!scene || !scene->GetSelection()) return;
  // the selection changes while picking (a refused object is deselected)
  std::vector<TkvGraphicObject*> selected;
  TkvSceneSelection* selection = scene->GetSelection();
  for (int i = 0; i < selection->GetCount(); ++i) selected.push_back(selection->GetItem(i));
  for (TkvGraphicObject* object : selected) Pick(object);
}

bool TkvGraphicCommand::PickOnly(TkvGraphicObject* object) {
  UnpickAll();
  return Pick(object);
}

TkvGraphicObject* TkvGraphicCommand::Unpick(int index) {
  // GetObject compacts the list and checks the index, so the erase below hits the same entry.
  // Later entries move down by one.
  TkvGraphicObject* object = GetObject(index);
  FObjects.erase(FObjects.begin() + index);
  FPickedAt.erase(object);
  object->SetSelected(false);
  if (LockPickedChanges) object->UnlockChanges();
  return object;
}

void TkvGraphicCommand::UnpickAll() {
  KvInUpdateIf(GetScene(), [this] {
    // in one pass, front first (one by one is quadratic in a large selection)
    std::vector<TkvWeakRef<TkvGraphicObject>> objects;
    // The list is emptied before any object is touched, so code reached through SetSelected
    // already sees nothing picked.
    objects.swap(FObjects);
    FPickedAt.clear();
    for (const auto& ref : objects) {
      if (TkvGraphicObject* object = ref.Get()) {
        object->SetSelected(false);
        // LockPickedChanges must have the value it had when the objects were picked, or locks and
        // unlocks do not pair up.
        if (LockPickedChanges) object->UnlockChanges();
      }
    }
  });
}

void TkvGraphicCommand::DestroyObjects() {
  KvInUpdateIf(GetScene(), [this] {
    // The count compacts on each round, so back() is alive even when freeing one object destroyed
    // others in the list.
    while (GetObjectCount() > 0) {
      TkvGraphicObject* object = FObjects.back().Get();
      FObjects.pop_back();
      FPickedAt.erase(object);
      FreeObject(object);
    }
  });
}

void TkvGraphicCommand::SetObjectsState(bool on, int state) {
  // States outside 0 to 10 are ignored without an error.
  if (state < 0 || state > 10) return;
  for (TkvGraphicObject* object : GetObjects()) object->SetStateBit(state, on);
}

void TkvGraphicCommand::SetObjectsChangeLock(bool on) {
  for (TkvGraphicObject* object : GetObjects()) {
    if (on)
      object->LockChanges();
    else
      object->UnlockChanges();
  }
}

// Searches below the pick root, or below the parent graphic when no root is set, and raises when
// neither exists. The hit is returned even if Pick then refuses it, so a result does not prove
// that the object was picked.
TkvGraphicObject* TkvGraphicCommand::PickAt(const QPoint& windowPoint, bool pick) {
  TkvGraphicObject* root = GetPickRoot();
  if (!root) {
    CheckParentGraphic();
    root = GetParentGraphic();
  }
  TkvGraphicObject* parent = GetParentGraphic();
  if (!parent || parent->GetChildCount() == 0) return nullptr;
  CheckScene();
  TkvGraphicObject* hit = GetScene()->PickObject(windowPoint.x(), windowPoint.y(), 1, 1, root);
  if (hit && pick) Pick(hit);
  return hit;
}

void TkvGraphicCommand::Cancel(bool endAfter) {
  KvInUpdateIf(GetScene(), [&] {
    // Comes before Delete because the handlers still need the picked objects and the preview.
    DoCancel();
    if (endAfter) Delete();
  });
}

void TkvGraphicCommand::Complete(bool endAfter) {
  KvInUpdateIf(GetScene(), [&] {
    DoComplete();
    if (endAfter) Delete();
  });
}

void TkvGraphicCommand::ShowRubberLine(const TPoint3& point) {
  CheckParentGraphic();
  if (!FRubberLine) {
    FRubberLine = KvNewGraphic<TkvLine>(nullptr);
    FRubberLine->SetOption(goService, true);
    FRubberLine->SetOption(goSnapToPoints, false);
  }
  KvInUpdate(*FRubberLine, [&] {
    TkvPoints* points = FRubberLine->GetPoints();
    // Both ends start at the same point, so the line has no length until a mouse move shifts item
    // 1. A second call reuses the line and collapses it again.
    points->SetCount(2);
    points->GetItem(0)->SetPoint(point);
    points->GetItem(1)->SetPoint(point);
  });
  // Set on every call, because SetParentGraphic moves only the preview and leaves an existing
  // rubber line under the old parent.
  FRubberLine->SetParent(GetParentGraphic());
}

void TkvGraphicCommand::CheckParentGraphic() const {
  if (!GetParentGraphic()) RaiseText(KvgCmdErrNoParent);
}

void TkvGraphicCommand::CheckScene() const {
  if (!GetScene()) RaiseText(KvgCmdErrNoScene);
}

TkvGraphicObject* TkvGraphicCommand::CreateObject() {
  if (!CreateObjectProc) RaiseText(KvgCmdErrNoCreator);
  TkvGraphicObject* object = CreateObjectProc();
  // The parent graphic becomes the owner; the object is not picked or given a parent here.
  if (object) object->SetOwner(GetParentGraphic());
  return object;
}

void TkvGraphicCommand::DoComplete() {
  // A derived command that unpicks before calling this passes null to the handler.
  if (OnObjectCreated) OnObjectCreated(GetFirstObject());
}

void TkvGraphicCommand::FreeObject(TkvGraphicObject* object) { TkvGraphicObject::Free(object); }

bool TkvGraphicCommand::InputValue(const QString& prompt, double& value) {
  if (OnInputValue) return OnInputValue(this, prompt, value);
  return InputQueryDouble(QString(), prompt, value);
}

void TkvGraphicCommand::SetParentGraphic(TkvGraphicObject* object) {
  if (object == GetParentGraphic()) return;
  FParentGraphic = object;
  if (FCommandGraphic) FCommandGraphic->SetParent(object);
}

void TkvGraphicCommand::SceneAttached() {
  TkvSceneEvents::SceneAttached();
  // UseCursorSnap is read at this moment, so it must be set before the scene is attached. A filled
  // FSnapScene prevents a second activation.
  if (UseCursorSnap && !FSnapScene && GetScene()) {
    FSnapScene = GetScene();
    FSnapScene->GetCursorSnap()->ActivateClient(this);
  }
}

void TkvGraphicCommand::SceneDetached() {
  TkvSceneEvents::SceneDetached();
  ReleaseSnap();
}

void TkvGraphicCommand::ReleaseSnap() {
  // Uses the remembered scene because GetScene may no longer return the one where the client was
  // activated. The QPointer is null once that scene is destroyed.
  if (FSnapScene) FSnapScene->GetCursorSnap()->ReleaseClient(this);
  FSnapScene.clear();
}

void TkvGraphicCommand::DoKeyDown() {
  TkvSceneEvents::DoKeyDown();
  // Only Escape is handled here. With EndOnEscape false, the cancel or complete still runs but the
  // command stays active; in any other mode nothing happens.
  if (Key != 27) return;
  if (EscapeMode == EscapeCancel)
    Cancel(EndOnEscape);
  else if (EscapeMode == EscapeComplete)
    Complete(EndOnEscape);
  else if (EndOnEscape)
    Delete();
}
