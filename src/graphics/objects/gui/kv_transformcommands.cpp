/*
 * Turns clicks in a scene window into changes of picked or parent graphics: moving, pasting,
 * rotating, deleting, shifting the origin and scaling. Move and rotate walk through steps: 0 picks
 * objects, 1 takes the base point, 2 follows the cursor and 3 means settled, so later cleanup
 * leaves the result alone. At step 2 they either draw displaced objects and change them once on
 * completion, or, with HotChange, change them as the mouse moves. Those changes go through
 * MoveObjects and RotateBy, which bracket the parent's edit and record at most one history item
 * per command. The scaling commands measure a segment instead.
 */
#include "graphics/objects/gui/kv_transformcommands.h"

#include "graphics/objects/gui/kv_scaleband.h"

#include "core/kv_convert.h"
#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_geometryutils.h"
#include "graphics/engine/kv_gupdate.h"
#include "graphics/engine/kv_handles.h"
#include "graphics/engine/kv_historyitems.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_scenecursor.h"
#include "graphics/engine/kv_sceneselection.h"
#include "graphics/objects/kv_lines.h"
#include "graphics/objects/kv_textobjects.h"

#include <cmath>

const char* const KvgCmdErrHotHistory =
    "Недопустимо использование журнала редактирования в режиме 'горячего' изменения";

namespace {

void ClearHandles(TkvScene* scene) {
  if (scene && scene->GetHandles()) scene->GetHandles()->Clear();
}

// The objects' parent's edit bracket, closed on every way out.
template <class F>
void InEditOf(TkvGraphicObject* parent, F&& body) {
  if (!parent) {
    body();
    return;
  }
  // Held weakly because the body may destroy the parent, in which case there is no edit left to
  // end. Without a parent the body simply runs unbracketed.
  TkvWeakRef<TkvGraphicObject> ref(parent);
  parent->BeginEdit();
  try {
    body();
  } catch (...) {
    if (TkvGraphicObject* p = ref.Get()) p->EndEdit();
    throw;
  }
  if (TkvGraphicObject* p = ref.Get()) p->EndEdit();
}

// The scene's cull flag off while the body draws objects away from their bounds.
template <class F>
void WithoutCulling(TkvScene* scene, F&& body) {
  // The previous setting is restored rather than forced on, so nested use and scenes drawn without
  // culling keep their state.
  const bool culling = scene->GetCulling();
  scene->SetCulling(false);
  try {
    body();
  } catch (...) {
    scene->SetCulling(culling);
    throw;
  }
  scene->SetCulling(culling);
}

// Enter while picking: on to the base point with something picked, else the end.
template <class TCommand>
bool EnterWhilePicking(TCommand* command) {
  // Returns true when Enter was used up here, and the callers then skip the base key handling. Any
  // other key, or Enter after step 0, returns false.
  if (command->Key != VkReturn || command->GetStep() != 0) return false;
  if (command->GetObjectCount() > 0)
    command->SetStep(1);
  else
    command->Delete();
  command->Key = 0;
  return true;
}

// The prompts of the picking, base-point and final steps move and rotate share; the base
// point clears the scene's handles.
void EnterTransformStep(TkvGraphicCommand* command, qint32 step, const QString& secondPointPrompt) {
  switch (step) {
    case 0:
      command->SetPrompt(KvPickObjectsPrompt());
      break;
    case 1:
      command->SetPrompt(QStringLiteral("Укажите базовую точку"));
      ClearHandles(command->GetScene());
      break;
    case 2:
      command->SetPrompt(secondPointPrompt);
      break;
    default:
      command->SetPrompt(QString());
  }
}

// A recording move or rotation opens its block here; null when it records nothing.
TkvHistoryBlock* OpenRecordBlock(TkvEditHistory* history, bool record, bool recorded, bool hot) {
  // The tests are ordered so that a hot change raises only when it would really record: with no
  // history, or a disabled one, hot mode works. An existing history item (recorded) also gives
  // null, so a command does not record twice.
  if (!record || recorded || !history || !history->GetEnabled()) return nullptr;
  if (hot) throw Exception(QString::fromUtf8(KvgCmdErrHotHistory));
  return history->BeginBlock();
}

}  // namespace

