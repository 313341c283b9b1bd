#pragma once
// Job positions of a calculation: shifts per year and shift length, and the time the
// staff of a position spend at the plan's objects. The server computes each position's
// individual risk; the client only reads it back.

#include <QString>

#include <memory>

#include "calc/kv_calculationtable.h"
#include "core/kv_nullable.h"
#include "db/kv_dbitem.h"
#include "db/kv_table.h"
#include "graphics/engine/kv_map.h"

class TkvDataSet;
class TkvDBFields;
class TkvErrorList;
class TkvQuery;
class T_kv_IndastrialMap;
class T_kv_IndastrialObject;
class T_kv_Position;
class T_kv_PositionsTable;

inline const QString iasPositionsNoMap = QStringLiteral("Для таблицы должностей не указана карта.");
inline const QString iasNoCalcID = QStringLiteral("Не указан идентификатор расчёта.");
inline const QString iasPositionNoObjects = QStringLiteral("У должности не указано местонахождение.");
inline const QString iasPositionShiftMismatch = QStringLiteral(
    "У должности не совпадает «длительность смены, часов» c суммой «минут в смену» связанных объектов.");
inline const QString iasPositionSection = QStringLiteral("Должность ");

// The time a position's staff spend at one plan object.
class T_kv_PositionObject : public TkvDBItem {
public:
  explicit T_kv_PositionObject(TCollection* collection = nullptr);

  QString PositionID;
  kvDouble MinutesPerYear;   // on a reservoir's cover
  kvDouble MinutesPerShift;

  QString GetDisplayName() const override;
  QString GetName() const override;
  // oper_id_user, id, id_object, id_position, minutes_per_shift, minutes_per_year.
  void WriteFields(TkvDBFields* fields) override;
  void ReadFields(TkvDataSet* dataSet) override;

  // Looked up in the positions table's plan on first use, then cached.
  T_kv_IndastrialObject* GetObject() const;
  void SetObject(T_kv_IndastrialObject* object);
  void SetObjectID(const QString& id);
  QString GetObjectID() const;
  QString GetObjectCode() const;
  bool IsReservoir() const;
  void ForgetObject() { FObject = nullptr; }

private:
  T_kv_PositionsTable* PositionsTable() const;

  QString FObjectID;
  mutable T_kv_IndastrialObject* FObject = nullptr;
};

// One position's entries: in memory, loaded and saved by the positions table.
class T_kv_PositionObjectsTable : public TkvTable {
  Q_OBJECT
public:
  explicit T_kv_PositionObjectsTable(T_kv_Position* position);

  T_kv_Position* Position() const { return FPosition; }
  T_kv_PositionObject* GetItem(int index) const {
    return static_cast<T_kv_PositionObject*>(TkvTable::GetItem(index));
  }
  T_kv_IndastrialMap* GetMap() const;
  // Exact comparison of GetObjectID.
  T_kv_PositionObject* FindByObjectID(const QString& id) const;
  T_kv_PositionObject* FindOrAddByObject(T_kv_IndastrialObject* object);

private:
  T_kv_Position* FPosition;
};

class T_kv_Position : public TkvDBItem {
public:
  explicit T_kv_Position(TCollection* collection = nullptr);
  ~T_kv_Position() override;

  T_kv_PositionObjectsTable* Objects() const { return FObjects.get(); }
  QString Data;  // written back as read
  QString Name;
  kvDouble Probability;  // the server's result, written back as read
  kvDouble ShiftsPerYear;
  kvDouble ShiftHours;

  QString GetDisplayName() const override { return Name; }
  QString GetName() const override { return Name; }
  // Name, data and the shift figures; neither the risk nor the entries.
  void DoAssign(TkvDBItem* source) override;
  void ReadFields(TkvDataSet* dataSet) override;
  // oper_id_user, id (made when empty), id_calc, name, data, shift_hours, shifts_per_year,
  // probability.
  void FillFields(TkvDBFields* fields, const QString& calcID);
  T_kv_PositionsTable* PositionsTable() const;

private:
  std::unique_ptr<T_kv_PositionObjectsTable> FObjects;
};

// The calculation's positions; entries of an object removed from the plan go with it.
class T_kv_PositionsTable : public TkvCalculationTable, public IMapNotificationClient {
  Q_OBJECT
public:
  Q_INVOKABLE explicit T_kv_PositionsTable(QObject* owner = nullptr);
  ~T_kv_PositionsTable() override;

  T_kv_Position* GetItem(int index) const { return static_cast<T_kv_Position*>(TkvTable::GetItem(index)); }
  QString CalcID;
  T_kv_IndastrialMap* Map() const { return FMap; }
  void SetMap(T_kv_IndastrialMap* map);
  void DetachMap() { SetMap(static_cast<T_kv_IndastrialMap*>(nullptr)); }

  // All positions and their entries in one text, run once on the table's connection;
  // nothing without positions.
  void SavePositions();
  // The statement text SavePositions sends (empty without positions).
  QString SaveText();
  // The rows' ids and positions set on the main thread, so that SaveText only reads.
  void SettleForSave();
  // Severity-4 entries: a position without entries, or whose minutes per shift do not
  // add up to its shift.
  void CheckPositions(TkvErrorList* errors);

  // ---- IMapNotificationClient ----
  void SetMap(TkvMap* map) override;
  void MapCleared() override {}
  void MapNotify(TkvGraphicObject* object, int kind) override;

protected:
  void LoadFromQuery(TkvQuery* query) override;

private:
  void LoadPositionObjects(TkvQuery* query);

  T_kv_IndastrialMap* FMap = nullptr;
};
