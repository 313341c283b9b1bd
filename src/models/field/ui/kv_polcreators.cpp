/*
 * Turns a finished outline into a stored object of the plan. CreateObject carries the shared path:
 * it opens an undo block, adds a row, lets the concrete creator fill it, runs the row's dialog in
 * an inner block, and then either attaches the graphic and commits or discards both records and
 * row. The concrete creators supply the table, layer, caption and dialog, the outline limits, and
 * the starting values. Those values live in the drawing's last-edit values, which link one
 * creation to the next: rooms and openings write their confirmed height back there.
 */
#include "models/field/ui/kv_polcreators.h"

#include "core/kv_history.h"
#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polobstacles.h"
#include "models/field/drawing/kv_polrooms.h"
#include "models/field/drawing/kv_polsensors.h"
#include "models/field/drawing/kv_polventilation.h"
#include "models/field/graphic/kv_polmapsettings.h"
#include "models/field/primitives/kv_polconsts.h"
#include "models/field/ui/kv_fr_polobjedit.h"
#include "models/field/ui/kv_fr_polobjembrasure.h"
#include "models/field/ui/kv_fr_polobjplot.h"
#include "models/field/ui/kv_fr_polobjvent.h"
#include "ui/kv_f_objectedit.h"

// ---------------------------------------------------------------- TkvPolNewObjectStep

TkvPolNewObjectStep::TkvPolNewObjectStep(TkvEditHistory* history) : FHistory(history) {
  // FBlock stays null when the history does not record, and that null is what turns Commit and
  // Drop into no-ops.
  if (KvHistoryRecords(history)) FBlock = history->BeginBlock();
}

TkvPolNewObjectStep::~TkvPolNewObjectStep() {
  // The destructor may run while another exception unwinds, when a second one would end the
  // program, so a failing cancel is swallowed here.
  try {
    Drop();
  } catch (...) {
  }
}

void TkvPolNewObjectStep::Commit() {
  // FBlock is emptied before the block is ended, so a block is closed only once: the Drop in the
  // destructor finds null after a Commit or an earlier Drop.
  if (TkvHistoryBlock* block = std::exchange(FBlock, nullptr)) FHistory->EndBlock(block, true);
}

void TkvPolNewObjectStep::Drop() {
  // Not undone: the caller deletes the new row itself, out of the history.
  if (TkvHistoryBlock* block = std::exchange(FBlock, nullptr)) FHistory->CancelBlock(block, false);
}

// ---------------------------------------------------------------- helpers

bool KvPolEditNewItem(TkvPolMap* drawing, TkvPolDBGItem* item, const QString& caption, const QMetaObject* frameClass) {
  TkvPolMapTable* table = item ? item->GetPolTable() : nullptr;
  // The history of the item's own table comes first; the drawing's serves when there is no item,
  // no table or no history on the table.
  TkvEditHistory* history = table ? table->GetHistory() : nullptr;
  if (!history && drawing) history = drawing->GetHistory();
  TkvHistoryBlock* block = KvHistoryRecords(history) ? history->BeginBlock() : nullptr;
  bool confirmed = false;
  try {
    confirmed = ShowObjectEditForm(caption, frameClass, TkvEditObject(item), false);
  } catch (...) {
    // True undoes what the dialog recorded, unlike the false in TkvPolNewObjectStep::Drop, because
    // the item may outlive a cancel: an existing fire plane is edited through here too.
    if (block) history->CancelBlock(block, true);
    throw;
  }
  if (block) {
    if (confirmed)
      history->EndBlock(block, true);
    else
      history->CancelBlock(block, true);
  }
  return confirmed;
}

void KvPolShowObjectKind(TkvPolMap* drawing, int32_t kind) {
  // The cast gives null for settings of another type as well as for missing ones, and the call
  // then does nothing.
  auto* settings = drawing ? dynamic_cast<TkvPolMapSettings*>(drawing->GetSettings()) : nullptr;
  if (settings) settings->ObjectKinds().Include(kind, true);
}

void KvPolDropNewItem(TkvPolDBGItem* item) {
  // The row is deleted only while it still sits in its table's own collection. The pointer is read
  // here, so the item must not have been freed before the call.
  TkvPolMapTable* table = item ? item->GetPolTable() : nullptr;
  if (table && item->Collection() == table->Items())
    table->DeleteItemEx(item, TkvTable::dmFree, true, TkvTable::cmNoAsk);
}

