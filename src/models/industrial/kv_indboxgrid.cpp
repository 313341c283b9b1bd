/*
 * Finds the plan objects near a box through a hash of square cells. Adding an object or reporting
 * changed vertices just queues it; the next AppendNear works out its box and files it under the
 * cells it covers, or aside. The slot of an object records which list holds it, and removal relies
 * on that record. A query therefore changes the grid, and two must not run at the same time.
 */
#include "models/industrial/kv_indboxgrid.h"

#include <algorithm>
#include <cmath>

#include "models/industrial/kv_indobject.h"

namespace {

// Drawing units (metres on a site plan).
constexpr double kCell = 32.0;
// An object over more cells is kept aside; a box over more is answered with everything.
constexpr qint64 kMaxObjectCells = 256;
// For scale, 64 by 64 cells, a square of about 2048 units; the object limit above is reached at 16
// by 16, about 512 units.
constexpr qint64 kMaxQueryCells = 4096;

}  // namespace

bool T_kv_IndBoxGrid::CellRange(const TkvBounds& box, qint64 limit, qint32& x0, qint32& y0, qint32& x1, qint32& y1) {
  const double bound = 1e9;  // cell numbers stay far inside 32 bits
  const double coords[] = {box.Min.X, box.Min.Y, box.Max.X, box.Max.Y};
  // Tested before the casts, because converting a double outside the range of qint32 is undefined
  // behaviour.
  for (double c : coords)
    if (!std::isfinite(c) || std::abs(c) > bound * kCell) return false;
  // Rounded down and not towards zero: -5 belongs to cell -1, while truncation would put it into
  // cell 0 together with +5.
  x0 = qint32(std::floor(box.Min.X / kCell));
  y0 = qint32(std::floor(box.Min.Y / kCell));
  x1 = qint32(std::floor(box.Max.X / kCell));
  y1 = qint32(std::floor(box.Max.Y / kCell));
  // Counted in 64 bits, as two billion cells each way would overflow 32. A box from 10 to 70 along
  // X covers cells 0 to 2, which is three.
  return x1 >= x0 && y1 >= y0 && (qint64(x1) - x0 + 1) * (qint64(y1) - y0 + 1) <= limit;
}

void T_kv_IndBoxGrid::Add(T_kv_IndastrialObject* object) {
  const auto [it, added] = FSlots.try_emplace(object);
  if (!added) return;
  it->second.Object = object;
  FPending.push_back(object);
}

// Leaves slot.Where unchanged, so the caller must erase the slot or give it a new place straight
// away.
void T_kv_IndBoxGrid::Lift(TSlot& slot) {
  switch (slot.Where) {
    case TWhere::Pending:
      std::erase(FPending, slot.Object);
      break;
    case TWhere::Aside:
      std::erase(FAside, slot.Object);
      break;
    case TWhere::Cells:
      // Walks the range stored when the object was placed. Its vertices may have moved since, and
      // a fresh box would miss the old cells.
      for (qint32 x = slot.X0; x <= slot.X1; ++x)
        for (qint32 y = slot.Y0; y <= slot.Y1; ++y) {
          const auto cell = FCells.find(Key(x, y));
          if (cell == FCells.end()) continue;
          std::erase(cell->second, slot.Object);
          if (cell->second.empty()) FCells.erase(cell);
        }
      break;
  }
}

void T_kv_IndBoxGrid::Remove(const T_kv_IndastrialObject* object) {
  const auto it = FSlots.find(object);
  if (it == FSlots.end()) return;
  Lift(it->second);
  FSlots.erase(it);
}

void T_kv_IndBoxGrid::Unplace(const T_kv_IndastrialObject* object) {
  const auto it = FSlots.find(object);
  // An object already waiting is left alone; queued twice, it would be filed twice under the same
  // cells.
  if (it == FSlots.end() || it->second.Where == TWhere::Pending) return;
  Lift(it->second);
  it->second.Where = TWhere::Pending;
  FPending.push_back(it->second.Object);
}

void T_kv_IndBoxGrid::Clear() {
  FSlots.clear();
  FCells.clear();
  FPending.clear();
  FAside.clear();
}

void T_kv_IndBoxGrid::Place(TSlot& slot) {
  TkvBounds box;
  if (slot.Object->GetVertexBox(box) && CellRange(box, kMaxObjectCells, slot.X0, slot.Y0, slot.X1, slot.Y1)) {
    slot.Where = TWhere::Cells;
    for (qint32 x = slot.X0; x <= slot.X1; ++x)
      for (qint32 y = slot.Y0; y <= slot.Y1; ++y) FCells[Key(x, y)].push_back(slot.Object);
    return;
  }
  // CellRange may have written the slot's range before refusing it. That does no harm, since the
  // range is read for objects in cells alone.
  slot.Where = TWhere::Aside;
  FAside.push_back(slot.Object);
}

void T_kv_IndBoxGrid::AppendNear(const TkvBounds& box, std::vector<T_kv_IndastrialObject*>& out) {
  // placing may ask an object for its box, which changes nothing of the grid
  const std::vector<T_kv_IndastrialObject*> pending = std::move(FPending);
  // A moved-from vector has no guaranteed content, so it is emptied explicitly.
  FPending.clear();
  for (T_kv_IndastrialObject* object : pending) Place(FSlots.at(object));
  out.insert(out.end(), FAside.begin(), FAside.end());
  qint32 x0, y0, x1, y1;
  if (!CellRange(box, kMaxQueryCells, x0, y0, x1, y1)) {
    // The objects kept aside are already in the output, so just those in cells are added here.
    for (const auto& [object, slot] : FSlots)
      if (slot.Where == TWhere::Cells) out.push_back(slot.Object);
    return;
  }
  // An object covering six cells can be met six times; the stamp lets it through once without a
  // set or a reset pass. Stamps start at 1, so a new slot with 0 counts as not seen.
  const quint64 stamp = ++FStamp;
  for (qint32 x = x0; x <= x1; ++x)
    for (qint32 y = y0; y <= y1; ++y) {
      const auto cell = FCells.find(Key(x, y));
      if (cell == FCells.end()) continue;
      for (T_kv_IndastrialObject* object : cell->second) {
        TSlot& slot = FSlots.at(object);
        if (slot.Seen == stamp) continue;
        slot.Seen = stamp;
        out.push_back(object);
      }
    }
}
