// The link commands of the plot-map editor: links plot after plot (plainly or through
// doorways), links removed, a plot's editor opened, and plots picked for an operation.

#include "models/evacuation/mapedit/kv_eteitcommands.h"

#include "graphics/engine/kv_gupdate.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_scene.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "models/evacuation/mapedit/kv_fr_plotsmapedit.h"
#include "models/evacuation/mapedit/kv_plotnetworkundo.h"
#include "models/evacuation/plots/kv_plotgraphics.h"
#include "ui/kv_msgbox.h"

#include <QApplication>

namespace kv_eteitcommands_link_impl {

const QString PromptChoose = QStringLiteral("Выберите участок");
const QString PromptNext = QStringLiteral("Выберите следующий участок");

// Accepts null and a plot without an outline, so callers can pass GetPlot() unchecked.
void SelectOutline(T_kv_Plot* plot, bool on) {
  if (TEtePolyLine* outline = plot ? plot->GetGraphic() : nullptr) outline->SetSelected(on);
}

// The outgoing link of `from` that ends (through a doorway or not) at `to`.
TkvPlotLink* OutgoingTo(T_kv_Plot* from, T_kv_Plot* to) {
  for (TkvPlotLink* link : from->OutputLinks())
    if (!link->IsDestroyedOrDeleted() && link->GetTargetPlot() == to) return link;
  return nullptr;
}

}  // namespace kv_eteitcommands_link_impl

using namespace kv_eteitcommands_link_impl;

// ---------------------------------------------------------------- T_kv_EteItLinkCommand

T_kv_EteItLinkCommand::T_kv_EteItLinkCommand(TkvSceneWindow* window) : TEteItCustomPlotCommand(window) {
  GetCommandGraphic();
  UpdatePrompt();
}

T_kv_EteItLinkCommand::~T_kv_EteItLinkCommand() {
  // A plot deleted meanwhile reads null here, so only a living one is deselected.
  if (T_kv_EteItPlot* plot = FPlot.GetEteIt()) plot->SetSelected(false);
}

void T_kv_EteItLinkCommand::UpdatePrompt() {
  if (FDirectionMode)
    SetPrompt(QStringLiteral("Выберите следующий участок либо задайте направление движения в участке."));
  else
    SetPrompt(GetPlot() ? PromptNext : PromptChoose);
}

void T_kv_EteItLinkCommand::SetPlot(T_kv_Plot* plot) {
  T_kv_Plot* current = GetPlot();
  if (plot == current) return;
  SelectOutline(current, false);
  FPlot = plot;
  // Read back through the reference, because a deleted plot or one without an outline is not held;
  // the code below must see what was really kept.
  plot = GetPlot();
  if (plot) {
    SelectOutline(plot, true);
    // Start from the plot's present exit edge, as indexes only; FReference, the plot's centre, is
    // where the direction ray begins.
    FFacet = TOutputFacet::IndexesOf(plot->OutputFacet());
    FReference = TPoint2(plot->GetCenter().X, plot->GetCenter().Y);
  }
  FDirectionMode = false;
  UpdatePrompt();
}

bool T_kv_EteItLinkCommand::CanLink(T_kv_Plot* from, T_kv_Plot* to, TkvPlotLink** link) {
  // Cleared first, so a refusal never leaves the caller with an old link.
  if (link) *link = nullptr;
  // With A leading to B and B to C, linking C to A is refused, since A is upstream of C.
  if (!from || !to || from == to || kv_eteit::IsUpstream(from, to)) return false;
  if (link) *link = OutgoingTo(from, to);
  return true;
}

// A click on another plot links the current one to it and makes it current; a click on the current
// plot or on empty map ends the command. Clicking A, B, C and then empty map gives A to B and B to
// C, and the last click, in direction mode, sets the exit edge of C.
void T_kv_EteItLinkCommand::MouseDown() {
  if (Button != mbLeft) return;
  CheckEditor();
  T_kv_Plot* clicked = PlotAt(MousePos, false);
  T_kv_Plot* current = GetPlot();
  if (clicked && clicked != current) {
    if (current) {
      // A refused link leaves the current plot as it was, and the command goes on waiting.
      if (!CanLink(current, clicked)) return;
      T_kv_EteIt_Map* map = GetMap();
      // the links replaced and the one made are one undo step
      KvRecordPlotNetworkChange(map->GetHistory(), dynamic_cast<T_kv_EteItPlotTable*>(map->GetPlotTable()), [&] {
        KvInUpdate(*current, [&] {
          current->DeleteLinks(false, true, false);
          // the doorway the removal left as an exit now leads to the new plot
          if (TkvPlotLink* exit = current->GetExitLink())
            exit->SetEnds(current, clicked, true);
          else
            current->LinkTo(clicked, false, 0);
        });
      });
      // Set only once a link is made: MouseMove offers the direction mode from then on, not after
      // the first plot is merely chosen.
      FLinked = true;
    }
    SetPlot(clicked);
    return;
  }
  // Reached only for a click on the current plot or outside any; the exit edge last found by
  // MouseMove is what gets applied.
  if (FDirectionMode && current) ApplyDirection(current);
  Delete();
}

