/*
 * Turns mouse input and typed numbers into new drawing objects, or places and scales pasted ones.
 * A command attaches itself to a scene's input and cursor snapping and owns a preview graphic that
 * draws through it. The two-point commands have two states: in 0 a click or typed coordinates fix
 * the first point, in 1 mouse moves and typed sizes set the second. Both input paths write
 * FFirstPoint and FSecondPoint, from which the previews and finished objects are derived, so the
 * points must be current before TryComplete. Subclasses decide what is built, what the editor's
 * fields mean and whether the command ends after one object.
 */
#include "graphics/engine/gui/kv_scenecommands.h"

#include "core/kv_history.h"
#include "core/kv_sharedtexts.h"
#include "graphics/engine/gui/kv_floateditor.h"
#include "graphics/engine/gui/kv_scenewindow.h"
#include "graphics/engine/kv_cursorsnap.h"
#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_gupdate.h"
#include "graphics/engine/kv_historyitems.h"
#include "graphics/engine/kv_pens.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_scenecursor.h"
#include "graphics/engine/kv_sceneinput.h"
#include "graphics/objects/kv_lines.h"
#include "graphics/objects/kv_textobjects.h"
#include "platform/sysutils.h"

#include <QLineEdit>

#include <algorithm>
#include <cmath>

namespace {

[[noreturn]] void RaiseCommand(const char* text) { throw Exception(QString::fromUtf8(text)); }

// The editor's captions; without a second caption the second pair is hidden.
void ShowCaptions(TkvFloatEdit2* editor, const char* first, const char* second) {
  editor->SetCaption(QString::fromUtf8(first));
  if (second) editor->SetCaption2(QString::fromUtf8(second));
  editor->SetSecondVisible(second != nullptr);
}

// Mode 1 shifts the value by the constraint, mode 2 replaces it, and other modes leave it alone.
// With value 10 and constraint 5 the results are 15, 5 and 10.
double Constrained(qint32 mode, double value, double constraint) {
  if (mode == 1) return value + constraint;
  if (mode == 2) return constraint;
  return value;
}

// A field's number; "NaN" and "INF" read as numbers but would put non-finite coordinates
// into objects, so they are refused like any text that is no number, with its error.
double FiniteFieldValue(double value, const QLineEdit* field) {
  if (!std::isfinite(value)) throw EConvertError(Format(kvsNotAFloat, {field->text()}));
  return value;
}
}  // namespace

// --- TkvSceneCommand

TkvSceneCommand::TkvSceneCommand(TkvHandlerOwner* owner) : TkvInputHandler(owner) {
  // An owner that is no scene, or a scene that has no input yet, leaves the command unattached;
  // SetScene would raise for such a scene, so the check comes first.
  auto* scene = dynamic_cast<TkvScene*>(owner);
  if (scene && scene->GetInput()) SetScene(scene);
}

// OnDestroy runs while the scene and the preview are still reachable. SetScene(nullptr) then
// withdraws the snap client and the parent link before the preview is freed.
TkvSceneCommand::~TkvSceneCommand() {
  if (OnDestroy) OnDestroy(this);
  SetScene(nullptr);
  TkvGraphicObject::Free(FPreviewGraphic);
}

// Attaches the command to the input of another scene, or detaches it with null. A scene without
// input is refused before anything changes, so the old attachment survives the exception.
void TkvSceneCommand::SetScene(TkvScene* scene) {
  if (scene == FScene.data()) return;
  if (scene && !scene->GetInput()) RaiseCommand(KVG_ERR_UNKNOWN_SCENE_INPUT);
  // Must come before FScene changes: ReleaseSnap looks up the snap through GetScene, and would
  // otherwise address the new scene and leave this command registered with the old one.
  ReleaseSnap();
  FScene = scene;
  if (scene) {
    SetParent(scene->GetInput());
    PlacePreview();
    if (FCursorSnap) RegisterSnap();
  } else {
    SetParent(nullptr);
  }
}

// FCursorSnap is the wish and FSnapRegistered the fact: the wish may be set without a scene, and
// SetScene then registers once there is one.
void TkvSceneCommand::SetCursorSnap(bool on) {
  if (on == FCursorSnap) return;
  ReleaseSnap();
  FCursorSnap = on;
  if (on) RegisterSnap();
}

