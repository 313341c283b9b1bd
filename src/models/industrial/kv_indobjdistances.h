#pragma once
// The acceptable probabilities of harm of a calculation, and the table of distances
// between the objects of its plan as the server computed them when the plan was saved.

#include <QString>

#include <memory>

#include "calc/kv_calculationtable.h"
#include "core/kv_nullable.h"
#include "db/kv_dbitem.h"
#include "platform/collection.h"

class TkvDataSet;
class TkvDBFields;
class TkvQuery;
class T_kv_IndastrialMap;
class T_kv_IndastrialObject;

inline const QString iasDistancesNoMap = QStringLiteral("Для таблицы расстояний не указана карта.");

// One record per calculation; the id is made on first use and then read back.
class T_kv_AcceptableProbability : public TkvDBItem {
public:
  explicit T_kv_AcceptableProbability(TCollection* collection = nullptr);

  QString IDCalc;
  QString IDObject;  // read, always written empty
  kvDouble Splinters;
  kvDouble Flame;
  kvDouble Fireball;
  kvDouble HeatWave;
  kvDouble Pressure;
  kvDouble VerticalJet;
  kvDouble HorizontalJet;
  kvDouble CascadePressure;
  kvDouble CascadeHeat;
  kvDouble Flash;

  // 0.01 each, both cascades 0.
  void SetDefaults();
  // A null column reads null.
  void ReadFields(TkvDataSet* dataSet) override;
  // The 14 arguments of fnw_acceptable_probability_iu in the server's order.
  void WriteFields(TkvDBFields* fields) override;
  QString SaveText();
  void SaveToServer(TkvQuery* query);
};

// A row: its object's id and name; its children: one per plan object, with the distance
// and include flag once read.
class T_kv_ObjectDistance : public TkvDBItem {
public:
  explicit T_kv_ObjectDistance(TCollection* collection = nullptr);
  ~T_kv_ObjectDistance() override;

  TTypedCollection<T_kv_ObjectDistance>* Distances() const { return FDistances.get(); }
  QString ColumnObjectID;  // id_object2 of a child
  QString RowObjectID;     // id_object1
  kvDouble Distance;
  kvBool Include;
  QString RowObjectName;
  QString ColumnObjectKey;

  // The object's id and name, and a child for every object of its plan, itself included.
  void FillFromObject(T_kv_IndastrialObject* object);
  // Rows come from the plan, never from result rows.
  void LoadFromDataSet(TkvDataSet*) override {}

private:
  std::unique_ptr<TTypedCollection<T_kv_ObjectDistance>> FDistances;
};

class T_kv_ObjectsDistanceTable : public TkvCalculationTable {
  Q_OBJECT
public:
  Q_INVOKABLE explicit T_kv_ObjectsDistanceTable(QObject* owner = nullptr);

  T_kv_ObjectDistance* GetItem(int index) const {
    return static_cast<T_kv_ObjectDistance*>(TkvTable::GetItem(index));
  }
  T_kv_IndastrialMap* Map() const { return FMap; }
  void SetMap(T_kv_IndastrialMap* map) { FMap = map; }

  // Rows of vw_object_distances_c: none leaves the table empty; otherwise a row per plan
  // object, and the distances of the rows that match (first match, exact ids).
  void ApplyRows(TkvDataSet* rows);

protected:
  void LoadFromQuery(TkvQuery* query) override;

private:
  T_kv_IndastrialMap* FMap = nullptr;
};