QString KvPickObjectsPrompt() { return QStringLiteral("Выберите объект (Enter чтобы продолжить)"); }

// --- TkvCommandMoveObjects

TkvCommandMoveObjects::TkvCommandMoveObjects(TkvSceneWindow* window) : TkvGraphicCommand(window) {
  SetPrompt(KvPickObjectsPrompt());
  LockPickedChanges = true;
  UseCursorSnap = true;
  // Creates the preview early, since DrawPreview is reached only through that graphic.
  GetCommandGraphic();
}

TkvCommandMoveObjects::~TkvCommandMoveObjects() { CancelUnfinished(); }

void TkvCommandMoveObjects::CancelUnfinished() {
  // DoCancel and DoComplete set FStep to 3, so a command that has finished does not cancel again
  // from its destructor.
  if (FStep == 2 && GetObjectCount() > 0 && !HotChange) Cancel(false);
}

// FBasePoint must be set before step 2 is entered, because the last point and the rubber line
// start from it. Entering the current step again does nothing.
void TkvCommandMoveObjects::SetStep(qint32 step) {
  if (step == FStep) return;
  FStep = step;
  EnterTransformStep(this, step, QStringLiteral("Укажите новую позицию"));
  if (step != 2) return;
  FChangesLocked = false;
  FLastPoint = FBasePoint;
  if (ShowLine) ShowRubberLine(FBasePoint);
}

void TkvCommandMoveObjects::MouseDown() {
  if (Button != mbLeft) return;
  if (FStep == 0) {
    PickAt(MousePos, true);
  } else if (FStep == 1) {
    FBasePoint = ScenePoint;
    // Gives a zero offset, so the preview shows the objects in place until the mouse moves.
    FCurrentPoint = FBasePoint;
    SetStep(2);
  } else if (FStep == 2) {
    // placed where clicked, also without a move before the click
    if (!HotChange) FCurrentPoint = ScenePoint;
    Complete(true);
  }
}

// Prefers the position of the scene's cursor and falls back to ScenePoint when there is no scene
// or no cursor.
TPoint3 TkvCommandMoveObjects::CursorPoint() const {
  TkvScene* scene = GetScene();
  return scene && scene->GetCursor() ? scene->GetCursor()->GetPosition() : ScenePoint;
}

void TkvCommandMoveObjects::MouseMove() {
  if (FStep != 2) return;
  KvInUpdateIf(GetScene(), [this] {
    if (ShowLine && GetRubberLine()) GetRubberLine()->GetPoints()->GetItem(1)->SetPoint(ScenePoint);
    TkvScene* scene = GetScene();
    FCurrentPoint = CursorPoint();
    if (HotChange) {
      if (!FChangesLocked) {
        FChangesLocked = true;
        // Taken once, on the first hot move, and released by DoCancel or DoComplete. The lock that
        // picking took is separate and ends with UnpickAll.
        SetObjectsChangeLock(true);
      }
      // Moves by the last increment only: from x = 2 to x = 5 the objects shift by 3. FLastPoint
      // then advances, so the increments add up to the whole way from the base point.
      MoveObjects(FCurrentPoint, FLastPoint, true);
    } else if (scene) {
      // The objects themselves have not changed, so the scene must be redrawn explicitly to show
      // the preview at the new place.
      scene->Redraw(false);
    }
    FLastPoint = FCurrentPoint;
  });
}

void TkvCommandMoveObjects::DoKeyDown() {
  if (!EnterWhilePicking(this)) TkvGraphicCommand::DoKeyDown();
}

void TkvCommandMoveObjects::DrawPreview(TkvScene* scene) {
  if (FStep == 2 && !HotChange) DrawMovedObjects(scene, FCurrentPoint, FBasePoint);
}

