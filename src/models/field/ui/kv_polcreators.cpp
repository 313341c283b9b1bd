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
  if (KvHistoryRecords(history)) FBlock = history->BeginBlock();
}

TkvPolNewObjectStep::~TkvPolNewObjectStep() {
  try {
    Drop();
  } catch (...) {
  }
}

void TkvPolNewObjectStep::Commit() {
  if (TkvHistoryBlock* block = std::exchange(FBlock, nullptr)) FHistory->EndBlock(block, true);
}

void TkvPolNewObjectStep::Drop() {
  // Not undone: the caller deletes the new row itself, out of the history.
  if (TkvHistoryBlock* block = std::exchange(FBlock, nullptr)) FHistory->CancelBlock(block, false);
}

// ---------------------------------------------------------------- helpers

bool KvPolEditNewItem(TkvPolMap* drawing, TkvPolDBGItem* item, const QString& caption, const QMetaObject* frameClass) {
  TkvPolMapTable* table = item ? item->GetPolTable() : nullptr;
  TkvEditHistory* history = table ? table->GetHistory() : nullptr;
  if (!history && drawing) history = drawing->GetHistory();
  TkvHistoryBlock* block = KvHistoryRecords(history) ? history->BeginBlock() : nullptr;
  bool confirmed = false;
  try {
    confirmed = ShowObjectEditForm(caption, frameClass, TkvEditObject(item), false);
  } catch (...) {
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
  auto* settings = drawing ? dynamic_cast<TkvPolMapSettings*>(drawing->GetSettings()) : nullptr;
  if (settings) settings->ObjectKinds().Include(kind, true);
}

void KvPolDropNewItem(TkvPolDBGItem* item) {
  TkvPolMapTable* table = item ? item->GetPolTable() : nullptr;
  if (table && item->Collection() == table->Items())
    table->DeleteItemEx(item, TkvTable::dmFree, true, TkvTable::cmNoAsk);
}

namespace kv_polcreators_impl {

double LastRoomHeight(TkvPolMap* drawing) { return drawing->GetLastEdit().Values.DefRoomHeight.Value(); }

}  // namespace kv_polcreators_impl

// ---------------------------------------------------------------- TkvPolTableObjectCreator

void TkvPolTableObjectCreator::CreateObject(TkvPolCustomAddObjectCommand* command) {
  command->CheckDrawing();
  TkvPolMap* drawing = command->GetDrawing();
  TkvPolMapTable* table = Table(drawing);
  TkvPolNewObjectStep step(table->GetHistory());
  auto* item = dynamic_cast<TkvPolDBGItem*>(table->AddItem(false));
  if (!item) return;
  bool confirmed = false;
  try {
    Prepare(drawing, item, command->OutlinePoints());
    confirmed = KvPolEditNewItem(drawing, item, Caption(), Frame());
    if (confirmed) {
      KvPolShowObjectKind(drawing, Kind());
      item->SetGraphicParent(Layer(drawing));
      item->AttachGraphic();
      Confirmed(drawing, item);
    }
  } catch (...) {
    step.Drop();
    KvPolDropNewItem(item);
    throw;
  }
  if (!confirmed) {
    step.Drop();
    KvPolDropNewItem(item);
    return;
  }
  step.Commit();
  command->CheckFloorOfObject(item->GetGraphic());
}

// ---------------------------------------------------------------- rooms

TkvPolRoomCreator::TkvPolRoomCreator() {
  Closed = true;
  MinPoints = 3;
  MaxPoints = 0;
  PenColor = 23230;
  BrushColor = 33023;
  BrushAlpha = 100;
}

TkvPolMapTable* TkvPolRoomCreator::Table(TkvPolMap* drawing) const { return drawing->GetRooms(); }
TkvPolMapLayer* TkvPolRoomCreator::Layer(TkvPolMap* drawing) const { return drawing->GetRoomsLayer(); }
int32_t TkvPolRoomCreator::Kind() const { return pkfRoom; }
QString TkvPolRoomCreator::Caption() const { return QStringLiteral("Добавление помещения"); }
const QMetaObject* TkvPolRoomCreator::Frame() const { return &TFr_kv_PolVolumeEdit::staticMetaObject; }

void TkvPolRoomCreator::Prepare(TkvPolMap* drawing, TkvPolDBGItem* item, const std::vector<TPoint3>& points) {
  item->SetOutline(points, 1);
  static_cast<TkvPolVolume*>(item)->SetHeight(kv_polcreators_impl::LastRoomHeight(drawing));
}

void TkvPolRoomCreator::Confirmed(TkvPolMap* drawing, TkvPolDBGItem* item) {
  drawing->GetLastEdit().Values.DefRoomHeight = static_cast<TkvPolVolume*>(item)->GetHeight();
}

// ---------------------------------------------------------------- openings

TkvPolEmbrasureCreator::TkvPolEmbrasureCreator() {
  Closed = true;
  MinPoints = 3;
  MaxPoints = 0;
  PenColor = 255;
  BrushColor = 255;
  BrushAlpha = 50;
}

TkvPolMapTable* TkvPolEmbrasureCreator::Table(TkvPolMap* drawing) const { return drawing->GetOpenings(); }
TkvPolMapLayer* TkvPolEmbrasureCreator::Layer(TkvPolMap* drawing) const { return drawing->GetOpeningsLayer(); }
int32_t TkvPolEmbrasureCreator::Kind() const { return pkfEmbrasure; }
QString TkvPolEmbrasureCreator::Caption() const { return QStringLiteral("Добавление проёма"); }
const QMetaObject* TkvPolEmbrasureCreator::Frame() const {
  return &TFr_kv_PolEmbrasureEdit::staticMetaObject;
}

void TkvPolEmbrasureCreator::Prepare(TkvPolMap* drawing, TkvPolDBGItem* item, const std::vector<TPoint3>& points) {
  item->SetOutline(points, 1);
  static_cast<TkvPolVolume*>(item)->SetHeight(drawing->GetLastEdit().Values.DefEmbrasureHeight.Value());
}

void TkvPolEmbrasureCreator::Confirmed(TkvPolMap* drawing, TkvPolDBGItem* item) {
  drawing->GetLastEdit().Values.DefEmbrasureHeight = static_cast<TkvPolVolume*>(item)->GetHeight();
}

// ---------------------------------------------------------------- removed volumes

TkvPolRemovedVolumeCreator::TkvPolRemovedVolumeCreator() {
  Closed = true;
  MinPoints = 3;
  MaxPoints = 0;
  PenColor = 0x008000;
  BrushColor = 0x008000;
  BrushAlpha = 20;
}

TkvPolMapTable* TkvPolRemovedVolumeCreator::Table(TkvPolMap* drawing) const { return drawing->GetRemovedVolumes(); }
TkvPolMapLayer* TkvPolRemovedVolumeCreator::Layer(TkvPolMap* drawing) const {
  return drawing->GetRemovedVolumesLayer();
}
int32_t TkvPolRemovedVolumeCreator::Kind() const { return pkfRemVolume; }
QString TkvPolRemovedVolumeCreator::Caption() const { return QStringLiteral("Добавление удаляемого объёма"); }
const QMetaObject* TkvPolRemovedVolumeCreator::Frame() const { return &TFr_kv_PolVolumeEdit::staticMetaObject; }

void TkvPolRemovedVolumeCreator::Prepare(TkvPolMap* drawing, TkvPolDBGItem* item,
                                         const std::vector<TPoint3>& points) {
  item->SetOutline(points, 1);
  static_cast<TkvPolVolume*>(item)->SetHeight(kv_polcreators_impl::LastRoomHeight(drawing));
}

void TkvPolRemovedVolumeCreator::Confirmed(TkvPolMap* drawing, TkvPolDBGItem* item) {
  drawing->GetLastEdit().Values.DefRoomHeight = static_cast<TkvPolVolume*>(item)->GetHeight();
}

// ---------------------------------------------------------------- measurement sections

TkvPolPlotCreator::TkvPolPlotCreator() {
  Closed = true;
  MinPoints = 4;
  MaxPoints = 4;
  PenColor = 0xFF0000;
  BrushColor = 0xFF0000;
  BrushAlpha = 50;
}

TkvPolMapTable* TkvPolPlotCreator::Table(TkvPolMap* drawing) const { return drawing->GetPlots(); }
TkvPolMapLayer* TkvPolPlotCreator::Layer(TkvPolMap* drawing) const { return drawing->GetPlotsLayer(); }
int32_t TkvPolPlotCreator::Kind() const { return pkfPlot; }
QString TkvPolPlotCreator::Caption() const { return QStringLiteral("Добавление участка замера"); }
const QMetaObject* TkvPolPlotCreator::Frame() const { return &TFr_kv_PolPlotEdit::staticMetaObject; }

void TkvPolPlotCreator::Prepare(TkvPolMap* drawing, TkvPolDBGItem* item, const std::vector<TPoint3>& points) {
  const double level = drawing->GetLastEdit().Values.DefPlotLevel.Value();
  std::vector<TPoint3> raised = points;
  for (TPoint3& p : raised) p.Z += level;
  item->SetOutline(raised, 1);
}

// ---------------------------------------------------------------- ventilation

TkvPolVentilationCreator::TkvPolVentilationCreator() {
  Closed = true;
  MinPoints = 3;
  MaxPoints = 0;
  PenColor = 65280;
  BrushColor = 65280;
  BrushAlpha = 50;
}

void TkvPolVentilationCreator::SetVertical(bool vertical) {
  FVertical = vertical;
  Closed = !vertical;
  MinPoints = vertical ? 2 : 3;
}

TkvPolMapTable* TkvPolVentilationCreator::Table(TkvPolMap* drawing) const { return drawing->GetVentilation(); }
TkvPolMapLayer* TkvPolVentilationCreator::Layer(TkvPolMap* drawing) const { return drawing->GetVentilationLayer(); }
int32_t TkvPolVentilationCreator::Kind() const { return pkfVentilation; }
QString TkvPolVentilationCreator::Caption() const { return QStringLiteral("Добавление вентиляции"); }
const QMetaObject* TkvPolVentilationCreator::Frame() const {
  return &TFr_kv_PolVentilationEdit::staticMetaObject;
}

void TkvPolVentilationCreator::Prepare(TkvPolMap* drawing, TkvPolDBGItem* item,
                                       const std::vector<TPoint3>& points) {
  auto* ventilation = static_cast<TkvPolVentilation*>(item);
  ventilation->SetVertical(FVertical);
  item->SetOutline(points, 1);
  const double ceiling = kv_polcreators_impl::LastRoomHeight(drawing);
  item->SetLevelAboveFloor(FVertical ? ceiling - ventilation->GetVerticalHeight() : ceiling);
}

// ---------------------------------------------------------------- obstacles

TkvPolWallCreator::TkvPolWallCreator() {
  Closed = true;
  MinPoints = 3;
  MaxPoints = 0;
  PenColor = 0;
  BrushColor = 12632256;
  BrushAlpha = 50;
}

void TkvPolWallCreator::SetVertical(bool vertical) {
  FVertical = vertical;
  Closed = !vertical;
  MinPoints = vertical ? 2 : 3;
}

TkvPolMapTable* TkvPolWallCreator::Table(TkvPolMap* drawing) const { return drawing->GetWalls(); }
TkvPolMapLayer* TkvPolWallCreator::Layer(TkvPolMap* drawing) const { return drawing->GetWallsLayer(); }
int32_t TkvPolWallCreator::Kind() const { return pkfWall; }
QString TkvPolWallCreator::Caption() const { return QStringLiteral("Добавление преграду"); }
const QMetaObject* TkvPolWallCreator::Frame() const { return &TFr_kv_PolWallEdit::staticMetaObject; }

void TkvPolWallCreator::Prepare(TkvPolMap* drawing, TkvPolDBGItem* item, const std::vector<TPoint3>& points) {
  auto* wall = static_cast<TkvPolWall*>(item);
  wall->SetVertical(FVertical);
  if (FVertical) wall->SetHeight(kv_polcreators_impl::LastRoomHeight(drawing));
  item->SetOutline(points, 1);
}
