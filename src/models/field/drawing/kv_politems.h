#pragma once
// The bases every object of the field-model drawing stands on: a row of a memory-only
// object table that owns a plan outline, a 3D solid and geometry links to other objects
// (an opening to its rooms, a ventilation to its room). A link belongs to its owner and
// sits in the link lists of both ends; either end may be destroyed first.

#include "core/kv_nullable.h"
#include "core/kv_poolallocator.h"
#include "db/kv_table.h"
#include "graphics/engine/kv_geometry.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/objects/db/kv_dbgraphic.h"
#include "models/field/primitives/kv_pollinks.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class IkvPolRoomsHost;
class TkvPolDataCollector;
class TkvPolLabelList;
class TkvPolMap;
class TkvPolDBGItem;
class TkvPolText;
class TkvPolGeometryLink;
class TkvPolOwnedSolidObject;
class TkvPolSolidObject;
struct TkvPolSolidShape;

// Vertices of a vertex list by id, for the many lookups of a load: built on first need and
// again whenever the list is no longer the one it was built on, so it never answers with a
// vertex the list does not hold.
class TkvPolVertexIndex {
public:
  // Null for an empty or foreign id and for none.
  TkvPolDBVertex* Find(const TkvPolVertexTable* vertices, const QString& id);

private:
  struct TMark {
    int Count = -1;
    const TkvPolDBVertex* First = nullptr;
    const TkvPolDBVertex* Last = nullptr;
    QString FirstID;
    QString LastID;
    bool operator==(const TMark&) const = default;
  };
  static TMark MarkOf(const TkvPolVertexTable* vertices);
  void Build(const TkvPolVertexTable* vertices);
  TkvPolDBVertex* Lookup(const TkvPolVertexTable* vertices, const QString& key) const;

  const TkvPolVertexTable* FTable = nullptr;
  TMark FMark;
  QHash<QString, int> FPositions;
};

// Rows of a table by id, answering as a scan in table order does. A position is believed
// only while the row there has the id; an id not indexed is absent only while no row joined
// the table or changed its id since the index was made (drawing objects tell their table;
// other rows do not, and then a miss scans).
class TkvPolRowIndex {
public:
  TkvDBItem* Find(const TkvTable* table, const QString& id);
  // A row joined, left or changed its id.
  void Changed() {
    FFresh = false;
    FStaleLookups = 0;
  }

private:
  // An id's hash and its first row. The table is open addressed and kept at most half
  // full: a lookup reads a slot and the row, not a bucket, a key and then the row.
  struct TSlot {
    size_t Hash = 0;
    int Position = -1;  // -1: empty
    bool Many = false;  // the id is on several rows
  };
  void Build(const TkvTable* table);
  std::vector<TSlot> FSlots;
  int FCount = -1;
  bool FFresh = false;
  bool FRowsTell = false;
  int FStaleLookups = 0;
};

// For a walk over many rows just read, far from the cache: asks for the row at `far` and
// for the graphic of the row at `near` (asked for a few steps before). Places outside the
// table are passed over.
void KvPolPrefetchRowAhead(const TkvTable* table, int far, int near);

// What the object tables and items ask of their drawing. TkvPolMap implements it; the
// bases reach the drawing only through it.
class IkvPolMapHost {
public:
  virtual TkvPolMap* GetPolMap() = 0;
  // rebuild: the 3D model must be built again before the next save.
  virtual void Invalidate3D(bool rebuild) = 0;
  // The level of the current floor; 0 without one.
  virtual double GetCurrentLevel() = 0;
  // The 3D model's lists; none without a drawing.
  virtual TkvPolVertexTable* GetVertexTable() { return nullptr; }
  virtual TkvPolTriangleTable* GetTriangleTable() { return nullptr; }
  virtual TkvPolFaceTable* GetFaceTable() { return nullptr; }
  // The vertex of the vertex list with the id; null for none. The base scans.
  virtual TkvPolDBVertex* FindVertexByID(const QString& id) {
    TkvPolVertexTable* vertices = GetVertexTable();
    return vertices ? vertices->FindVertexByID(id) : nullptr;
  }
  // The host's rooms interface when it tells it itself; asked of every row as it loads.
  virtual IkvPolRoomsHost* GetRoomsHost() { return nullptr; }

protected:
  ~IkvPolMapHost() = default;
};