void TkvCommandMoveObjects::DrawMovedObjects(TkvScene* scene, const TPoint3& to, const TPoint3& from) {
  const TPoint3 offset = to - from;
  WithoutCulling(scene, [&] {
    // The matrix is popped on the exception path too, or the offset would stay in force for
    // whatever is drawn next.
    scene->PushMatrix();
    scene->Translate(offset.X, offset.Y, offset.Z);
    try {
      for (TkvGraphicObject* object : GetObjects()) object->Draw(scene);
    } catch (...) {
      scene->PopMatrix();
      throw;
    }
    scene->PopMatrix();
  });
}

void TkvCommandMoveObjects::MoveObjects(const TPoint3& from, const TPoint3& to, bool record) {
  const std::vector<TkvGraphicObject*> objects = GetObjects();
  if (objects.empty()) return;
  // The shift leads from the second argument to the first, against what the parameter names
  // suggest: from (5, 0, 0) and to (2, 0, 0) give (3, 0, 0). Callers therefore pass the new place
  // first.
  const TPoint3 offset = from - to;
  InEditOf(GetParentGraphic(), [&] {
    TkvEditHistory* history = GetHistory();
    TkvHistoryBlockGuard block(history, OpenRecordBlock(history, record, FHistoryItem != nullptr, HotChange));
    if (block.Block()) {
      // Filled before the objects move. Once set, FHistoryItem keeps OpenRecordBlock from opening
      // another block in this command.
      FHistoryItem = new TkvHistoryMoveObjects(history);
      FHistoryItem->SetOffset(offset);
      FHistoryItem->AddObjects(objects);
    }
    for (TkvGraphicObject* object : objects) object->Move(offset, true);
    block.Close();
  });
}

void TkvCommandMoveObjects::DoCancel() {
  if (FStep == 2) {
    // Set before any cleanup, so the destructor does not cancel a second time.
    FStep = 3;
    if (GetObjectCount() > 0) {
      if (FChangesLocked) SetObjectsChangeLock(false);
      // Hot moves have already changed the objects, so one unrecorded move takes them back from
      // the last point to the base point. Otherwise only the preview was displaced and nothing
      // needs undoing.
      if (HotChange) MoveObjects(FBasePoint, FLastPoint, false);
    }
  }
  UnpickAll();
  TkvGraphicCommand::DoCancel();
}

void TkvCommandMoveObjects::DoComplete() {
  FStep = 3;
  if (FChangesLocked) SetObjectsChangeLock(false);
  // Hot objects are already in place; the others make their single recorded move here. It must
  // come before UnpickAll, which empties the list that MoveObjects works on.
  if (!HotChange) MoveObjects(FCurrentPoint, FBasePoint, true);
  UnpickAll();
  TkvGraphicCommand::DoComplete();
}

// --- TkvCommandPasteObjects

TkvCommandPasteObjects::TkvCommandPasteObjects(TkvSceneWindow* window) : TkvCommandMoveObjects(window) {
  ShowLine = false;
}

// the paste's own DoCancel must run while the paste is whole: the pasted copies go
TkvCommandPasteObjects::~TkvCommandPasteObjects() { CancelUnfinished(); }

// Picks the given objects, brings their lower corner to the cursor and enters step 2 directly,
// skipping picking and the base point. An empty list returns false before the scene is checked.
bool TkvCommandPasteObjects::StartPaste(const std::vector<TkvGraphicObject*>& list) {
  if (list.empty()) return false;
  CheckScene();
  TkvScene* scene = GetScene();
  KvInUpdate(*scene, [&] {
    PickList(list);
    SetObjectsState(true, KvgPastingState);
    TkvBounds bounds;
    double z = 0;
    bool first = true;
    for (TkvGraphicObject* object : list) {
      TPoint3 min, max;
      if (!object->GetExtent(min, max, false)) continue;
      // Z comes from the first object that has an extent, not from the lowest one. Minimums (10,
      // 20, 5) and then (4, 30, 1) give the corner (4, 20, 5). If no object has an extent, the
      // corner is the origin.
      if (first) z = min.Z;
      first = false;
      bounds.Add(min);
      bounds.Add(max);
    }
    const TPoint3 corner(first ? 0 : bounds.Min.X, first ? 0 : bounds.Min.Y, z);
    SetBasePoint(CursorPoint());
    SetStep(2);
    // Clears the scene's selection only; the objects stay in the command's pick list.
    if (scene->GetSelection()) scene->GetSelection()->Clear();
    ClearHandles(scene);
    // Not recorded: this only brings the copies to the cursor. What DoComplete may record is the
    // way from the base point to the final click.
    MoveObjects(GetBasePoint(), corner, false);
  });
  return true;
}

