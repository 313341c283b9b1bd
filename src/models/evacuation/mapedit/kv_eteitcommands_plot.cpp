// The plot drawing command: rectangles, inclined rectangles, free four-corner outlines,
// rectangles by three points, and the exit edge of a plot pointed at.

#include "models/evacuation/mapedit/kv_eteitcommands.h"

#include "core/kv_exception.h"
#include "graphics/engine/kv_geometryutils.h"
#include "graphics/engine/kv_gupdate.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/kv_textobjects.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "models/evacuation/mapedit/kv_fr_plotsmapedit.h"
#include "models/evacuation/mapedit/kv_plotnetworkundo.h"
#include "platform/sysutils.h"
#include "ui/kv_f_inputquery.h"
#include "ui/kv_msgbox.h"

#include <QAction>

#include <cmath>

// Turns clicks and mouse moves into four-corner plots and sets the exit edge of existing ones.
// FKind selects the way of drawing and FStep the point expected next; clicks advance the step, and
// moves recompute the preview outline, its exit edge and its size. An outline that is large enough
// becomes a plot linked from the one drawn before, which stays in FPlot so that plots form a
// chain. Setting the exit direction can run on its own or as a detour from drawing, after which
// the command returns to the earlier kind or ends.
const char* const KvEteItCmdErrPlotTooSmall =
    "Размеры участка (ширина=%f длина=%f) меньше минимально допустимых размеров (ширина=%f длина=%f)";

namespace kv_eteitcommands_plot_impl {

// Indexed by FKind, so the order must follow the kd constants. UpdatePrompt limits the index to
// 0..4.
const char* const KindHeaders[] = {
    "Создание ортогонального участка.\r\n",
    "Создание прямоугольного участка под наклоном.\r\n",
    "Создание участка произвольной формы.\r\n",
    "Создание участка по трём точкам.\r\n",
    "Задание направление движения в участке.\r\n",
};

// Indexed by FStep: 0 picks a plot, 1 to 4 place its points, 5 sets the exit and 6 and 7 give the
// drawing direction. The numbers are used directly in the input handlers, so a new step belongs at
// the end.
const char* const StepTexts[] = {
    "Выберите участок",
    "Укажите первую точку",
    "Укажите вторую точку",
    "Укажите следующую точку",
    "Установите ширину участка",
    "Укажите точку направления выхода из участка",
    "Укажите первую точку направления",
    "Укажите направление",
};

constexpr double GuideReach = 1000000;

TPoint2 PlanXY(const TPoint3& p) { return {p.X, p.Y}; }

TPoint2 VertexXY(TkvPoints* points, int index) { return PlanXY(points->GetItem(index)->GetPoint()); }

// Draws a dashed line through the point, reaching equally far both ways. Without a direction there
// is nothing to draw.
void DrawGuide(TkvScene* scene, const TPoint2& through, const TPoint2& direction) {
  if (direction.Length() == 0) return;
  TPoint2 d = direction;
  d.Normalize();
  scene->SetPenColorOpaque(0xFF0000);
  scene->SetLineWidth(1);
  scene->SetLineStipple(0x3333, 1);
  scene->DrawLine2D(TPoint3(through - d * GuideReach), TPoint3(through + d * GuideReach));
}

}  // namespace kv_eteitcommands_plot_impl

using namespace kv_eteitcommands_plot_impl;

T_kv_EteItCreatePlotCommand::T_kv_EteItCreatePlotCommand(TkvSceneWindow* window) : TEteItCustomPlotCommand(window) {
  UseCursorSnap = true;
  auto* label = KvNewGraphic<TkvSizeText>(GetCommandGraphic());
  label->SetOption(goClosed, true);
  FSizeText = label;
  UpdatePrompt();
}

T_kv_EteItCreatePlotCommand::~T_kv_EteItCreatePlotCommand() = default;