// Non-owning; every link in which an object is the owner or the target.
using TkvPolGeometryLinkList = std::vector<TkvPolGeometryLink*, TkvPoolAllocator<TkvPolGeometryLink*>>;

// A table of one kind of drawing object, kept in memory only. Make it with
// TkvTable::Create<T>(map, ...) so that it opens itself.
class TkvPolMapTable : public TkvTable {
public:
  TkvPolMapTable(IkvPolMapHost* map, TkvDBItemClass itemClass);

  IkvPolMapHost* GetMap() const { return FMap; }
  TkvPolMap* GetPolMap() const;
  // Raises "Таблица не связана с чертежом." without a drawing.
  void CheckMap() const;

  // Generated names are this base, a space and a number ("Этаж 3").
  const QString& GetUniqueNameBase() const { return FUniqueNameBase; }
  void SetUniqueNameBase(const QString& base) { FUniqueNameBase = base; }
  // From the row count up, the first number whose name no row has (letter case aside).
  QString MakeUniqueName() const;
  // Every row tells its table each name it takes, and when it joins: the generated names
  // are then found without a scan of the rows. The index is made at the first name asked
  // for, so that a load names its rows for nothing.
  void RowNamed(const TkvDBItem* row, const QString& name);

  double GetOutlineScale() const { return FOutlineScale; }
  // Values <= 0 give 1.
  void SetOutlineScale(double scale);
  // Set before loading for calculations of the old form: the kinds then read each row's
  // stored level into its zOffset.
  bool GetReadLevels() const { return FReadLevels; }
  void SetReadLevels(bool value) { FReadLevels = value; }

  // Link tables to the 3D primitives, made on first need with the kind's server names and
  // bound to the drawing's triangle and face tables; owned.
  TkvPolVertexLinkTable* NeedVertexLinks();
  TkvPolTriangleLinkTable* NeedTriangleLinks();
  TkvPolFaceLinkTable* NeedFaceLinks();
  TkvPolVertexLinkTable* GetVertexLinks() const { return FVertexLinks.get(); }
  TkvPolTriangleLinkTable* GetTriangleLinks() const { return FTriangleLinks.get(); }
  TkvPolFaceLinkTable* GetFaceLinks() const { return FFaceLinks.get(); }
  // The kind's link tables on the server (KvPolKindLinkNames) with the schema filled in.
  void SetLinkNames(const QString& kind, const QString& schema);

  // Outlines from the stored vertex links: x and y times scale. Nothing for an empty table;
  // without a vertex-link table raises "Таблица не содержит таблицы связей координат.".
  void LoadOutlines(double scale);
  void LoadOutlinesFromXML(TkvXMLNode* node);
  void BuildOutlines();
  // Without rebuildSolids only the links are read; with it each row's solid takes the
  // triangles linked to it, numbers checked.
  void LoadTriangleLinks(TkvPolTriangleTable* triangles, bool rebuildSolids);

  // Links every row to the objects it belongs to; tables without links raise.
  virtual void AutoLink();
  virtual void ClearLinks();
  // Drops the rows' 3D data and the link tables' links; nothing while a row is being edited.
  virtual void Clear3D();
  // Every row's index := its position, from 0.
  void Renumber();

  // As TkvTable's, through an index of the ids: openings, sensors, labels and the file's
  // records look their rows up one by one, and a drawing holds thousands.
  TkvDBItem* FindByID(const QString& id) const { return FIDIndex.Find(this, id); }
  TkvDBItem* FindByIndexOrID(int index, QStringView id) const;
  // A row joined the table or changed its id.
  void RowIDChanged() { FIDIndex.Changed(); }

