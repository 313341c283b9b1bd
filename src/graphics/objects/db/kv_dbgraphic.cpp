/*
 * Makes a row's graphic on demand, binds the two and carries changes between them. A bound
 * polyline's geometry event reaches GraphicChanged, which reads the graphic back and signals the
 * row; a row's own change goes through DoItemChanged to PushToGraphic. Both entry points test
 * FUpdating, which InUpdating sets, and that stops the echo. Destruction can start at either end,
 * and each end clears its pointer before it tells the other. The undo records at the end move the
 * graphic off and onto the drawing around the base class's steps.
 */
#include "graphics/objects/db/kv_dbgraphic.h"

#include "core/kv_history.h"
#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_points.h"
#include "platform/sysutils.h"

const char* const KvDBGraphicErrNoInterface = "Объект класса %s не поддерживает интерфейс 'IkvDBGraphic'.";
const char* const KvDBGraphicErrKindChanged = "Данные объекта не соответствуют его виду.";

// asked for every graphic a row makes: a search of the class tree per graphic otherwise
IkvDBGraphic* KvDBGraphicOf(TkvGraphicObject* graphic) { return KvMemoCast<IkvDBGraphic>(graphic); }

// --- TkvDBGItem

TkvDBGItem::TkvDBGItem(TCollection* collection) : TkvDBItem(collection) {}

TkvDBGItem::~TkvDBGItem() { DestroyGraphic(); }

template <class F>
void TkvDBGItem::InUpdating(F&& fn) {
  // The flag is a plain bool and not a depth count, so the innermost exit clears it; runs must
  // follow one another rather than nest.
  FUpdating = true;
  try {
    fn();
  } catch (...) {
    FUpdating = false;
    throw;
  }
  FUpdating = false;
}

TkvGraphicObject* TkvDBGItem::GetGraphic() {
  if (FGraphic) return FGraphic;
  TkvGraphicObject* graphic = CreateGraphic();
  if (!graphic) return nullptr;
  IkvDBGraphic* bound = KvDBGraphicOf(graphic);
  if (!bound) {
    const QString name = graphic->ClassName();
    TkvGraphicObject::Free(graphic);
    throw Exception(Format(QString::fromUtf8(KvDBGraphicErrNoInterface), {name}));
  }
  // Both fields are set before the binding call, so a GetGraphic made from inside it returns this
  // graphic and does not create a second one. If binding throws, they are cleared again and the
  // graphic is freed.
  FGraphic = graphic;
  FBound = bound;
  try {
    bound->SetDBItem(this);
  } catch (...) {
    FGraphic = nullptr;
    FBound = nullptr;
    TkvGraphicObject::Free(graphic);
    throw;
  }
  return FGraphic;
}

TkvPoints* TkvDBGItem::GetPoints() {
  TkvGraphicObject* graphic = GetGraphic();
  return graphic ? graphic->GetPoints() : nullptr;
}

void TkvDBGItem::DestroyGraphic() {
  // With the fields emptied first, a GraphicDestroyed call during the destruction matches nothing.
  // Unbinding before Free means the graphic no longer knows a row to notify.
  TkvGraphicObject* graphic = std::exchange(FGraphic, nullptr);
  IkvDBGraphic* bound = std::exchange(FBound, nullptr);
  if (!graphic) return;
  if (bound) bound->SetDBItem(nullptr);
  TkvGraphicObject::Free(graphic);
}

void TkvDBGItem::RecreateGraphic() {
  if (!FGraphic) return;
  // a graphic reading its record is still in use by its reader: a record whose row asks
  // for a graphic of another class is damaged
  if (FGraphic->IsLoading()) throw Exception(QString::fromUtf8(KvDBGraphicErrKindChanged));
  TkvGraphicObject* parent = FGraphic->GetParent();
  // The outline lives in the graphic: a graphic of another class keeps it.
  const bool hadPoints = FGraphic->HasPoints();
  // Copied by value, because the old points die with the graphic on the next line.
  const TPointList outline = hadPoints ? FGraphic->GetPoints()->ToPointList() : TPointList();
  DestroyGraphic();
  TkvGraphicObject* graphic = GetGraphic();
  if (!graphic) return;
  // The saved outline fills only an empty point list; points that the new graphic already has are
  // kept.
  if (hadPoints)
    if (TkvPoints* points = graphic->GetPoints(); points && points->GetCount() == 0) points->AssignPointList(outline);
  graphic->SetParent(parent);
}

