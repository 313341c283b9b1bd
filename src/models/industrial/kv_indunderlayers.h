#pragma once
// The catalogue of underlying surfaces a spill can spread over, each with its heat
// conductivity, specific heat and density. One table serves the whole application; the
// equipment parameters copy an entry's id, name and values.

#include <QObject>
#include <QString>

#include "core/kv_nullable.h"
#include "db/kv_dbitem.h"
#include "db/kv_table.h"

class TkvDataSet;
class TkvDBFields;
class TkvQuery;

inline const QString iasUnderlayerSaveFailed = QStringLiteral("Ошибка сохранения подстилающей поверхности.");

class T_kv_Underlayer : public TkvDBItem {
public:
  // The three values are required and start null.
  explicit T_kv_Underlayer(TCollection* collection = nullptr);

  QString Name;
  kvDouble HeatConductivityCoeff;  // W/(m·K)
  kvDouble Density;                // kg/m³
  kvDouble SpecificHeat;           // J/(kg·K)

  QString GetName() const override { return Name; }
  QString GetDisplayName() const override { return Name; }
  void SetName(const QString& name) override;
  void ReadFields(TkvDataSet* dataSet) override;
  // oper_id_user, oper_ip, name, heat_conductivity_coeff, specific_heat, density, and the
  // id last for a stored entry.
  void WriteFields(TkvDBFields* fields) override;
  // The three values, not the name or the id; another class raises the class-test error.
  void DoAssign(TkvDBItem* source) override;
};

class T_kv_UnderlayersTable : public TkvTable {
  Q_OBJECT
public:
  static inline const QString ViewName = QStringLiteral("sh_computing_industrial_accident.vw_underlayer_c");

  // Reloads after every write and delete: a new entry comes back with its server id.
  Q_INVOKABLE explicit T_kv_UnderlayersTable(QObject* owner = nullptr);

  T_kv_Underlayer* GetItem(int index) const { return static_cast<T_kv_Underlayer*>(TkvTable::GetItem(index)); }

protected:
  // The select names the user logged in at this load.
  void LoadFromQuery(TkvQuery* query) override;
  // Takes the returned id; none raises iasUnderlayerSaveFailed and the entry keeps its id.
  void WriteItemToDB(TkvQuery* query, TkvDBItem* item, TkvDBFields* fields) override;
  void DeleteFromDB(TkvQuery* query, TkvDBItem* item) override;
};

// The first entry of the name, the case of the Latin letters a to z ignored; none when
// absent (or no table).
T_kv_Underlayer* FindUnderlayerByName(const TkvTable* table, const QString& text);

// The application-wide catalogue, made on first use on the main connection; not opened.
T_kv_UnderlayersTable* GetUnderlayersTable();