  // The link table emptied, then each row's outline as vertices and links; the row count.
  // Raises "Таблица не содержит таблицы связей координат." without a link table.
  virtual int CollectVertexLinks(TkvPolDataCollector* collector);
  // Each row's stored label into the list; the row count.
  virtual int CollectLabels(TkvPolDataCollector* collector, TkvPolLabelList* labels);

protected:
  // Names the new row and invalidates the drawing's 3D model.
  void DoAdd(TkvDBItem* item, bool& cancel) override;
  void AfterDelete() override;
  void ClearingItems(T_kv_DBCollection* items) override;
  void RowRemoved(TkvDBItem* row) override;
  void InvalidateMap3D();

  virtual TkvPolFaceLinkTable* CreateFaceLinkTable() { return new TkvPolFaceLinkTable(); }

private:
  void IndexName(const TkvDBItem* row, const QString& folded) const;
  void IndexNames() const;
  void CheckVertexLinks() const;

  std::unique_ptr<TkvPolVertexLinkTable> FVertexLinks;
  std::unique_ptr<TkvPolTriangleLinkTable> FTriangleLinks;
  std::unique_ptr<TkvPolFaceLinkTable> FFaceLinks;
  const TkvPolKindLinkNames* FLinkNames = nullptr;
  QString FLinkSchema;

  IkvPolMapHost* FMap;
  // Case-folded names: by row, and how many rows have each.
  mutable QHash<const TkvDBItem*, QString> FRowNames;
  mutable QHash<QString, int> FNameCounts;
  mutable bool FNamesIndexed = false;
  mutable TkvPolRowIndex FIDIndex;
  QString FUniqueNameBase;
  double FOutlineScale = 1.0;
  bool FReadLevels = false;
};

class TkvPolDBGItem : public TkvDBGItem {
public:
  explicit TkvPolDBGItem(TCollection* collection = nullptr);
  ~TkvPolDBGItem() override;

  // A drawing reads its rows by the ten thousand, as it makes their graphics.
  static void* operator new(size_t size) { return KvXMLPool::AllocateAligned(size); }
  static void operator delete(void* p, size_t size) noexcept { KvXMLPool::FreeAligned(p, size); }

  QString GetDisplayName() const override { return FName; }
  QString GetName() const override { return FName; }
  // Signals the change unless the row is loading.
  void SetName(const QString& name) override;
  // The table's id index learns of it.
  void SetID(const QString& id) override;
  // The index number i_id (-1 for a new object); the row's place in its table is Index().
  int GetIntValue() const override { return FIndex; }
  void SetIntValue(int value) override { FIndex = value; }
  // Added to the z of stored vertices when the outline is built; null counts as 0.
  const kvDouble& GetZOffset() const { return FZOffset; }
  void SetZOffset(const kvDouble& value) { FZOffset = value; }
  const QString& GetBuild3DScript() const { return FBuild3DScript; }
  void SetBuild3DScript(const QString& script);

  TkvPolMapTable* GetPolTable() const;
  IkvPolMapHost* GetMap() const { return FMap; }
  TkvPolMap* GetPolMap() const;
  // Raises "Для объекта <name> не установлен чертёж." without a drawing.
  void CheckMap() const;
  void AssignUniqueName();
  void InvalidateMap3D();

  // Made by CreateSolid on first use; a failure leaves none and raises.
  TkvPolOwnedSolidObject* GetSolid();
  TkvPolOwnedSolidObject* CurrentSolid() const { return FSolid; }
  // Made by CreateGraphic3D on first use; none in the base.
  TkvGraphicObject* GetGraphic3D();
  TkvGraphicObject* CurrentGraphic3D() const { return FGraphic3D; }

