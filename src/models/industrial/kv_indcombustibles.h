#pragma once
// The industrial-risk model's catalogues of combustible substances: gases, liquids and
// liquefied gases, one application-wide table each, read from a view of the server and
// written through its functions. Names are unique within a catalogue (the case of the
// Latin letters a to z does not count, every other letter does), the combustible class
// is 0 to 3. Values keep their stored units: heats in J/kg, specific heats in
// J/(kg·K), pressures in Pa, temperatures in kelvin.

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

#include "core/kv_nullable.h"
#include "db/kv_dbitem.h"
#include "db/kv_table.h"

class TkvDataSet;
class TkvDBFields;
class TkvQuery;
class T_kv_CombustibleCatalog;

// Messages of the catalogues.
inline const QString kvsCombustibleNameTaken =
    QStringLiteral("Справочник уже содержит горючую нагрузку с названием '%s'.");
inline const QString kvsCombustibleClassRange =
    QStringLiteral("Класс горючего вешества должен находиться в диапазоне от 0 до 3-х.");
inline const QString kvsCombustibleNoInsert = QStringLiteral("Не установлена функция вставки элемента");
inline const QString kvsCombustibleNoUpdate = QStringLiteral("Не установлена функция обновления элемента");
inline const QString kvsCombustibleNoDelete = QStringLiteral("Не установлена функция удаления элемента");

// Every catalogue reads its view through this text ($TABLE$: the view).
inline const QString kvCombustibleLoadSQL = QStringLiteral(
    "SET var.oper_id_user = '$USER_ID$'; SET var.oper_key_ff = 'FF_REFERENCE'; SELECT * FROM $TABLE$ ORDER BY name;");

// "Класс 1" to "Класс 4" for the classes 0 to 3.
const QStringList& CombustibleClassNames();
// The substance types 1 to 4 of a piece of equipment, from "Горючий газ" on.
const QStringList& CombustibleSubstanceTypeNames();

struct T_kv_LiquidTypeRec {
  int32_t Code;
  QString Key;
  QString Name;
};
// The liquid types 1 to 4 in code order.
const std::array<T_kv_LiquidTypeRec, 4>& LiquidTypeList();
// The key of the code; empty when null or unknown.
QString LiquidTypeKey(const kvInt& code);
// The code of the key (Latin letter case ignored); null for the empty text or no match.
kvInt LiquidTypeFromKey(const QString& key);

// The same name when only the case of the Latin letters a to z differs.
bool SameCombustibleName(const QString& a, const QString& b);

// An entry of any of the three catalogues.
class T_kv_Combustible : public TkvDBItem {
public:
  explicit T_kv_Combustible(TCollection* collection = nullptr);

  QString Description;
  QString LongName;  // the short name for reports
  kvDouble Density;  // required
  kvDouble MolarMass;  // required
  kvDouble HeatOfCombustion;  // J/kg
  kvDouble CoeffZValue;
  kvDouble IgnitionConcentration;  // required, 0 to 100
  kvDouble FireballGenerationTime;

  int32_t GetCombustibleClass() const { return FCombustibleClass; }
  // Raises kvsCombustibleClassRange outside 0 to 3.
  void SetCombustibleClass(int32_t value);

  QString GetName() const override { return FName; }
  QString GetDisplayName() const override { return FName; }
  // Refused (kvsCombustibleNameTaken) when the catalogue holding the entry has one of
  // that name, the entry itself included.
  void SetName(const QString& name) override;
  // The catalogue whose rows hold the entry; none outside one.
  T_kv_CombustibleCatalog* GetCatalog() const;

protected:
  // The stored name, without the check (rows being read, copies).
  void StoreName(const QString& name) { FName = name; }
  // The class of a row: null counts as 0, anything else outside 0 to 3 raises.
  void ReadClass(TkvDataSet* dataSet);
  // The copy of the shared fields (not the id, not the name).
  void AssignBase(const T_kv_Combustible* source);

private:
  int32_t FCombustibleClass = 0;
  QString FName;
};

class T_kv_CombustibleGas : public T_kv_Combustible {
public:
  // Density 1, molar mass 1, heat of combustion 1, z 0.1, ignition concentration 1,
  // expansion 1, fireball radiation 350, adiabat 3, jet radiation 200.
  explicit T_kv_CombustibleGas(TCollection* collection = nullptr);

  kvDouble ExpansionDegree;
  kvDouble FireballRadiationDensity;
  kvDouble AdiabatValue;
  kvDouble JetRadiationDensity;

  void ReadFields(TkvDataSet* dataSet) override;
  // The declared 15 arguments, fireball_generation_time after them, the id last for a
  // stored entry.
  void WriteFields(TkvDBFields* fields) override;
  // Every field but the id and the name; the source must be a gas.
  void DoAssign(TkvDBItem* source) override;
};

class T_kv_CombustibleLiquid : public T_kv_Combustible {
public:
  // Density 60.1, molar mass 0.1, flash temperature 2.8 K; the rest null.
  explicit T_kv_CombustibleLiquid(TCollection* collection = nullptr);

