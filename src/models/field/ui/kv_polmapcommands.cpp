/*
 * Turns mouse clicks on a field-model plan into an outline and hands the finished outline to a
 * creator object. The base command resolves the drawing and its current floor. The polyline
 * command collects points in the rubber-band graphic, while the rectangle and length-and-width
 * commands recompute all four corners as the cursor moves. Completion runs through DoComplete,
 * which trims the rubber point, applies CheckOutline and calls OutlineDone, where the creator
 * takes over. A drawing with a current floor has to be set before the first click, because clicks
 * raise without one while moves are ignored.
 */
#include "models/field/ui/kv_polmapcommands.h"

#include "graphics/engine/kv_geometryutils.h"
#include "graphics/engine/kv_gupdate.h"
#include "graphics/engine/kv_pens.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_primitives.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/kv_lines.h"
#include "graphics/objects/kv_textobjects.h"
#include "models/field/drawing/kv_polfloors.h"
#include "models/field/drawing/kv_polmap.h"
#include "platform/sysutils.h"
#include "ui/kv_msgbox.h"

#include <QApplication>

#include <cmath>

namespace kv_polmapcommands_detail {

[[noreturn]] void Raise(const char* text) { throw Exception(QString::fromUtf8(text)); }

}  // namespace kv_polmapcommands_detail

using namespace kv_polmapcommands_detail;

// --- TkvPolMapCommand

TkvPolMapCommand::TkvPolMapCommand(TkvSceneWindow* window) : TkvGraphicCommand(window) { UseCursorSnap = true; }

// SetDrawing accepts only a TkvPolMap, which is what makes this unchecked downcast hold. A drawing
// that is gone comes back as null.
TkvPolMap* TkvPolMapCommand::GetDrawing() const { return static_cast<TkvPolMap*>(FDrawing.Get()); }

void TkvPolMapCommand::SetDrawing(TkvPolMap* drawing) { FDrawing = drawing; }

void TkvPolMapCommand::CheckDrawing() const {
  TkvPolMap* drawing = GetDrawing();
  if (!drawing) Raise("Объект не связан с чертежём полевой модели.");
  if (!drawing->GetCurrentFloor()) Raise("Чёртёж полевой модели не содержит этажа.");
}

// The Z of ScenePoint is discarded, so the points of an outline lie in one plane as long as the
// current floor stays the same. It raises through CheckDrawing, which is why the move handlers ask
// HasFloor first.
TPoint3 TkvPolMapCommand::CursorPoint() const {
  CheckDrawing();
  TPoint3 point = ScenePoint;
  point.Z = GetDrawing()->GetCurrentLevel();
  return point;
}

// Stays silent for a null graphic, for one already on the current floor and for one that no floor
// claims. Only a match with another floor leads to the question.
void TkvPolMapCommand::CheckFloorOfObject(TkvGraphicObject* graphic) {
  CheckDrawing();
  TkvPolMap* drawing = GetDrawing();
  if (!graphic || drawing->IsOnCurrentFloor(graphic, false)) return;
  TkvPolLayer* floor = drawing->GetFloors()->FindFloorOf(graphic, false);
  if (!floor) return;
  const QString text = Format(
      QStringLiteral("По своей геометрии объект '%s' будет принадлежать этажу '%s'.\r\n\r\nПереключиться на этот этаж?"),
      {graphic->GetDisplayName(), floor->GetDisplayName()});
  if (QuestionYesNo(text)) drawing->GetFloors()->SetCurrent(floor);
}

bool TkvPolMapCommand::HasFloor() const {
  TkvPolMap* drawing = GetDrawing();
  return drawing && drawing->GetCurrentFloor();
}

void TkvPolMapCommand::Beep() { QApplication::beep(); }

// --- TkvPolPolylineCommand

TkvPolPolylineCommand::TkvPolPolylineCommand(TkvSceneWindow* window) : TkvPolMapCommand(window) {
  // The rectangle and length-and-width constructors run after this one and replace the mode with
  // EscapeCancel.
  EscapeMode = EscapeComplete;
  EndOnEscape = true;
  SetPrompt(QStringLiteral("Укажите первую точку"));
  TKvCommandGraphic* band = GetCommandGraphic();
  // DrawOutline reads this colour to decide on a fill, so the preview stays hollow until a derived
  // constructor sets another one.
  band->GetBrush()->SetColor(KvClNone);
  // owned here, not by the band, which may go with its parent
  FSizeText = KvNewGraphic<TkvSizeText>(nullptr);
  FSizeText->SetOption(goService, true);
  FSizeText->SetColor(0xC0C0C0);
  FSizeText->SetFontHeight(0.3f);
  FPreview = KvNewGraphic<TkvPolyLine>(nullptr);
  FPreview->SetOption(goService, true);
}

