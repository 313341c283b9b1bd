#pragma once
// The combustible-load catalogue: the fire properties of loads (heat of combustion in
// J/kg, flame spread speed, burning rate, smoke, gas yields) and the FDS base materials a
// load may point to. One application-wide table, read from the server or, offline, from
// cache files beside the program; a model object holds its own copy of an entry
// (TkvCombustibleInstance). A load is liquid exactly when LinSpeed holds a value below 0
// (stored as -1); a null speed counts as solid.

#include <QObject>
#include <QString>

#include "core/kv_nullable.h"
#include "db/kv_dbitem.h"
#include "db/kv_tabletyped.h"

class TkvDataSet;
class TkvDBFields;
class TkvErrorList;
class TkvQuery;
class TkvCombustibleMaterialTable;
class TkvCombustibleSubstanceTable;

// An FDS base material (read-only catalogue).
class TkvCombustibleMaterial : public TkvDBItem {
public:
  explicit TkvCombustibleMaterial(TCollection* collection = nullptr);

  kvDouble A;   // FDS correction coefficient
  kvDouble Mf;  // molar mass, g/mol

  QString GetName() const override { return FName; }
  QString GetDisplayName() const override { return FName; }
  // A changed name signals a change.
  void SetName(const QString& name) override;
  // id, name, a, mf.
  void ReadFields(TkvDataSet* dataSet) override;
  void WriteFields(TkvDBFields* fields) override;
  // Name, A and Mf (inside the update bracket of AssignItem).
  void DoAssign(TkvDBItem* source) override;

private:
  QString FName;
};

// A catalogue entry.
class TkvCombustibleSubstance : public TkvDBItem {
public:
  explicit TkvCombustibleSubstance(TCollection* collection = nullptr);

  // The stored marker of a liquid load's flame spread speed.
  static constexpr double LiquidLinSpeed = -1.0;

  QString Description;
  kvDouble Q;         // lower heat of combustion, J/kg (editors show MJ/kg)
  kvDouble LinSpeed;  // m/s; below 0 (stored -1) marks a liquid load
  kvDouble PsiUd;     // specific mass burning rate, kg/(m2*s)
  kvDouble Dm;        // smoke-forming ability, Np*m2/kg
  kvDouble LO2;       // kg/kg
  kvDouble LCo;       // kg/kg
  kvDouble LCo2;      // kg/kg
  kvDouble LHcl;      // kg/kg
  kvDouble TSt;       // time until a liquid surface burns steadily, s

  QString GetName() const override { return FName; }
  QString GetDisplayName() const override { return FName; }
  void SetName(const QString& name) override;

  const QString& GetBaseMaterialID() const { return FBaseMaterialID; }
  // When the text differs: stores it, forgets the cached material, signals a change.
  void SetBaseMaterialID(const QString& id);
  // The material of BaseMaterialID from the MaterialTable of the row's catalogue (cached);
  // null without an id or outside a catalogue.
  TkvCombustibleMaterial* GetMaterial();
  // The MaterialTable of the catalogue the row belongs to (a working copy: its master's);
  // null outside a catalogue.
  TkvCombustibleMaterialTable* GetMaterialTable() const;
  // The catalogue the row belongs to (a working copy: its master's); null outside one.
  TkvCombustibleSubstanceTable* GetCatalogue() const;
  bool IsLiquid() const { return !LinSpeed.IsNull() && LinSpeed.Value() < 0; }

  // id, description, name, the numbers, id_base_mat_cs and t_st (both may be missing).
  void ReadFields(TkvDataSet* dataSet) override;
  // The values of the insert/update call, in the function's order.
  void WriteFields(TkvDBFields* fields) override;
  // Name, description, the numbers with TSt, the base material; then signals a change.
  void DoAssign(TkvDBItem* source) override;

private:
  QString FName;
  QString FBaseMaterialID;
  TkvCombustibleMaterial* FMaterial = nullptr;  // not owned
  uint64_t FMaterialGeneration = 0;             // of the table FMaterial was found in
};

// A load as one model object uses it; the models store it themselves.
class TkvCombustibleInstance : public TkvCombustibleSubstance {
public:
  // TSt 0, LinearSpeedHalved false; Q, LinSpeed, PsiUd, Dm, LO2, LCo, LCo2 and LHcl get
  // the range "0 or more", marked for checking.
  explicit TkvCombustibleInstance(TCollection* collection = nullptr);