// The constructor stores nothing but a TkvSizeText here, which makes the static cast valid. The
// reference can still be empty, so callers test the result.
TkvSizeText* T_kv_EteItCreatePlotCommand::GetSizeText() const { return static_cast<TkvSizeText*>(FSizeText.Get()); }

// Values outside the tables fall back to kind 0 and step 1, so the text lookups stay in range.
void T_kv_EteItCreatePlotCommand::UpdatePrompt() {
  const int kind = FKind >= 0 && FKind <= 4 ? FKind : 0;
  const int step = FStep >= 0 && FStep <= 7 ? FStep : 1;
  SetPrompt(QString::fromUtf8(KindHeaders[kind]) + QString::fromUtf8(StepTexts[step]));
}

// Each kind has its own entry step: setting a direction starts at 5 if a plot is already known,
// else at 0; inclined plots ask for a direction first (6) if none is set; the rest start at 1.
// FStep is written directly because the prompt changes with the kind even when the step stays the
// same. An unfinished outline is dropped.
void T_kv_EteItCreatePlotCommand::SetKind(int kind) {
  if (kind == FKind) return;
  FKind = kind;
  if (kind == kdDirection)
    FStep = GetPlot() ? 5 : 0;
  else if (kind == kdInclined && Direction.Length() == 0)
    FStep = 6;
  else
    FStep = 1;
  UpdatePrompt();
  ResetOutline();
  FGuide = false;
}

void T_kv_EteItCreatePlotCommand::SetStep(int step) {
  if (step == FStep) return;
  FStep = step;
  UpdatePrompt();
}

// Null is ignored, so this cannot be used to forget a plot. While a direction is being set, a new
// plot leads straight to choosing its exit.
void T_kv_EteItCreatePlotCommand::SetPlot(T_kv_Plot* plot) {
  if (plot == GetPlot() || !plot) return;
  TakePlot(plot);
  if (FKind == kdDirection && GetPlot()) SetStep(5);
}

// Drops the outline and its exit edge but keeps FPlot, FKind and FStep. CommitPlot relies on that:
// the last plot must stay known so the next one can be linked to it.
void T_kv_EteItCreatePlotCommand::ResetOutline() {
  FTooSmall = false;
  FFacet.Reset();
  FLocked = false;
  ClearPoints();
  if (TkvSizeText* label = GetSizeText()) label->Clear();
  GetCommandGraphic()->Invalidate();
}

// Loads an existing plot into the preview; with null, the one under the mouse. If there is no plot
// or no outline, the state stays as it was.
void T_kv_EteItCreatePlotCommand::TakePlot(T_kv_Plot* plot) {
  if (!plot) plot = PlotAt(MousePos, false);
  if (!plot) return;
  TkvPoints* outline = plot->GetPoints();
  if (!outline) return;
  FPlot = plot;
  std::vector<TPoint3> values = outline->GetValues();
  if (!values.empty()) {
    // The centre is the middle of the bounding box, not the mean of the corners. Corners from (0,
    // 0) to (10, 4) give (5, 2), and the exit direction is measured from there.
    TPoint2 lo = PlanXY(values.front());
    TPoint2 hi = lo;
    for (const TPoint3& v : values) {
      lo.MinWith(PlanXY(v));
      hi.MaxWith(PlanXY(v));
    }
    FCentre = MidPoint2(lo, hi);
  }
  FFacet = TOutputFacet::IndexesOf(plot->OutputFacet());
  FLocked = plot->GetDirectionLocked();
  TKvCommandGraphic* band = GetCommandGraphic();
  // The band gets a copy of the corners, so the preview can be cleared later without touching the
  // plot.
  KvInUpdate(*band, [&] { band->GetPoints()->AssignPointList(outline->ToPointList()); });
}