TkvPolPolylineCommand::~TkvPolPolylineCommand() {
  TkvGraphicObject::Free(std::exchange(FPreview, nullptr));
  TkvGraphicObject::Free(std::exchange(FSizeText, nullptr));
}

TkvPoint* TkvPolPolylineCommand::GetRubberPoint() const { return FRubberPoint.Get(); }

std::vector<TPoint3> TkvPolPolylineCommand::GetOutline() { return GetPoints()->GetValues(); }

// Overwrites the whole outline; the count is set first so that each index used in the loop exists.
// FRubberPoint is not touched, and the commands that build their outline this way have none.
void TkvPolPolylineCommand::SetOutline(const std::vector<TPoint3>& points) {
  TKvCommandGraphic* band = GetCommandGraphic();
  KvInUpdate(*band, [&] {
    TkvPoints* outline = band->GetPoints();
    outline->SetCount(int(points.size()));
    for (size_t i = 0; i < points.size(); ++i) outline->GetItem(int(i))->SetPoint(points[i]);
  });
}

// The previous rubber point becomes a fixed corner simply because FRubberPoint moves on to the new
// point while the old one stays in the outline.
void TkvPolPolylineCommand::AddRubberPoint(const TPoint3& point) {
  TKvCommandGraphic* band = GetCommandGraphic();
  KvInUpdate(*band, [&] { FRubberPoint = band->GetPoints()->AddPoint(point); });
}

void TkvPolPolylineCommand::RemoveRubberPoint() {
  TkvPoint* rubber = GetRubberPoint();
  // The reference is cleared before the outline is trimmed, and the local pointer is kept for the
  // comparison with the last point. A point already destroyed reads null, and then there is
  // nothing to trim.
  FRubberPoint = nullptr;
  if (!rubber) return;
  TkvPoints* outline = GetPoints();
  // the rubber point is the last one
  if (outline->GetCount() > 0 && outline->GetLast() == rubber) outline->SetCount(outline->GetCount() - 1);
}

void TkvPolPolylineCommand::UpdateSizeText() {
  TKvCommandGraphic* band = GetCommandGraphic();
  KvInUpdate(*FSizeText, [&] { FSizeText->SetFromPoints(band->GetPoints(), band->HasOption(goClosed), false); });
}

void TkvPolPolylineCommand::MouseDown() {
  if (Button != mbLeft) return;
  // the click's own point, whatever the last move left
  if (TkvPoint* rubber = GetRubberPoint()) rubber->SetPoint(CursorPoint());
  // The first click has no rubber point and so nothing to compare with. A refused point stays the
  // rubber point and keeps following the cursor.
  if (GetRubberPoint() && !CheckNewPoint()) return;
  KvInUpdateIf(GetScene(), [this] {
    TkvPoints* outline = GetPoints();
    // The count includes the rubber point that this click has just fixed. With MaxPoints 2, the
    // first click makes a fixed and a rubber point, and the second finds a count of 2 and
    // completes.
    if (MaxPoints > 0 && outline->GetCount() >= MaxPoints) {
      // Forgetting the reference keeps RemoveRubberPoint from trimming the point, which is now a
      // real corner.
      FRubberPoint = nullptr;
      Complete(true);
      return;
    }
    const TPoint3 point = CursorPoint();
    if (outline->GetCount() == 0) outline->AddPoint(point);
    AddRubberPoint(point);
    UpdateSizeText();
  });
}

void TkvPolPolylineCommand::MouseMove() {
  TkvPoint* rubber = GetRubberPoint();
  if (!rubber || !HasFloor()) return;
  KvInUpdateIf(GetScene(), [&] {
    rubber->SetPoint(CursorPoint());
    UpdateSizeText();
  });
}