void TkvCommandPasteObjects::DoCancel() {
  SetObjectsState(false, KvgPastingState);
  // Destroys the copies first, so the inherited cancel finds an empty list and only settles the
  // step.
  DestroyObjects();
  TkvCommandMoveObjects::DoCancel();
}

void TkvCommandPasteObjects::DoComplete() {
  // Must precede the inherited completion, which unpicks the objects and would leave the state bit
  // set on them.
  SetObjectsState(false, KvgPastingState);
  // the move and what the caller records for the new objects are one undo step
  TkvEditHistory* history = GetHistory();
  TkvHistoryBlockGuard block(history, KvHistoryRecords(history) ? history->BeginBlock() : nullptr);
  TkvCommandMoveObjects::DoComplete();
  block.Close();
}

// --- TkvCommandRotateObjects

TkvCommandRotateObjects::TkvCommandRotateObjects(TkvSceneWindow* window) : TkvGraphicCommand(window) {
  SetPrompt(KvPickObjectsPrompt());
  UseCursorSnap = true;
  LockPickedChanges = true;
  GetCommandGraphic();
}

TkvCommandRotateObjects::~TkvCommandRotateObjects() {
  // A hot rotation has already turned the objects, so leaving at step 2 turns them back by the
  // accumulated angle, unrecorded. It has to happen here, while they are still picked: the base
  // destructor unpicks them.
  if (FStep == 2 && GetObjectCount() > 0 && HotChange) RotateBy(false, -FAngle);
}

void TkvCommandRotateObjects::SetStep(qint32 step) {
  if (step == FStep) return;
  FStep = step;
  EnterTransformStep(this, step, QStringLiteral("Укажите угол поворота"));
}

bool TkvCommandRotateObjects::CanPick(TkvGraphicObject* object) {
  // Objects without the rotatable option are refused, and Pick then deselects them.
  return TkvGraphicCommand::CanPick(object) && object->HasOption(goRotatable);
}

void TkvCommandRotateObjects::MouseDown() {
  if (Button != mbLeft) return;
  if (FStep == 0) {
    PickAt(MousePos, true);
  } else if (FStep == 1) {
    FCentre = ScenePoint;
    // The previous point starts at the centre itself, so the first difference is taken against the
    // angle of a zero vector.
    FPreviousPoint = ScenePoint;
    FAngle = 0;
    ShowRubberLine(ScenePoint);
    SetStep(2);
  } else if (FStep == 2) {
    if (HotChange) {
      // Leaving step 2 first keeps the destructor from turning the objects back.
      SetStep(3);
      UnpickAll();
      Delete();
    } else {
      Complete(EndOnEscape);
    }
  }
}

void TkvCommandRotateObjects::MouseMove() {
  if (FStep != 2) return;
  KvInUpdateIf(GetScene(), [this] {
    if (GetRubberLine()) GetRubberLine()->GetPoints()->GetItem(1)->SetPoint(ScenePoint);
    FCurrentPoint = ScenePoint;
    UpdateAngle(true);
    FPreviousPoint = FCurrentPoint;
  });
}

void TkvCommandRotateObjects::DoKeyDown() {
  if (!EnterWhilePicking(this)) TkvGraphicCommand::DoKeyDown();
}

void TkvCommandRotateObjects::UpdateAngle(bool record) {
  // The angle swept around the centre since the last mouse move. Directions of 10, 25 and 40
  // degrees give two steps of 15, which FAngle sums to 30; a hot rotation applies each step as it
  // comes.
  const double d = (FCurrentPoint - FCentre).Angle() - (FPreviousPoint - FCentre).Angle();
  if (d == 0) return;
  FAngle += d;
  if (HotChange) RotateBy(record, d);
}