void T_kv_EteItCreatePlotCommand::StartDirectionOfLastPlot() {
  T_kv_Plot* plot = GetPlot();
  if (!plot) return;
  // Order matters: the kind is saved before SetKind overwrites it, and the plot is loaded after
  // SetKind because that clears the outline. FTemporary makes the next click return to the saved
  // kind.
  FPrevKind = FKind;
  SetKind(kdDirection);
  TakePlot(plot);
  SetStep(5);
  FTemporary = true;
  FEsc = false;
  // Chooses an exit edge from the present cursor position, so the preview is right before the
  // mouse moves.
  FindFacetByDirection(FCentre, CursorPoint2());
  GetCommandGraphic()->Invalidate();
}

// ---- size

void T_kv_EteItCreatePlotCommand::CheckSize() {
  TkvPoints* points = GetPoints();
  // Anything but four corners with a usable exit edge cannot be measured and counts as too small,
  // which keeps it from being committed.
  if (!points || points->GetCount() != 4 || !FFacet.IsValid() || FFacet.GetStart() > 3 || FFacet.GetEnd() > 3) {
    FTooSmall = true;
    FWidth = FLength = 0;
    return;
  }
  // pi and pj are the ends of the exit edge, pk and pl the corners next to them on the far side.
  // Width is the mean of the exit edge and the one opposite, length the mean of the two sides. An
  // exit edge of 4 facing an edge of 6 gives a width of 5.
  const TPoint2 pi = VertexXY(points, FFacet.GetStart());
  const TPoint2 pj = VertexXY(points, FFacet.GetEnd());
  const TPoint2 pk = VertexXY(points, FFacet.GetSideIndex(false));
  const TPoint2 pl = VertexXY(points, FFacet.GetSideIndex(true));
  FWidth = PlotRound4(((pj - pi).Length() + (pl - pk).Length()) / 2);
  FLength = PlotRound4(((pk - pi).Length() + (pl - pj).Length()) / 2);
  FTooSmall = FWidth < MinPlotSize || FLength < MinPlotSize;
}

void T_kv_EteItCreatePlotCommand::UpdateSizeText(bool shown) {
  TkvSizeText* label = GetSizeText();
  if (!label) return;
  KvInUpdate(*label, [&] {
    label->Clear();
    if (Editor && Editor->GetMap())
      if (TPlotsMapSettings* settings = Editor->GetMap()->GetPlotsSettings()) {
        label->SetFont(settings->GetSizeFont());
        label->SetAlignmentRec(settings->SizeAlignment());
      }
    label->SetOption(goClosed, shown);
    if (TkvPoints* points = GetPoints()) label->SetFromOwnPoints(points);
  });
}

// Drawn outlines get their top edge as the exit until the user sets another. An edge needs at
// least two points.
void T_kv_EteItCreatePlotCommand::DefaultFacet() {
  if (TkvPoints* points = GetPoints(); points && points->GetCount() >= 2) FFacet.SetToTopEdge(*points);
}

// ---- committing

void T_kv_EteItCreatePlotCommand::CommitPlot() {
  // whatever the moves left behind, the outline clicked is the one measured
  if (GetPointCount() == 4) CheckSize();
  // A rejected outline leaves FPlot alone, so the next good one is still linked from the last plot
  // that was made. The preview is cleared before the message appears.
  if (GetPointCount() != 4 || FTooSmall) {
    const double width = FWidth;
    const double length = FLength;
    ResetOutline();
    ShowError(
        Format(QString::fromUtf8(KvEteItCmdErrPlotTooSmall), {width, length, MinPlotSize, MinPlotSize}));
    return;
  }
  T_kv_EteIt_Map* map = GetMap();
  // Read now, because FPlot is set to the new plot at the end.
  T_kv_Plot* previous = GetPlot();
  T_kv_Plot* plot = nullptr;
  const TPointList outline = GetPoints()->ToPointList();
  // the plot drawn, with its link from the one before, is one undo step
  KvRecordPlotNetworkChange(map->GetHistory(), dynamic_cast<T_kv_EteItPlotTable*>(map->GetPlotTable()), [&] {
    plot = map->AddPlot();
    KvInUpdate(*map, [&] {
      // the outline first: its change recomputes the exit edge that the facet then replaces
      if (TkvPoints* points = plot->GetPoints()) points->AssignPointList(outline);
      plot->SetOutputFacet(&FFacet);
      plot->SetDirectionLocked(FLocked);
      // Plots are linked only within one floor. Drawing A, B and C in turn on the same floor links
      // A to B and B to C.
      if (previous && previous != plot && previous->GetLayer() == plot->GetLayer()) previous->LinkTo(plot, false, 0);
    });
  });
  // The new plot becomes the predecessor of the next one, and the target for setting a direction.
  FPlot = plot;
  ResetOutline();
}