// Judges the last point against the fixed ones before it: coincidence, too short a side, then
// crossing. A lone point passes, having no side yet.
bool TkvPolPolylineCommand::CheckNewPoint() {
  const std::vector<TPoint3> points = GetOutline();
  const int i = int(points.size()) - 1;
  if (i < 1) return true;
  const TPoint3& p = points[size_t(i)];
  for (int j = 0; j < i; ++j) {
    if (p.SameValue(points[size_t(j)], 0.001)) {
      Beep();
      return false;
    }
  }
  // The second distance is the side back to the first point, tested whether or not the outline is
  // closed. At i = 1 the first point is also the previous one, hence the i > 1.
  if (p.DistanceTo(points[size_t(i - 1)]) < MinSideLength || (i > 1 && p.DistanceTo(points[0]) < MinSideLength)) {
    Beep();
    return false;
  }
  if (points.size() < 4) return true;
  // The new side shares a point with the side just before it, so the search stops one side
  // earlier. With five points, i is 4 and the side 3-4 is tested against 0-1 and 1-2.
  for (int j = 0; j <= i - 3; ++j) {
    if (SegmentsIntersect2D(p, points[size_t(i - 1)], points[size_t(j)], points[size_t(j + 1)])) {
      Beep();
      return false;
    }
  }
  return true;
}

void TkvPolPolylineCommand::DoComplete() {
  // ends even when the creator raises: a half-made outline is no state to click on from
  struct TEnd {
    TkvPolPolylineCommand* Command;
    ~TEnd() { Command->Delete(); }
  } end{this};
  // The trailing point follows the cursor and was not clicked, so it goes before counting. Three
  // clicks leave four points, and trimming gives the three that MinPoints 3 asks for.
  RemoveRubberPoint();
  const std::vector<TPoint3> points = GetOutline();
  const int count = int(points.size());
  // Two points are needed even when MinPoints is 0. Too few points end the command without a
  // message, whereas CheckOutline shows its reason.
  if (count >= 2 && (MinPoints <= 0 || count >= MinPoints) && CheckOutline()) OutlineDone(points);
}

bool TkvPolPolylineCommand::CheckOutline() {
  const std::vector<TPoint3> points = GetOutline();
  const size_t count = points.size();
  if (MinSideLength > 0) {
    const bool closed = GetCommandGraphic()->HasOption(goClosed);
    // A closed outline of four points has four sides, the last joining point 3 to point 0 through
    // the modulo below; an open one has three. Two points count as one side even when closed, and
    // the zero case avoids wrapping the unsigned subtraction.
    const size_t sides = closed && count > 2 ? count : (count > 0 ? count - 1 : 0);
    for (size_t i = 0; i < sides; ++i) {
      if (points[i].DistanceTo(points[(i + 1) % count]) < MinSideLength) {
        ShowErrorMessage(Format(QStringLiteral("Объект содержит стороны длиной менее %f м."), {MinSideLength}));
        return false;
      }
    }
  }
  if (count > 3 && GetPoints()->SelfIntersects(GetCommandGraphic()->HasOption(goClosed))) {
    ShowErrorMessage(QStringLiteral("Объект содержит самопересекающиеся стороны."));
    return false;
  }
  return true;
}

void TkvPolPolylineCommand::OutlineDone(const std::vector<TPoint3>&) {}

void TkvPolPolylineCommand::DrawOutline(TkvScene* scene) {
  TKvCommandGraphic* band = GetCommandGraphic();
  TkvPoints* outline = band->GetPoints();
  if (outline->GetCount() < 2) return;
  const bool closed = band->HasOption(goClosed);
  KvInUpdate(*FPreview, [&] {
    FPreview->SetOption(goClosed, closed);
    FPreview->GetPoints()->AssignPointList(outline->ToPointList());
    FPreview->NeedPen()->Assign(band->GetPen());
    // A fill needs a closed outline of at least three points and a brush colour. Otherwise a brush
    // left from an earlier draw is set to no colour, because the same preview object is reused.
    const bool fill = closed && outline->GetCount() > 2 && band->GetBrush()->GetColor() != KvClNone;
    if (fill)
      FPreview->NeedBrush()->Assign(band->GetBrush());
    else if (FPreview->GetBrush())
      FPreview->GetBrush()->SetColor(KvClNone);
  });
  FPreview->Draw(scene);
}