void TkvSceneCommand::RegisterSnap() {
  TkvScene* scene = GetScene();
  if (FSnapRegistered || !scene || !scene->GetCursorSnap()) return;
  scene->GetCursorSnap()->ActivateClient(this);
  FSnapRegistered = true;
}

void TkvSceneCommand::ReleaseSnap() {
  if (!FSnapRegistered) return;
  // Cleared even when the scene or its snap is gone, so that a later RegisterSnap is not blocked
  // by a stale flag.
  FSnapRegistered = false;
  TkvScene* scene = GetScene();
  if (scene && scene->GetCursorSnap()) scene->GetCursorSnap()->ReleaseClient(this);
}

void TkvSceneCommand::SetParentObject(TkvGraphicObject* object) {
  if (object == FParentObject.Get()) return;
  FParentObject = object;
  ParentObjectChanged();
}

void TkvSceneCommand::ParentObjectChanged() { PlacePreview(); }

// The preview hangs under the parent object, so this runs again whenever the preview, the scene or
// the parent object changes.
void TkvSceneCommand::PlacePreview() {
  if (FPreviewGraphic) FPreviewGraphic->SetParent(GetParentObject());
}

TkvPoints* TkvSceneCommand::GetPoints() const { return FPreviewGraphic ? FPreviewGraphic->GetPoints() : nullptr; }

void TkvSceneCommand::CorrectPoint(TPoint3& out, const TPoint3& in) const {
  out = TPoint3(Constrained(ConstraintModeX, in.X, ConstraintPoint.X), Constrained(ConstraintModeY, in.Y, ConstraintPoint.Y),
                Constrained(ConstraintModeZ, in.Z, ConstraintPoint.Z));
}

void TkvSceneCommand::DrawPreview(TkvScene* scene) { scene->DrawLine(TPoint3(), ScenePoint); }

TkvCommandGraphic* TkvSceneCommand::CreatePreviewGraphic() { return KvNewGraphic<TkvCommandGraphic>(this); }

void TkvSceneCommand::EnsurePreviewGraphic() {
  if (FPreviewGraphic) return;
  FPreviewGraphic = CreatePreviewGraphic();
  PlacePreview();
}

// The editor is stored before the notification, because NotifyStateChanged does nothing while
// FFloatEditor is null. This is how a new editor gets its first captions.
void TkvSceneCommand::EnsureFloatEditor() {
  if (FFloatEditor) return;
  FFloatEditor = CreateFloatEditor();
  NotifyStateChanged();
}

void TkvSceneCommand::NotifyStateChanged() {
  if (FFloatEditor) StateChanged();
}

void TkvSceneCommand::RequireScene() const {
  if (!GetScene()) RaiseCommand(KVG_ERR_NO_SCENE);
}

void TkvSceneCommand::RequireParentObject() const {
  if (!GetParentObject()) RaiseCommand(KVG_ERR_UNKNOWN_WORK_LAYER);
}

// --- TkvCustomCmdCreateObject

void TkvCustomCmdCreateObject::DoCreateObject(TkvGraphicObject*& object) {
  if (OnCreateObject) OnCreateObject(this, object);
}

// Gets an object from DoCreateObject, checks its class and attaches it to the parent object.
// Returns null when none was supplied, and raises without a parent object or for a wrong class.
TkvGraphicObject* TkvCustomCmdCreateObject::CreateObject(const TkvGraphicClassRef& expected) {
  RequireParentObject();
  TkvGraphicObject* object = nullptr;
  DoCreateObject(object);
  if (!object) return nullptr;
  if (expected && !expected.Test(object)) {
    // The class name is read before the rejected object is freed, since the message needs it
    // afterwards.
    const QString given = object->ClassName();
    TkvGraphicObject::Free(object);
    throw Exception(Format(QString::fromUtf8(KVG_ERR_INVALID_CLASS), {given, expected.Name}));
  }
  TkvGraphicObject* parent = GetParentObject();
  // An owner or parent chosen during creation is kept; objects made without one, as the closed
  // polyline and the text are, get the parent object here.
  if (!object->GetOwner()) object->SetOwner(parent);
  if (!object->GetParent()) object->SetParent(parent);
  return object;
}

// --- TkvCustomCmdCreateLine