// ---- input

void T_kv_EteItCreatePlotCommand::SetPointsXY(const std::vector<TPoint2>& points) {
  TKvCommandGraphic* band = GetCommandGraphic();
  // The height is read before the count changes. The first point keeps its Z and passes it to the
  // whole outline; without points the cursor's Z is used.
  const double z = GetPointCount() > 0 ? band->GetPoints()->GetItem(0)->GetPoint().Z : ScenePoint.Z;
  KvInUpdate(*band, [&] {
    TkvPoints* target = band->GetPoints();
    target->SetCount(int(points.size()));
    for (int i = 0; i < int(points.size()); ++i) target->GetItem(i)->SetXYZ(points[size_t(i)].X, points[size_t(i)].Y, z);
  });
}

void T_kv_EteItCreatePlotCommand::DoMouseDown(TkvSceneWindow*, TMouseButton button, TShiftState, const QPoint&,
                                              const TPoint3& scenePoint) {
  if (button != mbLeft) return;
  CheckEditor();
  T_kv_EteIt_Map* map = GetMap();
  // The click is handled inside one update bracket of the map, so the steps it triggers are
  // grouped.
  KvInUpdate(*map, [&] { MouseDownByKind(scenePoint); });
  GetCommandGraphic()->Invalidate();
}

void T_kv_EteItCreatePlotCommand::MouseDownByKind(const TPoint3& cursor) {
  const TPoint2 c = PlanXY(cursor);
  switch (FKind) {
    case kdOrtogonal:
      if (FStep == 1) {
        // The four corners exist from the first click on. Moves then only shift them, with point 0
        // as the fixed corner.
        AddPoints(4);
        SetStep(2);
      } else if (FStep == 2) {
        CommitPlot();
        SetStep(1);
      }
      break;
    case kdInclined:
      if (FStep == 6) {
        FFirstDirectionPoint = c;
        SetStep(7);
      } else if (FStep == 7) {
        TPoint2 d = c - FFirstDirectionPoint;
        // Two clicks on the same spot leave the direction at zero, and the outline is then drawn
        // parallel to the axes.
        if (d.Length() > 0) d.Normalize();
        Direction = d;
        SetStep(1);
        Editor->LastDirection = Direction;
      } else if (FStep == 1) {
        // The guide through the first corner stays visible for later plots too, until the kind
        // changes.
        FGuide = true;
        FGuidePoint = c;
        AddPoints(4);
        SetStep(2);
      } else if (FStep == 2) {
        CommitPlot();
        SetStep(1);
      }
      break;
    case kdPolygon:
      // The last point always follows the cursor. The first click makes two points, the second and
      // third add one each, and the fourth click finds four and commits, so four clicks give four
      // corners.
      if (GetPointCount() == 4) {
        CommitPlot();
        SetStep(1);
      } else {
        AddPoints(1);
        if (GetPointCount() == 1) {
          AddPoints(1);
          SetStep(3);
        }
      }
      break;
    case kdThreePoints:
      if (FStep == 1) {
        AddPoints(2);
        FFacet.Reset();
        SetStep(2);
      } else if (FStep == 2) {
        // The step is set before the move handler runs, because that handler branches on it. The
        // call places the two new points and measures the outline at once, without waiting for the
        // mouse. The exit edge 1-2 lies at the end of the base line, so travel runs from the first
        // point to the second.
        SetStep(4);
        AddPoints(2);
        FFacet.SetIndexes(1, 2);
        FLocked = false;
        MouseMoveByKind(cursor);
      } else if (FStep == 4) {
        CommitPlot();
        SetStep(1);
      }
      break;
    case kdDirection:
      if (FStep == 0) {
        if (T_kv_EteItPlot* plot = PlotAt(MousePos, false)) {
          TakePlot(plot);
          SetStep(5);
        }
      } else if (FStep == 5) {
        // a plot deleted meanwhile gets nothing; the command goes on as after it
        if (T_kv_Plot* plot = GetPlot()) ApplyDirection(plot);
        // During a detour, FEsc tells how it began: after Escape this click ends the command,
        // after the menu it resumes the earlier kind. FPlot is kept then, so the next plot still
        // links to it.
        if (FTemporary) {
          FTemporary = false;
          if (FEsc) {
            FEsc = false;
            Delete();
          } else {
            SetKind(FPrevKind);
          }
        } else {
          // When directions are set on their own, the plot is forgotten and the command waits for
          // the next one to be picked.
          FPlot.Reset();
          ClearPoints();
          SetStep(0);
        }
      }
      break;
    default:
      break;
  }
}