void TkvPolPolylineCommand::DrawPreview(TkvScene* scene) {
  DrawOutline(scene);
  FSizeText->Draw(scene);
}

// --- TkvPolObjectCreator

TkvPolObjectCreator::~TkvPolObjectCreator() = default;

// --- TkvPolCustomAddObjectCommand

namespace kv_polmapcommands_detail {

// Called in the initialiser list, so that a null creator raises before the constructor body reads
// its fields.
TkvPolObjectCreator* CheckedCreator(TkvPolObjectCreator* creator) {
  if (!creator) Raise("Для команды не указан класс создания объекта.");
  return creator;
}

}  // namespace kv_polmapcommands_detail

TkvPolCustomAddObjectCommand::TkvPolCustomAddObjectCommand(TkvPolObjectCreator* creator)
    : TkvPolPolylineCommand(nullptr), FCreator(CheckedCreator(creator)) {
  MinPoints = creator->MinPoints;
  MaxPoints = creator->MaxPoints;
  TKvCommandGraphic* band = GetCommandGraphic();
  band->SetOption(goClosed, creator->Closed);
  band->GetPen()->SetColor(creator->PenColor);
  if (creator->BrushColor != KvClNone) {
    band->GetBrush()->SetColor(creator->BrushColor);
    band->GetBrush()->SetAlpha(creator->BrushAlpha);
  }
}

TkvPolCustomAddObjectCommand::~TkvPolCustomAddObjectCommand() { delete FCreator; }

void TkvPolCustomAddObjectCommand::DoCancel() { FCreator->Cancelled(); }

// The drawing is checked again because it is held weakly and may have gone since the last click.
// The floor and FOutlinePoints are set before CreateObject, since the creator works from the
// command it is given.
void TkvPolCustomAddObjectCommand::OutlineDone(const std::vector<TPoint3>& points) {
  CheckDrawing();
  TkvPolMap* drawing = GetDrawing();
  drawing->GetLastEdit().SetFloor(drawing->GetCurrentFloor());
  FOutlinePoints = points;
  FCreator->CreateObject(this);
}

// --- TkvPolCommandAddPolyLineObject

TkvPolCommandAddPolyLineObject::TkvPolCommandAddPolyLineObject(TkvPolObjectCreator* creator)
    : TkvPolCustomAddObjectCommand(creator) {}

// --- TkvPolCommandAddRectObject

TkvPolCommandAddRectObject::TkvPolCommandAddRectObject(TkvPolObjectCreator* creator)
    : TkvPolCustomAddObjectCommand(creator) {
  EscapeMode = EscapeCancel;
}

void TkvPolCommandAddRectObject::MouseDown() {
  if (Button != mbLeft) return;
  if (FWaitFirst) {
    FFirstCorner = CursorPoint();
    FWaitFirst = false;
    SetPrompt(QStringLiteral("Укажите вторую точку"));
    return;
  }
  KvInUpdateIf(GetScene(), [this] {
    // Stretched once more to the click's own position, so that the result does not depend on a
    // move having arrived before it.
    StretchTo(CursorPoint());
    Complete(true);
  });
}

void TkvPolCommandAddRectObject::MouseMove() {
  if (FWaitFirst || !HasFloor()) return;
  const TPoint3 cursor = CursorPoint();
  KvInUpdateIf(GetScene(), [&] { StretchTo(cursor); });
}

// Goes round the rectangle so that neighbouring points form sides: first (0, 0) and cursor (4, 3)
// give (0, 0), (4, 0), (4, 3), (0, 3). Corners sharing an X or a Y give a side of length 0, which
// CheckOutline refuses with the default MinSideLength.
void TkvPolCommandAddRectObject::StretchTo(const TPoint3& cursor) {
  const TPoint3& first = FFirstCorner;
  SetOutline({first, TPoint3(cursor.X, first.Y, first.Z), cursor, TPoint3(first.X, cursor.Y, first.Z)});
  UpdateSizeText();
}

// --- TkvPolCommandAddObjectWithLengthAndWidth

TkvPolCommandAddObjectWithLengthAndWidth::TkvPolCommandAddObjectWithLengthAndWidth(TkvPolObjectCreator* creator)
    : TkvPolCustomAddObjectCommand(creator) {
  EscapeMode = EscapeCancel;
}