  kvDouble AntoineConstantA;
  kvDouble AntoineConstantB;
  kvDouble AntoineConstantCA;
  kvDouble SaturatedVapourPressure;  // Pa
  kvDouble VaporizationHeat;  // J/kg
  kvDouble EvaporationRate;
  kvDouble SpecificBurnoutSpeed;
  kvDouble SpecificHeat;  // J/(kg·K)
  kvDouble ExpansionDegree;
  kvDouble FireballRadiationDensity;
  kvDouble JetRadiationDensity;
  kvTemperatureK FlashTemperature;
  kvTemperatureK NormalBoilingPoint;
  kvInt IdLiquidType;
  bool IsOilProduct = false;

  void ReadFields(TkvDataSet* dataSet) override;
  // The declared 27 arguments, the id last for a stored entry.
  void WriteFields(TkvDBFields* fields) override;
  void DoAssign(TkvDBItem* source) override;
};

class T_kv_CombustibleLiquefied : public T_kv_Combustible {
public:
  // Only the class (0) is preset.
  explicit T_kv_CombustibleLiquefied(TCollection* collection = nullptr);

  kvDouble ExpansionDegree;
  kvDouble SpecificHeat;  // J/(kg·K)
  kvDouble EvaporationRate;
  kvDouble SpecificBurnoutSpeed;
  kvDouble VaporizationHeat;  // J/kg
  kvDouble VapourDensity;
  // The liquid phase's: this kind keeps its column "density" here, not in Density.
  kvDouble LiquidDensity;
  kvDouble CriticalPressure;  // Pa
  kvDouble AntoineConstantA;
  kvDouble AntoineConstantB;
  kvDouble AntoineConstantCA;
  kvDouble FireballRadiationDensity;
  kvDouble SaturatedVapourPressure;  // Pa
  kvDouble JetRadiationDensity;
  kvTemperatureK NormalBoilingPoint;
  kvTemperatureK CriticalTemperature;
  kvTemperatureK FlashTemperature;
  kvInt IdLiquidType;
  kvBool IsOilProduct;

  void ReadFields(TkvDataSet* dataSet) override;
  // The declared 30 arguments, the id last for a stored entry.
  void WriteFields(TkvDBFields* fields) override;
  void DoAssign(TkvDBItem* source) override;
};

// "Класс 1" to "Класс 4"; empty for none or a class outside 0 to 3.
QString CombustibleClassText(const T_kv_Combustible* entry);

// A catalogue: reloaded from its view after every write and every deletion, so that an
// inserted entry comes back with its server id.
class T_kv_CombustibleCatalog : public TkvTable {
  Q_OBJECT
public:
  // The function calls; "$VALUES$" takes the entry's arguments, the delete's
  // "$USER_ID$", "$CLIENT_IP$" and "$ITEM_ID$" the user, the address and the id.
  QString InsertSQL;
  QString UpdateSQL;
  QString DeleteSQL;

  T_kv_Combustible* GetEntry(int index) const { return static_cast<T_kv_Combustible*>(GetItem(index)); }
  // The first entry of the name, Latin letter case ignored; none when absent.
  T_kv_Combustible* FindByName(const QString& name) const;

protected:
  T_kv_CombustibleCatalog(QObject* owner, TkvDBItemClass itemClass, const QString& view, const QString& function,
                          const QString& caption);

  // The user of this load, not of the first one.
  void LoadFromQuery(TkvQuery* query) override;
  void WriteItemToDB(TkvQuery* query, TkvDBItem* item, TkvDBFields* fields) override;
  void DeleteFromDB(TkvQuery* query, TkvDBItem* item) override;
};

class T_kv_CombustibleCatalogGas : public T_kv_CombustibleCatalog {
  Q_OBJECT
public:
  static inline const QString ViewName = QStringLiteral("sh_computing_industrial_accident.vw_cs_gas_c");
  Q_INVOKABLE explicit T_kv_CombustibleCatalogGas(QObject* owner = nullptr);
  T_kv_CombustibleGas* GetGas(int index) const { return static_cast<T_kv_CombustibleGas*>(GetItem(index)); }
};

class T_kv_CombustibleCatalogLiquid : public T_kv_CombustibleCatalog {
  Q_OBJECT
public:
  static inline const QString ViewName = QStringLiteral("sh_computing_industrial_accident.vw_cs_liquid_c");
  Q_INVOKABLE explicit T_kv_CombustibleCatalogLiquid(QObject* owner = nullptr);
  T_kv_CombustibleLiquid* GetLiquid(int index) const { return static_cast<T_kv_CombustibleLiquid*>(GetItem(index)); }
};

class T_kv_CombustibleCatalogLiquefied : public T_kv_CombustibleCatalog {
  Q_OBJECT
public:
  static inline const QString ViewName = QStringLiteral("sh_computing_industrial_accident.vw_cs_liquefied_gas_c");
  Q_INVOKABLE explicit T_kv_CombustibleCatalogLiquefied(QObject* owner = nullptr);
  T_kv_CombustibleLiquefied* GetLiquefied(int index) const {
    return static_cast<T_kv_CombustibleLiquefied*>(GetItem(index));
  }
};

// The application-wide catalogues: made on the first call, owned by the application
// object, on its main connection, not opened. A catalogue freed meanwhile is made anew.
T_kv_CombustibleCatalogGas* GetCombustibleCatalogGas();
T_kv_CombustibleCatalogLiquid* GetCombustibleCatalogLiquid();
T_kv_CombustibleCatalogLiquefied* GetCombustibleCatalogLiquefied();