void TkvCommandRotateObjects::RotateBy(bool record, double angle) {
  const std::vector<TkvGraphicObject*> objects = GetObjects();
  InEditOf(GetParentGraphic(), [&] {
    TkvEditHistory* history = GetHistory();
    TkvHistoryBlockGuard block(history, OpenRecordBlock(history, record, FHistoryItem != nullptr, HotChange));
    if (block.Block()) {
      // Recorded before the objects turn, with the angle and centre that are applied below.
      FHistoryItem = new TkvHistoryRotateObjects(history);
      FHistoryItem->SetAngle(angle);
      FHistoryItem->SetCentre(FCentre);
      FHistoryItem->AddObjects(objects);
    }
    KvInUpdateIf(GetScene(), [&] {
      for (TkvGraphicObject* object : objects) object->Rotate(FCentre, TPoint3(0, 0, 1), true, angle);
    });
    block.Close();
  });
}

void TkvCommandRotateObjects::DrawPreview(TkvScene* scene) {
  if (HotChange || FStep != 2 || GetObjectCount() == 0) return;
  TPoint3 turned = FCentre;
  turned.RotateXY(FAngle);
  // Turning about a centre is done as a turn about the origin plus this shift. For a centre (2, 0)
  // and a counter-clockwise quarter turn, the centre lands on (0, 2) and the shift is (2, -2). A
  // point (3, 0) turns to (0, 3) and ends at (2, 1), still 1 away from the centre.
  const TPoint3 shift = FCentre - turned;
  WithoutCulling(scene, [&] {
    for (TkvGraphicObject* object : GetObjects()) {
      scene->PushMatrix();
      // The translation is issued first because the call nearest the drawing acts on the points
      // first: they are rotated, then shifted.
      scene->Translate(shift.X, shift.Y, shift.Z);
      scene->Rotate(FAngle, 0, 0, 1);
      try {
        object->Draw(scene);
      } catch (...) {
        scene->PopMatrix();
        throw;
      }
      scene->PopMatrix();
    }
  });
}

void TkvCommandRotateObjects::DoComplete() {
  if (FStep == 2 && GetObjectCount() > 0 && !HotChange) {
    RotateBy(true, FAngle);
    // Set after the recorded turn; UnpickAll then empties the list, so the base DoComplete reports
    // a null object.
    FStep = 3;
    UnpickAll();
  }
  TkvGraphicCommand::DoComplete();
}

// --- T_kv_DeleteObjectsCommand

T_kv_DeleteObjectsCommand::T_kv_DeleteObjectsCommand(TkvSceneWindow* window) : TkvGraphicCommand(window) {
  SetPrompt(QStringLiteral("Выберите объект(-ы) и нажмите Enter для удаления."));
}

void T_kv_DeleteObjectsCommand::DoMouseDown(TkvSceneWindow*, TMouseButton, TShiftState, const QPoint& windowPoint,
                                            const TPoint3&) {
  // Raises before anything is picked when there is no parent graphic. The button is not examined,
  // so every button picks.
  CheckParentGraphic();
  PickAt(windowPoint, true);
}

void T_kv_DeleteObjectsCommand::DoKeyDown() {
  if (Key == VkReturn) {
    // Enter with nothing picked just ends the command. Otherwise each object is unpicked before it
    // is freed, so it is deselected and off the list by the time it goes.
    if (GetObjectCount() > 0) {
      KvInUpdateIf(GetScene(), [this] {
        while (GetObjectCount() > 0) TkvGraphicObject::Free(Unpick(0));
      });
    }
    Delete();
  }
  TkvGraphicCommand::DoKeyDown();
}

// --- TkvCommandSetZeroPoint

TkvCommandSetZeroPoint::TkvCommandSetZeroPoint(TkvSceneWindow* window) : TkvGraphicCommand(window) {
  SetPrompt(QStringLiteral("Укажите точку привязки"));
  UseCursorSnap = true;
}