void TkvPolCommandAddObjectWithLengthAndWidth::MouseDown() {
  if (Button != mbLeft) return;
  switch (FState) {
    case 0:
      CheckDrawing();
      // Both ends start at the same point, so a preview drawn before the next move shows an axis
      // of no length instead of an old end.
      FAxisStart = FAxisEnd = CursorPoint();
      SetPrompt(QStringLiteral("Укажите вторую точку"));
      FSizeText->Clear();
      FState = 1;
      break;
    case 1:
      FAxisEnd = CursorPoint();
      SetPrompt(QStringLiteral("Укажите ширину"));
      FState = 2;
      break;
    default:
      KvInUpdateIf(GetScene(), [this] {
        FCursor = CursorPoint();
        UpdateWidth();
        // A width of 0 means that the third click fell on the axis line. The command then ends
        // without an object.
        if (FWidth > 0)
          Complete(true);
        else
          Delete();
      });
      break;
  }
}

void TkvPolCommandAddObjectWithLengthAndWidth::MouseMove() {
  if (FState == 0 || !HasFloor()) return;
  KvInUpdateIf(GetScene(), [this] {
    if (FState == 1) {
      FAxisEnd = CursorPoint();
      KvInUpdate(*FSizeText, [this] {
        FSizeText->Clear();
        FSizeText->AddLabel(FAxisStart, FAxisEnd);
      });
      return;
    }
    FCursor = CursorPoint();
    UpdateWidth();
  });
}

// FWidth is the distance from the axis to the cursor, hence half the full width. For an axis (0,
// 0)-(10, 0) and a cursor at (3, 2), the foot is (3, 0), the cross product 20 over length 10 gives
// 2, and the rectangle spans Y from -2 to 2.
void TkvPolCommandAddObjectWithLengthAndWidth::UpdateWidth() {
  const double level = FCursor.Z;
  TPoint2 foot;
  if (!ProjectPointOnSegment2(TPoint2(FAxisStart.X, FAxisStart.Y), TPoint2(FAxisEnd.X, FAxisEnd.Y),
                              TPoint2(FCursor.X, FCursor.Y), pmLine, foot))
    foot = TPoint2(FAxisStart.X, FAxisStart.Y);
  FFoot = TPoint3(foot.X, foot.Y, level);
  // from the cross product rather than the foot, so that a cursor on the axis line gives 0 exactly
  const double dx = FAxisEnd.X - FAxisStart.X;
  const double dy = FAxisEnd.Y - FAxisStart.Y;
  const double length = std::hypot(dx, dy);
  // An axis of no length has no direction to measure across, so the plain distance from the foot
  // to the cursor is used.
  FWidth = length > 0 ? std::fabs(dx * (FCursor.Y - FAxisStart.Y) - dy * (FCursor.X - FAxisStart.X)) / length
                      : std::hypot(FCursor.X - foot.X, FCursor.Y - foot.Y);
  // The outline of the previous move stays in place here; it is MouseDown that keeps a zero width
  // from completing.
  if (FWidth == 0) return;
  const TPoint2 unit = SegmentNormal2(FAxisStart.X, FAxisStart.Y, FAxisEnd.X, FAxisEnd.Y, true);
  const double nx = unit.X * FWidth;
  const double ny = unit.Y * FWidth;
  SetOutline({TPoint3(FAxisStart.X - nx, FAxisStart.Y - ny, level), TPoint3(FAxisStart.X + nx, FAxisStart.Y + ny, level),
              TPoint3(FAxisEnd.X + nx, FAxisEnd.Y + ny, level), TPoint3(FAxisEnd.X - nx, FAxisEnd.Y - ny, level)});
  UpdateSizeText();
}

void TkvPolCommandAddObjectWithLengthAndWidth::DrawPreview(TkvScene* scene) {
  if (FState < 1) return;
  scene->SetPenColorOpaque(0x000000);
  scene->SetLineWidth(1);
  scene->DrawLine2D(FAxisStart, FAxisEnd);
  if (FState == 2) scene->DrawLine2D(FFoot, FCursor);
  // the label is the axis length in state 1 and the rectangle's sides in state 2, where
  // it was rebuilt to be seen; the outline is empty in state 1
  TkvPolPolylineCommand::DrawPreview(scene);
}