TkvCustomCmdCreateLine::TkvCustomCmdCreateLine(TkvHandlerOwner* owner) : TkvCustomCmdCreateObject(owner) {
  // The virtual calls made from this constructor reach this class's versions, not those of a
  // derived command. A subclass with other state 0 captions has to notify again from its own
  // constructor.
  SetCursorSnap(true);
  EnsurePreviewGraphic();
  GetPreviewGraphic()->NeedPen();
  EnsureFloatEditor();
}

TkvCustomCmdCreateLine::~TkvCustomCmdCreateLine() {
  // the editor outlives this part of the command (its owner frees it later)
  if (FLineEditor) {
    // Both callbacks capture this, so they are cleared before the editor can call into a
    // half-destroyed command.
    FLineEditor->OnSetValue = nullptr;
    FLineEditor->OnCancelEdit = nullptr;
  }
}

TkvInputHandler* TkvCustomCmdCreateLine::CreateFloatEditor() {
  auto* editor = new TkvFloatEdit2(this);
  editor->SetRoundDigits(4);
  editor->OnSetValue = [this](TkvFloatEdit*) { EditorSetValue(); };
  editor->OnCancelEdit = [this](TkvFloatEdit*) {
    if (TkvScene* scene = GetScene()) KvReturnFocusTo(scene->GetWindow());
  };
  // Set here and not after the return, because EnsureFloatEditor calls StateChanged next and that
  // needs FLineEditor.
  FLineEditor = editor;
  return editor;
}

// Enter in the editor ends here. The focus goes back to the scene window whether the values were
// applied or refused.
void TkvCustomCmdCreateLine::EditorSetValue() {
  try {
    ApplyEditorValues();
  } catch (const std::exception&) {
    // a text that is no number simply changes nothing
  }
  if (TkvScene* scene = GetScene()) KvReturnFocusTo(scene->GetWindow());
}

double TkvCustomCmdCreateLine::EditorValue1() const {
  return FiniteFieldValue(FLineEditor->GetValue(), FLineEditor->GetEdit());
}

double TkvCustomCmdCreateLine::EditorValue2() const {
  return FiniteFieldValue(FLineEditor->GetValue2(), FLineEditor->GetEdit2());
}

void TkvCustomCmdCreateLine::SetState(qint32 state) {
  if (state == FState) return;
  FState = state;
  NotifyStateChanged();
}

// Moves the second point along the present direction until the distance fits. From (0, 0, 0) to
// (3, 4, 0) the length is 5; asking for 10 scales by 2 and gives (6, 8, 0). Coinciding points have
// no direction, so the second stays on the first and TryComplete then declines. A negative length
// points the other way.
void TkvCustomCmdCreateLine::SetLength(double length) {
  const TPoint3 direction = FSecondPoint - FFirstPoint;
  const double current = direction.Length();
  FSecondPoint = current > 0 ? FFirstPoint + direction * (length / current) : FFirstPoint;
  UpdatePreview();
}

// Takes the first point without a mouse move, and only while it is still open. The scene cursor's
// position is preferred over ScenePoint; the state stays 0, so a click or typed values must still
// confirm it.
void TkvCustomCmdCreateLine::TakeCursorPoint() {
  if (FState != 0) return;
  RequireScene();
  TkvSceneCursor* cursor = GetScene()->GetCursor();
  CorrectPoint(FFirstPoint, cursor ? cursor->GetPosition() : ScenePoint);
  FirstPointChanged();
}

void TkvCustomCmdCreateLine::UpdatePreview() {
  TkvPoints* points = GetPoints();
  if (!points) return;
  KvInUpdate(*points, [&] {
    points->SetCount(2);
    points->GetItem(0)->SetPoint(FFirstPoint);
    points->GetItem(1)->SetPoint(FSecondPoint);
  });
}

void TkvCustomCmdCreateLine::AddSnapPoints(TkvCustomCursorSnap* snap) {
  // Orthogonal tracking needs a fixed base, which the first point is only after state 0.
  if (FState == 1) snap->Ortho()->Track(FFirstPoint);
}

void TkvCustomCmdCreateLine::DrawPreview(TkvScene* scene) {
  TkvCommandGraphic* preview = GetPreviewGraphic();
  if (FState != 1 || !preview || preview->GetPointCount() < 2) return;
  scene->SetPenColorOpaque(preview->GetPenColor());
  scene->SetLineWidth(preview->GetPenWidth());
  scene->SetLineStipple(0xFFFF, 1);
  // The preview's goClosed option decides whether an edge joins the last point to the first; the
  // rectangle commands rely on this for their fourth side.
  scene->DrawPoints(preview->GetPoints(), preview->HasOption(goClosed));
}