void TkvCommandSetZeroPoint::SceneAttached() {
  TkvGraphicCommand::SceneAttached();
  // Handles show positions from before the shift, so they are cleared as soon as the command gets
  // its scene.
  ClearHandles(GetScene());
}

void TkvCommandSetZeroPoint::MouseDown() {
  if (Button != mbLeft) return;
  CheckScene();
  TkvScene* scene = GetScene();
  KvInUpdate(*scene, [&] {
    // Checked before the view centre moves, so a missing parent raises with nothing shifted.
    CheckParentGraphic();
    // The offset brings the clicked point to the origin in X and Y and keeps heights: a click at
    // (120, 45) gives (-120, -45, 0). The view centre takes the same offset, so the drawing
    // appears to stay where it was; DoComplete moves the parent itself.
    FOffset = TPoint3(-ScenePoint.X, -ScenePoint.Y, 0);
    if (TkvScenePoint* centre = scene->GetCenterPoint()) centre->SetPoint(centre->GetPoint() + FOffset);
    Complete(true);
  });
}

void TkvCommandSetZeroPoint::DoComplete() {
  if (TkvGraphicObject* parent = GetParentGraphic()) parent->Move(FOffset, true);
  TkvGraphicCommand::DoComplete();
}

// --- TkvCommandScaleGraphic

TkvCommandScaleGraphic::TkvCommandScaleGraphic(TkvSceneWindow* window) : TkvGraphicCommand(window) {
  UseCursorSnap = true;
  SetPrompt(QStringLiteral("Укажите начало базового отрезка"));
  EscapeMode = EscapeCancel;
}

void TkvCommandScaleGraphic::MouseDown() {
  if (Button != mbLeft) return;
  CheckParentGraphic();
  if (FWaitFirstPoint) {
    FWaitFirstPoint = false;
    SetPrompt(QStringLiteral("Укажите конечную точку базового отрезка"));
    ShowRubberLine(ScenePoint);
    return;
  }
  TkvLine* line = GetRubberLine();
  // Takes the end from this click, since a mouse move need not have come just before it.
  line->GetPoints()->GetItem(1)->SetPoint(ScenePoint);
  const double length = line->GetLength();
  double value = length;
  // a cancelled dialog leaves the drawn length: nothing to scale
  InputValue(QStringLiteral("Укажите реальную длину отрезка, м"), value);
  // A zero drawn length would divide by zero, and an equal value would scale by 1. Both end the
  // command unscaled, as does an entry of 0 or less.
  if (length > 0 && value > 0 && value != length) {
    // X and Y share one factor and Z keeps its scale: a segment drawn 50 long and entered as 100
    // gives (2, 2, 1).
    FFactor = TPoint3(value / length, value / length, 1);
    Complete(true);
  } else {
    Delete();
  }
}

void TkvCommandScaleGraphic::MouseMove() {
  if (!FWaitFirstPoint && GetRubberLine()) GetRubberLine()->GetPoints()->GetItem(1)->SetPoint(ScenePoint);
}

void TkvCommandScaleGraphic::DoComplete() {
  // An explicit scale target takes precedence over the parent graphic.
  TkvGraphicObject* target = GetScaleTarget() ? GetScaleTarget() : GetParentGraphic();
  if (target) target->Scale(FFactor, true);
  TkvGraphicCommand::DoComplete();
}

// --- TkvScaleElementCommand

TkvScaleElementCommand::TkvScaleElementCommand(TkvSceneWindow* window)
    : TkvGraphicCommand(window), FLabel(KvNewGraphic<TkvText>(nullptr)) {
  GetCommandGraphic();
  SetPrompt(QStringLiteral("Укажите первую точку"));
  UseCursorSnap = true;
  EscapeMode = EscapeCancel;
}

TkvScaleElementCommand::~TkvScaleElementCommand() { TkvGraphicObject::Free(std::exchange(FLabel, nullptr)); }