namespace kv_polcreators_impl {

// Rooms and removed volumes read this height and write it back; ventilation and vertical obstacles
// only read it.
double LastRoomHeight(TkvPolMap* drawing) { return drawing->GetLastEdit().Values.DefRoomHeight.Value(); }

// Sets every creator up as a closed outline. A kind that can be vertical changes Closed and
// MinPoints later through SetVertical, so this must not run after that call.
void SetLook(TkvPolObjectCreator* creator, int minPoints, int maxPoints, quint32 pen, quint32 brush, quint8 alpha) {
  creator->Closed = true;
  creator->MinPoints = minPoints;
  creator->MaxPoints = maxPoints;
  creator->PenColor = pen;
  creator->BrushColor = brush;
  creator->BrushAlpha = alpha;
}

}  // namespace kv_polcreators_impl

// ---------------------------------------------------------------- TkvPolTableObjectCreator

void TkvPolTableObjectCreator::CreateObject(TkvPolCustomAddObjectCommand* command) {
  // Comes first because the table lookup below uses the drawing without testing it.
  command->CheckDrawing();
  TkvPolMap* drawing = command->GetDrawing();
  TkvPolMapTable* table = FKind.Table(drawing);
  TkvPolNewObjectStep step(table->GetHistory());
  auto* item = dynamic_cast<TkvPolDBGItem*>(table->AddItem(false));
  if (!item) return;
  bool confirmed = false;
  try {
    // The row is filled before the dialog opens, so the dialog starts from the drawn outline and
    // the remembered values. The graphic gets its layer only after OK.
    Prepare(drawing, item, command->OutlinePoints());
    confirmed = KvPolEditNewItem(drawing, item, QString::fromUtf8(FKind.Caption), FKind.Frame);
    if (confirmed) {
      // These steps stay inside the try: if attaching the graphic or Confirmed throws, the row is
      // removed just as on cancel.
      KvPolShowObjectKind(drawing, FKind.Flag);
      item->SetGraphicParent(FKind.Layer(drawing));
      item->AttachGraphic();
      Confirmed(drawing, item);
    }
  } catch (...) {
    // The records go first and the row second, so the history is not left with records of a freed
    // row.
    step.Drop();
    KvPolDropNewItem(item);
    throw;
  }
  if (!confirmed) {
    step.Drop();
    KvPolDropNewItem(item);
    return;
  }
  // Committed before the floor check, which stands outside the try: if the check throws, the
  // confirmed object and its undo step both stay.
  step.Commit();
  command->CheckFloorOfObject(item->GetGraphic());
}

// ---------------------------------------------------------------- rooms and removed volumes

TkvPolRoomCreator::TkvPolRoomCreator()
    : TkvPolTableObjectCreator({[](TkvPolMap* d) -> TkvPolMapTable* { return d->GetRooms(); },
                                [](TkvPolMap* d) { return d->GetRoomsLayer(); }, pkfRoom, "Добавление помещения",
                                &TFr_kv_PolVolumeEdit::staticMetaObject}) {
  kv_polcreators_impl::SetLook(this, 3, 0, 23230, 33023, 100);
}

void TkvPolRoomCreator::Prepare(TkvPolMap* drawing, TkvPolDBGItem* item, const std::vector<TPoint3>& points) {
  // The casts to TkvPolVolume here and in Confirmed are unchecked. They rely on the rooms and
  // removed volumes tables producing volumes, since CreateObject tests only for TkvPolDBGItem.
  item->SetOutline(points, 1);
  static_cast<TkvPolVolume*>(item)->SetHeight(kv_polcreators_impl::LastRoomHeight(drawing));
}

void TkvPolRoomCreator::Confirmed(TkvPolMap* drawing, TkvPolDBGItem* item) {
  // A room confirmed at 3.2 makes the next room, removed volume or vertical obstacle start at 3.2,
  // and puts the next horizontal ventilation at level 3.2.
  drawing->GetLastEdit().Values.DefRoomHeight = static_cast<TkvPolVolume*>(item)->GetHeight();
}

TkvPolRemovedVolumeCreator::TkvPolRemovedVolumeCreator()
    : TkvPolRoomCreator(TKind{[](TkvPolMap* d) -> TkvPolMapTable* { return d->GetRemovedVolumes(); },
                              [](TkvPolMap* d) { return d->GetRemovedVolumesLayer(); }, pkfRemVolume,
                              "Добавление удаляемого объёма", &TFr_kv_PolVolumeEdit::staticMetaObject}) {
  kv_polcreators_impl::SetLook(this, 3, 0, 0x008000, 0x008000, 20);
}

// ---------------------------------------------------------------- openings

TkvPolEmbrasureCreator::TkvPolEmbrasureCreator()
    : TkvPolTableObjectCreator({[](TkvPolMap* d) -> TkvPolMapTable* { return d->GetOpenings(); },
                                [](TkvPolMap* d) { return d->GetOpeningsLayer(); }, pkfEmbrasure, "Добавление проёма",
                                &TFr_kv_PolEmbrasureEdit::staticMetaObject}) {
  kv_polcreators_impl::SetLook(this, 3, 0, 255, 255, 50);
}