void TkvDBGItem::ReadFromGraphic(bool notify) {
  if (!GetGraphic()) return;
  InUpdating([&] {
    // Runs with the flag set, so a GraphicChanged that it causes returns at once. DoChanged below
    // is inside for the same reason: DoItemChanged then pushes nothing back.
    UpdateGraphicGeometry();
    DoReadGraphic();
    if (notify) DoChanged();
  });
}

void TkvDBGItem::PushToGraphic() {
  if (!GetGraphic()) return;
  IkvDBGraphic* bound = FBound;
  InUpdating([&] { bound->DBItemChanged(); });
}

void TkvDBGItem::RefreshGraphic(bool notify) {
  if (!GetGraphic()) return;
  UpdateGraphicGeometry();
  PushToGraphic();
  ReadFromGraphic(notify);
}

void TkvDBGItem::GraphicDestroyed(TkvGraphicObject* graphic) {
  // A graphic other than the current one is ignored, so a late call from a replaced graphic cannot
  // drop its successor.
  if (graphic && graphic == FGraphic) {
    FGraphic = nullptr;
    FBound = nullptr;
  }
}

void TkvDBGItem::UpdateGraphicGeometry() {
  if (FGraphic) FGraphic->GeometryChanged();
}

void TkvDBGItem::AttachGraphic() {
  if (TkvGraphicObject* graphic = GetGraphic()) graphic->SetParent(GetGraphicParent());
}

TkvPoint* TkvDBGItem::GetPoint(int index) {
  TkvPoints* points = GetPoints();
  return points ? points->GetItem(index) : nullptr;
}

void TkvDBGItem::GraphicChanged() {
  if (FUpdating || !FGraphic) return;
  TkvEditHistory* history = GetHistory();
  // The graphic's own history holds its edit already, and undoing that reads the row back.
  // No block is opened there: even an empty one would cost the history its redo steps.
  const bool records = KvHistoryRecords(history) && history != FGraphic->GetHistory();
  // Without a separate recording history the guard gets a null block.
  TkvHistoryBlockGuard guard(history, records ? history->BeginBlockEx(true) : nullptr);
  // Valid only while the row reads the graphic: it is cleared on the normal and on the throwing
  // path, so later row changes do not see it.
  FRecordsEdit = records;
  try {
    InUpdating([&] {
      DoReadGraphic();
      DoChanged();
    });
  } catch (...) {
    FRecordsEdit = false;
    throw;
  }
  FRecordsEdit = false;
  guard.Close();
}

TkvHistoryItem* TkvDBGItem::CreateHistoryItem(TkvEditHistory* history, int kind) {
  switch (kind) {
    case hkAdd: return new TkvDBGHistoryAddItem(history, this);
    case hkDelete: return new TkvDBGHistoryDeleteItem(history, this);
    default: return TkvDBItem::CreateHistoryItem(history, kind);
  }
}

void TkvDBGItem::DoDeleting() {
  TkvDBItem::DoDeleting();
  // Only a graphic that exists is taken off; none is created for a row on its way out.
  if (FGraphic) FGraphic->SetParent(nullptr);
}

void TkvDBGItem::DoItemChanged() {
  TkvDBItem::DoItemChanged();
  // the row's change came from the graphic: nothing goes back
  if (!FUpdating) PushToGraphic();
}

void TkvDBGItem::LoadStateChanged(bool entering) {
  TkvDBItem::LoadStateChanged(entering);
  // a change held back while loading is signalled right after, and pushes then
  if (!entering && !HasState(isNotifyPending)) PushToGraphic();
}

// --- TkvDBPolyLine