  QString SourceID;          // the catalogue entry it was taken from; empty when typed
  kvBool LinearSpeedHalved;  // halved for the first 10 minutes of the fire

  // Whether the range of `value` (one of this instance's numbers) applies now: it is
  // marked for checking, and it is not the flame speed of a liquid load (whose -1 is
  // the liquid marker, not a speed).
  bool RangeApplies(const kvDouble& value) const;
  // Each number whose range applies must be set and inside its range; the errors go to
  // the list (may be null). True when none was found.
  bool Validate(TkvErrorList* errorList) const;
  // Also SourceID and LinearSpeedHalved from another instance.
  void DoAssign(TkvDBItem* source) override;
};

class TkvCombustibleMaterialTable : public TkvTableTyped<TkvCombustibleMaterial> {
  Q_OBJECT
public:
  static inline const QString DBTableName = QStringLiteral("sh_computing_fds.tbl_base_mat_cs_c");
  static inline const QString SelectSQL = QStringLiteral("SELECT * FROM sh_computing_fds.vw_kv_base_mat_cs;");
  static inline const QString CacheName = QStringLiteral("SubstMatCat.kvc");

  // Read-only: no insert, update or delete templates.
  Q_INVOKABLE explicit TkvCombustibleMaterialTable(QObject* owner = nullptr);

  TkvCombustibleMaterial* GetMaterial(int index) const;
  TkvCombustibleMaterial* FindMaterial(const QString& id) const;
  // Moves whenever the rows were read anew (cached row pointers are then dead).
  uint64_t LoadGeneration() const { return FLoadGeneration; }

protected:
  void ClearingItems(T_kv_DBCollection* items) override;

private:
  uint64_t FLoadGeneration = 0;
};

class TkvCombustibleSubstanceTable : public TkvTableTyped<TkvCombustibleSubstance> {
  Q_OBJECT
public:
  static inline const QString DBTableName = QStringLiteral("sh_computing.tbl_combustible_substance_c");
  static inline const QString SelectSQL = QStringLiteral(
      "SET var.oper_id_user='$USER_ID$';SET var.oper_key_ff = 'FF_REFERENCE';"
      "SELECT * FROM sh_computing.vw_combustible_substance_c ORDER BY name;");
  static inline const QString InsertSQL = QStringLiteral("SELECT sh_computing.fn_kv_combustible_substance_iu($VALUES$);");
  static inline const QString DeleteSQL =
      QStringLiteral("SELECT sh_computing.fn_combustible_substance_d('$USER_ID$','$CLIENT_IP$','$ITEM_ID$');");
  static inline const QString UpdateSelectSQL = QStringLiteral("SELECT * FROM sh_computing.vw_combustible_substance_sd;");
  static inline const QString CacheName = QStringLiteral("SubstCat.kvc");

  // Makes MaterialTable with it. The cache files lie in the application's WorkRoot
  // (the program folder when writable) when an application object exists.
  Q_INVOKABLE explicit TkvCombustibleSubstanceTable(QObject* owner = nullptr);
  ~TkvCombustibleSubstanceTable() override;

  TkvCombustibleMaterialTable* MaterialTable() const { return FMaterialTable; }
  TkvCombustibleSubstance* GetSubstance(int index) const;
  TkvCombustibleSubstance* FindSubstance(const QString& id) const;

  // Both cache files in this folder (ending with "/"); an empty folder: no cache files.
  void SetCacheFolder(const QString& folder);

  // Reads the table (and its materials) anew from the update view without asking the
  // modification stamp, which rewrites the cache files; the select template and option
  // 13 are restored also when it fails.
  void ReloadForUpdate();

protected:
  // Fills the select template when empty; the user id goes in at every load.
  void LoadFromQuery(TkvQuery* query) override;
  // Opens or refreshes MaterialTable on the same connection, or from its cache file when
  // the substances came from theirs.
  void AfterLoad() override;
  void DeleteFromDB(TkvQuery* query, TkvDBItem* item) override;

private:
  TkvCombustibleMaterialTable* FMaterialTable;  // child object
};

// The application-wide catalogue, made on first use on the application's main connection
// and owned by the application object. With load, an inactive table is opened: from the
// server when online, else from its cache file (none: it stays empty).
TkvCombustibleSubstanceTable* GetCombustibleSubstances(bool load = true);