void TkvPolEmbrasureCreator::Prepare(TkvPolMap* drawing, TkvPolDBGItem* item, const std::vector<TPoint3>& points) {
  item->SetOutline(points, 1);
  // Openings remember their height apart from rooms, so confirming a low opening leaves the next
  // room's height alone.
  static_cast<TkvPolVolume*>(item)->SetHeight(drawing->GetLastEdit().Values.DefEmbrasureHeight.Value());
}

void TkvPolEmbrasureCreator::Confirmed(TkvPolMap* drawing, TkvPolDBGItem* item) {
  drawing->GetLastEdit().Values.DefEmbrasureHeight = static_cast<TkvPolVolume*>(item)->GetHeight();
}

// ---------------------------------------------------------------- measurement sections

TkvPolPlotCreator::TkvPolPlotCreator()
    : TkvPolTableObjectCreator({[](TkvPolMap* d) -> TkvPolMapTable* { return d->GetPlots(); },
                                [](TkvPolMap* d) { return d->GetPlotsLayer(); }, pkfPlot, "Добавление участка замера",
                                &TFr_kv_PolPlotEdit::staticMetaObject}) {
  kv_polcreators_impl::SetLook(this, 4, 4, 0xFF0000, 0xFF0000, 50);
}

void TkvPolPlotCreator::Prepare(TkvPolMap* drawing, TkvPolDBGItem* item, const std::vector<TPoint3>& points) {
  // The level is added to the outline's own Z: points at Z 3.0 with a level of 1.5 end up at 4.5.
  // The points arrive const, so a copy is raised.
  const double level = drawing->GetLastEdit().Values.DefPlotLevel.Value();
  std::vector<TPoint3> raised = points;
  for (TPoint3& p : raised) p.Z += level;
  item->SetOutline(raised, 1);
}

// ---------------------------------------------------------------- vertical kinds

void TkvPolVerticalObjectCreator::SetVertical(bool vertical) {
  // Call this after construction, since the derived constructors set a closed outline of three
  // points through SetLook. Two points are enough for a vertical object because one segment
  // already gives its line; MaxPoints is left as it was.
  FVertical = vertical;
  Closed = !vertical;
  MinPoints = vertical ? 2 : 3;
}

TkvPolVentilationCreator::TkvPolVentilationCreator()
    : TkvPolVerticalObjectCreator({[](TkvPolMap* d) -> TkvPolMapTable* { return d->GetVentilation(); },
                                   [](TkvPolMap* d) { return d->GetVentilationLayer(); }, pkfVentilation,
                                   "Добавление вентиляции", &TFr_kv_PolVentilationEdit::staticMetaObject}) {
  kv_polcreators_impl::SetLook(this, 3, 0, 65280, 65280, 50);
}

void TkvPolVentilationCreator::Prepare(TkvPolMap* drawing, TkvPolDBGItem* item,
                                       const std::vector<TPoint3>& points) {
  auto* ventilation = static_cast<TkvPolVentilation*>(item);
  ventilation->SetVertical(GetVertical());
  item->SetOutline(points, 1);
  const double ceiling = kv_polcreators_impl::LastRoomHeight(drawing);
  // A vertical ventilation is lowered by its own height so that level plus height meets the
  // ceiling: with a ceiling of 3.0 and a height of 0.5 it starts at 2.5, while a horizontal one
  // lies at 3.0.
  item->SetLevelAboveFloor(GetVertical() ? ceiling - ventilation->GetVerticalHeight() : ceiling);
}

TkvPolWallCreator::TkvPolWallCreator()
    : TkvPolVerticalObjectCreator({[](TkvPolMap* d) -> TkvPolMapTable* { return d->GetWalls(); },
                                   [](TkvPolMap* d) { return d->GetWallsLayer(); }, pkfWall, "Добавление преграду",
                                   &TFr_kv_PolWallEdit::staticMetaObject}) {
  kv_polcreators_impl::SetLook(this, 3, 0, 0, 12632256, 50);
}

void TkvPolWallCreator::Prepare(TkvPolMap* drawing, TkvPolDBGItem* item, const std::vector<TPoint3>& points) {
  auto* wall = static_cast<TkvPolWall*>(item);
  wall->SetVertical(GetVertical());
  // Only a vertical obstacle takes the last room height; a horizontal one keeps the height its new
  // row came with.
  if (GetVertical()) wall->SetHeight(kv_polcreators_impl::LastRoomHeight(drawing));
  item->SetOutline(points, 1);
}
