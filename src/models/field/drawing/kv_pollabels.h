#pragma once
// The object labels the drawing stores. A label belongs to its object's plan graphic and
// goes with it (a wall turned vertical gets a new graphic and a new label), so the drawing
// only watches the labels it collected: a destroyed one drops out of its list.

#include "graphics/engine/kv_weakref.h"

#include <QString>

#include <cstdint>
#include <vector>

class IkvPolMapHost;
class TkvDataSet;
class TkvPolDBVertex;
class TkvPolText;

class TkvPolLabelList {
public:
  void Add(TkvPolText* label);
  void Clear() { FItems.clear(); }
  // The labels still alive, in the order they were added; the dead ones are dropped.
  std::vector<TkvPolText*> Alive();
  int Count() { return int(Alive().size()); }

private:
  std::vector<TkvWeakRef<TkvPolText>> FItems;
};

// One stored label as the label view gives it.
struct TkvPolLabelRow {
  QString ObjectID;
  int32_t ObjectType = 0;
  int32_t PosIndex = -1;
  int32_t RotIndex = -1;
  QString PosVertexID;
  QString RotVertexID;
};

// The rows of the label view from the current record to the end.
std::vector<TkvPolLabelRow> KvPolReadLabelRows(TkvDataSet* rows);

// The vertex at the index when its id agrees, else the drawing's vertex with the id; null
// for an empty or foreign id and for none (a label without rotation has no rotation vertex).
TkvPolDBVertex* KvPolFindLabelVertex(IkvPolMapHost* map, int32_t index, const QString& id);

// The stored statement of one label, the schema filled in.
QString KvPolLabelSQL(const QString& schema, const TkvPolText* label);
// The label view's select, the schema filled in.
QString KvPolLabelSelect(const QString& schema);
