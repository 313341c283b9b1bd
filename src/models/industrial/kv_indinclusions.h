#pragma once
// Which objects of the site plan lie in a building: one row per object at distance 0
// from the building's outline. The building keeps its table current from the plan's
// notices; the user may switch a row's include flag off. Only rows marked changed are
// written, so a load followed by a save sends nothing.

#include <QObject>
#include <QString>

#include "db/kv_dbitem.h"
#include "db/kv_table.h"

class TkvQuery;
class T_kv_IndastrialObject;
class T_kv_IncludingBuildingTable;

class T_kv_IncludingObject : public TkvDBItem {
 public:
  explicit T_kv_IncludingObject(TCollection* collection = nullptr);
  ~T_kv_IncludingObject() override;

  T_kv_IndastrialObject* Object() const { return FObject; }  // not owned
  void SetObject(T_kv_IndastrialObject* object) { FObject = object; }
  bool Include() const { return FInclude; }
  // A different value is stored, marked to be written and signalled.
  void SetInclude(bool include);
  // Still to be written.
  bool IsChanged() const { return FChanged; }
  void SetChanged(bool changed) { FChanged = changed; }

  // The object's name; empty without an object.
  QString GetName() const override;
  QString GetDisplayName() const override { return GetName(); }
  void DoAssign(TkvDBItem* source) override;

 private:
  T_kv_IndastrialObject* FObject = nullptr;
  bool FInclude = true;
  bool FChanged = true;
};

// Memory-only: open and empty from the start, never loaded through a query of its own.
class T_kv_IncludingBuildingTable : public TkvTable {
  Q_OBJECT
 public:
  Q_INVOKABLE explicit T_kv_IncludingBuildingTable(QObject* owner = nullptr);
  ~T_kv_IncludingBuildingTable() override;

  // The owning building, not owned.
  T_kv_IndastrialObject* Building() const { return FBuilding; }
  void SetBuilding(T_kv_IndastrialObject* building) { FBuilding = building; }

  T_kv_IncludingObject* GetIncluding(int index) const;
  // By identity; none when the object has no row.
  T_kv_IncludingObject* FindItem(const T_kv_IndastrialObject* object) const;

  // A row for an object at distance 0 (a missing distance counts 0), none otherwise; true
  // when the object lies in the building. The building itself, other buildings and a
  // missing object change nothing and give false.
  bool UpdateInclude(T_kv_IndastrialObject* object);
  // UpdateInclude for every object of the building's plan, in the plan's order (those
  // that would keep what they have are passed over).
  void UpdateAllIncludes();
  // A stored row: found or added, include set, not to be written.
  void SetInclude(T_kv_IndastrialObject* object, bool include);
  // The object's row, deleted without asking.
  void RemoveInclude(const T_kv_IndastrialObject* object);
  // Everything counts as written (after a successful save).
  void MarkUnchanged();

  // A notice of the building's plan: 0 cleared, 1 loaded, 2 added, 3 removed, 4 changed.
  // Other buildings as senders are ignored.
  void ObjectNotify(T_kv_IndastrialObject* sender, int kind);

  // One fn_rl_including_objects_part_u call per row still to be written, appended to the
  // query's SQL list; nothing without a building.
  void AppendSaveStatements(TkvQuery* query);

  // The building's plan learns (held) or forgets every row's object: it tells a building
  // of the objects it holds rows for, whatever their boxes.
  void HoldAll(bool held);

 protected:
  void BeforeClear() override;

 private:
  void Hold(const T_kv_IndastrialObject* object, bool held);
  void DropRow(T_kv_IncludingObject* row);

  T_kv_IndastrialObject* FBuilding = nullptr;
};

// The xy boxes of the two objects' vertices apart: their shapes lie a positive distance
// apart. False when either has no vertices.
bool KvIndBoxesApart(T_kv_IndastrialObject* a, T_kv_IndastrialObject* b);