// The command changes no object itself; the factor goes to OnApplyScale, and without a handler
// nothing happens.
void TkvScaleElementCommand::ApplyScale(double factor) {
  if (OnApplyScale) OnApplyScale(this, factor);
}

void TkvScaleElementCommand::MouseDown() {
  if (Button != mbLeft) return;
  if (FStep == 0) {
    FFirstPoint = TPoint2(ScenePoint.X, ScenePoint.Y);
    SetPrompt(QStringLiteral("Укажите вторую точку"));
    FStep = 1;
  } else {
    // This click adds no point: the second point and FScale are those of the last mouse move.
    Complete(true);
  }
}

void TkvScaleElementCommand::MouseMove() {
  if (FStep != 1) return;
  FSecondPoint = TPoint2(ScenePoint.X, ScenePoint.Y);
  const double distance = std::hypot(FSecondPoint.X - FFirstPoint.X, FSecondPoint.Y - FFirstPoint.Y);
  // Keeps four decimals: 12.34567 becomes 123456.7, rounds to 123457 and gives 12.3457.
  FScale = std::round(distance * 10000.0) / 10000.0;  // half away from zero
  GetCommandGraphic()->Invalidate();
  if (LiveApply && FScale != InitialScale) ApplyScale(FScale);
}

void TkvScaleElementCommand::DoCancel() {
  TkvGraphicCommand::DoCancel();
  // With live application the handler has already received trial values, so a cancel sends the
  // initial one again.
  if (LiveApply) ApplyScale(InitialScale);
}

void TkvScaleElementCommand::DoComplete() {
  TkvGraphicCommand::DoComplete();
  // In live mode the handler was served during the mouse moves, so only the other mode delivers
  // the scale here.
  if (!LiveApply) ApplyScale(FScale);
}

void TkvScaleElementCommand::DrawPreview(TkvScene* scene) {
  if (FStep != 1) return;
  scene->SetPenColorOpaque(0x000000);
  scene->SetLineStipple(0xFFFF, 1);
  scene->SetLineWidth(2.0);
  scene->DrawLine2D(TPoint3(FFirstPoint), TPoint3(FSecondPoint));
  // The two bands lie on opposite sides of the line, so the initial and the current scale can be
  // compared without overlapping.
  DrawLabel(scene, 0x008000, 1, InitialScale);
  DrawLabel(scene, 0xFF0000, -1, FScale);
}

void KvDrawScaleBand(TkvScene* scene, const TPoint2& first, const TPoint2& second, double value, quint32 colour,
                     int side, TkvText* label) {
  // The width is 30 pixels converted to scene units, so it looks the same at any zoom; the sign of
  // side chooses the side of the line.
  const double h = scene->PixelsToScene(30) * side;
  const TPoint2 n = SegmentNormal2(first, second, true);
  // The band is as long as value, not as long as the segment: from (0, 0) towards (10, 0) a value
  // of 4 ends at (4, 0).
  const TPoint2 p = PointTowards2(first, second, value);
  const TPoint2 a = first + n * h;
  const TPoint2 b = p + n * h;
  TPointList bar;
  // This order walks round the outline; swapping b and p would make the sides cross.
  for (const TPoint2& corner : {first, a, b, p}) bar.Add(corner.X, corner.Y);
  scene->SetBlending(true);
  scene->SetBrushColorAlpha(colour, 100);
  scene->FillPointList(bar);
  scene->SetBlending(false);
  if (!label || value <= 0) return;
  label->SetText(FloatToText(value));
  label->SetColor(colour);
  // The font height equals the value, so the text grows with the band it describes.
  label->SetFontHeight(float(value));
  label->GetPosition()->SetPoint(TPoint3(a));
  label->GetAnchor()->SetPoint(TPoint3(b));
  label->SetLayout(side < 0 ? 3 : 1);
  label->Draw(scene);
}

void TkvScaleElementCommand::DrawLabel(TkvScene* scene, quint32 colour, int side, double value) {
  KvDrawScaleBand(scene, FFirstPoint, FSecondPoint, value, colour, side, FLabel);
}