TkvDBPolyLine::TkvDBPolyLine(TkvGraphicObject* owner) : TkvPolyLine(owner) {}

void TkvDBPolyLine::BeforeDestruction() {
  // The binding is cleared before the row is told, and the row forgets the graphic before the base
  // class starts to tear it down.
  if (TkvDBGItem* row = std::exchange(FDBItem, nullptr)) row->GraphicDestroyed(this);
  TkvPolyLine::BeforeDestruction();
}

void TkvDBPolyLine::SetDBItem(TkvDBItem* item) {
  if (item == FDBItem) return;
  auto* row = KvMemoCast<TkvDBGItem>(item);
  if (item) {
    TkvDBItemClassRef required = GetRequiredItemClass();
    // With no required class the name would be empty, so a row that is no TkvDBGItem gets that
    // class as the expected one in the message.
    if (!required.Accepts && !row) required = KvDBItemClassRef<TkvDBGItem>();
    if (!row || (required.Accepts && !required.Accepts(item)))
      throw Exception(Format(QString::fromUtf8(KVG_ERR_INCOPATIBLE_CLASSES), {required.Name, ClassNameOf(item)}));
  }
  // Reached only after the checks, so a refused row leaves the earlier binding in place; a null
  // item skips them and unbinds.
  FDBItem = row;
}

QString TkvDBPolyLine::GetDisplayName() const { return FDBItem ? FDBItem->GetDisplayName() : QString(); }

void TkvDBPolyLine::DoGeometryChanged() {
  TkvPolyLine::DoGeometryChanged();
  if (FDBItem) FDBItem->GraphicChanged();
}

// --- undo records

namespace {

TkvDBGItem* GraphicRow(TkvDBItem* item) { return dynamic_cast<TkvDBGItem*>(item); }

// The row's graphic leaves the drawing; the parent it had.
TkvGraphicObject* TakeOffDrawing(TkvDBItem* item) {
  TkvDBGItem* row = GraphicRow(item);
  TkvGraphicObject* graphic = row ? row->GetGraphic() : nullptr;
  if (!graphic) return nullptr;
  TkvGraphicObject* parent = graphic->GetParent();
  graphic->SetParent(nullptr);
  return parent;
}

void PutOnDrawing(TkvDBItem* item, TkvGraphicObject* parent) {
  TkvDBGItem* row = GraphicRow(item);
  if (TkvGraphicObject* graphic = row ? row->GetGraphic() : nullptr) graphic->SetParent(parent);
}

}  // namespace

bool TkvDBGHistoryAddItem::Undo() {
  // The graphic goes first, while the row is still in place, and its parent is kept for Redo.
  FGraphicParent = TakeOffDrawing(Item());
  return TkvDBHistoryAddItem::Undo();
}

bool TkvDBGHistoryAddItem::Redo() {
  // The reverse order of Undo: the row returns first, and when that fails the graphic stays off
  // the drawing.
  if (!TkvDBHistoryAddItem::Redo()) return false;
  PutOnDrawing(Item(), FGraphicParent.Get());
  return true;
}

TkvDBGHistoryDeleteItem::TkvDBGHistoryDeleteItem(TkvEditHistory* history, TkvDBItem* item)
    : TkvDBHistoryDeleteItem(history, item) {
  TkvDBGItem* row = GraphicRow(item);
  // The record has to be made before DoDeleting sets the graphic's parent to null, or Undo would
  // have no parent to restore.
  if (TkvGraphicObject* graphic = row ? row->GetGraphic() : nullptr) FGraphicParent = graphic->GetParent();
}

bool TkvDBGHistoryDeleteItem::Undo() {
  if (!TkvDBHistoryDeleteItem::Undo()) return false;
  PutOnDrawing(Item(), FGraphicParent.Get());
  return true;
}

bool TkvDBGHistoryDeleteItem::Redo() {
  // The parent is noted afresh, since the graphic may have moved to another one after Undo.
  FGraphicParent = TakeOffDrawing(Item());
  return TkvDBHistoryDeleteItem::Redo();
}