void T_kv_EteItCreatePlotCommand::DoMouseMove(TkvSceneWindow*, TShiftState, const QPoint&, const TPoint3& scenePoint) {
  // No corner is placed yet, so there is nothing to recompute. Only the inclined kind redraws,
  // because its guide line follows the cursor.
  if (FStep == 1) {
    if (FKind == kdInclined && HasCommandGraphic()) GetCommandGraphic()->Invalidate();
    return;
  }
  if (!Editor) throw Exception(QString::fromUtf8(KvEteItCmdErrNoMapSet));
  T_kv_EteIt_Map* map = GetMap();
  KvInUpdate(*map, [&] { MouseMoveByKind(scenePoint); });
  GetCommandGraphic()->Invalidate();
}

void T_kv_EteItCreatePlotCommand::MouseMoveByKind(const TPoint3& cursor) {
  const TPoint2 c = PlanXY(cursor);
  TkvPoints* points = GetPointCount() > 0 ? GetPoints() : nullptr;
  switch (FKind) {
    case kdOrtogonal:
      if (FStep == 2 && points) {
        const TPoint2 p0 = VertexXY(points, 0);
        // The fixed corner and the cursor are opposite corners, listed in order round the outline.
        // With p0 = (0, 0) and the cursor at (6, 4): (0, 0), (0, 4), (6, 4), (6, 0).
        SetPointsXY({p0, {p0.X, c.Y}, c, {c.X, p0.Y}});
        // The exit edge must be set before CheckSize, which reports an outline without one as too
        // small.
        DefaultFacet();
        UpdateSizeText(true);
        CheckSize();
      }
      break;
    case kdInclined:
      if (FStep == 2 && points) {
        const TPoint2 p0 = VertexXY(points, 0);
        TPoint2 f;
        // f is the foot of the cursor on the line through p0 along Direction, and the fourth
        // corner completes the rectangle. With p0 = (0, 0), Direction (0.6, 0.8) and the cursor at
        // (2, 11), f is (6, 8) and the other corner (-4, 3), so the sides are 10 and 5.
        if (Direction.Length() > 0 && ProjectPointOnSegment2(p0, p0 + Direction, c, pmLine, f))
          SetPointsXY({p0, c - (f - p0), c, f});
        else
          SetPointsXY({p0, {p0.X, c.Y}, c, {c.X, p0.Y}});
        DefaultFacet();
        UpdateSizeText(true);
        CheckSize();
      }
      break;
    case kdPolygon:
      if (points && points->GetCount() >= 2) {
        KvInUpdate(*GetCommandGraphic(), [&] { points->GetLast()->SetXYZ(c.X, c.Y, points->GetLast()->GetPoint().Z); });
        DefaultFacet();
        // Labels start at three points, but width and length are defined only for four.
        if (points->GetCount() > 2) UpdateSizeText(true);
        if (points->GetCount() == 4) CheckSize();
      }
      break;
    case kdThreePoints:
      if (FStep == 2 && points && points->GetCount() >= 2) {
        KvInUpdate(*GetCommandGraphic(), [&] { points->GetItem(1)->SetXYZ(c.X, c.Y, points->GetItem(1)->GetPoint().Z); });
        UpdateSizeText(false);
      } else if (FStep == 4 && points && points->GetCount() >= 4) {
        const TPoint2 p0 = VertexXY(points, 0);
        const TPoint2 p1 = VertexXY(points, 1);
        // If the projection fails, f stays at the cursor and the width is 0, so the outline counts
        // as too small.
        TPoint2 f = c;
        ProjectPointOnSegment2(p0, p1, c, pmLine, f);
        FFootPoint = f;
        const double w = (c - f).Length();
        TPoint2 n = SegmentNormal2(p0, p1, true);
        // The normal is turned to the cursor's side, so the plot can be pulled out either way.
        // With a base line from (0, 0) to (10, 0) and the cursor at (7, -3), the width is 3 and
        // the new corners are (10, -3) and (0, -3).
        if ((c - f).Dot(n) < 0) n = -n;
        SetPointsXY({p0, p1, p1 + n * w, p0 + n * w});
        UpdateSizeText(true);
        CheckSize();
      }
      break;
    case kdDirection:
      if (FStep == 5) FindFacetByDirection(FCentre, c);
      break;
    default:
      break;
  }
}