void T_kv_EteItLinkCommand::MouseMove() {
  TEteItCustomPlotCommand::MouseMove();
  T_kv_Plot* current = GetPlot();
  if (FLinked) {
    T_kv_Plot* over = PlotAt(MousePos, false);
    // Over another plot the mode goes off, because a click there would link; over the current plot
    // or empty map it goes on, because a click there sets the direction.
    const bool mode = current && (!over || over == current);
    if (mode != FDirectionMode) {
      FDirectionMode = mode;
      UpdatePrompt();
    }
    if (FDirectionMode) FindFacetByDirection(FReference, CursorPoint2());
  }
  GetCommandGraphic()->Invalidate();
}

void T_kv_EteItLinkCommand::DrawPreview(TkvScene* scene) {
  if (!FDirectionMode || !GetPlot()) return;
  DrawFacet(scene);
  DrawDirection(scene, FReference, FDirectionPoint);
}

// The base class searches and draws edges on these points, so FFacet indexes the plot's own
// outline and can be handed to it unchanged by ApplyDirection.
TkvPoints* T_kv_EteItLinkCommand::GetPoints() {
  T_kv_Plot* plot = GetPlot();
  return plot ? plot->GetPoints() : nullptr;
}

// ---------------------------------------------------------------- T_kv_EteItSetLinkAcrossEmbrasure

T_kv_EteItSetLinkAcrossEmbrasure::T_kv_EteItSetLinkAcrossEmbrasure(TkvSceneWindow* window)
    : TEteItCustomCommand(window) {
  UpdatePrompt();
}

void T_kv_EteItSetLinkAcrossEmbrasure::UpdatePrompt() {
  SetPrompt(QStringLiteral("Разделение потоков") + QStringLiteral("\r\n") + (GetPlot() ? PromptNext : PromptChoose));
}

void T_kv_EteItSetLinkAcrossEmbrasure::SetPlot(T_kv_Plot* plot) {
  T_kv_Plot* current = GetPlot();
  if (plot == current) return;
  SelectOutline(current, false);
  FPlot = plot;
  SelectOutline(GetPlot(), true);
  UpdatePrompt();
}

// Judges only the direct link from the current plot; loops are left to MouseDown. If A has no link
// to B the result is 1, with a plain link 2, and with one through a doorway 0.
int T_kv_EteItSetLinkAcrossEmbrasure::CheckLink(T_kv_Plot* plot, TkvPlotLink*& link) const {
  link = nullptr;
  T_kv_Plot* current = GetPlot();
  if (!current || !plot || plot == current) return 0;
  if (!current->OutputLinks().empty())
    if (TkvPlotLink* existing = OutgoingTo(current, plot)) {
      if (existing->IsThroughDoorway()) return 0;
      link = existing;
      return 2;
    }
  return 1;
}

void T_kv_EteItSetLinkAcrossEmbrasure::Beep() { QApplication::beep(); }

void T_kv_EteItSetLinkAcrossEmbrasure::MouseDown() {
  if (Button != mbLeft) return;
  CheckEditor();
  T_kv_Plot* clicked = PlotAt(MousePos, false);
  T_kv_Plot* current = GetPlot();
  // A click on empty map or on the current plot changes nothing and, unlike in
  // T_kv_EteItLinkCommand, does not end the command.
  if (!clicked || clicked == current) return;
  if (current) {
    TkvPlotLink* link = nullptr;
    const int kind = CheckLink(clicked, link);
    // Kind 0 here means the doorway link already exists, so there is nothing to refuse and the
    // command just steps on to the clicked plot. A loop beeps and keeps the current plot.
    if (kind != 0 && kv_eteit::IsUpstream(current, clicked)) {
      Beep();
      return;
    }
    if (kind == 1) {
      // No DeleteLinks call comes first, unlike in T_kv_EteItLinkCommand: this command adds a
      // branch to split the flow instead of replacing the way out.
      current->LinkTo(clicked, true, DoorwayWidth);
    } else if (kind == 2) {
      link->SetEnds(current, clicked, true);
      // SetEnds takes no width, so the doorway gets its 0.9 separately, the same as a new link.
      if (T_kv_Plot* doorway = link->GetDoorway()) doorway->SetWidth(DoorwayWidth);
    }
  }
  SetPlot(clicked);
}

