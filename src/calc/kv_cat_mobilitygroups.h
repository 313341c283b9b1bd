#pragma once
// The catalogue of mobility groups of people: how well the people of a group move, the
// default projection area of one person and which kinds of path section they can pass.
// The evacuation models take group ids, names and pass flags from it. One table serves
// the whole application; it is read from the server and kept in a local cache file for
// offline work.

#include <QObject>
#include <QString>

#include <cstdint>

#include "calc/kv_cat_plottypes.h"
#include "core/kv_nullable.h"
#include "db/kv_dbitem.h"
#include "db/kv_table.h"

class TkvDataSet;
class TkvDBFields;
class TkvQuery;

// The valid group numbers.
constexpr int32_t kvMobilityGroupMinID = 1;
constexpr int32_t kvMobilityGroupMaxID = 32;

// The id when 1 <= id <= 32; otherwise raises "Ошибочный идентификатор группы
// мобильности %d (Допустимые значения от %d до %d).".
int32_t ValidateGroupID(int32_t id);

class TkvMobilityGroup : public TkvDBItem {
public:
  // GroupID 0, every pass flag true.
  explicit TkvMobilityGroup(TCollection* collection = nullptr);

  int32_t GroupID = 0;
  QString ShortName;
  QString Description;
  kvDouble FDef;  // default horizontal projection area of one person, m²
  kvBool PassHorizontal;
  kvBool PassDoorway;
  kvBool PassStairsDown;
  kvBool PassStairsUp;
  kvBool PassRampDown;
  kvBool PassRampUp;
  int32_t Sort = 0;

  // The same id changes nothing; an invalid one raises the ValidateGroupID message.
  // The row's text id stays the one it was loaded with: the server's row is found by it.
  void SetGroupID(int32_t id);

  // False for no group and for type -1, the group's pass flag for types 0 to 5 (a null
  // flag reads false), true for any other code.
  static bool CanUsePlotType(int32_t type, const TkvMobilityGroup* group);
  static bool CanUsePlotType(const PlotTypeRec& type, const TkvMobilityGroup* group);

  // ShortName, then " - " and Description when there is one.
  QString GetDisplayName() const override;
  QString GetName() const override { return ShortName; }
  void ReadFields(TkvDataSet* dataSet) override;
  void WriteFields(TkvDBFields* fields) override;
  void DoAssign(TkvDBItem* source) override;
};

class TkvMobilityGroupTable : public TkvTable {
  Q_OBJECT
public:
  static inline const QString DBTableName = QStringLiteral("sh_computing_evac_time.tbl_sys_mobility_group");
  static inline const QString SelectSQL = QStringLiteral("SELECT * FROM sh_computing_evac_time.vw_sys_mobility_group;");
  static inline const QString InsertSQL =
      QStringLiteral("INSERT INTO sh_computing_evac_time.tbl_sys_mobility_group ($NAMES$) VALUES ($VALUES$);");
  static inline const QString UpdateSQL =
      QStringLiteral("UPDATE sh_computing_evac_time.tbl_sys_mobility_group SET $NVALUES$ WHERE id=$ITEM_ID$;");
  static inline const QString DeleteSQL =
      QStringLiteral("DELETE FROM sh_computing_evac_time.tbl_sys_mobility_group WHERE id=$ITEM_ID$;");
  static inline const QString CacheName = QStringLiteral("MobGroups.kvc");

  // Local cache file and a reload after every write; the cache file lies in the
  // application's work root (the program folder when writable).
  Q_INVOKABLE explicit TkvMobilityGroupTable(QObject* owner = nullptr);

  TkvMobilityGroup* GetItem(int index) const { return static_cast<TkvMobilityGroup*>(TkvTable::GetItem(index)); }
  TkvMobilityGroup* GetGroup(int index) const { return GetItem(index); }
  using TkvTable::FindByID;
  // Linear search; none when absent.
  TkvMobilityGroup* FindByID(int32_t groupID) const;
  // Empty when there is no such group.
  QString GetShortName(int32_t groupID) const;
  QString GetNameByID(int32_t groupID) const { return GetShortName(groupID); }
  // MinID <= id <= MaxID; the ids in between need not exist.
  bool IsValidID(int32_t groupID) const;
  // MinID when the value is no valid id.
  void CorrectID(kvInt& groupID) const;

  // Kept after every load: the group with the smallest id (none when empty), the
  // smallest and the largest id (-1 when empty and before the first load).
  TkvMobilityGroup* FirstGroup() const { return FFirstGroup; }
  TkvMobilityGroup* DefaultGroup() const { return FFirstGroup; }
  int32_t MinID() const { return FMinID; }
  int32_t MaxID() const { return FMaxID; }

protected:
  void AfterLoad() override;
  void AfterDelete() override;
  void ClearingItems(T_kv_DBCollection* items) override;
  // The update also moves the row to its new number: "$NVALUES$" leaves "id" out.
  void WriteItemToDB(TkvQuery* query, TkvDBItem* item, TkvDBFields* fields) override;

private:
  void ScanGroups();

  TkvMobilityGroup* FFirstGroup = nullptr;
  int32_t FMinID = -1;
  int32_t FMaxID = -1;
};

// The application-wide table, made on first use on the main connection; with load, an
// inactive table is read from the server when online, else from its cache file (without
// one it stays empty).
TkvMobilityGroupTable* GetMobilityGroups(bool load);
