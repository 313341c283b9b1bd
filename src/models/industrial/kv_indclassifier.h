#pragma once
// The equipment classifier: the server's read-only list of classes of equipment (tank,
// reservoir, pipeline, valves; gas, liquid, liquefied gas, two-phase ...) with the texts
// of their defaults and the typical accident situations of each class. The equipment
// editor offers the entries and fills an object's situations from the chosen entry's.
// The entry marked manual comes first, the others follow by id.

#include <QObject>
#include <QString>

#include <memory>

#include "core/kv_nullable.h"
#include "db/kv_dbitem.h"
#include "db/kv_table.h"

class TkvDataSet;
class TkvQuery;

// A typical accident situation of a class of equipment.
class T_kv_EquipmentSituation : public TkvDBItem {
public:
  explicit T_kv_EquipmentSituation(TCollection* collection = nullptr);

  QString Type;  // a situation type key ("Opening", "CompleteDestruction" ...)
  kvDouble OpeningDiameter;  // m
  kvDouble Outflow;
  kvDouble Frequency;  // per year
  kvDouble ForDiameter;  // the equipment diameter, m, it applies to; null: any
  kvInt IdEquipmentDescription;  // the class it belongs to
  kvInt Id;  // its own number; the row's text id stays empty

  void ReadFields(TkvDataSet* dataSet) override;
  void DoAssign(TkvDBItem* source) override;
};

// The typical situations of one entry: memory only, open from its construction.
class T_kv_EquipmentSituationTable : public TkvTable {
  Q_OBJECT
public:
  Q_INVOKABLE explicit T_kv_EquipmentSituationTable(QObject* owner = nullptr);

  T_kv_EquipmentSituation* GetSituation(int index) const {
    return static_cast<T_kv_EquipmentSituation*>(GetItem(index));
  }
};

class T_kv_EquipmentClassefier : public TkvDBItem {
public:
  explicit T_kv_EquipmentClassefier(TCollection* collection = nullptr);
  ~T_kv_EquipmentClassefier() override;

  // Owned, made with the entry.
  T_kv_EquipmentSituationTable* Situations() const { return FSituations.get(); }

  kvInt Id;  // the text id is its decimal text (empty when null)
  QString TwoPhaseName;
  QString Number;
  QString Name;
  QString EquipmentDefaults;  // name=value lines
  QString ObjectDefaults;  // name=value lines
  kvBool IsUnderground;
  kvBool IsGasPhase;
  kvBool IsLiquidPhase;
  kvBool IsValves;
  kvBool IsGas;
  kvBool IsIsothermal;
  kvBool IsLiquefiedGas;
  kvBool IsLiquid;
  kvBool IsManual;
  kvBool IsPipeline;
  kvBool IsReservoir;
  kvBool IsTank;
  kvBool IsTwoPhase;

  QString GetName() const override { return Name; }
  QString GetDisplayName() const override { return Name; }
  void ReadFields(TkvDataSet* dataSet) override;

private:
  std::unique_ptr<T_kv_EquipmentSituationTable> FSituations;
};

class T_kv_EquipmentClassefierTable : public TkvTable {
  Q_OBJECT
public:
  Q_INVOKABLE explicit T_kv_EquipmentClassefierTable(QObject* owner = nullptr);

  T_kv_EquipmentClassefier* GetEntry(int index) const {
    return static_cast<T_kv_EquipmentClassefier*>(GetItem(index));
  }
  // The first entry read whose is_manual is true; none when no entry is.
  T_kv_EquipmentClassefier* ManualEntry() const { return FManualEntry; }

protected:
  // The entries, then every typical situation to the entry of its class (situations of
  // a class no entry has are dropped).
  void LoadFromQuery(TkvQuery* query) override;
  void ClearingItems(T_kv_DBCollection* items) override;
  // Manual entries first, then by id.
  void CompareItems(TkvDBItem* a, TkvDBItem* b, int& result) override;

private:
  T_kv_EquipmentClassefier* FManualEntry = nullptr;  // not owned
};

// The first entry whose id is the number; none when absent.
T_kv_EquipmentClassefier* FindClassefierById(const T_kv_EquipmentClassefierTable* table, int32_t id);

// The application-wide classifier: made on the first call, owned by the application
// object, on its main connection, not opened. One freed meanwhile is made anew.
T_kv_EquipmentClassefierTable* GetEquipmentClassefierTable();
