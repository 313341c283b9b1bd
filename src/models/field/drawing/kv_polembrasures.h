#pragma once
// Openings of the field-model drawing: doors, windows and open holes between two rooms or
// between a room and the outside, with the door leaf drawn across closable openings in a
// wall.

#include "core/kv_nullable.h"
#include "models/field/drawing/kv_polgraphic2d.h"
#include "models/field/drawing/kv_politems.h"

#include <QString>

#include <cstdint>
#include <vector>

class TkvPolEmbrasure;
class TkvPolRoom;
class TkvPolRoomTable;
class TkvPolSolidMesh;

// The link of an opening to one of its rooms; keeps the rooms' lists of openings.
class TkvPolEmbrGeometryLink : public TkvPolGeometryLink {
public:
  explicit TkvPolEmbrGeometryLink(TkvPolEmbrasure* owner);
  QString ClassName() const override { return QStringLiteral("TkvPolEmbrGeometryLink"); }

protected:
  void AfterLink() override;
  void BeforeUnlink() override;
  void AfterUnlink() override;

private:
  TkvPolEmbrasure* Opening() const;
};

// The door leaf of an opening, a child of the opening's outline.
class TkvPolEmbrasureDoor : public TkvPolDoor {
public:
  explicit TkvPolEmbrasureDoor(TkvPolEmbrasure* opening);
  ~TkvPolEmbrasureDoor() override;

  QString ClassName() const override { return QStringLiteral("TkvPolEmbrasureDoor"); }
  TkvPolEmbrasure* GetOpening() const { return FOpening; }
  // The leaf no longer meets its opening: bounds apart or no contact of the outlines.
  bool MissesOpening();
  void BeforeDestruction() override;

protected:
  void DoGeometryChanged() override;

private:
  friend class TkvPolEmbrasure;
  TkvPolEmbrasure* FOpening;
};

// A face of an outer opening's solid touches its room when its outline comes within this
// squared distance (1 mm) of a vertex of the room's solid.
inline constexpr double KvPolFaceTouchDistanceSq = 1e-6;

// How one face of an opening's solid lies against its room.
struct TkvPolFaceState {
  int32_t Orientation = 0;  // 0 inclined, 1 horizontal, 2 vertical
  double MinDistance = 1e30;
  double MaxDistance = 1e30;
};

class TkvPolEmbrasure : public TkvPolVolume {
public:
  // Joins its table only once complete, so the table's add hook sees a whole opening.
  explicit TkvPolEmbrasure(TCollection* collection = nullptr);
  ~TkvPolEmbrasure() override;

  enum : int32_t { etAlwaysOpen = 0, etWindow = 1, etDoor = 2 };

  bool GetAlwaysOpen() const { return FAlwaysOpen; }
  void SetAlwaysOpen(bool value);
  // As last written or read.
  int32_t GetOpeningType() const { return FOpeningType; }
  const kvDouble& GetCloseTime() const {
    NeedLimits();
    return FCloseTime;
  }
  void SetCloseTime(const kvDouble& value);
  const kvTemperature& GetOpeningTemperature() const {
    NeedLimits();
    return FOpeningTemperature;
  }
  void SetOpeningTemperature(const kvTemperature& value);
  bool GetVertical() const { return FVertical; }
  void SetVertical(bool value);
  bool GetWindow() const { return FWindow; }
  void SetWindow(bool value);
  const kvDouble& GetClosingLevel() const {
    NeedLimits();
    return FClosingLevel;
  }
  void SetClosingLevel(const kvDouble& value);
  static double GetDefaultClosingLevel(double height) { return height / 2; }

  TkvPolRoom* GetFirstRoom() const;
  TkvPolRoom* GetSecondRoom() const;
  void SetFirstRoom(TkvPolRoom* room);
  void SetSecondRoom(TkvPolRoom* room);
  bool HasFirstRoom() const { return GetFirstRoom() != nullptr; }
  // A first room and no second: the opening leads outside.
  bool IsOuter() const { return GetFirstRoom() && !GetSecondRoom(); }
  // Above the first room's level; null without one.
  kvDouble GetPlaneLevel();
  TkvPolEmbrGeometryLink* GetFirstRoomLink() const { return &FFirstLink; }
  TkvPolEmbrGeometryLink* GetSecondRoomLink() const { return &FSecondLink; }