  // The plan area of the outline; 0 without a graphic.
  virtual double GetArea();
  // The object-type code stored with labels; the base raises.
  virtual int GetLabelTypeCode() const;
  // Whether the object 3D editor may open the object.
  virtual bool SupportsModelling3D() const { return false; }
  // Nothing for none; withScript: the solid takes the object's script first.
  void PrepareSolid(TkvPolSolidObject* solid, bool withScript);
  // Main thread: colours the solid and copies into the shape what its mesh is made of, so
  // that the 3D build's workers touch neither the object nor its graphics. Raises
  // "Создание 3D графики не реализовано." in the base.
  virtual void DescribeSolid(TkvPolSolidObject* solid, TkvPolSolidShape& shape);
  // DescribeSolid, then the mesh made from the shape.
  void BuildSolid(TkvPolSolidObject* solid);

  // The lowest z of the graphic; 0 without one.
  double GetLevel();
  // Moves the outline up or down.
  void SetLevel(double z);
  // Relative to the drawing's current floor; both need the drawing.
  double GetLevelAboveFloor();
  void SetLevelAboveFloor(double dz);
  // The outline := the vertices, x and y times scale (1 for scale <= 0), z plus zOffset.
  void SetOutline(const std::vector<TPoint3>& vertices, double scale) {
    SetOutline(vertices.data(), vertices.size(), scale);
  }
  void SetOutline(const TPoint3* vertices, size_t count, double scale);

  // ---- geometry links ----
  // Adds the link unless listed; its position.
  int AddLink(TkvPolGeometryLink* link);
  // Only a link this object is an end of; that end of the link is cleared. The list goes
  // when it becomes empty.
  void RemoveLink(TkvPolGeometryLink* link);
  // Validates every link from the last to the first; links may leave, and the list may
  // go, while it walks.
  void CheckLinks();
  int GetLinkCount() const { return int(FLinks.size()); }
  TkvPolGeometryLink* GetLink(int index) const { return FLinks[size_t(index)]; }
  // Null while there are none.
  const TkvPolGeometryLinkList* GetGeometryLinks() const { return FLinks.empty() ? nullptr : &FLinks; }

  // The outline's points as vertices of their own (no merging), one link per point.
  virtual void CollectVertexLinks(TkvPolDataCollector* collector, TkvPolVertexLinkTable* links);
  // The label to store, its object, type and vertices set; null for none and for a label
  // that still follows its object.
  virtual TkvPolText* CollectLabel(TkvPolDataCollector* collector);

  // A link this object owns gained or lost its target.
  virtual void LinkAdded(TkvPolDBGItem* /*target*/) {}
  virtual void LinkRemoved(TkvPolDBGItem* /*target*/) {}

  // The graphic's geometry was taken over: invalidates the 3D model and, unless the row
  // is loading, drops the links that no longer hold.
  void DoReadGraphic() override;
  void TableChanged() override;

protected:
  virtual TkvPolOwnedSolidObject* CreateSolid();
  virtual TkvGraphicObject* CreateGraphic3D() { return nullptr; }
  // For an object of the drawing outside its tables (the fire plane).
  void SetMapHost(IkvPolMapHost* map) { FMap = map; }

private:
  friend class TkvPolOwnedSolidObject;
  friend class TkvPolGraphic3D;
  void MovePoints(double dz);

  QString FName;
  // The table of the collection last asked about: a row asks for it on every change.
  mutable const TCollection* FTableOf = nullptr;
  mutable TkvPolMapTable* FTable = nullptr;
  TkvPolOwnedSolidObject* FSolid = nullptr;
  TkvGraphicObject* FGraphic3D = nullptr;
  int FIndex = -1;
  kvDouble FZOffset;
  QString FBuild3DScript;
  // Its buffer goes when the last link leaves.
  TkvPolGeometryLinkList FLinks;
  IkvPolMapHost* FMap = nullptr;
};