void TkvCustomCmdCreateLine::StateChanged() {
  if (!FLineEditor) return;
  if (FState == 0)
    ShowCaptions(FLineEditor, KVG_HINT_BEGIN_X, KVG_HINT_Y);
  else
    ShowCaptions(FLineEditor, KVG_HINT_LENGTH, nullptr);
}

// Callers make sure the editor exists. State 0 shows the coordinates of the first point, state 1
// the distance between the two.
void TkvCustomCmdCreateLine::UpdateEditorValues() {
  if (FState == 0) {
    FLineEditor->SetValue(FFirstPoint.X);
    FLineEditor->SetValue2(FFirstPoint.Y);
  } else {
    FLineEditor->SetValue(GetLength());
  }
}

// The typed counterpart of a click: state 0 fixes the first point, keeping its Z, and state 1 sets
// the length and tries to complete. EditorValue1 raises on a bad number before any point has
// changed.
void TkvCustomCmdCreateLine::ApplyEditorValues() {
  if (FState == 0) {
    // both read before anything changes
    const double x = EditorValue1();
    const double y = EditorValue2();
    FFirstPoint.X = x;
    FFirstPoint.Y = y;
    FSecondPoint = FFirstPoint;
    UpdatePreview();
    FirstPointChanged();
    PointsChanged();
    // The state changes after the hooks have run, so FirstPointChanged still sees state 0, as it
    // does for a click.
    SetState(1);
  } else {
    SetLength(EditorValue1());
    TryComplete();
  }
}

void TkvCustomCmdCreateLine::DoMouseMove() {
  if (FState == 0) {
    CorrectPoint(FFirstPoint, ScenePoint);
    FirstPointChanged();
  } else {
    CorrectPoint(FSecondPoint, ScenePoint);
    UpdatePreview();
    PointsChanged();
  }
  if (FLineEditor) UpdateEditorValues();
  TkvCustomCmdCreateObject::DoMouseMove();
}

void TkvCustomCmdCreateLine::DoMouseDown() {
  TkvCustomCmdCreateObject::DoMouseDown();
  // The inherited handler may have deleted the command, so this is checked before the points are
  // touched; the same check follows the hooks below.
  if (Button != mbLeft || GetDeleted()) return;
  if (FState == 0) {
    CorrectPoint(FFirstPoint, ScenePoint);
    FSecondPoint = FFirstPoint;
    FirstPointChanged();
    PointsChanged();
    if (GetDeleted()) return;
    UpdatePreview();
    SetState(1);
  } else {
    // The click itself does not read ScenePoint: the second point is the one the last move or
    // typed value left. A second click on the same spot finds equal points and is ignored.
    TryComplete();
  }
}

// Completes a segment between two distinct points and, unless the command was deleted, starts the
// next one where it ended. After A to B, the first point becomes B and the following move sets the
// new end.
void TkvCustomCmdCreateLine::TryComplete() {
  if (FState != 1 || FFirstPoint == FSecondPoint) return;
  Complete();
  if (GetDeleted()) return;
  SetState(1);
  FFirstPoint = FSecondPoint;
  UpdatePreview();
  PointsChanged();
}

// --- TkvCommandCreateLine

TkvGraphicClassRef TkvCommandCreateLine::GetObjectClass() const {
  return KvGraphicClassOf<TkvLine>(QStringLiteral("TkvLine"));
}

void TkvCommandCreateLine::DoCreateObject(TkvGraphicObject*& object) {
  TkvCustomCmdCreateLine::DoCreateObject(object);
  // An object supplied by the OnCreateObject event wins; the default line is made only when there
  // is none.
  if (!object) object = KvNewGraphic<TkvLine>(GetParentObject());
}

void TkvCommandCreateLine::Finish() {
  if (GetState() != 1) return;
  TkvGraphicObject* line = CreateDefaultObject();
  // Without an object there is nothing to continue with, so the command ends itself.
  if (!line) {
    Delete();
    return;
  }
  KvInUpdate(*line, [&] {
    line->GetPoints()->SetCount(2);
    line->GetPoint(0)->SetPoint(FFirstPoint);
    line->GetPoint(1)->SetPoint(FSecondPoint);
  });
}