void T_kv_EteItCreatePlotCommand::DoKeyDown() {
  // While drawing, Escape first offers to set the direction of the last plot instead of ending the
  // command. FEsc is set after the call because the call clears it, and Key = 0 marks the key as
  // used. In direction mode the condition fails, so a second Escape goes to the base class.
  if (Key == 27 && GetPlot() && FKind >= kdOrtogonal && FKind <= kdThreePoints) {
    StartDirectionOfLastPlot();
    FEsc = true;
    Key = 0;
    return;
  }
  TEteItCustomPlotCommand::DoKeyDown();
}

void T_kv_EteItCreatePlotCommand::FillPopupMenu(QMenu* menu) {
  if (!Editor || FTemporary || !menu) return;
  QAction* top = menu->actions().isEmpty() ? nullptr : menu->actions().front();
  // The new separator becomes the insertion point, so the commands appear above the existing
  // entries in the order they are added.
  if (top) top = menu->insertSeparator(top);
  const auto add = [&](QAction* action, int kind, bool always) {
    // The current kind is left out, except for the entries marked always: they concern the drawing
    // direction and make sense while inclined plots are being drawn.
    if (!action || (!always && FKind == kind)) return;
    action->setData(kind);
    if (top)
      menu->insertAction(top, action);
    else
      menu->addAction(action);
  };
  add(Editor->ActAddOrtogonalPlot, kdOrtogonal, false);
  add(Editor->ActAddOrtogonalAnglePlot, kdInclined, false);
  add(Editor->ActSetDirectionAndAddOrtogonalPlot, kdInclined, true);
  add(Editor->ActSetAngleAndAddOrtogonalPlot, kdInclined, true);
  add(Editor->ActAddPolygonPlot, kdPolygon, false);
  add(Editor->ActAddPlotByThreePoints, kdThreePoints, false);
  T_kv_Plot* plot = GetPlot();
  if (!plot || FKind == kdDirection) return;
  menu->addSeparator();
  auto* item = new QAction(QStringLiteral("Задать направление движения в участке ") + plot->GetName(), menu);
  if (Editor->ActSetPlotOutputFacet) item->setIcon(Editor->ActSetPlotOutputFacet->icon());
  // the menu may outlive the command: it is reached through its preview graphic
  TkvWeakRef<TkvGraphicObject> self(GetCommandGraphic());
  QObject::connect(item, &QAction::triggered, [self] {
    // If the command and its graphic are gone, the reference gives null and the click on the menu
    // does nothing.
    auto* graphic = dynamic_cast<TKvCommandGraphic*>(self.Get());
    if (auto* command = graphic ? dynamic_cast<T_kv_EteItCreatePlotCommand*>(graphic->GetCommand()) : nullptr)
      command->StartDirectionOfLastPlot();
  });
  menu->addAction(item);
}