// Rooms, openings and removed volumes: an outline raised by a height.
class TkvPolVolume : public TkvPolDBGItem {
public:
  explicit TkvPolVolume(TCollection* collection = nullptr) : TkvPolDBGItem(collection) {}

  double GetHeight() const { return FHeight; }
  // The graphic is refreshed, as its bounds follow the height.
  void SetHeight(double height);
  double GetVolume();
  // The outline extruded by the height; white pen, silver brush.
  void DescribeSolid(TkvPolSolidObject* solid, TkvPolSolidShape& shape) override;

protected:
  // The stored row of a room or a removed volume; levelField is read only from old
  // calculations.
  void ReadVolumeFields(TkvDataSet* dataSet, const QString& levelField);

private:
  double FHeight = 0;
};

// Relation codes of a candidate to a link's owner.
enum TkvPolRelation : uint8_t {
  prNone = 0,
  prVertexInside = 1,  // a vertex of the owner's outline lies inside the candidate's
  prCross = 2,         // the outlines cross or touch
};
constexpr uint8_t KvPolRelationBit(int code) { return uint8_t(1u << code); }

// A link owned by one object to one target. It joins its owner's list when made and the
// target's while linked.
class TkvPolGeometryLink {
public:
  // Raises "Для объекта [<class>] не указан владелец" without owner.
  explicit TkvPolGeometryLink(TkvPolDBGItem* owner);
  virtual ~TkvPolGeometryLink();
  TkvPolGeometryLink(const TkvPolGeometryLink&) = delete;
  TkvPolGeometryLink& operator=(const TkvPolGeometryLink&) = delete;

  virtual QString ClassName() const { return QStringLiteral("TkvPolGeometryLink"); }
  TkvPolDBGItem* GetOwner() const { return FOwner; }
  TkvPolDBGItem* GetTarget() const { return FTarget; }
  // Bits KvPolRelationBit(code); {1, 2} by default.
  uint8_t GetAllowedRelations() const { return FAllowedRelations; }
  void SetAllowedRelations(uint8_t relations) { FAllowedRelations = relations; }

  // The owner's outline against the candidate's: the owner's closed option as the closed
  // flag, the candidate's as the vertex-inside test.
  int GetRelation(TkvPolDBGItem* candidate) const;
  virtual bool CanLink(TkvPolDBGItem* candidate);
  // Links without the check while the owner is loading.
  void SetTarget(TkvPolDBGItem* target);
  // False for none, the current target or a refused candidate (with check).
  bool Link(TkvPolDBGItem* target, bool check);
  void Unlink();
  // Unlinks a target that no longer passes CanLink.
  void Validate();
  // Links the one row of the table (other than the owner and the excluded) that passes
  // CanLink; nothing when none or several pass.
  bool AutoLinkIn(TkvTable* table, const std::vector<TkvPolDBGItem*>* exclude = nullptr);

protected:
  // The owner signals a change and the drawing's 3D model is invalidated.
  virtual void Changed();
  virtual void AfterLink() {}
  virtual void BeforeUnlink() {}
  virtual void AfterUnlink() {}

private:
  friend class TkvPolDBGItem;
  TkvPolDBGItem* FOwner;
  TkvPolDBGItem* FTarget = nullptr;
  uint8_t FAllowedRelations = KvPolRelationBit(prVertexInside) | KvPolRelationBit(prCross);
};

// An extra 3D symbol of an item (a detector's body); the item owns it.
class TkvPolGraphic3D : public TkvGraphicObject {
public:
  // Raises "Для графического объекта не указан владелец." without an item.
  explicit TkvPolGraphic3D(TkvPolDBGItem* ownerItem);
  ~TkvPolGraphic3D() override;

  QString ClassName() const override { return QStringLiteral("TkvPolGraphic3D"); }
  void BeforeDestruction() override;
  TkvPolDBGItem* GetOwnerItem() const { return FOwnerItem; }

private:
  friend class TkvPolDBGItem;
  TkvPolDBGItem* FOwnerItem;
};