// --- TkvCommandCreatePolyLine

TkvGraphicClassRef TkvCommandCreatePolyLine::GetObjectClass() const {
  return KvGraphicClassOf<TkvPolyLine>(QStringLiteral("TkvPolyLine"));
}

void TkvCommandCreatePolyLine::DoCreateObject(TkvGraphicObject*& object) {
  TkvCustomCmdCreateLine::DoCreateObject(object);
  if (!object) object = KvNewGraphic<TkvPolyLineEx>(GetParentObject());
}

// The first call makes the polyline and later calls extend it. Clicks at A, B and C give two
// calls: the first adds A and B, the second adds only C, because TryComplete has moved the first
// point to B, which is already stored.
void TkvCommandCreatePolyLine::Finish() {
  TkvPolyLine* polyLine = FPolyLine.Get();
  if (!polyLine) {
    // the class was checked by CreateObject
    polyLine = static_cast<TkvPolyLine*>(CreateDefaultObject());
    if (!polyLine) {
      Delete();
      return;
    }
    FPolyLine = polyLine;
  }
  TkvPoints* points = polyLine->GetPoints();
  KvInUpdate(*points, [&] {
    if (points->GetCount() == 0) points->AddPoint(FFirstPoint);
    points->AddPoint(FSecondPoint);
  });
}

// --- TkvCustomCommandCreateRect

TkvCustomCommandCreateRect::TkvCustomCommandCreateRect(TkvHandlerOwner* owner) : TkvCustomCmdCreateLine(owner) {
  // The base constructor has already made the preview, so it can be configured here. Closed, its
  // four corners draw as a full outline.
  GetPreviewGraphic()->SetOption(goClosed, true);
}

void TkvCustomCommandCreateRect::StateChanged() {
  TkvFloatEdit2* editor = GetLineEditor();
  if (!editor || GetState() == 0) {
    TkvCustomCmdCreateLine::StateChanged();
    return;
  }
  ShowCaptions(editor, KVG_HINT_LENGTH, KVG_HINT_WIDTH);
}

void TkvCustomCommandCreateRect::UpdateEditorValues() {
  if (GetState() == 0) {
    TkvCustomCmdCreateLine::UpdateEditorValues();
    return;
  }
  // The differences are signed, so writing them back in ApplyEditorValues gives the same corner.
  GetLineEditor()->SetValue(FSecondPoint.X - FFirstPoint.X);
  GetLineEditor()->SetValue2(FSecondPoint.Y - FFirstPoint.Y);
}

void TkvCustomCommandCreateRect::ApplyEditorValues() {
  if (GetState() == 0) {
    TkvCustomCmdCreateLine::ApplyEditorValues();
    return;
  }
  const double width = EditorValue1();
  const double height = EditorValue2();
  // Signed sizes choose the side: from (10, 20), typed 30 and -5 put the opposite corner at (40,
  // 15). The Z of the first point is kept.
  FSecondPoint = TPoint3(FFirstPoint.X + width, FFirstPoint.Y + height, FFirstPoint.Z);
  UpdatePreview();
  TryComplete();
}

// Builds the four corners from the size AdjustSize returns; FSecondPoint itself is not changed.
// With p at (1, 2), w 3 and h 4 they are (1, 2), (4, 2), (4, 6) and (1, 6).
void TkvCustomCommandCreateRect::UpdatePreview() {
  TkvPoints* points = GetPoints();
  if (!points) return;
  double w = FSecondPoint.X - FFirstPoint.X;
  double h = FSecondPoint.Y - FFirstPoint.Y;
  AdjustSize(w, h);
  const TPoint3& p = FFirstPoint;
  KvInUpdate(*points, [&] {
    if (w == 0 && h == 0) {
      // Both sizes being 0 empties the preview, and DrawPreview skips one with fewer than two
      // points. A single zero size still yields four corners.
      points->SetCount(0);
      return;
    }
    points->SetCount(4);
    points->GetItem(0)->SetPoint(p);
    points->GetItem(1)->SetPoint(TPoint3(p.X + w, p.Y, p.Z));
    points->GetItem(2)->SetPoint(TPoint3(p.X + w, p.Y + h, p.Z));
    points->GetItem(3)->SetPoint(TPoint3(p.X, p.Y + h, p.Z));
  });
}

