#pragma once
// Site-plan objects by where the boxes of their vertices lie: square cells in a hash, so
// that the objects a box may meet are found without walking the whole plan. An object is
// placed when first asked for and again after its vertices changed; one without vertices
// or over many cells is kept aside and offered to every box.

#include <QtGlobal>

#include <unordered_map>
#include <vector>

#include "graphics/engine/kv_geometry.h"

class T_kv_IndastrialObject;

class T_kv_IndBoxGrid {
public:
  void Add(T_kv_IndastrialObject* object);
  void Remove(const T_kv_IndastrialObject* object);
  // The object's vertices changed: placed again when next asked for.
  void Unplace(const T_kv_IndastrialObject* object);
  void Clear();
  // By identity; the object is never followed.
  bool Contains(const T_kv_IndastrialObject* object) const { return FSlots.count(object) != 0; }
  // Appends every object whose box may meet the box and every object kept aside, each once.
  void AppendNear(const TkvBounds& box, std::vector<T_kv_IndastrialObject*>& out);

private:
  enum class TWhere : quint8 { Pending, Cells, Aside };
  struct TSlot {
    T_kv_IndastrialObject* Object = nullptr;
    TWhere Where = TWhere::Pending;
    qint32 X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
    quint64 Seen = 0;
  };
  // False when the box is not finite or spans more cells than the limit.
  static bool CellRange(const TkvBounds& box, qint64 limit, qint32& x0, qint32& y0, qint32& x1, qint32& y1);
  static quint64 Key(qint32 x, qint32 y) { return (quint64(quint32(x)) << 32) | quint32(y); }
  void Place(TSlot& slot);
  void Lift(TSlot& slot);

  std::unordered_map<const T_kv_IndastrialObject*, TSlot> FSlots;
  std::unordered_map<quint64, std::vector<T_kv_IndastrialObject*>> FCells;
  std::vector<T_kv_IndastrialObject*> FPending;
  std::vector<T_kv_IndastrialObject*> FAside;
  quint64 FStamp = 0;
};
