/*
 * Draws the fire plane in two stages and stores it as one undo step. The outline stage, free-form
 * through the polyline base or a rectangle from two clicks, ends in StartPicking; from then on
 * FPicking makes the same mouse events move and place the fire point. A click inside the outline
 * completes the command, and OutlineDone lifts outline and point to the flame height, creates or
 * reuses the plane and runs its dialog. TFirePlaneState snapshots hold what the dialog may change,
 * and ApplyFirePlaneState puts them back for cancel, undo and redo alike.
 */
#include "models/field/ui/kv_polfireplanecommand.h"

#include "core/kv_history.h"
#include "graphics/engine/kv_geometryutils.h"
#include "graphics/engine/kv_gupdate.h"
#include "graphics/engine/kv_pens.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/db/kv_dbgraphic.h"
#include "graphics/objects/kv_dbgraphicintf.h"
#include "models/field/drawing/kv_polfireplane.h"
#include "models/field/drawing/kv_polgraphic2d.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polmodellink.h"
#include "models/field/primitives/kv_polconsts.h"
#include "models/field/ui/kv_fr_polobjfire.h"
#include "models/field/ui/kv_polcreators.h"

#include <utility>
#include <vector>

namespace {

// Screen pixels, converted to scene units at each draw, so the marker keeps its size on screen at
// any zoom.
constexpr int KvPolFirePointPixels = 25;

// Without a graphic nothing is written, not even the fire point. The count is set before the loop
// so that each index exists, and DBItemChanged comes last, when outline and fire point already
// agree.
void WriteFirePlane(TkvPolFirePlane* plane, const std::vector<TPoint3>& outline, const TPoint3& firePoint) {
  plane->Adjusting([&] {
    TkvGraphicObject* graphic = plane->GetGraphic();
    if (!graphic) return;
    KvInUpdate(*graphic, [&] {
      TkvPoints* points = graphic->GetPoints();
      points->SetCount(int(outline.size()));
      for (size_t i = 0; i < outline.size(); ++i) points->GetItem(int(i))->SetPoint(outline[i]);
    });
    plane->FirePoint = firePoint;
    if (IkvDBGraphic* bound = KvDBGraphicOf(graphic)) bound->DBItemChanged();
  });
}

// All the fire-plane dialog may change: the calculation's flame height and the plane's room too.
struct TFirePlaneState {
  std::vector<TPoint3> Outline;
  TPoint3 FirePoint;
  // Stays null when the drawing has no model.
  kvDouble FlameHeight;
  // A weak reference to the room's graphic, not a pointer to the room: a snapshot can wait in the
  // history while the room is deleted, and the plane then gets no room.
  TkvWeakRef<TkvGraphicObject> Room;
  bool Modified = false;
};

TFirePlaneState FirePlaneState(TkvPolMap* drawing, TkvPolFirePlane* plane) {
  TFirePlaneState state;
  if (TkvPoints* points = plane->GetPoints()) state.Outline = points->GetValues();
  state.FirePoint = plane->FirePoint;
  if (IkvPolModelLink* model = drawing->GetModel()) state.FlameHeight = model->GetFlameHeight();
  if (TkvPolDBGItem* room = plane->GetRoom()) state.Room = room->GetGraphic();
  state.Modified = plane->HasState(TkvDBItem::isModified);
  return state;
}

// The height first: the calculation may move the plane, which the outline then overrides.
void ApplyFirePlaneState(TkvPolMap* drawing, TkvPolFirePlane* plane, const TFirePlaneState& state) {
  if (IkvPolModelLink* model = drawing->GetModel()) model->SetFlameHeight(state.FlameHeight);
  IkvDBGraphic* room = KvDBGraphicOf(state.Room.Get());
  plane->SetRoom(room ? dynamic_cast<TkvPolDBGItem*>(room->GetDBItem()) : nullptr, kvDouble());
  WriteFirePlane(plane, state.Outline, state.FirePoint);
  // Put back last, so that whatever the steps above do to the flag does not survive, and an undone
  // edit leaves the plane as modified or unmodified as it was.
  plane->SetState(TkvDBItem::isModified, state.Modified);
}

// The drawn plane as one undo step: a plane the command made goes and comes back, an
// existing one gets its outline and fire point back.
class TkvPolFirePlaneHistoryItem : public TkvHistoryItem {
public:
  // The history is handed to the base as owner, which is why callers drop the pointer that new
  // returns.
  TkvPolFirePlaneHistoryItem(TkvEditHistory* owner, TkvPolMap* drawing, bool created, TFirePlaneState before, TFirePlaneState after)
      : TkvHistoryItem(owner),
        FDrawing(drawing),
        FCreated(created),
        FBefore(std::move(before)),
        FAfter(std::move(after)) {}