// A rectangle command makes one object and deletes itself. TryComplete sees the deletion and does
// not start another segment.
void TkvCustomCommandCreateRect::Finish() {
  double w = FSecondPoint.X - FFirstPoint.X;
  double h = FSecondPoint.Y - FFirstPoint.Y;
  CreateRectObject(w, h);
  TkvCustomCmdCreateLine::Finish();
  Delete();
}

// --- TkvCommandCreateRect

void TkvCommandCreateRect::CreateRectObject(double& /*width*/, double& /*height*/) {
  // The corners come from the preview, so UpdatePreview must have run for the final points before
  // completion.
  if (TkvGraphicObject* object = CreateDefaultObject()) object->SetPoints(GetPoints());
}

// --- TkvCommandCreateRectPolyLine

void TkvCommandCreateRectPolyLine::DoCreateObject(TkvGraphicObject*& object) {
  TkvCommandCreateRect::DoCreateObject(object);
  if (object) return;
  // Made without an owner; CreateObject sets owner and parent afterwards. The closed option
  // applies to this default only, an object from the event keeps its own.
  object = KvNewGraphic<TkvPolyLineEx>();
  object->SetOption(goClosed, true);
}

// --- TkvCommandCreateMultiLineText

TkvCommandCreateMultiLineText::TkvCommandCreateMultiLineText(TkvHandlerOwner* owner)
    : TkvCommandCreateRect(owner), DefaultText(QString::fromUtf8(KVG_DEFAULT_TEXT)) {}

TkvGraphicClassRef TkvCommandCreateMultiLineText::GetObjectClass() const {
  return KvGraphicClassOf<TkvMultiLineText>(QStringLiteral("TkvMultiLineText"));
}

void TkvCommandCreateMultiLineText::DoCreateObject(TkvGraphicObject*& object) {
  TkvCommandCreateRect::DoCreateObject(object);
  if (!object) object = KvNewGraphic<TkvMultiLineText>();
}

// Makes a text between the two corner points, which are used directly instead of the width and
// height. A box with a zero side makes no text, though the command still ends in Finish.
void TkvCommandCreateMultiLineText::CreateRectObject(double& width, double& height) {
  if (width == 0 || height == 0) return;
  auto* text = static_cast<TkvMultiLineText*>(CreateDefaultObject());
  if (!text) return;
  bool accept = true;
  // The handler may fill in the text or refuse it by clearing accept, in which case the text is
  // freed. DefaultText is used only if the text is still empty afterwards.
  if (OnTextCreated) OnTextCreated(this, text, accept);
  if (!accept) {
    TkvGraphicObject::Free(text);
    return;
  }
  KvInUpdate(*text, [&] {
    text->SetFromCorners(FFirstPoint, FSecondPoint);
    if (text->GetText().isEmpty()) text->SetText(DefaultText);
  });
}

// --- TkvCommandPasteObject

TkvCommandPasteObject::TkvCommandPasteObject(TkvHandlerOwner* owner) : TkvCommandCreateRect(owner) {
  // the line captions were set before this part existed
  NotifyStateChanged();
}

// Frees objects that were never placed. After Finish the list is empty, so placed objects stay.
// The scene is still attached at this point, which lets the snap exclusions be withdrawn.
TkvCommandPasteObject::~TkvCommandPasteObject() { ReleaseObjects(true); }

bool TkvCommandPasteObject::Contains(const TkvGraphicObject* object) const {
  return std::any_of(FObjects.begin(), FObjects.end(), [object](const TEntry& e) { return e.Ref.Get() == object; });
}

// Null and objects already listed are ignored, so the exclusion list gets one entry per object.
// The exclusion keeps the cursor from snapping to the very objects that follow it.
void TkvCommandPasteObject::AddObject(TkvGraphicObject* object) {
  RequireScene();
  if (!object || Contains(object)) return;
  FObjects.push_back({object, object});
  if (TkvCursorSnap* snap = GetScene()->GetCursorSnap()) snap->ExcludedObjects().push_back(object);
}

void TkvCommandPasteObject::AddObjects(const std::vector<TkvGraphicObject*>& objects) {
  for (TkvGraphicObject* object : objects) AddObject(object);
}