  const QString& GetFromVertexID() const { return FFromVertexID; }
  const QString& GetToVertexID() const { return FToVertexID; }
  void SetVertexIDs(const QString& from, const QString& to);

  // Shows, builds or detaches the door leaf; whether one is shown. rebuild: a kept leaf
  // that has no parent is rebuilt when needed before it is attached again.
  bool UpdateDoorSymbol(bool rebuild);
  TkvPolEmbrasureDoor* GetDoorSymbol() const { return FDoorSymbol; }

  TkvPolRoomTable* GetRoomTable() const;

  void ReadFields(TkvDataSet* dataSet) override;
  void WriteFields(TkvDBFields* fields) override;
  TkvGraphicObject* CreateGraphic() override;
  void DoReadGraphic() override;
  // The volume's, standing as the opening does.
  void DescribeSolid(TkvPolSolidObject* solid, TkvPolSolidShape& shape) override;

  // Also the door leaf's two points as vertices (found or new): the from and to ids.
  void CollectVertexLinks(TkvPolDataCollector* collector, TkvPolVertexLinkTable* links) override;
  int GetLabelTypeCode() const override { return 2; }
  bool SupportsModelling3D() const override { return true; }

private:
  friend class TkvPolEmbrGeometryLink;
  friend class TkvPolEmbrasureDoor;
  void BuildDoorSymbol(bool onlyWhenNeeded);
  // The leaf onto the stored from and to vertices when both are in the drawing's list.
  void PlaceDoorOnVertices();
  bool IsClearing() const;
  // The values' ranges, made when a value is first asked for: a drawing of thousands of
  // openings opens without three of them each. Assignments keep a value's range.
  void NeedLimits() const;

  bool FAlwaysOpen = true;
  int32_t FOpeningType = etAlwaysOpen;
  mutable bool FLimitsMade = false;
  mutable kvDouble FCloseTime;
  mutable kvTemperature FOpeningTemperature;
  bool FVertical = true;
  bool FWindow = false;
  mutable kvDouble FClosingLevel;
  // Held in the opening rather than allocated each; they leave its link list before the
  // base's destructor walks it, and are handed out for change by the const getters.
  mutable TkvPolEmbrGeometryLink FFirstLink{this};
  mutable TkvPolEmbrGeometryLink FSecondLink{this};
  TkvPolEmbrasureDoor* FDoorSymbol = nullptr;
  QString FFromVertexID;
  QString FToVertexID;
  bool FDestroying = false;
};

class TkvPolEmbrasureTable : public TkvPolMapTable {
public:
  // schemaName fills the statements' $SCHEME_NAME$.
  explicit TkvPolEmbrasureTable(IkvPolMapHost* map, const QString& schemaName = QString());

  // Gives each opening that lacks a room the rooms its outline touches, in the drawing's
  // room table order.
  void AutoLink() override;
  // The second room of every opening, then the first.
  void ClearLinks() override;
  void Clear3D() override;
};

// The rooms, in table order, whose bounds meet the opening's box (its outline raised by
// its height) and whose outline the opening's outline touches. For a vertical opening a
// room that only touches the box at its top or bottom does not count.
std::vector<TkvPolRoom*> FindTouchingRooms(TkvPolRoomTable* rooms, bool vertical, TkvPoints* outline,
                                           double height);

// The faces of an outer opening's solid that lead outside get triangle type 2, the others
// 1: a face touching the room's solid, or one not standing as the opening does (vertical or
// horizontal), is of the room. When no face is away from the room, every face gets 2.
// Nothing when either mesh is missing or empty or the opening's has no faces.
void ClassifyOuterOpeningFaces(TkvPolSolidMesh* opening, const TkvPolSolidMesh* room);
// The state of each face of the opening's solid against the room's vertices, in face order.
std::vector<TkvPolFaceState> KvPolOuterFaceStates(const TkvPolSolidMesh& opening, const TkvPolSolidMesh& room);