  bool Undo() override {
    auto* drawing = static_cast<TkvPolMap*>(FDrawing.Get());
    // The plane is asked from the drawing each time and not stored, because undo deletes a created
    // plane and redo makes another object.
    TkvPolFirePlane* plane = drawing ? drawing->GetFirePlane() : nullptr;
    if (!plane) return false;
    if (FCreated) {
      delete plane;
      // The flame height belongs to the model and outlives the deleted plane, so it alone needs
      // restoring here.
      if (IkvPolModelLink* model = drawing->GetModel()) model->SetFlameHeight(FBefore.FlameHeight);
    } else {
      ApplyFirePlaneState(drawing, plane, FBefore);
    }
    return true;
  }
  bool Redo() override {
    auto* drawing = static_cast<TkvPolMap*>(FDrawing.Get());
    if (!drawing) return false;
    TkvPolFirePlane* plane = drawing->GetFirePlane();
    if (FCreated) {
      // The drawing holds one fire plane, so redo refuses when another has taken the place.
      // Otherwise the plane is built and attached as in OutlineDone, then filled from FAfter.
      if (plane) return false;
      plane = new TkvPolFirePlane(drawing);
      plane->AfterConstruction();
      plane->SetGraphicParent(drawing->GetFirePlaneLayer());
      plane->AttachGraphic();
    } else if (!plane) {
      return false;
    }
    ApplyFirePlaneState(drawing, plane, FAfter);
    return true;
  }

private:
  TkvWeakRef<TkvGraphicObject> FDrawing;
  bool FCreated;
  TFirePlaneState FBefore;
  TFirePlaneState FAfter;
};

}  // namespace

bool KvPolEditFirePlaneAsOneStep(TkvPolMap* drawing, TkvPolFirePlane* plane, const std::function<bool()>& edit) {
  // With no drawing or no plane there is no history to use, and the edit simply runs unrecorded.
  TkvEditHistory* history = drawing && plane ? drawing->GetHistory() : nullptr;
  if (!KvHistoryRecords(history)) return edit();
  // whatever else the edit records (its session) goes back with the plane in the same step
  TkvHistoryBlockGuard block(history, history->BeginBlock());
  // Must be taken before edit runs, as it is the state undo returns to.
  const TFirePlaneState before = FirePlaneState(drawing, plane);
  const bool changed = edit();
  // The plane is compared with the drawing's current one before it is read again, as the edit may
  // have removed or replaced it. The item is made before Close so that it falls inside the block.
  if (changed && drawing->GetFirePlane() == plane)
    new TkvPolFirePlaneHistoryItem(history, drawing, false, before, FirePlaneState(drawing, plane));
  block.Close();
  return changed;
}

TkvPolAddFirePlaneCommand::TkvPolAddFirePlaneCommand(TkvSceneWindow* window) : TkvPolPolylineCommand(window) {
  TKvCommandGraphic* band = GetCommandGraphic();
  band->SetOption(goClosed, true);
  band->GetPen()->SetColor(0x3FFF);
  band->GetBrush()->SetColor(255);
  band->GetBrush()->SetAlpha(50);
}

// Reached from the second rectangle click and from Esc in free-form mode. The point starts at the
// cursor, so the preview has a marker before the mouse moves.
void TkvPolAddFirePlaneCommand::StartPicking() {
  FPicking = true;
  FFirePoint = CursorPoint();
  SetPrompt(QStringLiteral("Укажите точку пожара"));
  GetCommandGraphic()->Invalidate();
}

void TkvPolAddFirePlaneCommand::SetRectangle(const TPoint3& cursor) {
  const TPoint3& first = FFirstCorner;
  // The corners run in order round the rectangle: first (1, 2) and cursor (5, 4) give (1, 2), (5,
  // 2), (5, 4), (1, 4). The two derived corners take their Z from the first.
  SetOutline({first, TPoint3(cursor.X, first.Y, first.Z), cursor, TPoint3(first.X, cursor.Y, first.Z)});
  UpdateSizeText();
}

void TkvPolAddFirePlaneCommand::DoKeyDown() {
  // 27 is Esc, which here finishes a free-form outline that has enough points and otherwise
  // cancels the command. Other keys go directly to TkvPolMapCommand, past the polyline class.
  if (Key != 27) {
    TkvPolMapCommand::DoKeyDown();
    return;
  }
  KvInUpdateIf(GetScene(), [this] {
    // the rubber point counts: two clicks make three points
    if (FRectMode || FPicking || GetPoints()->GetCount() < MinPoints) {
      Cancel(true);
      return;
    }
    // The rubber point only follows the cursor and must not become a corner, so it goes before the
    // size text is updated and picking begins.
    RemoveRubberPoint();
    UpdateSizeText();
    StartPicking();
  });
}