// ---------------------------------------------------------------- T_kv_EteItDeleteLinks

T_kv_EteItDeleteLinks::T_kv_EteItDeleteLinks(TkvSceneWindow* window) : TEteItCustomCommand(window) {
  SetPrompt(QStringLiteral("Удаление связей участка.\r\nВыберите участок"));
}

void T_kv_EteItDeleteLinks::MouseDown() {
  if (Button != mbLeft) return;
  CheckEditor();
  T_kv_Plot* plot = PlotAt(MousePos, false);
  if (!plot) return;
  // Asked at most once in the command's life, at the first locked plot; the answer then serves all
  // later clicks. Until then FUnlock is -1 and DeleteLinks gets false.
  if (plot->GetDirectionLocked() && FUnlock < 0)
    FUnlock = AskYesNo(KvApplicationTitle(),
                       QStringLiteral("Разрешить автоматически изменять направление движение по выбранным участкам?"))
                  ? 1
                  : 0;
  plot->DeleteLinks(true, true, FUnlock == 1);
}

// ---------------------------------------------------------------- T_kv_EteItShowPlotPropertysCommand

T_kv_EteItShowPlotPropertysCommand::T_kv_EteItShowPlotPropertysCommand(TkvSceneWindow* window, Tfr_kv_MapView* frame)
    : TEteItCustomPlotCommand(window), FFrame(frame) {
  SetPrompt(PromptChoose);
}

void T_kv_EteItShowPlotPropertysCommand::DoMouseDown(TkvSceneWindow*, TMouseButton button, TShiftState,
                                                     const QPoint& windowPoint, const TPoint3&) {
  // The command is not ended by a click, so one plot after another can be opened.
  if (button != mbLeft || !FFrame) return;
  if (T_kv_EteItPlot* plot = PlotAt(windowPoint, false))
    // after the click's event: the dialog does not run inside the scene window's input
    FFrame->PostEditObject(plot->GetGraphic(), FFrame->GetReadOnly());
}

// ---------------------------------------------------------------- TEteItSelectPlotAndExecuteCommand

TEteItSelectPlotAndExecuteCommand::TEteItSelectPlotAndExecuteCommand(TkvSceneWindow* window, bool many,
                                                                     TOperation operation)
    : TEteItCustomPlotCommand(window), FOperation(std::move(operation)), FMany(many) {
  SetPrompt(many ? PromptChoose + QStringLiteral("\r\nНажмите Ввод (Enter) для завершения.") : PromptChoose);
}

TEteItSelectPlotAndExecuteCommand::~TEteItSelectPlotAndExecuteCommand() = default;

std::vector<T_kv_EteItPlot*> TEteItSelectPlotAndExecuteCommand::GetPlots() const {
  std::vector<T_kv_EteItPlot*> plots;
  for (const TkvEteItPlotRef& ref : FPlots)
    if (T_kv_EteItPlot* plot = ref.GetEteIt()) plots.push_back(plot);
  return plots;
}

void TEteItSelectPlotAndExecuteCommand::Execute() {
  // The living plots are gathered before the update bracket opens, so with none left neither the
  // bracket nor the operation runs.
  const std::vector<T_kv_EteItPlot*> plots = GetPlots();
  if (plots.empty() || !FOperation) return;
  T_kv_EteIt_Map* map = Editor ? Editor->GetMap() : nullptr;
  KvInUpdateIf(map, [&] { FOperation(plots); });
}

void TEteItSelectPlotAndExecuteCommand::MouseDown() {
  T_kv_EteItPlot* plot = PlotAt(MousePos, true);
  if (!plot) return;
  SelectOutline(plot, true);
  FPlots.emplace_back(plot);
  // With many allowed, clicks only collect plots and Enter runs the operation; otherwise the first
  // plot runs it and ends the command.
  if (FMany) return;
  Execute();
  Delete();
}

void TEteItSelectPlotAndExecuteCommand::DoKeyDown() {
  TEteItCustomPlotCommand::DoKeyDown();
  // The base handler runs first and may already have ended the command, in which case Enter must
  // not run the operation. Enter with no plots picked simply ends it, as Execute then does
  // nothing.
  if (GetDeleted() || Key != 13) return;
  Execute();
  Delete();
}