// ---- drawing

void T_kv_EteItCreatePlotCommand::DrawPreview(TkvScene* scene) {
  const TPoint2 cursor = CursorPoint2();
  if (FKind == kdInclined) {
    if (FStep == 7) {
      DrawGuide(scene, cursor, cursor - FFirstDirectionPoint);
      scene->SetPenColorOpaque(0xFF0000);
      scene->SetLineStipple(0xFFFF, 1);
      scene->SetLineWidth(2);
      scene->DrawLine2D(TPoint3(cursor), TPoint3(FFirstDirectionPoint));
    } else if (FStep == 1) {
      DrawGuide(scene, cursor, Direction);
    }
    if (FGuide) DrawGuide(scene, FGuidePoint, Direction);
  }
  // While an exit is being chosen, only the exit edge and the direction are drawn; otherwise the
  // outline is.
  if (FStep == 5) {
    DrawFacet(scene);
    DrawDirection(scene, FCentre, FDirectionPoint);
  } else if (GetPointCount() >= 2) {
    TkvPoints* points = GetPoints();
    const TPointList list = points->ToPointList();
    if (points->GetCount() >= 3) {
      scene->SetBlending(true);
      // The fill shows during the drag whether the outline would be accepted. Blending is on for
      // the fill alone, so lines stay opaque.
      scene->SetBrushColorAlpha(FTooSmall ? 0x0000FF : 0x00FF00, 30);
      scene->FillPointList(list);
      scene->SetBlending(false);
    }
    // Shows how the width is measured: from the base line to the foot, then across to the cursor.
    if (FKind == kdThreePoints && FStep == 4 && points->GetCount() >= 2) {
      scene->SetPenColorOpaque(0x0000FF);
      scene->SetLineWidth(1);
      scene->SetLineStipple(0x3333, 1);
      scene->DrawLine2D(points->GetItem(1)->GetPoint(), TPoint3(FFootPoint));
      scene->DrawLine2D(TPoint3(FFootPoint), TPoint3(cursor));
    }
    scene->SetPenColorOpaque(0x000000);
    scene->SetLineWidth(1);
    scene->SetLineStipple(0x3333, 1);
    // Two points are drawn as an open line; from three on the outline is closed.
    scene->DrawPointList(list, points->GetCount() > 2);
    DrawFacet(scene);
  }
  scene->SetLineStipple(0xFFFF, 1);
  scene->SetLineWidth(1);
  if (TkvSizeText* label = GetSizeText(); label && FStep != 5) label->Draw(scene);
}

// ---- the drawing angle

bool AskDrawingAngle(TPoint2& direction) {
  double angle = 0;
  if (direction.Length() > 0 && direction != TPoint2(1, 0)) {
    // atan2 gives -180 to 180 degrees, while the dialog shows 0 to 360: the direction (0, -1)
    // gives -90 and is shown as 270. A tiny negative angle can round to 360 when shifted, and the
    // next check turns that into 0.
    angle = std::atan2(direction.Y, direction.X) * KvRadToDeg;
    if (angle < 0) angle += 360;
    if (angle >= 360) angle = 0;
  }
  // On cancel the caller's direction is left untouched.
  if (!InputQueryDouble(QStringLiteral("Рисовать участки"), QStringLiteral("Введите угол рисования участков"), angle))
    return false;
  // Rotating the unit vector along X keeps the result at length 1, whatever length the old
  // direction had.
  TPoint3 v(1, 0, 0);
  v.RotateXY(angle);
  direction = TPoint2(v.X, v.Y);
  return true;
}
