#pragma once
// Rooms of the field-model drawing: closed outlines raised by a height, the openings that
// join them, and the count of groups of rooms the openings connect.

#include "core/kv_nullable.h"
#include "models/field/drawing/kv_politems.h"

#include <QString>

#include <cstdint>
#include <vector>

class TkvPolEmbrasure;
class TkvPolRoomTable;

// What rooms and openings ask of their drawing beyond IkvPolMapHost; TkvPolMap implements
// it. A host without it has no load lock and no room table to link openings to.
class IkvPolRoomsHost {
public:
  virtual TkvPolRoomTable* GetRoomTable() = 0;
  // The drawing's load lock is held.
  virtual bool IsLoadLocked() = 0;
  // The drawing is being destroyed or cleared: openings keep their rooms where they are.
  virtual bool IsClearing() = 0;

protected:
  ~IkvPolRoomsHost() = default;
};

// The host's answers; none for a host without IkvPolRoomsHost.
TkvPolRoomTable* KvPolRoomTableOf(IkvPolMapHost* map);
bool KvPolIsLoadLocked(IkvPolMapHost* map);
bool KvPolIsClearing(IkvPolMapHost* map);

// Sent to the room table's links when the room groups must be counted again.
constexpr int kvPolGroupsChangedNotice = 10051;

using TkvPolEmbrasureList = std::vector<TkvPolEmbrasure*, TkvPoolAllocator<TkvPolEmbrasure*>>;

class TkvPolRoom : public TkvPolVolume {
public:
  explicit TkvPolRoom(TCollection* collection = nullptr);
  ~TkvPolRoom() override;

  // Null until the table counts the groups.
  const kvInt& GetGroupNumber() const { return FGroupNumber; }
  // The openings whose first (second) room this room is.
  const TkvPolEmbrasureList& GetFirstRoomOpenings() const { return FFirstRoomOpenings; }
  const TkvPolEmbrasureList& GetSecondRoomOpenings() const { return FSecondRoomOpenings; }
  // Kept by the openings' room links. Adding answers the opening's position; the room
  // signals its change, adding only outside the drawing's load lock.
  int AddFirstRoomOpening(TkvPolEmbrasure* opening);
  int AddSecondRoomOpening(TkvPolEmbrasure* opening);
  void RemoveFirstRoomOpening(TkvPolEmbrasure* opening);
  void RemoveSecondRoomOpening(TkvPolEmbrasure* opening);

  TkvPolRoomTable* GetRoomTable() const;

  void ReadFields(TkvDataSet* dataSet) override;
  void WriteFields(TkvDBFields* fields) override;
  // The openings showing the name refresh.
  void SetName(const QString& name) override;
  TkvGraphicObject* CreateGraphic() override;
  int GetLabelTypeCode() const override { return 1; }
  bool SupportsModelling3D() const override { return true; }

private:
  friend class TkvPolRoomTable;
  int AddOpening(TkvPolEmbrasureList& list, TkvPolEmbrasure* opening);
  void RemoveOpening(TkvPolEmbrasureList& list, TkvPolEmbrasure* opening);
  void InvalidateGroups();

  kvInt FGroupNumber;
  TkvPolEmbrasureList FSecondRoomOpenings;
  TkvPolEmbrasureList FFirstRoomOpenings;
  bool FDestroying = false;
};

class TkvPolRoomTable : public TkvPolMapTable {
public:
  // schemaName fills the statements' $SCHEME_NAME$.
  explicit TkvPolRoomTable(IkvPolMapHost* map, const QString& schemaName = QString());

  // The number of groups of rooms joined by openings with both rooms; 0 for an empty
  // table and inside the drawing's load lock.
  int GetGroupCount();
  // Forgets the count and tells the links (kvPolGroupsChangedNotice) when it was known
  // or when forced.
  void InvalidateGroups(bool force);
  void InvalidateGroupsAndNotify() { InvalidateGroups(true); }
  // Counts the groups and sorts the rooms, higher groups first (a sort alone keeps the
  // order while the groups are not counted).
  void SortByGroups();

protected:
  void DoAdd(TkvDBItem* item, bool& cancel) override;
  void AfterDelete() override;
  void LoadFromQuery(TkvQuery* query) override;
  // Higher groups first.
  void CompareItems(TkvDBItem* a, TkvDBItem* b, int& result) override;

private:
  void CountGroups();

  int32_t FGroupCount = -1;
};

// The rooms, in table order, whose relation (TkvPolRelation) to the graphic's outline is
// one of the accepted (bits KvPolRelationBit).
std::vector<TkvPolRoom*> CollectRooms(TkvPolRoomTable* rooms, TkvGraphicObject* graphic, uint8_t accepted);
