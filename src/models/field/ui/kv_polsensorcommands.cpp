#include "models/field/ui/kv_polsensorcommands.h"

#include "core/kv_history.h"
#include "db/kv_dbhistory.h"
#include "graphics/objects/db/kv_dbimages.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polsensors.h"
#include "models/field/primitives/kv_polconsts.h"
#include "models/field/ui/kv_polcreators.h"
#include "platform/sysutils.h"

// ---------------------------------------------------------------- TkvPolAddSensorCommand

TkvPolAddSensorCommand::TkvPolAddSensorCommand(bool heat, TkvSceneWindow* window)
    : TkvPolMapCommand(window), FHeat(heat) {}

void TkvPolAddSensorCommand::MouseDown() {
  if (Button != mbLeft) return;
  CheckDrawing();
  TkvPolMap* drawing = GetDrawing();
  // The ceiling of this floor, not of the floor last drawn on.
  drawing->GetLastEdit().SetFloor(drawing->GetCurrentFloor());
  KvPolShowObjectKind(drawing, pkfSensor);
  TPoint3 position = CursorPoint();
  position.Z += drawing->GetLastEdit().Values.DefRoomHeight.Value();
  TkvPolSensorTable* table = drawing->GetSensors();
  TkvPolNewObjectStep step(table->GetHistory());
  auto* sensor = dynamic_cast<TkvPolSensor*>(table->AddItem(false));
  if (!sensor) return;
  try {
    sensor->SetHeatSensor(FHeat);
    sensor->SetThreshold(FHeat ? 70.0 : 0.2);
    sensor->SetOutline({position}, 1);
    sensor->SetGraphicParent(drawing->GetSensorsLayer());
    sensor->AttachGraphic();
  } catch (...) {
    step.Drop();
    KvPolDropNewItem(sensor);
    throw;
  }
  step.Commit();
  Complete(true);
}

// ---------------------------------------------------------------- TkvPolAddImageCommand

TkvPolAddImageCommand::TkvPolAddImageCommand(TkvPolMap* drawing, TkvSceneWindow* window)
    : TkvCommandAddDBImage(window) {
  if (!drawing) throw Exception(QStringLiteral("Команда не связана с чертежом."));
  FDrawing = drawing;
  KvPolShowObjectKind(drawing, pkfImages);
}

TkvPolAddImageCommand::~TkvPolAddImageCommand() {
  if (TkvImage* image = GetImage()) {
    UnpickAll();
    SetImage(nullptr);
    try {
      FreeImage(image);
    } catch (...) {
      // a destructor must not raise
    }
  }
}

TkvPolMap* TkvPolAddImageCommand::GetDrawing() const { return static_cast<TkvPolMap*>(FDrawing.Get()); }

void TkvPolAddImageCommand::LevelCursor() {
  if (TkvPolMap* drawing = GetDrawing()) ScenePoint.Z = drawing->GetCurrentLevel();
}

void TkvPolAddImageCommand::MouseDown() {
  LevelCursor();
  TkvImage* image = GetImage();
  if (!image || Button != mbLeft || GetStep() != 1) {
    TkvCommandAddDBImage::MouseDown();
    return;
  }
  // The placing click as the base does it, but the row is the record: the map view's record
  // of the bare graphic would leave the row behind on undo.
  SetImage(nullptr);
  UnpickAll();
  RecordPlaced(image);
  Delete();
}

namespace kv_polsensorcommands_impl {

// Whether the list (blocks walked into) holds the add record of the row.
bool HoldsAddOf(const TkvHistoryList* list, const TkvDBItem* row) {
  for (int i = list->GetUndoCount() - 1; i >= 0; --i) {
    TkvHistoryItem* item = list->GetUndoItem(i);
    if (auto* added = dynamic_cast<TkvDBHistoryAddItem*>(item); added && added->Item() == row) return true;
    if (auto* block = dynamic_cast<TkvHistoryBlock*>(item); block && HoldsAddOf(block->GetItems(), row)) return true;
  }
  return false;
}

}  // namespace kv_polsensorcommands_impl

void TkvPolAddImageCommand::FreeImage(TkvImage* image) {
  auto* bound = dynamic_cast<TkvDBImage*>(image);
  TkvDBItem* row = bound ? bound->GetDBItem() : nullptr;
  auto* table = row ? dynamic_cast<TkvTable*>(row->GetTable()) : nullptr;
  TkvEditHistory* history = row ? row->GetHistory() : nullptr;
  // a recorded add is answered by a recorded delete, so that no record outlives its row
  if (!table || row->Collection() != table->Items() ||
      (KvHistoryRecords(history) && kv_polsensorcommands_impl::HoldsAddOf(history->GetItems(), row))) {
    TkvCommandAddDBImage::FreeImage(image);
    return;
  }
  table->DeleteItemEx(row, TkvTable::dmFree, true, TkvTable::cmNoAsk);
}

void TkvPolAddImageCommand::RecordPlaced(TkvImage* image) {
  auto* bound = dynamic_cast<TkvDBImage*>(image);
  TkvDBItem* row = bound ? bound->GetDBItem() : nullptr;
  TkvEditHistory* history = row ? row->GetHistory() : nullptr;
  if (!KvHistoryRecords(history)) return;
  // a caller that recorded the row's add keeps that one step
  if (kv_polsensorcommands_impl::HoldsAddOf(history->GetItems(), row)) return;
  TkvHistoryBlockGuard guard(history, history->BeginBlock());
  row->CreateHistoryItem(history, TkvDBItem::hkAdd);
  guard.Close();
}

void TkvPolAddImageCommand::MouseMove() {
  LevelCursor();
  TkvCommandAddDBImage::MouseMove();
}