// Skips entries whose object has since been freed. The body must not add or remove entries, as
// that would invalidate the loop over FObjects.
template <class F>
void TkvCommandPasteObject::ForLiveObjects(F&& body) {
  for (const TEntry& entry : FObjects) {
    if (TkvGraphicObject* object = entry.Ref.Get()) body(object);
  }
}

void TkvCommandPasteObject::UpdateBounds() {
  FBounds.Clear();
  ForLiveObjects([this](TkvGraphicObject* object) {
    const TkvBounds& bounds = object->GetBounds();
    if (!bounds.Empty) FBounds.Union(bounds);
  });
}

void TkvCommandPasteObject::ReleaseObjects(bool free) {
  TkvScene* scene = GetScene();
  TkvCursorSnap* snap = scene ? scene->GetCursorSnap() : nullptr;
  // taken first: FreeObject's event may reach back into the command
  std::vector<TEntry> objects;
  objects.swap(FObjects);
  for (const TEntry& entry : objects) {
    if (snap) {
      // The stored address is compared but never dereferenced, so the exclusion can be removed
      // even when the object no longer exists.
      auto& excluded = snap->ExcludedObjects();
      const auto at = std::find(excluded.begin(), excluded.end(), entry.Address);
      if (at != excluded.end()) excluded.erase(at);
    }
    // Mend: an object the drawing freed first (cleared or closed) is not freed again.
    if (free) {
      if (TkvGraphicObject* object = entry.Ref.Get()) FreeObject(object);
    }
  }
}

void TkvCommandPasteObject::FreeObject(TkvGraphicObject* object) {
  if (OnFreeObject)
    OnFreeObject(this, object);
  else
    TkvGraphicObject::Free(object);
}

// Moves the group so that its lower corner lies on the first point, with the offsets between
// objects kept. For a group corner at (10, 10) and a first point of (100, 50), an object starting
// at (15, 12) is moved to (105, 52).
void TkvCommandPasteObject::FirstPointChanged() {
  KvInUpdateIf(GetScene(), [&] {
    UpdateBounds();
    if (FBounds.Empty) return;
    const TPoint3 origin = FBounds.Min;
    ForLiveObjects([&](TkvGraphicObject* object) {
      object->MoveTo(FFirstPoint + (object->GetBounds().Min - origin), true);
    });
  });
}

// Scales the pasted objects to the dragged size, and is called on each preview update. The bounds
// are measured anew every time, so factors are relative to the current size: 20 wide dragged to 60
// gives 3, then dragged to 30 gives 0.5.
void TkvCommandPasteObject::AdjustSize(double& width, double& height) {
  // With the aspect kept one side is enough to find the factor; otherwise a zero side would
  // flatten the objects, so both are required.
  if (KeepAspect ? width == 0 && height == 0 : width == 0 || height == 0) return;
  if (GetLength() == 0) return;
  // Dragging left or down scales by the same positive amount and does not mirror; the caller's
  // values change too.
  width = std::fabs(width);
  height = std::fabs(height);
  UpdateBounds();
  if (FBounds.Empty) return;
  const double bw = FBounds.Width();
  const double bh = FBounds.Height();
  TPoint3 factor(1, 1, 1);
  // The larger dragged side sets the common factor. For bounds of 20 by 10, a drag of 60 by 40
  // gives 60 / 20 = 3 for both axes, while free scaling gives 3 and 4.
  if (KeepAspect) {
    // Mend: a zero extent of the bounds (one horizontal line) would scale to infinity:
    // the other extent decides, and nothing scales when both are 0.
    double s = 1;
    if (height >= width)
      s = bh != 0 ? height / bh : bw != 0 ? width / bw : 1;
    else
      s = bw != 0 ? width / bw : bh != 0 ? height / bh : 1;
    factor = TPoint3(s, s, 1);
  } else {
    if (bw != 0) factor.X = width / bw;
    if (bh != 0) factor.Y = height / bh;
  }
  KvInUpdateIf(GetScene(), [&] {
    ForLiveObjects([&](TkvGraphicObject* object) {
      TPoint3 c;
      CorrectPoint(c, object->GetBounds().Min);
      TPoint3 d = c - FFirstPoint;
      // The offset from the first point grows with the object, so gaps scale as well: an offset of
      // (5, 2) with factors 3 and 4 becomes (15, 8). It is measured before Scale changes the
      // bounds.
      d.X *= factor.X;
      d.Y *= factor.Y;
      object->Scale(factor, true);
      object->MoveTo(TPoint3(FFirstPoint.X + d.X, FFirstPoint.Y + d.Y, c.Z), true);
    });
  });
}