void TkvPolAddFirePlaneCommand::MouseDown() {
  if (Button != mbLeft) return;
  if (FPicking) {
    const TPoint3 point = CursorPoint();
    TkvPoints* outline = GetPoints();
    // a two-point outline holds no point
    if (outline->GetCount() < 3 || !PointInPolygon2(TPoint2(point.X, point.Y), *outline)) {
      Beep();
      return;
    }
    // Stored before Complete, because OutlineDone reads the fire point from this field.
    FFirePoint = point;
    KvInUpdateIf(GetScene(), [this] { Complete(true); });
    return;
  }
  if (!FRectMode) {
    TkvPolPolylineCommand::MouseDown();
    return;
  }
  const TPoint3 cursor = CursorPoint();
  KvInUpdateIf(GetScene(), [&] {
    // The first click only anchors a rectangle of zero size, which MouseMove then stretches; the
    // second fixes the opposite corner.
    if (!FRectStarted) {
      FRectStarted = true;
      FFirstCorner = cursor;
      SetRectangle(cursor);
      return;
    }
    SetRectangle(cursor);
    StartPicking();
  });
}

void TkvPolAddFirePlaneCommand::MouseMove() {
  if (!HasFloor()) return;  // a move raises nothing: the next click says what is missing
  // While picking, a move shifts only the marker, and the outline stays as drawn.
  if (FPicking) {
    FFirePoint = CursorPoint();
    GetCommandGraphic()->Invalidate();
    return;
  }
  if (!FRectMode) {
    TkvPolPolylineCommand::MouseMove();
    return;
  }
  if (!FRectStarted) return;
  const TPoint3 cursor = CursorPoint();
  KvInUpdateIf(GetScene(), [&] { SetRectangle(cursor); });
}

void TkvPolAddFirePlaneCommand::DrawPreview(TkvScene* scene) {
  TkvPolPolylineCommand::DrawPreview(scene);
  if (!FPicking || !scene) return;
  const double size = scene->PixelsToScene(KvPolFirePointPixels);
  KvPolDrawFirePoint(scene, FFirePoint, size, size);
}

void TkvPolAddFirePlaneCommand::OutlineDone(const std::vector<TPoint3>& points) {
  CheckDrawing();
  TkvPolMap* drawing = GetDrawing();
  // Used when there is no model or its flame height is null. Outline and fire point rise by the
  // same amount: drawn at Z 3.0, they go to 3.5 by default, or to 4.2 with a flame height of 1.2.
  double height = 0.5;
  if (IkvPolModelLink* model = drawing->GetModel())
    if (!model->GetFlameHeight().IsNull()) height = model->GetFlameHeight().Value();
  std::vector<TPoint3> outline = points;
  for (TPoint3& p : outline) p.Z += height;
  TPoint3 firePoint = FFirePoint;
  firePoint.Z += height;
  KvPolShowObjectKind(drawing, pkfFirePlane);

  TkvPolFirePlane* plane = drawing->GetFirePlane();
  const bool created = plane == nullptr;
  // what the dialog's cancel puts back
  TFirePlaneState old;
  if (created) {
    plane = new TkvPolFirePlane(drawing);
    plane->AfterConstruction();
    // For a new plane this is the only old value needed, since undo deletes the plane and then
    // restores the height.
    if (IkvPolModelLink* model = drawing->GetModel()) old.FlameHeight = model->GetFlameHeight();
  } else {
    old = FirePlaneState(drawing, plane);
  }
  TkvEditHistory* history = drawing->GetHistory();
  TkvPolNewObjectStep step(history);
  // The plane is restored while the step's block is still open, so anything the restoring itself
  // records is dropped along with it.
  auto undo = [&] {
    if (created)
      delete plane;
    else
      ApplyFirePlaneState(drawing, plane, old);
    step.Drop();
  };
  bool confirmed = false;
  try {
    WriteFirePlane(plane, outline, firePoint);
    confirmed = KvPolEditNewItem(drawing, plane, QStringLiteral("Добавление плоскости пожара"),
                                 &TFr_kv_PolFirePlaneEdit::staticMetaObject);
    if (confirmed) {
      plane->SetGraphicParent(drawing->GetFirePlaneLayer());
      plane->AttachGraphic();
      // Recorded after the graphic is attached and before Commit, so the snapshot shows the final
      // plane and the item belongs to this step.
      if (KvHistoryRecords(history))
        new TkvPolFirePlaneHistoryItem(history, drawing, created, old, FirePlaneState(drawing, plane));
    }
  } catch (...) {
    undo();
    throw;
  }
  if (!confirmed) {
    undo();
    return;
  }
  // From here on the plane is kept: the floor check runs outside the try, and an exception from it
  // no longer reaches undo.
  step.Commit();
  CheckFloorOfObject(plane->GetGraphic());
}