void TkvCommandPasteObject::DrawPreview(TkvScene* scene) {
  if (GetState() != 1) return;
  scene->SetPenColorOpaque(0xFF0000);
  scene->SetLineStipple(0x3333, 1);
  scene->SetLineWidth(1);
  scene->DrawLine(FFirstPoint, FSecondPoint);
  // Back to a solid pattern, so that lines drawn next are not dashed.
  scene->SetLineStipple(0xFFFF, 1);
}

void TkvCommandPasteObject::StateChanged() {
  TkvFloatEdit2* editor = GetLineEditor();
  if (!editor) return;
  if (GetState() == 0)
    ShowCaptions(editor, KVG_HINT_POSITION_X, KVG_HINT_Y);
  else
    ShowCaptions(editor, KVG_HINT_LENGTH, nullptr);
}

void TkvCommandPasteObject::UpdateEditorValues() {
  if (GetState() == 0) {
    TkvCustomCmdCreateLine::UpdateEditorValues();
    return;
  }
  GetLineEditor()->SetValue(std::fabs(FSecondPoint.X - FFirstPoint.X));
}

void TkvCommandPasteObject::ApplyEditorValues() {
  if (GetState() == 0) {
    TkvCustomCmdCreateLine::ApplyEditorValues();
    // Without sizing, the position alone is enough. Complete is called directly because the two
    // points are equal here and TryComplete would refuse them.
    if (!SizeByRect) Complete();
    return;
  }
  // the width alone: with the aspect kept the height follows it
  const double width = EditorValue1();
  // With the aspect kept the height becomes 0, so AdjustSize takes its factor from the width: 30
  // typed for bounds 20 wide scales by 1.5. Otherwise the height dragged so far is kept.
  FSecondPoint = TPoint3(FFirstPoint.X + width, KeepAspect ? FFirstPoint.Y : FSecondPoint.Y, FFirstPoint.Z);
  UpdatePreview();
  TryComplete();
}

void TkvCommandPasteObject::DoMouseDown() {
  // Read before the inherited handler, which moves the state on to 1; afterwards this click could
  // not be told from a second one.
  const bool placing = GetState() == 0 && Button == mbLeft;
  TkvCommandCreateRect::DoMouseDown();
  if (placing && !SizeByRect && !GetDeleted()) Complete();
}

// Records the live objects in one history block, if the history records at all, then lets go of
// them.
void TkvCommandPasteObject::Finish() {
  TkvEditHistory* history = GetHistory();
  if (!FObjects.empty() && KvHistoryRecords(history)) {
    TkvHistoryBlock* block = history->BeginBlock();
    TkvHistoryBlockGuard guard(history, block);
    ForLiveObjects([history](TkvGraphicObject* object) { new TkvHistoryAddGraphic(history, object); });
    guard.Close();
  }
  // Passing false keeps the objects but empties the list and ends their snap exclusion, so the
  // destructor will not free what was just placed.
  ReleaseObjects(false);
  Delete();
}

// --- TkvCommandGraphic

TkvCommandGraphic::TkvCommandGraphic(TkvSceneCommand* command) : FCommand(command) {
  SetOption(goSnapToPoints, true);
  // a preview is no part of the drawing: never stored, selected or counted in its bounds
  SetOption(goService, true);
  SetOption(goInParentBounds, false);
  SetSelectMode(0);
}

TkvCommandGraphic::~TkvCommandGraphic() {
  // The preview can be freed by its parent object before the command. Clearing the command's
  // pointer prevents a second free and lets EnsurePreviewGraphic make a new one.
  if (FCommand && FCommand->FPreviewGraphic == this) FCommand->FPreviewGraphic = nullptr;
}

void TkvCommandGraphic::DoDraw(TkvScene* scene) {
  if (FCommand) FCommand->DrawPreview(scene);
}

void TkvCommandGraphic::DoAddSnapPoints(TkvCustomCursorSnap* snap) {
  if (FCommand) FCommand->AddSnapPoints(snap);
}
